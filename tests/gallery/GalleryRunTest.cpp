// The gallery run: the page it writes byte for byte, its status texts, the
// templates, the switches, and how it ends on errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "gallery/ConverterMark.h"
#include "gallery/Gallery.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GallerySettings.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/Exceptions.h"
#include "support/TempFolder.h"

namespace quarnet::test {
namespace {

// Ends every line with CR LF, the last one included, so the pieces of an expected page can be
// joined without adding separators.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Five listed files: a BMP (converted), a JPEG to reduce, two small JPEGs
// (one with a non-ASCII name, one with a name that needs escaping) and a
// text file that is counted but gets no row.
void MakeFixture() {
    WriteBMP("alpha.bmp", 40, 30);  // 54 + 30 rows of 120 bytes = 3654 bytes
    CopyFile(DataFile("big.jpg"), "big.jpg");
    CopyFile(DataFile("small.jpg"), "gr\xC3\xBCn.jpg");
    CopyFile(DataFile("small.jpg"), "small & odd.jpg");
    WriteFile("Notes.txt", "not a picture\n");
}

// Both sizes are read from the data files while the program starts, so replacing a picture needs
// no change to the expected page. A missing file throws before a test can run.
const std::string BigSize = std::to_string(std::filesystem::file_size(DataFile("big.jpg")));
const std::string SmallSize = std::to_string(std::filesystem::file_size(DataFile("small.jpg")));

std::string ExpectedPage(const std::string& folder, bool english, bool cp1252) {
    const std::string u = cp1252 ? "\xFC" : "\xC3\xBC";  // ü in the page's code page
    const std::string green = "gr" + u + "n.jpg";
    std::string head;
    if (english) {
        head = Lines({"<!-- Malvoro 2000 - Thumbnails -->", "<h2>Directory: " + folder + "</h2><p>",
                      "contains 5 Files<p>", "created from: 03 15 2002 14:05:09", R"(<table border="4">)",
                      "<tr><th>Filename</th><th>Size</th><th>Picture</th></tr>"});
    } else {
        const std::string ae = cp1252 ? "\xE4" : "\xC3\xA4";
        const std::string oe = cp1252 ? "\xF6" : "\xC3\xB6";
        const std::string ss = cp1252 ? "\xDF" : "\xC3\x9F";
        head = Lines({"<!-- Malvoro 2000 - Thumbnails -->", "<h2>Verzeichnis: " + folder + "</h2><p>",
                      "enth" + ae + "lt 5 Dateien<p>", "erstellt am: 15.03.2002 14:05:09", R"(<table border="4">)",
                      "<tr><th>Dateiname</th><th>Gr" + oe + ss + "e</th><th>Bild</th></tr>"});
    }
    return head +
           Lines(
               {"<tr>",
                "  <td>alpha.bmp</td>",
                "  <td>3654 Bytes<br>40 x 30 Pixel</td>",
                R"(  <td><a href="alpha.jpg"><img align="top" width="40" height="30" src="Thumb/t_alpha.jpg"></a></td>)",
                "</tr>",
                "<tr>",
                "  <td>big.jpg</td>",
                "  <td>" + BigSize + " Bytes<br>320 x 200 Pixel</td>",
                R"(  <td><a href="big.jpg"><img align="top" width="226" height="141" src="Thumb/t_big.jpg"></a></td>)",
                "</tr>",
                "<tr>",
                "  <td>" + green + "</td>",
                "  <td>" + SmallSize + " Bytes<br>30 x 20 Pixel</td>",
                R"(  <td><a href=")" + green + R"("><img align="top" width="30" height="20" src="Thumb/t_)" + green +
                    R"("></a></td>)",
                "</tr>",
                "<tr>",
                "  <td>small &amp; odd.jpg</td>",
                "  <td>" + SmallSize + " Bytes<br>30 x 20 Pixel</td>",
                R"(  <td><a href="small%20&amp;%20odd.jpg"><img align="top" width="30" height="20" src="Thumb/t_small%20&amp;%20odd.jpg"></a></td>)",
                "</tr>",
                "</table>",
                "<p>",
                "Malvoro 2000 - Thumbnails (https://quarnet.example.org/)"});
}

struct PageCase {
    std::int32_t Language;
    CodePage Page;
    bool English;
};
// A failing case names itself in the test's output.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << "language " << c.Language << ", " << (c.Page == CodePage::Utf8 ? "utf-8" : "windows-1252");
}

// One fixture folder serves all parameter sets, so a difference between two pages can come just
// from the language number or the code page.
class PageBytesTest : public GalleryTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageBytesTest, PageOfFixtureFolderByteForByte) {
    const PageCase c = GetParam();
    MakeFixture();
    english_ = c.Language == 1;
    settings_.PageCodePage = c.Page;
    RecordingView view;
    Run(view);
    EXPECT_EQ(Page(), ExpectedPage(folder_, c.English, c.Page == CodePage::Windows1252));
    EXPECT_EQ(view.Status.size(), 1u);
    EXPECT_EQ(view.Done.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndEncodings, PageBytesTest,
                         ::testing::Values(PageCase{1, CodePage::Utf8, true}, PageCase{1, CodePage::Windows1252, true},
                                           PageCase{0, CodePage::Utf8, false},
                                           PageCase{0, CodePage::Windows1252, false},
                                           // every language number but 1 is German
                                           PageCase{2, CodePage::Windows1252, false},
                                           PageCase{-1, CodePage::Utf8, false}));

using GalleryRunTest = GalleryTest;

// The count of 0 shows that the files are listed before the page is created, or images.htm would
// count itself. With no pictures the table is still opened and closed, and the thumbnail folder is
// made.
TEST_F(GalleryRunTest, EmptyFolderGivesHeadAndFootOnly) {
    RecordingView view;
    Run(view);
    const std::string page = Page();
    EXPECT_EQ(page, Lines({"<!-- Malvoro 2000 - Thumbnails -->", "<h2>Directory: " + folder_ + "</h2><p>",
                           "contains 0 Files<p>", "created from: 03 15 2002 14:05:09", R"(<table border="4">)",
                           "<tr><th>Filename</th><th>Size</th><th>Picture</th></tr>", "</table>", "<p>",
                           "Malvoro 2000 - Thumbnails (https://quarnet.example.org/)"}));
    EXPECT_EQ(view.Status, std::vector<std::string>{"Directory: Thumb created"});
    // The busy pointer is switched on once and off once. The tests for failing runs expect this
    // same pair.
    EXPECT_EQ(view.Busy, (std::vector<bool>{true, false}));
}

TEST_F(GalleryRunTest, TemplatesFramePageWhenPresent) {
    CopyFile(DataFile("small.jpg"), "a.jpg");
    // A header without a final line end gets one; LF lines come out CR LF.
    WriteFile("htest.htm", "<html><head><meta charset=\"utf-8\"></head>\n<body>");
    WriteFile("ftest.htm", "</body>\r\n</html>\r\n");
    RecordingView view;
    Run(view);
    const std::string page = Page();
    EXPECT_EQ(
        page.rfind("<!-- Malvoro 2000 - Thumbnails -->\r\n<html><head><meta charset=\"utf-8\"></head>\r\n<body>\r\n"
                   "<h2>Directory: ",
                   0),
        0u)
        << page;
    const std::string tail = "Malvoro 2000 - Thumbnails (https://quarnet.example.org/)\r\n</body>\r\n</html>\r\n";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    // The two templates are listed files too: counted, no row.
    EXPECT_NE(page.find("contains 3 Files<p>"), std::string::npos);
}

TEST_F(GalleryRunTest, TemplatePathIsPutInFrontOfTemplateNames) {
    std::filesystem::create_directory("tpl");
    WriteFile("tpl/htest.htm", "HEADER");
    WriteFile("htest.htm", "NOT THIS ONE");
    settings_.TemplatePath = "tpl/";
    RecordingView view;
    Run(view);
    const std::string page = Page();
    EXPECT_NE(page.find("\r\nHEADER\r\n<h2>"), std::string::npos);
    EXPECT_EQ(page.find("NOT THIS ONE"), std::string::npos);
}

TEST_F(GalleryRunTest, EmptyTemplateAddsNothing) {
    WriteFile("htest.htm", "");
    RecordingView view;
    Run(view);
    // An empty template must not leave a blank line: the heading follows the opening comment
    // directly.
    EXPECT_EQ(Page().rfind("<!-- Malvoro 2000 - Thumbnails -->\r\n<h2>", 0), 0u);
}

TEST_F(GalleryRunTest, DoThumbsOffMakesNoFolderAndKeepsRows) {
    CopyFile(DataFile("small.jpg"), "a.jpg");
    WriteBMP("b.bmp", 10, 10);
    RecordingView view;
    view.DoThumbs = false;
    // The text put in beforehand shows that with thumbnails off the run neither adds a status of
    // its own nor clears the one on display.
    view.Status.push_back("before");
    Run(view);
    EXPECT_FALSE(Exists("Thumb"));
    EXPECT_EQ(view.Status, std::vector<std::string>{"before"});
    const std::string page = Page();
    // JPEG: no link, no thumbnail, thumbnail size as the fresh record holds it.
    EXPECT_NE(page.find(R"(<td><a href=""><img align="top" width="0" height="0" src=""></a></td>)"), std::string::npos)
        << page;
    // BMP: converted all the same, the row links the converted file.
    EXPECT_TRUE(Exists("b.jpg"));
    EXPECT_NE(page.find(R"(<td><a href="b.jpg"><img align="top" width="0" height="0" src=""></a></td>)"),
              std::string::npos)
        << page;
}

TEST_F(GalleryRunTest, SecondRunSaysFolderAlreadyExists) {
    RecordingView first;
    Run(first);
    RecordingView second;
    Run(second);
    EXPECT_EQ(second.Status, std::vector<std::string>{"Directory: Thumb already exists"});
    english_ = false;
    RecordingView third;
    Run(third);
    EXPECT_EQ(third.Status, std::vector<std::string>{"Zieldatei: Verzeichnis Thumb existiert bereits"});
    settings_.ThumbDir = "Other";
    RecordingView fourth;
    Run(fourth);
    EXPECT_EQ(fourth.Status, std::vector<std::string>{"Zieldatei: Verzeichnis Other erzeugt"});
}

TEST_F(GalleryRunTest, ThumbFolderThatCannotBeMadeEndsRunAtFirstThumbnail) {
    CopyFile(DataFile("small.jpg"), "a.jpg");
    CopyFile(DataFile("small.jpg"), "b.jpg");
    settings_.ThumbDir = "missing/Thumb";
    RecordingView view;
    try {
        Run(view);
        FAIL() << "the run went on without its thumbnail folder";
    } catch (const EFCreateError& e) {
        EXPECT_STREQ(e.what(), "Error 2");
    }
    EXPECT_EQ(view.Status, std::vector<std::string>{"Directory: missing/Thumb cant be created"});
    EXPECT_EQ(view.Busy, (std::vector<bool>{true, false}));
    // No page cut short: the page of a run is put in place only when whole.
    EXPECT_FALSE(Exists("images.htm"));
    english_ = false;
    RecordingView german;
    EXPECT_THROW(Run(german), EFCreateError);
    EXPECT_EQ(german.Status,
              std::vector<std::string>{"Zieldatei: Verzeichnis missing/Thumb konnte nicht angelegt werden"});
}

TEST_F(GalleryRunTest, BmpThumbnailIntoMissingFolderEndsRunButKeepsConversion) {
    WriteBMP("a.bmp", 20, 20);
    settings_.ThumbDir = "missing/Thumb";
    RecordingView view;
    EXPECT_THROW(Run(view), EStreamError);
    EXPECT_TRUE(Exists("a.jpg"));
}

TEST_F(GalleryRunTest, IndexPageThatCannotBeCreatedRaisesInOutError) {
    RecordingView view;
    try {
        MakeGallery(folder_ + "/no-such-folder", view, Inputs(), PinnedDate);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_NE(std::string(e.what()).find("no-such-folder/images.htm"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Exists("Thumb"));
}

TEST_F(GalleryRunTest, OnlyBmpGifJpgGetRowsAnyCase) {
    // The last extension decides, whatever its case: c.jpeg and f.jpg.txt are counted but get no
    // row. Apart from b.Bmp these files hold JPEG data, g.GIF too, and it still gets its thumbnail
    // under its own name.
    for (const char* name : {"A.JPG", "b.Bmp", "c.jpeg", "d.tif", "e", "f.jpg.txt", "g.GIF"}) {
        if (std::string(name) == "b.Bmp")
            WriteBMP(name, 8, 8);
        else
            CopyFile(DataFile("small.jpg"), name);
    }
    RecordingView view;
    Run(view);
    EXPECT_EQ(view.Done, (std::vector<std::string>{"A.JPG", "b.Bmp", "g.GIF"}));
    EXPECT_NE(Page().find("contains 7 Files<p>"), std::string::npos);
    EXPECT_TRUE(Exists("Thumb/t_A.JPG"));
    EXPECT_TRUE(Exists("Thumb/t_g.GIF"));
    // The thumbnail of a BMP is named after the converted file, so b.Bmp leads to b.jpg and
    // t_b.jpg.
    EXPECT_TRUE(Exists("Thumb/t_b.jpg"));
    EXPECT_TRUE(Exists("b.jpg"));
}

TEST_F(GalleryRunTest, OldIndexPageIsOverwrittenAndCounted) {
    // The old page is far longer than the new one, so remains of it would show if the file were
    // overwritten without being cut. It exists when the files are listed and therefore counts as
    // one.
    WriteFile("images.htm", std::string(100000, 'x'));
    RecordingView view;
    Run(view);
    const std::string page = Page();
    EXPECT_EQ(page.find("xxxx"), std::string::npos);
    EXPECT_NE(page.find("contains 1 Files<p>"), std::string::npos);
}

TEST_F(GalleryRunTest, ShrinkingFileListIsNeverReadPastItsEnd) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) CopyFile(DataFile("small.jpg"), name);
    RecordingView view;
    // Another folder is chosen while the first picture is handled: the list
    // now has one entry.
    view.OnEvents = [](RecordingView& v) {
        if (v.Events == 1) v.SetFiles({"z.jpg"});
    };
    CopyFile(DataFile("small.jpg"), "z.jpg");
    view.ListFolder(folder_);
    view.SetFiles({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    MakeGallery(folder_, view, Inputs(), PinnedDate);
    EXPECT_EQ(view.ReadsPastEnd, 0);
    EXPECT_EQ(view.Done, std::vector<std::string>{"a.jpg"});
    EXPECT_NE(Page().find("</table>"), std::string::npos);
}

TEST_F(GalleryRunTest, GrowingFileListKeepsTheCountReadAtStart) {
    for (const char* name : {"a.jpg", "b.jpg"}) CopyFile(DataFile("small.jpg"), name);
    RecordingView view;
    view.OnEvents = [](RecordingView& v) {
        if (v.Events == 1) v.SetFiles({"a.jpg", "b.jpg", "a.jpg", "b.jpg"});
    };
    view.SetFiles({"a.jpg", "b.jpg"});
    MakeGallery(folder_, view, Inputs(), PinnedDate);
    EXPECT_EQ(view.Done.size(), 2u);
}

TEST_F(GalleryRunTest, RowShowsRealSizeAbove4GiB) {
    // A sparse file: its size is 5 GiB + 7, its low 32 bits would read 7.
    // The preview would read all 5 GiB; this one gives up at once, so the
    // row shows 0 x 0 and only the size matters.
    struct NoPreview : RecordingView {
        // The run has to catch this exception itself, or the row checked below would never be
        // written.
        void PreviewLoadFromFile(const std::string&) override { throw EInvalidGraphic("not loaded"); }
    };
    CopyFile(DataFile("small.jpg"), "huge.jpg");
    // 5 * 2^30 is 5368709120, and 7 more gives the number expected in the row. The shift is done
    // in 64 bits because the result does not fit in 32.
    const std::int64_t size = (std::int64_t{5} << 30) + 7;
    ASSERT_EQ(::truncate("huge.jpg", size), 0);
    NoPreview view;
    view.DoThumbs = false;
    Run(view);
    EXPECT_NE(Page().find("<td>5368709127 Bytes<br>0 x 0 Pixel</td>"), std::string::npos) << Page();
}

TEST_F(GalleryRunTest, BmpPicturesAreDecodedOnceWithConversionAndThumbnail) {
    WriteBMP("a.bmp", 400, 300);
    WriteBMP("b.bmp", 50, 40);
    RecordingView view;
    Run(view);
    // Two pictures need four results, a JPEG and a thumbnail each, yet are decoded twice in all.
    // One is large and one small, so the sharing holds for both sizes.
    EXPECT_EQ(view.DecodeCount(), 2);
    EXPECT_TRUE(Exists("a.jpg"));
    EXPECT_TRUE(Exists("Thumb/t_a.jpg"));
}

TEST_F(GalleryRunTest, ErrorSwitchesBusyPointerOffAndStopsRows) {
    CopyFile(DataFile("small.jpg"), "a.jpg");
    CopyFile(DataFile("small.jpg"), "b.jpg");
    std::filesystem::create_directory("Thumb");
    std::filesystem::create_directory("Thumb/t_b.jpg");  // b's thumbnail cannot be created
    // The page of an earlier run stays whole while a run that fails writes
    // its own beside it.
    WriteFile("images.htm", "the last run's page\r\n");
    RecordingView view;
    EXPECT_THROW(Run(view), EFCreateError);
    EXPECT_EQ(view.Busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.Done, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(Page(), "the last run's page\r\n");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".quarnet-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace quarnet::test

namespace quarnet::test {
namespace {

TEST_F(GalleryRunTest, TemplateThatIsThePageIsRefusedAndKept) {
    // The page named like a template would truncate it, then append it to
    // itself for ever.
    WriteFile("htest.htm", "<html>\r\n");
    WriteFile("ftest.htm", "</html>\r\n");
    for (const char* name : {"htest.htm", "ftest.htm"}) {
        SCOPED_TRACE(name);
        settings_.ImagesHTML = name;
        RecordingView view;
        EXPECT_THROW(Run(view), EGalleryRefused);
        EXPECT_TRUE(view.Status.empty());
    }
    EXPECT_EQ(ReadFile("htest.htm"), "<html>\r\n");
    EXPECT_EQ(ReadFile("ftest.htm"), "</html>\r\n");
    EXPECT_FALSE(Exists("Thumb"));
}

TEST_F(GalleryRunTest, ConverterRefreshesItsOwnJpegButNeverThroughALinkToAnotherPicture) {
    // a.jpg was written by the converter for a.bmp (marked) and is a hard
    // link of b.jpg: refreshing it would change b.jpg.
    WriteBMP("a.bmp", 8, 8);
    RecordingView first;
    first.DoThumbs = false;
    Run(first);
    // The rest of the test depends on the mark: it is what makes a.jpg the converter's own file
    // and so open to being refreshed.
    ASSERT_TRUE(FileHasConverterMark("a.jpg"));
    // A hard link gives one file two names, so writing through a.jpg in place would change b.jpg
    // as well. The mark alone therefore cannot permit the write, and the second run must end
    // before it touches the file.
    ASSERT_EQ(::link("a.jpg", "b.jpg"), 0);
    const std::string before = ReadFile("b.jpg");
    RecordingView second;
    second.DoThumbs = false;
    EXPECT_THROW(Run(second), EFCreateError);
    EXPECT_EQ(ReadFile("b.jpg"), before);

    // Without the alias it is refreshed as before, and the run goes on.
    ::unlink("b.jpg");
    RecordingView third;
    third.DoThumbs = false;
    Run(third);
    // The converted a.jpg is now a listed file of its own, so the third run handles two pictures
    // where the first had a.bmp alone.
    EXPECT_EQ(third.Done, (std::vector<std::string>{"a.bmp", "a.jpg"}));
}

TEST_F(GalleryRunTest, ThumbnailsTurnedOnMidRunStillNeverOverwriteAPicture) {
    // The check box is read at each use: thumbnails switched on after the
    // start meet the same guard.
    CopyFile(DataFile("small.jpg"), "a.jpg");
    CopyFile(DataFile("small.jpg"), "b.jpg");
    settings_.ThumbDir = ".";
    settings_.ThumbPrefix = "";
    RecordingView view;
    view.DoThumbs = false;
    view.OnEvents = [](RecordingView& v) { v.DoThumbs = true; };
    EXPECT_THROW(Run(view), EFCreateError);
    EXPECT_EQ(ReadFile("b.jpg"), ReadFile(DataFile("small.jpg")));
}

TEST_F(GalleryRunTest, PicturesRemovedOrReplacedAfterTheListingAreTakenAsTheyAreAtTheirTurn) {
    // After the first picture, b.jpg is replaced by a larger picture and
    // c.jpg is deleted.
    struct Going : RecordingView {
        bool KeepGoing() override { return keepGoing; }
        void PictureFailed(const std::string& name, const std::string& message) override {
            failed.push_back(name + ": " + message);
        }
        bool keepGoing = false;
        std::vector<std::string> failed;
    };
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) CopyFile(DataFile("small.jpg"), name);
        Going view;
        view.keepGoing = keepGoing;
        view.OnEvents = [done = false](RecordingView&) mutable {
            if (done) return;
            done = true;
            CopyFile(DataFile("big.jpg"), "b.jpg");
            std::filesystem::remove("c.jpg");
        };
        if (!keepGoing) {
            EXPECT_THROW(Run(view), EFOpenError);  // "Error 1": the picture is gone
            EXPECT_EQ(view.Done, (std::vector<std::string>{"a.jpg", "b.jpg"}));
        } else {
            Run(view);
            EXPECT_EQ(view.Done, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
            EXPECT_EQ(view.failed,
                      (std::vector<std::string>{"c.jpg: c.jpg: cannot open: No such file or directory (Error 1)"}));
            EXPECT_NE(Page().find("<td>c.jpg</td>\r\n  <td>0 Bytes<br>0 x 0 Pixel</td>"), std::string::npos) << Page();
        }
        if (keepGoing)
            EXPECT_NE(Page().find("<td>b.jpg</td>\r\n  <td>" + std::to_string(ReadFile("b.jpg").size()) +
                                  " Bytes<br>320 x 200 Pixel</td>"),
                      std::string::npos)
                << Page();
        else
            EXPECT_FALSE(Exists("images.htm"));  // a run that ended with an error leaves no page cut short
    }
}

}  // namespace
}  // namespace quarnet::test

namespace quarnet::test {
namespace {

TEST_F(GalleryRunTest, APictureSwappedForAPipeOrALinkOutAfterTheListingIsSkippedNeverWaitedOn) {
    // The module's road (no extras): the listing is read before the swaps.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) CopyFile(DataFile("small.jpg"), name);
    const std::string outside = folder_ + "-private.txt";
    WriteFile(outside, "private");
    std::vector<std::string> warnings;
    RunWarningHook() = [&](const std::string& message) { warnings.push_back(message); };
    RecordingView view;
    view.OnEvents = [done = false, &outside](RecordingView&) mutable {
        if (done) return;
        done = true;
        std::filesystem::remove("b.jpg");
        ASSERT_EQ(::mkfifo("b.jpg", 0644), 0);
        std::filesystem::remove("c.jpg");
        std::filesystem::create_symlink(outside, "c.jpg");
    };
    Run(view);
    RunWarningHook() = nullptr;
    std::filesystem::remove(outside);
    EXPECT_EQ(view.Done, (std::vector<std::string>{"a.jpg", "d.jpg"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"b.jpg: skipped: is a pipe",
                                                  "c.jpg: skipped: is a link leading out of the folder"}));
    EXPECT_FALSE(Exists("Thumb/t_b.jpg"));
    EXPECT_FALSE(Exists("Thumb/t_c.jpg"));
    const std::string page = Page();
    EXPECT_EQ(page.find("<td>b.jpg</td>"), std::string::npos);
    EXPECT_EQ(page.find("private"), std::string::npos);
    EXPECT_NE(page.find("</table>"), std::string::npos);
}

// A listed picture replaced during the run frees the file it was; a file
// made later may get its identity (the file system hands numbers out again)
// and is then no picture.
TEST_F(GalleryRunTest, AFileThatGetsTheIdentityOfAReplacedPictureIsNoPicture) {
    WriteFile("photo.jpg", "old bytes");
    WriteGuard guard;
    guard.ProtectPicture("photo.jpg");
    struct stat before {};
    ASSERT_EQ(::stat("photo.jpg", &before), 0);
    // Replaced as the converter replaces it; the guard not told yet.
    WriteFile("photo.jpg.new", "new bytes");
    ASSERT_EQ(::rename("photo.jpg.new", "photo.jpg"), 0);
    EXPECT_EQ(guard.PictureAt("photo.jpg"), "");  // the new file is not the listed one either
    std::string reused;
    for (int i = 0; i < 200 && reused.empty(); ++i) {
        const std::string name = "made-" + std::to_string(i) + ".jpg";
        WriteFile(name, "x");
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && st.st_ino == before.st_ino) reused = name;
    }
    if (reused.empty()) GTEST_SKIP() << "the file system gave the freed identity to none of 200 files";
    EXPECT_EQ(guard.PictureAt(reused), "");
    EXPECT_NO_THROW(guard.CheckTarget(reused));
}

}  // namespace
}  // namespace quarnet::test

namespace quarnet::test {

// The run reaches its files by its folder's path: with the current
// directory elsewhere from the start and moved there again at every event
// (as the window's folder list moves it), a run makes the same files and
// says the same as one from inside the folder, and leaves nothing elsewhere.
TEST_F(GalleryRunTest, ARunWithTheCurrentDirectoryElsewhereMakesTheSameFilesAndSaysTheSame) {
    TempFolder elsewhere("gallery-elsewhere");
    TempFolder outside("gallery-outside");
    const std::string pictures = folder_ + "/pictures";
    WriteFile((outside / "private.jpg").string(), "not the run's");
    struct Outcome {
        std::map<std::string, std::string> Files;
        std::vector<std::string> Said;
    };
    const auto run = [&](bool away) -> Outcome {
        std::filesystem::remove_all(pictures);
        std::filesystem::create_directory(pictures);
        CopyFile(DataFile("small.jpg"), pictures + "/a.jpg");
        CopyFile(DataFile("big.jpg"), pictures + "/big.jpg");
        WriteBMP(pictures + "/b.bmp", 50, 40);
        WriteBMP(pictures + "/c.bmp", 30, 20);
        WriteFile(pictures + "/c.jpg", "a JPEG of the user's");  // left as it is, with a warning
        WriteFile(pictures + "/" + settings_.HeaderTemplate, "<!-- head -->");
        std::filesystem::create_symlink(outside / "private.jpg", pictures + "/out.jpg");  // skipped
        Outcome out;
        RunWarningHook() = [&](const std::string& message) { out.Said.push_back("warning: " + message); };
        RecordingView view;
        view.ListFolder(pictures);
        view.English = english_;
        const std::string start = away ? elsewhere.Path().string() : pictures;
        EXPECT_EQ(::chdir(start.c_str()), 0);
        if (away) view.OnEvents = [&](RecordingView&) { EXPECT_EQ(::chdir(start.c_str()), 0); };
        try {
            MakeGallery(pictures, view, Inputs(), PinnedDate);
        } catch (const std::exception& e) {
            out.Said.push_back(std::string("error: ") + e.what());
        }
        RunWarningHook() = nullptr;
        EXPECT_EQ(::chdir(folder_.c_str()), 0);
        for (const std::string& status : view.Status) out.Said.push_back("status: " + status);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures))
            if (entry.is_regular_file() && !entry.is_symlink())
                out.Files[std::filesystem::relative(entry.path(), pictures).string()] = ReadFile(entry.path().string());
        return out;
    };
    const Outcome inside = run(false);
    const Outcome away = run(true);
    EXPECT_EQ(away.Files, inside.Files);
    EXPECT_EQ(away.Said, inside.Said);
    // What the comparison covers: thumbnails, a conversion, the page with
    // its template, a skipped link and a file left as it is.
    for (const std::string& made : {std::string("Thumb/t_a.jpg"), std::string("Thumb/t_big.jpg"),
                                    std::string("Thumb/t_b.jpg"), std::string("b.jpg"), settings_.ImagesHTML})
        EXPECT_TRUE(inside.Files.count(made)) << made;
    EXPECT_NE(inside.Files.at(settings_.ImagesHTML).find("<!-- head -->"), std::string::npos);
    const auto said = [&](const std::string& text) {
        for (const std::string& line : inside.Said)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said("out.jpg: skipped")) << ::testing::PrintToString(inside.Said);
    EXPECT_TRUE(said("c.jpg: left as it is")) << ::testing::PrintToString(inside.Said);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    EXPECT_EQ(ReadFile((outside / "private.jpg").string()), "not the run's");
}

}  // namespace quarnet::test
