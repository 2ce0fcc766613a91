/*
 * Holds a picture in memory as one block of packed rows, at 1 to 32 bits per pixel, with a colour
 * table for the indexed formats and a palette handle built from it on demand. Pixel access meets
 * in ReadRowBGRA and WriteRowBGRA, which turn a stored row into four-byte blue, green, red, zero
 * groups and back; format conversion, masks and single-pixel access go through them. Reallocate
 * sizes the buffer but leaves format_ to its caller, so the format must be set separately. The
 * colour table and palette_ describe the same colours, so code that replaces one has to drop or
 * rebuild the other.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/Exceptions.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Stream.h"

namespace {
// Rounds a row up to a whole number of 32-bit words. Five pixels at 24 bits make 120 bits, (120 +
// 31) / 32 gives 4 words, so 16 bytes. The 64-bit arithmetic lets Reallocate see an oversized row
// before narrowing it to int.
std::int64_t RowBytesFor(int width, int bits) { return ((static_cast<std::int64_t>(width) * bits + 31) / 32) * 4; }

bool IsPaletted(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

// Maps colours to the nearest entry of a colour table, remembering answers:
// pictures repeat colours far more often than not.
class NearestIndex {
public:
    // Keeps a reference, so the table must outlive this object and must not change while it is in
    // use, or remembered answers go stale.
    explicit NearestIndex(const std::vector<TRGBQuad>& table) : table_(table) {}
    std::uint8_t operator()(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        const std::uint32_t key = b | (g << 8) | (r << 16);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        // Scans the whole table for the smallest squared distance. The strict comparison below
        // means that of equally near or duplicate entries the lowest index wins, and an empty
        // table yields 0.
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < static_cast<int>(table_.size()); ++i) {
            const int db = table_[i].rgbBlue - b, dg = table_[i].rgbGreen - g, dr = table_[i].rgbRed - r;
            const int d = db * db + dg * dg + dr * dr;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        const auto index = static_cast<std::uint8_t>(best);
        // Stops growing at 65536 colours to bound memory; later new colours are still answered,
        // just searched for each time.
        if (cache_.size() < (1u << 16)) cache_.emplace(key, index);
        return index;
    }

private:
    const std::vector<TRGBQuad>& table_;
    std::unordered_map<std::uint32_t, std::uint8_t> cache_;
};
}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    format_ = format;
    colorTable_ = quarnet::DefaultColorTable(format);
    // Passes keep as false because there are no earlier pixels; the new buffer starts zeroed,
    // which is index 0 in an indexed format.
    Reallocate(width, height, format, false);
}

TBitmap::~TBitmap() { DropPalette(); }

// Any format not listed counts as 32 bits, which matches the default branches of ReadRowBGRA and
// WriteRowBGRA. The three must agree, since this value decides the row length they index into.
int TBitmap::BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case pf1bit: return 1;
        case pf4bit: return 4;
        case pf8bit: return 8;
        case pf15bit:
        case pf16bit: return 16;
        case pf24bit: return 24;
        default: return 32;
    }
}

// Replaces the pixel buffer and the size fields together. Every check and the allocation come
// before the first member is changed, so a throw leaves the bitmap as it was. Old pixels survive
// only if keep is set and the format is unchanged, since bytes of another format would mean
// something else.
void TBitmap::Reallocate(int width, int height, TPixelFormat format, bool keep) {
    if (width < 0 || height < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
    // A row longer than an int can index cannot be handed out by ScanLine.
    const std::int64_t wideRowBytes = RowBytesFor(width, BitsPerPixel(format));
    if (wideRowBytes > std::numeric_limits<int>::max()) throw EOutOfResources("Out of system resources");
    const int rowBytes = static_cast<int>(wideRowBytes);
    const auto total = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height);
    // Caps the buffer at 2^34 bytes. A 65536 by 65536 picture at 32 bits is exactly at the cap and
    // passes; one more row throws.
    if (total > (std::uint64_t{1} << 34)) throw EOutOfResources("Out of system resources");
    // The vector zero-fills, and callers rely on it: CreateMask and the index copy in
    // SetPixelFormat only ever set bits.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(total));
    if (keep && !bits_.empty() && format == format_) {
        const int rows = std::min(height, height_);
        // Old and new rows may differ in length, so rows are copied one by one, up to the shorter
        // length, each from its own stride.
        const int bytes = std::min(rowBytes, rowBytes_);
        for (int y = 0; y < rows; ++y)
            std::memcpy(bits.data() + static_cast<std::size_t>(y) * rowBytes,
                        bits_.data() + static_cast<std::size_t>(y) * rowBytes_, bytes);
    }
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    rowBytes_ = rowBytes;
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    Reallocate(width, height, format_, true);
    Changed();
}

// Builds the result in a separate bitmap and moves it in at the end, because the old buffer,
// format and table are needed to read the source pixels until the last row is done.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_) return;
    TBitmap converted;
    converted.format_ = format;
    if (IsPaletted(format)) {
        // Keep a palette the caller set or the current table when it fits.
        std::vector<TRGBQuad> table;
        if (palette_ != nullptr)
            table = quarnet::ToColorTable(palette_->Entries);
        else if (IsPaletted(format_))
            table = colorTable_;
        // A table too large for the new format is replaced, not cut: 256 entries going to pf4bit
        // exceed 16, so the default table is used and pixels are matched to it by nearest colour.
        const std::size_t limit = std::size_t{1} << BitsPerPixel(format);
        if (table.empty() || table.size() > limit) table = quarnet::DefaultColorTable(format);
        converted.colorTable_ = std::move(table);
    }
    converted.Reallocate(width_, height_, format, false);
    if (IsPaletted(format) && IsPaletted(format_) && converted.colorTable_ == colorTable_) {
        // Same colours: the indices carry over (a duplicate colour keeps its own index).
        const int fromBits = BitsPerPixel(format_), toBits = BitsPerPixel(format);
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* in = ScanLine(y);
            std::uint8_t* out = converted.ScanLine(y);
            for (int x = 0; x < width_; ++x) {
                // Unpacks one index; the leftmost pixel sits in the highest bits. At 4 bits, x = 5
                // is the low half of byte 2.
                unsigned index;
                if (fromBits == 8)
                    index = in[x];
                else if (fromBits == 4)
                    index = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
                else
                    index = (in[x >> 3] >> (7 - (x & 7))) & 1;
                if (toBits == 8)
                    out[x] = static_cast<std::uint8_t>(index);
                else if (toBits == 4)
                    out[x >> 1] |= static_cast<std::uint8_t>((index & 0x0F) << ((x & 1) ? 0 : 4));
                else if (index & 1)
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    } else {
        // Goes through full colour one row at a time, so a single row buffer of four bytes per
        // pixel serves the whole picture.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 4);
        for (int y = 0; y < height_; ++y) {
            quarnet::ReadRowBGRA(*this, y, 0, width_, row.data());
            quarnet::WriteRowBGRA(converted, y, 0, width_, row.data());
        }
    }
    bits_ = std::move(converted.bits_);
    rowBytes_ = converted.rowBytes_;
    format_ = format;
    if (IsPaletted(format)) {
        colorTable_ = std::move(converted.colorTable_);
        // A palette the caller set is kept; a derived one is rebuilt on demand.
    } else {
        colorTable_.clear();
    }
    Changed();
}

// Row 0 is at the start of the buffer. The pointer stays good only until bits_ is replaced, as by
// SetSize, SetPixelFormat or Assign.
std::uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return bits_.data() + static_cast<std::size_t>(row) * rowBytes_;
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return bits_.data() + static_cast<std::size_t>(row) * rowBytes_;
}

// Changes what the indices mean without touching the pixels. For indexed formats the table is cut
// to what an index can reach, 16 entries at 4 bits. The palette is dropped so that GetPalette
// builds a new one from this table.
void TBitmap::SetColorTable(std::vector<TRGBQuad> table) {
    if (IsPaletted(format_)) {
        const std::size_t limit = std::size_t{1} << BitsPerPixel(format_);
        if (table.size() > limit) table.resize(limit);
    }
    colorTable_ = std::move(table);
    DropPalette();
    Changed();
}

// Creates the handle on first request and keeps it in palette_. The bitmap still owns it and
// deletes it in DropPalette; a caller that wants to own it uses ReleasePalette.
HPALETTE TBitmap::GetPalette() const {
    if (palette_ == nullptr && IsPaletted(format_) && !colorTable_.empty())
        palette_ = CreatePalette(quarnet::ToPaletteEntries(colorTable_));
    return palette_;
}

// Takes ownership of the handle. The early return matters: without it, passing the current handle
// would delete it and then store it again. In a format without indices the palette is just held,
// and SetPixelFormat uses it if the bitmap later becomes indexed.
void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == palette_) return;
    DropPalette();
    palette_ = palette;
    if (palette != nullptr && IsPaletted(format_)) {
        auto table = quarnet::ToColorTable(palette->Entries);
        const std::size_t limit = std::size_t{1} << BitsPerPixel(format_);
        if (table.size() > limit) table.resize(limit);
        colorTable_ = std::move(table);
    }
    Changed();
}

// Hands the handle to the caller, who must then delete it. The colour table stays, so an indexed
// bitmap makes a fresh palette at the next GetPalette.
HPALETTE TBitmap::ReleasePalette() { return std::exchange(palette_, nullptr); }

void TBitmap::DropPalette() const {
    DeletePalette(palette_);
    palette_ = nullptr;
}

// A fixed colour wins; otherwise the first pixel of the last row decides, so the answer can change
// as the picture does. The empty check must come before the pixel is read.
TColor TBitmap::GetTransparentColor() const {
    if (TransparentMode == tmFixed && transparentColor_ != clDefault) return transparentColor_;
    if (GetEmpty()) return clDefault;
    return GetPixel(0, height_ - 1);
}

// Passing clDefault clears a fixed colour and returns to reading it from the picture.
void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    TransparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

// Returns a 1-bit bitmap of the same size, owned by the caller, with white where the pixel equals
// the colour and black elsewhere. The match is exact on expanded values: a 5-bit red of 12 reads
// as 99 and 13 as 107, so a red of 100 matches nothing in a 16-bit picture.
std::unique_ptr<TBitmap> TBitmap::CreateMask(TColor color) const {
    auto mask = std::make_unique<TBitmap>(width_, height_, pf1bit);
    mask->SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 4);
    const std::uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    for (int y = 0; y < height_; ++y) {
        quarnet::ReadRowBGRA(*this, y, 0, width_, row.data());
        std::uint8_t* out = mask->ScanLine(y);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
            // The highest bit is the leftmost pixel: x = 10 sets 0x20 in byte 1.
            if (p[0] == b && p[1] == g && p[2] == r) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return mask;
}

// Outside the picture this returns clNone, where ScanLine would throw.
TColor TBitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
    std::uint8_t p[4];
    quarnet::ReadRowBGRA(*this, y, x, 1, p);
    return RGB(p[2], p[1], p[0]);
}

// Coordinates outside the picture are ignored. In an indexed format the nearest table colour is
// stored, so GetPixel may return a different colour from the one set.
void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::uint8_t p[4] = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
    quarnet::WriteRowBGRA(*this, y, x, 1, p);
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void TBitmap::LoadFromStream(TStream& stream) {
    quarnet::ReadBMP(stream, *this);
    Changed();
}

void TBitmap::SaveToStream(TStream& stream) { quarnet::WriteBMP(*this, stream); }

void TBitmap::Assign(const TGraphic& source) {
    // Needed because the branch below deletes this bitmap's palette before copying the source's;
    // on itself that would lose it.
    if (&source == this) return;
    if (const auto* other = dynamic_cast<const TBitmap*>(&source)) {
        DropPalette();
        width_ = other->width_;
        height_ = other->height_;
        format_ = other->format_;
        rowBytes_ = other->rowBytes_;
        bits_ = other->bits_;
        colorTable_ = other->colorTable_;
        // Each bitmap deletes its own handle, so the handle is duplicated, not shared. If the
        // source has none, palette_ stays null and is built when asked for.
        if (other->palette_ != nullptr) palette_ = CopyPalette(other->palette_);
        transparentColor_ = other->transparentColor_;
        TransparentMode = other->TransparentMode;
        HandleType = other->HandleType;
        SetTransparent(other->GetTransparent());
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::AssignTo(TGraphic& dest) const { TGraphic::AssignTo(dest); }

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    quarnet::StretchBitmap(*this, canvas.Bitmap(), rect, canvas.ClipRect());
}

// Exchanges contents without copying pixels or calling Changed. The canvas stays behind, since
// each one was built on its own bitmap object.
void TBitmap::Swap(TBitmap& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(format_, other.format_);
    std::swap(rowBytes_, other.rowBytes_);
    std::swap(bits_, other.bits_);
    std::swap(colorTable_, other.colorTable_);
    std::swap(palette_, other.palette_);
    std::swap(transparentColor_, other.transparentColor_);
    std::swap(TransparentMode, other.TransparentMode);
}

namespace quarnet {
std::vector<TRGBQuad> DefaultColorTable(TPixelFormat format) {
    switch (format) {
        case pf1bit: return {{0, 0, 0, 0}, {255, 255, 255, 0}};
        case pf4bit: {
            // Sixteen colours come from the first eight and last eight entries of the default
            // palette, in that order.
            const auto& stat = DefaultPaletteEntries();
            std::vector<TPaletteEntry> vga(stat.begin(), stat.begin() + 8);
            vga.insert(vga.end(), stat.end() - 8, stat.end());
            return ToColorTable(vga);
        }
        case pf8bit: return ToColorTable(HalftonePaletteEntries());
        default: return {};
    }
}

// Expands count pixels starting at column x into out, which needs 4 * count bytes. Only the row is
// checked, by ScanLine; the caller must keep x and x + count within the width.
void ReadRowBGRA(const TBitmap& bitmap, int row, int x, int count, std::uint8_t* out) {
    const std::uint8_t* line = bitmap.ScanLine(row);
    const auto& table = bitmap.ColorTable();
    auto fromTable = [&](unsigned index, std::uint8_t* p) {
        // A pixel may hold an index past the end of a short table; it reads as black instead of
        // running off the table.
        if (index < table.size()) {
            p[0] = table[index].rgbBlue;
            p[1] = table[index].rgbGreen;
            p[2] = table[index].rgbRed;
        } else {
            p[0] = p[1] = p[2] = 0;
        }
        p[3] = 0;
    };
    switch (bitmap.GetPixelFormat()) {
        case pf1bit:
            // The counter is wider than int because a 1-bit row can have so many pixels that 4 * i
            // would overflow an int.
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                const std::ptrdiff_t c = x + i;
                fromTable((line[c >> 3] >> (7 - (c & 7))) & 1, out + 4 * i);
            }
            return;
        case pf4bit:
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                const std::ptrdiff_t c = x + i;
                fromTable((c & 1) ? (line[c >> 1] & 0x0F) : (line[c >> 1] >> 4), out + 4 * i);
            }
            return;
        case pf8bit:
            for (std::ptrdiff_t i = 0; i < count; ++i) fromTable(line[x + i], out + 4 * i);
            return;
        case pf15bit:
        case pf16bit: {
            const bool is565 = bitmap.GetPixelFormat() == pf16bit;
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                // The pixel is stored low byte first and assembled by hand, so the result does not
                // depend on the machine's byte order.
                const unsigned v = line[2 * (x + i)] | (line[2 * (x + i) + 1] << 8);
                unsigned b = v & 0x1F, g, r;
                if (is565) {
                    g = (v >> 5) & 0x3F;
                    r = (v >> 11) & 0x1F;
                    // Repeating the top bits in the low ones stretches the range fully: 63 becomes
                    // 252 | 3 = 255 and 0 stays 0. A plain shift would leave white at 252.
                    out[4 * i + 1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
                } else {
                    g = (v >> 5) & 0x1F;
                    r = (v >> 10) & 0x1F;
                    out[4 * i + 1] = static_cast<std::uint8_t>((g << 3) | (g >> 2));
                }
                out[4 * i] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
                out[4 * i + 2] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
                out[4 * i + 3] = 0;
            }
            return;
        }
        case pf24bit:
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                const std::uint8_t* p = line + 3 * (x + i);
                out[4 * i] = p[0];
                out[4 * i + 1] = p[1];
                out[4 * i + 2] = p[2];
                out[4 * i + 3] = 0;
            }
            return;
        default:
            // Copies the fourth byte as stored, whereas the other formats set it to zero.
            std::memcpy(out, line + 4 * static_cast<std::ptrdiff_t>(x), static_cast<std::size_t>(count) * 4);
            return;
    }
}

// The reverse of ReadRowBGRA, with the same duty on the caller to keep the columns in range. The
// fourth input byte is ignored in every format.
void WriteRowBGRA(TBitmap& bitmap, int row, int x, int count, const std::uint8_t* in) {
    std::uint8_t* line = bitmap.ScanLine(row);
    switch (bitmap.GetPixelFormat()) {
        case pf1bit:
        case pf4bit:
        case pf8bit: {
            // Lives for one call, so remembered colours help within a row and the table cannot
            // change underneath them.
            NearestIndex nearest(bitmap.ColorTable());
            const TPixelFormat f = bitmap.GetPixelFormat();
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                const std::uint8_t* p = in + 4 * i;
                const std::uint8_t index = bitmap.ColorTable().empty() ? 0 : nearest(p[0], p[1], p[2]);
                const std::ptrdiff_t c = x + i;
                if (f == pf8bit) {
                    line[c] = index;
                } else if (f == pf4bit) {
                    std::uint8_t& byte = line[c >> 1];
                    // Two pixels share the byte, so the other half is kept: writing index 5 at an
                    // odd column turns 0xA3 into 0xA5.
                    byte = (c & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F))
                                   : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
                } else {
                    const auto bit = static_cast<std::uint8_t>(0x80 >> (c & 7));
                    // Clears the bit as well as setting it, so rows that already hold pixels can
                    // be overwritten.
                    line[c >> 3] = (index & 1) ? (line[c >> 3] | bit) : (line[c >> 3] & ~bit);
                }
            }
            return;
        }
        case pf15bit:
        case pf16bit: {
            const bool is565 = bitmap.GetPixelFormat() == pf16bit;
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                const std::uint8_t* p = in + 4 * i;
                // Low bits are cut off, not rounded. In 5-6-5, blue 255, green 128, red 0 gives 31
                // | 32 << 5 = 0x041F, stored as 1F 04; a red of 100 is kept as 12 and reads back
                // as 99.
                unsigned v = is565 ? ((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3)
                                   : ((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3);
                line[2 * (x + i)] = static_cast<std::uint8_t>(v & 0xFF);
                line[2 * (x + i) + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            return;
        }
        case pf24bit:
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                std::uint8_t* p = line + 3 * (x + i);
                p[0] = in[4 * i];
                p[1] = in[4 * i + 1];
                p[2] = in[4 * i + 2];
            }
            return;
        default:
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                std::uint8_t* p = line + 4 * (x + i);
                p[0] = in[4 * i];
                p[1] = in[4 * i + 1];
                p[2] = in[4 * i + 2];
                p[3] = 0;
            }
            return;
    }
}
}  // namespace quarnet
