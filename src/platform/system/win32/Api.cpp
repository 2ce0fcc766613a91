#include "platform/system/win32/Api.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

namespace quarnet::win32 {
namespace {

constexpr const char* WindowClassName = "QuarnetForm";

Dispatcher& CurrentDispatcher() {
    static Dispatcher dispatcher = nullptr;
    return dispatcher;
}

PlacedHandler& CurrentPlacedHandler() {
    static PlacedHandler handler = nullptr;
    return handler;
}

HWND AsWindow(Handle h) { return reinterpret_cast<HWND>(h); }
HKEY AsKey(Handle h) { return reinterpret_cast<HKEY>(h); }

LRESULT CALLBACK WindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A window may be made as small as asked, 0 included, as the module's
    // host commands expect; the system's smallest tracking size would
    // otherwise widen it.
    if (msg == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 0;
        info->ptMinTrackSize.y = 0;
        return 0;
    }
    void* receiver = reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (msg == WM_WINDOWPOSCHANGED && receiver != nullptr && CurrentPlacedHandler() != nullptr && !IsIconic(window)) {
        const auto* place = reinterpret_cast<const WINDOWPOS*>(lParam);
        if ((place->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
            RECT bounds;
            if (GetWindowRect(window, &bounds))
                CurrentPlacedHandler()(receiver, bounds.left, bounds.top, bounds.right - bounds.left,
                                       bounds.bottom - bounds.top);
        }
    }
    const Dispatcher dispatcher = CurrentDispatcher();
    if (receiver != nullptr && dispatcher != nullptr) {
        std::int32_t result = 0;
        if (dispatcher(receiver, msg, static_cast<std::uint32_t>(wParam), static_cast<std::int32_t>(lParam), result))
            return result;
    }
    // Closing is the form's business (it hides or ends itself); the system
    // must not destroy the window behind its back.
    if (msg == WM_CLOSE && receiver != nullptr) return 0;
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Finds the module that contains this code by the address of one of its functions, so it works in
// a DLL as well as in a program. The reference count is left alone, so the handle must not be
// freed.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&WindowProcedure), &module);
    return module;
}

// The class lives as long as the library: a DLL's classes stay registered
// after it is unloaded unless it removes them, and a later load would then
// find a class whose procedure is gone.
class WindowClass {
public:
    // Registers the class on first use. After a failure atom_ stays 0, so the next call tries
    // again.
    ATOM Atom() {
        if (atom_ == 0) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = WindowProcedure;
            wc.hInstance = ThisModule();
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            // The system expects a colour index plus one here, so that index 0 is not taken for a
            // null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = WindowClassName;
            atom_ = RegisterClassExA(&wc);
        }
        return atom_;
    }
    ~WindowClass() {
        if (atom_ != 0) UnregisterClassA(WindowClassName, ThisModule());
    }

private:
    ATOM atom_ = 0;
};

WindowClass& TheClass() {
    static WindowClass windowClass;
    return windowClass;
}

// True for a live window of this process whose class is the one registered here. The other
// functions use it before they touch GWLP_USERDATA, because in a foreign window that slot belongs
// to someone else.
bool IsOwnWindow(HWND window) {
    if (window == nullptr || !IsWindow(window)) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return false;
    return static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) == TheClass().Atom();
}

BOOL CALLBACK CollectOwnWindow(HWND window, LPARAM list) {
    if (IsOwnWindow(window)) reinterpret_cast<std::vector<Handle>*>(list)->push_back(reinterpret_cast<Handle>(window));
    // TRUE keeps the enumeration going, whether or not this window was collected.
    return TRUE;
}

// Lets an empty string mean "not given", which ShellExecuteA expects as a null pointer.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// An open registry key, closed when it goes.
class Key {
public:
    Key(Handle root, const std::string& path, bool create, REGSAM access) {
        LONG status;
        if (create)
            status = RegCreateKeyExA(AsKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                     &key_, nullptr);
        else
            status = RegOpenKeyExA(AsKey(root), path.c_str(), 0, access, &key_);
        if (status != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Deletes depth first. If a sub-key cannot be removed the whole call returns false, and what was
// deleted before that stays deleted.
bool DeleteKeyTree(HKEY parent, const std::string& name) {
    {
        Key key(reinterpret_cast<Handle>(parent), name, false, KEY_READ | KEY_WRITE);
        if (!key) return false;
        // Sub-keys first: the system's RegDeleteKey removes empty keys only.
        for (;;) {
            // Room for the longest key name the registry allows, 255 characters, and its
            // terminator.
            char sub[256];
            DWORD length = sizeof sub;
            // The index stays 0 because each round removes the sub-key it found and the next one
            // moves up. That is also why a failed deletion must end the loop: the same name would
            // come back without end.
            if (RegEnumKeyExA(key.Get(), 0, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!DeleteKeyTree(key.Get(), std::string(sub, length))) return false;
        }
    }
    return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS;
}

}  // namespace

void SetDispatcher(Dispatcher dispatcher) { CurrentDispatcher() = dispatcher; }

void SetPlacedHandler(PlacedHandler handler) { CurrentPlacedHandler() = handler; }

Handle CreateTopLevelWindow(void* receiver) {
    if (TheClass().Atom() == 0) return 0;
    HWND window = CreateWindowExA(0, WindowClassName, "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                                  0, 0, 0, nullptr, nullptr, ThisModule(), nullptr);
    if (window == nullptr) return 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(receiver));
    return reinterpret_cast<Handle>(window);
}

void DestroyTopLevelWindow(Handle window) {
    if (!IsOwnWindow(AsWindow(window))) return;
    // Cleared first, because DestroyWindow sends further messages to the window and these must not
    // reach a receiver that may be going away.
    SetWindowLongPtrA(AsWindow(window), GWLP_USERDATA, 0);
    DestroyWindow(AsWindow(window));
}

// Gives back the pointer passed to CreateTopLevelWindow, or null for a handle that is not one of
// our windows.
void* ReceiverOf(Handle window) {
    if (!IsOwnWindow(AsWindow(window))) return nullptr;
    return reinterpret_cast<void*>(GetWindowLongPtrA(AsWindow(window), GWLP_USERDATA));
}

std::vector<Handle> OwnWindows() {
    std::vector<Handle> windows;
    // EnumWindows finishes its callbacks before it returns, so passing the address of a local
    // vector is sound.
    EnumWindows(CollectOwnWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The system gives the same number for the same name to all programs of the session, and 0 on
// failure.
unsigned RegisterMessage(const std::string& name) { return RegisterWindowMessageA(name.c_str()); }

// Returns after the window has processed the message, unlike Post, which queues it and reports
// just whether that worked.
std::int32_t Send(Handle window, unsigned msg, std::uint32_t wParam, std::int32_t lParam) {
    return static_cast<std::int32_t>(SendMessageA(AsWindow(window), msg, wParam, lParam));
}

void BroadcastToAll(unsigned msg, std::uint32_t wParam, std::int32_t lParam) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(HWND_BROADCAST, msg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, BroadcastPatience,
                        &answer);
}

bool Post(Handle window, unsigned msg, std::uint32_t wParam, std::int32_t lParam) {
    return PostMessageA(AsWindow(window), msg, wParam, lParam) != 0;
}

// Handles what is waiting for this thread and returns without blocking when the queue is empty.
// False means a quit message was found; messages behind it stay queued.
bool PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The host's own loop must still see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// Converts UTF-8 to the system's ANSI code page for the A functions. Plain ASCII is the same in
// both, and text that is not valid UTF-8 is taken as already converted. With code page 1252, the
// bytes C3 BC become FC, while a lone FC passes through unchanged. Empty text returns early as
// ASCII, so the length below is above 0.
std::string DisplayText(const std::string& text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return text;
    const int length = static_cast<int>(text.size());
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0) <= 0) return text;
    return ConvertCodePage(text, CP_UTF8, GetACP());
}

void PlaceWindow(Handle window, int left, int top, int width, int height) {
    // Negative sizes become 0; stacking order and activation stay as they are.
    SetWindowPos(AsWindow(window), nullptr, left, top, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetWindowCaption(Handle window, const std::string& caption) {
    SetWindowTextA(AsWindow(window), DisplayText(caption).c_str());
}

void ShowOnScreen(Handle window, bool visible) { ShowWindow(AsWindow(window), visible ? SW_SHOW : SW_HIDE); }

void BringToFront(Handle window) {
    // Raising the window and giving it the foreground are separate requests; the system may refuse
    // the second, and the window is then still raised among its peers.
    SetWindowPos(AsWindow(window), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(AsWindow(window));
}

int ShowMessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned type) {
    return MessageBoxA(AsWindow(owner), DisplayText(text).c_str(), DisplayText(caption).c_str(), type);
}

Handle ScreenContext() { return reinterpret_cast<Handle>(GetDC(nullptr)); }

int DeviceCaps(Handle dc, int index) { return GetDeviceCaps(reinterpret_cast<HDC>(dc), index); }

int ReleaseScreenContext(Handle dc) { return ReleaseDC(nullptr, reinterpret_cast<HDC>(dc)); }

std::intptr_t ShellExecuteFile(Handle owner, const std::string& verb, const std::string& file,
                               const std::string& parameters, const std::string& directory, int show) {
    HINSTANCE result =
        ShellExecuteA(AsWindow(owner), OrNull(verb), file.c_str(), OrNull(parameters), OrNull(directory), show);
    return reinterpret_cast<std::intptr_t>(result);
}

// The system demands the shutdown privilege for a shutdown or restart, and a process normally
// holds it disabled. It is enabled just around the one call and disabled again afterwards.
bool ExitWindowsWithShutdownPrivilege(unsigned flags, unsigned reason) {
    HANDLE token = nullptr;
    TOKEN_PRIVILEGES privileges{};
    const bool haveToken = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) != 0;
    bool adjusted = false;
    if (haveToken && LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        adjusted = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != 0;
    }
    // Tried even when the privilege could not be enabled; the system's own answer is what the
    // caller gets.
    const bool ok = ExitWindowsEx(flags, reason) != 0;
    if (adjusted) {
        privileges.Privileges[0].Attributes = 0;
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    // The token is needed for both adjustments, so it is closed last.
    if (haveToken) CloseHandle(token);
    return ok;
}

void DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

// The top bit of the 16-bit state marks a held key, which makes the value negative. The state
// matches the messages this thread has taken from its queue, not the keyboard at this instant.
bool KeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

unsigned AnsiCodePage() { return GetACP(); }

// Goes through UTF-16, as the system has no direct conversion between two code pages. Both steps
// run twice, first to learn the size and then to fill the buffer. If either size query fails the
// text comes back unchanged. Lengths are passed explicitly, so zeros inside the text are kept and
// no terminator is added.
std::string ConvertCodePage(std::string_view text, unsigned from, unsigned to) {
    if (text.empty() || from == to) return std::string(text);
    const int length = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
    if (wideSize <= 0) return std::string(text);
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(from, 0, text.data(), length, wide.data(), wideSize);
    const int size = WideCharToMultiByte(to, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string(text);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideSize, out.data(), size, nullptr, nullptr);
    return out;
}

// Tells whether the key can be opened for reading, creating it first if asked; the handle is
// closed again on return.
bool RegistryOpen(Handle root, const std::string& path, bool create) {
    Key key(root, path, create, KEY_READ);
    return static_cast<bool>(key);
}

bool RegistryKeyExists(Handle root, const std::string& path) {
    Key key(root, path, false, KEY_READ);
    return static_cast<bool>(key);
}

bool RegistryDeleteKey(Handle root, const std::string& path) {
    // An empty path would open the root itself, and DeleteKeyTree would then start removing the
    // keys below it.
    if (path.empty()) return false;
    return DeleteKeyTree(AsKey(root), path);
}

RegistryValue RegistryRead(Handle root, const std::string& path, const std::string& name) {
    RegistryValue value;
    Key key(root, path, false, KEY_READ);
    if (!key) return value;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return value;
    std::string data(size, '\0');
    if (size > 0 && RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                     &size) != ERROR_SUCCESS)
        return value;
    data.resize(size);
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            value.Kind = type == REG_SZ ? ValueKind::String : ValueKind::ExpandString;
            // Stored with its zero, or (written carelessly) without.
            value.Text = data.substr(0, data.find('\0'));
            break;
        case REG_DWORD:
            if (data.size() != 4) {
                value.Kind = ValueKind::Other;
                break;
            }
            value.Kind = ValueKind::Integer;
            value.Number = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24;
            break;
        case REG_BINARY: value.Kind = ValueKind::Binary; break;
        default: value.Kind = ValueKind::Other; break;
    }
    return value;
}

bool RegistryWriteString(Handle root, const std::string& path, const std::string& name, const std::string& value) {
    // Writing does not create the key; it must exist already, for instance through RegistryOpen
    // with create set.
    Key key(root, path, false, KEY_WRITE);
    if (!key) return false;
    // The stored size includes the terminating zero, so "abc" takes 4 bytes.
    return RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool RegistryWriteInteger(Handle root, const std::string& path, const std::string& name, std::uint32_t value) {
    Key key(root, path, false, KEY_WRITE);
    if (!key) return false;
    const DWORD number = value;
    return RegSetValueExA(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS;
}

bool RegistryDeleteValue(Handle root, const std::string& path, const std::string& name) {
    Key key(root, path, false, KEY_WRITE);
    if (!key) return false;
    return RegDeleteValueA(key.Get(), name.c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> RegistryValueNames(Handle root, const std::string& path) {
    std::vector<std::string> names;
    Key key(root, path, false, KEY_READ);
    if (!key) return names;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    // The reported longest name does not count the terminator, hence one more.
    std::string buffer(longest + 1, '\0');
    for (DWORD index = 0;; ++index) {
        // Reset in each round: the call needs the buffer's full size going in and overwrites it
        // with the length of the name it found.
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumValueA(key.Get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(buffer.data(), length);
    }
    return names;
}

std::vector<std::string> RegistryKeyNames(Handle root, const std::string& path) {
    std::vector<std::string> names;
    Key key(root, path, false, KEY_READ);
    if (!key) return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

}  // namespace quarnet::win32
