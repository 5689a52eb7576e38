// The print-stream regression set: every case runs the whole driver (the
// filter with the real service libraries, engine and printer-family
// plug-ins) on a generated raster against the printer emulator, and compares
// the SHA-256 and length of the print data the printer reassembled with the
// value recorded in print-stream.txt. Speed work must leave every hash as it
// is; a change that alters printed bytes on purpose updates exactly the
// cases it must (tests/regress/update-print-stream) and says why.
//
// Each case also checks that the job went through cleanly (exit 0, no
// ERROR: line, every page decodes and ends, the job ends), so a recorded
// hash is always the hash of a sound stream.
#include "PrinterEmulator.h"
// ctest gives each case of this program 600 s (tests/regress/CMakeLists.txt).
#define VEXA_TEST_RUNNER_TIMEOUT_S 600
#include "ServeDriver.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    std::string name, raster, variant, state, options;
    std::string bytes, sha256;  // recorded
    unsigned line = 0;          // in the table
};

// Test names show the case's name.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Printer states: the emulator script that puts the cartridges in.
struct State {
    const char* name;
    const char* script;
};
const State kStates[] = {
    {"colour+black", ""},
    {"colour+photo", "set slot1 0x70\nset capacity-photo 1000\nset ink4 100\nset ink5 100\nset ink6 100\n"},
};

// Filters: the staged one (raster mode, the shipped engine configuration)
// and those of the regression roots (the engine builds swaths; the command
// writer sends whole rows).
struct Variant {
    const char* name;
    const char* filter;
};
const Variant kVariants[] = {
    {"raster", PRINT_STREAM_RASTER_FILTER},
    {"swath", PRINT_STREAM_SWATH_FILTER},
    {"rows", PRINT_STREAM_ROWS_FILTER},
};

std::vector<Case> LoadCases()
{
    std::vector<Case> cases;
    std::ifstream in(PRINT_STREAM_TABLE);
    std::string text;
    unsigned number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        Case c;
        c.line = number;
        if (!(fields >> c.name >> c.raster >> c.variant >> c.state >> c.options >> c.bytes >> c.sha256))
            c.sha256 = "malformed";
        cases.push_back(c);
    }
    return cases;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Sha256(const std::vector<uint8_t>& data)
{
    unsigned char hash[32];
    if (cupsHashData("sha2-256", data.data(), data.size(), hash, sizeof hash) != 32)
        return "unavailable";
    char text[65];
    return cupsHashString(hash, sizeof hash, text, sizeof text);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The report's lines about the pages the printer read.
std::string Tail(const std::string& report)
{
    const size_t at = report.rfind("\npages ");
    return at == std::string::npos ? report : report.substr(at + 1);
}

class PrintStreamRegression : public ::testing::TestWithParam<Case> {};

TEST_P(PrintStreamRegression, PrintDataIsUnchanged)
{
    const Case& c = GetParam();
    ASSERT_NE("malformed", c.sha256) << PRINT_STREAM_TABLE << ":" << c.line
                                     << ": want: case raster variant state options bytes sha256";
    const State* state = nullptr;
    for (const State& s : kStates)
        if (c.state == s.name)
            state = &s;
    ASSERT_NE(nullptr, state) << "unknown printer state " << c.state;
    const Variant* variant = nullptr;
    for (const Variant& v : kVariants)
        if (c.variant == v.name)
            variant = &v;
    ASSERT_NE(nullptr, variant) << "unknown variant " << c.variant;
    const std::string raster = std::string(PRINT_STREAM_RASTERS) + "/" + c.raster + ".ras";
    struct stat st;
    ASSERT_EQ(0, stat(raster.c_str(), &st)) << raster << " is missing (built by the print_stream_rasters target)";

    std::signal(SIGPIPE, SIG_IGN);
    char dirTemplate[] = "/tmp/print_stream_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    const std::string errPath = dir + "/stderr";

    emu::PrinterEmulator printer;
    std::string error;
    ASSERT_TRUE(printer.loadScript(state->script, &error)) << error;
    std::vector<std::string> env = {"PPD=" PRINT_STREAM_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=",
                                    "LD_PRELOAD=" PRINT_STREAM_SEAMS};
#ifdef PRINT_STREAM_SANITIZED
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    // Options as CUPS gives them: "name=value" separated by blanks (the
    // table separates them by commas; "-" is none).
    std::string options = c.options == "-" ? "" : c.options;
    for (char& ch : options)
        if (ch == ',')
            ch = ' ';
    emu::DriverProcess process;
    ASSERT_TRUE(emu::SpawnDriver({variant->filter, "1", "user", c.name, "1", options, raster}, env, &process,
                                 &error, errPath))
        << error;
    // A case takes seconds; a driver still running after 240 s (stretched
    // for a sanitizer build, at most 570 s of the case's 600) is killed and
    // fails its case with its line.
    const int status = ServeDriver(printer, process, 0, std::chrono::seconds(240));
    const std::string err = ReadFile(errPath);
    std::remove(errPath.c_str());
    rmdir(dir.c_str());

    const std::vector<uint8_t> data = printer.printData();
    const emu::PrintDataReport decoded = printer.printDataReport();
    const std::string sha = Sha256(data);
    const std::string bytes = std::to_string(data.size());

    std::string errors;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ERROR:", 0) == 0)
            errors += line + "\n";
    EXPECT_EQ(0, status) << err;
    EXPECT_EQ("", errors);
    EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
    EXPECT_EQ(0u, decoded.errors) << decoded.firstError;
    EXPECT_TRUE(decoded.endOfJob) << printer.report();
    EXPECT_FALSE(decoded.pages.empty()) << printer.report();
    EXPECT_EQ(decoded.pages.size(), decoded.pagesEnded) << printer.report();
    // tools/run-thread-tests asks that its cases really ran the halftone
    // element's bands on the worker pool.
    if (std::getenv("PRINT_STREAM_EXPECT_BANDS") != nullptr) {
        EXPECT_NE(std::string::npos, err.find("DEBUG: Halftone: bands of ")) << err;
    }
    // The fast paths the engine says are in force (VEXA_PLAIN), when the
    // run names them: the plain twins really ran.
    if (const char* paths = std::getenv("PRINT_STREAM_EXPECT_FAST_PATHS")) {
        EXPECT_NE(std::string::npos, err.find(std::string("DEBUG: Fast paths: ") + paths + "\n")) << err;
    }

    // The result line of a clean job, for tests/regress/update-print-stream
    // (which records from the fast paths; the plain twins run beside them).
    if (!::testing::Test::HasFailure() && getenv("VEXA_PLAIN") == nullptr) {
        const std::string results = PRINT_STREAM_RESULTS;
        mkdir(results.c_str(), 0755);
        std::ofstream(results + "/" + c.name) << c.name << ' ' << c.raster << ' ' << c.variant << ' ' << c.state
                                              << ' ' << c.options << ' ' << bytes << ' ' << sha << '\n';
    }

    const bool same = sha == c.sha256 && bytes == c.bytes;
    EXPECT_TRUE(same) << "print stream of case " << c.name << " changed (" << PRINT_STREAM_TABLE << ":" << c.line
                      << ")\n  recorded " << c.bytes << " bytes " << c.sha256 << "\n  now      " << bytes
                      << " bytes " << sha << "\n"
                      << "the printer read:\n"
                      << Tail(printer.report()) << "\n"
                      << "If the change is meant, tests/regress/update-print-stream records it.";
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintStreamRegression, ::testing::ValuesIn(LoadCases()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PrintStreamRegression);

}  // namespace
