// Decompress.cpp - the colour-table bin decoder (see Decompress.h).
#include "Decompress.h"

#include <string.h>

namespace {

// Number of data bytes that follow the mode (and count) byte of a row, or -1
// for a mode the codec does not know.
int RowDataLength(unsigned char mode) {
    // Fixed-size modes are matched first; any other mode byte is read as a delta row, with the
    // high nibble giving the bits per delta and the low nibble the sign kind.
    switch (mode) {
    case ROW_ZERO: return 0;
    case ROW_FILL: return 1;
    case ROW_OFFSET7: return 16;
    case ROW_RAW: return 17;
    default: break;
    }
    const int bits = mode >> 4;
    const int kind = mode & 0x0F;
    // Widths outside 1..7 and kinds above 2 are refused, which makes the caller stop decoding.
    if (bits < 1 || bits > 7 || kind > 2) return -1;
    // Width 7 with per-delta signs is refused as well.
    if (bits == 7 && kind == 2) return -1;
    // One base byte, 16 deltas of `bits` bits (2 * bits bytes) and, for kind 2, two sign bytes
    // with one bit per delta. Example: mode 0x32 gives 1 + 6 + 2 = 9 bytes, and mode 0x50 gives
    // 11.
    return 1 + 2 * bits + (kind == 2 ? 2 : 0);
}

// The 16 deltas of `bits` bits packed in b (2 * bits bytes).
void UnpackDeltas(const unsigned char* b, int bits, unsigned char d[16]) {
    switch (bits) {
    case 1:
    case 2:
    case 4: {
        // For widths that divide 8, deltas are packed most significant first. Example: with bits
        // 2, delta 5 sits in bits 5..4 of b[1].
        const int perByte = 8 / bits;
        const unsigned char mask = static_cast<unsigned char>((1u << bits) - 1);
        for (int i = 0; i < 16; ++i) {
            const int shift = 8 - bits * (i % perByte + 1);
            d[i] = static_cast<unsigned char>((b[i / perByte] >> shift) & mask);
        }
        break;
    }
    case 3:
        // The six bytes hold deltas 0..5 in bits 0..2 and deltas 6..11 in bits 3..5. Bits 7..6 of
        // each even byte and bit 6 of the next byte form deltas 12..14, and bit 7 of bytes 1, 3
        // and 5 forms delta 15.
        for (int i = 0; i < 6; ++i) {
            d[i] = b[i] & 7;
            d[6 + i] = (b[i] >> 3) & 7;
        }
        for (int k = 0; k < 3; ++k) {
            d[12 + k] = static_cast<unsigned char>(((b[2 * k] >> 6) & 3) << 1 | ((b[2 * k + 1] >> 6) & 1));
        }
        d[15] = static_cast<unsigned char>((b[1] >> 7) << 2 | (b[3] >> 7) << 1 | (b[5] >> 7));
        break;
    case 5:
        // Bytes 0..9 hold deltas 0..9 in their low five bits. Bits 7..5 of each even byte and bits
        // 6..5 of the next byte form deltas 10..14, and bit 7 of the odd bytes, first byte
        // highest, forms delta 15.
        for (int i = 0; i < 10; ++i) d[i] = b[i] & 31;
        for (int k = 0; k < 5; ++k) {
            d[10 + k] = static_cast<unsigned char>(((b[2 * k] >> 5) & 7) << 2 | ((b[2 * k + 1] >> 5) & 3));
        }
        d[15] = 0;
        for (int k = 0; k < 5; ++k) d[15] = static_cast<unsigned char>(d[15] << 1 | (b[2 * k + 1] >> 7));
        break;
    case 6:
        // Each group of three bytes gives its top two bits, first byte highest, to one of deltas
        // 12..15.
        for (int i = 0; i < 12; ++i) d[i] = b[i] & 63;
        for (int k = 0; k < 4; ++k) {
            d[12 + k] = static_cast<unsigned char>(((b[3 * k] >> 6) & 3) << 4 | ((b[3 * k + 1] >> 6) & 3) << 2 |
                                                   ((b[3 * k + 2] >> 6) & 3));
        }
        break;
    case 7:
        // Bit 7 of bytes 0..6 and of bytes 7..13, first byte highest, forms deltas 14 and 15.
        for (int i = 0; i < 14; ++i) d[i] = b[i] & 127;
        d[14] = d[15] = 0;
        for (int i = 0; i < 7; ++i) {
            d[14] = static_cast<unsigned char>(d[14] << 1 | (b[i] >> 7));
            d[15] = static_cast<unsigned char>(d[15] << 1 | (b[7 + i] >> 7));
        }
        break;
    default:
        memset(d, 0, 16);
        break;
    }
}

// Decodes one row of the given mode from its data bytes into 17 values.
void DecodeRow(unsigned char mode, const unsigned char* data, unsigned char val[17]) {
    if (mode == ROW_ZERO) {
        memset(val, 0, 17);
        return;
    }
    if (mode == ROW_FILL) {
        memset(val, data[0], 17);
        return;
    }
    if (mode == ROW_RAW) {
        memcpy(val, data, 17);
        return;
    }
    if (mode == ROW_OFFSET7) {
        const unsigned char base = data[0];
        const unsigned char* b = data + 1;
        // Each 7-bit offset is added to one base byte, and the sums wrap modulo 256.
        for (int i = 0; i < 15; ++i) val[i] = static_cast<unsigned char>(base + (b[i] & 127));
        unsigned char o15 = 0, o16 = 0;
        // The offsets of values 15 and 16 come from bit 7 of bytes 0..6 and 7..13, first byte
        // highest, as in the width-7 delta case.
        for (int i = 0; i < 7; ++i) {
            o15 = static_cast<unsigned char>(o15 << 1 | (b[i] >> 7));
            o16 = static_cast<unsigned char>(o16 << 1 | (b[7 + i] >> 7));
        }
        val[15] = static_cast<unsigned char>(base + o15);
        val[16] = static_cast<unsigned char>(base + o16);
        return;
    }
    const int bits = mode >> 4;
    const int kind = mode & 0x0F;
    unsigned char d[16];
    UnpackDeltas(data + 1, bits, d);
    // Sign bytes follow the packed deltas and are read only for kind 2.
    const unsigned char* signs = data + 1 + 2 * bits;
    val[0] = data[0];
    for (int p = 1; p <= 16; ++p) {
        // Kind 0 always adds, kind 1 always subtracts, and kind 2 takes one sign bit per delta,
        // most significant first; results wrap modulo 256. Example: base 10 with deltas 3 and 5
        // and signs 1 then 0 gives 10, 13, 8.
        bool up = kind == 0;
        if (kind == 2) up = (signs[(p - 1) / 8] >> (7 - (p - 1) % 8)) & 1;
        val[p] = static_cast<unsigned char>(up ? val[p - 1] + d[p - 1] : val[p - 1] - d[p - 1]);
    }
}

}  // namespace

uint32_t ColorTableScrambleKey(uint32_t storedLength) {
    // The key depends only on the stored length, so it is derived again from the length alone and
    // is never stored.
    return storedLength * 0x9E3779B1u + 0x7F4A7C15u;
}

void ColorTableScramble(unsigned char* stored, long storedLength) {
    // The first five bytes stay as they are, so the block count in byte 4 can be read; a length of
    // five or less changes nothing.
    if (!stored || storedLength <= 5) return;
    uint32_t key = ColorTableScrambleKey(static_cast<uint32_t>(storedLength));
    // Each byte is XORed with the key's low byte, and the key then rotates right by one bit; a
    // second call with the same length restores the bytes.
    for (long i = 5; i < storedLength; ++i) {
        stored[i] ^= static_cast<unsigned char>(key & 0xFF);
        key = key >> 1 | key << 31;
    }
}

void Compression::PermutePlane(unsigned char* block, long code) {
    if (!block) return;
    unsigned char t;
    // Cells are indexed 289 * a + 17 * b + c, and each code swaps two axes. The guards visit each
    // pair once, since visiting both orders would swap it back.
    for (int a = 0; a < CT_GRID; ++a) {
        for (int b = 0; b < CT_GRID; ++b) {
            for (int c = 0; c < CT_GRID; ++c) {
                int i, j;
                switch (code) {
                case 1:  // x <-> y
                    if (a >= b) continue;
                    i = 289 * a + 17 * b + c;
                    j = 289 * b + 17 * a + c;
                    break;
                case 2:  // x <-> z
                    if (a >= c) continue;
                    i = 289 * a + 17 * b + c;
                    j = 289 * c + 17 * b + a;
                    break;
                case 3:  // y <-> z
                    if (b >= c) continue;
                    i = 289 * a + 17 * b + c;
                    j = 289 * a + 17 * c + b;
                    break;
                // Any other code, 0 included, leaves the block unchanged.
                default:
                    return;
                }
                t = block[i];
                block[i] = block[j];
                block[j] = t;
            }
        }
    }
}

// Stored bytes sit at the end of buffer and are decoded in place toward its start. Returns the
// number of decoded bytes, or 0 when the input is refused.
long Decompress::deCompressTable(unsigned char* buffer, long decodedLength, long storedLength) {
    const long L = decodedLength;
    const long n = storedLength;
    if (!buffer || L <= 0 || n <= 0 || n > L) return 0;
    unsigned char* S = buffer + (L - n);
    const long base = L - n;

    // A 128-byte table holds 256 values as 4-bit steps, first value in the high nibble of byte 0.
    // Example: bytes 0x21, 0x30 give 2, 3, 6, 6. It is copied out first because the output may
    // overlap it.
    if (n == 128) {
        if (L < 256) return 0;
        unsigned char nibbles[128];
        memcpy(nibbles, S, sizeof nibbles);
        unsigned char v = static_cast<unsigned char>(nibbles[0] >> 4);
        buffer[0] = v;
        for (int i = 1; i < 256; ++i) {
            const unsigned char byte = nibbles[i / 2];
            v = static_cast<unsigned char>(v + ((i & 1) ? (byte & 0x0F) : (byte >> 4)));
            buffer[i] = v;
        }
        return 256;
    }
    // A 256-byte table is returned as it stands, without decoding.
    if (n == 256) return 256;
    if (n <= 5) return 0;

    // The bytes must be restored before any header byte past the fifth is read.
    ColorTableScramble(S, n);

    // The block codes come before the row stream, so take them first: the
    // rows written at the buffer's start may reach them.
    const int blockCount = S[4];
    long pos = blockCount + 5;  // stored position of window[0]
    // At least one row byte must follow the block codes.
    if (pos >= n) return 0;
    unsigned char codes[256];
    memcpy(codes, S + 5, static_cast<size_t>(blockCount));

    // The look-ahead window: stored bytes pos .. pos + 31 (those before n).
    unsigned char window[32];
    memset(window, 0, sizeof window);
    // When fewer than 32 bytes are left, loading runs to the end and the rest of the window stays
    // zero.
    long loaded = (n - pos < 32) ? n : pos + 32;  // stored bytes loaded so far
    memcpy(window, S + pos, static_cast<size_t>(loaded - pos));

    long out = 0;
    long row = 0;
    int repeats = 0;  // rows still to come in the running group
    unsigned char mode = 0;
    unsigned char values[17];

    for (;;) {
        int used = 0;
        // A new group starts here. Bits 2..3 of the mode byte give its count, and 3 means a second
        // byte carries it, so a group holds 1 to 256 rows that share one mode but each carry their
        // own data.
        if (repeats == 0) {
            if (pos >= n) break;
            const unsigned char modeByte = window[0];
            used = 1;
            mode = modeByte & 0xF3;
            int count = (modeByte >> 2) & 3;
            if (count == 3) {
                if (pos + 1 >= n) break;
                count = window[1];
                used = 2;
            }
            repeats = count + 1;
        }
        const int dataLength = RowDataLength(mode);
        if (dataLength < 0) break;                 // unknown mode: refused
        if (pos + used + dataLength > n) break;    // truncated stream
        if (out + 17 > L) break;                   // would write past the table
        DecodeRow(mode, window + used, values);
        used += dataLength;

        // Slide the window past this row's bytes.
        memmove(window, window + used, static_cast<size_t>(32 - used));
        memset(window + 32 - used, 0, static_cast<size_t>(used));
        pos += used;
        const long wanted = (n - pos < 32) ? n : pos + 32;
        if (wanted > loaded) {
            memcpy(window + (loaded - pos), S + loaded, static_cast<size_t>(wanted - loaded));
            loaded = wanted;
        }
        // Never overwrite stored bytes that are not in the window yet.
        if (loaded < n && out + 17 > base + loaded) break;

        memcpy(buffer + out, values, 17);
        out += 17;
        --repeats;
        // After every CT_ROWS_PER_PLANE rows, the finished plane is permuted by its block code.
        // Planes beyond the stored codes get code 0, which leaves them unchanged.
        if (row % CT_ROWS_PER_PLANE == CT_ROWS_PER_PLANE - 1) {
            const long block = row / CT_ROWS_PER_PLANE;
            const long code = block < blockCount ? codes[block] : 0;
            PermutePlane(buffer + CT_PLANE_SIZE * block, code);
        }
        ++row;
        // Decoding stops once every stored byte is used and the running group is complete.
        if (pos >= n && repeats == 0) break;
    }
    return out;
}
