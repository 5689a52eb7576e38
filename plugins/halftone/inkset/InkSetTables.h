// InkSetTables.h - the share maps, the 12.5 % start-up table and the one
// diffusion step of the four-, five- and six-ink kernels.
//
// A share map gives, by level (or by the level sum of a coupled pair), the
// share pattern 1..12 that splits an accumulator after its dot test into the
// "below" share (replaces the error entry of the position), the "behind"
// share (added to the entry of the position just done) and the rest, which
// stays in the accumulator:
//
//   pattern  below        behind          pattern  below        behind
//   1        a>>4         2(a>>4)         7        a>>2         a>>2 + a>>4
//   2        a>>3         a>>3            8        a>>2 + a>>4  a>>2 + a>>4
//   3        a>>3         a>>3 + a>>4     9        a>>3 + a>>4  a>>2 + a>>3
//   4        a>>3         a>>2            10       a>>3         a>>2 + a>>3
//   5        a>>3         a>>2 + a>>4     11       a>>3 + a>>4  a>>2 + a>>4
//   6        a>>2         a>>2            12       a>>2         a>>2 + a>>3
//
// (These are the shared ShareRule rules 0..11, one up.)
#ifndef VEXA_INKSETTABLES_H
#define VEXA_INKSETTABLES_H

#include <stdint.h>

#include "HalftoneTables.h"

// Share pattern (1..12) by level.
extern const uint8_t (&Weights100)[256];   // 100 % planes; L and 255 - L alike
extern const uint8_t (&Weights50)[256];    // 50 % planes
extern const uint8_t (&Weights25)[256];    // 25 % planes and pairs
extern const uint8_t (&Weights12_5)[256];  // 12.5 % planes and pairs

// Start-up threshold offsets of 12.5 % planes (and of 12.5 % pair sums).
extern const int32_t Startup12_5_1x1[256];

namespace InkSet {

const int32_t FULL_DOT = Halftoning::DOT_WEIGHT;  // 4080

// The constants of one plane (or one ink group).
struct Plane {
    int32_t gain;             // added per unit of level: 16 x coverage / 100
    const int32_t* startup;
    const int32_t* random;    // rand_nos row by level; null: row 0 always
    const uint8_t* weights;   // share pattern 1..12 by level
};

// The planes of the coverages.
extern const Plane PLANE_100;  // 16, Startup100_1x1, Random100, Weights100
extern const Plane PLANE_75;   // 12, Startup50_1x1, Random50, Weights50
extern const Plane PLANE_50;   // 8, Startup50_1x1, Random50, Weights50
extern const Plane PLANE_25;   // 4, Startup25_1x1, Random25, Weights25
extern const Plane PLANE_12_5; // 2, Startup12_5_1x1, row 0, Weights12_5

// Threshold of a level (or pair sum) at a noise index.
inline int32_t Threshold(const Plane& t, unsigned level, uint32_t noise) {
    return t.startup[level] + rand_nos[t.random ? t.random[level] : 0][noise];
}

// Splits the accumulator by the pattern of `index` in the plane's map.
inline void Share(const Plane& t, unsigned index, int16_t& a, int16_t& below, int16_t& behind) {
    Halftoning::Distribute(t.weights[index] - 1u, a, below, behind);
}

// One plane at one position: adds the error below and level x gain; a level
// of 0 is not tested and decays by 31/32 (toward zero); otherwise a dot
// fires when the signed accumulator exceeds the threshold and takes the full
// dot off. Then the shares. True for a dot.
inline bool Step(const Plane& t, unsigned level, int16_t& a, int16_t& below, int16_t& behind,
                 uint32_t noise) {
    a = Halftoning::Wrap16(a + below + static_cast<int32_t>(level) * t.gain);
    bool dot = false;
    if (level == 0) {
        a = Halftoning::Wrap16(a * 31 / 32);
    } else if (a > Threshold(t, level, noise)) {
        a = Halftoning::Wrap16(a - FULL_DOT);
        dot = true;
    }
    Share(t, level, a, below, behind);
    return dot;
}

inline void SetBit(unsigned char* plane, unsigned long x) {
    plane[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

}  // namespace InkSet

#endif  // VEXA_INKSETTABLES_H
