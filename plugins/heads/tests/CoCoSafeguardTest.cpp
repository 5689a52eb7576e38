// Limiting of correction values: guards, line repairs, rows and the byte
// conversion.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "CoCo.h"

namespace {

// Grid levels of the 5-point CMY lines and of the 9-point lines.
const unsigned char kLevels5[5] = {0, 64, 128, 192, 255};
const unsigned char kLevels9[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

struct LineCase {
    const char* what;
    int n;
    float c0, c1, c2;
    std::vector<float> expected;  // empty: the line keeps its input
};

TEST(CoCoSafeguard, FixUsingTwoEndValuesRebuildsFailedLines) {
    // Worked ends: in the first case, 40 − 0.75 × 255 + 0.0025 × 255² = 11.3125 is the expected
    // last value, while the first end, 40, comes back as 30. In the second and third cases both
    // ends exceed 30 and both come back as 30.
    const LineCase cases[] = {
        {"first end dominant", 5, 40, -0.75f, 0.0025f, {30, 13.125f, 7.5f, 9.4213f, 11.3125f}},
        {"equal ends: last dominant", 5, 40, -0.6f, 0.0022f, {30, 18.75f, 7.5f, 13.2139f, 30}},
        {"nine levels", 9, 35, -0.9f, 0.0042f,
         {30, 23.4375f, 16.875f, 10.3125f, 3.75f, 5.4166f, 10.4163f, 18.7491f, 30}},
        {"ends of opposite sign", 5, 40, -0.3137f, 0, {}},
        {"nothing opposed", 5, 40, 0.1f, 0, {}},
    };
    CoCo coco;
    for (const auto& c : cases) {
        const unsigned char* levels = c.n == 5 ? kLevels5 : kLevels9;
        // The 99 prefill makes a kept line visible: an empty expected list means every point is
        // still 99.
        std::vector<float> run(c.n, 99.0f), line(c.n);
        float coefficients[3] = {c.c0, c.c1, c.c2};
        EXPECT_EQ(coco.FixUsingTwoEndValues(0, 0, 1, c.n, run.data(), levels, line.data(), 3, coefficients), 1);
        for (int i = 0; i < c.n; ++i) {
            float want = c.expected.empty() ? 99.0f : c.expected[i];
            EXPECT_NEAR(run[i], want, 2e-3) << c.what << " point " << i;
        }
    }
}

TEST(CoCoSafeguard, FitGridLineStopsAtAFailingEnd) {
    CoCo coco;
    // A line that fits a quadratic exactly with a last value beyond 30.
    float run[5];
    // 1 + 0.0005 × level² ends at 33.5125 at level 255, above 30.
    for (int m = 0; m < 5; ++m) run[m] = 1 + 0.0005f * kLevels5[m] * kLevels5[m];
    float line[5], coefficients[3];
    // The fit still reports its coefficients even though the line fails.
    EXPECT_EQ(coco.FitGridLine(0, 0, 1, 5, run, kLevels5, line, 3, coefficients), 0);
    EXPECT_NEAR(coefficients[2], 0.0005f, 1e-6);
    EXPECT_NEAR(run[4], 1 + 0.0005f * 255 * 255, 1e-3);  // the failing end keeps its value
    // Strided lines within a larger run; a good fit writes every point back.
    float grid[25] = {};
    // This line starts at offset 3 with stride 5, so it covers 3, 8, 13, 18 and 23. grid[4] is off
    // the line and must stay 0.
    for (int m = 0; m < 5; ++m) grid[3 + 5 * m] = 2 + 0.05f * kLevels5[m];
    EXPECT_EQ(coco.FitGridLine(0, 3, 5, 5, grid, kLevels5, line, 3, coefficients), 1);
    for (int m = 0; m < 5; ++m) EXPECT_NEAR(grid[3 + 5 * m], 2 + 0.05f * kLevels5[m], 1e-3);
    EXPECT_EQ(grid[4], 0);
}

// Worked cases: 12.8 at level 64 with slopeRef 0 becomes 6.4 = (0 + 0.1) × 64, and 25.6 at level
// 128 becomes 19.2 = 0.15 × 128 with B 0.15. 30 at level 255 with A 15 becomes 15. At level 0 only
// A applies, so −40 becomes −30.
TEST(CoCoSafeguard, GlobalGuardOneCases) {
    const struct {
        const char* what;
        float A, B;
        int level;
        float signRef, slopeRef, in, out;
    } cases[] = {
        {"within tolerance", 30, 0.15f, 64, 0.05f, 0.05f, 6.4f, 6.4f},
        {"slope pulled to median + 0.1", 30, 0.15f, 64, 0.05f, 0.0f, 12.8f, 6.4f},
        {"against the mean's sign", 30, 0.15f, 64, 0.05f, 0.05f, -3.2f, 0.0f},
        {"slope cap", 30, 0.15f, 128, 0.1f, 0.1f, 25.6f, 19.2f},
        {"absolute cap", 15, 0.15f, 255, 0.1f, 0.1f, 30.0f, 15.0f},
        {"level 0: only the absolute cap", 30, 0.15f, 0, 0.1f, 0.1f, -40.0f, -30.0f},
    };
    CoCo coco;
    for (const auto& c : cases) {
        float v = c.in;
        coco.GlobalGuardOne(c.A, c.B, c.level, c.signRef, c.slopeRef, &v);
        EXPECT_NEAR(v, c.out, 1e-4) << c.what;
    }
}

TEST(CoCoSafeguard, CrossTalkGuard) {
    CoCo coco;
    int rowLevels[17];
    // 16 × 16 = 256 is held at 255, so the row levels are 0, 16, …, 240, 255.
    for (int m = 0; m < 17; ++m) rowLevels[m] = std::min(16 * m, 255);
    std::vector<float> v(68, 0.0f);
    v[3] = -5;    // negative within the limit: 0
    v[5] = 100;   // limit 30, then slope cap 0.05 x 40 = 2
    v[16] = 50;   // level 127: 30, then 0.05 x 127 = 6.35
    v[34] = 3;    // rows 2, 3 at level 0 + 128 = 128: 3 stays
    v[40] = -50;  // below -limit: -30, then 0.05 x level(clamp(96 + 80) = 176) = -8.8
    // The 68 values are four rows of 17, one level per column; 30 and 0.05 are the limit and slope
    // used in the notes above.
    coco.GlobalGuardCrossTalks(30, 0.05f, 68, rowLevels, v.data());
    EXPECT_EQ(v[3], 0);
    EXPECT_FLOAT_EQ(v[5], 2);
    EXPECT_FLOAT_EQ(v[16], 6.35f);
    EXPECT_FLOAT_EQ(v[34], 3);
    EXPECT_FLOAT_EQ(v[40], -8.8f);
}

TEST(CoCoSafeguard, ZeroChangesStayZero) {
    CoCo coco;
    // 605 = 375 CMY + 162 KCM + 68 row values; the prefill of 7 exposes any output left unwritten.
    std::vector<float> values(605, 0.0f);
    std::vector<signed char> out(605, 7);
    ASSERT_EQ(coco.SafeguardDeltaTable(605, values.data(), out.data()), 1);
    for (int i = 0; i < 605; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(CoCoSafeguard, RandomChangesAreBoundedAndFacesCleared) {
    // A fixed seed, so all 20 trials see the same values on every run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-80, 80);
    for (int trial = 0; trial < 20; ++trial) {
        CoCo coco;
        std::vector<float> values(605);
        for (float& v : values) v = d(rng);
        std::vector<signed char> out(605);
        ASSERT_EQ(coco.SafeguardDeltaTable(605, values.data(), out.data()), 1);
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 125; ++p) {
                int i = p / 25, j = (p / 5) % 5, k = p % 5;
                int own = c == 0 ? i : c == 1 ? j : k;
                int v = out[125 * c + p];
                // A point on the channel's own zero face must have no change.
                if (own == 0) {
                    EXPECT_EQ(v, 0) << c << "/" << p;
                }
                // Grid diagonal points (i = j = k) are exempt from the ±30 bound.
                bool diagonal = i == j && j == k;
                if (!diagonal) {
                    EXPECT_LE(abs(v), 30) << c << "/" << p;
                }
            }
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < 81; ++p) {
                // KCM point p is row p / 9 and column p % 9; channel 0 owns the row and channel 1
                // the column.
                int own = c == 0 ? p / 9 : p % 9;
                int v = out[375 + 81 * c + p];
                if (own == 0) {
                    EXPECT_EQ(v, 0);
                }
                EXPECT_LE(abs(v), 30);
            }
        // Row values start at 537 = 375 + 162, and each row's first value, at level 0, must be 0.
        for (int r = 0; r < 4; ++r) EXPECT_EQ(out[537 + 17 * r], 0);  // row value 0
        for (int n = 537; n < 605; ++n) EXPECT_LE(abs(out[n]), 30);
    }
}

TEST(CoCoSafeguard, OppositeSignChangesAreRemoved) {
    // Cyan changes all negative along its primary line: the mean slope is
    // negative, so a positive cyan change elsewhere is brought to 0.
    CoCo coco;
    std::vector<float> values(375, 0.0f);
    for (int p = 0; p < 125; ++p) {
        int i = p / 25;
        // −0.05 × level gives 0 at level 0 and −12.75 at level 255.
        values[p] = -0.05f * kLevels5[i];
    }
    // Index 56 is grid point (2, 1, 1).
    values[25 * 2 + 5 * 1 + 1] = 8;
    std::vector<signed char> out(375);
    ASSERT_EQ(coco.SafeguardCmyOrKcmDeltaData(375, values.data(), out.data()), 1);
    for (int p = 0; p < 125; ++p) EXPECT_LE(out[p], 0) << p;
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[25 * 4], -13);  // -0.05 x 255 = -12.75
}

TEST(CoCoSafeguard, SwitchOffRoundsHalvesAwayFromZero) {
    CoCo coco;
    // With the safeguard off, only rounding and the signed-char range apply: 300 is held at 127
    // and −0.4 rounds to 0.
    coco.m_bSafeguard = 0;
    float values[4] = {37.5f, -37.5f, 300, -0.4f};
    signed char out[4];
    ASSERT_EQ(coco.SafeguardDeltaTable(4, values, out), 1);
    EXPECT_EQ(out[0], 38);
    EXPECT_EQ(out[1], -38);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 0);
}

}  // namespace
