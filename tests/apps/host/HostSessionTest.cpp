// quarnet-host as a person would run it: a script against the built module,
// a real gallery run on a fixture folder, the page and thumbnails checked on
// disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempFolder.h"

// Drives the host program as a separate process and checks what it leaves behind: exit code,
// standard output, standard error, and the files in a picture folder. A test fills the fixture's
// temporary folder, builds a script as one string and passes it to Run, which stores it and hands
// it to RunHost. RunHost waits for the child to end, so the checks see finished files. Script line
// numbers appear in the host's error messages, so adding or moving a script line can change the
// expected text. The help test starts the host directly, since it needs no module or script.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using quarnet::test::ReadFile;
using quarnet::test::WriteFile;

// Builds an uncompressed 24-bit BMP in memory: a 14-byte file header, a 40-byte info header, then
// the pixels, hence the offset 54. The height is written as a positive number, which in this
// format means the bottom row comes first, so y = 0 is the lowest line of the picture.
void WriteBmp(const fs::path& file, int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes. Width 5 needs 15 bytes and gets (15 + 3) & ~3
    // = 16; the widths used below, 20, 40 and 400, give 60, 120 and 1200 and need no padding.
    const int row = (width * 3 + 3) & ~3;
    const auto dataSize = static_cast<std::uint32_t>(row * height);
    std::string bytes = "BM";
    // Appends the low size bytes of v, lowest first, as BMP headers require on whatever machine
    // runs the test: put(54, 4) appends 36 00 00 00 in hexadecimal.
    auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(54 + dataSize, 4), put(0, 4), put(54, 4), put(40, 4);
    put(static_cast<std::uint32_t>(width), 4), put(static_cast<std::uint32_t>(height), 4);
    // One plane, 24 bits a pixel, no compression. The two-byte fields must stay two bytes wide, or
    // the fields after them shift and the header no longer adds up to 54 bytes.
    put(1, 2), put(24, 2), put(0, 4), put(dataSize, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blue follows x, green follows y and red is constant, so the picture has gradients
            // instead of one flat colour. The mask makes blue start again at 0 from x = 256 on,
            // which the 400-pixel picture reaches.
            bytes.push_back(static_cast<char>(x & 0xFF));
            bytes.push_back(static_cast<char>(y & 0xFF));
            bytes.push_back(static_cast<char>(0x80));
        }
        bytes.append(static_cast<std::size_t>(row - width * 3), '\0');
    }
    WriteFile(file, bytes);
}

// A final line break adds no empty element, while blank lines in the middle are kept. Empty text
// gives an empty vector, so callers check the size before they use a line by position.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Result {
    // Stays -1 when the host could not be started or was ended by a signal; a normal exit gives 0
    // to 255, so the two cannot be confused.
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs the host with its own registry file; no shell in between.
Result RunHost(const fs::path& script, const fs::path& registry, const fs::path& workDir) {
    const fs::path out = workDir / "host.out";
    const fs::path err = workDir / "host.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output goes to files and not to pipes, so the parent can wait first and read later
    // without the child blocking on a full pipe. Truncating keeps the output of an earlier run in
    // the same folder out of the result.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A host that reads standard input meets the end of file at once instead of waiting on the
    // terminal of whoever runs the tests.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited setting is dropped before the test's own is added. With two entries of the
        // same name, the one that counts would depend on how the child looks it up.
        if (std::string(*e).rfind("QUARNET_REGISTRY=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("QUARNET_REGISTRY=" + registry.string());
    // Holds bare pointers into the strings of env, so env must be complete before this loop and
    // must live until the spawn. The extra slot is for the null pointer that ends the list.
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Local copies, because argv takes pointers to writable characters. The paths go to the child
    // as separate arguments, so blanks or quotes in them need no escaping.
    std::string host = QUARNET_HOST_PATH;
    std::string module = QUARNET_MODULE_PATH;
    std::string scriptText = script.string();
    char* argv[] = {host.data(), module.data(), scriptText.data(), nullptr};
    pid_t pid = 0;
    Result result;
    // posix_spawn returns an error number, not -1, on failure. There is then no child to wait for,
    // and the exit code keeps its initial -1.
    if (posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        // Must come before the output files are read, or they could still be incomplete; it also
        // collects the ended child.
        waitpid(pid, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.Out = ReadFile(out);
    result.Err = ReadFile(err);
    return result;
}

// The script, the registry file and the captured output lie in root_, beside pictures_ and not in
// it, so they neither count as files of the gallery nor show up in the page.
class HostSession : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = quarnet::test::MakeTempFolder("quarnet-host");
        pictures_ = root_ / "pictures";
        fs::create_directory(pictures_);
    }
    void TearDown() override { quarnet::test::RemoveTree(root_); }
    // Overwrites the previous script but keeps registry.json, so a second call within one test
    // would start from the registry file the first one left.
    Result Run(const std::string& script) {
        WriteFile(root_ / "session.txt", script);
        return RunHost(root_ / "session.txt", root_ / "registry.json", root_);
    }

    fs::path root_;
    fs::path pictures_;
};

TEST_F(HostSession, GalleryRunThroughSaveChanges) {
    const fs::path data = QUARNET_TEST_DATA;
    fs::copy_file(data / "gallery" / "big.jpg", pictures_ / "big.jpg");
    fs::copy_file(data / "gallery" / "small.jpg", pictures_ / "small.jpg");
    // With the two JPEGs and notes.txt these make the five files the page must count, although
    // notes.txt gets no cell of its own. The upper-case extension checks that BMPs are recognised
    // regardless of case.
    WriteBmp(pictures_ / "wide.bmp", 400, 100);
    WriteBmp(pictures_ / "Tiny.BMP", 20, 10);
    WriteFile(pictures_ / "notes.txt", "not a picture\n");

    const std::string script =
        "# a whole session\n"
        "nr\n"
        "create 10 20 300 453 13 1 \"Host caption\" - 0x1000 40\n"
        "folder " +
        pictures_.string() +
        "\n"
        "type EditThumbDir \"mini\"\n"
        "type EditThumbPrefix \"\"\n"
        "save\n"
        "dump\n"
        "click SpeedButton1\n"
        "send 10 -1\n"
        "click HotSpeedButtonInfo\n"
        "key F12\n"
        "click HotSpeedButtonUndo\n"
        "nr\n"
        "changed\n"
        "free\n"
        "free\n"
        "dump\n";
    const Result result = Run(script);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");

    std::vector<std::string> lines = Lines(result.Out);
    ASSERT_GE(lines.size(), 4u) << result.Out;
    // The dump is checked on its own; the rest is the transcript.
    std::string dump;
    // Takes out only the first line that starts with a brace. Erasing invalidates the iterator, so
    // the loop has to stop right there. The dump after free prints null and stays in the
    // transcript.
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (!it->empty() && it->front() == '{') {
            dump = *it;
            lines.erase(it);
            break;
        }
    }
    // The doubled backslashes stand for a literal backslash and n in the output: a message box
    // with line breaks still fills a single transcript line.
    const std::vector<std::string> expected = {
        "nr = 2",
        "create = 0",
        "received 9999 2",
        "save = 1",
        "started: images.htm",
        "received 10 -1",
        "box: Range check error",
        "box: Valid for:\\n\\nWindows XP\\n",
        "received 200 0",
        "nr = 1",
        "changed = 0",
        "free = 1",
        "free = 1",
        "null",
    };
    EXPECT_EQ(lines, expected) << result.Out;

    // If the dump was not found, the text is empty and parse throws, which fails the test here.
    const nlohmann::json state = nlohmann::json::parse(dump);
    EXPECT_EQ(state["class"], "TFormQuarnet");
    EXPECT_EQ(state["caption"], "Thumbnails");  // the OK action puts its own caption back
    EXPECT_EQ(state["visible"], true);
    EXPECT_EQ(state["controls"]["SpeedButton1"]["enabled"], true);
    EXPECT_EQ(state["controls"]["HotSpeedButtonOK"]["enabled"], true);
    EXPECT_EQ(state["controls"]["Label4"]["visible"], false);
    EXPECT_EQ(state["controls"]["Image1"]["visible"], false);
    EXPECT_EQ(state["controls"]["Label1"]["text"], "");
    EXPECT_EQ(state["controls"]["StaticTextTitle"]["text"], "Host caption");
    EXPECT_EQ(state["controls"]["EditThumbDir"]["text"], "mini");
    EXPECT_EQ(state["controls"]["cbDoThumbs"]["checked"], true);

    // The page and its thumbnails, in list order (case ignored).
    const std::string page = ReadFile(pictures_ / "images.htm");
    EXPECT_EQ(page.rfind("<!-- Malvoro 2000 - Thumbnails -->\r\n", 0), 0u);
    EXPECT_NE(page.find("<h2>Directory: " + pictures_.string() + "</h2><p>"), std::string::npos);
    EXPECT_NE(page.find("contains 5 Files<p>"), std::string::npos);
    const std::size_t big = page.find("<td>big.jpg</td>");
    const std::size_t small = page.find("<td>small.jpg</td>");
    const std::size_t tiny = page.find("<td>Tiny.BMP</td>");
    const std::size_t wide = page.find("<td>wide.bmp</td>");
    // These must be fatal: npos is the largest value of its type, so a missing last cell would
    // otherwise pass the order checks below.
    ASSERT_NE(big, std::string::npos);
    ASSERT_NE(small, std::string::npos);
    ASSERT_NE(tiny, std::string::npos);
    ASSERT_NE(wide, std::string::npos);
    EXPECT_LT(big, small);
    // Tells the two orders apart: compared by bytes, the capital T would put Tiny.BMP before both
    // JPEGs.
    EXPECT_LT(small, tiny);
    EXPECT_LT(tiny, wide);
    EXPECT_EQ(page.find("notes.txt</td>"), std::string::npos);
    EXPECT_NE(page.find("320 x 200 Pixel"), std::string::npos);
    // 320 x 200 divided by the square root of 2 is about 226.3 x 141.4, which gives 226 x 141
    // without the fractions.
    EXPECT_NE(page.find(R"(width="226" height="141" src="mini/big.jpg")"), std::string::npos);
    EXPECT_NE(page.find(R"(src="mini/small.jpg")"), std::string::npos);
    EXPECT_NE(page.find("400 x 100 Pixel"), std::string::npos);

    // Small JPEG copied byte for byte, big ones reduced, BMPs converted.
    EXPECT_EQ(ReadFile(pictures_ / "mini" / "small.jpg"), ReadFile(pictures_ / "small.jpg"));
    for (const char* name : {"big.jpg", "wide.jpg", "Tiny.jpg"}) {
        SCOPED_TRACE(name);
        const std::string thumb = ReadFile(pictures_ / "mini" / name);
        ASSERT_GE(thumb.size(), 2u);
        // FF D8 is the marker that opens a JPEG stream. The cast matters where char is signed,
        // since FF would then compare as -1.
        EXPECT_EQ(static_cast<unsigned char>(thumb[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(thumb[1]), 0xD8);
    }
    // The full-size conversion lies beside its source, unlike the thumbnail of the same name in
    // mini.
    EXPECT_TRUE(fs::exists(pictures_ / "wide.jpg"));
    // The registry file is the session's own.
    EXPECT_TRUE(fs::exists(root_ / "registry.json"));
}

TEST_F(HostSession, GifPicturesGetGifThumbnails) {
    const fs::path data = QUARNET_TEST_DATA;
    fs::copy_file(data / "gif" / "four-colours.gif", pictures_ / "four-colours.gif");
    fs::copy_file(data / "gif" / "interlaced.gif", pictures_ / "interlaced.gif");
    // Below the size edit's value the GIF is copied; at or above it the codec
    // makes a reduced GIF of its own.
    const std::string script =
        "create 10 20 300 453 13 0 - - 0x1000 40\n"
        "folder " +
        pictures_.string() +
        "\n"
        "type EditMaxThumbSize \"30\"\n"
        "updown UpDown1 down\n"
        "save\n"
        "free\n";
    const Result result = Run(script);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(Lines(result.Out), (std::vector<std::string>{"create = 0", "received 9999 2", "save = 1", "free = 1"}));

    const std::string page = ReadFile(pictures_ / "images.htm");
    // The create line above has 0 where the other scripts here have 1, and the page comes out in
    // German.
    EXPECT_NE(page.find("<h2>Verzeichnis: " + pictures_.string() + "</h2><p>"), std::string::npos);
    for (const char* name : {"four-colours.gif", "interlaced.gif"}) {
        SCOPED_TRACE(name);
        const std::string thumb = ReadFile(pictures_ / "Thumb" / (std::string("t_") + name));
        // The size fields read below end at byte 9, so a shorter file has to stop the test first.
        ASSERT_GE(thumb.size(), 10u);
        EXPECT_EQ(thumb.substr(0, 6), "GIF87a");
        // GIF stores the width at bytes 6 and 7 and the height at 8 and 9, low byte first: 17 00
        // in hexadecimal is 23, which is what 33 divided by the square root of 2 comes to without
        // its fraction.
        const int width = static_cast<unsigned char>(thumb[6]) | static_cast<unsigned char>(thumb[7]) << 8;
        const int height = static_cast<unsigned char>(thumb[8]) | static_cast<unsigned char>(thumb[9]) << 8;
        // 33 x 21 is above 29 on one side: divided by the square root of 2.
        EXPECT_LT(width, 33);
        EXPECT_LE(width, 29);
        EXPECT_LE(height, 29);
        EXPECT_NE(thumb, ReadFile(pictures_ / name));
        // Built from the size read out of the thumbnail itself, so the page and the file must
        // agree.
        const std::string cell = std::string("width=\"") + std::to_string(width) + "\" height=\"" +
                                 std::to_string(height) + "\" src=\"Thumb/t_" + name + "\"";
        EXPECT_NE(page.find(cell), std::string::npos) << cell;
    }
}

TEST_F(HostSession, WhatAPersonCouldNotDoIsRefusedWithALine) {
    // OS type 14 is not in the supported mask: the gate locks the window.
    WriteFile(pictures_ / "a.txt", "x");
    const std::string script =
        "create 10 20 300 453 14 1 - - 0x1000 40\n"
        "folder " +
        pictures_.string() +
        "\n"
        "type EditThumbDir \"elsewhere\"\n"
        "check cbDoThumbs off\n"
        "click HotSpeedButtonOK\n"
        "updown UpDown1 up\n"
        "click Label8\n"
        "dump\n";
    const Result result = Run(script);
    // Refused actions are reported on standard output and leave the exit code at 0, unlike the
    // malformed lines in the tests below.
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> lines = Lines(result.Out);
    // One line for create, six refusals and the dump. The dump is the script's last command, so it
    // can be taken from the back, once the count has shown that there is one.
    ASSERT_EQ(lines.size(), 8u) << result.Out;
    const nlohmann::json state = nlohmann::json::parse(lines.back());
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "create = 0",
                         "refused: DirectoryListBox1 is disabled",
                         "refused: EditThumbDir is disabled",
                         "refused: cbDoThumbs is disabled",
                         "refused: HotSpeedButtonOK is disabled",
                         "refused: UpDown1 is disabled",
                         "refused: Label8 is hidden",
                     }));
    // Nothing changed behind the refusals.
    EXPECT_EQ(state["controls"]["EditThumbDir"]["text"], "Thumb");
    EXPECT_EQ(state["controls"]["cbDoThumbs"]["checked"], true);
    EXPECT_FALSE(fs::exists(pictures_ / "images.htm"));
}

TEST_F(HostSession, HiddenControlsAndBadScreenValuesAreReported) {
    const Result result =
        Run("dpi 0\ndpi 96x\ndpi 96\ncreate 10 20 300 453 13 1 - - 0x1000 40\n"
            "dpi 96\ntype EditTemplatePath \"x\"\n");
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Out), (std::vector<std::string>{"create = 0", "refused: EditTemplatePath is hidden"}));
    for (const char* line : {"line 1: dpi must lie between 24 and 960", "line 2:", "line 5: dpi comes before create"})
        EXPECT_NE(result.Err.find(line), std::string::npos) << line << "\n" << result.Err;
}

TEST_F(HostSession, BadLinesAreReportedAndTheRestRuns) {
    const Result result = Run("nr\nfrobnicate\ncreate 1 2\nclick Nothing\nsend 0x10 0x1F\nnr\n");
    EXPECT_EQ(result.ExitCode, 1);
    // The hexadecimal arguments 0x10 and 0x1F come back as decimal 16 and 31, and send is answered
    // although the create line before it was malformed.
    EXPECT_EQ(Lines(result.Out), (std::vector<std::string>{"nr = 2", "received 16 31", "nr = 2"}));
    EXPECT_NE(result.Err.find("line 2"), std::string::npos);
    EXPECT_NE(result.Err.find("line 3"), std::string::npos);
    EXPECT_NE(result.Err.find("line 4"), std::string::npos);
}

// Every command --help lists is one the script takes, with the usage it
// shows: a line with one word too many is refused with that usage.
TEST_F(HostSession, EveryCommandOfTheHelpTakesTheWordsItsUsageShows) {
    const fs::path helpOut = root_ / "help.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, helpOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string host = QUARNET_HOST_PATH;
    std::string flag = "--help";
    char* argv[] = {host.data(), flag.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // "  click NAME           a user's click ...": the usage ends at the
    // first run of two blanks.
    std::vector<std::string> usages;
    for (const std::string& line : Lines(ReadFile(helpOut))) {
        // Keeps lines indented by exactly two blanks; deeper ones are skipped. The length test has
        // to come before line[2] is read.
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') continue;
        // For "  click NAME           a user's click" the search from position 2 finds the gap at
        // 12, and 12 - 2 = 10 characters give "click NAME". Without a gap, the huge length is cut
        // to the end of the line.
        usages.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
    // Without a lower bound, a changed help layout could yield no usages and the loop at the end
    // would check nothing.
    ASSERT_GE(usages.size(), 10u) << ReadFile(helpOut);
    // With the window made, so that no command stops at its absence.
    std::string script = "create 10 20 300 453 13 1 - - 0x1000 40\n";
    for (const std::string& usage : usages) script += usage + " extra\n";
    const Result result = Run(script);
    EXPECT_EQ(result.ExitCode, 1);
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const std::string wanted = "line " + std::to_string(i + 2) + ": usage: " + usages[i] + "\n";
        EXPECT_NE(result.Err.find(wanted), std::string::npos) << wanted << result.Err;
    }
}

}  // namespace

namespace {

// The module's window in a folder someone else filled: links at thumbnail
// names are never written through, settings that leave the folder are
// refused in a box, and two pictures never share a thumbnail.
TEST_F(HostSession, TheWindowWritesOnlyWhatItOwnsInsideTheFolder) {
    const fs::path data = QUARNET_TEST_DATA;
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "notes.txt", "private notes\n");
    fs::create_directories(root_ / "originals");
    // This is the file that the prefix "../../originals/" would reach from pictures/Thumb for
    // photo.jpg; its bytes are compared after the run.
    fs::copy_file(data / "gallery" / "small.jpg", root_ / "originals" / "photo.jpg");
    WriteBmp(pictures_ / "photo.bmp", 40, 30);
    fs::copy_file(data / "gallery" / "small.jpg", pictures_ / "photo.jpg");  // the user's own, same name
    fs::copy_file(data / "gallery" / "small.jpg", pictures_ / "tiny.jpg");
    fs::create_directory(pictures_ / "Thumb");
    // A link's relative target counts from the folder that holds the link, so two steps up from
    // pictures/Thumb lead to root_. The name is the one tiny.jpg's thumbnail gets with the prefix
    // t_.
    fs::create_symlink("../../outside/notes.txt", pictures_ / "Thumb" / "t_tiny.jpg");

    // The prefix is set back to t_ before the page name is changed, so the third save can fail
    // only over the page name and not over the prefix again.
    const std::string script =
        "create 10 20 300 453 13 1 - - 0x1000 40\n"
        "folder " +
        pictures_.string() +
        "\n"
        "save\n"
        "type EditThumbPrefix \"../../originals/\"\n"
        "save\n"
        "type EditThumbPrefix \"t_\"\n"
        "type EditImagesHTML \"../page.htm\"\n"
        "save\n"
        "free\n";
    const Result result = Run(script);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(Lines(result.Out),
              (std::vector<std::string>{
                  "create = 0",
                  "box: Error 2",
                  "save = 0",
                  // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split at the column limit
                  "box: The thumbnail folder \"Thumb\" with the prefix \"../../originals/\" lies outside the picture "
                  "folder: thumbnails are written only inside it.",
                  "save = 0",
                  "box: The index page \"../page.htm\" must be a file name in the picture folder itself: its links "
                  "work only there.",
                  "save = 0",
                  "free = 1",
              }));
    EXPECT_EQ(ReadFile(outside / "notes.txt"), "private notes\n");
    // The link has to survive as a link too: replacing it with a regular file would leave
    // notes.txt intact but still fail here.
    EXPECT_TRUE(fs::is_symlink(pictures_ / "Thumb" / "t_tiny.jpg"));
    EXPECT_EQ(ReadFile(root_ / "originals" / "photo.jpg"), ReadFile(data / "gallery" / "small.jpg"));
    EXPECT_FALSE(fs::exists(root_ / "page.htm"));
    // photo.bmp keeps the rule's thumbnail, the user's photo.jpg one of its own.
    EXPECT_EQ(ReadFile(pictures_ / "Thumb" / "t_photo-2.jpg"), ReadFile(pictures_ / "photo.jpg"));
    EXPECT_NE(ReadFile(pictures_ / "Thumb" / "t_photo.jpg"), ReadFile(pictures_ / "photo.jpg"));
    // The run ended at tiny.jpg: no page cut short.
    EXPECT_FALSE(fs::exists(pictures_ / "images.htm"));
}

}  // namespace
