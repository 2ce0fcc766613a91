/*
 * Runs giflib wholly in memory: one function decodes a GIF into plain frames, the other encodes a
 * single grey picture. giflib reaches the bytes through two callbacks that find their buffer in
 * UserData, so the reader and the output vector have to outlive the open handle. Results are
 * copied out before the handle is closed, and errors that giflib reports come out as
 * std::runtime_error.
 */
#include "GiflibOracle.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarnet::gif::test {
namespace {
struct Reader {
    const std::vector<std::uint8_t>* Data;
    std::size_t Position = 0;
};

int ReadFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* reader = static_cast<Reader*>(file->UserData);
    // Position never passes the size, so this cannot wrap. With 10 bytes left and 256 asked for,
    // 10 are copied and returned; the next call returns 0, which giflib takes as the end of the
    // data.
    const std::size_t left = reader->Data->size() - reader->Position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(count));
    std::memcpy(buffer, reader->Data->data() + reader->Position, n);
    reader->Position += n;
    return static_cast<int>(n);
}

int WriteToMemory(GifFileType* file, const GifByteType* buffer, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}
}  // namespace

OracleImage GiflibDecode(const std::vector<std::uint8_t>& file) {
    Reader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (gif == nullptr) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    if (DGifSlurp(gif) != GIF_OK) {
        // Copied before the close, which frees the handle holding the error code.
        const std::string reason = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        throw std::runtime_error("giflib: " + reason);
    }
    OracleImage image;
    image.ScreenWidth = gif->SWidth;
    image.ScreenHeight = gif->SHeight;
    image.GlobalColors = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        OracleFrame frame;
        frame.Left = saved.ImageDesc.Left;
        frame.Top = saved.ImageDesc.Top;
        frame.Width = saved.ImageDesc.Width;
        frame.Height = saved.ImageDesc.Height;
        frame.Interlaced = saved.ImageDesc.Interlace;
        frame.LocalColors = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap->ColorCount : 0;
        const std::size_t size = static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
        // RasterBits has one byte per pixel and belongs to the handle, so the frame takes a copy
        // before DGifCloseFile frees it.
        frame.Pixels.assign(saved.RasterBits, saved.RasterBits + size);
        image.Frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return image;
}

std::vector<std::uint8_t> GiflibEncode(const std::vector<std::uint8_t>& pixels, int width, int height, int colors,
                                       bool interlaced) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    if (gif == nullptr) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    std::vector<GifColorType> entries(static_cast<std::size_t>(colors));
    for (int i = 0; i < colors; ++i) {
        // Spreads the greys evenly: 4 colours give 0, 85, 170 and 255. The max keeps the divisor
        // at 1 for a single colour.
        const auto v = static_cast<GifByteType>(i * 255 / std::max(colors - 1, 1));
        entries[static_cast<std::size_t>(i)] = {v, v, v};
    }
    ColorMapObject* map = GifMakeMapObject(colors, entries.data());
    auto fail = [&](const char* what) {
        GifFreeMapObject(map);
        EGifCloseFile(gif, &error);
        throw std::runtime_error(std::string("giflib: ") + what);
    };
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK) fail("screen");
    if (EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) != GIF_OK) fail("descriptor");
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    auto putRow = [&](int y) {
        // EGifPutLine takes a mutable row and may mask it in place, so it gets a copy; pixels must
        // hold width * height entries.
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, row.begin());
        if (EGifPutLine(gif, row.data(), width) != GIF_OK) fail("line");
    };
    if (interlaced) {
        // giflib writes rows in the order they arrive, so the passes are made here. For height 10
        // they are 0 8, then 4, then 2 6, then 1 3 5 7 9.
        static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass]) putRow(y);
    } else {
        for (int y = 0; y < height; ++y) putRow(y);
    }
    GifFreeMapObject(map);
    // Closing writes the trailer, so out is a complete file only after this succeeds.
    if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("giflib: close");
    return out;
}
}  // namespace quarnet::gif::test
