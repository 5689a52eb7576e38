// PrintModeSetups.h - the print modes' setup routines as table rows.
//
// Each row holds the constants one setup routine stores: passes, usage and
// carriage of both heads, the advance list, the swath-type list, the job
// multipliers, queue split, movement values, first shingle modes and
// segment orders. SetMode picks the row by the descriptor number.
#ifndef VEXA_PRINTMODESETUPS_H
#define VEXA_PRINTMODESETUPS_H

#include <stdint.h>

struct PrintModeSetup {
    enum { SUB = 0 };             // carriage value by sub-family
    enum { COLOUR = 0, BLACK = 1 };
    enum { H2_NONE = 0, H2_FIRST_TWO = 1, H2_THREE = 2 };

    const char* name;             // the routine's name
    uint8_t descriptors[3];       // the descriptors that select it (0 ends)
    uint8_t passes[2];            // head 1 (colour) / head 2
    uint8_t usage[2];
    uint8_t carriage;             // 0: by sub-family
    uint8_t advanceCount;         // 1 or 2
    uint8_t advanceHead;          // COLOUR or BLACK: whose height H
    uint8_t advanceShift;         // H >> shift
    int8_t advanceOffset[2];
    uint8_t swathTypeCount;
    uint8_t swathTypes[2];
    uint8_t onePass;
    uint8_t multiplier[2];        // job multipliers of slot 1 / slot 2
    uint8_t split[2];
    uint16_t movement[4];
    uint8_t shingleHead1[3];      // head 1's colours, direction 0 (0: not set)
    uint8_t shingleHead2Kind;     // H2_NONE, H2_FIRST_TWO, H2_THREE
    uint8_t shingleHead2[3];      // FIRST_TWO: [0] direction 0, [1] direction 1
    uint8_t segmentSize[2];       // 0: not set by the routine
    uint8_t segments[2][8];
    uint8_t nozzleTypes[2];
    uint8_t setsHead2Direction;
    uint8_t swathOffsets;         // 1: slot 1 table, 2: both slots (and the shingle groups)
};

extern const PrintModeSetup kPrintModeSetups[];
extern const unsigned kPrintModeSetupCount;

// The row of a descriptor (0 to 150), or null when the number has none.
const PrintModeSetup* FindPrintModeSetup(int descriptor);

#endif  // VEXA_PRINTMODESETUPS_H
