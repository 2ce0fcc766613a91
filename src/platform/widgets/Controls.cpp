/*
 * Keeps the tree of components and controls and lays it out. Two relations run side by side: the
 * owner deletes its components, while the parent gives a control its place and its surroundings. A
 * size change enters through SetBounds, which stores it, tells the native peer and then lays out
 * the children: aligned ones take strips of the client area, the others follow their anchors, and
 * each child repeats this for its own. During loading the layout is held back, so Loaded has to
 * run after the last EndLoading.
 */
#include "platform/widgets/Controls.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/AsciiCase.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/NativeControls.h"

namespace {

using quarnet::SameTextAscii;

}  // namespace

// Rounds to the nearest integer, halves away from zero: -7 * 1 / 2 takes n = 7 and d = 2, gives (7
// + 1) / 2 = 4 and returns -4. A zero denominator gives -1, which a caller can't tell from a real
// -1.
int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Widened before the multiplication, since the product of two ints may not fit in an int.
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t n = product < 0 ? -product : product;
    const std::int64_t d = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    const std::int64_t q = (n + d / 2) / d;
    return static_cast<int>(negative ? -q : q);
}

// --- TComponent ---

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Marked before the first delete: a control that goes while its parent is also on this list
    // then sees Destroying() and doesn't make the parent align its remaining children.
    for (TComponent* component : components_) component->destroying_ = true;
    // Last made, first gone; each one takes itself off the list.
    while (!components_.empty()) delete components_.back();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

// Names are unique within one owner, ASCII case ignored; empty names are exempt. The check comes
// before the assignment, so a refused name leaves the old one in place. Changing only the case of
// its own name is allowed.
void TComponent::SetName(const std::string& name) {
    if (owner_ != nullptr && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other != nullptr && other != this) throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) return nullptr;
    return components_[static_cast<size_t>(index)];
}

// Looks at direct components only, not at what they own. An empty name finds nothing, otherwise it
// would match the first unnamed component.
TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* component : components_)
        if (SameTextAscii(component->name_, name)) return component;
    return nullptr;
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
    return it == owner_->components_.end() ? -1 : static_cast<int>(it - owner_->components_.begin());
}

void TComponent::InsertComponent(TComponent* component) { components_.push_back(component); }

void TComponent::RemoveComponent(TComponent* component) { std::erase(components_, component); }

// --- TFont ---

int TFont::Size() const { return MulDiv(Height, 72, Screen->PixelsPerInch()); }

// At 96 pixels per inch 10 points become 960 / 72, rounded to 13 pixels, and Size() turns those 13
// back into 10.
void TFont::SetSize(int points) { Height = MulDiv(points, Screen->PixelsPerInch(), 72); }

// --- TControl ---

namespace {
// Shared by all controls. It is a count, so loads may nest and layout resumes only when the
// outermost one ends.
int loadingDepth = 0;
}

void TControl::BeginLoading() { ++loadingDepth; }

void TControl::EndLoading() {
    if (loadingDepth > 0) --loadingDepth;
}

bool TControl::Loading() { return loadingDepth > 0; }

// Works from the top down: this control's children are aligned first, then each child records its
// anchor distances against a parent of final size, and only then lays out its own children.
void TControl::Loaded() {
    AlignChildren();
    for (TControl* child : std::vector<TControl*>(children_)) {
        child->RememberAnchorDistances();
        child->Loaded();
    }
    // A loaded form gets its native windows (none headless).
    if (parent_ == nullptr)
        if (auto* form = dynamic_cast<TForm*>(this)) quarnet::AttachNativeControls(*form);
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // The native window goes first: nothing of it may reach a control that
    // is coming apart.
    peer_.reset();
    // The children outlive us when someone else owns them; they must not
    // reach back into a parent that is gone.
    for (TControl* child : children_) child->parent_ = nullptr;
    children_.clear();
    // A form further up may still hold this control as its active one; the pointer is cleared
    // while the parent chain can still be walked.
    for (TControl* p = parent_; p != nullptr; p = p->parent_) {
        if (auto* form = dynamic_cast<TForm*>(p); form != nullptr && form->ActiveControl() == this)
            form->SetActiveControl(nullptr);
    }
    if (parent_ != nullptr) {
        std::erase(parent_->children_, this);
        if (align_ != alNone && !parent_->Destroying()) parent_->AlignChildren();
    }
}

void TControl::SetParent(TControl* parent) {
    if (parent == parent_) return;
    // Checked before anything changes, so a refused parent leaves the tree as it was.
    for (TControl* p = parent; p != nullptr; p = p->parent_)
        if (p == this) throw EInvalidOperation("Control cannot have itself as parent");
    if (parent_ != nullptr) {
        std::erase(parent_->children_, this);
        if (align_ != alNone) parent_->AlignChildren();
    }
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->children_.push_back(this);
        if (align_ != alNone) parent_->AlignChildren();
    }
    // After the alignment above, so that the distances describe the place the control really got
    // in the new parent.
    RememberAnchorDistances();
    NotifyPeer(quarnet::ControlPeer::Change::Parent);
}

void TControl::SetPeer(std::unique_ptr<quarnet::ControlPeer> peer) { peer_ = std::move(peer); }

// Stores and clamps the bounds and tells the peer, but runs no layout, keeps the anchor distances
// and doesn't call OnResize.
void TControl::PlaceQuietly(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    NotifyPeer(quarnet::ControlPeer::Change::Bounds);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    // Read before the new bounds are stored; the comparison further down needs the old client
    // size.
    const int oldClientWidth = ClientWidth();
    const int oldClientHeight = ClientHeight();
    const bool resized = width != width_ || height != height_;
    PlaceQuietly(left, top, width, height);
    if (Loading()) {
        RememberAnchorDistances();
        return;
    }
    // While placing_ is set the parent's layout is the one moving this control. Recording new
    // distances would then lose the anchors' starting point, and asking the parent to align would
    // start its layout again from within.
    if (!placing_) {
        RememberAnchorDistances();
        // An aligned control that is moved or sized asks its parent to place
        // it (and its neighbours) again.
        if (align_ != alNone && parent_ != nullptr) parent_->AlignChildren();
    }
    // A plain move leaves the children alone, as their positions are relative to this control.
    // OnResize comes after the layout, so its handler finds the children in place.
    if (ClientWidth() != oldClientWidth || ClientHeight() != oldClientHeight) LayoutChildren();
    if (resized && OnResize) OnResize(this);
}

int TControl::ClientWidth() const { return std::max(0, width_ - NonClientWidth()); }

int TControl::ClientHeight() const { return std::max(0, height_ - NonClientHeight()); }

void TControl::SetClientSize(int width, int height) {
    SetBounds(left_, top_, std::max(0, width) + NonClientWidth(), std::max(0, height) + NonClientHeight());
}

void TControl::RememberAnchorDistances() {
    anchorOrigin_ = BoundsRect();
    anchorParentWidth_ = parent_ != nullptr ? parent_->ClientWidth() : 0;
    anchorParentHeight_ = parent_ != nullptr ? parent_->ClientHeight() : 0;
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    RememberAnchorDistances();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_ != nullptr && !Loading()) parent_->AlignChildren();
    RememberAnchorDistances();
}

// Computes from the recorded bounds, not the current ones, so rounding and clamping don't add up
// over many resizes. Example: left 150, width 40 in a parent 200 wide, anchored right only; at 260
// dw is 60 and left becomes 210, keeping the gap of 10.
void TControl::ApplyAnchors() {
    if (parent_ == nullptr || align_ != alNone) return;
    const int dw = parent_->ClientWidth() - anchorParentWidth_;
    const int dh = parent_->ClientHeight() - anchorParentHeight_;
    int left = anchorOrigin_.Left;
    int top = anchorOrigin_.Top;
    int width = anchorOrigin_.Width();
    int height = anchorOrigin_.Height();
    const bool l = (anchors_ & akLeft) != 0, r = (anchors_ & akRight) != 0;
    const bool t = (anchors_ & akTop) != 0, b = (anchors_ & akBottom) != 0;
    if (l && r)
        width += dw;
    else if (r)
        left += dw;
    else if (!l)
        left += dw / 2;  // neither edge: the centre keeps its place
    if (t && b)
        height += dh;
    else if (b)
        top += dh;
    else if (!t)
        top += dh / 2;
    placing_ = true;
    SetBounds(left, top, width, height);
    placing_ = false;
}

void TControl::AlignChildren() {
    if (Loading()) return;
    std::vector<TControl*> aligned;
    for (TControl* child : children_)
        if (child->align_ != alNone && child->visible_) aligned.push_back(child);
    if (aligned.empty()) return;
    // The class library's order: top, bottom, left, right, client; within a
    // side, the control nearer that edge first.
    auto rank = [](TAlign a) {
        switch (a) {
            case alTop: return 0;
            case alBottom: return 1;
            case alLeft: return 2;
            case alRight: return 3;
            default: return 4;
        }
    };
    // Stable, so controls that share an edge position, and several client ones, keep their order
    // in children_.
    std::stable_sort(aligned.begin(), aligned.end(), [&](TControl* a, TControl* b) {
        if (a->align_ != b->align_) return rank(a->align_) < rank(b->align_);
        switch (a->align_) {
            case alTop: return a->top_ < b->top_;
            case alBottom: return a->top_ + a->height_ > b->top_ + b->height_;
            case alLeft: return a->left_ < b->left_;
            case alRight: return a->left_ + a->width_ > b->left_ + b->width_;
            default: return false;
        }
    });
    // The rectangle still free; each child cuts its strip off it. In a 300 x 200 client area a top
    // child 30 high gets 0,0,300,30, a left one 80 wide gets 0,30,80,170, and a client child the
    // remaining 80,30,220,170. Client children cut nothing off, so several of them overlap.
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    for (TControl* child : aligned) {
        int x = left, y = top, w = std::max(0, right - left), h = std::max(0, bottom - top);
        switch (child->align_) {
            case alTop:
                h = child->height_;
                top += h;
                break;
            case alBottom:
                h = child->height_;
                y = bottom - h;
                bottom -= h;
                break;
            case alLeft:
                w = child->width_;
                left += w;
                break;
            case alRight:
                w = child->width_;
                x = right - w;
                right -= w;
                break;
            default: break;
        }
        child->placing_ = true;
        child->SetBounds(x, y, w, h);
        child->placing_ = false;
    }
}

void TControl::LayoutChildren() {
    AlignChildren();
    // Goes over a copy, because an OnResize handler run on the way may change children_. Aligned
    // children return from ApplyAnchors at once.
    for (TControl* child : std::vector<TControl*>(children_)) child->ApplyAnchors();
}

void TControl::Realign() { LayoutChildren(); }

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    NotifyPeer(quarnet::ControlPeer::Change::Enabled);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    NotifyPeer(quarnet::ControlPeer::Change::Visible);
    // A hidden control gives up its strip and a shown one takes it back, so the neighbours are
    // placed again either way.
    if (align_ != alNone && parent_ != nullptr) parent_->AlignChildren();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

bool TControl::Usable() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (!c->enabled_) return false;
        // Unlike Showing(), this ignores the visibility of the topmost control: the controls of a
        // hidden form can still be clicked from code.
        if (!c->visible_ && c->parent_ != nullptr) return false;
    }
    return true;
}

void TControl::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    NotifyPeer(quarnet::ControlPeer::Change::Text);
    TextChanged();
}

// Each control scales its own bounds and font, so PlaceQuietly is used: SetBounds would also move
// the children by their anchors, and they would change twice. From 96 to 120 a left of 10 becomes
// 13. The parent has its new size before its children record their distances.
void TControl::ScaleBy(int numerator, int denominator) {
    if (numerator == denominator || denominator == 0) return;
    PlaceQuietly(MulDiv(left_, numerator, denominator), MulDiv(top_, numerator, denominator),
                 MulDiv(width_, numerator, denominator), MulDiv(height_, numerator, denominator));
    font_.Height = MulDiv(font_.Height, numerator, denominator);
    NotifyPeer(quarnet::ControlPeer::Change::Font);
    for (TControl* child : std::vector<TControl*>(children_)) child->ScaleBy(numerator, denominator);
    AlignChildren();
    RememberAnchorDistances();
}

// True means the control was usable, even when no OnClick is set.
bool TControl::Click() {
    if (!Usable()) return false;
    if (OnClick) OnClick(this);
    return true;
}
