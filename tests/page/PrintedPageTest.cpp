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
// every mode the PPD reaches on plain and coated paper, edge to edge too,
// and row by row (no line of the page left unprinted), with the swath
// builder's count of dots never sent at 0; a generated photo page
// (vexa-rastergen) inks the page's last columns, which the chart leaves white.
//
// PAGE_TEST_PREVIEWS=DIR writes a PNG of every printed page into DIR.
// PAGE_TEST_DECODE_DELAY=N,MS makes the emulator's decoding of wrapped packet
// N (of every job) take MS ms longer (a busy machine, on purpose): the pages
// must come out the same.
#include "FilterTestSupport.h"
#include "PageCanvas.h"
#include "PageChecks.h"
#include "PageDots.h"
#include "PageJob.h"
#include "PrinterEmulator.h"
#include "ServeDriver.h"
#include "TestChart.h"
#include "UnsentDots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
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

// The emulator's decoding of packet N held MS ms longer (PAGE_TEST_DECODE_DELAY).
void DelayDecoding(emu::PrinterEmulator& printer)
{
    const char* knob = std::getenv("PAGE_TEST_DECODE_DELAY");
    unsigned long packet = 0, ms = 0;
    char comma = 0;
    if (knob == nullptr || std::sscanf(knob, "%lu%c%lu", &packet, &comma, &ms) != 3 || comma != ',')
        return;
    printer.setDecodeHook([packet, ms](size_t arrival) {
        if (arrival == packet)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
}

Printed Print(const std::string& filter, const std::string& raster, bool photo, const std::string& dir,
              uint32_t cell = 2, uint32_t heightDpi = 0,
              const std::function<void(emu::PrinterEmulator&)>& setUp = DelayDecoding)
{
    Printed out;
    emu::PrinterEmulator printer;
    setUp(printer);
    std::string error;
    if (photo && !printer.loadScript("set slot1 0x70\n", &error)) {
        ADD_FAILURE() << error;
        return out;
    }
    emu::PictureOptions pictures;
    pictures.enabled = true;
    pictures.cell = cell;
    pictures.keep = true;
    pictures.heightDpi = heightDpi;
    printer.setPictures(pictures);

    const std::string errPath = dir + "/stderr";
    out.status = pagetest::RunFilterJob(printer, filter, raster, errPath);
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

// The printer reads a packet after it has acknowledged it: decoding that
// falls behind the driver (a large swath on a busy machine) never keeps an
// acknowledgement back. Here the decoding of the job's first packet waits
// until the driver's output has ended, so the whole job is sent and
// acknowledged before anything is decoded; the page comes out whole, with
// no line of a printer that did not answer.
TEST_F(PrintedPage, DecodingBehindTheDriverKeepsNoAcknowledgementBack)
{
    const Case& c = kCases[9];   // glossy colour: 2400 x 2400, many packets
    ASSERT_STREQ("RasterGlossyColour", c.name);
    const chart::Chart chart = chart::MakeChart(c.width, c.height);
    const std::string raster = dir + "/chart.ras";
    std::string error;
    ASSERT_TRUE(chart::WriteChartRaster(raster, chart, c.raster, &error)) << error;
    bool heldToTheEnd = false;
    const Printed printed = Print(filter, raster, c.photo, dir, 2, 0, [&heldToTheEnd](emu::PrinterEmulator& printer) {
        // The hook waits for the input: no backlog may hold the input back.
        printer.setDecodeBacklog(SIZE_MAX);
        printer.setDecodeHook([&printer, &heldToTheEnd](size_t arrival) {
            if (arrival == 1)
                heldToTheEnd = printer.waitForEndOfInput(std::chrono::seconds(120));
        });
    });
    EXPECT_TRUE(heldToTheEnd) << "the driver's output did not end while packet 1 was being decoded";
    EXPECT_EQ(std::string::npos, printed.err.find("No acknowledgement")) << printed.err;
    ExpectWhole(printed, c.raster.pages);
    ASSERT_EQ(c.raster.pages, printed.report.pages.size());
    ASSERT_TRUE(printed.report.pages[0].canvas);
    ExpectChart(*printed.report.pages[0].canvas, chart, c.raster, 1, c.scaleX, c.scaleY, c.inks);
}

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
    Composite,  // draft colour (126): black ORed into cyan, magenta and yellow where all
                // three have data on the line, black lines printed twice (300 x 1200)
    Doubled,    // draft black only (122): every black line printed twice (300 x 1200)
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
    bool rows = true;           // every row of the raster page with dots has dots in the swath page
    const char* photoPage = nullptr; // instead of the chart: vexa-rastergen's photo page (grey page for a greyscale
                                     // case) of this size ("W,H", points)
    bool runs = false;               // with photoPage: the runs page (runs of pure colours, or of black for a
                                     // greyscale case, edge to edge) instead
    // Instead of the chart: a page of width x height pixels, a fine pattern
    // of cyan, magenta and yellow pixels (of black for a greyscale case),
    // white from row white0 up to white1.
    struct Pattern {
        uint32_t width = 0, height = 0, white0 = 0, white1 = 0;
    } pattern = Pattern();
    // The wire does not decide where some swaths print across: the
    // emulator says so on the page and draws none of them (their dots
    // counted as not placed, per page row); the dots it draws lie on the
    // raster page's, and every row holds the raster page's dots per ink.
    bool undecided = false;
};

SwathCase WithPattern(SwathCase c, uint32_t width, uint32_t height, uint32_t white0 = 0, uint32_t white1 = 0)
{
    c.pattern.width = width;
    c.pattern.height = height;
    c.pattern.white0 = white0;
    c.pattern.white1 = white1;
    return c;
}

SwathCase NotDecided(SwathCase c)
{
    c.undecided = true;
    c.rows = false;
    return c;
}

// The page of a case's pattern: every fifth pixel along a slanted line
// inked, one ink per line (cyan, magenta, yellow; black when grey).
chart::Chart PatternPage(const SwathCase& c)
{
    chart::Chart page;
    page.width = c.pattern.width;
    page.height = c.pattern.height;
    page.rgb.assign(size_t(page.width) * page.height * 3, 255);
    for (uint32_t y = 0; y < page.height; ++y) {
        if (y >= c.pattern.white0 && y < c.pattern.white1)
            continue;
        for (uint32_t x = 0; x < page.width; ++x) {
            uint8_t* px = &page.rgb[(size_t(y) * page.width + x) * 3];
            const uint32_t k = (x * 7 + y * 3) % 5;
            if (c.raster.grey && k == 0)
                px[0] = px[1] = px[2] = 0;
            else if (!c.raster.grey && k < 3)
                px[k == 0 ? 2 : k - 1] = 0;
        }
    }
    return page;
}

// Edge to edge the top and bottom of the page are crossed in zones of their
// own: the top zone 264 lines and the bottom zone 360 lines per 600 lines per
// inch (x 2 at 1200 lines, x 4 at 2400). A chart of 900 rows (1800 lines at
// 1200) leaves a middle between them, and so does a landscape chart of 640
// rows and 960 columns in the 2400-line modes (2560 lines against the zones'
// 4 x (264 + 360) = 2496). A chart of 600 rows there (2400 lines) is shorter
// than the two zones together: the whole page is bottom zone.
const uint32_t kTall = 900;
const uint32_t kWideHeight = 640, kWide = 960, kWideShort = 600;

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
// normal: black at 600 dpi), and so are the photo cartridge's 1200 x 2400
// modes on glossy paper (the carriage's sway on right-to-left swaths is
// part of the emulator's picture). Where the black head's columns share a line and in the
// modes that interleave two column planes at 2400 dpi the swaths are not
// placed (docs/emulator.md): those cases check the dots only.
const SwathCase kSwathCases[] = {
    {"SwathColourNormal", Settings("Letter", 2), false, InkSet::Colour, 2, 2, true, kCmyk},
    {"SwathColourBest", Settings("A4", 4), false, InkSet::Colour, 2, 2, false, kCmy},
    {"SwathPhotoNormal", Settings("Letter", 2), true, InkSet::Photo, 2, 2, true, kPhotoInks},
    {"SwathGreyscale", Settings("Letter", 2, true), false, InkSet::Black, 1, 2, false, {}},
    {"SwathMirrorDuplex", Settings("A4", 2, false, true, true), false, InkSet::Colour, 2, 2, true, kCmyk},
    {"SwathGlossyPhotoBest", Settings("A4", 4, false, false, false, 3), true, InkSet::FiveInk, 2, 4, true, kPhotoInks},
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
    {"SwathDraftGreyscale", Settings("Letter", 0, true, false, false, 1, 300), false, InkSet::Black, 1, 2, false, {BLACK},
     Dots::Doubled},
    {"SwathDraftPhoto", Settings("Letter", 0, false, false, false, 1, 300), true, InkSet::Photo, 1, 2, false, {}},
    {"SwathGlossyDraftPhoto", Settings("Letter", 0, false, false, false, 3, 300), true, InkSet::Photo, 1, 2, false,
     {}},
    // The 2400-line modes closing in on the page end (glossy draft with the
    // photo cartridge, glossy colour): the band one head height above the
    // page end gets all its passes.
    {"SwathGlossyDraftPhoto301", Settings("Letter", 0, false, false, false, 3, 300), true, InkSet::Photo, 1, 2,
     false, {}, Dots::Same, 301},
    {"SwathGlossyColourWide", Settings("Letter", 2, false, false, false, 3, 600), false, InkSet::ColourOnly, 4, 4,
     false, {}, Dots::Same, kWideShort, kWide},
    // Photo content up to the right edge of a page whose lines at 2400 dpi
    // are an odd number of bytes (595 points: 4958 pixels, 2479 bytes), read
    // in two interleaved planes: the last byte's columns reach the swaths.
    // The chart's frame leaves its last columns white, and its widths give
    // even lines.
    {"SwathGlossyColourPhoto595", Settings("Letter", 2, false, false, false, 3, 600), false, InkSet::ColourOnly, 4,
     4, false, {}, Dots::Same, 0, 0, true, "595,12"},
    // Photo (or grey) content up to the right edge of pages whose black line
    // at 1200 dpi (2400 in coated colour best) is an odd number of bytes
    // (147 points: 1225 pixels, 307 bytes; 613 at 2400), in every mode that
    // splits the black line by columns into two queues: colour normal and
    // best on coated paper and best on plain paper, greyscale normal on
    // coated and glossy paper, best on plain, coated and glossy paper. Each
    // half of the line holds the line's bytes / 2 rounded up, the last
    // byte's columns included.
    {"SwathColourBestOddLine", Settings("A4", 4, false, false, false, 1), false, InkSet::Colour, 2, 2, false, {},
     Dots::Same, 0, 0, true, "147,40"},
    {"SwathCoatedColourNormalOddLine", Settings("Letter", 2, false, false, false, 2), false, InkSet::Colour, 2, 2,
     false, {}, Dots::Same, 0, 0, true, "147,40"},
    {"SwathCoatedColourBestOddLine", Settings("Letter", 4, false, false, false, 2), false, InkSet::Colour, 4, 2,
     false, {}, Dots::Same, 0, 0, true, "147,40"},
    {"SwathGreyscaleBestOddLine", Settings("A4", 4, true, false, false, 1), false, InkSet::Black, 2, 2, false, {},
     Dots::Same, 0, 0, true, "147,40"},
    {"SwathGreyscaleCoatedNormalOddLine", Settings("Letter", 2, true, false, false, 2), false, InkSet::Black, 2, 2,
     false, {}, Dots::Same, 0, 0, true, "147,40"},
    {"SwathGreyscaleCoatedBestOddLine", Settings("Letter", 4, true, false, false, 2), false, InkSet::Black, 2, 2,
     false, {}, Dots::Same, 0, 0, true, "147,40"},
    {"SwathGreyscaleGlossyNormalOddLine", Settings("Letter", 2, true, false, false, 3), false, InkSet::Black, 2, 2,
     false, {}, Dots::Same, 0, 0, true, "123,40"},
    {"SwathGreyscaleGlossyBestOddLine", Settings("Letter", 4, true, false, false, 3), false, InkSet::Black, 2, 2,
     false, {}, Dots::Same, 0, 0, true, "147,40"},
    // Colour normal on plain paper (colour 1200 dpi across, black 600): runs
    // of pure colours from edge to edge of a page 147 points wide (1225
    // pixels: a colour line of 307 bytes at 1200 dpi, black 154 at 600, where
    // twice the black line is one byte more than the colour line), lines
    // whose inked span ends anywhere. The halftoned line's colour planes lie
    // a colour line apart, as both modes read them; laid out two black lines
    // apart they were read one, two and three bytes early (magenta, yellow,
    // black), misplaced in both modes, and the swaths lost the dots the
    // shift moved past each line's inked span. Placed dot for dot.
    {"SwathColourNormalOddLine", Settings("Letter", 2), false, InkSet::Colour, 2, 2, false, kCmyk, Dots::Same, 0,
     0, true, "147,24", true},
    // Greyscale best on glossy paper (79, 16 passes): the black head at 4800
    // dpi across prints the split 1200-dpi line in pairs of dots, column 0's
    // lower nozzles one data column further than its upper ones; runs of
    // black edge to edge of a page 147 points wide, placed dot for dot (each
    // 1200-dpi dot four page dots of 4800).
    {"SwathGreyscaleGlossyBestRuns", Settings("Letter", 4, true, false, false, 3), false, InkSet::Black, 2, 2, false,
     {BLACK}, Dots::Same, 0, 0, true, "147,24", true},
    // Glossy paper with the photo cartridge (1200 x 2400; the greyscale
    // model keeps these six-ink modes), placed dot for dot. The driver
    // holds the paper 4/9600 inch further for each right-to-left swath
    // (its carrier sway correction): best prints right to left only, so
    // its whole page, and normal the right-to-left passes of its page end,
    // lay one row (1/2400 inch) low in a picture that left the carriage's
    // sway out. The draft page's printable height counts 300-dpi lines
    // while the mode prints 1200 dpi across: read as 600-dpi lines, its
    // picture was half the page's height, most of its dots outside.
    {"SwathGlossyPhotoNormalPlaced", Settings("Letter", 2, false, false, false, 3), true, InkSet::FiveInk, 2, 4,
     false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyPhotoBestPlaced", Settings("Letter", 4, false, false, false, 3), true, InkSet::FiveInk, 2, 4,
     false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyGreyPhotoNormalPlaced", Settings("Letter", 2, true, false, false, 3), true, InkSet::FiveInk, 2, 4,
     false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyGreyPhotoBestPlaced", Settings("Letter", 4, true, false, false, 3), true, InkSet::FiveInk, 2, 4,
     false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyDraftPhotoPlaced", Settings("Letter", 0, false, false, false, 3, 300), true, InkSet::Photo, 1, 2,
     false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyDraftGreyPhotoPlaced", Settings("Letter", 0, true, false, false, 3, 300), true, InkSet::Photo, 1,
     2, false, kPhotoInks, Dots::Same, 0, 0, true, "72,36"},
    // Edge to edge (enlarged over the overspray): normal's first swath
    // prints right to left, so the whole page lay one row low.
    {"SwathBorderlessGlossyPhotoNormalPlaced", Borderless(Settings("Letter", 2, false, false, false, 3)), true,
     InkSet::FiveInk, 2, 4, false, kPhotoInks, Dots::Same, 0, 0, true, "72,108"},
    {"SwathBorderlessGlossyPhotoBestPlaced", Borderless(Settings("Letter", 4, false, false, false, 3)), true,
     InkSet::FiveInk, 2, 4, false, kPhotoInks, Dots::Same, 0, 0, true, "72,108"},
    // The modes that print 2400 dpi across in two interleaved column planes,
    // one plane a swath as the mode's segment order takes the head's swath
    // chances (81: colour normal on glossy; 119: colour best on glossy; 65:
    // colour best on iron-on, colour draft on glossy; 66: colour best on
    // coated paper, its black head at 2400 too), placed dot for dot; and
    // pages whose top rows are white, where the swaths that carry dots start
    // some chances down the page (the first names its chance by where it
    // lies: in the band, and in 119 among the one-line moves of the page end).
    {"SwathGlossyColourPlaced", Settings("Letter", 2, false, false, false, 3), false, InkSet::ColourOnly, 4, 4,
     false, kCmy, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyColourBestPlaced", Settings("Letter", 4, false, false, false, 3), false, InkSet::ColourOnly, 4, 4,
     false, kCmy, Dots::Same, 0, 0, true, "72,36"},
    {"SwathIronOnColourBestPlaced", Settings("Letter", 4, false, false, false, 5), false, InkSet::ColourOnly, 4, 2,
     false, kCmy, Dots::Same, 0, 0, true, "72,36"},
    {"SwathGlossyDraftColourPlaced", Settings("Letter", 0, false, false, false, 3, 300), false, InkSet::ColourOnly,
     8, 4, false, kCmy, Dots::Same, 0, 0, true, "72,36"},
    {"SwathCoatedColourBestPlaced", Settings("Letter", 4, false, false, false, 2), false, InkSet::Colour, 4, 2,
     false, kCmyk, Dots::Same, 0, 0, true, "72,36"},
    WithPattern({"SwathGlossyColourWhiteTop", Settings("Letter", 2, false, false, false, 3), false,
                 InkSet::ColourOnly, 4, 4, false, kCmy},
                400, 300, 0, 210),
    WithPattern({"SwathGlossyColourBestWhiteTop", Settings("Letter", 4, false, false, false, 3), false,
                 InkSet::ColourOnly, 4, 4, false, kCmy},
                400, 300, 0, 210),
    WithPattern({"SwathCoatedColourBestWhiteTop", Settings("Letter", 4, false, false, false, 2), false,
                 InkSet::Colour, 4, 2, false, kCmyk},
                400, 300, 0, 210),
    // A white band between two inked parts (rows 200-719 of 900, longer
    // than the head): the driver moves the paper across it in one feed that
    // is no whole number of the mode's steps, and starts its passes anew
    // below it. The wire does not say which plane the swaths below the band
    // print: the page says so instead of drawing them (docs/emulator.md).
    // Their rows are on the wire: each row's dots per ink are the raster
    // page's.
    NotDecided(WithPattern({"SwathGlossyColourWhiteBand", Settings("Letter", 2, false, false, false, 3), false,
                            InkSet::ColourOnly, 4, 4, false, kCmy},
                           400, 900, 200, 720)),
    NotDecided(WithPattern({"SwathGlossyColourBestWhiteBand", Settings("Letter", 4, false, false, false, 3), false,
                            InkSet::ColourOnly, 4, 4, false, kCmy},
                           400, 900, 200, 720)),
    NotDecided(WithPattern({"SwathIronOnColourBestWhiteBand", Settings("Letter", 4, false, false, false, 5), false,
                            InkSet::ColourOnly, 4, 2, false, kCmy},
                           400, 900, 200, 720)),
    NotDecided(WithPattern({"SwathCoatedColourBestWhiteBand", Settings("Letter", 4, false, false, false, 2), false,
                            InkSet::Colour, 4, 2, false, kCmyk},
                           400, 900, 200, 720)),
    // The same band where every ink is placed (1200 across: colour normal
    // and photo normal on plain paper, 127 and 129, and colour normal edge
    // to edge): below the band the swaths land dot for dot on the raster
    // page's rows, the paper moved across the band as far as the driver's
    // line count goes.
    WithPattern({"SwathColourNormalWhiteBand", Settings("Letter", 2), false, InkSet::Colour, 2, 2, false, kCmy},
                400, 900, 200, 720),
    WithPattern({"SwathPhotoNormalWhiteBand", Settings("Letter", 2), true, InkSet::Photo, 2, 2, false, kPhotoInks},
                400, 900, 200, 720),
    WithPattern({"SwathBorderlessColourNormalWhiteBand", Borderless(Settings("Letter", 2)), false, InkSet::Colour, 2,
                 2, false, kCmy},
                400, 900, 200, 720),
    // A white top longer than the head (rows 0-519 of 900): the driver
    // moves the paper over it and starts its passes there, so the first
    // swath lies on no chance of the mode's passes from the page's top.
    NotDecided(WithPattern({"SwathGlossyColourLongWhiteTop", Settings("Letter", 2, false, false, false, 3), false,
                            InkSet::ColourOnly, 4, 4, false, kCmy},
                           400, 900, 0, 520)),
    NotDecided(WithPattern({"SwathGlossyColourBestLongWhiteTop", Settings("Letter", 4, false, false, false, 3), false,
                            InkSet::ColourOnly, 4, 4, false, kCmy},
                           400, 900, 0, 520)),
    NotDecided(WithPattern({"SwathIronOnColourBestLongWhiteTop", Settings("Letter", 4, false, false, false, 5), false,
                            InkSet::ColourOnly, 4, 2, false, kCmy},
                           400, 900, 0, 520)),
    NotDecided(WithPattern({"SwathCoatedColourBestLongWhiteTop", Settings("Letter", 4, false, false, false, 2), false,
                            InkSet::Colour, 4, 2, false, kCmyk},
                           400, 900, 0, 520)),
    // Draft with the photo cartridge (300 x 600, one pass, both heads):
    // runs of pure colours from edge to edge, four head heights tall, placed
    // dot for dot in every ink. The colour banks' offsets count 1/1200 inch
    // (the driver sends a quarter of them as columns at 300 dpi), and the
    // draft mode's paper feed runs 8/9600 inch long on a move of a head
    // height, which the driver takes off each move: read as columns of the
    // swath and as moves as sent, cyan lay 90 page dots left, magenta 45,
    // light cyan 73, light magenta 42, and every ink a row high from the
    // second pass on. Also the greyscale colour model with the photo
    // cartridge (it keeps the six-ink mode), and edge to edge.
    {"SwathDraftPhotoRuns", Settings("Letter", 0, false, false, false, 1, 300), true, InkSet::Photo, 1, 2, false,
     kPhotoInks, Dots::Same, 0, 0, true, "147,108", true},
    {"SwathDraftGreyPhotoRuns", Settings("Letter", 0, true, false, false, 5, 300), true, InkSet::Photo, 1, 2, false,
     kPhotoInks, Dots::Same, 0, 0, true, "123,108", true},
    {"SwathBorderlessDraftPhotoRuns", Borderless(Settings("Letter", 0, false, false, false, 2, 300)), true,
     InkSet::Photo, 1, 2, false, kPhotoInks, Dots::Same, 0, 0, true, "147,108", true},
    // Draft with the photo cartridge, one head printing (only cyan, magenta
    // and yellow; only black, on the photo head), both ways: the page's last
    // move is exactly 1/2 inch (300 lines at 600) at the end of a page of 454
    // rows, and of one of 735 rows whose rows 207 to 436 are white. The
    // driver sends it 12/9600 inch short, before a left-to-right swath that
    // follows a right-to-left one: 8 for the draft feed's overrun, 4 for the
    // carriage's sway. Placed dot for dot and row by row. A feed judged on
    // the move as sent would lose 4/9600 inch there, a quarter of a row at
    // 600 lines, which the rounding to rows hides; the page-canvas test of
    // the draft feed and the sway holds it at 2400 lines.
    WithPattern({"SwathDraftPhotoColourEnd", Settings("Letter", 0, false, false, false, 1, 300), true, InkSet::Photo,
                 1, 2, false, kPhotoInks},
                200, 454),
    WithPattern({"SwathDraftGreyPhotoBandEnd", Settings("Letter", 0, true, false, false, 1, 300), true,
                 InkSet::Photo, 1, 2, false, kPhotoInks},
                200, 735, 207, 437),
    {"SwathBorderlessDraft", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), false, InkSet::Colour, 1,
     2, false, {}, Dots::Composite},
    {"SwathBorderlessDraftGreyscale", Borderless(Settings("Letter", 0, true, false, false, 1, 300)), false,
     InkSet::Black, 1, 2, false, {BLACK}, Dots::Doubled},
    {"SwathBorderlessDraftPhoto", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), true,
     InkSet::Photo, 1, 2, false, {}, Dots::Same},
    // One pass edge to edge on a page taller than the edge zones: the top of
    // the page and the band under the edge-to-edge range's unused rows.
    {"SwathBorderlessDraftTall", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), false,
     InkSet::Colour, 1, 2, false, {}, Dots::Composite, kTall},
    {"SwathBorderlessDraftGreyscaleTall", Borderless(Settings("Letter", 0, true, false, false, 1, 300)), false,
     InkSet::Black, 1, 2, false, {BLACK}, Dots::Doubled, kTall},
    // Grey draft (black 300 x 1200, each line printed by both of the black
    // head's columns, 1/1200 inch apart) on other plain-feed media: runs of
    // black from edge to edge, every raster line on both of its rows.
    {"SwathDraftGreyscaleCoatedRuns", Settings("Letter", 0, true, false, false, 2, 300), false, InkSet::Black, 1, 2,
     false, {BLACK}, Dots::Doubled, 0, 0, true, "147,24", true},
    {"SwathBorderlessDraftGreyscaleIronOnRuns", Borderless(Settings("Letter", 0, true, false, false, 5, 300)), false,
     InkSet::Black, 1, 2, false, {BLACK}, Dots::Doubled, 0, 0, true, "129,108", true},
    {"SwathBorderlessDraftPhotoTall", Borderless(Settings("Letter", 0, false, false, false, 1, 300)), true,
     InkSet::Photo, 1, 2, false, {}, Dots::Same, kTall},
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
     Dots::Same, kTall},
    {"SwathBorderlessCoatedColourNormal", Borderless(Settings("Letter", 2, false, false, false, 2)), false,
     InkSet::Colour, 2, 2, false, kCmy, Dots::Same, kTall},
    {"SwathBorderlessCoatedColourBest", Borderless(Settings("Letter", 4, false, false, false, 2)), false,
     InkSet::Colour, 4, 2, false, {}, Dots::Same, kTall},
    {"SwathBorderlessCoatedPhotoNormal", Borderless(Settings("A4", 2, false, false, false, 2)), true, InkSet::Photo,
     2, 2, false, kPhotoInks, Dots::Same, kTall},
    {"SwathBorderlessCoatedPhotoBest", Borderless(Settings("A4", 4, false, false, false, 2)), true, InkSet::Photo,
     2, 4, false, {}, Dots::Same, kTall},
    // Glossy edge to edge: a portrait page is enlarged over the overspray, a
    // landscape one is printed as it comes (it printed blank); a landscape
    // page shorter than the edge zones prints every dot too (the zones,
    // above).
    {"SwathBorderlessGlossyColour", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Same, kTall},
    {"SwathBorderlessGlossyColourWide", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Same, kWideHeight, kWide},
    // Edge to edge, photo content up to the right edge of a landscape page
    // (not enlarged) whose lines at 2400 dpi are an odd number of bytes
    // (147 points: 4900 pixels, 613 bytes), read in two interleaved planes,
    // taller than the edge zones.
    {"SwathBorderlessGlossyColourPhotoOddLine", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Same, 0, 0, true, "147,100"},
    {"SwathBorderlessGlossyColourWideShort", Borderless(Settings("Letter", 2, false, false, false, 3)), false,
     InkSet::ColourOnly, 4, 4, false, {}, Dots::Same, kWideShort, kWide},
    // The enlarged portrait page: its top overspray prints above the
    // paper's edge (the sheet loaded 336/9600 inch short), its first line
    // that much above the top of form.
    {"SwathBorderlessGlossyPhotoBest", Borderless(Settings("A4", 4, false, false, false, 3)), true, InkSet::FiveInk,
     2, 4, false, {}, Dots::Same, kTall},
    {"SwathBorderlessGlossyPhotoBestWide", Borderless(Settings("A4", 4, false, false, false, 3)), true,
     InkSet::FiveInk, 2, 4, false, {}, Dots::Same, kWideHeight, kWide},
    {"SwathBorderlessGlossyPhotoBestWideShort", Borderless(Settings("A4", 4, false, false, false, 3)), true,
     InkSet::FiveInk, 2, 4, false, {}, Dots::Same, kWideShort, kWide},
    // Edge to edge in the modes of several passes, pattern pages that end
    // in the edge zones (81, 119, 66, 50, 65): a page shorter than the
    // zones (300 rows), the same with its top 210 rows white (its ink all in
    // the bottom zone), and a page whose only ink lies in the bottom zone,
    // its last 0.6 inch (900 rows, rows 0-629 white: a footer; 65 on
    // iron-on paper, whose raster is 600 dpi: the draft's 300-dpi rows would
    // reach above the zone). The window is cut where lines enter the head
    // as the page end nears; the paper then moves the middle step, so every
    // line still gets all its passes. At 2400 across a page whose ink starts
    // below a white top leaves its first swath on no chance of the mode's
    // passes from the page's top: the plane is not decided there, and the
    // case holds the counts of every ink.
    WithPattern({"SwathBorderlessGlossyColourShort",
                 Borderless(Settings("Letter", 2, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                400, 300),
    NotDecided(WithPattern({"SwathBorderlessGlossyColourShortWhiteTop",
                     Borderless(Settings("Letter", 2, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                    400, 300, 0, 210)),
    NotDecided(WithPattern({"SwathBorderlessGlossyColourFooter",
                     Borderless(Settings("Letter", 2, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                    400, 900, 0, 630)),
    WithPattern({"SwathBorderlessGlossyColourBestShort",
                 Borderless(Settings("Letter", 4, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                400, 300),
    NotDecided(WithPattern({"SwathBorderlessGlossyColourBestShortWhiteTop",
                     Borderless(Settings("Letter", 4, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                    400, 300, 0, 210)),
    NotDecided(WithPattern({"SwathBorderlessGlossyColourBestFooter",
                     Borderless(Settings("Letter", 4, false, false, false, 3)), false, InkSet::ColourOnly, 4, 4, false, {}},
                    400, 900, 0, 630)),
    WithPattern({"SwathBorderlessCoatedColourBestShort",
                 Borderless(Settings("Letter", 4, false, false, false, 2)), false, InkSet::Colour, 4, 2, false, {}},
                400, 300),
    NotDecided(WithPattern({"SwathBorderlessCoatedColourBestShortWhiteTop",
                     Borderless(Settings("Letter", 4, false, false, false, 2)), false, InkSet::Colour, 4, 2, false, {}},
                    400, 300, 0, 210)),
    NotDecided(WithPattern({"SwathBorderlessCoatedColourBestFooter",
                     Borderless(Settings("Letter", 4, false, false, false, 2)), false, InkSet::Colour, 4, 2, false, {}},
                    400, 900, 0, 630)),
    WithPattern({"SwathBorderlessCoatedColourNormalShort",
                 Borderless(Settings("Letter", 2, false, false, false, 2)), false, InkSet::Colour, 2, 2, false, {}},
                400, 300),
    WithPattern({"SwathBorderlessCoatedColourNormalShortWhiteTop",
                 Borderless(Settings("Letter", 2, false, false, false, 2)), false, InkSet::Colour, 2, 2, false, {}},
                400, 300, 0, 210),
    WithPattern({"SwathBorderlessCoatedColourNormalFooter",
                 Borderless(Settings("Letter", 2, false, false, false, 2)), false, InkSet::Colour, 2, 2, false, {}},
                400, 900, 0, 630),
    WithPattern({"SwathBorderlessGlossyDraftColourShort",
                 Borderless(Settings("Letter", 0, false, false, false, 3, 300)), false, InkSet::ColourOnly, 8, 4, false, {}},
                400, 300),
    NotDecided(WithPattern({"SwathBorderlessGlossyDraftColourShortWhiteTop",
                     Borderless(Settings("Letter", 0, false, false, false, 3, 300)), false, InkSet::ColourOnly, 8, 4, false, {}},
                    400, 300, 0, 210)),
    NotDecided(WithPattern({"SwathBorderlessIronOnColourBestFooter",
                     Borderless(Settings("Letter", 4, false, false, false, 5)), false, InkSet::ColourOnly, 4, 2, false, {}},
                    400, 900, 0, 630)),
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
    case Dots::Doubled:
        EXPECT_EQ(2 * of(raster, BLACK), of(swath, BLACK)) << lines;
        EXPECT_EQ(1u, swath.size()) << lines;
        return;
    }
}

// Rows of the raster page that hold dots of an ink the swath page places
// and where the swath page has no dot at all (any ink: composite black moves
// black into the colours): lines the swaths never printed. Rows from `from`
// on are checked, with three rows of slack either way: the emulator places
// swaths within a few rows (the paper moves carry underfeed corrections it
// does not model). A band the swaths skip is tens of rows. The result: the
// rows lost, in runs.
struct LostRows {
    uint64_t rows = 0;
    std::string runs;
};

LostRows RowsLost(const emu::PageCanvas& raster, const emu::PageCanvas& swath, uint32_t from)
{
    const uint32_t kSlack = 3;
    std::vector<int> placed;
    for (int ink = 0; ink < emu::PageCanvas::kInks; ++ink)
        if (swath.total(ink))
            placed.push_back(ink);
    auto inked = [](const emu::PageCanvas& page, const std::vector<int>& inks, uint32_t row) {
        for (int ink : inks)
            for (uint32_t col = 0; col < page.columns(); ++col)
                if (page.at(ink, col, row))
                    return true;
        return false;
    };
    std::vector<int> all;
    for (int ink = 0; ink < emu::PageCanvas::kInks; ++ink)
        all.push_back(ink);
    // Swath rows per raster row (the black of the draft modes prints 1200
    // lines from 600).
    const uint32_t per = raster.yDpi() && swath.yDpi() > raster.yDpi() ? swath.yDpi() / raster.yDpi() : 1;
    auto swathInked = [&](uint32_t row) {
        for (uint32_t r = row * per; r < (row + 1) * per && r < swath.rows(); ++r)
            if (inked(swath, all, r))
                return true;
        return false;
    };
    LostRows lost;
    const uint32_t rows = std::min(raster.rows(), swath.rows() / per);
    int64_t runStart = -1;
    auto closeRun = [&](uint32_t end) {
        if (runStart < 0)
            return;
        if (lost.runs.size() < 200)
            lost.runs += " [" + std::to_string(runStart) + ", " + std::to_string(end) + ")";
        runStart = -1;
    };
    for (uint32_t row = from; row < rows; ++row) {
        bool missing = inked(raster, placed, row);
        for (uint32_t r = row > kSlack ? row - kSlack : 0; missing && r <= std::min(rows - 1, row + kSlack); ++r)
            missing = !swathInked(r);
        if (missing) {
            ++lost.rows;
            if (runStart < 0)
                runStart = row;
        } else {
            closeRun(row);
        }
    }
    closeRun(rows);
    return lost;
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
    const chart::Chart chart = c.photoPage ? chart::Chart() : chart::MakeChart(c.chartWidth, c.chartHeight);
    const std::string raster = dir + "/page.ras";
    std::string error;
    if (c.pattern.height) {
        ASSERT_TRUE(chart::WriteChartRaster(raster, PatternPage(c), c.raster, &error)) << error;
    } else if (c.photoPage) {
        const std::string command = std::string(PAGE_RASTERGEN) +
                                    (c.runs ? (c.raster.grey ? " --page runs --greyscale" : " --page runs")
                                            : c.raster.grey ? " --page grey --greyscale" : " --page photo") +
                                    (c.raster.borderless ? " --borderless" : "") + " --size " + c.photoPage +
                                    " --dpi " + std::to_string(c.raster.dpi) + " --media " +
                                    std::to_string(c.raster.media) + " --output-type " +
                                    std::to_string(c.raster.quality) + " " + raster;
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    } else {
        ASSERT_TRUE(chart::WriteChartRaster(raster, chart, c.raster, &error)) << error;
    }
    // The emulator reads the swath page's height from the wire (the
    // printable height in the raster's lines, 300 dpi at the draft quality).
    const Printed swath = Print(PAGE_SWATH_FILTER, raster, c.photo, dir, 1);
    const Printed rows = Print(PAGE_STAGE_FILTER, raster, c.photo, dir, 1);
    ExpectWhole(swath, c.raster.pages);
    ExpectWhole(rows, c.raster.pages);
    // The swath builder's own count of the dots it never sent (one line a
    // page that lost some): none, on every page.
    EXPECT_TRUE(unsent::Parse(swath.err).empty()) << "the driver counted dots it never sent:\n" << swath.err;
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
        if (c.undecided)
            EXPECT_NE("", s.undecided) << "the page's placement was decided";
        else
            EXPECT_EQ("", s.undecided);
        ASSERT_TRUE(s.canvas);
        ASSERT_TRUE(r.canvas);
        if (previews) {
            const std::string path = std::string(previews) + "/" + c.name + "-" + std::to_string(i + 1) + ".png";
            EXPECT_TRUE(emu::WritePagePng(*s.canvas, path, 1200, &error)) << error;
        }
        const emu::PageCanvas& sp = *s.canvas;
        const emu::PageCanvas& rp = *r.canvas;
        // Row by row: every line of the page that the raster page inks is
        // printed by some swath (the swath page drawn at the page's height).
        if (c.rows) {
            const LostRows lost = RowsLost(rp, sp, 0);
            EXPECT_EQ(0u, lost.rows) << "rows of the raster page with dots and none in the swath page:" << lost.runs;
        }
        // Where inks are placed, the swath page is the raster page's size.
        // A page printed at a whole multiple of the raster page's lines (the
        // draft black at 1200 lines from 600) has that many rows per raster
        // row, each the raster row's dots; one at a multiple of its columns
        // (the black head at 4800 across from 1200-dpi lines) that many
        // columns per raster column.
        const uint32_t per = rp.yDpi() && sp.yDpi() > rp.yDpi() ? sp.yDpi() / rp.yDpi() : 1;
        const uint32_t across = rp.xDpi() && sp.xDpi() > rp.xDpi() ? sp.xDpi() / rp.xDpi() : 1;
        if (c.chart || !c.exact.empty()) {
            EXPECT_EQ(uint64_t(rp.width()) * across, sp.width());
            EXPECT_EQ(uint64_t(rp.height()) * per, sp.height());
        }
        // Down the page every swath is placed, drawn or not: the paper
        // position and the nozzles give the rows of the dots whose place
        // across the wire does not give. Each row holds the raster page's
        // dots of the ink, so a swath a row off fails though its plane is
        // not known.
        auto ExpectRows = [&](int ink) {
            uint64_t rowsOff = 0;
            std::string off;
            for (uint32_t row = 0; row < sp.rows(); ++row) {
                const uint64_t want = row / per < rp.rows() ? rp.rowTotal(ink, row / per) * across : 0;
                const uint64_t got = sp.rowTotal(ink, row) + sp.unplacedOnRow(ink, row);
                if (want == got)
                    continue;
                if (++rowsOff <= 6)
                    off += " row " + std::to_string(row) + ": " + std::to_string(got) + " of " +
                           std::to_string(want) + ";";
            }
            EXPECT_EQ(0u, rowsOff) << "rows whose dots differ from the raster page's (swath of raster):" << off;
        };
        for (int ink : c.exact) {
            SCOPED_TRACE(InkName(ink));
            if (c.undecided) {
                // What is drawn lies on the raster page's dots; the rest is
                // counted as not placed.
                if (rp.total(ink)) {
                    EXPECT_GT(sp.unplaced(ink), 0u);
                }
                EXPECT_EQ(rp.total(ink) * per * across, sp.total(ink) + sp.unplaced(ink));
                uint64_t stray = 0;
                for (uint32_t row = 0; row < sp.rows(); ++row)
                    for (uint32_t col = 0; col < sp.columns(); ++col)
                        if (sp.at(ink, col, row) && (row / per >= rp.rows() || col / across >= rp.columns() ||
                                                     !rp.at(ink, col / across, row / per)))
                            ++stray;
                EXPECT_EQ(0u, stray) << "swath dots where the raster page has none";
                ExpectRows(ink);
                continue;
            }
            EXPECT_EQ(rp.total(ink) * per * across, sp.total(ink));
            EXPECT_EQ(0u, sp.outside(ink));
            uint64_t differ = 0, first = UINT64_MAX;
            for (uint32_t row = 0; row < std::min(rp.rows(), sp.rows() / per); ++row)
                for (uint32_t copy = 0; copy < per; ++copy)
                    for (uint32_t col = 0; col < std::min(rp.columns(), sp.columns() / across); ++col)
                        for (uint32_t part = 0; part < across; ++part)
                            if (rp.at(ink, col, row) != sp.at(ink, col * across + part, row * per + copy)) {
                                ++differ;
                                first = std::min<uint64_t>(first,
                                                           uint64_t(row * per + copy) * 100000 + col * across + part);
                            }
            EXPECT_EQ(0u, differ) << "first at swath row " << first / 100000 << " column " << first % 100000;
        }
        // The placement check of the sweep (page-compare) on the same pages:
        // what is not placed across is compared by its rows.
        if (c.undecided) {
            const emu::Placement placement =
                emu::ComparePlacement(emu::DotsOf(rp), emu::DotsOf(sp), emu::Relation::Same);
            EXPECT_TRUE(placement.same()) << emu::DescribePlacement(placement);
            EXPECT_TRUE(placement.anyUnplaced()) << emu::DescribePlacement(placement);
        }
        if (!c.chart)
            continue;
        ExpectChart(sp, chart, c.raster, s.number, c.scaleX, c.scaleY, c.inks);
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, SwathPage, ::testing::ValuesIn(kSwathCases),
                         [](const ::testing::TestParamInfo<SwathCase>& info) { return std::string(info.param.name); });

} // namespace



