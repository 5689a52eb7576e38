// The paper-movement model: cycle and span set-up, underfeed tables, the
// bottom-of-page approach, edge-to-edge passes and the table limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BrevandMovement.h"

namespace {

struct MoveSetup {
    std::vector<unsigned long> steps;
    unsigned short lineFactor;
    long divisor = 0;
    unsigned long multiplier = 1;
};

void Initialize(BrevandMovement& m, const MoveSetup& s, unsigned short first1 = 0, unsigned short last1 = 311,
                unsigned short first2 = 0, unsigned short last2 = 319) {
    std::vector<unsigned long> steps = s.steps;
    unsigned short first[2] = {first1, first2};
    unsigned short last[2] = {last1, last2};
    m.InitializeMovement(steps.data(), (unsigned char)steps.size(), s.lineFactor, first, last, s.divisor,
                         s.multiplier);
}

void Bottom(BrevandMovement& m, unsigned short b0, unsigned char finalLimit, unsigned long zone,
            unsigned long limit) {
    unsigned short bottom[1] = {b0};
    m.InitializeBOPMovement(bottom, 1, 99, finalLimit, zone, limit);
}

}  // namespace

TEST(BrevandMovement, CycleCountAndSpanByRow) {
    struct Row {
        MoveSetup setup;
        uint32_t cycles, span;
    } rows[] = {
        {{{24}, 2}, 26, 312},          // 312 x 2 / 24 = 26 whole cycles
        {{{100, 200}, 1}, 2, 300},     // one cycle of 300 already exceeds 312 twice
        {{{8, 16, 24}, 1}, 18, 288},   // k = 6 cycles of three steps (6 x 48 = 288)
        {{{400}, 1}, 1, 400},          // a step longer than the head: k is at least 1
        {{{1}, 1}, 64, 312},           // 312 cycles would overflow the table: cut to 64
    };
    for (const Row& row : rows) {
        BrevandMovement m;
        Initialize(m, row.setup);
        EXPECT_EQ(m.GetCycleCount(), row.cycles) << row.setup.steps[0];
        EXPECT_EQ(m.GetNormalSpan(), row.span) << row.setup.steps[0];
    }
}

TEST(BrevandMovement, WithoutBottomLimitTheStepsCycleInOrder) {
    BrevandMovement m;
    Initialize(m, {{10, 20, 30}, 1});
    EXPECT_EQ(m.GetMovesThisPage(), 0xFFFF);
    std::vector<long> moves;
    for (int i = 0; i < 7; ++i) moves.push_back(m.GetVerticalMovement(1000 * i));
    EXPECT_EQ(moves, (std::vector<long>{10, 20, 30, 10, 20, 30, 10}));
    EXPECT_EQ(m.GetMovesThisPage(), 6);
    EXPECT_EQ(m.GetMovesSinceLastSkip(), 6);

    // A new page numbers its passes from 0 again; the skip count goes on.
    m.ResetPrinter();
    EXPECT_EQ(m.GetVerticalMovement(5), 10);
    EXPECT_EQ(m.GetMovesThisPage(), 0);
    EXPECT_EQ(m.GetMovesSinceLastSkip(), 7);
}

TEST(BrevandMovement, BottomOfPageApproachAndFinalStretch) {
    BrevandMovement m;
    Initialize(m, {{24}, 2});
    Bottom(m, 16, 3, 1000, 2000);
    struct Pass {
        long position, move;
    } passes[] = {
        {0, 24},     // position 0: the plain step
        {100, 24},   // far from the zone
        {960, 22},   // two moves away: max(40 / 2, 16) = 20, bit 1 of 24 + 20 clear: 22
        {990, 16},   // one move away: max(10, 16) = 16, bit 1 of 22 + 16 set: kept
        {1000, 14},  // in the zone: b0, bit 1 of 16 + 16 clear: less 2
        {1990, 16},  // 16 + 1990 = 2006, the last zone move (bit 1 of 14 + 16 set)
        {1991, 1},   // beyond: the final stretch
        {1992, 1},
    };
    for (const Pass& p : passes) {
        if (p.position == 1991) {
            EXPECT_EQ(m.GetBottomState(), 1u);
        }
        EXPECT_EQ(m.GetVerticalMovement(p.position), p.move) << p.position;
    }
    // Once in the final stretch every move is 1.
    EXPECT_EQ(m.GetBottomState(), 3u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.GetVerticalMovement(1993 + i), 1);
}

// Through the movement interface, with the values the print mode gives for a
// 4-pass page of 666 lines (advances 155 and 157, line factor 2, bottom step
// 9, zone start at the page end, bottom limit 27 lines further): the passes
// close in on the page end, take the bottom step over the closing distance,
// then 1-line moves.
TEST(BrevandMovement, ClosesThePageThroughTheMovementInterface) {
    BrevandMovement model;
    Movement* m = &model;
    unsigned long steps[2] = {155, 157};
    unsigned short first[2] = {0, 0}, last[2] = {311, 319};
    m->InitializeMovement(steps, 2, 2, first, last, 0, 8);
    unsigned short bottom[1] = {9};
    m->InitializeBOPMovement(bottom, 1, 27, 8, 666, 693);
    const long passes[][2] = {{-1, 155}, {154, 157}, {311, 155}, {466, 103}, {569, 99},
                              {668, 7},  {675, 7},   {682, 7},   {689, 7},   {696, 1}};
    for (const auto& p : passes) EXPECT_EQ(m->GetVerticalMovement(p[0]), p[1]) << p[0];
    EXPECT_EQ(m->GetMovesThisPage(), 9);
    m->ResetPrinter();
    EXPECT_EQ(m->GetVerticalMovement(-1), 155);
    EXPECT_EQ(m->GetMaxNozzle(CL_SLOT2), 319);
    EXPECT_EQ(m->InJumpZone(), 0u);
}

namespace {

// Every read of every line of a page by a head of `rows` nozzle rows, F
// lines apart, as the print controller makes them: the printed line starts
// at -1 and grows by each move; nozzle row n then reads line printed - (rows
// - 1 - n) x F. The passes go on until the head's top row is past the page.
std::vector<unsigned> ReadsPerLine(BrevandMovement& m, unsigned lineFactor, unsigned rows, unsigned page) {
    std::vector<unsigned> reads(page, 0);
    long printed = -1;
    long move = m.GetVerticalMovement(-1);
    for (int pass = 0; pass < 20000 && printed - long(rows - 1) * lineFactor < long(page); ++pass) {
        printed += move;
        for (unsigned n = 0; n < rows; ++n) {
            const long line = printed - long(rows - 1 - n) * lineFactor;
            if (line >= 0 && line < long(page)) ++reads[size_t(line)];
        }
        move = m.GetVerticalMovement(printed);
    }
    return reads;
}

}  // namespace

// Each line of the page gets as many reads as the passes over it (the
// head's rows over the mean step), what its shingle masks need, up to the
// page end: the moves that close in on the page end keep the nozzles on
// lines the steps would have brought them to. The print mode's values: the
// 2400-line modes (F = 4: steps 153 and 157, or 75 and 79; bottom step 5 over
// 135 lines) and the 1200-line ones (F = 2: steps 155 and 157, bottom step 9
// over 27 lines). With F = 4 and the moves only kept to the step's parity,
// the approach moves 147 and 145 of a 2304-line page left lines 933 to 1061
// (a head height above the end) one read of two.
TEST(BrevandMovement, EveryLineGetsItsReadsUpToThePageEnd) {
    struct Row {
        unsigned short lineFactor;
        std::vector<unsigned long> steps;
        unsigned short bottomStep;
        unsigned long closing;
    } rows[] = {
        {4, {153, 157}, 5, 135},
        {4, {75, 79}, 5, 135},
        {2, {155, 157}, 9, 27},
        {2, {75, 79}, 9, 63},
    };
    for (const Row& row : rows) {
        unsigned long sum = 0;
        for (unsigned long s : row.steps) sum += s;
        const unsigned need = unsigned(312 * row.steps.size() / sum);
        std::vector<unsigned> pages = {2304};
        for (unsigned page = 1500; page < 4000; page += 37) pages.push_back(page);
        for (unsigned page : pages) {
            BrevandMovement m;
            Initialize(m, {row.steps, row.lineFactor});
            Bottom(m, row.bottomStep, 16, page, page + row.closing);
            const std::vector<unsigned> reads = ReadsPerLine(m, row.lineFactor, 312, page);
            unsigned fewer = 0, first = page;
            for (unsigned line = 0; line < page; ++line)
                if (reads[line] < need) {
                    ++fewer;
                    first = std::min(first, line);
                }
            EXPECT_EQ(fewer, 0u) << "F " << row.lineFactor << ", steps " << row.steps[0] << "/" << row.steps[1]
                                  << ", page of " << page << " lines: lines with fewer than " << need
                                  << " reads, the first " << first;
        }
    }
}

TEST(BrevandMovement, ApproachMovesKeepTheStepModuloTheLineFactor) {
    // F = 4, steps 153 and 157 (both 1 mod 4), a 2304-line page: the two
    // moves that close in on the page end are 149 and 145 (kept to the
    // step's parity alone they were 147 and 145), every move 1 mod 4.
    BrevandMovement m;
    Initialize(m, {{153, 157}, 4});
    Bottom(m, 5, 16, 2304, 2439);
    std::vector<long> moves;
    long printed = -1;
    long move = m.GetVerticalMovement(-1);
    while (printed < 2304) {
        printed += move;
        moves.push_back(move);
        move = m.GetVerticalMovement(printed);
    }
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(std::vector<long>(moves.end() - 3, moves.end()), (std::vector<long>{153, 149, 145}));
    for (long mv : moves) EXPECT_EQ(mv % 4, 1) << mv;
}

TEST(BrevandMovement, ParityFollowsTheStep) {
    BrevandMovement m;
    Initialize(m, {{25}, 1});
    Bottom(m, 4, 0, 1000, 2000);
    EXPECT_EQ(m.GetVerticalMovement(960), 21);  // proposal 20 takes the step's odd parity
    EXPECT_EQ(m.GetVerticalMovement(990), 11);  // proposal 10 likewise
}

TEST(BrevandMovement, SmallProposalsNeverWrap) {
    // A proposal that the line-factor rule would take below one line steps
    // up instead of wrapping to a 16-bit advance.
    BrevandMovement m;
    Initialize(m, {{2}, 2});
    Bottom(m, 0, 0, 1000, 2000);
    for (long position : {997L, 998L, 999L}) {
        const long move = m.GetVerticalMovement(position);
        EXPECT_GT(move, 0) << position;
        EXPECT_LT(move, 8) << position;
    }
    Bottom(m, 2, 0, 1000, 2000);
    EXPECT_EQ(m.GetVerticalMovement(1000), 2);  // b0 = 2 is not reduced to 0
}

TEST(BrevandMovement, UnderfeedTableSumsToTheRoundedTotal) {
    // q = 4 x 312 / 10 = 124; the table's entries add up to
    // round(3 x 24 x 26 / 124) = 15, and a negative divisor mirrors them.
    MoveSetup setup{{24}, 2, 10, 1};
    BrevandMovement plus, minus, none;
    Initialize(plus, setup);
    setup.divisor = -10;
    Initialize(minus, setup);
    setup.divisor = 0;
    Initialize(none, setup);
    int32_t sum = 0;
    for (unsigned i = 0; i < plus.GetCycleCount(); ++i) {
        const int32_t v = plus.GetNormalUnderfeed(i);
        EXPECT_TRUE(v == 0 || v == 1) << i;
        EXPECT_EQ(minus.GetNormalUnderfeed(i), -v) << i;
        EXPECT_EQ(none.GetNormalUnderfeed(i), 0) << i;
        sum += v;
    }
    EXPECT_EQ(sum, 15);
    EXPECT_EQ(plus.GetNormalUnderfeed(0), 1);  // 72 / 124 rounds up
    EXPECT_EQ(plus.GetNormalUnderfeed(1), 0);  // 144 / 124 still rounds to 1

    // Each pass answers its entry and adds it to the running total.
    int32_t total = 0;
    for (unsigned i = 0; i < 30; ++i) {
        plus.GetVerticalMovement(i * 24);
        const long v = plus.GetUnderfeedAdjust();
        EXPECT_EQ(v, plus.GetNormalUnderfeed(i % 26)) << i;
        total += (int32_t)v;
    }
    EXPECT_EQ(plus.GetUnderfeedTotal(), total);
    plus.ResetPrinter();
    EXPECT_EQ(plus.GetUnderfeedTotal(), 0);
}

TEST(BrevandMovement, CalculateUnderfeedAdjustRoundsHalvesAwayFromZero) {
    // span 4, D = 1: q = 16; K = 1. 3 x acc / 16 with acc = 8 is 1.5.
    BrevandMovement m;
    unsigned long step = 8;
    unsigned short nozzles[2] = {0, 0};
    m.InitializeMovement(&step, 1, 1, nozzles, nozzles, 1, 1);
    EXPECT_EQ(m.CalculateUnderfeedAdjust(8, 4), 2);   // 24/16 = 1.5 -> 2
    EXPECT_EQ(m.CalculateUnderfeedAdjust(8), 1);      // 48/16 = 3: 3 - 2
    m.InitializeMovement(&step, 1, 1, nozzles, nozzles, -1, 1);
    EXPECT_EQ(m.CalculateUnderfeedAdjust(8, 4), -2);  // -1.5 -> -2
}

namespace {

// An edge-to-edge page: steps {24}, F = 2; top step 8, middle step 20; zone
// bounds top end 100, transition end 200, bottom start 4000.
void InitializeE2E(BrevandMovement& m) {
    Initialize(m, {{24}, 2}, 0, 311, 0, 319);
    Bottom(m, 16, 3, 5000, 6000);
    unsigned short pairA[2] = {1, 2}, pairB[2] = {3, 4};
    unsigned short middle[1] = {20};
    unsigned short first[2] = {5, 6};
    unsigned short last[2] = {231, 239};
    unsigned short top[1] = {8};
    m.InitializeE2EMovement(100, 200, 7, 4000, pairA, pairB, 1, middle, first, last, 1, top);
}

}  // namespace

TEST(BrevandMovement, EdgeToEdgeSetUp) {
    BrevandMovement m;
    InitializeE2E(m);
    EXPECT_EQ(m.GetE2ESpan(), 300u);          // 2 x 20 < 160 x 2: the most cycles below 320
    EXPECT_EQ(m.GetNormalSpan(), 312u / 2);   // divided by F once more
    EXPECT_EQ(m.GetNormalPassesTo300(), 25);  // 25 x 24 = 600 = 300 x F
    EXPECT_EQ(m.GetE2EFlag(), 1u);
    EXPECT_EQ(m.GetUnderfeedTotal(), 0);
}

TEST(BrevandMovement, EdgeToEdgeSpanByRow) {
    // The span is measured against 160 nozzle rows, 160 x F raster lines.
    struct Row {
        unsigned short middleStep, lineFactor;
        uint32_t span;
    } rows[] = {
        {20, 1, 140},   // 40 < 160: the most cycles below 160
        {20, 2, 300},   // 40 < 320: the most cycles below 320
        {79, 1, 158},   // 158 < 160: two cycles
        {80, 1, 80},    // 2 x 80 reaches 160: one cycle
        {100, 2, 300},  // 200 < 320: three cycles stay below 320
        {160, 2, 160},  // 2 x 160 reaches 320: one cycle
    };
    for (const Row& row : rows) {
        BrevandMovement m;
        Initialize(m, {{24}, row.lineFactor});
        unsigned short middle[1] = {row.middleStep};
        unsigned short top[1] = {8};
        m.InitializeE2EMovement(100, 200, 0, 4000, nullptr, nullptr, 1, middle, nullptr, nullptr, 1, top);
        EXPECT_EQ(m.GetE2ESpan(), row.span) << row.middleStep << " F " << row.lineFactor;
    }
}

TEST(BrevandMovement, EdgeToEdgePasses) {
    BrevandMovement m;
    InitializeE2E(m);
    // First pass: the top margin added, the edge-to-edge range.
    EXPECT_EQ(m.GetVerticalMovementE2E(-1), 8 + 80 * 2);
    EXPECT_EQ(m.GetMinNozzle(CL_SLOT1), 5);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT1), 231);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT2), 239);
    EXPECT_EQ(m.GetMinNozzle(), 5);
    EXPECT_EQ(m.GetMaxNozzle(), 231);
    EXPECT_EQ(m.GetVerticalMovementE2E(10), 8);
    EXPECT_EQ(m.GetSkipCounter(), 0);

    // Three transition passes of t = 8 with F = 2 open the range by 12 rows.
    for (long position : {100L, 108L, 116L}) EXPECT_EQ(m.GetVerticalMovementE2E(position), 8);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT1), 231 + 12);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT2), 239 + 12);
    EXPECT_EQ(m.GetMaxNozzle(), 231);  // the slot-free query has no skip

    // Between the transition and the bottom: the normal range, no skip.
    EXPECT_EQ(m.GetVerticalMovementE2E(200), 24);
    EXPECT_EQ(m.GetMinNozzle(CL_SLOT2), 0);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT1), 311);

    // Past the bottom start the skip counter starts from the overshoot,
    // (4000 - 4100) / 2 = -50, then loses ceil(24/2) - ceil(20/2) = 2 a pass;
    // with the window cut the paper moves the middle step.
    EXPECT_EQ(m.GetVerticalMovementE2E(4100), 20);
    EXPECT_EQ(m.GetSkipCounter(), -52);
    EXPECT_EQ(m.GetE2EFlag(), 0u);
    EXPECT_EQ(m.GetMaxNozzle(CL_SLOT1), 311 - 52);
    for (int i = 0; i < 30; ++i) m.GetVerticalMovementE2E(4200 + 24 * i);
    EXPECT_EQ(m.GetSkipCounter(), -80);  // kept at -80
    EXPECT_EQ(m.GetMovesSinceLastSkip(), 0xFFFF);  // not counted by edge-to-edge passes
}

// From the bottom start on, the middle step comes with the first pass whose
// window is cut, else once the moves there reach 300 rows of lines.
TEST(BrevandMovement, MiddleStepsTakeOverAfter300RowsOrWithTheCut) {
    // A middle step of 23 lines is as many rows as the step of 24 (F = 2):
    // the skip counter loses nothing a pass and the window stays whole.
    // Twenty-five normal moves of 24 make 600 = 300 x F; then the middle step.
    {
        BrevandMovement m;
        Initialize(m, {{24}, 2});
        Bottom(m, 16, 3, 5000, 6000);
        unsigned short middle[1] = {23}, top[1] = {8};
        m.InitializeE2EMovement(100, 200, 7, 4000, nullptr, nullptr, 1, middle, nullptr, nullptr, 1, top);
        m.GetVerticalMovementE2E(-1);
        long position = 4000;
        for (int i = 0; i < 25; ++i) {
            ASSERT_EQ(m.GetVerticalMovementE2E(position), 24) << i;
            ASSERT_EQ(m.GetSkipCounter(), 0) << i;
            position += 24;
        }
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m.GetVerticalMovementE2E(position + 23 * i), 23) << i;
    }
    // A middle step of 20 is 2 rows fewer: the window is cut by 2 rows from
    // the first pass at the bottom start, and that pass moves 20 already.
    {
        BrevandMovement m;
        InitializeE2E(m);
        m.GetVerticalMovementE2E(-1);
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(m.GetVerticalMovementE2E(4000 + 20 * i), 20) << i;
            ASSERT_EQ(m.GetSkipCounter(), std::max(-2 * (i + 1), -80)) << i;
        }
    }
}

TEST(BrevandMovement, TablesOutsideTheLimitsStaySafe) {
    // No steps, a zero total, a zero line factor, oversized counts and null
    // tables: no division by zero, no write past a table.
    BrevandMovement m;
    m.InitializeMovement(nullptr, 5, 2, nullptr, nullptr, 3, 1);
    EXPECT_EQ(m.GetVerticalMovement(10), 0);
    std::vector<unsigned long> zeros(3, 0);
    m.InitializeMovement(zeros.data(), 3, 0, nullptr, nullptr, 3, 1);
    EXPECT_EQ(m.GetVerticalMovement(10), 0);

    std::vector<unsigned long> many(200, 3);
    unsigned short nozzles[2] = {0, 0};
    m.InitializeMovement(many.data(), 200, 1, nozzles, nozzles, 3, 1);
    EXPECT_LE(m.GetCycleCount(), 64u);
    std::vector<unsigned short> bottom(200, 4);
    m.InitializeBOPMovement(bottom.data(), 200, 0, 1, 100, 200);
    std::vector<unsigned short> e2e(200, 5);
    m.InitializeE2EMovement(10, 20, 0, 150, nullptr, nullptr, 200, e2e.data(), nullptr, nullptr, 200, e2e.data());
    m.InitializeE2EMovement(10, 20, 0, 150, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr);
    for (long position = -1; position < 400; position += 7) m.GetVerticalMovementE2E(position);
    for (long position = 0; position < 400; position += 7) m.GetVerticalMovement(position);
    EXPECT_EQ(m.InJumpZone(), 0u);
}

// One pass edge to edge (the draft modes: the top step is the whole head,
// F = 1): every line of the page is read by some pass, with the nozzle range
// the model gives each pass, on pages longer and shorter than the edge zones
// (top end 104, transition end 264, bottom start 360 lines before the end).
// The first move used to be the step plus 80 rows and the next the whole
// step: lines 0-79 and 312-391 were never read.
TEST(BrevandMovement, OnePassEdgeToEdgeReadsEveryLine) {
    struct Row {
        unsigned long step;
        unsigned short last[2], e2eLast[2];
    } rows[] = {
        {312, {311, 319}, {231, 239}},  // colour head's advance (126, 104)
        {320, {311, 319}, {231, 239}},  // black head's advance (122)
    };
    for (const Row& row : rows)
        for (unsigned page : {576u, 1800u, 3600u, 6600u}) {
            BrevandMovement m;
            Initialize(m, {{row.step}, 1}, 0, row.last[0], 0, row.last[1]);
            Bottom(m, 9, 2, page, page + 0);
            unsigned short pairA[2] = {0, 0}, pairB[2] = {row.last[0], row.last[1]};
            unsigned short first[2] = {0, 0}, e2eLast[2] = {row.e2eLast[0], row.e2eLast[1]};
            unsigned short steps[1] = {(unsigned short)row.step};
            m.InitializeE2EMovement(104, 264, page > 600 ? page - 600 : 0, page > 360 ? page - 360 : 0, pairA, pairB,
                                    1, steps, first, e2eLast, 1, steps);
            std::vector<unsigned> reads(page, 0);
            long printed = -1;
            long move = m.GetVerticalMovementE2E(-1);
            for (int pass = 0; pass < 1000 && printed - long(row.last[0]) < long(page); ++pass) {
                printed += move;
                // The smaller head (slot 1) bounds what both print.
                const long lo = m.GetMinNozzle(CL_SLOT1), hi = m.GetMaxNozzle(CL_SLOT1);
                for (long n = lo; n <= hi; ++n) {
                    const long line = printed - (long(row.last[0]) - n);
                    if (line >= 0 && line < long(page)) ++reads[size_t(line)];
                }
                move = m.GetVerticalMovementE2E(printed);
                ASSERT_GT(move, 0);
            }
            unsigned unread = 0, firstUnread = page;
            for (unsigned line = 0; line < page; ++line)
                if (!reads[line]) {
                    ++unread;
                    firstUnread = std::min(firstUnread, line);
                }
            EXPECT_EQ(unread, 0u) << "step " << row.step << ", page of " << page << " lines: first unread line "
                                  << firstUnread;
        }
}

// A mode of one pass (its middle step is its step) keeps its step and its
// normal underfeed on the first pass past the bottom start, where its
// window is cut: the middle step and its underfeed come with the cut only
// in the modes of several passes. (The middle table differs from the
// normal one here: its span is the edge-to-edge span.)
TEST(BrevandMovement, OnePassKeepsItsUnderfeedWhereTheWindowIsCut) {
    // The one-pass black mode's values (step 320, F = 2) with an underfeed
    // (D = 3, K = 4); a page of 1120 lines, shorter than the zones: the first
    // pass past the top margin is already past the bottom start (400), its
    // window cut.
    BrevandMovement m;
    Initialize(m, {{320}, 2, 3, 4});
    Bottom(m, 9, 2, 1120, 1120);
    unsigned short pairA[2] = {0, 0}, pairB[2] = {311, 319}, first[2] = {0, 0}, e2eLast[2] = {231, 239};
    unsigned short steps[1] = {320};
    m.InitializeE2EMovement(208, 528, 0, 400, pairA, pairB, 1, steps, first, e2eLast, 1, steps);
    long printed = -1;
    long move = m.GetVerticalMovementE2E(-1);
    unsigned cut = 0;
    for (int pass = 0; pass < 100 && printed - 2 * 319 < 1120; ++pass) {
        printed += move;
        move = m.GetVerticalMovementE2E(printed);
        const long underfeed = m.GetUnderfeedAdjust();
        // The first pass with its window cut, before 300 rows of lines have
        // passed there (after them every mode takes the middle table).
        if (m.GetSkipCounter() < 0 && cut++ == 0) {
            EXPECT_EQ(move, 320) << printed;
            EXPECT_EQ(underfeed, m.GetNormalUnderfeed(m.GetMovesThisPage() % m.GetCycleCount())) << printed;
        }
    }
    EXPECT_GT(cut, 0u);
}

// The modes of several passes keep their moves: the first is the top step
// plus the 80-row margin, the others the steps (F = 2, steps 18 and 156).
TEST(BrevandMovement, EdgeToEdgeMovesOfSeveralPassesUnchanged) {
    BrevandMovement m;
    Initialize(m, {{155, 157}, 2});
    Bottom(m, 9, 8, 3600, 3627);
    unsigned short pairA[2] = {0, 0}, pairB[2] = {311, 319}, first[2] = {0, 0}, last[2] = {231, 239};
    unsigned short top[2] = {18, 18}, middle[2] = {155, 157};
    m.InitializeE2EMovement(208, 528, 2400, 2880, pairA, pairB, 2, middle, first, last, 2, top);
    long printed = -1;
    std::vector<long> moves;
    long move = m.GetVerticalMovementE2E(-1);
    for (int pass = 0; pass < 40; ++pass) {
        moves.push_back(move);
        printed += move;
        move = m.GetVerticalMovementE2E(printed);
    }
    EXPECT_EQ(moves[0], 18 + 160);
    for (size_t i = 1; i < moves.size(); ++i) EXPECT_TRUE(moves[i] == 18 || moves[i] == 155 || moves[i] == 157) << i;
}

namespace {

// The edge-to-edge values the print mode (OstrelPrintModeInfo::SetMode and
// SetupEdgeToEdge) gives the movement in the modes of several passes: the
// advances, the line factor F (raster lines per nozzle row), the top and
// middle steps (every entry of the mode's table the same step), the
// bottom-of-page step, closing distance and final-move limit, and the zone
// scale r (the zone bounds are r x 104, r x 264, the page's lines less
// r x 600 and less r x 360). The colour and photo heads have nozzles 0-311,
// the black head 0-319 (the second slot's head when no cartridge is there);
// edge to edge each prints up to 80 rows fewer.
struct E2EMode {
    int mode;
    unsigned short lineFactor;
    unsigned long steps[2];
    unsigned short middle;
    unsigned char middleCount;
    unsigned short bottomStep;
    unsigned long closing;
    unsigned char finalLimit;
    unsigned long r;
    unsigned short last2 = 319;  // the second slot's head: 0-319 (black), 0-311 (photo)
};

const E2EMode kE2EModes[] = {
    {127, 2, {311, 313}, 17, 8, 9, 9, 8, 2},    // colour normal, plain paper: both heads, 2 passes
    {48, 2, {159, 161}, 39, 8, 9, 27, 8, 2},    // grey best, plain paper: black, 4 passes
    {124, 2, {79, 81}, 39, 8, 9, 27, 8, 2},     // grey best, coated: black, 8 passes
    {79, 2, {39, 41}, 19, 8, 9, 135, 8, 2},     // grey best, glossy: black, 16 passes
    {50, 2, {155, 157}, 37, 8, 9, 27, 8, 2},    // colour normal, coated: both heads, 4 passes
    {66, 2, {77, 79}, 37, 8, 9, 63, 8, 2},      // colour best, coated: both heads, 8 passes
    {55, 2, {155, 157}, 75, 4, 9, 27, 8, 2, 311},  // photo best, plain paper: colour and photo heads, 4 passes
    {65, 2, {77, 79}, 37, 4, 5, 35, 16, 2},     // colour draft, glossy: colour, 8 passes
    {81, 4, {75, 79}, 35, 4, 5, 135, 16, 4},    // colour normal, glossy: colour, 16 passes
    {119, 4, {39, 39}, 19, 4, 5, 135, 16, 4},   // colour best, glossy: colour, 32 passes
};

void InitializeE2EMode(BrevandMovement& m, const E2EMode& mode, unsigned long pageLines) {
    unsigned long steps[2] = {mode.steps[0], mode.steps[1]};
    unsigned short first[2] = {0, 0}, last[2] = {311, mode.last2};
    m.InitializeMovement(steps, 2, mode.lineFactor, first, last, 0, 9600 / (600 * mode.lineFactor));
    unsigned short bottom[1] = {mode.bottomStep};
    m.InitializeBOPMovement(bottom, 1, mode.closing, mode.finalLimit, pageLines, pageLines + mode.closing);
    unsigned short pairA[2] = {0, 0}, pairB[2] = {311, mode.last2};
    unsigned short e2eLast[2] = {231, static_cast<unsigned short>(mode.last2 - 80)};
    unsigned short middle[16];
    for (unsigned short& step : middle) step = mode.middle;
    const unsigned long r = mode.r;
    m.InitializeE2EMovement(r * 104, r * 264, pageLines > r * 600 ? pageLines - r * 600 : 0,
                            pageLines > r * 360 ? pageLines - r * 360 : 0, pairA, pairB, mode.middleCount, middle,
                            first, e2eLast, mode.middleCount, middle);
}

}  // namespace

// Edge to edge, the window is cut on the side where lines enter the head
// (its last rows, by the skip counter) as the page end nears; the cut is
// made for passes that advance the middle step, so that the lines entering
// the cut window still cross it in all their passes. A pass whose window is
// cut and that still advances the normal step leaves lines with fewer reads
// than their shingle masks (on the black head's split line, a queue a read
// short): their dots are never printed. Whole pages of every mode of several
// passes, half an inch to eleven inches in quarter inches (shorter than the
// edge zones, ending in the transition or the bottom zone, and taller):
// no pass after the page's first move has a cut window and a move longer
// than the middle step. (Before the paper reaches the bottom zone, the
// window is the edge-to-edge range opening row by row with moves of the
// middle step, then the head's whole range with the normal steps.)
TEST(BrevandMovement, NoPassWithACutWindowMovesMoreThanTheMiddleStep) {
    for (const E2EMode& mode : kE2EModes)
        for (unsigned quarters = 2; quarters <= 44; ++quarters) {
            const unsigned long page = quarters * 150ul * mode.lineFactor;
            BrevandMovement m;
            InitializeE2EMode(m, mode, page);
            long printed = -1;
            long move = m.GetVerticalMovementE2E(-1);
            std::string wide;
            unsigned wideCount = 0;
            for (int pass = 0; pass < 20000 && printed - long(mode.last2) * mode.lineFactor < long(page); ++pass) {
                printed += move;
                move = m.GetVerticalMovementE2E(printed);
                ASSERT_GT(move, 0) << mode.mode << " at " << printed;
                const bool cut = m.GetMaxNozzle(CL_SLOT1) < 311 || m.GetMaxNozzle(CL_SLOT2) < mode.last2;
                if (cut && move > mode.middle && wideCount++ < 6)
                    wide += " " + std::to_string(printed) + " (moves " + std::to_string(move) + ", window 0-" +
                            std::to_string(m.GetMaxNozzle(CL_SLOT2)) + ")";
            }
            EXPECT_EQ(wideCount, 0u) << "mode " << mode.mode << ", page of " << page
                                     << " lines: passes with a cut window moving more than " << mode.middle
                                     << " lines, at printed line" << wide;
        }
}
