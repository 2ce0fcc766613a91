// Lanczos-3 resampling of 24-bit bitmaps, for thumbnails as sharp as the
// usual gallery tools make them. It works on the stored (gamma-encoded)
// values, as those tools do by default; each side is filtered on its own.
#pragma once

class TBitmap;
class TGraphic;

namespace quarnet {

// Scales source (24 bits a pixel) into the whole of target, which keeps its
// size and becomes 24 bits a pixel. A target side larger than the source's
// is interpolated with the same kernel.
void LanczosScale(const TBitmap& source, TBitmap& target);

// The size of the intermediate drawing a thumbnail of width by height is
// best made from: twice its sides, but no larger than the source's. Box
// averaging down to it, then Lanczos, is as sharp as Lanczos from the whole
// picture at a fraction of the work.
void LanczosStageSize(int sourceWidth, int sourceHeight, int width, int height, int& stageWidth, int& stageHeight);

// source drawn into the whole of target that way: area-averaged to the
// stage size, then Lanczos.
void LanczosStretch(const TGraphic& source, TBitmap& target);

}  // namespace quarnet
