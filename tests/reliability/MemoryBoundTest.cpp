// What one small picture may make the program hold: at most 64 times its
// file size, plus 8 bytes per pixel of its logical screen, plus 50 MB, as
// the peak of a child process (the command run as a user runs it, or the
// codec's road measured in a forked child from a reset peak).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"
#include "support/ChildPeak.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::initializer_list<int> values) {
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
}
void PutWord(Bytes& b, int v) { Put(b, {v & 0xFF, (v >> 8) & 0xFF}); }

// "GIF89a", the screen and a 2-entry global table.
Bytes Header(int width, int height) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(b, width);
    PutWord(b, height);
    Put(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    return b;
}

// The image data of count pixels of colour 0, coded as an encoder that
// always takes the longest string in its table codes it (code size 2): the
// strongest compression LZW gives, about 2700 pixels a byte.
Bytes ConstantImageData(std::uint64_t count) {
    const int clear = 4, end = 5;
    Bytes data;
    std::uint32_t buffer = 0;
    int bits = 0, width = 3, next = end + 1, limit = 1 << width;
    auto emit = [&](int code) {
        buffer |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            data.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
        if (next >= limit && code <= 4095) limit = 1 << ++width;
    };
    // Codes by run length: length 1 is code 0, length k (k >= 2) is code
    // end + k - 1 while the table lasts.
    auto codeOf = [&](std::uint64_t length) { return length == 1 ? 0 : static_cast<int>(end + length - 1); };
    emit(clear);
    std::uint64_t longest = 1, current = 1, left = count - 1;
    while (left > 0) {
        if (current < longest) {
            const std::uint64_t step = std::min(longest - current, left);
            current += step;
            left -= step;
            continue;
        }
        emit(codeOf(current));
        if (next >= 4095) {
            emit(clear);
            next = end + 1;
            width = 3;
            limit = 1 << width;
            longest = 1;
        } else {
            ++next;
            longest = current + 1;
        }
        current = 1;
        --left;
    }
    emit(codeOf(current));
    emit(end);
    if (bits > 0) data.push_back(static_cast<std::uint8_t>(buffer));
    Bytes blocks = {2};
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        blocks.push_back(static_cast<std::uint8_t>(n));
        blocks.insert(blocks.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                      data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    blocks.push_back(0);
    return blocks;
}

Bytes Frame(int left, int top, int width, int height) {
    Bytes b = {0x2C};
    PutWord(b, left);
    PutWord(b, top);
    PutWord(b, width);
    PutWord(b, height);
    Put(b, {0});
    const Bytes data = ConstantImageData(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// 20 MB of 4-byte blank frames: an empty comment and a zero byte each.
Bytes BlankFrames() {
    Bytes file = Header(1, 1);
    for (int i = 0; i < 5'000'000; ++i) Put(file, {0x21, 0xFE, 0, 0});
    Put(file, {0x3B});
    return file;
}

// 35 bytes: a screen at the pixel budget (11585 x 11585) with a 1 x 1 frame.
Bytes BudgetScreen() {
    Bytes file = Header(11585, 11585);
    const Bytes frame = Frame(0, 0, 1, 1);
    file.insert(file.end(), frame.begin(), frame.end());
    Put(file, {0x3B});
    return file;
}

// A frame at the pixel budget lying wholly off a 1 x 1 screen (91 KB).
Bytes OffScreenFrame() {
    Bytes file = Header(1, 1);
    const Bytes frame = Frame(20000, 20000, 11585, 11585);
    file.insert(file.end(), frame.begin(), frame.end());
    Put(file, {0x3B});
    return file;
}

// 300 flat frames of a 2000 x 2000 screen, about 1.5 KB each (450 KB).
Bytes FlatFrames() {
    Bytes file = Header(2000, 2000);
    const Bytes frame = Frame(0, 0, 2000, 2000);
    for (int i = 0; i < 300; ++i) file.insert(file.end(), frame.begin(), frame.end());
    Put(file, {0x3B});
    return file;
}

// 1000 frames of zero size (they take the 1000 x 1000 screen's), 12 bytes each.
Bytes ZeroSizeFrames() {
    Bytes file = Header(1000, 1000);
    for (int i = 0; i < 1000; ++i) {
        Put(file, {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Put(file, {2, 0});
    }
    Put(file, {0x3B});
    return file;
}

struct Picture {
    const char* Name;
    Bytes (*Make)();
    std::uint64_t ScreenPixels;
};

const Picture Pictures[] = {
    {"blank-frames.gif", BlankFrames, 1},
    {"budget-screen.gif", BudgetScreen, std::uint64_t{11585} * 11585},
    {"off-screen-frame.gif", OffScreenFrame, 1},
    {"flat-frames.gif", FlatFrames, std::uint64_t{2000} * 2000},
    {"zero-size-frames.gif", ZeroSizeFrames, std::uint64_t{1000} * 1000},
};

std::uint64_t BoundKB(std::uint64_t fileBytes, std::uint64_t screenPixels) {
    return (64 * fileBytes + 8 * screenPixels) / 1024 + std::uint64_t{50} * 1024;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

struct Outcome {
    int Exit = -1;
    long PeakKB = -1;
    std::string Err;
};

// Runs the program with stdout thrown away; the child's own peak comes from
// wait4, so nothing of this process counts.
Outcome RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
    const std::string errPath = (scratch / "stderr").string();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return outcome;
    outcome.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.PeakKB = usage.ru_maxrss;
    std::ifstream in(errPath);
    outcome.Err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

}  // namespace

TEST(MemoryBound, EveryCommandOnEveryCase) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are not the program's";
    struct Command {
        std::vector<std::string> Arguments;  // FILE, OUT and FOLDER are filled in
        bool Folder;                         // runs on a folder holding the picture alone
    };
    const std::vector<Command> commands = {
        {{"gif", "info", "FILE"}, false},
        {{"gif", "info", "--json", "FILE"}, false},
        {{"gif", "render", "FILE", "-o", "OUT"}, false},
        {{"gallery", "-q", "FOLDER"}, true},
    };
    // What each command must say (exit code and the start of its line);
    // a picture the gallery cannot read becomes a copy, as any damaged one.
    struct Expected {
        const char* Picture;
        const char* Command;
        int Exit;
        const char* Message;
    };
    const Expected expected[] = {
        {"blank-frames.gif", "info", 1, "quarnet: Too many GIF frames: more than 65536 frames per image"},
        {"blank-frames.gif", "render", 1, "quarnet: Too many GIF frames"},
        {"blank-frames.gif", "gallery", 0, ""},
        {"budget-screen.gif", "info", 0, ""},
        {"budget-screen.gif", "render", 0, ""},
        {"budget-screen.gif", "gallery", 0, ""},
        {"off-screen-frame.gif", "info", 1, "quarnet: GIF frames too far outside the logical screen"},
        {"off-screen-frame.gif", "render", 1, "quarnet: GIF frames too far outside the logical screen"},
        {"off-screen-frame.gif", "gallery", 0, ""},
        {"flat-frames.gif", "info", 1, "quarnet: GIF frames too large for their data"},
        {"flat-frames.gif", "render", 1, "quarnet: GIF frames too large for their data"},
        {"flat-frames.gif", "gallery", 0, ""},
        {"zero-size-frames.gif", "info", 1, "quarnet: GIF frames too large for their data"},
        {"zero-size-frames.gif", "render", 1, "quarnet: GIF frames too large for their data"},
        {"zero-size-frames.gif", "gallery", 0, ""},
    };
    for (const Picture& picture : Pictures) {
        quarnet::test::TempFolder scratch("memory-bound");
        const fs::path folder = scratch.Path() / "pictures";
        fs::create_directory(folder);
        const Bytes bytes = picture.Make();
        const fs::path file = folder / picture.Name;
        WriteFile(file, bytes);
        const std::uint64_t bound = BoundKB(bytes.size(), picture.ScreenPixels);
        for (const Command& command : commands) {
            std::vector<std::string> arguments = {QUARNET_PROGRAM};
            for (const std::string& a : command.Arguments)
                arguments.push_back(a == "FILE"     ? file.string()
                                    : a == "OUT"    ? (scratch.Path() / "out.bmp").string()
                                    : a == "FOLDER" ? folder.string()
                                                    : a);
            const std::string name = command.Arguments[0] == "gallery" ? "gallery" : command.Arguments[1];
            SCOPED_TRACE(std::string(picture.Name) + ": " + command.Arguments[0] + " " + command.Arguments[1] +
                         (command.Arguments.size() > 3 && command.Arguments[2] == "--json" ? " --json" : ""));
            const Outcome outcome = RunProgram(arguments, scratch.Path());
            for (const Expected& e : expected) {
                if (picture.Name != std::string(e.Picture) || name != e.Command) continue;
                EXPECT_EQ(outcome.Exit, e.Exit) << outcome.Err;
                EXPECT_EQ(outcome.Err.rfind(e.Message, 0), 0u) << outcome.Err;
            }
            ASSERT_GT(outcome.PeakKB, 0);
            EXPECT_LE(static_cast<std::uint64_t>(outcome.PeakKB), bound)
                << "peak KB for a file of " << bytes.size() << " bytes";
        }
    }
}

namespace {
// The peak growth in KB of road run in a child from a reset peak, or -1
// when the road failed.
long PeakGrowthKB(const std::function<void()>& road) {
    const quarnet::test::ChildPeak peak = quarnet::test::PeakInChild([&] {
        road();
        return true;
    });
    return peak.Reported && peak.Passed ? peak.GrownKB : -1;
}
}  // namespace

TEST(MemoryBound, RenderingTheBudgetScreenHoldsOneScreenBitmap) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are not the program's";
    quarnet::test::TempFolder scratch("memory-bound");
    const Bytes bytes = BudgetScreen();
    const std::uint64_t screen = std::uint64_t{11585} * 11585;
    const std::string out = (scratch.Path() / "out.bmp").string();
    // The road of gif render, the bitmap written straight to its file.
    const long grown = PeakGrowthKB([&] {
        TGIFImage image;
        TReadOnlyMemoryStream in(bytes.data(), bytes.size());
        image.LoadFromStream(in);
        TBitmap bitmap;
        bitmap.Assign(image);
        TFileStream file(out, fmCreate);
        bitmap.SaveToStream(file);
    });
    ASSERT_GE(grown, 0);
    EXPECT_LE(static_cast<std::uint64_t>(grown), BoundKB(bytes.size(), screen));
    // One 32-bit screen and no second one (cache and copy).
    EXPECT_LT(static_cast<std::uint64_t>(grown), (5 * screen) / 1024);
    EXPECT_EQ(fs::file_size(out), 54 + 4 * screen);

    // The gallery's road: the first frame scaled into a thumbnail, no
    // screen-sized bitmap at all.
    const long thumb = PeakGrowthKB([&] {
        TGIFImage image;
        TReadOnlyMemoryStream in(bytes.data(), bytes.size());
        image.LoadFromStream(in);
        TBitmap scaled(212, 212, pf24bit);
        image.StretchRendered(scaled, Rect(0, 0, 212, 212), scaled.Canvas().ClipRect());
    });
    ASSERT_GE(thumb, 0);
    EXPECT_LT(thumb, 20 * 1024);
}

// --- One memory budget for the whole gallery run, and files read in blocks

namespace {
// An RLE8 BMP of width x height whose data ends at once (every pixel 0):
// a thousand bytes that decode to width x height bytes, and three times
// that for its JPEG copy.
Bytes EmptyRle8(std::uint32_t width, std::uint32_t height) {
    Bytes b = {'B', 'M'};
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    auto put32 = [&](std::uint32_t v) {
        Put(b, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
    };
    put32(offset + 2);
    put32(0);
    put32(offset);
    put32(40);
    put32(width);
    put32(height);
    PutWord(b, 1);
    PutWord(b, 8);
    put32(1);  // RLE8
    put32(2);
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    for (int i = 0; i < 256; ++i) Put(b, {i, i, i, 0});
    Put(b, {0, 1});  // end of bitmap
    return b;
}
}  // namespace

TEST(MemoryBound, TheWorkersOfAGalleryRunShareOneBudget) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are not the program's";
    quarnet::test::TempFolder scratch("memory-bound");
    const fs::path folder = scratch.Path() / "pictures";
    fs::create_directory(folder);
    // Each about 100 MB while it is converted and reduced.
    for (int i = 0; i < 6; ++i) WriteFile(folder / ("big" + std::to_string(i) + ".bmp"), EmptyRle8(4096, 4096));
    struct Case {
        const char* Memory;
        const char* Road;
        long AtMostKB;
        long AtLeastKB;
    };
    // Unbounded, six workers hold six pictures at once; within 160 MB,
    // one at a time (a picture above the budget runs alone), also when the
    // run writes the module's bytes.
    for (const Case& c :
         {Case{"0", "--stop-on-error", 0, 300 * 1024L}, Case{"160", "--stop-on-error", (160 + 64) * 1024L, 0},
          Case{"50", "--stop-on-error", (50 + 64) * 1024L, 0}, Case{"160", "--exact", (160 + 64) * 1024L, 0}}) {
        SCOPED_TRACE(std::string("--memory ") + c.Memory + " " + c.Road);
        fs::remove_all(folder / "Thumb");
        for (int i = 0; i < 6; ++i) fs::remove(folder / ("big" + std::to_string(i) + ".jpg"));
        const Outcome outcome =
            RunProgram({QUARNET_PROGRAM, "gallery", "-q", "--jobs", "6", "--memory", c.Memory, c.Road, folder.string()},
                       scratch.Path());
        EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
        EXPECT_TRUE(fs::exists(folder / "Thumb" / "t_big5.jpg"));
        if (c.AtMostKB > 0) {
            EXPECT_LE(outcome.PeakKB, c.AtMostKB);
        }
        if (c.AtLeastKB > 0) {
            EXPECT_GE(outcome.PeakKB, c.AtLeastKB);
        }
    }
}

TEST(MemoryBound, ALargeFileIsCopiedInBlocksOrRefusedOverTheLimit) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are not the program's";
    quarnet::test::TempFolder scratch("memory-bound");
    const fs::path folder = scratch.Path() / "pictures";
    fs::create_directory(folder);
    // A 64 x 48 JPEG picture with 80 MB of zeros behind it (sparse where
    // the file system allows): a small picture, copied as its thumbnail.
    {
        TBitmap bitmap(64, 48, pf24bit);
        TJPEGImage jpeg;
        jpeg.Assign(bitmap);
        jpeg.SaveToFile((folder / "padded.jpg").string());
    }
    constexpr std::uintmax_t Size = 80u << 20;
    fs::resize_file(folder / "padded.jpg", Size);
    const Outcome copied =
        RunProgram({QUARNET_PROGRAM, "gallery", "-q", "--max-file", "0", folder.string()}, scratch.Path());
    EXPECT_EQ(copied.Exit, 0) << copied.Err;
    EXPECT_EQ(fs::file_size(folder / "Thumb" / "t_padded.jpg"), Size);
    EXPECT_LE(copied.PeakKB, 40 * 1024);
    fs::remove_all(folder / "Thumb");

    const Outcome refused = RunProgram(
        {QUARNET_PROGRAM, "gallery", "-q", "--lang", "en", "--max-file", "79", folder.string()}, scratch.Path());
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_NE(refused.Err.find("padded.jpg: the file has 80 MB, more than the limit of 79 MB for one picture"),
              std::string::npos)
        << refused.Err;
    EXPECT_FALSE(fs::exists(folder / "Thumb" / "t_padded.jpg"));
    EXPECT_LE(refused.PeakKB, 40 * 1024);
}
