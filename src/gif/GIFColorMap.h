// A GIF colour table: the screen's global table and a frame's local one.
//
// Defined in GIFColorMap.cpp (reading side): construction, Reserve, Reset,
// LoadFromStream, ColorAt, CreatePaletteHandle, Assign, TableBits and the
// ColorsChanged and ReportWarning overrides.
// Defined with the writer (GIFWriter.cpp): SaveToStream.
// Defined with the import (GIFImport.cpp): AppendColor, FindColor,
// FindOrAppend, RemoveAt, LoadFromPalette, LoadFromQuads, LoadFromDIBTable,
// SortByUse, and the CountUsage, RemapPixels and TrySortByUse overrides.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/GIFTypes.h"
#include "platform/graphics/Palette.h"

class TStream;
class TGIFHeader;
class TGIFSubImage;

class TGIFColorMap {
public:
    TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;
    // Ends with ColorsChanged (the subclasses call it from their destructors,
    // since the owner's view is gone by the time this one runs).
    virtual ~TGIFColorMap() = default;

    // Storage, kept as the file holds it. Invariant: Entries.size() is
    // 3 * Capacity; Count <= Capacity <= 256.
    std::vector<std::uint8_t> Entries;  // red, green, blue per entry
    int Count = 0;
    int Capacity = 0;
    // Ordered by importance; cleared by every change, set only by SortByUse.
    bool IsSorted = false;

    // Grows only: 16 entries for n <= 16, else n rounded up to 32s, at most 256.
    void Reserve(int n);
    // Frees the buffer and zeroes Count, Capacity and IsSorted (no ColorsChanged).
    void Reset();
    // Reset, Reserve(count), then exactly 3 * count bytes; IsSorted stays false.
    void LoadFromStream(TStream& stream, int count);
    void SaveToStream(TStream& stream) const;

    // The entry as a class-library colour (red in the low byte). An index
    // outside the table warns "Invalid color index" and answers entry 0; an
    // empty table raises "Color table is empty".
    TColor ColorAt(int index);
    // Null when empty; else a palette of Count entries with PC_NOCOLLAPSE.
    HPALETTE CreatePaletteHandle() const;
    // Copies capacity, count, sort flag and entries; ends with ColorsChanged.
    void Assign(const TGIFColorMap& source);

    // Index of the new entry; raises "Color table overflow" at 256 entries.
    int AppendColor(TColor color);
    // Exact match; -1 when absent.
    int FindColor(TColor color) const;
    int FindOrAppend(TColor color);
    void RemoveAt(int index);
    void LoadFromPalette(HPALETTE palette);
    // n entries of 4 bytes: blue, green, red, reserved.
    void LoadFromQuads(const std::uint8_t* quads, int n);
    // The colour table of an 8-bit or smaller bitmap (at most 256 entries).
    void LoadFromDIBTable(const std::vector<TRGBQuad>& table);
    void SortByUse();
    // 0 for n = 0, else the smallest b >= 1 with 2^b >= n.
    static int TableBits(int n);

    virtual void ReportWarning(int severity, const std::string& message) = 0;
    // histogram[i] += number of pixels of index i that use this table.
    virtual void CountUsage(std::array<int, 256>& histogram) = 0;
    // Every pixel using this table p becomes translation[p].
    virtual void RemapPixels(const std::array<std::uint8_t, 256>& translation) = 0;
    virtual bool TrySortByUse() = 0;
    virtual void ColorsChanged() = 0;

    static constexpr int MaxColors = 256;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* owner) : OwnerHeader(owner) {}
    ~TGIFGlobalColorMap() override;
    TGIFHeader* OwnerHeader;

    void ReportWarning(int severity, const std::string& message) override;
    void CountUsage(std::array<int, 256>& histogram) override;
    void RemapPixels(const std::array<std::uint8_t, 256>& translation) override;
    bool TrySortByUse() override;
    // Drops the image's palette and rendered bitmap.
    void ColorsChanged() override;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* owner) : OwnerFrame(owner) {}
    ~TGIFLocalColorMap() override;
    TGIFSubImage* OwnerFrame;

    void ReportWarning(int severity, const std::string& message) override;
    void CountUsage(std::array<int, 256>& histogram) override;
    void RemapPixels(const std::array<std::uint8_t, 256>& translation) override;
    bool TrySortByUse() override;
    // Drops the frame's palette.
    void ColorsChanged() override;
};
