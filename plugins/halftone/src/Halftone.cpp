// Halftone.cpp - the kernel root, the per-ink-set bases and the dot-count file.
#include "Halftone.h"

#include <string.h>

#include <new>

#include "XAVO.h"

// Every dot counter starts at zero, and so does the algorithm id. WriteDotCounts reports both, so
// a kernel that is never run still writes zeros.
Halftone::Halftone() : m_sb4AlgorithmId(0) {
    for (int32_t& count : m_asb4DotCount) count = 0;
}

Halftone::~Halftone() {}

// Opens the fixed path in text mode and returns silently if it cannot be opened. It then writes
// one "label = value" line for each of the first six counters, in the order C, M, Y, K, c, m,
// followed by the algorithm id.
void Halftone::WriteDotCounts() {
    char* file = XAVO::fwfopen("c:\\dotcounts.txt", "wt");
    if (file == nullptr) return;
    static const char* const kFormats[6] = {"C = %d\n", "M = %d\n", "Y = %d\n",
                                            "K = %d\n", "c = %d\n", "m = %d\n"};
    for (int i = 0; i < 6; ++i) XAVO::fwfprintf(file, kFormats[i], m_asb4DotCount[i]);
    XAVO::fwfprintf(file, "Algorithm = %d\n", m_sb4AlgorithmId);
    XAVO::fwfclose(file);
}

// Fills planes × phases row pointers, indexed plane × phases + phase. Planes below splitPlane get
// entriesFirst entries and the rest get entriesSecond. For example, planes 4, phases 2 and
// splitPlane 3 give 8 rows: planes 0–2 use entriesFirst, and plane 3 (slots 6 and 7) uses
// entriesSecond. Returns 1 on success. On any failed allocation it returns 0 with every slot null.
int Halftone::AllocateRows(int16_t** rows, unsigned planes, unsigned phases, unsigned splitPlane,
                           unsigned long entriesFirst, unsigned long entriesSecond) {
    const unsigned count = planes * phases;
    // Every slot is nulled before any allocation, so the failure path's ReleaseRows only deletes
    // rows built in this call and passes nullptr for the rest.
    for (unsigned i = 0; i < count; ++i) rows[i] = nullptr;
    for (unsigned phase = 0; phase < phases; ++phase) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            const unsigned long entries = plane < splitPlane ? entriesFirst : entriesSecond;
            int16_t* row = new (std::nothrow) int16_t[entries];
            if (row == nullptr) {
                ReleaseRows(rows, count);
                return 0;
            }
            // Rows start zeroed, so a new row carries no error into the first line.
            memset(row, 0, entries * sizeof(int16_t));
            rows[plane * phases + phase] = row;
        }
    }
    return 1;
}

// Each slot is nulled after deletion, so releasing the same array again deletes nothing twice. The
// base destructors depend on this after a failed allocation.
void Halftone::ReleaseRows(int16_t** rows, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        delete[] rows[i];
        rows[i] = nullptr;
    }
}

// Clears exactly m_b4BytesPerLine bytes, which covers every plane of one output line. A null
// destination is ignored.
void Halftone::ClearLine(unsigned char* dst) const {
    if (dst != nullptr) memset(dst, 0, m_b4BytesPerLine);
}

void Halftone::ClampRun(unsigned long& first, unsigned long& last) const {
    if (last > m_b4Width) last = m_b4Width;
    if (first > last) first = last;
}

// Returns the bits that the last of the planes can hold. That plane starts at (planes − 1) ×
// stride. For 3 planes with stride 100 and a 300-byte line, it gets 100 bytes (800 bits). With a
// 350-byte line it still gets 100, because the stride caps it. A single plane gets the whole line.
// Zero planes return 0.
unsigned long Halftone::PlaneBitCapacity(unsigned planes, uint32_t stride) const {
    if (planes == 0) return 0;
    const unsigned long before = static_cast<unsigned long>(planes - 1) * stride;
    // If the last plane would start at or beyond the end of the line, it has no room at all.
    if (before >= m_b4BytesPerLine) return 0;
    unsigned long bytes = m_b4BytesPerLine - before;
    if (planes > 1 && bytes > stride) bytes = stride;
    return bytes * 8;
}

// ---- The bases --------------------------------------------------------------------

// Row entries for a requested width: w + 2, or 0 when that does not fit the
// 32-bit count (the allocation then fails).
static unsigned long RowEntries(unsigned long w) { return w + 2 < w ? 0 : w + 2; }

// Saturates at the 32-bit maximum so the entry count fits the 32-bit row-entry fields.
static uint32_t Entries32(unsigned long entries) {
    return entries > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(entries);
}

// The constructor nulls every error-row pointer and zeroes every accumulator. This lets the
// destructor release the rows as one flat array of PLANES × PHASES pointers, whether or not
// allocation ever happened.
#define VEXA_DEFINE_BASE(Name)                                                          \
    Name::Name() {                                                                      \
        for (unsigned p = 0; p < PLANES; ++p)                                           \
            for (unsigned k = 0; k < PHASES; ++k) {                                     \
                m_apsb2ErrorRow[p][k] = nullptr;                                        \
                m_asb2Accumulator[p][k] = 0;                                            \
            }                                                                           \
        m_ab4RowEntries[0] = m_ab4RowEntries[1] = 0;                                    \
    }                                                                                   \
    Name::~Name() { ReleaseRows(&m_apsb2ErrorRow[0][0], PLANES * PHASES); }

// Gives every plane and phase the same w + 2 entries. Both row-entry counts are zeroed first, so
// they stay zero after a failure and become nonzero only once all rows exist.
#define VEXA_DEFINE_ALLOCATE_1(Name)                                                    \
    int Name::AllocateErrorBuffers(unsigned long w) {                                   \
        const unsigned long entries = RowEntries(w);                                    \
        m_ab4RowEntries[0] = m_ab4RowEntries[1] = 0;                                    \
        if (entries == 0 ||                                                             \
            !AllocateRows(&m_apsb2ErrorRow[0][0], PLANES, PHASES, PLANES, entries, entries)) \
            return 0;                                                                   \
        m_ab4RowEntries[0] = m_ab4RowEntries[1] = Entries32(entries);                   \
        return 1;                                                                       \
    }

// Planes 0–2 get w1 + 2 entries and planes from 3 on get w2 + 2. For example, w1 = 1000 and w2 =
// 500 record counts 1002 and 502. Either width overflowing makes the call fail.
#define VEXA_DEFINE_ALLOCATE_2(Name)                                                    \
    int Name::AllocateErrorBuffers(unsigned long w1, unsigned long w2) {                \
        const unsigned long e1 = RowEntries(w1), e2 = RowEntries(w2);                   \
        m_ab4RowEntries[0] = m_ab4RowEntries[1] = 0;                                    \
        if (e1 == 0 || e2 == 0 ||                                                       \
            !AllocateRows(&m_apsb2ErrorRow[0][0], PLANES, PHASES, 3, e1, e2))           \
            return 0;                                                                   \
        m_ab4RowEntries[0] = Entries32(e1);                                             \
        m_ab4RowEntries[1] = Entries32(e2);                                             \
        return 1;                                                                       \
    }

// HalftoneK_Azvane_4 receives the shared constructor and destructor here. It is not given the
// shared AllocateErrorBuffers below; it has its own after the list.
VEXA_DEFINE_BASE(HalftoneK)
VEXA_DEFINE_BASE(HalftoneK_Azvane_2)
VEXA_DEFINE_BASE(HalftoneK_Azvane_4)
VEXA_DEFINE_BASE(HalftoneCMY)
VEXA_DEFINE_BASE(HalftoneCMY_Azvane_2)
VEXA_DEFINE_BASE(HalftoneCMY_Azvane_4)
VEXA_DEFINE_BASE(HalftoneCMY_Azvane_8)
VEXA_DEFINE_BASE(HalftoneCMY_Azvane_16)
VEXA_DEFINE_BASE(HalftoneCMYK)
VEXA_DEFINE_BASE(HalftoneCMYK_Azvane_2)
VEXA_DEFINE_BASE(HalftoneCMYK_Azvane_4)
VEXA_DEFINE_BASE(HalftoneCMYK_Azvane_8)
VEXA_DEFINE_BASE(HalftoneCMYKcm)
VEXA_DEFINE_BASE(HalftoneCMYKcm_Azvane_2)
VEXA_DEFINE_BASE(HalftoneCMYKcm_Azvane_4)
VEXA_DEFINE_BASE(HalftoneCMYKcm_Azvane_8)

VEXA_DEFINE_ALLOCATE_1(HalftoneK)
VEXA_DEFINE_ALLOCATE_1(HalftoneK_Azvane_2)
VEXA_DEFINE_ALLOCATE_1(HalftoneCMY)
VEXA_DEFINE_ALLOCATE_1(HalftoneCMY_Azvane_2)
VEXA_DEFINE_ALLOCATE_1(HalftoneCMY_Azvane_4)
VEXA_DEFINE_ALLOCATE_1(HalftoneCMY_Azvane_8)
VEXA_DEFINE_ALLOCATE_1(HalftoneCMY_Azvane_16)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYK)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYK_Azvane_2)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYK_Azvane_4)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYK_Azvane_8)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYKcm)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYKcm_Azvane_2)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYKcm_Azvane_4)
VEXA_DEFINE_ALLOCATE_2(HalftoneCMYKcm_Azvane_8)

// The black four-phase rows hold one entry per four output positions.
int HalftoneK_Azvane_4::AllocateErrorBuffers(unsigned long w) {
    // Computes ceil(w / 4) + 2 entries. For w = 10: (9 >> 2) + 3 = 5. For w = 8: 1 + 3 = 4.
    m_b4RowLength = static_cast<uint32_t>(((w - 1) >> 2) + 3);
    m_ab4RowEntries[0] = m_ab4RowEntries[1] = 0;
    // A zero width is refused here, since (w − 1) wraps around in the length computed above.
    if (w == 0 || !AllocateRows(&m_apsb2ErrorRow[0][0], PLANES, PHASES, PLANES, m_b4RowLength,
                                m_b4RowLength))
        return 0;
    m_ab4RowEntries[0] = m_ab4RowEntries[1] = m_b4RowLength;
    return 1;
}
