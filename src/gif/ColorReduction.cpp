/*
 * Turns a bitmap into a palette picture with at most 256 colours. ReduceBitmapColors switches the
 * source to 24 bits a pixel, builds the palette for the chosen method, picks a colour lookup that
 * suits it and a dither engine that walks the rows, then stores the indices through a TDIBWriter.
 * The engine keeps the scan position and, when it diffuses errors, the rows of carried error; the
 * lookup only answers which index and colour stand for a wanted colour. Web cube without dithering
 * takes a shorter path that writes the indices directly, and its arithmetic has to agree with the
 * lookup's.
 */
#include "gif/ColorReduction.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "gif/GIFMessages.h"
#include "gif/GIFTypes.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Stream.h"

using quarnet::gif::DiffusionWeight;

namespace {
constexpr std::uint8_t PC_NOCOLLAPSE = 4;
// The test is a strict "greater than": 1000 x 500 pixels is exactly 500000 and does not trigger
// it, 1000 x 501 does.
constexpr int PixelLimitForMonochromeStart = 500000;

// The order of the arguments becomes the palette index, so callers have to list the greys in the
// order their lookup expects.
HPALETTE GreyPalette(std::initializer_list<std::uint8_t> greys) {
    std::vector<TPaletteEntry> entries;
    for (const auto v : greys) entries.push_back({v, v, v, PC_NOCOLLAPSE});
    return CreatePalette(entries);
}

std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

// --- palettes --------------------------------------------------------------

HPALETTE CreateWebCubePalette() {
    // Blue runs fastest and red slowest, which puts levels r, g, b at index 36 r + 6 g + b. Levels
    // 1, 2, 3 land at 36 + 12 + 3 = 51 with the colour (51, 102, 153). TNetscapeColorLookup,
    // WebCubeColorTable and MapRowsToWebCube compute this index without reading the palette, so a
    // new order here has to be made there too.
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                   static_cast<std::uint8_t>(51 * b), 0});
    return CreatePalette(entries);
}

HPALETTE CreateGrayRampPalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(256);
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    // Index and grey value are equal, which lets TGrayScaleLookup return the grey itself as the
    // index.
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        entries.push_back({v, v, v, PC_NOCOLLAPSE});
    }
    return CreatePalette(entries);
}

// Black has to be index 0 and white index 1, as TMonochromeLookup returns these numbers without
// looking at the palette.
HPALETTE CreateMonoPalette() { return GreyPalette({0, 255}); }

// No lookup computes these four greys; CreateLookup falls through to TFastColorLookup, which
// searches the entries, so their order is free.
HPALETTE CreateGray4Palette() { return GreyPalette({0, 128, 192, 255}); }

HPALETTE CreateScreenHalftonePalette() { return CreatePalette(HalftonePaletteEntries()); }

HPALETTE CreateSystemDefaultPalette() { return CreatePalette(DefaultPaletteEntries()); }

// --- lookups ---------------------------------------------------------------

TColorLookup::TColorLookup(HPALETTE) {}

// The table maps a reduced colour, as packed by Slot, to a palette index, and -1 marks a cell not
// yet resolved. Palette colours are entered up front; FindIndex fills in the other cells when a
// pixel first needs them.
TFastColorLookup::TFastColorLookup(HPALETTE palette) : TColorLookup(palette), inverse_(32768, -1) {
    ColorCount = GetPaletteEntries(palette, 0, 256, entries_.data());
    for (int i = 0; i < ColorCount; ++i) {
        const auto& e = entries_[static_cast<std::size_t>(i)];
        auto& slot = inverse_[static_cast<std::size_t>(Slot(e.peRed, e.peGreen, e.peBlue))];
        if (slot == -1) slot = static_cast<std::int16_t>(i);  // the first entry of a colour wins
    }
}

// A cell is searched once and then reused. Since 32768 cells stand for all 24-bit colours, many
// colours share one, and the first colour to reach an empty cell decides the index for the others.
// The result can therefore depend on the order in which pixels arrive. The palette must have at
// least one entry; ReduceBitmapColors returns earlier when ColorCount is 0.
std::uint8_t TFastColorLookup::FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                         std::uint8_t& g, std::uint8_t& b) {
    auto& slot = inverse_[static_cast<std::size_t>(Slot(red, green, blue))];
    if (slot == -1) {
        int best = 0;
        // Larger than the greatest possible distance, 3 * 255 = 765, so the first entry examined
        // is accepted whatever its colour.
        int bestDistance = 196608;
        for (int i = 0; i < ColorCount; ++i) {
            const auto& e = entries_[static_cast<std::size_t>(i)];
            const int d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            // The strict comparison leaves the lowest index in place when two entries are equally
            // far away.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        slot = static_cast<std::int16_t>(best);
    }
    // Hands back the palette's real colour, not the one asked for; the error diffusion needs the
    // difference between the two.
    const auto& e = entries_[static_cast<std::size_t>(slot)];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return static_cast<std::uint8_t>(slot);
}

// The count is fixed because the cube is computed, not read from the handle. It also keeps
// ReduceBitmapColors from taking the palette for an empty one.
TNetscapeColorLookup::TNetscapeColorLookup(HPALETTE palette) : TColorLookup(palette) { ColorCount = 216; }

// Level gives 0 to 5 for a channel, so the index runs up to 180 + 30 + 5 = 215 and fits a byte.
// The returned colour is the level times 51, the same value CreateWebCubePalette stores at that
// index.
std::uint8_t TNetscapeColorLookup::FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                             std::uint8_t& g, std::uint8_t& b) {
    const int lr = Level(red), lg = Level(green), lb = Level(blue);
    r = static_cast<std::uint8_t>(51 * lr);
    g = static_cast<std::uint8_t>(51 * lg);
    b = static_cast<std::uint8_t>(51 * lb);
    return static_cast<std::uint8_t>(36 * lr + 6 * lg + lb);
}

TGrayScaleLookup::TGrayScaleLookup(HPALETTE palette) : TColorLookup(palette) { ColorCount = 256; }

std::uint8_t TGrayScaleLookup::FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                         std::uint8_t& g, std::uint8_t& b) {
    // The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 * 256 >>
    // 8 = 255. Pure red gives 77 * 255 = 19635, shifted to 76.
    const auto grey = static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    r = g = b = grey;
    return grey;
}

TMonochromeLookup::TMonochromeLookup(HPALETTE palette) : TColorLookup(palette) { ColorCount = 2; }

std::uint8_t TMonochromeLookup::FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                          std::uint8_t& g, std::uint8_t& b) {
    const int sum = 77 * red + 150 * green + 29 * blue;
    // The same weighted sum as in TGrayScaleLookup, left unshifted. 32512 is 127 * 256, so a grey
    // of 127 still turns black and 128, with the sum 32768, turns white.
    const bool white = sum > 32512;
    r = g = b = white ? 255 : 0;
    return white ? 1 : 0;
}

// --- dither engines --------------------------------------------------------

TDitherEngine::TDitherEngine(int rowWidth, TColorLookup& lookup) : Lookup(lookup), RowWidth(rowWidth) {}

// Maps the colour as it is, with no error carried. The call also moves ScanColumn on, so a caller
// has to read the column before calling in order to know where the index belongs.
std::uint8_t TDitherEngine::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                     std::uint8_t& g, std::uint8_t& b) {
    const std::uint8_t index = Lookup.FindIndex(red, green, blue, r, g, b);
    ScanColumn += ScanStep;
    return index;
}

// Rows are walked in alternating directions. With a width of 4, a row that ran 0, 1, 2, 3 is
// followed by one that runs 3, 2, 1, 0. The step is flipped first because the new start column
// depends on the new direction.
void TDitherEngine::EndRow() {
    ScanStep = -ScanStep;
    ScanColumn = ScanStep == 1 ? 0 : RowWidth - 1;
}

namespace quarnet::gif {
// Holds the current row plus as many rows below as the kernel reaches, three ints a pixel. Margin
// cells on both sides let Spread write beyond the row's ends without a bounds check, so Margin
// must be no smaller than the widest Dx of a kernel, which is 3 for TSteveArcheDitherer.
ErrorRows::ErrorRows(int rowWidth, int rowsBelow)
    : rows_(static_cast<std::size_t>(rowsBelow) + 1,
            std::vector<int>(static_cast<std::size_t>(std::max(rowWidth, 0) + 2 * Margin) * 3, 0)) {}

// Multiplying Dx by step mirrors the kernel when the row runs from right to left, so "ahead" stays
// ahead. The whole error is handed on only if divisor equals the sum of the weights.
void ErrorRows::Spread(int x, int step, const int error[3], const std::vector<DiffusionWeight>& kernel, int divisor) {
    // Shares from the running sum of weights, so that together they hand on
    // the whole error (rounding each share alone loses up to one per weight).
    int before = 0;
    for (const auto& w : kernel) {
        const int after = before + w.Weight;
        // The margins take what falls off either side of the row.
        int* cell = &rows_[static_cast<std::size_t>(w.Dy)][static_cast<std::size_t>(x + w.Dx * step + Margin) * 3];
        // With error 10 and the weights 7, 3, 5, 1 over 16, the running totals are 4, 6, 9, 10 and
        // the shares 4, 2, 3, 1, which add up to 10. Rounded one by one they would be 4, 1, 3, 0
        // and lose 2.
        for (int c = 0; c < 3; ++c) cell[c] += error[c] * after / divisor - error[c] * before / divisor;
        before = after;
    }
}

void ErrorRows::NextRow() {
    // The finished row moves to the back and becomes the farthest row below. It has to be cleared
    // there, or its used-up errors would be added again some rows later.
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
    std::fill(rows_.back().begin(), rows_.back().end(), 0);
}
}  // namespace quarnet::gif

// The lambda that sizes errors_ reads kernel_, so kernel_ must be declared before errors_ in the
// class: members are initialised in the order of declaration, not in the order of this list. The
// deepest Dy sets the number of rows kept, so a kernel reaching one row down needs two.
TErrorDiffusionDitherer::TErrorDiffusionDitherer(int rowWidth, TColorLookup& lookup,
                                                 std::vector<DiffusionWeight> kernel, int divisor)
    : TDitherEngine(rowWidth, lookup), kernel_(std::move(kernel)), divisor_(divisor), errors_(rowWidth, [this] {
          int below = 0;
          for (const auto& w : kernel_) below = std::max(below, w.Dy);
          return below;
      }()) {}

// Adds the error carried to this column, looks up the sum and passes on what the palette could not
// express. The colour returned in r, g, b has to be the one actually used, or the errors would
// drift away from the picture.
std::uint8_t TErrorDiffusionDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                               std::uint8_t& g, std::uint8_t& b) {
    const int x = ScanColumn;
    const int* carried = errors_.At(x);
    const std::uint8_t wantRed = Clamp255(red + carried[0]);
    const std::uint8_t wantGreen = Clamp255(green + carried[1]);
    const std::uint8_t wantBlue = Clamp255(blue + carried[2]);
    const std::uint8_t index = Lookup.FindIndex(wantRed, wantGreen, wantBlue, r, g, b);
    // The error is taken from the clamped wish, so what lies outside 0 to 255 is dropped. Red 250
    // with 20 carried becomes 255; if the palette offers 255, nothing is passed on and the extra
    // 15 vanishes. This keeps errors from piling up where the palette cannot reach.
    const int error[3] = {wantRed - r, wantGreen - g, wantBlue - b};
    errors_.Spread(x, ScanStep, error, kernel_, divisor_);
    ScanColumn += ScanStep;
    return index;
}

void TErrorDiffusionDitherer::EndRow() {
    // The error rows are indexed by column and not by scan order, so they need no mirroring when
    // the direction turns.
    errors_.NextRow();
    TDitherEngine::EndRow();
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int rowWidth, TColorLookup& lookup)
    : TErrorDiffusionDitherer(rowWidth, lookup, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 16) {}

// Kernel and Divisor run before the base class is constructed, so they may depend on nothing but
// the weights passed in.
T5by3Ditherer::T5by3Ditherer(int rowWidth, TColorLookup& lookup, const Weights& weights)
    : TErrorDiffusionDitherer(rowWidth, lookup, Kernel(weights), Divisor(weights)) {}

// Turns a grid of three rows by five columns into a list of offsets. Column 2 is the pixel's own
// column, so dx runs from -2 to 2. Zero cells are left out to spare Spread the work: the last row
// of the Sierra grid, 0 2 3 2 0, adds three entries.
std::vector<DiffusionWeight> T5by3Ditherer::Kernel(const Weights& weights) {
    std::vector<DiffusionWeight> kernel;
    for (int dy = 0; dy < 3; ++dy)
        for (std::size_t column = 0; column < 5; ++column) {
            const int dx = static_cast<int>(column) - 2;
            if (dy == 0 && dx <= 0) continue;  // only the pixels ahead in the current row
            const int w = weights[static_cast<std::size_t>(dy)][column];
            if (w != 0) kernel.push_back({dx, dy, w});
        }
    return kernel;
}

// Sums the full grid, including the cells of the first row that Kernel skips. These must stay 0,
// or the divisor would exceed the kernel's sum and part of each error would be lost. For the
// Stucki grid the rows give 12 + 20 + 10 = 42.
int T5by3Ditherer::Divisor(const Weights& weights) {
    int sum = 0;
    for (const auto& row : weights)
        for (const int w : row) sum += w;
    return sum;
}

TStuckiDitherer::TStuckiDitherer(int rowWidth, TColorLookup& lookup)
    : T5by3Ditherer(rowWidth, lookup, StuckiWeights()) {}
T5by3Ditherer::Weights TStuckiDitherer::StuckiWeights() {
    return {{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}};  // / 42
}

TSierraDitherer::TSierraDitherer(int rowWidth, TColorLookup& lookup)
    : T5by3Ditherer(rowWidth, lookup, SierraWeights()) {}
T5by3Ditherer::Weights TSierraDitherer::SierraWeights() {
    return {{{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}};  // / 32
}

TJaJuNiDitherer::TJaJuNiDitherer(int rowWidth, TColorLookup& lookup)
    : T5by3Ditherer(rowWidth, lookup, JaJuNiWeights()) {}
T5by3Ditherer::Weights TJaJuNiDitherer::JaJuNiWeights() {
    return {{{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}};  // / 48
}

// Stevenson-Arce: a 7-wide, 4-row hexagonal pattern, / 200.
TSteveArcheDitherer::TSteveArcheDitherer(int rowWidth, TColorLookup& lookup)
    : TErrorDiffusionDitherer(rowWidth, lookup,
                              {{2, 0, 32},
                               {-3, 1, 12},
                               {-1, 1, 26},
                               {1, 1, 30},
                               {3, 1, 16},
                               {-2, 2, 12},
                               {0, 2, 26},
                               {2, 2, 12},
                               {-3, 3, 5},
                               {-1, 3, 12},
                               {1, 3, 12},
                               {3, 3, 5}},
                              200) {}

TBurkesDitherer::TBurkesDitherer(int rowWidth, TColorLookup& lookup)
    : TErrorDiffusionDitherer(rowWidth, lookup,
                              {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}, 32) {}

// --- DIB helpers -----------------------------------------------------------

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) { bitmap.SetPixelFormat(format); }

// Points into the caller's own bitmap, which the constructor has already switched to the requested
// format. In pf24bit the callers here step three bytes a pixel and read blue, green, red.
std::uint8_t* TDIBReader::RowPointer(int row) { return Bitmap.ScanLine(row); }

// Only checks and stores its arguments. The pixel buffer is created by the first RowPointer call,
// and the palette is read then, so the handle has to stay valid until that point.
TDIBWriter::TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, HPALETTE palette)
    : TDIB(target, format), palette_(palette), height_(height), width_(width) {
    if (format != pf8bit && format != pf24bit) throw GIFException(quarnet::gif::sUnsupportedPixelFormat);
    if (width <= 0 || height <= 0) throw GIFException(quarnet::gif::sInvalidImageDimensions);
}

// Does not call Finish: a writer destroyed before that drops its pixels and loads nothing into the
// target, for instance when an exception ends the reduction.
TDIBWriter::~TDIBWriter() = default;

namespace {
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes byte by byte, lowest first, as the BMP format demands, whatever the byte order of the
// machine or the alignment of p.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

// Builds the 40-byte info header, for 8 bits also the colour table, and a zeroed pixel buffer.
// hasPixels_ is set last, so a failed allocation does not leave the writer looking ready.
void TDIBWriter::CreateDIB() {
    const int bits = PixelFormat == pf8bit ? 8 : 24;
    const std::size_t infoSize = PixelFormat == pf8bit ? 40 + 256 * 4 : 40;
    // Header fields not written below stay 0; a compression field of 0 means plain, uncompressed
    // rows.
    info_.assign(infoSize, 0);
    std::uint8_t* h = info_.data();
    Put32(h + 0, 40);
    Put32(h + 4, static_cast<std::uint32_t>(width_));
    Put32(h + 8, static_cast<std::uint32_t>(height_));  // positive: rows stored bottom-up
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<std::uint32_t>(bits));
    if (PixelFormat == pf8bit) {
        TPaletteEntry entries[256];
        const int count = GetPaletteEntries(palette_, 0, 256, entries);
        // The table is declared with its full 256 entries even for a small palette, which matches
        // the space reserved in infoSize. The real count goes into the field for important
        // colours, and unused entries stay black.
        Put32(h + 32, 256);
        Put32(h + 36, static_cast<std::uint32_t>(std::max(count, 0)));
        std::uint8_t* table = h + 40;
        for (int i = 0; i < count; ++i, table += 4) {
            // Colour table entries are stored blue, green, red, followed by a reserved byte that
            // stays 0.
            table[0] = entries[i].peBlue;
            table[1] = entries[i].peGreen;
            table[2] = entries[i].peRed;
        }
    }
    // BMP rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes. The product is formed in 64 bits because a large width
    // times 24 can overflow an int.
    stride_ = static_cast<int>(((static_cast<std::int64_t>(width_) * bits + 31) / 32) * 4);
    const auto size = static_cast<std::uint64_t>(stride_) * static_cast<std::uint64_t>(height_);
    try {
        // The file header stores sizes in 32 bits, so header, info and pixels together must fit
        // there. Throwing bad_alloc sends an oversized picture through the same cleanup and error
        // as a failed allocation.
        if (size > 0xFFFFFFFFull - 14 - infoSize) throw std::bad_alloc();
        pixels_.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        info_.clear();
        info_.shrink_to_fit();
        throw EOutOfMemory(quarnet::gif::sDIBAllocFailed);
    }
    hasPixels_ = true;
}

// Row 0 is the top of the picture but lies last in the buffer: with a height of 10 it starts at 9
// * stride_. The first call creates the buffer. Finish gives it up, so a call after Finish would
// start a new, zeroed picture.
std::uint8_t* TDIBWriter::RowPointer(int row) {
    if (!hasPixels_) CreateDIB();
    if (!hasPixels_) throw GIFException(quarnet::gif::sImageHasNoDIB);
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return pixels_.data() + static_cast<std::size_t>(height_ - 1 - row) * static_cast<std::size_t>(stride_);
}

// Wraps the buffers as an in-memory BMP file and lets the target load it. Without a prior
// RowPointer call there is nothing to hand over, and the target is left alone.
void TDIBWriter::Finish() {
    if (!hasPixels_) return;
    TMemoryStream stream;
    std::uint8_t fileHeader[14] = {'B', 'M'};
    // Pixels start after the 14-byte file header and the info block: 14 + 1064 = 1078 for 8 bits,
    // 14 + 40 = 54 for 24 bits.
    const auto offset = static_cast<std::uint32_t>(14 + info_.size());
    Put32(fileHeader + 2, offset + static_cast<std::uint32_t>(pixels_.size()));
    Put32(fileHeader + 10, offset);
    stream.WriteBuffer(fileHeader, sizeof fileHeader);
    stream.WriteBuffer(info_.data(), static_cast<std::int64_t>(info_.size()));
    stream.WriteBuffer(pixels_.data(), static_cast<std::int64_t>(pixels_.size()));
    // The stream has been filled by now, so both buffers are released before the load to keep them
    // from adding to its memory use.
    info_ = {};
    pixels_ = {};
    hasPixels_ = false;
    // Writing left the position at the end; the load has to start at the file header.
    stream.SetPosition(0);
    Bitmap.LoadFromStream(stream);
}

// --- octree ----------------------------------------------------------------

namespace {
// Children own their nodes, while Next only links them. The sums are 64 bits wide because 255
// times a 32-bit pixel count does not fit in 32 bits.
struct TOctreeNode {
    bool IsLeaf = false;
    std::uint32_t PixelCount = 0;
    std::uint64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    TOctreeNode* Next = nullptr;  // in its depth's reducible list
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

// Groups colours in a tree in which each level splits by one more bit of red, green and blue.
// Leaves gather pixel counts and channel sums. Once there are too many leaves, the deepest inner
// nodes are folded into leaves, merging colours that share their upper bits, so after each
// AddColor at most maxColors_ leaves remain.
class TColorQuantizer {
public:
    // colorBits must lie between 1 and 8: it is the depth of the leaves, reducible_ has eight
    // lists, and the shift 7 - depth may not go negative. CreateOptimalPalette clamps it
    // beforehand.
    TColorQuantizer(int maxColors, int colorBits) : maxColors_(std::max(maxColors, 1)), colorBits_(colorBits) {}

    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        AddToTree(red, green, blue);
        while (leafCount_ > maxColors_) ReduceTree();
    }

    void Colors(std::vector<TPaletteEntry>& out) const { Collect(root_.get(), out); }

private:
    // Nodes at full depth start as leaves. The others go to the head of their depth's list, so
    // ReduceTree folds the newest first.
    std::unique_ptr<TOctreeNode> NewNode(int depth) {
        auto node = std::make_unique<TOctreeNode>();
        if (depth == colorBits_) {
            node->IsLeaf = true;
            ++leafCount_;
        } else {
            node->Next = reducible_[static_cast<std::size_t>(depth)];
            reducible_[static_cast<std::size_t>(depth)] = node.get();
        }
        return node;
    }

    void AddToTree(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        if (!root_) root_ = NewNode(0);
        TOctreeNode* node = root_.get();
        for (int depth = 0; !node->IsLeaf; ++depth) {
            const int shift = 7 - depth;
            // One bit of each channel forms the child number, red highest. For the colour (200,
            // 100, 50) the top bits 1, 0, 0 pick child 4, and the next bits 1, 1, 0 pick child 6.
            // The walk ends early at a node that was folded into a leaf.
            const int child = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
            auto& slot = node->Children[static_cast<std::size_t>(child)];
            if (!slot) slot = NewNode(depth + 1);
            node = slot.get();
        }
        node->PixelCount += 1;
        node->RedSum += red;
        node->GreenSum += green;
        node->BlueSum += blue;
    }

    // Searches from the deepest level up. With no inner node left below the chosen one, its
    // children are all leaves, so their sums are complete and deleting them leaves no dangling
    // pointer in the lists.
    void ReduceTree() {
        int depth = colorBits_ - 1;
        while (depth > 0 && reducible_[static_cast<std::size_t>(depth)] == nullptr) --depth;
        TOctreeNode* node = reducible_[static_cast<std::size_t>(depth)];
        if (node == nullptr) return;  // nothing left to fold (cannot happen with leaves > max >= 1)
        // The node has to leave the list, since it becomes a leaf and must not be folded a second
        // time.
        reducible_[static_cast<std::size_t>(depth)] = node->Next;
        int children = 0;
        for (auto& child : node->Children) {
            if (!child) continue;
            node->PixelCount += child->PixelCount;
            node->RedSum += child->RedSum;
            node->GreenSum += child->GreenSum;
            node->BlueSum += child->BlueSum;
            child.reset();
            ++children;
        }
        node->IsLeaf = true;
        // The children go and one leaf takes their place: three children lower the count by 2, a
        // single child by 0. That is why AddColor repeats the call until the limit holds.
        leafCount_ -= children - 1;
    }

    // Walks the children in number order, which fixes the order of the palette, and emits the mean
    // colour of each leaf, rounded down. An image without pixels has no root and yields no
    // colours.
    static void Collect(const TOctreeNode* node, std::vector<TPaletteEntry>& out) {
        if (node == nullptr) return;
        if (node->IsLeaf) {
            auto mean = [&](std::uint64_t sum) {
                return static_cast<std::uint8_t>(node->PixelCount == 0 ? 0 : sum / node->PixelCount);
            };
            out.push_back({mean(node->RedSum), mean(node->GreenSum), mean(node->BlueSum), PC_NOCOLLAPSE});
            return;
        }
        for (const auto& child : node->Children) Collect(child.get(), out);
    }

    std::unique_ptr<TOctreeNode> root_;
    int leafCount_ = 0;
    // Heads of the lists of inner nodes by depth; the nodes belong to the tree, not to these
    // pointers.
    std::array<TOctreeNode*, 8> reducible_{};
    int maxColors_;
    int colorBits_;
};
}  // namespace

// The reader must deliver 24-bit rows. With includeSystem, 20 places are kept for system colours,
// so a colorCount of 256 leaves 236 for the picture.
HPALETTE CreateOptimalPalette(TDIBReader& reader, int colorCount, int colorBits, bool includeSystem) {
    colorBits = std::clamp(colorBits, 1, 8);
    const int treeColors = includeSystem ? std::max(colorCount - 20, 1) : std::max(colorCount, 1);
    TColorQuantizer quantizer(treeColors, colorBits);
    TBitmap& bitmap = reader.Bitmap;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* p = reader.RowPointer(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x, p += 3) quantizer.AddColor(p[2], p[1], p[0]);
    }
    std::vector<TPaletteEntry> colors;
    quantizer.Colors(colors);
    // The quantizer returns at most treeColors entries, so this only pads with black and does not
    // cut. The palette size stays fixed even for a picture with few colours.
    colors.resize(static_cast<std::size_t>(treeColors), TPaletteEntry{0, 0, 0, PC_NOCOLLAPSE});

    std::vector<TPaletteEntry> entries;
    if (includeSystem) {
        const auto& stat = DefaultPaletteEntries();
        // System colours frame the picture's own: the first ten in front, the last ten at the end,
        // 10 + 236 + 10 = 256 in all.
        entries.assign(stat.begin(), stat.begin() + 10);
        entries.insert(entries.end(), colors.begin(), colors.end());
        entries.insert(entries.end(), stat.end() - 10, stat.end());
    } else {
        entries = std::move(colors);
    }
    return CreatePalette(entries);
}

// --- the reduction ---------------------------------------------------------

std::vector<TRGBQuad> WebCubeColorTable() {
    // As a TDIBWriter would build it from CreateWebCubePalette.
    std::vector<TRGBQuad> table(256);
    // TRGBQuad starts with blue. Entry 51 gives 51 % 6 = 3 for blue, 8 % 6 = 2 for green and 51 /
    // 36 = 1 for red, the colour CreateWebCubePalette has there. Entries from 216 on stay black.
    for (int i = 0; i < 216; ++i)
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(51 * (i % 6)),
                                              static_cast<std::uint8_t>(51 * (i / 6 % 6)),
                                              static_cast<std::uint8_t>(51 * (i / 36)), 0};
    return table;
}

#if defined(__x86_64__) || defined(__i386__)
#define QUARNET_CUBE_SIMD 1
#include <immintrin.h>

namespace {
// When this is false, the table loop in MapRowsToWebCube handles the whole row and gives the same
// indices.
const bool kHasSsse3 = __builtin_cpu_supports("ssse3");

// 16 pixels a step: the three channels pulled apart with byte shuffles, the
// level (c + 3) / 51 as (c + 3) * 1286 >> 16 (the same for every byte), then
// 36 r + 6 g + b. Returns how many pixels it mapped (a multiple of 16).
__attribute__((target("ssse3"))) int MapCubeRowSsse3(const std::uint8_t* src, std::uint8_t* out, int width) {
    // Byte j of channel ch sits at 3 j + ch of the 48 bytes, in register
    // (3 j + ch) / 16; -1 clears the lanes another register fills.
    static const auto masks = [] {
        std::array<std::array<std::array<std::int8_t, 16>, 3>, 3> m{};
        for (int ch = 0; ch < 3; ++ch)
            for (int reg = 0; reg < 3; ++reg)
                for (int j = 0; j < 16; ++j) {
                    // Red (channel 2) of pixel 5 is byte 3 * 5 + 2 = 17, so it is byte 1 of
                    // register 1 and outside the other two. The shuffle writes zero for -1, so the
                    // three partial results can be joined with a plain OR.
                    const int at = 3 * j + ch - 16 * reg;
                    m[static_cast<std::size_t>(ch)][static_cast<std::size_t>(reg)][static_cast<std::size_t>(j)] =
                        static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -1);
                }
        return m;
    }();
    const auto mask = [&](int ch, int reg) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            masks[static_cast<std::size_t>(ch)][static_cast<std::size_t>(reg)].data()));
    };
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1), m02 = mask(0, 2);
    const __m128i m10 = mask(1, 0), m11 = mask(1, 1), m12 = mask(1, 2);
    const __m128i m20 = mask(2, 0), m21 = mask(2, 1), m22 = mask(2, 2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi16(3);
    const __m128i scale = _mm_set1_epi16(1286);
    const __m128i six = _mm_set1_epi16(6);
    const __m128i thirtySix = _mm_set1_epi16(36);
    // Bytes are widened to 16 bits first, and the high half of the product is the shift by 16. At
    // the first step, 47 gives 50 * 1286 = 64300 and level 0, while 48 gives 51 * 1286 = 65586 and
    // level 1.
    const auto levels = [&](__m128i bytes, __m128i& low, __m128i& high) {
        low = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpacklo_epi8(bytes, zero), three), scale);
        high = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpackhi_epi8(bytes, zero), three), scale);
    };
    int x = 0;
    // Each step reads 48 bytes and writes 16, so it runs only while 16 whole pixels remain; the
    // rest is left to the caller.
    for (; x + 16 <= width; x += 16, src += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i blue =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)), _mm_shuffle_epi8(c, m02));
        const __m128i green =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)), _mm_shuffle_epi8(c, m12));
        const __m128i red =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m20), _mm_shuffle_epi8(b, m21)), _mm_shuffle_epi8(c, m22));
        __m128i bl, bh, gl, gh, rl, rh;
        levels(blue, bl, bh);
        levels(green, gl, gh);
        levels(red, rl, rh);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rl, thirtySix), _mm_mullo_epi16(gl, six)), bl);
        const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rh, thirtySix), _mm_mullo_epi16(gh, six)), bh);
        // The sums reach at most 215, so packing to bytes with saturation changes no value. Low
        // before high keeps the pixels in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}
}  // namespace
#endif

// Maps rows first up to, but not including, last. out belongs to row first, not to row 0, and
// outStride is signed, so the output may also run towards lower addresses.
void MapRowsToWebCube(const TTrueColorRows& rows, int first, int last, std::uint8_t* out, std::ptrdiff_t outStride) {
    // 36 r + 6 g + b of the channels' levels, one table a channel.
    static const auto levels = [] {
        std::array<std::array<std::uint8_t, 256>, 3> l{};
        for (int c = 0; c < 256; ++c) {
            const int level = TNetscapeColorLookup::Level(static_cast<std::uint8_t>(c));
            // The weights are already multiplied in, so a pixel costs three reads and two
            // additions, and the sum stays within 215.
            l[0][static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(level);       // blue
            l[1][static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(6 * level);   // green
            l[2][static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(36 * level);  // red
        }
        return l;
    }();
    const auto& blue = levels[0];
    const auto& green = levels[1];
    const auto& red = levels[2];
    const int width = rows.Width;
    for (int y = first; y < last; ++y, out += outStride) {
        const std::uint8_t* src = rows.Row(y);
        int x = 0;
#if QUARNET_CUBE_SIMD
        if (kHasSsse3) x = MapCubeRowSsse3(src, out, width);
        // Skips the pixels already mapped: with a width of 37, the vector code does 32 and the
        // loop below the last 5.
        src += 3 * static_cast<std::ptrdiff_t>(x);
#endif
        for (; x < width; ++x, src += 3) out[x] = static_cast<std::uint8_t>(red[src[2]] + green[src[1]] + blue[src[0]]);
    }
}

namespace {
// Deletes the palette on each way out of ReduceBitmapColors, early returns and exceptions
// included. It must not be copied, or one handle would be deleted twice.
struct PaletteGuard {
    HPALETTE Handle = nullptr;
    ~PaletteGuard() { DeletePalette(Handle); }
};

// The three named lookups compute their index from the colour alone, so each fits only the palette
// built for its method. The other methods have palettes of arbitrary content and need the search.
std::unique_ptr<TColorLookup> CreateLookup(TReductionMethod method, HPALETTE palette) {
    switch (method) {
        case rdNetscapeCube: return std::make_unique<TNetscapeColorLookup>(palette);
        case rdMonochrome: return std::make_unique<TMonochromeLookup>(palette);
        case rdGrayRamp256: return std::make_unique<TGrayScaleLookup>(palette);
        default: return std::make_unique<TFastColorLookup>(palette);
    }
}

// A value outside the enumeration yields null, which ReduceBitmapColors rules out beforehand by
// its range check.
std::unique_ptr<TDitherEngine> CreateEngine(TDitherMethod dither, int width, TColorLookup& lookup) {
    switch (dither) {
        case dtNearest: return std::make_unique<TDitherEngine>(width, lookup);
        case dtFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case dtStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
        case dtSierra: return std::make_unique<TSierraDitherer>(width, lookup);
        case dtJaJuNi: return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case dtSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case dtBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    return nullptr;
}

// Bits are held between 1 and 8, so the result runs from 2 to 256: 4 gives 16, while 0 gives 2 and
// 12 gives 256.
int PowerOfTwo(int bits) { return 1 << std::clamp(bits, 1, 8); }

// The default road (web cube, no dithering): the indices the engine would
// give, written straight into the 8-bit result, without two virtual calls a
// pixel and without the round trip through an in-memory BMP file.
void ReduceToWebCube(const TBitmap& bitmap, TDIBReader& reader, TBitmap& result) {
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // This path does not use a TDIBWriter, so it repeats that constructor's size check and raises
    // the same error.
    if (width <= 0 || height <= 0) throw GIFException(quarnet::gif::sInvalidImageDimensions);
    TTrueColorRows rows;
    rows.Width = width;
    rows.Height = height;
    rows.Top = reader.RowPointer(0);
    rows.Stride = reader.Bitmap.RowBytes();
    // The picture is built in a local bitmap and swapped in at the end, so an exception on the way
    // leaves result as it was.
    TBitmap reduced(width, height, pf8bit);
    reduced.SetColorTable(WebCubeColorTable());
    MapRowsToWebCube(rows, 0, height, reduced.ScanLine(0), reduced.RowBytes());
    // As a loaded bitmap: the target's own settings stay, the picture is new.
    result.Swap(reduced);
    result.SetModified(true);
}
}  // namespace

// Except for rdNone, the caller's bitmap itself is switched to 24 bits. The result is returned
// empty when a value is out of range or the palette has no entries.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TReductionMethod method, TDitherMethod dither,
                                            int quantizeBits, HPALETTE customPalette) {
    auto result = std::make_unique<TBitmap>();
    if (method == rdNone) {
        result->Assign(bitmap);
        result->SetPixelFormat(pf24bit);
        return result;
    }
    // One factor is widened first, so the pixel count cannot overflow an int.
    if (static_cast<std::int64_t>(bitmap.GetWidth()) * bitmap.GetHeight() > PixelLimitForMonochromeStart)
        result->SetPixelFormat(pf1bit);  // the loaded image replaces it wholesale

    TDIBReader reader(bitmap, pf24bit);
    // A value outside the tables finds no palette or engine: the source has
    // been switched all the same, the result stays empty.
    if (static_cast<int>(method) > rdCustomPalette || static_cast<int>(dither) > dtBurkes) return result;
    PaletteGuard palette;
    switch (method) {
        case rdSystem20: palette.Handle = CreateSystemDefaultPalette(); break;
        case rdHalftone256: palette.Handle = CreateScreenHalftonePalette(); break;
        case rdSystemGray4: palette.Handle = CreateGray4Palette(); break;
        case rdMonochrome: palette.Handle = CreateMonoPalette(); break;
        case rdGrayRamp256: palette.Handle = CreateGrayRampPalette(); break;
        case rdNetscapeCube: palette.Handle = CreateWebCubePalette(); break;
        // quantizeBits sets the number of colours, not the depth of the tree, which is always 8
        // here: 4 bits ask for 16 colours.
        case rdQuantize: palette.Handle = CreateOptimalPalette(reader, PowerOfTwo(quantizeBits), 8, false); break;
        case rdQuantizeSystem: {
            TDIBReader fresh(bitmap, pf24bit);
            palette.Handle = CreateOptimalPalette(fresh, 256, 8, true);
            break;
        }
        // Works on a copy because the guard deletes its handle at the end; the caller's palette
        // stays the caller's.
        case rdCustomPalette: palette.Handle = CopyPalette(customPalette); break;
        default: break;
    }

    const auto lookup = CreateLookup(method, palette.Handle);
    if (lookup->ColorCount == 0) return result;
    // Only undithered mapping can go this way, as it treats each pixel on its own; with dithering,
    // the cube runs through the engine like the other methods.
    if (method == rdNetscapeCube && dither == dtNearest) {
        ReduceToWebCube(bitmap, reader, *result);
        return result;
    }
    const auto engine = CreateEngine(dither, bitmap.GetWidth(), *lookup);
    TDIBWriter writer(*result, pf8bit, bitmap.GetWidth(), bitmap.GetHeight(), palette.Handle);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* src = reader.RowPointer(y);
        std::uint8_t* dst = writer.RowPointer(y);
        std::uint8_t r, g, b;
        // Both limits are needed, since rows running right leave at RowWidth and rows running left
        // at -1.
        while (engine->ScanColumn >= 0 && engine->ScanColumn < engine->RowWidth) {
            // Read before MapPixel, which moves ScanColumn to the next pixel.
            const int x = engine->ScanColumn;
            const std::uint8_t* p = src + 3 * static_cast<std::size_t>(x);
            dst[x] = engine->MapPixel(p[2], p[1], p[0], r, g, b);
        }
        // Turns the scan around and, when dithering, moves the error rows on. Without it the
        // column would stay outside the row and no later row would be mapped.
        engine->EndRow();
    }
    // Until this call the indices exist only in the writer's buffer.
    writer.Finish();
    return result;
}
