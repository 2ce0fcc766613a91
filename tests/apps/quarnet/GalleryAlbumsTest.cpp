// quarnet gallery --recursive: an album in every folder of a tree that holds
// pictures, each page linking its sub-albums and its parent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace quarnet::test {
namespace {

namespace fs = std::filesystem;

// Runs the gallery program over a small folder tree and reads the pages it leaves there. The
// fixture builds a new tree for each test, with nested albums, an empty branch, a hidden folder
// and two symbolic links, and removes it afterwards. Tests start the program through Gallery(),
// then look at its output, at the album line in each page and at folders that must stay untouched.
// Folders are named relative to top_, with "" for the top itself.
const std::string Program = QUARNET_PROGRAM;
// The start of the line of album links.
const std::string Links = R"(<p class="albums">)";

class GalleryAlbums : public ::testing::Test {
protected:
    // Pictures lie in the top folder, 2019/summer and 2020. 2019 has none of its own but leads to
    // summer, so it still needs a page. The other folders are there to be passed over.
    void SetUp() override {
        base_ = MakeTempFolder("quarnet-albums");
        top_ = base_ + "/photos";
        for (const char* folder : {"", "/2019", "/2019/summer", "/2020", "/empty/deeper", "/.hidden"})
            fs::create_directories(top_ + folder);
        // Lies beside top_, not in it, and can be reached from the tree only through the symbolic
        // link "outside".
        fs::create_directories(base_ + "/elsewhere");
        Picture("tiny.jpg", "/tiny.jpg");
        Picture("label-299.jpg", "/2019/summer/beach.jpg");
        Picture("small-label.gif", "/2020/snow.gif");
        Picture("checker-small.bmp", "/2020/plan.bmp");
        Picture("tiny.jpg", "/.hidden/secret.jpg");
        WriteFile(top_ + "/empty/deeper/notes.txt", "no picture");
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", base_ + "/elsewhere/other.jpg");
        fs::create_directory_symlink(base_ + "/elsewhere", top_ + "/outside");
        // The relative target is resolved from the folder holding the link, so 2019/again leads to
        // 2020. Following it would visit that album a second time.
        fs::create_directory_symlink("../2020", top_ + "/2019/again");
    }
    void TearDown() override { RemoveTree(base_); }

    void Picture(const std::string& sample, const std::string& to) {
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/" + sample, top_ + to);
    }
    // Puts the program and its command in front and the folder last, so tests pass just their
    // options. The exit code is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    ProgramResult Gallery(std::vector<std::string> args, int code = 0) {
        args.insert(args.begin(), {Program, "gallery"});
        args.push_back(top_);
        ProgramResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, code) << r.Err;
        return r;
    }
    std::string Page(const std::string& folder) const { return ReadFile(top_ + folder + "/images.htm"); }

    std::string base_;
    std::string top_;
};

TEST_F(GalleryAlbums, EveryFolderWithPicturesGetsItsAlbumLinkedToTheOthers) {
    const ProgramResult r = Gallery({"-r", "--lang", "en"});
    // Progress names each folder; the summary counts folders and pictures.
    EXPECT_NE(r.Out.find("Album 1/4: .\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Album 2/4: 2019\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Album 3/4: 2019/summer\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Album 4/4: 2020\n"), std::string::npos) << r.Out;
    // The four pictures are tiny.jpg, beach.jpg, snow.gif and plan.bmp, and the conversion is
    // plan.bmp to plan.jpg. 2019 counts as a folder although it adds no picture.
    EXPECT_NE(r.Out.find("Albums done: 4 folders, 4 pictures, 4 thumbnails, 1 conversion"), std::string::npos) << r.Out;

    // The member Links holds a whole expected line, while plain Links in the loop below is the
    // constant with the start of such a line.
    const struct {
        const char* Folder;
        const char* Links;  // the line of album links, empty: none
    } albums[] = {
        {"", R"(<p class="albums">Albums: <a href="2019/images.htm">2019</a>, <a href="2020/images.htm">2020</a></p>)"},
        {"/2019",
         R"(<p class="albums"><a href="../images.htm">Parent album</a> | Albums: <a href="summer/images.htm">summer</a></p>)"},
        {"/2019/summer", R"(<p class="albums"><a href="../images.htm">Parent album</a></p>)"},
        {"/2020", R"(<p class="albums"><a href="../images.htm">Parent album</a></p>)"},
    };
    for (const auto& album : albums) {
        SCOPED_TRACE(album.Folder);
        const std::string page = Page(album.Folder);
        // The line break is part of the search, so the album line has to end exactly here, with no
        // further link such as "again" or "outside" after it.
        EXPECT_NE(page.find(std::string(album.Links) + "\r\n"), std::string::npos) << page;
        // Above the heading, once.
        EXPECT_LT(page.find(Links), page.find("<h2>"));
        // The first and the last match being at the same place means that there is one album line.
        EXPECT_EQ(page.find(Links), page.rfind(Links));
    }
    EXPECT_NE(Page("/2019/summer").find("beach.jpg"), std::string::npos);
    EXPECT_TRUE(Exists(top_ + "/2020/Thumb/t_snow.gif"));
    EXPECT_TRUE(Exists(top_ + "/2020/plan.jpg"));
    // Nothing written where it does not belong.
    for (const char* none : {"/empty", "/empty/deeper", "/.hidden", "/Thumb", "/2019/summer/Thumb"})
        EXPECT_FALSE(Exists(top_ + none + "/images.htm")) << none;
    EXPECT_FALSE(Exists(top_ + "/empty/Thumb"));
    EXPECT_FALSE(Exists(top_ + "/.hidden/Thumb"));
    // A page or thumbnails here would mean that the program had followed the link "outside" and
    // written beyond the tree it was given.
    EXPECT_FALSE(Exists(base_ + "/elsewhere/images.htm"));
    EXPECT_FALSE(Exists(base_ + "/elsewhere/Thumb"));

    // Again: the thumbnail folders, full of pictures now, are no albums, and
    // every picture is up to date in its own album.
    const ProgramResult again = Gallery({"-r", "--lang", "en"});
    EXPECT_NE(again.Out.find("Albums done: 4 folders, 4 pictures"), std::string::npos) << again.Out;
    EXPECT_FALSE(Exists(top_ + "/Thumb/images.htm"));
    EXPECT_FALSE(Exists(top_ + "/2020/Thumb/images.htm"));
    int upToDate = 0;
    // Stepping one past each match keeps find from returning the same place forever.
    for (std::size_t at = 0; (at = again.Out.find("1 of 1 pictures up to date", at)) != std::string::npos; ++at)
        ++upToDate;
    // The top folder and 2019/summer hold one picture each. 2020 reports 2 of 2, which also shows
    // that plan.jpg, made by the first run, is not counted as a third.
    EXPECT_EQ(upToDate, 2) << again.Out;
    EXPECT_NE(again.Out.find("2 of 2 pictures up to date"), std::string::npos) << again.Out;
}

TEST_F(GalleryAlbums, LinksInThePagesLanguageAndNoneWithExact) {
    Gallery({"-r", "-q", "--lang", "de"});
    EXPECT_NE(
        Page("/2019").find(
            R"(<a href="../images.htm">Übergeordnetes Album</a> | Alben: <a href="summer/images.htm">summer</a>)"),
        std::string::npos);
    // Writes over the pages of the German run. The heading must still be there, so the missing
    // album line is not just an empty page.
    Gallery({"-r", "-q", "--lang", "en", "--exact"});
    for (const char* folder : {"", "/2019", "/2019/summer", "/2020"}) {
        SCOPED_TRACE(folder);
        const std::string page = Page(folder);
        EXPECT_NE(page.find("<h2>"), std::string::npos);
        EXPECT_EQ(page.find(Links), std::string::npos);
        EXPECT_EQ(page.find("Parent album"), std::string::npos);
    }
    // Without --recursive, only the folder itself, and no links.
    fs::remove_all(top_ + "/2020/Thumb");
    // Clears what the earlier runs left in 2020; otherwise the last check would find their page
    // and say nothing about this run.
    fs::remove(top_ + "/2020/images.htm");
    Gallery({"-q", "--lang", "en"});
    EXPECT_EQ(Page("").find(Links), std::string::npos);
    EXPECT_FALSE(Exists(top_ + "/2020/images.htm"));
}

TEST_F(GalleryAlbums, AFolderNameReachesTheTerminalWithItsControlsEscaped) {
    fs::create_directory(top_ + "/x\x1b[2Jy");
    // The folder needs a picture to become an album, and so to be named in the progress output.
    // ESC followed by [2J is the sequence that clears a terminal.
    Picture("tiny.jpg", "/x\x1b[2Jy/a.jpg");
    const ProgramResult r = Gallery({"-r", "--lang", "en"});
    // Both streams are searched, so the raw byte may not get out through an error message either.
    EXPECT_EQ((r.Out + r.Err).find('\x1b'), std::string::npos) << r.Out << r.Err;
    // The doubled backslash stands for one in the output: the escape byte is shown as the four
    // characters \x1b.
    EXPECT_NE(r.Out.find(": x\\x1b[2Jy\n"), std::string::npos) << r.Out;
}

}  // namespace
}  // namespace quarnet::test
