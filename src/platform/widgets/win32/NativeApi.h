// The Windows calls the native controls make, behind plain types. Only
// NativeApi.cpp includes <windows.h>: its names (HWND, MulDiv, GetDC, ...)
// are the widget layer's own too, so the two never meet in one file.
//
// Every control window reaches a Sink: the notifications its parent gets
// (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR...) and what happens to
// the window itself (keys, the mouse, the cursor, painting) are handed to
// the sink of the window they are about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::win32ui {

using Handle = std::uintptr_t;  // HWND or HDC, 0 for none

enum class Kind { Static, Edit, Memo, CheckBox, UpDown, Panel, Splitter, Image, Button, ListBox, ComboBox };

struct Style {
    Kind Kind = Kind::Static;
    int Alignment = 0;      // text: 0 left, 1 right, 2 centre
    bool LeftText = false;  // check box: text left of the box
    bool TabStop = false;
    bool Visible = true;
    bool Enabled = true;
    // The control's name, kept by the caller for the window's life; tools
    // and tests in the process read it from the window's "QuarnetName"
    // property.
    const char* Name = nullptr;
};

struct Colors {
    bool Set = false;
    std::uint32_t Back = 0;  // COLORREF
    std::uint32_t Text = 0;
};

// Notification codes as the system numbers them.
inline constexpr int Clicked = 0;           // BN_CLICKED
inline constexpr int EditChanged = 0x300;   // EN_CHANGE
inline constexpr int SelectionChanged = 1;  // LBN_SELCHANGE, CBN_SELCHANGE
inline constexpr int DoubleClicked = 2;     // LBN_DBLCLK

class Sink {
public:
    virtual ~Sink() = default;
    virtual void Command(int code) { (void)code; }
    // UDN_DELTAPOS; true keeps the native position (the control moves it).
    virtual bool DeltaPos(int delta) {
        (void)delta;
        return false;
    }
    // Owner-drawn and own-class windows: paint the whole client area.
    virtual void Paint(Handle dc, int width, int height, bool pressed) {
        (void)dc;
        (void)width;
        (void)height;
        (void)pressed;
    }
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // The system cursor to show (IDC_... number), 0 for the class's own.
    virtual int CursorId() { return 0; }
    // A key pressed in the window; true when it was taken.
    virtual bool Key(int virtualKey, bool shift) {
        (void)virtualKey;
        (void)shift;
        return false;
    }
    virtual void ContextMenu(int screenX, int screenY) {
        (void)screenX;
        (void)screenY;
    }
    virtual void SplitterDrag(int delta) { (void)delta; }
    virtual Colors ColorsFor() { return {}; }
    // The form's window became the active one.
    virtual void Activated() {}
    // The form's window was moved or sized (by a person or the system), or
    // its frame changed: its outer rectangle on the screen and its frame
    // (outer minus client size).
    virtual void Placed(int left, int top, int width, int height, int frameWidth, int frameHeight) {
        (void)left;
        (void)top;
        (void)width;
        (void)height;
        (void)frameWidth;
        (void)frameHeight;
    }
    // The window is gone (its parent was destroyed).
    virtual void Destroyed() {}
};

// Makes the control window on parent; 0 when the system refuses.
Handle CreateControl(Handle parent, const Style& style, const std::string& text, int left, int top, int width,
                     int height, Sink* sink);
void DestroyControl(Handle window);
// The form's own window: its children's notifications reach their sinks,
// and the form's sink paints its background and gets its context menu.
void HookForm(Handle form, Sink* sink);
void UnhookForm(Handle form);
// The frame of a form's window, as its border style describes it.
enum class Frame { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWindow };
void SetFormFrame(Handle form, Frame frame);
// The window's frame: outer minus client size where the client area is not
// empty, otherwise what the system adds to a client area of its style
// (AdjustWindowRectEx).
void MeasureFrame(Handle form, int& width, int& height);

void Move(Handle window, int left, int top, int width, int height);
void SetParentWindow(Handle window, Handle parent);
void SetText(Handle window, const std::string& text);
std::string GetText(Handle window);
void Enable(Handle window, bool enabled);
void Show(Handle window, bool visible);
void SetFont(Handle window, const std::string& name, int height, bool bold, bool italic, bool underline, int charset);
void SetCheck(Handle window, bool checked);
void SetUpDown(Handle window, int low, int high, int position, Handle buddy);
void SetItems(Handle window, bool combo, const std::vector<std::string>& items, int selected);
int Selection(Handle window, bool combo);
// Repaints now (the class library's Repaint) or when the system gets to it.
void Invalidate(Handle window, bool now);
// Repaints a control of the system's own that draws itself into a given
// context (WM_PRINTCLIENT) now, without an update region and a paint
// cycle: the same pixels at once, for a label the run shows each picture's
// name in (each step of a paint cycle is a round trip to Wine's server).
void PaintNow(Handle window);
// Paints a window of our own class at once through its sink, as its paint
// message would, and takes it off the system's list of windows to paint:
// false (nothing done) when it is not on the screen.
bool PaintOwnNow(Handle window);
void Focus(Handle window);
// Whether the keyboard focus lies in one of the window's children.
bool FocusWithin(Handle window);
// Hands a key to the form window's own key handling (WM_KEYDOWN).
void SendKeyToForm(Handle form, int virtualKey);
bool KeyHeld(int virtualKey);

// Painting helpers for Sink::Paint.
// A check box in design pixels: the box 13 pixels (less in a lower
// window), the window's text and font beside it, the focus around the text.
void DrawCheckBox(Handle dc, Handle window, int width, int height, bool checked, bool leftText, bool enabled,
                  const Colors& colors);
// Top-down 32-bit pixels (B, G, R, x), stride bytes per row.
void DrawPixels(Handle dc, int left, int top, int width, int height, const std::uint8_t* pixels, int stride);
std::uint32_t SystemColor(int index);

// Tool tips for the form's controls.
Handle CreateToolTips(Handle form);
void SetToolTip(Handle tips, Handle form, Handle control, const std::string& text);

// A popup menu at a screen point; returns the chosen entry's index, -1 for
// none.
struct MenuEntry {
    std::string Caption;
    std::string ShortCut;
    bool Enabled = true;
};
int TrackMenu(Handle owner, const std::vector<MenuEntry>& entries, int screenX, int screenY);

}  // namespace quarnet::win32ui
