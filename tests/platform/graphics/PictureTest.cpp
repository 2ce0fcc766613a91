/*
 * Checks that pictures saved to a temporary folder load back through TPicture with the right
 * graphic class and size, that a BMP's size can be read from its headers, and that palettes are
 * released. Each test builds its input with TestPicture, so no sample files are needed. The
 * palette test compares a live count from before and after its objects exist.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

// TPicture picks the reader by extension, whatever the letter case.
TEST(Picture, LoadsBmpAndJpegByExtension) {
    quarnet::test::TempFolder dir;
    auto picture = testsupport::TestPicture(31, 17);
    picture->SaveToFile((dir / "a.BMP").string());
    TJPEGImage jpeg;
    jpeg.Assign(*picture);
    jpeg.SaveToFile((dir / "b.jpeg").string());
    jpeg.SaveToFile((dir / "c.JPG").string());

    TPicture p;
    p.LoadFromFile((dir / "a.BMP").string());
    EXPECT_STREQ(p.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(p.Width(), 31);
    for (const char* name : {"b.jpeg", "c.JPG"}) {
        p.LoadFromFile((dir / name).string());
        EXPECT_STREQ(p.Graphic()->ClassName(), "TJPEGImage");
        EXPECT_EQ(p.Height(), 17);
    }
    // A BMP under a JPEG name is not a JPEG: the picture ends up empty.
    picture->SaveToFile((dir / "d.jpg").string());
    // The same TPicture still held the JPEG from the loop, so the null graphic and zero width show
    // that a failed load drops the earlier picture.
    EXPECT_THROW(p.LoadFromFile((dir / "d.jpg").string()), EJPEG);
    EXPECT_EQ(p.Graphic(), nullptr);
    EXPECT_EQ(p.Width(), 0);
}

TEST(Picture, SizeFromHeadersAlone) {
    quarnet::test::TempFolder dir;
    auto picture = testsupport::TestPicture(300, 2, pf8bit);
    picture->SaveToFile((dir / "wide.bmp").string());
    const auto bytes = testsupport::ReadFile(dir / "wide.bmp");
    int w = 0, h = 0;
    ASSERT_TRUE(quarnet::ReadBMPSize(bytes.data(), 54, w, h));  // headers only, no colour table
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 2);
    // The file header takes 14 bytes and the info header 40, so 40 bytes end inside the info
    // header.
    EXPECT_FALSE(quarnet::ReadBMPSize(bytes.data(), 40, w, h));
}

TEST(Picture, NoPaletteLeaks) {
    // Comparing with a starting count keeps palettes already alive elsewhere from mattering. The
    // inner block destroys its objects before the second reading.
    const int before = quarnet::LivePaletteCount();
    {
        auto picture = testsupport::TestPicture(16, 16, pf8bit);
        TPicture p;
        p.Bitmap().Assign(*picture);
        (void)p.Bitmap().GetPalette();
        TJPEGImage jpeg;
        jpeg.Assign(p.Bitmap());
        TMemoryStream stream;
        jpeg.SaveToStream(stream);
    }
    EXPECT_EQ(quarnet::LivePaletteCount(), before);
}
