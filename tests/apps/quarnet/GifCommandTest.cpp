// quarnet gif info and gif decode, run as a user runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "RunProgram.h"

using quarnet::test::RunProgram;

namespace {
const std::string Program = QUARNET_PROGRAM;
const std::string Data = std::string(QUARNET_TEST_DATA) + "/gif/";
}  // namespace

TEST(GifCommand, HelpListsTheTools) {
    const auto r = RunProgram({Program, "gif", "--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("info"), std::string::npos);
    EXPECT_NE(r.Out.find("decode"), std::string::npos);
}

TEST(GifCommand, InfoJsonHoldsScreenFramesAndWarnings) {
    const auto r = RunProgram({Program, "gif", "info", "--json", Data + "extensions.gif"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto info = nlohmann::json::parse(r.Out);
    EXPECT_EQ(info["screen"]["width"], 2);
    EXPECT_EQ(info["screen"]["flags"], 0x81);
    EXPECT_EQ(info["global_colors"], 4);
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
    r = RunProgram({Program, "gif", "decode", Data + "one-pixel.gif", "--frame", "3", "-o", folder + "/q.raw"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "quarnet: frame 3 does not exist (the image has 1 frames)\n");
    quarnet::test::RemoveTree(folder);
}
