#include "gallery/ConverterMark.h"
#include "gallery/RunFolder.h"

#include <cstdio>
#include <cstring>
#include <string_view>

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

// The record after the mark's last line end: "size N fnv1a64 HEX".
constexpr std::string_view RecordSize = "size ";
constexpr std::string_view RecordDigest = " fnv1a64 ";

std::uint64_t Digest(const std::uint8_t* data, std::size_t size, std::uint64_t digest = 14695981039346656037ull) {
    for (std::size_t i = 0; i < size; ++i) digest = (digest ^ data[i]) * 1099511628211ull;
    return digest;
}

// Where the converter's comment lies: the whole segment, and its text.
struct Mark {
    bool Found = false;
    std::size_t Segment = 0;
    std::size_t SegmentLength = 0;
    std::size_t Text = 0;
    std::size_t TextLength = 0;
};
Mark FindMark(const std::uint8_t* data, std::size_t size);

}  // namespace

std::vector<std::uint8_t> AddConverterMark(const std::vector<std::uint8_t>& jpeg, const std::string& source) {
    if (jpeg.size() < 4 || jpeg[0] != MarkerPrefix || jpeg[1] != SOI) throw EInvalidGraphic("Not a JPEG stream");
    // After the JFIF segment, where an application marker written by the
    // encoder would go.
    std::size_t at = 2;
    if (jpeg[2] == MarkerPrefix && jpeg[3] == APP0 && jpeg.size() >= 6) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[4]) << 8) | jpeg[5];
        if (at + 2 + length <= jpeg.size()) at += 2 + length;
    }
    // The name in UTF-8 whatever the system's code page, so a converted
    // file is the same on every platform; then, after the last line end,
    // the file's size and the digest of the encoder's bytes.
    std::string text = ConverterMarkText + SystemTextToUtf8(source);
    if (text.size() > 60000) text.resize(60000);
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(jpeg.data(), jpeg.size())));
    // The size counts its own digits: settle them.
    std::string record;
    for (std::size_t digits = 1; digits < 24; ++digits) {
        const std::size_t total =
            jpeg.size() + 4 + text.size() + 1 + RecordSize.size() + digits + RecordDigest.size() + 16;
        if (std::to_string(total).size() != digits) continue;
        record = "\n" + std::string(RecordSize) + std::to_string(total) + std::string(RecordDigest) + digest;
        break;
    }
    text += record;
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

bool HasConverterMark(const std::uint8_t* data, std::size_t size) { return FindMark(data, size).Found; }

ConverterFile ConverterFileState(const std::uint8_t* data, std::size_t size) {
    const Mark mark = FindMark(data, size);
    if (!mark.Found) return ConverterFile::Foreign;
    const std::string text(reinterpret_cast<const char*>(data + mark.Text), mark.TextLength);
    const auto line = text.find_last_of('\n');
    if (line == std::string::npos) return ConverterFile::Changed;  // no record to tell by
    const std::string record = text.substr(line + 1);
    if (record.rfind(RecordSize, 0) != 0) return ConverterFile::Changed;
    const auto at = record.find(RecordDigest);
    if (at == std::string::npos) return ConverterFile::Changed;
    const std::string sizeText = record.substr(RecordSize.size(), at - RecordSize.size());
    if (sizeText != std::to_string(size)) return ConverterFile::Changed;
    // The digest of the file without the comment segment, as the encoder
    // wrote it.
    std::uint64_t digest = Digest(data, mark.Segment);
    digest = Digest(data + mark.Segment + mark.SegmentLength, size - mark.Segment - mark.SegmentLength, digest);
    char expected[24];
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(digest));
    return record.substr(at + RecordDigest.size()) == expected ? ConverterFile::Unchanged : ConverterFile::Changed;
}

ConverterFile FileConverterState(const std::string& fileName) {
    // A converted file is a picture's JPEG copy: far below this.
    constexpr std::int64_t Largest = 512ll << 20;
    std::vector<std::uint8_t> bytes;
    try {
        TFileStream file(RunFile(fileName), fmOpenRead | fmShareDenyNone);
        const std::int64_t size = file.Size();
        if (size < 0 || size > Largest)
            return FileHasConverterMark(fileName) ? ConverterFile::Changed : ConverterFile::Foreign;
        bytes.resize(static_cast<std::size_t>(size));
        std::int64_t got = 0;
        while (got < size) {
            const std::int64_t n = file.Read(bytes.data() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        bytes.resize(static_cast<std::size_t>(got));
    } catch (const EStreamError&) {
        return ConverterFile::Foreign;
    }
    return ConverterFileState(bytes.data(), bytes.size());
}

namespace {
Mark FindMark(const std::uint8_t* data, std::size_t size) {
    Mark none;
    if (size < 4 || data[0] != MarkerPrefix || data[1] != SOI) return none;
    const std::size_t markLength = std::strlen(ConverterMarkText);
    std::size_t pos = 2;
    while (pos + 2 <= size) {
        if (data[pos] != MarkerPrefix) return none;
        const std::uint8_t marker = data[pos + 1];
        if (marker == MarkerPrefix) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == SOS || marker == EOI) return none;
        if (IsStandalone(marker)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return none;
        const std::size_t length = (static_cast<std::size_t>(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) return none;
        if (marker == COM && length - 2 >= markLength &&
            std::memcmp(data + pos + 4, ConverterMarkText, markLength) == 0)
            return Mark{true, pos, 2 + length, pos + 4, length - 2};
        pos += 2 + length;
    }
    return none;
}
}  // namespace

bool FileHasConverterMark(const std::string& fileName) {
    // The mark sits in the first segments; 256 KiB covers any header that a
    // converter of ours writes (SOI, JFIF, COM).
    std::vector<std::uint8_t> head(std::size_t{256} * 1024);
    std::int64_t got = 0;
    try {
        TFileStream file(RunFile(fileName), fmOpenRead | fmShareDenyNone);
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
