/*
 * Shrinks or enlarges a picture with a three-lobed Lanczos filter, one axis at a time.
 * LanczosStretch first has the canvas draw the source into an intermediate 24-bit bitmap of at
 * most twice the target's size, then hands that to LanczosScale. LanczosScale builds one table of
 * weights for each axis, filters the rows into a float buffer and filters that buffer down the
 * columns into the target. The target's own size, set by the caller beforehand, decides the scale.
 */
#include "platform/graphics/Lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace quarnet {
namespace {

constexpr double Lobes = 3.0;

// The formula is 0/0 at zero, so the centre returns its limit, 1, directly. Between one and two
// lobes out the weight is negative, which sharpens edges but lets sums leave 0 to 255.
double Kernel(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= Lobes) return 0.0;
    const double px = std::numbers::pi * x;
    return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// For each target position, the first source index and the weights of the
// source positions from it on (summing to 1).
struct Taps {
    // First and Count have one entry a target position, while Weights runs on without gaps, so a
    // reader has to walk it in target order.
    std::vector<int> First;
    std::vector<int> Count;
    std::vector<float> Weights;  // Count[i] a position, in order
    int Most = 0;
};

Taps MakeTaps(int from, int to) {
    Taps taps;
    const double scale = static_cast<double>(from) / to;
    const double stretch = std::max(scale, 1.0);  // widen the kernel when shrinking
    const double support = Lobes * stretch;
    for (int t = 0; t < to; ++t) {
        // Pixel centres lie at half positions. Going from 8 to 4, scale is 2 and target 0 is
        // centred on 0.5, midway between sources 0 and 1.
        const double centre = (t + 0.5) * scale - 0.5;
        // Both ends lie strictly inside the support, where the kernel isn't yet zero, and are cut
        // at the picture's edge: for that centre and a support of 6, sources 0 to 6.
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
        const int last = std::min(from - 1, static_cast<int>(std::ceil(centre + support)) - 1);
        double sum = 0;
        const std::size_t start = taps.Weights.size();
        for (int s = first; s <= last; ++s) {
            const double w = Kernel((s - centre) / stretch);
            taps.Weights.push_back(static_cast<float>(w));
            sum += w;
        }
        const int count = last >= first ? last - first + 1 : 0;
        if (count == 0) {
            // A target cell past the source's edge takes the edge pixel.
            taps.First.push_back(std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1));
            taps.Count.push_back(1);
            taps.Weights.push_back(1.0f);
            taps.Most = std::max(taps.Most, 1);
            continue;
        }
        // Cut-off or sampled weights don't sum to exactly 1; without this division flat areas
        // would change brightness, most visibly at the edges.
        for (std::size_t i = start; i < taps.Weights.size(); ++i)
            taps.Weights[i] = static_cast<float>(taps.Weights[i] / sum);
        taps.First.push_back(first);
        taps.Count.push_back(count);
        taps.Most = std::max(taps.Most, count);
    }
    return taps;
}

// Adding 0.5 makes the cast round, so 99.6 gives 100; clamping comes first because overshoot can
// fall outside a byte's range.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

// A 4000 by 3000 source for a 200 by 150 target gives 400 by 300; a source under twice the target
// keeps its own size, so the stage never enlarges.
void LanczosStageSize(int sourceWidth, int sourceHeight, int width, int height, int& stageWidth, int& stageHeight) {
    stageWidth = std::max(1, std::min(sourceWidth, 2 * width));
    stageHeight = std::max(1, std::min(sourceHeight, 2 * height));
}

void LanczosStretch(const TGraphic& source, TBitmap& target) {
    int stageWidth = 0, stageHeight = 0;
    LanczosStageSize(source.GetWidth(), source.GetHeight(), target.GetWidth(), target.GetHeight(), stageWidth,
                     stageHeight);
    TBitmap stage(stageWidth, stageHeight, pf24bit);
    stage.Canvas().StretchDraw(Rect(0, 0, stageWidth, stageHeight), source);
    LanczosScale(stage, target);
}

void LanczosScale(const TBitmap& sourceBitmap, TBitmap& target) {
    const int sw = sourceBitmap.GetWidth(), sh = sourceBitmap.GetHeight();
    const int dw = target.GetWidth(), dh = target.GetHeight();
    // Set before the size check, so even an empty target ends up 24-bit; the loops below write
    // three bytes a pixel.
    target.SetPixelFormat(pf24bit);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const TBitmap* source = &sourceBitmap;
    TBitmap converted;
    // The source is const, so another format is converted in a copy that has to outlive the loops
    // reading through the pointer.
    if (source->GetPixelFormat() != pf24bit) {
        converted.Assign(*source);
        converted.SetPixelFormat(pf24bit);
        source = &converted;
    }
    const Taps across = MakeTaps(sw, dw), down = MakeTaps(sh, dh);
    // Rows across first: sh rows of dw pixels, 3 floats each.
    std::vector<float> rows(static_cast<std::size_t>(sh) * static_cast<std::size_t>(dw) * 3);
    for (int y = 0; y < sh; ++y) {
        const std::uint8_t* in = source->ScanLine(y);
        // The buffer stays in unrounded floats, so overshoot from this pass reaches the second one
        // intact.
        float* out = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) * 3;
        // Every row uses the same weights, so the index starts again at 0 here; in the second pass
        // it runs on across rows, each having its own weights.
        std::size_t w = 0;
        for (int x = 0; x < dw; ++x) {
            float b = 0, g = 0, r = 0;
            const std::uint8_t* p = in + 3 * static_cast<std::ptrdiff_t>(across.First[static_cast<std::size_t>(x)]);
            for (int k = 0; k < across.Count[static_cast<std::size_t>(x)]; ++k, p += 3) {
                const float weight = across.Weights[w++];
                b += weight * static_cast<float>(p[0]), g += weight * static_cast<float>(p[1]),
                    r += weight * static_cast<float>(p[2]);
            }
            out[0] = b, out[1] = g, out[2] = r;
            out += 3;
        }
    }
    std::size_t w = 0;
    for (int y = 0; y < dh; ++y) {
        std::uint8_t* out = target.ScanLine(y);
        const int first = down.First[static_cast<std::size_t>(y)];
        const int count = down.Count[static_cast<std::size_t>(y)];
        std::vector<float> sum(static_cast<std::size_t>(dw) * 3, 0.0f);
        for (int k = 0; k < count; ++k) {
            const float weight = down.Weights[w++];
            const float* in = rows.data() + static_cast<std::size_t>(first + k) * static_cast<std::size_t>(dw) * 3;
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += weight * in[i];
        }
        for (std::size_t i = 0; i < sum.size(); ++i) out[i] = ToByte(sum[i]);
    }
}

}  // namespace quarnet
