#include "PrinterEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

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
                                   "ack 5 also copy     # a second acknowledgement behind the first\n"
                                   "ack 6 also previous\n"
                                   "ack 7 also next\n"
                                   "reply 0x500 data 00 11 packet 40 FF0100 07\n",
                                   &error))
        << error;
    const Bytes stream = Concat({Wrapped(1, {9}, true), Wrapped(1, {9}), Wrapped(1, {9}), Wrapped(1, {9}),
                                 Wrapped(2, {8}), Wrapped(3, {7}), Wrapped(4, {6}), kStartJob});
    printer.feed(stream.data(), stream.size());
    printer.drainAnswers();
    const auto answers = printer.answers();
    ASSERT_EQ(7u, answers.size());
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1, true), answers[0]);
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1001, false), answers[1]);
    EXPECT_EQ(Concat({PrinterEmulator::BusyAlert(), PrinterEmulator::BusyAlert(), PrinterEmulator::Acknowledgement(1, false)}),
              answers[2]);
    EXPECT_EQ(Concat({PrinterEmulator::Acknowledgement(2, false), PrinterEmulator::Acknowledgement(2, false)}), answers[3]);
    EXPECT_EQ(Concat({PrinterEmulator::Acknowledgement(3, false), PrinterEmulator::Acknowledgement(2, false)}), answers[4]);
    EXPECT_EQ(Concat({PrinterEmulator::Acknowledgement(4, false), PrinterEmulator::Acknowledgement(5, false)}), answers[5]);
    EXPECT_EQ(Concat({PrinterEmulator::Packet(0x50, 0x500, {0x00, 0x11}), PrinterEmulator::Packet(0x40, 0xFF0100, {0x07})}),
              answers[6]);
    EXPECT_EQ((Bytes{9, 8, 7, 6}), printer.printData());
    EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
}

TEST(PrinterEmulatorTest, ANewSequenceMayStartAtANumberNotSeenBefore)
{
    // Numbers run on by one, except where a packet starts a new sequence
    // (0x83): there a number may be skipped. A number seen before is a
    // duplicate either way.
    struct {
        const char* what;
        Bytes stream;
        size_t framingErrors;
        size_t duplicates;
    } cases[] = {
        {"gap", Concat({Wrapped(1, {1}, true), Wrapped(3, {2})}), 1, 0},
        {"gap at a new sequence", Concat({Wrapped(1, {1}, true), Wrapped(3, Bytes(65, 0), true), Wrapped(4, Bytes(65, 0))}), 0, 0},
        {"seen number at a new sequence", Concat({Wrapped(1, {1}, true), Wrapped(1, Bytes(65, 0), true)}), 0, 1},
    };
    for (const auto& c : cases) {
        PrinterEmulator printer;
        printer.feed(c.stream.data(), c.stream.size());
        printer.finish();
        EXPECT_EQ(c.framingErrors, printer.framingErrors().size()) << c.what << ": " << printer.report();
        EXPECT_EQ(c.duplicates, printer.duplicates()) << c.what;
    }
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

// A command packet as the protocol layer writes it (flag 0x50).
Bytes Command(uint32_t id, const Bytes& data = {}) { return PrinterEmulator::Packet(0x50, id, data); }

// The data of a reply packet (after its identifier).
Bytes ReplyData(const Bytes& packet, uint32_t id)
{
    size_t idLength = 1;
    while (idLength < 4 && (id >> (8 * idLength)) != 0)
        ++idLength;
    return Bytes(packet.begin() + 4 + idLength, packet.end());
}

// The value of printer information record `record`, or -1.
long Record(const Bytes& cache, unsigned record)
{
    size_t at = 2;
    long found = -1;
    for (unsigned n = 0; n < (unsigned(cache[0]) << 8 | cache[1]) && at + 3 <= cache.size(); ++n) {
        const unsigned id = unsigned(cache[at]) << 8 | cache[at + 1];
        const unsigned len = cache[at + 2];
        unsigned long v = 0;
        for (unsigned i = 0; i < len; ++i)
            v = v << 8 | cache[at + 3 + i];
        if (id == record)
            found = long(v);
        at += 3 + len;
    }
    return found;
}

TEST(PrinterEmulatorTest, TheModelAnswersEveryCommand)
{
    struct {
        uint32_t id;
        Bytes data;
        Bytes reply;   // expected reply data (empty: check below)
    } cases[] = {
        {emu::kIdLock, {0, 4, 0, 0, 0xFF, 0xF0, 1, 1}, {0, 0, 0, 0}},
        {emu::kIdPrinterStatus, {0, 0x11}, {0, 0, 0, 0}},
        {emu::kIdPaperStatus, {5, 2}, {0, 0, 0, 0, 0, 0x30}},
        {emu::kIdJobsCompleted, {0, 0, 0, 0, 1}, {0, 1}},
        {emu::kIdPowerOn, {}, {}},
        {emu::kIdTestConnection, {'Z', 't', 'M', 'l', 'm', 'S', 'y', 'x', 0}, {}},
        {0xE07302, {}, {}},   // in the table, not used: an empty reply
    };
    for (const auto& c : cases) {
        PrinterEmulator printer;
        const Bytes command = Command(c.id, c.data);
        printer.feed(command.data(), command.size());
        printer.drainAnswers();
        ASSERT_EQ(1u, printer.answers().size()) << std::hex << c.id;
        EXPECT_EQ(PrinterEmulator::Packet(0x50, c.id, c.reply), printer.answers()[0]) << std::hex << c.id;
    }

    PrinterEmulator printer;
    const Bytes stream = Concat({Command(emu::kIdPrinterInfo), Command(emu::kIdCalibration, {1, 0x16})});
    printer.feed(stream.data(), stream.size());
    printer.drainAnswers();
    const auto answers = printer.answers();
    ASSERT_EQ(2u, answers.size());
    const Bytes cache = ReplyData(answers[0], emu::kIdPrinterInfo);
    EXPECT_EQ(0x2F0C0050, Record(cache, 19)) << "the identity of the shipped configuration";
    EXPECT_EQ(0x50, Record(cache, 0x110));
    EXPECT_EQ(0x30, Record(cache, 0x120));
    EXPECT_EQ(1000, Record(cache, 0x414));
    const Bytes coco = ReplyData(answers[1], emu::kIdCalibration);
    ASSERT_EQ(4u + 32u, coco.size());
    EXPECT_EQ((Bytes{0, 0, 0, 32, 0x16, 0x17}), Bytes(coco.begin(), coco.begin() + 6));
}

TEST(PrinterEmulatorTest, ScriptedFaultsPassAndComeBack)
{
    PrinterEmulator printer;
    std::string error;
    ASSERT_TRUE(printer.loadScript("set slot0 32 for 1          # missing until fixed\n"
                                   "set printer-id 0x2F0C0051\n"
                                   "set after-packet 1 paper 255 for 2\n"
                                   "reply 0x502 model dsa 8000\n"
                                   "reply 0x502 delay 5 continue 1 model\n"
                                   "silent after-packet 2\n",
                                   &error))
        << error;
    const Bytes paper = Command(emu::kIdPaperStatus, {5, 2});
    const Bytes stream =
        Concat({Command(emu::kIdPrinterInfo), Command(emu::kIdPrinterInfo), paper, Wrapped(1, {1}, true), paper,
                paper, paper, Command(emu::kIdJobsCompleted), Command(emu::kIdJobsCompleted), Wrapped(2, {2}),
                Wrapped(3, {3}), Command(emu::kIdEndJob)});
    printer.feed(stream.data(), stream.size());
    printer.finish();
    printer.drainAnswers();
    const auto a = printer.answers();
    ASSERT_EQ(10u, a.size()) << printer.report();
    EXPECT_EQ(32, Record(ReplyData(a[0], emu::kIdPrinterInfo), 0x110));
    EXPECT_EQ(0x50, Record(ReplyData(a[1], emu::kIdPrinterInfo), 0x110));
    EXPECT_EQ(0x2F0C0051, Record(ReplyData(a[1], emu::kIdPrinterInfo), 19));
    const Bytes paperOk = PrinterEmulator::Packet(0x50, emu::kIdPaperStatus, {0, 0, 0, 0, 0, 0x30});
    const Bytes paperOut = PrinterEmulator::Packet(0x50, emu::kIdPaperStatus, {0, 0, 0, 255, 0, 0x30});
    EXPECT_EQ(paperOk, a[2]);
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1, false), a[3]);
    EXPECT_EQ(paperOut, a[4]);
    EXPECT_EQ(paperOut, a[5]);
    EXPECT_EQ(paperOk, a[6]);
    EXPECT_EQ(Concat({PrinterEmulator::Packet(0x50, 0x502, {0, 1}), PrinterEmulator::DsaAlert(0x8000)}), a[7]);
    // The reply cut after its first data byte: the continuation carries one
    // identifier byte (the receiver drops 5 bytes of it).
    EXPECT_EQ((Bytes{0xA5, 0x00, 0x04, 0x70, 0x05, 0x02, 0x00, 0xA5, 0x00, 0x03, 0x50, 0x05, 0x01}), a[8]);
    EXPECT_EQ(PrinterEmulator::Acknowledgement(2, false), a[9]);
    EXPECT_EQ((Bytes{1, 2}), printer.printData()) << "packet 3 is not accepted: the printer is silent";
    EXPECT_EQ((std::vector<std::string>{"info?", "info?", "paper?", "data", "paper?", "paper?", "paper?",
                                        "jobs-done?", "jobs-done?", "data", "end-job"}),
              printer.view());
}

TEST(PrinterEmulatorTest, ViewCountsCancelMarkersOnce)
{
    PrinterEmulator printer;
    const Bytes marker(65, 0);
    const Bytes stream = Concat({Command(emu::kIdStartJob), Wrapped(1, {1}, true), Wrapped(2, {2}),
                                 Wrapped(3, marker, true), Wrapped(4, marker), Wrapped(4, marker),
                                 Command(emu::kIdEndJob), Wrapped(5, marker)});
    printer.feed(stream.data(), stream.size());
    printer.finish();
    EXPECT_EQ((std::vector<std::string>{"start-job", "data", "cancel-blocks 2", "end-job", "cancel-blocks 1"}),
              printer.view());
}

TEST(PrinterEmulatorTest, ALongJobKeepsItsDataOutOfMemoryWithTheSameReport)
{
    // With a sink and a record limit, the print data goes to the sink and
    // the per-packet lists stop growing; the report and the view are those
    // of an emulator that kept everything.
    const Bytes marker(65, 0);
    Bytes stream = Concat({Command(emu::kIdStartJob), Command(emu::kIdPrinterStatus, {0, 0x11})});
    Bytes expected;
    uint32_t seq = 1;
    for (int k = 0; k < 10; ++k) {
        const Bytes data(100 + k, uint8_t(k + 1));
        expected.insert(expected.end(), data.begin(), data.end());
        stream = Concat({stream, Wrapped(seq, data, seq == 1)});
        ++seq;
    }
    stream = Concat({stream, Wrapped(seq, marker, true), Wrapped(seq + 1, marker), Bytes{1, 2, 3},
                     Command(emu::kIdEndJob), Bytes{4, 5}});   // two framing errors
    PrinterEmulator all, bounded;
    Bytes sunk;
    bounded.setPrintDataSink([&sunk](const uint8_t* bytes, size_t size) { sunk.insert(sunk.end(), bytes, bytes + size); });
    bounded.setRecordLimit(1);
    for (PrinterEmulator* printer : {&all, &bounded}) {
        printer->feed(stream.data(), stream.size());
        printer->finish();
        printer->drainAnswers();
    }
    EXPECT_EQ(expected, all.printData());
    EXPECT_EQ(expected, sunk);
    EXPECT_TRUE(bounded.printData().empty());
    EXPECT_EQ(expected.size(), bounded.printBytes());
    EXPECT_EQ(12u, all.wrappedPackets().size());
    EXPECT_EQ(1u, bounded.wrappedPackets().size());
    EXPECT_EQ(1u, bounded.answers().size());
    EXPECT_EQ(1u, bounded.framingErrors().size());
    EXPECT_EQ(all.view(), bounded.view());
    EXPECT_EQ((std::vector<std::string>{"start-job", "status?", "data", "cancel-blocks 2", "end-job"}), bounded.view());
    std::string report = all.report();
    const size_t second = report.find("  error ", report.find("  error ") + 1);
    ASSERT_NE(std::string::npos, second) << report;
    report.replace(second, report.find('\n', second) - second, "  error ... 1 more");
    EXPECT_EQ(report, bounded.report());
    EXPECT_NE(std::string::npos, report.find("wrapped-packets 12\n")) << report;
    EXPECT_NE(std::string::npos, report.find("print-bytes " + std::to_string(expected.size()) + "\n")) << report;
}

// The read end of a back channel: reads until `size` bytes arrived or a
// generous deadline passed.
Bytes ReadBack(int fd, size_t size)
{
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

TEST(PrinterEmulatorTest, AnswersLeaveInTheirOrderWhetherWrittenAtOnceOrByTheWriter)
{
    // Packet 1's acknowledgement is late and packet 2's is cut in two: they
    // and everything behind them go through the writer thread; packet 4's
    // comes when nothing is left queued and is written at once. The back
    // channel carries them in the order they were scheduled.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    {
        PrinterEmulator printer(fds[1]);
        std::string error;
        ASSERT_TRUE(printer.loadScript("ack 1 delay 30\n"
                                       "ack 2 split 4\n"
                                       "send after-packet 2 packet 40 FF0100 07\n",
                                       &error))
            << error;
        const Bytes first = Concat({Wrapped(1, {1}, true), Wrapped(2, {2}), Wrapped(3, {3})});
        printer.feed(first.data(), first.size());
        const Bytes queued = Concat({PrinterEmulator::Acknowledgement(1, false), PrinterEmulator::Acknowledgement(2, false),
                                     PrinterEmulator::Packet(0x40, 0xFF0100, {0x07}),
                                     PrinterEmulator::Acknowledgement(3, false)});
        EXPECT_EQ(queued, ReadBack(fds[0], queued.size()));
        printer.drainAnswers();
        const Bytes fourth = Wrapped(4, {4});
        printer.feed(fourth.data(), fourth.size());
        EXPECT_EQ(PrinterEmulator::Acknowledgement(4, false), ReadBack(fds[0], 9));
        EXPECT_EQ((Bytes{1, 2, 3, 4}), printer.printData());
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(PrinterEmulatorTest, HeldAnswersWaitForTheReleaseAndHoldWhatFollows)
{
    // "hold" before "model" holds the whole reply; after it, the items that
    // follow. Whatever is scheduled later waits behind a held answer (the
    // scripted packet, the acknowledgement), and goes, in order, once the
    // test releases them; from then on nothing is held.
    const Bytes tail{0xA5, 0x00, 0x06, 0x80, 0x01, 0x00, 0x00, 0x00, 0x3C};
    const Bytes later = PrinterEmulator::Packet(0x40, 0xFF0100, {0x07});
    struct Case {
        const char* name;
        const char* reply;
        bool modelHeld;
    };
    const Case cases[] = {
        {"the whole reply", "reply 500 hold model raw A5 00 06 80 01 00 00 00 3C\n", true},
        {"the items behind the reply", "reply 500 model hold raw A5 00 06 80 01 00 00 00 3C\n", false},
    };
    for (const Case& c : cases) {
        PrinterEmulator printer;
        std::string error;
        ASSERT_TRUE(printer.loadScript(std::string(c.reply) + "send after-command 500 packet 40 FF0100 07\n", &error))
            << error;
        const Bytes stream = Concat({kStartJob, Wrapped(1, {1}, true)});
        printer.feed(stream.data(), stream.size());
        printer.drainAnswers();
        const Bytes model = printer.modelReply(printer.commands().at(0));
        const std::vector<Bytes> before = printer.answers();
        if (c.modelHeld) {
            EXPECT_TRUE(before.empty()) << c.name;
        } else {
            EXPECT_EQ(std::vector<Bytes>{model}, before) << c.name;
        }
        printer.releaseHeld();
        printer.drainAnswers();
        std::vector<Bytes> expected;
        if (c.modelHeld)
            expected.push_back(Concat({model, tail}));
        else
            expected = {model, tail};
        expected.push_back(later);
        expected.push_back(PrinterEmulator::Acknowledgement(1, false));
        EXPECT_EQ(expected, printer.answers()) << c.name;
        // Released: the same line holds nothing any more.
        printer.feed(kStartJob.data(), kStartJob.size());
        printer.drainAnswers();
        EXPECT_EQ(expected.size() + (c.modelHeld ? 2 : 3), printer.answers().size()) << c.name;
        EXPECT_EQ(later, printer.answers().back()) << c.name;
    }
}

TEST(PrinterEmulatorTest, AReplyHeldWithTheModelsReplyLeavesWhole)
{
    // Held before the model's reply with an item in front of the hold (the
    // script refuses that line; C++ can still make it): the model's reply
    // leaves first, so the whole write is held, never a reply torn after
    // its first bytes.
    PrinterEmulator printer;
    emu::Answer a;
    a.model = true;
    a.bytes = {0x01};
    a.holdAt = 1;
    a.holdModel = true;
    printer.addReply(0x500, {a});
    printer.feed(kStartJob.data(), kStartJob.size());
    printer.drainAnswers();
    EXPECT_TRUE(printer.answers().empty());
    printer.releaseHeld();
    printer.drainAnswers();
    const Bytes model = printer.modelReply(printer.commands().at(0));
    EXPECT_EQ(std::vector<Bytes>{Concat({model, Bytes{0x01}})}, printer.answers());
}

TEST(PrinterEmulatorTest, ABackChannelWithoutRoomDoesNotStopTheInput)
{
    // A driver that does not read its back channel: the pipe is full. The
    // acknowledgement waits for the writer thread; the input goes on.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const int flags = ::fcntl(fds[1], F_GETFL);
    ASSERT_EQ(0, ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK));
    const Bytes filler(4096, 0x55);
    size_t filled = 0;
    for (;;) {
        const ssize_t n = ::write(fds[1], filler.data(), filler.size());
        if (n <= 0)
            break;
        filled += size_t(n);
    }
    ASSERT_EQ(0, ::fcntl(fds[1], F_SETFL, flags));
    {
        PrinterEmulator printer(fds[1]);
        const Bytes stream = Concat({Wrapped(1, {1}, true), kStartJob});
        auto fed = std::async(std::launch::async, [&] { printer.feed(stream.data(), stream.size()); });
        const bool returned = fed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the input waited for room on the back channel";
        EXPECT_EQ(1u, printer.commands().size());
        // The driver reads again: the answers arrive, in order, behind the
        // bytes that filled the pipe.
        const Bytes expected = Concat({Bytes(filled, 0x55), PrinterEmulator::Acknowledgement(1, false),
                                       printer.modelReply(printer.commands().at(0))});
        EXPECT_EQ(expected, ReadBack(fds[0], expected.size()));
        fed.wait();
        printer.drainAnswers();
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(PrinterEmulatorTest, ADriverThatHasGoneDoesNotEndTheEmulator)
{
    // The read end is closed: writing an answer raises SIGPIPE, which a test
    // program does not ignore. The emulator survives and the signal does not
    // stay pending.
    struct sigaction dfl = {}, old = {};
    dfl.sa_handler = SIG_DFL;
    ASSERT_EQ(0, sigaction(SIGPIPE, &dfl, &old));
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ::close(fds[0]);
    {
        PrinterEmulator printer(fds[1]);
        const Bytes stream = Concat({Wrapped(1, {1}, true), kStartJob, Wrapped(2, {2})});
        printer.feed(stream.data(), stream.size());
        printer.finish();
        printer.drainAnswers();
        EXPECT_EQ((Bytes{1, 2}), printer.printData());
        EXPECT_EQ(3u, printer.answers().size());
    }
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
    ::close(fds[1]);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(PrinterEmulatorTest, ItsThreadsTakeNoAsynchronousSignal)
{
    // A signal sent to the process (a SIGTERM to the back end, a Ctrl-C)
    // goes to the thread that reads the input, where it interrupts the read:
    // the writer thread (a late answer) and the decoding thread (the hook)
    // block every signal but those of a fault, whatever the thread that
    // makes the emulator blocks (here: none).
    struct Seen {
        bool called = false;
        sigset_t mask;
    };
    Seen writer, decoder;
    const auto record = [](Seen* seen) {
        seen->called = true;
        pthread_sigmask(SIG_BLOCK, nullptr, &seen->mask);
    };
    sigset_t none, old;
    sigemptyset(&none);
    ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, &none, &old));
    {
        PrinterEmulator printer;
        const std::thread::id input = std::this_thread::get_id();
        printer.setWriter([&](const Bytes&) {
            if (std::this_thread::get_id() != input)
                record(&writer);
            return true;
        });
        printer.setDecodeHook([&](size_t) { record(&decoder); });
        std::string error;
        ASSERT_TRUE(printer.loadScript("ack 1 delay 1\n", &error)) << error;
        const Bytes stream = Wrapped(1, {1}, true);
        printer.feed(stream.data(), stream.size());
        printer.finish();
        printer.drainAnswers();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    for (const Seen* seen : {&writer, &decoder}) {
        const char* name = seen == &writer ? "writer" : "decoding";
        ASSERT_TRUE(seen->called) << name;
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGALRM})
            EXPECT_EQ(1, sigismember(&seen->mask, sig)) << name << " thread, " << strsignal(sig);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
            EXPECT_EQ(0, sigismember(&seen->mask, fault)) << name << " thread, " << strsignal(fault);
    }
}

TEST(PrinterEmulatorTest, AFailureWhileDecodingIsADecodeErrorAndTheAnswersGoOn)
{
    // The print data is decoded on a thread of its own; what fails there
    // (here the test's hook, as a decoder out of memory would) ends no
    // program: it is the report's decode error, nothing after it is
    // decoded, and the packets are answered and stored as ever.
    PrinterEmulator printer;
    printer.setDecodeHook([](size_t arrival) {
        if (arrival == 1)
            throw std::runtime_error("no room for the page");
    });
    const Bytes stream = Concat({kStartJob, Wrapped(1, {1}, true), Wrapped(2, {2}), kStartJob});
    printer.feed(stream.data(), stream.size());
    printer.finish();
    printer.drainAnswers();
    EXPECT_EQ((Bytes{1, 2}), printer.printData());
    const auto answers = printer.answers();
    ASSERT_EQ(4u, answers.size());
    EXPECT_EQ(PrinterEmulator::Acknowledgement(1, false), answers[1]);
    EXPECT_EQ(PrinterEmulator::Acknowledgement(2, false), answers[2]);
    const emu::PrintDataReport r = printer.printDataReport();
    // Packet 1's byte is no command (one decode error), then the failure.
    EXPECT_EQ(2u, r.errors);
    EXPECT_NE(std::string::npos, r.firstError.find("no room for the page")) << r.firstError;
    EXPECT_NE(std::string::npos, printer.decodeFailure().find("no room for the page"));
    EXPECT_NE(std::string::npos, printer.report().find("decode-errors 2\n  decode-error the emulator's decoding failed"))
        << printer.report();
}

TEST(PrinterEmulatorTest, RejectsBadScripts)
{
    for (const char* bad : {"ack x ok", "ack 1 busy", "reply zz data 00", "send after-packet 1 data 00", "dance",
                            "set colour 1", "set paper x", "set paper 1 for 0", "send after-packet 1 model",
                            "silent after-packet x", "send after-packet 1 dsa 12345", "ack 1 also twice", "ack * also",
                            "reply 500 hold model hold", "reply 500 split 4 model hold raw 00",
                            "reply 500 raw 01 hold model",
                            // A held acknowledgement with nothing to hold, or
                            // busy alerts written apart (the last line fails).
                            "ack 1 withhold\nack 1 hold", "ack 1 hold\nack 1 withhold", "stall\nack 1 hold",
                            "ack 1 busy 2 every 100\nack 1 hold", "ack * hold\nack * busy 1 every 5"}) {
        PrinterEmulator printer;
        std::string error;
        EXPECT_FALSE(printer.loadScript(bad, &error)) << bad;
        const std::string line = "line " + std::to_string(std::count(bad, bad + std::strlen(bad), '\n') + 1) + ":";
        EXPECT_EQ(0u, error.find(line)) << bad << ": " << error;
    }
    // What comes near them and holds one write.
    for (const char* good :
         {"ack 1 busy 2\nack 1 hold", "stall\nack 1 ok\nack 1 hold", "ack 1 withhold\nack 1 ok\nack 1 hold"}) {
        PrinterEmulator printer;
        std::string error;
        EXPECT_TRUE(printer.loadScript(good, &error)) << good << ": " << error;
    }
}

} // namespace
