// HeadModels.cpp - the printhead models of the head family (HeadModels.h)
// and their factory.
#include "HeadModels.h"

#include <new>

#include "HalftoneFactories.h"
#include "XAVO.h"

namespace {

// The constructor values of one model, in the order of the model table.
struct HeadModelValues {
    // These fields fill the Printhead base members of the same meaning, through the macro below.
    tagDOZCartridgeLocationType slot;
    tagDOZCartridgeType headType;
    uint16_t nozzles;                 // nozzle count and current head size
    uint16_t colorbankOffset[3];
    uint8_t headData;
    uint8_t secondHeadData;
    uint8_t readsPerPass;
    uint16_t colorsOnHead;
    uint16_t verticalResolution;
    uint16_t horizontalResolution;    // the resolution of the offset tables
    uint16_t firegroupByteSize;
    uint8_t firegroupsPerByte;
    uint16_t firegroupResolutionMultiplier;
    uint16_t colorsInFiregroup;
    uint16_t nozzleRanges;            // ranges tested by IsNozzleNotInRange
};

//                                slot      type     nozzles bank offsets  data  2nd  reads colours vres  hres  fgbytes fg/byte mult cInFg ranges
const HeadModelValues kColorHead = {CL_SLOT1, CT_CMY, 312, {120, 60, 0}, '3', 'S', 1, 3, 600, 1200, 40, 8, 1, 1, 1};
// The photo head takes slot 2 and the same bank offsets that the ColorPrinthead constructor sets.
const HeadModelValues kPhotoHead = {CL_SLOT2, CT_Kcm, 312, {97, 55, 0}, '2', 'R', 1, 3, 600, 1200, 40, 8, 1, 1, 1};
// The mono head has 320 nozzles, 2 colours, zero bank offsets and a 1200 dpi vertical resolution.
const HeadModelValues kMonoHead = {CL_SLOT2, CT_K, 320, {0, 0, 0}, '1', 'Q', 1, 2, 1200, 1200, 40, 8, 1, 1, 1};

// Second colour-bank offsets of the colour head.
const uint16_t kColorSecondBankOffset[3] = {108, 54, 0};

// The colour delays the models start with (one per bank).
const int32_t kInitialColorDelays[3] = {0, 0, 0};

// Copies the per-colour delays of a head; never more than the three banks a
// head holds, whatever its colour count says.
void CopyColorDelays(const int32_t* delays, uint16_t colours, long* out) {
    // Copies min(colours, MAX_BANKS) entries and does nothing when out is null. For the mono
    // table's 2 colours, out[0] and out[1] are filled.
    if (out == nullptr) return;
    for (uint8_t i = 0; i < colours && i < Printhead::MAX_BANKS; ++i) out[i] = delays[i];
}

// Stagger keys per slot and bank.
const char* const kStaggerKeys[2][3] = {
    {"StaggerAmountSlot1Bank1", "StaggerAmountSlot1Bank2", "StaggerAmountSlot1Bank3"},
    {"StaggerAmountSlot2Bank1", "StaggerAmountSlot2Bank2", "StaggerAmountSlot2Bank3"},
};

}  // namespace

// Fills the base-class values of a model from its row of the table.
#define VEXA_APPLY_HEAD_VALUES(v)                                          \
    do {                                                                   \
        m_eSlot = (v).slot;                                                \
        m_eHeadType = (v).headType;                                        \
        m_b2HeadSize = (v).nozzles;                                        \
        m_b2CurrentHeadSize = (v).nozzles;                                 \
        for (int b = 0; b < MAX_BANKS; ++b) {                              \
            m_ab2ColorbankOffset[b] = (v).colorbankOffset[b];              \
            m_asb4ColorBankVerticalOffset[b] = kInitialColorDelays[b];     \
        }                                                                  \
        m_bHeadData = (v).headData;                                        \
        m_bSecondHeadData = (v).secondHeadData;                            \
        m_bReadsPerPass = (v).readsPerPass;                                \
        m_b2ColorsOnHead = (v).colorsOnHead;                               \
        m_b2VerticalHeadResolution = (v).verticalResolution;               \
        m_b2NativeHorizontalResolution = (v).horizontalResolution;         \
        m_b2FiregroupByteSize = (v).firegroupByteSize;                     \
        m_bFiregroupsPerByte = (v).firegroupsPerByte;                      \
        m_b2FiregroupResMultiplier = (v).firegroupResolutionMultiplier;    \
        m_b2ColorsInFiregroup = (v).colorsInFiregroup;                     \
        m_b2NozzleSegments = (v).nozzleRanges;                             \
    } while (0)

// ---- ColorPrinthead -----------------------------------------------------------

ColorPrinthead::ColorPrinthead() : m_ab4StaggerAmount{0, 0, 0} {
    // A constructor that applies the table macro sets these members again afterwards.
    m_ab2ColorbankOffset[0] = 97;
    m_ab2ColorbankOffset[1] = 55;
    m_ab2ColorbankOffset[2] = 0;
    m_bHeadData = '#';
}

// Returns the vertical offsets as SetStaggerAmount has adjusted them.
void ColorPrinthead::GetColorDelays(long* out) {
    CopyColorDelays(m_asb4ColorBankVerticalOffset, m_b2ColorsOnHead, out);
}

void ColorPrinthead::SetStaggerAmount() {
    // Slot 1 uses the first key row; any other slot uses the second.
    const char* const* keys = kStaggerKeys[m_eSlot == CL_SLOT1 ? 0 : 1];
    for (int bank = 0; bank < MAX_BANKS; ++bank) {
        unsigned long amount = m_ab4StaggerAmount[bank];
        // Each bank keeps its stored stagger unless the debug properties give one under
        // "ESwathBuilder".
        if (m_pDebugProperties != nullptr)
            m_pDebugProperties->GetProperty(keys[bank], &amount, amount, "ESwathBuilder");
        m_ab4StaggerAmount[bank] = static_cast<uint32_t>(amount);
        // 32-bit wrap-around, as the stored delay is 32 bits wide.
        m_asb4ColorBankVerticalOffset[bank] = static_cast<int32_t>(
            static_cast<uint32_t>(m_asb4ColorBankVerticalOffset[bank]) + m_ab4StaggerAmount[bank]);
    }
}

void ColorPrinthead::GetStaggerAmount(unsigned long* out) {
    if (out == nullptr) return;
    // out must hold MAX_BANKS entries.
    for (int bank = 0; bank < MAX_BANKS; ++bank) out[bank] = m_ab4StaggerAmount[bank];
}

// ---- MonoPrinthead ------------------------------------------------------------

MonoPrinthead::MonoPrinthead() { m_bHeadData = '!'; }

void MonoPrinthead::GetColorDelays(long* out) {
    CopyColorDelays(m_asb4ColorBankVerticalOffset, m_b2ColorsOnHead, out);
}

// ---- BrevandColorPrinthead ------------------------------------------------------

BrevandColorPrinthead::BrevandColorPrinthead() {
    VEXA_APPLY_HEAD_VALUES(kColorHead);
    // The second offsets (108, 54, 0) are returned by GetColorbankOffset when which is 1.
    for (int b = 0; b < MAX_BANKS; ++b) m_ab2SecondColorbankOffset[b] = kColorSecondBankOffset[b];
    // Both print directions use the same nozzle map, and every shift table gets the same offsets.
    m_pb2NozzleMap = BREVAND_COLOR_NOZZLE_BIT_MAP;
    m_pb2NozzleMapRtoL = BREVAND_COLOR_NOZZLE_BIT_MAP;
    for (int c = 0; c < MAX_SHIFT_TABLES; ++c) m_apb2HorzShift[c] = BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET;
}

void BrevandColorPrinthead::GetColorbankOffset(unsigned short* out, unsigned char which, unsigned char) {
    if (out == nullptr) return;
    // Only 1 selects the second offsets; any other value, and the ignored third argument, give the
    // first.
    const uint16_t* offsets = which == 1 ? m_ab2SecondColorbankOffset : m_ab2ColorbankOffset;
    for (int b = 0; b < MAX_BANKS; ++b) out[b] = offsets[b];
}

unsigned char BrevandColorPrinthead::GetHeadData(unsigned char which) {
    // With the colour table, 1 gives 'S' and any other value gives '3'.
    return which == 1 ? m_bSecondHeadData : m_bHeadData;
}

// ---- BrevandPhotoPrinthead ------------------------------------------------------

BrevandPhotoPrinthead::BrevandPhotoPrinthead() {
    VEXA_APPLY_HEAD_VALUES(kPhotoHead);
    m_pb2NozzleMap = BREVAND_COLOR_NOZZLE_BIT_MAP;
    m_pb2NozzleMapRtoL = BREVAND_COLOR_NOZZLE_BIT_MAP;
    for (int c = 0; c < MAX_SHIFT_TABLES; ++c) m_apb2HorzShift[c] = BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET;
}

unsigned char BrevandPhotoPrinthead::GetHeadData(unsigned char which) {
    return which == 1 ? m_bSecondHeadData : m_bHeadData;
}

// ---- BrevandMonoPrinthead -------------------------------------------------------

BrevandMonoPrinthead::BrevandMonoPrinthead() {
    VEXA_APPLY_HEAD_VALUES(kMonoHead);
    m_pb2NozzleMap = BREVAND_MONO_NOZZLE_BIT_MAP;
    m_pb2NozzleMapRtoL = BREVAND_MONO_NOZZLE_BIT_MAP;
    // Only shift tables 0 and 1 are set, each to its own offset table.
    m_apb2HorzShift[0] = BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_1;
    m_apb2HorzShift[1] = BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_2;
}

unsigned short BrevandMonoPrinthead::MapNozzleNumToRLN(unsigned short nozzle) {
    const unsigned count = m_b2HeadSize;
    // A head size of 0 returns the nozzle unchanged, which also avoids a modulo by zero.
    if (count == 0) return nozzle;
    const unsigned n = nozzle % count;
    if (count <= 320) return static_cast<unsigned short>(n);
    // Above 320 nozzles, the first 320 map to even numbers and the rest to odd ones: with 640, 5 →
    // 10, 320 → 1 and 639 → 639. The table's 320 gives the plain wrap.
    return static_cast<unsigned short>(n < 320 ? 2 * n : 2 * n - 639);
}

unsigned char BrevandMonoPrinthead::GetHeadData(unsigned char which) {
    return which == 1 ? m_bSecondHeadData : m_bHeadData;
}

#undef VEXA_APPLY_HEAD_VALUES

// ---- Factory ----------------------------------------------------------------

namespace FACTORY {

namespace {
// The order of the names must match the cases of the switch below.
const char* const kHeadNames[] = {"BrevandColorPrinthead", "BrevandPhotoPrinthead", "BrevandMonoPrinthead",
                                  nullptr};
}

void* BrevandHeadFactory::CreateObject(char* className) {
    for (int i = 0; kHeadNames[i] != nullptr; ++i) {
        if (XAVO::fwstrcmp(className, kHeadNames[i]) != 0) continue;
        Printhead* head = nullptr;
        // Allocation failure under nothrow returns null, just as an unknown name does.
        switch (i) {
        case 0: head = new (std::nothrow) BrevandColorPrinthead(); break;
        case 1: head = new (std::nothrow) BrevandPhotoPrinthead(); break;
        case 2: head = new (std::nothrow) BrevandMonoPrinthead(); break;
        }
        return static_cast<void*>(head);
    }
    return nullptr;
}

}  // namespace FACTORY
