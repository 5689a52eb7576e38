// CommandDecode.cpp - see CommandDecode.h.
#include "CommandDecode.h"

#include <string.h>

namespace CommandDecode {

namespace {

// The message is optional: with a null error pointer a failure is reported only by the false
// return.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Byte of a 20-byte group that mask bit `bit` (19..0) stands for.
size_t GroupByte(unsigned bit, bool reverse) {
    if (reverse) return bit;
    unsigned n = 19 - bit;  // listing position
    // Forward, each 4-byte word of the group is listed from its last byte down: bit 19 gives n 0
    // and byte 3, bit 16 gives n 3 and byte 0, and bit 15 gives n 4 and byte 7. Reverse maps the
    // bit straight to the byte, so bit 19 is byte 19.
    return (n / 4) * 4 + (3 - n % 4);
}

// Decodes one group at in[pos]; writes the 20 bytes to group (may be null for
// a filler check). Returns false when the input is short.
bool ReadGroup(const uint8_t* in, size_t inLength, size_t& pos, bool reverse, uint8_t* group,
               uint32_t* maskOut) {
    // The second test catches pos past the end, where the unsigned subtraction would wrap to a
    // huge value and pass the first test.
    if (inLength - pos < 3 || pos > inLength) return false;
    // The mask is three bytes, big-endian. Only bits 19..0 take a data byte, so higher bits such
    // as 0x400000 stay in the mask without using input; DecodeGroupMaskFamily4 reads that bit.
    uint32_t mask = (uint32_t(in[pos]) << 16) | (uint32_t(in[pos + 1]) << 8) | in[pos + 2];
    pos += 3;
    if (maskOut) *maskOut = mask;
    // Bytes whose bit is clear stay zero. On a short input the group is left partly filled and pos
    // has already moved.
    if (group) memset(group, 0, 20);
    for (int bit = 19; bit >= 0; --bit) {
        if (!(mask & (1u << bit))) continue;
        if (pos >= inLength) return false;
        if (group) group[GroupByte(unsigned(bit), reverse)] = in[pos];
        ++pos;
    }
    return true;
}

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::AdvancePaper: return "AdvancePaper";
        case Kind::LoadPaper: return "LoadPaper";
        case Kind::EjectPaper: return "EjectPaper";
        case Kind::LoadPaperAndMove: return "LoadPaperAndMove";
        case Kind::EjectAndPick: return "EjectAndPick";
        case Kind::AutoDuplexMove: return "AutoDuplexMove";
        case Kind::PrePosition: return "PrePosition";
        case Kind::PageInformation: return "PageInformation";
        case Kind::PaperInformation: return "PaperInformation";
        case Kind::JobInformation: return "JobInformation";
        case Kind::EndOfJob: return "EndOfJob";
        case Kind::SwathHeader: return "SwathHeader";
        case Kind::Segment: return "Segment";
        case Kind::EndOfSwath: return "EndOfSwath";
        case Kind::RasterStartPage: return "RasterStartPage";
        case Kind::RasterData: return "RasterData";
        case Kind::RasterEndPage: return "RasterEndPage";
        case Kind::DotCounts: return "DotCounts";
        case Kind::RasterPlaneData: return "RasterPlaneData";
    }
    // Reached only for a value outside the named kinds.
    return "?";
}

uint32_t Be16(const std::vector<uint8_t>& b, size_t at) {
    // A field past the end reads as 0, the same as a real zero, so callers that need the field
    // check the size first.
    if (at + 2 > b.size()) return 0;
    return (uint32_t(b[at]) << 8) | b[at + 1];
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    if (at + 2 > b.size()) return 0;
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8);
}

// There is no bounds check here: each caller first makes sure at least eight bytes are left, so
// bytes 4..7 exist.
static uint32_t Be32At(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool ParseCommandStream(const uint8_t* data, size_t length, std::vector<Command>& out,
                        std::string* error) {
    size_t pos = 0;
    // Each pass takes one command and moves pos by its size, which is at least 4 for every kind,
    // so the loop always advances. out is appended to and never cleared, so commands already
    // pushed stay in it when a later one fails.
    while (pos < length) {
        const uint8_t* p = data + pos;
        size_t left = length - pos;
        size_t size = 0;
        Kind kind;
        // Four bytes are needed before the selector bytes are looked at.
        if (left < 4 || p[0] != 0x1B || (p[1] != 0x2A && p[1] != 0x23)) {
            SetError(error, "no command at offset " + std::to_string(pos));
            return false;
        }
        if (p[1] == 0x2A) {
            if (p[2] == 0x07) {
                switch (p[3]) {
                    case 0x03: kind = Kind::AdvancePaper; size = 8; break;
                    case 'c': kind = Kind::LoadPaper; size = 4; break;
                    case 'e': kind = Kind::EjectPaper; size = 4; break;
                    case 'f': kind = Kind::LoadPaperAndMove; size = 8; break;
                    case 'g': kind = Kind::EjectAndPick; size = 8; break;
                    case 'h': kind = Kind::AutoDuplexMove; size = 8; break;
                    case 0x01: kind = Kind::PaperInformation; size = 28; break;
                    default:
                        SetError(error, "unknown paper command at offset " + std::to_string(pos));
                        return false;
                }
            } else if (p[2] == 0x05 && p[3] == 0x07) {
                kind = Kind::PrePosition;
                size = 9;
            } else if (p[2] == 0x05 && p[3] == 0x06) {
                kind = Kind::PageInformation;
                size = 7;
            } else if (p[2] == 0x81 && p[3] == 0x00) {
                kind = Kind::JobInformation;
                size = 86;
            } else if (p[2] == 0x82 && p[3] == 0x00) {
                kind = Kind::EndOfJob;
                size = 8;
            } else if (p[2] == 'T' && p[3] == 0x00) {
                kind = Kind::SwathHeader;
                size = 90;
            } else if (p[2] == 'T' && p[3] == 0x01) {
                kind = Kind::Segment;
                if (left < 8) {
                    SetError(error, "segment header cut short at offset " + std::to_string(pos));
                    return false;
                }
                // The big-endian length at bytes 4..7 counts the whole command, including the
                // 16-byte header that ReadSegment reads.
                size = Be32At(p + 4);
                if (size < 16) {
                    SetError(error, "segment length below 16 at offset " + std::to_string(pos));
                    return false;
                }
            } else if (p[2] == 'T' && p[3] == 0x02) {
                kind = Kind::EndOfSwath;
                size = 8;
            } else {
                SetError(error, "unknown ESC * command at offset " + std::to_string(pos));
                return false;
            }
        } else {
            if (p[2] != 0x01) {
                SetError(error, "unknown ESC # command at offset " + std::to_string(pos));
                return false;
            }
            switch (p[3]) {
                case 0x00: kind = Kind::RasterStartPage; size = 160; break;
                case 0x02: kind = Kind::RasterEndPage; size = 5; break;
                case 0x01:
                case 0x05:
                    kind = p[3] == 0x01 ? Kind::RasterData : Kind::RasterPlaneData;
                    if (left < 8) {
                        SetError(error, "raster header cut short at offset " + std::to_string(pos));
                        return false;
                    }
                    // As with segments, the length covers the header. The minimums 23 and 24 are
                    // the header sizes that ReadRasterData and ReadRasterPlane read.
                    size = Be32At(p + 4);
                    if (size < (p[3] == 0x01 ? 23u : 24u)) {
                        SetError(error, "raster length too small at offset " + std::to_string(pos));
                        return false;
                    }
                    break;
                case 0x03:
                    kind = Kind::DotCounts;
                    // Ten bytes reach the 16-bit count at bytes 8..9. A count of 3 makes the
                    // command 10 + 12 = 22 bytes.
                    if (left < 10) {
                        SetError(error, "dot counts cut short at offset " + std::to_string(pos));
                        return false;
                    }
                    // The length field is not reliable (a single row says 16):
                    // the count of values decides.
                    size = 10 + 4 * size_t((p[8] << 8) | p[9]);
                    break;
                default:
                    SetError(error, "unknown raster command at offset " + std::to_string(pos));
                    return false;
            }
        }
        // Sizes taken from length fields can exceed what is left. A segment claiming 1000 bytes
        // with 200 left fails here, without reading past the input.
        if (size > left) {
            SetError(error, std::string(KindName(kind)) + " cut short at offset " +
                                std::to_string(pos));
            return false;
        }
        // Each command keeps its starting offset and its own copy of its bytes.
        out.push_back(Command{kind, pos, std::vector<uint8_t>(p, p + size)});
        pos += size;
    }
    return true;
}

// Returns the 32-bit big-endian field at bytes 4..7. A 4-byte command such as LoadPaper has no
// such field and gives 0.
uint32_t Distance(const Command& command) { return Be32(command.bytes, 4); }

bool ReadSegment(const Command& command, SegmentView& out) {
    // The size test repeats the parser's minimum, so a Command built elsewhere cannot be indexed
    // past its bytes. Bytes 14 and 15 are not read.
    if (command.kind != Kind::Segment || command.bytes.size() < 16) return false;
    out.id = Be32(command.bytes, 8);
    out.compression = command.bytes[12];
    out.colour = command.bytes[13];
    out.data.assign(command.bytes.begin() + 16, command.bytes.end());
    return true;
}

bool ReadRasterData(const Command& command, RasterDataView& out) {
    const std::vector<uint8_t>& b = command.bytes;
    // The header holds the row at bytes 8..11, the column at 12..13, the row count at 14..15,
    // pixels per row at 16..17, the offsets at 18..21 and the compression at 22. The payload is
    // everything after byte 22.
    if (command.kind != Kind::RasterData || b.size() < 23) return false;
    out.firstRow = Be32(b, 8);
    out.firstColumn = uint16_t(Be16(b, 12));
    out.rows = uint16_t(Be16(b, 14));
    out.pixelsPerRow = uint16_t(Be16(b, 16));
    out.startOffset = uint16_t(Be16(b, 18));
    out.endOffset = uint16_t(Be16(b, 20));
    out.compression = b[22];
    out.payload.assign(b.begin() + 23, b.end());
    return true;
}

bool ReadRasterPlane(const Command& command, RasterPlaneView& out) {
    const std::vector<uint8_t>& b = command.bytes;
    if (command.kind != Kind::RasterPlaneData || b.size() < 24) return false;
    out.firstRow = Be32(b, 8);
    out.firstColumn = uint16_t(Be16(b, 12));
    out.rows = uint16_t(Be16(b, 14));
    out.pixelsPerRow = uint16_t(Be16(b, 16));
    out.firstPixel = uint16_t(Be16(b, 18));
    out.endPixel = uint16_t(Be16(b, 20));
    out.compression = b[22];
    out.planeId = b[23];
    out.dotCounts.clear();
    out.payload.clear();
    // A bare 24-byte header is accepted and leaves both lists empty. Otherwise one 32-bit count
    // per row follows the header: with rows 2 the counts are bytes 24..31 and the payload starts
    // at byte 32.
    if (b.size() == 24) return true;
    size_t countsEnd = 24 + 4 * size_t(out.rows);
    // When this fails, the header fields in out are already filled in.
    if (countsEnd > b.size()) return false;
    for (size_t i = 24; i < countsEnd; i += 4) out.dotCounts.push_back(Be32(b, i));
    out.payload.assign(b.begin() + countsEnd, b.end());
    return true;
}

bool ReadDotCounts(const Command& command, std::vector<uint32_t>& out) {
    const std::vector<uint8_t>& b = command.bytes;
    if (command.kind != Kind::DotCounts || b.size() < 10) return false;
    size_t n = Be16(b, 8);
    // The size must match the count exactly. out is cleared only after both checks, so a failed
    // call leaves it unchanged.
    if (b.size() != 10 + 4 * n) return false;
    out.clear();
    for (size_t i = 0; i < n; ++i) out.push_back(Be32(b, 10 + 4 * i));
    return true;
}

bool ReadRasterStartPage(const Command& command, std::vector<std::pair<uint16_t, uint16_t>>& out) {
    const std::vector<uint8_t>& b = command.bytes;
    if (command.kind != Kind::RasterStartPage || b.size() != 160) return false;
    // Besides having the fixed size, the command's length field must also say 160, and the 16-bit
    // value at bytes 8..9 must be 0x001C.
    if (Be32(b, 4) != 160 || Be16(b, 8) != 0x001C) return false;
    out.clear();
    // Thirty 5-byte entries fill bytes 10..159. Each has a 16-bit first value, a byte that must be
    // 0x02 and a 16-bit second value. A bad middle byte returns false with the earlier pairs
    // already in out.
    for (size_t at = 10; at + 5 <= 160; at += 5) {
        if (b[at + 2] != 0x02) return false;
        out.emplace_back(uint16_t(Be16(b, at)), uint16_t(Be16(b, at + 3)));
    }
    return true;
}

bool DecodeGroupMask(const uint8_t* in, size_t inLength, size_t dataLength, bool reverse,
                     std::vector<uint8_t>& out) {
    out.assign(dataLength, 0);
    // Only whole groups are decoded; the dataLength % 20 bytes left over stay zero.
    size_t groups = dataLength / 20;
    size_t pos = 0;
    for (size_t g = 0; g < groups; ++g) {
        // Reverse places the groups from the end backwards. For dataLength 50, forward starts are
        // 0 and 20 with bytes 40..49 zero; reverse starts are 30 and 10 with bytes 0..9 zero.
        size_t start = reverse ? dataLength - 20 * (g + 1) : 20 * g;
        if (!ReadGroup(in, inLength, pos, reverse, out.data() + start, nullptr)) return false;
    }
    // Filler groups: masks whose present bytes are all zero, up to the end.
    while (pos < inLength) {
        size_t before = pos;
        uint32_t mask = 0;
        if (!ReadGroup(in, inLength, pos, reverse, nullptr, &mask)) return false;
        // The bytes from before+3 up to pos are the filler's present bytes. A filler with mask 0
        // is just its three mask bytes.
        for (size_t i = before + 3; i < pos; ++i)
            if (in[i] != 0) return false;
    }
    // The whole stream, fillers included, must be a multiple of four bytes: groups ending at byte
    // 21 plus one empty filler end at 24 and pass.
    return inLength % 4 == 0;
}

bool DecodeGroupMaskFamily4(const uint8_t* in, size_t inLength, size_t dataLength,
                            size_t unitSize, bool reverse, std::vector<uint8_t>& out) {
    out.assign(dataLength, 0);
    // With no unit size nothing can be decoded, so only an empty input is accepted.
    if (unitSize == 0) return inLength == 0;
    // Within each unit only whole 20-byte groups are decoded. The unit's tail after them, and the
    // data after the last whole unit, stay zero.
    size_t units = dataLength / unitSize;
    size_t perUnit = unitSize / 20;
    size_t pos = 0;
    uint32_t lastMask = 0;
    for (size_t u = 0; u < units; ++u) {
        for (size_t g = 0; g < perUnit; ++g) {
            size_t index = u * perUnit + g;  // group number in sending order
            size_t start;
            if (reverse) {
                // Reverse takes units from the end, and groups from each unit's end. With unitSize
                // 40 and dataLength 100 the starts are 80, 60, 40 and 20, with bytes 0..19 zero;
                // forward gives 0, 20, 40 and 60.
                size_t unitStart = dataLength - unitSize * (u + 1);
                start = unitStart + unitSize - 20 * (g + 1);
            } else {
                start = u * unitSize + 20 * g;
            }
            (void)index;
            if (!ReadGroup(in, inLength, pos, reverse, out.data() + start, &lastMask))
                return false;
        }
    }
    // No filler groups may follow here. The stream may only be padded with zero bytes to a
    // multiple of four, and only when the last group's mask has bit 22 set. With no groups,
    // lastMask and pos stay 0, so only an empty input passes.
    if (pos % 4 != 0) {
        if (!(lastMask & 0x400000)) return false;
        while (pos % 4 != 0) {
            if (pos >= inLength || in[pos] != 0) return false;
            ++pos;
        }
    }
    return pos == inLength;
}

bool DecodeBlockMask(const uint8_t* in, size_t inLength, size_t dataLength, bool reverse,
                     std::vector<uint8_t>& out) {
    out.assign(dataLength, 0);
    if (inLength % 4 != 0) return false;
    size_t words = inLength / 4;
    // In reverse direction the stream read word by word from its end is the
    // forward encoding of the segment read word by word from its end.
    std::vector<uint32_t> stream(words);
    // Words are copied in host byte order and written back the same way, so data bytes reach out
    // unchanged; only the order of whole words is reversed.
    for (size_t i = 0; i < words; ++i) {
        uint32_t w;
        memcpy(&w, in + 4 * i, 4);
        stream[reverse ? words - 1 - i : i] = w;
    }
    // Each block is 30 words, or 120 bytes of output; the leftover dataLength % 120 bytes stay
    // zero.
    size_t blocks = dataLength / 120;
    std::vector<uint32_t> data;
    size_t pos = 0;
    for (size_t b = 0; b < blocks; ++b) {
        if (pos >= words) return false;
        uint32_t maskWord = stream[pos++];
        uint8_t mb[4];
        memcpy(mb, &maskWord, 4);
        // Rebuilding the mask from its bytes reads it as little-endian, whatever the host byte
        // order.
        uint32_t mask = uint32_t(mb[0]) | (uint32_t(mb[1]) << 8) | (uint32_t(mb[2]) << 16) |
                        (uint32_t(mb[3]) << 24);
        // Bit 31 selects the mode. With it set, a set bit gives a zero word and a clear bit reads
        // one: mask 0x80000001 makes word 0 zero and reads 29 words. Without it, a set bit repeats
        // the previous word, but word 0 is always read: mask 0x00000006 reads word 0, repeats it
        // twice, then reads 27 more, 28 words in all.
        bool zeroSuppression = (mask & 0x80000000u) != 0;
        // previous restarts at 0 for each block. Only bits 0..29 and 31 are tested.
        uint32_t previous = 0;
        for (unsigned i = 0; i < 30; ++i) {
            bool bit = (mask & (1u << i)) != 0;
            uint32_t word;
            if (zeroSuppression) {
                if (bit) {
                    word = 0;
                } else {
                    if (pos >= words) return false;
                    word = stream[pos++];
                }
            } else {
                if (i > 0 && bit) {
                    word = previous;
                } else {
                    if (pos >= words) return false;
                    word = stream[pos++];
                }
            }
            data.push_back(word);
            previous = word;
        }
    }
    // Every input word must belong to a block; leftover words fail the decode.
    if (pos != words) return false;
    // data holds the blocks' words in reading order; undo the reversal.
    size_t n = data.size();
    // Reverse writes the words back to front into the end of out: dataLength 250 gives two blocks,
    // 240 bytes starting at byte 10, with bytes 0..9 zero.
    size_t base = reverse ? dataLength - 4 * n : 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t w = data[reverse ? n - 1 - i : i];
        memcpy(out.data() + base + 4 * i, &w, 4);
    }
    return true;
}

// Reads a field value with its extension bytes (255s then a smaller byte).
static bool ReadExtended(const uint8_t* in, size_t inLength, size_t& pos, size_t field,
                         size_t maximum, size_t& value) {
    value = field;
    // A field below its maximum is the value itself. At the maximum, bytes are added until one is
    // below 255: maximum 7, field 7 and bytes 255 then 3 give 265. Input that ends during the
    // extension fails.
    if (field < maximum) return true;
    for (;;) {
        if (pos >= inLength) return false;
        uint8_t b = in[pos++];
        value += b;
        if (b != 255) return true;
    }
}

bool DecodeDeltaRow(const uint8_t* in, size_t inLength, const uint8_t* seed, size_t rowBytes,
                    std::vector<uint8_t>& out) {
    // seed must hold rowBytes bytes. Bytes that no command reaches keep the seed's value, so an
    // empty input returns a copy of the seed.
    out.assign(seed, seed + rowBytes);
    size_t pos = 0;
    size_t at = 0;  // output position
    while (pos < inLength) {
        uint8_t command = in[pos++];
        bool runLength = (command & 0x80) != 0;
        // A run-length command has a 2-bit offset and a 5-bit count; a literal one has a 4-bit
        // offset and a 3-bit count. 0x1A is literal with offset 3 and count field 2: skip three
        // seed bytes, then copy three literal bytes. 0x84 is run-length with offset 0 and count
        // field 4.
        size_t offsetField = runLength ? (command >> 5) & 0x03 : (command >> 3) & 0x0F;
        size_t countField = runLength ? command & 0x1F : command & 0x07;
        size_t offset, count;
        if (!ReadExtended(in, inLength, pos, offsetField, runLength ? 3 : 15, offset)) return false;
        if (!ReadExtended(in, inLength, pos, countField, runLength ? 31 : 7, count)) return false;
        // The stored count is one less than the number of bytes written.
        count += 1;
        // The offset counts from where the previous command stopped. The first test runs first, so
        // the subtraction in the second cannot wrap; at never exceeds rowBytes.
        if (offset > rowBytes - at || count > rowBytes - at - offset) return false;
        at += offset;  // unchanged bytes stay the seed's
        if (!runLength) {
            if (count > inLength - pos) return false;
            memcpy(out.data() + at, in + pos, count);
            pos += count;
            at += count;
        } else {
            size_t written = 0;
            while (written < count) {
                // Runs are (repeat minus one, value) pairs that must add up exactly to count. For
                // count 5, the pairs (2, 0xAA) and (1, 0xBB) write three 0xAA bytes then two 0xBB
                // bytes; a run that overshoots fails.
                if (inLength - pos < 2) return false;
                size_t repeat = size_t(in[pos]) + 1;
                uint8_t value = in[pos + 1];
                pos += 2;
                if (repeat > count - written) return false;
                memset(out.data() + at, value, repeat);
                at += repeat;
                written += repeat;
            }
        }
    }
    return true;
}

bool DecodeDeltaRowBand(const uint8_t* in, size_t inLength, std::vector<uint8_t>& seed,
                        size_t rowCount, std::vector<std::vector<uint8_t>>& rows) {
    rows.clear();
    // Since each row uses at least its two length bytes, rows never grows past this capacity.
    rows.reserve(rowCount < inLength / 2 ? rowCount : inLength / 2);  // two length bytes a row at least
    // Each row is decoded against the row before it (the seed for the
    // first); a row of length 0 repeats it, so the seed after the band is
    // always its last row.
    const size_t rowBytes = seed.size();
    const uint8_t* before = seed.data();
    // The seed goes on to the last row decoded, also when the band fails.
    auto end = [&](bool ok) {
        // With no row decoded, the seed is left as it was.
        if (!rows.empty()) seed = rows.back();
        return ok;
    };
    size_t pos = 0;
    for (size_t r = 0; r < rowCount; ++r) {
        // Each row starts with a 16-bit big-endian length of its delta bytes; a length of 0
        // decodes to a copy of the row before.
        if (inLength - pos < 2 || pos > inLength) return end(false);
        size_t length = (size_t(in[pos]) << 8) | in[pos + 1];
        pos += 2;
        if (length > inLength - pos) return end(false);
        std::vector<uint8_t> row;
        if (!DecodeDeltaRow(in + pos, length, before, rowBytes, row)) return end(false);
        rows.push_back(std::move(row));
        pos += length;
        before = rows.back().data();
    }
    // Bytes left after the last row make the band fail, but its rows stay in rows and the seed
    // still moves to the last one.
    return end(pos == inLength);
}

}  // namespace CommandDecode
