// BMP thumbnails: the picture's JPEG copy beside it, when asked for, and a
// JPEG thumbnail drawn from the loaded bitmap.
#pragma once

struct TImgInfo;

namespace quarnet {

class GalleryView;
class WriteGuard;
struct LoadedPicture;
struct RunInputs;

// Writes the JPEG copy of the picture when the view's conversion box is
// ticked and sets the row's link: to the copy when one was written, else to
// the picture itself.
void ConvertBmpPicture(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                       WriteGuard& guard);

// Writes the picture's thumbnail (its name changed to .jpg): reduced when
// it is too big, else drawn at full size; a picture that could not be
// loaded gets an empty one of its size, at least 1 by 1 pixel.
void MakeBmpThumb(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                  WriteGuard& guard);

}  // namespace quarnet
