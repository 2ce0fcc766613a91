// Window messages: registered message numbers, the process's top-level
// windows, and sending to one window or broadcasting to all of them.
//
// One copy of this state exists per process (quarnet_system is a shared
// library), so a host and the modules it loads see the same message numbers
// and the same window list.
//
// Use:
//   UINT msg = RegisterWindowMessage("PendrelTools");   // 0xC000..0xFFFF, 0 on failure
//   class MyWindow : public quarnet::WindowReceiver {
//       LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override { ...; return 0; }
//   };
//   MyWindow win;
//   HWND h = quarnet::RegisterTopLevelWindow(&win);     // now reached by broadcasts
//   SendMessage(HWND_BROADCAST, msg, 9999, 1);          // every window, sender's own too
//   quarnet::UnregisterTopLevelWindow(h);               // before win goes away
//
// Handles are never reused, so a handle of a window that is gone simply
// reaches nothing. A broadcast takes a snapshot of the window list and looks
// each handle up again right before calling it: a window destroyed during the
// broadcast is skipped, a window created during it is not called.
// All calls are meant for one thread (the windows' thread); the tables are
// locked anyway so a stray call from another thread cannot corrupt them.
//
// The Windows backend (win32/) keeps no tables: the numbers come from
// RegisterWindowMessageA, every top-level window is a real window of the
// module's own class, and SendMessage is the system's, so a broadcast also
// reaches the host's windows and the host's messages reach ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using UINT = std::uint32_t;
using WPARAM = std::uint32_t;  // 32-bit, as in the 32-bit build
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using HWND = std::uintptr_t;  // 0 is no window

// SendMessage to this handle reaches every top-level window.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

// The few standard messages the headless layer delivers itself.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;  // lParam: client x (low 16 bits), y (high)
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_USER = 0x0400;

// Registered numbers lie in this range.
inline constexpr UINT RegisteredMessageFirst = 0xC000;
inline constexpr UINT RegisteredMessageLast = 0xFFFF;

// Same name (compared without regard to ASCII case) gives the same number for
// the life of the process. Returns 0 for an empty name or when the range is
// used up.
UINT RegisterWindowMessage(const std::string& name);

// Calls the window's procedure and returns its result; 0 when the handle
// reaches no window. HWND_BROADCAST sends to every top-level window (as
// BroadcastMessage) and returns 0.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// True while the handle belongs to a registered top-level window.
bool IsWindow(HWND window);

namespace quarnet {

// What a top-level window offers the message layer.
class WindowReceiver {
public:
    virtual ~WindowReceiver() = default;
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The system placed the real window itself (the user moved or sized
    // it): its outer bounds now. Only the Windows backend calls it.
    virtual void PlacedBySystem(int /*left*/, int /*top*/, int /*width*/, int /*height*/) {}
};

// Adds the receiver to the process's top-level windows (at the end of the
// list) and returns its new handle. The receiver must stay alive until it is
// unregistered.
HWND RegisterTopLevelWindow(WindowReceiver* receiver);
// Removes the window; safe to call during a broadcast and from the window's
// own procedure. Unknown handles are ignored.
void UnregisterTopLevelWindow(HWND window);
// The top-level windows in the order they were registered.
std::vector<HWND> TopLevelWindows();
// The receiver behind a handle, or null.
WindowReceiver* FindWindowReceiver(HWND window);

// Synchronous: every top-level window that exists when the broadcast starts
// and still exists when its turn comes handles the message before this
// returns, in registration order. A receiver that throws ends the broadcast
// with that error (windows after it are not reached); the widget layer's
// forms catch their own errors and report them, as the class library's
// windows do, so one failing window does not stop the others.
void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam);

// Depth of message dispatch in progress (SendMessage/BroadcastMessage calls
// currently on the stack). The application object runs deferred actions when
// the outermost dispatch ends.
int MessageDispatchDepth();

// What the window system shows of a top-level window. The headless backend
// has nothing to show (the form is all there is); the Windows backend
// places, titles and shows the real window (outer size, screen pixels).
void PlaceTopLevelWindow(HWND window, int left, int top, int width, int height);
void SetTopLevelWindowCaption(HWND window, const std::string& caption);
void ShowTopLevelWindow(HWND window, bool visible);
void BringTopLevelWindowToFront(HWND window);

}  // namespace quarnet
