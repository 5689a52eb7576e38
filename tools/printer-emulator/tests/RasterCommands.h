// Byte builders the emulator tests share for raster print data: big-endian
// fields and the raster start page with its 30 items.
#pragma once

#include "PrinterEmulator.h"

#include <cstdint>

namespace emutest {

using emu::Bytes;

inline void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void Put32(Bytes& b, uint32_t v)
{
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A raster start page: width (item 23) x height (item 22) pixels, the file
// type code (item 1) and the horizontal and vertical resolution classes
// (items 6 and 7); every other item 0.
inline Bytes RasterStartPage(uint32_t width, uint32_t height, uint32_t fileType = 0,
                             uint32_t resolutionClass = 0)
{
    Bytes b{0x1B, 0x23, 0x01, 0x00};
    Put32(b, 160);
    Put16(b, 0x001C);
    const uint16_t tags[30] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 34, 36, 38};
    for (uint16_t tag : tags) {
        Put16(b, tag);
        b.push_back(0x02);
        Put16(b, tag == 23 ? width
                 : tag == 22 ? height
                 : tag == 1 ? fileType
                 : tag == 6 || tag == 7 ? resolutionClass
                 : 0);
    }
    return b;
}

} // namespace emutest
