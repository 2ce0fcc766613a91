// The area-averaging scaler against a plain model of its own fixed-point
// arithmetic: the same weights, every product summed exactly, one rounding
// at the end. The scaler's shortcuts (summed rows, runs of one weight, SIMD)
// must not change a single byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {
constexpr int kWeightBits = 14;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// Per target pixel of an axis: its first source pixel and one weight for
// each source pixel it covers. Each part is the covered length over the
// whole covered length in units of kOne, rounded to nearest (halves up);
// what rounding leaves over goes to the first of the pixels covered most.
struct Axis {
    std::vector<int> First;
    std::vector<std::vector<std::uint32_t>> Weights;
};

Axis AxisWeights(int sourceSize, int targetSize) {
    Axis axis;
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double lo = t * scale, hi = (t + 1) * scale;
        const int first = std::clamp(static_cast<int>(std::floor(lo)), 0, sourceSize - 1);
        const int last = std::clamp(static_cast<int>(std::ceil(hi)) - 1, first, sourceSize - 1);
        std::vector<double> parts;
        for (int s = first; s <= last; ++s)
            parts.push_back(std::max(0.0, std::min(hi, s + 1.0) - std::max(lo, 1.0 * s)));
        double total = 0;
        for (double p : parts) total += p;
        if (total <= 0) {
            std::fill(parts.begin(), parts.end(), 0.0);
            parts[0] = total = 1;
        }
        std::vector<std::uint32_t> weights;
        std::uint32_t sum = 0;
        for (double p : parts) {
            weights.push_back(static_cast<std::uint32_t>(std::lround(p / total * kOne)));
            sum += weights.back();
        }
        const auto largest = static_cast<std::size_t>(std::max_element(parts.begin(), parts.end()) - parts.begin());
        if (sum <= kOne + weights[largest]) {
            weights[largest] += kOne - sum;
        } else {
            // More left over than that pixel holds: it drops to 0 and the
            // rest comes from the first pixels, one unit each, in turn.
            std::uint32_t over = sum - kOne - weights[largest];
            weights[largest] = 0;
            for (std::size_t k = 0; over > 0; k = (k + 1) % weights.size())
                if (weights[k] > 0) --weights[k], --over;
        }
        axis.First.push_back(first);
        axis.Weights.push_back(std::move(weights));
    }
    return axis;
}

// A source as the scaler sees it: rows of B, G, R (and one unused byte).
struct Source {
    int Width = 0, Height = 0, Bpp = 3;
    std::vector<std::uint8_t> Bytes;
    const std::uint8_t* Row(int y) const {
        return Bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) * Bpp;
    }
};

// Draws source into rect of target, clipped to clip, the slow way: every
// visible target pixel's sum of weight x weight x value over its footprint.
void DrawModel(const Source& source, TBitmap& target, const TRect& rect, const TRect& clip) {
    const TRect visible = IntersectRect(IntersectRect(rect, clip), {0, 0, target.GetWidth(), target.GetHeight()});
    if (visible.IsEmpty()) return;
    const Axis columns = AxisWeights(source.Width, rect.Width()), rows = AxisWeights(source.Height, rect.Height());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(visible.Width()) * 4);
    for (int y = visible.Top; y < visible.Bottom; ++y) {
        const auto ty = static_cast<std::size_t>(y - rect.Top);
        for (int x = visible.Left; x < visible.Right; ++x) {
            const auto tx = static_cast<std::size_t>(x - rect.Left);
            for (int lane = 0; lane < 3; ++lane) {
                std::uint64_t sum = 0;
                for (std::size_t j = 0; j < rows.Weights[ty].size(); ++j) {
                    const std::uint8_t* row = source.Row(rows.First[ty] + static_cast<int>(j));
                    for (std::size_t i = 0; i < columns.Weights[tx].size(); ++i) {
                        const std::size_t s = (static_cast<std::size_t>(columns.First[tx]) + i) * source.Bpp;
                        sum += std::uint64_t{rows.Weights[ty][j]} * columns.Weights[tx][i] * row[s + lane];
                    }
                }
                constexpr int shift = 2 * kWeightBits;
                out[static_cast<std::size_t>(x - visible.Left) * 4 + lane] =
                    static_cast<std::uint8_t>((sum + (std::uint64_t{1} << (shift - 1))) >> shift);
            }
        }
        quarnet::WriteRowBGRA(target, y, visible.Left, visible.Width(), out.data());
    }
}

std::vector<std::uint8_t> BytesOf(const TBitmap& bitmap) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.RowBytes());
    return bytes;
}

// Where the values come from: plain noise; all 255, the largest sums the
// accumulators ever hold; 0 and 255 only, for edges; a smooth ramp.
enum class Fill { Noise, Full, BlackWhite, Ramp };

Source MakeSource(int w, int h, int bpp, Fill fill, std::mt19937& random) {
    Source s{w, h, bpp, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * bpp)};
    for (std::size_t i = 0; i < s.Bytes.size(); ++i) {
        switch (fill) {
            case Fill::Noise: s.Bytes[i] = static_cast<std::uint8_t>(random()); break;
            case Fill::Full: s.Bytes[i] = 255; break;
            case Fill::BlackWhite: s.Bytes[i] = (random() & 1) ? 255 : 0; break;
            case Fill::Ramp: s.Bytes[i] = static_cast<std::uint8_t>((i / bpp % w + i / bpp / w) * 255 / (w + h)); break;
        }
    }
    // The unused byte of 4-byte pixels is noise: it must never count.
    if (bpp == 4)
        for (std::size_t i = 3; i < s.Bytes.size(); i += 4) s.Bytes[i] = static_cast<std::uint8_t>(random());
    return s;
}

// A target with noise in it, so that pixels written outside the visible
// part show.
std::unique_ptr<TBitmap> NoisyTarget(int w, int h, TPixelFormat format, unsigned seed) {
    auto b = std::make_unique<TBitmap>(w, h, format);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < b->RowBytes(); ++i) b->ScanLine(y)[i] = static_cast<std::uint8_t>(random());
    return b;
}

struct Case {
    int SourceW, SourceH, Bpp;
    TPixelFormat Format;
    int TargetW, TargetH;  // the target bitmap
    TRect Rect, Clip;      // the rect that the whole source fills, the clip
    Fill Values;
    std::string Name() const {
        return std::to_string(SourceW) + "x" + std::to_string(SourceH) + "x" + std::to_string(Bpp) + " into (" +
               std::to_string(Rect.Left) + "," + std::to_string(Rect.Top) + ")-(" + std::to_string(Rect.Right) + "," +
               std::to_string(Rect.Bottom) + ") of " + std::to_string(TargetW) + "x" + std::to_string(TargetH) +
               " format " + std::to_string(static_cast<int>(Format)) + " clip (" + std::to_string(Clip.Left) + "," +
               std::to_string(Clip.Top) + ")-(" + std::to_string(Clip.Right) + "," + std::to_string(Clip.Bottom) +
               ") fill " + std::to_string(static_cast<int>(Values));
    }
};

// Draws the case with PushRow (every source row, in order) and with
// DrawFrom, and compares both with the model byte for byte.
void CheckCase(const Case& c, std::mt19937& random) {
    SCOPED_TRACE(c.Name());
    const Source source = MakeSource(c.SourceW, c.SourceH, c.Bpp, c.Values, random);
    const unsigned seed = random();
    const auto want = NoisyTarget(c.TargetW, c.TargetH, c.Format, seed);
    DrawModel(source, *want, c.Rect, c.Clip);

    const auto pushed = NoisyTarget(c.TargetW, c.TargetH, c.Format, seed);
    {
        quarnet::RowStretcher stretcher(c.SourceW, c.SourceH, c.Bpp, *pushed, c.Rect, c.Clip);
        const std::size_t column = static_cast<std::size_t>(stretcher.Active() ? stretcher.FirstColumn() : 0) * c.Bpp;
        for (int y = 0; y < c.SourceH; ++y) stretcher.PushRow(y, source.Row(y) + column);
    }
    ASSERT_EQ(BytesOf(*pushed), BytesOf(*want)) << "PushRow";

    const auto drawn = NoisyTarget(c.TargetW, c.TargetH, c.Format, seed);
    {
        quarnet::RowStretcher stretcher(c.SourceW, c.SourceH, c.Bpp, *drawn, c.Rect, c.Clip);
        struct Context {
            const Source& Rows;
            const quarnet::RowStretcher& Stretcher;
        } context{source, stretcher};
        stretcher.DrawFrom(
            [](void* p, int y) {
                auto& cx = *static_cast<Context*>(p);
                EXPECT_GE(y, cx.Stretcher.FirstRow());
                EXPECT_LT(y, cx.Stretcher.EndRow());
                return cx.Rows.Row(y) + static_cast<std::size_t>(cx.Stretcher.FirstColumn()) * cx.Rows.Bpp;
            },
            &context);
    }
    ASSERT_EQ(BytesOf(*drawn), BytesOf(*want)) << "DrawFrom";
}

const TPixelFormat kTargetFormats[] = {pf24bit, pf32bit, pfDevice, pf16bit, pf8bit};
}  // namespace

// Shapes picked for the edges of the arithmetic.
TEST(RowStretcher, EdgeShapesMatchTheModel) {
    std::mt19937 random(5);
    const TRect all{-100000, -100000, 100000, 100000};
    struct Shape {
        int SourceW, SourceH, TargetW, TargetH;
        const char* Why;
    } shapes[] = {
        {1, 1, 1, 1, "one pixel"},
        {1, 1, 7, 5, "one pixel stretched"},
        {1, 300, 1, 1, "one column"},
        {300, 1, 1, 1, "one row"},
        {3, 2, 5, 400, "stretched tall: many target rows open at once"},
        {400, 3, 900, 2, "stretched wide"},
        {3000, 2, 2, 1, "runs of more than a 32-bit run sum holds"},
        {24, 3000, 2, 3, "runs of more rows than one sum holds"},
        {2001, 1333, 101, 67, "a thumbnail"},
        {640, 480, 640, 7, "one axis 1:1"},
        {97, 89, 96, 88, "nearly 1:1"},
        {5, 7, 10, 14, "doubled"},
    };
    for (const auto& s : shapes)
        for (int bpp : {3, 4})
            for (Fill fill : {Fill::Noise, Fill::Full}) {
                SCOPED_TRACE(s.Why);
                const TPixelFormat format = kTargetFormats[random() % 3];
                CheckCase({s.SourceW, s.SourceH, bpp, format, s.TargetW, s.TargetH, Rect(0, 0, s.TargetW, s.TargetH),
                           all, fill},
                          random);
            }
}

// Random sizes, up and down, with the target rectangle hanging over the
// target's edges and a clip of its own.
TEST(RowStretcher, RandomCasesMatchTheModel) {
    std::mt19937 random(1234);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int n = 0; n < 400; ++n) {
        Case c{};
        const bool large = n % 10 == 0;
        c.SourceW = pick(1, large ? 700 : 60);
        c.SourceH = pick(1, large ? 500 : 60);
        c.Bpp = pick(3, 4);
        c.Format = kTargetFormats[static_cast<std::size_t>(pick(0, 4))];
        c.Values = static_cast<Fill>(pick(0, 3));
        c.TargetW = pick(1, 40);
        c.TargetH = pick(1, 40);
        const int w = pick(1, 90), h = pick(1, 90);
        const int left = pick(-w, c.TargetW), top = pick(-h, c.TargetH);
        c.Rect = Rect(left, top, left + w, top + h);
        if (n % 3 == 0) {
            c.Clip = Rect(0, 0, c.TargetW, c.TargetH);
        } else {
            const int l = pick(-5, c.TargetW), t = pick(-5, c.TargetH);
            c.Clip = Rect(l, t, l + pick(0, c.TargetW + 5), t + pick(0, c.TargetH + 5));
        }
        CheckCase(c, random);
        if (HasFatalFailure()) return;
    }
}

// StretchBitmap reads 24 and 32-bit sources in place and widens others; the
// result is the model's for the source's colours.
TEST(RowStretcher, StretchBitmapMatchesTheModel) {
    std::mt19937 random(99);
    struct Size {
        int SourceW, SourceH, TargetW, TargetH;
    } sizes[] = {{37, 23, 9, 5}, {5, 4, 31, 17}, {250, 3, 12, 40}, {1, 9, 3, 2}};
    for (TPixelFormat sourceFormat : {pf24bit, pf32bit, pfDevice, pf16bit, pf8bit})
        for (const auto& s : sizes)
            for (TPixelFormat targetFormat : {pf24bit, pf32bit, pf15bit}) {
                SCOPED_TRACE(std::to_string(s.SourceW) + "x" + std::to_string(s.SourceH) + " format " +
                             std::to_string(static_cast<int>(sourceFormat)) + " to " + std::to_string(s.TargetW) + "x" +
                             std::to_string(s.TargetH) + " format " + std::to_string(static_cast<int>(targetFormat)));
                const auto bitmap = NoisyTarget(s.SourceW, s.SourceH, sourceFormat, random());
                // The model's source: the bitmap's colours, B, G, R, 0.
                Source source{s.SourceW, s.SourceH, 4,
                              std::vector<std::uint8_t>(static_cast<std::size_t>(s.SourceW) * s.SourceH * 4)};
                for (int y = 0; y < s.SourceH; ++y)
                    quarnet::ReadRowBGRA(*bitmap, y, 0, s.SourceW,
                                         source.Bytes.data() + static_cast<std::size_t>(y) * s.SourceW * 4);
                const TRect rect = Rect(-1, 1, s.TargetW - 1, s.TargetH + 1);
                const unsigned seed = random();
                const auto want = NoisyTarget(s.TargetW, s.TargetH, targetFormat, seed);
                DrawModel(source, *want, rect, want->Canvas().ClipRect());
                const auto got = NoisyTarget(s.TargetW, s.TargetH, targetFormat, seed);
                quarnet::StretchBitmap(*bitmap, *got, rect, got->Canvas().ClipRect());
                ASSERT_EQ(BytesOf(*got), BytesOf(*want));
            }
}
