/*
 * Checks TJPEGImage and the JPEG functions around it: encoding, decoding, drawing, error messages
 * and the limits on pixels and scans. The tests build on one order of events: Load takes in the
 * bytes and the size from the header, and the picture is decoded later, by Bitmap(), by Assign to
 * a TBitmap or while it is drawn. Several tests therefore send the same bytes down two of these
 * roads and ask for equal pixels or equal messages, with a fresh image for each road because a
 * decoded picture is kept. libjpeg is also called directly, to make files and to read headers
 * without the class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"
#include "support/ChildPeak.h"

namespace {
// The stream is gone when this returns, and callers pass temporary vectors too, so the image has
// to own a copy of the bytes to be able to decode later. A header that cannot be read throws EJPEG
// from here.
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

// Sets neither quality nor any other option, so the files show the defaults of TJPEGImage. A
// picture whose size cannot be encoded gets through Assign and is reported by Save.
std::vector<std::uint8_t> Encode(const TBitmap& bitmap) {
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    return Save(jpeg);
}

// A JPEG made by ImageMagick from our test picture.
std::vector<std::uint8_t> ImageMagickJPEG(const quarnet::test::TempFolder& dir, const std::string& name,
                                          const std::string& options, int w = 64, int h = 48) {
    // The caller's options come before a set quality of 95. The file stays in dir as name.jpg, so
    // that ImageMagick can decode the very same file later. An empty vector means that convert
    // failed; callers have to check for it.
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
    // Entries 0 and 63 of quantisation table 0. These two places are the same in zigzag and in row
    // order, so the values do not depend on which order libjpeg keeps.
    int LumaFirst = 0, LumaLast = 0;
};

// pub has to stay the first member: libjpeg hands back a pointer to it, and the error handler
// casts that to the whole struct to reach jump.
struct TestErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

bool ReadHeaderFacts(const std::vector<std::uint8_t>& bytes, HeaderFacts& facts) {
    jpeg_decompress_struct cinfo;
    TestErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    // libjpeg's own error_exit ends the process, and a replacement may not return to its caller.
    // The jump leads back to the setjmp below, which then returns 1 instead of 0, and the
    // unreadable header is reported as false.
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
    // Position 2 is past the start-of-image marker. Each segment is FF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker: a segment of length 16
    // at position 2 is followed by the next at 2 + 2 + 16 = 20.
    std::size_t pos = 2;
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        const int marker = b[pos + 1];
        // C4, C8 and CC lie in the frame range but are Huffman tables, a reserved code and
        // arithmetic conditioning.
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
        // Every third byte from c on belongs to one channel, so each sum has size / 3 values, and
        // sum x 3 / size is the mean. Means stay comparable after chroma subsampling, when single
        // pixels do not.
        for (std::size_t i = static_cast<std::size_t>(c); i < a.size(); i += 3) sa += a[i], sb += b[i];
        EXPECT_NEAR(sa * 3 / static_cast<double>(a.size()), sb * 3 / static_cast<double>(b.size()), 1.5)
            << "channel " << c;
    }
}

// Turns the outcome into a string to compare: the message, or a set text when nothing was thrown.
// Other exception types are not caught here and fail the test.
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
    quarnet::test::TempFolder dir;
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
        // Opens the file that ImageMagickJPEG left behind, so both decoders work on the same
        // bytes. A small difference is allowed, since decoders may round and upsample differently.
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
    // The first 20 bytes end before the frame header, which carries the size, so there is no size
    // to report.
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
    // libjpeg turns quality 90 into a factor of 200 - 2 x 90 = 20 percent and rounds: (16 x 20 +
    // 50) / 100 = 3 and (99 x 20 + 50) / 100 = 20.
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
    // Bitmap() decodes the second image and keeps the result, which is what makes the Assign
    // further down a copy; placed above this line, that Assign would decode instead.
    EXPECT_EQ(testsupport::RGBOf(direct), testsupport::RGBOf(kept->Bitmap()));
    TBitmap again;
    again.Assign(*kept);  // copied from the kept decoding
    EXPECT_EQ(testsupport::RGBOf(again), testsupport::RGBOf(kept->Bitmap()));
    EXPECT_EQ(direct.GetPixelFormat(), pf24bit);
}

TEST(Jpeg, GrayscaleOptionDecodesGray) {
    auto jpeg = Load(Encode(*testsupport::TestPicture(24, 16)));
    // Set between loading and the first Bitmap(), since it steers the decoding. The someLight
    // check below keeps an all-black picture from passing as gray.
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
    // Loading parses the header, so these three inputs fail before any decoding. The first message
    // quotes the two bytes found, 'h' and 'e'.
    EXPECT_EQ(ErrorOf([&] { Load(garbage); }), "Not a JPEG file: starts with 0x68 0x65");
    const std::vector<std::uint8_t> soiOnly(good.begin(), good.begin() + 2);
    EXPECT_EQ(ErrorOf([&] { Load(soiOnly); }), "JPEG datastream contains no image");
    EXPECT_EQ(ErrorOf([&] { Load({}); }), "Empty input file");

    // A header error that shows only when decoding starts: the frame refers to
    // quantisation table 0, which the file now defines as table 2.
    auto broken = good;
    // Finds the first quantisation table segment: FF DB, two length bytes, then at i + 4 a byte
    // with the precision in its high half and the table number in its low half. 02 means 8-bit
    // entries for table 2.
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
    // The header and the first part of the scan survive in the first four fifths; the end of the
    // scan and the end marker are gone.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 4 / 5));
    auto jpeg = Load(cut);
    const TBitmap& partial = jpeg->Bitmap();
    ASSERT_EQ(partial.GetWidth(), 64);
    ASSERT_EQ(partial.GetHeight(), 64);
    const auto got = testsupport::RGBOf(partial);
    // The first MCU row (16 rows) arrived whole; the bottom did not.
    const auto rowBytes = std::ptrdiff_t{64} * 3;
    // Only the 16 top rows and the single last row are compared, because where between them the
    // data runs out depends on the encoder.
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 16 * rowBytes, got.begin()));
    EXPECT_FALSE(std::equal(full.end() - rowBytes, full.end(), got.end() - rowBytes));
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

namespace {
// A JPEG file written by libjpeg from components-per-pixel samples of a
// noisy gradient, in the given colour space (CMYK files get libjpeg's Adobe
// marker, so they decode as inverted CMYK).
std::vector<std::uint8_t> LibjpegFile(int w, int h, J_COLOR_SPACE space, int components) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * h * components);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                // A small generator with unsigned wraparound, so the samples are the same in each
                // run. The shift keeps the top 5 bits, 0 to 31, and the - 16 turns them into noise
                // from -16 to 15 around the gradient; the clamp keeps the sum within a byte.
                seed = seed * 1103515245u + 12345u;
                const int base = c % 2 ? x * 255 / w : y * 255 / h;
                samples[(static_cast<std::size_t>(y) * w + x) * components + c] =
                    static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(seed >> 27) - 16, 0, 255));
            }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer libjpeg allocates the buffer with malloc and grows it as needed. Pointer
    // and size are final only after jpeg_finish_compress, and the buffer is the caller's: it is
    // copied into a vector and freed below.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Needs the colour space and the component count, so it follows them. The quality comes after
    // it, because the defaults include tables of their own that would overwrite the scaled ones.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * w * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}
}  // namespace

// Drawing an image that is not decoded streams the decoding into the scaler;
// it must give exactly the pixels of decoding first and scaling the bitmap.
TEST(Jpeg, StreamedDrawEqualsDecodeThenStretch) {
    struct Source {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        bool Grayscale;
    } sources[] = {
        {"colour 4:2:0", LibjpegFile(203, 157, JCS_RGB, 3), false},
        {"colour, Grayscale option", LibjpegFile(203, 157, JCS_RGB, 3), true},
        {"gray", LibjpegFile(97, 45, JCS_GRAYSCALE, 1), false},
        {"cmyk", LibjpegFile(61, 83, JCS_CMYK, 4), false},
        // Stretched tall, this one needs more accumulator rows than it has
        // pixels: it is decoded first.
        {"wide and flat", LibjpegFile(700, 3, JCS_RGB, 3), false},
    };
    struct Draw {
        int TargetW, TargetH;
        TRect Rect;  // a zero rect: the whole target
    } draws[] = {
        {37, 23, {}},                      // odd ratios, several source rows a target row
        {13, 150, {}},                     // narrower, taller
        {1, 1, {}},                        // everything into one pixel
        {0, 0, {}},                        // the source's own size: 1:1
        {410, 330, {}},                    // upscaling: several target rows a source row
        {100, 100, {-20, -10, 180, 140}},  // clipped on every side
        {50, 40, {60, 50, 90, 70}},        // outside the target: nothing drawn
    };
    for (const auto& source : sources) {
        for (const auto& draw : draws) {
            for (TPixelFormat format : {pf24bit, pfDevice, pf8bit}) {
                // Two fresh images for each combination: Bitmap() keeps what it decodes, and an
                // image that is already decoded would no longer be drawn by streaming.
                auto streamed = Load(source.Bytes);
                streamed->Grayscale = source.Grayscale;
                auto decoded = Load(source.Bytes);
                decoded->Grayscale = source.Grayscale;
                const int tw = draw.TargetW ? draw.TargetW : streamed->GetWidth();
                const int th = draw.TargetH ? draw.TargetH : streamed->GetHeight();
                const TRect rect = draw.Rect.IsEmpty() ? Rect(0, 0, tw, th) : draw.Rect;
                SCOPED_TRACE(std::string(source.Name) + " into " + std::to_string(tw) + "x" + std::to_string(th) +
                             " at " + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + " format " +
                             std::to_string(int(format)));
                // Targets start with a pattern, so pixels left alone show too.
                auto got = testsupport::TestPicture(tw, th, format);
                auto expected = testsupport::TestPicture(tw, th, format);
                got->Canvas().StretchDraw(rect, *streamed);
                expected->Canvas().StretchDraw(rect, decoded->Bitmap());
                ASSERT_EQ(testsupport::RGBOf(*got), testsupport::RGBOf(*expected));
            }
        }
    }
}

// A damaged stream raises the same error whichever road draws it.
TEST(Jpeg, StreamedDrawRaisesLibjpegsErrors) {
    auto bytes = LibjpegFile(64, 64, JCS_RGB, 3);
    // The scan names Huffman tables that were never defined: the header
    // reads, decoding fails.
    auto bad = bytes;
    // Finds the start-of-scan marker FF DA. After it come two length bytes, the component count at
    // i + 4, the first component's number at i + 5 and its table choice at i + 6, with DC in the
    // high half and AC in the low half.
    for (std::size_t i = 2; i + 6 < bad.size(); ++i)
        if (bad[i] == 0xFF && bad[i + 1] == 0xDA) {
            bad[i + 6] = 0x33;  // first component: DC and AC table 3
            break;
        }
    auto loaded = Load(bad);
    std::string decodeError, drawError;
    try {
        loaded->Bitmap();
    } catch (const EJPEG& e) {
        decodeError = e.Message();
    }
    try {
        TBitmap target(10, 10, pf24bit);
        target.Canvas().StretchDraw(Rect(0, 0, 10, 10), *Load(bad));
    } catch (const EJPEG& e) {
        drawError = e.Message();
    }
    // Without this check, two empty strings would compare equal if neither road had thrown.
    EXPECT_FALSE(decodeError.empty());
    EXPECT_EQ(drawError, decodeError);
}

// --- The pixel budget

namespace {
// A real picture's file with another size in its frame header (SOF0).
std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> bytes, int width, int height) {
    for (std::size_t pos = 2; pos + 9 <= bytes.size() && bytes[pos] == 0xFF;) {
        // In an SOF0 segment the length is at pos + 2, the sample precision at pos + 4, the height
        // at pos + 5 and the width at pos + 7, both big-endian: 65500 (0xFFDC) is stored as FF DC.
        // Only the claim changes; the scan still holds the small picture.
        if (bytes[pos + 1] == 0xC0) {
            bytes[pos + 5] = static_cast<std::uint8_t>(height >> 8), bytes[pos + 6] = static_cast<std::uint8_t>(height);
            bytes[pos + 7] = static_cast<std::uint8_t>(width >> 8), bytes[pos + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
        pos += 2 + static_cast<std::size_t>(bytes[pos + 2] << 8 | bytes[pos + 3]);
    }
    ADD_FAILURE() << "no SOF0 marker";
    return bytes;
}

// The error of decoding through Bitmap(), and of drawing undecoded.
std::pair<std::string, std::string> DecodeAndDrawErrors(const std::vector<std::uint8_t>& bytes, std::uint64_t budget) {
    // Two images, so that neither road can use what the other left behind. The budget can be set
    // after loading, because loading does not apply it.
    auto decoded = Load(bytes);
    decoded->PixelBudget = budget;
    auto drawn = Load(bytes);
    drawn->PixelBudget = budget;
    TBitmap target(30, 30, pf24bit);
    return {ErrorOf([&] { decoded->Bitmap(); }),
            ErrorOf([&] { target.Canvas().StretchDraw(Rect(0, 0, 30, 30), *drawn); })};
}
}  // namespace

TEST(JpegPixelBudget, AHugeClaimIsRefusedBeforeDecodingInLittleMemory) {
    // 65500 is the longest side libjpeg accepts, so the header reads. The claim is 4290250000
    // pixels, which at 3 bytes each would take over 12 GB, from a file of less than 1 KB.
    const auto bytes = WithClaimedSize(Encode(*testsupport::TestPicture(16, 16)), 65500, 65500);
    ASSERT_LT(bytes.size(), 1024u);
    const std::string refusal =
        "JPEG image too large: 65500 x 65500 pixels exceed the pixel budget of 268435456 pixels";
    // In a child process, whose peak is reset first: what the test process
    // already holds is not the refusal's.
    const quarnet::test::ChildPeak peak = quarnet::test::PeakInChild([&] {
        auto jpeg = Load(bytes);
        const bool sized = jpeg->GetWidth() == 65500 && jpeg->GetHeight() == 65500;
        const auto [decodeError, drawError] = DecodeAndDrawErrors(bytes, JPEGDefaultPixelBudget);
        TBitmap assigned;
        const std::string assignError = ErrorOf([&] { assigned.Assign(*jpeg); });
        return sized && decodeError == refusal && drawError == refusal && assignError == refusal;
    });
    ASSERT_TRUE(peak.Reported);
    EXPECT_TRUE(peak.Passed) << "not refused on every road, or with another message";
    ASSERT_GE(peak.GrownKB, 0) << "no /proc/self/status";
    EXPECT_LT(peak.GrownKB, 64 * 1024) << "peak memory growth in KB";
}

TEST(JpegPixelBudget, TheBudgetIsASettingOfTheImage) {
    const auto bytes = Encode(*testsupport::TestPicture(16, 12));
    struct Case {
        std::uint64_t Budget;
        std::string Error;
    };
    // The picture has 16 x 12 = 192 pixels: a budget equal to that is enough, one less is not, and
    // 0 refuses the picture instead of switching the limit off.
    const Case cases[] = {
        {192, "(no EJPEG)"},
        {191, "JPEG image too large: 16 x 12 pixels exceed the pixel budget of 191 pixels"},
        {0, "JPEG image too large: 16 x 12 pixels exceed the pixel budget of 0 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Budget);
        const auto [decodeError, drawError] = DecodeAndDrawErrors(bytes, c.Budget);
        EXPECT_EQ(decodeError, c.Error);
        EXPECT_EQ(drawError, c.Error);
    }
    // Size and bytes still load; Assign keeps the receiver's budget.
    auto small = Load(bytes);
    // 100 is less than the 192 pixels, yet the size comes from the header and Save writes the
    // loaded bytes back unchanged, so neither has to decode.
    small->PixelBudget = 100;
    EXPECT_EQ(small->GetWidth(), 16);
    EXPECT_EQ(Save(*small), bytes);
    TJPEGImage copy;
    copy.Assign(*small);
    EXPECT_EQ(copy.PixelBudget, JPEGDefaultPixelBudget);
    EXPECT_EQ(copy.Bitmap().GetWidth(), 16);
}

// --- Drawing with DCT scaling

namespace {
// Peak signal-to-noise ratio of two 24-bit bitmaps of one size, in dB.
double PSNR(const TBitmap& a, const TBitmap& b) {
    // Sums the squared byte differences over all channels. A mean of 1 gives 10 x log10(65025) =
    // 48.1 dB. Identical pictures would divide by zero, so they return 99, which callers compare
    // with exactly. Both bitmaps must be 24-bit and of the same size, as rows are read 3 bytes a
    // pixel.
    double squares = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        const std::uint8_t* p = a.ScanLine(y);
        const std::uint8_t* q = b.ScanLine(y);
        for (int i = 0; i < 3 * a.GetWidth(); ++i) squares += (p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mean = squares / (3.0 * a.GetWidth() * a.GetHeight());
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The thumbnail of the gallery's rule: sides divided by the square root of
// 2 until neither is above 300.
TRect ThumbRect(int width, int height) {
    // Each step truncates to whole pixels, so the result depends on the steps taken: 2400 x 1800
    // goes to 1697 x 1272, 1199 x 899, 847 x 635, 598 x 449, 422 x 317 and ends at 298 x 224. The
    // max keeps the short side of a very thin picture from becoming 0.
    while (width > 300 || height > 300) {
        width = static_cast<int>(width / std::sqrt(2.0));
        height = static_cast<int>(height / std::sqrt(2.0));
    }
    return Rect(0, 0, std::max(width, 1), std::max(height, 1));
}

// How close the DCT-scaled thumbnail of a JPEG file's bytes is to the full
// scale one.
double ScaledThumbPSNR(const std::vector<std::uint8_t>& bytes) {
    auto jpeg = Load(bytes);
    const TRect rect = ThumbRect(jpeg->GetWidth(), jpeg->GetHeight());
    TBitmap full(rect.Right, rect.Bottom, pf24bit), fast(rect.Right, rect.Bottom, pf24bit);
    // This drawing must not leave the image decoded or its result kept, or the second call would
    // take its pixels from there and the comparison would say nothing about scaled decoding.
    full.Canvas().StretchDraw(rect, *jpeg);
    jpeg->DrawDCTScaled(fast.Canvas(), rect);
    return PSNR(full, fast);
}

// A photograph's kind of content: smooth light, edges and fine texture.
std::vector<std::uint8_t> PhotoLikeJPEG(int width, int height) {
    TBitmap bitmap(width, height, pf24bit);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, row += 3) {
            seed = seed * 1664525u + 1013904223u;
            // light runs from 0.25 to 0.75, edge adds 0 or 0.15 in blocks of 97 x 131 pixels and
            // grain up to 0.1, so the sum ends between 0.25 and 1.
            const double light = 0.5 + 0.25 * std::sin(x * 0.004) * std::cos(y * 0.006);
            const double edge = ((x / 97 + y / 131) % 2) * 0.15;
            const double grain = static_cast<double>(seed >> 24) / 255.0 * 0.1;
            const double v = std::clamp(light + edge + grain, 0.0, 1.0);
            row[0] = static_cast<std::uint8_t>(255 * v * 0.8);
            row[1] = static_cast<std::uint8_t>(255 * v);
            row[2] = static_cast<std::uint8_t>(255 * (1 - v * 0.5));
        }
    }
    return Encode(bitmap);
}
}  // namespace

TEST(JpegDCTScaling, ThumbnailsStayWithin38dBOfTheFullScaleOnes) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures = {
        {"photo-like 2400x1800", PhotoLikeJPEG(2400, 1800)}, {"photo-like 1000x3000", PhotoLikeJPEG(1000, 3000)}};
    // The bench's photographs, where they are installed (bench/gallery/run.sh
    // installs them).
    const std::filesystem::path photos = "/usr/share/backgrounds/mate/nature";
    // With an error code, a folder that does not exist gives an empty iteration instead of an
    // exception; the two generated pictures are then the whole test.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(photos, missing))
        if (entry.path().extension() == ".jpg")
            pictures.emplace_back(entry.path().filename().string(), testsupport::ReadFile(entry.path()));
    for (const auto& [name, bytes] : pictures) {
        const double psnr = ScaledThumbPSNR(bytes);
        EXPECT_GE(psnr, 38.0) << name;
        RecordProperty(name, std::to_string(psnr));
    }
}

TEST(JpegDCTScaling, TheScaleLeavesTwiceTheTargetSize) {
    // A picture not twice the target's size, or already decoded, is drawn as
    // Draw draws it: the very same pixels.
    const auto bytes = Encode(*testsupport::TestPicture(120, 90));
    // The first target misses by two columns: twice 61 is 122 and the picture has 120, although
    // its 90 rows are just twice 45. Both sides have to allow a smaller scale.
    for (const TRect rect : {Rect(0, 0, 61, 45), Rect(0, 0, 100, 80)}) {
        auto jpeg = Load(bytes);
        TBitmap full(rect.Right, rect.Bottom, pf24bit), fast(rect.Right, rect.Bottom, pf24bit);
        full.Canvas().StretchDraw(rect, *jpeg);
        jpeg->DrawDCTScaled(fast.Canvas(), rect);
        EXPECT_EQ(PSNR(full, fast), 99) << rect.Right;
    }
    // Half the size or less: a scaled decoding, close but not the same.
    auto jpeg = Load(bytes);
    // Half scale gives 60 x 45, still at least twice 30 x 22. The upper bound on the PSNR shows
    // that the scaled road was really taken, the lower one that its picture is close.
    const TRect small = Rect(0, 0, 30, 22);
    TBitmap full(30, 22, pf24bit), fast(30, 22, pf24bit);
    full.Canvas().StretchDraw(small, *jpeg);
    jpeg->DrawDCTScaled(fast.Canvas(), small);
    EXPECT_LT(PSNR(full, fast), 99);
    EXPECT_GT(PSNR(full, fast), 30);
}

// The window draws a photo's thumbnail and then repaints its preview box
// from that drawing; the kept drawing must never stand in for another
// picture or other settings.
TEST(JpegLastDrawing, ThePreviewIsScaledFromTheKeptThumbnail) {
    const auto photo = PhotoLikeJPEG(800, 600);
    // Has the same size as the photo, so a drawing kept from the wrong picture would fit and only
    // its pixels would give it away.
    const auto other = Encode(*testsupport::TestPicture(800, 600));
    const TRect thumbRect = Rect(0, 0, 200, 150), box = Rect(0, 0, 60, 45);
    // Draws with a new image each time, which has no earlier drawing to fall back on, so the
    // result can serve as the reference.
    const auto drawn = [&](const std::vector<std::uint8_t>& bytes, bool gray) {
        auto fresh = Load(bytes);
        fresh->Grayscale = gray;
        TBitmap thumb(200, 150);
        thumb.Canvas().StretchDraw(thumbRect, *fresh);
        return testsupport::RGBOf(thumb);
    };
    const auto scaledDown = [&](const TBitmap& thumb) {
        TBitmap preview(60, 45);
        quarnet::StretchBitmap(thumb, preview, box, box);
        return testsupport::RGBOf(preview);
    };
    const auto preview = [&](const TJPEGImage& jpeg) {
        TBitmap shown(60, 45);
        jpeg.DrawDCTScaled(shown.Canvas(), box);
        return testsupport::RGBOf(shown);
    };

    for (const bool keep : {true, false}) {
        auto jpeg = Load(photo);
        jpeg->KeepLastDrawing = keep;
        TBitmap thumb(200, 150);
        thumb.Canvas().StretchDraw(thumbRect, *jpeg);
        EXPECT_EQ(testsupport::RGBOf(thumb), drawn(photo, false)) << keep;
        // Kept: the box is the thumbnail scaled down, not a second decoding.
        if (keep)
            EXPECT_EQ(preview(*jpeg), scaledDown(thumb));
        else
            EXPECT_NE(preview(*jpeg), scaledDown(thumb));
        TBitmap again(200, 150);
        again.Canvas().StretchDraw(thumbRect, *jpeg);
        EXPECT_EQ(testsupport::RGBOf(again), testsupport::RGBOf(thumb)) << keep;
    }

    // Other settings, another picture loaded, or a drawing of another size
    // or place: decoded again.
    auto jpeg = Load(photo);
    jpeg->KeepLastDrawing = true;
    TBitmap thumb(200, 150);
    thumb.Canvas().StretchDraw(thumbRect, *jpeg);
    // The rectangle stays that of the kept drawing, so only the changed setting can tell the image
    // to decode again.
    jpeg->Grayscale = true;
    TBitmap gray(200, 150);
    gray.Canvas().StretchDraw(thumbRect, *jpeg);
    EXPECT_EQ(testsupport::RGBOf(gray), drawn(photo, true));
    jpeg->Grayscale = false;
    TReadOnlyMemoryStream stream(other.data(), other.size());
    jpeg->LoadFromStream(stream);
    TBitmap next(200, 150);
    next.Canvas().StretchDraw(thumbRect, *jpeg);
    EXPECT_EQ(testsupport::RGBOf(next), drawn(other, false));
    TBitmap wider(220, 150);
    // Still 200 x 150, but 10 columns to the right in a wider target, so a match on the size alone
    // is not enough.
    wider.Canvas().StretchDraw(Rect(10, 0, 210, 150), *jpeg);
    TBitmap expected(220, 150);
    auto fresh = Load(other);
    expected.Canvas().StretchDraw(Rect(10, 0, 210, 150), *fresh);
    EXPECT_EQ(testsupport::RGBOf(wider), testsupport::RGBOf(expected));
}

// --- Progressive scans

namespace {
// A progressive file of the test picture with its last scan repeated.
std::vector<std::uint8_t> WithRepeatedLastScan(int repeats, int& scans) {
    TJPEGImage jpeg;
    jpeg.ProgressiveEncoding = true;
    jpeg.Assign(*testsupport::TestPicture(64, 48));
    std::vector<std::uint8_t> bytes = Save(jpeg);
    std::size_t last = 0;
    scans = 0;
    // Inside coded data each FF is followed by 00, so FF DA there cannot be picture data. After
    // the loop, last is the position of the final scan.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) last = i, ++scans;
    EXPECT_GT(last, 0u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    // The last scan reaches from its marker up to the two bytes of the end-of-image marker. It is
    // copied out first, because inserting moves the bytes and invalidates iterators into the
    // vector.
    const std::vector<std::uint8_t> scan(bytes.begin() + static_cast<std::ptrdiff_t>(last), bytes.end() - 2);
    for (int i = 0; i < repeats; ++i) bytes.insert(bytes.end() - 2, scan.begin(), scan.end());
    scans += repeats;
    return bytes;
}
}  // namespace

TEST(JpegScans, AFileOfMoreThan100ScansIsRefusedBeforeItsPassesAreMade) {
    for (const int total : {100, 101, 5000}) {
        SCOPED_TRACE(total);
        int scans = 0;
        // A first run without repeats only counts the scans the encoder writes. The second run
        // then adds the difference to total: if there were 10 scans, 90 repeats would make 100.
        // The count is set anew inside, after the number of repeats has been passed.
        WithRepeatedLastScan(0, scans);
        const auto bytes = WithRepeatedLastScan(total - scans, scans);
        ASSERT_EQ(scans, total);
        auto decoded = Load(bytes);
        auto drawn = Load(bytes);
        TBitmap target(30, 30, pf24bit);
        const std::string decodeError = ErrorOf([&] { decoded->Bitmap(); });
        const std::string drawError = ErrorOf([&] { target.Canvas().StretchDraw(Rect(0, 0, 30, 30), *drawn); });
        if (total <= 100) {
            EXPECT_EQ(decodeError, "(no EJPEG)");
            EXPECT_EQ(decoded->Bitmap().GetWidth(), 64);
        } else {
            EXPECT_EQ(decodeError, "Progressive JPEG image has more than 100 scans: refused as damaged");
        }
        EXPECT_EQ(drawError, decodeError);
    }
}

// --- Reading from the file as libjpeg asks

TEST(JpegFromFile, TheHeaderAndTheCheckAreThoseOfTheLoadedBytes) {
    quarnet::test::TempFolder dir;
    TJPEGImage progressive;
    progressive.ProgressiveEncoding = true;
    progressive.Assign(*testsupport::TestPicture(64, 48));
    const auto baseline = Encode(*testsupport::TestPicture(64, 48));
    const auto cut = [](std::vector<std::uint8_t> b, std::size_t size) {
        b.resize(size);
        return b;
    };
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        bool WholeImageBuffer;
    };
    const std::vector<Case> cases = {
        {"baseline", baseline, false},
        {"progressive", Save(progressive), true},
        {"cut in its scan", cut(baseline, baseline.size() - 200), false},
        {"cut in its header", cut(baseline, 100), false},
        {"start of image only", {0xFF, 0xD8}, false},
        {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, false},
        {"empty", {}, false},
    };
    std::vector<std::string> warnings;
    // The hook holds a reference to the local list, so it has to be taken out again before the
    // test returns.
    quarnet::SetJpegWarningHook([&](const std::string& text) { warnings.push_back(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = (dir / "picture.jpg").string();
        testsupport::WriteFile(path, c.Bytes);
        TJPEGImage loaded;
        const std::string loadError = ErrorOf([&] { loaded.LoadFromFile(path); });
        quarnet::JpegFileHeader header;
        const std::string headerError = ErrorOf([&] { header = quarnet::ReadJPEGFileHeader(path); });
        EXPECT_EQ(headerError, loadError);
        // If reading the header threw, these are still its initial values, which must then match
        // the size 0 x 0 of an image whose load failed.
        EXPECT_EQ(header.Width, loaded.GetWidth());
        EXPECT_EQ(header.Height, loaded.GetHeight());
        EXPECT_EQ(header.WholeImageBuffer, c.WholeImageBuffer);
        if (loadError != "(no EJPEG)") continue;
        // Drops what loading may have added, so that the list holds the warnings of the decoding
        // alone. It is copied before CheckJPEGFile fills it again, and the comparison covers both
        // text and order.
        warnings.clear();
        const std::string decodeError = ErrorOf([&] { loaded.Bitmap(); });
        const std::vector<std::string> decodeWarnings = warnings;
        warnings.clear();
        EXPECT_EQ(ErrorOf([&] { quarnet::CheckJPEGFile(path); }), decodeError);
        EXPECT_EQ(warnings, decodeWarnings);
    }
    quarnet::SetJpegWarningHook({});
    // 4:2:0 at 64 x 48: 8 x 6 luma blocks, 4 x 3 of each chroma, 128 bytes each.
    testsupport::WriteFile((dir / "p.jpg").string(), Save(progressive));
    // A block is 64 coefficients of 2 bytes, and 72 blocks make 9216 bytes. Both sides are
    // multiples of 16, so no block is added for padding.
    EXPECT_EQ(quarnet::ReadJPEGFileHeader((dir / "p.jpg").string()).BufferBytes, (48u + 12u + 12u) * 128u);
}
