// A page's dots written to a file and read back, and the placement of a
// swath page against its raster page: pages at whole multiples of each
// other's grid, an ink moved, inks the emulator does not place, the
// relations by design.
#include "PageCanvas.h"
#include "PageDots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using emu::PageCanvas;
using emu::PageDots;
using emu::Relation;

const int kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3;

// An irregular picture: runs of dots of varying lengths whose starts differ
// from row to row, so that a moved copy matches itself nowhere else.
bool Inked(int ink, int64_t x, int64_t y)
{
    uint32_t h = uint32_t(x / 3) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(ink) * 977u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % 5 < 2;
}

// A page of width x height page dots at xDpi x yDpi with the given inks
// drawn by `draw(ink, x, y)` (whether the page dot holds the ink).
PageDots Page(uint32_t width, uint32_t height, uint32_t xDpi, uint32_t yDpi, std::vector<int> inks,
              const std::function<bool(int, int64_t, int64_t)>& draw)
{
    PageCanvas canvas(width, height, 1, xDpi, yDpi);
    for (int ink : inks)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (draw(ink, x, y))
                    canvas.addDot(ink, x, y);
    return emu::DotsOf(canvas);
}

PageDots Raster(std::vector<int> inks = {kCyan, kMagenta, kYellow})
{
    return Page(120, 60, 600, 600, inks, Inked);
}

const emu::InkPlacement* Ink(const emu::Placement& p, int ink)
{
    for (const emu::InkPlacement& i : p.inks)
        if (i.ink == ink)
            return &i;
    return nullptr;
}

TEST(PageDots, AWrittenPageReadsBackWithItsCounts)
{
    PageCanvas canvas(13, 5, 1, 600, 1200);
    canvas.addDot(kCyan, 0, 0);
    canvas.addDot(kCyan, 12, 4);
    canvas.addDot(kCyan, 12, 4);   // twice on one page dot
    canvas.addDot(kCyan, 13, 4);   // right of the page
    canvas.addUnplaced(kBlack, 77);
    const std::string path = ::testing::TempDir() + "page-dots-" + std::to_string(getpid()) + ".dots";
    std::string error;
    ASSERT_TRUE(emu::WritePageDots(emu::DotsOf(canvas), path, &error)) << error;
    PageDots back;
    ASSERT_TRUE(emu::ReadPageDots(path, &back, &error)) << error;
    EXPECT_EQ(13u, back.width);
    EXPECT_EQ(5u, back.height);
    EXPECT_EQ(600u, back.xDpi);
    EXPECT_EQ(1200u, back.yDpi);
    EXPECT_TRUE(back.dot(kCyan, 0, 0));
    EXPECT_TRUE(back.dot(kCyan, 12, 4));
    EXPECT_FALSE(back.dot(kCyan, 11, 4));
    EXPECT_EQ(3u, back.inks[kCyan].total);
    EXPECT_EQ(1u, back.inks[kCyan].outside);
    EXPECT_EQ(1u, back.inks[kCyan].overlap);
    EXPECT_FALSE(back.inks[kBlack].present);
    EXPECT_EQ(77u, back.inks[kBlack].unplaced);
    EXPECT_FALSE(back.inks[kMagenta].present);

    // A file cut short does not read.
    FILE* f = std::fopen(path.c_str(), "r+");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, ftruncate(fileno(f), 60));
    std::fclose(f);
    EXPECT_FALSE(emu::ReadPageDots(path, &back, &error));
    std::remove(path.c_str());
}

// Swath pages against the raster page (120 x 60 page dots at 600 x 600 dpi)
// under a relation: whether the placement is the same, and the inks off.
struct Case {
    const char* name;
    std::function<PageDots()> swath;
    Relation relation;
    bool same;
    std::vector<int> off;   // inks with cells off
};

const Case kCases[] = {
    {"TheSamePage", [] { return Raster(); }, Relation::Same, true, {}},
    // Twice the rows, each line printed twice: compared in the raster cell
    // the two rows cover.
    {"TwiceTheRowsEachLineTwice",
     [] { return Page(120, 120, 600, 1200, {kCyan, kMagenta, kYellow}, [](int i, int64_t x, int64_t y) { return Inked(i, x, y / 2); }); },
     Relation::Same, true, {}},
    // Twice the rows, each line once (a head at half the page's rows).
    {"TwiceTheRowsEachLineOnce",
     [] {
         return Page(120, 120, 600, 1200, {kCyan, kMagenta, kYellow},
                     [](int i, int64_t x, int64_t y) { return y % 2 == 0 && Inked(i, x, y / 2); });
     },
     Relation::Same, true, {}},
    // The odd rows of the doubled lines are the next line's.
    {"TwiceTheRowsTheOddRowsTheNextLine",
     [] {
         return Page(120, 120, 600, 1200, {kCyan, kMagenta, kYellow},
                     [](int i, int64_t x, int64_t y) { return Inked(i, x, y / 2 + y % 2); });
     },
     Relation::Same, false, {kCyan, kMagenta, kYellow}},
    // Twice the columns, each dot two page dots wide.
    {"TwiceTheColumns",
     [] { return Page(240, 60, 1200, 600, {kCyan, kMagenta, kYellow}, [](int i, int64_t x, int64_t y) { return Inked(i, x / 2, y); }); },
     Relation::Same, true, {}},
    // Cyan 9 page dots to the left (its first 9 columns lost past the edge).
    {"CyanMovedLeft",
     [] {
         return Page(120, 60, 600, 600, {kCyan, kMagenta, kYellow},
                     [](int i, int64_t x, int64_t y) { return Inked(i, i == kCyan ? x + 9 : x, y); });
     },
     Relation::Same, false, {kCyan}},
    // The whole page a row lower.
    {"OneRowLower",
     [] { return Page(120, 60, 600, 600, {kCyan, kMagenta, kYellow}, [](int i, int64_t x, int64_t y) { return Inked(i, x, y - 1); }); },
     Relation::Same, false, {kCyan, kMagenta, kYellow}},
    // A page of half the rows: the lower half lost.
    {"HalfTheHeight", [] { return Page(120, 30, 600, 600, {kCyan, kMagenta, kYellow}, Inked); }, Relation::Same, false,
     {kCyan, kMagenta, kYellow}},
    // Magenta not drawn, counted: not compared, and said.
    {"MagentaNotPlaced",
     [] {
         PageCanvas canvas(120, 60, 1, 600, 600);
         for (int ink : {kCyan, kYellow})
             for (uint32_t y = 0; y < 60; ++y)
                 for (uint32_t x = 0; x < 120; ++x)
                     if (Inked(ink, x, y))
                         canvas.addDot(ink, x, y);
         canvas.addUnplaced(kMagenta, 1234);
         return emu::DotsOf(canvas);
     },
     Relation::Same, true, {}},
    // Draft colour: black ORed into the three colours where they all have
    // data, and dropped there; kept elsewhere.
    {"CompositeBlack",
     [] {
         return Page(120, 60, 600, 600, {kCyan, kMagenta, kYellow, kBlack}, [](int i, int64_t x, int64_t y) {
             const bool composite = y % 3 == 0;
             if (i == kBlack)
                 return !composite && Inked(kBlack, x, y);
             return Inked(i, x, y) || (composite && Inked(kBlack, x, y));
         });
     },
     Relation::Composite, true, {}},
    {"CompositeBlackJudgedTheSame",
     [] {
         return Page(120, 60, 600, 600, {kCyan, kMagenta, kYellow, kBlack}, [](int i, int64_t x, int64_t y) {
             const bool composite = y % 3 == 0;
             if (i == kBlack)
                 return !composite && Inked(kBlack, x, y);
             return Inked(i, x, y) || (composite && Inked(kBlack, x, y));
         });
     },
     Relation::Same, false, {kCyan, kMagenta, kYellow, kBlack}},
    // Composite with the cyan moved: still misplaced.
    {"CompositeCyanMoved",
     [] {
         return Page(120, 60, 600, 600, {kCyan, kMagenta, kYellow, kBlack}, [](int i, int64_t x, int64_t y) {
             const bool composite = y % 3 == 0;
             if (i == kBlack)
                 return !composite && Inked(kBlack, x, y);
             const int64_t at = i == kCyan ? x + 6 : x;
             return Inked(i, at, y) || (composite && Inked(kBlack, at, y));
         });
     },
     Relation::Composite, false, {kCyan}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<Case> {};

TEST_P(Placement, IsJudgedCellForCell)
{
    const Case& c = GetParam();
    const bool black = std::string(c.name).rfind("Composite", 0) == 0;
    const PageDots raster = black ? Raster({kCyan, kMagenta, kYellow, kBlack}) : Raster();
    const emu::Placement p = emu::ComparePlacement(raster, c.swath(), c.relation);
    const std::string line = emu::DescribePlacement(p);
    EXPECT_TRUE(p.comparable) << line;
    EXPECT_EQ(c.same, p.same()) << line;
    std::vector<int> off;
    for (const emu::InkPlacement& i : p.inks)
        if (i.off && !i.unplaced)
            off.push_back(i.ink);
    EXPECT_EQ(c.off, off) << line;
    EXPECT_EQ(0u, line.find(c.same ? "grid 600x600: same" : "grid 600x600: MISPLACED")) << line;
}

INSTANTIATE_TEST_SUITE_P(SwathAgainstRaster, Placement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A moved ink is found where it went: the shift that leaves no cell off.
TEST(PlacementShift, AMovedInkIsFoundWhereItWent)
{
    struct Move {
        int dx, dy;
    };
    for (const Move m : {Move{-9, 0}, Move{4, 0}, Move{0, 1}, Move{0, -2}, Move{-3, 2}}) {
        SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
        // What moves past an edge is lost; what comes in is white.
        const PageDots swath = Page(120, 60, 600, 600, {kCyan, kMagenta}, [m](int i, int64_t x, int64_t y) {
            if (i != kCyan)
                return Inked(i, x, y);
            x -= m.dx;
            y -= m.dy;
            return x >= 0 && y >= 0 && x < 120 && y < 60 && Inked(i, x, y);
        });
        const emu::Placement p = emu::ComparePlacement(Raster({kCyan, kMagenta}), swath, Relation::Same);
        const emu::InkPlacement* cyan = Ink(p, kCyan);
        ASSERT_NE(nullptr, cyan);
        EXPECT_GT(cyan->off, 0u);
        EXPECT_EQ(m.dx, cyan->dx);
        EXPECT_EQ(m.dy, cyan->dy);
        EXPECT_EQ(0u, cyan->offShifted);
        EXPECT_EQ(0u, Ink(p, kMagenta)->off);
    }
}

// Each line printed twice, the second copy from the next line: the rows of
// each phase judged alone show which copy is off and where it came from.
TEST(PlacementShift, TheRowsOfALinePrintedTwiceAreJudgedByPhase)
{
    const PageDots swath = Page(120, 120, 600, 1200, {kBlack}, [](int i, int64_t x, int64_t y) {
        const int64_t line = y / 2 + y % 2;
        return line < 60 && Inked(i, x, line);
    });
    const emu::Placement p = emu::ComparePlacement(Raster({kBlack}), swath, Relation::Same);
    const emu::InkPlacement* black = Ink(p, kBlack);
    ASSERT_NE(nullptr, black);
    EXPECT_GT(black->off, 0u);
    ASSERT_EQ(2u, black->phases.size());
    EXPECT_EQ(0u, black->phases[0].off);
    EXPECT_GT(black->phases[1].off, 0u);
    EXPECT_EQ(0, black->phases[1].dx);
    EXPECT_EQ(-1, black->phases[1].dy);
    EXPECT_EQ(0u, black->phases[1].offShifted);
}

TEST(PlacementShift, TheMultipleAndWhatIsNotPlacedAreReported)
{
    const PageDots doubled = Page(120, 120, 600, 1200, {kBlack}, [](int i, int64_t x, int64_t y) { return Inked(i, x, y / 2); });
    emu::Placement p = emu::ComparePlacement(Raster({kBlack}), doubled, Relation::Same);
    ASSERT_NE(nullptr, Ink(p, kBlack));
    EXPECT_EQ(2u, Ink(p, kBlack)->swathPer);
    EXPECT_EQ(1u, Ink(p, kBlack)->rasterPer);
    EXPECT_EQ(600u, p.yDpi);

    PageCanvas canvas(120, 60, 1, 600, 600);
    canvas.addUnplaced(kBlack, 500);
    p = emu::ComparePlacement(Raster({kBlack}), emu::DotsOf(canvas), Relation::Same);
    EXPECT_TRUE(p.same());
    EXPECT_TRUE(p.anyUnplaced());
    EXPECT_EQ("grid 600x600: same; not placed: black (500 dots)", emu::DescribePlacement(p));

    // Grids that are not whole multiples are not compared.
    p = emu::ComparePlacement(Raster(), Page(120, 60, 600, 900, {kCyan}, Inked), Relation::Same);
    EXPECT_FALSE(p.comparable);
    EXPECT_FALSE(p.same());
}

// An ink not placed across whose rows are known (a swath at 2400 across
// whose plane the wire does not give) is compared row by row: the raster
// page's rows, through the file and back, in a swath page drawn at twice
// the rows, are the same; moved up, the ink is misplaced by its rows.
TEST(PlacementRows, AnInkNotPlacedAcrossIsComparedByItsRows)
{
    const PageDots raster = Raster({kCyan, kBlack});
    auto swathPage = [&](int64_t dy) {
        PageCanvas canvas(120, 120, 1, 600, 1200);
        for (uint32_t y = 0; y < 120; ++y)
            for (uint32_t x = 0; x < 120; ++x) {
                if (Inked(kCyan, x, y / 2))
                    canvas.addDot(kCyan, x, y);
                if (Inked(kBlack, x, y / 2))
                    canvas.addUnplacedOnRow(kBlack, int64_t(y) + dy, 1);
            }
        return emu::DotsOf(canvas);
    };
    const std::string path = ::testing::TempDir() + "page-rows-" + std::to_string(getpid()) + ".dots";
    std::string error;
    ASSERT_TRUE(emu::WritePageDots(swathPage(0), path, &error)) << error;
    PageDots back;
    ASSERT_TRUE(emu::ReadPageDots(path, &back, &error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(120u, back.inks[kBlack].unplacedRows.size());
    emu::Placement p = emu::ComparePlacement(raster, back, Relation::Same);
    EXPECT_TRUE(p.same()) << emu::DescribePlacement(p);
    ASSERT_NE(nullptr, Ink(p, kBlack));
    EXPECT_TRUE(Ink(p, kBlack)->rowsChecked);

    // A row of the swath page up: half a row of the comparison grid.
    p = emu::ComparePlacement(raster, swathPage(-1), Relation::Same);
    EXPECT_FALSE(p.same());
    ASSERT_NE(nullptr, Ink(p, kBlack));
    EXPECT_GT(Ink(p, kBlack)->rowsOff, 0u);
    // Two: a whole row of the grid, the shift found.
    p = emu::ComparePlacement(raster, swathPage(-2), Relation::Same);
    EXPECT_FALSE(p.same());
    ASSERT_NE(nullptr, Ink(p, kBlack));
    EXPECT_GT(Ink(p, kBlack)->rowsOff, 0u);
    EXPECT_EQ(-1, Ink(p, kBlack)->dy);
    EXPECT_EQ(0u, Ink(p, kBlack)->offShifted);
    const std::string line = emu::DescribePlacement(p);
    EXPECT_NE(std::string::npos, line.find("MISPLACED black rows ")) << line;
    EXPECT_NE(std::string::npos, line.find("moved +0,-1: 0 off")) << line;
}

} // namespace
