#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

TRect TCanvas::ClipRect() const { return {0, 0, owner_.GetWidth(), owner_.GetHeight()}; }

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    graphic.Draw(*this, Bounds(x, y, graphic.GetWidth(), graphic.GetHeight()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) { graphic.Draw(*this, rect); }

void TCanvas::FillRect(const TRect& rect) {
    const TRect r = IntersectRect(rect, ClipRect());
    if (r.IsEmpty()) return;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(r.Width()) * 4);
    for (int i = 0; i < r.Width(); ++i) {
        row[4 * i] = GetBValue(Brush.Color);
        row[4 * i + 1] = GetGValue(Brush.Color);
        row[4 * i + 2] = GetRValue(Brush.Color);
        row[4 * i + 3] = 0;
    }
    for (int y = r.Top; y < r.Bottom; ++y) quarnet::WriteRowBGRA(owner_, y, r.Left, r.Width(), row.data());
}

TColor TCanvas::GetPixel(int x, int y) const { return owner_.GetPixel(x, y); }
void TCanvas::SetPixel(int x, int y, TColor color) { owner_.SetPixel(x, y, color); }

namespace quarnet {
namespace {
// The source pixels one target pixel covers along one axis, with the part of
// each that it covers (weights sum to 1).
struct Span {
    int First = 0;
    std::vector<float> Weights;
};

std::vector<Span> Spans(int sourceSize, int targetSize) {
    std::vector<Span> spans(static_cast<std::size_t>(targetSize));
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double from = t * scale, to = (t + 1) * scale;
        int first = static_cast<int>(std::floor(from));
        int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(to)) - 1);
        first = std::clamp(first, 0, sourceSize - 1);
        last = std::max(last, first);
        Span& span = spans[static_cast<std::size_t>(t)];
        span.First = first;
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double w = std::min<double>(to, s + 1) - std::max<double>(from, s);
            span.Weights.push_back(static_cast<float>(std::max(w, 0.0)));
            total += std::max(w, 0.0);
        }
        if (total <= 0) {
            span.Weights.assign(1, 1.0f);
            continue;
        }
        for (float& w : span.Weights) w = static_cast<float>(w / total);
    }
    return spans;
}
}  // namespace

void StretchBitmap(const TBitmap& source, TBitmap& target, const TRect& rect, const TRect& clip) {
    if (source.GetEmpty() || rect.IsEmpty()) return;
    const TRect visible = IntersectRect(IntersectRect(rect, clip), {0, 0, target.GetWidth(), target.GetHeight()});
    if (visible.IsEmpty()) return;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int tw = rect.Width(), th = rect.Height();
    const int x0 = visible.Left - rect.Left, x1 = visible.Right - rect.Left;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(sw) * 4);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(x1 - x0) * 4);

    if (sw == tw && sh == th) {
        // 1:1: a plain copy of the visible part.
        for (int y = visible.Top; y < visible.Bottom; ++y) {
            ReadRowBGRA(source, y - rect.Top, x0, x1 - x0, out.data());
            WriteRowBGRA(target, y, visible.Left, x1 - x0, out.data());
        }
        return;
    }

    const auto columns = Spans(sw, tw);
    const auto rows = Spans(sh, th);
    // One source row reduced to the target's visible columns, kept while the
    // next target row still needs it.
    std::vector<float> reduced(static_cast<std::size_t>(x1 - x0) * 3);
    std::vector<float> sum(reduced.size());
    int reducedRow = -1;
    auto reduce = [&](int sourceRow) {
        if (sourceRow == reducedRow) return;
        ReadRowBGRA(source, sourceRow, 0, sw, in.data());
        for (int t = x0; t < x1; ++t) {
            const Span& span = columns[static_cast<std::size_t>(t)];
            float b = 0, g = 0, r = 0;
            const std::uint8_t* p = in.data() + static_cast<std::size_t>(span.First) * 4;
            for (float w : span.Weights) {
                b += w * p[0];
                g += w * p[1];
                r += w * p[2];
                p += 4;
            }
            float* o = &reduced[static_cast<std::size_t>(t - x0) * 3];
            o[0] = b;
            o[1] = g;
            o[2] = r;
        }
        reducedRow = sourceRow;
    };

    for (int y = visible.Top; y < visible.Bottom; ++y) {
        const Span& span = rows[static_cast<std::size_t>(y - rect.Top)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t k = 0; k < span.Weights.size(); ++k) {
            reduce(span.First + static_cast<int>(k));
            const float w = span.Weights[k];
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += w * reduced[i];
        }
        for (int i = 0; i < x1 - x0; ++i) {
            for (int c = 0; c < 3; ++c)
                out[static_cast<std::size_t>(i) * 4 + c] = static_cast<std::uint8_t>(
                    std::clamp(sum[static_cast<std::size_t>(i) * 3 + c] + 0.5f, 0.0f, 255.0f));
            out[static_cast<std::size_t>(i) * 4 + 3] = 0;
        }
        WriteRowBGRA(target, y, visible.Left, x1 - x0, out.data());
    }
}
}  // namespace quarnet
