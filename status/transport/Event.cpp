#include "Event.h"

#include <cerrno>
#include <ctime>

Event::Event()
{
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // A monotonic deadline: a change of the wall clock neither shortens nor
    // stretches an acknowledgement wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

Event::~Event()
{
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void Event::reset()
{
    pthread_mutex_lock(&mutex_);
    code_ = 0;
    signalled_ = false;
    waiting_ = false;
    pthread_mutex_unlock(&mutex_);
}

bool Event::resetIf(unsigned long code)
{
    pthread_mutex_lock(&mutex_);
    const bool match = code_ == code;
    if (match) {
        code_ = 0;
        signalled_ = false;
        waiting_ = false;
    }
    pthread_mutex_unlock(&mutex_);
    return match;
}

void Event::signal(unsigned long code)
{
    pthread_mutex_lock(&mutex_);
    code_ = static_cast<uint32_t>(code);
    signalled_ = true;
    const bool wake = waiting_;
    pthread_mutex_unlock(&mutex_);
    // Woken after the unlock: a waiter woken under the mutex would at once
    // block on it again until the signalling thread lets go. A thread that
    // was waiting while the flag was set is woken all the same.
    if (wake)
        pthread_cond_signal(&cond_);
}

unsigned long Event::getErrorCode() const
{
    pthread_mutex_lock(&mutex_);
    const uint32_t code = code_;
    pthread_mutex_unlock(&mutex_);
    return code;
}

bool Event::wait(unsigned long milliseconds)
{
    pthread_mutex_lock(&mutex_);
    milliseconds_ = static_cast<uint32_t>(milliseconds);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds_ / 1000;
    deadline.tv_nsec += long(milliseconds_ % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    waiting_ = true;
    while (!signalled_) {
        const int rc = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
        if (rc != 0 && rc != EINTR)
            break;
    }
    waiting_ = false;
    if (!signalled_)
        code_ = 3;
    const bool acknowledged = code_ == 0;
    pthread_mutex_unlock(&mutex_);
    return acknowledged;
}
