#include "gallery/JpegThumb.h"

#include "gallery/GalleryView.h"
#include "gallery/Orientation.h"
#include "gallery/RunFolder.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/ColorProfile.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Lanczos.h"

namespace quarnet {
namespace {

// The picture drawn into reduced, which has the thumbnail's size. The JPEG
// image is drawn straight, not first assigned to a full-size bitmap: it
// decodes in bands into the scaler, which gives the same pixels without
// writing and reading a full-size copy.
void DrawReduced(const TJPEGImage& picture, TBitmap& reduced, GalleryView& view) {
    const GalleryExtras* extras = view.Extras();
    const auto draw = [&](TBitmap& into) {
        const TRect all = Rect(0, 0, into.GetWidth(), into.GetHeight());
        if (extras != nullptr && extras->Colors)
            picture.DrawInSRGB(into.Canvas(), all, *extras->Colors, view.FastJpegThumbs());
        else if (view.FastJpegThumbs())
            picture.DrawDCTScaled(into.Canvas(), all);
        else
            into.Canvas().StretchDraw(all, picture);
    };
    if (extras != nullptr && extras->SharpScaling) {
        // Drawn (and decoded, --fast at a DCT scale) to twice the size,
        // then Lanczos: sharper than averaging alone.
        int stageWidth = 0, stageHeight = 0;
        LanczosStageSize(picture.GetWidth(), picture.GetHeight(), reduced.GetWidth(), reduced.GetHeight(), stageWidth,
                         stageHeight);
        TBitmap stage(stageWidth, stageHeight, pf24bit);
        draw(stage);
        LanczosScale(stage, reduced);
    } else {
        draw(reduced);
    }
}

}  // namespace

void MakeJpegThumb(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                   WriteGuard& guard) {
    const std::string& Name = picture.Name;
    const std::string thumbName = ThumbPathOf(Name, run);
    guard.CheckTarget(thumbName);
    std::int32_t W = picture.Width;
    std::int32_t H = picture.Height;
    const std::int32_t max = run.Settings.MaxThumbSize;
    if (IsTooBig(W, H, max)) {
        TBitmap reduced;
        {
            // A view that kept the loaded picture hands it over, so the file
            // is read once.
            const auto* loaded = dynamic_cast<const TJPEGImage*>(picture.Graphic);
            TJPEGImage own;
            if (loaded == nullptr) {
                own.LoadFromFile(RunFile(Name));
                loaded = &own;
            }
            ShrinkSize(W, H, max);
            SizeThumbBitmap(reduced, W, H);
            DrawReduced(*loaded, reduced, view);
        }
        ApplyOrientation(reduced, picture.Orientation);
        SaveJPEG(reduced, thumbName);
    } else {
        // A program that tells what is wrong with a picture (the command
        // line) has a copied JPEG decoded once, so that libjpeg can say
        // when it is cut or damaged; the module copies unread. Decoded as
        // it is read: a small picture in a large file costs no more than
        // its rows.
        if (const auto& hook = UnreadablePictureHook()) {
            try {
                CheckJPEGFile(RunFile(Name));
            } catch (const std::exception& e) {
                hook(e.what());
            }
        }
        CopyFileBytes(Name, thumbName);
    }
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
    Info.LinkName = Name;
}

}  // namespace quarnet
