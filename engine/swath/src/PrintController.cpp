// PrintController.cpp - page set-up, line storing and print scheduling.
#include "PrintController.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Printhead.h"
#include "SendSwath.h"
#include "Shingle.h"
#include "XAVO.h"

namespace {

// Feeding empty lines to flush stored data stops after this many rounds even
// when a print mode never reads some stored line.
const unsigned kMaxFinishRounds = 4096;
// Print() calls in a row that leave the trigger where it was (two heads at
// one paper position print one after the other).
const unsigned kMaxPrintsWithoutMove = 16;

// IsOneOf is a linear scan of the list. It returns 1 on the first match and 0 when nothing
// matches, so an empty list always gives 0.
int IsOneOf(int32_t value, std::initializer_list<int32_t> list) {
    for (int32_t v : list)
        if (v == value) return 1;
    return 0;
}

// RoundDownEven clears the lowest bit. That rounds down to an even number, for example 7 gives 6
// and 8 stays 8. On two's-complement negatives it rounds toward minus infinity, so -3 gives -4.
long RoundDownEven(long v) { return v & ~1L; }

}  // namespace

// Every pointer starts null and every buffer size starts at 0. StartPage allocates the buffers, so
// a controller must see StartDocument and StartPage before OutputRaster. The values that are not
// zero are chosen so that later arithmetic works before a page sets them: a trigger of 1 against a
// printed line of -1, line factors of 1, a scale of 1 and one mask set, which keeps a later modulo
// from dividing by zero.
PrintController::PrintController()
    : m_pDebugProperties(nullptr), m_pbSplitScratch(nullptr), m_b4SplitScratchSize(0), m_ab4PageDropCounts{},
      m_ab8PageUnsentDots{}, m_bNumQueues(0), m_fEmptySwath(1), m_apQueues{}, m_abQueueHead{}, m_ab2Left{},
      m_ab2Right{},
      m_b2LowestLeft(0), m_b2HighestRight(0), m_apbSwathBuffer{}, m_b4SwathBufferSize(0), m_aSwathInfo{},
      m_abReadsPerPass{}, m_pbBlankRow(nullptr), m_b4BlankRowSize(0), m_pbRowScratch(nullptr), m_b4RowBytes(0),
      m_b4AccumulatedMove(0), m_sb4NextTrigger(1), m_sb4NextMove(0), m_sb4PrintedLine(-1),
      m_sb4LastStoredLine(-1), m_fWaitPermission(1), m_fFirstSwath(1), m_fFinishing(0), m_bSwathCount(0),
      m_bCurrentRecord(0), m_bPreviousRecord(1), m_pShingleManager(nullptr), m_ab4SlotDataPresent{}, m_fFadeK(0),
      m_pSendSwath(nullptr), m_pPrintMode(nullptr), m_ab2OffsetCounter{}, m_abOffsetToggle{}, m_ab2SwathCounter{},
      m_aJobInfo{}, m_apHeads{}, m_ab4HeadAlignFlag{}, m_PrinterInfo{}, m_fDualHead(0), m_fEdgeToEdge(0),
      m_b2LeftOverspray(0), m_b2RightOverspray(0), m_ab4SlotLineFactor{1, 1}, m_b4SmallerLineFactor(1),
      m_sb4Underfeed(0), m_fJumpZone(0), m_b2ShingleGroup(0), m_b2GroupLines(0), m_b4GroupDotSum(0),
      m_b2MaskSets(1), m_b4WidthThreshold(0), m_b4EarlyDistance(0), m_sb4FirstDataLine(-1), m_fArmed(1),
      m_abSkewPattern{}, m_Descriptor{}, m_fHaveDescriptor(0), m_ePrintQuality(0), m_eMediaType(MT_PLAIN),
      m_eCompression(tagDOZCompressionType(3)), m_b4SwathByteSize(0), m_b4Scale(1), m_b4QueueLineBytes{},
      m_fPageReady(0), m_ab4SlotWidthBytes{}, m_fUseOffsetModes(0), m_fPrintCyanMarker(0), m_acLastError{} {}

// ReleaseBuffers frees everything the controller allocated, so the destructor has nothing else to
// free.
PrintController::~PrintController() { ReleaseBuffers(); }

// ReleaseBuffers frees the queues, the swath buffers, the scratch rows, the blank row and the
// shingle manager. It nulls each pointer and zeroes each size, so a second call frees nothing
// twice and the next StartPage reallocates from scratch. Clearing m_fHaveDescriptor makes the next
// page count as a new descriptor, which rebuilds the shinglers and queues. Clearing m_fPageReady
// makes OutputRaster and SkipWhiteSpace return 0 until a page is set up again.
void PrintController::ReleaseBuffers() {
    for (unsigned i = 0; i < MAX_QUEUES; ++i) {
        delete m_apQueues[i];
        m_apQueues[i] = nullptr;
    }
    m_bNumQueues = 0;
    delete[] m_apbSwathBuffer[0];
    delete[] m_apbSwathBuffer[1];
    m_apbSwathBuffer[0] = m_apbSwathBuffer[1] = nullptr;
    m_b4SwathBufferSize = 0;
    delete[] m_pbBlankRow;
    m_pbBlankRow = nullptr;
    m_b4BlankRowSize = 0;
    delete[] m_pbRowScratch;
    m_pbRowScratch = nullptr;
    m_b4RowBytes = 0;
    delete m_pShingleManager;
    m_pShingleManager = nullptr;
    delete[] m_pbSplitScratch;
    m_pbSplitScratch = nullptr;
    m_b4SplitScratchSize = 0;
    m_fHaveDescriptor = 0;
    m_fPageReady = 0;
}

// StartDocument stores the sender and the print mode without taking ownership, since
// ReleaseBuffers never deletes them. The movement object is only passed on to the print mode. It
// always returns 1.
int PrintController::StartDocument(SendSwath* sender, PrintModeInfo* printMode, Movement* movement) {
    m_bSwathCount = 0;
    m_pSendSwath = sender;
    m_pPrintMode = printMode;
    if (m_pPrintMode) m_pPrintMode->StartDocument(movement);
    return 1;
}

// Fail copies the message into m_acLastError, truncated to the buffer. It clears m_fPageReady so
// that storing calls return 0 until a later StartPage succeeds. It returns 0, so callers can write
// `return Fail(...)`.
int PrintController::Fail(const char* text) {
    std::snprintf(m_acLastError, sizeof m_acLastError, "%s", text);
    m_fPageReady = 0;
    return 0;
}

// EuclidsAlgorithm is the greatest common divisor by repeated remainders. If one argument is 0 it
// returns the other; if both are 0 it returns 0. Example with 600 and 1200: the remainder 600
// makes a=1200, b=600, then the remainder 0 leaves a=600, which is the result.
unsigned long PrintController::EuclidsAlgorithm(unsigned long a, unsigned long b) {
    if (a == 0 || b == 0) return a > b ? a : b;
    while (b) {
        const unsigned long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// NozzleLineStep gives the raster lines per nozzle row of a slot, as output resolution divided by
// nozzle resolution. For example 1200/600 gives 2. A nozzle resolution of 0, or an output
// resolution below the nozzle resolution (quotient 0), gives 1. Only CL_SLOT2 reads the second job
// info; every other value reads the first.
unsigned long PrintController::NozzleLineStep(tagDOZCartridgeLocationType slot) const {
    const PrintModeInfo::JobInfo& ji = m_aJobInfo[slot == CL_SLOT2 ? 1 : 0];
    const unsigned long step = ji.b4NozzleResolution ? ji.b4OutputResolution / ji.b4NozzleResolution : 1;
    return step ? step : 1;
}

// ClearPageState resets only the per-page counters and flags. The buffers, queues, triggers and
// line factors are left for StartPage to set.
void PrintController::ClearPageState() {
    m_bSwathCount = 0;
    m_fFinishing = 0;
    m_fFirstSwath = 1;
    m_bCurrentRecord = 0;
    m_bPreviousRecord = 1;
    m_b4AccumulatedMove = 0;
    m_sb4Underfeed = 0;
    m_fJumpZone = 0;
    m_fWaitPermission = 1;
    m_fEmptySwath = 1;
    m_ab4SlotDataPresent[0] = m_ab4SlotDataPresent[1] = 0;
    std::memset(m_aSwathInfo, 0, sizeof m_aSwathInfo);
    m_acLastError[0] = 0;
}

int PrintController::StartPage(tagPrinterCntlPageInfo* page, tagBinaryDescriptorInfo* descriptor) {
    if (!page || !descriptor || !m_pPrintMode) return Fail("No page, descriptor or print mode");
    ClearPageState();

    // 1. The page's settings.
    const int descriptorChanged =
        !m_fHaveDescriptor || m_Descriptor.eCMYKBinaryDescriptor != descriptor->eCMYKBinaryDescriptor;
    // descriptorChanged is computed above from the old m_Descriptor, so it must be taken before
    // this copy overwrites it. The first page after construction or ReleaseBuffers always counts
    // as changed.
    m_Descriptor = *descriptor;
    m_fHaveDescriptor = 1;
    m_fFadeK = page->fFadeKEdgeToEdge;
    m_fEdgeToEdge = page->fEdgeToEdge;
    m_fDualHead = page->fDualHeadPrinting;
    m_eCompression = page->eCompression;
    m_b2LeftOverspray = page->b2LeftOverspray;
    m_b2RightOverspray = page->b2RightOverspray;
    m_ePrintQuality = page->ePrintQuality;
    m_eMediaType = page->eMediaType;
    m_fUseOffsetModes = 0;
    m_fPrintCyanMarker = 0;
    // The debug value variable is reused for both properties. UseOffsetModes takes whatever value
    // is returned, while PrintCyanMarker is set only when its value is exactly 1.
    if (m_pDebugProperties) {
        unsigned int value = 0;
        m_pDebugProperties->GetProperty("UseOffsetModes", &value, 0u, "ESwathBuilder");
        m_fUseOffsetModes = value;
        m_pDebugProperties->GetProperty("PrintCyanMarker", &value, 0u, "ESwathBuilder");
        m_fPrintCyanMarker = value == 1;
    }

    // 2.
    m_pPrintMode->SetPrinterFamily(page->ePrinterFamily);
    m_pPrintMode->SetPrinterSubFamily(page->ePrinterSubFamily);

    // 3. A new descriptor gets new shinglers and new queues. (A buffer of
    // the page that cannot be had is told as any failure, then thrown on as
    // std::bad_alloc: the push reports the engine's out-of-memory status.)
    int rebuildQueues = 0;
    // A new shingle manager is made when the descriptor changed or none exists. Setting
    // rebuildQueues then deletes every queue in step 7, so queues never outlive the shinglers of
    // an earlier descriptor.
    if (descriptorChanged || !m_pShingleManager) {
        delete m_pShingleManager;
        m_pShingleManager = new (std::nothrow) ShingleManager();
        rebuildQueues = 1;
        if (!m_pShingleManager) { Fail("Can not allocate the shingle manager"); throw std::bad_alloc(); }
    }

    // 4. The print mode.
    m_pPrintMode->SetSkewAdjust(CL_SLOT1, page->b2Slot1Skew);
    m_pPrintMode->SetSkewAdjust(CL_SLOT2, page->b2Slot2Skew);
    // Slot widths come in dots and are rounded up to whole bytes. For example 4801 dots gives
    // (4801+7)/8 = 601 bytes.
    unsigned short slotByteWidths[2] = {(unsigned short)((page->b4Slot1Width + 7) / 8),
                                        (unsigned short)((page->b4Slot2Width + 7) / 8)};
    unsigned short heights[2] = {page->ab2ColorPrintheadHeight[0], page->ab2ColorPrintheadHeight[1]};
    m_pPrintMode->SetMode(*descriptor, slotByteWidths, page->b2NonDraftVerticalAlignment, page->b4PageLines,
                          page->fEdgeToEdge, page->eCompression, page->fDualHeadPrinting,
                          page->bAlternateShingleMode, heights, page->eMediaType);
    m_pPrintMode->GetSkewPattern(CL_SLOT1, &m_abSkewPattern[0]);
    m_pPrintMode->GetSkewPattern(CL_SLOT2, &m_abSkewPattern[1]);
    // The job info array is zeroed before the print mode fills it, and so is the printer info
    // below. Any field the mode leaves unwritten reads as 0. Later code treats a 0 divisor,
    // multiplier or resolution as 1, or as no effect.
    std::memset(m_aJobInfo, 0, sizeof m_aJobInfo);
    m_pPrintMode->GetJobInfo(m_aJobInfo);
    std::memset(&m_PrinterInfo, 0, sizeof m_PrinterInfo);
    m_pPrintMode->GetPrinterInfo(&m_PrinterInfo);
    // The page gives three bidirectional and three far values per slot; they are regrouped into
    // the 2x3 arrays SetAlignmentAdjust takes. The alignment flags are cleared first. Print later
    // reads them to decide whether an empty swath still asks for a print direction.
    unsigned short bidi[2][3], farBidi[2][3];
    for (int i = 0; i < 3; ++i) {
        bidi[0][i] = page->ab2Slot1Bidi[i];
        bidi[1][i] = page->ab2Slot2Bidi[i];
        farBidi[0][i] = page->ab2Slot1FarBidi[i];
        farBidi[1][i] = page->ab2Slot2FarBidi[i];
    }
    m_ab4HeadAlignFlag[0] = m_ab4HeadAlignFlag[1] = 0;
    m_pPrintMode->SetAlignmentAdjust(bidi, farBidi, m_ab4HeadAlignFlag);
    // Both head pointers are nulled first. A head the print mode does not report then stays null,
    // and every loop over m_apHeads skips it.
    m_apHeads[0] = m_apHeads[1] = nullptr;
    m_pPrintMode->GetPrintheads(m_apHeads);

    // 5. Shinglers of both slots and banks, first and alternative.
    for (unsigned char slot = 0; slot < 2; ++slot) {
        for (unsigned char bank = 0; bank < 3; ++bank) {
            for (unsigned long index = 0; index < 2; ++index) {
                m_pShingleManager->SetShingler(slot, bank, m_pPrintMode->GetShingleMode(slot, bank, index), index);
                m_pShingleManager->SetSecondShingler(slot, bank,
                                                     m_pPrintMode->GetSecondShingleMode(slot, bank, index), index);
            }
        }
    }

    // The geometry the buffers are sized from. Reject what does not fit
    // before anything is stored.
    unsigned long scale = 1, maxQuotient = 0, maxGuard = 0;
    for (int s = 0; s < 2; ++s) {
        const PrintModeInfo::JobInfo& ji = m_aJobInfo[s];
        if (ji.b4InputResolution && ji.b4OutputResolution / ji.b4InputResolution > scale)
            scale = ji.b4OutputResolution / ji.b4InputResolution;
        const unsigned long divisor = ji.b2Divisor ? ji.b2Divisor : 1;
        // A queue reads a line in `divisor` interleaved planes; each plane
        // holds its share of the line rounded up, so that the last bytes of a
        // line whose bytes are not a multiple of the divisor have room in
        // every plane.
        m_b4QueueLineBytes[s] = (ji.b4SwathWidthBytes + divisor - 1) / divisor;
        if (m_b4QueueLineBytes[s] > maxQuotient) maxQuotient = m_b4QueueLineBytes[s];
        if (ji.b2GuardBytes > maxGuard) maxGuard = ji.b2GuardBytes;
        // Queue lengths, plane strides and guard sizes are passed later as unsigned short. These
        // checks reject widths whose values would not fit in 16 bits.
        if (ji.b4SwathWidthBytes > 0xFFFF || m_b4QueueLineBytes[s] * divisor > 0xFFFF)
            return Fail("Swath width of the print mode is too large");
    }
    // These limits check the geometry before anything is stored. A plane wider than CLONE_BLOCK
    // could not fit the blocks of the clone heap that step 6 sets up.
    if (scale > 64) return Fail("Vertical scale of the print mode is too large");
    if (maxQuotient > CLONE_BLOCK) return Fail("Swath width of the print mode is too large");
    if (maxGuard > 2048) return Fail("Guard bytes of the print mode are too large");
    m_b4Scale = scale;
    m_ab4SlotWidthBytes[0] = (page->b4Slot1Width + 7) / 8;
    m_ab4SlotWidthBytes[1] = (page->b4Slot2Width + 7) / 8;

    // 6.
    std::memset(m_ab4PageDropCounts, 0, sizeof m_ab4PageDropCounts);
    std::memset(m_ab8PageUnsentDots, 0, sizeof m_ab8PageUnsentDots);
    m_ab2OffsetCounter[0] = m_ab2OffsetCounter[1] = 0;
    m_abOffsetToggle[0] = m_abOffsetToggle[1] = 0;
    m_ab2SwathCounter[0] = m_ab2SwathCounter[1] = 0;
    // The clone heap gets CLONE_BLOCK-byte blocks. It uses the first slot's guard bytes for both
    // slots.
    if (!m_CloneHeap.InitializePool(CLONE_BLOCK, CLONE_BLOCKS, m_aJobInfo[0].b2GuardBytes))
        return Fail("Can not allocate the clone heap");

    // 7. The queues of each printhead.
    if (rebuildQueues) {
        // This deletes every queue, so the loop below allocates all of them afresh under the new
        // shinglers.
        for (unsigned i = 0; i < MAX_QUEUES; ++i) {
            delete m_apQueues[i];
            m_apQueues[i] = nullptr;
        }
    }
    // Queues are numbered consecutively: head 0's queues first, then head 1's. m_abQueueHead
    // records the owning head of each queue; HeadQueues, StoreRaster and HeadCantWait depend on
    // that order.
    unsigned q = 0;
    for (unsigned h = 0; h < 2; ++h) {
        Printhead* head = m_apHeads[h];
        if (!head) continue;
        const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
        const PrintModeInfo::JobInfo& ji = m_aJobInfo[slot];
        const unsigned needed = head->GetNumberOfQueuesNeeded();
        const unsigned colours = head->GetNumberOfColorsOnHead();
        if (needed > HEAD_QUEUES || q + needed > MAX_QUEUES) return Fail("Too many colour layer queues");
        // Each colour gets perColour consecutive queues, and the bank advances at the start of
        // each group. bank starts at 255 so that the first increment wraps it to 0. For example 6
        // queues and 3 colours give perColour 2 and banks 0,0,1,1,2,2.
        const unsigned perColour = colours && needed / colours ? needed / colours : 1;
        const unsigned long divisor = ji.b2Divisor ? ji.b2Divisor : 1;
        // A queue holds the lines under the head's nozzle rows (its size, in
        // rows) and its colour delay: raster lines are rows times the nozzle
        // line step, so that is the least factor (a head at 1200 lines per
        // inch with 600 rows per inch spans twice its rows).
        const unsigned long rowLines = NozzleLineStep(slot) > scale ? NozzleLineStep(slot) : scale;
        unsigned char bank = 255;
        for (unsigned k = 0; k < needed; ++k, ++q) {
            if (k % perColour == 0) ++bank;
            // Example of the length: vertical adjust 10, rowLines 2 and queue size 300 give 10 +
            // 600 + 16 = 626 lines, well under the 16-bit limit checked next.
            const unsigned long length =
                head->GetVerticalAdjust() + rowLines * head->GetQueueSize((unsigned char)k) + 16;
            if (length > 0xFFFF) return Fail("Colour layer queue too long");
            // A queue is kept from the previous page only when its slot and bank still match.
            // Otherwise it is replaced, and InitializeQueue re-sizes every queue either way.
            if (m_apQueues[q] && (m_apQueues[q]->GetSlotType() != slot || m_apQueues[q]->GetColorBank() != bank)) {
                delete m_apQueues[q];
                m_apQueues[q] = nullptr;
            }
            if (!m_apQueues[q]) m_apQueues[q] = new (std::nothrow) ColorLayerQueue(slot, bank);
            // Blocks of whole planes, the planes a plane's bytes apart.
            const unsigned long planeBytes = m_b4QueueLineBytes[slot];
            if (!m_apQueues[q] ||
                !m_apQueues[q]->InitializeQueue((unsigned short)length, (unsigned short)(planeBytes * divisor),
                                                ji.b2GuardBytes, (unsigned char)divisor,
                                                (unsigned short)planeBytes, &m_CloneHeap))
                { Fail("Can not allocate a colour layer queue"); throw std::bad_alloc(); }
            // These two per-queue tables are indexed by queue number. StoreRaster and
            // ReassignShingler use them to find a queue's reads per pass; HeadQueues uses the head
            // index to find a head's queues.
            m_abQueueHead[q] = (uint8_t)h;
            m_abReadsPerPass[q] = head->GetReadsPerPass();
        }
    }
    // Queues left over from a page that needed more of them are deleted. After this loop
    // m_bNumQueues bounds every valid queue index.
    for (unsigned i = q; i < MAX_QUEUES; ++i) {
        delete m_apQueues[i];
        m_apQueues[i] = nullptr;
    }
    m_bNumQueues = (uint8_t)q;

    // 8. Scratch, swath buffers and the blank row.
    const unsigned long rowBytes = maxQuotient + 2 * maxGuard;
    const unsigned long scratch = 8 * rowBytes;
    // The scratch, swath and blank buffers only grow: each is reallocated when a page needs more
    // and kept otherwise. The row width is still updated on every page.
    if (scratch > m_b4SplitScratchSize) {
        delete[] m_pbSplitScratch;
        m_pbSplitScratch = new (std::nothrow) unsigned char[scratch];
        m_b4SplitScratchSize = m_pbSplitScratch ? scratch : 0;
        // The rotation rows are twice a row long: a rotator that takes four
        // dots per byte reads two bytes per eight columns.
        delete[] m_pbRowScratch;
        m_pbRowScratch = new (std::nothrow) unsigned char[2 * scratch];
        m_b4RowBytes = m_pbRowScratch ? rowBytes : 0;
        if (!m_pbSplitScratch || !m_pbRowScratch) { Fail("Can not allocate the split scratch"); throw std::bad_alloc(); }
    }
    m_b4RowBytes = rowBytes;
    // The swath buffers hold the scratch size times the printer's multiplier, with a multiplier of
    // 0 treated as 1. There are two swath buffers, reallocated together.
    const unsigned long multiplier = m_PrinterInfo.b4SwathSizeMultiplier ? m_PrinterInfo.b4SwathSizeMultiplier : 1;
    m_b4SwathByteSize = scratch * multiplier;
    if (m_b4SwathByteSize > m_b4SwathBufferSize) {
        for (int i = 0; i < 2; ++i) {
            delete[] m_apbSwathBuffer[i];
            m_apbSwathBuffer[i] = new (std::nothrow) unsigned char[m_b4SwathByteSize];
        }
        if (!m_apbSwathBuffer[0] || !m_apbSwathBuffer[1]) {
            m_b4SwathBufferSize = 0;
            { Fail("Can not allocate the swath buffers"); throw std::bad_alloc(); }
        }
        m_b4SwathBufferSize = m_b4SwathByteSize;
    }
    const unsigned long blank = 2 * maxGuard + CLONE_BLOCK;
    if (blank > m_b4BlankRowSize) {
        delete[] m_pbBlankRow;
        m_pbBlankRow = new (std::nothrow) unsigned char[blank];
        m_b4BlankRowSize = m_pbBlankRow ? blank : 0;
        if (!m_pbBlankRow) { Fail("Can not allocate the blank row"); throw std::bad_alloc(); }
    }
    // The blank row is zeroed on every page, reused or new.
    std::memset(m_pbBlankRow, 0, m_b4BlankRowSize);

    // 9. Line factors and the first trigger.
    const unsigned long r1 = descriptor->b4Slot1HorizontalInputRes, r2 = descriptor->b4Slot2HorizontalInputRes;
    if (r1 == 0 || r2 == 0) {
        m_ab4SlotLineFactor[0] = m_ab4SlotLineFactor[1] = m_b4SmallerLineFactor = 1;
    } else {
        const unsigned long gcd = EuclidsAlgorithm(r1, r2);
        m_ab4SlotLineFactor[0] = r1 / gcd;
        m_ab4SlotLineFactor[1] = r2 / gcd;
        m_b4SmallerLineFactor = m_ab4SlotLineFactor[0] < m_ab4SlotLineFactor[1] ? m_ab4SlotLineFactor[0]
                                                                               : m_ab4SlotLineFactor[1];
    }
    m_sb4PrintedLine = -1;
    m_sb4LastStoredLine = -1;
    // The first move is asked for the printed line -1, before any line is printed. A move of 8
    // gives a trigger of 7, a move of 9 gives 9, and a move of 0 or less gives 1. OutputRaster
    // fires when the last output line of an input line equals the trigger. That line is scale x
    // (line+1) - 1, which is odd whenever scale is even. The trigger is therefore always odd.
    m_sb4NextMove = m_pPrintMode->GetVerticalMovement(-1);
    m_sb4NextTrigger = m_sb4NextMove <= 0 ? 1 : ((m_sb4NextMove & 1) ? m_sb4NextMove : m_sb4NextMove - 1);

    // 10. Shingle groups and the early trigger.
    m_b2ShingleGroup = m_pPrintMode->GetNumOfRastersInOneShingleGroup();
    m_b2MaskSets = m_pPrintMode->GetTotalNumOfMaskSets();
    if (m_b2MaskSets == 0) m_b2MaskSets = 1;
    m_b2GroupLines = 0;
    m_b4GroupDotSum = 0;
    m_b4EarlyDistance = (unsigned long)m_pPrintMode->GetShingleRange() * 50 / 100;
    m_sb4FirstDataLine = -1;
    m_fArmed = 1;
    m_b4WidthThreshold = maxQuotient / 2;
    m_fPageReady = 1;
    return 1;
}

// HeadQueues collects up to HEAD_QUEUES queues of one head, in queue order, skipping null slots.
// It returns how many it wrote into `out`.
unsigned PrintController::HeadQueues(unsigned headIndex, ColorLayerQueue** out) {
    unsigned n = 0;
    for (unsigned q = 0; q < m_bNumQueues && n < HEAD_QUEUES; ++q)
        if (m_apQueues[q] && m_abQueueHead[q] == headIndex) out[n++] = m_apQueues[q];
    return n;
}

// ---- Storing lines -----------------------------------------------------------------

int PrintController::OutputRaster(unsigned char* data, unsigned long line, unsigned long firstByte,
                                  unsigned long endByte, unsigned long* slotByteWidths, unsigned long bytesPerRaster) {
    // OutputRaster returns 0 until StartPage succeeds or after a Fail, and nothing is stored then.
    // Otherwise it stores the line and returns 1, printing first when the line reaches the
    // trigger.
    if (!m_fPageReady) return 0;
    m_sb4LastStoredLine = (long)line;
    unsigned long widths[2] = {m_ab4SlotWidthBytes[0], m_ab4SlotWidthBytes[1]};
    if (slotByteWidths) {
        widths[0] = slotByteWidths[0];
        widths[1] = slotByteWidths[1];
    }
    // On this printer family each queue gets an equal share of the raster when the shares differ
    // from the slot width. For example 1200 bytes over 4 queues gives 300 bytes per slot.
    if (m_pPrintMode->GetPrinterFamily() == PF_TAVRUNE && m_bNumQueues &&
        bytesPerRaster / m_bNumQueues != widths[0]) {
        widths[0] = widths[1] = bytesPerRaster / m_bNumQueues;
    }
    StoreRaster(data, line, firstByte, endByte, widths, bytesPerRaster);

    const long scale = (long)m_b4Scale;
    const long current = scale * ((long)line + 1) - 1;
    int due = 0;
    if (m_ePrintQuality == 1 && m_eMediaType == MT_PLAIN && m_fArmed && endByte > m_b4WidthThreshold) {
        m_fArmed = 0;
        if (m_sb4FirstDataLine >= 0 && current - m_sb4FirstDataLine >= (long)m_b4EarlyDistance) {
            const long trigger = (long)line * scale - (long)(line & 1 & (unsigned long)scale) - 1;
            // Moving the trigger earlier by k lines also shortens the pending move by k, so the
            // move still ends where the print mode planned it.
            m_sb4NextMove += trigger - m_sb4NextTrigger;
            m_sb4NextTrigger = trigger;
            due = 1;
        }
    }
    // If the line is not the trigger and no early trigger fired, the line is only stored.
    if (!due && current != m_sb4NextTrigger) return 1;

    const long range = m_pPrintMode->GetShingleRange();
    const int32_t d = m_Descriptor.eCMYKBinaryDescriptor;
    if (IsOneOf(d, {7, 126, 139}) && m_ab4SlotDataPresent[0] && !m_fDualHead) {
        if (m_sb4NextTrigger + 1 < range || m_sb4PrintedLine < 0)
            ConvertKToCMY(0, m_sb4NextTrigger);
        else
            ConvertKToCMY(m_sb4NextTrigger - range + 1, range);
    }
    // For descriptors 7, 12, 20 and 34, a stretch in which the first slot stored no data moves the
    // second slot's pending layers to the alternative shinglers. The second slot must also not be
    // printing as one head. Descriptor 20 additionally switches one-pass printing on for such a
    // stretch and off otherwise.
    if (IsOneOf(d, {7, 12, 20, 34})) {
        if (!m_ab4SlotDataPresent[0] && !m_pPrintMode->OneHeadPrinting(CL_SLOT2)) {
            ReassignShingler(CL_SLOT2, range, m_sb4NextTrigger - range + 1);
            if (d == 20) m_pPrintMode->SetOnePassPrinting(1);
        } else if (d == 20) {
            m_pPrintMode->SetOnePassPrinting(0);
        }
    }
    // The data-present flags gather every line stored since the last print. They are handed to the
    // print mode and cleared, so each print sees only its own stretch.
    m_pPrintMode->SetDataPresent(m_ab4SlotDataPresent);
    m_ab4SlotDataPresent[0] = m_ab4SlotDataPresent[1] = 0;

    // Print runs again while the new trigger is still this line, for example when two heads print
    // at one paper position. stalled counts calls in a row that left the trigger unchanged, and
    // the loop stops after kMaxPrintsWithoutMove of them.
    unsigned stalled = 0;
    do {
        const long before = m_sb4NextTrigger;
        Print();
        stalled = m_sb4NextTrigger == before ? stalled + 1 : 0;
    } while (m_sb4NextTrigger == current && stalled < kMaxPrintsWithoutMove);
    return 1;
}

void PrintController::StoreRaster(unsigned char* data, unsigned long line, unsigned long firstByte,
                                  unsigned long endByte, unsigned long* widths, unsigned long bytesPerRaster) {
    // The black fade runs only for edge-to-edge pages with fading on and a nonzero left overspray.
    // It changes the caller's data in place, before the data is queued.
    if (data && m_fEdgeToEdge && m_fFadeK && m_b2LeftOverspray)
        FadeKForEdgeToEdge(data, firstByte, endByte, widths, line);
    // The raster's planes lie one after another in `data`: each plane is its slot's width in
    // bytes, head 0's planes first, then head 1's. planeOffset carries across both heads.
    const unsigned long outLine = line * m_b4Scale;
    const int32_t d = m_Descriptor.eCMYKBinaryDescriptor;
    unsigned long planeOffset = 0;
    unsigned qBase = 0;
    unsigned long dots = 0;
    for (unsigned h = 0; h < 2; ++h) {
        Printhead* head = m_apHeads[h];
        if (!head) continue;
        const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
        const unsigned planes = slot == CL_SLOT1 ? m_Descriptor.b2Slot1NumberOfPlanes : m_Descriptor.b2Slot2NumberOfPlanes;
        ColorLayerQueue* queues[HEAD_QUEUES];
        const unsigned count = HeadQueues(h, queues);
        unsigned qIndex[HEAD_QUEUES];
        for (unsigned i = 0, n = 0; i < m_bNumQueues && n < count; ++i)
            if (m_apQueues[i] && m_abQueueHead[i] == h) qIndex[n++] = i;
        const unsigned long width = widths[slot];
        // The line factors rescale the caller's byte range per slot. For example, with factors 1
        // and 2, bytes 10 to 50 become 20 to 100 in the second slot's planes.
        const unsigned long factor = m_ab4SlotLineFactor[slot], smaller = m_b4SmallerLineFactor ? m_b4SmallerLineFactor : 1;
        // Each plane feeds perPlane consecutive queues of the head. If there are fewer queues than
        // planes, each plane gets one queue.
        const unsigned perPlane = planes && count / planes ? count / planes : 1;
        unsigned long splitHalf = 0;
        for (unsigned p = 0; p < planes; ++p, planeOffset += width) {
            // For descriptors 116 and 118, the fourth plane of the second head is skipped. The
            // loop increment still advances planeOffset past it, so later planes keep their
            // positions, and no queue receives a layer for it.
            if (h == 1 && p == 3 && (d == 116 || d == 118)) continue;
            // The plane's bytes, clipped to the raster.
            unsigned char* start = nullptr;
            unsigned char* end = nullptr;
            unsigned char* used = nullptr;
            unsigned char* usedEnd = nullptr;
            // With no data, or a plane that starts past the raster's end, start and end stay null
            // and an empty layer is queued. The used range is clipped to the plane, so a first
            // byte at or past the end leaves it null too.
            if (data && planeOffset < bytesPerRaster) {
                start = data + planeOffset;
                end = data + (planeOffset + width < bytesPerRaster ? planeOffset + width : bytesPerRaster);
                unsigned long f = firstByte * factor / smaller, e = endByte * factor / smaller;
                const unsigned long len = (unsigned long)(end - start);
                if (f > len) f = len;
                if (e > len) e = len;
                if (f < e) {
                    used = start + f;
                    usedEnd = start + e;
                    // The dots of every used byte, summed over all planes and heads, choose the
                    // mask set when the shingle group closes.
                    for (unsigned char* b = used; b < usedEnd; ++b) dots += ShingleBase::s_ab2BitCount[*b];
                }
            }
            const unsigned split = head->GetQueueSplitType();
            for (unsigned j = 0; j < perPlane; ++j) {
                const unsigned k = p * perPlane + j;
                if (k >= count) break;
                ColorLayerQueue* queue = queues[k];
                ColorLayer* layer;
                // In column splitting the plane is split once, at the plane's first queue, into
                // two pieces in the scratch. The used byte range is halved, rounding the start
                // down and the end up. For example bytes 10 to 21 become 5 to 11. Queues after the
                // second get empty layers.
                if (split == QST_SPLIT_COLUMNS && perPlane >= 2 && used) {
                    // The plane split into two pieces in the scratch, one per queue.
                    if (j == 0) splitHalf = SplitMonoRasterData(start, end, 2);
                    unsigned char* piece = m_pbSplitScratch + j * splitHalf;
                    const unsigned long f = (unsigned long)(used - start) / 2;
                    unsigned long e = ((unsigned long)(usedEnd - start) + 1) / 2;
                    if (e > splitHalf) e = splitHalf;
                    layer = (j < 2 && splitHalf)
                                ? queue->EnqueueColorLayer(outLine, piece, piece + splitHalf, piece + f, piece + e)
                                : queue->EnqueueColorLayer(outLine, nullptr, nullptr, nullptr, nullptr);
                } else if (split == QST_SPLIT_LINES && outLine % perPlane != j) {
                    layer = queue->EnqueueColorLayer(outLine, start, end, nullptr, nullptr);
                } else {
                    layer = queue->EnqueueColorLayer(outLine, start, end, used, usedEnd);
                }
                const unsigned char bank = queue->GetColorBank() < 3 ? queue->GetColorBank() : 0;
                Shingler* shingler = m_pShingleManager->GetShingler((unsigned char)slot, bank, 0);
                // A head with two drops gives each odd plane the second shingler of its slot and
                // bank. Those layers take the maximum passes of the first shingler, so both
                // shinglers of a pair pass alike.
                if (head->GetDrops() == 2 && (p & 1)) {
                    layer->AssignShingler(m_pShingleManager->GetSecondShingler((unsigned char)slot, bank, 0));
                    Shingler* firstOfPair = m_pShingleManager->GetShingler((unsigned char)slot, bank, 0);
                    if (firstOfPair) layer->SetMaxPasses(firstOfPair->GetMaxPasses());
                } else {
                    layer->AssignShingler(shingler);
                }
                layer->SetNumberOfReadsPerPass(m_abReadsPerPass[qIndex[k]]);
                // Any non-empty layer marks its slot as having data for the next trigger. The
                // first such output line since the last print starts the early-trigger distance.
                if (!layer->IsEmpty()) {
                    m_ab4SlotDataPresent[slot] = 1;
                    if (m_sb4FirstDataLine < 0) m_sb4FirstDataLine = (long)outLine;
                }
                if (m_b4Scale > 1) queue->CopyColorLayerAfter(outLine, m_b4Scale - 1);
                if (head->CombineRasters2To2() && (line & 1) && (m_b4Scale & 1) && outLine > 0)
                    queue->CombineColorLayers(outLine, outLine - 1);
            }
        }
        qBase += count;
    }
    (void)qBase;
    // The group counts input lines. When it reaches the print mode's group size it closes, which
    // gives its lines their mask set. A group size of 0 turns grouping off.
    m_b4GroupDotSum += dots;
    if (m_b2ShingleGroup) {
        if (++m_b2GroupLines >= m_b2ShingleGroup) CloseShingleGroup();
    }
}

// The lines of the open shingle group get mask set (group dot sum mod mask
// sets); the group restarts.
void PrintController::CloseShingleGroup() {
    if (!m_b2ShingleGroup || m_b2GroupLines == 0) return;
    const unsigned char set = (unsigned char)(m_b4GroupDotSum % m_b2MaskSets);
    const long lastOut = (m_sb4LastStoredLine + 1) * (long)m_b4Scale - 1;
    const long lines = (long)m_b2GroupLines * (long)m_b4Scale;
    for (unsigned q = 0; q < m_bNumQueues; ++q) {
        if (!m_apQueues[q]) continue;
        for (long l = lastOut - lines + 1; l <= lastOut; ++l) {
            if (l < 0) continue;
            ColorLayer* layer = m_apQueues[q]->GetColorLayer((unsigned long)l);
            if (layer->GetDataBase()) layer->SetShingleMaskSetNum(set);
        }
    }
    m_b2GroupLines = 0;
    m_b4GroupDotSum = 0;
}

// The function splits a monochrome row into two pieces in the scratch, each half the row's bytes
// rounded up. It returns that half size, or 0 when there is no scratch, the row is empty, more or
// fewer than two pieces are asked for, or both pieces would not fit.
unsigned long PrintController::SplitMonoRasterData(unsigned char* start, unsigned char* end, unsigned pieces) {
    if (!m_pbSplitScratch || !start || end <= start || pieces != 2) return 0;
    const unsigned long bytes = (unsigned long)(end - start);
    const unsigned long half = (bytes + 1) / 2;
    if (2 * half > m_b4SplitScratchSize) return 0;
    std::memset(m_pbSplitScratch, 0, 2 * half);
    unsigned char* out[2] = {m_pbSplitScratch, m_pbSplitScratch + half};
    // The pixel group is 2 or 4 when the printer says so, otherwise 1. With 2, pixels 0 and 1 go
    // to the first piece, pixels 2 and 3 to the second, and so on. Each piece packs its bits from
    // the most significant bit down.
    const unsigned group = m_PrinterInfo.b4PixelGroupSize == 2 ? 2 : m_PrinterInfo.b4PixelGroupSize == 4 ? 4 : 1;
    // Groups of `group` pixels alternate between the two pieces.
    unsigned long index[2] = {0, 0};
    for (unsigned long i = 0; i < bytes * 8; i += group) {
        const unsigned piece = (unsigned)((i / group) & 1);
        for (unsigned g = 0; g < group; ++g) {
            const unsigned long pixel = i + g;
            const int bit = (start[pixel / 8] >> (7 - pixel % 8)) & 1;
            const unsigned long o = index[piece]++;
            if (bit && o / 8 < half) out[piece][o / 8] |= (unsigned char)(0x80u >> (o % 8));
        }
    }
    return half;
}

// ---- Scheduling ------------------------------------------------------------------------

void PrintController::Print() {
    // Print handles one trigger. It skips a blank run or advances the printed line by the pending
    // move, then builds or defers a swath for each in-use head whose slot the print mode wants.
    // Last it asks for the next move and puts the next trigger on an odd line. The output
    // resolution comes from the first slot, or from the second when the first has none.
    const unsigned long verticalRes = m_aJobInfo[0].b4OutputResolution ? m_aJobInfo[0].b4OutputResolution
                                                                       : m_aJobInfo[1].b4OutputResolution;
    // factor is movement units per output line, for example 2400/1200 = 2. It is truncated to 8
    // bits, and is 0 when neither slot has a resolution.
    const uint8_t factor = (uint8_t)(verticalRes ? m_PrinterInfo.b4MovementUnits / verticalRes : 0);
    const long bottom = (long)m_pPrintMode->GetBottomRasterLineNumber();

    int skipped = 0;
    // Blank skipping applies only to one-pass printing that is not edge-to-edge, and not while
    // finishing. It also stops one line short of the print mode's bottom line. The skip is the
    // blank count, limited to the pending move and to the distance to the bottom, each rounded
    // down to an even number. An even skip keeps the trigger odd.
    if (m_pPrintMode->GetOnePassPrinting() && !m_fEdgeToEdge) {
        const long blank = (long)SkipEmptyRasters();
        if (blank && !m_fFinishing && (bottom == 0 || m_sb4NextTrigger < bottom - 1)) {
            // Never further than the print mode's next move: a move of 0 (or 1)
            // leaves nothing to skip, and the head prints where it stands.
            long skip = blank;
            if (skip > RoundDownEven(m_sb4NextMove)) skip = RoundDownEven(m_sb4NextMove);
            if (bottom && skip > RoundDownEven(bottom - m_sb4NextTrigger)) skip = RoundDownEven(bottom - m_sb4NextTrigger);
            if (skip > 0) {
                m_b4AccumulatedMove += factor * (uint32_t)skip;
                m_sb4PrintedLine += skip;
                m_sb4NextTrigger += skip;
                m_sb4Underfeed = 0;
                skipped = 1;
            }
        }
    }
    // A skip replaces the print: no swath is built on this call, and OutputRaster's loop decides
    // whether the moved trigger still matches the line.
    if (skipped) return;

    // The printed line follows any move, even 0 or a negative one. Only a positive move adds paper
    // movement and the print mode's underfeed.
    m_sb4PrintedLine += m_sb4NextMove;
    if (m_sb4NextMove > 0) {
        m_b4AccumulatedMove += factor * (uint32_t)m_sb4NextMove;
        m_sb4Underfeed += m_pPrintMode->GetUnderfeedAdjust();
    }
    // The heads are taken in order, and the swath type to build advances after each head that is
    // handled, so with two heads the second can match once the first has advanced it. A head whose
    // slot is not the wanted type is passed over without advancing anything.
    for (unsigned h = 0; h < 2; ++h) {
        Printhead* head = m_apHeads[h];
        if (!head || !head->GetInUse()) continue;
        ColorLayerQueue* queues[HEAD_QUEUES];
        const unsigned count = HeadQueues(h, queues);
        const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
        if (m_pPrintMode->GetSwathTypeToBuild() != slot) continue;
        // A swath is built when finishing, or when HeadCantWait says the head must print now.
        // Otherwise the head's old rasters are only flushed. m_fWaitPermission goes in as
        // HeadCantWait's last argument.
        if (m_fFinishing || HeadCantWait(head, queues, count, m_fWaitPermission)) {
            unsigned long dotCounts[12] = {};
            BuildSwath(head, queues, dotCounts);
            for (unsigned i = 0; i < count; ++i) queues[i]->FlushOldRasters();
            // An empty swath gets no header. When the head has an alignment flag, the print mode
            // is still asked for a print direction, and the answer is discarded.
            if (m_fEmptySwath) {
                if (m_ab4HeadAlignFlag[h]) m_pPrintMode->GetPrintDirection(slot, m_fDualHead);
            } else {
                ArrangeDotCounts(slot, head->GetHeadType(), dotCounts);
                BuildSwathHeader(head, m_pPrintMode->GetCurrentSegmentNumber(slot), dotCounts);
            }
            // After a swath with data, the next HeadCantWait gets 0 and reports that the head
            // cannot wait, so the next trigger builds again. After an empty swath the head may
            // wait.
            m_fWaitPermission = m_fEmptySwath;
        } else {
            for (unsigned i = 0; i < count; ++i) queues[i]->FlushOldRasters();
        }
        m_pPrintMode->IncrementSegment(slot, 1);
        m_pPrintMode->IncrementSwathTypeToBuild();
    }
    // The next trigger is the printed line plus the new move, rounded down to even, plus 1. For
    // example printed 15 and move 8 give 23, and printed 15 and move 9 give 25. Re-arming the
    // early trigger starts a new distance from the next data line.
    m_sb4NextMove = m_pPrintMode->GetVerticalMovement(m_sb4PrintedLine);
    m_fJumpZone = (uint32_t)m_pPrintMode->InJumpZone();
    m_sb4FirstDataLine = -1;
    m_fArmed = 1;
    m_sb4NextTrigger = RoundDownEven(m_sb4NextMove + m_sb4PrintedLine) + 1;
}

// The function returns 65532 when there are no queues, leaving Print's move and bottom limits to
// bound the skip. Otherwise it takes the fewest empty layers at the top of any queue. It returns 0
// for 3 or fewer, and otherwise that count rounded down to a multiple of 4, for example 13 gives
// 12. That many top layers are flushed from each non-empty queue.
unsigned long PrintController::SkipEmptyRasters() {
    if (m_bNumQueues == 0) return 65532;
    unsigned long smallest = 0xFFFFFFFF;
    for (unsigned q = 0; q < m_bNumQueues; ++q) {
        if (!m_apQueues[q]) continue;
        const unsigned long n = m_apQueues[q]->CountNumEmptyLayersAtTop();
        if (n < smallest) smallest = n;
    }
    if (smallest == 0xFFFFFFFF) return 65532;
    if (smallest <= 3) return 0;
    const unsigned long drop = smallest & ~3ul;
    for (unsigned q = 0; q < m_bNumQueues; ++q)
        if (m_apQueues[q] && !m_apQueues[q]->IsEmpty()) m_apQueues[q]->FlushTopLayers(drop);
    return drop;
}

// HeadCantWait returns 1 unless every condition for waiting holds: a black head, descriptor 7, 12,
// 20 or 34, the second slot not printing as one head, one-pass printing, and a nonzero `current`.
// When they all hold, it takes the smallest movement each of the head's queues allows from an
// offset of the printed line. The print mode then decides from that smallest movement.
int PrintController::HeadCantWait(Printhead* head, ColorLayerQueue** queues, unsigned queueCount,
                                  unsigned long current) {
    const int32_t d = m_Descriptor.eCMYKBinaryDescriptor;
    if (head->GetHeadType() != CT_K || !IsOneOf(d, {7, 12, 20, 34}) || m_pPrintMode->OneHeadPrinting(CL_SLOT2) ||
        !m_pPrintMode->GetOnePassPrinting() || !current)
        return 1;
    long delays[3] = {0, 0, 0};
    head->GetColorDelays(delays);
    const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
    const unsigned short size = head->GetCurrentHeadSize();
    const unsigned short minNozzle = head->GetMinNozzleForTheMode(0);
    const unsigned short height = head->GetTotalHeadHeight();
    const long step = (long)NozzleLineStep(slot);
    unsigned short smallest = 0xFFFF;
    for (unsigned i = 0; i < queueCount; ++i) {
        const unsigned bank = queues[i]->GetColorBank() < 3 ? queues[i]->GetColorBank() : 0;
        // The offset starts at the printed line. It adds the mode's lowest nozzle (taken modulo
        // the head height when the height is nonzero), less the highest nozzle and the bank's
        // colour delay, all times the nozzle line step. The head's vertical adjust is then
        // subtracted.
        const long offset = m_sb4PrintedLine +
                            ((long)(height ? minNozzle % height : minNozzle) - head->GetMaxNozzleForTheMode(0) -
                             delays[bank]) * step - head->GetVerticalAdjust();
        const unsigned short m = queues[i]->CalculateMaxMovement(size, minNozzle, (unsigned long)offset);
        if (m < smallest) smallest = m;
    }
    return m_pPrintMode->NotOKForHeadToWait(slot, smallest);
}

void PrintController::FadeKForEdgeToEdge(unsigned char* data, unsigned long, unsigned long,
                                         unsigned long* widths, unsigned long line) {
    static const unsigned char kOdd[9] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0xD5, 0xFD, 0xFF};
    static const unsigned char kEven[9] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAD, 0xFD, 0xFF};
    // The line's parity picks one of two nine-entry mask tables, so neighbouring lines use
    // different masks.
    const unsigned char* masks = (line & 1) ? kOdd : kEven;
    const unsigned long width = widths[0];
    const unsigned long queues = m_bNumQueues;
    if (!width || !queues) return;
    const int d109 = m_Descriptor.eCMYKBinaryDescriptor == 109;
    // The black plane sits at queues-1 widths, spanning one width. For example width 300 with 4
    // queues gives bytes 900 to 1199. With descriptor 109 it starts at queues+1 widths and spans
    // two widths.
    const unsigned long planeStart = d109 ? width * (queues + 1) : width * (queues - 1);
    const unsigned long planeEnd = d109 ? width * (queues + 3) : width * queues;
    // The raster's planes are the line's bytes: stay inside the page's line.
    unsigned long lineBytes = 0;
    for (int s = 0; s < 2; ++s)
        lineBytes += widths[s] * (s == 0 ? m_Descriptor.b2Slot1NumberOfPlanes : m_Descriptor.b2Slot2NumberOfPlanes);
    // The zone width in bytes depends on the second slot's fade resolution. For example a 40-dot
    // overspray at 600 gives 40/8 + 3 = 8 bytes, and at any unlisted resolution gives (40+12)/8 =
    // 6.
    const unsigned fade = m_aJobInfo[1].b2FadeResolution;
    auto zoneBytes = [&](unsigned overspray) -> unsigned long {
        switch (fade) {
        case 600: return overspray / 8 + 3;
        case 1200: return overspray / 8 + 6;
        case 2400: return overspray / 8 + 12;
        case 4800: return overspray / 8 + 24;
        default: return (overspray + 12) / 8;
        }
    };
    // The zone is cut into nine steps of zone/9 bytes, rounded up, and step s uses mask s. For
    // example a 20-byte zone gives steps of 3 bytes, and the bytes run out during the seventh
    // step. Any byte outside the black plane or past the line is skipped.
    auto fadeZone = [&](unsigned long zone, int forward) {
        unsigned long step = zone / 9;
        if (step == 0) step = 1;
        else if (zone % 9) ++step;
        unsigned long done = 0;
        for (unsigned s = 0; s < 9 && done < zone; ++s) {
            for (unsigned long b = 0; b < step && done < zone; ++b, ++done) {
                const unsigned long index = forward ? planeStart + done : planeEnd - 1 - done;
                if (index < planeStart || index >= planeEnd || index >= lineBytes) continue;
                data[index] &= masks[s];
            }
        }
    };
    // The left zone runs forward from the plane's first byte and the right zone backward from its
    // last. A byte in both zones takes both masks.
    fadeZone(zoneBytes(m_b2LeftOverspray), 1);
    fadeZone(zoneBytes(m_b2RightOverspray), 0);
}

// Nothing happens with fewer than four queues. Queues 0 to 2 are the colour layers; queue 3, and
// queue 4 when the second head needs two queues, hold black. A line is changed only when all three
// colour layers have data. Each non-empty black layer is ORed into all three and finished, except
// that a queue-3 layer already in use is left alone. Lines before 0 are skipped.
void PrintController::ConvertKToCMY(long first, long count) {
    if (m_bNumQueues < 4) return;
    ColorLayerQueue* cmy[3] = {m_apQueues[0], m_apQueues[1], m_apQueues[2]};
    const int second = m_apHeads[1] && m_apHeads[1]->GetNumberOfQueuesNeeded() == 2 && m_bNumQueues > 4;
    for (long l = first < 0 ? 0 : first; l < first + count; ++l) {
        ColorLayer* c[3];
        int colourData = 1;
        for (int i = 0; i < 3; ++i) {
            c[i] = cmy[i]->GetColorLayer((unsigned long)l);
            colourData = colourData && !c[i]->IsEmpty();
        }
        if (!colourData) continue;
        for (unsigned q = 3; q <= (second ? 4u : 3u); ++q) {
            ColorLayer* k = m_apQueues[q]->GetColorLayer((unsigned long)l);
            if (k->IsEmpty() || (q == 3 && k->AlreadyInUse())) continue;
            for (int i = 0; i < 3; ++i) c[i]->OrWith(k);
            k->Finish();
        }
    }
}

// For every queue of the slot, each layer in [first, first+count) that holds data and is not yet
// in use gets its bank's alternative shingler. It also gets its queue's reads per pass again.
// Lines before 0 are skipped.
void PrintController::ReassignShingler(tagDOZCartridgeLocationType slot, long count, long first) {
    for (unsigned q = 0; q < m_bNumQueues; ++q) {
        ColorLayerQueue* queue = m_apQueues[q];
        if (!queue || queue->GetSlotType() != slot) continue;
        const unsigned char bank = queue->GetColorBank() < 3 ? queue->GetColorBank() : 0;
        for (long l = first < 0 ? 0 : first; l < first + count; ++l) {
            ColorLayer* layer = queue->GetColorLayer((unsigned long)l);
            if (!layer->GetDataBase() || layer->AlreadyInUse()) continue;
            layer->AssignShingler(m_pShingleManager->GetShingler((unsigned char)slot, bank, 1));
            layer->SetNumberOfReadsPerPass(m_abReadsPerPass[q]);
        }
    }
}

// The result is the tallest span of any in-use head, in output lines: its logical size plus
// vertical adjust, times its nozzle line step. For example (300 + 10) x 2 = 620. It is 0 when no
// head is in use.
unsigned long PrintController::GetMinimumLargeWhiteSpaceSkip() {
    unsigned long tallest = 0;
    for (unsigned h = 0; h < 2; ++h) {
        Printhead* head = m_apHeads[h];
        if (!head || head->GetInUse() != 1) continue;
        const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
        const unsigned long t = ((unsigned long)head->GetLogicalHeadSize() + head->GetVerticalAdjust()) * NozzleLineStep(slot);
        if (t > tallest) tallest = t;
    }
    return tallest;
}

// An empty line goes through the full OutputRaster path: it queues empty layers, counts toward the
// shingle group and can reach a trigger.
void PrintController::FeedEmptyLine(unsigned long line) {
    OutputRaster(nullptr, line, 0, 0, m_ab4SlotWidthBytes, 0);
}

// The function returns 1 as soon as any queue holds data, otherwise 0.
int PrintController::ContainsData() const {
    for (unsigned q = 0; q < m_bNumQueues; ++q)
        if (m_apQueues[q] && m_apQueues[q]->ContainData()) return 1;
    return 0;
}

// A long white run first prints what is stored, feeding the run's own lines,
// then moves the paper over the rest of the run (rounded down to a multiple
// of 4 lines) at once, from the line the head printed last to the line the
// passes start anew from. The printing never feeds past the run: lines
// beyond it belong to the next raster, which would otherwise land behind the
// head.
int PrintController::SkipWhiteSpace(unsigned long lines) {
    // SkipWhiteSpace returns 0 when no page is ready, otherwise 1. target is the first line after
    // the run. For example a last stored line of 99 and a run of 700 give target 800.
    if (!m_fPageReady) return 0;
    const unsigned long target = (unsigned long)(m_sb4LastStoredLine + 1) + lines;
    // Only a run longer than the tallest head, converted to input lines, is skipped by moving the
    // paper. Shorter runs are fed line by line at the end.
    if (lines > GetMinimumLargeWhiteSpaceSkip() / m_b4Scale) {
        CloseShingleGroup();
        // The open group is closed before the run's empty lines, so its mask set covers only the
        // lines that carried data.
        for (unsigned long l = (unsigned long)(m_sb4LastStoredLine + 1); l < target && ContainsData(); ++l)
            FeedEmptyLine(l);
        if (!ContainsData()) {
            for (unsigned q = 0; q < m_bNumQueues; ++q)
                if (m_apQueues[q]) m_apQueues[q]->FlushQueue();
            const unsigned long next = (unsigned long)(m_sb4LastStoredLine + 1);
            // The remaining run is rounded down to a multiple of 4 lines, for example 650 gives
            // 648. The lines past that are fed one by one below.
            const unsigned long skip = target > next ? (target - next) & ~3ul : 0;
            if (skip) {
                m_sb4Underfeed = 0;
                const unsigned long verticalRes = m_aJobInfo[0].b4OutputResolution
                                                      ? m_aJobInfo[0].b4OutputResolution
                                                      : m_aJobInfo[1].b4OutputResolution;
                const uint8_t factor = (uint8_t)(verticalRes ? m_PrinterInfo.b4MovementUnits / verticalRes : 0);
                // The paper goes as far as the printed line does:
                // ResetPrinter puts it at (next + skip) x scale - 1. The
                // head printed last where its move ended: on the trigger,
                // next x scale - 1, or, when the move ended on an even
                // line, one line above it.
                const long printed = (long)(next + skip) * (long)m_b4Scale - 1;
                // The paper movement added is the distance from the line printed last to the line
                // ResetPrinter will set, times movement units per line.
                m_b4AccumulatedMove += (uint32_t)((unsigned long)(printed - m_sb4PrintedLine) * factor);
                ResetPrinter(next + skip);
            }
        }
    }
    // Whatever the run has left is fed as empty lines. That is the whole run when it was short, or
    // when stored data was still left after feeding.
    for (unsigned long l = (unsigned long)(m_sb4LastStoredLine + 1); l < target; ++l) FeedEmptyLine(l);
    return 1;
}

void PrintController::ResetPrinter(unsigned long line) {
    const long scale = (long)m_b4Scale;
    m_sb4LastStoredLine = (long)line - 1;
    m_sb4PrintedLine = (long)line * scale - 1;
    m_pPrintMode->ResetPrinter();
    m_sb4NextMove = m_pPrintMode->GetVerticalMovement(m_sb4PrintedLine);
    m_sb4NextTrigger = RoundDownEven((long)line * scale + (m_sb4NextMove ? m_sb4NextMove - 1 : 0)) + 1;
    m_ab2OffsetCounter[0] = m_ab2OffsetCounter[1] = 0;
    m_ab2SwathCounter[0] = m_ab2SwathCounter[1] = 0;
    m_fWaitPermission = 1;
    m_pPrintMode->SetCurrentSegment(CL_SLOT1, 0);
    m_pPrintMode->SetCurrentSegment(CL_SLOT2, 0);
    m_b2ShingleGroup = m_pPrintMode->GetNumOfRastersInOneShingleGroup();
    m_b2MaskSets = m_pPrintMode->GetTotalNumOfMaskSets();
    if (m_b2MaskSets == 0) m_b2MaskSets = 1;
    m_b2GroupLines = 0;
    m_b4GroupDotSum = 0;
}

void PrintController::FinishPrintingCurrentData() {
    for (unsigned round = 0; round < kMaxFinishRounds; ++round) {
        int data = 0;
        for (unsigned q = 0; q < m_bNumQueues && !data; ++q) data = m_apQueues[q] && m_apQueues[q]->ContainData();
        if (!data) break;
        unsigned long until = m_sb4NextTrigger > 0 ? (unsigned long)m_sb4NextTrigger / m_b4Scale : 0;
        unsigned long next = (unsigned long)(m_sb4LastStoredLine + 1);
        if (until < next) until = next;  // always feed at least one line
        for (unsigned long l = next; l <= until; ++l) FeedEmptyLine(l);
    }
    for (unsigned q = 0; q < m_bNumQueues; ++q)
        if (m_apQueues[q]) m_apQueues[q]->FlushQueue();
}

int PrintController::EndPage(unsigned char /*abort*/) {
    // EndPage returns 1 even when no page is ready. m_fFinishing makes Print build a swath for
    // every matching head without asking HeadCantWait, and turns blank skipping off.
    if (!m_fPageReady) return 1;
    m_fFinishing = 1;
    // Everything stored is printed and the held swath sent, aborted page or
    // not: what the page does with an abort is the command writer's call.
    // The open shingle group is closed by the empty lines that finish the
    // page, as any group is when its last line arrives.
    FinishPrintingCurrentData();
    PrintLastSwath();
    CollectUnsentDots();
    return 1;
}

// The ink a queue prints: the head's type and the queue's colour bank.
int PrintController::QueueInk(unsigned queue) const {
    // A queue with no head maps to black. A bank of 3 or more counts as 0. A light-ink head maps
    // banks 0, 1 and 2 to light cyan, light magenta and photo black. Other heads map to the ink
    // that is the bank's count past cyan.
    const ColorLayerQueue* q = queue < MAX_QUEUES ? m_apQueues[queue] : nullptr;
    const Printhead* head = q && m_abQueueHead[queue] < 2 ? m_apHeads[m_abQueueHead[queue]] : nullptr;
    const unsigned bank = q && q->GetColorBank() < 3 ? q->GetColorBank() : 0;
    if (!head) return INK_BLACK;
    switch (head->GetHeadType()) {
    case CT_K: return INK_BLACK;
    case CT_Kcm: return bank == 0 ? INK_LIGHT_CYAN : bank == 1 ? INK_LIGHT_MAGENTA : INK_PHOTO_BLACK;
    default: return (int)(INK_CYAN + bank);
    }
}

// Each queue's unsent dots are added to the page total of the ink QueueInk gives it.
void PrintController::CollectUnsentDots() {
    for (unsigned q = 0; q < m_bNumQueues; ++q)
        if (m_apQueues[q]) m_ab8PageUnsentDots[QueueInk(q)] += m_apQueues[q]->TakeUnsentDots();
}

// GetUnsentDotsForThePage copies INKS totals into `counts`, which must hold that many. A null
// pointer is ignored.
void PrintController::GetUnsentDotsForThePage(uint64_t* counts) const {
    if (!counts) return;
    for (int i = 0; i < INKS; ++i) counts[i] = m_ab8PageUnsentDots[i];
}

// InkName returns "ink" for any index outside the table.
const char* PrintController::InkName(int ink) {
    static const char* const kNames[INKS] = {"cyan",       "magenta",       "yellow",     "black",
                                             "light-cyan", "light-magenta", "photo-black"};
    return ink >= 0 && ink < INKS ? kNames[ink] : "ink";
}

// After EndDocument every buffer and queue is gone, so the next StartPage treats its descriptor as
// new and allocates everything again.
int PrintController::EndDocument(unsigned char) {
    ReleaseBuffers();
    return 1;
}

// GetDotCountsForThePage copies the 12 per-page drop counts, which StartPage clears. A null
// pointer is ignored.
void PrintController::GetDotCountsForThePage(unsigned long* counts) {
    if (!counts) return;
    for (int i = 0; i < 12; ++i) counts[i] = m_ab4PageDropCounts[i];
}

// The job info read here goes into a local array that is then discarded. The returned pointer is
// the controller's own drop-count array, which StartPage clears on every page.
unsigned long* PrintController::GetInkUsage() {
    if (m_pPrintMode) {
        PrintModeInfo::JobInfo info[2];
        m_pPrintMode->GetJobInfo(info);
    }
    return m_ab4PageDropCounts;
}
