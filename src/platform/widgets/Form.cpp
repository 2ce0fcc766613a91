/*
 * Ties a control tree to one top-level window handle. The constructor registers a receiver and
 * records the handle; messages then come back through that receiver to Perform, WndProc and
 * DefaultHandler, which turn them into key, click, close and visibility calls. Bounds travel both
 * ways: SetBounds hands the form's to the window, while PlacedBySystem takes the window's without
 * handing them back. Deferred deletion looks the form up by handle, so the map entry has to go
 * when the form does.
 */
#include "platform/widgets/Form.h"

#include <algorithm>
#include <map>

#include "platform/system/Application.h"
#include "platform/widgets/Menus.h"

namespace {

// The map is built on first use, so a form made during static initialization already finds it.
std::map<HWND, TForm*>& LiveForms() {
    static std::map<HWND, TForm*> forms;
    return forms;
}

}  // namespace

// Connects the form to the message layer.
class TForm::Receiver : public quarnet::WindowReceiver {
public:
    explicit Receiver(TForm* form) : form_(form) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return form_->Perform(msg, wParam, lParam); }
    void PlacedBySystem(int left, int top, int width, int height) override {
        form_->PlacedBySystem(left, top, width, height);
    }

private:
    TForm* form_;
};

TForm::TForm(TComponent* owner) : TControl(owner) {
    visible_ = false;  // a form shows when asked to
    // The default client area is 320 x 240; with the bsSizeable constants (8 and 27) the outer
    // size becomes 328 x 267.
    PlaceQuietly(0, 0, 320 + NonClientWidth(), 240 + NonClientHeight());
    receiver_ = new Receiver(this);
    handle_ = quarnet::RegisterTopLevelWindow(receiver_);
    LiveForms()[handle_] = this;
    quarnet::PlaceTopLevelWindow(handle_, Left(), Top(), Width(), Height());
}

TForm::~TForm() {
    try {
        RunOnDestroy();
    } catch (...) {
        Application->HandleException();
    }
    // The window is unregistered before the receiver is deleted, since the message layer holds a
    // pointer to it. handle_ keeps its value, which the erase below needs.
    DetachWindow();
    LiveForms().erase(handle_);
    delete receiver_;
}

void TForm::RunOnDestroy() {
    if (destroyRan_) return;
    // Set before the handler runs, so the destructor that follows Free does not raise OnDestroy
    // again, even when the handler threw.
    destroyRan_ = true;
    if (OnDestroy) OnDestroy(this);
}

void TForm::Free() {
    try {
        RunOnDestroy();
    } catch (...) {
        delete this;
        throw;
    }
    delete this;
}

void TForm::DetachWindow() {
    if (handle_ != 0) quarnet::UnregisterTopLevelWindow(handle_);
}

TForm* TForm::FindForm(HWND handle) {
    auto it = LiveForms().find(handle);
    return it == LiveForms().end() ? nullptr : it->second;
}

LRESULT TForm::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // A window reports its own errors; they never reach the sender.
    try {
        WndProc(message);
    } catch (...) {
        Application->HandleException();
    }
    // After an error this is whatever Result held when WndProc was left.
    return message.Result;
}

void TForm::WndProc(TMessage& message) { DefaultHandler(message); }

void TForm::DefaultHandler(TMessage& message) {
    message.Result = 0;
    switch (message.Msg) {
        case WM_KEYDOWN: {
            TShiftState shift = 0;
            if (message.LParam & KeyShiftBit) shift |= ssShift;
            if (message.LParam & KeyCtrlBit) shift |= ssCtrl;
            if (message.LParam & KeyAltBit) shift |= ssAlt;
            PressKey(static_cast<WORD>(message.WParam), shift);
            break;
        }
        case WM_CLOSE: Close(); break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            // The controls have no windows of their own: a click on the form
            // is the control's under the point, pressed and released there.
            const int x = static_cast<std::int16_t>(message.LParam & 0xFFFF);
            // The 16-bit casts keep the sign: 0xFFFF becomes -1. An LParam of 0x0014000A is the
            // point x = 10, y = 20.
            const int y = static_cast<std::int16_t>((message.LParam >> 16) & 0xFFFF);
            TControl* control = ControlAt(x, y);
            if (message.Msg == WM_LBUTTONDOWN) {
                pressed_ = control;
            } else {
                const bool same = control != nullptr && control == pressed_;
                // Cleared before Click, so the handler already sees the press as finished.
                // pressed_ is only compared, never dereferenced, because its control may be gone
                // by now.
                pressed_ = nullptr;
                if (same) control->Click();
            }
            break;
        }
        case WM_SHOWWINDOW: SetVisible(message.WParam != 0); break;
        default: break;
    }
}

namespace {
// The innermost visible control at (x, y) in parent's client coordinates;
// later children lie on top of earlier ones.
TControl* ChildAt(const TControl& parent, int x, int y) {
    const auto& children = parent.Controls();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TControl* child = *it;
        if (!child->Visible()) continue;
        // Right and bottom edges are exclusive: Left 10 with Width 20 covers x = 10 to 29.
        if (x < child->Left() || y < child->Top() || x >= child->Left() + child->Width() ||
            y >= child->Top() + child->Height())
            continue;
        TControl* inner = ChildAt(*child, x - child->Left(), y - child->Top());
        return inner != nullptr ? inner : child;
    }
    return nullptr;
}
}  // namespace

TControl* TForm::ControlAt(int x, int y) const { return ChildAt(*this, x, y); }

int TForm::NonClientWidth() const {
    if (frameWidth_ >= 0) return frameWidth_;
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsSizeable:
        case bsSizeToolWin: return 8;
        default: return 6;
    }
}

int TForm::NonClientHeight() const {
    if (frameHeight_ >= 0) return frameHeight_;
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsSingle:
        case bsDialog: return 25;
        case bsSizeable: return 27;
        case bsToolWindow: return 21;
        case bsSizeToolWin: return 23;
    }
    return 0;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    // Read before the style changes, because the client size follows from the frame. From
    // bsSizeable to bsNone with constant frames, 328 x 267 shrinks to 320 x 240 and the client
    // area stays.
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    borderStyle_ = style;
    // A real window gets the new frame and measures it (SetFrameSize).
    if (Peer() != nullptr && frameWidth_ >= 0) {
        NotifyPeer(quarnet::ControlPeer::Change::Border);
        return;
    }
    frameWidth_ = frameHeight_ = -1;
    SetBounds(Left(), Top(), clientWidth + NonClientWidth(), clientHeight + NonClientHeight());
}

void TForm::SetFrameSize(int width, int height, bool keepClient) {
    width = std::max(0, width);
    height = std::max(0, height);
    // The last condition lets the first measurement through even when it equals the constants, so
    // that frameWidth_ leaves -1 and counts as measured.
    if (width == NonClientWidth() && height == NonClientHeight() && frameWidth_ >= 0) return;
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    frameWidth_ = width;
    frameHeight_ = height;
    if (keepClient) {
        PlaceQuietly(Left(), Top(), clientWidth + width, clientHeight + height);
        quarnet::PlaceTopLevelWindow(handle_, Left(), Top(), Width(), Height());
    } else if (ClientWidth() != clientWidth || ClientHeight() != clientHeight) {
        Realign();
    }
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // The bounds are read back from the control, so the window gets what was stored.
    quarnet::PlaceTopLevelWindow(handle_, Left(), Top(), Width(), Height());
}

void TForm::PlacedBySystem(int left, int top, int width, int height) {
    // Ends the echo when the system reports a placement the form itself asked for.
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    // The form follows the real window; the window is where it is already.
    try {
        TControl::SetBounds(left, top, width, height);
    } catch (...) {
        Application->HandleException();  // an OnResize error, as in any handler
    }
}

void TForm::TextChanged() { quarnet::SetTopLevelWindowCaption(handle_, Caption()); }

void TForm::SetVisible(bool visible) {
    if (visible == Visible()) return;
    // Stored before the window is shown or hidden: a WM_SHOWWINDOW arriving during that call finds
    // nothing to change, and OnShow or OnHide runs once.
    visible_ = visible;
    quarnet::ShowTopLevelWindow(handle_, visible);
    if (visible) {
        if (OnShow) OnShow(this);
    } else {
        if (OnHide) OnHide(this);
    }
}

void TForm::BringToFront() {
    ++frontCount_;
    quarnet::BringTopLevelWindowToFront(handle_);
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

bool TForm::Close() {
    if (!CloseQuery()) return false;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    // caMinimize has no case of its own and hides the form like caHide.
    switch (action) {
        case caNone: return false;
        case caFree: Release(); return true;
        default: Hide(); return true;
    }
}

void TForm::Release() {
    if (released_) return;
    released_ = true;
    // The handle, not the pointer: if someone deletes the form first, the
    // deferred action finds nothing and does nothing.
    const HWND handle = handle_;
    Application->QueueAction([handle] {
        if (TForm* form = FindForm(handle); form != nullptr) delete form;
    });
}

void TForm::ScaleBy(int numerator, int denominator) {
    if (numerator == denominator || denominator == 0) return;
    const int clientWidth = MulDiv(ClientWidth(), numerator, denominator);
    const int clientHeight = MulDiv(ClientHeight(), numerator, denominator);
    // Only the client area is scaled, not the frame: 320 x 240 times 120/96 gives 400 x 300, outer
    // 408 x 327 with the bsSizeable constants. Children are aligned once, after all of them have
    // their new sizes.
    PlaceQuietly(Left(), Top(), clientWidth + NonClientWidth(), clientHeight + NonClientHeight());
    Font().Height = MulDiv(Font().Height, numerator, denominator);
    // Iterates over a copy, so a change to the child list during scaling does not upset the loop.
    for (TControl* child : std::vector<TControl*>(Controls())) child->ScaleBy(numerator, denominator);
    AlignChildren();
    quarnet::PlaceTopLevelWindow(handle_, Left(), Top(), Width(), Height());
}

bool TForm::PressKey(WORD key, TShiftState shift) {
    if (popupMenu_ != nullptr && popupMenu_->IsShortCut(key, shift)) return true;
    if (keyPreview_ && OnKeyDown) {
        // The handler gets a copy: setting it to 0 has no effect here, and the key counts as
        // handled either way.
        WORD k = key;
        OnKeyDown(this, k, shift);
        return true;
    }
    return false;
}
