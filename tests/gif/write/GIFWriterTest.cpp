// Writing whole images: the byte layouts, the version choice, the screen
// flags, and round trips read back by our reader and by giflib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "GiflibOracle.h"
#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Stream.h"
#include "support/TempFolder.h"

using quarnet::gif::test::GiflibDecode;

namespace {
using Bytes = std::vector<std::uint8_t>;

// Runs the whole writer into memory. An exception from the writer passes through to the caller,
// which the test with the wrong pixel relies on.
Bytes Save(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.TakeBytes();
}

std::unique_ptr<TGIFImage> Load(const Bytes& bytes) {
    auto image = std::make_unique<TGIFImage>();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    image->LoadFromStream(stream);
    return image;
}

// Copies the pixels, so the result may outlive the frame and two frames can be compared with ==.
Bytes PixelsOf(TGIFSubImage& frame) {
    return Bytes(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize);
}

// A frame of the given place and size with `colors` grey entries in its
// local table (0: none), filled by fill(x, y).
template <class Fill>
TGIFSubImage* AddFrame(TGIFImage& image, int left, int top, int width, int height, int colors, bool interlaced,
                       Fill fill) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(left, top, width, height);
    // Entry i is (i, 255 - i, i / 2): entry 215 is (215, 40, 107). The channels differ, so a
    // swapped byte order shows up in the table test, which rebuilds the same values by hand.
    for (int i = 0; i < colors; ++i) frame->LocalColors.AppendColor(RGB(i, 255 - i, i / 2));
    // 0x40 is the interlace bit of the image descriptor. The fill below is the same either way.
    if (interlaced) frame->DescriptorFlags |= 0x40;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame->PixelRow(y)[x] = static_cast<std::uint8_t>(fill(x, y));
    TGIFSubImage* raw = frame.get();
    image.AppendFrame(frame.release());
    return raw;
}

}  // namespace

TEST(GIFWriter, BlankImageIsFourteenBytes) {
    TGIFImage image;
    TBitmap empty;
    image.Assign(empty);
    ASSERT_EQ(image.FrameCount(), 1);
    // A blank frame counts as a frame, so saving does not raise, yet it adds no bytes: 6 of
    // signature, 7 of screen descriptor and the closing 0x3B make 14.
    EXPECT_TRUE(image.Frame(0)->IsBlank());
    // No table anywhere: resolution -1 and size 0 come out as 0x70 and 7.
    EXPECT_EQ(Save(image), (Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x00, 0x00, 0x00, 0x00, 0x77, 0x00, 0x00, 0x3B}));
}

TEST(GIFWriter, ImageWithoutFramesRaisesBeforeWritingAnything) {
    TGIFImage image;
    TMemoryStream stream;
    try {
        image.SaveToStream(stream);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
    }
    // The version is settled before the first byte goes out, so a failed save leaves no
    // half-written header in the stream.
    EXPECT_EQ(stream.Size(), 0);
}

TEST(GIFWriter, VersionFollowsTheFrames) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 0, 0, 2, 2, 2, false, [](int x, int) { return x; });
    // The temporary Bytes lives until the end of the full expression, so the pointer from data()
    // is still valid while the string is built.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Save(image).data()), 6), "GIF87a");
    // A graphic control extension needs 89a.
    auto* control = new TGIFGraphicControlExtension(frame);
    frame->ExtensionList.Add(control);
    // The two bytes differ on purpose: the value must appear low byte first, as 34 12.
    control->DelayTime = 0x1234;
    const Bytes bytes = Save(image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 6), "GIF89a");
    // The extension stands in front of the descriptor: 21 F9 04 flags delay index 00.
    const Bytes ext(bytes.begin() + 13 + 0, bytes.begin() + 13 + 8);
    EXPECT_EQ(ext, (Bytes{0x21, 0xF9, 0x04, 0x00, 0x34, 0x12, 0x00, 0x00}));
    // A sorted header table alone does not (the version looks at frames only).
    TGIFImage plain;
    AddFrame(plain, 0, 0, 1, 1, 2, false, [](int, int) { return 0; });
    // A non-zero aspect ratio in the header is not enough to raise the version to 89a.
    plain.Header.AspectRatio = 49;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Save(plain).data()), 6), "GIF87a");
}

TEST(GIFWriter, TableOf216EntriesIsWrittenAs256) {
    TGIFImage image;
    // The pixels are 0, 70, 140 and 210, all within the 216 entries.
    AddFrame(image, 0, 0, 4, 1, 216, false, [](int x, int) { return x * 70; });
    const Bytes bytes = Save(image);
    // Header 13, descriptor 10 with flags 0x87, then 768 table bytes.
    ASSERT_GT(bytes.size(), 13u + 10u + 768u);
    // The top bit of 0x77 is clear: no global table follows, and the frame's descriptor starts
    // right at byte 13.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 4, 0, 1, 0, 0x77, 0, 0}));
    // Tables come in powers of two, so 216 is rounded up to 256 = 2 to the power 7 + 1. That gives
    // size bits 7, and with the table bit 0x87.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 23), (Bytes{0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0x87}));
    // The 216 entries as red, green, blue, then 40 zero triples.
    Bytes table;
    for (int i = 0; i < 216; ++i)
        table.insert(table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i / 2)});
    table.resize(768, 0);
    EXPECT_EQ(Bytes(bytes.begin() + 23, bytes.begin() + 23 + 768), table);
    EXPECT_EQ(bytes[23 + 768], 8);  // minimum code size
    EXPECT_EQ(bytes.back(), 0x3B);
}

TEST(GIFWriter, GlobalTableSizeBitsDescribeTheWrittenTable) {
    // A 4-entry global table and a frame with a 256-entry local one: the size
    // bits stay at the global table's (1: four entries), so readers find the
    // frame where it is.
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.Header.GlobalColors.AppendColor(RGB(60 * i, 0, 0));
    AddFrame(image, 0, 0, 8, 8, 0, false, [](int x, int y) { return (x + y) % 4; });
    // The largest index is 7 * 32 + 7 = 231, far outside the four global entries, so this frame
    // can only be right with its own table.
    AddFrame(image, 0, 0, 8, 8, 256, false, [](int x, int y) { return x * 32 + y; });
    const Bytes bytes = Save(image);
    EXPECT_EQ(bytes[10] & 0x80, 0x80);
    // Size bits n stand for 2 to the power n + 1 entries, so 1 means 4 entries or 12 bytes. With 7
    // here a reader would skip 768 bytes and run past the first frame.
    EXPECT_EQ(bytes[10] & 0x07, 1);
    EXPECT_EQ((bytes[10] >> 4) & 0x07, 7);  // the resolution may say 8 bits
    const auto theirs = GiflibDecode(bytes);
    ASSERT_EQ(theirs.Frames.size(), 2u);
    EXPECT_EQ(theirs.GlobalColors, 4);
    EXPECT_EQ(theirs.Frames[0].Pixels, PixelsOf(*image.Frame(0)));
    EXPECT_EQ(theirs.Frames[1].Pixels, PixelsOf(*image.Frame(1)));
    const auto ours = Load(bytes);
    ASSERT_EQ(ours->FrameCount(), 2);
    EXPECT_EQ(PixelsOf(*ours->Frame(1)), PixelsOf(*image.Frame(1)));
}

TEST(GIFWriter, DescriptorFlagsKeepInterlaceAndReservedBits) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 0, 0, 3, 3, 5, true, [](int x, int) { return x; });
    frame->DescriptorFlags |= 0x18 | 0x07;  // reserved bits and stale size bits
    frame->PrepareDescriptor();
    // Five colours are rounded up to 8, which is size bits 2; the stale 7 must be replaced and not
    // merely combined with it. Interlace and reserved bits pass through unchanged.
    EXPECT_EQ(frame->DescriptorFlags, 0x80 | 0x40 | 0x18 | 0x02);
    frame->LocalColors.Reset();
    frame->PrepareDescriptor();
    // Without a local table both the 0x80 bit and the size bits have to go, or a reader would take
    // pixel data for colours.
    EXPECT_EQ(frame->DescriptorFlags, 0x40 | 0x18);
}

TEST(GIFWriter, ExtensionsAreWrittenAsRead) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 0, 0, 2, 1, 2, false, [](int x, int) { return x; });
    auto* comment = new TGIFCommentExtension(frame);
    // A sub-block holds at most 255 bytes, so 300 characters are split into 255 and 45. The empty
    // line must produce no block: a length of 0 would end the comment early.
    comment->CommentLines = {std::string(300, 'c'), "", "end"};
    frame->ExtensionList.Add(comment);
    auto* loop = new TGIFAppExtNSLoop(frame);
    loop->LoopCount = 3;
    // Four different bytes, so that the order 4, 3, 2, 1 in the file can be checked.
    loop->BufferSize = 0x01020304;
    frame->ExtensionList.Add(loop);
    auto* text = new TGIFTextExtension(frame);
    text->GridWidth = 40;
    text->TextForeground = 1;
    text->TextLines = {"hi"};
    frame->ExtensionList.Add(text);
    auto* unknown = new TGIFUnknownAppExtension(frame);
    const char id[] = "QUARNETX1.0";
    // Copies 11 characters and leaves out the literal's closing zero; 11 is also the length byte
    // written in front of them.
    std::copy(id, id + 11, unknown->Identifier.begin());
    auto block = std::make_unique<TGIFBlock>(3);
    block->DataBytes = {7, 8, 9};
    unknown->DataBlocks.push_back(std::move(block));
    frame->ExtensionList.Add(unknown);

    const Bytes bytes = Save(image);
    Bytes want = {0x21, 0xFE, 255};
    want.insert(want.end(), 255, 'c');
    want.push_back(45);
    want.insert(want.end(), 45, 'c');
    want.insert(want.end(), {3, 'e', 'n', 'd', 0});
    want.insert(want.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
    // Two sub-blocks: length 3, id 1 and the loop count as 3, 0; then length 5, id 2 and the
    // buffer size. The final 0 ends the extension.
    want.insert(want.end(), {3, 1, 3, 0, 5, 2, 4, 3, 2, 1, 0});
    // The 12 bytes are left, top, width 40 and height with two bytes each, then cell width, cell
    // height, foreground 1 and background 0. The text follows as a sub-block of its own.
    want.insert(want.end(), {0x21, 0x01, 12, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 1, 0, 2, 'h', 'i', 0});
    want.insert(want.end(), {0x21, 0xFF, 11});
    want.insert(want.end(), id, id + 11);
    want.insert(want.end(), {3, 7, 8, 9, 0});
    // Guards the iterator range below, which would run past the end of a shorter file.
    ASSERT_GE(bytes.size(), 13 + want.size());
    // The table is local, so the extensions begin directly after the 13 header bytes, in the order
    // in which they were added.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 13 + static_cast<std::ptrdiff_t>(want.size())), want);

    // Read back by our reader: the same extensions, the same values.
    const auto back = Load(bytes);
    ASSERT_EQ(back->FrameCount(), 1);
    ASSERT_EQ(back->Frame(0)->ExtensionList.Count(), 4);
    // Saving the loaded image again compares all written fields at once, without listing them.
    EXPECT_EQ(Save(*back), bytes);
}

TEST(GIFWriter, WrongPixelRaisesColourNotInTable) {
    TGIFImage image;
    // The pixels are 0, 1, 2 and 3, and index 3 is one past the table. It must raise even though
    // three entries would be padded to four in the file.
    AddFrame(image, 0, 0, 2, 2, 3, false, [](int x, int y) { return x + 2 * y; });
    EXPECT_THROW(Save(image), GIFException);
}

TEST(GIFWriter, ProgressReportsSavingForEveryFrame) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i) AddFrame(image, 0, 0, 2, 2, 2, false, [](int x, int) { return x; });
    std::vector<std::pair<TProgressStage, int>> reports;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, int percent, bool, const TRect&, const std::string& msg) {
        // Other operations may report through the same handler, so only the saving messages are
        // collected.
        if (msg == "Saving...") reports.emplace_back(stage, percent);
    };
    Save(image);
    // One running report per finished frame: 1 of 3 is 33, 2 of 3 is 66.7 and rounds to 67.
    const std::vector<std::pair<TProgressStage, int>> want = {
        {psStarting, 0}, {psRunning, 33}, {psRunning, 67}, {psRunning, 100}, {psEnding, 100}};
    EXPECT_EQ(reports, want);
}

TEST(GIFWriter, RunLengthCodingReadsBackTheSame) {
    TGIFImage image;
    // Must be set before saving. It changes how the pixels are coded, but the result has to stay
    // readable for any GIF decoder, hence the check with giflib as well.
    image.DataCoding = cdRLE;
    TGIFSubImage* frame =
        AddFrame(image, 0, 0, 300, 200, 16, false, [](int x, int y) { return (x / 37 + y / 11) % 16; });
    const Bytes bytes = Save(image);
    // The loaded image is a temporary; PixelsOf copies its pixels before it goes away.
    EXPECT_EQ(PixelsOf(*Load(bytes)->Frame(0)), PixelsOf(*frame));
    EXPECT_EQ(GiflibDecode(bytes).Frames.at(0).Pixels, PixelsOf(*frame));
}

// One writer case. Either Colors or GlobalColors must be above 0: the test takes pixel values
// modulo that number, and 0 in both would divide by zero.
struct ImageCase {
    int Width, Height;
    int Colors;  // local table entries; 0: a global table of GlobalColors
    int GlobalColors;
    bool Interlaced;
    int Frames;
};
// A failing case names itself in the test's output.
void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.Width << "x" << c.Height << ", " << c.Colors << " local / " << c.GlobalColors << " global colours"
         << (c.Interlaced ? ", interlaced" : "") << ", " << c.Frames << " frames";
}

class WriterRoundTrip : public ::testing::TestWithParam<ImageCase> {};

TEST_P(WriterRoundTrip, OurReaderAndGiflibAgree) {
    const ImageCase c = GetParam();
    TGIFImage image;
    for (int i = 0; i < c.GlobalColors; ++i) image.Header.GlobalColors.AppendColor(RGB(i, i, i));
    // The seed depends only on the size, so a failing case fails again with the same pixels; 640
    // by 480 gives 640 * 31 + 480 = 20320.
    std::mt19937 random(static_cast<unsigned>(c.Width * 31 + c.Height));
    const int limit = c.Colors > 0 ? c.Colors : c.GlobalColors;
    for (int f = 0; f < c.Frames; ++f) {
        // Even frames are noise, with few repeats to compress; odd frames are bands with long
        // repeats. A case with a single frame gets noise only.
        const bool noisy = f % 2 == 0;
        AddFrame(image, f * 3, f * 2, c.Width, c.Height, c.Colors, c.Interlaced, [&](int x, int y) {
            return noisy ? static_cast<int>(random() % static_cast<unsigned>(limit)) : (x / 5 + y / 3) % limit;
        });
    }
    // Both readers get the same bytes. Giflib shows that the file is valid for others, where our
    // reader alone might share a mistake with our writer.
    const Bytes bytes = Save(image);
    const auto theirs = GiflibDecode(bytes);
    const auto ours = Load(bytes);
    ASSERT_EQ(theirs.Frames.size(), static_cast<std::size_t>(c.Frames));
    ASSERT_EQ(ours->FrameCount(), c.Frames);
    for (int f = 0; f < c.Frames; ++f) {
        // Both readers must return the rows in the frame's own order, so for interlaced cases this
        // also checks that the passes are put back in place.
        const Bytes want = PixelsOf(*image.Frame(f));
        EXPECT_EQ(theirs.Frames[static_cast<std::size_t>(f)].Pixels, want) << "giflib, frame " << f;
        EXPECT_EQ(PixelsOf(*ours->Frame(f)), want) << "ours, frame " << f;
        EXPECT_EQ(theirs.Frames[static_cast<std::size_t>(f)].Interlaced, c.Interlaced);
        // Each frame was placed at f * 3, so frame 2 has to come back with Left at 6.
        EXPECT_EQ(ours->Frame(f)->Left, f * 3);
    }
}

// Sizes and tables at the edges: one pixel, interlaced heights of 2 and 3 where some of the four
// passes have no rows, and table sizes such as 3, 7, 129 and 200 that are no power of two. 129 is
// the smallest that needs 256 entries.
INSTANTIATE_TEST_SUITE_P(Images, WriterRoundTrip,
                         ::testing::Values(ImageCase{1, 1, 2, 0, false, 1}, ImageCase{2, 2, 0, 2, true, 1},
                                           ImageCase{5, 3, 3, 0, true, 2}, ImageCase{17, 4, 0, 16, true, 3},
                                           ImageCase{64, 9, 7, 0, false, 1}, ImageCase{100, 100, 0, 256, true, 2},
                                           ImageCase{255, 13, 129, 0, false, 1}, ImageCase{640, 480, 256, 0, false, 1},
                                           ImageCase{333, 257, 200, 0, true, 2}, ImageCase{1024, 3, 0, 32, true, 1}));

TEST(GIFWriter, RealPicturesSurviveRewriting) {
    // Pictures made by ImageMagick at test time, read by us, written by us,
    // read back by both readers.
    if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
    // A folder of its own: other test runs may be at this test too.
    const quarnet::test::TempFolder temp("quarnet-gif-write");
    const std::filesystem::path& dir = temp.Path();
    struct Picture {
        const char* Source;
        const char* Size;
        bool Interlaced;
    };
    const Picture pictures[] = {{"rose:", "70x46", false},      {"logo:", "640x480", true},
                                {"logo:", "301x227", false},    {"wizard:", "97x131", true},
                                {"granite:", "128x128", false}, {"netscape:", "216x144", true},
                                {"rose:", "3x2", true}};
    std::vector<std::string> commands;
    // The "!" makes ImageMagick use the exact size and ignore the picture's proportions. Each
    // command ends in a space because the output file's name is appended in the loop below.
    for (const auto& p : pictures)
        commands.push_back(std::string("convert ") + p.Source + " -resize " + p.Size + "! " +
                           (p.Interlaced ? "-interlace GIF " : ""));
    // Animated, with delays, disposal, a loop count and transparency.
    commands.push_back(
        "convert -dispose previous -delay 20 rose: '(' rose: -negate -transparent black ')' "
        "'(' rose: -crop 30x20+10+10 ')' -loop 3 ");
    for (const auto& command0 : commands) {
        // Every command writes to the same file, so each round replaces the picture of the round
        // before.
        const auto file = dir / "in.gif";
        const std::string command = command0 + file.string();
        const char* source = command0.c_str();
        const char* size = "";
        // Has to stop the test: going on after a failed command could read the previous round's
        // picture and pass.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        TMemoryStream input;
        input.LoadFromFile(file.string());
        const Bytes original(input.Memory(), input.Memory() + input.Size());
        const auto image = Load(original);
        ASSERT_GE(image->FrameCount(), 1);
        const Bytes rewritten = Save(*image);
        const auto theirs = GiflibDecode(rewritten);
        const auto ours = Load(rewritten);
        // Checked before the loop, which indexes the frames of both readings by the original's
        // count.
        ASSERT_EQ(theirs.Frames.size(), static_cast<std::size_t>(image->FrameCount()));
        for (int f = 0; f < image->FrameCount(); ++f) {
            const Bytes want = PixelsOf(*image->Frame(f));
            EXPECT_EQ(theirs.Frames[static_cast<std::size_t>(f)].Pixels, want) << source << size;
            EXPECT_EQ(PixelsOf(*ours->Frame(f)), want) << source << size;
        }
        // The first reading agrees with giflib too, and the extensions come
        // through: rewriting what we wrote changes nothing.
        EXPECT_EQ(GiflibDecode(original).Frames.at(0).Pixels, PixelsOf(*image->Frame(0)));
        // Compared with our first output and not with the original, since another encoder may code
        // the same pixels in different bytes.
        EXPECT_EQ(Save(*ours), rewritten);
    }
}
