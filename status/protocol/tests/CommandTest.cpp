// The command layer: packets byte for byte, reply checks, reply waits and the
// read path.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "FakeDictionary.h"
#include "FakePrinter.h"
#include "NPA407Comm.h"

namespace {

class CommandTest : public testing::Test {
protected:
    void SetUp() override {
        comm = NPA407Comm::GetInstance();
        comm->SetReplyTimeout(kAnsweredWaitMs);   // answered commands never wait this long
        ASSERT_EQ(comm->COMM_SetTransport(&printer), 0);
        ASSERT_EQ(comm->COMM_SetDictionary(&dictionary), 0);
        comm->COMM_ClearErrorQueue();
        // The configured identity of the printer the fake reports.
        dictionary.add(78, 0x0050u);
        dictionary.add(79, 0x2F0Cu);
    }
    void TearDown() override { comm->SetReplyTimeout(0); }

    std::vector<int> DrainErrors() {
        std::vector<int> codes;
        while (comm->COMM_GetErrorQueueSize() > 0)
            codes.push_back(comm->COMM_PopErrorQueue());
        return codes;
    }

    FakePrinter printer;
    FakeDictionary dictionary;
    NPA407Comm* comm = nullptr;
};

struct PacketCase {
    const char* name;
    std::function<int(Communications*)> operation;
    Bytes packet;
};

TEST_F(CommandTest, EveryCommandPacketByteForByte) {
    const PacketCase cases[] = {
        {"test connection", [](Communications* c) { return c->COMM_TestConnection(); },
         {0xA5, 0x00, 0x0C, 0x50, 0x03, 0x04, 'Z', 't', 'M', 'l', 'm', 'S', 'y', 'x', 0x00}},
        {"power on", [](Communications* c) { return c->COMM_PowerOn(); },
         {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x01}},
        {"lock", [](Communications* c) { return c->COMM_LockPrinter(); },
         {0xA5, 0x00, 0x0D, 0x50, 0xE0, 0x82, 0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01}},
        {"unlock", [](Communications* c) { return c->COMM_UnlockPrinter(); },
         {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x82, 0x02, 0x02}},
        {"register", [](Communications* c) { return c->COMM_RegisterDSA(); },
         {0xA5, 0x00, 0x06, 0x50, 0xE0, 0x73, 0x01, 0x01, 0x10}},
        {"unregister", [](Communications* c) { return c->COMM_UnregisterDSA(); },
         {0xA5, 0x00, 0x06, 0x50, 0xE0, 0x73, 0x01, 0x01, 0x00}},
        {"printer info", [](Communications* c) { return c->COMM_GetPrinterInfo(); },
         {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x81, 0x00, 0xFF}},
        {"printer status", [](Communications* c) { return c->COMM_GetPrinterStatus(); },
         {0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x11}},
        {"job parameters", [](Communications* c) { return c->COMM_SetupJobParameters(); },
         {0xA5, 0x00, 0x09, 0x50, 0xE0, 0x81, 0x00, 0x23, 0x00, 0x01, 0x30, 0x00}},
        {"start job", [](Communications* c) { return c->COMM_StartJob(); },
         {0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"end job", [](Communications* c) { return c->COMM_EndJob(); },
         {0xA5, 0x00, 0x06, 0x50, 0x05, 0x01, 0x00, 0x00, 0x01}},
        {"jobs completed", [](Communications* c) { return c->COMM_QueryJobsCompleted(); },
         {0xA5, 0x00, 0x08, 0x50, 0x05, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"paper status", [](Communications* c) { return c->COMM_QueryPaperStatus(); },
         {0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x03, 0x05, 0x02}},
        {"clear paper out", [](Communications* c) { return c->COMM_ClearPaperOut(); },
         {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x81, 0x00, 0x04}},
    };
    for (const PacketCase& c : cases) {
        printer.ClearLog();
        EXPECT_EQ(c.operation(comm), 0) << c.name;
        std::vector<Bytes> sent = printer.Commands();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0], c.packet) << c.name;
    }
    EXPECT_TRUE(DrainErrors().empty());
}

TEST_F(CommandTest, OperationsWithoutCommandSendNothing) {
    EXPECT_EQ(comm->COMM_StartPage(), 0);
    EXPECT_EQ(comm->COMM_EndPage(), 0);
    EXPECT_EQ(comm->COMM_GetJobStatus(), 0);
    EXPECT_TRUE(printer.Commands().empty());
    EXPECT_EQ(comm->COMM_SetTransport(nullptr), -1);
    EXPECT_EQ(comm->COMM_SetDictionary(nullptr), -1);
}

TEST_F(CommandTest, PrintDataPassesStraightThrough) {
    unsigned char data[] = {1, 2, 3, 4};
    EXPECT_EQ(comm->COMM_SendPrintData(data, 4), 0);
    EXPECT_EQ(printer.PrintData(), Bytes({1, 2, 3, 4}));
    EXPECT_TRUE(printer.Commands().empty());
}

TEST_F(CommandTest, ErrorQueueIsFirstInFirstOut) {
    EXPECT_EQ(comm->COMM_PopErrorQueue(), 0) << "empty queue";
    comm->COMM_PushErrorQueue(COMM_PAPER_JAM);
    comm->COMM_PushErrorQueue(COMM_NO_ERROR);
    comm->COMM_PushErrorQueue(COMM_BLACK_LOW);
    EXPECT_EQ(comm->COMM_GetErrorQueueSize(), 3);
    EXPECT_EQ(DrainErrors(), (std::vector<int>{36, 0, 12}));
    comm->COMM_PushErrorQueue(COMM_PAPER_JAM);
    comm->COMM_ClearErrorQueue();
    EXPECT_EQ(comm->COMM_GetErrorQueueSize(), 0);
}

struct ReplyCase {
    const char* name;
    uint32_t id;
    Bytes replyData;
    unsigned replyFlag;
    std::function<int(Communications*)> operation;
    int result;
    std::vector<int> codes;
};

TEST_F(CommandTest, ReplyChecks) {
    auto lock = [](Communications* c) { return c->COMM_LockPrinter(); };
    auto status = [](Communications* c) { return c->COMM_GetPrinterStatus(); };
    auto jobs = [](Communications* c) { return c->COMM_QueryJobsCompleted(); };
    auto paper = [](Communications* c) { return c->COMM_QueryPaperStatus(); };
    const ReplyCase cases[] = {
        {"lock free", 0xE0820203, {0, 0, 0, 0}, 0, lock, 0, {}},
        {"lock busy", 0xE0820203, {1, 0, 0, 0}, 0, lock, -1, {27}},
        {"lock busy, flag 0x08", 0xE0820203, {1, 0, 0, 0}, 0x08, lock, 0, {}},
        {"lock reply too short", 0xE0820203, {}, 0, lock, 0, {}},
        {"status ready", 0xE0810002, {0, 0, 0, 0}, 0, status, 0, {}},
        {"status busy printing", 0xE0810002, {0, 0, 0, 1}, 0, status, -1, {3}},
        {"status busy", 0xE0810002, {0, 0, 0, 2}, 0, status, -1, {4}},
        {"status off", 0xE0810002, {0, 0, 0, 3}, 0, status, -1, {1}},
        {"status scanner open", 0xE0810002, {0, 0, 0, 4}, 0, status, -1, {2}},
        {"status unknown", 0xE0810002, {0, 0, 0, 9}, 0, status, -1, {}},
        {"status too short", 0xE0810002, {0, 0, 0}, 0, status, 0, {}},
        {"job not completed", 0x502, {0, 0}, 0, jobs, -1, {25}},
        {"job completed", 0x502, {0, 1}, 0, jobs, 0, {}},
        {"jobs reply too short", 0x502, {0}, 0, jobs, 0, {}},
        {"paper loaded", 0xE0810003, {0, 0, 0, 5, 0, 0x30}, 0, paper, 0, {}},
        {"rear door", 0xE0810003, {0, 0, 0, 252, 0, 0x30}, 0, paper, -1, {29}},
        {"exit tray", 0xE0810003, {0, 0, 0, 253, 0, 0x30}, 0, paper, -1, {30}},
        {"status 254", 0xE0810003, {0, 0, 0, 254, 0, 0}, 0, paper, -1, {31}},
        {"out of paper tray 1", 0xE0810003, {0, 0, 0, 255, 0, 0}, 0, paper, -1, {32}},
        {"out of paper tray 2", 0xE0810003, {0, 0, 0, 255, 0, 0x32}, 0, paper, -1, {33}},
        {"out of paper other tray", 0xE0810003, {0, 0, 0, 255, 0, 0x31}, 0, paper, -1, {}},
        {"paper reply too short", 0xE0810003, {0, 0, 0, 255, 0}, 0, paper, 0, {}},
    };
    for (const ReplyCase& c : cases) {
        printer.Script(c.id, {{MakePacket(c.id, c.replyData, c.replyFlag)}});
        EXPECT_EQ(c.operation(comm), c.result) << c.name;
        EXPECT_EQ(DrainErrors(), c.codes) << c.name;
    }
}

TEST_F(CommandTest, PaperStatusGoesToTheTraysKey) {
    printer.Script(0xE0810003, {{MakePacket(0xE0810003, {0, 0, 0, 7, 0, 0x30})},
                                {MakePacket(0xE0810003, {0, 0, 0, 255, 0, 0x32})}});
    comm->COMM_QueryPaperStatus();
    comm->COMM_QueryPaperStatus();
    EXPECT_EQ(dictionary.Int(71), 7u);
    EXPECT_EQ(dictionary.Int(72), 255u);
}

TEST_F(CommandTest, ContinuedReplyIsJoined) {
    NPAObject reply;
    Bytes first = MakePacket(0xE08100FF, {1, 2, 3}, 0x20);
    Bytes second = MakePacket(0xE08100FF, {4, 5}, 0x00);
    NPA407Comm::COMM_GetRawData(first.data(), static_cast<int>(first.size()));
    NPA407Comm::COMM_GetRawData(second.data(), static_cast<int>(second.size()));
    ASSERT_EQ(comm->COMM_GetNPAResponse(&reply, 5, 250), 0);
    EXPECT_EQ(Bytes(reply.GetNPADataPtr(), reply.GetNPADataPtr() + reply.GetNPADataSize()),
              Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(reply.GetNPAFlag() & 0x20, 0u);
}

TEST_F(CommandTest, ContinuationArrivingLaterIsAwaited) {
    // The printer's information comes in two packets; the second is sent by
    // the printer only after the first was delivered.
    Bytes cache = printer.Model().PrinterInfo();
    Bytes head(cache.begin(), cache.begin() + 20), tail(cache.begin() + 20, cache.end());
    printer.Script(0xE08100FF, {{MakePacket(0xE08100FF, head, 0x20), MakePacket(0xE08100FF, tail)}});
    EXPECT_EQ(comm->COMM_GetPrinterInfo(), 0);
    EXPECT_EQ(dictionary.Int(3), 0x2F0C0050u);
    EXPECT_EQ(dictionary.Int(5), 0x50u) << "records of the second part were read";
}

TEST_F(CommandTest, AlertDuringWaitGoesToErrorQueueNotReply) {
    printer.Script(0xE0810002, {{DsaAlert(0x8002), MakePacket(0xE0810002, {0, 0, 0, 0})}});
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), 0);
    EXPECT_EQ(DrainErrors(), (std::vector<int>{36}));
}

TEST_F(CommandTest, NoReplyEndsEachWait) {
    comm->SetReplyTimeout(20);
    printer.SetSilent(true);
    NPAObject reply;
    EXPECT_EQ(comm->COMM_GetNPAResponse(&reply, 5, 250), -2);
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), -2);
    EXPECT_EQ(comm->COMM_QueryPaperStatus(), -2);
    EXPECT_EQ(comm->COMM_PowerOn(), 0);
    EXPECT_EQ(comm->COMM_LockPrinter(), 0);
    EXPECT_EQ(comm->COMM_QueryJobsCompleted(), 0);
    EXPECT_TRUE(DrainErrors().empty());
    // No printer information at all: the printer does not communicate.
    EXPECT_EQ(comm->COMM_GetPrinterInfo(), -1);
    EXPECT_EQ(DrainErrors(), (std::vector<int>{24}));
}

TEST_F(CommandTest, LateReplyIsNotTakenAsTheNextCommandsReply) {
    comm->SetReplyTimeout(20);
    // The jobs-completed reply comes after its wait ended...
    printer.Script(0x502, {{}});
    EXPECT_EQ(comm->COMM_QueryJobsCompleted(), 0);
    printer.Send(MakePacket(0x502, {0, 0}));
    printer.WaitDelivered();
    // ...and the next command, which the printer does not answer, does not
    // take it: no "job not completed" from a reply to another command.
    printer.Script(0x502, {{}});
    EXPECT_EQ(comm->COMM_QueryJobsCompleted(), 0);
    // A late "busy" lock reply does not refuse the next lock.
    printer.Send(MakePacket(0xE0820203, {1, 0, 0, 0}));
    printer.WaitDelivered();
    EXPECT_EQ(comm->COMM_LockPrinter(), 0);
    EXPECT_TRUE(DrainErrors().empty());
}

TEST_F(CommandTest, CalibrationDataByCartridgeKind) {
    dictionary.add(5, 0x50u);    // colour in slot 0: selector 0x16
    dictionary.add(15, 0x30u);   // black in slot 1: no calibration data
    EXPECT_EQ(comm->COMM_GetCoCoData(), 0);
    std::vector<Bytes> sent = printer.Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Bytes({0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x05, 0x01, 0x16}));
    EXPECT_EQ(dictionary.Int(12), 32u);
    Bytes data = dictionary.Bytes(11);
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(data[0], 0x16);
    EXPECT_FALSE(dictionary.Has(21));

    printer.ClearLog();
    dictionary.add(15, 0x71u);   // photo in slot 1: selector 0x26
    comm->COMM_GetCoCoData();
    ASSERT_EQ(printer.Commands().size(), 2u);
    EXPECT_EQ(printer.Commands()[1].back(), 0x26);
    EXPECT_EQ(dictionary.Int(22), 32u);
}

TEST_F(CommandTest, CalibrationDataLengthIsBoundedByTheReply) {
    dictionary.add(5, 0x50u);
    // The printer claims 0x1000 bytes and sends 3.
    printer.Script(0xE0810005, {{MakePacket(0xE0810005, {0, 0, 0x10, 0x00, 7, 8, 9})}});
    comm->COMM_GetCoCoData();
    EXPECT_EQ(dictionary.Bytes(11), Bytes({7, 8, 9}));
    EXPECT_EQ(dictionary.Int(12), 3u);
}

TEST_F(CommandTest, MalformedPacketsFromThePrinterAreHarmless) {
    const Bytes packets[] = {
        {0xA5}, {0xA5, 0x00}, {0xA5, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00},
        {0xA5, 0x00, 0x04, 0x00, 0xF0, 0x73, 0x01},           // DSA alert without data
        {0xA5, 0x00, 0x10, 0x00, 0xFF, 0x80, 0x00, 0x00},     // length larger than the bytes
    };
    // Only the busy alert's identifier names something; an alert without
    // data names no error.
    std::vector<int> codes;
    for (const Bytes& p : packets) {
        Bytes copy = p;
        codes.push_back(NPA407Comm::COMM_GetRawData(copy.data(), static_cast<int>(copy.size())));
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0, 0, COMM_ALERT_BUSY}));
    EXPECT_EQ(NPA407Comm::COMM_GetRawData(nullptr, 5), 0);
    // Malformed replies answer the next commands and every check stays in bounds.
    printer.Script(0xE0810002, {{Bytes{0xA5, 0x00}}});
    printer.Script(0xE0810003, {{Bytes{0xA5, 0x00, 0x05, 0x00, 0xE0, 0x81, 0x00, 0x03}}});
    printer.Script(0xE08100FF, {{MakePacket(0xE08100FF, {0xFF, 0xFF, 0x00, 0x10, 0x04, 1})}});
    for (int result : {comm->COMM_GetPrinterStatus(), comm->COMM_QueryPaperStatus(), comm->COMM_GetPrinterInfo()})
        EXPECT_TRUE(result == 0 || result == -1 || result == -2) << result;
    comm->WaitForAlertsHandled();
    DrainErrors();
    // The object is still sound: the next commands go out whole and a
    // well-formed reply is read as such.
    printer.ClearLog();
    printer.Script(0xE0820203, {{MakePacket(0xE0820203, {1, 0, 0, 0})}});
    EXPECT_EQ(comm->COMM_LockPrinter(), -1) << "a busy reply refuses the lock";
    EXPECT_EQ(DrainErrors(), (std::vector<int>{27}));
    ASSERT_EQ(printer.Commands().size(), 1u);
    EXPECT_EQ(printer.Commands()[0],
              Bytes({0xA5, 0x00, 0x0D, 0x50, 0xE0, 0x82, 0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01}));
}

TEST_F(CommandTest, RepliesNobodyWaitsForAreBounded) {
    // The printer floods replies while no command waits.
    Bytes busy = MakePacket(0xE0810002, {0, 0, 0, 2});
    for (int i = 0; i < 1000; ++i)
        NPA407Comm::COMM_GetRawData(busy.data(), static_cast<int>(busy.size()));
    EXPECT_LE(comm->QueuedReplyCount(), 64u);
    // None of them is taken as the next command's reply.
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), 0);
    EXPECT_TRUE(DrainErrors().empty());
}

// A transport whose printer answers a command with parts of a reply that
// never ends, each announcing another, on a thread of its own. The command's
// write returns once the first part has been passed up: the reply wait
// starts with the flood begun, however late a loaded machine runs its
// thread.
class EndlessReplyPrinter final : public CommTransport {
public:
    static constexpr unsigned long kSafetyLimit = 20000000;

    explicit EndlessReplyPrinter(Bytes part) : m_part(std::move(part)) {}
    ~EndlessReplyPrinter() { Stop(); }

    int CT_Open(char*) override { return 0; }
    int CT_Close() override { return 0; }
    int CT_Read(unsigned char*, unsigned long) override { return 0; }
    int CT_RegisterReadCallback(int (*callback)(unsigned char*, int)) override {
        m_callback = callback;
        return 0;
    }
    int CT_Write(unsigned char*, unsigned long length, unsigned long type) override {
        if (type == HDC_DATA_COMMAND && !m_thread.joinable()) {
            m_thread = std::thread([this] {
                while (!m_stop.load() && m_sent.load() < kSafetyLimit) {
                    m_callback(m_part.data(), static_cast<int>(m_part.size()));
                    if (m_sent.fetch_add(1) == 0) {
                        std::lock_guard<std::mutex> lock(m_begunLock);
                        m_begun.notify_all();
                    }
                }
            });
            std::unique_lock<std::mutex> lock(m_begunLock);
            m_begun.wait(lock, [this] { return m_sent.load() > 0; });
        }
        return static_cast<int>(length);
    }
    // Stops the parts; returns how many were sent.
    unsigned long Stop() {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_sent.load();
    }

private:
    Bytes m_part;
    int (*m_callback)(unsigned char*, int) = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long> m_sent{0};
    std::mutex m_begunLock;
    std::condition_variable m_begun;
    std::thread m_thread;
};

TEST_F(CommandTest, AReplyThatNeverEndsEndsTheWait) {
    struct Case {
        const char* name;
        Bytes part;
        int timeoutMs;
        int result;
    };
    const Case cases[] = {
        // The joined data would pass any reply's size: refused, as no reply.
        // The size limit ends this wait; the time limit only bounds it.
        {"parts with data", MakePacket(0xE0810002, Bytes(200, 7), 0x20), 20000, -2},
        // The data never grows: the time limit ends the wait, with the
        // reply's first part taken (the wait starts with the flood begun).
        {"empty parts", MakePacket(0xE0810002, {}, 0x20), 50, 0},
    };
    for (const Case& c : cases) {
        comm->SetReplyTimeout(c.timeoutMs);
        EndlessReplyPrinter flood(c.part);
        ASSERT_EQ(comm->COMM_SetTransport(&flood), 0);
        EXPECT_EQ(comm->COMM_GetPrinterStatus(), c.result) << c.name;
        EXPECT_LT(flood.Stop(), EndlessReplyPrinter::kSafetyLimit) << c.name << ": the wait outlasted the parts";
    }
    comm->COMM_SetTransport(&printer);
    EXPECT_TRUE(DrainErrors().empty());
}

TEST_F(CommandTest, WrappedPrintDataLayout) {
    bool firstOfProcess = NPA407Comm::sequenceNum == 0;
    unsigned char data[] = {0xAB, 0xCD};
    comm->COMM_WrapPrintDataV3(data, 2);
    uint32_t sequence = NPA407Comm::sequenceNum;
    comm->COMM_WrapPrintDataV3(data, 2);
    std::vector<Bytes> sent = printer.Commands();
    ASSERT_EQ(sent.size(), 2u);
    auto bytes = [](uint32_t v) {
        return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                     static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    // Header (4 bytes), identifier 0x01, then type, sequence, 0x10 0x00, the
    // data, and 16 copies of the sequence number.
    const Bytes& first = sent[0];
    ASSERT_EQ(first.size(), 4u + 1 + 2 + 71);
    EXPECT_EQ(first[4], 0x01);
    EXPECT_EQ(first[5], firstOfProcess ? 0x83 : 0x03);
    if (firstOfProcess) {
        EXPECT_EQ(sequence, 0x01FE7EF3u);
    }
    EXPECT_EQ(Bytes(first.begin() + 6, first.begin() + 10), bytes(sequence));
    EXPECT_EQ(Bytes(first.begin() + 10, first.begin() + 14), Bytes({0x10, 0x00, 0xAB, 0xCD}));
    for (int copy = 0; copy < 16; ++copy)
        EXPECT_EQ(Bytes(first.begin() + 14 + 4 * copy, first.begin() + 18 + 4 * copy), bytes(sequence));
    EXPECT_EQ(sent[1][5], 0x03);
    EXPECT_EQ(Bytes(sent[1].begin() + 6, sent[1].begin() + 10), bytes(sequence + 1));
}

// A transport whose printer side of the output is gone: a command write
// takes nothing (a pipe without reader, SIGPIPE ignored) or is refused (-1).
class GoneOutput final : public CommTransport {
public:
    explicit GoneOutput(int result) : m_result(result) {}
    int CT_Open(char*) override { return 0; }
    int CT_Close() override { return 0; }
    int CT_Read(unsigned char*, unsigned long) override { return 0; }
    int CT_RegisterReadCallback(int (*)(unsigned char*, int)) override { return 0; }
    int CT_Write(unsigned char*, unsigned long, unsigned long) override {
        m_writes.fetch_add(1);
        return m_result;
    }
    int Writes() const { return m_writes.load(); }

private:
    int m_result;
    std::atomic<int> m_writes{0};
};

// Under a cancel a reply is awaited for a short while only (250 ms): a
// printer that answers once the wait has begun is heard, one that answers a
// second late is not, and one that no longer answers does not hold the
// command for the 5-s reply wait. The printer's answer is let go when the
// wait asks whether the job is cancelled, so that a wait cut to nothing
// misses it whatever the timing.
std::atomic<FakePrinter*> g_answersOnceAsked{nullptr};
bool CancelledAndAnswering() {
    if (FakePrinter* printer = g_answersOnceAsked.exchange(nullptr))
        printer->Release();
    return true;
}

// The late printer: its answer is let go by the wait itself, at the first
// time it asks the cancel query a second or more after it first asked. The
// cancel window's deadline is fixed at that first ask, so a window shorter
// than the second has passed before any ask lets the answer go (however
// late the waiting thread runs: it ends at the deadline without reading
// what came), and a window of a second or more asks again after the second
// (every 50 ms) and reads the answer.
std::atomic<FakePrinter*> g_answersASecondLate{nullptr};
std::atomic<long long> g_firstAskNs{0};
bool CancelledAndAnsweringASecondLate() {
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    long long first = 0;
    if (g_firstAskNs.compare_exchange_strong(first, now))
        return true;
    if (now - first >= 1000000000LL)
        if (FakePrinter* printer = g_answersASecondLate.exchange(nullptr))
            printer->Release();
    return true;
}

TEST_F(CommandTest, UnderACancelAReplyIsAwaitedForAShortWhile) {
    comm->SetReplyTimeout(0);   // the product's 5 s
    NPA407Comm::SetCancelQuery(&CancelledAndAnswering);
    printer.Hold();
    g_answersOnceAsked.store(&printer);
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), 0) << "an answer that came within the wait was not read";
    printer.SetSilent(true);
    auto silent = std::async(std::launch::async, [this] { return comm->COMM_GetPrinterStatus(); });
    // Bounds the wait only: the command ends after 250 ms, or after 5 s
    // when the cancel does not shorten the wait.
    EXPECT_EQ(silent.wait_for(std::chrono::seconds(4)), std::future_status::ready)
        << "a printer that stopped answering under the cancel held the command for the whole reply wait";
    EXPECT_EQ(silent.get(), -2);
    NPA407Comm::SetCancelQuery(nullptr);
    g_answersOnceAsked.store(nullptr);
    // Without the cancel a printer that answers again is waited for again.
    printer.SetSilent(false);
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), 0);
    // Under the cancel again, a printer that answers a second late is not
    // waited for: the window ends well before the second (the answer, let go
    // by the wait's own asks, is never read by a window shorter than it).
    g_firstAskNs.store(0);
    printer.Hold();
    g_answersASecondLate.store(&printer);
    NPA407Comm::SetCancelQuery(&CancelledAndAnsweringASecondLate);
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), -2)
        << "a reply a second late under the cancel was awaited: the cancel window is a second or longer";
    NPA407Comm::SetCancelQuery(nullptr);
    g_answersASecondLate.store(nullptr);
    // The late answer, once it came, is nobody's: the next command drops it
    // and takes its own.
    printer.Release();
    printer.WaitDelivered();
    EXPECT_EQ(comm->COMM_GetPrinterStatus(), 0);
    EXPECT_TRUE(DrainErrors().empty());
}

std::atomic<bool> g_rescueCancel{false};
bool RescueCancel() { return g_rescueCancel.load(); }

TEST_F(CommandTest, ACommandThatDidNotLeaveIsNotWaitedFor) {
    struct Case {
        const char* name;
        int writeResult;
    };
    const Case cases[] = {{"nothing taken", 0}, {"refused", -1}};
    for (const Case& c : cases) {
        // Every wait would be two minutes; the commands of a job's set-up
        // must end long before one of them: the test waits 20 s for them.
        comm->SetReplyTimeout(120000);
        GoneOutput gone(c.writeResult);
        ASSERT_EQ(comm->COMM_SetTransport(&gone), 0);
        NPA407Comm::SetCancelQuery(&RescueCancel);
        std::vector<int> results;
        std::promise<void> ended;
        std::thread setup([&] {
            results = {comm->COMM_LockPrinter(),     comm->COMM_RegisterDSA(),      comm->COMM_GetPrinterInfo(),
                       comm->COMM_GetPrinterStatus(), comm->COMM_QueryPaperStatus(), comm->COMM_SetupJobParameters(),
                       comm->COMM_StartJob()};
            ended.set_value();
        });
        const bool inTime = ended.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!inTime)
            g_rescueCancel.store(true);   // a cancel cuts the waits short, so the thread ends
        setup.join();
        NPA407Comm::SetCancelQuery(nullptr);
        g_rescueCancel.store(false);
        EXPECT_TRUE(inTime) << c.name << ": the commands waited for replies that cannot come";
        EXPECT_EQ(results, (std::vector<int>{0, 0, -1, -2, -2, 0, 0})) << c.name;
        EXPECT_EQ(gone.Writes(), 7) << c.name;
        // No printer information: the printer does not communicate.
        EXPECT_EQ(DrainErrors(), (std::vector<int>{24})) << c.name;
        comm->COMM_SetTransport(&printer);
        comm->SetReplyTimeout(kAnsweredWaitMs);
    }
}

}  // namespace
