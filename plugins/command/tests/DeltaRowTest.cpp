// Delta-row compression of raster rows against its decoders.
#include <gtest/gtest.h>

#include <algorithm>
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

// The encoding written the plain way, a byte at a time: the strings of
// changed bytes, each in run-length form when asked and when its pairs take
// no more bytes than the data; the whole row as one string when the strings
// would reach rowBytes + 16 bytes.
Encoded PlainEncode(const Bytes& seed, const Bytes& row, bool runLength) {
    const uint32_t n = uint32_t(row.size()), capacity = n + 16;
    auto extension = [](Bytes& out, uint32_t v) {
        for (; v >= 255; v -= 255) out.push_back(255);
        out.push_back(uint8_t(v));
    };
    Bytes out;
    for (uint32_t i = 0, lastEnd = 0; i < n;) {
        if (row[i] == seed[i]) {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < n && row[j] != seed[j]) ++j;
        const uint32_t offset = i - lastEnd, count = j - i - 1;
        Bytes pairs;
        for (uint32_t k = i; k < j;) {
            uint32_t m = k + 1;
            while (m < j && row[m] == row[k] && m - k < 256) ++m;
            pairs.push_back(uint8_t(m - k - 1));
            pairs.push_back(row[k]);
            k = m;
        }
        const bool run = runLength && pairs.size() <= j - i;
        const uint32_t offsetMax = run ? 3 : 15, countMax = run ? 31 : 7;
        Bytes string;
        const uint32_t offsetField = std::min(offset, offsetMax), countField = std::min(count, countMax);
        string.push_back(run ? uint8_t(0x80 | offsetField << 5 | countField) : uint8_t(offsetField << 3 | countField));
        if (offset >= offsetMax) extension(string, offset - offsetMax);
        if (count >= countMax) extension(string, count - countMax);
        if (run)
            string.insert(string.end(), pairs.begin(), pairs.end());
        else
            string.insert(string.end(), row.begin() + i, row.begin() + j);
        if (out.size() + string.size() >= capacity) {
            Bytes whole;
            whole.push_back(uint8_t(std::min(n - 1, 7u)));
            if (n - 1 >= 7) extension(whole, n - 8);
            whole.insert(whole.end(), row.begin(), row.end());
            return {0, whole};
        }
        out.insert(out.end(), string.begin(), string.end());
        lastEnd = j;
        i = j;
    }
    return {1, out};
}

// The encoder scans and counts a word at a time; its bytes are the plain
// encoding's for rows of every kind: lengths around the word size, changes
// at every alignment, runs that pay and runs that do not, dot-like rows that
// change every byte, and rows too different to encode.
TEST(DeltaRow, EncodingIsThePlainOne) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = round < 40 ? 1 + round : 1 + rng() % (round % 7 == 0 ? 3000 : 200);
        Bytes seed(n), row(n);
        for (auto& b : seed) b = uint8_t(rng() % 3 ? 0 : rng());
        row = seed;
        switch (round % 5) {
        case 0:  // a few changed spans, random or runs
            for (int c = int(rng() % 6); c-- > 0;) {
                const size_t at = rng() % n, len = 1 + rng() % 40;
                const uint8_t v = uint8_t(rng() | 1);
                const bool run = rng() % 2;
                for (size_t i = at; i < n && i < at + len; ++i) row[i] = run ? uint8_t(seed[i] ^ v) : uint8_t(rng());
            }
            break;
        case 1:  // every byte changed, dots of a busy area
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(seed[i] ^ (1 + rng() % 255));
            break;
        case 2:  // long runs of one value
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(i / (1 + rng() % 300 + 255) * 37 + 1);
            break;
        case 3:  // single bytes changed at every alignment
            for (size_t i = rng() % 9; i < n; i += 1 + rng() % 11) row[i] = uint8_t(seed[i] + 1);
            break;
        default:  // short runs mixed with noise
            for (size_t i = 0; i < n; ++i) row[i] = rng() % 4 ? uint8_t(seed[i] ^ (i / 3 % 2 + 1)) : seed[i];
            break;
        }
        for (bool runLength : {false, true}) {
            const Encoded e = Encode(seed, row, runLength), plain = PlainEncode(seed, row, runLength);
            ASSERT_EQ(e.ok, plain.ok) << round;
            ASSERT_EQ(e.bytes, plain.bytes) << round << " run length " << runLength;
        }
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
