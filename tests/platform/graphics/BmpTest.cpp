/*
 * Checks the BMP reader and writer against hand-built files, against their own round trips and
 * against ImageMagick. The reading tests take byte vectors from bmpfixtures, decode them with
 * ReadBMP and compare size and pixels with the expected picture; ReadBMPSize and ViewBMP24 get the
 * same bytes and have to agree with that full read. Many of the damaged files start as a small
 * valid file in which a header field or two is patched in place, so that the message can be tied
 * to the field under test. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "BmpFixtures.h"
#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Stream.h"

using bmpfixtures::Bytes;
using bmpfixtures::Header;

namespace {
// The size is asserted before the pixels, because the expected pixels are indexed by the expected
// size and GetPixel must stay inside the bitmap. An ASSERT in a helper returns from the helper
// alone, so the calling test goes on after a mismatch.
void ExpectPicture(const TBitmap& bitmap, const bmpfixtures::Picture& expected) {
    ASSERT_EQ(bitmap.GetWidth(), expected.Width);
    ASSERT_EQ(bitmap.GetHeight(), expected.Height);
    for (int y = 0; y < expected.Height; ++y)
        for (int x = 0; x < expected.Width; ++x)
            ASSERT_EQ(bitmap.GetPixel(x, y), expected.Pixels[static_cast<std::size_t>(y * expected.Width + x)])
                << "at " << x << "," << y;
}

// Writes v in the little-endian order of BMP fields, low byte first: 1000 (0x3E8) becomes E8 03 00
// 00. Signed fields are passed as their two's complement in 32 bits. There is no range check, so
// at + 3 has to lie within b.
void Patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Patch16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Offsets into a file with a 40-byte header.
constexpr std::size_t kOffBits = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22, kBits = 28, kCompression = 30,
                      kClrUsed = 46;

// A row is 4 x 3 = 12 bytes, already a multiple of 4 and so without padding, and two rows make the
// 24 bytes given. The file is then 14 + 40 + 24 = 78 bytes with nothing to spare, which lets a
// single missing byte count as damage.
Bytes Small24() {
    Header h;
    h.Width = 4, h.Height = 2, h.Bits = 24;
    return bmpfixtures::File(h, {}, Bytes(24, 0x80));
}
Bytes Small8() {
    Header h;
    h.Width = 4, h.Height = 2, h.Bits = 8, h.ClrUsed = 2;
    return bmpfixtures::File(h, bmpfixtures::Table(2), Bytes(8, 1));
}
}  // namespace

TEST(BmpRead, FixturesDecodeToTheirPictures) {
    for (const auto& fixture : bmpfixtures::All()) {
        SCOPED_TRACE(fixture.Name);
        TBitmap bitmap;
        quarnet::ReadBMP(fixture.File.data(), fixture.File.size(), bitmap);
        EXPECT_EQ(bitmap.GetPixelFormat(), fixture.Format);
        ExpectPicture(bitmap, fixture.Expected);
        int w = 0, h = 0;
        ASSERT_TRUE(quarnet::ReadBMPSize(fixture.File.data(), fixture.File.size(), w, h));
        EXPECT_EQ(w, fixture.Expected.Width);
        EXPECT_EQ(h, fixture.Expected.Height);
    }
}

// A table shorter than the bit depth allows has to keep its own length: 6 entries, say, where 4
// bits could address 16. A 24-bit file has no table at all.
TEST(BmpRead, ColourTablesKeepTheirDeclaredSize) {
    const std::pair<const char*, std::size_t> sizes[] = {
        {"info_4bit_clrused6", 6}, {"offbits_short_table", 4}, {"info_1bit", 2}, {"core_4bit", 16}, {"info_24bit", 0}};
    for (const auto& [name, size] : sizes) {
        int found = 0;
        for (const auto& fixture : bmpfixtures::All()) {
            if (fixture.Name != name) continue;
            ++found;
            TBitmap bitmap;
            quarnet::ReadBMP(fixture.File.data(), fixture.File.size(), bitmap);
            EXPECT_EQ(bitmap.ColorTable().size(), size) << name;
        }
        // A fixture renamed or gone must not leave its case passing unchecked.
        EXPECT_EQ(found, 1) << "no single fixture named " << name;
    }
}

// bfOffBits counts from the start of the file, which need not be the start of
// the stream.
TEST(BmpRead, StreamReadStartsAtThePosition) {
    const auto fixture = bmpfixtures::All()[3];
    TMemoryStream stream;
    // Seven bytes ahead of the file shift everything in it, so a reader that measured the pixel
    // offset from the start of the stream would land 7 bytes early and decode other pixels.
    const Bytes junk(7, 0x55);
    stream.WriteBuffer(junk.data(), static_cast<std::int64_t>(junk.size()));
    stream.WriteBuffer(fixture.File.data(), static_cast<std::int64_t>(fixture.File.size()));
    stream.SetPosition(7);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    ExpectPicture(bitmap, fixture.Expected);
}

// Each case pairs a file with a fragment of the message it must raise, and the loop at the end
// runs them all through the same checks. A case should break one thing only: a file wrong in two
// ways could be refused by an earlier check than the one it is meant for.
TEST(BmpRead, DamagedFilesRaiseInvalidGraphic) {
    struct Case {
        const char* Name;
        Bytes File;
        const char* Says;
    };
    std::vector<Case> cases;
    // Takes the file by value and returns the changed copy, so a patch in one case cannot reach
    // another.
    auto with = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    cases.push_back({"signature only", {'B', 'M'}, "file header is truncated"});
    cases.push_back({"not BM", with(Small24(), [](Bytes& b) { b[1] = 'A'; }), "does not start with \"BM\""});
    // 16 bytes hold the 14-byte file header and just two of the four bytes of the header size.
    cases.push_back(
        {"header size missing", with(Small24(), [](Bytes& b) { b.resize(16); }), "bitmap header is truncated"});
    // 11 and 13 sit on either side of 12, the size of the OS/2 core header, so a check that merely
    // asked for a minimum would let 13 through.
    cases.push_back({"header size 11", with(Small24(), [](Bytes& b) { Patch32(b, kHeaderSize, 11); }),
                     "unknown bitmap header size 11"});
    cases.push_back({"header size 13", with(Small24(), [](Bytes& b) { Patch32(b, kHeaderSize, 13); }),
                     "unknown bitmap header size 13"});
    cases.push_back({"header past the end", with(Small24(), [](Bytes& b) { Patch32(b, kHeaderSize, 1000); }),
                     "(1000 bytes) is truncated"});
    cases.push_back({"header cut", with(Small24(), [](Bytes& b) { b.resize(40); }), "(40 bytes) is truncated"});
    cases.push_back({"width 0", with(Small24(), [](Bytes& b) { Patch32(b, kWidth, 0); }), "width 0 is not positive"});
    cases.push_back({"width negative",
                     with(Small24(), [](Bytes& b) { Patch32(b, kWidth, static_cast<std::uint32_t>(-3)); }),
                     "width -3 is not positive"});
    cases.push_back({"height 0", with(Small24(), [](Bytes& b) { Patch32(b, kHeight, 0); }), "height 0 is not usable"});
    // The one negative height whose sign cannot be turned in an int, as 2147483648 does not fit.
    // It must be refused before the height of a top-down file is negated.
    cases.push_back(
        {"height INT_MIN", with(Small24(), [](Bytes& b) { Patch32(b, kHeight, 0x80000000u); }), "height -2147483648"});
    cases.push_back(
        {"2 bits", with(Small24(), [](Bytes& b) { Patch16(b, kBits, 2); }), "2 bits per pixel are not supported"});
    cases.push_back({"0 bits", with(Small24(), [](Bytes& b) { Patch16(b, kBits, 0); }), "0 bits per pixel"});
    cases.push_back({"48 bits", with(Small24(), [](Bytes& b) { Patch16(b, kBits, 48); }), "48 bits per pixel"});
    cases.push_back({"JPEG inside", with(Small24(), [](Bytes& b) { Patch32(b, kCompression, 4); }), "embedded JPEG"});
    cases.push_back({"PNG inside", with(Small24(), [](Bytes& b) { Patch32(b, kCompression, 5); }), "embedded PNG"});
    cases.push_back(
        {"compression 9", with(Small24(), [](Bytes& b) { Patch32(b, kCompression, 9); }), "unknown compression 9"});
    cases.push_back({"RLE8 at 24 bits", with(Small24(), [](Bytes& b) { Patch32(b, kCompression, 1); }),
                     "RLE8 compression needs 8 bits"});
    cases.push_back({"RLE4 at 8 bits", with(Small8(), [](Bytes& b) { Patch32(b, kCompression, 2); }),
                     "RLE4 compression needs 4 bits"});
    cases.push_back({"RLE8 top-down",
                     with(Small8(),
                          [](Bytes& b) {
                              Patch32(b, kCompression, 1);
                              Patch32(b, kHeight, static_cast<std::uint32_t>(-2));
                          }),
                     "cannot be top-down"});
    cases.push_back({"bit fields at 24 bits", with(Small24(), [](Bytes& b) { Patch32(b, kCompression, 3); }),
                     "bit fields need 16 or 32 bits"});
    {
        Header h;
        h.Width = 1, h.Height = 1, h.Bits = 16, h.Compression = 3;
        Bytes b = bmpfixtures::File(h, {}, {});
        cases.push_back({"bit field masks missing", b, "colour masks are truncated"});
    }
    {
        // With a 64-byte OS/2 header, compression 3 and 4 mean Huffman and RLE24, not the bit
        // fields and JPEG they stand for after a 40-byte header. The reader has to look at the
        // header size before it interprets the number.
        Header h;
        h.Size = 64, h.Width = 8, h.Height = 1, h.Bits = 1, h.Compression = 3;
        cases.push_back({"OS/2 Huffman", bmpfixtures::File(h, bmpfixtures::Table(2), Bytes(4, 0)), "Huffman"});
        h.Bits = 24, h.Compression = 4;
        cases.push_back({"OS/2 RLE24", bmpfixtures::File(h, {}, Bytes(4, 0)), "RLE24"});
    }
    {
        // Core headers have messages of their own. For the second file the depth goes back to 24,
        // which is supported, so that the zero width is what gets refused.
        Header h;
        h.Size = 12, h.Width = 2, h.Height = 1, h.Bits = 16;
        cases.push_back({"core at 16 bits", bmpfixtures::File(h, {}, Bytes(4, 0)), "cannot hold 16 bits"});
        h.Width = 0, h.Bits = 24;
        cases.push_back({"core width 0", bmpfixtures::File(h, {}, Bytes(4, 0)), "is empty"});
    }
    // 256 entries of 4 bytes take 1024 bytes, while only 16 bytes follow the headers. With the
    // pixel offset at 0, the length of the table rests on the declared count.
    cases.push_back({"colour table cut",
                     with(Small8(),
                          [](Bytes& b) {
                              Patch32(b, kClrUsed, 256);
                              Patch32(b, kOffBits, 0);
                          }),
                     "colour table is truncated"});
    cases.push_back({"offset past the end",
                     with(Small24(), [](Bytes& b) { Patch32(b, kOffBits, static_cast<std::uint32_t>(b.size() + 1)); }),
                     "lies past the end"});
    cases.push_back({"pixels one byte short", with(Small24(), [](Bytes& b) { b.pop_back(); }),
                     "pixel data is truncated (24 bytes needed, 23 present)"});
    // 50000 x 3 = 150000 bytes a row times 50000 rows is 7500000000, which does not fit in 32
    // bits, so the message also shows that the product is made in a wider type. Both sides stay
    // under 65500, so the side limit does not answer first.
    cases.push_back({"huge and tiny",
                     with(Small24(),
                          [](Bytes& b) {
                              Patch32(b, kWidth, 50000);
                              Patch32(b, kHeight, 50000);
                          }),
                     "pixel data is truncated (7500000000 bytes needed"});
    // The byte count of RLE data says little about the picture's size, so here the pixel count
    // decides: 20000 x 20000 = 400000000 is above 268435456, while each side is under 65500.
    cases.push_back({"RLE above the pixel budget",
                     with(Small8(),
                          [](Bytes& b) {
                              Patch32(b, kCompression, 1);
                              Patch32(b, kWidth, 20000);
                              Patch32(b, kHeight, 20000);
                          }),
                     "exceeds the limit of 268435456 pixels"});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts at 3 x 3, a width that none of the cases declares, so a read that had resized the
        // bitmap before failing would show.
        TBitmap bitmap(3, 3, pf24bit);
        try {
            quarnet::ReadBMP(c.File.data(), c.File.size(), bitmap);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message().rfind("Bitmap image is not valid: ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
        }
        // A failed read leaves the bitmap as it was.
        EXPECT_EQ(bitmap.GetWidth(), 3);
        // Nor are the rows of a damaged file handed out where they are.
        quarnet::BmpRows rows;
        EXPECT_FALSE(quarnet::ViewBMP24(c.File.data(), c.File.size(), rows));
    }
}

// A side that no JPEG file can hold is refused from the header alone, also
// when the pixel count is within the compressed picture's budget.
TEST(BmpRead, SidesAboveWhatJpegHoldsAreRefusedFromTheHeader) {
    struct Case {
        const char* Name;
        std::uint32_t Compression;
        std::uint32_t Width;
        std::int32_t Height;
        bool Refused;
    };
    // The first case has exactly 2^28 pixels, which the pixel budget still allows, so only the
    // side limit can refuse it. 65500 itself must pass, and a negative height counts by its
    // absolute value.
    const std::vector<Case> cases = {
        {"RLE8 1 x 2^28", 1, 1, 268435456, true},       {"RLE8 65501 x 1", 1, 65501, 1, true},
        {"uncompressed 65501 x 1", 0, 65501, 1, true},  {"uncompressed top-down 1 x 65501", 0, 1, -65501, true},
        {"uncompressed 65500 x 1", 0, 65500, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes b = Small8();
        Patch32(b, kCompression, c.Compression);
        Patch32(b, kWidth, c.Width);
        Patch32(b, kHeight, static_cast<std::uint32_t>(c.Height));
        // A row of 65500 one-byte pixels needs no padding, so twice that is more than the single
        // row takes. The refused files stay tiny: nothing but their header may decide.
        if (!c.Refused) b.resize(b.size() + std::size_t{65500} * 2, 0);  // the rows it needs
        int width = 0, height = 0;
        EXPECT_EQ(quarnet::ReadBMPSize(b.data(), b.size(), width, height), !c.Refused);
        TBitmap bitmap;
        if (!c.Refused) {
            quarnet::ReadBMP(b.data(), b.size(), bitmap);
            EXPECT_EQ(bitmap.GetWidth(), 65500);
            continue;
        }
        try {
            quarnet::ReadBMP(b.data(), b.size(), bitmap);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find("too large: " + std::to_string(c.Width) + " x " +
                                       std::to_string(c.Height < 0 ? -c.Height : c.Height) +
                                       " pixels, more than 65500 a side"),
                      std::string::npos)
                << e.Message();
        }
    }
}

// The rows in place are the rows ReadBMP copies, for the 24-bit files of
// every header kind and row order; every other kind of file is declined.
TEST(BmpRead, View24GivesTheRowsTheReaderCopies) {
    const std::vector<std::string> viewable = {"info_24bit", "info_24bit_topdown", "core_24bit", "v5_24bit"};
    int viewed = 0;
    for (const auto& fixture : bmpfixtures::All()) {
        SCOPED_TRACE(fixture.Name);
        quarnet::BmpRows rows;
        const bool view = quarnet::ViewBMP24(fixture.File.data(), fixture.File.size(), rows);
        EXPECT_EQ(view, std::find(viewable.begin(), viewable.end(), fixture.Name) != viewable.end());
        if (!view) continue;
        ++viewed;
        TBitmap bitmap;
        quarnet::ReadBMP(fixture.File.data(), fixture.File.size(), bitmap);
        ASSERT_EQ(rows.Width, bitmap.GetWidth());
        ASSERT_EQ(rows.Height, bitmap.GetHeight());
        // Row y starts at Top + y x Stride, so Stride has to be negative where the file stores its
        // bottom row first. Just 3 x Width bytes are compared, because padding is not part of the
        // picture.
        for (int y = 0; y < rows.Height; ++y)
            EXPECT_EQ(
                std::memcmp(rows.Top + y * rows.Stride, bitmap.ScanLine(y), 3 * static_cast<std::size_t>(rows.Width)),
                0)
                << "row " << y;
    }
    EXPECT_EQ(viewed, static_cast<int>(viewable.size()));
    quarnet::BmpRows none;
    EXPECT_FALSE(quarnet::ViewBMP24(nullptr, 0, none));
}

// The odd width of 13 makes rows need padding in the file: 13 pixels are 2 bytes at 1 bit, 26 at
// 16 bits and 39 at 24 bits, padded to 4, 28 and 40. What comes back is compared as RGB, and the
// table on its own.
TEST(BmpWrite, RoundTripsEveryFormat) {
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};
    for (TPixelFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        auto source = testsupport::TestPicture(13, 7, format);
        if (format == pf4bit) {  // a short table must come back short
            source->SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}});
        }
        TMemoryStream stream;
        source->SaveToStream(stream);
        const std::uint8_t* file = stream.Memory();
        // Bottom-up, uncompressed except for the 16-bit bit fields.
        EXPECT_GT(static_cast<std::int32_t>(file[kHeight] | file[kHeight + 1] << 8 | file[kHeight + 2] << 16 |
                                            file[kHeight + 3] << 24),
                  0);
        const unsigned compression = file[kCompression];
        EXPECT_EQ(compression, (format == pf15bit || format == pf16bit) ? 3u : 0u);
        EXPECT_EQ(static_cast<std::size_t>(file[kClrUsed] | file[kClrUsed + 1] << 8), source->ColorTable().size());

        TBitmap back;
        stream.SetPosition(0);
        back.LoadFromStream(stream);
        EXPECT_EQ(back.GetPixelFormat(), format == pfDevice ? pf32bit : format);
        EXPECT_EQ(back.ColorTable(), source->ColorTable());
        EXPECT_EQ(testsupport::RGBOf(back), testsupport::RGBOf(*source));
    }
}

TEST(BmpWrite, EmptyBitmapWritesNothingAndReadsBackEmpty) {
    TBitmap empty;
    TMemoryStream stream;
    empty.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0);
    // Starts with pixels, so that GetEmpty is true only if loading cleared them.
    TBitmap back(2, 2);
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    EXPECT_TRUE(back.GetEmpty());
}

// ImageMagick as an independent reader and writer.
TEST(BmpImageMagick, OurFilesReadTheSameThere) {
    if (!testsupport::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    quarnet::test::TempFolder dir;
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto picture = testsupport::TestPicture(21, 9, format);
        const auto file = dir / ("ours" + std::to_string(static_cast<int>(format)) + ".bmp");
        picture->SaveToFile(file.string());
        EXPECT_EQ(testsupport::ImageMagickRGB(file), testsupport::RGBOf(*picture));
    }
}

TEST(BmpImageMagick, TheirFilesReadTheSameHere) {
    if (!testsupport::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    quarnet::test::TempFolder dir;
    const auto source = dir / "source.ppm";
    testsupport::WritePPM(source, *testsupport::TestPicture(37, 23));
    const char* kinds[][2] = {
        {"BMP3:", ""},                              // 24 bits, 40-byte header
        {"BMP3:", "-type Palette -compress None"},  // 8 bits
        {"BMP3:", "-type Palette -compress RLE"},   // RLE8
        {"BMP3:", "-type Bilevel"},                 // 1 bit
        {"BMP2:", ""},                              // OS/2 core header
        {"BMP:", "-alpha on"},                      // 32-bit bit fields, V5
        {"BMP:", "-define bmp:subtype=RGB565"},     // 16-bit 5-6-5, V5
        {"BMP:", "-define bmp:subtype=RGB555"},     // 16-bit 5-5-5, V5
    };
    int index = 0;
    for (const auto& kind : kinds) {
        const auto file = dir / ("theirs" + std::to_string(index++) + ".bmp");
        SCOPED_TRACE(std::string(kind[0]) + " " + kind[1]);
        // Source first, then the options, then the output. A prefix such as BMP3: joins the quoted
        // path into one shell argument and picks the kind of file written.
        ASSERT_TRUE(testsupport::Convert(testsupport::Quoted(source.string()) + " " + kind[1] + " " + kind[0] +
                                         testsupport::Quoted(file.string())));
        TBitmap bitmap;
        bitmap.LoadFromFile(file.string());
        // Compared with ImageMagick's reading of the same file rather than with the source, since
        // the palette, bilevel and 16-bit kinds have already lost colours when they were written.
        EXPECT_EQ(testsupport::RGBOf(bitmap), testsupport::ImageMagickRGB(file));
    }
}
