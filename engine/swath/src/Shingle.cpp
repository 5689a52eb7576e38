// Shingle.cpp - the shingle mask classes and their manager.
#include "Shingle.h"

#include <new>

namespace {

// Counts set bits recursively at compile time, e.g. 0x0B gives 3.
constexpr uint16_t BitCount(unsigned v) { return v == 0 ? 0 : uint16_t((v & 1) + BitCount(v >> 1)); }

struct BitCountTable {
    uint16_t values[256];
    constexpr BitCountTable() : values() {
        for (unsigned i = 0; i < 256; ++i) values[i] = BitCount(i);
    }
};
constexpr BitCountTable kBitCounts;

// Pass masks of each class, in pass order.
const unsigned char kMasks100[] = {0xFF};
const unsigned char kMasks16[] = {0x82, 0x41, 0x20, 0x10, 0x08, 0x04};
const unsigned char kMasks25[] = {0x88, 0x44, 0x22, 0x11};
const unsigned char kMasks33[] = {0x92, 0x49, 0x24};
const unsigned char kMasks33_1[] = {0xB6, 0x6D, 0xDB};
const unsigned char kMasks55AA[] = {0x55, 0xAA};
const unsigned char kMasksAA55[] = {0xAA, 0x55};
const unsigned char kMasks12[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
const unsigned char kMasks50_2on2off[] = {0xCC, 0x33};
const unsigned char kMasks25_2on2off[] = {0xC0, 0x30, 0x0C, 0x03};
const uint16_t kMasks12_2on2off[] = {0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0x0030, 0x000C, 0x0003};
const unsigned char kMasks24To48[] = {0x88, 0x44, 0x22, 0x11};

}  // namespace

#include "ShingleTables.inc"

namespace {
const unsigned char* const kTables12To48[3] = {CyanMaskSets_12To48, MagentaMaskSets_12To48,
                                               YellowMaskSets_12To48};
const unsigned char* const kTables24To48[3] = {CyanMaskSets_24To48, MagentaMaskSets_24To48,
                                               YellowMaskSets_24To48};
}  // namespace

// The macros expand to 256 entries: R2 gives 4, R8 gives 8, R32 gives 32, and eight R32 blocks
// cover 0 to 255.
const uint16_t ShingleBase::s_ab2BitCount[256] = {
#define R2(n) kBitCounts.values[n], kBitCounts.values[n + 1], kBitCounts.values[n + 2], kBitCounts.values[n + 3]
#define R8(n) R2(n), R2(n + 4)
#define R32(n) R8(n), R8(n + 8), R8(n + 16), R8(n + 24)
    R32(0), R32(32), R32(64), R32(96), R32(128), R32(160), R32(192), R32(224)
#undef R32
#undef R8
#undef R2
};

Shingler::~Shingler() = default;

// ---- ShingleBase --------------------------------------------------------

ShingleBase::ShingleBase() : m_b2Passes(0), m_abMasks{} {}

// At most eight masks are copied, but the full pass count is kept for the modulo in
// DefaultShingle.
ShingleBase::ShingleBase(unsigned short passes, const unsigned char* masks)
    : m_b2Passes(passes), m_abMasks{} {
    for (unsigned short i = 0; i < passes && i < 8; ++i) m_abMasks[i] = masks[i];
}

ShingleBase::~ShingleBase() = default;

// ANDs each byte in [start, end) with the mask in place and adds the surviving set bits to *dots.
// It adds to the existing count, so the caller must zero it; null dots skips counting.
unsigned char ShingleBase::MaskSpan(unsigned char mask, unsigned long* dots, unsigned char* start,
                                    unsigned char* end) {
    unsigned long count = 0;
    for (unsigned char* p = start; p < end; ++p) {
        *p &= mask;
        count += s_ab2BitCount[*p];
    }
    if (dots) *dots += count;
    return mask;
}

unsigned short ShingleBase::DefaultInitialMask(unsigned short counter, unsigned long line) const {
    if (m_b2Passes == 0) return 0;
    return (unsigned short)((line % m_b2Passes + counter % m_b2Passes) % m_b2Passes);
}

unsigned char ShingleBase::DefaultShingle(unsigned short maskIndex, unsigned long* dots,
                                          unsigned char* start, unsigned char* end) {
    if (m_b2Passes == 0) return 0;
    // The & 7 keeps the index inside the eight-entry array when the pass count exceeds eight.
    return MaskSpan(m_abMasks[(maskIndex % m_b2Passes) & 7], dots, start, end);
}

// ---- Mask tables -----------------------------------------------------------

Shingle100::Shingle100() : ShingleBase(1, kMasks100) {}

// Leaves the data untouched and only counts its set bits.
unsigned char Shingle100::Shingle(unsigned short, unsigned short, unsigned short, unsigned long* dots,
                                  unsigned char* start, unsigned char* end) {
    unsigned long count = 0;
    for (unsigned char* p = start; p < end; ++p) count += s_ab2BitCount[*p];
    if (dots) *dots += count;
    return 0xFF;
}

// Each pass count equals the length of the mask list it is given.
Shingle16::Shingle16() : ShingleDefault(6, kMasks16) {}
Shingle25::Shingle25() : ShingleDefault(4, kMasks25) {}
Shingle33::Shingle33() : ShingleDefault(3, kMasks33) {}
Shingle33_1::Shingle33_1() : ShingleDefault(3, kMasks33_1) {}
Shingle50::Shingle50() : ShingleDefault(2, kMasks55AA) {}
Shingle12::Shingle12() : ShingleDefault(8, kMasks12) {}
Shingle50_2on2off::Shingle50_2on2off() : ShingleDefault(2, kMasks50_2on2off) {}
Shingle25_2on2off::Shingle25_2on2off() : ShingleDefault(4, kMasks25_2on2off) {}

Shingle50_2::Shingle50_2() : ShingleDefault(2, kMasksAA55) {}
unsigned short Shingle50_2::GetInitialMask(unsigned short counter, unsigned short, unsigned long line) {
    return (unsigned short)(((counter >> 1) ^ line) & 1);
}

Shingle50_3::Shingle50_3() : ShingleDefault(2, kMasks55AA) {}
unsigned short Shingle50_3::GetInitialMask(unsigned short counter, unsigned short, unsigned long line) {
    return (unsigned short)(((counter >> 1) ^ line) & 1);
}

Shingle50_4::Shingle50_4() : ShingleDefault(2, kMasksAA55) {}
unsigned short Shingle50_4::GetInitialMask(unsigned short, unsigned short, unsigned long line) {
    return (unsigned short)((line & 3) % m_b2Passes);
}

Shingle50_5::Shingle50_5() : ShingleDefault(2, kMasks55AA) {}
unsigned short Shingle50_5::GetInitialMask(unsigned short, unsigned short, unsigned long line) {
    return (unsigned short)((line & 3) % m_b2Passes);
}

Shingle50AltStartPattern::Shingle50AltStartPattern()
    : ShingleBase(2, kMasksAA55), m_b2LastCounter(0), m_fSeenCounter(0) {}

unsigned char Shingle50AltStartPattern::Shingle(unsigned short maskIndex, unsigned short counter,
                                                unsigned short, unsigned long* dots,
                                                unsigned char* start, unsigned char* end) {
    // Inverts both masks when the counter first appears or changes to an odd value. The inversion
    // persists in m_abMasks, and repeated calls with the same counter do not invert again.
    if ((!m_fSeenCounter || counter != m_b2LastCounter) && counter % m_b2Passes == 1) {
        m_abMasks[0] = (unsigned char)~m_abMasks[0];
        m_abMasks[1] = (unsigned char)~m_abMasks[1];
    }
    m_b2LastCounter = counter;
    m_fSeenCounter = 1;
    return DefaultShingle(maskIndex, dots, start, end);
}

// The base gets eight single-byte masks, but Shingle uses the 16-bit masks held here.
Shingle12_2on2off::Shingle12_2on2off() : ShingleBase(8, kMasks12), m_ab2Masks{} {
    for (int i = 0; i < 8; ++i) m_ab2Masks[i] = kMasks12_2on2off[i];
}

unsigned char Shingle12_2on2off::Shingle(unsigned short maskIndex, unsigned short, unsigned short,
                                         unsigned long* dots, unsigned char* start, unsigned char* end) {
    const uint16_t w = m_ab2Masks[maskIndex % 8];
    const unsigned char high = (unsigned char)(w >> 8), low = (unsigned char)w;
    unsigned long count = 0;
    // The high byte masks even bytes and the low byte masks odd bytes; with an odd-length span the
    // last byte gets the high mask.
    for (unsigned char* p = start; p < end; p += 2) {
        p[0] &= high;
        count += s_ab2BitCount[p[0]];
        if (p + 1 < end) {
            p[1] &= low;
            count += s_ab2BitCount[p[1]];
        } else {
            break;
        }
    }
    if (dots) *dots += count;
    return low;
}

// ---- Mask-set classes --------------------------------------------------------

ShingleMaskSets::ShingleMaskSets(unsigned short passes, const unsigned char* masks,
                                 const unsigned char* const* tables, unsigned short maskSets,
                                 unsigned short columns)
    : ShingleBase(passes, masks),
      m_ppTables(tables),
      m_pTable(nullptr),
      m_b2MaskSets(maskSets),
      m_b2Columns(columns),
      m_b2Rows(16),
      m_bSavedMaskSet(0),
      m_b2SavedCounter(0),
      m_b4SavedLine(0) {}

// Must be called before Shingle, which ignores its own index arguments and uses these saved
// values.
void ShingleMaskSets::SaveParameters(unsigned char maskSet, unsigned short counter, unsigned long line) {
    m_bSavedMaskSet = maskSet;
    m_b2SavedCounter = counter;
    m_b4SavedLine = (uint32_t)line;
}

// Only colours 0 to 2 select a table; any other value keeps the previous one. Until a table is
// set, Shingle returns 0 and leaves data and dots untouched.
void ShingleMaskSets::InitializeColor(unsigned char colour) {
    if (colour <= 2) m_pTable = m_ppTables[colour];
}

unsigned char ShingleMaskSets::Shingle(unsigned short, unsigned short, unsigned short, unsigned long* dots,
                                       unsigned char* start, unsigned char* end) {
    if (!m_pTable) return 0;
    const unsigned half = m_b2Columns / 2u;
    const unsigned index = (m_b2SavedCounter % m_b2Rows) * half + (m_b4SavedLine % m_b2Columns) / 2u +
                           half * m_b2Rows * (m_bSavedMaskSet % m_b2MaskSets);
    return MaskSpan(m_pTable[index], dots, start, end);
}

// Indexes reach half*16*sets - 1, so these tables must hold 512 bytes each, and 24To48's must hold
// 128.
Shingle12To48::Shingle12To48() : ShingleMaskSets(8, kMasks12, kTables12To48, 4, 16) {}
Shingle24To48::Shingle24To48() : ShingleMaskSets(4, kMasks24To48, kTables24To48, 2, 8) {}

// ---- ShingleManager -----------------------------------------------------------

ShingleManager::ShingleManager() : m_apFirst{}, m_apSecond{}, m_apAltFirst{}, m_apAltSecond{} {}

// The manager owns every shingler in all four tables.
ShingleManager::~ShingleManager() {
    for (int s = 0; s < SLOTS; ++s) {
        for (int b = 0; b < BANKS; ++b) {
            delete m_apFirst[s][b];
            delete m_apSecond[s][b];
            delete m_apAltFirst[s][b];
            delete m_apAltSecond[s][b];
        }
    }
}

// Returns null for mode 0 or a failed allocation. Modes 17 to 19 build Shingle12To48 and 20 to 22
// build Shingle24To48, with colour (mode-17)%3, e.g. 18 gives 1 and 21 gives 1.
Shingler* ShingleManager::CreateShingler(unsigned char mode) {
    switch (mode) {
    case 0: return nullptr;
    case 2: return new (std::nothrow) Shingle50();
    case 4: return new (std::nothrow) Shingle25();
    case 8: return new (std::nothrow) Shingle50_2();
    case 9: return new (std::nothrow) Shingle50_3();
    case 11: return new (std::nothrow) Shingle12();
    case 12: return new (std::nothrow) Shingle50_2on2off();
    case 13: return new (std::nothrow) Shingle25_2on2off();
    case 14: return new (std::nothrow) Shingle12_2on2off();
    case 15: return new (std::nothrow) Shingle50_4();
    case 16: return new (std::nothrow) Shingle50_5();
    case 17: case 18: case 19: case 20: case 21: case 22: {
        Shingler* s = mode <= 19 ? static_cast<Shingler*>(new (std::nothrow) Shingle12To48())
                                 : static_cast<Shingler*>(new (std::nothrow) Shingle24To48());
        if (s) s->InitializeColor((unsigned char)((mode - 17) % 3));
        return s;
    }
    default: return new (std::nothrow) Shingle100();  // 1, 3, 5, 6, 7, 10 and above 22
    }
}

// An out-of-range slot or bank deletes the new shingler and returns 0. A null shingler clears the
// entry and also returns 0.
int ShingleManager::Store(Shingler* (&table)[SLOTS][BANKS], unsigned char slot, unsigned char bank,
                          Shingler* shingler) {
    if (slot >= SLOTS || bank >= BANKS) {
        delete shingler;
        return 0;
    }
    delete table[slot][bank];  // a second set-up replaces, the manager owns them all
    table[slot][bank] = shingler;
    return shingler != nullptr;
}

int ShingleManager::SetShingler(unsigned char slot, unsigned char bank, unsigned char mode,
                                unsigned long alternative) {
    // Any nonzero alternative selects the alternative table.
    return Store(alternative ? m_apAltFirst : m_apFirst, slot, bank, CreateShingler(mode));
}

int ShingleManager::SetSecondShingler(unsigned char slot, unsigned char bank, unsigned char mode,
                                      unsigned long alternative) {
    return Store(alternative ? m_apAltSecond : m_apSecond, slot, bank, CreateShingler(mode));
}

Shingler* ShingleManager::GetShingler(unsigned char slot, unsigned char bank, unsigned long alternative) {
    if (slot >= SLOTS || bank >= BANKS) return nullptr;
    // Only an alternative of exactly 1 reads the alternative table; other values read the primary
    // one.
    return alternative == 1 ? m_apAltFirst[slot][bank] : m_apFirst[slot][bank];
}

Shingler* ShingleManager::GetSecondShingler(unsigned char slot, unsigned char bank,
                                            unsigned long alternative) {
    if (slot >= SLOTS || bank >= BANKS) return nullptr;
    return alternative == 1 ? m_apAltSecond[slot][bank] : m_apSecond[slot][bank];
}
