// Window messages over the system's own: registered numbers, real windows
// of the module's class, SendMessageA (HWND_BROADCAST included).
#include "platform/system/Messages.h"

#include "platform/system/Keys.h"
#include "platform/system/SystemInternal.h"
#include "platform/system/win32/Api.h"

namespace {

namespace api = quarnet::win32;

constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_APP_LAST = 0x7FFF;
// Posted to one of our windows when a deferred action waits (WakeForDeferred).
constexpr UINT WM_QUARNET_WAKE = WM_USER + 0x2A0;

int& Depth() {
    static int depth = 0;
    return depth;
}

// The outermost dispatch to end runs what was deferred meanwhile (a form's
// Release from its own handler), as the headless layer does.
class DispatchScope {
public:
    DispatchScope() { ++Depth(); }
    ~DispatchScope() {
        if (--Depth() == 0) quarnet::detail::RunDeferredAfterDispatch();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// The shift state as the forms read it from WM_KEYDOWN (Keys.h): the
// system's lParam holds the repeat count and scan code there instead.
LPARAM ShiftBits(bool alt) {
    LPARAM bits = 0;
    if (api::KeyHeld(VK_SHIFT)) bits |= KeyShiftBit;
    if (api::KeyHeld(VK_CONTROL)) bits |= KeyCtrlBit;
    if (alt || api::KeyHeld(VK_MENU)) bits |= KeyAltBit;
    return bits;
}

// What the forms handle; every other message gets the system's default
// handling (painting, the frame, activation, ...).
bool Dispatch(void* target, unsigned msg, std::uint32_t wParam, std::int32_t lParam, std::int32_t& result) {
    auto* receiver = static_cast<quarnet::WindowReceiver*>(target);
    bool handled = true;
    if (msg == WM_QUARNET_WAKE) {
        // Ending the scope runs the queue (unless a dispatch is under way,
        // whose end runs it).
        DispatchScope scope;
        result = 0;
        return true;
    }
    switch (msg) {
        case WM_KEYDOWN: lParam = ShiftBits(false); break;
        case WM_SYSKEYDOWN:
            // Alt combinations reach the form's keys; the system still gets
            // them for its own (Alt+F4, the window menu).
            msg = WM_KEYDOWN;
            lParam = ShiftBits(true);
            handled = false;
            break;
        case WM_CLOSE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: break;
        case WM_SHOWWINDOW: handled = false; break;
        default:
            if (msg >= RegisteredMessageFirst && msg <= RegisteredMessageLast) break;
            if (msg >= WM_USER && msg <= WM_APP_LAST) break;
            return false;
    }
    DispatchScope scope;
    try {
        result = receiver->WindowProc(msg, wParam, lParam);
    } catch (...) {
        // A form reports its own errors; nothing may unwind into the system.
        result = 0;
    }
    return handled;
}

void Placed(void* target, int left, int top, int width, int height) {
    try {
        static_cast<quarnet::WindowReceiver*>(target)->PlacedBySystem(left, top, width, height);
    } catch (...) {
        // Nothing may unwind into the system.
    }
}

}  // namespace

UINT RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    return api::RegisterMessage(name);
}

bool IsWindow(HWND window) { return quarnet::FindWindowReceiver(window) != nullptr; }

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (window == 0) return 0;
    DispatchScope scope;
    // One program that does not pump must not hold every module's OK.
    if (window == HWND_BROADCAST) {
        api::BroadcastToAll(msg, wParam, lParam);
        return 0;
    }
    return api::Send(window, msg, wParam, lParam);
}

namespace quarnet {

HWND RegisterTopLevelWindow(WindowReceiver* receiver) {
    if (receiver == nullptr) return 0;
    api::SetDispatcher(Dispatch);
    api::SetPlacedHandler(Placed);
    return api::CreateTopLevelWindow(receiver);
}

void UnregisterTopLevelWindow(HWND window) { api::DestroyTopLevelWindow(window); }

std::vector<HWND> TopLevelWindows() { return api::OwnWindows(); }

WindowReceiver* FindWindowReceiver(HWND window) { return static_cast<WindowReceiver*>(api::ReceiverOf(window)); }

void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) { SendMessage(HWND_BROADCAST, msg, wParam, lParam); }

int MessageDispatchDepth() { return Depth(); }

namespace detail {
void WakeForDeferred() {
    const std::vector<HWND> windows = TopLevelWindows();
    if (!windows.empty()) api::Post(windows.front(), WM_QUARNET_WAKE, 0, 0);
}
}  // namespace detail

void PlaceTopLevelWindow(HWND window, int left, int top, int width, int height) {
    api::PlaceWindow(window, left, top, width, height);
}

void SetTopLevelWindowCaption(HWND window, const std::string& caption) { api::SetWindowCaption(window, caption); }

void ShowTopLevelWindow(HWND window, bool visible) { api::ShowOnScreen(window, visible); }

void BringTopLevelWindowToFront(HWND window) { api::BringToFront(window); }

}  // namespace quarnet
