// The worker pool: every task of a run exactly once, on any number of
// threads, run after run; the pool's size setting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "WorkerPool.h"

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
