// The image data encoders: LZW (the normal road) and a run-length coder, both
// writing the code stream the decoder reads, packed least significant bit
// first into 255-byte data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Stream.h"

// Codec streams take no reads, writes or seeks of their own: each subclass
// overrides what it supports.
class TGIFStream : public TStream {
public:
    using TWarningEvent = std::function<void(int severity, const std::string& message)>;

    explicit TGIFStream(TStream& target) : Target(target) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    TWarningEvent OnWarning;

protected:
    TStream& Target;
    // Byte 0 takes the sub-block's length, 1..255 its data.
    std::array<std::uint8_t, 256> Buffer{};
    int FillCount = 1;  // 1: no data held
};

// Cuts what is written into data sub-blocks of at most 255 bytes.
class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : TGIFStream(target) {}
    // Flushes a partly filled block, unless an exception is passing.
    ~TGIFWriter() override;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void WriteByte(std::uint8_t b) {
        dirty_ = true;
        Buffer[static_cast<std::size_t>(FillCount++)] = b;
        if (FillCount == 256) FlushBlock();
    }
    // Four bytes, the low one first.
    void WriteWord(std::uint32_t w) {
        if (FillCount > 252) {
            for (int i = 0; i < 4; ++i, w >>= 8) WriteByte(static_cast<std::uint8_t>(w));
            return;
        }
        dirty_ = true;
        std::uint8_t* at = Buffer.data() + FillCount;
        at[0] = static_cast<std::uint8_t>(w);
        at[1] = static_cast<std::uint8_t>(w >> 8);
        at[2] = static_cast<std::uint8_t>(w >> 16);
        at[3] = static_cast<std::uint8_t>(w >> 24);
        FillCount += 4;
        if (FillCount == 256) FlushBlock();
    }
    void FlushBlock();
    // Flushes what is pending (the destructor's work, with errors reported).
    void Close();

private:
    bool dirty_ = false;
};

// The string table of the LZW encoder: a closed hash of 8192 slots (twice
// the 4096 codes), key and code in one 32-bit word:
// (prefix << 8 | pixel) << 12 | code. An empty slot has all bits set.
class THashTable {
public:
    static constexpr int SlotCount = 8192;
    static constexpr std::uint16_t Absent = 0xFFFF;

    THashTable() { Clear(); }
    void Clear() { slots_.fill(0xFFFFFFFFu); }
    void Insert(std::uint32_t key, std::uint16_t code);
    std::uint16_t Lookup(std::uint32_t key) const;
    // Lookup that also tells where the probe ended: on a miss that is the
    // empty slot Insert would take, so the encoder stores without probing again.
    std::uint16_t Find(std::uint32_t key, int& slot) const {
        slot = Hash(key);
        for (;;) {
            const std::uint32_t value = slots_[static_cast<std::size_t>(slot)];
            if ((value >> 12) == key) return static_cast<std::uint16_t>(value & 0xFFF);
            if (IsEmpty(value)) return Absent;
            slot = NextSlot(slot);
        }
    }
    void StoreAt(int slot, std::uint32_t key, std::uint16_t code) {
        slots_[static_cast<std::size_t>(slot)] = (key << 12) | code;
    }

    // The top 13 bits of a multiplication by the golden ratio: one
    // multiplication on the encoder's critical path, and neighbouring keys
    // far apart.
    static int Hash(std::uint32_t key) { return static_cast<int>((key * 0x9E3779B1u) >> 19); }
    static int NextSlot(int slot) { return (slot - 1) & (SlotCount - 1); }

private:
    static bool IsEmpty(std::uint32_t slot) { return (slot >> 12) == 0xFFFFFu; }
    std::array<std::uint32_t, SlotCount> slots_;
};

class TGIFEncoder {
public:
    TGIFEncoder() = default;
    virtual ~TGIFEncoder();
    TGIFEncoder(const TGIFEncoder&) = delete;
    TGIFEncoder& operator=(const TGIFEncoder&) = delete;

    // Writes the code size byte, the sub-blocks and the terminator for one
    // frame. Pixels are one byte each, rows top to bottom.
    void EncodeFrame(TStream& stream, int minCodeSize, int width, int height, bool interlaced, const std::uint8_t* data,
                     int colorLimit);

    TGIFStream::TWarningEvent Warning;

protected:
    virtual void EmitCode(int code);
    virtual void EmitClear();
    virtual void CompressPixels() = 0;
    // EmitCode's bit packing, least significant bit first, inline for the
    // pixel loops: the bits gather in 64 and leave 32 at a time. The end
    // code flushes the last partial bytes.
    void PackCode(int code) {
        BitBucket |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) << BitCount;
        BitCount += CodeWidth;
        if (BitCount >= 32) {
            Writer->WriteWord(static_cast<std::uint32_t>(BitBucket));
            BitBucket >>= 32;
            BitCount -= 32;
        }
        if (code != EndCode) return;
        while (BitCount > 0) {
            Writer->WriteByte(static_cast<std::uint8_t>(BitBucket & 0xFF));
            BitBucket >>= 8;
            BitCount -= 8;
        }
        BitCount = 0;
        BitBucket = 0;
    }
    // Whether a pixel is left; moves the cursor to the next row when a row of
    // an interlaced frame is done.
    bool NextPixel() {
        if (--PixelsLeft > 0) return true;
        if (!Interlaced) return false;
        return NextInterlacedRow();
    }
    // The pixel at the cursor, checked against the colour table.
    int TakePixel();

    int ColorLimit = 0;
    std::uint8_t MinCodeSize = 0;
    TStream* Stream = nullptr;
    int Width = 0;
    int Height = 0;
    bool Interlaced = false;
    const std::uint8_t* Data = nullptr;
    std::unique_ptr<TGIFWriter> Writer;
    std::uint64_t BitBucket = 0;
    int BitCount = 0;
    bool ResetPending = false;
    int CodeWidth = 0;
    int StartWidth = 0;
    std::uint16_t WidthLimit = 0;
    std::uint16_t ClearCode = 0;
    std::uint16_t EndCode = 0;
    std::uint16_t FirstCode = 0;
    const std::uint8_t* Cursor = nullptr;
    std::int64_t PixelsLeft = 0;  // in the row when interlaced, in the image otherwise
    int Row = 0;
    int Pass = 0;

    // The pixels of the next stretch to code: the rest of the image, or the
    // next row of an interlaced frame. False when none is left.
    bool NextSpan(const std::uint8_t*& begin, const std::uint8_t*& end);

private:
    bool NextInterlacedRow();
};

class TLZWEncoder : public TGIFEncoder {
public:
    TLZWEncoder();
    ~TLZWEncoder() override;

protected:
    void EmitCode(int code) override;
    void EmitClear() override;
    void CompressPixels() override;
    // EmitCode's work, inline for the pixel loop: pack at the width in
    // force, then grow (or reset) the width for the next code.
    void EmitLZW(int code) {
        PackCode(code);
        if (NextCode <= WidthLimit && !ResetPending) return;
        if (ResetPending) {
            CodeWidth = StartWidth;
            WidthLimit = static_cast<std::uint16_t>((1 << CodeWidth) - 1);
            ResetPending = false;
        } else {
            ++CodeWidth;
            // 4096, not 4095: the width never grows past 12.
            WidthLimit = CodeWidth == 12 ? 4096 : static_cast<std::uint16_t>((1 << CodeWidth) - 1);
        }
    }

    std::int16_t Prefix = 0;
    std::int16_t NextCode = 0;
    std::unique_ptr<THashTable> HashTable;
    // In front of the hash table: for each code, the last string found or
    // made from it (pixel << 16 | code), so runs of a colour skip the hash.
    // Cleared with the table; all bits set = nothing known.
    std::unique_ptr<std::array<std::uint32_t, 4096>> ChildCache;
    // The same two pixels ahead: for each code, the last two pixels walked
    // from it and the code they led to (first << 24 | second << 16 | code),
    // so a string grows two pixels for one look-up. Cleared with the table.
    std::unique_ptr<std::array<std::uint32_t, 4096>> PairCache;
    // Where a string starts: the codes of the strings of exactly four and
    // eight pixels, found by the pixels themselves. Every string starts at
    // a single pixel and the table holds every prefix of its strings, so a
    // string that starts with four (eight) known pixels is that code four
    // (eight) pixels on: one look-up in place of the walk. Direct-mapped;
    // an entry counts only in the table generation that made it. They pay
    // where strings are long (flat areas, few colours) and cost where they
    // are short (noise, dithering): the loop runs with them only while the
    // strings of late have been four pixels long or more on average.
    struct TJumpEntry {
        std::uint64_t Pixels;
        std::uint32_t Tag;  // generation << 12 | code
    };
    using TJumpTable = std::array<TJumpEntry, 4096>;
    std::unique_ptr<TJumpTable> Jump4;
    std::unique_ptr<TJumpTable> Jump8;
    std::uint32_t JumpGeneration = 1;

    // The pixel loop's state between stretches.
    struct TLoopState {
        int Prefix = 0;
        // The string that grew by one pixel last (from, pixel), to learn
        // pairs: -1 when the last pixel started a string.
        int Before = -1;
        int BeforePixel = 0;
        // Where the string being matched starts, in the current stretch of
        // pixels; null when not known (it began in an earlier stretch, or
        // before the jumps were taken up).
        const std::uint8_t* MatchStart = nullptr;
        int CodesLeft = 0;  // the stretch ends when this many codes are out
    };
    template <bool Jumps>
    const std::uint8_t* CodeStretch(const std::uint8_t* p, const std::uint8_t* end, TLoopState& state);
};

// Codes runs of a colour without a string search: a run of c is the literal
// c followed by codes that each name one pixel more than the one before
// (the string-plus-its-first-pixel code), ended by the code of the rest.
// The coder follows the decoder's table to know every code's width.
class TRLEEncoder : public TGIFEncoder {
protected:
    void CompressPixels() override;

private:
    void Emit(int code);
    void Clear();
    void EncodeRun(int color, std::int64_t count);

    int slot_ = 0;   // the decoder's next free table entry
    int limit_ = 0;  // where its code width grows
    bool afterClear_ = true;
    std::array<int, 4097> runCodes_{};  // code of the run of length n, since the run started
    int runCodesKnown_ = 0;
};
