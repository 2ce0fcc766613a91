/* decode_floor FOLDER: the floor of the DLL's gallery run. Decodes every
   .jpg file of FOLDER at full scale, one after the other on one thread,
   with the i686 libjpeg that Quarnet.dll links and the settings its
   decoder uses (slow integer DCT, fancy upsampling, BGR rows), into one
   band of rows that every picture reuses (nothing is kept, no new memory is
   touched per picture), and does nothing else. Prints
   "floor SECONDS CPU FILES PIXELS": the decoding alone (process start left
   out), wall time and the process's processor time (user and kernel). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#define BandRows 16
static unsigned char* band;
static size_t bandSize;

static int Decode(const char* path, unsigned long long* pixels, unsigned long long* checksum) {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr jerr;
    FILE* file = fopen(path, "rb");
    JSAMPROW rows[BandRows];
    size_t stride;
    int i;
    if (file == NULL) return 0;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    stride = (size_t)cinfo.output_width * cinfo.output_components;
    if (stride * BandRows > bandSize) {
        free(band);
        bandSize = stride * BandRows;
        band = malloc(bandSize);
        if (band == NULL) return 0;
    }
    for (i = 0; i < BandRows; ++i) rows[i] = band + stride * i;
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, BandRows);
    *pixels += (unsigned long long)cinfo.output_width * cinfo.output_height;
    *checksum += band[stride / 2];
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return 1;
}

static double CpuSeconds(void) {
    FILETIME creation, ended, kernel, user;
    ULARGE_INTEGER k, u;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &ended, &kernel, &user)) return 0;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) / 1e7;
}

int main(int argc, char** argv) {
    char pattern[MAX_PATH], path[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search;
    LARGE_INTEGER frequency, start, end;
    unsigned long long pixels = 0, checksum = 0;
    double cpu;
    int files = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: decode_floor FOLDER\n");
        return 2;
    }
    snprintf(pattern, sizeof pattern, "%s\\*.jpg", argv[1]);
    QueryPerformanceFrequency(&frequency);
    cpu = CpuSeconds();
    QueryPerformanceCounter(&start);
    search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    do {
        snprintf(path, sizeof path, "%s\\%s", argv[1], found.cFileName);
        if (!Decode(path, &pixels, &checksum)) {
            fprintf(stderr, "cannot decode %s\n", path);
            return 1;
        }
        ++files;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    QueryPerformanceCounter(&end);
    cpu = CpuSeconds() - cpu;
    printf("floor %.3f %.3f %d %llu (checksum %llu)\n", (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart,
           cpu, files, pixels, checksum);
    return 0;
}
