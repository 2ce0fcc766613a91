/*
 * Builds forms from JSON descriptions and compares the resulting controls with values worked out
 * by hand. Descriptions are applied to one form in layers: the first creates the controls, and a
 * later one adds to them or changes them by name, with scaling to the screen left to the last
 * layer. Further tests feed in broken descriptions, load the descriptions the real windows use,
 * and check where resources are read from. Screen resolution and the environment variable are
 * shared by the process, so the tests that change them undo it.
 */
#include "platform/widgets/FormLoader.h"

#include <gtest/gtest.h>

#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Resources.h"
#include "platform/widgets/StdCtrls.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/graphics/Picture.h"
#include "support/TempFolder.h"

namespace {

// The base layer. Its popupMenu property names a menu that the components list creates further
// down, so the reference can only be met once that menu exists.
constexpr const char* Frame = R"({
  "class": "TTestFrame", "caption": "Frame", "clientWidth": 292, "clientHeight": 426,
  "borderStyle": "bsSingle", "color": "#FFFFFF", "popupMenu": "PopupMenu1",
  "font": { "name": "Tahoma", "height": 11 },
  "components": [
    { "kind": "TPopupMenu", "name": "PopupMenu1",
      "items": [ { "name": "Fensterwechseln1", "caption": "Fenster wechseln", "shortCut": "F12" } ] },
    { "kind": "TPanel", "name": "PanelTopBorder", "align": "alTop", "height": 5, "color": "#8CAAE6" },
    { "kind": "TMemo", "name": "MemoHelpD", "left": 16, "top": 32, "width": 259, "height": 105,
      "anchors": ["akLeft", "akTop", "akRight"], "readOnly": true, "lines": ["eins", "zwei"] },
    { "kind": "THotSpeedButton", "name": "HotSpeedButtonOK", "left": 16, "top": 381,
      "anchors": ["akLeft", "akBottom"] }
  ] })";

// The second layer. An entry whose name already exists changes just the properties it gives, and
// may leave out its kind, as HotSpeedButtonOK does; a new name creates a control. Panel2 shows
// nesting, and UpDown1 refers to its edit by name.
constexpr const char* Derived = R"({
  "caption": "Thumbnails", "borderStyle": "bsSizeable",
  "components": [
    { "kind": "TMemo", "name": "MemoHelpD", "height": 49 },
    { "name": "HotSpeedButtonOK", "enabled": false },
    { "kind": "TPanel", "name": "Panel2", "left": 16, "top": 120, "width": 257, "height": 89,
      "bevelOuter": "bvNone",
      "components": [
        { "kind": "TEdit", "name": "EditMaxThumbSize", "left": 100, "top": 20, "width": 45, "height": 19,
          "text": "300" },
        { "kind": "TUpDown", "name": "UpDown1", "min": 0, "max": 2048, "position": 300,
          "associate": "EditMaxThumbSize" } ] },
    { "kind": "TCheckBox", "name": "cbDoThumbs", "left": 21, "top": 326, "width": 155, "height": 15,
      "alignment": "taLeftJustify", "checked": true, "caption": "Thumbnails erzeugen",
      "anchors": ["akLeft", "akBottom"] }
  ] })";

TEST(FormLoader, LayersBuildAndChangeControlsByKindAndName) {
    TForm form(nullptr);
    quarnet::FormLoadOptions keep;
    // Without scaling, the pixel values below can be compared directly with the numbers in the
    // descriptions.
    keep.ScaleToScreen = false;
    quarnet::LoadFormDescription(form, Frame, keep);
    quarnet::LoadFormDescription(form, Derived, keep);
    EXPECT_EQ(form.Caption(), "Thumbnails");
    EXPECT_EQ(form.BorderStyle(), bsSizeable);
    EXPECT_EQ(form.ClientWidth(), 292);  // kept when the border changed
    EXPECT_EQ(form.ClientHeight(), 426);
    EXPECT_EQ(form.Color(), RGB(255, 255, 255));
    // Creation order, inherited first.
    const char* order[] = {"PopupMenu1", "Fensterwechseln1", "PanelTopBorder", "MemoHelpD", "HotSpeedButtonOK",
                           "Panel2",     "EditMaxThumbSize", "UpDown1",        "cbDoThumbs"};
    // Five components come from the first layer, the menu item included, and four from the second,
    // where nested controls count as the form's own. The repeated MemoHelpD and HotSpeedButtonOK
    // add nothing.
    ASSERT_EQ(form.ComponentCount(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(form.Components(i)->Name(), order[i]);
    auto* memo = dynamic_cast<TMemo*>(form.FindComponent("MemoHelpD"));
    ASSERT_NE(memo, nullptr);
    // Left, top and width stay from the first layer; the height of 49 replaces 105.
    EXPECT_EQ(memo->BoundsRect(), Bounds(16, 32, 259, 49));
    EXPECT_EQ(memo->Lines().Count(), 2);
    EXPECT_TRUE(memo->ReadOnly());
    auto* ok = dynamic_cast<THotSpeedButton*>(form.FindComponent("HotSpeedButtonOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->Enabled());
    EXPECT_EQ(ok->Cursor(), crHandPoint);
    auto* edit = dynamic_cast<TEdit*>(form.FindComponent("EditMaxThumbSize"));
    auto* upDown = dynamic_cast<TUpDown*>(form.FindComponent("UpDown1"));
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->Associate(), edit);
    // The edit's left of 100 plus its width of 45 gives 145.
    EXPECT_EQ(upDown->Left(), 145);  // placed beside its edit
    EXPECT_EQ(edit->Parent(), form.FindComponent("Panel2"));
    auto* top = dynamic_cast<TPanel*>(form.FindComponent("PanelTopBorder"));
    // The description gives only a height of 5; alTop supplies the position and the full client
    // width.
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 292, 5));
    auto* check = dynamic_cast<TCheckBox*>(form.FindComponent("cbDoThumbs"));
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(check->Alignment(), lrLeft);
    // Anchors count from the loaded layout.
    form.SetClientSize(292, 526);
    // The client height grows from 426 to 526, so controls anchored to the bottom alone move down
    // by 100: 326 becomes 426 and 381 becomes 481. The memo is anchored to the top and stays.
    EXPECT_EQ(check->Top(), 426);
    EXPECT_EQ(ok->Top(), 481);
    EXPECT_EQ(memo->Top(), 32);
    // The popup menu's shortcut reaches its item.
    int clicks = 0;
    dynamic_cast<TMenuItem*>(form.FindComponent("Fensterwechseln1"))->OnClick = [&](TObject*) { ++clicks; };
    form.PressKey(VK_F12);
    EXPECT_EQ(clicks, 1);
}

TEST(FormLoader, LayeredWindowIsScaledOnceToTheScreen) {
    const int dpi = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(120);
    TForm form(nullptr);
    quarnet::FormLoadOptions first;
    first.ScaleToScreen = false;
    quarnet::LoadFormDescription(form, Frame, first);
    // Default options scale to the screen. If the first layer had scaled as well, its sizes would
    // grow twice: 292 to 365 and then to about 456.
    quarnet::LoadFormDescription(form, Derived);  // the last layer scales everything
    // The form keeps the 120 it was scaled to, so the shared value can go back before the checks.
    Screen->SetPixelsPerInch(dpi);
    EXPECT_EQ(form.PixelsPerInch(), 120);
    // 292 * 120 / 96 = 365.
    EXPECT_EQ(form.ClientWidth(), 365);
    EXPECT_EQ(form.FindComponent("MemoHelpD") ? dynamic_cast<TControl*>(form.FindComponent("MemoHelpD"))->Height() : 0,
              61);  // 49 * 120 / 96
    auto* check = dynamic_cast<TControl*>(form.FindComponent("cbDoThumbs"));
    // Each value is multiplied by 1.25 and rounded to the nearest whole number: 26.25 to 26, 407.5
    // to 408, 193.75 to 194 and 18.75 to 19.
    EXPECT_EQ(check->BoundsRect(), Bounds(26, 408, 194, 19));
    // 381 * 1.25 = 476.25. The bottom anchor must not shift the button again while the client
    // height grows through scaling.
    EXPECT_EQ(dynamic_cast<TControl*>(form.FindComponent("HotSpeedButtonOK"))->Top(), 476);
}

TEST(FormLoader, BadDescriptionsNameTheEntryAndTheReason) {
    // The expected text is a fragment of the message, usually the entry's name and the reason.
    // Reusing a name with a different kind is an error, not a replacement.
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"components":[{"kind":"TNoSuch","name":"X"}]})", "X: unknown kind TNoSuch"},
        {R"({"components":[{"kind":"TEdit","name":"E","colour":1}]})", "E: unknown property colour"},
        {R"({"components":[{"kind":"TEdit","name":"E","left":"ten"}]})", "E: property left needs a whole number"},
        {R"({"components":[{"kind":"TUpDown","name":"U","associate":"Nobody"}]})", "associate names no fitting"},
        {R"({"components":[{"kind":"TEdit","name":"E"},{"kind":"TMemo","name":"E"}]})", "exists as TEdit"},
        {R"({"components":[{"kind":"TEdit"}]})", "needs a name"},
        {"not json", "not valid JSON"},
    };
    for (const auto& c : cases) {
        // Each case gets a new form, so controls created before an earlier failure cannot cause a
        // name clash here.
        TForm form(nullptr);
        try {
            quarnet::LoadFormDescription(form, c.json);
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(c.expected), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(TControl::Loading());  // a failed load leaves layout working
    }
}

// The descriptions the windows are built from load as they stand.
TEST(FormLoader, TheWindowsOwnDescriptionsLoad) {
    TForm form(nullptr);
    quarnet::FormLoadOptions first;
    first.ScaleToScreen = false;
    ASSERT_NO_THROW(quarnet::LoadFormResource(form, "forms/frmVexelTemplate.json", first));
    // The template must be loaded first, since this layer builds on it; being the last, it also
    // scales.
    ASSERT_NO_THROW(quarnet::LoadFormResource(form, "forms/FormQuarnet.json"));
    auto* images = dynamic_cast<TImageList*>(form.FindComponent("ImageList1"));
    ASSERT_NE(images, nullptr);
    EXPECT_GE(images->Count(), 8);  // the buttons use images 0 to 7
    auto* dirs = dynamic_cast<TDirectoryListBox*>(form.FindComponent("DirectoryListBox1"));
    auto* files = dynamic_cast<TFileListBox*>(form.FindComponent("FileListBox1"));
    ASSERT_NE(dirs, nullptr);
    // The link between the two lists is given in the description and has become a pointer to the
    // actual control.
    EXPECT_EQ(dirs->FileList(), files);
    EXPECT_EQ(files->Width(), 128);
    EXPECT_EQ(files->Left() + files->Width(), 257);
    // The folder list takes what the 128 wide file list leaves of 257, less a gap of 3, which
    // makes 126.
    EXPECT_EQ(dirs->Width(), 257 - 128 - 3);
    // A file that cannot be read raises the same error type as a malformed description, so callers
    // need one handler.
    EXPECT_THROW(quarnet::LoadFormDescriptionFile(form, "/nonexistent/form.json"), EReadError);
}

// Reads the file in binary mode so that no byte is converted. A file that cannot be opened gives
// an empty string, which is why the caller checks for that before comparing.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The library carries its own copies: the bytes of resources/, whatever
// folder the library is run from.
TEST(Resources, BuiltInCopiesAreTheResourceFilesByteForByte) {
    for (const char* name : {"forms/frmVexelTemplate.json", "forms/FormQuarnet.json", "images/frame-buttons.bmp",
                             "images/open-index.bmp"}) {
        const std::string file = FileBytes(std::filesystem::path(QUARNET_RESOURCE_DIR) / name);
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(quarnet::ReadResource(name), file) << name;
    }
    TPicture picture;
    quarnet::LoadResourcePicture(picture, "images/open-index.bmp");
    EXPECT_GT(picture.Width(), 0);
    EXPECT_THROW(quarnet::ReadResource("forms/missing.json"), EReadError);
    EXPECT_THROW(quarnet::LoadResourcePicture(picture, "images/missing.bmp"), EReadError);
    // The picture held an image from the successful load above; the failed load leaves it empty
    // instead of keeping the old one.
    EXPECT_EQ(picture.Graphic(), nullptr);
}

// QUARNET_RESOURCES puts a developer's folder in their place.
TEST(Resources, AFolderNamedInTheEnvironmentIsReadInstead) {
    const quarnet::test::TempFolder temp("quarnet-resources");
    const std::filesystem::path& folder = temp.Path();
    std::filesystem::create_directories(folder / "forms");
    std::ofstream(folder / "forms" / "Tiny.json", std::ios::binary) << R"({"caption": "Changed"})";
    ::setenv("QUARNET_RESOURCES", folder.c_str(), 1);
    TForm form(nullptr);
    EXPECT_NO_THROW(quarnet::LoadFormResource(form, "forms/Tiny.json"));
    // This name exists among the built-in copies, but the named folder replaces them completely,
    // with no fallback for files it lacks.
    EXPECT_THROW(quarnet::ReadResource("forms/FormQuarnet.json"), EReadError);  // only that folder
    ::unsetenv("QUARNET_RESOURCES");
    EXPECT_EQ(form.Caption(), "Changed");
}

}  // namespace
