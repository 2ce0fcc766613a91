// Writes the BMP test fixtures into a folder, one file each, as the fuzzer's
// seed corpus: make_seeds FOLDER
#include <cstdio>
#include <string>

#include "BmpFixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& fixture : bmpfixtures::All()) {
        const std::string path = std::string(argv[1]) + "/" + fixture.Name + ".bmp";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(fixture.File.data(), 1, fixture.File.size(), f) != fixture.File.size()) {
            std::fprintf(stderr, "bmp_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
