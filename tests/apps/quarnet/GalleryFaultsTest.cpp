// quarnet gallery when the file system fails or surprises it: a full disk,
// entries that are no files, names as long as the system allows, names
// that are no UTF-8. Nothing of the user's may change, no thumbnail may be
// left cut short, and every failure is one clear line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace quarnet::test {
namespace {

const std::string Program = QUARNET_PROGRAM;

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        // The run's records hold file times: never alike between two runs.
        if (entry.is_regular_file() && entry.path().filename() != ".gallery-state")
            files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

void CopySamples(const std::string& to) {
    for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
        fs::copy_file(entry.path(), to + "/" + entry.path().filename().string());
}

// A file system of 1 MiB of its own, filled until only `room` bytes are
// left; skipped where this process may not mount one.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempFolder("quarnet-full");
        // The thumbnail folder of root_/pictures: thumbnails stay inside the
        // picture folder.
        disk_ = root_ + "/pictures/Thumb";
        fs::create_directories(disk_);
        if (::geteuid() != 0 || ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small file system here (needs root)";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
        RemoveTree(root_);
    }
    void Fill(std::uint64_t room) {
        struct statvfs info {};
        ASSERT_EQ(::statvfs(disk_.c_str(), &info), 0);
        const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
        ASSERT_GT(free, room);
        WriteFile(disk_ + "/filler", std::string(free - room, 'x'));
    }
    // What the same run writes with room enough.
    std::map<std::string, std::string> ReferenceThumbnails() {
        const std::string folder = root_ + "/reference";
        fs::create_directory(folder);
        CopySamples(folder);
        const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", folder});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return FilesIn(folder + "/Thumb");
    }

    std::string root_;
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(FullDisk, ThumbnailFolderThatFillsUpEndsTheRunAndLeavesNothingCutShort) {
    const auto reference = ReferenceThumbnails();
    const std::string pictures = root_ + "/pictures";
    CopySamples(pictures);
    const auto before = FilesIn(pictures);
    Fill(std::uint64_t{24} * 1024);  // room for a few thumbnails, not for all

    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", pictures});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("quarnet: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Thumb/t_"), std::string::npos) << "the line names the file: " << r.Err;

    // The user's pictures are as they were (conversions may have been added).
    const auto after = FilesIn(pictures);
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name;
    // Every thumbnail that is there is whole: the one the full run writes.
    auto made = FilesIn(disk_);
    made.erase("filler");
    EXPECT_FALSE(made.empty());
    EXPECT_LT(made.size(), reference.size());
    for (const auto& [name, bytes] : made) {
        ASSERT_TRUE(reference.contains(name)) << "a file that is no thumbnail: " << name;
        EXPECT_TRUE(reference.at(name) == bytes) << name << " is cut short";
    }
}

TEST_F(FullDisk, PictureFolderThatFillsUpEndsTheRunWithThePagesName) {
    const std::string pictures = disk_ + "/pictures";
    fs::create_directory(pictures);
    for (const char* name : {"tiny.jpg", "small-label.gif", "label-299.jpg"})
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/" + name, pictures + "/" + name);
    const auto before = FilesIn(pictures);
    Fill(4096);

    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", pictures});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
    EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
    const auto after = FilesIn(pictures);
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name;
    for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".quarnet-"), std::string::npos) << name;
}

class OddEntries : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder("quarnet-odd"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

TEST_F(OddEntries, EntriesThatAreNoFilesAreNeverOpened) {
    // A pipe would block whoever opens it; a link to itself cannot be
    // followed; a device never ends. None of them is a picture file.
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", Path("real.jpg"));
    ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0644), 0);
    fs::create_symlink("loop.gif", Path("loop.gif"));
    fs::create_symlink("missing.bmp", Path("gone.bmp"));
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(Path("zero.jpg").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
    }

    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", folder_});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_NE(page.find("contains 1 Files<p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>real.jpg</td>"), std::string::npos);
    for (const char* name : {"pipe.jpg", "loop.gif", "gone.bmp", "zero.jpg"})
        EXPECT_EQ(page.find(name), std::string::npos) << name;
}

TEST_F(OddEntries, LongestNamesAndNamesThatAreNoUtf8) {
    // 240 bytes: its thumbnail name (the prefix added) still fits the
    // system's 255. 254 bytes: it does not, and is shortened.
    const std::string fits = std::string(236, 'f') + ".jpg";
    const std::string tooLong = std::string(250, 'g') + ".jpg";
    const std::string latin1 = "caf\xE9 #1.jpg";
    for (const std::string& name : {fits, tooLong, latin1})
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", Path(name));

    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", "--keep-going", folder_});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Exists(Path("Thumb/t_" + fits)));
    std::string shortened;
    for (const auto& entry : fs::directory_iterator(Path("Thumb")))
        if (entry.path().filename().string().rfind("t_ggg", 0) == 0) shortened = entry.path().filename().string();
    EXPECT_EQ(shortened.size(), 255u) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 4), ".jpg");
    EXPECT_EQ(ReadFile(Path("Thumb/" + shortened)), ReadFile(Path(tooLong)));
    EXPECT_TRUE(Exists(Path("Thumb/t_" + latin1)));
    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_NE(page.find("href=\"caf%E9%20%231.jpg\""), std::string::npos) << page;
    EXPECT_NE(page.find("</table>"), std::string::npos);
}

TEST_F(OddEntries, GifThatEndsWithoutItsTrailerIsToldAsMaybeCutShort) {
    // The reader takes a stream that just ends without a word, as GIF
    // files are described; the command line says so for the picture.
    const std::string whole = ReadFile(std::string(QUARNET_SAMPLES) + "/small-label.gif");
    ASSERT_EQ(whole.back(), ';');
    WriteFile(Path("whole.gif"), whole);
    WriteFile(Path("cut.gif"), whole.substr(0, whole.size() - 1));
    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "en", folder_});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "quarnet: cut.gif: warning: The GIF file ends without its trailer: it may be cut short\n");
}

}  // namespace
}  // namespace quarnet::test
