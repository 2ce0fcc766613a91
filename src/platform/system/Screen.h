// Screen facts and mouse pointers.
//
// Use:
//   int dpi = Screen->PixelsPerInch();        // 96 unless set otherwise
//   Screen->SetCursor(crHourGlass);           // screen-wide pointer
//   HDC dc = GetDC(0); int x = GetDeviceCaps(dc, LOGPIXELSX); ReleaseDC(0, dc);
//
// Headless defaults: 96 dpi, 1024 x 768 pixels, 32 bits per pixel. The
// environment sets other values at load (QUARNET_DPI=120,
// QUARNET_SCREEN=1280x1024); a host's `dpi N` command calls
// SetPixelsPerInch before it creates windows.
#pragma once

#include "platform/system/Messages.h"

// Pointer shapes, numbered as the class library numbers them.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

class TScreen {
public:
    TScreen();
    int PixelsPerInch() const { return pixelsPerInch_; }
    // Values below 1 are ignored.
    void SetPixelsPerInch(int dpi);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height);  // sides below 1 are ignored
    int BitsPerPixel() const { return bitsPerPixel_; }
    void SetBitsPerPixel(int bits);
    // The screen-wide pointer; crDefault lets each control's own show.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }

private:
    int pixelsPerInch_ = 96;
    int width_ = 1024;
    int height_ = 768;
    int bitsPerPixel_ = 32;
    TCursor cursor_ = crDefault;
};

// The one screen of the process.
extern TScreen* const Screen;

// A screen device context: the headless layer has one, for the screen.
using HDC = std::uintptr_t;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

HDC GetDC(HWND window);  // the screen's context for any window
int ReleaseDC(HWND window, HDC dc);
// 0 for an unknown context or index.
int GetDeviceCaps(HDC dc, int index);
