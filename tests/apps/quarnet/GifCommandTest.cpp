// quarnet gif info and gif decode, run as a user runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RunProgram.h"

using quarnet::test::RunProgram;

namespace {
// Runs the gif tools of the built program as child processes and checks the exit code, both output
// streams and the files they write. The simpler tests read stored GIF files; the long one builds
// its own with Fixture, so that the expected value of each field can be worked out from the bytes
// put in. Exit code 2 stands for wrong arguments and 1 for a file or frame that cannot be used,
// and in both cases standard output is expected to stay empty where it is checked.
const std::string Program = QUARNET_PROGRAM;
const std::string Data = std::string(QUARNET_TEST_DATA) + "/gif/";
}  // namespace

TEST(GifCommand, HelpListsTheTools) {
    const auto r = RunProgram({Program, "gif", "--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("info"), std::string::npos);
    EXPECT_NE(r.Out.find("decode"), std::string::npos);
}

TEST(GifCommand, BadArgumentsShowTheUsageOfTheToolMeant) {
    const std::string gif = Data + "one-pixel.gif";
    // Each row pairs the arguments with the start of the usage text expected. The last text is
    // also the beginning of the others, so that row alone does not show that the general usage was
    // printed.
    const struct {
        std::vector<std::string> Args;
        std::string Usage;
    } cases[] = {
        {{"decode", gif, "--frame", "x", "-o", "/dev/null"}, "Usage: quarnet gif decode "},
        {{"decode", gif, "--frame", "-1", "-o", "/dev/null"}, "Usage: quarnet gif decode "},
        {{"info"}, "Usage: quarnet gif info "},
        {{"render", gif}, "Usage: quarnet gif render "},
        {{"encode", gif, "--dither", "none", "-o", "/dev/null"}, "Usage: quarnet gif encode "},
        {{"bogus"}, "Usage: quarnet gif "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{Program, "gif"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 2) << c.Usage;
        EXPECT_EQ(r.Err.rfind("quarnet: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find(c.Usage), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

TEST(GifCommand, InfoJsonHoldsScreenFramesAndWarnings) {
    const auto r = RunProgram({Program, "gif", "info", "--json", Data + "extensions.gif"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto info = nlohmann::json::parse(r.Out);
    EXPECT_EQ(info["screen"]["width"], 2);
    // 0x81 has the top bit set for a global table, and its low three bits, 1, give 2 to the power
    // 1 + 1, the 4 colours checked next.
    EXPECT_EQ(info["screen"]["flags"], 0x81);
    EXPECT_EQ(info["global_colors"], 4);
    // The size checks are ASSERTs because indexing a const json array past its end is undefined,
    // so the test must stop before it reaches the elements.
    ASSERT_EQ(info["frames"].size(), 2u);  // the blank frame that holds the last comment counts
    const auto& first = info["frames"][0];
    EXPECT_EQ(first["transparent_index"], 2);
    EXPECT_EQ(first["delay"], 7);
    EXPECT_EQ(first["disposal"], 1);
    ASSERT_EQ(first["extensions"].size(), 5u);
    EXPECT_EQ(first["extensions"][1]["text"], "end");
    EXPECT_EQ(first["extensions"][2]["identifier"], "NETSCAPE2.0");
    EXPECT_EQ(first["extensions"][2]["loop_count"], 0);
    EXPECT_TRUE(info["frames"][1]["blank"].get<bool>());
    EXPECT_EQ(info["warnings"], nlohmann::json::array());
}

TEST(GifCommand, WarningsInOrderAndErrorsOnOneLine) {
    const std::string folder = quarnet::test::MakeTempFolder("gifinfo");
    // one-pixel.gif with a stray byte in place of the trailer.
    std::string bytes = quarnet::test::ReadFile(Data + "one-pixel.gif");
    // One wrong byte gives two warnings: it is no known block type, and the trailer it replaced is
    // missing. The comparison below also fixes their order.
    bytes.back() = 'X';
    quarnet::test::WriteFile(folder + "/odd.gif", bytes);
    auto r = RunProgram({Program, "gif", "info", "--json", folder + "/odd.gif"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(nlohmann::json::parse(r.Out)["warnings"],
              (nlohmann::json{"Unknown GIF block type", "Invalid Image trailer"}));
    r = RunProgram({Program, "gif", "info", folder + "/odd.gif"});
    EXPECT_NE(r.Out.find("warning: Unknown GIF block type\nwarning: Invalid Image trailer\n"), std::string::npos);

    r = RunProgram({Program, "gif", "info", Data + "crashers/huge-frame.gif"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err.rfind("quarnet: GIF frame too large: 65535 x 65535 pixels", 0), 0u) << r.Err;
    EXPECT_EQ(r.Out, "");

    r = RunProgram({Program, "gif", "decode", Data + "one-pixel.gif", "-o", folder + "/p.raw"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(quarnet::test::ReadFile(folder + "/p.raw"), std::string(1, '\x01'));
    // The number is well formed but the file has no such frame, so this is a failure with exit
    // code 1, not a usage error with 2.
    r = RunProgram({Program, "gif", "decode", Data + "one-pixel.gif", "--frame", "3", "-o", folder + "/q.raw"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "quarnet: frame 3 does not exist (the image has 1 frames)\n");
    quarnet::test::RemoveTree(folder);
}

namespace {
// A GIF built byte by byte, so every field `gif info` prints is known.
struct Fixture {
    std::string Bytes;
    // Keeps the low byte of each value, so numbers and character literals can be mixed in one
    // call.
    void Put(std::initializer_list<int> values) {
        for (int v : values) Bytes.push_back(static_cast<char>(v));
    }
    // GIF stores 16-bit numbers low byte first: 6 becomes 06 00. Values must lie between 0 and
    // 65535.
    void Word(int v) { Put({v & 0xFF, v >> 8}); }
    // Literals only, at a fixed width of 3 bits: a clear code before every
    // two pixels keeps the table below the point where codes widen.
    void ImageData(const std::vector<int>& pixels) {
        // The pixels must be 0 to 3. With a minimum code size of 2, codes 0 to 3 are the colours,
        // 4 is clear and 5 is the end.
        std::string data;
        unsigned buffer = 0;
        int count = 0;
        // Packs codes from the lowest bit up and writes a byte as soon as 8 bits are there. The
        // codes 4, 0, 1 fill 9 bits: 4 + 0 * 8 + 1 * 64 gives the byte 0x44, and one bit waits for
        // the next code.
        auto emit = [&](int code) {
            buffer |= static_cast<unsigned>(code) << count;
            count += 3;
            for (; count >= 8; count -= 8, buffer >>= 8) data.push_back(static_cast<char>(buffer & 0xFF));
        };
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // After a clear the first pixel adds no table entry and the second adds entry 6. A
            // third would add entry 7, and the reader would then expect 4-bit codes.
            if (i % 2 == 0) emit(4);
            emit(pixels[i]);
        }
        emit(5);
        // Without this the last bits are lost: 30 pixels make 46 codes with the clears and the
        // end, 138 bits, which is 17 bytes and 2 bits.
        if (count > 0) data.push_back(static_cast<char>(buffer & 0xFF));
        Put({2});
        // A block's length is a single byte, so a block may hold at most 255 bytes; 200 stays
        // below that. The zero after the loop ends the chain.
        for (std::size_t at = 0; at < data.size(); at += 200) {
            const std::string part = data.substr(at, 200);
            Put({static_cast<int>(part.size())});
            Bytes += part;
        }
        Put({0});
    }
};
}  // namespace

TEST(GifCommand, InfoShowsEveryFieldAndDecodeWritesTheFrameAsDisplayed) {
    Fixture f;
    f.Bytes = "GIF89a";
    f.Word(6);
    f.Word(5);
    f.Put({0xA1, 1, 49});  // global table of 4, colour resolution 3, background 1, aspect 49
    for (int i = 0; i < 4; ++i) f.Put({i * 60, 0, 0});
    // Frame 0: a loop count of 5, then transparency (index 3), disposal 2, delay 12.
    f.Put({0x21, 0xFF, 11});
    f.Bytes += "NETSCAPE2.0";
    f.Put({3, 1, 5, 0, 0});
    // 0x09 is 2 shifted left by two for the disposal, plus 1 for the transparency flag. The delay
    // 12 follows as a 16-bit number, then the index 3.
    f.Put({0x21, 0xF9, 4, 0x09, 12, 0, 3, 0});
    f.Put({0x2C});
    f.Word(0), f.Word(0), f.Word(6), f.Word(5), f.Put({0});
    std::vector<int> first(30);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<int>(i % 4);
    f.ImageData(first);
    // Frame 1: a comment, then 3 x 4 at (2, 1), interlaced, with a local table of 4.
    f.Put({0x21, 0xFE, 2, 'h', 'i', 0});
    f.Put({0x2C});
    // 0xC1 sets the bits for a local table and for interlacing, and its low bits give 4 colours.
    // At a height of 4 the interlace pass that starts at row 4 is empty, which leaves the row
    // order 0, 2, 1, 3.
    f.Word(2), f.Word(1), f.Word(3), f.Word(4), f.Put({0xC1});
    for (int i = 0; i < 12; ++i) f.Put({i});
    // Rows in the file's order 0, 2, 1, 3; row r holds r.
    f.ImageData({0, 0, 0, 2, 2, 2, 1, 1, 1, 3, 3, 3});
    // Frame 2: zero width, so the screen size and a warning.
    f.Put({0x2C});
    f.Word(0), f.Word(0), f.Word(0), f.Word(5), f.Put({0});
    // The pixel data must cover the size the reader falls back to, 6 x 5, hence 30 pixels.
    f.ImageData(std::vector<int>(30, 2));
    // A comment right before the trailer: a blank frame 3.
    f.Put({0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B});

    const std::string folder = quarnet::test::MakeTempFolder("gifinfo");
    const std::string file = folder + "/fields.gif";
    quarnet::test::WriteFile(file, f.Bytes);

    auto r = RunProgram({Program, "gif", "info", "--json", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto info = nlohmann::json::parse(r.Out);
    EXPECT_EQ(
        info["screen"],
        (nlohmann::json{{"width", 6}, {"height", 5}, {"flags", 0xA1}, {"background_index", 1}, {"aspect_ratio", 49}}));
    EXPECT_EQ(info["global_colors"], 4);
    ASSERT_EQ(info["frames"].size(), 4u);
    const auto& f0 = info["frames"][0];
    EXPECT_EQ(f0["left"], 0);
    EXPECT_EQ(f0["width"], 6);
    EXPECT_EQ(f0["transparent"], true);
    EXPECT_EQ(f0["transparent_index"], 3);
    EXPECT_EQ(f0["delay"], 12);
    EXPECT_EQ(f0["disposal"], 2);
    ASSERT_EQ(f0["extensions"].size(), 2u);
    EXPECT_EQ(f0["extensions"][0]["kind"], "application");
    EXPECT_EQ(f0["extensions"][0]["label"], 0xFF);
    EXPECT_EQ(f0["extensions"][0]["identifier"], "NETSCAPE2.0");
    EXPECT_EQ(f0["extensions"][0]["loop_count"], 5);
    EXPECT_EQ(f0["extensions"][1]["kind"], "graphic_control");
    EXPECT_EQ(f0["extensions"][1]["label"], 0xF9);
    const auto& f1 = info["frames"][1];
    EXPECT_EQ(f1["left"], 2);
    EXPECT_EQ(f1["top"], 1);
    EXPECT_EQ(f1["width"], 3);
    EXPECT_EQ(f1["height"], 4);
    EXPECT_EQ(f1["interlaced"], true);
    EXPECT_EQ(f1["local_colors"], 4);
    EXPECT_EQ(f1["transparent"], false);
    // Frame 1 has no graphic control block, so its delay is null and not 0.
    EXPECT_TRUE(f1["delay"].is_null());
    ASSERT_EQ(f1["extensions"].size(), 1u);
    EXPECT_EQ(f1["extensions"][0]["kind"], "comment");
    EXPECT_EQ(f1["extensions"][0]["text"], "hi");
    EXPECT_EQ(info["frames"][2]["width"], 6);
    EXPECT_EQ(info["frames"][3]["blank"], true);
    EXPECT_EQ(info["frames"][3]["extensions"][0]["text"], "end");
    // The braces make an array of one string; parentheses would make a plain string, which would
    // not compare equal.
    EXPECT_EQ(info["warnings"], (nlohmann::json{"Image exceeds Logical Screen size"}));

    r = RunProgram({Program, "gif", "info", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("screen: 6 x 5, flags 0xA1, background index 1, aspect ratio 49\nglobal colors: 4\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("frame 0: at 0,0, 6 x 5, interlaced no, local colors 0, transparent index 3, delay 12, "
                         "disposal 2\n  extension application (label 0xFF) identifier \"NETSCAPE2.0\" loop count 5\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("frame 1: at 2,1, 3 x 4, interlaced yes, local colors 4, not transparent\n"
                         "  extension comment (label 0xFE) text \"hi\"\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("frame 3: at 0,0, 0 x 0, blank"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\nwarning: Image exceeds Logical Screen size\n"), std::string::npos) << r.Out;

    // Rows top to bottom as displayed, whatever order the file holds them in.
    r = RunProgram({Program, "gif", "decode", file, "--frame", "1", "-o", folder + "/f1.raw"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The length 12 is needed because the text starts with a zero byte, where a plain literal
    // would end.
    EXPECT_EQ(quarnet::test::ReadFile(folder + "/f1.raw"), std::string("\0\0\0\1\1\1\2\2\2\3\3\3", 12));
    r = RunProgram({Program, "gif", "decode", file, "-o", folder + "/f0.raw"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string expected;
    for (int p : first) expected.push_back(static_cast<char>(p));
    // Without --frame the first frame is written. Its bytes are the colour indexes as stored, and
    // the transparent index 3 is kept as it is.
    EXPECT_EQ(quarnet::test::ReadFile(folder + "/f0.raw"), expected);

    // A file cut inside a colour table is a fatal error: one line, exit 1, nothing on stdout.
    quarnet::test::WriteFile(file, f.Bytes.substr(0, 20));
    // The 20 bytes kept are the signature and screen fields, 13 bytes, and 7 of the colour table's
    // 12.
    r = RunProgram({Program, "gif", "info", "--json", file});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "quarnet: Premature end of data\n");
    EXPECT_EQ(r.Out, "");
    r = RunProgram({Program, "gif", "decode", file, "-o", folder + "/cut.raw"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "quarnet: Premature end of data\n");
    quarnet::test::RemoveTree(folder);
}
