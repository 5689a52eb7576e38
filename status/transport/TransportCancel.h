// The job's cancel query as the transport sees it (set through the exported
// HDCSetCancelQuery). Every wait and retry loop of the transport asks it, so
// that a cancelled job never waits on a printer that does not answer.
#ifndef VEXA_TRANSPORT_CANCEL_H
#define VEXA_TRANSPORT_CANCEL_H

#include <atomic>
#include <mutex>

namespace transport {

using CancelQuery = bool (*)();

void SetCancelQuery(CancelQuery query);
// True once the query says the job is to be cancelled.
bool CancelRequested();

// Sleeps up to milliseconds in short steps; returns false early when stop()
// becomes true (checked at least every 20 ms).
template <class Stop>
bool SleepUnless(unsigned milliseconds, Stop stop);

void SleepMs(unsigned milliseconds);

// What the transport knows of the printer's answers, for whoever asked to be
// told (HDCSetStatusCallback): the printer answers (again), it has answered
// nothing for a while, the back channel has ended (nothing can come any
// more), or a thread of the transport failed (out of memory, told to the user
// already): nothing more can be sent or heard, and the job cannot print whole.
enum LinkStatus { LINK_ANSWERING = 0, LINK_NOT_ANSWERING = 1, LINK_BACK_CHANNEL_ENDED = 2, LINK_FAILED = 3 };
using StatusCallback = void (*)(int status);
void SetStatusCallback(StatusCallback callback);
// Tells the callback, if one is set. Called on the transport's threads.
void ReportStatus(LinkStatus status);

// The job's result (the filter's exit status) is taken once, at the job's
// end (HDCTakeJobResult). A loss of print data read before that fails the
// job; one read after it can no longer change the exit status and is only
// logged, so that no ERROR line comes with a job recorded as printed. The
// taking and the telling of a loss hold one lock: a loss is either told and
// seen by the status query that follows the taking, or read after it.
void TakeJobResult();
// For tests that run several jobs in one process: the result not taken.
void ForgetJobResult();
// Runs tell() under that lock unless the result has been taken; returns
// whether it ran.
template <class Tell>
bool UnlessJobResultTaken(Tell tell);

template <class Stop>
bool SleepUnless(unsigned milliseconds, Stop stop)
{
    while (milliseconds > 0) {
        if (stop())
            return false;
        const unsigned step = milliseconds < 20 ? milliseconds : 20;
        SleepMs(step);
        milliseconds -= step;
    }
    return !stop();
}

std::mutex& JobResultLock();
bool JobResultTaken();

template <class Tell>
bool UnlessJobResultTaken(Tell tell)
{
    std::lock_guard<std::mutex> lock(JobResultLock());
    if (JobResultTaken())
        return false;
    tell();
    return true;
}

} // namespace transport

#endif
