// quarnet gallery never writes onto the user's own files: settings that
// would are refused before anything is written, a single target that is
// another picture fails, and --keep-going finishes the page past a picture
// that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace quarnet::test {
namespace {

const std::string Program = QUARNET_PROGRAM;

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Every file below folder (links as links), with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadFile(entry.path().string());
        else
            files[name] = "(folder)";
    }
    return files;
}

class GallerySafety : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder("quarnet-safety");
        for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
            fs::copy_file(entry.path(), folder_ + "/" + entry.path().filename().string());
    }
    void TearDown() override { RemoveTree(folder_); }

    ProgramResult Gallery(std::vector<std::string> options) {
        std::vector<std::string> args{Program, "gallery", "-q", "--lang", "en"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder_);
        return RunProgram(args);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TEST_F(GallerySafety, SettingsThatWouldOverwriteTheUsersFilesAreRefusedBeforeAnythingIsWritten) {
    // A foreign JPEG beside a BMP picture of the same name, and templates.
    WriteFile(Path("other.jpg"), ReadFile(Path("tiny.jpg")));
    fs::copy_file(Path("checker-small.bmp"), Path("other.bmp"));
    WriteFile(Path("htest.htm"), "<html><body>header\r\n");
    WriteFile(Path("ftest.htm"), "footer</body></html>\r\n");
    fs::create_directory_symlink(".", Path("here"));
    struct Case {
        std::vector<std::string> Options;
        const char* Message;
    };
    const std::vector<Case> cases = {
        {{"--prefix", "../"}, "names the pictures themselves"},
        {{"--thumb-dir", "Thumb/..", "--prefix", ""}, "names the pictures themselves"},
        {{"--thumb-dir", ".", "--prefix", ""}, "names the pictures themselves"},
        {{"--thumb-dir", "here", "--prefix", ""}, "names the pictures themselves"},
        {{"--thumb-dir", "Thumb", "--prefix", "x/../../"}, "names the pictures themselves"},
        {{"--index", "htest.htm"}, "is the template"},
        {{"--index", "ftest.htm"}, "is the template"},
        {{"--index", "tiny.jpg"}, "is the picture \"tiny.jpg\""},
        {{"--index", "here/label-299.jpg"}, "is the picture \"label-299.jpg\""},
    };
    const auto before = Snapshot(folder_);
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& o : c.Options) shown += o + " ";
        const auto r = Gallery(c.Options);
        EXPECT_EQ(r.ExitCode, 1) << shown << r.Err;
        EXPECT_EQ(CountLines(r.Err), 1) << shown << r.Err;
        EXPECT_EQ(r.Err.rfind("quarnet: ", 0), 0u) << shown << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << shown << r.Err;
        // Nothing written: no page, no thumbnail folder, every file as it was.
        EXPECT_EQ(Snapshot(folder_), before) << shown;
    }
}

TEST_F(GallerySafety, RefusalsSpeakTheRunsLanguage) {
    const auto r = RunProgram({Program, "gallery", "-q", "--lang", "de", "--prefix", "../", folder_});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("bezeichnet die Bilder selbst"), std::string::npos) << r.Err;
}

TEST_F(GallerySafety, ThumbnailThatIsAnotherPictureFailsWithErrorTwoAndKeepsIt) {
    // Thumbnails that reach other pictures through a symbolic link and a
    // hard link; the pictures must survive byte for byte.
    fs::create_directory(Path("Thumb"));
    fs::create_symlink("../tiny.jpg", Path("Thumb/t_label-299.jpg"));
    fs::create_hard_link(Path("small-label.gif"), Path("Thumb/t_gradient-640.gif"));
    const std::string tiny = ReadFile(Path("tiny.jpg"));
    const std::string small = ReadFile(Path("small-label.gif"));

    const auto stop = Gallery({"--stop-on-error"});
    EXPECT_EQ(stop.ExitCode, 1);
    EXPECT_EQ(stop.Err,
              "quarnet: Thumb/t_gradient-640.gif: cannot create: it is the picture small-label.gif (Error 2)\n");

    const auto on = Gallery({});
    EXPECT_EQ(on.ExitCode, 1);
    EXPECT_NE(on.Err.find("quarnet: Thumb/t_gradient-640.gif: cannot create: it is the picture small-label.gif "
                          "(Error 2)\n"),
              std::string::npos)
        << on.Err;
    EXPECT_NE(on.Err.find("quarnet: Thumb/t_label-299.jpg: cannot create: it is the picture tiny.jpg (Error 2)\n"),
              std::string::npos)
        << on.Err;
    EXPECT_EQ(ReadFile(Path("tiny.jpg")), tiny);
    EXPECT_EQ(ReadFile(Path("small-label.gif")), small);
    EXPECT_TRUE(fs::is_symlink(Path("Thumb/t_label-299.jpg")));
}

TEST_F(GallerySafety, KeepGoingGivesAFailedPictureAnUnreadableRowAndFinishesThePage) {
    // A BMP file that no reader takes, in the middle of the list: its
    // conversion fails.
    WriteFile(Path("middle.bmp"), "BM this is no bitmap at all");

    // Going on is the default; --keep-going says it again, and also asks it of --exact.
    for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--keep-going", "--exact"}}) {
        std::vector<std::string> args{Program, "gallery", "--lang", "en"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder_);
        const auto again = RunProgram(args);
        EXPECT_EQ(again.ExitCode, 1) << again.Err;
        EXPECT_EQ(CountLines(again.Err), 2) << again.Err;
        EXPECT_NE(ReadFile(Path("images.htm")).find("</table>\r\n<p>\r\n"), std::string::npos);
    }
    const auto on = RunProgram({Program, "gallery", "--lang", "en", folder_});
    EXPECT_EQ(on.ExitCode, 1) << on.Err;
    // One line per failure and a count, after the run's own summary.
    EXPECT_EQ(CountLines(on.Err), 2) << on.Err;
    EXPECT_EQ(on.Err.rfind("quarnet: middle.bmp: ", 0), 0u) << on.Err;
    EXPECT_NE(on.Err.find("quarnet: 1 of 12 pictures failed"), std::string::npos) << on.Err;
    EXPECT_NE(on.Out.find("Done: 12 pictures, 11 thumbnails"), std::string::npos) << on.Out;

    const std::string page = ReadFile(Path("images.htm"));
    EXPECT_NE(page.find("<td>middle.bmp</td>\r\n  <td>27 Bytes<br>0 x 0 Pixel</td>\r\n"
                        "  <td><a href=\"middle.bmp\"><img align=\"top\" width=\"0\" height=\"0\" src=\"\"></a>"),
              std::string::npos)
        << page;
    // The pictures after it are made, the page is whole.
    EXPECT_NE(page.find("<td>tiny.jpg</td>"), std::string::npos);
    EXPECT_TRUE(Exists(Path("Thumb/t_tiny.jpg")));
    EXPECT_NE(page.find("</table>\r\n<p>\r\n"), std::string::npos);
    // Nothing made for it, and nothing left half-written anywhere.
    EXPECT_FALSE(Exists(Path("Thumb/t_middle.jpg")));
    EXPECT_FALSE(Exists(Path("middle.jpg")));
    for (const auto& [name, bytes] : Snapshot(folder_)) EXPECT_EQ(name.find(".quarnet-"), std::string::npos) << name;

    // --stop-on-error (and --exact alone) end the run at the picture; the
    // page of the run before stays whole, none is left cut short.
    const auto exact = Gallery({"--exact"});
    EXPECT_EQ(exact.ExitCode, 1);
    EXPECT_EQ(exact.Err.rfind("quarnet: middle.bmp: ", 0), 0u) << exact.Err;
    EXPECT_EQ(ReadFile(Path("images.htm")), page);
    const auto stop = Gallery({"--stop-on-error"});
    EXPECT_EQ(stop.ExitCode, 1);
    EXPECT_EQ(stop.Err.rfind("quarnet: middle.bmp: ", 0), 0u) << stop.Err;
    EXPECT_EQ(ReadFile(Path("images.htm")), page);
}

TEST_F(GallerySafety, MessagesOfTheCommandFollowTheLanguage) {
    const auto de = RunProgram({Program, "gallery", "--lang", "de", folder_});
    ASSERT_EQ(de.ExitCode, 0) << de.Err;
    EXPECT_NE(de.Out.find("Fertig: 11 Bilder, 11 Thumbnails, 4 Umwandlungen; Seite " + folder_ + "/images.htm"),
              std::string::npos)
        << de.Out;
    const auto missing = RunProgram({Program, "gallery", "--lang", "de", folder_ + "/nirgends"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err.rfind("quarnet: Ordner " + folder_ + "/nirgends nicht verwendbar: ", 0), 0u) << missing.Err;
}

}  // namespace
}  // namespace quarnet::test
