// The swath templates, the nozzle-firing routines (solid and density-thinned
// blocks and the stepped nozzle check), the empty form-feed swath, and the two
// pages made of nothing else: the K and the CMY nozzle tests.
#include <string.h>

#include "ETestPageSwath.h"

namespace XAVO {
namespace TestPage {

// Frees any earlier buffer first. A request of 0 bytes still allocates one byte so that it is not
// taken for failure, while size stays 0. On success it returns 1 with the buffer zeroed; if the
// nothrow new fails it returns 0 with buffer null and size 0.
int PageSwath::Allocate(uint32_t bytes) {
    delete[] buffer;
    buffer = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    size = buffer ? bytes : 0;
    if (buffer) memset(buffer, 0, bytes);
    return buffer != nullptr;
}

// Call this after Allocate, because the template takes buffer and size as they are now. An object
// that is not a QSwath is deleted and 0 is returned, leaving swath null.
int PageSwath::Create(ETestPage* page, bool colour) {
    FRAMEWORK* framework = page->GetFramework();
    QObject* message = framework ? framework->CreateQObject("QSwath") : nullptr;
    swath = dynamic_cast<QSwath*>(message);
    if (!swath) {
        delete message;
        return 0;
    }
    ApplyTemplate(swath, colour, buffer, size);
    return 1;
}

// Each template sets one kind of fire-group count. Mono uses 2400 fire groups of 80 bytes on CT_K
// in slot 2. Colour uses 4800 cyan fire groups of 20 bytes on CT_CMY in slot 1, with magenta and
// yellow at 0 until a generator selects them.
void ApplyTemplate(QSwath* s, bool colour, unsigned char* buffer, uint32_t size) {
    s->m_b2Resolution = 600;
    s->m_b2FiregroupCount = colour ? 0 : kMonoColumns;
    s->m_b2CyanFiregroupCount = colour ? kColorColumns : 0;
    s->m_b2YellowFiregroupCount = 0;
    s->m_b2MagentaFiregroupCount = 0;
    s->m_b2LeftPrintPos = 1200;
    s->m_b2NextLeftPrintPos = 0;
    s->m_b2NextRightPrintPos = 0;
    s->m_b2RightPrintPos = 0;
    s->m_b2CyanStartPos = 0;
    s->m_b2MagentaStartPos = 0;
    s->m_b2YellowStartPos = 0;
    for (uint32_t& count : s->m_ab4DotCount) count = 0;
    s->m_b4NextVertMoveBeforePrint = 0;
    s->m_b4SwathLength = 255;
    s->m_b4VertMoveBeforePrint = 0;
    s->m_bBytesPerFireGroup = colour ? kColorBytesPerColumn : kMonoBytesPerColumn;
    s->m_eCompression = tagDOZCompressionType(1);
    s->m_fEmptySwath = 0;
    s->m_ePrintHead = colour ? CT_CMY : CT_K;
    s->m_eNextPrintHead = s->m_ePrintHead;
    s->m_eSlotType = colour ? CL_SLOT1 : CL_SLOT2;
    s->m_ePrintDirection = PD_LTOR;
    s->m_eNextPrintDirection = PD_LTOR;
    s->m_fJumpZone = 0;  // no small steps
    s->m_b2SwathNozzelByteSize = 600;
    s->m_bOverflow = 0;
    s->m_b4SwathByteSize = size;
    s->m_b2NextFiregroupCount = 0;
    s->m_b2NextCyanFiregroupCount = 0;
    s->m_b2NextYellowFiregroupCount = 0;
    s->m_b2NextMagentaFiregroupCount = 0;
    s->m_b2NextCyanStartPos = 0;
    s->m_b2NextMagentaStartPos = 0;
    s->m_b2NextYellowStartPos = 0;
    s->m_b2PrintSpeed = kTemplatePrintSpeed;
    s->m_pbSwathStart = buffer;
    s->m_pbSwathData = buffer;
    // The end pointer stays null rather than being offset from a null buffer.
    s->m_pbSwathBufferEnd = buffer ? buffer + size : nullptr;
}

// For the colour template this is 20 x 8 x 600 = 96000, the distance between the cyan, magenta and
// yellow planes of the 288000-byte buffer.
uint32_t PlaneSize(const QSwath* swath) {
    return static_cast<uint32_t>(swath->m_bBytesPerFireGroup) * 8u * swath->m_b2Resolution;
}

unsigned char* Column(QSwath* swath, uint32_t planeOffset, uint32_t column) {
    if (!swath || !swath->m_pbSwathStart) return nullptr;
    const uint64_t bytes = swath->m_bBytesPerFireGroup;
    // Computed in 64 bits so column x bytes cannot wrap. Example: magenta column 4799 of the
    // colour template starts at 96000 + 4799 x 20 = 191980 and ends at 192000, which is inside
    // 288000, so it is returned.
    const uint64_t start = planeOffset + static_cast<uint64_t>(column) * bytes;
    if (bytes == 0 || start + bytes > swath->m_b4SwathByteSize) return nullptr;
    return swath->m_pbSwathStart + start;
}

void Zero(QSwath* swath) {
    // Clears m_b4SwathByteSize bytes, which ApplyTemplate set to the allocated size.
    if (swath && swath->m_pbSwathStart) memset(swath->m_pbSwathStart, 0, swath->m_b4SwathByteSize);
}

int Push(ETestPage* page, QSwath* swath, unsigned long* total) {
    page->Trace("[ETestPage] Sending QSwath down the pipe.");
    SOURCEPAD* pad = page->GetSourcePad(0);
    int result = 0;
    if (pad) {
        result = pad->Push(swath);
    } else {
        // With no pad, result stays 0 and the swath is not sent.
        page->ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
    }
    page->Trace("[ETestPage] Send of QSwath %s.\n", result == 1 ? "was successful" : "failed");
    // Adds the move the swath carried when it was pushed, so callers set m_b4VertMoveBeforePrint
    // before each Push and change it afterwards.
    if (result == 1 && total) *total += swath->m_b4VertMoveBeforePrint;
    return result;
}

// Every nozzle 1..160 falls in exactly one group. Even nozzles alternate between G1 and G2 in runs
// of sixteen (2..32 G1, 34..64 G2, and so on), and odd ones form G3. Nozzles above 160 are in
// none.
bool InColorGroup(int group, unsigned n) {
    switch (group) {
        case 1: return n % 2 == 0 && ((n >= 2 && n <= 32) || (n >= 66 && n <= 96) || (n >= 130 && n <= 160));
        case 2: return n % 2 == 0 && ((n >= 34 && n <= 64) || (n >= 98 && n <= 128));
        case 3: return n % 2 == 1 && n >= 1 && n <= 159;
        default: return false;
    }
}

bool InMonoGroup(int group, unsigned n, unsigned last) {
    if (n < 1 || n > last) return false;
    switch (group) {
        case 1: return n % 4 == 2;
        // Example with last 8: G1 is 2, 6; G2 is 1, 4, 5, 8; G3 is 3, 7. The last nozzle always
        // joins G2 and can also be in G1 or G3, as 10 is in G1 when last is 10.
        case 2: return n == 1 || n == last || (n % 4 == 0 && n < last) || (n % 4 == 1 && n - 1 < last && n > 1);
        case 3: return n % 4 == 3;
        default: return false;
    }
}

// Density 50 allows 2, 4, 6 and so on. Density 25 allows 4, 8, 12 and so on, but only when
// allowQuarter is set; otherwise it allows nothing.
bool DensityAllows(uint16_t density, unsigned nozzle, bool allowQuarter) {
    switch (density) {
        case 100: return true;
        case 50: return nozzle % 2 == 0;
        case 25: return allowQuarter && nozzle % 4 == 0;
        default: return false;
    }
}

}  // namespace TestPage

using namespace TestPage;

namespace {

uint16_t ReadDensity(ETestPage* page) {
    uint16_t density = 100;
    // When the property is set it replaces the default 100 with no range check here. FillColumn
    // later rejects densities it cannot draw.
    if (page->GetProperty("SwathDensity", &density, 100)) {
        page->Trace("[ETestPage] *** NOTICE *** Overiding default for property <%s>.\n", "SwathDensity");
        page->Trace("[ETestPage]                Using new value of %d.\n", density);
    }
    return density;
}

// Fills column `column` of a plane with the nozzles 1..count of map one (or
// two) allowed by the density; false when the density is not supported.
bool FillColumn(ETestPage* page, QSwath* swath, uint32_t plane, uint32_t column, uint16_t density,
                bool mapTwo, bool allowQuarter) {
    const bool supported = density == 100 || density == 50 || (allowQuarter && density == 25);
    // The density is checked before the column is touched, so an unsupported density leaves the
    // column empty.
    if (!supported) return false;
    unsigned char* bytes = Column(swath, plane, column);
    const unsigned count = mapTwo ? page->m_b2NozzleCountTwo : page->m_b2NozzleCountOne;
    for (unsigned n = 1; n <= count; ++n) {
        if (!DensityAllows(density, n, allowQuarter)) continue;
        if (mapTwo)
            page->TurnOnFiregroupNozzleFromMapTwo(bytes, static_cast<unsigned short>(n));
        else
            page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(n));
    }
    return true;
}

}  // namespace

int ETestPage::AdjustForFirmwareFormFeedFudgeFactor(QSwath* swath) {
    // With a zero factor or a null swath nothing is pushed and it returns 1.
    if (m_b2FormFeedFudgeFactor == 0 || !swath) return 1;
    const uint16_t fireGroups = swath->m_b2FiregroupCount;
    const uint16_t cyan = swath->m_b2CyanFiregroupCount;
    const uint16_t magenta = swath->m_b2MagentaFiregroupCount;
    const uint16_t yellow = swath->m_b2YellowFiregroupCount;
    const uint32_t empty = swath->m_fEmptySwath;
    // The swath is sent with every fire-group count at 0, so it only feeds paper. The counts and
    // the empty flag are restored afterwards, but the buffer stays zeroed and
    // m_b4VertMoveBeforePrint stays at the factor, which the test-fire routines add to their
    // totals.
    swath->m_b4VertMoveBeforePrint = m_b2FormFeedFudgeFactor;
    Zero(swath);
    swath->m_b2FiregroupCount = 0;
    swath->m_b2CyanFiregroupCount = 0;
    swath->m_b2MagentaFiregroupCount = 0;
    swath->m_b2YellowFiregroupCount = 0;
    swath->m_fEmptySwath = 0;
    const int result = Push(this, swath, nullptr);
    swath->m_b2FiregroupCount = fireGroups;
    swath->m_b2CyanFiregroupCount = cyan;
    swath->m_b2MagentaFiregroupCount = magenta;
    swath->m_b2YellowFiregroupCount = yellow;
    swath->m_fEmptySwath = empty;
    return result;
}

int ETestPage::TestFireCMYNozzles(QSwath* swath, unsigned short advance, unsigned char checkPasses,
                                  unsigned long cyan, unsigned long magenta, unsigned long yellow,
                                  unsigned long* totalMove, unsigned short count, unsigned long together) {
    // Reset first, so the total counts only this routine's moves.
    if (totalMove) *totalMove = 0;
    // With no colour requested it returns 1, before the fudge swath is pushed.
    if (cyan == 0 && magenta == 0 && yellow == 0) return 1;
    if (!swath) return 0;
    const uint16_t density = ReadDensity(this);

    int result = AdjustForFirmwareFormFeedFudgeFactor(swath);
    // Only a fudge swath that was actually pushed is counted; its move is still in
    // m_b4VertMoveBeforePrint.
    if (result == 1 && m_b2FormFeedFudgeFactor != 0 && totalMove) *totalMove += swath->m_b4VertMoveBeforePrint;

    const uint16_t savedFireGroups = swath->m_b2FiregroupCount;
    const uint16_t savedCyan = swath->m_b2CyanFiregroupCount;
    const uint16_t savedYellow = swath->m_b2YellowFiregroupCount;
    const uint16_t savedMagenta = swath->m_b2MagentaFiregroupCount;
    // The first non-zero count among cyan, yellow and magenta gives the column count used for
    // every plane.
    const uint16_t columns = savedCyan ? savedCyan : savedYellow ? savedYellow : savedMagenta;
    if (columns == 0) {
        Trace("[ETestPage] *** WARNING *** FireGroupCount for at least one color must be set for test nozzle firing.");
        return 0;
    }
    const unsigned nozzles = m_b2NozzleCountOne;
    // Plane offsets are colour x plane: 0, 96000 and 192000 in the colour template.
    const uint32_t plane = PlaneSize(swath);
    // The solid blocks and the stepped check fire a plane only when its flag is exactly 1.
    const unsigned long planeFlags[3] = {cyan, magenta, yellow};
    uint16_t* const counts[3] = {&swath->m_b2CyanFiregroupCount, &swath->m_b2MagentaFiregroupCount,
                                 &swath->m_b2YellowFiregroupCount};
    // Gives only the chosen plane the column count, so the pushed swath prints that colour alone.
    auto selectOnly = [&](int colour) {
        for (int c = 0; c < 3; ++c) *counts[c] = c == colour ? columns : 0;
    };

    // This is the first swath's move; after each swath below it becomes head height plus advance.
    swath->m_b4VertMoveBeforePrint = m_b2CMYHeadHeight + m_b2PrinterVerticalMoveUnits / 15;
    bool densityFailed = false;

    // Solid blocks, one colour at a time.
    if (together == 0 && count != 0) {
        // Solid blocks always use full density, whatever SwathDensity is.
        for (int colour = 0; colour < 3; ++colour) {
            if (planeFlags[colour] != 1) continue;
            for (unsigned i = 0; i < count; ++i) {
                Zero(swath);
                selectOnly(colour);
                for (uint32_t column = 0; column < columns; ++column)
                    FillColumn(this, swath, colour * plane, column, 100, false, false);
                result = Push(this, swath, totalMove);
                swath->m_b4VertMoveBeforePrint = m_b2CMYHeadHeight + advance;
            }
        }
    }

    // One swath of all fired colours at the swath density.
    if (together == 1) {
        // Cyan and magenta need a flag of exactly 1, while yellow takes any non-zero flag.
        const bool fired[3] = {cyan == 1, magenta == 1, yellow != 0};
        Zero(swath);
        swath->m_b2FiregroupCount = 0;
        for (int colour = 0; colour < 3; ++colour) *counts[colour] = fired[colour] ? columns : 0;
        for (int colour = 0; colour < 3; ++colour) {
            if (!fired[colour]) continue;
            for (uint32_t column = 0; column < columns; ++column) {
                // Warns once and keeps going with empty columns; the routine then returns 0 at the
                // end.
                if (!FillColumn(this, swath, colour * plane, column, density, false, false)) {
                    if (!densityFailed) {
                        Trace("[ETestPage] *** WARNING *** Unsupported swath density. No nozzles enabled.");
                        Trace("[ETestPage]                 Encountered problem at %d in %s.\n", __LINE__,
                              "etestpage");
                    }
                    densityFailed = true;
                }
            }
        }
        // The same buffer is pushed count times, each with the first-swath move, because the solid
        // blocks do not run when together is 1.
        for (unsigned i = 0; i < count; ++i) result = Push(this, swath, totalMove);
    }

    // Stepped nozzle check: the step nozzle advances every columns / nozzles
    // columns, and the three groups are fired in the first three columns of
    // each step and all together in the plane's last column.
    for (unsigned pass = 0; pass < checkPasses; ++pass) {
        // The first swath of every pass feeds one full m_b2PrinterVerticalMoveUnits.
        swath->m_b4VertMoveBeforePrint = m_b2PrinterVerticalMoveUnits;
        for (int colour = 0; colour < 3; ++colour) {
            if (planeFlags[colour] != 1) continue;
            Zero(swath);
            selectOnly(colour);
            // Example: 4800 columns and 160 nozzles give step 30, so nozzle 1 fills columns 0..29,
            // nozzle 2 fills 30..59, and so on up to nozzle 160. With fewer columns than nozzles,
            // step is 1.
            const unsigned step = nozzles && columns / nozzles ? columns / nozzles : 1;
            unsigned nozzle = 1, k = 1;
            for (uint32_t column = 0; column < columns; ++column) {
                unsigned char* bytes = Column(swath, colour * plane, column);
                if (nozzle <= nozzles) TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(nozzle));
                const bool last = column == columns - 1u;
                for (unsigned n = 1; n <= nozzles; ++n) {
                    // The columns with k 1, 2 and 3 of each step fire G1, G2 and G3. A step under
                    // 3 reaches the later groups only in the last column.
                    if ((k == 1 || last) && InColorGroup(1, n)) TurnOnFiregroupNozzleFromMapOne(bytes, n);
                    if ((k == 2 || last) && InColorGroup(2, n)) TurnOnFiregroupNozzleFromMapOne(bytes, n);
                    if ((k == 3 || last) && InColorGroup(3, n)) TurnOnFiregroupNozzleFromMapOne(bytes, n);
                }
                if (k >= step) {
                    ++nozzle;
                    k = 1;
                } else {
                    ++k;
                }
            }
            result = Push(this, swath, totalMove);
            swath->m_b4VertMoveBeforePrint = m_b2CMYHeadHeight + advance;
        }
    }

    // Restores the counts that selectOnly and the combined swath changed.
    swath->m_b2FiregroupCount = savedFireGroups;
    swath->m_b2CyanFiregroupCount = savedCyan;
    swath->m_b2YellowFiregroupCount = savedYellow;
    swath->m_b2MagentaFiregroupCount = savedMagenta;
    // A density failure returns 0. Otherwise it returns the result of the last push, or of the
    // fudge swath when nothing else was pushed.
    return densityFailed ? 0 : result;
}

namespace {

// One stepped mono check over the nozzles first..last (shift = first - 1):
// the step nozzle advances every columns / (last - shift) columns; the mono
// groups of the half are fired in the first three columns of each step and
// all together in the last column. belowStep sets, in the first two columns
// of each step, the nozzle below the step nozzle instead of the step nozzle.
void DrawMonoSteps(ETestPage* page, QSwath* swath, unsigned shift, unsigned last, bool belowStep) {
    // Example with side-by-side 640 nozzles, second half: shift 320 and span 320 over 2400 columns
    // give step 7. Nozzles 321..640 each cover 7 columns, and the last 160 columns carry no step
    // nozzle. Groups are chosen on n 1..span and set at n + shift.
    const unsigned span = last - shift;
    const uint32_t columns = swath->m_b2FiregroupCount;
    const unsigned step = span && columns / span ? columns / span : 1;
    unsigned nozzle = shift + 1, k = 1;
    for (uint32_t column = 0; column < columns; ++column) {
        unsigned char* bytes = Column(swath, 0, column);
        if (nozzle <= last) {
            if (belowStep && k <= 2) {
                // With belowStep, the first two columns of each step light nozzle - 1. For the
                // second half's first step that is nozzle 320, in the other half. Nozzle 1 has
                // nothing below it, so those columns get no step mark.
                if (nozzle > 1) page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(nozzle - 1));
            } else {
                page->TurnOnFiregroupNozzleFromMapOne(bytes, static_cast<unsigned short>(nozzle));
            }
        }
        const bool lastColumn = column == columns - 1u;
        for (unsigned n = 1; n <= span; ++n) {
            const unsigned shifted = n + shift;
            if ((k == 1 || lastColumn) && InMonoGroup(1, n, span)) page->TurnOnFiregroupNozzleFromMapOne(bytes, shifted);
            if ((k == 2 || lastColumn) && InMonoGroup(2, n, span)) page->TurnOnFiregroupNozzleFromMapOne(bytes, shifted);
            if ((k == 3 || lastColumn) && InMonoGroup(3, n, span)) page->TurnOnFiregroupNozzleFromMapOne(bytes, shifted);
        }
        if (k >= step) {
            ++nozzle;
            k = 1;
        } else {
            ++k;
        }
    }
}

}  // namespace

int ETestPage::TestFireMonoNozzles(QSwath* swath, unsigned short advance, unsigned char checkPasses,
                                   unsigned long* totalMove, unsigned char count) {
    // Resets the total like the colour routine, but with no early return when there is nothing to
    // fire.
    if (totalMove) *totalMove = 0;
    if (!swath) return 0;
    const uint16_t density = ReadDensity(this);
    int result = AdjustForFirmwareFormFeedFudgeFactor(swath);
    if (result == 1 && m_b2FormFeedFudgeFactor != 0 && totalMove) *totalMove += swath->m_b4VertMoveBeforePrint;
    swath->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + m_b2PrinterVerticalMoveUnits / 15;
    const uint32_t columns = swath->m_b2FiregroupCount;
    bool densityFailed = false;

    // Pushes count solid swaths thinned by SwathDensity. The first uses the head height plus
    // one-fifteenth move, and each later one head height plus advance.
    for (unsigned i = 0; i < count; ++i) {
        Zero(swath);
        for (uint32_t column = 0; column < columns; ++column) {
            // The warning is traced once, but the remaining columns are still tried.
            if (!FillColumn(this, swath, 0, column, density, false, false) && !densityFailed) {
                Trace("[ETestPage] *** WARNING *** Unsupported swath density. No nozzles enabled.");
                Trace("[ETestPage]                 Encountered problem at %d in %s.\n", __LINE__, "etestpage");
                densityFailed = true;
            }
        }
        result = Push(this, swath, totalMove);
        swath->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + advance;
    }

    const unsigned nozzles = m_b2NozzleCountOne;
    for (unsigned pass = 0; pass < checkPasses; ++pass) {
        swath->m_b4VertMoveBeforePrint = m_b2PrinterVerticalMoveUnits;
        // A single head gets one stepped swath over all nozzles. Side-by-side heads get two
        // swaths, nozzles 1..N/2 and N/2+1..N, both marking below the step nozzle.
        if (!m_fSideBySideNozzles) {
            Zero(swath);
            DrawMonoSteps(this, swath, 0, nozzles, false);
            result = Push(this, swath, totalMove);
            swath->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + advance;
        } else {
            Zero(swath);
            DrawMonoSteps(this, swath, 0, nozzles / 2, true);
            result = Push(this, swath, totalMove);
            swath->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + advance;
            Zero(swath);
            DrawMonoSteps(this, swath, nozzles / 2, nozzles, true);
            result = Push(this, swath, totalMove);
            swath->m_b4VertMoveBeforePrint = m_b2MonoHeadHeight + advance;
        }
    }
    // A density failure returns 0 even when every push succeeded.
    return densityFailed ? 0 : result;
}

// ---- K and CMY nozzle test pages -------------------------------------------

int ETestPage::CreateKNozzleTestTestPage() {
    PageSwath page;
    const uint32_t size = m_fSideBySideNozzles ? 384000 : 192000;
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
    int result = 1;
    // Truncated to 8 bits because checkPasses and count are unsigned char, so 300 becomes 44.
    const unsigned char iterations = static_cast<unsigned char>(m_b2Iterations);
    // The nozzle test prints one solid swath, then that many check passes. Mono swaths prints that
    // many solid swaths and no check. Any other type sends an empty page.
    if (m_eTestPageType == ETP_TYPE_K_NOZZLE_TEST)
        result = TestFireMonoNozzles(page.swath, 150, iterations, nullptr, 1);
    else if (m_eTestPageType == ETP_TYPE_MONO_SWATHS)
        result = TestFireMonoNozzles(page.swath, 150, 0, nullptr, iterations);
    // A failed test fire ends without EndPage and EndDoc.
    if (result != 1) return 0;
    if (SendQEndPage() != 1) return 0;
    return SendQEndDoc() == 1;
}

int ETestPage::CreateCMYNozzleTestTestPage() {
    PageSwath page;
    Trace("[ETestPage] Preparing to send QSwath(s).");
    if (!page.Allocate(kColorBufferSize)) {
        Trace("[ETestPage] Unable to allocate buffer for swath data.");
        return 0;
    }
    if (!page.Create(this, true)) {
        Trace("[ETestPage] Unable to create a QSwath object.");
        return 0;
    }
    if (SendQStartDoc() != 1 || SendQStartPage() != 1 || SendQSwathSize(kColorBufferSize) != 1) return 0;
    int result = 1;
    // The CMY nozzle test prints one solid block per colour, then the checks. CMY swaths pushes
    // one swath of all three colours at SwathDensity m_b2Iterations times, with no check.
    if (m_eTestPageType == ETP_TYPE_CMY_NOZZLE_TEST)
        result = TestFireCMYNozzles(page.swath, 150, static_cast<unsigned char>(m_b2Iterations), 1, 1, 1,
                                    nullptr, 1, 0);
    else if (m_eTestPageType == ETP_TYPE_CMY_SWATHS)
        result = TestFireCMYNozzles(page.swath, 150, 0, 1, 1, 1, nullptr, m_b2Iterations, 1);
    // A failed test fire ends without EndPage and EndDoc.
    if (result != 1) return 0;
    if (SendQEndPage() != 1) return 0;
    return SendQEndDoc() == 1;
}

}  // namespace XAVO
