#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"


namespace {
std::unique_ptr<TJPEGImage> Load(const std::vector<std::uint8_t>& bytes) {
    auto jpeg = std::make_unique<TJPEGImage>();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    jpeg->LoadFromStream(stream);
    return jpeg;
}

std::vector<std::uint8_t> Save(TJPEGImage& jpeg) {
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    return stream.TakeBytes();
}

std::vector<std::uint8_t> Encode(const TBitmap& bitmap) {
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    return Save(jpeg);
}

// A JPEG made by ImageMagick from our test picture.
std::vector<std::uint8_t> ImageMagickJPEG(const testsupport::TempDir& dir, const std::string& name,
                                          const std::string& options, int w = 64, int h = 48) {
    const auto source = dir / (name + ".ppm");
    testsupport::WritePPM(source, *testsupport::TestPicture(w, h));
    const auto file = dir / (name + ".jpg");
    if (!testsupport::Convert("'" + source.string() + "' " + options + " -quality 95 '" + file.string() + "'"))
        return {};
    return testsupport::ReadFile(file);
}

// What libjpeg itself reads from a file's header.
struct HeaderFacts {
    int Components = 0;
    J_COLOR_SPACE ColorSpace = JCS_UNKNOWN;
    bool Progressive = false;
    bool Arithmetic = false;
    int LumaFirst = 0, LumaLast = 0;
};

struct TestErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

bool ReadHeaderFacts(const std::vector<std::uint8_t>& bytes, HeaderFacts& facts) {
    jpeg_decompress_struct cinfo;
    TestErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TestErrors*>(c->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    facts.Components = cinfo.num_components;
    facts.ColorSpace = cinfo.jpeg_color_space;
    facts.Progressive = cinfo.progressive_mode;
    facts.Arithmetic = cinfo.arith_code;
    facts.LumaFirst = cinfo.quant_tbl_ptrs[0]->quantval[0];
    facts.LumaLast = cinfo.quant_tbl_ptrs[0]->quantval[63];
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The frame marker (SOF0 is baseline) of a file.
int FrameMarker(const std::vector<std::uint8_t>& b) {
    std::size_t pos = 2;
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        const int marker = b[pos + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return marker;
        pos += 2 + static_cast<std::size_t>(b[pos + 2] << 8 | b[pos + 3]);
    }
    return -1;
}

// Mean red, green and blue agree within 1.5 levels.
void ExpectSameMeanColour(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int c = 0; c < 3; ++c) {
        double sa = 0, sb = 0;
        for (std::size_t i = static_cast<std::size_t>(c); i < a.size(); i += 3) sa += a[i], sb += b[i];
        EXPECT_NEAR(sa * 3 / static_cast<double>(a.size()), sb * 3 / static_cast<double>(b.size()), 1.5) << "channel " << c;
    }
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EJPEG& e) {
        return e.Message();
    }
    return "(no EJPEG)";
}
}  // namespace

TEST(Jpeg, DecodesImageMagickFilesLikeImageMagick) {
    if (!testsupport::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    testsupport::TempDir dir;
    struct Kind {
        const char* Name;
        const char* Options;
        double Tolerance;  // mean absolute difference per channel
    } kinds[] = {
        {"colour", "-sampling-factor 2x2", 1.0},
        {"colour444", "-sampling-factor 1x1", 1.0},
        {"gray", "-colorspace Gray", 1.0},
        {"cmyk", "-colorspace CMYK", 2.0},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const auto bytes = ImageMagickJPEG(dir, kind.Name, kind.Options);
        ASSERT_FALSE(bytes.empty());
        auto jpeg = Load(bytes);
        EXPECT_EQ(jpeg->GetWidth(), 64);
        EXPECT_EQ(jpeg->GetHeight(), 48);
        const TBitmap& decoded = jpeg->Bitmap();
        EXPECT_EQ(decoded.GetPixelFormat(), pf24bit);
        const auto ours = testsupport::RGBOf(decoded);
        EXPECT_LT(testsupport::MeanAbsDiff(ours, testsupport::ImageMagickRGB(dir / (std::string(kind.Name) + ".jpg"))),
                  kind.Tolerance);
        // And close to the picture that went in (gray: its luminance).
        auto original = testsupport::TestPicture(64, 48);
        if (std::string(kind.Name) != "gray")
            ExpectSameMeanColour(ours, testsupport::RGBOf(*original));
        else
            for (std::size_t i = 0; i < ours.size(); i += 3) {
                ASSERT_EQ(ours[i], ours[i + 1]);
                ASSERT_EQ(ours[i], ours[i + 2]);
            }
    }
}

TEST(Jpeg, SizeComesFromTheHeader) {
    const auto bytes = Encode(*testsupport::TestPicture(123, 45));
    int w = 0, h = 0;
    ASSERT_TRUE(quarnet::ReadJPEGSize(bytes.data(), bytes.size(), w, h));
    EXPECT_EQ(w, 123);
    EXPECT_EQ(h, 45);
    auto jpeg = Load(bytes);
    EXPECT_EQ(jpeg->GetWidth(), 123);
    EXPECT_EQ(jpeg->GetHeight(), 45);
    EXPECT_FALSE(quarnet::ReadJPEGSize(bytes.data(), 100 < bytes.size() ? 20 : 0, w, h));
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0};
    EXPECT_FALSE(quarnet::ReadJPEGSize(bmp.data(), bmp.size(), w, h));
}

TEST(Jpeg, EncodesBaselineColourAtQuality90) {
    auto picture = testsupport::TestPicture(50, 30, pfDevice);
    const auto bytes = Encode(*picture);
    HeaderFacts facts;
    ASSERT_TRUE(ReadHeaderFacts(bytes, facts));
    EXPECT_EQ(facts.Components, 3);
    EXPECT_EQ(facts.ColorSpace, JCS_YCbCr);
    EXPECT_FALSE(facts.Progressive);
    EXPECT_FALSE(facts.Arithmetic);
    EXPECT_EQ(FrameMarker(bytes), 0xC0);
    // The standard luminance table scaled for quality 90: 16 -> 3, 99 -> 20.
    EXPECT_EQ(facts.LumaFirst, 3);
    EXPECT_EQ(facts.LumaLast, 20);
    // And it decodes back to the picture.
    auto back = Load(bytes);
    ExpectSameMeanColour(testsupport::RGBOf(back->Bitmap()), testsupport::RGBOf(*picture));
    EXPECT_LT(testsupport::MeanAbsDiff(testsupport::RGBOf(back->Bitmap()), testsupport::RGBOf(*picture)), 10.0);
}

TEST(Jpeg, AssignToBitmapDecodesTheSamePicture) {
    const auto bytes = Encode(*testsupport::TestPicture(40, 20));
    auto fresh = Load(bytes);
    TBitmap direct;
    direct.Assign(*fresh);  // decoded straight into the bitmap
    auto kept = Load(bytes);
    EXPECT_EQ(testsupport::RGBOf(direct), testsupport::RGBOf(kept->Bitmap()));
    TBitmap again;
    again.Assign(*kept);  // copied from the kept decoding
    EXPECT_EQ(testsupport::RGBOf(again), testsupport::RGBOf(kept->Bitmap()));
    EXPECT_EQ(direct.GetPixelFormat(), pf24bit);
}

TEST(Jpeg, GrayscaleOptionDecodesGray) {
    auto jpeg = Load(Encode(*testsupport::TestPicture(24, 16)));
    jpeg->Grayscale = true;
    const auto rgb = testsupport::RGBOf(jpeg->Bitmap());
    bool allGray = true, someLight = false;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        allGray = allGray && rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2];
        someLight = someLight || rgb[i] > 128;
    }
    EXPECT_TRUE(allGray);
    EXPECT_TRUE(someLight);
}

TEST(Jpeg, CommentMarkerRoundTrips) {
    TJPEGImage jpeg;
    jpeg.Assign(*testsupport::TestPicture(8, 8));
    jpeg.Comment = "made by the converter";
    auto back = Load(Save(jpeg));
    EXPECT_EQ(back->Comment, "made by the converter");
    TJPEGImage plain;
    plain.Assign(*testsupport::TestPicture(8, 8));
    EXPECT_EQ(Load(Save(plain))->Comment, "");
}

TEST(Jpeg, LibjpegErrorsBecomeEJPEGWithLibjpegsMessage) {
    const auto good = Encode(*testsupport::TestPicture(32, 32));
    const std::vector<std::uint8_t> garbage = {'h', 'e', 'l', 'l', 'o', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_EQ(ErrorOf([&] { Load(garbage); }), "Not a JPEG file: starts with 0x68 0x65");
    const std::vector<std::uint8_t> soiOnly(good.begin(), good.begin() + 2);
    EXPECT_EQ(ErrorOf([&] { Load(soiOnly); }), "JPEG datastream contains no image");
    EXPECT_EQ(ErrorOf([&] { Load({}); }), "Empty input file");

    // A header error that shows only when decoding starts: the frame refers to
    // quantisation table 0, which the file now defines as table 2.
    auto broken = good;
    for (std::size_t i = 2; i + 4 < broken.size(); ++i)
        if (broken[i] == 0xFF && broken[i + 1] == 0xDB) {
            broken[i + 4] = 0x02;
            break;
        }
    auto jpeg = Load(broken);
    EXPECT_EQ(ErrorOf([&] { jpeg->Bitmap(); }), "Quantization table 0x00 was not defined");
    TBitmap target;
    EXPECT_EQ(ErrorOf([&] { target.Assign(*jpeg); }), "Quantization table 0x00 was not defined");
    EXPECT_TRUE(target.GetEmpty());

    // Compression fails inside libjpeg (its output buffer already taken).
    TBitmap tooWide(65501, 1, pf24bit);
    TJPEGImage wide;
    wide.Assign(tooWide);
    EXPECT_EQ(ErrorOf([&] { Save(wide); }), "Maximum supported image dimension is 65500 pixels");

    // A failed load leaves the image empty.
    auto reused = Load(good);
    EXPECT_NE(ErrorOf([&] {
                  TReadOnlyMemoryStream stream(garbage.data(), garbage.size());
                  reused->LoadFromStream(stream);
              }),
              "(no EJPEG)");
    EXPECT_TRUE(reused->GetEmpty());
    EXPECT_EQ(reused->GetWidth(), 0);
}

// Premature end of data is a warning: the picture decodes as far as it goes.
TEST(Jpeg, TruncatedDataDecodesAsFarAsItGoes) {
    const auto good = Encode(*testsupport::TestPicture(64, 64));
    const auto full = testsupport::RGBOf(Load(good)->Bitmap());
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 4 / 5));
    auto jpeg = Load(cut);
    const TBitmap& partial = jpeg->Bitmap();
    ASSERT_EQ(partial.GetWidth(), 64);
    ASSERT_EQ(partial.GetHeight(), 64);
    const auto got = testsupport::RGBOf(partial);
    // The first MCU row (16 rows) arrived whole; the bottom did not.
    const std::size_t topRows = 16 * 64 * 3;
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + topRows, got.begin()));
    EXPECT_FALSE(std::equal(full.end() - 64 * 3, full.end(), got.end() - 64 * 3));
}

TEST(Jpeg, EmptyPictureCannotBeSaved) {
    TJPEGImage nothing;
    EXPECT_NE(ErrorOf([&] { Save(nothing); }).find("Cannot save an empty JPEG image"), std::string::npos);
    TBitmap flat(0, 5, pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(flat);
    EXPECT_EQ(ErrorOf([&] { Save(jpeg); }), "Cannot save an empty JPEG image (0 by 5 pixels)");
}

TEST(Jpeg, DrawStretchesTheDecodedPicture) {
    auto source = testsupport::TestPicture(32, 32);
    auto jpeg = Load(Encode(*source));
    TBitmap target(16, 16);
    target.Canvas().StretchDraw(Rect(0, 0, 16, 16), *jpeg);
    TBitmap expected(16, 16);
    expected.Canvas().StretchDraw(Rect(0, 0, 16, 16), jpeg->Bitmap());
    EXPECT_EQ(testsupport::RGBOf(target), testsupport::RGBOf(expected));
    EXPECT_NE(target.GetPixel(15, 15), clBlack);
}
