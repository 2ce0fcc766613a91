// One frame of a GIF: its descriptor, local colour table, pixels and the
// extensions in front of it, plus the caches rendering keeps.
//
// Defined in GIFSubImage.cpp (reading side): construction, destruction,
// IsBlank, AllocPixels, FreePixels, EnsurePixels, PixelRow, ActiveColorMap,
// IsInterlaced, Reset, RequiredVersion, LoadFromStream, SetFramePalette,
// FreeMask, FreeFrameBitmap.
// Defined in GIFDecoder.cpp (reading side): DecodeImageData.
// Defined with the writer (GIFWriter.cpp): SaveToStream, PrepareDescriptor,
// WriteImageData.
// Defined with rendering (GIFRender.cpp): AssignTo, GetFrameBitmap,
// GetFramePalette, HasMask, DrawFrame, DrawFrameAt, ScaleToScreen,
// FrameRect.
// Defined with the import (GIFImport.cpp): Assign (all forms), AssignTrueColor,
// PlaceFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gif/GIFColorMap.h"
#include "gif/GIFItems.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Types.h"

class TBitmap;
class TCanvas;
class TGraphic;
class TPicture;
class TGIFGraphicControlExtension;
struct TTrueColorRows;

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    // Leaves the image's list first (without being freed again), then resets.
    ~TGIFSubImage() override;

    // --- Rendering caches (built on demand, owned).
    std::unique_ptr<TBitmap> FrameBitmap;
    // Monochrome mask, 1 = transparent pixel; rows of ((Width+15)/16)*2 bytes.
    std::unique_ptr<TBitmap> MaskHandle;
    bool MaskStale = true;
    HPALETTE FramePalette = nullptr;

    // --- Pixels: one colour index per pixel, rows top to bottom in display
    // order, Width bytes each; null when blank. Allocate only through
    // AllocPixels, which applies the owning image's pixel budget. The
    // memory comes zeroed from calloc, so a large frame's pages are fresh
    // from the system and first touched by whoever writes its pixels.
    struct TPixelFree {
        void operator()(std::uint8_t* pixels) const { std::free(pixels); }
    };
    std::unique_ptr<std::uint8_t[], TPixelFree> PixelData;
    std::size_t PixelDataSize = 0;
    // Of those, the pixels counted in the image's PixelsOffScreenHeld.
    std::uint64_t PixelsOffScreen = 0;

    TGIFLocalColorMap LocalColors;

    // --- The image descriptor, as the file's 10 bytes hold it.
    std::uint8_t Separator = quarnet::gif::ImageSeparator;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    // Bit 7: a local table follows; 6: interlaced; 5: sorted; 0..2: n, the
    // local table holding 2 << n entries.
    std::uint8_t DescriptorFlags = 0;

    TGIFExtensionList ExtensionList;

    // Kept up to date by TGIFGraphicControlExtension.
    bool HasTransparency = false;
    // The first graphic control extension attached, or null.
    TGIFGraphicControlExtension* ControlExtension = nullptr;

    // --- Model.
    bool IsBlank() const;
    // Frees, then allocates Width x Height zero bytes (none when that is 0).
    // Raises GIFException when the frame or the image's frames together
    // would exceed the image's pixel budget; nothing is allocated then.
    void AllocPixels();
    void FreePixels();
    // Allocates if missing; raises "Image is empty" when the size is still 0.
    void EnsurePixels();
    // The address of row y of PixelData.
    std::uint8_t* PixelRow(int y);
    TGIFColorMap& ActiveColorMap();
    bool IsInterlaced() const { return (DescriptorFlags & 0x40) != 0; }
    void Reset();
    TGIFFormatVersion RequiredVersion() const override;

    // --- Reading.
    void LoadFromStream(TStream& stream) override;
    // Reads the code size byte and the LZW sub-blocks into PixelData.
    void DecodeImageData(TStream& stream);

    // --- Writing.
    void SaveToStream(TStream& stream) override;
    void PrepareDescriptor();
    void WriteImageData(TStream& stream);

    // --- Import.
    void Assign(const TGIFSubImage& source);
    void Assign(const TGraphic& source);
    void Assign(const TPicture& source);
    // True-colour rows reduced with the image's settings, as Assign reduces
    // a 24-bit bitmap, but read where they are. The default reduction writes
    // the pixels straight into the frame and keeps no FrameBitmap (it is
    // made when rendering asks); the others go through a bitmap. Up to
    // `threads` threads share the default reduction's rows (the module's
    // callers keep 1: it runs on one thread).
    void AssignTrueColor(const TTrueColorRows& rows, int threads = 1);
    void PlaceFrame(int left, int top, int width, int height);

    // --- Rendering.
    // A TBitmap destination receives a copy of GetFrameBitmap.
    void AssignTo(TBitmap& destination);
    TBitmap* GetFrameBitmap();
    HPALETTE GetFramePalette();
    // Takes ownership; frees FrameBitmap when its palette differs.
    void SetFramePalette(HPALETTE palette);
    bool HasMask();
    void FreeMask();
    void FreeFrameBitmap();
    void DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
    void DrawFrameAt(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
    TRect ScaleToScreen(const TRect& rect) const;
    TRect FrameRect() const;

    const char* ClassName() const override { return "TGIFSubImage"; }
};
