// quarnet gallery in a folder someone else filled, road by road: what it
// writes (never through a link, into a device or a pipe, never outside the
// folder), what it reads (regular files of the folder only, never waiting),
// the page (whole or the last one), the converter's own files, the names it
// gives, and what it prints.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace quarnet::test {
namespace {

const std::string Program = QUARNET_PROGRAM;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every entry below folder: a link as its text, a pipe as such, a file as
// its bytes and mode.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        const auto status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status))
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (fs::is_fifo(status))
            entries[name] = "(pipe)";
        else if (fs::is_regular_file(status))
            entries[name] = std::to_string(static_cast<int>(status.permissions())) + ":" + ReadFile(entry.path());
        else
            entries[name] = "(folder)";
    }
    return entries;
}

// A picture folder beside a folder that is not the run's.
class FileRules : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempFolder("quarnet-rules");
        folder_ = root_ + "/pictures";
        outside_ = root_ + "/outside";
        fs::create_directory(folder_);
        fs::create_directory(outside_);
        WriteFile(outside_ + "/notes.txt", "private notes\n");
        fs::permissions(outside_ + "/notes.txt", fs::perms(0600));
        for (const char* name : {"tiny.jpg", "small-label.gif", "label-299.jpg", "gradient-640.gif"})
            fs::copy_file(std::string(QUARNET_SAMPLES) + "/" + name, Path(name));
    }
    void TearDown() override { RemoveTree(root_); }

    ProgramResult Gallery(std::vector<std::string> options = {}) {
        std::vector<std::string> args{Program, "gallery", "-q", "--lang", "en"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder_);
        return RunProgram(args);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string root_, folder_, outside_;
};

TEST_F(FileRules, WriteTargetsThatAreLinksDevicesOrPipesAreNeverWrittenThrough) {
    fs::create_directory(Path("Thumb"));
    fs::create_symlink("../../outside/notes.txt", Path("Thumb/t_tiny.jpg"));
    fs::create_symlink("/dev/null", Path("Thumb/t_small-label.gif"));
    ASSERT_EQ(::mkfifo(Path("Thumb/t_label-299.jpg").c_str(), 0644), 0);
    fs::create_symlink("../../outside/new.gif", Path("Thumb/t_gradient-640.gif"));  // leads nowhere
    // A page that is a hard link of a file outside: replaced, never rewritten.
    WriteFile(outside_ + "/page.htm", "someone's page\n");
    fs::create_hard_link(outside_ + "/page.htm", Path("images.htm"));
    const auto before = Tree(outside_);

    const auto r = Gallery();
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    struct Case {
        const char* Line;
    };
    for (const Case c : {
             Case{"quarnet: Thumb/t_tiny.jpg: cannot create: is a link leading out of the folder (Error 2)\n"},
             Case{"quarnet: Thumb/t_small-label.gif: cannot create: is a link leading out of the folder (Error 2)\n"},
             Case{"quarnet: Thumb/t_label-299.jpg: cannot create: is a pipe (Error 2)\n"},
             Case{"quarnet: Thumb/t_gradient-640.gif: cannot create: is a link leading out of the folder\n"},
         })
        EXPECT_TRUE(Has(r.Err, c.Line)) << c.Line << "\n" << r.Err;
    EXPECT_EQ(Tree(outside_), before);
    EXPECT_FALSE(fs::exists(outside_ + "/new.gif"));
    EXPECT_TRUE(fs::is_symlink(Path("Thumb/t_tiny.jpg")));
    // The page is a file of the folder now, the run's own.
    EXPECT_TRUE(Has(ReadFile(Path("images.htm")), "</table>"));
    EXPECT_EQ(fs::hard_link_count(Path("images.htm")), 1u);
}

// A thumbnail folder whose parent is missing ends the run at its first
// picture: the line names the file and the system's reason, as any other.
TEST_F(FileRules, AThumbnailThatCannotBeCreatedIsToldByItsNameAndReason) {
    const auto r = Gallery({"--thumb-dir", "thumbs/small"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Has(r.Err, "quarnet: thumbs/small/t_gradient-640.gif: cannot create: No such file or directory\n"))
        << r.Err;
    EXPECT_FALSE(fs::exists(Path("images.htm")));
}

TEST_F(FileRules, PagesThatCannotBeReplacedAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string Trap;  // what sits at images.htm
        std::string Reason;
    };
    const std::vector<Case> cases = {
        {"link out", "it is a link leading out of the folder."},
        {"pipe", "it is a pipe."},
        {"folder", "it is a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Trap);
        fs::remove_all(Path("images.htm"));
        fs::remove_all(Path("Thumb"));
        if (c.Trap == "link out") fs::create_symlink("../outside/notes.txt", Path("images.htm"));
        if (c.Trap == "pipe") {
            ASSERT_EQ(::mkfifo(Path("images.htm").c_str(), 0644), 0);
        }
        if (c.Trap == "folder") fs::create_directory(Path("images.htm"));
        const auto before = Tree(root_);
        const auto r = Gallery();
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, "quarnet: The index page \"images.htm\" cannot be replaced: " + c.Reason + "\n");
        EXPECT_EQ(Tree(root_), before);
    }
}

TEST_F(FileRules, SettingsThatLeaveTheFolderAreRefusedInTheRunsLanguage) {
    fs::create_directory(root_ + "/originals");
    WriteFile(root_ + "/originals/photo.jpg", "a full-size photo");
    fs::create_directory_symlink("../originals", Path("away"));
    struct Case {
        std::vector<std::string> Options;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"--thumb-dir", "../originals", "--prefix", ""}, "lies outside the picture folder"},
        {{"--prefix", "../../originals/"}, "lies outside the picture folder"},
        {{"--thumb-dir", root_ + "/originals"}, "lies outside the picture folder"},
        {{"--thumb-dir", "away"}, "lies outside the picture folder"},
        {{"--thumb-dir", "Thumb/../../originals"}, "lies outside the picture folder"},
        {{"--index", "../page.htm"}, "must be a file name in the picture folder itself"},
        {{"--index", "sub/page.htm"}, "must be a file name in the picture folder itself"},
    };
    const auto before = Tree(root_);
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& o : c.Options) shown += o + " ";
        const auto r = Gallery(c.Options);
        EXPECT_EQ(r.ExitCode, 1) << shown;
        EXPECT_TRUE(Has(r.Err, c.Message)) << shown << r.Err;
        EXPECT_EQ(Tree(root_), before) << shown;
    }
    const auto german = RunProgram({Program, "gallery", "-q", "--lang", "de", "--prefix", "../../originals/", folder_});
    EXPECT_EQ(german.ExitCode, 1);
    EXPECT_TRUE(Has(german.Err, "liegt außerhalb des Bildordners")) << german.Err;
    EXPECT_EQ(Tree(root_), before);
    // Folders inside keep working.
    for (const char* dir : {"Thumb", "thumbs/small"}) {
        fs::create_directories(Path(dir));
        const auto r = Gallery({"--thumb-dir", dir});
        EXPECT_EQ(r.ExitCode, 0) << dir << r.Err;
        EXPECT_TRUE(fs::exists(Path(std::string(dir) + "/t_tiny.jpg"))) << dir;
    }
}

TEST_F(FileRules, PicturesAndTemplatesAreReadOnlyAsRegularFilesOfTheFolder) {
    // A private file behind a picture's name, a link inside, a pipe, and
    // templates that would block, never end or publish another file.
    fs::create_symlink("../outside/notes.txt", Path("holiday.jpg"));
    fs::create_symlink("tiny.jpg", Path("alias.jpg"));
    ASSERT_EQ(::mkfifo(Path("htest.htm").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", Path("ftest.htm"));
    const auto r = Gallery();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Has(r.Err, "quarnet: warning: holiday.jpg: skipped: is a link leading out of the folder\n")) << r.Err;
    EXPECT_TRUE(Has(r.Err, "htest.htm: skipped: is a pipe\n")) << r.Err;
    EXPECT_TRUE(Has(r.Err, "ftest.htm: skipped: is a link leading out of the folder\n")) << r.Err;
    EXPECT_FALSE(fs::exists(Path("Thumb/t_holiday.jpg")));
    EXPECT_EQ(ReadFile(Path("Thumb/t_alias.jpg")), ReadFile(Path("tiny.jpg")));
    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_FALSE(Has(page, "holiday.jpg"));
    EXPECT_FALSE(Has(page, "private notes"));
    EXPECT_TRUE(Has(page, "<td>alias.jpg</td>"));
    EXPECT_TRUE(Has(page, "</table>"));

    // A template linked to a private file outside is not copied into the page.
    fs::remove(Path("htest.htm"));
    fs::create_symlink("../outside/notes.txt", Path("htest.htm"));
    const auto linked = Gallery();
    EXPECT_TRUE(Has(linked.Err, "htest.htm: skipped: is a link leading out of the folder\n")) << linked.Err;
    EXPECT_FALSE(Has(ReadFile(Path("images.htm")), "private notes"));
}

TEST_F(FileRules, ThumbnailsAreNoMoreOpenThanTheirPicture) {
    fs::permissions(Path("tiny.jpg"), fs::perms(0600));
    fs::permissions(Path("gradient-640.gif"), fs::perms(0640));
    const auto r = Gallery();
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto mode = [&](const std::string& name) { return static_cast<int>(fs::status(Path(name)).permissions()); };
    EXPECT_EQ(mode("Thumb/t_tiny.jpg") & 077, 0);
    EXPECT_EQ(mode("Thumb/t_gradient-640.gif") & 027, 0);
    EXPECT_EQ(mode("Thumb/t_label-299.jpg") & 0777, 0666 & ~0022 & 0777) << "the umask's mode (022 in the tests)";
}

TEST_F(FileRules, ThePageIsWholeOrTheLastOneAndLeftoversOfDeadRunsGo) {
    ASSERT_EQ(Gallery().ExitCode, 0);
    const std::string last = ReadFile(Path("images.htm"));
    // What a killed run leaves: a hidden part beside the page and in Thumb.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string part = ".quarnet-" + std::to_string(gone) + "-0.part";
    WriteFile(Path(part), "half a page");
    WriteFile(Path("Thumb/" + part), "half a thumbnail");
    // A run that fails: the last page stays as it was.
    WriteFile(Path("zz.bmp"), "BM no bitmap");
    const auto failed = Gallery({"--stop-on-error"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(ReadFile(Path("images.htm")), last);
    EXPECT_FALSE(fs::exists(Path(part)));
    EXPECT_FALSE(fs::exists(Path("Thumb/" + part)));
    for (const auto& [name, bytes] : Tree(folder_)) EXPECT_FALSE(Has(name, ".quarnet-")) << name;
}

// Runs the program with its standard output a pipe nobody reads any more.
int RunWithClosedOutput(const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The test runner may ignore SIGPIPE itself: the program gets the default.
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(FileRules, AClosedStandardOutputNeverEndsTheRun) {
    // As `quarnet gallery DIR | head -1` once the reader is gone.
    EXPECT_EQ(RunWithClosedOutput({Program, "gallery", "--lang", "en", "--jobs", "1", folder_}), 0);
    const std::string page = ReadFile(Path("images.htm"));
    for (const char* name : {"gradient-640.gif", "label-299.jpg", "small-label.gif", "tiny.jpg"}) {
        EXPECT_TRUE(Has(page, std::string("<td>") + name + "</td>")) << name;
        EXPECT_TRUE(fs::exists(Path(std::string("Thumb/t_") + name))) << name;
    }
    EXPECT_TRUE(Has(page, "</table>"));
}

TEST_F(FileRules, TheConverterRefreshesOnlyWhatItWroteAsItWroteIt) {
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", Path("photo.bmp"));
    ASSERT_EQ(Gallery().ExitCode, 0);
    const std::string converted = ReadFile(Path("photo.jpg"));
    struct Case {
        const char* Edit;
        const char* Warning;  // empty: refreshed
        long Lines = 1;       // of warnings (someone's own JPEG is a picture too: it shares the thumbnail name)
    };
    for (const Case c : {Case{"none", ""}, Case{"a byte", "photo.jpg: left as it is: changed since it was converted"},
                         Case{"appended", "photo.jpg: left as it is: changed since it was converted"},
                         Case{"read-only", "photo.jpg: left as it is: read-only"},
                         Case{"someone's own", "photo.jpg: left as it is: not written by the converter", 2}}) {
        SCOPED_TRACE(c.Edit);
        fs::remove(Path("photo.jpg"));
        std::string edited = converted;
        if (std::string(c.Edit) == "a byte") edited[edited.size() - 40] ^= 0x10;  // in the scan: the mark stays
        if (std::string(c.Edit) == "appended") edited += "more";
        if (std::string(c.Edit) == "someone's own") edited = ReadFile(std::string(QUARNET_SAMPLES) + "/tiny.jpg");
        WriteFile(Path("photo.jpg"), edited);
        if (std::string(c.Edit) == "read-only") fs::permissions(Path("photo.jpg"), fs::perms(0444));
        const auto node = fs::status(Path("photo.jpg")).permissions();
        struct stat before {};
        ::stat(Path("photo.jpg").c_str(), &before);
        const auto r = Gallery({"--force"});  // not taken as up to date: every picture made again
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        struct stat after {};
        ::stat(Path("photo.jpg").c_str(), &after);
        if (*c.Warning == '\0') {
            EXPECT_NE(after.st_ino, before.st_ino) << "refreshed under its name";
            EXPECT_EQ(ReadFile(Path("photo.jpg")), converted);
            EXPECT_FALSE(Has(r.Err, "photo.jpg")) << r.Err;
        } else {
            EXPECT_EQ(ReadFile(Path("photo.jpg")), edited);
            EXPECT_EQ(fs::status(Path("photo.jpg")).permissions(), node);
            EXPECT_TRUE(Has(r.Err, c.Warning)) << r.Err;
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), c.Lines) << r.Err;
            // The row links the BMP picture, whose own JPEG it is not any more.
            EXPECT_TRUE(Has(ReadFile(Path("images.htm")), "<a href=\"photo.bmp\">"));
        }
    }
}

TEST_F(FileRules, TwoPicturesNeverShareAThumbnailOrAConversion) {
    for (const char* name : {"small-label.gif", "label-299.jpg", "gradient-640.gif"}) fs::remove(Path(name));
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", Path("photo.bmp"));
    fs::copy_file(Path("tiny.jpg"), Path("photo.jpg"));  // the user's own photo of the same name
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", Path("a.BMP"));
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/tall-stripes.bmp", Path("a.bmp"));
    for (auto options : std::vector<std::vector<std::string>>{{}, {"--exact"}}) {
        SCOPED_TRACE(options.empty() ? "additions" : "exact");
        fs::remove_all(Path("Thumb"));
        fs::remove_all(Path("a.jpg"));
        fs::remove_all(Path("a-2.jpg"));
        options.push_back("--force");
        const auto r = Gallery(options);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(Has(r.Err, "a.bmp: converted to a-2.jpg: a.jpg is the conversion of a.BMP\n")) << r.Err;
        EXPECT_TRUE(Has(r.Err,
                        "photo.jpg: thumbnail Thumb/t_photo-2.jpg: Thumb/t_photo.jpg is the thumbnail of "
                        "photo.bmp\n"))
            << r.Err;
        const std::string page = ReadFile(Path("images.htm"));
        // Each row its own files: the checker (200 x 150), the stripes (84 x 282), the photo.
        for (const char* row :
             {"href=\"a.jpg\"><img align=\"top\" width=\"200\" height=\"150\" src=\"Thumb/t_a.jpg\"",
              "href=\"a-2.jpg\"><img align=\"top\" width=\"84\" height=\"282\" src=\"Thumb/t_a-2.jpg\"",
              "href=\"photo.bmp\"><img align=\"top\" width=\"200\" height=\"150\" src=\"Thumb/t_photo.jpg\"",
              "href=\"photo.jpg\"><img align=\"top\" width=\"64\" height=\"48\" src=\"Thumb/t_photo-2.jpg\""})
            EXPECT_TRUE(Has(page, row)) << row;
        EXPECT_EQ(ReadFile(Path("Thumb/t_photo-2.jpg")), ReadFile(Path("photo.jpg")));
    }
}

TEST_F(FileRules, TheToolsOwnThumbnailsAreNeverListedAsPictures) {
    for (int run = 0; run < 3; ++run) ASSERT_EQ(Gallery({"--thumb-dir", "."}).ExitCode, 0) << run;
    EXPECT_TRUE(fs::exists(Path("t_tiny.jpg")));
    EXPECT_FALSE(fs::exists(Path("t_t_tiny.jpg")));
    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_FALSE(Has(page, "<td>t_tiny.jpg</td>"));
    EXPECT_TRUE(Has(page, "<td>tiny.jpg</td>"));
}

TEST_F(FileRules, NamesReachTheTerminalWithControlCharactersEscaped) {
    fs::copy_file(Path("tiny.jpg"), Path("a\x1b]2;X\a.jpg"));
    fs::copy_file(Path("tiny.jpg"), Path("b\x1b[2J\x1b[H.jpg"));
    WriteFile(Path("c\x1b[31m.jpg"), "no picture");
    // U+009B, the 8-bit CSI, clears a screen as ESC [ does; a byte that is
    // no UTF-8 is shown as the terminal pleases; a letter passes.
    fs::copy_file(Path("tiny.jpg"), Path("d\xC2\x9B"
                                         "2J.jpg"));
    fs::copy_file(Path("tiny.jpg"), Path("e\xFF\xC3.jpg"));
    fs::copy_file(Path("tiny.jpg"), Path("f\xC3\xBC.jpg"));
    const auto r = RunProgram({Program, "gallery", "--lang", "en", folder_});
    for (const std::string* text : {&r.Out, &r.Err}) {
        EXPECT_FALSE(Has(*text, "\x1b")) << *text;
        EXPECT_FALSE(Has(*text, "\a")) << *text;
        EXPECT_FALSE(Has(*text, "\xC2\x9B")) << *text;
        EXPECT_FALSE(Has(*text, "\xFF")) << *text;
    }
    EXPECT_TRUE(Has(r.Out, "a\\x1b]2;X\\x07.jpg")) << r.Out;
    EXPECT_TRUE(Has(r.Out, "b\\x1b[2J\\x1b[H.jpg")) << r.Out;
    EXPECT_TRUE(Has(r.Err, "quarnet: c\\x1b[31m.jpg: warning: ")) << r.Err;
    EXPECT_TRUE(Has(r.Out, "d\\xc2\\x9b2J.jpg")) << r.Out;
    EXPECT_TRUE(Has(r.Out, "e\\xff\\xc3.jpg")) << r.Out;
    EXPECT_TRUE(Has(r.Out, "f\xC3\xBC.jpg")) << r.Out;
}

TEST_F(FileRules, AHostileFolderWithEveryTrickAtOnce) {
    // What an unpacked archive or a shared upload folder may hold.
    const std::string sibling = root_ + "/sibling";
    fs::create_directory(sibling);
    WriteFile(sibling + "/photo.jpg", ReadFile(Path("tiny.jpg")));
    fs::create_directory(Path("Thumb"));
    fs::create_symlink("../../outside/notes.txt", Path("Thumb/t_tiny.jpg"));
    fs::create_symlink("../../sibling/photo.jpg", Path("Thumb/t_label-299.jpg"));
    fs::create_symlink("/dev/null", Path("Thumb/t_small-label.gif"));
    ASSERT_EQ(::mkfifo(Path("Thumb/t_gradient-640.gif").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0644), 0);
    fs::create_symlink("../outside/notes.txt", Path("holiday.jpg"));
    fs::create_symlink("../sibling", Path("up.jpg"));
    fs::create_symlink("loop.gif", Path("loop.gif"));
    fs::create_symlink("/dev/zero", Path("htest.htm"));
    WriteFile(Path("ftest.htm"), "footer");
    ASSERT_EQ(::truncate(Path("ftest.htm").c_str(), 1ll << 32), 0);  // 4 GiB, sparse
    fs::create_hard_link(outside_ + "/notes.txt", Path("images.htm"));
    fs::copy_file(Path("tiny.jpg"), Path("b\x1b[2J\x1b[H.jpg"));
    fs::copy_file(Path("tiny.jpg"), Path(std::string(250, 'g') + ".jpg"));
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", Path("photo.bmp"));
    fs::copy_file(Path("tiny.jpg"), Path("photo.jpg"));
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", Path("a.BMP"));
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/tall-stripes.bmp", Path("a.bmp"));
    WriteFile(Path("Thumb/.quarnet-999999999-0.part"), "left by a run long gone");
    const auto sideBefore = Tree(sibling);
    const auto outsideBefore = Tree(outside_);

    for (const auto& options : std::vector<std::vector<std::string>>{{"--jobs", "4"}, {"--exact"}}) {
        SCOPED_TRACE(options.front());
        const auto r = Gallery(options);
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.ExitCode;
        EXPECT_FALSE(Has(r.Out + r.Err, "\x1b")) << "a raw escape reached the terminal";
        EXPECT_EQ(Tree(sibling), sideBefore);
        EXPECT_EQ(Tree(outside_), outsideBefore);
        // The page is whole, or none was put in place (the hard link stays
        // the outside file's, untouched).
        const std::string page = ReadFile(Path("images.htm"));
        if (fs::hard_link_count(Path("images.htm")) == 1) {
            EXPECT_TRUE(Has(page, "</table>")) << page;
            EXPECT_FALSE(Has(page, "private notes"));
        } else {
            EXPECT_EQ(page, "private notes\n");
        }
        for (const std::string& folder : {folder_, Path("Thumb")})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(Has(entry.path().filename().string(), ".quarnet-")) << entry.path();
    }
}

TEST_F(FileRules, AnUnreadableBmpIsAlwaysToldOf) {
    struct Case {
        const char* What;
        const char* Bytes;
        std::vector<std::string> Args;
        const char* Jpeg;  // a JPEG file of the user's beside it, or null
    };
    const Case cases[] = {
        {"damaged, not converted", "BM this is no bitmap", {"--no-convert"}, nullptr},
        {"empty, not converted", "", {"--no-convert"}, nullptr},
        // The converter leaves the user's JPEG, so it never reads the BMP.
        {"damaged, its conversion left", "BM this is no bitmap", {}, "the user's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteFile(Path("broken.bmp"), c.Bytes);
        if (c.Jpeg != nullptr)
            WriteFile(Path("broken.jpg"), c.Jpeg);
        else
            fs::remove(Path("broken.jpg"));
        std::vector<std::string> args = c.Args;
        args.push_back("--force");
        const auto r = Gallery(args);
        EXPECT_TRUE(Has(r.Err, "quarnet: broken.bmp: warning: Bitmap") ||
                    Has(r.Err, "quarnet: broken.bmp: warning: The BMP"))
            << r.Err;
    }
}

}  // namespace
}  // namespace quarnet::test

namespace quarnet::test {
namespace {

// What the program writes to a terminal (its standard output and error both
// the terminal, as in a shell).
std::string OnATerminal(const std::vector<std::string>& arguments) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program is gone
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    ::waitpid(child, nullptr, 0);
    return seen;
}

TEST_F(FileRules, AWarningNeverSharesTheProgressBarsLine) {
    // Pictures that warn between others: a GIF cut short, a damaged JPEG.
    const std::string gif = ReadFile(Path("small-label.gif"));
    WriteFile(Path("cut.gif"), gif.substr(0, gif.size() - 1));
    const std::string jpeg = ReadFile(Path("label-299.jpg"));
    WriteFile(Path("damaged.jpg"), jpeg.substr(0, jpeg.size() / 2));
    const std::string seen = OnATerminal({Program, "gallery", "--lang", "en", "--jobs", "1", folder_});
    ASSERT_TRUE(Has(seen, "[")) << "no progress bar: " << seen;
    std::size_t warnings = 0;
    for (std::size_t at = seen.find("quarnet: "); at != std::string::npos; at = seen.find("quarnet: ", at + 1)) {
        ++warnings;
        // At the start of a line: after a line end, or after the bar's line
        // was cleared.
        const bool lineStart = at == 0 || seen[at - 1] == '\n' || (at >= 4 && seen.compare(at - 4, 4, "\r\x1b[K") == 0);
        EXPECT_TRUE(lineStart) << seen.substr(at >= 60 ? at - 60 : 0, 120);
    }
    EXPECT_GE(warnings, 2u) << seen;
}

}  // namespace
}  // namespace quarnet::test
