// Plays the filter's part against the transport library: loads it by path
// (as the filter's class loader does), opens it, registers a read callback
// and writes commands, print data and cancel markers. Standard output
// carries the transport's bytes only; this program reports on standard
// error and by its exit status.
//
//   transport_driver LIBRARY job BYTES        StartJob, BYTES of print data, EndJob
//   transport_driver LIBRARY file PATH        StartJob, the file's bytes as print data
//                                             (a captured command stream, which the
//                                             emulator decodes), EndJob; reports the
//                                             job's seconds, the 2 s pause included
//   transport_driver LIBRARY cancel           print data until SIGTERM, then 256
//                                             cancel markers and EndJob
//   transport_driver LIBRARY markers BYTES N  print data, a command, N markers, EndJob
//   transport_driver LIBRARY idle             commands only, then 1.5 s idle;
//                                             fails when the process used CPU
//   transport_driver LIBRARY unload           a command, then unload the library
//                                             while its reader thread runs
//
// TRANSPORT_ACK_WAITS=WAIT,PAUSE,REPORT in the environment sets the
// transport's acknowledgement waits in ms (HDCSetAcknowledgementWaits; 0
// keeps the transport's own).
#include "CommTransport.h"
#include "Pattern.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Read by the transport's threads through the cancel query: a lock-free
// atomic, not a plain sig_atomic_t.
std::atomic<bool> g_sigterm{false};
std::atomic<int> g_received{0};
// Set when the transport reports that it failed (the job cannot print
// whole), as the filter learns it through the status engine.
std::atomic<bool> g_linkFailed{false};

void OnLinkStatus(int status)
{
    if (status == 3)
        g_linkFailed.store(true);
}

void OnSigTerm(int) { g_sigterm.store(true); }
bool IsCancelled() { return g_sigterm.load(); }

int OnPacket(unsigned char*, int)
{
    g_received.fetch_add(1);
    return 0;
}

unsigned char kStartJob[] = {0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00};
unsigned char kEndJob[] = {0xA5, 0x00, 0x06, 0x50, 0x05, 0x01, 0x00, 0x00, 0x01};
unsigned char kStatus[] = {0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x11};

int Fail(const char* what)
{
    std::fprintf(stderr, "transport_driver: %s\n", what);
    return 1;
}

struct Library {
    void* handle = nullptr;
    CommTransport* transport = nullptr;
    void (*setCancelQuery)(bool (*)()) = nullptr;
    void (*setStatusCallback)(void (*)(int)) = nullptr;
    int (*destroy)(void*) = nullptr;
};

bool Load(const char* path, Library* lib)
{
    lib->handle = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!lib->handle) {
        std::fprintf(stderr, "transport_driver: %s\n", dlerror());
        return false;
    }
    auto create = reinterpret_cast<void* (*)()>(dlsym(lib->handle, "create_HDCTransport"));
    lib->destroy = reinterpret_cast<int (*)(void*)>(dlsym(lib->handle, "destroy_HDCTransport"));
    lib->setCancelQuery = reinterpret_cast<void (*)(bool (*)())>(dlsym(lib->handle, "HDCSetCancelQuery"));
    lib->setStatusCallback = reinterpret_cast<void (*)(void (*)(int))>(dlsym(lib->handle, "HDCSetStatusCallback"));
    if (!create || !lib->destroy || !lib->setCancelQuery || !lib->setStatusCallback)
        return false;
    lib->transport = static_cast<CommTransport*>(create());
    return lib->transport != nullptr;
}

bool Command(CommTransport* t, unsigned char* packet, unsigned long size)
{
    return t->CT_Write(packet, size, HDC_DATA_COMMAND) == static_cast<int>(size);
}

// Sends count bytes of the pattern from offset in blocks of changing sizes,
// up to a block larger than the buffer can ever hold free.
bool SendPrintData(CommTransport* t, size_t offset, size_t count, bool stopOnSigterm)
{
    static const size_t sizes[] = {1, 100, 8064, 65536, 3000, 131072, 600000, 777};
    size_t sent = 0;
    for (size_t k = 0; sent < count; ++k) {
        if (stopOnSigterm && g_sigterm)
            return true;
        size_t n = sizes[k % (sizeof sizes / sizeof sizes[0])];
        if (n > count - sent)
            n = count - sent;
        std::vector<uint8_t> block = PatternBytes(offset + sent, n);
        if (t->CT_Write(block.data(), n, HDC_DATA_PRINT) != 0)
            return false;
        sent += n;
    }
    return true;
}

// Sends the file's bytes in blocks of 64 KB, as the engine hands its command
// stream over in pieces.
bool SendFile(CommTransport* t, const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> block(65536);
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize n = in.gcount();
        if (n <= 0)
            return in.eof();
        if (t->CT_Write(reinterpret_cast<unsigned char*>(block.data()), static_cast<unsigned long>(n),
                        HDC_DATA_PRINT) != 0)
            return false;
    }
}

double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: transport_driver LIBRARY SCENARIO [ARGS]");
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSigTerm;
    sigaction(SIGTERM, &sa, nullptr); // no SA_RESTART, as the filter

    Library lib;
    if (!Load(argv[1], &lib))
        return Fail("cannot load the transport");
    lib.setCancelQuery(&IsCancelled);
    lib.setStatusCallback(&OnLinkStatus);
    if (const char* waits = std::getenv("TRANSPORT_ACK_WAITS")) {
        unsigned wait = 0, pause = 0, report = 0;
        auto set = reinterpret_cast<void (*)(unsigned, unsigned, unsigned)>(
            dlsym(lib.handle, "HDCSetAcknowledgementWaits"));
        if (set == nullptr || std::sscanf(waits, "%u,%u,%u", &wait, &pause, &report) != 3)
            return Fail("TRANSPORT_ACK_WAITS");
        set(wait, pause, report);
    }
    CommTransport* t = lib.transport;
    const std::string scenario = argv[2];

    if (t->CT_Read(nullptr, 0) != 0)
        return Fail("CT_Read does not return 0");
    if (t->CT_Open(nullptr) != 0 || t->CT_Open(nullptr) != -1)
        return Fail("open");
    if (t->CT_RegisterReadCallback(&OnPacket) != 0)
        return Fail("read callback");

    if (scenario == "job" && argc == 4) {
        const size_t total = std::strtoul(argv[3], nullptr, 10);
        const double start = MonotonicSeconds();
        if (!Command(t, kStartJob, sizeof kStartJob) || !SendPrintData(t, 0, total, false) ||
            !Command(t, kEndJob, sizeof kEndJob))
            return Fail("job writes");
        std::fprintf(stderr, "transport_driver: job %.3f s (with the 2 s pause), cpu %.3f s\n",
                     MonotonicSeconds() - start, CpuSeconds());
    } else if (scenario == "file" && argc == 4) {
        const double start = MonotonicSeconds();
        if (!Command(t, kStartJob, sizeof kStartJob) || !SendFile(t, argv[3]) ||
            !Command(t, kEndJob, sizeof kEndJob))
            return Fail("job writes");
        std::fprintf(stderr, "transport_driver: job %.3f s (with the 2 s pause), cpu %.3f s\n",
                     MonotonicSeconds() - start, CpuSeconds());
    } else if (scenario == "cancel") {
        if (!Command(t, kStartJob, sizeof kStartJob))
            return Fail("start");
        SendPrintData(t, 0, size_t(1) << 30, true);
        if (!g_sigterm)
            return Fail("print data ended before SIGTERM");
        setenv("END_OF_JOB_STOP_IT", " ", 1);
        unsigned char marker[65] = {};
        for (int i = 0; i < 256; ++i)
            t->CT_Write(marker, sizeof marker, HDC_DATA_PRINT);
        Command(t, kEndJob, sizeof kEndJob);
    } else if (scenario == "markers" && argc == 5) {
        const size_t total = std::strtoul(argv[3], nullptr, 10);
        const int count = std::atoi(argv[4]);
        if (!Command(t, kStartJob, sizeof kStartJob) || !SendPrintData(t, 0, total, false) ||
            !Command(t, kStatus, sizeof kStatus))
            return Fail("job writes");
        unsigned char marker[65] = {};
        for (int i = 0; i < count; ++i)
            if (t->CT_Write(marker, sizeof marker, HDC_DATA_PRINT) != 65)
                return Fail("marker not acknowledged");
        if (!Command(t, kEndJob, sizeof kEndJob))
            return Fail("end");
    } else if (scenario == "idle") {
        for (int i = 0; i < 3; ++i)
            if (!Command(t, kStatus, sizeof kStatus))
                return Fail("command");
        const double before = CpuSeconds();
        timespec pause{1, 500000000};
        while (nanosleep(&pause, &pause) != 0) {
        }
        const double used = CpuSeconds() - before;
        std::fprintf(stderr, "transport_driver: %.3f s of CPU while idle\n", used);
        if (used > 0.5)
            return Fail("the transport keeps a core busy");
    } else if (scenario == "unload") {
        if (!Command(t, kStatus, sizeof kStatus))
            return Fail("command");
        lib.destroy(t);
        dlclose(lib.handle);
        // The reader thread is still in its one-second wait; it must find
        // its code in place when the wait ends.
        timespec pause{1, 500000000};
        while (nanosleep(&pause, &pause) != 0) {
        }
        return 0;
    } else {
        return Fail("unknown scenario");
    }
    std::fprintf(stderr, "transport_driver: received %d\n", g_received.load());
    if (g_linkFailed.load())
        return Fail("the transport failed");
    // As the filter does at the end of a job: close the transport and
    // destroy it, which joins the reader thread.
    t->CT_Close();
    lib.destroy(t);
    return 0;
}
