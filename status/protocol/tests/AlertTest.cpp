// Alerts: device status to code, the fixed alerts, and their path from the
// read callback through the error queue to the status engine.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "Alerts.h"
#include "FakeDictionary.h"
#include "FakePrinter.h"
#include "IPrintEngine.h"
#include "NPA407Comm.h"

namespace {

// Records the error handling the alert observer asks for, and on which thread.
class RecordingEngine final : public IPrintEngine {
public:
    int Initialize(IPrinterDictionary*, UserIO*, CommTransport*, Communications*) override { return 0; }
    void ChangeState(PE_States) override {}
    void RevertState() override {}
    PE_ErrCode ErrorHandler(PE_ErrCode code) override {
        {
            std::lock_guard<std::mutex> lock(enteredLock);
            ++entered;
        }
        enteredChanged.notify_all();
        std::lock_guard<std::mutex> hold(gate);   // a test holds it to stall the handling
        if (throwOnce.exchange(false))
            throw std::bad_alloc();   // as when memory runs out in the handling
        calls.push_back(code);
        thread = std::this_thread::get_id();
        return PE_OK;
    }
    int PrePrint() override { return 0; }
    int StartJob() override { return 0; }
    int StartPage() override { return 0; }
    int SendPrintData(unsigned char*, int) override { return 0; }
    int EndPage() override { return 0; }
    void EndJob() override {}
    int PostPrint() override { return 0; }
    int PowerOn() override { return 0; }
    int TestConnection() override { return 0; }
    int GetPrinterStatus() override { return 0; }
    int RegisterForAlerts() override { return 0; }
    int GetPrinterInfo() override { return 0; }
    void CancelJob() override {}
    void SetCancelJobPtr(bool (*)()) override {}
    PE_States GetCurrentState() override { return PE_IDLE; }

    int Entered() {
        std::lock_guard<std::mutex> lock(enteredLock);
        return entered;
    }
    // Blocks until the handling of the n-th call has begun.
    void WaitEntered(int n) {
        std::unique_lock<std::mutex> lock(enteredLock);
        enteredChanged.wait(lock, [&] { return entered >= n; });
    }

    std::mutex gate;
    std::mutex enteredLock;
    std::condition_variable enteredChanged;
    int entered = 0;
    std::vector<int> calls;
    std::thread::id thread;
    std::atomic<bool> throwOnce{false};
};

COMM_ErrCode ParseAlert(const Bytes& raw) {
    std::map<int, int> table;
    NPAFillIdTable(table);
    NPAObject packet;
    packet.SetNPAIDList(&table);
    packet.SetNPARawData(raw.data(), static_cast<unsigned>(raw.size()));
    packet.ParseNPARawData(0);
    return AlertObject::GetInstance()->GetAlertType(&packet);
}

TEST(AlertObjectTest, DeviceStatusToCode) {
    const struct {
        unsigned status;
        int code;
    } cases[] = {
        {0x8000, 57}, {0x8001, 34}, {0x8002, 36}, {0x8003, 2},  {0x8004, 35}, {0x8005, 47},
        {0x8006, 37}, {0x8007, 38}, {0x8008, 39}, {0x8009, 48}, {0x800A, 49}, {0x4010, 43},
        {0x4011, 50}, {0x4012, 51}, {0x4013, 24}, {0x4014, 24}, {0x4015, 52}, {0x4016, 53},
        {0x4017, 54}, {0x4018, 55}, {0x4020, 56}, {0x2051, 41}, {0x205C, 42}, {0x2002, 40},
        {0x0000, 45}, {0x1234, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseAlert(DsaAlert(c.status)), c.code) << std::hex << c.status;
}

TEST(AlertObjectTest, ShortAndFallbackDeviceStatus) {
    Bytes data(16, 0);
    data[15] = 0x80;
    EXPECT_EQ(ParseAlert(MakePacket(0xF07301, data)), 0) << "16 data bytes are too few";
    Bytes fallback(19, 0);
    fallback[15] = 0x12;
    fallback[16] = 0x34;
    fallback[17] = 0x40;
    fallback[18] = 0x15;
    EXPECT_EQ(ParseAlert(MakePacket(0xF07301, fallback)), 52);
    fallback.resize(18);
    EXPECT_EQ(ParseAlert(MakePacket(0xF07301, fallback)), 0);
    EXPECT_EQ(ParseAlert(MakePacket(0xFF800000, {0, 1, 2})), 46);
    EXPECT_EQ(ParseAlert(MakePacket(0xFF0100, {})), 44);
    EXPECT_EQ(AlertObject::GetInstance()->GetAlertType(nullptr), 0);
}

class AlertPathTest : public testing::Test {
protected:
    void SetUp() override {
        comm = NPA407Comm::GetInstance();
        comm->COMM_SetTransport(&printer);
        comm->COMM_ClearErrorQueue();
        AlertHandler::GetInstance()->SetPrintEngine(&engine);
        if (!AlertHandler::GetInstance()->IsForwarding())
            AlertHandler::GetInstance()->toggleErrorHandling();
    }
    void TearDown() override { AlertHandler::GetInstance()->ReleasePrintEngine(&engine); }

    void Receive(const Bytes& packet) {
        printer.Send(packet);
        printer.WaitDelivered();
        comm->WaitForAlertsHandled();
    }
    std::vector<int> Codes() {
        std::vector<int> codes;
        while (comm->COMM_GetErrorQueueSize() > 0)
            codes.push_back(comm->COMM_PopErrorQueue());
        return codes;
    }

    FakePrinter printer;
    RecordingEngine engine;
    NPA407Comm* comm = nullptr;
};

TEST_F(AlertPathTest, AlertIsQueuedAndHandledOffTheReaderThread) {
    Receive(MakePacket(0xFF800000, {0, 0, 0, 0, 9}));
    EXPECT_EQ(Codes(), std::vector<int>{46});
    ASSERT_EQ(engine.calls, std::vector<int>{2});
    EXPECT_NE(engine.thread, std::this_thread::get_id());
}

TEST_F(AlertPathTest, CodeZeroIsQueuedButNotForwarded) {
    Bytes data(16, 0);
    Receive(MakePacket(0xF07301, data));
    EXPECT_EQ(Codes(), std::vector<int>{0});
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(AlertPathTest, ForwardingOffQueuesOnly) {
    AlertHandler::GetInstance()->toggleErrorHandling();
    Receive(DsaAlert(0x8002));
    EXPECT_EQ(Codes(), std::vector<int>{36});
    EXPECT_TRUE(engine.calls.empty());
    AlertHandler::GetInstance()->toggleErrorHandling();
    Receive(DsaAlert(0x8002));
    EXPECT_EQ(engine.calls, std::vector<int>{2});
}

// An exception in the handling of an alert does not leave the alert thread
// (it would end the process): the user is told, the job is to fail, and
// later alerts are still handled.
TEST_F(AlertPathTest, AHandlingThatThrowsFailsTheJobAndTheThreadGoesOn) {
    ASSERT_FALSE(NPA407Comm::ThreadFailed());
    engine.throwOnce = true;
    testing::internal::CaptureStderr();
    Receive(DsaAlert(0x8002));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(NPA407Comm::ThreadFailed());
    EXPECT_EQ(0u, err.find("ERROR: Out of memory; the job was stopped.\n"
                           "DEBUG: the status engine's alert thread stopped: std::bad_alloc\n"))
        << err;
    EXPECT_TRUE(engine.calls.empty());
    Receive(DsaAlert(0x8002));
    EXPECT_EQ(engine.calls, std::vector<int>{2});
    NPA407Comm::ResetThreadFailed();
    Codes();
}

TEST_F(AlertPathTest, ReleasedEngineIsNotCalled) {
    AlertHandler::GetInstance()->ReleasePrintEngine(&engine);
    Receive(DsaAlert(0x8002));
    EXPECT_TRUE(engine.calls.empty());
}

// Alerts arriving faster than they are handled keep the pending
// notifications and the error queue bounded; every code still reaches the
// queue, and a code that needs handling is still handled.
TEST_F(AlertPathTest, AlertFloodsStayBounded) {
    const Bytes zero = MakePacket(0xF07301, Bytes(16, 0));   // code 0
    const Bytes jam = DsaAlert(0x8002);                      // code 36
    struct Case {
        const char* name;
        std::vector<Bytes> flood;   // sent 1000 times over, after a jam
        size_t minCalls, maxCalls;
        std::set<int> codes;
    };
    const Case cases[] = {
        {"codes that need handling", {jam, zero, MakePacket(0xFF800000, {}), DsaAlert(0x8001)}, 1, 65,
         {0, 34, 36, 46}},
        // Only the jam at the end needs handling besides the first.
        {"codes 0, then a jam", {zero, zero}, 2, 2, {0, 36}},
    };
    auto receive = [](Bytes packet) {
        NPA407Comm::COMM_GetRawData(packet.data(), static_cast<int>(packet.size()));
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        {
            // The engine is busy with a first alert while the rest arrive.
            std::unique_lock<std::mutex> stall(engine.gate);
            const int entered = engine.Entered();
            receive(jam);
            engine.WaitEntered(entered + 1);
            for (int i = 0; i < 1000; ++i)
                for (const Bytes& alert : c.flood)
                    receive(alert);
            receive(jam);
        }
        comm->WaitForAlertsHandled();
        EXPECT_GE(engine.calls.size(), c.minCalls) << c.name;
        EXPECT_LE(engine.calls.size(), c.maxCalls) << c.name;
        EXPECT_LE(comm->COMM_GetErrorQueueSize(), 256 + static_cast<int>(c.codes.size())) << c.name;
        std::vector<int> codes = Codes();
        EXPECT_EQ(std::set<int>(codes.begin(), codes.end()), c.codes) << c.name;
    }
}

}  // namespace
