// The printer's side of the wire: NPA packets as the printer reads and
// writes them, the wrapped print-data packets it receives, and the
// acknowledgements and alerts it sends.
//
// This is the emulator's own reading of the byte layouts, kept apart from
// the driver's protocol and transport code on purpose: a fault in the
// driver's packet code then shows as a disagreement in an emulator test
// instead of being repeated on both sides of the wire.
//
// NPA packet (numbers big-endian):
//   0 start byte 0xA5, 1-2 length (every byte after the length field),
//   3 flag, 4.. identifier (1-4 bytes, the fewest that hold its value),
//   then the data.
// Wrapped print data (flag 0x10, identifier 0x01):
//   5 0x03 (0x83: a new sequence), 6-9 sequence number, 10 repeat count R,
//   11 pad count P, P zero bytes, the data, R copies of the sequence number.
#ifndef VEXA_EMULATOR_NPA_WIRE_H
#define VEXA_EMULATOR_NPA_WIRE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

namespace wire {

const uint8_t kStart = 0xA5;
const uint8_t kFlagCommand = 0x50;     // commands, and the printer's replies
const uint8_t kFlagContinued = 0x20;   // the reply or alert goes on in the next packet
const uint8_t kFlagWrapped = 0x10;     // wrapped print data
const uint8_t kFlagAlert = 0x40;       // the printer's alerts
const uint32_t kIdPrintData = 0x01;
const size_t kHeaderSize = 4;          // start byte, length, flag
const size_t kMaxLength = 0xFFFF;      // the 16-bit length field
const size_t kWrappedHeaderSize = 12;
const size_t kAcknowledgementSize = 9;

// The identifier table: index 1-27 to identifier (0 for another index), and
// the index of an identifier (0 when it is not in the table).
uint32_t Identifier(int index);
int IndexOf(uint32_t id);

// The identifier's length on the wire: the bytes up to its highest nonzero
// one, at least 1.
size_t IdLength(uint32_t id);

// One packet. Data that would not fit the length field is cut to fit.
Bytes Packet(uint8_t flag, uint32_t id, const uint8_t* data, size_t size);
inline Bytes Packet(uint8_t flag, uint32_t id, const Bytes& data) { return Packet(flag, id, data.data(), data.size()); }

// A reply or alert sent in parts, cut at the given data offsets (increasing;
// offsets at or past the end of the data are ignored). The first part is
// the whole header with flag | 0x20; every later part is read by dropping
// its first 5 bytes (start byte, length, flag and one identifier byte), so it
// carries the identifier's first byte (which also tells a receiver whether
// it continues a reply or an alert) and then its share of the data. Every
// part but the last has 0x20 set.
Bytes ContinuedPackets(uint8_t flag, uint32_t id, const Bytes& data, const std::vector<size_t>& cuts);

// The answer to wrapped packet `sequence`: A5 00 06 FLAG 01 and the sequence
// number; FLAG 0x80 refuses the packet, 0 accepts it.
Bytes Acknowledgement(uint32_t sequence, bool refuse);
// The busy alert: A5 00 05 40 FF 80 00 00.
Bytes BusyAlert();
// A device status alert (identifier 0xF07301, flag 0x40): 20 data bytes,
// the 16-bit status at data bytes 15-16.
Bytes DsaAlert(unsigned status);

// A command as read from one whole packet (raw holds exactly length + 3
// bytes). The identifier is matched against the table with 1, 2, 3, then 4
// bytes, the first match winning.
struct ParsedCommand {
    uint32_t id = 0;           // 0: no table identifier matched
    int index = 0;
    size_t idLength = 0;
    uint8_t flag = 0;
    size_t dataOffset = 0;     // data: raw[dataOffset..]
    size_t dataSize = 0;
};
// False when the packet is shorter than a header with one identifier byte,
// or no table identifier matches (then id and index are 0).
bool ParseCommand(const uint8_t* raw, size_t size, ParsedCommand* out);

// Whether a whole packet is wrapped print data (flag 0x10, identifier 0x01).
bool IsWrapped(const uint8_t* raw, size_t size);

// A wrapped packet as read from one whole packet.
struct ParsedWrapped {
    uint32_t sequence = 0;
    bool resync = false;       // 0x83 in byte 5
    size_t repeat = 0;
    size_t pad = 0;
    size_t dataOffset = 0;     // data: raw[dataOffset..dataOffset + dataSize)
    size_t dataSize = 0;
    bool padded = false;       // the whole packet is a multiple of 4 bytes with P as the layout gives it
    std::vector<std::string> faults;   // layout faults found
};
// False when the layout cannot be read at all (shorter than its header, or
// padding and repeats that do not fit); else true with faults listing what
// is wrong (byte 5, nonzero padding, a sequence copy that differs).
bool ParseWrapped(const uint8_t* raw, size_t size, ParsedWrapped* out);

// A wrapped packet as the transport lays it out, for tests and generated
// streams: padding to a whole word when pad is set.
Bytes Wrapped(uint32_t sequence, bool resync, uint8_t repeat, bool pad, const uint8_t* data, size_t size);

} // namespace wire
} // namespace emu

#endif
