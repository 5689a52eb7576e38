// The printed page as the printer would lay it down, in bounded memory: per
// ink, how many page dots are covered in each cell of `cell` x `cell` page
// dots. A page dot is one step of the page's finest grid (the colour planes'
// horizontal resolution across, the rows of the page down); a plane printed
// at a coarser horizontal resolution covers several page dots per dot.
//
// Ink ids are the plane ids of the print data: 0 cyan, 1 magenta, 2 yellow,
// 3 black, 4 light cyan, 5 light magenta, 6 the photo cartridge's black.
// Dots outside the page (left of it, right of its width, above it or below
// its height) are not placed; they are counted per ink as `outside`.
#ifndef VEXA_PAGE_CANVAS_H
#define VEXA_PAGE_CANVAS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

class PageCanvas {
public:
    static constexpr int kInks = 7;
    // The largest cell: a cell's count must fit its 16 bits.
    static constexpr uint32_t kMaxCell = 255;

    // `width` x `height` page dots at xDpi x yDpi (0 when unknown), cells
    // of `cell` page dots (1..kMaxCell).
    PageCanvas(uint32_t width, uint32_t height, uint32_t cell, uint32_t xDpi = 0, uint32_t yDpi = 0);

    // The smallest cell size that keeps a page of width x height page dots
    // within `maxCells` cells per ink.
    static uint32_t CellFor(uint32_t width, uint32_t height, size_t maxCells);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t cell() const { return cell_; }
    uint32_t columns() const { return columns_; }   // cells across
    uint32_t rows() const { return rows_; }         // cells down
    uint32_t xDpi() const { return xDpi_; }
    uint32_t yDpi() const { return yDpi_; }

    // A dot of ink at page dot (x, y) covering `span` page dots to the right.
    void addDot(int ink, int64_t x, int64_t y, uint32_t span = 1);
    // A row of dots of one plane: bit i (most significant bit of byte 0
    // first) is the dot covering page dots x0 + i x scale .. + scale - 1 of
    // page row y.
    void addRow(int ink, int64_t y, const uint8_t* bits, size_t bytes, int64_t x0, uint32_t scale);

    bool hasInk(int ink) const { return ink >= 0 && ink < kInks && !cells_[ink].empty(); }
    // Covered page dots of the cell (column, row).
    uint32_t at(int ink, uint32_t column, uint32_t row) const;
    // The cells of a row of cells (columns() of them); null when the ink has
    // no dot on the page.
    const uint16_t* cellRow(int ink, uint32_t row) const
    {
        return hasInk(ink) && row < rows_ ? cells_[ink].data() + size_t(row) * columns_ : nullptr;
    }
    // Covered page dots in the cells whose cell lies in the page-dot
    // rectangle [x0, x1) x [y0, y1) (rounded to whole cells: a cell counts
    // when its first page dot is inside).
    uint64_t sum(int ink, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    uint64_t total(int ink) const;      // covered page dots on the page
    uint64_t outside(int ink) const;    // page dots that fell outside the page
    // Dots the printer prints but the canvas cannot place (swaths whose
    // layout the emulator does not model): counted, not drawn.
    void addUnplaced(int ink, uint64_t dots);
    uint64_t unplaced(int ink) const;
    // Unplaced dots whose page row is known though their place across is
    // not (a swath at 2400 dpi across whose column plane the wire does not
    // give: the paper position and the nozzles still give its rows). Counted
    // in unplaced() too, and per page-dot row (rows off the page only there).
    void addUnplacedOnRow(int ink, int64_t y, uint64_t dots);
    uint64_t unplacedOnRow(int ink, uint32_t y) const;
    // Covered page dots on the row of cells that starts at page-dot row y
    // (with cells of one page dot: row y), placed ones only.
    uint64_t rowTotal(int ink, uint32_t y) const;

    // Copies for checks: the ink moved by (dx, dy) cells (what moves out is
    // lost; its unplaced dots' rows move down by dy cells too), and the
    // whole page turned left to right.
    PageCanvas shifted(int ink, int dx, int dy) const;
    PageCanvas mirrored() const;

private:
    uint16_t* cells(int ink);

    uint32_t width_, height_, cell_, columns_, rows_, xDpi_, yDpi_;
    std::vector<uint16_t> cells_[kInks];   // empty until the ink's first dot
    uint64_t totals_[kInks] = {};
    uint64_t outside_[kInks] = {};
    uint64_t unplaced_[kInks] = {};
    std::vector<uint64_t> unplacedRows_[kInks];   // empty until the ink's first such dot
};

// The preview of a page: downsampled so that its longer side is at most
// `maxSide` pixels (keeping the page's proportions in inches when its
// resolutions are known), inks laid over white paper as a person would see
// them (light cyan and light magenta lighter than their full inks), written
// as an 8-bit RGB PNG. False with a reason when the file cannot be written.
bool WritePagePng(const PageCanvas& page, const std::string& path, uint32_t maxSide, std::string* error);

// The colour a person sees where the given coverages (0..1 per ink) lie on
// white paper.
void InkColour(const double coverage[PageCanvas::kInks], uint8_t rgb[3]);

} // namespace emu

#endif
