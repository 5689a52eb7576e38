// ColorTableWriter.cpp - colour table files for the engine (see
// ColorTableWriter.h).
#include "ColorTableWriter.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "Decompress.h"

namespace ColorTableWriter {

namespace {

// Stores the low 16 bits of v at out[at] and out[at + 1], low byte first; higher bits are dropped
// and both positions must already exist in out.
void Put16(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<unsigned char>(v);
    out[at + 1] = static_cast<unsigned char>(v >> 8);
}
// Stores v over four bytes starting at out[at], least significant byte first, as Put16 does for
// two.
void Put32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Returns the number of bits needed to hold v: the smallest count with 1 << count above v. For
// example 0 gives 0, 1 gives 1, 5 gives 3, 127 gives 7 and 128 gives 8.
int BitsFor(unsigned v) {
    int bits = 0;
    while ((1u << bits) <= v) ++bits;
    return bits;
}

// Packs 16 values of `bits` bits as the decoder unpacks them.
void PackDeltas(const unsigned char d[16], int bits, unsigned char* b) {
    memset(b, 0, static_cast<size_t>(2 * bits));
    switch (bits) {
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / bits;
        for (int i = 0; i < 16; ++i) b[i / perByte] |= static_cast<unsigned char>(d[i] << (8 - bits * (i % perByte + 1)));
        break;
    }
    case 3:
        // Two 3-bit values share the low six bits of each of the first six bytes, so d[i] must be
        // below 8 or it would overwrite its neighbour.
        for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(d[i] | d[6 + i] << 3);
        for (int k = 0; k < 3; ++k) {
            // Each of d[12] to d[14] is split into two bits in bit positions 6-7 of an even byte
            // and one bit in bit 6 of the next. The three bits of d[15] then go, most significant
            // first, into bit 7 of bytes 1, 3 and 5.
            b[2 * k] |= static_cast<unsigned char>(((d[12 + k] >> 1) & 3) << 6);
            b[2 * k + 1] |= static_cast<unsigned char>((d[12 + k] & 1) << 6);
        }
        b[1] |= static_cast<unsigned char>(((d[15] >> 2) & 1) << 7);
        b[3] |= static_cast<unsigned char>(((d[15] >> 1) & 1) << 7);
        b[5] |= static_cast<unsigned char>((d[15] & 1) << 7);
        break;
    case 5:
        // Bytes 0-9 carry d[0] to d[9] in their low five bits. d[10] to d[14] are split three bits
        // over two, into bits 5-7 of an even byte and bits 5-6 of the odd byte after it. d[15] is
        // spread one bit at a time, most significant first, over bit 7 of the odd bytes.
        for (int i = 0; i < 10; ++i) b[i] = d[i];
        for (int k = 0; k < 5; ++k) {
            b[2 * k] |= static_cast<unsigned char>(((d[10 + k] >> 2) & 7) << 5);
            b[2 * k + 1] |= static_cast<unsigned char>((d[10 + k] & 3) << 5);
            b[2 * k + 1] |= static_cast<unsigned char>(((d[15] >> (4 - k)) & 1) << 7);
        }
        break;
    case 6:
        // Bytes 0-11 hold d[0] to d[11] in their low six bits. Each of d[12] to d[15] is split
        // into two-bit pieces, high piece first, across the top two bits of three consecutive
        // bytes.
        for (int i = 0; i < 12; ++i) b[i] = d[i];
        for (int k = 0; k < 4; ++k) {
            b[3 * k] |= static_cast<unsigned char>(((d[12 + k] >> 4) & 3) << 6);
            b[3 * k + 1] |= static_cast<unsigned char>(((d[12 + k] >> 2) & 3) << 6);
            b[3 * k + 2] |= static_cast<unsigned char>((d[12 + k] & 3) << 6);
        }
        break;
    case 7:
        // Bytes 0-13 hold d[0] to d[13] in their low seven bits. Bit 7 of bytes 0-6 carries d[14],
        // most significant bit first, and bit 7 of bytes 7-13 carries d[15] in the same way.
        for (int i = 0; i < 14; ++i) b[i] = d[i];
        for (int i = 0; i < 7; ++i) {
            b[i] |= static_cast<unsigned char>(((d[14] >> (6 - i)) & 1) << 7);
            b[7 + i] |= static_cast<unsigned char>(((d[15] >> (6 - i)) & 1) << 7);
        }
        break;
    default:
        break;
    }
}

// The cheapest encoding of one row: its mode and data bytes.
void EncodeRow(const unsigned char* v, unsigned char* mode, Bytes& data) {
    data.clear();
    bool zero = true, equal = true;
    for (int p = 0; p < 17; ++p) {
        zero = zero && v[p] == 0;
        equal = equal && v[p] == v[0];
    }
    if (zero) {
        *mode = ROW_ZERO;
        return;
    }
    if (equal) {
        *mode = ROW_FILL;
        data.push_back(v[0]);
        return;
    }
    unsigned char up[16], down[16], small[16];
    unsigned maxUp = 0, maxDown = 0, maxSmall = 0;
    for (int p = 1; p <= 16; ++p) {
        // Deltas wrap modulo 256, so a fall of 1 shows as an up delta of 255. That needs 8 bits,
        // which rules the up mode out for any row that falls anywhere.
        up[p - 1] = static_cast<unsigned char>(v[p] - v[p - 1]);
        down[p - 1] = static_cast<unsigned char>(v[p - 1] - v[p]);
        small[p - 1] = std::min(up[p - 1], down[p - 1]);
        maxUp = std::max<unsigned>(maxUp, up[p - 1]);
        maxDown = std::max<unsigned>(maxDown, down[p - 1]);
        maxSmall = std::max<unsigned>(maxSmall, small[p - 1]);
    }
    const int bitsUp = BitsFor(maxUp), bitsDown = BitsFor(maxDown), bitsSigned = BitsFor(maxSmall);
    // Starting at the raw cost means a mode is taken only if it is strictly shorter than raw. On
    // equal cost the mode considered first keeps the row. For the row 0, 1, ..., 16 the up mode
    // costs 3 and the signed mode 5, while the down deltas of 255 need 8 bits and are never
    // considered, so the up mode wins with 3 bytes.
    int bestCost = 17;
    int choice = 0;  // 0 raw, 1 up, 2 down, 3 signed, 4 offsets
    auto consider = [&](int cost, int which) {
        if (cost < bestCost) {
            bestCost = cost;
            choice = which;
        }
    };
    if (bitsUp <= 7) consider(1 + 2 * bitsUp, 1);
    if (bitsDown <= 7) consider(1 + 2 * bitsDown, 2);
    if (bitsSigned <= 6) consider(3 + 2 * bitsSigned, 3);
    const unsigned char low = *std::min_element(v, v + 17);
    const unsigned char high = *std::max_element(v, v + 17);
    // Offsets of at most 127 fit in seven bits, and 17 of them take 119 of the 120 bits in 15
    // bytes.
    if (high - low <= 127) consider(16, 4);

    if (choice == 0) {
        *mode = ROW_RAW;
        data.assign(v, v + 17);
        return;
    }
    if (choice == 4) {
        *mode = ROW_OFFSET7;
        unsigned char off[17];
        for (int p = 0; p < 17; ++p) off[p] = static_cast<unsigned char>(v[p] - low);
        data.assign(16, 0);
        data[0] = low;
        unsigned char* b = &data[1];
        for (int i = 0; i < 15; ++i) b[i] = off[i];
        // The first 15 offsets fill the low seven bits of b[0] to b[14]. The last two are spread,
        // most significant bit first, over bit 7 of b[0] to b[6] and of b[7] to b[13].
        for (int i = 0; i < 7; ++i) {
            b[i] |= static_cast<unsigned char>(((off[15] >> (6 - i)) & 1) << 7);
            b[7 + i] |= static_cast<unsigned char>(((off[16] >> (6 - i)) & 1) << 7);
        }
        return;
    }
    // Delta modes need at least one bit.
    const int bits = std::max(1, choice == 1 ? bitsUp : choice == 2 ? bitsDown : bitsSigned);
    const unsigned char* d = choice == 1 ? up : choice == 2 ? down : small;
    *mode = static_cast<unsigned char>(16 * bits + (choice - 1));
    data.assign(1 + 2 * bits + (choice == 3 ? 2 : 0), 0);
    data[0] = v[0];
    PackDeltas(d, bits, &data[1]);
    if (choice == 3) {
        // One sign bit per delta, most significant bit first in two bytes after the packed
        // magnitudes. A bit is set where the step rises or stays level.
        for (int p = 0; p < 16; ++p)
            if (up[p] <= down[p]) data[1 + 2 * bits + p / 8] |= static_cast<unsigned char>(0x80 >> (p % 8));
    }
}

// The row stream of a run of rows, in groups of equal modes.
Bytes EncodeRowStream(const unsigned char* rows, size_t count) {
    Bytes stream;
    std::vector<unsigned char> modes(count);
    std::vector<Bytes> datas(count);
    for (size_t r = 0; r < count; ++r) EncodeRow(rows + 17 * r, &modes[r], datas[r]);
    size_t r = 0;
    while (r < count) {
        size_t n = 1;
        while (r + n < count && n < 256 && modes[r + n] == modes[r]) ++n;
        const unsigned repeats = static_cast<unsigned>(n - 1);
        if (repeats <= 2) {
            stream.push_back(static_cast<unsigned char>(modes[r] | repeats << 2));
        } else {
            stream.push_back(static_cast<unsigned char>(modes[r] | 12));
            stream.push_back(static_cast<unsigned char>(repeats));
        }
        for (size_t i = 0; i < n; ++i) stream.insert(stream.end(), datas[r + i].begin(), datas[r + i].end());
        r += n;
    }
    return stream;
}

}  // namespace

Bytes EncodeRows(const Bytes& table) {
    // The table must be a whole number of planes. There may be at most 255 planes, because their
    // count is stored in one byte.
    if (table.empty() || table.size() % CT_PLANE_SIZE != 0) return Bytes();
    const size_t blocks = table.size() / CT_PLANE_SIZE;
    if (blocks > 255) return Bytes();
    Compression permuter;
    Bytes codes, rows;
    for (size_t b = 0; b < blocks; ++b) {
        // Take the axis order that encodes shortest; the decoder applies the
        // same exchange after the plane's last row.
        Bytes best;
        unsigned char bestCode = 0;
        // A fresh copy of the plane is taken for each code, because PermutePlane changes its
        // buffer in place. The smallest row stream wins, and ties keep the lower code.
        for (unsigned char code = 0; code < 4; ++code) {
            Bytes plane(table.begin() + static_cast<long>(b * CT_PLANE_SIZE),
                        table.begin() + static_cast<long>((b + 1) * CT_PLANE_SIZE));
            permuter.PermutePlane(plane.data(), code);
            const size_t size = EncodeRowStream(plane.data(), CT_ROWS_PER_PLANE).size();
            if (best.empty() || size < EncodeRowStream(best.data(), CT_ROWS_PER_PLANE).size()) {
                best = plane;
                bestCode = code;
            }
        }
        codes.push_back(bestCode);
        rows.insert(rows.end(), best.begin(), best.end());
    }
    // The stored form is "ROWS", the plane count, one axis code per plane, and then one row stream
    // over every plane's rows, so a group may run across a plane boundary.
    Bytes stored = {'R', 'O', 'W', 'S', static_cast<unsigned char>(blocks)};
    stored.insert(stored.end(), codes.begin(), codes.end());
    const Bytes stream = EncodeRowStream(rows.data(), rows.size() / 17);
    stored.insert(stored.end(), stream.begin(), stream.end());
    ColorTableScramble(stored.data(), static_cast<long>(stored.size()));

    // The decoder works in place; make sure this stream decodes there.
    if (stored.size() >= table.size()) return Bytes();
    Bytes check(table.size());
    // The stored bytes are placed at the end of a table-sized buffer, where in-place decoding
    // starts. The result must match the table's length and every byte, or the empty result makes
    // Encode keep the table unencoded.
    std::copy(stored.begin(), stored.end(), check.end() - static_cast<long>(stored.size()));
    Decompress decoder;
    if (decoder.deCompressTable(check.data(), static_cast<long>(check.size()), static_cast<long>(stored.size())) !=
            static_cast<long>(table.size()) ||
        check != table)
        return Bytes();
    return stored;
}

Bytes EncodeNibbles(const Bytes& table) {
    // The first entry goes into the high nibble of byte 0. Every later entry must exceed the one
    // before by 0 to 15, counted modulo 256. The identity table, for example, becomes 0x01, 0x11,
    // 0x11, and so on.
    if (table.size() != 256 || table[0] > 15) return Bytes();
    Bytes stored(128, 0);
    stored[0] = static_cast<unsigned char>(table[0] << 4);
    for (int i = 1; i < 256; ++i) {
        const unsigned char delta = static_cast<unsigned char>(table[i] - table[i - 1]);
        if (delta > 15) return Bytes();
        // Odd entries take the low nibble of byte i / 2 and even entries the high nibble of the
        // next byte.
        stored[i / 2] |= (i & 1) ? delta : static_cast<unsigned char>(delta << 4);
    }
    return stored;
}

Bytes Encode(const Bytes& table) {
    // A 256-entry table is only ever tried as nibbles. Any other size is tried as rows, and a
    // table neither encoder accepts is returned as it is.
    if (table.size() == 256) {
        Bytes nibbles = EncodeNibbles(table);
        return nibbles.empty() ? table : nibbles;
    }
    Bytes rows = EncodeRows(table);
    return rows.empty() ? table : rows;
}

Bytes MakeTable(unsigned char letter, bool vivid, bool black) {
    // The 'A' table ignores vivid, so both of its bins hold this identity table.
    if (letter == 'A') {
        // Ink rises with darkness; white reads entry 0.
        Bytes table(256);
        for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
        return table;
    }
    int planes;
    switch (letter) {
    case 'T': planes = 1; break;
    case 'U': planes = 3; break;
    case 'V': planes = 4; break;
    case 'W': planes = 6; break;
    case 'X': planes = 7; break;
    case 'Y': planes = 9; break;
    default: return Bytes();
    }
    // Tables are plane-major. Plane p fills bytes from p * CT_PLANE_SIZE, and within a plane the
    // node index is 289 * i + 17 * j + k.
    Bytes table(static_cast<size_t>(planes) * CT_PLANE_SIZE, 0);
    auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); };
    auto light = [](int v) { return v < 128 ? 2 * v : 255 - 2 * (v - 128); };
    auto dark = [](int v) { return v < 128 ? 0 : 2 * (v - 128) + 1; };
    for (int i = 0; i < CT_GRID; ++i) {
        for (int j = 0; j < CT_GRID; ++j) {
            for (int k = 0; k < CT_GRID; ++k) {
                // Node 0 stands for channel value 255 (no ink).
                const int R = 255 - (i * 255 + 8) / 16, G = 255 - (j * 255 + 8) / 16, B = 255 - (k * 255 + 8) / 16;
                int C = 255 - R, M = 255 - G, Y = 255 - B;
                int K = black ? std::min(C, std::min(M, Y)) : 0;
                if (vivid) {
                    // Vivid adds a quarter of the part of each ink above black. For C = 200 and K
                    // = 100 that gives 225, and values above 255 are clamped when stored.
                    C = C + (C - K) / 4;
                    M = M + (M - K) / 4;
                    Y = Y + (Y - K) / 4;
                }
                const int lum = 255 - (299 * R + 587 * G + 114 * B) / 1000;
                int value[9] = {0};
                switch (planes) {
                case 1: value[0] = lum; break;
                case 3: value[0] = C; value[1] = M; value[2] = Y; break;
                case 4: value[0] = C - K; value[1] = M - K; value[2] = Y - K; value[3] = K; break;
                default:
                    // Dark and light cyan and magenta, yellow, black, and for
                    // the larger sets a light black and spare planes.
                    value[0] = dark(C - K); value[1] = dark(M - K); value[2] = Y - K; value[3] = K;
                    // light climbs to 254 at an input of 127 and falls back to 1 at 255. dark
                    // stays 0 below 128 and then rises from 1 to 255. Planes past value[6] stay
                    // zero.
                    value[4] = light(C - K); value[5] = light(M - K);
                    if (planes >= 7) value[6] = K / 2;
                    break;
                }
                const int node = 289 * i + 17 * j + k;
                for (int p = 0; p < planes; ++p) table[static_cast<size_t>(p) * CT_PLANE_SIZE + node] = clamp(value[p]);
            }
        }
    }
    return table;
}

Bytes BuildLut3(const std::vector<Dimension>& dimensions, const std::vector<Bin>& bins,
                const std::function<int(const unsigned char* letters)>& binFor) {
    const size_t n = dimensions.size();
    size_t sum = 0, product = 1;
    for (const Dimension& d : dimensions) {
        sum += d.values.size();
        product *= d.values.size();
    }
    // With the five standard dimensions, sizes start at 44, types at 49 and values at 54. The 35
    // value letters end at 89, which rounds up to 92 for the offset table. The table's 2720
    // entries then end at 10972, where the bins begin. The header's offsets are 16-bit and each
    // dimension's size is one byte.
    const size_t sizesAt = 44, typesAt = sizesAt + n, valuesAt = typesAt + n;
    const size_t tableAt = (valuesAt + sum + 3) & ~size_t(3);
    size_t binsAt = tableAt + 4 * product;
    Bytes file(binsAt, 0);
    Put32(file, 0, 0x3354554Cu);
    Put16(file, 34, static_cast<uint32_t>(n));
    Put16(file, 36, static_cast<uint32_t>(sizesAt));
    Put16(file, 38, static_cast<uint32_t>(typesAt));
    Put16(file, 40, static_cast<uint32_t>(valuesAt));
    Put16(file, 42, static_cast<uint32_t>(tableAt));
    size_t at = valuesAt;
    for (size_t j = 0; j < n; ++j) {
        file[sizesAt + j] = static_cast<unsigned char>(dimensions[j].values.size());
        file[typesAt + j] = dimensions[j].type;
        for (char c : dimensions[j].values) file[at++] = static_cast<unsigned char>(c);
    }

    // The bins, each with its head: 4 bytes, S, U, D, 4 bytes, K, keys, values.
    std::vector<uint32_t> offsets;
    for (const Bin& bin : bins) {
        offsets.push_back(static_cast<uint32_t>(file.size()));
        // Each record has a 22-byte head. Its first length counts the bytes as stored, and its
        // second counts them once the table is decoded.
        const Bytes stored = bin.raw ? bin.table : Encode(bin.table);
        const uint32_t head = 20 + 2;
        Bytes record(head, 0);
        memcpy(record.data(), "BIN3", 4);
        Put32(record, 4, static_cast<uint32_t>(head + stored.size()));
        Put32(record, 8, static_cast<uint32_t>(head + bin.table.size()));
        Put16(record, 12, head);
        Put16(record, 18, 1);
        record[20] = 'H';
        record[21] = bin.letter;
        record.insert(record.end(), stored.begin(), stored.end());
        file.insert(file.end(), record.begin(), record.end());
    }

    // The bin-offset table, the first dimension varying fastest.
    std::vector<unsigned char> letters(n);
    // Index decomposition: the first dimension varies fastest, so index equals the sum of each
    // letter's position times the product of the sizes before it. A negative bin from binFor is
    // written as all ones, and any other value must index bins.
    for (size_t index = 0; index < product; ++index) {
        size_t rest = index;
        for (size_t j = 0; j < n; ++j) {
            const size_t size = dimensions[j].values.size();
            letters[j] = static_cast<unsigned char>(dimensions[j].values[rest % size]);
            rest /= size;
        }
        const int bin = binFor(letters.data());
        Put32(file, tableAt + 4 * index, bin < 0 ? 0xFFFFFFFFu : offsets[static_cast<size_t>(bin)]);
    }
    return file;
}

Bytes BuildLut2(const std::vector<Bytes>& stored, const std::function<int(const unsigned* indexes)>& binFor) {
    static const unsigned kSizes[5] = {4, 6, 2, 4, 2};
    const unsigned product = 4 * 6 * 2 * 4 * 2;
    // After the length word, the header holds the dimension count, five sizes, 384 offsets and
    // then 384 sizes, which makes headerLength 3096. Offsets count from the end of that header,
    // not from the start of the file.
    const uint32_t headerLength = 4 * (1 + 5 + 2 * product);
    Bytes file(4 + headerLength, 0);
    Put32(file, 0, headerLength);
    Put32(file, 4, 5);
    for (int k = 0; k < 5; ++k) Put32(file, 8 + 4 * k, kSizes[k]);
    std::vector<uint32_t> offsets;
    for (const Bytes& bin : stored) {
        offsets.push_back(static_cast<uint32_t>(file.size() - 4 - headerLength));
        file.insert(file.end(), bin.begin(), bin.end());
    }
    for (unsigned position = 0; position < product; ++position) {
        unsigned indexes[5];
        unsigned rest = position;
        for (int k = 4; k >= 0; --k) {  // the last dimension varies fastest
            indexes[k] = rest % kSizes[k];
            rest /= kSizes[k];
        }
        const int bin = binFor(indexes);
        // Offsets start at byte 28, and the matching size sits 4 * 384 bytes further on. Here the
        // last dimension varies fastest, unlike BuildLut3.
        const size_t word = 4 + 4 * (1 + 5 + position);
        Put32(file, word, bin < 0 ? 0xFFFFFFFFu : offsets[static_cast<size_t>(bin)]);
        Put32(file, word + 4 * product,
              bin < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(stored[static_cast<size_t>(bin)].size()));
    }
    return file;
}

Bytes BuildStandardLut3() {
    // Cartridge sets and the conversion letter of their bins.
    static const char kSets[] = "ABCDFGHIbc";
    // Each set's letter is at the same position as the set. Set s gets bins 2s (natural) and 2s +
    // 1 (vivid), and set 'I' maps to 'W'.
    static const char kLetters[] = "AXXYTUVWUV";
    std::vector<Bin> bins;
    for (int s = 0; kSets[s]; ++s) {
        for (int vivid = 0; vivid < 2; ++vivid) {
            Bin bin;
            bin.letter = static_cast<unsigned char>(kLetters[s]);
            bin.table = MakeTable(bin.letter, vivid != 0);
            // The 256-entry tables: natural ones raw, vivid ones as nibbles.
            bin.raw = bin.letter == 'A' && !vivid;
            bins.push_back(bin);
        }
    }
    // The photo set's tables without black, for the five-ink modes: the
    // photo set on glossy media (media letter 'c') at qualities 2 to 4
    // (letters '1' to '3') prints C, M, Y, c, m only, and black in the
    // table would leave every neutral unprinted.
    const int noBlack = static_cast<int>(bins.size());
    // The two black-free bins come after the 20 set bins, at noBlack and noBlack + 1.
    for (int vivid = 0; vivid < 2; ++vivid) bins.push_back(Bin{MakeTable('W', vivid != 0, false), 'W', false});
    const std::vector<Dimension> dimensions = {
        {'D', kSets}, {'B', "abcdefghijklmnopq"}, {'F', "NV"}, {'A', "0123"}, {'C', "MN"}};
    return BuildLut3(dimensions, bins, [noBlack](const unsigned char* letters) {
        // letters[2] is the 'F' dimension and letters[3] the 'A' dimension. Every other
        // combination takes its bin from the set alone, and the media, quality and 'C' letters do
        // not matter.
        const int vivid = letters[2] == 'V' ? 1 : 0;
        if (letters[0] == 'I' && letters[1] == 'c' && letters[3] >= '1' && letters[3] <= '3') return noBlack + vivid;
        const char* set = strchr(kSets, letters[0]);
        return static_cast<int>((set - kSets) * 2 + vivid);
    });
}

Bytes BuildStandardLut2() {
    // Kinds: 0 one plane (256 entries), 1 and 2 seven planes, 3 nine planes;
    // natural and vivid of each.
    std::vector<Bytes> stored;
    const unsigned char letters[4] = {'A', 'X', 'X', 'Y'};
    for (int kind = 0; kind < 4; ++kind)
        for (int vivid = 0; vivid < 2; ++vivid) stored.push_back(Encode(MakeTable(letters[kind], vivid != 0)));
    // Only the first dimension (4 kinds) and the third (2 variants) choose among the eight bins,
    // stored at kind * 2 + vivid. Kinds 1 and 2 are built from the same table.
    return BuildLut2(stored, [](const unsigned* indexes) {
        return static_cast<int>(indexes[0] * 2 + indexes[2]);
    });
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    // Fails if the file cannot be opened, if the write comes up short, or if closing reports an
    // error. The file is closed on every path after it opens, and an empty buffer skips the write.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

}  // namespace ColorTableWriter
