// Logical palettes and their handles.
//
// A palette handle is created by CreatePalette (or CopyPalette, or one of the
// stock palettes) and belongs to whoever created it until DeletePalette. The
// live count lets tests check that code releases what it creates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics/Types.h"

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    friend constexpr bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

struct TLogPalette {
    std::vector<TPaletteEntry> Entries;
};

using HPALETTE = TLogPalette*;

HPALETTE CreatePalette(std::span<const TPaletteEntry> entries);
HPALETTE CopyPalette(HPALETTE palette);
void DeletePalette(HPALETTE palette);  // null is ignored
// Copies up to count entries from start into out; returns how many were
// copied. With out null, returns the palette's number of entries.
int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* out);
int PaletteSize(HPALETTE palette);
// Index of the entry closest to the colour (squared RGB distance, first wins).
int GetNearestPaletteIndex(HPALETTE palette, TColor color);

// The 20 static colours of the system palette: 0-9 then 246-255 of a
// 256-entry system palette, in that order.
const std::vector<TPaletteEntry>& DefaultPaletteEntries();
// Our fixed 256-entry halftone palette: entries 0-9 the first ten static
// colours, 10-225 the 6x6x6 cube (levels 0, 51, ..., 255, red slowest),
// 226-245 a grey ramp (steps of 12 from 8), 246-255 the last ten static
// colours.
const std::vector<TPaletteEntry>& HalftonePaletteEntries();

namespace quarnet {
int LivePaletteCount();
std::vector<TRGBQuad> ToColorTable(std::span<const TPaletteEntry> entries);
std::vector<TPaletteEntry> ToPaletteEntries(std::span<const TRGBQuad> table);
}  // namespace quarnet
