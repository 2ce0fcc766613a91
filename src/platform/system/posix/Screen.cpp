/*
 * Supplies the headless screen: the constructor takes resolution and size from the environment,
 * and the device-context functions report what the TScreen object holds at the time of the call.
 * One constant handle stands for the context of any window, so nothing is allocated or freed.
 */
#include "platform/system/Screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A positive whole number, or 0 for anything else.
int PositiveNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The upper bound also rejects overflow, where strtol returns LONG_MAX.
    if (end == text || value <= 0 || value > 100000) return 0;
    return static_cast<int>(value);
}

constexpr HDC ScreenDC = 0x5C1E;

}  // namespace

TScreen::TScreen() {
    if (int dpi = PositiveNumber(std::getenv("QUARNET_DPI")); dpi > 0) pixelsPerInch_ = dpi;
    // "WIDTHxHEIGHT"
    if (const char* size = std::getenv("QUARNET_SCREEN"); size != nullptr) {
        const char* x = std::strchr(size, 'x');
        if (x != nullptr) {
            const std::string w(size, x);
            const int width = PositiveNumber(w.c_str());
            const int height = PositiveNumber(x + 1);
            // Both sides must be valid or neither is taken: "1280x" yields height 0 and leaves
            // 1024 x 768.
            if (width > 0 && height > 0) {
                width_ = width;
                height_ = height;
            }
        }
    }
}

HDC GetDC(HWND /*window*/) { return ScreenDC; }

int ReleaseDC(HWND /*window*/, HDC dc) { return dc == ScreenDC ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
    if (dc != ScreenDC) return 0;
    switch (index) {
        case HORZRES: return Screen->Width();
        case VERTRES: return Screen->Height();
        case BITSPIXEL: return Screen->BitsPerPixel();
        case PLANES: return 1;
        case LOGPIXELSX:
        case LOGPIXELSY: return Screen->PixelsPerInch();
        default: return 0;
    }
}
