#include <gtest/gtest.h>

#include <limits>

#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"

// A row longer than an int can address used to wrap to a tiny allocation
// while the bitmap kept its claimed width.
TEST(Bitmap, RowsTooLongForAnIntAreRefused) {
    TBitmap bitmap(1, 1, pf32bit);
    EXPECT_THROW(bitmap.SetSize(1 << 30, 1), EOutOfResources);
    EXPECT_EQ(bitmap.GetWidth(), 1);
    TBitmap wide(1, 1, pf24bit);
    EXPECT_THROW(wide.SetSize(0x7FFFFFFF, 1), EOutOfResources);
}

// A host may move a window to any int: corners wrap as 32-bit numbers (no
// signed overflow, which the sanitizers would stop), and the sides stay.
TEST(Rect, BoundsNearTheEndsOfIntKeepTheirSides) {
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    const struct {
        int Left, Top, Width, Height, Right, Bottom;
    } cases[] = {
        {Max, 0, 640, 480, Min + 639, 480},
        {0, Max, 1, 1, 1, Min},
        {Min, Min, -1, -2, Max, Max - 1},
        {Max, Max, Max, Max, -2, -2},
    };
    for (const auto& c : cases) {
        const TRect r = Bounds(c.Left, c.Top, c.Width, c.Height);
        EXPECT_EQ(r.Right, c.Right);
        EXPECT_EQ(r.Bottom, c.Bottom);
        EXPECT_EQ(r.Width(), c.Width);
        EXPECT_EQ(r.Height(), c.Height);
    }
}
