#include <gtest/gtest.h>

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
