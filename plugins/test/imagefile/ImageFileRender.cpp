// ImageFileRender.cpp - rendering of an image file into a device-independent
// bitmap: the bitmap information block and colour tables per ink set, the
// line translators that draw (and count) the dots of every plane, the plane
// interpolators that bring mixed plane widths to one width, and point queries.
//
// Every translator reads only the plane bytes that the line buffer holds and
// writes only inside the bitmap row of its line, whatever the record's XStart
// and XEnd claim.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "ImageFile.h"

// Each TABLE_ macro is the initializer of one colour table, with one three-byte entry per colour
// index. Keeping them as macros lets several named tables below share identical entries.
#define TABLE_PK { \
    {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, \
}
#define TABLE_DK { \
    {0xff, 0xff, 0xff}, {0x83, 0x83, 0x83}, \
}
#define TABLE_PCMY { \
    {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0xff}, {0x00, 0x80, 0x80}, {0xff, 0x00, 0xff}, {0x80, 0x00, 0x80}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x80}, \
    {0xff, 0xff, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x80, 0x00}, {0xff, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x80, 0x80, 0x80}, {0xc0, 0xc0, 0xc0}, \
}
#define TABLE_DCMY { \
    {0xff, 0xff, 0xff}, {0x83, 0x83, 0x83}, {0xbb, 0xff, 0xff}, {0x3f, 0x83, 0x83}, {0xff, 0xbb, 0xff}, {0x83, 0x3f, 0x83}, {0xbb, 0xbb, 0xff}, {0x3f, 0x3f, 0x83}, \
    {0xff, 0xff, 0xbb}, {0x83, 0x83, 0x63}, {0xbb, 0xff, 0xbb}, {0x3f, 0x83, 0x3f}, {0xff, 0xbb, 0xbb}, {0x83, 0x3f, 0x3f}, {0xbb, 0xbb, 0xbb}, {0x63, 0x63, 0x63}, \
}
#define TABLE_P64 { \
    {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0xff, 0x7f, 0xff}, {0x00, 0x00, 0x00}, {0xff, 0xff, 0x7f}, {0x00, 0x00, 0x00}, {0xff, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, \
    {0x00, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x7f, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0x7f}, {0x00, 0x00, 0x00}, {0x00, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0x7f}, {0x00, 0x00, 0x00}, {0xff, 0x7c, 0x7f}, {0x00, 0x00, 0x00}, \
    {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x7f}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x7f}, {0x00, 0x00, 0x00}, \
    {0xff, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0x7f, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0x7f, 0x00}, {0x00, 0x00, 0x00}, \
    {0x00, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x7f, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x7f, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
    {0x7f, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, {0x7f, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, {0x7f, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, {0x7f, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, \
}
#define TABLE_PCcMmYy { \
    {0xff, 0xff, 0xff}, {0x00, 0xff, 0xff}, {0xbf, 0xff, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0x00, 0xff}, {0xbf, 0x00, 0xff}, {0x00, 0x00, 0xff}, \
    {0xff, 0xbf, 0xff}, {0x00, 0xbf, 0xff}, {0xbf, 0xbf, 0xff}, {0x00, 0xbf, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0x00, 0xff}, {0xbf, 0x00, 0xff}, {0x00, 0x00, 0xff}, \
    {0xff, 0xff, 0x00}, {0x00, 0xff, 0x00}, {0xbf, 0xff, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0xbf, 0x00}, {0x00, 0xbf, 0x00}, {0xbf, 0xbf, 0x00}, {0x00, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0xff, 0xbf}, {0x00, 0xff, 0xbf}, {0xbf, 0xff, 0xbf}, {0x00, 0xff, 0xbf}, {0xff, 0x00, 0xbf}, {0x00, 0x00, 0xbf}, {0xbf, 0x00, 0xbf}, {0x00, 0x00, 0xbf}, \
    {0xff, 0xbf, 0xbf}, {0x00, 0xbf, 0xbf}, {0xbf, 0xbf, 0xbf}, {0x00, 0xbf, 0xbf}, {0xff, 0x00, 0xbf}, {0x00, 0x00, 0xbf}, {0xbf, 0x00, 0xbf}, {0x00, 0x00, 0xbf}, \
    {0xff, 0xff, 0x00}, {0x7f, 0xff, 0x00}, {0x80, 0xff, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0x80, 0x00}, {0x7f, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x80, 0x00}, \
    {0xff, 0xbf, 0x00}, {0x00, 0xbf, 0x00}, {0xbf, 0xbf, 0x00}, {0x00, 0xbf, 0x00}, {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
}
#define TABLE_D64 { \
    {0xff, 0xff, 0xff}, {0x83, 0x83, 0x83}, {0xff, 0xc0, 0xff}, {0x83, 0x44, 0x83}, {0xff, 0xff, 0xc0}, {0x83, 0x83, 0x44}, {0xff, 0xc0, 0xc0}, {0x83, 0x44, 0x44}, \
    {0xbb, 0xff, 0xff}, {0x3f, 0x83, 0x83}, {0xbb, 0xc0, 0xff}, {0x3f, 0x44, 0x83}, {0xbb, 0xff, 0xc0}, {0x3f, 0x83, 0x44}, {0xbb, 0xc0, 0xc0}, {0x3f, 0x44, 0x44}, \
    {0xff, 0xbb, 0xff}, {0x83, 0x3f, 0x83}, {0xff, 0x7c, 0xff}, {0x83, 0x00, 0x83}, {0xff, 0xbb, 0xc0}, {0x83, 0x3f, 0x44}, {0xff, 0x7c, 0xc0}, {0x83, 0x00, 0x44}, \
    {0xc0, 0xc0, 0xff}, {0x3f, 0x3f, 0x83}, {0xbb, 0x7c, 0xff}, {0x3f, 0x00, 0x83}, {0xbb, 0xbb, 0xc0}, {0x3f, 0x3f, 0x44}, {0xbb, 0x7c, 0xc0}, {0x3f, 0x00, 0x44}, \
    {0xff, 0xff, 0xbb}, {0x83, 0x83, 0x3f}, {0xff, 0xc0, 0xbb}, {0x83, 0x44, 0x3f}, {0xff, 0xff, 0x7c}, {0x83, 0x83, 0x00}, {0xff, 0xc0, 0x7c}, {0x83, 0x44, 0x00}, \
    {0xbb, 0xff, 0xbb}, {0x3f, 0x83, 0x3f}, {0xbb, 0xc0, 0xbb}, {0x3f, 0x44, 0x3f}, {0xbb, 0xff, 0x7c}, {0x3f, 0x83, 0x00}, {0xbb, 0xc0, 0x7c}, {0x3f, 0x83, 0x00}, \
    {0xff, 0xbb, 0xbb}, {0x83, 0x3f, 0x3f}, {0xff, 0x7c, 0xbb}, {0x83, 0x00, 0x3f}, {0xff, 0xbb, 0x7c}, {0x83, 0x3f, 0x00}, {0xff, 0x7c, 0x7c}, {0x83, 0x00, 0x00}, \
    {0xbb, 0xbb, 0xbb}, {0x3f, 0x3f, 0x3f}, {0xbb, 0x7c, 0xbb}, {0x3f, 0x00, 0x3f}, {0xbb, 0xbb, 0x7c}, {0x3f, 0x3f, 0x00}, {0xbb, 0x7c, 0x7c}, {0x3f, 0x00, 0x00}, \
}
// The 128-entry tables belong to ink sets whose colour index has seven bits. The 64-entry tables
// serve six bits, the 16-entry tables four and the 2-entry tables one.
#define TABLE_P128 { \
    {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0xbf, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0xff}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, \
    {0xff, 0xbf, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0xff}, {0x00, 0x00, 0x00}, {0xbf, 0xbf, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0xff}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0xff}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xff}, {0x00, 0x00, 0x00}, \
    {0xff, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0x00}, {0x00, 0x00, 0x00}, \
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0xff, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0xbf}, {0x00, 0x00, 0x00}, {0xbf, 0xff, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0xbf}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xbf}, {0x00, 0x00, 0x00}, \
    {0xff, 0xbf, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0xbf}, {0x00, 0x00, 0x00}, {0xbf, 0xbf, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0xbf}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0xbf}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0xbf}, {0x00, 0x00, 0x00}, \
    {0xff, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x7f, 0xff, 0x00}, {0x7f, 0x00, 0x00}, {0x80, 0xff, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0x80, 0x00}, {0x00, 0x00, 0x00}, {0x7f, 0x80, 0x00}, {0x7f, 0x00, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0xbf, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0xbf, 0x00}, {0x00, 0x00, 0x00}, \
    {0xff, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xbf, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, \
}
#define TABLE_D128 { \
    {0xff, 0xff, 0xff}, {0x80, 0x80, 0x80}, {0xbf, 0xff, 0xff}, {0x40, 0x80, 0x80}, {0xbf, 0xff, 0xff}, {0x40, 0x80, 0x80}, {0x7f, 0xff, 0xff}, {0x00, 0x80, 0x80}, \
    {0xff, 0xbf, 0xff}, {0x80, 0x40, 0x80}, {0xbf, 0xbf, 0xff}, {0x40, 0x40, 0x80}, {0xbf, 0xbf, 0xff}, {0x40, 0x40, 0x80}, {0x7f, 0xbf, 0xff}, {0x00, 0x40, 0x80}, \
    {0xff, 0xbf, 0xff}, {0x80, 0x40, 0x80}, {0xbf, 0xbf, 0xff}, {0x40, 0x40, 0x80}, {0xbf, 0xbf, 0xff}, {0x40, 0x40, 0x80}, {0x7f, 0xbf, 0xff}, {0x00, 0x40, 0x80}, \
    {0xff, 0x7f, 0xff}, {0x80, 0x00, 0x80}, {0xbf, 0x7f, 0xff}, {0x40, 0x00, 0x80}, {0xbf, 0x7f, 0xff}, {0x40, 0x00, 0x80}, {0x7f, 0x7f, 0xff}, {0x00, 0x00, 0x80}, \
    {0xff, 0xff, 0xbf}, {0x80, 0x80, 0x40}, {0xbf, 0xff, 0xbf}, {0x40, 0x80, 0x40}, {0xbf, 0xff, 0xbf}, {0x40, 0x80, 0x40}, {0x7f, 0xff, 0xbf}, {0x00, 0x80, 0x40}, \
    {0xff, 0xbf, 0xbf}, {0x80, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0x7f, 0xbf, 0xbf}, {0x00, 0x40, 0x40}, \
    {0xff, 0xbf, 0xbf}, {0x80, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0x7f, 0xbf, 0xbf}, {0x00, 0x40, 0x40}, \
    {0xff, 0x7f, 0xbf}, {0x80, 0x00, 0x40}, {0xbf, 0x7f, 0xbf}, {0x40, 0x00, 0x40}, {0xbf, 0x7f, 0xbf}, {0x40, 0x00, 0x40}, {0x7f, 0x7f, 0xbf}, {0x00, 0x00, 0x40}, \
    {0xff, 0xff, 0xbf}, {0x80, 0x80, 0x40}, {0xbf, 0xff, 0xbf}, {0x40, 0x80, 0x40}, {0xbf, 0xff, 0xbf}, {0x40, 0x80, 0x40}, {0x7f, 0xff, 0xbf}, {0x00, 0x80, 0x40}, \
    {0xff, 0xbf, 0xbf}, {0x80, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0x7f, 0xbf, 0xbf}, {0x00, 0x40, 0x40}, \
    {0xff, 0xbf, 0xbf}, {0x80, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0xbf, 0xbf, 0xbf}, {0x40, 0x40, 0x40}, {0x7f, 0xbf, 0xbf}, {0x00, 0x40, 0x40}, \
    {0xff, 0x7f, 0xbf}, {0x80, 0x00, 0x40}, {0xbf, 0x7f, 0xbf}, {0x40, 0x00, 0x40}, {0xbf, 0x7f, 0xbf}, {0x40, 0x00, 0x40}, {0x7f, 0x7f, 0xbf}, {0x00, 0x00, 0x40}, \
    {0xff, 0xff, 0x7f}, {0x80, 0x80, 0x00}, {0xbf, 0xff, 0x7f}, {0x40, 0x80, 0x00}, {0xbf, 0xff, 0x7f}, {0x40, 0x80, 0x00}, {0x7f, 0xff, 0x7f}, {0x00, 0x80, 0x00}, \
    {0xff, 0xbf, 0x7f}, {0x80, 0x40, 0x00}, {0xbf, 0xbf, 0x7f}, {0x40, 0x40, 0x00}, {0xbf, 0xbf, 0x7f}, {0x40, 0x40, 0x00}, {0x7f, 0xbf, 0x7f}, {0x00, 0x40, 0x00}, \
    {0xff, 0xbf, 0x7f}, {0x80, 0x40, 0x00}, {0xbf, 0xbf, 0x7f}, {0x40, 0x40, 0x00}, {0xbf, 0xbf, 0x7f}, {0x40, 0x40, 0x00}, {0x7f, 0xbf, 0x7f}, {0x00, 0x40, 0x00}, \
    {0xff, 0x7f, 0x7f}, {0x80, 0x00, 0x00}, {0xbf, 0x7f, 0x7f}, {0x40, 0x00, 0x00}, {0xbf, 0x7f, 0x7f}, {0x40, 0x00, 0x00}, {0x7f, 0x7f, 0x7f}, {0x00, 0x00, 0x00}, \
}

extern "C" {
// Each ink set points at one printer table and one dot table from this list, and BuildColorTable
// picks between them with m_fUseDotColorTable. Each table's size matches the colours count of the
// ink set using it.
const unsigned char PrinterColorTable_K[2][3] = TABLE_PK;
const unsigned char DotColorTable_K[2][3] = TABLE_DK;
const unsigned char PrinterColorTable_CMY[16][3] = TABLE_PCMY;
const unsigned char DotColorTable_CMY[16][3] = TABLE_DCMY;
const unsigned char PrinterColorTable_CMYK[16][3] = TABLE_PCMY;
const unsigned char DotColorTable_CMYK[16][3] = TABLE_DCMY;
const unsigned char PrinterColorTable_CCMMYY[64][3] = TABLE_P64;
const unsigned char DotColorTable_CCMMYY[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CCMMYYK[128][3] = TABLE_P128;
const unsigned char DotColorTable_CCMMYYK[128][3] = TABLE_D128;
const unsigned char PrinterColorTable_CMYcmK[64][3] = TABLE_P64;
const unsigned char DotColorTable_CMYcmK[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CcMmYy[64][3] = TABLE_PCcMmYy;
const unsigned char DotColorTable_CcMmYy[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CcMmYyK[128][3] = TABLE_P128;
const unsigned char DotColorTable_CcMmYyK[128][3] = TABLE_D128;
const unsigned char PrinterColorTable_CCccMMmmYYyy[64][3] = TABLE_P64;
const unsigned char DotColorTable_CCccMMmmYYyy[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CCccMMmmYYyyK[128][3] = TABLE_P128;
const unsigned char DotColorTable_CCccMMmmYYyyK[128][3] = TABLE_D128;
const unsigned char PrinterColorTable_CCMMYYcmK[64][3] = TABLE_P64;
const unsigned char DotColorTable_CCMMYYcmK[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CcMmYycmK[64][3] = TABLE_P64;
const unsigned char DotColorTable_CcMmYycmK[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CCccMMmmYYyyccmmKK[64][3] = TABLE_P64;
const unsigned char DotColorTable_CCccMMmmYYyyccmmKK[64][3] = TABLE_D64;
const unsigned char PrinterColorTable_CcMmYyccmmKK[64][3] = TABLE_P64;
const unsigned char DotColorTable_CcMmYyccmmKK[64][3] = TABLE_D64;

// BITS16 counts the set bits among the low four bits of n, and BITS8 adds the count of the next
// four, giving the number of set bits in a byte. For 0xB5 (1011 0101) it gives 5.
#define BITS16(n) ((n) & 1) + (((n) >> 1) & 1) + (((n) >> 2) & 1) + (((n) >> 3) & 1)
#define BITS8(n) BITS16(n) + BITS16((n) >> 4)
// ROW16(b) expands to the counts for b through b+15, and ALL256 strings sixteen rows together. The
// arrays are therefore filled at compile time in index order 0 to 255.
#define ROW16(b) BITS8(b + 0), BITS8(b + 1), BITS8(b + 2), BITS8(b + 3), BITS8(b + 4), \
    BITS8(b + 5), BITS8(b + 6), BITS8(b + 7), BITS8(b + 8), BITS8(b + 9), BITS8(b + 10), \
    BITS8(b + 11), BITS8(b + 12), BITS8(b + 13), BITS8(b + 14), BITS8(b + 15)
#define ALL256 ROW16(0), ROW16(16), ROW16(32), ROW16(48), ROW16(64), ROW16(80), ROW16(96), \
    ROW16(112), ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), \
    ROW16(224), ROW16(240)
// KDotCountArray[v] is the number of set bits in byte v, which lets TranslateK count black dots a
// byte at a time. CHECKSUM_TABLE holds the same 256 counts.
const uint16_t KDotCountArray[256] = {ALL256};
const uint8_t CHECKSUM_TABLE[256] = {ALL256};
}

namespace {

// One bit of a pixel's colour index: the planes (record positions) whose dots
// set it. A bit of several planes is set by a visible dot of any of them and
// counts once, for the first plane of the group with a dot.
struct IndexBit {
    // The bit this group sets in the colour index, such as 0x20 for the highest of six bits.
    uint8_t mask;
    // How many entries of positions are used (1, 2 or 4); the unused ones are zero.
    uint8_t count;
    // Record positions, that is, plane numbers within a line buffer in which each plane is
    // m_b4ColorWidth bytes long.
    uint8_t positions[4];
};

// Describes one file type: its bitmap pixel depth and colour tables, how many planes a line record
// carries, how those planes combine into index bits, and how an index is spelled back as text.
struct InkSet {
    uint16_t fileType;
    uint8_t dibBits;     // bits per bitmap pixel: 1, 4 or 8
    uint16_t colours;    // entries of the colour table
    const unsigned char (*printer)[3];
    const unsigned char (*dot)[3];
    // The number of planes in each line record. It is also the length of every string in marks and
    // the number of dashes PointColor starts from.
    uint8_t planes;
    // The slot picks option word 14 + slot, which makes the plane visible, and the m_DotCounts
    // counter its dots add to. Black always uses slot 16.
    int8_t slots[18];    // plane slot of each record position
    // The number of entries used in bits and marks: 1, 3, 4, 6 or 7.
    uint8_t bitCount;
    IndexBit bits[7];    // highest index bit first
    const char* marks[7];  // point text of each index bit, highest first
};

// G1, G2 and G4 build an IndexBit from a mask and one, two or four record positions.
#define G1(m, a) {m, 1, {a}}
#define G2(m, a, b) {m, 2, {a, b}}
#define G4(m, a, b, c, d) {m, 4, {a, b, c, d}}

// One entry per file type accepted by SetFileType. Entry 18, for example, has twelve planes
// combined in pairs into six index bits, giving 64 colours. Entry 24 combines eighteen planes into
// six bits through three groups of four planes and three pairs.
const InkSet kInkSets[] = {
    {10, 1, 2, PrinterColorTable_K, DotColorTable_K, 1, {16}, 1, {G1(1, 0)}, {"K"}},
    {11, 4, 16, PrinterColorTable_CMY, DotColorTable_CMY, 3, {0, 4, 8}, 3,
     {G1(8, 0), G1(4, 1), G1(2, 2)}, {"C--", "-M-", "--Y"}},
    {12, 4, 16, PrinterColorTable_CMYK, DotColorTable_CMYK, 4, {0, 4, 8, 16}, 4,
     {G1(8, 0), G1(4, 1), G1(2, 2), G1(1, 3)}, {"C---", "-M--", "--Y-", "---K"}},
    {13, 8, 64, PrinterColorTable_CCMMYY, DotColorTable_CCMMYY, 6, {0, 1, 4, 5, 8, 9}, 6,
     {G1(0x20, 0), G1(0x10, 1), G1(0x08, 2), G1(0x04, 3), G1(0x02, 4), G1(0x01, 5)},
     {"C-----", "-C----", "--M---", "---M--", "----Y-", "-----Y"}},
    {14, 8, 128, PrinterColorTable_CCMMYYK, DotColorTable_CCMMYYK, 7, {0, 1, 4, 5, 8, 9, 16}, 7,
     {G1(0x40, 0), G1(0x20, 1), G1(0x10, 2), G1(0x08, 3), G1(0x04, 4), G1(0x02, 5), G1(0x01, 6)},
     {"C------", "CC-----", "--M----", "--MM---", "----Y--", "----YY-", "------K"}},
    {15, 8, 64, PrinterColorTable_CMYcmK, DotColorTable_CMYcmK, 6, {0, 4, 8, 12, 14, 16}, 6,
     {G1(0x20, 0), G1(0x10, 1), G1(0x08, 2), G1(0x04, 3), G1(0x02, 4), G1(0x01, 5)},
     {"C-----", "-M----", "--Y---", "---c--", "----m-", "-----K"}},
    {16, 8, 64, PrinterColorTable_CcMmYy, DotColorTable_CcMmYy, 6, {0, 2, 4, 6, 8, 10}, 6,
     {G1(0x20, 0), G1(0x10, 1), G1(0x08, 2), G1(0x04, 3), G1(0x02, 4), G1(0x01, 5)},
     {"C-----", "-c----", "--M---", "---m--", "----Y-", "-----y"}},
    {17, 8, 128, PrinterColorTable_CcMmYyK, DotColorTable_CcMmYyK, 7, {0, 2, 4, 6, 8, 10, 16}, 7,
     {G1(0x40, 0), G1(0x20, 1), G1(0x10, 2), G1(0x08, 3), G1(0x04, 4), G1(0x02, 5), G1(0x01, 6)},
     {"C------", "Cc-----", "--M----", "--Mm---", "----Y--", "----Yy-", "------K"}},
    {18, 8, 64, PrinterColorTable_CCccMMmmYYyy, DotColorTable_CCccMMmmYYyy, 12,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6,
     {G2(0x20, 0, 1), G2(0x10, 2, 3), G2(0x08, 4, 5), G2(0x04, 6, 7), G2(0x02, 8, 9),
      G2(0x01, 10, 11)},
     {"CC----------", "--cc--------", "----MM------", "------mm----", "--------YY--",
      "----------yy"}},
    {19, 8, 128, PrinterColorTable_CCccMMmmYYyyK, DotColorTable_CCccMMmmYYyyK, 13,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16}, 7,
     {G2(0x40, 0, 1), G2(0x20, 2, 3), G2(0x10, 4, 5), G2(0x08, 6, 7), G2(0x04, 8, 9),
      G2(0x02, 10, 11), G1(0x01, 12)},
     {"CC-----------", "--cc---------", "----MM-------", "------mm-----", "--------YY---",
      "----------yy-", "------------K"}},
    {20, 8, 64, PrinterColorTable_CCMMYYcmK, DotColorTable_CCMMYYcmK, 9,
     {0, 1, 4, 5, 8, 9, 12, 14, 16}, 6,
     {G2(0x20, 0, 1), G2(0x10, 2, 3), G2(0x08, 4, 5), G1(0x04, 6), G1(0x02, 7), G1(0x01, 8)},
     {"CC-------", "--MM-----", "----YY---", "------c--", "-------m-", "--------K"}},
    {23, 8, 64, PrinterColorTable_CcMmYycmK, DotColorTable_CcMmYycmK, 9,
     {0, 2, 4, 6, 8, 10, 12, 14, 16}, 6,
     {G2(0x20, 0, 1), G2(0x10, 2, 3), G2(0x08, 4, 5), G1(0x04, 6), G1(0x02, 7), G1(0x01, 8)},
     {"Cc-------", "--Mm-----", "----Yy---", "------c--", "-------m-", "--------K"}},
    {24, 8, 64, PrinterColorTable_CCccMMmmYYyyccmmKK, DotColorTable_CCccMMmmYYyyccmmKK, 18,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 6,
     {G4(0x20, 0, 1, 2, 3), G4(0x10, 4, 5, 6, 7), G4(0x08, 8, 9, 10, 11), G2(0x04, 12, 13),
      G2(0x02, 14, 15), G2(0x01, 16, 17)},
     {"CCcc--------------", "----MMmm----------", "--------YYyy------", "------------cc----",
      "--------------mm--", "----------------KK"}},
    {25, 8, 64, PrinterColorTable_CcMmYyccmmKK, DotColorTable_CcMmYyccmmKK, 12,
     {0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 17}, 6,
     {G2(0x20, 0, 1), G2(0x10, 2, 3), G2(0x08, 4, 5), G2(0x04, 6, 7), G2(0x02, 8, 9),
      G2(0x01, 10, 11)},
     {"Cc----------", "--Mm--------", "----Yy------", "------cc----", "--------mm--",
      "----------KK"}},
};

// A linear search over the fourteen entries. It returns nullptr for any unlisted type such as 21
// or 22, which each caller turns into IMGERR_FILE_TYPE or a 0 result.
const InkSet* FindInkSet(uint16_t fileType)
{
    for (const InkSet& set : kInkSets)
        if (set.fileType == fileType) return &set;
    return nullptr;
}

// Writes the low byte first and drops any bytes above width. For example, v = 40 with width 4
// gives 28 00 00 00.
void PutLE(unsigned char* p, uint32_t v, unsigned width)
{
    for (unsigned i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// ---- Bitmap information ----------------------------------------------------------

unsigned char* ImageFile::GetBITMAPINFO() { return m_pbBITMAPINFO; }
// Returns the pixel buffer unchecked. It is null before AllocateDIBBits and after FreeDIBBits.
unsigned char* ImageFile::GetDIBBits() { return m_pbDIBBits; }
// Both setters ignore their argument and return 0. The buffers only come from the Allocate
// functions.
uint32_t ImageFile::SetBITMAPINFO(unsigned char*) { return 0; }
uint32_t ImageFile::SetDIBBits(unsigned char*) { return 0; }

// The error path returns SetLastError's result. A loaded image with zero area also yields 0, so
// only the last error tells the two cases apart.
uint32_t ImageFile::GetDIBBitsAllocationSize()
{
    if (!IsImageLoaded() || !m_pbDIBBits) return SetLastError(IMGERR_SEQUENCE);
    return m_b4DIBAllocationSize;
}

// delete[] matches the new[] in AllocateBITMAPINFO. Nulling the pointer makes repeated calls
// harmless, since delete[] on nullptr does nothing.
uint32_t ImageFile::FreeBITMAPINFO()
{
    delete[] m_pbBITMAPINFO;
    m_pbBITMAPINFO = nullptr;
    return 1;
}

// Uses free because the pixels come from calloc. The size is reset so that
// GetDIBBitsAllocationSize and PointColor see no pixels afterwards.
uint32_t ImageFile::FreeDIBBits()
{
    free(m_pbDIBBits);
    m_pbDIBBits = nullptr;
    m_b4DIBAllocationSize = 0;
    return 1;
}

// Frees first so a repeated call does not leak. The size is a 40-byte header plus four bytes per
// colour: 64 colours need 296 bytes. The () zero-fills the block.
uint32_t ImageFile::AllocateBITMAPINFO()
{
    FreeBITMAPINFO();
    const InkSet* set = m_pHeader ? FindInkSet(m_pHeader->FileType) : nullptr;
    if (!set) return SetLastError(IMGERR_FILE_TYPE);
    m_b4BitmapSize = 40 + 4u * set->colours;
    m_pbBITMAPINFO = new (std::nothrow) unsigned char[m_b4BitmapSize]();
    if (!m_pbBITMAPINFO) return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 20u);
    return 1;
}

// The order is allocate, then fill the header, then build the colour table. A failed table frees
// the block, so m_pbBITMAPINFO is never left holding a header without colours.
uint32_t ImageFile::SetupDIBInfo()
{
    if (!AllocateBITMAPINFO()) return 0;
    FillBitmapHeader(m_pHeader->FileType);
    if (!BuildColorTable()) {
        FreeBITMAPINFO();
        return 0;
    }
    // The plane width is asked for only when a listener is set and option word 13 is nonzero. The
    // listener writes m_b4ColorWidth directly, so a zero return or a thrown exception restores the
    // width held before the call.
    if (m_pListener && m_Options.ab4Word[13] != 0) {
        uint32_t before = m_b4ColorWidth;
        uint32_t kept = 0;
        try {
            kept = m_pListener->OnRequestColorPlaneByteWidth(m_b4ColorWidth);
        } catch (...) {
            SetLastError(IMGERR_LISTENER);
        }
        if (!kept) m_b4ColorWidth = before;
    }
    return 1;
}

// The 40 bytes follow the BITMAPINFOHEADER layout. A positive height means rows are stored
// bottom-up, which is why the translators put a line with YOffset at row height - 1 - YOffset.
// Returns 0 without setting an error when the buffer or header is missing or too short.
uint32_t ImageFile::FillBitmapHeader(uint16_t fileType)
{
    const InkSet* set = FindInkSet(fileType);
    if (!set || !m_pbBITMAPINFO || !m_pHeader || m_b4BitmapSize < 40) return 0;
    unsigned char* info = m_pbBITMAPINFO;
    PutLE(info + 0, 40, 4);
    PutLE(info + 4, m_pHeader->PrintWidthPixels, 4);
    PutLE(info + 8, m_pHeader->PrintHeightPixels, 4);
    PutLE(info + 12, 1, 2);
    PutLE(info + 14, set->dibBits, 2);
    PutLE(info + 16, 0, 4);
    PutLE(info + 20, 0, 4);
    // The same resolution value is written for the horizontal and the vertical field.
    PutLE(info + 24, 11811, 4);
    PutLE(info + 28, 11811, 4);
    // Both "colours used" and "colours important" are set to the full table size of the ink set.
    PutLE(info + 32, set->colours, 4);
    PutLE(info + 36, set->colours, 4);
    return 1;
}

uint32_t ImageFile::BuildColorTable()
{
    const InkSet* set = m_pHeader ? FindInkSet(m_pHeader->FileType) : nullptr;
    if (!set) return SetLastError(IMGERR_FILE_TYPE);
    // Refuses a buffer shorter than 40 + 4 * colours, so the table loop below never writes past
    // the block.
    if (!m_pbBITMAPINFO || m_b4BitmapSize < 40u + 4u * set->colours)
        return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 21u);
    // A nonzero m_fUseDotColorTable selects the dot table; zero selects the printer table.
    const unsigned char(*table)[3] = m_fUseDotColorTable ? set->dot : set->printer;
    for (uint32_t i = 0; i < set->colours; ++i) {
        // Entry i starts at byte 40 + 4i. The three table bytes are copied in order and the fourth
        // byte is zeroed.
        unsigned char* entry = m_pbBITMAPINFO + 40 + 4 * i;
        entry[0] = table[i][0];
        entry[1] = table[i][1];
        entry[2] = table[i][2];
        entry[3] = 0;
    }
    return 1;
}

// ---- Pixel array ------------------------------------------------------------------

uint32_t ImageFile::AllocateDIBBits()
{
    // The row size is reset before anything can fail, so a failed call leaves 0 rather than a
    // stale width.
    m_b4RowBytes = 0;
    FreeDIBBits();
    const InkSet* set = m_pHeader ? FindInkSet(m_pHeader->FileType) : nullptr;
    if (!set) return SetLastError(IMGERR_FILE_TYPE);
    uint32_t width = m_pHeader->PrintWidthPixels;
    // Rows are packed with no padding. A width of 10 pixels gives 2 bytes at 1 bit per pixel, 5
    // bytes at 4 bits and 10 bytes at 8 bits.
    if (set->dibBits == 1) m_b4RowBytes = (width + 7) / 8;
    else if (set->dibBits == 4) m_b4RowBytes = (width + 1) / 2;
    else m_b4RowBytes = width;
    // The product is formed in 64 bits, so even 65535 by 65535 cannot wrap before it is compared
    // with MAX_DIB_BYTES.
    uint64_t size = static_cast<uint64_t>(m_b4RowBytes) * m_pHeader->PrintHeightPixels;
    if (size > MAX_DIB_BYTES)
        return SetLastError(IMGERR_MEMORY_ACCESS,
                            "Buffer overun of failed memory allocation caught at line %u", 30u);
    // calloc: a large page costs no memory until it is drawn on.
    m_pbDIBBits = static_cast<unsigned char*>(calloc(size ? static_cast<size_t>(size) : 1, 1));
    // A zero-size image still gets a one-byte block, so only a real allocation failure reaches
    // this branch.
    if (!m_pbDIBBits)
        return SetLastError(IMGERR_MEMORY_ACCESS,
                            "Buffer overun of failed memory allocation caught at line %u", 31u);
    // Records the requested size, which is 0 for an empty image, rather than the one-byte block.
    m_b4DIBAllocationSize = static_cast<uint32_t>(size);
    return 1;
}

// A failed read frees the pixels again, so no partly drawn bitmap stays behind with a valid
// allocation size.
uint32_t ImageFile::SetupDIBBits()
{
    if (!AllocateDIBBits()) return 0;
    if (!ReadImageData()) {
        FreeDIBBits();
        return 0;
    }
    return 1;
}

// Unknown file types are refused here before any record is read.
uint32_t ImageFile::ReadImageData()
{
    if (!m_pHeader || !FindInkSet(m_pHeader->FileType)) return SetLastError(IMGERR_FILE_TYPE);
    return ReadRecords(true);
}

// ---- Line translation -------------------------------------------------------------

uint32_t ImageFile::TranslateLine(const tagRasLineHeader* header, const unsigned char* data,
                                  uint32_t length)
{
    // Type 10 goes straight to TranslateK, since its single plane is copied byte for byte into a
    // 1-bit bitmap. Other listed types take the plane path, and unlisted types fail with
    // IMGERR_FILE_TYPE.
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    if (m_pHeader->FileType == 10) return TranslateK(header, data, length);
    if (!FindInkSet(m_pHeader->FileType)) return SetLastError(IMGERR_FILE_TYPE);
    return TranslatePlanes(m_pHeader->FileType, header, data, length);
}

uint32_t ImageFile::TranslateK(const tagRasLineHeader* header, const unsigned char* data,
                                        uint32_t length)
{
    // YOffset must lie inside the image. Otherwise the unsigned row computation below would wrap
    // to a huge row.
    if (!m_pHeader || !header || !data || !m_pbDIBBits ||
        header->YOffset >= m_pHeader->PrintHeightPixels)
        return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 40u);
    // Black must be switched on by option word 30 (14 plus black's slot 16) being exactly 1.
    // Otherwise the line is neither drawn nor counted, and the call still reports success.
    if (m_Options.ab4Word[14 + 16] != 1) return 1;
    const uint32_t row = m_pHeader->PrintHeightPixels - 1u - header->YOffset;
    unsigned char* rowStart = m_pbDIBBits + static_cast<size_t>(row) * m_b4RowBytes;
    // end is XEnd capped at the buffer length, and copying also stops at the row end. For example,
    // XStart 2, XEnd 10, length 8 and 6 row bytes copy bytes 2 to 5.
    const uint32_t end = header->XEnd < length ? header->XEnd : length;
    for (uint32_t x = header->XStart; x < end && x < m_b4RowBytes; ++x) rowStart[x] = data[x];
    uint32_t dots = 0;
    // Counting starts at byte 0 rather than XStart and ignores the row limit. In the example above
    // it counts bytes 0 to 7.
    for (uint32_t x = 0; x < end; ++x) dots += KDotCountArray[data[x]];
    m_DotCounts.ab4Count[16] += dots;
    return 1;
}

uint32_t ImageFile::TranslatePlanes(uint16_t fileType, const tagRasLineHeader* header,
                                    const unsigned char* data, uint32_t length)
{
    // The first lookup rejects unknown types, so the second lookup cannot return null.
    if (!m_pHeader || !FindInkSet(fileType)) return SetLastError(IMGERR_FILE_TYPE);
    const InkSet& set = *FindInkSet(fileType);
    if (!header || !data || !m_pbDIBBits || header->YOffset >= m_pHeader->PrintHeightPixels)
        return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 50u);
    const uint32_t width = m_pHeader->PrintWidthPixels;
    const uint32_t row = m_pHeader->PrintHeightPixels - 1u - header->YOffset;
    unsigned char* rowStart = m_pbDIBBits + static_cast<size_t>(row) * m_b4RowBytes;
    // cw is the byte length of each plane in data. It may have been doubled by an interpolator or
    // set by the listener in SetupDIBInfo.
    const uint32_t cw = m_b4ColorWidth;

    // The columns every plane of the buffer really holds.
    uint32_t columns = cw;
    // A zero width leaves columns at 0, so nothing is drawn. With cw 10, 4 planes and length 35,
    // only 3 planes fit, so the tail is 35 - 30 = 5 and columns becomes 5. With length 25 the tail
    // is 0.
    if (cw != 0) {
        uint64_t held = length / cw;
        if (held < set.planes) {
            // A short buffer: only the columns of the last plane that exist.
            uint64_t tail = length > static_cast<uint64_t>(set.planes - 1) * cw
                                ? length - static_cast<uint64_t>(set.planes - 1) * cw
                                : 0;
            columns = static_cast<uint32_t>(tail < cw ? tail : cw);
        }
    }
    // end is bounded by XEnd, by the columns the buffer holds, and by the bytes one row needs at 8
    // pixels per data byte. A width of 100 gives 13.
    uint32_t end = header->XEnd < columns ? header->XEnd : columns;
    if (end > (width + 7) / 8) end = (width + 7) / 8;

    bool visible[18];
    // A plane counts as shown only when its option word is exactly 1.
    for (int p = 0; p < set.planes; ++p) visible[p] = m_Options.ab4Word[14 + set.slots[p]] == 1;

    unsigned char bytes[18];
    // If XStart is at or past end, the line draws nothing and still succeeds.
    for (uint32_t x = header->XStart; x < end; ++x) {
        bool any = false;
        for (int p = 0; p < set.planes; ++p) {
            bytes[p] = data[static_cast<size_t>(p) * cw + x];
            any = any || bytes[p] != 0;
        }
        // A column whose bytes are zero in every plane has no dots, so it is skipped without
        // touching pixels or counts.
        if (!any) continue;
        // Bit 7 is the leftmost pixel: pixel = x * 8 + 7 - bit, so x 2 with bit 7 is pixel 16.
        // Pixels past the width end the byte, because the lower bits lie further right.
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t pixel = x * 8 + (7 - bit);
            if (pixel >= width) break;
            const unsigned char probe = static_cast<unsigned char>(1u << bit);
            unsigned index = 0;
            // A group sets its index bit when any of its planes has a dot and at least one of
            // those dotted planes is shown. In set 18, a dot only in hidden plane 0 adds nothing,
            // while dots in hidden plane 0 and shown plane 1 set 0x20.
            for (int g = 0; g < set.bitCount; ++g) {
                const IndexBit& ib = set.bits[g];
                int first = -1;
                bool shown = false;
                for (int k = 0; k < ib.count; ++k) {
                    int p = ib.positions[k];
                    if (!(bytes[p] & probe)) continue;
                    if (first < 0) first = p;
                    if (visible[p]) shown = true;
                }
                if (shown) {
                    index |= ib.mask;
                    // The dot is counted once for the group, under the slot of the first plane
                    // with a dot, even when that plane itself is hidden.
                    ++m_DotCounts.ab4Count[set.slots[first]];
                }
            }
            // Index 0 writes nothing, so the pixel keeps whatever it already holds.
            if (!index) continue;
            // At 4 bits, even pixels take the high nibble: pixel 5 goes to the low nibble of byte
            // 2. The OR merges with earlier lines drawn on the same row instead of replacing them.
            if (set.dibBits == 4) {
                if (pixel / 2 < m_b4RowBytes)
                    rowStart[pixel / 2] |= static_cast<unsigned char>(pixel % 2 ? index : index << 4);
            } else if (pixel < m_b4RowBytes) {
                rowStart[pixel] |= static_cast<unsigned char>(index);
            }
        }
    }
    return 1;
}

// ---- Interpolation ------------------------------------------------------------------

uint32_t ImageFile::SpaceOneToTwo(const unsigned char* input, uint32_t count,
                                  unsigned char* output, uint32_t outputRoom)
{
    // Each input byte becomes two output bytes. Its high nibble spreads over the first and its low
    // nibble over the second, each pixel taking the left bit of a pair with the right bit left
    // clear: 0xC3 becomes 0xA0, 0x0A. The loop runs while 2i < outputRoom, so with an odd room
    // only the first byte of the last pair is written.
    for (uint32_t i = 0; i < count && 2 * i + 1 < outputRoom + 1; ++i) {
        unsigned char in = input[i];
        unsigned char hi = 0, lo = 0;
        for (int k = 0; k < 4; ++k) {
            if (in & (0x80 >> k)) hi |= static_cast<unsigned char>(0x80 >> (2 * k));
            if (in & (0x08 >> k)) lo |= static_cast<unsigned char>(0x80 >> (2 * k));
        }
        if (2 * i < outputRoom) output[2 * i] = hi;
        if (2 * i + 1 < outputRoom) output[2 * i + 1] = lo;
    }
    return 1;
}

// The checks common to the three interpolators. *done is set when equal
// widths made the call a plain copy.
uint32_t ImageFile::InterpolateCheck(const unsigned char* input, uint32_t inputLength,
                                     unsigned char* output, uint32_t outputLength, uint32_t narrow,
                                     uint32_t wide, int* done)
{
    *done = 0;
    // The checks run in order: input null, output null, equal widths, then lengths. Each failure
    // records its own message and then falls through to the final exception error, which is the
    // one the caller sees last.
    if (!input) {
        SetLastError(IMGERR_BAD_PARAMETER, "A NULL pointer was received for the input buffer parameter.");
    } else if (!output) {
        SetLastError(IMGERR_BAD_PARAMETER, "A NULL pointer was received for the output buffer parameter.");
    } else if (narrow == wide) {
        // Equal widths need no widening. The input is copied unchanged if both lengths match, and
        // refused otherwise.
        if (inputLength == outputLength) {
            memcpy(output, input, inputLength);
            *done = 1;
            return 1;
        }
        SetLastError(IMGERR_EXCEPTION, "Incorrect length(s) received for the input and output buffers.");
    } else if (inputLength >= outputLength) {
        SetLastError(IMGERR_EXCEPTION, "Insufficient space in output buffer for processing input buffer.");
    } else {
        return 1;
    }
    return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 60u);
}

// The input holds cc colour planes of c bytes followed by mc mono planes of m bytes. For example,
// c 5, m 10, cc 3 and mc 1 need 25 input bytes and 40 output bytes, with the colour block growing
// from 15 to 30 bytes.
uint32_t ImageFile::InterpolateColorPlane(unsigned char* input, uint32_t inputLength,
                                          unsigned char* output, uint32_t outputLength)
{
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    const uint64_t c = m_pHeader->ColorPlaneByteWidth, m = m_pHeader->MonoPlaneByteWidth;
    const uint64_t cc = m_pHeader->NumberColorPlanes, mc = m_pHeader->NumberMonoPlanes;
    int done;
    if (!InterpolateCheck(input, inputLength, output, outputLength, static_cast<uint32_t>(c),
                          static_cast<uint32_t>(m), &done))
        return 0;
    if (done) return 1;
    // Only an exact 1:2 ratio is widened, and a zero colour width is refused as well. The ratio
    // error is recorded before the exception error.
    if (c == 0 || m != 2 * c) {
        SetLastError(IMGERR_PLANE_RATIO);
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 61u);
    }
    // The products are computed in 64 bits, so large counts cannot wrap and pass the check.
    if (inputLength < cc * c + mc * m || outputLength < cc * m + mc * m) {
        SetLastError(IMGERR_EXCEPTION, "Insufficient space in output buffer for processing input buffer.");
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 62u);
    }
    // The mono planes are already at the wide width. They are moved first, from offset cc*c in the
    // input to offset cc*m in the output.
    memcpy(output + cc * m, input + cc * c, mc * m);
    // The widened colour area is cleared before spreading, so any byte SpaceOneToTwo does not
    // reach stays zero.
    memset(output, 0, cc * m);
    SpaceOneToTwo(input, static_cast<uint32_t>(cc * c), output, static_cast<uint32_t>(cc * m));
    // From here on, TranslatePlanes steps through the planes at the doubled width, matching the
    // output layout.
    m_b4ColorWidth = static_cast<uint32_t>(2 * c);
    return 1;
}

// Works like InterpolateColorPlane, but the wide planes are the photo planes of p bytes, and p
// must equal 2c.
uint32_t ImageFile::InterpolatePhotoPlane(unsigned char* input, uint32_t inputLength,
                                          unsigned char* output, uint32_t outputLength)
{
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    const uint64_t c = m_pHeader->ColorPlaneByteWidth, p = m_pHeader->PhotoPlaneByteWidth;
    const uint64_t cc = m_pHeader->NumberColorPlanes, pc = m_pHeader->NumberPhotoPlanes;
    int done;
    if (!InterpolateCheck(input, inputLength, output, outputLength, static_cast<uint32_t>(c),
                          static_cast<uint32_t>(p), &done))
        return 0;
    if (done) return 1;
    if (c == 0 || p != 2 * c) {
        SetLastError(IMGERR_PLANE_RATIO);
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 63u);
    }
    if (inputLength < cc * c + pc * p || outputLength < cc * p + pc * p) {
        SetLastError(IMGERR_EXCEPTION, "Insufficient space in output buffer for processing input buffer.");
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 64u);
    }
    memcpy(output + cc * p, input + cc * c, pc * p);
    memset(output, 0, cc * p);
    SpaceOneToTwo(input, static_cast<uint32_t>(cc * c), output, static_cast<uint32_t>(cc * p));
    m_b4ColorWidth = static_cast<uint32_t>(2 * c);
    return 1;
}

// Runs the other way round: the colour planes are already wide at c bytes, and one mono plane of m
// bytes is widened to c. NumberMonoPlanes is not read.
uint32_t ImageFile::InterpolateMonoPlane(unsigned char* input, uint32_t inputLength,
                                         unsigned char* output, uint32_t outputLength)
{
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    const uint64_t c = m_pHeader->ColorPlaneByteWidth, m = m_pHeader->MonoPlaneByteWidth;
    const uint64_t cc = m_pHeader->NumberColorPlanes;
    int done;
    if (!InterpolateCheck(input, inputLength, output, outputLength, static_cast<uint32_t>(m),
                          static_cast<uint32_t>(c), &done))
        return 0;
    if (done) return 1;
    // Two ratios are accepted: c = 2m (for example m 5, c 10) or 2c = 3m (for example m 4, c 6).
    const bool half = m != 0 && c == 2 * m;
    const bool twoThirds = m != 0 && 2 * c == 3 * m;
    if (!half && !twoThirds) {
        SetLastError(IMGERR_PLANE_RATIO);
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 65u);
    }
    // The input must hold the colour block plus one mono plane, and the output the colour block
    // plus one plane widened to c bytes.
    if (inputLength < cc * c + m || outputLength < cc * c + c) {
        SetLastError(IMGERR_EXCEPTION, "Insufficient space in output buffer for processing input buffer.");
        return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %u", 66u);
    }
    // The colour planes are copied unchanged, and m_b4ColorWidth is not touched here.
    memcpy(output, input, cc * c);
    unsigned char* out = output + cc * c;
    const unsigned char* in = input + cc * c;
    memset(out, 0, c);
    if (half) {
        SpaceOneToTwo(in, static_cast<uint32_t>(m), out, static_cast<uint32_t>(c));
        return 1;
    }
    // 3:2: each pair of input pixels becomes a triple of output pixels.
    for (uint64_t i = 0, o = 0; i < m; i += 2, o += 3) {
        uint32_t bits16 = (static_cast<uint32_t>(in[i]) << 8) | (i + 1 < m ? in[i + 1] : 0);
        uint32_t bits24 = 0;
        for (int k = 0; k < 8; ++k) {
            uint32_t pair = (bits16 >> (14 - 2 * k)) & 3;
            // Pair 3 maps to 111, 2 to 100, 1 to 001 and 0 to 000. A left or right dot keeps its
            // side, and a full pair fills all three output pixels.
            uint32_t triple = pair == 3 ? 7 : pair == 2 ? 4 : pair == 1 ? 1 : 0;
            bits24 |= triple << (21 - 3 * k);
        }
        for (int b = 0; b < 3; ++b)
            if (o + b < c) out[o + b] = static_cast<unsigned char>(bits24 >> (16 - 8 * b));
    }
    return 1;
}

// ---- Point colour ----------------------------------------------------------------------

uint32_t ImageFile::GetDIBPointColor(long x, long y, char* text, uint16_t textSize)
{
    // Fails with 0 but, unlike most callers of FindInkSet, sets no last error.
    if (!m_pHeader || !FindInkSet(m_pHeader->FileType)) return 0;
    return PointColor(m_pHeader->FileType, x, y, text, textSize);
}

uint32_t ImageFile::PointColor(uint16_t fileType, long x, long y, char* text, uint16_t textSize)
{
    if (!m_pHeader || !FindInkSet(fileType)) return 0;
    const InkSet& set = *FindInkSet(fileType);
    // The two ink sets with photo and black plane pairs use a 32-byte text.
    const uint16_t bufferSize = fileType == 24 || fileType == 25 ? 32 : 16;
    // text must have room for the whole bufferSize, since that many bytes are copied, not just the
    // visible characters.
    if (!text || textSize < bufferSize || !m_pbDIBBits) return 0;
    // The pixel's byte is x/8, x/2 or x for 1, 4 or 8 bits per pixel. The row is flipped as in the
    // translators, so any y outside 0 to height-1 lands outside the allocation and returns 0.
    long long pixelByte = set.dibBits == 1 ? x / 8 : set.dibBits == 4 ? x / 2 : x;
    long long offset = (static_cast<long long>(m_pHeader->PrintHeightPixels) - 1 - y) *
                           static_cast<long long>(m_b4RowBytes) + pixelByte;
    if (x < 0 || offset < 0 || offset >= static_cast<long long>(m_b4DIBAllocationSize)) return 0;
    unsigned value = m_pbDIBBits[offset];
    unsigned index;
    // At 1 bit, x 3 tests mask 0x10. At 4 bits, an even x reads the high nibble and an odd x the
    // low one.
    if (set.dibBits == 1) index = (value & (0x80u >> (x % 8))) ? 1 : 0;
    else if (set.dibBits == 4) index = x % 2 ? value & 0x0F : value >> 4;
    else index = value;

    char buffer[32];
    memset(buffer, 0, sizeof buffer);
    // One dash per plane, capped at bufferSize - 1 so that a zero byte always ends the text.
    uint32_t dashes = set.planes < bufferSize - 1u ? set.planes : bufferSize - 1u;
    memset(buffer, '-', dashes);
    // For each index bit that is set, the non-dash characters of its mark overwrite the dashes. In
    // set 12, index 0xA (bits 8 and 2) gives "C-Y-".
    for (int g = 0; g < set.bitCount; ++g) {
        if (!(index & set.bits[g].mask)) continue;
        const char* mark = set.marks[g];
        for (uint32_t i = 0; mark[i] && i < dashes; ++i)
            if (mark[i] != '-') buffer[i] = mark[i];
    }
    // The whole buffer is copied, including the zero bytes after the text.
    memcpy(text, buffer, bufferSize);
    return 1;
}

// ---- Colour choice -----------------------------------------------------------------------

uint32_t ImageFile::GetUseDotColorTable() { return m_fUseDotColorTable; }

// The flag is stored before anything else, so it persists even if the reload fails. When no image
// is loaded, the new table is simply used on the next load.
uint32_t ImageFile::SetUseDotColorTable(uint32_t useDotColors)
{
    m_fUseDotColorTable = useDotColors;
    if (!IsImageLoaded()) return 1;
    // The path is copied into a local buffer before ResetImage, so the reload can restore it with
    // SetImageFilePathname whatever the reset does with m_pchPathname.
    if (!m_pchPathname) return SetLastError(IMGERR_NO_MEMORY);
    size_t length = strlen(m_pchPathname);
    char* path = new (std::nothrow) char[length + 1];
    if (!path) return SetLastError(IMGERR_NO_MEMORY);
    memcpy(path, m_pchPathname, length + 1);
    if (!ResetImage()) {
        delete[] path;
        return SetLastError(IMGERR_SEQUENCE);
    }
    uint32_t stored = SetImageFilePathname(path);
    delete[] path;
    if (!stored) return SetLastError(IMGERR_NO_MEMORY);
    // Reloading rebuilds the colour table under the new flag. Any nonzero LoadImage result becomes
    // 1.
    return LoadImage() ? 1 : 0;
}

// ---- The per-ink-set forms -----------------------------------------------------------

#define INKSET_OPERATIONS(Name, code)                                                          \
    uint32_t ImageFile::Setup##Name##DIBInfo()                                                 \
    {                                                                                          \
        FillBitmapHeader(code);                                                                \
        return 1;                                                                              \
    }                                                                                          \
    uint32_t ImageFile::Translate##Name##ImageData(const tagRasLineHeader* header,             \
                                                   const unsigned char* data, uint32_t length) \
    {                                                                                          \
        return code == 10 ? TranslateK(header, data, length)                                   \
                          : TranslatePlanes(code, header, data, length);                       \
    }                                                                                          \
    uint32_t ImageFile::Get##Name##DIBPointColor(long x, long y, char* text, uint16_t size)    \
    {                                                                                          \
        return PointColor(code, x, y, text, size);                                             \
    }

// Each line defines three members for one fixed type. Setup...DIBInfo only fills the header of an
// existing buffer and returns 1 even when FillBitmapHeader returns 0. The translate member sends
// type 10 to TranslateK. The point member reads the current pixels with the given type's layout,
// whatever the header's FileType says.
INKSET_OPERATIONS(K, 10)
INKSET_OPERATIONS(CMY, 11)
INKSET_OPERATIONS(CMYK, 12)
INKSET_OPERATIONS(CCMMYY, 13)
INKSET_OPERATIONS(CCMMYYK, 14)
INKSET_OPERATIONS(CMYcmK, 15)
INKSET_OPERATIONS(CcMmYy, 16)
INKSET_OPERATIONS(CcMmYyK, 17)
INKSET_OPERATIONS(CCccMMmmYYyy, 18)
INKSET_OPERATIONS(CCccMMmmYYyyK, 19)
INKSET_OPERATIONS(CCMMYYcmK, 20)
INKSET_OPERATIONS(CcMmYycmK, 23)
INKSET_OPERATIONS(CCccMMmmYYyyccmmKK, 24)
INKSET_OPERATIONS(CcMmYyccmmKK, 25)
