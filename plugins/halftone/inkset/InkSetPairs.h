// InkSetPairs.h - two lines of a 2 x 2 phase cell halftoned together, in
// vector lanes.
//
// On a 2 x 2 cell, line 2k prints on cell row 0 (phases 0 and 2) and line
// 2k + 1 on cell row 1 (phases 1 and 3); both run in the same direction over
// the same positions, and every phase has its own error row and accumulator.
// When the two lines also have the same run and the same levels in a plane
// (an input line printed twice, as the page's vertical scaling does), the
// plane's four phases step side by side: one level lookup a pixel gives all
// four phases' steps, and the four accumulator chains run in 16-bit lanes.
// The step is the scalar one (HalftoneStep.h) lane for lane: the same
// threshold, dot, decay of level 0 and shares, so the bits, rows,
// accumulators and counts are those of the two lines run one after the other.
//
// Lanes are ordered line 2k column 1, line 2k column 0, line 2k + 1 column 1,
// line 2k + 1 column 0 (phases 2, 0, 3, 1), so that the dots of each line come
// out of a mask two at a time in print order.
#ifndef VEXA_INKSETPAIRS_H
#define VEXA_INKSETPAIRS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "HalftoneStep.h"

namespace InkSetPairs {

// What a pixel of one level gives the four lanes of its plane: the level's
// phases mapped through the level table, then each phase's step in 16-bit
// form. Two values of four lanes share each 16-byte slot. The share rule is
// kept as masks of the terms v >> 2, v >> 3 and v >> 4 of each share (the
// behind share takes v >> 4 up to twice); noiseA and noiseB pick each lane's
// noise row from the two positions a line takes per pixel.
struct alignas(16) Record {
    int16_t add[4];       // level x gain
    int16_t startup[4];   // start-up offset
    int16_t zero[4];      // -1 for level 0
    int16_t spend[4];     // what a dot takes from the accumulator: -DOT_WEIGHT, 0 for level 0
    int16_t below2[4], behind2[4];
    int16_t below3[4], behind3[4];
    int16_t below4[4], behind4[4];
    int16_t behind4b[4], unused[4];
    uint8_t noiseA[8];    // byte shuffle of line 2k's two noise entries into lanes 0, 1
    uint8_t noiseB[8];    // of line 2k + 1's into lanes 2, 3
};

// The lanes read a record's slots with aligned 16-byte loads (the first
// field of each slot's pair: add, zero, below2, below3, below4, behind4b,
// noiseA): every record of an array (std::vector allocates over-aligned
// types aligned since C++17) and every slot must start on 16 bytes.
static_assert(alignof(Record) == 16 && sizeof(Record) % 16 == 0, "records on 16 bytes");
static_assert(offsetof(Record, add) % 16 == 0 && offsetof(Record, startup) == offsetof(Record, add) + 8 &&
                  offsetof(Record, zero) % 16 == 0 && offsetof(Record, spend) == offsetof(Record, zero) + 8 &&
                  offsetof(Record, below2) % 16 == 0 && offsetof(Record, behind2) == offsetof(Record, below2) + 8 &&
                  offsetof(Record, below3) % 16 == 0 && offsetof(Record, behind3) == offsetof(Record, below3) + 8 &&
                  offsetof(Record, below4) % 16 == 0 && offsetof(Record, behind4) == offsetof(Record, below4) + 8 &&
                  offsetof(Record, behind4b) % 16 == 0 && offsetof(Record, unused) == offsetof(Record, behind4b) + 8 &&
                  offsetof(Record, noiseA) % 16 == 0 && offsetof(Record, noiseB) == offsetof(Record, noiseA) + 8,
              "each slot of a record: 16 bytes on a 16-byte boundary, its second value 8 bytes in");

// The phase of each lane of a plane: line 2k column 1 and column 0, line
// 2k + 1 column 1 and column 0 (black's two lanes: phases 0 and 1).
inline constexpr unsigned kLanePhase[4] = {2, 0, 3, 1};

// True when this machine runs the lanes (else callers run the lines alone).
// Kernels also ask FastPaths::On(FastPaths::LANES) when they are built.
bool Available();

// True when every threshold of these steps fits the 16-bit lanes.
bool StepsFit(const Halftoning::LevelStep* steps);

// Records of the 256 levels for one group's steps and a level table of four
// phases. Forward: a line takes its column 0 on the first noise entry of a
// pixel, in reverse its column 1.
void BuildRecords(Record* records, const Halftoning::LevelStep* steps, const unsigned char (*table)[4],
                  bool forward);

// Records of the 256 levels for a plane of one step a pixel beside a 2 x 2
// cell's planes (the black of a mixed-resolution kernel): line 2k's step in
// lane 0, line 2k + 1's in lane 1, each on the first noise entry of its own
// source (Walk::black).
void BuildBlackRecords(Record* records, const Halftoning::LevelStep* steps);

// One or two planes of a line pair. rows[k] is the error row of lane k; the
// cursor starts at entry `start` and moves one entry a pixel (up forward,
// down in reverse); pixel i prints at output columns 2i and 2i + 1 of outA
// (line 2k) and outB (line 2k + 1). The noise index of each line moves on by
// `noiseStep` a pixel. acc[] and pending[] are the lanes' accumulators and
// the entries behind the cursor on entry, and are given back on return;
// dots[0] and dots[1] get the dots of each line. Two planes share the
// vectors (eight lanes), so their chains of accumulators overlap in time.
// With `black`, the second plane has two lanes (rows[0] and rows[1], one per
// line), its noise at blackNoise positions past each line's, and prints pixel
// i at column i.
struct PlaneLanes {
    int16_t* rows[4];
    int32_t acc[4];
    int32_t pending[4];
    const unsigned char* levels;
    unsigned char* outA;
    unsigned char* outB;
    const Record* records;
    int32_t dots[2];
};
struct Walk {
    PlaneLanes plane[2];
    unsigned planes;  // 1 or 2
    unsigned long first, last;
    long start;        // the cursor's first entry: first + 1 forward, last in reverse
    uint32_t noiseA, noiseB;
    unsigned noiseStep;  // noise positions a pixel takes (2; 3 with a mixed-resolution black)
    bool forward;
    bool black;
    unsigned blackNoise;  // black's noise position past its line's, within a pixel
    bool quiet = true;  // quiet pixels may be stepped over (FastPaths::QUIET, asked at kernel set-up)
    unsigned long stepped = 0;  // set by Run: the pixels it stepped over as quiet
};
void Run(Walk& walk);

}  // namespace InkSetPairs

#endif  // VEXA_INKSETPAIRS_H
