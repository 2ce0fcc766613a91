#include "gif/GIFEncoder.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "gif/GIFMessages.h"
#include "gif/GIFTypes.h"
#include "platform/Exceptions.h"

using namespace quarnet::gif;

// --- streams ---------------------------------------------------------------

std::int64_t TGIFStream::Read(void*, std::int64_t) { throw Exception(sInvalidStreamOperation); }
std::int64_t TGIFStream::Write(const void*, std::int64_t) { throw Exception(sInvalidStreamOperation); }
std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) { throw Exception(sInvalidStreamOperation); }

TGIFWriter::~TGIFWriter() {
    // On the error road the stream is abandoned anyway; never raise here.
    if (!dirty_ || std::uncaught_exceptions() > 0) return;
    try {
        FlushBlock();
    } catch (...) {
    }
}

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto room = static_cast<std::int64_t>(256 - FillCount);
        const auto n = std::min(room, count - done);
        std::memcpy(Buffer.data() + FillCount, bytes + done, static_cast<std::size_t>(n));
        FillCount += static_cast<int>(n);
        done += n;
        dirty_ = true;
        if (FillCount == 256) FlushBlock();
    }
    return count;
}

void TGIFWriter::FlushBlock() {
    Buffer[0] = static_cast<std::uint8_t>(FillCount - 1);
    Target.WriteBuffer(Buffer.data(), FillCount);
    FillCount = 1;
    dirty_ = false;
}

void TGIFWriter::Close() {
    if (dirty_) FlushBlock();
}

// --- string table ----------------------------------------------------------

void THashTable::Insert(std::uint32_t key, std::uint16_t code) {
    int slot = Hash(key);
    while (!IsEmpty(slots_[static_cast<std::size_t>(slot)])) slot = NextSlot(slot);
    slots_[static_cast<std::size_t>(slot)] = (key << 12) | code;
}

std::uint16_t THashTable::Lookup(std::uint32_t key) const {
    int slot = Hash(key);
    for (;;) {
        const std::uint32_t value = slots_[static_cast<std::size_t>(slot)];
        if (IsEmpty(value)) return Absent;
        if ((value >> 12) == key) return static_cast<std::uint16_t>(value & 0xFFF);
        slot = NextSlot(slot);
    }
}

// --- encoder base ----------------------------------------------------------

TGIFEncoder::~TGIFEncoder() = default;

void TGIFEncoder::EncodeFrame(TStream& stream, int minCodeSize, int width, int height, bool interlaced,
                              const std::uint8_t* data, int colorLimit) {
    Stream = &stream;
    Width = width;
    Height = height;
    Interlaced = interlaced;
    Data = data;
    ColorLimit = colorLimit;
    MinCodeSize = static_cast<std::uint8_t>(std::max(minCodeSize, 2));

    stream.WriteBuffer(&MinCodeSize, 1);

    StartWidth = MinCodeSize + 1;
    CodeWidth = StartWidth;
    WidthLimit = static_cast<std::uint16_t>((1 << CodeWidth) - 1);
    ClearCode = static_cast<std::uint16_t>(1 << MinCodeSize);
    EndCode = static_cast<std::uint16_t>(ClearCode + 1);
    FirstCode = static_cast<std::uint16_t>(ClearCode + 2);
    BitBucket = 0;
    BitCount = 0;

    PixelsLeft = interlaced ? width : static_cast<std::int64_t>(width) * height;
    Row = 0;
    Pass = 0;
    Cursor = data;

    Writer = std::make_unique<TGIFWriter>(stream);
    if (data != nullptr && width > 0 && height > 0) CompressPixels();
    EmitCode(EndCode);
    Writer->Close();
    Writer.reset();

    const std::uint8_t terminator = 0;
    stream.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) { PackCode(code); }

void TGIFEncoder::EmitClear() {
    ResetPending = true;
    EmitCode(ClearCode);
}

int TGIFEncoder::TakePixel() {
    const int c = *Cursor++;
    if (c >= ColorLimit) throw GIFException(sColorNotInTable);
    return c;
}

bool TGIFEncoder::NextSpan(const std::uint8_t*& begin, const std::uint8_t*& end) {
    // The same order NextPixel walks: first call the whole image (or row 0),
    // then the following interlaced rows.
    if (begin == nullptr) {
        begin = Cursor;
        end = Cursor + PixelsLeft;
        return true;
    }
    if (!Interlaced) return false;
    if (!NextInterlacedRow()) return false;
    begin = Cursor;
    end = Cursor + Width;
    return true;
}

bool TGIFEncoder::NextInterlacedRow() {
    // Rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, 5, ...
    struct PassStep {
        int Start;
        int Step;
    };
    static constexpr PassStep passes[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    PixelsLeft = Width;
    Row += passes[Pass].Step;
    // A pass with no row inside a short frame is skipped, not taken as the end.
    while (Row >= Height) {
        if (Pass == 3) return false;
        ++Pass;
        Row = passes[Pass].Start;
    }
    Cursor = Data + static_cast<std::size_t>(Row) * static_cast<std::size_t>(Width);
    return true;
}

// --- LZW -------------------------------------------------------------------

TLZWEncoder::TLZWEncoder() = default;
TLZWEncoder::~TLZWEncoder() = default;

// The test runs after the code has been packed, so a code goes out at the
// width in force when it was emitted.
void TLZWEncoder::EmitCode(int code) { EmitLZW(code); }

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    HashTable->Clear();
    ChildCache->fill(0xFFFFFFFFu);
    PairCache->fill(0xFFFFFFFFu);
    NextCode = static_cast<std::int16_t>(ClearCode + 2);
}

void TLZWEncoder::CompressPixels() {
    HashTable = std::make_unique<THashTable>();
    ChildCache = std::make_unique<std::array<std::uint32_t, 4096>>();
    PairCache = std::make_unique<std::array<std::uint32_t, 4096>>();
    THashTable& table = *HashTable;
    std::array<std::uint32_t, 4096>& cache = *ChildCache;
    std::array<std::uint32_t, 4096>& pairs = *PairCache;
    EmitClear();
    const int limit = ColorLimit;
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    NextSpan(p, end);
    int prefix = *p++;
    if (prefix >= limit) RaiseGIFError(sColorNotInTable);
    // The string that grew by one pixel last (from, pixel), to learn pairs:
    // -1 when the last pixel started a string.
    int before = -1;
    int beforePixel = 0;
    // The pixel loop works on whole stretches of pixels; the codes it emits
    // go through the same EmitCode as every other code.
    for (;;) {
        while (p != end) {
            if (end - p >= 2) {
                // Two pixels at once where they went the same way before.
                const std::uint32_t two = pairs[static_cast<std::size_t>(prefix)];
                const std::uint32_t want = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16;
                if ((two & 0xFFFF0000u) == want && (two & 0xFFFF) != 0xFFFF) {
                    if (p[0] >= limit || p[1] >= limit) RaiseGIFError(sColorNotInTable);
                    p += 2;
                    prefix = static_cast<int>(two & 0xFFFF);
                    before = -1;
                    continue;
                }
            }
            const int c = *p++;
            if (c >= limit) RaiseGIFError(sColorNotInTable);
            const std::uint32_t known = cache[static_cast<std::size_t>(prefix)];
            int next;
            if ((known >> 16) == static_cast<std::uint32_t>(c)) {
                next = static_cast<int>(known & 0xFFFF);
            } else {
                const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(c);
                int slot;
                const std::uint16_t code = table.Find(key, slot);
                if (code == THashTable::Absent) {
                    EmitLZW(prefix);
                    if (NextCode >= 4095) {
                        TLZWEncoder::EmitClear();  // the table is full: codes 4095 and up are never assigned
                    } else {
                        table.StoreAt(slot, key, static_cast<std::uint16_t>(NextCode));
                        cache[static_cast<std::size_t>(prefix)] =
                            (static_cast<std::uint32_t>(c) << 16) | static_cast<std::uint32_t>(NextCode);
                        ++NextCode;
                    }
                    prefix = c;
                    before = -1;
                    continue;
                }
                cache[static_cast<std::size_t>(prefix)] = (static_cast<std::uint32_t>(c) << 16) | code;
                next = code;
            }
            if (before >= 0)
                pairs[static_cast<std::size_t>(before)] = static_cast<std::uint32_t>(beforePixel) << 24 |
                                                          static_cast<std::uint32_t>(c) << 16 |
                                                          static_cast<std::uint32_t>(next);
            before = prefix;
            beforePixel = c;
            prefix = next;
        }
        if (!NextSpan(p, end)) break;
    }
    Prefix = static_cast<std::int16_t>(prefix);
    EmitLZW(Prefix);
    HashTable.reset();
    ChildCache.reset();
    PairCache.reset();
}

// --- run-length ------------------------------------------------------------

void TRLEEncoder::Emit(int code) {
    TGIFEncoder::EmitCode(code);
    // What the decoder does with the code: the first after a clear defines
    // nothing, every other one the next free entry, and the width grows when
    // the free entry reaches the limit.
    if (afterClear_) {
        afterClear_ = false;
        return;
    }
    if (slot_ > 4095) return;
    ++slot_;
    if (slot_ >= limit_ && limit_ <= 4095) {
        limit_ *= 2;
        ++CodeWidth;
    }
}

void TRLEEncoder::Clear() {
    TGIFEncoder::EmitClear();
    ResetPending = false;
    CodeWidth = StartWidth;
    slot_ = FirstCode;
    limit_ = 2 * ClearCode;
    afterClear_ = true;
    runCodesKnown_ = 0;
}

void TRLEEncoder::EncodeRun(int color, std::int64_t count) {
    // Leave room for the run's own string codes in the table.
    if (!afterClear_ && slot_ >= 4094) Clear();
    Emit(color);
    --count;
    runCodes_[1] = color;
    runCodesKnown_ = 1;
    while (count > 0) {
        const int next = runCodesKnown_ + 1;
        if (count >= next && !afterClear_ && slot_ <= 4095) {
            // The code being defined right now: the previous string (the run
            // so far) plus its first pixel, one pixel longer.
            const int code = slot_;
            Emit(code);
            runCodes_[static_cast<std::size_t>(next)] = code;
            runCodesKnown_ = next;
            count -= next;
            continue;
        }
        const int length = static_cast<int>(std::min<std::int64_t>(count, runCodesKnown_));
        Emit(runCodes_[static_cast<std::size_t>(length)]);
        count -= length;
    }
}

void TRLEEncoder::CompressPixels() {
    Clear();
    int color = TakePixel();
    std::int64_t count = 1;
    while (NextPixel()) {
        const int c = TakePixel();
        if (c == color) {
            ++count;
            continue;
        }
        EncodeRun(color, count);
        color = c;
        count = 1;
    }
    EncodeRun(color, count);
}
