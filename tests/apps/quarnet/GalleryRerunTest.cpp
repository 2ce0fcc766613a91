// quarnet gallery run again over a folder it made before: only what changed
// is made again, and the page and every file are those of a full run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace quarnet::test {
namespace {

namespace fs = std::filesystem;

const std::string Program = QUARNET_PROGRAM;

void CopySamples(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
        fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
}

// Later by a second, as an editor that keeps the time would not leave it.
void Touch(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1)); }

// The bytes changed in place, the modification time put back.
void EditKeepingTime(const fs::path& path) {
    const auto time = fs::last_write_time(path);
    std::string bytes = ReadFile(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    WriteFile(path, bytes);
    fs::last_write_time(path, time);
}

// "N of M pictures up to date" as the run said it; -1 when it did not.
int UpToDateCount(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("(\\d+) of \\d+ pictures up to date"))) return -1;
    return std::stoi(m[1]);
}

class GalleryRerun : public ::testing::Test {
public:
    void SetUp() override {
        base_ = MakeTempFolder("quarnet-rerun");
        folder_ = base_ + "/pictures";
    }
    void TearDown() override { RemoveTree(base_); }

    ProgramResult Gallery(std::vector<std::string> args) {
        args.insert(args.begin(), {Program, "gallery", "--lang", "en"});
        args.push_back(folder_);
        ProgramResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return r;
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string base_;
    std::string folder_;
};

TEST_F(GalleryRerun, EveryKindOfChangeGivesTheFilesOfAFullRun) {
    struct Case {
        const char* What;
        std::function<void(GalleryRerun&)> Change;
        std::vector<std::string> Args;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](GalleryRerun&) {}, {}},
        {"picture touched", [](GalleryRerun& t) { Touch(t.Path("tiny.jpg")); }, {}},
        {"picture replaced by another",
         [](GalleryRerun& t) {
             fs::copy_file(t.Path("plasma-1024.jpg"), t.Path("label-299.jpg"), fs::copy_options::overwrite_existing);
         },
         {}},
        {"picture edited, time kept", [](GalleryRerun& t) { EditKeepingTime(t.Path("small-label.gif")); }, {}},
        {"BMP picture edited, time kept", [](GalleryRerun& t) { EditKeepingTime(t.Path("tall-stripes.bmp")); }, {}},
        {"picture removed", [](GalleryRerun& t) { fs::remove(t.Path("hexagons-1600.jpg")); }, {}},
        {"picture renamed", [](GalleryRerun& t) { fs::rename(t.Path("plasma-1024.jpg"), t.Path("a-plasma.jpg")); }, {}},
        {"picture added", [](GalleryRerun& t) { fs::copy_file(t.Path("label-300.jpg"), t.Path("new.jpg")); }, {}},
        {"smaller thumbnails", [](GalleryRerun&) {}, {"--max-size", "200"}},
        {"other prefix", [](GalleryRerun&) {}, {"--prefix", "small_"}},
        {"no conversion", [](GalleryRerun&) {}, {"--no-convert"}},
        {"no orientation", [](GalleryRerun&) {}, {"--no-orient"}},
        {"thumbnail deleted", [](GalleryRerun& t) { fs::remove(t.Path("Thumb/t_tiny.jpg")); }, {}},
        {"thumbnail edited",
         [](GalleryRerun& t) { WriteFile(t.Path("Thumb/t_label-300.jpg"), "not what was made"); },
         {}},
        {"thumbnail edited, time kept",
         [](GalleryRerun& t) { EditKeepingTime(t.Path("Thumb/t_plasma-1024.jpg")); },
         {}},
        {"thumbnail touched only", [](GalleryRerun& t) { Touch(t.Path("Thumb/t_hexagons-1600.jpg")); }, {}},
        {"converted JPEG deleted", [](GalleryRerun& t) { fs::remove(t.Path("radial-palette.jpg")); }, {}},
        {"converted JPEG replaced by the user's own",
         [](GalleryRerun& t) {
             fs::copy_file(t.Path("tiny.jpg"), t.Path("sunset-gradient.jpg"), fs::copy_options::overwrite_existing);
         },
         {}},
        {"several at once, four jobs",
         [](GalleryRerun& t) {
             Touch(t.Path("tiny.jpg"));
             fs::remove(t.Path("Thumb/t_small-label.gif"));
             fs::copy_file(t.Path("gradient-640.gif"), t.Path("label-299.jpg"), fs::copy_options::overwrite_existing);
         },
         {"--jobs", "4"}},
    };
    const std::string saved = base_ + "/saved";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        CopySamples(folder_);
        Gallery({});
        c.Change(*this);
        fs::remove_all(saved);
        fs::copy(folder_, saved, fs::copy_options::recursive);

        const ProgramResult again = Gallery(c.Args);
        const auto rerun = GalleryFiles(folder_);
        // The same folder as it was before the re-run, without records.
        fs::remove_all(folder_);
        fs::copy(saved, folder_, fs::copy_options::recursive);
        fs::remove(Path("Thumb/.gallery-state"));
        Gallery(c.Args);
        const auto full = GalleryFiles(folder_);

        ASSERT_EQ(rerun.size(), full.size());
        for (const auto& [name, bytes] : full) {
            const auto other = rerun.find(name);
            ASSERT_NE(other, rerun.end()) << name;
            EXPECT_TRUE(other->second == bytes) << name << " differs";
        }
        // Settings that change every thumbnail leave nothing to take.
        if (c.Args.empty() || c.Args[0] == "--jobs")
            EXPECT_GT(UpToDateCount(again.Out), 0) << again.Out;
        else
            EXPECT_EQ(UpToDateCount(again.Out), -1) << again.Out;
    }
}

TEST_F(GalleryRerun, OnlyWhatChangedIsMadeAgain) {
    fs::create_directory(folder_);
    for (const char* name :
         {"gradient-640.gif", "hexagons-1600.jpg", "label-299.jpg", "plasma-1024.jpg", "small-label.gif", "tiny.jpg"})
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/" + name, Path(name));
    EXPECT_EQ(UpToDateCount(Gallery({}).Out), -1);
    EXPECT_EQ(UpToDateCount(Gallery({}).Out), 6);
    Touch(Path("tiny.jpg"));
    fs::remove(Path("Thumb/t_plasma-1024.jpg"));
    const auto before = fs::last_write_time(Path("Thumb/t_hexagons-1600.jpg"));
    EXPECT_EQ(UpToDateCount(Gallery({}).Out), 4);
    EXPECT_TRUE(Exists(Path("Thumb/t_plasma-1024.jpg")));
    // Not written again at all.
    EXPECT_EQ(fs::last_write_time(Path("Thumb/t_hexagons-1600.jpg")), before);
    EXPECT_EQ(UpToDateCount(Gallery({"--force"}).Out), -1);
    EXPECT_EQ(UpToDateCount(Gallery({"--jobs", "3"}).Out), 6);
    // The module's bytes keep no records and take none; the files it wrote
    // anew are the same bytes, which the digests tell, except the reduced
    // thumbnails (the module's GIF is on the web cube, its JPEGs are area
    // averaged, not Lanczos): those three are made again.
    EXPECT_EQ(UpToDateCount(Gallery({"--exact"}).Out), -1);
    EXPECT_EQ(UpToDateCount(Gallery({}).Out), 3);
}

TEST_F(GalleryRerun, DamagedOrForeignRecordsAreSetAsideAndEverythingIsMade) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> damages = {
        {"cut short", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
        {"one byte changed", [](const std::string& f) { EditKeepingTime(f); }},
        {"another program's file", [](const std::string& f) { WriteFile(f, "{\"thumbs\": []}\n"); }},
        {"empty", [](const std::string& f) { WriteFile(f, ""); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/tiny.jpg", Path("tiny.jpg"));
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/plasma-1024.jpg", Path("plasma.jpg"));
        Gallery({});
        const std::string state = Path("Thumb/.gallery-state");
        damage(state);
        const std::string damaged = ReadFile(state);
        const ProgramResult r = Gallery({});
        EXPECT_NE(r.Err.find("warning: " + state + " is damaged or not this program's"), std::string::npos) << r.Err;
        EXPECT_EQ(UpToDateCount(r.Out), -1) << r.Out;
        EXPECT_EQ(ReadFile(state + ".bad"), damaged);
        // The new records are sound again.
        const ProgramResult next = Gallery({});
        EXPECT_EQ(UpToDateCount(next.Out), 2) << next.Out;
        EXPECT_EQ(next.Err, "");
    }
}

TEST_F(GalleryRerun, PruneRemovesOnlyUnchangedThumbnailsOfPicturesThatAreGone) {
    fs::create_directory(folder_);
    for (const char* name : {"checker-small.bmp", "hexagons-1600.jpg", "label-299.jpg", "small-label.gif", "tiny.jpg"})
        fs::copy_file(std::string(QUARNET_SAMPLES) + "/" + name, Path(name));
    Gallery({});
    WriteFile(Path("Thumb/mine.txt"), "the user's own");
    fs::remove(Path("hexagons-1600.jpg"));
    fs::remove(Path("small-label.gif"));
    fs::remove(Path("checker-small.bmp"));
    // The user made this one their own: not the program's to remove.
    WriteFile(Path("Thumb/t_small-label.gif"), "edited");

    Gallery({});
    EXPECT_TRUE(Exists(Path("Thumb/t_hexagons-1600.jpg"))) << "kept without --prune";

    const ProgramResult r = Gallery({"--prune"});
    EXPECT_FALSE(Exists(Path("Thumb/t_hexagons-1600.jpg")));
    EXPECT_NE(r.Out.find("removed Thumb/t_hexagons-1600.jpg: its picture is gone"), std::string::npos) << r.Out;
    EXPECT_EQ(ReadFile(Path("Thumb/t_small-label.gif")), "edited");
    EXPECT_EQ(ReadFile(Path("Thumb/mine.txt")), "the user's own");
    // The BMP picture's converted JPEG is a picture of the list now; it and
    // the thumbnail it shares with it stay.
    EXPECT_TRUE(Exists(Path("checker-small.jpg")));
    EXPECT_TRUE(Exists(Path("Thumb/t_checker-small.jpg")));
    EXPECT_TRUE(Exists(Path("Thumb/t_tiny.jpg")));
    EXPECT_TRUE(Exists(Path("Thumb/t_label-299.jpg")));
    // The records of what is gone are gone too: a picture of that name
    // brought back is made anew.
    fs::copy_file(std::string(QUARNET_SAMPLES) + "/hexagons-1600.jpg", Path("hexagons-1600.jpg"));
    Gallery({});
    EXPECT_TRUE(Exists(Path("Thumb/t_hexagons-1600.jpg")));
}

}  // namespace
}  // namespace quarnet::test
