// The object model: colour tables, ownership and unlinking, registries,
// versions, and the image's screen size rules.
#include <gtest/gtest.h>

#include "GIFTestSupport.h"
#include "gif/GIFMessages.h"

namespace msg = quarnet::gif;

// Each request is rounded up to one of the capacities 16, 32, 64 and so on, and capped at 256, the
// largest table a GIF can hold. A request of 17 therefore gives 32, and 300 gives 256. Entries
// holds three bytes per colour for the whole capacity, so a capacity of 16 means 48 bytes whatever
// Count says.
TEST(GIFColorMap, ReserveGrowsInSteps) {
    struct Case {
        int Request, Capacity;
    };
    for (Case c : {Case{10, 16}, Case{16, 16}, Case{17, 32}, Case{33, 64}, Case{300, 256}}) {
        TGIFLocalColorMap map(nullptr);
        map.Reserve(c.Request);
        EXPECT_EQ(map.Capacity, c.Capacity) << c.Request;
        EXPECT_EQ(map.Entries.size(), static_cast<std::size_t>(c.Capacity) * 3);
    }
    TGIFLocalColorMap map(nullptr);
    // 40 rounds up to 64. A fresh map asked for 20 would get 32, so the 64 seen afterwards proves
    // that the second call left the storage alone.
    map.Reserve(40);
    map.Reserve(20);  // never shrinks
    EXPECT_EQ(map.Capacity, 64);
}

TEST(GIFColorMap, ColorAtOutsideTheTable) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.WarningHandler = [&](const void*, int severity, const std::string& m) {
        EXPECT_EQ(severity, 1);
        warnings.push_back(m);
    };
    TGIFColorMap& map = image.Header.GlobalColors;
    // Twelve bytes make four entries, so the valid indexes are 0 to 3 and the index 300 used below
    // is outside the table.
    const std::uint8_t rgb[] = {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TReadOnlyMemoryStream stream(rgb, sizeof rgb);
    map.LoadFromStream(stream, 4);
    EXPECT_EQ(map.ColorAt(1), RGB(1, 2, 3));
    // A bad index is not fatal while the table has entries: the caller gets the colour of entry 0,
    // and one warning of severity 1 is raised. The valid lookup before it adds nothing to the
    // warnings.
    EXPECT_EQ(map.ColorAt(300), RGB(10, 20, 30));
    EXPECT_EQ(warnings, std::vector<std::string>{msg::sInvalidColorIndex});
    // With no entries left there is no first colour to fall back on, so even index 0 throws
    // instead of warning.
    map.Reset();
    try {
        map.ColorAt(0);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), msg::sColorTableEmpty);
    }
}

TEST(GIFColorMap, PaletteHandleAndAssign) {
    TGIFLocalColorMap map(nullptr);
    // An empty map yields a null handle, so callers have to test for null before they use the
    // palette.
    EXPECT_EQ(map.CreatePaletteHandle(), nullptr);
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    TReadOnlyMemoryStream stream(rgb, sizeof rgb);
    map.LoadFromStream(stream, 2);
    HPALETTE palette = map.CreatePaletteHandle();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(PaletteSize(palette), 2);
    EXPECT_EQ(palette->Entries[1], (TPaletteEntry{4, 5, 6, 4}));
    // The caller owns the handle and has to delete it; the map keeps its own entries, which the
    // copy below still reads.
    DeletePalette(palette);
    TGIFLocalColorMap copy(nullptr);
    copy.Assign(map);
    EXPECT_EQ(copy.Count, 2);
    EXPECT_EQ(copy.Entries, map.Entries);
}

TEST(GIFSubImage, ActiveColorMapPrefersLocalThenGlobal) {
    TGIFImage image;
    auto* frame = new TGIFSubImage(&image);
    image.ImageList.Add(frame);
    EXPECT_EQ(&frame->ActiveColorMap(), &frame->LocalColors);  // both empty
    // Storage is reserved before Count is raised, since Count is a plain field and setting it
    // allocates nothing. Here a table counts as present as soon as its Count is above zero, and a
    // local table wins over the global one.
    image.Header.GlobalColors.Reserve(2);
    image.Header.GlobalColors.Count = 2;
    EXPECT_EQ(&frame->ActiveColorMap(), &image.Header.GlobalColors);
    frame->LocalColors.Reserve(2);
    frame->LocalColors.Count = 2;
    EXPECT_EQ(&frame->ActiveColorMap(), &frame->LocalColors);
}

TEST(GIFSubImage, ItemsUnlinkThemselves) {
    TGIFImage image;
    auto* frame = new TGIFSubImage(&image);
    image.ImageList.Add(frame);
    auto* first = new TGIFGraphicControlExtension(frame);
    auto* second = new TGIFGraphicControlExtension(frame);
    frame->ExtensionList.Add(first);
    frame->ExtensionList.Add(second);
    // Adding the second control extension does not displace the first: ControlExtension still
    // points at the one added earlier.
    EXPECT_EQ(frame->ControlExtension, first);
    first->SetTransparentFlag(true);
    EXPECT_TRUE(frame->HasTransparency);

    delete first;  // clears transparency and the control extension, leaves the list
    EXPECT_FALSE(frame->HasTransparency);
    // The second control extension is still in the list but is not promoted, so ControlExtension
    // can be null while such an extension exists.
    EXPECT_EQ(frame->ControlExtension, nullptr);
    ASSERT_EQ(frame->ExtensionList.Count(), 1);
    EXPECT_EQ(frame->ExtensionList.ItemAt(0), second);

    frame->Width = 3;
    frame->Height = 2;
    frame->AllocPixels();
    // 3 x 2 pixels at one byte each are charged to the image. Deleting the frame has to give the 6
    // back, because the image's pixel budget is measured against this total.
    EXPECT_EQ(image.PixelsHeld, 6u);
    delete frame;  // leaves the image's list
    EXPECT_EQ(image.FrameCount(), 0);
    EXPECT_EQ(image.PixelsHeld, 0u);
}

TEST(GIFSubImage, TransparentIndexMustBeInTheTable) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.WarningHandler = [&](const void*, int, const std::string& m) { warnings.push_back(m); };
    auto* frame = new TGIFSubImage(&image);
    image.ImageList.Add(frame);
    // Four local entries make 0 to 3 the legal transparent indexes. Setting 3 is accepted
    // silently, while 4 is stored as 0 and raises a single warning. The extension finds the table
    // through the frame it was constructed with.
    frame->LocalColors.Reserve(4);
    frame->LocalColors.Count = 4;
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->ExtensionList.Add(gce);
    gce->SetTransparentIndex(3);
    EXPECT_EQ(gce->GetTransparentIndex(), 3);
    gce->SetTransparentIndex(4);
    EXPECT_EQ(gce->GetTransparentIndex(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{msg::sInvalidColorIndex});
}

TEST(GIFSubImage, BlankAndEnsurePixels) {
    TGIFImage image;
    // This frame lives on the stack and is not put in the image's list. It is declared after the
    // image, so it is destroyed first, while the image it points to still exists.
    TGIFSubImage frame(&image);
    EXPECT_TRUE(frame.IsBlank());
    try {
        frame.EnsurePixels();
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), msg::sImageEmpty);
    }
    // EnsurePixels takes the buffer size from Width and Height, which is why it threw while both
    // were unset. 4 x 1 now gives four bytes, one per pixel.
    frame.Width = 4;
    frame.Height = 1;
    frame.EnsurePixels();
    EXPECT_FALSE(frame.IsBlank());
    EXPECT_EQ(frame.PixelDataSize, 4u);
}

TEST(GIFRegistries, LabelsAndIdentifiers) {
    EXPECT_EQ(ExtensionRegistry().FindByLabel(0xF9), &TGIFGraphicControlExtension::ClassInfo);
    EXPECT_EQ(ExtensionRegistry().FindByLabel(0x01), &TGIFTextExtension::ClassInfo);
    EXPECT_EQ(ExtensionRegistry().FindByLabel(0xFE), &TGIFCommentExtension::ClassInfo);
    EXPECT_EQ(ExtensionRegistry().FindByLabel(0xFF), &TGIFApplicationExtension::ClassInfo);
    // A label without a registered class gives null, not a catch-all class. The two loop
    // identifiers below share one class, and the match is exact: a single lower-case letter in
    // either half is enough to miss.
    EXPECT_EQ(ExtensionRegistry().FindByLabel(0x02), nullptr);
    EXPECT_EQ(AppExtensionRegistry().FindByIdentifier(std::string("ANIMEXTS1.0")), &TGIFAppExtNSLoop::ClassInfo);
    EXPECT_EQ(AppExtensionRegistry().FindByIdentifier(std::string("NETSCAPE2.0")), &TGIFAppExtNSLoop::ClassInfo);
    EXPECT_EQ(AppExtensionRegistry().FindByIdentifier(std::string("animexts1.0")), nullptr);
    EXPECT_EQ(AppExtensionRegistry().FindByIdentifier(std::string("ANIMEXTs1.0")), nullptr);
}

TEST(GIFVersions, HeaderAndFrames) {
    TGIFImage image;
    EXPECT_EQ(image.Header.RequiredVersion(), fv87a);
    image.Header.AspectRatio = 49;
    EXPECT_EQ(image.Header.RequiredVersion(), fv89a);
    // The aspect ratio goes back to zero first, so that the sorted global table alone has to raise
    // the version to 89a.
    image.Header.AspectRatio = 0;
    image.Header.GlobalColors.IsSorted = true;
    EXPECT_EQ(image.Header.RequiredVersion(), fv89a);

    TGIFSubImage frame(&image);
    EXPECT_EQ(frame.RequiredVersion(), fv87a);
    // One extension in the list is enough to lift the frame from 87a to 89a.
    frame.ExtensionList.Add(new TGIFCommentExtension(&frame));
    EXPECT_EQ(frame.RequiredVersion(), fv89a);
    EXPECT_STREQ(GIFVersionText(fv87a), "87a");
    EXPECT_STREQ(GIFVersionText(fv89a), "89a");
}

TEST(GIFImageModel, DefaultsAndScreenSize) {
    TGIFImage image;
    EXPECT_EQ(image.RenderOptions.Bits(), 0x060F);
    EXPECT_EQ(image.ReductionMethod, rdNetscapeCube);
    EXPECT_EQ(image.QuantizeBits, 8);
    EXPECT_EQ(image.DitherMethod, dtNearest);
    EXPECT_EQ(image.DataCoding, cdLZW);
    EXPECT_EQ(image.PlaybackSpeed, 100);
    EXPECT_EQ(image.BackdropColor, clNone);
    EXPECT_TRUE(image.GetEmpty());
    // An empty image's screen flags are those of no table at all.
    EXPECT_EQ(image.Header.ScreenFlags, 0x77);

    auto* frame = new TGIFSubImage(&image);
    frame->Left = 5;
    frame->Width = 10;
    frame->Top = 1;
    frame->Height = 3;
    image.ImageList.Add(frame);
    // The frame reaches to 5 + 10 = 15 across and 1 + 3 = 4 down, so 15 x 4 is the smallest screen
    // that still contains it. One less in either direction is refused.
    image.SetWidth(15);
    image.SetHeight(4);
    EXPECT_EQ(image.GetWidth(), 15);
    try {
        image.SetWidth(14);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), msg::sImageWidthTooSmall);
    }
    try {
        image.SetHeight(3);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), msg::sImageHeightTooSmall);
    }
    // A refused setter changes nothing: the last accepted size is still in place.
    EXPECT_EQ(image.GetWidth(), 15);
    EXPECT_EQ(image.GetHeight(), 4);
    // GIF stores the screen size in 16-bit words, so 70000 cannot be represented. That is reported
    // as a range error, a different exception from the one for a frame that no longer fits.
    EXPECT_THROW(image.SetWidth(70000), ERangeError);
}
