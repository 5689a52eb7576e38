// The whole transport, loaded as the filter loads it, against the printer
// emulator: a driver process writes through the exported functions and the
// emulator plays the printer on its standard output and back channel.
#include "Pattern.h"
#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#ifndef TRANSPORT_DRIVER
#error "TRANSPORT_DRIVER must name the driver program"
#endif
#ifndef WENDRIX_LIBRARY
#error "WENDRIX_LIBRARY must name the transport library"
#endif

namespace {

using emu::Bytes;
using emu::PrinterEmulator;

const uint32_t kStartJob = 0x500;
const uint32_t kEndJob = 0x501;

// A driver that has not ended this long after its start (its SIGTERM
// included) is killed: a cancelled job ends within seconds, and a fault that
// keeps it waiting must fail the case with its line within a minute, not
// run into the test runner's time-out.
const std::chrono::seconds kPatience(30);

struct Run {
    int status = -1;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of its own for a driver's standard error, removed at the end of
// the test: runs of the same test at once (two builds, repeated runs) must
// not read each other's messages.
struct ErrFile {
    explicit ErrFile(const std::string& name)
    {
        std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
        const int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0)
            ::close(fd);
        path = pattern;
    }
    ~ErrFile() { ::unlink(path.c_str()); }
    ErrFile(const ErrFile&) = delete;
    ErrFile& operator=(const ErrFile&) = delete;
    std::string path;
};

class TransportEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

    void start(const std::vector<std::string>& args, const std::string& script = "",
               const std::string& stderrPath = "")
    {
        std::vector<std::string> argv{TRANSPORT_DRIVER, WENDRIX_LIBRARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        ASSERT_TRUE(printer.loadScript(script, &error)) << error;
        ASSERT_TRUE(emu::SpawnDriver(argv, {}, &driver, &error, stderrPath)) << error;
        printer.setBackChannel(driver.backChannelFd);
    }
    int finish()
    {
        printer.serve(driver.stdoutFd);
        const int status = driver.wait();
        ::close(driver.stdoutFd);
        return status;
    }
    void TearDown() override
    {
        if (driver.backChannelFd >= 0)
            ::close(driver.backChannelFd);
    }
    std::vector<uint32_t> commandIds() const
    {
        std::vector<uint32_t> ids;
        for (const emu::Command& c : printer.commands())
            ids.push_back(c.id);
        return ids;
    }
    void expectClean()
    {
        EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
        EXPECT_TRUE(printer.warnings().empty()) << printer.report();
    }

    PrinterEmulator printer;
    emu::DriverProcess driver;
};

TEST_F(TransportEmulatorTest, MegabytesOfPrintDataArriveWholeAndInOrder)
{
    const size_t total = 4 * 1048576 + 12345;
    start({"job", std::to_string(total)});
    EXPECT_EQ(0, finish());
    expectClean();
    EXPECT_EQ((std::vector<uint32_t>{kStartJob, kEndJob}), commandIds());
    const Bytes data = printer.printData();
    ASSERT_EQ(total, data.size());
    EXPECT_TRUE(data == PatternBytes(0, total));
    const auto packets = printer.wrappedPackets();
    ASSERT_FALSE(packets.empty());
    EXPECT_TRUE(packets[0].resync);
    EXPECT_EQ(1u, packets[0].sequence);
    EXPECT_EQ(8064u, packets[0].dataSize);
    EXPECT_EQ(0u, printer.duplicates());
}

TEST_F(TransportEmulatorTest, FailedAcknowledgementsAreRetriedAndDataArrivesOnce)
{
    const size_t total = 300000;
    start({"job", std::to_string(total)},
          "ack 3 refuse\n"
          "ack 5 misnumber\n"
          "ack 7 withhold\n"        // the driver waits out its time-out
          "ack 9 split 4\n"         // the acknowledgement in two reads
          "ack 10 busy 2\n"         // busy alerts and acknowledgement in one read
          "ack 12 busy 3 every 1500\n" // busy for longer than one whole wait
          "ack 16 delay 4800\n");  // after the pause: the packet comes again
    EXPECT_EQ(0, finish());
    expectClean();
    const Bytes data = printer.printData();
    ASSERT_EQ(total, data.size());
    EXPECT_TRUE(data == PatternBytes(0, total));
    EXPECT_EQ(1u, printer.duplicates());
    // Every retry resent the same packet: arrivals 3, 5, 7 and 16 came twice.
    const auto packets = printer.wrappedPackets();
    EXPECT_EQ(packets[2].sequence, packets[3].sequence);
    EXPECT_EQ(packets[4].sequence, packets[5].sequence);
    EXPECT_EQ(packets[6].sequence, packets[7].sequence);
    EXPECT_NE(packets[11].sequence, packets[12].sequence); // busy was not a failure
    EXPECT_EQ(packets[15].sequence, packets[16].sequence);
}

// An acknowledgement late for the 4-s wait but in the pause before the
// retry completes the packet: it is not sent again. The printer holds the
// acknowledgement of packet 14 until the driver has written that the wait
// passed; the pause is widened for the test, so that the test's watcher,
// however late it runs, releases it within the pause.
TEST_F(TransportEmulatorTest, AnAcknowledgementInThePauseBeforeTheRetryIsTaken)
{
    const size_t total = 20ul * 8064;
    std::string error;
    ASSERT_TRUE(printer.loadScript("ack 14 hold\n", &error)) << error;
    const ErrFile errFile("pause.err");
    ASSERT_TRUE(emu::SpawnDriver({TRANSPORT_DRIVER, WENDRIX_LIBRARY, "job", std::to_string(total)},
                                 {"TRANSPORT_ACK_WAITS=0,60000,0"}, &driver, &error, errFile.path))
        << error;
    const WatchedEnd end = ServeDriverWatched(printer, driver, errFile.path,
                                              SigtermTrigger{"", 0, 0, "No acknowledgement of print data packet 14 "},
                                              std::chrono::seconds(60));
    driver.backChannelFd = -1; // closed by ServeDriverWatched
    EXPECT_EQ(0, end.status) << ReadFile(errFile.path);
    EXPECT_TRUE(end.released) << ReadFile(errFile.path);
    expectClean();
    EXPECT_TRUE(printer.printData() == PatternBytes(0, total)) << printer.report();
    EXPECT_EQ(0u, printer.duplicates());
    const auto packets = printer.wrappedPackets();
    ASSERT_GT(packets.size(), 14u);
    EXPECT_EQ(packets[13].sequence + 1, packets[14].sequence) << "taken in the pause, not sent again";
}

// The DEBUG line `No acknowledgement of print data packet N within 4000 ms.`
// is written once for each wait that passed without any answer (the
// stray tests allow a packet sent twice only behind it), never for an
// attempt that failed on an answer. Each kind of answer is given to a
// packet of its own: a refusal or an acknowledgement with another number
// ends the wait at once; busy alerts extend it past 4 s and are answers;
// 4.2 s and 4.8 s are late because the wait is 4 s (the first answer comes
// in the pause before the retry, the second in the retry's wait). Every
// other packet is answered at once and is named on no line.
TEST_F(TransportEmulatorTest, ANoAcknowledgementLineForEachWaitThatPassedWithoutAnAnswer)
{
    struct Case {
        const char* name;
        const char* answer; // the emulator's instruction for the case's packet
        size_t lines;       // lines naming that packet
    };
    const Case cases[] = {
        {"answered at once", "ok", 0},
        {"refused", "refuse", 0},
        {"another number", "misnumber", 0},
        {"in two reads", "split 4", 0},
        {"busy for longer than a whole wait", "busy 3 every 1500", 0},
        {"withheld", "withhold", 1},
        {"4.2 s late", "delay 4200", 1},
        {"4.8 s late", "delay 4800", 1},
    };
    // Case i scripts arrival 4(i + 1): a retry of one case's packet never
    // falls on the next case's arrival.
    auto arrival = [](size_t i) { return 4 * (i + 1); };
    const size_t count = sizeof cases / sizeof cases[0];
    std::string script;
    for (size_t i = 0; i < count; ++i)
        script += "ack " + std::to_string(arrival(i)) + " " + cases[i].answer + "\n";
    const size_t total = 40ul * 8064;
    const ErrFile errFile("no-acknowledgement.err");
    start({"job", std::to_string(total)}, script, errFile.path);
    EXPECT_EQ(0, finish());
    expectClean();
    EXPECT_TRUE(printer.printData() == PatternBytes(0, total)) << printer.report();

    const std::string text = ReadFile(errFile.path);
    const std::string prefix = "DEBUG: No acknowledgement of print data packet ";
    std::map<uint32_t, size_t> lines; // by packet number
    size_t all = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        ++all;
        std::istringstream rest(line.substr(prefix.size()));
        uint32_t number = 0;
        std::string within;
        rest >> number;
        std::getline(rest, within);
        EXPECT_EQ(" within 4000 ms.", within) << line;
        ++lines[number];
    }
    const auto packets = printer.wrappedPackets();
    size_t expected = 0;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_LE(arrival(i), packets.size()) << printer.report();
        const uint32_t number = packets[arrival(i) - 1].sequence;
        EXPECT_EQ(cases[i].lines, lines[number]) << cases[i].name << " (packet " << number << ")\n" << text;
        expected += cases[i].lines;
    }
    EXPECT_EQ(expected, all) << "lines in all: the cases' and none for a packet answered at once\n" << text;
}

// Packets on the back channel that are cut short or claim a length the
// printer never sends cost no acknowledgement: nothing is sent twice.
TEST_F(TransportEmulatorTest, BrokenBackChannelPacketsSwallowNoAcknowledgement)
{
    const size_t total = 300000;
    start({"job", std::to_string(total)},
          "send after-packet 2 raw A5 00 40 50 E0 81 00 02 00 11\n"
          "send after-packet 5 raw A5 FF FF 50 E0\n"
          "send after-packet 8 raw A5 37 9C 02 F1 5E 00 8B\n"
          "send after-packet 11 raw A5 00 40 50 E0 81 00 02 00 11\n");
    EXPECT_EQ(0, finish());
    expectClean();
    const Bytes data = printer.printData();
    ASSERT_EQ(total, data.size());
    EXPECT_TRUE(data == PatternBytes(0, total));
    EXPECT_EQ(0u, printer.duplicates()) << printer.report();
}

TEST_F(TransportEmulatorTest, MarkersAfterPrintDataAreWrappedAndAcknowledged)
{
    start({"markers", "300000", "32"});
    EXPECT_EQ(0, finish());
    expectClean();
    EXPECT_EQ(32u, printer.cancelMarkers());
    EXPECT_EQ(300000u, printer.printData().size());
    size_t resyncs = 0;
    for (const emu::WrappedPacket& w : printer.wrappedPackets())
        resyncs += w.resync;
    EXPECT_EQ(2u, resyncs); // the job's first packet and the first marker
    EXPECT_EQ(kEndJob, commandIds().back());
}

TEST_F(TransportEmulatorTest, StalledPrinterAndSigtermEndTheJob)
{
    // Once the printer has been sent something it never answers, the job is
    // cancelled; the driver then sends its cancel markers and ends the job.
    // A driver the cancel does not end is killed (kPatience) and fails the
    // case.
    std::string error;
    ASSERT_TRUE(printer.loadScript("stall\n", &error)) << error;
    const ErrFile errFile("stalled.err");
    ASSERT_TRUE(emu::SpawnDriver({TRANSPORT_DRIVER, WENDRIX_LIBRARY, "cancel"}, {}, &driver, &error, errFile.path))
        << error;
    const WatchedEnd end = ServeDriverWatched(printer, driver, errFile.path, SigtermTrigger{"", 0, 1}, kPatience);
    driver.backChannelFd = -1; // closed by ServeDriverWatched
    EXPECT_TRUE(end.sigterm);
    EXPECT_FALSE(end.killed) << (end.sigterm ? "the driver did not end after the SIGTERM\n"
                                                : "the driver was killed before its SIGTERM was due\n")
                                   << ReadFile(errFile.path);
    EXPECT_EQ(0, end.status);
    ASSERT_FALSE(commandIds().empty());
    EXPECT_EQ(kEndJob, commandIds().back());
    size_t markers = 0;
    for (const emu::WrappedPacket& w : printer.wrappedPackets())
        markers += w.marker;
    EXPECT_EQ(256u, markers);
    EXPECT_TRUE(printer.printData().empty());
}

// A printer that adds a second acknowledgement to each answer: a copy, one
// for the packet before, or one for a packet not yet sent, on a short job and
// on one of thousands of packets (about one six-ink photo page), where a
// stray that the reader passes up only once the next packet is being
// prepared must not complete that packet unwritten. Every packet reaches the
// printer, in order, and the job ends well; a copy or an older one costs no
// packet sent twice. The user is told once that the printer keeps answering
// nonsense.
struct StrayCase {
    const char* name;
    const char* also;
    size_t total;
    bool noRetry;
};

void PrintTo(const StrayCase& c, std::ostream* out)
{
    *out << c.name;
}

class StrayAcknowledgements : public TransportEmulatorTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayAcknowledgements, NeitherLoseNorRepeatData)
{
    const StrayCase& c = GetParam();
    const ErrFile errFile(std::string("stray-") + c.name + ".err");
    const std::string& err = errFile.path;
    start({"job", std::to_string(c.total)}, std::string("ack * also ") + c.also + "\n", err);
    EXPECT_EQ(0, finish());
    EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
    const Bytes data = printer.printData();
    ASSERT_EQ(c.total, data.size());
    EXPECT_TRUE(data == PatternBytes(0, c.total));
    const std::string text = ReadFile(err);
    if (c.noRetry) {
        // A stray costs no packet sent twice. Only a wait that passed
        // without any answer (told on a DEBUG line: a machine too busy to
        // read the answer in time) sends one again.
        const std::string timeout = "DEBUG: No acknowledgement of print data packet";
        size_t timeouts = 0;
        for (size_t at = text.find(timeout); at != std::string::npos; at = text.find(timeout, at + 1))
            ++timeouts;
        EXPECT_LE(printer.duplicates(), timeouts) << text << printer.report();
    }
    EXPECT_EQ(std::string::npos, text.find("ERROR:")) << text;
    const std::string warning = "WARNING: The printer keeps sending acknowledgements";
    const size_t at = text.find(warning);
    EXPECT_NE(std::string::npos, at) << text;
    EXPECT_EQ(std::string::npos, text.find(warning, at + 1)) << text;
}

const size_t kShortJob = 300000;
const size_t kLongJob = 7500ul * 8064;

const StrayCase kStrayCases[] = {
    {"copy", "copy", kShortJob, true},
    {"previous", "previous", kShortJob, true},
    {"next", "next", kShortJob, false},
    {"long_copy", "copy", kLongJob, true},
    {"long_previous", "previous", kLongJob, true},
    {"long_next", "next", kLongJob, false},
};

INSTANTIATE_TEST_SUITE_P(Printers, StrayAcknowledgements, ::testing::ValuesIn(kStrayCases),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return std::string(info.param.name); });

// SIGTERM while the printer holds its acknowledgements back (late, or
// behind busy alerts): the packet whose wait the cancel ended may be the
// printer's already, so every cancel marker carries a number new to it.
// The printer takes all 256 markers; none is dropped as a duplicate.
TEST_F(TransportEmulatorTest, CancelMarkersReachAPrinterThatHoldsItsAcknowledgementsBack)
{
    const char* scripts[] = {"ack * delay 3000\n", "ack * busy 2 every 1000\n"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        PrinterEmulator fresh;
        emu::DriverProcess process;
        std::string error;
        ASSERT_TRUE(fresh.loadScript(script, &error)) << error;
        const ErrFile errFile("held-back.err");
        ASSERT_TRUE(emu::SpawnDriver({TRANSPORT_DRIVER, WENDRIX_LIBRARY, "cancel"}, {}, &process, &error, errFile.path))
            << error;
        const WatchedEnd end = ServeDriverWatched(fresh, process, errFile.path, SigtermTrigger{"", 0, 1}, kPatience);
        EXPECT_TRUE(end.sigterm);
        EXPECT_FALSE(end.killed) << (end.sigterm ? "the driver did not end after the SIGTERM\n"
                                                    : "the driver was killed before its SIGTERM was due\n")
                                       << ReadFile(errFile.path);
        const int status = end.status;
        EXPECT_EQ(0, status);
        EXPECT_TRUE(fresh.framingErrors().empty()) << fresh.report();
        ASSERT_FALSE(fresh.commands().empty());
        EXPECT_EQ(kEndJob, fresh.commands().back().id);
        size_t written = 0, dropped = 0;
        for (const emu::WrappedPacket& w : fresh.wrappedPackets()) {
            written += w.marker;
            dropped += w.marker && w.duplicate;
        }
        EXPECT_EQ(256u, written);
        EXPECT_EQ(0u, dropped);
        EXPECT_EQ(256u, fresh.cancelMarkers());
    }
}

// A stray acknowledgement for packet 60 and the printer's own refusal of
// it. Written to the back channel the moment the packet arrives, 40 ms
// before the refusal, the stray is read after the packet left and taken
// for its answer; the packets behind it go out before the refusal comes,
// so the job fails with an ERROR line. Behind the refusal (the emulator
// sends its answers in order), it is a stray, and the packet is sent
// again. Either way the job never ends well with data missing (a machine
// too busy to write the stray within 40 ms turns the first case into the
// second). The job is long enough for the refusal to come before its end.
TEST_F(TransportEmulatorTest, APacketAcknowledgedAndRefusedIsSentAgainOrFailsTheJob)
{
    const size_t total = 500ul * 8064;
    for (const bool strayFirst : {true, false}) {
        SCOPED_TRACE(strayFirst ? "the stray first" : "the refusal first");
        PrinterEmulator fresh;
        emu::DriverProcess process;
        const ErrFile errFile(strayFirst ? "stray-then-refusal.err" : "refusal-then-stray.err");
        const std::string& err = errFile.path;
        std::string error;
        std::string script = "ack 60 refuse\nack 60 delay 40\n";
        if (!strayFirst)
            script += "send after-packet 60 raw A5 00 06 00 01 00 00 00 3C\n";
        ASSERT_TRUE(fresh.loadScript(script, &error)) << error;
        ASSERT_TRUE(emu::SpawnDriver({TRANSPORT_DRIVER, WENDRIX_LIBRARY, "job", std::to_string(total)}, {},
                                     &process, &error, err))
            << error;
        fresh.setBackChannel(process.backChannelFd);
        std::thread harness;
        if (strayFirst)
            harness = std::thread([&fresh, &process] {
                static const unsigned char kAck60[] = {0xA5, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C};
                if (fresh.waitForWrappedPackets(60, std::chrono::minutes(2))) {
                    EXPECT_EQ(ssize_t(sizeof kAck60), ::write(process.backChannelFd, kAck60, sizeof kAck60));
                }
            });
        fresh.serve(process.stdoutFd);
        const int status = process.wait();
        if (harness.joinable())
            harness.join();
        ::close(process.stdoutFd);
        ::close(process.backChannelFd);
        const std::string text = ReadFile(err);
        const bool told =
            text.find("ERROR: The printer did not take all the print data; the job was stopped.\n") != std::string::npos;
        if (status == 0) {
            EXPECT_FALSE(told) << text;
            EXPECT_TRUE(fresh.framingErrors().empty()) << fresh.report();
            EXPECT_TRUE(fresh.printData() == PatternBytes(0, total)) << fresh.report();
        } else {
            EXPECT_TRUE(told) << text;
        }
    }
}

// A printer that sends, in one write with every answer, an acknowledgement
// for the next number, and refuses or misnumbers a few packets: the stray
// comes in the read that wakes the print thread for the next packet, so it
// is never that packet's answer, and the printer's own answer is. Every
// packet reaches the printer, in order, and the job ends well.
TEST_F(TransportEmulatorTest, AStrayForTheNextNumberNeverHidesARefusal)
{
    const size_t total = 250ul * 8064;
    const ErrFile errFile("next-and-refusals.err");
    const std::string& err = errFile.path;
    start({"job", std::to_string(total)},
          "ack * also next\n"
          "ack 40 refuse\n"
          "ack 100 refuse\n"
          "ack 101 refuse\n"
          "ack 160 misnumber\n"
          "ack 220 refuse\n",
          err);
    EXPECT_EQ(0, finish());
    EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
    const Bytes data = printer.printData();
    ASSERT_EQ(total, data.size());
    EXPECT_TRUE(data == PatternBytes(0, total));
    EXPECT_EQ(std::string::npos, ReadFile(err).find("ERROR:")) << ReadFile(err);
}

TEST_F(TransportEmulatorTest, ClosedBackChannelLeavesTheReaderIdle)
{
    start({"idle"}, "close-back-channel after-packet 0\n");
    EXPECT_EQ(0, finish());
    EXPECT_EQ(3u, printer.commands().size());
}

TEST_F(TransportEmulatorTest, LibraryStaysLoadedWhileItsReaderRuns)
{
    start({"unload"});
    EXPECT_EQ(0, finish());
    EXPECT_EQ(1u, printer.commands().size());
}

} // namespace
