// Rotator.cpp - bit gathers from eight raster rows into nozzle columns.
#include "Rotator.h"

Rotator::~Rotator() = default;
Rotator8::~Rotator8() = default;
Rotator4aa::~Rotator4aa() = default;

namespace {

// Output byte for input bit `bit`: row j supplies bit 7 - j.
inline unsigned char Gather(const unsigned char b[8], unsigned bit) {
    // For example, with bit 7 set only in rows 0 and 7, gathering bit 7 gives 0x81.
    return (unsigned char)((((b[0] >> bit) & 1u) << 7) | (((b[1] >> bit) & 1u) << 6) |
                           (((b[2] >> bit) & 1u) << 5) | (((b[3] >> bit) & 1u) << 4) |
                           (((b[4] >> bit) & 1u) << 3) | (((b[5] >> bit) & 1u) << 2) |
                           (((b[6] >> bit) & 1u) << 1) | ((b[7] >> bit) & 1u));
}

}  // namespace

// Transposes one byte from each of eight rows per step, so output byte k holds bit 7-k of every
// row and lands at out + k*stride. count is in output bytes, 8 per source column, and rounds up to
// a multiple of 8, so each row needs offset + ceil(count/8) bytes. Returns 1 if any source byte
// was nonzero, letting a caller skip blank data.
int Rotator8::Rotate(unsigned char** rows, unsigned short, unsigned char* out, unsigned long offset,
                     unsigned short stride, unsigned long count) {
    unsigned char any = 0;
    unsigned long position = offset;
    for (unsigned long done = 0; done < count; done += 8, ++position) {
        unsigned char b[8];
        for (int j = 0; j < 8; ++j) {
            b[j] = rows[j][position];
            any |= b[j];
        }
        for (unsigned k = 0; k < 8; ++k) out[k * stride] = Gather(b, 7 - k);
        out += 8ul * stride;
    }
    return any != 0;
}

// Gathers only bits 7, 5, 3 and 1 of each source byte, so each column yields four output bytes and
// bits 6, 4, 2 and 0 are dropped.
int Rotator4aa::Rotate(unsigned char** rows, unsigned short, unsigned char* out, unsigned long offset,
                       unsigned short stride, unsigned long count) {
    unsigned char any = 0;
    unsigned long position = offset;
    for (unsigned long done = 0; done < count; done += 4, ++position) {
        unsigned char b[8];
        for (int j = 0; j < 8; ++j) {
            b[j] = rows[j][position];
            any |= b[j];
        }
        for (unsigned k = 0; k < 4; ++k) out[k * stride] = Gather(b, 7 - 2 * k);
        out += 4ul * stride;
    }
    return any != 0;
}
