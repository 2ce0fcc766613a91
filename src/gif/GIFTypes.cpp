/*
 * Holds the module's global defaults and the small helpers that reading relies on: exact and
 * single-byte reads, text sub-blocks and budget checks. Failures leave through one function that
 * throws GIFException. The budget checks change nothing themselves; they compare the totals a
 * caller passes in with the limits, so they have to run before the caller allocates or updates its
 * totals.
 */
#include "gif/GIFTypes.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFMessages.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

bool RenderWhileLoading = false;
// The screen here is a 32-bit one, so no palette display and no web dither.
bool PaletteDisplay = false;
// Copied once at startup; changing PaletteDisplay later does not alter it.
bool AutoWebDither = PaletteDisplay;
bool OptimizeOnStore = false;

TGIFPixelBudget GIFDefaultPixelBudget{};
TGIFObjectBudget GIFDefaultObjectBudget{};
TGIFWarningEvent GIFDefaultWarningHandler;

void RaiseGIFError(const std::string& message) { throw GIFException(message); }

const char* GIFVersionText(TGIFFormatVersion version) {
    switch (version) {
        case fv87a: return "87a";
        case fv89a: return "89a";
        default: return "";
    }
}

// A short read raises, while a count of zero or less leaves the stream and buffer untouched.
void ReadExact(TStream& stream, void* buffer, std::int64_t count) {
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaiseGIFError(sPrematureEnd);
}

// Returns false at the end of the stream instead of raising, so callers can treat the end as a
// normal stop.
bool ReadByte(TStream& stream, std::uint8_t& value) { return stream.Read(&value, 1) == 1; }

void WriteByte(TStream& stream, std::uint8_t value) { stream.WriteBuffer(&value, 1); }

// Each block is a size byte followed by that many characters, and size 0 ends the list: 2, 'h',
// 'i', 0 gives the one line "hi". A stream ending where a size byte is due keeps the lines read so
// far, but one ending inside a block raises.
void ReadTextSubBlocks(TStream& stream, TGIFStrings& lines) {
    lines.clear();
    std::uint8_t size = 0;
    if (!ReadByte(stream, size)) return;
    // A size byte is at most 255, so any block fits.
    char block[255];
    while (size != 0) {
        ReadExact(stream, block, size);
        // A zero byte ends the line early, as a C string would.
        const void* zero = std::memchr(block, 0, size);
        const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block) : size;
        lines.emplace_back(block, length);
        if (!ReadByte(stream, size)) return;
    }
}

namespace quarnet::gif {
namespace {
[[noreturn]] void RaiseBudget(const char* what, std::uint64_t width, std::uint64_t height, std::uint64_t limit,
                              const char* per) {
    RaiseGIFError(std::string(what) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels exceed the limit of " + std::to_string(limit) + " pixels " + per);
}
}  // namespace

// Sides are 16-bit, so the products below cannot overflow 64 bits.
void CheckPixelBudget(const TGIFPixelBudget& budget, std::uint64_t held, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t pixels = width * height;
    if (pixels > budget.FramePixels) RaiseBudget(sFrameTooLarge, width, height, budget.FramePixels, "per frame");
    // Testing held first keeps the unsigned subtraction from wrapping. With a limit of 1000 and
    // 900 held, 100 more pixels pass and 101 raise.
    if (held > budget.ImagePixels || pixels > budget.ImagePixels - held)
        RaiseGIFError(std::string(sImageTooLarge) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels more than the " + std::to_string(held) + " held exceed the limit of " +
                      std::to_string(budget.ImagePixels) + " pixels per image");
}

void CheckScreenBudget(const TGIFPixelBudget& budget, std::uint64_t width, std::uint64_t height) {
    if (width * height > budget.ScreenPixels)
        RaiseBudget(sScreenTooLarge, width, height, budget.ScreenPixels, "per screen");
}

void CheckOffScreenBudget(const TGIFPixelBudget& budget, std::uint64_t held, std::uint64_t width, std::uint64_t height,
                          std::uint64_t offScreen) {
    // Only offScreen counts towards the limit; width and height serve the message.
    if (held > budget.OffScreenPixels || offScreen > budget.OffScreenPixels - held)
        RaiseGIFError(std::string(sFrameOffScreen) + ": " + std::to_string(offScreen) + " pixels of a " +
                      std::to_string(width) + " x " + std::to_string(height) + " frame, with the " +
                      std::to_string(held) + " held, exceed the limit of " + std::to_string(budget.OffScreenPixels) +
                      " pixels per image");
}

// Raises unconditionally, so the caller must already have found the limit passed.
void RaiseObjectBudget(const char* what, int limit, const char* per) {
    RaiseGIFError(std::string(what) + ": more than " + std::to_string(limit) + " " + per);
}
}  // namespace quarnet::gif
