/*
 * Finds the module's data by relative name, either in the folder set in the environment or in the
 * data built into the library. The two sources are not mixed: with a folder set, a name missing
 * there is not looked up in the built-in data. The variable is read again on each call, and an
 * empty value counts as unset.
 */
#include "platform/widgets/Resources.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

namespace {

// The developer's folder, or "" for the built-in resources.
std::string OverrideFolder() {
    const char* folder = std::getenv("QUARNET_RESOURCES");
    return folder != nullptr ? std::string(folder) : std::string();
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "a.b/icon" has no extension, "a.b/icon.png"
    // has "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.substr(dot + 1);
}

}  // namespace

namespace quarnet {

std::string ReadResource(const std::string& name) {
    if (const std::string folder = OverrideFolder(); !folder.empty()) {
        const std::string path = folder + "/" + name;
        // Binary mode keeps the bytes as stored, without line end translation on Windows.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EReadError("Cannot open resource " + path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string_view bytes;
    if (!detail::FindBuiltInResource(name, bytes)) throw EReadError("Cannot find resource " + name);
    return std::string(bytes);
}

void LoadResourcePicture(TPicture& picture, const std::string& name) {
    if (const std::string folder = OverrideFolder(); !folder.empty()) {
        picture.LoadFromFile(folder + "/" + name);
        return;
    }
    // The old picture goes first, so a failure below leaves the picture cleared instead of showing
    // the previous image.
    picture.Clear();
    const TFileFormat* format = TPicture::FindFileFormat(Extension(name));
    if (format == nullptr) throw EInvalidGraphic("Unknown picture file extension (." + Extension(name) + ")");
    std::string_view bytes;
    if (!detail::FindBuiltInResource(name, bytes)) throw EReadError("Cannot find resource " + name);
    // The graphic is loaded completely before the picture takes ownership; if loading throws, the
    // unique_ptr frees it.
    std::unique_ptr<TGraphic> graphic = format->Create();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    graphic->LoadFromStream(stream);
    picture.SetGraphic(std::move(graphic));
}

}  // namespace quarnet
