/*
 * Checks that a resolution or size set on the global Screen is what GetDeviceCaps then reports for
 * a context from GetDC. Screen is shared by the whole process, so a changed value stays for later
 * tests unless it is set back.
 */
#include "platform/system/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Screen, DefaultsToNinetySixDpiUnlessTheEnvironmentSaysOtherwise) {
    // The test runs without QUARNET_DPI unless the caller sets one.
    const char* env = std::getenv("QUARNET_DPI");
    const int expected = env != nullptr ? std::atoi(env) : 96;
    EXPECT_EQ(Screen->PixelsPerInch(), expected);
    HDC dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), expected);
    ReleaseDC(0, dc);
}

TEST(Screen, SettingsReachTheDeviceContext) {
    // Kept for the end of the test: it need not be 96, since the environment can give another
    // start value.
    const int dpi = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(120);
    Screen->SetSize(1280, 1024);
    HDC dc = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc + 1, LOGPIXELSX), 0);  // not a context
    ReleaseDC(0, dc);
    Screen->SetPixelsPerInch(0);  // ignored
    EXPECT_EQ(Screen->PixelsPerInch(), 120);
    Screen->SetPixelsPerInch(dpi);
    Screen->SetSize(1024, 768);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    Screen->SetCursor(crDefault);
}

}  // namespace
