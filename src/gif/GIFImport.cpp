// Import: a GIF image made from another GIF, a frame, a bitmap of any pixel
// format or another graphic; the colour-map editing that it needs.
//
// Our platform has no icon or metafile graphics, so their roads (mask from
// the icon, background from the metafile) do not exist; every other graphic
// goes through a temporary bitmap.
#include "gif/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFMessages.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

namespace {
// Rounds to the nearest whole percent in integers: 1 of 3 gives (200 + 3) / 6 = 33, 2 of 3 gives
// 403 / 6 = 67. An empty total counts as finished.
int RoundedPercent(int done, int total) { return total <= 0 ? 100 : (200 * done + total) / (2 * total); }

void ReportConverting(TGIFSubImage& frame, TProgressStage stage, int percent) {
    // A frame that belongs to no image has no one to report to and converts silently.
    if (frame.Image != nullptr) frame.Image->ReportProgress(stage, percent, false, sProgressConverting);
}

// A bitmap of the graphic: assigned first, drawn when that fails.
std::unique_ptr<TBitmap> BitmapOf(const TGraphic& graphic) {
    auto bitmap = std::make_unique<TBitmap>();
    try {
        bitmap->Assign(graphic);
    } catch (const Exception&) {
        // Starts over with a fresh bitmap, because the failed Assign may have left the first one
        // half changed. Size and pixel format are set before the canvas is used, so that the
        // drawing has pixels to land on.
        bitmap = std::make_unique<TBitmap>();
        bitmap->SetHeight(graphic.GetHeight());
        bitmap->SetWidth(graphic.GetWidth());
        bitmap->SetPixelFormat(pf24bit);
        bitmap->Canvas().Draw(0, 0, graphic);
    }
    return bitmap;
}

// Sorts positions by descending use: middle element as pivot, recursion into
// the left part and iteration over the right part.
void SortPositions(std::vector<int>& order, const std::array<int, 256>& uses, int left, int right) {
    while (left < right) {
        int i = left, j = right;
        // The pivot is a use count, not a position, so swaps during the partition do not disturb
        // it. Both scans stop at counts equal to it, which keeps them inside the range. Equal
        // counts therefore trade places too: two colours used equally often come out as {1, 0}, so
        // the sort is not stable.
        const int pivot = uses[static_cast<std::size_t>(order[static_cast<std::size_t>((left + right) / 2)])];
        while (i <= j) {
            while (uses[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] > pivot) ++i;
            while (uses[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])] < pivot) --j;
            if (i <= j) {
                std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (left < j) SortPositions(order, uses, left, j);
        left = i;
    }
}
}  // namespace

// --- colour map editing ----------------------------------------------------

int TGIFColorMap::AppendColor(TColor color) {
    if (Count >= MaxColors) RaiseGIFError(sColorTableOverflow);
    Reserve(Count + 1);
    // Taken after Reserve, since growing the table may move its storage.
    std::uint8_t* entry = &Entries[3 * static_cast<std::size_t>(Count)];
    entry[0] = GetRValue(color);
    entry[1] = GetGValue(color);
    entry[2] = GetBValue(color);
    ++Count;
    // The new colour stands last whatever its use, so the order by use no longer holds. FindColor
    // then searches from the end, where the newest colours are.
    IsSorted = false;
    ColorsChanged();
    return Count - 1;
}

// Answers the index of an exact match or -1. With duplicate colours the direction decides: a
// sorted table gives the lowest index, an unsorted one the highest.
int TGIFColorMap::FindColor(TColor color) const {
    const std::uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    auto matches = [&](int i) {
        const std::uint8_t* e = &Entries[3 * static_cast<std::size_t>(i)];
        return e[0] == r && e[1] == g && e[2] == b;
    };
    // A sorted table has its most used colours first.
    if (IsSorted) {
        for (int i = 0; i < Count; ++i)
            if (matches(i)) return i;
    } else {
        for (int i = Count - 1; i >= 0; --i)
            if (matches(i)) return i;
    }
    return -1;
}

// A full table still answers for colours it holds; only a colour that is new to it raises the
// overflow error from AppendColor.
int TGIFColorMap::FindOrAppend(TColor color) {
    const int index = FindColor(color);
    return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveAt(int index) {
    // The colours behind index move down by one, but no pixel is remapped. Pixels using a higher
    // index would change colour, so a caller must remap them or remove the last entry, as
    // TransparencyFromMask does.
    if (index < 0 || index >= Count) RaiseGIFError(sInvalidColorIndex);
    auto at = Entries.begin() + 3 * static_cast<std::ptrdiff_t>(index);
    // Source and target overlap; copying forward is right because the target lies in front.
    // Removing index 1 of 3 moves bytes 6..8 to 3..5.
    std::copy(at + 3, Entries.begin() + 3 * static_cast<std::ptrdiff_t>(Count), at);
    --Count;
    IsSorted = false;
    ColorsChanged();
}

void TGIFColorMap::LoadFromPalette(HPALETTE palette) {
    Reset();
    TPaletteEntry entries[256];
    // At most 256 entries are asked for, which is what the local array holds. When none come back,
    // the table stays as Reset left it.
    const int n = GetPaletteEntries(palette, 0, 256, entries);
    if (n > 0) {
        Reserve(n);
        for (int i = 0; i < n; ++i) {
            Entries[3 * static_cast<std::size_t>(i)] = entries[i].peRed;
            Entries[3 * static_cast<std::size_t>(i) + 1] = entries[i].peGreen;
            Entries[3 * static_cast<std::size_t>(i) + 2] = entries[i].peBlue;
        }
        Count = n;
    }
    ColorsChanged();
}

void TGIFColorMap::LoadFromQuads(const std::uint8_t* quads, int n) {
    Reset();
    // The count is clamped before anything is reserved: a negative one loads nothing, and one
    // above MaxColors loads the first MaxColors only.
    n = std::clamp(n, 0, MaxColors);
    if (n > 0) {
        Reserve(n);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            // A quad holds blue, green, red and a reserved byte, the table red, green, blue. The
            // quad 10, 20, 30, 0 becomes the entry 30, 20, 10.
            Entries[3 * i] = quads[4 * i + 2];
            Entries[3 * i + 1] = quads[4 * i + 1];
            Entries[3 * i + 2] = quads[4 * i];
        }
        Count = n;
    }
    ColorsChanged();
}

void TGIFColorMap::LoadFromDIBTable(const std::vector<TRGBQuad>& table) {
    std::uint8_t quads[4 * 256];
    // Entries past the 256th are dropped, which also bounds the writes into quads. Only the first
    // n quads are filled, and only those are passed on.
    const std::size_t n = std::min<std::size_t>(table.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const TRGBQuad& q = table[i];
        quads[4 * i] = q.rgbBlue;
        quads[4 * i + 1] = q.rgbGreen;
        quads[4 * i + 2] = q.rgbRed;
        quads[4 * i + 3] = q.rgbReserved;
    }
    LoadFromQuads(quads, static_cast<int>(n));
}

void TGIFColorMap::SortByUse() {
    // Reorders the colours by descending use, translates the pixels to match and cuts off unused
    // colours. CountUsage and RemapPixels come from the local or global table, which knows the
    // frames drawing with it. Uses {5, 0, 9} give the order {2, 0, 1}, and Count falls from 3 to
    // 2.
    if (Count < 2) return;
    IsSorted = true;
    std::array<int, 256> uses{};
    CountUsage(uses);
    std::vector<int> order(static_cast<std::size_t>(Count));
    std::iota(order.begin(), order.end(), 0);
    SortPositions(order, uses, 0, Count - 1);
    bool moved = false;
    for (int i = 0; i < Count; ++i) moved = moved || order[static_cast<std::size_t>(i)] != i;
    // When every colour already stands in its place, pixels and table are left untouched, and
    // unused colours at the end stay too.
    if (!moved) return;

    // The inverse of order: order tells which old colour goes to a new place, translation tells
    // where an old index went. Order {2, 0, 1} gives translation[2] = 0, [0] = 1 and [1] = 2. It
    // starts as the identity, so pixel values outside the table keep their value.
    std::array<std::uint8_t, 256> translation{};
    for (int i = 0; i < 256; ++i) translation[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < Count; ++i)
        translation[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = static_cast<std::uint8_t>(i);
    RemapPixels(translation);

    // Built in a second buffer, because copying in place would overwrite colours still to be
    // moved. It keeps the size of Entries.
    std::vector<std::uint8_t> sorted(Entries.size(), 0);
    int used = Count;
    for (int i = 0; i < Count; ++i) {
        const int from = order[static_cast<std::size_t>(i)];
        std::memcpy(&sorted[3 * static_cast<std::size_t>(i)], &Entries[3 * static_cast<std::size_t>(from)], 3);
        // Descending order puts the unused colours together at the end, so the first one met marks
        // the new Count. The test against Count keeps later ones from moving that mark.
        if (uses[static_cast<std::size_t>(from)] == 0 && used == Count) used = i;
    }
    Entries = std::move(sorted);
    Count = used;
    ColorsChanged();
}

namespace {
void CountFrame(TGIFSubImage& frame, std::array<int, 256>& histogram) {
    // Adds to the histogram instead of clearing it, so the global table can sum several frames. A
    // blank frame adds nothing.
    if (frame.IsBlank()) return;
    const std::uint8_t* p = frame.PixelData.get();
    for (std::size_t i = 0; i < frame.PixelDataSize; ++i) ++histogram[p[i]];
}

void RemapFrame(TGIFSubImage& frame, const std::array<std::uint8_t, 256>& translation) {
    if (!frame.IsBlank()) {
        std::uint8_t* p = frame.PixelData.get();
        for (std::size_t i = 0; i < frame.PixelDataSize; ++i) p[i] = translation[p[i]];
    }
    // The transparent index names a colour of the same table, so it must move along with the
    // pixels. Otherwise another colour would turn transparent after a sort.
    if (frame.HasTransparency && frame.ControlExtension != nullptr)
        frame.ControlExtension->SetTransparentIndex(translation[frame.ControlExtension->GetTransparentIndex()]);
}
}  // namespace

void TGIFLocalColorMap::CountUsage(std::array<int, 256>& histogram) {
    // A local table serves its own frame alone; without a frame every count stays 0.
    if (OwnerFrame != nullptr) CountFrame(*OwnerFrame, histogram);
}

void TGIFLocalColorMap::RemapPixels(const std::array<std::uint8_t, 256>& translation) {
    if (OwnerFrame != nullptr) RemapFrame(*OwnerFrame, translation);
}

bool TGIFLocalColorMap::TrySortByUse() {
    SortByUse();
    return true;
}

void TGIFGlobalColorMap::CountUsage(std::array<int, 256>& histogram) {
    if (OwnerHeader == nullptr || OwnerHeader->Image == nullptr) return;
    TGIFImage& image = *OwnerHeader->Image;
    // Only frames that draw with this table count. The pixel values of a frame with its own local
    // table index other colours.
    for (int i = 0; i < image.FrameCount(); ++i)
        if (&image.Frame(i)->ActiveColorMap() == this) CountFrame(*image.Frame(i), histogram);
}

void TGIFGlobalColorMap::RemapPixels(const std::array<std::uint8_t, 256>& translation) {
    if (OwnerHeader == nullptr || OwnerHeader->Image == nullptr) return;
    TGIFImage& image = *OwnerHeader->Image;
    // Chooses frames by the same test as CountUsage. A frame counted but not remapped, or the
    // reverse, would show wrong colours.
    for (int i = 0; i < image.FrameCount(); ++i)
        if (&image.Frame(i)->ActiveColorMap() == this) RemapFrame(*image.Frame(i), translation);
}

bool TGIFGlobalColorMap::TrySortByUse() {
    // Without frames every count would be 0, and SortByUse would then cut the whole table off as
    // unused. Hence the refusal, told to the caller by false.
    if (OwnerHeader == nullptr || OwnerHeader->Image == nullptr || OwnerHeader->Image->FrameCount() == 0) return false;
    SortByUse();
    return true;
}

// --- image -----------------------------------------------------------------

void TGIFImage::Assign(const TGraphic& source) {
    // Reset would otherwise empty the source before it is copied.
    if (&source == this) return;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
        Reset();
        // The copy reports through the source's handlers.
        OnProgress = gif->OnProgress;
        WarningHandler = gif->WarningHandler;
        const int count = gif->FrameCount();
        ReportProgress(psStarting, 0, false, sProgressCopying);
        try {
            Header.Assign(gif->Header);
            PainterPriority = gif->PainterPriority;
            BackdropColor = gif->BackdropColor;
            RenderOptions = gif->RenderOptions;
            ReductionMethod = gif->ReductionMethod;
            DitherMethod = gif->DitherMethod;
            for (int i = 0; i < count; ++i) {
                // Each frame is created for this image, not for the source's, and stays in the
                // unique_ptr until AppendFrame takes it. A failing copy thus frees the unfinished
                // frame.
                auto frame = std::make_unique<TGIFSubImage>(this);
                frame->Assign(*gif->Frame(i));
                AppendFrame(frame.release());
                // Reports frames completed, so the last of them gives 100.
                ReportProgress(psRunning, RoundedPercent(i + 1, count), false, sProgressCopying);
            }
        } catch (...) {
            // The frames copied before the failure stay in the image. The borrowed handlers are
            // let go here as well as on success, so neither way out leaves them attached.
            ReportProgress(psEnding, 0, false, sProgressCopying);
            OnProgress = nullptr;
            WarningHandler = nullptr;
            throw;
        }
        ReportProgress(psEnding, 100, false, sProgressCopying);
        // Both handlers are null after copying from a GIF, whatever was set before; a caller that
        // wants its own must set them after Assign.
        OnProgress = nullptr;
        WarningHandler = nullptr;
        return;
    }
    Reset();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // A source the frame cannot convert is handed to the general assignment of TGraphic, and
        // the unused frame is freed first. Other exceptions pass through with no frame added.
        frame.reset();
        TGraphic::Assign(source);
        return;
    }
    AppendFrame(frame.release());
}

void TGIFImage::Assign(const TGIFSubImage& source) {
    Reset();
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(source);
    AppendFrame(frame.release());
}

void TGIFImage::Assign(const TPicture& source) {
    // A picture without a graphic empties the image; otherwise the graphic's own type picks the
    // road.
    if (source.Graphic() == nullptr) {
        Reset();
        return;
    }
    Assign(*source.Graphic());
}

int TGIFImage::AppendFrame(TGIFSubImage* frame) {
    // The image takes the frame over, so callers release their pointer here.
    if (frame == nullptr) RaiseGIFError(sUnsupportedObject);
    const int index = ImageList.Add(frame);
    // The cached bitmap was rendered before this frame came in, so it is dropped before listeners
    // hear of the change and may ask for a new one.
    DropBitmapCache();
    Changed();
    return index;
}

int TGIFImage::AppendFrame(const TGraphic& graphic) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    // Converted before it is added: when this throws, the frame list is unchanged.
    frame->Assign(graphic);
    return AppendFrame(frame.release());
}

// --- frame -----------------------------------------------------------------

void TGIFSubImage::PlaceFrame(int left, int top, int width, int height) {
    // Checked before any field changes, so a refused call leaves the frame as it was. The far
    // edges count too: left 65000 with width 535 ends at 65535 and passes, width 536 does not.
    if (left < 0 || top < 0 || width < 0 || height < 0 || left + width > 0xFFFF || top + height > 0xFFFF)
        throw ERangeError("Range check error");
    // Compared before the fields are overwritten. A frame that only moves keeps its pixels, mask
    // and bitmap; a new size makes all three useless.
    const bool resized = width != Width || height != Height;
    Left = static_cast<std::uint16_t>(left);
    Top = static_cast<std::uint16_t>(top);
    Width = static_cast<std::uint16_t>(width);
    Height = static_cast<std::uint16_t>(height);
    if (resized) {
        FreeFrameBitmap();
        FreeMask();
        AllocPixels();
    }
    if (Image == nullptr) return;
    bool warned = false;
    // The screen grows to hold the frame and is not shrunk here. A width of 0 means no size was
    // set yet and grows without a warning. With a screen 100 wide, a frame at 80 of width 40 warns
    // and widens it to 120.
    if (Image->GetWidth() < left + width) {
        if (Image->GetWidth() > 0) {
            ReportWarning(1, sImageWidthTooSmall);
            warned = true;
        }
        Image->SetWidth(left + width);
    }
    if (Image->GetHeight() < top + height) {
        if (Image->GetHeight() > 0) {
            ReportWarning(1, sImageHeightTooSmall);
            warned = true;
        }
        Image->SetHeight(top + height);
    }
    // Said once at the end, even when both width and height had to grow.
    if (warned) ReportWarning(1, sImageExceedsScreen);
}

void TGIFSubImage::Assign(const TGIFSubImage& source) {
    if (&source == this) return;
    Reset();
    // A blank source leaves this frame reset: neither its position nor its colours or extensions
    // are taken over.
    if (source.IsBlank()) return;
    Left = source.Left;
    Top = source.Top;
    Width = source.Width;
    Height = source.Height;
    DescriptorFlags = source.DescriptorFlags;
    HasTransparency = source.HasTransparency;
    // Comes after Width and Height are set, as the pixels are allocated for the frame's present
    // size.
    AllocPixels();
    std::memcpy(PixelData.get(), source.PixelData.get(), std::min(PixelDataSize, source.PixelDataSize));
    LocalColors.Assign(source.LocalColors);
    if (source.ExtensionList.Count() > 0) {
        // Through the file's own form: every extension class copies itself.
        TMemoryStream stream;
        // The cast is needed because SaveToStream is not const.
        const_cast<TGIFExtensionList&>(source.ExtensionList).SaveToStream(stream);
        // Writing left the position at the end; reading has to start at the first extension. The
        // new extensions are created for this frame, not for the source.
        stream.SetPosition(0);
        ExtensionList.LoadFromStream(stream, *this);
    }
    // The bitmap is copied into an object of this frame's own, so either frame can later be
    // changed or destroyed alone.
    if (source.FrameBitmap) {
        FrameBitmap = std::make_unique<TBitmap>();
        FrameBitmap->Assign(*source.FrameBitmap);
    }
}

void TGIFSubImage::Assign(const TPicture& source) {
    if (source.Graphic() == nullptr) {
        Reset();
        return;
    }
    Assign(*source.Graphic());
}

namespace {
// The rows of FrameBitmap, read at its import depth, into the frame.
void ImportRows(TGIFSubImage& frame, TDIBReader& reader, TPixelFormat depth) {
    TBitmap& bitmap = reader.Bitmap;
    const int width = frame.Width, height = frame.Height;
    // At 8, 4 and 1 bits the rows already hold colour indices, so the table is loaded whole and in
    // its own order. At 24 bits it starts empty and grows as new colours turn up.
    switch (depth) {
        case pf8bit:
            if (bitmap.HandleType == bmDIB)
                frame.LocalColors.LoadFromDIBTable(bitmap.ColorTable());
            else
                frame.LocalColors.LoadFromPalette(bitmap.GetPalette());
            break;
        case pf4bit:
        case pf1bit: frame.LocalColors.LoadFromPalette(bitmap.GetPalette()); break;
        default: break;
    }
    // The 24-bit road: a ring of recently seen colours in front of the table.
    struct CacheSlot {
        std::uint32_t Color = 0;
        int Index = -1;
    };
    // An Index of -1 marks a slot not yet filled.
    std::array<CacheSlot, 8> cache{};
    int recent = 0;
    for (int y = 0; y < height; ++y) {
        if (y % 32 == 0) ReportConverting(frame, psRunning, RoundedPercent(y, height));
        const std::uint8_t* in = reader.RowPointer(y);
        std::uint8_t* out = frame.PixelRow(y);
        switch (depth) {
            case pf8bit: std::memcpy(out, in, static_cast<std::size_t>(width)); break;
            case pf4bit:
                // Two pixels to a byte, the left one in the high half: 0xA3 gives 10, then 3.
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<std::uint8_t>((x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4));
                break;
            case pf1bit:
                // Eight pixels to a byte, the leftmost in bit 7. Pixel 10 is in byte 1, shifted
                // right by 7 - 2 = 5.
                for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((in[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            default:
                for (int x = 0; x < width; ++x, in += 3) {
                    // Collected blue, green, red; swapped to red first below.
                    const std::uint32_t color = in[0] | (in[1] << 8) | (in[2] << 16);
                    int slot = recent;
                    int index = -1;
                    // Walks backwards from the slot last hit or filled and stops at a match, at an
                    // empty slot or after a full round. A colour missed here costs only time,
                    // because FindOrAppend still finds it in the table.
                    for (;;) {
                        const CacheSlot& s = cache[static_cast<std::size_t>(slot)];
                        if (s.Index < 0) break;
                        if (s.Color == color) {
                            index = s.Index;
                            recent = slot;
                            break;
                        }
                        slot = slot == 0 ? 7 : slot - 1;
                        if (slot == recent) break;
                    }
                    if (index < 0) {
                        // Raises the overflow error when the table is full and the colour is new.
                        // The new pair then goes into the slot after recent, replacing what was
                        // there.
                        index = frame.LocalColors.FindOrAppend(static_cast<TColor>(color));
                        recent = (recent + 1) % 8;
                        cache[static_cast<std::size_t>(recent)] = {color, index};
                    }
                    out[x] = static_cast<std::uint8_t>(index);
                }
                break;
        }
    }
    // The 24-bit road stored blue in the red place, since the colour was put together from blue,
    // green, red bytes. A red pixel 0, 0, 255 was entered as 0, 0, 255 and becomes 255, 0, 0 here.
    // It must wait until all rows are done, as FindOrAppend compares in the swapped order. Indices
    // do not change.
    if (depth != pf8bit && depth != pf4bit && depth != pf1bit) {
        auto& entries = frame.LocalColors.Entries;
        for (int i = 0; i < frame.LocalColors.Count; ++i)
            std::swap(entries[3 * static_cast<std::size_t>(i)], entries[3 * static_cast<std::size_t>(i) + 2]);
    }
}

// Marks the pixels the mask covers with a black entry appended to the table.
void TransparencyFromMask(TGIFSubImage& frame, TBitmap& mask) {
    // Sorting can drop unused colours and so make room for one more. It has to come before the
    // append: afterwards it could move the new entry away from index.
    frame.LocalColors.TrySortByUse();
    // Without colours, or with no free place left, the frame stays opaque.
    if (frame.LocalColors.Count == 0 || frame.LocalColors.Count == TGIFColorMap::MaxColors) return;
    // Appended even if the table already holds black, so that the picture's own black pixels do
    // not turn transparent with the masked ones.
    const int index = frame.LocalColors.AppendColor(clBlack);
    // Read at 8 bits, so each mask pixel is one byte and any non-zero value means covered.
    TDIBReader reader(mask, pf8bit);
    bool marked = false;
    const int width = std::min<int>(frame.Width, mask.GetWidth());
    const int height = std::min<int>(frame.Height, mask.GetHeight());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* bits = reader.RowPointer(y);
        std::uint8_t* out = frame.PixelRow(y);
        for (int x = 0; x < width; ++x)
            if (bits[x] != 0) {
                out[x] = static_cast<std::uint8_t>(index);
                marked = true;
            }
    }
    if (!marked) {
        // No pixel uses the entry, and it is the last one, so removing it shifts nothing.
        frame.LocalColors.RemoveAt(index);
        return;
    }
    auto extension = std::make_unique<TGIFGraphicControlExtension>(&frame);
    // Also sets the frame's HasTransparency. The index can be set now because its colour is
    // already in the table.
    extension->SetTransparentFlag(true);
    extension->SetTransparentIndex(static_cast<std::uint8_t>(index));
    frame.ExtensionList.Add(extension.release());
}
}  // namespace

void TGIFSubImage::Assign(const TGraphic& source) {
    if (const auto* bitmapSource = dynamic_cast<const TBitmap*>(&source)) {
        // The frame's own bitmap as source: Reset would destroy it before it could be read.
        if (bitmapSource == FrameBitmap.get()) return;
        // The reduction switches a true-colour source to 24 bits, as the
        // class library's bitmap import does: the caller's bitmap changes.
        auto& bitmap = const_cast<TBitmap&>(*bitmapSource);
        Reset();
        if (bitmap.GetEmpty()) return;
        if (bitmap.GetWidth() > 0xFFFF || bitmap.GetHeight() > 0xFFFF) throw ERangeError("Range check error");
        PlaceFrame(0, 0, bitmap.GetWidth(), bitmap.GetHeight());

        const TPixelFormat format = bitmap.GetPixelFormat();
        // Palette bitmaps are copied and keep their indices. Everything else is reduced first,
        // with the image's settings, or the defaults for a frame without an image.
        if (format == pf1bit || format == pf4bit || format == pf8bit) {
            FrameBitmap = std::make_unique<TBitmap>();
            FrameBitmap->Assign(bitmap);
        } else {
            const TReductionMethod method = Image != nullptr ? Image->ReductionMethod : GIFDefaultReductionMethod;
            const TDitherMethod dither = Image != nullptr ? Image->DitherMethod : GIFDefaultDitherMethod;
            const int bits = Image != nullptr ? Image->QuantizeBits : GIFDefaultQuantizeBits;
            FrameBitmap = ReduceBitmapColors(bitmap, method, dither, bits, nullptr);
        }
        TPixelFormat depth = FrameBitmap->GetPixelFormat();
        // A reduced bitmap of any other format is read as 24 bits, and its colours are collected
        // row by row.
        if (depth != pf1bit && depth != pf4bit && depth != pf8bit) depth = pf24bit;
        AllocPixels();
        ReportConverting(*this, psStarting, 0);
        try {
            {
                TDIBReader reader(*FrameBitmap, depth);
                ImportRows(*this, reader, depth);
            }
            if (bitmap.GetTransparent()) {
                // The mask is made from the source bitmap, not from the reduced one, where
                // dithering may have altered the transparent colour.
                auto mask = bitmap.CreateMask(bitmap.GetTransparentColor());
                TransparencyFromMask(*this, *mask);
            }
        } catch (...) {
            ReportConverting(*this, psEnding, 0);
            throw;
        }
        ReportConverting(*this, psEnding, 100);
        return;
    }
    Reset();
    if (source.GetEmpty()) return;
    // The temporary bitmap leads back into this method and takes the branch above.
    auto bitmap = BitmapOf(source);
    Assign(*bitmap);
}

void TGIFSubImage::AssignTrueColor(const TTrueColorRows& rows, int threads) {
    const TReductionMethod method = Image != nullptr ? Image->ReductionMethod : GIFDefaultReductionMethod;
    const TDitherMethod dither = Image != nullptr ? Image->DitherMethod : GIFDefaultDitherMethod;
    // Only the web cube with nearest colours can map rows directly. Other settings, and empty
    // pictures, go through a 24-bit bitmap and the general Assign.
    if (method != rdNetscapeCube || dither != dtNearest || rows.Width <= 0 || rows.Height <= 0) {
        TBitmap bitmap(std::max(rows.Width, 0), std::max(rows.Height, 0), pf24bit);
        const auto bytes = static_cast<std::size_t>(rows.Width) * 3;
        for (int y = 0; y < rows.Height; ++y) std::memcpy(bitmap.ScanLine(y), rows.Row(y), bytes);
        Assign(bitmap);
        return;
    }
    Reset();
    if (rows.Width > 0xFFFF || rows.Height > 0xFFFF) throw ERangeError("Range check error");
    // Allocates the pixels, which the mapping fills whole.
    PlaceFrame(0, 0, rows.Width, rows.Height);
    // PlaceFrame allocates only when the size changes, so the pixels are checked here.
    if (!PixelData) AllocPixels();
    ReportConverting(*this, psStarting, 0);
    try {
        LocalColors.LoadFromDIBTable(WebCubeColorTable());
        const int height = rows.Height;
        // Bands of at least 128 rows: a thread costs about what mapping
        // that many rows of a wide picture does.
        const int bands = std::clamp(threads, 1, std::max(1, height / 128));
        if (bands > 1) {
            // The mapping reads the rows and writes its own band only, and
            // cannot fail; progress is its start and its end.
            const int band = (height + bands - 1) / bands;
            // Captures by reference, which holds because every helper is joined before these
            // variables go out of scope.
            const auto mapBand = [&](int k) {
                const int first = k * band, last = std::min(first + band, height);
                // Rounding the band up can leave the last ones empty. With 65535 rows and 511
                // bands a band has 129 rows: band 508 gets the last 3, and band 509 would start at
                // 65661, past the end.
                if (first < last) MapRowsToWebCube(rows, first, last, PixelRow(first), Width);
            };
            std::vector<std::thread> helpers;
            helpers.reserve(static_cast<std::size_t>(bands - 1));
            for (int k = 1; k < bands; ++k) helpers.emplace_back(mapBand, k);
            // The calling thread maps the first band itself, hence one helper fewer than bands.
            mapBand(0);
            for (auto& helper : helpers) helper.join();
        } else {
            // Steps of 32 rows give regular progress. For 70 rows they start at 0, 32 and 64,
            // reporting 0, 46 and 91, and the last step maps 6 rows.
            for (int y = 0; y < height; y += 32) {
                ReportConverting(*this, psRunning, RoundedPercent(y, height));
                MapRowsToWebCube(rows, y, std::min(y + 32, height), PixelRow(y), Width);
            }
        }
    } catch (...) {
        ReportConverting(*this, psEnding, 0);
        throw;
    }
    ReportConverting(*this, psEnding, 100);
}
