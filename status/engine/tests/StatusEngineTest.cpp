// Status engine scenarios: the real engine, protocol and messages against the
// fake printer. Each checks the printer's view (commands in order) and the
// user's (messages on standard error).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "Alerts.h"
#include "FakeDictionary.h"
#include "FakePrinter.h"
#include "NPA407Comm.h"
#include "PrintEngine.h"
#include "PrintEngineState.h"
#include "uio_cli.h"

namespace {

void NoPause(unsigned) {}

using Log = std::vector<std::string>;

const Log kPrePrint = {"power", "test", "lock", "unlock", "info?", "dsa", "paper?", "coco?"};
const Log kStartJob = {"lock", "dsa", "job-params", "start-job"};

template <typename T>
std::vector<T> Join(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> all;
    for (const std::vector<T>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class Scenario : public testing::Test {
protected:
    void SetUp() override {
        PrintEngine::SetPauseFunction(NoPause);
        UIO_CLI::SetPauseFunction(NoPause);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LANGUAGE");
        comm = NPA407Comm::GetInstance();
        comm->SetReplyTimeout(kAnsweredWaitMs);   // answered commands never wait this long
        comm->COMM_ClearErrorQueue();
        if (!AlertHandler::GetInstance()->IsForwarding())
            AlertHandler::GetInstance()->toggleErrorHandling();
        testing::internal::CaptureStderr();
        capturing = true;
        engine.Initialize(&dictionary, UIO_CLI::GetInstance(), &printer, comm);
    }
    void TearDown() override {
        Settle();
        if (capturing)
            testing::internal::GetCapturedStderr();
        comm->SetReplyTimeout(0);
    }
    // Waits until every packet the printer sent has been handled.
    void Settle() {
        printer.WaitDelivered();
        comm->WaitForAlertsHandled();
    }
    // The lines the user saw (the "ERROR:" lines of standard error).
    Log Messages() { return Lines("ERROR:"); }
    // The lines of standard error that begin with `prefix`.
    Log Lines(const char* prefix) {
        Settle();
        capturing = false;
        std::istringstream err(testing::internal::GetCapturedStderr());
        Log lines;
        for (std::string line; std::getline(err, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    Bytes Block(int n, int size = 100) { return Bytes(size, static_cast<unsigned char>(n)); }
    int Send(int n) {
        Bytes data = Block(n);
        return engine.SendPrintData(data.data(), static_cast<int>(data.size()));
    }

    FakePrinter printer;
    FakeDictionary dictionary;
    NPA407Comm* comm = nullptr;
    bool capturing = false;
    PrintEngine engine;   // last: goes first
};

TEST_F(Scenario, CleanJob) {
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_PRINTING);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Send(n), 0);
    engine.EndJob();
    EXPECT_EQ(printer.Log(), Join<std::string>({kPrePrint, kStartJob, {"data 100", "data 100", "data 100"},
                                   {"end-job", "jobs-done?", "dsa", "unlock"}}));
    EXPECT_EQ(printer.PrintData(), Join<unsigned char>({Block(1), Block(2), Block(3)}));
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
    EXPECT_EQ(Messages(), Log{});
    // What pre-print left in the dictionary.
    EXPECT_EQ(dictionary.Int(91), 0x50u) << "family id from the configuration";
    EXPECT_EQ(dictionary.Int(3), 0x2F0C0050u);
    EXPECT_EQ(dictionary.Int(12), 32u);
    EXPECT_EQ(dictionary.Bytes(11).size(), 32u);
    EXPECT_EQ(dictionary.Int(61), 90u);
}

TEST_F(Scenario, PrintDataShapedLikeTheCancelMarkerIsSplit) {
    // The transport cancels on a write of exactly 65 zero bytes; print data
    // of that shape goes over as 64 + 1 bytes, every other block whole.
    struct {
        const char* what;
        Bytes block;
        Log writes;
    } cases[] = {
        {"65 zero bytes", Bytes(65, 0), {"data 64", "data 1"}},
        {"64 zero bytes", Bytes(64, 0), {"data 64"}},
        {"66 zero bytes", Bytes(66, 0), {"data 66"}},
        {"65 bytes, the last not zero", [] { Bytes b(65, 0); b[64] = 1; return b; }(), {"data 65"}},
    };
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    Bytes all;
    for (auto& c : cases) {
        printer.ClearLog();
        EXPECT_EQ(engine.SendPrintData(c.block.data(), static_cast<int>(c.block.size())), 0) << c.what;
        EXPECT_EQ(printer.Log(), c.writes) << c.what;
        all.insert(all.end(), c.block.begin(), c.block.end());
    }
    EXPECT_EQ(printer.PrintData(), all) << "the same bytes, in order";
    EXPECT_EQ(printer.CancelBlocks(), 0);
    // The engine's own cancel blocks still go over whole.
    printer.ClearLog();
    engine.CancelJob();
    engine.EndJob();
    EXPECT_EQ(printer.CancelBlocks(), 256);
    EXPECT_EQ(Messages(), Log{});
}

TEST_F(Scenario, CancelInIdle) {
    EXPECT_EQ(engine.PrePrint(), 0);
    printer.ClearLog();
    engine.CancelJob();
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"end-job", "cancel-blocks 32", "dsa", "unlock"}));
    EXPECT_EQ(printer.CancelBlocks(), 32);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
    EXPECT_EQ(Messages(), Log{});
}

TEST_F(Scenario, CancelWhilePrinting) {
    printer.SetEndOfJobOnCancel(true);
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    printer.ClearLog();
    EXPECT_EQ(Send(1), 0);
    engine.CancelJob();
    EXPECT_EQ(Send(2), 2) << "refused, not dropped silently";
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"data 100", "cancel-blocks 256", "end-job", "dsa", "unlock"}));
    EXPECT_EQ(printer.CancelBlocks(), 256);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
    EXPECT_EQ(Messages(), Log{});
}

TEST_F(Scenario, PaperOutAndBackBeforeTheJob) {
    Bytes out = MakePacket(0xE0810003, {0, 0, 0, 255, 0, 0x30});
    printer.Script(0xE0810003, {{out}, {out}});
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(printer.Log(), (Log{"power", "test", "lock", "unlock", "info?", "dsa", "paper?",
                                  "paper?", "paper?", "coco?"}));
    const std::string message = "ERROR: Out of Paper. Load the paper then press the check button.";
    EXPECT_EQ(Messages(), (Log{message, message}));
}

TEST_F(Scenario, PaperOutAlertDuringTheJob) {
    printer.AlertsAtPrintWrite(2, {DsaAlert(0x8001)});
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Send(n), 0);
        if (n == 2)
            Settle();
    }
    engine.EndJob();
    EXPECT_EQ(printer.PrintData(), Join<unsigned char>({Block(1), Block(2), Block(3), Block(4)}));
    EXPECT_EQ(Messages(), Log{"ERROR: Out of Paper. Load the paper then press the check button."});
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
}

TEST_F(Scenario, WrongPrinter) {
    printer.Model().printerId += 1;
    EXPECT_EQ(engine.PrePrint(), 3);
    EXPECT_EQ(printer.Log(), (Log{"power", "test", "lock", "unlock", "info?"}));
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
    printer.ClearLog();
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"end-job", "cancel-blocks 32", "dsa", "unlock"}));
    EXPECT_EQ(Messages(), Log{"ERROR: A wrong printer is detected. Any printjobs are canceled."});
}

struct CartridgeCase {
    unsigned slot0, slot1;
    const char* message;
};

TEST_F(Scenario, CartridgeFaultsUntilFixed) {
    const CartridgeCase cases[] = {
        {32, 32, "ERROR: Both cartridges are missing. Please install the cartridges."},
        {32, 0x30, "ERROR: The color cartridge is missing. Please install the color cartridge."},
        {0x50, 32, "ERROR: The black cartridge is missing. Please install the black cartridge."},
        {16, 0x30, "ERROR: The color cartridge is invalid."},
        {0x30, 0x50, "ERROR: The cartridges are swapped."},
    };
    Log expected;
    for (const CartridgeCase& c : cases) {
        PrinterModel faulty = printer.Model();
        faulty.slot0 = c.slot0;
        faulty.slot1 = c.slot1;
        // The fault is reported once, then the user fixes it.
        printer.Script(0xE08100FF, {{MakePacket(0xE08100FF, faulty.PrinterInfo())}});
        printer.ClearLog();
        EXPECT_EQ(engine.PrePrint(), 0) << c.message;
        EXPECT_EQ(printer.Log(), (Log{"power", "test", "lock", "unlock", "info?", "info?", "dsa",
                                      "paper?", "coco?"}))
            << c.message;
        expected.push_back(c.message);
    }
    EXPECT_EQ(Messages(), expected);
}

TEST_F(Scenario, LowInkWarnsAndGoesOn) {
    printer.Model().inkUsed[0] = 800;
    for (int i = 1; i <= 3; ++i)
        printer.Model().inkUsed[i] = 1000;
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(printer.Log(), kPrePrint);
    EXPECT_EQ(Messages(), (Log{"ERROR: Your black cartridge is beginning to get low. You may want to "
                               "consider purchasing a new cartridge soon.",
                               "ERROR: Your color cartridge is out of ink."}));
}

TEST_F(Scenario, FatalAlertMidJob) {
    printer.AlertsAtPrintWrite(2, {DsaAlert(0x8002)});
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    printer.ClearLog();
    EXPECT_EQ(Send(1), 0);
    // The jam arrives during the second write and is handled on the alert
    // thread while the write runs: when the cancel lands before the write
    // returns, the transport may drop the data, so the write reports the job
    // status (2) instead of success. Both outcomes are right.
    EXPECT_THAT(Send(2), ::testing::AnyOf(0, 2));
    Settle();
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
    EXPECT_EQ(Send(3), 2) << "refused after the cancel, not dropped silently";
    engine.CancelJob();
    engine.EndJob();
    // Printing -> error -> cancel: the previous state is the error state, so
    // the job ends with end-of-job and then 32 blocks.
    EXPECT_EQ(printer.Log(), (Log{"data 100", "data 100", "end-job", "cancel-blocks 32", "dsa",
                                  "unlock"}));
    EXPECT_EQ(printer.PrintData(), Join<unsigned char>({Block(1), Block(2)}));
    EXPECT_EQ(Messages(), Log{"ERROR: Paper Jam. Remove the paper jam and press the check button."});
}

TEST_F(Scenario, Code47AlertEndsTheJobWithoutBlocks) {
    printer.AlertsAtPrintWrite(1, {DsaAlert(0x8005)});
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    printer.ClearLog();
    // The alert comes during the write; see FatalAlertMidJob.
    EXPECT_THAT(Send(1), ::testing::AnyOf(0, 2));
    Settle();
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"data 100", "end-job", "dsa", "unlock"}));
    EXPECT_EQ(Messages(), Log{"ERROR:  "});
}

TEST_F(Scenario, AlertStormMidJobNeitherDeadlocksNorLosesData) {
    // Alerts whose handling sends commands (scanner open: the printer's
    // information is read again) mixed with alerts that need none, arriving
    // while print data keeps flowing.
    std::vector<Bytes> storm;
    for (int i = 0; i < 10; ++i) {
        storm.push_back(DsaAlert(0x8003));
        storm.push_back(DsaAlert(0x8000));
        storm.push_back(MakePacket(0xF07301, Bytes(16, 0)));
    }
    printer.AlertsAtPrintWrite(3, storm);
    printer.AlertsAtPrintWrite(20, storm);
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    Bytes sent;
    for (int n = 1; n <= 40; ++n) {
        EXPECT_EQ(Send(n), 0) << "block " << n;
        Bytes block = Block(n);
        sent.insert(sent.end(), block.begin(), block.end());
    }
    Settle();
    engine.EndJob();
    EXPECT_EQ(printer.PrintData(), sent);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
    Log messages = Messages();
    EXPECT_EQ(messages.size(), 20u);
    for (const std::string& m : messages)
        EXPECT_EQ(m, "ERROR: The scanner unit is open. Please close the scanner unit.");
}

TEST_F(Scenario, PrinterThatAnswersNothing) {
    comm->SetReplyTimeout(20);
    printer.SetSilent(true);
    EXPECT_EQ(engine.PrePrint(), 3);
    engine.CancelJob();
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"power", "test", "lock", "unlock", "info?", "end-job",
                                  "cancel-blocks 32", "dsa", "unlock"}));
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_IDLE);
    EXPECT_EQ(Messages(), Log{"ERROR: The Printer cannot communicate with the computer."});
}

TEST_F(Scenario, AWriteTheTransportRefusesEndsTheJobWithAMessage) {
    printer.FailPrintWrite(2);
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    printer.ClearLog();
    EXPECT_EQ(Send(1), 0);
    EXPECT_NE(Send(2), 0) << "lost data is not reported as sent";
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
    EXPECT_EQ(Send(3), 2);
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"data 100", "failed write", "end-job", "cancel-blocks 32", "dsa",
                                  "unlock"}));
    EXPECT_EQ(printer.PrintData(), Block(1));
    EXPECT_EQ(Messages(), Log{"ERROR: The Printer cannot communicate with the computer."});
}

// Once a thread of the transport has failed (it wrote its ERROR line, then
// reported the failure), nothing the status engine still has queued or
// still learns is reported as a printer that cannot communicate: the cause
// stays the last ERROR line. The transport refuses writes only after its
// report; an error may have been queued just before it. The codes dropped
// are named once, on a DEBUG: line. Each case in a process of its own: the
// failure cannot be undone in this one.
TEST_F(Scenario, AfterAThreadOfTheTransportFailedNoCommunicationErrorIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool queuedBefore;   // else: a write refused after the report
        const char* dropped;   // the DEBUG: line, or null for none
    };
    const Case cases[] = {
        {"a write refused after the report", false, nullptr},
        {"errors queued before the report", true,
         "DEBUG: Printer errors not reported after a thread failed: 24 36"}};
    // The death test takes standard error for itself; the case captures
    // its own in the child.
    testing::internal::GetCapturedStderr();
    capturing = false;
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                testing::internal::CaptureStderr();
                capturing = true;
                bool ok = engine.PrePrint() == 0 && engine.StartJob() == 0 && Send(1) == 0;
                if (c.queuedBefore) {
                    comm->COMM_PushErrorQueue(COMM_NO_COMMUNICATION);
                    comm->COMM_PushErrorQueue(COMM_PAPER_JAM);
                    comm->COMM_PushErrorQueue(COMM_NO_COMMUNICATION);
                    NPA407Comm::TransportStatus(3);
                    ok = ok && ErrorPrintEngineState::GetInstance()->PES_HandleCommError(
                                   &engine, COMM_NO_ERROR) == IPrintEngine::PE_CANCELLED;
                } else {
                    printer.FailPrintWrite(2);
                    NPA407Comm::TransportStatus(3);
                    ok = ok && Send(2) != 0 && engine.GetCurrentState() == IPrintEngine::PE_CANCEL;
                }
                Log messages;
                Log dropped;
                for (const std::string& line : Lines("")) {
                    if (line.rfind("ERROR:", 0) == 0)
                        messages.push_back(line);
                    else if (line.rfind("DEBUG: Printer errors", 0) == 0)
                        dropped.push_back(line);
                    std::fprintf(stderr, "%s\n", line.c_str());
                }
                std::_Exit(ok && messages.empty() && dropped == (c.dropped ? Log{c.dropped} : Log{}) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// A dictionary whose every call throws what it is given.
class ThrowingDictionary final : public IPrinterDictionary {
public:
    explicit ThrowingDictionary(void (*raise)()) : m_raise(raise) {}
    int add(PD_KEY, unsigned char*, int) override { return Raise(); }
    int add(PD_KEY, unsigned char) override { return Raise(); }
    int add(PD_KEY, unsigned int) override { return Raise(); }
    int add(PD_KEY, unsigned long) override { return Raise(); }
    int add(PD_KEY, long) override { return Raise(); }
    int get(PD_KEY, unsigned char*, int) override { return Raise(); }
    int get(PD_KEY, unsigned char*) override { return Raise(); }
    int get(PD_KEY, unsigned int*) override { return Raise(); }
    int get(PD_KEY, unsigned long*) override { return Raise(); }
    int get(PD_KEY, long*) override { return Raise(); }
    int remove(PD_KEY) override { return Raise(); }
    void dictDump() override { Raise(); }

private:
    int Raise() {
        m_raise();
        return 0;
    }
    void (*m_raise)();
};

// No exception leaves an entry point of the status engine (the filter calls
// them across a library boundary): the entry point gives its failure, the
// user reads the cause once (a lack of memory as such, anything else as an
// internal error) and the job is marked failed. Each case in a process of
// its own: the failure cannot be undone in this one.
TEST_F(Scenario, AnExceptionInsideAnEntryPointEndsTheJobWithItsCause) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*raise)();
        const char* message;
    };
    const Case cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "ERROR: Out of memory; the job was stopped."},
        {"std::runtime_error", [] { throw std::runtime_error("broken"); },
         "ERROR: Internal error; the job was stopped."},
        {"an int", [] { throw 7; }, "ERROR: Internal error; the job was stopped."},
    };
    testing::internal::GetCapturedStderr();
    capturing = false;
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                testing::internal::CaptureStderr();
                capturing = true;
                ThrowingDictionary broken(c.raise);
                const bool ok = engine.Initialize(&broken, UIO_CLI::GetInstance(), &printer, comm) == 1 &&
                                NPA407Comm::ThreadFailed();
                const Log messages = Messages();
                for (const std::string& m : messages)
                    std::fprintf(stderr, "%s\n", m.c_str());
                std::_Exit(ok && messages == Log{c.message} ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST_F(Scenario, JobCompletionIsAwaited) {
    Bytes notDone = MakePacket(0x502, {0, 0});
    printer.Script(0x502, {{notDone}, {notDone}});
    EXPECT_EQ(engine.PrePrint(), 0);
    EXPECT_EQ(engine.StartJob(), 0);
    printer.ClearLog();
    engine.EndJob();
    EXPECT_EQ(printer.Log(), (Log{"end-job", "jobs-done?", "jobs-done?", "jobs-done?", "dsa",
                                  "unlock"}));
    EXPECT_EQ(Messages(), Log{});
}

}  // namespace
