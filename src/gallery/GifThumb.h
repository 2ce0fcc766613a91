// GIF thumbnails: the GIF branch of the thumbnail maker.
#pragma once

#include <cstdint>
#include <string>

struct TImgInfo;
class TGIFImage;
namespace quarnet {
class WriteGuard;
struct RunInputs;
}  // namespace quarnet

// For the GIF picture Name of W by H pixels (0 by 0 when the preview could
// not load it): a picture that is too big is reduced into a new GIF file, any
// other is copied byte for byte; both go to the run's ThumbDir + "/" +
// ThumbPrefix + Name, never onto a file that guard protects ("Error 2"; without a guard,
// the picture itself is protected). loaded, when
// given, is Name as the preview loaded it, rendered instead of reading the
// file again. Sets ThumbWidth, ThumbHeight, ThumbName and LinkName of Info.
// smooth: the command line's thumbnail of every frame on palettes of its
// own (GifThumbExtras) instead of the first frame on the web cube.
void MakeGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info,
                  const quarnet::RunInputs& run, quarnet::WriteGuard* guard = nullptr,
                  const TGIFImage* loaded = nullptr, bool smooth = false);

namespace quarnet {
// The reduction road: renders the GIF picture Name (or loaded, when given),
// scales it to W by H (already reduced by ShrinkSize) and writes it as a GIF
// file thumbName.
void ReduceGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, const std::string& thumbName,
                    const TGIFImage* loaded = nullptr);
}  // namespace quarnet
