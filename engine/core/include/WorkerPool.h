// WorkerPool.h - the engine's one pool of worker threads.
//
// A pool is made once for a job (the halftone element makes one at its first
// page) with a fixed number of threads, and is handed runs of independent
// tasks: Run(count, task) calls task(i) once for every i in 0 .. count - 1 on
// the pool's threads and the calling thread, and returns when all are done.
// Which thread runs which task is not fixed, so a task must only touch state
// of its own index; the results then do not depend on the number of threads.
// No thread is made per run: the workers sleep between runs. A run ends as
// soon as its last task has returned: the calling thread takes tasks too and
// never waits for a worker that has not woken up yet (on a busy machine a
// woken worker may get no core for a while), so a run is never much slower
// than running its tasks in turn.
//
// Start(count, task) and Wait() split a run in two: Start wakes the workers
// and returns at once, so the calling thread can do other work (the halftone
// element receives the next band of lines) while they take the tasks; Wait
// takes on the calling thread the tasks no worker has begun yet and returns
// when every task of the run has returned. Between Start and Wait the task
// and its context must stay alive, and the pool takes no other run. A pool
// without workers runs the tasks inside Start.
//
// Size: WorkerPool::ConfiguredThreads() is the number of threads the engine
// uses for such work: the environment variable VEXA_ENGINE_THREADS when it
// holds a number from 1 to 64 (1: no worker thread, everything runs on the
// calling thread), else the number of cores the process may run on, at most
// 8. It is read once per process.
//
// Order: tasks are taken in the order of their index. A thread takes task i
// only once task i - 1 has been taken by a thread that runs it, so a task may
// wait for a task of a lower index of the same run: that task is running, or
// has returned, and never waits for a thread that is waiting in turn. The
// pool's slices below rest on it; a caller that needs an order among its
// tasks asks for it with StartSlices instead of waiting inside a task.
//
// Slices: StartSlices(slices, tasks, task) is one run of slices x tasks calls
// in which task t of slice s + 1 (index (s + 1) x tasks + t) is called only
// once task t of slice s has returned: the pool waits for it (the order above
// makes that a wait for a running thread). So a task may go on with state its
// own earlier slice left (the halftone element's planes walk a band's lines
// in order, a slice of lines at a time), while a thread that comes late to
// the run still finds small pieces left. Once task t of some slice has
// thrown, its later slices are not called; the other tasks' slices are.
// Nothing of this outlives the run: the next run starts afresh.
//
// Exceptions: a task that throws does not end the thread it runs on. The
// exception is caught where the task ran; the other tasks of the run still
// run, and when every task has returned, Wait (or Run) throws the first
// exception caught on any thread. So a run that throws has ended: no task of
// it runs on when its caller goes on. The destructor drops the exception of a
// run it waits for.
//
// Threads: workers are started as every thread of the driver is
// (XAVOThread.h): with the asynchronous signals blocked, so a signal sent to
// the process is taken by the filter's own thread. A pool whose threads
// cannot all be made (no thread, or no memory for one) works with those it
// has, at the least the calling thread alone; Threads() tells how many. The
// constructor does not throw for want of threads or memory.
#ifndef VEXA_WORKERPOOL_H
#define VEXA_WORKERPOOL_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <exception>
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
    // call has returned, then throws the first exception a task threw. Not
    // reentrant: one run at a time.
    void Run(unsigned count, void (*task)(void* context, unsigned index), void* context);

    template <class Task>
    void Run(unsigned count, Task& task) {
        Run(count, [](void* context, unsigned index) { (*static_cast<Task*>(context))(index); }, &task);
    }

    // A run in two halves (see above): Start returns at once, Wait returns
    // when every task has returned (and throws as Run does). Every Start is
    // followed by one Wait before the next Start or Run; the destructor waits
    // for a run started and not waited for. Start itself never throws what a
    // task threw.
    void Start(unsigned count, void (*task)(void* context, unsigned index), void* context);
    void Wait();
    // True between a Start and its Wait.
    bool Started() const { return m_fStarted; }

    template <class Task>
    void Start(unsigned count, Task& task) {
        Start(count, [](void* context, unsigned index) { (*static_cast<Task*>(context))(index); }, &task);
    }

    // A run in slices (see "Slices" above): slices x tasks calls, index
    // s x tasks + t for task t of slice s; task t of slice s + 1 is called
    // only once task t of slice s has returned, and not at all once a task
    // t of an earlier slice has thrown. With more than one slice, tasks is
    // at most MAX_SLICED_TASKS (else std::length_error, and nothing runs).
    // Waited for with Wait, as a Start.
    enum : unsigned { MAX_SLICED_TASKS = 16 };
    void StartSlices(unsigned slices, unsigned tasks, void (*task)(void* context, unsigned index), void* context);

    template <class Task>
    void StartSlices(unsigned slices, unsigned tasks, Task& task) {
        StartSlices(slices, tasks, [](void* context, unsigned index) { (*static_cast<Task*>(context))(index); },
                    &task);
    }

    static unsigned ConfiguredThreads();

private:
    void WorkerLoop();
    // Start, with `columns` tasks a slice (0: no slices).
    void StartRun(unsigned count, unsigned columns, void (*task)(void*, unsigned), void* context);
    // Takes tasks of run `generation` until none is left; a thread that comes
    // late to a run that has ended takes nothing.
    void TakeTasks(uint32_t generation, void (*task)(void*, unsigned), void* context, unsigned count,
                   unsigned columns);
    // Calls one task; keeps its exception, when it throws, for Wait. False
    // when it threw.
    bool Call(void (*task)(void*, unsigned), void* context, unsigned index);
    // Calls task `index` of a run in slices once the same task of the slice
    // before has returned (and not at all after a throw in its column).
    void CallInSlice(void (*task)(void*, unsigned), void* context, unsigned index, unsigned columns);
    // Throws the exception kept for this run, if any.
    void ThrowFailure();

    std::vector<std::thread> m_Workers;
    std::mutex m_Lock;
    std::condition_variable m_Start;  // a new run, or the end
    std::condition_variable m_Done;   // the last task of a run has returned
    bool m_Stop = false;
    // The current run, set under m_Lock before the workers are woken.
    uint32_t m_Generation = 0;
    void (*m_Task)(void*, unsigned) = nullptr;
    void* m_Context = nullptr;
    unsigned m_Count = 0;
    unsigned m_Columns = 0;  // tasks a slice; 0: a run without slices
    // Per task of a slice: the slices of it that have returned, and whether
    // one threw; under m_Lock, set afresh by every run.
    uint32_t m_ab4SlicesDone[MAX_SLICED_TASKS] = {};
    bool m_afColumnFailed[MAX_SLICED_TASKS] = {};
    std::condition_variable m_SliceDone;  // a task of a slice has returned
    // Run generation (high 32 bits) and the next task index (low 32 bits):
    // a task is taken by a compare-and-swap that also checks the run, so a
    // thread still busy with an ended run never takes or skips a task of the
    // next one.
    std::atomic<uint64_t> m_Ticket{0};
    std::atomic<unsigned> m_Completed{0};  // tasks of the current run that have returned
    // The first exception a task of the current run threw, under m_Lock.
    std::exception_ptr m_Failure;
    // Set and read by the thread that starts runs only.
    bool m_fStarted = false;
};

#endif  // VEXA_WORKERPOOL_H
