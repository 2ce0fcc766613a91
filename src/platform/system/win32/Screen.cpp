// Screen facts from the system (GetDeviceCaps of the screen's context).
#include "platform/system/Screen.h"

#include "platform/system/win32/Api.h"

namespace {

namespace api = quarnet::win32;

TScreen& TheScreen() {
    static TScreen screen;
    return screen;
}

}  // namespace

TScreen* const Screen = &TheScreen();

TScreen::TScreen() {
    const api::Handle dc = api::ScreenContext();
    if (dc == 0) return;
    SetPixelsPerInch(api::DeviceCaps(dc, LOGPIXELSX));
    SetSize(api::DeviceCaps(dc, HORZRES), api::DeviceCaps(dc, VERTRES));
    SetBitsPerPixel(api::DeviceCaps(dc, BITSPIXEL));
    api::ReleaseScreenContext(dc);
}

void TScreen::SetPixelsPerInch(int dpi) {
    if (dpi > 0) pixelsPerInch_ = dpi;
}

void TScreen::SetSize(int width, int height) {
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
}

void TScreen::SetBitsPerPixel(int bits) {
    if (bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32)
        bitsPerPixel_ = bits;
}

// Every window's context is the screen's here: the module only asks for
// screen facts.
HDC GetDC(HWND /*window*/) { return api::ScreenContext(); }

int ReleaseDC(HWND /*window*/, HDC dc) { return api::ReleaseScreenContext(dc); }

int GetDeviceCaps(HDC dc, int index) { return dc == 0 ? 0 : api::DeviceCaps(dc, index); }
