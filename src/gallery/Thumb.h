// The thumbnail maker: one picture of a gallery run, from preview to
// thumbnail file, and what the index row needs of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gallery/GalleryView.h"
#include "gallery/RunInputs.h"

class TBitmap;
class TGraphic;
namespace quarnet {
class WriteGuard;
}

// What the row writer prints for one picture. Names are relative to the
// picture folder.
struct TImgInfo {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t ThumbWidth = 0;
    std::int32_t ThumbHeight = 0;
    std::string LinkName;
    std::string ThumbName;
};

namespace quarnet {
// A picture as the view loaded it, handed to its format's thumbnail maker.
struct LoadedPicture {
    const std::string& Name;
    // Its size in pixels; 0 by 0 when it could not be loaded.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The view's loaded graphic when it hands one over, else null.
    const TGraphic* Graphic = nullptr;
    // The EXIF orientation the thumbnail is turned by (1: as stored).
    int Orientation = 1;
};
}  // namespace quarnet

// Handles the picture Name (a bare name from the file list, relative to the
// current directory) by the run's settings and fills Info. Raises what it does not swallow. guard
// names what no file of this picture may be written onto (a run passes its
// own; without one, the picture itself is protected); a target that is one
// of them raises EFCreateError "Error 2".
void MakeThumb(const std::string& Name, TImgInfo& Info, quarnet::GalleryView& view, const quarnet::RunInputs& run,
               quarnet::WriteGuard* guard = nullptr);

namespace quarnet {
// The picture MakeThumb is handling on this thread ("" outside it), for
// warnings of the readers that do not know the file they read.
const std::string& PictureInHand();
// Told the error of a GIF or JPEG picture that MakeThumb could not load (it
// then counts 0 by 0 and is copied); empty, the default: silent, as in the
// module. Set once by a program before a run. When set, a JPEG picture
// that is copied as its own thumbnail is decoded once first, so that
// libjpeg's warnings about it are told too.
std::function<void(const std::string&)>& UnreadablePictureHook();
}  // namespace quarnet

// Writes the JPEG copy of the BMP picture Name beside it (Name changed to
// .jpg). picture, when given, is Name already decoded (the preview's
// bitmap), so the file is not read a second time. Returns false, writing
// nothing, when a .jpg of that name exists that this converter did not
// write: such a file is never overwritten. A marked file that guard
// protects under another name (a link to another picture) raises "Error 2".
bool ConvertToJPEG(const std::string& Name, quarnet::GalleryView& view, const quarnet::RunInputs& run,
                   const TBitmap* picture = nullptr, quarnet::WriteGuard* guard = nullptr);

// True unless both sides are below MaxThumbSize.
bool IsTooBig(std::int32_t W, std::int32_t H, std::int32_t MaxThumbSize);

// Divides both sides by the square root of 2 (80-bit), at least once, until
// neither exceeds MaxThumbSize, or both are 0.
void ShrinkSize(std::int32_t& W, std::int32_t& H, std::int32_t MaxThumbSize);

// Copies Source to Target byte for byte. Raises EFOpenError "Error 1" when
// Source cannot be opened, EFCreateError "Error 2" when Target cannot be
// created (also when Target is Source itself), and EInOutError when a read
// or a write fails midway.
void CopyFileBytes(const std::string& Source, const std::string& Target);

namespace quarnet {

// Lower-cased (A..Z only) extension from the last "." on, "." included;
// empty without a ".".
std::string LowerExtensionOf(const std::string& name);
// name with its extension replaced by ".jpg" (or ".jpg" appended).
std::string ChangeToJpg(const std::string& name);
// ThumbDir + "/" + ThumbPrefix + name, the file part shortened by
// FitFileName; with the suffix the run's RunNames give name (or the one
// given), so no two listed pictures share a thumbnail.
std::string ThumbPathOf(const std::string& name, const RunInputs& run);
std::string ThumbPathOf(const std::string& name, const TGallerySettings& settings, int suffix);
// name changed to .jpg, with the suffix the run's RunNames give it: the
// name of its conversion.
std::string ConversionOf(const std::string& name, const RunInputs& run);
// file unchanged when the file system takes it (255 bytes), else its start,
// "~", a digest of the whole name and its extension, 255 bytes in all.
std::string FitFileName(const std::string& file);
// The file part of name (after the last "/").
std::string FilePartOf(const std::string& name);

// Writes bytes as the whole new content of fileName, raising on any
// failure; the file takes its name only once complete, so a failure leaves
// no file cut short under it.
void WriteFileBytes(const std::vector<std::uint8_t>& bytes, const std::string& fileName);

// A bitmap of at least 1 by 1 pixel for a thumbnail of W by H: a side that
// the reduction took to 0 is still written, 1 pixel wide.
void SizeThumbBitmap(TBitmap& bitmap, std::int32_t W, std::int32_t H);

// Writes bitmap as a JPEG file; an empty side is written as 1 pixel, since
// a JPEG file cannot hold 0 rows or columns. Returns nothing; raises on
// failure.
void SaveJPEG(const TBitmap& bitmap, const std::string& fileName);

}  // namespace quarnet
