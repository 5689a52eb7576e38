/*
 * Keeps per-ink coverage counts in cells of cell x cell page dots. An ink's cell array is
 * allocated on its first dot that lands on a page row, and hasInk, at, sum and cellRow treat an
 * ink with no array as empty. addDot, which addRow also uses, places dots and keeps totals_ and
 * outside_ in step. Dots the canvas cannot place go to unplaced_ and, when their row is known, to
 * unplacedRows_. shifted and mirrored work on copies and leave this canvas unchanged.
 */
#include "PageCanvas.h"

#include <algorithm>

namespace emu {

// The cell is clamped to 1..kMaxCell before columns and rows round up: width 1000 with cell 3
// gives 334 columns.
PageCanvas::PageCanvas(uint32_t width, uint32_t height, uint32_t cell, uint32_t xDpi, uint32_t yDpi)
    : width_(width), height_(height), cell_(std::min(std::max<uint32_t>(cell, 1), kMaxCell)),
      columns_((width + cell_ - 1) / cell_), rows_((height + cell_ - 1) / cell_), xDpi_(xDpi), yDpi_(yDpi)
{
}

uint32_t PageCanvas::CellFor(uint32_t width, uint32_t height, size_t maxCells)
{
    // Tries sizes upward and returns the first that fits. For 4960 x 7016 dots within 1,000,000
    // cells this gives 6 (827 x 1170 = 967,590), since 5 needs 1,392,768. If no size fits,
    // kMaxCell is returned anyway.
    for (uint32_t cell = 1; cell < kMaxCell; ++cell) {
        const uint64_t cells = uint64_t((width + cell - 1) / cell) * ((height + cell - 1) / cell);
        if (cells <= maxCells)
            return cell;
    }
    return kMaxCell;
}

uint16_t* PageCanvas::cells(int ink)
{
    std::vector<uint16_t>& c = cells_[ink];
    if (c.empty())
        c.assign(size_t(columns_) * rows_, 0);
    return c.data();
}

void PageCanvas::addDot(int ink, int64_t x, int64_t y, uint32_t span)
{
    if (ink < 0 || ink >= kInks || span == 0)
        return;
    // A row off the page sends the whole span to outside before any array is allocated.
    if (y < 0 || y >= int64_t(height_)) {
        outside_[ink] += span;
        return;
    }
    uint16_t* row = cells(ink) + size_t(y / cell_) * columns_;
    for (uint32_t i = 0; i < span; ++i, ++x) {
        if (x < 0 || x >= int64_t(width_)) {
            ++outside_[ink];
            continue;
        }
        ++row[size_t(x) / cell_];
        ++totals_[ink];
    }
}

void PageCanvas::addRow(int ink, int64_t y, const uint8_t* bits, size_t bytes, int64_t x0, uint32_t scale)
{
    for (size_t i = 0; i < bytes; ++i) {
        if (!bits[i])
            continue;
        for (int bit = 0; bit < 8; ++bit)
            if (bits[i] & (0x80 >> bit))
                addDot(ink, x0 + int64_t(i * 8 + size_t(bit)) * scale, y, scale);
    }
}

uint32_t PageCanvas::at(int ink, uint32_t column, uint32_t row) const
{
    if (!hasInk(ink) || column >= columns_ || row >= rows_)
        return 0;
    return cells_[ink][size_t(row) * columns_ + column];
}

uint64_t PageCanvas::sum(int ink, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
{
    if (!hasInk(ink))
        return 0;
    const auto first = [this](int64_t v, uint32_t limit) {
        // Rounds up to the first cell starting at or after v and clamps into range. With cell 4,
        // x0 = 5 gives column 2 (starting at 8) and x1 = 12 gives 3, so only column 2 counts.
        return uint32_t(std::min<int64_t>(std::max<int64_t>((v + cell_ - 1) / cell_, 0), limit));
    };
    const uint32_t c0 = first(x0, columns_), c1 = first(x1, columns_);
    const uint32_t r0 = first(y0, rows_), r1 = first(y1, rows_);
    uint64_t n = 0;
    for (uint32_t r = r0; r < r1; ++r)
        for (uint32_t c = c0; c < c1; ++c)
            n += cells_[ink][size_t(r) * columns_ + c];
    return n;
}

uint64_t PageCanvas::total(int ink) const { return ink >= 0 && ink < kInks ? totals_[ink] : 0; }

uint64_t PageCanvas::outside(int ink) const { return ink >= 0 && ink < kInks ? outside_[ink] : 0; }

void PageCanvas::addUnplaced(int ink, uint64_t dots)
{
    if (ink >= 0 && ink < kInks)
        unplaced_[ink] += dots;
}

uint64_t PageCanvas::unplaced(int ink) const { return ink >= 0 && ink < kInks ? unplaced_[ink] : 0; }

void PageCanvas::addUnplacedOnRow(int ink, int64_t y, uint64_t dots)
{
    if (ink < 0 || ink >= kInks || dots == 0)
        return;
    unplaced_[ink] += dots;
    // Off-page rows still count in unplaced_ but get no row entry.
    if (y < 0 || y >= int64_t(height_))
        return;
    std::vector<uint64_t>& rows = unplacedRows_[ink];
    if (rows.empty())
        rows.assign(height_, 0);
    rows[size_t(y)] += dots;
}

uint64_t PageCanvas::unplacedOnRow(int ink, uint32_t y) const
{
    if (ink < 0 || ink >= kInks || unplacedRows_[ink].empty() || y >= height_)
        return 0;
    return unplacedRows_[ink][y];
}

uint64_t PageCanvas::rowTotal(int ink, uint32_t y) const
{
    // With cell 4, y = 4 sums cell row 1, while y = 5 gives an empty range and 0, since no cell
    // row starts there.
    return y < height_ ? sum(ink, 0, int64_t(y), int64_t(width_), int64_t(y) + 1) : 0;
}

PageCanvas PageCanvas::shifted(int ink, int dx, int dy) const
{
    PageCanvas out = *this;
    if (ink >= 0 && ink < kInks && !unplacedRows_[ink].empty()) {
        std::vector<uint64_t>& moved = out.unplacedRows_[ink];
        // Rows move by dy cells' worth of page rows. Rows moved off the page are dropped, not
        // added to outside.
        std::fill(moved.begin(), moved.end(), 0);
        for (size_t y = 0; y < moved.size(); ++y) {
            const int64_t to = int64_t(y) + int64_t(dy) * cell_;
            if (to >= 0 && to < int64_t(moved.size()))
                moved[size_t(to)] = unplacedRows_[ink][y];
        }
    }
    if (!hasInk(ink))
        return out;
    std::vector<uint16_t>& cells = out.cells_[ink];
    std::fill(cells.begin(), cells.end(), 0);
    out.totals_[ink] = 0;
    for (uint32_t r = 0; r < rows_; ++r)
        for (uint32_t c = 0; c < columns_; ++c) {
            const int64_t tc = int64_t(c) + dx, tr = int64_t(r) + dy;
            const uint16_t v = cells_[ink][size_t(r) * columns_ + c];
            // Cells moved off the canvas add their counts to the copy's outside for this ink.
            if (tc < 0 || tr < 0 || tc >= int64_t(columns_) || tr >= int64_t(rows_)) {
                out.outside_[ink] += v;
                continue;
            }
            cells[size_t(tr) * columns_ + size_t(tc)] = v;
            out.totals_[ink] += v;
        }
    return out;
}

PageCanvas PageCanvas::mirrored() const
{
    PageCanvas out = *this;
    for (int ink = 0; ink < kInks; ++ink)
        for (uint32_t r = 0; r < rows_; ++r) {
            uint16_t* row = out.cells_[ink].empty() ? nullptr : &out.cells_[ink][size_t(r) * columns_];
            if (row)
                std::reverse(row, row + columns_);
        }
    return out;
}

} // namespace emu
