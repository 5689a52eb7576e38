// CoCoUncompress.cpp - calibration block decoding with row-and-column parity
// repair.
#include "CoCoUncompress.h"

#include <string.h>

// Decodes a block of measured Lab patch values protected by row-and-column parity. Uncompress57
// unpacks an 11x16-bit header, a 6x8-bit key group and one 6x8-bit group per pair of patches;
// TestChecksum checks each of them and mends a single flipped bit. The patch bytes are then
// unscrambled with the key and the header byte and scaled into L, a and b. Uncompress wraps this
// with a status code and zeroes the output on failure.
CoCoUncompress::CoCoUncompress() = default;
CoCoUncompress::~CoCoUncompress() = default;

void CoCoUncompress::MakeBinTable(const unsigned char* bytes, unsigned char* bits, int rows,
                                  int columns) {
    int total = rows * columns;
    // Bits are taken most significant first: bit n is bit 7-n%8 of byte n/8, so 11x16 bits fill 22
    // bytes.
    for (int n = 0; n < total; ++n) bits[n] = (bytes[n / 8] >> (7 - (n % 8))) & 1;
}

void CoCoUncompress::MakeRawTable(unsigned char* bytes, const unsigned char* bits, int rows,
                                  int columns) {
    int total = rows * columns;
    memset(bytes, 0, static_cast<size_t>((total + 7) / 8));
    for (int n = 0; n < total; ++n)
        if (bits[n]) bytes[n / 8] |= static_cast<unsigned char>(1 << (7 - (n % 8)));
}

namespace {
int ParityBit(const unsigned char* parity, int n) { return (parity[n / 8] >> (7 - (n % 8))) & 1; }
}  // namespace

void CoCoUncompress::MakeParity(const unsigned char* bits, unsigned char* parity, int rows,
                                int columns) {
    // The parity area holds rows+1+columns bits: row parities at 0..rows-1 and column parities
    // from rows+1 on. Bit `rows` stays 0 and is never checked.
    int total = rows + 1 + columns;
    memset(parity, 0, static_cast<size_t>((total + 7) / 8));
    auto set = [&](int n) { parity[n / 8] |= static_cast<unsigned char>(1 << (7 - (n % 8))); };
    for (int r = 0; r < rows; ++r) {
        int x = 0;
        for (int c = 0; c < columns; ++c) x ^= bits[r * columns + c];
        if (x) set(r);
    }
    for (int c = 0; c < columns; ++c) {
        int x = 0;
        for (int r = 0; r < rows; ++r) x ^= bits[r * columns + c];
        if (x) set(rows + 1 + c);
    }
}

int CoCoUncompress::TestChecksum(unsigned char* bits, const unsigned char* parity, int rows,
                                 int columns) {
    int rowMismatches = 0, columnMismatches = 0;
    int lastRow = 0, lastColumn = 0;
    for (int r = 0; r < rows; ++r) {
        int x = 0;
        for (int c = 0; c < columns; ++c) x ^= bits[r * columns + c] & 1;
        if (x != ParityBit(parity, r)) {
            ++rowMismatches;
            lastRow = r;
        }
    }
    for (int c = 0; c < columns; ++c) {
        int x = 0;
        for (int r = 0; r < rows; ++r) x ^= bits[r * columns + c] & 1;
        if (x != ParityBit(parity, rows + 1 + c)) {
            ++columnMismatches;
            lastColumn = c;
        }
    }
    // One mismatching row and one mismatching column locate a single flipped
    // bit. Two mismatches of one kind (two rows, or two columns) locate
    // nothing: mending a guessed bit there would corrupt the data and report it
    // clean, so they count as errors.
    if (rowMismatches == 1 && columnMismatches == 1) {
        bits[lastRow * columns + lastColumn] ^= 1;
        return 0;
    }
    return rowMismatches + columnMismatches;
}

float CoCoUncompress::SetDataToRange(float value, float low, float high) {
    return value < low ? low : value > high ? high : value;
}

float CoCoUncompress::GetDecodedValue(int code, float low, float high, int offset, int scale) {
    // A byte code maps linearly and is then clamped. For b, with offset 96, code 0 gives
    // 200*-96/255 ≈ -75.3 and code 255 gives about 124.7.
    float v = high * static_cast<float>(code - offset) / static_cast<float>(scale);
    return SetDataToRange(v, low, high);
}

int CoCoUncompress::Uncompress(const unsigned char* data, size_t length, float* out, short kind,
                               short* status, tagPrinterSubFamily subFamily) {
    if (kind != 0 && kind != 1) {
        if (status) *status = 3;
        return 0;
    }
    if (Uncompress57(data, length, out, kind, subFamily)) {
        if (status) *status = 1;
        return 1;
    }
    if (status) *status = 3;
    // On failure the output is zeroed over 149 or 81 Lab values, not only the 57 or 49 decoded
    // ones, so `out` must hold that many floats.
    if (out) memset(out, 0, sizeof(float) * 3 * (kind == 0 ? 149 : 81));
    return 0;
}

int CoCoUncompress::Uncompress57(const unsigned char* data, size_t length, float* out, short kind,
                                 tagPrinterSubFamily subFamily) {
    int count;
    if (kind == 0) count = CoCoLayout::kCmyPatches;
    else if (kind == 1) count = CoCoLayout::kKcmPatches;
    else return 0;
    if (!data || !out || length < kBlockSize) return 0;
    m_sb4PatchCount = count;

    // Header.
    unsigned char header[kHeaderSize];
    unsigned char bits[11 * 16];
    MakeBinTable(data, bits, 11, 16);
    int headerErrors = TestChecksum(bits, data + kHeaderSize, 11, 16);
    MakeRawTable(header, bits, 11, 16);
    // The header value has 12 bits: all of byte 0 followed by the high nibble of byte 1.
    m_b2HeaderValue = static_cast<uint16_t>((header[0] << 4) | (header[1] >> 4));
    memcpy(m_abHeaderFields, header + 2, 4);
    const unsigned char headerByte = header[5];

    // Error entries: one per patch and one for the key group.
    int errors[CoCoLayout::kCmyPatches + 1];
    // Each error entry starts at the header's mismatch count, except on PSF_GALDRIM, where header
    // errors are ignored.
    const int start = subFamily == PSF_GALDRIM ? 0 : headerErrors;
    for (int& e : errors) e = start;

    auto readGroup = [&](size_t offset, unsigned char* six) {
        unsigned char groupBits[6 * 8];
        MakeBinTable(data + offset, groupBits, 6, 8);
        int mismatches = TestChecksum(groupBits, data + offset + 6, 6, 8);
        MakeRawTable(six, groupBits, 6, 8);
        return mismatches;
    };

    unsigned char key[6];
    errors[count] += readGroup(kKeyGroup, key);

    // Each 6-byte group holds two patches, so 57 patches need 29 groups, with the last group's
    // second half discarded, and 49 patches need 25.
    const int groups = (count + 1) / 2;
    unsigned char codes[CoCoLayout::kCmyPatches + 1][3];
    for (int g = 0; g < groups; ++g) {
        unsigned char six[6];
        int mismatches = readGroup(kGroupStart + 8 * static_cast<size_t>(g), six);
        for (int i = 0; i < 6; ++i)
            six[i] ^= static_cast<unsigned char>(key[(i + g) % 6] ^ static_cast<unsigned char>(headerByte + g));
        int first = 2 * g;
        memcpy(codes[first], six, 3);
        // A group's mismatches count against both of its patches.
        errors[first] += mismatches;
        if (first + 1 < count) {
            memcpy(codes[first + 1], six + 3, 3);
            errors[first + 1] += mismatches;
        }
    }

    for (int p = 0; p < count; ++p) {
        out[3 * p + 0] = GetDecodedValue(codes[p][0], 0.0f, 100.0f, 0, 255);
        out[3 * p + 1] = GetDecodedValue(codes[p][1], -170.0f, 170.0f, 128, 255);
        out[3 * p + 2] = GetDecodedValue(codes[p][2], -200.0f, 200.0f, 96, 255);
    }
    int total = 0;
    for (int p = 0; p <= count; ++p) total += errors[p];
    // An error in any patch entry, or in the extra key-group entry, rejects the whole block.
    return total == 0;
}
