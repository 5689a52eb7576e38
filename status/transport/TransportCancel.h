// The job's cancel query as the transport sees it (set through the exported
// HDCSetCancelQuery). Every wait and retry loop of the transport asks it, so
// that a cancelled job never waits on a printer that does not answer.
#ifndef VEXA_TRANSPORT_CANCEL_H
#define VEXA_TRANSPORT_CANCEL_H

#include <atomic>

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

} // namespace transport

#endif
