// KernelsPlain.cpp - the black and three-ink error-diffusion kernels.
//
// Error row layout: the entry of output position q is entry q + 1; entries 0
// and width x scale + 1 are guards that take shares pushed past either end of
// a run. Odd lines run forward (behind = entry q), even lines in reverse
// (behind = entry q + 2). A scan clears the entries on the side where it
// begins and folds the share that left the run there back into the edge.
#include <string.h>

#include "HalftoneKernels.h"

using namespace Halftoning;

namespace {

// Output planes pack eight positions per byte, highest bit first: q = 10 sets mask 0x80 >> 2 =
// 0x20 in byte 1.
inline void SetBit(unsigned char* plane, unsigned long q) {
    plane[q >> 3] |= static_cast<unsigned char>(0x80u >> (q & 7));
}

// Clears the scan's starting side and returns the entry the fold targets.
inline void ClearForward(int16_t* row, unsigned long p0) {
    // Zeroes entries 0 through p0: the start guard and every entry behind the first position. With
    // p0 = 4, entries 0 to 4 are cleared and entry 5, the below entry of position 4, keeps the
    // previous line's error.
    memset(row, 0, (p0 + 1) * sizeof(int16_t));
}
// Zeroes entries pe + 1 through positions + 1, which is positions - pe + 1 entries. With positions
// = 8 and pe = 6, that is entries 7, 8 and 9, the last being the end guard.
inline void ClearReverse(int16_t* row, unsigned long pe, unsigned long positions) {
    memset(row + pe + 1, 0, (positions - pe + 1) * sizeof(int16_t));
}
// The share a forward scan pushed behind its first position sits in entry p0, outside the run. It
// is added into entry p0 + 1 through Wrap16 and then zeroed, so nothing stays in the guard side.
inline void FoldForward(int16_t* row, unsigned long p0) {
    row[p0 + 1] = Wrap16(row[p0 + 1] + row[p0]);
    row[p0] = 0;
}
// Mirror of FoldForward: the share pushed past the reverse scan's start, at entry pe + 1, is added
// into entry pe and then zeroed.
inline void FoldReverse(int16_t* row, unsigned long pe) {
    row[pe] = Wrap16(row[pe] + row[pe + 1]);
    row[pe + 1] = 0;
}

}  // namespace

// ---- Black ---------------------------------------------------------------------------

K2_Kernel::K2_Kernel(int32_t gain, DiffusionTables tables) : m_sb4Gain(gain), m_Tables(tables) {
    // Precomputes one LevelStep per input level from gain, the startup and random tables and that
    // level's share. Convert indexes the result directly with the source byte.
    BuildLevelSteps(m_aSteps, gain, tables.startup, tables.random,
                    [&](unsigned level) { return static_cast<unsigned>(tables.share[level]); });
}

int K2_Kernel::Initialize() {
    // The row holds width x scale positions plus the two guards. Convert checks the pointer and
    // the entry count before each line, so a line without a usable row is left as ClearLine made
    // it.
    AllocateErrorBuffers(static_cast<unsigned long>(m_b4Width) * m_b4Scale);
    return 1;
}

void K2_Kernel::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                        unsigned long first, unsigned long last) {
    // Runs before every check, so each early return still hands back a line in the state ClearLine
    // leaves.
    ClearLine(dst);
    int16_t* e = m_apsb2ErrorRow[0][0];
    const unsigned long scale = m_b4Scale;
    const unsigned long positions = static_cast<unsigned long>(m_b4Width) * scale;
    // One entry per position plus the two guards, so positions + 2 entries are needed.
    if (e == nullptr || src == nullptr || dst == nullptr || scale == 0 ||
        m_ab4RowEntries[0] < positions + 2)
        return;
    // Both ends stay within the width and the output plane. An empty run
    // (first >= last) converts nothing but keeps its own first pixel: a
    // forward scan still clears and folds the error row at first x scale.
    const unsigned long capacity = PlaneBitCapacity(1, m_b4PlaneStride) / scale;
    if (last > m_b4Width) last = m_b4Width;
    if (last > capacity) last = capacity;
    // First is not clamped to last here. When first >= last the loops below do nothing, but the
    // clear and fold still run.
    if (first > m_b4Width) first = m_b4Width;

    // State in locals: the error entry below is read, the entry behind
    // written once (HalftoneStep.h).
    uint32_t n = LineNoiseIndex(line);
    int32_t a = m_asb2Accumulator[0][0], dots = 0, behind;
    const LevelStep* const steps = m_aSteps;
    const unsigned char* const levels = src;
    // Odd lines scan left to right, and even lines scan right to left.
    if (line & 1) {
        const unsigned long p0 = first * scale;
        ClearForward(e, p0);
        if (first < last) {
            // This entry was just zeroed by ClearForward, so pending starts at 0.
            int32_t pending = e[p0];
            unsigned long q = p0;
            DotBits<true> bits(dst);
            for (unsigned long x = first; x < last; ++x) {
                const LevelStep& st = steps[levels[x]];
                for (unsigned long j = 0; j < scale; ++j, ++q) {
                    // FastStep reads the below entry q + 1, updates a and pending, and returns the
                    // dot. The share for the finished neighbour comes back in behind and is
                    // written to entry q, once per position.
                    const int32_t dot = FastStep(a, e[q + 1], st, n, pending, behind);
                    e[q] = static_cast<int16_t>(behind);
                    bits.Put(q, dot);
                    n = (n + 1) & 1023u;
                }
            }
            // Put may leave a partial byte, and Finish flushes the bits up to the last position
            // written.
            if (q > p0) bits.Finish(q - 1);
            dots = bits.Dots();
            // After the loop, q is one past the last position, so entry q is that position's own
            // entry. With p0 = 0 and three positions, entries 0 to 2 get behind and entry 3 gets
            // pending.
            e[q] = static_cast<int16_t>(pending);
        }
        // This runs even for an empty run, so the share at entry p0 is always folded back into the
        // edge.
        FoldForward(e, p0);
    } else {
        // The reverse scan covers positions pe - 1 down to first x scale.
        const unsigned long pe = last * scale;
        ClearReverse(e, pe, positions);
        if (first < last) {
            // Entry pe + 1 was zeroed by ClearReverse, so pending starts at 0 here too.
            int32_t pending = e[pe + 1];
            unsigned long q = pe;
            DotBits<false> bits(dst);
            for (unsigned long x = last; x-- > first;) {
                const LevelStep& st = steps[levels[x]];
                for (unsigned long j = 0; j < scale; ++j) {
                    // Decrementing first makes q run from pe - 1 down. The below entry is q + 1,
                    // and the behind entry q + 2 belongs to the position just finished.
                    --q;
                    const int32_t dot = FastStep(a, e[q + 1], st, n, pending, behind);
                    e[q + 2] = static_cast<int16_t>(behind);
                    bits.Put(q, dot);
                    n = (n + 1) & 1023u;
                }
            }
            if (q < pe) bits.Finish(q);
            dots = bits.Dots();
            // On exit, q equals first x scale, and entry q + 1 is the leftmost converted
            // position's own entry.
            e[q + 1] = static_cast<int16_t>(pending);
        }
        FoldReverse(e, pe);
    }
    // The accumulator carries over to the next line, truncated to 16 bits. The dot count and noise
    // index are also kept for the next call.
    m_asb2Accumulator[0][0] = static_cast<int16_t>(a);
    m_asb4DotCount[DOT_K] += dots;
    m_b4NoiseIndex = n;
}

// ---- Three inks ---------------------------------------------------------------------------

int CMY2_Kernel::Initialize() {
    // Three rows are allocated. Convert checks each pointer but measures only plane 0's entry
    // count.
    AllocateErrorBuffers(static_cast<unsigned long>(m_b4Width) * m_b4Scale);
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

    uint32_t index = LineNoiseIndex(line);
    // Accumulators and dot counts are updated in place through the members, so nothing needs
    // saving at the end except the noise index.
    int16_t* acc[3] = {&m_asb2Accumulator[0][0], &m_asb2Accumulator[1][0], &m_asb2Accumulator[2][0]};
    const bool forward = (line & 1) != 0;

    // One output position q of input levels L: all three planes.
    auto position = [&](const unsigned L[3], bool coupled, unsigned long q, unsigned long belowEntry,
                        unsigned long behindEntry) {
        // Plane 2 runs the plain step.
        if (Step(*acc[2], e[2][belowEntry], e[2][behindEntry], L[2], m_sb4Gain, m_TablesY, index)) {
            SetBit(dst + 2ul * m_b4PlaneStride, q);
            ++m_asb4DotCount[DOT_Y];
        }
        // Without coupling, cyan and magenta take the same plain step as yellow, but with the
        // shared CM tables.
        if (!m_fCoupled) {
            for (int p = 0; p < 2; ++p) {
                if (Step(*acc[p], e[p][belowEntry], e[p][behindEntry], L[p], m_sb4Gain, m_TablesCM,
                         index)) {
                    SetBit(dst + p * static_cast<unsigned long>(m_b4PlaneStride), q);
                    ++m_asb4DotCount[p];
                }
            }
            return;
        }
        int16_t& a0 = *acc[0];
        int16_t& a1 = *acc[1];
        // In a coupled kernel, each of the two planes gains its below entry plus level x gain
        // before any decision is made.
        a0 = Wrap16(a0 + e[0][belowEntry] + static_cast<int32_t>(L[0]) * m_sb4Gain);
        a1 = Wrap16(a1 + e[1][belowEntry] + static_cast<int32_t>(L[1]) * m_sb4Gain);
        bool dot[2] = {false, false};
        const unsigned sum = L[0] + L[1];
        // A coupled position uses one threshold indexed by the level sum and sets at most one dot.
        // Example: a0 = 300, a1 = 200, sum over threshold and L0 = 0 gives the dot to plane 1 if
        // L1 != 0. A tie a0 == a1 also goes to plane 1.
        if (coupled) {
            const int32_t threshold =
                m_TablesCM.startup[sum] + rand_nos[m_TablesCM.random ? m_TablesCM.random[sum] : 0][index];
            if (static_cast<int32_t>(a0) + a1 > threshold) {
                if (a0 > a1 && L[0] != 0)
                    dot[0] = true;
                else if (L[1] != 0)
                    dot[1] = true;
            }
        } else {
            for (int p = 0; p < 2; ++p) {
                // A zero level never sets a dot when the position is uncoupled. Each nonzero plane
                // compares against the threshold of its own level.
                if (L[p] == 0) continue;
                const int32_t threshold =
                    m_TablesCM.startup[L[p]] +
                    rand_nos[m_TablesCM.random ? m_TablesCM.random[L[p]] : 0][index];
                dot[p] = *acc[p] > threshold;
            }
        }
        for (int p = 0; p < 2; ++p) {
            int16_t& ap = *acc[p];
            if (dot[p]) {
                // A dot removes DOT_WEIGHT from the plane's accumulator.
                ap = Wrap16(ap - DOT_WEIGHT);
                SetBit(dst + p * static_cast<unsigned long>(m_b4PlaneStride), q);
                ++m_asb4DotCount[p];
            }
            // A plane at level 0 has its accumulator halved, with integer division toward zero: -5
            // becomes -2.
            if (L[p] == 0) ap = Wrap16(ap / 2);
            // The share row is chosen by the level sum when coupled, otherwise by the plane's own
            // level. It spreads ap over the below and behind entries.
            Distribute(m_TablesCM.share[coupled ? sum : L[p]], ap, e[p][belowEntry], e[p][behindEntry]);
        }
    };

    // Planes lie one after another in src, each width bytes long. Coupling needs m_fCoupled and
    // both cyan and magenta below COUPLING_LIMIT.
    auto levelsAt = [&](unsigned long x, unsigned L[3]) {
        for (int p = 0; p < 3; ++p) L[p] = src[p * width + x];
        return m_fCoupled && L[0] < COUPLING_LIMIT && L[1] < COUPLING_LIMIT;
    };

    if (forward) {
        const unsigned long p0 = first * scale;
        for (int p = 0; p < 3; ++p) ClearForward(e[p], p0);
        for (unsigned long x = first; x < last; ++x) {
            unsigned L[3];
            const bool coupled = levelsAt(x, L);
            for (unsigned long q = x * scale; q < (x + 1) * scale; ++q) {
                // Going forward, the below entry is q + 1 and the behind entry is q. All three
                // planes share one noise index per position.
                position(L, coupled, q, q + 1, q);
                index = (index + 1) % 1024;
            }
        }
        for (int p = 0; p < 3; ++p) FoldForward(e[p], p0);
    } else {
        const unsigned long pe = last * scale;
        for (int p = 0; p < 3; ++p) ClearReverse(e[p], pe, positions);
        for (unsigned long x = last; x-- > first;) {
            unsigned L[3];
            const bool coupled = levelsAt(x, L);
            for (unsigned long q = (x + 1) * scale; q-- > x * scale;) {
                // Going in reverse, the behind entry is q + 2, the position to the right that was
                // handled just before.
                position(L, coupled, q, q + 1, q + 2);
                index = (index + 1) % 1024;
            }
        }
        for (int p = 0; p < 3; ++p) FoldReverse(e[p], pe);
    }
    m_b4NoiseIndex = index;
}
