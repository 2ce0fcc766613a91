// TFormQuarnet linked in directly, so the settings the edits write can be
// read back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gallery/GallerySettings.h"
#include "gallery/window/Unit1.h"
#include "module/state/ModuleState.h"
#include "platform/system/Application.h"
#include "platform/system/Dialogs.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/StdCtrls.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Drives the real thumbnail window against a temporary folder and checks what its edits, boxes and
// buttons do to the global GallerySettings and to the files of a run. SetUp resets those globals
// and makes the temporary folder the current one; Make then builds the window, which takes its
// first values from them. Tests act through the controls or call the OK and Undo handlers
// directly, and read the results from the settings, the captured message boxes and the disk. Tests
// of changes in mid-run queue an action beforehand, which fires while the run lets events through.
class FormQuarnetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = quarnet::test::MakeTempFolder("quarnet-window");
        // Set before a window exists, so that what it stores goes to a file in the temporary
        // folder.
        setenv("QUARNET_REGISTRY", (folder_ / "registry.json").c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        GallerySettings.RestoreDefaults();
        // With this pair of values the window comes up unlocked; a SupportedOS of 0 would disable
        // its OK button.
        OSType = 13;
        SupportedOS = 0x1000;
        LanguageNr = 0;
    }
    void TearDown() override {
        // The window goes first, while its folder and settings still exist. The current directory
        // then moves back out of the temporary folder before that folder is removed. Deleting
        // works without a window too, since form_ starts as null.
        delete form_;
        Application->ProcessMessages();
        fs::current_path(previous_);
        quarnet::test::RemoveTree(folder_);
        unsetenv("QUARNET_REGISTRY");
        GallerySettings.RestoreDefaults();
    }
    // Deletes the window of an earlier call, so a reference from that call must not be used
    // afterwards. The settings stay as they are, which lets a test check what a new window takes
    // over from them.
    TFormQuarnet& Make() {
        delete form_;
        form_ = new TFormQuarnet(nullptr);
        return *form_;
    }
    // Collects the texts of message boxes, so a test can tell a quiet run from one that complained
    // and read the exact words.
    quarnet::MessageCapture boxes_;
    TFormQuarnet* form_ = nullptr;
    fs::path folder_;
    fs::path previous_;
};

// Setting the window's caption does not touch the title text; Show copies it over. Show also
// refills the help text, so a change made while the window is hidden appears the next time it is
// shown.
TEST_F(FormQuarnetTest, TitleKeepsTheDesignCaptionUntilShown) {
    TFormQuarnet& form = Make();
    EXPECT_EQ(form.StaticTextTitle->Caption(), "Thumbnails");
    form.SetCaption("Host caption");
    EXPECT_EQ(form.StaticTextTitle->Caption(), "Thumbnails");
    form.Show();
    EXPECT_EQ(form.StaticTextTitle->Caption(), "Host caption");
    // Showing again after a hide copies and fills again.
    form.Hide();
    form.SetCaption("Later");
    form.MemoHelpD->SetText("stale");
    form.Show();
    EXPECT_EQ(form.StaticTextTitle->Caption(), "Later");
    EXPECT_NE(form.MemoHelpD->Text(), "stale\r\n");
}

// A new window has German captions but no hints yet: those come with the first call of Sprache.
// Going to language 1 and back to 0 shows that the visible help text follows in both directions.
TEST_F(FormQuarnetTest, BeforeSpracheTheWindowIsGerman) {
    TFormQuarnet& form = Make();
    EXPECT_EQ(form.HotSpeedButtonOK->Hint(), "");
    EXPECT_EQ(form.HotSpeedButtonUndo->Hint(), "");
    EXPECT_TRUE(form.MemoHelpD->Visible());
    EXPECT_FALSE(form.MemoHelpUS->Visible());
    EXPECT_EQ(form.cbDoThumbs->Caption(), "Thumbnails erzeugen");
    form.Sprache(1);
    form.Sprache(0);
    EXPECT_EQ(form.HotSpeedButtonOK->Hint(), "Änderungen werden gespeichert");
    EXPECT_TRUE(form.MemoHelpD->Visible());
    EXPECT_FALSE(form.MemoHelpUS->Visible());
    EXPECT_EQ(LanguageNr, 0);
}

// Each edit is paired with the global setting it writes. Empty text, blanks at the ends and a
// slash must arrive unchanged, with no trimming and no message while typing.
TEST_F(FormQuarnetTest, EditsWriteTheirSettingsExactlyAsTyped) {
    TFormQuarnet& form = Make();
    struct Case {
        TEdit* edit;
        std::string* setting;
    };
    for (const Case c :
         {Case{form.EditThumbDir, &GallerySettings.ThumbDir}, Case{form.EditThumbPrefix, &GallerySettings.ThumbPrefix},
          Case{form.EditImagesHTML, &GallerySettings.ImagesHTML},
          Case{form.EditTemplatePath, &GallerySettings.TemplatePath}}) {
        SCOPED_TRACE(c.edit->Name());
        for (const std::string text : {"", " odd name ", "a/b", "x"}) {
            c.edit->SetText(text);
            EXPECT_EQ(*c.setting, text);
        }
    }
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(FormQuarnetTest, SizeEditConvertsAndKeepsTheLastGoodValue) {
    TFormQuarnet& form = Make();
    Application->AsUser([&] { form.EditMaxThumbSize->TypeText("250"); });
    EXPECT_EQ(GallerySettings.MaxThumbSize, 250);
    // The list covers empty text, a sign alone, trailing letters, thousands separators, a leading
    // blank and a number beyond 32 bits. For each one the setting stays at 250.
    for (const std::string bad : {"", "-", "12a", "1,000", "1.000", " 5", "99999999999"}) {
        SCOPED_TRACE(bad);
        boxes_.Clear();
        Application->AsUser([&] { form.EditMaxThumbSize->TypeText(bad); });
        EXPECT_EQ(GallerySettings.MaxThumbSize, 250);
        // Exactly one message with the whole text shows that TypeText reaches the handler once
        // with the finished text, not once for each character.
        EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{"'" + bad + "' is not a valid integer value"}));
    }
    Application->AsUser([&] { form.EditMaxThumbSize->TypeText("-7"); });
    EXPECT_EQ(GallerySettings.MaxThumbSize, -7);  // typed text is not bounded by the up-down
    Application->AsUser([&] { form.EditMaxThumbSize->TypeText("+2147483647"); });
    EXPECT_EQ(GallerySettings.MaxThumbSize, 2147483647);
}

TEST_F(FormQuarnetTest, UpDownStepsWithinItsRangeAndWritesPlainDigits) {
    TFormQuarnet& form = Make();
    form.EditMaxThumbSize->TypeText("299");
    form.UpDown1->Click(btNext);
    EXPECT_EQ(form.EditMaxThumbSize->Text(), "300");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 300);

    // From 999 to 1000 is the step where a thousands separator could appear. The size edit refuses
    // "1,000", so a separator here would leave the setting at 999 and raise a message.
    form.EditMaxThumbSize->TypeText("999");
    form.UpDown1->Click(btNext);
    EXPECT_EQ(form.EditMaxThumbSize->Text(), "1000");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 1000);

    // The second click finds the up-down at its upper end and changes nothing, so the value stays
    // at 2048. The same is checked below for the lower end, 0.
    form.EditMaxThumbSize->TypeText("2047");
    form.UpDown1->Click(btNext);
    form.UpDown1->Click(btNext);
    EXPECT_EQ(form.EditMaxThumbSize->Text(), "2048");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 2048);

    form.EditMaxThumbSize->TypeText("1");
    form.UpDown1->Click(btPrev);
    form.UpDown1->Click(btPrev);
    EXPECT_EQ(form.EditMaxThumbSize->Text(), "0");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 0);
    EXPECT_TRUE(boxes_.Texts().empty());
}

// Undo has to bring back the controls and the settings together, so every value is moved away from
// its default first.
TEST_F(FormQuarnetTest, UndoRestoresBoxesEditsAndSettings) {
    TFormQuarnet& form = Make();
    form.EditThumbDir->TypeText("mini");
    form.EditThumbPrefix->TypeText("");
    form.EditImagesHTML->TypeText("index.html");
    form.EditMaxThumbSize->TypeText("77");
    form.EditTemplatePath->SetText("tpl/");
    form.cbDoThumbs->SetChecked(false);
    form.cbIncludeBMP->SetChecked(false);
    form.cbConvert2JPEG->SetChecked(false);
    // Cleared just before the click, so that a true value afterwards can come only from the undo.
    DefaultsRestored = false;
    form.HotSpeedButtonUndoClick(&form);
    EXPECT_TRUE(form.cbDoThumbs->Checked());
    EXPECT_TRUE(form.cbIncludeBMP->Checked());
    EXPECT_TRUE(form.cbConvert2JPEG->Checked());
    EXPECT_EQ(GallerySettings.ThumbDir, "Thumb");
    EXPECT_EQ(GallerySettings.ThumbPrefix, "t_");
    EXPECT_EQ(GallerySettings.ImagesHTML, "images.htm");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 300);
    EXPECT_EQ(GallerySettings.TemplatePath, "");
    EXPECT_EQ(form.EditMaxThumbSize->Text(), "300");
    EXPECT_TRUE(DefaultsRestored);
}

TEST_F(FormQuarnetTest, ANewWindowShowsTheCurrentSettings) {
    {
        TFormQuarnet& first = Make();
        first.EditThumbDir->TypeText("mini");
        first.EditMaxThumbSize->TypeText("120");
        first.EditImagesHTML->TypeText("");
    }
    // Building a window must not write its design texts back over the settings: the edits take the
    // current values, even an empty page name, and the up-down takes its position from the size.
    TFormQuarnet& second = Make();
    EXPECT_EQ(second.EditThumbDir->Text(), "mini");
    EXPECT_EQ(second.EditMaxThumbSize->Text(), "120");
    EXPECT_EQ(second.UpDown1->Position(), 120);
    EXPECT_EQ(second.EditImagesHTML->Text(), "");
    EXPECT_EQ(GallerySettings.ThumbDir, "mini");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 120);
    // A typed size outside the up-down's range survives a new window too.
    second.EditMaxThumbSize->TypeText("5000");
    TFormQuarnet& third = Make();
    EXPECT_EQ(third.EditMaxThumbSize->Text(), "5000");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 5000);
}

TEST_F(FormQuarnetTest, ClosingIsNeverRefused) {
    TFormQuarnet& form = Make();
    form.Show();
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(form.Visible());
}

TEST_F(FormQuarnetTest, IncludeBMPHasNoEffectOnTheRun) {
    TFormQuarnet& form = Make();
    {
        std::ofstream(folder_ / "p.bmp", std::ios::binary) << std::string(
            "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
            "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\0",
            58);
    }
    form.DirectoryListBox1->SetDirectory(folder_.string());
    // The box is cleared, and yet the BMP must get both its thumbnail and its converted file.
    form.cbIncludeBMP->SetChecked(false);
    form.HotSpeedButtonOKClick(&form);
    EXPECT_TRUE(fs::exists(folder_ / "Thumb" / "t_p.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "p.jpg"));
}

TEST_F(FormQuarnetTest, EmptyThumbnailFolderIsRefusedAndNothingIsWritten) {
    // As the command line refuses it: the names would be "/t_p.jpg".
    TFormQuarnet& form = Make();
    // Language 1 is chosen because the message is compared with its English text below.
    form.Sprache(1);
    { std::ofstream(folder_ / "p.jpg") << "not decoded"; }
    form.DirectoryListBox1->SetDirectory(folder_.string());
    // With an empty folder name the thumbnail's path would begin at the root of the file system,
    // which is why the test also looks for a file there.
    form.EditThumbDir->SetText("");
    Application->AsUser([&] { form.HotSpeedButtonOKClick(&form); });
    ASSERT_EQ(boxes_.Texts().size(), 1u);
    EXPECT_NE(boxes_.Texts()[0].find("No thumbnail folder is set"), std::string::npos) << boxes_.Texts()[0];
    EXPECT_FALSE(fs::exists(folder_ / "images.htm"));
    EXPECT_FALSE(fs::exists("/t_p.jpg"));
    // Back to idle, OK usable again.
    EXPECT_TRUE(form.HotSpeedButtonOK->Enabled());
    EXPECT_FALSE(form.Image1->Visible());
}

// A 1 by 1 BMP picture (24 bits per pixel, one blue pixel).
void WriteTinyBmp(const fs::path& path) {
    // The length is passed because the bytes contain zeros. The stream is a temporary that closes
    // at the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << std::string(
        "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
        "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\0",
        58);
}

// Reads in binary, so line ends stay as they are. A file that cannot be opened gives an empty
// string, and a search in it then fails the test.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FormQuarnetTest, FolderPickedDuringARunChangesNothingOfTheRun) {
    TFormQuarnet& form = Make();
    for (const char* name : {"p.bmp", "q.bmp", "r.bmp"}) WriteTinyBmp(folder_ / name);
    const fs::path other = folder_ / "other";
    fs::create_directory(other);
    WriteTinyBmp(other / "z.bmp");
    form.DirectoryListBox1->SetDirectory(folder_.string());
    // What a person does while the first picture is handled: the run lets
    // the event through, and the folder list moves.
    int picks = 0;
    // Queued before the click, the action waits until the run handles events. Counting the picks
    // proves that it did fire; otherwise the checks below would hold without testing anything.
    Application->QueueAction([&] {
        ++picks;
        form.DirectoryListBox1->SetDirectory(other.string());
    });
    Application->AsUser([&] { form.HotSpeedButtonOKClick(&form); });
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts()[0];
    for (const char* name : {"p", "q", "r"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(folder_ / "Thumb" / (std::string("t_") + name + ".jpg")));
        EXPECT_TRUE(fs::exists(folder_ / (std::string(name) + ".jpg")));
    }
    const std::string page = ReadAll(folder_ / "images.htm");
    // The name r.jpg belongs to the last picture, handled after the folder changed, so finding it
    // and the table's end shows that the page was carried through in the old folder.
    EXPECT_NE(page.find("r.jpg"), std::string::npos);
    EXPECT_NE(page.find("</table>"), std::string::npos) << "the page lost its foot";
    // Nothing of the run went into the folder picked meanwhile.
    EXPECT_FALSE(fs::exists(other / "Thumb"));
    EXPECT_FALSE(fs::exists(other / "images.htm"));
    EXPECT_FALSE(fs::exists(other / "q.jpg"));
    // The picture z.bmp is there as bait: had the run switched to the new folder's list, a z.jpg
    // would appear.
    EXPECT_FALSE(fs::exists(other / "z.jpg"));
    // Idle again: the lists and the current directory show the picked folder.
    EXPECT_EQ(form.DirectoryListBox1->Directory(), other.string());
    EXPECT_EQ(fs::current_path(), other);
    EXPECT_EQ(form.FileCount(), 1);
    EXPECT_EQ(form.FileName(0), "z.bmp");
}

// The run reaches its files by its folder's path: the current directory
// moved elsewhere while it lets events through (by anything, not only the
// folder list) changes none of its files and none of its messages, and
// nothing lands where the current directory went.
TEST_F(FormQuarnetTest, CurrentDirectoryMovedDuringARunChangesNothingOfTheRun) {
    TFormQuarnet& form = Make();
    const fs::path pictures = folder_ / "pictures";
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directory(elsewhere);
    struct Outcome {
        std::vector<std::pair<std::string, std::string>> Files;
        std::vector<std::string> Boxes;
    };
    // Runs the same pictures with or without the move and returns what is left on disk and in the
    // boxes. The picture folder is built anew each time, so the second run finds nothing of the
    // first.
    const auto run = [&](bool move) {
        fs::remove_all(pictures);
        fs::create_directories(pictures / "Thumb" / "t_q.jpg");  // no thumbnail can be made there: a box names it
        for (const char* name : {"p.bmp", "q.bmp", "r.bmp"}) WriteTinyBmp(pictures / name);
        form.DirectoryListBox1->SetDirectory(pictures.string());
        boxes_.Clear();
        if (move) Application->QueueAction([&] { fs::current_path(elsewhere); });
        Application->AsUser([&] { form.HotSpeedButtonOKClick(&form); });
        Outcome out;
        out.Boxes = boxes_.Texts();
        // Paths are taken relative to the picture folder and sorted, because a directory is listed
        // in no fixed order. Folders are left out, and with them the t_q.jpg that blocks the
        // thumbnail.
        for (const auto& entry : fs::recursive_directory_iterator(pictures))
            if (entry.is_regular_file())
                out.Files.emplace_back(fs::relative(entry.path(), pictures).string(), ReadAll(entry.path()));
        std::sort(out.Files.begin(), out.Files.end());
        // Undoes the move and leaves the picture folder, which the next call removes and builds
        // again.
        fs::current_path(folder_);
        return out;
    };
    // The run without a move is the measure for the other one. The checks that follow then pin its
    // own result, so two runs that fail in the same way do not pass.
    const Outcome stayed = run(false);
    const Outcome moved = run(true);
    EXPECT_EQ(moved.Files, stayed.Files);
    EXPECT_EQ(moved.Boxes, stayed.Boxes);
    ASSERT_EQ(stayed.Boxes.size(), 1u);
    EXPECT_NE(stayed.Boxes[0].find("\"Thumb/t_q.jpg\""), std::string::npos) << stayed.Boxes[0];
    // The pictures, p's conversion and thumbnail, q's conversion made before its thumbnail failed.
    std::vector<std::string> names;
    for (const auto& file : stayed.Files) names.push_back(file.first);
    // The failure at q ends the run: r.bmp has neither conversion nor thumbnail, and there is no
    // images.htm.
    EXPECT_EQ(names, (std::vector<std::string>{"Thumb/t_p.jpg", "p.bmp", "p.jpg", "q.bmp", "q.jpg", "r.bmp"}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(FormQuarnetTest, SettingsChangedDuringARunApplyToTheNextRun) {
    TFormQuarnet& form = Make();
    for (const char* name : {"p.bmp", "q.bmp", "r.bmp"}) WriteTinyBmp(folder_ / name);
    form.DirectoryListBox1->SetDirectory(folder_.string());
    // While the first picture is handled a person unticks both boxes and
    // changes the edits.
    Application->QueueAction([&] {
        form.cbDoThumbs->SetChecked(false);
        form.cbConvert2JPEG->SetChecked(false);
        form.EditThumbPrefix->SetText("x_");
        form.EditMaxThumbSize->SetText("50");
        form.EditImagesHTML->SetText("other.htm");
    });
    Application->AsUser([&] { form.HotSpeedButtonOKClick(&form); });
    EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts()[0];
    for (const char* name : {"p", "q", "r"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(folder_ / "Thumb" / (std::string("t_") + name + ".jpg")));
        EXPECT_FALSE(fs::exists(folder_ / "Thumb" / (std::string("x_") + name + ".jpg")));
        EXPECT_TRUE(fs::exists(folder_ / (std::string(name) + ".jpg")));
    }
    EXPECT_TRUE(fs::exists(folder_ / "images.htm"));
    EXPECT_FALSE(fs::exists(folder_ / "other.htm"));
    // The next run gets them.
    EXPECT_EQ(GallerySettings.ThumbPrefix, "x_");
    EXPECT_EQ(GallerySettings.MaxThumbSize, 50);
    EXPECT_EQ(GallerySettings.ImagesHTML, "other.htm");
    EXPECT_FALSE(form.DoThumbsChecked());
    EXPECT_FALSE(form.Convert2JPEGChecked());
}

TEST_F(FormQuarnetTest, LockedWindowKeepsOKDisabledAfterTheHostsRun) {
    SupportedOS = 0;  // version 13 not supported, BSControl on: the gate locks
    TFormQuarnet& form = Make();
    ASSERT_FALSE(form.HotSpeedButtonOK->Enabled());
    WriteTinyBmp(folder_ / "p.bmp");
    form.DirectoryListBox1->SetDirectory(folder_.string());
    // The host's apply call reaches the OK action directly.
    Application->AsUser([&] { form.HotSpeedButtonOKClick(&form); });
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_TRUE(fs::exists(folder_ / "images.htm"));
    EXPECT_FALSE(form.HotSpeedButtonOK->Enabled());
    EXPECT_FALSE(form.HotSpeedButtonOK->Click());
    // An unlocked window's OK is usable again after its run.
    SupportedOS = 0x1000;
    TFormQuarnet& open = Make();
    open.DirectoryListBox1->SetDirectory(folder_.string());
    ASSERT_TRUE(open.HotSpeedButtonOK->Click());
    EXPECT_TRUE(open.HotSpeedButtonOK->Enabled());
}

TEST(StrToInt, PlainDecimalOnly) {
    EXPECT_EQ(quarnet::StrToInt("0"), 0);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written as a negated int literal.
    EXPECT_EQ(quarnet::StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(quarnet::StrToInt("007"), 7);
    // The numbers just past both ends of the 32-bit range are refused instead of wrapping round.
    // Hexadecimal and exponent forms, a sign alone and a trailing blank are refused too, while
    // leading zeros are accepted.
    for (const char* bad : {"", "+", "2147483648", "-2147483649", "0x10", "$10", "1e3", "3 "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(quarnet::StrToInt(bad), EConvertError);
    }
}

}  // namespace
