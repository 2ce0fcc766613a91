// quarnet: the gallery and the GIF codec on the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "Commands.h"
#include "Completion.h"

// The project's one version number, handed in by the build.
#ifndef QUARNET_VERSION
#error "QUARNET_VERSION must be defined by the build"
#endif

namespace {

// The deepest sub-command that the command line reached, for its usage.
CLI::App* SelectedCommand(CLI::App& app) {
    CLI::App* current = &app;
    for (;;) {
        const auto chosen = current->get_subcommands();
        if (chosen.empty()) return current;
        current = chosen.front();
    }
}

// The words that lead to a command, "quarnet gif" for gif decode: its usage
// line names the whole way to it.
std::string PathTo(const CLI::App& command) {
    std::string path;
    for (const CLI::App* above = command.get_parent(); above != nullptr; above = above->get_parent())
        path = above->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

int Run(int argc, char** argv) {
    CLI::App app{"Quarnet turns a folder of pictures (BMP, GIF, JPEG, PNG, WebP) into a small web gallery."};
    app.name("quarnet");
    app.require_subcommand(1);
    app.set_version_flag("--version", "quarnet " QUARNET_VERSION, "Print the version and exit");
    int exitCode = quarnet::cli::ExitOk;
    quarnet::cli::AddGalleryCommand(app, exitCode);
    quarnet::cli::AddGifCommands(app, exitCode);
    // Hidden: the build runs it to write the bash completion.
    quarnet::cli::AddCompletionCommand(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        // Bad arguments: what is wrong, then the usage of the command meant.
        CLI::App* command = SelectedCommand(app);
        std::cerr << "quarnet: " << e.what() << "\n\n" << command->help(PathTo(*command));
        return quarnet::cli::ExitUsage;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // What the commands do not catch themselves (no memory while the parser
    // is built) ends in one line and the failure code, not in an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnet: %s\n", e.what());
    }
    return quarnet::cli::ExitFailure;
}
