/*
 * Draws the loaded preview into a fresh bitmap and saves that as a JPEG; Info is filled only after
 * the save, so an error raised on the way leaves it untouched.
 */
#include "gallery/StillThumb.h"

#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Lanczos.h"

namespace quarnet {

std::string StillThumbPathOf(const std::string& name, const RunInputs& run) { return ThumbPathOf(name, run) + ".jpg"; }

void MakeStillThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info, GalleryView& view,
                    const RunInputs& run, WriteGuard& guard) {
    // No file to copy in its place: a browser may not show it either.
    if (W <= 0 || H <= 0) throw EInvalidGraphic("The picture cannot be read");
    const std::string thumbName = StillThumbPathOf(Name, run);
    guard.CheckTarget(thumbName);
    TBitmap thumb;
    const std::int32_t max = run.Settings.MaxThumbSize;
    if (IsTooBig(W, H, max)) {
        ShrinkSize(W, H, max);
        // A thin side can shrink to 0: 100 by 1 under a maximum of 50 goes to 70 by 0, then 49 by
        // 0. The bitmap is made 49 by 1, while Info keeps the 0.
        thumb.SetSize(W > 0 ? W : 1, H > 0 ? H : 1);
        LanczosStretch(view.PreviewBitmap(), thumb);
    } else {
        thumb.SetSize(W, H);
        thumb.Canvas().Draw(0, 0, view.PreviewBitmap());
    }
    SaveJPEG(thumb, thumbName);
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
    Info.LinkName = Name;
}

}  // namespace quarnet
