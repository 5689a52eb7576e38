// Decompress.h - the colour-table bin decoder.
//
// Bins are stored in one of three encodings, chosen by the stored length:
//   128 bytes  a 1-D table of 256 values as 4-bit deltas
//   256 bytes  raw
//   otherwise  the row codec for 17 x 17 x 17 grids (4913 values per plane):
//              bytes 0-3 unused, byte 4 the number m of block codes, m
//              permutation codes (one per 4913-byte plane), then the row
//              stream, each row giving 17 values. Bytes 5 and on are
//              scrambled with a key built from the stored length
//              (ColorTableScramble undoes and applies it alike).
//
// The decoder works in place: on entry the stored bytes occupy the last
// `stored` bytes of the buffer, and the decoded bytes are written from its
// start. It never reads or writes outside the buffer; a stream that would
// write past the decoded length, or over stored bytes not yet read, stops
// there and the result is short.
#ifndef VEXA_DECOMPRESS_H
#define VEXA_DECOMPRESS_H

#include <stdint.h>

// Row modes of the row codec.
enum ColorTableRowMode : unsigned char {
    ROW_ZERO = 0,
    ROW_FILL = 1,
    ROW_DELTA1_UP = 16, ROW_DELTA1_DOWN = 17, ROW_DELTA1_SIGNED = 18,
    ROW_DELTA2_UP = 32, ROW_DELTA2_DOWN = 33, ROW_DELTA2_SIGNED = 34,
    ROW_DELTA3_UP = 48, ROW_DELTA3_DOWN = 49, ROW_DELTA3_SIGNED = 50,
    ROW_DELTA4_UP = 64, ROW_DELTA4_DOWN = 65, ROW_DELTA4_SIGNED = 66,
    ROW_DELTA5_UP = 80, ROW_DELTA5_DOWN = 81, ROW_DELTA5_SIGNED = 82,
    ROW_DELTA6_UP = 96, ROW_DELTA6_DOWN = 97, ROW_DELTA6_SIGNED = 98,
    ROW_DELTA7_UP = 112, ROW_DELTA7_DOWN = 113,
    ROW_OFFSET7 = 114,
    ROW_RAW = 128
};

// Grid of a 3-D plane: 17 x 17 x 17 values, index 289 x + 17 y + z.
enum { CT_GRID = 17, CT_ROWS_PER_PLANE = 289, CT_PLANE_SIZE = 4913 };

// The starting value of the scrambling key for a stored length.
uint32_t ColorTableScrambleKey(uint32_t storedLength);
// XORs bytes 5 .. n-1 of a stored bin with the key stream (its own inverse).
void ColorTableScramble(unsigned char* stored, long storedLength);

class Compression {
public:
    // Permutes one 4913-byte plane in place: 1 swaps the x and y axes, 2 x and
    // z, 3 y and z; any other code leaves it unchanged.
    void PermutePlane(unsigned char* block, long code);
};

class Decompress : public Compression {
public:
    // Expands the last `storedLength` bytes of the buffer (of `decodedLength`
    // bytes) in place; returns the number of bytes decoded (0 for nothing or
    // bad arguments).
    long deCompressTable(unsigned char* buffer, long decodedLength, long storedLength);
};

#endif  // VEXA_DECOMPRESS_H
