// The floor of a full-scale thumbnail pipeline: decodes every JPEG file
// named on the command line at full scale with libjpeg, with the settings
// the gallery uses (slow integer DCT, fancy upsampling, RGB out), into one
// whole-picture buffer each, in one process, and does nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
    std::uint64_t checksum = 0;
    std::uint64_t pixels = 0;
    for (int i = 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (file == nullptr) {
            std::perror(argv[i]);
            return 1;
        }
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr jerr{};
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        cinfo.do_fancy_upsampling = TRUE;
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
        std::vector<unsigned char> image(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = image.data() + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        pixels += static_cast<std::uint64_t>(cinfo.output_width) * cinfo.output_height;
        checksum += image[image.size() / 2];
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
    }
    std::printf("decoded %d files, %llu pixels (checksum %llu)\n", argc - 1, static_cast<unsigned long long>(pixels),
                static_cast<unsigned long long>(checksum));
    return 0;
}
