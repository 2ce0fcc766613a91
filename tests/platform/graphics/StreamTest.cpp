#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Stream.h"

namespace {
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

// A view holds the file's bytes, whatever their size, and outlives changes
// made to the file by name afterwards (a rename onto it keeps the old file).
TEST(FileView, HoldsTheWholeFile) {
    quarnet::test::TempFolder dir;
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    const std::pair<const char*, std::string> files[] = {{"empty", ""}, {"one", "x"}, {"big", big}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        WriteBytes(path, bytes);
        const TFileView view(path);
        ASSERT_EQ(view.Size(), bytes.size());
        const auto held = [&] { return std::string(reinterpret_cast<const char*>(view.Data()), view.Size()); };
        EXPECT_EQ(held(), bytes);
        WriteBytes((dir / "other").string(), "replaced");
        std::rename((dir / "other").string().c_str(), path.c_str());
        EXPECT_EQ(held(), bytes);
    }
}

TEST(FileView, MissingFileOrFolderRaisesOpenError) {
    quarnet::test::TempFolder dir;
    std::filesystem::create_directory(dir / "folder");
    for (const std::string& path : {(dir / "missing").string(), (dir / "folder").string()}) {
        SCOPED_TRACE(path);
        try {
            TFileView view(path);
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& e) {
            EXPECT_NE(e.Message().find("Cannot open file \"" + path + "\""), std::string::npos) << e.Message();
        }
    }
}

// A file cut short under a mapped view: its lost pages read as zeros, the
// view says it was cut, and the process lives on. A fault outside every
// view still ends the process as it would without views.
TEST(FileView, FileCutShortWhileViewedIsToldNotFatal) {
    quarnet::test::TempFolder dir;
    const std::string path = (dir / "cut").string();
    const std::size_t size = 5 * 4096 + 17;
    WriteBytes(path, std::string(size, 'x'));
    const std::string other = (dir / "other").string();
    WriteBytes(other, std::string(size, 'y'));
    const TFileView view(path);
    const TFileView whole(other);
    ASSERT_EQ(view.Size(), size);
    EXPECT_FALSE(view.Cut());
    std::filesystem::resize_file(path, 100);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < view.Size(); ++i) kept += view.Data()[i] == 'x';
    EXPECT_EQ(kept, 100u);
    EXPECT_TRUE(view.Cut());
    EXPECT_EQ(view.Data()[size - 1], 0);
    EXPECT_FALSE(whole.Cut());
    EXPECT_EQ(whole.Data()[size - 1], 'y');

    // Dies by the signal, or by a sanitizer's report of it.
    EXPECT_DEATH(
        {
            const int fd = ::open(other.c_str(), O_RDONLY);
            const auto* bytes = static_cast<const volatile char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
            std::filesystem::resize_file(other, 0);
            (void)bytes[size - 1];  // dies here
            std::_Exit(0);
        },
        "");
}
