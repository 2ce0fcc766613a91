// The floor of the thumbnail work on many small pictures, in one process:
// for every file named on the command line, what the gallery's thumbnail
// of it needs and nothing else (no page, no checks, no conversion):
//   JPEG: decode with libjpeg (slow integer DCT, fancy upsampling), scale
//         to the thumbnail size by area averaging, encode at quality 90;
//   GIF:  below the thumbnail size a byte copy; else decode with giflib,
//         scale its first frame the same way, map to the 216-colour cube
//         and write it with giflib.
// Thumbnails go to OUT_FOLDER/t_NAME.
//
//   small_floor OUT_FOLDER FILE...
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {
// ThumbSize accepts a side of exactly 300, yet Jpeg and Gif already reduce from 300 on: 300 by 200
// becomes 212 by 141, 299 by 200 keeps its size.
constexpr int MaxThumbSize = 300;

// The gallery's rule: both sides divided by the square root of 2, at least
// once, until neither exceeds the maximum.
void ThumbSize(int& w, int& h) {
    do {
        // Each round truncates, so the rounds cannot be merged into one division: 1024 by 768 goes
        // through 724 by 543, 511 by 383 and 361 by 270 to 255 by 190, not to 256 by 192.
        w = static_cast<int>(w / std::sqrt(2.0));
        h = static_cast<int>(h / std::sqrt(2.0));
    } while (w > MaxThumbSize || h > MaxThumbSize);
    // A very flat picture loses its short side to truncation, and a zero side would leave the
    // thumbnail without pixels.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
}

// Area averaging of 3-byte pixels (the whole picture at hand).
std::vector<unsigned char> Scale(const std::vector<unsigned char>& in, int w, int h, int tw, int th) {
    std::vector<unsigned char> out(static_cast<std::size_t>(tw) * th * 3);
    for (int ty = 0; ty < th; ++ty) {
        // Target row ty averages the source rows from y0 up to, not including, y1. When shrinking,
        // the bands meet without gap or overlap: 5 rows onto 2 give rows 0-1 and 2-4. The max
        // keeps at least one row, so n is not zero.
        const int y0 = ty * h / th, y1 = std::max(y0 + 1, (ty + 1) * h / th);
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = tx * w / tw, x1 = std::max(x0 + 1, (tx + 1) * w / tw);
            unsigned sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += in[(static_cast<std::size_t>(y) * w + x) * 3 + c];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(ty) * tw + tx) * 3 + c] = static_cast<unsigned char>(sum[c] / n);
        }
    }
    return out;
}

bool Jpeg(const std::string& in, const std::string& out) {
    std::FILE* file = std::fopen(in.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    // Set before jpeg_create_decompress, which already reports through it. This standard manager
    // ends the process on a fatal libjpeg error, so a false return tells of files that could not
    // be opened or closed.
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in defaults, so these settings must follow it and precede
    // jpeg_start_decompress. RGB output gives the three bytes a pixel that the buffer is sized
    // for.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = TRUE;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const int w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(d.output_scanline) * w * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(file);

    int tw = w, th = h;
    if (w >= MaxThumbSize || h >= MaxThumbSize) ThumbSize(tw, th);
    const std::vector<unsigned char> thumb = tw == w && th == h ? pixels : Scale(pixels, w, h, tw, th);
    std::FILE* target = std::fopen(out.c_str(), "wb");
    if (target == nullptr) return false;
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, target);
    c.image_width = static_cast<JDIMENSION>(tw);
    c.image_height = static_cast<JDIMENSION>(th);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and reset the quality tables, so this call stands
    // between the two.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(thumb.data()) + static_cast<std::size_t>(c.next_scanline) * tw * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(target) == 0;
}

bool Gif(const std::string& in, const std::string& out) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(in.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return false;
    const int w = gif->SWidth, h = gif->SHeight;
    // The screen size decides, not the first frame's. The copy keeps every frame, while the path
    // below writes one.
    if (w < MaxThumbSize && h < MaxThumbSize) {
        DGifCloseFile(gif, &error);
        std::ifstream from(in, std::ios::binary);
        std::ofstream to(out, std::ios::binary);
        to << from.rdbuf();
        return static_cast<bool>(to);
    }
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 0);
    for (int y = 0; y < frame.ImageDesc.Height && y + frame.ImageDesc.Top < h; ++y)
        for (int x = 0; x < frame.ImageDesc.Width && x + frame.ImageDesc.Left < w; ++x) {
            // The remainder keeps an index inside a short table: 200 in a table of 128 reads entry
            // 72.
            const GifColorType& colour =
                map->Colors[frame.RasterBits[static_cast<std::size_t>(y) * frame.ImageDesc.Width + x] %
                            map->ColorCount];
            unsigned char* p =
                &rgb[(static_cast<std::size_t>(y + frame.ImageDesc.Top) * w + x + frame.ImageDesc.Left) * 3];
            p[0] = colour.Red, p[1] = colour.Green, p[2] = colour.Blue;
        }
    // frame and map point into gif, so closing waits until rgb is filled.
    DGifCloseFile(gif, &error);
    int tw = w, th = h;
    ThumbSize(tw, th);
    const std::vector<unsigned char> thumb = Scale(rgb, w, h, tw, th);
    GifColorType cube[256] = {};
    // Entry 100 has red 100 / 36 = 2, green 16 % 6 = 4 and blue 100 % 6 = 4, thus (102, 204, 204).
    // The table has 256 entries since giflib takes powers of two; the last 40 stay black.
    for (int i = 0; i < 216; ++i)
        cube[i] = {static_cast<GifByteType>(51 * (i / 36)), static_cast<GifByteType>(51 * (i / 6 % 6)),
                   static_cast<GifByteType>(51 * (i % 6))};
    ColorMapObject* table = GifMakeMapObject(256, cube);
    GifFileType* target = EGifOpenFileName(out.c_str(), false, &error);
    if (target == nullptr) return false;
    EGifPutScreenDesc(target, tw, th, 8, 0, nullptr);
    EGifPutImageDesc(target, 0, 0, tw, th, false, table);
    std::vector<GifPixelType> row(static_cast<std::size_t>(tw));
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            const unsigned char* p = &thumb[(static_cast<std::size_t>(y) * tw + x) * 3];
            // Inverse of the cube: (102, 204, 204) gives 36 * 2 + 6 * 4 + 4 = 100. A channel moves
            // up a level 3 below its step, 47 to 0 and 48 to 1; 255 gives 5, so the index ends at
            // 215.
            row[static_cast<std::size_t>(x)] =
                static_cast<GifPixelType>(36 * ((p[0] + 3) / 51) + 6 * ((p[1] + 3) / 51) + (p[2] + 3) / 51);
        }
        EGifPutLine(target, row.data(), tw);
    }
    GifFreeMapObject(table);
    return EGifCloseFile(target, &error) == GIF_OK;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: small_floor OUT_FOLDER FILE...\n");
        return 2;
    }
    const std::string folder = argv[1];
    int made = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string in = argv[i];
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0: the whole path is the
        // name.
        const std::string name = in.substr(in.find_last_of('/') + 1);
        const std::string out = folder + "/t_" + name;
        const bool gif = name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
        // The first failure ends the run; thumbnails written before it stay.
        if (!(gif ? Gif(in, out) : Jpeg(in, out))) {
            std::fprintf(stderr, "small_floor: %s failed\n", in.c_str());
            return 1;
        }
        ++made;
    }
    std::printf("%d thumbnails\n", made);
    return 0;
}
