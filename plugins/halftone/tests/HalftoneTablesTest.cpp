// The shared tables: the properties they must keep, and the share rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "HalftoneStep.h"
#include "HalftoneTables.h"
#include "StepReference.h"

TEST(HalftoneTables, NoiseRowsHoldEachValueFourTimesAndScale) {
    std::vector<int> seen(257, 0);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_GE(rand_nos[0][i], 1);
        ASSERT_LE(rand_nos[0][i], 256);
        ++seen[rand_nos[0][i]];
        EXPECT_EQ(rand_nos[1][i], 2 * rand_nos[0][i]);
        EXPECT_EQ(rand_nos[2][i], 4 * rand_nos[0][i]);
        EXPECT_EQ(rand_nos[3][i], 6 * rand_nos[0][i]);
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 4), 256);
    const int start[16] = {178, 192, 37, 86, 55, 50, 160, 50, 162, 164, 169, 117, 247, 7, 169, 170};
    EXPECT_TRUE(std::equal(start, start + 16, rand_nos[0]));
}

TEST(HalftoneTables, NoiseRowTablesFollowTheirRuns) {
    struct Run { const int32_t* table; int from, to, row; };
    const Run runs[] = {
        {Random100, 0, 61, 0}, {Random100, 62, 62, 1}, {Random100, 63, 86, 2}, {Random100, 87, 111, 1},
        {Random100, 112, 143, 3}, {Random100, 144, 168, 1}, {Random100, 169, 192, 2},
        {Random100, 193, 193, 1}, {Random100, 194, 255, 0},
        {Random50, 0, 123, 0}, {Random50, 124, 125, 1}, {Random50, 126, 173, 2}, {Random50, 174, 223, 1},
        {Random50, 224, 255, 3},
        {Random25, 0, 248, 0}, {Random25, 249, 255, 2},
        {Random50_1x2, 0, 81, 0}, {Random50_1x2, 82, 122, 1}, {Random50_1x2, 123, 255, 2},
    };
    for (const Run& run : runs)
        for (int level = run.from; level <= run.to; ++level) EXPECT_EQ(run.table[level], run.row) << level;
    for (int level = 0; level < 128; ++level) EXPECT_EQ(Random100[level], Random50[2 * level]);
}

TEST(HalftoneTables, StartupTablesKeepTheirTellingValues) {
    const int levels[12] = {1, 2, 3, 4, 8, 16, 32, 64, 128, 192, 254, 255};
    struct Expect { const int32_t* table; int values[12]; int largest, largestAt; };
    const Expect expects[] = {
        {Startup100_1x1, {62, 102, 123, 166, 283, 482, 911, 1162, 1293, 1896, 3767, 3824}, 3824, 255},
        {Startup50_1x1, {47, 62, 78, 102, 166, 283, 482, 911, 1162, 1672, 1278, 1286}, 1906, 223},
        {Startup25_2x1, {35, 71, 71, 95, 191, 285, 532, 575, 1421, 1766, 2003, 2008}, 2008, 255},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(e.table[0], 0);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(e.table[levels[i]], e.values[i]) << levels[i];
        const int32_t* largest = std::max_element(e.table, e.table + 256);
        EXPECT_EQ(*largest, e.largest);
        EXPECT_EQ(largest - e.table, e.largestAt);
    }
    for (int level = 0; level < 128; ++level) EXPECT_EQ(Startup100_1x1[level], Startup50_1x1[2 * level]);
    EXPECT_TRUE(std::all_of(Startup50_1x2, Startup50_1x2 + 256, [](int32_t v) { return v == 0; }));
}

// The 25 % table serves the black, three-ink and six-ink kernels alike: every
// fixed row holds, it rises with the index except where a share bucket
// starts or the noise row changes, and its one largest value is 1331 at 248.
TEST(HalftoneTables, Startup25HoldsEveryFixedRow) {
    const int rows[][2] = {
        {0, 0},      {1, 29},     {2, 47},     {3, 45},     {4, 61},     {8, 101},    {9, 115},
        {10, 103},   {16, 165},   {20, 207},   {21, 187},   {32, 283},   {57, 495},   {58, 439},
        {64, 481},   {94, 689},   {127, 903},  {128, 823},  {192, 1157}, {248, 1331}, {249, 1001},
        {254, 1169}, {255, 1169},
    };
    for (const auto& r : rows) EXPECT_EQ(Startup25_1x1[r[0]], r[1]) << r[0];
    for (int i = 1; i < 256; ++i) {
        if (Startup25_1x1[i] >= Startup25_1x1[i - 1]) continue;
        EXPECT_TRUE(Share25[i] != Share25[i - 1] || Random25[i] != Random25[i - 1]) << i;
    }
    const int32_t* largest = std::max_element(Startup25_1x1, Startup25_1x1 + 256);
    EXPECT_EQ(largest - Startup25_1x1, 248);
    EXPECT_EQ(std::count(Startup25_1x1, Startup25_1x1 + 256, *largest), 1);
}

TEST(HalftoneTables, ShareMapsKeepTheirSymmetries) {
    for (int level = 0; level < 256; ++level) EXPECT_EQ(Share100[level], Share100[255 - level]);
    for (int level = 1; level < 128; ++level) EXPECT_EQ(Share100[level], Share50[2 * level]);
    const struct { const uint8_t* map; int level, rule; } spots[] = {
        {Share100, 0, 1}, {Share100, 2, 2}, {Share100, 33, 6}, {Share100, 82, 4}, {Share100, 125, 11},
        {Share100, 130, 11}, {Share100, 184, 9}, {Share50, 0, 0}, {Share50, 99, 8}, {Share50, 255, 11},
        {Share25, 2, 0}, {Share25, 128, 6}, {Share25, 199, 8}, {Share25, 250, 7}, {Share25, 251, 5},
    };
    for (const auto& s : spots) EXPECT_EQ(s.map[s.level], s.rule) << s.level;
}

// Each rule as the sums of right shifts that make its below and behind shares.
TEST(HalftoneTables, ShareRulesSplitTheAccumulator) {
    const std::vector<std::vector<int>> below = {{4}, {3}, {3}, {3}, {3}, {2}, {2}, {2, 4}, {3, 4}, {3}, {3, 4}, {2}};
    const std::vector<std::vector<int>> behind = {{4, 4}, {3}, {3, 4}, {2}, {2, 4}, {2}, {2, 4}, {2, 4}, {2, 3}, {2, 3}, {2, 4}, {2, 3}};
    for (int16_t a : {int16_t(0), int16_t(1000), int16_t(-1000), int16_t(37), int16_t(-37), int16_t(32767), int16_t(-32768)}) {
        for (unsigned rule = 0; rule < 12; ++rule) {
            int b = 0, h = 0;
            for (int s : below[rule]) b += a >> s;
            for (int s : behind[rule]) h += a >> s;
            int16_t gotB, gotH;
            StepReference::ShareRule(rule, a, gotB, gotH);
            EXPECT_EQ(gotB, static_cast<int16_t>(b)) << rule << " " << a;
            EXPECT_EQ(gotH, static_cast<int16_t>(h)) << rule << " " << a;
        }
    }
}

// The dot test: equal to the threshold gives no dot, one more gives one;
// level 0 decays by 31/32 toward zero without a test.
TEST(HalftoneTables, DotNeedsMoreThanTheThreshold) {
    const Halftoning::DiffusionTables t = {Startup100_1x1, Random100, Share100};
    const int level = 10;
    const int threshold = Startup100_1x1[level] + rand_nos[Random100[level]][5];
    int16_t a = static_cast<int16_t>(threshold - level * 16);
    EXPECT_FALSE(StepReference::TestDot(a, 0, level, 16, t, 5));
    EXPECT_EQ(a, threshold);
    a = static_cast<int16_t>(threshold - level * 16 + 1);
    EXPECT_TRUE(StepReference::TestDot(a, 0, level, 16, t, 5));
    EXPECT_EQ(a, threshold + 1 - 4080);
    a = -100;
    EXPECT_FALSE(StepReference::TestDot(a, -1, 0, 16, t, 5));
    EXPECT_EQ(a, -101 * 31 / 32);  // -97: truncated toward zero
}

// The kernels' step against the reference step (TestDot, then Distribute)
// with tables and accumulators at their extremes: thresholds far below and
// above the 16-bit range (the spent value wraps), a gain that makes the sum
// wrap, every rule, level 0. Levels 0-12 see every 16-bit accumulator; the
// others a spread of them. Same dot, accumulator, below share and entry
// behind, and the accumulator and shares stay 16-bit values.
TEST(HalftoneTables, KernelStepIsTheReferenceStep) {
    std::mt19937 rng(7);
    std::vector<int32_t> startup(256);
    std::vector<int32_t> random(256);
    std::vector<uint8_t> share(256);
    for (unsigned level = 0; level < 256; ++level) {
        const unsigned pick = rng() % 4;
        startup[level] = pick == 0 ? -40000 + static_cast<int32_t>(rng() % 8000)
                         : pick == 1 ? 30000 + static_cast<int32_t>(rng() % 8000)
                                     : static_cast<int32_t>(rng() % 8192) - 4096;
        random[level] = static_cast<int32_t>(rng() % 4);
        share[level] = static_cast<uint8_t>(level % 12);
    }
    for (int32_t gain : {16, 257}) {
        const Halftoning::DiffusionTables t = {startup.data(), random.data(), share.data()};
        std::vector<Halftoning::LevelStep> steps(256);
        Halftoning::BuildLevelSteps(steps.data(), gain, t.startup, t.random,
                                    [&](unsigned level) { return static_cast<unsigned>(share[level]); });
        for (unsigned level = 0; level < 256; ++level) {
            const int32_t stride = level <= 12 ? 1 : 97;
            for (int32_t a0 = -32768; a0 <= 32767; a0 += stride) {
                const int16_t below0 = static_cast<int16_t>(rng()), behind0 = static_cast<int16_t>(rng());
                const uint32_t n = rng() % 1024;
                int16_t a = static_cast<int16_t>(a0), below = below0, behind = behind0;
                const bool dot = StepReference::Step(a, below, behind, level, gain, t, n);
                int32_t fastA = a0, pending = behind0, behindValue = 0;
                const int32_t fastDot = Halftoning::FastStep(fastA, below0, steps[level], n, pending, behindValue);
                ASSERT_EQ(fastDot, dot ? 1 : 0) << gain << " " << level << " " << a0 << " " << below0;
                ASSERT_EQ(fastA, a) << gain << " " << level << " " << a0 << " " << below0;
                ASSERT_EQ(pending, below) << gain << " " << level << " " << a0 << " " << below0;
                ASSERT_EQ(static_cast<int16_t>(behindValue), behind) << gain << " " << level << " " << a0;
            }
        }
    }
}

// The coupled step of a pair against the plain one, for the tables the
// coupled kernels use: level pairs coupled and not, with level 0 on either
// side and sums of every share rule, accumulators over the whole 16-bit range
// (extremes included) and random entries. Same dots, accumulators and
// entries below and behind.
TEST(HalftoneTables, CoupledStepIsTheReferenceStep) {
    std::mt19937 rng(9);
    const Halftoning::DiffusionTables tables[] = {{Startup100_1x1, Random100, Share100},
                                                  {Startup25_1x1, Random25, Share25},
                                                  {Startup25_2x1, nullptr, Share25}};
    const int32_t gains[] = {16, 4, 4};
    const int16_t extremes[] = {-32768, -32767, -4081, -1, 0, 1, 4080, 4081, 32767};
    for (int k = 0; k < 3; ++k) {
        const Halftoning::DiffusionTables& t = tables[k];
        std::vector<Halftoning::LevelStep> steps(256);
        Halftoning::BuildLevelSteps(steps.data(), gains[k], t.startup, t.random,
                                    [&](unsigned level) { return static_cast<unsigned>(t.share[level]); });
        for (int trial = 0; trial < 200000; ++trial) {
            const unsigned pick = rng() % 4;
            const unsigned level[2] = {pick == 0 ? 0u : static_cast<unsigned>(rng() % (pick == 3 ? 256 : 48)),
                                       pick == 1 ? 0u : static_cast<unsigned>(rng() % (pick == 3 ? 256 : 48))};
            const bool coupled = level[0] < 48 && level[1] < 48;
            int16_t a[2], below[2], behind[2];
            for (int j = 0; j < 2; ++j) {
                a[j] = rng() % 8 == 0 ? extremes[rng() % 9] : static_cast<int16_t>(rng());
                below[j] = static_cast<int16_t>(rng() % 4 == 0 ? rng() : rng() % 801);
                behind[j] = static_cast<int16_t>(rng());
            }
            const uint32_t n = rng() % 1024;
            int32_t fastA[2] = {a[0], a[1]}, fastDot[2];
            int16_t fastBelow[2] = {below[0], below[1]}, fastBehind[2] = {behind[0], behind[1]};
            int16_t* const fb[2] = {&fastBelow[0], &fastBelow[1]};
            int16_t* const fh[2] = {&fastBehind[0], &fastBehind[1]};
            Halftoning::CoupledStepAt(coupled, fastA, fb, fh, level, steps.data(), n, fastDot);
            bool dot[2];
            int16_t* const rb[2] = {&below[0], &below[1]};
            int16_t* const rh[2] = {&behind[0], &behind[1]};
            StepReference::CoupledStep(coupled, a, rb, rh, level, gains[k], t, n, dot);
            for (int j = 0; j < 2; ++j) {
                ASSERT_EQ(fastDot[j], dot[j] ? 1 : 0) << k << " " << level[0] << "+" << level[1] << " plane " << j;
                ASSERT_EQ(static_cast<int16_t>(fastA[j]), a[j]) << k << " " << level[0] << "+" << level[1] << " plane " << j;
                ASSERT_EQ(fastA[j], static_cast<int32_t>(a[j])) << "a 16-bit value";
                ASSERT_EQ(fastBelow[j], below[j]) << k << " " << level[0] << "+" << level[1] << " plane " << j;
                ASSERT_EQ(fastBehind[j], behind[j]) << k << " " << level[0] << "+" << level[1] << " plane " << j;
            }
        }
    }
}

// Dots gathered a byte at a time give the bits one OR per position gives,
// rising and falling, for runs starting and ending anywhere in a byte, and
// touch no byte outside the run's.
TEST(HalftoneTables, GatheredDotsAreThePositionsBits) {
    std::mt19937 rng(3);
    for (int round = 0; round < 400; ++round) {
        const unsigned long from = rng() % 40, to = from + 1 + rng() % 40;  // positions [from, to)
        std::vector<uint32_t> dots(to);
        for (auto& d : dots) d = rng() % 2;
        std::vector<unsigned char> expected(12, 0);
        for (unsigned long x = from; x < to; ++x)
            expected[x >> 3] |= static_cast<unsigned char>(dots[x] << (7 - (x & 7)));
        // Bytes outside the run hold a pattern that must stay.
        for (size_t i = 0; i < expected.size(); ++i)
            if (i < from / 8 || i > (to - 1) / 8) expected[i] = 0xA5;
        std::vector<unsigned char> rising(12, 0), falling(12, 0);
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i] == 0xA5 && (i < from / 8 || i > (to - 1) / 8)) rising[i] = falling[i] = 0xA5;
        Halftoning::DotBits<true> up(rising.data());
        for (unsigned long x = from; x < to; ++x) up.Put(x, dots[x]);
        up.Finish(to - 1);
        Halftoning::DotBits<false> down(falling.data());
        for (unsigned long x = to; x-- > from;) down.Put(x, dots[x]);
        down.Finish(from);
        ASSERT_EQ(rising, expected) << from << "-" << to;
        ASSERT_EQ(falling, expected) << from << "-" << to;
    }
}
