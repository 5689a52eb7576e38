// InkSetCoupled.cpp - the coupled six-ink kernels (CoupledKernel:
// CMYKcm22_100050Coupled, CMYKcm22_025012Coupled, CMYKcm22_050025): C with M
// and c with m decide together (Halftoning::CoupledStepAt), Y and K step
// alone; all planes at every position of one serpentine walk.
#include "InkSetKernels.h"

using namespace InkSet;
using Halftoning::LineNoiseIndex;

// ---- Coupled ---------------------------------------------------------------------------

void CoupledKernel::Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                            unsigned long last) {
    // Clearing the line first means that each early return below leaves a blank line, never stale
    // bits from an earlier call.
    ClearLine(dst);
    const unsigned long scale = m_b4Scale, width = m_b4Width;
    const unsigned long positions = width * scale;
    // Each input pixel gives scale output positions, and every error row must hold positions + 2
    // entries; for example, width 100 at scale 3 gives 300 positions and needs rows of at least
    // 302 entries.
    if (src == nullptr || dst == nullptr || scale == 0 || !RowsHold(positions)) return;
    unsigned char* out[6];
    int16_t* rows[6];
    for (unsigned p = 0; p < 6; ++p) {
        // K (plane 3) is checked and given an output plane only when m_fPrintsK; otherwise out[3]
        // stays null and position() skips K.
        const bool prints = p != 3 || m_fPrintsK;
        if (prints && !PlaneHolds(p, positions)) return;
        out[p] = prints ? dst + PlaneOffset(p) : nullptr;
        rows[p] = m_apsb2ErrorRow[p][0];
    }
    ClampRun(first, last);

    // Each pair (C with M, c with m) decides together (CoupledStepAt); Y
    // and K step alone; all at every position, from the line's noise index.
    uint32_t n = LineNoiseIndex(line);
    // The walk keeps its accumulators in 32-bit locals; they go back to the 16-bit members,
    // truncated, after the last pass.
    int32_t a[6];
    for (unsigned p = 0; p < 6; ++p) a[p] = m_asb2Accumulator[p][0];
    auto position = [&](unsigned long i, unsigned long x, unsigned long behind) {
        for (unsigned p = 0; p < 6; p += 2) {
            // p takes 0, 2 and 4: the pair C and M at 0, Y and K alone at 2, and the pair c and m
            // at 4.
            if (p == 2) {
                // Y, then K
                for (unsigned q = 2; q < 4; ++q) {
                    if (q == 3 && !m_fPrintsK) continue;  // K takes no part
                    if (Halftoning::StepAt(a[q], rows[q][x + 1], rows[q][behind], StepsOf(q)[src[q * width + i]], n)) {
                        SetBit(out[q], x);
                        ++m_asb4DotCount[q];
                    }
                }
                continue;
            }
            const unsigned L[2] = {src[p * width + i], src[(p + 1) * width + i]};
            // For example, levels 30 and 20 decide together (sum 50), but 30 and 48 step
            // separately.
            const bool coupled = L[0] < COUPLING_LIMIT && L[1] < COUPLING_LIMIT;
            int32_t pair[2] = {a[p], a[p + 1]}, dot[2];
            int16_t* const below[2] = {&rows[p][x + 1], &rows[p + 1][x + 1]};
            int16_t* const behindEntry[2] = {&rows[p][behind], &rows[p + 1][behind]};
            Halftoning::CoupledStepAt(coupled, pair, below, behindEntry, L, StepsOf(p), n, dot);
            for (unsigned k = 0; k < 2; ++k) {
                a[p + k] = pair[k];
                if (dot[k]) {
                    SetBit(out[p + k], x);
                    ++m_asb4DotCount[p + k];
                }
            }
        }
        // One noise index serves every plane at a position, then moves on, wrapping at 1024.
        n = (n + 1) & 1023u;
    };
    auto pass = [&](bool forward) {
        const unsigned long start = (forward ? first : last) * scale;
        for (unsigned p = 0; p < 6; ++p) Halftoning::ClearBeforeWalk(rows[p], forward, start, positions);
        if (forward) {
            unsigned long x = start;
            for (unsigned long i = first; i < last; ++i)
                for (unsigned long j = 0; j < scale; ++j, ++x) position(i, x, x);
        } else {
            unsigned long x = start;
            for (unsigned long i = last; i-- > first;)
                for (unsigned long j = 0; j < scale; ++j) {
                    --x;
                    position(i, x, x + 2);
                }
        }
        for (unsigned p = 0; p < 6; ++p) Halftoning::FoldAfterWalk(rows[p], forward, start);
    };
    // In two passes the same run is walked forward then in reverse, with accumulators and noise
    // index carried from the first pass into the second.
    if (m_fTwoPasses) {
        pass(true);
        pass(false);
    } else {
        // With one pass, odd lines run forward and even lines in reverse.
        pass((line & 1) != 0);
    }
    for (unsigned p = 0; p < 6; ++p) m_asb2Accumulator[p][0] = static_cast<int16_t>(a[p]);
    m_b4NoiseIndex = n;
}
