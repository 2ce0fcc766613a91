// The Windows calls the win32 backend of quarnet_system makes, behind plain
// types. Only Api.cpp includes <windows.h>: its names (HWND, SendMessage,
// MessageBox, ...) are the same as the portable layer's own, so the two
// never meet in one file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet::win32 {

using Handle = std::uintptr_t;  // HWND, HDC or HKEY, 0 for none
inline constexpr Handle Broadcast = 0xFFFF;

// Windows of the module's own class. Every message that reaches one goes to
// the dispatcher first; it tells whether it took the message (then its
// result is the answer) or the system's default handling runs.
using Dispatcher = bool (*)(void* receiver, unsigned msg, std::uint32_t wParam, std::int32_t lParam,
                            std::int32_t& result);
void SetDispatcher(Dispatcher dispatcher);
// Called after the system moved or sized a window of the module's class
// (not while it is minimised), with its outer bounds.
using PlacedHandler = void (*)(void* receiver, int left, int top, int width, int height);
void SetPlacedHandler(PlacedHandler handler);
// A hidden top-level window (no owner) of the module's class, reaching
// receiver; 0 when the system refuses.
Handle CreateTopLevelWindow(void* receiver);
// Cuts the receiver off first, then destroys the window.
void DestroyTopLevelWindow(Handle window);
// The receiver of a live window of the module's class (this process), or null.
void* ReceiverOf(Handle window);
// The module's live windows, in the system's z order.
std::vector<Handle> OwnWindows();

unsigned RegisterMessage(const std::string& name);
std::int32_t Send(Handle window, unsigned msg, std::uint32_t wParam, std::int32_t lParam);
// To every top-level window: waits for each one that answers, skips one
// that does not pump its messages (hung) or takes longer than a hung one
// would (BroadcastPatience milliseconds).
inline constexpr unsigned BroadcastPatience = 5000;
void BroadcastToAll(unsigned msg, std::uint32_t wParam, std::int32_t lParam);
bool Post(Handle window, unsigned msg, std::uint32_t wParam, std::int32_t lParam);
// Dispatches what waits in this thread's queue; false once WM_QUIT came (it
// is posted again for the host's own loop).
bool PumpMessages();

void PlaceWindow(Handle window, int left, int top, int width, int height);
void SetWindowCaption(Handle window, const std::string& caption);
void ShowOnScreen(Handle window, bool visible);
void BringToFront(Handle window);

// MessageBoxA; returns the button pressed.
int ShowMessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned type);

Handle ScreenContext();
int DeviceCaps(Handle dc, int index);
int ReleaseScreenContext(Handle dc);

// ShellExecuteA; an empty verb, parameters or folder are passed as null.
std::intptr_t ShellExecuteFile(Handle owner, const std::string& verb, const std::string& file,
                               const std::string& parameters, const std::string& directory, int show);

// ExitWindowsEx with SE_SHUTDOWN_NAME enabled for the call (what NT needs;
// without the privilege the system refuses), disabled again afterwards.
bool ExitWindowsWithShutdownPrivilege(unsigned flags, unsigned reason);

void DebugOutput(const std::string& text);

// GetACP(), and conversions between it and UTF-8 (through UTF-16).
unsigned AnsiCodePage();
std::string ConvertCodePage(std::string_view text, unsigned from, unsigned to);
// A text for a window or a box. The module's literals are UTF-8, what the
// system and the host hand over is ANSI already: a text that is valid UTF-8
// with letters beyond ASCII is taken for a literal and converted to the ANSI
// code page; any other text goes as it is.
std::string DisplayText(const std::string& text);
// Whether the key is held down now (GetKeyState).
bool KeyHeld(int virtualKey);

// The registry under a root key (HKEY_CURRENT_USER ...). Paths are relative
// to the root; every call opens the key and closes it before it returns.
enum class ValueKind { Missing, String, ExpandString, Integer, Binary, Other };
struct RegistryValue {
    ValueKind Kind = ValueKind::Missing;
    std::string Text;          // String, ExpandString (without the ending zero)
    std::uint32_t Number = 0;  // Integer (REG_DWORD)
};
// With create, a missing key is made. False when the key is not there or
// cannot be made.
bool RegistryOpen(Handle root, const std::string& path, bool create);
bool RegistryKeyExists(Handle root, const std::string& path);
bool RegistryDeleteKey(Handle root, const std::string& path);  // with its sub-keys
RegistryValue RegistryRead(Handle root, const std::string& path, const std::string& name);
bool RegistryWriteString(Handle root, const std::string& path, const std::string& name, const std::string& value);
bool RegistryWriteInteger(Handle root, const std::string& path, const std::string& name, std::uint32_t value);
bool RegistryDeleteValue(Handle root, const std::string& path, const std::string& name);
std::vector<std::string> RegistryValueNames(Handle root, const std::string& path);
std::vector<std::string> RegistryKeyNames(Handle root, const std::string& path);

}  // namespace quarnet::win32
