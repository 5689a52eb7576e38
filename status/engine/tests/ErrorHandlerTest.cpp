// The error handler chain: code to handler, message and result; the message
// mapping; the engine's error handling loop.
#include <gtest/gtest.h>

#include <functional>

#include "EngineFakes.h"
#include "ErrorHandler.h"
#include "FakeDictionary.h"
#include "NPA407Comm.h"
#include "PrintEngine.h"
#include "PrintEngineState.h"

namespace {

// Tests drive the print engine's error handling through fakes: the fake protocol records each
// printer operation by name and holds a queue of error codes, and the recording user IO logs each
// message's kind and id. Each test pushes codes onto that queue, then calls either the error
// state's PES_HandleCommError or the engine's ErrorHandler, and checks the result, the messages
// shown, the operations re-queried and the engine's states. The pause function is swapped for a
// no-op before Initialize, so each pause returns at once. Later tests cover state changes,
// PrePrint's paper cancel and the calls EndJob sends for each kind of job.
void NoPause(unsigned) {}

class ChainTest : public testing::Test {
protected:
    void SetUp() override {
        // The pause setter is static, so it is set before the engine is initialized and holds for
        // every test in the process.
        PrintEngine::SetPauseFunction(NoPause);
        // No transport is given; every printer operation goes through the fake protocol.
        engine.Initialize(&dictionary, &user, nullptr, &comm);
    }
    // The fakes are declared before the engine, so they are built before the engine that points at
    // them and destroyed after it.
    FakeDictionary dictionary;
    RecordingUserIO user;
    FakeComm comm;
    PrintEngine engine;
};

struct ChainCase {
    int code;
    char message;          // 'F' fatal, 'E' error, 'W' warning, 0 none
    int id;                // message id shown
    int result;            // the error state's handling result
    // An empty string means no call is expected; the loop turns it into an empty vector.
    const char* requery;   // the printer query that follows, or ""
};

TEST_F(ChainTest, CodeToHandlerMessageAndResult) {
    // Codes 0, 21 and 22 have no row. For example, code 29 shows error message 31, gives result 2
    // and re-queries "paper"; fatal codes give 3 and re-query nothing. Codes 31 and 49 show an
    // error whose id is -1.
    const ChainCase cases[] = {
        {1, 'E', 19, 0, "info"},  {2, 'E', 0, 0, "info"},   {3, 'E', 18, 0, "info"},
        {4, 'E', 20, 0, "info"},  {5, 'E', 11, 0, "info"},  {6, 'E', 9, 0, "info"},
        {7, 'E', 10, 0, "info"},  {8, 'E', 14, 0, "info"},  {9, 'E', 12, 0, "info"},
        {10, 'E', 13, 0, "info"}, {11, 'E', 15, 0, "info"}, {12, 'W', 1, 0, ""},
        {13, 'W', 2, 0, ""},      {14, 'W', 3, 0, ""},      {15, 'W', 4, 0, ""},
        {16, 'W', 5, 0, ""},      {17, 'W', 6, 0, ""},      {18, 'W', 7, 0, ""},
        {19, 'W', 8, 0, ""},      {20, 0, 0, 0, ""},        {23, 0, 0, 0, ""},
        {24, 'F', 29, 3, ""},     {25, 0, 0, 2, "jobs"},    {26, 'F', 23, 3, ""},
        {27, 'E', 20, 0, "info"}, {28, 0, 0, 0, ""},        {29, 'E', 31, 2, "paper"},
        {30, 'E', 32, 2, "paper"}, {31, 'E', -1, 2, "paper"}, {32, 'E', 21, 2, "paper"},
        {33, 'E', 22, 2, "paper"}, {34, 'E', 21, 2, ""},    {35, 'E', 22, 2, ""},
        {36, 'F', 24, 3, ""},     {37, 'F', 25, 3, ""},     {38, 'F', 26, 3, ""},
        {39, 'F', 36, 3, ""},     {40, 'F', 27, 3, ""},     {41, 'F', 30, 3, ""},
        {42, 'F', 28, 3, ""},     {43, 'F', 16, 3, ""},     {44, 0, 0, 0, ""},
        {45, 0, 0, 0, ""},        {46, 'F', 20, 3, ""},     {47, 'F', 37, 3, ""},
        {48, 'E', 34, 0, "info"}, {49, 'E', -1, 0, "info"}, {50, 'F', 38, 3, ""},
        {51, 'F', 39, 3, ""},     {52, 0, 0, 0, ""},        {53, 'F', 40, 3, ""},
        {54, 'F', 41, 3, ""},     {55, 'F', 42, 3, ""},     {56, 'F', 43, 3, ""},
        {57, 0, 0, 0, ""},
    };
    // The chain runs in the error state, whose re-queries ask the printer again.
    engine.ChangeState(IPrintEngine::PE_ERROR);
    // The records are cleared for each case, so the counts checked belong to one code only.
    for (const ChainCase& c : cases) {
        user.shown.clear();
        comm.calls.clear();
        comm.COMM_PushErrorQueue(static_cast<COMM_ErrCode>(c.code));
        // The argument is -1 in every case, so the only thing that varies is the queued code.
        int result = ErrorPrintEngineState::GetInstance()->PES_HandleCommError(
            &engine, static_cast<COMM_ErrCode>(-1));
        EXPECT_EQ(result, c.result) << "code " << c.code;
        if (c.message) {
            // ASSERT ends the test at a wrong count, so shown[0] is never read from an empty list.
            ASSERT_EQ(user.shown.size(), 1u) << "code " << c.code;
            EXPECT_EQ(user.shown[0].kind, c.message) << "code " << c.code;
            EXPECT_EQ(user.shown[0].id, c.id) << "code " << c.code;
        } else {
            EXPECT_TRUE(user.shown.empty()) << "code " << c.code;
        }
        std::vector<std::string> requery;
        if (*c.requery)
            requery.push_back(c.requery);
        EXPECT_EQ(comm.calls, requery) << "code " << c.code;
    }
}

TEST_F(ChainTest, MapUIOErrorTable) {
    // The index is the code: 58 entries cover codes 0 to 57. MapUIOError gives only the id; the
    // chain decides whether a message shows. For example, code 28 maps to 29, yet the chain shows
    // nothing for it.
    const int expected[58] = {
        -1, 19, 0,  18, 20, 11, 9,  10, 14, 12, 13, 15, 1,  2,  3,  4,  5,  6,  7,  8,
        -1, -1, -1, -1, 29, -1, 23, 20, 29, 31, 32, -1, 21, 22, 21, 22, 24, 25, 26, 36,
        27, 30, 28, 16, -1, -1, 20, 37, 34, -1, 38, 39, -1, 40, 41, 42, 43, -1,
    };
    ErrorHandler handler;
    for (int code = 0; code < 58; ++code)
        EXPECT_EQ(handler.MapUIOError(static_cast<COMM_ErrCode>(code)), expected[code]) << code;
    // Codes above the table and negative codes both give -1.
    EXPECT_EQ(handler.MapUIOError(static_cast<COMM_ErrCode>(99)), -1);
    EXPECT_EQ(handler.MapUIOError(static_cast<COMM_ErrCode>(-1)), -1);
}

TEST_F(ChainTest, RequeriesInTheErrorState) {
    // Through the engine's error handling the chain runs in the error state,
    // whose re-queries ask the printer again.
    const struct {
        int code;
        std::vector<std::string> calls;
    } cases[] = {
        {5, {"info"}}, {27, {"info"}}, {32, {"paper"}}, {25, {"jobs"}}, {34, {}}, {12, {}},
    };
    for (const auto& c : cases) {
        comm.calls.clear();
        comm.COMM_PushErrorQueue(static_cast<COMM_ErrCode>(c.code));
        // PE_COMM_ERROR makes the handler read the queued code.
        EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_COMM_ERROR), IPrintEngine::PE_OK) << c.code;
        EXPECT_EQ(comm.calls, c.calls) << c.code;
        // After the handling the engine is back in the idle state it started in.
        EXPECT_EQ(engine.GetEngineState(), IPrintEngine::PE_IDLE) << c.code;
    }
}

TEST_F(ChainTest, RecoverableLoopsUntilThePrinterClears) {
    // The cartridge stays missing for two more reads of the printer's information.
    int missing = 2;
    comm.behaviour = [&](const std::string& op) {
        // The post-decrement runs on every "info": with 2 the reads fail, fail, then succeed,
        // which gives three messages and three "info" calls.
        if (op == "info" && missing-- > 0) {
            comm.COMM_PushErrorQueue(COMM_BLACK_CART_MISSING);
            return -1;
        }
        return 0;
    };
    comm.COMM_PushErrorQueue(COMM_BLACK_CART_MISSING);
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_COMM_ERROR), IPrintEngine::PE_OK);
    EXPECT_EQ(user.shown.size(), 3u) << "the message each round";
    EXPECT_EQ(comm.calls, (std::vector<std::string>{"info", "info", "info"}));
}

TEST_F(ChainTest, UserCancelFromErrorMessage) {
    // An answer of 1 cancels at the error message.
    user.errorAnswer = 1;
    comm.COMM_PushErrorQueue(COMM_OUT_OF_PAPER);
    comm.COMM_PushErrorQueue(COMM_BLACK_LOW);
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_COMM_ERROR), IPrintEngine::PE_CANCELLED);
    // Black-low was queued behind out-of-paper and is never handled.
    EXPECT_EQ(comm.COMM_GetErrorQueueSize(), 0) << "the rest of the queue is dropped";
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
}

TEST_F(ChainTest, Code47LeavesTheMarker) {
    comm.COMM_PushErrorQueue(COMM_DSA_8005);
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_COMM_ERROR), IPrintEngine::PE_CANCELLED);
    // The EndJob cases show that, after this code, EndJob sends no cancel blocks.
    EXPECT_EQ(engine.GetCancelBlocksMarker(), 2);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].id, 37);
}

// The query is a plain function pointer with no state, so its answer lives in a global that the
// test resets at its end.
bool g_cancel = false;
bool CancelQuery() { return g_cancel; }

TEST_F(ChainTest, CancelQueryEndsTheHandling) {
    engine.SetCancelJobPtr(CancelQuery);
    engine.SetCancelJobPtr(nullptr);   // ignored: the query stays
    g_cancel = true;
    comm.COMM_PushErrorQueue(COMM_BLACK_LOW);
    comm.COMM_PushErrorQueue(COMM_PAPER_JAM);
    // Even with PE_OK and two codes queued, a cancel query that answers true ends the handling as
    // cancelled.
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_OK), IPrintEngine::PE_CANCELLED);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
    g_cancel = false;
}

TEST_F(ChainTest, EmptyQueueRevertsToThePreviousState) {
    // With nothing queued the engine passes through the error state and reverts to idle, which
    // leaves error as the previous state.
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_COMM_ERROR), IPrintEngine::PE_OK);
    EXPECT_EQ(engine.GetEngineState(), IPrintEngine::PE_IDLE);
    EXPECT_EQ(engine.GetPreviousState(), IPrintEngine::PE_ERROR);
    // Other codes come back unchanged.
    EXPECT_EQ(engine.ErrorHandler(IPrintEngine::PE_NOT_ALLOWED), IPrintEngine::PE_NOT_ALLOWED);
    EXPECT_EQ(engine.ErrorHandler(static_cast<IPrintEngine::PE_ErrCode>(9)), 9) << "ends";
}

// ---- states and job status with the fake protocol ---------------------------

TEST_F(ChainTest, StateChangesAndJobStatus) {
    engine.ChangeState(IPrintEngine::PE_IDLE);   // same state: nothing
    EXPECT_EQ(engine.GetPreviousState(), IPrintEngine::PE_IDLE);
    unsigned char data[4] = {1, 2, 3, 4};
    // Before StartJob the data is accepted with 0 and nothing is sent.
    EXPECT_EQ(engine.SendPrintData(data, 4), 0) << "before the job: nothing sent";
    EXPECT_TRUE(comm.calls.empty());
    EXPECT_EQ(engine.StartJob(), 0);
    EXPECT_EQ(comm.calls, (std::vector<std::string>{"lock", "register", "job-params", "start-job"}));
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_PRINTING);
    // The job status stays "printing" while the engine is in the error state.
    engine.ChangeState(IPrintEngine::PE_ERROR);
    // GetCurrentState reports the job's status, which is kept apart from the engine state.
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_PRINTING);
    engine.RevertState();
    engine.CancelJob();
    // After CancelJob the data is refused with 2.
    EXPECT_EQ(engine.SendPrintData(data, 4), 2);
    EXPECT_EQ(engine.GetCurrentState(), IPrintEngine::PE_CANCEL);
}

TEST_F(ChainTest, PrePrintPaperCancelClearsPaperOut) {
    user.errorAnswer = 1;   // the user cancels at the paper message
    comm.behaviour = [&](const std::string& op) {
        if (op == "paper") {
            comm.COMM_PushErrorQueue(COMM_OUT_OF_PAPER);
            return -1;
        }
        return 0;
    };
    // A cancel at the paper message makes PrePrint return 3.
    EXPECT_EQ(engine.PrePrint(), 3);
    // After the cancel the engine is in the cancel state: withdrawing the
    // registration is sent there, and no calibration data is read.
    EXPECT_EQ(comm.calls, (std::vector<std::string>{"power", "test", "lock", "unlock", "info",
                                                    "register", "paper", "clear-paper",
                                                    "unregister"}));
}

// The calls with each run of cancel blocks as one entry "blocks N".
std::vector<std::string> Compress(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    int run = 0;
    // The loop runs one step past the end so that a run of blocks at the end is still written;
    // {"a","block","block"} gives {"a","blocks 2"}.
    for (size_t i = 0; i <= calls.size(); ++i) {
        if (i < calls.size() && calls[i] == "block") {
            ++run;
            continue;
        }
        if (run > 0)
            out.push_back("blocks " + std::to_string(run));
        run = 0;
        if (i < calls.size())
            out.push_back(calls[i]);
    }
    return out;
}

// A behaviour under which the named operation finds a thread of the
// transport failed (as when the printer refused data it had acknowledged).
std::function<int(const std::string&)> FailThreadAt(const std::string& op) {
    // The name is captured by value because the lambda outlives this call. The operation itself
    // still returns 0; only the transport's failed flag is set.
    return [op](const std::string& name) {
        if (name == op)
            NPA407Comm::SetThreadFailed();
        return 0;
    };
}

TEST_F(ChainTest, EndJobOfEachKindOfJob) {
    struct Case {
        const char* name;
        std::function<void(PrintEngine&, FakeComm&)> before;
        std::vector<std::string> calls;
    };
    // A cancel while printing sends 256 blocks before the end-job step; a cancel in idle or a
    // fatal error sends 32 after it. A loss read later sends its 32 after the unregister step.
    const Case cases[] = {
        {"cancel in idle", [](PrintEngine& e, FakeComm&) { e.CancelJob(); },
         {"end-job", "blocks 32", "unregister", "unlock"}},
        {"cancel while printing",
         [](PrintEngine& e, FakeComm&) {
             e.StartJob();
             e.CancelJob();
         },
         {"blocks 256", "end-job", "unregister", "unlock"}},
        {"code 47 handled to a cancel",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.COMM_PushErrorQueue(COMM_DSA_8005);
             e.ErrorHandler(IPrintEngine::PE_COMM_ERROR);
         },
         {"end-job", "unregister", "unlock"}},
        {"fatal while printing (previous state: error)",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.COMM_PushErrorQueue(COMM_PAPER_JAM);
             e.ErrorHandler(IPrintEngine::PE_COMM_ERROR);
         },
         {"end-job", "blocks 32", "unregister", "unlock"}},
        {"completed job", [](PrintEngine& e, FakeComm&) { e.StartJob(); },
         {"end-job", "jobs", "unregister", "unlock"}},
        // A loss of print data (the transport's failure) read after the
        // end-of-job step chose its markers: they still go out, once,
        // before the unlock.
        {"loss read in the wait for the job to complete",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.behaviour = FailThreadAt("jobs");
         },
         {"end-job", "jobs", "unregister", "blocks 32", "unlock"}},
        {"loss read as the job ends",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.behaviour = FailThreadAt("unregister");
         },
         {"end-job", "jobs", "unregister", "blocks 32", "unlock"}},
        {"loss read at the end of a failed job: its markers once",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.COMM_PushErrorQueue(COMM_PAPER_JAM);
             e.ErrorHandler(IPrintEngine::PE_COMM_ERROR);
             c.behaviour = FailThreadAt("end-job");
         },
         {"end-job", "blocks 32", "unregister", "unlock"}},
        {"loss read after the printer reported the job cancelled: no markers",
         [](PrintEngine& e, FakeComm& c) {
             e.StartJob();
             c.COMM_PushErrorQueue(COMM_DSA_8005);
             e.ErrorHandler(IPrintEngine::PE_COMM_ERROR);
             c.behaviour = FailThreadAt("end-job");
         },
         {"end-job", "unregister", "unlock"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own protocol, messages and engine, so no state carries over; only the
        // dictionary is shared.
        FakeComm protocol;
        RecordingUserIO messages;
        PrintEngine e;
        e.Initialize(&dictionary, &messages, nullptr, &protocol);
        c.before(e, protocol);
        // Clearing the record here leaves only EndJob's calls to compare.
        protocol.calls.clear();
        e.EndJob();
        EXPECT_EQ(Compress(protocol.calls), c.calls) << c.name;
        EXPECT_EQ(e.GetCurrentState(), IPrintEngine::PE_IDLE) << c.name;
        EXPECT_EQ(e.GetEngineState(), IPrintEngine::PE_IDLE) << c.name;
        // The failed flag is process-wide, so it is reset before the next case.
        NPA407Comm::ResetThreadFailed();
    }
}

}  // namespace
