// The grid page as written: names escaped for the page and encoded for the
// links, the texts in the page's code page, the viewer's data, the album
// links, and pictures without a thumbnail. The browser test
// (tests/browser) drives the page itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "gallery/Gallery.h"

namespace quarnet::test {
namespace {

class GridPageTest : public GalleryTest {
protected:
    std::string RunGrid(bool thumbs, std::vector<std::string> subAlbums = {}, std::string parent = {}) {
        CopyFile(DataFile("small.jpg"), "small & \"odd\".jpg");
        CopyFile(DataFile("small.jpg"), "gr\xC3\xBCn #1.jpg");
        CopyFile(DataFile("big.jpg"), "big.jpg");
        WriteFile("Notes.txt", "not a picture\n");
        RecordingView view;
        view.DoThumbs = thumbs;
        GalleryExtras& extras = view.Additions.emplace();
        extras.Page = PageStyle::Grid;
        extras.SubAlbums = std::move(subAlbums);
        extras.ParentPage = std::move(parent);
        Run(view);
        return Page();
    }
};

TEST_F(GridPageTest, NamesTextsAndViewerDataInBothLanguagesAndCodePages) {
    struct Case {
        std::int32_t Language;
        CodePage Page;
        std::vector<std::string> Wanted;
    };
    const std::string small = std::to_string(std::filesystem::file_size(DataFile("small.jpg")));
    const Case cases[] = {
        {1,
         CodePage::Utf8,
         {"<html lang=\"en\">", "<meta charset=\"utf-8\">",
          ">3 pictures \xC2\xB7 made on <time datetime=\"2002-03-15T14:05:09\">",
          "<a href=\"small%20&amp;%20%22odd%22.jpg\" data-name=\"small &amp; &quot;odd&quot;.jpg\" data-w=\"30\" "
          "data-h=\"20\" data-bytes=\"" +
              small +
              "\"><img src=\"Thumb/t_small%20&amp;%20%22odd%22.jpg\" width=\"30\" "
              "height=\"20\" alt=\"small &amp; &quot;odd&quot;.jpg\" loading=\"lazy\"",
          "<a href=\"gr\xC3\xBCn%20%231.jpg\" data-name=\"gr\xC3\xBCn #1.jpg\"",
          "<div class=\"q-name\">gr\xC3\xBCn #1.jpg</div>", "aria-label=\"Next picture\"",
          "data-pixels=\"pixels\" data-bytes=\"bytes\""}},
        {0,
         CodePage::Windows1252,
         {"<html lang=\"de\">", "<meta charset=\"windows-1252\">", ">3 Bilder \xB7 erstellt am ",
          ">15.03.2002 14:05</time>", "<a href=\"gr\xFCn%20%231.jpg\" data-name=\"gr\xFCn #1.jpg\"",
          // The splits end the hex escapes; no comma is missing.
          // NOLINTBEGIN(bugprone-suspicious-missing-comma)
          "<div class=\"q-name\">gr\xFCn #1.jpg</div>",
          "aria-label=\"N\xE4"
          "chstes Bild\"",
          "aria-label=\"Schlie\xDF"
          "en\"",
          "data-pixels=\"Pixel\" data-bytes=\"Bytes\""}},
        // NOLINTEND(bugprone-suspicious-missing-comma)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Wanted[0] + c.Wanted[1]);
        std::filesystem::remove_all("Thumb");
        english_ = c.Language == 1;
        settings_.PageCodePage = c.Page;
        const std::string page = RunGrid(true);
        for (const std::string& wanted : c.Wanted)
            EXPECT_NE(page.find(wanted), std::string::npos) << wanted << "\n" << page;
        EXPECT_EQ(page.find("<table"), std::string::npos);
        EXPECT_EQ(page.find("Notes.txt"), std::string::npos);
        // Every line ends with CR LF, the style's and the script's too.
        for (std::size_t at = page.find('\n'); at != std::string::npos; at = page.find('\n', at + 1))
            ASSERT_EQ(page[at - 1], '\r') << page.substr(at > 40 ? at - 40 : 0, 40);
    }
}

TEST_F(GridPageTest, AlbumLinksAndPicturesWithoutThumbnails) {
    const std::string page = RunGrid(false, {"Trip & more", "2027"}, "../images.htm");
    // Pixel sizes as they are, bytes grouped as the language writes them.
    const auto size = std::filesystem::file_size(DataFile("big.jpg"));
    ASSERT_GE(size, 1000u);
    ASSERT_LT(size, 1000000u);
    EXPECT_NE(page.find("320 \xC3\x97 200 pixels \xC2\xB7 " + std::to_string(size / 1000) + "," +
                        std::to_string(1000 + size % 1000).substr(1) + " bytes"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<nav class=\"q-albums\" aria-label=\"Albums\"><ul><li><a href=\"../images.htm\" rel=\"up\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<li><a href=\"Trip%20&amp;%20more/images.htm\">Trip &amp; more</a></li>"
                        "<li><a href=\"2027/images.htm\">2027</a></li></ul></nav>"),
              std::string::npos)
        << page;
    // Without thumbnails a picture is linked by its own name, with a word instead of an image.
    EXPECT_NE(page.find("<a href=\"big.jpg\" data-name=\"big.jpg\" data-w=\"320\" data-h=\"200\""), std::string::npos);
    EXPECT_EQ(page.find("<img src="), std::string::npos);
    EXPECT_NE(page.find("<span>no thumbnail</span></a>"), std::string::npos);
    EXPECT_FALSE(Exists("Thumb"));
    // A page without albums has no album list.
    EXPECT_EQ(RunGrid(true).find("q-albums\""), std::string::npos);
}

}  // namespace
}  // namespace quarnet::test
