// StepReference.h - the diffusion step written plainly, as the tests'
// reference for the kernels' fast step (HalftoneStep.h).
//
// Every value is kept as a 16-bit value after each operation, each share
// rule is spelled out, and level 0 and the dot test are branches: the step
// as docs/halftone.md explains it, without the kernels' table of level
// steps, multiply-add shares or pending entry.
#ifndef VEXA_STEPREFERENCE_H
#define VEXA_STEPREFERENCE_H

#include <stdint.h>

#include "HalftoneTables.h"

namespace StepReference {

using Halftoning::DiffusionTables;
using Halftoning::DOT_WEIGHT;
using Halftoning::Wrap16;

// The shares of rule 0..11 for accumulator a: below b and behind h.
inline void ShareRule(unsigned rule, int16_t a, int16_t& b, int16_t& h) {
    const int32_t s2 = a >> 2, s3 = a >> 3, s4 = a >> 4;
    int32_t below = s3, behind = s3;
    switch (rule) {
    case 0: below = s4; behind = 2 * s4; break;
    case 1: below = s3; behind = s3; break;
    case 2: below = s3; behind = s3 + s4; break;
    case 3: below = s3; behind = s2; break;
    case 4: below = s3; behind = s2 + s4; break;
    case 5: below = s2; behind = s2; break;
    case 6: below = s2; behind = s2 + s4; break;
    case 7: below = s2 + s4; behind = s2 + s4; break;
    case 8: below = s3 + s4; behind = s2 + s3; break;
    case 9: below = s3; behind = s2 + s3; break;
    case 10: below = s3 + s4; behind = s2 + s4; break;
    default: below = s2; behind = s2 + s3; break;  // 11
    }
    b = Wrap16(below);
    h = Wrap16(behind);
}

// Splits the accumulator after the dot test: the below entry is replaced, the
// behind entry collects, the accumulator keeps the rest.
inline void Distribute(unsigned rule, int16_t& a, int16_t& below, int16_t& behind) {
    int16_t b, h;
    ShareRule(rule, a, b, h);
    below = b;
    behind = Wrap16(behind + h);
    a = Wrap16(a - b - h);
}

// Adds the error below and the level's gain, tests the threshold (a level of
// 0 decays by 31/32 instead) and reports whether a dot is set. The shares are
// left to the caller (Distribute).
inline bool TestDot(int16_t& a, int16_t errorBelow, unsigned level, int32_t gain,
                    const DiffusionTables& t, uint32_t noiseIndex) {
    a = Wrap16(a + errorBelow + static_cast<int32_t>(level) * gain);
    if (level == 0) {
        a = Wrap16(a * 31 / 32);
        return false;
    }
    const int32_t threshold = t.startup[level] + rand_nos[t.random ? t.random[level] : 0][noiseIndex];
    if (a > threshold) {
        a = Wrap16(a - DOT_WEIGHT);
        return true;
    }
    return false;
}

// The full step of one plane at one position.
inline bool Step(int16_t& a, int16_t& below, int16_t& behind, unsigned level, int32_t gain,
                 const DiffusionTables& t, uint32_t noiseIndex) {
    const bool dot = TestDot(a, below, level, gain, t, noiseIndex);
    Distribute(t.share[level], a, below, behind);
    return dot;
}

// The coupled step of a pair of planes (cyan with magenta) at one position,
// as HalftoneStep.h's CoupledStepAt: both add their error and level x gain;
// coupled, the pair tests its level sum's threshold and at most one plane
// (0 when its accumulator is the larger and its level is not 0, else 1
// unless its level is 0) gets the dot, and both split by the sum's rule; not
// coupled, each plane of a level other than 0 tests its own threshold and
// splits by its own rule. A plane of level 0 halves its accumulator.
inline void CoupledStep(bool coupled, int16_t (&a)[2], int16_t* const (&below)[2], int16_t* const (&behind)[2],
                        const unsigned (&level)[2], int32_t gain, const DiffusionTables& t, uint32_t noiseIndex,
                        bool (&dot)[2]) {
    for (int k = 0; k < 2; ++k) a[k] = Wrap16(a[k] + *below[k] + static_cast<int32_t>(level[k]) * gain);
    const unsigned sum = level[0] + level[1];
    auto threshold = [&](unsigned l) { return t.startup[l] + rand_nos[t.random ? t.random[l] : 0][noiseIndex]; };
    dot[0] = dot[1] = false;
    if (coupled) {
        if (static_cast<int32_t>(a[0]) + a[1] > threshold(sum)) {
            if (a[0] > a[1] && level[0] != 0)
                dot[0] = true;
            else if (level[1] != 0)
                dot[1] = true;
        }
    } else {
        for (int k = 0; k < 2; ++k) dot[k] = level[k] != 0 && a[k] > threshold(level[k]);
    }
    for (int k = 0; k < 2; ++k) {
        if (dot[k]) a[k] = Wrap16(a[k] - DOT_WEIGHT);
        if (level[k] == 0) a[k] = Wrap16(a[k] / 2);
        Distribute(t.share[coupled ? sum : level[k]], a[k], *below[k], *behind[k]);
    }
}

}  // namespace StepReference

#endif  // VEXA_STEPREFERENCE_H
