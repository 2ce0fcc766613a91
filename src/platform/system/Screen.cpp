// The one screen of the process and what both backends set on it; the
// backend's TScreen constructor reads the facts (posix/, win32/).
#include "platform/system/Screen.h"

namespace {

TScreen& TheScreen() {
    static TScreen screen;
    return screen;
}

}  // namespace

TScreen* const Screen = &TheScreen();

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
