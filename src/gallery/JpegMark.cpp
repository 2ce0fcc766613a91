#include "gallery/JpegMark.h"

#include <cstring>

#include "platform/Exceptions.h"
#include "platform/graphics/Stream.h"
#include "platform/system/CodePage.h"

namespace quarnet {
namespace {

constexpr std::uint8_t MarkerPrefix = 0xFF;
constexpr std::uint8_t SOI = 0xD8;
constexpr std::uint8_t EOI = 0xD9;
constexpr std::uint8_t SOS = 0xDA;
constexpr std::uint8_t APP0 = 0xE0;
constexpr std::uint8_t COM = 0xFE;

bool IsStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

std::vector<std::uint8_t> AddConverterMark(const std::vector<std::uint8_t>& jpeg, const std::string& source) {
    if (jpeg.size() < 4 || jpeg[0] != MarkerPrefix || jpeg[1] != SOI)
        throw EInvalidGraphic("Not a JPEG stream");
    // After the JFIF segment, where an application marker written by the
    // encoder would go.
    std::size_t at = 2;
    if (jpeg[2] == MarkerPrefix && jpeg[3] == APP0 && jpeg.size() >= 6) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[4]) << 8) | jpeg[5];
        if (at + 2 + length <= jpeg.size()) at += 2 + length;
    }
    // The name in UTF-8 whatever the system's code page, so a converted
    // file is the same on every platform.
    std::string text = ConverterMarkText + SystemTextToUtf8(source);
    if (text.size() > 65533 - 2) text.resize(65531);
    const std::size_t length = text.size() + 2;
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + length + 2);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    out.push_back(MarkerPrefix);
    out.push_back(COM);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

bool HasConverterMark(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != MarkerPrefix || data[1] != SOI) return false;
    const std::size_t markLength = std::strlen(ConverterMarkText);
    std::size_t pos = 2;
    while (pos + 2 <= size) {
        if (data[pos] != MarkerPrefix) return false;
        const std::uint8_t marker = data[pos + 1];
        if (marker == MarkerPrefix) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == SOS || marker == EOI) return false;
        if (IsStandalone(marker)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return false;
        const std::size_t length = (static_cast<std::size_t>(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) return false;
        if (marker == COM && length - 2 >= markLength &&
            std::memcmp(data + pos + 4, ConverterMarkText, markLength) == 0)
            return true;
        pos += 2 + length;
    }
    return false;
}

bool FileHasConverterMark(const std::string& fileName) {
    // The mark sits in the first segments; 256 KiB covers any header that a
    // converter of ours writes (SOI, JFIF, COM).
    std::vector<std::uint8_t> head(256 * 1024);
    std::int64_t got = 0;
    try {
        TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
        for (;;) {
            const std::int64_t n = file.Read(head.data() + got, static_cast<std::int64_t>(head.size()) - got);
            if (n <= 0) break;
            got += n;
            if (got == static_cast<std::int64_t>(head.size())) break;
        }
    } catch (const EStreamError&) {
        return false;  // a file that cannot be read carries no mark
    }
    return HasConverterMark(head.data(), static_cast<std::size_t>(got));
}

}  // namespace quarnet
