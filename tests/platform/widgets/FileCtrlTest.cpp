#include "platform/widgets/FileCtrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "platform/widgets/Form.h"

namespace fs = std::filesystem;

namespace {

class FileCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        start_ = fs::current_path();
        root_ =
            fs::canonical(fs::temp_directory_path()) / ("quarnet-files-" + std::to_string(::getpid()) + "-" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "pics" / "Sub");
        fs::create_directories(root_ / "pics" / ".hiddenfolder");
        fs::create_directories(root_ / "pics" / "another");
        for (const char* name : {"b.jpg", "A.bmp", "c.GIF", "README", ".hidden.gif", "a.bmp"})
            std::ofstream(root_ / "pics" / name) << "x";
        fs::create_symlink(root_ / "pics" / "A.bmp", root_ / "pics" / "link.gif");
        fs::create_symlink(root_ / "pics" / "Sub", root_ / "pics" / "dirlink.gif");
        fs::create_symlink(root_ / "missing", root_ / "pics" / "broken.gif");
    }
    void TearDown() override {
        fs::current_path(start_);
        fs::remove_all(root_);
    }
    fs::path start_;
    fs::path root_;
};

TEST_F(FileCtrlTest, AFolderListMadeAfterTheCurrentFolderWentAwayStartsAtHomeNotAtTheRoot) {
    // A host's apply call would otherwise make the gallery of "/".
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "gone");
    fs::current_path(root_ / "gone");
    fs::remove(root_ / "gone");
    const char* saved = std::getenv("HOME");
    const std::string previousHome = saved != nullptr ? saved : "";
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    TDirectoryListBox list(nullptr);
    EXPECT_EQ(list.Directory(), (root_ / "home").string());
    if (saved != nullptr)
        ::setenv("HOME", previousHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(FileCtrlTest, FileListShowsOrdinaryFilesSortedWithoutCaseAndHonoursTheMask) {
    TForm form(nullptr);
    auto* files = new TFileListBox(&form);
    files->SetDirectory((root_ / "pics").string());
    // Folders, hidden files, a link to a folder and a broken link are left
    // out; a link to a file counts; "*.*" also takes names without a dot.
    EXPECT_EQ(files->Items().Lines(),
              (std::vector<std::string>{"A.bmp", "a.bmp", "b.jpg", "c.GIF", "link.gif", "README"}));
    files->SetMask("*.gif;*.BMP");
    EXPECT_EQ(files->Items().Lines(), (std::vector<std::string>{"A.bmp", "a.bmp", "c.GIF", "link.gif"}));
    files->SetMask("*.*");
    std::ofstream(root_ / "pics" / "0new.jpg") << "x";
    EXPECT_EQ(files->Count(), 6);  // until it is told to look again
    files->Update();
    EXPECT_EQ(files->Count(), 7);
    EXPECT_EQ(files->Items()[0], "0new.jpg");
    files->SetItemIndex(2);
    EXPECT_EQ(files->FileName(), (root_ / "pics" / "a.bmp").string());
}

TEST_F(FileCtrlTest, MasksAreNotShellPatterns) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"photo.JPG", "*.jpg", true}, {"photo.jpeg", "*.jpg", false}, {"[a].gif", "[a].gif", true},
        {"a.gif", "[a].gif", false},  {"noext", "*.*", true},         {"x.bmp", "?.bmp", true},
        {"xy.bmp", "?.bmp", false},   {"a.b.c", "*.c", true},         {"a", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(quarnet::MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FileCtrlTest, FolderListMakesEveryFolderCurrentAndRaisesItsChange) {
    TForm form(nullptr);
    auto* drive = new TDriveComboBox(&form);
    auto* dirs = new TDirectoryListBox(&form);
    auto* files = new TFileListBox(&form);
    EXPECT_EQ(dirs->Directory(), fs::current_path().string());  // starts where the process is
    dirs->SetFileList(files);
    drive->SetDirList(dirs);
    std::vector<std::string> changes;
    dirs->OnChange = [&](TObject*) {
        changes.push_back(dirs->Directory());
        // By the time the change is raised, everything follows it.
        EXPECT_EQ(fs::current_path().string(), dirs->Directory());
        EXPECT_EQ(files->Directory(), dirs->Directory());
    };
    dirs->SetDirectory((root_ / "pics").string());
    EXPECT_EQ(fs::current_path(), root_ / "pics");
    EXPECT_EQ(files->Count(), 6);
    // The path down from "/", then the visible sub-folders sorted without case.
    const auto& items = dirs->Items().Lines();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front(), "/");
    EXPECT_EQ(dirs->Text(), "pics");
    EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
              (std::vector<std::string>{"another", "dirlink.gif", "Sub"}));
    dirs->OpenItem(static_cast<int>(items.size()) - 1);  // into Sub
    EXPECT_EQ(fs::current_path(), root_ / "pics" / "Sub");
    EXPECT_EQ(files->Count(), 0);
    dirs->SetDirectory("..");  // relative to the list's folder
    dirs->SetDirectory(".");   // no move, no change
    EXPECT_EQ(changes, (std::vector<std::string>{(root_ / "pics").string(), (root_ / "pics" / "Sub").string(),
                                                 (root_ / "pics").string()}));
    // A folder that is not there: an input/output error, nothing moves.
    try {
        dirs->SetDirectory((root_ / "nope").string());
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }
    EXPECT_EQ(dirs->Directory(), (root_ / "pics").string());
    EXPECT_EQ(fs::current_path(), root_ / "pics");
    EXPECT_EQ(changes.size(), 3u);
    // The drive box lists "/" first, then the home folder, and shows the
    // folder list's root; choosing "/" moves the folder list there.
    ASSERT_GE(drive->Count(), 1);
    EXPECT_EQ(drive->Items()[0], "/");
    EXPECT_EQ(drive->Drive(), drive->RootOf(dirs->Directory()));
    drive->SetDrive("/");
    EXPECT_EQ(dirs->Directory(), "/");
    EXPECT_EQ(fs::current_path(), "/");
    // A drive that cannot be entered (not ready): the error, and the box
    // back on the drive the lists show.
    const int roots = drive->Count();
    EXPECT_THROW(drive->SetDrive((root_ / "not-ready").string()), EInOutError);
    EXPECT_EQ(drive->Drive(), "/");
    EXPECT_EQ(drive->Count(), roots);
    EXPECT_EQ(dirs->Directory(), "/");
}

}  // namespace
