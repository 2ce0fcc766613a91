/* The peer of `quarnet gif encode` on the true-colour road, as a whole
 * process: reads a 24-bit BMP file, maps every pixel to the 216-colour web
 * cube without dithering (the same levels as ours: (c + 3) / 51 a channel)
 * and writes it with giflib, one EGifPutLine a row, with the same screen,
 * descriptor and 256-entry local table, so that both files can be compared
 * byte for byte.
 *
 *   cube_giflib IN.bmp OUT.gif
 */
#include <gif_lib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t Get32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int Fail(const char* what) {
    fprintf(stderr, "cube_giflib: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: cube_giflib IN.bmp OUT.gif");
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) return Fail("cannot open the BMP file");
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    unsigned char* bmp = malloc((size_t)size);
    if (bmp == NULL || fread(bmp, 1, (size_t)size, in) != (size_t)size) return Fail("cannot read the BMP file");
    fclose(in);
    if (size < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24) return Fail("not a 24-bit BMP file");
    const uint32_t offset = Get32(bmp + 10);
    const int width = (int)Get32(bmp + 18);
    const int height = (int)Get32(bmp + 22); /* positive: bottom-up */
    const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    if (width <= 0 || height <= 0 || offset + stride * (size_t)height > (size_t)size) return Fail("bad BMP size");

    unsigned char levels[256];
    for (int c = 0; c < 256; ++c) levels[c] = (unsigned char)((c + 3) / 51);
    GifColorType colors[256];
    memset(colors, 0, sizeof colors);
    for (int i = 0; i < 216; ++i) {
        colors[i].Red = (GifByteType)(51 * (i / 36));
        colors[i].Green = (GifByteType)(51 * (i / 6 % 6));
        colors[i].Blue = (GifByteType)(51 * (i % 6));
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);

    int error = 0;
    GifFileType* gif = EGifOpenFileName(argv[2], false, &error);
    if (gif == NULL) return Fail("cannot create the GIF file");
    if (EGifPutScreenDesc(gif, width, height, 8, 0, NULL) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_OK)
        return Fail("giflib failed");
    GifPixelType* row = malloc((size_t)width);
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = bmp + offset + stride * (size_t)(height - 1 - y);
        for (int x = 0; x < width; ++x, p += 3)
            row[x] = (GifPixelType)(36 * levels[p[2]] + 6 * levels[p[1]] + levels[p[0]]);
        if (EGifPutLine(gif, row, width) != GIF_OK) return Fail("giflib failed");
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) return Fail("giflib failed");
    GifFreeMapObject(map);
    free(row);
    free(bmp);
    return 0;
}
