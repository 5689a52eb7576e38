// Swath compressions (group mask, its family-4 variant, block mask) against
// the decoders, and the density codes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CommandDecode.h"
#include "TolvanePrinterCommand.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Data of n bytes where about `fill` percent of the bytes are non-zero.
Bytes Sparse(size_t n, int fill, unsigned seed) {
    // Fixed seeds make each data set repeatable. Each byte draws one number to decide whether it
    // is filled and, if so, a second for its value in 1..255, so filled bytes are never zero. Fill
    // 0 gives all zeros and fill 100 fills every byte, since rng() % 100 is always below 100.
    std::mt19937 rng(seed);
    Bytes b(n, 0);
    for (auto& x : b)
        if (int(rng() % 100) < fill) x = uint8_t(1 + rng() % 255);
    return b;
}

TEST(DensityCode, TableBoundaries) {
    // Rows pair the lowest and highest percent of each code, so a shifted boundary fails on one of
    // its neighbours; 250 checks that percentages past 100 stay at code 15.
    const struct { uint32_t percent; uint8_t code; } rows[] = {
        {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 3},   {5, 4},   {6, 4},   {7, 5},   {9, 5},
        {10, 6},  {14, 6},  {15, 7},  {19, 7},  {20, 8},  {25, 8},  {26, 9},  {32, 9},  {33, 10},
        {41, 10}, {42, 11}, {50, 11}, {51, 12}, {61, 12}, {62, 13}, {73, 13}, {74, 14}, {86, 14},
        {87, 15}, {100, 15}, {250, 15}};
    for (const auto& row : rows)
        EXPECT_EQ(TolvanePrinterCommand::DensityCode(row.percent), row.code) << row.percent;
}

TEST(GroupMask, OneColourGroupBytesForwardAndReverse) {
    Bytes group(40, 0);  // one unit of a colour head
    group[0] = 0xAA;
    group[3] = 0xBB;
    group[19] = 0xCC;
    uint8_t out[256];
    // The unit count goes in and comes back out: a successful call raises it by one (1 becomes 2
    // here, and units + 1 in the round trip below), while a call that returns 0 leaves it as it
    // was.
    uint16_t units = 1;
    // 40 bytes are two groups; the second is all zero (mask only).
    uint32_t n = TolvanePrinterCommand::CompressGroupMask(group.data(), units, 40, out, sizeof out, true);
    // 20 bytes in all: the first group's three mask bytes and its three data bytes, the second
    // group's bare mask, and fillers that bring the length to a multiple of four.
    const Bytes forward = {0x09, 0x00, 0x08, 0xBB, 0xAA, 0xCC, 0x00, 0x00, 0x00,
                           // padding 3 + 8: two fillers of 5 and 6 bytes
                           0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(out, out + n), forward);
    EXPECT_EQ(units, 2);

    units = 1;
    n = TolvanePrinterCommand::CompressGroupMask(group.data(), units, 40, out, sizeof out, false);
    // Reverse: the last group first; bit k stands for byte k.
    const Bytes reverse = {0x00, 0x00, 0x00, 0x08, 0x00, 0x09, 0xCC, 0xBB, 0xAA,
                           0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(out, out + n), reverse);
}

TEST(GroupMask, ZeroBlackGroupIsItsMaskAndTrailerKeepsFourByteLength) {
    Bytes zero(80, 0);
    uint8_t out[256];
    uint16_t units = 1;
    // An 80-byte unit splits into four groups, where the 40-byte unit above splits into two.
    uint32_t n = TolvanePrinterCommand::CompressGroupMask(zero.data(), units, 80, out, sizeof out, true);
    // Four empty groups of a black unit: 0x80 0x00 0x00 each.
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(out[3 * g], 0x80);
        EXPECT_EQ(out[3 * g + 1], 0);
        EXPECT_EQ(out[3 * g + 2], 0);
    }
    EXPECT_EQ(n % 4, 0u);
    // Past the 12 mask bytes, the output must hold at least 16 more.
    EXPECT_GE(n, 12u + 16u);
}

TEST(GroupMask, RoundTripsBothDirectionsAndAllFills) {
    for (uint32_t unit : {40u, 80u}) {
        for (int fill : {0, 5, 50, 100}) {
            for (bool forward : {true, false}) {
                for (uint16_t units : {1, 7, 60}) {
                    // The seed comes from unit, fill and count, so each combination always sees
                    // the same data. The output buffer, at twice the input plus 64 bytes, leaves
                    // room even for fully dense data.
                    Bytes data = Sparse(size_t(units) * unit, fill, unit + fill + units);
                    Bytes out(data.size() * 2 + 64);
                    uint16_t sent = units;
                    uint32_t n = TolvanePrinterCommand::CompressGroupMask(
                        data.data(), sent, unit, out.data(), uint32_t(out.size()), forward);
                    ASSERT_GT(n, 0u);
                    EXPECT_EQ(n % 4, 0u);
                    // The smallest output is 16 bytes for an 80-byte unit and 8 bytes for a
                    // 40-byte unit.
                    EXPECT_GE(n, unit == 80 ? 16u : 8u);
                    EXPECT_EQ(sent, units + 1);
                    Bytes back;
                    // The decoder's direction flag is the opposite of the compressor's: output
                    // written forward is decoded with reverse set to true.
                    ASSERT_TRUE(CommandDecode::DecodeGroupMask(out.data(), n, data.size(), !forward, back))
                        << unit << " " << fill << " " << forward << " " << units;
                    EXPECT_EQ(back, data);
                }
            }
        }
    }
}

TEST(GroupMask, TooSmallOutputGivesZeroInsteadOfOverrun) {
    // 400 fully non-zero bytes cannot fit in 100 output bytes, so the call has to return 0 before
    // it writes past the buffer.
    Bytes data = Sparse(400, 100, 1);
    Bytes out(100);
    uint16_t units = 10;
    EXPECT_EQ(TolvanePrinterCommand::CompressGroupMask(data.data(), units, 40, out.data(),
                                                       uint32_t(out.size()), true),
              0u);
    EXPECT_EQ(units, 10);
}

TEST(GroupMaskFamily4, RoundTripsAndPadsWithFlag) {
    for (bool forward : {true, false}) {
        for (int fill : {3, 40, 100}) {
            Bytes data = Sparse(80 * 5, fill, fill);
            Bytes out(1024);
            // This variant takes a byte length and a unit size rather than an in/out unit count.
            uint32_t n = TolvanePrinterCommand::CompressGroupMaskFamily4(
                data.data(), uint32_t(data.size()), 80, out.data(), uint32_t(out.size()), forward);
            ASSERT_GT(n, 0u);
            EXPECT_EQ(n % 4, 0u);
            Bytes back;
            ASSERT_TRUE(CommandDecode::DecodeGroupMaskFamily4(out.data(), n, data.size(), 80,
                                                              !forward, back));
            EXPECT_EQ(back, data);
        }
    }
    // A unit below 20 bytes gives nothing.
    Bytes small(30, 1), out(64);
    EXPECT_EQ(TolvanePrinterCommand::CompressGroupMaskFamily4(small.data(), 30, 15, out.data(), 64, true),
              0u);
}

TEST(GroupMaskFamily4, BlackUnitsMarkEveryMask) {
    // Bit 23 marks every group of an 80-byte (black) unit, and only those.
    for (uint8_t unit : {uint8_t(80), uint8_t(40)}) {
        for (bool forward : {true, false}) {
            Bytes data = Sparse(size_t(unit) * 3, 30, unit);
            Bytes out(1024);
            uint32_t n = TolvanePrinterCommand::CompressGroupMaskFamily4(
                data.data(), uint32_t(data.size()), unit, out.data(), uint32_t(out.size()), forward);
            ASSERT_GT(n, 0u);
            size_t pos = 0, groups = 0;
            // Each unit holds unit / 20 groups, so three 80-byte units give 12 groups and three
            // 40-byte units give 6. Each group is a three-byte big-endian mask, and each set bit
            // among its low 20 bits stands for one data byte that follows. A mask with five such
            // bits therefore puts the next group 3 + 5 = 8 bytes further on.
            for (; groups < size_t(3) * (unit / 20); ++groups) {
                ASSERT_LE(pos + 3, size_t(n));
                uint32_t mask = (uint32_t(out[pos]) << 16) | (uint32_t(out[pos + 1]) << 8) | out[pos + 2];
                EXPECT_EQ((mask & 0x800000u) != 0, unit == 80) << int(unit) << " group " << groups;
                pos += 3 + size_t(__builtin_popcount(mask & 0xFFFFFu));
            }
            // After the last group at most three bytes remain, which is only the padding to a
            // four-byte multiple.
            EXPECT_LE(pos, size_t(n));
            EXPECT_GT(pos + 4, size_t(n));
        }
    }
}

TEST(BlockMask, ZeroSuppressionBytes) {
    // A 120-byte block is 30 four-byte words. Bit 7 of the mask's fourth byte set means zero
    // suppression was chosen, and clear means repeat suppression, as the two tests below check.
    Bytes block(120, 0);
    block[20] = 1;  // word 5
    block[21] = 2;
    block[22] = 3;
    block[23] = 4;
    Bytes segment = block;
    segment.insert(segment.end(), 120, 0);  // a second, empty block
    uint8_t out[512];
    uint32_t n = TolvanePrinterCommand::CompressBlockMask(segment.data(), 240, out, sizeof out, true);
    // Block 1: zero suppression lists one word (repeat suppression three).
    // Block 2: both list nothing but word 0 ... zero suppression lists none.
    const Bytes expected = {0xDF, 0xFF, 0xFF, 0xBF, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xBF};
    // Four mask bytes and one listed word for the first block, then only a mask for the empty
    // block: 12 bytes.
    EXPECT_EQ(Bytes(out, out + n), expected);
}

TEST(BlockMask, TieKeepsZeroSuppression) {
    Bytes block(120, 0);
    // Zero suppression lists words 0 and 1. Repeat suppression lists word 0 and word 2, where the
    // value changes to zero. With two words each the counts tie.
    for (int i = 0; i < 8; ++i) block[i] = 0x33;  // words 0 and 1 equal, the rest 0
    uint8_t out[256];
    uint32_t n = TolvanePrinterCommand::CompressBlockMask(block.data(), 120, out, sizeof out, true);
    ASSERT_EQ(n, 12u);  // both list two words
    EXPECT_EQ(out[3] & 0x80, 0x80);
}

TEST(BlockMask, RepeatSuppressionWinsOnRuns) {
    Bytes block(120);
    // Bytes 0..59 fill words 0..14 with 0x11 and words 15..29 with 0x22. Repeat suppression lists
    // only words 0 and 15, where zero suppression would have to list all 30 words.
    for (size_t i = 0; i < 120; ++i) block[i] = uint8_t(i < 60 ? 0x11 : 0x22);
    uint8_t out[256];
    uint32_t n = TolvanePrinterCommand::CompressBlockMask(block.data(), 120, out, sizeof out, true);
    ASSERT_EQ(n, 12u);  // mask + word 0 + word 15
    EXPECT_EQ(out[3] & 0x80, 0);
    Bytes back;
    ASSERT_TRUE(CommandDecode::DecodeBlockMask(out, n, 120, false, back));
    EXPECT_EQ(back, block);
}

TEST(BlockMask, RoundTripsAndGivesUpWhenItDoesNotPay) {
    for (bool forward : {true, false}) {
        for (int fill : {0, 10, 30}) {
            Bytes data = Sparse(120 * 9, fill, 7 + fill);
            // Make whole words zero so that suppression pays.
            for (size_t w = 0; w < data.size() / 4; ++w)
                if (w % 3) data[4 * w] = data[4 * w + 1] = data[4 * w + 2] = data[4 * w + 3] = 0;
            Bytes out(data.size());
            uint32_t n = TolvanePrinterCommand::CompressBlockMask(data.data(), uint32_t(data.size()),
                                                                  out.data(), uint32_t(out.size()), forward);
            ASSERT_GT(n, 0u);
            Bytes back;
            ASSERT_TRUE(CommandDecode::DecodeBlockMask(out.data(), n, data.size(), !forward, back));
            EXPECT_EQ(back, data) << forward << " " << fill;
        }
    }
    Bytes dense = Sparse(240, 100, 3);
    Bytes out(240);
    // With all 240 bytes non-zero and an output capacity equal to the input size, the call returns
    // 0.
    EXPECT_EQ(TolvanePrinterCommand::CompressBlockMask(dense.data(), 240, out.data(), 240, true), 0u);
}

TEST(Decoders, RejectTruncatedInput) {
    Bytes data = Sparse(400, 50, 9);
    Bytes out(1024);
    uint16_t units = 10;
    uint32_t n = TolvanePrinterCommand::CompressGroupMask(data.data(), units, 40, out.data(), 1024, true);
    Bytes back;
    // 400 half-filled bytes compress to well over 13 bytes, so cutting 13 off removes data the
    // decoder still needs.
    EXPECT_FALSE(CommandDecode::DecodeGroupMask(out.data(), n - 13, 400, false, back));
    Bytes block(240, 0);
    block[5] = 9;
    n = TolvanePrinterCommand::CompressBlockMask(block.data(), 240, out.data(), 1024, true);
    // byte 5 makes word 1 of the first block non-zero. The stream is therefore at least a mask and
    // a word, and cutting four bytes cannot underflow.
    ASSERT_GT(n, 4u);
    EXPECT_FALSE(CommandDecode::DecodeBlockMask(out.data(), n - 4, 240, false, back));
}

}  // namespace
