// OstrelPrintModeInfo.cpp - see OstrelPrintModeInfo.h.
#include "OstrelPrintModeInfo.h"

#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <new>

#include "Movement.h"
#include "PrintModeSetups.h"
#include "Printhead.h"
#include "Rotator.h"
#include "XAVO.h"

namespace {
// The section under which the debug properties PrintDirection and UnderfeedAdjustEnabled are read.
const char* const kSwathBuilder = "ESwathBuilder";
}

// The defaults match SetMode's per-page resets (1 pass, carriage 30, segment and swath-offset
// sizes 1), so queries before SetMode see the same values.
OstrelPrintModeInfo::OstrelPrintModeInfo(XAVO::FRAMEWORK* framework)
    : m_pFramework(framework),
      m_pMovement(nullptr),
      m_pDebug(nullptr),
      m_apHead{nullptr, nullptr},
      m_apRotator{nullptr, nullptr},
      m_Descriptor(),
      m_eCompression(tagDOZCompressionType(0)),
      m_eMedia(MT_NOT_SET),
      m_ab2PageWidth{0, 0},
      m_b4PageLines(0),
      m_b4EdgeToEdge(0),
      m_b4DualHead(0),
      m_ab2Alignment{0, 0},
      m_eFamily(PF_OSTREL),
      m_eSubFamily(PSF_NOT_SET),
      m_abUsage{0, 0},
      m_abPasses{1, 1},
      m_ab2Carriage{30, 30},
      m_aeSplit{0, 0},
      m_abDrops{1, 1},
      m_abNozzleTypes{1, 1},
      m_abDirection{0, 0},
      m_abActive{0, 0},
      m_bAdvanceCount(0),
      m_ab4Advance{0, 0},
      m_bSwathTypeCount(0),
      m_abSwathType{0, 0, 0, 0},
      m_bSwathTypeIndex(0),
      m_b2ShingleRange(0),
      m_aaabShingle(),
      m_aaabSecondShingle(),
      m_aabSegmentOrder(),
      m_abSegmentSize{1, 1},
      m_abSegmentIndex{0, 0},
      m_b4OnePass(0),
      m_aab2JobInfo(),
      m_ab2MovementValues{0, 0, 0, 0},
      m_aabSwathOffset(),
      m_abSwathOffsetSize{1, 1},
      m_abSwathOffsetCounter{0, 0},
      m_abSwathOffsetFactor{0, 0},
      m_b2RastersPerShingleGroup(0),
      m_b2MaskSets(0),
      m_ab2PrinterInfo{9600, 4800, 2, 120},
      m_b4PrinterInfo5(3),
      m_ab2Skew{0, 0},
      m_aab2ColourToColour(),
      m_aab2Bidi(),
      m_aasb2ShiftPair(),
      m_b2VerticalAdjust(VERTICAL_ZERO),
      m_bPreviousDirection(1),
      m_b2RememberedMoves(0),
      m_sb4MovementSum(0),
      m_b4Moves(0),
      m_b4BottomLine(0),
      m_b4JumpZone(0),
      m_ab4DataPresent{0, 0},
      m_b4WaitFlag(0),
      m_fRanSetup(0),
      m_ab2E2EFirst{0, 0},
      m_ab2E2ELast{0, 0},
      m_ab2E2ELimit{0, 0},
      m_ab4EdgeValue{0, 0, 0, 0},
      m_ab4E2EAdvance(),
      m_bE2EAdvanceCount(0) {}

// The object deletes the heads and rotators it holds. Heads come from the framework and rotators
// from nothrow new. Deleting a null entry does nothing.
OstrelPrintModeInfo::~OstrelPrintModeInfo() {
    for (int i = 0; i < 2; ++i) {
        delete m_apHead[i];
        delete m_apRotator[i];
    }
}

// Without a framework no head can be created, and SetMode then returns 0.
Printhead* OstrelPrintModeInfo::CreatePrinthead(const char* className) {
    if (!m_pFramework) return nullptr;
    return static_cast<Printhead*>(m_pFramework->CreateObject(className));
}

Rotator* OstrelPrintModeInfo::CreateRotator() { return new (std::nothrow) Rotator8; }

// Any slot other than 0 reads the slot-2 type.
int OstrelPrintModeInfo::SlotType(int slot) const {
    return slot == 0 ? m_Descriptor.eSlot1Type : m_Descriptor.eSlot2Type;
}

// ---- SetMode --------------------------------------------------------------------

int OstrelPrintModeInfo::SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* slotByteWidths,
                                 unsigned short verticalAdjust, unsigned long pageLines,
                                 unsigned long edgeToEdge, tagDOZCompressionType compression,
                                 unsigned long dualHeadPrinting, unsigned char,
                                 unsigned short* alignment, tagDOZMediaType mediaType) {
    // 1. Arguments and per-page resets.
    m_Descriptor = descriptor;
    m_eCompression = compression;
    m_eMedia = mediaType;
    // A null width or alignment array gives 0 for both slots.
    m_ab2PageWidth[0] = slotByteWidths ? slotByteWidths[0] : 0;
    m_ab2PageWidth[1] = slotByteWidths ? slotByteWidths[1] : 0;
    m_b4PageLines = pageLines;
    m_b4EdgeToEdge = edgeToEdge;
    m_b4DualHead = dualHeadPrinting;
    m_ab2Alignment[0] = alignment ? alignment[0] : 0;
    m_ab2Alignment[1] = alignment ? alignment[1] : 0;
    // The swath-type cycle and the remembered direction restart on every page.
    m_bSwathTypeIndex = 0;
    m_bPreviousDirection = 1;
    // Per-head values are reset before the setup runs, so values written by an earlier page's
    // setup do not carry into a mode that leaves them unset.
    for (int h = 0; h < 2; ++h) {
        m_abPasses[h] = 1;
        m_ab2Carriage[h] = 30;
        m_aeSplit[h] = 0;
        m_abDrops[h] = 1;
        m_abNozzleTypes[h] = 1;
        m_abSegmentSize[h] = 1;
        m_aabSegmentOrder[h][0] = 0;
        m_abSegmentIndex[h] = 0;
        m_abSwathOffsetSize[h] = 1;
        m_aabSwathOffset[h][0] = 0;
        m_abSwathOffsetCounter[h] = 0;
    }
    m_b2RastersPerShingleGroup = 0;
    m_b2MaskSets = 0;
    m_ab2PrinterInfo[0] = 9600;
    m_ab2PrinterInfo[1] = 4800;
    m_ab2PrinterInfo[2] = 2;
    m_ab2PrinterInfo[3] = 120;
    m_b4PrinterInfo5 = 3;
    // The local move counter, used when there is no movement model, restarts each page.
    m_b4Moves = 0;

    // 2. Rotators.
    for (int h = 0; h < 2; ++h)
        if (!m_apRotator[h]) m_apRotator[h] = CreateRotator();

    // 3. and 4. Printheads.
    if (!m_apHead[0]) {
        // Heads are created once and kept for later pages. A failed creation returns 0 here, and
        // the next SetMode tries again because the entry is still null.
        m_apHead[0] = CreatePrinthead("BrevandColorPrinthead");
        if (!m_apHead[0]) return 0;
        m_apHead[0]->SetDebugProperties(m_pDebug);
        m_apHead[0]->SetStaggerAmount();
    }
    if (!m_apHead[1]) {
        // The slot-2 head's kind comes from the slot-2 type of the page that first creates it.
        m_apHead[1] = CreatePrinthead(descriptor.eSlot2Type == CT_Kcm ? "BrevandPhotoPrinthead"
                                                                       : "BrevandMonoPrinthead");
        if (!m_apHead[1]) return 0;
        m_apHead[1]->SetDebugProperties(m_pDebug);
        // The stagger is set on the slot-2 head unless that slot holds black.
        if (descriptor.eSlot2Type != CT_K) m_apHead[1]->SetStaggerAmount();
    }

    // 5. The mode's setup routine. A number without one is never produced by
    // the setup object; such a page is refused (it has no advances, so its
    // passes would never move the paper).
    m_fRanSetup = 0;
    const PrintModeSetup* setup = FindPrintModeSetup(descriptor.eCMYKBinaryDescriptor);
    if (!setup) return 0;
    // m_fRanSetup is raised only after RunSetup completes. It stays 0 for a refused mode.
    RunSetup(*setup);
    m_fRanSetup = 1;

    // 6. Shingle range and edge-to-edge.
    CalculateShingleRange();
    // Runs after RunSetup and the shingle range, since it reads their advances, usage and passes.
    if (m_b4EdgeToEdge) SetupEdgeToEdge();

    // 7. Debug print direction.
    if (m_pDebug) {
        unsigned long direction = 0;
        m_pDebug->GetProperty("PrintDirection", &direction, 0UL, kSwathBuilder);
        static const unsigned char kDirections[10][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 2},
                                                         {2, 1}, {1, 0}, {2, 0}, {0, 1}, {0, 2}};
        // Only values 1 through 9 index the table. Any other value keeps the directions set by the
        // setup.
        if (direction >= 1 && direction <= 9) {
            m_abDirection[0] = kDirections[direction][0];
            m_abDirection[1] = kDirections[direction][1];
        }
    }

    // 8. The movement model.
    if (m_pMovement) {
        unsigned long steps[2] = {m_ab4Advance[0], m_ab4Advance[1]};
        unsigned short vres = uint16_t(m_Descriptor.b4Slot1VerticalInputRes);
        // The line factor is vertical input resolution / 600, at least 1; e.g. 1200 gives 2, and
        // 300 gives 0, raised to 1.
        unsigned short factor = uint16_t(vres / 600 ? vres / 600 : 1);
        unsigned short first[2] = {0, 0};
        // The last nozzle index is total height - 1, or 0 for a head of height 0.
        unsigned short last[2] = {
            uint16_t(m_apHead[0]->GetTotalHeadHeight() ? m_apHead[0]->GetTotalHeadHeight() - 1 : 0),
            uint16_t(m_apHead[1]->GetTotalHeadHeight() ? m_apHead[1]->GetTotalHeadHeight() - 1 : 0)};
        long underfeed = CalcUnderfeedAdjustmentFactor();
        // 9600 / vertical input resolution, e.g. 1200 gives 8. A resolution of 0 gives 0 instead
        // of dividing.
        unsigned long k = m_Descriptor.b4Slot1VerticalInputRes
                              ? 9600 / m_Descriptor.b4Slot1VerticalInputRes
                              : 0;
        m_pMovement->InitializeMovement(steps, (unsigned char)m_bAdvanceCount, factor, first, last, underfeed, k);
        // Bottom of the page. Positions are the line under the heads' last
        // nozzle. The passes close in on the page's end line (the zone start),
        // then advance by the bottom step over the mode's closing distance
        // (the third movement value: the bottom step times the passes less
        // one, the travel in which every line under the heads gets its
        // remaining passes) before the final 1-line moves. A bottom limit
        // equal to the zone start would leave no closing distance: what is
        // still under the heads at the page end would be finished by 1-line
        // moves alone. A page of unknown length (0 lines) has no bottom
        // handling.
        const unsigned long zoneStart = pageLines;
        // For example, 6000 page lines with a third movement value of 96 gives a bottom limit of
        // 6096.
        const unsigned long bottomLimit = pageLines ? pageLines + m_ab2MovementValues[2] : 0;
        unsigned short bottom[1] = {m_ab2MovementValues[0]};
        m_pMovement->InitializeBOPMovement(bottom, (unsigned char)m_ab2MovementValues[1],
                                           (unsigned long)m_ab2MovementValues[2],
                                           (unsigned char)m_ab2MovementValues[3], zoneStart, bottomLimit);
        if (m_b4EdgeToEdge) {
            unsigned short pairA[2] = {0, 0}, pairB[2] = {last[0], last[1]};
            unsigned short e2eFirst[2] = {m_ab2E2EFirst[0], m_ab2E2EFirst[1]};
            unsigned short e2eLast[2] = {m_ab2E2ELimit[0], m_ab2E2ELimit[1]};
            unsigned short steps16[16];
            // E2E advances are cut to 16 bits. The same list and count serve as both the middle
            // steps and the top steps.
            for (int i = 0; i < 16; ++i) steps16[i] = uint16_t(m_ab4E2EAdvance[i]);
            m_pMovement->InitializeE2EMovement(m_ab4EdgeValue[0], m_ab4EdgeValue[1], m_ab4EdgeValue[2],
                                               m_ab4EdgeValue[3], pairA, pairB, (unsigned char)m_bE2EAdvanceCount,
                                               steps16, e2eFirst, e2eLast, (unsigned char)m_bE2EAdvanceCount,
                                               steps16);
        }
        // This becomes the baseline TestPrintDirection compares against when deciding whether the
        // paper has moved.
        m_b2RememberedMoves = GetMovesThisPage();
    }

    // 9. The heads.
    for (int h = 0; h < 2; ++h) {
        // Both heads exist here, because SetMode returned earlier if either could not be created.
        Printhead* head = m_apHead[h];
        head->InitializePrinthead(m_abUsage[h], 0, m_ab2Carriage[h], m_abPasses[h],
                                  tagQueueSplitType(m_aeSplit[h]));
        head->AssignRotator(m_apRotator[h]);
        // A head counts as active exactly when the setup gave it nonzero usage.
        m_abActive[h] = m_abUsage[h] != 0 ? 1 : 0;
        head->SetInUse(m_abActive[h]);
        head->SetDrops(m_abDrops[h]);
        head->SetNumNozzleTypes(m_abNozzleTypes[h]);
    }

    // 10. Vertical adjustment.
    unsigned short v = verticalAdjust;
    // With both heads active and black in slot 2, the adjustment drops by 4 without going below 0,
    // e.g. 10 becomes 6 and 3 becomes 0.
    if (m_abActive[0] && m_abActive[1] && descriptor.eSlot2Type == CT_K) v = v > 3 ? v - 4 : 0;
    SetVerticalAdjust(v);

    // 11. Nozzle windows.
    SetupAlignment();
    // Returns 1 only when a setup routine was found and run.
    return 1;
}

void OstrelPrintModeInfo::RunSetup(const PrintModeSetup& s) {
    // 1. Advances from the named head's total height.
    Printhead* named = s.advanceHead == PrintModeSetup::BLACK ? m_apHead[1] : m_apHead[0];
    unsigned long h = named ? named->GetTotalHeadHeight() : 0;
    m_bAdvanceCount = s.advanceCount;
    for (int i = 0; i < 2; ++i) m_ab4Advance[i] = 0;
    // Each advance is (height >> shift) + signed offset, e.g. height 320, shift 1, offset -4 gives
    // 156.
    for (int i = 0; i < s.advanceCount; ++i)
        m_ab4Advance[i] = (unsigned long)((long)(h >> s.advanceShift) + s.advanceOffset[i]);

    // 2. Lists and head values.
    m_bSwathTypeCount = s.swathTypeCount;
    for (int i = 0; i < s.swathTypeCount; ++i) m_abSwathType[i] = s.swathTypes[i];
    const uint32_t sf = uint32_t(m_eSubFamily);
    // Sub-families in this list get carriage 20 instead of 30, but only when the setup's carriage
    // is 0.
    const bool slowCarriage = sf == 14 || sf == 15 || sf == 30 || sf == 31 || sf == 32 || sf == 33 ||
                              sf == 41;
    for (int hd = 0; hd < 2; ++hd) {
        m_abPasses[hd] = s.passes[hd];
        m_ab2Carriage[hd] = s.carriage ? s.carriage : (slowCarriage ? 20 : 30);
        m_abUsage[hd] = s.usage[hd];
        m_abDrops[hd] = 1;
        m_abNozzleTypes[hd] = s.nozzleTypes[hd];
        m_aeSplit[hd] = s.split[hd];
    }
    m_abDirection[0] = 0;
    // Head 2's direction keeps its earlier value unless the setup asks for it to be reset.
    if (s.setsHead2Direction) m_abDirection[1] = 0;
    m_b4OnePass = s.onePass;

    // 3. Initial shingle range.
    m_b2ShingleRange = uint16_t(m_ab4Advance[0] + (s.advanceCount > 1 ? m_ab4Advance[1] : 0));

    // 4. Job information.
    unsigned int multiplier1 = s.multiplier[0];
    // Descriptors 149 and 150 override the setup's slot-1 multiplier with 2.
    if (m_Descriptor.eCMYKBinaryDescriptor == 149 || m_Descriptor.eCMYKBinaryDescriptor == 150)
        multiplier1 = 2;
    SetupJobInformation(0, &m_ab2PageWidth[0], multiplier1);
    SetupJobInformation(1, &m_ab2PageWidth[1], s.multiplier[1]);

    // 5. Shingle modes, movement values, segment orders.
    if (s.shingleHead1[0])
        for (int c = 0; c < 3; ++c) m_aaabShingle[0][c][0] = s.shingleHead1[c];
    // H2_FIRST_TWO gives colours 0 and 1 both direction entries from the first two values.
    // H2_THREE sets one direction-0 entry per colour.
    if (s.shingleHead2Kind == PrintModeSetup::H2_FIRST_TWO) {
        for (int c = 0; c < 2; ++c) {
            m_aaabShingle[1][c][0] = s.shingleHead2[0];
            m_aaabShingle[1][c][1] = s.shingleHead2[1];
        }
    } else if (s.shingleHead2Kind == PrintModeSetup::H2_THREE) {
        for (int c = 0; c < 3; ++c) m_aaabShingle[1][c][0] = s.shingleHead2[c];
    }
    for (int i = 0; i < 4; ++i) m_ab2MovementValues[i] = s.movement[i];
    for (int hd = 0; hd < 2; ++hd) {
        // A segment size of 0 keeps SetMode's default: size 1 with order {0}.
        if (s.segmentSize[hd] == 0) continue;
        m_abSegmentSize[hd] = s.segmentSize[hd];
        for (int i = 0; i < s.segmentSize[hd]; ++i) m_aabSegmentOrder[hd][i] = s.segments[hd][i];
    }
    if (s.swathOffsets) {
        static const signed char kOffsets[8] = {0, 0, 1, 1, 2, 2, 3, 3};
        // swathOffsets is the number of slots, starting at slot 1, that receive the 8-entry offset
        // pattern.
        for (int slot = 0; slot < s.swathOffsets; ++slot) {
            memcpy(m_aabSwathOffset[slot], kOffsets, 8);
            m_abSwathOffsetSize[slot] = 8;
        }
        m_b2RastersPerShingleGroup = 16;
        m_b2MaskSets = 4;
    }
}

void OstrelPrintModeInfo::SetupJobInformation(int slot, unsigned short* pageWidth,
                                              unsigned int multiplier) {
    unsigned short* ji = m_aab2JobInfo[slot];
    const uint32_t hIn = slot == 0 ? m_Descriptor.b4Slot1HorizontalInputRes
                                   : m_Descriptor.b4Slot2HorizontalInputRes;
    const uint32_t vIn = slot == 0 ? m_Descriptor.b4Slot1VerticalInputRes
                                   : m_Descriptor.b4Slot2VerticalInputRes;
    const uint32_t hRes = slot == 0 ? m_Descriptor.b4Slot1HorizontalRes
                                    : m_Descriptor.b4Slot2HorizontalRes;
    ji[JI_BITS] = 8;
    // The base resolution is 300 times the multiplier, e.g. 2 gives 600.
    ji[JI_BASE_RES] = uint16_t(300 * multiplier);
    ji[JI_600] = 600;
    // The ratio is horizontal input resolution / base resolution, e.g. 1200/600 = 2. It is 0 when
    // the base is 0.
    unsigned int ratio = ji[JI_BASE_RES] ? hIn / ji[JI_BASE_RES] : 0;
    unsigned int width = *pageWidth;
    ji[JI_WIDTH] = uint16_t(width);
    if (slot == 1 && m_aeSplit[1] == 1) {
        // The line is split by columns into two queues, one half each; the
        // swath builder gives each half the line's bytes / 2 rounded up (the
        // pixel groups alternate between the halves), so the width a queue
        // stores is rounded up too: rounded down, the last byte of each half
        // of a line of an odd number of bytes was never stored.
        ratio /= 2;
        // For example, a 101-byte line stores 51 per queue, and the ratio is halved.
        ji[JI_WIDTH] = uint16_t((width + 1) / 2);
    }
    if (ratio != 0) {
        // The width is rounded up to a multiple of the ratio and written back to the caller, e.g.
        // 101 with ratio 2 gives 102. JI_WIDTH keeps the value set above.
        width = (width + ratio - 1) / ratio * ratio;
        *pageWidth = uint16_t(width);
    } else {
        ratio = 1;
    }
    ji[JI_RATIO] = uint16_t(ratio);
    // The rounded width divided by the ratio, e.g. 102 / 2 = 51.
    ji[JI_WIDTH_UNITS] = uint16_t(width / ratio);
    ji[JI_H_INPUT] = uint16_t(hIn);
    ji[JI_V_INPUT] = uint16_t(vIn);
    ji[JI_V_INPUT2] = uint16_t(vIn);
    ji[JI_H_RES] = uint16_t(hRes);
    // Dot spacing is 4800 / horizontal input resolution, doubled for black, e.g. 1200 gives 4, or
    // 8 in a black slot.
    unsigned int spacing = hIn ? 4800 / hIn : 0;
    if (SlotType(slot) == CT_K) spacing *= 2;
    ji[JI_DOT_SPACING] = uint16_t(spacing);
}

void OstrelPrintModeInfo::CalculateShingleRange() {
    const unsigned n = m_bSwathTypeCount;
    // With no swath types or no advances, the range is just the first advance.
    if (n == 0 || m_bAdvanceCount == 0) {
        m_b2ShingleRange = uint16_t(m_ab4Advance[0]);
        return;
    }
    unsigned longest = 0, count = 0;
    // The type list is walked twice, so a run of type-0 entries wrapping from the end to the start
    // counts whole; e.g. {0,0,1,0} gives a longest run of 3.
    for (unsigned i = 0; i < 2 * n; ++i) {
        if (m_abSwathType[i % n] == 0) {
            ++count;
        } else if (count > longest) {
            longest = count;
            count = 0;
        }
    }
    // The run length is capped at the list length, since a list of all zeros counts up to 2n.
    unsigned r = std::min(std::max(longest, count), n);
    if (r > 1) {
        unsigned long sum = 0;
        // Sums r advances, cycling through the list, e.g. r = 3 with advances {10, 12} gives 10 +
        // 12 + 10 = 32.
        for (unsigned i = 0; i < r; ++i) sum += m_ab4Advance[i % m_bAdvanceCount];
        m_b2ShingleRange = uint16_t(sum);
    } else {
        m_b2ShingleRange = uint16_t(m_ab4Advance[0]);
    }
}

void OstrelPrintModeInfo::SetupEdgeToEdge() {
    const bool slot2Black = m_Descriptor.eSlot2Type == CT_K;
    // Slot 2 is the reference only when it holds black and it is the only head in use.
    const int reference = (slot2Black && m_abUsage[1] && !m_abUsage[0]) ? 1 : 0;
    // The factor is 4 when black slot 2 is in use, otherwise 2. It multiplies the advance count
    // below.
    const unsigned factor = (slot2Black && m_abUsage[1]) ? 4 : 2;
    const uint32_t vIn = reference == 0 ? m_Descriptor.b4Slot1VerticalInputRes
                                        : m_Descriptor.b4Slot2VerticalInputRes;
    // Lines per 600-dpi row, at least 1, e.g. 1200 gives 2.
    const unsigned long r = std::max<uint32_t>(1, vIn / 600);
    for (int h = 0; h < 2; ++h) {
        unsigned short total = m_apHead[h]->GetTotalHeadHeight();
        m_ab2E2EFirst[h] = 0;
        m_ab2E2ELast[h] = uint16_t(total ? total - 1 : 0);
        // The limit is total height - 81, e.g. 336 gives 255. Heads of 81 nozzles or fewer get 0.
        m_ab2E2ELimit[h] = uint16_t(total > 81 ? total - 81 : 0);
    }
    // The first two values scale with r, e.g. r = 2 gives 208 and 528. The last two count back
    // from the page end and stop at 0.
    m_ab4EdgeValue[0] = r * 104;
    m_ab4EdgeValue[1] = r * 264;
    m_ab4EdgeValue[2] = m_b4PageLines > r * 600 ? m_b4PageLines - r * 600 : 0;
    m_ab4EdgeValue[3] = m_b4PageLines > r * 360 ? m_b4PageLines - r * 360 : 0;
    // The E2E list starts as a copy of the normal advances and is kept unless every shorter step
    // below fits.
    m_bE2EAdvanceCount = m_bAdvanceCount;
    for (int i = 0; i < m_bAdvanceCount; ++i) m_ab4E2EAdvance[i] = m_ab4Advance[i];
    // A head printing more than one pass spreads the gap between its
    // edge-to-edge window and the largest advance over more, smaller steps.
    unsigned long largest = std::max(m_ab4Advance[0], m_ab4Advance[1]);
    unsigned long window = (unsigned long)(m_ab2E2ELimit[reference] + 1) * r;
    if (m_abPasses[reference] > 1 && m_bAdvanceCount > 0 && window > largest) {
        // The count is capped at 16, the size of the step arrays.
        unsigned count = std::min<unsigned>(m_bAdvanceCount * factor, 16);
        unsigned long gap = window - largest;
        // For example: window (255 + 1) * 2 = 512, largest advance 156, gap 356, count 4 gives a
        // step of 89.
        unsigned long step = gap / count;
        // Each entry is cut so that every line of the top of the page gets
        // all its passes:
        // - to at most the advance it stands for, and to what the window
        //   leaves after the movement's first move (a step plus 80 nozzle
        //   rows) divided by the passes: a longer step gives the top lines
        //   fewer passes than their shingle masks, whose other passes' dots
        //   are then never printed;
        // - down to that advance's remainder modulo the raster lines per
        //   nozzle row (the movement's line factor): the remainder moves the
        //   nozzles onto the other lines from pass to pass, and steps that
        //   were all multiples of the factor printed only every factor-th
        //   line of the top of the page.
        const uint32_t vres = m_Descriptor.b4Slot1VerticalInputRes;
        const unsigned long lineFactor = vres / 600 ? vres / 600 : 1;
        const unsigned long reach =
            window > 80 * lineFactor ? (window - 80 * lineFactor) / m_abPasses[reference] : 0;
        bool fits = step > 0;
        unsigned long steps[16] = {};
        for (unsigned i = 0; fits && i < count; ++i) {
            const unsigned long advance = m_ab4Advance[i % m_bAdvanceCount];
            const unsigned long most = std::min(std::min(step, advance), reach);
            // In the example, most = min(89, 156, 88) = 88 and down = (0 + 2 - 0) % 2 = 0, so the
            // entry is 88.
            const unsigned long down = (most % lineFactor + lineFactor - advance % lineFactor) % lineFactor;
            // If any entry cuts to nothing, the whole new list is discarded and the normal
            // advances remain.
            fits = most > down;
            steps[i] = fits ? most - down : 0;
        }
        if (fits) {
            for (unsigned i = 0; i < count; ++i) m_ab4E2EAdvance[i] = steps[i];
            m_bE2EAdvanceCount = uint8_t(count);
        }
    }
}

void OstrelPrintModeInfo::SetupAlignment() {
    // Windows are set only when both heads are active. Otherwise the heads keep their earlier
    // values.
    if (m_abActive[0] != 1 || m_abActive[1] != 1) return;
    Printhead* h1 = m_apHead[0];
    Printhead* h2 = m_apHead[1];
    const unsigned short sixth = m_aab2JobInfo[0][JI_600];
    // Raster lines per nozzle row from slot 1's job info, e.g. 1200 / 600 = 2. It converts
    // leftover nozzle rows into a head's own vertical adjustment.
    const int r = sixth ? m_aab2JobInfo[0][JI_V_INPUT2] / sixth : 0;
    const int t1 = h1->GetTotalHeadHeight(), c1 = h1->GetCurrentHeadSize();
    const int t2 = h2->GetTotalHeadHeight(), c2 = h2->GetCurrentHeadSize();
    // The window is centred using head 1's margin, applied to both heads; e.g. t1 = 336 and c1 =
    // 320 give margin 8, a1 = 8, b1 = 327.
    const int margin = (t1 - c1) / 2;
    int a1 = t1 - c1 - margin, b1 = t1 - margin - 1;
    int a2 = t2 - c2 - margin, b2 = t2 - margin - 1;
    int move1 = 0, move2 = 0;  // signed: positive is down
    int v = m_b2VerticalAdjust;
    // Below zero, the difference is split: head 1 moves down by the rounded-up half and head 2 up
    // by the rest. What exceeds head 1's room passes to head 2, and what exceeds head 2's top
    // margin becomes head 1's vertical adjustment in lines.
    if (v < VERTICAL_ZERO) {
        int d = VERTICAL_ZERO - v;
        int p = (d + 1) / 2, q = d / 2;
        int room1 = t1 - 1 - b1;
        if (p > room1) {
            q += p - room1;
            p = room1;
        }
        int up2 = q;
        if (q > a2) {
            up2 = a2;
            h1->SetVerticalAdjust(uint16_t((q - a2) * r));
        }
        move1 = p;
        move2 = -up2;
    } else if (v > VERTICAL_ZERO) {
        // The clamp is stored back too, so later reads see VERTICAL_MAX.
        if (v > VERTICAL_MAX) {
            v = VERTICAL_MAX;
            m_b2VerticalAdjust = VERTICAL_MAX;
        }
        int d = v - VERTICAL_ZERO;
        int q = d / 2, p = (d + 1) / 2;
        if (q > a1) {
            p += q - a1;
            q = a1;
        }
        int room2 = t2 - 1 - b2;
        int down2 = p;
        if (p > room2) {
            down2 = room2;
            h2->SetVerticalAdjust(uint16_t((p - room2) * r));
        }
        move1 = -q;
        move2 = down2;
    }
    a1 += move1;
    b1 += move1;
    a2 += move2;
    b2 += move2;
    unsigned long stagger1[3] = {0, 0, 0}, stagger2[3] = {0, 0, 0};
    h1->GetStaggerAmount(stagger1);
    // Head 2's stagger is read only for a Kcm slot type. Otherwise it stays zero.
    if (m_Descriptor.eSlot2Type == CT_Kcm) h2->GetStaggerAmount(stagger2);
    for (unsigned char k = 0; k < 3; ++k) {
        // Each colour's window is narrowed at both ends by that colour's stagger.
        h1->SetMinNozzleForTheMode(k, uint16_t(a1 + long(stagger1[k])));
        h1->SetMaxNozzleForTheMode(k, uint16_t(b1 - long(stagger1[k])));
        h2->SetMinNozzleForTheMode(k, uint16_t(a2 + long(stagger2[k])));
        h2->SetMaxNozzleForTheMode(k, uint16_t(b2 - long(stagger2[k])));
    }
    h1->SetMinNozzle(uint16_t(a1));
    h1->SetMaxNozzle(uint16_t(b1));
    h2->SetMinNozzle(uint16_t(a2));
    h2->SetMaxNozzle(uint16_t(b2));
    // The signed shift of each window is passed on: positive moves down, negative up.
    h1->SetNozzleAdjustAmount(short(move1));
    h2->SetNozzleAdjustAmount(short(move2));
}

// ---- Queries ----------------------------------------------------------------------

void OstrelPrintModeInfo::SetSkewAdjust(tagDOZCartridgeLocationType slot, unsigned short skew) {
    if (slot == CL_SLOT1 || slot == CL_SLOT2) m_ab2Skew[slot] = skew;
}

void OstrelPrintModeInfo::GetJobInfo(JobInfo* perSlot) {
    // perSlot must hold two entries, one per slot.
    if (!perSlot) return;
    for (int s = 0; s < 2; ++s) {
        const unsigned short* ji = m_aab2JobInfo[s];
        JobInfo& out = perSlot[s];
        // Output lines per input line: the rasters reach the swath builder at
        // the mode's vertical input resolution (the colour conversion has
        // repeated each page line as the mode needs), so the quotient of the
        // two vertical input fields is 1. The base resolution (300 x the job
        // multiplier) is a horizontal value: as the divisor it would repeat
        // every line once more and stretch the page.
        out.b4OutputResolution = ji[JI_V_INPUT2];
        out.b4InputResolution = ji[JI_V_INPUT];
        out.b4NozzleResolution = ji[JI_600];
        out.b2HorizontalResolution = ji[JI_H_RES];
        out.b4SwathWidthBytes = ji[JI_WIDTH];
        out.b2GuardBytes = ji[JI_BITS];
        out.b2Divisor = ji[JI_RATIO];
        out.b2SwathNozzleByteSize = ji[JI_WIDTH_UNITS];
        out.b2FadeResolution = ji[JI_DOT_SPACING];
    }
}

void OstrelPrintModeInfo::GetPrinterInfo(PrinterInfo* info) {
    if (!info) return;
    // 9600 movement units per inch; two printheads; mono pixels split in
    // groups of 2; a swath buffer holds 120 bytes (three colours of 40-byte
    // fire groups) per byte of split scratch.
    info->b4MovementUnits = m_ab2PrinterInfo[0];
    // Both the head count and the pixel group size are taken from entry 2.
    info->b4NumberOfPrintheads = m_ab2PrinterInfo[2];
    info->b4PixelGroupSize = m_ab2PrinterInfo[2];
    info->b4SwathSizeMultiplier = m_ab2PrinterInfo[3];
}

void OstrelPrintModeInfo::SetAlignmentAdjust(unsigned short (*colourToColour)[3],
                                             unsigned short (*bidi)[3], unsigned long* out) {
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 3; ++c) {
            m_aab2ColourToColour[s][c] = colourToColour ? colourToColour[s][c] : 0;
            m_aab2Bidi[s][c] = bidi ? bidi[s][c] : 0;
        }
    // out is always zeroed. Only slot 1's colour-to-colour values feed the shift pairs, for
    // colours 1 and 2.
    if (out) out[0] = out[1] = 0;
    Color2ColorAdjustment(m_aab2ColourToColour[0], 1);
    Color2ColorAdjustment(m_aab2ColourToColour[0], 2);
}

void OstrelPrintModeInfo::Color2ColorAdjustment(const unsigned short* v, int k) {
    // The signed 16-bit difference from colour 0, e.g. v[k] = 3 and v[0] = 5 give 0xFFFE, read as
    // -2.
    int d = (k == 1 || k == 2) ? int(int16_t(uint16_t(v[k] - v[0]))) : 0;
    const int s = d < 0 ? -1 : 1;
    const int a = d < 0 ? -d : d;
    int u = 1, q = 1, m = 0, e = 0;
    // The slot-1 horizontal resolution chooses divisor u, split q, and whether m (set pair) and e
    // (clear pair) add one step toward d's sign. At 300, d becomes 0.
    switch (m_Descriptor.b4Slot1HorizontalRes) {
        case 300:
            d = 0;
            break;
        case 600:
            u = 16;
            // For example, a = 21 gives remainder 5, so e = 1 and m = 0. With d = 21, c = 1, t = 1
            // and w = 2.
            e = a % 16 >= 5 ? 1 : 0;
            m = a % 16 >= 12 ? 1 : 0;
            break;
        case 1200: {
            u = 8;
            q = 2;
            int r = a % 8;
            if (r >= 3 && r <= 5 && m_abDirection[0] != 0) {
                m = 0;
                e = 1;
            } else if (r >= 6 || (r >= 3 && r <= 5 && a != 3)) {
                m = 1;
                e = 1;
            }
            break;
        }
        case 2400: {
            u = 4;
            q = 4;
            int r = a % 4;
            if (r == 2 && m_abDirection[0] != 0) {
                e = 1;
            } else if (r >= 2) {
                m = 1;
                e = 1;
            }
            break;
        }
        case 4800:
            u = 2;
            q = 8;
            if (a & 2) d = ((d - 1) / 2) % 2 != 0 ? d + 1 : d - 1;
            break;
        default:
            break;
    }
    const int c = d / u;
    const int t = c + s * m;
    const int w = c + s * e;
    // Other k values return here without writing any pair.
    if (k != 1 && k != 2) return;
    short* set = m_aasb2ShiftPair[k - 1][1];
    short* clear = m_aasb2ShiftPair[k - 1][0];
    // Continuing the example with q = 1: the set pair becomes {0, -1} and the clear pair {0, 2}.
    set[0] = short(-(t % q));
    set[1] = short(-(t / q));
    clear[0] = short(w % q);
    clear[1] = short(w / q);
}

void OstrelPrintModeInfo::GetPrintheads(Printhead** heads) {
    if (!heads) return;
    heads[0] = m_apHead[0];
    heads[1] = m_apHead[1];
}

unsigned char OstrelPrintModeInfo::GetShingleMode(unsigned char head, unsigned char colour,
                                                  unsigned long direction) {
    // Out-of-range head or colour gives 0. Direction 1 reads the second entry, and any other value
    // the first.
    if (head > 1 || colour > 2) return 0;
    return m_aaabShingle[head][colour][direction == 1 ? 1 : 0];
}

unsigned char OstrelPrintModeInfo::GetSecondShingleMode(unsigned char head, unsigned char colour,
                                                        unsigned long direction) {
    if (head > 1 || colour > 2) return 0;
    return m_aaabSecondShingle[head][colour][direction == 1 ? 1 : 0];
}

unsigned char* OstrelPrintModeInfo::GetSegmentOrderArray(unsigned char head) {
    // Returns null for any head other than 0 or 1.
    return head < 2 ? m_aabSegmentOrder[head] : nullptr;
}

unsigned char OstrelPrintModeInfo::GetSegmentOrderSize(unsigned char head) {
    return head < 2 ? m_abSegmentSize[head] : 0;
}

unsigned short OstrelPrintModeInfo::GetMovesThisPage() {
    // Uses the model's count when there is a model, otherwise the local counter cut to 16 bits.
    return m_pMovement ? m_pMovement->GetMovesThisPage() : uint16_t(m_b4Moves);
}

long OstrelPrintModeInfo::GetVerticalMovement(long extra) {
    long advance = 0;
    // Edge-to-edge with a model takes both the advance and each head's nozzle window from the
    // model. Without a model, it cycles the E2E list and leaves windows unchanged.
    if (m_b4EdgeToEdge) {
        if (m_pMovement) {
            advance = m_pMovement->GetVerticalMovementE2E(extra);
            for (int h = 0; h < 2; ++h) {
                if (!m_apHead[h]) continue;
                const tagDOZCartridgeLocationType slot = tagDOZCartridgeLocationType(h);
                m_apHead[h]->SetMinNozzle(m_pMovement->GetMinNozzle(slot));
                m_apHead[h]->SetMaxNozzle(m_pMovement->GetMaxNozzle(slot));
            }
        } else {
            advance = long(m_bE2EAdvanceCount ? m_ab4E2EAdvance[m_b4Moves % m_bE2EAdvanceCount] : 0);
        }
    } else {
        advance = m_pMovement ? m_pMovement->GetVerticalMovement(extra)
                              : long(m_bAdvanceCount ? m_ab4Advance[m_b4Moves % m_bAdvanceCount] : 0);
        for (int h = 0; h < 2; ++h) {
            Printhead* head = m_apHead[h];
            if (!head) continue;
            // Each window widens to the union of its three colour windows, e.g. 8..327, 10..325
            // and 12..323 give 8..327.
            unsigned short lo = head->GetMinNozzleForTheMode(0), hi = head->GetMaxNozzleForTheMode(0);
            for (unsigned char k = 1; k < 3; ++k) {
                lo = std::min(lo, head->GetMinNozzleForTheMode(k));
                hi = std::max(hi, head->GetMaxNozzleForTheMode(k));
            }
            // Every pass of this family's modes has half-head code 0: the
            // window stays whole.
            head->SetMinNozzle(lo);
            head->SetMaxNozzle(hi);
        }
    }
    // The counter advances on every path. The stored sum's low bit selects queues in mode 127.
    ++m_b4Moves;
    m_sb4MovementSum = advance + extra;
    return advance;
}

int OstrelPrintModeInfo::OneHeadPrinting(tagDOZCartridgeLocationType slot) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
    // Returns 1 when the other head's usage is 0. With both usages 0, both slots answer 1.
    return m_abUsage[slot] == m_abUsage[0] + m_abUsage[1] ? 1 : 0;
}

tagDOZCartridgeLocationType OstrelPrintModeInfo::GetSwathTypeToBuild() {
    if (m_bSwathTypeCount == 0) return CL_SLOT1;
    // Cycles through the setup's list. An empty list always gives slot 1.
    return tagDOZCartridgeLocationType(m_abSwathType[m_bSwathTypeIndex % m_bSwathTypeCount]);
}

void OstrelPrintModeInfo::IncrementSwathTypeToBuild() {
    ++m_bSwathTypeIndex;
    // Wraps at the count. With an empty list the index stays 0.
    if (m_bSwathTypeIndex >= m_bSwathTypeCount) m_bSwathTypeIndex = 0;
}

unsigned char OstrelPrintModeInfo::GetCurrentSegmentNumber(tagDOZCartridgeLocationType slot) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
    // A size of 0 is treated as 1.
    unsigned size = m_abSegmentSize[slot] ? m_abSegmentSize[slot] : 1;
    return m_aabSegmentOrder[slot][m_abSegmentIndex[slot] % size];
}

void OstrelPrintModeInfo::IncrementSegment(tagDOZCartridgeLocationType slot, unsigned char n) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return;
    unsigned size = m_abSegmentSize[slot] ? m_abSegmentSize[slot] : 1;
    // Advances modulo the size, e.g. size 4, index 3 and n = 2 give 1.
    m_abSegmentIndex[slot] = uint8_t((m_abSegmentIndex[slot] + n) % size);
}

void OstrelPrintModeInfo::SetCurrentSegment(tagDOZCartridgeLocationType slot, unsigned char n) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return;
    unsigned size = m_abSegmentSize[slot] ? m_abSegmentSize[slot] : 1;
    m_abSegmentIndex[slot] = uint8_t(n % size);
}

int OstrelPrintModeInfo::NotOKForHeadToWait(tagDOZCartridgeLocationType, unsigned short lines) {
    m_b4WaitFlag = 0;
    // Always clears the wait flag, then returns 1 when fewer lines than the shingle range remain.
    return lines < m_b2ShingleRange ? 1 : 0;
}

unsigned char OstrelPrintModeInfo::GetDirectionType(tagDOZCartridgeLocationType slot) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
    return m_abDirection[slot];
}

tagPrintDirection OstrelPrintModeInfo::TestPrintDirection(tagDOZCartridgeLocationType slot,
                                                          unsigned long flag) {
    // Any slot other than CL_SLOT2 uses head 1's direction setting.
    unsigned char value = (slot == CL_SLOT2) ? m_abDirection[1] : m_abDirection[0];
    unsigned char result;
    // Values 1 and 2 fix the direction. Otherwise it alternates, except that it repeats the
    // previous direction when flag is set and no move has happened since the last
    // GetPrintDirection.
    if (value == 1)
        result = 1;
    else if (value == 2)
        result = 0;
    else if (flag && GetMovesThisPage() == m_b2RememberedMoves)
        result = m_bPreviousDirection;
    else
        result = m_bPreviousDirection ? 0 : 1;
    m_bPreviousDirection = result;
    return tagPrintDirection(result);
}

tagPrintDirection OstrelPrintModeInfo::GetPrintDirection(tagDOZCartridgeLocationType slot,
                                                         unsigned long flag) {
    // Moves are sampled before the test and stored after it, so the next test compares against
    // this call's count.
    unsigned short moves = GetMovesThisPage();
    tagPrintDirection direction = TestPrintDirection(slot, flag);
    m_b2RememberedMoves = moves;
    return direction;
}

unsigned long OstrelPrintModeInfo::CalculateSwathStart(Printhead* head, unsigned char n) {
    if (!head) return 0;
    int slot = head->GetSlotType() == CL_SLOT2 ? 1 : 0;
    const unsigned short* ji = m_aab2JobInfo[slot];
    // For example, width units 51 plus 2 * 8 gives 67; 67 * n 2 * fire-group bytes 40 * 8 = 42880.
    return (unsigned long)(ji[JI_WIDTH_UNITS] + 2u * ji[JI_BITS]) * n * head->GetFiregroupByteSize() * 8;
}

short OstrelPrintModeInfo::AdjustRLN(unsigned char colour, tagDOZCartridgeLocationType slot) {
    const int mode = m_Descriptor.eCMYKBinaryDescriptor;
    // Colour 0 of a black slot returns -1, except in modes 122 and 126.
    if ((slot == CL_SLOT1 || slot == CL_SLOT2) && SlotType(slot) == CT_K && colour == 0 &&
        mode != 122 && mode != 126)
        return -1;
    return 0;
}

unsigned char OstrelPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short line,
                                                           unsigned char colour) {
    if (!head) return 0;
    // The colour's first queue is queues per colour times the colour.
    unsigned q = unsigned(head->GetNumberOfQueuesPerColor()) * colour;
    int slot = head->GetSlotType() == CL_SLOT2 ? 1 : 0;
    if (SlotType(slot) != CT_K) return uint8_t(q);
    const int mode = m_Descriptor.eCMYKBinaryDescriptor;
    if (mode == 122 || mode == 123 || mode == 126 || mode == 128 || mode == 131) return uint8_t(q);
    if (mode == 127) {
        // In mode 127, an odd movement sum keeps q. An even sum maps q 1 to 0 and any other q to
        // 1.
        if (m_sb4MovementSum & 1) return uint8_t(q);
        return q == 1 ? 0 : 1;
    }
    // Skew 5 to 11, or lines before 160, keep q. Otherwise q 0 becomes 1 and any other q becomes
    // 0.
    if ((m_ab2Skew[slot] >= 5 && m_ab2Skew[slot] <= 11) || line < 160) return uint8_t(q);
    return q == 0 ? 1 : 0;
}

unsigned char OstrelPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short line,
                                                           unsigned char colour, unsigned short n) {
    // n = 2 adds one to the queue number, and any other n adds nothing.
    return uint8_t(GetColorLayerQueueNumber(head, line, colour) + (n == 2 ? 1 : 0));
}

unsigned char OstrelPrintModeInfo::CalculateHorizontalShift(unsigned char column,
                                                           unsigned char k, unsigned short line,
                                                           short* shift,
                                                           tagDOZCartridgeLocationType slot) {
    // Without a shift pointer, or for another slot, the column is returned unchanged.
    if (!shift || (slot != CL_SLOT1 && slot != CL_SLOT2)) return column;
    const int mode = m_Descriptor.eCMYKBinaryDescriptor;
    const int type = SlotType(slot);
    const unsigned short skew = m_ab2Skew[slot];
    unsigned char result = column;
    if (type == CT_CMY && k != 0) {
        // The job ratio R is the column cycle, with 0 treated as 1.
        int R = m_aab2JobInfo[slot][JI_RATIO] ? m_aab2JobInfo[slot][JI_RATIO] : 1;
        if (k == 1 || k == 2) {
            // The pair is chosen by the previous direction. Its first entry rotates the column and
            // its second adds to the whole shift; e.g. R = 2, p = 1 and column 0 give column 1 and
            // shift + 1.
            const short* pair = m_aasb2ShiftPair[k - 1][m_bPreviousDirection ? 1 : 0];
            int p = pair[0], b = pair[1];
            result = uint8_t(((R - p) + column) % R);
            if (p > 0 && result > column) *shift = short(*shift + 1);
            if (p < 0 && result < column) *shift = short(*shift - 1);
            *shift = short(*shift + b);
        } else {
            // Colours beyond 2 keep their column modulo R.
            result = uint8_t((R + column) % R);
        }
    }
    if (type == CT_K) {
        if (mode == 122 || mode == 126) return result;
        if (skew < 5 && k == 1 && line >= 160) *shift = short(*shift - 1);
        if (skew >= 12 && k == 0 && line >= 160) *shift = short(*shift + 1);
        return result;
    }
    if (mode == 126) return result;
    if (skew < 5 && line >= 156) *shift = short(*shift - 1);
    if (skew >= 12 && line >= 156) *shift = short(*shift + 1);
    return result;
}

short OstrelPrintModeInfo::CalculateSwathOffset(tagDOZCartridgeLocationType slot, unsigned char n) {
    if (slot != CL_SLOT1 && slot != CL_SLOT2) return 0;
    unsigned size = m_abSwathOffsetSize[slot] ? m_abSwathOffsetSize[slot] : 1;
    // The pattern entry plus n times the slot's factor. The counter advances cyclically on each
    // call.
    int value = m_aabSwathOffset[slot][m_abSwathOffsetCounter[slot] % size] +
                n * m_abSwathOffsetFactor[slot];
    m_abSwathOffsetCounter[slot] = uint8_t((m_abSwathOffsetCounter[slot] + 1) % size);
    // The result is cut to a signed 8-bit value.
    return short(int8_t(value));
}

long OstrelPrintModeInfo::CalculateUnderfeedAdjust(unsigned long value) {
    // Returns 0 without a movement model.
    return m_pMovement ? m_pMovement->CalculateUnderfeedAdjust(value) : 0;
}

long OstrelPrintModeInfo::GetUnderfeedAdjust() {
    return m_pMovement ? m_pMovement->GetUnderfeedAdjust() : 0;
}

long OstrelPrintModeInfo::CalcUnderfeedAdjustmentFactor() {
    unsigned long enabled = 1;
    // The debug property can disable the adjustment, and it defaults to enabled.
    if (m_pDebug) m_pDebug->GetProperty("UnderfeedAdjustEnabled", &enabled, 1UL, kSwathBuilder);
    if (enabled == 0) return 0;
    int a = m_ab2Alignment[0];
    // Alignments outside 22 to 70 give 0. Division truncates toward zero, e.g. 50 gives 2, 30
    // gives -2, and 39 or 40 give 0.
    if (a < 22 || a > 70) return 0;
    if (a >= 40) return (a - 39) / 4;
    return (a - 41) / 4;
}

void OstrelPrintModeInfo::ResetPrinter() {
    // Resets the model, then the local counters used in place of the model and for direction
    // decisions.
    if (m_pMovement) m_pMovement->ResetPrinter();
    m_bSwathTypeIndex = 0;
    m_b2RememberedMoves = 0;
    m_sb4MovementSum = 0;
    m_b4Moves = 0;
}

void OstrelPrintModeInfo::SetDataPresent(unsigned long* perSlot) {
    if (!perSlot) return;
    m_ab4DataPresent[0] = perSlot[0];
    m_ab4DataPresent[1] = perSlot[1];
}

void OstrelPrintModeInfo::GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e,
                                           short* f, short* g, short* h) {
    // All eight outputs are set to 0, and null pointers are skipped.
    for (short* p : {a, b, c, d, e, f, g, h})
        if (p) *p = 0;
}
