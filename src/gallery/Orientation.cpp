/*
 * Walks a JPEG's segments to its Exif block, reads the orientation from the first directory there,
 * and rearranges a bitmap's pixels to match. The file reader loads a bounded head and passes it to
 * the byte parser, which hands the Exif payload to the helper at the top. Parsing keeps no state,
 * and input it cannot follow yields 1, a value the turning step ignores, so a caller can pass the
 * result straight on.
 */
#include "gallery/Orientation.h"

#include "gallery/RunFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace quarnet {
namespace {

// The Exif block: "Exif\0\0", then a TIFF header and IFD0.
int OrientationOfExif(const std::uint8_t* p, std::size_t size) {
    // Six signature bytes and the eight-byte TIFF header must be present, which covers the fixed
    // reads at offsets 0 to 7 below.
    if (size < 14) return 1;
    // TIFF offsets count from the byte-order mark, so p and size now describe the block without
    // its signature.
    p += 6;
    size -= 6;
    const bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) return 1;
    const auto u16 = [&](std::size_t at) -> unsigned {
        return little ? p[at] | p[at + 1] << 8 : p[at] << 8 | p[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                      : static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    // size is at least 8 here, so the subtraction cannot wrap; a directory offset below 8 would
    // point into the header itself.
    if (ifd > size - 2 || ifd < 8) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + std::size_t{i} * 12;
        if (at + 12 > size) return 1;
        if (u16(at) != 0x0112) continue;
        // A SHORT, one of them, held in the entry itself.
        if (u16(at + 2) != 3 || u32(at + 4) != 1) return 1;
        // A SHORT fills the first two of the four value bytes in either byte order: big-endian 00
        // 06 00 00 reads as 6.
        const unsigned value = u16(at + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int OrientationOfJpegBytes(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t pos = 2;
    // The segments before the picture data; the first Exif one counts.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;
        const std::size_t length = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
        // The length counts its own two bytes but not the marker: at pos 2, a length of 16 puts
        // the next segment at 2 + 2 + 16 = 20.
        if (length < 2 || pos + 2 + length > size) return 1;
        // APP1 holds XMP too; the first Exif one counts.
        if (marker == 0xE1 && length >= 8 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0)
            return OrientationOfExif(data + pos + 4, length - 2);
        pos += 2 + length;
    }
    return 1;
}

int OrientationOfJpegFile(const std::string& fileName) {
    std::FILE* file = std::fopen(RunPath(fileName).c_str(), "rb");
    if (file == nullptr) return 1;
    // The Exif segment comes first or after a JFIF one; a segment is at
    // most 64 KiB.
    std::vector<std::uint8_t> head(std::size_t{160} * 1024);
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    // Passing got instead of the buffer size keeps a short file's zero padding out of the parse; a
    // segment cut off by the limit gives 1.
    return OrientationOfJpegBytes(head.data(), got);
}

void ApplyOrientation(TBitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8 || bitmap.GetEmpty()) return;
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    // The stored pixels are copied out first, four bytes each, because one shown row may draw on a
    // whole stored column.
    std::vector<std::uint8_t> source(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) ReadRowBGRA(bitmap, y, 0, w, source.data() + static_cast<std::size_t>(y) * w * 4);
    const bool swap = SwapsSides(orientation);
    const int ow = swap ? h : w;
    const int oh = swap ? w : h;
    TBitmap turned(ow, oh, bitmap.GetPixelFormat());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(ow) * 4);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            // The stored pixel shown at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4: sy = h - 1 - y; break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    // With w = 4 and h = 3 the result is 3 by 4, and its top left pixel comes from
                    // stored (0, 2), the bottom left: a quarter turn clockwise.
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
                default: break;
            }
            const std::uint8_t* from = source.data() + (static_cast<std::size_t>(sy) * w + sx) * 4;
            std::copy(from, from + 4, row.data() + static_cast<std::size_t>(x) * 4);
        }
        WriteRowBGRA(turned, y, 0, ow, row.data());
    }
    bitmap.Swap(turned);
}

}  // namespace quarnet
