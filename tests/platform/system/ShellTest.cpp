/*
 * Follows a request to start a program or open a document from the public calls down to the
 * spawned process. One test swaps in a recording launcher so that nothing starts, one lets the
 * default launcher run a small script as the opener and reads back what the script received, and
 * one uses names that cannot be started. The launcher and the opener program are set for the whole
 * process, so a test that changes one puts it back.
 */
#include "platform/system/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(Launcher, ReplacedLauncherSeesTheRequest) {
    std::vector<quarnet::LaunchRequest> seen;
    auto previous = quarnet::SetLauncher([&](const quarnet::LaunchRequest& r) {
        seen.push_back(r);
        return true;
    });
    // ShellExecute follows the Windows convention that a result above 32 means success.
    EXPECT_GT(ShellExecute(0, "", "images.htm", "", "", SW_SHOW), 32);
    EXPECT_TRUE(quarnet::StartProgram("viewer", {"a b", "c"}));
    EXPECT_TRUE(quarnet::OpenDocument("-rf"));
    // The refused verb never reaches the launcher, so four calls leave three recorded requests.
    EXPECT_EQ(ShellExecute(0, "print", "x", "", "", SW_SHOW), 2);  // no such verb here
    quarnet::SetLauncher(std::move(previous));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Describe(), "images.htm");
    EXPECT_EQ(seen[0].Program, quarnet::OpenerProgram());
    EXPECT_EQ(seen[0].Arguments, std::vector<std::string>{"images.htm"});
    EXPECT_EQ(seen[1].Describe(), "viewer a b c");
    EXPECT_EQ(seen[1].Arguments.size(), 2u);
    // A name that looks like an option stays a file name for the opener.
    EXPECT_EQ(seen[2].Arguments, std::vector<std::string>{"./-rf"});
    EXPECT_EQ(seen[2].Describe(), "-rf");
}

// The real launcher with a stand-in opener that writes down its arguments:
// a name with blanks, ';' and '$' arrives as one argument, untouched.
TEST(Launcher, DefaultLauncherPassesTheNameAsOneArgumentWithoutAShell) {
    const quarnet::test::TempFolder temp("quarnet-opener");
    const fs::path& dir = temp.Path();
    const fs::path out = dir / "args.txt";
    const fs::path opener = dir / "opener";
    {
        std::ofstream script(opener);
        // The script writes to args.tmp and then renames it, so args.txt appears only once both
        // lines are complete.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
               << (dir / "args.tmp").string() << "\" \"" << out.string() << "\"\n";
    }
    ::chmod(opener.c_str(), 0755);
    const fs::path marker = dir / "pwned";
    const std::string name = "my page; touch " + marker.string() + " $(id).htm";
    quarnet::SetOpenerProgram(opener.string());
    ASSERT_TRUE(quarnet::OpenDocument(name));
    quarnet::SetOpenerProgram("");
    // OpenDocument does not wait for the script, so this polls for at most 200 * 20 ms, about 4
    // seconds.
    for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(out));
    std::ifstream in(out);
    std::string count, first;
    std::getline(in, count);
    std::getline(in, first);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(first, name);
    // The marker would exist if a shell had run the "touch" part of the name.
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Launcher, MissingProgramIsReportedAsNotStarted) {
    EXPECT_EQ(quarnet::SpawnDetached("/nonexistent/quarnet-no-such-program", {}), -1);
    EXPECT_FALSE(quarnet::StartProgram(""));
    EXPECT_FALSE(quarnet::OpenDocument(""));
}

}  // namespace
