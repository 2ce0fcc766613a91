/*
 * Turns a GIF into the bytes of a smaller GIF that keeps its animation and transparency.
 * RenderFrames replays the frames on one full-size canvas and scales a snapshot after each, so
 * every stored frame is a complete picture. Encode then gives each snapshot a colour table of its
 * own and writes the result to memory. SmoothGifThumb encodes the same snapshots several ways and
 * picks one by size, so rendering happens once and only the reduction is repeated. Past the frame,
 * work or memory limits, only the first frame is used.
 */
#include "gallery/GifThumbExtras.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "gif/ColorReduction.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Stream.h"

namespace quarnet {
namespace {

// Straight alpha, with all-zero defaults that mean transparent. The fresh canvas, the areas
// cleared by disposal and the pixels Scale leaves untouched all rely on that default.
struct Rgba {
    std::uint8_t R = 0, G = 0, B = 0, A = 0;
};

// One frame of the thumbnail before reduction.
struct ScaledFrame {
    std::vector<Rgba> Pixels;  // width x height, alpha 0 or 255
    // Copied unchanged from the frame's control extension to the thumbnail's, so the animation
    // keeps its pace; 0 when the source frame has no such extension.
    std::uint16_t Delay = 0;
    // True when at least one scaled pixel has alpha 0. AddFrame then reserves a palette index for
    // the holes and clears the frame after display.
    bool Transparent = false;
};

// Area averaging of a straight-alpha picture, weighted by alpha so that
// transparent pixels lend no colour; a result pixel is opaque when at least
// half its area was.
std::vector<Rgba> Scale(const std::vector<Rgba>& source, int sw, int sh, int dw, int dh) {
    // Columns first, into floats: premultiplied colour and alpha.
    struct Acc {
        float R = 0, G = 0, B = 0, A = 0;
    };
    // Weights are shares of the target cell, so they add up to about 1. From 5 to 2 cells the
    // ratio is 2.5: cell 0 takes sources 0 and 1 at 0.4 and source 2 at 0.2, and cell 1 takes
    // source 2 at 0.2 and sources 3 and 4 at 0.4. The target size must be at least 1, as it
    // divides.
    const auto spans = [](int from, int to) {
        // For each target cell, the source cells it covers and their weights.
        std::vector<std::vector<std::pair<int, float>>> cells(static_cast<std::size_t>(to));
        const double ratio = static_cast<double>(from) / to;
        for (int t = 0; t < to; ++t) {
            const double begin = t * ratio, end = (t + 1) * ratio;
            // The bound on from matters when rounding puts the last cell's end slightly past the
            // source; without it the caller would read beyond the row.
            for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
                const double w = std::min<double>(end, s + 1) - std::max<double>(begin, s);
                if (w > 0) cells[static_cast<std::size_t>(t)].push_back({s, static_cast<float>(w / ratio)});
            }
        }
        return cells;
    };
    const auto xs = spans(sw, dw), ys = spans(sh, dh);
    // The result of the horizontal pass: already dw wide, still sh high. The second pass reads it
    // by column, so its stride is dw and not sw.
    std::vector<Acc> rows(static_cast<std::size_t>(sh) * static_cast<std::size_t>(dw));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x) {
            Acc a;
            for (const auto& [s, w] : xs[static_cast<std::size_t>(x)]) {
                const Rgba& p =
                    source[static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(s)];
                // Colour is weighted by coverage times alpha, so it must be divided by the summed
                // alpha at the end.
                const float aw = w * static_cast<float>(p.A) / 255.0f;
                a.R += static_cast<float>(p.R) * aw;
                a.G += static_cast<float>(p.G) * aw;
                a.B += static_cast<float>(p.B) * aw;
                a.A += aw;
            }
            rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) + static_cast<std::size_t>(x)] = a;
        }
    std::vector<Rgba> out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            Acc a;
            for (const auto& [s, w] : ys[static_cast<std::size_t>(y)]) {
                const Acc& p =
                    rows[static_cast<std::size_t>(s) * static_cast<std::size_t>(dw) + static_cast<std::size_t>(x)];
                a.R += p.R * w, a.G += p.G * w, a.B += p.B * w, a.A += p.A * w;
            }
            Rgba& o = out[static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) + static_cast<std::size_t>(x)];
            // This test also keeps the division below away from zero. The pixel stays at its
            // all-zero default.
            if (a.A < 0.5f) continue;  // transparent
            // Undoes the alpha weighting and rounds to nearest. A red of 200 over half the cell,
            // the rest transparent, sums to 100 with alpha 0.5, and 100 / 0.5 gives 200 again, not
            // a darkened edge.
            const auto channel = [&](float v) {
                return static_cast<std::uint8_t>(std::clamp(v / a.A + 0.5f, 0.0f, 255.0f));
            };
            o = {channel(a.R), channel(a.G), channel(a.B), 255};
        }
    return out;
}

// The frames of gif as a browser shows them, scaled.
std::vector<ScaledFrame> RenderFrames(const TGIFImage& gif, int dw, int dh) {
    const int sw = gif.GetWidth(), sh = gif.GetHeight();
    const auto screen = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh);
    int frames = gif.FrameCount();
    // The scaled frames are all held until the thumbnail is written.
    const std::uint64_t held =
        static_cast<std::uint64_t>(dw) * static_cast<std::uint64_t>(dh) * static_cast<std::uint64_t>(frames);
    // Passing any one limit is enough to fall back to a still picture. Encode sees a single frame
    // then and writes no loop extension.
    if (frames > GifThumbFrameLimit ||
        static_cast<std::uint64_t>(screen) * static_cast<std::uint64_t>(frames) > GifThumbWorkLimit ||
        held > GifThumbHeldLimit)
        frames = 1;
    // The canvas carries over from frame to frame, because a GIF frame may cover only part of the
    // screen and leave the rest as it was.
    std::vector<Rgba> canvas(screen), saved;
    std::vector<ScaledFrame> out;
    for (int i = 0; i < frames; ++i) {
        TGIFSubImage* frame = gif.Frame(i);
        const TGIFGraphicControlExtension* control = frame->ControlExtension;
        const int disposal = control != nullptr ? control->GetDisposal() : 0;
        const int transparent =
            control != nullptr && control->GetTransparentFlag() ? control->GetTransparentIndex() : -1;
        // Disposal 3 puts back what was there before this frame, so the copy must be taken before
        // the frame is drawn.
        if (disposal == 3) saved = canvas;
        const TGIFColorMap& colours = frame->ActiveColorMap();
        // A frame with nothing to draw still goes through scaling and disposal below, so its delay
        // stays in the animation.
        if (!frame->IsBlank() && frame->PixelData != nullptr && colours.Count > 0) {
            for (int y = 0; y < frame->Height && frame->Top + y < sh; ++y) {
                const std::uint8_t* row = frame->PixelData.get() + static_cast<std::size_t>(y) * frame->Width;
                for (int x = 0; x < frame->Width && frame->Left + x < sw; ++x) {
                    const int index = row[x];
                    if (index == transparent) continue;
                    // An index beyond the colour table falls back to entry 0, which keeps the read
                    // inside Entries. The factor 3 is for the red, green and blue bytes of an
                    // entry.
                    const std::size_t entry = static_cast<std::size_t>(index < colours.Count ? index : 0) * 3;
                    canvas[static_cast<std::size_t>(frame->Top + y) * static_cast<std::size_t>(sw) +
                           static_cast<std::size_t>(frame->Left + x)] = {
                        colours.Entries[entry], colours.Entries[entry + 1], colours.Entries[entry + 2], 255};
                }
            }
        }
        // The snapshot belongs between drawing and disposal: disposal prepares the canvas for the
        // next frame and must not show in this one.
        ScaledFrame scaled;
        scaled.Pixels = Scale(canvas, sw, sh, dw, dh);
        scaled.Delay = control != nullptr ? control->DelayTime : 0;
        scaled.Transparent =
            std::any_of(scaled.Pixels.begin(), scaled.Pixels.end(), [](const Rgba& p) { return p.A == 0; });
        out.push_back(std::move(scaled));
        // Only the frame's own rectangle is cleared, clipped to the screen, and it becomes
        // transparent instead of taking a background colour.
        if (disposal == 2) {
            for (int y = frame->Top; y < frame->Top + frame->Height && y < sh; ++y)
                for (int x = frame->Left; x < frame->Left + frame->Width && x < sw; ++x)
                    canvas[static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x)] =
                        {};
        } else if (disposal == 3) {
            canvas.swap(saved);  // saved is taken anew before it is used again
        }
    }
    return out;
}

// Dither and Nearest both use a palette computed from the frame, with and without Floyd-Steinberg
// error diffusion. Cube uses the fixed web palette and ignores the colour count.
enum class Reduction { Dither, Nearest, Cube };

// The nearest palette colour of every colour asked, by squared distance.
// The codec's fast lookup lets the first colour of a 32-level cell decide
// for the cell, which puts steps of up to 8 levels into a smooth gradient.
class ExactLookup : public TColorLookup {
public:
    ExactLookup(HPALETTE palette, std::vector<TPaletteEntry> entries)
        : TColorLookup(palette), entries_(std::move(entries)) {
        ColorCount = static_cast<int>(entries_.size());
    }
    std::uint8_t FindIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                           std::uint8_t& b) override {
        // The three channels packed into 24 bits make a key without collisions, so a cached answer
        // is always the one the search would give. The search runs once for each distinct colour.
        const std::uint32_t key = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
        auto found = cache_.find(key);
        if (found == cache_.end()) {
            int best = 0, bestDistance = 1 << 30;
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const int dr = entries_[i].peRed - red, dg = entries_[i].peGreen - green,
                          db = entries_[i].peBlue - blue;
                const int distance = dr * dr + dg * dg + db * db;
                // The strict comparison gives a tie to the lower index. The largest possible
                // distance, 3 * 255 * 255 = 195075, is well below the starting value, so the first
                // entry is always taken.
                if (distance < bestDistance) best = static_cast<int>(i), bestDistance = distance;
            }
            found = cache_.emplace(key, static_cast<std::uint8_t>(best)).first;
        }
        const TPaletteEntry& e = entries_[found->second];
        r = e.peRed, g = e.peGreen, b = e.peBlue;
        return found->second;
    }

private:
    std::vector<TPaletteEntry> entries_;
    std::unordered_map<std::uint32_t, std::uint8_t> cache_;
};

// Frees a palette handle however the block is left.
struct PaletteHolder {
    HPALETTE Handle;
    ~PaletteHolder() { DeletePalette(Handle); }
};

// One reduced frame into image: its own colour table, the transparent
// pixels on an index of their own.
void AddFrame(TGIFImage& image, const ScaledFrame& source, int w, int h, Reduction reduction, int colours,
              bool animated, int loops, bool first) {
    const bool transparent = source.Transparent;
    PaletteHolder palette{nullptr};
    if (reduction == Reduction::Cube) {
        palette.Handle = CreateWebCubePalette();
    } else {
        // The octree sees opaque colours only: transparent pixels lend the first opaque one.
        TBitmap opaque(w, h, pf24bit);
        // Stays black if the frame has no opaque pixel at all; the palette is then built from a
        // plain black bitmap.
        Rgba fill{};
        for (const Rgba& p : source.Pixels)
            if (p.A != 0) {
                fill = p;
                break;
            }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = opaque.ScanLine(y);
            for (int x = 0; x < w; ++x, row += 3) {
                const Rgba& p = source.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                              static_cast<std::size_t>(x)];
                const Rgba& c = p.A != 0 ? p : fill;
                row[0] = c.B, row[1] = c.G, row[2] = c.R;
            }
        }
        TDIBReader reader(opaque, pf24bit);
        // One colour fewer leaves room for the transparent index: with 256 asked, the palette has
        // at most 255 entries and the extra index is at most 255, which still fits a byte.
        palette.Handle = CreateOptimalPalette(reader, transparent ? colours - 1 : colours, 8, false);
    }
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(PaletteSize(palette.Handle)));
    GetPaletteEntries(palette.Handle, 0, static_cast<int>(entries.size()), entries.data());
    std::unique_ptr<TColorLookup> lookup;
    if (reduction == Reduction::Cube)
        lookup = std::make_unique<TNetscapeColorLookup>(palette.Handle);
    else
        lookup = std::make_unique<ExactLookup>(palette.Handle, entries);
    std::unique_ptr<TDitherEngine> engine;
    if (reduction == Reduction::Dither)
        engine = std::make_unique<TFloydSteinbergDitherer>(w, *lookup);
    else
        engine = std::make_unique<TDitherEngine>(w, *lookup);

    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(0, 0, w, h);
    // The table is filled in palette order because the indices the lookup returns are stored as
    // pixels unchanged. The transparent entry has to come after them, at the index equal to their
    // count.
    for (const TPaletteEntry& e : entries) frame->LocalColors.AppendColor(RGB(e.peRed, e.peGreen, e.peBlue));
    const auto transparentIndex = static_cast<std::uint8_t>(entries.size());
    if (transparent) frame->LocalColors.AppendColor(RGB(0, 0, 0));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = frame->PixelRow(y);
        // The engine owns the column, and testing both ends allows a row to run in either
        // direction. Each pass must call either SkipPixel or MapPixel, as nothing else here moves
        // the column on.
        while (engine->ScanColumn >= 0 && engine->ScanColumn < w) {
            const int x = engine->ScanColumn;
            const Rgba& p =
                source.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            if (p.A == 0) {
                row[x] = transparentIndex;
                engine->SkipPixel();
                continue;
            }
            std::uint8_t r = 0, g = 0, b = 0;
            row[x] = engine->MapPixel(p.R, p.G, p.B, r, g, b);
        }
        engine->EndRow();
    }
    // The loop count belongs to the whole animation, so it goes on the first frame only. A count
    // of 0 is a real value and is written; only -1 means the source had none.
    if (first && animated && loops >= 0) {
        auto* loop = new TGIFAppExtNSLoop(frame.get());
        loop->LoopCount = static_cast<std::uint16_t>(loops);
        frame->ExtensionList.Add(loop);
    }
    // A single opaque frame needs neither delay nor transparency and goes without a control
    // extension.
    if (animated || transparent) {
        auto* control = new TGIFGraphicControlExtension(frame.get());
        control->DelayTime = source.Delay;
        // Each frame is whole: one with holes clears the one before.
        control->SetDisposal(transparent ? 2 : 1);
        if (transparent) {
            control->SetTransparentFlag(true);
            control->SetTransparentIndex(transparentIndex);
        }
        frame->ExtensionList.Add(control);
    }
    image.AppendFrame(frame.release());
}

// The frames must already be w by h, as AddFrame indexes their pixels with that width. Encoding to
// memory lets the caller compare sizes before anything is written to disk.
std::vector<std::uint8_t> Encode(const std::vector<ScaledFrame>& frames, int w, int h, Reduction reduction, int colours,
                                 int loops) {
    TGIFImage image;
    image.SetWidth(w);
    image.SetHeight(h);
    const bool animated = frames.size() > 1;
    for (std::size_t i = 0; i < frames.size(); ++i)
        AddFrame(image, frames[i], w, h, reduction, colours, animated, loops, i == 0);
    TMemoryStream bytes;
    image.SaveToStream(bytes);
    return bytes.TakeBytes();
}

// The loop count of the source's animation extension, -1 when it has none.
int LoopsOf(const TGIFImage& gif) {
    // The extension may hang on any frame, so all are searched and the first one found decides.
    for (int i = 0; i < gif.FrameCount(); ++i) {
        const TGIFExtensionList& list = gif.Frame(i)->ExtensionList;
        for (int e = 0; e < list.Count(); ++e)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(list.Extension(e))) return loop->LoopCount;
    }
    return -1;
}

}  // namespace

// Width and height must be at least 1; MakeGifThumb raises a side that shrank to 0 before calling.
std::vector<std::uint8_t> SmoothGifThumb(const TGIFImage& gif, int width, int height) {
    const std::vector<ScaledFrame> frames = RenderFrames(gif, width, height);
    const int loops = LoopsOf(gif);
    // Made first because its size is the measure for the others, and kept as the answer when none
    // of them fits.
    std::vector<std::uint8_t> cube = Encode(frames, width, height, Reduction::Cube, 256, loops);
    // The smoothest that stays within the bound: dithering costs bytes on
    // a noisy picture, and fewer colours save them.
    struct Step {
        Reduction Way;
        int Colours;
    };
    for (const Step step : {Step{Reduction::Dither, 256}, Step{Reduction::Nearest, 256}, Step{Reduction::Nearest, 128},
                            Step{Reduction::Nearest, 64}, Step{Reduction::Nearest, 32}}) {
        std::vector<std::uint8_t> bytes = Encode(frames, width, height, step.Way, step.Colours, loops);
        // With a cube version of 10000 bytes, the first attempt of at most 30000 bytes wins and
        // the later steps are not encoded.
        if (bytes.size() <= 3 * cube.size()) return bytes;
    }
    return cube;
}

}  // namespace quarnet
