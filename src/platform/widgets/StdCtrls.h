// The standard controls of the headless layer: label, static text, edit,
// memo, check box, panel, splitter, up-down, picture box and image buttons.
//
// Text-bearing controls change Text with SetText; an edit raises OnChange
// only when its text really changes (the class library compares first).
// Programmatic changes raise the same events a user's would:
//   edit->SetText("250");            // OnChange
//   check->SetChecked(false);        // OnClick (the class library's way)
//   updown->Click(btNext);           // Position +Increment, written to the edit
// A user action on a disabled or hidden control does nothing: Click() and
// the "user" entry points (TypeText, Toggle, UpDown::Click, button Click)
// check Enabled and Visible; the Set... calls do not (code may always set).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Picture.h"
#include "platform/widgets/Controls.h"

class TImageList;

// A list of text lines (a memo's Lines).
class TStrings {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const;  // EStringListError out of range
    const std::string& Strings(int index) const { return (*this)[index]; }
    void Add(const std::string& line);
    void Insert(int index, const std::string& line);
    void Delete(int index);
    void Clear();
    // Lines joined by CR LF, each line followed by one (as the class library).
    std::string Text() const;
    // Splits at CR LF, LF or CR; a final line break adds no empty line.
    void SetText(const std::string& text);
    const std::vector<std::string>& Lines() const { return lines_; }
    std::function<void()> OnChange;

private:
    void Changed();
    std::vector<std::string> lines_;
};

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    std::string ClassName() const override { return "TLabel"; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; }
    // With AutoSize (default on) the width follows the text (about 6 px per
    // character headless) and the height the font, whatever the anchors.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    // Counts Repaint/Update calls (a run repaints the status line at once).
    void Repaint() {
        ++repaints_;
        NotifyPeer(quarnet::ControlPeer::Change::Repaint);
    }
    void Update() { Repaint(); }
    int RepaintCount() const { return repaints_; }

protected:
    void TextChanged() override;

private:
    void AdjustSize();
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool transparent_ = false;
    int repaints_ = 0;
};

class TStaticText : public TControl {
public:
    explicit TStaticText(TComponent* owner);
    std::string ClassName() const override { return "TStaticText"; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
};

class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);
    std::string ClassName() const override { return "TEdit"; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v; }
    // A user typing: replaces the whole text when the edit is enabled,
    // visible and not read-only; returns whether it did.
    bool TypeText(const std::string& text);
    TNotifyEvent OnChange;

protected:
    void TextChanged() override;

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TControl {
public:
    explicit TMemo(TComponent* owner);
    std::string ClassName() const override { return "TMemo"; }
    TStrings& Lines() { return lines_; }
    const TStrings& Lines() const { return lines_; }
    // Text is Lines().Text() (CR LF after every line); SetText replaces all
    // lines.
    std::string Text() const override { return lines_.Text(); }
    void SetText(const std::string& text) override;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s) { scrollBars_ = s; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    TNotifyEvent OnChange;

private:
    TStrings lines_;
    bool readOnly_ = false;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TComponent* owner);
    std::string ClassName() const override { return "TCheckBox"; }
    bool HasChecked() const override { return true; }
    bool Checked() const override { return checked_; }
    // Raises OnClick when the state changes.
    void SetChecked(bool checked);
    // A user's click: toggles the state (OnClick) when enabled and visible.
    bool Click() override;
    bool Toggle() { return Click(); }
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a) { alignment_ = a; }

private:
    bool checked_ = false;
    TLeftRight alignment_ = lrRight;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TControl {
public:
    explicit TPanel(TComponent* owner);
    std::string ClassName() const override { return "TPanel"; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut b) { bevelOuter_ = b; }
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut b) { bevelInner_ = b; }

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};

// Moves the border between the control it is aligned against and the rest:
// Drag(delta) grows or shrinks that neighbour (the control with the same
// Align placed just before the splitter on its side), keeping it at least
// MinSize and leaving the client-aligned control at least MinSize.
class TSplitter : public TControl {
public:
    explicit TSplitter(TComponent* owner);
    std::string ClassName() const override { return "TSplitter"; }
    int MinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v; }
    // Positive delta moves the border right (down); returns the distance
    // actually moved.
    int Drag(int delta);
    TNotifyEvent OnMoved;

private:
    TControl* Neighbour() const;
    int minSize_ = 30;
};

enum TUDBtnType { btNext, btPrev };
enum TUDOrientation { udHorizontal, udVertical };

// An up-down control bound to an edit (Associate). Each step writes the new
// Position into the edit as plain decimal digits (no digit grouping, so
// 1000 stays "1000" and reads back as a number), and the edit reports its
// change. Before stepping, a number typed into the edit is taken as the
// position (clamped to Min..Max), as the system's control reads its buddy.
class TUpDown : public TControl {
public:
    explicit TUpDown(TComponent* owner);
    std::string ClassName() const override { return "TUpDown"; }
    TEdit* Associate() const { return associate_; }
    // Places the up-down at the edit's right side and writes the position.
    void SetAssociate(TEdit* edit);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int Increment() const { return increment_; }
    void SetMin(int v);
    void SetMax(int v);
    // Clamped to Min..Max; writes into the edit when it differs.
    void SetPosition(int v);
    void SetIncrement(int v) { increment_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v) { wrap_ = v; }
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TUDOrientation o) { orientation_ = o; }
    // A user's click on an arrow; returns whether the position changed.
    // OnClick(sender, button) follows every enabled click.
    bool Click(TUDBtnType button);
    bool Click() override { return Click(btNext); }
    std::string Text() const override;  // the position in digits
    std::function<void(TObject* sender, TUDBtnType button)> OnClickButton;
    TNotifyEvent OnChanging;

private:
    void WriteAssociate();
    TEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
    TUDOrientation orientation_ = udVertical;
};

// A picture box holding a TPicture. Stretch scales the picture to the box.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    std::string ClassName() const override { return "TImage"; }
    TPicture& Picture() { return *picture_; }
    const TPicture& Picture() const { return *picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; }
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v) { proportional_ = v; }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    // Counts repaints (a picture change repaints).
    void Repaint() {
        ++repaints_;
        NotifyPeer(quarnet::ControlPeer::Change::Repaint);
    }
    int RepaintCount() const { return repaints_; }
    // Counts changes of the picture (a load, a clear): what is drawn from it
    // stays the same between two changes.
    int PictureChangeCount() const { return pictureChanges_; }

private:
    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool proportional_ = false;
    bool center_ = false;
    bool transparent_ = false;
    int repaints_ = 0;
    int pictureChanges_ = 0;
};

// A flat button with a picture (the class library's speed button). The
// glyph is a picture of its own; Click() raises OnClick when enabled and
// visible.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;
    std::string ClassName() const override { return "TSpeedButton"; }
    TPicture& Glyph() { return *glyph_; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; }
    // The form's default button: Enter in the window presses it (where keys
    // reach controls, the native backend).
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    // Mouse over the button (hot while inside).
    void MouseEnter();
    void MouseLeave();
    bool MouseInControl() const { return mouseIn_; }

private:
    std::unique_ptr<TPicture> glyph_;
    bool flat_ = true;
    bool default_ = false;
    bool mouseIn_ = false;
};

// The collection's image button: a speed button that shows image ImageIndex
// of Images, HotImageIndex while the mouse is over it, with a hand cursor and
// its own hint (ShowHint on, not taken from the parent). Default size 36 x 36
// (a 32 x 32 glyph and its frame).
class THotSpeedButton : public TSpeedButton {
public:
    explicit THotSpeedButton(TComponent* owner);
    std::string ClassName() const override { return "THotSpeedButton"; }
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images) { images_ = images; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) {
        imageIndex_ = v;
        NotifyPeer(quarnet::ControlPeer::Change::Repaint);
    }
    int HotImageIndex() const { return hotImageIndex_; }
    void SetHotImageIndex(int v) {
        hotImageIndex_ = v;
        NotifyPeer(quarnet::ControlPeer::Change::Repaint);
    }
    // The index shown now: HotImageIndex while hot (when >= 0), else ImageIndex.
    int CurrentImageIndex() const;

private:
    TImageList* images_ = nullptr;
    int imageIndex_ = -1;
    int hotImageIndex_ = -1;
};
