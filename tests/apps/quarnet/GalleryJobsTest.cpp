// quarnet gallery --jobs: pictures made by parallel workers, the page and
// every file byte for byte those of a run one picture after the other, and
// the same first error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"

namespace quarnet::test {
namespace {

namespace fs = std::filesystem;

const std::string Program = QUARNET_PROGRAM;

void WriteJPEG(const std::string& path, int width, int height, int seed) {
    TBitmap bitmap(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y,
                            RGB((x * 7 + seed * 31) % 256, (y * 5 + seed * 17) % 256, ((x + y) * 3 + seed) % 256));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(path);
}

// A JPEG file whose header claims 65500 x 65500 pixels: refused, and the
// run ends on it.
void WriteHugeClaim(const std::string& path) {
    WriteJPEG(path, 16, 16, 0);
    std::string bytes = ReadFile(path);
    for (std::size_t pos = 2; pos + 9 <= bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos + 1]) == 0xC0) {
            bytes.replace(pos + 5, 4, "\xFF\xDC\xFF\xDC");
            break;
        }
        pos += 2 + (static_cast<unsigned char>(bytes[pos + 2]) << 8 | static_cast<unsigned char>(bytes[pos + 3]));
    }
    WriteFile(path, bytes);
}

// 200 pictures: the samples (BMP, GIF, JPEG, small and large) under many
// names, JPEG files of many sizes, and BMP pictures beside a JPEG file of
// their name (the conversion's target and a shared thumbnail name).
void MakeMixedFolder(const std::string& folder) {
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
        if (entry.path().extension() != ".txt") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    int made = 0;
    for (int i = 0; made < 120; ++i, ++made) {
        const fs::path& from = samples[static_cast<std::size_t>(i) % samples.size()];
        fs::copy_file(from, folder + "/p" + std::to_string(i) + "-" + from.filename().string());
    }
    for (int i = 0; i < 70; ++i, ++made)
        WriteJPEG(folder + "/j" + std::to_string(i) + ".jpg", 40 + 37 * i % 900, 30 + 53 * i % 700, i);
    for (int i = 0; i < 5; ++i, made += 2) {
        const fs::path bmp = samples[0].extension() == ".bmp" ? samples[0] : QUARNET_SAMPLES "/sunset-gradient.bmp";
        fs::copy_file(bmp, folder + "/pair" + std::to_string(i) + ".bmp");
        WriteJPEG(folder + "/pair" + std::to_string(i) + ".jpg", 500, 400, 100 + i);
    }
    ASSERT_EQ(made, 200);
}

class GalleryJobs : public ::testing::Test {
protected:
    void SetUp() override { base_ = MakeTempFolder("quarnet-jobs"); }
    void TearDown() override { RemoveTree(base_); }

    // The same folder (same path, so the page names it alike) made afresh,
    // run with the arguments, and its files.
    std::map<std::string, std::string> RunOn(void (*make)(const std::string&), std::vector<std::string> args,
                                             ProgramResult* result = nullptr) {
        const std::string folder = base_ + "/pictures";
        fs::remove_all(folder);
        fs::create_directory(folder);
        make(folder);
        args.insert(args.begin(), {Program, "gallery", "--quiet"});
        args.push_back(folder);
        const ProgramResult r = RunProgram(args);
        if (result != nullptr) {
            *result = r;
        } else {
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
        }
        return GalleryFiles(folder);
    }
    std::string base_;
};

void CopySamples(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
        fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
}

TEST_F(GalleryJobs, EveryJobCountWritesTheFilesOfOneAfterTheOther) {
    for (auto make : {CopySamples, MakeMixedFolder}) {
        const auto one = RunOn(make, {"--jobs", "1"});
        ASSERT_GT(one.size(), 20u);
        ASSERT_EQ(one.count("images.htm"), 1u);
        for (const char* jobs : {"8", "0"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            const auto many = RunOn(make, {"--jobs", jobs});
            ASSERT_EQ(many.size(), one.size());
            for (const auto& [name, bytes] : one) {
                const auto other = many.find(name);
                ASSERT_NE(other, many.end()) << name;
                EXPECT_TRUE(other->second == bytes) << name << " differs";
            }
        }
    }
}

TEST_F(GalleryJobs, FastChangesOnlyThePixelsOfLargeJpegThumbnails) {
    const auto plain = RunOn(MakeMixedFolder, {});
    const auto fast = RunOn(MakeMixedFolder, {"--fast"});
    ASSERT_EQ(fast.size(), plain.size());
    int changed = 0;
    for (const auto& [name, bytes] : plain) {
        const auto other = fast.find(name);
        ASSERT_NE(other, fast.end()) << name;
        if (other->second == bytes) continue;
        ++changed;
        // Only thumbnails of JPEG pictures, of the same size.
        ASSERT_EQ(name.rfind("Thumb/t_", 0), 0u) << name;
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const auto* a = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto* b = reinterpret_cast<const std::uint8_t*>(other->second.data());
        ASSERT_TRUE(quarnet::ReadJPEGSize(a, bytes.size(), w1, h1)) << name;
        ASSERT_TRUE(quarnet::ReadJPEGSize(b, other->second.size(), w2, h2)) << name;
        EXPECT_EQ(w1, w2) << name;
        EXPECT_EQ(h1, h2) << name;
    }
    EXPECT_GT(changed, 10);
}

void FolderWithTwoFailures(const std::string& folder) {
    for (int i = 0; i < 60; ++i) WriteJPEG(folder + "/a" + std::to_string(100 + i) + ".jpg", 640, 480, i);
    WriteHugeClaim(folder + "/a112-huge.jpg");
    WriteHugeClaim(folder + "/a140-huge.jpg");
}

TEST_F(GalleryJobs, TheEarliestFailureEndsTheRunWithItsOwnMessage) {
    ProgramResult one, many;
    const auto filesOne = RunOn(FolderWithTwoFailures, {"--jobs", "1"}, &one);
    const auto filesMany = RunOn(FolderWithTwoFailures, {"--jobs", "8"}, &many);
    EXPECT_EQ(one.ExitCode, 1);
    EXPECT_EQ(many.ExitCode, one.ExitCode);
    EXPECT_NE(one.Err.find("a112-huge.jpg: JPEG image too large"), std::string::npos) << one.Err;
    EXPECT_EQ(many.Err, one.Err);
    // No half-written file; every thumbnail of a picture before the failure
    // is there, as in the run one after the other; later ones may be too.
    for (const auto& [name, bytes] : filesMany) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        const auto same = filesOne.find(name);
        if (same != filesOne.end() && name != "images.htm") {
            EXPECT_TRUE(same->second == bytes) << name;
        }
    }
    for (const auto& [name, bytes] : filesOne) EXPECT_EQ(filesMany.count(name), 1u) << name;
}

}  // namespace
}  // namespace quarnet::test

namespace quarnet::test {
namespace {

// The samples with what makes the run speak: a damaged picture, a link
// leading out, a BMP picture beside a JPEG file of the user's.
void MakeTalkativeFolder(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(QUARNET_SAMPLES))
        if (entry.path().extension() != ".txt")
            std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    WriteFile(folder + "/broken.jpg", "not a picture");
    std::filesystem::copy_file(QUARNET_SAMPLES "/sunset-gradient.bmp", folder + "/user.bmp");
    WriteFile(folder + "/user.jpg", "the user's own");
    std::filesystem::create_symlink(QUARNET_SAMPLES "/readme.txt", folder + "/out.jpg");
}

// The lines of a text in order: workers tell their warnings as they come.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Wherever the program starts and however the folder is named, its workers
// make the same files and it says the same.
TEST_F(GalleryJobs, TheSameFilesAndMessagesFromEveryStartingFolder) {
    const std::string folder = base_ + "/pictures";
    const std::string elsewhere = base_ + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    struct Start {
        std::string Here;
        std::string Named;
    };
    const std::vector<Start> starts = {
        {folder, "."}, {base_, "pictures"}, {elsewhere, "../pictures"}, {elsewhere, folder}};
    std::map<std::string, std::string> firstFiles;
    ProgramResult first;
    for (const char* jobs : {"1", "8"})
        for (const Start& start : starts) {
            SCOPED_TRACE(start.Here + " " + start.Named + " --jobs " + jobs);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            MakeTalkativeFolder(folder);
            const ProgramResult r =
                RunProgram({Program, "gallery", "--quiet", "--jobs", jobs, start.Named}, start.Here);
            const auto files = GalleryFiles(folder);
            if (firstFiles.empty()) {
                firstFiles = files;
                first = r;
                EXPECT_EQ(r.ExitCode, 0) << r.Err;
                EXPECT_NE(r.Err.find("broken.jpg"), std::string::npos) << r.Err;
                EXPECT_NE(r.Err.find("out.jpg: skipped"), std::string::npos) << r.Err;
                EXPECT_NE(r.Err.find("user.jpg: left as it is"), std::string::npos) << r.Err;
                EXPECT_GT(files.size(), 10u);
                continue;
            }
            EXPECT_EQ(r.ExitCode, first.ExitCode);
            EXPECT_EQ(r.Out, first.Out);
            EXPECT_EQ(SortedLines(r.Err), SortedLines(first.Err));
            EXPECT_TRUE(files == firstFiles);
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        }
}

}  // namespace
}  // namespace quarnet::test
