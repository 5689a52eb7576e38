// Memory that runs out while create_HDCTransport makes the transport object
// and its chain of links: every allocation of the call is made to fail in
// turn. The call gives null and leaves nothing behind (the links made
// before the failure among them: the buffering link's ring is half a
// megabyte), and a later call makes the transport.
//
// This program's operator new and delete (every form but the aligned ones)
// go through malloc and free, count the blocks alive, and can make one
// allocation fail. The library, linked to the program, allocates through
// them.
#include "HostDeviceCommunication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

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

void* Allocate(std::size_t size)
{
    if (Failing())
        return nullptr;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr)
        g_live.fetch_add(1);
    return p;
}

// Out of line, so that the compiler does not take the free of a block from
// operator new for a mismatch.
__attribute__((noinline)) void Release(void* p)
{
    if (p != nullptr) {
        g_live.fetch_sub(1);
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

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
