// Test helpers for the GIF reader: a small reference LZW encoder with the
// knobs the decoder must cope with, a byte builder for GIF fixtures, the
// giflib oracle, and a loader that records warnings.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Stream.h"

namespace gif_test {

using Bytes = std::vector<std::uint8_t>;

// With the defaults the stream has a leading clear, a clear at the full table and an end code.
// Switching a flag off leaves that code out, so the decoder has to manage without it.
struct LZWOptions {
    // Must lie between 1 and 255: the length is stored in one byte, zero would read as the
    // terminator, and the loop that cuts the blocks advances by this amount.
    int SubBlockSize = 255;     // data bytes per sub-block (1 and 2 probe codes spanning blocks)
    bool LeadingClear = true;   // start with a clear code
    bool ClearWhenFull = true;  // false: keep coding with 12-bit codes once the table is full
    bool EndCode = true;
};

// Image data as a frame holds it: code size byte, sub-blocks, terminator.
// A plain LZW encoder, independent of the one under test.
inline Bytes EncodeLZW(const std::vector<std::uint8_t>& pixels, int minCodeSize, LZWOptions options = {}) {
    std::vector<std::uint8_t> data;
    // Codes are packed low bits first. Fewer than 8 bits stay behind after a code, so with a
    // 12-bit code at most 19 bits are in use here.
    std::uint32_t buffer = 0;
    int count = 0;
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1;
    int next = clear + 2;
    std::map<std::uint32_t, int> table;
    auto emit = [&](int code) {
        buffer |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            data.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    };
    auto reset = [&] {
        table.clear();
        width = minCodeSize + 1;
        next = clear + 2;
    };
    // Pixels 1, 1, 1 at minCodeSize 2 give the 3-bit codes 4 (clear), 1, 6 (the new entry for 1,
    // 1) and 5 (end), packed as 8C 0B, so the function returns 02 02 8C 0B 00.
    if (options.LeadingClear) emit(clear);
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            // A string is identified by its prefix code and one more pixel. A pixel fits 8 bits,
            // so two different strings cannot share a key.
            const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | pixels[i];
            const auto it = table.find(key);
            if (it != table.end()) {
                prefix = it->second;
                continue;
            }
            emit(prefix);
            if (next < 4096) {
                table[key] = next++;
                // The decoder adds its entry one code later, so the width
                // grows once next passes the current limit.
                if (next > (1 << width) && width < 12) ++width;
            } else if (options.ClearWhenFull) {
                // The clear code goes out at the current 12-bit width, because the decoder still
                // reads it at that width; reset narrows it afterwards.
                emit(clear);
                reset();
            }
            prefix = pixels[i];
        }
        emit(prefix);
    }
    // With minCodeSize 2, once entries 6 and 7 exist, next is 8 and the width is 3. After the last
    // pixel code 8 + 1 > 8 holds, so the end code is written in 4 bits.
    if (options.EndCode) {
        // The decoder defines one more entry on the last code, which may widen it.
        if (next < 4096 && !pixels.empty() && next + 1 > (1 << width) && width < 12) ++width;
        emit(clear + 1);
    }
    if (count > 0) data.push_back(static_cast<std::uint8_t>(buffer));
    Bytes out{static_cast<std::uint8_t>(minCodeSize)};
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(options.SubBlockSize)) {
        const std::size_t n = std::min<std::size_t>(options.SubBlockSize, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    return out;
}

// Little helpers to write fixtures field by field.
inline void Put(Bytes& b, std::initializer_list<int> values) {
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
}
inline void PutWord(Bytes& b, int v) { Put(b, {v & 0xFF, (v >> 8) & 0xFF}); }
// Byte by byte: GCC 12 at -O2 takes a range insert into a fresh vector for
// an overflow (-Wstringop-overflow, a false positive).
inline void PutText(Bytes& b, const std::string& s) {
    for (const char c : s) b.push_back(static_cast<std::uint8_t>(c));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// "GIF89a", the logical screen and, when colors > 0, a grey global table
// of 2 << n entries.
inline Bytes Header(int width, int height, int tableBits = 1) {
    Bytes b;
    PutText(b, "GIF89a");
    PutWord(b, width);
    PutWord(b, height);
    // The flag byte holds the table bit, the colour resolution and the table size less one;
    // background index and aspect ratio follow as zero. tableBits 1 gives 0xF0 and the entries
    // (0,0,0) and (1,1,1); the size field allows at most 8.
    Put(b, {tableBits > 0 ? 0x80 | 0x70 | (tableBits - 1) : 0, 0, 0});
    for (int i = 0; tableBits > 0 && i < (1 << tableBits); ++i) Put(b, {i, i, i});
    return b;
}

// Writes the ten descriptor bytes and nothing else. With 0x80 in flags the caller has to append a
// local colour table before the image data from EncodeLZW.
inline void Descriptor(Bytes& b, int left, int top, int width, int height, int flags = 0) {
    Put(b, {0x2C});
    PutWord(b, left);
    PutWord(b, top);
    PutWord(b, width);
    PutWord(b, height);
    Put(b, {flags});
}

// Bit 0 of flags makes the transparent index count; without it the index is stored but has no
// effect. The delay is in hundredths of a second.
inline void ControlExtension(Bytes& b, int flags, int delay, int transparent) {
    Put(b, {0x21, 0xF9, 4, flags});
    PutWord(b, delay);
    Put(b, {transparent, 0});
}

struct Loaded {
    std::unique_ptr<TGIFImage> Image = std::make_unique<TGIFImage>();
    std::vector<std::string> Warnings;
    std::string Error;  // empty when the load succeeded
    std::int64_t PositionAfter = -1;
};

// Runs one load and collects the outcome instead of letting a GIFException escape; other
// exceptions still reach the test. startAt lets the GIF begin inside a longer buffer, and
// PositionAfter is recorded after a failed load too.
inline Loaded Load(const Bytes& bytes, std::int64_t startAt = 0) {
    Loaded result;
    result.Image->WarningHandler = [&result](const void*, int, const std::string& message) {
        result.Warnings.push_back(message);
    };
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    stream.SetPosition(startAt);
    try {
        result.Image->LoadFromStream(stream);
    } catch (const GIFException& e) {
        result.Error = e.Message();
    }
    // The handler refers to the local result, so it has to go before the image is handed to the
    // caller.
    result.Image->WarningHandler = nullptr;
    result.PositionAfter = stream.Position();
    return result;
}

inline std::vector<std::uint8_t> Pixels(const TGIFSubImage& frame) {
    if (!frame.PixelData) return {};
    return {frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize};
}

// --- giflib, the independent decoder.

struct ReferenceFrame {
    int Left, Top, Width, Height;
    bool Interlaced;
    std::vector<std::uint8_t> Pixels;
};

// giflib pulls the bytes through the read callback, which advances a cursor kept on this stack
// frame, so the file is closed before the function is left.
inline std::vector<ReferenceFrame> GiflibDecode(const Bytes& bytes) {
    struct Source {
        const Bytes* Data;
        std::size_t At;
    } source{&bytes, 0};
    auto read = [](GifFileType* file, GifByteType* out, int n) -> int {
        auto* s = static_cast<Source*>(file->UserData);
        // Clamped to what is left, so a truncated fixture yields a short count instead of a read
        // past the end.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), s->Data->size() - s->At);
        std::memcpy(out, s->Data->data() + s->At, take);
        s->At += take;
        return static_cast<int>(take);
    };
    int error = 0;
    GifFileType* file = DGifOpen(&source, read, &error);
    if (file == nullptr) throw std::runtime_error("giflib cannot open the file");
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        throw std::runtime_error("giflib cannot read the file");
    }
    std::vector<ReferenceFrame> frames;
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        // The raster belongs to giflib and is freed on close, hence the copy.
        frames.push_back(
            {d.Left, d.Top, d.Width, d.Height, d.Interlace != 0,
             std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + std::ptrdiff_t{d.Width} * d.Height)});
    }
    DGifCloseFile(file, &error);
    return frames;
}

// --- giflib's encoder, for files made at test time.

struct EncoderFrame {
    // Pixels holds Width * Height indices from top to bottom even for an interlaced frame;
    // GiflibEncode does the reordering. A Transparent of -1 with a zero Delay leaves the control
    // extension out.
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    int LocalColors = 0;  // 0: use the global table
    int Transparent = -1;
    int Delay = 0;
    std::vector<std::uint8_t> Pixels;
};

inline Bytes GiflibEncode(int screenWidth, int screenHeight, int globalColors, const std::vector<EncoderFrame>& frames,
                          bool loop = false) {
    Bytes out;
    auto write = [](GifFileType* file, const GifByteType* data, int n) -> int {
        auto* o = static_cast<Bytes*>(file->UserData);
        o->insert(o->end(), data, data + n);
        return n;
    };
    // Colour 40 becomes (24, 215, 8), since 280 and 520 wrap to a byte. giflib accepts powers of
    // two as the count and copies the entries, so the local vector may go.
    auto makeMap = [](int colors) {
        std::vector<GifColorType> entries(static_cast<std::size_t>(colors));
        for (int i = 0; i < colors; ++i)
            entries[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i * 7), static_cast<GifByteType>(255 - i),
                                                    static_cast<GifByteType>(i * 13)};
        return GifMakeMapObject(colors, entries.data());
    };
    int error = 0;
    GifFileType* file = EGifOpen(&out, write, &error);
    EGifSetGifVersion(file, true);
    ColorMapObject* global = globalColors > 0 ? makeMap(globalColors) : nullptr;
    EGifPutScreenDesc(file, screenWidth, screenHeight, 8, 0, global);
    if (loop) {
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(file, 11, "NETSCAPE2.0");
        // Sub-block id 1 followed by a 16-bit count of zero, which means loop forever.
        const unsigned char loopBlock[3] = {1, 0, 0};
        EGifPutExtensionBlock(file, 3, loopBlock);
        EGifPutExtensionTrailer(file);
    }
    for (const EncoderFrame& f : frames) {
        if (f.Transparent >= 0 || f.Delay > 0) {
            const unsigned char gce[4] = {static_cast<unsigned char>(f.Transparent >= 0 ? 1 : 0),
                                          static_cast<unsigned char>(f.Delay & 0xFF),
                                          static_cast<unsigned char>(f.Delay >> 8),
                                          static_cast<unsigned char>(f.Transparent >= 0 ? f.Transparent : 0)};
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        ColorMapObject* local = f.LocalColors > 0 ? makeMap(f.LocalColors) : nullptr;
        // giflib drops, without freeing, the previous frame's local table.
        if (file->Image.ColorMap) {
            GifFreeMapObject(file->Image.ColorMap);
            file->Image.ColorMap = nullptr;
        }
        EGifPutImageDesc(file, f.Left, f.Top, f.Width, f.Height, f.Interlaced, local);
        if (local) GifFreeMapObject(local);
        // giflib writes lines in the order it gets them, so the interlacing is done here: a frame
        // 8 rows high is sent as rows 0, 4, 2, 6, 1, 3, 5, 7.
        static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        if (f.Interlaced) {
            for (int p = 0; p < 4; ++p)
                for (int y = starts[p]; y < f.Height; y += steps[p])
                    EGifPutLine(file,
                                const_cast<GifPixelType*>(
                                    &f.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.Width)]),
                                f.Width);
        } else {
            EGifPutLine(file, const_cast<GifPixelType*>(f.Pixels.data()), f.Width * f.Height);
        }
    }
    // ... and keeps the last one.
    if (file->Image.ColorMap) {
        GifFreeMapObject(file->Image.ColorMap);
        file->Image.ColorMap = nullptr;
    }
    // Closing writes the trailer through the callback, so out is not complete before this.
    EGifCloseFile(file, &error);
    if (global) GifFreeMapObject(global);
    return out;
}

// The same seed gives the same pixels on each run, so a failure can be repeated. colors must lie
// between 1 and 256.
inline std::vector<std::uint8_t> Noise(std::size_t n, int colors, std::uint32_t seed) {
    std::vector<std::uint8_t> p(n);
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>((seed >> 24) % static_cast<std::uint32_t>(colors));
    }
    return p;
}

}  // namespace gif_test
