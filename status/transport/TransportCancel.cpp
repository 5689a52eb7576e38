/*
 * Holds the transport's process-wide state. The cancel query and the status callback are atomic
 * function pointers that any thread may set or read. The flag that marks the job's result as taken
 * is guarded by one mutex, which the header's UnlessJobResultTaken also locks.
 */
#include "TransportCancel.h"

#include <ctime>

namespace transport {

namespace {
std::atomic<CancelQuery> g_query{nullptr};
std::atomic<StatusCallback> g_status{nullptr};
std::mutex g_resultLock;
bool g_resultTaken = false; // under g_resultLock
}

std::mutex& JobResultLock() { return g_resultLock; }

// Reads the flag without locking. UnlessJobResultTaken calls it while it holds JobResultLock.
bool JobResultTaken() { return g_resultTaken; }

void TakeJobResult()
{
    std::lock_guard<std::mutex> lock(g_resultLock);
    g_resultTaken = true;
}

void ForgetJobResult()
{
    std::lock_guard<std::mutex> lock(g_resultLock);
    g_resultTaken = false;
}

void SetStatusCallback(StatusCallback callback) { g_status.store(callback); }

void ReportStatus(LinkStatus status)
{
    if (StatusCallback callback = g_status.load())
        callback(status);
}

void SetCancelQuery(CancelQuery query) { g_query.store(query); }

bool CancelRequested()
{
    CancelQuery query = g_query.load();
    return query != nullptr && query();
}

void SleepMs(unsigned milliseconds)
{
    timespec ts{static_cast<time_t>(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left back into ts, so a sleep cut short by a signal goes on
    // for the rest. For example, 1500 ms becomes 1 s plus 500000000 ns.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace transport
