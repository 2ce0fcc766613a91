#include "gallery/GifThumb.h"

#include <algorithm>

#include "gallery/GifThumbExtras.h"
#include "gallery/RunFolder.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Stream.h"

namespace quarnet {

// The reduction road: read the picture, render its first frame at the
// logical screen size, stretch-draw it into a W by H bitmap, import that
// into a new TGIFImage (the 216-colour cube with the default settings) and
// save it: a GIF87a file with one frame and a 256-entry local table. The
// rendering and the stretch are one step (StretchRendered: the same pixels,
// without a bitmap of the whole screen).
void ReduceGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, const std::string& thumbName,
                    const TGIFImage* loaded) {
    TBitmap scaled;  // the class library's default pixel format, as a fresh bitmap has it
    {
        TGIFImage own;
        if (loaded == nullptr) {
            own.LoadFromFile(quarnet::RunFile(Name));
            loaded = &own;
        }
        // A side that came out 0 is written 1 pixel wide; the row keeps W and H.
        scaled.SetWidth(std::max(W, 1));
        scaled.SetHeight(std::max(H, 1));
        loaded->StretchRendered(scaled, Rect(0, 0, scaled.GetWidth(), scaled.GetHeight()), scaled.Canvas().ClipRect());
    }
    TGIFImage thumb;
    thumb.Assign(scaled);
    TMemoryStream bytes;
    thumb.SaveToStream(bytes);
    WriteFileBytes(bytes.TakeBytes(), thumbName);
}

}  // namespace quarnet

void MakeGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info,
                  const quarnet::RunInputs& run, quarnet::WriteGuard* guard, const TGIFImage* loaded, bool smooth) {
    const std::string thumbName = quarnet::ThumbPathOf(Name, run);
    quarnet::WriteGuard own;
    if (guard == nullptr) {
        own.ProtectPicture(Name);
        guard = &own;
    }
    guard->CheckTarget(thumbName);
    const std::int32_t max = run.Settings.MaxThumbSize;
    if (IsTooBig(W, H, max)) {
        ShrinkSize(W, H, max);
        if (smooth) {
            TGIFImage own;
            if (loaded == nullptr) {
                own.LoadFromFile(quarnet::RunFile(Name));
                loaded = &own;
            }
            quarnet::WriteFileBytes(quarnet::SmoothGifThumb(*loaded, std::max(W, 1), std::max(H, 1)), thumbName);
        } else {
            quarnet::ReduceGifThumb(Name, W, H, thumbName, loaded);
        }
    } else {
        CopyFileBytes(Name, thumbName);
    }
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
    Info.LinkName = Name;
}
