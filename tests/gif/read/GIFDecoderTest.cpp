// The LZW decoder: hand-made code streams for its tolerances, and files
// made at test time by giflib, Pillow and ImageMagick whose indices must
// match giflib's decoding for every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GIFTestSupport.h"
#include "gif/GIFMessages.h"
#include "support/TempFolder.h"

using namespace gif_test;
namespace msg = quarnet::gif;

namespace {

// Codes packed least significant bit first, each at the width given, as
// one data sub-block behind the code size byte, then the terminator.
Bytes CodeStream(int minCodeSize, std::initializer_list<std::pair<int, int>> codes) {
    Bytes data;
    std::uint32_t buffer = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        buffer |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            data.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data.push_back(static_cast<std::uint8_t>(buffer));
    Bytes out{static_cast<std::uint8_t>(minCodeSize), static_cast<std::uint8_t>(data.size())};
    Append(out, data);
    out.push_back(0);
    return out;
}

// A 4-colour screen of w x h with one frame of the same size.
Bytes OneFrame(int w, int h, const Bytes& imageData, int descriptorFlags = 0, int transparent = -1) {
    Bytes b = Header(w, h, 2);
    if (transparent >= 0) ControlExtension(b, 0x01, 0, transparent);
    Descriptor(b, 0, 0, w, h, descriptorFlags);
    Append(b, imageData);
    return b;
}

void ExpectSameAsGiflib(const Bytes& file, const std::string& what) {
    SCOPED_TRACE(what);
    const auto reference = GiflibDecode(file);
    Loaded ours = Load(file);
    ASSERT_EQ(ours.Error, "");
    EXPECT_TRUE(ours.Warnings.empty()) << ours.Warnings.front();
    ASSERT_EQ(ours.Image->FrameCount(), static_cast<int>(reference.size()));
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const TGIFSubImage& frame = *ours.Image->Frame(static_cast<int>(i));
        EXPECT_EQ(frame.Left, reference[i].Left);
        EXPECT_EQ(frame.Top, reference[i].Top);
        EXPECT_EQ(frame.Width, reference[i].Width);
        EXPECT_EQ(frame.Height, reference[i].Height);
        EXPECT_EQ(frame.IsInterlaced(), reference[i].Interlaced);
        EXPECT_TRUE(Pixels(frame) == reference[i].Pixels) << "frame " << i << " differs";
    }
}

}  // namespace

// --- Hand-made code streams

TEST(LZWDecoder, OnePixelWithAndWithoutLeadingClear) {
    // Code size 2: clear = 4, end = 5, 3-bit codes.
    // 02 | 02 4C 01 | 00: clear(100) 1(001) end(101) packed from bit 0.
    const Bytes withClear = {0x02, 0x02, 0x4C, 0x01, 0x00};
    // 02 | 01 29 | 00: 1(001) end(101) only.
    const Bytes withoutClear = {0x02, 0x01, 0x29, 0x00};
    for (const Bytes& data : {withClear, withoutClear}) {
        Bytes file = OneFrame(1, 1, data);
        // A second frame right behind proves the stream stood after the terminator.
        Descriptor(file, 0, 0, 1, 1);
        Append(file, withClear);
        Put(file, {0x3B});
        Loaded l = Load(file);
        ASSERT_EQ(l.Error, "");
        EXPECT_TRUE(l.Warnings.empty());
        ASSERT_EQ(l.Image->FrameCount(), 2);
        EXPECT_EQ(Pixels(*l.Image->Frame(0)), std::vector<std::uint8_t>{1});
        EXPECT_EQ(Pixels(*l.Image->Frame(1)), std::vector<std::uint8_t>{1});
    }
}

TEST(LZWDecoder, TruncatedDataKeepsTheFillValue) {
    // 4x2 frame, only four pixels (2, 3, 1, 0) before the terminator: the
    // codes clear, 2, 3, 1 at 3 bits and 0 at 4 bits fill two bytes exactly,
    // so no padding bits can pass for a code.
    const std::vector<std::uint8_t> four = {2, 3, 1, 0};
    LZWOptions cut;
    cut.EndCode = false;
    const Bytes data = EncodeLZW(four, 2, cut);
    ASSERT_EQ(data, (Bytes{2, 2, 0xD4, 0x02, 0}));
    struct Case {
        int Transparent;
        std::uint8_t Fill;
    };
    for (Case c : {Case{-1, 0}, Case{3, 3}}) {
        // Transparent index 3 fills; without a control extension the fill is 0.
        Loaded l = Load(OneFrame(4, 2, data, 0, c.Transparent));
        ASSERT_EQ(l.Error, "");
        const std::vector<std::uint8_t> expected = {2, 3, 1, 0, c.Fill, c.Fill, c.Fill, c.Fill};
        EXPECT_EQ(Pixels(*l.Image->Frame(0)), expected);
        // Once by the pixel loop, once by the read that looks for the end code.
        EXPECT_EQ(l.Warnings, (std::vector<std::string>{msg::sDecoderUnderrun, msg::sDecoderUnderrun}));
    }
}

TEST(LZWDecoder, DataEndingBeforeTheEndCode) {
    struct Case {
        const char* Name;
        Bytes Data;       // image data after the descriptor of a 4x2 frame
        int Transparent;  // -1: no control extension
        std::vector<std::uint8_t> Pixels;
        std::vector<std::string> Warnings;
    };
    const std::uint8_t t = 3;
    const Case cases[] = {
        {"no code size byte", {}, -1, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"no code size byte, transparent", {}, 3, {t, t, t, t, t, t, t, t}, {}},
        {"only the terminator", {2, 0}, 3, {t, t, t, t, t, t, t, t}, {msg::sDecoderUnderrun, msg::sDecoderUnderrun}},
        // clear and 2 at 3 bits, then 2 bits of padding: too few for a code,
        // so they are no pixel. The pixel loop stops on them quietly; the
        // read that looks for the end code finds nothing at all.
        {"padding bits after the last code",
         CodeStream(2, {{4, 3}, {2, 3}}),
         3,
         {2, t, t, t, t, t, t, t},
         {msg::sDecoderUnderrun}},
        // Padding as wide as the next code is a code: 4 bits of 0 after
        // clear, 2, 3, 1 (the width has grown to 4) give the pixel 0.
        {"padding as wide as a code",
         CodeStream(2, {{4, 3}, {2, 3}, {3, 3}, {1, 3}}),
         3,
         {2, 3, 1, 0, t, t, t, t},
         {msg::sDecoderUnderrun, msg::sDecoderUnderrun}},
        // The same codes in 1-byte sub-blocks with the file ending before the
        // terminator: no warning, the data just stops.
        {"end of file between sub-blocks", {2, 1, 0xD4, 1, 0x02}, -1, {2, 3, 1, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Loaded l = Load(OneFrame(4, 2, c.Data, 0, c.Transparent));
        ASSERT_EQ(l.Error, "");
        ASSERT_EQ(l.Image->FrameCount(), 1);
        EXPECT_EQ(Pixels(*l.Image->Frame(0)), c.Pixels);
        EXPECT_EQ(l.Warnings, c.Warnings);
    }
}

TEST(LZWDecoder, TransparentFillOfFiveWhenCutInsideASubBlock) {
    // 8-colour global table, transparent index 5; the file ends inside the
    // first data sub-block.
    Bytes b = Header(6, 6, 3);
    ControlExtension(b, 0x01, 0, 5);
    Descriptor(b, 0, 0, 6, 6);
    const Bytes data = EncodeLZW(Noise(36, 5, 7), 3);
    b.insert(b.end(), data.begin(), data.begin() + 6);  // code size, size byte, 4 data bytes
    Loaded l = Load(b);
    ASSERT_EQ(l.Error, "");
    const auto p = Pixels(*l.Image->Frame(0));
    ASSERT_EQ(p.size(), 36u);
    EXPECT_EQ(p.back(), 5);
    EXPECT_EQ(l.Warnings, std::vector<std::string>{msg::sPrematureEnd});
}

TEST(LZWDecoder, InterlacedRowOrder) {
    struct Case {
        int Height;
        std::vector<int> Order;  // the row each coded row lands in
    };
    const Case cases[] = {{1, {0}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {3, {0, 2, 1}}};
    for (const Case& c : cases) {
        // Coded row k holds the value k everywhere.
        const int width = 3;
        std::vector<std::uint8_t> coded;
        for (int k = 0; k < c.Height; ++k) coded.insert(coded.end(), width, static_cast<std::uint8_t>(k));
        Bytes b = Header(width, c.Height, 4);
        Descriptor(b, 0, 0, width, c.Height, 0x40);
        Append(b, EncodeLZW(coded, 4));
        Put(b, {0x3B});
        Loaded l = Load(b);
        ASSERT_EQ(l.Error, "");
        const auto p = Pixels(*l.Image->Frame(0));
        for (int k = 0; k < c.Height; ++k)
            EXPECT_EQ(p[static_cast<std::size_t>(c.Order[static_cast<std::size_t>(k)] * width)], k)
                << "height " << c.Height << " coded row " << k;
    }
}

TEST(LZWDecoder, StreamsAnIndependentEncoderWrites) {
    struct Case {
        const char* Name;
        int Width, Height, Colors, MinCodeSize;
        LZWOptions Options;
    };
    LZWOptions oneByte;
    oneByte.SubBlockSize = 1;
    LZWOptions twoBytes;
    twoBytes.SubBlockSize = 2;
    LZWOptions noClearWhenFull;
    noClearWhenFull.ClearWhenFull = false;
    LZWOptions noLeadingClear;
    noLeadingClear.LeadingClear = false;
    const Case cases[] = {
        // 12-bit codes span up to three 1-byte sub-blocks.
        {"1-byte sub-blocks", 64, 64, 256, 8, oneByte},
        {"2-byte sub-blocks", 50, 40, 16, 4, twoBytes},
        // The table fills to 4096 and coding goes on with 12-bit codes.
        {"full table, no clear", 160, 160, 256, 8, noClearWhenFull},
        {"no leading clear", 30, 30, 4, 2, noLeadingClear},
        // Runs give the string-plus-its-first-pixel codes.
        {"runs", 97, 13, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto pixels = Noise(static_cast<std::size_t>(c.Width) * static_cast<std::size_t>(c.Height), c.Colors, 99);
        if (std::string(c.Name) == "runs")
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 17) % 2;
        Bytes b = Header(c.Width, c.Height, 8);
        Descriptor(b, 0, 0, c.Width, c.Height);
        Append(b, EncodeLZW(pixels, c.MinCodeSize, c.Options));
        Put(b, {0x3B});
        Loaded l = Load(b);
        ASSERT_EQ(l.Error, "");
        EXPECT_TRUE(l.Warnings.empty());
        EXPECT_TRUE(Pixels(*l.Image->Frame(0)) == pixels);
        if (c.Options.LeadingClear) {
            EXPECT_TRUE(GiflibDecode(b)[0].Pixels == pixels) << "the oracle disagrees with the encoder";
        }
    }
}

TEST(LZWDecoder, EarlyEndCodeThenAnotherFrame) {
    // Frame 1: 5x5 but only 7 pixels coded before the end code, then two
    // more sub-blocks of junk that the decoder must skip.
    Bytes b = Header(5, 5, 2);
    Descriptor(b, 0, 0, 5, 5);
    Bytes data = EncodeLZW({1, 2, 3, 1, 2, 3, 1}, 2);
    data.pop_back();                         // drop the terminator
    Put(data, {2, 0xAA, 0xBB, 1, 0xCC, 0});  // junk sub-blocks, then the terminator
    Append(b, data);
    const std::vector<std::uint8_t> second = Noise(25, 4, 3);
    Descriptor(b, 0, 0, 5, 5);
    Append(b, EncodeLZW(second, 2));
    Put(b, {0x3B});
    Loaded l = Load(b);
    ASSERT_EQ(l.Error, "");
    EXPECT_TRUE(l.Warnings.empty());
    ASSERT_EQ(l.Image->FrameCount(), 2);
    std::vector<std::uint8_t> first(25, 0);
    const std::uint8_t coded[] = {1, 2, 3, 1, 2, 3, 1};
    std::copy(std::begin(coded), std::end(coded), first.begin());
    EXPECT_EQ(Pixels(*l.Image->Frame(0)), first);
    EXPECT_EQ(Pixels(*l.Image->Frame(1)), second);
}

TEST(LZWDecoder, CorruptTablesFailTheLoad) {
    struct Case {
        const char* Name;
        Bytes Data;
        std::string Error;
    };
    const Case cases[] = {
        // Code size 2 (clear 4, end 5): clear, 0, then 7 twice while slot 6
        // and then 7 are the next free entries. The second 7 defines entry 7
        // with itself as prefix (the width grows to 4 bits), and the third 7
        // walks into it.
        {"self-prefixed entry", CodeStream(2, {{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}}), msg::sCircularTableEntry},
        // Clear, then 7 before any entry exists (taken as a pixel), then 6
        // while 6 is the free slot: entry 6 gets the prefix 7. The literal 0
        // then defines entry 7 with the prefix 6 (the width grows to 4 bits),
        // and 6 walks the loop 6, 7, 6, ... until the chain is too long.
        {"two entries naming each other", CodeStream(2, {{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}}),
         msg::sCircularTableEntry},
        // Code sizes above 12 would need entries past the 4096 a table has.
        {"code size 13", Bytes{13, 1, 0, 0}, msg::sCodeSizeTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes file = Header(4, 4, 2);
        Descriptor(file, 0, 0, 4, 4);  // a complete first frame, kept after the failure
        Append(file, EncodeLZW(Noise(16, 4, 1), 2));
        Descriptor(file, 0, 0, 4, 4);
        Append(file, c.Data);
        Put(file, {0x3B});
        Loaded l = Load(file, 0);
        EXPECT_EQ(l.Error, c.Error);
        EXPECT_EQ(l.Image->FrameCount(), 1);
        EXPECT_EQ(l.Image->GetWidth(), 4);
        EXPECT_EQ(l.PositionAfter, 0);
    }
}

TEST(LZWDecoder, CodeSizeTwelveWorksWithLiteralsOnly) {
    // Clear 4096, end 4097, 13-bit codes: literals are pixels (low 8 bits).
    Bytes b = Header(3, 1, 2);
    Descriptor(b, 0, 0, 3, 1);
    Append(b, CodeStream(12, {{4096, 13}, {7, 13}, {0x1FF, 13}, {3, 13}, {4097, 13}}));
    Loaded l = Load(b);
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(Pixels(*l.Image->Frame(0)), (std::vector<std::uint8_t>{7, 0xFF, 3}));
}

// --- Files from other encoders, compared with giflib

TEST(LZWDecoderDifferential, GiflibEncodedFiles) {
    for (int codeSize = 2; codeSize <= 8; ++codeSize) {
        const int colors = 1 << codeSize;
        EncoderFrame f;
        f.Width = 37;
        f.Height = 23;
        f.Pixels = Noise(std::size_t{37} * 23, colors, static_cast<std::uint32_t>(codeSize));
        ExpectSameAsGiflib(GiflibEncode(37, 23, colors, {f}), "code size " + std::to_string(codeSize));
    }
    EncoderFrame interlaced;
    interlaced.Width = 61;
    interlaced.Height = 45;
    interlaced.Interlaced = true;
    interlaced.Pixels = Noise(std::size_t{61} * 45, 16, 5);
    ExpectSameAsGiflib(GiflibEncode(61, 45, 16, {interlaced}), "interlaced");

    EncoderFrame transparentLocal;
    transparentLocal.Width = 20;
    transparentLocal.Height = 20;
    transparentLocal.LocalColors = 32;
    transparentLocal.Transparent = 7;
    transparentLocal.Pixels = Noise(400, 32, 9);
    ExpectSameAsGiflib(GiflibEncode(20, 20, 0, {transparentLocal}), "transparent, local table only");

    // Noise over 256 colours fills the 4096-entry table many times over.
    EncoderFrame big;
    big.Width = 300;
    big.Height = 200;
    big.Pixels = Noise(std::size_t{300} * 200, 256, 11);
    ExpectSameAsGiflib(GiflibEncode(300, 200, 256, {big}), "full tables");

    // Animated: frames at offsets, global and local tables, delays, a loop.
    std::vector<EncoderFrame> frames;
    for (int i = 0; i < 4; ++i) {
        EncoderFrame a;
        a.Left = 3 * i;
        a.Top = 5 * i;
        a.Width = 30 - 2 * i;
        a.Height = 17 + i;
        a.LocalColors = i % 2 ? 8 : 0;
        a.Transparent = i == 2 ? 1 : -1;
        a.Delay = 10 * (i + 1);
        a.Interlaced = i == 3;
        a.Pixels = Noise(static_cast<std::size_t>(a.Width) * static_cast<std::size_t>(a.Height), a.LocalColors ? 8 : 64,
                         20u + i);
        frames.push_back(a);
    }
    const Bytes animated = GiflibEncode(40, 40, 64, frames, true);
    ExpectSameAsGiflib(animated, "animated");
    Loaded l = Load(animated);
    ASSERT_EQ(l.Image->FrameCount(), 4);
    const auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(l.Image->Frame(0)->ExtensionList.Extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount, 0);
    ASSERT_NE(l.Image->Frame(2)->ControlExtension, nullptr);
    EXPECT_EQ(l.Image->Frame(2)->ControlExtension->DelayTime, 30);
    EXPECT_TRUE(l.Image->Frame(2)->HasTransparency);
    EXPECT_EQ(l.Image->Frame(2)->ControlExtension->GetTransparentIndex(), 1);
}

namespace {
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(LZWDecoderDifferential, PillowFiles) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil missing";
    quarnet::test::TempFolder dir("gifread");
    // Pillow crops later frames to what changed, so they get offsets; it
    // also writes transparency and an interlaced still picture.
    const std::string script = R"(
import random, sys
from PIL import Image
random.seed(4)
out = sys.argv[1]
frames = []
for i in range(5):
    im = Image.new('P', (64, 48), 0)
    im.putpalette([c for j in range(256) for c in (j, 255 - j, (j * 5) % 256)])
    for y in range(10 + i * 5, 30 + i * 3):
        for x in range(5 + i * 7, 25 + i * 6):
            im.putpixel((x, y), random.randrange(1, 200))
    frames.append(im)
frames[0].save(out + '/anim.gif', save_all=True, append_images=frames[1:], duration=70, loop=0,
               transparency=0, disposal=2)
noise = Image.new('P', (151, 97))
noise.putpalette([random.randrange(256) for _ in range(768)])
noise.putdata([random.randrange(256) for _ in range(151 * 97)])
noise.save(out + '/interlaced.gif', interlace=True)
noise.convert('L').quantize(4).save(out + '/four.gif')
)";
    const std::string command = "/usr/bin/python3 -c \"$SCRIPT\" " + dir.Path().string();
    setenv("SCRIPT", script.c_str(), 1);
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"anim.gif", "interlaced.gif", "four.gif"}) {
        const Bytes file = ReadFile(dir.Path() / name);
        ASSERT_FALSE(file.empty()) << name;
        ExpectSameAsGiflib(file, name);
    }
    EXPECT_GT(Load(ReadFile(dir.Path() / "anim.gif")).Image->FrameCount(), 1);
}

TEST(LZWDecoderDifferential, ImageMagickFiles) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "imagemagick missing";
    quarnet::test::TempFolder dir("gifread");
    const std::string base = dir.Path().string();
    const std::string commands[] = {
        "convert -size 123x77 xc: +noise Random -colors 200 -interlace GIF " + base + "/im1.gif",
        "convert -size 40x30 gradient:red-blue -colors 7 " + base + "/im2.gif",
        "convert -size 50x50 xc:white -fill black -draw 'circle 25,25 25,10' -transparent white " + base + "/im3.gif",
    };
    for (const std::string& c : commands) ASSERT_EQ(std::system((c + " 2>/dev/null").c_str()), 0) << c;
    for (const char* name : {"im1.gif", "im2.gif", "im3.gif"}) ExpectSameAsGiflib(ReadFile(dir.Path() / name), name);
}

// Inputs that once broke the reader. Each must load or fail with a
// GIFException; under the sanitizers any overrun shows.
TEST(GIFCrashers, LoadOrFailCleanly) {
    const std::filesystem::path dir = std::filesystem::path(QUARNET_TEST_DATA) / "gif" / "crashers";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        Loaded l = Load(ReadFile(entry.path()));
        if (!l.Error.empty()) {
            EXPECT_EQ(l.PositionAfter, 0);
        }
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

// --- The decoder against a plain transcription of its rules
//
// One code at a time through the pixel stack, no shortcuts: the fast roads
// of the decoder (strings copied from where they stand in the output, the
// local-variable loop, the scratch frame of interlaced frames) must give the
// same pixels, warnings, errors and stream position on any code stream,
// valid or not, with undecoded pixels keeping the transparent index.
namespace {
struct PlainResult {
    std::vector<std::uint8_t> Pixels;
    std::vector<std::string> Warnings;
    std::string Error;
};

// Pixels in code order; undecoded ones keep fill.
PlainResult PlainDecode(const Bytes& data, int width, int height, std::uint8_t fill = 0) {
    PlainResult r;
    r.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    std::size_t at = 0;
    auto readByte = [&](int& value) {
        if (at >= data.size()) return false;
        value = data[at++];
        return true;
    };
    int minCodeSize = 0;
    if (!readByte(minCodeSize)) return r;
    const int clear = 1 << minCodeSize, end = clear + 1;
    int codeWidth = minCodeSize + 1, limit = 2 * clear, freeSlot = clear + 2, prev = 0, first = 0;
    std::vector<int> prefix(4096, 0), suffix(4096, 0), stack;
    // The data bytes taken so far, and the next bit to read from them.
    std::vector<std::uint8_t> taken;
    std::size_t bitPos = 0;
    bool terminator = false, firstRead = true;
    auto readCode = [&](int n) -> int {
        if (firstRead) {
            firstRead = false;
            return clear;
        }
        while (8 * taken.size() - bitPos < static_cast<std::size_t>(n)) {
            if (terminator) {
                if (8 * taken.size() == bitPos) r.Warnings.push_back(msg::sDecoderUnderrun);
                bitPos = 8 * taken.size();
                return -1;
            }
            int size = 0;
            if (!readByte(size)) return -1;
            if (size == 0) {
                terminator = true;
                continue;
            }
            if (data.size() - at < static_cast<std::size_t>(size)) {
                r.Warnings.push_back(msg::sPrematureEnd);
                size = static_cast<int>(data.size() - at);
            }
            taken.insert(taken.end(), data.begin() + static_cast<long>(at),
                         data.begin() + static_cast<long>(at + static_cast<std::size_t>(size)));
            at += static_cast<std::size_t>(size);
        }
        int code = 0;
        for (int i = 0; i < n; ++i, ++bitPos) code |= ((taken[bitPos / 8] >> (bitPos % 8)) & 1) << i;
        return code;
    };
    auto step = [&]() -> int {
        int code = readCode(codeWidth);
        if (code < 0) return code;
        if (code == clear) {
            std::fill(prefix.begin(), prefix.end(), 0);
            for (int i = 0; i < 4096; ++i) suffix[static_cast<std::size_t>(i)] = i < clear ? i : 0;
            codeWidth = minCodeSize + 1;
            limit = 2 * clear;
            freeSlot = clear + 2;
            stack.clear();
            do code = readCode(codeWidth);
            while (code == clear);
            if (code < 0) return code;
            first = prev = code;
            return code;
        }
        if (code == end) {
            if (!terminator) {
                int size = 0;
                while (readByte(size) && size != 0) at += static_cast<std::size_t>(size);
                terminator = true;
            }
            return -2;
        }
        const int in = code;
        if (code >= freeSlot) {
            stack.push_back(first);
            code = prev;
        }
        int steps = 0;
        while (code >= clear) {
            stack.push_back(suffix[static_cast<std::size_t>(code)]);
            if (prefix[static_cast<std::size_t>(code)] == code || ++steps > 4096)
                throw GIFException(msg::sCircularTableEntry);
            code = prefix[static_cast<std::size_t>(code)];
        }
        first = suffix[static_cast<std::size_t>(code)];
        stack.push_back(first);
        if (freeSlot <= 4095) {
            prefix[static_cast<std::size_t>(freeSlot)] = prev;
            suffix[static_cast<std::size_t>(freeSlot)] = first;
            ++freeSlot;
            if (freeSlot >= limit && limit <= 4095) {
                limit *= 2;
                ++codeWidth;
            }
        }
        prev = in;
        const int pixel = stack.back();
        stack.pop_back();
        return pixel;
    };
    auto next = [&]() -> int {
        if (!stack.empty()) {
            const int pixel = stack.back();
            stack.pop_back();
            return pixel;
        }
        return step();
    };
    try {
        int value = 0;
        for (auto& pixel : r.Pixels) {
            value = next();
            if (value < 0) break;
            pixel = static_cast<std::uint8_t>(value);
        }
        if (value != -2) next();
    } catch (const GIFException& e) {
        r.Error = e.Message();
    }
    return r;
}
}  // namespace

TEST(LZWDecoder, SameAsAPlainTranscriptionOnAnyCodeStream) {
    std::uint32_t seed = 12345;
    auto random = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    int failed = 0, warned = 0;
    for (int round = 0; round < 3000; ++round) {
        const int minCodeSize = 2 + random(7);
        // Every tenth frame large enough for long strings far from its end.
        const bool large = round % 10 == 0;
        const int width = 1 + random(large ? 300 : 40), height = 1 + random(large ? 60 : 12);
        const bool interlaced = random(4) == 0;
        const int transparent = random(3) == 0 ? 1 + random((1 << minCodeSize) - 1) : -1;
        // Mostly well-formed data with faults mixed in: random codes near
        // the free slots, stray clear and end codes, cut or short sub-blocks.
        std::vector<std::uint8_t> pixels = Noise(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                                 1 << minCodeSize, static_cast<std::uint32_t>(round));
        if (random(3) == 0)
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i / 5) % 3);
        LZWOptions options;
        options.SubBlockSize = 1 + random(random(2) ? 4 : 255);
        options.EndCode = random(4) != 0;
        options.LeadingClear = random(4) != 0;
        Bytes data = EncodeLZW(pixels, minCodeSize, options);
        const int faults = random(4);
        for (int k = 0; k < faults && data.size() > 2; ++k) {
            const std::size_t pos = 1 + static_cast<std::size_t>(random(static_cast<int>(data.size()) - 1));
            data[pos] = static_cast<std::uint8_t>(random(256));
        }
        if (random(5) == 0) data.resize(1 + static_cast<std::size_t>(random(static_cast<int>(data.size()))));
        PlainResult expected = PlainDecode(data, width, height, static_cast<std::uint8_t>(std::max(transparent, 0)));
        if (interlaced) {
            // Coded rows to their places: every 8th from 0, every 8th from 4,
            // every 4th from 2, every 2nd from 1.
            std::vector<std::uint8_t> rows(expected.Pixels.size());
            std::size_t from = 0;
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < height; y += step, from += static_cast<std::size_t>(width))
                    std::copy_n(expected.Pixels.begin() + static_cast<long>(from), width,
                                rows.begin() + static_cast<long>(y) * width);
            expected.Pixels = rows;
        }

        Bytes file = Header(width, height, 8);
        if (transparent >= 0) ControlExtension(file, 0x01, 0, transparent);
        Descriptor(file, 0, 0, width, height, interlaced ? 0x40 : 0);
        Append(file, data);
        Loaded l = Load(file);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(l.Error, expected.Error);
        ASSERT_GE(l.Warnings.size(), expected.Warnings.size());
        failed += !expected.Error.empty();
        warned += !expected.Warnings.empty();
        if (!expected.Error.empty()) continue;
        ASSERT_EQ(l.Image->FrameCount(), 1);
        ASSERT_TRUE(Pixels(*l.Image->Frame(0)) == expected.Pixels);
        // The decoder's own warnings come first; the block reader's follow.
        ASSERT_EQ(std::vector<std::string>(l.Warnings.begin(),
                                           l.Warnings.begin() + static_cast<long>(expected.Warnings.size())),
                  expected.Warnings);
    }
    // The streams must reach the corrupt-table error and the warnings too.
    EXPECT_GT(failed, 10);
    EXPECT_GT(warned, 300);
}
