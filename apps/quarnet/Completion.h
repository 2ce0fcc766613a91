// The bash completion script, made from the parser's own option table so
// that it offers exactly what --help lists.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quarnet::cli {
// The script for every visible command, option and value of app.
std::string BashCompletion(CLI::App& app);

// Adds the hidden command "bash-completion [-o FILE]" that writes the script;
// the build runs it once all commands are in place.
void AddCompletionCommand(CLI::App& app, int& exitCode);
}  // namespace quarnet::cli
