// InkSetTables.h - the share maps, the 12.5 % start-up table and the plane
// constants of the four-, five- and six-ink kernels (whose step is the one of
// HalftoneStep.h).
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

inline void SetBit(unsigned char* plane, unsigned long x) {
    plane[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

}  // namespace InkSet

#endif  // VEXA_INKSETTABLES_H
