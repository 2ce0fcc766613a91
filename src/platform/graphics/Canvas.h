// TCanvas: drawing onto a bitmap. Every drawing is clipped to ClipRect, the
// bitmap's whole area.
#pragma once

#include "platform/graphics/Types.h"

class TBitmap;
class TGraphic;

class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}

    TBitmap& Bitmap() { return owner_; }
    TRect ClipRect() const;
    // The graphic at its own size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& graphic);
    // The whole graphic scaled to fill rect (area averaging: every source
    // pixel weighs by the part of it that a target pixel covers).
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    void FillRect(const TRect& rect);
    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    struct TBrush {
        TColor Color = clWhite;
    } Brush;

private:
    TBitmap& owner_;
};

namespace quarnet {
// Scales the whole of source into rect of target, clipped to clip.
void StretchBitmap(const TBitmap& source, TBitmap& target, const TRect& rect, const TRect& clip);
}  // namespace quarnet
