/*
 * Checks colour reduction against palette indices and colours worked out independently. Many tests
 * build a small bitmap with the helpers below, reduce it to 8 bits and look the resulting indices
 * up in the result's colour table; others drive the lookups, the dither engine, the palette
 * builder and the DIB writer directly. Reducing with a method other than rdNone leaves the source
 * at 24 bits, so the source is changed by the call. Palettes that a test creates are deleted by
 * that test, and the reduced bitmap keeps its own colours.
 */
#include "gif/ColorReduction.h"

#include <gtest/gtest.h>

#include <random>

#include "gif/GIFTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

namespace {
// A true-colour bitmap; fill(x, y) gives the pixel's colour.
template <class Fill>
std::unique_ptr<TBitmap> TrueColor(int width, int height, Fill fill, TPixelFormat format = pf24bit) {
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    // fill is called row by row from the left, and that fixed order is what makes the random fill
    // of NoisyBitmap repeatable.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, fill(x, y));
    return bitmap;
}

std::unique_ptr<TBitmap> NoisyBitmap(int width, int height, unsigned seed, TPixelFormat format = pf24bit) {
    std::mt19937 random(seed);
    return TrueColor(
        width, height, [&](int, int) { return static_cast<TColor>(random() & 0xFFFFFF); }, format);
}

std::uint8_t IndexAt(const TBitmap& bitmap, int x, int y) { return bitmap.ScanLine(y)[x]; }

std::unique_ptr<TBitmap> OnePixel(TColor color) {
    return TrueColor(1, 1, [&](int, int) { return color; });
}

// A single pixel has no neighbours to receive error from, so the answer is the plain mapping of
// the colour.
std::uint8_t ReduceOne(TColor color, TReductionMethod method, TDitherMethod dither = dtNearest) {
    auto source_ = OnePixel(color);
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, method, dither, 8, nullptr);
    return IndexAt(*result, 0, 0);
}

// A colour with 77 r + 150 g + 29 b equal to the sum.
TColor ColorWithLuminanceSum(int sum) {
    // Tries red and green in turn and solves for blue. For 32512 the first hit is RGB(0, 192,
    // 128): 150 * 192 = 28800 leaves 3712 = 29 * 128. The weights add up to 256, so 65280 is the
    // largest sum; one that cannot be reached gives clNone.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            const int rest = sum - 77 * r - 150 * g;
            if (rest >= 0 && rest % 29 == 0 && rest / 29 < 256) return RGB(r, g, rest / 29);
        }
    return clNone;
}
}  // namespace

TEST(ReduceBitmapColors, DefaultRoadGivesTheCubeThenBlack) {
    auto source_ = NoisyBitmap(300, 225, 7, pfDevice);
    TBitmap& source = *source_;
    // Taken once the source exists and compared after the inner scope has destroyed the result, so
    // a palette that the result holds does not disturb the count.
    const int livePalettes = quarnet::LivePaletteCount();
    {
        auto result = ReduceBitmapColors(source, rdNetscapeCube, dtNearest, 8, nullptr);
        ASSERT_EQ(result->GetPixelFormat(), pf8bit);
        EXPECT_EQ(result->GetWidth(), 300);
        EXPECT_EQ(result->GetHeight(), 225);
        const auto& table = result->ColorTable();
        ASSERT_EQ(table.size(), 256u);
        // Blue runs fastest and comes first in TRGBQuad. Index 86 is 2 * 36 + 2 * 6 + 2, which
        // gives 102 in all three channels.
        for (int i = 0; i < 216; ++i) {
            const TRGBQuad want{static_cast<std::uint8_t>(51 * (i % 6)), static_cast<std::uint8_t>(51 * (i / 6 % 6)),
                                static_cast<std::uint8_t>(51 * (i / 36)), 0};
            EXPECT_EQ(table[static_cast<std::size_t>(i)], want) << i;
        }
        for (int i = 216; i < 256; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i)], (TRGBQuad{0, 0, 0, 0})) << i;
        for (int y = 0; y < 225; ++y)
            for (int x = 0; x < 300; ++x) {
                const TColor c = source.GetPixel(x, y);
                const int want = 36 * TNetscapeColorLookup::Level(GetRValue(c)) +
                                 6 * TNetscapeColorLookup::Level(GetGValue(c)) +
                                 TNetscapeColorLookup::Level(GetBValue(c));
                ASSERT_EQ(IndexAt(*result, x, y), want) << x << "," << y;
            }
    }
    // The source stays switched to 24 bits; every palette made on the way is gone.
    EXPECT_EQ(source.GetPixelFormat(), pf24bit);
    EXPECT_EQ(quarnet::LivePaletteCount(), livePalettes);
}

TEST(ReduceBitmapColors, CubeLevelEdges) {
    struct Case {
        TColor Color;
        int Index;
    };
    // The levels change at 48, 99, 150, 201 and 252, and both sides of each edge are covered: 47
    // goes to level 0 and 48 to level 1. This is not nearest-colour mapping, as 47 is closer to 51
    // than to 0.
    const Case cases[] = {
        {RGB(255, 0, 0), 180},
        {RGB(128, 128, 128), 86},
        {RGB(47, 48, 255), 11},
        {RGB(47, 47, 47), 0},
        {RGB(48, 48, 48), 43},
        {RGB(98, 99, 149), 36 + 12 + 2},
        {RGB(150, 200, 201), 3 * 36 + 3 * 6 + 4},
        {RGB(251, 252, 255), 4 * 36 + 5 * 6 + 5},
    };
    for (const auto& c : cases) EXPECT_EQ(ReduceOne(c.Color, rdNetscapeCube), c.Index) << std::hex << c.Color;
    // The lookup gives back the cube's own colour.
    TNetscapeColorLookup lookup(nullptr);
    // FindIndex returns the index and passes back the colour of that entry, which error diffusion
    // needs to work out what was lost.
    std::uint8_t r, g, b;
    EXPECT_EQ(lookup.FindIndex(128, 128, 128, r, g, b), 86);
    EXPECT_EQ((std::array{r, g, b}), (std::array<std::uint8_t, 3>{102, 102, 102}));
    EXPECT_EQ(lookup.FindIndex(47, 48, 255, r, g, b), 11);
    EXPECT_EQ((std::array{r, g, b}), (std::array<std::uint8_t, 3>{0, 51, 255}));
}

TEST(ReduceBitmapColors, MonochromeSplitsAbove32512) {
    // 32512 is 127 * 256, so the two colours sit one unit apart on either side of the split.
    const TColor dark = ColorWithLuminanceSum(32512), light = ColorWithLuminanceSum(32513);
    ASSERT_NE(dark, clNone);
    ASSERT_NE(light, clNone);
    EXPECT_EQ(ReduceOne(dark, rdMonochrome), 0);
    EXPECT_EQ(ReduceOne(light, rdMonochrome), 1);
    auto source_ = OnePixel(light);
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, rdMonochrome, dtNearest, 8, nullptr);
    EXPECT_EQ(result->ColorTable()[0], (TRGBQuad{0, 0, 0, 0}));
    EXPECT_EQ(result->ColorTable()[1], (TRGBQuad{255, 255, 255, 0}));
    EXPECT_EQ(result->ColorTable()[2], (TRGBQuad{0, 0, 0, 0}));
}

TEST(ReduceBitmapColors, GreyLookups) {
    // Grey ramp: (77 r + 150 g + 29 b) >> 8 is the index.
    EXPECT_EQ(ReduceOne(RGB(200, 100, 50), rdGrayRamp256), (77 * 200 + 150 * 100 + 29 * 50) >> 8);
    EXPECT_EQ(ReduceOne(RGB(255, 255, 255), rdGrayRamp256), 255);
    // Four greys by the smallest sum of channel differences.
    EXPECT_EQ(ReduceOne(RGB(100, 100, 100), rdSystemGray4), 1);  // 128
    // Three channels at 22 from 192 add up to 66, against 126 from 128.
    EXPECT_EQ(ReduceOne(RGB(170, 170, 170), rdSystemGray4), 2);  // 192
    EXPECT_EQ(ReduceOne(RGB(250, 240, 255), rdSystemGray4), 3);
    EXPECT_EQ(ReduceOne(RGB(10, 0, 60), rdSystemGray4), 0);
}

TEST(ReduceBitmapColors, StockPalettes) {
    // The 20 static colours: pure red is entry 13, silver entry 7.
    EXPECT_EQ(ReduceOne(RGB(255, 0, 0), rdSystem20), 13);
    EXPECT_EQ(ReduceOne(RGB(190, 190, 190), rdSystem20), 7);
    // The halftone palette: the static colours first, the cube from entry 10.
    EXPECT_EQ(ReduceOne(RGB(0, 0, 0), rdHalftone256), 0);
    // The channels are cube levels 1, 2 and 3 with red weighted by 36, so the index is 10 + 51 =
    // 61.
    EXPECT_EQ(ReduceOne(RGB(51, 102, 153), rdHalftone256), 10 + 36 + 12 + 3);
    auto source_ = OnePixel(RGB(1, 2, 3));
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, rdHalftone256, dtNearest, 8, nullptr);
    EXPECT_EQ(quarnet::ToPaletteEntries(result->ColorTable()).size(), 256u);
}

TEST(TFastColorLookup, DuplicateColourMapsToTheLowerIndexAndCellsRemember) {
    // Entries 1 and 2 are the same blue, and the duplicate still counts in ColorCount.
    const TPaletteEntry entries[] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {8, 8, 8, 0}};
    HPALETTE palette = CreatePalette(entries);
    TFastColorLookup lookup(palette);
    // Deleted before the first lookup, so the lookup has to hold its own copy of the colours.
    DeletePalette(palette);
    EXPECT_EQ(lookup.ColorCount, 5);
    std::uint8_t r, g, b;
    EXPECT_EQ(lookup.FindIndex(0, 0, 255, r, g, b), 1);
    EXPECT_EQ(lookup.FindIndex(0, 0, 250, r, g, b), 1);
    EXPECT_EQ((std::array{r, g, b}), (std::array<std::uint8_t, 3>{0, 0, 255}));
    // (7, 7, 7) falls into the cell of (0, 0, 0); the first pixel there decided
    // it, so a later one keeps that answer even where another entry is closer.
    EXPECT_EQ(lookup.FindIndex(1, 1, 1, r, g, b), 4);
    EXPECT_EQ(lookup.FindIndex(7, 0, 0, r, g, b), 4);
}

TEST(ReduceBitmapColors, LargeSourceGivesTheSameAsASmallOne) {
    // The colour depends on the position alone, so the small bitmap equals the top left corner of
    // the large one. With dtNearest no error passes between pixels, and the corner must map the
    // same way.
    auto fill = [](int x, int y) { return RGB((x * 7) & 255, (y * 3) & 255, (x + y) & 255); };
    auto large_ = TrueColor(1000, 600, fill);
    TBitmap& large = *large_;
    auto small_ = TrueColor(100, 60, fill);
    TBitmap& small = *small_;
    auto a = ReduceBitmapColors(large, rdNetscapeCube, dtNearest, 8, nullptr);
    auto b = ReduceBitmapColors(small, rdNetscapeCube, dtNearest, 8, nullptr);
    ASSERT_EQ(a->GetPixelFormat(), pf8bit);
    EXPECT_EQ(a->ColorTable(), b->ColorTable());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(IndexAt(*a, x, y), IndexAt(*b, x, y));
}

TEST(ReduceBitmapColors, NoneCopiesAt24BitsAndLeavesTheSource) {
    // Starting from pf32bit shows both that the source keeps its format and that the copy comes
    // out at 24 bits.
    auto source_ = NoisyBitmap(20, 10, 3, pf32bit);
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, rdNone, dtNearest, 8, nullptr);
    EXPECT_EQ(source.GetPixelFormat(), pf32bit);
    EXPECT_EQ(result->GetPixelFormat(), pf24bit);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(result->GetPixel(x, y), source.GetPixel(x, y));
    // With rdNone an empty source yields an empty result, where the cube reduction raises an
    // exception.
    TBitmap empty;
    EXPECT_TRUE(ReduceBitmapColors(empty, rdNone, dtNearest, 8, nullptr)->GetEmpty());
}

TEST(ReduceBitmapColors, EmptySourceRaisesAndOutOfRangeValuesGiveEmpty) {
    TBitmap empty(0, 5, pf24bit);
    try {
        ReduceBitmapColors(empty, rdNetscapeCube, dtNearest, 8, nullptr);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid image dimensions");
    }
    auto source_ = OnePixel(clWhite);
    TBitmap& source = *source_;
    EXPECT_TRUE(ReduceBitmapColors(source, static_cast<TReductionMethod>(10), dtNearest, 8, nullptr)->GetEmpty());
    EXPECT_TRUE(ReduceBitmapColors(source, rdNetscapeCube, static_cast<TDitherMethod>(7), 8, nullptr)->GetEmpty());
    // Only rdNone leaves the source's pixel format alone.
    for (const auto& [method, dither] : {std::pair{static_cast<TReductionMethod>(10), dtNearest},
                                         std::pair{rdNetscapeCube, static_cast<TDitherMethod>(7)}}) {
        // A fresh bitmap for each pair, because the call converts its source to 24 bits even when
        // the method or the dither is refused.
        TBitmap deep(3, 2, pf32bit);
        EXPECT_TRUE(ReduceBitmapColors(deep, method, dither, 8, nullptr)->GetEmpty());
        EXPECT_EQ(deep.GetPixelFormat(), pf24bit);
    }
    // A custom palette that is not there is unusable: empty result, no error.
    EXPECT_TRUE(ReduceBitmapColors(source, rdCustomPalette, dtNearest, 8, nullptr)->GetEmpty());
}

TEST(ReduceBitmapColors, CustomPaletteIsCopied) {
    const TPaletteEntry entries[] = {{0, 0, 0, 0}, {10, 200, 30, 0}};
    HPALETTE palette = CreatePalette(entries);
    auto source_ = OnePixel(RGB(20, 190, 40));
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, rdCustomPalette, dtNearest, 8, palette);
    EXPECT_EQ(IndexAt(*result, 0, 0), 1);
    // TPaletteEntry starts with red and TRGBQuad with blue, so {10, 200, 30} appears here
    // reversed.
    EXPECT_EQ(result->ColorTable()[1], (TRGBQuad{30, 200, 10, 0}));
    EXPECT_EQ(PaletteSize(palette), 2);  // still the caller's
    DeletePalette(palette);
}

TEST(CreateOptimalPalette, FewColoursComeOutExactly) {
    const TColor colors[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(12, 34, 56), RGB(200, 200, 10), RGB(1, 1, 1)};
    // Patches of 7 by 5 pixels cycle through the five colours. That is well under the 16 entries
    // that 4 bits allow, so no colours have to be merged.
    auto source_ = TrueColor(50, 40, [&](int x, int y) { return colors[(x / 7 + y / 5) % 5]; });
    TBitmap& source = *source_;
    auto result = ReduceBitmapColors(source, rdQuantize, dtNearest, 4, nullptr);
    ASSERT_EQ(result->GetPixelFormat(), pf8bit);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const auto& q = result->ColorTable()[IndexAt(*result, x, y)];
            ASSERT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), source.GetPixel(x, y));
        }
    // 2^4 entries in the palette, then black up to 256.
    TDIBReader reader(source, pf24bit);
    // Built directly because the colour table of a reduced bitmap is padded to 256 and would hide
    // the palette's own size, which is 16 although five colours are in use.
    HPALETTE palette = CreateOptimalPalette(reader, 16, 8, false);
    EXPECT_EQ(PaletteSize(palette), 16);
    DeletePalette(palette);
}

TEST(CreateOptimalPalette, ManyColoursFoldToTheLimitAndSystemColoursFrame) {
    // 16384 random pixels hold far more than 256 colours, so the builder has to merge.
    auto source_ = NoisyBitmap(128, 128, 11);
    TBitmap& source = *source_;
    TDIBReader reader(source, pf24bit);
    HPALETTE palette = CreateOptimalPalette(reader, 256, 8, true);
    ASSERT_EQ(PaletteSize(palette), 256);
    const auto& stat = DefaultPaletteEntries();
    // The 20 static colours are split, ten at the start and ten at 246 to 255, which leaves 236
    // entries for the image.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette->Entries[static_cast<std::size_t>(i)].peRed, stat[static_cast<std::size_t>(i)].peRed);
        EXPECT_EQ(palette->Entries[static_cast<std::size_t>(246 + i)].peGreen,
                  stat[static_cast<std::size_t>(10 + i)].peGreen);
    }
    DeletePalette(palette);
    // Reduced noise stays close to the source: the octree means are fair.
    auto result = ReduceBitmapColors(source, rdQuantize, dtNearest, 8, nullptr);
    double error = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const auto& q = result->ColorTable()[IndexAt(*result, x, y)];
            const TColor c = source.GetPixel(x, y);
            error += std::abs(q.rgbRed - GetRValue(c)) + std::abs(q.rgbGreen - GetGValue(c)) +
                     std::abs(q.rgbBlue - GetBValue(c));
        }
    // The mean over 49152 channel values. Two unrelated random values from 0 to 255 differ by
    // about 85 on average, so 40 is a loose bound.
    EXPECT_LT(error / (128.0 * 128 * 3), 40.0);
}

TEST(DitherEngines, ErrorDiffusionKeepsTheMeanBrightness) {
    // A flat 30 % grey in black and white: diffusion gives about 30 % white
    // pixels, plain mapping none.
    const int level = 77;  // 30 % of 255
    // Relies on the dither values from dtNearest to dtBurkes being consecutive. Grey 77 has a
    // luminance sum of 77 * 256 = 19712, below the split at 32512, so plain mapping turns it
    // black.
    for (int d = dtNearest; d <= dtBurkes; ++d) {
        auto source_ = TrueColor(64, 64, [&](int, int) { return RGB(level, level, level); });
        TBitmap& source = *source_;
        auto result = ReduceBitmapColors(source, rdMonochrome, static_cast<TDitherMethod>(d), 8, nullptr);
        int white = 0;
        // Index 1 is white, so adding the indices counts the white pixels. The tolerance accepts
        // 1114 to 1359 of the 4096.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) white += IndexAt(*result, x, y);
        const double share = white / 4096.0;
        if (d == dtNearest)
            EXPECT_EQ(white, 0);
        else
            EXPECT_NEAR(share, level / 255.0, 0.03) << "dither " << d;
    }
}

TEST(DitherEngines, SerpentineWalk) {
    TNetscapeColorLookup lookup(nullptr);
    TDitherEngine engine(4, lookup);
    EXPECT_EQ(engine.ScanStep, 1);
    EXPECT_EQ(engine.ScanColumn, 0);
    std::uint8_t r, g, b;
    // Mapping a full row moves the column one past the end, to 4; EndRow then turns round and
    // starts the next row at its last column, 3. Pixels have to be fed in that walking order.
    for (int i = 0; i < 4; ++i) engine.MapPixel(0, 0, 0, r, g, b);
    EXPECT_EQ(engine.ScanColumn, 4);
    engine.EndRow();
    EXPECT_EQ(engine.ScanStep, -1);
    EXPECT_EQ(engine.ScanColumn, 3);
    engine.EndRow();
    EXPECT_EQ(engine.ScanColumn, 0);
}

TEST(TDIBWriter, RefusesFormatsAndSizesAndBuildsAnEightBitImage) {
    TBitmap target;
    HPALETTE palette = CreateMonoPalette();
    auto message = [&](TPixelFormat f, int w, int h) -> std::string {
        try {
            TDIBWriter writer(target, f, w, h, palette);
            return "";
        } catch (const GIFException& e) {
            return e.what();
        }
    };
    EXPECT_EQ(message(pf4bit, 2, 2), "Unsupported PixelFormat");
    EXPECT_EQ(message(pf32bit, 2, 2), "Unsupported PixelFormat");
    EXPECT_EQ(message(pf8bit, 0, 2), "Invalid image dimensions");
    EXPECT_EQ(message(pf24bit, 2, 0), "Invalid image dimensions");
    {
        TDIBWriter writer(target, pf8bit, 3, 2, palette);
        writer.RowPointer(0)[0] = 1;  // the top row
        writer.RowPointer(1)[2] = 1;
        // With a height of 2 rows 0 and 1 exist, and the neighbours on both sides of that range
        // are refused.
        EXPECT_THROW(writer.RowPointer(2), EInvalidGraphicOperation);
        EXPECT_THROW(writer.RowPointer(-1), EInvalidGraphicOperation);
        // target is read after the writer is gone and the palette deleted, so by then it must hold
        // its own pixels and colours.
        writer.Finish();
    }
    DeletePalette(palette);
    ASSERT_EQ(target.GetPixelFormat(), pf8bit);
    EXPECT_EQ(target.ColorTable().size(), 256u);
    EXPECT_EQ(target.ColorTable()[1], (TRGBQuad{255, 255, 255, 0}));
    EXPECT_EQ(target.ColorTable()[200], (TRGBQuad{0, 0, 0, 0}));
    EXPECT_EQ(IndexAt(target, 0, 0), 1);
    EXPECT_EQ(IndexAt(target, 2, 1), 1);
    EXPECT_EQ(IndexAt(target, 2, 0), 0);
}
