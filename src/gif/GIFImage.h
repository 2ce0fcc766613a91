// TGIFImage: a GIF picture as a graphic of the class library, and the chief
// header of the codec (it brings in the whole object model).
//
// The image owns one TGIFHeader and one TGIFImageList of TGIFSubImage
// frames; every frame owns its descriptor, local table, pixels and the
// extensions that stood in front of it.
//
// Defined in GIFImage.cpp (reading side): construction, destruction,
// GetEmpty, GetWidth, GetHeight, SetWidth, SetHeight, Equals, ReportWarning,
// Reset, SetPalette, DropBitmapCache, LoadFromStream, the pixel budget, and
// the "gif" registration with TPicture at library load.
// Defined with the writer (GIFWriter.cpp): SaveToStream, RequiredVersion.
// Defined with rendering (GIFRender.cpp): AssignTo, Draw, GetPalette,
// GetRenderedBitmap, UseWebPalette.
// Defined with the import (GIFImport.cpp): Assign (all forms), AppendFrame.
// Not built: the animation painter (roAnimate with several frames draws
// frame 0), the clipboard operations and WriteData.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gif/GIFColorMap.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFItems.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTypes.h"
#include "platform/graphics/Graphic.h"

class TBitmap;
class TCanvas;
class TPicture;

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;

    // --- Guards against re-entry on the caller's thread (rendering).
    mutable bool DrawBusy = false;
    mutable bool PaletteBusy = false;

    TGIFImageList ImageList;
    TGIFHeader Header;

    // Cached palette (owned).
    mutable HPALETTE PaletteHandle = nullptr;
    TRenderOptions RenderOptions = GIFDefaultRenderOptions;
    TReductionMethod ReductionMethod = GIFDefaultReductionMethod;
    int QuantizeBits = GIFDefaultQuantizeBits;
    TDitherMethod DitherMethod = GIFDefaultDitherMethod;
    TImageDataCoding DataCoding = GIFDefaultDataCoding;
    // Warnings are silent unless a handler is set.
    TGIFWarningEvent WarningHandler = GIFDefaultWarningHandler;
    // The rendered picture (owned), built on demand.
    mutable std::unique_ptr<TBitmap> BitmapCache;
    int PainterPriority = GIFDefaultPainterPriority;
    int PlaybackSpeed = GIFDefaultPlaybackSpeed;
    TColor BackdropColor = GIFDefaultBackdropColor;
    // The class library's palette-modified flag of a graphic.
    mutable bool PaletteModified = false;

    // Whether the last load met the trailer ';'. A stream that just ends is
    // accepted without a word; a program that tells cut files apart looks
    // here.
    bool TrailerRead = false;
    // Warnings the last load reported (those past the budget not counted).
    int LoadWarnings() const { return warningsReported_; }

    // The limits frames and the screen are checked against (see GIFTypes.h).
    TGIFPixelBudget PixelBudget = GIFDefaultPixelBudget;
    // Pixels held by this image's frames now; kept by AllocPixels/FreePixels.
    std::uint64_t PixelsHeld = 0;
    // Raises the budget's GIFException when a frame of width x height is
    // not allowed (alone, or with the pixels the image already holds).
    void CheckFrameBudget(std::uint64_t width, std::uint64_t height) const;
    void CheckScreenBudget(std::uint64_t width, std::uint64_t height) const;
    // Pixels outside the logical screen held by frames read from a stream.
    std::uint64_t PixelsOffScreenHeld = 0;
    // While a stream is read: the pixels of frame that lie outside the
    // logical screen (none for a frame of the screen's size, which renders
    // whole), checked against PixelBudget.OffScreenPixels; raises when they
    // are too many. 0 outside reading (imports place frames before they size
    // the screen).
    std::uint64_t CheckOffScreenBudget(const TGIFSubImage& frame) const;
    // While a stream is read: raises when a width x height frame more would
    // hold more pixels than PixelBudget allows for the stream's size.
    void CheckStreamBudget(std::uint64_t width, std::uint64_t height) const;

    // What reading keeps besides pixels (see GIFTypes.h).
    TGIFObjectBudget ObjectBudget = GIFDefaultObjectBudget;
    // Raise the object budget's GIFException when one frame or extension more
    // would be one too many (called by the readers before they create it).
    void CheckFrameCount() const;
    void CountExtensionRead();

    // --- TGraphic.
    bool GetEmpty() const override { return ImageList.Count() == 0; }
    int GetWidth() const override { return Header.ScreenWidth; }
    int GetHeight() const override { return Header.ScreenHeight; }
    // Every frame must still fit, else "Image width too small for contained
    // frames" (the width stays).
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    HPALETTE GetPalette() const override;
    // Takes ownership of the handle.
    void SetPalette(HPALETTE palette) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    const char* ClassName() const override { return "TGIFImage"; }
    // True only for the same object.
    bool Equals(const TGraphic& other) const { return this == &other; }

    // --- Import.
    void Assign(const TGIFSubImage& source);
    void Assign(const TPicture& source);
    // A TGIFSubImage is added as it is (the image takes it); returns its index.
    int AppendFrame(TGIFSubImage* frame);
    // A graphic is wrapped in a new frame first.
    int AppendFrame(const TGraphic& graphic);

    // --- Rendering.
    TBitmap* GetRenderedBitmap() const;
    // Scales the rendered picture into rect of target, clipped to clip: the
    // same pixels as stretch-drawing GetRenderedBitmap(), but a frame smaller
    // than the screen is composed one screen row at a time, so no bitmap of
    // the screen is built (none is kept either).
    void StretchRendered(TBitmap& target, const TRect& rect, const TRect& clip) const;
    bool UseWebPalette() const;
    void DropBitmapCache() const;

    // --- Writing: the highest RequiredVersion among the frames, fvNone
    // without frames.
    TGIFFormatVersion RequiredVersion() const;

    // --- Model.
    // Calls WarningHandler when one is set.
    void ReportWarning(const void* sender, int severity, const std::string& message);
    void Reset();
    int FrameCount() const { return ImageList.Count(); }
    TGIFSubImage* Frame(int index) const { return ImageList.SubImage(index); }

    // Reach the graphic's protected notifications from the items.
    void ReportProgress(TProgressStage stage, int percentDone, bool redrawNow, const std::string& msg) {
        Progress(stage, percentDone, redrawNow, TRect{}, msg);
    }
    void SignalChange() { Changed(); }

protected:
    // A TBitmap destination receives what GetRenderedBitmap holds; without a
    // cached one it is rendered straight into the destination, not cached.
    void AssignTo(TGraphic& destination) const override;

private:
    // Renders the first frame as GetRenderedBitmap keeps it.
    void RenderInto(TBitmap& bitmap) const;

    // Reading's counts against ObjectBudget, and the stream's size for the
    // pixel budget's share per byte.
    bool reading_ = false;
    std::uint64_t streamBytes_ = 0;
    int extensionsRead_ = 0;
    int warningsReported_ = 0;
    std::uint64_t warningsDropped_ = 0;
};

namespace quarnet::gif {
// Registers TGIFImage with TPicture for "gif" ("GIF Image"). Runs once at
// library load; calling it again does no harm.
void RegisterGIFFormat();
}  // namespace quarnet::gif
