#include "gallery/StillThumb.h"

#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace quarnet {

std::string StillThumbPathOf(const std::string& name) { return ThumbPathOf(name) + ".jpg"; }

void MakeStillThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info, GalleryView& view,
                    WriteGuard& guard) {
    const bool loaded = W > 0 && H > 0;
    std::string thumbName;
    if (loaded && IsTooBig(W, H)) {
        thumbName = StillThumbPathOf(Name);
        guard.CheckTarget(thumbName);
        ShrinkSize(W, H);
        TBitmap thumb;
        thumb.SetSize(W > 0 ? W : 1, H > 0 ? H : 1);
        thumb.Canvas().StretchDraw(Rect(0, 0, thumb.GetWidth(), thumb.GetHeight()), view.PreviewBitmap());
        SaveJPEG(thumb, thumbName);
    } else {
        thumbName = ThumbPathOf(Name);
        guard.CheckTarget(thumbName);
        CopyFileBytes(Name, thumbName);
    }
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
    Info.LinkName = Name;
}

}  // namespace quarnet
