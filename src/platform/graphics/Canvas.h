// TCanvas: drawing onto a bitmap. Every drawing is clipped to ClipRect, the
// bitmap's whole area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/Types.h"

class TBitmap;
class TGraphic;

class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}

    TBitmap& Bitmap() { return owner_; }
    TRect ClipRect() const;
    // The graphic at its own size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& graphic);
    // The whole graphic scaled to fill rect (area averaging: every source
    // pixel weighs by the part of it that a target pixel covers).
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    void FillRect(const TRect& rect);
    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    struct TBrush {
        TColor Color = clWhite;
    } Brush;

private:
    TBitmap& owner_;
};

namespace quarnet {
// Scales the whole of source into rect of target, clipped to clip.
void StretchBitmap(const TBitmap& source, TBitmap& target, const TRect& rect, const TRect& clip);

// The area-averaging scaler of StretchBitmap, fed one source row at a time,
// top to bottom, so that a source that is produced row by row (a JPEG image
// decoded in bands) never has to be held whole. The pixels written are
// exactly those StretchBitmap writes for the same source. Source rows are 3
// (B, G, R) or 4 (B, G, R, unused) bytes a pixel.
class RowStretcher {
public:
    RowStretcher(int sourceWidth, int sourceHeight, int bytesPerPixel, TBitmap& target, const TRect& rect,
                 const TRect& clip);
    ~RowStretcher();
    RowStretcher(const RowStretcher&) = delete;
    RowStretcher& operator=(const RowStretcher&) = delete;

    // False when nothing of the target is visible: then no row is needed.
    bool Active() const { return active_; }
    // The source rows [FirstRow, EndRow) and columns [FirstColumn, EndColumn)
    // that reach the visible part of the target.
    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }
    int FirstColumn() const { return firstColumn_; }
    int EndColumn() const { return endColumn_; }
    // Source row y; pixels points at its column FirstColumn. Rows come in
    // order, each once; rows outside [FirstRow, EndRow) are ignored. The
    // first row allocates BufferBytes(). A target row is written as soon as
    // its last source row came.
    void PushRow(int y, const std::uint8_t* pixels);
    // What PushRow keeps: one accumulator for each target row that can be
    // open at once (many when a few source rows are stretched tall).
    std::size_t BufferBytes() const;
    // For a source at hand whole: draws every visible target row in turn
    // with one accumulator, asking row(context, y) for source row y (at
    // column FirstColumn) as often as needed. Instead of PushRow.
    void DrawFrom(const std::uint8_t* (*row)(void* context, int y), void* context);

private:
    void Allocate(int slots);
    void Open(std::size_t slot);
    void Take(std::size_t slot, const std::uint8_t* pixels, std::uint32_t weight, bool more, bool last);
    void Settle(std::size_t slot, const std::uint8_t* pixels, std::uint32_t weight);
    void FinishRow(int r, std::size_t slot);
    bool SameWeightNext(std::size_t r, int k) const;

    TBitmap& target_;
    bool active_ = false;
    int bpp_ = 3;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    int visibleLeft_ = 0, visibleTop_ = 0, columnsOut_ = 0;
    std::size_t rowLength_ = 0;  // accumulated values per target row
    // The horizontal pass by runs of source columns that share one weight,
    // each target column's runs in turn.
    struct ColumnRun {
        std::uint32_t Offset;  // of its first value in an accumulator row
        std::uint16_t Length;
        std::uint16_t Weight : 15;
        std::uint16_t Last : 1;  // the last run of its target column
    };
    template <int Bpp, int Step>
    static void WeighColumns(const std::uint32_t* acc, const ColumnRun* run, int columns, std::uint8_t* out);
    std::vector<ColumnRun> runs_;
    std::vector<int> rowFirst_, rowCount_, rowOffset_;
    std::vector<std::uint32_t> rowWeights_;
    std::vector<int> rowLast_;        // of a target row's source rows, the last that weighs
    int rows_ = 0;                    // visible target rows
    int ring_ = 1;                    // accumulators: the most target rows open at once
    int nextOpen_ = 0;                // first target row not yet opened
    int nextClose_ = 0;               // first target row not yet written
    std::vector<std::uint32_t> acc_;  // ring_ rows of rowLength_
    // Per open target row: the sum of its latest source rows that share one
    // weight, not yet weighed into acc_.
    std::vector<std::uint16_t> sums_;  // ring_ rows of rowLength_
    std::vector<std::uint32_t> runWeight_;
    std::vector<int> runLength_;
    // Per open target row: source rows of a weight of their own, not yet
    // weighed into acc_ (copies: a pushed row lasts only for its call).
    std::vector<std::uint8_t> kept_;  // two rows of rowLength_ a slot
    std::vector<std::uint32_t> keptWeight_;
    std::vector<int> keptCount_;
    std::vector<std::uint16_t> zeros_;  // a row of nothing to weigh (read as bytes too)
    std::vector<char> accEmpty_;        // nothing weighed into the slot's acc_ row yet
    std::vector<std::uint8_t> out_;     // one B, G, R, 0 row for targets written through WriteRowBGRA
};
}  // namespace quarnet
