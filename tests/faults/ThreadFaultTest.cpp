// The whole filter (staged, with the real libraries and plug-ins) printing a
// six-ink page against the printer emulator, with one allocation made to
// fail on one of its threads, as on a machine that runs out of memory
// (AllocFault.cpp, preloaded). For each kind of thread (the filter's first
// thread, the transport's reader and print threads, the status engine's
// alert thread) and points from its first allocation to its last, the job
// must end with the out-of-memory ERROR: line and exit 1, or absorb the
// failure and print the page whole: never a signal (std::terminate, an
// uncaught std::bad_alloc), never a hang, never a failure taken for a
// printer that did not answer. The engine's pool workers make no
// allocation while they halftone: that is checked instead.
//
// A run without a failure gives the page's print data and how many
// allocations each kind of thread makes; the points are taken from those
// counts. Under ctest that run is made once, by the fixture test
// thread_fault_clean_run, into the folder THREAD_FAULT_CLEAN, which every
// case reads (the cases run in parallel); a program started by hand makes
// it itself.
//
// The manual sweep (sweep.sh beside this file) runs the disabled case
// ThreadFault.DISABLED_EveryPoint over a range of allocations.
#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// A filter still running this long after its start is killed and the case
// fails ("did not end"): the page takes a few seconds, some ten under
// ThreadSanitizer, and a hang must fail the case with its line within a
// minute, before the test runner's time-out ends the program without one.
const std::chrono::seconds kPatience(55);

struct ThreadKind {
    const char* name;   // for the test's name
    const char* match;  // VEXA_FAULT_THREAD
};

const ThreadKind kKinds[] = {
    {"reader", "ReaderMain"},
    {"print", "PrintMain"},
    {"alert", "NPA407Comm"},
};

const char kFirstThread[] = "first-thread";
const char kPool[] = "WorkerPool";

// Where the failure is placed: a part of the allocations the kind of thread
// made in the run without a failure, moved by `offset` allocations, kept
// within 1 .. the count (part 0, offset 0: its first allocation).
struct Point {
    const char* name;
    double part;
    long offset;
};

void PrintTo(const ThreadKind& kind, std::ostream* out)
{
    *out << kind.name;
}

void PrintTo(const Point& point, std::ostream* out)
{
    *out << point.name;
}

const Point kPoints[] = {{"first", 0.0, 0}, {"early", 0.02, 0}, {"middle", 0.5, 0}, {"last", 1.0, 0}};

// The filter's first thread, in this job (about 6000 allocations): its
// set-up (the libraries, the PPD and the options, the status engine's
// settings) in the first hundred and fifty, the printer's queries (its
// information, paper and calibration data) up to about 340, the engine's
// start of the document and of the page (plug-ins, pipeline, tables,
// buffers) up to about 2000, then the page's lines, and the end of the job
// in the last few hundred.
const Point kFirstPoints[] = {
    {"setup1", 0.0, 1},     {"setup5", 0.0, 5},     {"setup20", 0.0, 20},   {"setup50", 0.0, 50},
    {"setup90", 0.0, 90},   {"setup120", 0.0, 120}, {"query150", 0.0, 150}, {"query170", 0.0, 170},
    {"query190", 0.0, 190}, {"query210", 0.0, 210}, {"query230", 0.0, 230}, {"query250", 0.0, 250},
    {"query270", 0.0, 270}, {"query290", 0.0, 290}, {"query310", 0.0, 310}, {"query330", 0.0, 330},
    {"doc376", 0.0, 376},   {"doc500", 0.0, 500},   {"page700", 0.0, 700},  {"page900", 0.0, 900},
    {"page1200", 0.0, 1200}, {"page1500", 0.0, 1500}, {"page1900", 0.0, 1900}, {"lines40", 0.4, 0},
    {"lines60", 0.6, 0},    {"lines80", 0.8, 0},    {"end800", 1.0, -800},  {"end400", 1.0, -400},
    {"end200", 1.0, -200},  {"end100", 1.0, -100},  {"end50", 1.0, -50},    {"end20", 1.0, -20},
    {"end5", 1.0, -5},      {"end0", 1.0, 0},
};

unsigned long PointAt(const Point& point, unsigned long total)
{
    long at = static_cast<long>(point.part * double(total)) + point.offset;
    if (at > static_cast<long>(total))
        at = static_cast<long>(total);
    return at < 1 ? 1 : static_cast<unsigned long>(at);
}

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended it
    bool killed = false;
    std::string err;
    std::string report;   // the injector's report
    std::vector<uint8_t> printData;
    size_t pagesEnded = 0;
};

std::string ReadFile(const std::string& path)
{
    return ReadWholeFile(path);
}

bool WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return bool(out);
}

// The run without a failure, kept in a folder for the other processes.
bool SaveOutcome(const Outcome& r, const std::string& folder)
{
    const std::string done = folder + "/done";
    std::remove(done.c_str());
    return WriteFile(folder + "/status", std::to_string(r.status) + " " + std::to_string(r.pagesEnded) + "\n") &&
           WriteFile(folder + "/stderr", r.err) && WriteFile(folder + "/report", r.report) &&
           WriteFile(folder + "/print", std::string(r.printData.begin(), r.printData.end())) &&
           WriteFile(done, "");
}

bool LoadOutcome(const std::string& folder, Outcome* r)
{
    if (::access((folder + "/done").c_str(), F_OK) != 0)
        return false;
    std::istringstream status(ReadFile(folder + "/status"));
    if (!(status >> r->status >> r->pagesEnded))
        return false;
    r->err = ReadFile(folder + "/stderr");
    r->report = ReadFile(folder + "/report");
    std::ifstream print(folder + "/print", std::ios::binary);
    r->printData.assign(std::istreambuf_iterator<char>(print), std::istreambuf_iterator<char>());
    return true;
}

const char* CleanFolder()
{
    const char* folder = std::getenv("THREAD_FAULT_CLEAN");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

std::vector<std::string> Errors(const std::string& err)
{
    std::vector<std::string> errors;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ERROR:", 0) == 0)
            errors.push_back(line);
    return errors;
}

// The page, the folder of each run's files, and the run without a failure:
// made once per program.
class FaultJob : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        char dirTemplate[] = "/tmp/thread_fault_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dirTemplate));
        dir_ = dirTemplate;
        raster_ = dir_ + "/page.ras";
        const std::string command =
            std::string(FAULT_RASTERGEN) + " --page photo --dpi 600 " + raster_;
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    void TearDown() override
    {
        delete clean_;
        clean_ = nullptr;
        if (!dir_.empty())
            std::system(("rm -rf " + dir_).c_str());
    }

    static std::string dir_;
    static std::string raster_;
    static Outcome* clean_;
};

std::string FaultJob::dir_;
std::string FaultJob::raster_;
Outcome* FaultJob::clean_ = nullptr;

[[maybe_unused]] const ::testing::Environment* const g_faultJob = ::testing::AddGlobalTestEnvironment(new FaultJob);

class ThreadFault : public ::testing::Test {
public:
    // The run without a failure: the fixture's, when there is one.
    static void SetUpTestSuite()
    {
        if (FaultJob::clean_ != nullptr)
            return;
        Outcome loaded;
        if (const char* folder = CleanFolder()) {
            if (LoadOutcome(folder, &loaded)) {
                FaultJob::clean_ = new Outcome(loaded);
                return;
            }
        }
        FaultJob::clean_ = new Outcome(Print("", 0));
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
        const std::string errPath = FaultJob::dir_ + "/stderr";
        const std::string reportPath = FaultJob::dir_ + "/report";
        std::remove(reportPath.c_str());
        std::vector<std::string> env = {"PPD=" FAULT_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=",
                                        "LD_PRELOAD=" FAULT_SEAMS " " FAULT_INJECTOR, "VEXA_ENGINE_THREADS=3",
                                        "VEXA_FAULT_REPORT=" + reportPath};
        env.insert(env.end(), fault.begin(), fault.end());
#ifdef FAULT_SANITIZED
        {
            // The injector comes before the sanitizer's runtime; the
            // caller's own options stay.
            const char* options = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") + ":verify_asan_link_order=0");
        }
#endif
        emu::DriverProcess process;
        if (!emu::SpawnDriver({FAULT_FILTER, "1", "user", "fault", "1", "", FaultJob::raster_}, env, &process, &error,
                              errPath)) {
            ADD_FAILURE() << error;
            return r;
        }
        const WatchedEnd end = ServeDriverWatched(printer, process, errPath, SigtermTrigger{}, kPatience);
        r.status = end.status;
        r.killed = end.killed;
        r.err = ReadFile(errPath);
        r.report = ReadFile(reportPath);
        r.printData = printer.printData();
        r.pagesEnded = printer.printDataReport().pagesEnded;
        return r;
    }

    // Whether threads matching `match` ran in the clean run.
    static bool Ran(const std::string& match)
    {
        std::istringstream lines(FaultJob::clean_->report);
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
        std::istringstream lines(FaultJob::clean_->report);
        std::string what, kind;
        unsigned long n = 0;
        while (lines >> what >> n >> kind)
            if (what == "count" && kind.find(match) != std::string::npos)
                total += n;
        return total;
    }

    static const Outcome& Clean() { return *FaultJob::clean_; }

    // The run without a failure printed the page, without an error.
    static void ExpectClean()
    {
        ASSERT_NE(nullptr, FaultJob::clean_);
        ASSERT_EQ(0, Clean().status) << Clean().err;
        ASSERT_EQ(std::vector<std::string>{}, Errors(Clean().err)) << Clean().err;
        ASSERT_EQ(1u, Clean().pagesEnded) << Clean().err;
    }

    // Fails allocation `at` of the threads matching `match` and checks how
    // the job ended: the out-of-memory line as the last ERROR: line and
    // exit 1, or the page printed whole without an error.
    static void FailAndCheck(const char* name, const char* match, unsigned long at, unsigned long total,
                             bool mustFail)
    {
        const Outcome r = Print(match, at);
        const bool failed = r.report.find("fail ") != std::string::npos;
        std::printf("[ FAULT    ] %s thread, allocation %lu of %lu: %s, status %d\n", name, at, total,
                    failed ? "failed" : "not reached", r.status);
        if (std::getenv("THREAD_FAULT_SHOW") != nullptr)
            std::printf("%s%s", r.err.c_str(), r.report.c_str());
        EXPECT_FALSE(r.killed) << "the filter did not end\n" << r.err;
        ASSERT_LT(r.status, 128) << "the filter ended on signal " << r.status - 128 << "\n" << r.err;
        if (mustFail) {
            EXPECT_TRUE(failed) << "allocation " << at << " of a " << name << " thread did not fail\n" << r.report;
        }
        const std::vector<std::string> errors = Errors(r.err);
        if (r.status == 0) {
            // Absorbed: the page printed whole, byte for byte.
            EXPECT_EQ(std::vector<std::string>{}, errors) << r.err;
            EXPECT_TRUE(r.printData == Clean().printData)
                << "the page did not print whole (" << r.printData.size() << " bytes, not "
                << Clean().printData.size() << ")\n" << r.err << r.report;
        } else {
            EXPECT_EQ(1, r.status) << r.err;
            EXPECT_TRUE(failed) << "the job failed without the failure\n" << r.err;
            ASSERT_FALSE(errors.empty()) << "no ERROR: line\n" << r.err;
            // The cause is the last ERROR: line, the one the print system
            // shows: a failed thread's report comes before anything that
            // could make the job look like a printer that cannot
            // communicate, and nothing queued is reported after it.
            EXPECT_EQ(kOutOfMemory, errors.back()) << r.err << r.report;
        }
    }
};

class OtherThreadFault : public ThreadFault,
                         public ::testing::WithParamInterface<std::tuple<ThreadKind, Point>> {};

TEST_P(OtherThreadFault, AnAllocationThatFailsEndsTheJobWithAnErrorOrIsAbsorbed)
{
    ExpectClean();
    const ThreadKind kind = std::get<0>(GetParam());
    const Point point = std::get<1>(GetParam());
    ASSERT_TRUE(Ran(kind.match)) << "no " << kind.name << " thread ran in the run without a failure:\n"
                                 << Clean().report;
    const unsigned long total = Allocations(kind.match);
    ASSERT_GT(total, 0u) << Clean().report;
    FailAndCheck(kind.name, kind.match, PointAt(point, total), total, point.part == 0.0);
}

class FirstThreadFault : public ThreadFault, public ::testing::WithParamInterface<Point> {};

TEST_P(FirstThreadFault, AnAllocationThatFailsEndsTheJobWithAnErrorOrIsAbsorbed)
{
    ExpectClean();
    const unsigned long total = Allocations(kFirstThread);
    ASSERT_GT(total, 0u) << Clean().report;
    const Point point = GetParam();
    // The points near the start are reached in every run; the later ones
    // may not be when a run makes fewer allocations than the run without a
    // failure (the printer answers at its own pace).
    FailAndCheck("first", kFirstThread, PointAt(point, total), total, point.part == 0.0);
}

// The pool's workers halftone bands in buffers made before the page's
// lines: no allocation on them, so none can fail there (their tasks'
// exceptions are the pool's own tests).
TEST_F(ThreadFault, PoolWorkersAllocateNothingWhileTheyHalftoneBands)
{
    ExpectClean();
    EXPECT_NE(std::string::npos, Clean().err.find("DEBUG: Halftone: bands of ")) << Clean().err;
    ASSERT_TRUE(Ran(kPool)) << "no pool worker ran:\n" << Clean().report;
    EXPECT_EQ(0u, Allocations(kPool)) << Clean().report;
}

// Every allocation of a range, one run each (sweep.sh): set
// THREAD_FAULT_SWEEP to "<thread match> <first> <last> [<step>]". With
// THREAD_FAULT_SHOW set, each run's standard error and the injector's
// report are printed (with VEXA_FAULT_BACKTRACE, the failing allocation's
// stack).
TEST_F(ThreadFault, DISABLED_EveryPoint)
{
    ExpectClean();
    const char* range = std::getenv("THREAD_FAULT_SWEEP");
    ASSERT_NE(nullptr, range) << "THREAD_FAULT_SWEEP is not set";
    std::istringstream in(range);
    std::string match;
    unsigned long first = 0, last = 0, step = 1;
    ASSERT_TRUE(in >> match >> first >> last) << range;
    in >> step;
    if (step == 0)
        step = 1;
    const unsigned long total = Allocations(match);
    std::printf("[ SWEEP    ] %s: %lu allocations in the run without a failure\n", match.c_str(), total);
    for (unsigned long at = first; at <= last; at += step) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        FailAndCheck(match.c_str(), match.c_str(), at, total, false);
    }
}

// Records the run without a failure for the other cases (the ctest fixture).
TEST(ThreadFaultCleanRun, DISABLED_Record)
{
    const char* folder = CleanFolder();
    ASSERT_NE(nullptr, folder) << "THREAD_FAULT_CLEAN is not set";
    ::mkdir(folder, 0755);
    std::remove((std::string(folder) + "/done").c_str());
    struct Recorder : ThreadFault {
        static Outcome Run() { return Print("", 0); }
    };
    const Outcome clean = Recorder::Run();
    ASSERT_TRUE(SaveOutcome(clean, folder)) << folder;
}

// A thread that cannot be started (pthread_create fails for want of memory,
// as under an address-space limit) is reported as what it is, not as a
// printer that cannot communicate; the pool works with the threads it has.
TEST_F(ThreadFault, AThreadThatCannotBeStartedEndsTheJobWithTheCauseOrTheJobGoesOnWithout)
{
    ExpectClean();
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
            EXPECT_TRUE(r.printData == Clean().printData) << "the page did not print whole\n" << r.err;
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ThreadKind, Point>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

std::string FirstCaseName(const ::testing::TestParamInfo<Point>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Threads, OtherThreadFault,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kPoints)), CaseName);
INSTANTIATE_TEST_SUITE_P(First, FirstThreadFault, ::testing::ValuesIn(kFirstPoints), FirstCaseName);

}  // namespace
