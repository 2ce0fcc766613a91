// What the gif tools read and write: an output that is the input, inputs
// that are pipes, a disk that fills up.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "RunProgram.h"

namespace fs = std::filesystem;
using namespace quarnet::test;

namespace {
const std::string Program = QUARNET_PROGRAM;
const std::string Data = std::string(QUARNET_TEST_DATA) + "/gif/";

class GifToolFiles : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder("quarnet-gif-files"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// The tool, its input and the option that names its output.
struct Tool {
    const char* Name;
    std::vector<std::string> Arguments(const std::string& input, const std::string& output) const {
        return {Program, "gif", Name, input, "-o", output};
    }
};
const Tool Writers[] = {{"decode"}, {"render"}, {"encode"}};
}  // namespace

TEST_F(GifToolFiles, OutputThatIsTheInputIsRefusedAndTheInputKept) {
    const std::string original = ReadFile(Data + "animated.gif");
    fs::copy_file(Data + "animated.gif", Path("a.gif"));
    fs::create_symlink("a.gif", Path("link.gif"));
    fs::create_hard_link(Path("a.gif"), Path("hard.gif"));
    fs::create_directory(Path("sub"));
    // Every way of naming the same file: itself, through a link both ways,
    // a hard link, a path with "..".
    const std::pair<std::string, std::string> names[] = {{"a.gif", "a.gif"},
                                                         {"a.gif", "link.gif"},
                                                         {"link.gif", "a.gif"},
                                                         {"a.gif", "hard.gif"},
                                                         {"a.gif", "sub/../a.gif"}};
    for (const Tool& tool : Writers)
        for (const auto& [in, out] : names) {
            SCOPED_TRACE(std::string(tool.Name) + " " + in + " -o " + out);
            const auto r = RunProgram(tool.Arguments(Path(in), Path(out)));
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_NE(r.Err.find("is the input file"), std::string::npos) << r.Err;
            EXPECT_EQ(ReadFile(Path("a.gif")), original);
            EXPECT_TRUE(fs::is_symlink(Path("link.gif")));
        }
    // A different file of the same content is fine.
    fs::copy_file(Data + "animated.gif", Path("b.gif"));
    EXPECT_EQ(RunProgram(Writers[2].Arguments(Path("a.gif"), Path("b.gif"))).ExitCode, 0);
}

// A pipe and standard input are read to their end like a file: the output
// is the one the file itself gives.
TEST_F(GifToolFiles, PipesAndStandardInputAreReadAsStreams) {
    const std::string gif = Data + "interlaced.gif";
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const char* tool : {"info", "decode", "render", "encode"}) {
        SCOPED_TRACE(tool);
        const bool writes = std::string(tool) != "info";
        std::vector<std::string> fromFile = {Program, "gif", tool, gif};
        if (writes) fromFile.insert(fromFile.end(), {"-o", Path("file.out")});
        const auto expected = RunProgram(fromFile);
        ASSERT_EQ(expected.ExitCode, 0) << expected.Err;
        const std::string output = writes ? " -o \"$3\"" : "";
        const std::string fifo = "cat \"$1\" > \"$2\" & exec \"$0\" gif " + std::string(tool) + " \"$2\"" + output;
        const std::string pipe = "cat \"$1\" | \"$0\" gif " + std::string(tool) + " /dev/stdin" + output;
        for (const std::string& script : {fifo, pipe}) {
            fs::remove(Path("pipe.out"));
            const auto r = RunProgram({"/bin/sh", "-c", script, Program, gif, Path("fifo"), Path("pipe.out")});
            ASSERT_EQ(r.ExitCode, 0) << script << ": " << r.Err;
            if (writes)
                EXPECT_EQ(ReadFile(Path("pipe.out")), ReadFile(Path("file.out"))) << script;
            else
                EXPECT_EQ(r.Out, expected.Out) << script;
        }
    }
    // A BMP from a pipe, known by its first bytes, takes the same road as
    // the file.
    const auto bmp = RunProgram({Program, "gif", "render", gif, "-o", Path("in.bmp")});
    ASSERT_EQ(bmp.ExitCode, 0) << bmp.Err;
    ASSERT_EQ(RunProgram({Program, "gif", "encode", Path("in.bmp"), "-o", Path("file.gif")}).ExitCode, 0);
    const auto r = RunProgram({"/bin/sh", "-c", "cat \"$1\" | \"$0\" gif encode /dev/stdin -o \"$2\"", Program,
                               Path("in.bmp"), Path("pipe.gif")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(ReadFile(Path("pipe.gif")), ReadFile(Path("file.gif")));
    // Neither a folder nor an endless device is read for ever.
    for (const std::string& input : {folder_, std::string("/dev/zero")}) {
        const auto bad = RunProgram({Program, "gif", "info", input});
        EXPECT_EQ(bad.ExitCode, 1) << input;
        EXPECT_EQ(bad.Err.rfind("quarnet: " + input + ": cannot read: ", 0), 0u) << bad.Err;
    }
}

// A disk of its own that fills up: each tool says which file and why, the
// old file stays whole and no temporary file is left.
TEST_F(GifToolFiles, FullDiskNamesTheFileAndKeepsTheOldOne) {
    const std::string disk = Path("disk");
    fs::create_directory(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    struct Unmount {
        std::string Disk;
        ~Unmount() { ::umount2(Disk.c_str(), MNT_DETACH); }
    } unmount{disk};
    // 400 x 300 of noise: every output is larger than the disk.
    std::string bmp = "BM";
    const int width = 400, height = 300, stride = width * 3;
    const auto le = [&bmp](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += static_cast<char>(v >> (8 * i));
    };
    le(54 + stride * height, 4), le(0, 4), le(54, 4), le(40, 4), le(width, 4), le(height, 4), le(1, 2), le(24, 2);
    le(0, 4), le(stride * height, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
    std::mt19937 random(7);
    for (int i = 0; i < stride * height; ++i) bmp += static_cast<char>(random());
    WriteFile(Path("noise.bmp"), bmp);
    ASSERT_EQ(RunProgram({Program, "gif", "encode", Path("noise.bmp"), "-o", Path("noise.gif")}).ExitCode, 0);
    const std::pair<std::string, std::string> inputs[] = {
        {"decode", Path("noise.gif")}, {"render", Path("noise.gif")}, {"encode", Path("noise.bmp")}};
    for (const auto& [tool, input] : inputs) {
        SCOPED_TRACE(tool);
        const std::string target = disk + "/out";
        WriteFile(target, "the old file");
        const auto r = RunProgram({Program, "gif", tool, input, "-o", target});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, "quarnet: Cannot write " + target + ": No space left on device\n");
        EXPECT_TRUE(ReadFile(target) == "the old file");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"out"});
    }
}
