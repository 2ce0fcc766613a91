/*
 * Sorts the file names of a gallery folder into pictures, JPEG copies written by the converter,
 * and skipped files. RoadOf chooses from the extension and the registered formats, and both the
 * constructor and Takes go through it so that the count and the rows follow one rule. The
 * constructor's one look at the view fills the set of copies that Takes then consults.
 */
#include "gallery/PictureList.h"

#include <utility>

#include "gallery/ConverterMark.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GalleryView.h"
#include "gallery/Thumb.h"
#include "platform/graphics/Picture.h"

namespace quarnet {

bool IsPictureName(const std::string& name) { return RoadOf(name, false) != PictureRoad::None; }

PictureRoad RoadOf(const std::string& name, bool extras) {
    const std::string ext = LowerExtensionOf(name);
    if (ext == ".bmp") return PictureRoad::Bmp;
    if (ext == ".gif") return PictureRoad::Gif;
    if (ext == ".jpg") return PictureRoad::Jpeg;
    // With extras off, a.jpeg stops here while a.jpg already has its road. An empty extension or a
    // lone dot gives no format to look up.
    if (!extras || ext.size() < 2) return PictureRoad::None;
    if (ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") return PictureRoad::Jpeg;
    if (TPicture::FindFileFormat(ext) != nullptr) return PictureRoad::Still;
    return PictureRoad::None;
}

std::string PictureKindOf(const std::string& name) {
    static const std::map<std::string, std::string> kinds = {
        {".tif", "TIFF"},    {".tiff", "TIFF"}, {".png", "PNG"},   {".webp", "WebP"}, {".jpeg", "JPEG"},
        {".jpe", "JPEG"},    {".jfif", "JPEG"}, {".heic", "HEIF"}, {".heif", "HEIF"}, {".avif", "AVIF"},
        {".jxl", "JPEG XL"}, {".svg", "SVG"},   {".ico", "ICO"},   {".psd", "PSD"},   {".tga", "TGA"},
        {".pcx", "PCX"},     {".ppm", "PNM"},   {".pgm", "PNM"},   {".pbm", "PNM"},   {".pnm", "PNM"},
        {".dib", "BMP"},     {".cr2", "raw"},   {".cr3", "raw"},   {".nef", "raw"},   {".arw", "raw"},
        {".dng", "raw"},     {".orf", "raw"},   {".rw2", "raw"},   {".raf", "raw"},
    };
    const auto kind = kinds.find(LowerExtensionOf(name));
    return kind == kinds.end() ? std::string() : kind->second;
}

PictureList::PictureList(GalleryView& view, const std::set<std::string>& ownFiles) {
    extras_ = view.Extras() != nullptr;
    // Without extras Count() stays 0, SkippedFiles() stays empty, and Takes goes by extension
    // alone.
    if (!extras_) return;
    const int files = view.FileCount();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(files));
    // Gathered over the whole list before any name is judged, since a.jpg may come ahead of the
    // a.bmp it was made from.
    std::set<std::string> bmpCopies;
    for (int index = 0; index < files; ++index) {
        names.push_back(view.FileName(index));
        if (LowerExtensionOf(names.back()) == ".bmp") {
            bmpCopies.insert(ChangeToJpg(names.back()));
            // A second conversion of one name carries a suffix (a.BMP, a.bmp: a-2.jpg).
            for (int suffix = 2; suffix <= 4; ++suffix) bmpCopies.insert(ChangeToJpg(WithSuffix(names.back(), suffix)));
        }
    }
    for (const std::string& name : names) {
        if (RoadOf(name, true) != PictureRoad::None) {
            // Only a file the converter marked: a photo that merely shares a
            // BMP's name is a picture of its own.
            if (bmpCopies.count(name) != 0 && FileHasConverterMark(name))
                converterCopies_.insert(name);
            else
                ++count_;
        } else if (ownFiles.count(name) == 0) {
            // The kind is empty for a file such as notes.txt, and the entry is still kept.
            skipped_.push_back({name, PictureKindOf(name)});
        }
    }
}

bool PictureList::Takes(const std::string& name) const {
    return RoadOf(name, extras_) != PictureRoad::None && converterCopies_.count(name) == 0;
}

}  // namespace quarnet
