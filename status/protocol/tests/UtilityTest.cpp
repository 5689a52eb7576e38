/*
 * Tests for the byte-order helpers: 16- and 32-bit values are written most significant byte first
 * and read back, the unsigned long form keeps only its low 32 bits, and n-byte conversions work in
 * both directions.
 */
#include "Utility.h"

#include <gtest/gtest.h>

TEST(Utility, BigEndianRoundTrips)
{
    unsigned char b[4] = {};
    Utility::CopyToBigEndianBuffer(uint16_t(0xA1B2), b);
    EXPECT_EQ(b[0], 0xA1);
    EXPECT_EQ(b[1], 0xB2);
    EXPECT_EQ(Utility::ExtractShortFromBuffer(b), 0xA1B2);

    Utility::CopyToBigEndianBuffer(uint32_t(0x01020304), b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(Utility::ExtractLongFromBuffer(b), 0x01020304u);

    // The unsigned long form keeps the low 32 bits.
    Utility::CopyToBigEndianBuffer(0x1FFFFFFFFul, b);
    EXPECT_EQ(Utility::ExtractLongFromBuffer(b), 0xFFFFFFFFu);
}

TEST(Utility, NByteConversions)
{
    struct Case { unsigned value; unsigned n; std::vector<unsigned char> bytes; unsigned back; };
    // Shorter widths keep the low bytes: 0x12345678 in 2 bytes is 0x56, 0x78, which reads back as
    // 0x5678.
    const Case cases[] = {
        {0x12345678, 4, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {0x12345678, 2, {0x56, 0x78}, 0x5678},
        {0xFF, 1, {0xFF}, 0xFF},
        {0x01020304, 0, {}, 0},
        {0xAB, 5, {0, 0, 0, 0, 0xAB}, 0xAB},
    };
    for (const Case& c : cases) {
        // The spare byte holds 0xEE to catch writes past n. An n of 0 writes nothing and reads
        // back 0 over the 7, while an n of 5 puts one more zero byte before the 4-byte value.
        std::vector<unsigned char> out(c.n + 1, 0xEE);
        EXPECT_EQ(Utility::IntToChar(&c.value, out.data(), &c.n), 0);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + c.n), c.bytes);
        EXPECT_EQ(out[c.n], 0xEE) << "wrote past n bytes";
        unsigned back = 7;
        EXPECT_EQ(Utility::CharToInt(&back, out.data(), &c.n), 0);
        EXPECT_EQ(back, c.back);
    }
}
