// JPEG thumbnails: a picture that is too big is reduced into a new JPEG
// file (turned upright when its orientation says so), any other is copied
// byte for byte.
#pragma once

struct TImgInfo;

namespace quarnet {

class GalleryView;
class WriteGuard;
struct LoadedPicture;
struct RunInputs;

// Writes the thumbnail and sets the thumbnail fields and LinkName of Info.
// The loaded graphic, when the view hands over a TJPEGImage, is drawn
// instead of reading the file again.
void MakeJpegThumb(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                   WriteGuard& guard);

}  // namespace quarnet
