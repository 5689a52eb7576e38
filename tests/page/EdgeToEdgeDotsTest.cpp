// Every dot to the page end, edge to edge: in every mode the driver prints
// edge to edge with more than one pass, pages half an inch, one inch, an
// inch and a half, three inches and a whole Letter page high, each with no
// white top, with a white top that ends in the edge-to-edge transition and
// one that ends in the bottom zone (the page's last 0.6 inch). One job per
// mode of those 15 pages (12 under a sanitizer: no whole page), printed by the whole driver in swath mode (the
// swath-mode root of the print-stream set, tests/regress) and in raster mode
// (the staged filter), both against the printer emulator. Per page:
//
// - the swath builder's own count of the dots it never sent (the colour
//   layers that left its queues with a shingle pass never printed, told on
//   standard error, tests/common/UnsentDots.h) is 0;
// - every ink's dots in the swath stream (the emulator decoder's set bits)
//   are the raster page's;
// - the dots the swath stream lacks are the count's, to the dot (so a loss
//   the count does not see fails here too).
//
// Only counts are compared, never where the emulator places a swath.
// The pages are narrow (0.16 inch) but where glossy paper enlarges a page
// taller than wide (below); the ink is a band 0.16 inch wide.
#include "FilterTestSupport.h"
#include "PageJob.h"
#include "PrinterEmulator.h"
#include "ServeDriver.h"
#include "TestChart.h"
#include "UnsentDots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char* const kInks[] = {"cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta", "photo-black"};
const int kInkCount = 7;

struct ModeCase {
    const char* name;   // the test's name: the mode and how the job reaches it
    int mode;           // the print mode (docs/swath.md; plugins/command/src/BinaryDescriptor.cpp, group G1)
    chart::RasterSettings raster;
    bool photo;         // a photo cartridge in the second slot (else the black one)
};

// Glossy paper asks for expansion over the overspray: a page taller than
// wide is enlarged to cover it (docs/emulator.md), by its width and
// overspray over its width, and its top and bottom cut. A narrow page would
// be doubled and lose its top and bottom quarters, white tops and ink band
// included; a page as wide as high is printed as it comes, and a page as
// wide as the paper is enlarged by 2 % only.
bool Expands(const ModeCase& c) { return c.raster.media == 3; }

chart::RasterSettings EdgeToEdge(uint32_t quality, uint32_t media, bool grey = false, uint32_t dpi = 600)
{
    chart::RasterSettings s;
    s.pageSize = "Letter";
    s.quality = quality;
    s.media = media;
    s.grey = grey;
    s.dpi = dpi;
    s.borderless = true;
    return s;
}

// Every mode the emulated printer (sub-family group G1) prints edge to edge
// with more than one pass, as the choice tables reach it: quality 2 normal,
// 4 best, a 300-dpi raster draft; media 1 plain, 2 coated, 3 glossy, 5
// iron-on. The one-pass modes (122, 126, 104) are not in it, nor 130 (colour
// normal on plain paper without a black cartridge).
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kModes[] = {
    {"Mode48GreyBestPlain", 48, EdgeToEdge(4, 1, true), false},
    {"Mode124GreyBestCoated", 124, EdgeToEdge(4, 2, true), false},
    {"Mode79GreyBestGlossy", 79, EdgeToEdge(4, 3, true), false},
    {"Mode123GreyNormalPlain", 123, EdgeToEdge(2, 1, true), false},
    {"Mode127ColourNormalPlain", 127, EdgeToEdge(2, 1), false},
    {"Mode128ColourBestPlain", 128, EdgeToEdge(4, 1), false},
    {"Mode50ColourNormalCoated", 50, EdgeToEdge(2, 2), false},
    {"Mode66ColourBestCoated", 66, EdgeToEdge(4, 2), false},
    {"Mode81ColourNormalGlossy", 81, EdgeToEdge(2, 3), false},
    {"Mode119ColourBestGlossy", 119, EdgeToEdge(4, 3), false},
    {"Mode65ColourDraftGlossy", 65, EdgeToEdge(0, 3, false, 300), false},
    {"Mode49ColourNormalIronOn", 49, EdgeToEdge(2, 5), false},
    {"Mode129PhotoNormalPlain", 129, EdgeToEdge(2, 1), true},
    {"Mode55PhotoBestPlain", 55, EdgeToEdge(4, 1), true},
    {"Mode121PhotoBestCoated", 121, EdgeToEdge(4, 2), true},
    {"Mode118PhotoNormalGlossy", 118, EdgeToEdge(2, 3), true},
    {"Mode120PhotoBestGlossy", 120, EdgeToEdge(4, 3), true},
};

// Page widths, hundredths of an inch: narrow, or as wide as high up to the
// paper's width where the page is expanded; the ink a band of the narrow
// width in the middle (the loss runs across the page, a narrow band shows
// it as well and prints quickly).
const uint32_t kNarrow = 16, kPaperWidth = 850;

uint32_t PageWidth(const ModeCase& c, uint32_t height)
{
    return Expands(c) ? std::min(kPaperWidth, std::max(kNarrow, height)) : kNarrow;
}

// A page of the table, in hundredths of an inch (the raster's rows follow
// from its resolution): its height and the white rows at its top.
struct PageShape {
    const char* name;
    uint32_t height, white;
};

// Edge to edge the page starts in a top zone that ends 104/600 inch down and
// a transition that ends at 264/600 inch (0.44); the bottom zone is the
// page's last 360/600 inch (0.6). A white top of 0.35 inch ends in the
// transition; one that leaves the last 0.45 inch inked ends in the bottom
// zone (on the half-inch page the whole page is bottom zone).
std::vector<PageShape> Shapes()
{
    std::vector<PageShape> shapes;
    // Under a sanitizer the whole page is left out: its passes cross the
    // same zones as the three-inch page's, only more of the middle band
    // between them, and on glossy paper (a page as wide as high) it costs
    // more than the other heights together. The plain build runs it.
    const std::pair<const char*, uint32_t> heights[] = {
        {"half an inch", 50}, {"one inch", 100}, {"an inch and a half", 150}, {"three inches", 300},
#ifndef PAGE_SANITIZED
        {"a Letter page", 1100},
#endif
    };
    for (const auto& h : heights) {
        shapes.push_back({h.first, h.second, 0});
        shapes.push_back({h.first, h.second, 35});
        shapes.push_back({h.first, h.second, h.second - 45});
    }
    return shapes;
}

std::string Describe(const PageShape& s)
{
    std::ostringstream out;
    out << s.name;
    if (s.white == 0)
        out << ", no white top";
    else
        out << ", white top of " << s.white / 100.0 << " inch"
            << (s.white == 35 ? " (to the transition)" : " (to the bottom zone)");
    return out.str();
}

// Every fifth pixel along a slanted line inked, one ink a pixel: yellow,
// cyan, magenta, black and a pale blue (the light inks of a photo
// cartridge); black alone when grey. Columns [ink0, ink1) from row `white`
// down; the rest white.
chart::Chart PatternPage(uint32_t width, uint32_t height, uint32_t white, bool grey, uint32_t ink0, uint32_t ink1)
{
    chart::Chart page;
    page.width = width;
    page.height = height;
    page.rgb.assign(size_t(width) * height * 3, 255);
    static const uint8_t kColours[5][3] = {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 0}, {150, 190, 255}};
    for (uint32_t y = white; y < height; ++y)
        for (uint32_t x = ink0; x < ink1 && x < width; ++x) {
            uint8_t* px = &page.rgb[(size_t(y) * width + x) * 3];
            const uint32_t k = (x * 7 + y * 3) % 5;
            if (grey && k != 0)
                continue;
            const uint8_t* c = grey ? kColours[3] : kColours[k];
            px[0] = c[0];
            px[1] = c[1];
            px[2] = c[2];
        }
    return page;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct Job {
    int status = -1;
    std::string err;
    emu::PrintDataReport report;
};

// One job against the emulator: its pages' dots as the decoder counts them
// (no pictures: placement is not looked at) and the filter's standard error
// (kept in errPath).
Job Print(const std::string& filter, const std::string& raster, bool photo, const std::string& errPath)
{
    Job out;
    emu::PrinterEmulator printer;
    std::string error;
    if (photo && !printer.loadScript("set slot1 0x70\n", &error)) {
        ADD_FAILURE() << error;
        return out;
    }
    // The case's two jobs run side by side: the job's bound is the case's.
    out.status = pagetest::RunFilterJob(printer, filter, raster, errPath);
    out.err = filtertest::readFile(errPath);
    out.report = printer.printDataReport();
    return out;
}

uint64_t Of(const std::map<int, uint64_t>& dots, int ink)
{
    const auto it = dots.find(ink);
    return it == dots.end() ? 0 : it->second;
}

uint64_t Of(const std::map<std::string, uint64_t>& dots, const std::string& ink)
{
    const auto it = dots.find(ink);
    return it == dots.end() ? 0 : it->second;
}

class EdgeToEdgeDots : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        for (const std::string& lib :
             {std::string(PAGE_STAGE) + "/usr/lib/", std::string(PAGE_SWATH_ROOT) + "/usr/lib/"})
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

TEST_P(EdgeToEdgeDots, EveryDotOfEveryPageIsSentAndNoneIsCountedLost)
{
    const ModeCase& c = GetParam();
    const uint32_t dpi = c.raster.dpi;
    const std::vector<PageShape> shapes = Shapes();
    std::vector<chart::Chart> pages;
    for (const PageShape& s : shapes) {
        const uint32_t width = PageWidth(c, s.height);
        const uint32_t ink0 = (width - kNarrow) / 2;
        pages.push_back(PatternPage(width * dpi / 100, s.height * dpi / 100, s.white * dpi / 100, c.raster.grey,
                                    ink0 * dpi / 100, (ink0 + kNarrow) * dpi / 100));
    }
    const std::string raster = dir + "/pages.ras";
    std::string error;
    ASSERT_TRUE(chart::WriteChartPagesRaster(raster, pages, c.raster, &error)) << error;

    Job rows;
    std::thread rasterJob([&] { rows = Print(PAGE_STAGE_FILTER, raster, c.photo, dir + "/raster.err"); });
    const Job swath = Print(PAGE_SWATH_FILTER, raster, c.photo, dir + "/swath.err");
    rasterJob.join();
    for (const Job* job : {static_cast<const Job*>(&swath), static_cast<const Job*>(&rows)}) {
        EXPECT_EQ(0, job->status) << job->err;
        EXPECT_EQ(std::string::npos, job->err.find("ERROR:")) << job->err;
        EXPECT_EQ(0u, job->report.errors) << job->report.firstError;
        ASSERT_EQ(shapes.size(), job->report.pages.size());
        EXPECT_EQ(shapes.size(), job->report.pagesEnded);
    }
    // The raster-mode job never builds swaths: nothing for it to lose.
    EXPECT_EQ(std::string::npos, rows.err.find("dots never sent")) << rows.err;

    const auto lost = unsent::Parse(swath.err);
    EXPECT_EQ(0u, lost.count(0)) << "a count line that does not read:\n" << swath.err;
    for (size_t n = 0; n < shapes.size(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n + 1) + ": " + Describe(shapes[n]));
        const emu::PageReport& s = swath.report.pages[n];
        const emu::PageReport& r = rows.report.pages[n];
        EXPECT_FALSE(s.raster);
        EXPECT_TRUE(r.raster);
        const auto found = lost.find(n + 1);
        const std::map<std::string, uint64_t> none;
        const std::map<std::string, uint64_t>& count = found == lost.end() ? none : found->second;
        uint64_t raster = 0;
        for (int ink = 0; ink < kInkCount; ++ink) {
            SCOPED_TRACE(kInks[ink]);
            raster += Of(r.dots, ink);
            EXPECT_EQ(Of(count, kInks[ink]), 0u) << "the swath builder's count of dots never sent";
            EXPECT_EQ(Of(s.dots, ink), Of(r.dots, ink)) << "dots in the swath stream against the raster page's";
            EXPECT_EQ(Of(s.dots, ink) + Of(count, kInks[ink]), Of(r.dots, ink))
                << "the swath stream's dots and the count of those never sent against the raster page's";
        }
        for (const auto& i : count) {
            bool known = false;
            for (const char* ink : kInks)
                known = known || i.first == ink;
            EXPECT_TRUE(known) << "a count for an ink the emulator does not name: " << i.first;
        }
        EXPECT_GT(raster, 0u) << "the page holds ink";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EdgeToEdgeDots, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

} // namespace
