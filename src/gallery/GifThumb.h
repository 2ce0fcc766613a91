// GIF thumbnails: the GIF branch of the thumbnail maker.
#pragma once

#include <cstdint>
#include <string>

struct TImgInfo;

// For the GIF picture Name of W by H pixels (0 by 0 when the preview could
// not load it): a picture that is too big is reduced into a new GIF file, any
// other is copied byte for byte; both go to ThumbDir + "/" + ThumbPrefix +
// Name. Sets ThumbWidth, ThumbHeight, ThumbName and LinkName of Info.
void MakeGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info);

namespace quarnet {
// The reduction road: renders the GIF picture Name, scales it to W by H
// (already reduced by ShrinkSize) and writes it as a GIF file thumbName.
void ReduceGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, const std::string& thumbName);
}  // namespace quarnet
