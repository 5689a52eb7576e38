// Memory that runs out inside the engine's page and document messages: every
// allocation of a call is made to fail in turn, and the engine must give
// back all it took (no message, no property left behind) by the time it is
// destroyed.
//
// This program's operator new and delete (ReplacedOperatorNew.h) go through
// malloc and free, count the blocks alive, and can make one allocation fail.
#include <stdlib.h>

#include <atomic>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "EngineTestFixture.h"
#include "ReplacedOperatorNew.h"

namespace {

std::atomic<long> g_live{0};
// While armed, the allocations counted; the one numbered g_failAt fails
// (0: none).
std::atomic<bool> g_armed{false};
std::atomic<unsigned long> g_counted{0};
std::atomic<unsigned long> g_failAt{0};

bool Failing() {
    if (!g_armed.load(std::memory_order_relaxed)) {
        return false;
    }
    const unsigned long n = g_counted.fetch_add(1) + 1;
    return n == g_failAt.load();
}

}  // namespace

void* TestAllocate(std::size_t size) {
    if (Failing()) {
        return nullptr;
    }
    void* p = malloc(size != 0 ? size : 1);
    if (p != nullptr) {
        g_live.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void TestRelease(void* p) {
    if (p != nullptr) {
        g_live.fetch_sub(1, std::memory_order_relaxed);
        free(p);
    }
}

namespace {

// The calls whose allocations fail in turn, each at the point of a
// document where it is valid.
enum class Call { StartPage, EndPage, EndDoc };

struct CallCase {
    const char* name;
    Call call;
};

void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.name;
}

class engine_object_memory : public EngineFixture,
                             public ::testing::WithParamInterface<CallCase> {
protected:
    struct Outcome {
        unsigned long allocations = 0;   // counted during the call
        tagDOZStatus status = DOZ_SUCCESS;
        long leaked = 0;                 // blocks alive after the engine went
    };

    // A whole engine, from its creation to its destruction, through a first
    // page and the call of the case; allocation `failAt` of that call fails
    // (0: none). The fixture's engine is replaced by the cycle's.
    Outcome Cycle(Call call, unsigned long failAt) {
        Outcome outcome;
        DestroyHostPrintEngine(m_Engine);
        m_Engine = nullptr;
        Recorder().Reset();
        const long before = g_live.load();
        m_Engine = CreateHostPrintEngine();
        if (m_Engine == nullptr || Initialize() != DOZ_SUCCESS || StartDoc() != DOZ_SUCCESS ||
            SetDOZRasterFormat(m_Engine, RF_RGBCONTONE_RGBRGB) != DOZ_SUCCESS ||
            SetPrintableWidth(m_Engine, 64) != DOZ_SUCCESS ||
            DOZStartPage(m_Engine) != DOZ_SUCCESS) {
            outcome.status = DOZ_FAILED;
            outcome.leaked = -1;
            return outcome;
        }
        bool documentOpen = true;
        switch (call) {
        case Call::StartPage:
            // The second page: the pipeline is built, so the call is the
            // page raster and the page-start message.
            DOZEndPage(m_Engine, 0);
            outcome.status = Armed(failAt, &outcome.allocations, [&] { return DOZStartPage(m_Engine); });
            if (outcome.status == DOZ_SUCCESS) {
                DOZEndPage(m_Engine, 0);
            }
            break;
        case Call::EndPage:
            outcome.status = Armed(failAt, &outcome.allocations, [&] { return DOZEndPage(m_Engine, 0); });
            break;
        case Call::EndDoc:
            DOZEndPage(m_Engine, 0);
            outcome.status = Armed(failAt, &outcome.allocations, [&] { return DOZEndDoc(m_Engine, 0); });
            documentOpen = false;
            break;
        }
        if (documentOpen) {
            DOZEndDoc(m_Engine, 1);
        }
        DestroyHostPrintEngine(m_Engine);
        m_Engine = nullptr;
        Recorder().Reset();
        m_Commands = std::vector<Bytes>();
        outcome.leaked = g_live.load() - before;
        // The fixture's tear-down destroys an engine of its own.
        m_Engine = CreateHostPrintEngine();
        return outcome;
    }

    template <typename Body>
    static tagDOZStatus Armed(unsigned long failAt, unsigned long* allocations, Body&& body) {
        g_counted.store(0);
        g_failAt.store(failAt);
        g_armed.store(true);
        const tagDOZStatus status = body();
        g_armed.store(false);
        *allocations = g_counted.load();
        return status;
    }
};

TEST_P(engine_object_memory, AnAllocationThatFailsInTheCallLeavesNothingBehind) {
    const Call call = GetParam().call;
    // Twice without a failure: the first cycle may leave what a process
    // keeps once (a library's tables); the second must give back all.
    Cycle(call, 0);
    const Outcome clean = Cycle(call, 0);
    ASSERT_EQ(clean.status, DOZ_SUCCESS);
    ASSERT_EQ(clean.leaked, 0) << "a cycle without a failure keeps memory";
    ASSERT_GT(clean.allocations, 0u);
    for (unsigned long at = 1; at <= clean.allocations; ++at) {
        const Outcome failed = Cycle(call, at);
        EXPECT_TRUE(failed.status == DOZ_INSUFFICIENT_MEMORY || failed.status == DOZ_SUCCESS)
            << "allocation " << at << " of " << clean.allocations << ": status " << failed.status;
        EXPECT_EQ(failed.leaked, 0) << "allocation " << at << " of " << clean.allocations
                                    << " failed: blocks left behind";
    }
}

const CallCase kCalls[] = {
    {"StartPage", Call::StartPage},
    {"EndPage", Call::EndPage},
    {"EndDoc", Call::EndDoc},
};

INSTANTIATE_TEST_SUITE_P(Calls, engine_object_memory, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
