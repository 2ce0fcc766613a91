// The LZW decoder: one frame's code size byte and data sub-blocks into
// PixelData, de-interlacing on the way.
//
// The whole state lives in one LZWDecoder on the stack of DecodeImageData
// (about 30 KB): fixed 4096-entry tables, a pixel stack and one sub-block
// buffer. Nothing is allocated per code or per pixel.
//
// Tolerance: running out of data is a warning and the pixels not decoded
// keep the fill value; only a corrupt table stops the load.
//
// Speed: a string that fits in what is left of the current row (or of the
// whole frame, when not interlaced) is written straight into the pixels,
// back to front, from its table chain; only strings that cross a row end,
// and strings of a table the stream has made irregular, go through the
// pixel stack. Both roads give the same pixels.
#include "gif/GIFSubImage.h"

#include <algorithm>
#include <cstring>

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
    LZWDecoder(TStream& stream, TGIFSubImage& frame, int minCodeSize)
        : stream_(stream),
          frame_(frame),
          minCodeSize_(minCodeSize),
          clearCode_(1 << minCodeSize),
          endCode_(clearCode_ + 1) {}

    // Fills [out, end) with pixels. 0 when full, else DataEnded or EndCodeSeen.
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
        std::uint64_t bits = bitBuffer_;
        int count = bitCount_;
        int blockPos = blockPos_;
        const int blockEnd = blockEnd_;
        int width = codeWidth_;
        int limit = codeLimit_;
        int freeSlot = freeSlot_;
        int prevCode = prevCode_;
        int firstPixel = firstPixel_;
        const int clearCode = clearCode_;
        int highWater = highWater_;
        std::uint16_t* const prefix = prefix_;
        std::uint8_t* const suffix = suffix_;
        std::uint16_t* const length = length_;
        for (;;) {
            if (count < width) {
                if (blockPos + 8 <= blockEnd) {
                    // Eight bytes at once; only the whole bytes that fit are taken.
                    std::uint64_t word;
                    std::memcpy(&word, block_ + blockPos, 8);
                    const int take = (63 - count) >> 3;
                    bits |= word << count;
                    if (take < 8) bits &= (std::uint64_t{1} << (count + 8 * take)) - 1;
                    blockPos += take;
                    count += 8 * take;
                }
                while (count <= 56 && blockPos < blockEnd) {
                    bits |= static_cast<std::uint64_t>(block_[blockPos++]) << count;
                    count += 8;
                }
                if (count < width) break;
            }
            const int code = static_cast<int>(bits & ((1u << width) - 1));
            if (code >= clearCode && code < clearCode + 2) break;  // clear and end codes
            if (code > freeSlot) break;
            const bool repeat = code == freeSlot;
            int c = repeat ? prevCode : code;
            const int n = length[c] + (repeat ? 1 : 0);
            if (n > end - out) break;
            bits >>= width;
            count -= width;
            std::uint8_t* p = out + n - 1;
            if (repeat) *p-- = static_cast<std::uint8_t>(firstPixel);
            while (c >= clearCode) {
                *p-- = suffix[c];
                c = prefix[c];
            }
            *p = suffix[c];
            firstPixel = suffix[c];
            out += n;
            if (freeSlot <= TableSize - 1) {
                prefix[freeSlot] = static_cast<std::uint16_t>(prevCode);
                suffix[freeSlot] = static_cast<std::uint8_t>(firstPixel);
                length[freeSlot] = static_cast<std::uint16_t>(length[prevCode] + 1);
                ++freeSlot;
                if (freeSlot > highWater) highWater = freeSlot;
                if (freeSlot >= limit && limit <= TableSize - 1) {
                    limit *= 2;
                    ++width;
                }
            }
            prevCode = code;
            if (out == end) break;
        }
        bitBuffer_ = bits;
        bitCount_ = count;
        blockPos_ = blockPos;
        codeWidth_ = width;
        codeLimit_ = limit;
        freeSlot_ = freeSlot;
        prevCode_ = prevCode;
        firstPixel_ = firstPixel;
        highWater_ = highWater;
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
            if (!ReadSubBlock()) return DataEnded;
        }
        const int code = static_cast<int>(bitBuffer_ & ((1u << bits) - 1));
        bitBuffer_ >>= bits;
        bitCount_ -= bits;
        return code;
    }

    bool ReadSubBlock() {
        std::uint8_t size = 0;
        if (!ReadByte(stream_, size)) return false;
        blockPos_ = 0;
        blockEnd_ = 0;
        if (size == 0) {
            terminatorSeen_ = true;
            return true;
        }
        const std::int64_t got = stream_.Read(block_, size);
        if (got < size) frame_.ReportWarning(1, sPrematureEnd);
        blockEnd_ = static_cast<int>(std::max<std::int64_t>(got, 0));
        return true;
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
                length_[i] = 1;
            }
            initialised_ = true;
            highWater_ = TableSize;
        }
        // Only entries defined since the last clear differ from the cleared state.
        for (int i = clearCode_; i < highWater_; ++i) {
            prefix_[i] = 0;
            suffix_[i] = 0;
        }
        // A code size of 12 puts even the clear and end codes past the table.
        highWater_ = std::min(clearCode_ + 2, TableSize);
        codeWidth_ = minCodeSize_ + 1;
        codeLimit_ = 2 * clearCode_;
        freeSlot_ = clearCode_ + 2;
        stackTop_ = 0;
    }

    bool Defined(int code) const { return code < clearCode_ || (code >= clearCode_ + 2 && code < freeSlot_); }

    void AddEntry() {
        if (freeSlot_ > TableSize - 1) return;  // full: no entries until the next clear
        prefix_[freeSlot_] = static_cast<std::uint16_t>(prevCode_);
        suffix_[freeSlot_] = static_cast<std::uint8_t>(firstPixel_);
        if (regular_) length_[freeSlot_] = static_cast<std::uint16_t>(LengthOf(prevCode_) + 1);
        ++freeSlot_;
        highWater_ = std::max(highWater_, freeSlot_);
        if (freeSlot_ >= codeLimit_ && codeLimit_ <= TableSize - 1) {
            codeLimit_ *= 2;
            ++codeWidth_;
        }
    }

    int LengthOf(int code) const { return length_[code]; }

    // One code: its pixels go to out when room (at most `room` pixels) allows,
    // else onto the stack. Returns the pixels written to out (0 when they went
    // to the stack), or DataEnded / EndCodeSeen.
    int Step(std::uint8_t* out, std::ptrdiff_t room) {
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
            regular_ = code < clearCode_;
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
            const int length = LengthOf(code) + (repeat ? 1 : 0);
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
        // A previous code that names no string makes the table irregular
        // until the next clear: from then on chains are walked one by one
        // with the circularity checks.
        if (!Defined(prevCode_)) regular_ = false;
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

    TStream& stream_;
    TGIFSubImage& frame_;

    // Code state. minCodeSize_ 0..12, so the codes below fit 13 bits.
    const int minCodeSize_;
    const int clearCode_;  // 1 << minCodeSize_
    const int endCode_;    // clearCode_ + 1
    int codeWidth_ = 0;    // minCodeSize_ + 1 .. 12 (13 for a code size of 12)
    int codeLimit_ = 0;    // the width grows when freeSlot_ reaches it
    int freeSlot_ = 0;     // next entry to define, up to TableSize
    int prevCode_ = 0;
    int firstPixel_ = 0;   // first pixel of the string last output
    bool regular_ = false; // every chain ends at a literal, lengths are known
    bool initialised_ = false;
    int highWater_ = TableSize;  // entries at and above it are in their cleared state

    std::uint16_t prefix_[TableSize];
    std::uint8_t suffix_[TableSize];  // only the low 8 bits of a pixel are ever stored
    std::uint16_t length_[TableSize];
    std::uint8_t stack_[StackSize];
    int stackTop_ = 0;

    // Bits, least significant first; the fast road reads up to 7 bytes ahead.
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::uint8_t block_[255];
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

    LZWDecoder decoder(stream, *this, minCodeSize);
    int result = 0;
    if (PixelDataSize != 0) {
        if (!IsInterlaced()) {
            result = decoder.Fill(PixelData.get(), PixelData.get() + PixelDataSize);
        } else {
            static constexpr InterlacePass passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
            for (const InterlacePass& pass : passes) {
                for (int row = pass.Start; row < Height && result == 0; row += pass.Step)
                    result = decoder.Fill(PixelRow(row), PixelRow(row) + Width);
                if (result != 0) break;
            }
        }
    }
    if (result != EndCodeSeen) decoder.DiscardOne();
}
