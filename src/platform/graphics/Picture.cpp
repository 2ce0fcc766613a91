/*
 * Holds one owned graphic and chooses its class from a process-wide table of file extensions.
 * Loading looks up the extension, has the matching format create a graphic, loads into that, and
 * then installs it through SetGraphic, which also reports the change. The table is guarded by a
 * mutex, and its extensions are normalised both when stored and when looked up.
 */
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <mutex>

#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"

namespace {
struct Registry {
    std::mutex lock;
    std::vector<TFileFormat> formats;
};

// A function-local static is built on first use, so formats can be registered during static
// initialisation of other files.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Strips one leading dot and folds case, so ".JPG" and "jpg" meet at the same key.
std::string Normalise(const std::string& extension) {
    return quarnet::LowerAscii(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
}

// The file part's extension, "." included, in the case it is written in:
// the error names it so; the format table folds case itself.
std::string ExtensionAsWritten(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot);
}
}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // The old graphic is destroyed here, before OnChange runs, so pointers obtained from Graphic()
    // earlier are no longer valid in the handler.
    graphic_ = std::move(graphic);
    if (OnChange) OnChange(*this);
}

int TPicture::Width() const { return graphic_ ? graphic_->GetWidth() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->GetHeight() : 0; }

void TPicture::LoadFromFile(const TFileName& fileName) {
    const std::string extension = ExtensionAsWritten(fileName.Shown);
    const TFileFormat* format = FindFileFormat(extension);
    if (format == nullptr) {
        Clear();
        throw EInvalidGraphic("Unknown picture file extension (" + extension + ")");
    }
    // Loading goes into a new object, so the current graphic stays in place until the outcome is
    // known.
    auto graphic = format->Create();
    try {
        graphic->LoadFromFile(fileName);
    } catch (...) {
        Clear();
        throw;
    }
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
    if (graphic_) graphic_->SaveToFile(fileName);
}

TBitmap& TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return *bitmap;
    SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap&>(*graphic_);
}

void TPicture::RegisterFileFormat(TFileFormat format) {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    format.Extension = Normalise(format.Extension);
    auto& list = registry.formats;
    // A later registration replaces the earlier one, which keeps extensions unique in the table.
    std::erase_if(list, [&](const TFileFormat& f) { return f.Extension == format.Extension; });
    list.push_back(std::move(format));
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const std::string ext = Normalise(extension);
    std::erase_if(registry.formats, [&](const TFileFormat& f) { return f.Extension == ext; });
}

// The result points into the table, so it must not be kept across a registration or removal;
// FileFormats returns copies instead.
const TFileFormat* TPicture::FindFileFormat(const std::string& extension) {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const std::string ext = Normalise(extension);
    for (const auto& f : registry.formats)
        if (f.Extension == ext) return &f;
    return nullptr;
}

std::vector<TFileFormat> TPicture::FileFormats() {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    return registry.formats;
}
