// The checks of the printed-page test on pages made here: a chart "printed"
// by ordered dither passes; the same page with one ink plane moved by 8 dots,
// turned left to right, with black at the wrong resolution, with an ink
// missing or added, or with a ramp step left out fails.
#include "PageCanvas.h"
#include "PageChecks.h"
#include "TestChart.h"

#include <gtest/gtest.h>

namespace {

using namespace pagecheck;

const uint32_t kScale = 2;

// The chart printed at kScale page dots per chart pixel with a 4 x 4
// ordered dither, black taken out of the colours (grey component
// replacement); `blackScale` page dots per black dot across.
emu::PageCanvas Print(const chart::Chart& c, uint32_t blackScale = 1, int dropInk = -1, int extraInk = -1)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    emu::PageCanvas page(c.width * kScale, c.height * kScale, 2, 1200, 1200);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const uint8_t* p = c.pixel(x, y);
            const int k = 255 - std::max({p[0], p[1], p[2]});
            const int level[4] = {255 - p[0] - k, 255 - p[1] - k, 255 - p[2] - k, k};
            for (uint32_t dy = 0; dy < kScale; ++dy)
                for (uint32_t dx = 0; dx < kScale; ++dx) {
                    const uint32_t px = x * kScale + dx, py = y * kScale + dy;
                    const int threshold = bayer[py % 4][px % 4] * 16 + 8;
                    for (int ink = 0; ink < 4; ++ink) {
                        if (ink == BLACK && blackScale > 1) {
                            // One dot per blackScale page dots, dithered on its own grid.
                            if (px % blackScale == 0 && ink != dropInk &&
                                level[ink] > bayer[py % 4][(px / blackScale) % 4] * 16 + 8)
                                page.addDot(ink, px, py, blackScale);
                            continue;
                        }
                        if (ink == dropInk || level[ink] <= threshold)
                            continue;
                        page.addDot(ink, px, py);
                    }
                    if (extraInk >= 0 && level[0] > threshold)
                        page.addDot(extraInk, px, py);
                }
        }
    return page;
}

Placement At(const chart::Chart& c)
{
    Placement at;
    at.chartWidth = c.width;
    at.chartHeight = c.height;
    at.scaleX = at.scaleY = kScale;
    return at;
}

std::string Text(const std::vector<std::string>& faults)
{
    std::string s;
    for (const std::string& f : faults)
        s += "  " + f + "\n";
    return s;
}

TEST(PageChecks, AChartPrintedRightPasses)
{
    const chart::Chart c = chart::MakeChart(344, 288);
    const std::vector<std::string> faults = CheckChart(Print(c), c, At(c), InkSet::Colour);
    EXPECT_TRUE(faults.empty()) << Text(faults);
    // Black at half the resolution, its dots two page dots wide, is as right.
    const std::vector<std::string> mixed = CheckChart(Print(c, 2), c, At(c), InkSet::Colour);
    EXPECT_TRUE(mixed.empty()) << Text(mixed);
}

struct Spoilt {
    const char* name;
    int ink, dx, dy;   // the plane moved by dx, dy cells (of 2 dots)
};

void PrintTo(const Spoilt& s, std::ostream* os) { *os << s.name; }

class PageChecksSpoilt : public ::testing::TestWithParam<Spoilt> {};

TEST_P(PageChecksSpoilt, APlaneOffBy8DotsFails)
{
    const Spoilt& s = GetParam();
    const chart::Chart c = chart::MakeChart(344, 288);
    const emu::PageCanvas page = Print(c).shifted(s.ink, s.dx, s.dy);
    const std::vector<std::string> faults = CheckChart(page, c, At(c), InkSet::Colour);
    EXPECT_FALSE(faults.empty()) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Planes, PageChecksSpoilt,
                         ::testing::Values(Spoilt{"CyanRight", CYAN, 4, 0}, Spoilt{"MagentaLeft", MAGENTA, -4, 0},
                                           Spoilt{"YellowDown", YELLOW, 0, 4}, Spoilt{"BlackUp", BLACK, 0, -4},
                                           Spoilt{"BlackRight", BLACK, 4, 0}),
                         [](const ::testing::TestParamInfo<Spoilt>& info) { return std::string(info.param.name); });

TEST(PageChecks, AMirroredPageFails)
{
    const chart::Chart c = chart::MakeChart(344, 288);
    const emu::PageCanvas page = Print(c);
    EXPECT_FALSE(CheckChart(page.mirrored(), c, At(c), InkSet::Colour).empty());
    // ... and passes where the page was to be mirrored.
    Placement mirrored = At(c);
    mirrored.mirrorX = true;
    const std::vector<std::string> faults = CheckChart(page.mirrored(), c, mirrored, InkSet::Colour);
    EXPECT_TRUE(faults.empty()) << Text(faults);
}

TEST(PageChecks, BlackAtTheWrongResolutionFails)
{
    // Black dots one page dot wide placed at every second page dot (a
    // half-resolution plane read as full resolution): half the black.
    const chart::Chart c = chart::MakeChart(344, 288);
    const emu::PageCanvas right = Print(c, 2);
    emu::PageCanvas wrong(c.width * kScale, c.height * kScale, 2, 1200, 1200);
    for (int ink = 0; ink < 4; ++ink)
        for (uint32_t r = 0; r < right.rows(); ++r)
            for (uint32_t col = 0; col < right.columns(); ++col) {
                const uint32_t n = right.at(ink, col, r);
                // Black squeezed to the left half of the page.
                const uint32_t to = ink == BLACK ? col / 2 : col;
                if (n)
                    wrong.addDot(ink, int64_t(to) * 2, int64_t(r) * 2, n);
            }
    EXPECT_FALSE(CheckChart(wrong, c, At(c), InkSet::Colour).empty());
}

TEST(PageChecks, WrongInksFail)
{
    const chart::Chart c = chart::MakeChart(344, 288);
    EXPECT_FALSE(CheckChart(Print(c, 1, MAGENTA), c, At(c), InkSet::Colour).empty()) << "no magenta";
    EXPECT_FALSE(CheckChart(Print(c, 1, -1, YELLOW), c, At(c), InkSet::Colour).empty()) << "yellow with cyan";
    EXPECT_FALSE(CheckChart(Print(c), c, At(c), InkSet::Black).empty()) << "colour on a black-only page";
}

TEST(PageChecks, ARampThatDoesNotRiseFails)
{
    chart::Chart c = chart::MakeChart(344, 288);
    const emu::PageCanvas page = Print(c);
    // The page as printed, its ramp read from dark to light.
    std::reverse(c.ramp.begin(), c.ramp.end());
    const std::vector<std::string> faults = CheckChart(page, c, At(c), InkSet::Colour);
    EXPECT_FALSE(faults.empty());
}

TEST(PageChecks, InkOutsideThePageFails)
{
    const chart::Chart c = chart::MakeChart(344, 288);
    emu::PageCanvas page = Print(c);
    page.addDot(CYAN, int64_t(page.width()) + 3, 10);
    EXPECT_FALSE(CheckChart(page, c, At(c), InkSet::Colour).empty());
    emu::PageCanvas edge = Print(c);
    edge.addDot(YELLOW, 1, 100);
    EXPECT_FALSE(CheckChart(edge, c, At(c), InkSet::Colour).empty()) << "a dot in the white edge";
}

} // namespace
