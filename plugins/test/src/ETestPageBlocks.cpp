// Block, carrier and stitch test pages: solid (or thinned) blocks printed over
// and over (power pages), a colour block and a black block at the same paper
// position (dual-head page), vertical bars at fixed fractions of the width
// with both heads (carrier page), and rules and ticks that show how
// consecutive swaths join (stitch pages).
#include <stdio.h>
#include <string.h>

#include "ETestPageSwath.h"

namespace XAVO {

using namespace TestPage;

namespace {

// Source name that both the shared failure report and the carrier page's push-failure trace print
// as "in file %s".
const char kSource[] = "etestpage";

// Block columns [first, last) of a "SwathWidth" value around the middle of a
// page of width columns (halfSmall and halfMedium: half widths of the mono
// page, doubled on the colour page). False for an unknown value.
bool SwathWidthRange(const char* value, uint32_t width, bool colour, uint32_t* first, uint32_t* last) {
    // Each row pairs an accepted "SwathWidth" value with a half width in mono columns. For
    // example, MEDIUM on a 2400-column mono page gives [1200 - 825, 1200 + 825) = [375, 2025). On
    // a 4800-column colour page the half doubles to 1650, giving [750, 4050).
    const struct {
        const char* value;
        uint32_t monoHalf;  // 0: the whole width
    } kWidths[] = {{"SMALL", 450}, {"MEDIUM", 825}, {"LARGE", 0}};
    for (const auto& row : kWidths) {
        // The first row whose value matches wins; a value matching no row falls through to the
        // false return.
        if (fwstricmp(value, row.value) != 0) continue;
        if (row.monoHalf == 0) {
            *first = 0;
            *last = width;
        } else {
            const uint32_t half = colour ? 2 * row.monoHalf : row.monoHalf;
            *first = width / 2 > half ? width / 2 - half : 0;
            *last = width / 2 + half < width ? width / 2 + half : width;
        }
        return true;
    }
    return false;
}

// Turns a caught PageFailure into two trace lines: the line number it carries, then kSource.
void ReportFailure(ETestPage* page, const PageFailure& failure) {
    page->Trace("[ETestPage] *** EXCEPTION *** An exception was caught at line %d.\n", failure.line);
    page->Trace("[ETestPage]                   in file %s.\n", kSource);
}

// Fills the columns [first, last) of a plane with the nozzles of a map that
// the density allows (100 all, 50 even, 25 multiples of 4).
void FillBlock(ETestPage* page, QSwath* swath, uint32_t plane, uint32_t first, uint32_t last, uint16_t density,
               bool mapTwo) {
    // The nozzle count and the turn-on call must come from the same map, so both are chosen by
    // mapTwo.
    const unsigned count = mapTwo ? page->m_b2NozzleCountTwo : page->m_b2NozzleCountOne;
    for (uint32_t column = first; column < last; ++column) {
        // Column can return null; such columns are skipped instead of written.
        unsigned char* bytes = Column(swath, plane, column);
        if (!bytes) continue;
        for (unsigned n = 1; n <= count; ++n) {
            // Nozzles are numbered from 1. The density decides per nozzle number whether it fires,
            // so 50 and 25 thin the block evenly across the head.
            if (!DensityAllows(density, n, true)) continue;
            if (mapTwo)
                page->TurnOnFiregroupNozzleFromMapTwo(bytes, static_cast<unsigned short>(n));
            else
                page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
        }
    }
}

// Only these three values have a thinning rule. Callers reject anything else before any nozzle is
// set.
bool SupportedDensity(uint16_t density) { return density == 100 || density == 50 || density == 25; }

// Number of swaths that fit in units x 10.75, less the first move and the advance already used by
// test firing. For example, units 600, move 300, total 0 and perSwath 450 give (6450 - 300) / 450
// = 13.67, which truncates to 13.
uint16_t SwathsToFill(uint32_t units, uint32_t move, unsigned long total, uint32_t perSwath) {
    // A zero per-swath advance would divide by zero, so it yields no swaths.
    if (perSwath == 0) return 0;
    const long double room = static_cast<long double>(units) * 10.75f - move - static_cast<long double>(total);
    // When the start already uses up the room, the result is 0 and no negative value reaches the
    // cast.
    if (room <= 0) return 0;
    const long double swaths = room / perSwath;
    // The result is clamped to the largest uint16_t value, because it is stored in a 16-bit
    // iteration count.
    return swaths >= 65535.0L ? 65535 : static_cast<uint16_t>(swaths);
}

// The power pages: a block of the chosen width and density, repeated.
int PowerPage(ETestPage* page, bool colour) {
    // Every setup failure throws PageFailure with its line. The handler at the end reports it and
    // returns 0.
    try {
        uint16_t density = 100;
        page->GetProperty("SwathDensity", &density, 100);
        char widthValue[550];
        // The buffer is zeroed so the property text is always terminated, even if GetProperty
        // fills it without a terminator.
        memset(widthValue, 0, sizeof widthValue);
        // If the property cannot be read, LARGE is written in, so the block spans the whole width.
        if (!page->GetProperty("SwathWidth", widthValue, sizeof widthValue, "LARGE")) {
            page->Trace("[ETestPage] *** NOTICE *** Using default of \"LARGE\"for property <%s>.\n", "SwathWidth");
            snprintf(widthValue, sizeof widthValue, "LARGE");
        }
        const bool edge = page->m_fEdgeToEdge != 0;
        // Width in columns: colour is twice mono, and edge-to-edge is 2610 or 5220 instead of 2400
        // or 4800.
        const uint32_t width = colour ? (edge ? 5220 : 4800) : (edge ? 2610 : 2400);
        uint32_t first = 0, last = 0;
        // The width and density are checked before any buffer is allocated, so a bad property
        // costs nothing.
        if (!SwathWidthRange(widthValue, width, colour, &first, &last)) {
            page->Trace("[ETestPage] *** ERROR *** Unknown swath width encountered.");
            throw PageFailure{__LINE__};
        }
        if (!SupportedDensity(density)) {
            page->Trace("[ETestPage] *** WARNING *** Unsupported swath density. No nozzles enabled.");
            throw PageFailure{__LINE__};
        }
        // Mono buffers hold 80 per column, or 160 when the nozzles sit side by side. For example,
        // 2400 columns make 192000 or 384000.
        const uint32_t size = colour ? (edge ? kColorBufferSizeEdgeToEdge : kColorBufferSize)
                                     : width * (page->m_fSideBySideNozzles ? 160u : 80u);
        PageSwath swath;
        if (!swath.Allocate(size)) {
            page->Trace(colour ? "[ETestPage] *** ERROR *** Unable to allocate buffer for CMY swath data."
                               : "[ETestPage] *** ERROR *** Unable to allocate buffer for Mono swath data.");
            throw PageFailure{__LINE__};
        }
        if (!swath.Create(page, colour)) {
            page->Trace(colour ? "[ETestPage] *** ERROR *** Unable to create QSwath object for CMY swaths."
                               : "[ETestPage] *** ERROR *** Unable to create QSwath object for Mono swaths.");
            throw PageFailure{__LINE__};
        }
        QSwath* s = swath.swath;
        // Edge-to-edge printing starts at position 0, otherwise at 1200, the same as the carrier
        // page.
        s->m_b2LeftPrintPos = edge ? 0 : 1200;
        s->m_b2PrintSpeed = kPowerPagePrintSpeed;
        // A colour swath clears the mono count and gives each of the three colour planes the full
        // width; a mono swath only sets the mono count.
        if (colour) {
            s->m_b2FiregroupCount = 0;
            s->m_b2CyanFiregroupCount = s->m_b2MagentaFiregroupCount = s->m_b2YellowFiregroupCount =
                static_cast<uint16_t>(width);
        } else {
            s->m_b2FiregroupCount = static_cast<uint16_t>(width);
        }
        // The || chain stops at the first send that does not return 1, so a later send never
        // follows a failed one.
        if (page->SendQStartDoc() != 1 || page->SendQStartPage() != 1 || page->SendQSwathSize(size) != 1)
            throw PageFailure{__LINE__};

        const uint32_t units = page->m_b2PrinterVerticalMoveUnits;
        const uint32_t head = colour ? page->m_b2CMYHeadHeight : page->m_b2MonoHeadHeight;
        unsigned long total = 0;
        bool ok = true;
        uint32_t move = 0;
        // With test firing, the test-fire pass advances total and the block starts one units step
        // below it. Without it, the first move is a head height plus units / 15.
        if (page->m_fTestFireNozzles) {
            const int check = colour ? page->TestFireCMYNozzles(s, 150, 1, 1, 1, 1, &total, 1, 0)
                                     : page->TestFireMonoNozzles(s, 150, 1, &total, 1);
            // A failed test fire does not stop the page. It only makes the final result 0.
            if (check != 1) ok = false;
            move = units;
        } else {
            move = head + units / 15;
        }
        // The buffer is cleared before filling, so only block nozzles are set. Any nozzles set by
        // test firing are removed.
        Zero(s);
        const uint32_t plane = PlaneSize(s);
        // Planes lie back to back, plane bytes apart. Colour fills three of them with map one,
        // mono fills one.
        for (int p = 0; p < (colour ? 3 : 1); ++p) FillBlock(page, s, p * plane, first, last, density, false);
        // An iteration count of zero means "fill the page". The computed count is stored back into
        // m_b2Iterations, so it persists on the object.
        if (page->m_b2Iterations == 0) page->m_b2Iterations = SwathsToFill(units, move, total, head + 150);
        // Only the first swath uses the starting move. Each swath after it advances a head height
        // plus 150.
        s->m_b4VertMoveBeforePrint = move;
        for (unsigned i = 0; i < page->m_b2Iterations; ++i) {
            // A failed push does not end the loop; the remaining swaths are still sent.
            if (Push(page, s, nullptr) != 1) ok = false;
            s->m_b4VertMoveBeforePrint = head + 150;
        }
        if (!ok) return 0;
        if (page->SendQEndPage() != 1) return 0;
        return page->SendQEndDoc() == 1;
    } catch (const PageFailure& failure) {
        ReportFailure(page, failure);
        return 0;
    }
}

}  // namespace

int ETestPage::CreatePowerTestPage() { return PowerPage(this, false); }

int ETestPage::CreateCMYPowerTestPage() { return PowerPage(this, true); }

// An unsupported density does not abort this page. The swaths are sent blank, and the result is 0.
int ETestPage::CreateDualHeadSwathsTestPage() {
    uint16_t density = 100;
    GetProperty("SwathDensity", &density, 100);
    int pageResult = 1;
    if (!SupportedDensity(density)) {
        Trace("[ETestPage] *** WARNING *** Unsupported swath density. No nozzles enabled.");
        pageResult = 0;
    }
    PageSwath colour, mono;
    if (!colour.Allocate(kColorBufferSize)) {
        Trace("[ETestPage] Unable to allocate buffer for CMY swath data.");
        return 0;
    }
    if (!colour.Create(this, true)) {
        Trace("[ETestPage] Unable to create QSwath object for CMY swaths.");
        return 0;
    }
    // The mono buffer is a fixed 192000 here whatever m_fSideBySideNozzles is, and SendQSwathSize
    // announces the same figure.
    if (!mono.Allocate(192000)) {
        Trace("[ETestPage] Unable to allocate buffer for Mono swath data.");
        return 0;
    }
    if (!mono.Create(this, false)) {
        Trace("[ETestPage] Unable to create QSwath object for Mono swaths.");
        return 0;
    }
    QSwath* c = colour.swath;
    c->m_b2CyanFiregroupCount = c->m_b2MagentaFiregroupCount = c->m_b2YellowFiregroupCount = kColorColumns;
    c->m_eCompression = tagDOZCompressionType(3);
    const uint32_t plane = PlaneSize(c);
    if (pageResult)
        for (int p = 0; p < 3; ++p) FillBlock(this, c, p * plane, 0, kColorColumns, density, false);
    QSwath* m = mono.swath;
    m->m_eCompression = tagDOZCompressionType(3);
    // The mono block uses map two and its own column count, while the colour planes use map one.
    if (pageResult) FillBlock(this, m, 0, 0, kMonoColumns, density, true);

    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(192000) != 1) return 0;
    const uint32_t units = m_b2PrinterVerticalMoveUnits;
    // The mono swath moves 0 before printing. It therefore lands at the paper position of the
    // colour swath pushed just before it, giving the two heads the same spot.
    c->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + units / 15;
    m->m_b4VertMoveBeforePrint = 0;
    // Pages are sized from the colour swath's first move, with no test-fire advance, at a mono
    // head height plus 150 per pair.
    if (m_b2Iterations == 0)
        m_b2Iterations = SwathsToFill(units, c->m_b4VertMoveBeforePrint, 0, m_b2MonoHeadHeight + 150u);
    bool ok = true;
    // Each iteration sends a colour swath, then a mono swath at the same position. From the second
    // pair on, the colour swath advances a head height plus 150.
    for (unsigned i = 0; i < m_b2Iterations; ++i) {
        if (Push(this, c, nullptr) != 1) ok = false;
        c->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + 150;
        if (Push(this, m, nullptr) != 1) ok = false;
    }
    if (!ok) return 0;
    if (SendQEndPage() != 1 || SendQEndDoc() != 1) return 0;
    // The result is pageResult, so a rejected density still gives 0 after a fully sent page.
    return pageResult;
}

int ETestPage::CreateCarrierTestPage() {
    try {
        const bool edge = m_fEdgeToEdge != 0;
        // Bars repeat every 0.25 x width / divisor columns. For example, 2400 / 8 x 0.25 = 75 mono
        // columns gives bars at 0, 75, ... up to 2325, and 4800 gives every 150 colour columns.
        const double divisor = edge ? 8.7 : 8.0;
        const uint32_t monoWidth = edge ? 2610 : 2400;
        const uint32_t colourWidth = edge ? 5220 : 4800;
        const uint32_t monoSize = monoWidth * (m_fSideBySideNozzles ? 160u : 80u);
        const uint32_t colourSize = edge ? kColorBufferSizeEdgeToEdge : kColorBufferSize;

        PageSwath mono, colour;
        if (!mono.Allocate(monoSize)) {
            Trace("[ETestPage] *** ERROR *** Unable to allocate buffer for Mono swath data.");
            throw PageFailure{__LINE__};
        }
        if (!mono.Create(this, false)) {
            Trace("[ETestPage] *** ERROR *** Unable to create QSwath object for Mono swaths.");
            throw PageFailure{__LINE__};
        }
        if (!colour.Allocate(colourSize)) {
            Trace("[ETestPage] *** ERROR *** Unable to allocate buffer for CMY swath data.");
            throw PageFailure{__LINE__};
        }
        if (!colour.Create(this, true)) {
            Trace("[ETestPage] *** ERROR *** Unable to create QSwath object for CMY swaths.");
            throw PageFailure{__LINE__};
        }
        QSwath* m = mono.swath;
        m->m_b2FiregroupCount = static_cast<uint16_t>(monoWidth);
        m->m_b2LeftPrintPos = edge ? 0 : 1200;
        QSwath* c = colour.swath;
        // Only the magenta plane carries bars; cyan and yellow have a firegroup count of 0.
        c->m_b2CyanFiregroupCount = 0;
        c->m_b2YellowFiregroupCount = 0;
        c->m_b2MagentaFiregroupCount = static_cast<uint16_t>(colourWidth);
        c->m_b2LeftPrintPos = edge ? 0 : 1200;

        // Bar k lies in column truncate(k x 0.25 x width / divisor).
        const unsigned monoBarNozzles = (m_b2NozzleCountTwo + 1u) / 2u;
        for (unsigned k = 0;; ++k) {
            const uint32_t column = static_cast<uint32_t>(k * 0.25 * monoWidth / divisor);
            if (column >= monoWidth) break;
            unsigned char* bytes = Column(m, 0, column);
            for (unsigned n = 1; n + 1 <= monoBarNozzles; ++n)
                TurnOnFiregroupNozzleFromMapTwo(bytes, static_cast<unsigned short>(n));
        }
        // Magenta is the second plane, one plane size into the buffer.
        const uint32_t magenta = PlaneSize(c);
        for (unsigned k = 0;; ++k) {
            const uint32_t column = static_cast<uint32_t>(k * 0.25 * colourWidth / divisor);
            if (column >= colourWidth) break;
            unsigned char* bytes = Column(c, magenta, column);
            for (unsigned n = 1; n <= m_b2NozzleCountOne; ++n)
                TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
        }

        // One swath size is announced for both swaths, so it must be the larger of the two
        // buffers.
        if (SendQStartDoc() != 1 || SendQStartPage() != 1 ||
            SendQSwathSize(monoSize > colourSize ? monoSize : colourSize) != 1)
            throw PageFailure{__LINE__};
        if (m_b2Iterations == 0) {
            Trace("[ETestPage] *** NOTICE *** Useing default value of 3 for test iterations.");
            m_b2Iterations = 3;
        }
        const uint32_t firstMove = m_b2MonoHeadHeight + m_b2PrinterVerticalMoveUnits / 15;
        // There are four runs: mono in one direction, mono alternating, colour in one direction,
        // colour alternating. A one-direction run comes before the alternating run on the same
        // swath, so it keeps the direction left by Create.
        struct Series {
            QSwath* swath;
            bool alternate;
            uint32_t head;
        } const series[4] = {{m, false, m_b2MonoHeadHeight},
                             {m, true, m_b2MonoHeadHeight},
                             {c, false, m_b2CMYHeadHeight},
                             {c, true, m_b2CMYHeadHeight}};
        for (const Series& run : series) {
            // Each run restarts with the first move. After its first swath, it advances one head
            // height per swath.
            run.swath->m_b4VertMoveBeforePrint = firstMove;
            for (unsigned i = 0; i < m_b2Iterations; ++i) {
                if (run.alternate) {
                    // Even passes print left to right and odd passes right to left. The next
                    // direction is the opposite, matching the following pass.
                    run.swath->m_ePrintDirection = i % 2 == 0 ? PD_LTOR : PD_RTOL;
                    run.swath->m_eNextPrintDirection = i % 2 == 0 ? PD_RTOL : PD_LTOR;
                }
                // A failed push ends the page here with a trace shaped like ReportFailure's,
                // without sending end page or end document.
                if (Push(this, run.swath, nullptr) != 1) {
                    Trace("[ETestPage] *** EXCEPTION *** An exception was throw from line %d.\n", __LINE__);
                    Trace("[ETestPage]                   in file %s.\n", kSource);
                    return 0;
                }
                run.swath->m_b4VertMoveBeforePrint = run.head;
            }
        }
        if (SendQEndPage() != 1) return 0;
        return SendQEndDoc() == 1;
    } catch (const PageFailure& failure) {
        ReportFailure(this, failure);
        return 0;
    }
}

namespace {

// The stitch pattern's nozzle groups: colour groups of the 160-nozzle map, or
// the mono groups up to the last nozzle of the (lower half of the) map.
struct StitchGeometry {
    bool colour;
    unsigned last;     // upper limit of the mono groups
    unsigned bandLow;  // short combs: nozzles bandLow..bandHigh (colour: ..bandHigh - 1)
    unsigned bandHigh;
    unsigned rule;     // the rule nozzle
};

// Colour pages use the colour groups. Mono groups also take last, which stops them at the lower
// half of the map when nozzles are side by side.
bool InStitchGroup(const StitchGeometry& g, int group, unsigned n) {
    return g.colour ? InColorGroup(group, n) : InMonoGroup(group, n, g.last);
}

// A comb covers three adjacent columns from start, with group 1, 2 and 3 in successive columns. A
// short comb keeps only the band nozzles, and colour excludes bandHigh itself.
void Comb(ETestPage* page, QSwath* swath, const StitchGeometry& g, uint32_t start, bool shortComb) {
    const unsigned nozzles = page->m_b2NozzleCountOne;
    for (int group = 1; group <= 3; ++group) {
        unsigned char* bytes = Column(swath, 0, start + group - 1);
        if (!bytes) continue;
        for (unsigned n = 1; n <= nozzles; ++n) {
            if (!InStitchGroup(g, group, n)) continue;
            if (shortComb) {
                if (n < g.bandLow) continue;
                if (g.colour ? n >= g.bandHigh : n > g.bandHigh) continue;
            }
            page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
        }
    }
}

// The range is inclusive of last, and each column lights only the rule nozzle.
void Rule(ETestPage* page, QSwath* swath, const StitchGeometry& g, uint32_t first, uint32_t last) {
    for (uint32_t column = first; column <= last; ++column)
        page->TurnOnFiregroupNozzleFromMapOne(Column(swath, 0, column), static_cast<unsigned short>(g.rule));
}

}  // namespace

int ETestPage::CreateStitchTestPage() {
    // An unsupported type only traces an error, and the method returns 1.
    const bool colour = m_eTestPageType == ETP_TYPE_C_STITCH;
    if (!colour && m_eTestPageType != ETP_TYPE_M_STITCH) {
        Trace("[ETestPage] *** ERROR *** Unsupported stitch test type.");
        return 1;
    }
    const uint32_t size = colour ? kColorBufferSize : (m_fSideBySideNozzles ? 384000u : 192000u);
    const uint32_t width = colour ? kColorColumns : kMonoColumns;
    const uint32_t head = colour ? m_b2CMYHeadHeight : m_b2MonoHeadHeight;
    PageSwath page;
    Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!page.Allocate(size)) {
        Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!page.Create(this, colour)) {
        Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    QSwath* s = page.swath;
    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(size) != 1) return 0;
    // Test firing prints first. Its page is then ended and a new one started, so the stitch swaths
    // begin on a fresh page.
    if (m_fTestFireNozzles) {
        const int check = colour ? TestFireCMYNozzles(s, 150, 1, 1, 0, 0, nullptr, 1, 0)
                                 : TestFireMonoNozzles(s, 150, 1, nullptr, 1);
        if (check != 1) return 0;
        // The stitch pattern starts on a page of its own.
        if (SendQEndPage() != 1 || SendQStartPage() != 1 || SendQSwathSize(size) != 1) return 0;
    }
    AdjustForFirmwareFormFeedFudgeFactor(s);
    const uint32_t units = m_b2PrinterVerticalMoveUnits;

    const unsigned n = m_b2NozzleCountOne;
    const bool side = m_fSideBySideNozzles != 0;
    StitchGeometry g;
    g.colour = colour;
    // For a 160-nozzle map with side-by-side nozzles in mono: last is 80, rule 40, bandLow 26 and
    // bandHigh 52. Without side-by-side: 160, 80, 53 and 106.
    g.last = side && !colour ? n / 2 : n;
    g.rule = side ? n / 4 : n / 2;
    g.bandLow = side ? n / 6 : n / 3;
    g.bandHigh = side ? 2 * (n / 6) : 2 * (n / 3);
    // Positions are in eighths of the width; for example, 2.75a is 11/32 of the width.
    const float a = width * 0.125f;
    // Positions are truncated to whole columns.
    auto at = [](float position) { return static_cast<uint32_t>(position); };

    // First swath: the rule across the swath, full combs at the left edge, the
    // middle and the right edge (its last three columns), short combs between.
    Zero(s);
    // The rule runs from column 1 to width - 1 inclusive, and the right full comb occupies width -
    // 3 to width - 1.
    Rule(this, s, g, 1, width - 1);
    Comb(this, s, g, 1, false);
    Comb(this, s, g, at(0.5f * width), false);
    Comb(this, s, g, width - 3, false);
    Comb(this, s, g, at(2.75f * a), true);
    Comb(this, s, g, at(5.25f * a), true);
    // The first swath moves a head height plus three quarters of units before printing.
    s->m_b4VertMoveBeforePrint = head + static_cast<uint32_t>(units * 0.75);
    bool ok = Push(this, s, nullptr) == 1;

    // Second pattern, repeated.
    Zero(s);
    // The rule ends 2 columns after 5a, so it spans the full three-column comb placed there.
    Rule(this, s, g, at(3 * a), at(5 * a) + 2);
    Comb(this, s, g, at(3 * a), false);
    Comb(this, s, g, at(5 * a), false);
    Comb(this, s, g, at(0.5f * width), false);
    Comb(this, s, g, at(3.75f * a), true);
    Comb(this, s, g, at(4.25f * a), true);
    const uint32_t twoInches = static_cast<uint32_t>(2.0 * units);
    int result = 1;
    // Each group of five starts with a gap (2 x units, then units) and follows with four swaths
    // advanced exactly one head height, so their joins can be inspected.
    for (int i = 0; i < 5; ++i) {
        s->m_b4VertMoveBeforePrint = i == 0 ? twoInches : head;
        result = Push(this, s, nullptr);
        // Every push is still attempted after a failure; ok only records whether all of them
        // returned 1.
        ok = ok && result == 1;
    }
    for (int i = 0; i < 5; ++i) {
        s->m_b4VertMoveBeforePrint = i == 0 ? units : head;
        result = Push(this, s, nullptr);
        ok = ok && result == 1;
    }
    // A last swath printed 2 x units further down closes the pattern.
    s->m_b4VertMoveBeforePrint = twoInches;
    result = Push(this, s, nullptr);
    ok = ok && result == 1;
    if (!ok) return 0;
    if (SendQEndPage() != 1) return 0;
    return SendQEndDoc() == 1;
}

}  // namespace XAVO
