#include "platform/graphics/BmpCodec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Stream.h"

namespace quarnet {
namespace {
constexpr std::uint16_t kSignature = 0x4D42;  // "BM"
constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::int64_t kMaxSide = 65500;  // the JPEG writer's limit

// Sizes of the header kinds a BMP file may carry after its file header.
constexpr std::uint32_t kCoreHeader = 12;    // OS/2 1.x BITMAPCOREHEADER
constexpr std::uint32_t kOS2MinHeader = 16;  // OS/2 2.x, 16 to 64 bytes
constexpr std::uint32_t kOS2MaxHeader = 64;
constexpr std::uint32_t kInfoHeader = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kV2Header = 52;    // + red, green, blue masks
constexpr std::uint32_t kV3Header = 56;    // + alpha mask
// V4 (108) and V5 (124) add colour-space fields that a reader may ignore;
// their masks sit where the 56-byte form has them.

enum Compression : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};

// RLE pictures can claim any size from a few bytes (an end-of-bitmap code
// fills the rest), so their size is bounded by a policy limit instead of by
// the data present.
std::atomic<std::uint64_t> rlePixelBudget{std::uint64_t{1} << 28};

[[noreturn]] void Invalid(const std::string& what) { throw EInvalidGraphic("Bitmap image is not valid: " + what); }

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint64_t DibRowBytes(std::uint64_t width, unsigned bits) { return ((width * bits + 31) / 32) * 4; }

// Everything the headers say, checked against the data present.
struct DibLayout {
    std::uint32_t HeaderSize = 0;
    bool Core = false;  // OS/2 1.x: 16-bit sides, 3-byte colour entries
    bool OS2 = false;   // OS/2 2.x: its compression codes 3 and 4 differ
    std::int64_t Width = 0;
    std::int64_t Height = 0;  // always positive; TopDown holds the sign
    bool TopDown = false;
    unsigned BitCount = 0;
    std::uint32_t Compression = BI_RGB;
    std::uint32_t SizeImage = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<TRGBQuad> ColorTable;
    std::uint64_t PixelOffset = 0;  // from the start of the file
    std::uint64_t PixelBytes = 0;   // what the pixel data may use
};

DibLayout ParseHeaders(const std::uint8_t* data, std::uint64_t size, bool headerOnly) {
    DibLayout layout;
    std::uint32_t clrUsed = 0;
    if (size < kFileHeaderSize) Invalid("the file header is truncated");
    if (U16(data) != kSignature) Invalid("the file does not start with \"BM\"");
    const std::uint32_t offBits = U32(data + 10);

    if (size < kFileHeaderSize + 4) Invalid("the bitmap header is truncated");
    const std::uint8_t* h = data + kFileHeaderSize;
    layout.HeaderSize = U32(h);
    if (layout.HeaderSize < kCoreHeader || (layout.HeaderSize > kCoreHeader && layout.HeaderSize < kOS2MinHeader))
        Invalid("unknown bitmap header size " + std::to_string(layout.HeaderSize));
    if (layout.HeaderSize > size - kFileHeaderSize)
        Invalid("the bitmap header (" + std::to_string(layout.HeaderSize) + " bytes) is truncated");

    if (layout.HeaderSize == kCoreHeader) {
        layout.Core = true;
        layout.Width = U16(h + 4);
        layout.Height = U16(h + 6);
        layout.BitCount = U16(h + 10);
    } else {
        layout.OS2 = layout.HeaderSize < kInfoHeader || layout.HeaderSize == kOS2MaxHeader;
        // OS/2 2.x headers may stop after any field; what is missing reads as 0.
        std::uint8_t full[kInfoHeader] = {};
        std::memcpy(full, h, std::min(layout.HeaderSize, kInfoHeader));
        const std::int32_t width = I32(full + 4);
        const std::int32_t height = I32(full + 8);
        layout.BitCount = U16(full + 14);
        layout.Compression = U32(full + 16);
        layout.SizeImage = U32(full + 20);
        clrUsed = U32(full + 32);
        if (width <= 0) Invalid("the width " + std::to_string(width) + " is not positive");
        if (height == 0 || height == INT32_MIN) Invalid("the height " + std::to_string(height) + " is not usable");
        layout.Width = width;
        layout.TopDown = height < 0;
        layout.Height = height < 0 ? -static_cast<std::int64_t>(height) : height;
        if (!layout.OS2 && layout.HeaderSize >= kV2Header)
            for (std::size_t i = 0; i < 3; ++i) layout.Masks[i] = U32(h + 40 + 4 * i);
        if (!layout.OS2 && layout.HeaderSize >= kV3Header) layout.Masks[3] = U32(h + 52);
    }
    if (layout.Width <= 0 || layout.Height <= 0)
        Invalid("the size " + std::to_string(layout.Width) + " by " + std::to_string(layout.Height) + " is empty");
    // What no JPEG file can hold (its converted copy) is refused before its
    // pixels cost anything.
    if (layout.Width > kMaxSide || layout.Height > kMaxSide)
        throw EInvalidGraphic("Bitmap image too large: " + std::to_string(layout.Width) + " x " +
                              std::to_string(layout.Height) + " pixels, more than " + std::to_string(kMaxSide) +
                              " a side");

    switch (layout.BitCount) {
        case 1:
        case 4:
        case 8:
        case 24: break;
        case 16:
        case 32:
            if (layout.Core)
                Invalid("an OS/2 core header cannot hold " + std::to_string(layout.BitCount) + " bits per pixel");
            break;
        default: Invalid(std::to_string(layout.BitCount) + " bits per pixel are not supported");
    }

    if (layout.OS2 && layout.Compression == 3) Invalid("OS/2 Huffman compression is not supported");
    if (layout.OS2 && layout.Compression == 4) Invalid("OS/2 RLE24 compression is not supported");
    switch (layout.Compression) {
        case BI_RGB: break;
        case BI_RLE8:
            if (layout.BitCount != 8) Invalid("RLE8 compression needs 8 bits per pixel");
            break;
        case BI_RLE4:
            if (layout.BitCount != 4) Invalid("RLE4 compression needs 4 bits per pixel");
            break;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            if (layout.BitCount != 16 && layout.BitCount != 32) Invalid("bit fields need 16 or 32 bits per pixel");
            break;
        case BI_JPEG: Invalid("embedded JPEG data is not supported");
        case BI_PNG: Invalid("embedded PNG data is not supported");
        default: Invalid("unknown compression " + std::to_string(layout.Compression));
    }
    const bool rle = layout.Compression == BI_RLE8 || layout.Compression == BI_RLE4;
    if (rle && layout.TopDown) Invalid("a compressed bitmap cannot be top-down");
    // The size needs nothing behind the header.
    if (headerOnly) return layout;

    // A 40-byte header keeps its masks right behind it.
    std::uint64_t tableStart = kFileHeaderSize + layout.HeaderSize;
    if (layout.HeaderSize == kInfoHeader &&
        (layout.Compression == BI_BITFIELDS || layout.Compression == BI_ALPHABITFIELDS)) {
        const std::size_t count = layout.Compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (size < tableStart + 4 * count) Invalid("the colour masks are truncated");
        for (std::size_t i = 0; i < count; ++i) layout.Masks[i] = U32(data + tableStart + 4 * i);
        tableStart += 4 * count;
    }
    if (layout.Compression == BI_RGB && layout.BitCount == 16) {
        layout.Masks[0] = 0x7C00, layout.Masks[1] = 0x03E0, layout.Masks[2] = 0x001F, layout.Masks[3] = 0;
    } else if (layout.Compression == BI_RGB && layout.BitCount == 32) {
        layout.Masks[0] = 0xFF0000, layout.Masks[1] = 0xFF00, layout.Masks[2] = 0xFF, layout.Masks[3] = 0;
    }

    // The colour table: 2^bits entries unless the header names fewer. Pictures
    // of 16 bits and more may carry an optional table that only needs skipping.
    const std::uint64_t entrySize = layout.Core ? 3 : 4;
    std::uint64_t entries = clrUsed;
    if (layout.BitCount <= 8 && entries == 0) entries = std::uint64_t{1} << layout.BitCount;
    std::uint64_t tableEnd = tableStart + entries * entrySize;

    // Pixels start at bfOffBits when it points behind the headers; some
    // writers declare a full table but store fewer entries, and bfOffBits
    // then cuts the table short. An offset inside the headers (0 included)
    // means "right after the colour table".
    std::uint64_t pixelOffset = tableEnd;
    if (offBits >= tableStart) {
        if (offBits > size)
            Invalid("the pixel data offset " + std::to_string(offBits) + " lies past the end of the file");
        pixelOffset = offBits;
        if (offBits < tableEnd) {
            entries = (offBits - tableStart) / entrySize;
            tableEnd = tableStart + entries * entrySize;
        }
    }
    if (tableEnd > size) Invalid("the colour table is truncated");

    if (layout.BitCount <= 8) {
        const std::uint64_t keep = std::min<std::uint64_t>(entries, std::uint64_t{1} << layout.BitCount);
        layout.ColorTable.resize(static_cast<std::size_t>(keep));
        for (std::uint64_t i = 0; i < keep; ++i) {
            const std::uint8_t* e = data + tableStart + i * entrySize;
            layout.ColorTable[static_cast<std::size_t>(i)] = {e[0], e[1], e[2], 0};
        }
    }
    layout.PixelOffset = pixelOffset;
    layout.PixelBytes = size - pixelOffset;
    if (rle && layout.SizeImage != 0) layout.PixelBytes = std::min<std::uint64_t>(layout.PixelBytes, layout.SizeImage);
    return layout;
}

// One colour channel out of a bit-field pixel, scaled to 0..255.
struct Channel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint64_t Max = 0;
    explicit Channel(std::uint32_t mask) : Mask(mask) {
        if (mask == 0) return;
        Shift = std::countr_zero(mask);
        Max = mask >> Shift;
    }
    std::uint8_t operator()(std::uint32_t v) const {
        if (Max == 0) return 0;
        // in 64 bits: a channel of more than 24 bits overflows 32 when scaled
        return static_cast<std::uint8_t>((std::uint64_t{(v & Mask) >> Shift} * 255 + Max / 2) / Max);
    }
};

void ReadUncompressed(const DibLayout& layout, const std::uint8_t* pixels, TBitmap& out) {
    const std::uint64_t rowBytes = DibRowBytes(static_cast<std::uint64_t>(layout.Width), layout.BitCount);
    // Checked before any allocation: the picture must be as large as its data.
    if (rowBytes > layout.PixelBytes / static_cast<std::uint64_t>(layout.Height))
        Invalid("the pixel data is truncated (" + std::to_string(rowBytes * static_cast<std::uint64_t>(layout.Height)) +
                " bytes needed, " + std::to_string(layout.PixelBytes) + " present)");
    const int width = static_cast<int>(layout.Width), height = static_cast<int>(layout.Height);
    auto sourceRow = [&](int y) {
        const int fileRow = layout.TopDown ? y : height - 1 - y;
        return pixels + static_cast<std::uint64_t>(fileRow) * rowBytes;
    };

    const std::uint32_t* m = layout.Masks;
    TPixelFormat format = pf24bit;
    bool raw = true;
    switch (layout.BitCount) {
        case 1: format = pf1bit; break;
        case 4: format = pf4bit; break;
        case 8: format = pf8bit; break;
        case 24: format = pf24bit; break;
        case 16:
            if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F)
                format = pf15bit;
            else if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F)
                format = pf16bit;
            else
                format = pf24bit, raw = false;
            break;
        default:
            format = pf32bit;
            raw = m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
            break;
    }

    TBitmap bitmap(width, height, format);
    if (layout.BitCount <= 8) bitmap.SetColorTable(layout.ColorTable);
    if (raw) {
        const std::size_t copy = std::min<std::size_t>(static_cast<std::size_t>(rowBytes), bitmap.RowBytes());
        for (int y = 0; y < height; ++y) std::memcpy(bitmap.ScanLine(y), sourceRow(y), copy);
    } else {
        const Channel red(m[0]), green(m[1]), blue(m[2]), alpha(m[3]);
        const int bytes = static_cast<int>(layout.BitCount / 8);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = sourceRow(y);
            std::uint8_t* o = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x, in += bytes) {
                const std::uint32_t v = bytes == 2 ? U16(in) : U32(in);
                *o++ = blue(v);
                *o++ = green(v);
                *o++ = red(v);
                if (format == pf32bit) *o++ = alpha(v);
            }
        }
    }
    out.Swap(bitmap);
}

// RLE8 and RLE4 as Windows decodes them: runs that reach past the row's end
// are clipped, an end-of-line code moves to the next row, a delta moves right
// and up, end-of-bitmap stops. Data that ends before end-of-bitmap leaves the
// rest of the picture at index 0, as Windows does: a damaged tail costs the
// rows it held, not the whole picture.
void ReadRLE(const DibLayout& layout, const std::uint8_t* data, TBitmap& out) {
    const std::uint64_t pixelsWanted =
        static_cast<std::uint64_t>(layout.Width) * static_cast<std::uint64_t>(layout.Height);
    if (pixelsWanted > rlePixelBudget.load())
        Invalid("a compressed picture of " + std::to_string(layout.Width) + " by " + std::to_string(layout.Height) +
                " pixels exceeds the limit of " + std::to_string(rlePixelBudget.load()) + " pixels");
    const bool four = layout.Compression == BI_RLE4;
    const int width = static_cast<int>(layout.Width), height = static_cast<int>(layout.Height);
    TBitmap bitmap(width, height, four ? pf4bit : pf8bit);
    bitmap.SetColorTable(layout.ColorTable);

    auto put = [&](std::uint8_t* row, std::int64_t x, unsigned index) {
        if (x >= width) return;
        if (!four) {
            row[x] = static_cast<std::uint8_t>(index);
            return;
        }
        std::uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F))
                       : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
    };

    const std::uint64_t size = layout.PixelBytes;
    std::uint64_t pos = 0;
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    while (y < height && pos + 2 <= size) {
        const unsigned count = data[pos], code = data[pos + 1];
        pos += 2;
        std::uint8_t* row = bitmap.ScanLine(height - 1 - static_cast<int>(y));
        if (count > 0) {
            // Encoded run: one index repeated, or two alternating in RLE4.
            for (unsigned i = 0; i < count && x + i < width; ++i)
                put(row, x + i, four ? ((i & 1) ? (code & 0x0F) : (code >> 4)) : code);
            x += count;
            continue;
        }
        if (code == 0) {  // end of line
            x = 0;
            ++y;
            continue;
        }
        if (code == 1) break;  // end of bitmap
        if (code == 2) {       // delta: right, then up
            if (pos + 2 > size) break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            continue;
        }
        // Absolute run of `code` pixels, padded to a 16-bit boundary.
        const std::uint64_t bytes = four ? (code + 1) / 2 : code;
        const std::uint64_t padded = (bytes + 1) & ~std::uint64_t{1};
        const std::uint64_t present = std::min(bytes, size - pos);
        for (unsigned i = 0; i < code; ++i) {
            const std::uint64_t at = four ? i / 2 : i;
            if (at >= present) break;
            const unsigned v = data[pos + at];
            put(row, x + i, four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
        }
        x += code;
        if (present < bytes) break;  // truncated inside the run
        pos += std::min(padded, size - pos);
    }
    out.Swap(bitmap);
}
}  // namespace

std::uint64_t BmpPixelBudget() { return rlePixelBudget.load(); }
void SetBmpPixelBudget(std::uint64_t pixels) { rlePixelBudget.store(pixels); }

void ReadBMP(const std::uint8_t* data, std::size_t size, TBitmap& bitmap) {
    if (size == 0) {
        // An empty stream holds an empty bitmap, as the class library reads it.
        TBitmap empty;
        bitmap.Swap(empty);
        return;
    }
    const DibLayout layout = ParseHeaders(data, size, false);
    const std::uint8_t* pixels = data + layout.PixelOffset;
    if (layout.Compression == BI_RLE8 || layout.Compression == BI_RLE4)
        ReadRLE(layout, pixels, bitmap);
    else
        ReadUncompressed(layout, pixels, bitmap);
}

void ReadBMP(TStream& stream, TBitmap& bitmap) {
    const std::int64_t start = stream.Position();
    const std::int64_t size = stream.Size() - start;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream); memory != nullptr && size > 0) {
        // The bytes are at hand already (a file is loaded this way): read
        // them where they are instead of copying a picture's worth first.
        memory->Seek(0, soEnd);
        ReadBMP(memory->Memory() + start, static_cast<std::size_t>(size), bitmap);
        return;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    ReadBMP(data.data(), data.size(), bitmap);
}

bool ViewBMP24(const std::uint8_t* data, std::size_t size, BmpRows& rows) {
    if (size == 0) return false;
    DibLayout layout;
    try {
        layout = ParseHeaders(data, size, false);
    } catch (const EInvalidGraphic&) {
        return false;
    }
    if (layout.BitCount != 24 || layout.Compression != BI_RGB) return false;
    // ReadUncompressed's checks: the rows must all be there, and fit a bitmap.
    const std::uint64_t rowBytes = DibRowBytes(static_cast<std::uint64_t>(layout.Width), 24);
    if (rowBytes > layout.PixelBytes / static_cast<std::uint64_t>(layout.Height)) return false;
    if (rowBytes > static_cast<std::uint64_t>(INT32_MAX) ||
        rowBytes * static_cast<std::uint64_t>(layout.Height) > (std::uint64_t{1} << 34))
        return false;
    const std::uint8_t* pixels = data + layout.PixelOffset;
    const auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    rows.Width = static_cast<int>(layout.Width);
    rows.Height = static_cast<int>(layout.Height);
    rows.Top = layout.TopDown ? pixels : pixels + (layout.Height - 1) * stride;
    rows.Stride = layout.TopDown ? stride : -stride;
    return true;
}

bool ReadBMPSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    try {
        const DibLayout layout = ParseHeaders(data, size, true);
        width = static_cast<int>(layout.Width);
        height = static_cast<int>(layout.Height);
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

void WriteBMP(const TBitmap& bitmap, TStream& stream) {
    // An empty bitmap writes nothing, and reads back as an empty bitmap.
    if (bitmap.GetEmpty()) return;
    const TPixelFormat format = bitmap.GetPixelFormat();
    unsigned bits = 32;
    std::uint32_t compression = BI_RGB;
    std::vector<std::uint32_t> masks;
    std::vector<TRGBQuad> table;
    switch (format) {
        case pf1bit: bits = 1; break;
        case pf4bit: bits = 4; break;
        case pf8bit: bits = 8; break;
        case pf15bit:
            bits = 16, compression = BI_BITFIELDS;
            masks = {0x7C00, 0x03E0, 0x001F};
            break;
        case pf16bit:
            bits = 16, compression = BI_BITFIELDS;
            masks = {0xF800, 0x07E0, 0x001F};
            break;
        case pf24bit: bits = 24; break;
        default: bits = 32; break;  // pf32bit, pfDevice, pfCustom
    }
    if (bits <= 8) {
        table = bitmap.ColorTable();
        // Without a table every index reads as black; write that explicitly.
        if (table.empty()) table.assign(std::size_t{1} << bits, TRGBQuad{});
    }
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    const std::uint64_t rowBytes = DibRowBytes(static_cast<std::uint64_t>(width), bits);
    const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(height);
    const std::uint64_t offBits = kFileHeaderSize + kInfoHeader + 4 * masks.size() + 4 * table.size();
    if (offBits + imageSize > UINT32_MAX) throw EInvalidGraphic("Bitmap is too large to save as a BMP file");

    std::vector<std::uint8_t> head;
    head.reserve(static_cast<std::size_t>(offBits));
    Put16(head, kSignature);
    Put32(head, static_cast<std::uint32_t>(offBits + imageSize));  // bfSize
    Put32(head, 0);                                                // bfReserved1, bfReserved2
    Put32(head, static_cast<std::uint32_t>(offBits));              // bfOffBits
    Put32(head, kInfoHeader);                                      // biSize
    Put32(head, static_cast<std::uint32_t>(width));                // biWidth
    Put32(head, static_cast<std::uint32_t>(height));               // biHeight: bottom-up
    Put16(head, 1);                                                // biPlanes
    Put16(head, bits);                                             // biBitCount
    Put32(head, compression);                                      // biCompression
    Put32(head, static_cast<std::uint32_t>(imageSize));            // biSizeImage
    Put32(head, 0);                                                // biXPelsPerMeter
    Put32(head, 0);                                                // biYPelsPerMeter
    Put32(head, static_cast<std::uint32_t>(table.size()));         // biClrUsed
    Put32(head, 0);                                                // biClrImportant
    for (std::uint32_t mask : masks) Put32(head, mask);
    for (const TRGBQuad& q : table) {
        head.push_back(q.rgbBlue);
        head.push_back(q.rgbGreen);
        head.push_back(q.rgbRed);
        head.push_back(0);
    }
    stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));

    // pfDevice and pfCustom rows are already 32-bit; every stored row has the
    // DIB's length. The padding behind the pixels is written as zeros.
    const std::uint64_t used = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    for (int y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), bitmap.ScanLine(y), static_cast<std::size_t>(used));
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(used), row.end(), std::uint8_t{0});
        stream.WriteBuffer(row.data(), static_cast<std::int64_t>(row.size()));
    }
}
}  // namespace quarnet
