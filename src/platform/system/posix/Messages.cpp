/*
 * Keeps the process's table of registered message numbers and top-level windows, and delivers
 * messages by calling the receivers directly. A send looks the handle up and runs WindowProc on
 * the caller's thread, so the result is there on return. One mutex guards the whole table; it is
 * held for lookups and changes but not while a receiver runs, so handlers may send, register or
 * unregister. A count of nested dispatches holds deferred actions back until the outermost ends.
 */
#include "platform/system/Messages.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/AsciiCase.h"
#include "platform/system/Application.h"
#include "platform/system/SystemInternal.h"

namespace {

struct WindowTable {
    std::mutex mutex;
    std::map<std::string, UINT> messages;  // lower-case name -> number
    UINT nextMessage = RegisteredMessageFirst;
    // Registration order; handles grow and are never reused, so a stale
    // handle can never reach a newer window.
    std::vector<std::pair<HWND, quarnet::WindowReceiver*>> windows;
    HWND nextHandle = 0x10000;
    int dispatchDepth = 0;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}

// Counts the dispatch in progress; the outermost one to end runs what was
// deferred meanwhile (a window's Release from its own handler).
class DispatchScope {
public:
    DispatchScope() {
        std::lock_guard lock(Table().mutex);
        ++Table().dispatchDepth;
    }
    ~DispatchScope() {
        // The depth is copied out so that the lock is gone before the deferred actions run: the
        // mutex is not recursive, and an action that unregisters a window or sends a message takes
        // it again.
        int depth;
        {
            std::lock_guard lock(Table().mutex);
            depth = --Table().dispatchDepth;
        }
        if (depth == 0) quarnet::detail::RunDeferredAfterDispatch();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

}  // namespace

UINT RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    const std::string key = quarnet::LowerAscii(name);
    if (auto it = table.messages.find(key); it != table.messages.end()) return it->second;
    // Checked after the lookup, so names already registered keep their number once the range is
    // used up; only new ones get 0.
    if (table.nextMessage > RegisteredMessageLast) return 0;
    const UINT number = table.nextMessage++;
    table.messages.emplace(key, number);
    return number;
}

bool IsWindow(HWND window) { return quarnet::FindWindowReceiver(window) != nullptr; }

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        quarnet::BroadcastMessage(msg, wParam, lParam);
        return 0;
    }
    quarnet::WindowReceiver* receiver = quarnet::FindWindowReceiver(window);
    if (receiver == nullptr) return 0;
    // Opened only once a receiver is found: a message to an unknown handle does not set off the
    // deferred actions.
    DispatchScope scope;
    return receiver->WindowProc(msg, wParam, lParam);
}

namespace quarnet {

HWND RegisterTopLevelWindow(WindowReceiver* receiver) {
    if (receiver == nullptr) return 0;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    const HWND handle = table.nextHandle++;
    // The broadcast value must not become a window's handle, since SendMessage would then send its
    // messages to every window.
    if (table.nextHandle == HWND_BROADCAST) ++table.nextHandle;
    table.windows.emplace_back(handle, receiver);
    return handle;
}

void UnregisterTopLevelWindow(HWND window) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.windows, [window](const auto& entry) { return entry.first == window; });
}

std::vector<HWND> TopLevelWindows() {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::vector<HWND> handles;
    handles.reserve(table.windows.size());
    for (const auto& entry : table.windows) handles.push_back(entry.first);
    return handles;
}

WindowReceiver* FindWindowReceiver(HWND window) {
    if (window == 0) return nullptr;
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    for (const auto& entry : table.windows)
        if (entry.first == window) return entry.second;
    return nullptr;
}

void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Held around the whole loop: a handler's own SendMessage takes the depth from 1 to 2 and back
    // to 1, so deferred actions wait for the last window.
    DispatchScope scope;
    // Walks a copy of the handles, in registration order; a window registered by a handler
    // meanwhile does not get this message.
    for (HWND handle : TopLevelWindows()) {
        // Looked up again: the window may have gone while an earlier one
        // handled the message.
        WindowReceiver* receiver = FindWindowReceiver(handle);
        if (receiver != nullptr) receiver->WindowProc(msg, wParam, lParam);
    }
}

int MessageDispatchDepth() {
    std::lock_guard lock(Table().mutex);
    return Table().dispatchDepth;
}

void PlaceTopLevelWindow(HWND, int, int, int, int) {}
void SetTopLevelWindowCaption(HWND, const std::string&) {}
void ShowTopLevelWindow(HWND, bool) {}
void BringTopLevelWindowToFront(HWND) {}

}  // namespace quarnet
