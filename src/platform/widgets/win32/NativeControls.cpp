// The Windows backend of the widget layer: every control of a form gets a
// real child window (its peer). The control keeps its state; the peer shows
// it and hands what a person does back as the control's own calls, so the
// events are the headless layer's.
#include "platform/widgets/NativeControls.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/system/Application.h"
#include "platform/system/Screen.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/win32/NativeApi.h"

namespace quarnet {
namespace {

namespace ui = win32ui;
using Change = ControlPeer::Change;

// System cursors by their IDC_ numbers.
constexpr int CursorWait = 32514;
constexpr int CursorHand = 32649;
constexpr int CursorSizeWE = 32644;
constexpr int CursorSizeNS = 32645;

// The top byte chooses the case. With 0xFF there, the low byte is a system colour index, so
// 0xFF00000F asks for SystemColor(15). With anything else the top byte is dropped and the rest
// passes as a COLORREF, red in the lowest byte.
std::uint32_t ColorRef(TColor color) {
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u)
        return ui::SystemColor(static_cast<int>(color & 0xFF));
    return static_cast<std::uint32_t>(color) & 0xFFFFFFu;
}

// A label or a check box has no field of its own: it stands on its parent.
TColor BackgroundOf(const TControl& control) {
    const TControl* parent = control.Parent();
    return parent != nullptr ? parent->Color() : clBtnFace;
}

// The first match wins, so the order matters: the drive box is handled as a TCustomListBox
// elsewhere and has to be tested before it, or it would become a plain list box. The peer's
// static_casts rely on this result, so a new class needs a kind whose casts fit it. What matches
// nothing is a Panel.
ui::Kind KindOf(TControl& control) {
    if (dynamic_cast<TSpeedButton*>(&control) != nullptr) return ui::Kind::Button;
    if (dynamic_cast<TCheckBox*>(&control) != nullptr) return ui::Kind::CheckBox;
    if (dynamic_cast<TUpDown*>(&control) != nullptr) return ui::Kind::UpDown;
    if (dynamic_cast<TEdit*>(&control) != nullptr) return ui::Kind::Edit;
    if (dynamic_cast<TMemo*>(&control) != nullptr) return ui::Kind::Memo;
    if (dynamic_cast<TLabel*>(&control) != nullptr || dynamic_cast<TStaticText*>(&control) != nullptr)
        return ui::Kind::Static;
    if (dynamic_cast<TSplitter*>(&control) != nullptr) return ui::Kind::Splitter;
    if (dynamic_cast<TImage*>(&control) != nullptr) return ui::Kind::Image;
    if (dynamic_cast<TDriveComboBox*>(&control) != nullptr) return ui::Kind::ComboBox;
    if (dynamic_cast<TCustomListBox*>(&control) != nullptr) return ui::Kind::ListBox;
    return ui::Kind::Panel;
}

int TextAlignment(TControl& control) {
    TAlignment a = taLeftJustify;
    if (auto* label = dynamic_cast<TLabel*>(&control)) a = label->Alignment();
    if (auto* text = dynamic_cast<TStaticText*>(&control)) a = text->Alignment();
    return a == taRightJustify ? 1 : a == taCenter ? 2 : 0;
}

// What the folder list shows: the path from the root down, each level a
// little further in, and the sub-folders one step in from the folder.
std::vector<std::string> FolderItems(const TDirectoryListBox& list) {
    std::vector<std::string> items;
    int depth = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string path = list.GetItemPath(i);
        const bool isAncestor = path.size() <= list.Directory().size();
        items.push_back(std::string(static_cast<size_t>(2 * depth), ' ') + list.Items()[i]);
        if (isAncestor) ++depth;
    }
    return items;
}

// A drawing in 32-bit pixels, handed to the window in one go.
void Show(ui::Handle dc, TBitmap& bitmap) {
    const int height = bitmap.GetHeight();
    if (height <= 0 || bitmap.GetWidth() <= 0) return;
    const std::uint8_t* top = bitmap.ScanLine(0);
    // The row size is measured as the distance between the first two rows. A bitmap of one row has
    // no second row to ask for, so its width times four bytes is used.
    const int stride = height > 1 ? static_cast<int>(bitmap.ScanLine(1) - top) : bitmap.GetWidth() * 4;
    ui::DrawPixels(dc, 0, 0, bitmap.GetWidth(), height, top, stride);
}

void Fill(TBitmap& bitmap, std::uint32_t colorRef) {
    // A COLORREF keeps red in the low byte while the pixels are stored blue first. 0x00FF8000
    // gives r 0, g 0x80 and b 0xFF, written as FF 80 00 00.
    const std::uint8_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 0;
        }
    }
}

// A disabled button: its picture in light grey.
void GreyOut(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            std::uint8_t* p = row + 4 * x;
            // The weights add up to 100, so grey stays within 0 to 255. Halving it and adding 128
            // keeps only the light half of the scale: black becomes 128 and white 128 + 127 = 255,
            // so the sum still fits a byte.
            const int grey = (p[0] * 11 + p[1] * 59 + p[2] * 30) / 100;
            const auto light = static_cast<std::uint8_t>(128 + grey / 2);
            p[0] = p[1] = p[2] = light;
        }
    }
}

class FormPeer;
class NativePeer;

// Declared ahead because the focus code below needs them, while WindowOf can only be defined once
// NativePeer is complete.
bool IsTabStop(TControl& control);
ui::Handle WindowOf(TControl& control);

// Tab goes through the controls in the form's order (the order of its
// description), skipping what a person cannot reach.
void FocusNextTabStop(TForm& form, TControl* from, bool previous) {
    // The list is built anew for each key press, so controls hidden, disabled or left without a
    // window since the last one drop out by themselves.
    std::vector<TControl*> stops;
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(form.Components(i)))
            if (IsTabStop(*control) && control->Usable() && control->Showing() && WindowOf(*control) != 0)
                stops.push_back(control);
    if (stops.empty()) return;
    auto at = std::find(stops.begin(), stops.end(), from);
    std::size_t index = 0;
    if (at != stops.end()) {
        const std::size_t here = static_cast<std::size_t>(at - stops.begin());
        // Both directions wrap around. Adding the size before subtracting keeps the unsigned value
        // from going below zero: with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
        index = previous ? (here + stops.size() - 1) % stops.size() : (here + 1) % stops.size();
    } else if (previous) {
        // A starting control that is null or not a stop itself has no neighbours, so going back
        // starts at the last stop and going forward at the first.
        index = stops.size() - 1;
    }
    ui::Focus(WindowOf(*stops[index]));
}

// Picture boxes told to repaint and not painted since, painted at once
// when the application next lets events through (a run's event processing
// after each picture): a paint message costs five round trips to Wine's
// server, a paint at once two. The system's paint message stays the road
// for every other loop.
std::vector<NativePeer*>& PaintsDue();
void PaintDueNow();

class NativePeer : public ControlPeer, public ui::Sink {
    // The preview as last drawn (picture boxes only).
    std::unique_ptr<TBitmap> shown_;
    // The picture's change count at the time shown_ was drawn. PaintImage reuses shown_ only while
    // the two counts agree.
    int shownChange_ = -1;

public:
    NativePeer(TControl& control, TForm& form) : control_(control), form_(form), kind_(KindOf(control)) {}
    ~NativePeer() override {
        std::erase(PaintsDue(), this);
        ui::DestroyControl(window_);
    }
    NativePeer(const NativePeer&) = delete;
    NativePeer& operator=(const NativePeer&) = delete;

    bool Make(ui::Handle parent) {
        ui::Style style;
        style.Kind = kind_;
        style.Alignment = TextAlignment(control_);
        if (auto* check = dynamic_cast<TCheckBox*>(&control_)) style.LeftText = check->Alignment() == lrLeft;
        style.TabStop = IsTabStop(control_);
        style.Visible = control_.Visible();
        style.Enabled = control_.Enabled();
        name_ = control_.Name();
        style.Name = name_.c_str();
        window_ = ui::CreateControl(parent, style, ShownText(), control_.Left(), control_.Top(), control_.Width(),
                                    control_.Height(), this);
        if (window_ == 0) return false;
        // What the window was made with; a drive box still measures itself
        // on its first move.
        if (kind_ != ui::Kind::ComboBox) sentBounds_ = ControlBounds();
        sentEnabled_ = style.Enabled ? 1 : 0;
        sentVisible_ = style.Visible ? 1 : 0;
        SyncAll();
        return window_ != 0;
    }
    ui::Handle Window() const { return window_; }

    void SyncAll() {
        if (window_ == 0) return;
        SyncFont();
        SyncBounds();
        SyncText();
        SyncState();
        SyncHint();
        SyncEnabled();
        SyncVisible();
    }

    // Place, font, enabled and shown go to the window only when they differ
    // from what it was last told (nothing but this peer changes them there):
    // under Wine every one is a round trip to its server, and a form's
    // layout repeats them for every control.
    std::array<int, 4> ControlBounds() const {
        return {control_.Left(), control_.Top(), control_.Width(), control_.Height()};
    }
    void SyncBounds() {
        const std::array<int, 4> bounds = ControlBounds();
        if (bounds == sentBounds_) return;
        sentBounds_ = bounds;
        ui::Move(window_, bounds[0], bounds[1], bounds[2], bounds[3]);
    }
    bool SyncEnabled() {
        const int enabled = control_.Enabled() ? 1 : 0;
        if (enabled == sentEnabled_) return false;
        sentEnabled_ = enabled;
        ui::Enable(window_, enabled != 0);
        return true;
    }
    void SyncVisible() {
        const int visible = control_.Visible() ? 1 : 0;
        if (visible == sentVisible_) return;
        sentVisible_ = visible;
        ui::Show(window_, visible != 0);
    }

    void Changed(Change what) override {
        if (window_ == 0) return;
        switch (what) {
            case Change::Bounds: SyncBounds(); break;
            case Change::Enabled:
                if (SyncEnabled() && (kind_ == ui::Kind::Button || kind_ == ui::Kind::CheckBox))
                    ui::Invalidate(window_, false);
                break;
            case Change::Visible: SyncVisible(); break;
            case Change::Text: SyncText(); break;
            case Change::Hint: SyncHint(); break;
            case Change::Font: SyncFont(); break;
            case Change::State: SyncState(); break;
            case Change::Parent: ui::SetParentWindow(window_, ParentWindow()); break;
            // A picture box paints with the next events a run lets through,
            // after the picture's thumbnail is made: a photo can then show
            // the thumbnail's drawing instead of being decoded a second time.
            // It is told to repaint once until it paints: a run clears,
            // loads and draws each picture, and every call is a round trip
            // to Wine's server.
            case Change::Repaint:
                if (kind_ == ui::Kind::Static) {
                    ui::PaintNow(window_);
                } else if (kind_ != ui::Kind::Image) {
                    ui::Invalidate(window_, true);
                } else if (!paintDue_) {
                    paintDue_ = true;
                    ui::Invalidate(window_, false);
                    PaintsDue().push_back(this);
                    if (!Application->BeforeEvents) Application->BeforeEvents = PaintDueNow;
                }
                break;
            case Change::Border: break;
        }
    }

    // --- what the window tells ---

    void Command(int code) override {
        if (syncing_) return;
        switch (kind_) {
            case ui::Kind::Edit:
                if (code == ui::EditChanged) {
                    const std::string text = ui::GetText(window_);
                    Application->AsUser([&] { control_.SetText(text); });
                }
                break;
            case ui::Kind::CheckBox:
            case ui::Kind::Button:
                if (code == ui::Clicked) Application->AsUser([&] { control_.Click(); });
                // The box shows the control's state, whatever the handler did.
                SyncState();
                break;
            case ui::Kind::ListBox: {
                const int index = ui::Selection(window_, false);
                auto* folders = dynamic_cast<TDirectoryListBox*>(&control_);
                if (code == ui::DoubleClicked && folders != nullptr && index >= 0)
                    Application->AsUser([&] { folders->OpenItem(index); });
                else if (code == ui::SelectionChanged)
                    Application->AsUser([&] { static_cast<TCustomListBox&>(control_).SetItemIndex(index); });
                break;
            }
            case ui::Kind::ComboBox:
                if (code == ui::SelectionChanged) {
                    const int index = ui::Selection(window_, true);
                    Application->AsUser([&] { static_cast<TCustomListBox&>(control_).SetItemIndex(index); });
                    // A drive that cannot be entered leaves the box where it was.
                    SyncState();
                }
                break;
            default: break;
        }
    }

    bool DeltaPos(int delta) override {
        auto* upDown = dynamic_cast<TUpDown*>(&control_);
        if (upDown == nullptr) return false;
        Application->AsUser([&] { upDown->Click(delta > 0 ? btNext : btPrev); });
        return true;
    }

    // A picture box due to be painted, painted at once where it is on the
    // screen.
    void PaintIfDue() {
        if (paintDue_) ui::PaintOwnNow(window_);
    }

    void Paint(ui::Handle dc, int width, int height, bool pressed) override {
        paintDue_ = false;
        if (width <= 0 || height <= 0) return;
        if (kind_ == ui::Kind::CheckBox) {
            const auto* check = static_cast<TCheckBox*>(&control_);
            ui::DrawCheckBox(dc, window_, width, height, check->Checked(), check->Alignment() == lrLeft,
                             control_.Usable(), ColorsFor());
            return;
        }
        TBitmap canvas(width, height, pf32bit);
        switch (kind_) {
            case ui::Kind::Image: PaintImage(canvas); break;
            case ui::Kind::Button: PaintButton(canvas, pressed); break;
            case ui::Kind::Splitter: Fill(canvas, ColorRef(BackgroundOf(control_))); break;
            default: Fill(canvas, ColorRef(control_.Color())); break;
        }
        Show(dc, canvas);
    }

    void MouseEnter() override {
        if (auto* button = dynamic_cast<TSpeedButton*>(&control_)) button->MouseEnter();
    }
    void MouseLeave() override {
        if (auto* button = dynamic_cast<TSpeedButton*>(&control_)) button->MouseLeave();
    }

    int CursorId() override {
        // The hourglass of the screen or the form goes before the control's own cursor, so a busy
        // form looks busy over each of its controls.
        if (Screen->Cursor() == crHourGlass || form_.Cursor() == crHourGlass) return CursorWait;
        switch (control_.Cursor()) {
            case crHandPoint: return CursorHand;
            case crHSplit:
            case crSizeWE: return CursorSizeWE;
            case crVSplit:
            case crSizeNS: return CursorSizeNS;
            case crHourGlass: return CursorWait;
            default: return 0;
        }
    }

    bool Key(int virtualKey, bool shift) override {
        const auto key = static_cast<WORD>(virtualKey);
        if (key == VK_TAB) {
            FocusNextTabStop(form_, &control_, shift);
            return true;
        }
        // Escape is nobody's here: it must not reach the host and close it.
        if (key == VK_ESCAPE) return true;
        if (key == VK_RETURN) {
            if (kind_ == ui::Kind::Memo) return false;
            // In the folder list Enter opens the highlighted folder, as a
            // double click does.
            if (auto* folders = dynamic_cast<TDirectoryListBox*>(&control_)) {
                const int index = ui::Selection(window_, false);
                if (index >= 0) Application->AsUser([&] { folders->OpenItem(index); });
                return true;
            }
            // Enter presses the form's default button (OK), as in a dialog;
            // it does nothing while that button is disabled (a run).
            for (int i = 0; i < form_.ComponentCount(); ++i)
                if (auto* button = dynamic_cast<TSpeedButton*>(form_.Components(i));
                    button != nullptr && button->Default()) {
                    Application->AsUser([&] { button->Click(); });
                    break;
                }
            return true;
        }
        // Function keys and shortcuts are the form's (F12 switches windows).
        const bool functionKey = key >= VK_F1 && key <= 0x87;
        if (functionKey || ui::KeyHeld(VK_CONTROL) || ui::KeyHeld(VK_MENU)) {
            ui::SendKeyToForm(form_.Handle(), key);
            return true;
        }
        return false;
    }

    void SplitterDrag(int delta) override {
        if (auto* splitter = dynamic_cast<TSplitter*>(&control_)) Application->AsUser([&] { splitter->Drag(delta); });
    }

    // Static texts and check boxes take the parent's colour to blend into it; the other kinds fill
    // with their own. Text uses the control's font colour in either case.
    ui::Colors ColorsFor() override {
        ui::Colors colors;
        colors.Set = true;
        colors.Text = ColorRef(control_.Font().Color);
        switch (kind_) {
            case ui::Kind::Static:
            case ui::Kind::CheckBox: colors.Back = ColorRef(BackgroundOf(control_)); break;
            default: colors.Back = ColorRef(control_.Color()); break;
        }
        return colors;
    }

    // The system has already destroyed the window along with its parent. Clearing the handle makes
    // later calls of Changed and SyncAll return at once instead of using a dead window.
    void Destroyed() override { window_ = 0; }

private:
    // Falls back to the form's window when the control has no parent, sits directly on the form,
    // or its parent has no native peer.
    ui::Handle ParentWindow() const {
        TControl* parent = control_.Parent();
        if (parent == nullptr || parent == &form_) return form_.Handle();
        auto* peer = dynamic_cast<NativePeer*>(parent->Peer());
        return peer != nullptr ? peer->Window() : form_.Handle();
    }

    // Memos hold their text in Lines, the other text kinds in Text. Kinds without text of their
    // own give an empty string at creation.
    std::string ShownText() const {
        switch (kind_) {
            case ui::Kind::Memo: return static_cast<TMemo&>(control_).Lines().Text();
            case ui::Kind::Static:
            case ui::Kind::Edit:
            case ui::Kind::CheckBox: return control_.Text();
            default: return "";
        }
    }

    void SyncText() {
        switch (kind_) {
            case ui::Kind::Memo:
            case ui::Kind::Static:
            case ui::Kind::Edit:
            case ui::Kind::CheckBox: {
                const std::string text = ShownText();
                // Equal text is not written again, because setting it would move the caret and
                // drop the selection in an edit field. syncing_ is set around the write so that
                // the change notice it causes is ignored by Command.
                if (ui::GetText(window_) == text) return;
                syncing_ = true;
                ui::SetText(window_, text);
                syncing_ = false;
                break;
            }
            default: break;
        }
    }

    void SyncFont() {
        const TFont& font = control_.Font();
        const auto key = std::make_tuple(font.Name, font.Height, font.Bold, font.Italic, font.Underline, font.Charset);
        if (sentFont_ && *sentFont_ == key) return;
        sentFont_ = key;
        ui::SetFont(window_, font.Name, font.Height, font.Bold, font.Italic, font.Underline, font.Charset);
        // A new font makes the drive box measure itself again.
        if (kind_ == ui::Kind::ComboBox) {
            sentBounds_.fill(-1);
            SyncBounds();
        }
    }

    void SyncHint();

    void SyncState() {
        syncing_ = true;
        switch (kind_) {
            case ui::Kind::CheckBox:
                // The box is drawn by us (Paint): the state shows on the next paint.
                ui::SetCheck(window_, control_.Checked());
                ui::Invalidate(window_, false);
                break;
            case ui::Kind::UpDown: {
                auto& upDown = static_cast<TUpDown&>(control_);
                ui::Handle buddy = 0;
                if (upDown.Associate() != nullptr)
                    if (auto* peer = dynamic_cast<NativePeer*>(upDown.Associate()->Peer())) buddy = peer->Window();
                ui::SetUpDown(window_, upDown.Min(), upDown.Max(), upDown.Position(), buddy);
                break;
            }
            case ui::Kind::ListBox:
            case ui::Kind::ComboBox: {
                auto& list = static_cast<TCustomListBox&>(control_);
                const auto* folders = dynamic_cast<const TDirectoryListBox*>(&list);
                ui::SetItems(window_, kind_ == ui::Kind::ComboBox,
                             folders != nullptr ? FolderItems(*folders) : list.Items().Lines(), list.ItemIndex());
                break;
            }
            default: break;
        }
        syncing_ = false;
    }

    void PaintImage(TBitmap& canvas) {
        auto& image = static_cast<TImage&>(control_);
        // The picture drawn last, kept while neither the picture nor the box
        // changes: every repaint and exposure of the preview would scale the
        // whole photo again.
        if (shown_ && shownChange_ == image.PictureChangeCount() && shown_->GetWidth() == canvas.GetWidth() &&
            shown_->GetHeight() == canvas.GetHeight()) {
            canvas.Canvas().Draw(0, 0, *shown_);
            return;
        }
        // The background comes first because a missing or empty picture ends the drawing here, and
        // a picture smaller than the box leaves its edges uncovered.
        Fill(canvas, ColorRef(BackgroundOf(control_)));
        const TGraphic* graphic = image.Picture().Graphic();
        if (graphic == nullptr || graphic->GetWidth() <= 0 || graphic->GetHeight() <= 0) return;
        // Stretching goes before centring when both are set. A centred picture larger than the box
        // gets a negative offset and is cut evenly: 140 pixels in a box of 100 start at (100 -
        // 140) / 2 = -20.
        try {
            const TRect box = Bounds(0, 0, canvas.GetWidth(), canvas.GetHeight());
            // A photo shown in a small box is decoded at a reduced scale:
            // the preview is only looked at, and a full decode would cost
            // the run more than the photo's thumbnail.
            if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic); jpeg != nullptr && image.Stretch())
                jpeg->DrawDCTScaled(canvas.Canvas(), box);
            else if (image.Stretch())
                canvas.Canvas().StretchDraw(box, *graphic);
            else if (image.Center())
                canvas.Canvas().Draw((canvas.GetWidth() - graphic->GetWidth()) / 2,
                                     (canvas.GetHeight() - graphic->GetHeight()) / 2, *graphic);
            else
                canvas.Canvas().Draw(0, 0, *graphic);
            // Stored only after the drawing has succeeded, and at the size of the box, so the next
            // paint is a plain copy. A picture that failed is not kept and is tried again at the
            // next paint.
            shown_ = std::make_unique<TBitmap>(canvas.GetWidth(), canvas.GetHeight(), pf32bit);
            shown_->Canvas().Draw(0, 0, canvas);
            shownChange_ = image.PictureChangeCount();
        } catch (...) {
            // A picture that cannot be drawn shows as an empty box; the run
            // reports what it could not read.
            Fill(canvas, ColorRef(BackgroundOf(control_)));
        }
    }

    void PaintButton(TBitmap& canvas, bool pressed) {
        auto& button = static_cast<TSpeedButton&>(control_);
        Fill(canvas, ColorRef(BackgroundOf(control_)));
        const int shift = pressed ? 1 : 0;
        if (auto* hot = dynamic_cast<THotSpeedButton*>(&button)) {
            const TBitmap* picture =
                hot->Images() != nullptr ? hot->Images()->Image(hot->CurrentImageIndex()) : nullptr;
            if (picture != nullptr)
                canvas.Canvas().Draw((canvas.GetWidth() - picture->GetWidth()) / 2 + shift,
                                     (canvas.GetHeight() - picture->GetHeight()) / 2 + shift, *picture);
        } else if (const TGraphic* glyph = button.Glyph().Graphic(); glyph != nullptr) {
            canvas.Canvas().Draw((canvas.GetWidth() - glyph->GetWidth()) / 2 + shift,
                                 (canvas.GetHeight() - glyph->GetHeight()) / 2 + shift, *glyph);
        }
        if (!button.Usable()) GreyOut(canvas);
    }

    TControl& control_;
    TForm& form_;
    ui::Kind kind_;
    ui::Handle window_ = 0;
    bool syncing_ = false;
    bool paintDue_ = false;  // told to repaint, not painted since
    std::string name_;
    // What the window was last told (-1: nothing yet).
    std::array<int, 4> sentBounds_{-1, -1, -1, -1};
    std::optional<std::tuple<std::string, int, bool, bool, bool, int>> sentFont_;
    int sentEnabled_ = -1;
    int sentVisible_ = -1;
};

// The form's own window: background, context menu, tool tips.
class FormPeer : public ControlPeer, public ui::Sink {
public:
    explicit FormPeer(TForm& form) : form_(form) {
        ui::HookForm(form_.Handle(), this);
        tips_ = ui::CreateToolTips(form_.Handle());
        AdoptFrame();
    }
    ~FormPeer() override {
        ui::UnhookForm(form_.Handle());
        ui::DestroyControl(tips_);
    }
    FormPeer(const FormPeer&) = delete;
    FormPeer& operator=(const FormPeer&) = delete;

    void Changed(Change what) override {
        if (what == Change::Repaint) ui::Invalidate(form_.Handle(), false);
        if (what == Change::Border) AdoptFrame();
    }
    ui::Colors ColorsFor() override {
        ui::Colors colors;
        colors.Set = true;
        colors.Back = ColorRef(form_.Color());
        colors.Text = ColorRef(form_.Font().Color);
        return colors;
    }
    int CursorId() override {
        return Screen->Cursor() == crHourGlass || form_.Cursor() == crHourGlass ? CursorWait : 0;
    }
    void Placed(int left, int top, int width, int height, int frameWidth, int frameHeight) override {
        // The form follows its window (a person dragged its border, the
        // system changed the frame); its own changes come back here
        // unchanged and stop.
        if (placing_) return;
        placing_ = true;
        Application->AsUser([&] {
            form_.SetFrameSize(frameWidth, frameHeight, false);
            if (left != form_.Left() || top != form_.Top() || width != form_.Width() || height != form_.Height())
                form_.SetBounds(left, top, width, height);
        });
        placing_ = false;
    }
    void Activated() override {
        if (!ui::FocusWithin(form_.Handle())) FocusNextTabStop(form_, nullptr, false);
    }
    void ContextMenu(int x, int y) override {
        TPopupMenu* menu = form_.PopupMenu();
        if (menu == nullptr) return;
        Application->AsUser([&] { menu->Popup(x, y); });
        std::vector<TMenuItem*> items;
        std::vector<ui::MenuEntry> entries;
        for (int i = 0; i < menu->Items().Count(); ++i) {
            TMenuItem* item = menu->Items().Items(i);
            if (item == nullptr || !item->Visible()) continue;
            items.push_back(item);
            entries.push_back(
                {item->Caption(), item->ShortCut() != 0 ? ShortCutToText(item->ShortCut()) : "", item->Enabled()});
        }
        const int chosen = ui::TrackMenu(form_.Handle(), entries, x, y);
        if (chosen >= 0 && chosen < static_cast<int>(items.size()))
            Application->AsUser([&] { items[chosen]->Click(); });
    }
    void Destroyed() override {}

    void SetHint(ui::Handle control, const std::string& hint) { ui::SetToolTip(tips_, form_.Handle(), control, hint); }

private:
    // The window gets the frame of the form's border style; the client area
    // keeps its size and the window grows or shrinks around it.
    void AdoptFrame() {
        placing_ = true;
        ui::SetFormFrame(form_.Handle(), FrameOf(form_.BorderStyle()));
        placing_ = false;
        int frameWidth = 0, frameHeight = 0;
        ui::MeasureFrame(form_.Handle(), frameWidth, frameHeight);
        Application->AsUser([&] { form_.SetFrameSize(frameWidth, frameHeight, true); });
    }
    static ui::Frame FrameOf(TFormBorderStyle style) {
        switch (style) {
            case bsNone: return ui::Frame::None;
            case bsSingle: return ui::Frame::Single;
            case bsSizeable: return ui::Frame::Sizeable;
            case bsDialog: return ui::Frame::Dialog;
            case bsToolWindow: return ui::Frame::ToolWindow;
            case bsSizeToolWin: return ui::Frame::SizeToolWindow;
        }
        return ui::Frame::Single;
    }

    TForm& form_;
    ui::Handle tips_ = 0;
    bool placing_ = false;
};

std::vector<NativePeer*>& PaintsDue() {
    static std::vector<NativePeer*> due;
    return due;
}

void PaintDueNow() {
    // A paint may make another one due: each box of the list as it was.
    std::vector<NativePeer*> due;
    due.swap(PaintsDue());
    for (NativePeer* peer : due) peer->PaintIfDue();
}

// List and combo boxes count as stops even when their TabStop is off. Make uses the same answer
// for the window style, so the native style and FocusNextTabStop agree.
bool IsTabStop(TControl& control) {
    const ui::Kind kind = KindOf(control);
    return control.TabStop() || kind == ui::Kind::ComboBox || kind == ui::Kind::ListBox;
}

// Gives 0 both for a control without a native peer and for one whose window is gone; callers treat
// the two alike.
ui::Handle WindowOf(TControl& control) {
    auto* peer = dynamic_cast<NativePeer*>(control.Peer());
    return peer != nullptr ? peer->Window() : 0;
}

// Defined down here because it needs the complete FormPeer, which holds the form's one tool tip
// window. A control that follows its parent's setting is decided by the form's ShowHint, whatever
// lies between them. When hints are off an empty text is passed.
void NativePeer::SyncHint() {
    auto* formPeer = dynamic_cast<FormPeer*>(form_.Peer());
    if (formPeer == nullptr) return;
    const bool show = control_.ShowHint() || (control_.ParentShowHint() && form_.ShowHint());
    formPeer->SetHint(window_, show ? control_.Hint() : std::string());
}

}  // namespace

// Can be called again after more controls were added: those with a peer are passed over in the
// loop and only brought up to date at the end.
void AttachNativeControls(TForm& form) {
    if (form.Handle() == 0) return;
    // The form's peer has to exist before the controls' peers, because SyncHint looks it up while
    // each of them is made and skips the hint without it.
    if (form.Peer() == nullptr) form.SetPeer(std::make_unique<FormPeer>(form));
    // In the form's order, so tab order and stacking follow it; a control
    // comes after its parent.
    bool progress = true;
    // Repeats until a pass makes nothing. If a child is listed before its panel, the first pass
    // makes the panel, the second the child, and the third finds nothing to do. Only a window
    // really made counts as progress, so refused or parentless controls cannot keep the loop
    // going.
    while (progress) {
        progress = false;
        for (int i = 0; i < form.ComponentCount(); ++i) {
            auto* control = dynamic_cast<TControl*>(form.Components(i));
            if (control == nullptr || control->Peer() != nullptr || control->Parent() == nullptr) continue;
            ui::Handle parent = 0;
            if (control->Parent() == &form)
                parent = form.Handle();
            else if (auto* peer = dynamic_cast<NativePeer*>(control->Parent()->Peer()))
                parent = peer->Window();
            if (parent == 0) continue;
            auto peer = std::make_unique<NativePeer>(*control, form);
            // The plain pointer is kept because ownership moves to the control on the next line,
            // before the window exists. It is valid only until SetPeer replaces the peer.
            NativePeer* made = peer.get();
            control->SetPeer(std::move(peer));
            if (!made->Make(parent)) {
                // Removing the peer deletes it and leaves the control as if untouched, so a later
                // pass or call may try again. Controls placed on it find no parent window and wait
                // as well.
                control->SetPeer(nullptr);
                continue;
            }
            progress = true;
        }
    }
    // A later description may have changed controls made before.
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(form.Components(i)))
            if (auto* peer = dynamic_cast<NativePeer*>(control->Peer())) peer->SyncAll();
}

}  // namespace quarnet
