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
    // The jump tables' entries die with the generation; when the counter
    // would run out of its 20 bits, the tables start again empty.
    if (++JumpGeneration == (1u << 20)) {
        Jump4->fill({0, 0});
        Jump8->fill({0, 0});
        JumpGeneration = 1;
    }
    NextCode = static_cast<std::int16_t>(ClearCode + 2);
}

namespace {
// The slot of a jump table for a string's pixels.
std::size_t JumpSlot(std::uint64_t pixels) { return static_cast<std::size_t>((pixels * 0x9E3779B97F4A7C15ull) >> 52); }
}  // namespace

// Inlined into CompressPixels: as a function of its own the loop came out
// slower even without the jumps.
template <bool Jumps>
__attribute__((always_inline)) inline const std::uint8_t* TLZWEncoder::CodeStretch(const std::uint8_t* p,
                                                                                   const std::uint8_t* const end,
                                                                                   TLoopState& state) {
    THashTable& table = *HashTable;
    std::array<std::uint32_t, 4096>& cache = *ChildCache;
    std::array<std::uint32_t, 4096>& pairs = *PairCache;
    const int limit = ColorLimit;
    int prefix = state.Prefix;
    int before = state.Before;
    int beforePixel = state.BeforePixel;
    const std::uint8_t* matchStart = state.MatchStart;
    int codesLeft = state.CodesLeft;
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
                    if constexpr (Jumps) {
                        // The new string is the pixels from matchStart up to c.
                        const std::ptrdiff_t length = matchStart != nullptr ? p - matchStart : 0;
                        if (length == 4 || length == 8) {
                            std::uint64_t pixels = 0;
                            std::memcpy(&pixels, matchStart, static_cast<std::size_t>(length));
                            TJumpTable& jumps = length == 4 ? *Jump4 : *Jump8;
                            jumps[JumpSlot(pixels)] = {pixels,
                                                       JumpGeneration << 12 | static_cast<std::uint32_t>(NextCode)};
                        }
                    }
                    ++NextCode;
                }
                prefix = c;
                before = -1;
                if constexpr (Jumps) matchStart = p - 1;  // a new string starts at c
                if (--codesLeft == 0) break;
                if constexpr (Jumps) {
                    // Its first eight or four pixels may name a code
                    // already. (Those pixels equal a string's that were
                    // checked against the colour table when it was made.)
                    if (end - matchStart >= 8) {
                        std::uint64_t pixels;
                        std::memcpy(&pixels, matchStart, 8);
                        const TJumpEntry& eight = (*Jump8)[JumpSlot(pixels)];
                        if (eight.Pixels == pixels && (eight.Tag >> 12) == JumpGeneration) {
                            prefix = static_cast<int>(eight.Tag & 0xFFF);
                            p = matchStart + 8;
                            continue;
                        }
                        pixels &= 0xFFFFFFFFu;
                        const TJumpEntry& four = (*Jump4)[JumpSlot(pixels)];
                        if (four.Pixels == pixels && (four.Tag >> 12) == JumpGeneration) {
                            prefix = static_cast<int>(four.Tag & 0xFFF);
                            p = matchStart + 4;
                            continue;
                        }
                    }
                }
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
    state.Prefix = prefix;
    state.Before = before;
    state.BeforePixel = beforePixel;
    state.MatchStart = matchStart;
    state.CodesLeft = codesLeft;
    return p;
}

void TLZWEncoder::CompressPixels() {
    HashTable = std::make_unique<THashTable>();
    ChildCache = std::make_unique<std::array<std::uint32_t, 4096>>();
    PairCache = std::make_unique<std::array<std::uint32_t, 4096>>();
    Jump4 = std::make_unique<TJumpTable>();
    Jump8 = std::make_unique<TJumpTable>();
    JumpGeneration = 1;
    EmitClear();
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    NextSpan(p, end);
    TLoopState state;
    state.Prefix = *p++;
    if (state.Prefix >= ColorLimit) RaiseGIFError(sColorNotInTable);
    // The loop works on whole stretches of pixels, in windows of codes;
    // after each full window the strings' mean length says whether the
    // next one runs with the jumps. The codes it emits go through the same
    // EmitCode as every other code.
    // A window runs on over the short rows of an interlaced frame.
    constexpr int Window = 1024;
    bool jumps = true;
    state.CodesLeft = Window;
    std::ptrdiff_t windowPixels = 0;
    for (;;) {
        while (p != end) {
            const std::uint8_t* const from = p;
            p = jumps ? CodeStretch<true>(p, end, state) : CodeStretch<false>(p, end, state);
            windowPixels += p - from;
            if (state.CodesLeft != 0) continue;  // the stretch ended first
            const bool longStrings = windowPixels >= 4 * std::ptrdiff_t{Window};
            if (longStrings != jumps) {
                jumps = longStrings;
                state.MatchStart = nullptr;  // not followed without the jumps
            }
            state.CodesLeft = Window;
            windowPixels = 0;
        }
        if (!NextSpan(p, end)) break;
        state.MatchStart = nullptr;
    }
    Prefix = static_cast<std::int16_t>(state.Prefix);
    EmitLZW(Prefix);
    HashTable.reset();
    ChildCache.reset();
    PairCache.reset();
    Jump4.reset();
    Jump8.reset();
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
