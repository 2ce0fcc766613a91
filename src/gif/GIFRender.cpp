// Rendering: a frame as an 8-bit bitmap (with its transparency mask), the
// whole image as a bitmap of the logical screen, palettes, and drawing onto
// a canvas. The animation painter is not built: an animated image draws its
// first frame.
#include "gif/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

using namespace quarnet::gif;

namespace {
constexpr std::int64_t PixelLimitForMonochromeStart = 500000;

// Clears a flag when the call ends, whichever way it ends.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
};

int MulDivRounded(int a, int b, int c) {
    if (c == 0) return 0;
    const std::int64_t n = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c > 0 ? c : -c) / 2;
    return static_cast<int>(n >= 0 ? (n + half) / c : (n - half) / c);
}

// The mask as rendering builds it: a set bit marks a transparent pixel,
// bit 7 - (x mod 8) of byte x div 8, rows of ((Width + 15) div 16) * 2 bytes.
class MaskBuffer {
public:
    MaskBuffer(int width, int height)
        : rowBytes_(((width + 15) / 16) * 2), bits_(static_cast<std::size_t>(rowBytes_) * height, 0) {}
    void Set(int x, int y) {
        bits_[static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(x >> 3)] |=
            static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    std::unique_ptr<TBitmap> ToBitmap(int width, int height) const {
        auto mask = std::make_unique<TBitmap>(width, height, pf1bit);
        mask->SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
        const int bytes = std::min(rowBytes_, mask->RowBytes());
        for (int y = 0; y < height; ++y)
            std::memcpy(mask->ScanLine(y), bits_.data() + static_cast<std::size_t>(y) * rowBytes_,
                        static_cast<std::size_t>(bytes));
        return mask;
    }

private:
    int rowBytes_;
    std::vector<std::uint8_t> bits_;
};

bool MaskBit(const TBitmap& mask, int x, int y) { return ((mask.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1) != 0; }

// The web-palette index of a colour as the transparent fill takes it.
std::uint8_t WebIndexOf(TColor color) {
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    return static_cast<std::uint8_t>(36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + b / 51);
}

void ReportRendering(TGIFSubImage& frame, TProgressStage stage, int percent) {
    if (frame.Image == nullptr) return;
    frame.Image->ReportProgress(stage, percent, stage == psEnding && frame.Image->PaletteModified, sProgressRendering);
}

// Shared by both builders: the transparent index when a mask is to be built.
bool TakeMaskJob(TGIFSubImage& frame, int& transparentIndex) {
    const bool build =
        frame.MaskStale && frame.HasTransparency && !frame.MaskHandle && frame.ControlExtension != nullptr;
    frame.MaskStale = false;
    if (build) transparentIndex = frame.ControlExtension->GetTransparentIndex();
    return build;
}

std::unique_ptr<TBitmap> BuildFrameBitmap(TGIFSubImage& frame) {
    const int width = frame.Width, height = frame.Height;
    auto bitmap = std::make_unique<TBitmap>();
    if (static_cast<std::int64_t>(width) * height > PixelLimitForMonochromeStart) bitmap->SetPixelFormat(pf1bit);
    TDIBWriter writer(*bitmap, pf8bit, width, height, frame.GetFramePalette());
    int transparent = -1;
    const bool buildMask = TakeMaskJob(frame, transparent);
    std::unique_ptr<MaskBuffer> mask;
    if (buildMask) mask = std::make_unique<MaskBuffer>(width, height);
    bool anyTransparent = false;
    for (int y = 0; y < height; ++y) {
        if (y % 32 == 0) ReportRendering(frame, psRunning, y * 100 / height);
        const std::uint8_t* source = frame.PixelRow(y);
        std::memcpy(writer.RowPointer(y), source, static_cast<std::size_t>(width));
        if (!buildMask) continue;
        for (int x = 0; x < width; ++x)
            if (source[x] == transparent) {
                mask->Set(x, y);
                anyTransparent = true;
            }
    }
    if (buildMask && anyTransparent) frame.MaskHandle = mask->ToBitmap(width, height);
    writer.Finish();
    return bitmap;
}

std::unique_ptr<TBitmap> BuildWebDitheredBitmap(TGIFSubImage& frame) {
    const int width = frame.Width, height = frame.Height;
    auto bitmap = std::make_unique<TBitmap>();
    if (static_cast<std::int64_t>(width) * height > PixelLimitForMonochromeStart) bitmap->SetPixelFormat(pf1bit);
    HPALETTE palette = frame.GetFramePalette();
    TNetscapeColorLookup lookup(palette);
    TFloydSteinbergDitherer ditherer(width, lookup);
    TDIBWriter writer(*bitmap, pf8bit, width, height, palette);
    int transparent = -1;
    const bool buildMask = TakeMaskJob(frame, transparent);
    std::unique_ptr<MaskBuffer> mask;
    if (buildMask) mask = std::make_unique<MaskBuffer>(width, height);
    TGIFColorMap& colors = frame.ActiveColorMap();
    const std::uint8_t fill = buildMask ? WebIndexOf(colors.ColorAt(transparent)) : 0;
    bool anyTransparent = false;
    for (int y = 0; y < height; ++y) {
        if (y % 32 == 0) ReportRendering(frame, psRunning, y * 100 / height);
        const std::uint8_t* source = frame.PixelRow(y);
        std::uint8_t* target = writer.RowPointer(y);
        if (buildMask) std::memset(target, fill, static_cast<std::size_t>(width));
        std::uint8_t r, g, b;
        while (ditherer.ScanColumn >= 0 && ditherer.ScanColumn < ditherer.RowWidth) {
            const int x = ditherer.ScanColumn;
            if (buildMask && source[x] == transparent) {
                // Keeps the fill and spreads no error.
                mask->Set(x, y);
                anyTransparent = true;
                ditherer.SkipPixel();
                continue;
            }
            const TColor c = colors.ColorAt(source[x]);
            target[x] = ditherer.MapPixel(GetRValue(c), GetGValue(c), GetBValue(c), r, g, b);
        }
        ditherer.EndRow();
    }
    if (buildMask && anyTransparent) frame.MaskHandle = mask->ToBitmap(width, height);
    writer.Finish();
    return bitmap;
}

// Copies source (scaled to rect, nearest pixel) onto target wherever the
// mask bit is clear; a set bit keeps the target's pixel. Clipped to clip.
void MaskedStretchCopy(TBitmap& target, const TRect& rect, const TBitmap& source, const TBitmap& mask,
                       const TRect& clip) {
    const TRect area = IntersectRect(IntersectRect(rect, clip), Rect(0, 0, target.GetWidth(), target.GetHeight()));
    if (area.IsEmpty() || source.GetEmpty()) return;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int rw = rect.Width(), rh = rect.Height();
    std::vector<int> columns(static_cast<std::size_t>(area.Width()));
    for (int x = area.Left; x < area.Right; ++x)
        columns[static_cast<std::size_t>(x - area.Left)] =
            std::clamp(static_cast<int>((static_cast<std::int64_t>(x - rect.Left) * sw) / rw), 0, sw - 1);
    std::vector<std::uint8_t> from(static_cast<std::size_t>(sw) * 4), to(static_cast<std::size_t>(area.Width()) * 4);
    for (int y = area.Top; y < area.Bottom; ++y) {
        const int sy = std::clamp(static_cast<int>((static_cast<std::int64_t>(y - rect.Top) * sh) / rh), 0, sh - 1);
        quarnet::ReadRowBGRA(source, sy, 0, sw, from.data());
        quarnet::ReadRowBGRA(target, y, area.Left, area.Width(), to.data());
        for (int i = 0; i < area.Width(); ++i) {
            const int sx = columns[static_cast<std::size_t>(i)];
            if (MaskBit(mask, sx, sy)) continue;
            std::memcpy(&to[static_cast<std::size_t>(i) * 4], &from[static_cast<std::size_t>(sx) * 4], 4);
        }
        quarnet::WriteRowBGRA(target, y, area.Left, area.Width(), to.data());
    }
}
}  // namespace

// --- image -----------------------------------------------------------------

bool TGIFImage::UseWebPalette() const {
    return RenderOptions.Contains(roWebDither) && (!RenderOptions.Contains(roWebDitherPaletteOnly) || AutoWebDither);
}

HPALETTE TGIFImage::GetPalette() const {
    // Coming back here means no table anywhere gave a palette.
    if (PaletteBusy) RaiseGIFError(sNoColorTable);
    BusyGuard busy(PaletteBusy);
    if (BitmapCache) {
        if (HPALETTE palette = BitmapCache->GetPalette()) return palette;
    }
    if (PaletteHandle != nullptr) return PaletteHandle;
    if (UseWebPalette()) {
        PaletteHandle = CreateWebCubePalette();
        return PaletteHandle;
    }
    if (Header.GlobalColors.Count > 0) {
        PaletteHandle = Header.GlobalColors.CreatePaletteHandle();
        return PaletteHandle;
    }
    if (ImageList.Count() > 0) return ImageList.SubImage(0)->GetFramePalette();
    return nullptr;
}

void TGIFImage::RenderInto(TBitmap& bitmap) const {
    TGIFSubImage& frame = *ImageList.SubImage(0);
    if (frame.Width == GetWidth() && frame.Height == GetHeight()) {
        // The frame fills the screen: its own bitmap, offset not looked at.
        if (TBitmap* own = frame.GetFrameBitmap()) bitmap.Assign(*own);
    } else {
        bitmap.SetPalette(CopyPalette(GetPalette()));
        bitmap.SetHeight(GetHeight());
        bitmap.SetWidth(GetWidth());
        // Outside the frame the bitmap keeps what a fresh one holds.
        frame.DrawFrame(bitmap.Canvas(), bitmap.Canvas().ClipRect(), false, false);
    }
}

TBitmap* TGIFImage::GetRenderedBitmap() const {
    if (GetEmpty()) return nullptr;
    if (BitmapCache) return BitmapCache.get();
    BitmapCache = std::make_unique<TBitmap>();
    try {
        RenderInto(*BitmapCache);
    } catch (...) {
        BitmapCache.reset();
        throw;
    }
    // Connected once built, so that building it signals nothing half-done.
    auto* self = const_cast<TGIFImage*>(this);
    BitmapCache->OnChange = [self](TGraphic&) { self->SignalChange(); };
    return BitmapCache.get();
}

void TGIFImage::AssignTo(TGraphic& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (bitmap == nullptr) {
        TGraphic::AssignTo(destination);
        return;
    }
    if (BitmapCache) {
        bitmap->Assign(*BitmapCache);
        return;
    }
    // Rendered straight into a bitmap that becomes the destination's, so a
    // screen-sized picture is not built twice (cache and copy).
    TBitmap rendered;
    if (!GetEmpty()) RenderInto(rendered);
    bitmap->Swap(rendered);
    bitmap->HandleType = rendered.HandleType;
    bitmap->SetTransparent(rendered.GetTransparent());
    bitmap->SetModified(true);
    if (bitmap->OnChange) bitmap->OnChange(*bitmap);
}

namespace {
// The rendered picture's rows as the scaler asks for them: what RenderInto
// writes for a frame that does not fill the screen (black, the frame's
// pixels at its place), made one row at a time.
struct ScreenRows {
    TBitmap* FrameBitmap;  // null: a blank frame, every row black
    int FrameLeft, FrameTop, FrameWidth, FrameHeight;
    int FirstColumn, Columns;
    std::vector<std::uint8_t> Row;

    static const std::uint8_t* Get(void* context, int y) {
        auto& self = *static_cast<ScreenRows*>(context);
        std::fill(self.Row.begin(), self.Row.end(), std::uint8_t{0});
        const int frameRow = y - self.FrameTop;
        if (self.FrameBitmap == nullptr || frameRow < 0 || frameRow >= self.FrameHeight) return self.Row.data();
        const int from = std::max(self.FirstColumn, self.FrameLeft);
        const int to = std::min(self.FirstColumn + self.Columns, self.FrameLeft + self.FrameWidth);
        if (from < to)
            quarnet::ReadRowBGRA(*self.FrameBitmap, frameRow, from - self.FrameLeft, to - from,
                                 self.Row.data() + static_cast<std::size_t>(from - self.FirstColumn) * 4);
        return self.Row.data();
    }
};
}  // namespace

void TGIFImage::StretchRendered(TBitmap& target, const TRect& rect, const TRect& clip) const {
    if (GetEmpty()) return;
    TGIFSubImage& frame = *ImageList.SubImage(0);
    const int width = GetWidth(), height = GetHeight();
    if (BitmapCache || (rect.Width() == width && rect.Height() == height)) {
        if (TBitmap* rendered = GetRenderedBitmap()) quarnet::StretchBitmap(*rendered, target, rect, clip);
        return;
    }
    if (frame.Width == width && frame.Height == height) {
        // The rendered picture is a copy of the frame's own bitmap.
        if (TBitmap* own = frame.GetFrameBitmap()) quarnet::StretchBitmap(*own, target, rect, clip);
        return;
    }
    if (width == 0 || height == 0 || rect.IsEmpty()) return;
    // A screen-sized bitmap would be 32 bits a pixel, read in place.
    quarnet::RowStretcher stretcher(width, height, 4, target, rect, clip);
    if (!stretcher.Active()) return;
    // The frame is drawn 1:1 at its place, so only frame rows that reach the
    // visible rows matter; none visible, no frame bitmap is built.
    const TRect frameArea = IntersectRect(frame.FrameRect(), Rect(stretcher.FirstColumn(), stretcher.FirstRow(),
                                                                  stretcher.EndColumn(), stretcher.EndRow()));
    ScreenRows rows{frameArea.IsEmpty() ? nullptr : frame.GetFrameBitmap(),
                    frame.Left,
                    frame.Top,
                    frame.Width,
                    frame.Height,
                    stretcher.FirstColumn(),
                    stretcher.EndColumn() - stretcher.FirstColumn(),
                    {}};
    rows.Row.resize(static_cast<std::size_t>(rows.Columns) * 4);
    stretcher.DrawFrom(&ScreenRows::Get, &rows);
    target.SetModified(true);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (DrawBusy || ImageList.Count() == 0) return;
    // A drawing that comes back through a change notification is ignored.
    BusyGuard busy(DrawBusy);
    // Without the animation painter every image, animated or not, draws its
    // first frame.
    ImageList.SubImage(0)->DrawFrame(canvas, rect, RenderOptions.Contains(roTile),
                                     RenderOptions.Contains(roTransparent));
}

// --- frame -----------------------------------------------------------------

void TGIFSubImage::AssignTo(TBitmap& destination) {
    if (TBitmap* bitmap = GetFrameBitmap()) {
        destination.Assign(*bitmap);
        return;
    }
    TBitmap empty;
    destination.Assign(empty);
}

HPALETTE TGIFSubImage::GetFramePalette() {
    if (FrameBitmap) {
        if (HPALETTE palette = FrameBitmap->GetPalette()) return palette;
    }
    if (FramePalette != nullptr) return FramePalette;
    if (Image != nullptr && Image->UseWebPalette()) {
        FramePalette = CreateWebCubePalette();
        return FramePalette;
    }
    if (LocalColors.Count == 0) return Image != nullptr ? Image->GetPalette() : nullptr;
    FramePalette = LocalColors.CreatePaletteHandle();
    return FramePalette;
}

TBitmap* TGIFSubImage::GetFrameBitmap() {
    if (FrameBitmap) return FrameBitmap.get();
    if (IsBlank()) return nullptr;
    ReportRendering(*this, psStarting, 0);
    const bool web = Image != nullptr && Image->UseWebPalette();
    try {
        FrameBitmap = web ? BuildWebDitheredBitmap(*this) : BuildFrameBitmap(*this);
    } catch (...) {
        ReportRendering(*this, psEnding, 0);
        if (Image != nullptr && Image->PaletteModified) Image->SignalChange();
        throw;
    }
    ReportRendering(*this, psEnding, 100);
    if (Image != nullptr && Image->PaletteModified) Image->SignalChange();
    return FrameBitmap.get();
}

bool TGIFSubImage::HasMask() {
    if (MaskStale && HasTransparency) {
        FreeFrameBitmap();
        GetFrameBitmap();
    }
    return MaskHandle != nullptr;
}

TRect TGIFSubImage::FrameRect() const { return Rect(Left, Top, Left + Width, Top + Height); }

TRect TGIFSubImage::ScaleToScreen(const TRect& rect) const {
    const int w = rect.Width(), h = rect.Height();
    const int sw = Image != nullptr ? Image->GetWidth() : Width;
    const int sh = Image != nullptr ? Image->GetHeight() : Height;
    return Rect(rect.Left + MulDivRounded(Left, w, sw), rect.Top + MulDivRounded(Top, h, sh),
                rect.Left + MulDivRounded(Left + Width, w, sw), rect.Top + MulDivRounded(Top + Height, h, sh));
}

void TGIFSubImage::DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    DrawFrameAt(canvas, tile ? rect : ScaleToScreen(rect), tile, transparent);
}

void TGIFSubImage::DrawFrameAt(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    std::vector<TRect> targets;
    if (!tile) {
        targets.push_back(rect);
    } else {
        // Steps of the logical screen; a screen of 0 would never move on.
        const int stepX = std::max(Image != nullptr ? Image->GetWidth() : Width, 1);
        const int stepY = std::max(Image != nullptr ? Image->GetHeight() : Height, 1);
        for (int x = rect.Left + Left; x < rect.Right; x += stepX)
            for (int y = rect.Top + Top; y < rect.Bottom; y += stepY) targets.push_back(Bounds(x, y, Width, Height));
    }
    // Nothing of the frame reaches the canvas: its bitmap is not built.
    const TRect bounds =
        IntersectRect(canvas.ClipRect(), Rect(0, 0, canvas.Bitmap().GetWidth(), canvas.Bitmap().GetHeight()));
    if (std::none_of(targets.begin(), targets.end(),
                     [&](const TRect& target) { return !IntersectRect(target, bounds).IsEmpty(); }))
        return;
    if (transparent && HasTransparency && HasMask()) {
        TBitmap* bitmap = GetFrameBitmap();
        if (bitmap == nullptr || !MaskHandle) return;
        for (const TRect& target : targets)
            MaskedStretchCopy(canvas.Bitmap(), target, *bitmap, *MaskHandle, canvas.ClipRect());
        canvas.Bitmap().SetModified(true);
        return;
    }
    TBitmap* bitmap = GetFrameBitmap();
    if (bitmap == nullptr) return;
    for (const TRect& target : targets) canvas.StretchDraw(target, *bitmap);
}
