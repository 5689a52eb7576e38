// HalftoneStep.h - the diffusion step of HalftoneTables.h in the form the
// kernels' inner loops run it.
//
// The step itself is the one of Halftoning::TestDot and Halftoning::Distribute
// (and of InkSet::Step), bit for bit; what differs is where its state lives:
//
// - Everything a level decides (level x gain, start-up offset, noise row,
//   share rule) is looked up once per kernel in a LevelStep table, and once
//   per pixel by the loop, not at every position.
// - The share rule becomes masks, so the split has no branch; the dot test
//   is a comparison whose result is used as a number, not a jump.
// - The accumulator lives in a local. The error row is touched once for
//   reading (the entry below) and once for writing (the entry behind, which
//   gets the "below" share of the previous position plus its own "behind"
//   share): the share that Distribute stores at the entry below is kept in a
//   local (`pending`) until the position after it adds its behind share, and
//   is written then. A loop stores the last pending value when it ends.
//
// The loops that use it keep every value they touch per position in locals,
// so no store through a byte pointer forces a reload of the kernel's members.
#ifndef VEXA_HALFTONESTEP_H
#define VEXA_HALFTONESTEP_H

#include <stdint.h>

#include "HalftoneTables.h"

#if defined(__GNUC__)
#define VEXA_FORCE_INLINE inline __attribute__((always_inline))
#define VEXA_FORCE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VEXA_FORCE_INLINE inline
#define VEXA_FORCE_INLINE_LAMBDA
#endif

namespace Halftoning {

// What a level decides in one plane's tables.
struct LevelStep {
    int32_t add;            // level x gain
    int32_t startup;        // start-up offset of the level
    const int32_t* noise;   // rand_nos row of the level
    int32_t zero;           // 1 for level 0 (no test, the accumulator decays)
    // Share masks (all ones or zero): below = s2&b2 + s3&b3 + s4&b4,
    // behind = s2&h2 + s3&h3 + s4&h4 + s4&h4b (rule 0 takes s4 twice).
    int32_t b2, b3, b4, h2, h3, h4, h4b;
};

// Fills steps[256] for a plane of `gain` with the given start-up table, noise
// row table (null: row 0) and share rules; rule(level) gives 0..11.
template <class Rule>
void BuildLevelSteps(LevelStep* steps, int32_t gain, const int32_t* startup, const int32_t* random,
                     Rule&& rule) {
    for (unsigned level = 0; level < 256; ++level) {
        LevelStep& s = steps[level];
        s.add = static_cast<int32_t>(level) * gain;
        s.startup = startup[level];
        s.noise = rand_nos[random ? random[level] : 0];
        s.zero = level == 0 ? 1 : 0;
        // Coefficients of s2, s3, s4 in the below and behind shares, as ShareRule gives them.
        int cb2 = 0, cb3 = 0, cb4 = 0, ch2 = 0, ch3 = 0, ch4 = 0;
        switch (rule(level)) {
        case 0: cb4 = 1; ch4 = 2; break;
        case 1: cb3 = 1; ch3 = 1; break;
        case 2: cb3 = 1; ch3 = 1; ch4 = 1; break;
        case 3: cb3 = 1; ch2 = 1; break;
        case 4: cb3 = 1; ch2 = 1; ch4 = 1; break;
        case 5: cb2 = 1; ch2 = 1; break;
        case 6: cb2 = 1; ch2 = 1; ch4 = 1; break;
        case 7: cb2 = 1; cb4 = 1; ch2 = 1; ch4 = 1; break;
        case 8: cb3 = 1; cb4 = 1; ch2 = 1; ch3 = 1; break;
        case 9: cb3 = 1; ch2 = 1; ch3 = 1; break;
        case 10: cb3 = 1; cb4 = 1; ch2 = 1; ch4 = 1; break;
        default: cb2 = 1; ch2 = 1; ch3 = 1; break;  // 11
        }
        s.b2 = -cb2, s.b3 = -cb3, s.b4 = -cb4;
        s.h2 = -ch2, s.h3 = -ch3, s.h4 = ch4 != 0 ? -1 : 0, s.h4b = ch4 == 2 ? -1 : 0;
    }
}

// One step of one plane: `a` holds the accumulator (a 16-bit value), `below`
// the error entry at the position; `pending` the below share of the previous
// position of this row, to which this position's behind share is added. On
// return `behindValue` is the final value of the entry behind (to be stored)
// and `pending` this position's below share. Result: 1 for a dot, else 0.
VEXA_FORCE_INLINE int32_t FastStep(int32_t& a, int32_t below, const LevelStep& s, uint32_t noiseIndex,
                                   int32_t& pending, int32_t& behindValue) {
    int32_t v = static_cast<int16_t>(a + below + s.add);
    int32_t dot = 0;
    if (s.zero) {
        v = static_cast<int16_t>(v * 31 / 32);
    } else {
        dot = v > s.startup + s.noise[noiseIndex];
        v = static_cast<int16_t>(v - (-dot & DOT_WEIGHT));
    }
    const int32_t s2 = v >> 2, s3 = v >> 3, s4 = v >> 4;
    const int32_t b = static_cast<int16_t>((s2 & s.b2) + (s3 & s.b3) + (s4 & s.b4));
    const int32_t h = static_cast<int16_t>((s2 & s.h2) + (s3 & s.h3) + (s4 & s.h4) + (s4 & s.h4b));
    a = static_cast<int16_t>(v - b - h);
    behindValue = static_cast<int16_t>(pending + h);
    pending = b;
    return dot;
}

}  // namespace Halftoning

#endif  // VEXA_HALFTONESTEP_H
