// The colour-table bin decoder: the three encodings, the row modes and their
// bit packings, block permutations, and refusal of malformed streams.
#include <gtest/gtest.h>

#include <vector>

#include "ColorTableWriter.h"
#include "Decompress.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Decodes a row-codec stream given in plain (unscrambled) form: byte 4 holds
// the block count, then the codes and rows. The stored bytes sit at the end
// of a buffer of `decoded` bytes, as the readers hand them over.
Bytes DecodePlain(Bytes stored, size_t decoded, long* result = nullptr) {
    ColorTableScramble(stored.data(), static_cast<long>(stored.size()));
    Bytes buffer(decoded, 0xEE);
    std::copy(stored.begin(), stored.end(), buffer.end() - static_cast<long>(stored.size()));
    Decompress decoder;
    const long n = decoder.deCompressTable(buffer.data(), static_cast<long>(buffer.size()),
                                           static_cast<long>(stored.size()));
    if (result) *result = n;
    return Bytes(buffer.begin(), buffer.begin() + (n > 0 ? n : 0));
}

// A stream of one block (code 0) holding the given row bytes.
Bytes Stream(const Bytes& rows) {
    Bytes s(6 + rows.size(), 0);
    s[4] = 1;
    std::copy(rows.begin(), rows.end(), s.begin() + 6);
    return s;
}

Bytes Row(std::initializer_list<int> values) {
    Bytes row;
    for (int v : values) row.push_back(static_cast<unsigned char>(v));
    return row;
}

}  // namespace

TEST(Decompress, NibbleTablesExpandTo256Values) {
    // A constant table has all deltas 0; a ramp rises by the nibbles.
    Bytes buffer(256, 0);
    for (int i = 128; i < 256; ++i) buffer[i] = 0;
    buffer[128] = 0x70;  // first value 7, then deltas 0
    Decompress decoder;
    EXPECT_EQ(decoder.deCompressTable(buffer.data(), 256, 128), 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer[i], 7) << i;

    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<unsigned char>(i);
    const Bytes stored = ColorTableWriter::EncodeNibbles(ramp);
    ASSERT_EQ(stored.size(), 128u);
    std::copy(stored.begin(), stored.end(), buffer.begin() + 128);
    EXPECT_EQ(decoder.deCompressTable(buffer.data(), 256, 128), 256);
    EXPECT_EQ(buffer, ramp);
}

TEST(Decompress, RawTablesStayAsTheyAre) {
    Bytes buffer(256);
    for (int i = 0; i < 256; ++i) buffer[i] = static_cast<unsigned char>(255 - i);
    const Bytes before = buffer;
    Decompress decoder;
    EXPECT_EQ(decoder.deCompressTable(buffer.data(), 256, 256), 256);
    EXPECT_EQ(buffer, before);
}

TEST(Decompress, RowModesDecodeAsSpecifiedValues) {
    struct Case {
        const char* what;
        Bytes rows;
        Bytes expect;  // 17 values per row
    };
    const Bytes ones(17, 1);
    Bytes ramp(17), down(17), wrap(17, 250);
    for (int p = 0; p < 17; ++p) {
        ramp[p] = static_cast<unsigned char>(p);
        down[p] = static_cast<unsigned char>(100 - p);
    }
    wrap[3] = 4;  // base 250 + offset 10 wraps to 4
    // Deltas of 1 in 1 bit: first value 0, two bytes of ones.
    const Case cases[] = {
        {"zero", Row({0}), Bytes(17, 0)},
        {"fill", Row({1, 9}), Bytes(17, 9)},
        {"1-bit up", Row({16, 0, 0xFF, 0xFF}), ramp},
        {"1-bit down", Row({17, 100, 0xFF, 0xFF}), down},
        {"1-bit signed all plus equals up", Row({18, 0, 0xFF, 0xFF, 0xFF, 0xFF}), ramp},
        {"1-bit signed all minus equals down", Row({18, 100, 0xFF, 0xFF, 0x00, 0x00}), down},
        {"4-bit up", Row({64, 0, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}), ramp},
        {"offsets wrap", Row({114, 250, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), wrap},
        {"raw", Row({128, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), ramp},
        // Repeat bits 3 with a count byte 0: exactly one row.
        {"counted single row", Row({1 | 12, 0, 5}), Bytes(17, 5)},
        // A repeated fill reads one byte per row.
        {"repeated fill", Row({1 | 4, 5, 6}), [] {
             Bytes b(17, 5);
             b.insert(b.end(), 17, 6);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        long n = 0;
        const Bytes out = DecodePlain(Stream(c.rows), 4913, &n);
        EXPECT_EQ(out, c.expect) << c.what;
    }
    (void)ones;
}

TEST(Decompress, EveryDeltaWidthRoundTripsThroughTheWriter) {
    // Planes whose rows need each delta width, sign style and the offset and
    // raw modes, in several permutations: the writer packs, the decoder
    // unpacks, and the result must be the plane itself.
    Bytes table(9 * CT_PLANE_SIZE);
    unsigned seed = 12345;
    for (size_t i = 0; i < table.size(); ++i) {
        const size_t plane = i / CT_PLANE_SIZE;
        const unsigned row = static_cast<unsigned>(i % CT_PLANE_SIZE) / 17;
        const unsigned p = static_cast<unsigned>(i % 17);
        seed = seed * 1103515245u + 12345u;
        const unsigned spread = 1u << (row % 8);  // 1 .. 128: every width
        switch (plane % 3) {
        case 0: table[i] = static_cast<unsigned char>(p * (spread / 2 + 1) % 256); break;
        case 1: table[i] = static_cast<unsigned char>(200 - (seed >> 16) % spread); break;
        default: table[i] = static_cast<unsigned char>(row + ((seed >> 16) % spread) * (p & 1)); break;
        }
    }
    const Bytes stored = ColorTableWriter::EncodeRows(table);
    ASSERT_FALSE(stored.empty());
    ASSERT_LT(stored.size(), table.size());
    Bytes buffer(table.size());
    std::copy(stored.begin(), stored.end(), buffer.end() - static_cast<long>(stored.size()));
    Decompress decoder;
    EXPECT_EQ(decoder.deCompressTable(buffer.data(), static_cast<long>(buffer.size()),
                                      static_cast<long>(stored.size())),
              static_cast<long>(table.size()));
    EXPECT_EQ(buffer, table);
}

TEST(Decompress, NinePlanesTakeNineBlockCodes) {
    // 2601 rows of raw values; block b uses code b % 4. After decoding, each
    // plane is its rows exchanged by its code.
    Bytes plain = {0, 0, 0, 0, 9};
    for (int b = 0; b < 9; ++b) plain.push_back(static_cast<unsigned char>(b % 4));
    Bytes rows;
    for (int r = 0; r < 2601; ++r) {
        if (r % 256 == 0) {
            const int left = std::min(256, 2601 - r);
            plain.push_back(128 | 12);
            plain.push_back(static_cast<unsigned char>(left - 1));
        }
        for (int p = 0; p < 17; ++p) {
            const unsigned char v = static_cast<unsigned char>((r % 289) / 17 * 16 + p + r / 289);
            plain.push_back(v);
            rows.push_back(v);
        }
    }
    long n = 0;
    const Bytes out = DecodePlain(plain, 9 * CT_PLANE_SIZE + 4096, &n);
    ASSERT_EQ(n, 9 * CT_PLANE_SIZE);
    Compression permuter;
    for (int b = 0; b < 9; ++b) {
        Bytes expect(rows.begin() + b * CT_PLANE_SIZE, rows.begin() + (b + 1) * CT_PLANE_SIZE);
        permuter.PermutePlane(expect.data(), b % 4);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin() + b * CT_PLANE_SIZE)) << "block " << b;
    }
}

TEST(Decompress, PermutationsExchangeTheAxes) {
    Bytes block(CT_PLANE_SIZE);
    for (int i = 0; i < CT_PLANE_SIZE; ++i) block[i] = static_cast<unsigned char>(i * 7);
    Compression permuter;
    const int x = 1, y = 5, z = 11;
    const int at = 289 * x + 17 * y + z;
    for (long code : {1L, 2L, 3L}) {
        Bytes b = block;
        permuter.PermutePlane(b.data(), code);
        const int moved = code == 1 ? 289 * y + 17 * x + z : code == 2 ? 289 * z + 17 * y + x : 289 * x + 17 * z + y;
        EXPECT_EQ(b[moved], block[at]) << code;
        permuter.PermutePlane(b.data(), code);
        EXPECT_EQ(b, block) << code;  // each exchange is its own inverse
    }
    Bytes b = block;
    permuter.PermutePlane(b.data(), 7);
    EXPECT_EQ(b, block);
}

TEST(Decompress, MalformedStreamsStopShortAndStayInTheBuffer) {
    long n = 0;
    // Truncated row data.
    DecodePlain(Stream(Row({128, 1, 2, 3})), 4913, &n);
    EXPECT_EQ(n, 0);
    // A mode outside the codec is refused.
    DecodePlain(Stream(Row({1, 7, 0x73, 0})), 4913, &n);
    EXPECT_EQ(n, 17);
    // More rows than the table holds: stopped at its length.
    Bytes many = Stream(Row({0 | 12, 255}));
    DecodePlain(many, 170, &n);
    EXPECT_EQ(n, 170);
    // A block count pointing past the stream: nothing decoded.
    Bytes codes = {0, 0, 0, 0, 200, 1, 2};
    DecodePlain(codes, 4913, &n);
    EXPECT_EQ(n, 0);
    // Bad arguments.
    Decompress decoder;
    unsigned char small[8] = {0};
    EXPECT_EQ(decoder.deCompressTable(small, 8, 16), 0);
    EXPECT_EQ(decoder.deCompressTable(small, 8, 128), 0);
    EXPECT_EQ(decoder.deCompressTable(nullptr, 8, 8), 0);
}

TEST(Decompress, RowsNeverOverwriteStoredBytesNotYetRead) {
    // 256 zero rows coded in two bytes, then 100 raw rows of 18 bytes each:
    // in place, the zero rows would run over the raw rows' bytes. The decoder
    // stops there instead of decoding overwritten bytes.
    Bytes plain = {0, 0, 0, 0, 1, 0, 0 | 12, 255};
    for (int r = 0; r < 100; ++r) {
        plain.push_back(128);
        for (int p = 0; p < 17; ++p) plain.push_back(static_cast<unsigned char>(r + p));
    }
    long n = 0;
    DecodePlain(plain, 356 * 17, &n);
    EXPECT_LT(n, 356 * 17);
    // With room, the same stream decodes whole.
    const Bytes whole = DecodePlain(plain, 8000, &n);
    ASSERT_EQ(n, 356 * 17);
    EXPECT_EQ(whole[355 * 17 + 16], 99 + 16);
}

namespace {

// The delta bytes of one row, packed as the table format lays them out for
// each width (written from the format's description, independently of the
// writer): 1, 2 and 4 bits most significant first; 3, 5, 6 and 7 bits with
// the low bits of each delta in the low bits of one byte each and the high
// bits gathered from the bytes' top bits.
Bytes PackDeltas(const unsigned (&d)[17], int width) {
    // d[1]..d[16]; d[0] unused.
    auto bit = [&](unsigned value, int b) { return (value >> b) & 1u; };
    Bytes b(static_cast<size_t>(2 * width) + 1, 0);  // b[1]..b[2w]
    switch (width) {
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / width;
        for (int p = 1; p <= 16; ++p) {
            const int byte = 1 + (p - 1) / perByte, slot = (p - 1) % perByte;
            b[byte] |= static_cast<unsigned char>(d[p] << (8 - width * (slot + 1)));
        }
        break;
    }
    case 3:
        for (int i = 1; i <= 6; ++i) b[i] = static_cast<unsigned char>(d[i] | d[i + 6] << 3);
        // d13 from b1 (bits 6-7 as its bits 2-1) and b2 (bit 6 as its bit 0);
        // d14 from b3, b4; d15 from b5, b6.
        for (int k = 0; k < 3; ++k) {
            const unsigned v = d[13 + k];
            b[2 * k + 1] |= static_cast<unsigned char>(bit(v, 2) << 7 | bit(v, 1) << 6);
            b[2 * k + 2] |= static_cast<unsigned char>(bit(v, 0) << 6);
        }
        // d16: bit 7 of b2, b4, b6 as its bits 2, 1, 0.
        b[2] |= static_cast<unsigned char>(bit(d[16], 2) << 7);
        b[4] |= static_cast<unsigned char>(bit(d[16], 1) << 7);
        b[6] |= static_cast<unsigned char>(bit(d[16], 0) << 7);
        break;
    case 5:
        for (int i = 1; i <= 10; ++i) b[i] = static_cast<unsigned char>(d[i]);
        for (int k = 0; k < 5; ++k) {
            const unsigned v = d[11 + k];
            b[2 * k + 1] |= static_cast<unsigned char>((v >> 2) << 5);     // bits 4-2 into bits 5-7
            b[2 * k + 2] |= static_cast<unsigned char>((v & 3u) << 5);    // bits 1-0 into bits 5-6
        }
        for (int k = 0; k < 5; ++k) b[2 * k + 2] |= static_cast<unsigned char>(bit(d[16], 4 - k) << 7);
        break;
    case 6:
        for (int i = 1; i <= 12; ++i) b[i] = static_cast<unsigned char>(d[i]);
        for (int k = 0; k < 4; ++k) {
            const unsigned v = d[13 + k];
            b[3 * k + 1] |= static_cast<unsigned char>(((v >> 4) & 3u) << 6);
            b[3 * k + 2] |= static_cast<unsigned char>(((v >> 2) & 3u) << 6);
            b[3 * k + 3] |= static_cast<unsigned char>((v & 3u) << 6);
        }
        break;
    case 7:
        for (int i = 1; i <= 14; ++i) b[i] = static_cast<unsigned char>(d[i]);
        for (int i = 0; i < 7; ++i) {
            b[1 + i] |= static_cast<unsigned char>(bit(d[15], 6 - i) << 7);
            b[8 + i] |= static_cast<unsigned char>(bit(d[16], 6 - i) << 7);
        }
        break;
    }
    return Bytes(b.begin() + 1, b.end());
}

}  // namespace

// Each delta width, from rows packed by the format's own description: the
// deltas are added (mode w0), taken off (w1), or signed by two sign bytes
// (w2, most significant bit of the first for d1); mode 114 adds 7-bit offsets
// to a base byte.
TEST(Decompress, DeltaPackingsOfTheFormat) {
    for (int width = 1; width <= 7; ++width) {
        SCOPED_TRACE(width);
        const unsigned top = (1u << width) - 1;
        unsigned d[17] = {};
        // Every delta differs from its neighbours and the top value occurs.
        for (int p = 1; p <= 16; ++p) d[p] = (static_cast<unsigned>(p) * 5u + 3u) & top;
        d[16] = top;
        const Bytes deltas = PackDeltas(d, width);
        ASSERT_EQ(deltas.size(), static_cast<size_t>(2 * width));
        const unsigned char first = 100;
        const unsigned short signs = 0xA5C3;  // d1 +, d2 -, d3 +, ...
        Bytes up(17), down(17), signedRow(17);
        up[0] = down[0] = signedRow[0] = first;
        for (int p = 1; p <= 16; ++p) {
            up[p] = static_cast<unsigned char>(up[p - 1] + d[p]);
            down[p] = static_cast<unsigned char>(down[p - 1] - d[p]);
            const bool plus = (signs >> (16 - p)) & 1u;
            signedRow[p] = static_cast<unsigned char>(plus ? signedRow[p - 1] + d[p] : signedRow[p - 1] - d[p]);
        }
        const int mode = 16 * width;
        Bytes rows = {static_cast<unsigned char>(mode), first};
        rows.insert(rows.end(), deltas.begin(), deltas.end());
        rows.push_back(static_cast<unsigned char>(mode + 1));
        rows.push_back(first);
        rows.insert(rows.end(), deltas.begin(), deltas.end());
        Bytes expected = up;
        expected.insert(expected.end(), down.begin(), down.end());
        if (width < 7) {  // 112 and 113 only: 114 is the offset mode
            rows.push_back(static_cast<unsigned char>(mode + 2));
            rows.push_back(first);
            rows.insert(rows.end(), deltas.begin(), deltas.end());
            rows.push_back(static_cast<unsigned char>(signs >> 8));
            rows.push_back(static_cast<unsigned char>(signs & 0xFF));
            expected.insert(expected.end(), signedRow.begin(), signedRow.end());
        }
        EXPECT_EQ(DecodePlain(Stream(rows), 4913), expected);
    }
}

TEST(Decompress, OffsetPackingOfTheFormat) {
    // Mode 114: offsets 0..14 in bits 0-6 of b1..b15, offset 15 in bit 7 of
    // b1..b7 (its bits 6..0), offset 16 in bit 7 of b8..b14; bit 7 of b15
    // unused.
    unsigned offsets[17];
    for (int p = 0; p < 17; ++p) offsets[p] = (static_cast<unsigned>(p) * 37u + 11u) & 0x7F;
    offsets[15] = 0x55;
    offsets[16] = 0x2A;
    Bytes row = {114, 200};
    for (int i = 0; i < 15; ++i) row.push_back(static_cast<unsigned char>(offsets[i]));
    for (int i = 0; i < 7; ++i) {
        row[2 + i] |= static_cast<unsigned char>(((offsets[15] >> (6 - i)) & 1u) << 7);
        row[9 + i] |= static_cast<unsigned char>(((offsets[16] >> (6 - i)) & 1u) << 7);
    }
    row[16] |= 0x80;  // bit 7 of b15 means nothing
    Bytes expected(17);
    for (int p = 0; p < 17; ++p) expected[p] = static_cast<unsigned char>(200 + offsets[p]);
    EXPECT_EQ(DecodePlain(Stream(row), 4913), expected);
}
