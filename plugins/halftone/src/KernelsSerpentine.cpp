// KernelsSerpentine.cpp - the serpentine black and three-ink kernels (K2_*,
// CMY2_*, the coupled three-ink ones included).
//
// Odd lines run forward, even lines in reverse; every plane is the serpentine
// walk of HalftoneStep.h (SerpentinePlane: one error row, entry q + 1 for
// output position q, guards at both ends), except cyan and magenta of the
// coupled kernels, which decide together at every position (CoupledStepAt).
#include "HalftoneKernels.h"

#include <new>

using namespace Halftoning;

namespace {

inline void SetBit(unsigned char* plane, unsigned long q) {
    plane[q >> 3] |= static_cast<unsigned char>(0x80u >> (q & 7));
}

}  // namespace

// ---- Black ---------------------------------------------------------------------------

K2_Kernel::K2_Kernel(int32_t gain, DiffusionTables tables) : m_sb4Gain(gain), m_Tables(tables) {
    BuildLevelSteps(m_aSteps, gain, tables.startup, tables.random,
                    [&](unsigned level) { return static_cast<unsigned>(tables.share[level]); });
}

int K2_Kernel::Initialize() {
    // Without its error row the kernel would skip every line: a blank page.
    // The element's start of page fails instead, with the engine's
    // out-of-memory status.
    if (!AllocateErrorBuffers(static_cast<unsigned long>(m_b4Width) * m_b4Scale))
        throw std::bad_alloc();
    return 1;
}

void K2_Kernel::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                        unsigned long first, unsigned long last) {
    ClearLine(dst);
    int16_t* e = m_apsb2ErrorRow[0][0];
    const unsigned long scale = m_b4Scale;
    const unsigned long positions = static_cast<unsigned long>(m_b4Width) * scale;
    if (e == nullptr || src == nullptr || dst == nullptr || scale == 0 ||
        m_ab4RowEntries[0] < positions + 2)
        return;
    // Both ends stay within the width and the output plane. An empty run
    // (first >= last) converts nothing but keeps its own first pixel: a
    // forward scan still clears and folds the error row at first x scale.
    const unsigned long capacity = PlaneBitCapacity(1, m_b4PlaneStride) / scale;
    if (last > m_b4Width) last = m_b4Width;
    if (last > capacity) last = capacity;
    if (first > m_b4Width) first = m_b4Width;

    // The walk of HalftoneStep.h; its state in locals.
    uint32_t n = LineNoiseIndex(line);
    int32_t a = m_asb2Accumulator[0][0];
    const int32_t dots = SerpentinePlane((line & 1) != 0, e, positions, src, m_aSteps, first, last, scale, scale,
                                         n, a, dst);
    m_asb2Accumulator[0][0] = static_cast<int16_t>(a);
    m_asb4DotCount[DOT_K] += dots;
    m_b4NoiseIndex = n;
}

// ---- Three inks ---------------------------------------------------------------------------

CMY2_Kernel::CMY2_Kernel(int32_t gain, DiffusionTables cm, DiffusionTables y, bool coupled)
    : m_sb4Gain(gain), m_TablesCM(cm), m_TablesY(y), m_fCoupled(coupled) {
    const DiffusionTables* tables[2] = {&m_TablesCM, &m_TablesY};
    for (unsigned g = 0; g < 2; ++g) {
        const DiffusionTables& t = *tables[g];
        BuildLevelSteps(m_aSteps[g], gain, t.startup, t.random,
                        [&](unsigned level) { return static_cast<unsigned>(t.share[level]); });
    }
}

int CMY2_Kernel::Initialize() {
    // As K2_Kernel::Initialize.
    if (!AllocateErrorBuffers(static_cast<unsigned long>(m_b4Width) * m_b4Scale))
        throw std::bad_alloc();
    return 1;
}

void CMY2_Kernel::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                          unsigned long first, unsigned long last) {
    ClearLine(dst);
    const unsigned long scale = m_b4Scale;
    const unsigned long width = m_b4Width;
    const unsigned long positions = width * scale;
    if (src == nullptr || dst == nullptr || scale == 0 || m_ab4RowEntries[0] < positions + 2) return;
    int16_t* e[3];
    for (int p = 0; p < 3; ++p) {
        e[p] = m_apsb2ErrorRow[p][0];
        if (e[p] == nullptr) return;
    }
    ClampRun(first, last);
    const unsigned long capacity = PlaneBitCapacity(3, m_b4PlaneStride) / scale;
    if (last > capacity) last = capacity;
    if (first > last) first = last;

    const bool forward = (line & 1) != 0;
    const uint32_t n0 = LineNoiseIndex(line);
    uint32_t n = n0;
    if (!m_fCoupled) {
        // Three independent planes, each its own walk from the line's noise index.
        for (unsigned p = 0; p < 3; ++p) {
            int32_t a = m_asb2Accumulator[p][0];
            n = n0;
            m_asb4DotCount[p] += SerpentinePlane(forward, e[p], positions, src + p * width, StepsOf(p), first, last,
                                                 scale, scale, n, a, dst + p * static_cast<unsigned long>(m_b4PlaneStride));
            m_asb2Accumulator[p][0] = static_cast<int16_t>(a);
        }
        m_b4NoiseIndex = n;
        return;
    }

    // Coupled: cyan and magenta decide together (CoupledStepAt), yellow
    // steps alone, at every position.
    int32_t a[3] = {m_asb2Accumulator[0][0], m_asb2Accumulator[1][0], m_asb2Accumulator[2][0]};
    unsigned char* const out[3] = {dst, dst + m_b4PlaneStride, dst + 2ul * m_b4PlaneStride};
    const LevelStep* const stepsCM = StepsOf(0);
    const LevelStep* const stepsY = StepsOf(2);
    auto position = [&](unsigned long x, unsigned long q, unsigned long below, unsigned long behind) {
        if (StepAt(a[2], e[2][below], e[2][behind], stepsY[src[2 * width + x]], n)) {
            SetBit(out[2], q);
            ++m_asb4DotCount[DOT_Y];
        }
        const unsigned L[2] = {src[x], src[width + x]};
        const bool coupled = L[0] < COUPLING_LIMIT && L[1] < COUPLING_LIMIT;
        int32_t cm[2] = {a[0], a[1]}, dot[2];
        int16_t* const belowCM[2] = {&e[0][below], &e[1][below]};
        int16_t* const behindCM[2] = {&e[0][behind], &e[1][behind]};
        CoupledStepAt(coupled, cm, belowCM, behindCM, L, stepsCM, n, dot);
        for (unsigned p = 0; p < 2; ++p) {
            a[p] = cm[p];
            if (dot[p]) {
                SetBit(out[p], q);
                ++m_asb4DotCount[p];
            }
        }
        n = (n + 1) & 1023u;
    };
    const unsigned long start = (forward ? first : last) * scale;
    for (unsigned p = 0; p < 3; ++p) ClearBeforeWalk(e[p], forward, start, positions);
    if (forward) {
        for (unsigned long x = first; x < last; ++x)
            for (unsigned long q = x * scale; q < (x + 1) * scale; ++q) position(x, q, q + 1, q);
    } else {
        for (unsigned long x = last; x-- > first;)
            for (unsigned long q = (x + 1) * scale; q-- > x * scale;) position(x, q, q + 1, q + 2);
    }
    for (unsigned p = 0; p < 3; ++p) {
        FoldAfterWalk(e[p], forward, start);
        m_asb2Accumulator[p][0] = static_cast<int16_t>(a[p]);
    }
    m_b4NoiseIndex = n;
}
