// A program outside the project that uses the installed GIF codec: decodes
// a GIF file and writes the colour indices of its first frame, row by row,
// to OUTPUT; prints the screen's size and the frame count.
#include <gif/GIFImage.h>
#include <platform/Exceptions.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode FILE OUTPUT\n");
        return 2;
    }
    try {
        TGIFImage image;
        image.LoadFromFile(argv[1]);
        if (image.FrameCount() == 0) throw std::runtime_error("no frame");
        TGIFSubImage& frame = *image.Frame(0);
        std::FILE* out = std::fopen(argv[2], "wb");
        if (out == nullptr) throw std::runtime_error("cannot write the output");
        for (int y = 0; y < frame.Height; ++y) std::fwrite(frame.PixelRow(y), 1, frame.Width, out);
        if (std::fclose(out) != 0) throw std::runtime_error("cannot write the output");
        std::printf("screen %d x %d, %d frames\n", image.GetWidth(), image.GetHeight(), image.FrameCount());
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode: %s\n", e.Message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decode: %s\n", e.what());
        return 1;
    }
    return 0;
}
