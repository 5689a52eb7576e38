// The filter run as a process, the way CUPS runs it (arguments, PPD in the
// environment, raster on standard input or as a file, back channel on
// descriptor 3), against stand-in service libraries and a stand-in engine
// that log every call. Each case checks the recorded calls, the standard
// error lines, standard output and the exit status.
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace filtertest;

namespace {

const std::string kRoot = FILTER_TEST_ROOT;

class FilterProcess : public ::testing::Test {
protected:
    void SetUp() override { run.env["PPD"] = FILTER_TEST_PPD; }

    // Writes the pages to dir/job.ras and runs the filter on that file (or
    // on standard input).
    RunResult print(const std::vector<Page>& pages, bool asFile = true,
                    cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED)
    {
        const std::string raster = dir + "/job.ras";
        EXPECT_TRUE(writeRaster(raster, pages, mode));
        return runOn(raster, asFile);
    }

    RunResult runOn(const std::string& raster, bool asFile = true)
    {
        if (asFile)
            run.args.push_back(raster);
        else
            run.stdinFile = raster;
        return runFilter(dir, run);
    }

    ScratchDir scratch;
    const std::string dir = scratch.path;
    FilterRun run;
};

std::vector<Page> pages(int count, const cups_page_header2_t& header)
{
    return std::vector<Page>(static_cast<size_t>(count), Page{header});
}

std::vector<Page> pages(int count, unsigned width = 4, unsigned height = 3)
{
    return pages(count, makeHeader(width, height));
}

// The engine calls of the log ("hpec ..."), without the prefix.
std::vector<std::string> engineCalls(const RunResult& r)
{
    std::vector<std::string> calls;
    for (const auto& l : r.calls("hpec "))
        calls.push_back(l.substr(5));
    return calls;
}

std::vector<std::string> bands(const RunResult& r)
{
    std::vector<std::string> found;
    for (const auto& c : engineCalls(r))
        if (c.compare(0, 12, "DOZSendBand ") == 0)
            found.push_back(c.substr(12));
    return found;
}

size_t count(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

// ---- Command line and input ------------------------------------------------

TEST_F(FilterProcess, WrongArgumentCountsGiveUsageAndStatus1)
{
    for (size_t n : {1u, 5u, 8u}) {
        FilterRun r = run;
        r.args.resize(n, "x");
        RunResult result = runFilter(dir, r);
        EXPECT_EQ(1, result.status) << n;
        EXPECT_EQ("Usage: rastertovexa job-id user title copies options [file]\n",
                  result.err.substr(result.err.find("Usage")))
            << n;
        EXPECT_TRUE(result.log.empty()) << n;
        EXPECT_TRUE(result.out.empty()) << n;
    }
}

TEST_F(FilterProcess, UnreadableRasterFileGivesReasonAndStatus1)
{
    run.args.push_back(dir + "/missing.ras");
    RunResult r = runFilter(dir, run);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ERROR: Unable to open raster file - No such file or directory\n", r.err);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(FilterProcess, ReadsStandardInputWithSixArgumentsAndTheFileWithSeven)
{
    for (bool asFile : {false, true}) {
        FilterRun saved = run;
        RunResult r = print(pages(2), asFile);
        run = saved;
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(6u, bands(r).size()) << asFile;
        EXPECT_EQ(2u, r.errLines("PAGE: ").size());
        // Standard output carries the printer's bytes and nothing else.
        EXPECT_EQ("<SD><SP><B><B><B><EP><SP><B><B><B><EP><ED>", r.out);
        EXPECT_EQ(r.err, "PAGE: 1 1\nPAGE: 2 1\n");
    }
}

TEST_F(FilterProcess, PageLinesCarryPageNumberAndCopies)
{
    cups_page_header2_t h = makeHeader();
    h.NumCopies = 3;
    RunResult r = print(pages(2, h));
    EXPECT_EQ((std::vector<std::string>{"PAGE: 1 3", "PAGE: 2 3"}), r.errLines("PAGE: "));
}

// ---- Set-up ------------------------------------------------------------------

TEST_F(FilterProcess, ServiceLibrariesLoadInOrderAndAreReleasedInOrder)
{
    RunResult r = print(pages(1));
    std::vector<std::string> services;
    for (const auto& l : r.log)
        if (l.find("create_") != std::string::npos || l.find("destroy_") != std::string::npos ||
            l.find("CT_Open") != std::string::npos)
            services.push_back(l);
    EXPECT_EQ((std::vector<std::string>{
                  "murrel create_UIO_CLI", "torvel create_NPA407Comm",
                  "wendrix create_HDCTransport", "wendrix CT_Open null",
                  "statora create_PrintEngine",
                  // The status engine is released first: an alert it is
                  // still handling may use the other services.
                  "statora destroy_PrintEngine", "murrel destroy_UIO_CLI",
                  "torvel destroy_NPA407Comm", "wendrix destroy_HDCTransport"}),
              services);
    // Initialize got (dictionary, user messages, transport, protocol): each
    // stand-in answered for itself, and the dictionary already held the
    // page size name.
    size_t init = r.indexOf("statora Initialize dictionary=Letter(0)");
    ASSERT_NE(static_cast<size_t>(-1), init);
    EXPECT_EQ("murrel UIO_InfoMessage 37", r.log[init + 1]);
    EXPECT_EQ("wendrix CT_Read", r.log[init + 2]);
    EXPECT_EQ("torvel COMM_SetTransport set", r.log[init + 3]);
    EXPECT_LT(r.indexOf("statora SetCancelJobPtr set"), init);
    EXPECT_TRUE(r.calls("wendrix CT_Close").empty());
}

TEST_F(FilterProcess, PrePrintFailureEndsTheJobAsFailed)
{
    run.env["VEXA_STUB_PREPRINT"] = "2";
    RunResult r = print(pages(2));
    // The job did not print: CUPS must not record it as completed.
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(r.errLines("PAGE:").empty());
    EXPECT_TRUE(engineCalls(r).empty());
    EXPECT_TRUE(r.calls("statora StartJob").empty());
    EXPECT_TRUE(r.calls("statora EndJob").empty());
    EXPECT_TRUE(r.calls("statora CancelJob").empty());
    EXPECT_TRUE(r.has("statora destroy_PrintEngine"));
    EXPECT_TRUE(r.out.empty());
}

TEST_F(FilterProcess, SigTermDuringSetUpCancelsWithTheStopVariable)
{
    for (const char* preprint : {"0", "2"}) {
        run.env["VEXA_STUB_PREPRINT"] = preprint;
        run.env["VEXA_STUB_SIGTERM_IN_PREPRINT"] = "1";
        RunResult r = runFilter(dir, [&] {
            FilterRun copy = run;
            EXPECT_TRUE(writeRaster(dir + "/job.ras", pages(1)));
            copy.args.push_back(dir + "/job.ras");
            return copy;
        }());
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(1u, r.calls("statora CancelJob stop=blank").size()) << preprint;
        EXPECT_TRUE(r.calls("statora StartJob").empty());
        EXPECT_TRUE(engineCalls(r).empty());
    }
}

TEST_F(FilterProcess, MissingPpdIsReportedAndNothingIsLoaded)
{
    run.env["PPD"] = dir + "/none.ppd";
    RunResult r = print(pages(1));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((std::vector<std::string>{"ERROR: Unable to open the PPD file " + dir + "/none.ppd"}),
              r.errLines("ERROR:"));
    EXPECT_TRUE(r.log.empty());
}

TEST_F(FilterProcess, ServiceWithoutObjectIsNamedAndSetUpStops)
{
    run.env["VEXA_STUB_NULL_NPA407Comm"] = "1";
    RunResult r = print(pages(1));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((std::vector<std::string>{"ERROR: libtorvel.so gives no NPA407Comm object "
                                        "(create_NPA407Comm)"}),
              r.errLines("ERROR:"));
    EXPECT_TRUE(r.calls("statora").empty());
    EXPECT_TRUE(r.calls("wendrix").empty());
    EXPECT_TRUE(r.has("murrel destroy_UIO_CLI"));  // what was loaded is released
    EXPECT_TRUE(r.calls("torvel destroy_NPA407Comm").empty());
}

// A service library that ran out of memory making its object gives null (no
// exception leaves its entry point): the user reads that memory ran out,
// not that the library has no object, and the job fails.
TEST_F(FilterProcess, ServiceWithoutMemoryForItsObjectEndsTheJobOutOfMemory)
{
    for (const char* service : {"NPA407Comm", "HDCTransport", "PrintEngine"}) {
        SCOPED_TRACE(service);
        FilterRun saved = run;
        run.env[std::string("VEXA_STUB_NULL_") + service] = "2";
        RunResult r = print(pages(1));
        run = saved;
        EXPECT_EQ(1, r.status);
        EXPECT_EQ((std::vector<std::string>{"ERROR: Out of memory; the job was stopped."}),
                  r.errLines("ERROR:"))
            << r.err;
        EXPECT_TRUE(engineCalls(r).empty());
        EXPECT_TRUE(r.out.empty());
    }
}

// ---- Engine calls --------------------------------------------------------------

// The job-start calls for the given settings, call for call.
std::vector<std::string> jobStart(const std::string& family, const std::vector<std::string>& alignment,
                                  const std::vector<std::string>& calibration, int slot2,
                                  const std::string& tail)
{
    std::vector<std::string> calls = {
        "CreateHostPrintEngine",
        "DOZInitialize " + kRoot + "/usr/lib/libvexa " + kRoot + "/usr/lib/libvexa " + kRoot +
            "/usr/lib/libvexa",
        "DOZStartDoc callback " + kRoot + "/usr/quarnel/vexa/etc/vexaclr1 null 0 " + family +
            " context",
        "SetDuplexType 1",
        "SetCocoBinPathName " + kRoot + "/usr/quarnel/vexa/etc/vexacoco.lut"};
    calls.insert(calls.end(), alignment.begin(), alignment.end());
    calls.push_back("SetDOZRasterFormat 1");
    calls.push_back("SetInstalledCartridge 0 4 1");
    calls.push_back("SetInstalledCartridge 1 " + std::to_string(slot2) + " 1");
    calls.insert(calls.end(), calibration.begin(), calibration.end());
    std::istringstream rest(tail);
    std::string line;
    while (std::getline(rest, line, '|'))
        calls.push_back(line);
    return calls;
}

const char kPageStart[] =
    "SetMediaType 1|SetHalftoneAlgorithm 1|SetPageIntent 1|SetColorPreference 2|"
    "SetPaperCharacteristics 1|SetEdgeToEdge 0|SetUseBothTrays 0|SetPageCharacteristics 1|"
    "SetTopMargin 300|SetLeftMargin 150|SetPrintableWidth 4|SetPrintableHeight 2|"
    "SetPhysicalWidth 5100|ValidateProperties|DOZStartPage|ValidateProperties";

TEST_F(FilterProcess, ColourJobWithCalibrationAndAlignmentCallForCall)
{
    // Alignment keys: field 1 <- 26, 4 <- 29, 5 <- 28, 9 <- 56, 36 <- 54.
    run.env["VEXA_STUB_DICT"] =
        "91=4,26=5,29=7,28=8,56=9,54=3,12=4,11=:01020304,22=2,21=:0a0b,15=0x75,77=2";
    RunResult r = print(pages(1, 4, 2));
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> expected = jobStart(
        "4",
        {"SetAlignmentInformation 1 5", "SetAlignmentInformation 4 7",
         "SetAlignmentInformation 5 8", "SetAlignmentInformation 9 9",
         "SetAlignmentInformation 36 3"},
        {"SetPrintheadCoCoData 4 01020304 4", "SetPrintheadCoCoData 2 0a0b 2"}, 2,
        std::string("SetDuplexDryTimeDelay 2|SetOutputPrintQuality 2|SetInputResolution 0 600|"
                    "SetInputResolution 1 600|SetPrintMaximumResolution 0|"
                    "SetImageSharpeningLevel 11|SetGrayscaleOutput 0|SetColorContent 3|"
                    "SetPaperTray 3|") +
            kPageStart +
            "|DOZSendBand 0 0 1 4 12 000001 000301|DOZSendBand 0 1 1 4 12 010001 010301|"
            "DOZEndPage 0|DOZEndDoc 0");
    EXPECT_EQ(expected, engineCalls(r));
    // The status engine starts the job before the engine, and ends it last.
    EXPECT_LT(r.indexOf("statora StartJob"), r.indexOf("hpec CreateHostPrintEngine"));
    EXPECT_GT(r.indexOf("statora EndJob"), r.indexOf("hpec DOZEndDoc 0"));
}

TEST_F(FilterProcess, GreyscaleJobWithoutCalibrationOrAlignmentCallForCall)
{
    cups_page_header2_t h = makeHeader(4, 2);
    h.cupsRowCount = 1;  // greyscale
    RunResult r = print(pages(1, h));
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> expected = jobStart(
        "0", {}, {}, 3,
        std::string("SetDuplexDryTimeDelay 2|SetOutputPrintQuality 2|SetInputResolution 0 600|"
                    "SetInputResolution 1 600|SetPrintMaximumResolution 0|"
                    "SetImageSharpeningLevel 11|SetGrayscaleOutput 2|SetColorContent 1|"
                    "SetPaperTray 2|") +
            kPageStart +
            "|DOZSendBand 0 0 1 4 12 000001 000301|DOZSendBand 0 1 1 4 12 010001 010301|"
            "DOZEndPage 0|DOZEndDoc 0");
    EXPECT_EQ(expected, engineCalls(r));
}

TEST_F(FilterProcess, CalibrationIsSentOnlyForHeadsThatHaveIt)
{
    struct Case {
        const char* dict;
        std::vector<std::string> calls;
    } cases[] = {
        // Head 1 without data, head 2 (photo, Kcm) with data.
        {"12=0,22=2,21=:0a0b,15=0x70", {"SetPrintheadCoCoData 2 0a0b 2"}},
        // Head 2 a black head (type 3): the engine cannot take its data.
        {"12=1,11=:ff,22=2,21=:0a0b,15=0x50", {"SetPrintheadCoCoData 4 ff 1"}},
        // Recorded length longer than the data: the rest reads as zeros.
        {"12=3,11=:ab", {"SetPrintheadCoCoData 4 ab0000 3"}},
    };
    for (const Case& c : cases) {
        run.env["VEXA_STUB_DICT"] = c.dict;
        FilterRun saved = run;
        RunResult r = print(pages(1));
        run = saved;
        std::vector<std::string> calls;
        for (const auto& call : engineCalls(r))
            if (call.compare(0, 20, "SetPrintheadCoCoData") == 0)
                calls.push_back(call);
        EXPECT_EQ(c.calls, calls) << c.dict;
        EXPECT_EQ(1u, count(engineCalls(r), "DOZEndDoc 0")) << c.dict;
    }
}

TEST_F(FilterProcess, RejectedAlignmentValueStopsAlignmentOnly)
{
    run.env["VEXA_STUB_DICT"] = "26=5,29=7,28=8";
    run.env["VEXA_STUB_ENGINE_FAIL"] = "SetAlignmentInformation:30";
    RunResult r = print(pages(1));
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "SetAlignmentInformation"));
    EXPECT_EQ(1u, count(calls, "DOZEndDoc 0"));
    EXPECT_TRUE(r.errLines("ERROR:").empty());
}

TEST_F(FilterProcess, RefusedJobSettingIsReportedAndNoPageStarts)
{
    // A PPD default sharpening of 15 is passed on as it stands; the engine
    // refuses it and the user learns why nothing printed.
    run.env["PPD"] = ppdVariant(dir + "/sharp.ppd", {{"*DefaultSharpening: Automatic",
                                                       "*DefaultSharpening: 15"}});
    run.env["VEXA_STUB_ENGINE_FAIL"] = "SetImageSharpeningLevel:13";
    RunResult r = print(pages(2));
    EXPECT_EQ(1, r.status);
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "SetImageSharpeningLevel 15"));
    EXPECT_EQ(0u, count(calls, "DOZStartPage"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 0", calls.back());
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR: Print engine refused SetImageSharpeningLevel (status = 13)"}),
              r.errLines("ERROR:"));
    EXPECT_TRUE(r.errLines("PAGE:").empty());
    EXPECT_TRUE(r.has("statora EndJob"));
}

TEST_F(FilterProcess, RejectedBandEndsPageAndJobAsFailed)
{
    run.env["VEXA_STUB_BAND_FAIL_AT"] = "2";
    RunResult r = print(pages(2));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((std::vector<std::string>{"ERROR: Printing error (status = 13)"}),
              r.errLines("ERROR:"));
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(2u, bands(r).size());
    EXPECT_EQ(1u, count(calls, "DOZStartPage"));
    EXPECT_EQ(1u, count(calls, "DOZEndPage 1"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 1", calls.back());
    EXPECT_EQ(1u, r.errLines("PAGE:").size());
}

TEST_F(FilterProcess, EngineRefusalsWithAKnownCauseSayItInPlainWords)
{
    // The user reads the cause; the call and its status stay as a DEBUG:
    // line. A rejected band keeps its own line, and the cause follows it
    // (the print system shows the last one).
    struct Case {
        const char* fail;  // VEXA_STUB_ENGINE_FAIL
        std::vector<std::string> errors;
        const char* debug;  // the DEBUG: line, or null
    };
    const Case cases[] = {
        {"ValidateProperties:19",
         {"ERROR: The page is too long for this printer."},
         "DEBUG: Print engine refused ValidateProperties (status = 19)"},
        {"DOZStartDoc:8",
         {"ERROR: Out of memory; the job was stopped."},
         "DEBUG: Print engine refused DOZStartDoc (status = 8)"},
        {"SetPrintableHeight:8",
         {"ERROR: Out of memory; the job was stopped."},
         "DEBUG: Print engine refused SetPrintableHeight (status = 8)"},
        {"DOZSendBand:8",
         {"ERROR: Printing error (status = 8)", "ERROR: Out of memory; the job was stopped."},
         nullptr},
        // Status 19 of another call is not the page's length.
        {"DOZStartPage:19", {"ERROR: Print engine refused DOZStartPage (status = 19)"}, nullptr},
    };
    const FilterRun base = run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        run = base;
        run.env["VEXA_STUB_ENGINE_FAIL"] = c.fail;
        RunResult r = print(pages(1));
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.errors, r.errLines("ERROR:"));
        if (c.debug != nullptr) {
            EXPECT_EQ(std::vector<std::string>{c.debug}, r.errLines("DEBUG: Print engine"));
        }
    }
}

TEST_F(FilterProcess, AThreadThatFailedMakesTheEngineRefusalsThatFollowDebugLines)
{
    // A thread of the protocol failed (out of memory) and said so; the
    // engine then refuses the page because its output is refused. That is
    // not news to the user: the cause stays the last ERROR: line.
    run.env["VEXA_STUB_THREAD_FAILED_AT"] = "2";  // after pre-print
    run.env["VEXA_STUB_ENGINE_FAIL"] = "DOZStartPage:1";
    RunResult r = print(pages(1));
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(r.errLines("ERROR:").empty());
    EXPECT_EQ(std::vector<std::string>{"DEBUG: Print engine refused DOZStartPage (status = 1)"},
              r.errLines("DEBUG: Print engine"));
}

TEST_F(FilterProcess, RasterEndingEarlyPrintsWhatArrivedAndFailsTheJob)
{
    // The lines that arrived are printed and the page is ended normally
    // (an aborted page would drop them); the short page is reported, the
    // job ends there and fails.
    cups_page_header2_t longEdge = makeHeader(4, 5);
    longEdge.cupsRowFeed = 2;
    struct Case {
        const char* what;
        std::vector<Page> list;
        const char* dict;                 // the printer's facts (73=1: a duplex unit)
        std::vector<std::string> bands;   // line number, first and last pixel
        const char* error;
    } cases[] = {
        {"header claims more lines", {{makeHeader(4, 5), 2}}, "",
         {"0 000001 000301", "1 010001 010301"}, "page 1 ended after 2 of 5 lines"},
        {"header without data", {{makeHeader(4, 5), 0}}, "", {}, "page 1 ended after 0 of 5 lines"},
        {"second page cut", {{makeHeader(4, 2)}, {makeHeader(4, 5), 1}}, "",
         {"0 000001 000301", "1 010001 010301", "0 000002 000302"}, "page 2 ended after 1 of 5 lines"},
        // A turned page keeps the lines that arrived at their place: the
        // bottom of the turned page, last line first.
        {"turned duplex page cut", {{longEdge}, {longEdge, 2}}, "73=1",
         {"0 000001 000301", "1 010001 010301", "2 020001 020301", "3 030001 030301",
          "4 040001 040301", "3 010302 010002", "4 000302 000002"},
         "page 2 ended after 2 of 5 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.env["VEXA_STUB_DICT"] = c.dict;
        FilterRun saved = run;
        // Uncompressed, so that every line written is in the file.
        RunResult r = print(c.list, true, CUPS_RASTER_WRITE);
        run = saved;
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(std::vector<std::string>{std::string("ERROR: The raster data of ") + c.error},
                  r.errLines("ERROR:"));
        std::vector<std::string> got;
        for (const std::string& b : bands(r)) {
            std::istringstream fields(b);
            std::string x, y, n, w, bytes, firstPixel, lastPixel;
            fields >> x >> y >> n >> w >> bytes >> firstPixel >> lastPixel;
            got.push_back(y + " " + firstPixel + " " + lastPixel);
        }
        EXPECT_EQ(c.bands, got);
        std::vector<std::string> calls = engineCalls(r);
        EXPECT_EQ(c.list.size(), count(calls, "DOZEndPage 0"));
        EXPECT_EQ(0u, count(calls, "DOZEndPage 1"));
        ASSERT_FALSE(calls.empty());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("DOZEndDoc 0", calls.back());
        EXPECT_TRUE(listDir(dir + "/tmp").empty());
    }
}

TEST_F(FilterProcess, LineBufferThatCannotBeAllocatedFailsThePage)
{
    run.env["VEXA_STUB_FAIL_NEW_SIZE"] = "3003";  // the line buffer of 1001 pixels
    RunResult r = print(pages(2, 1001, 2));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((std::vector<std::string>{"ERROR: No memory for a raster line of 3003 bytes"}),
              r.errLines("ERROR:"));
    EXPECT_TRUE(bands(r).empty());
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "DOZEndPage 1"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 1", calls.back());
    EXPECT_EQ(1u, r.errLines("PAGE:").size());
}

// ---- Cancellation ------------------------------------------------------------------

TEST_F(FilterProcess, SigTermBetweenLinesCancelsBeforeTheNextLine)
{
    // The second state query raises SIGTERM: line 1 is still sent, line 2
    // is not read.
    run.env["VEXA_STUB_SIGTERM_AT"] = "2";
    RunResult r = print(pages(2, 4, 4));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ((std::vector<std::string>{"0 0 1 4 12 000001 000301", "0 1 1 4 12 010001 010301"}),
              bands(r));
    EXPECT_EQ(1u, r.calls("statora CancelJob stop=blank").size());
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "DOZEndPage 1"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 1", calls.back());
    EXPECT_TRUE(r.has("statora EndJob"));
}

TEST_F(FilterProcess, SigTermBreaksAReadBlockedOnAStalledInput)
{
    // One whole page arrives; the writer keeps the input open, so the filter
    // blocks reading the next page header.
    const std::string raster = dir + "/job.ras";
    ASSERT_TRUE(writeRaster(raster, pages(1, 4, 3)));
    const std::string bytes = readFile(raster);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t pid = startFilter(dir, run, fds[0]);
    close(fds[0]);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fds[1], bytes.data(), bytes.size()));

    // Await the end of the page at the engine, then ask the filter to stop.
    auto logged = [&](const std::string& line) {
        for (int i = 0; i < 20000; ++i) {
            for (const auto& l : readLog(dir))
                if (l == line)
                    return true;
            usleep(500);
        }
        return false;
    };
    bool pageEnded = logged("hpec DOZEndPage 0");
    kill(pid, SIGTERM);
    // The filter must end while its input is still open. Should it stay
    // blocked, closing the input releases it and the checks below fail.
    bool ended = false;
    int status = 0;
    for (int i = 0; i < 20000 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(500);
    }
    close(fds[1]);
    RunResult r;
    if (ended) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = readLog(dir);
    } else {
        r = finishFilter(dir, pid);
    }
    EXPECT_TRUE(pageEnded);
    EXPECT_TRUE(ended) << "the filter stayed blocked after SIGTERM";
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(3u, bands(r).size());
    EXPECT_EQ(1u, r.calls("statora CancelJob stop=blank").size());
    std::vector<std::string> calls = engineCalls(r);
    ASSERT_FALSE(calls.empty());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 1", calls.back());
    EXPECT_TRUE(r.has("statora EndJob"));
}

TEST_F(FilterProcess, StatusEngineCancelCancelsWithoutTheStopVariable)
{
    run.env["VEXA_STUB_CANCEL_AT"] = "2";
    // A value the filter inherits is not its own cancel.
    run.env["END_OF_JOB_STOP_IT"] = "inherited";
    RunResult r = print(pages(2, 4, 4));
    // A printer error cancelled the job: it failed.
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(1u, bands(r).size());
    EXPECT_EQ(1u, r.calls("statora CancelJob stop=unset").size());
    EXPECT_TRUE(r.calls("statora CancelJob stop=blank").empty());
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "DOZEndPage 1"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 1", calls.back());
}

// ---- Page turning, mirroring, banners ------------------------------------------

TEST_F(FilterProcess, LongEdgeDuplexTurnsOnlyEvenPagesWhenThePrinterHasADuplexUnit)
{
    cups_page_header2_t h = makeHeader(4, 3);
    h.cupsRowFeed = 2;               // long edge
    h.cupsImagingBBox[1] = 18.0f;    // top 18 pt; the PPD's bottom is 36 pt
    for (bool unit : {true, false}) {
        run.env["VEXA_STUB_DICT"] = unit ? "73=1" : "73=0";
        FilterRun saved = run;
        RunResult r = print(pages(3, h));
        run = saved;
        EXPECT_EQ(0, r.status) << r.err;
        std::vector<std::string> got = bands(r);
        ASSERT_EQ(9u, got.size());
        // Page 1 and 3 in input order; page 2 last line first, mirrored.
        EXPECT_EQ("0 0 1 4 12 000001 000301", got[0]);
        EXPECT_EQ("0 0 1 4 12 000003 000303", got[6]);
        if (unit) {
            EXPECT_EQ("0 0 1 4 12 020302 020002", got[3]);
            EXPECT_EQ("0 2 1 4 12 000302 000002", got[5]);
        } else {
            EXPECT_EQ("0 0 1 4 12 000002 000302", got[3]);
        }
        std::vector<std::string> calls = engineCalls(r);
        EXPECT_EQ(unit ? "SetDuplexType 3" : "SetDuplexType 2", calls[3]);
        // The turned page's top margin is the page's bottom.
        EXPECT_EQ(unit ? 1u : 0u, count(calls, "SetTopMargin 300"));
        EXPECT_EQ(unit ? 2u : 3u, count(calls, "SetTopMargin 150"));
        // Every temporary file is gone.
        EXPECT_TRUE(listDir(dir + "/tmp").empty());
    }
}

TEST_F(FilterProcess, MirroredJobMirrorsEveryLine)
{
    cups_page_header2_t h = makeHeader(3, 2);
    h.cupsRowStep = 2;
    RunResult r = print(pages(1, h));
    EXPECT_EQ((std::vector<std::string>{"0 0 1 3 9 000201 000001", "0 1 1 3 9 010201 010001"}),
              bands(r));
    EXPECT_TRUE(listDir(dir + "/tmp").empty());
}

TEST_F(FilterProcess, BannerJobIsOneEnginePageWithRunningLineNumbers)
{
    cups_page_header2_t h = makeHeader(4, 2);
    h.cupsCompression = 2;
    RunResult r = print(pages(3, h));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(3u, r.errLines("PAGE: ").size());
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "DOZStartPage"));
    EXPECT_EQ(1u, count(calls, "SetPrintableHeight 0"));
    EXPECT_EQ(1u, count(calls, "SetPaperCharacteristics 2"));
    std::vector<std::string> got = bands(r);
    ASSERT_EQ(6u, got.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::to_string(i), got[i].substr(2, got[i].find(' ', 2) - 2));
    EXPECT_EQ("0 5 1 4 12 010003 010303", got[5]);
    EXPECT_EQ(1u, count(calls, "DOZEndPage"));
    EXPECT_EQ("DOZEndPage 0", calls[calls.size() - 2]);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 0", calls.back());
}

TEST_F(FilterProcess, BannerPagesOfOtherHeightsAreReadWhole)
{
    // Every line of every page is sent, numbered on: a page taller than the
    // first is not cut (its rest would be read as the next page header).
    std::vector<Page> list;
    for (unsigned height : {2u, 4u, 1u}) {
        cups_page_header2_t h = makeHeader(4, height);
        h.cupsCompression = 2;
        list.push_back(Page{h});
    }
    RunResult r = print(list);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(r.errLines("ERROR:").empty()) << r.err;
    EXPECT_EQ(3u, r.errLines("PAGE: ").size());
    std::vector<std::string> got = bands(r);
    ASSERT_EQ(7u, got.size()) << r.err;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::to_string(i), got[i].substr(2, got[i].find(' ', 2) - 2));
    EXPECT_EQ("0 5 1 4 12 030002 030302", got[5]);  // line 3 of page 2
    std::vector<std::string> calls = engineCalls(r);
    EXPECT_EQ(1u, count(calls, "DOZStartPage"));
    EXPECT_EQ(1u, count(calls, "DOZEndPage 0"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DOZEndDoc 0", calls.back());
}

TEST_F(FilterProcess, PageThatChangesTheBannerModeIsRefused)
{
    // A banner job is one engine page, any other job one engine page per
    // CUPS page: a later page of the other kind would start a second engine
    // page inside the first, or send lines outside any page.
    for (bool bannerFirst : {true, false}) {
        SCOPED_TRACE(bannerFirst ? "banner job" : "page job");
        std::vector<Page> list = pages(3, 4, 2);
        list[0].header.cupsCompression = bannerFirst ? 2 : 0;
        list[1].header.cupsCompression = bannerFirst ? 0 : 2;
        list[2].header.cupsCompression = bannerFirst ? 2 : 0;
        FilterRun saved = run;
        RunResult r = print(list);
        run = saved;
        EXPECT_EQ(1, r.status);
        EXPECT_EQ((std::vector<std::string>{
                      "ERROR: Invalid raster page header: banner and other pages in one job"}),
                  r.errLines("ERROR:"));
        EXPECT_EQ(2u, bands(r).size());
        std::vector<std::string> calls = engineCalls(r);
        EXPECT_EQ(1u, count(calls, "DOZStartPage"));
        EXPECT_EQ(1u, count(calls, "DOZEndPage"));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("DOZEndDoc 1", calls.back());
    }
}

// ---- Header variants that print as plain RGB ------------------------------------------

TEST_F(FilterProcess, RgbSpacesAndHeadersWithoutCupsPageSizePrintLikeDeviceRgb)
{
    // sRGB and Adobe RGB pixels are three bytes of red, green and blue; a
    // header whose cupsPageSize is 0 still gives the page's width through
    // PageSize. Each prints call for call as the plain RGB page does.
    FilterRun plain = run;
    const RunResult reference = print(pages(2, 4, 2));
    run = plain;
    ASSERT_EQ(0, reference.status) << reference.err;
    ASSERT_EQ(2u, count(engineCalls(reference), "SetPhysicalWidth 5100"));
    struct Case {
        const char* what;
        std::function<void(cups_page_header2_t&)> change;
    } cases[] = {
        {"sRGB", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_SRGB; }},
        {"Adobe RGB", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_ADOBERGB; }},
        {"no cupsPageSize", [](cups_page_header2_t& h) { h.cupsPageSize[0] = h.cupsPageSize[1] = 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cups_page_header2_t h = makeHeader(4, 2);
        c.change(h);
        RunResult r = print(pages(2, h));
        run = plain;
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("PAGE: 1 1\nPAGE: 2 1\n", r.err);
        EXPECT_EQ(engineCalls(reference), engineCalls(r));
        EXPECT_EQ(reference.out, r.out);
    }
}

// ---- Malformed input ----------------------------------------------------------------

TEST_F(FilterProcess, MalformedPageHeadersAreRefusedWithAnError)
{
    struct Case {
        const char* name;
        std::function<void(cups_page_header2_t&)> change;
    } cases[] = {
        {"16 bits per colour", [](cups_page_header2_t& h) { h.cupsBitsPerColor = 16; h.cupsBitsPerPixel = 48; h.cupsBytesPerLine = 6 * h.cupsWidth; }},
        {"CMYK", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_CMYK; }},
        {"banded", [](cups_page_header2_t& h) { h.cupsColorOrder = CUPS_ORDER_BANDED; }},
        {"bytes per line", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 3 * h.cupsWidth + 3; }},
        {"width 1000000", [](cups_page_header2_t& h) { h.cupsWidth = 1000000; h.cupsBytesPerLine = 3000000; }},
        {"resolution 0", [](cups_page_header2_t& h) { h.HWResolution[1] = 0; }},
        {"height 0x0FFFFFFF", [](cups_page_header2_t& h) { h.cupsHeight = 0x0FFFFFFF; }},
        {"height 0", [](cups_page_header2_t& h) { h.cupsHeight = 0; }},
        {"width 0", [](cups_page_header2_t& h) { h.cupsWidth = 0; h.cupsBytesPerLine = 0; }},
    };
    for (const Case& c : cases) {
        for (int badPage : {1, 2}) {
            std::vector<Page> list = pages(2, 4, 2);
            c.change(list[static_cast<size_t>(badPage - 1)].header);
            list[static_cast<size_t>(badPage - 1)].lines = 0;
            FilterRun saved = run;
            RunResult r = print(list);
            run = saved;
            SCOPED_TRACE(std::string(c.name) + " on page " + std::to_string(badPage));
            EXPECT_EQ(1, r.status);
            EXPECT_EQ(0, r.signal);
            std::vector<std::string> errors = r.errLines("ERROR: Invalid raster page header: ");
            EXPECT_EQ(1u, errors.size()) << r.err;
            EXPECT_EQ(badPage == 1 ? 0u : 2u, bands(r).size());
            std::vector<std::string> calls = engineCalls(r);
            ASSERT_FALSE(calls.empty());
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ("DOZEndDoc 1", calls.back());
            EXPECT_TRUE(r.has("statora EndJob"));
        }
    }
}

TEST_F(FilterProcess, CutAndTrailingGarbageNeverCrash)
{
    const std::string raster = dir + "/job.ras";
    ASSERT_TRUE(writeRaster(raster, pages(2, 16, 20)));
    const std::string whole = readFile(raster);
    std::string garbage;
    for (int i = 0; i < 3000; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    std::vector<std::string> inputs = {
        whole.substr(0, whole.size() / 2),      // cut in the middle of a page
        whole.substr(0, whole.size() - 5),      // cut in the last line
        whole.substr(0, 2000),                  // cut in the first header
        whole + garbage,                        // garbage after the last page
        whole + "RaS2" + garbage,               // a bogus header after the last page
        garbage,                                // no raster at all
        "",                                     // empty input
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        writeFile(raster, inputs[i]);
        FilterRun saved = run;
        RunResult r = runOn(raster, i % 2 == 0);
        run = saved;
        SCOPED_TRACE("input " + std::to_string(i));
        // None of them printed whole: each is reported once and fails.
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_EQ(0, r.signal);
        EXPECT_TRUE(r.has("statora EndJob"));
        EXPECT_LE(bands(r).size(), 40u);
        EXPECT_EQ(1u, r.errLines("ERROR:").size()) << r.err;
        if (i < 3) {
            EXPECT_EQ(1u, r.errLines("ERROR: The raster data of page ").size()) << r.err;
        }
        if (i == 3 || i == 4) {
            // Both pages print whole; what follows them is reported.
            EXPECT_EQ(40u, bands(r).size()) << r.err;
        }
    }
}

}  // namespace
