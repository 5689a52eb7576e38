// HalftoneTables.h - the tables every halftone kernel shares: noise, start-up
// offsets, noise rows and share rules by level.
//
// The step that reads them is in HalftoneStep.h (explained there and, with a
// worked example, in docs/halftone.md). Share rules 0..11 split an
// accumulator v after its dot test into a "below" share b and a "behind"
// share h (terms v >> 2, v >> 3, v >> 4):
//
//   rule  b            h                rule  b            h
//   0     v>>4         2(v>>4)          6     v>>2         v>>2 + v>>4
//   1     v>>3         v>>3             7     v>>2 + v>>4  v>>2 + v>>4
//   2     v>>3         v>>3 + v>>4      8     v>>3 + v>>4  v>>2 + v>>3
//   3     v>>3         v>>2             9     v>>3         v>>2 + v>>3
//   4     v>>3         v>>2 + v>>4      10    v>>3 + v>>4  v>>2 + v>>4
//   5     v>>2         v>>2             11    v>>2         v>>2 + v>>3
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

// The tables of one kernel plane.
struct DiffusionTables {
    const int32_t* startup;
    const int32_t* random;  // rand_nos row by level; null: always row 0
    const uint8_t* share;
};

// The noise index a line starts from (1..256).
inline uint32_t LineNoiseIndex(unsigned long line) {
    return static_cast<uint32_t>(rand_nos[0][line % 1024]) % 1024;
}

}  // namespace Halftoning

#endif  // VEXA_HALFTONETABLES_H
