// A printed page's dots, one bit per page dot and ink, written to a file and
// read back; and the placement check of a swath page against the raster page
// of the same job (tools/swath-sweep, docs/swath.md "The sweep").
//
// The file ("page dots"): a text line
//   vexa-page-dots 1 WIDTH HEIGHT XDPI YDPI
// then per ink that has a canvas or unplaced dots a line
//   ink ID TOTAL OUTSIDE UNPLACED OVERLAP
// followed by HEIGHT rows of (WIDTH + 7) / 8 bytes (the page dots the ink
// covers, most significant bit first), and, for an ink whose unplaced dots
// have known rows (PageCanvas::unplacedOnRow), a line
//   unplaced-rows ID
// followed by HEIGHT 32-bit big-endian counts (the unplaced dots on each
// row); then the line "end".
#ifndef VEXA_PAGE_DOTS_H
#define VEXA_PAGE_DOTS_H

#include "PageCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct PageDots {
    struct Ink {
        bool present = false;       // a bitmap follows (the ink was drawn)
        uint64_t total = 0;         // covered page dots on the page
        uint64_t outside = 0;       // page dots that fell outside the page
        uint64_t unplaced = 0;      // dots the canvas counted without placing them
        uint64_t overlap = 0;       // page dots covered more than once: the extra coverings
        std::vector<uint8_t> bits;  // height rows of rowBytes()
        // Unplaced dots per row (height counts), where their rows are known;
        // empty otherwise.
        std::vector<uint32_t> unplacedRows;
    };
    uint32_t width = 0, height = 0, xDpi = 0, yDpi = 0;
    Ink inks[PageCanvas::kInks];

    size_t rowBytes() const { return (size_t(width) + 7) / 8; }
    bool dot(int ink, int64_t x, int64_t y) const;
    void set(int ink, uint32_t x, uint32_t y);
};

// The canvas's dots: a page dot is covered when its cell holds a count (a
// canvas of cells larger than one page dot gives one dot per cell, at the
// cell grid: width and height in cells, resolutions divided by the cell).
PageDots DotsOf(const PageCanvas& canvas);

bool WritePageDots(const PageDots& page, const std::string& path, std::string* error);
bool ReadPageDots(const std::string& path, PageDots* page, std::string* error);

// How the swath page may differ from the raster page by design
// (docs/emulator.md, "Swath pages against raster pages").
enum class Relation {
    Same,       // every ink where the raster page has it
    Composite,  // draft colour: black ORed into cyan, magenta and yellow, and dropped there
};

// One ink of the comparison, in cells of the comparison grid (the coarser
// of the two pages on each axis: a finer page's dots are counted in the
// cell of the coarser page they cover).
struct InkPlacement {
    int ink = 0;
    uint64_t rasterCells = 0;   // cells the raster page inks
    uint64_t swathCells = 0;    // cells the swath page inks
    uint64_t off = 0;           // cells where the swath page breaks the relation
    // Swath page dots per raster page dots in a cell (2 / 1: a swath page
    // drawn at twice the rows, each line printed twice).
    uint32_t swathPer = 1, rasterPer = 1;
    bool unplaced = false;      // the swath page's dots of this ink are counted, not placed
    uint64_t unplacedDots = 0;
    // Not placed across but on known rows (Same only): the rows of the grid
    // whose dots, drawn and counted, are not in the raster page's
    // proportion, where they lie, and the shift down that fits best.
    bool rowsChecked = false;
    uint64_t rowsOff = 0;
    uint64_t outside = 0;       // swath page dots off the page
    uint64_t overlap = 0;       // swath page dots inked more than once
    // Where the off cells lie (comparison grid), when there are any.
    uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    // The shift of the whole ink (swath against raster, cells; + right and
    // down) that leaves the fewest off cells, and those cells; (0, 0) and
    // `off` when no shift does better.
    int dx = 0, dy = 0;
    uint64_t offShifted = 0;
    // A swath page drawn at a multiple of the raster page's rows, off: each
    // phase of its rows (row mod the multiple) judged alone.
    std::vector<InkPlacement> phases;
};

struct Placement {
    bool comparable = true;     // false: the pages' grids are not whole multiples
    std::string why;            // why not
    uint32_t xDpi = 0, yDpi = 0;// the comparison grid's resolution (0 when unknown)
    uint32_t columns = 0, rows = 0;
    std::vector<InkPlacement> inks;   // every ink either page has, in id order

    // Every placed ink keeps the relation.
    bool same() const;
    bool anyUnplaced() const;
};

Placement ComparePlacement(const PageDots& raster, const PageDots& swath, Relation relation);

// One line: "same", "same, not placed: black (N dots)", an ink not placed
// whose rows are off as "cyan rows 5/900 off (rows a-b) moved +0,-1: 0 off", or
// "MISPLACED cyan 1200/5000 cells off (rows a-b, columns c-d) at -90,+0 0 off; ...",
// prefixed by the grid.
std::string DescribePlacement(const Placement& placement);

} // namespace emu

#endif
