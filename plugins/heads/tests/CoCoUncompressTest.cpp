// Calibration block decoding: parity repair, descrambling, value ranges and
// bounds of the input.
#include <gtest/gtest.h>

#include <vector>

#include "CoCoTableGen.h"
#include "CoCoUncompress.h"

namespace {

using Block = std::vector<unsigned char>;

// Encodes the CMY patch set for a count of 57, or the KCM set for any other count, into one block
// with a fixed key and header byte.
Block MakeBlock(int count) {
    std::vector<tagLAB> patches(count);
    if (count == 57) CoCoTableGen::CmyPatchSet(patches.data());
    else CoCoTableGen::KcmPatchSet(patches.data());
    Block b(CoCoUncompress::kBlockSize);
    const unsigned char key[6] = {0x11, 0xA2, 0x3C, 0x4F, 0xE5, 0x96};
    CoCoTableGen::EncodeBlock(patches.data(), count, 0x27, key, b.data());
    return b;
}

// What a decoder should return: each patch quantized as the encoder stores it, flattened into L,
// a, b triples.
std::vector<float> Expected(int count) {
    std::vector<tagLAB> patches(count);
    if (count == 57) CoCoTableGen::CmyPatchSet(patches.data());
    else CoCoTableGen::KcmPatchSet(patches.data());
    std::vector<float> out;
    for (const tagLAB& p : patches) {
        tagLAB q = CoCoTableGen::Quantize(p);
        out.insert(out.end(), {q.L, q.a, q.b});
    }
    return out;
}

// Bit 0 is the byte's most significant bit, so bit 3 flips 0x10.
void Flip(Block& b, size_t byte, int bit) { b[byte] ^= static_cast<unsigned char>(1 << (7 - bit)); }

struct Decoded {
    int result;
    short status;
    std::vector<float> values;
};

Decoded Decode(const Block& b, short kind, tagPrinterSubFamily subFamily = PSF_NOT_SET,
               size_t length = 0) {
    // The −1 prefill shows which outputs the decoder wrote; a length of 0 means the whole block.
    Decoded d{0, 0, std::vector<float>(149 * 3, -1.0f)};
    CoCoUncompress decoder;
    d.result = decoder.Uncompress(b.data(), length ? length : b.size(), d.values.data(), kind,
                                  &d.status, subFamily);
    return d;
}

void ExpectValues(const Decoded& d, int count) {
    std::vector<float> expected = Expected(count);
    for (int i = 0; i < 3 * count; ++i) ASSERT_FLOAT_EQ(d.values[i], expected[i]) << i;
}

TEST(CoCoUncompress, CleanBlocksDecodeBothKinds) {
    for (int count : {57, 49}) {
        // Kind 0 decodes the 57 CMY patches and kind 1 the 49 KCM ones; status 1 marks a clean
        // decode.
        Decoded d = Decode(MakeBlock(count), count == 57 ? 0 : 1);
        ASSERT_EQ(d.result, 1) << count;
        EXPECT_EQ(d.status, 1);
        ExpectValues(d, count);
    }
}

TEST(CoCoUncompress, SingleFlippedBitsAreRepaired) {
    // A data bit of a patch group, the key group, the header, and the lone
    // last patch's group.
    const struct {
        size_t byte;
        int bit;
    } flips[] = {{26 + 8 * 3 + 2, 5}, {258 + 4, 0}, {7, 3}, {26 + 8 * 28, 7}};
    for (const auto& f : flips) {
        Block b = MakeBlock(57);
        Flip(b, f.byte, f.bit);
        Decoded d = Decode(b, 0);
        ASSERT_EQ(d.result, 1) << f.byte;
        ExpectValues(d, 57);
    }
}

TEST(CoCoUncompress, UnrepairableGroupsFail) {
    const struct {
        const char* what;
        size_t byte1;
        int bit1;
        size_t byte2;
        int bit2;
    } cases[] = {
        {"different rows and columns", 26 + 8, 1, 26 + 8 + 3, 6},
        {"same row, two columns", 26 + 8, 1, 26 + 8, 4},
        {"same column, two rows", 26 + 8, 1, 26 + 8 + 2, 1},
        {"parity bit alone", 26 + 8 + 6, 0, 26 + 8 + 6, 0},
    };
    // Two flips in one group, or one flip at offset 6 of a group, cannot be repaired. The decode
    // answers 0, reports status 3 and zeroes every output.
    for (const auto& c : cases) {
        Block b = MakeBlock(57);
        Flip(b, c.byte1, c.bit1);
        // Skips the second flip when it repeats the first, so the parity case flips one bit only.
        if (c.byte2 != c.byte1 || c.bit2 != c.bit1) Flip(b, c.byte2, c.bit2);
        Decoded d = Decode(b, 0);
        EXPECT_EQ(d.result, 0) << c.what;
        EXPECT_EQ(d.status, 3) << c.what;
        for (float v : d.values) ASSERT_EQ(v, 0.0f) << c.what;
    }
}

TEST(CoCoUncompress, GaldrimIgnoresHeaderParity) {
    Block b = MakeBlock(57);
    Flip(b, 0, 0);
    Flip(b, 9, 5);  // another row and column of the header
    // Without PSF_GALDRIM the two header flips make the decode fail.
    EXPECT_EQ(Decode(b, 0, PSF_NOT_SET).result, 0);
    Decoded d = Decode(b, 0, PSF_GALDRIM);
    EXPECT_EQ(d.result, 1);
    Block bad = b;
    Flip(bad, 26 + 16, 0);
    Flip(bad, 26 + 16 + 3, 3);
    EXPECT_EQ(Decode(bad, 0, PSF_GALDRIM).result, 0);  // a broken group still fails
}

TEST(CoCoUncompress, InputBounds) {
    Block b = MakeBlock(57);
    // One byte short of kBlockSize is refused.
    EXPECT_EQ(Decode(b, 0, PSF_NOT_SET, CoCoUncompress::kBlockSize - 1).result, 0);
    Block longer = b;
    longer.resize(400, 0xFF);  // bytes past the block are ignored
    EXPECT_EQ(Decode(longer, 0).result, 1);
    // Kind 2 is neither CMY nor KCM and is refused, as is a null block below.
    EXPECT_EQ(Decode(b, 2).result, 0);
    CoCoUncompress decoder;
    float out[149 * 3];
    short status = 0;
    EXPECT_EQ(decoder.Uncompress(nullptr, 300, out, 0, &status, PSF_NOT_SET), 0);
}

TEST(CoCoUncompress, DecodedValueRanges) {
    struct {
        int code;
        float low, high;
        int offset;
        float value;
    } cases[] = {{255, 0, 100, 0, 100}, {0, 0, 100, 0, 0},        {0, -170, 170, 128, -85.333336f},
                 {96, -200, 200, 96, 0}, {255, -200, 200, 96, 124.70588f}, {128, -170, 170, 128, 0}};
    // Every case fits (code − offset) × high / 255; e.g. (255 − 96) × 200 / 255 = 124.70588 and (0
    // − 128) × 170 / 255 = −85.33.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CoCoUncompress::GetDecodedValue(c.code, c.low, c.high, c.offset, 255), c.value)
            << c.code;
}

TEST(CoCoUncompress, ParityMatrixRoundTrip) {
    const unsigned char bytes[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80};
    unsigned char bits[48], parity[2], back[6];
    // Expands 6 bytes into a 6 × 8 bit table, most significant bit first.
    CoCoUncompress::MakeBinTable(bytes, bits, 6, 8);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[2], 0);  // 0xDE = 1101 1110
    CoCoUncompress::MakeParity(bits, parity, 6, 8);
    EXPECT_EQ(CoCoUncompress::TestChecksum(bits, parity, 6, 8), 0);
    // Flips row 4, column 6. TestChecksum still answers 0, and MakeRawTable then gives back the
    // original bytes, so the repair was written into bits.
    bits[8 * 4 + 6] ^= 1;
    EXPECT_EQ(CoCoUncompress::TestChecksum(bits, parity, 6, 8), 0);  // mended
    CoCoUncompress::MakeRawTable(back, bits, 6, 8);
    EXPECT_EQ(memcmp(back, bytes, 6), 0);
}

}  // namespace
