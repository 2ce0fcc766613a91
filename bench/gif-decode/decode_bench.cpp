// GIF decoding throughput, in one run: TGIFImage::LoadFromStream against
// giflib's DGifSlurp on the same files, both reading from memory. Prints
// decoded pixels per second of each and the ratio, per group of files.
//
//   decode_bench ROUNDS GROUP=FILE[,FILE...]...
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Stream.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

struct Source {
    const Bytes* Data;
    std::size_t At;
};

int ReadFromMemory(GifFileType* file, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(file->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), s->Data->size() - s->At);
    std::memcpy(out, s->Data->data() + s->At, take);
    s->At += take;
    return static_cast<int>(take);
}

// Pixels decoded; checksum so neither side can be optimised away.
std::uint64_t Giflib(const Bytes& file, std::uint64_t& sum) {
    Source source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot read a file\n");
        std::exit(1);
    }
    std::uint64_t pixels = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const std::uint64_t n = static_cast<std::uint64_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
        pixels += n;
        sum += image.RasterBits[n / 2];
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

std::uint64_t Quarnet(const Bytes& file, std::uint64_t& sum) {
    TGIFImage image;
    TReadOnlyMemoryStream stream(file.data(), file.size());
    image.LoadFromStream(stream);
    std::uint64_t pixels = 0;
    for (int i = 0; i < image.FrameCount(); ++i) {
        const TGIFSubImage& frame = *image.Frame(i);
        pixels += frame.PixelDataSize;
        sum += frame.PixelData[frame.PixelDataSize / 2];
    }
    return pixels;
}

// Seconds for one pass over the files.
template <class Decode>
double PassSeconds(const std::vector<Bytes>& files, Decode decode, std::uint64_t& sum, std::uint64_t& pixels) {
    pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Bytes& f : files) pixels += decode(f, sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: decode_bench ROUNDS GROUP=FILE[,FILE...]...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        const auto eq = arg.find('=');
        const std::string group = arg.substr(0, eq);
        std::vector<Bytes> files;
        std::string list = arg.substr(eq + 1);
        for (std::size_t at = 0; at <= list.size();) {
            const auto comma = std::min(list.find(',', at), list.size());
            std::ifstream in(list.substr(at, comma - at), std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            at = comma + 1;
        }
        // Both decoders must agree before their speed means anything.
        std::uint64_t a1 = 0, b1 = 0;
        for (const Bytes& f : files) {
            Quarnet(f, a1);
            Giflib(f, b1);
        }
        if (a1 != b1) {
            std::fprintf(stderr, "%s: the decoders disagree\n", group.c_str());
            return 1;
        }
        // Rounds alternate between the two, so that a busy moment of the
        // machine costs both alike; the best round of each counts.
        std::uint64_t sum = 0, pixels = 0;
        double oursBest = 1e30, theirsBest = 1e30;
        for (int r = 0; r < rounds; ++r) {
            oursBest = std::min(oursBest, PassSeconds(files, Quarnet, sum, pixels));
            theirsBest = std::min(theirsBest, PassSeconds(files, Giflib, sum, pixels));
        }
        const double ours = static_cast<double>(pixels) / oursBest;
        const double theirs = static_cast<double>(pixels) / theirsBest;
        std::printf("%-24s %4zu files  quarnet %7.1f Mpx/s  giflib DGifSlurp %7.1f Mpx/s  ratio %.2f%s\n",
                    group.c_str(), files.size(), ours / 1e6, theirs / 1e6, ours / theirs, sum == 1 ? " " : "");
    }
    return 0;
}
