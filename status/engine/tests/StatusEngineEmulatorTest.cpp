// Status engine scenarios against the printer emulator: the real service
// libraries, loaded by a driver process the way the filter loads them, talk
// through the real transport on the process's standard output and back
// channel. Each scenario checks the printer's view (the commands in order,
// print data and cancel blocks as the emulator saw them) and the user's (the
// messages on standard error).
#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#ifndef STATUS_EMULATOR_DRIVER
#error "STATUS_EMULATOR_DRIVER must name the driver program"
#endif

namespace {

using emu::Bytes;
using Log = std::vector<std::string>;

const Log kPrePrint = {"power", "test", "lock", "unlock", "info?", "dsa", "paper?", "coco?"};
const Log kStartJob = {"lock", "dsa", "job-params", "start-job"};
const Log kCleanEnd = {"end-job", "jobs-done?", "dsa", "unlock"};

Log Join(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The bytes the driver's "data N SIZE" step sends.
Bytes Blocks(int count, int size)
{
    Bytes all;
    for (int k = 1; k <= count; ++k)
        all.insert(all.end(), size_t(size), static_cast<uint8_t>(k));
    return all;
}

struct Outcome {
    int status = -1;
    Log view;
    Log messages;   // the "ERROR:" lines
    Log steps;      // "preprint 0", ...
    std::map<int, unsigned> keys;   // the "dictionary" step's values
    Bytes printData;
    std::vector<emu::WrappedPacket> packets;
    std::vector<std::string> framingErrors;
    std::string report;
    std::string err;
};

using Trigger = SigtermTrigger;

// A driver that has not ended this long after its start (its SIGTERM
// included) is killed and the scenario fails ("did not end"): each job takes
// a few seconds, and a fault that keeps the driver waiting (a cancel that
// ends no wait) must fail the scenario with that line within a minute.
const std::chrono::seconds kPatience(30);

// SIGTERM while the job prints: once two packets of print data reached the
// printer and the driver's data step has ended. Never during the step: a
// write made after the SIGTERM is refused (3), and how many of its writes
// came before it would be up to the machine's load.
const Trigger kPrintingAfterTheDataStep{"STEP data ", 0, 2};

struct Watched {
    Outcome outcome;
    bool sigterm = false;    // the trigger fired
    bool released = false;   // the printer's held answers went at the trigger's release text
    bool killed = false;     // the driver outlived the patience and was killed
    long cancelMs = -1;      // from the SIGTERM to the end of the driver
};

std::string ReadAll(const char* path) { return ReadWholeFile(path); }

// Fills the outcome's lists from the driver's standard error.
void ReadMessages(Outcome& o)
{
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ERROR:", 0) == 0)
            o.messages.push_back(line);
        else if (line.rfind("STEP ", 0) == 0)
            o.steps.push_back(line.substr(5));
        else if (line.rfind("KEY ", 0) == 0) {
            std::istringstream fields(line.substr(4));
            int key = -1;
            unsigned value = 0;
            fields >> key >> value;
            o.keys[key] = value;
        }
    }
}

#define DETAILS(o) "driver:\n" << (o).err << "printer:\n" << (o).report

class StatusEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

    // Runs the driver with the steps against the emulator with the script.
    // sigtermAfterPacket > 0: the test sends SIGTERM once that many wrapped
    // packets arrived.
    Outcome Run(const std::string& script, const std::vector<std::string>& steps, size_t sigtermAfterPacket = 0)
    {
        Outcome o;
        emu::PrinterEmulator printer;
        std::string error;
        EXPECT_TRUE(printer.loadScript(script, &error)) << error;
        char errPath[] = "/tmp/status_emulator_XXXXXX";
        const int errFd = mkstemp(errPath);
        EXPECT_GE(errFd, 0);
        ::close(errFd);
        std::vector<std::string> argv{STATUS_EMULATOR_DRIVER};
        argv.insert(argv.end(), steps.begin(), steps.end());
        emu::DriverProcess driver;
        if (!emu::SpawnDriver(argv, {"LC_ALL=C.UTF-8", "LANGUAGE="}, &driver, &error, errPath)) {
            ADD_FAILURE() << error;
            return o;
        }
        o.status = ServeDriver(printer, driver, sigtermAfterPacket, kPatience);

        o.err = ReadAll(errPath);
        ::unlink(errPath);
        ReadMessages(o);
        o.view = printer.view();
        o.printData = printer.printData();
        o.packets = printer.wrappedPackets();
        o.framingErrors = printer.framingErrors();
        o.report = printer.report();
        if (!expectFramingErrors) {
            EXPECT_TRUE(o.framingErrors.empty()) << o.report;
        }
        return o;
    }

    // As Run, with SIGTERM sent at the trigger. A driver that has not ended
    // kPatience after its start (its SIGTERM included) is killed, so that a
    // scenario that would never end fails instead of hanging. Gives the time
    // the driver took from the SIGTERM to its end, and prints it.
    Watched RunWatched(const std::string& script, const std::vector<std::string>& steps, const Trigger& trigger)
    {
        Watched w;
        Outcome& o = w.outcome;
        emu::PrinterEmulator printer;
        std::string error;
        EXPECT_TRUE(printer.loadScript(script, &error)) << error;
        char errPath[] = "/tmp/status_emulator_XXXXXX";
        const int errFd = mkstemp(errPath);
        EXPECT_GE(errFd, 0);
        ::close(errFd);
        std::vector<std::string> argv{STATUS_EMULATOR_DRIVER};
        argv.insert(argv.end(), steps.begin(), steps.end());
        emu::DriverProcess driver;
        if (!emu::SpawnDriver(argv, {"LC_ALL=C.UTF-8", "LANGUAGE="}, &driver, &error, errPath)) {
            ADD_FAILURE() << error;
            return w;
        }
        const WatchedEnd end = ServeDriverWatched(printer, driver, errPath, trigger, kPatience);
        o.status = end.status;
        w.sigterm = end.sigterm;
        w.released = end.released;
        w.killed = end.killed;
        w.cancelMs = end.cancelMs;
        if (w.sigterm)
            RecordProperty("cancel_ms", int(w.cancelMs));

        o.err = ReadAll(errPath);
        ::unlink(errPath);
        ReadMessages(o);
        o.view = printer.view();
        o.printData = printer.printData();
        o.packets = printer.wrappedPackets();
        o.framingErrors = printer.framingErrors();
        o.report = printer.report();
        if (!expectFramingErrors) {
            EXPECT_TRUE(o.framingErrors.empty()) << o.report;
        }
        EXPECT_FALSE(w.killed) << "the driver did not end\n" << DETAILS(o);
        return w;
    }

    // Set by a scenario whose printer lacks data: Run leaves the framing
    // errors to it.
    bool expectFramingErrors = false;
};


TEST_F(StatusEmulatorTest, ACleanJob)
{
    const Outcome o = Run("", {"preprint", "start", "data", "3", "5000", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    EXPECT_EQ(Blocks(3, 5000), o.printData);
    EXPECT_EQ(Log{}, o.messages);
}

TEST_F(StatusEmulatorTest, CancelInIdle)
{
    // The engine ends the cancelled job with 32 blocks; the transport passes
    // cancel blocks on only once print data went down to the printer, so
    // the printer sees the end of the job only.
    const Outcome o = Run("", {"preprint", "sigterm", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "sigterm 2", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, {"end-job", "dsa", "unlock"}}), o.view) << DETAILS(o);
    EXPECT_EQ(Log{}, o.messages);
}

TEST_F(StatusEmulatorTest, CancelWhilePrintingSends256BlocksBeforeTheEnd)
{
    // SIGTERM once print data is flowing (more than the transport's
    // threshold of 128 KiB is buffered, so it is sent during the job).
    const Watched w = RunWatched("", {"preprint", "start", "data", "20", "10000", "wait-sigterm", "end"},
                                 kPrintingAfterTheDataStep);
    const Outcome& o = w.outcome;
    EXPECT_TRUE(w.sigterm) << DETAILS(o);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "sigterm 2", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "cancel-blocks 256", "end-job", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
    // Usually a part of the data is still buffered when the SIGTERM lands;
    // on a busy machine the print thread may have sent it all by then. The
    // cancel sequence is the same either way.
    const Bytes all = Blocks(20, 10000);
    EXPECT_LE(o.printData.size(), all.size());
    EXPECT_TRUE(std::equal(o.printData.begin(), o.printData.end(), all.begin())) << "a prefix of what was sent";
    EXPECT_EQ(Log{}, o.messages);
}

TEST_F(StatusEmulatorTest, PaperOutAndBackDuringTheJob)
{
    // After the first packet the paper runs out: the printer says so and
    // holds the next packet (busy) until the paper is back.
    const Outcome o = Run("set after-packet 1 paper 255\n"
                          "send after-packet 1 dsa 8001\n"
                          "ack 2 busy 4 every 50\n"
                          "set after-packet 3 paper 0\n",
                          // The printer is reported as not answering (a
                          // message) once it has sent nothing for 5 s: widened
                          // to 60 s, so that an emulator that runs late
                          // between two busy alerts cannot bring the message.
                          // A late one past the 4-s wait only has the packet
                          // sent again, and the emulator drops the copy.
                          {"ack-waits", "0", "0", "60000", "preprint", "start", "data", "20", "10000", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    EXPECT_EQ(Blocks(20, 10000), o.printData) << "every byte arrives once the paper is back";
    EXPECT_EQ(Log{"ERROR: Out of Paper. Load the paper then press the check button."}, o.messages) << DETAILS(o);
}

TEST_F(StatusEmulatorTest, PrePrintFaults)
{
    const Log reread = {"power", "test", "lock", "unlock", "info?", "info?", "dsa", "paper?", "coco?"};
    const std::string colourMissing = "ERROR: The color cartridge is missing. Please install the color cartridge.";
    const std::string paperOut = "ERROR: Out of Paper. Load the paper then press the check button.";
    struct {
        const char* what;
        const char* script;
        std::vector<std::string> steps;
        Log view;
        Log messages;
    } cases[] = {
        {"both cartridges missing", "set slot0 32 for 1\nset slot1 32 for 1\n", {"preprint"}, reread,
         {"ERROR: Both cartridges are missing. Please install the cartridges."}},
        {"colour cartridge missing", "set slot0 32 for 1\n", {"preprint"}, reread, {colourMissing}},
        {"colour cartridge invalid", "set slot0 16 for 1\n", {"preprint"}, reread,
         {"ERROR: The color cartridge is invalid."}},
        {"swapped cartridges", "set slot0 0x30 for 1\nset slot1 0x50 for 1\n", {"preprint"}, reread,
         {"ERROR: The cartridges are swapped."}},
        {"low and empty ink", "set ink0 800\nset ink1 1000\nset ink2 1000\nset ink3 1000\n", {"preprint"},
         kPrePrint,
         {"ERROR: Your black cartridge is beginning to get low. You may want to consider purchasing a new "
          "cartridge soon.",
          "ERROR: Your color cartridge is out of ink."}},
        {"paper out and back", "set paper 255 for 2\n", {"preprint"},
         {"power", "test", "lock", "unlock", "info?", "dsa", "paper?", "paper?", "paper?", "coco?"},
         {paperOut, paperOut}},
        {"rear door open", "set paper 252 for 1\n", {"preprint"},
         {"power", "test", "lock", "unlock", "info?", "dsa", "paper?", "paper?", "coco?"},
         {"ERROR: Rear access door open. Close rear access door and press the check button."}},
        {"lock busy once", "set lock-busy 1 for 1\n", {"preprint"},
         {"power", "test", "lock", "info?", "unlock", "info?", "dsa", "paper?", "coco?"},
         {"ERROR: The printer is currently busy. Your job will resume as soon as current processing is "
          "complete."}},
        // The cartridge records lie in the second packet of the reply: the
        // fault shows only when the two were joined.
        {"reply in two packets", "set slot0 32 for 1\nreply 0xE08100FF continue 20 model\nreply 0xE08100FF model\n",
         {"preprint"}, reread, {colourMissing}},
        {"reply later than the wait", "reply 0xE08100FF delay 400 model\n", {"timeout", "100", "preprint"},
         {"power", "test", "lock", "unlock", "info?"}, {"ERROR: The Printer cannot communicate with the computer."}},
    };
    for (const auto& c : cases) {
        const Outcome o = Run(c.script, c.steps);
        EXPECT_EQ(0, o.status) << c.what << DETAILS(o);
        EXPECT_EQ(c.view, o.view) << c.what << DETAILS(o);
        EXPECT_EQ(c.messages, o.messages) << c.what << DETAILS(o);
    }
}

TEST_F(StatusEmulatorTest, ARepliesPartsAreJoinedIntoTheRecordsSent)
{
    // The printer information in several packets, cut inside records (byte
    // offsets in the reply data: 1 the record count, 26 the printer id, 39
    // the colour cartridge's length byte, 52 and 63 ink counts, 101 a
    // capacity, 117 the detected media). Every record must reach the
    // dictionary as the printer sent it, as with the reply in one packet.
    const std::string inks = "set ink0 100\nset ink1 200\nset ink2 300\nset ink3 400\n";
    const std::map<int, unsigned> sent = {
        {0, 0}, {1, 1}, {2, 0}, {3, 0x2F0C0050}, {4, 2}, {5, 0x50}, {15, 0x30},
        {61, 90}, {62, 80}, {63, 70}, {64, 60}, {71, 0}, {72, 0}, {73, 1}, {77, 1},
    };
    for (const char* cuts : {"", "1", "26,39,52,63", "12,47,101,117", "20"}) {
        SCOPED_TRACE(std::string("cut at ") + cuts);
        const std::string reply = *cuts ? std::string("reply 0xE08100FF continue ") + cuts + " model\n" : "";
        const Outcome o = Run(inks + reply, {"preprint", "dictionary"});
        EXPECT_EQ(0, o.status) << DETAILS(o);
        EXPECT_EQ((Log{"preprint 0", "dictionary 0"}), o.steps) << DETAILS(o);
        EXPECT_EQ(kPrePrint, o.view) << DETAILS(o);
        EXPECT_EQ(Log{}, o.messages) << DETAILS(o);
        for (const auto& key : sent) {
            const auto got = o.keys.find(key.first);
            ASSERT_NE(o.keys.end(), got) << "key " << key.first << DETAILS(o);
            EXPECT_EQ(key.second, got->second) << "key " << key.first;
        }
    }
}

TEST_F(StatusEmulatorTest, PrintDataOfSixtyFiveZeroBytesIsNotACancel)
{
    // A block of print data that happens to look like the cancel marker (a
    // raw row without dots) is printed like any other: the printer gets
    // every byte, and no cancel.
    const Outcome o = Run("", {"preprint", "start", "data", "1", "100", "zeros", "65", "data", "1", "100", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "zeros 0", "data 0", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    Bytes expected = Blocks(1, 100);
    expected.insert(expected.end(), 65, 0);
    const Bytes after = Blocks(1, 100);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(expected, o.printData);
    EXPECT_EQ(Log{}, o.messages);
}

TEST_F(StatusEmulatorTest, AWrongPrinterCancelsTheJob)
{
    const Outcome o = Run("set printer-id 0x2F0C0051\n", {"preprint", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 3", "end 0"}), o.steps) << DETAILS(o);
    // No print data went down: the blocks do not reach the printer.
    EXPECT_EQ((Log{"power", "test", "lock", "unlock", "info?", "end-job", "dsa", "unlock"}), o.view)
        << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: A wrong printer is detected. Any printjobs are canceled."}, o.messages) << DETAILS(o);
}

TEST_F(StatusEmulatorTest, AFatalAlertMidJob)
{
    // Printing -> error -> cancel: the job ends with end-of-job and then 32
    // blocks, not 256.
    const Outcome o = Run("send after-packet 1 dsa 8002\n",
                          {"preprint", "start", "data", "20", "10000", "wait-cancel", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    // The jam arrives once the first packet is down, while the driver may
    // still be writing the last blocks: on a busy machine the status thread
    // cancels the job first and those writes are refused (2). Either way
    // what reached the printer is a prefix of what was written.
    ASSERT_EQ(5u, o.steps.size()) << DETAILS(o);
    EXPECT_TRUE(o.steps[2] == "data 0" || o.steps[2] == "data 2") << DETAILS(o);
    Log steps = o.steps;
    steps[2] = "data";
    EXPECT_EQ((Log{"preprint 0", "start 0", "data", "wait-cancel 2", "end 0"}), steps) << DETAILS(o);
    const Bytes all = Blocks(20, 10000);
    EXPECT_LE(o.printData.size(), all.size());
    EXPECT_TRUE(std::equal(o.printData.begin(), o.printData.end(), all.begin())) << "a prefix of what was sent";
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "end-job", "cancel-blocks 32", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: Paper Jam. Remove the paper jam and press the check button."}, o.messages) << DETAILS(o);
}

TEST_F(StatusEmulatorTest, AnAlertStormMidJobNeitherDeadlocksNorLosesData)
{
    // Alerts whose handling sends commands (scanner unit open: the printer's
    // information is read again) among alerts that need none (end of job, a
    // device status alert too short to carry a status), while print data
    // flows and the job's end drains it.
    const char* storm = "dsa 8003 dsa 8000 dsa 8003 raw A5 00 14 40 F0 73 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const Outcome o = Run(std::string("send after-packet 2 ") + storm + "\nsend after-packet 5 " + storm + "\n",
                          {"preprint", "start", "data", "40", "10000", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ(Blocks(40, 10000), o.printData) << "every byte, once, in order";
    EXPECT_EQ(Log(4, "ERROR: The scanner unit is open. Please close the scanner unit."), o.messages) << DETAILS(o);
    EXPECT_EQ(5, std::count(o.view.begin(), o.view.end(), "info?")) << DETAILS(o);
    ASSERT_GE(o.view.size(), 2u);
    EXPECT_EQ((Log{"dsa", "unlock"}), Log(o.view.end() - 2, o.view.end())) << DETAILS(o);
}

TEST_F(StatusEmulatorTest, AFatalAlertFromAPrinterThatThenHoldsTheData)
{
    // A jammed printer reports the jam and takes no more data. Far more data
    // than the transport can take in (its buffer, and the block its print
    // thread is sending) is sent: the write waits for room, the alert is
    // still handled (the user sees why), the job is cancelled and ends
    // without waiting for the printer.
    const Outcome o = Run("send after-packet 2 dsa 8002\nsilent after-packet 2\n",
                          {"timeout", "100", "preprint", "start", "data", "200", "10000", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 2", "end 0"}), o.steps) << "refused, not dropped silently"
                                                                          << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: Paper Jam. Remove the paper jam and press the check button."}, o.messages) << DETAILS(o);
    ASSERT_GE(o.view.size(), 4u) << DETAILS(o);
    EXPECT_EQ((Log{"end-job", "cancel-blocks 32", "dsa", "unlock"}), Log(o.view.end() - 4, o.view.end()))
        << DETAILS(o);
}

TEST_F(StatusEmulatorTest, APrinterThatAnswersNothing)
{
    const Outcome o = Run("silent\n", {"timeout", "100", "preprint", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 3", "end 0"}), o.steps) << DETAILS(o);
    // Pre-print ends at the unanswered information request; the job still
    // ends at the printer (no cancel blocks: nothing was sent).
    EXPECT_EQ((Log{"power", "test", "lock", "unlock", "info?", "end-job", "dsa", "unlock"}), o.view)
        << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: The Printer cannot communicate with the computer."}, o.messages) << DETAILS(o);
}

TEST_F(StatusEmulatorTest, APrinterThatStopsAnsweringMidJobEndsAtTheCancel)
{
    // The short reply wait is set once the printer has gone silent: before
    // that it answers, on a busy machine not always within 100 ms.
    const Watched w =
        RunWatched("silent after-packet 1\n",
                   {"preprint", "start", "data", "20", "10000", "timeout", "100", "wait-sigterm", "end"},
                   kPrintingAfterTheDataStep);
    const Outcome& o = w.outcome;
    EXPECT_TRUE(w.sigterm) << DETAILS(o);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "sigterm 2", "end 0"}), o.steps) << DETAILS(o);
    // The blocks and the last commands are still written, none answered.
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "cancel-blocks 256", "end-job", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
}

// The end of a cancelled job at the printer: the end-of-job command, cancel
// blocks when print data had been sent, and the last two commands.
enum BlockCheck { NO_BLOCKS, BLOCKS, BLOCKS_UNSEEN };
void ExpectCancelledEnd(const Outcome& o, BlockCheck blocks, const std::string& where)
{
    const auto endJob = std::find(o.view.begin(), o.view.end(), "end-job");
    EXPECT_NE(o.view.end(), endJob) << where << DETAILS(o);
    const bool sawBlocks = std::any_of(o.view.begin(), o.view.end(), [](const std::string& entry) {
        return entry.rfind("cancel-blocks ", 0) == 0;
    });
    if (blocks != BLOCKS_UNSEEN) {
        EXPECT_EQ(blocks == BLOCKS, sawBlocks) << where << DETAILS(o);
    }
    ASSERT_GE(o.view.size(), 2u) << where << DETAILS(o);
    EXPECT_EQ((Log{"dsa", "unlock"}), Log(o.view.end() - 2, o.view.end())) << where << DETAILS(o);
}

const char kNotResponding[] =
    "ERROR: The printer is not responding. Your job will resume as soon as the printer responds.";
const char kRespondingAgain[] = "ERROR: The printer is responding again.";
const char kNoCommunication[] = "ERROR: The Printer cannot communicate with the computer.";
const char kWaitingForJobEnd[] = "ERROR: The printer has not yet reported the job completed. Waiting for it.";

// The printer acknowledges packet 60 as it arrives (it does not hold it: the
// answer is a stray, which nothing on the wire tells from its own) and
// refuses it once packet 61 has come. The transport took it as acknowledged,
// so the printer's data has a gap and it is left inside the command the
// missing packet cut. The job fails (the ERROR line, exit 1); no print data
// goes out once the loss is known (packet 62 may have been on its way); the
// 256 cancel markers reach the printer, the first one starting a new
// sequence, and then the end of the job.
TEST_F(StatusEmulatorTest, APacketRefusedAfterItsAcknowledgementFailsTheJobAndTheMarkersGoOut)
{
    expectFramingErrors = true;
    const Outcome o = Run("ack 60 withhold\n"
                          "send after-packet 60 raw A5 00 06 00 01 00 00 00 3C\n"
                          "send after-packet 61 raw A5 00 06 80 01 00 00 00 3C\n",
                          {"preprint", "start", "data", "200", "10000", "end"});
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: The printer did not take all the print data; the job was stopped."}, o.messages)
        << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "cancel-blocks 256", "end-job", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
    ASSERT_EQ(1u, o.framingErrors.size()) << DETAILS(o);
    EXPECT_NE(std::string::npos, o.framingErrors[0].find("wrapped packet 61 ")) << o.framingErrors[0];
    EXPECT_NE(std::string::npos, o.framingErrors[0].find("sequence 61 after 59")) << o.framingErrors[0];
    size_t markers = 0;
    for (const emu::WrappedPacket& w : o.packets) {
        if (w.arrival > 62) {
            EXPECT_TRUE(w.marker) << "print data after the loss: wrapped packet " << w.arrival << DETAILS(o);
        }
        if (w.marker && markers++ == 0) {
            EXPECT_TRUE(w.resync) << DETAILS(o);
        }
        if (w.marker) {
            EXPECT_TRUE(w.accepted && !w.duplicate) << "marker " << markers << DETAILS(o);
        }
    }
    EXPECT_EQ(256u, markers) << DETAILS(o);
}

// A printer that stops acknowledging print data (silent, or refusing or
// misnumbering every acknowledgement) is still sent it, but the user is told
// within seconds; the job then ends at the cancel, promptly, with its cancel
// sequence written although nothing is answered.
TEST_F(StatusEmulatorTest, APrinterThatStopsAcknowledgingIsReportedToTheUser)
{
    const char* const scripts[] = {"silent after-packet 2\n", "ack * refuse\nack 1 ok\nack 2 ok\n",
                                   "ack * misnumber\nack 1 ok\nack 2 ok\n"};
    for (const char* script : scripts) {
        const Watched w = RunWatched(script, {"preprint", "start", "data", "60", "10000", "end"},
                                     Trigger{kNotResponding});
        const Outcome& o = w.outcome;
        EXPECT_TRUE(w.sigterm) << script << DETAILS(o);
        EXPECT_EQ(0, o.status) << script << DETAILS(o);
        ASSERT_FALSE(o.messages.empty()) << script << DETAILS(o);
        EXPECT_EQ(kNotResponding, o.messages.front()) << script << DETAILS(o);
        ExpectCancelledEnd(o, BLOCKS, script);
    }
}

// A printer that acknowledges nothing for a while and then answers again:
// the user is told both, and the job completes with every byte.
TEST_F(StatusEmulatorTest, APrinterThatAnswersAgainClearsTheReport)
{
    std::string script;
    for (int packet = 3; packet <= 16; ++packet)
        script += "ack " + std::to_string(packet) + " refuse\n";
    const Outcome o = Run(script, {"preprint", "start", "data", "60", "10000", "end"});
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "end 0"}), o.steps) << DETAILS(o);
    EXPECT_EQ((Log{kNotResponding, kRespondingAgain}), o.messages) << DETAILS(o);
    EXPECT_EQ(Blocks(60, 10000), o.printData);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
}

// A back channel that reaches its end never comes back: the job ends as
// failed, with the message, without waiting for answers.
TEST_F(StatusEmulatorTest, AClosedBackChannelEndsTheJobWithAMessage)
{
    // More print data than the transport can hold: the driver is still
    // handing it over when the back channel ends.
    const Watched w = RunWatched("close-back-channel after-packet 2\n",
                                 {"preprint", "start", "data", "200", "10000", "end"}, Trigger{});
    const Outcome& o = w.outcome;
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{kNoCommunication}, o.messages) << DETAILS(o);
    ASSERT_EQ(4u, o.steps.size()) << DETAILS(o);
    EXPECT_NE("data 0", o.steps[2]) << "the print data did not reach the printer" << DETAILS(o);
    EXPECT_EQ("end 0", o.steps[3]) << DETAILS(o);
    // The blocks are written, but a printer without a back channel cannot
    // acknowledge them: the emulator does not count them.
    ExpectCancelledEnd(o, BLOCKS_UNSEEN, "closed back channel");
}

// A printer that never reports the job completed is asked on, but the user
// is told, and a cancel ends the wait.
TEST_F(StatusEmulatorTest, AJobThePrinterNeverCompletesIsReportedAndEndsAtTheCancel)
{
    const Watched w = RunWatched("set job-done 0\n", {"preprint", "start", "data", "2", "1000", "end"},
                                 Trigger{kWaitingForJobEnd});
    const Outcome& o = w.outcome;
    EXPECT_TRUE(w.sigterm) << DETAILS(o);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{kWaitingForJobEnd}, o.messages) << DETAILS(o);
    EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "end 0"}), o.steps) << DETAILS(o);
    ASSERT_GE(o.view.size(), 3u) << DETAILS(o);
    EXPECT_EQ((Log{"jobs-done?", "dsa", "unlock"}), Log(o.view.end() - 3, o.view.end())) << DETAILS(o);
}

// SIGTERM ends the driver promptly whatever it waits for, with the full
// 5-second reply waits in force: the cancel time is printed. A driver still
// running 10 s after the SIGTERM is killed and fails the case: the cancel
// takes a fraction of a second, and one that left the reply waits as they
// are would wait 5 s for each of the last commands (15 s and more).
TEST_F(StatusEmulatorTest, SigtermWhileThePrinterDoesNotAnswerEndsPromptly)
{
    const std::chrono::seconds cancelPatience(10);
    const std::vector<std::string> job = {"preprint", "start", "data", "60", "10000", "end"};
    struct Case {
        const char* name;
        std::string script;
        Trigger trigger;
        BlockCheck blocks;
    };
    const Case cases[] = {
        {"a silent printer during the preparation", "silent\n", Trigger{"", 2, 0, "", cancelPatience}, NO_BLOCKS},
        {"a printer that stops answering mid-job", "silent after-packet 2\n", Trigger{"", 0, 3, "", cancelPatience},
         BLOCKS},
    };
    for (const Case& c : cases) {
        const Watched w = RunWatched(c.script, job, c.trigger);
        const Outcome& o = w.outcome;
        EXPECT_TRUE(w.sigterm) << c.name << DETAILS(o);
        EXPECT_EQ(0, o.status) << c.name << DETAILS(o);
        ASSERT_FALSE(o.steps.empty()) << c.name << DETAILS(o);
        EXPECT_EQ("end 0", o.steps.back()) << c.name << DETAILS(o);
        ExpectCancelledEnd(o, c.blocks, c.name);
    }
}

} // namespace

// The printer takes packet 60 as acknowledged (a stray for its number comes
// with it, its own answer is withheld) and refuses it only when the end of
// the job (501) or the question whether the job is done (502) arrives: the
// loss is read after the status engine chose whether to send markers at the
// end of the job: during its wait for the job to complete, or (502: the
// refusal follows the reply) only as the job ends. The printer is still
// inside the command the missing packet cut, so the 32 markers go out, once
// each, before the printer is unlocked; the job fails with one ERROR line.
TEST_F(StatusEmulatorTest, ALossReadAsTheJobEndsStillSendsTheMarkers)
{
    expectFramingErrors = true;
    for (const char* command : {"501", "502"}) {
        const Outcome o = Run(std::string("ack 60 withhold\n"
                                          "send after-packet 60 raw A5 00 06 00 01 00 00 00 3C\n"
                                          "send after-command ") +
                                  command + " raw A5 00 06 80 01 00 00 00 3C\n",
                              {"preprint", "start", "data", "20", "25000", "end"});
        EXPECT_EQ(1, o.status) << command << DETAILS(o);
        EXPECT_EQ(Log{"ERROR: The printer did not take all the print data; the job was stopped."}, o.messages)
            << command << DETAILS(o);
        // The end-of-job step reads the loss (the markers follow it), or the
        // wait for the job to complete or the step after it does (always so
        // when the refusal comes with 502): the markers precede the unlock.
        const Log direct = Join({kPrePrint, kStartJob, {"data", "end-job", "cancel-blocks 32", "dsa", "unlock"}});
        const Log waited =
            Join({kPrePrint, kStartJob, {"data", "end-job", "jobs-done?", "dsa", "cancel-blocks 32", "unlock"}});
        if (std::string(command) == "502") {
            EXPECT_EQ(waited, o.view) << command << DETAILS(o);
        } else {
            EXPECT_TRUE(o.view == direct || o.view == waited) << command << DETAILS(o);
        }
        ASSERT_EQ(1u, o.framingErrors.size()) << command << DETAILS(o);
        EXPECT_NE(std::string::npos, o.framingErrors[0].find("sequence 61 after 59")) << o.framingErrors[0];
        size_t markers = 0;
        bool markerSeen = false;
        for (const emu::WrappedPacket& w : o.packets) {
            if (markerSeen) {
                EXPECT_TRUE(w.marker) << "print data after a marker: wrapped packet " << w.arrival << DETAILS(o);
            }
            if (w.marker && markers++ == 0) {
                EXPECT_TRUE(w.resync) << command << DETAILS(o);
            }
            if (w.marker) {
                markerSeen = true;
                EXPECT_TRUE(w.accepted && !w.duplicate) << "marker " << markers << DETAILS(o);
            }
        }
        EXPECT_EQ(32u, markers) << command << DETAILS(o);
    }
}

namespace {

const char kLoss[] = "ERROR: The printer did not take all the print data; the job was stopped.";

// The stray that makes packet 60 taken as acknowledged (its own answer is
// withheld), and the printer's refusal of it.
const std::string kPacket60TakenAsAcknowledged =
    "ack 60 withhold\n"
    "send after-packet 60 raw A5 00 06 00 01 00 00 00 3C\n";
const std::string kRefusalOf60 = "raw A5 00 06 80 01 00 00 00 3C";

// The printer lacks packet 60; the 32 cancel markers reached it once each
// (the first starting a new sequence, nothing but markers after it), as one
// run between the end-of-job command and the unlock that ends the view.
void ExpectThe32MarkersOnceBeforeTheUnlock(const Outcome& o, const std::string& where)
{
    ASSERT_EQ(1u, o.framingErrors.size()) << where << DETAILS(o);
    EXPECT_NE(std::string::npos, o.framingErrors[0].find("sequence 61 after 59")) << where << o.framingErrors[0];
    ASSERT_FALSE(o.view.empty()) << where;
    EXPECT_EQ("unlock", o.view.back()) << where << DETAILS(o);
    const auto endJob = std::find(o.view.begin(), o.view.end(), "end-job");
    const auto run = std::find(o.view.begin(), o.view.end(), "cancel-blocks 32");
    EXPECT_EQ(1, std::count_if(o.view.begin(), o.view.end(),
                               [](const std::string& e) { return e.rfind("cancel-blocks", 0) == 0; }))
        << where << DETAILS(o);
    EXPECT_TRUE(endJob < run && run < o.view.end() - 1) << where << DETAILS(o);
    size_t markers = 0;
    for (const emu::WrappedPacket& w : o.packets) {
        if (markers > 0) {
            EXPECT_TRUE(w.marker) << where << ": print data after a marker: wrapped packet " << w.arrival;
        }
        if (w.marker && markers++ == 0) {
            EXPECT_TRUE(w.resync) << where << DETAILS(o);
        }
        if (w.marker) {
            EXPECT_TRUE(w.accepted && !w.duplicate) << where << ": marker " << markers << DETAILS(o);
        }
    }
    EXPECT_EQ(32u, markers) << where << DETAILS(o);
}

} // namespace

// The printer took packet 60 as acknowledged and refuses it while the job
// ends, and the user cancels the job then (SIGTERM as the end-of-job
// command or the first question whether the job is done reaches the
// printer): the refusal is read on the cancel path, before any marker went
// out. A cancel that lands once the end of the job has been chosen only
// ends the wait for the job to complete and sends no markers of its own;
// the loss still sends the 32, once each, before the unlock. (A cancel seen
// by the end-of-job step itself sends them as a cancelled job's; the
// refusal read after them is an answer the markers already mended.)
// In the first two cases the printer holds its reply to the command that
// triggers the SIGTERM, and the refusal behind it, until the driver has
// taken the signal ("SIGTERM taken"): the loss cannot be read, nor the job
// end, before the cancel. In the last case the printer never reports the
// job done, so the cancel is certain to come first, and the refusal comes
// behind the reply to the unregistration (the job's third "dsa":
// successive replies of a command take successive "reply" lines), in the
// same write: the end of the job must read what the printer wrote behind
// that reply before it chooses.
// The driver waits for each reply as long as the test may take (its reply
// wait and its wait under a cancel, 250 ms in the product, widened through
// the protocol's test seams): the held reply goes only once the test's
// watcher has seen the signal taken, and every answer only when the test's
// emulator gets to it; how late the test's side runs must not decide
// whether the driver still waits for them.
TEST_F(StatusEmulatorTest, ALossReadOnTheCancelPathAsTheJobEndsSendsTheMarkers)
{
    expectFramingErrors = true;
    const std::vector<std::string> waitForTheTest = {"timeout", "30000", "cancel-timeout", "30000"};
    const size_t endJob = kPrePrint.size() + kStartJob.size() + 1;
    const std::string taken = "SIGTERM taken";
    struct Case {
        const char* name;
        std::string script;
        size_t sigtermAtCommand;
        bool lossCertainlyRead; // before any marker
    };
    const Case cases[] = {
        {"refused as the end-of-job command arrives",
         "set job-done 0 for 8\nreply 501 hold model\nsend after-command 501 " + kRefusalOf60 + "\n", endJob, false},
        {"refused after the first question whether the job is done",
         "set job-done 0 for 8\nreply 502 hold model\nreply 502 model\nsend after-command 502 " + kRefusalOf60 + "\n",
         endJob + 1, false},
        {"refused behind the reply to the unregistration, the job never done",
         "set job-done 0\nreply E07301 model\nreply E07301 model\nreply E07301 model " + kRefusalOf60 + "\n",
         endJob + 1, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> steps = waitForTheTest;
        steps.insert(steps.end(), {"preprint", "start", "data", "20", "25000", "end"});
        const Watched w =
            RunWatched(kPacket60TakenAsAcknowledged + c.script, steps, Trigger{"", c.sigtermAtCommand, 0, taken});
        const Outcome& o = w.outcome;
        // The cancel path: the driver took the SIGTERM while the job ended,
        // before it read the loss and before its end step returned.
        ASSERT_TRUE(w.sigterm) << c.name << DETAILS(o);
        EXPECT_TRUE(w.released) << c.name << ": the driver did not take the SIGTERM" << DETAILS(o);
        const size_t takenAt = o.err.find(taken);
        ASSERT_NE(std::string::npos, takenAt) << c.name << DETAILS(o);
        EXPECT_LT(takenAt, o.err.find("STEP end")) << c.name << DETAILS(o);
        const size_t lossAt = o.err.find(kLoss);
        if (lossAt != std::string::npos) {
            EXPECT_LT(takenAt, lossAt) << c.name << ": the loss was read before the cancel" << DETAILS(o);
        }
        EXPECT_EQ((Log{"preprint 0", "start 0", "data 0", "end 0"}), o.steps) << c.name << DETAILS(o);
        ExpectThe32MarkersOnceBeforeTheUnlock(o, c.name);
        // The loss is told once, and nothing else but the wait for the job;
        // told, it fails the job.
        const auto losses = std::count(o.messages.begin(), o.messages.end(), kLoss);
        EXPECT_GE(1, losses) << c.name << DETAILS(o);
        EXPECT_EQ(losses, o.status) << c.name << DETAILS(o);
        if (c.lossCertainlyRead) {
            EXPECT_EQ(1, losses) << c.name << DETAILS(o);
        }
        for (const std::string& m : o.messages) {
            EXPECT_TRUE(m == kLoss || m == kWaitingForJobEnd) << c.name << ": " << m << DETAILS(o);
        }
    }
}

// No cancel; the printer refuses packet 60 (taken as acknowledged) in the
// same write as its reply to the job's last unregistration or to its last
// unlock (the second of the job: successive replies take successive "reply"
// lines), right behind the reply or behind 300 busy alerts (2,400 bytes the
// transport's reader passes up first). The reply wakes the status engine
// while the reader is still passing up what follows it; the end of the job
// reads it before it chooses the markers, and before the job's result is
// asked for. The job fails with its ERROR line, never exit 0 with it; the
// markers go out when the printer is still locked to the job.
TEST_F(StatusEmulatorTest, ALossWrittenBehindTheLastRepliesFailsTheJob)
{
    expectFramingErrors = true;
    std::string busy;
    for (int i = 0; i < 300; ++i)
        busy += " raw A5 00 05 40 FF 80 00 00";
    const std::string unregistration = "reply E07301 model\nreply E07301 model\nreply E07301 model";
    const std::string unlock = "reply E0820202 model\nreply E0820202 model";
    const Log markers = {"data", "end-job", "jobs-done?", "dsa", "cancel-blocks 32", "unlock"};
    const Log clean = {"data", "end-job", "jobs-done?", "dsa", "unlock"};
    struct Case {
        const char* name;
        std::string script;
        Log end;
    };
    const Case cases[] = {
        {"right behind the reply to the unregistration", unregistration + " " + kRefusalOf60 + "\n", markers},
        {"behind the reply to the unregistration and busy alerts", unregistration + busy + " " + kRefusalOf60 + "\n",
         markers},
        {"right behind the reply to the last unlock", unlock + " " + kRefusalOf60 + "\n", clean},
        {"behind the reply to the last unlock and busy alerts", unlock + busy + " " + kRefusalOf60 + "\n", clean},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(kPacket60TakenAsAcknowledged + c.script, {"preprint", "start", "data", "20", "25000", "end"});
        EXPECT_EQ(1, o.status) << c.name << DETAILS(o);
        EXPECT_EQ(Log{kLoss}, o.messages) << c.name << DETAILS(o);
        EXPECT_EQ(Join({kPrePrint, kStartJob, c.end}), o.view) << c.name << DETAILS(o);
        ASSERT_EQ(1u, o.framingErrors.size()) << c.name << DETAILS(o);
        EXPECT_NE(std::string::npos, o.framingErrors[0].find("sequence 61 after 59")) << o.framingErrors[0];
    }
}
