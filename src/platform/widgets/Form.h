// TForm: a top-level window of the headless layer.
//
// A form without a parent registers itself with the message layer
// (platform/system/Messages.h) when it is made, so SendMessage and
// BroadcastMessage reach its virtual WndProc; it unregisters when it is
// deleted. WndProc's default (call it first from an override, like the
// class library's inherited WndProc) answers 0 and handles WM_KEYDOWN (key
// handling below), WM_CLOSE (Close), WM_SHOWWINDOW, and WM_LBUTTONDOWN/UP
// (a click on the control under the point, when both hit it). An error raised while
// the form handles a message goes to Application->HandleException, as a
// window procedure of the class library reports it, and does not reach the
// sender.
//
// Outer size and client size: Width/Height include a non-client frame that
// depends on BorderStyle. Headless it is a constant (bsNone 0; bsSingle/
// bsDialog 3 px each side and a 19 px caption: +6 x +25; bsSizeable 4 px
// and caption: +8 x +27; tool windows 3 px and a 15 px caption: +6 x +21).
// Where the form has a real window, the window is made with the frame its
// BorderStyle describes and the system's measure of it replaces the
// constant (SetFrameSize), so the client area is the real one under any
// frame metrics, dpi or theme. Children lie in the client area and follow
// ClientWidth/ClientHeight.
//
// Life: Show() makes the form visible (OnShow each time it becomes visible),
// Hide() hides it (OnHide). Close() asks CloseQuery (OnCloseQuery may refuse),
// then OnClose chooses the close action (caHide by default: Hide; caFree:
// Release). Release() deletes the form right after the message being handled
// (Application's deferred actions); `delete form` works at any time outside
// the form's own handlers. OnDestroy runs first in the destructor, while the
// form's components are still whole; a derived class's own members are
// already gone by then, so handlers only touch the form as a TForm. A derived
// destructor that could be reached by a message while it runs calls
// DetachWindow() first.
//
// Keys: PressKey(key, shift) (and WM_KEYDOWN, shift state in lParam bits,
// see Keys.h) first goes to the popup menu: an enabled item whose ShortCut
// matches is clicked and the key ends there, as menu keys come first in the
// class library. Otherwise OnKeyDown gets it when KeyPreview is on.
// Release() needs the application's deferred actions to run: they run after
// the outermost SendMessage/BroadcastMessage; a host that changes things
// outside a message calls Application->ProcessMessages() afterwards.
//
// Where the system has real windows (the Windows backend of quarnet_system),
// the form's place, outer size, caption and visibility are the real
// window's: each change is handed on as it is made.
//
// Every live form is known by its handle: FindForm(handle) is null once the
// form is gone, which is how deferred work avoids touching a deleted form.
#pragma once

#include <string>

#include "platform/system/Messages.h"
#include "platform/widgets/Controls.h"

class TPopupMenu;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poDefault, poScreenCenter };

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }

    HWND Handle() const { return handle_; }
    // Leaves the message layer (idempotent): no message reaches the form
    // afterwards. The destructor does it anyway.
    void DetachWindow();
    static TForm* FindForm(HWND handle);

    // The window procedure. Overrides call TForm::WndProc first.
    virtual void WndProc(TMessage& message);
    // Runs WndProc for one message the way the message layer does (errors
    // reported, not thrown); returns the result.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);  // keeps the client size
    int NonClientWidth() const override;
    int NonClientHeight() const override;
    // The real window's frame (outer minus client size), as the system
    // measures it. keepClient: the window grows or shrinks around the client
    // area (a new frame); otherwise the outer size stays and the children
    // follow the client area's change.
    void SetFrameSize(int width, int height, bool keepClient);

    void SetVisible(bool visible) override;
    void BringToFront();
    // Visible and brought to the front (the system's show with activation).
    void ShowWindow() {
        Show();
        BringToFront();
    }
    // Counts BringToFront calls, for hosts and tests.
    int FrontCount() const { return frontCount_; }

    // Returns whether the form was closed (hidden or released).
    bool Close();
    virtual bool CloseQuery();
    // Deletes the form once the current message has been handled.
    void Release();
    // Runs OnDestroy, letting its error through, then deletes the form (also
    // when OnDestroy failed). `delete` instead reports such an error through
    // Application->HandleException, since a destructor cannot throw.
    void Free();
    bool Released() const { return released_; }

    // Client size, positions, sizes and fonts of all controls times M / D.
    void ScaleBy(int numerator, int denominator) override;
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int v) { pixelsPerInch_ = v; }

    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    // Returns true when something handled the key.
    bool PressKey(WORD key, TShiftState shift = 0);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    // The innermost visible control at a point of the client area, or null.
    TControl* ControlAt(int x, int y) const;

    // The control that has the keyboard focus (null: the form itself).
    TControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TControl* control) { activeControl_ = control; }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }

    void SetBounds(int left, int top, int width, int height) override;
    // The system moved or sized the real window (a user's drag): the form
    // takes those bounds without placing the window again.
    void PlacedBySystem(int left, int top, int width, int height);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;
    std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;

protected:
    // The default handling of every message (the class library's
    // DefaultHandler plus the few messages above).
    void DefaultHandler(TMessage& message);
    // The caption goes to the system's window too.
    void TextChanged() override;

private:
    class Receiver;
    Receiver* receiver_ = nullptr;
    HWND handle_ = 0;
    TFormBorderStyle borderStyle_ = bsSizeable;
    int frameWidth_ = -1;  // -1: the constants of the border style
    int frameHeight_ = -1;
    bool keyPreview_ = false;
    TPopupMenu* popupMenu_ = nullptr;
    TControl* activeControl_ = nullptr;
    TControl* pressed_ = nullptr;  // under the last WM_LBUTTONDOWN
    TPosition position_ = poDesigned;
    int pixelsPerInch_ = 96;
    int frontCount_ = 0;
    bool released_ = false;
    bool destroyRan_ = false;
    void RunOnDestroy();
};
