// Lanczos-3 scaling: flat areas stay flat, fine detail keeps more of its
// contrast than area averaging keeps, and a photo comes out as ImageMagick's
// Lanczos filter makes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Lanczos.h"
#include "support/TempFolder.h"

namespace {

// Calls colour once for each pixel, row by row. The bitmap is 24-bit, so the colours the callback
// returns are stored without being fitted to a palette.
std::unique_ptr<TBitmap> Filled(int w, int h, const std::function<TColor(int, int)>& colour) {
    auto bitmap = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, colour(x, y));
    return bitmap;
}

// Mean of |pixel - mean| over the green channel of row y.
double RowContrast(const TBitmap& bitmap, int y) {
    // The mean needs a full pass of its own before any distance from it can be summed. A row
    // alternating 0 and 255 has mean 127.5 and contrast 127.5; a flat row gives 0.
    double mean = 0;
    for (int x = 0; x < bitmap.GetWidth(); ++x) mean += (bitmap.GetPixel(x, y) >> 8) & 0xFF;
    mean /= bitmap.GetWidth();
    double spread = 0;
    for (int x = 0; x < bitmap.GetWidth(); ++x) spread += std::fabs(((bitmap.GetPixel(x, y) >> 8) & 0xFF) - mean);
    return spread / bitmap.GetWidth();
}

TEST(Lanczos, FlatAreasStayFlatAtEverySize) {
    struct Case {
        int FromW, FromH, ToW, ToH;
    };
    // The cases cover shrinking by 2.84 and by 1.42, enlarging, a source one pixel wide, and sizes
    // so small that the filter reaches past the edges.
    for (const Case& c : {Case{640, 480, 225, 168}, Case{300, 200, 212, 141}, Case{7, 5, 20, 13}, Case{1, 300, 1, 212},
                          Case{1000, 3, 3, 1}}) {
        const auto source = Filled(c.FromW, c.FromH, [](int, int) { return RGB(12, 130, 250); });
        TBitmap target(c.ToW, c.ToH);
        quarnet::LanczosScale(*source, target);
        ASSERT_EQ(target.GetWidth(), c.ToW);
        ASSERT_EQ(target.GetHeight(), c.ToH);
        EXPECT_EQ(target.GetPixelFormat(), pf24bit);
        // Equality is exact, so the filter weights must add up to one at the borders too: a sum of
        // 1.004 would already turn 250 into 251.
        for (int y = 0; y < c.ToH; ++y)
            for (int x = 0; x < c.ToW; ++x)
                ASSERT_EQ(target.GetPixel(x, y), RGB(12, 130, 250)) << c.FromW << " " << x << "," << y;
    }
}

TEST(Lanczos, FineDetailKeepsMoreContrastThanAreaAveraging) {
    // Stripes 4 target pixels apart, drawn 2.83 times smaller.
    const auto source = Filled(1200, 40, [](int x, int) {
        // The period is 4 * 1200 / 424, about 11.3 source pixels, which makes 106 stripes across
        // the row. The sine swings v between 0 and 255, so it fits a channel without clamping.
        const int v = static_cast<int>(127.5 + 127.5 * std::sin(2 * 3.14159265 * x / (4 * 1200.0 / 424)));
        return RGB(v, v, v);
    });
    TBitmap sharp(424, 14), soft(424, 14);
    quarnet::LanczosScale(*source, sharp);
    // This is the area-averaged baseline. Row 7 is compared because it lies mid-height, away from
    // the top and bottom edges.
    soft.Canvas().StretchDraw(Rect(0, 0, 424, 14), *source);
    EXPECT_GT(RowContrast(sharp, 7), 1.1 * RowContrast(soft, 7));
    // Drawn through the stage (area averaging to twice the size first), still so.
    TBitmap staged(424, 14);
    // The margin below is 1.05 instead of 1.1, as averaging in the first stage already costs some
    // contrast.
    quarnet::LanczosStretch(*source, staged);
    EXPECT_GT(RowContrast(staged, 7), 1.05 * RowContrast(soft, 7));
}

TEST(Lanczos, PhotoMatchesImageMagicksLanczos) {
    const char* convert = ::access("/usr/bin/convert", X_OK) == 0         ? "/usr/bin/convert"
                          : ::access("/usr/local/bin/convert", X_OK) == 0 ? "/usr/local/bin/convert"
                                                                          : nullptr;
    // Skipping leaves the test here, so the command below is never built from a null path.
    if (convert == nullptr) GTEST_SKIP() << "no ImageMagick";
    TJPEGImage photo;
    photo.LoadFromFile(std::string(QUARNET_TEST_DATA) + "/../../samples/pictures/plasma-1024.jpg");
    TBitmap source;
    // The photo is decoded once and both scalers start from these pixels, so differences between
    // JPEG decoders cannot count as scaling errors.
    source.Assign(photo.Bitmap());
    const quarnet::test::TempFolder temp("quarnet-lanczos");
    const std::string folder = temp.Path().string();
    source.SaveToFile(folder + "/source.bmp");
    // The exclamation mark forces exactly 255x190; without it ImageMagick would keep the photo's
    // proportions and the sizes could differ.
    const std::string command = std::string(convert) + " " + folder +
                                "/source.bmp -filter Lanczos -resize 255x190! BMP3:" + folder + "/theirs.bmp";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TBitmap theirs;
    theirs.LoadFromFile(folder + "/theirs.bmp");
    TBitmap ours(255, 190);
    quarnet::LanczosScale(source, ours);
    ASSERT_EQ(theirs.GetWidth(), 255);
    double sum = 0;
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 255; ++x)
            for (int shift : {0, 8, 16}) {
                const double d =
                    (((ours.GetPixel(x, y) >> shift) & 0xFF) - ((theirs.GetPixel(x, y) >> shift) & 0xFF)) / 255.0;
                sum += d * d;
            }
    // Root mean square over 145350 channel values, each difference scaled to 0..1. The limit of
    // 0.01 is about 2.5 levels of 255 on average, so single pixels may differ by more.
    EXPECT_LT(std::sqrt(sum / (255.0 * 190 * 3)), 0.01);
}

}  // namespace
