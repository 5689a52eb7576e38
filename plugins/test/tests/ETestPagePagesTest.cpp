// The test pages: each page generated into a recorder that keeps a copy of
// every swath, checked by rows of the page tables and by decoding columns
// back into nozzle numbers.
#include <gtest/gtest.h>

#include "ETestPageSwath.h"
#include "TestPageFixture.h"

using XAVO::ETestPage;

namespace {

// Map table names given as "NozzleMapTable"; the two kinds below decode the columns of swaths made
// with them.
const char kMono[] = "VORDAKIN_MONO_NOZZLE_BIT_MAP";
const char kColour[] = "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT";
const auto kMonoKind = ETestPage::ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP;
const auto kColourKind = ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT;

// Colour groups are taken over nozzles 1 to 160 through InColorGroup.
std::set<int> ColourGroup(int group) {
    std::set<int> nozzles;
    for (int n = 1; n <= 160; ++n)
        if (XAVO::TestPage::InColorGroup(group, n)) nozzles.insert(n);
    return nozzles;
}

// Mono groups are taken over 1 to last, last being 640 for one head or 320 for one half side by
// side.
std::set<int> MonoGroup(int group, int last) {
    std::set<int> nozzles;
    for (int n = 1; n <= last; ++n)
        if (XAVO::TestPage::InMonoGroup(group, n, last)) nozzles.insert(n);
    return nozzles;
}

// a is taken by value, so the caller's set is left unchanged.
std::set<int> Union(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The columns of a plane in which a nozzle is set.
std::vector<size_t> ColumnsWith(const SwathRecord& swath, ETestPage::tagNozzleMapKind kind, size_t plane,
                                size_t columns, int nozzle) {
    // NozzlesAt decodes the nozzles set at column c in the plane starting at byte offset plane.
    std::vector<size_t> found;
    for (size_t c = 0; c < columns; ++c)
        if (NozzlesAt(swath, kind, plane, c).count(nozzle)) found.push_back(c);
    return found;
}

// The vertical move of each recorded swath, in the order pushed.
std::vector<uint32_t> Moves(const PageRecorder& r) {
    std::vector<uint32_t> moves;
    for (const auto& s : r.swaths) moves.push_back(s.move);
    return moves;
}

}  // namespace

// Colour group 3 is the odd nozzles; groups 1 and 2 share the even ones in runs of 16. Mono groups
// 1 and 3 are every fourth nozzle from 2 and from 3; group 2 holds the rest, nozzle 1 and the
// last.
TEST(ETestPageGroups, StepGroupsByTheirDefinition) {
    EXPECT_EQ(ColourGroup(3), Range(1, 159, 2));
    EXPECT_EQ(ColourGroup(1), Union(Union(Range(2, 32, 2), Range(66, 96, 2)), Range(130, 160, 2)));
    EXPECT_EQ(ColourGroup(2), Union(Range(34, 64, 2), Range(98, 128, 2)));
    EXPECT_EQ(MonoGroup(1, 640), Range(2, 638, 4));
    EXPECT_EQ(MonoGroup(3, 640), Range(3, 639, 4));
    EXPECT_EQ(MonoGroup(2, 640), Union(Union(Union(Range(1, 1), Range(4, 636, 4)), Range(5, 637, 4)), Range(640, 640)));
    EXPECT_EQ(MonoGroup(2, 320), Union(Union(Union(Range(1, 1), Range(4, 316, 4)), Range(5, 317, 4)), Range(320, 320)));
    // Every nozzle of a map lies in at least one group.
    EXPECT_EQ(Union(Union(ColourGroup(1), ColourGroup(2)), ColourGroup(3)), Range(1, 160));
}

// K nozzle check with a form-feed fudge of 12: an empty swath moved 12 units, then a solid swath,
// then the stepped check.
TEST(ETestPageNozzleCheck, FudgeSwathSolidSwathAndSteppedCheck) {
    auto page = MakeTestPage({{"TestPageType", "KNozzleTest"}, {"FirmwareFormFeedFudgeFactor", "12"}});
    PageRecorder r;
    RunInto(*page, r);
    // The three type-8 messages match the three recorded swaths.
    EXPECT_EQ(r.types, (std::vector<unsigned short>{1, 2, 13, 8, 8, 8, 3, 4}));
    // One swath size: 2400 columns of 80 bytes, 640 nozzles at one bit each.
    EXPECT_EQ(r.swathSizes, (std::vector<unsigned long>{192000}));
    ASSERT_EQ(r.swaths.size(), 3u);
    // The empty form-feed swath, with no columns.
    EXPECT_EQ(r.swaths[0].move, 12u);
    EXPECT_TRUE(AllZero(r.swaths[0].data));
    EXPECT_EQ(r.swaths[0].fireGroups, 0);
    // The solid swath: every nozzle in every column, one head height and an
    // inch/15 down.
    EXPECT_EQ(r.swaths[1].move, 600u + 80u);
    // The solid swath fires in all 2400 columns.
    EXPECT_EQ(r.swaths[1].fireGroups, 2400);
    EXPECT_EQ(r.swaths[1].data, std::string(192000, '\xFF'));
    // The stepped check: the step nozzle moves every 3 columns (2400 / 640).
    const SwathRecord& steps = r.swaths[2];
    // Stepped check: column c sets step nozzle c / 3 + 1 and the mono group c % 3 + 1; column 1917
    // gives 639 + 1 = 640 and group 1.
    EXPECT_EQ(steps.move, 1200u);
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 0), Union(Range(1, 1), MonoGroup(1, 640)));
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 1), Union(Range(1, 1), MonoGroup(2, 640)));
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 2), Union(Range(1, 1), MonoGroup(3, 640)));
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 3), Union(Range(2, 2), MonoGroup(1, 640)));
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 1917), Union(Range(640, 640), MonoGroup(1, 640)));
    EXPECT_EQ(NozzlesAt(steps, kMonoKind, 0, 2399), Range(1, 640));  // all three groups
    // G3 in every third column, and the two first columns of its own step.
    EXPECT_EQ(ColumnsWith(steps, kMonoKind, 0, 2400, 7).size(), 800u + 2u);
}

// Three solid colour swaths each set only one colour's count, 4800, the column count; planes lie
// 96000 bytes apart, 4800 columns of 20 bytes for 160 nozzles.
TEST(ETestPageNozzleCheck, ColourStepsEvery30ColumnsAndCountsComeBack) {
    auto page = MakeTestPage({{"TestPageType", "CMYNozzleTest"}, {"NozzleMapTable", kColour}});
    PageRecorder r;
    RunInto(*page, r);
    EXPECT_EQ(r.types, (std::vector<unsigned short>{1, 2, 13, 8, 8, 8, 8, 8, 8, 3, 4}));
    ASSERT_EQ(r.swaths.size(), 6u);
    // Solid swaths of cyan, magenta and yellow, each with only its count set.
    const uint16_t counts[3][3] = {{4800, 0, 0}, {0, 4800, 0}, {0, 0, 4800}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.swaths[i].cyan, counts[i][0]);
        EXPECT_EQ(r.swaths[i].magenta, counts[i][1]);
        EXPECT_EQ(r.swaths[i].yellow, counts[i][2]);
        EXPECT_EQ(NozzlesAt(r.swaths[i], kColourKind, i * 96000, 4799), Range(1, 160)) << i;
        // The first nonzero byte is the start of swath i's own plane, so the planes before it are
        // empty.
        EXPECT_EQ(r.swaths[i].data.find_first_not_of('\0'), static_cast<size_t>(i * 96000)) << i;
    }
    EXPECT_EQ(Moves(r), (std::vector<uint32_t>{380, 450, 450, 1200, 450, 450}));
    const SwathRecord& cyanSteps = r.swaths[3];
    // 4800 / 160 = 30 columns a step: column 29 holds only step nozzle 1, and column 30 starts
    // step nozzle 2 with group 1 again.
    EXPECT_EQ(NozzlesAt(cyanSteps, kColourKind, 0, 0), Union(Range(1, 1), ColourGroup(1)));
    EXPECT_EQ(NozzlesAt(cyanSteps, kColourKind, 0, 29), Range(1, 1));
    EXPECT_EQ(NozzlesAt(cyanSteps, kColourKind, 0, 30), Union(Range(2, 2), ColourGroup(1)));
    EXPECT_EQ(NozzlesAt(cyanSteps, kColourKind, 0, 4799), Range(1, 160));

    // Called on a swath directly: the counts are the caller's again after it.
    XAVO::TestPage::PageSwath swath;
    ASSERT_TRUE(swath.Allocate(XAVO::TestPage::kColorBufferSize));
    ASSERT_TRUE(swath.Create(page.get(), true));
    swath.swath->m_b2FiregroupCount = 7;
    EXPECT_EQ(page->TestFireCMYNozzles(swath.swath, 150, 1, 1, 1, 1, nullptr, 1, 0), 1);
    EXPECT_EQ(swath.swath->m_b2CyanFiregroupCount, 4800);
    EXPECT_EQ(swath.swath->m_b2MagentaFiregroupCount, 0);
    EXPECT_EQ(swath.swath->m_b2FiregroupCount, 7);
    // No colour count: nothing but the warning, and 0.
    swath.swath->m_b2CyanFiregroupCount = 0;
    const size_t before = r.swaths.size();
    // With the cyan count zeroed first, the call returns 0 and pushes no swath.
    EXPECT_EQ(page->TestFireCMYNozzles(swath.swath, 150, 1, 1, 1, 1, nullptr, 1, 0), 0);
    EXPECT_EQ(r.swaths.size(), before);
    // The same call with the three arguments after the first 1 set to 0 returns 1.
    EXPECT_EQ(page->TestFireCMYNozzles(swath.swath, 150, 1, 0, 0, 0, nullptr, 1, 0), 1);
}

// Combined swaths: density 100 fires every nozzle, 50 the even nozzles, and 25 fails the page.
TEST(ETestPageNozzleCheck, DensityOfTheCombinedSwaths) {
    const struct {
        const char* density;
        std::set<int> nozzles;
        bool ok;
    } rows[] = {{"100", Range(1, 160), true}, {"50", Range(2, 160, 2), true}, {"25", {}, false}};
    for (const auto& row : rows) {
        auto page = MakeTestPage(
            {{"TestPageType", "CMYSWATHS"}, {"NozzleMapTable", kColour}, {"Iterations", "2"}, {"SwathDensity", row.density}});
        PageRecorder r;
        RunInto(*page, r);
        ASSERT_EQ(r.swaths.size(), 2u) << row.density;
        // The same nozzles appear at column 123 in each of the three colour planes.
        for (size_t plane : {0, 96000, 192000})
            EXPECT_EQ(NozzlesAt(r.swaths[0], kColourKind, plane, 123), row.nozzles) << row.density;
        EXPECT_EQ(r.swaths[1].cyan, 4800);
        EXPECT_EQ(r.swaths[1].yellow, 4800);
        // The second swath carries colour counts of 4800 while its general count stays 0.
        EXPECT_EQ(r.swaths[1].fireGroups, 0);
        EXPECT_EQ(r.types.back(), row.ok ? 4 : 8) << row.density;  // a failed page sends no end
    }
}

TEST(ETestPageIndex, LinesAndAdvancesByType) {
    // Type, extra properties, swaths pushed, first move, the move after it,
    // the line nozzle.
    const struct {
        // Each row gives a page type, extra properties, the number of swaths, the first two moves
        // and the nozzle drawn as the line.
        const char* type;
        std::map<std::string, std::string> extra;
        size_t swaths;
        uint32_t first, step;
        int nozzle;
    } rows[] = {
        // 12900 units fill 10.75 inches; (12900 - 680) / 80 = 152.75 lines, plus one.
        {"MONO80", {{"Iterations", "0"}}, 153, 680, 80, 1},
        {"MONO640", {{"Iterations", "3"}}, 4, 680, 640, 1},
        {"MONO64", {{"Iterations", "2"}, {"PrinterVerticalMoveUnits", "1000"}}, 3, 666, 53, 1},
        // The lines of one inch, ten inches down, with the last nozzle.
        {"BOT16", {{"Iterations", "9"}}, 76, 12000, 16, 640},
        {"CMY64", {{"Iterations", "2"}, {"NozzleMapTable", kColour}}, 2, 380, 64, 40},
        {"CMY256", {{"Iterations", "0"}, {"NozzleMapTable", kColour}, {"CMYHeadHeight", "60000"}}, 0, 0, 0, 40},
    };
    // With "Iterations" 0 the count is taken from the page length: 152.75 becomes 153 swaths for
    // MONO80.
    for (const auto& row : rows) {
        auto overrides = row.extra;
        overrides["TestPageType"] = row.type;
        auto page = MakeTestPage(overrides);
        PageRecorder r;
        RunInto(*page, r);
        ASSERT_EQ(r.swaths.size(), row.swaths) << row.type;
        EXPECT_EQ(r.types.back(), 4) << row.type;
        // Rows with no swaths check only that the page ended.
        if (row.swaths == 0) continue;
        EXPECT_EQ(r.swaths[0].move, row.first) << row.type;
        if (row.swaths > 1) {
            EXPECT_EQ(r.swaths[1].move, row.step) << row.type;
        }
        // Nozzle 40 marks the colour rows of the table.
        const bool colour = row.nozzle == 40;
        // The last swath sets only the line nozzle at column 17.
        EXPECT_EQ(NozzlesAt(r.swaths.back(), colour ? kColourKind : kMonoKind, 0, 17), Range(row.nozzle, row.nozzle))
            << row.type;
    }
}

// The nozzle check runs first, then the line count is worked out from the remaining length and
// stored in m_b2Iterations.
TEST(ETestPageIndex, CheckFirstThenTheIterationsAreStoredAndSideBySideLines) {
    auto page = MakeTestPage({{"TestPageType", "MONO80"}, {"Iterations", "0"}, {"TestFireNozzles", "TRUE"},
                              {"SideBySideNozzles", "TRUE"}});
    PageRecorder r;
    RunInto(*page, r);
    // Nozzle check: one solid swath (680) and two stepped halves (1200, 750);
    // the lines start an inch down: (12900 - 1200 - 2630) / 80 = 113.375.
    ASSERT_GE(r.swaths.size(), 3u);
    EXPECT_EQ(Moves(r)[0], 680u);
    EXPECT_EQ(Moves(r)[1], 1200u);
    EXPECT_EQ(Moves(r)[2], 750u);
    // 113.375 is truncated to 113 and stored, yet 114 line swaths follow, one more as with 153
    // above.
    EXPECT_EQ(page->m_b2Iterations, 113);
    EXPECT_EQ(r.swaths.size(), 3u + 114u);
    // The side-by-side swath is twice the single-head 192000 bytes.
    EXPECT_EQ(r.swathSizes, (std::vector<unsigned long>{384000}));
    EXPECT_EQ(r.swaths[3].move, 1200u);
    // Each half draws the line: nozzle 1, and 321, the first nozzle of the second half.
    EXPECT_EQ(NozzlesAt(r.swaths[3], kMonoKind, 0, 5), (std::set<int>{1, 321}));
    // Side by side: the first half steps through nozzles 1..320 every 7
    // columns, its first two columns of a step set the nozzle below.
    EXPECT_EQ(NozzlesAt(r.swaths[1], kMonoKind, 0, 7), Union(Range(1, 1), MonoGroup(1, 320)));
    EXPECT_EQ(NozzlesAt(r.swaths[1], kMonoKind, 0, 9), Union(Range(2, 2), MonoGroup(3, 320)));
}

TEST(ETestPageIndex, AlternatingAdvancesAndTheSlicePage) {
    {
        auto page = MakeTestPage({{"TestPageType", "MONO31-33"}, {"Iterations", "2"}});
        PageRecorder r;
        RunInto(*page, r);
        // After the first move of 680, MONO31-33 alternates 33 and 31.
        EXPECT_EQ(Moves(r), (std::vector<uint32_t>{680, 33, 31, 33}));
        EXPECT_EQ(NozzlesAt(r.swaths[0], kMonoKind, 0, 2399), Range(40, 40));
    }
    {
        auto page = MakeTestPage({{"TestPageType", "CMY15-17"}, {"NozzleMapTable", kColour}, {"Iterations", "0"}});
        PageRecorder r;
        RunInto(*page, r);
        EXPECT_EQ(page->m_b2Iterations, 391);  // (12900 - 380) / (15 + 17) = 391.25
        // Each iteration pushes two swaths, 782 in all.
        EXPECT_EQ(r.swaths.size(), 2u * page->m_b2Iterations);
    }
    {
        auto page = MakeTestPage({{"TestPageType", "1ON3OFF"}, {"NozzleMapTable", kColour}, {"Iterations", "2"}});
        PageRecorder r;
        RunInto(*page, r);
        ASSERT_EQ(r.swaths.size(), 2u);
        const SwathRecord& slice = r.swaths[0];
        // The slice page is 5220 columns wide and its swath 313200 bytes, 5220 columns of 60 bytes
        // for three planes of 20.
        EXPECT_EQ(slice.cyan, 5220);
        EXPECT_EQ(slice.leftPrintPos, 0);
        EXPECT_EQ(slice.data.size(), 313200u);
        EXPECT_EQ(slice.move, 1200u);
        // Columns repeat every four: c % 4 gives group 3, nothing, group 1, group 2, so column
        // 5219, with 5219 % 4 = 3, holds group 2.
        EXPECT_EQ(NozzlesAt(slice, kColourKind, 0, 0), ColourGroup(3));
        EXPECT_TRUE(NozzlesAt(slice, kColourKind, 0, 1).empty());
        EXPECT_EQ(NozzlesAt(slice, kColourKind, 0, 2), ColourGroup(1));
        EXPECT_EQ(NozzlesAt(slice, kColourKind, 0, 3), ColourGroup(2));
        EXPECT_EQ(NozzlesAt(slice, kColourKind, 0, 4), ColourGroup(3));
        EXPECT_EQ(NozzlesAt(slice, kColourKind, 0, 5219), ColourGroup(2));
        // Every nozzle fires in one column of every four.
        EXPECT_EQ(ColumnsWith(slice, kColourKind, 0, 5220, 1).size(), 1305u);
    }
}

// Power blocks are centred in the swath: small is 900 columns from (2400 - 900) / 2 = 750; colour
// edge to edge is 1800 of 5220 from 1710.
TEST(ETestPageBlocks, PowerBlocksByWidthAndDensity) {
    const struct {
        const char* type;
        std::map<std::string, std::string> extra;
        size_t first, last;  // block columns [first, last)
        int nozzle;
        // plane 192000 is the third colour plane, 2 × 96000.
        size_t plane;
    } rows[] = {
        {"POWER", {{"SwathWidth", "small"}}, 750, 1650, 4, 0},
        {"POWER", {{"SwathWidth", "MEDIUM"}, {"SwathDensity", "25"}}, 375, 2025, 4, 0},
        {"POWER", {}, 0, 2400, 1, 0},
        {"CMYPOWER", {{"SwathWidth", "SMALL"}, {"EdgeToEdge", "TRUE"}, {"NozzleMapTable", kColour}}, 1710, 3510, 1, 0},
        {"CMYPOWER", {{"SwathWidth", "SMALL"}, {"EdgeToEdge", "TRUE"}, {"NozzleMapTable", kColour}}, 1710, 3510, 1,
         192000},
    };
    for (const auto& row : rows) {
        auto overrides = row.extra;
        overrides["TestPageType"] = row.type;
        overrides["Iterations"] = "2";
        auto page = MakeTestPage(overrides);
        PageRecorder r;
        RunInto(*page, r);
        ASSERT_EQ(r.swaths.size(), 2u) << row.type;
        const bool colour = std::string(row.type) == "CMYPOWER";
        const auto kind = colour ? kColourKind : kMonoKind;
        const size_t width = colour ? 5220 : 2400;
        std::vector<size_t> expected;
        for (size_t c = row.first; c < row.last; ++c) expected.push_back(c);
        EXPECT_EQ(ColumnsWith(r.swaths[0], kind, row.plane, width, row.nozzle), expected) << row.type;
        // The second swath moves a head height, 600 for mono or 300 for colour, plus 150.
        EXPECT_EQ(r.swaths[1].move, (colour ? 300u : 600u) + 150u);
        EXPECT_EQ(r.types.back(), 4);
        for (const SwathRecord& s : r.swaths) {
            EXPECT_EQ(s.printSpeed, 38) << row.type;  // the power pages' speed
            EXPECT_EQ(s.jumpZone, 0u);
        }
    }
    // The power pages fill 10.75 inches when no count is given.
    auto page = MakeTestPage({{"TestPageType", "POWER"}, {"Iterations", "0"}});
    PageRecorder r;
    RunInto(*page, r);
    // (12900 - 680) / 750 = 16.29, truncated to 16 swaths.
    EXPECT_EQ(r.swaths.size(), (12900u - 680u) / 750u);
    // An unknown width or density fails the page before anything is sent.
    for (auto bad : std::vector<std::map<std::string, std::string>>{{{"SwathWidth", "HUGE"}}, {{"SwathDensity", "30"}}}) {
        bad["TestPageType"] = "POWER";
        auto failing = MakeTestPage(bad);
        PageRecorder none;
        RunInto(*failing, none);
        EXPECT_TRUE(none.types.empty());
    }
}

// The dual-head page alternates a colour swath of three 96000-byte planes with a mono swath of
// 192000 bytes; density 25 sets every fourth nozzle in both.
TEST(ETestPageBlocks, DualHeadAndCarrier) {
    {
        auto page = MakeTestPage({{"TestPageType", "DUALSWATHS"}, {"NozzleMapTable", kColour},
                                  {"NozzleMapTableTwo", kMono}, {"Iterations", "2"}, {"SwathDensity", "25"}});
        PageRecorder r;
        RunInto(*page, r);
        EXPECT_EQ(r.swathSizes, (std::vector<unsigned long>{192000}));
        ASSERT_EQ(r.swaths.size(), 4u);
        EXPECT_EQ(r.swaths[0].data.size(), 288000u);
        EXPECT_EQ(r.swaths[1].data.size(), 192000u);
        EXPECT_EQ(Moves(r), (std::vector<uint32_t>{680, 0, 750, 0}));
        EXPECT_EQ(r.swaths[0].compression, 3);
        for (const SwathRecord& s : r.swaths) {
            EXPECT_EQ(s.printSpeed, 30);  // both templates' speed
            EXPECT_EQ(s.jumpZone, 0u);
        }
        EXPECT_EQ(NozzlesAt(r.swaths[1], kMonoKind, 0, 2399), Range(4, 640, 4));
        EXPECT_EQ(NozzlesAt(r.swaths[0], kColourKind, 96000, 0), Range(4, 160, 4));
    }
    // The carrier page draws bars every 75 columns across 2400 columns, or 2610 edge to edge, so
    // the last bar is at 2325 or 2550.
    for (bool edge : {false, true}) {
        auto page = MakeTestPage({{"TestPageType", "CARRIER"}, {"NozzleMapTable", kColour},
                                  {"NozzleMapTableTwo", kMono}, {"Iterations", "0"},
                                  {"EdgeToEdge", edge ? "TRUE" : "FALSE"}});
        PageRecorder r;
        RunInto(*page, r);
        ASSERT_EQ(r.swaths.size(), 12u);  // four series of three
        std::vector<size_t> bars;
        for (size_t c = 0; c < (edge ? 2610u : 2400u); c += 75) bars.push_back(c);
        EXPECT_EQ(ColumnsWith(r.swaths[0], kMonoKind, 0, edge ? 2610 : 2400, 1), bars) << edge;
        EXPECT_EQ(NozzlesAt(r.swaths[0], kMonoKind, 0, 75), Range(1, 319));
        EXPECT_EQ(bars.back(), edge ? 2550u : 2325u);
        EXPECT_EQ(NozzlesAt(r.swaths[6], kColourKind, 96000, 150), Range(1, 160));
        // The magenta count equals the colour columns, 5220 edge to edge or 4800.
        EXPECT_EQ(r.swaths[6].magenta, edge ? 5220 : 4800);
        EXPECT_EQ(r.swaths[0].leftPrintPos, edge ? 0 : 1200);
        EXPECT_EQ(Moves(r), (std::vector<uint32_t>{680, 600, 600, 680, 600, 600, 680, 300, 300, 680, 300, 300}));
        // Series (b) and (d) alternate the direction.
        EXPECT_EQ(r.swaths[3].direction, 1);
        EXPECT_EQ(r.swaths[3].nextDirection, 0);
        EXPECT_EQ(r.swaths[4].direction, 0);
        EXPECT_EQ(r.swaths[4].nextDirection, 1);
        EXPECT_EQ(r.types.back(), 4);
    }
}

// Each stitch page has a nozzle check page, then twelve stitch swaths whose first is ruled with
// nozzle 80 for colour or 320 for mono from column 1 to the last column.
TEST(ETestPageBlocks, StitchPagesStayInsideTheSwath) {
    for (const char* type : {"CSTITCH", "MSTITCH"}) {
        const bool colour = std::string(type) == "CSTITCH";
        auto page = MakeTestPage({{"TestPageType", type}, {"NozzleMapTable", colour ? kColour : kMono},
                                  {"TestFireNozzles", "TRUE"}});
        PageRecorder r;
        RunInto(*page, r);
        // The nozzle check ends a page and the stitch pattern starts a new one.
        const auto pages = std::count(r.types.begin(), r.types.end(), 2);
        EXPECT_EQ(pages, 2) << type;
        EXPECT_EQ(r.types.back(), 4) << type;
        const size_t check = colour ? 2 : 2;  // solid + stepped (cyan only, or mono)
        ASSERT_EQ(r.swaths.size(), check + 12u) << type;
        const SwathRecord& first = r.swaths[check];
        const size_t width = colour ? 4800 : 2400;
        const auto kind = colour ? kColourKind : kMonoKind;
        const int rule = colour ? 80 : 320;
        const auto ruled = ColumnsWith(first, kind, 0, width, rule);
        EXPECT_EQ(ruled.front(), 1u) << type;
        EXPECT_EQ(ruled.back(), width - 1) << type;
        // The first stitch swath moves a head height plus 900.
        EXPECT_EQ(first.move, (colour ? 300u : 600u) + 900u);
        const std::vector<uint32_t> all = Moves(r);
        // Moves after the first stitch swath, compared as one series.
        const std::vector<uint32_t> moves(all.begin() + check + 1, all.end());
        const uint32_t head = colour ? 300 : 600;
        EXPECT_EQ(moves, (std::vector<uint32_t>{2400, head, head, head, head, 1200, head, head, head, head, 2400}));
    }
}

// Paper feed page per medium: columns are 2400, 2362 or 663, each swath is columns × 80 bytes, and
// the short line starts 75 columns before the end, 2325 or 2287, or covers every column on card.
TEST(ETestPagePaper, PaperFeedMovesByMedium) {
    const struct {
        const char* media;
        std::vector<uint32_t> moves;
        size_t columns, shortStart;
    } rows[] = {
        {"LETTER", {600 + 87, 32, 32, 9999, 56, 56, 236}, 2400, 2325},
        {"A4", {600 + 87, 32, 32, 9999, 56, 56, 930}, 2362, 2287},
        {"CARD", {600 + 393, 0, 0, 0, 4106, 0, 0}, 663, 0},
    };
    for (const auto& row : rows) {
        auto page = MakeTestPage({{"TestPageType", "PF"}, {"MediaSize", row.media}, {"PrinterVerticalMoveUnits", "1000"}});
        PageRecorder r;
        RunInto(*page, r);
        EXPECT_EQ(Moves(r), row.moves) << row.media;
        ASSERT_EQ(r.swaths.size(), 7u);
        EXPECT_EQ(r.swathSizes[0], row.columns * 80) << row.media;
        std::vector<size_t> shortLine, longLine;
        for (size_t c = row.shortStart; c < row.columns; ++c) shortLine.push_back(c);
        for (size_t c = 0; c < row.columns; ++c) longLine.push_back(c);
        EXPECT_EQ(ColumnsWith(r.swaths[0], kMonoKind, 0, row.columns, 1), shortLine) << row.media;
        EXPECT_EQ(ColumnsWith(r.swaths[1], kMonoKind, 0, row.columns, 1), longLine) << row.media;
        // Swath 3 repeats swath 2's data unchanged.
        EXPECT_EQ(r.swaths[3].data, r.swaths[2].data);  // sent again unchanged
        EXPECT_EQ(NozzlesAt(r.swaths[6], kMonoKind, 0, 0), Range(1, 1));
    }
}

// Print area frame side by side: the first swath draws the top edge with nozzle 1, the next 18
// move 5120 and set only the side columns, and the last stops at nozzle 180.
TEST(ETestPagePaper, PrintAreaFrame) {
    auto page = MakeTestPage({{"TestPageType", "PA"}, {"SideBySideNozzles", "TRUE"}});
    PageRecorder r;
    RunInto(*page, r);
    ASSERT_EQ(r.swaths.size(), 20u);
    // Twice the single-head 192000 bytes, as side by side sets it.
    EXPECT_EQ(r.swathSizes[0], 384000u);
    EXPECT_EQ(r.swaths[0].move, 680u);
    EXPECT_EQ(NozzlesAt(r.swaths[0], kMonoKind, 0, 1000), Range(1, 1));
    EXPECT_EQ(NozzlesAt(r.swaths[0], kMonoKind, 0, 0), Range(1, 320));
    for (size_t i = 1; i < 19; ++i) {
        EXPECT_EQ(r.swaths[i].move, 5120u);
        EXPECT_TRUE(NozzlesAt(r.swaths[i], kMonoKind, 0, 1000).empty());
        EXPECT_EQ(NozzlesAt(r.swaths[i], kMonoKind, 0, 2399), Range(1, 320));
    }
    EXPECT_EQ(NozzlesAt(r.swaths[19], kMonoKind, 0, 1000), Range(180, 180));
    EXPECT_EQ(NozzlesAt(r.swaths[19], kMonoKind, 0, 2399), Range(1, 180));
    EXPECT_EQ(r.types.back(), 4);
}

// The recorder refuses the first message, so only it is recorded and nothing further is pushed.
TEST(ETestPageRun, APushThatFailsEndsThePageWithoutItsEnd) {
    auto page = MakeTestPage({{"TestPageType", "MONO80"}, {"Iterations", "2"}});
    PageRecorder r;
    r.result = 0;  // the first message is refused
    RunInto(*page, r);
    EXPECT_EQ(r.types, (std::vector<unsigned short>{1}));
    // Running the same page again still returns 0 because the recorder still refuses.
    EXPECT_EQ(page->Run(), 0);
}
