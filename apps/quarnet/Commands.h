// The command-line program's sub-commands. Each adds itself to the parser
// and sets the code main returns through the callback it installs.
#pragma once

#include <CLI/CLI.hpp>

namespace quarnet::cli {
// Exit codes: 0 done, 1 the job failed, 2 bad arguments.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Each adder returns nothing; the sub-command's callback stores its result in exitCode.
void AddGalleryCommand(CLI::App& app, int& exitCode);
void AddGifCommands(CLI::App& app, int& exitCode);
// gif render and gif encode, added to the gif command (GifWriteCommands.cpp).
void AddGifWriteCommands(CLI::App& gif, int& exitCode);
}  // namespace quarnet::cli
