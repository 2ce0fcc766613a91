/*
 * Keeps a frame's pixels, counts them against the owning image's budgets, and fills the frame from
 * a stream. Loading resets the frame, reads the extensions, then the descriptor, an optional local
 * colour table and the pixel data. Pixels are allocated and freed in one pair of methods, which
 * keeps the image's running totals in step. Bitmap, mask and palette are caches, dropped here and
 * rebuilt when rendering asks.
 */
#include "gif/GIFSubImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), LocalColors(this), ExtensionList(image) {}

TGIFSubImage::~TGIFSubImage() {
    if (Image != nullptr) Image->ImageList.Remove(this);
    // Needs the image still alive, since freeing the pixels lowers its totals.
    Reset();
    DeletePalette(FramePalette);
    FramePalette = nullptr;
    // The local table's destructor has no frame left to notify.
    LocalColors.OwnerFrame = nullptr;
}

bool TGIFSubImage::IsBlank() const { return !(PixelData && PixelDataSize != 0 && Width != 0 && Height != 0); }

void TGIFSubImage::AllocPixels() {
    // The old pixels go first, so their count does not weigh against the new size; if a check
    // below then raises, the frame is left without pixels.
    FreePixels();
    const std::uint64_t size = std::uint64_t{Width} * Height;
    // The budget guards run before anything is allocated.
    std::uint64_t offScreen = 0;
    if (Image != nullptr) {
        Image->CheckFrameBudget(Width, Height);
        offScreen = Image->CheckOffScreenBudget(*this);
        Image->CheckStreamBudget(Width, Height);
    } else {
        quarnet::gif::CheckPixelBudget(GIFDefaultPixelBudget, 0, Width, Height);
    }
    if (size == 0) return;
    void* const pixels = std::calloc(static_cast<std::size_t>(size), 1);
    if (pixels == nullptr) throw std::bad_alloc();
    PixelData.reset(static_cast<std::uint8_t*>(pixels));
    PixelDataSize = static_cast<std::size_t>(size);
    if (Image != nullptr) {
        // Raised only once the memory is held, so a failed allocation leaves the totals unchanged.
        Image->PixelsHeld += size;
        Image->PixelsOffScreenHeld += offScreen;
        PixelsOffScreen = offScreen;
    }
}

void TGIFSubImage::FreePixels() {
    if (PixelData && Image != nullptr) {
        // The totals are unsigned; taking at most what is held stops them wrapping below zero.
        Image->PixelsHeld -= std::min<std::uint64_t>(Image->PixelsHeld, PixelDataSize);
        Image->PixelsOffScreenHeld -= std::min<std::uint64_t>(Image->PixelsOffScreenHeld, PixelsOffScreen);
    }
    PixelData.reset();
    PixelDataSize = 0;
    PixelsOffScreen = 0;
}

void TGIFSubImage::EnsurePixels() {
    if (PixelData) return;
    if (std::uint64_t{Width} * Height == 0) RaiseGIFError(sImageEmpty);
    AllocPixels();
}

std::uint8_t* TGIFSubImage::PixelRow(int y) { return PixelData.get() + static_cast<std::size_t>(y) * Width; }

TGIFColorMap& TGIFSubImage::ActiveColorMap() {
    if (LocalColors.Count > 0) return LocalColors;
    if (Image != nullptr && Image->Header.GlobalColors.Count > 0) return Image->Header.GlobalColors;
    // With neither table filled, the empty local one is returned so that callers still get a valid
    // reference.
    return LocalColors;
}

void TGIFSubImage::Reset() {
    ExtensionList.Clear();
    LocalColors.Reset();
    FreePixels();
    Width = 0;
    Height = 0;
    HasTransparency = false;
    ControlExtension = nullptr;
    FreeFrameBitmap();
    FreeMask();
}

TGIFFormatVersion TGIFSubImage::RequiredVersion() const {
    if (LocalColors.IsSorted) return fv89a;
    TGIFFormatVersion version = fv87a;
    for (int i = 0; i < ExtensionList.Count(); ++i)
        version = std::max(version, ExtensionList.ItemAt(i)->RequiredVersion());
    return version;
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    Reset();
    ExtensionList.LoadFromStream(stream, *this);
    std::uint8_t next = 0;
    if (!ReadByte(stream, next)) return;
    // The byte was only peeked at; it is read again as the descriptor's first byte.
    stream.Seek(-1, soCurrent);
    // Extensions right before the trailer make a blank frame of their own.
    if (next == Trailer || next == 0) return;

    std::uint8_t descriptor[10];
    ReadExact(stream, descriptor, 10);
    Separator = descriptor[0];  // not checked: the block reader saw '!' or ','
    Left = GetWord(descriptor + 1);
    Top = GetWord(descriptor + 3);
    Width = GetWord(descriptor + 5);
    Height = GetWord(descriptor + 7);
    DescriptorFlags = descriptor[9];
    // One zero side replaces both: 0 x 50 on a 100 x 80 screen becomes 100 x 80.
    if (Width == 0 || Height == 0) {
        Height = static_cast<std::uint16_t>(Image != nullptr ? Image->GetHeight() : 0);
        Width = static_cast<std::uint16_t>(Image != nullptr ? Image->GetWidth() : 0);
        ReportWarning(1, sImageExceedsScreen);
    }
    // Flags 0x82 have bit 7 set and n = 2, so 2 << 2 = 8 entries are read.
    if (DescriptorFlags & 0x80) LocalColors.LoadFromStream(stream, 2 << (DescriptorFlags & 7));
    DecodeImageData(stream);
    if (RenderWhileLoading) GetFrameBitmap();
}

void TGIFSubImage::SetFramePalette(HPALETTE palette) {
    // Without this return, the handle being kept would be deleted below.
    if (palette == FramePalette) return;
    DeletePalette(FramePalette);
    FramePalette = palette;
    if (FrameBitmap && FrameBitmap->GetPalette() != palette) {
        FreeFrameBitmap();
        if (Image != nullptr) {
            Image->PaletteModified = true;
            Image->SignalChange();
        }
    }
}

void TGIFSubImage::FreeMask() {
    // Rendering builds a mask only when none is held and the stale flag is set, so both change
    // together.
    MaskHandle.reset();
    MaskStale = true;
}

void TGIFSubImage::FreeFrameBitmap() { FrameBitmap.reset(); }
