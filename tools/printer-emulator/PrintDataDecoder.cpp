#include "PrintDataDecoder.h"

#include "CommandDecode.h"
#include "PageCanvas.h"
#include "PrinterModel.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include <sstream>

namespace emu {

using namespace CommandDecode;

namespace {

// Set bits of a 64-bit word without a library call (the build targets no
// popcount instruction): the bit-slice sum.
inline uint64_t WordBits(uint64_t w)
{
    w = w - ((w >> 1) & 0x5555555555555555ULL);
    w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (w * 0x0101010101010101ULL) >> 56;
}

uint64_t Bits(const uint8_t* p, size_t n)
{
    uint64_t dots = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        dots += WordBits(w);
    }
    for (; i < n; ++i)
        dots += WordBits(p[i]);
    return dots;
}

uint64_t Bits(const std::vector<uint8_t>& bytes) { return Bits(bytes.data(), bytes.size()); }

// Dots per inch of a resolution class of the raster start page.
uint32_t ClassDpi(uint32_t resolutionClass)
{
    switch (resolutionClass) {
    case 0: return 300;
    case 2: return 1200;
    case 3: return 2400;
    default: return 600;
    }
}

// Could more bytes make `p` (n bytes, n < 4) the start of a command?
bool CommandPrefix(const uint8_t* p, size_t n)
{
    return n < 4 && (n < 1 || p[0] == 0x1B) && (n < 2 || p[1] == 0x2A || p[1] == 0x23);
}

// Floor division (a data column left of the slot's origin is negative).
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The black head's split line (the pairs of layoutSegment: 1200 dpi across
// in 48, 50, 124, 128, 4800 in 79). The driver splits each 1200-dpi black
// line into two queues by pairs of dots: queue 0 holds the pairs at page
// dots 4i and 4i + 1, queue 1 those at 4i + 2 and 4i + 3, each queue a half
// line, a data column per dot of a pair. The page dot of the half line's
// column e is PairDot(e).
int64_t PairDot(int64_t e)
{
    return 4 * FloorDiv(e, 2) + (e - 2 * FloorDiv(e, 2));
}

// What a nozzle of the black head prints of the split line: its queue, and
// how far the driver moved that queue's half line in the swath (in data
// columns), which the printer takes back as it fires the nozzle. Column 1
// reads queue 1 unmoved; column 0 reads queue 0 moved right by the head's
// offset of column 0 (`column0`: 27 data columns at 1200 across, 68 at 4800).
// The nozzles from 160 on (the head's skew) are the driver's skew
// compensation for a printer whose skew value lies outside 5-11, as this
// printer's does (it reports no alignment values, and the driver reads the
// value as all bits set): they read the other queue (not in 128, colour best
// on plain paper: `swapLower` false; in 79 and the others true), and column
// 0's are moved one data column further. Data column d, counted in the
// swath's columns from the slot's origin, is then page dot
// PairDot(d + origin - shift) + 2 queue, where `origin` places the slot's
// origin on the page (32 data columns at 1200 across, 224 at 4800).
// Measured against the raster page of the same job: every dot lands on the
// raster page's in 48, 50, 124, 128 (both edges, every pass, the bottom
// zone's swaths too) and 79.
struct SplitLine {
    int64_t origin;    // the slot's origin on the half line's columns
    int64_t column0;   // column 0's data moved right by this many columns
};
constexpr SplitLine kSplitLine1200{32, 27};
constexpr SplitLine kSplitLine4800{224, 68};

int64_t SplitLineDot(const SplitLine& line, int column, bool lower, bool swapLower, int64_t d)
{
    int queue = column == 1 ? 1 : 0;
    if (lower && swapLower)
        queue = 1 - queue;
    const int64_t shift = column == 0 ? line.column0 + (lower ? 1 : 0) : 0;
    return PairDot(d + line.origin - shift) + 2 * queue;
}

// Calls f(c, nozzle) for each fired dot of a segment's data: column c of
// its fire groups, the nozzle whose bit is set, on the nozzles the head has.
template <typename F>
void ForEachFiredNozzle(const std::vector<uint8_t>& data, int64_t nozzles, F&& f)
{
    const size_t columns = data.size() / kFireGroupBytes;
    for (size_t c = 0; c < columns; ++c) {
        const uint8_t* fg = data.data() + c * kFireGroupBytes;
        for (unsigned j = 0; j < kFireGroupBytes; ++j) {
            if (!fg[j])
                continue;
            for (unsigned k = 0; k < 8; ++k) {
                if (!(fg[j] & (0x80 >> k)))
                    continue;
                const int64_t nozzle = HeadNozzle(8 * j + k);
                if (nozzle < nozzles)
                    f(int64_t(c), nozzle);
            }
        }
    }
}
// The driver's half guard, in data columns: the origin of the job
// information (byte 44) counts it at 1/1200 inch a column.
constexpr int64_t kHalfGuardColumns = 32;
// The black head at 2400 across (layoutBlack2400): the guard of the black
// line in the header's columns, and how far column 0 lies left of column 1
// in page dots.
constexpr int64_t kBlack2400Guard = 96;
constexpr int64_t kBlack2400Column0 = 218;
// The top margin of an edge-to-edge page, in nozzle rows: the first move
// adds it.
constexpr int64_t kTopMarginRows = 80;
// How far (in lines) the page's first swath may lie off the chance the
// movement rule puts nearest it: the paper moves carry underfeed
// corrections of a few 1/9600 inch.
constexpr int64_t kChanceSlackLines = 2;

} // namespace

PrintDataDecoder::PrintDataDecoder() = default;
PrintDataDecoder::~PrintDataDecoder() = default;

std::string PrintDataDecoder::PlaneName(int id)
{
    switch (id) {
    case 0: return "cyan";
    case 1: return "magenta";
    case 2: return "yellow";
    case 3: return "black";
    case 4: return "light-cyan";
    case 5: return "light-magenta";
    case 6: return "photo-black";
    default: return "plane" + std::to_string(id);
    }
}

void PrintDataDecoder::setPictures(const PictureOptions& options)
{
    pictures_ = options;
}

void PrintDataDecoder::feed(const uint8_t* bytes, size_t size)
{
    if (stopped_ || size == 0)
        return;
    pending_.insert(pending_.end(), bytes, bytes + size);
    parse();
}

void PrintDataDecoder::cut()
{
    report_.cutBytes += pending_.size();
    offset_ += pending_.size();
    pending_.clear();
    rowDotsPending_ = false;
    // What follows a cancel need not start where the cut stream stopped.
    stopped_ = false;
    resync_ = true;
}

void PrintDataDecoder::finish()
{
    // A command the input stopped inside: the job was cut short, its page
    // stays not ended.
    report_.cutBytes += pending_.size();
    offset_ += pending_.size();
    pending_.clear();
    finishCanvas();
}

void PrintDataDecoder::parse()
{
    for (;;) {
        std::vector<Command> commands;
        std::string why;
        const bool whole = ParseCommandStream(pending_.data(), pending_.size(), commands, &why);
        size_t used = 0;
        for (Command& c : commands) {
            c.offset += offset_;
            used = c.offset - offset_ + c.bytes.size();
            resync_ = false;
            ++report_.commands;
            handle(c);
        }
        const uint8_t* rest = pending_.data() + used;
        const size_t left = pending_.size() - used;
        const bool incomplete = whole || why.find("cut short") != std::string::npos || CommandPrefix(rest, left);
        if (!incomplete && resync_) {
            // After a cancel: skip to the next byte that can start a command.
            size_t skip = 1;
            while (skip < left && !(rest[skip] == 0x1B && (skip + 1 >= left || rest[skip + 1] == 0x2A ||
                                                           rest[skip + 1] == 0x23)))
                ++skip;
            report_.cutBytes += skip;
            used += skip;
        } else if (!incomplete) {
            // The parser's offsets count from the bytes it was given.
            const size_t at = why.find(" at offset ");
            error("the command stream does not parse at offset " + std::to_string(offset_ + used) + ": " +
                  why.substr(0, at));
            stopped_ = true;
            used = pending_.size();
        }
        pending_.erase(pending_.begin(), pending_.begin() + used);
        offset_ += used;
        if (incomplete || stopped_ || pending_.empty())
            return;
    }
}

void PrintDataDecoder::error(const std::string& text)
{
    if (report_.errors++ == 0)
        report_.firstError = text;
}

PageReport* PrintDataDecoder::page()
{
    if (report_.pages.empty() || report_.pages.back().ended)
        return nullptr;
    return &report_.pages.back();
}

void PrintDataDecoder::startPage(bool raster, uint32_t width, uint32_t height)
{
    if (page())
        endPage("next-page");
    PageReport p;
    p.number = report_.pages.size() + 1;
    p.raster = raster;
    p.width = width;
    p.height = height;
    report_.pages.push_back(p);
    planeSeeds_.clear();
    rowSeed_.clear();
    rowDotsPending_ = false;
    bandFirstRow_ = UINT32_MAX;
    bandRows_ = 0;
    chanceKnown_ = false;
    chanceUndecided_ = false;
    chance_ = 0;
}

void PrintDataDecoder::endPage(const char* how)
{
    if (PageReport* p = page()) {
        p->ended = true;
        p->end = how;
        ++report_.pagesEnded;
        finishCanvas();
    }
}

void PrintDataDecoder::startCanvas(uint32_t width, uint32_t height, uint32_t xDpi, uint32_t yDpi)
{
    canvas_.reset();
    if (!pictures_.enabled)
        return;
    const uint32_t cell = pictures_.cell ? pictures_.cell : PageCanvas::CellFor(width, height, pictures_.maxCells);
    canvas_ = std::make_shared<PageCanvas>(width, height, cell, xDpi, yDpi);
}

// The last page is done (ended, or the input ended inside it): it is shown
// to `pageDone`, and kept in its report when asked.
void PrintDataDecoder::finishCanvas()
{
    if (!canvas_ || report_.pages.empty())
        return;
    std::shared_ptr<PageCanvas> canvas;
    canvas.swap(canvas_);
    PageReport& p = report_.pages.back();
    if (pictures_.keep)
        p.canvas = canvas;
    if (pictures_.pageDone)
        pictures_.pageDone(p, *canvas);
}

int PrintDataDecoder::rasterInk(int planeId) const
{
    return planes_ == 1 ? 3 : planeId;
}

// A four-plane page whose file type says the slots' horizontal resolutions
// differ (47) prints its black plane at half the colour resolution: each
// black dot covers two page dots.
uint32_t PrintDataDecoder::rasterScale(int planeId) const
{
    return planeId == 3 && planes_ == 4 && rasterFileType_ == 47 ? 2 : 1;
}

void PrintDataDecoder::handle(const Command& c)
{
    const std::string where = std::string(KindName(c.kind)) + " at offset " + std::to_string(c.offset);
    switch (c.kind) {
    case Kind::JobInformation:
        planes_ = Le16(c.bytes, 12);
        jobWidth_ = Le16(c.bytes, 14);
        jobHeight_ = Le16(c.bytes, 16);
        jobXDpi_ = Le16(c.bytes, 10);
        jobYDpi_ = Le16(c.bytes, 40);
        jobInformation_ = c.bytes;
        break;
    case Kind::PageInformation: {
        paper_ = 0;
        moveWaits_ = false;
        swayHeld_ = 0;
        startPage(false, jobWidth_, jobHeight_);
        // The printable height counts the lines of the raster the driver
        // printed; the page has the rows of the job's vertical resolution.
        startCanvas(jobWidth_, jobYDpi_ ? uint32_t(uint64_t(jobHeight_) * jobYDpi_ / inputDpi()) : jobHeight_,
                    jobXDpi_, jobYDpi_);
        break;
    }
    case Kind::EjectPaper:
        if (page() && !page()->raster)
            endPage("eject");
        break;
    case Kind::EndOfJob:
        report_.endOfJob = true;
        // A sheet the printer keeps (for its second side) is ended here.
        if (page() && !page()->raster)
            endPage("end-of-job");
        break;
    case Kind::RasterStartPage: {
        std::vector<std::pair<uint16_t, uint16_t>> items;
        if (!ReadRasterStartPage(c, items)) {
            error("raster start page does not read: " + where);
            startPage(true, 0, 0);
            break;
        }
        uint32_t width = 0, height = 0, xClass = 1, yClass = 1;
        rasterFileType_ = 0;
        for (const auto& item : items) {
            if (item.first == 23)
                width = item.second;
            else if (item.first == 22)
                height = item.second;
            else if (item.first == 1)
                rasterFileType_ = item.second;
            else if (item.first == 7)
                xClass = item.second;
            else if (item.first == 6)
                yClass = item.second;
        }
        startPage(true, width, height);
        startCanvas(width, height, ClassDpi(xClass), ClassDpi(yClass));
        break;
    }
    case Kind::RasterEndPage:
        if (rowDotsPending_)
            error("raster data without its dot counts before " + where);
        rowDotsPending_ = false;
        if (!page())
            error("raster end page without a page: " + where);
        else
            endPage(c.bytes.size() > 4 && c.bytes[4] == 1 ? "abort" : "end-page");
        break;
    case Kind::RasterData:
        rasterData(c);
        break;
    case Kind::DotCounts:
        dotCounts(c);
        break;
    case Kind::RasterPlaneData:
        rasterPlane(c);
        break;
    case Kind::PaperInformation:
        paperInformation_ = c.bytes;
        break;
    case Kind::AdvancePaper:
    case Kind::LoadPaperAndMove:
    case Kind::EjectAndPick:
    case Kind::AutoDuplexMove:
    case Kind::LoadPaper:
        paperMove(c);
        break;
    case Kind::SwathHeader:
        swathHeader_ = c.bytes;
        if (moveWaits_)
            settleMove(sway());
        if (PageReport* p = page()) {
            ++p->swaths;
            if (c.bytes.size() > 11)
                countChance(c.bytes[11]);
        }
        else
            error("swath outside a page: " + where);
        break;
    case Kind::Segment:
        segment(c);
        break;
    default:
        break;
    }
}

// Whole raster rows (all planes side by side): a band (compression 2), one
// delta-row (3) or raw rows (0). The row is decoded at the width of all
// planes at the colour width (a narrower black plane leaves the rest 0); its
// dots are split by plane at the colour width and checked against the dot
// counts command that follows.
void PrintDataDecoder::rasterData(const Command& c)
{
    const std::string where = "raster data at offset " + std::to_string(c.offset);
    PageReport* p = page();
    if (!p || !p->raster) {
        error(where + " outside a raster page");
        return;
    }
    RasterDataView view;
    if (!ReadRasterData(c, view)) {
        error(where + " does not read");
        return;
    }
    const size_t planes = planes_ ? planes_ : 1;
    const size_t colourBytes = (size_t(view.pixelsPerRow) + 7) / 8;
    const size_t width = colourBytes * planes;
    if (rowSeed_.size() != width)
        rowSeed_.assign(width, 0);
    std::vector<std::vector<uint8_t>> rows;
    bool ok = true;
    if (view.compression == 2) {
        ok = DecodeDeltaRowBand(view.payload.data(), view.payload.size(), rowSeed_, view.rows, rows);
    } else if (view.compression == 3) {
        std::vector<uint8_t> row;
        ok = view.rows == 1 && DecodeDeltaRow(view.payload.data(), view.payload.size(), rowSeed_.data(), width, row);
        if (ok) {
            rowSeed_ = row;
            rows.push_back(row);
        }
    } else if (view.compression == 0) {
        ok = view.rows > 0 && view.payload.size() % view.rows == 0 && view.payload.size() / view.rows <= width;
        const size_t rowBytes = ok ? view.payload.size() / view.rows : 0;
        for (size_t r = 0; ok && r < view.rows; ++r) {
            std::vector<uint8_t> row(width, 0);
            std::copy(view.payload.begin() + r * rowBytes, view.payload.begin() + (r + 1) * rowBytes, row.begin());
            rows.push_back(row);
        }
        if (ok && !rows.empty())
            rowSeed_ = rows.back();
    } else {
        error(where + ": unknown compression " + std::to_string(view.compression));
        return;
    }
    if (!ok) {
        error(where + ": the rows do not decode");
        return;
    }
    rowDots_.clear();
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<uint8_t>& row = rows[r];
        rowDots_.push_back(uint32_t(Bits(row)));
        for (size_t plane = 0; plane < planes; ++plane) {
            const int id = planes == 1 ? 3 : int(planes == 6 && plane >= 3 ? plane + 1 : plane);
            p->dots[id] += Bits(row.data() + plane * colourBytes, colourBytes);
            if (canvas_)
                canvas_->addRow(rasterInk(id), int64_t(view.firstRow) + int64_t(r), row.data() + plane * colourBytes,
                                colourBytes, 0, rasterScale(id));
        }
    }
    rowDotsPending_ = true;
    p->rows += view.rows;
}

void PrintDataDecoder::dotCounts(const Command& c)
{
    const std::string where = "dot counts at offset " + std::to_string(c.offset);
    std::vector<uint32_t> counts;
    if (!ReadDotCounts(c, counts)) {
        error(where + " do not read");
    } else if (!rowDotsPending_) {
        error(where + " follow no raster data");
    } else if (counts != rowDots_) {
        error(where + " differ from the rows' dots");
    }
    rowDotsPending_ = false;
}

// One plane of a band of rows: decoded against the plane's seed row at the
// colour width (a narrower black plane leaves the rest of it 0), each row's
// dots checked against the count sent with it. A plane without dots carries
// no rows and leaves its seed as it was.
void PrintDataDecoder::rasterPlane(const Command& c)
{
    const std::string where = "raster plane data at offset " + std::to_string(c.offset);
    PageReport* p = page();
    if (!p || !p->raster) {
        error(where + " outside a raster page");
        return;
    }
    RasterPlaneView view;
    if (!ReadRasterPlane(c, view)) {
        error(where + " does not read");
        return;
    }
    if (view.firstRow != bandFirstRow_ || view.rows != bandRows_) {
        bandFirstRow_ = view.firstRow;
        bandRows_ = view.rows;
        p->rows += view.rows;
    }
    uint64_t& dots = p->dots[view.planeId];
    if (view.dotCounts.empty())
        return;
    const size_t width = (size_t(view.pixelsPerRow) + 7) / 8;
    std::vector<uint8_t>& seed = planeSeeds_[view.planeId];
    if (seed.size() != width)
        seed.assign(width, 0);
    std::vector<std::vector<uint8_t>> rows;
    if (view.compression == 2) {
        if (!DecodeDeltaRowBand(view.payload.data(), view.payload.size(), seed, view.rows, rows)) {
            error(where + " (plane " + std::to_string(view.planeId) + "): the band does not decode");
            return;
        }
    } else if (view.compression == 0) {
        const size_t rowBytes = view.rows ? view.payload.size() / view.rows : 0;
        if (view.rows == 0 || view.payload.size() % view.rows != 0 || rowBytes > width) {
            error(where + " (plane " + std::to_string(view.planeId) + "): raw rows of a wrong size");
            return;
        }
        for (size_t r = 0; r < view.rows; ++r) {
            std::vector<uint8_t> row(width, 0);
            std::copy(view.payload.begin() + r * rowBytes, view.payload.begin() + (r + 1) * rowBytes, row.begin());
            rows.push_back(row);
        }
        seed = rows.back();
    } else {
        error(where + ": unknown compression " + std::to_string(view.compression));
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint64_t n = Bits(rows[r]);
        if (n != view.dotCounts[r]) {
            error(where + " (plane " + std::to_string(view.planeId) + "): row " +
                  std::to_string(view.firstRow + r) + " has " + std::to_string(n) + " dots, its count says " +
                  std::to_string(view.dotCounts[r]));
            return;
        }
        dots += n;
        if (canvas_)
            canvas_->addRow(rasterInk(view.planeId), int64_t(view.firstRow) + int64_t(r), rows[r].data(),
                            rows[r].size(), 0, rasterScale(view.planeId));
    }
}

// A segment of the current swath: colour heads send one per colour (segment
// colour 1, 2, 3: cyan, magenta, yellow on the colour head; light cyan, light
// magenta, black on the photo head), the black head one per nozzle column.
// A group-mask segment decodes to the unit count of the swath header less one
// (the header counts one unit more than the data holds).
void PrintDataDecoder::segment(const Command& c)
{
    const std::string where = "segment at offset " + std::to_string(c.offset);
    PageReport* p = page();
    if (!p || p->raster || swathHeader_.empty()) {
        error(where + " outside a swath");
        return;
    }
    SegmentView seg;
    if (!ReadSegment(c, seg)) {
        error(where + " does not read");
        return;
    }
    const bool black = Be16(swathHeader_, 12) != 0;
    const bool reverse = swathHeader_.size() > 9 && swathHeader_[9] == 2;
    const size_t unit = (!seg.data.empty() && (seg.data[0] & 0x80)) ? 80 : 40;
    const size_t units = Be16(swathHeader_, black ? 12 : 14 + 2 * (seg.colour ? seg.colour - 1 : 0));
    // The photo head (head code '2', second set 'R') prints light cyan, light
    // magenta and its black in its three colour groups.
    const uint8_t head = swathHeader_.size() > 11 ? swathHeader_[11] : 0;
    const bool photo = head == '2' || head == 'R';
    const int ink = black ? 3
                    : seg.colour >= 1 && seg.colour <= 3 ? (photo ? 3 + seg.colour : seg.colour - 1)
                                                         : -1;
    if (ink < 0) {
        error(where + ": colour " + std::to_string(seg.colour) + " out of range");
        return;
    }
    std::vector<uint8_t> data;
    bool ok = true;
    if (seg.compression == 0)
        data.swap(seg.data);
    else if (seg.compression == 2)
        ok = units > 0 && DecodeGroupMask(seg.data.data(), seg.data.size(), (units - 1) * unit, reverse, data);
    else if (seg.compression == 1)
        ok = DecodeBlockMask(seg.data.data(), seg.data.size(), units * unit, reverse, data);
    else {
        error(where + ": unknown compression " + std::to_string(seg.compression));
        return;
    }
    if (!ok) {
        error(where + ": the segment does not decode");
        return;
    }
    const uint64_t dots = Bits(data);
    p->dots[ink] += dots;
    if (canvas_) {
        // A segment the layout leaves undrawn (a head or resolution it does
        // not model) is counted on the canvas as unplaced.
        const uint64_t before = canvas_->total(ink) + canvas_->outside(ink) + canvas_->unplaced(ink);
        layoutSegment(ink, head, seg.colour, data);
        if (dots && canvas_->total(ink) + canvas_->outside(ink) + canvas_->unplaced(ink) == before)
            canvas_->addUnplaced(ink, dots);
    }
}

// Paper moves: loading a sheet (with its first move, which includes the
// top-of-form distance) starts the sheet's position; every later move adds
// to it. The draft feed's overrun of a move is added when the swath it was
// sent for arrives (settleMove). Distances are in 1/9600 inch.
void PrintDataDecoder::paperMove(const Command& c)
{
    // Moves one after another without a swath between them (the steps of a
    // move split up): the earlier one is judged as sent, and the sway is
    // given back on the last. The driver sends one move before each swath;
    // other streams may not.
    if (moveWaits_)
        settleMove(swayHeld_);
    if (c.kind == Kind::LoadPaper) {
        paper_ = 0;
        swayHeld_ = 0;
        return;
    }
    const int64_t d = Be32(c.bytes, 4);
    moveWaits_ = true;
    if (c.kind == Kind::AdvancePaper) {
        paper_ += d;
        waitingMove_ = d;
    } else {
        // The move past the top of form (a sheet loaded short for its top
        // overspray: the move before that pull).
        const int64_t tof = jobInformation_.size() >= 24 ? int64_t(Le16(jobInformation_, 22)) * 4 : 0;
        paper_ = d;
        waitingMove_ = d - tof + lineZeroAbove();
        swayHeld_ = 0;
    }
}

// The driver's carrier-sway correction adds to a move the sway of the swath
// it is sent for and takes off the sway the paper was held for: sent before
// a left-to-right swath that follows a right-to-left one, a move is 4/9600
// inch shorter than the driver's move, and before a right-to-left swath
// after a left-to-right one 4 longer. The driver shortens a draft move for
// the feed's overrun before it adds the sway, so the feed's bands hold for
// the move without the sway: judged as sent, a move of exactly 1/2 or 1/4
// inch before a left-to-right swath that follows a right-to-left one would
// fall below its band, and that swath and every later one would lie 4/9600
// inch high.
void PrintDataDecoder::settleMove(int64_t sway)
{
    paper_ += draftOverrun(waitingMove_ - sway + swayHeld_);
    swayHeld_ = sway;
    moveWaits_ = false;
}

// The draft feed: a job of print quality 1 (paper information byte 27 = 0)
// on media other than glossy (byte 7 not 2) runs the paper at the draft
// feed, which carries a move of 1/2 inch or more 1/1200 inch (8/9600)
// further than sent and one of 1/4 inch or more 1/2400 inch (4/9600). The
// driver sends such moves that much shorter (the command writer's rule for
// the pass factor 2 of these jobs), so that its swaths, which advance by
// whole lines of the raster (16/9600 inch each), meet without a gap or an
// overlap. Taken as sent, every such move would lay a swath 1/1200 inch
// higher than the one before: one row of the 1200-line page per swath.
// `move` is the move without the carriage's sway (settleMove).
int64_t PrintDataDecoder::draftOverrun(int64_t move) const
{
    if (!draftQuality() || paperInformation_[7] == 2)
        return 0;
    if (move + 8 >= 4800)
        return 8;
    if (move + 4 >= 2400)
        return 4;
    return 0;
}

// The driver counts the page's printable height and width in the lines and
// pixels of the raster it printed: 300 dpi at the draft print quality, 600
// at the others. Its other geometry on the wire says the same: the top of
// form (margin x 16 per line) and the paper width count 600-dpi units, and
// at the draft quality it doubles both (the pass factor 2, or the doubling
// on glossy paper). The quality class of the paper information names the
// draft quality; the resolution across does not (glossy draft with the
// photo cartridge and greyscale draft on glossy paper print 1200 across).
uint32_t PrintDataDecoder::inputDpi() const
{
    if (pictures_.heightDpi)
        return pictures_.heightDpi;
    if (paperInformation_.size() >= 28)
        return draftQuality() ? 300 : 600;
    return jobXDpi_ == 300 ? 300 : 600;
}

bool PrintDataDecoder::draftQuality() const
{
    return paperInformation_.size() >= 28 && paperInformation_[27] == 0;
}

// The driver corrects for the carriage's sway where its paper moves carry
// the correction: on glossy paper (the swath header's media class, byte 35,
// 2) and at the draft print quality. A swath printed right to left (byte 9
// = 2) there lands kCarrierSway higher than the paper position puts it.
int64_t PrintDataDecoder::sway() const
{
    const std::vector<uint8_t>& h = swathHeader_;
    if (h.size() < 36 || h[9] != 2)
        return 0;
    return h[35] == 2 || draftQuality() ? kCarrierSway : 0;
}

// The sheet's frame against the page's. A page printed edge to edge and
// enlarged over the overspray (its lines wider than the paper: the job
// information's page width against the paper information's width) carries
// its top overspray above the paper's top edge: the driver loads such a
// sheet 336/9600 inch (21/600) short, so that the overspray lines print off
// the paper and the picture starts at its edge. The page the emulator lays
// out is the raster the driver printed, overspray included (the printable
// height counts it), so its first line lies that much above the top of
// form. The paper information gives the width in the raster's input
// resolution, twice over for the draft print quality (byte 27 = 0);
// byte 6 bit 1 is edge to edge.
int64_t PrintDataDecoder::lineZeroAbove() const
{
    const std::vector<uint8_t>& paper = paperInformation_;
    if (paper.size() < 28 || !(paper[6] & 2) || jobXDpi_ == 0)
        return 0;
    const uint64_t paperWidth = Be16(paper, 20) / (paper[27] == 0 ? 2u : 1u);
    const bool enlarged = uint64_t(jobWidth_) * inputDpi() > paperWidth * jobXDpi_;
    return enlarged ? kEdgeToEdgeTopPull : 0;
}

void PrintDataDecoder::layoutSegment(int ink, uint8_t headCode, uint8_t group, const std::vector<uint8_t>& data)
{
    const HeadFacts* head = HeadByCode(headCode);
    const std::vector<uint8_t>& job = jobInformation_;
    const std::vector<uint8_t>& h = swathHeader_;
    if (!head || job.size() < 86 || h.size() < 90 || jobYDpi_ == 0 || jobXDpi_ == 0)
        return;
    // Resolutions the family prints (a dot never wider than a column).
    if (jobYDpi_ > 9600 || jobXDpi_ > 4800)
        return;
    const bool slot2 = head->code != '3';
    const int64_t unitsPerLine = 9600 / jobYDpi_;
    const int64_t tof = int64_t(Le16(job, 22)) * 4;
    const int64_t lines = (paper_ - sway() + lineZeroAbove() - tof + unitsPerLine / 2) / unitsPerLine;
    const int64_t step = std::max<int64_t>(1, jobYDpi_ / kNozzleDpi);
    const uint32_t hres = Le16(job, slot2 ? 62 : 10);
    if (hres == 0)
        return;
    // The black head at 1200 dpi across on a page of 1200 x 1200 dpi: each
    // line is shared between the head's two columns in pairs of dots
    // (SplitLineDot). At 2400 dpi across a swath carries one of two
    // interleaved column planes (layoutPlanes2400).
    const bool pairs = head->black && hres == 1200 && jobXDpi_ == 1200 && jobYDpi_ == 1200;
    // The black head at 4800 across (grey best on glossy, 79): a page of
    // 4800 x 1200, its split line as at 1200 across (SplitLineDot).
    const bool fine = head->black && hres == 4800 && jobXDpi_ == 4800 && jobYDpi_ == 1200;
    // The colour and photo heads, and the black head of 66 (colour best on
    // coated paper and greeting card), at 2400 across in column planes.
    const bool planes2400 = hres == 2400 && jobXDpi_ == 2400;
    if (!pairs && !fine && !planes2400 && (hres > 1200 || (head->black && hres > 600) || 4800 % hres != 0))
        return;
    const int64_t perColumn = 4800 / hres;
    // The lower nozzles' queue (SplitLineDot): colour best on plain paper
    // (four planes, the colours at 1200 across, paper information byte 27 =
    // 2, media class byte 7 = 0: mode 128) keeps each column on its queue;
    // the driver gives the others' lower nozzles the other queue.
    const bool swapLower =
        !(planes_ == 4 && Le16(job, 10) == 1200 && paperInformation_.size() >= 28 && paperInformation_[27] == 2 &&
          paperInformation_[7] == 0);
    // The two-pass mode (123) prints 600-dpi lines whole in each column.
    const bool wholeLines = h[36] == 2;
    const int64_t origin = int64_t(Le16(job, slot2 ? 20 : 44));
    int64_t start = 0;
    int column = 0;
    if (!head->black && group >= 1 && group <= 3) {
        // A colour group's data starts at its header position less its bank
        // offset (the photo head's header lists cyan, yellow, magenta; the
        // job information's bank offsets are in group order). A bank offset
        // is where the colour's nozzles lie on the head, in 1/1200 inch (the
        // head's horizontal resolution), whatever the swath's: the printer
        // takes it in whole columns of the swath's grid, as it does the
        // black head's column offset (120 is 120 columns at 1200 dpi, 30 at
        // the draft modes' 300).
        const size_t bankAt = (slot2 ? 72 : 48);
        static const int kPhotoHeaderOrder[3] = {0, 2, 1};
        const int g = group - 1;
        const int posIndex = slot2 ? kPhotoHeaderOrder[g] : g;
        const int64_t bank = int64_t(Le16(job, bankAt + 2 * g)) * int64_t(hres) / kBankOffsetDpi;
        start = int64_t(Be16(h, 22 + 2 * posIndex)) - bank;
    } else if (head->black) {
        column = group ? 1 : 0;
    }
    // The heads' vertical alignment v (job information byte 28; a black
    // cartridge sits 4 steps off a photo one, and v stops at 28): at 14 both
    // heads' nozzles are level. Otherwise one head sits |v - 14| nozzle
    // pitches lower than the other (the second head for v above 14, the
    // colour head below 14): the lower head's nozzles give the page its rows,
    // the other head's dots land that many pitches higher. A page printed
    // with one head takes that head's rows.
    int64_t alignment = 0;
    {
        const uint32_t fileType = Le16(job, 8);
        int64_t v = Le16(job, 28);
        if (fileType == 12)
            v = v > 3 ? v - 4 : 0;
        v = std::min<int64_t>(v, 28);
        const bool twoHeads = fileType != 10 && fileType != 11;
        if (twoHeads && !slot2 && v > 14)
            alignment = (v - 14) * step;
        if (twoHeads && slot2 && v < 14)
            alignment = (14 - v) * step;
    }
    // A swath printed right to left lands shifted by the slot's bidirectional
    // error; the print position was moved against it by the same amount
    // (the job information's left start of such a swath, byte 46, shows the
    // colour head's).
    int64_t bidi = 0;
    if (h[9] == 2)
        bidi = slot2 ? int64_t(Le16(job, 30)) - 40 : int64_t(int16_t(Le16(job, 46) - Le16(job, 44)));
    const int64_t left = int64_t(Be16(h, 20)) - bidi;
    if (planes2400) {
        layoutPlanes2400(ink, *head, group, data, lines, step, alignment, left, origin);
        return;
    }
    // The head's skew: its lower nozzles land this many columns left.
    const int64_t skew = head->skewDpi ? int64_t(hres / head->skewDpi) : 1;
    // A column's offset on the head, in whole columns of the swath's grid
    // (the printer fires every column on that grid).
    const int64_t shift = int64_t(head->columnShift1200[column]) * int64_t(hres) / 1200;
    ForEachFiredNozzle(data, head->nozzles, [&](int64_t c, int64_t nozzle) {
        const int64_t y = lines - 1 + (nozzle - (head->nozzles - 1)) * step + head->columnRows[column] - alignment;
        if (fine) {
            // A 1200-dpi dot covers four page dots of 4800.
            const int64_t d = (left - origin) / perColumn + start + c;
            const bool lower = nozzle >= head->skewFrom[0];
            canvas_->addDot(ink, 4 * SplitLineDot(kSplitLine4800, column, lower, true, d), y, 4);
            return;
        }
        if (pairs && wholeLines) {
            // Greyscale normal on plain paper (123, two passes): the lines
            // are 600 dpi, each column prints them whole, a data column a
            // 600-dpi dot (two page dots): column 1's at data column + 32,
            // column 0's at + 5 (27 left), its nozzles from 160 on one dot
            // of 600 further left.
            const int64_t d = (left - origin) / perColumn + start + c;
            int64_t x = 2 * (d + kSplitLine1200.origin);
            if (column == 0)
                x -= 2 * kSplitLine1200.column0 + (nozzle >= head->skewFrom[0] ? 2 : 0);
            canvas_->addDot(ink, x, y, 2);
            return;
        }
        if (pairs) {
            // Data column d of the swath, counted at 1/1200 inch from the
            // slot's origin (SplitLineDot).
            const int64_t d = (left - origin) / perColumn + start + c;
            const bool lower = nozzle >= head->skewFrom[0];
            canvas_->addDot(ink, SplitLineDot(kSplitLine1200, column, lower, swapLower, d), y, 1);
            return;
        }
        const int64_t pos = left + (start + c + shift) * perColumn;
        const int64_t x0 = (pos - origin) * int64_t(jobXDpi_) / 4800;
        const int64_t x = x0 - (nozzle >= head->skewFrom[column] ? skew * perColumn * int64_t(jobXDpi_) / 4800 : 0);
        canvas_->addDot(ink, x, y, uint32_t(std::max<int64_t>(1, perColumn * int64_t(jobXDpi_) / 4800)));
    });
}

// The swath chances of the modes that print 2400 dpi across, in lines of
// the page (1/2400 or 1/1200 inch), by the passes of the swath header (byte
// 36). The driver moves the paper on every chance of a head, whether the
// swath is sent or empty, by the mode's movement rule: in these modes of
// many passes the chances are the page's alone, not its content's.
// - An ordinary page: the band's two steps in turn (the first move the
//   first step, to the line under the head's last nozzle, counted from
//   line -1), until two steps would pass the page's last line; then the
//   approach to it (half the distance, then the rest, at least the bottom
//   step, kept to the step's parity and, at more than two lines a nozzle
//   row, to its remainder modulo the lines of a row, two lines at a time);
//   then the bottom step over the mode's closing distance past the last
//   line (six lines of slack), then moves of one line.
// - An edge-to-edge page: the first move is the top zone's step and the
//   80 nozzle rows of the top margin, then the top zone's step.
struct ChanceSteps {
    uint8_t passes;
    int64_t top, bandA, bandB, bottom, closing;
};
constexpr ChanceSteps kChanceSteps[] = {
    {8, 37, 77, 79, 5, 35},    // 65, 69 (66: 9 and 63 below): 2400 x 1200
    {16, 35, 75, 79, 5, 135},  // 81: 2400 x 2400
    {32, 19, 39, 39, 5, 135},  // 119: 2400 x 2400
};
// 66, eight passes with the black head: its bottom step and closing distance.
constexpr ChanceSteps kChanceSteps66 = {8, 37, 77, 79, 9, 63};

// The approach move (the driver's movement rule above): `proposed` kept to
// the step's parity, and to its remainder modulo the lines of a nozzle row.
int64_t ApproachMove(int64_t step, int64_t proposed, int64_t rowLines, int64_t lastMove)
{
    int64_t m = proposed;
    if ((m ^ step) & 1)
        m += 1;
    const bool down = step < m + 2 && m > 2;
    if (rowLines == 2 && ((lastMove + m) & 2) == 0)
        m = down ? m - 2 : m + 2;
    if (rowLines > 2)
        for (int64_t i = 0; i < rowLines && (m + rowLines - step % rowLines) % rowLines != 0; ++i)
            m = down && m > 2 ? m - 2 : m + 2;
    return m;
}

// A swath header: its chance on the page, for the layouts at 2400 dpi
// across. The page's first swath names its chance by where it lies
// (firstChance). Every head printing on the page takes a chance at each
// paper position (both heads' swaths of a chance come at one position), so
// each later position is the next chance. A move of more than one and a
// half steps between two swaths (a step: the head's height over the passes
// the swath header names, 312 nozzle rows of 1/600 inch over 8 passes:
// 624/9600 inch) crosses chances that no swath marks: the wire does not
// tell whether the driver walked them or started its passes anew past a
// white part of the page, so the chance, and the plane of every later
// swath, is not decided.
void PrintDataDecoder::countChance(uint8_t code)
{
    if (jobXDpi_ != 2400 || chanceUndecided_)
        return;
    if (!chanceKnown_) {
        chanceKnown_ = true;
        chancePaper_ = paper_;
        if (!firstChance(&chance_))
            chanceNotDecided("the first swath lies " + std::to_string(paper_) +
                             "/9600 inch down, on no chance of the mode's passes from the page's top");
        return;
    }
    const int64_t moved = paper_ - chancePaper_;
    if (moved == 0)
        return;
    chancePaper_ = paper_;
    const HeadFacts* head = HeadByCode(code);
    const int passes = swathHeader_.size() > 36 ? swathHeader_[36] : 0;
    const int64_t step = head && passes ? int64_t(head->nozzles) * (9600 / kNozzleDpi) / passes : 0;
    if (step && moved > step + step / 2) {
        chanceNotDecided("the paper moved " + std::to_string(moved) + "/9600 inch between two swaths, more than a " +
                         "step of " + std::to_string(step) + ": the chances it crossed are not on the wire");
        return;
    }
    ++chance_;
}

void PrintDataDecoder::chanceNotDecided(const std::string& why)
{
    chanceUndecided_ = true;
    if (PageReport* p = page())
        if (p->undecided.empty())
            p->undecided = "the column planes of the swaths from here at 2400 dpi across: " + why;
}

// The chance of the page's first swath, by where it lies: chances left
// empty above it (a white top of the page) moved the paper by their steps.
// This walks the mode's movement rule from the page's top (the driver's
// rule, taken as given) and takes the chance nearest the swath; a swath
// more than two lines off every chance, or further below the first chance
// than the head's height and a step and a half, lies on none.
bool PrintDataDecoder::firstChance(uint64_t* chance) const
{
    *chance = 0;
    const std::vector<uint8_t>& h = swathHeader_;
    const ChanceSteps* steps = nullptr;
    for (const ChanceSteps& s : kChanceSteps)
        if (h.size() > 36 && s.passes == h[36])
            steps = &s;
    if (steps && planes_ == 4 && h[36] == 8)
        steps = &kChanceSteps66;
    if (steps && jobYDpi_ && jobXDpi_ == 2400 && jobInformation_.size() >= 24) {
        const int64_t unit = 9600 / jobYDpi_;
        const bool edgeToEdge = paperInformation_.size() > 6 && (paperInformation_[6] & 2);
        const int64_t rowLines = jobYDpi_ / kNozzleDpi;
        // A white top longer than the head lies on no walk of chances: the
        // paper crossed a head's height and a step and a half with no swath
        // (as between two swaths, countChance).
        const HeadFacts* head = HeadByCode(h.size() > 11 ? h[11] : 0);
        const int64_t height = head ? int64_t(head->nozzles) * rowLines : 0;
        const int64_t step = head ? height / steps->passes : 0;
        if (edgeToEdge) {
            // The top zone's chances, nearest the swath (a sheet loaded
            // short for its top overspray: counted from the load before
            // that pull).
            const int64_t paper = paper_ + lineZeroAbove();
            int64_t at = (steps->top + kTopMarginRows * rowLines) * unit;
            for (uint64_t k = 1; k < 100000; ++k) {
                if (std::llabs(at + steps->top * unit - paper) >= std::llabs(at - paper))
                    break;
                at += steps->top * unit;
                *chance = k;
            }
            const int64_t first = (steps->top + kTopMarginRows * rowLines) * unit;
            return std::llabs(at - paper) <= kChanceSlackLines * unit &&
                   paper - first <= (height + step + step / 2) * unit;
        } else {
            // The line under the head's last nozzle, as the layout takes it,
            // against the chances' (their printed line + 1).
            const int64_t tof = int64_t(Le16(jobInformation_, 22)) * 4;
            const int64_t line = (paper_ - sway() - tof + unit / 2) / unit;
            const int64_t zone = int64_t(uint64_t(jobHeight_) * jobYDpi_ / inputDpi());
            const int64_t limit = zone + steps->closing;
            int64_t at = steps->bandA - 1, last = steps->bandA;
            for (uint64_t k = 1; k < 100000; ++k) {
                const int64_t s = k % 2 ? steps->bandB : steps->bandA;
                int64_t move;
                if (at <= 0 || at + 2 * s < zone)
                    move = s;
                else if (at + s < zone)
                    move = ApproachMove(s, std::max<int64_t>((zone - at) / 2, steps->bottom), rowLines, last);
                else if (at < zone)
                    move = ApproachMove(s, std::max<int64_t>(zone - at, steps->bottom), rowLines, last);
                else if (steps->bottom + at <= limit + 6) {
                    move = steps->bottom;
                    if (rowLines == 2 && ((last + move) & 2) == 0 && move > 2)
                        move -= 2;
                } else
                    move = 1;
                last = move;
                if (std::llabs(at + move + 1 - line) >= std::llabs(at + 1 - line))
                    break;
                at += move;
                *chance = k;
            }
            return std::llabs(at + 1 - line) <= kChanceSlackLines && line - steps->bandA <= height + step + step / 2;
        }
    }
    return true;
}

// The colour head at 2400 dpi across (81: colour normal on glossy; 119:
// colour best on glossy; 65: colour draft on glossy, best on iron-on; 66:
// colour best on coated paper and greeting card; 69: the photo cartridge
// on printers of the third group of sub-families, the photo head too). The
// driver splits each 2400-dpi line into two interleaved column planes at
// 1200 dpi (plane 0 the even page dots, plane 1 the odd) and prints one
// plane per swath: a data column is one 1200-dpi column of its plane, page
// dot 2 d + plane. Nothing on the wire names the plane: it is the print
// mode's segment order, one entry per swath chance, sent or empty
// (countChance; a swath whose chance the wire does not give is not drawn):
// 0 0 1 1 for the modes of 1200 lines, 0 0 1 1 1 1 0 0 for those of 2400
// (81, 119).
// Where the columns lie: the swath header's left counts its columns at
// the nominal 1/2400 inch (two units of 1/4800), its origin (job
// information byte 44) the driver's half guard of 32 columns at 1/1200
// (128 units): the swath's column 0 is page dot left - origin + 64, and a
// colour's data starts at its header position less its bank offset, both
// in 1/1200 inch (data columns). The head's skew puts the nozzles from 156
// on one data column (two page dots) left. The colour-to-colour turn of the
// plane (magenta and yellow) is none with the alignment this printer
// reports (its colours level).
void PrintDataDecoder::layoutPlanes2400(int ink, const HeadFacts& head, uint8_t group, const std::vector<uint8_t>& data,
                                        int64_t lines, int64_t step, int64_t alignment, int64_t left, int64_t origin)
{
    static const int kOrder1200[4] = {0, 0, 1, 1};
    static const int kOrder2400[8] = {0, 0, 1, 1, 1, 1, 0, 0};
    const std::vector<uint8_t>& job = jobInformation_;
    const std::vector<uint8_t>& h = swathHeader_;
    if (chanceUndecided_) {
        // The plane is not on the wire, the rows are: the paper position
        // and the nozzles give each dot's row, counted without a place
        // across.
        const int column = head.black && group ? 1 : 0;
        ForEachFiredNozzle(data, head.nozzles, [&](int64_t, int64_t nozzle) {
            const int64_t y = lines - 1 + (nozzle - (head.nozzles - 1)) * step +
                              (head.black ? head.columnRows[column] : 0) - alignment;
            canvas_->addUnplacedOnRow(ink, y, 1);
        });
        return;
    }
    const int plane = jobYDpi_ == 2400 ? kOrder2400[chance_ % 8] : kOrder1200[chance_ % 4];
    if (head.black) {
        layoutBlack2400(data, head, group ? 1 : 0, plane, lines, step, alignment, left, origin);
        return;
    }
    if (group < 1 || group > 3)
        return;
    const bool slot2 = head.code != '3';
    static const int kPhotoHeaderOrder[3] = {0, 2, 1};
    const int g = group - 1;
    const int posIndex = slot2 ? kPhotoHeaderOrder[g] : g;
    const int64_t bank = int64_t(Le16(job, (slot2 ? 72 : 48) + 2 * g));
    const int64_t start = int64_t(Be16(h, 22 + 2 * posIndex)) - bank;
    const int64_t x0 = left - origin + 2 * kHalfGuardColumns;
    ForEachFiredNozzle(data, head.nozzles, [&](int64_t c, int64_t nozzle) {
        const int64_t y = lines - 1 + (nozzle - (head.nozzles - 1)) * step - alignment;
        const int64_t x = x0 + 2 * (start + c - (nozzle >= head.skewFrom[0] ? 1 : 0)) + plane;
        canvas_->addDot(ink, x, y, 1);
    });
}

// The black head at 2400 dpi across (66): the driver shares each black
// line between two queues by pairs of 1200-dpi dots (as at 1200 across,
// SplitLineDot) and splits each queue's line into the two column planes:
// a data column covers four page dots, dot 4 d + plane + 2 q of the line,
// the nozzles from 160 on reading queue 0 and the upper ones queue 1 in
// both columns. Column 1's data column 0 is page dot 2 (left - origin) +
// 4 x 96 (the header's left counts 1/2400 inch a column, the slot's origin,
// job information byte 20, the black line's guard); column 0 lies one row
// higher and 218 page dots left (the head's 27/1200 inch: 54 data columns
// of the plane, and one pair phase). The plane follows the segment order
// of the head's chances, 0 0 1 1 (layoutPlanes2400).
void PrintDataDecoder::layoutBlack2400(const std::vector<uint8_t>& data, const HeadFacts& head, int column, int plane,
                                       int64_t lines, int64_t step, int64_t alignment, int64_t left, int64_t origin)
{
    const int64_t x0 = 2 * (left - origin) + 4 * kBlack2400Guard - (column == 0 ? kBlack2400Column0 : 0);
    ForEachFiredNozzle(data, head.nozzles, [&](int64_t c, int64_t nozzle) {
        const int q = nozzle < head.skewFrom[0] ? 1 : 0;
        const int64_t y = lines - 1 + (nozzle - (head.nozzles - 1)) * step + head.columnRows[column] - alignment;
        canvas_->addDot(3, x0 + 4 * c + plane + 2 * q, y, 1);
    });
}

std::string PrintDataDecoder::Lines(const PrintDataReport& r)
{
    std::ostringstream s;
    s << "pages " << r.pages.size() << "\n";
    for (const PageReport& p : r.pages) {
        s << "page " << p.number << " " << (p.raster ? "raster" : "swath") << " size " << p.width << "x" << p.height;
        if (p.raster)
            s << " rows " << p.rows;
        else
            s << " swaths " << p.swaths;
        s << " dots";
        if (p.dots.empty())
            s << " none";
        for (const auto& d : p.dots)
            s << " " << PlaneName(d.first) << "=" << d.second;
        s << " ended " << (p.ended ? p.end : "no") << "\n";
        if (!p.undecided.empty())
            s << "page " << p.number << " placement not decided: " << p.undecided << "\n";
    }
    s << "pages-ended " << r.pagesEnded << "\n"
      << "print-commands " << r.commands << "\n"
      << "end-of-job " << (r.endOfJob ? "yes" : "no") << "\n"
      << "cut-bytes " << r.cutBytes << "\n"
      << "decode-errors " << r.errors << "\n";
    if (r.errors)
        s << "  decode-error " << r.firstError << "\n";
    return s.str();
}

} // namespace emu
