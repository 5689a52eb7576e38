// Printhead.cpp - the printhead base: nozzle ranges, queues and shifts.
#include "Printhead.h"

#include "XAVO.h"

// Every size, count and offset starts at zero and every table pointer at null, so a model must set
// head size, colour count and bank offsets before InitializePrinthead reads them; the defaulted
// destructor releases neither m_pRotator nor m_pDebugProperties.
Printhead::Printhead()
    : m_bInUse(0),
      m_eHeadType(CT_NOT_SET),
      m_eSlot(CL_SLOT1),
      m_b2HeadSize(0),
      m_b2CurrentHeadSize(0),
      m_b2LogicalHeadSize(0),
      m_b2MinNozzle(0),
      m_b2MaxNozzle(0),
      m_ab2MinNozzleForMode{},
      m_ab2MaxNozzleForMode{},
      m_b2ColorsOnHead(0),
      m_b2ColorsInFiregroup(0),
      m_asb4ColorBankVerticalOffset{},
      m_ab2ColorbankOffset{},
      m_b2NozzlesPerFiregroup(0),
      m_b2FiregroupByteSize(0),
      m_bFiregroupsPerByte(0),
      m_b2FiregroupResMultiplier(0),
      m_b2NozzleSegments(0),
      m_b2NativeHorizontalResolution(0),
      m_b2VerticalHeadResolution(0),
      m_pb2NozzleMapRtoL(nullptr),
      m_pb2NozzleMap(nullptr),
      m_apb2HorzShift{},
      m_bQueuesNeeded(0),
      m_bQueuesPerColor(0),
      m_ab2QueueSize{},
      m_eQueueSplit(QST_NONE),
      m_bReadsPerPass(0),
      m_b2VerticalAdjust(0),
      m_sb2NozzleAdjust(0),
      m_bDrops(0),
      m_bNozzleTypes(0),
      m_fCombine2To2(0),
      m_b2PrintSpeed(0),
      m_bPasses(0),
      m_bHeadData(0),
      m_pRotator(nullptr),
      m_pDebugProperties(nullptr) {}

Printhead::~Printhead() = default;

void Printhead::GetColorDelays(long*) {}

// Wraps the nozzle into one head's range by taking it modulo the head size, e.g. size 300 maps
// nozzle 305 to 5; with a head size of zero the nozzle is returned unchanged.
unsigned short Printhead::MapNozzleNumToRLN(unsigned short nozzle) {
    return m_b2HeadSize ? (unsigned short)(nozzle % m_b2HeadSize) : nozzle;
}

void Printhead::SetStaggerAmount() {}
void Printhead::GetStaggerAmount(unsigned long*) {}

// Copies all MAX_BANKS offsets whatever the two byte arguments are, so the caller's buffer must
// hold MAX_BANKS entries; a null buffer does nothing.
void Printhead::GetColorbankOffset(unsigned short* out, unsigned char, unsigned char) {
    if (!out) return;
    for (int i = 0; i < MAX_BANKS; ++i) out[i] = m_ab2ColorbankOffset[i];
}

unsigned char Printhead::GetHeadData(unsigned char) { return m_bHeadData; }
void Printhead::SetNozzleMap() {}
void Printhead::SetNozzleMap(unsigned short, unsigned char*) {}

// Resets the nozzle window to the full head, 0 to H-1, for every mode, then sizes the queues. If H
// is zero, H-1 wraps to 65535.
void Printhead::InitializePrinthead(unsigned char queuesNeeded, unsigned long combine2To2,
                                    unsigned short printSpeed, unsigned char passes,
                                    tagQueueSplitType split) {
    const uint16_t H = m_b2HeadSize;
    m_b2PrintSpeed = printSpeed;
    m_bPasses = passes;
    m_b2VerticalAdjust = 0;
    m_sb2NozzleAdjust = 0;
    m_b2CurrentHeadSize = H;
    m_b2MaxNozzle = (uint16_t)(H - 1);
    m_b2MinNozzle = 0;
    for (int i = 0; i < MODE_LIMITS; ++i) {
        m_ab2MaxNozzleForMode[i] = (uint16_t)(H - 1);
        m_ab2MinNozzleForMode[i] = 0;
    }
    m_bNozzleTypes = 1;
    m_bQueuesNeeded = queuesNeeded > MAX_QUEUES ? (uint8_t)MAX_QUEUES : queuesNeeded;
    m_fCombine2To2 = (uint32_t)combine2To2;
    m_eQueueSplit = split;
    m_b2NozzlesPerFiregroup = 320;

    // A head model without colours has no per-colour queues to size.
    m_bQueuesPerColor = m_b2ColorsOnHead ? (uint8_t)(m_bQueuesNeeded / m_b2ColorsOnHead) : 0;
    m_b2LogicalHeadSize = H;
    const unsigned colours = m_b2ColorsOnHead < (unsigned)MAX_BANKS ? m_b2ColorsOnHead : (unsigned)MAX_BANKS;
    // Each colour's queues are the head size plus that colour's vertical offset, and the logical
    // size grows to the largest sum, e.g. H 300 with offsets 0, 16 and 32 gives queues of 300, 316
    // and 332 and a logical size of 332; a negative offset never shrinks it below H.
    for (unsigned c = 0; c < colours; ++c) {
        const int32_t d = m_asb4ColorBankVerticalOffset[c];
        for (unsigned j = 0; j < m_bQueuesPerColor; ++j) {
            const unsigned q = c * m_bQueuesPerColor + j;
            if (q < MAX_QUEUES) m_ab2QueueSize[q] = (uint16_t)(d + H);
        }
        if ((int32_t)H + d > (int32_t)m_b2LogicalHeadSize) m_b2LogicalHeadSize = (uint16_t)(H + d);
    }
}

// Returns 1 (out of range) when there are no segments or no firegroup size. Otherwise the nozzle
// is reduced modulo the firegroup size and tested against each segment's window, min + H*i to max
// + H*i, e.g. H 100, min 10, max 89: nozzle 150 falls in segment 1 (110 to 189) and gives 0,
// nozzle 95 fits no window and gives 1.
int Printhead::IsNozzleNotInRange(unsigned short nozzle) {
    if (m_b2NozzleSegments == 0 || m_b2NozzlesPerFiregroup == 0) return 1;
    const unsigned k = nozzle % m_b2NozzlesPerFiregroup;
    for (unsigned i = 0; i < m_b2NozzleSegments; ++i) {
        if (m_b2MinNozzle + (unsigned)m_b2HeadSize * i <= k && k <= (unsigned)m_b2HeadSize * i + m_b2MaxNozzle)
            return 0;
    }
    return 1;
}

unsigned short Printhead::GetNozzleHorzShiftAmt(unsigned char row, unsigned short nozzle,
                                                unsigned short resolution) {
    // A missing table gives a shift of 0; otherwise the nozzle must lie within that row's table.
    if (row >= MAX_SHIFT_TABLES || !m_apb2HorzShift[row]) return 0;
    const unsigned s = m_apb2HorzShift[row][nozzle];
    const unsigned R = m_b2NativeHorizontalResolution;
    if (R == 0 || resolution == 0) return (unsigned short)s;
    // Upward scaling multiplies by the integer ratio, e.g. native 600 at 1200 turns a shift of 3
    // into 6.
    if (resolution >= R) return (unsigned short)(s * (resolution / R));
    // At 600 to 300 a shift of 1 stays 1 instead of halving to 0; every other reduction divides by
    // the ratio, e.g. native 1200 at 300 turns 8 into 2.
    if (R == 600 && resolution == 300) return (unsigned short)(s == 1 ? 1 : s / 2);
    return (unsigned short)(s / (R / resolution));
}

unsigned short Printhead::GetCurrentHeadSize() {
    // Rebuilds the cached size from the current nozzle window, so it assumes max is not below min.
    m_b2CurrentHeadSize = (uint16_t)(m_b2MaxNozzle - m_b2MinNozzle + 1);
    return m_b2CurrentHeadSize;
}

unsigned short Printhead::GetTotalHeadHeight() {
    if (m_pDebugProperties) {
        // Only slots 1 and 2 have an override key; other slots keep the model's size.
        const char* key = m_eSlot == CL_SLOT1 ? "Slot1HeadSize" : m_eSlot == CL_SLOT2 ? "Slot2HeadSize" : nullptr;
        if (key) {
            // Preloaded with the current size so it is kept if the property call leaves it alone;
            // the result is written back, so InitializePrinthead and MapNozzleNumToRLN use it
            // afterwards.
            unsigned short size = m_b2HeadSize;
            m_pDebugProperties->GetProperty(key, &size, m_b2HeadSize, "ESwathBuilder");
            m_b2HeadSize = size;
        }
    }
    return m_b2HeadSize;
}
