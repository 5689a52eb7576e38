// Fakes for the status engine's unit tests: a protocol object that records
// the operations asked of it, and user messages that record what is shown.
#ifndef VEXA_TEST_ENGINEFAKES_H
#define VEXA_TEST_ENGINEFAKES_H

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Communications.h"
#include "UserIO.h"

// Each operation the engine states call records its name in calls, then returns what behaviour
// gives. Page calls, job status and the setters return 0 and are not recorded. The error queue
// sits under a mutex so that a test thread can push codes while the engine pops them.
class FakeComm final : public Communications {
public:
    int COMM_SetTransport(CommTransport*) override { return 0; }
    int COMM_SetDictionary(IPrinterDictionary*) override { return 0; }
    int COMM_TestConnection() override { return Op("test"); }
    int COMM_PowerOn() override { return Op("power"); }
    int COMM_LockPrinter() override { return Op("lock"); }
    int COMM_UnlockPrinter() override { return Op("unlock"); }
    int COMM_RegisterDSA() override { return Op("register"); }
    int COMM_UnregisterDSA() override { return Op("unregister"); }
    int COMM_GetPrinterInfo() override { return Op("info"); }
    int COMM_GetPrinterStatus() override { return Op("status"); }
    int COMM_SetupJobParameters() override { return Op("job-params"); }
    int COMM_StartJob() override { return Op("start-job"); }
    int COMM_StartPage() override { return 0; }
    int COMM_SendPrintData(unsigned char*, int length) override {
        // Only the engine's own 65-byte cancel blocks record as "block". A 65-zero-byte print
        // block split into 64 and 1 records as two "data" entries.
        return Op(length == 65 ? "block" : "data");
    }
    int COMM_EndPage() override { return 0; }
    int COMM_QueryJobsCompleted() override { return Op("jobs"); }
    int COMM_EndJob() override { return Op("end-job"); }
    int COMM_GetJobStatus() override { return 0; }
    int COMM_ClearErrorQueue() override {
        std::lock_guard<std::mutex> lock(m_lock);
        queue.clear();
        return 0;
    }
    int COMM_PopErrorQueue() override {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty queue pops as 0 rather than failing.
        if (queue.empty())
            return 0;
        int code = queue.front();
        queue.pop_front();
        return code;
    }
    int COMM_PushErrorQueue(COMM_ErrCode code) override {
        std::lock_guard<std::mutex> lock(m_lock);
        queue.push_back(code);
        return 0;
    }
    int COMM_GetErrorQueueSize() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(queue.size());
    }
    int COMM_QueryPaperStatus() override { return Op("paper"); }
    int COMM_ClearPaperOut() override { return Op("clear-paper"); }
    int COMM_GetCoCoData() override { return Op("coco"); }

    // What an operation does beyond being recorded: its result (and any
    // codes it queues). Default 0.
    std::function<int(const std::string&)> behaviour;
    std::vector<std::string> calls;
    // First in, first out: codes pop in the order they were pushed.
    std::deque<int> queue;

private:
    // The lock is released before behaviour runs, so behaviour can push codes, which takes the
    // same non-recursive mutex, without deadlocking.
    int Op(const char* name) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            calls.push_back(name);
        }
        return behaviour ? behaviour(name) : 0;
    }
    std::mutex m_lock;
};

// Records the kind letter and message id of everything shown. Error messages answer errorAnswer (0
// unless a test sets it), fatal messages always answer 3, and the rest answer 0.
class RecordingUserIO final : public UserIO {
public:
    int UIO_WarningMessage(UIO_ErrorMessages id) override { return Record('W', id, 0); }
    int UIO_InfoMessage(UIO_ErrorMessages id, int) override { return Record('I', id, 0); }
    int UIO_ErrorMessage(UIO_ErrorMessages id) override { return Record('E', id, errorAnswer); }
    int UIO_FatalMessage(UIO_ErrorMessages id) override { return Record('F', id, 3); }
    int UIO_NotifyUser(UIO_ErrorMessages id, UIO_MsgType, UIO_UserOptions, int) override {
        return Record('N', id, 0);
    }

    struct Shown {
        char kind;
        int id;
        // Compares kind and id, so tests can compare whole shown vectors against an expected list.
        bool operator==(const Shown& o) const { return kind == o.kind && id == o.id; }
    };
    std::vector<Shown> shown;
    int errorAnswer = 0;

private:
    int Record(char kind, int id, int result) {
        shown.push_back({kind, id});
        return result;
    }
};

#endif
