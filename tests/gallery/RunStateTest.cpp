// The records of a re-run: a picture changed while it was being made is
// made again next time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "TestSupport.h"
#include "gallery/RunState.h"

namespace quarnet::test {
namespace {

class RunStateTest : public GalleryTest {
protected:
    static void Write(const char* path, const std::string& bytes) {
        std::FILE* file = std::fopen(path, "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    // Loads the records, asks after photo.jpg and, when it is to be made,
    // runs `whileMade` between the question and the record.
    static bool UpToDateAfter(const std::function<void()>& whileMade) {
        RunState state("Thumb/.gallery-state", "shape");
        state.Load([](const std::string&) {});
        TImgInfo info{};
        const std::vector<std::string> outputs{"Thumb/t_photo.jpg"};
        if (state.UpToDate("photo.jpg", outputs, info)) return true;
        whileMade();
        Write("Thumb/t_photo.jpg", "thumbnail");
        state.Made("photo.jpg", outputs, info);
        state.Save();
        return false;
    }
};

TEST_F(RunStateTest, ASourceChangedWhileItIsMadeIsMadeAgain) {
    ::mkdir("Thumb", 0777);
    Write("photo.jpg", "first bytes");
    EXPECT_FALSE(UpToDateAfter([] {}));
    EXPECT_TRUE(UpToDateAfter([] {}));
    // Replaced with bytes of another size after it was asked after: the
    // record must not vouch for the new bytes.
    ::unlink("Thumb/t_photo.jpg");
    EXPECT_FALSE(UpToDateAfter([] { Write("photo.jpg", "other, longer bytes"); }));
    EXPECT_FALSE(UpToDateAfter([] {}));
    EXPECT_TRUE(UpToDateAfter([] {}));
}

}  // namespace
}  // namespace quarnet::test
