// Delta-row compression of raster rows against its decoders.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CRDRECompress.h"
#include "CommandDecode.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Encoded {
    uint32_t ok;
    Bytes bytes;
};

Encoded Encode(const Bytes& seed, const Bytes& row, bool runLength) {
    CRDRECompress c;
    EXPECT_EQ(c.Initialize(uint32_t(row.size())), 1u);
    uint32_t length = 0;
    uint8_t* out = nullptr;
    uint32_t ok = c.DoCRDREncoding(seed.data(), row.data(), uint32_t(row.size()), runLength ? 1 : 0,
                                   &length, &out);
    return {ok, Bytes(out, out + length)};
}

Bytes Decode(const Bytes& encoded, const Bytes& seed) {
    Bytes out;
    EXPECT_TRUE(CommandDecode::DecodeDeltaRow(encoded.data(), encoded.size(), seed.data(), seed.size(), out));
    Bytes other(seed.size());
    EXPECT_EQ(CRDRECompress::Method9Decompress(encoded.data(), uint32_t(encoded.size()), other.data(),
                                               uint32_t(other.size()), seed.data()),
              1u);
    EXPECT_EQ(out, other);
    return out;
}

TEST(DeltaRow, StringFormatCases) {
    const Bytes seed(400, 0);
    struct Case {
        const char* what;
        size_t offset, count;
        bool runLength;
        Bytes head;  // expected first bytes (command and extensions)
    } cases[] = {
        {"offset 15 takes one extension byte 0", 15, 1, false, {0x78, 0x00}},
        {"offset 14 fits the field", 14, 1, false, {0x70}},
        {"8 bytes: count field 7 and extension 0", 0, 8, false, {0x07, 0x00}},
        {"263 bytes: field 7, then 255, then 0", 0, 263, false, {0x07, 0xFF, 0x00}},
        {"offset 270: 15, 255, 0", 270, 2, false, {0x79, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes row = seed;
        for (size_t i = 0; i < c.count; ++i) row[c.offset + i] = uint8_t(1 + i % 200);
        Encoded e = Encode(seed, row, c.runLength);
        ASSERT_EQ(e.ok, 1u) << c.what;
        ASSERT_GE(e.bytes.size(), c.head.size()) << c.what;
        EXPECT_EQ(Bytes(e.bytes.begin(), e.bytes.begin() + c.head.size()), c.head) << c.what;
        EXPECT_EQ(e.bytes.size(), c.head.size() + c.count) << c.what;
        EXPECT_EQ(Decode(e.bytes, seed), row) << c.what;
    }
}

TEST(DeltaRow, EqualRowEncodesToNothing) {
    Bytes seed(64, 7);
    Encoded e = Encode(seed, seed, true);
    EXPECT_EQ(e.ok, 1u);
    EXPECT_TRUE(e.bytes.empty());
}

TEST(DeltaRow, RunLengthOf300EqualBytes) {
    Bytes seed(300, 0), row(300, 0x5A);
    Encoded e = Encode(seed, row, true);
    ASSERT_EQ(e.ok, 1u);
    // Run-length string, offset 0, count 299 = 31 + 255 + 13.
    const Bytes expected = {0x9F, 0xFF, 0x0D, 0xFF, 0x5A, 0x2B, 0x5A};
    EXPECT_EQ(e.bytes, expected);
    EXPECT_EQ(Decode(e.bytes, seed), row);
}

TEST(DeltaRow, TooDifferentRowFallsBackToOneWholeRowString) {
    // Runs of 8 changed bytes between single unchanged ones: each string
    // costs 10 bytes for 9 row bytes, beyond row bytes + 16.
    Bytes seed(400, 0), row(400, 0);
    for (size_t i = 0; i < row.size(); ++i)
        if (i % 9 != 8) row[i] = uint8_t(1 + i % 7);
    Encoded e = Encode(seed, row, false);
    EXPECT_EQ(e.ok, 0u);
    ASSERT_EQ(e.bytes.size(), 3 + 400u);
    EXPECT_EQ(e.bytes[0], 0x07);
    EXPECT_EQ(e.bytes[1], 0xFF);
    EXPECT_EQ(e.bytes[2], 399 - 7 - 255);
    EXPECT_EQ(Decode(e.bytes, seed), row);
}

TEST(DeltaRow, LongRowFallbackStaysInItsBuffer) {
    // 6000 bytes: the fallback needs 24 extension bytes, more than the 16
    // spare bytes of the strings' limit.
    Bytes seed(6000, 0), row(6000, 0);
    for (size_t i = 0; i < row.size(); ++i)
        if (i % 9 != 8) row[i] = uint8_t(1 + i % 7);
    Encoded e = Encode(seed, row, true);
    EXPECT_EQ(e.ok, 0u);
    EXPECT_EQ(Decode(e.bytes, seed), row);
}

TEST(DeltaRow, RandomRowsRoundTrip) {
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        size_t n = 1 + rng() % 700;
        Bytes seed(n), row(n);
        for (auto& b : seed) b = uint8_t(rng() % 4 ? 0 : rng());
        row = seed;
        int changes = int(rng() % 20);
        for (int c = 0; c < changes; ++c) {
            size_t at = rng() % n, len = 1 + rng() % 300;
            uint8_t v = uint8_t(rng());
            bool run = rng() % 2;
            for (size_t i = at; i < n && i < at + len; ++i) row[i] = run ? v : uint8_t(rng());
        }
        Encoded e = Encode(seed, row, round % 2 == 0);
        EXPECT_EQ(Decode(e.bytes, seed), row) << round;
    }
}

TEST(DeltaRowBand, LengthPrefixedRowsAndSeedFollowsTheBand) {
    const uint32_t rowBytes = 48;
    std::mt19937 rng(5);
    Bytes rows(rowBytes * 5);
    for (auto& b : rows) b = uint8_t(rng() % 3 ? 0 : rng());
    // Row 2 repeats row 1: it costs only its length 00 00.
    std::copy(rows.begin() + rowBytes, rows.begin() + 2 * rowBytes, rows.begin() + 2 * rowBytes);
    Bytes seed(rowBytes, 0);
    CRDRECompress c;
    ASSERT_EQ(c.Initialize(rowBytes), 1u);
    c.SetSeedRowPointer(seed.data(), rowBytes);
    Bytes out(5 * (CRDRECompress::MaxEncodedRow(rowBytes) + 2));
    uint8_t* end = nullptr;
    ASSERT_EQ(c.CompressRasterDataBand(rows.data(), rowBytes, 5, out.data(), uint32_t(out.size()), &end, 1), 1u);
    size_t n = size_t(end - out.data());

    Bytes decodeSeed(rowBytes, 0);
    std::vector<Bytes> back;
    ASSERT_TRUE(CommandDecode::DecodeDeltaRowBand(out.data(), n, decodeSeed, 5, back));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(back[r], Bytes(rows.begin() + r * rowBytes, rows.begin() + (r + 1) * rowBytes)) << r;
    EXPECT_EQ(seed, back[4]);
    EXPECT_EQ(decodeSeed, seed);

    // Find row 2's length field: after row 0 and row 1.
    size_t at = 0;
    for (int r = 0; r < 2; ++r) at += 2 + ((out[at] << 8) | out[at + 1]);
    EXPECT_EQ(out[at], 0);
    EXPECT_EQ(out[at + 1], 0);
}

TEST(DeltaRowBand, MissingSeedOrOutputFails) {
    CRDRECompress c;
    ASSERT_EQ(c.Initialize(8), 1u);
    Bytes rows(8, 1), out(64);
    uint8_t* end = nullptr;
    EXPECT_EQ(c.CompressRasterDataBand(rows.data(), 8, 1, out.data(), 64, &end, 1), 0u);  // no seed
    c.ZeroSeedRow();
    EXPECT_EQ(c.CompressRasterDataBand(rows.data(), 8, 1, nullptr, 64, &end, 1), 0u);
    EXPECT_EQ(c.CompressRasterDataBand(rows.data(), 8, 1, out.data(), 64, &end, 1), 1u);
}

TEST(DeltaRowDecode, RejectsStringsBeyondTheRow) {
    Bytes seed(10, 0), out;
    const Bytes beyond = {0x07, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};  // 13 bytes
    EXPECT_FALSE(CommandDecode::DecodeDeltaRow(beyond.data(), beyond.size(), seed.data(), 10, out));
    const Bytes cut = {0x03, 1};  // 4 bytes announced, 1 present
    EXPECT_FALSE(CommandDecode::DecodeDeltaRow(cut.data(), cut.size(), seed.data(), 10, out));
    Bytes raw(10);
    EXPECT_EQ(CRDRECompress::Method9Decompress(beyond.data(), uint32_t(beyond.size()), raw.data(), 10,
                                               seed.data()),
              0u);
}

}  // namespace
