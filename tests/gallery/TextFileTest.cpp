// TextFile's write buffer: what reaches the file when, and where a write
// that the system refuses is reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "gallery/TextFile.h"
#include "platform/Exceptions.h"

namespace quarnet::test {
namespace {

class TextFileTest : public GalleryTest {};

std::uintmax_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }

TEST_F(TextFileTest, WritesReachTheFileWhenTheBufferIsFullAndAtClose) {
    constexpr std::size_t full = TextFile::WriteBufferSize;
    TextFile file("page.htm", TextFile::Mode::Rewrite);
    file.WriteLn("<html>");
    file.Write("a");
    EXPECT_EQ(SizeOf("page.htm"), 0u) << "a few bytes are handed over at once";
    // Across the buffer's end: one buffer's worth goes out, the rest waits.
    file.Write(std::string(full, 'b'));
    EXPECT_EQ(SizeOf("page.htm"), full);
    file.WriteLn("end");
    file.Close();
    const std::string expected = "<html>\r\na" + std::string(full, 'b') + "end\r\n";
    EXPECT_EQ(SizeOf("page.htm"), expected.size());
    EXPECT_EQ(ReadFile("page.htm"), expected);
}

// A template is read from what was opened and checked, never opened again
// by its name: a link put there meanwhile is not followed.
TEST_F(TextFileTest, AnOpenedFileIsReadWhateverIsPutAtItsNameMeanwhile) {
    WriteFile("htest.htm", "checked\n");
    WriteFile("other.htm", "swapped in\n");
    TextFile file("htest.htm", files::OpenRegularFile("htest.htm"));
    std::filesystem::rename("other.htm", "htest.htm");
    std::string line;
    ASSERT_TRUE(file.ReadLn(line));
    EXPECT_EQ(line, "checked");
    EXPECT_FALSE(file.ReadLn(line));
    EXPECT_THROW(TextFile("missing.htm", files::OpenRegularFile("missing.htm")), EInOutError);
}

TEST_F(TextFileTest, AppendingAddsBehindWhatTheFileHolds) {
    {
        TextFile first("page.htm", TextFile::Mode::Rewrite);
        first.WriteLn("one");
        first.Close();
    }
    TextFile second("page.htm", TextFile::Mode::Append);
    second.WriteLn("two");
    second.Close();
    EXPECT_EQ(ReadFile("page.htm"), "one\r\ntwo\r\n");
}

TEST_F(TextFileTest, ARefusedWriteRaisesAtTheWriteThatFillsTheBufferOrAtClose) {
    // Every write to /dev/full fails with "no space left".
    struct Case {
        std::size_t Bytes;
        bool AtWrite;  // the buffer fills: the Write raises, else Close
    };
    for (const Case c : {Case{100, false}, Case{TextFile::WriteBufferSize + 1, true}}) {
        SCOPED_TRACE(c.Bytes);
        TextFile file("/dev/full", TextFile::Mode::Append);
        const char* stage = "write";
        try {
            file.Write(std::string(c.Bytes, 'x'));
            stage = "close";
            file.Close();
            FAIL() << "a refused write passed for written";
        } catch (const EInOutError& e) {
            EXPECT_STREQ(stage, c.AtWrite ? "write" : "close");
            EXPECT_EQ(e.ErrorCode, ENOSPC);
            EXPECT_EQ(std::string(e.what()), "Cannot write /dev/full: " + std::string(std::strerror(ENOSPC)));
        }
    }
}

TEST_F(TextFileTest, AFileLeftWithoutCloseStillHandsOverWhatItHolds) {
    try {
        TextFile file("page.htm", TextFile::Mode::Rewrite);
        file.WriteLn("head");
        throw EInOutError("a picture failed", 5);
    } catch (const EInOutError&) {
    }
    EXPECT_EQ(ReadFile("page.htm"), "head\r\n");
}

}  // namespace
}  // namespace quarnet::test
