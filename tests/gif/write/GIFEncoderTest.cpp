#include "gif/GIFEncoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "GiflibOracle.h"
#include "gif/GIFTypes.h"
#include "platform/graphics/Stream.h"

using quarnet::gif::test::GiflibDecode;

namespace {
using Bytes = std::vector<std::uint8_t>;

enum class Coder { LZW, RLE };
void PrintTo(Coder c, std::ostream* out) { *out << (c == Coder::LZW ? "LZW" : "RLE"); }

// The frame's image data as EncodeFrame writes it: code size byte,
// sub-blocks, terminator.
Bytes Encode(const Bytes& pixels, int width, int height, int codeSize, int colorLimit, bool interlaced = false,
             Coder coder = Coder::LZW) {
    TMemoryStream stream;
    std::unique_ptr<TGIFEncoder> encoder;
    if (coder == Coder::LZW)
        encoder = std::make_unique<TLZWEncoder>();
    else
        encoder = std::make_unique<TRLEEncoder>();
    encoder->EncodeFrame(stream, codeSize, width, height, interlaced, pixels.empty() ? nullptr : pixels.data(),
                         colorLimit);
    return stream.TakeBytes();
}

// A whole GIF87a around one frame's image data, with a grey global table of
// 2^bits entries, so that giflib can read it.
Bytes WrapInFile(const Bytes& imageData, int width, int height, int bits, bool interlaced) {
    Bytes file = {'G', 'I', 'F', '8', '7', 'a'};
    auto word = [&](int v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    word(width);
    word(height);
    file.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
    file.push_back(0);                                                                 // background
    file.push_back(0);                                                                 // aspect
    for (int i = 0; i < (1 << bits); ++i)
        for (int c = 0; c < 3; ++c) file.push_back(static_cast<std::uint8_t>(i));
    file.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    file.push_back(interlaced ? 0x40 : 0x00);
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3B);
    return file;
}

// Codes read back with the decoder's own rules, independently of the
// encoder: the width grows when the next free entry reaches 2^width.
struct TracedCode {
    int Code;
    int Width;
};
std::vector<TracedCode> TraceCodes(const Bytes& imageData) {
    const int minCodeSize = imageData.at(0);
    Bytes bits;
    std::size_t at = 1;
    while (at < imageData.size() && imageData[at] != 0) {
        const std::size_t n = imageData[at];
        bits.insert(bits.end(), imageData.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    imageData.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
        at += n + 1;
    }
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1, freeSlot = clear + 2, limit = 2 * clear;
    bool first = true;
    std::vector<TracedCode> codes;
    std::size_t bitPos = 0;
    while (bitPos + static_cast<std::size_t>(width) <= bits.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bitPos) code |= ((bits[bitPos / 8] >> (bitPos % 8)) & 1) << i;
        codes.push_back({code, width});
        if (code == clear + 1) break;
        if (code == clear) {
            width = minCodeSize + 1;
            freeSlot = clear + 2;
            limit = 2 * clear;
            first = true;
            continue;
        }
        if (first) {
            first = false;
            continue;
        }
        if (freeSlot <= 4095) {
            ++freeSlot;
            if (freeSlot >= limit && limit <= 4095) {
                limit *= 2;
                ++width;
            }
        }
    }
    return codes;
}

Bytes RandomPixels(std::size_t n, int colors, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, colors - 1);
    Bytes pixels(n);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(pick(random));
    return pixels;
}

// Pictures with long runs and repeats, as drawings have.
Bytes BlockyPixels(int width, int height, int colors, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(static_cast<std::size_t>(width) * height);
    int value = 0;
    for (auto& p : pixels) {
        if (random() % 7 == 0) value = static_cast<int>(random() % static_cast<unsigned>(colors));
        p = static_cast<std::uint8_t>(value);
    }
    return pixels;
}
}  // namespace

TEST(GIFEncoder, TwoByTwoFramesGiveTheDocumentedBytes) {
    // Four pixels of index 0, 256 colours: codes 256, 0, 258, 0, 257 at 9 bits.
    EXPECT_EQ(Encode({0, 0, 0, 0}, 2, 2, 8, 256), (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x04, 0x10, 0x10, 0x00}));
    // 0, 1, 0, 1 with two colours: code size raised to 2, codes 4, 0, 1, 6 at
    // 3 bits, the end code 5 at 4 bits (the width grows after code 6).
    EXPECT_EQ(Encode({0, 1, 0, 1}, 2, 2, 1, 2), (Bytes{0x02, 0x02, 0x44, 0x5C, 0x00}));
}

TEST(GIFEncoder, OnePixelStillWritesClearPixelAndEnd) {
    const Bytes data = Encode({0}, 1, 1, 1, 1);
    const auto codes = TraceCodes(data);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].Code, 4);
    EXPECT_EQ(codes[1].Code, 0);
    EXPECT_EQ(codes[2].Code, 5);
}

TEST(GIFEncoder, BlankFrameWritesOnlyTheEndCode) {
    // No pixels: the code size byte, one sub-block with the end code, the terminator.
    EXPECT_EQ(Encode({}, 0, 0, 8, 256), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
}

TEST(GIFEncoder, PixelOutsideTheColourTableRaises) {
    try {
        Encode({0, 1, 2, 3}, 2, 2, 2, 3);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
    }
    // The first pixel is checked as well.
    EXPECT_THROW(Encode({7}, 1, 1, 2, 4), GIFException);
}

TEST(GIFEncoder, FullTableResetsAt4095) {
    // Noise finds almost no string twice, so nearly every pixel adds one.
    const Bytes pixels = RandomPixels(20000, 256, 1);
    const Bytes data = Encode(pixels, 200, 100, 8, 256);
    const auto codes = TraceCodes(data);
    ASSERT_EQ(codes.front().Code, 256);
    std::size_t second = 0;
    for (std::size_t i = 1; i < codes.size(); ++i)
        if (codes[i].Code == 256) {
            second = i;
            break;
        }
    ASSERT_GT(second, 0u);
    // 3837 strings (258..4094) are defined by the codes after the first, so
    // the clear follows the 3838th code, both at 12 bits.
    EXPECT_EQ(second, 1u + 3838u);
    EXPECT_EQ(codes[second - 1].Width, 12);
    EXPECT_EQ(codes[second].Width, 12);
    EXPECT_EQ(codes[second + 1].Width, 9);
    EXPECT_EQ(codes[second + 2].Width, 9);
    // The decoder's copy and the picture agree.
    const auto image = GiflibDecode(WrapInFile(data, 200, 100, 8, false));
    EXPECT_EQ(image.Frames.at(0).Pixels, pixels);
}

TEST(GIFEncoder, CodeStreamOfExactly255BytesHasNoEmptySubBlock) {
    // Look for a short noisy row whose code stream is exactly one full block.
    for (unsigned seed = 0; seed < 200; ++seed) {
        for (int width = 200; width < 260; ++width) {
            const Bytes pixels = RandomPixels(static_cast<std::size_t>(width), 256, seed);
            const Bytes data = Encode(pixels, width, 1, 8, 256);
            if (data.size() < 2 || data[1] != 255) continue;
            if (data.size() != 1 + 1 + 255 + 1) continue;
            EXPECT_EQ(data.back(), 0);  // the terminator straight after the block
            const auto image = GiflibDecode(WrapInFile(data, width, 1, 8, false));
            EXPECT_EQ(image.Frames.at(0).Pixels, pixels);
            return;
        }
    }
    FAIL() << "no frame with a 255-byte code stream found";
}

TEST(GIFEncoder, SubBlocksAreFull255ByteBlocksThenTheRest) {
    const Bytes pixels = RandomPixels(5000, 256, 3);
    const Bytes data = Encode(pixels, 100, 50, 8, 256);
    std::size_t at = 1;
    std::vector<int> sizes;
    while (data.at(at) != 0) {
        sizes.push_back(data[at]);
        at += data[at] + 1u;
    }
    EXPECT_EQ(at, data.size() - 1);
    ASSERT_GT(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 255);
    EXPECT_GT(sizes.back(), 0);
}

TEST(GIFEncoder, HashTableFindsEveryStoredString) {
    // Keys that all start in one slot: each must get a free slot and be
    // found again. The most a table holds between clears is 4089 strings; a
    // probe that doubles the slot (mod 8009, as first described) only ever
    // reaches 4004 of them and would loop here for good.
    THashTable table;
    std::vector<std::uint32_t> keys;
    const int target = THashTable::Hash(0x12345);
    for (std::uint32_t key = 0; key < 0xFFF00 && keys.size() < 4089; ++key)
        if (THashTable::Hash(key) == target) keys.push_back(key);
    // The rest anywhere else (keys of the target slot are all taken above).
    for (std::uint32_t key = 0; keys.size() < 4089; ++key)
        if (THashTable::Hash(key) != target) keys.push_back(key);
    for (std::size_t i = 0; i < keys.size(); ++i) table.Insert(keys[i], static_cast<std::uint16_t>(i));
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(table.Lookup(keys[i]), i) << i;
    EXPECT_EQ(table.Lookup(0xFFEEE), THashTable::Absent);
    table.Clear();
    EXPECT_EQ(table.Lookup(keys[0]), THashTable::Absent);
}

namespace {
// The encoder as first described, step by step, with its own string table:
// hash (key xor key shr 4) mod 8009, probing from slot i to 2i mod 8009.
// That probe stays inside one half of the slots, so it can go round for
// good; it gives up (nullopt) after a full lap of the table instead.
std::optional<Bytes> DescribedEncode(const Bytes& pixels, int width, int height, int codeSize, bool interlaced) {
    constexpr int size = 8009;
    std::vector<std::uint32_t> slots(size, 0xFFFFFFFFu);
    auto next = [](int i) {
        const int d = i == 0 ? 1 : size - i;
        return i - d < 0 ? i - d + size : i - d;
    };
    auto empty = [](std::uint32_t v) { return (v >> 12) == 0xFFFFFu; };
    bool cycled = false;
    auto lookup = [&](std::uint32_t key) -> int {
        int i = static_cast<int>((key ^ (key >> 4)) % size);
        for (int probes = 0; probes <= size; ++probes, i = next(i)) {
            if (empty(slots[static_cast<std::size_t>(i)])) return -1;
            if ((slots[static_cast<std::size_t>(i)] >> 12) == key)
                return static_cast<int>(slots[static_cast<std::size_t>(i)] & 0xFFF);
        }
        cycled = true;
        return -1;
    };
    auto insert = [&](std::uint32_t key, int code) {
        int i = static_cast<int>((key ^ (key >> 4)) % size);
        for (int probes = 0; probes <= size; ++probes, i = next(i))
            if (empty(slots[static_cast<std::size_t>(i)])) {
                slots[static_cast<std::size_t>(i)] = (key << 12) | static_cast<std::uint32_t>(code);
                return;
            }
        cycled = true;
    };

    const int minCodeSize = std::max(codeSize, 2);
    const int clear = 1 << minCodeSize, end = clear + 1, startWidth = minCodeSize + 1;
    int codeWidth = startWidth, widthLimit = (1 << codeWidth) - 1, nextCode = 0;
    bool resetPending = false;
    std::uint32_t bucket = 0;
    int bitCount = 0;
    Bytes out = {static_cast<std::uint8_t>(minCodeSize)}, block;
    auto put = [&](std::uint8_t b) {
        block.push_back(b);
        if (block.size() == 255) {
            out.push_back(255);
            out.insert(out.end(), block.begin(), block.end());
            block.clear();
        }
    };
    auto emit = [&](int code) {
        bucket = bitCount < 1 ? static_cast<std::uint32_t>(code)
                              : (static_cast<std::uint32_t>(code) << bitCount) | (bucket & ((1u << bitCount) - 1));
        for (bitCount += codeWidth; bitCount > 7; bitCount -= 8, bucket >>= 8) put(static_cast<std::uint8_t>(bucket));
        if (code == end)
            for (; bitCount > 0; bitCount -= 8, bucket >>= 8) put(static_cast<std::uint8_t>(bucket));
        if (nextCode > widthLimit || resetPending) {
            if (resetPending) {
                codeWidth = startWidth;
                widthLimit = (1 << codeWidth) - 1;
                resetPending = false;
            } else {
                ++codeWidth;
                widthLimit = codeWidth == 12 ? 4096 : (1 << codeWidth) - 1;
            }
        }
    };
    auto emitClear = [&] {
        resetPending = true;
        emit(clear);
        std::fill(slots.begin(), slots.end(), 0xFFFFFFFFu);
        nextCode = clear + 2;
    };

    std::int64_t left = interlaced ? width : static_cast<std::int64_t>(width) * height;
    int row = 0, pass = 0;
    std::size_t cursor = 0;
    auto nextPixel = [&]() {
        if (--left > 0) return true;
        if (!interlaced) return false;
        left = width;
        static constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        row += steps[pass];
        if (row >= height && pass < 3) row = starts[++pass];
        if (row >= height) return false;
        cursor = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        return true;
    };

    emitClear();
    int prefix = pixels[cursor++];
    while (nextPixel()) {
        const int c = pixels[cursor++];
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(c);
        const int code = lookup(key);
        if (cycled) return std::nullopt;
        if (code >= 0) {
            prefix = code;
            continue;
        }
        emit(prefix);
        prefix = c;
        if (nextCode >= 4095) {
            emitClear();
        } else {
            insert(key, nextCode++);
            if (cycled) return std::nullopt;
        }
    }
    emit(prefix);
    emit(end);
    if (!block.empty()) {
        out.push_back(static_cast<std::uint8_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    out.push_back(0);
    return out;
}
}  // namespace

TEST(GIFEncoder, SameBytesAsTheDescribedTableWhereverItFinishes) {
    // The bytes depend only on which strings the table holds, so a table
    // that always finds a free slot writes what the first one wrote whenever
    // that one got through. Interlaced cases are at least 5 rows high, where
    // the first row order visits every row.
    struct Case {
        int Width, Height, Bits;
        bool Noisy, Interlaced;
    };
    const Case cases[] = {{1, 1, 1, true, false},     {2, 2, 8, false, false},     {13, 5, 2, true, true},
                          {64, 64, 4, false, false},  {200, 100, 8, true, false},  {640, 480, 8, false, true},
                          {333, 211, 7, true, false}, {4027, 8, 2, true, false},   {4027, 8, 2, false, false},
                          {1500, 40, 3, true, true},  {2048, 512, 1, false, false}};
    // The model itself gives the documented bytes of the two small frames.
    EXPECT_EQ(DescribedEncode({0, 0, 0, 0}, 2, 2, 8, false),
              (Bytes{0x08, 0x06, 0x00, 0x01, 0x08, 0x04, 0x10, 0x10, 0x00}));
    EXPECT_EQ(DescribedEncode({0, 1, 0, 1}, 2, 2, 1, false), (Bytes{0x02, 0x02, 0x44, 0x5C, 0x00}));
    int compared = 0;
    for (const auto& c : cases) {
        const int colors = 1 << c.Bits;
        const Bytes pixels = c.Noisy ? RandomPixels(static_cast<std::size_t>(c.Width) * c.Height, colors, 5)
                                     : BlockyPixels(c.Width, c.Height, colors, 5);
        const auto described = DescribedEncode(pixels, c.Width, c.Height, c.Bits, c.Interlaced);
        if (!described) continue;  // that table went round for good: nothing to compare with
        ++compared;
        EXPECT_EQ(Encode(pixels, c.Width, c.Height, c.Bits, colors, c.Interlaced), *described)
            << c.Width << "x" << c.Height << " bits " << c.Bits;
    }
    EXPECT_GT(compared, 8);
}

TEST(GIFEncoder, RepeatedStringsOfFourAndEightPixelsGiveTheDescribedBytes) {
    // Pictures whose strings of four and eight pixels come back again and
    // again (the encoder finds those by their pixels), across interlaced
    // rows and through many full tables.
    struct Case {
        int Width, Height, Period;
        bool Interlaced;
    };
    const Case cases[] = {{64, 64, 4, false},     {64, 64, 8, false},   {61, 37, 4, true}, {61, 37, 8, true},
                          {1024, 300, 12, false}, {1023, 301, 9, true}, {7, 40, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " period " << c.Period
                                        << (c.Interlaced ? " interlaced" : ""));
        Bytes pixels(static_cast<std::size_t>(c.Width) * c.Height);
        std::mt19937 random(static_cast<unsigned>(c.Width * 7 + c.Period));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // A repeating word of Period pixels, now and then one pixel off.
            const auto k = static_cast<int>(i % static_cast<std::size_t>(c.Period));
            pixels[i] = static_cast<std::uint8_t>(random() % 16 == 0 ? random() % 256 : (k * 37 + 11) % 256);
        }
        const auto described = DescribedEncode(pixels, c.Width, c.Height, 8, c.Interlaced);
        ASSERT_TRUE(described.has_value());
        EXPECT_EQ(Encode(pixels, c.Width, c.Height, 8, 256, c.Interlaced), *described);
    }
}

TEST(GIFEncoder, PicturesThatTurnFromNoiseToFlatAndBackGiveTheDescribedBytes) {
    // Long strings and short ones by turns: the coder takes up and drops
    // its string-start look-ups as it goes, in plain and interlaced frames.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const int width = 700, height = 300;
        Bytes pixels(static_cast<std::size_t>(width) * height);
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool noisy = ((y / 25) + (x / 350)) % 2 == 0;
                pixels[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>(noisy ? random() % 256 : (x / 16 + y / 8) % 7);
            }
        const auto described = DescribedEncode(pixels, width, height, 8, interlaced);
        ASSERT_TRUE(described.has_value());
        EXPECT_EQ(Encode(pixels, width, height, 8, 256, interlaced), *described);
    }
}

TEST(GIFEncoder, WidePictureOfFourColoursFinishes) {
    // The shape named for the hanging probe: 4027 x 8 pixels of four colours,
    // where the table fills and clears many times.
    for (unsigned seed = 0; seed < 3; ++seed) {
        const Bytes pixels = seed == 0 ? BlockyPixels(4027, 8, 4, seed) : RandomPixels(std::size_t{4027} * 8, 4, seed);
        const Bytes data = Encode(pixels, 4027, 8, 2, 4);
        EXPECT_EQ(GiflibDecode(WrapInFile(data, 4027, 8, 2, false)).Frames.at(0).Pixels, pixels);
    }
}

struct RoundTripCase {
    int Width, Height, Bits;
    bool Interlaced;
    bool Noisy;
};
// A failing case names itself in the test's output.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.Width << "x" << c.Height << " at " << c.Bits << " bits" << (c.Interlaced ? ", interlaced" : "")
         << (c.Noisy ? ", noisy" : ", flat");
}

class EncoderRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, Coder>> {};

TEST_P(EncoderRoundTrip, GiflibReadsBackTheSameIndices) {
    const auto& [c, coder] = GetParam();
    const int colors = 1 << c.Bits;
    const unsigned seed = static_cast<unsigned>(c.Width * 131 + c.Height * 7 + c.Bits);
    const Bytes pixels = c.Noisy ? RandomPixels(static_cast<std::size_t>(c.Width) * c.Height, colors, seed)
                                 : BlockyPixels(c.Width, c.Height, colors, seed);
    const Bytes data = Encode(pixels, c.Width, c.Height, c.Bits, colors, c.Interlaced, coder);
    const auto image = GiflibDecode(WrapInFile(data, c.Width, c.Height, std::max(c.Bits, 1), c.Interlaced));
    ASSERT_EQ(image.Frames.size(), 1u);
    EXPECT_EQ(image.Frames[0].Pixels, pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EncoderRoundTrip,
    ::testing::Combine(::testing::Values(
                           // Interlaced frames 1 to 9 rows high: passes without a row are skipped.
                           RoundTripCase{5, 1, 2, true, true}, RoundTripCase{5, 2, 2, true, true},
                           RoundTripCase{5, 3, 2, true, true}, RoundTripCase{5, 4, 3, true, true},
                           RoundTripCase{7, 5, 3, true, false}, RoundTripCase{7, 6, 4, true, true},
                           RoundTripCase{7, 7, 4, true, true}, RoundTripCase{9, 8, 5, true, true},
                           RoundTripCase{9, 9, 5, true, true}, RoundTripCase{31, 17, 1, true, true},
                           RoundTripCase{1, 1, 1, false, true}, RoundTripCase{3, 1, 8, false, true},
                           RoundTripCase{64, 64, 1, false, true}, RoundTripCase{64, 64, 2, false, false},
                           RoundTripCase{100, 37, 3, false, true}, RoundTripCase{257, 3, 4, false, false},
                           RoundTripCase{320, 240, 6, true, false}, RoundTripCase{333, 211, 7, false, true},
                           RoundTripCase{640, 480, 8, false, false}, RoundTripCase{640, 480, 8, true, true},
                           RoundTripCase{1500, 2, 8, true, false}, RoundTripCase{2, 1500, 5, true, true}),
                       ::testing::Values(Coder::LZW, Coder::RLE)));

TEST(RLEEncoder, LongRunsCostFarFewerCodesThanPixels) {
    Bytes pixels(100000, 3);
    std::fill(pixels.begin() + 50000, pixels.end(), 1);
    const Bytes data = Encode(pixels, 1000, 100, 2, 4, false, Coder::RLE);
    // Run n needs about sqrt(2n) codes: two runs of 50000 pixels take some 640.
    EXPECT_LT(data.size(), 1000u);
    EXPECT_EQ(GiflibDecode(WrapInFile(data, 1000, 100, 2, false)).Frames.at(0).Pixels, pixels);
}

TEST(GIFWriterStream, OwnReadsAndSeeksRaise) {
    TMemoryStream target;
    TGIFWriter writer(target);
    std::uint8_t byte = 0;
    EXPECT_THROW(writer.Read(&byte, 1), Exception);
    EXPECT_THROW(writer.Seek(0, soBeginning), Exception);
    writer.Write("abc", 3);
    writer.Close();
    EXPECT_EQ(target.TakeBytes(), (Bytes{3, 'a', 'b', 'c'}));
}

TEST(GIFEncoder, ImageDataIsByteForByteWhatGiflibWrites) {
    // Both are plain GIF LZW encoders: the same strings, the same clears at a
    // full table, so the same bytes, whatever table layout each keeps.
    struct Case {
        int Width, Height, Bits;
        bool Noisy, Interlaced;
    };
    const Case cases[] = {{1, 1, 1, true, false},       {7, 3, 2, true, true},      {64, 64, 4, false, false},
                          {640, 480, 8, true, false},   {640, 480, 8, false, true}, {1000, 300, 3, true, false},
                          {300, 1000, 6, false, false}, {4027, 8, 2, true, false},  {2048, 2048, 1, false, false}};
    for (const auto& c : cases) {
        const int colors = 1 << c.Bits;
        const Bytes pixels = c.Noisy ? RandomPixels(static_cast<std::size_t>(c.Width) * c.Height, colors, 9)
                                     : BlockyPixels(c.Width, c.Height, colors, 9);
        const Bytes theirs = quarnet::gif::test::GiflibEncode(pixels, c.Width, c.Height, colors, c.Interlaced);
        // Their file: header 13, global table, descriptor 10, image data, trailer.
        const std::size_t start = 13 + 3 * static_cast<std::size_t>(colors) + 10;
        const Bytes theirData(theirs.begin() + static_cast<std::ptrdiff_t>(start), theirs.end() - 1);
        EXPECT_EQ(Encode(pixels, c.Width, c.Height, c.Bits, colors, c.Interlaced), theirData)
            << c.Width << "x" << c.Height << " bits " << c.Bits;
    }
}
