// The whole driver without CUPS: the filter process as CUPS starts it, with
// the real service libraries and the real engine, and the printer emulator
// on its standard output and back channel (descriptor 3, non-blocking).
// Each scenario checks what the printer saw (commands in order, print data,
// cancel blocks), what the user saw (standard error) and the exit status.
//
// Two variants: "stage" (the staged filter with the printer-family plug-ins;
// skipped while they are not staged) and "test-plugins" (a test-only filter
// whose root holds the engine's test plug-ins, whose commands the test can
// decode).
#include "FilterTestSupport.h"
#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace filtertest;

namespace {

using emu::Bytes;
using Log = std::vector<std::string>;

const Log kPrePrint = {"power", "test", "lock", "unlock", "info?", "dsa", "paper?", "coco?"};
const Log kStartJob = {"lock", "dsa", "job-params", "start-job"};
const Log kCleanEnd = {"end-job", "jobs-done?", "dsa", "unlock"};
const char kPaperOut[] = "ERROR: Out of Paper. Load the paper then press the check button.";

// A filter that has not ended this long after its start (its SIGTERM
// included) is killed and the case fails: a job takes a few seconds, also
// under the sanitizers, and a fault that keeps the filter waiting (a cancel
// that does not end a wait) must fail the case with that line within a
// minute, not run into the test runner's time-out.
const std::chrono::seconds kPatience(45);

Log Join(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The letters of the engine test element's commands ("D" document, "P"
// page, "R" line, "E" page end, "Z" document end), or "?" where the bytes do
// not decode.
std::string Letters(const Bytes& data, size_t lineBytes)
{
    std::string letters;
    for (size_t at = 0; at < data.size();) {
        size_t length = 0;
        switch (data[at]) {
        case 'D': case 'P': length = 1; break;
        case 'E': case 'Z': length = 2; break;
        case 'R': length = 13 + lineBytes; break;
        default: return letters + "?";
        }
        if (at + length > data.size())
            return letters + "?";
        letters += static_cast<char>(data[at]);
        at += length;
    }
    return letters;
}

std::string Expected(unsigned pages, unsigned lines)
{
    std::string s = "D";
    for (unsigned p = 0; p < pages; ++p)
        s += "P" + std::string(lines, 'R') + "E";
    return s + "Z";
}

struct Outcome {
    int status = -1;
    Log view;
    Log errors;   // "ERROR:" lines
    Bytes printData;
    std::string err;
    std::string report;
    size_t framingErrors = 0;
    emu::PrintDataReport decoded; // the print data as the printer reads it
    WatchedEnd watched;           // with a SIGTERM at a text: when it went, how it ended
};

#define DETAILS(o) "filter:\n" << (o).err << "printer:\n" << (o).report

// Serves the driver until `packets` wrapped packets arrived, then closes the
// driver's standard output as a printer side that goes away does. Waits for
// the driver with a generous deadline (killing it when it stays); its exit
// status, or -1.
int ServeThenCloseOutput(emu::PrinterEmulator& printer, emu::DriverProcess& process, size_t packets)
{
    printer.setBackChannel(process.backChannelFd);
    uint8_t buffer[65536];
    while (!printer.waitForWrappedPackets(packets, std::chrono::milliseconds(0))) {
        const ssize_t n = ::read(process.stdoutFd, buffer, sizeof buffer);
        if (n > 0) {
            printer.feed(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(process.stdoutFd);
    printer.finish();
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        ended = ::waitpid(process.pid, &status, WNOHANG) == process.pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        ADD_FAILURE() << "the driver kept running after its output closed";
        ::kill(process.pid, SIGKILL);
        ::waitpid(process.pid, &status, 0);
    }
    process.pid = -1;
    printer.drainAnswers();
    ::close(process.backChannelFd);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DriverTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        testPlugins = GetParam() == "test-plugins";
        if (testPlugins) {
            filter = DRIVER_TEST_FILTER;
        } else {
            filter = DRIVER_STAGE_FILTER;
            const std::string lib = std::string(DRIVER_STAGE) + "/usr/lib/";
            for (const char* plugin : {"libvexahpeh.so", "libvexahpep.so"})
                if (!Exists(lib + plugin))
                    GTEST_SKIP() << "the printer-family plug-in " << lib << plugin
                                 << " is not staged yet; the test-plugins variant runs these scenarios";
        }
        dir = makeTempDir();
    }
    void TearDown() override
    {
        if (!dir.empty())
            removeTree(dir);
    }

    // A raster of `pages` pages of width x height.
    std::string Raster(unsigned pages, unsigned width, unsigned height)
    {
        const std::string path = dir + "/job.ras";
        EXPECT_TRUE(writeRaster(path, std::vector<Page>(pages, Page{makeHeader(width, height)})));
        return path;
    }

    // Runs the filter on the raster against the emulator with the script;
    // sigtermAfterPacket > 0 sends SIGTERM once that many wrapped packets
    // arrived.
    Outcome Run(const std::string& raster, const std::string& script, size_t sigtermAfterPacket = 0,
                const std::string& replyTimeoutMs = "")
    {
        Outcome o;
        emu::PrinterEmulator printer;
        std::string error;
        EXPECT_TRUE(printer.loadScript(script, &error)) << error;
        const std::string errPath = dir + "/stderr";
        std::vector<std::string> env = {"PPD=" DRIVER_TEST_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=",
                                        "LD_PRELOAD=" DRIVER_SEAMS};
        if (!replyTimeoutMs.empty())
            env.push_back("DRIVER_REPLY_TIMEOUT_MS=" + replyTimeoutMs);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
#ifdef DRIVER_SANITIZED
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
        emu::DriverProcess process;
        if (!emu::SpawnDriver({filter, "7", "user", "title", "1", "", raster}, env, &process, &error, errPath)) {
            ADD_FAILURE() << error;
            return o;
        }
        if (closeOutputAfterPacket > 0) {
            o.status = ServeThenCloseOutput(printer, process, closeOutputAfterPacket);
        } else if (!sigtermAtText.empty() || !releaseAtText.empty()) {
            o.watched = ServeDriverWatched(printer, process, errPath,
                                           SigtermTrigger{sigtermAtText, 0, 0, releaseAtText}, kPatience);
            o.status = o.watched.status;
        } else
            o.status = ServeDriver(printer, process, sigtermAfterPacket, kPatience);

        o.err = readFile(errPath);
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("ERROR:", 0) == 0)
                o.errors.push_back(line);
        o.view = printer.view();
        o.printData = printer.printData();
        o.report = printer.report();
        o.framingErrors = printer.framingErrors().size();
        o.decoded = printer.printDataReport();
        return o;
    }

    // Lines per page for scenarios that need print data on the wire during
    // the job: the printer-family plug-ins' command stream is far more
    // compact than the test element's, so their pages are taller.
    unsigned Tall(unsigned lines) const { return testPlugins ? lines : 8 * lines; }

    bool testPlugins = false;
    std::string filter;
    std::string dir;
    std::vector<std::string> extraEnv;  // more of the filter's environment
    size_t closeOutputAfterPacket = 0;  // > 0: the printer side goes away then
    // Not empty: SIGTERM goes once the filter's standard error holds it; a
    // filter that has not ended kPatience after its start is killed.
    std::string sigtermAtText;
    // Not empty: the printer's held answers (the script's "hold") go once
    // the filter's standard error holds it.
    std::string releaseAtText;
};

// With the printer-family plug-ins: the printer reads every page whole, and
// every band decodes with the dot counts sent beside it.
void ExpectWholePages(const Outcome& o, size_t pages)
{
    EXPECT_EQ(pages, o.decoded.pages.size()) << DETAILS(o);
    EXPECT_EQ(pages, o.decoded.pagesEnded) << DETAILS(o);
    EXPECT_TRUE(o.decoded.endOfJob) << DETAILS(o);
    EXPECT_EQ(0u, o.decoded.errors) << o.decoded.firstError;
    for (const emu::PageReport& page : o.decoded.pages) {
        uint64_t dots = 0;
        for (const auto& plane : page.dots)
            dots += plane.second;
        EXPECT_GT(dots, 0u) << "page " << page.number << " prints nothing";
    }
}

TEST_P(DriverTest, AJobOfSeveralPagesCompletes)
{
    const unsigned pages = 3, width = 64, height = 20;
    const Outcome o = Run(Raster(pages, width, height), "");
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{}, o.errors) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    EXPECT_FALSE(o.printData.empty());
    if (testPlugins) {
        EXPECT_EQ(Expected(pages, height), Letters(o.printData, 3 * width)) << "the engine's commands, whole";
    } else {
        ExpectWholePages(o, pages);
    }
    EXPECT_NE(std::string::npos, o.err.find("PAGE: 3 1")) << DETAILS(o);
}

TEST_P(DriverTest, SigtermMidJobEndsWithTheCancelSequence)
{
    // Enough data that it flows during the job (the transport holds back
    // less than 128 KiB until the job's next command).
    const Outcome o = Run(Raster(4, 2000, Tall(200)), "", 2);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    ASSERT_GE(o.view.size(), 4u) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "cancel-blocks 256", "end-job", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
    if (testPlugins) {
        const std::string letters = Letters(o.printData, 3 * 2000);
        EXPECT_EQ(letters.npos, letters.find('Z')) << "the document did not end";
    } else {
        // The cut stream still decodes; the page it cut is not ended.
        EXPECT_EQ(0u, o.decoded.errors) << o.decoded.firstError;
        EXPECT_LT(o.decoded.pagesEnded, 4u) << DETAILS(o);
    }
}

TEST_P(DriverTest, PaperOutMidJobShowsTheMessageAndResumes)
{
    const unsigned pages = 2, width = 2000, height = Tall(40);
    const Outcome o = Run(Raster(pages, width, height),
                          "set after-packet 2 paper 255\n"
                          "send after-packet 2 dsa 8001\n"
                          "ack 3 busy 3 every 100\n"
                          "set after-packet 4 paper 0\n");
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{kPaperOut}, o.errors) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    if (testPlugins) {
        EXPECT_EQ(Expected(pages, height), Letters(o.printData, 3 * width)) << "nothing lost";
    } else {
        ExpectWholePages(o, pages);
    }
}

TEST_P(DriverTest, SigtermDuringAMessagesPauseEndsPromptlyWithTheCancelSequence)
{
    // The paper runs out mid-job and stays out. The message is shown on the
    // status engine's alert thread, which holds the engine through the pause
    // after it; here that pause lasts 10 minutes (the real one is 3 s and
    // ends on a cancel the same way). SIGTERM comes while it runs: the job
    // is cancelled at once and ends at the printer.
    extraEnv = {"DRIVER_MESSAGE_PAUSE_S=600"};
    sigtermAtText = kPaperOut;
    const Outcome o = Run(Raster(4, 2000, Tall(200)),
                          "set after-packet 2 paper 255\n"
                          "send after-packet 2 dsa 8001\n");
    EXPECT_TRUE(o.watched.sigterm) << DETAILS(o);
    EXPECT_FALSE(o.watched.killed) << "the filter waited for the pause" << DETAILS(o);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{kPaperOut}, o.errors) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    ASSERT_GE(o.view.size(), 4u) << DETAILS(o);
    EXPECT_EQ((Log{"end-job", "cancel-blocks 32", "dsa", "unlock"}), Log(o.view.end() - 4, o.view.end()))
        << DETAILS(o);
}

TEST_P(DriverTest, AFatalAlertMidJobEndsTheJob)
{
    // A paper jam: the status engine cancels the job, the filter stops
    // sending and ends it (end of job, then 32 blocks: the job went
    // printing -> error -> cancel).
    const Outcome o = Run(Raster(4, 2000, Tall(200)), "send after-packet 2 dsa 8002\n");
    // The job did not print: it fails.
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: Paper Jam. Remove the paper jam and press the check button."}, o.errors) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data", "end-job", "cancel-blocks 32", "dsa", "unlock"}}), o.view)
        << DETAILS(o);
}

TEST_P(DriverTest, AFatalAlertFromAPrinterThatThenHoldsTheDataEndsPromptly)
{
    // A jammed printer reports the jam and takes no more data. The filter
    // keeps producing more than the transport's buffer holds: the jam is
    // still reported, the job is cancelled, and it ends without waiting for
    // the printer's acknowledgements.
    const Outcome o = Run(Raster(4, 2000, Tall(200)), "send after-packet 2 dsa 8002\nsilent after-packet 2\n", 0,
                          "200");
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: Paper Jam. Remove the paper jam and press the check button."}, o.errors) << DETAILS(o);
    ASSERT_GE(o.view.size(), 4u) << DETAILS(o);
    EXPECT_EQ((Log{"end-job", "cancel-blocks 32", "dsa", "unlock"}), Log(o.view.end() - 4, o.view.end()))
        << DETAILS(o);
}

TEST_P(DriverTest, APrinterThatStopsAnsweringDoesNotHoldTheFilterPastACancel)
{
    // The protocol's reply wait is cut to 200 ms: the commands of the
    // job's end are not answered either.
    const Outcome o = Run(Raster(4, 2000, Tall(200)), "silent after-packet 2\n", 3, "200");
    EXPECT_EQ(0, o.status) << DETAILS(o);
    // The cancel sequence is still written, unanswered.
    ASSERT_GE(o.view.size(), 4u) << DETAILS(o);
    EXPECT_EQ((Log{"cancel-blocks 256", "end-job", "dsa", "unlock"}), Log(o.view.end() - 4, o.view.end()))
        << DETAILS(o);
}

TEST_P(DriverTest, AJobThePrinterRefusesBeforePrintingFails)
{
    // Pre-print fails: the user is told why, nothing is printed, and the
    // exit status tells CUPS the job did not print.
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"wrong printer", "set printer-id 0x2F0C0051\n"},
        {"a printer that answers nothing", "silent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Run(Raster(1, 64, 4), c.script, 0, "200");
        EXPECT_EQ(1, o.status) << DETAILS(o);
        EXPECT_FALSE(o.errors.empty()) << DETAILS(o);
        EXPECT_EQ(o.view.end(), std::find(o.view.begin(), o.view.end(), "data")) << DETAILS(o);
        EXPECT_TRUE(o.printData.empty());
        EXPECT_EQ(std::string::npos, o.err.find("PAGE: ")) << DETAILS(o);
    }
}

TEST_P(DriverTest, AStopRequestInheritedFromTheEnvironmentDropsNothing)
{
    // The transport drops print data it has no room for once the stop
    // variable is set: only the filter's own cancel may set it. The job
    // holds far more data than the transport's buffer.
    extraEnv = {"END_OF_JOB_STOP_IT= "};
    const unsigned pages = 2, width = 2000, height = Tall(200);
    const Outcome o = Run(Raster(pages, width, height), "");
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{}, o.errors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    if (testPlugins) {
        EXPECT_EQ(Expected(pages, height), Letters(o.printData, 3 * width)) << "nothing lost";
    } else {
        ExpectWholePages(o, pages);
    }
}

TEST_P(DriverTest, ARasterThatEndsEarlyPrintsWhatArrivedAndFails)
{
    // The second page's header claims more lines than the file holds: the
    // lines that arrived are printed on an ended page, the job ends cleanly
    // at the printer, and the filter reports the short page and fails.
    const unsigned width = 64, height = 20, arrived = 7;
    const std::string path = dir + "/short.ras";
    ASSERT_TRUE(writeRaster(path, {Page{makeHeader(width, height)}, Page{makeHeader(width, height), arrived}},
                            CUPS_RASTER_WRITE));
    const Outcome o = Run(path, "");
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: The raster data of page 2 ended after 7 of 20 lines"}, o.errors) << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
    if (testPlugins) {
        EXPECT_EQ("DP" + std::string(height, 'R') + "EP" + std::string(arrived, 'R') + "EZ",
                  Letters(o.printData, 3 * width));
    } else {
        ExpectWholePages(o, 2);
    }
}

TEST_P(DriverTest, APageTooLongForThePrinterIsRefusedInPlainWords)
{
    // An 18-inch page: more than the printer's paper path takes. The user
    // reads why; the engine's status stays for whoever debugs.
    if (testPlugins)
        GTEST_SKIP() << "the page length is checked by the printer-family plug-ins, not the test ones";
    cups_page_header2_t header = makeHeader(64, 18 * 600);
    header.PageSize[1] = 18 * 72;
    header.cupsPageSize[1] = 18 * 72.0f;
    const std::string path = dir + "/tall.ras";
    ASSERT_TRUE(writeRaster(path, {Page{header}}));
    const Outcome o = Run(path, "");
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_EQ(Log{"ERROR: The page is too long for this printer."}, o.errors) << DETAILS(o);
    EXPECT_NE(std::string::npos, o.err.find("DEBUG: Print engine refused ValidateProperties (status = 19)\n"))
        << DETAILS(o);
    EXPECT_TRUE(o.decoded.pages.empty()) << DETAILS(o);
}

TEST_P(DriverTest, AnOutputClosedMidJobEndsTheJobWithAnError)
{
    // The printer's side closes the driver's standard output after two
    // packets. The filter runs with SIGPIPE ignored (the test ignores it,
    // and the driver inherits that), so its writes fail with EPIPE: the job
    // ends with an ERROR line and fails instead of resending for ever. The
    // protocol's reply wait is cut to 200 ms: nothing answers the job's end.
    closeOutputAfterPacket = 2;
    const Outcome o = Run(Raster(4, 2000, Tall(200)), "", 0, "200");
    EXPECT_EQ(1, o.status) << DETAILS(o);
    EXPECT_NE(o.errors.end(), std::find(o.errors.begin(), o.errors.end(),
                                        "ERROR: Unable to send print data: the printer's side of the output is closed"))
        << DETAILS(o);
}

TEST_P(DriverTest, ALossReadOnceTheJobsResultIsTakenIsOnlyLogged)
{
    // The printer refuses packet 2, which it acknowledged long before, once
    // the filter has taken the job's result and made its last look at a
    // failure: the refusal waits behind the reply to the job's last unlock
    // until the seam's line at the filter's end, and the seam holds the
    // filter there until the refusal is read. The exit status was chosen
    // (0): the loss is logged as a DEBUG line, never told as an ERROR line
    // beside it.
    extraEnv = {"DRIVER_AWAIT_AT_END=refused print data packet"};
    releaseAtText = "DEBUG: test seam: the job's result is final";
    const Outcome o = Run(Raster(1, 2000, Tall(40)), "reply E0820202 model\n"
                                                      "reply E0820202 model hold raw A5 00 06 80 01 00 00 00 02\n");
    EXPECT_TRUE(o.watched.released) << DETAILS(o);
    EXPECT_EQ(0, o.status) << DETAILS(o);
    EXPECT_EQ(Log{}, o.errors) << DETAILS(o);
    EXPECT_NE(std::string::npos, o.err.find("DEBUG: The printer refused print data packet 2 after acknowledging it, "
                                            "after the job's result was taken.\n"))
        << DETAILS(o);
    EXPECT_EQ(0u, o.framingErrors) << DETAILS(o);
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), o.view) << DETAILS(o);
}

TEST_P(DriverTest, TheEndOfJobSeamWaitsOnlyOnAFile)
{
    // The seam reads the filter's standard error back to find its text;
    // on a pipe that reading would take the filter's own lines and block
    // for ever. With standard error a FIFO the seam says it cannot wait and
    // lets the job end; a watchdog kills a filter that stays (60 s).
    const std::string fifo = dir + "/stderr.fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << std::strerror(errno);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_LE(0, reader) << std::strerror(errno);
    emu::PrinterEmulator printer;
    emu::DriverProcess process;
    std::string error;
    ASSERT_TRUE(emu::SpawnDriver({filter, "7", "user", "title", "1", "", Raster(1, 64, 4)},
                                 {"PPD=" DRIVER_TEST_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=", "LD_PRELOAD=" DRIVER_SEAMS,
                                  "DRIVER_AWAIT_AT_END=a text the filter never writes",
#ifdef DRIVER_SANITIZED
                                  "ASAN_OPTIONS=verify_asan_link_order=0",
#endif
                                 },
                                 &process, &error, fifo))
        << error;
    std::string err; // read until every writer closed the FIFO
    std::thread drain([&] {
        char buffer[4096];
        for (;;) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                err.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
    });
    std::mutex lock;
    std::condition_variable changed;
    bool served = false;
    const int pid = process.pid;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!changed.wait_for(held, std::chrono::seconds(60), [&] { return served; }))
            ::kill(pid, SIGKILL);
    });
    const int status = ServeDriver(printer, process, 0, std::chrono::seconds(60));
    {
        std::lock_guard<std::mutex> held(lock);
        served = true;
    }
    changed.notify_all();
    watchdog.join();
    drain.join();
    ::close(reader);
    EXPECT_EQ(0, status) << err;
    EXPECT_NE(std::string::npos, err.find("DEBUG: test seam: the job's result is final\n")) << err;
    EXPECT_NE(std::string::npos, err.find("ERROR: test seam: standard error is not a regular file; "
                                          "DRIVER_AWAIT_AT_END cannot wait for its text\n"))
        << err;
    EXPECT_EQ(Join({kPrePrint, kStartJob, {"data"}, kCleanEnd}), printer.view());
}

INSTANTIATE_TEST_SUITE_P(Filters, DriverTest, ::testing::Values("stage", "test-plugins"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "stage" ? "Stage" : "TestPlugins";
                         });

} // namespace
