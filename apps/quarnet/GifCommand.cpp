// Placeholder: the GIF tools land with the codec.
#include "Commands.h"

namespace quarnet::cli {
void AddGifCommands(CLI::App& app, int& exitCode) {
    auto* gif = app.add_subcommand("gif", "GIF codec tools");
    gif->require_subcommand(1);
    (void)exitCode;
}
}  // namespace quarnet::cli
