/*
 * Exercises the widget classes through small forms built in memory: ownership, input controls,
 * layout, window messages and the JSON dump of a form's state. A test builds its own form, fills
 * it mostly through Make, changes it and compares the resulting bounds, texts or event counts with
 * worked-out values. Input comes in by direct calls such as Click and PressKey, by messages sent
 * to the form's handle, or as bounds reported to its window receiver. Order matters throughout:
 * handlers are attached after the set-up whose events must not count, and the anchored controls
 * get their bounds before their anchors.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/Application.h"
#include "platform/system/Dialogs.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/FormState.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"

#include <nlohmann/json.hpp>

namespace {

// The new component belongs to the form, so callers keep a plain pointer and need not delete it.
// The name is set after construction: if SetName throws, the component already exists in the form,
// without a name and without a parent.
template <typename T>
T* Make(TForm& form, const char* name, TControl* parent = nullptr) {
    auto* c = new T(&form);
    c->SetName(name);
    // Decided at compile time, so Make also builds for component types that have no SetParent.
    // With no parent given, the control sits directly on the form.
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent != nullptr ? parent : &form);
    return c;
}

TEST(Components, CreationOrderLookupAndOwnership) {
    auto form = std::make_unique<TForm>(nullptr);
    Make<TLabel>(*form, "Label1");
    auto* panel = Make<TPanel>(*form, "Panel2");
    auto* edit = Make<TEdit>(*form, "EditThumbDir", panel);
    ASSERT_EQ(form->ComponentCount(), 3);
    // Indexes start at 0 and follow creation, so the third component made is at 2, although its
    // parent is the panel and not the form.
    EXPECT_EQ(form->Components(2), edit);
    EXPECT_EQ(form->FindComponent("editthumbdir"), edit);  // case ignored
    EXPECT_EQ(form->FindComponent("Nothing"), nullptr);
    EXPECT_EQ(edit->Parent(), panel);
    EXPECT_THROW(Make<TLabel>(*form, "LABEL1"), EComponentError);
    EXPECT_EQ(form->ComponentCount(), 4);  // made, but nameless: the name was refused
    delete panel;                          // its child stays, owned by the form, without a parent
    EXPECT_EQ(edit->Parent(), nullptr);
    // Four less the panel: Label1, the edit and the nameless label remain.
    EXPECT_EQ(form->ComponentCount(), 3);
}

TEST(Controls, EditChangeOnlyOnRealChangeAndUserActionsNeedAUsableControl) {
    TForm form(nullptr);
    auto* edit = Make<TEdit>(form, "Edit");
    auto* check = Make<TCheckBox>(form, "Check");
    int changes = 0, clicks = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    check->OnClick = [&](TObject*) { ++clicks; };
    edit->SetText("Thumb");
    // The same text again raises no event, so the count stays at 1.
    edit->SetText("Thumb");
    EXPECT_EQ(changes, 1);
    // Click on a check box both toggles it and raises OnClick; this is the one click counted
    // below.
    EXPECT_TRUE(check->Click());
    EXPECT_TRUE(check->Checked());
    check->SetChecked(true);  // no change, no event
    EXPECT_EQ(clicks, 1);
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->TypeText("x"));
    check->SetEnabled(false);
    EXPECT_FALSE(check->Click());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 1);
    // Enabled again first, so that the refusal at the end can come only from the panel's state.
    check->SetEnabled(true);
    auto* panel = Make<TPanel>(form, "Panel");
    check->SetParent(panel);
    panel->SetEnabled(false);  // a disabled parent keeps the user out
    EXPECT_FALSE(check->Click());
}

TEST(UpDown, WritesPlainDigitsSoLargePositionsReadBack) {
    TForm form(nullptr);
    auto* edit = Make<TEdit>(form, "EditMaxThumbSize");
    auto* upDown = Make<TUpDown>(form, "UpDown1");
    upDown->SetMin(0);
    upDown->SetMax(2048);
    upDown->SetPosition(300);
    // Associating writes the current position into the edit at once. The handler is attached after
    // this, which is why "300" is missing from the list at the end.
    upDown->SetAssociate(edit);
    EXPECT_EQ(edit->Text(), "300");
    std::vector<std::string> seen;
    edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
    edit->SetText("999");  // typed: the next step starts from it
    EXPECT_TRUE(upDown->Click(btNext));
    // 999 + 1, written without a thousands separator; a grouped text such as "1,000" would not
    // read back as a plain number at the next step.
    EXPECT_EQ(edit->Text(), "1000");
    EXPECT_EQ(upDown->Position(), 1000);
    upDown->SetPosition(2047);
    upDown->Click(btNext);
    EXPECT_FALSE(upDown->Click(btNext));  // stops at Max
    EXPECT_EQ(edit->Text(), "2048");
    edit->SetText("");  // not a number: the position stays
    upDown->Click(btPrev);
    // The position was still 2048 when the empty text was ignored, so one step down gives 2047.
    EXPECT_EQ(edit->Text(), "2047");
    upDown->SetPosition(0);
    EXPECT_FALSE(upDown->Click(btPrev));  // stops at Min
    // Typed texts and written positions both raise OnChange. The two refused clicks, at Max and at
    // Min, add no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"999", "1000", "2047", "2048", "", "2047", "0"}));
}

TEST(Layout, AnchorsKeepDistancesWithoutDriftAndAlignFillsSides) {
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetClientSize(292, 426);
    EXPECT_EQ(form.Width(), 292 + form.NonClientWidth());
    auto* fixed = Make<TLabel>(form, "Fixed");
    fixed->SetAutoSize(false);
    fixed->SetBounds(5, 224, 90, 13);
    fixed->SetAnchors(akLeft | akBottom);
    auto* stretch = Make<TPanel>(form, "Stretch");
    stretch->SetBounds(16, 120, 257, 89);
    stretch->SetAnchors(akLeft | akTop | akRight | akBottom);
    auto* right = Make<TPanel>(form, "Right");
    right->SetBounds(240, 381, 36, 36);
    right->SetAnchors(akRight | akBottom);
    auto* top = Make<TPanel>(form, "Top");
    top->SetAlign(alTop);
    top->SetHeight(5);
    auto* inner = Make<TPanel>(form, "Inner", stretch);
    inner->SetWidth(128);
    // An alRight control keeps its own width, here the 128 set before, and takes its height from
    // the parent.
    inner->SetAlign(alRight);
    auto* fill = Make<TPanel>(form, "Fill", stretch);
    fill->SetAlign(alClient);

    // The client area grows by 100 by 50. An edge anchored on one side moves by that much (top 224
    // + 50 = 274); a control anchored on both sides stretches (width 257 + 100 = 357, height 89 +
    // 50 = 139).
    form.SetClientSize(392, 476);
    EXPECT_EQ(fixed->BoundsRect(), Bounds(5, 274, 90, 13));
    EXPECT_EQ(stretch->BoundsRect(), Bounds(16, 120, 357, 139));
    EXPECT_EQ(right->BoundsRect(), Bounds(340, 431, 36, 36));
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 392, 5));
    EXPECT_EQ(inner->BoundsRect(), Bounds(357 - 128, 0, 128, 139));
    EXPECT_EQ(fill->BoundsRect(), Bounds(0, 0, 357 - 128, 139));
    // Far too small, then back: the distances come back exactly.
    form.SetClientSize(10, 10);
    // The width would be 257 - 282 = -25 and is held at 0. Growing back gives 257 again, so the
    // anchor distances must not be taken anew from the clamped size.
    EXPECT_EQ(stretch->Width(), 0);
    form.SetClientSize(292, 426);
    EXPECT_EQ(fixed->BoundsRect(), Bounds(5, 224, 90, 13));
    EXPECT_EQ(stretch->BoundsRect(), Bounds(16, 120, 257, 89));
    EXPECT_EQ(right->BoundsRect(), Bounds(240, 381, 36, 36));
}

TEST(Layout, AutoSizeLabelGrowsWithItsTextAlsoWhenStretched) {
    // The gallery's status line: centred, anchored left, top and right.
    TForm form(nullptr);
    form.SetClientSize(292, 426);
    auto* status = Make<TLabel>(form, "Status");
    status->SetBounds(16, 85, 0, 13);
    status->SetAnchors(akLeft | akTop | akRight);
    status->SetCaption("Directory: Thumb created");
    // The text has 24 letters and spaces at 6 pixels each.
    EXPECT_EQ(status->Width(), 24 * 6);
    status->SetCaption("");
    EXPECT_EQ(status->Width(), 0);
    status->SetCaption("abc");
    form.SetClientSize(392, 426);  // stretched with the window until the next text
    EXPECT_EQ(status->Width(), 3 * 6 + 100);
    status->SetCaption("abcd");
    EXPECT_EQ(status->Width(), 4 * 6);
    status->Font().Bold = true;  // the status line is bold: a pixel more a letter
    status->SetCaption("abcde");
    EXPECT_EQ(status->Width(), 5 * 7);
}

TEST(Layout, ScaleByScalesClientAreaControlsAndFonts) {
    TForm form(nullptr);
    form.SetClientSize(292, 426);
    auto* edit = Make<TEdit>(form, "Edit");
    edit->SetBounds(100, 224, 60, 19);
    edit->Font().Height = 11;
    // The factor is 120 / 96 = 1.25, rounded to the nearest whole: height 426 becomes 532.5 and
    // then 533, the edit's 19 becomes 23.75 and then 24, the font's 11 becomes 13.75 and then 14.
    form.ScaleBy(120, 96);
    EXPECT_EQ(form.ClientWidth(), 365);
    EXPECT_EQ(form.ClientHeight(), 533);
    EXPECT_EQ(edit->BoundsRect(), Bounds(125, 280, 75, 24));
    EXPECT_EQ(edit->Font().Height, 14);
    form.ScaleBy(96, 120);
    EXPECT_EQ(form.ClientWidth(), 292);
    // Scaling back multiplies by 0.8, and rounding hides the earlier loss: 24 gives 19.2, so 19
    // again.
    EXPECT_EQ(edit->BoundsRect(), Bounds(100, 224, 60, 19));
}

TEST(Splitter, DragMovesTheBorderWithinLimits) {
    TForm form(nullptr);
    auto* panel = Make<TPanel>(form, "Panel2");
    panel->SetBounds(0, 0, 257, 89);
    auto* files = Make<TPanel>(form, "Files", panel);
    files->SetWidth(128);
    files->SetAlign(alRight);
    auto* splitter = Make<TSplitter>(form, "Splitter1", panel);
    splitter->SetAlign(alRight);
    splitter->SetLeft(0);
    auto* dirs = Make<TPanel>(form, "Dirs", panel);
    dirs->SetAlign(alClient);
    // The splitter is 3 wide and must lie against the left border of Files: 257 - 128 - 3 = 126.
    // The drags below rely on this order.
    ASSERT_EQ(splitter->Left(), 257 - 128 - 3);
    EXPECT_EQ(splitter->Drag(-20), -20);  // border moves left: the file side grows
    EXPECT_EQ(files->Width(), 148);
    EXPECT_EQ(dirs->Width(), 257 - 148 - 3);
    // A drag beyond the room left stops where the shrinking neighbour reaches MinSize, on either
    // side.
    splitter->Drag(-1000);
    EXPECT_EQ(dirs->Width(), splitter->MinSize());
    splitter->Drag(1000);
    EXPECT_EQ(files->Width(), splitter->MinSize());
}

// Records the commands it receives, then misbehaves on request: WParam 1 throws out of the window
// procedure, WParam 0 makes the form release itself while it is still handling the message.
class CommandForm : public TForm {
public:
    using TForm::TForm;
    std::vector<WPARAM> commands;
    // The same string gives the same message number wherever it is registered, so a sender needs
    // the name and not this object.
    UINT message = RegisterWindowMessage("WidgetsTestMessage");
    void WndProc(TMessage& m) override {
        TForm::WndProc(m);
        if (m.Msg != message) return;
        commands.push_back(m.WParam);
        if (m.WParam == 1) throw ERangeError("Range check error");
        // Kept as the last step, after the command is recorded, so no member is used once the form
        // has been released.
        if (m.WParam == 0) Release();
    }
};

TEST(Form, WindowProcedureErrorsAreReportedAndSelfReleaseIsSafe) {
    quarnet::MessageCapture capture;
    auto* form = new CommandForm(nullptr);
    // Saved now because the form is gone when the handle is checked at the end.
    const HWND handle = form->Handle();
    int destroyed = 0;
    form->OnDestroy = [&](TObject*) { ++destroyed; };
    SendMessage(HWND_BROADCAST, form->message, 1, 0);
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Range check error"});
    SendMessage(HWND_BROADCAST, form->message, 0, 0);
    // Gone once the send is back; a second command reaches no window.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TForm::FindForm(handle), nullptr);
    EXPECT_FALSE(IsWindow(handle));
    // Registers the name again instead of reading form->message, since form no longer points to a
    // living object.
    SendMessage(HWND_BROADCAST, RegisterWindowMessage("WidgetsTestMessage"), 0, 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(Form, ShowHideCloseAndKeys) {
    TForm form(nullptr);
    int shows = 0;
    form.OnShow = [&](TObject*) { ++shows; };
    form.Show();
    form.Show();
    form.Hide();
    form.ShowWindow();
    // The second Show finds the form visible and raises nothing; after Hide, ShowWindow counts as
    // a new showing.
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(form.FrontCount(), 1);
    bool allow = false;
    // The handler reads allow at the time of each Close, so the same handler first refuses and
    // then permits it. A permitted Close here hides the form.
    form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
    EXPECT_FALSE(form.Close());
    EXPECT_TRUE(form.Visible());
    allow = true;
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(form.Visible());

    auto* menu = new TPopupMenu(&form);
    auto* item = new TMenuItem(&form);
    item->SetName("Fensterwechseln1");
    item->SetShortCut(TextToShortCut("F12"));
    menu->Items().Add(item);
    form.SetPopupMenu(menu);
    int clicks = 0, previews = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    form.SetKeyPreview(true);
    form.OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++previews; };
    // Sent through the window, where the menu's shortcut is tried before the key preview.
    SendMessage(form.Handle(), WM_KEYDOWN, VK_F12, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(previews, 0);          // the menu key ended there
    form.PressKey(VK_F12, ssShift);  // not the shortcut
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(previews, 1);
    item->SetEnabled(false);
    form.PressKey(VK_F12);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ShortCutToText(TextToShortCut("Shift+Ctrl+F1")), "Shift+Ctrl+F1");
}

TEST(Form, ClickOnTheFormPressesTheInnermostVisibleControlUnderThePoint) {
    TForm form(nullptr);
    auto* panel = Make<TPanel>(form, "Panel1");
    panel->SetBounds(10, 20, 100, 50);
    auto* inner = Make<TSpeedButton>(form, "Inner", panel);
    inner->SetBounds(5, 5, 20, 20);  // (15, 25) to (35, 45) on the form
    auto* hidden = Make<TSpeedButton>(form, "Hidden");
    // Covers both other controls, so a hit test that forgot visibility would pick this one.
    hidden->SetBounds(0, 0, 200, 200);
    hidden->SetVisible(false);
    std::vector<std::string> clicked;
    // The handler copies the pointer c, which changes with each round, but refers to the one
    // shared list.
    for (TControl* c : std::vector<TControl*>{panel, inner, hidden})
        c->OnClick = [&clicked, c](TObject*) { clicked.push_back(c->Name()); };
    // Packs the point as the mouse messages expect it, x in the low 16 bits and y in the high
    // ones: (15, 25) gives 25 * 65536 + 15 = 1638415.
    const auto at = [](int x, int y) { return static_cast<LPARAM>((y << 16) | x); };
    struct Case {
        int downX, downY, upX, upY;
        std::vector<std::string> expected;
    };
    // A click needs press and release over the same control. Right and bottom edges are exclusive:
    // the button spans 15 to 35 across, so 34 is its last column.
    const Case cases[] = {
        {15, 25, 34, 44, {"Inner"}},   // both corners inside the button
        {14, 25, 14, 25, {"Panel1"}},  // just left of it: the panel
        {15, 25, 60, 60, {}},          // released elsewhere: no click
        {5, 5, 5, 5, {}},              // nothing there (the hidden button does not count)
    };
    for (const Case& c : cases) {
        clicked.clear();
        SendMessage(form.Handle(), WM_LBUTTONDOWN, 0, at(c.downX, c.downY));
        SendMessage(form.Handle(), WM_LBUTTONUP, 0, at(c.upX, c.upY));
        EXPECT_EQ(clicked, c.expected) << c.downX << "," << c.downY << " to " << c.upX << "," << c.upY;
    }
    inner->SetEnabled(false);
    clicked.clear();
    SendMessage(form.Handle(), WM_LBUTTONDOWN, 0, at(20, 30));
    // The panel underneath must not receive the click in the button's place.
    SendMessage(form.Handle(), WM_LBUTTONUP, 0, at(20, 30));
    EXPECT_TRUE(clicked.empty());  // a disabled control takes the click and does nothing
}

// A user moving or sizing the real window: the form takes the system's
// bounds (and lays out its controls), so a later host command that sets one
// edge keeps the others where the user left them.
TEST(Form, BoundsPlacedByTheSystemAreTheFormsFromThenOn) {
    TForm form(nullptr);
    form.SetBounds(100, 120, 400, 500);
    auto* panel = Make<TPanel>(form, "Panel1");
    panel->SetAlign(alClient);
    int resizes = 0;
    form.OnResize = [&](TObject*) { ++resizes; };
    quarnet::WindowReceiver* receiver = quarnet::FindWindowReceiver(form.Handle());
    ASSERT_NE(receiver, nullptr);
    // Plays the system's part: the new bounds come from the window to the form, not from a setter.
    receiver->PlacedBySystem(333, 144, 420, 510);
    EXPECT_EQ(form.BoundsRect(), Bounds(333, 144, 420, 510));
    EXPECT_EQ(panel->Width(), form.ClientWidth());
    EXPECT_EQ(resizes, 1);
    receiver->PlacedBySystem(333, 144, 420, 510);  // where it is already
    EXPECT_EQ(resizes, 1);
    form.SetTop(200);
    EXPECT_EQ(form.BoundsRect(), Bounds(333, 200, 420, 510));
}

TEST(Form, AMeasuredFrameReplacesTheConstantsAndTheAnchorsFollowTheRealClientArea) {
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(10, 20, 400, 500);
    // The built-in frame of a sizeable form takes 8 across and 27 down: 400 - 8 = 392, 500 - 27 =
    // 473.
    ASSERT_EQ(form.ClientWidth(), 392);
    ASSERT_EQ(form.ClientHeight(), 473);
    auto* right = Make<TPanel>(form, "Right");
    right->SetBounds(340, 400, 36, 36);
    right->SetAnchors(akRight | akBottom);
    // A new frame around the same client area: the window grows, nothing moves.
    form.SetFrameSize(18, 64, true);
    EXPECT_EQ(form.BoundsRect(), Bounds(10, 20, 392 + 18, 473 + 64));
    EXPECT_EQ(form.ClientWidth(), 392);
    EXPECT_EQ(right->BoundsRect(), Bounds(340, 400, 36, 36));
    // The system's frame changed within the same outer bounds (other
    // metrics): the client area shrinks and the anchored control follows.
    form.SetFrameSize(28, 84, false);
    EXPECT_EQ(form.BoundsRect(), Bounds(10, 20, 410, 537));
    EXPECT_EQ(form.ClientWidth(), 382);
    EXPECT_EQ(form.ClientHeight(), 453);
    // The client area lost 10 by 20 (410 - 28 = 382, 537 - 84 = 453), and the panel moved by the
    // same amounts.
    EXPECT_EQ(right->BoundsRect(), Bounds(330, 380, 36, 36));
    // Client sizes become outer sizes through the measured frame.
    form.SetClientSize(300, 200);
    EXPECT_EQ(form.Width(), 328);
    EXPECT_EQ(form.Height(), 284);
    // Without a window to measure, another border style is the constants again.
    form.SetBorderStyle(bsSingle);
    EXPECT_EQ(form.NonClientWidth(), 6);
    EXPECT_EQ(form.NonClientHeight(), 25);
    // The client size survives the change of frame; the outer size is what gives way.
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
}

TEST(FormState, DumpNamesEveryControlWithItsState) {
    TForm form(nullptr);
    form.SetCaption("Thumbnails");
    auto* check = Make<TCheckBox>(form, "cbDoThumbs");
    check->SetCaption("Thumbnails erzeugen");
    check->SetChecked(true);
    auto* edit = Make<TEdit>(form, "EditThumbDir");
    edit->SetText("Thumb");
    edit->SetEnabled(false);
    auto* item = new TMenuItem(&form);
    item->SetName("Fensterwechseln1");
    item->SetCaption("Fenster wechseln");
    const std::string dump = quarnet::FormStateJson(form);
    // The dump must stay on one line.
    EXPECT_EQ(dump.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(dump);
    EXPECT_EQ(json["class"], "TForm");
    EXPECT_EQ(json["caption"], "Thumbnails");
    // Show was not called on this form.
    EXPECT_EQ(json["visible"], false);
    EXPECT_EQ(json["controls"]["cbDoThumbs"]["checked"], true);
    EXPECT_EQ(json["controls"]["cbDoThumbs"]["text"], "Thumbnails erzeugen");
    // The key is left out for controls that cannot be checked, not written as false.
    EXPECT_FALSE(json["controls"]["EditThumbDir"].contains("checked"));
    EXPECT_EQ(json["controls"]["EditThumbDir"]["enabled"], false);
    // The menu item has no parent on the form but is still listed among the controls, under its
    // name.
    EXPECT_EQ(json["controls"]["Fensterwechseln1"]["text"], "Fenster wechseln");
}

}  // namespace
