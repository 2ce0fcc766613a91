// The command line's GIF thumbnails: every frame rendered with its
// disposal, scaled with its transparency, and reduced to an optimised
// palette of its own with Floyd-Steinberg dithering, written with the
// source's delays and loop count. The module's road (the first frame on the
// 216-colour cube) stays in GifThumb.
#pragma once

#include <cstdint>
#include <vector>

class TGIFImage;

namespace quarnet {

// Frames an animated thumbnail keeps at most, the most source pixels
// (screen pixels times frames) rendered for one, and the most thumbnail
// pixels held (4 bytes each); a larger animation gets a still thumbnail of
// its first frame.
inline constexpr int GifThumbFrameLimit = 500;
inline constexpr std::uint64_t GifThumbWorkLimit = std::uint64_t{1} << 28;
inline constexpr std::uint64_t GifThumbHeldLimit = std::uint64_t{1} << 24;

// The GIF file of gif's thumbnail at width by height (both at least 1). It
// is never larger than three times the thumbnail of the same frames on the
// web cube: a dithered one that would be is made without dithering, then on
// fewer colours (down to 32), and failing that on the cube.
std::vector<std::uint8_t> SmoothGifThumb(const TGIFImage& gif, int width, int height);

}  // namespace quarnet
