// CRDRECompress.cpp - see CRDRECompress.h.
#include "CRDRECompress.h"

#include <string.h>

#include <new>

namespace {

// Writes an extension value: 255s while they fit, then the remainder.
uint32_t PutExtension(uint8_t* out, uint32_t value) {
    uint32_t n = 0;
    while (value >= 255) {
        out[n++] = 255;
        value -= 255;
    }
    out[n++] = uint8_t(value);
    return n;
}

uint32_t ExtensionSize(uint32_t value) { return value / 255 + 1; }

// Rows are compared and scanned eight bytes at a time where the byte order
// lets the lowest-addressed byte of a word be found from its low bits.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWords = true;
#else
constexpr bool kWords = false;
#endif

inline uint64_t Word(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The high bit of every nonzero byte of x.
inline uint64_t NonzeroBytes(uint64_t x) { return (((x & kLow7) + kLow7) | x) & kHigh; }

// From `from` on, the first i where a[i] and b[i] differ (EQUAL: the scan
// passes equal bytes) or are equal (!EQUAL: it passes different ones); n
// when there is none.
template <bool EQUAL>
uint32_t Scan(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t n) {
    uint32_t i = from;
    if (kWords) {
        for (; n - i >= 8; i += 8) {
            const uint64_t x = Word(a + i) ^ Word(b + i);
            // Bytes that stop the scan: different ones, or equal ones.
            const uint64_t stop = EQUAL ? x : ~NonzeroBytes(x) & kHigh;
            if (stop != 0) return i + static_cast<uint32_t>(__builtin_ctzll(stop) >> 3);
        }
    }
    while (i < n && (a[i] == b[i]) == EQUAL) ++i;
    return i;
}

// Positions j in [0, length - 1) where data[j] != data[j + 1]. Every such
// position starts a new run, so a run-length form has at least this many
// plus one (value, repeat) pairs.
uint32_t ValueChanges(const uint8_t* data, uint32_t length) {
    uint32_t changes = 0, j = 0;
    if (kWords)
        for (; length - j >= 9; j += 8)
            // One per nonzero byte, summed into the top byte by the multiply.
            changes += static_cast<uint32_t>(((NonzeroBytes(Word(data + j) ^ Word(data + j + 1)) >> 7) *
                                              0x0101010101010101ull) >> 56);
    for (; j + 1 < length; ++j) changes += data[j] != data[j + 1];
    return changes;
}

}  // namespace

CRDRECompress::CRDRECompress()
    : m_pbOutput(nullptr),
      m_b4Capacity(0),
      m_b4BufferSize(0),
      m_b4OutputLength(0),
      m_pbSeed(nullptr),
      m_b4SeedLength(0),
      m_fOwnsSeed(0) {}

CRDRECompress::~CRDRECompress() {
    delete[] m_pbOutput;
    ReleaseSeed();
}

uint32_t CRDRECompress::MaxEncodedRow(uint32_t rowBytes) {
    // The fallback: command byte, count extension, the row.
    uint32_t fallback = 1 + (rowBytes > 8 ? ExtensionSize(rowBytes - 8) : 0) + rowBytes;
    uint32_t strings = rowBytes + 16;
    return fallback > strings ? fallback : strings;
}

uint32_t CRDRECompress::Initialize(uint32_t rowBytes) {
    delete[] m_pbOutput;
    m_pbOutput = nullptr;
    m_b4OutputLength = 0;
    m_b4Capacity = m_b4BufferSize = 0;
    if (rowBytes > MAX_ROW_BYTES) return 0;
    m_b4Capacity = rowBytes + 16;
    // The strings stop at rowBytes + 16 bytes, but the whole-row fallback of a
    // long row needs more (one extension byte per 255 bytes of count).
    m_b4BufferSize = MaxEncodedRow(rowBytes) + 1;
    m_pbOutput = new (std::nothrow) uint8_t[m_b4BufferSize];
    if (!m_pbOutput) {
        m_b4Capacity = m_b4BufferSize = 0;
        return 0;
    }
    return 1;
}

void CRDRECompress::ReleaseSeed() {
    if (m_fOwnsSeed) delete[] m_pbSeed;
    m_pbSeed = nullptr;
    m_b4SeedLength = 0;
    m_fOwnsSeed = 0;
}

void CRDRECompress::SetSeedRowPointer(uint8_t* seed, uint32_t length) {
    ReleaseSeed();
    m_pbSeed = seed;
    m_b4SeedLength = seed ? length : 0;
}

void CRDRECompress::ZeroSeedRow() {
    if (!m_pbSeed && m_b4Capacity >= 16) {
        uint32_t length = m_b4Capacity - 16;
        m_pbSeed = new (std::nothrow) uint8_t[length ? length : 1];
        if (!m_pbSeed) return;
        m_b4SeedLength = length;
        m_fOwnsSeed = 1;
    }
    if (m_pbSeed) memset(m_pbSeed, 0, m_b4SeedLength);
}

// Appends one string; 0 when it does not fit within the capacity.
uint32_t CRDRECompress::WriteString(uint32_t offset, const uint8_t* data, uint32_t length,
                                    uint32_t runLength) {
    // Run-length form of the data first, when asked and when it pays: at
    // most `length` bytes of pairs. Rows of dots mostly change value from
    // byte to byte, which the count of changes tells without walking the runs.
    uint32_t pairsLength = 0;
    bool useRun = false;
    if (runLength && 2 * (static_cast<uint64_t>(ValueChanges(data, length)) + 1) <= length) {
        uint32_t i = 0;
        while (i < length && pairsLength <= length) {
            uint32_t j = i + 1;
            while (j < length && data[j] == data[i] && j - i < 256) ++j;
            pairsLength += 2;
            i = j;
        }
        useRun = pairsLength <= length;
    }
    uint32_t offsetMax = useRun ? 3 : 15;
    uint32_t countMax = useRun ? 31 : 7;
    uint32_t count = length - 1;
    uint32_t offsetField = offset < offsetMax ? offset : offsetMax;
    uint32_t countField = count < countMax ? count : countMax;
    uint32_t headerSize = 1 + (offset >= offsetMax ? ExtensionSize(offset - offsetMax) : 0) +
                          (count >= countMax ? ExtensionSize(count - countMax) : 0);
    uint32_t total = headerSize + (useRun ? pairsLength : length);
    if (m_b4OutputLength + total >= m_b4Capacity || total > m_b4BufferSize) return 0;

    uint8_t* out = m_pbOutput + m_b4OutputLength;
    uint32_t n = 0;
    out[n++] = useRun ? uint8_t(0x80 | (offsetField << 5) | countField)
                      : uint8_t((offsetField << 3) | countField);
    if (offset >= offsetMax) n += PutExtension(out + n, offset - offsetMax);
    if (count >= countMax) n += PutExtension(out + n, count - countMax);
    if (useRun) {
        uint32_t i = 0;
        while (i < length) {
            uint32_t j = i + 1;
            while (j < length && data[j] == data[i] && j - i < 256) ++j;
            out[n++] = uint8_t(j - i - 1);
            out[n++] = data[i];
            i = j;
        }
    } else {
        memcpy(out + n, data, length);
        n += length;
    }
    m_b4OutputLength += n;
    return 1;
}

void CRDRECompress::WriteFallback(const uint8_t* row, uint32_t rowBytes) {
    m_b4OutputLength = 0;
    if (rowBytes == 0) return;
    uint32_t count = rowBytes - 1;
    uint8_t* out = m_pbOutput;
    uint32_t n = 0;
    out[n++] = uint8_t(count < 7 ? count : 7);
    if (count >= 7) n += PutExtension(out + n, count - 7);
    memcpy(out + n, row, rowBytes);
    m_b4OutputLength = n + rowBytes;
}

uint32_t CRDRECompress::DoCRDREncoding(const uint8_t* seed, const uint8_t* row, uint32_t rowBytes,
                                       uint32_t runLength, uint32_t* outputLength,
                                       uint8_t** output) {
    if (outputLength) *outputLength = 0;
    if (output) *output = m_pbOutput;
    if (!seed || !row || !m_pbOutput || rowBytes + 16 > m_b4Capacity) return 0;
    m_b4OutputLength = 0;
    uint32_t lastEnd = 0;
    uint32_t i = 0;
    uint32_t ok = 1;
    for (;;) {
        i = Scan<true>(row, seed, i, rowBytes);  // the unchanged bytes
        if (i >= rowBytes) break;
        const uint32_t j = Scan<false>(row, seed, i + 1, rowBytes);  // the changed ones
        if (!WriteString(i - lastEnd, row + i, j - i, runLength)) {
            WriteFallback(row, rowBytes);
            ok = 0;
            break;
        }
        lastEnd = j;
        i = j;
    }
    if (outputLength) *outputLength = m_b4OutputLength;
    return ok;
}

uint32_t CRDRECompress::CompressRasterDataBand(const uint8_t* rows, uint32_t rowBytes,
                                               uint32_t rowCount, uint8_t* output,
                                               uint32_t capacity, uint8_t** outputEnd,
                                               uint32_t runLength) {
    if (outputEnd) *outputEnd = output;
    if (!rows || !output || !m_pbSeed || m_b4SeedLength < rowBytes) return 0;
    uint32_t written = 0;
    for (uint32_t r = 0; r < rowCount; ++r) {
        const uint8_t* row = rows + size_t(r) * rowBytes;
        uint32_t length = 0;
        uint8_t* encoded = nullptr;
        DoCRDREncoding(m_pbSeed, row, rowBytes, runLength, &length, &encoded);
        if (!encoded || length > 0xFFFF || capacity - written < 2 + length) return 0;
        output[written++] = uint8_t(length >> 8);
        output[written++] = uint8_t(length);
        memcpy(output + written, encoded, length);
        written += length;
        if (length != 0) memcpy(m_pbSeed, row, rowBytes);
    }
    if (outputEnd) *outputEnd = output + written;
    return 1;
}

uint32_t CRDRECompress::Method9Decompress(const uint8_t* input, uint32_t inputLength,
                                          uint8_t* output, uint32_t outputLength,
                                          const uint8_t* seed) {
    if (!output || !seed || (!input && inputLength)) return 0;
    memcpy(output, seed, outputLength);
    uint32_t pos = 0, at = 0;
    auto readExtended = [&](uint32_t field, uint32_t maximum, uint32_t& value) {
        value = field;
        if (field < maximum) return true;
        for (;;) {
            if (pos >= inputLength) return false;
            uint8_t b = input[pos++];
            value += b;
            if (b != 255) return true;
        }
    };
    while (pos < inputLength) {
        uint8_t command = input[pos++];
        bool run = (command & 0x80) != 0;
        uint32_t offset, count;
        if (!readExtended(run ? (command >> 5) & 3 : (command >> 3) & 15, run ? 3 : 15, offset))
            return 0;
        if (!readExtended(run ? command & 31 : command & 7, run ? 31 : 7, count)) return 0;
        count += 1;
        if (offset > outputLength - at || count > outputLength - at - offset) return 0;
        at += offset;
        if (!run) {
            if (count > inputLength - pos) return 0;
            memcpy(output + at, input + pos, count);
            pos += count;
            at += count;
        } else {
            uint32_t done = 0;
            while (done < count) {
                if (inputLength - pos < 2) return 0;
                uint32_t repeat = uint32_t(input[pos]) + 1;
                if (repeat > count - done) return 0;
                memset(output + at, input[pos + 1], repeat);
                pos += 2;
                at += repeat;
                done += repeat;
            }
        }
    }
    return 1;
}
