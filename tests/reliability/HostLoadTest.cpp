// Load on the module through the host program: a flood of messages of every
// kind with any parameters around gallery runs, and two hosts running
// galleries on one folder at once. Built with the sanitizers, the host's
// leak checker turns a leak into a failed exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of pictures: the samples and copies of them.
fs::path Pictures(const fs::path& where) {
    fs::path pictures = where / "pictures";
    fs::create_directories(pictures);
    const fs::path samples = fs::path(QUARNET_SOURCE_DIR) / "samples" / "pictures";
    for (const char* name : {"label-299.jpg", "label-300.jpg", "gradient-640.gif", "plasma-1024.jpg"})
        fs::copy_file(samples / name, pictures / name);
    for (int i = 0; i < 4; ++i) {
        fs::copy_file(samples / "label-300.jpg", pictures / ("copy" + std::to_string(i) + ".jpg"));
        fs::copy_file(samples / "gradient-640.gif", pictures / ("moving" + std::to_string(i) + ".gif"));
    }
    return pictures;
}

struct Outcome {
    int Exit = -1;
    std::string Out, Err;
};

pid_t StartHost(const fs::path& script, const fs::path& out, const fs::path& err) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execl(QUARNET_HOST_PATH, QUARNET_HOST_PATH, QUARNET_MODULE_PATH, script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

Outcome Finish(pid_t child, const fs::path& out, const fs::path& err) {
    int status = 0;
    Outcome outcome;
    if (::waitpid(child, &status, 0) == child)
        outcome.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.Out = ReadAll(out);
    outcome.Err = ReadAll(err);
    return outcome;
}

constexpr const char* Create = R"(create 10 10 640 480 13 1 "Thumbnails" "hint" 0x1400 5)";

// A whole page of one run: one head, every picture's row once, the foot.
void ExpectOnePage(const fs::path& page, int pictures) {
    const std::string text = ReadAll(page);
    int heads = 0, rows = 0;
    for (std::size_t at = 0; (at = text.find("<!-- Malvoro 2000 - Thumbnails -->", at)) != std::string::npos; ++at)
        ++heads;
    for (std::size_t at = 0; (at = text.find("<tr>\r\n", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(rows, pictures);
    EXPECT_NE(text.find("</table>"), std::string::npos);
    EXPECT_TRUE(text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

}  // namespace

TEST(HostLoad, AFloodOfCommandsAroundGalleryRunsEndsWithTheWindowGone) {
    quarnet::test::TempFolder scratch("host-load");
    const fs::path pictures = Pictures(scratch.Path());
    // 100,000 lines: the host's commands (0 only now and then, with a new
    // window after it), the known ones with parameters of any size and
    // sign, unknown ones, the exports, and gallery runs in between.
    std::mt19937 random(20261218);
    const std::vector<std::int64_t> commands = {10, 11, 12, 13, 100, 200, 9999, 1, 14, 99, 201, 65535, 4294967295};
    const std::vector<std::int64_t> values = {0, 1, -1, 2147483647, -2147483647 - 1, 65535, 65536, -65536, 4000};
    std::ostringstream script;
    script << Create << "\nfolder " << pictures.string() << "\n";
    int runs = 0;
    for (int line = 0; line < 100000; ++line) {
        const unsigned pick = random() % 10000;
        if (pick < 9000) {
            const std::int64_t command =
                random() % 5 != 0 ? commands[random() % commands.size()] : static_cast<std::int64_t>(random());
            const std::int64_t value = random() % 3 != 0
                                           ? values[random() % values.size()]
                                           : static_cast<std::int64_t>(static_cast<std::int32_t>(random()));
            script << "send " << command << " " << value << "\n";
        } else if (pick < 9900) {
            // save is the host's apply: a whole gallery run, so a rare one.
            const char* exports[] = {"nr", "changed"};
            script << (random() % 100 == 0 ? "save" : exports[random() % 2]) << "\n";
        } else if (pick < 9990) {
            script << "dump\n";
        } else {
            // The window ends and a new one comes; a run on it follows.
            script << "send 0 0\n" << Create << "\nfolder " << pictures.string() << "\nclick HotSpeedButtonOK\n";
            ++runs;
        }
    }
    script << "click HotSpeedButtonOK\nsend 0 0\ndump\nnr\n";
    const fs::path scriptFile = scratch.Path() / "flood.txt";
    std::ofstream(scriptFile) << script.str();
    const Outcome outcome = Finish(StartHost(scriptFile, scratch.Path() / "out", scratch.Path() / "err"),
                                   scratch.Path() / "out", scratch.Path() / "err");
    EXPECT_GT(runs, 3);
    EXPECT_EQ(outcome.Exit, 0) << outcome.Err.substr(0, 2000);
    EXPECT_EQ(outcome.Err, "");
    // The last lines: no window after command 0, and the host still answers.
    EXPECT_NE(outcome.Out.rfind("null\nnr = "), std::string::npos) << outcome.Out.substr(outcome.Out.size() - 200);
    ExpectOnePage(pictures / "images.htm", 12);
}

TEST(HostLoad, TwoHostsOnOneFolderLeaveOneWholePage) {
    quarnet::test::TempFolder scratch("host-load");
    const fs::path pictures = Pictures(scratch.Path());
    const fs::path scriptFile = scratch.Path() / "runs.txt";
    {
        std::ofstream script(scriptFile);
        script << Create << "\nfolder " << pictures.string() << "\n";
        for (int i = 0; i < 4; ++i) script << "click HotSpeedButtonOK\n";
        script << "send 0 0\n";
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const fs::path a = scratch.Path() / "a", b = scratch.Path() / "b";
        const pid_t first = StartHost(scriptFile, a.string() + ".out", a.string() + ".err");
        const pid_t second = StartHost(scriptFile, b.string() + ".out", b.string() + ".err");
        for (const Outcome& o : {Finish(first, a.string() + ".out", a.string() + ".err"),
                                 Finish(second, b.string() + ".out", b.string() + ".err")}) {
            EXPECT_EQ(o.Exit, 0) << o.Err;
            // A run refused while the other one writes the page says so.
            std::istringstream lines(o.Out);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("box: ", 0) != 0) continue;
                EXPECT_EQ(line, "box: Cannot open " + (pictures / "images.htm").string() +
                                    ": another gallery run is writing it");
            }
        }
        ExpectOnePage(pictures / "images.htm", 12);
    }
}
