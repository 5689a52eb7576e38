// The printed page: the test chart printed by the whole driver (the filter
// as CUPS starts it, the real engine and printer-family plug-ins) against
// the printer emulator, which lays every page's dots out as the printer
// would put them on paper. Each case checks from the reconstructed page that
// every patch of the chart landed where the chart put it (every ink plane at
// the same place), that each patch holds the inks its colour needs and none
// it does not, that the ramps get darker step by step, that the text-like
// detail is there in black, and that nothing lies outside the page.
//
// Cases: colour normal and best, photo six-ink (a photo cartridge in the
// second slot), greyscale and black only, mirrored, long-edge duplex (the
// second page turned), on Letter and A4; raster mode with the staged filter.
//
// PAGE_TEST_PREVIEWS=DIR writes a PNG of every printed page into DIR.
#include "FilterTestSupport.h"
#include "PageCanvas.h"
#include "PageChecks.h"
#include "PrinterEmulator.h"
#include "ServeDriver.h"
#include "TestChart.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace {

using namespace pagecheck;

struct Case {
    const char* name;
    bool swath;
    chart::RasterSettings raster;
    bool photo;                 // a photo cartridge in the second slot
    InkSet inks;
    uint32_t scaleX, scaleY;    // page dots per chart pixel (the mode's resolutions over 600 dpi)
    uint32_t width, height;     // the chart
};

chart::RasterSettings Settings(const char* size, uint32_t quality, bool grey = false, bool mirror = false,
                               bool duplex = false)
{
    chart::RasterSettings s;
    s.pageSize = size;
    s.quality = quality;
    s.grey = grey;
    s.mirror = mirror;
    s.duplex = duplex;
    s.pages = duplex ? 2 : 1;
    return s;
}

const Case kCases[] = {
    // Raster mode.
    {"RasterColourNormal", false, Settings("Letter", 2), false, InkSet::Colour, 2, 2, 344, 288},
    {"RasterColourBest", false, Settings("A4", 4), false, InkSet::Colour, 2, 2, 360, 304},
    {"RasterPhotoNormal", false, Settings("Letter", 2), true, InkSet::Photo, 2, 2, 344, 288},
    {"RasterPhotoBest", false, Settings("A4", 4), true, InkSet::Photo, 2, 2, 344, 288},
    {"RasterGreyscale", false, Settings("Letter", 2, true), false, InkSet::Black, 1, 2, 344, 288},
    {"RasterBlackOnlyBest", false, Settings("A4", 4, true), false, InkSet::Black, 2, 2, 344, 288},
    {"RasterMirror", false, Settings("Letter", 2, false, true), false, InkSet::Colour, 2, 2, 344, 288},
    {"RasterDuplex", false, Settings("A4", 2, false, false, true), false, InkSet::Colour, 2, 2, 344, 288},
};

// Test names carry the case's name; gtest prints a case by it too.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class PrintedPage : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        filter = PAGE_STAGE_FILTER;
        const std::string lib = std::string(PAGE_STAGE) + "/usr/lib/";
        for (const char* plugin : {"libvexahpeh.so", "libvexahpep.so"})
            if (!Exists(lib + plugin))
                GTEST_SKIP() << "the printer-family plug-in " << lib << plugin << " is not staged";
        dir = filtertest::makeTempDir();
    }
    void TearDown() override
    {
        if (!dir.empty())
            filtertest::removeTree(dir);
    }

    std::string filter, dir;
};

TEST_P(PrintedPage, TheChartLandsAsPrinted)
{
    const Case& c = GetParam();
    const chart::Chart chart = chart::MakeChart(c.width, c.height);
    const std::string raster = dir + "/chart.ras";
    std::string error;
    ASSERT_TRUE(chart::WriteChartRaster(raster, chart, c.raster, &error)) << error;

    emu::PrinterEmulator printer;
    if (c.photo) {
        ASSERT_TRUE(printer.loadScript("set slot1 0x70\n", &error)) << error;
    }
    emu::PictureOptions pictures;
    pictures.enabled = true;
    pictures.cell = 2;
    pictures.keep = true;
    printer.setPictures(pictures);

    std::vector<std::string> env = {"PPD=" PAGE_TEST_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=", "LD_PRELOAD=" PAGE_SEAMS};
#ifdef PAGE_SANITIZED
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    const std::string errPath = dir + "/stderr";
    emu::DriverProcess process;
    ASSERT_TRUE(emu::SpawnDriver({filter, "7", "user", "title", "1", "", raster}, env, &process, &error, errPath))
        << error;
    const int status = ServeDriver(printer, process, 0, std::chrono::seconds(300));
    const std::string err = filtertest::readFile(errPath);
    const emu::PrintDataReport report = printer.printDataReport();
    ASSERT_EQ(0, status) << err;
    EXPECT_EQ(std::string::npos, err.find("ERROR:")) << err;
    EXPECT_EQ(0u, report.errors) << report.firstError;
    ASSERT_EQ(c.raster.pages, report.pages.size()) << printer.report();
    EXPECT_EQ(c.raster.pages, report.pagesEnded) << printer.report();

    const char* previews = std::getenv("PAGE_TEST_PREVIEWS");
    for (const emu::PageReport& page : report.pages) {
        SCOPED_TRACE("page " + std::to_string(page.number));
        EXPECT_EQ(!c.swath, page.raster);
        ASSERT_TRUE(page.canvas);
        if (previews) {
            const std::string path = std::string(previews) + "/" + c.name + "-" + std::to_string(page.number) + ".png";
            EXPECT_TRUE(emu::WritePagePng(*page.canvas, path, 1200, &error)) << error;
        }
        Placement at;
        at.chartWidth = chart.width;
        at.chartHeight = chart.height;
        at.scaleX = c.scaleX;
        at.scaleY = c.scaleY;
        // A mirrored job prints every page turned left to right; the second
        // side of a long-edge duplex sheet is turned by 180 degrees.
        const bool turned = c.raster.duplex && page.number % 2 == 0;
        at.mirrorX = c.raster.mirror != turned;
        at.flipY = turned;
        const std::vector<std::string> faults = CheckChart(*page.canvas, chart, at, c.inks);
        std::string all;
        for (const std::string& f : faults)
            all += "  " + f + "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, PrintedPage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
