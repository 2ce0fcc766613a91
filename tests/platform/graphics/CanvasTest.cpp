/*
 * Checks how a canvas scales and copies bitmaps. StretchDraw is treated as area averaging: a slow
 * reference in double precision works out what each target pixel should be, and the drawn bytes
 * may differ from it by one level. Small cases with known means, exact 1:1 copies and drawings
 * that hang over the edges cover what that comparison leaves out. The random sources come from a
 * generator with a given seed, so a failure repeats with the same pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {
// Area averaging done the slow, obvious way: integrate the source over the
// target pixel's footprint in double precision.
std::vector<double> Reference(const TBitmap& source, int tw, int th) {
    const int sw = source.GetWidth(), sh = source.GetHeight();
    std::vector<double> out(static_cast<std::size_t>(tw) * th * 3, 0.0);
    // Source pixels per target pixel. For 17 to 5 it is 3.4, so target column 1 spans 3.4 to 6.8
    // and takes weights 0.6, 1, 1 and 0.8 from source columns 3 to 6. Below 1 the picture is
    // enlarged and the same formula holds.
    const double sx = double(sw) / tw, sy = double(sh) / th;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            double sum[3] = {0, 0, 0};
            for (int y = 0; y < sh; ++y) {
                const double wy = std::max(0.0, std::min(ty * sy + sy, y + 1.0) - std::max(ty * sy, double(y)));
                if (wy <= 0) continue;
                for (int x = 0; x < sw; ++x) {
                    const double wx = std::max(0.0, std::min(tx * sx + sx, x + 1.0) - std::max(tx * sx, double(x)));
                    if (wx <= 0) continue;
                    const TColor c = source.GetPixel(x, y);
                    sum[0] += wx * wy * GetRValue(c);
                    sum[1] += wx * wy * GetGValue(c);
                    sum[2] += wx * wy * GetBValue(c);
                }
            }
            // The weights of one footprint add up to sx x sy, so dividing by it gives the mean.
            // Channels 0, 1 and 2 are red, green and blue, the order RGBOf has to deliver as well.
            for (int c = 0; c < 3; ++c) out[(static_cast<std::size_t>(ty) * tw + tx) * 3 + c] = sum[c] / (sx * sy);
        }
    return out;
}

std::unique_ptr<TBitmap> Noise(int w, int h, TPixelFormat format, unsigned seed) {
    std::mt19937 random(seed);
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->SetPixel(x, y, static_cast<TColor>(random() & 0xFFFFFF));
    // Converted only after drawing, so a palette format reduces finished 24-bit noise. Tests must
    // compare against this bitmap, not against the colours first drawn.
    if (format != pf24bit) b->SetPixelFormat(format);
    return b;
}

std::unique_ptr<TBitmap> Checkerboard(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->SetPixel(x, y, ((x + y) % 2) ? clWhite : clBlack);
    return b;
}
}  // namespace

TEST(StretchDraw, TwoByTwoToOneGivesTheMean) {
    TBitmap source(2, 2, pf24bit);
    source.SetPixel(0, 0, RGB(0, 0, 0));
    source.SetPixel(1, 0, RGB(100, 40, 255));
    source.SetPixel(0, 1, RGB(200, 80, 1));
    source.SetPixel(1, 1, RGB(100, 0, 0));
    TBitmap target(1, 1);
    target.Canvas().StretchDraw(Rect(0, 0, 1, 1), source);
    // Each channel divides evenly, so rounding plays no part: red (0 + 100 + 200 + 100) / 4 = 100,
    // green 120 / 4 = 30, blue 256 / 4 = 64.
    EXPECT_EQ(target.GetPixel(0, 0), RGB(100, 30, 64));
}

TEST(StretchDraw, OneToOneCopiesExactly) {
    for (TPixelFormat format : {pf8bit, pf15bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto source = Noise(37, 11, format, 7);
        TBitmap target(37, 11);
        target.Canvas().StretchDraw(Rect(0, 0, 37, 11), *source);
        EXPECT_EQ(testsupport::RGBOf(target), testsupport::RGBOf(*source));
        TBitmap drawn(37, 11, pf24bit);
        drawn.Canvas().Draw(0, 0, *source);
        EXPECT_EQ(testsupport::RGBOf(drawn), testsupport::RGBOf(*source));
    }
}

TEST(StretchDraw, CheckerboardAveragesToItsCoverage) {
    auto board = Checkerboard(60, 60);
    TBitmap half(30, 30);
    // Each 2 x 2 block holds two white and two black pixels; their mean of 127.5 must round up to
    // 128.
    half.Canvas().StretchDraw(Rect(0, 0, 30, 30), *board);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(half.GetPixel(x, y), RGB(128, 128, 128)) << x << "," << y;
    // By three each target pixel covers 5 of one colour and 4 of the other.
    TBitmap third(20, 20);
    third.Canvas().StretchDraw(Rect(0, 0, 20, 20), *board);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The block's corner (3x, 3y) has the parity of x + y, and the corner's colour takes 5
            // of the 9 pixels: black when even, giving 113.3, white when odd, giving 141.7.
            const int expected = ((x + y) % 2) ? 142 : 113;  // 5/9 or 4/9 of 255
            ASSERT_NEAR(GetRValue(third.GetPixel(x, y)), expected, 1) << x << "," << y;
        }
}

TEST(StretchDraw, MatchesExactAreaAveraging) {
    struct Size {
        int SourceW, SourceH, TargetW, TargetH;
    } sizes[] = {{17, 13, 5, 4},
                 {40, 30, 3, 2},
                 {7, 5, 16, 11},
                 {9, 9, 9, 4},
                 {1, 1, 3, 3},
                 {300, 1, 7, 1},
                 // Hundreds of source pixels to one: more rounding left over than one weight holds.
                 {1000, 3, 2, 2},
                 {3, 1000, 2, 2}};
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s.SourceW) + "x" + std::to_string(s.SourceH) + " -> " +
                         std::to_string(s.TargetW) + "x" + std::to_string(s.TargetH) + " format " +
                         std::to_string(int(format)));
            auto source = Noise(s.SourceW, s.SourceH, format, 11);
            // Worked out from the converted source, so the colours lost by going to a palette are
            // missing on both sides. It does not depend on the target's format.
            const auto expected = Reference(*source, s.TargetW, s.TargetH);
            for (TPixelFormat targetFormat : {pfDevice, pf24bit}) {
                TBitmap target(s.TargetW, s.TargetH, targetFormat);
                target.Canvas().StretchDraw(Rect(0, 0, s.TargetW, s.TargetH), *source);
                const auto got = testsupport::RGBOf(target);
                for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], 1.0) << "byte " << i;
            }
        }
    }
}

TEST(StretchDraw, ClipsToTheTarget) {
    auto source = Noise(20, 16, pf24bit, 3);
    // The whole stretch, drawn into a large enough bitmap...
    TBitmap whole(30, 24);
    whole.Canvas().StretchDraw(Rect(0, 0, 30, 24), *source);
    // ...and the same rectangle shifted so that it hangs over every edge.
    TBitmap clipped(10, 8);
    clipped.Canvas().Brush.Color = RGB(1, 2, 3);
    clipped.Canvas().FillRect(Rect(0, 0, 10, 8));
    // Still 30 x 24, so the scale is the same 1.5 as in the whole drawing, and pixel (x, y) must
    // equal whole (x + 12, y + 9). Scaling only the visible part, or restarting the weights at the
    // clip edge, would break that.
    clipped.Canvas().StretchDraw(Rect(-12, -9, 18, 15), *source);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(clipped.GetPixel(x, y), whole.GetPixel(x + 12, y + 9)) << x << "," << y;
    // Partly outside on the right and bottom only: the rest stays untouched.
    TBitmap corner(10, 8);
    corner.Canvas().Brush.Color = RGB(1, 2, 3);
    corner.Canvas().FillRect(Rect(0, 0, 10, 8));
    corner.Canvas().StretchDraw(Rect(4, 3, 34, 27), *source);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const TColor want = (x >= 4 && y >= 3) ? whole.GetPixel(x - 4, y - 3) : RGB(1, 2, 3);
            ASSERT_EQ(corner.GetPixel(x, y), want) << x << "," << y;
        }
    // 1:1 with the top-left corner outside.
    TBitmap shifted(10, 8, pf24bit);
    shifted.Canvas().Draw(-3, -2, *source);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(shifted.GetPixel(x, y), source->GetPixel(x + 3, y + 2)) << x << "," << y;
    // Entirely outside: nothing drawn.
    corner.Canvas().StretchDraw(Rect(10, 0, 20, 8), *source);
    EXPECT_EQ(corner.GetPixel(0, 0), RGB(1, 2, 3));
}
