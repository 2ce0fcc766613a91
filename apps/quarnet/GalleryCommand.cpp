// Placeholder: the gallery command lands with the gallery.
#include "Commands.h"

namespace quarnet::cli {
void AddGalleryCommand(CLI::App& app, int& exitCode) {
    app.add_subcommand("gallery", "Make a web gallery of a folder of pictures");
    (void)exitCode;
}
}  // namespace quarnet::cli
