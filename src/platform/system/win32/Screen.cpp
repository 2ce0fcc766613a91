// Screen facts from the system (GetDeviceCaps of the screen's context).
#include "platform/system/Screen.h"

#include "platform/system/win32/Api.h"

namespace {

namespace api = quarnet::win32;

}  // namespace

TScreen::TScreen() {
    const api::Handle dc = api::ScreenContext();
    if (dc == 0) return;
    SetPixelsPerInch(api::DeviceCaps(dc, LOGPIXELSX));
    SetSize(api::DeviceCaps(dc, HORZRES), api::DeviceCaps(dc, VERTRES));
    SetBitsPerPixel(api::DeviceCaps(dc, BITSPIXEL));
    api::ReleaseScreenContext(dc);
}

// Every window's context is the screen's here: the module only asks for
// screen facts.
HDC GetDC(HWND /*window*/) { return api::ScreenContext(); }

int ReleaseDC(HWND /*window*/, HDC dc) { return api::ReleaseScreenContext(dc); }

int GetDeviceCaps(HDC dc, int index) { return dc == 0 ? 0 : api::DeviceCaps(dc, index); }
