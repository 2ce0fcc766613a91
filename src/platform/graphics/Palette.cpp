/*
 * Keeps logical palettes as heap objects behind raw pointers, counts the living ones and supplies
 * two fixed colour sets. CreatePalette and DeletePalette move the count; CopyPalette goes through
 * CreatePalette, so a copy is counted and must be deleted too. The lookups accept a null handle.
 * The fixed sets are returned as entries rather than handles, so a caller who needs a handle
 * passes them to CreatePalette.
 */
#include "platform/graphics/Palette.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {
// Atomic, so the count stays right when palettes are made and deleted on several threads; the
// palettes themselves have no lock.
std::atomic<int> livePalettes{0};

// The order matters: HalftonePaletteEntries splits this table after the tenth colour and puts the
// halves at opposite ends of its palette.
constexpr TPaletteEntry staticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
}  // namespace

HPALETTE CreatePalette(std::span<const TPaletteEntry> entries) {
    // The entries are copied, so the span need not outlive the call. The count rises after the
    // allocation, so a throwing one leaves it unchanged.
    auto* palette = new TLogPalette{{entries.begin(), entries.end()}};
    ++livePalettes;
    return palette;
}

HPALETTE CopyPalette(HPALETTE palette) {
    if (palette == nullptr) return nullptr;
    return CreatePalette(palette->Entries);
}

void DeletePalette(HPALETTE palette) {
    if (palette == nullptr) return;
    --livePalettes;
    delete palette;
}

int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* out) {
    if (palette == nullptr) return 0;
    const int size = static_cast<int>(palette->Entries.size());
    // The size query comes before the range check, so start and count are ignored when out is
    // null.
    if (out == nullptr) return size;
    if (start < 0 || start >= size || count <= 0) return 0;
    // Clips the run at the palette's end: 256 entries with start 250 and count 10 copy 6.
    const int n = std::min(count, size - start);
    std::copy_n(palette->Entries.begin() + start, n, out);
    return n;
}

int PaletteSize(HPALETTE palette) { return palette == nullptr ? 0 : static_cast<int>(palette->Entries.size()); }

int GetNearestPaletteIndex(HPALETTE palette, TColor color) {
    if (palette == nullptr || palette->Entries.empty()) return -1;
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < static_cast<int>(palette->Entries.size()); ++i) {
        const auto& e = palette->Entries[i];
        const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie. In the halftone palette black is
        // both entry 0 and entry 10, and 0 is returned.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

const std::vector<TPaletteEntry>& DefaultPaletteEntries() {
    static const std::vector<TPaletteEntry> entries(std::begin(staticColors), std::end(staticColors));
    return entries;
}

const std::vector<TPaletteEntry>& HalftonePaletteEntries() {
    // Built once, on the first call; the returned reference stays valid until the program's
    // statics are destroyed.
    static const std::vector<TPaletteEntry> entries = [] {
        std::vector<TPaletteEntry> e;
        e.reserve(256);
        e.insert(e.end(), staticColors, staticColors + 10);
        // A cube colour lands at index 10 + 36r + 6g + b, so pure red (5, 0, 0) is entry 190.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    e.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                 static_cast<std::uint8_t>(b * 51), 0});
        for (int i = 0; i < 20; ++i) {
            // The last step gives 8 + 12 * 19 = 236, which still fits the byte.
            const auto v = static_cast<std::uint8_t>(8 + 12 * i);
            e.push_back({v, v, v, 0});
        }
        e.insert(e.end(), staticColors + 10, staticColors + 20);
        return e;
    }();
    return entries;
}

namespace quarnet {
int LivePaletteCount() { return livePalettes.load(); }

std::vector<TRGBQuad> ToColorTable(std::span<const TPaletteEntry> entries) {
    std::vector<TRGBQuad> table;
    table.reserve(entries.size());
    // The quad stores blue first, so the channels swap places. peFlags is dropped, and a round
    // trip brings it back as 0.
    for (const auto& e : entries) table.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    return table;
}

std::vector<TPaletteEntry> ToPaletteEntries(std::span<const TRGBQuad> table) {
    std::vector<TPaletteEntry> entries;
    entries.reserve(table.size());
    for (const auto& q : table) entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    return entries;
}
}  // namespace quarnet
