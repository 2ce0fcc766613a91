// Importing bitmaps and other graphics into GIF frames, and the colour-map
// editing the import uses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"
#include "support/TempFolder.h"

namespace {
// The same seed gives the same picture on every run, since std::mt19937 has a fixed output
// sequence. A call without a format gets a pfDevice bitmap, which the first test relies on to see
// the source converted.
std::unique_ptr<TBitmap> Noisy(int width, int height, unsigned seed, TPixelFormat format = pfDevice) {
    std::mt19937 random(seed);
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, static_cast<TColor>(random() & 0xFFFFFF));
    return bitmap;
}

int ColorCount(const TGIFColorMap& map) { return map.Count; }
}  // namespace

// Nothing is set on the image beforehand, so this pins the default reduction: a cube of six levels
// per channel, 216 colours, without dithering and without a warning for a frame that sets the
// screen size itself.
TEST(GIFImport, TrueColourBitmapTakesTheDefaultRoad) {
    auto source = Noisy(300, 225, 5);
    TGIFImage image;
    std::vector<std::string> warnings;
    image.WarningHandler = [&](const void*, int, const std::string& m) { warnings.push_back(m); };
    image.Assign(*source);
    ASSERT_EQ(image.FrameCount(), 1);
    TGIFSubImage& frame = *image.Frame(0);
    EXPECT_EQ(frame.Left, 0);
    EXPECT_EQ(frame.Top, 0);
    EXPECT_EQ(frame.Width, 300);
    EXPECT_EQ(frame.Height, 225);
    EXPECT_EQ(image.GetWidth(), 300);
    EXPECT_EQ(image.GetHeight(), 225);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(ColorCount(frame.LocalColors), 256);
    // Entries holds three bytes a colour, red first. Entry 215 is 36 * 5 + 6 * 5 + 5, the cell
    // with all channels at their top level, so its red byte is 255.
    EXPECT_EQ(frame.LocalColors.Entries[std::size_t{3} * 215], 255);
    EXPECT_EQ(frame.LocalColors.Entries[3 * 1 + 2], 51);  // index 1: blue 51
    // The cube fills 216 entries and Count is 256, so the last 40 entries are zero padding. The
    // loop over the pixels below makes sure that no pixel points into it.
    for (int i = 216 * 3; i < 768; ++i) EXPECT_EQ(frame.LocalColors.Entries[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(frame.ExtensionList.Count(), 0);
    EXPECT_FALSE(frame.HasTransparency);
    for (std::size_t i = 0; i < frame.PixelDataSize; ++i) ASSERT_LT(frame.PixelData[i], 216);
    // The frame keeps the reduced bitmap as its rendering; the source is 24-bit now.
    ASSERT_NE(frame.FrameBitmap, nullptr);
    EXPECT_EQ(frame.FrameBitmap->GetPixelFormat(), pf8bit);
    // The source began as pfDevice, so Assign converts the caller's own bitmap in place. Code that
    // still needs the old format must hand over a copy.
    EXPECT_EQ(source->GetPixelFormat(), pf24bit);
    // A pixel's index is its cube cell.
    const TColor c = source->GetPixel(17, 33);
    // Levels run from 0 to 5, red weighing 36, green 6 and blue 1: levels 5, 0 and 2 give index
    // 182. Without dithering the index depends on this one pixel alone, so it can be worked out
    // here from the source.
    EXPECT_EQ(frame.PixelRow(33)[17], 36 * TNetscapeColorLookup::Level(GetRValue(c)) +
                                          6 * TNetscapeColorLookup::Level(GetGValue(c)) +
                                          TNetscapeColorLookup::Level(GetBValue(c)));
}

TEST(GIFImport, EmptyBitmapGivesOneBlankFrame) {
    TGIFImage image;
    TBitmap empty;
    // A bitmap without pixels is no error: the image still gains a frame, and IsBlank tells it
    // apart from one with a picture.
    image.Assign(empty);
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_TRUE(image.Frame(0)->IsBlank());
}

TEST(GIFImport, PalettedBitmapsKeepTheirIndices) {
    // 8 bits: indices and colour table as they are.
    TBitmap eight(3, 2, pf8bit);
    std::vector<TRGBQuad> table(256);
    // A TRGBQuad lists blue, green, red, so entry 200 is blue 200, green 7, red 9. The map stores
    // red first, which is why the checks below find 9 at offset 600 and 200 at offset 602.
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 7, 9, 0};
    eight.SetColorTable(table);
    eight.ScanLine(0)[0] = 200;
    eight.ScanLine(1)[2] = 13;
    TGIFImage a;
    a.Assign(eight);
    TGIFSubImage& fa = *a.Frame(0);
    EXPECT_EQ(fa.PixelRow(0)[0], 200);
    EXPECT_EQ(fa.PixelRow(1)[2], 13);
    ASSERT_EQ(fa.LocalColors.Count, 256);
    EXPECT_EQ(fa.LocalColors.Entries[3 * 200 + 2], 200);         // blue 200
    EXPECT_EQ(fa.LocalColors.Entries[std::size_t{3} * 200], 9);  // red 9

    // 4 bits: 0x5A gives 5 then 10.
    TBitmap four(2, 1, pf4bit);
    // The high four bits are the left pixel. The frame spreads them to one byte a pixel, and its
    // map keeps all 16 entries although only two are used.
    four.ScanLine(0)[0] = 0x5A;
    TGIFImage b;
    b.Assign(four);
    EXPECT_EQ(b.Frame(0)->PixelRow(0)[0], 5);
    EXPECT_EQ(b.Frame(0)->PixelRow(0)[1], 10);
    EXPECT_EQ(b.Frame(0)->LocalColors.Count, 16);

    // 1 bit: 0x80 gives 1, 0, 0, 0, 0, 0, 0, 0.
    TBitmap one(8, 1, pf1bit);
    // The highest bit is the leftmost pixel, so only the first of the eight unpacked bytes becomes
    // 1.
    one.ScanLine(0)[0] = 0x80;
    TGIFImage c;
    c.Assign(one);
    const std::vector<std::uint8_t> row(c.Frame(0)->PixelRow(0), c.Frame(0)->PixelRow(0) + 8);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.Frame(0)->LocalColors.Count, 2);
}

TEST(GIFImport, NoReductionCollectsUpTo256Colours) {
    auto colours = [](int n) {
        auto bitmap = std::make_unique<TBitmap>(n, 1, pf24bit);
        // Red carries the low eight bits of x and green the rest, so no two pixels share a colour:
        // pixel 256 is (0, 1, 77) where pixel 0 is (0, 0, 77). That makes n the exact number of
        // colours.
        for (int x = 0; x < n; ++x) bitmap->SetPixel(x, 0, RGB(x & 255, x >> 8, 77));
        return bitmap;
    };
    TGIFImage image;
    image.ReductionMethod = rdNone;
    auto fits = colours(256);
    image.Assign(*fits);
    ASSERT_EQ(image.FrameCount(), 1);
    TGIFSubImage& frame = *image.Frame(0);
    ASSERT_EQ(frame.LocalColors.Count, 256);
    // Stored red first after the swap.
    EXPECT_EQ(frame.LocalColors.Entries[3 * std::size_t{frame.PixelRow(0)[200]}], 200);
    EXPECT_EQ(frame.LocalColors.Entries[3 * frame.PixelRow(0)[200] + 2], 77);

    auto tooMany = colours(257);
    try {
        image.Assign(*tooMany);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    // The image held a frame from the first Assign. That one is gone too: an Assign that fails
    // leaves the image empty, not with its former picture.
    EXPECT_EQ(image.FrameCount(), 0);
}

TEST(GIFImport, TransparentBitmapGetsABlackEntryAndAControlExtension) {
    // Cube road: after sorting by use only the used colours stay, then black
    // is appended for the transparent pixels.
    auto source = std::make_unique<TBitmap>(10, 10, pf24bit);
    // Half the pixels are red and half blue, both exact cube colours, so two of the cube's entries
    // survive the sort by use.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) source->SetPixel(x, y, x < 5 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    source->SetTransparentColor(RGB(0, 0, 255));
    source->SetTransparent(true);
    TGIFImage image;
    image.Assign(*source);
    TGIFSubImage& frame = *image.Frame(0);
    ASSERT_TRUE(frame.HasTransparency);
    ASSERT_NE(frame.ControlExtension, nullptr);
    EXPECT_EQ(frame.LocalColors.Count, 3);  // red, blue, black
    const int t = frame.ControlExtension->GetTransparentIndex();
    // Red and blue take indices 0 and 1 in either order, so the appended black is entry 2. The
    // pixels of the transparent colour are then moved to it: column 7 lies in the blue half,
    // column 2 in the red.
    EXPECT_EQ(t, 2);
    EXPECT_EQ(frame.PixelRow(3)[7], t);
    EXPECT_NE(frame.PixelRow(3)[2], t);
    EXPECT_FALSE(frame.LocalColors.IsSorted);  // appending black cleared it
    EXPECT_EQ(frame.ExtensionList.Count(), 1);

    // No pixel of the transparent colour: the black entry goes again.
    source->SetTransparentColor(RGB(0, 255, 0));
    TGIFImage none;
    none.Assign(*source);
    EXPECT_FALSE(none.Frame(0)->HasTransparency);
    EXPECT_EQ(none.Frame(0)->LocalColors.Count, 2);
    EXPECT_EQ(none.Frame(0)->ExtensionList.Count(), 0);

    // Every one of 256 entries used: no room for a transparent colour.
    TBitmap full(16, 16, pf8bit);
    // 16 by 16 pixels use each index from 0 to 255 exactly once, so sorting by use can drop
    // nothing. The import then goes on without transparency instead of raising an error.
    for (int i = 0; i < 256; ++i) full.ScanLine(i / 16)[i % 16] = static_cast<std::uint8_t>(i);
    full.SetTransparent(true);
    TGIFImage crowded;
    crowded.Assign(full);
    EXPECT_FALSE(crowded.Frame(0)->HasTransparency);
    EXPECT_EQ(crowded.Frame(0)->LocalColors.Count, 256);
}

TEST(GIFImport, SortByUseOrdersByCountAndCutsUnusedEntries) {
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // PlaceFrame comes first because it gives the frame its pixel storage, six bytes here, which
    // the copy into PixelRow(0) needs.
    frame->PlaceFrame(0, 0, 6, 1);
    for (int i = 0; i < 4; ++i) frame->LocalColors.AppendColor(RGB(10 * i, 0, 0));
    // Index 2 occurs three times, 3 twice, 0 once and 1 never, so the new order is old 2, 3, 0,
    // with reds 20, 30 and 0.
    const std::uint8_t pixels[6] = {2, 2, 2, 0, 3, 3};
    std::copy(pixels, pixels + 6, frame->PixelRow(0));
    // The call is made on the map but renumbers the frame's pixels as well: 2 becomes 0, 3 becomes
    // 1 and 0 becomes 2. Without that step the picture would change its colours.
    frame->LocalColors.SortByUse();
    EXPECT_TRUE(frame->LocalColors.IsSorted);
    ASSERT_EQ(frame->LocalColors.Count, 3);  // entry 1 was never used
    EXPECT_EQ(frame->LocalColors.Entries[0], 20);
    EXPECT_EQ(frame->LocalColors.Entries[3], 30);
    EXPECT_EQ(frame->LocalColors.Entries[6], 0);
    const std::vector<std::uint8_t> row(frame->PixelRow(0), frame->PixelRow(0) + 6);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 0, 2, 1, 1}));
    // A sorted table finds from the front.
    EXPECT_EQ(frame->LocalColors.FindColor(RGB(30, 0, 0)), 1);
    // Only an exact match counts: red 31 is one off an entry and still gives -1, not the nearest
    // colour.
    EXPECT_EQ(frame->LocalColors.FindColor(RGB(31, 0, 0)), -1);
}

// One map is carried through all the steps, so each expected index depends on the edits before it.
// Adding or moving a step shifts the numbers that follow.
TEST(GIFImport, ColourMapEditing) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    TGIFColorMap& map = frame.LocalColors;
    EXPECT_EQ(map.AppendColor(RGB(1, 2, 3)), 0);
    // AppendColor does not look for the colour first, so duplicates are possible; FindOrAppend is
    // the call that avoids them.
    EXPECT_EQ(map.AppendColor(RGB(1, 2, 3)), 1);
    EXPECT_EQ(map.FindColor(RGB(1, 2, 3)), 1);  // unsorted: from the last entry down
    EXPECT_EQ(map.FindOrAppend(RGB(4, 5, 6)), 2);
    EXPECT_EQ(map.FindOrAppend(RGB(4, 5, 6)), 2);
    // The entries behind the removed one move down: (1, 2, 3) is left at 0 and (4, 5, 6) goes from
    // 2 to 1. Index 2 is then one past the end, which the next removal must reject.
    map.RemoveAt(0);
    EXPECT_EQ(map.Count, 2);
    EXPECT_EQ(map.FindColor(RGB(4, 5, 6)), 1);
    try {
        map.RemoveAt(2);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid color index");
    }
    while (map.Count < 256) map.AppendColor(clWhite);
    EXPECT_THROW(map.AppendColor(clBlack), GIFException);
    HPALETTE palette = CreateGray4Palette();
    // Loading replaces the 256 entries instead of adding to them; on a full map, adding would
    // raise as the append above does. The map keeps its own colours, so the palette can be deleted
    // before they are checked.
    map.LoadFromPalette(palette);
    DeletePalette(palette);
    ASSERT_EQ(map.Count, 4);
    EXPECT_EQ(map.Entries[std::size_t{3} * 2], 192);
}

TEST(GIFImport, PlaceFrameGrowsTheScreenAndWarnsWhenItWasSet) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.WarningHandler = [&](const void*, int severity, const std::string& m) {
        EXPECT_EQ(severity, 1);
        warnings.push_back(m);
    };
    auto first = std::make_unique<TGIFSubImage>(&image);
    first->PlaceFrame(0, 0, 10, 10);
    // The image takes over the frame here, hence release(). The screen grew earlier, in
    // PlaceFrame, and stayed silent because it had no size yet.
    image.AppendFrame(first.release());
    EXPECT_TRUE(warnings.empty());
    auto second = std::make_unique<TGIFSubImage>(&image);
    // Left 5 plus width 10 needs 15 columns where the screen has 10, so the width grows and both
    // warnings come. Four rows fit into ten, so the height stays. The frame need not be appended
    // for this to happen.
    second->PlaceFrame(5, 0, 10, 4);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                  "Image exceeds Logical Screen size"}));
    EXPECT_EQ(image.GetWidth(), 15);
    EXPECT_EQ(image.GetHeight(), 10);
    EXPECT_EQ(second->PixelDataSize, 40u);
    // GIF stores sizes in 16 bits, so 70000 is over the limit of 65535 and must raise rather than
    // wrap round.
    EXPECT_THROW(second->PlaceFrame(0, 0, 70000, 1), ERangeError);
}

TEST(GIFImport, CopyOfAGIFImageKeepsTheTargetsCodingSettings) {
    TGIFImage source;
    auto bitmap = Noisy(20, 10, 1);
    source.Assign(*bitmap);
    TBitmap more(4, 4, pf8bit);
    source.AppendFrame(more);
    // The test never deletes the extension: it is handed to the frame's list, and the pointer is
    // used afterwards only to set the delay.
    auto* control = new TGIFGraphicControlExtension(source.Frame(1));
    source.Frame(1)->ExtensionList.Add(control);
    control->DelayTime = 50;
    // All three settings differ from the copy's, to show which ones travel. QuantizeBits stays at
    // the copy's 5 and DataCoding at its cdLZW, while DitherMethod is taken over as dtBurkes.
    source.QuantizeBits = 3;
    source.DataCoding = cdRLE;
    source.DitherMethod = dtBurkes;

    TGIFImage copy;
    copy.QuantizeBits = 5;
    std::vector<std::pair<TProgressStage, int>> reports;
    // The handler sits on the source, and it is the source that reports the copying. With two
    // frames the running steps are 50 and 100. The handler itself must not be copied, as the last
    // check shows.
    source.OnProgress = [&](TGraphic&, TProgressStage s, int p, bool, const TRect&, const std::string& m) {
        if (m == "Copying...") reports.emplace_back(s, p);
    };
    copy.Assign(source);
    ASSERT_EQ(copy.FrameCount(), 2);
    EXPECT_EQ(copy.QuantizeBits, 5);
    EXPECT_EQ(copy.DataCoding, cdLZW);
    EXPECT_EQ(copy.DitherMethod, dtBurkes);
    EXPECT_EQ(copy.GetWidth(), 20);
    ASSERT_NE(copy.Frame(1)->ControlExtension, nullptr);
    EXPECT_EQ(copy.Frame(1)->ControlExtension->DelayTime, 50);
    EXPECT_EQ(copy.Frame(0)->PixelDataSize, 200u);
    EXPECT_TRUE(std::equal(copy.Frame(0)->PixelData.get(), copy.Frame(0)->PixelData.get() + 200,
                           source.Frame(0)->PixelData.get()));
    const std::vector<std::pair<TProgressStage, int>> want = {
        {psStarting, 0}, {psRunning, 50}, {psRunning, 100}, {psEnding, 100}};
    EXPECT_EQ(reports, want);
    EXPECT_FALSE(copy.OnProgress);
}

TEST(GIFImport, JPEGPictureGoesThroughABitmap) {
    auto bitmap = Noisy(40, 30, 2, pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(*bitmap);
    TMemoryStream stream;
    try {
        jpeg.SaveToStream(stream);
    } catch (const EJPEG& e) {
        // Where a JPEG cannot be written the test is skipped, not failed, as the import was never
        // reached.
        GTEST_SKIP() << e.what();
    }
    // Saving leaves the stream at its end, so it must be rewound before loading. JPEG changes
    // pixel values, so only the size and the cube's 256 entries are checked afterwards.
    stream.SetPosition(0);
    TJPEGImage loaded;
    loaded.LoadFromStream(stream);
    TGIFImage image;
    image.Assign(loaded);
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.Frame(0)->Width, 40);
    EXPECT_EQ(image.Frame(0)->Height, 30);
    EXPECT_EQ(image.Frame(0)->LocalColors.Count, 256);
}

TEST(GIFImport, TrueColourRowsGiveTheSameFrameOnSeveralThreads) {
    // Tall enough for several bands, with a short last one.
    const int width = 301, height = 517;
    auto source = Noisy(width, height, 4, pf24bit);
    TTrueColorRows rows;
    rows.Width = width, rows.Height = height;
    // TTrueColorRows only points at pixels: Top is the picture's top row and Stride the bytes to
    // the row below, so source must outlive every use of rows.
    rows.Top = source->ScanLine(0), rows.Stride = source->RowBytes();
    auto frameOn = [&](int threads) {
        TGIFImage image;
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->AssignTrueColor(rows, threads);
        // The bytes are copied out because the frame and its image end with the call.
        return std::vector<std::uint8_t>(frame->PixelData.get(), frame->PixelData.get() + frame->PixelDataSize);
    };
    const auto one = frameOn(1);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(width) * height);
    // The one-thread result is the reference. 64 threads checks a request far larger than such a
    // small picture can make good use of.
    for (int threads : {2, 3, 4, 64}) EXPECT_EQ(frameOn(threads), one) << threads << " threads";
}

TEST(GIFImport, WebCubeMappingOfEveryChannelValueAtEveryRowWidth) {
    // Every value in every channel, at every place of the wide (16 pixel)
    // steps and of the tails after them.
    for (int width = 1; width <= 50; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        // Rounded up so that there are at least 256 pixels: width 50 gives 6 rows and 300 pixels.
        const int height = (256 + width - 1) / width;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(3 * width * height));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::size_t pixel = i / 3, channel = i % 3;
            // The steps are 37, 111 and 185 for blue, green and red. An odd step runs through all
            // 256 byte values in 256 pixels, and the offset keeps the channels apart: pixel 1 is
            // blue 37, green 212, red 131.
            pixels[i] =
                static_cast<std::uint8_t>(pixel * (2 * channel + 1) * 37 + channel * 101);  // odd steps: all 256
        }
        TTrueColorRows rows;
        rows.Width = width, rows.Height = height;
        rows.Top = pixels.data(), rows.Stride = 3 * std::ptrdiff_t{width};
        // 0xEE is 238, above the highest cube index of 215, so a pixel the mapping leaves out
        // cannot pass for a result.
        std::vector<std::uint8_t> got(static_cast<std::size_t>(width * height), 0xEE);
        MapRowsToWebCube(rows, 0, height, got.data(), width);
        for (std::size_t p = 0; p < got.size(); ++p) {
            const std::uint8_t* bgr = &pixels[3 * p];
            const int want = 36 * TNetscapeColorLookup::Level(bgr[2]) + 6 * TNetscapeColorLookup::Level(bgr[1]) +
                             TNetscapeColorLookup::Level(bgr[0]);
            ASSERT_EQ(got[p], want) << "pixel " << p << " (" << int(bgr[2]) << ", " << int(bgr[1]) << ", "
                                    << int(bgr[0]) << ")";
        }
    }
}

// Rows read where they are give the frame a bitmap of them gives, on the
// default road (mapped straight into the frame) and on the others (through
// a bitmap), from rows stored top-down or bottom-up.
TEST(GIFImport, TrueColourRowsGiveTheFrameTheirBitmapGives) {
    const int width = 37, height = 29;  // odd: the bitmap's rows are padded
    auto source = Noisy(width, height, 9, pf24bit);
    // Bottom-up, packed, as a BMP file's pixels.
    const auto stride = 3 * std::ptrdiff_t{width} + 1;
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(stride * height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&bottomUp[static_cast<std::size_t>((height - 1 - y) * stride)], source->ScanLine(y),
                    3 * static_cast<std::size_t>(width));
    struct Case {
        TReductionMethod Method;
        TDitherMethod Dither;
    };
    const Case cases[] = {{rdNetscapeCube, dtNearest},
                          {rdNetscapeCube, dtFloydSteinberg},
                          {rdGrayRamp256, dtNearest},
                          {rdQuantize, dtNearest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.Method << ", dither " << c.Dither);
        TGIFImage expected;
        expected.ReductionMethod = c.Method;
        expected.DitherMethod = c.Dither;
        TBitmap copy;
        // The import can convert the bitmap it is given, as the first test shows, and the rows of
        // source are still read below and in later rounds. So each round imports a copy.
        copy.Assign(*source);
        expected.Assign(copy);
        const TGIFSubImage& want = *expected.Frame(0);
        TTrueColorRows topDown;
        topDown.Width = width, topDown.Height = height;
        topDown.Top = source->ScanLine(0), topDown.Stride = source->RowBytes();
        TTrueColorRows fromFile = topDown;
        // The top row is stored last, at 28 * 112 = 3136, so Top points there and the negative
        // stride walks back through memory to row 28 at offset 0.
        fromFile.Top = &bottomUp[static_cast<std::size_t>((height - 1) * stride)], fromFile.Stride = -stride;
        for (const TTrueColorRows& rows : {topDown, fromFile}) {
            TGIFImage image;
            // AssignTrueColor is given only the rows, so the frame gets the reduction and dither
            // methods from its image. They must be set before the call.
            image.ReductionMethod = c.Method;
            image.DitherMethod = c.Dither;
            auto frame = std::make_unique<TGIFSubImage>(&image);
            frame->AssignTrueColor(rows);
            image.AppendFrame(frame.release());
            const TGIFSubImage& got = *image.Frame(0);
            ASSERT_EQ(got.Width, width);
            ASSERT_EQ(got.Height, height);
            EXPECT_EQ(image.GetWidth(), width);
            // The sizes must match before memcmp, or it would read past the shorter buffer; the
            // colour counts are asserted for the same reason.
            ASSERT_EQ(got.PixelDataSize, want.PixelDataSize);
            EXPECT_EQ(std::memcmp(got.PixelData.get(), want.PixelData.get(), got.PixelDataSize), 0);
            ASSERT_EQ(got.LocalColors.Count, want.LocalColors.Count);
            EXPECT_TRUE(std::equal(got.LocalColors.Entries.begin(),
                                   got.LocalColors.Entries.begin() + 3 * std::ptrdiff_t{got.LocalColors.Count},
                                   want.LocalColors.Entries.begin()));
        }
    }
}

// gif encode's road for a 24-bit BMP file: rows mapped from the file's own
// pages. A file cut short between the view and the mapping of its rows
// gives zeros for the lost rows and a view that says so, never a signal.
TEST(GIFImport, TrueColourRowsOfAFileCutShortWhileMapped) {
    const quarnet::test::TempFolder temp("quarnet-cut");
    const auto path = temp / "cut.bmp";
    Noisy(512, 512, 9, pf24bit)->SaveToFile(path.string());
    const TFileView file(path.string());
    quarnet::BmpRows bmp;
    // The header is read while the file is still whole, so the rows describe all 512 lines.
    // Cutting the file first would test the header check instead of the mapped reads.
    ASSERT_TRUE(quarnet::ViewBMP24(file.Data(), file.Size(), bmp));
    std::filesystem::resize_file(path, file.Size() / 2);
    TTrueColorRows rows;
    rows.Width = bmp.Width, rows.Height = bmp.Height;
    rows.Top = bmp.Top, rows.Stride = bmp.Stride;
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // On POSIX systems touching a mapped page past the file's end raises SIGBUS, in whichever
    // thread reads it. Four threads are asked for, so the lost rows need not be read by the
    // calling one.
    frame->AssignTrueColor(rows, 4);
    EXPECT_TRUE(file.Cut());
    // Bottom-up: the file's second half held the top rows, now all black;
    // the bottom rows keep their noise.
    const std::uint8_t* top = frame->PixelData.get();
    const std::uint8_t* bottom = top + std::ptrdiff_t{511} * 512;
    EXPECT_TRUE(std::all_of(top, top + 512, [&](std::uint8_t p) { return p == top[0]; }));
    EXPECT_FALSE(std::all_of(bottom, bottom + 512, [&](std::uint8_t p) { return p == bottom[0]; }));
}
