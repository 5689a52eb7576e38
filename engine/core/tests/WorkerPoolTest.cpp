// The worker pool: every task of a run exactly once, on any number of
// threads, run after run; tasks taken in order; runs in slices; a task's
// exception handed to the caller once the run has ended; workers with signals
// blocked; a pool made while allocations fail; the pool's size setting.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WorkerPool.h"

// The program's operator new: the n-th allocation made on the thread that
// arms it fails (std::bad_alloc), as when memory runs out; other threads
// never fail. Allocations go through malloc and free, so that the
// sanitizers see matching pairs.
namespace {
thread_local unsigned long t_failAt = 0;     // 0: none fails
thread_local unsigned long t_allocations = 0;  // made on this thread since armed
thread_local bool t_failed = false;
}  // namespace

void* operator new(std::size_t size) {
    if (t_failAt != 0 && ++t_allocations == t_failAt) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (void* p = malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC sees memory from `new` handed to free here and warns; the pair is ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Fails the n-th allocation on this thread while it lives.
struct FailAllocation {
    explicit FailAllocation(unsigned long n) {
        t_allocations = 0;
        t_failed = false;
        t_failAt = n;
    }
    ~FailAllocation() { t_failAt = 0; }
    bool Failed() const { return t_failed; }
};

}  // namespace

TEST(WorkerPool, RunsEveryTaskOnceAndReturnsWhenAllAreDone) {
    for (unsigned threads : {1u, 2u, 3u, 6u}) {
        WorkerPool pool(threads);
        EXPECT_GE(pool.Threads(), 1u);
        EXPECT_LE(pool.Threads(), threads);
        for (unsigned count : {0u, 1u, 2u, 5u, 6u, 17u}) {
            for (int round = 0; round < 50; ++round) {
                // Plain (non-atomic) slots: each written by its own task only,
                // read after Run returns.
                std::vector<unsigned> runs(count, 0);
                std::vector<unsigned> values(count, 0);
                auto task = [&](unsigned i) {
                    ++runs[i];
                    values[i] = i * 7 + static_cast<unsigned>(round);
                };
                pool.Run(count, task);
                for (unsigned i = 0; i < count; ++i) {
                    ASSERT_EQ(runs[i], 1u) << threads << " threads, task " << i << " of " << count;
                    ASSERT_EQ(values[i], i * 7 + static_cast<unsigned>(round));
                }
            }
        }
    }
}

TEST(WorkerPool, TasksRunOnSeveralThreadsWhenThePoolHasThem) {
    WorkerPool pool(4);
    if (pool.Threads() < 2) GTEST_SKIP() << "no worker thread could be made";
    // Each task waits (with a generous deadline) until another thread has
    // taken a task too, so a run completes only when two threads take part.
    std::atomic<unsigned> started{0};
    std::atomic<bool> together{false};
    auto task = [&](unsigned) {
        started.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (started.load() >= 2) together.store(true);
    };
    pool.Run(2, task);
    EXPECT_TRUE(together.load());
}

TEST(WorkerPool, ConfiguredThreadsIsAtLeastOne) {
    const unsigned n = WorkerPool::ConfiguredThreads();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 64u);
    EXPECT_EQ(n, WorkerPool::ConfiguredThreads());  // read once
}

// Start returns at once and Wait when every task has returned; runs started
// this way alternate with plain runs, and the calling thread may work on
// its own data in between.
TEST(WorkerPool, StartAndWaitRunEveryTaskOnce) {
    for (unsigned threads : {1u, 2u, 3u, 6u}) {
        WorkerPool pool(threads);
        for (unsigned count : {0u, 1u, 2u, 6u, 17u}) {
            for (int round = 0; round < 30; ++round) {
                std::vector<unsigned> runs(count, 0);
                auto task = [&](unsigned i) { ++runs[i]; };
                pool.Start(count, task);
                unsigned own = 0;  // the caller's work meanwhile
                for (unsigned i = 0; i < 1000; ++i) own += i;
                pool.Wait();
                EXPECT_FALSE(pool.Started());
                EXPECT_EQ(own, 499500u);
                for (unsigned i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1u) << threads << " threads, task " << i;
                pool.Run(count, task);
                for (unsigned i = 0; i < count; ++i) ASSERT_EQ(runs[i], 2u) << threads << " threads, task " << i;
            }
        }
    }
}

// Wait takes the tasks no worker has begun: with one worker busy in a task
// that needs a second task to have started, Wait starts it.
TEST(WorkerPool, WaitTakesTheTasksLeft) {
    WorkerPool pool(2);
    std::atomic<unsigned> started{0};
    std::atomic<bool> together{false};
    auto task = [&](unsigned) {
        started.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (started.load() >= 2) together.store(true);
    };
    pool.Start(2, task);
    pool.Wait();
    EXPECT_TRUE(together.load());
    EXPECT_EQ(started.load(), 2u);
}

// A pool deleted with a run started and not waited for finishes the run first.
TEST(WorkerPool, DestructorWaitsForAStartedRun) {
    std::vector<unsigned> runs(5, 0);
    auto task = [&](unsigned i) { ++runs[i]; };
    {
        WorkerPool pool(3);
        pool.Start(5, task);
        EXPECT_TRUE(pool.Started() || pool.Threads() == 1);
    }
    EXPECT_EQ(runs, std::vector<unsigned>(5, 1u));
}

namespace {

struct TaskFailure : std::runtime_error {
    explicit TaskFailure(unsigned i) : std::runtime_error("task failed"), index(i) {}
    unsigned index;
};

}  // namespace

// A task that throws ends neither its thread nor the run early: every other
// task still runs once, no task is running when Run or Wait throws, the
// caller gets the first exception, and the pool takes the next run.
TEST(WorkerPool, ATasksExceptionReachesTheCallerWhenTheRunHasEnded) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        WorkerPool pool(threads);
        for (unsigned count : {1u, 2u, 5u, 17u}) {
            for (unsigned failing : {0u, count / 2, count - 1}) {
                for (bool split : {false, true}) {
                    std::vector<unsigned> runs(count, 0);
                    std::atomic<unsigned> running{0};
                    auto task = [&](unsigned i) {
                        running.fetch_add(1);
                        ++runs[i];
                        // Some work, so that the other threads are still busy
                        // when the failing task throws.
                        volatile unsigned sum = 0;
                        for (unsigned k = 0; k < 20000; ++k) sum = sum + k;
                        running.fetch_sub(1);
                        if (i == failing || (count > 4 && i == count - 2)) throw TaskFailure(i);
                    };
                    bool caught = false;
                    try {
                        if (split) {
                            pool.Start(count, task);  // never throws a task's failure
                            pool.Wait();
                        } else {
                            pool.Run(count, task);
                        }
                    } catch (const TaskFailure& failure) {
                        caught = true;
                        EXPECT_TRUE(failure.index == failing || failure.index == count - 2);
                    }
                    EXPECT_TRUE(caught) << threads << " threads, " << count << " tasks";
                    EXPECT_EQ(running.load(), 0u);
                    EXPECT_FALSE(pool.Started());
                    EXPECT_EQ(runs, std::vector<unsigned>(count, 1u)) << threads << " threads, " << count << " tasks";
                    // The next run is clean: no failure left over.
                    std::vector<unsigned> next(count, 0);
                    auto quiet = [&](unsigned i) { ++next[i]; };
                    EXPECT_NO_THROW(pool.Run(count, quiet));
                    EXPECT_EQ(next, std::vector<unsigned>(count, 1u));
                }
            }
        }
    }
}

// A pool deleted with a started run whose task throws finishes the run and
// drops the failure.
TEST(WorkerPool, DestructorDropsTheFailureOfARunNotWaitedFor) {
    for (unsigned threads : {1u, 3u}) {
        std::vector<unsigned> runs(6, 0);
        auto task = [&](unsigned i) {
            ++runs[i];
            if (i == 2) throw std::bad_alloc();
        };
        {
            WorkerPool pool(threads);
            pool.Start(6, task);
        }
        EXPECT_EQ(runs, std::vector<unsigned>(6, 1u));
    }
}

// Tasks are taken in the order of their index: each task waits for the one
// before it to return, which ends only if a thread never takes a task before
// the one below it has been taken (with tasks taken out of order every
// thread would wait for a task nobody runs, until the deadline).
TEST(WorkerPool, TasksAreTakenInTheOrderOfTheirIndex) {
    for (unsigned threads : {2u, 3u, 8u}) {
        WorkerPool pool(threads);
        for (int round = 0; round < 20; ++round) {
            const unsigned count = 64;
            std::vector<std::atomic<bool>> done(count);
            for (auto& d : done) d.store(false);
            std::atomic<unsigned> late{0};
            auto task = [&](unsigned i) {
                if (i > 0) {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    // Once one task waited in vain the rest do not wait: tasks
                    // taken out of order fail the round after one deadline,
                    // not after one for each task.
                    while (!done[i - 1].load() && late.load() == 0 && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                    if (!done[i - 1].load()) late.fetch_add(1);
                }
                done[i].store(true);
            };
            if (round % 2 == 0) {
                pool.Run(count, task);
            } else {
                pool.Start(count, task);
                pool.Wait();
            }
            ASSERT_EQ(late.load(), 0u) << threads << " threads, round " << round;
        }
    }
}

// Workers take no signal: every signal is blocked on them.
TEST(WorkerPool, WorkersRunWithSignalsBlocked) {
    WorkerPool pool(4);
    if (pool.Threads() < 2) GTEST_SKIP() << "no worker thread could be made";
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<unsigned> onWorkers{0}, unblocked{0};
    std::atomic<unsigned> started{0};
    auto task = [&](unsigned) {
        started.fetch_add(1);
        // Hold the task until a second thread has one, so that a worker runs some.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (std::this_thread::get_id() == caller) return;
        onWorkers.fetch_add(1);
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!sigismember(&mask, SIGTERM) || !sigismember(&mask, SIGINT) || !sigismember(&mask, SIGPIPE))
            unblocked.fetch_add(1);
    };
    pool.Run(4, task);
    EXPECT_GE(onWorkers.load(), 1u);
    EXPECT_EQ(unblocked.load(), 0u);
    // The caller's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

// Each allocation of the constructor fails in turn (the room for the
// workers, then each thread's state): the constructor does not throw, the
// calling thread's signal mask is as before (SIGTERM still reaches it), the
// pool has the threads made before the failure and runs every task on them.
TEST(WorkerPool, ConstructionSurvivesEachAllocationFailingInTurn) {
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    bool shortOfThreads = false;
    unsigned long n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 100u) << "the constructor allocates without end";
        std::optional<WorkerPool> pool;
        bool threw = false, failed = false;
        {
            FailAllocation fail(n);
            try {
                pool.emplace(4);
            } catch (...) {
                threw = true;
            }
            failed = fail.Failed();
        }
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
            EXPECT_EQ(sigismember(&mask, sig), sigismember(&before, sig)) << "signal " << sig << ", allocation " << n;
        ASSERT_FALSE(threw) << "allocation " << n;
        ASSERT_GE(pool->Threads(), 1u);
        ASSERT_LE(pool->Threads(), 4u);
        if (failed && pool->Threads() < 4) shortOfThreads = true;
        std::vector<unsigned> runs(9, 0);
        auto task = [&](unsigned i) { ++runs[i]; };
        pool->Run(9, task);
        EXPECT_EQ(runs, std::vector<unsigned>(9, 1u)) << "allocation " << n;
        if (!failed) break;  // the constructor made fewer than n allocations
    }
    EXPECT_GT(n, 2u);  // the room and at least one thread were allocated
    EXPECT_TRUE(shortOfThreads);
}

// A run in slices: task t of slice s + 1 begins only once task t of slice s
// has returned, on any number of threads, with and without the calling
// thread's own work between Start and Wait; every task once.
TEST(WorkerPool, ASlicesTaskRunsAfterTheSameTaskOfTheSliceBefore) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        WorkerPool pool(threads);
        for (unsigned tasks : {1u, 3u, 6u, 16u}) {
            for (unsigned slices : {1u, 2u, 4u, 7u}) {
                for (int round = 0; round < 10; ++round) {
                    const unsigned count = slices * tasks;
                    std::vector<std::atomic<unsigned>> state(count);  // 0 not begun, 1 running, 2 returned
                    for (auto& x : state) x.store(0);
                    std::atomic<unsigned> early{0};
                    auto task = [&](unsigned i) {
                        if (i >= tasks && state[i - tasks].load() != 2) early.fetch_add(1);
                        state[i].store(1);
                        volatile unsigned sum = 0;
                        for (unsigned k = 0; k < 2000 * (1 + (i * 7 + static_cast<unsigned>(round)) % 5); ++k)
                            sum = sum + k;
                        state[i].store(2);
                    };
                    pool.StartSlices(slices, tasks, task);
                    pool.Wait();
                    ASSERT_EQ(early.load(), 0u) << threads << " threads, " << slices << " x " << tasks;
                    for (unsigned i = 0; i < count; ++i) ASSERT_EQ(state[i].load(), 2u);
                }
            }
        }
    }
    WorkerPool pool(2);
    auto none = [](unsigned) {};
    EXPECT_THROW(pool.StartSlices(2, WorkerPool::MAX_SLICED_TASKS + 1, none), std::length_error);
    EXPECT_FALSE(pool.Started());
}

// A task of a slice that throws: that task's later slices are not called,
// every other task's are, Wait throws the failure once every call has
// returned, and the next run (in slices or not) is whole: nothing of the
// failure is left in the pool.
TEST(WorkerPool, AThrowInASliceStopsThatTaskOnlyAndNotTheNextRun) {
    for (unsigned threads : {1u, 2u, 4u}) {
        WorkerPool pool(threads);
        const unsigned slices = 4, tasks = 3;
        for (unsigned failing = 0; failing < slices * tasks; ++failing) {
            std::vector<unsigned> runs(slices * tasks, 0);
            auto task = [&](unsigned i) {
                ++runs[i];
                if (i == failing) throw TaskFailure(i);
            };
            EXPECT_THROW(
                {
                    pool.StartSlices(slices, tasks, task);
                    pool.Wait();
                },
                TaskFailure);
            for (unsigned i = 0; i < slices * tasks; ++i) {
                const bool skipped = i % tasks == failing % tasks && i > failing;
                EXPECT_EQ(runs[i], skipped ? 0u : 1u) << threads << " threads, failing " << failing << ", task " << i;
            }
            for (int next = 0; next < 2; ++next) {
                std::fill(runs.begin(), runs.end(), 0u);
                auto whole = [&](unsigned i) { ++runs[i]; };
                if (next == 0) {
                    pool.StartSlices(slices, tasks, whole);
                    EXPECT_NO_THROW(pool.Wait());
                } else {
                    EXPECT_NO_THROW(pool.Run(slices * tasks, whole));
                }
                EXPECT_EQ(runs, std::vector<unsigned>(slices * tasks, 1u)) << threads << " threads, failing " << failing;
            }
        }
    }
}
