// Thumbnails of the still pictures that only the command line reads (PNG,
// WebP): a JPEG thumbnail, as a BMP picture gets, drawn at full size when
// the picture is small and reduced otherwise, its transparency laid onto
// white by the reader. It is named after the whole picture name
// ("t_logo.png.jpg"), so no other picture's thumbnail shares its name.
#pragma once

#include <cstdint>
#include <string>

struct TImgInfo;

namespace quarnet {

class GalleryView;
class WriteGuard;
struct RunInputs;

// The thumbnail's name for a still picture that is reduced.
std::string StillThumbPathOf(const std::string& name, const RunInputs& run);

// For the picture Name of W by H pixels as the preview loaded it: writes its
// thumbnail and sets the thumbnail fields and LinkName of Info. A picture
// the preview could not load (0 by 0) raises EInvalidGraphic.
void MakeStillThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info, GalleryView& view,
                    const RunInputs& run, WriteGuard& guard);

}  // namespace quarnet
