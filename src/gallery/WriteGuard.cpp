#include "gallery/WriteGuard.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "gallery/GallerySettings.h"
#include "gallery/GalleryTexts.h"
#include "gallery/GalleryView.h"
#include "gallery/Thumb.h"
#include "module/state/ModuleState.h"
#include "platform/Exceptions.h"

namespace quarnet {

void WriteGuard::ProtectListedPictures(GalleryView& view) {
    const int count = view.FileCount();
    for (int index = 0; index < count; ++index) {
        const std::string name = view.FileName(index);
        const std::string ext = ExtensionOf(name);
        if (ext == ".bmp" || ext == ".gif" || ext == ".jpg") ProtectPicture(name);
    }
}

void WriteGuard::ProtectPicture(const std::string& name) {
    if (const auto identity = files::IdentityOf(name)) pictures_.emplace(*identity, name);
}

void WriteGuard::PictureReplaced(const std::string& name) {
    bool listed = false;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second == name) {
            listed = true;
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    if (listed) ProtectPicture(name);
}

void WriteGuard::ProtectFile(const std::string& path) {
    if (const auto identity = files::IdentityOf(path)) files_.insert(*identity);
}

std::string WriteGuard::PictureAt(const std::string& path, const std::string& ownName) const {
    const auto identity = files::IdentityOf(path);
    if (!identity) return {};
    const auto [first, last] = pictures_.equal_range(*identity);
    for (auto it = first; it != last; ++it)
        if (ownName.empty() || it->second != ownName) return it->second;
    return {};
}

bool WriteGuard::IsProtectedFile(const std::string& path) const {
    const auto identity = files::IdentityOf(path);
    return identity && files_.contains(*identity);
}

void WriteGuard::CheckTarget(const std::string& target, const std::string& ownName) const {
    if (!PictureAt(target, ownName).empty() || IsProtectedFile(target)) throw EFCreateError("Error 2");
}

}  // namespace quarnet

namespace quarnet {
namespace {

namespace T = gallerytexts;

// text with %1, %2 replaced by the values, in order.
std::string Fill(std::string_view text, std::initializer_list<std::string> values) {
    std::string out(text);
    int number = 1;
    for (const std::string& value : values) {
        const std::string mark = "%" + std::to_string(number++);
        const auto at = out.find(mark);
        if (at != std::string::npos) out.replace(at, mark.size(), value);
    }
    return out;
}

// The folder part of ThumbDir + "/" + ThumbPrefix resolved as far as it
// exists, and what the prefix puts before each name after that folder.
void SplitThumbPath(std::string& folder, std::string& namePrefix) {
    const std::string full = GallerySettings.ThumbDir + "/" + GallerySettings.ThumbPrefix;
    const auto slash = full.find_last_of('/');
    folder = slash == 0 ? "/" : full.substr(0, slash);
    namePrefix = full.substr(slash + 1);
    std::error_code ignored;  // a path the system cannot resolve is left as typed
    const auto resolved = std::filesystem::weakly_canonical(folder, ignored);
    if (!ignored) folder = resolved.string();
}

}  // namespace

void RefuseEmptyThumbDir() {
    if (GallerySettings.ThumbDir.empty()) throw EGalleryRefused(std::string(T::RefuseNoThumbDir.For(IsEnglish())));
}

void RefuseUnsafeSettings(const WriteGuard& guard, const std::string& indexPath, const std::string& headerTemplate,
                          const std::string& footerTemplate, bool doThumbs) {
    const bool english = IsEnglish();
    const std::string page = GallerySettings.ImagesHTML;
    if (const std::string picture = guard.PictureAt(indexPath); !picture.empty())
        throw EGalleryRefused(Fill(T::RefusePageIsPicture.For(english), {page, picture}));
    const auto pageIdentity = files::IdentityOf(indexPath);
    for (const std::string* name : {&headerTemplate, &footerTemplate})
        if (pageIdentity && files::IdentityOf(*name) == pageIdentity)
            throw EGalleryRefused(Fill(T::RefusePageIsTemplate.For(english), {page, *name}));
    if (!doThumbs) return;
    RefuseEmptyThumbDir();
    std::string folder, namePrefix;
    SplitThumbPath(folder, namePrefix);
    const auto pictureFolder = files::IdentityOf(".");
    if (namePrefix.empty() && pictureFolder && files::IdentityOf(folder) == pictureFolder)
        throw EGalleryRefused(Fill(T::RefuseThumbsOntoPictures.For(english),
                                   {GallerySettings.ThumbDir, GallerySettings.ThumbPrefix}));
}

}  // namespace quarnet
