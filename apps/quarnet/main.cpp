// quarnet: the gallery and the GIF codec on the command line.
#include <CLI/CLI.hpp>

#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Quarnet turns a folder of pictures (BMP, GIF, JPEG) into a small web gallery."};
    app.name("quarnet");
    app.require_subcommand(1);
    int exitCode = quarnet::cli::ExitOk;
    quarnet::cli::AddGalleryCommand(app, exitCode);
    quarnet::cli::AddGifCommands(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : quarnet::cli::ExitUsage;
    }
    return exitCode;
}
