// Rendering frames and images to bitmaps, palettes, masks and drawing.
#include <gtest/gtest.h>

#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {
// Colours by index: entry i is (i, 2i, 255 - i).
TColor EntryColor(int i) { return RGB(i, (2 * i) & 255, 255 - i); }

// Builds a frame with `colors` local entries and fills it by fill(x, y), cut to a byte. With
// `colors` at 0 the frame has no table of its own and depends on the global one. Nothing here
// checks that a filled index lies within the table.
template <class Fill>
TGIFSubImage* AddFrame(TGIFImage& image, int left, int top, int width, int height, int colors, Fill fill) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(left, top, width, height);
    for (int i = 0; i < colors; ++i) frame->LocalColors.AppendColor(EntryColor(i));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame->PixelRow(y)[x] = static_cast<std::uint8_t>(fill(x, y));
    TGIFSubImage* raw = frame.get();
    // release() empties the unique_ptr, so the raw pointer is taken before it. The image owns the
    // frame from here on and callers only borrow the result.
    image.AppendFrame(frame.release());
    return raw;
}

// Only marks an index as transparent; the pixels stay as they are. Whether the frame then gets a
// mask depends on a pixel really holding that index.
void MakeTransparent(TGIFSubImage& frame, int index) {
    auto* control = new TGIFGraphicControlExtension(&frame);
    frame.ExtensionList.Add(control);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(static_cast<std::uint8_t>(index));
}

// Installs a handler that goes on counting after this function has returned, so the value returned
// is the count before any new rendering. The handler holds `count` by reference: the variable must
// live as long as renderings are reported.
int RenderingReports(TGIFImage& image, int& count) {
    image.OnProgress = [&count](TGraphic&, TProgressStage stage, int, bool, const TRect&, const std::string& msg) {
        // A rendering may report several stages; counting the starting one alone gives one per
        // rendering.
        if (msg == "Rendering..." && stage == psStarting) ++count;
    };
    return count;
}
}  // namespace

TEST(GIFRender, FullScreenFrameGivesAnEightBitCopyWithTheFramesColours) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 0, 0, 120, 80, 8, [](int x, int y) { return (x + y) % 8; });
    MakeTransparent(*frame, 3);
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.GetWidth(), 120);
    ASSERT_EQ(bitmap.GetHeight(), 80);
    EXPECT_EQ(bitmap.GetPixelFormat(), pf8bit);
    // The frame has 8 colours but an 8 bit bitmap carries 256 entries. Entry 8 is the first one
    // past the frame's own and has to be zero.
    ASSERT_EQ(bitmap.ColorTable().size(), 256u);
    EXPECT_EQ(bitmap.ColorTable()[8], (TRGBQuad{0, 0, 0, 0}));
    // Samples a grid: at (5, 7) the index is 12 % 8 = 4, so the colour is (4, 8, 251). ASSERT
    // stops at the first wrong pixel.
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 120; x += 5) ASSERT_EQ(bitmap.GetPixel(x, y), EntryColor((x + y) % 8));
    // The transparent index shows its own colour here.
    EXPECT_EQ(bitmap.GetPixel(3, 0), EntryColor(3));
}

TEST(GIFRender, SmallFirstFrameIsDrawnAtItsPlaceOnTheScreen) {
    TGIFImage image;
    image.SetWidth(100);
    image.SetHeight(100);
    AddFrame(image, 25, 25, 50, 50, 4, [](int x, int) { return 1 + x % 3; });
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.GetWidth(), 100);
    ASSERT_EQ(bitmap.GetHeight(), 100);
    EXPECT_EQ(bitmap.GetPixel(25, 25), EntryColor(1));
    // The frame covers 25 to 74, so this is its last pixel: x is 49 inside the frame, 49 % 3 = 1,
    // index 2. The checks at 24 and 75 below lie just outside.
    EXPECT_EQ(bitmap.GetPixel(74, 74), EntryColor(1 + 49 % 3));
    // Around it nothing is painted: a fresh bitmap's black.
    EXPECT_EQ(bitmap.GetPixel(24, 50), clBlack);
    EXPECT_EQ(bitmap.GetPixel(75, 50), clBlack);
    EXPECT_EQ(bitmap.GetPixel(50, 10), clBlack);
}

TEST(GIFRender, ScreenSizedFrameIgnoresItsOffsetAndOnlyFrameZeroCounts) {
    TGIFImage image;
    // The three frames hold different indexes, 2, 3 and 1, so the colour found tells which frame
    // was rendered.
    AddFrame(image, 0, 0, 20, 20, 4, [](int, int) { return 2; });
    AddFrame(image, 0, 0, 20, 20, 4, [](int, int) { return 3; });
    AddFrame(image, 0, 0, 20, 20, 4, [](int, int) { return 1; });
    // Set directly on the field once the frame is in, so the screen stays 20 wide and the frame
    // still matches it in size.
    image.Frame(0)->Left = 10;  // the screen's size, but not at its origin
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.GetWidth(), 20);
    EXPECT_EQ(bitmap.GetPixel(0, 0), EntryColor(2));  // frame 0, copied to the top left
    EXPECT_EQ(bitmap.GetPixel(19, 19), EntryColor(2));
}

TEST(GIFRender, NoColourTableAnywhereRaises) {
    TGIFImage image;
    AddFrame(image, 0, 0, 4, 4, 0, [](int, int) { return 0; });
    TBitmap bitmap;
    try {
        bitmap.Assign(image);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    // The failed rendering left nothing cached behind.
    EXPECT_EQ(image.BitmapCache, nullptr);
    // The same image gets a global table with one entry. Pixel 0 now has a colour, and the second
    // Assign must render afresh instead of repeating the failure.
    image.Header.GlobalColors.AppendColor(clWhite);
    bitmap.Assign(image);
    EXPECT_EQ(bitmap.GetPixel(0, 0), clWhite);
}

TEST(GIFRender, EmptyImageGivesAnEmptyBitmap) {
    TGIFImage image;
    // Starts at 5 by 5, so that an Assign doing nothing would be noticed.
    TBitmap bitmap(5, 5);
    bitmap.Assign(image);
    EXPECT_TRUE(bitmap.GetEmpty());
}

TEST(GIFRender, UnchangedImageRendersOnce) {
    TGIFImage image;
    AddFrame(image, 0, 0, 10, 10, 2, [](int x, int) { return x % 2; });
    int reports = 0;
    RenderingReports(image, reports);
    TBitmap a, b;
    a.Assign(image);
    b.Assign(image);
    // The first Assign renders and keeps the bitmap; the second is served from that cache and
    // reports nothing.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(a.GetPixel(1, 0), b.GetPixel(1, 0));
    // Appending a frame drops the cache.
    AddFrame(image, 0, 0, 10, 10, 2, [](int, int) { return 0; });
    EXPECT_EQ(image.BitmapCache, nullptr);
}

TEST(GIFRender, LargeFrameStillRendersAtEightBits) {
    TGIFImage image;
    AddFrame(image, 0, 0, 800, 700, 16, [](int x, int y) { return (x ^ y) & 15; });
    TBitmap* bitmap = image.GetRenderedBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), pf8bit);
    // The low four bits of 799 and 699 are 15 and 11; 15 ^ 11 = 4, so the last pixel has index 4.
    EXPECT_EQ(bitmap->GetPixel(799, 699), EntryColor((799 ^ 699) & 15));
}

TEST(GIFRender, ScaleToScreen) {
    TGIFImage image;
    image.SetWidth(20);
    image.SetHeight(20);
    TGIFSubImage* frame = AddFrame(image, 5, 5, 10, 10, 2, [](int, int) { return 0; });
    // The screen of 20 is stretched to 200, a factor of 10, which takes the frame's edges 5 and 15
    // to 50 and 150.
    EXPECT_EQ(frame->ScaleToScreen(Rect(0, 0, 200, 200)), Rect(50, 50, 150, 150));
    // The factor is 30 / 20 = 1.5. The edges 5 and 15 become 7.5 and 22.5, rounded to 8 and 23;
    // the target's left edge of 10 is added afterwards, giving 18 and 33.
    EXPECT_EQ(frame->ScaleToScreen(Rect(10, 0, 40, 30)), Rect(18, 8, 33, 23));  // 7.5 rounds up
    EXPECT_EQ(frame->FrameRect(), Rect(5, 5, 15, 15));
}

TEST(GIFRender, DrawUsesTheMaskOnlyWhereAPixelIsTransparent) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 0, 0, 4, 4, 4, [](int x, int) { return x == 0 ? 3 : 1; });
    MakeTransparent(*frame, 3);
    TBitmap target(4, 4, pf24bit);
    target.Canvas().Brush.Color = RGB(9, 9, 9);
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    image.Draw(target.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_TRUE(frame->HasMask());
    EXPECT_EQ(target.GetPixel(0, 2), RGB(9, 9, 9));  // transparent: the background stays
    EXPECT_EQ(target.GetPixel(1, 2), EntryColor(1));

    // Stretched by 2: the mask follows the pixels.
    TBitmap big(8, 8, pf24bit);
    big.Canvas().Brush.Color = RGB(9, 9, 9);
    big.Canvas().FillRect(Rect(0, 0, 8, 8));
    image.Draw(big.Canvas(), Rect(0, 0, 8, 8));
    // Each frame pixel covers two target pixels, so x = 1 still belongs to transparent column 0
    // and x = 2 is the first of column 1.
    EXPECT_EQ(big.GetPixel(1, 5), RGB(9, 9, 9));
    EXPECT_EQ(big.GetPixel(2, 5), EntryColor(1));

    // A transparency flag without a pixel of that index: no mask, opaque.
    TGIFImage opaque;
    TGIFSubImage* plain = AddFrame(opaque, 0, 0, 4, 4, 4, [](int, int) { return 1; });
    MakeTransparent(*plain, 2);
    TBitmap drawn(4, 4, pf24bit);
    opaque.Draw(drawn.Canvas(), Rect(0, 0, 4, 4));
    EXPECT_FALSE(plain->HasMask());
    EXPECT_EQ(drawn.GetPixel(0, 0), EntryColor(1));
}

TEST(GIFRender, MaskRowsFollowTheDocumentedLayout) {
    TGIFImage image;
    TGIFSubImage* frame =
        AddFrame(image, 0, 0, 20, 2, 4, [](int x, int y) { return (x == 9 || (y == 1 && x == 17)) ? 2 : 0; });
    MakeTransparent(*frame, 2);
    // Must hold before the next line, which dereferences MaskHandle.
    ASSERT_TRUE(frame->HasMask());
    const TBitmap& mask = *frame->MaskHandle;
    EXPECT_EQ(mask.GetPixelFormat(), pf1bit);
    // A set bit means transparent, and the leftmost pixel is the highest bit: 9 / 8 = 1 picks the
    // byte and 0x80 >> (9 % 8) gives 0x40.
    EXPECT_EQ(mask.ScanLine(0)[1], 0x40);  // x = 9: byte 1, bit 6
    EXPECT_EQ(mask.ScanLine(1)[2], 0x40);  // x = 17: byte 2, bit 6
    EXPECT_EQ(mask.ScanLine(0)[0], 0);
}

TEST(GIFRender, TilingFillsTheAreaWithCopiesOfTheScreen) {
    TGIFImage image;
    image.SetWidth(4);
    image.SetHeight(4);
    TGIFSubImage* frame = AddFrame(image, 1, 1, 2, 2, 2, [](int, int) { return 1; });
    TBitmap target(10, 10, pf24bit);
    // Tiles repeat at the screen's size of 4, not the frame's 2, so the gaps between copies stay
    // unpainted. The third tile starts at 8 and is cut off at 10, leaving only its pixel at 9.
    frame->DrawFrame(target.Canvas(), Rect(0, 0, 10, 10), true, false);
    // Tiles at 1, 5, 9 in both directions.
    EXPECT_EQ(target.GetPixel(1, 1), EntryColor(1));
    EXPECT_EQ(target.GetPixel(6, 5), EntryColor(1));
    EXPECT_EQ(target.GetPixel(9, 9), EntryColor(1));
    EXPECT_EQ(target.GetPixel(3, 3), clBlack);
    EXPECT_EQ(target.GetPixel(0, 0), clBlack);
}

TEST(GIFRender, WebPaletteRoadDithersThroughTheCube) {
    TGIFImage image;
    image.RenderOptions.Exclude(roWebDitherPaletteOnly);
    ASSERT_TRUE(image.UseWebPalette());
    TGIFSubImage* frame = AddFrame(image, 0, 0, 16, 16, 4, [](int x, int) { return x < 2 ? 3 : 0; });
    MakeTransparent(*frame, 3);
    TBitmap* bitmap = frame->GetFrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->ColorTable().size(), 256u);
    // The cube index is 36 * red + 6 * green + blue with levels 0 to 5, so white is 180 + 30 + 5 =
    // 215.
    EXPECT_EQ(bitmap->ColorTable()[215], (TRGBQuad{255, 255, 255, 0}));
    // Every pixel is a cube index; the transparent ones hold the fill.
    const TColor transparent = EntryColor(3);
    // Entry 3 is (3, 6, 252). Red and green come to level 0; blue is divided without the added 25
    // and gives 252 / 51 = 4, so the fill is index 4.
    const int fill = 36 * ((GetRValue(transparent) + 25) / 51) + 6 * ((GetGValue(transparent) + 25) / 51) +
                     GetBValue(transparent) / 51;
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(bitmap->ScanLine(y)[0], fill);
        for (int x = 0; x < 16; ++x) EXPECT_LT(bitmap->ScanLine(y)[x], 216);
    }
    EXPECT_TRUE(frame->HasMask());
}

TEST(GIFRender, PalettesMadeOnTheWayAreReleasedWithTheImage) {
    // The count is compared with its value at the start, so palettes held elsewhere do not matter.
    // The inner block makes sure the image and both bitmaps are gone before the second count.
    const int before = quarnet::LivePaletteCount();
    {
        TGIFImage image;
        image.SetWidth(30);
        image.SetHeight(30);
        image.Header.GlobalColors.AppendColor(clWhite);
        image.Header.GlobalColors.AppendColor(clBlack);
        AddFrame(image, 5, 5, 10, 10, 0, [](int x, int) { return x % 2; });  // global colours
        AddFrame(image, 0, 0, 30, 30, 4, [](int, int) { return 3; });
        TBitmap a, b(30, 30, pf24bit);
        a.Assign(image);
        image.Draw(b.Canvas(), Rect(0, 0, 30, 30));
        image.Frame(1)->GetFrameBitmap();
        // The palette handle is given to the image and not released here; the final count expects
        // it to go with the image.
        image.SetPalette(CreateWebCubePalette());
        a.Assign(image);
        // Proves that palettes were alive at all; without it the last check would also pass if
        // none had been made.
        EXPECT_GT(quarnet::LivePaletteCount(), before);
    }
    EXPECT_EQ(quarnet::LivePaletteCount(), before);
}
