#include "PrinterEmulator.h"

#include <gtest/gtest.h>

namespace {

using emu::Bytes;
using emu::PrinterEmulator;

// A wrapped packet as the transport lays it out (repeat 16, padded).
Bytes Wrapped(uint32_t seq, const Bytes& data, bool resync = false)
{
    const size_t repeat = 16;
    const size_t pad = (4 - (12 + data.size() + 4 * repeat) % 4) % 4;
    const size_t total = 12 + pad + data.size() + 4 * repeat;
    Bytes p{0xA5, uint8_t((total - 3) >> 8), uint8_t(total - 3), 0x10, 0x01, uint8_t(resync ? 0x83 : 0x03),
            uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq), uint8_t(repeat), uint8_t(pad)};
    p.insert(p.end(), pad, 0);
    p.insert(p.end(), data.begin(), data.end());
    for (size_t i = 0; i < repeat; ++i)
        p.insert(p.end(), {uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq)});
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kStartJob{0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00};

TEST(PrinterEmulatorTest, ParsesTheStreamSplitAtAnyByte)
{
    const Bytes stream = Concat({kStartJob, Wrapped(1, {1, 2, 3}, true), Wrapped(2, {4, 5}),
                                 Wrapped(2, {4, 5}), Wrapped(3, Bytes(65, 0), true), kStartJob});
    for (size_t cut = 0; cut <= stream.size(); cut += 1) {
        PrinterEmulator printer;
        printer.feed(stream.data(), cut);
        printer.feed(stream.data() + cut, stream.size() - cut);
        printer.finish();
        ASSERT_TRUE(printer.framingErrors().empty()) << cut << ": " << printer.report();
        EXPECT_EQ((Bytes{1, 2, 3, 4, 5}), printer.printData()) << cut;
        EXPECT_EQ(1u, printer.duplicates());
        EXPECT_EQ(1u, printer.cancelMarkers());
        const auto commands = printer.commands();
        ASSERT_EQ(2u, commands.size());
        EXPECT_EQ(0x500u, commands[0].id);
        EXPECT_EQ(7, commands[0].index);
        EXPECT_EQ((Bytes{0, 0, 0}), commands[0].data);
        EXPECT_EQ(6u, commands[1].order);
    }
}

TEST(PrinterEmulatorTest, AnswersFollowTheScript)
{
    PrinterEmulator printer;
    std::string error;
    ASSERT_TRUE(printer.loadScript("ack 1 refuse\n"
                                   "ack 2 misnumber\n"
                                   "ack 3 withhold   # no answer\n"
                                   "ack 4 busy 2\n"
                                   "reply 0x500 data 00 11 packet 40 FF0100 07\n",
                                   &error))
        << error;
    const Bytes stream = Concat({Wrapped(1, {9}, true), Wrapped(1, {9}), Wrapped(1, {9}), Wrapped(1, {9}), kStartJob});
    printer.feed(stream.data(), stream.size());
    printer.drainAnswers();
    const auto answers = printer.answers();
    ASSERT_EQ(4u, answers.size());
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1, true), answers[0]);
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1001, false), answers[1]);
    EXPECT_EQ(Concat({PrinterEmulator::BusyAlert(), PrinterEmulator::BusyAlert(), PrinterEmulator::Acknowledgement(1, false)}),
              answers[2]);
    EXPECT_EQ(Concat({PrinterEmulator::Packet(0x50, 0x500, {0x00, 0x11}), PrinterEmulator::Packet(0x40, 0xFF0100, {0x07})}),
              answers[3]);
    EXPECT_EQ((Bytes{9}), printer.printData());
}

TEST(PrinterEmulatorTest, ReportsFramingErrors)
{
    struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"garbage", Concat({{1, 2, 3}, kStartJob})},
        {"unpadded", Concat({Bytes{0xA5, 0x00, 0x0A, 0x10, 0x01, 0x83, 0, 0, 0, 1, 0, 0, 0x42}})},
        {"cut short", Bytes(kStartJob.begin(), kStartJob.end() - 1)},
        {"bad repeat", [] { Bytes p = Wrapped(1, {1}, true); p[p.size() - 1] ^= 1; return p; }()},
    };
    for (const auto& c : cases) {
        PrinterEmulator printer;
        printer.feed(c.stream.data(), c.stream.size());
        printer.finish();
        EXPECT_FALSE(printer.framingErrors().empty()) << c.what;
    }
}

TEST(PrinterEmulatorTest, RejectsBadScripts)
{
    for (const char* bad : {"ack x ok", "ack 1 busy", "reply zz data 00", "send after-packet 1 data 00", "dance"}) {
        PrinterEmulator printer;
        std::string error;
        EXPECT_FALSE(printer.loadScript(bad, &error)) << bad;
        EXPECT_NE(std::string::npos, error.find("line 1")) << bad;
    }
}

} // namespace
