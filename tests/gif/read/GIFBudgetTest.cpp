// The object budget (frames, extensions, warnings per load), the off-screen
// pixel budget, and rendering that builds no more screen-sized bitmaps than
// it must.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "GIFTestSupport.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

using namespace gif_test;
namespace msg = quarnet::gif;

namespace {

// count blank frames of 4 bytes each: an empty comment, then a zero byte
// (which ends the frame's extensions with a warning).
Bytes BlankFrames(int count) {
    // The trailer closes the file after the last frame. A count of 10 gives 10 frames and 10
    // warnings, so the frame and warning budget tests can share this builder.
    Bytes file = Header(1, 1);
    for (int i = 0; i < count; ++i) Put(file, {0x21, 0xFE, 0, 0});
    Put(file, {0x3B});
    return file;
}

// Runs setUp before the load, so budgets set there apply to the whole of it. A GIFException ends
// up as text in Error instead of escaping, and the image is returned either way, which lets
// callers look at the frames kept after a refusal.
Loaded LoadWith(const Bytes& bytes, const std::function<void(TGIFImage&)>& setUp) {
    Loaded result;
    setUp(*result.Image);
    result.Image->WarningHandler = [&result](const void*, int, const std::string& message) {
        result.Warnings.push_back(message);
    };
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    try {
        result.Image->LoadFromStream(stream);
    } catch (const GIFException& e) {
        result.Error = e.Message();
    }
    // The handler refers to the local result, so it must be cleared before result leaves this
    // function and the reference could dangle.
    result.Image->WarningHandler = nullptr;
    return result;
}

// One frame of constant pixels at (left, top) on a width x height screen.
Bytes OneFrame(int screenWidth, int screenHeight, int left, int top, int width, int height) {
    Bytes file = Header(screenWidth, screenHeight);
    Descriptor(file, left, top, width, height);
    // The cast makes the product a size_t before it is multiplied. Equal pixels code into long
    // runs, so even a large frame comes from little data.
    Append(file, EncodeLZW(std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 1), 2));
    Put(file, {0x3B});
    return file;
}

}  // namespace

TEST(GIFObjectBudget, FramesPastTheLimitFailTheLoadAndTheFramesBeforeStay) {
    struct Case {
        int Frames;
        bool Refused;
    };
    // 10 frames sit exactly at the limit and pass, 11 is the first count refused, and 500 shows
    // that the load stops at the limit however many frames follow.
    for (const Case c : {Case{10, false}, Case{11, true}, Case{500, true}}) {
        SCOPED_TRACE(c.Frames);
        Loaded l = LoadWith(BlankFrames(c.Frames), [](TGIFImage& image) { image.ObjectBudget.Frames = 10; });
        if (c.Refused) {
            // The message names the limit and not the file's count, so 11 and 500 frames give the
            // same text.
            EXPECT_EQ(l.Error, std::string(msg::sTooManyFrames) + ": more than 10 frames per image");
            EXPECT_EQ(l.Image->FrameCount(), 10);
        } else {
            EXPECT_EQ(l.Error, "");
            EXPECT_EQ(l.Image->FrameCount(), 10);
        }
    }
}

TEST(GIFObjectBudget, ExtensionsCountOverAllFrames) {
    // Three frames of four comments each: 12 extensions.
    Bytes file = Header(1, 1);
    for (int frame = 0; frame < 3; ++frame) {
        for (int e = 0; e < 4; ++e) Put(file, {0x21, 0xFE, 1, 'a' + e, 0});
        Descriptor(file, 0, 0, 1, 1);
        Append(file, EncodeLZW({0}, 2));
    }
    Put(file, {0x3B});
    Loaded fits = LoadWith(file, [](TGIFImage& image) { image.ObjectBudget.Extensions = 12; });
    EXPECT_EQ(fits.Error, "");
    EXPECT_EQ(fits.Image->FrameCount(), 3);

    // The twelfth extension is the last comment of the third frame. It is refused before that
    // frame is complete, so the first two frames stay.
    Loaded refused = LoadWith(file, [](TGIFImage& image) { image.ObjectBudget.Extensions = 11; });
    EXPECT_EQ(refused.Error, std::string(msg::sTooManyExtensions) + ": more than 11 extensions per image");
    EXPECT_EQ(refused.Image->FrameCount(), 2);

    // A second load counts afresh.
    TGIFImage image;
    image.ObjectBudget.Extensions = 12;
    // The same image object loads twice. If the count carried over, the second round would reach
    // 24 against a limit of 12 and throw.
    for (int round = 0; round < 2; ++round) {
        TReadOnlyMemoryStream stream(file.data(), file.size());
        EXPECT_NO_THROW(image.LoadFromStream(stream));
    }
}

TEST(GIFObjectBudget, WarningsPastTheLimitAreCountedInOneLastWarning) {
    struct Case {
        int Frames;  // one "Invalid extension introducer" each
        int Limit;
        std::vector<std::string> Tail;  // the last warnings seen
        std::size_t Seen;
    };
    const std::string invalid = msg::sInvalidExtensionIntroducer;
    // Warnings up to the limit arrive one by one, and one summary follows if there were more: 250
    // against a limit of 100 gives 100 + 1 = 101 seen, with 150 in the summary. At the exact limit
    // there is no summary, and a limit of 0 leaves the summary alone.
    for (const Case& c :
         {Case{5, 5, {invalid, invalid}, 5}, Case{6, 5, {invalid, "and 1 more warnings"}, 6},
          Case{250, 100, {invalid, "and 150 more warnings"}, 101}, Case{3, 0, {"and 3 more warnings"}, 1}}) {
        SCOPED_TRACE(c.Frames);
        Loaded l = LoadWith(BlankFrames(c.Frames), [&](TGIFImage& image) { image.ObjectBudget.Warnings = c.Limit; });
        EXPECT_EQ(l.Error, "");
        ASSERT_EQ(l.Warnings.size(), c.Seen);
        // Compares backwards from the last warning, so Tail needs to hold just the end of the
        // list. The size check above must come first and be fatal, because it ensures there are at
        // least as many warnings as Tail has entries.
        EXPECT_TRUE(std::equal(c.Tail.rbegin(), c.Tail.rend(), l.Warnings.rbegin()));
    }
    // A load that fails reports its count too.
    Bytes cut = BlankFrames(20);
    cut.pop_back();          // the trailer
    Put(cut, {0x21, 0x02});  // an unknown extension label
    // The 20 blank frames give 20 warnings before the load fails: 4 pass, 16 are counted, and the
    // summary makes the fifth seen.
    Loaded failed = LoadWith(cut, [](TGIFImage& image) { image.ObjectBudget.Warnings = 4; });
    EXPECT_EQ(failed.Error, msg::sUnknownExtension);
    ASSERT_EQ(failed.Warnings.size(), 5u);
    EXPECT_EQ(failed.Warnings.back(), "and 16 more warnings");
}

TEST(GIFObjectBudget, WarningsOutsideALoadAreNotCounted) {
    TGIFImage image;
    image.ObjectBudget.Warnings = 1;
    int seen = 0;
    image.WarningHandler = [&seen](const void*, int, const std::string&) { ++seen; };
    // Five warnings against a limit of 1 reach the handler one for one, because no load is
    // running.
    for (int i = 0; i < 5; ++i) image.ReportWarning(&image, 1, "a warning of a writer");
    EXPECT_EQ(seen, 5);
}

TEST(GIFPixelBudget, PixelsOutsideTheScreenAreBudgeted) {
    struct Case {
        const char* Name;
        int ScreenWidth, ScreenHeight, Left, Top, Width, Height;
        bool Refused;
    };
    // A budget of 100 pixels outside the screen.
    const Case cases[] = {
        {"wholly off-screen, above", 10, 10, 50, 50, 11, 10, true},
        {"wholly off-screen, at the limit", 10, 10, 50, 50, 10, 10, false},
        {"inside", 10, 10, 0, 0, 10, 9, false},
        {"half outside: 100 off", 10, 10, 0, 0, 20, 10, false},
        {"half outside: 110 off", 10, 10, 0, 0, 21, 10, true},
        {"the screen's size placed off it renders whole", 30, 30, 1000, 1000, 30, 30, false},
        {"a screen of 0: all off", 0, 0, 0, 0, 10, 11, true},
    };
    // Just the part of a frame outside the screen is charged: 20 x 10 on a 10 x 10 screen leaves
    // 200 - 100 = 100, which fits, and 21 x 10 leaves 110, which does not. The 30 x 30 frame has
    // 900 pixels off its screen and still loads, being the exception for frames of the screen's
    // size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = OneFrame(c.ScreenWidth, c.ScreenHeight, c.Left, c.Top, c.Width, c.Height);
        Loaded l = LoadWith(file, [](TGIFImage& image) { image.PixelBudget.OffScreenPixels = 100; });
        if (c.Refused) {
            // rfind from position 0 is a test for a prefix, so the details after the message text
            // are left open.
            EXPECT_EQ(l.Error.rfind(msg::sFrameOffScreen, 0), 0u) << l.Error;
            // A refused frame must not leave its pixels on the account.
            EXPECT_EQ(l.Image->PixelsOffScreenHeld, 0u);
        } else {
            EXPECT_EQ(l.Error, "");
        }
    }
    // Frames together: two frames of 60 off-screen pixels each.
    Bytes two = Header(10, 10);
    for (int i = 0; i < 2; ++i) {
        // Left 10 is the first column past a screen 10 wide, so all 60 pixels are outside. The
        // second frame would bring the sum to 120, over the budget of 100, and the first stays
        // with its 60.
        Descriptor(two, 10, 0, 6, 10);
        Append(two, EncodeLZW(std::vector<std::uint8_t>(60, 1), 2));
    }
    Loaded l = LoadWith(two, [](TGIFImage& image) { image.PixelBudget.OffScreenPixels = 100; });
    EXPECT_EQ(l.Error.rfind(msg::sFrameOffScreen, 0), 0u);
    EXPECT_EQ(l.Image->FrameCount(), 1);
    EXPECT_EQ(l.Image->PixelsOffScreenHeld, 60u);
    l.Image->Reset();
    EXPECT_EQ(l.Image->PixelsOffScreenHeld, 0u);
}

TEST(GIFPixelBudget, FramesMayHoldOnlySoManyPixelsPerByteOfData) {
    // Frames of zero size take the screen's (100 x 100) from 12 bytes each.
    Bytes repeated = Header(100, 100);
    for (int i = 0; i < 40; ++i) {
        Descriptor(repeated, 0, 0, 0, 0);
        // A code size byte and then the terminator at once: the frame holds a full screen of
        // pixels although no pixel is coded.
        Put(repeated, {2, 0});
    }
    Put(repeated, {0x3B});
    const std::uint64_t bytes = repeated.size();
    // The share: 32 pixels a byte, 3 a screen pixel, and the base.
    struct Case {
        std::uint64_t Base;
        int Frames;  // frames kept
        bool Refused;
    };
    const std::uint64_t screen = std::uint64_t{100} * 100;
    const std::uint64_t fixed = 32 * bytes + 3 * screen;
    // Each frame holds 10000 pixels. A base of 400000 covers all 40 by itself. The second base
    // makes the allowance exactly 100000, so the tenth frame fits and the eleventh does not. With
    // no base, 40 * 12 + 1 bytes and the header allow a little over 45000, enough for four frames
    // but not five.
    for (const Case& c : {Case{400000, 40, false}, Case{10 * screen - fixed, 10, true}, Case{0, 4, true}}) {
        SCOPED_TRACE(c.Base);
        Loaded l = LoadWith(repeated, [&](TGIFImage& image) { image.PixelBudget.StreamPixelsBase = c.Base; });
        EXPECT_EQ(l.Image->FrameCount(), c.Frames);
        if (c.Refused)
            EXPECT_EQ(l.Error, std::string(msg::sFramesTooLargeForData) + ": 100 x 100 pixels more than the " +
                                   std::to_string(c.Frames * screen) + " held exceed the " +
                                   std::to_string(fixed + c.Base) + " pixels allowed for " + std::to_string(bytes) +
                                   " bytes of data and a 100 x 100 screen");
        else
            EXPECT_EQ(l.Error, "");
    }
    // A flat frame the size of its screen, from a few bytes, is a picture.
    const Bytes flat = OneFrame(1000, 1000, 0, 0, 1000, 1000);
    // Even without a base the screen's share is 3 * 1000000 pixels, three times what the frame
    // needs.
    Loaded one = LoadWith(flat, [](TGIFImage& image) { image.PixelBudget.StreamPixelsBase = 0; });
    EXPECT_EQ(one.Error, "");
    EXPECT_EQ(one.Image->PixelsHeld, 1000000u);
}

TEST(GIFPixelBudget, ImportsAreNotHeldToTheReadingBudgets) {
    // An import places its frame before it sizes the screen, and has no
    // stream.
    TBitmap picture(40, 30, pf24bit);
    TGIFImage image;
    // The picture has 40 * 30 = 1200 pixels, so either budget would refuse it if imports were
    // charged like frames read from a stream.
    image.PixelBudget.OffScreenPixels = 10;
    image.PixelBudget.StreamPixelsBase = 0;
    image.PixelBudget.PixelsPerStreamByte = 0;
    EXPECT_NO_THROW(image.Assign(picture));
    EXPECT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.GetWidth(), 40);
}

namespace {
// Flattens a bitmap to three colour bytes a pixel, so that bitmaps of different formats can be
// compared. The fourth byte is dropped, so alpha differences go unseen. The size is not part of
// the result either: 2 x 3 and 3 x 2 pixels of one colour compare equal, so callers that need the
// size must check it themselves.
std::vector<std::uint8_t> AllBytes(const TBitmap& bitmap) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.GetWidth()) * 4);
        quarnet::ReadRowBGRA(bitmap, y, 0, bitmap.GetWidth(), row.data());
        for (std::size_t i = 0; i < row.size(); i += 4) bytes.insert(bytes.end(), {row[i], row[i + 1], row[i + 2]});
    }
    return bytes;
}

// A frame of noise with a 4-colour local table.
Bytes NoiseFrame(int screenWidth, int screenHeight, int left, int top, int width, int height) {
    Bytes file = Header(screenWidth, screenHeight);
    // In 0x81 the high bit announces a local colour table and the low bits, 1, give its size as 2
    // to the power 1 + 1 = 4 colours, which is the 12 bytes that follow.
    Descriptor(file, left, top, width, height, 0x81);
    Put(file, {200, 10, 10, 10, 200, 10, 10, 10, 200, 250, 250, 0});
    Append(file, EncodeLZW(Noise(static_cast<std::size_t>(width) * height, 4, 7), 2));
    Put(file, {0x3B});
    return file;
}
}  // namespace

TEST(GIFRender, StretchRenderedDrawsWhatTheRenderedBitmapWouldGive) {
    struct Case {
        const char* Name;
        int ScreenWidth, ScreenHeight, Left, Top, Width, Height;
    };
    const Case cases[] = {
        {"frame inside the screen", 97, 61, 13, 7, 40, 30},
        {"frame crossing the right and bottom edges", 80, 50, 60, 35, 40, 30},
        {"frame wholly off the screen", 64, 48, 100, 100, 20, 20},
        {"frame of the screen's size, placed off it", 50, 40, 70, 70, 50, 40},
        {"frame larger than the screen", 30, 20, 0, 0, 45, 33},
    };
    // The bitmaps drawn on are 30 x 24, so these cover a target inside, one past the right and
    // bottom edges, one that also starts left of the bitmap, and one far larger than it.
    const TRect targets[] = {Rect(0, 0, 17, 11), Rect(0, 0, 40, 25), Rect(-5, 3, 31, 29), Rect(0, 0, 120, 90)};
    for (const Case& c : cases) {
        const Bytes file = NoiseFrame(c.ScreenWidth, c.ScreenHeight, c.Left, c.Top, c.Width, c.Height);
        for (const TRect& rect : targets) {
            SCOPED_TRACE(std::string(c.Name) + ", target " + std::to_string(rect.Right - rect.Left) + " wide");
            Loaded expected = Load(file);
            ASSERT_EQ(expected.Error, "");
            TBitmap want(30, 24, pf24bit);
            quarnet::StretchBitmap(*expected.Image->GetRenderedBitmap(), want, rect, want.Canvas().ClipRect());

            // A second load keeps the two ways apart: drawing must not find a picture that
            // GetRenderedBitmap left behind on the same image.
            Loaded direct = Load(file);
            TBitmap got(30, 24, pf24bit);
            direct.Image->StretchRendered(got, rect, got.Canvas().ClipRect());
            EXPECT_EQ(AllBytes(got), AllBytes(want));
            EXPECT_EQ(direct.Image->BitmapCache, nullptr) << "nothing screen-sized is kept";
        }
    }
}

TEST(GIFRender, AssignToABitmapGivesTheRenderedPictureWithoutCachingIt) {
    for (const bool fills : {false, true}) {
        SCOPED_TRACE(fills ? "frame fills the screen" : "frame inside the screen");
        const Bytes file = fills ? NoiseFrame(40, 30, 0, 0, 40, 30) : NoiseFrame(90, 70, 11, 9, 40, 30);
        Loaded cached = Load(file);
        TBitmap* rendered = cached.Image->GetRenderedBitmap();
        ASSERT_NE(rendered, nullptr);

        Loaded fresh = Load(file);
        // Starts with another size and format than the picture's, so the checks below show that
        // Assign replaces both.
        TBitmap bitmap(3, 3, pf8bit);
        int changes = 0;
        bitmap.OnChange = [&changes](TGraphic&) { ++changes; };
        bitmap.Assign(*fresh.Image);
        EXPECT_EQ(fresh.Image->BitmapCache, nullptr);
        EXPECT_GE(changes, 1);
        EXPECT_EQ(bitmap.GetWidth(), rendered->GetWidth());
        EXPECT_EQ(bitmap.GetHeight(), rendered->GetHeight());
        EXPECT_EQ(bitmap.GetPixelFormat(), rendered->GetPixelFormat());
        // Equal bytes mean equal pictures here because width and height were compared first.
        EXPECT_EQ(AllBytes(bitmap), AllBytes(*rendered));

        // With a cached picture the copy is of the cache.
        TBitmap again;
        again.Assign(*cached.Image);
        EXPECT_EQ(AllBytes(again), AllBytes(*rendered));
    }
}
