// The program's own operator new and delete: every replaceable form but the
// aligned ones (which stay with the C++ library, in pairs), routed to two
// functions the including program defines:
//
//   void* TestAllocate(std::size_t size);  // null: this allocation fails
//   void TestRelease(void* p);             // p may be null
//
// The throwing forms throw std::bad_alloc where TestAllocate gives null.
// Include it in exactly one source of a test program; the libraries the
// program loads allocate through these too.
#ifndef VEXA_TESTS_REPLACED_OPERATOR_NEW_H
#define VEXA_TESTS_REPLACED_OPERATOR_NEW_H

#include <cstddef>
#include <new>

void* TestAllocate(std::size_t size);
// Out of line, so that the compiler does not take the free of a block from
// operator new for a mismatch.
__attribute__((noinline)) void TestRelease(void* p);

void* operator new(std::size_t size)
{
    if (void* p = TestAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = TestAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TestAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TestAllocate(size); }
void operator delete(void* p) noexcept { TestRelease(p); }
void operator delete[](void* p) noexcept { TestRelease(p); }
void operator delete(void* p, std::size_t) noexcept { TestRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { TestRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { TestRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { TestRelease(p); }

#endif
