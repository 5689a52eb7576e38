// HalftoneTables.h - the tables and the one error-diffusion step that every
// halftone kernel shares.
//
// A kernel runs, per ink plane, a signed 16-bit accumulator from output dot to
// output dot. At each position the step adds the error the previous line left
// below the position and the level times the kernel's gain, compares the
// accumulator with a threshold (the level's start-up offset plus a noise
// value; level 0 is not tested but decays), takes a dot weight of 4080 off
// for a dot, and splits the rest: a "below" share to the same position of the
// next line, a "behind" share to the next line's position one step behind in
// the scan direction, the remainder stays for the next position ahead. All
// accumulator and error arithmetic is 16-bit and wraps.
#ifndef VEXA_HALFTONETABLES_H
#define VEXA_HALFTONETABLES_H

#include <stdint.h>

// Noise values, 4 rows of 1024: row 0 holds 1..256 four times each, rows 1-3
// are row 0 times 2, 4 and 6.
extern const int32_t rand_nos[4][1024];

// Threshold offsets by level.
extern const int32_t Startup100_1x1[256];
extern const int32_t Startup50_1x1[256];
extern const int32_t Startup25_1x1[256];  // also by the level sum of a coupled pair
extern const int32_t Startup25_2x1[256];
extern const int32_t Startup50_1x2[256];  // all 0

// The rand_nos row a level takes its noise from.
extern const int32_t Random100[256];
extern const int32_t Random50[256];
extern const int32_t Random25[256];
extern const int32_t Random50_1x2[256];

// Share rule (0..11) by level.
extern const uint8_t Share100[256];
extern const uint8_t Share50[256];
extern const uint8_t Share25[256];

namespace Halftoning {

const int16_t DOT_WEIGHT = 4080;  // 255 x 16

// Truncation to 16 bits (two's complement wrap).
inline int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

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

// The tables of one kernel plane.
struct DiffusionTables {
    const int32_t* startup;
    const int32_t* random;  // rand_nos row by level; null: always row 0
    const uint8_t* share;
};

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

// The noise index a line starts from (1..256).
inline uint32_t LineNoiseIndex(unsigned long line) {
    return static_cast<uint32_t>(rand_nos[0][line % 1024]) % 1024;
}

}  // namespace Halftoning

#endif  // VEXA_HALFTONETABLES_H
