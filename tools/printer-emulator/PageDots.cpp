#include "PageDots.h"

#include "PrintDataDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>
#include <utility>

namespace emu {

bool PageDots::dot(int ink, int64_t x, int64_t y) const
{
    if (ink < 0 || ink >= PageCanvas::kInks || x < 0 || y < 0 || x >= int64_t(width) || y >= int64_t(height))
        return false;
    const Ink& i = inks[ink];
    if (i.bits.empty())
        return false;
    return (i.bits[size_t(y) * rowBytes() + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

void PageDots::set(int ink, uint32_t x, uint32_t y)
{
    if (ink < 0 || ink >= PageCanvas::kInks || x >= width || y >= height)
        return;
    Ink& i = inks[ink];
    if (i.bits.empty())
        i.bits.assign(rowBytes() * height, 0);
    i.present = true;
    i.bits[size_t(y) * rowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8));
}

PageDots DotsOf(const PageCanvas& canvas)
{
    PageDots page;
    const uint32_t cell = canvas.cell();
    page.width = canvas.columns();
    page.height = canvas.rows();
    page.xDpi = canvas.xDpi() / cell;
    page.yDpi = canvas.yDpi() / cell;
    for (int ink = 0; ink < PageCanvas::kInks; ++ink) {
        PageDots::Ink& out = page.inks[ink];
        out.total = canvas.total(ink);
        out.outside = canvas.outside(ink);
        out.unplaced = canvas.unplaced(ink);
        if (out.unplaced) {
            std::vector<uint32_t> rows(page.height, 0);
            bool any = false;
            for (uint32_t y = 0; y < canvas.height(); ++y)
                if (const uint64_t n = canvas.unplacedOnRow(ink, y)) {
                    rows[y / cell] += uint32_t(std::min<uint64_t>(n, UINT32_MAX - rows[y / cell]));
                    any = true;
                }
            if (any)
                out.unplacedRows.swap(rows);
        }
        if (!canvas.hasInk(ink))
            continue;
        out.present = true;
        out.bits.assign(page.rowBytes() * page.height, 0);
        for (uint32_t r = 0; r < page.height; ++r) {
            const uint16_t* cells = canvas.cellRow(ink, r);
            uint8_t* bits = out.bits.data() + size_t(r) * page.rowBytes();
            for (uint32_t c = 0; c < page.width; ++c) {
                const uint32_t n = cells[c];
                if (!n)
                    continue;
                bits[c / 8] |= uint8_t(0x80 >> (c % 8));
                if (cell == 1)
                    out.overlap += n - 1;
            }
        }
    }
    return page;
}

namespace {

const char kMagic[] = "vexa-page-dots 1";
// A page larger than this many page dots per ink is refused on reading (a
// corrupt header must not ask for gigabytes).
const uint64_t kMaxDots = uint64_t(1) << 34;

std::string Errno() { return std::strerror(errno); }

} // namespace

bool WritePageDots(const PageDots& page, const std::string& path, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + Errno();
        return false;
    }
    std::fprintf(f, "%s %u %u %u %u\n", kMagic, page.width, page.height, page.xDpi, page.yDpi);
    for (int ink = 0; ink < PageCanvas::kInks; ++ink) {
        const PageDots::Ink& i = page.inks[ink];
        if (!i.present && !i.unplaced && !i.outside)
            continue;
        const bool bits = i.present && i.bits.size() == page.rowBytes() * page.height;
        std::fprintf(f, "ink %d %llu %llu %llu %llu %d\n", ink, (unsigned long long)i.total,
                     (unsigned long long)i.outside, (unsigned long long)i.unplaced, (unsigned long long)i.overlap,
                     bits ? 1 : 0);
        if (bits)
            std::fwrite(i.bits.data(), 1, i.bits.size(), f);
        if (i.unplacedRows.size() == page.height && page.height) {
            std::fprintf(f, "unplaced-rows %d\n", ink);
            std::vector<uint8_t> counts(size_t(page.height) * 4);
            for (size_t y = 0; y < page.height; ++y)
                for (int b = 0; b < 4; ++b)
                    counts[y * 4 + size_t(b)] = uint8_t(i.unplacedRows[y] >> (24 - 8 * b));
            std::fwrite(counts.data(), 1, counts.size(), f);
        }
    }
    std::fputs("end\n", f);
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        *error = path + ": " + Errno();
        return false;
    }
    return true;
}

bool ReadPageDots(const std::string& path, PageDots* page, std::string* error)
{
    *page = PageDots();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + Errno();
        return false;
    }
    auto fail = [&](const std::string& why) {
        std::fclose(f);
        *error = path + ": " + why;
        return false;
    };
    char line[256];
    if (!std::fgets(line, sizeof line, f) || std::strncmp(line, kMagic, sizeof kMagic - 1) != 0)
        return fail("not a page-dots file");
    if (std::sscanf(line + sizeof kMagic - 1, "%u %u %u %u", &page->width, &page->height, &page->xDpi,
                    &page->yDpi) != 4)
        return fail("the header does not read");
    if (uint64_t(page->width) * page->height > kMaxDots)
        return fail("the page is too large");
    for (;;) {
        if (!std::fgets(line, sizeof line, f))
            return fail("cut short (no end line)");
        if (std::strcmp(line, "end\n") == 0)
            break;
        int ink = -1, bits = 0;
        if (std::sscanf(line, "unplaced-rows %d", &ink) == 1) {
            if (ink < 0 || ink >= PageCanvas::kInks)
                return fail(std::string("a line does not read: ") + line);
            std::vector<uint8_t> counts(size_t(page->height) * 4);
            if (std::fread(counts.data(), 1, counts.size(), f) != counts.size())
                return fail("cut short in the rows of ink " + std::to_string(ink));
            std::vector<uint32_t>& rows = page->inks[ink].unplacedRows;
            rows.assign(page->height, 0);
            for (size_t y = 0; y < page->height; ++y)
                rows[y] = uint32_t(counts[y * 4]) << 24 | uint32_t(counts[y * 4 + 1]) << 16 |
                          uint32_t(counts[y * 4 + 2]) << 8 | counts[y * 4 + 3];
            continue;
        }
        unsigned long long total, outside, unplaced, overlap;
        if (std::sscanf(line, "ink %d %llu %llu %llu %llu %d", &ink, &total, &outside, &unplaced, &overlap, &bits) !=
                6 ||
            ink < 0 || ink >= PageCanvas::kInks)
            return fail(std::string("a line does not read: ") + line);
        PageDots::Ink& i = page->inks[ink];
        i.total = total;
        i.outside = outside;
        i.unplaced = unplaced;
        i.overlap = overlap;
        if (bits) {
            i.present = true;
            i.bits.assign(page->rowBytes() * page->height, 0);
            if (std::fread(i.bits.data(), 1, i.bits.size(), f) != i.bits.size())
                return fail("cut short in the dots of ink " + std::to_string(ink));
        }
    }
    std::fclose(f);
    return true;
}

namespace {

// Page dots of a page per cell of the comparison grid, per ink.
struct Grid {
    uint32_t columns = 0, rows = 0;
    std::vector<uint8_t> cells[PageCanvas::kInks];
    uint8_t at(int ink, int64_t c, int64_t r) const
    {
        if (cells[ink].empty() || c < 0 || r < 0 || c >= int64_t(columns) || r >= int64_t(rows))
            return 0;
        return cells[ink][size_t(r) * columns + size_t(c)];
    }
};

// The page's dots per cell of fx x fy page dots; with `phase` set, only
// its rows phase, phase + fy, ...
Grid Reduce(const PageDots& page, uint32_t fx, uint32_t fy, uint32_t columns, uint32_t rows, int phase = -1)
{
    Grid g;
    g.columns = columns;
    g.rows = rows;
    for (int ink = 0; ink < PageCanvas::kInks; ++ink) {
        const PageDots::Ink& i = page.inks[ink];
        if (i.bits.empty())
            continue;
        std::vector<uint8_t>& cells = g.cells[ink];
        cells.assign(size_t(columns) * rows, 0);
        const size_t rowBytes = page.rowBytes();
        for (uint32_t y = phase < 0 ? 0 : uint32_t(phase); y < page.height; y += phase < 0 ? 1 : fy) {
            const uint8_t* row = i.bits.data() + size_t(y) * rowBytes;
            uint8_t* out = cells.data() + size_t(y / fy) * columns;
            for (size_t b = 0; b < rowBytes; ++b) {
                if (!row[b])
                    continue;
                for (unsigned k = 0; k < 8; ++k)
                    if (row[b] & (0x80 >> k))
                        ++out[(b * 8 + k) / fx];
            }
        }
    }
    return g;
}

// Page dots per cell of the raster page and of the swath page on one axis:
// the finer page's resolution is a whole multiple of the coarser's.
bool Factors(uint32_t raster, uint32_t swath, uint32_t* fr, uint32_t* fs)
{
    *fr = *fs = 1;
    if (raster == 0 || swath == 0 || raster == swath)
        return true;
    if (swath % raster == 0) {
        *fs = swath / raster;
        return true;
    }
    if (raster % swath == 0) {
        *fr = raster / swath;
        return true;
    }
    return false;
}

const int kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3;

uint64_t Bits(const std::vector<uint8_t>& bytes)
{
    uint64_t n = 0;
    for (uint8_t b : bytes)
        n += uint64_t(__builtin_popcount(b));
    return n;
}

struct Judge {
    const Grid& r;
    const Grid& s;
    Relation relation;
    bool compositeColour(int ink) const
    {
        return relation == Relation::Composite && (ink == kCyan || ink == kMagenta || ink == kYellow);
    }

    // Does the swath cell (c, row) keep the relation with the raster cell
    // (c - dx, row - dy)? a / b: swath page dots per raster page dot.
    bool ok(int ink, uint32_t a, uint32_t b, int64_t c, int64_t row, int dx, int dy) const
    {
        const uint64_t have = uint64_t(s.at(ink, c, row)) * b;
        const uint64_t want = uint64_t(r.at(ink, c - dx, row - dy)) * a;
        if (have == want)
            return true;
        switch (relation) {
        case Relation::Same:
            return false;
        case Relation::Composite:
            // Colours gain the black ORed into them; black is dropped where
            // it went into the colours (any of them holds the cell: a colour
            // that lies elsewhere is that colour's fault, not black's).
            if (compositeColour(ink))
                return have > want && r.at(kBlack, c - dx, row - dy) > 0;
            if (ink == kBlack)
                return have < want && (s.at(kCyan, c, row) || s.at(kMagenta, c, row) || s.at(kYellow, c, row));
            return false;
        }
        return false;
    }

    uint64_t off(int ink, uint32_t a, uint32_t b, int dx, int dy, InkPlacement* where) const
    {
        uint64_t n = 0;
        for (uint32_t row = 0; row < s.rows; ++row)
            for (uint32_t c = 0; c < s.columns; ++c) {
                if (ok(ink, a, b, c, row, dx, dy))
                    continue;
                if (where) {
                    if (n == 0) {
                        where->firstColumn = where->lastColumn = c;
                        where->firstRow = where->lastRow = row;
                    }
                    where->firstColumn = std::min(where->firstColumn, c);
                    where->lastColumn = std::max(where->lastColumn, c);
                    where->firstRow = std::min(where->firstRow, row);
                    where->lastRow = std::max(where->lastRow, row);
                }
                ++n;
            }
        return n;
    }
};

// The shift (cells) of one profile against the other that fits best:
// the smallest sum of differences, ties to the smaller shift.
int BestShift(const std::vector<uint64_t>& swath, const std::vector<uint64_t>& raster)
{
    const int64_t n = int64_t(swath.size());
    const int64_t reach = std::min<int64_t>(n - 1, 512);
    int best = 0;
    uint64_t bestCost = UINT64_MAX;
    for (int64_t d = 0; d <= reach; ++d)
        for (int64_t sign : {1, -1}) {
            if (d == 0 && sign < 0)
                continue;
            const int64_t shift = d * sign;
            uint64_t cost = 0;
            for (int64_t i = 0; i < n && cost < bestCost; ++i) {
                const int64_t j = i - shift;
                const uint64_t want = j >= 0 && j < n ? raster[size_t(j)] : 0;
                cost += swath[size_t(i)] > want ? swath[size_t(i)] - want : want - swath[size_t(i)];
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = int(shift);
            }
        }
    return best;
}

} // namespace

bool Placement::same() const
{
    if (!comparable)
        return false;
    for (const InkPlacement& i : inks)
        if ((!i.unplaced && i.off) || (i.unplaced && i.rowsOff))
            return false;
    return true;
}

bool Placement::anyUnplaced() const
{
    for (const InkPlacement& i : inks)
        if (i.unplaced)
            return true;
    return false;
}

namespace {

// The ratio, the off cells and the best shift of one ink of the swath grid
// `s` against the raster grid `r`.
void JudgeInk(const Grid& r, const Grid& s, Relation relation, int ink, InkPlacement* p)
{
    // The multiple: the most common proportion of swath to raster page dots
    // in cells both ink (a swath page drawn at twice the rows of a line
    // printed twice holds 2 of the raster page's 1).
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> ratios;
    p->rasterCells = p->swathCells = 0;
    for (uint32_t row = 0; row < s.rows; ++row)
        for (uint32_t c = 0; c < s.columns; ++c) {
            const uint32_t vr = r.at(ink, c, row), vs = s.at(ink, c, row);
            p->rasterCells += vr > 0;
            p->swathCells += vs > 0;
            if (vr && vs) {
                const uint32_t g = std::gcd(vr, vs);
                ++ratios[{vs / g, vr / g}];
            }
        }
    uint32_t a = 1, b = 1;
    uint64_t most = 0;
    for (const auto& e : ratios)
        if (e.second > most) {
            most = e.second;
            a = e.first.first;
            b = e.first.second;
        }
    p->swathPer = a;
    p->rasterPer = b;
    const Judge judge{r, s, relation};
    p->off = judge.off(ink, a, b, 0, 0, p);
    p->offShifted = p->off;
    p->dx = p->dy = 0;
    // A shift is looked for when a good part of the ink is off (a few rows or
    // columns off are not the whole ink moved).
    if (p->off * 20 < std::max(p->rasterCells, p->swathCells))
        return;
    // Profiles across and down: the shift of the whole ink.
    std::vector<uint64_t> rc(s.columns), sc(s.columns), rr(s.rows), sr(s.rows);
    for (uint32_t row = 0; row < s.rows; ++row)
        for (uint32_t c = 0; c < s.columns; ++c) {
            const uint64_t vr = uint64_t(r.at(ink, c, row)) * a, vs = uint64_t(s.at(ink, c, row)) * b;
            rc[c] += vr;
            rr[row] += vr;
            sc[c] += vs;
            sr[row] += vs;
        }
    const int dx = BestShift(sc, rc), dy = BestShift(sr, rr);
    for (const std::pair<int, int>& d : {std::make_pair(dx, dy), std::make_pair(dx, 0), std::make_pair(0, dy)}) {
        if (d.first == 0 && d.second == 0)
            continue;
        const uint64_t n = judge.off(ink, a, b, d.first, d.second, nullptr);
        if (n < p->offShifted) {
            p->offShifted = n;
            p->dx = d.first;
            p->dy = d.second;
        }
    }
}

// An ink the swath page does not place across, on known rows: the dots of
// each row of the grid, drawn and counted, against the raster page's row,
// in the proportion of the two pages' dots of the ink.
void JudgeRows(const PageDots& raster, const PageDots& swath, int ink, uint32_t fry, uint32_t fsy, uint32_t rows,
               InkPlacement* p)
{
    auto profile = [rows](const PageDots& page, int k, uint32_t fy) {
        std::vector<uint64_t> out(rows, 0);
        const PageDots::Ink& i = page.inks[k];
        for (uint32_t y = 0; y < page.height && y / fy < rows; ++y) {
            uint64_t n = y < i.unplacedRows.size() ? i.unplacedRows[y] : 0;
            if (!i.bits.empty())
                for (size_t b = 0; b < page.rowBytes(); ++b)
                    n += uint64_t(__builtin_popcount(i.bits[size_t(y) * page.rowBytes() + b]));
            out[y / fy] += n;
        }
        return out;
    };
    const std::vector<uint64_t> r = profile(raster, ink, fry), s = profile(swath, ink, fsy);
    // The proportion of every dot each page has of the ink, those off the
    // page or off its rows included (a swath a row high loses its top row,
    // not its proportion).
    const PageDots::Ink& ri = raster.inks[ink];
    const PageDots::Ink& si = swath.inks[ink];
    const uint64_t rTotal = Bits(ri.bits) + ri.outside + ri.unplaced;
    const uint64_t sTotal = Bits(si.bits) + si.outside + si.unplaced;
    p->rowsChecked = true;
    p->rowsOff = 0;
    std::vector<uint64_t> rs(rows), ss(rows);
    for (uint32_t y = 0; y < rows; ++y) {
        rs[y] = r[y] * (sTotal ? sTotal : 1);
        ss[y] = s[y] * (rTotal ? rTotal : 1);
        if (rs[y] == ss[y])
            continue;
        if (p->rowsOff == 0)
            p->firstRow = p->lastRow = y;
        p->lastRow = y;
        ++p->rowsOff;
    }
    p->rasterCells = uint64_t(std::count_if(r.begin(), r.end(), [](uint64_t n) { return n > 0; }));
    p->dy = 0;
    p->offShifted = p->rowsOff;
    if (!p->rowsOff)
        return;
    p->dy = BestShift(ss, rs);
    uint64_t n = 0;
    for (int64_t y = 0; y < int64_t(rows); ++y) {
        const int64_t from = y - p->dy;
        n += ss[size_t(y)] != (from >= 0 && from < int64_t(rows) ? rs[size_t(from)] : 0);
    }
    // A shift is told only where it leaves fewer rows off.
    if (n < p->rowsOff)
        p->offShifted = n;
    else
        p->dy = 0;
}

} // namespace

Placement ComparePlacement(const PageDots& raster, const PageDots& swath, Relation relation)
{
    Placement out;
    uint32_t frx, fsx, fry, fsy;
    // A cell of the grid counts at most 255 page dots of either page.
    if (!Factors(raster.xDpi, swath.xDpi, &frx, &fsx) || !Factors(raster.yDpi, swath.yDpi, &fry, &fsy) ||
        frx * fry > 255 || fsx * fsy > 255) {
        out.comparable = false;
        out.why = "the pages' grids are not whole multiples of each other (raster " + std::to_string(raster.xDpi) +
                  "x" + std::to_string(raster.yDpi) + " dpi, swath " + std::to_string(swath.xDpi) + "x" +
                  std::to_string(swath.yDpi) + ")";
        return out;
    }
    out.xDpi = raster.xDpi / frx;
    out.yDpi = raster.yDpi / fry;
    out.columns = std::max((raster.width + frx - 1) / frx, (swath.width + fsx - 1) / fsx);
    out.rows = std::max((raster.height + fry - 1) / fry, (swath.height + fsy - 1) / fsy);
    // The grids, made for the first ink that needs them.
    Grid r, s;
    // A swath page drawn at a multiple of the raster page's rows: its rows
    // of each phase (row mod the multiple) alone, judged as pages of their
    // own when the whole is off (each line printed twice, the second copy
    // from another line, shows there).
    std::vector<Grid> phases;

    for (int ink = 0; ink < PageCanvas::kInks; ++ink) {
        const PageDots::Ink& ri = raster.inks[ink];
        const PageDots::Ink& si = swath.inks[ink];
        if (!ri.present && !si.present && !si.unplaced && !ri.unplaced && !si.outside)
            continue;
        InkPlacement p;
        p.ink = ink;
        p.outside = si.outside;
        p.overlap = si.overlap;
        p.unplacedDots = si.unplaced;
        p.unplaced = si.unplaced > 0;
        if (p.unplaced) {
            if (relation == Relation::Same && !si.unplacedRows.empty())
                JudgeRows(raster, swath, ink, fry, fsy, out.rows, &p);
            out.inks.push_back(p);
            continue;
        }
        // Pages of one grid whose ink is the same bit for bit keep every
        // relation: counted from the bits, without the grids.
        if (frx * fry * fsx * fsy == 1 && raster.width == swath.width && raster.height == swath.height &&
            ri.bits == si.bits) {
            p.rasterCells = p.swathCells = Bits(ri.bits);
            out.inks.push_back(p);
            continue;
        }
        if (r.columns == 0) {
            r = Reduce(raster, frx, fry, out.columns, out.rows);
            s = Reduce(swath, fsx, fsy, out.columns, out.rows);
        }
        JudgeInk(r, s, relation, ink, &p);
        if (p.off && fsy > 1 && si.present) {
            if (phases.empty())
                for (uint32_t k = 0; k < fsy; ++k)
                    phases.push_back(Reduce(swath, fsx, fsy, out.columns, out.rows, k));
            for (const Grid& phase : phases) {
                InkPlacement q;
                q.ink = ink;
                JudgeInk(r, phase, relation, ink, &q);
                p.phases.push_back(q);
            }
        }
        out.inks.push_back(p);
    }
    return out;
}

std::string DescribePlacement(const Placement& placement)
{
    if (!placement.comparable)
        return "NOT COMPARED: " + placement.why;
    std::ostringstream s;
    s << "grid " << placement.xDpi << "x" << placement.yDpi << ": " << (placement.same() ? "same" : "MISPLACED");
    const char* sep = " ";
    for (const InkPlacement& i : placement.inks) {
        if (i.unplaced && i.rowsOff) {
            s << sep << PrintDataDecoder::PlaneName(i.ink) << " rows " << i.rowsOff << "/" << i.rasterCells
              << " off (rows " << i.firstRow << "-" << i.lastRow << ")";
            if (i.dy)
                s << " moved +0," << (i.dy >= 0 ? "+" : "") << i.dy << ": " << i.offShifted << " off";
            sep = "; ";
            continue;
        }
        if (i.unplaced || !i.off)
            continue;
        s << sep << PrintDataDecoder::PlaneName(i.ink) << " " << i.off << "/" << i.rasterCells << " off";
        sep = "; ";
        s << " (rows " << i.firstRow << "-" << i.lastRow << ", columns " << i.firstColumn << "-" << i.lastColumn
          << ")";
        if (i.dx || i.dy)
            s << " moved " << (i.dx >= 0 ? "+" : "") << i.dx << "," << (i.dy >= 0 ? "+" : "") << i.dy << ": "
              << i.offShifted << " off";
        if (i.outside)
            s << ", " << i.outside << " outside";
        if (i.overlap)
            s << ", " << i.overlap << " on page dots already inked";
        if (!i.phases.empty()) {
            s << "; its rows by phase of " << i.phases.size() << ":";
            for (size_t k = 0; k < i.phases.size(); ++k) {
                const InkPlacement& q = i.phases[k];
                s << (k ? "," : "") << " " << k << " " << q.off << " off";
                if (q.dx || q.dy)
                    s << " moved " << (q.dx >= 0 ? "+" : "") << q.dx << "," << (q.dy >= 0 ? "+" : "") << q.dy
                      << ": " << q.offShifted << " off";
            }
        }
    }
    std::string unplaced;
    for (const InkPlacement& i : placement.inks)
        if (i.unplaced)
            unplaced += (unplaced.empty() ? "" : ", ") + PrintDataDecoder::PlaneName(i.ink) + " (" +
                        std::to_string(i.unplacedDots) + " dots)";
    if (!unplaced.empty())
        s << "; not placed: " << unplaced;
    return s.str();
}

} // namespace emu
