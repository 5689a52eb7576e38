// XAVOThread.h - the one way the driver's libraries start a thread.
//
// Signals: every thread the driver starts (the engine's worker pool, the
// transport's reader and print threads, the status engine's alert thread)
// runs with every asynchronous signal blocked, so that a signal sent to the
// process (SIGTERM, the cancel) is always taken by the filter's own thread,
// where it breaks the blocking calls the cancel must end. The signals of a
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS), which the kernel
// sends to the faulting thread, are left as the creator had them: blocked,
// they would not stop the fault. SIGPIPE is blocked too: a write to a closed
// pipe on such a thread then fails with EPIPE, which its caller reports.
//
// A new thread inherits its creator's mask, so the helpers block the signals
// on the calling thread around the start and give the old mask back however
// the start ends (an error code or an exception).
//
// Header only: the engine (through libvexaflib.so's interface), the
// transport and the protocol library include it (CMake target `vexathread`)
// without linking one another.
#ifndef XAVO_THREAD_H
#define XAVO_THREAD_H

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <type_traits>
#include <utility>

namespace XAVO {

// The signals a started thread never takes: all but those of a fault.
inline void AsynchronousSignals(sigset_t* set) {
    sigfillset(set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(set, fault);
}

// Blocks the asynchronous signals on the calling thread while it lives.
class AsynchronousSignalsBlocked {
public:
    AsynchronousSignalsBlocked() {
        sigset_t set;
        AsynchronousSignals(&set);
        m_fBlocked = pthread_sigmask(SIG_BLOCK, &set, &m_Old) == 0;
    }
    ~AsynchronousSignalsBlocked() {
        if (m_fBlocked) pthread_sigmask(SIG_SETMASK, &m_Old, nullptr);
    }
    AsynchronousSignalsBlocked(const AsynchronousSignalsBlocked&) = delete;
    AsynchronousSignalsBlocked& operator=(const AsynchronousSignalsBlocked&) = delete;

private:
    sigset_t m_Old;
    bool m_fBlocked;
};

// pthread_create(thread, nullptr, main, argument) with the asynchronous
// signals blocked in the new thread; pthread_create's result.
template <class T>
int StartThread(pthread_t* thread, void* (*main)(void*), T* argument) {
    AsynchronousSignalsBlocked blocked;
    return pthread_create(thread, nullptr, main, argument);
}

// std::thread(f, args...) with the asynchronous signals blocked in the new
// thread; throws what std::thread throws (std::system_error, std::bad_alloc).
template <class F, class... Args,
          class = typename std::enable_if<!std::is_same<typename std::decay<F>::type, pthread_t*>::value>::type>
std::thread StartThread(F&& f, Args&&... args) {
    AsynchronousSignalsBlocked blocked;
    return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace XAVO

#endif  // XAVO_THREAD_H
