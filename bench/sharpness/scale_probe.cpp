// The thumbnail road's scaling without the JPEG encoding after it, so that
// the scaler itself can be compared with the peers': decodes a JPEG photo
// and draws it at the thumbnail size the gallery gives it (largest side
// 300, the square-root-of-2 rule), then writes a BMP file.
//   scale_probe area|lanczos|fast PHOTO.jpg OUT.bmp
// area: the module's area averaging; lanczos: the command line's (area
// averaging to twice the size, then Lanczos-3); fast: the same after
// libjpeg's DCT scaling (--fast).
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Lanczos.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scale_probe area|lanczos|fast PHOTO.jpg OUT.bmp\n");
        return 2;
    }
    const std::string mode = argv[1];
    TJPEGImage photo;
    photo.LoadFromFile(argv[2]);
    int w = photo.GetWidth(), h = photo.GetHeight();
    do {
        w = static_cast<int>(w / std::sqrt(2.0L));
        h = static_cast<int>(h / std::sqrt(2.0L));
    } while (w > 300 || h > 300);
    TBitmap thumb(w, h, pf24bit);
    if (mode == "area") {
        thumb.Canvas().StretchDraw(Rect(0, 0, w, h), photo);
    } else {
        int sw = 0, sh = 0;
        quarnet::LanczosStageSize(photo.GetWidth(), photo.GetHeight(), w, h, sw, sh);
        TBitmap stage(sw, sh, pf24bit);
        if (mode == "fast")
            photo.DrawDCTScaled(stage.Canvas(), Rect(0, 0, sw, sh));
        else
            stage.Canvas().StretchDraw(Rect(0, 0, sw, sh), photo);
        quarnet::LanczosScale(stage, thumb);
    }
    thumb.SaveToFile(argv[3]);
    std::printf("%dx%d\n", w, h);
    return 0;
}
