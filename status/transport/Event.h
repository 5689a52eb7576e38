// A one-shot signal with a timed wait: the reader thread tells the print
// thread how the printer answered a wrapped packet.
//
// Codes: 0 acknowledged, 3 no answer in time, 4 busy, 5 refused, 6 a
// sequence number not yet sent. A signal is remembered (with a flag set under the mutex,
// apart from the code) until the next reset, so a signal given after reset
// and before wait is not lost, and a spurious wake-up never reads as an
// acknowledgement.
#ifndef VEXA_TRANSPORT_EVENT_H
#define VEXA_TRANSPORT_EVENT_H

#include <pthread.h>

#include <cstdint>

class Event {
public:
    Event();
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Forgets any signal; the code becomes 0.
    void reset();
    // Forgets the signal only while its code is still code, in one step, so
    // that a different signal given just before is kept. True when reset.
    bool resetIf(unsigned long code);
    // Stores the code and wakes the waiter.
    void signal(unsigned long code);
    // Waits on the calling thread until a signal or until milliseconds have
    // passed (code 3). Returns true when the code is then 0. Returns at once
    // when a signal is already pending. The signal itself ends the wait: no
    // thread is made and nothing is polled.
    bool wait(unsigned long milliseconds);
    unsigned long getErrorCode() const;

private:
    mutable pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    uint32_t milliseconds_ = 0;
    uint32_t code_ = 0;
    bool waiting_ = false;
    bool signalled_ = false;
};

#endif
