#include <gtest/gtest.h>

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
    testsupport::TempDir dir;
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
    testsupport::TempDir dir;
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
