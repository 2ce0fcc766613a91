/*
 * Keeps a GIF colour table as packed three-byte entries, fills it from a stream and hands it out
 * as single colours or a system palette. Space is reserved ahead of use, so reads go by Count, not
 * by the buffer's size. Assign and both subclass destructors end in ColorsChanged, which makes the
 * owner drop what it derived from the old colours; loading and resetting do not call it.
 */
#include "gif/GIFColorMap.h"

#include <algorithm>

#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

namespace {
// PC_NOCOLLAPSE: each entry gets a slot of its own in the system palette.
constexpr std::uint8_t NoCollapse = 4;
}  // namespace

void TGIFColorMap::Reserve(int n) {
    if (n <= Capacity) return;
    // 17 gives 48 / 32 * 32 = 32, and 250 gives 256. Requests above MaxColors are cut to 256, so a
    // caller cannot take n entries for granted.
    int capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
    capacity = std::min(capacity, MaxColors);
    if (capacity <= Capacity) return;
    Entries.resize(static_cast<std::size_t>(capacity) * 3, 0);
    Capacity = capacity;
}

void TGIFColorMap::Reset() {
    Entries.clear();
    Entries.shrink_to_fit();
    Count = 0;
    Capacity = 0;
    IsSorted = false;
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
    Reset();
    count = std::clamp(count, 0, MaxColors);
    Reserve(count);
    ReadExact(stream, Entries.data(), static_cast<std::int64_t>(count) * 3);
    // Set last: if the read throws, the table still counts as empty.
    Count = count;
}

TColor TGIFColorMap::ColorAt(int index) {
    if (index < 0 || index >= Count) {
        ReportWarning(1, sInvalidColorIndex);
        // Entry 0 can stand in for a bad index only if it exists, so this check must precede the
        // fallback.
        if (Count == 0) RaiseGIFError(sColorTableEmpty);
        index = 0;
    }
    const std::uint8_t* entry = &Entries[static_cast<std::size_t>(index) * 3];
    return RGB(entry[0], entry[1], entry[2]);
}

HPALETTE TGIFColorMap::CreatePaletteHandle() const {
    if (Count == 0) return nullptr;
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        const std::uint8_t* entry = &Entries[static_cast<std::size_t>(i) * 3];
        entries[static_cast<std::size_t>(i)] = TPaletteEntry{entry[0], entry[1], entry[2], NoCollapse};
    }
    return CreatePalette(entries);
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
    if (&source != this) {
        Entries = source.Entries;
        Capacity = source.Capacity;
        Count = source.Count;
        IsSorted = source.IsSorted;
    }
    ColorsChanged();
}

int TGIFColorMap::TableBits(int n) {
    if (n <= 0) return 0;
    // Starts at 1, so a single colour still takes one bit; 5 colours step through 2 and 4 to 8,
    // giving 3.
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// --- Global table

TGIFGlobalColorMap::~TGIFGlobalColorMap() { ColorsChanged(); }

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
    if (OwnerHeader != nullptr && OwnerHeader->Image != nullptr)
        OwnerHeader->Image->ReportWarning(this, severity, message);
}

void TGIFGlobalColorMap::ColorsChanged() {
    // The header clears OwnerHeader before its image goes away.
    if (OwnerHeader == nullptr || OwnerHeader->Image == nullptr) return;
    OwnerHeader->Image->SetPalette(nullptr);
    OwnerHeader->Image->DropBitmapCache();
}

// --- Local table

TGIFLocalColorMap::~TGIFLocalColorMap() { ColorsChanged(); }

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
    // Without a frame or image to report to, the warning is dropped silently.
    if (OwnerFrame != nullptr && OwnerFrame->Image != nullptr)
        OwnerFrame->Image->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::ColorsChanged() {
    if (OwnerFrame == nullptr) return;
    OwnerFrame->SetFramePalette(nullptr);
}
