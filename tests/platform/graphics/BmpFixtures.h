// Small BMP files written byte by byte, each with the picture it must decode
// to. The graphics tests read them; the BMP fuzzer's seed corpus is these
// same files written out (fuzz/bmp/MakeSeeds.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Types.h"

namespace bmpfixtures {

using Bytes = std::vector<std::uint8_t>;

inline void Put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(Bytes& b, unsigned v) {
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The fields of the header that follows the 14-byte file header.
struct Header {
    std::uint32_t Size = 40;  // 12 core, 16..64 OS/2 2.x, 40/52/56/108/124 Windows
    std::int32_t Width = 0;
    std::int32_t Height = 0;  // negative: top-down
    unsigned Bits = 24;
    std::uint32_t Compression = 0;
    std::uint32_t SizeImage = 0;
    std::uint32_t ClrUsed = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0};  // in the header for sizes >= 52/56
    bool MasksAfterHeader = false;          // BI_BITFIELDS with a 40-byte header
    unsigned MaskCount = 3;                 // 4 for BI_ALPHABITFIELDS
};

// One whole file. table holds colour entries already encoded (3 or 4 bytes
// each); offBits 0 means "right behind the table".
inline Bytes File(const Header& h, const Bytes& table, const Bytes& pixels, std::uint32_t offBits = 0,
                  const Bytes& gap = {}) {
    Bytes head;
    Put32(head, h.Size);
    if (h.Size == 12) {
        Put16(head, static_cast<unsigned>(h.Width));
        Put16(head, static_cast<unsigned>(h.Height));
        Put16(head, 1);
        Put16(head, h.Bits);
    } else {
        Put32(head, static_cast<std::uint32_t>(h.Width));
        Put32(head, static_cast<std::uint32_t>(h.Height));
        Put16(head, 1);
        Put16(head, h.Bits);
        Put32(head, h.Compression);
        Put32(head, h.SizeImage);
        Put32(head, 2835);  // 72 dots per inch
        Put32(head, 2835);
        Put32(head, h.ClrUsed);
        Put32(head, 0);
        head.resize(std::min<std::size_t>(head.size(), h.Size));
        if (h.Size >= 52 && h.Size != 64)
            for (int i = 0; i < (h.Size >= 56 ? 4 : 3); ++i) Put32(head, h.Masks[i]);
        if (h.Size >= 108) Put32(head, 0x73524742);  // "sRGB" colour space type
        head.resize(h.Size, 0);
    }
    if (h.MasksAfterHeader)
        for (unsigned i = 0; i < h.MaskCount; ++i) Put32(head, h.Masks[i]);
    const std::uint32_t natural = static_cast<std::uint32_t>(14 + head.size() + table.size() + gap.size());
    const std::uint32_t off = offBits != 0 ? offBits : natural;
    Bytes file;
    Put16(file, 0x4D42);
    Put32(file, static_cast<std::uint32_t>(natural + pixels.size()));
    Put32(file, 0);
    Put32(file, off);
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), gap.begin(), gap.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Sixteen distinct colours for colour tables.
inline const std::vector<TColor>& Colours() {
    static const std::vector<TColor> c = {
        RGB(0, 0, 0),     RGB(255, 0, 0),    RGB(0, 255, 0),   RGB(0, 0, 255),  RGB(255, 255, 255), RGB(255, 255, 0),
        RGB(0, 255, 255), RGB(255, 0, 255),  RGB(128, 64, 32), RGB(10, 20, 30), RGB(200, 100, 50),  RGB(17, 34, 51),
        RGB(99, 199, 9),  RGB(240, 15, 128), RGB(64, 64, 64),  RGB(1, 2, 3),
    };
    return c;
}

inline Bytes Table(int count, bool core = false) {
    Bytes t;
    for (int i = 0; i < count; ++i) {
        const TColor c = Colours()[static_cast<std::size_t>(i % 16)];
        Put8(t, GetBValue(c));
        Put8(t, GetGValue(c));
        Put8(t, GetRValue(c));
        if (!core) Put8(t, 0);
    }
    return t;
}

// A picture as the test expects it: colours top row first.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<TColor> Pixels;
};

struct Fixture {
    std::string Name;
    Bytes File;
    TPixelFormat Format;
    Picture Expected;
};

// Index pattern used by the paletted fixtures.
inline unsigned IndexAt(int x, int y, int colours) { return static_cast<unsigned>((x * 3 + y * 5) % colours); }

// Rows of indices packed at `bits` per pixel, in file order (bottom row first
// unless topDown), each padded to four bytes.
inline Bytes PackIndices(int w, int h, unsigned bits, int colours, bool topDown) {
    Bytes out;
    const std::size_t rowBytes = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    for (int fileRow = 0; fileRow < h; ++fileRow) {
        const int y = topDown ? fileRow : h - 1 - fileRow;
        Bytes row(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            const unsigned v = IndexAt(x, y, colours);
            if (bits == 8)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
            else if (bits == 4)
                row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(v << ((x & 1) ? 0 : 4));
            else
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(v << (7 - x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

inline Picture IndexedPicture(int w, int h, int colours) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Pixels.push_back(Colours()[IndexAt(x, y, colours)]);
    return p;
}

// The pattern of the direct-colour fixtures; each fixture states what its
// depth keeps of it (the decode lambdas below).
inline TColor ColourAt(int x, int y) {
    return RGB(static_cast<std::uint8_t>((x * 51) % 256), static_cast<std::uint8_t>((y * 85) % 256),
               static_cast<std::uint8_t>(((x + y) * 34) % 256));
}

// Direct pixels packed by a per-pixel encoder writing `bytes` bytes.
template <typename Encode>
Bytes PackDirect(int w, int h, int bytes, bool topDown, Encode encode) {
    Bytes out;
    const std::size_t rowBytes = ((static_cast<std::size_t>(w) * bytes * 8 + 31) / 32) * 4;
    for (int fileRow = 0; fileRow < h; ++fileRow) {
        const int y = topDown ? fileRow : h - 1 - fileRow;
        Bytes row;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = encode(ColourAt(x, y));
            for (int i = 0; i < bytes; ++i) Put8(row, (v >> (8 * i)) & 0xFF);
        }
        row.resize(rowBytes, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

template <typename Decode>
Picture DirectPicture(int w, int h, Decode decode) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Pixels.push_back(decode(ColourAt(x, y)));
    return p;
}

// Channel value c (0..255) kept in `bits` bits, then widened back the way a
// reader widens it: bit replication for the 5-5-5/5-6-5 formats.
inline unsigned Keep(unsigned c, unsigned bits) { return c >> (8 - bits); }
inline std::uint8_t Replicate(unsigned v, unsigned bits) {
    return static_cast<std::uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8)));
}
inline std::uint8_t Scale(unsigned v, unsigned bits) {
    const unsigned max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

inline std::vector<Fixture> All() {
    std::vector<Fixture> all;
    auto indexed = [&](std::string name, Header h, int colours, TPixelFormat f, bool core = false,
                       int tableEntries = -1) {
        const int w = h.Width, rows = h.Height < 0 ? -h.Height : h.Height;
        const Bytes table = Table(tableEntries < 0 ? colours : tableEntries, core);
        all.push_back({std::move(name), File(h, table, PackIndices(w, rows, h.Bits, colours, h.Height < 0)), f,
                       IndexedPicture(w, rows, colours)});
    };
    {
        Header h;
        h.Width = 11, h.Height = 3, h.Bits = 1;
        indexed("info_1bit", h, 2, pf1bit);
    }
    {
        Header h;
        h.Width = 5, h.Height = 3, h.Bits = 4;
        indexed("info_4bit", h, 16, pf4bit);
    }
    {
        Header h;
        h.Width = 7, h.Height = 2, h.Bits = 4, h.ClrUsed = 6;
        indexed("info_4bit_clrused6", h, 6, pf4bit);
    }
    {
        Header h;
        h.Width = 3, h.Height = 4, h.Bits = 8, h.ClrUsed = 13;
        indexed("info_8bit_clrused13", h, 13, pf8bit);
    }
    {
        Header h;
        h.Width = 6, h.Height = -3, h.Bits = 8, h.ClrUsed = 16;
        indexed("info_8bit_topdown", h, 16, pf8bit);
    }
    {
        Header h;
        h.Size = 12, h.Width = 5, h.Height = 2, h.Bits = 4;
        indexed("core_4bit", h, 16, pf4bit, true);
    }
    {
        Header h;
        h.Size = 12, h.Width = 9, h.Height = 2, h.Bits = 1;
        indexed("core_1bit", h, 2, pf1bit, true);
    }
    {
        Header h;
        h.Size = 64, h.Width = 4, h.Height = 3, h.Bits = 8, h.ClrUsed = 10;
        indexed("os2v2_64_8bit", h, 10, pf8bit);
    }
    {
        Header h;
        h.Size = 16, h.Width = 4, h.Height = 2, h.Bits = 4;
        indexed("os2v2_16_4bit", h, 16, pf4bit);
    }
    {
        Header h;
        h.Size = 108, h.Width = 3, h.Height = 3, h.Bits = 8, h.ClrUsed = 5;
        indexed("v4_8bit", h, 5, pf8bit);
    }

    auto bgr = [](TColor c) { return std::uint32_t{GetBValue(c)} | (GetGValue(c) << 8) | (GetRValue(c) << 16); };
    auto same = [](TColor c) { return c; };
    {
        Header h;
        h.Width = 5, h.Height = 2, h.Bits = 24;
        all.push_back({"info_24bit", File(h, {}, PackDirect(5, 2, 3, false, bgr)), pf24bit, DirectPicture(5, 2, same)});
    }
    {
        Header h;
        h.Width = 3, h.Height = -4, h.Bits = 24;
        all.push_back(
            {"info_24bit_topdown", File(h, {}, PackDirect(3, 4, 3, true, bgr)), pf24bit, DirectPicture(3, 4, same)});
    }
    {
        Header h;
        h.Size = 12, h.Width = 3, h.Height = 2, h.Bits = 24;
        all.push_back({"core_24bit", File(h, {}, PackDirect(3, 2, 3, false, bgr)), pf24bit, DirectPicture(3, 2, same)});
    }
    {
        Header h;
        h.Size = 124, h.Width = 4, h.Height = 2, h.Bits = 24;
        all.push_back({"v5_24bit", File(h, {}, PackDirect(4, 2, 3, false, bgr)), pf24bit, DirectPicture(4, 2, same)});
    }
    {
        Header h;
        h.Width = 3, h.Height = 3, h.Bits = 32;
        all.push_back({"info_32bit", File(h, {}, PackDirect(3, 3, 4, false, bgr)), pf32bit, DirectPicture(3, 3, same)});
    }

    auto enc555 = [](TColor c) {
        return (Keep(GetRValue(c), 5) << 10) | (Keep(GetGValue(c), 5) << 5) | Keep(GetBValue(c), 5);
    };
    auto dec555 = [](TColor c) {
        return RGB(Replicate(Keep(GetRValue(c), 5), 5), Replicate(Keep(GetGValue(c), 5), 5),
                   Replicate(Keep(GetBValue(c), 5), 5));
    };
    auto enc565 = [](TColor c) {
        return (Keep(GetRValue(c), 5) << 11) | (Keep(GetGValue(c), 6) << 5) | Keep(GetBValue(c), 5);
    };
    auto dec565 = [](TColor c) {
        return RGB(Replicate(Keep(GetRValue(c), 5), 5), Replicate(Keep(GetGValue(c), 6), 6),
                   Replicate(Keep(GetBValue(c), 5), 5));
    };
    {
        Header h;
        h.Width = 5, h.Height = 3, h.Bits = 16;
        all.push_back({"info_16bit_rgb555", File(h, {}, PackDirect(5, 3, 2, false, enc555)), pf15bit,
                       DirectPicture(5, 3, dec555)});
    }
    {
        Header h;
        h.Width = 3, h.Height = 2, h.Bits = 16, h.Compression = 3, h.MasksAfterHeader = true;
        h.Masks[0] = 0xF800, h.Masks[1] = 0x07E0, h.Masks[2] = 0x001F;
        all.push_back({"info_bitfields565", File(h, {}, PackDirect(3, 2, 2, false, enc565)), pf16bit,
                       DirectPicture(3, 2, dec565)});
    }
    {
        Header h;
        h.Size = 52, h.Width = 3, h.Height = 2, h.Bits = 16, h.Compression = 3;
        h.Masks[0] = 0x7C00, h.Masks[1] = 0x03E0, h.Masks[2] = 0x001F;
        all.push_back({"v2_52_bitfields555", File(h, {}, PackDirect(3, 2, 2, false, enc555)), pf15bit,
                       DirectPicture(3, 2, dec555)});
    }
    // 4-4-4 in an unusual order (blue high, red low): no native format, so 24 bits.
    auto enc444 = [](TColor c) {
        return (Keep(GetBValue(c), 4) << 8) | (Keep(GetGValue(c), 4) << 4) | Keep(GetRValue(c), 4);
    };
    auto dec444 = [](TColor c) {
        return RGB(Scale(Keep(GetRValue(c), 4), 4), Scale(Keep(GetGValue(c), 4), 4), Scale(Keep(GetBValue(c), 4), 4));
    };
    {
        Header h;
        h.Width = 4, h.Height = 3, h.Bits = 16, h.Compression = 3, h.MasksAfterHeader = true;
        h.Masks[0] = 0x000F, h.Masks[1] = 0x00F0, h.Masks[2] = 0x0F00;
        all.push_back({"info_bitfields16_custom", File(h, {}, PackDirect(4, 3, 2, false, enc444)), pf24bit,
                       DirectPicture(4, 3, dec444)});
    }
    // 10-10-10 in 32 bits, red low.
    auto enc101010 = [](TColor c) {
        auto ten = [](unsigned v) { return (v * 1023 + 127) / 255; };
        return ten(GetRValue(c)) | (ten(GetGValue(c)) << 10) | (ten(GetBValue(c)) << 20);
    };
    {
        Header h;
        h.Size = 124, h.Width = 3, h.Height = -2, h.Bits = 32, h.Compression = 3;
        h.Masks[0] = 0x000003FF, h.Masks[1] = 0x000FFC00, h.Masks[2] = 0x3FF00000;
        all.push_back({"v5_bitfields32_custom_topdown", File(h, {}, PackDirect(3, 2, 4, true, enc101010)), pf32bit,
                       DirectPicture(3, 2, same)});
    }
    // A 28-bit red channel: scaling it to 0..255 needs more than 32 bits.
    auto enc28_2_2 = [](TColor c) {
        const std::uint64_t red = (std::uint64_t{GetRValue(c)} * 0x0FFFFFFF + 127) / 255;
        return static_cast<std::uint32_t>(red) | (Keep(GetGValue(c), 2) << 28) | (Keep(GetBValue(c), 2) << 30);
    };
    auto dec28_2_2 = [](TColor c) {
        return RGB(GetRValue(c), Scale(Keep(GetGValue(c), 2), 2), Scale(Keep(GetBValue(c), 2), 2));
    };
    {
        Header h;
        h.Size = 124, h.Width = 3, h.Height = 2, h.Bits = 32, h.Compression = 3;
        h.Masks[0] = 0x0FFFFFFF, h.Masks[1] = 0x30000000, h.Masks[2] = 0xC0000000;
        all.push_back({"v5_bitfields32_wide_channel", File(h, {}, PackDirect(3, 2, 4, false, enc28_2_2)), pf32bit,
                       DirectPicture(3, 2, dec28_2_2)});
    }
    {
        Header h;
        h.Size = 56, h.Width = 2, h.Height = 2, h.Bits = 32, h.Compression = 3;
        h.Masks[0] = 0x00FF0000, h.Masks[1] = 0x0000FF00, h.Masks[2] = 0x000000FF, h.Masks[3] = 0xFF000000;
        all.push_back({"v3_56_bitfields32_alpha", File(h, {}, PackDirect(2, 2, 4, false, bgr)), pf32bit,
                       DirectPicture(2, 2, same)});
    }
    {
        Header h;
        h.Width = 2, h.Height = 2, h.Bits = 32, h.Compression = 6, h.MasksAfterHeader = true, h.MaskCount = 4;
        h.Masks[0] = 0x0000FF00, h.Masks[1] = 0x00FF0000, h.Masks[2] = 0xFF000000, h.Masks[3] = 0x000000FF;
        auto encRGBA = [](TColor c) {
            return (std::uint32_t{GetRValue(c)} << 8) | (std::uint32_t{GetGValue(c)} << 16) |
                   (std::uint32_t{GetBValue(c)} << 24);
        };
        all.push_back({"info_alphabitfields", File(h, {}, PackDirect(2, 2, 4, false, encRGBA)), pf32bit,
                       DirectPicture(2, 2, same)});
    }

    // bfOffBits honoured: a gap of junk between the table and the pixels.
    {
        Header h;
        h.Width = 3, h.Height = 2, h.Bits = 8, h.ClrUsed = 4;
        const Bytes table = Table(4);
        const Bytes gap(10, 0xEE);
        const auto off = static_cast<std::uint32_t>(14 + 40 + table.size() + gap.size());
        all.push_back(
            {"offbits_gap", File(h, table, PackIndices(3, 2, 8, 4, false), off, gap), pf8bit, IndexedPicture(3, 2, 4)});
    }
    // A full table declared (clrUsed 0), only 4 entries stored: bfOffBits cuts it.
    {
        Header h;
        h.Width = 4, h.Height = 2, h.Bits = 8;
        const Bytes table = Table(4);
        const auto off = static_cast<std::uint32_t>(14 + 40 + table.size());
        all.push_back({"offbits_short_table", File(h, table, PackIndices(4, 2, 8, 4, false), off), pf8bit,
                       IndexedPicture(4, 2, 4)});
    }

    // RLE8, 6 by 4. Rows from the bottom:
    //   row 0: encoded run 3 x index 1, absolute run 1 2 3 (odd: one pad byte), EOL
    //   row 1: delta (2 right, 1 up) -> skips the rest of row 1 and lands in row 2 at x 2
    //   row 2: from x 2: encoded 6 x index 5 (clipped to the 4 columns left), EOL
    //   row 3: absolute 6 pixels 0..5, EOB
    // Skipped pixels stay index 0.
    {
        Header h;
        h.Width = 6, h.Height = 4, h.Bits = 8, h.Compression = 1, h.ClrUsed = 8;
        const Bytes rle = {3, 1, 0, 3, 1, 2, 3, 0, 0, 0,  // row 0
                           0, 2, 2, 1,                    // delta
                           6, 5, 0, 0,                    // row 2 (run of 6 clipped to 4)
                           0, 6, 0, 1, 2, 3, 4, 5,        // row 3
                           0, 1};                         // end of bitmap
        Header hs = h;
        hs.SizeImage = static_cast<std::uint32_t>(rle.size());
        const unsigned rows[4][6] = {{0, 1, 2, 3, 4, 5}, {0, 0, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 2, 3}};
        Picture p{6, 4, {}};
        for (auto& row : rows)
            for (unsigned i : row) p.Pixels.push_back(Colours()[i]);
        all.push_back({"rle8_runs_delta", File(hs, Table(8), rle), pf8bit, p});
        // The same data cut after row 2: the rest stays index 0.
        const Bytes cut(rle.begin(), rle.begin() + 18);
        Picture q = p;
        for (int x = 0; x < 6; ++x) q.Pixels[static_cast<std::size_t>(x)] = Colours()[0];
        all.push_back({"rle8_truncated", File(h, Table(8), cut), pf8bit, q});
    }
    // RLE4, 7 by 3. Rows from the bottom:
    //   row 0: encoded 5 pixels alternating 1,2 (0x12), absolute 3 pixels 3,4,5 (2 bytes, padded: 0x34 0x50)
    //          -> 8 pixels for 7 columns, the last clipped; EOL
    //   row 1: delta (3 right, 0 up), encoded 2 x (6,7), EOL
    //   row 2: absolute 7 pixels 1..7 (4 bytes, no pad), EOB
    {
        Header h;
        h.Width = 7, h.Height = 3, h.Bits = 4, h.Compression = 2, h.ClrUsed = 8;
        const Bytes rle = {5, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // row 0
                           0, 2,    3,    0,    2,    0x67, 0, 0,  // row 1
                           0, 7,    0x12, 0x34, 0x56, 0x70,        // row 2
                           0, 1};
        const unsigned rows[3][7] = {{1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 6, 7, 0, 0}, {1, 2, 1, 2, 1, 3, 4}};
        Picture p{7, 3, {}};
        for (auto& row : rows)
            for (unsigned i : row) p.Pixels.push_back(Colours()[i]);
        all.push_back({"rle4_runs_delta", File(h, Table(8), rle), pf4bit, p});
    }
    return all;
}
}  // namespace bmpfixtures
