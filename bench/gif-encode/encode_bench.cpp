// GIF encoding throughput, in one run: Quarnet's LZW encoder against
// giflib's EGifPutLine on the same frames of colour indices, both writing
// into memory. Prints pixels per second of each and the ratio.
//
//   encode_bench ROUNDS FILE.gif...     (every frame of every file is a case)
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Stream.h"

namespace {
// Pixels holds Width * Height colour indices, one byte each, row after row, and each index is
// below 1 << Bits. It is a copy because main's TGIFImage is gone before the timing starts.
struct Frame {
    std::string Name;
    int Width, Height, Bits;
    std::vector<std::uint8_t> Pixels;
};

// giflib's write callback: UserData is the vector handed to EGifOpen. Returning the full count
// reports success; giflib takes a smaller one as a write error.
int WriteToMemory(GifFileType* file, const GifByteType* buffer, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

// giflib: a whole one-frame file, the rows handed over one EGifPutLine each.
std::size_t GiflibEncode(const Frame& f, std::vector<std::uint8_t>& out) {
    // clear() keeps the capacity, so rounds after the first don't pay for growing the vector.
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    // GifMakeMapObject accepts only powers of two, which the shift guarantees. The colours stay
    // black, since only the indices matter here.
    std::vector<GifColorType> colors(static_cast<std::size_t>(1) << f.Bits);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    EGifPutScreenDesc(gif, f.Width, f.Height, f.Bits, 0, map);
    EGifPutImageDesc(gif, 0, 0, f.Width, f.Height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<std::size_t>(f.Width));
    for (int y = 0; y < f.Height; ++y) {
        // EGifPutLine takes a writable row and masks the pixels in place, so it gets a copy and
        // the shared frame stays unchanged.
        std::memcpy(row.data(), f.Pixels.data() + static_cast<std::size_t>(y) * f.Width, row.size());
        if (EGifPutLine(gif, row.data(), f.Width) != GIF_OK) std::fprintf(stderr, "giflib failed\n");
    }
    GifFreeMapObject(map);
    // Closing writes the trailer byte, so the size is final only after this call.
    EGifCloseFile(gif, &error);
    return out.size();
}

// Ours: the same file (header and table written as giflib does, then the
// encoder's image data).
std::size_t QuarnetEncode(const Frame& f, TMemoryStream& out) {
    out.Clear();
    // Room for signature and screen descriptor (13), the largest table (768) and the image
    // descriptor (10). With Bits = 4, 13 + 48 + 10 = 71 bytes are written.
    std::uint8_t header[13 + 768 + 10] = {'G', 'I', 'F', '8', '7', 'a'};
    out.WriteBuffer(header, 13 + 3 * (1 << f.Bits) + 10);
    TLZWEncoder encoder;
    encoder.EncodeFrame(out, f.Bits, f.Width, f.Height, false, f.Pixels.data(), 1 << f.Bits);
    const std::uint8_t trailer = 0x3B;
    out.WriteBuffer(&trailer, 1);
    return static_cast<std::size_t>(out.Size());
}

// Takes the fastest round, not the mean, as interruptions only ever add time. With rounds below 1
// it would return the 1e30 start value.
template <class Job>
double BestSeconds(int rounds, Job job) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        job();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: encode_bench ROUNDS FILE.gif...\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, which becomes one round.
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Frame> frames;
    for (int i = 2; i < argc; ++i) {
        TGIFImage image;
        image.LoadFromFile(argv[i]);
        for (int f = 0; f < image.FrameCount(); ++f) {
            TGIFSubImage& frame = *image.Frame(f);
            if (frame.IsBlank()) continue;
            // The smallest width that holds the highest index used, whatever the file's own table
            // size: top = 5 gives 3 bits, 0 or 1 gives 1, 255 gives 8.
            int bits = 1;
            const std::uint8_t top =
                *std::max_element(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize);
            while ((1 << bits) <= top) ++bits;
            const char* slash = std::strrchr(argv[i], '/');
            frames.push_back(
                {slash ? slash + 1 : argv[i], frame.Width, frame.Height, bits,
                 std::vector<std::uint8_t>(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize)});
        }
    }
    // Both buffers outlive the rounds, so the last round's output is still there to compare.
    std::vector<std::uint8_t> giflibOut;
    TMemoryStream ourOut;
    double ourTotal = 0, theirTotal = 0, pixels = 0;
    std::printf("%-28s %11s %5s %12s %12s %9s %9s %5s %6s\n", "frame", "size", "bits", "quarnet Mpx/s", "giflib Mpx/s",
                "ours B", "giflib B", "same", "ratio");
    for (const Frame& f : frames) {
        std::size_t ourBytes = 0, theirBytes = 0;
        const double ours = BestSeconds(rounds, [&] { ourBytes = QuarnetEncode(f, ourOut); });
        const double theirs = BestSeconds(rounds, [&] { theirBytes = GiflibEncode(f, giflibOut); });
        const double n = static_cast<double>(f.Width) * f.Height;
        ourTotal += ours;
        theirTotal += theirs;
        pixels += n;
        // The image data (after header, table and descriptor) byte for byte.
        const std::size_t data = 13 + 3 * (std::size_t{1} << f.Bits) + 10;
        // The length test comes first, so std::equal cannot run past the end of our output.
        const bool same = ourBytes == theirBytes && std::equal(giflibOut.begin() + static_cast<std::ptrdiff_t>(data),
                                                               giflibOut.end(), ourOut.Memory() + data);
        // The ratio divides times over equal pixels, so above 1 means ours is faster: 2 ms against
        // 3 ms prints 1.50.
        std::printf("%-28s %5dx%-5d %5d %12.1f %12.1f %9zu %9zu %5s %6.2f\n", f.Name.c_str(), f.Width, f.Height, f.Bits,
                    n / ours / 1e6, n / theirs / 1e6, ourBytes, theirBytes, same ? "yes" : "no", theirs / ours);
    }
    // Built from summed times, so slow frames weigh more: ours 1 + 4 ms against 2 + 4 ms gives
    // 1.20, not the 1.50 mean of the two ratios.
    std::printf("all frames: quarnet %.1f Mpx/s, giflib %.1f Mpx/s, throughput ratio %.2f (target >= 1.20)\n",
                pixels / ourTotal / 1e6, pixels / theirTotal / 1e6, theirTotal / ourTotal);
    return 0;
}
