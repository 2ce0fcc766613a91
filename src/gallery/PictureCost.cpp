#include "gallery/PictureCost.h"
#include "gallery/RunFolder.h"

#include <algorithm>
#include <cstring>

#include "gallery/Thumb.h"
#include "platform/Exceptions.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Stream.h"

namespace quarnet {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

unsigned U16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
std::uint32_t U24(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)); }
std::uint32_t U32(const std::uint8_t* p) { return U24(p) | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint32_t U32BE(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

std::uint64_t BmpOrGifCost(const std::string& fileName, std::uint64_t fileSize, bool convertBmp) {
    std::uint8_t head[64] = {};
    std::int64_t got = 0;
    try {
        TFileStream file(RunFile(fileName), fmOpenRead | fmShareDenyWrite);
        got = file.Read(head, static_cast<std::int64_t>(sizeof head));
    } catch (const EStreamError&) {
        return fileSize;
    }
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(got, 0));
    if (LowerExtensionOf(fileName) == ".bmp") {
        int width = 0, height = 0;
        if (size < 30 || !ReadBMPSize(head, size, width, height)) return fileSize;
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        const unsigned bits = U16(head + 14) == 12 ? U16(head + 24) : U16(head + 28);
        // 16-bit pictures with odd masks become 24-bit ones.
        const std::uint64_t decoded = bits <= 8 ? pixels : bits == 32 ? pixels * 4 : pixels * 3;
        // The 24-bit copy for the JPEG writer, the compressed bytes and their
        // marked copy.
        const std::uint64_t converted = convertBmp ? pixels * 3 + pixels * 2 : 0;
        return fileSize + decoded + converted + 4 * kMiB;
    }
    // PNG and WebP pictures decode to 4 bytes a pixel, and are drawn.
    std::uint64_t stillPixels = 0;
    if (size >= 24 && std::memcmp(head, "\x89PNG", 4) == 0) {
        stillPixels = static_cast<std::uint64_t>(U32BE(head + 16)) * U32BE(head + 20);
    } else if (size >= 30 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        if (std::memcmp(head + 12, "VP8X", 4) == 0)
            stillPixels = (U24(head + 24) + std::uint64_t{1}) * (U24(head + 27) + std::uint64_t{1});
        else if (std::memcmp(head + 12, "VP8L", 4) == 0)
            stillPixels =
                ((U32(head + 21) & 0x3FFF) + std::uint64_t{1}) * ((U32(head + 21) >> 14 & 0x3FFF) + std::uint64_t{1});
        else if (std::memcmp(head + 12, "VP8 ", 4) == 0)
            stillPixels = static_cast<std::uint64_t>(U16(head + 26) & 0x3FFF) * (U16(head + 28) & 0x3FFF);
    }
    if (stillPixels > 0) return fileSize + stillPixels * 8 + 4 * kMiB;
    // A GIF's frames stay within 32 pixels a byte of the file (the codec's
    // budget), its screen is rendered at 4 bytes a pixel and scaled.
    std::uint64_t screen = 0;
    const std::size_t at = size >= 10 && std::memcmp(head, "GIF", 3) == 0       ? 6
                           : size >= 14 && std::memcmp(head + 4, "GIF", 3) == 0 ? 10
                                                                                : 0;
    if (at != 0) screen = static_cast<std::uint64_t>(U16(head + at)) * U16(head + at + 2);
    return fileSize * 33 + screen * 8 + 8 * kMiB;
}

std::uint64_t JpegCost(const JpegFileHeader& header, std::uint64_t fileSize, bool reduced) {
    const auto width = static_cast<std::uint64_t>(header.Width);
    // Copied pictures are checked as they are read; reduced ones are read
    // whole and drawn in bands.
    const std::uint64_t bytes = reduced ? fileSize : 0;
    return bytes + (header.WholeImageBuffer ? header.BufferBytes : 0) + width * 3 * 64 + 2 * kMiB;
}

}  // namespace quarnet
