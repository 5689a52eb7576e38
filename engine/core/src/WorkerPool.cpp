// WorkerPool.cpp - see WorkerPool.h.
#include "WorkerPool.h"

#include <sched.h>
#include <stdlib.h>

#include <system_error>

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) {
        try {
            m_Workers.emplace_back(&WorkerPool::WorkerLoop, this);
        } catch (const std::system_error&) {
            break;  // work with the threads there are
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Start.notify_all();
    for (std::thread& worker : m_Workers) worker.join();
}

void WorkerPool::Run(unsigned count, void (*task)(void*, unsigned), void* context) {
    if (count == 0) return;
    if (m_Workers.empty() || count == 1) {
        for (unsigned i = 0; i < count; ++i) task(context, i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Task = task;
        m_Context = context;
        m_Count = count;
        m_Next.store(0, std::memory_order_relaxed);
        m_Left = static_cast<unsigned>(m_Workers.size());
        ++m_Generation;
    }
    m_Start.notify_all();
    TakeTasks();
    // Every worker leaves the run before the next one can reset it.
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Done.wait(lock, [this] { return m_Left == 0; });
}

void WorkerPool::TakeTasks() {
    for (;;) {
        const unsigned i = m_Next.fetch_add(1, std::memory_order_relaxed);
        if (i >= m_Count) return;
        m_Task(m_Context, i);
    }
}

void WorkerPool::WorkerLoop() {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Start.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
        }
        TakeTasks();
        std::lock_guard<std::mutex> lock(m_Lock);
        if (--m_Left == 0) m_Done.notify_one();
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
