// The command line's GIF thumbnails: smooth colours on a palette of their
// own, transparency kept, animations kept frame by frame (fixtures written
// by Pillow, thumbnails read back by our codec and by Pillow).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "RunProgram.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"

namespace quarnet::test {
namespace {

const std::string Program = QUARNET_PROGRAM;

std::string PillowPython() {
    for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (::access(python, X_OK) == 0 && RunProgram({python, "-c", "import PIL"}).ExitCode == 0) return python;
    return {};
}

std::unique_ptr<TGIFImage> LoadGif(const std::string& file) {
    auto gif = std::make_unique<TGIFImage>();
    gif->LoadFromFile(file);
    return gif;
}

// The largest difference of one channel between neighbours, across rows and down columns.
int LargestStep(const TBitmap& bitmap) {
    int largest = 0;
    const auto channels = [](TColor c) {
        return std::array<int, 3>{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    };
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const auto here = channels(bitmap.GetPixel(x, y));
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (x + dx >= bitmap.GetWidth() || y + dy >= bitmap.GetHeight()) continue;
                const auto there = channels(bitmap.GetPixel(x + dx, y + dy));
                for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(here[c] - there[c]));
            }
        }
    return largest;
}

class GalleryGif : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = PillowPython();
        if (python_.empty()) GTEST_SKIP() << "no Python with Pillow to write the fixtures";
        folder_ = MakeTempFolder("quarnet-gifs");
    }
    void TearDown() override {
        if (!folder_.empty()) RemoveTree(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    void Pillow(const std::string& script) {
        ASSERT_EQ(RunProgram(
                      {python_, "-c", "import sys\nfrom PIL import Image\nout = sys.argv[1] + '/'\n" + script, folder_})
                      .ExitCode,
                  0);
    }
    std::string python_, folder_;
};

TEST_F(GalleryGif, GradientKeepsItsLevelsAndTransparencyStays) {
    // 256 greys, each 2 pixels wide (one level a step), and a picture whose
    // border is transparent.
    Pillow(R"(
im = Image.new("L", (512, 100))
im.putdata([x // 2 for y in range(100) for x in range(512)])
im.save(out + "grey.gif")
p = Image.new("P", (400, 400), 0)
p.putpalette([0, 0, 0] + [200, 40, 40] * 255)
p.paste(1, (50, 50, 350, 350))
p.save(out + "framed.gif", transparency=0)
)");
    ASSERT_EQ(RunProgram({Program, "gallery", "-q", folder_}).ExitCode, 0);
    const auto thumb = LoadGif(Path("Thumb/t_grey.gif"));
    ASSERT_EQ(thumb->GetWidth(), 255);
    ASSERT_EQ(thumb->GetHeight(), 49);
    EXPECT_LE(LargestStep(*thumb->GetRenderedBitmap()), 2);
    const std::size_t smooth = ReadFile(Path("Thumb/t_grey.gif")).size();

    const auto framed = LoadGif(Path("Thumb/t_framed.gif"));
    ASSERT_EQ(framed->FrameCount(), 1);
    const TGIFSubImage& frame = *framed->Frame(0);
    ASSERT_NE(frame.ControlExtension, nullptr);
    ASSERT_TRUE(frame.ControlExtension->GetTransparentFlag());
    const int clear = frame.ControlExtension->GetTransparentIndex();
    EXPECT_EQ(frame.PixelData[0], clear) << "the transparent corner";
    EXPECT_NE(frame.PixelData[static_cast<std::size_t>(frame.Height / 2) * frame.Width + frame.Width / 2], clear);

    // The module's thumbnail: five bands on the cube; ours at most 3 times its bytes.
    ASSERT_EQ(RunProgram({Program, "gallery", "-q", "--exact", folder_}).ExitCode, 0);
    EXPECT_GE(LargestStep(*LoadGif(Path("Thumb/t_grey.gif"))->GetRenderedBitmap()), 51);
    EXPECT_LE(smooth, 3 * ReadFile(Path("Thumb/t_grey.gif")).size());
}

TEST_F(GalleryGif, AnimationKeepsItsFramesDelaysAndLoops) {
    // Three frames with their own delays; the second a yellow patch over
    // the first (Pillow writes it as a small frame) put back afterwards.
    Pillow(R"(
first = Image.new("RGB", (400, 300))
first.putdata([(255 - y * 255 // 299, 0, y * 255 // 299) for y in range(300) for x in range(400)])
patched = first.copy()
patched.paste((255, 255, 0), (150, 100, 250, 200))
green = Image.new("RGB", (400, 300), (0, 128, 0))
first.save(out + "anim.gif", save_all=True, append_images=[patched, green], duration=[70, 120, 250], loop=4,
           disposal=[1, 3, 1])
)");
    const auto source = LoadGif(Path("anim.gif"));
    ASSERT_EQ(source->FrameCount(), 3);
    ASSERT_EQ(RunProgram({Program, "gallery", "-q", folder_}).ExitCode, 0);

    // Our codec.
    const auto thumb = LoadGif(Path("Thumb/t_anim.gif"));
    ASSERT_EQ(thumb->FrameCount(), 3);
    EXPECT_EQ(thumb->GetWidth(), 282);
    EXPECT_EQ(thumb->GetHeight(), 212);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(thumb->Frame(i)->ControlExtension, nullptr) << i;
        EXPECT_EQ(thumb->Frame(i)->ControlExtension->DelayTime, source->Frame(i)->ControlExtension->DelayTime) << i;
    }
    const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(thumb->Frame(0)->ExtensionList.Extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount, 4);

    // Pillow: frames, delays in milliseconds, loop count, and what each frame shows.
    const auto pillow = RunProgram({python_, "-c", R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.n_frames, im.info.get("loop"))
for i in range(im.n_frames):
    im.seek(i)
    rgb = im.convert("RGBA")
    print(im.info.get("duration"), rgb.getpixel((140, 105)), rgb.getpixel((10, 10)))
)",
                                    Path("Thumb/t_anim.gif")});
    ASSERT_EQ(pillow.ExitCode, 0) << pillow.Err;
    std::istringstream lines(pillow.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "3 4");
    std::vector<std::string> frames;
    while (std::getline(lines, line)) frames.push_back(line);
    ASSERT_EQ(frames.size(), 3u) << pillow.Out;
    // Yellow in the middle only while the patch is shown; green at the end.
    EXPECT_EQ(frames[0].rfind("70 ", 0), 0u) << frames[0];
    EXPECT_EQ(frames[0].find("(255, 255, 0, 255)"), std::string::npos) << frames[0];
    EXPECT_EQ(frames[1].rfind("120 (255, 255, 0, 255)", 0), 0u) << frames[1];
    EXPECT_EQ(frames[2].rfind("250 ", 0), 0u) << frames[2];
    EXPECT_NE(frames[2].find("(0, 128, 0, 255)"), std::string::npos) << frames[2];
}

TEST_F(GalleryGif, AnimationPastTheFrameLimitGetsItsFirstFrame) {
    Pillow(R"(
frames = [Image.new("L", (320, 20), i % 256) for i in range(501)]
frames[0].save(out + "long.gif", save_all=True, append_images=frames[1:], duration=20)
)");
    ASSERT_EQ(LoadGif(Path("long.gif"))->FrameCount(), 501);
    ASSERT_EQ(RunProgram({Program, "gallery", "-q", folder_}).ExitCode, 0);
    const auto thumb = LoadGif(Path("Thumb/t_long.gif"));
    EXPECT_EQ(thumb->FrameCount(), 1);
    EXPECT_EQ(thumb->GetWidth(), 226);
}

}  // namespace
}  // namespace quarnet::test
