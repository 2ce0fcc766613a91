/*
 * Reads a GIF stream into an image and keeps its limits, size, palette and cached rendered bitmap
 * consistent. A load empties the image, then lets the header, the frame list and the trailer each
 * take their part of the stream in that order, while the image supplies the budget checks, counts
 * and warnings. The reading_ flag, set for the length of a load, switches on the checks that
 * depend on the stream's size or the logical screen. A size or palette change that makes the
 * cached bitmap stale drops it and signals the change.
 */
#include "gif/GIFImage.h"

#include <algorithm>

#include "gif/GIFMessages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

TGIFImage::TGIFImage() : ImageList(this), Header(this) { Reset(); }

TGIFImage::~TGIFImage() {
    Reset();
    DeletePalette(PaletteHandle);
    PaletteHandle = nullptr;
}

void TGIFImage::CheckFrameBudget(std::uint64_t width, std::uint64_t height) const {
    CheckPixelBudget(PixelBudget, PixelsHeld, width, height);
}

void TGIFImage::CheckStreamBudget(std::uint64_t width, std::uint64_t height) const {
    if (!reading_) return;
    // The allowance grows with the data and the screen: at, say, 10 pixels per byte and a base of
    // 0, a 1000-byte stream with a 100 x 100 screen may hold 10000 + 30000 = 40000 pixels.
    const std::uint64_t screen = std::uint64_t{Header.ScreenWidth} * Header.ScreenHeight;
    const std::uint64_t allowed =
        PixelBudget.PixelsPerStreamByte * streamBytes_ + 3 * screen + PixelBudget.StreamPixelsBase;
    const std::uint64_t pixels = width * height;
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (PixelsHeld > allowed || pixels > allowed - PixelsHeld)
        RaiseGIFError(std::string(sFramesTooLargeForData) + ": " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels more than the " + std::to_string(PixelsHeld) +
                      " held exceed the " + std::to_string(allowed) + " pixels allowed for " +
                      std::to_string(streamBytes_) + " bytes of data and a " + std::to_string(Header.ScreenWidth) +
                      " x " + std::to_string(Header.ScreenHeight) + " screen");
}

void TGIFImage::CheckScreenBudget(std::uint64_t width, std::uint64_t height) const {
    quarnet::gif::CheckScreenBudget(PixelBudget, width, height);
}

// Leaves PixelsOffScreenHeld alone; the result is what this frame would add to it.
std::uint64_t TGIFImage::CheckOffScreenBudget(const TGIFSubImage& frame) const {
    if (!reading_) return 0;
    const std::uint64_t width = frame.Width, height = frame.Height;
    // A frame of the screen's size renders whole, wherever it is placed.
    if (width == Header.ScreenWidth && height == Header.ScreenHeight) return 0;
    // A frame at Left 90, 20 wide, on a 100-wide screen gives end 100 and overlap 10. One that
    // starts past the edge gets an end before its start and counts as 0.
    const auto overlap = [](std::uint64_t start, std::uint64_t length, std::uint64_t screen) {
        const std::uint64_t end = std::min(start + length, screen);
        return end > start ? end - start : 0;
    };
    const std::uint64_t onScreen =
        overlap(frame.Left, width, Header.ScreenWidth) * overlap(frame.Top, height, Header.ScreenHeight);
    const std::uint64_t offScreen = width * height - onScreen;
    quarnet::gif::CheckOffScreenBudget(PixelBudget, PixelsOffScreenHeld, width, height, offScreen);
    return offScreen;
}

void TGIFImage::CheckFrameCount() const {
    // Tested before the new frame joins the list, so a limit of 100 refuses the 101st.
    if (ImageList.Count() >= ObjectBudget.Frames)
        RaiseObjectBudget(sTooManyFrames, ObjectBudget.Frames, "frames per image");
}

void TGIFImage::CountExtensionRead() {
    if (extensionsRead_ >= ObjectBudget.Extensions)
        RaiseObjectBudget(sTooManyExtensions, ObjectBudget.Extensions, "extensions per image");
    ++extensionsRead_;
}

// The range check and the frame check come before any change, so a refused value leaves the image
// as it was. A frame at Left 10 with Width 50 needs at least 60.
void TGIFImage::SetWidth(int value) {
    if (value < 0 || value > 0xFFFF) throw ERangeError("Range check error");
    for (int i = 0; i < ImageList.Count(); ++i) {
        const TGIFSubImage* frame = ImageList.SubImage(i);
        if (frame->Left + frame->Width > value) RaiseGIFError(sImageWidthTooSmall);
    }
    if (value == Header.ScreenWidth) return;
    Header.ScreenWidth = static_cast<std::uint16_t>(value);
    DropBitmapCache();
    Changed();
}

void TGIFImage::SetHeight(int value) {
    if (value < 0 || value > 0xFFFF) throw ERangeError("Range check error");
    for (int i = 0; i < ImageList.Count(); ++i) {
        const TGIFSubImage* frame = ImageList.SubImage(i);
        if (frame->Top + frame->Height > value) RaiseGIFError(sImageHeightTooSmall);
    }
    if (value == Header.ScreenHeight) return;
    Header.ScreenHeight = static_cast<std::uint16_t>(value);
    DropBitmapCache();
    Changed();
}

// Reset calls this after dropping the cache, so clearing the palette there sends no change notice.
// A caller must not delete a handle it has passed in, because the next different one deletes it
// here.
void TGIFImage::SetPalette(HPALETTE palette) {
    if (palette == PaletteHandle) return;
    DeletePalette(PaletteHandle);
    PaletteHandle = palette;
    if (BitmapCache && BitmapCache->GetPalette() != palette) {
        DropBitmapCache();
        PaletteModified = true;
        Changed();
    }
}

void TGIFImage::DropBitmapCache() const { BitmapCache.reset(); }

void TGIFImage::ReportWarning(const void* sender, int severity, const std::string& message) {
    // Warnings are counted even without a handler, so LoadWarnings also works for a silent load.
    // Outside a load there is no limit.
    if (reading_) {
        // Past the budget a load's warnings are only counted (see LoadFromStream).
        if (warningsReported_ >= ObjectBudget.Warnings) {
            ++warningsDropped_;
            return;
        }
        ++warningsReported_;
    }
    if (WarningHandler) WarningHandler(sender, severity, message);
}

// Empties the picture but keeps handlers, budgets and render options, so settings made before a
// load still hold during it.
void TGIFImage::Reset() {
    // No painter runs here (the animation painter is not built), so none to stop.
    DropBitmapCache();
    ImageList.Clear();
    Header.Reset();
    Header.PrepareScreen();
    SetPalette(nullptr);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(psStarting, 0, false, TRect{}, sProgressLoading);
    // The counts of this load, and the one warning for those it let go.
    struct ReadingScope {
        TGIFImage& Image;
        explicit ReadingScope(TGIFImage& image) : Image(image) {
            Image.reading_ = true;
            Image.extensionsRead_ = 0;
            Image.warningsReported_ = 0;
            Image.warningsDropped_ = 0;
        }
        // Runs on success and on failure, after the closing progress call. The flag goes down
        // first, so the handler is called with the load's limits already off. The count of
        // reported warnings stays for LoadWarnings.
        ~ReadingScope() {
            Image.reading_ = false;
            const std::uint64_t dropped = Image.warningsDropped_;
            Image.warningsDropped_ = 0;
            if (dropped == 0 || !Image.WarningHandler) return;
            try {
                Image.WarningHandler(&Image, 1, sMoreWarningsOpen + std::to_string(dropped) + sMoreWarningsClose);
            } catch (...) {
                // A handler that raises here cannot stop a load that is over.
            }
        }
        ReadingScope(const ReadingScope&) = delete;
        ReadingScope& operator=(const ReadingScope&) = delete;
    } scope(*this);
    try {
        Reset();
        TrailerRead = false;
        const std::int64_t start = stream.Position();
        // Measured from the current position, because the GIF may stand inside a longer stream; a
        // position past the end counts as 0 bytes.
        streamBytes_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, stream.Size() - start));
        try {
            Header.LoadFromStream(stream);
            ImageList.LoadFromStream(stream, *this);
            TGIFTrailer trailer(this);
            trailer.LoadFromStream(stream);
        } catch (...) {
            // The header and the frames completed so far stay.
            stream.SetPosition(start);
            throw;
        }
    } catch (...) {
        Progress(psEnding, 0, true, TRect{}, sProgressLoading);
        throw;
    }
    Progress(psEnding, 100, true, TRect{}, sProgressLoading);
}

namespace quarnet::gif {
void RegisterGIFFormat() {
    TPicture::RegisterFileFormat(
        TFileFormat{"gif", sGIFImageDescription, [] { return std::unique_ptr<TGraphic>(new TGIFImage); }});
}
}  // namespace quarnet::gif

namespace {
// Registers the format when the library is loaded and withdraws it when it
// is unloaded, as the codec unit does at start and shutdown.
struct GIFFormatRegistration {
    GIFFormatRegistration() { RegisterGIFFormat(); }
    ~GIFFormatRegistration() { TPicture::UnregisterFileFormat("gif"); }
};
const GIFFormatRegistration registration;
}  // namespace
