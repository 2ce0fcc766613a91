/*
 * Gives each gallery test a scratch directory and the helpers to fill and inspect it. SetUp enters
 * a new temporary folder, so relative paths land there, and TearDown returns to the old directory
 * before deleting it. Run reads the settings, the language and the folder's contents when called,
 * so a test prepares them beforehand.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "support/TempFolder.h"

namespace quarnet::test {

std::string DataFile(const std::string& name) { return std::string(QUARNET_TEST_DATA) + "/gallery/" + name; }

bool Exists(const std::string& path) {
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void CopyFile(const std::string& from, const std::string& to) { WriteFile(to, ReadFile(from)); }

void WriteBMP(const std::string& path, int width, int height) {
    TBitmap bitmap(width, height, pf24bit);
    // Dividing by width - 1 lets the last column reach 255: at width 40, x = 39 gives 39 * 255 /
    // 39. The max avoids a division by zero for a side of one pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y,
                            RGB(static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1)),
                                static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1)), 128));
    bitmap.SaveToFile(path);
}

void JPEGSize(const std::string& path, int& width, int& height) {
    const std::string bytes = ReadFile(path);
    width = height = -1;
    ASSERT_TRUE(quarnet::ReadJPEGSize(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), width, height))
        << path;
}

LocalDateTime PinnedDate() { return {2002, 3, 15, 14, 5, 9}; }

void GalleryTest::SetUp() {
    savedCwd_ = ::open(".", O_RDONLY | O_DIRECTORY);
    folder_ = quarnet::test::MakeTempFolder("gallery-test");
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
}

void GalleryTest::TearDown() {
    if (savedCwd_ >= 0) {
        (void)::fchdir(savedCwd_);
        ::close(savedCwd_);
    }
    std::error_code ignored;
    // Owner rights are restored first, since a folder left without them could not be emptied.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(folder_, ignored);
}

void GalleryTest::Run(RecordingView& view) {
    view.ListFolder(folder_);
    view.MaxThumbSize = settings_.MaxThumbSize;
    view.English = english_;
    MakeGallery(folder_, view, Inputs(), PinnedDate);
}

std::string GalleryTest::Page() const { return ReadFile(folder_ + "/" + settings_.ImagesHTML); }

}  // namespace quarnet::test
