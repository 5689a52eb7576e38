/*
 * Builds and reads the printer's side of NPA packets. Packet and ContinuedPackets (and DsaAlert,
 * through Packet) write the 4-byte header through PutHeader, then the identifier's significant
 * bytes, then the data. The parsers take one whole packet and return offsets into it. Identifiers
 * are matched only against the table, which is searched linearly. Wrapped and ParseWrapped share
 * one padding formula, so a packet built with pad set reads back as padded.
 */
#include "NpaWire.h"

#include <algorithm>

namespace emu {
namespace wire {

namespace {

// Index 1-27 (entry 0 unused), in the order of the table.
const uint32_t kTable[] = {
    0,
    0x304,      0xE0820203, 0xFF0100,   0xF07301,   0xFF800000, 0x01,       0x500,
    0x501,      0x502,      0xE07301,   0xE07302,   0xE0810001, 0xE0810002, 0xE0810003,
    0xE0810004, 0xE0810011, 0xE0810020, 0xE0810021, 0xE0810022, 0xE08100F0, 0xE08100FF,
    0xE0820201, 0xE0820202, 0xE0820301, 0xE0830001, 0xE0810023, 0xE0810005,
};
const int kTableSize = 27;

void PutBe32(Bytes& out, uint32_t v)
{
    // Byte by byte: GCC's -O3 -Warray-bounds misreads the growth of a
    // short vector by an inserted range as an overrun.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Header and identifier of a packet whose identifier is written in
// idLength bytes (its low bytes, most significant first) and whose data is
// dataSize bytes.
void PutHeader(Bytes& out, uint8_t flag, uint32_t id, size_t idLength, size_t dataSize)
{
    // The length counts the flag, the identifier and the data, so the packet is length + 3 bytes:
    // a 2-byte identifier with 3 data bytes gives length 6 and 9 bytes in all.
    const size_t length = idLength + dataSize + 1;
    out.insert(out.end(), {kStart, uint8_t(length >> 8), uint8_t(length), flag});
    for (size_t i = idLength; i-- > 0;)
        out.push_back(uint8_t(id >> (8 * i)));
}

} // namespace

uint32_t Identifier(int index) { return index >= 1 && index <= kTableSize ? kTable[index] : 0; }

int IndexOf(uint32_t id)
{
    for (int i = 1; i <= kTableSize; ++i)
        if (kTable[i] == id)
            return i;
    return 0;
}

size_t IdLength(uint32_t id)
{
    size_t n = 1;
    // Capped at 4, the bytes of a uint32_t. Values below 0x100, 0 included, take 1 byte; 0x304
    // takes 2.
    while (n < 4 && (id >> (8 * n)) != 0)
        ++n;
    return n;
}

Bytes Packet(uint8_t flag, uint32_t id, const uint8_t* data, size_t size)
{
    const size_t idLength = IdLength(id);
    // Keeps idLength + size + 1 within the 16-bit length field: a 3-byte identifier leaves at most
    // 65531 data bytes.
    size = std::min(size, kMaxLength - 1 - idLength);
    Bytes out;
    out.reserve(kHeaderSize + idLength + size);
    PutHeader(out, flag, id, idLength, size);
    out.insert(out.end(), data, data + size);
    return out;
}

Bytes ContinuedPackets(uint8_t flag, uint32_t id, const Bytes& data, const std::vector<size_t>& cuts)
{
    // A cut is kept only when it is past the last kept bound and inside the data, so duplicate,
    // unordered or zero cuts never make empty parts.
    std::vector<size_t> bounds{0};
    for (size_t cut : cuts)
        if (cut > bounds.back() && cut < data.size())
            bounds.push_back(cut);
    bounds.push_back(data.size());
    const size_t idLength = IdLength(id);
    const uint32_t firstIdByte = id >> (8 * (idLength - 1));
    Bytes out;
    // E.g. id 0x123456, 10 data bytes, cuts {4} give bounds {0,4,10}. Part 0 is flag | 0x20, the 3
    // identifier bytes and 4 data bytes; part 1 is flag, 0x12 and the last 6 bytes. Both have
    // length 8.
    for (size_t part = 0; part + 1 < bounds.size(); ++part) {
        const bool last = part + 2 == bounds.size();
        const uint8_t partFlag = last ? flag : uint8_t(flag | kFlagContinued);
        const size_t size = std::min(bounds[part + 1] - bounds[part], kMaxLength - 1 - idLength);
        if (part == 0)
            PutHeader(out, partFlag, id, idLength, size);
        else
            PutHeader(out, partFlag, firstIdByte, 1, size);
        out.insert(out.end(), data.begin() + long(bounds[part]), data.begin() + long(bounds[part] + size));
    }
    return out;
}

Bytes Acknowledgement(uint32_t sequence, bool refuse)
{
    Bytes out{kStart, 0x00, 0x06, uint8_t(refuse ? 0x80 : 0x00), 0x01};
    PutBe32(out, sequence);
    return out;
}

Bytes BusyAlert() { return {kStart, 0x00, 0x05, kFlagAlert, 0xFF, 0x80, 0x00, 0x00}; }

Bytes DsaAlert(unsigned status)
{
    Bytes data(20, 0);
    data[15] = uint8_t(status >> 8);
    data[16] = uint8_t(status);
    return Packet(kFlagAlert, 0xF07301, data);
}

bool ParseCommand(const uint8_t* raw, size_t size, ParsedCommand* out)
{
    *out = ParsedCommand();
    // The flag is set even when the packet is too short for an identifier and false is returned.
    if (size >= kHeaderSize)
        out->flag = raw[3];
    if (size < kHeaderSize + 1)
        return false;
    uint32_t value = 0;
    // Widens the identifier one byte at a time and stops at the first table match, so a shorter
    // listed identifier wins over a longer one that shares its leading bytes. The length field at
    // bytes 1-2 is not checked against size.
    for (size_t n = 1; n <= 4 && kHeaderSize + n <= size; ++n) {
        value = value << 8 | raw[kHeaderSize + n - 1];
        const int index = IndexOf(value);
        if (index != 0) {
            out->id = value;
            out->index = index;
            out->idLength = n;
            out->dataOffset = kHeaderSize + n;
            out->dataSize = size - out->dataOffset;
            return true;
        }
    }
    return false;
}

bool IsWrapped(const uint8_t* raw, size_t size)
{
    return size > kHeaderSize && raw[3] == kFlagWrapped && raw[4] == kIdPrintData;
}

bool ParseWrapped(const uint8_t* raw, size_t size, ParsedWrapped* out)
{
    *out = ParsedWrapped();
    if (size < kWrappedHeaderSize)
        return false;
    out->sequence = Be32(raw + 6);
    out->resync = raw[5] == 0x83;
    out->repeat = raw[10];
    out->pad = raw[11];
    // Rejects a pad over 3, or padding and copies that overrun the packet, so the unsigned
    // dataSize below cannot wrap.
    if (out->pad > 3 || kWrappedHeaderSize + out->pad + 4 * out->repeat > size)
        return false;
    out->dataOffset = kWrappedHeaderSize + out->pad;
    out->dataSize = size - kWrappedHeaderSize - out->pad - 4 * out->repeat;
    if (raw[5] != 0x03 && raw[5] != 0x83) {
        static const char kHex[] = "0123456789ABCDEF";
        out->faults.push_back(std::string("byte 5 is 0x") + kHex[raw[5] >> 4] + kHex[raw[5] & 15]);
    }
    for (size_t i = 0; i < out->pad; ++i)
        if (raw[kWrappedHeaderSize + i] != 0) {
            out->faults.push_back("padding is not zero");
            break;
        }
    const uint8_t* copies = raw + out->dataOffset + out->dataSize;
    for (size_t i = 0; i < out->repeat; ++i)
        if (Be32(copies + 4 * i) != out->sequence) {
            out->faults.push_back("sequence copy " + std::to_string(i) + " differs");
            break;
        }
    // The packet must be whole 4-byte words with the pad Wrapped would choose: 5 data bytes and R
    // = 1 give 12 + 5 + 4 = 21, so P must be 3.
    out->padded = size % 4 == 0 &&
                  out->pad == (4 - (kWrappedHeaderSize + out->dataSize + 4 * out->repeat) % 4) % 4;
    return true;
}

Bytes Wrapped(uint32_t sequence, bool resync, uint8_t repeat, bool pad, const uint8_t* data, size_t size)
{
    const size_t padCount = pad ? (4 - (kWrappedHeaderSize + size + 4 * size_t(repeat)) % 4) % 4 : 0;
    const size_t total = kWrappedHeaderSize + padCount + size + 4 * size_t(repeat);
    Bytes out{kStart, uint8_t((total - 3) >> 8), uint8_t(total - 3), kFlagWrapped, uint8_t(kIdPrintData),
              uint8_t(resync ? 0x83 : 0x03)};
    out.reserve(total);
    PutBe32(out, sequence);
    out.push_back(repeat);
    out.push_back(uint8_t(padCount));
    out.insert(out.end(), padCount, 0);
    out.insert(out.end(), data, data + size);
    for (size_t i = 0; i < repeat; ++i)
        PutBe32(out, sequence);
    return out;
}

} // namespace wire
} // namespace emu
