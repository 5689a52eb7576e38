// Print area and paper feed test pages, drawn with the black head: the frame
// of the printable area of a letter page, and short and long lines at fixed
// distances from the top and bottom of each supported medium.
#include "ETestPageSwath.h"

namespace XAVO {

using namespace TestPage;

namespace {

// Named in this file's error traces, next to __LINE__.
const char kSource[] = "etestpage";

// The optional nozzle check, on a page of its own.
bool NozzleCheckPage(ETestPage* page, QSwath* swath, uint32_t size) {
    // Without test fire nothing is sent, and the caller keeps drawing on the page it has already
    // started.
    if (!page->m_fTestFireNozzles) return true;
    if (page->TestFireMonoNozzles(swath, 150, 1, nullptr, 1) != 1) return false;
    // The && chain stops at the first message that does not return 1. Otherwise the check page is
    // closed and a new page opened with the same swath size, so the pattern starts on a page of
    // its own.
    return page->SendQEndPage() == 1 && page->SendQStartPage() == 1 && page->SendQSwathSize(size) == 1;
}

// Sets map-one nozzles first..last inclusive in one column of the plane at offset 0. When first >
// last the loop sets nothing.
void SetNozzles(ETestPage* page, QSwath* swath, uint32_t column, unsigned first, unsigned last) {
    unsigned char* bytes = Column(swath, 0, column);
    for (unsigned n = first; n <= last; ++n) page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
}

}  // namespace

int ETestPage::CreatePrintAreaTestPage() {
    // Mono template size is 2400 columns x 80 bytes = 192000, doubled when the nozzles sit side by
    // side.
    const uint32_t size = m_fSideBySideNozzles ? 384000 : 192000;
    PageSwath page;
    Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!page.Allocate(size)) {
        Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!page.Create(this, false)) {
        Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    QSwath* s = page.swath;
    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(size) != 1) return 0;
    if (!NozzleCheckPage(this, s, size)) return 0;
    // With a non-zero factor this pushes an empty swath that feeds the paper by
    // m_b2FormFeedFudgeFactor. It also zeroes the buffer, which the Zero below repeats.
    AdjustForFirmwareFormFeedFudgeFactor(s);
    const uint32_t last = kMonoColumns - 1;
    bool ok = true;

    // Top: the top edge (nozzle 1 across) and both sides.
    Zero(s);
    // Nozzle 1 in every column draws the top edge. Columns 0 and 2399 then get nozzles 1..320 for
    // the start of both sides.
    for (uint32_t column = 0; column <= last; ++column) SetNozzles(this, s, column, 1, 1);
    SetNozzles(this, s, 0, 1, 320);
    SetNozzles(this, s, last, 1, 320);
    // Head height plus one fifteenth of m_b2PrinterVerticalMoveUnits, the same first move the
    // index pages use when no nozzle check is printed.
    s->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + m_b2PrinterVerticalMoveUnits / 15;
    // A failed push only clears ok, so the remaining swaths are still sent and only the end
    // messages are skipped.
    if (Push(this, s, nullptr) != 1) ok = false;

    // 18 swaths of the two sides.
    for (int i = 0; i < 18; ++i) {
        Zero(s);
        SetNozzles(this, s, 0, 1, 320);
        SetNozzles(this, s, last, 1, 320);
        // Each side swath is fed 5120 units before it prints. With the top and bottom swaths, the
        // frame spans 20 swaths.
        s->m_b4VertMoveBeforePrint = 5120;
        if (Push(this, s, nullptr) != 1) ok = false;
    }

    // Bottom: the sides down to nozzle 180 and the bottom edge.
    Zero(s);
    // The sides stop at nozzle 180, the row that carries the bottom edge, so the frame closes
    // there.
    SetNozzles(this, s, 0, 1, 180);
    SetNozzles(this, s, last, 1, 180);
    for (uint32_t column = 0; column <= last; ++column) SetNozzles(this, s, column, 180, 180);
    s->m_b4VertMoveBeforePrint = 5120;
    if (Push(this, s, nullptr) != 1) ok = false;

    if (!ok) return 0;
    if (SendQEndPage() != 1) return 0;
    return SendQEndDoc() == 1;
}

int ETestPage::CreatePaperFeedTestPage() {
    // An unsupported size is traced and returns 1 before any message is sent.
    if (m_eMediaSize < ETP_MEDIA_LETTER || m_eMediaSize > ETP_MEDIA_A4) {
        Trace("[ETestPage] *** ERROR *** Unsupported media size property.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 1;
    }
    // The range check above keeps the index m_eMediaSize - 1 between ETP_MEDIA_LETTER - 1 and
    // ETP_MEDIA_A4 - 1.
    const PaperFeedRow& row = m_aPaperFeed[m_eMediaSize - 1];
    const uint32_t width = row.b2Columns;
    // Uses 80 bytes per column as in the mono template, or 160 with side-by-side nozzles. For a
    // 2400-column row that is 192000 or 384000 bytes.
    const uint32_t size = width * (m_fSideBySideNozzles ? 160u : 80u);
    PageSwath page;
    Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!page.Allocate(size)) {
        Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!page.Create(this, false)) {
        Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(size) != 1) return 0;
    QSwath* s = page.swath;
    // The medium's width replaces the template's 2400 columns, so Zero, Column and the nozzle
    // check all work on this width.
    s->m_b2FiregroupCount = static_cast<uint16_t>(width);
    s->m_b2LeftPrintPos = row.b2LeftPrintPos;
    if (!NozzleCheckPage(this, s, size)) return 0;
    AdjustForFirmwareFormFeedFudgeFactor(s);

    const uint32_t units = m_b2PrinterVerticalMoveUnits;
    // SHORT and LONG redraw the buffer, while AGAIN reprints it unchanged, so the fourth swath
    // repeats the third's short line after dMoveC. Only the first move adds the head height.
    enum { SHORT, LONG, AGAIN };
    const struct {
        uint32_t move;
        int line;
    } swaths[7] = {
        {m_b2MonoHeadHeight + MoveUnits(units, row.dFirstMove), SHORT},
        {MoveUnits(units, row.dMoveB), LONG},
        {MoveUnits(units, row.dMoveB), SHORT},
        {MoveUnits(units, row.dMoveC), AGAIN},
        {MoveUnits(units, row.dMoveD), LONG},
        {MoveUnits(units, row.dMoveE), SHORT},
        {MoveUnits(units, row.dMoveF), LONG},
    };
    bool ok = true;
    for (const auto& swath : swaths) {
        if (swath.line != AGAIN) {
            Zero(s);
            // Short lines start at the row's b2ShortLineStart column and long ones at column 0.
            // Both run to width - 1 with nozzle 1 only.
            const uint32_t first = swath.line == SHORT ? row.b2ShortLineStart : 0;
            for (uint32_t column = first; column < width; ++column) SetNozzles(this, s, column, 1, 1);
        }
        s->m_b4VertMoveBeforePrint = swath.move;
        if (Push(this, s, nullptr) != 1) ok = false;
    }
    if (!ok) return 0;
    if (SendQEndPage() != 1) return 0;
    return SendQEndDoc() == 1;
}

}  // namespace XAVO
