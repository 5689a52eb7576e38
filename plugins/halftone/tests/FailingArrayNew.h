// FailingArrayNew.h - replaces the global array allocation of a test program
// so that a test can make the n-th array allocation fail.
//
// It defines the replacement operators, so exactly one source of a test
// program includes it.
#ifndef VEXA_HALFTONE_TESTS_FAILINGARRAYNEW_H
#define VEXA_HALFTONE_TESTS_FAILINGARRAYNEW_H

#include <stdlib.h>

#include <new>

// Array allocations can be made to fail at the n-th one (0: never). Every
// array allocation and release goes through malloc and free, so that the
// sanitizers see matching pairs.
static int g_failArrayAt = 0;
static int g_arrayCount = 0;
// Arrays handed out and given back (non-null) since the program started.
static long g_arraysMade = 0;
static long g_arraysReleased = 0;

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (g_failArrayAt != 0 && ++g_arrayCount == g_failArrayAt) return nullptr;
    void* p = malloc(size ? size : 1);
    if (p) ++g_arraysMade;
    return p;
}
void* operator new[](size_t size) {
    void* p = malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++g_arraysMade;
    return p;
}
void operator delete[](void* p) noexcept {
    if (p) ++g_arraysReleased;
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    if (p) ++g_arraysReleased;
    free(p);
}

#endif  // VEXA_HALFTONE_TESTS_FAILINGARRAYNEW_H
