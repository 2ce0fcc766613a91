// The command line's page: its head, its heading and foot, the same page on
// a second run, and what the run says of the files it leaves out.
#include <gtest/gtest.h>

#include <filesystem>

#include "RunProgram.h"

namespace quarnet::test {
namespace {

// Checks the HTML page and the console summary of the gallery command by running the built program
// on real files. Before each test the fixture copies the sample pictures into a fresh folder;
// Gallery runs the program on that folder, and Page reads the images.htm that the run left there.
// Page therefore needs a run before it, and a test that compares two runs must keep the first page
// in a variable, because the next run writes over the file.
const std::string Program = QUARNET_PROGRAM;

// The search goes on one character after the last match's start, so overlapping matches count too:
// "aa" in "aaa" gives 2.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Cuts from the first marker up to the line's end and keeps the newline; a page without the marker
// comes back whole. A newline must follow the marker, since substr throws when given npos as its
// start.
std::string WithoutDateLine(const std::string& page) {
    const auto at = page.find("created from: ");
    return at == std::string::npos ? page : page.substr(0, at) + page.substr(page.find('\n', at));
}

class GalleryPage : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempFolder("quarnet-page");
        // The space, the ampersand and the angle brackets force the page to escape the folder's
        // name. The extra level below root_ lets a test tell the name, which the page shows, from
        // the path above it.
        folder_ = root_ + "/Ferien & <Meer>";
        std::filesystem::create_directory(folder_);
        for (const auto& entry : std::filesystem::directory_iterator(QUARNET_SAMPLES))
            std::filesystem::copy_file(entry.path(), folder_ + "/" + entry.path().filename().string());
    }
    void TearDown() override { RemoveTree(root_); }
    ProgramResult Gallery(std::vector<std::string> options, const std::string& lang = "en") {
        std::vector<std::string> args{Program, "gallery", "--lang", lang};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder_);
        return RunProgram(args);
    }
    std::string Page() { return ReadFile(folder_ + "/images.htm"); }
    std::string root_, folder_;
};

TEST_F(GalleryPage, HeadDeclaresEncodingTitleAndViewportAndTheHeadingNamesTheFolder) {
    struct Case {
        std::string Encoding, Charset;
    };
    for (const Case& c : {Case{"utf-8", "utf-8"}, Case{"windows-1252", "windows-1252"}}) {
        ASSERT_EQ(Gallery({"-q", "--encoding", c.Encoding}).ExitCode, 0);
        const std::string page = Page();
        // rfind with position 0 looks at the very start only, so a result of 0 means that the page
        // begins with this text.
        EXPECT_EQ(page.rfind(
                      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"" + c.Charset + "\">\r\n", 0),
                  0u)
            << page;
        EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
                  std::string::npos);
        EXPECT_NE(page.find("<title>Ferien &amp; &lt;Meer&gt;</title>\r\n</head>\r\n<body>\r\n"
                            "<!-- Malvoro 2000 - Thumbnails -->\r\n"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find("<h2>Directory: Ferien &amp; &lt;Meer&gt;</h2><p>"), std::string::npos);
        EXPECT_EQ(page.find(root_), std::string::npos) << "the page shows where it was made";
    }
    // A header template that opens its own document gives the page its head.
    WriteFile(folder_ + "/htest.htm", "<!-- mine -->\n<!doctype html><html><head><title>Mine</title></head><body>\n");
    ASSERT_EQ(Gallery({"-q"}).ExitCode, 0);
    // The template was written with bare newlines but is expected with CR LF, so the run must
    // convert its line ends. The doctype is found although a comment stands before it and it is in
    // lower case.
    EXPECT_EQ(Page().rfind("<!-- Malvoro 2000 - Thumbnails -->\r\n<!-- mine -->\r\n<!doctype html>", 0), 0u) << Page();
    EXPECT_EQ(Count(Page(), "<title>"), 1);
}

TEST_F(GalleryPage, MakerLineLinksOnlyAnAddressTheUserGives) {
    ASSERT_EQ(Gallery({"-q"}).ExitCode, 0);
    EXPECT_NE(Page().find("</table>\r\n<p>\r\nMalvoro 2000 - Thumbnails\r\n"), std::string::npos) << Page();
    EXPECT_EQ(Page().find("example.org"), std::string::npos);
    // The ampersand and the quotes in the address must be escaped twice over, in the href
    // attribute and in the visible text.
    ASSERT_EQ(Gallery({"-q", "--footer-link", "https://ann.example.net/?a=1&b=\"2\""}).ExitCode, 0);
    EXPECT_NE(Page().find("Malvoro 2000 - Thumbnails (<a href=\"https://ann.example.net/?a=1&amp;b=&quot;2&quot;\">"
                          "https://ann.example.net/?a=1&amp;b=&quot;2&quot;</a>)\r\n"),
              std::string::npos)
        << Page();
    // --exact keeps the module's line and heading.
    ASSERT_EQ(Gallery({"-q", "--exact"}).ExitCode, 0);
    EXPECT_NE(Page().find("Malvoro 2000 - Thumbnails (https://quarnet.example.org/)"), std::string::npos);
    // With --exact the heading shows the whole path. root_ is compared unescaped, so the temporary
    // folder's path must hold no character that HTML escapes.
    EXPECT_NE(Page().find("<h2>Directory: " + root_ + "/Ferien &amp; &lt;Meer&gt;</h2>"), std::string::npos);
    EXPECT_EQ(Page().rfind("<!-- Malvoro 2000 - Thumbnails -->\r\n", 0), 0u);
}

TEST_F(GalleryPage, SecondRunOnAnUnchangedFolderWritesTheSamePage) {
    // A JPEG of the user's own named as a BMP's copy would be: a picture of its own.
    std::filesystem::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", folder_ + "/photo.jpg");
    std::filesystem::copy_file(std::string(QUARNET_SAMPLES) + "/checker-small.bmp", folder_ + "/photo.bmp");
    const auto first = Gallery({});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    const std::string page = Page();
    // 11 samples and the two photos; the samples' readme is no picture.
    EXPECT_EQ(Count(page, "<tr>\r\n"), 13);
    EXPECT_NE(page.find("contains 13 Files<p>"), std::string::npos);
    const auto second = Gallery({});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(WithoutDateLine(Page()), WithoutDateLine(page));
    // photo.bmp is a fifth BMP beside the samples' four, yet 4 conversions are counted, because
    // photo.jpg already holds the name its copy would take. The copies made by the first run do
    // not raise the 13.
    EXPECT_NE(second.Out.find("Done: 13 pictures, 13 thumbnails, 4 conversions"), std::string::npos) << second.Out;
    // The converted copies are listed again once their BMP is gone.
    std::filesystem::remove(folder_ + "/radial-palette.bmp");
    ASSERT_EQ(Gallery({"-q"}).ExitCode, 0);
    EXPECT_NE(Page().find("<td>radial-palette.jpg</td>"), std::string::npos);
    // The total stays at 13: one BMP is gone, and its JPEG takes its place in the list.
    EXPECT_NE(Page().find("contains 13 Files<p>"), std::string::npos);
}

TEST_F(GalleryPage, NameThatIsNotUtf8ShowsTheReplacementCharacterAndKeepsItsLink) {
    std::filesystem::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", folder_ + "/caf\xE9.jpg");
    struct Case {
        std::string Page;
        std::vector<std::string> Wanted;
    };
    // The lone byte E9 is not valid UTF-8. Visible text gets EF BF BD, the UTF-8 form of the
    // replacement character, while links keep the real byte as %E9, because a link with the
    // replacement character would not reach the file.
    const Case cases[] = {
        {"table", {"<td>caf\xEF\xBF\xBD.jpg</td>\r\n", "<a href=\"caf%E9.jpg\">", "src=\"Thumb/t_caf%E9.jpg\">"}},
        {"grid",
         {"<a href=\"caf%E9.jpg\" data-name=\"caf\xEF\xBF\xBD.jpg\"", "src=\"Thumb/t_caf%E9.jpg\"",
          "alt=\"caf\xEF\xBF\xBD.jpg\"", "<div class=\"q-name\">caf\xEF\xBF\xBD.jpg</div>"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Gallery({"-q", "--page", c.Page}).ExitCode, 0) << c.Page;
        for (const std::string& wanted : c.Wanted) EXPECT_NE(Page().find(wanted), std::string::npos) << wanted;
        // A page that says it is UTF-8 holds no byte that is not.
        EXPECT_EQ(Page().find("caf\xE9"), std::string::npos) << c.Page;
    }
    ASSERT_EQ(Gallery({"-q", "--exact"}).ExitCode, 0);
    EXPECT_NE(Page().find("<td>caf\xE9.jpg</td>\r\n"), std::string::npos);
}

TEST_F(GalleryPage, SummaryCountsTheSkippedFilesByKind) {
    // The files hold just "x", so the kind must come from the name, and the capitals in .TIFF must
    // not matter.
    for (const char* name : {"scan.tif", "scan2.TIFF", "notes.odt"}) WriteFile(folder_ + "/" + name, "x");
    WriteFile(folder_ + "/ftest.htm", "<p>foot</p>\n");
    const auto r = Gallery({});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // readme.txt of the samples and notes.odt are no pictures; the page and
    // the template are the run's own.
    EXPECT_NE(r.Out.find("\nskipped 4 files: 2 TIFF, 2 not a picture\n"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("scan.tif"), std::string::npos);
    // Only --verbose names the skipped files. The lines are searched one by one, so their order is
    // left open.
    const auto verbose = Gallery({"--verbose"}, "de");
    EXPECT_NE(verbose.Out.find("4 Dateien übersprungen: 2 TIFF, 2 kein Bild\n"), std::string::npos) << verbose.Out;
    for (const char* line : {"  scan.tif (TIFF)\n", "  scan2.TIFF (TIFF)\n", "  notes.odt (kein Bild)\n"})
        EXPECT_NE(verbose.Out.find(line), std::string::npos) << verbose.Out;
    EXPECT_EQ(Gallery({"-q"}).Out, "");
}

}  // namespace
}  // namespace quarnet::test
