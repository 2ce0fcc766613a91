// The thumbnail maker: sizes, names, copies, conversions, and the file
// helpers of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

#include "TestSupport.h"
#include "gallery/ConverterMark.h"
#include "gallery/Gallery.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GallerySettings.h"
#include "gallery/GifThumb.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/Thumb.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

namespace quarnet::test {
namespace {

// Pins how a picture becomes a thumbnail, from the arithmetic of sizes and names up to whole runs
// over real files. The first tests call plain functions on numbers and strings. Those on ThumbTest
// write pictures into a working folder, let MakeThumb, ConvertToJPEG or Run handle them, and
// compare the files on disk with the TImgInfo row or the finished page. Changes to settings_ or
// the view come before the call they should affect. Tests that expect a file in Thumb from a
// direct MakeThumb call create that folder first; tests of Run leave it to the run.
struct ShrinkCase {
    std::int32_t W, H, ThumbW, ThumbH;
};
// A failing case names itself in the test's output.
void PrintTo(const ShrinkCase& c, std::ostream* out) {
    *out << c.W << "x" << c.H << " -> " << c.ThumbW << "x" << c.ThumbH;
}

class ShrinkSizeTable : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkSizeTable, GivesTheThumbnailSize) {
    // The maximum comes from freshly built settings, so the expected sizes in the table hold for
    // the default of 300 and must be worked out again if that default changes.
    const std::int32_t max = TGallerySettings().MaxThumbSize;
    const ShrinkCase c = GetParam();
    std::int32_t w = c.W, h = c.H;
    // ShrinkSize divides at least once, so the check has to come first: without it 299 by 299
    // would come out as 211 by 211.
    if (IsTooBig(w, h, max)) ShrinkSize(w, h, max);
    EXPECT_EQ(w, c.ThumbW);
    EXPECT_EQ(h, c.ThumbH);
}

// Both sides are divided by about 1.414 and cut to whole numbers after each step, not once at the
// end: 640 goes 452, 319, 225, while a single division by the combined factor would give 226. The
// rows 424 and 425 sit on either side of the limit, since 425 lands on exactly 300 and stops
// there. In the last row the width of 1 is cut to 0.
INSTANTIATE_TEST_SUITE_P(DefaultMaximum, ShrinkSizeTable,
                         ::testing::Values(ShrinkCase{300, 200, 212, 141}, ShrinkCase{299, 299, 299, 299},
                                           ShrinkCase{424, 100, 299, 70}, ShrinkCase{425, 100, 300, 70},
                                           ShrinkCase{640, 480, 225, 168}, ShrinkCase{800, 600, 282, 211},
                                           ShrinkCase{1024, 768, 255, 190}, ShrinkCase{1600, 1200, 281, 211},
                                           ShrinkCase{1, 300, 0, 212}));

// The check counts a side equal to the maximum as too big, whereas ShrinkSize stops once a side
// has come down to it. That is why a picture 300 wide is reduced although a thumbnail may be 300
// wide. With a maximum of 0 even an empty picture is too big.
TEST(IsTooBig, SideEqualToMaximumIsTooBig) {
    EXPECT_FALSE(IsTooBig(299, 299, 300));
    EXPECT_TRUE(IsTooBig(300, 1, 300));
    EXPECT_TRUE(IsTooBig(1, 300, 300));
    EXPECT_FALSE(IsTooBig(0, 0, 300));
    EXPECT_TRUE(IsTooBig(0, 0, 0));
}

TEST(ShrinkSize, DividesAtLeastOnceAndEndsForEveryMaximum) {
    std::int32_t w = 10, h = 10;
    ShrinkSize(w, h, TGallerySettings().MaxThumbSize);  // already small: still one division
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    // A side that has reached 0 shrinks no further, so it stays above a negative maximum however
    // often it is divided. The loop therefore needs an end of its own, or these calls would hang.
    for (std::int32_t max : {0, -1, -300, std::numeric_limits<std::int32_t>::min()}) {
        w = std::numeric_limits<std::int32_t>::max();
        h = 5;
        ShrinkSize(w, h, max);  // must return
        EXPECT_EQ(w, 0) << max;
        EXPECT_EQ(h, 0) << max;
    }
}

// The extension starts at the last dot and comes back in lower case with that dot, or as an empty
// string when there is none. ChangeToJpg replaces just that part and leaves the case of the rest
// alone.
TEST(PictureNames, ExtensionsAndJpgNames) {
    EXPECT_EQ(LowerExtensionOf("PHOTO.JPG"), ".jpg");
    EXPECT_EQ(LowerExtensionOf("a.b.Bmp"), ".bmp");
    EXPECT_EQ(LowerExtensionOf("photo"), "");
    EXPECT_EQ(LowerExtensionOf("\xC3\x84.GIF"), ".gif");
    EXPECT_EQ(ChangeToJpg("Pic.BMP"), "Pic.jpg");
    EXPECT_EQ(ChangeToJpg("photo"), "photo.jpg");
    EXPECT_EQ(ChangeToJpg("a.b.bmp"), "a.b.jpg");
    // A dot in a folder name starts no extension: cutting at the last dot of the whole path would
    // give "my.jpg" and lose the file name.
    EXPECT_EQ(ChangeToJpg("my.thumbs/t_a"), "my.thumbs/t_a.jpg");
    // The module's pictures, which the write guard protects: .bmp, .gif and
    // .jpg in any case, not the extensions only the command line reads.
    const std::pair<const char*, bool> pictures[] = {
        {"a.bmp", true},  {"B.GIF", true}, {"c.Jpg", true},      {"d.jpeg", false},
        {"e.png", false}, {"jpg", false},  {"f.jpg.txt", false}, {"g.", false},
    };
    for (const auto& [name, picture] : pictures) EXPECT_EQ(IsPictureName(name), picture) << name;
}

// The number stays through a later change of the extension, so every
// number gives another name.
TEST(PictureNames, SuffixesBeforeTheExtensionOfTheLastPart) {
    const struct {
        const char* File;
        const char* Numbered;
    } cases[] = {
        {"t_a.bmp", "t_a-2.bmp"}, {"Thumb/t_a.b.jpg", "Thumb/t_a.b-2.jpg"},
        {"photo", "photo-2"},     {"Th.umb/t_a", "Th.umb/t_a-2"},
        {".bmp", "-2.bmp"},       {"Thumb/x/.bmp", "Thumb/x/-2.bmp"},
    };
    for (const auto& c : cases) {
        // The number goes before the last dot of the last path part. A name that is nothing but an
        // extension, such as ".bmp", gets the number at its very front.
        EXPECT_EQ(WithSuffix(c.File, 2), c.Numbered) << c.File;
        // Suffix 0 stands for no suffix, so a caller can count up from 0 and try the plain name
        // first.
        EXPECT_EQ(WithSuffix(c.File, 0), c.File) << c.File;
        // A number placed after the extension would be lost here: "t_a.bmp-2" and "t_a.bmp-3"
        // would both turn into "t_a.jpg".
        EXPECT_NE(ChangeToJpg(WithSuffix(c.File, 2)), ChangeToJpg(WithSuffix(c.File, 3))) << c.File;
    }
}

using ThumbTest = GalleryTest;

// The sizes lie at and around multiples of 8192, where a copy made in blocks ends with a full, a
// short or an empty last read. Size 0 must still leave an empty target file.
TEST_F(ThumbTest, CopyFileBytesCopiesEverySizeExactly) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{8191}, std::size_t{8192}, std::size_t{16384},
                             std::size_t{16385}, std::size_t{100000}}) {
        std::string bytes(size, '\0');
        // Neighbouring bytes differ (7, 138, 13 and so on), so a byte lost or doubled shifts the
        // pattern and shows in the comparison.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        WriteFile("source.bin", bytes);
        CopyFileBytes("source.bin", "copy.bin");
        EXPECT_EQ(ReadFile("copy.bin"), bytes) << size;
    }
}

// The target has to be cut to the new length; otherwise "short" would be followed by the remaining
// 49995 bytes of the old file.
TEST_F(ThumbTest, CopyFileBytesOverwritesLongerTarget) {
    WriteFile("source.bin", "short");
    WriteFile("copy.bin", std::string(50000, 'x'));
    CopyFileBytes("source.bin", "copy.bin");
    EXPECT_EQ(ReadFile("copy.bin"), "short");
}

TEST_F(ThumbTest, CopyFileBytesErrorOneAndTwo) {
    try {
        CopyFileBytes("missing.jpg", "copy.jpg");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.what(), "Error 1");
    }
    // The source is opened before the target is created, so a missing source leaves no empty file
    // behind.
    EXPECT_FALSE(Exists("copy.jpg"));
    WriteFile("source.bin", "x");
    try {
        CopyFileBytes("source.bin", "no-folder/copy.jpg");
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_STREQ(e.what(), "Error 2");
    }
}

TEST_F(ThumbTest, CopyFileBytesOntoItsOwnSourceIsErrorTwoAndKeepsThePicture) {
    WriteFile("pic.jpg", "picture bytes");
    // A hard link is the same file under an unrelated name, so comparing paths cannot find it out.
    // The copy has to recognise the file itself, and do so before it empties the target.
    ASSERT_EQ(::link("pic.jpg", "other name.jpg"), 0);
    for (const char* target : {"pic.jpg", "./pic.jpg", "other name.jpg"}) {
        try {
            CopyFileBytes("pic.jpg", target);
            ADD_FAILURE() << target;
        } catch (const EFCreateError& e) {
            EXPECT_STREQ(e.what(), "Error 2");
        }
        EXPECT_EQ(ReadFile("pic.jpg"), "picture bytes") << target;
    }
    // A thumbnail folder "." without prefix names every small picture itself.
    settings_.ThumbDir = ".";
    // Folder "." and an empty prefix give the target "./pic.jpg". The text is no real JPEG, so it
    // counts as 0 by 0, is not too big, and takes the way of the plain copy, which must then
    // refuse.
    settings_.ThumbPrefix = "";
    RecordingView view;
    TImgInfo info;
    EXPECT_THROW(MakeThumb("pic.jpg", info, view, Inputs()), EFCreateError);
    EXPECT_EQ(ReadFile("pic.jpg"), "picture bytes");
}

TEST_F(ThumbTest, CopyFileBytesFailsOnWriteError) {
    // A file system of 8 KiB: the copy of 20000 bytes cannot fit.
    std::filesystem::create_directory("disk");
    // The mount is tried only as root, because the first condition already decides for other
    // users. A failed mount skips the test too, since on a roomy disk the copy would simply
    // succeed.
    if (::geteuid() != 0 || ::mount("tmpfs", "disk", "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    WriteFile("source.bin", std::string(20000, 'a'));
    try {
        CopyFileBytes("source.bin", "disk/copy.bin");
        ADD_FAILURE() << "a copy that could not be written was taken as done";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC);
    }
    // The part that did fit must be removed after the error, or a later reader would take the cut
    // file for a finished thumbnail.
    EXPECT_TRUE(std::filesystem::is_empty("disk")) << "a copy cut short was left";
    ::umount2("disk", MNT_DETACH);
}

TEST_F(ThumbTest, CopyFileBytesFailsOnReadError) {
    // Reading a process's memory at address 0 fails with an I/O error.
    if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc";
    try {
        // Opening this file works and the first read fails, so the error must come out of the copy
        // loop. A loop that took a failed read for the end of the file would report success with
        // an empty copy.
        CopyFileBytes("/proc/self/mem", "copy.bin");
        FAIL() << "a copy that could not be read was taken as done";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.ErrorCode, 0);
    }
}

// A JPEG below the maximum is copied byte for byte. The prefix goes before the file name, which
// keeps its case and extension, and the row gives the same 30 by 20 for picture and thumbnail.
TEST_F(ThumbTest, SmallJpegIsCopiedUnderPrefixedName) {
    CopyFile(DataFile("small.jpg"), "PHOTO.JPG");
    std::filesystem::create_directory("Thumb");
    settings_.ThumbPrefix = "small-";
    RecordingView view;
    TImgInfo info;
    MakeThumb("PHOTO.JPG", info, view, Inputs());
    EXPECT_EQ(ReadFile("Thumb/small-PHOTO.JPG"), ReadFile("PHOTO.JPG"));
    EXPECT_EQ(info.ThumbName, "Thumb/small-PHOTO.JPG");
    EXPECT_EQ(info.LinkName, "PHOTO.JPG");
    EXPECT_EQ(info.Width, 30);
    EXPECT_EQ(info.Height, 20);
    EXPECT_EQ(info.ThumbWidth, 30);
    EXPECT_EQ(info.ThumbHeight, 20);
}

TEST_F(ThumbTest, LargeJpegIsReducedNotCopied) {
    CopyFile(DataFile("big.jpg"), "big.jpg");
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("big.jpg", info, view, Inputs());
    int w = 0, h = 0;
    JPEGSize("Thumb/t_big.jpg", w, h);
    EXPECT_EQ(w, 226);
    EXPECT_EQ(h, 141);
    EXPECT_EQ(info.ThumbWidth, 226);
    EXPECT_EQ(info.ThumbHeight, 141);
    EXPECT_NE(ReadFile("Thumb/t_big.jpg"), ReadFile("big.jpg"));
    // The reduction keeps the picture: the gradient runs from blue at the top
    // to yellow at the bottom.
    TJPEGImage thumb;
    thumb.LoadFromFile("Thumb/t_big.jpg");
    const TBitmap& bitmap = thumb.Bitmap();
    // The two rows checked lie near the top and the bottom of the 141, so a thumbnail that is
    // upside down, blank or has red and blue swapped fails one of the comparisons.
    EXPECT_GT(GetBValue(bitmap.GetPixel(100, 2)), GetRValue(bitmap.GetPixel(100, 2)));
    EXPECT_GT(GetRValue(bitmap.GetPixel(100, 138)), GetBValue(bitmap.GetPixel(100, 138)));
}

// A BMP leaves two files: Pic.jpg in full size, which the row links, and the reduced thumbnail.
// The height goes 480, 339, 239, 168 in the same three steps as the width.
TEST_F(ThumbTest, BmpGetsConvertedFileAndJpegThumbnail) {
    WriteBMP("Pic.BMP", 640, 480);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("Pic.BMP", info, view, Inputs());
    int w = 0, h = 0;
    JPEGSize("Pic.jpg", w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    JPEGSize("Thumb/t_Pic.jpg", w, h);
    EXPECT_EQ(w, 225);
    EXPECT_EQ(h, 168);
    EXPECT_EQ(info.LinkName, "Pic.jpg");
    EXPECT_EQ(info.ThumbName, "Thumb/t_Pic.jpg");
    EXPECT_EQ(info.ThumbWidth, 225);
    EXPECT_EQ(info.ThumbHeight, 168);
    EXPECT_EQ(view.Events, 1);  // the converter lets events through once
}

// Although 100 by 100 needs no reduction, the thumbnail is named .jpg, so copying the BMP bytes
// would put the wrong format under that name. With conversion off the row links the BMP itself.
TEST_F(ThumbTest, SmallBmpIsDrawnIntoJpegNeverCopied) {
    WriteBMP("small.bmp", 100, 100);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    view.Convert2JPEG = false;
    TImgInfo info;
    MakeThumb("small.bmp", info, view, Inputs());
    int w = 0, h = 0;
    JPEGSize("Thumb/t_small.jpg", w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(info.LinkName, "small.bmp");
    EXPECT_FALSE(Exists("small.jpg"));
}

// The width of 1 shrinks to 0, but a JPEG cannot be 0 pixels wide. The file is therefore written
// with one column, while the row keeps the calculated 0.
TEST_F(ThumbTest, ZeroSideIsWrittenOnePixelWideRowKeepsZero) {
    WriteBMP("line.bmp", 1, 300);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("line.bmp", info, view, Inputs());
    EXPECT_EQ(info.ThumbWidth, 0);
    EXPECT_EQ(info.ThumbHeight, 212);
    int w = 0, h = 0;
    JPEGSize("Thumb/t_line.jpg", w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 212);
}

// With a maximum of 0 no picture counts as small, so c.jpg is reduced too instead of being copied.
// The files hold one pixel, and the page shows the calculated 0 by 0.
TEST_F(ThumbTest, MaximumZeroReducesEveryPictureToZeroAndStillWritesIt) {
    WriteBMP("a.bmp", 50, 40);
    CopyFile(DataFile("big.jpg"), "b.jpg");
    CopyFile(DataFile("small.jpg"), "c.jpg");
    settings_.MaxThumbSize = 0;
    RecordingView view;
    Run(view);
    for (const char* thumb : {"Thumb/t_a.jpg", "Thumb/t_b.jpg", "Thumb/t_c.jpg"}) {
        int w = 0, h = 0;
        JPEGSize(thumb, w, h);
        EXPECT_EQ(w, 1) << thumb;
        EXPECT_EQ(h, 1) << thumb;
    }
    const std::string page = Page();
    EXPECT_NE(page.find(R"(width="0" height="0" src="Thumb/t_a.jpg")"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(width="0" height="0" src="Thumb/t_c.jpg")"), std::string::npos) << page;
}

TEST_F(ThumbTest, NegativeMaximumEndsTheRun) {
    WriteBMP("a.bmp", 50, 40);
    CopyFile(DataFile("small.jpg"), "c.jpg");
    settings_.MaxThumbSize = -5;
    RecordingView view;
    Run(view);
    // Both pictures must be reported as done: a reduction that waited for a side to fall to -5
    // would hang on the first one.
    EXPECT_EQ(view.Done.size(), 2u);
    EXPECT_NE(Page().find(R"(width="0" height="0" src="Thumb/t_c.jpg")"), std::string::npos);
}

// A JPEG that cannot be loaded does not stop the run. It counts as 0 by 0, which is below the
// maximum, so its bytes are copied as they are.
TEST_F(ThumbTest, UnloadableJpegIsCopiedAsZeroByZero) {
    WriteFile("broken.jpg", "this is not a JPEG file");
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("broken.jpg", info, view, Inputs());
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(info.Height, 0);
    EXPECT_EQ(info.ThumbWidth, 0);
    EXPECT_EQ(info.ThumbHeight, 0);
    EXPECT_EQ(ReadFile("Thumb/t_broken.jpg"), "this is not a JPEG file");
}

TEST_F(ThumbTest, SmallJpegIsNotDecoded) {
    // A header that names 40 by 30 pixels, followed by damaged scan data: the
    // picture is copied, so its pixels are never needed.
    std::string bytes = ReadFile(DataFile("small.jpg"));
    // FF DA is the JPEG marker that starts the scan. The segments before it, among them the one
    // with the picture's size, stay whole when the file is cut.
    const auto scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    bytes.resize(scan + 20);
    WriteFile("cut.jpg", bytes);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("cut.jpg", info, view, Inputs());
    EXPECT_EQ(info.Width, 30);
    EXPECT_EQ(info.Height, 20);
    EXPECT_EQ(ReadFile("Thumb/t_cut.jpg"), bytes);
}

// Unlike a BMP, a GIF keeps its extension in the thumbnail's name, in the case it was written.
TEST_F(ThumbTest, GifThePreviewCannotLoadIsCopiedByteForByte) {
    // Not a GIF file at all: the preview stays empty, so the picture counts
    // 0 by 0, is not too big, and is copied as its own thumbnail.
    const std::string bytes = "not a GIF, only named like one";
    WriteFile("Logo.GIF", bytes);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("Logo.GIF", info, view, Inputs());
    EXPECT_EQ(ReadFile("Thumb/t_Logo.GIF"), bytes);
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(info.Height, 0);
    EXPECT_EQ(info.ThumbWidth, 0);
    EXPECT_EQ(info.ThumbHeight, 0);
    EXPECT_EQ(info.ThumbName, "Thumb/t_Logo.GIF");
    EXPECT_EQ(info.LinkName, "Logo.GIF");
}

TEST_F(ThumbTest, GifIsMeasuredByLoadingItAsTheWindowDoes) {
    // The header names 299 by 16, but the frame's code size cannot be read:
    // the window's preview fails to load it, so the run without a window
    // counts it 0 by 0 too, and copies it.
    const std::string gif = std::string(
        "GIF89a\x2b\x01\x10\x00\x80\x00\x00\0\0\0\xff\xff\xff"
        ",\0\0\0\0\x2b\x01\x10\x00\x00\x0d\x02\x44\x01\x00;",
        35);
    // The bytes contain zeros, so the length of 35 is passed above; a plain C string would end at
    // the first of them.
    WriteFile("strip.gif", gif);
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("strip.gif", info, view, Inputs());
    // A size of 299 by 16 would lead to a copy as well, so the zeros in the row are what tells a
    // failed load from a header that was merely read.
    EXPECT_EQ(info.Width, 0);
    EXPECT_EQ(info.Height, 0);
    EXPECT_EQ(ReadFile("Thumb/t_strip.gif"), gif);
}

TEST_F(ThumbTest, LargeGifIsDecodedOnceForPreviewAndThumbnail) {
    const std::string sample = std::string(QUARNET_TEST_DATA) + "/../../samples/pictures/gradient-640.gif";
    CopyFile(sample, "wide.gif");
    std::filesystem::create_directory("Thumb");
    // The file goes away once the preview has it: the thumbnail must come
    // from what the preview decoded, not from a second read.
    struct OneRead : RecordingView {
        void PreviewLoadFromFile(const std::string& name) override {
            RecordingView::PreviewLoadFromFile(name);
            // The rename follows the real load, so the preview succeeds and a second attempt to
            // open the name would fail.
            std::filesystem::rename(name, name + ".away");
        }
    } view;
    TImgInfo info;
    MakeThumb("wide.gif", info, view, Inputs());
    EXPECT_EQ(info.Width, 640);
    EXPECT_EQ(info.ThumbWidth, 225);
    EXPECT_EQ(view.DecodeCount(), 1);
    // A reduced GIF is written as a GIF again, not as a JPEG under a .gif name; the first six
    // bytes are the format's signature.
    EXPECT_EQ(ReadFile("Thumb/t_wide.gif").substr(0, 6), "GIF87a");
}

// The row is filled with old values first to show that MakeThumb clears them. The picture is still
// measured, so its width is there even though no thumbnail is made.
TEST_F(ThumbTest, DoThumbsOffLeavesJpegAndGifNamesEmpty) {
    CopyFile(DataFile("small.jpg"), "a.jpg");
    RecordingView view;
    view.DoThumbs = false;
    TImgInfo info;
    info.LinkName = "left over";
    info.ThumbWidth = 99;
    MakeThumb("a.jpg", info, view, Inputs());
    EXPECT_EQ(info.LinkName, "");
    EXPECT_EQ(info.ThumbName, "");
    EXPECT_EQ(info.ThumbWidth, 0);
    EXPECT_EQ(info.Width, 30);
}

// A photo.jpg that the converter did not write survives the conversion of
// photo.bmp, and the row links the BMP picture.
TEST_F(ThumbTest, ForeignJpegBesideBmpIsNeverOverwritten) {
    WriteBMP("photo.bmp", 64, 48);
    // The JPEG put beside the BMP has no converter mark, and that is how the converter tells a
    // stranger's file from its own earlier output.
    CopyFile(DataFile("big.jpg"), "photo.jpg");
    const std::string original = ReadFile("photo.jpg");
    std::filesystem::create_directory("Thumb");
    RecordingView view;
    TImgInfo info;
    MakeThumb("photo.bmp", info, view, Inputs());
    EXPECT_EQ(ReadFile("photo.jpg"), original);
    EXPECT_EQ(info.LinkName, "photo.bmp");
    // The thumbnail does not depend on the conversion: it is still made from the BMP when the
    // converted file could not be written.
    EXPECT_TRUE(Exists("Thumb/t_photo.jpg"));
}

TEST_F(ThumbTest, ConvertedJpegCarriesMarkAndIsRefreshed) {
    WriteBMP("photo.bmp", 64, 48);
    RecordingView view;
    ASSERT_TRUE(ConvertToJPEG("photo.bmp", view, Inputs()));
    const std::string first = ReadFile("photo.jpg");
    EXPECT_TRUE(HasConverterMark(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    int w = 0, h = 0;
    JPEGSize("photo.jpg", w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // A later run writes it again from a changed picture.
    WriteBMP("photo.bmp", 32, 24);
    // The mark in the first output allows the overwrite here. The new size of 32 shows that the
    // file was really written again and not just accepted as present.
    EXPECT_TRUE(ConvertToJPEG("photo.bmp", view, Inputs()));
    JPEGSize("photo.jpg", w, h);
    EXPECT_EQ(w, 32);
    // A decoder reads the marked file as before.
    TPicture picture;
    picture.LoadFromFile("photo.jpg");
    EXPECT_EQ(picture.Width(), 32);
}

TEST_F(ThumbTest, ConverterMarkIsFoundOnlyInCommentBeforeScan) {
    const std::string plain = ReadFile(DataFile("small.jpg"));
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_FALSE(HasConverterMark(bytes.data(), bytes.size()));
    const auto marked = AddConverterMark(bytes, "x.bmp");
    EXPECT_TRUE(HasConverterMark(marked.data(), marked.size()));
    // The text alone, somewhere in the data, is no mark.
    std::vector<std::uint8_t> text(bytes);
    // The text goes in two bytes before the end, behind the start of the scan, where the search
    // must no longer look. The size is reduced by one to leave out the closing zero of the string.
    text.insert(text.end() - 2, ConverterMarkText, ConverterMarkText + sizeof ConverterMarkText - 1);
    EXPECT_FALSE(HasConverterMark(text.data(), text.size()));
    // Truncated headers are read without running past the end.
    for (std::size_t cut = 0; cut < 64; ++cut)
        EXPECT_FALSE(HasConverterMark(marked.data(), std::min(cut, std::size_t{20})));
}

// A damaged BMP, unlike a damaged JPEG, lets its exception out of the run, because it has to be
// decoded for the conversion and cannot simply be copied.
TEST_F(ThumbTest, UnloadableBmpWithConversionEndsRun) {
    WriteFile("bad.bmp", "BM but not really");
    RecordingView view;
    EXPECT_THROW(Run(view), std::exception);
}

TEST_F(ThumbTest, FileSizeOfNamesTheFileNeverAPattern) {
    WriteFile("a*.jpg", std::string(10, 'x'));
    WriteFile("abc.jpg", std::string(2000, 'x'));
    WriteFile("ab.jpg", std::string(300, 'x'));
    EXPECT_EQ(FileSizeOf(folder_ + "/a*.jpg"), 10);
    // Taken as a pattern, this name would match "a*.jpg" and "ab.jpg". As a plain name it belongs
    // to no file, and a missing file counts as 0 bytes.
    EXPECT_EQ(FileSizeOf(folder_ + "/a?.jpg"), 0);
    EXPECT_EQ(FileSizeOf(folder_ + "/abc.jpg"), 2000);
    EXPECT_EQ(FileSizeOf(folder_ + "/none.jpg"), 0);
}

TEST_F(ThumbTest, PatternNamesInRunGetTheirOwnSizes) {
    CopyFile(DataFile("small.jpg"), "a*.jpg");
    CopyFile(DataFile("big.jpg"), "ab.jpg");
    RecordingView view;
    view.DoThumbs = false;
    Run(view);
    const std::string page = Page();
    // The size must be that of the small picture; a lookup by pattern could find the big "ab.jpg"
    // instead.
    EXPECT_NE(page.find("<td>a*.jpg</td>\r\n  <td>" + std::to_string(std::filesystem::file_size("a*.jpg")) + " Bytes"),
              std::string::npos)
        << page;
}

TEST_F(ThumbTest, APictureIsReadFromTheFileItsCheckOpened) {
    const auto read = [](const TFileName& name) {
        TFileStream stream(name, fmOpenRead);
        std::string bytes(64, '\0');
        bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), 64)));
        return bytes;
    };
    WriteFile("a.jpg", "checked");
    // The check opens the file and keeps it open, and RunFile then hands out a name through which
    // that open file is read. The rename below gives "a.jpg" to another file but leaves the open
    // one as it was.
    RefuseUnsafeSource("a.jpg");
    WriteFile("other.jpg", "swapped in");
    std::filesystem::rename("other.jpg", "a.jpg");
    const TFileName handed = RunFile("a.jpg");
    EXPECT_EQ(read(handed), "checked");
    // Taken once: later readers, and later names, open the name again.
    EXPECT_EQ(read(handed), "swapped in");
    EXPECT_EQ(read(RunFile("a.jpg")), "swapped in");
    // One that is not taken goes to no other name, and is let go.
    WriteFile("b.jpg", "b");
    RefuseUnsafeSource("a.jpg");
    EXPECT_EQ(read(RunFile("b.jpg")), "b");
    HandOverFile("", {});
    WriteFile("other.jpg", "rewritten");
    std::filesystem::rename("other.jpg", "a.jpg");
    // Had the file opened by the second check still been held, this would read "swapped in".
    EXPECT_EQ(read(RunFile("a.jpg")), "rewritten");
}

TEST_F(ThumbTest, AppendTextFileEndsEveryLineWithCrLf) {
    WriteFile("target.htm", "first\r\n");
    // The source mixes a bare LF, a CRLF, an empty line and a last line without an end. The result
    // must neither double the CR nor drop the empty line, and it closes the last line too.
    WriteFile("source.htm", "one\ntwo\r\n\nlast");
    AppendTextFile("source.htm", "target.htm");
    EXPECT_EQ(ReadFile("target.htm"), "first\r\none\r\ntwo\r\n\r\nlast\r\n");
    WriteFile("empty.htm", "");
    AppendTextFile("empty.htm", "target.htm");
    AppendTextFile("missing.htm", "target.htm");
    std::filesystem::create_directory("folder.htm");  // a folder is no template file
    AppendTextFile("folder.htm", "target.htm");
    EXPECT_EQ(ReadFile("target.htm"), "first\r\none\r\ntwo\r\n\r\nlast\r\n");
    // A source that cannot be read adds nothing and raises nothing, but a target that cannot be
    // written is an error.
    EXPECT_THROW(AppendTextFile("source.htm", "no-folder/target.htm"), EInOutError);
}

}  // namespace
}  // namespace quarnet::test
