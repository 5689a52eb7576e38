// Preloaded into the filter by the thread fault tests: makes one allocation
// through operator new fail, as on a machine that runs out of memory, on a
// thread of the kind the test names.
//
//   VEXA_FAULT_THREAD  text that names the kind of thread: a part of
//                      "<library>:<entry symbol>" of the thread's start
//                      routine (for a std::thread, of its state object's
//                      vtable, which names the callable), for example
//                      "ReaderMain", "PrintMain", "NPA407Comm", "WorkerPool";
//                      the process's first thread is "first-thread:main",
//                      and ":" names every thread
//   VEXA_FAULT_AT      the allocation to fail, counted from 1 over every
//                      thread of that kind (0 or unset: none fails)
//   VEXA_FAULT_START   text that names a kind of thread (as above) whose
//                      first start fails as for want of memory (EAGAIN)
//   VEXA_FAULT_REPORT  a file that gets "fail N KIND" when the allocation
//                      failed, "unstarted 0 KIND" for the thread that was
//                      not started, and "count N KIND" for each kind of
//                      thread at exit (N allocations made on threads of
//                      the kind)
//   VEXA_FAULT_BACKTRACE  when set, the report gets the stack of the failing
//                      allocation after its "fail" line (to find the code
//                      that met it)
//
// Every form of operator new is passed on to the next definition (the C++
// library's, or a sanitizer's), so each allocation is freed by the delete
// that belongs to it; the failing one throws std::bad_alloc (nothrow forms
// give null), after the new handler when one is installed, as the C++
// library's operator new does when malloc finds no memory (a handler that
// returns lets the allocation be made after all). Threads are recognised by
// wrapping pthread_create.
#include <dlfcn.h>
#include <execinfo.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kMaxKinds = 32;

struct Kind {
    char name[200];
    std::atomic<unsigned long> allocations;
};

Kind g_kinds[kMaxKinds];
int g_kindCount = 0;
pthread_mutex_t g_kindLock = PTHREAD_MUTEX_INITIALIZER;

const char* g_target = nullptr;
const char* g_startTarget = nullptr;
std::atomic<bool> g_startFailed{false};
unsigned long g_failAt = 0;
int g_report = -1;
std::atomic<unsigned long> g_counted{0};

// The thread's kind (-1: one not started through pthread_create, or the
// first thread before this library was set up), whether it is a target, and
// whether an operator new of this library is running below (new[] in the C++
// library calls new).
thread_local int t_kind = -1;
thread_local bool t_target = false;
thread_local int t_depth = 0;

const char kFirstThread[] = "first-thread:main";

bool IsTarget(int kind)
{
    return kind >= 0 && g_target != nullptr && g_target[0] != '\0' &&
           std::strstr(g_kinds[kind].name, g_target) != nullptr;
}

__attribute__((constructor)) void Setup()
{
    g_target = std::getenv("VEXA_FAULT_THREAD");
    g_startTarget = std::getenv("VEXA_FAULT_START");
    if (const char* at = std::getenv("VEXA_FAULT_AT"))
        g_failAt = std::strtoul(at, nullptr, 10);
    if (const char* path = std::getenv("VEXA_FAULT_REPORT"))
        g_report = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // The first thread is kind 0; the constructors of the libraries loaded
    // before this one have run, those of the program have not.
    std::memcpy(g_kinds[0].name, kFirstThread, sizeof kFirstThread);
    g_kindCount = 1;
    t_kind = 0;
    t_target = IsTarget(0);
}

void Report(const char* what, unsigned long n, const char* kind)
{
    if (g_report < 0)
        return;
    char line[300];
    const int length = std::snprintf(line, sizeof line, "%s %lu %s\n", what, n, kind);
    if (length > 0)
        (void)!::write(g_report, line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}

__attribute__((destructor)) void Finish()
{
    pthread_mutex_lock(&g_kindLock);
    for (int i = 0; i < g_kindCount; ++i)
        Report("count", g_kinds[i].allocations.load(), g_kinds[i].name);
    pthread_mutex_unlock(&g_kindLock);
}

// True for the one allocation that is to fail.
bool Failing()
{
    const int kind = t_kind;
    if (kind < 0 || t_depth > 0)
        return false;
    g_kinds[kind].allocations.fetch_add(1, std::memory_order_relaxed);
    if (!t_target || g_failAt == 0)
        return false;
    if (g_counted.fetch_add(1) + 1 != g_failAt)
        return false;
    Report("fail", g_failAt, g_kinds[kind].name);
    if (g_report >= 0 && std::getenv("VEXA_FAULT_BACKTRACE") != nullptr) {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), g_report);
    }
    return true;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int KindOf(void* (*routine)(void*), void* arg)
{
    char name[sizeof g_kinds[0].name];
    Dl_info info;
    const char* library = "?";
    const char* symbol = "?";
    if (dladdr(reinterpret_cast<void*>(routine), &info) != 0) {
        library = info.dli_fname ? info.dli_fname : "?";
        symbol = info.dli_sname ? info.dli_sname : "?";
    }
    // A std::thread starts a routine of the C++ library with its state
    // object, whose vtable's symbol names the callable.
    if (std::strstr(BaseName(library), "libstdc++") != nullptr && arg != nullptr &&
        dladdr(*static_cast<void**>(arg), &info) != 0) {
        library = info.dli_fname ? info.dli_fname : "?";
        symbol = info.dli_sname ? info.dli_sname : "?";
    }
    std::snprintf(name, sizeof name, "%s:%s", BaseName(library), symbol);
    pthread_mutex_lock(&g_kindLock);
    int kind = 0;
    while (kind < g_kindCount && std::strcmp(g_kinds[kind].name, name) != 0)
        ++kind;
    if (kind == g_kindCount && g_kindCount < kMaxKinds) {
        std::memcpy(g_kinds[kind].name, name, sizeof name);
        ++g_kindCount;
    }
    if (kind == kMaxKinds)
        kind = -1;
    pthread_mutex_unlock(&g_kindLock);
    return kind;
}

struct Start {
    void* (*routine)(void*);
    void* arg;
    int kind;
};

void* Begin(void* p)
{
    const Start start = *static_cast<Start*>(p);
    std::free(p);
    t_kind = start.kind;
    t_target = IsTarget(start.kind);
    return start.routine(start.arg);
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Calls the next definition with this library's own counting switched off.
struct Below {
    Below() { ++t_depth; }
    ~Below() { --t_depth; }
};

template <class F, class... A>
void* Forward(F next, A... args)
{
    Below below;
    return next(args...);
}

// What operator new does when there is no memory: the new handler, or
// std::bad_alloc without one.
void OutOfMemory()
{
    if (std::new_handler handler = std::get_new_handler())
        handler();
    else
        throw std::bad_alloc();
}

// The same for the nothrow forms: true when they are to give null.
bool OutOfMemoryNothrow() noexcept
{
    try {
        OutOfMemory();
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    }
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg)
{
    typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = Next<Create>("pthread_create");
    Start* start = static_cast<Start*>(std::malloc(sizeof(Start)));
    if (start == nullptr)
        return next(thread, attr, routine, arg);
    start->routine = routine;
    start->arg = arg;
    start->kind = KindOf(routine, arg);
    if (start->kind >= 0 && g_startTarget != nullptr && g_startTarget[0] != '\0' &&
        std::strstr(g_kinds[start->kind].name, g_startTarget) != nullptr && !g_startFailed.exchange(true)) {
        Report("unstarted", 0, g_kinds[start->kind].name);
        std::free(start);
        return EAGAIN;
    }
    const int rc = next(thread, attr, &Begin, start);
    if (rc != 0)
        std::free(start);
    return rc;
}

void* operator new(std::size_t size)
{
    typedef void* (*New)(std::size_t);
    static const New next = Next<New>("_Znwm");
    if (Failing())
        OutOfMemory();
    return Forward(next, size);
}

void* operator new[](std::size_t size)
{
    typedef void* (*New)(std::size_t);
    static const New next = Next<New>("_Znam");
    if (Failing())
        OutOfMemory();
    return Forward(next, size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    typedef void* (*New)(std::size_t, const std::nothrow_t&);
    static const New next = Next<New>("_ZnwmRKSt9nothrow_t");
    if (Failing() && OutOfMemoryNothrow())
        return nullptr;
    return Forward(next, size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    typedef void* (*New)(std::size_t, const std::nothrow_t&);
    static const New next = Next<New>("_ZnamRKSt9nothrow_t");
    if (Failing() && OutOfMemoryNothrow())
        return nullptr;
    return Forward(next, size, tag);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    typedef void* (*New)(std::size_t, std::align_val_t);
    static const New next = Next<New>("_ZnwmSt11align_val_t");
    if (Failing())
        OutOfMemory();
    return Forward(next, size, align);
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    typedef void* (*New)(std::size_t, std::align_val_t);
    static const New next = Next<New>("_ZnamSt11align_val_t");
    if (Failing())
        OutOfMemory();
    return Forward(next, size, align);
}
