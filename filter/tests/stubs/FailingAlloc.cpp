// Linked into the test build of the filter only: makes the non-throwing
// array allocation of exactly VEXA_STUB_FAIL_NEW_SIZE bytes fail, to show
// what the filter does when memory runs out. All array forms go through
// malloc and free so that they stay paired.
#include <cstdlib>
#include <new>

namespace {
bool failing(std::size_t size)
{
    const char* text = std::getenv("VEXA_STUB_FAIL_NEW_SIZE");
    return text != nullptr && std::strtoul(text, nullptr, 0) == size;
}
}  // namespace

void* operator new[](std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (failing(size))
        return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
