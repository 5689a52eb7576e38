// A driver process for the status engine scenarios against the printer
// emulator: it loads the real service libraries the way the filter does
// (lazy binding, global symbols, in the order dictionary, messages,
// protocol, transport, status engine), opens the transport on standard
// output and descriptor 3, and runs the engine steps named by its
// arguments. Messages go to standard error as the messages library writes
// them; each step adds a line "STEP <name> <result>".
//
//   status_emulator_driver STEP...
//     timeout MS   the protocol's reply wait (the 5 s wait otherwise)
//     cancel-timeout MS
//                  the protocol's longest reply wait under a cancel (the
//                  250 ms otherwise)
//     ack-waits WAIT PAUSE REPORT
//                  the transport's acknowledgement wait, retry pause and
//                  time before a printer is reported as not answering, in
//                  ms (HDCSetAcknowledgementWaits; 0 keeps the transport's)
//     preprint     PrePrint()
//     start        StartJob()
//     data N SIZE  N blocks of SIZE bytes, block k filled with the byte k
//     zeros SIZE   one block of SIZE zero bytes
//     dictionary   a line "KEY <key> <value>" for each printer-information
//                  key (0-5, 15, 61-77) the dictionary holds
//     sigterm      as the filter on SIGTERM: the job is cancelled (cancel
//                  query, END_OF_JOB_STOP_IT) and CancelJob()
//     wait-sigterm waits for a real SIGTERM, then as "sigterm"
//     wait-cancel  waits until the engine is in its cancel state
//     end          EndJob(), as the filter ends a job
//     settle       waits until every alert received so far was handled
//
// The pauses of the messages (3 s) and of the error state's re-queries
// (250 ms) are switched off through the libraries' test seams. A SIGTERM
// writes the line "SIGTERM taken" once the cancel query says so. Exit status
// 1 when a thread of the protocol or the transport failed (the filter then
// fails the job), else 0.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CommTransport.h"
#include "Communications.h"
#include "IPrintEngine.h"
#include "IPrinterDictionary.h"
#include "UserIO.h"
#include "VexaPaths.h"

namespace {

std::atomic<unsigned char> g_cancelled(0);
std::atomic<IPrintEngine*> g_engine(nullptr);

// As the filter's: the engine's query is SIGTERM; the transport's is SIGTERM
// or the engine's cancel state.
bool EngineCancelQuery() { return g_cancelled.load() != 0; }
bool TransportCancelQuery()
{
    IPrintEngine* engine = g_engine.load();
    return g_cancelled.load() != 0 || (engine != nullptr && engine->GetCurrentState() == IPrintEngine::PE_CANCEL);
}
void NoPause(unsigned) {}
void OnSigTerm(int)
{
    g_cancelled.store(1);
    // After the store: a test that waits for the line knows the job is
    // cancelled. write(2) is safe in a signal handler; stdio is not.
    static const char kLine[] = "SIGTERM taken\n";
    const ssize_t written = ::write(2, kLine, sizeof kLine - 1);
    (void)written;
}

// A bounded wait for something that offers no event to wait on.
template <typename Done>
void AwaitPolling(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void* Open(const char* name)
{
    const std::string path = std::string(VEXA_PATH_SERVICE_LIBDIR) + name;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "FAIL: %s\n", dlerror());
        std::exit(70);
    }
    return handle;
}

void* Symbol(void* handle, const char* name)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "FAIL: no %s\n", name);
        std::exit(70);
    }
    return symbol;
}

void Step(const char* name, long result)
{
    std::fprintf(stderr, "STEP %s %ld\n", name, result);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    struct sigaction term = {};
    term.sa_handler = OnSigTerm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);

    void* dictionaryLib = Open("libdorvant.so");
    void* messages = Open("libmurrel.so");
    void* protocol = Open("libtorvel.so");
    void* transportLib = Open("libwendrix.so");
    void* status = Open("libstatora.so");

    typedef void (*SecondsPause)(void (*)(unsigned));
    reinterpret_cast<SecondsPause>(Symbol(messages, "_ZN7UIO_CLI16SetPauseFunctionEPFvjE"))(NoPause);
    reinterpret_cast<SecondsPause>(Symbol(status, "_ZN11PrintEngine16SetPauseFunctionEPFvjE"))(NoPause);
    // Member functions of the protocol object, called with the object.
    typedef void (*SetTimeout)(void*, int);
    typedef void (*WaitForAlerts)(void*);
    auto setTimeout = reinterpret_cast<SetTimeout>(Symbol(protocol, "_ZN10NPA407Comm15SetReplyTimeoutEi"));
    auto setCancelTimeout =
        reinterpret_cast<SetTimeout>(Symbol(protocol, "_ZN10NPA407Comm21SetCancelReplyTimeoutEi"));
    auto waitForAlerts = reinterpret_cast<WaitForAlerts>(Symbol(protocol, "_ZN10NPA407Comm20WaitForAlertsHandledEv"));

    auto dictionary = static_cast<IPrinterDictionary*>(
        reinterpret_cast<void* (*)()>(Symbol(dictionaryLib, "create_PrinterDictionary"))());
    UserIO* user = reinterpret_cast<create_UIO_CLI_t>(Symbol(messages, "create_UIO_CLI"))();
    auto comm = reinterpret_cast<Communications* (*)()>(Symbol(protocol, "create_NPA407Comm"))();
    auto transport = static_cast<CommTransport*>(
        reinterpret_cast<void* (*)()>(Symbol(transportLib, "create_HDCTransport"))());
    reinterpret_cast<void (*)(bool (*)())>(Symbol(transportLib, "HDCSetCancelQuery"))(TransportCancelQuery);
    transport->CT_Open(nullptr);
    IPrintEngine* engine = reinterpret_cast<create_PrintEngine_t>(Symbol(status, "create_PrintEngine"))();
    engine->SetCancelJobPtr(EngineCancelQuery);
    g_engine.store(engine);
    engine->Initialize(dictionary, user, transport, comm);

    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "timeout" && i + 1 < argc) {
            setTimeout(comm, std::atoi(argv[++i]));
        } else if (step == "cancel-timeout" && i + 1 < argc) {
            setCancelTimeout(comm, std::atoi(argv[++i]));
        } else if (step == "ack-waits" && i + 3 < argc) {
            const unsigned wait = unsigned(std::atoi(argv[i + 1]));
            const unsigned pause = unsigned(std::atoi(argv[i + 2]));
            const unsigned report = unsigned(std::atoi(argv[i + 3]));
            i += 3;
            reinterpret_cast<void (*)(unsigned, unsigned, unsigned)>(
                Symbol(transportLib, "HDCSetAcknowledgementWaits"))(wait, pause, report);
        } else if (step == "preprint") {
            Step("preprint", engine->PrePrint());
        } else if (step == "start") {
            Step("start", engine->StartJob());
        } else if (step == "data" && i + 2 < argc) {
            const int count = std::atoi(argv[++i]);
            const int size = std::atoi(argv[++i]);
            long worst = 0;
            for (int k = 1; k <= count; ++k) {
                std::vector<unsigned char> block(size_t(size), static_cast<unsigned char>(k));
                const int r = engine->SendPrintData(block.data(), size);
                if (r != 0 && worst == 0)
                    worst = r;
            }
            Step("data", worst);
        } else if (step == "zeros" && i + 1 < argc) {
            std::vector<unsigned char> block(size_t(std::atoi(argv[++i])), 0);
            Step("zeros", engine->SendPrintData(block.data(), int(block.size())));
        } else if (step == "dictionary") {
            std::vector<int> keys{0, 1, 2, 3, 4, 5, 15};
            for (int key = 61; key <= 77; ++key)
                keys.push_back(key);
            for (int key : keys) {
                unsigned int value = 0;
                if (dictionary->get(key, &value) == 0)
                    std::fprintf(stderr, "KEY %d %u\n", key, value);
            }
            Step("dictionary", 0);
        } else if (step == "sigterm" || step == "wait-sigterm") {
            if (step == "wait-sigterm")
                AwaitPolling([] { return g_cancelled.load() != 0; });
            g_cancelled.store(1);
            setenv("END_OF_JOB_STOP_IT", " ", 1);
            engine->CancelJob();
            Step("sigterm", engine->GetCurrentState());
        } else if (step == "wait-cancel") {
            AwaitPolling([engine] { return engine->GetCurrentState() == IPrintEngine::PE_CANCEL; });
            Step("wait-cancel", engine->GetCurrentState());
        } else if (step == "end") {
            engine->EndJob();
            Step("end", engine->GetCurrentState());
        } else if (step == "settle") {
            waitForAlerts(comm);
            Step("settle", 0);
        } else {
            std::fprintf(stderr, "FAIL: unknown step %s\n", step.c_str());
            return 64;
        }
    }
    waitForAlerts(comm);
    g_engine.store(nullptr);
    reinterpret_cast<destroy_PrintEngine_t>(Symbol(status, "destroy_PrintEngine"))(engine);
    std::fflush(stderr);
    // The transport's reader thread may still be blocked on the back
    // channel; as the filter does, the process ends without closing it, and
    // fails when a thread of the protocol or the transport failed.
    return reinterpret_cast<bool (*)()>(Symbol(protocol, "COMMThreadFailed"))() ? 1 : 0;
}
