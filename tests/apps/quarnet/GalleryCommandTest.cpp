// quarnet gallery as a user runs it: arguments, exit codes, output, errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "RunProgram.h"

namespace quarnet::test {
namespace {

// Runs the built program against a throwaway copy of the sample pictures and judges it from
// outside, by its exit code, its two output streams and the files it leaves. Gallery builds the
// command line, RunProgram hands back the result, and the tests then look into folder_. Tests
// share no pictures, but several runs within one test often use the same folder, so a later run
// meets the pages, thumbnails and conversions of an earlier one and their order matters. The exit
// codes expected are 0 for a finished run, 1 for a folder or picture that fails it, and 2 for
// wrong arguments.
const std::string Program = QUARNET_PROGRAM;

// The program and its command word come first, so a test lists only what follows them. An empty
// list is allowed and gives the bare command, which one of the usage cases needs.
std::vector<std::string> Gallery(std::initializer_list<std::string> rest) {
    std::vector<std::string> args{Program, "gallery"};
    args.insert(args.end(), rest);
    return args;
}

// Counts line ends, not lines: text after the last newline adds nothing. A count of 1 therefore
// also shows that the message was ended properly.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class GalleryCommand : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder("quarnet-cli");
        // The runs write pages, thumbnails and converted pictures beside their input, so they must
        // never be pointed at the samples themselves. The copy is flat: copy_file throws on a
        // subfolder.
        for (const auto& entry : std::filesystem::directory_iterator(QUARNET_SAMPLES))
            std::filesystem::copy_file(entry.path(), folder_ + "/" + entry.path().filename().string());
    }
    // The mode goes back first because a test may have taken the write permission away, and
    // without it an ordinary user cannot delete the folder's entries. This also runs after a
    // skipped or failed test.
    void TearDown() override {
        ::chmod(folder_.c_str(), 0755);
        RemoveTree(folder_);
    }
    // Must carry no trailing slash: the tests append "/name" to it, and one takes its last path
    // part as the folder's own name.
    std::string folder_;
};

TEST_F(GalleryCommand, HelpExplainsEveryOption) {
    const auto r = RunProgram(Gallery({"--help"}));
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* option : {"--lang", "--encoding", "--thumb-dir", "--prefix", "--index", "--max-size",
                               "--template-path", "--no-thumbs", "--no-convert", "--keep-going", "--stop-on-error",
                               "--show-path", "--footer-link", "--verbose", "--jobs", "--fast", "--quiet", "FOLDER"})
        EXPECT_NE(r.Out.find(option), std::string::npos) << option;
}

TEST_F(GalleryCommand, BadArgumentsGiveUsageAndExitCode2) {
    // Nearly all cases name a folder that would work, so the refusal can only come from the
    // argument under test. In the two megabyte cases 17592186044417 is 2^44 + 1; times 2^20 bytes
    // that is 2^64 + 2^20, of which 64 bits keep only 2^20.
    const std::vector<std::vector<std::string>> cases = {
        Gallery({}),
        Gallery({"--lang", "fr", folder_}),
        Gallery({"--encoding", "latin-1", folder_}),
        Gallery({"--max-size", "big", folder_}),
        Gallery({"--max-size", "0", folder_}),
        Gallery({"--max-size", "-1", folder_}),
        Gallery({"--thumb-dir", "", folder_}),
        Gallery({"--index", "", folder_}),
        Gallery({""}),
        Gallery({"--bogus", folder_}),
        Gallery({folder_, folder_}),
        Gallery({"--jobs", "-1", folder_}),
        Gallery({"--jobs", "99999999999", folder_}),
        // Megabytes whose bytes do not fit 64 bits: they would wrap to a
        // limit of 1 MB.
        Gallery({"--max-file", "17592186044417", folder_}),
        Gallery({"--memory", "17592186044417", folder_}),
        Gallery({"--keep-going", "--stop-on-error", folder_}),
        // What --exact leaves out, or a change of the bytes it makes.
        Gallery({"--exact", "--fast", folder_}),
        Gallery({"--exact", "--page", "grid", folder_}),
        Gallery({"--exact", "--footer-link", "https://example.net/", folder_}),
        Gallery({"--exact", "--max-file", "1", folder_}),
        Gallery({"--exact", "--prune", folder_}),
        {Program},
    };
    for (const auto& args : cases) {
        const auto r = RunProgram(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.ExitCode, 2) << shown;
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the prefix. The other tests use the same idiom.
        EXPECT_EQ(r.Err.rfind("quarnet: ", 0), 0u) << shown << r.Err;
        EXPECT_NE(r.Err.find("Usage: quarnet"), std::string::npos) << shown << r.Err;
        EXPECT_EQ(r.Out, "") << shown;
    }
    // Checked once after the loop, as all the cases share this folder: a page from any one of them
    // would show here.
    EXPECT_FALSE(Exists(folder_ + "/images.htm"));
}

TEST_F(GalleryCommand, TheSummaryCountsOneAndManyInTheRunsLanguage) {
    // Two files give both forms in one line: the plural for pictures and thumbnails, the singular
    // for the one BMP that has to be converted.
    const std::string one = MakeTempFolder("quarnet-one");
    std::filesystem::copy_file(folder_ + "/tiny.jpg", one + "/tiny.jpg");
    std::filesystem::copy_file(folder_ + "/checker-small.bmp", one + "/plan.bmp");
    struct Case {
        std::string Lang, Wanted;
    };
    const Case cases[] = {
        {"en", "Done: 2 pictures, 2 thumbnails, 1 conversion; "},
        {"de", "Fertig: 2 Bilder, 2 Thumbnails, 1 Umwandlung; "},
    };
    for (const Case& c : cases) {
        // The second language runs over what the first one left, and --force goes with both runs
        // so that the same counts are expected each time.
        const auto r = RunProgram(Gallery({"--lang", c.Lang, "--force", one}));
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find(c.Wanted), std::string::npos) << r.Out;
    }
    std::filesystem::remove(one + "/plan.bmp");
    // The converted copy has to go along with its BMP. Left alone it would be listed as a picture
    // of its own, and the count below would be 2.
    std::filesystem::remove(one + "/plan.jpg");
    const auto r = RunProgram(Gallery({"--lang", "en", "-r", one}));
    // Zero takes the plural form. With -r the folder's own summary is followed by a total over the
    // albums, and both are checked.
    EXPECT_NE(r.Out.find("Done: 1 picture, 1 thumbnail, 0 conversions; "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Albums done: 1 folder, 1 picture, 1 thumbnail, 0 conversions; "), std::string::npos) << r.Out;
    // This folder is not the fixture's, so TearDown does not know it. The checks above are
    // EXPECTs, which carry on after a failure and still reach this line.
    RemoveTree(one);
}

TEST_F(GalleryCommand, AMessageShowsANameThatHoldsAPercentMarkAsItIs) {
    // "%2" in a name is no place for the next value of the message.
    const std::string missing = folder_ + "/gone%2";
    struct Case {
        std::vector<std::string> Args;
        std::string Wanted;
    };
    // The second message takes two values, the folder and the prefix. Were they filled in one
    // after the other, the "%2" inside the first would be taken for the second's place and
    // "../x%2" would come out as "../xt_".
    const Case cases[] = {
        {Gallery({"--lang", "en", missing}), "quarnet: cannot use folder " + missing + ": No such file or directory\n"},
        {Gallery({"--lang", "en", "--thumb-dir", "../x%2", folder_}),
         "quarnet: The thumbnail folder \"../x%2\" with the prefix \"t_\" lies outside the picture folder"},
    };
    for (const Case& c : cases) {
        const auto r = RunProgram(c.Args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err.rfind(c.Wanted, 0), 0u) << r.Err;
    }
}

TEST_F(GalleryCommand, RelativeFolderRunsWithItsFullPath) {
    const std::string parent = std::filesystem::path(folder_).parent_path().string();
    const std::string name = std::filesystem::path(folder_).filename().string();
    // Started in the parent folder, so the bare name resolves. The slash at its end must not leave
    // the heading without a name.
    const auto r = RunProgram(Gallery({"--lang", "en", name + "/"}), parent);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string page = ReadFile(folder_ + "/images.htm");
    // The heading names the folder by its own name; --show-path as the module does.
    EXPECT_NE(page.find("<h2>Directory: " + name + "</h2><p>\r\n"), std::string::npos) << page;
    // Status line, one plain progress line per picture (no terminal), summary.
    EXPECT_EQ(r.Out.rfind("Directory: Thumb created\n", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("[1/11] checker-small.bmp\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("[11/11] tiny.jpg\n"), std::string::npos) << r.Out;
    // A carriage return would mean a progress line redrawn in place, which has no use in captured
    // output.
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);
    // If the summary is missing, find gives npos and substr throws, which fails the test here.
    const std::string last = r.Out.substr(r.Out.find("Done:"));
    EXPECT_EQ(last.rfind("Done: 11 pictures, 11 thumbnails, 4 conversions; page " + folder_ + "/images.htm; ", 0), 0u)
        << last;
    EXPECT_TRUE(Exists(folder_ + "/Thumb/t_plasma-1024.jpg"));
    EXPECT_TRUE(Exists(folder_ + "/radial-palette.jpg"));
    const auto path = RunProgram(Gallery({"-q", "--lang", "en", "--show-path", name}), parent);
    ASSERT_EQ(path.ExitCode, 0) << path.Err;
    EXPECT_NE(ReadFile(folder_ + "/images.htm").find("<h2>Directory: " + folder_ + "</h2><p>\r\n"), std::string::npos);
}

TEST_F(GalleryCommand, QuietPrintsNothing) {
    const auto r = RunProgram(Gallery({"--quiet", folder_}));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "");
    // Silence alone could also mean that nothing was done; the page shows that the run took place.
    EXPECT_TRUE(Exists(folder_ + "/images.htm"));
}

TEST_F(GalleryCommand, LanguageFollowsLocaleUnlessGiven) {
    const std::map<std::string, std::string> german{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_DE.UTF-8"}};
    auto r = RunProgram(Gallery({"-q", folder_}), {}, german);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(ReadFile(folder_ + "/images.htm").find("<h2>Verzeichnis: "), std::string::npos);
    // LC_ALL outranks LANG, so the C locale wins over the German one and the page is English.
    r = RunProgram(Gallery({"-q", folder_}), {}, {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
    EXPECT_NE(ReadFile(folder_ + "/images.htm").find("<h2>Directory: "), std::string::npos);
    r = RunProgram(Gallery({"--lang", "en", folder_}), {}, german);
    EXPECT_NE(ReadFile(folder_ + "/images.htm").find("<h2>Directory: "), std::string::npos);
    // The folder exists because the quiet runs above made it; as the first run of the test this
    // one would report it as created.
    EXPECT_EQ(r.Out.rfind("Directory: Thumb already exists\n", 0), 0u) << r.Out;
    r = RunProgram(Gallery({"--lang", "de", folder_}));
    EXPECT_EQ(r.Out.rfind("Zieldatei: Verzeichnis Thumb existiert bereits\n", 0), 0u) << r.Out;
}

TEST_F(GalleryCommand, SettingsOptionsReachTheRun) {
    std::filesystem::create_directory(folder_ + "/tpl");
    WriteFile(folder_ + "/tpl/htest.htm", "<meta charset=\"windows-1252\">\n");
    const auto r = RunProgram(Gallery({"--lang", "de", "--encoding", "windows-1252", "--thumb-dir", "small", "--prefix",
                                       "p-", "--index", "index.html", "--max-size", "100", "--template-path",
                                       folder_ + "/tpl", "--no-convert", "-q", folder_}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string page = ReadFile(folder_ + "/index.html");
    EXPECT_NE(page.find("<!-- Malvoro 2000 - Thumbnails -->\r\n<meta charset=\"windows-1252\">\r\n"),
              std::string::npos);
    // In windows-1252 the a-umlaut is the single byte E4, where UTF-8 would need two. The escape
    // ends by itself before "l", which is no hex digit.
    EXPECT_NE(page.find("enth\xE4lt 11 Dateien<p>"), std::string::npos);
    EXPECT_NE(
        page.find(R"(<a href="label-299.jpg"><img align="top" width="74" height="74" src="small/p-label-299.jpg">)"),
        std::string::npos)
        << page;
    EXPECT_FALSE(Exists(folder_ + "/radial-palette.jpg"));
    EXPECT_FALSE(Exists(folder_ + "/images.htm"));
}

TEST_F(GalleryCommand, NoThumbsMakesNoThumbnailFolder) {
    const auto r = RunProgram(Gallery({"--no-thumbs", folder_}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_FALSE(Exists(folder_ + "/Thumb"));
    // Leaving out the thumbnails does not leave out the conversions: the four BMP samples are
    // still turned into JPEG.
    EXPECT_NE(r.Out.find("Done: 11 pictures, 0 thumbnails, 4 conversions"), std::string::npos) << r.Out;
}

TEST_F(GalleryCommand, MissingFolderIsRefusedBeforeAnythingIsWritten) {
    const auto r = RunProgram(Gallery({folder_ + "/nothing-here"}));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("quarnet: ", 0), 0u);
    EXPECT_NE(r.Err.find(folder_ + "/nothing-here"), std::string::npos) << r.Err;
    EXPECT_FALSE(Exists(folder_ + "/nothing-here"));

    // A file in the folder's place is a well-formed argument, hence exit code 1 and not the 2 of a
    // usage error.
    const auto file = RunProgram(Gallery({folder_ + "/tiny.jpg"}));
    EXPECT_EQ(file.ExitCode, 1);
    EXPECT_NE(file.Err.find("tiny.jpg: not a folder"), std::string::npos) << file.Err;
}

TEST_F(GalleryCommand, UnwritableFolderIsRefusedBeforeAnythingIsWritten) {
    ::chmod(folder_.c_str(), 0555);
    auto args = Gallery({folder_});
    if (::geteuid() == 0) {
        // Root may write everywhere: run the program as nobody instead.
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
        // Put in front of the finished command, so the same run happens under the unprivileged id.
        // Mode 0555 still lets that user list and read the folder, so only writing can fail.
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const auto r = RunProgram(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
    EXPECT_NE(r.Err.find(folder_), std::string::npos);
    EXPECT_FALSE(Exists(folder_ + "/images.htm"));
}

TEST_F(GalleryCommand, PathsTheSystemRefusesGiveOneLineNeverAnAbort) {
    const std::string tooLong(5000, 'a');  // longer than any path the system takes
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;  // a template that cannot exist is skipped; a folder that cannot is refused
    };
    // Linux takes paths of up to 4096 bytes and names of up to 255, so 5000 letters break both
    // limits, alone or inside a folder that exists.
    const std::vector<Case> cases = {
        {Gallery({"-q", "--template-path", tooLong, folder_}), 0},
        {Gallery({"-q", "--template-path", folder_ + "/" + tooLong + "/", folder_}), 0},
        {Gallery({"-q", folder_ + "/" + tooLong}), 1},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        // The exit code doubles as the number of error lines: a skipped template gives 0 and no
        // line, a refused folder 1 and one line.
        EXPECT_EQ(CountLines(r.Err), c.ExitCode) << r.Err;
        EXPECT_EQ(r.Err.rfind("quarnet: ", 0), c.ExitCode == 0 ? std::string::npos : 0u) << r.Err;
    }
}

TEST_F(GalleryCommand, ErrorDuringRunIsOneLineNamingThePicture) {
    // A thumbnail folder that cannot be made fails every picture: the run
    // ends at the first. So does a prefix that names a folder the
    // thumbnail folder lacks.
    for (const char* stop : {"--stop-on-error", "--keep-going"})
        for (const auto& [option, value] :
             {std::pair{"--thumb-dir", "missing/Thumb"}, std::pair{"--prefix", "missing/t_"}}) {
            // Even --keep-going has to stop after one line here, since the same failure would meet
            // every picture.
            const auto r = RunProgram(Gallery({stop, option, value, folder_}));
            EXPECT_EQ(r.ExitCode, 1) << option;
            EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
        }
    const auto r = RunProgram(Gallery({"--thumb-dir", "missing/Thumb", folder_}));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountLines(r.Err), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("quarnet: checker-small.bmp: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Out.find("Directory: missing/Thumb cant be created"), std::string::npos);
    // The summary belongs to a finished run, so a failed one must not print it.
    EXPECT_EQ(r.Out.find("Done:"), std::string::npos);

    // With the BMP files gone the first picture listed is a JPEG, and the large --max-size below
    // makes it small enough to be copied instead of scaled.
    std::filesystem::remove(folder_ + "/checker-small.bmp");
    for (const char* bmp : {"radial-palette.bmp", "sunset-gradient.bmp", "tall-stripes.bmp"})
        std::filesystem::remove(folder_ + "/" + bmp);
    // A small picture is copied: the line names the file that cannot be
    // made and why, then the module's "Error 2".
    const auto copy = RunProgram(Gallery({"--thumb-dir", "missing/Thumb", "--max-size", "100000", folder_}));
    EXPECT_EQ(copy.ExitCode, 1);
    // The BMP picture converted by the first run is listed now, and comes first.
    EXPECT_EQ(copy.Err,
              "quarnet: missing/Thumb/t_checker-small.jpg: cannot create: No such file or directory (Error 2)\n");
}

}  // namespace
}  // namespace quarnet::test
