// The component and control base of the headless widget layer.
//
// TComponent: a named object with an owner; the owner keeps its components in
// creation order and deletes them (last first) when it is deleted.
// FindComponent looks a name up among the owned components (ASCII case
// ignored, as the class library does).
// TControl: a component with a place on a parent control. Every control has
// Enabled, Visible, Text (= Caption), Hint, Left/Top/Width/Height, Tag,
// Cursor, Font, Color, Anchors and Align, so a host can dump any control's
// state the same way. Controls hold state and raise events (std::function
// members, empty = no handler); nothing is drawn.
//
// Layout: a control with Align other than alNone is placed by its parent
// (top, bottom, left, right, client, in the class library's order). A
// control with alNone keeps the distances of its anchored edges to the
// parent's client edges when the parent is resized: akLeft+akRight
// stretches, akRight alone moves, neither keeps the centre. The distances are
// taken when the control's bounds are set, so repeated resizes do not drift.
//
//   auto* form = new TForm(nullptr);
//   auto* edit = new TEdit(form);          // owned by the form
//   edit->SetParent(form);                 // placed on the form
//   edit->SetBounds(100, 224, 60, 19);
//   edit->SetAnchors(akLeft | akBottom);
//   edit->OnChange = [](TObject* sender) { ... };
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Types.h"
#include "platform/system/Keys.h"
#include "platform/system/Screen.h"

class TObject {
public:
    virtual ~TObject() = default;
    // The class's name ("TEdit", "TFormQuarnet", ...).
    virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

namespace quarnet {

// A native window that shows a control (the Windows backend makes them,
// platform/widgets/NativeControls.h; the headless backend makes none). The
// control stays the one owner of its state: it tells the peer what changed,
// and the peer turns what a person does to the native window into the
// control's own calls (SetText, Click, ...), so the events are the same on
// both backends.
class ControlPeer {
public:
    // Border: a form's BorderStyle changed (its window's frame follows).
    enum class Change { Bounds, Enabled, Visible, Text, Hint, Font, State, Parent, Repaint, Border };
    virtual ~ControlPeer() = default;
    virtual void Changed(Change what) = 0;
};

}  // namespace quarnet
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Raises EComponentError "A component named NAME already exists" when
    // the owner already holds another component of that name.
    void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    // Null when no owned component has the name; "" finds nothing.
    TComponent* FindComponent(std::string_view name) const;
    // Index in the owner's list, -1 without owner.
    int ComponentIndex() const;

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    // True while the owner's destructor deletes its components.
    bool Destroying() const { return destroying_; }

protected:
private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    int tag_ = 0;
    bool destroying_ = false;
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Edges a control keeps its distance to.
using TAnchors = unsigned;
inline constexpr TAnchors akLeft = 1u << 0;
inline constexpr TAnchors akTop = 1u << 1;
inline constexpr TAnchors akRight = 1u << 2;
inline constexpr TAnchors akBottom = 1u << 3;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TLeftRight { lrLeft = 0, lrRight = 1 };

// Standard colours the layer knows by name (system colours as the class
// library numbers them).
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);

class TFont {
public:
    std::string Name = "Tahoma";
    // Character height in pixels (positive), 11 = 8 points at 96 dpi.
    int Height = 11;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TColor Color = clWindowText;
    int Charset = 0;  // ANSI_CHARSET
    // Points at the screen's resolution (rounded); SetSize takes points.
    int Size() const;
    void SetSize(int points);
};

// Integer scaling as the system's MulDiv: value * numerator / denominator,
// rounded half away from zero; 0 denominator gives -1.
int MulDiv(int value, int numerator, int denominator);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;  // leaves its parent; deletes nothing else
    std::string ClassName() const override { return "TControl"; }

    // The control it lies on; null for none (a form is top level).
    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent);
    // Controls whose parent this is, in the order they were placed.
    const std::vector<TControl*>& Controls() const { return children_; }
    int ControlCount() const { return static_cast<int>(children_.size()); }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    // Negative sides count as 0. Children are re-laid out when the size
    // changes; OnResize follows.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    // The area children lie in (0, 0, ClientWidth, ClientHeight).
    int ClientWidth() const;
    int ClientHeight() const;
    // Frame around the client area (a form's border and caption).
    virtual int NonClientWidth() const { return 0; }
    virtual int NonClientHeight() const { return 0; }
    void SetClientSize(int width, int height);

    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and every parent visible.
    bool Showing() const;

    // Caption and Text are one value, as in the class library. SetText
    // raises the control's change reaction only when the text differs.
    const std::string& Caption() const { return text_; }
    void SetCaption(const std::string& text) { SetText(text); }
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& text);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) {
        hint_ = hint;
        NotifyPeer(quarnet::ControlPeer::Change::Hint);
    }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    TColor Color() const { return color_; }
    void SetColor(TColor color) {
        color_ = color;
        NotifyPeer(quarnet::ControlPeer::Change::Repaint);
    }
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // Whether the control has a check state (check boxes); Checked() is
    // false for the others.
    virtual bool HasChecked() const { return false; }
    virtual bool Checked() const { return false; }

    // Scales position, size and font by numerator / denominator (MulDiv),
    // and the children with it.
    virtual void ScaleBy(int numerator, int denominator);
    // Re-places the aligned children and applies the anchors of the others.
    void Realign();
    // While any loading is under way (a form description being applied),
    // size changes move no children. Loaded() then lays the control and all
    // below it out once and takes the anchor distances from the loaded
    // bounds, as the class library does after streaming a form.
    static void BeginLoading();
    static void EndLoading();
    static bool Loading();
    void Loaded();

    // Whether a user could reach the control: it and its parents enabled
    // and visible (the form's own visibility does not count, so a test can
    // drive a form it has not shown).
    bool Usable() const;
    // Raises OnClick when the control is usable (as a user's click would);
    // returns whether it did.
    virtual bool Click();
    TNotifyEvent OnClick;
    TNotifyEvent OnResize;

    // The native window showing the control, null headless. The peer goes
    // with the control (first thing in its destructor).
    quarnet::ControlPeer* Peer() const { return peer_.get(); }
    void SetPeer(std::unique_ptr<quarnet::ControlPeer> peer);
    // Tells the peer (if any) that part of the state changed.
    void NotifyPeer(quarnet::ControlPeer::Change what) {
        if (peer_) peer_->Changed(what);
    }

protected:
    // Called by SetText after the text changed.
    virtual void TextChanged() {}
    // The anchor distances are taken again from the current bounds.
    void RememberAnchorDistances();

private:
    friend class TForm;
    // Sets the bounds without laying anything out.
    void PlaceQuietly(int left, int top, int width, int height);
    // Keeps the anchored distances after the parent's client size changed.
    void ApplyAnchors();
    void AlignChildren();
    void LayoutChildren();
    TControl* parent_ = nullptr;
    std::vector<TControl*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAnchors anchors_ = akLeft | akTop;
    TAlign align_ = alNone;
    bool enabled_ = true;
    bool visible_ = true;
    std::string text_;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    int helpContext_ = 0;
    TCursor cursor_ = crDefault;
    TColor color_ = clBtnFace;
    TFont font_;
    bool tabStop_ = false;
    // Bounds and the parent's client size when the bounds were last set
    // from outside; anchors are applied against these, so nothing drifts.
    TRect anchorOrigin_{};
    int anchorParentWidth_ = 0, anchorParentHeight_ = 0;
    bool placing_ = false;
    std::unique_ptr<quarnet::ControlPeer> peer_;
};
