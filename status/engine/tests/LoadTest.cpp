// The real libraries loaded the way the filter loads them (lazy binding,
// global symbols, the protocol before the status engine): one copy of each
// process-wide object, and an alert from the printer reaches the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "Communications.h"
#include "FakeDictionary.h"
#include "NPA407Comm.h"

namespace {
// The protocol library is loaded at run time with global symbols, not
// linked: the fake printer's watchdog reaches its cancel query setter by its
// symbol. The symbol is that of the declaration checked here; the test
// below finds it in the library, and a watchdog that cannot ends the
// program with a line instead of leaving the reply waits uncut.
using CancelQuerySetter = void (*)(bool (*)());
static_assert(std::is_same_v<decltype(&NPA407Comm::SetCancelQuery), CancelQuerySetter>,
              "NPA407Comm::SetCancelQuery changed: give kSetCancelQuery the symbol of its new declaration");
constexpr char kSetCancelQuery[] = "_ZN10NPA407Comm14SetCancelQueryEPFbvE";

void SetLoadedCancelQuery(bool (*query)()) {
    auto set = reinterpret_cast<CancelQuerySetter>(dlsym(RTLD_DEFAULT, kSetCancelQuery));
    if (set == nullptr) {
        std::printf("LoadTest: no %s (NPA407Comm::SetCancelQuery) loaded: the reply waits cannot be cut\n",
                    kSetCancelQuery);
        std::fflush(stdout);
        std::_Exit(1);
    }
    set(query);
}
}  // namespace
#define FAKE_PRINTER_SET_CANCEL_QUERY SetLoadedCancelQuery
#include "FakePrinter.h"
#include "IPrintEngine.h"
#include "ReplacedOperatorNew.h"
#include "UserIO.h"
#include "VexaPaths.h"

// This program's operator new and delete (ReplacedOperatorNew.h) go
// through malloc and free; a switch makes the next allocation fail, as when
// memory runs out.
namespace {
std::atomic<bool> g_failNextAllocation{false};
std::atomic<bool> g_allocationFailed{false};
}  // namespace

void* TestAllocate(std::size_t size) {
    if (g_failNextAllocation.exchange(false)) {
        g_allocationFailed.store(true);
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

void TestRelease(void* p) {
    std::free(p);
}

namespace {

// User messages that record the fatal ones and let the test await them.
class WaitingUserIO final : public UserIO {
public:
    int UIO_WarningMessage(UIO_ErrorMessages) override { return 0; }
    int UIO_InfoMessage(UIO_ErrorMessages, int) override { return 0; }
    int UIO_ErrorMessage(UIO_ErrorMessages) override { return 0; }
    int UIO_FatalMessage(UIO_ErrorMessages id) override {
        std::lock_guard<std::mutex> lock(m_lock);
        fatal.push_back(id);
        m_changed.notify_all();
        return 3;
    }
    int UIO_NotifyUser(UIO_ErrorMessages, UIO_MsgType, UIO_UserOptions, int) override { return 0; }

    // True once a fatal message came; false after a generous deadline, so
    // that a lost alert fails the test instead of hanging it.
    bool WaitForFatal() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !fatal.empty(); });
    }
    std::vector<int> fatal;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

void* Open(const char* name) {
    std::string path = std::string(VEXA_PATH_SERVICE_LIBDIR) + name;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

TEST(LoadTest, OneCopyOfEachSingletonAndAlertsArrive) {
    // The filter's order: dictionary, messages, protocol, (transport), engine.
    void* dictionaryLib = Open("libdorvant.so");
    void* messages = Open("libmurrel.so");
    void* protocol = Open("libtorvel.so");
    void* status = Open("libstatora.so");
    ASSERT_TRUE(dictionaryLib && messages && protocol && status);

    auto createUser = reinterpret_cast<create_UIO_CLI_t>(dlsym(messages, "create_UIO_CLI"));
    auto destroyUser = reinterpret_cast<destroy_UIO_CLI_t>(dlsym(messages, "destroy_UIO_CLI"));
    ASSERT_TRUE(createUser && destroyUser);
    UserIO* cli = createUser();
    ASSERT_NE(cli, nullptr);
    destroyUser(cli);
    EXPECT_EQ(createUser(), cli) << "one message object";

    // The singletons and their accessors exist in the protocol library only.
    const char* singletons[] = {
        "_ZN10NPA407Comm11GetInstanceEv",  "_ZN10NPA407Comm10m_InstanceE",
        "_ZN11AlertObject11GetInstanceEv", "_ZN11AlertObject9_instanceE",
        "_ZN12AlertHandler11GetInstanceEv", "_ZN12AlertHandler10m_InstanceE",
    };
    for (const char* symbol : singletons) {
        EXPECT_NE(dlsym(protocol, symbol), nullptr) << symbol;
        EXPECT_EQ(dlsym(status, symbol), nullptr) << symbol << " has a second copy";
    }
    // The setter the fake printer's watchdog calls by its symbol.
    EXPECT_NE(dlsym(protocol, kSetCancelQuery), nullptr)
        << kSetCancelQuery << " (NPA407Comm::SetCancelQuery) is not in the protocol library";

    auto createComm = reinterpret_cast<Communications* (*)()>(dlsym(protocol, "create_NPA407Comm"));
    auto destroyComm = reinterpret_cast<int (*)(Communications*)>(dlsym(protocol, "destroy_NPA407Comm"));
    auto createEngine = reinterpret_cast<create_PrintEngine_t>(dlsym(status, "create_PrintEngine"));
    auto destroyEngine = reinterpret_cast<destroy_PrintEngine_t>(dlsym(status, "destroy_PrintEngine"));
    ASSERT_TRUE(createComm && destroyComm && createEngine && destroyEngine);

    FakePrinter printer;
    FakeDictionary dictionary;
    WaitingUserIO user;
    Communications* comm = createComm();
    EXPECT_EQ(createComm(), comm) << "one protocol object";
    IPrintEngine* engine = createEngine();
    EXPECT_EQ(engine->Initialize(&dictionary, &user, &printer, comm), 0);
    EXPECT_EQ(dictionary.Int(91), 0x50u) << "the shipped configuration was read";

    EXPECT_EQ(engine->PrePrint(), 0);
    EXPECT_EQ(engine->StartJob(), 0);
    // A paper jam alert travels: transport reader -> protocol -> alert
    // observer -> the status engine's error handling -> fatal message.
    printer.Send(DsaAlert(0x8002));
    EXPECT_TRUE(user.WaitForFatal()) << "the alert never reached the status engine";
    EXPECT_EQ(user.fatal, std::vector<int>{24});
    engine->GetPrinterStatus();   // returns once the alert's handling is over
    EXPECT_EQ(engine->GetCurrentState(), IPrintEngine::PE_CANCEL);
    engine->EndJob();
    EXPECT_EQ(engine->GetCurrentState(), IPrintEngine::PE_IDLE);

    EXPECT_EQ(destroyEngine(engine), 0);
    EXPECT_EQ(destroyComm(comm), 0);
    EXPECT_EQ(createComm(), comm) << "the protocol object outlives its destroy";
    // As the filter does at its end: close the libraries. The protocol
    // library stays mapped (its alert thread and singletons live on).
    dlclose(status);
    dlclose(protocol);
    dlclose(messages);
    dlclose(dictionaryLib);
}

// The create_ entry points the filter calls across a library boundary let
// no exception out: when memory runs out while they make their object they
// give null (the filter then says it ran out of memory), and a later call
// makes the object. Each case in a process of its own, where no object has
// been made yet.
TEST(LoadTest, ACreateEntryPointWithoutMemoryGivesNull) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* library;
        const char* entry;
    };
    const Case cases[] = {{"libtorvel.so", "create_NPA407Comm"},
                          {"libwendrix.so", "create_HDCTransport"},
                          {"libstatora.so", "create_PrintEngine"}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                // The filter's order, each with global symbols.
                void* library = nullptr;
                for (const char* name : {"libdorvant.so", "libmurrel.so", "libtorvel.so",
                                         "libwendrix.so", "libstatora.so"}) {
                    void* handle = Open(name);
                    if (std::string(name) == c.library)
                        library = handle;
                }
                auto create = reinterpret_cast<void* (*)()>(library ? dlsym(library, c.entry) : nullptr);
                if (create == nullptr)
                    std::_Exit(2);
                g_failNextAllocation.store(true);
                void* object = create();
                const bool failed = g_allocationFailed.load();
                void* again = create();
                std::_Exit(object == nullptr && failed && again != nullptr ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.entry;
    }
}

}  // namespace
