// The LZW decoder: one frame's code size byte and data sub-blocks into
// PixelData, de-interlacing on the way.
//
// The whole state lives in one LZWDecoder on the stack of DecodeImageData
// (about 60 KB): fixed 4096-entry tables, a pixel stack and a buffer of
// sub-block data. Nothing is allocated per code or per pixel; an interlaced
// frame is decoded into one scratch frame first (see below).
//
// Tolerance: running out of data is a warning and the pixels not decoded
// keep the fill value; only a corrupt table stops the load.
//
// Speed: the pixels come out as one run in code order, so every string of a
// regular table already stands in the output, whole, where it was written
// (an entry is the previous code's string plus one pixel, and the two were
// written one after the other). A code is decoded by copying its string from
// there, 16 bytes at a time, instead of walking its chain pixel by pixel.
// Interlaced frames are decoded into a scratch frame in code order and their
// rows put in place afterwards. Strings that would run past the end of the
// frame, and strings of a table the stream has made irregular, go through
// the chains and the pixel stack. Both roads give the same pixels.
#include "gif/GIFSubImage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gif/GIFExtensions.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

namespace {

constexpr int TableSize = MaxLZWTableSize;
// Longest string a chain may give: the table walk is cut at TableSize steps
// (anything longer is circular), plus the pending first pixel and the root.
constexpr int StackSize = 2 * TableSize;

// Results of a decoding step besides "pixels produced".
constexpr int DataEnded = -1;  // no more codes: end of data or terminator
constexpr int EndCodeSeen = -2;

class LZWDecoder {
public:
    // Output goes to [base, base + size): the frame in code order, every
    // pixel holding fill until it is decoded.
    LZWDecoder(TStream& stream, TGIFSubImage& frame, int minCodeSize, std::uint8_t* base, std::uint8_t fill)
        : stream_(stream),
          frame_(frame),
          minCodeSize_(minCodeSize),
          clearCode_(1 << minCodeSize),
          endCode_(clearCode_ + 1),
          base_(base),
          fill_(fill) {}

    // Fills [out, end) with pixels; out moves on as they are written. 0 when
    // full, else DataEnded or EndCodeSeen.
    int Fill(std::uint8_t* out, std::uint8_t* const end) {
        while (out < end) {
            if (stackTop_ > 0) {
                const int n = static_cast<int>(std::min<std::ptrdiff_t>(stackTop_, end - out));
                for (int i = 0; i < n; ++i) *out++ = stack_[--stackTop_];
                continue;
            }
            if (regular_ && clearCode_ < TableSize) {
                out = FastRun(out, end);
                if (out == end) break;
            }
            const int produced = Step(out, end - out);
            if (produced < 0) return produced;
            out += produced;
        }
        return 0;
    }

    // The common case in a tight loop over locals (stores through out may
    // alias members, so members would be reloaded after every pixel): codes
    // of a regular table whose strings fit. Leaves every other code unread
    // for Step, with the state exactly as Step would have left it.
    std::uint8_t* FastRun(std::uint8_t* out, std::uint8_t* const end) {
        // Few enough locals to stay in registers: the code mask stands for
        // the width limit (the width grows when the free slot passes it), the
        // previous string is one Entry, the sub-block data one pointer.
        std::uint64_t bits = bitBuffer_;
        int count = bitCount_;
        const std::uint8_t* in = block_ + blockPos_;
        const std::uint8_t* const inEnd = block_ + blockEnd_;
        int width = codeWidth_;
        int mask = (1 << width) - 1;
        int freeSlot = freeSlot_;
        int prevCode = prevCode_;
        int firstPixel = firstPixel_;
        std::uint64_t prevString = Entry(prevStart_, Length(prevCode));
        std::uint8_t* const base = base_;
        const int clearCode = clearCode_;
        for (;;) {
            if (count < width) {
                if (inEnd - in >= 8) {
                    // Eight bytes at once; only the whole bytes that fit are taken.
                    std::uint64_t word;
                    std::memcpy(&word, in, 8);
                    const int take = (63 - count) >> 3;
                    bits |= word << count;
                    if (take < 8) bits &= (std::uint64_t{1} << (count + 8 * take)) - 1;
                    in += take;
                    count += 8 * take;
                } else {
                    while (count <= 56 && in < inEnd) {
                        bits |= static_cast<std::uint64_t>(*in++) << count;
                        count += 8;
                    }
                    if (count < width) break;
                }
            }
            const int code = static_cast<int>(bits) & mask;
            const std::uint64_t start = static_cast<std::uint64_t>(out - base);
            std::uint64_t n;
            if (code < clearCode) {
                *out = static_cast<std::uint8_t>(code);
                firstPixel = code;
                n = 1;
            } else {
                if (code < clearCode + 2 || code > freeSlot) break;  // clear and end codes, undefined codes
                // A code one past the table is the previous string and its
                // first pixel: the previous string stands right before out.
                const bool repeat = code == freeSlot;
                const std::uint64_t string = repeat ? prevString : strings_[code];
                const std::uint64_t known = string >> 32;
                // Strings near the end of the frame are left to Step.
                if (known + 16 > static_cast<std::uint64_t>(end - out)) break;
                const std::uint8_t* from = base + static_cast<std::uint32_t>(string);
                // Every string lies wholly before out, at least its own
                // length back, so the 16-byte copies read only pixels that
                // are written already (what they copy past its end is
                // overwritten by the codes that follow). A short string's
                // first copy overlaps its target: memmove, one load and one
                // store all the same.
                for (std::uint64_t i = 0; i < known; i += 16) std::memmove(out + i, from + i, 16);
                firstPixel = *from;
                out[known] = static_cast<std::uint8_t>(firstPixel);  // the repeat's last pixel, else overwritten
                n = known + (repeat ? 1 : 0);
            }
            bits >>= width;
            count -= width;
            out += n;
            if (freeSlot <= TableSize - 1) {
                prefix_[freeSlot] = static_cast<std::uint16_t>(prevCode);
                suffix_[freeSlot] = static_cast<std::uint8_t>(firstPixel);
                strings_[freeSlot] = prevString + (std::uint64_t{1} << 32);
                ++freeSlot;
                if (freeSlot > mask && width < 12) {
                    mask = 2 * mask + 1;
                    ++width;
                }
            }
            prevCode = code;
            prevString = n << 32 | start;
            if (out == end) break;
        }
        // What the last copies wrote past out is no pixel yet: should the
        // data end here, those pixels keep the fill value.
        std::memset(out, fill_, static_cast<std::size_t>(std::min<std::ptrdiff_t>(16, end - out)));
        bitBuffer_ = bits;
        bitCount_ = count;
        blockPos_ = static_cast<int>(in - block_);
        codeWidth_ = width;
        codeLimit_ = mask + 1;
        freeSlot_ = freeSlot;
        prevCode_ = prevCode;
        firstPixel_ = firstPixel;
        prevStart_ = static_cast<std::uint32_t>(prevString);
        highWater_ = std::max(highWater_, freeSlot);
        return out;
    }

    // After the pixel loop: one more pixel, discarded, so that an end code
    // right after the last pixel is consumed with the rest of the data.
    void DiscardOne() {
        if (stackTop_ > 0) {
            --stackTop_;
            return;
        }
        Step(nullptr, 0);
    }

private:
    // --- Bits

    int ReadCode(int bits) {
        if (firstRead_) {
            // A stream that does not start with a clear code is read as if it did.
            firstRead_ = false;
            return clearCode_;
        }
        while (bitCount_ < bits) {
            if (blockPos_ < blockEnd_) {
                bitBuffer_ |= static_cast<std::uint64_t>(block_[blockPos_++]) << bitCount_;
                bitCount_ += 8;
                continue;
            }
            if (terminatorSeen_) {
                // Bits left over after the last sub-block are padding, not a
                // code; the next request finds nothing at all and says so.
                if (bitCount_ == 0) frame_.ReportWarning(1, sDecoderUnderrun);
                bitCount_ = 0;
                bitBuffer_ = 0;
                return DataEnded;
            }
            // A code may span several sub-blocks, however short they are.
            if (!ReadSubBlocks()) return DataEnded;
        }
        const int code = static_cast<int>(bitBuffer_ & ((1u << bits) - 1));
        bitBuffer_ >>= bits;
        bitCount_ -= bits;
        return code;
    }

    // Gathers the data of the next sub-blocks into block_ (the buffer is
    // used up when this is called), up to the terminator or the end of the
    // stream: fewer breaks in the fast road. False when not even one length
    // byte could be read.
    bool ReadSubBlocks() {
        blockPos_ = 0;
        blockEnd_ = 0;
        std::uint8_t size = 0;
        if (!ReadByte(stream_, size)) return false;
        for (;;) {
            if (size == 0) {
                terminatorSeen_ = true;
                return true;
            }
            const std::int64_t got = stream_.Read(block_ + blockEnd_, size);
            blockEnd_ += static_cast<int>(std::max<std::int64_t>(got, 0));
            if (got < size) {
                frame_.ReportWarning(1, sPrematureEnd);
                return true;
            }
            if (blockEnd_ > BlockBufferSize - 255 || !ReadByte(stream_, size)) return true;
        }
    }

    void SkipRemainingSubBlocks() {
        if (terminatorSeen_) return;
        std::uint8_t size = 0;
        while (ReadByte(stream_, size) && size != 0) stream_.Seek(size, soCurrent);
        terminatorSeen_ = true;
    }

    // --- Table

    void ClearTable() {
        if (!initialised_) {
            for (int i = 0; i < clearCode_; ++i) {
                prefix_[i] = 0;
                suffix_[i] = static_cast<std::uint8_t>(i);
                strings_[i] = Entry(0, 1);
            }
            // The clear and end codes' entries are never defined: cleared for good.
            for (int i = clearCode_; i < std::min(clearCode_ + 2, TableSize); ++i) prefix_[i] = suffix_[i] = 0;
            initialised_ = true;
            highWater_ = TableSize;
        }
        // Entries past the free slot are put in their cleared state only when
        // the table turns irregular (ClearUndefined): a regular table never
        // reads them, and a stream of many clears costs no table sweep each.
        codeWidth_ = minCodeSize_ + 1;
        codeLimit_ = 2 * clearCode_;
        freeSlot_ = clearCode_ + 2;
        stackTop_ = 0;
    }

    // Entries from the free slot on back in their cleared state, which the
    // chains of an irregular table may walk into.
    void ClearUndefined() {
        for (int i = freeSlot_; i < std::min(highWater_, TableSize); ++i) {
            prefix_[i] = 0;
            suffix_[i] = 0;
        }
        highWater_ = freeSlot_;
    }

    bool Defined(int code) const { return code < clearCode_ || (code >= clearCode_ + 2 && code < freeSlot_); }

    void AddEntry() {
        if (freeSlot_ > TableSize - 1) return;  // full: no entries until the next clear
        prefix_[freeSlot_] = static_cast<std::uint16_t>(prevCode_);
        suffix_[freeSlot_] = static_cast<std::uint8_t>(firstPixel_);
        if (regular_) strings_[freeSlot_] = Entry(prevStart_, Length(prevCode_) + 1);
        ++freeSlot_;
        highWater_ = std::max(highWater_, freeSlot_);
        if (freeSlot_ >= codeLimit_ && codeLimit_ <= TableSize - 1) {
            codeLimit_ *= 2;
            ++codeWidth_;
        }
    }

    // An entry's string: where it stands in the output (low 32 bits) and
    // its length (high 32 bits).
    static std::uint64_t Entry(std::uint32_t offset, std::uint32_t length) {
        return static_cast<std::uint64_t>(length) << 32 | offset;
    }
    std::uint32_t Length(int code) const { return static_cast<std::uint32_t>(strings_[code] >> 32); }

    // One code: its pixels go to out when room (at most `room` pixels) allows,
    // else onto the stack. Returns the pixels written to out (0 when they went
    // to the stack), or DataEnded / EndCodeSeen. The stack is empty when this
    // is called, so the code's string starts at out either way.
    int Step(std::uint8_t* out, std::ptrdiff_t room) {
        const auto start = static_cast<std::uint32_t>(out == nullptr ? 0 : out - base_);
        int code = ReadCode(codeWidth_);
        if (code < 0) return code;
        if (code == clearCode_) {
            ClearTable();
            do {
                code = ReadCode(codeWidth_);
            } while (code == clearCode_);
            if (code < 0) return code;
            // Whatever comes first is a pixel, even the end code.
            firstPixel_ = prevCode_ = code;
            prevStart_ = start;
            regular_ = code < clearCode_;
            if (!regular_) ClearUndefined();
            return Emit1(out, room, static_cast<std::uint8_t>(code));
        }
        if (code == endCode_) {
            SkipRemainingSubBlocks();
            return EndCodeSeen;
        }

        const int in = code;
        const bool repeat = code >= freeSlot_;  // not defined yet: previous string + its first pixel
        if (repeat) code = prevCode_;

        int written = 0;
        if (regular_ && Defined(code)) {
            const int length = static_cast<int>(Length(code)) + (repeat ? 1 : 0);
            if (length <= room) {
                std::uint8_t* p = out + length - 1;
                if (repeat) *p-- = static_cast<std::uint8_t>(firstPixel_);
                while (code >= clearCode_) {
                    *p-- = suffix_[code];
                    code = prefix_[code];
                }
                *p = suffix_[code];
                firstPixel_ = suffix_[code];
                written = length;
            } else {
                PushString(code, repeat);
            }
        } else {
            PushString(code, repeat);
        }
        AddEntry();
        prevCode_ = in;
        prevStart_ = start;
        // A previous code that names no string makes the table irregular
        // until the next clear: from then on chains are walked one by one
        // with the circularity checks.
        if (regular_ && !Defined(prevCode_)) {
            regular_ = false;
            ClearUndefined();
        }
        return written;
    }

    int Emit1(std::uint8_t* out, std::ptrdiff_t room, std::uint8_t pixel) {
        if (room > 0) {
            *out = pixel;
            return 1;
        }
        stack_[stackTop_++] = pixel;
        return 0;
    }

    // The string of code onto the stack, last pixel first.
    void PushString(int code, bool repeat) {
        if (repeat) stack_[stackTop_++] = static_cast<std::uint8_t>(firstPixel_);
        int steps = 0;
        while (code >= clearCode_) {
            // Only a code size of 12 gets here with a code past the table.
            if (code >= TableSize) RaiseGIFError(sCodeSizeTooLarge);
            stack_[stackTop_++] = suffix_[code];
            if (prefix_[code] == code || ++steps > TableSize) RaiseGIFError(sCircularTableEntry);
            code = prefix_[code];
        }
        firstPixel_ = suffix_[code];
        stack_[stackTop_++] = suffix_[code];
    }

    static constexpr int BlockBufferSize = 16 * 255;

    TStream& stream_;
    TGIFSubImage& frame_;

    // Code state. minCodeSize_ 0..12, so the codes below fit 13 bits.
    const int minCodeSize_;
    const int clearCode_;       // 1 << minCodeSize_
    const int endCode_;         // clearCode_ + 1
    std::uint8_t* const base_;  // the output's first pixel: offsets count from here
    const std::uint8_t fill_;
    int codeWidth_ = 0;  // minCodeSize_ + 1 .. 12 (13 for a code size of 12)
    int codeLimit_ = 0;  // the width grows when freeSlot_ reaches it
    int freeSlot_ = 0;   // next entry to define, up to TableSize
    int prevCode_ = 0;
    int firstPixel_ = 0;           // first pixel of the string last output
    std::uint32_t prevStart_ = 0;  // where the string of prevCode_ starts in the output
    bool regular_ = false;         // every chain ends at a literal, lengths and offsets are known
    bool initialised_ = false;
    int highWater_ = TableSize;  // entries at and above it are in their cleared state (irregular tables)

    std::uint16_t prefix_[TableSize];
    std::uint8_t suffix_[TableSize];  // only the low 8 bits of a pixel are ever stored
    // Where each entry's string stands in the output and its length (see
    // Entry), for regular tables. Frames hold at most 2^32 pixels (16-bit
    // sides), and a string at most TableSize + 1.
    std::uint64_t strings_[TableSize];
    std::uint8_t stack_[StackSize];
    int stackTop_ = 0;

    // Bits, least significant first; the fast road reads up to 7 bytes ahead.
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::uint8_t block_[BlockBufferSize + 8];
    int blockPos_ = 0;
    int blockEnd_ = 0;
    bool terminatorSeen_ = false;
    bool firstRead_ = true;
};

// Interlaced rows: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
struct InterlacePass {
    int Start;
    int Step;
};
}  // namespace

void TGIFSubImage::DecodeImageData(TStream& stream) {
    AllocPixels();
    const std::uint8_t fill =
        HasTransparency && ControlExtension != nullptr ? ControlExtension->GetTransparentIndex() : 0;
    if (PixelData && fill != 0) std::memset(PixelData.get(), fill, PixelDataSize);  // AllocPixels zeroes

    std::uint8_t minCodeSize = 0;
    if (!ReadByte(stream, minCodeSize)) return;
    // Code sizes above 12 need table entries past 4095 at the first clear code.
    if (minCodeSize > 12) RaiseGIFError(sCodeSizeTooLarge);

    const bool interlaced = IsInterlaced() && PixelDataSize != 0;
    // Interlaced: the rows in code order first (the frame has passed the
    // budget already, and the scratch frame goes at the end of the call).
    std::unique_ptr<std::uint8_t[]> scratch;
    if (interlaced) {
        scratch.reset(new std::uint8_t[PixelDataSize]);
        std::memset(scratch.get(), fill, PixelDataSize);
    }
    std::uint8_t* const target = interlaced ? scratch.get() : PixelData.get();
    LZWDecoder decoder(stream, *this, minCodeSize, target, fill);
    int result = 0;
    if (PixelDataSize != 0) result = decoder.Fill(target, target + PixelDataSize);
    if (result != EndCodeSeen) decoder.DiscardOne();
    if (!interlaced) return;
    static constexpr InterlacePass passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    const std::uint8_t* from = scratch.get();
    for (const InterlacePass& pass : passes)
        for (int row = pass.Start; row < Height; row += pass.Step, from += Width)
            std::memcpy(PixelRow(row), from, static_cast<std::size_t>(Width));
}
