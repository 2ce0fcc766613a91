// TJPEGImage: a JPEG picture over libjpeg.
//
// Loading keeps the compressed bytes and decodes on first need (size comes
// from the header alone, read by libjpeg at once); Assign(TBitmap) keeps a
// 24-bit copy of the bitmap and compresses it when saved. Assigning the image
// to a TBitmap before anything else decoded it decodes straight into that
// bitmap without keeping a second copy. Drawing an image that is not
// decoded decodes it in bands straight into the drawing (the same pixels as
// drawing the decoded picture, no full-size copy, nothing kept; an error in
// the data can leave the drawing made in part). Saving an empty image (nothing loaded,
// or a bitmap of 0 pixels in either direction assigned) raises EJPEG. Decompression is full scale with the best-quality
// settings (slow integer DCT, fancy upsampling) into a 24-bit bitmap;
// compression is quality 90, colour, baseline. libjpeg's errors become
// EJPEG with libjpeg's own message; its warnings (corrupt or truncated data)
// keep the picture decoded as far as it goes. Grayscale and CMYK/YCCK files
// (Adobe's inverted CMYK included) decode to the right colours.
//
// A header can claim 65500 by 65500 pixels in a few hundred bytes; decoding
// such a picture costs seconds of work on garbage and, as a bitmap, many
// gigabytes. A picture above PixelBudget (width times height) is refused
// with an EJPEG naming its size and the budget before any decoding starts;
// its size, comment and bytes still load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Graphic.h"

class TBitmap;
namespace quarnet {
class ColorManager;
}

class EJPEG : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};

// Copied into every TJPEGImage at construction: 2^28 pixels (16384 by
// 16384), far above any photograph a gallery holds.
extern std::uint64_t JPEGDefaultPixelBudget;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    int GetWidth() const override;
    int GetHeight() const override;
    void SetWidth(int value) override;   // raises EInvalidGraphicOperation
    void SetHeight(int value) override;  // raises EInvalidGraphicOperation
    bool GetEmpty() const override;

    void LoadFromStream(TStream& stream) override;
    void LoadFromFile(const TFileName& fileName) override;
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // Draw, for a picture drawn much smaller than it is: decoded with
    // libjpeg's DCT scaling at the smallest scale n/8 that still leaves at
    // least twice rect's size in each direction, then area-averaged as Draw
    // does. Far fewer pixels are decoded; the result is close to Draw's, not
    // the same. A picture already decoded, or not twice rect's size, is
    // drawn by Draw.
    void DrawDCTScaled(TCanvas& canvas, const TRect& rect) const;
    // Draw (DrawDCTScaled when dctScaled) with the colours of an embedded
    // ICC profile turned into sRGB by colors; a picture without one, or
    // with one colors cannot use, draws as there. CMYK pixels are turned as
    // they are decoded; an RGB or grey picture's drawing is turned once
    // drawn (the scaler averages the stored values). Nothing is kept.
    void DrawInSRGB(TCanvas& canvas, const TRect& rect, const quarnet::ColorManager& colors, bool dctScaled) const;
    const char* ClassName() const override { return "TJPEGImage"; }

    int CompressionQuality = 90;
    bool Grayscale = false;
    bool ProgressiveEncoding = false;
    // The most pixels (width times height) a picture may have to be decoded;
    // Assign keeps the receiver's own.
    std::uint64_t PixelBudget = JPEGDefaultPixelBudget;
    // The first COM marker's text when loaded; written as a COM marker when
    // the image is compressed (empty: none).
    std::string Comment;

    // The decoded picture (24 bits), decoded once and kept.
    const TBitmap& Bitmap() const;
    // Drops the decoded copy, keeping the compressed bytes.
    void FreeBitmap();

    // Keeps the last full-scale drawing that filled a whole bitmap: drawing
    // the same size again copies it, and a DrawDCTScaled no larger than it
    // scales it down instead of decoding. For a window that draws a photo's
    // thumbnail and then repaints its preview box; off, nothing is kept.
    bool KeepLastDrawing = false;

protected:
    void AssignTo(TGraphic& dest) const override;

private:
    void LoadBytes(std::vector<std::uint8_t> bytes);
    std::unique_ptr<TBitmap> Decode(const quarnet::ColorManager* colors) const;
    // DrawDCTScaled's decoding scale for rect, in eighths.
    int ScaleFor(const TRect& rect) const;
    // Raises EJPEG when the loaded picture is above PixelBudget.
    void CheckPixelBudget() const;
    // Draw with a decoding scale of eighths/8 (8: full scale).
    void DrawAtScale(TCanvas& canvas, const TRect& rect, int eighths, const quarnet::ColorManager* colors) const;
    const TBitmap* LastDrawing() const;
    void Compress();

    std::vector<std::uint8_t> data_;  // compressed bytes, empty until loaded or compressed
    mutable std::unique_ptr<TBitmap> bitmap_;
    mutable std::unique_ptr<TBitmap> drawn_;  // KeepLastDrawing's copy
    mutable bool drawnGrayscale_ = false;
    int width_ = 0;
    int height_ = 0;
};

namespace quarnet {
// Told libjpeg's text of each warning (corrupt or truncated data) of every
// picture, as it comes, on the decoding thread. Empty (the default): silent,
// as the module is. A program sets it once before it decodes.
void SetJpegWarningHook(std::function<void(const std::string&)> hook);

// What libjpeg reads from a JPEG file's header: the size, and what
// decoding will keep besides its rows (the coefficients of the whole
// picture, for a progressive or multi-scan file).
struct JpegFileHeader {
    int Width = 0;
    int Height = 0;
    bool WholeImageBuffer = false;
    std::uint64_t BufferBytes = 0;
};
// Reads fileName only as far as its first scan, as libjpeg reads a header:
// the size LoadFromFile would give, or the same EJPEG (EFOpenError when it
// cannot be opened).
JpegFileHeader ReadJPEGFileHeader(const TFileName& fileName);

// Decodes fileName at full scale as it is read, keeping no more than a band
// of rows: for libjpeg's warnings (told to the warning hook) and errors
// (raised as EJPEG) about the file, as decoding a loaded copy gives them.
void CheckJPEGFile(const TFileName& fileName);

// Reads the picture size from a JPEG file's header without decoding it.
// Returns false when the bytes are not a readable JPEG header.
bool ReadJPEGSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
}  // namespace quarnet
