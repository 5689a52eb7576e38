// The whole filter (staged, with the real libraries and plug-ins) printing a
// six-ink page against the printer emulator, with one allocation made to
// fail on one of its threads other than the first, as on a machine that
// runs out of memory (AllocFault.cpp, preloaded). For each kind of thread
// (the transport's reader and print threads, the status engine's alert
// thread, the engine's pool workers) and a handful of points from its first
// allocation to its last, the job must end with an ERROR: line and exit 1,
// or absorb the failure and print the page whole: never a signal
// (std::terminate), never a hang.
//
// A first run without a failure gives the page's print data and how many
// allocations each kind of thread makes; the points are taken from those
// counts.
#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Colour and photo cartridges (six inks), and harmless alerts during the
// job (device status 0), so that the status engine's alert thread runs.
const char kScript[] =
    "set slot1 0x70\nset capacity-photo 1000\nset ink4 100\nset ink5 100\nset ink6 100\n"
    "send after-packet 2 dsa 0\nsend after-packet 8 dsa 0\nsend after-packet 30 dsa 0\n"
    "send after-packet 100 dsa 0\nsend after-packet 200 dsa 0\n";

const char kOutOfMemory[] = "ERROR: Out of memory; the job was stopped.";

struct ThreadKind {
    const char* name;   // for the test's name
    const char* match;  // VEXA_FAULT_THREAD
};

const ThreadKind kKinds[] = {
    {"reader", "ReaderMain"},
    {"print", "PrintMain"},
    {"alert", "NPA407Comm"},
    {"pool", "WorkerPool"},
};

// Where the failure is placed: a part of the allocations the kind of thread
// made in the run without a failure (0: its first allocation).
struct Point {
    const char* name;
    double part;
};

void PrintTo(const ThreadKind& kind, std::ostream* out)
{
    *out << kind.name;
}

void PrintTo(const Point& point, std::ostream* out)
{
    *out << point.name;
}

const Point kPoints[] = {{"first", 0.0}, {"early", 0.02}, {"middle", 0.5}, {"last", 1.0}};

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended it
    bool killed = false;
    std::string err;
    std::string report;   // the injector's report
    std::vector<uint8_t> printData;
    emu::PrintDataReport decoded;
};

std::string ReadFile(const std::string& path)
{
    return ReadWholeFile(path);
}

class ThreadFault : public ::testing::TestWithParam<std::tuple<ThreadKind, Point>> {
public:
    static void SetUpTestSuite()
    {
        std::signal(SIGPIPE, SIG_IGN);
        char dirTemplate[] = "/tmp/thread_fault_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dirTemplate));
        dir_ = dirTemplate;
        raster_ = dir_ + "/page.ras";
        const std::string command =
            std::string(FAULT_RASTERGEN) + " --page photo --dpi 600 " + raster_;
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        clean_ = new Outcome(Print("", 0));
    }
    static void TearDownTestSuite()
    {
        delete clean_;
        clean_ = nullptr;
        if (!dir_.empty())
            std::system(("rm -rf " + dir_).c_str());
    }

protected:
    // Runs the filter on the page with the injector set to fail allocation
    // `at` (0: none) of the threads matching `kind`.
    static Outcome Print(const std::string& kind, unsigned long at)
    {
        return PrintWith({"VEXA_FAULT_THREAD=" + kind, "VEXA_FAULT_AT=" + std::to_string(at)});
    }

    // Runs the filter on the page with the injector's settings `fault`.
    static Outcome PrintWith(const std::vector<std::string>& fault)
    {
        Outcome r;
        emu::PrinterEmulator printer;
        std::string error;
        EXPECT_TRUE(printer.loadScript(kScript, &error)) << error;
        const std::string errPath = dir_ + "/stderr";
        const std::string reportPath = dir_ + "/report";
        std::remove(reportPath.c_str());
        std::vector<std::string> env = {"PPD=" FAULT_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=",
                                        "LD_PRELOAD=" FAULT_SEAMS " " FAULT_INJECTOR, "VEXA_ENGINE_THREADS=3",
                                        "VEXA_FAULT_REPORT=" + reportPath};
        env.insert(env.end(), fault.begin(), fault.end());
#ifdef FAULT_SANITIZED
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
        emu::DriverProcess process;
        if (!emu::SpawnDriver({FAULT_FILTER, "1", "user", "fault", "1", "", raster_}, env, &process, &error,
                              errPath)) {
            ADD_FAILURE() << error;
            return r;
        }
        const WatchedEnd end = ServeDriverWatched(printer, process, errPath, SigtermTrigger{},
                                                  std::chrono::seconds(300));
        r.status = end.status;
        r.killed = end.killed;
        r.err = ReadFile(errPath);
        r.report = ReadFile(reportPath);
        r.printData = printer.printData();
        r.decoded = printer.printDataReport();
        return r;
    }

    // Whether threads matching `match` ran in the clean run.
    static bool Ran(const std::string& match)
    {
        std::istringstream lines(clean_->report);
        std::string what, kind;
        unsigned long n = 0;
        while (lines >> what >> n >> kind)
            if (what == "count" && kind.find(match) != std::string::npos)
                return true;
        return false;
    }

    // Allocations made on the threads matching `match` in the clean run.
    static unsigned long Allocations(const std::string& match)
    {
        unsigned long total = 0;
        std::istringstream lines(clean_->report);
        std::string what, kind;
        unsigned long n = 0;
        while (lines >> what >> n >> kind)
            if (what == "count" && kind.find(match) != std::string::npos)
                total += n;
        return total;
    }

    static std::string dir_;
    static std::string raster_;
    static Outcome* clean_;
};

std::string ThreadFault::dir_;
std::string ThreadFault::raster_;
Outcome* ThreadFault::clean_ = nullptr;

std::vector<std::string> Errors(const std::string& err)
{
    std::vector<std::string> errors;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ERROR:", 0) == 0)
            errors.push_back(line);
    return errors;
}

TEST_P(ThreadFault, AnAllocationThatFailsEndsTheJobWithAnErrorOrIsAbsorbed)
{
    ASSERT_NE(nullptr, clean_);
    // The run without a failure prints the page, and every kind of thread
    // ran in it.
    ASSERT_EQ(0, clean_->status) << clean_->err;
    ASSERT_EQ(std::vector<std::string>{}, Errors(clean_->err)) << clean_->err;
    ASSERT_EQ(1u, clean_->decoded.pagesEnded) << clean_->err;

    const ThreadKind kind = std::get<0>(GetParam());
    const Point point = std::get<1>(GetParam());
    ASSERT_TRUE(Ran(kind.match)) << "no " << kind.name << " thread ran in the run without a failure:\n"
                                 << clean_->report;
    const unsigned long total = Allocations(kind.match);
    if (total == 0) {
        // Today the pool's workers only halftone, in buffers made before
        // (the bands are forwarded on the thread that pushed the lines):
        // no allocation there to fail. Their failure is shown by the
        // pool's own tests, which throw from tasks.
        GTEST_SKIP() << "the " << kind.name << " threads made no allocation in this job: none can fail";
    }
    unsigned long at = static_cast<unsigned long>(point.part * double(total));
    if (at < 1)
        at = 1;

    const Outcome r = Print(kind.match, at);
    const bool failed = r.report.find("fail ") != std::string::npos;
    std::printf("[ FAULT    ] %s thread, allocation %lu of %lu: %s, status %d\n", kind.name, at, total,
                failed ? "failed" : "not reached", r.status);
    EXPECT_FALSE(r.killed) << "the filter did not end\n" << r.err;
    ASSERT_LT(r.status, 128) << "the filter ended on signal " << r.status - 128 << "\n" << r.err;
    if (point.part == 0.0) {
        EXPECT_TRUE(failed) << "the first allocation of a " << kind.name << " thread did not fail\n" << r.report;
    }
    const std::vector<std::string> errors = Errors(r.err);
    if (r.status == 0) {
        // Absorbed: the page printed whole, byte for byte.
        EXPECT_EQ(std::vector<std::string>{}, errors) << r.err;
        EXPECT_TRUE(r.printData == clean_->printData) << "the page did not print whole\n" << r.err;
    } else {
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_TRUE(failed) << "the job failed without the failure\n" << r.err;
        ASSERT_FALSE(errors.empty()) << "no ERROR: line\n" << r.err;
        // The library threads name the cause; a pool worker's failure fails
        // the engine's push, which the filter reports with its status.
        if (std::string(kind.name) != "pool") {
            EXPECT_EQ(kOutOfMemory, errors.front()) << r.err;
        }
    }
}

// A thread that cannot be started (pthread_create fails for want of memory,
// as under an address-space limit) is reported as what it is, not as a
// printer that cannot communicate; the pool works with the threads it has.
TEST_F(ThreadFault, AThreadThatCannotBeStartedEndsTheJobWithTheCauseOrTheJobGoesOnWithout)
{
    ASSERT_NE(nullptr, clean_);
    ASSERT_EQ(0, clean_->status) << clean_->err;
    struct Case {
        const char* match;
        int status;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"ReaderMain", 1, {kOutOfMemory}},
        {"PrintMain", 1, {kOutOfMemory}},
        {"NPA407Comm", 1, {kOutOfMemory}},
        {"WorkerPool", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match);
        const Outcome r = PrintWith({"VEXA_FAULT_START=" + std::string(c.match)});
        EXPECT_NE(std::string::npos, r.report.find("unstarted 0 ")) << r.report;
        EXPECT_FALSE(r.killed) << r.err;
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_EQ(c.errors, Errors(r.err)) << r.err;
        if (c.status == 0) {
            EXPECT_TRUE(r.printData == clean_->printData) << "the page did not print whole\n" << r.err;
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ThreadKind, Point>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadFault,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kPoints)), CaseName);

}  // namespace
