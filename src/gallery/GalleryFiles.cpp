#include "gallery/GalleryFiles.h"

#include "gallery/ConverterMark.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/Thumb.h"
#include "platform/files/FileIO.h"

namespace quarnet {

void RefuseUnsafeSource(const std::string& name) {
    const std::string folder = files::FullPathOf(RunPath("."));
    files::OpenedFile opened = files::OpenRegularFile(RunPath(name), folder);
    if (!opened.File.IsOpen()) {
        // Gone since the listing: the readers say so on their own road.
        if (files::KindOf(RunPath(name)) == files::EntryKind::Missing) return;
        throw EPictureSkipped(name + ": skipped: " + opened.Reason);
    }
    HandOverFile(name, std::move(opened.File));
}

files::ReplaceRules OutputRules(const std::string& source) {
    files::ReplaceRules rules;
    try {
        rules.Within = files::FullPathOf(RunPath("."));
    } catch (const EInOutError&) {
        // The folder is gone: nothing can be made in it, and a link at a
        // name is refused whatever it leads to.
    }
    if (const files::Facts facts = files::FactsOf(RunPath(source)); facts.Present)
        rules.NoMoreOpenThan = facts.Permissions;
    return rules;
}

std::function<void(const std::string&)>& RunWarningHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void RunWarning(const std::string& message) {
    if (const auto& hook = RunWarningHook()) hook(message);
}

}  // namespace quarnet

namespace quarnet {
namespace {

std::string FolderPartOf(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (files::IsSeparator(path[i])) last = i;
    return last == std::string::npos ? std::string(".") : path.substr(0, last);
}

std::string FilePartOfPath(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (files::IsSeparator(path[i])) last = i;
    return last == std::string::npos ? path : path.substr(last + 1);
}

// The thumbnail file of picture with the given suffix, as its road names it.
std::string ThumbnailFile(const std::string& picture, int suffix, const TGallerySettings& settings) {
    std::string base = ThumbPathOf(picture, settings, suffix);
    switch (RoadOf(picture, true)) {
        case PictureRoad::Bmp: return ChangeToJpg(base);
        case PictureRoad::Still: return base + ".jpg";  // as StillThumbPathOf
        default: return base;
    }
}

}  // namespace

std::string WithSuffix(const std::string& file, int number) {
    if (number == 0) return file;
    std::size_t start = 0;
    for (std::size_t i = 0; i < file.size(); ++i)
        if (files::IsSeparator(file[i])) start = i + 1;
    const auto dot = file.find_last_of('.');
    const std::string mark = "-" + std::to_string(number);
    if (dot == std::string::npos || dot < start) return file + mark;
    return file.substr(0, dot) + mark + file.substr(dot);
}

RunNames::RunNames(const std::vector<std::string>& listed, bool convert, const TGallerySettings& settings) {
    const std::set<std::string> all(listed.begin(), listed.end());
    // Thumbnails in the picture folder itself: those of the listed pictures
    // are no pictures of their own (else every run adds a t_ level).
    const auto here = files::IdentityOf(RunPath("."));
    if (!listed.empty() && here &&
        files::IdentityOf(RunPath(FolderPartOf(ThumbnailFile(listed.front(), 0, settings)))) == here)
        for (const std::string& picture : listed)
            if (const std::string file = FilePartOfPath(ThumbnailFile(picture, 0, settings));
                file != picture && all.count(file))
                own_.insert(file);
    std::vector<std::string> pictures;
    for (const std::string& picture : listed)
        if (!own_.count(picture)) pictures.push_back(picture);

    std::map<std::string, std::string> convertedBy;  // conversion -> its BMP picture
    if (convert) {
        for (const std::string& picture : pictures) {
            if (RoadOf(picture, true) != PictureRoad::Bmp) continue;
            int suffix = 0;
            std::string name = ChangeToJpg(picture);
            while (convertedBy.count(name))
                name = ChangeToJpg(WithSuffix(picture, suffix = suffix == 0 ? 2 : suffix + 1));
            if (suffix != 0) {
                conversions_[picture] = suffix;
                RunWarning(picture + ": converted to " + name + ": " + ChangeToJpg(picture) + " is the conversion of " +
                           convertedBy[ChangeToJpg(picture)]);
            }
            convertedBy[name] = picture;
        }
    }

    // A listed JPEG file the converter wrote for a listed BMP picture.
    const auto copyOf = [&](const std::string& picture) -> std::string {
        if (RoadOf(picture, true) != PictureRoad::Jpeg) return {};
        const auto bmp = convertedBy.find(picture);
        return bmp != convertedBy.end() && FileHasConverterMark(picture) ? bmp->second : std::string();
    };
    std::set<std::string> ruleNames;
    for (const std::string& picture : pictures)
        if (copyOf(picture).empty()) ruleNames.insert(ThumbnailFile(picture, 0, settings));
    std::map<std::string, std::string> taken;  // thumbnail -> its picture
    const auto place = [&](const std::string& picture) {
        const std::string rule = ThumbnailFile(picture, 0, settings);
        int suffix = 0;
        std::string name = rule;
        while (taken.count(name) || (suffix != 0 && ruleNames.count(name)))
            name = ThumbnailFile(picture, suffix = suffix == 0 ? 2 : suffix + 1, settings);
        if (suffix != 0) {
            thumbs_[picture] = suffix;
            RunWarning(picture + ": thumbnail " + name + ": " + rule + " is the thumbnail of " + taken[rule]);
        }
        taken[name] = picture;
    };
    for (const std::string& picture : pictures)
        if (copyOf(picture).empty()) place(picture);
    for (const std::string& picture : pictures) {
        const std::string bmp = copyOf(picture);
        if (bmp.empty()) continue;
        // The same picture as its BMP: sharing its thumbnail is no loss.
        if (ThumbnailFile(picture, 0, settings) == ThumbnailFile(bmp, ThumbSuffix(bmp), settings)) continue;
        place(picture);
    }
}

int RunNames::ThumbSuffix(const std::string& picture) const {
    const auto at = thumbs_.find(picture);
    return at == thumbs_.end() ? 0 : at->second;
}

int RunNames::ConversionSuffix(const std::string& picture) const {
    const auto at = conversions_.find(picture);
    return at == conversions_.end() ? 0 : at->second;
}

}  // namespace quarnet
