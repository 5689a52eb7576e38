// The emulator's own wire code against literal bytes of the packet layouts.
#include "NpaWire.h"
#include "PrinterEmulator.h"

#include <gtest/gtest.h>

namespace {

using emu::Bytes;
namespace wire = emu::wire;

// How a receiver joins a reply or alert sent in parts: the first part
// whole; each later one without its first 5 bytes (start byte, length, flag,
// one identifier byte); the length rewritten and bit 0x20 cleared at the
// last part. Returns the joined packets.
std::vector<Bytes> Join(const Bytes& stream)
{
    // out collects the finished packets; joined holds the parts of the packet still being joined,
    // and is empty between packets.
    std::vector<Bytes> out;
    Bytes joined;
    // Each part starts with the start byte and a big-endian two-byte length that counts the bytes
    // after those three, so a part is length + 3 bytes long: A5 00 06 … is 9 bytes.
    for (size_t at = 0; at + 3 <= stream.size();) {
        const size_t size = (size_t(stream[at + 1]) << 8 | stream[at + 2]) + 3;
        EXPECT_LE(at + size, stream.size());
        // The EXPECT records a part that runs past the stream; the break keeps the slice below
        // from reading beyond it.
        if (at + size > stream.size())
            break;
        const Bytes part(stream.begin() + long(at), stream.begin() + long(at + size));
        at += size;
        if (joined.empty())
            joined = part;
        else
            joined.insert(joined.end(), part.begin() + 5, part.end());
        // Flag bit 0x20 set means more parts follow. For the three-part reply in
        // BuildsPacketsByteForByte, the parts give 11 + 4 + 3 = 18 bytes, so the length becomes 00
        // 0F and flag 0x70 becomes 0x50, exactly Packet(0x50, 0xE08100FF, data).
        if ((part[3] & 0x20) == 0) {
            joined[1] = uint8_t((joined.size() - 3) >> 8);
            joined[2] = uint8_t(joined.size() - 3);
            joined[3] &= uint8_t(~0x20);
            out.push_back(joined);
            joined.clear();
        }
    }
    // A stream whose last part still has 0x20 set leaves joined non-empty.
    EXPECT_TRUE(joined.empty()) << "a part announces more that never comes";
    return out;
}

TEST(NpaWireTest, IdentifiersTakeTheFewestBytes)
{
    const struct {
        uint32_t id;
        size_t length;
    } cases[] = {{0, 1}, {0x01, 1}, {0x304, 2}, {0x010000, 3}, {0xFF0100, 3}, {0xE0820203, 4}, {0xFF800000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.length, wire::IdLength(c.id)) << std::hex << c.id;
    EXPECT_EQ(0xE08100FFu, wire::Identifier(21));
    // Zero marks no entry both ways: index 28 has identifier 0, and 0x05 gets index 0, which the
    // parser also reports for an unknown command.
    EXPECT_EQ(27, wire::IndexOf(0xE0810005));
    EXPECT_EQ(0, wire::IndexOf(0x05));
    EXPECT_EQ(0u, wire::Identifier(28));
}

TEST(NpaWireTest, BuildsPacketsByteForByte)
{
    // Each packet is A5, a length counting flag, identifier and data ("no data": 1 + 2 = 3), the
    // flag, then the identifier in its fewest bytes. An acknowledgement carries flag 0x00, or 0x80
    // when refusing, and identifier 01 before the four-byte value.
    const struct {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"no data", wire::Packet(0x50, 0x304, {}), {0xA5, 0x00, 0x03, 0x50, 0x03, 0x04}},
        {"lock", wire::Packet(0x50, 0xE0820203, {0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01}),
         {0xA5, 0x00, 0x0D, 0x50, 0xE0, 0x82, 0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01}},
        {"register", wire::Packet(0x50, 0xE07301, {0x01, 0x10}), {0xA5, 0x00, 0x06, 0x50, 0xE0, 0x73, 0x01, 0x01, 0x10}},
        {"acknowledgement", wire::Acknowledgement(0x01020304, false),
         {0xA5, 0x00, 0x06, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04}},
        {"refusal", wire::Acknowledgement(7, true), {0xA5, 0x00, 0x06, 0x80, 0x01, 0x00, 0x00, 0x00, 0x07}},
        {"busy", wire::BusyAlert(), {0xA5, 0x00, 0x05, 0x40, 0xFF, 0x80, 0x00, 0x00}},
        {"dsa", wire::DsaAlert(0x8002),
         {0xA5, 0x00, 0x18, 0x40, 0xF0, 0x73, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0, 0, 0}},
        {"reply in three parts", wire::ContinuedPackets(0x50, 0xE08100FF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 7}),
         {0xA5, 0x00, 0x08, 0x70, 0xE0, 0x81, 0x00, 0xFF, 1, 2, 3,     // identifier, flag | 0x20
          0xA5, 0x00, 0x06, 0x70, 0xE0, 4, 5, 6, 7,                    // one identifier byte
          0xA5, 0x00, 0x05, 0x50, 0xE0, 8, 9, 10}},                    // the last: 0x20 clear
        {"cuts outside the data are ignored", wire::ContinuedPackets(0x50, 0x502, {0, 1}, {0, 2, 9}),
         {0xA5, 0x00, 0x05, 0x50, 0x05, 0x02, 0x00, 0x01}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.built) << c.what;
}

TEST(NpaWireTest, PartsJoinIntoTheWholePacket)
{
    // Each byte differs from its neighbours, so a part joined at the wrong place or a lost byte
    // changes the result.
    Bytes data(131);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    // The cut lists cover none, a cut after the first byte, after the last byte, and several cuts.
    const std::vector<std::vector<size_t>> cutLists = {{}, {1}, {20}, {1, 2, 3}, {26, 39, 52, 63}, {130}};
    // The identifiers take four, two and three bytes, but later parts always carry one identifier
    // byte, which Join relies on.
    for (uint32_t id : {0xE08100FFu, 0x502u, 0xF07301u})
        for (const auto& cuts : cutLists) {
            const auto joined = Join(wire::ContinuedPackets(0x50, id, data, cuts));
            ASSERT_EQ(1u, joined.size());
            EXPECT_EQ(wire::Packet(0x50, id, data), joined[0]) << std::hex << id << std::dec << " " << cuts.size();
        }
}

TEST(NpaWireTest, ParsesCommandsAgainstTheTable)
{
    const struct {
        const char* what;
        Bytes raw;
        bool ok;
        uint32_t id;
        int index;
        Bytes data;
    } cases[] = {
        {"start job", {0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00}, true, 0x500, 7, {0x00, 0x00, 0x00}},
        {"one byte first", {0xA5, 0x00, 0x04, 0x50, 0x01, 0xE0, 0x81}, true, 0x01, 6, {0xE0, 0x81}},
        {"four bytes", {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x81, 0x00, 0xFF}, true, 0xE08100FF, 21, {}},
        {"unknown", {0xA5, 0x00, 0x04, 0x50, 0x77, 0x01, 0x02}, false, 0, 0, {}},
        {"no identifier byte", {0xA5, 0x00, 0x01, 0x50}, false, 0, 0, {}},
        {"identifier cut short", {0xA5, 0x00, 0x03, 0x50, 0xE0, 0x81}, false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        wire::ParsedCommand p;
        EXPECT_EQ(c.ok, wire::ParseCommand(c.raw.data(), c.raw.size(), &p)) << c.what;
        EXPECT_EQ(c.id, p.id) << c.what;
        EXPECT_EQ(c.index, p.index) << c.what;
        // The flag is expected in every case, including the rejected ones, so the parser fills it
        // in before it gives up.
        EXPECT_EQ(0x50, p.flag) << c.what;
        if (c.ok) {
            // On success, the data is the slice that dataOffset and dataSize pick out of the raw
            // bytes.
            EXPECT_EQ(c.data, Bytes(c.raw.begin() + long(p.dataOffset), c.raw.begin() + long(p.dataOffset + p.dataSize)))
                << c.what;
        }
    }
}

TEST(NpaWireTest, WrappedPacketsByteForByte)
{
    // Padding on, 16 repeats, one data byte: 80 bytes, length 77, 3 zero
    // bytes of padding.
    const uint8_t one = 0xDD;
    const Bytes small = wire::Wrapped(1, true, 16, true, &one, 1);
    // Header: A5, length, flag 0x10, byte 5 (0x83 here, 0x03 below when the second argument is
    // false), three zeros, sequence 1, repeat 0x10, pad 3. Then three zero pad bytes, the data
    // byte, and 16 four-byte words: 16 + 64 = 80.
    Bytes expected{0xA5, 0x00, 0x4D, 0x10, 0x01, 0x83, 0x00, 0x00, 0x00, 0x01, 0x10, 0x03, 0x00, 0x00, 0x00, 0xDD};
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(expected, small);
    const Bytes chunk(8064, 0x42);
    const Bytes full = wire::Wrapped(2, false, 16, true, chunk.data(), chunk.size());
    // 8064 is a multiple of four, so no padding: 12 + 8064 + 64 = 8140 bytes, length 8137 =
    // 0x1FC9.
    EXPECT_EQ(8140u, full.size());
    EXPECT_EQ((Bytes{0xA5, 0x1F, 0xC9, 0x10, 0x01, 0x03, 0, 0, 0, 2, 16, 0}), Bytes(full.begin(), full.begin() + 12));

    wire::ParsedWrapped p;
    ASSERT_TRUE(wire::ParseWrapped(small.data(), small.size(), &p));
    EXPECT_EQ(1u, p.sequence);
    EXPECT_TRUE(p.resync);
    EXPECT_EQ(16u, p.repeat);
    EXPECT_EQ(3u, p.pad);
    EXPECT_EQ(15u, p.dataOffset);
    EXPECT_EQ(1u, p.dataSize);
    EXPECT_TRUE(p.padded);
    EXPECT_TRUE(p.faults.empty());
    EXPECT_TRUE(wire::IsWrapped(small.data(), small.size()));
    // Four bytes are too few to hold a wrapped header.
    EXPECT_FALSE(wire::IsWrapped(expected.data(), 4));

    // The first four cases still parse, with their faults listed in faults; a packet cut short, a
    // pad count of 4, or repeats past the end make ParseWrapped return false.
    const struct {
        const char* what;
        Bytes raw;
        bool readable;
        bool padded;
        size_t faults;
    } faults[] = {
        {"unpadded", {0xA5, 0x00, 0x0A, 0x10, 0x01, 0x83, 0, 0, 0, 1, 0, 0, 0x42}, true, false, 0},
        {"byte 5", [&] { Bytes b = small; b[5] = 0x05; return b; }(), true, true, 1},
        {"padding not zero", [&] { Bytes b = small; b[13] = 1; return b; }(), true, true, 1},
        {"a copy differs", [&] { Bytes b = small; b.back() ^= 1; return b; }(), true, true, 1},
        {"short", Bytes(small.begin(), small.begin() + 11), false, false, 0},
        {"padding of 4", [&] { Bytes b = small; b[11] = 4; return b; }(), false, false, 0},
        {"repeats past the end", [&] { Bytes b = small; b[10] = 20; return b; }(), false, false, 0},
    };
    // padded and faults are checked even when parsing fails, so a failed parse must leave them
    // unset.
    for (const auto& c : faults) {
        wire::ParsedWrapped f;
        EXPECT_EQ(c.readable, wire::ParseWrapped(c.raw.data(), c.raw.size(), &f)) << c.what;
        EXPECT_EQ(c.padded, f.padded) << c.what;
        EXPECT_EQ(c.faults, f.faults.size()) << c.what;
    }
}

TEST(NpaWireTest, TheEmulatorSendsContinuedRepliesAsParts)
{
    // A script's "continue" list cuts the model's reply; joined as the
    // driver joins them, the parts are the reply in one packet.
    emu::PrinterEmulator whole, cut;
    std::string error;
    ASSERT_TRUE(cut.loadScript("reply 0xE08100FF continue 1,26,39,52,63 model\n", &error)) << error;
    const Bytes command = wire::Packet(0x50, 0xE08100FF, {});
    for (emu::PrinterEmulator* printer : {&whole, &cut}) {
        printer->feed(command.data(), command.size());
        printer->drainAnswers();
        ASSERT_EQ(1u, printer->answers().size());
    }
    const Bytes one = whole.answers()[0];
    const Bytes parts = cut.answers()[0];
    // Five cuts make six parts; each of the five later parts adds its own 5-byte header.
    EXPECT_EQ(one.size() + 5 * 5, parts.size()) << "six parts";
    EXPECT_EQ(std::vector<Bytes>{one}, Join(parts));
    // Refused: a repeated cut, cuts out of order, an empty item after a comma, and an unknown
    // keyword in place of "continue".
    for (const char* bad : {"reply 0xE08100FF continue 5,5 model", "reply 0xE08100FF continue 9,3 model",
                            "reply 0xE08100FF continue 3, model", "reply 0xE08100FF split 1,2 model"}) {
        emu::PrinterEmulator printer;
        EXPECT_FALSE(printer.loadScript(bad, &error)) << bad;
    }
}

} // namespace
