// WorkerPool.h - the engine's one pool of worker threads.
//
// A pool is made once for a job (the halftone element makes one at its first
// page) with a fixed number of threads, and is handed runs of independent
// tasks: Run(count, task) calls task(i) once for every i in 0 .. count - 1 on
// the pool's threads and the calling thread, and returns when all are done.
// Which thread runs which task is not fixed, so a task must only touch state
// of its own index; the results then do not depend on the number of threads.
// No thread is made per run: the workers sleep between runs.
//
// Size: WorkerPool::ConfiguredThreads() is the number of threads the engine
// uses for such work: the environment variable VEXA_ENGINE_THREADS when it
// holds a number from 1 to 64 (1: no worker thread, everything runs on the
// calling thread), else the number of cores the process may run on, at most
// 8. It is read once per process.
//
// Tasks must not throw. A pool whose threads cannot all be made works with
// those it has (at the least, the calling thread).
#ifndef VEXA_WORKERPOOL_H
#define VEXA_WORKERPOOL_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // A pool of `threads` threads, the caller of Run counted: threads - 1 workers.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads that take part in a run (the workers made, plus the caller).
    unsigned Threads() const { return static_cast<unsigned>(m_Workers.size()) + 1; }

    // Calls task(context, i) for every i in 0 .. count - 1; returns when every
    // call has returned. Not reentrant: one run at a time.
    void Run(unsigned count, void (*task)(void* context, unsigned index), void* context);

    template <class Task>
    void Run(unsigned count, Task& task) {
        Run(count, [](void* context, unsigned index) { (*static_cast<Task*>(context))(index); }, &task);
    }

    static unsigned ConfiguredThreads();

private:
    void WorkerLoop();
    void TakeTasks();

    std::vector<std::thread> m_Workers;
    std::mutex m_Lock;
    std::condition_variable m_Start;  // a new run, or the end
    std::condition_variable m_Done;   // a worker has left the run
    unsigned long m_Generation = 0;   // runs started (under m_Lock)
    unsigned m_Left = 0;              // workers still in the current run (under m_Lock)
    bool m_Stop = false;
    // The current run: set under m_Lock before the workers are woken.
    void (*m_Task)(void*, unsigned) = nullptr;
    void* m_Context = nullptr;
    unsigned m_Count = 0;
    std::atomic<unsigned> m_Next{0};
};

#endif  // VEXA_WORKERPOOL_H
