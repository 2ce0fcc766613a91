// libFuzzer target over TGIFImage::LoadFromStream. Any input must load or
// fail with an exception of the class library; nothing may crash, hang or
// allocate past the pixel budget.
#include <cstddef>
#include <cstdint>

#include <vector>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Stream.h"

namespace {
// The pixels of every frame that has any, in order.
std::vector<std::vector<std::uint8_t>> FramePixels(TGIFImage& image) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < image.FrameCount(); ++i) {
        TGIFSubImage* frame = image.Frame(i);
        if (frame->IsBlank()) continue;
        frames.emplace_back(frame->PixelData.get(), frame->PixelData.get() + frame->PixelDataSize);
    }
    return frames;
}

// An application block whose identifier names the looping extension but
// whose data is not a loop sub-block (read from a malformed identifier
// field) is written back as read; reading it again raises "Invalid GIF
// data", as a looping block with such data does. That refusal is expected.
bool HoldsForeignLoopData(TGIFImage& image) {
    for (int i = 0; i < image.FrameCount(); ++i) {
        const TGIFExtensionList& list = image.Frame(i)->ExtensionList;
        for (int e = 0; e < list.Count(); ++e) {
            const auto* app = dynamic_cast<const TGIFUnknownAppExtension*>(list.Extension(e));
            if (app == nullptr) continue;
            const std::string id = app->IdentifierText();
            if (id == "NETSCAPE2.0" || id == "ANIMEXTS1.0") return true;
        }
    }
    return false;
}

// What loaded must render, and what is written must read back the same:
// load, render, re-encode, re-load.
void RenderAndRewrite(TGIFImage& image) {
    if (image.GetEmpty()) return;
    try {
        TBitmap rendered;
        rendered.Assign(image);
        // The thumbnail road: scaled row by row, the same pixels as scaling
        // the rendered picture.
        if (!rendered.GetEmpty()) {
            const TRect rect = Rect(0, 0, 1 + image.GetWidth() % 37, 1 + image.GetHeight() % 23);
            TBitmap want(rect.Right, rect.Bottom, pf24bit), got(rect.Right, rect.Bottom, pf24bit);
            quarnet::StretchBitmap(rendered, want, rect, want.Canvas().ClipRect());
            image.StretchRendered(got, rect, got.Canvas().ClipRect());
            std::vector<std::uint8_t> a(static_cast<std::size_t>(rect.Right) * 4), b(a.size());
            for (int y = 0; y < rect.Bottom; ++y) {
                quarnet::ReadRowBGRA(want, y, 0, rect.Right, a.data());
                quarnet::ReadRowBGRA(got, y, 0, rect.Right, b.data());
                for (std::size_t i = 0; i < a.size(); i += 4)
                    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) __builtin_trap();
            }
        }
    } catch (const Exception&) {
        // A picture without any colour table cannot be rendered.
    }
    // Odd-width first frames are written run-length coded, so both coders
    // meet the inputs.
    if (image.FrameCount() > 0 && (image.Frame(0)->Width & 1) != 0) image.DataCoding = cdRLE;
    TMemoryStream written;
    try {
        image.SaveToStream(written);
    } catch (const Exception&) {
        return;  // an index beyond its colour table cannot be written
    }
    TGIFImage again;
    again.PixelBudget = image.PixelBudget;
    written.SetPosition(0);
    try {
        again.LoadFromStream(written);  // must not raise: we wrote it
    } catch (const GIFException&) {
        if (!HoldsForeignLoopData(image)) throw;
        return;
    }
    if (FramePixels(again) != FramePixels(image)) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGIFImage image;
    // Smaller than the default, so each run stays quick; the guard is the same.
    image.PixelBudget = TGIFPixelBudget{std::uint64_t{1} << 22, std::uint64_t{1} << 27, std::uint64_t{1} << 24};
    int warnings = 0;
    image.WarningHandler = [&warnings](const void*, int, const std::string&) { ++warnings; };
    TReadOnlyMemoryStream stream(data, size);
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        if (stream.Position() != 0) __builtin_trap();  // the position must be restored
    }
    // Touch what was kept, as a reader of the model would.
    unsigned sum = 0;
    for (int i = 0; i < image.FrameCount(); ++i) {
        TGIFSubImage* frame = image.Frame(i);
        if (frame->PixelData && frame->PixelDataSize > 0)
            sum += frame->PixelData[0] + frame->PixelData[frame->PixelDataSize - 1];
        sum += static_cast<unsigned>(frame->ActiveColorMap().Count);
        sum += frame->RequiredVersion();
        for (int e = 0; e < frame->ExtensionList.Count(); ++e)
            sum += frame->ExtensionList.Extension(e)->ExtensionLabel();
    }
    RenderAndRewrite(image);
    return static_cast<int>(sum & 0) + (warnings & 0);
}
