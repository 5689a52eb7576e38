// Index and slice test pages: one nozzle draws a line across the page, the
// paper advances a fixed number of nozzle rows (1/1200 inch each), and the
// line is printed again; the alternating pages alternate two advances; the
// slice page fires every colour nozzle once in four columns.
#include "ETestPageSwath.h"

namespace XAVO {

using namespace TestPage;

namespace {

const char kSource[] = "etestpage";

// Rows of the advance of an index page type (0: not an index page).
unsigned IndexRows(int type) {
    switch (type) {
        case ETestPage::ETP_TYPE_CMY_64: case ETestPage::ETP_TYPE_MONO_64: return 64;
        case ETestPage::ETP_TYPE_CMY_128: case ETestPage::ETP_TYPE_MONO_128: return 128;
        case ETestPage::ETP_TYPE_CMY_256: case ETestPage::ETP_TYPE_MONO_256: return 256;
        case ETestPage::ETP_TYPE_MONO_80: return 80;
        case ETestPage::ETP_TYPE_MONO_160: return 160;
        case ETestPage::ETP_TYPE_MONO_320: return 320;
        case ETestPage::ETP_TYPE_MONO_640: return 640;
        case ETestPage::ETP_TYPE_BOT_16: return 16;
        default: return 0;
    }
}

// Lines that fill 10.75 inches after the first move and the nozzle check,
// computed in extended precision and truncated toward zero. A negative or
// empty room gives 0 lines; a count beyond the 16-bit field is capped.
uint16_t LinesToFill(uint32_t units, uint32_t firstMove, unsigned long total, uint32_t step) {
    if (step == 0) return 0;
    const long double room = static_cast<long double>(units) * 10.75f - firstMove - static_cast<long double>(total);
    if (room <= 0) return 0;
    const long double lines = room / step;
    return lines >= 65535.0L ? 65535 : static_cast<uint16_t>(lines);
}

}  // namespace

namespace {

// The common start of the index pages: template swath, start messages and the
// optional nozzle check. On success *firstMove and *total are set.
int StartIndexPage(ETestPage* page, PageSwath& swath, bool colour, uint32_t* firstMove, unsigned long* total,
                   bool* ok) {
    const uint32_t size = colour ? kColorBufferSize : (page->m_fSideBySideNozzles ? 384000u : 192000u);
    page->Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!swath.Allocate(size)) {
        page->Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!swath.Create(page, colour)) {
        page->Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    if (page->SendQStartDoc() != 1 || page->SendQStartPage() != 1 || page->SendQSwathSize(size) != 1) return 0;
    *total = 0;
    const uint32_t units = page->m_b2PrinterVerticalMoveUnits;
    if (page->m_fTestFireNozzles) {
        const int check = colour ? page->TestFireCMYNozzles(swath.swath, 150, 1, 1, 0, 0, total, 1, 0)
                                 : page->TestFireMonoNozzles(swath.swath, 150, 1, total, 1);
        if (check != 1) *ok = false;
        *firstMove = units;
    } else {
        *firstMove = (colour ? page->m_b2CMYHeadHeight : page->m_b2MonoHeadHeight) + units / 15;
    }
    return 1;
}

// Draws the line nozzle in every column of the template (cyan plane for
// colour); on the mono page with side-by-side nozzles also nozzle N/2 + line.
void DrawIndexLine(ETestPage* page, QSwath* swath, bool colour, unsigned nozzle, bool sideBySide) {
    Zero(swath);
    const uint32_t columns = colour ? swath->m_b2CyanFiregroupCount : swath->m_b2FiregroupCount;
    for (uint32_t column = 0; column < columns; ++column) {
        unsigned char* bytes = Column(swath, 0, column);
        page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(nozzle));
        if (sideBySide)
            page->TurnOnFiregroupNozzleFromMapOne(bytes,
                                                  static_cast<unsigned short>(page->m_b2NozzleCountOne / 2 + nozzle));
    }
}

// Ends a page after its swaths: without end messages when a push failed.
int FinishPage(ETestPage* page, bool ok) {
    if (!ok) return 0;
    if (page->SendQEndPage() != 1) return 0;
    return page->SendQEndDoc() == 1;
}

}  // namespace

int ETestPage::CreateCMYIndexTestPage() {
    const unsigned rows = IndexRows(m_eTestPageType);
    if (m_eTestPageType < ETP_TYPE_CMY_64 || m_eTestPageType > ETP_TYPE_CMY_256) {
        Trace("[ETestPage] *** ERROR *** Unknown alternating index test type specified.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 1;
    }
    PageSwath page;
    uint32_t move = 0;
    unsigned long total = 0;
    bool ok = true;
    if (!StartIndexPage(this, page, true, &move, &total, &ok)) return 0;
    const uint32_t units = m_b2PrinterVerticalMoveUnits;
    const uint32_t step = units * rows / 1200;
    if (m_b2Iterations == 0) m_b2Iterations = LinesToFill(units, move, total, step);
    DrawIndexLine(this, page.swath, true, 40, false);
    page.swath->m_b4VertMoveBeforePrint = move;
    for (unsigned i = 0; i < m_b2Iterations; ++i) {
        if (Push(this, page.swath, nullptr) != 1) ok = false;
        page.swath->m_b4VertMoveBeforePrint = step;
    }
    return FinishPage(this, ok);
}

int ETestPage::CreateMonoIndexTestPage() {
    const unsigned rows = IndexRows(m_eTestPageType);
    const bool bottom = m_eTestPageType == ETP_TYPE_BOT_16;
    if (rows == 0 || m_eTestPageType <= ETP_TYPE_CMY_256) {
        Trace("[ETestPage] *** ERROR *** Unknown alternating index test type specified.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 1;
    }
    PageSwath page;
    uint32_t move = 0;
    unsigned long total = 0;
    bool ok = true;
    if (!StartIndexPage(this, page, false, &move, &total, &ok)) return 0;
    const uint32_t units = m_b2PrinterVerticalMoveUnits;
    const uint32_t step = units * rows / 1200;
    unsigned nozzle = 1;
    if (bottom) {
        // The lines of one inch, ten inches down the page, with the map's last
        // nozzle (of its lower half with side-by-side nozzles).
        m_b2Iterations = step ? static_cast<uint16_t>(units / step) : 0;
        nozzle = m_fSideBySideNozzles ? m_b2NozzleCountOne / 2 : m_b2NozzleCountOne;
        move = units * 10 > total ? static_cast<uint32_t>(units * 10 - total) : 0;
    } else if (m_b2Iterations == 0) {
        m_b2Iterations = LinesToFill(units, move, total, step);
    }
    DrawIndexLine(this, page.swath, false, nozzle, m_fSideBySideNozzles != 0);
    page.swath->m_b4VertMoveBeforePrint = move;
    for (unsigned i = 0; i <= m_b2Iterations; ++i) {
        if (Push(this, page.swath, nullptr) != 1) ok = false;
        page.swath->m_b4VertMoveBeforePrint = step;
    }
    return FinishPage(this, ok);
}

namespace {

int AlternatingIndexPage(ETestPage* page, bool colour, unsigned shortRows, unsigned longRows) {
    PageSwath swath;
    uint32_t move = 0;
    unsigned long total = 0;
    bool ok = true;
    if (!StartIndexPage(page, swath, colour, &move, &total, &ok)) return 0;
    const uint32_t units = page->m_b2PrinterVerticalMoveUnits;
    const uint32_t a = units * shortRows / 1200;
    const uint32_t b = units * longRows / 1200;
    if (page->m_b2Iterations == 0) page->m_b2Iterations = LinesToFill(units, move, total, a + b);
    DrawIndexLine(page, swath.swath, colour, 40, false);
    swath.swath->m_b4VertMoveBeforePrint = move;
    for (unsigned i = 0; i < page->m_b2Iterations; ++i) {
        if (Push(page, swath.swath, nullptr) != 1) ok = false;
        swath.swath->m_b4VertMoveBeforePrint = b;
        if (Push(page, swath.swath, nullptr) != 1) ok = false;
        swath.swath->m_b4VertMoveBeforePrint = a;
    }
    return FinishPage(page, ok);
}

}  // namespace

int ETestPage::CreateCMYAlternatingIndexTestPage() {
    if (m_eTestPageType == ETP_TYPE_CMY_31_33) return AlternatingIndexPage(this, true, 31, 33);
    if (m_eTestPageType == ETP_TYPE_CMY_15_17) return AlternatingIndexPage(this, true, 15, 17);
    Trace("[ETestPage] *** ERROR *** Unknown alternating index test type specified.");
    Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
    return 1;
}

int ETestPage::CreateMonoAlternatingIndexTestPage() {
    if (m_eTestPageType == ETP_TYPE_MONO_31_33) return AlternatingIndexPage(this, false, 31, 33);
    if (m_eTestPageType == ETP_TYPE_MONO_15_17) return AlternatingIndexPage(this, false, 15, 17);
    Trace("[ETestPage] *** ERROR *** Unknown alternating index test type specified.");
    Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
    return 1;
}

int ETestPage::CreateCMYSliceTestPage() {
    if (m_eTestPageType != ETP_TYPE_1_ON_3_OFF) {
        Trace("[ETestPage] *** ERROR *** Unknown slice test type specified.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 1;
    }
    PageSwath page;
    Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!page.Allocate(kColorBufferSizeEdgeToEdge)) {
        Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!page.Create(this, true)) {
        Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    page.swath->m_b2CyanFiregroupCount = 5220;
    page.swath->m_b2LeftPrintPos = 0;
    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(kColorBufferSizeEdgeToEdge) != 1) return 0;
    bool ok = true;
    if (m_fTestFireNozzles && TestFireCMYNozzles(page.swath, 150, 1, 1, 0, 0, nullptr, 1, 0) != 1) ok = false;
    page.swath->m_b4VertMoveBeforePrint = m_b2PrinterVerticalMoveUnits;
    for (unsigned i = 0; i < m_b2Iterations; ++i) {
        Zero(page.swath);
        // Phase 4 fires G3 and goes to 1; 1 fires nothing; 2 fires G1; 3 G2.
        unsigned phase = 4;
        for (uint32_t column = 0; column < 5220; ++column) {
            unsigned char* bytes = Column(page.swath, 0, column);
            const int group = phase == 4 ? 3 : phase == 2 ? 1 : phase == 3 ? 2 : 0;
            if (group)
                for (unsigned n = 1; n <= m_b2NozzleCountOne; ++n)
                    if (InColorGroup(group, n)) TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
            phase = phase == 4 ? 1 : phase + 1;
        }
        if (Push(this, page.swath, nullptr) != 1) ok = false;
    }
    return FinishPage(this, ok);
}

}  // namespace XAVO
