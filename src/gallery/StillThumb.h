// Thumbnails of the still pictures that only the command line reads (PNG,
// WebP): a picture below the largest side is copied byte for byte, as GIF
// and JPEG pictures are (a browser shows it, transparency and all); a larger
// one is reduced into a JPEG thumbnail, its transparency laid onto white by
// the reader, named after the whole picture name ("t_logo.png.jpg"), so no
// other picture's thumbnail shares its name.
#pragma once

#include <cstdint>
#include <string>

struct TImgInfo;

namespace quarnet {

class GalleryView;
class WriteGuard;

// The thumbnail's name for a still picture that is reduced.
std::string StillThumbPathOf(const std::string& name);

// For the picture Name of W by H pixels as the preview loaded it (0 by 0
// when it could not): writes its thumbnail and sets the thumbnail fields and
// LinkName of Info.
void MakeStillThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info, GalleryView& view,
                    WriteGuard& guard);

}  // namespace quarnet
