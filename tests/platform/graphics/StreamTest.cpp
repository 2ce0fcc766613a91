#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Stream.h"

namespace {
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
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

// Files read one after another into the memory the last one let go of:
// each read holds that file's bytes, nothing of the one before, whatever
// the order of sizes; the largest memory let go of waits while a scope
// lives.
TEST(RecycledFileBytes, EachFileReadWhole) {
    quarnet::test::TempFolder dir;
    const auto pattern = [](std::size_t size, int seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + static_cast<std::size_t>(seed));
        return bytes;
    };
    const auto read = [&](std::size_t size, int seed, const std::uint8_t** memory) {
        const std::string path = (dir / ("f" + std::to_string(seed))).string();
        WriteBytes(path, pattern(size, seed));
        TMemoryStream stream;
        stream.LoadFromFile(path);
        *memory = stream.Memory();
        return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    };
    struct Read {
        std::size_t Size;
        int Reuses;  // the earlier read whose memory this one gets, or -1
    };
    const Read reads[] = {
        {600000, -1},            // nothing waits yet
        {300000, 0},             // fits what the first let go of
        {900000, -1},            // larger: fresh memory, which then waits instead
        {700000, 2},  {10, -1},  // too small to bother
        {0, -1},      {800000, 2},
    };
    std::vector<const std::uint8_t*> memories;
    {
        const RecycledFileBytes recycled;
        for (std::size_t k = 0; k < std::size(reads); ++k) {
            SCOPED_TRACE(k);
            const std::uint8_t* memory = nullptr;
            EXPECT_EQ(read(reads[k].Size, static_cast<int>(k), &memory), pattern(reads[k].Size, static_cast<int>(k)));
            if (reads[k].Reuses >= 0) {
                EXPECT_EQ(memory, memories[static_cast<std::size_t>(reads[k].Reuses)]);
            } else if (reads[k].Size > 0) {
                for (const std::uint8_t* earlier : memories) EXPECT_NE(memory, earlier);
            }
            memories.push_back(memory);
        }
        // Bytes a picture kept are let go of at its end too.
        std::vector<std::uint8_t> kept(1000000, 7);
        const std::uint8_t* keptMemory = kept.data();
        LetGoOfBytes(kept);
        EXPECT_TRUE(kept.empty());
        const std::uint8_t* memory = nullptr;
        EXPECT_EQ(read(950000, 20, &memory), pattern(950000, 20));
        EXPECT_EQ(memory, keptMemory);
    }
}

// A file opened by its folder joined with its name, shown by the name alone:
// every opener reads it wherever the current directory is, and a failure
// says what opening the name from inside its folder says.
TEST(FileName, JoinedPathOpensAndNamesWhatItIsShownBy) {
    quarnet::test::TempFolder dir;
    quarnet::test::TempFolder elsewhere;
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "folder");
    WriteBytes((dir / "sub" / "a.bin").string(), "bytes of a");
    const auto openers = std::vector<std::pair<const char*, std::function<std::string(const TFileName&)>>>{
        {"read",
         [](const TFileName& n) {
             TMemoryStream s;
             s.LoadFromFile(n);
             return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
         }},
        {"view",
         [](const TFileName& n) {
             const TFileView v(n);
             return std::string(reinterpret_cast<const char*>(v.Data()), v.Size());
         }},
        {"create",
         [](const TFileName& n) {
             TFileStream s(n, fmCreate);
             s.WriteBuffer("made", 4);
             s.Close();
             return std::string("made");
         }},
    };
    const auto outcome = [](const std::function<std::string(const TFileName&)>& open, const TFileName& name) {
        try {
            return "ok: " + open(name);
        } catch (const Exception& e) {
            return "error: " + e.Message();
        }
    };
    const auto cwd = std::filesystem::current_path();
    for (const auto& [what, open] : openers)
        for (const char* name : {"sub/a.bin", "missing.bin", "gone/a.bin", "folder"}) {
            SCOPED_TRACE(std::string(what) + " " + name);
            std::filesystem::current_path(dir.Path());
            const std::string inside = outcome(open, name);
            std::filesystem::current_path(elsewhere.Path());
            const std::string joined = outcome(open, TFileName((dir / name).string(), name));
            std::filesystem::current_path(cwd);
            EXPECT_EQ(joined, inside);
            const bool opens = std::string(name) == "sub/a.bin" ||
                               (std::string(what) == "create" && std::string(name) == "missing.bin");
            EXPECT_EQ(joined.rfind("ok: ", 0) == 0, opens) << joined;
        }
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "sub"));
}
