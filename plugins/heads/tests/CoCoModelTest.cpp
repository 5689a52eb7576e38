// Printer model, colour estimation and correction deltas.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "CoCo.h"
#include "CoCoTableGen.h"
#include "ColorCorrector.h"
#include "ColorEstimator.h"
#include "NeugModel3.h"

namespace {

// Euclidean distance between two Lab colours, used as the colour error in these tests; e.g. {50,
// 0, 0} against {53, 4, 0} gives sqrt(9 + 16) = 5.
float DeltaE(const tagLAB& p, const tagLAB& q) {
    return sqrtf((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// Lightness 100 with zero a and b must map to X 95.05, Y 100, Z 108.91 and back. Then five samples
// from L 5 to L 90 must survive a Lab to XYZ to Lab round trip within 0.05 in L and 0.1 in a and
// b.
TEST(CoCoNeugModel, LabXyzConversions) {
    float X, Y, Z, L, a, b;
    NeugModel3::LabToXyz(100, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(X, 95.05, 1e-3);
    EXPECT_NEAR(Y, 100, 1e-3);
    EXPECT_NEAR(Z, 108.91, 1e-3);
    NeugModel3::XyzToLab(95.05f, 100, 108.91f, &L, &a, &b);
    EXPECT_NEAR(L, 100, 1e-4);
    EXPECT_NEAR(a, 0, 1e-4);
    EXPECT_NEAR(b, 0, 1e-4);
    const tagLAB samples[] = {{50, 20, -30}, {90, -5, 60}, {20, 40, 10}, {5, 2, -3}, {70, -60, -20}};
    for (const tagLAB& s : samples) {
        NeugModel3::LabToXyz(s.L, s.a, s.b, &X, &Y, &Z);
        NeugModel3::XyzToLab(X, Y, Z, &L, &a, &b);
        // Each sample has a distinct L, so streaming s.L is enough to tell which sample failed.
        EXPECT_NEAR(L, s.L, 0.05) << s.L;
        EXPECT_NEAR(a, s.a, 0.1) << s.L;
        EXPECT_NEAR(b, s.b, 0.1) << s.L;
    }
}

TEST(CoCoNeugModel, AreaAndSpline) {
    // GetBestArea is pinned only at these three inputs; the second call is the one that must
    // answer 1.
    EXPECT_EQ(NeugModel3::GetBestArea(80, 80, 10, 0.5f), 0);
    EXPECT_FLOAT_EQ(NeugModel3::GetBestArea(10, 80, 10, 0.5f), 1);
    EXPECT_EQ(NeugModel3::GetBestArea(30, 40, 40, 0.5f), 0);
    const float x[5] = {0, 40, 100, 180, 255};
    float y[5], xo[256], yo[256];
    for (int i = 0; i < 5; ++i) y[i] = 3 + 0.25f * x[i];
    for (int i = 0; i < 256; ++i) xo[i] = static_cast<float>(i);
    // CubicSplineInterpD1 answers 1 on success; the ASSERT stops the test before the output is
    // read if it does not.
    ASSERT_EQ(NeugModel3::CubicSplineInterpD1(5, 256, x, y, 0, 0, xo, yo), 1);
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(yo[i], 3 + 0.25f * i, 1e-3) << i;
    // A curved set: the spline passes through its nodes.
    const float yc[5] = {0, 0.4f, 0.7f, 0.9f, 1};
    ASSERT_EQ(NeugModel3::CubicSplineInterpD1(5, 256, x, yc, 0, 0, xo, yo), 1);
    // Because xo[i] equals i, the output at index x[i] is the spline's value at node i; e.g.
    // yo[100] must equal 0.7.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(yo[static_cast<int>(x[i])], yc[i], 1e-5);
}

// Builds a three-colorant NeugModel3 from the 57 synthetic CMY patches, so each test can compare
// the model's predictions with the patches that produced it.
class CoCoNeugFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CoCoTableGen::CmyPatchSet(patches);
        tagCOLOR_VAL xyz[57], primaries[27], ramps[21];
        // The model is fed XYZ, so each patch's Lab is converted first.
        for (int p = 0; p < 57; ++p)
            NeugModel3::LabToXyz(patches[p].L, patches[p].a, patches[p].b, &xyz[p].X, &xyz[p].Y, &xyz[p].Z);
        // 27 is 3 primary levels to the power of 3 colorants, and 21 is 3 colorants times 7 ramp
        // levels: the same counts SetupModel receives below.
        CoCo::FillNeug3ModelWithTestData(3, 7, xyz, primaries, ramps);
        const unsigned char primaryLevels[3] = {0, 128, 255};
        const unsigned char rampLevels[7] = {0, 42, 84, 128, 168, 210, 255};
        ASSERT_TRUE(model.SetupModel(3, 3, primaryLevels, 7, rampLevels, ramps, primaries));
    }
    // Returns the model's Lab for one CMY device value; 0.5 is the same extra argument used
    // throughout these tests.
    tagLAB Predict(int c, int m, int y) {
        tagLAB out;
        model.DcToLab({static_cast<unsigned char>(c), static_cast<unsigned char>(m), static_cast<unsigned char>(y)},
                      0.5f, &out.L, &out.a, &out.b);
        return out;
    }
    tagLAB patches[57];
    NeugModel3 model;
};

// Patch indices follow 9 × c + 3 × m + y over the levels 0, 128 and 255, counted as 0, 1 and 2;
// e.g. (0, 128, 255) is 3 + 2 = 5 and (255, 0, 128) is 18 + 1 = 19. Each primary must come back
// within DeltaE 0.01.
TEST_F(CoCoNeugFixture, PrimariesAreReproduced) {
    const struct {
        int c, m, y, patch;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 26}, {128, 0, 0, 9}, {0, 128, 255, 5}, {255, 0, 128, 19}};
    for (const auto& c : cases) EXPECT_LT(DeltaE(Predict(c.c, c.m, c.y), patches[c.patch]), 0.01) << c.patch;
    // Ramp ends give areas 0 and 1.
    EXPECT_NEAR(model.GetArea(0, 0, 0), 0, 1e-6);
    EXPECT_NEAR(model.GetArea(0, 0, 255), 1, 1e-6);
}

// Each call breaks one count of the valid setup (3 colorants, 3 primary levels, 7 ramp levels), so
// the refusal can only come from that count.
TEST_F(CoCoNeugFixture, RefusedCounts) {
    NeugModel3 m;
    const unsigned char levels[4] = {0, 85, 170, 255};
    tagCOLOR_VAL v[64] = {};
    EXPECT_FALSE(m.SetupModel(3, 4, levels, 7, levels, v, v));   // 64 primaries
    EXPECT_FALSE(m.SetupModel(4, 2, levels, 7, levels, v, v));   // four colorants
    EXPECT_FALSE(m.SetupModel(3, 3, levels, 18, levels, v, v));  // ramp too long
}

TEST_F(CoCoNeugFixture, ExpansionFollowsTheSyntheticPrinter) {
    std::vector<tagLAB> out(149);
    // GetCmy149From57Data answers 1 for exactly 57 inputs and 0 for 56.
    ASSERT_EQ(CoCo::GetCmy149From57Data(57, patches, out.data()), 1);
    EXPECT_EQ(CoCo::GetCmy149From57Data(56, patches, out.data()), 0);
    const int lv[5] = {0, 64, 128, 192, 255};
    float worst = 0;
    // The first 125 outputs form a 5 × 5 × 5 grid with n = 25 × c + 5 × m + y. For example, n = 38
    // is c 64, m 128, y 192, and it must match the synthetic printer within DeltaE 4.
    for (int n = 0; n < 125; ++n)
        worst = std::max(worst, DeltaE(out[n], CoCoTableGen::PrintCmy(lv[n / 25], lv[(n / 5) % 5], lv[n % 5])));
    EXPECT_LT(worst, 4.0f);
    // Neutrals: the grey ramp at 16 (between white and patch 39) and the
    // near-neutral patches as they are.
    tagLAB expected16 = CoCo::LinearInterp1DLab(2, 1, std::vector<tagLAB>{patches[0], patches[39]}.data(),
                                                16 * 8 / 255.0f);
    EXPECT_LT(DeltaE(out[125], expected16), 1e-3);
    // The last 12 outputs, 137 to 148, must be bit-for-bit copies of patches 45 to 56.
    EXPECT_EQ(memcmp(&out[137], &patches[45], 12 * sizeof(tagLAB)), 0);
}

TEST(CoCoEstimation, Cases) {
    // One patch per case at the paper corner (index 0) or the full corner
    // (index 124) of a 125-point grid.
    struct Case {
        const char* what;
        int index;
        tagLAB ref, measured, target;
        float chroma, hue, L;  // expected
    };
    auto lab = [](float L, float C, float h) {
        float a, b;
        CoCo::AbFromChromaDegree(C, h, &a, &b);
        return tagLAB{L, a, b};
    };
    // Worked numbers for the expected values. A measured-to-reference chroma ratio of 2 on target
    // chroma 30 gives 45 (30 × 1.5) at index 0 and 36 (30 × 1.2) at index 124. A hue shift of 60
    // moves target hue 100 to 160 when the reference chroma is 3, but only to 145 (a 45 degree
    // shift) when it is 6. A move from 5 to 355 degrees counts as −10, giving 90. A lightness
    // ratio of 2 on target L 40 gives 48.
    const Case cases[] = {
        {"measured = reference", 0, lab(90, 20, 40), lab(90, 20, 40), lab(80, 30, 100), 30, 100, 80},
        {"chroma x2 at paper", 0, lab(90, 10, 40), lab(90, 20, 40), lab(80, 30, 100), 45, 100, 80},
        {"chroma x2 at full", 124, lab(50, 10, 40), lab(50, 20, 40), lab(40, 30, 100), 36, 100, 40},
        {"small ref chroma: 60 deg passes", 0, lab(90, 3, 10), lab(90, 3, 70), lab(80, 30, 100), 30, 160, 80},
        {"ref chroma 6: clamped to 45", 0, lab(90, 6, 10), lab(90, 6, 70), lab(80, 30, 100), 30, 145, 80},
        {"350 deg counts as -10", 0, lab(90, 20, 5), lab(90, 20, 355), lab(80, 30, 100), 30, 90, 80},
        {"grey measured keeps target hue", 0, lab(90, 20, 40), lab(90, 0.4f, 200), lab(80, 30, 100), 30 / 1.5f, 100, 80},
        {"lightness ratio held", 0, lab(50, 20, 40), lab(100, 20, 40), lab(40, 30, 100), 30, 100, 48},
    };
    for (const Case& c : cases) {
        // The other 124 points are the same neutral grey in all three arrays, so only c.index
        // carries a difference.
        std::vector<tagLAB> ref(125, tagLAB{50, 0, 0}), measured(125, tagLAB{50, 0, 0}),
            target(125, tagLAB{50, 0, 0}), out(125);
        ref[c.index] = c.ref;
        measured[c.index] = c.measured;
        target[c.index] = c.target;
        ColorEstimator e;
        // Each array is handed over as a flat run of floats starting at its first L.
        ASSERT_EQ(e.EstimateColors(125, 0, &ref[0].L, &measured[0].L, &target[0].L, &out[0].L), 1);
        float chroma, hue;
        CoCo::AbToChromaDegree(out[c.index].a, out[c.index].b, &chroma, &hue);
        EXPECT_NEAR(chroma, c.chroma, 0.02) << c.what;
        EXPECT_NEAR(hue, c.hue, 0.02) << c.what;
        EXPECT_NEAR(out[c.index].L, c.L, 0.01) << c.what;
    }
    // These limits are the chroma ratios seen in the cases: 1.5 at the paper corner and 1.2 at the
    // full corner.
    EXPECT_FLOAT_EQ(ColorEstimator::GetMaxChromaRatio(0, 0, 0), 1.5f);
    EXPECT_NEAR(ColorEstimator::GetMaxChromaRatio(255, 255, 255), 1.2f, 1e-5);
    EXPECT_NEAR(ColorEstimator::GetMaxLRatio(255, 255, 255), 1.5f, 1e-5);
    EXPECT_EQ(ColorEstimator::GetMaxHueShiftDegrees(10, 20, 30), 45);
}

// Derives from ColorCorrector so the tests can call its members and set its fields directly on the
// fixture.
class CoCoCorrector : public ::testing::Test, public ColorCorrector {
protected:
    void SetUp() override {
        table.resize(CoCoLayout::kTableSize);
        CoCoTableGen::Generate(table.data());
        // The generated table is made endian-independent before any field is read from it. The 57
        // target Labs at kCmyTarget are then expanded to the 149 targets the tests share.
        CoCo::MakeCoCoBinEndianIndependant(table.data());
        tagLAB ref[57];
        CoCoReadLab(table.data() + CoCoLayout::kCmyTarget, 57, ref);
        target.resize(149);
        ASSERT_EQ(GetCmy149From57Data(57, ref, target.data()), 1);
    }
    std::vector<unsigned char> table;
    std::vector<tagLAB> target;
};

TEST_F(CoCoCorrector, EstimateEqualToTargetGivesNoChange) {
    std::vector<float> out(375, 99.0f);
    // false with grid size 5 selects the CMY case: three channels of 125 points, 375 outputs. The
    // prefill of 99 exposes any output left unwritten.
    ASSERT_EQ(ComputeDeltaValuesByModel(false, 5, table.data(), target.data(), target.data(), out.data()), 1);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // Pointing target and estimate at the same data gives the neutral correction identical ramps,
    // so every neutral change must be 0.
    m_pTarget = m_pEstimated = target.data();
    ASSERT_EQ(MoveNeutralDataToNeutralBuf(5, 24, 17, target.data(), m_aTargetRamp), 1);
    ASSERT_EQ(MoveNeutralDataToNeutralBuf(5, 24, 17, target.data(), m_aEstimatedRamp), 1);
    tagLAB neutral[5];
    ASSERT_EQ(CorrectNeutralColors(29, 5, neutral), 1);
    for (const tagLAB& v : neutral) {
        EXPECT_NEAR(v.L, 0, 1e-5);
        EXPECT_NEAR(v.a, 0, 1e-5);
        EXPECT_NEAR(v.b, 0, 1e-5);
    }
}

TEST_F(CoCoCorrector, EstimateOnAnotherGridPointIsAPureLevelShift) {
    std::vector<tagLAB> estimated = target;
    // p = 58 is grid point (2, 1, 3) and q = 82 is (3, 1, 2). At 64 per step, their levels are
    // (128, 64, 192) and (192, 64, 128).
    const int p = 25 * 2 + 5 * 1 + 3, q = 25 * 3 + 5 * 1 + 2;  // (2,1,3) prints like (3,1,2)
    estimated[p] = target[q];
    std::vector<float> out(375);
    ASSERT_EQ(ComputeDeltaValuesByModel(false, 5, table.data(), target.data(), estimated.data(), out.data()), 1);
    // Each channel's change is p's level minus q's: cyan 128 − 192 = −64, magenta 0, yellow 192 −
    // 128 = 64.
    EXPECT_EQ(out[p], 128 - 192);
    EXPECT_EQ(out[125 + p], 0);
    EXPECT_EQ(out[250 + p], 192 - 128);
    for (int n = 0; n < 375; ++n) {
        if (n % 125 != p) {
            ASSERT_EQ(out[n], 0) << n;
        }
    }
}

TEST_F(CoCoCorrector, KcmDeltaIsTheUnroundedRowSum) {
    tagLAB ref[49];
    CoCoReadLab(table.data() + CoCoLayout::kKcmTarget, 49, ref);
    std::vector<tagLAB> t81(81), e81;
    // The 49 KCM targets expand to a 9 × 9 grid of 81; p = 40 is its centre, (4, 4).
    ASSERT_EQ(GetKcm81From49Data(49, ref, t81.data()), 1);
    e81 = t81;
    const int p = 9 * 4 + 4;
    e81[p].L += 0.3f;  // still nearest to itself
    std::vector<float> out(162);
    // true with grid size 9 selects the KCM case: two channels of 81, 162 outputs.
    ASSERT_EQ(ComputeDeltaValuesByModel(true, 9, table.data(), t81.data(), e81.data(), out.data()), 1);
    const unsigned char* s = table.data() + CoCoLayout::kKcmSensitivity;
    // In the sensitivity block the first int16 is the divisor, and rows of 12 bytes start at byte
    // 12, two rows per point. Only each row's first entry matters, because L is the only component
    // that differs, by 0.3.
    float s0 = CoCoReadInt16(s + 12 + 12 * (2 * p)) / static_cast<float>(CoCoReadInt16(s)) * 0.3f;
    float s1 = CoCoReadInt16(s + 12 + 12 * (2 * p + 1)) / static_cast<float>(CoCoReadInt16(s)) * 0.3f;
    EXPECT_NEAR(out[p], -s0, 1e-4);
    EXPECT_NEAR(out[81 + p], -s1, 1e-4);
    // Rules out a row entry of 0, which would let the two near checks above pass trivially.
    EXPECT_NE(out[p], 0);
}

// A sensitivity table of the largest rows over divisors of 1 moves a level by
// more than an int holds: the level ends at 0 or 255 (no overflow).
TEST_F(CoCoCorrector, ExtremeSensitivityRowsClampTheLevel) {
    const struct {
        const char* what;
        int16_t row;
        int end;  // the level every channel is moved to
    } cases[] = {{"largest positive rows", 32767, 255}, {"largest negative rows", -32768, 0}};
    const int p = 25 * 2 + 5 * 1 + 3;
    for (const auto& c : cases) {
        // SetUp is rerun so each case starts from a freshly generated table and target.
        SetUp();
        unsigned char* sens = table.data() + CoCoLayout::kCmySensitivity;
        const int16_t one = 1;
        // The first six int16 values, the 12 bytes before the rows, become 1.
        for (int k = 0; k < 6; ++k) memcpy(sens + 2 * k, &one, 2);
        // 125 points × 3 channels × 6 entries: every row entry gets the extreme value.
        for (int n = 0; n < 125 * 3 * 6; ++n) memcpy(sens + 12 + 2 * n, &c.row, 2);
        std::vector<tagLAB> estimated = target;
        estimated[p] = {200.0f, 300.0f, 300.0f};  // beyond every target: all differences positive
        std::vector<float> out(375);
        ASSERT_EQ(ComputeDeltaValuesByModel(false, 5, table.data(), target.data(), estimated.data(), out.data()), 1)
            << c.what;
        int i, j, k;
        // Recovers (i, j, k) = (2, 1, 3) for p, so the levels are 128, 64 and 192.
        GetCubeAxesDexsFrom1DIndex(p, 5, &i, &j, &k);
        const unsigned char* maps = table.data() + CoCoLayout::kLevelMaps;
        // 64 × 4 = 256 is held at 255.
        const int levels[3] = {std::min(64 * i, 255), std::min(64 * j, 255), std::min(64 * k, 255)};
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(out[125 * ch + p], maps[256 * ch + levels[ch]] - maps[256 * ch + c.end]) << c.what << ch;
    }
}

TEST_F(CoCoCorrector, GreyRampOrder) {
    std::vector<tagLAB> patches(149);
    // Each patch's L is its own index, so the ramp shows which patch fills each slot.
    for (int n = 0; n < 149; ++n) patches[n] = {static_cast<float>(n), 0, 0};
    tagLAB ramp[29];
    ASSERT_EQ(MoveNeutralDataToNeutralBuf(5, 24, 17, patches.data(), ramp), 1);
    // The grid diagonal points 0, 31, 62, 93 and 124 (n = 31 × k) have three of patches 125 to 136
    // between each pair. Patches 137 to 148 follow the last diagonal point: 5 + 12 + 12 = 29.
    const int expected[29] = {0,   125, 126, 127, 31,  128, 129, 130, 62,  131, 132, 133, 93,  134, 135,
                              136, 124, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148};
    for (int t = 0; t < 29; ++t) EXPECT_EQ(ramp[t].L, expected[t]) << t;
}

}  // namespace
