// Colour reduction: turns any bitmap into an 8-bit bitmap whose colour table
// is a chosen palette.
//
// ReduceBitmapColors builds the palette of a TReductionMethod, maps every
// pixel through the matching TColorLookup, walked by the TDitherEngine of a
// TDitherMethod, and writes the result through a TDIBWriter. The import of a
// bitmap into a GIF frame calls it with the image's settings; the default
// road is the 216-colour web cube without dithering.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

// --- palettes (each a new handle the caller deletes) -----------------------
HPALETTE CreateWebCubePalette();
HPALETTE CreateGrayRampPalette();
HPALETTE CreateMonoPalette();
HPALETTE CreateGray4Palette();
// Our platform's fixed halftone palette (Palette.h: static colours, the cube,
// a grey ramp); there is no screen context to ask, so it cannot fail.
HPALETTE CreateScreenHalftonePalette();
// The stock default palette: the 20 static colours.
HPALETTE CreateSystemDefaultPalette();

// --- colour lookups --------------------------------------------------------
class TColorLookup {
public:
    explicit TColorLookup(HPALETTE palette);
    virtual ~TColorLookup() = default;
    TColorLookup(const TColorLookup&) = delete;
    TColorLookup& operator=(const TColorLookup&) = delete;

    // The palette index for (red, green, blue); the palette's own colour at
    // that index comes back through r, g, b (error diffusion needs it).
    virtual std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                   std::uint8_t& g, std::uint8_t& b) = 0;

    int ColorCount = 0;  // 0: the palette is unusable
};

// Nearest colour by the sum of channel distances, cached per 15-bit cell:
// the first pixel that reaches a cell decides it for every later one.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(HPALETTE palette);
    std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                           std::uint8_t& b) override;

private:
    static int Slot(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
    }
    std::array<TPaletteEntry, 256> entries_{};
    std::vector<std::int16_t> inverse_;  // 32768 slots, -1 = not searched yet
};

// The web cube: one division per channel, no search.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(HPALETTE palette);
    std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                           std::uint8_t& b) override;
    // (c + 3) div 51: 0-47 -> 0, 48-98 -> 1, ..., 252-255 -> 5.
    static int Level(std::uint8_t c) { return (c + 3) / 51; }
};

class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(HPALETTE palette);
    std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                           std::uint8_t& b) override;
};

class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(HPALETTE palette);
    std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                           std::uint8_t& b) override;
};

// --- dither engines --------------------------------------------------------
// Rows are walked alternately left to right and right to left (serpentine).
class TDitherEngine {
public:
    TDitherEngine(int rowWidth, TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // The index for the pixel at ScanColumn; moves ScanColumn by ScanStep.
    virtual std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                  std::uint8_t& g, std::uint8_t& b);
    virtual void EndRow();
    // Steps over a pixel without mapping it (and without spreading error).
    void SkipPixel() { ScanColumn += ScanStep; }

    int ScanStep = 1;
    int ScanColumn = 0;
    TColorLookup& Lookup;
    int RowWidth;
};

namespace quarnet::gif {
// One weight of an error-diffusion kernel: the pixel dx columns ahead (in
// walking direction) and dy rows below receives weight / divisor of the error.
struct DiffusionWeight {
    int Dx;
    int Dy;
    int Weight;
};

// The error rows shared by the diffusing engines (up to three rows below).
class ErrorRows {
public:
    ErrorRows(int rowWidth, int rowsBelow);
    // The error accumulated so far for column x of the current row (r, g, b).
    const int* At(int x) const { return &rows_[0][static_cast<std::size_t>(x + Margin) * 3]; }
    void Spread(int x, int step, const int error[3], const std::vector<DiffusionWeight>& kernel, int divisor);
    void NextRow();

private:
    static constexpr int Margin = 3;
    std::vector<std::vector<int>> rows_;
};
}  // namespace quarnet::gif

// Base of the error-diffusing engines: clamps pixel plus error, maps it and
// spreads the difference through the kernel.
class TErrorDiffusionDitherer : public TDitherEngine {
public:
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                          std::uint8_t& b) override;
    void EndRow() override;

protected:
    TErrorDiffusionDitherer(int rowWidth, TColorLookup& lookup, std::vector<quarnet::gif::DiffusionWeight> kernel,
                            int divisor);

private:
    std::vector<quarnet::gif::DiffusionWeight> kernel_;
    int divisor_;
    quarnet::gif::ErrorRows errors_;
};

class TFloydSteinbergDitherer : public TErrorDiffusionDitherer {
public:
    TFloydSteinbergDitherer(int rowWidth, TColorLookup& lookup);
};

// A 5-wide, 3-row neighbourhood; subclasses supply the weights.
class T5by3Ditherer : public TErrorDiffusionDitherer {
protected:
    // Rows: the current row (only the two ahead count), then two rows below,
    // five columns centred on the pixel.
    using Weights = std::array<std::array<int, 5>, 3>;
    T5by3Ditherer(int rowWidth, TColorLookup& lookup, const Weights& weights);
    static std::vector<quarnet::gif::DiffusionWeight> Kernel(const Weights& weights);
    static int Divisor(const Weights& weights);
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int rowWidth, TColorLookup& lookup);
    static Weights StuckiWeights();
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int rowWidth, TColorLookup& lookup);
    static Weights SierraWeights();
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int rowWidth, TColorLookup& lookup);
    static Weights JaJuNiWeights();
};

class TSteveArcheDitherer : public TErrorDiffusionDitherer {
public:
    TSteveArcheDitherer(int rowWidth, TColorLookup& lookup);
};

class TBurkesDitherer : public TErrorDiffusionDitherer {
public:
    TBurkesDitherer(int rowWidth, TColorLookup& lookup);
};

// --- DIB helpers -----------------------------------------------------------
class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : Bitmap(bitmap), PixelFormat(format) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    // Row 0 is the top row.
    virtual std::uint8_t* RowPointer(int row) = 0;

    TBitmap& Bitmap;
    TPixelFormat PixelFormat;
};

// Switches the bitmap to the pixel format and hands out its scan lines.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    std::uint8_t* RowPointer(int row) override;
};

// Builds an 8 or 24-bit image in memory (a BMP info block and pixel block)
// and loads it into the target bitmap in one go. Finish does the loading;
// a writer destroyed without Finish (an error passing) drops the image.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, HPALETTE palette);
    ~TDIBWriter() override;
    std::uint8_t* RowPointer(int row) override;
    void Finish();

private:
    void CreateDIB();

    std::vector<std::uint8_t> info_;
    std::vector<std::uint8_t> pixels_;
    bool hasPixels_ = false;
    HPALETTE palette_;
    int height_;
    int width_;
    int stride_ = 0;
};

// --- octree ----------------------------------------------------------------
// A palette of exactly colorCount entries; with includeSystem the 20 static
// colours take entries 0-9 and 246-255. Entries the tree does not fill are
// black.
HPALETTE CreateOptimalPalette(TDIBReader& reader, int colorCount, int colorBits, bool includeSystem);

// --- the reduction ---------------------------------------------------------
// A new bitmap owned by the caller: 8 bits per pixel with the method's
// palette as its 256-entry colour table (rdNone: a 24-bit copy). Except for
// rdNone the source is switched to 24 bits per pixel. An unusable palette or
// a value outside the tables gives back an empty bitmap.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TReductionMethod method, TDitherMethod dither,
                                            int quantizeBits, HPALETTE customPalette);

// Rows of B, G, R pixels wherever they are held: a 24-bit bitmap, or the
// pixels of a file in memory.
struct TTrueColorRows {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Top = nullptr;  // the top row
    std::ptrdiff_t Stride = 0;          // to the row below
    const std::uint8_t* Row(int y) const { return Top + y * Stride; }
};

// The default reduction (web cube, no dithering) without a bitmap on either
// side: the colour table ReduceBitmapColors gives it (the 216 cube colours,
// then 40 black entries) and the indices of rows first..last-1, row y
// written at out + (y - first) * outStride.
std::vector<TRGBQuad> WebCubeColorTable();
void MapRowsToWebCube(const TTrueColorRows& rows, int first, int last, std::uint8_t* out, std::ptrdiff_t outStride);
