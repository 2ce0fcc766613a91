#include "gallery/BmpThumb.h"

#include "gallery/GalleryView.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Lanczos.h"

namespace quarnet {

void ConvertBmpPicture(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                       WriteGuard& guard) {
    const bool loaded = picture.Width > 0 && picture.Height > 0;
    if (view.Convert2JPEGChecked() &&
        ConvertToJPEG(picture.Name, view, run, loaded ? &view.PreviewBitmap() : nullptr, &guard))
        Info.LinkName = ConversionOf(picture.Name, run);
    else
        Info.LinkName = picture.Name;
}

void MakeBmpThumb(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                  WriteGuard& guard) {
    const bool loaded = picture.Width > 0 && picture.Height > 0;
    const std::string thumbName = ChangeToJpg(ThumbPathOf(picture.Name, run));
    guard.CheckTarget(thumbName);
    std::int32_t W = picture.Width;
    std::int32_t H = picture.Height;
    TBitmap thumb;
    const std::int32_t max = run.Settings.MaxThumbSize;
    if (IsTooBig(W, H, max)) {
        ShrinkSize(W, H, max);
        SizeThumbBitmap(thumb, W, H);
        if (loaded && view.Extras() != nullptr && view.Extras()->SharpScaling)
            LanczosStretch(view.PreviewBitmap(), thumb);
        else if (loaded)
            thumb.Canvas().StretchDraw(Rect(0, 0, thumb.GetWidth(), thumb.GetHeight()), view.PreviewBitmap());
    } else {
        SizeThumbBitmap(thumb, W, H);
        if (loaded) thumb.Canvas().Draw(0, 0, view.PreviewBitmap());
    }
    SaveJPEG(thumb, thumbName);
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
}

}  // namespace quarnet
