/*
 * Keeps control state in plain members and turns each change into two reports: NotifyPeer for a
 * native window, if one exists, and an event for the program. Setters store the new value before
 * reporting, so a handler reads the new state. Entry points that stand for a user's action check
 * Usable() first and then mostly go through the same setters as code does. Some controls drive
 * others: an up-down writes into its edit and reads it back, a splitter resizes the control it
 * touches, and a picture repaints the image that holds it.
 */
#include "platform/widgets/StdCtrls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/widgets/ImgList.h"

// --- TStrings ---

const std::string& TStrings::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return lines_[static_cast<size_t>(index)];
}

void TStrings::Add(const std::string& line) {
    lines_.push_back(line);
    Changed();
}

void TStrings::Insert(int index, const std::string& line) {
    // Unlike in Delete, index == Count() is allowed here and appends.
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    lines_.insert(lines_.begin() + index, line);
    Changed();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    lines_.erase(lines_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    // Clearing an empty list raises no OnChange.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string TStrings::Text() const {
    std::string text;
    // Every line gets its own break, so a list of one empty line gives CR LF and an empty list
    // gives "".
    for (const auto& line : lines_) text += line + "\r\n";
    return text;
}

// A break closes the current line even when it is empty: "a\r\n\r\nb" gives "a", "" and "b".
// OnChange comes once, after the whole list is rebuilt, and also when the new lines equal the old.
void TStrings::SetText(const std::string& text) {
    lines_.clear();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(line);
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second break and add
            // an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines_.push_back(line);
    Changed();
}

void TStrings::Changed() {
    if (OnChange) OnChange();
}

// --- TLabel, TStaticText ---

TLabel::TLabel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 0, Font().Height + 2); }

void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustSize();
}

void TLabel::TextChanged() { AdjustSize(); }

void TLabel::AdjustSize() {
    if (!autoSize_) return;
    // Headless there are no glyph metrics: about half the font height per
    // character is what Tahoma averages, a pixel more in bold.
    const int perChar = std::max(1, (Font().Height + 1) / 2 + (Font().Bold ? 1 : 0));
    // With Font().Height 11 a character counts 6 px, so "Start" becomes 30 wide and 13 high; in
    // bold 7 px and 35 wide.
    const int width = static_cast<int>(Caption().size()) * perChar;
    // Also when anchored left and right (the status line): its text must
    // show; a resize of the parent stretches it until the next text.
    SetBounds(Left(), Top(), width, Font().Height + 2);
}

TStaticText::TStaticText(TComponent* owner) : TControl(owner) {}

// --- TEdit ---

TEdit::TEdit(TComponent* owner) : TControl(owner) {
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
}

bool TEdit::TypeText(const std::string& text) {
    if (!Usable() || readOnly_) return false;
    // A MaxLength of 0 means no limit. Only typing is cut to it; SetText called from code is not.
    SetText(maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_ ? text.substr(0, maxLength_) : text);
    return true;
}

void TEdit::TextChanged() {
    if (OnChange) OnChange(this);
}

// --- TMemo ---

TMemo::TMemo(TComponent* owner) : TControl(owner) {
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    // Hooking the list itself catches changes made through Lines() as well as through SetText. The
    // peer is told first, so OnChange runs with the window already notified.
    lines_.OnChange = [this] {
        NotifyPeer(quarnet::ControlPeer::Change::Text);
        if (OnChange) OnChange(this);
    };
}

void TMemo::SetText(const std::string& text) {
    // Compares with the joined form, in which the last line also ends in CR LF.
    if (text == lines_.Text()) return;
    lines_.SetText(text);
}

// --- TCheckBox ---

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool checked) {
    // Stops a handler that sets the same value again from raising OnClick in a loop.
    if (checked == checked_) return;
    checked_ = checked;
    NotifyPeer(quarnet::ControlPeer::Change::State);
    if (OnClick) OnClick(this);
}

bool TCheckBox::Click() {
    if (!Usable()) return false;
    SetChecked(!checked_);
    return true;
}

// --- TPanel, TSplitter ---

TPanel::TPanel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 41); }

TSplitter::TSplitter(TComponent* owner) : TControl(owner) {
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

// Finds the neighbour by exact contact of edges: for alLeft, a panel at Left 0 with Width 185
// matches a splitter at Left 185, and a gap of one pixel gives nullptr.
TControl* TSplitter::Neighbour() const {
    if (Parent() == nullptr) return nullptr;
    // The control on the splitter's own side that touches it.
    for (TControl* c : Parent()->Controls()) {
        if (c == this || c->Align() != Align() || !c->Visible()) continue;
        switch (Align()) {
            case alLeft:
                if (c->Left() + c->Width() == Left()) return c;
                break;
            case alRight:
                if (c->Left() == Left() + Width()) return c;
                break;
            case alTop:
                if (c->Top() + c->Height() == Top()) return c;
                break;
            case alBottom:
                if (c->Top() == Top() + Height()) return c;
                break;
            default: break;
        }
    }
    return nullptr;
}

int TSplitter::Drag(int delta) {
    TControl* neighbour = Neighbour();
    if (neighbour == nullptr || !Usable()) return 0;
    const bool horizontal = Align() == alLeft || Align() == alRight;
    // Room left for the client-aligned control (or whatever fills the rest).
    int used = 0;
    // The sum includes the neighbour and the splitter itself, since both are aligned on this axis;
    // what remains of the parent belongs to the client area.
    for (TControl* c : Parent()->Controls()) {
        if (!c->Visible() || c->Align() == alNone || c->Align() == alClient) continue;
        const bool sameAxis = horizontal ? (c->Align() == alLeft || c->Align() == alRight)
                                         : (c->Align() == alTop || c->Align() == alBottom);
        if (sameAxis) used += horizontal ? c->Width() : c->Height();
    }
    const int total = horizontal ? Parent()->ClientWidth() : Parent()->ClientHeight();
    const int size = horizontal ? neighbour->Width() : neighbour->Height();
    // Left and top splitters grow their neighbour when moved right or down;
    // right and bottom ones shrink it.
    int change = (Align() == alLeft || Align() == alTop) ? delta : -delta;
    // In a parent 400 wide with a neighbour of 100 and a splitter of 3, used is 103 and maxGrow
    // 267 (MinSize 30). A delta of 300 is cut to 267, one of -100 to -70.
    const int maxGrow = total - used - minSize_;
    change = std::min(change, std::max(0, maxGrow));
    // Applied after the growth limit, so the neighbour's own minimum wins when the parent is too
    // small for both.
    change = std::max(change, minSize_ - size);
    if (change == 0) return 0;
    if (horizontal)
        neighbour->SetWidth(size + change);
    else
        neighbour->SetHeight(size + change);
    if (OnMoved) OnMoved(this);
    // Turns the change in size back into movement of the border, undoing the sign flip for right
    // and bottom splitters.
    return (Align() == alLeft || Align() == alTop) ? change : -change;
}

// --- TUpDown ---

TUpDown::TUpDown(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 16, 24); }

// The edit is not owned and must stay alive while associated; nullptr detaches it. Associating
// replaces the edit's text with the current position.
void TUpDown::SetAssociate(TEdit* edit) {
    associate_ = edit;
    if (edit == nullptr) return;
    SetBounds(edit->Left() + edit->Width(), edit->Top(), Width(), edit->Height());
    WriteAssociate();
}

void TUpDown::SetMin(int v) {
    // Stored before SetPosition, which clamps against the new limit.
    min_ = v;
    NotifyPeer(quarnet::ControlPeer::Change::State);
    if (position_ < min_) SetPosition(min_);
}

void TUpDown::SetMax(int v) {
    max_ = v;
    NotifyPeer(quarnet::ControlPeer::Change::State);
    if (position_ > max_) SetPosition(max_);
}

void TUpDown::SetPosition(int v) {
    // Min may exceed Max, for instance while both are being set one after the other; std::clamp
    // requires its bounds in order, so they are sorted first.
    v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (v == position_) return;
    position_ = v;
    NotifyPeer(quarnet::ControlPeer::Change::State);
    WriteAssociate();
}

std::string TUpDown::Text() const { return std::to_string(position_); }

void TUpDown::WriteAssociate() {
    // Plain digits: a grouped "1.000" would not read back as a number.
    if (associate_ != nullptr) associate_->SetText(std::to_string(position_));
}

namespace {
// The edit's text as a number, as the system's control reads its buddy;
// false for anything but optional blanks, a sign and digits.
bool ReadBuddy(const std::string& text, int& value) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    if (*begin == '\0') return false;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(begin, &end, 10);
    while (*end == ' ') ++end;
    // Anything left after the digits rejects the text, so "12 " gives 12 but "12a" and "1.000"
    // fail. The int limits matter where long is wider than int.
    if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    value = static_cast<int>(number);
    return true;
}
}  // namespace

// Takes over the edit's number, raises OnChanging, steps, writes the edit and then raises both
// click events, even when the position stayed at a limit. Text that is not a number leaves the
// position as it was.
bool TUpDown::Click(TUDBtnType button) {
    if (!Usable()) return false;
    const int low = std::min(min_, max_), high = std::max(min_, max_);
    int buddy = 0;
    if (associate_ != nullptr && ReadBuddy(associate_->Text(), buddy)) position_ = std::clamp(buddy, low, high);
    if (OnChanging) OnChanging(this);
    // Computed after OnChanging, so a position set by that handler is the one stepped from. The
    // wider type keeps a large Increment from overflowing int.
    const long long step = (button == btNext ? 1LL : -1LL) * increment_;
    long long next = static_cast<long long>(position_) + step;
    // With 0..100, position 98 and Increment 5, next is 103: it becomes 0 with Wrap and 100
    // without. Wrapping lands on the opposite limit and drops the excess.
    if (next > high) next = wrap_ ? low : high;
    if (next < low) next = wrap_ ? high : low;
    const bool changed = next != position_;
    position_ = static_cast<int>(next);
    NotifyPeer(quarnet::ControlPeer::Change::State);
    if (changed) WriteAssociate();
    if (OnClickButton) OnClickButton(this, button);
    if (OnClick) OnClick(this);
    return changed;
}

// --- TImage ---

TImage::TImage(TComponent* owner) : TControl(owner), picture_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 105, 105);
    // Counted before the repaint, so whatever draws during it already sees the new change count.
    picture_->OnChange = [this](TPicture&) {
        ++pictureChanges_;
        Repaint();
    };
}

TImage::~TImage() = default;

// --- TSpeedButton, THotSpeedButton ---

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner), glyph_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::MouseEnter() {
    if (!Usable() || mouseIn_) return;
    mouseIn_ = true;
    NotifyPeer(quarnet::ControlPeer::Change::Repaint);
}

void TSpeedButton::MouseLeave() {
    // Does not ask Usable(), so a button disabled while hot still loses its hot state.
    if (!mouseIn_) return;
    mouseIn_ = false;
    NotifyPeer(quarnet::ControlPeer::Change::Repaint);
}

THotSpeedButton::THotSpeedButton(TComponent* owner) : TSpeedButton(owner) {
    SetBounds(0, 0, 36, 36);
    SetCursor(crHandPoint);
    SetShowHint(true);
    SetParentShowHint(false);
}

int THotSpeedButton::CurrentImageIndex() const {
    return MouseInControl() && hotImageIndex_ >= 0 ? hotImageIndex_ : imageIndex_;
}
