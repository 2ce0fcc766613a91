#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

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
    for (std::size_t i = 0; i < row.size(); i += 4) {
        row[i] = GetBValue(Brush.Color);
        row[i + 1] = GetGValue(Brush.Color);
        row[i + 2] = GetRValue(Brush.Color);
        row[i + 3] = 0;
    }
    for (int y = r.Top; y < r.Bottom; ++y) quarnet::WriteRowBGRA(owner_, y, r.Left, r.Width(), row.data());
}

TColor TCanvas::GetPixel(int x, int y) const { return owner_.GetPixel(x, y); }
void TCanvas::SetPixel(int x, int y, TColor color) { owner_.SetPixel(x, y, color); }

namespace quarnet {
namespace {
// Weights are fixed point: the parts of one target pixel sum to exactly
// kOne, so a flat area stays exactly flat.
constexpr int kWeightBits = 14;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// For each target pixel along one axis: the source pixels it covers (Count
// from First) and the part of each that it covers (at Offset in Weights).
struct Spans {
    std::vector<int> First;
    std::vector<int> Count;
    std::vector<int> Offset;  // into Weights
    std::vector<std::uint32_t> Weights;
};

// Target pixels [from, to) of an axis of targetSize pixels that shows
// sourceSize source pixels.
Spans MakeSpans(int sourceSize, int targetSize, int from, int to) {
    Spans spans;
    const double scale = static_cast<double>(sourceSize) / targetSize;
    const auto n = static_cast<std::size_t>(to - from);
    spans.First.reserve(n);
    spans.Count.reserve(n);
    spans.Offset.reserve(n);
    spans.Weights.reserve(n * static_cast<std::size_t>(std::ceil(scale) + 1));
    std::vector<double> parts;
    for (int t = from; t < to; ++t) {
        const double lo = t * scale, hi = (t + 1) * scale;
        // floor and ceil of values >= 0 by truncation: the i686 build would
        // call the C library for each.
        const int truncated = static_cast<int>(hi);
        const int first = std::clamp(static_cast<int>(lo), 0, sourceSize - 1);
        const int last = std::clamp(truncated + (truncated < hi ? 1 : 0) - 1, first, sourceSize - 1);
        // Filled by index, not pushed: the sums stay in registers.
        const auto count = static_cast<std::size_t>(last) - static_cast<std::size_t>(first) + 1;
        parts.resize(count);
        double total = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const int s = first + static_cast<int>(k);
            const double w = std::max(0.0, std::min<double>(hi, s + 1) - std::max<double>(lo, s));
            parts[k] = w;
            total += w;
        }
        spans.First.push_back(first);
        spans.Count.push_back(static_cast<int>(count));
        spans.Offset.push_back(static_cast<int>(spans.Weights.size()));
        if (total <= 0) {
            parts.assign(count, 0.0);
            parts[0] = total = 1;
        }
        spans.Weights.resize(spans.Weights.size() + count);
        std::uint32_t* weights = spans.Weights.data() + spans.Weights.size() - count;
        std::uint32_t sum = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < count; ++k) {
            // lround for x >= 0 (halves away from zero), without the call:
            // x - floor(x) is exact.
            const double x = parts[k] / total * kOne;
            const auto whole = static_cast<std::uint32_t>(x);
            const auto w = whole + (x - whole >= 0.5 ? 1u : 0u);
            weights[k] = w;
            sum += w;
            if (parts[k] > parts[largest]) largest = k;
        }
        // Rounding leftovers go to the pixel that covers most. Above about
        // 180 source pixels to one, the rounded weights can exceed kOne by
        // more than that pixel holds: the rest is taken a unit at a time
        // from the first pixels, so that no weight drops below 0.
        if (sum <= kOne + weights[largest]) {
            weights[largest] = weights[largest] + kOne - sum;
            continue;
        }
        std::uint32_t over = sum - kOne - weights[largest];
        weights[largest] = 0;
        for (std::size_t k = 0; over > 0; k = (k + 1) % count) {
            if (weights[k] == 0) continue;
            --weights[k];
            --over;
        }
    }
    return spans;
}

bool IsDirect32(TPixelFormat f) { return f == pf32bit || f == pfDevice || f == pfCustom; }

// What one pass of the vertical pass weighs into an accumulator row: three
// source rows and a sum of source rows of one weight, each with its weight
// (an unused one points at zeros with weight 0), onto the row's values so
// far (Add) or onto nothing.
struct Terms {
    const std::uint8_t* Row[3];
    std::uint32_t RowWeight[3];
    const std::uint16_t* Sum;
    std::uint32_t SumWeight;
    bool Add;
};

// Every term is at least 0 and the whole at most 255 * kOne: no sum on the
// way overflows.
void WeighTermsPlain(std::uint32_t* acc, const Terms& t, std::size_t from, std::size_t n) {
    const std::uint8_t *r0 = t.Row[0], *r1 = t.Row[1], *r2 = t.Row[2];
    const std::uint32_t w0 = t.RowWeight[0], w1 = t.RowWeight[1], w2 = t.RowWeight[2], ws = t.SumWeight;
    const std::uint16_t* sum = t.Sum;
    const std::uint32_t keep = t.Add ? 0xFFFFFFFFu : 0u;
    for (std::size_t i = from; i < n; ++i)
        acc[i] = (acc[i] & keep) + w0 * r0[i] + w1 * r1[i] + ws * sum[i] + w2 * r2[i];
}

#if defined(__i386__) || defined(__x86_64__)
// Two products and their sum an instruction (pmaddwd): weights (at most
// kOne), bytes and sums (at most kMaxRun * 255) are all below 2^15.
__attribute__((target("avx2"))) void WeighTermsAvx2(std::uint32_t* acc, const Terms& t, std::size_t n) {
    const __m256i rows = _mm256_set1_epi32(static_cast<int>(t.RowWeight[0] | t.RowWeight[1] << 16));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(t.SumWeight | t.RowWeight[2] << 16));
#define QUARNET_BYTES(p) _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = QUARNET_BYTES(t.Row[0] + i), b = QUARNET_BYTES(t.Row[1] + i);
        const __m256i d = QUARNET_BYTES(t.Row[2] + i);
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.Sum + i));
        // Interleaving works within each 128-bit half: values 0-3 and 8-11
        // in lo, 4-7 and 12-15 in hi.
        const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), rows),
                                            _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), last));
        const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), rows),
                                            _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), last));
        __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
        auto* out = reinterpret_cast<__m256i*>(acc + i);
        if (t.Add) {
            first = _mm256_add_epi32(first, _mm256_loadu_si256(out));
            second = _mm256_add_epi32(second, _mm256_loadu_si256(out + 1));
        }
        _mm256_storeu_si256(out, first);
        _mm256_storeu_si256(out + 1, second);
    }
#undef QUARNET_BYTES
    WeighTermsPlain(acc, t, i, n);
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kHasAvx2 = HasAvx2();
#endif

void WeighTerms(std::uint32_t* acc, const Terms& t, std::size_t n) {
#if defined(__i386__) || defined(__x86_64__)
    if (kHasAvx2) return WeighTermsAvx2(acc, t, n);
#endif
    WeighTermsPlain(acc, t, 0, n);
}

// The loops of the sums: plain loops the compiler vectorises, inlined into
// each variant below.
#define QUARNET_LOOP inline __attribute__((always_inline))
QUARNET_LOOP void StartSumLoop(std::uint16_t* sum, const std::uint8_t* row, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum[i] = row[i];
}
QUARNET_LOOP void AddToSumLoop(std::uint16_t* sum, const std::uint8_t* row, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + row[i]);
}
#undef QUARNET_LOOP

// Each loop is built with AVX2 and without, and the AVX2 one runs where the
// processor has it: picked at load where the loader can (ELF's ifunc), by the
// test of the processor above elsewhere (the Windows DLL).
#if defined(__ELF__)
#define QUARNET_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#define QUARNET_RUN(loop, ...) loop(__VA_ARGS__)
#elif defined(__i386__) || defined(__x86_64__)
template <auto Loop, class... Args>
__attribute__((target("avx2"))) void RunAvx2(Args... args) {
    Loop(args...);
}
#define QUARNET_ROW_KERNEL
#define QUARNET_RUN(loop, ...) (kHasAvx2 ? RunAvx2<loop>(__VA_ARGS__) : loop(__VA_ARGS__))
#else
#define QUARNET_ROW_KERNEL
#define QUARNET_RUN(loop, ...) loop(__VA_ARGS__)
#endif

// Source rows of one weight are summed first (exact: w*a + w*b = w*(a + b)),
// which is far cheaper than weighing each.
QUARNET_ROW_KERNEL void StartSum(std::uint16_t* sum, const std::uint8_t* row, std::size_t n) {
    QUARNET_RUN(StartSumLoop, sum, row, n);
}
QUARNET_ROW_KERNEL void AddToSum(std::uint16_t* sum, const std::uint8_t* row, std::size_t n) {
    QUARNET_RUN(AddToSumLoop, sum, row, n);
}
#undef QUARNET_ROW_KERNEL
#undef QUARNET_RUN

// Rows of a weight of their own a target row keeps before weighing them.
constexpr int kKeptRows = 2;
// Rows of 255 a sum holds below 2^15 (the weighing multiplies signed 16-bit
// values).
constexpr int kMaxRun = 32767 / 255;
// Accumulated values (each at most 255 * kOne: a target row's weights sum to
// kOne) a 32-bit sum holds.
constexpr std::uint16_t kMaxColumnRun = 0xFFFFFFFFu / (255 * kOne);
}  // namespace

RowStretcher::RowStretcher(int sourceWidth, int sourceHeight, int bytesPerPixel, TBitmap& target, const TRect& rect,
                           const TRect& clip)
    : target_(target), bpp_(bytesPerPixel == 4 ? 4 : 3) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || rect.IsEmpty()) return;
    const TRect visible = IntersectRect(IntersectRect(rect, clip), {0, 0, target.GetWidth(), target.GetHeight()});
    if (visible.IsEmpty()) return;
    const int tw = rect.Width(), th = rect.Height();
    const int x0 = visible.Left - rect.Left, x1 = visible.Right - rect.Left;  // visible target columns
    const int y0 = visible.Top - rect.Top, y1 = visible.Bottom - rect.Top;    // visible target rows
    Spans columns = MakeSpans(sourceWidth, tw, x0, x1);
    Spans rows = MakeSpans(sourceHeight, th, y0, y1);
    rowFirst_ = std::move(rows.First);
    rowCount_ = std::move(rows.Count);
    rowOffset_ = std::move(rows.Offset);
    rowWeights_ = std::move(rows.Weights);
    firstColumn_ = columns.First.front();
    endColumn_ = columns.First.back() + columns.Count.back();
    firstRow_ = rowFirst_.front();
    endRow_ = rowFirst_.back() + rowCount_.back();
    visibleLeft_ = visible.Left;
    visibleTop_ = visible.Top;
    columnsOut_ = x1 - x0;
    rows_ = y1 - y0;
    rowLength_ = static_cast<std::size_t>(endColumn_ - firstColumn_) * static_cast<std::size_t>(bpp_);
    rowLast_.resize(static_cast<std::size_t>(rows_));
    for (std::size_t r = 0; r < rowLast_.size(); ++r) {
        int k = rowCount_[r] - 1;
        while (k > 0 && rowWeights_[static_cast<std::size_t>(rowOffset_[r]) + static_cast<std::size_t>(k)] == 0) --k;
        rowLast_[r] = k;
    }
    // A target pixel's interior source columns share one weight (the
    // rounding leftover goes to one of them): their values are summed in 32
    // bits and weighed once. Columns of weight 0 add nothing.
    for (int i = 0; i < columnsOut_; ++i) {
        const auto c = static_cast<std::size_t>(i);
        const std::size_t begin = runs_.size();
        const std::uint32_t* w = columns.Weights.data() + columns.Offset[c];
        for (int k = 0; k < columns.Count[c]; ++k) {
            if (w[k] == 0) continue;
            const auto offset = static_cast<std::uint32_t>((columns.First[c] - firstColumn_ + k) * bpp_);
            if (runs_.size() > begin && runs_.back().Weight == w[k] &&
                runs_.back().Offset + runs_.back().Length * static_cast<std::uint32_t>(bpp_) == offset &&
                runs_.back().Length < kMaxColumnRun) {
                ++runs_.back().Length;
            } else {
                runs_.push_back({offset, 1, static_cast<std::uint16_t>(w[k]), 0});
            }
        }
        runs_.back().Last = 1;  // a target pixel's weights sum to kOne: it has a run
    }
    // Open target rows always form a run [a, b] with rowFirst_[b] <= the
    // last source row of a (both ends only grow): the ring needs the longest
    // such run.
    for (int a = 0, b = 0; a < rows_; ++a) {
        const int lastOfA = rowFirst_[static_cast<std::size_t>(a)] + rowCount_[static_cast<std::size_t>(a)] - 1;
        b = std::max(b, a);
        while (b + 1 < rows_ && rowFirst_[static_cast<std::size_t>(b) + 1] <= lastOfA) ++b;
        ring_ = std::max(ring_, b - a + 1);
    }
    if (target.GetPixelFormat() != pf24bit && !IsDirect32(target.GetPixelFormat()))
        out_.assign(static_cast<std::size_t>(columnsOut_) * 4, 0);
    active_ = true;
}

RowStretcher::~RowStretcher() = default;

std::size_t RowStretcher::BufferBytes() const {
    return static_cast<std::size_t>(ring_) * rowLength_ *
           (sizeof(std::uint32_t) + sizeof(std::uint16_t) + kKeptRows * sizeof(std::uint8_t));
}

void RowStretcher::Allocate(int slots) {
    const auto n = static_cast<std::size_t>(slots);
    // One value more: the horizontal pass reads a pixel's four values at once.
    acc_.assign(n * rowLength_ + 1, 0u);
    sums_.assign(n * rowLength_, 0);
    kept_.assign(n * kKeptRows * rowLength_, 0);
    keptWeight_.assign(n * kKeptRows, 0u);
    keptCount_.assign(n, 0);
    zeros_.assign(rowLength_, 0);
    runWeight_.assign(n, 0u);
    runLength_.assign(n, 0);
    accEmpty_.assign(n, 1);
}

void RowStretcher::Open(std::size_t slot) {
    accEmpty_[slot] = 1;
    runLength_[slot] = 0;
    keptCount_[slot] = 0;
}

// Whether source row k + 1 of target row r has the weight of row k.
bool RowStretcher::SameWeightNext(std::size_t r, int k) const {
    const auto* w = rowWeights_.data() + rowOffset_[r];
    return k + 1 < rowCount_[r] && w[k + 1] == w[k];
}

// The vertical pass of one target row, one source row at a time. Rows of
// one weight are summed; a row of a weight of its own is kept (a copy of
// its bytes) and weighed later; with the target row's last source row
// everything is weighed into the accumulator in one pass, which is then
// written once instead of once for each weight. more: the next source row
// of the target row has the same weight; last: no later one weighs.
void RowStretcher::Take(std::size_t slot, const std::uint8_t* pixels, std::uint32_t w, bool more, bool last) {
    std::uint16_t* sum = sums_.data() + slot * rowLength_;
    if (runLength_[slot] > 0 && runWeight_[slot] == w && runLength_[slot] < kMaxRun && !last) {
        AddToSum(sum, pixels, rowLength_);  // the sum then holds runLength_ + 1 rows
        ++runLength_[slot];
        return;
    }
    if (last) {
        Settle(slot, pixels, w);
        return;
    }
    if (more) {
        if (runLength_[slot] > 0) Settle(slot, nullptr, 0);  // a second run: the first is weighed
        StartSum(sum, pixels, rowLength_);
        runWeight_[slot] = w;
        runLength_[slot] = 1;
        return;
    }
    if (keptCount_[slot] < kKeptRows) {
        const std::size_t k = slot * kKeptRows + static_cast<std::size_t>(keptCount_[slot]++);
        std::memcpy(kept_.data() + k * rowLength_, pixels, rowLength_);
        keptWeight_[k] = w;
        return;
    }
    Settle(slot, pixels, w);
}

// Weighs what the slot holds (kept rows, a sum) and pixels (when not null)
// into its accumulator.
void RowStretcher::Settle(std::size_t slot, const std::uint8_t* pixels, std::uint32_t w) {
    if (keptCount_[slot] == 0 && runLength_[slot] == 0 && pixels == nullptr) return;
    const auto* noRow = reinterpret_cast<const std::uint8_t*>(zeros_.data());
    Terms terms{{noRow, noRow, noRow}, {0, 0, 0}, zeros_.data(), 0, accEmpty_[slot] == 0};
    int rows = 0;
    for (int k = 0; k < keptCount_[slot]; ++k) {
        const std::size_t i = slot * kKeptRows + static_cast<std::size_t>(k);
        terms.Row[rows] = kept_.data() + i * rowLength_;
        terms.RowWeight[rows++] = keptWeight_[i];
    }
    if (pixels != nullptr) {
        terms.Row[rows] = pixels;
        terms.RowWeight[rows] = w;
    }
    if (runLength_[slot] > 0) {
        terms.Sum = sums_.data() + slot * rowLength_;
        terms.SumWeight = runWeight_[slot];
    }
    WeighTerms(acc_.data() + slot * rowLength_, terms, rowLength_);
    accEmpty_[slot] = 0;
    runLength_[slot] = 0;
    keptCount_[slot] = 0;
}

void RowStretcher::DrawFrom(const std::uint8_t* (*row)(void* context, int y), void* context) {
    if (!active_) return;
    Allocate(1);
    for (int r = 0; r < rows_; ++r) {
        const auto i = static_cast<std::size_t>(r);
        Open(0);
        for (int k = 0; k < rowCount_[i]; ++k) {
            const std::uint32_t w = rowWeights_[static_cast<std::size_t>(rowOffset_[i]) + static_cast<std::size_t>(k)];
            if (w != 0) Take(0, row(context, rowFirst_[i] + k), w, SameWeightNext(i, k), k == rowLast_[i]);
        }
        FinishRow(r, 0);
    }
}

void RowStretcher::PushRow(int y, const std::uint8_t* pixels) {
    if (!active_ || y < firstRow_ || y >= endRow_) return;
    if (acc_.empty()) Allocate(ring_);
    // Target rows are opened (zeroed) when their first source row comes...
    while (nextOpen_ < rows_ && rowFirst_[static_cast<std::size_t>(nextOpen_)] <= y) {
        Open(static_cast<std::size_t>(nextOpen_ % ring_));
        ++nextOpen_;
    }
    // ...take their part of every source row they cover...
    for (int r = nextClose_; r < nextOpen_; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const int k = y - rowFirst_[i];
        if (k < 0 || k >= rowCount_[i]) continue;
        const std::uint32_t w = rowWeights_[static_cast<std::size_t>(rowOffset_[i]) + static_cast<std::size_t>(k)];
        if (w == 0) continue;
        Take(static_cast<std::size_t>(r % ring_), pixels, w, SameWeightNext(i, k), k == rowLast_[i]);
    }
    // ...and are written once their last one came.
    while (nextClose_ < nextOpen_ &&
           rowFirst_[static_cast<std::size_t>(nextClose_)] + rowCount_[static_cast<std::size_t>(nextClose_)] - 1 <= y) {
        FinishRow(nextClose_, static_cast<std::size_t>(nextClose_ % ring_));
        ++nextClose_;
    }
}

// The horizontal pass: each target pixel's runs of accumulated columns,
// summed and weighed. Bpp values a source pixel, Step bytes a target pixel.
template <int Bpp, int Step>
void RowStretcher::WeighColumns(const std::uint32_t* acc, const ColumnRun* run, int columns, std::uint8_t* o) {
    constexpr int shift = 2 * kWeightBits;
    constexpr std::uint64_t half = std::uint64_t{1} << (shift - 1);
    for (int i = 0; i < columns; ++i, o += Step) {
#if defined(__SSE2__)
        // B and R in the even lanes' 64-bit sums, G from the odd one moved
        // down; a 3-byte pixel's fourth lane is its neighbour's B, unused.
        __m128i blueRed = _mm_set1_epi64x(static_cast<long long>(half)), green = blueRed;
        for (;; ++run) {
            const std::uint32_t* a = acc + run->Offset;
            const std::uint32_t* end = a + static_cast<std::ptrdiff_t>(run->Length) * Bpp;
            __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            while ((a += Bpp) != end)
                values = _mm_add_epi32(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
            const __m128i weight = _mm_set1_epi32(run->Weight);
            blueRed = _mm_add_epi64(blueRed, _mm_mul_epu32(values, weight));
            green = _mm_add_epi64(green, _mm_mul_epu32(_mm_srli_epi64(values, 32), weight));
            if (run->Last) break;
        }
        ++run;
        blueRed = _mm_srli_epi64(blueRed, shift);
        green = _mm_srli_epi64(green, shift);
        o[0] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(blueRed));
        o[1] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(green));
        o[2] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(blueRed, blueRed)));
#else
        std::uint64_t b = half, g = half, red = half;
        for (;; ++run) {
            const std::uint32_t* a = acc + run->Offset;
            std::uint32_t sb = 0, sg = 0, sr = 0;
            for (int k = 0; k < run->Length; ++k, a += Bpp) {
                sb += a[0];
                sg += a[1];
                sr += a[2];
            }
            b += std::uint64_t{run->Weight} * sb;
            g += std::uint64_t{run->Weight} * sg;
            red += std::uint64_t{run->Weight} * sr;
            if (run->Last) break;
        }
        ++run;
        o[0] = static_cast<std::uint8_t>(b >> shift);
        o[1] = static_cast<std::uint8_t>(g >> shift);
        o[2] = static_cast<std::uint8_t>(red >> shift);
#endif
        if constexpr (Step == 4) o[3] = 0;
    }
}

// Target row r: its vertical sums finished, then the horizontal pass.
void RowStretcher::FinishRow(int r, std::size_t slot) {
    // What is still held (not all rows were pushed), or zeroes when nothing
    // weighed.
    Settle(slot, nullptr, 0);
    if (accEmpty_[slot])
        std::fill(acc_.begin() + static_cast<std::ptrdiff_t>(slot * rowLength_),
                  acc_.begin() + static_cast<std::ptrdiff_t>((slot + 1) * rowLength_), 0u);
    const TPixelFormat tf = target_.GetPixelFormat();
    const bool write24 = tf == pf24bit, write32 = IsDirect32(tf);
    const int y = visibleTop_ + r;
    const std::uint32_t* acc = acc_.data() + slot * rowLength_;
    if (write24) {
        std::uint8_t* o = target_.ScanLine(y) + static_cast<std::size_t>(visibleLeft_) * 3;
        bpp_ == 3 ? WeighColumns<3, 3>(acc, runs_.data(), columnsOut_, o)
                  : WeighColumns<4, 3>(acc, runs_.data(), columnsOut_, o);
        return;
    }
    std::uint8_t* o = write32 ? target_.ScanLine(y) + static_cast<std::size_t>(visibleLeft_) * 4 : out_.data();
    bpp_ == 3 ? WeighColumns<3, 4>(acc, runs_.data(), columnsOut_, o)
              : WeighColumns<4, 4>(acc, runs_.data(), columnsOut_, o);
    if (!write32) WriteRowBGRA(target_, y, visibleLeft_, columnsOut_, out_.data());
}

void StretchBitmap(const TBitmap& source, TBitmap& target, const TRect& rect, const TRect& clip) {
    if (source.GetEmpty() || rect.IsEmpty()) return;
    const TRect visible = IntersectRect(IntersectRect(rect, clip), {0, 0, target.GetWidth(), target.GetHeight()});
    if (visible.IsEmpty()) return;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const TPixelFormat sf = source.GetPixelFormat(), tf = target.GetPixelFormat();

    if (sw == rect.Width() && sh == rect.Height()) {
        // 1:1: a plain copy of the visible part.
        const int x0 = visible.Left - rect.Left, y0 = visible.Top - rect.Top, y1 = visible.Bottom - rect.Top;
        const int n = visible.Width();
        const bool same = sf == tf || (IsDirect32(sf) && IsDirect32(tf));
        if (same && (sf == pf24bit || IsDirect32(sf))) {
            const int bytes = sf == pf24bit ? 3 : 4;
            for (int y = y0; y < y1; ++y)
                std::memcpy(target.ScanLine(y + rect.Top) + static_cast<std::size_t>(visible.Left) * bytes,
                            source.ScanLine(y) + static_cast<std::size_t>(x0) * bytes,
                            static_cast<std::size_t>(n) * bytes);
            return;
        }
        std::vector<std::uint8_t> row(static_cast<std::size_t>(n) * 4);
        for (int y = y0; y < y1; ++y) {
            ReadRowBGRA(source, y, x0, n, row.data());
            WriteRowBGRA(target, y + rect.Top, visible.Left, n, row.data());
        }
        return;
    }

    // 24 and 32-bit sources are read in place; others are widened to B, G, R, 0.
    const bool direct = sf == pf24bit || IsDirect32(sf);
    const int bpp = sf == pf24bit ? 3 : 4;
    RowStretcher stretcher(sw, sh, bpp, target, rect, clip);
    if (!stretcher.Active()) return;
    struct Rows {
        const TBitmap& Source;
        bool Direct;
        int Bpp, ColStart, Cols;
        std::vector<std::uint8_t> Widened;
    } rows{source, direct, bpp, stretcher.FirstColumn(), stretcher.EndColumn() - stretcher.FirstColumn(), {}};
    if (!direct) rows.Widened.resize(static_cast<std::size_t>(rows.Cols) * 4);
    // The whole source is at hand: one target row at a time, one accumulator.
    stretcher.DrawFrom(
        [](void* context, int y) -> const std::uint8_t* {
            auto& r = *static_cast<Rows*>(context);
            if (r.Direct) return r.Source.ScanLine(y) + static_cast<std::size_t>(r.ColStart) * r.Bpp;
            ReadRowBGRA(r.Source, y, r.ColStart, r.Cols, r.Widened.data());
            return r.Widened.data();
        },
        &rows);
}
}  // namespace quarnet
