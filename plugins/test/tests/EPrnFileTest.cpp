// EPrnFile alone: the print file with its NPA preamble and trailer, decoded
// packet by packet, and the error side file.
#include <gtest/gtest.h>

#include "ElementHarness.h"
#include "EPrnFile.h"
#include "TestElementsFixture.h"

namespace {

// One NPA packet: A5, 16-bit big-endian length of what follows, flag, then
// the identifier and data.
struct Packet {
    // The flag byte is counted in the packet's length but kept apart from the body, so body holds
    // length - 1 bytes.
    unsigned flag;
    std::string body;
};

// Splits `count` packets off the front of bytes; false when they are not
// well-formed.
bool DecodePackets(const std::string& bytes, size_t count, std::vector<Packet>* packets, size_t* used) {
    // at is the offset of the next packet's A5 marker; each packet advances it by 3 header bytes
    // plus its length.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // Four bytes must remain before anything is read: the A5 marker, the two length bytes and
        // the flag.
        if (at + 4 > bytes.size() || static_cast<unsigned char>(bytes[at]) != 0xA5) return false;
        // Worked example: length bytes 0x00 0x05 give 5, that is the flag plus 4 body bytes, so
        // the packet spans 3 + 5 = 8 bytes.
        const size_t length = (static_cast<unsigned char>(bytes[at + 1]) << 8) | static_cast<unsigned char>(bytes[at + 2]);
        // A length of 0 would leave no flag byte, and a length running past the end is a cut
        // packet; both make the decode fail.
        if (length < 1 || at + 3 + length > bytes.size()) return false;
        packets->push_back({static_cast<unsigned char>(bytes[at + 3]), bytes.substr(at + 4, length - 1)});
        at += 3 + length;
    }
    *used = at;
    return true;
}

struct Command {
    QPrintCommand message;
    std::string bytes;
    // message is pointed at this object's own bytes string, so bytes must outlive every push of
    // message.
    explicit Command(const std::string& b) : bytes(b) {
        message.m_pbCommand = reinterpret_cast<unsigned char*>(&bytes[0]);
        message.m_b4CommandByteLength = static_cast<uint32_t>(bytes.size());
    }
    // The pointer is cleared before message is destroyed, so whatever message's destructor does
    // with m_pbCommand never reaches bytes.
    ~Command() { message.m_pbCommand = nullptr; }
};

// A print-file element writing to path, with no other property set.
XAVO::EPrnFile* PrintFile(const std::string& path) {
    auto* element = new XAVO::EPrnFile;
    element->SetProperty("output", path.c_str());
    return element;
}

}  // namespace

// While the element lives the file holds only the 17-byte preamble and the raw command bytes; the
// 17-byte trailer appears once the harness scope closes.
TEST(EPrnFile, CommandsBetweenPreambleAndTrailer) {
    TempDir dir;
    const std::string path = dir / "job.prn";
    {
        ElementHarness h(PrintFile(path));
        Command first("abc"), second("de");
        EXPECT_EQ(h.Push(&first.message), 1);
        EXPECT_EQ(h.Push(&second.message), 1);
        // The command bytes follow the preamble straight away, 17 + 3 + 2.
        EXPECT_EQ(ReadFile(path).size(), 17u + 5u);  // open: no trailer yet
    }
    // Read after the scope has ended, so the trailer has been written.
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 17u + 5u + 17u);

    std::vector<Packet> packets;
    size_t used = 0;
    // 17 bytes are the first packet, 3 + 1 + 4 = 8, plus the second, 3 + 1 + 5 = 9.
    ASSERT_TRUE(DecodePackets(bytes, 2, &packets, &used));
    EXPECT_EQ(used, 17u);
    EXPECT_EQ(packets[0].flag, 0x50u);
    EXPECT_EQ(packets[0].body, std::string("\xE0\x82\x02\x01", 4));
    EXPECT_EQ(packets[1].body, std::string("\x05\x00\x00\x00\x00", 5));  // start job
    // Commands are written raw and joined with no separator or framing.
    EXPECT_EQ(bytes.substr(17, 5), "abcde");

    packets.clear();
    // Offset 22 skips the 17-byte preamble and the 5 command bytes, leaving only the trailer.
    ASSERT_TRUE(DecodePackets(bytes.substr(22), 2, &packets, &used));
    EXPECT_EQ(used, 17u);
    EXPECT_EQ(packets[0].flag, 0x50u);
    EXPECT_EQ(packets[0].body, std::string("\x05\x01\x00\x00\x01", 5));  // end job
    EXPECT_EQ(packets[1].body, std::string("\xE0\x82\x02\x02", 4));      // unlock
}

// A start-document message alone writes nothing; the file only appears once a command arrives.
TEST(EPrnFile, NoCommandNoFile) {
    TempDir dir;
    {
        ElementHarness h(PrintFile(dir / "job.prn"));
        QStartDoc doc;
        EXPECT_EQ(h.Push(&doc), 1);
    }
    EXPECT_FALSE(FileExists(dir / "job.prn"));
}

// The first command cannot open the file because its folder is missing; it is dropped, and the
// next command, once the folder exists, opens the file with a full preamble.
TEST(EPrnFile, AFileThatCannotBeCreatedIsTriedAgain) {
    TempDir dir;
    const std::string folder = dir / "later";
    const std::string path = folder + "/job.prn";
    {
        ElementHarness h(PrintFile(path));
        Command lost("lost"), kept("kept");
        // The push still reports 1 though nothing could be written.
        EXPECT_EQ(h.Push(&lost.message), 1);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(h.Push(&kept.message), 1);
    }
    const std::string bytes = ReadFile(path);
    // 17 + 4 + 17: only "kept" lies between preamble and trailer.
    ASSERT_EQ(bytes.size(), 17u + 4u + 17u);
    EXPECT_EQ(bytes.substr(17, 4), "kept");
    unlink(path.c_str());
}

// An error writes path + ".err" with one "name : value " line for each property, trailing space
// included, and creates no print file.
TEST(EPrnFile, ErrorsGoToTheSideFile) {
    TempDir dir;
    const std::string path = dir / "job.prn";
    {
        ElementHarness h(PrintFile(path));
        QError error;
        error.SetProperty("ErrorID", 17);
        error.SetProperty("EObjectName", "EHalftoneModule");
        error.SetProperty("ErrorString", "no kernel");
        EXPECT_EQ(h.Push(&error), 1);
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(ReadLines(path + ".err"),
              (std::vector<std::string>{"ErrorID : 17 ", "EObjectName : EHalftoneModule ", "ErrorString : no kernel "}));
}

// Whether "Passthrough" is set at all decides whether a source pad exists; its value decides
// whether messages are forwarded.
TEST(EPrnFile, PassthroughForwardsOnlyWhenNonzero) {
    TempDir dir;
    QStartDoc doc;
    {
        XAVO::EPrnFile* element = PrintFile(dir / "a.prn");
        element->SetProperty("Passthrough", 0);
        ElementHarness h(element);
        EXPECT_EQ(h.Element().GetSourcePadCount(), 1);  // present: a pad even for 0
        // The next element answers 0, so a forwarded push would show in the returned value.
        h.Output().result = 0;
        EXPECT_EQ(h.Push(&doc), 1);
        EXPECT_TRUE(h.Output().types.empty());
    }
    {
        XAVO::EPrnFile* element = PrintFile(dir / "b.prn");
        element->SetProperty("Passthrough", 1);
        ElementHarness h(element);
        h.Output().result = 0;
        // With a nonzero value the element returns what the next element returned, not its own 1.
        EXPECT_EQ(h.Push(&doc), 0);  // the next element's result
        // Exactly one message was forwarded, recorded with type code 1.
        EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{1}));
    }
    {
        ElementHarness h(PrintFile(dir / "c.prn"));  // no "Passthrough": a sink
        EXPECT_EQ(h.Element().GetSourcePadCount(), 0);
        EXPECT_EQ(h.Push(&doc), 1);
        // A null message is also answered with 1.
        EXPECT_EQ(h.Push(nullptr), 1);
    }
}
