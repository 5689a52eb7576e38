// WorkerPool.cpp - see WorkerPool.h.
#include "WorkerPool.h"

#include <sched.h>
#include <stdlib.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "XAVOThread.h"

WorkerPool::WorkerPool(unsigned threads) {
    if (threads <= 1) return;
    // Room for every worker first, so that keeping a started thread never
    // allocates (a std::thread dropped while joinable would end the process).
    try {
        m_Workers.reserve(threads - 1);
    } catch (const std::bad_alloc&) {
        return;  // no worker: the calling thread runs every task
    }
    for (unsigned i = 1; i < threads; ++i) {
        try {
            // Signals: XAVOThread.h (the workers take none the filter waits for).
            m_Workers.push_back(XAVO::StartThread(&WorkerPool::WorkerLoop, this));
        } catch (const std::system_error&) {
            break;  // no more threads: work with those there are
        } catch (const std::bad_alloc&) {
            break;  // no memory for the thread's state: the same
        }
    }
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
    StartRun(count, 0, task, context);
}

void WorkerPool::StartSlices(unsigned slices, unsigned tasks, void (*task)(void*, unsigned), void* context) {
    if (slices > 1 && tasks > MAX_SLICED_TASKS) throw std::length_error("WorkerPool: too many tasks per slice");
    const uint64_t count = static_cast<uint64_t>(slices) * tasks;
    if (count > UINT32_MAX) throw std::length_error("WorkerPool: too many tasks");
    StartRun(static_cast<unsigned>(count), slices > 1 ? tasks : 0, task, context);
}

void WorkerPool::StartRun(unsigned count, unsigned columns, void (*task)(void*, unsigned), void* context) {
    if (m_fStarted) Wait();  // one run at a time
    if (count == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Generation;
        m_Task = task;
        m_Context = context;
        m_Count = count;
        m_Columns = columns;
        for (unsigned c = 0; c < columns; ++c) {
            m_ab4SlicesDone[c] = 0;
            m_afColumnFailed[c] = false;
        }
        m_Completed.store(0, std::memory_order_relaxed);
        m_Ticket.store(static_cast<uint64_t>(m_Generation) << 32, std::memory_order_release);
    }
    m_fStarted = true;
    if (m_Workers.empty()) {
        // Run here, in index order; a failure is kept for Wait like a worker's.
        TakeTasks(m_Generation, task, context, count, columns);
        return;
    }
    m_Start.notify_all();
}

void WorkerPool::Wait() {
    if (!m_fStarted) return;
    m_fStarted = false;
    if (!m_Workers.empty()) {
        // m_Generation, m_Task, m_Context and m_Count are written only by
        // this thread (under the lock, which the workers take to read them).
        const unsigned count = m_Count;
        TakeTasks(m_Generation, m_Task, m_Context, count, m_Columns);
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Done.wait(lock, [&] { return m_Completed.load(std::memory_order_acquire) == count; });
    }
    ThrowFailure();
}

bool WorkerPool::Call(void (*task)(void*, unsigned), void* context, unsigned index) {
    try {
        task(context, index);
        return true;
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Failure) m_Failure = std::current_exception();
        return false;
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

void WorkerPool::TakeTasks(uint32_t generation, void (*task)(void*, unsigned), void* context, unsigned count,
                           unsigned columns) {
    for (;;) {
        uint64_t ticket = m_Ticket.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(ticket >> 32) != generation || static_cast<uint32_t>(ticket) >= count) return;
            if (m_Ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
                break;
        }
        const unsigned index = static_cast<uint32_t>(ticket);
        if (columns == 0) {
            Call(task, context, index);
        } else {
            CallInSlice(task, context, index, columns);
        }
        if (m_Completed.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Done.notify_one();
        }
    }
}

void WorkerPool::CallInSlice(void (*task)(void*, unsigned), void* context, unsigned index, unsigned columns) {
    const unsigned slice = index / columns, column = index % columns;
    bool go = true;
    if (slice > 0) {
        // Task `column` of the slice before has an index below this one, so
        // it has been taken already (tasks are taken in index order): this
        // waits for a thread that runs it, never for one that waits in turn
        // for this thread.
        std::unique_lock<std::mutex> lock(m_Lock);
        m_SliceDone.wait(lock, [&] { return m_ab4SlicesDone[column] >= slice; });
        go = !m_afColumnFailed[column];
    }
    // After a throw the column's later slices are not called: they would go
    // on from a state the failed one left half made.
    const bool ok = !go || Call(task, context, index);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_ab4SlicesDone[column] = slice + 1;
        if (!ok || !go) m_afColumnFailed[column] = true;
    }
    m_SliceDone.notify_all();
}

void WorkerPool::WorkerLoop() {
    uint32_t seen = 0;
    for (;;) {
        void (*task)(void*, unsigned);
        void* context;
        unsigned count, columns;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Start.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
            task = m_Task;
            context = m_Context;
            count = m_Count;
            columns = m_Columns;
        }
        TakeTasks(seen, task, context, count, columns);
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
