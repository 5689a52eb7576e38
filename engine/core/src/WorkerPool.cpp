// WorkerPool.cpp - see WorkerPool.h.
#include "WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>

#include <system_error>

WorkerPool::WorkerPool(unsigned threads) {
    // Workers inherit the signal mask they are made with: every signal
    // blocked, so none is taken on a worker instead of the threads that wait
    // for it (a SIGTERM must interrupt the filter's own waits).
    sigset_t all, old;
    sigfillset(&all);
    const bool masked = threads > 1 && pthread_sigmask(SIG_BLOCK, &all, &old) == 0;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            m_Workers.emplace_back(&WorkerPool::WorkerLoop, this);
        } catch (const std::system_error&) {
            break;  // work with the threads there are
        }
    }
    if (masked) pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WorkerPool::~WorkerPool() {
    if (m_fStarted) {
        try {
            Wait();
        } catch (...) {
            // Nobody waits for this run any more: its failure goes with it.
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Start.notify_all();
    for (std::thread& worker : m_Workers) worker.join();
}

void WorkerPool::Run(unsigned count, void (*task)(void*, unsigned), void* context) {
    if (m_fStarted) Wait();
    if (count == 1) {  // nothing to share
        task(context, 0);
        return;
    }
    Start(count, task, context);
    Wait();
}

void WorkerPool::Start(unsigned count, void (*task)(void*, unsigned), void* context) {
    if (m_fStarted) Wait();  // one run at a time
    if (count == 0) return;
    if (m_Workers.empty()) {
        // Run here; a failure is kept for Wait like a worker's.
        m_Count = count;
        for (unsigned i = 0; i < count; ++i) Call(task, context, i);
        m_fStarted = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Generation;
        m_Task = task;
        m_Context = context;
        m_Count = count;
        m_Completed.store(0, std::memory_order_relaxed);
        m_Ticket.store(static_cast<uint64_t>(m_Generation) << 32, std::memory_order_release);
    }
    m_fStarted = true;
    m_Start.notify_all();
}

void WorkerPool::Wait() {
    if (!m_fStarted) return;
    m_fStarted = false;
    if (!m_Workers.empty()) {
        // m_Generation, m_Task, m_Context and m_Count are written only by
        // this thread (under the lock, which the workers take to read them).
        const unsigned count = m_Count;
        TakeTasks(m_Generation, m_Task, m_Context, count);
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Done.wait(lock, [&] { return m_Completed.load(std::memory_order_acquire) == count; });
    }
    ThrowFailure();
}

void WorkerPool::Call(void (*task)(void*, unsigned), void* context, unsigned index) {
    try {
        task(context, index);
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Failure) m_Failure = std::current_exception();
    }
}

void WorkerPool::ThrowFailure() {
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        failure.swap(m_Failure);
    }
    if (failure) std::rethrow_exception(failure);
}

void WorkerPool::TakeTasks(uint32_t generation, void (*task)(void*, unsigned), void* context, unsigned count) {
    for (;;) {
        uint64_t ticket = m_Ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(ticket >> 32) != generation || static_cast<uint32_t>(ticket) >= count) return;
            if (m_Ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
                break;
        }
        Call(task, context, static_cast<uint32_t>(ticket));
        if (m_Completed.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Done.notify_one();
        }
    }
}

void WorkerPool::WorkerLoop() {
    uint32_t seen = 0;
    for (;;) {
        void (*task)(void*, unsigned);
        void* context;
        unsigned count;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Start.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
            task = m_Task;
            context = m_Context;
            count = m_Count;
        }
        TakeTasks(seen, task, context, count);
    }
}

unsigned WorkerPool::ConfiguredThreads() {
    static const unsigned threads = [] {
        if (const char* text = getenv("VEXA_ENGINE_THREADS")) {
            char* end = nullptr;
            const long n = strtol(text, &end, 10);
            if (end != text && *end == '\0' && n >= 1 && n <= 64) return static_cast<unsigned>(n);
        }
        unsigned cores = 0;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
        if (cores == 0) cores = std::thread::hardware_concurrency();
        if (cores == 0) cores = 1;
        return cores < 8 ? cores : 8u;
    }();
    return threads;
}
