#include "gallery/GifThumb.h"

#include "gallery/Thumb.h"
#include "platform/Exceptions.h"

namespace quarnet {

// The reduction needs the GIF codec: read the picture, render its first
// frame at the logical screen size, stretch-draw it into a W by H bitmap,
// import that into a new TGIFImage (216-colour cube) and save it. Until the
// codec is linked in, no GIF file loads into the preview, so every GIF
// picture comes here only with a MaxThumbSize of 0 or below; the run then
// ends with this error, as it would on a GIF file it cannot read.
void ReduceGifThumb(const std::string& Name, std::int32_t, std::int32_t, const std::string&) {
    throw EInvalidGraphic("Cannot reduce " + Name + ": GIF pictures cannot be read yet");
}

}  // namespace quarnet

void MakeGifThumb(const std::string& Name, std::int32_t W, std::int32_t H, TImgInfo& Info) {
    const std::string thumbName = quarnet::ThumbPathOf(Name);
    if (IsTooBig(W, H)) {
        ShrinkSize(W, H);
        quarnet::ReduceGifThumb(Name, W, H, thumbName);
    } else {
        CopyFileBytes(Name, thumbName);
    }
    Info.ThumbWidth = W;
    Info.ThumbHeight = H;
    Info.ThumbName = thumbName;
    Info.LinkName = Name;
}
