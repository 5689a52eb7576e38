// The tables of the test page element, one row per case in the order the
// system gives them: page types, nozzle maps, media sizes, paper feed
// geometry, and the nozzle numbering of each nozzle map.
#include <math.h>

#include "ETestPage.h"

namespace XAVO {

// Each row pairs a type enumerator with a short name and a full enumerator-name string. The
// DUALSWATHS row is the only one with nullptr in that third column, so any reader of that column
// must check for null. The bound is fixed at 28: one initializer too many fails to compile, and
// one too few leaves a zero-filled row at the end without any error.
const ETestPage::TestPageTypeRow ETestPage::m_aTestPageTypes[28] = {
    {ETP_TYPE_PRINT_AREA, "PA", "ETP_TYPE_PRINT_AREA"},
    {ETP_TYPE_CMY_64, "CMY64", "ETP_TYPE_CMY_64"},
    {ETP_TYPE_CMY_128, "CMY128", "ETP_TYPE_CMY_128"},
    {ETP_TYPE_CMY_256, "CMY256", "ETP_TYPE_CMY_256"},
    {ETP_TYPE_CMY_31_33, "CMY31-33", "ETP_TYPE_CMY_31_33"},
    {ETP_TYPE_CMY_15_17, "CMY15-17", "ETP_TYPE_CMY_15_17"},
    {ETP_TYPE_MONO_80, "MONO80", "ETP_TYPE_MONO_80"},
    {ETP_TYPE_MONO_160, "MONO160", "ETP_TYPE_MONO_160"},
    {ETP_TYPE_MONO_320, "MONO320", "ETP_TYPE_MONO_320"},
    {ETP_TYPE_MONO_640, "MONO640", "ETP_TYPE_MONO_640"},
    {ETP_TYPE_K_NOZZLE_TEST, "KNozzleTest", "ETP_TYPE_K_NOZZLE_TEST"},
    {ETP_TYPE_CMY_NOZZLE_TEST, "CMYNozzleTest", "ETP_TYPE_CMY_NOZZLE_TEST"},
    {ETP_TYPE_C_STITCH, "CSTITCH", "ETP_TYPE_C_STITCH"},
    {ETP_TYPE_M_STITCH, "MSTITCH", "ETP_TYPE_M_STITCH"},
    {ETP_TYPE_BOT_16, "BOT16", "ETP_TYPE_BOT_16"},
    {ETP_TYPE_1_ON_3_OFF, "1ON3OFF", "ETP_TYPE_1_ON_3_OFF"},
    {ETP_TYPE_PAPER_FEED, "PF", "ETP_TYPE_PAPER_FEED"},
    {ETP_TYPE_MONO_SWATHS, "MONOSWATHS", "ETP_TYPE_MONO_SWATHS"},
    {ETP_TYPE_CMY_SWATHS, "CMYSWATHS", "ETP_TYPE_CMY_SWATHS"},
    {ETP_TYPE_DUAL_SWATHS, "DUALSWATHS", nullptr},
    {ETP_TYPE_MONO_64, "MONO64", "ETP_TYPE_MONO_64"},
    {ETP_TYPE_MONO_128, "MONO128", "ETP_TYPE_MONO_128"},
    {ETP_TYPE_MONO_256, "MONO256", "ETP_TYPE_MONO_256"},
    {ETP_TYPE_MONO_31_33, "MONO31-33", "ETP_TYPE_MONO_31_33"},
    {ETP_TYPE_MONO_15_17, "MONO15-17", "ETP_TYPE_MONO_15_17"},
    {ETP_TYPE_CARRIER, "CARRIER", "ETP_TYPE_CARRIER"},
    {ETP_TYPE_POWER, "POWER", "ETP_TYPE_POWER"},
    {ETP_TYPE_CMYPOWER, "CMYPOWER", "ETP_TYPE_CMYPOWER"},
};

// The last column is the entry count of the map. It matches what BuildNozzleTable returns for the
// same kind: 640 for the two mono maps and 160 for the four colour maps. A buffer of that many
// entries is therefore enough for BuildNozzleTable to fill.
const ETestPage::NozzleMapRow ETestPage::m_aNozzleMaps[6] = {
    {ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP, "VORDAKIN_MONO_NOZZLE_BIT_MAP",
     "ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP", 640},
    {ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED, "VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED",
     "ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED", 640},
    {ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR, "VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR",
     "ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR", 160},
    {ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL, "VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL",
     "ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL", 160},
    {ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT, "VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT",
     "ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT", 160},
    {ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT, "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT",
     "ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT", 160},
};

// Page figures in 600-dpi dots.
const ETestPage::MediaRow ETestPage::m_aMediaSizes[7] = {
    {ETP_MEDIA_LETTER, "LETTER", 4800, 6260, 5100, 1, 1},
    {ETP_MEDIA_CARD, "CARD", 1327, 2658, 1800, 6, 1},
    {ETP_MEDIA_ENV10, "ENV10", 2005, 5358, 2477, 1, 3},
    {ETP_MEDIA_ENV9, "ENV9", 1855, 4985, 2327, 1, 3},
    {ETP_MEDIA_ENV7, "ENV7", 1855, 4158, 2327, 1, 3},
    {ETP_MEDIA_HAGAKI, "HAGAKI", 1891, 3154, 2363, 1, 4},
    {ETP_MEDIA_A4, "A4", 4724, 6675, 4960, 1, 1},
};

// Columns, short line start, left print position, then the moves in inches
// (first move added to the mono head height; b to f; 0 for a blank cell).
const ETestPage::PaperFeedRow ETestPage::m_aPaperFeed[7] = {
    {ETP_MEDIA_LETTER, 2400, 2325, 1200, 0.088, 0.032, 9.999, 0.056, 0.056, 0.237},
    {ETP_MEDIA_CARD, 663, 0, 1889, 0.3937, 0, 0, 4.106299, 0, 0},
    {ETP_MEDIA_ENV10, 1002, 0, 1889, 0.3937, 0, 0, 8.606299, 0, 0},
    {ETP_MEDIA_ENV9, 927, 0, 1889, 0.3937, 0, 0, 7.98622, 0, 0},
    {ETP_MEDIA_ENV7, 927, 0, 1889, 0.3937, 0, 0, 6.606299, 0, 0},
    {ETP_MEDIA_HAGAKI, 945, 0, 1889, 0.3937, 0, 0, 4.933071, 0, 0},
    {ETP_MEDIA_A4, 2362, 2287, 1200, 0.088, 0.032, 9.999, 0.0562, 0.056, 0.93},
};

namespace {

// Start nozzles of the even bytes of a mono column (byte 2k starts at entry k).
const uint16_t kMonoEvenByteStarts[40] = {
    448, 476, 464, 452, 480, 468, 456, 444, 472, 460, 447, 475, 463, 451, 479, 467, 455, 443, 471, 459,
    442, 470, 458, 446, 474, 462, 450, 478, 466, 454, 441, 469, 457, 445, 473, 461, 449, 477, 465, 453};

// Offsets below a mono byte's start nozzle of its bits 0..7.
const uint16_t kMonoBitOffsets[8] = {0, 320, 40, 360, 80, 400, 120, 440};

// Start nozzle of each byte of the left-to-right colour map; bit b holds
// start - 4b.
const uint16_t kColorLtoRStarts[20] = {64, 96, 128, 160, 94, 126, 158, 32, 127, 159,
                                       30, 62, 157, 31, 63, 95, 29, 61, 93, 125};

// BuildNozzleTable copies this table unchanged for the DVT_RTOL map. Entry byte*8+bit is the
// nozzle of that bit, over 20 bytes of 8 bits.
const uint16_t kColorRtoL[160] = {
    26, 30, 18, 22, 10, 14, 2, 6,          58, 62, 50, 54, 42, 46, 34, 38,
    90, 94, 82, 86, 74, 78, 66, 70,        122, 126, 114, 118, 106, 110, 98, 102,
    154, 158, 146, 150, 138, 142, 130, 134, 28, 32, 20, 24, 4, 8, 12, 16,
    60, 64, 52, 56, 36, 40, 44, 48,        92, 96, 84, 88, 68, 72, 76, 80,
    124, 128, 116, 120, 100, 104, 108, 112, 156, 160, 148, 152, 132, 136, 140, 144,
    25, 29, 17, 21, 9, 13, 1, 5,           57, 61, 49, 53, 41, 45, 33, 37,
    89, 93, 81, 85, 73, 77, 65, 69,        121, 125, 113, 117, 105, 109, 97, 101,
    153, 157, 145, 149, 137, 141, 129, 133, 27, 31, 19, 23, 3, 7, 11, 15,
    59, 63, 51, 55, 35, 39, 43, 47,        91, 95, 83, 87, 67, 71, 75, 79,
    123, 127, 115, 119, 99, 103, 107, 111, 155, 159, 147, 151, 131, 135, 139, 143};

// This table has the same layout and is used the same way, but for the DVT map.
const uint16_t kColorDVT[160] = {
    124, 98, 91, 65, 60, 34, 27, 1,        81, 71, 50, 40, 17, 7, 155, 129,
    56, 46, 23, 13, 145, 135, 114, 104,    29, 3, 151, 141, 120, 110, 87, 77,
    157, 131, 126, 100, 93, 67, 62, 36,    116, 106, 83, 73, 52, 42, 19, 9,
    89, 79, 58, 48, 25, 15, 147, 137,      64, 38, 31, 5, 153, 143, 122, 112,
    21, 11, 159, 133, 128, 102, 95, 69,    149, 139, 118, 108, 85, 75, 54, 44,
    123, 97, 92, 66, 59, 33, 28, 2,        82, 72, 49, 39, 18, 8, 156, 130,
    55, 45, 24, 14, 146, 136, 113, 103,    30, 4, 152, 142, 119, 109, 88, 78,
    158, 132, 125, 99, 94, 68, 61, 35,     115, 105, 84, 74, 51, 41, 20, 10,
    90, 80, 57, 47, 26, 16, 148, 138,      63, 37, 32, 6, 154, 144, 121, 111,
    22, 12, 160, 134, 127, 101, 96, 70,    150, 140, 117, 107, 86, 76, 53, 43};

// This table has the same layout and is used the same way, but for the EVT map.
const uint16_t kColorEVT[160] = {
    3, 18, 36, 49, 67, 82, 100, 113,       131, 146, 11, 26, 44, 57, 75, 90,
    108, 121, 139, 154, 7, 22, 40, 53,     71, 86, 104, 117, 135, 150, 15, 30,
    48, 61, 79, 94, 112, 125, 143, 158,    5, 24, 38, 55, 69, 88, 102, 119,
    133, 152, 13, 32, 46, 63, 77, 96,      110, 127, 141, 160, 1, 20, 34, 51,
    65, 84, 98, 115, 129, 148, 9, 28,      42, 59, 73, 92, 106, 123, 137, 156,
    4, 17, 35, 50, 68, 81, 99, 114,        132, 145, 12, 25, 43, 58, 76, 89,
    107, 122, 140, 153, 8, 21, 39, 54,     72, 85, 103, 118, 136, 149, 16, 29,
    47, 62, 80, 93, 111, 126, 144, 157,    6, 23, 37, 56, 70, 87, 101, 120,
    134, 151, 14, 31, 45, 64, 78, 95,      109, 128, 142, 159, 2, 19, 33, 52,
    66, 83, 97, 116, 130, 147, 10, 27,     41, 60, 74, 91, 105, 124, 138, 155};

}  // namespace

// Fills table with the nozzle number of each bit of a map's column data, at entry byte*8+bit, and
// returns the number of entries written: 640 for mono maps, 160 for colour maps. It returns 0 and
// writes nothing when size is below that count or the kind is not one of the six maps. Size only
// gates the call: exactly the count is written, however large size is.
int ETestPage::BuildNozzleTable(tagNozzleMapKind kind, uint16_t* table, uint16_t size) {
    switch (kind) {
        case ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP:
        case ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED: {
            // The size is checked before any write, so size 639 for a mono map returns 0 with
            // table untouched.
            if (size < 640) return 0;
            const bool skewed = kind == ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED;
            int start = 0;
            for (int byte = 0; byte < 80; ++byte) {
                // Even bytes restart from their own table entry, so a skew step never carries past
                // one odd byte. Byte 3 is kMonoEvenByteStarts[1] plus one step, not byte 1 plus
                // anything.
                if (byte % 2 == 0) {
                    start = kMonoEvenByteStarts[byte / 2];
                } else if (!skewed) {
                    // Unskewed, each odd byte sits 160 nozzles above the even byte before it. With
                    // the skewed steps instead, byte 1 adds 159, byte 21 adds 161, and byte 41 (41
                    // % 40 = 1) adds 159 again.
                    start += 160;
                } else {
                    // Odd bytes 1..19 and 41..59 start 159 above the byte before,
                    // 21..39 and 61..79 161 above it.
                    start += (byte % 40) < 20 ? 159 : 161;
                }
                // Bit 0 is the start nozzle itself, and the other seven lie below it by the listed
                // offsets. For example, unskewed byte 1, bit 1 holds kMonoEvenByteStarts[0] + 160
                // - 320.
                for (int bit = 0; bit < 8; ++bit)
                    table[byte * 8 + bit] = static_cast<uint16_t>(start - kMonoBitOffsets[bit]);
            }
            // 80 bytes of 8 bits each give 640 entries.
            return 640;
        }
        case ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR:
            // This is the same size gate as the mono case, checked before any write.
            if (size < 160) return 0;
            // These values are computed, not copied: bit b of byte k is kColorLtoRStarts[k] - 4b.
            // Each byte therefore covers eight nozzles four apart, from its start down to start -
            // 28.
            for (int byte = 0; byte < 20; ++byte)
                for (int bit = 0; bit < 8; ++bit)
                    table[byte * 8 + bit] = static_cast<uint16_t>(kColorLtoRStarts[byte] - 4 * bit);
            return 160;
        case ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL:
        case ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT:
        case ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT: {
            if (size < 160) return 0;
            // The three other colour maps have no formula and are copied verbatim from their
            // tables.
            const uint16_t* source = kind == ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL ? kColorRtoL
                                     : kind == ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT ? kColorDVT
                                                                                                 : kColorEVT;
            for (int i = 0; i < 160; ++i) table[i] = source[i];
            return 160;
        }
        default:
            // Any other kind returns 0 without touching table.
            return 0;
    }
}

// Returns units times constant, truncated toward zero. The product is formed exactly in integers
// rather than in double, so no rounding of the product can push a result across a whole unit. For
// example, units 3 with constant 0.5 gives 1, and constant 1.0 gives units unchanged.
uint32_t ETestPage::MoveUnits(uint32_t units, double constant) {
    // Zero, negative and NaN constants all fail the constant > 0 test and return 0. Units 0
    // returns 0 before frexp is reached.
    if (!(constant > 0) || units == 0) return 0;
    // constant = mantissa x 2^exponent with an integer mantissa of 53 bits:
    // the product with units is exact in 128 bits, then truncated.
    int exponent = 0;
    // frexp yields a fraction in [0.5, 1), so ldexp(fraction, 53) is a whole number in [2^52,
    // 2^53) and the cast to an integer loses nothing.
    const double fraction = frexp(constant, &exponent);
    const unsigned long long mantissa = static_cast<unsigned long long>(ldexp(fraction, 53));
    // Tracing constant 1.0: frexp gives 0.5 with exponent 1, the mantissa becomes 2^52, the
    // exponent becomes -52, and the product shifts right by 52 back to units.
    exponent -= 53;
    // A 53-bit mantissa times a 32-bit units value needs at most 85 bits, so this multiply cannot
    // overflow 128 bits.
    unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * units;
    if (exponent < 0) {
        // A shift by 128 or more is undefined on the 128-bit type, so very small constants go
        // straight to 0 instead of shifting.
        product = -exponent >= 128 ? 0 : product >> -exponent;
    } else {
        product <<= exponent;
    }
    // Results above the 32-bit maximum return 0xFFFFFFFF rather than wrapping.
    return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(product);
}

}  // namespace XAVO
