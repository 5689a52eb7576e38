// Memory that runs out while create_HDCTransport makes the transport object
// and its chain of links: every allocation of the call is made to fail in
// turn. The call gives null and leaves nothing behind (the links made
// before the failure among them: the buffering link's ring is half a
// megabyte), and a later call makes the transport.
//
// This program's operator new and delete (ReplacedOperatorNew.h) go through
// malloc and free, count the blocks alive, and can make one allocation fail.
// The library, linked to the program, allocates through them.
#include "HostDeviceCommunication.h"
#include "ReplacedOperatorNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> g_live{0};
// While armed, the allocations are counted; the one numbered g_failAt fails.
std::atomic<bool> g_armed{false};
std::atomic<unsigned long> g_counted{0};
std::atomic<unsigned long> g_failAt{0};

bool Failing()
{
    if (!g_armed.load())
        return false;
    return g_counted.fetch_add(1) + 1 == g_failAt.load();
}

} // namespace

void* TestAllocate(std::size_t size)
{
    if (Failing())
        return nullptr;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr)
        g_live.fetch_add(1);
    return p;
}

void TestRelease(void* p)
{
    if (p != nullptr) {
        g_live.fetch_sub(1);
        std::free(p);
    }
}

namespace {

TEST(TransportMemory, EachFailedAllocationOfTheCreateLeavesNothing)
{
    unsigned long failures = 0;
    for (unsigned long n = 1; n < 1000; ++n) {
        const long before = g_live.load();
        g_counted.store(0);
        g_failAt.store(n);
        g_armed.store(true);
        void* transport = create_HDCTransport();
        g_armed.store(false);
        if (g_counted.load() < n) {
            // The transport is made once per process: run again in the same
            // process (--gtest_repeat), the call allocates nothing and there
            // is nothing left to make fail.
            if (n == 1 && g_counted.load() == 0 && transport != nullptr)
                GTEST_SKIP() << "the transport was made by an earlier run in this process";
            // Every allocation of the call was made: the transport is there.
            EXPECT_NE(nullptr, transport);
            break;
        }
        ++failures;
        EXPECT_EQ(nullptr, transport) << "allocation " << n << " failed";
        EXPECT_EQ(before, g_live.load()) << "blocks left after allocation " << n << " failed";
    }
    // The transport object, the handle, the factory and the five links at
    // the least.
    EXPECT_GE(failures, 8u);
}

} // namespace
