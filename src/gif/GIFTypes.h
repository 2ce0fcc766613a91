// Small types and helpers shared by every part of the GIF codec: the
// exception, versions, option sets, the settings of colour reduction and
// coding, the unit-wide settings, the pixel budget and the stream helpers.
//
// Defined in GIFTypes.cpp (reading side) except WriteTextSubBlocks, which is
// defined with the writer (GIFWriter.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Types.h"

class TStream;

// The codec's one exception class; its messages come from GIFMessages.h.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] void RaiseGIFError(const std::string& message);

// The lowest GIF version able to hold an item.
enum TGIFFormatVersion : std::uint8_t { fvNone = 0, fv87a = 1, fv89a = 2 };
// "87a" for fv87a, "89a" for fv89a.
const char* GIFVersionText(TGIFFormatVersion version);

enum TRenderOption : std::uint8_t {
    roAsyncPainter = 0,
    roTransparent = 1,
    roAnimate = 2,
    roLoop = 3,
    roLoopForever = 4,
    roCheckCanvas = 5,
    roDirectPaint = 6,
    roClearBackground = 7,
    roTile = 8,
    roWebDither = 9,
    roWebDitherPaletteOnly = 10,
};

// A 16-bit set of TRenderOption; bits 11..15 carry nothing.
class TRenderOptions {
public:
    constexpr TRenderOptions() = default;
    constexpr explicit TRenderOptions(std::uint16_t bits) : bits_(bits) {}
    constexpr bool Contains(TRenderOption option) const { return (bits_ >> option) & 1u; }
    constexpr void Include(TRenderOption option) { bits_ = static_cast<std::uint16_t>(bits_ | (1u << option)); }
    constexpr void Exclude(TRenderOption option) { bits_ = static_cast<std::uint16_t>(bits_ & ~(1u << option)); }
    constexpr std::uint16_t Bits() const { return bits_; }
    friend constexpr bool operator==(TRenderOptions, TRenderOptions) = default;

private:
    std::uint16_t bits_ = 0;
};

// roTransparent, roAnimate, roLoop, roAsyncPainter, roWebDither, roWebDitherPaletteOnly.
inline constexpr TRenderOptions GIFDefaultRenderOptions{0x060F};

// Which palette colour reduction builds.
enum TReductionMethod : std::uint8_t {
    rdNone = 0,
    rdSystem20 = 1,
    rdHalftone256 = 2,
    rdSystemGray4 = 3,
    rdMonochrome = 4,
    rdGrayRamp256 = 5,
    rdNetscapeCube = 6,
    rdQuantize = 7,
    rdQuantizeSystem = 8,
    rdCustomPalette = 9,
};

// Which engine walks the pixels during colour reduction.
enum TDitherMethod : std::uint8_t {
    dtNearest = 0,
    dtFloydSteinberg = 1,
    dtStucki = 2,
    dtSierra = 3,
    dtJaJuNi = 4,
    dtSteveArche = 5,
    dtBurkes = 6,
};

// Which encoder writes a frame's image data; any other value means LZW.
enum TImageDataCoding : std::uint8_t { cdLZW = 0, cdRLE = 1 };

// Disposal of a frame (graphic control extension, bits 2..4 of its flags).
enum TDisposalMethod : std::uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

// Receives every warning: the object that reported it (an item, a list, a
// colour map or the image), the severity (always 1 here) and the text.
using TGIFWarningEvent = std::function<void(const void* sender, int severity, const std::string& message)>;

// A class-library string list as the text extensions keep it.
using TGIFStrings = std::vector<std::string>;

// --- Unit-wide settings, fixed at library load.

// When on, each frame's bitmap is built right after its pixels are read.
extern bool RenderWhileLoading;
// True when the screen shows 8 bits per pixel or fewer (never, here).
extern bool PaletteDisplay;
// A copy of PaletteDisplay, consulted by UseWebPalette.
extern bool AutoWebDither;
extern bool OptimizeOnStore;

// Painter timing, in hundredths of a second (painters only).
inline constexpr int GIFDefaultDelay = 10;
inline constexpr int GIFMinimumDelay = 3;
inline constexpr int GIFMaximumDelay = 1000;
inline constexpr int GIFDelayExp = 12;

// Image defaults.
inline constexpr TReductionMethod GIFDefaultReductionMethod = rdNetscapeCube;
inline constexpr int GIFDefaultQuantizeBits = 8;
inline constexpr TDitherMethod GIFDefaultDitherMethod = dtNearest;
inline constexpr TImageDataCoding GIFDefaultDataCoding = cdLZW;
inline constexpr int GIFDefaultPainterPriority = 3;
inline constexpr int GIFDefaultPlaybackSpeed = 100;
inline constexpr TColor GIFDefaultBackdropColor = clNone;

// --- The pixel budget.
//
// A GIF names its sizes in 16 bits, so 40 bytes can ask for a 4-gigapixel
// frame, and a few bytes more for many such frames. Every frame allocation
// and every logical screen is checked against these limits before anything
// is allocated; a size above them fails with a GIFException that names
// which limit was hit. The defaults are generous (far above any picture a
// browser is asked to show) and can be lowered per image or process-wide.
struct TGIFPixelBudget {
    std::uint64_t FramePixels = std::uint64_t{1} << 27;   // one frame, 134 megapixels
    std::uint64_t ScreenPixels = std::uint64_t{1} << 27;  // the logical screen
    std::uint64_t ImagePixels = std::uint64_t{1} << 29;   // all frames of one image together
    // Pixels of frames read from a stream that lie outside the logical
    // screen, all frames together: rendering never shows them, so a few bytes
    // of data must not make them cost more than a screen would.
    std::uint64_t OffScreenPixels = std::uint64_t{1} << 25;
    // While a stream is read, the frames' pixels together stay within
    // PixelsPerStreamByte for each byte of the stream, plus 3 for each pixel
    // of the logical screen, plus StreamPixelsBase: a frame of a few bytes
    // (or of none, sized like the screen) must not claim a screen's memory
    // each time it is repeated. Real pictures compress far less than that.
    std::uint64_t PixelsPerStreamByte = 32;
    std::uint64_t StreamPixelsBase = std::uint64_t{1} << 23;
};
// Copied into every TGIFImage at construction.
extern TGIFPixelBudget GIFDefaultPixelBudget;

// --- The object budget.
//
// A frame or an extension costs a few hundred bytes of objects and can be
// written in 3 or 4 bytes, so a small file could ask for millions of them.
// Reading keeps at most this many per image and fails with a GIFException
// naming the limit beyond; warnings past the limit of one load are counted
// and reported once at its end as "and N more warnings".
struct TGIFObjectBudget {
    int Frames = 1 << 16;      // frames of one image
    int Extensions = 1 << 18;  // extension blocks of one image, all frames together
    int Warnings = 100;        // warnings reported during one load
};
// Copied into every TGIFImage at construction.
extern TGIFObjectBudget GIFDefaultObjectBudget;

// Copied into every TGIFImage at construction: the warning handler of
// images a program does not make itself (the picture container's). Empty
// by default, so warnings stay silent, as in the module.
extern TGIFWarningEvent GIFDefaultWarningHandler;

namespace quarnet::gif {
// The one guard every frame allocation goes through: raises GIFException
// when a width x height frame is above budget.FramePixels, or when it and the
// pixels already held would be above budget.ImagePixels.
void CheckPixelBudget(const TGIFPixelBudget& budget, std::uint64_t held, std::uint64_t width, std::uint64_t height);
// The same for a logical screen and budget.ScreenPixels.
void CheckScreenBudget(const TGIFPixelBudget& budget, std::uint64_t width, std::uint64_t height);
// The same for offScreen more pixels outside the logical screen, with held
// already there, and budget.OffScreenPixels.
void CheckOffScreenBudget(const TGIFPixelBudget& budget, std::uint64_t held, std::uint64_t width, std::uint64_t height,
                          std::uint64_t offScreen);
// Raises the object budget's GIFException: "what: more than limit per".
[[noreturn]] void RaiseObjectBudget(const char* what, int limit, const char* per);
}  // namespace quarnet::gif

// --- Stream helpers.

// Reads exactly count bytes or raises "Premature end of data".
void ReadExact(TStream& stream, void* buffer, std::int64_t count);
// Reads one byte; false at the end of data.
bool ReadByte(TStream& stream, std::uint8_t& value);
void WriteByte(TStream& stream, std::uint8_t value);
// Clears lines, then reads data sub-blocks up to a zero size byte (or the
// end of data), one line each, cut at the first zero byte.
void ReadTextSubBlocks(TStream& stream, TGIFStrings& lines);
// Each line in pieces of at most 255 bytes, one sub-block each, then a zero
// byte (GIFWriter.cpp).
void WriteTextSubBlocks(TStream& stream, const TGIFStrings& lines);

namespace quarnet::gif {
// Little-endian fields as the file stores them.
constexpr std::uint16_t GetWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
constexpr void PutWord(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Block introducers and extension labels.
inline constexpr std::uint8_t ExtensionIntroducer = 0x21;  // '!'
inline constexpr std::uint8_t ImageSeparator = 0x2C;       // ','
inline constexpr std::uint8_t Trailer = 0x3B;              // ';'
inline constexpr std::uint8_t PlainTextLabel = 0x01;
inline constexpr std::uint8_t GraphicControlLabel = 0xF9;
inline constexpr std::uint8_t CommentLabel = 0xFE;
inline constexpr std::uint8_t ApplicationLabel = 0xFF;

// LZW tables never hold more than this many entries.
inline constexpr int MaxLZWTableSize = 4096;
}  // namespace quarnet::gif
