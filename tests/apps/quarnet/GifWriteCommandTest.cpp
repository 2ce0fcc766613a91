// quarnet gif render and gif encode, run as a user runs them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RunProgram.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::test;

namespace {
const std::string Program = QUARNET_PROGRAM;
const std::string Data = std::string(QUARNET_TEST_DATA) + "/gif/";

// Each test works in its own temp folder, so outputs with the same names in different tests can't
// meet. The commands run as child processes, so the files in this folder, the exit code and the
// printed text are all a test has to judge by.
class GifWriteCommand : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder("quarnet-gif-write-cli"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // A 24-bit BMP of width x height: left half red, right half white.
    std::string WriteBMP(const std::string& name, int width, int height) {
        TBitmap bitmap(width, height, pf24bit);
        // The halves come from integer division: at width 40 columns 0 to 19 are red and 20 to 39
        // white. At an odd width the middle column is white.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, x < width / 2 ? RGB(255, 0, 0) : RGB(255, 255, 255));
        bitmap.SaveToFile(Path(name));
        return Path(name);
    }

    std::string folder_;
};
}  // namespace

TEST_F(GifWriteCommand, RenderWritesTheFirstFrameAsABitmap) {
    const auto r = RunProgram({Program, "gif", "render", Data + "animated.gif", "-o", Path("out.bmp")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    TBitmap bitmap;
    bitmap.LoadFromFile(Path("out.bmp"));
    EXPECT_GT(bitmap.GetWidth(), 0);
    EXPECT_GT(bitmap.GetHeight(), 0);

    // One white pixel pins down what the size checks above leave open: a GIF with a palette comes
    // out as an 8-bit bitmap, and its colour survives the round through the file.
    const auto one = RunProgram({Program, "gif", "render", Data + "one-pixel.gif", "-o", Path("one.bmp")});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    TBitmap pixel;
    pixel.LoadFromFile(Path("one.bmp"));
    EXPECT_EQ(pixel.GetWidth(), 1);
    EXPECT_EQ(pixel.GetPixelFormat(), pf8bit);
    EXPECT_EQ(pixel.GetPixel(0, 0), clWhite);
}

TEST_F(GifWriteCommand, EncodeWritesTheDefaultRoad) {
    const std::string bmp = WriteBMP("in.bmp", 40, 10);
    const auto r = RunProgram({Program, "gif", "encode", bmp, "-o", Path("out.gif")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string gif = ReadFile(Path("out.gif"));
    // The fixed parts of the file: 6 bytes of signature and 7 of screen descriptor make 13, the
    // image descriptor takes 10, and a table of 256 colours 768. The assertion stops the test here
    // if the file is too short for the byte offsets read below.
    ASSERT_GT(gif.size(), 13u + 10u + 768u);
    EXPECT_EQ(gif.substr(0, 6), "GIF87a");
    // Byte 10 is the packed field of the screen descriptor. The top bit of 0x77 is clear, so there
    // is no global colour table and the image descriptor starts right at 13.
    EXPECT_EQ(static_cast<unsigned char>(gif[10]), 0x77);
    // Byte 22 is the last of the image descriptor, its packed field: 0x80 says a local colour
    // table follows, the low 7 means 2^(7+1) = 256 entries, and the interlace bit 0x40 is clear.
    // The table therefore starts at byte 23.
    EXPECT_EQ(static_cast<unsigned char>(gif[22]), 0x87);
    // Red is cube entry 180.
    EXPECT_EQ(static_cast<unsigned char>(gif[23 + 3 * 180]), 255);
    // Entry 180 starts at 23 + 540 = 563, with red there and green at 564.
    EXPECT_EQ(static_cast<unsigned char>(gif[23 + 3 * 180 + 1]), 0);

    const auto interlaced = RunProgram({Program, "gif", "encode", bmp, "-o", Path("i.gif"), "--interlace",
                                        "--reduction", "monochrome", "--dither", "floyd-steinberg", "--rle"});
    ASSERT_EQ(interlaced.ExitCode, 0) << interlaced.Err;
    const std::string mono = ReadFile(Path("i.gif"));
    // The same packed field as above; 0x40 is the interlace bit, which only the option sets.
    EXPECT_EQ(static_cast<unsigned char>(mono[22]) & 0x40, 0x40);
    // Re-rendered, the picture keeps its two halves.
    const auto back = RunProgram({Program, "gif", "render", Path("i.gif"), "-o", Path("back.bmp")});
    ASSERT_EQ(back.ExitCode, 0) << back.Err;
    TBitmap bitmap;
    bitmap.LoadFromFile(Path("back.bmp"));
    // Column 39 lies in the right half, which starts at 20, so it has to be white even after the
    // reduction to monochrome.
    EXPECT_EQ(bitmap.GetPixel(39, 5), clWhite);
}

// A 24-bit file is read where its pixels are, a 32-bit one through a
// bitmap: the same picture gives the same file either way.
TEST_F(GifWriteCommand, EncodeGivesTheSameFileFromEveryBitmapRoad) {
    // At 61 pixels a 24-bit row has 183 bytes and is padded to 184, while a 32-bit row of 244
    // needs no padding. A reader that took the padding for pixels would make the two outputs
    // differ. The blue value wraps: 60 * 22 = 1320 gives 40.
    TBitmap picture(61, 23, pf24bit);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 61; ++x)
            picture.SetPixel(x, y,
                             RGB(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 11),
                                 static_cast<std::uint8_t>((x * y) & 0xFF)));
    picture.SaveToFile(Path("24.bmp"));
    // The conversion changes the bitmap in place, so the 24-bit file has to be saved before it.
    picture.SetPixelFormat(pf32bit);
    picture.SaveToFile(Path("32.bmp"));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--interlace"}, {"--dither", "floyd-steinberg"}}) {
        std::vector<std::string> a = {Program, "gif", "encode", Path("24.bmp"), "-o", Path("24.gif")};
        std::vector<std::string> b = {Program, "gif", "encode", Path("32.bmp"), "-o", Path("32.gif")};
        a.insert(a.end(), options.begin(), options.end());
        b.insert(b.end(), options.begin(), options.end());
        const auto ra = RunProgram(a);
        const auto rb = RunProgram(b);
        ASSERT_EQ(ra.ExitCode, 0) << ra.Err;
        ASSERT_EQ(rb.ExitCode, 0) << rb.Err;
        const std::string gif = ReadFile(Path("24.gif"));
        // Headers and colour table alone take 791 bytes. Without this check two outputs lacking
        // picture data could pass as equal.
        EXPECT_GT(gif.size(), 800u);
        EXPECT_EQ(gif, ReadFile(Path("32.gif")));
    }
}

TEST_F(GifWriteCommand, EncodeCopiesAGIF) {
    const auto r = RunProgram({Program, "gif", "encode", Data + "interlaced.gif", "-o", Path("copy.gif")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The comparison is of the decoded pixels, not of the GIF files, so the copy is free to be
    // packed differently.
    const auto a = RunProgram({Program, "gif", "decode", Data + "interlaced.gif", "-o", Path("a.raw")});
    const auto b = RunProgram({Program, "gif", "decode", Path("copy.gif"), "-o", Path("b.raw")});
    ASSERT_EQ(a.ExitCode, 0) << a.Err;
    ASSERT_EQ(b.ExitCode, 0) << b.Err;
    EXPECT_EQ(ReadFile(Path("a.raw")), ReadFile(Path("b.raw")));
}

TEST_F(GifWriteCommand, ErrorsAreOneLineAndAnExitCode) {
    WriteFile(Path("bad.bmp"), "not a bitmap at all");
    const auto bad = RunProgram({Program, "gif", "encode", Path("bad.bmp"), "-o", Path("x.gif")});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err.rfind("quarnet: ", 0), 0u) << bad.Err;
    // The first line break is also the last character, so there is exactly one line. The prefix
    // check above is needed too: for an empty text, find gives npos and size() - 1 wraps to the
    // same value.
    EXPECT_EQ(bad.Err.find('\n'), bad.Err.size() - 1);
    EXPECT_FALSE(Exists(Path("x.gif")));

    // Inputs that hold no picture: an empty file, a GIF without a frame.
    WriteFile(Path("empty.bmp"), "");
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop. The 14 bytes are the signature, a 1 x 1 screen without a colour table, and the closing
    // semicolon.
    WriteFile(Path("frameless.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    for (const char* name : {"empty.bmp", "frameless.gif"}) {
        const auto none = RunProgram({Program, "gif", "encode", Path(name), "-o", Path("none.gif")});
        EXPECT_EQ(none.ExitCode, 1) << name;
        EXPECT_NE(none.Err.find("holds no picture"), std::string::npos) << name << ": " << none.Err;
        EXPECT_FALSE(Exists(Path("none.gif"))) << name;
    }

    const auto unknown =
        RunProgram({Program, "gif", "encode", WriteBMP("in.bmp", 2, 2), "-o", Path("y.gif"), "--dither", "dots"});
    // A wrong option value ends with 2, a wrong input with 1. The bitmap here is a good one, so
    // the option alone is to blame.
    EXPECT_EQ(unknown.ExitCode, 2);

    const auto notGif = RunProgram({Program, "gif", "render", Path("bad.bmp"), "-o", Path("z.bmp")});
    EXPECT_EQ(notGif.ExitCode, 1);
    EXPECT_NE(notGif.Err.find("quarnet: "), std::string::npos);
}

TEST_F(GifWriteCommand, ADamagedInputIsWrittenAndItsDamageTold) {
    // Cut short: the readers fill in what is missing and say so.
    const std::string gif = ReadFile(std::string(QUARNET_SAMPLES) + "/gradient-640.gif");
    const std::string jpeg = ReadFile(std::string(QUARNET_SAMPLES) + "/hexagons-1600.jpg");
    WriteFile(Path("cut.gif"), gif.substr(0, gif.size() / 4));
    WriteFile(Path("cut.jpg"), jpeg.substr(0, jpeg.size() / 4));
    struct Case {
        std::string Tool, Input, Output;
    };
    const Case cases[] = {
        {"render", "cut.gif", "out.bmp"},
        {"encode", "cut.gif", "out.gif"},
        {"encode", "cut.jpg", "out2.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tool + " " + c.Input);
        const auto r = RunProgram({Program, "gif", c.Tool, Path(c.Input), "-o", Path(c.Output)});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(Exists(Path(c.Output)));
        EXPECT_EQ(r.Err.rfind("quarnet: " + Path(c.Input) + ": warning: ", 0), 0u) << r.Err;
        // Each warning once, however often the reader met it.
        std::set<std::string> lines;
        std::size_t count = 0;
        // Counts the lines while the set drops repeats: "a", "b", "a" gives a count of 3 but a set
        // of 2, and the check fails. Text after the last line break isn't counted.
        for (std::size_t at = 0, end; (end = r.Err.find('\n', at)) != std::string::npos; at = end + 1, ++count)
            lines.insert(r.Err.substr(at, end - at));
        EXPECT_EQ(lines.size(), count) << r.Err;
    }
    // A sound input says nothing.
    const auto sound = RunProgram({Program, "gif", "encode", Data + "animated.gif", "-o", Path("sound.gif")});
    EXPECT_EQ(sound.ExitCode, 0);
    EXPECT_EQ(sound.Err, "");
}
