#include "gallery/WriteGuard.h"

#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "gallery/GalleryFiles.h"
#include "gallery/GalleryTexts.h"
#include "gallery/GalleryView.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/RunInputs.h"
#include "gallery/Thumb.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"

namespace quarnet {

void WriteGuard::ProtectListedPictures(GalleryView& view) {
    const int count = view.FileCount();
    for (int index = 0; index < count; ++index) {
        const std::string name = view.FileName(index);
        if (IsPictureName(name)) ProtectPicture(name);
    }
}

void WriteGuard::ProtectPicture(const std::string& name) {
    // A link leading out of the folder is never read, and nothing is
    // written outside: the file it reaches is not the run's to guard.
    const std::string path = RunPath(name);
    if (files::IsLink(path) && !files::StaysInside(path, files::FullPathOf(RunPath(".")))) return;
    const auto identity = files::IdentityOf(RunPath(name));
    if (!identity) return;
    std::unique_lock guard(lock_);
    pictures_.emplace(*identity, name);
}

void WriteGuard::PictureReplaced(const std::string& name) {
    const auto identity = files::IdentityOf(RunPath(name));
    std::unique_lock guard(lock_);
    bool listed = false;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second == name) {
            listed = true;
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    if (listed && identity) pictures_.emplace(*identity, name);
}

void WriteGuard::ProtectFile(const std::string& path) {
    const auto identity = files::IdentityOf(RunPath(path));
    if (!identity) return;
    std::unique_lock guard(lock_);
    files_.insert(*identity);
}

std::string WriteGuard::PictureAt(const std::string& path, const std::string& ownName) const {
    const auto identity = files::IdentityOf(RunPath(path));
    if (!identity) return {};
    std::shared_lock guard(lock_);
    const auto [first, last] = pictures_.equal_range(*identity);
    // A picture replaced during the run (its conversion refreshed) frees
    // the file it was; a file made later may get that identity while the
    // entry is not yet renewed. Only a name that still leads there counts.
    for (auto it = first; it != last; ++it)
        if ((ownName.empty() || it->second != ownName) && files::IdentityOf(RunPath(it->second)) == identity)
            return it->second;
    return {};
}

bool WriteGuard::IsProtectedFile(const std::string& path) const {
    const auto identity = files::IdentityOf(RunPath(path));
    if (!identity) return false;
    std::shared_lock guard(lock_);
    return files_.contains(*identity);
}

void WriteGuard::CheckTarget(const std::string& target, const std::string& ownName) const {
    if (const std::string picture = PictureAt(target, ownName); !picture.empty())
        throw EFCreateError("Error 2", target + ": cannot create: it is the picture " + picture);
    if (IsProtectedFile(target))
        throw EFCreateError("Error 2", target + ": cannot create: it is the page or a template");
}

}  // namespace quarnet

namespace quarnet {
namespace {

namespace T = gallerytexts;

// True when thumbnails would be named like the pictures themselves: the
// folder part of ThumbDir + "/" + ThumbPrefix is the picture folder (the
// current directory) and the prefix puts nothing before the names there.
// The folder part is followed as far as it exists; what is missing yet (the
// thumbnail folder before the run makes it) is taken as written.
bool ThumbnailsNameThePictures(const TGallerySettings& settings) {
    const std::string full = settings.ThumbDir + "/" + settings.ThumbPrefix;
    std::size_t last = 0;
    for (std::size_t i = 0; i < full.size(); ++i)
        if (files::IsSeparator(full[i])) last = i;
    if (last + 1 < full.size()) return false;  // a name prefix of its own

    std::string reached;  // the part that exists; empty: the current directory
    std::vector<std::string> missing;
    std::size_t start = 0;
    if (files::IsSeparator(full[0])) reached = full.substr(0, 1), start = 1;
    while (start < last) {
        std::size_t end = start;
        while (end < last && !files::IsSeparator(full[end])) ++end;
        const std::string part = full.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (missing.empty()) {
            const bool root = !reached.empty() && files::IsSeparator(reached.back());
            const std::string candidate = reached.empty() ? part : reached + (root ? "" : "/") + part;
            if (files::IdentityOf(RunPath(candidate))) {
                reached = candidate;
                continue;
            }
        }
        if (part == ".." && !missing.empty() && missing.back() != "..")
            missing.pop_back();
        else
            missing.push_back(part);
    }
    for (const std::string& part : missing) {
        if (part != "..") return false;  // a folder that does not exist holds no picture
        reached += reached.empty() ? ".." : "/..";
    }
    const auto pictures = files::IdentityOf(RunPath("."));
    return pictures && files::IdentityOf(RunPath(reached.empty() ? "." : reached)) == pictures;
}

// True when path (relative to the current directory, the picture folder)
// lies outside it: absolute, climbing out by "..", or through a link that
// leads out. What does not exist yet is taken as written.
bool LeavesThePictureFolder(const std::string& path) {
    if (path.empty()) return false;
    if (files::IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':')) return true;
    const std::string base = files::FullPathOf(RunPath("."));
    std::string reached;  // the part that exists
    int missing = 0;      // levels below it that do not exist yet
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !files::IsSeparator(path[end])) ++end;
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (missing > 0) {
            missing += part == ".." ? -1 : 1;
            continue;
        }
        const std::string candidate = reached.empty() ? part : reached + "/" + part;
        if (files::KindOf(RunPath(candidate)) == files::EntryKind::Missing) {
            if (part == "..") return true;
            ++missing;
            continue;
        }
        if (!files::StaysInside(RunPath(candidate), base)) return true;
        reached = candidate;
    }
    return false;
}

// The folder part of text (up to its last separator), empty without one.
std::string FolderPart(const std::string& text) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (files::IsSeparator(text[i])) last = i;
    return last == std::string::npos ? std::string() : text.substr(0, last);
}

}  // namespace

void RefuseEmptyThumbDir(const RunInputs& run) {
    if (run.Settings.ThumbDir.empty()) throw EGalleryRefused(std::string(T::RefuseNoThumbDir.For(run.English)));
}

void RefuseUnsafeSettings(const WriteGuard& guard, const std::string& indexPath, const std::string& headerTemplate,
                          const std::string& footerTemplate, bool doThumbs, const RunInputs& run) {
    const TGallerySettings& settings = run.Settings;
    const bool english = run.English;
    const std::string page = settings.ImagesHTML;
    if (const std::string picture = guard.PictureAt(indexPath); !picture.empty())
        throw EGalleryRefused(Fill(T::RefusePageIsPicture.For(english), {page, picture}));
    const auto pageIdentity = files::IdentityOf(RunPath(indexPath));
    for (const std::string* name : {&headerTemplate, &footerTemplate})
        if (pageIdentity && files::IdentityOf(RunPath(*name)) == pageIdentity)
            throw EGalleryRefused(Fill(T::RefusePageIsTemplate.For(english), {page, *name}));
    // The page's links are relative to the folder it lies in.
    bool separator = false;
    for (const char c : page) separator = separator || files::IsSeparator(c);
    if (page.empty() || separator || page == "." || page == "..")
        throw EGalleryRefused(Fill(T::RefusePageElsewhere.For(english), {page}));
    if (const std::string why = files::WhyNotReplaceable(RunPath(indexPath), OutputRules()); !why.empty())
        throw EGalleryRefused(
            Fill(T::RefusePageUnusable.For(english), {page, std::string(1, LowerAscii(why[0])) + why.substr(1)}));
    if (!doThumbs) return;
    RefuseEmptyThumbDir(run);
    if (ThumbnailsNameThePictures(settings))
        throw EGalleryRefused(
            Fill(T::RefuseThumbsOntoPictures.For(english), {settings.ThumbDir, settings.ThumbPrefix}));
    if (LeavesThePictureFolder(FolderPart(settings.ThumbDir + "/" + settings.ThumbPrefix)))
        throw EGalleryRefused(Fill(T::RefuseThumbsOutside.For(english), {settings.ThumbDir, settings.ThumbPrefix}));
}

}  // namespace quarnet
