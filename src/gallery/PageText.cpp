#include "gallery/PageText.h"

#include <array>
#include <cstdint>

#include "platform/system/CodePage.h"

namespace quarnet {
namespace {

// Code points of the Windows-1252 bytes 0x80..0x9F (0 where the byte is unused).
constexpr std::array<char32_t, 32> Cp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One step of UTF-8 decoding: the code point at text[pos] and its length in
// bytes; length 0 when the bytes there are not well-formed UTF-8.
struct Decoded {
    char32_t CodePoint = 0;
    std::size_t Length = 0;
};

Decoded DecodeAt(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (pos + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

void AppendReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(cp));
    out += ';';
}

void AppendPercent(std::string& out, std::uint8_t b) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += '%';
    out += Hex[b >> 4];
    out += Hex[b & 15];
}

// HTML escaping of one ASCII character; false when it needs none.
bool AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '&': out += "&amp;"; return true;
        case '<': out += "&lt;"; return true;
        case '>': out += "&gt;"; return true;
        case '"': out += "&quot;"; return true;
        default: return false;
    }
}

// Text in the code page; escape selects HTML escaping of & < > ".
std::string Convert(std::string_view text, CodePage page, bool escape, bool replaceInvalid = false) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = DecodeAt(text, pos);
        if (d.Length == 0) {
            // Not UTF-8: a UTF-8 page keeps the byte as the name has it; a
            // Windows-1252 page cannot say which character it was.
            if (page == CodePage::Utf8 && replaceInvalid)
                out += "\xEF\xBF\xBD";
            else if (page == CodePage::Utf8)
                out += text[pos];
            else
                AppendReference(out, 0xFFFD);
            ++pos;
            continue;
        }
        if (d.CodePoint < 0x80) {
            const char c = static_cast<char>(d.CodePoint);
            // A control character in a name (CR, LF, ...) would break the
            // page's lines: it is written as a reference.
            if (escape && (d.CodePoint < 0x20 || d.CodePoint == 0x7F))
                AppendReference(out, d.CodePoint);
            else if (!(escape && AppendEscaped(out, c)))
                out += c;
        } else if (page == CodePage::Utf8) {
            out.append(text.substr(pos, d.Length));
        } else if (const int b = Cp1252Byte(d.CodePoint); b >= 0) {
            out += static_cast<char>(b);
        } else {
            AppendReference(out, d.CodePoint);
        }
        pos += d.Length;
    }
    return out;
}

bool ChangesTarget(std::uint8_t b) {
    return b <= 0x20 || b == 0x7F || b == '%' || b == '#' || b == '?' || b == '"' || b == '\\' || b == ':';
}

}  // namespace

int Cp1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] != 0 && Cp1252High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

std::string PageLiteral(std::string_view utf8, CodePage page) { return Convert(utf8, page, false); }

// Names are the system's text; the conversions below read UTF-8.
std::string PageName(std::string_view name, CodePage page, bool replaceInvalid) {
    return Convert(SystemTextToUtf8(name), page, true, replaceInvalid);
}

std::string PageTarget(std::string_view systemName, CodePage page) {
    const std::string name = SystemTextToUtf8(systemName);
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const Decoded d = DecodeAt(name, pos);
        if (d.Length == 0) {
            // A byte that is not UTF-8 still names the file: as %XX the
            // browser hands that very byte to the file system.
            AppendPercent(out, static_cast<std::uint8_t>(name[pos]));
            ++pos;
            continue;
        }
        if (d.CodePoint < 0x80) {
            const auto b = static_cast<std::uint8_t>(d.CodePoint);
            if (ChangesTarget(b))
                AppendPercent(out, b);
            else if (!AppendEscaped(out, static_cast<char>(b)))
                out += static_cast<char>(b);
        } else if (page == CodePage::Utf8) {
            out.append(name.substr(pos, d.Length));
        } else if (const int b = Cp1252Byte(d.CodePoint); b >= 0) {
            out += static_cast<char>(b);
        } else {
            // Not in the page's code page: the UTF-8 bytes, percent-encoded,
            // are what a browser makes of the character in a path anyway.
            for (std::size_t i = 0; i < d.Length; ++i) AppendPercent(out, static_cast<std::uint8_t>(name[pos + i]));
        }
        pos += d.Length;
    }
    return out;
}

}  // namespace quarnet
