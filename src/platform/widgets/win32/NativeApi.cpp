/*
 * Wraps Win32 windows behind integer handles and turns their messages into calls on a Sink.
 * CreateControl makes a child window and HookForm takes over an existing form window; both record
 * the sink, and any procedure they replace, in a table keyed by window. Windows sends commands,
 * colour requests and owner drawing to the parent, so the parent's procedure looks up the child's
 * sink and calls that one. Font, table entries and hover state are dropped at WM_NCDESTROY, while
 * DestroyControl and UnhookForm take the sink out beforehand so that it hears nothing more. The
 * remaining functions set, read, measure or draw through the same handles.
 */
#include "platform/widgets/win32/NativeApi.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace quarnet::win32ui {
namespace {

// Registering, creating and unregistering all have to use this same name.
constexpr const char* OwnClassName = "QuarnetControl";
// The one property other programs may read (the UI tests find controls by it).
constexpr const char* NameProperty = "QuarnetName";

// WM_DPICHANGED, which older headers leave out.
constexpr UINT DpiChanged = 0x02E0;

// A Handle is the window handle's value as an integer, so 0 stands for no window on both sides of
// the conversion.
HWND AsWindow(Handle h) { return reinterpret_cast<HWND>(h); }
Handle AsHandle(HWND w) { return reinterpret_cast<Handle>(w); }

// What the procedures keep about a window, in the process: a window
// property costs a round trip to the system (the Wine server) on every
// read, and the subclassed procedures read on every message.
enum class Slot { Sink, OldProc, Font, Hot, Drag, Count };

// Each window has one row of pointers, one per Slot; Slot::Count gives the row its length, so a
// new slot has to go before it. The lock covers the table alone, not the sinks and fonts the
// pointers lead to.
class WindowSlots {
public:
    void* Get(HWND window, Slot slot) {
        // A window without a row and a slot that was not set both read as null, so callers cannot
        // tell them apart and need not.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = slots_.find(window);
        return it == slots_.end() ? nullptr : it->second[static_cast<std::size_t>(slot)];
    }
    void Set(HWND window, Slot slot, void* value) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first Set for a window creates its row with the other slots null, which the test for
        // an empty row in Remove relies on.
        slots_[window][static_cast<std::size_t>(slot)] = value;
    }
    // The value it had; a window with nothing left is forgotten.
    void* Remove(HWND window, Slot slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = slots_.find(window);
        if (it == slots_.end()) return nullptr;
        // The slot is cleared before the row is tested. Taking Hot from a window that still has a
        // Sink keeps the row; taking the last filled slot erases it, so a later window given the
        // same handle value starts without old entries.
        void* const value = std::exchange(it->second[static_cast<std::size_t>(slot)], nullptr);
        if (std::all_of(it->second.begin(), it->second.end(), [](void* v) { return v == nullptr; })) slots_.erase(it);
        return value;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HWND, std::array<void*, static_cast<std::size_t>(Slot::Count)>> slots_;
};

// Built on first use, so no order of static construction between source files matters.
WindowSlots& Slots() {
    static WindowSlots slots;
    return slots;
}
void* GetSlot(HWND window, Slot slot) { return Slots().Get(window, slot); }
void SetSlot(HWND window, Slot slot, void* value) { Slots().Set(window, slot, value); }
void* RemoveSlot(HWND window, Slot slot) { return Slots().Remove(window, slot); }

// The null test matters for WM_COMMAND from a menu or accelerator, which carries no control
// handle: it ends as "no sink" and the message goes on to the window's usual handling.
Sink* SinkOf(HWND window) { return window == nullptr ? nullptr : static_cast<Sink*>(GetSlot(window, Slot::Sink)); }

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // The module is found from the address of a function inside it, so the answer is right in a
    // DLL as well as in a program. The unchanged count means that no FreeLibrary is owed and that
    // asking does not keep the library loaded.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&SinkOf), &module);
    return module;
}

// The module's literals are UTF-8, names from the file system come in the
// ANSI code page: a text that reads as UTF-8 with letters beyond ASCII is
// shown converted, any other text as it is.
std::string ToScreen(const std::string& text) {
    bool wide = false;
    for (unsigned char c : text)
        if (c >= 0x80) wide = true;
    if (!wide) return text;
    // The strict flag makes this call return 0 for bytes that are not valid UTF-8, and the text is
    // then taken to be ANSI already. With code page 1252, the bytes C3 A9 become the single byte
    // E9, while a lone E9 fails here and is returned unchanged.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return text;
    std::wstring utf16(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf16.data(), length);
    // The step to ANSI can lose characters: one the code page lacks is replaced by a look-alike or
    // the default character.
    const int ansiLength = WideCharToMultiByte(CP_ACP, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0) return text;
    std::string ansi(static_cast<size_t>(ansiLength), '\0');
    WideCharToMultiByte(CP_ACP, 0, utf16.data(), length, ansi.data(), ansiLength, nullptr, nullptr);
    return ansi;
}

// One brush per colour for WM_CTLCOLOR..., kept for the library's life and
// deleted at unload (a host may load the library many times).
struct BrushCache : std::map<COLORREF, HBRUSH> {
    ~BrushCache() {
        for (const auto& entry : *this) DeleteObject(entry.second);
    }
};

// The cache owns the brush, so callers must not delete it. WM_CTLCOLOR needs this: the system goes
// on using the brush after the procedure has returned it.
HBRUSH BrushFor(COLORREF color) {
    static BrushCache brushes;
    auto it = brushes.find(color);
    if (it != brushes.end()) return it->second;
    HBRUSH brush = CreateSolidBrush(color);
    brushes[color] = brush;
    return brush;
}

// What a parent gets about its children: handed to the child's sink.
bool ParentMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // True means that result is the answer and the caller stops; false lets the caller's own
    // handling go on. Panels and forms both call this first, so a control behaves the same on
    // either.
    switch (msg) {
        case WM_COMMAND: {
            Sink* sink = SinkOf(reinterpret_cast<HWND>(lParam));
            if (sink == nullptr) return false;
            // The high word is the notification code, such as a click or a changed selection.
            sink->Command(HIWORD(wParam));
            result = 0;
            return true;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            Sink* sink = SinkOf(header->hwndFrom);
            // The code has to be checked before the cast below, since the longer NMUPDOWN
            // structure comes with this notification and not with others.
            if (sink == nullptr || header->code != UDN_DELTAPOS) return false;
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            // A nonzero answer forbids the change, so a sink that returns true from DeltaPos keeps
            // the up-down control at its old position.
            result = sink->DeltaPos(change->iDelta) ? 1 : 0;
            return true;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            Sink* sink = SinkOf(item->hwndItem);
            if (sink == nullptr) return false;
            // Owner-drawn buttons and check boxes arrive here. The sink gets a size rather than a
            // rectangle, and the last argument tells whether the button is pressed.
            sink->Paint(reinterpret_cast<Handle>(item->hDC), item->rcItem.right - item->rcItem.left,
                        item->rcItem.bottom - item->rcItem.top, (item->itemState & ODS_SELECTED) != 0);
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN: {
            Sink* sink = SinkOf(reinterpret_cast<HWND>(lParam));
            if (sink == nullptr) return false;
            const Colors colors = sink->ColorsFor();
            // Without colours of its own the control falls back to what the window would answer by
            // default.
            if (!colors.Set) return false;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colors.Text);
            SetBkColor(dc, colors.Back);
            // The text background set above covers just the cells of the letters; the brush fills
            // the rest of the control, so both must have the same colour.
            result = reinterpret_cast<LRESULT>(BrushFor(colors.Back));
            return true;
        }
        default: return false;
    }
}

// What every control window does with its sink.
bool OwnMessage(HWND window, Sink* sink, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // True ends the message with result; false passes it on to the control's original procedure or
    // the rest of our own.
    switch (msg) {
        case WM_KEYDOWN:
            // A key that the sink takes never reaches the control's own key handling. A negative
            // key state means that Shift is down.
            if (!sink->Key(static_cast<int>(wParam), GetKeyState(VK_SHIFT) < 0)) return false;
            result = 0;
            return true;
        case WM_CHAR:
            // Tab, Enter and Escape are keys of the window, not text (the
            // edit would beep at them).
            if (wParam != '\t' && wParam != '\r' && wParam != 0x1B) return false;
            result = 0;
            return true;
        case WM_SETCURSOR: {
            // Over borders and scroll bars the system picks the cursor itself, so the sink's
            // choice counts in the client area alone.
            if (LOWORD(lParam) != HTCLIENT) return false;
            const int id = sink->CursorId();
            if (id == 0) return false;
            SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
            result = TRUE;
            return true;
        }
        case WM_MOUSEMOVE:
            // The Hot slot marks that the pointer is inside and leave tracking is on. The first
            // move fills it and calls MouseEnter; later moves skip this block. A tracking request
            // is used up by one WM_MOUSELEAVE, which clears the slot, so the next move asks again.
            if (GetSlot(window, Slot::Hot) == nullptr) {
                SetSlot(window, Slot::Hot, reinterpret_cast<HANDLE>(1));
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window;
                TrackMouseEvent(&track);
                sink->MouseEnter();
            }
            // The move is passed on even after MouseEnter: edits need it for selecting, and our
            // own class for dragging the splitter.
            return false;
        case WM_MOUSELEAVE:
            RemoveSlot(window, Slot::Hot);
            sink->MouseLeave();
            return false;
        default: return false;
    }
}

// Runs at WM_NCDESTROY for controls. The sink's slot is emptied before Destroyed is called, so a
// lookup made from inside that call finds no sink. After DestroyControl the slot is already empty
// and Destroyed is not called.
void ForgetWindow(HWND window) {
    if (HFONT font = static_cast<HFONT>(RemoveSlot(window, Slot::Font)); font != nullptr) DeleteObject(font);
    RemoveSlot(window, Slot::Hot);
    RemoveSlot(window, Slot::Drag);
    // Windows wants a window's properties removed before the window is gone.
    RemovePropA(window, NameProperty);
    if (Sink* sink = static_cast<Sink*>(RemoveSlot(window, Slot::Sink)); sink != nullptr) sink->Destroyed();
}

// Standard controls, subclassed.
LRESULT CALLBACK ControlProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Read before anything else, because WM_NCDESTROY empties the slot below while the call at the
    // end still needs the procedure.
    auto old = reinterpret_cast<WNDPROC>(GetSlot(window, Slot::OldProc));
    if (Sink* sink = SinkOf(window); sink != nullptr) {
        LRESULT result = 0;
        if (OwnMessage(window, sink, msg, wParam, lParam, result)) return result;
    }
    if (msg == WM_NCDESTROY) {
        RemoveSlot(window, Slot::OldProc);
        // The original procedure is put back first and then gets this last message through the
        // call below, so the system's control can release what it holds itself.
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ForgetWindow(window);
    }
    return CallWindowProcA(old, window, msg, wParam, lParam);
}

// Panels, the splitter and the picture box: windows of our own class.
LRESULT CALLBACK OwnClassProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Comes before the sink lookup: children on a panel answer through their own sinks, whether or
    // not the panel has one.
    if (ParentMessage(msg, wParam, lParam, result)) return result;
    Sink* sink = SinkOf(window);
    if (sink != nullptr && OwnMessage(window, sink, msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint run even without a sink, since they mark the area as
            // painted; otherwise Windows would keep sending WM_PAINT.
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            if (sink != nullptr) sink->Paint(reinterpret_cast<Handle>(dc), client.right, client.bottom, false);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // WM_PAINT covers everything
        case WM_LBUTTONDOWN:
            // With the capture, moves keep arriving when the pointer leaves the window, which a
            // narrow splitter would lose at once.
            SetCapture(window);
            // The start x is kept with 0x10000 added, so that an x of 0 is not stored as null,
            // which means an empty slot. An x of 3 is stored as 0x10003, and the smallest signed
            // 16-bit x still gives 0x8000.
            SetSlot(window, Slot::Drag,
                    reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<short>(LOWORD(lParam)) + 0x10000)));
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == window && sink != nullptr) {
                // The start is not updated during the drag. Pressed at 3 and now at 10, delta is
                // 7; once the sink has moved the splitter 7 to the right, the same pointer
                // position reads as 3 again and delta is 0. The cast to short keeps positions left
                // of the window negative.
                const auto start = reinterpret_cast<LONG_PTR>(GetSlot(window, Slot::Drag)) - 0x10000;
                const int delta = static_cast<short>(LOWORD(lParam)) - static_cast<int>(start);
                // The splitter moves with the border: the grip point stays
                // where it was in its own coordinates.
                if (delta != 0) sink->SplitterDrag(delta);
            }
            break;
        case WM_LBUTTONUP:
            if (GetCapture() == window) ReleaseCapture();
            return 0;
        // A window of our own class has no replaced procedure to restore, so forgetting it is
        // enough.
        case WM_NCDESTROY: ForgetWindow(window); break;
        default: break;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// The form's window, subclassed: its children's notifications, background
// and context menu; everything else to its own procedure.
LRESULT CALLBACK FormProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Fetched first, as the cases below may need it and WM_NCDESTROY clears the slot. In the
    // switch, break hands the message on to this procedure, while return ends it here.
    auto old = reinterpret_cast<WNDPROC>(GetSlot(window, Slot::OldProc));
    LRESULT result = 0;
    if (ParentMessage(msg, wParam, lParam, result)) return result;
    Sink* sink = SinkOf(window);
    if (sink != nullptr) {
        switch (msg) {
            case WM_ERASEBKGND: {
                const Colors colors = sink->ColorsFor();
                if (!colors.Set) break;
                RECT client;
                GetClientRect(window, &client);
                FillRect(reinterpret_cast<HDC>(wParam), &client, BrushFor(colors.Back));
                return 1;
            }
            case WM_CONTEXTMENU: {
                // Screen coordinates are signed: a monitor to the left of or above the main one
                // gives negative values.
                int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
                if (x == -1 && y == -1) {  // the menu key: at the window's corner
                    POINT p{0, 0};
                    ClientToScreen(window, &p);
                    x = p.x;
                    y = p.y;
                }
                sink->ContextMenu(x, y);
                return 0;
            }
            case WM_WINDOWPOSCHANGED:
            case WM_SIZE: {
                // The form learns the new frame and client area before the
                // window's own procedure hands on the outer bounds alone.
                if (msg == WM_WINDOWPOSCHANGED) {
                    const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
                    // A change that neither moves, resizes nor reframes the window, such as one of
                    // stacking order, has nothing to report.
                    if ((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE) && !(flags & SWP_FRAMECHANGED)) break;
                }
                RECT r;
                // A minimised window reports the place of its icon rather than the form's bounds,
                // so the sink is not told of it.
                if (!IsIconic(window) && GetWindowRect(window, &r)) {
                    int frameWidth = 0, frameHeight = 0;
                    MeasureFrame(AsHandle(window), frameWidth, frameHeight);
                    sink->Placed(r.left, r.top, r.right - r.left, r.bottom - r.top, frameWidth, frameHeight);
                }
                break;
            }
            case DpiChanged: {
                // The system's proposal for the new resolution (its frame
                // metrics change with it).
                const auto* proposal = reinterpret_cast<const RECT*>(lParam);
                // Applying the proposal brings a WM_WINDOWPOSCHANGED back to this procedure, and
                // through it the sink learns the new bounds and frame.
                SetWindowPos(window, nullptr, proposal->left, proposal->top, proposal->right - proposal->left,
                             proposal->bottom - proposal->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_SETTINGCHANGE:
            case WM_THEMECHANGED: {
                // New frame metrics: the client area within the same outer
                // bounds is measured again.
                const LRESULT answer = old != nullptr ? CallWindowProcA(old, window, msg, wParam, lParam) : 0;
                // SWP_FRAMECHANGED makes the system recompute the client area. The message that
                // follows carries that flag, so it passes the test under WM_WINDOWPOSCHANGED
                // although place and size are unchanged, and the sink gets Placed.
                SetWindowPos(window, nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                return answer;
            }
            case WM_ACTIVATE: {
                // The window's own procedure goes first because default handling of activation
                // sets the focus; what the sink does in Activated then has the last word.
                const LRESULT answer = old != nullptr ? CallWindowProcA(old, window, msg, wParam, lParam) : 0;
                if (LOWORD(wParam) != WA_INACTIVE) sink->Activated();
                return answer;
            }
            case WM_SETCURSOR: {
                // A child's default handling offers this message to its parent too; wParam names
                // the window under the pointer, so the form's cursor is not forced on its
                // children.
                if (LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != window) break;
                const int id = sink->CursorId();
                if (id == 0) break;
                SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
                return TRUE;
            }
            default: break;
        }
    }
    // Unlike a control's sink, the form's sink gets no Destroyed call here; its slot is just
    // emptied.
    if (msg == WM_NCDESTROY) {
        RemoveSlot(window, Slot::OldProc);
        RemoveSlot(window, Slot::Sink);
        // Nothing of the window may stay behind for a later one that gets its handle.
        if (HFONT font = static_cast<HFONT>(RemoveSlot(window, Slot::Font)); font != nullptr) DeleteObject(font);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    if (old == nullptr) return DefWindowProcA(window, msg, wParam, lParam);
    return CallWindowProcA(old, window, msg, wParam, lParam);
}

// Our class lives as long as the library (a later load would otherwise
// find a class whose procedure is gone).
class OwnClass {
public:
    // Registers on the first call and returns at once afterwards; after a failure atom_ stays 0
    // and the next call tries again. It also loads the common controls, which is why HookForm and
    // CreateToolTips call it without making a window of this class.
    bool Ready() {
        if (atom_ == 0) {
            INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
            InitCommonControlsEx(&controls);
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = OwnClassProcedure;
            // The class belongs to this module, so creating and unregistering have to name the
            // same one.
            wc.hInstance = ThisModule();
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.lpszClassName = OwnClassName;
            atom_ = RegisterClassExA(&wc);
        }
        return atom_ != 0;
    }
    ~OwnClass() {
        if (atom_ != 0) UnregisterClassA(OwnClassName, ThisModule());
    }

private:
    ATOM atom_ = 0;
};

OwnClass& TheOwnClass() {
    static OwnClass ownClass;
    return ownClass;
}

}  // namespace

// Returns 0 when the class or the window cannot be made. The sink is kept as a bare pointer, so it
// has to live until Destroyed is called or DestroyControl returns.
Handle CreateControl(Handle parent, const Style& style, const std::string& text, int left, int top, int width,
                     int height, Sink* sink) {
    if (!TheOwnClass().Ready()) return 0;
    DWORD ws = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    if (style.Visible) ws |= WS_VISIBLE;
    if (style.TabStop) ws |= WS_TABSTOP;
    if (!style.Enabled) ws |= WS_DISABLED;
    const char* className = OwnClassName;
    bool own = true;
    switch (style.Kind) {
        case Kind::Static:
            className = "STATIC";
            // One line, cut with an ellipsis when it does not fit: a label
            // that wrapped would hide its second line.
            ws |= SS_NOPREFIX | SS_ENDELLIPSIS |
                  (style.Alignment == 1   ? SS_RIGHT
                   : style.Alignment == 2 ? SS_CENTER
                                          : SS_LEFT);
            own = false;
            break;
        case Kind::Edit:
            className = "EDIT";
            // Lets a text longer than the field scroll sideways instead of stopping input at the
            // border.
            ws |= ES_AUTOHSCROLL | WS_BORDER;
            own = false;
            break;
        case Kind::Memo:
            className = "EDIT";
            // Having no ES_AUTOHSCROLL, the multi-line edit wraps long lines at its width.
            ws |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER;
            own = false;
            break;
        case Kind::CheckBox:
            // Drawn by us: the system's box grows with the resolution while
            // the window keeps its design pixels, and would be cut. Not an
            // automatic box either: the control owns the state.
            className = "BUTTON";
            ws |= BS_OWNERDRAW;
            own = false;
            break;
        case Kind::UpDown:
            className = UPDOWN_CLASSA;
            // UDS_SETBUDDYINT is not set, so the control does not write its position into the
            // buddy; steps are reported to the sink's DeltaPos.
            ws |= UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            own = false;
            break;
        case Kind::Button:
            className = "BUTTON";
            // The system sends WM_DRAWITEM to the parent for this button, and ParentMessage turns
            // it into a call of the sink's Paint.
            ws |= BS_OWNERDRAW;
            own = false;
            break;
        case Kind::ListBox:
            className = "LISTBOX";
            // LBS_NOTIFY makes selection changes and double clicks arrive as commands.
            // LBS_NOINTEGRALHEIGHT keeps the height asked for, where the list would otherwise
            // shrink to whole lines.
            ws |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
            own = false;
            break;
        case Kind::ComboBox:
            className = "COMBOBOX";
            ws |= CBS_DROPDOWNLIST | WS_VSCROLL;
            own = false;
            break;
        case Kind::Panel:
            ws |= WS_CLIPCHILDREN;
            // Lets Tab navigation go into the panel and on to the controls inside it.
            ex |= WS_EX_CONTROLPARENT;
            break;
        case Kind::Splitter:
        case Kind::Image: break;
    }
    const std::string shown = ToScreen(text);
    HWND window = CreateWindowExA(ex, className, shown.c_str(), ws, left, top, std::max(0, width), std::max(0, height),
                                  AsWindow(parent), nullptr, ThisModule(), nullptr);
    if (window == nullptr) return 0;
    // Later controls lie on top of earlier ones, as the headless layer
    // finds them under a point; a text never covers a field (the frame's
    // title reaches into the help text below it).
    SetWindowPos(window, style.Kind == Kind::Static ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Set after creation, so the messages sent while the window is being made do not reach the
    // sink.
    SetSlot(window, Slot::Sink, sink);
    // The property stores the pointer and not a copy, so the name has to stay valid as long as the
    // window.
    if (style.Name != nullptr) SetPropA(window, NameProperty, const_cast<char*>(style.Name));
    if (!own) {
        // The old procedure must be in its slot before ControlProcedure is installed, because that
        // calls it for the very first message it passes on. Windows of our own class already have
        // our procedure and skip this.
        SetSlot(window, Slot::OldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(window, GWLP_WNDPROC)));
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure));
    }
    return AsHandle(window);
}

// A null or already destroyed window is ignored. Windows inside this one keep their sinks and are
// told through Destroyed when they go down with it; the font is freed on WM_NCDESTROY.
void DestroyControl(Handle window) {
    HWND w = AsWindow(window);
    if (w == nullptr || !IsWindow(w)) return;
    // The sink is going: nothing of the window's end may reach it.
    RemoveSlot(w, Slot::Sink);
    DestroyWindow(w);
}

void HookForm(Handle form, Sink* sink) {
    HWND w = AsWindow(form);
    // A filled OldProc slot means that the form is hooked already. Hooking again would store
    // FormProcedure as its own predecessor, and each message would then call itself without end.
    if (w == nullptr || !IsWindow(w) || GetSlot(w, Slot::OldProc) != nullptr) return;
    TheOwnClass().Ready();
    SetSlot(w, Slot::Sink, sink);
    SetSlot(w, Slot::OldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(w, GWLP_WNDPROC)));
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FormProcedure));
    // Tab moves through the panels' children too; the children are not
    // drawn over by the form's background.
    SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    SetWindowLongPtrA(w, GWL_STYLE, GetWindowLongPtrA(w, GWL_STYLE) | WS_CLIPCHILDREN);
}

void UnhookForm(Handle form) {
    HWND w = AsWindow(form);
    if (w == nullptr || !IsWindow(w)) return;
    auto old = reinterpret_cast<WNDPROC>(GetSlot(w, Slot::OldProc));
    RemoveSlot(w, Slot::Sink);
    if (old == nullptr) return;
    // The procedure is put back just when ours is the outermost one. If someone has subclassed the
    // form after us, their chain still calls FormProcedure, so OldProc stays and messages pass
    // through it without a sink.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)) == FormProcedure) {
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemoveSlot(w, Slot::OldProc);
    }
}

// Swaps the frame's style bits and leaves the others alone. Going from Sizeable to Dialog clears
// WS_THICKFRAME and WS_MINIMIZEBOX and adds DS_MODALFRAME, while WS_VISIBLE and WS_CLIPCHILDREN
// stay as they were.
void SetFormFrame(Handle form, Frame frame) {
    HWND w = AsWindow(form);
    if (w == nullptr || !IsWindow(w)) return;
    // What the window has besides its frame stays (shown, disabled, ...).
    constexpr DWORD FrameStyles =
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_MODALFRAME;
    constexpr DWORD FrameExStyles = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
    DWORD style = 0, ex = 0;
    switch (frame) {
        case Frame::None: style = WS_POPUP; break;
        case Frame::Single: style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
        case Frame::Sizeable: style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME; break;
        case Frame::Dialog:
            style = WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
            ex = WS_EX_DLGMODALFRAME;
            break;
        case Frame::ToolWindow:
            style = WS_CAPTION | WS_SYSMENU;
            ex = WS_EX_TOOLWINDOW;
            break;
        case Frame::SizeToolWindow:
            style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
            ex = WS_EX_TOOLWINDOW;
            break;
    }
    const auto oldStyle = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE));
    const auto oldEx = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_EXSTYLE));
    const DWORD newStyle = (oldStyle & ~FrameStyles) | style;
    const DWORD newEx = (oldEx & ~FrameExStyles) | ex;
    // With the same frame again there is no redraw and no new report to the sink.
    if (newStyle == oldStyle && newEx == oldEx) return;
    SetWindowLongPtrA(w, GWL_STYLE, static_cast<LONG_PTR>(newStyle));
    SetWindowLongPtrA(w, GWL_EXSTYLE, static_cast<LONG_PTR>(newEx));
    // New style bits do not change the frame until the system is told to recompute it. The outer
    // bounds stay, so the client area grows or shrinks, and a hooked form hears of it through
    // Placed.
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives what the frame adds to the client area in each direction: outer 416 by 339 with client 400
// by 300 gives 16 and 39. Where the client area is empty, the frame around an empty rectangle is
// used: -8, -31, 8, 8 gives the same 16 and 39. Width and height choose separately.
void MeasureFrame(Handle form, int& width, int& height) {
    HWND w = AsWindow(form);
    RECT outer{}, client{};
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    RECT adjusted{0, 0, 0, 0};
    AdjustWindowRectEx(&adjusted, static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE)), GetMenu(w) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrA(w, GWL_EXSTYLE)));
    // A window smaller than its frame has an empty client area that tells
    // nothing about the frame.
    width = client.right > 0 ? (outer.right - outer.left) - client.right : adjusted.right - adjusted.left;
    height = client.bottom > 0 ? (outer.bottom - outer.top) - client.bottom : adjusted.bottom - adjusted.top;
}

void Move(Handle window, int left, int top, int width, int height) {
    HWND w = AsWindow(window);
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    // The comparison ignores case because the system reports the class as "ComboBox", whatever
    // spelling it was created with.
    if (lstrcmpiA(name, "COMBOBOX") == 0) {
        // The closed box is as high as its item height makes it; the height
        // given to the window is the opened list's.
        MoveWindow(w, left, top, std::max(0, width), std::max(0, height) + 200, TRUE);
        // Any resize makes the system measure the box again from its font:
        // its field's height goes last. The box is the field and a border.
        int field = height - 6;
        // Corrects the field's height by the measured error. For a height of 21 it starts with 15;
        // if the closed box then measures 23, the field becomes 13 and is measured again. Three
        // rounds at most, so a box that cannot reach the height does not loop for ever.
        for (int round = 0; round < 3 && field > 0; ++round) {
            // An index of -1 means the closed box's field and not the entries of the list.
            SendMessageA(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
            RECT closed;
            GetWindowRect(w, &closed);
            const int now = closed.bottom - closed.top;
            if (now == height) break;
            field += height - now;
        }
        return;
    }
    MoveWindow(w, left, top, std::max(0, width), std::max(0, height), TRUE);
}

void SetParentWindow(Handle window, Handle parent) { SetParent(AsWindow(window), AsWindow(parent)); }

void SetText(Handle window, const std::string& text) { SetWindowTextA(AsWindow(window), ToScreen(text).c_str()); }

std::string GetText(Handle window) {
    HWND w = AsWindow(window);
    const int length = GetWindowTextLengthA(w);
    // One byte more for the terminating zero. The reported length may be larger than the real one,
    // so the text is cut below to what was copied. It comes back in the ANSI code page, as
    // ToScreen made it.
    std::string text(static_cast<size_t>(std::max(0, length)) + 1, '\0');
    const int got = GetWindowTextA(w, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, got)));
    return text;
}

void Enable(Handle window, bool enabled) { EnableWindow(AsWindow(window), enabled ? TRUE : FALSE); }

// SW_SHOWNA shows the window without activating it.
void Show(Handle window, bool visible) { ShowWindow(AsWindow(window), visible ? SW_SHOWNA : SW_HIDE); }

// The window's Font slot owns the font made here. The new font is handed over before the old one
// is deleted, since the control goes on using the old one until then; if creation fails, the old
// font stays.
void SetFont(Handle window, const std::string& name, int height, bool bold, bool italic, bool underline, int charset) {
    HWND w = AsWindow(window);
    // A negative height asks for the height of the characters; a positive one would include the
    // internal leading and give smaller letters.
    HFONT font = CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, FALSE,
                             static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, name.c_str());
    if (font == nullptr) return;
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    HFONT old = static_cast<HFONT>(GetSlot(w, Slot::Font));
    SetSlot(w, Slot::Font, font);
    if (old != nullptr) DeleteObject(old);
}

void SetCheck(Handle window, bool checked) {
    SendMessageA(AsWindow(window), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void SetUpDown(Handle window, int low, int high, int position, Handle buddy) {
    HWND w = AsWindow(window);
    // The buddy is set just when it differs from the present one.
    if (buddy != 0 && reinterpret_cast<HWND>(SendMessageA(w, UDM_GETBUDDY, 0, 0)) != AsWindow(buddy))
        SendMessageA(w, UDM_SETBUDDY, reinterpret_cast<WPARAM>(AsWindow(buddy)), 0);
    // The range goes first, because a position is clamped to the range in force: with 0 to 100
    // still set, a new position of 150 would end at 100.
    SendMessageA(w, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    SendMessageA(w, UDM_SETPOS32, 0, static_cast<LPARAM>(position));
}

// Replaces the whole list. The lists are made without a sorting style, so an index in the control
// is the index in items, and a selected of -1 leaves nothing chosen. Setting the selection by
// message sends no notification, so the sink gets no Command for it.
void SetItems(Handle window, bool combo, const std::vector<std::string>& items, int selected) {
    HWND w = AsWindow(window);
    // Drawing is off while the list is refilled, to avoid flicker. Turning it on again does not
    // repaint what was missed, hence the InvalidateRect at the end.
    SendMessageA(w, WM_SETREDRAW, FALSE, 0);
    SendMessageA(w, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageA(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToScreen(item).c_str()));
    SendMessageA(w, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    SendMessageA(w, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w, nullptr, TRUE);
}

int Selection(Handle window, bool combo) {
    const LRESULT index = SendMessageA(AsWindow(window), combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : static_cast<int>(index);
}

void Invalidate(Handle window, bool now) {
    HWND w = AsWindow(window);
    InvalidateRect(w, nullptr, TRUE);
    // UpdateWindow sends WM_PAINT at once instead of leaving it until the queue is empty.
    if (now) UpdateWindow(w);
}

void PaintNow(Handle window) {
    HWND w = AsWindow(window);
    if (!IsWindowVisible(w)) return;
    HDC dc = GetDC(w);
    if (dc == nullptr) {
        Invalidate(window, true);
        return;
    }
    // Asks the control to draw straight into the window's own device context, without waiting for
    // a WM_PAINT. When no context can be had, the ordinary repaint above takes its place.
    SendMessageA(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    ReleaseDC(w, dc);
}

// Does at once what WM_PAINT does for our own class. False means that nothing was drawn, for want
// of a sink, a visible window or a device context.
bool PaintOwnNow(Handle window) {
    HWND w = AsWindow(window);
    Sink* sink = SinkOf(w);
    if (sink == nullptr || !IsWindowVisible(w)) return false;
    HDC dc = GetDC(w);
    if (dc == nullptr) return false;
    RECT client;
    GetClientRect(w, &client);
    sink->Paint(reinterpret_cast<Handle>(dc), client.right, client.bottom, false);
    ReleaseDC(w, dc);
    // The content is fresh now, so a repaint still pending for it is dropped.
    ValidateRect(w, nullptr);
    return true;
}

void Focus(Handle window) { SetFocus(AsWindow(window)); }

bool FocusWithin(Handle window) {
    HWND focus = GetFocus();
    // IsChild holds for windows at any depth below but not for the window itself, so a form that
    // has the focus itself gives false.
    return focus != nullptr && IsChild(AsWindow(window), focus);
}

void SendKeyToForm(Handle form, int virtualKey) {
    // Sent and not posted, so the form has dealt with the key when this returns. The 1 is the
    // repeat count.
    SendMessageA(AsWindow(form), WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
}

// The high bit, and with it the sign, tells that the key is down, as of the last input message
// this thread took from its queue.
bool KeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

void DrawCheckBox(Handle dc, Handle window, int width, int height, bool checked, bool leftText, bool enabled,
                  const Colors& colors) {
    HDC d = reinterpret_cast<HDC>(dc);
    HWND w = AsWindow(window);
    RECT all{0, 0, width, height};
    FillRect(d, &all, BrushFor(colors.Back));
    constexpr int DesignBox = 13;
    constexpr int Gap = 4;
    // The box is 13 pixels, or less in a lower control, and is centred. In a control 100 wide and
    // 17 high it starts at 2; with the text on the left it covers 87 to 100 and the text gets 0 to
    // 83, otherwise it covers 0 to 13 and the text starts at 17.
    const int box = std::min(DesignBox, height);
    const int top = (height - box) / 2;
    RECT glyph = leftText ? RECT{width - box, top, width, top + box} : RECT{0, top, box, top + box};
    DrawFrameControl(d, &glyph, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    const std::string text = GetText(window);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
    // A null font means that the control uses the system font, and the context keeps the one it
    // has.
    HGDIOBJ oldFont = font != nullptr ? SelectObject(d, font) : nullptr;
    SetBkMode(d, TRANSPARENT);
    SetTextColor(d, enabled ? colors.Text : GetSysColor(COLOR_GRAYTEXT));
    RECT room = leftText ? RECT{0, 0, width - box - Gap, height} : RECT{box + Gap, 0, width, height};
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    DrawTextA(d, text.c_str(), static_cast<int>(text.size()), &room, format);
    if (GetFocus() == w && !text.empty()) {
        RECT used{room.left, 0, room.right, 0};
        // DT_CALCRECT measures without drawing and sets right and bottom to the text's extent.
        DrawTextA(d, text.c_str(), static_cast<int>(text.size()), &used, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        const LONG textHeight = used.bottom;
        // One pixel around the text, kept inside the control: with a text height of 13 in a height
        // of 17 the rectangle runs from 1 to 16. The right edge stops at the text's room when the
        // text was cut.
        RECT focus{std::max(0L, room.left - 1), std::max(0L, (height - textHeight) / 2 - 1),
                   std::min(used.right + 1, room.right), 0};
        focus.bottom = std::min(static_cast<LONG>(height), focus.top + textHeight + 2);
        DrawFocusRect(d, &focus);
    }
    // The context belongs to the caller, and a font must not stay selected in it, since SetFont
    // may delete that font later.
    if (oldFont != nullptr) SelectObject(d, oldFont);
}

// Draws 32-bit pixels unscaled; pixels points at the top row and stride is the distance in bytes
// between rows. An empty size or null pixels draws nothing.
void DrawPixels(Handle dc, int left, int top, int width, int height, const std::uint8_t* pixels, int stride) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return;
    std::vector<std::uint8_t> packed;
    // The bitmap header has no field for a stride, and 32-bit rows are taken to follow each other
    // directly. With a width of 10 and a stride of 64, the first 40 bytes of each row are copied
    // together.
    if (stride != width * 4) {
        packed.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels + static_cast<std::ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4,
                        packed.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
        pixels = packed.data();
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // In this format a pixel is blue, green, red and an unused byte, so the fourth byte has no
    // effect and nothing is blended.
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(reinterpret_cast<HDC>(dc), left, top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0,
                      0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

std::uint32_t SystemColor(int index) { return GetSysColor(index); }

Handle CreateToolTips(Handle form) {
    TheOwnClass().Ready();
    // The form is the owner of this popup, so the system destroys it together with the form.
    // TTS_NOPREFIX keeps an ampersand in the text as it is.
    HWND tips =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, AsWindow(form), nullptr, ThisModule(), nullptr);
    return AsHandle(tips);
}

void SetToolTip(Handle tips, Handle form, Handle control, const std::string& text) {
    if (tips == 0 || control == 0) return;
    const std::string shown = ToScreen(text);
    TOOLINFOA info{};
    // The structure's first, shorter size, which older common controls accept as well.
    info.cbSize = TTTOOLINFOA_V1_SIZE;
    // The tool is named by the control's window handle, and the tooltip window watches that
    // control's mouse messages itself, so nothing has to be relayed.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = AsWindow(form);
    info.uId = static_cast<UINT_PTR>(control);
    // Removing first makes a repeated call replace the text instead of adding a second tool, and
    // an empty text just removes it. Form and control together identify the tool, so later calls
    // must pass the same form.
    SendMessageA(AsWindow(tips), TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    if (shown.empty()) return;
    info.lpszText = const_cast<char*>(shown.c_str());
    SendMessageA(AsWindow(tips), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

// Shows the menu and waits for the choice. Returns the index of the chosen entry, or -1 when the
// menu was dismissed or could not be made.
int TrackMenu(Handle owner, const std::vector<MenuEntry>& entries, int screenX, int screenY) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string text = ToScreen(entries[i].Caption);
        // The tab puts the shortcut in the menu's right-hand column; it is display text and makes
        // no key work.
        if (!entries[i].ShortCut.empty()) text += "\t" + entries[i].ShortCut;
        // Identifiers start at 1, because TrackPopupMenu returns 0 when nothing was chosen. The
        // first entry comes back as 1 and is returned as 0.
        AppendMenuA(menu, MF_STRING | (entries[i].Enabled ? 0 : MF_GRAYED), i + 1, text.c_str());
    }
    // Unless the owner is in the foreground, the menu does not close when the user clicks
    // elsewhere. The empty message posted after the menu belongs to the same rule: it makes the
    // owner's queue turn over once, so that the next menu stays open.
    SetForegroundWindow(AsWindow(owner));
    const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screenX,
                                                       screenY, 0, AsWindow(owner), nullptr));
    DestroyMenu(menu);
    PostMessageA(AsWindow(owner), WM_NULL, 0, 0);
    return chosen - 1;
}

}  // namespace quarnet::win32ui
