// GIF thumbnails end to end: the reduce road through Quarnet's own codec
// (read, render, scale, reduce to the web cube, write GIF87a) and the byte
// copy road.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "gallery/GifThumb.h"
#include "gallery/Thumb.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::test;

namespace {
using Bytes = std::vector<std::uint8_t>;

// A GIF of width by height written by our codec from a gradient bitmap.
void WriteGIF(const std::string& path, int width, int height) {
    // Scaling by 255 / width keeps red and green within a byte: at width 640 the last column gives
    // 639 * 255 / 640 = 254. The mask does the same for blue, as x ^ y can exceed 255.
    TBitmap bitmap(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, RGB(x * 255 / width, y * 255 / height, (x ^ y) & 255));
    TGIFImage image;
    image.Assign(bitmap);
    image.SaveToFile(path);
}

// Frames of one solid colour each, on a screen of width by height.
void WriteAnimatedGIF(const std::string& path, int width, int height, const std::vector<TColor>& colors) {
    TGIFImage image;
    for (const TColor color : colors) {
        TBitmap bitmap(width, height, pf24bit);
        bitmap.Canvas().Brush.Color = color;
        bitmap.Canvas().FillRect(Rect(0, 0, width, height));
        // AppendFrame returns an index, which Frame turns into the pointer that the extension
        // needs both for its constructor and for the list it is added to.
        TGIFSubImage* frame = image.Frame(image.AppendFrame(bitmap));
        auto* control = new TGIFGraphicControlExtension(frame);
        frame->ExtensionList.Add(control);
        // GIF counts delays in hundredths of a second, so each frame stays for a fifth of a
        // second.
        control->DelayTime = 20;
    }
    image.SaveToFile(path);
}

// Unsigned bytes matter here: where char is signed, a width byte of 225 would read as -31 and
// never equal the expected value.
Bytes FileBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// The image owns its frames, so a caller must keep the returned pointer alive for as long as it
// uses a frame taken from it.
std::unique_ptr<TGIFImage> LoadGIF(const std::string& path) {
    auto image = std::make_unique<TGIFImage>();
    image->LoadFromFile(path);
    return image;
}

class GifThumbTest : public GalleryTest {
protected:
    // The base class must go first: it makes the scratch folder the current directory, and the
    // relative name Thumb has to land inside it.
    void SetUp() override {
        GalleryTest::SetUp();
        std::filesystem::create_directory("Thumb");
    }
};
}  // namespace

TEST_F(GifThumbTest, LargePictureGetsAGIF87aThumbnailOnTheWebCube) {
    WriteGIF("pic.gif", 640, 480);
    TImgInfo info;
    MakeGifThumb("pic.gif", 640, 480, info, Inputs());
    EXPECT_EQ(info.ThumbWidth, 225);
    EXPECT_EQ(info.ThumbHeight, 168);
    EXPECT_EQ(info.LinkName, "pic.gif");
    EXPECT_EQ(info.ThumbName, "Thumb/t_pic.gif");

    const Bytes bytes = FileBytes("Thumb/t_pic.gif");
    // Header 13, image descriptor 10, colour table 256 * 3 = 768. The assertion stops the test
    // before the fixed offsets below could read past the end of a short file.
    ASSERT_GT(bytes.size(), 13u + 10u + 768u + 2u);
    // Signature and logical screen: 225 x 168, flags 0x77, background 0, aspect 0.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13),
              (Bytes{'G', 'I', 'F', '8', '7', 'a', 225, 0, 168, 0, 0x77, 0, 0}));
    // No extension: the image descriptor at (0, 0), flags 0x87.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 23), (Bytes{0x2C, 0, 0, 0, 0, 225, 0, 168, 0, 0x87}));
    // The local table: the cube (index 36 r + 6 g + b) then 40 black entries.
    for (int i = 0; i < 256; ++i) {
        // The table starts at 13 + 10 = 23 with three bytes an entry. Entry 180 is at 563 and
        // holds 51 * (180 / 36) = 255 red, 51 * (30 % 6) = 0 green and 51 * (180 % 6) = 0 blue.
        const std::uint8_t* entry = &bytes[23 + 3 * static_cast<std::size_t>(i)];
        const Bytes want =
            i < 216 ? Bytes{static_cast<std::uint8_t>(51 * (i / 36)), static_cast<std::uint8_t>(51 * (i / 6 % 6)),
                            static_cast<std::uint8_t>(51 * (i % 6))}
                    : Bytes{0, 0, 0};
        ASSERT_EQ(Bytes(entry, entry + 3), want) << i;
    }
    EXPECT_EQ(bytes[23 + 768], 8);  // minimum code size
    // 0x3B is the GIF trailer, so nothing may follow the image data.
    EXPECT_EQ(bytes.back(), 0x3B);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);  // the image data's terminator

    const auto thumb = LoadGIF("Thumb/t_pic.gif");
    ASSERT_EQ(thumb->FrameCount(), 1);
    const TGIFSubImage& frame = *thumb->Frame(0);
    ASSERT_EQ(frame.PixelDataSize, 225u * 168u);
    // Indices from 216 up are the black filler of the table. A pixel using one would look right
    // but lie outside the cube, so the index is checked and not the colour.
    for (std::size_t i = 0; i < frame.PixelDataSize; ++i) ASSERT_LT(frame.PixelData[i], 216);
}

TEST_F(GifThumbTest, PictureBelowTheMaximumIsCopiedByteForByte) {
    WriteGIF("small.gif", 299, 299);
    TImgInfo info;
    MakeGifThumb("small.gif", 299, 299, info, Inputs());
    // Comparing whole files also catches a thumbnail that was decoded and written again with the
    // same pixels but different bytes.
    EXPECT_EQ(ReadFile("Thumb/t_small.gif"), ReadFile("small.gif"));
    EXPECT_EQ(info.ThumbWidth, 299);
    EXPECT_EQ(info.ThumbHeight, 299);
}

TEST_F(GifThumbTest, AnimatedPictureGivesAStillOfItsFirstFrame) {
    WriteAnimatedGIF("anim.gif", 400, 320, {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)});
    TImgInfo info;
    MakeGifThumb("anim.gif", 400, 320, info, Inputs());
    const Bytes bytes = FileBytes("Thumb/t_anim.gif");
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    const auto thumb = LoadGIF("Thumb/t_anim.gif");
    ASSERT_EQ(thumb->FrameCount(), 1);
    EXPECT_EQ(thumb->Frame(0)->ExtensionList.Count(), 0);
    const TGIFSubImage& frame = *thumb->Frame(0);
    // Pure red is 36 * 5 + 6 * 0 + 0 = 180. A still taken from the blue or the green frame would
    // give 5 or 30 instead.
    for (std::size_t i = 0; i < frame.PixelDataSize; ++i) ASSERT_EQ(frame.PixelData[i], 180) << i;  // red
}

TEST_F(GifThumbTest, SmallFirstFrameKeepsTheScreensProportions) {
    // A 600 x 300 screen whose only frame is 100 x 100 in the middle.
    TGIFImage image;
    // The screen is set larger than the frame on purpose: a thumbnail made from the frame alone
    // would be square and fail the ratio check below.
    image.SetWidth(600);
    image.SetHeight(300);
    TBitmap bitmap(100, 100, pf24bit);
    bitmap.Canvas().Brush.Color = clWhite;
    bitmap.Canvas().FillRect(Rect(0, 0, 100, 100));
    TGIFSubImage* frame = image.Frame(image.AppendFrame(bitmap));
    // Centred on the screen: (600 - 100) / 2 = 250 and (300 - 100) / 2 = 100.
    frame->Left = 250;
    frame->Top = 100;
    image.SaveToFile("framed.gif");

    TImgInfo info;
    MakeGifThumb("framed.gif", 600, 300, info, Inputs());
    const auto thumb = LoadGIF("Thumb/t_framed.gif");
    EXPECT_EQ(thumb->GetWidth(), info.ThumbWidth);
    EXPECT_EQ(thumb->GetHeight(), info.ThumbHeight);
    // Whole pixel sizes rarely keep a ratio exactly, as 225 x 168 for 640 x 480 shows, hence the
    // tolerance.
    EXPECT_NEAR(static_cast<double>(info.ThumbWidth) / info.ThumbHeight, 2.0, 0.02);
    // White in the middle, the fresh bitmap's black around it.
    const TGIFSubImage& f = *thumb->Frame(0);
    // Pixels lie row by row, so this is the middle row's start plus half a row. White is 36 * 5 +
    // 6 * 5 + 5 = 215.
    EXPECT_EQ(f.PixelData[static_cast<std::size_t>(info.ThumbHeight / 2) * f.Width + f.Width / 2], 215);
    EXPECT_EQ(f.PixelData[0], 0);
}

TEST_F(GifThumbTest, NameKeepsItsLetterCase) {
    WriteGIF("LOGO.GIF", 500, 100);
    TImgInfo info;
    MakeGifThumb("LOGO.GIF", 500, 100, info, Inputs());
    EXPECT_EQ(info.ThumbName, "Thumb/t_LOGO.GIF");
    EXPECT_TRUE(Exists("Thumb/t_LOGO.GIF"));
    // This holds only on a file system that tells letter case apart; elsewhere the lookup would
    // find t_LOGO.GIF.
    EXPECT_FALSE(Exists("Thumb/t_logo.gif"));
}

TEST_F(GifThumbTest, BrokenGIFEndsTheRoadWithTheCodecsError) {
    WriteFile("bad.gif", "PNG? no: plain text, long enough to read");
    TImgInfo info;
    // Caught by hand so that the message can be compared as well as the type.
    try {
        MakeGifThumb("bad.gif", 800, 600, info, Inputs());
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid GIF signature");
    }
    // The error has to come before the output is created, or a broken thumbnail would stay behind.
    EXPECT_FALSE(Exists("Thumb/t_bad.gif"));
}

TEST_F(GifThumbTest, GalleryRunMakesGIFThumbnails) {
    WriteGIF("big.gif", 640, 480);
    WriteGIF("tiny.gif", 40, 30);
    RecordingView view;
    Run(view);
    // One run takes both roads: the large picture is reduced, the small one copied unchanged.
    const Bytes big = FileBytes("Thumb/t_big.gif");
    EXPECT_EQ(std::string(big.begin(), big.begin() + 6), "GIF87a");
    EXPECT_EQ(LoadGIF("Thumb/t_big.gif")->GetWidth(), 225);
    EXPECT_EQ(ReadFile("Thumb/t_tiny.gif"), ReadFile("tiny.gif"));
    EXPECT_NE(Page().find("t_big.gif"), std::string::npos);
}
