// TBitmap: a device-independent bitmap in one of the class library's pixel
// formats.
//
// Memory layout: rows top to bottom, each row padded to a multiple of four
// bytes (ScanLine(0) is the top row). Pixels as a Windows DIB stores them:
//   pf1bit/pf4bit/pf8bit  indices into ColorTable(), most significant bits first
//   pf15bit               5-5-5, blue in the low bits, little endian
//   pf16bit               5-6-5, blue in the low bits, little endian
//   pf24bit               B, G, R
//   pf32bit               B, G, R, reserved
//   pfDevice, pfCustom    as pf32bit (the screen here has 32 bits per pixel)
// A fresh bitmap is pfDevice. Changing the pixel format converts the pixels in
// place; changing the size keeps the overlapping top-left part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Graphic.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;

    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    void SetWidth(int value) override { SetSize(value, height_); }
    void SetHeight(int value) override { SetSize(width_, value); }
    void SetSize(int width, int height);
    bool GetEmpty() const override { return width_ == 0 || height_ == 0; }

    TPixelFormat GetPixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat format);
    static int BitsPerPixel(TPixelFormat format);
    int RowBytes() const { return rowBytes_; }
    // Raises EInvalidGraphicOperation "Scan line index out of range" outside 0..Height-1.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

    // The colour table of a 1, 4 or 8-bit bitmap (at most 2, 16 or 256 entries).
    const std::vector<TRGBQuad>& ColorTable() const { return colorTable_; }
    void SetColorTable(std::vector<TRGBQuad> table);

    // The bitmap keeps the handle; it is rebuilt after the colour table changes.
    HPALETTE GetPalette() const override;
    // Takes ownership. For 1, 4 and 8 bits the colour table becomes its colours.
    void SetPalette(HPALETTE palette) override;
    // Hands the palette handle to the caller; the bitmap forgets it.
    HPALETTE ReleasePalette();

    TBitmapHandleType HandleType = bmDIB;
    TTransparentMode TransparentMode = tmAuto;
    // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
    TColor GetTransparentColor() const;
    void SetTransparentColor(TColor color);
    // A 1-bit mask, 1 wherever a pixel has the colour, 0 elsewhere.
    std::unique_ptr<TBitmap> CreateMask(TColor color) const;

    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    TCanvas& Canvas();

    void LoadFromStream(TStream& stream) override;
    // Writes a BMP file: 1, 4, 8, 24 or 32 bits (15 and 16 bits as bit fields).
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    const char* ClassName() const override { return "TBitmap"; }

    // Swaps the whole image (pixels, format, table, palette) with another bitmap.
    void Swap(TBitmap& other) noexcept;

protected:
    void AssignTo(TGraphic& dest) const override;

private:
    void Reallocate(int width, int height, TPixelFormat format, bool keep);
    void DropPalette() const;

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    int rowBytes_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<TRGBQuad> colorTable_;
    mutable HPALETTE palette_ = nullptr;
    TColor transparentColor_ = clDefault;
    std::unique_ptr<TCanvas> canvas_;
};

namespace quarnet {
// Row access in one common form: 4 bytes a pixel, B, G, R, 0. Both copy count
// pixels starting at column x of the row; the caller keeps them in range.
void ReadRowBGRA(const TBitmap& bitmap, int row, int x, int count, std::uint8_t* out);
void WriteRowBGRA(TBitmap& bitmap, int row, int x, int count, const std::uint8_t* in);
// The colour table a paletted format gets when no palette is given.
std::vector<TRGBQuad> DefaultColorTable(TPixelFormat format);
}  // namespace quarnet
