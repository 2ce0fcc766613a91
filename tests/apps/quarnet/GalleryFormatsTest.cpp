// The pictures only the command line takes: JPEG under its other names, PNG
// and WebP (fixtures written by Pillow and ImageMagick), and the PNG and
// WebP readers on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <zlib.h>

#include "RunProgram.h"
#include "StillImages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "support/ChildPeak.h"

namespace quarnet::test {
namespace {

const std::string Program = QUARNET_PROGRAM;
const std::string Samples = QUARNET_SAMPLES;

// A Python that has Pillow (Debian's own, not a user's virtual one).
std::string PillowPython() {
    // A candidate counts only if it is executable and can import PIL, and the first that passes
    // wins. An interpreter without Pillow is passed over like a missing one.
    for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (::access(python, X_OK) == 0 && RunProgram({python, "-c", "import PIL"}).ExitCode == 0) return python;
    // An empty string means that no candidate passed. Callers test for it with empty() and then
    // skip the tests or cases that need fixtures.
    return {};
}

// Writes the fixtures into folder: pictures with transparency (RGBA, a
// palette with a transparent entry, WebP lossless and lossy), grey and
// 16-bit PNG, small ones that are copied.
bool MakeFixtures(const std::string& python, const std::string& folder) {
    // The folder arrives as sys.argv[1]. The script saves nine pictures, and the tests below count
    // on that number: "9 Files" on the page, and 11 pictures once two damaged ones are added.
    // Pixel (0, 0) lies outside the ellipse, so it is transparent in the logos, and its palette
    // index becomes the transparent entry of palette.png.
    const std::string script = R"(
import sys
from PIL import Image, ImageDraw
out = sys.argv[1] + "/"
im = Image.new("RGBA", (640, 480), (0, 0, 0, 0))
ImageDraw.Draw(im).ellipse((100, 50, 540, 430), fill=(200, 30, 30, 255))
im.save(out + "logo.png")
im.save(out + "logo.webp", lossless=True)
im.save(out + "logo-lossy.WEBP", quality=80)
p = im.convert("RGB").quantize(16)
p.save(out + "palette.png", transparency=p.getpixel((0, 0)))
Image.new("L", (400, 300), 128).save(out + "grey.png")
Image.new("I;16", (400, 300), 40000).save(out + "deep.png")
Image.new("RGB", (120, 80), (10, 200, 10)).save(out + "small.png")
Image.new("RGB", (800, 600), (30, 60, 200)).save(out + "photo.jpeg", quality=90)
Image.new("RGB", (120, 90), (30, 60, 200)).save(out + "little.JPE", "JPEG", quality=90)
)";
    return RunProgram({python, "-c", script, folder}).ExitCode == 0;
}

// The pixel at x, y of a JPEG file, as red, green, blue.
std::array<int, 3> JpegPixel(const std::string& file, int x, int y, int* width = nullptr, int* height = nullptr) {
    TJPEGImage jpeg;
    // Loading the file also proves that the thumbnail is a JPEG this reader can decode, not merely
    // a file with the right name.
    jpeg.LoadFromFile(file);
    if (width) *width = jpeg.GetWidth();
    if (height) *height = jpeg.GetHeight();
    // TColor keeps red in the lowest byte, then green, then blue, so 0x001EC8 would give 200, 30,
    // 0.
    const TColor c = jpeg.Bitmap().GetPixel(x, y);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// Fixture with a fresh folder of Pillow pictures for each test. A test may add, damage or delete
// files in it, since nothing is shared with the next one.
class GalleryFormats : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = PillowPython();
        // Skipping here leaves folder_ empty and the test body unrun, but TearDown still runs.
        // That is why it checks folder_ before removing anything.
        if (python_.empty()) GTEST_SKIP() << "no Python with Pillow to write the fixtures";
        folder_ = MakeTempFolder("quarnet-formats");
        ASSERT_TRUE(MakeFixtures(python_, folder_));
    }
    void TearDown() override {
        if (!folder_.empty()) RemoveTree(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string python_, folder_;
};

TEST_F(GalleryFormats, PngWebPAndJpegUnderOtherNamesGetThumbnailsOfTheirFamily) {
    const auto r = RunProgram({Program, "gallery", "--lang", "en", "-q", folder_});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // None of the nine formats may cause even a warning, so a picture that is taken but complained
    // about fails here too.
    EXPECT_EQ(r.Err, "");
    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_NE(page.find("contains 9 Files<p>"), std::string::npos) << page;

    // A JPEG thumbnail named after the whole name, transparency on white;
    // small pictures drawn at full size.
    struct Reduced {
        std::string Name;
        int Width, Height;
    };
    // The last entry, 120 x 80, keeps its size; the others must be reduced to exactly these
    // numbers. The same numbers are checked twice, in the page's img tag and in the JPEG itself,
    // so the two cannot drift apart.
    for (const Reduced& c :
         {Reduced{"logo.png", 225, 168}, Reduced{"logo.webp", 225, 168}, Reduced{"logo-lossy.WEBP", 225, 168},
          Reduced{"palette.png", 225, 168}, Reduced{"grey.png", 282, 212}, Reduced{"deep.png", 282, 212},
          Reduced{"small.png", 120, 80}}) {
        // Keeping the old extension keeps names apart: logo.png and logo.webp become
        // t_logo.png.jpg and t_logo.webp.jpg, where t_logo.jpg would serve both.
        const std::string thumb = "Thumb/t_" + c.Name + ".jpg";
        ASSERT_TRUE(Exists(Path(thumb))) << thumb;
        EXPECT_NE(page.find("<a href=\"" + c.Name + "\"><img align=\"top\" width=\"" + std::to_string(c.Width) +
                            "\" height=\"" + std::to_string(c.Height) + "\" src=\"" + thumb + "\">"),
                  std::string::npos)
            << c.Name;
        int w = 0, h = 0;
        // Pixel (1, 1) is well clear of the ellipse, which starts near x = 35 and y = 17 once 640
        // x 480 has shrunk to 225 x 168.
        const auto corner = JpegPixel(Path(thumb), 1, 1, &w, &h);
        EXPECT_EQ(w, c.Width);
        EXPECT_EQ(h, c.Height);
        // rfind with position 0 is a "starts with" test, so it takes all three logo files. The
        // limit of 245 below, not 255, leaves room for JPEG loss.
        if (c.Name.rfind("logo", 0) == 0 || c.Name == "palette.png") {
            for (const int channel : corner)
                EXPECT_GE(channel, 245) << c.Name << ": the transparent corner is not white";
            // The ellipse is centred on (320, 240), which falls on (112, 84) in the thumbnail, so
            // its fill of 200, 30, 30 must show there.
            const auto centre = JpegPixel(Path(thumb), w / 2, h / 2);
            EXPECT_NEAR(centre[0], 200, 12) << c.Name;
            EXPECT_NEAR(centre[1], 30, 12) << c.Name;
        } else if (c.Name == "small.png") {
            EXPECT_NEAR(corner[1], 200, 6);
        } else {
            // 128 of 255, and 40000 of 65535 scaled to 8 bits (155).
            const int grey = c.Name == "grey.png" ? 128 : 155;
            // 40000 * 255 / 65535 is about 155.6, so the tolerance of 3 accepts either rounding as
            // well as JPEG loss.
            for (const int channel : corner) EXPECT_NEAR(channel, grey, 3) << c.Name;
        }
    }
    // .jpeg and .jpe are JPEG pictures: a small one is copied.
    EXPECT_EQ(ReadFile(Path("Thumb/t_little.JPE")), ReadFile(Path("little.JPE")));
    // photo.jpeg is too large to be copied, so it is reduced, yet its thumbnail keeps the plain
    // name with no second extension. Only the size matters here; the pixel is ignored.
    int w = 0, h = 0;
    JpegPixel(Path("Thumb/t_photo.jpeg"), 0, 0, &w, &h);
    EXPECT_EQ(w, 282);
    EXPECT_EQ(h, 211);

    // A re-run knows which file a PNG thumbnail is: a removed one is made again.
    const std::string made = ReadFile(Path("Thumb/t_logo.png.jpg"));
    // Only the thumbnail goes, while the page and the other thumbnails stay. The next run must
    // notice the gap by itself, without --force, and produce the same bytes again.
    std::filesystem::remove(Path("Thumb/t_logo.png.jpg"));
    ASSERT_EQ(RunProgram({Program, "gallery", "-q", folder_}).ExitCode, 0);
    EXPECT_EQ(ReadFile(Path("Thumb/t_logo.png.jpg")), made);

    // The module takes none of them.
    RemoveTree(Path("Thumb"));
    // Thumb was emptied first, because thumbnails left by the earlier runs would make the two
    // checks for missing files fail.
    ASSERT_EQ(RunProgram({Program, "gallery", "--exact", "-q", folder_}).ExitCode, 0);
    EXPECT_FALSE(Exists(Path("Thumb/t_logo.png.jpg")));
    EXPECT_FALSE(Exists(Path("Thumb/t_photo.jpeg")));
    EXPECT_EQ(ReadFile(Path("images.htm")).find("<td>logo.png</td>"), std::string::npos);
}

TEST_F(GalleryFormats, AnAnimatedWebPGetsItsFirstFrameAsThumbnail) {
    // The three frames differ only in the ellipse's colour: red, blue, green. Red near 200 with
    // blue near 30 at the centre therefore fits the first frame alone; the second would give 30
    // and 200, the third 30 and 30.
    const std::string script = R"(
import sys
from PIL import Image, ImageDraw
frames = []
for colour in ((200, 30, 30), (30, 30, 200), (30, 200, 30)):
    im = Image.new("RGB", (640, 480), (255, 255, 255))
    ImageDraw.Draw(im).ellipse((100, 50, 540, 430), fill=colour)
    frames.append(im)
frames[0].save(sys.argv[1] + "/moving.webp", save_all=True, append_images=frames[1:], duration=100, loop=0)
)";
    ASSERT_EQ(RunProgram({python_, "-c", script, folder_}).ExitCode, 0);
    const auto r = RunProgram({Program, "gallery", "--lang", "en", "-q", folder_});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    int w = 0, h = 0;
    const auto centre = JpegPixel(Path("Thumb/t_moving.webp.jpg"), 112, 84, &w, &h);
    EXPECT_EQ(w, 225);
    EXPECT_EQ(h, 168);
    EXPECT_NEAR(centre[0], 200, 12);
    EXPECT_NEAR(centre[2], 30, 12);
    // The frames have a white background of their own, so this corner is white without any
    // transparency being filled.
    for (const int channel : JpegPixel(Path("Thumb/t_moving.webp.jpg"), 1, 1)) EXPECT_GE(channel, 245);
    EXPECT_NE(
        ReadFile(Path("images.htm")).find("<a href=\"moving.webp\"><img align=\"top\" width=\"225\" height=\"168\""),
        std::string::npos);
}

TEST_F(GalleryFormats, DamagedPictureFailsAndTheRunGoesOn) {
    const std::string png = ReadFile(Path("logo.png"));
    WriteFile(Path("cut.png"), png.substr(0, png.size() / 2));
    // The explicit length of 23 is needed because the text holds zero bytes, at which a plain C
    // string would end after five characters.
    WriteFile(Path("noise.webp"), std::string("RIFF\x10\x00\x00\x00WEBPVP8 garbage", 23));
    const auto r = RunProgram({Program, "gallery", "--lang", "en", "-q", folder_});
    // Exit code 1 reports the failures, although the run finished: the intact logo.png still gets
    // its thumbnail and the page is still written.
    ASSERT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("quarnet: cut.png: warning: PNG: "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("quarnet: 2 of 11 pictures failed"), std::string::npos) << r.Err;
    EXPECT_FALSE(Exists(Path("Thumb/t_cut.png.jpg")));
    EXPECT_TRUE(Exists(Path("Thumb/t_logo.png.jpg")));
    EXPECT_NE(r.Err.find("quarnet: noise.webp: warning: WebP: "), std::string::npos) << r.Err;
    // A failed picture keeps its row, with its true size in bytes but 0 x 0 pixels.
    EXPECT_NE(ReadFile(Path("images.htm"))
                  .find("<td>cut.png</td>\r\n  <td>" + std::to_string(png.size() / 2) + " Bytes<br>0 x 0 Pixel</td>"),
              std::string::npos);
}

// A PNG head of the given size, its pixels missing.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    // Sixteen bytes: the 8-byte signature, the chunk length 13 in big-endian order, and the type
    // IHDR. The length is given because of the zero bytes.
    std::string ihdr("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace. With
    // the two 4-byte sizes this makes the 13 bytes announced above.
    ihdr += std::string("\x08\x06\0\0\0", 5);
    // A PNG checksum covers a chunk's type and data but not its length, so it starts at offset 12,
    // after signature and length. With a wrong one the head could be refused as damaged before its
    // size is ever judged.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(ihdr.data() + 12), static_cast<uInt>(ihdr.size() - 12)));
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((crc >> shift) & 0xFF);
    // The start of the first data chunk: where the reader stops reading the head.
    return ihdr + std::string("\0\0\0\0IDAT", 8);
}

TEST(StillImages, PicturesAboveThePixelBudgetAreRefusedBeforeDecoding) {
    const std::uint64_t saved = StillPixelBudget();
    // The budget is shared by the whole process, hence the saved value. 1000 lies just below the
    // 40 x 30 = 1200 pixels of the test pictures.
    SetStillPixelBudget(1000);
    std::string python = PillowPython();
    struct Case {
        std::string Name;
        std::string Bytes;
    };
    std::vector<Case> cases;
    // Without Pillow the list stays empty and the loop checks nothing, but the header case further
    // down still runs.
    if (!python.empty()) {
        const std::string folder = MakeTempFolder("quarnet-budget");
        RunProgram({python, "-c",
                    "import sys; from PIL import Image; im = Image.new('RGB', (40, 30)); "
                    "im.save(sys.argv[1] + '/a.png'); im.save(sys.argv[1] + '/a.webp')",
                    folder});
        cases.push_back({"png", ReadFile(folder + "/a.png")});
        cases.push_back({"webp", ReadFile(folder + "/a.webp")});
        RemoveTree(folder);
    }
    for (const Case& c : cases) {
        ASSERT_FALSE(c.Bytes.empty()) << c.Name;
        TBitmap bitmap;
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.Bytes.data());
        try {
            if (c.Name == "png")
                DecodePng(data, c.Bytes.size(), bitmap);
            else
                DecodeWebP(data, c.Bytes.size(), bitmap);
            ADD_FAILURE() << c.Name << " above the budget decoded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find("40 by 30 pixels is above the budget of 1000 pixels"),
                      std::string::npos)
                << e.what();
        }
        // The refusal must come before the bitmap is given a size, so the caller's bitmap is still
        // empty.
        EXPECT_EQ(bitmap.GetWidth(), 0);
    }
    // The header case runs under the normal budget again, which 60000 x 60000 = 3.6 billion pixels
    // must exceed.
    SetStillPixelBudget(saved);
    // A header that claims 60000 by 60000 pixels: refused from the header.
    const std::string huge = PngHeader(60000, 60000);
    TBitmap bitmap;
    try {
        DecodePng(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size(), bitmap);
        ADD_FAILURE() << "a header alone decoded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(std::string(e.what()).find("60000 by 60000 pixels is above the budget"), std::string::npos)
            << e.what();
    }
}

TEST(StillImages, AChunkThatClaimsMoreThanTheFileIsRefusedBeforeItIsTaken) {
    // 103 bytes whose sPLT chunk claims 1.9 GB (found by the fuzzer): libpng
    // took the chunk's length in memory before reading it.
    const std::string bytes = ReadFile(std::string(QUARNET_SOURCE_DIR) + "/fuzz/png/crashers/splt-claims-2gb.png");
    // Pins the sample, so that a truncated or replaced file cannot pass by being refused for some
    // other reason.
    ASSERT_EQ(bytes.size(), 103u);
    const ChildPeak peak = PeakInChild([&] {
        TBitmap bitmap;
        try {
            DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), bitmap);
        } catch (const EInvalidGraphic&) {
            // Success needs both the exception and an untouched bitmap. Decoding without an
            // exception falls through to false.
            return bitmap.GetWidth() == 0;
        }
        return false;
    });
    ASSERT_TRUE(peak.Reported);
    EXPECT_TRUE(peak.Passed);
    // The limit is 64 MB, far above what refusing 103 bytes needs and far below the claimed 1.9
    // GB.
    EXPECT_LT(peak.GrownKB, 64 * 1024);
}

}  // namespace
}  // namespace quarnet::test
