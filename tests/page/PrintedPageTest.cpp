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
// second page turned), draft, glossy colour only, glossy five-ink photo,
// coated 2400 dpi, on Letter and A4; raster mode with the staged filter. In
// swath mode the swaths are checked against the raster-mode job's dots, in
// every mode the PPD reaches on plain and coated paper, edge to edge too.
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
#include <map>
#include <sys/stat.h>

namespace {

using namespace pagecheck;

struct Case {
    const char* name;
    chart::RasterSettings raster;
    bool photo;                 // a photo cartridge in the second slot
    InkSet inks;
    uint32_t scaleX, scaleY;    // page dots per chart pixel (the mode's resolutions over 600 dpi)
    uint32_t width, height;     // the chart
};

chart::RasterSettings Settings(const char* size, uint32_t quality, bool grey = false, bool mirror = false,
                               bool duplex = false, uint32_t media = 0, uint32_t dpi = 600)
{
    chart::RasterSettings s;
    s.media = media;
    s.dpi = dpi;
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
    {"RasterColourNormal", Settings("Letter", 2), false, InkSet::Colour, 2, 2, 344, 288},
    {"RasterColourBest", Settings("A4", 4), false, InkSet::Colour, 2, 2, 360, 304},
    {"RasterPhotoNormal", Settings("Letter", 2), true, InkSet::Photo, 2, 2, 344, 288},
    {"RasterPhotoBest", Settings("A4", 4), true, InkSet::Photo, 2, 2, 344, 288},
    {"RasterGreyscale", Settings("Letter", 2, true), false, InkSet::Black, 1, 2, 344, 288},
    {"RasterBlackOnlyBest", Settings("A4", 4, true), false, InkSet::Black, 2, 2, 344, 288},
    {"RasterMirror", Settings("Letter", 2, false, true), false, InkSet::Colour, 2, 2, 344, 288},
    {"RasterDuplex", Settings("A4", 2, false, false, true), false, InkSet::Colour, 2, 2, 344, 288},
    {"RasterDraft", Settings("Letter", 0, false, false, false, 1, 300), false, InkSet::Colour, 1, 2, 344, 288},
    {"RasterGlossyColour", Settings("Letter", 2, false, false, false, 3), false, InkSet::ColourOnly, 4, 4, 344, 288},
    {"RasterGlossyPhotoBest", Settings("A4", 4, false, false, false, 3), true, InkSet::FiveInk, 2, 4, 344, 288},
    {"RasterCoatedColourBest", Settings("Letter", 4, false, false, false, 2), false, InkSet::Colour, 4, 2, 344, 288},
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

// One job of the chart against the emulator: the pages as the printer read
// them (with their canvases) and the filter's standard error.
struct Printed {
    int status = -1;
    std::string err;
    emu::PrintDataReport report;
    std::string printerReport;
};

Printed Print(const std::string& filter, const std::string& raster, bool photo, const std::string& dir,
              uint32_t cell = 2)
{
    Printed out;
    emu::PrinterEmulator printer;
    std::string error;
    if (photo && !printer.loadScript("set slot1 0x70\n", &error)) {
        ADD_FAILURE() << error;
        return out;
    }
    emu::PictureOptions pictures;
    pictures.enabled = true;
    pictures.cell = cell;
    pictures.keep = true;
    printer.setPictures(pictures);

    std::vector<std::string> env = {"PPD=" PAGE_TEST_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=", "LD_PRELOAD=" PAGE_SEAMS};
#ifdef PAGE_SANITIZED
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    const std::string errPath = dir + "/stderr";
    emu::DriverProcess process;
    if (!emu::SpawnDriver({filter, "7", "user", "title", "1", "", raster}, env, &process, &error, errPath)) {
        ADD_FAILURE() << error;
        return out;
    }
    out.status = ServeDriver(printer, process, 0, std::chrono::seconds(300));
    out.err = filtertest::readFile(errPath);
    out.report = printer.printDataReport();
    out.printerReport = printer.report();
    return out;
}

// The job came out whole: no error, every page read and ended.
void ExpectWhole(const Printed& p, uint32_t pages)
{
    EXPECT_EQ(0, p.status) << p.err;
    EXPECT_EQ(std::string::npos, p.err.find("ERROR:")) << p.err;
    EXPECT_EQ(0u, p.report.errors) << p.report.firstError;
    EXPECT_EQ(pages, p.report.pages.size()) << p.printerReport;
    EXPECT_EQ(pages, p.report.pagesEnded) << p.printerReport;
}

// The chart checks on a printed page. A mirrored job prints every page
// turned left to right; the second side of a long-edge duplex sheet is
// turned by 180 degrees.
void ExpectChart(const emu::PageCanvas& page, const chart::Chart& chart, const chart::RasterSettings& raster,
                 size_t number, uint32_t scaleX, uint32_t scaleY, InkSet inks)
{
    Placement at;
    at.chartWidth = chart.width;
    at.chartHeight = chart.height;
    at.scaleX = scaleX;
    at.scaleY = scaleY;
    const bool turned = raster.duplex && number % 2 == 0;
    at.mirrorX = raster.mirror != turned;
    at.flipY = turned;
    const std::vector<std::string> faults = CheckChart(page, chart, at, inks);
    std::string all;
    for (const std::string& f : faults)
        all += "  " + f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

TEST_P(PrintedPage, TheChartLandsAsPrinted)
{
    const Case& c = GetParam();
    const chart::Chart chart = chart::MakeChart(c.width, c.height);
    const std::string raster = dir + "/chart.ras";
    std::string error;
    ASSERT_TRUE(chart::WriteChartRaster(raster, chart, c.raster, &error)) << error;
    const Printed printed = Print(filter, raster, c.photo, dir);
    ExpectWhole(printed, c.raster.pages);
    ASSERT_EQ(c.raster.pages, printed.report.pages.size());

    const char* previews = std::getenv("PAGE_TEST_PREVIEWS");
    for (const emu::PageReport& page : printed.report.pages) {
        SCOPED_TRACE("page " + std::to_string(page.number));
        EXPECT_TRUE(page.raster);
        ASSERT_TRUE(page.canvas);
        if (previews) {
            const std::string path = std::string(previews) + "/" + c.name + "-" + std::to_string(page.number) + ".png";
            EXPECT_TRUE(emu::WritePagePng(*page.canvas, path, 1200, &error)) << error;
        }
        ExpectChart(*page.canvas, chart, c.raster, page.number, c.scaleX, c.scaleY, c.inks);
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, PrintedPage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Swath mode: the chart through a filter whose engine configuration builds
// swaths. The emulator lays every swath on paper from the paper moves, print
// positions and its heads' nozzle geometry (docs/emulator.md). What the
// printer gets is checked against the raster-mode job of the same chart:
// per page and ink, the swaths carry exactly the raster page's dots (each
// halftoned dot printed once, none lost, none in the wrong ink); the inks the
// emulator places exactly lie dot for dot where the raster page has them; and
// where every ink is placed, the page passes the chart checks like a raster
// page.
// How the swaths' dots relate to the raster page's (docs/emulator.md, "Swath
// pages against raster pages"): the same dots in every ink, except where the
// mode's swath building changes them by design.
enum class Dots {
    Same,       // every ink the raster page's count
    Fewer,      // measured, not yet traced (glossy landscape edge to edge, glossy draft with
                // the photo cartridge): every ink at most the raster page's, at least 98 % of it
    EdgeBottom, // edge to edge, black head of four passes and more (48, 50, 66): at the
                // bottom of the page the nozzle range shrinks while the paper still advances
                // by the normal step, and a few lines there get fewer passes than their
                // shingle masks; every ink at most the raster page's, at least 98 % of it
    Composite,  // draft colour (126): black ORed into cyan, magenta and yellow where all
                // three have data on the line, black lines printed twice (300 x 1200)
    Doubled,    // draft black only (122): every black line printed twice (300 x 1200)
    EdgeOnePass,// edge to edge in a one-pass draft mode: the top of the page crossed with
                // the edge-to-edge nozzle range and the whole advance leaves lines unprinted;
                // no ink more than the mode prints without edge to edge (black doubled,
                // composite black in colour), the page at least half the raster page's dots
};

struct SwathCase {
    const char* name;
    chart::RasterSettings raster;
    bool photo;
    InkSet inks;
    uint32_t scaleX, scaleY;
    bool chart;                 // every ink placed: the chart checks apply
    std::vector<int> exact;     // inks that must equal the raster page's dot for dot
    Dots dots = Dots::Same;
    uint32_t chartHeight = 288; // edge to edge: a page longer than the edge zones
    uint32_t chartWidth = 344;  // wider than high: a landscape page
};

// Edge to edge the top and bottom of the page are crossed in zones of their
// own (the first about 264 lines at 1200 lines per inch, the last 720): a
// chart of 900 rows (1800 lines) leaves a middle between them, and so does a
// landscape chart of 600 rows and 960 columns.
const uint32_t kTall = 900;
const uint32_t kWideHeight = 600, kWide = 960;

chart::RasterSettings Borderless(chart::RasterSettings s)
{
    s.borderless = true;
    return s;
}

void PrintTo(const SwathCase& c, std::ostream* os) { *os << c.name; }

const std::vector<int> kCmy = {CYAN, MAGENTA, YELLOW};
const std::vector<int> kCmyk = {CYAN, MAGENTA, YELLOW, BLACK};
const std::vector<int> kPhotoInks = {CYAN, MAGENTA, YELLOW, LIGHT_CYAN, LIGHT_MAGENTA, PHOTO_BLACK};

// The colour and photo heads at 1200 dpi across are placed dot for dot, and
// so is the black head where each of its columns carries whole lines (colour
// normal: black at 600 dpi). The 1200 x 2400 five-ink mode's swaths lie
// within a few dots. Where the black head's columns share a line and in the
// modes that interleave two column planes at 2400 dpi the swaths are not
// placed (docs/emulator.md): those cases check the dots only.
const SwathCase kSwathCases[] = {
    {"SwathColourNormal", Settings("Letter", 2), false, InkSet::Colour, 2, 2, true, kCmyk},
    {"SwathColourBest", Settings("A4", 4), false, InkSet::Colour, 2, 2, false, kCmy},
    {"SwathPhotoNormal", Settings("Letter", 2), true, InkSet::Photo, 2, 2, true, kPhotoInks},
    {"SwathGreyscale", Settings("Letter", 2, true), false, InkSet::Black, 1, 2, false, {}},
    {"SwathMirrorDuplex", Settings("A4", 2, false, true, true), false, InkSet::Colour, 2, 2, true, kCmyk},
    {"SwathGlossyPhotoBest", Settings("A4", 4, false, false, false, 3), true, InkSet::FiveInk, 2, 4, true, {}},
    {"SwathGlossyColour", Settings("Letter", 2, false, false, false, 3), false, InkSet::ColourOnly, 4, 4, false, {}},
    {"SwathPhotoBest", Settings("A4", 4), true, InkSet::Photo, 2, 2, true, kPhotoInks},
    {"SwathBlackOnlyBest", Settings("A4", 4, true), false, InkSet::Black, 2, 2, false, {}},
    {"SwathCoatedColourBest", Settings("Letter", 4, false, false, false, 2), false, InkSet::Colour, 4, 2, false, {}},
    // Every other mode the PPD's resolutions, qualities and colour models
    // reach on plain and coated media, and edge to edge.
    {"SwathCoatedColourNormal", Settings("Letter", 2, false, false, false, 2), false, InkSet::Colour, 2, 2, false, kCmy},
    {"SwathCoatedPhotoBest", Settings("A4", 4, false, false, false, 2), true, InkSet::Photo, 2, 4, false, {}},
    {"SwathDraft", Settings("Letter", 0, false, false, false, 1, 300), false, InkSet::Colour, 1, 2, false, {},
     Dots::Composite},
    {"SwathDraftGreyscale", Settings("Letter", 0, true, false, false, 1, 300), false, InkSet::Black, 1, 2, false, {},
     Dots::Doubled},
    {"SwathDraftPhoto", Settings("Letter", 0, false, false, false, 1, 300), true, InkSet::Photo, 1, 2, false, {}},
    {"SwathGlossyDraftPhoto", Settings("Letter", 0, false, false, false, 3, 300), true, InkSet::Photo, 1, 2, false,
     {}, Dots::Fewer},
    {"SwathBorderlessDraft", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), false, InkSet::Colour, 1,
     2, false, {}, Dots::EdgeOnePass},
    {"SwathBorderlessDraftGreyscale", Borderless(Settings("Letter", 0, true, false, false, 1, 300)), false,
     InkSet::Black, 1, 2, false, {}, Dots::EdgeOnePass},
    {"SwathBorderlessDraftPhoto", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), true,
     InkSet::Photo, 1, 2, false, {}, Dots::EdgeOnePass},
    {"SwathBorderlessColourNormal", Borderless(Settings("Letter", 2)), false, InkSet::Colour, 2, 2, false, kCmyk,
     Dots::Same, kTall},
    {"SwathBorderlessColourBest", Borderless(Settings("A4", 4)), false, InkSet::Colour, 2, 2, false, kCmy, Dots::Same,
     kTall},
    {"SwathBorderlessPhotoNormal", Borderless(Settings("Letter", 2)), true, InkSet::Photo, 2, 2, false, kPhotoInks,
     Dots::Same, kTall},
    {"SwathBorderlessPhotoBest", Borderless(Settings("A4", 4)), true, InkSet::Photo, 2, 2, false, kPhotoInks,
     Dots::Same, kTall},
    {"SwathBorderlessGreyscale", Borderless(Settings("Letter", 2, true)), false, InkSet::Black, 1, 2, false, {},
     Dots::Same, kTall},
    {"SwathBorderlessBlackOnlyBest", Borderless(Settings("A4", 4, true)), false, InkSet::Black, 2, 2, false, {},
     Dots::EdgeBottom, kTall},
    {"SwathBorderlessCoatedColourNormal", Borderless(Settings("Letter", 2, false, false, false, 2)), false,
     InkSet::Colour, 2, 2, false, kCmy, Dots::EdgeBottom, kTall},
    {"SwathBorderlessCoatedColourBest", Borderless(Settings("Letter", 4, false, false, false, 2)), false,
     InkSet::Colour, 4, 2, false, {}, Dots::EdgeBottom, kTall},
    {"SwathBorderlessCoatedPhotoNormal", Borderless(Settings("A4", 2, false, false, false, 2)), true, InkSet::Photo,
     2, 2, false, kPhotoInks, Dots::Same, kTall},
    {"SwathBorderlessCoatedPhotoBest", Borderless(Settings("A4", 4, false, false, false, 2)), true, InkSet::Photo,
     2, 4, false, {}, Dots::Same, kTall},
    // Glossy edge to edge: a portrait page is enlarged over the overspray, a
    // landscape one is printed as it comes (it printed blank). The landscape
    // swaths carry about 1 % fewer colour dots (docs/emulator.md).
    {"SwathBorderlessGlossyColour", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Same, kTall},
    {"SwathBorderlessGlossyColourWide", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Fewer, kWideHeight, kWide},
    {"SwathBorderlessGlossyPhotoBest", Borderless(Settings("A4", 4, false, false, false, 3)), true, InkSet::FiveInk,
     2, 4, false, {}, Dots::Same, kTall},
    {"SwathBorderlessGlossyPhotoBestWide", Borderless(Settings("A4", 4, false, false, false, 3)), true,
     InkSet::FiveInk, 2, 4, false, {}, Dots::Fewer, kWideHeight, kWide},
};

// The swath page's dots per ink against the raster page's, as the case's
// relation says.
void ExpectDots(const SwathCase& c, const std::map<int, uint64_t>& raster, const std::map<int, uint64_t>& swath,
                const std::string& lines)
{
    auto of = [](const std::map<int, uint64_t>& m, int ink) {
        const auto it = m.find(ink);
        return it == m.end() ? uint64_t(0) : it->second;
    };
    switch (c.dots) {
    case Dots::Same:
        EXPECT_EQ(raster, swath) << lines;
        return;
    case Dots::EdgeBottom:
    case Dots::Fewer:
        for (int ink : {CYAN, MAGENTA, YELLOW, BLACK, LIGHT_CYAN, LIGHT_MAGENTA, PHOTO_BLACK}) {
            SCOPED_TRACE(InkName(ink));
            EXPECT_LE(of(swath, ink), of(raster, ink)) << lines;
            EXPECT_GE(of(swath, ink) * 100, of(raster, ink) * 98) << lines;
        }
        EXPECT_EQ(raster.size(), swath.size()) << lines;
        return;
    case Dots::Composite:
        // Black moves into the colours where the three have data, and what
        // stays black prints on 1200 lines from 600.
        EXPECT_GT(of(swath, BLACK), 0u) << lines;
        EXPECT_LE(of(swath, BLACK), 2 * of(raster, BLACK)) << lines;
        for (int ink : {CYAN, MAGENTA, YELLOW}) {
            SCOPED_TRACE(InkName(ink));
            EXPECT_GE(of(swath, ink), of(raster, ink)) << lines;
            EXPECT_LE(of(swath, ink), of(raster, ink) + of(raster, BLACK)) << lines;
        }
        return;
    case Dots::EdgeOnePass: {
        const bool black = !c.photo;                    // the black head at 300 x 1200: lines twice
        const bool composite = black && !c.raster.grey; // colour and black: composite black
        uint64_t rasterAll = 0, swathAll = 0;
        for (int ink : {CYAN, MAGENTA, YELLOW, BLACK, LIGHT_CYAN, LIGHT_MAGENTA, PHOTO_BLACK}) {
            SCOPED_TRACE(InkName(ink));
            uint64_t most = of(raster, ink);
            if (ink == BLACK && black)
                most *= 2;
            if (composite && (ink == CYAN || ink == MAGENTA || ink == YELLOW))
                most += of(raster, BLACK);
            EXPECT_LE(of(swath, ink), most) << lines;
            rasterAll += of(raster, ink);
            swathAll += of(swath, ink);
        }
        EXPECT_GE(2 * swathAll, rasterAll) << lines;
        return;
    }
    case Dots::Doubled:
        EXPECT_EQ(2 * of(raster, BLACK), of(swath, BLACK)) << lines;
        EXPECT_EQ(1u, swath.size()) << lines;
        return;
    }
}

class SwathPage : public ::testing::TestWithParam<SwathCase> {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        for (const std::string& lib : {std::string(PAGE_STAGE) + "/usr/lib/", std::string(PAGE_SWATH_ROOT) + "/usr/lib/"})
            for (const char* plugin : {"libvexahpeh.so", "libvexahpep.so"})
                if (!Exists(lib + plugin))
                    GTEST_SKIP() << "the printer-family plug-in " << lib << plugin << " is not staged";
        if (!Exists(PAGE_SWATH_FILTER))
            GTEST_SKIP() << "the swath-mode filter " << PAGE_SWATH_FILTER << " is not built (tests/regress)";
        dir = filtertest::makeTempDir();
    }
    void TearDown() override
    {
        if (!dir.empty())
            filtertest::removeTree(dir);
    }
    std::string dir;
};

// The inks a page holds dots of.
std::map<int, uint64_t> Inked(const emu::PageReport& page)
{
    std::map<int, uint64_t> inked;
    for (const auto& d : page.dots)
        if (d.second)
            inked.insert(d);
    return inked;
}

// Cells of one page dot: the planes compare dot for dot.
TEST_P(SwathPage, TheSwathsCarryEveryDotOfTheRasterPage)
{
    const SwathCase& c = GetParam();
    const chart::Chart chart = chart::MakeChart(c.chartWidth, c.chartHeight);
    const std::string raster = dir + "/chart.ras";
    std::string error;
    ASSERT_TRUE(chart::WriteChartRaster(raster, chart, c.raster, &error)) << error;
    const Printed swath = Print(PAGE_SWATH_FILTER, raster, c.photo, dir, 1);
    const Printed rows = Print(PAGE_STAGE_FILTER, raster, c.photo, dir, 1);
    ExpectWhole(swath, c.raster.pages);
    ExpectWhole(rows, c.raster.pages);
    ASSERT_EQ(c.raster.pages, swath.report.pages.size());
    ASSERT_EQ(c.raster.pages, rows.report.pages.size());
    const char* previews = std::getenv("PAGE_TEST_PREVIEWS");
    for (size_t i = 0; i < c.raster.pages; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const emu::PageReport& s = swath.report.pages[i];
        const emu::PageReport& r = rows.report.pages[i];
        EXPECT_FALSE(s.raster);
        EXPECT_TRUE(r.raster);
        EXPECT_GT(s.swaths, 0u);
        EXPECT_FALSE(Inked(r).empty());
        ExpectDots(c, Inked(r), Inked(s),
                   "raster:\n" + emu::PrintDataDecoder::Lines(rows.report) + "swath:\n" +
                       emu::PrintDataDecoder::Lines(swath.report));
        ASSERT_TRUE(s.canvas);
        ASSERT_TRUE(r.canvas);
        if (previews) {
            const std::string path = std::string(previews) + "/" + c.name + "-" + std::to_string(i + 1) + ".png";
            EXPECT_TRUE(emu::WritePagePng(*s.canvas, path, 1200, &error)) << error;
        }
        const emu::PageCanvas& sp = *s.canvas;
        const emu::PageCanvas& rp = *r.canvas;
        // Where inks are placed, the swath page is the raster page's size.
        if (c.chart || !c.exact.empty()) {
            EXPECT_EQ(rp.width(), sp.width());
            EXPECT_EQ(rp.height(), sp.height());
        }
        for (int ink : c.exact) {
            SCOPED_TRACE(InkName(ink));
            EXPECT_EQ(rp.total(ink), sp.total(ink));
            EXPECT_EQ(0u, sp.outside(ink));
            uint64_t differ = 0, first = UINT64_MAX;
            for (uint32_t row = 0; row < std::min(rp.rows(), sp.rows()); ++row)
                for (uint32_t col = 0; col < std::min(rp.columns(), sp.columns()); ++col)
                    if (rp.at(ink, col, row) != sp.at(ink, col, row)) {
                        ++differ;
                        first = std::min<uint64_t>(first, uint64_t(row) * 100000 + col);
                    }
            EXPECT_EQ(0u, differ) << "first at row " << first / 100000 << " column " << first % 100000;
        }
        if (!c.chart)
            continue;
        ExpectChart(sp, chart, c.raster, s.number, c.scaleX, c.scaleY, c.inks);
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, SwathPage, ::testing::ValuesIn(kSwathCases),
                         [](const ::testing::TestParamInfo<SwathCase>& info) { return std::string(info.param.name); });

} // namespace


