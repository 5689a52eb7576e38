// Checks and repair of measured calibration patches against the generated
// table's reference colours and thresholds.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "CoCo.h"
#include "CoCoDC.h"
#include "CoCoTableGen.h"

namespace {

class CoCoDCTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.resize(CoCoLayout::kTableSize);
        CoCoTableGen::Generate(table.data());
        CoCo::MakeCoCoBinEndianIndependant(table.data());
        CoCoReadLab(table.data() + CoCoLayout::kCmyReference, 57, cmyRef);
        CoCoReadLab(table.data() + CoCoLayout::kKcmReference, 49, kcmRef);
        memcpy(cmy, cmyRef, sizeof cmy);
        memcpy(kcm, kcmRef, sizeof kcm);
    }
    int CheckCmy() {
        CoCoDC dc;
        return dc.CMY_CoCoDC(reinterpret_cast<float*>(cmy), reinterpret_cast<float*>(cmyRef),
                             table.data() + CoCoLayout::kCmyThresholds);
    }
    int CheckKcm() {
        CoCoDC dc;
        return dc.KCM_CoCoDC(reinterpret_cast<float*>(kcm), reinterpret_cast<float*>(kcmRef),
                             table.data() + CoCoLayout::kKcmThresholds);
    }
    // QuickCheck on its own for the current CMY values.
    int QuickCmy() {
        CoCoDC dc;
        dc.Initialize(reinterpret_cast<float*>(cmy), reinterpret_cast<float*>(cmyRef), 3, 57);
        return dc.QuickCheck();
    }

    std::vector<unsigned char> table;
    tagLAB cmyRef[57], kcmRef[49], cmy[57], kcm[49];
};

TEST_F(CoCoDCTest, ReferenceDataPassesUntouched) {
    EXPECT_EQ(CheckCmy(), 1);
    EXPECT_EQ(memcmp(cmy, cmyRef, sizeof cmy), 0);
    EXPECT_EQ(CheckKcm(), 1);
    EXPECT_EQ(memcmp(kcm, kcmRef, sizeof kcm), 0);
}

TEST_F(CoCoDCTest, ThresholdFormatMustMatch) {
    table[CoCoLayout::kCmyThresholds] = 18;
    EXPECT_EQ(CheckCmy(), 0);
    table[CoCoLayout::kKcmThresholds] = 9;
    EXPECT_EQ(CheckKcm(), 0);
}

TEST_F(CoCoDCTest, QuickCheckPrimaries) {
    const struct {
        const char* what;
        float L0, L1, L2;
        int result;
    } cases[] = {{"white and yellow dark", 79, 74, -1, 0},
                 {"three misses do not reject here", 79, 74, 69, 1},
                 {"one miss", 79, -1, -1, 1}};
    for (const auto& c : cases) {
        SetUp();
        cmy[0].L = c.L0;
        if (c.L1 >= 0) cmy[1].L = c.L1;
        if (c.L2 >= 0) cmy[2].L = c.L2;
        EXPECT_EQ(QuickCmy(), c.result) << c.what;
    }
}

TEST_F(CoCoDCTest, QuickCheckNearNeutralMisses) {
    const struct {
        const char* what;
        std::vector<int> misses;
        int result;
    } cases[] = {{"five apart", {39, 41, 43, 45, 47}, 0},
                 {"four apart", {39, 41, 43, 45}, 1},
                 {"two adjacent", {50, 51}, 0}};
    for (const auto& c : cases) {
        SetUp();
        for (int p : c.misses) cmy[p].a = 20;
        EXPECT_EQ(QuickCmy(), c.result) << c.what;
    }
    SetUp();
    for (int p : {27, 29}) cmy[p].a = 5;  // cyan ramp: two apart pass, three fail
    EXPECT_EQ(QuickCmy(), 1);
    cmy[18].b = 5;
    EXPECT_EQ(QuickCmy(), 0);
}

TEST_F(CoCoDCTest, LargeMeanDifferenceRejects) {
    for (tagLAB& v : cmy) v.L -= 7;
    EXPECT_EQ(CheckCmy(), 0);
}

TEST_F(CoCoDCTest, SmudgedGridPatchIsRepairedFromNeighbours) {
    // Patch 14 (cyan and magenta half, yellow full) made lighter than the grey
    // middle patch before it: the yellow step runs backwards.
    cmy[14].L = cmyRef[13].L + 7;
    float original = cmy[14].L;
    ASSERT_EQ(CheckCmy(), 1);
    EXPECT_NE(cmy[14].L, original);
    EXPECT_NEAR(cmy[14].L, cmyRef[14].L, 0.01);
    for (int p = 0; p < 57; ++p) {
        if (p != 14) {
            EXPECT_EQ(memcmp(&cmy[p], &cmyRef[p], sizeof(tagLAB)), 0) << p;
        }
    }
}

TEST_F(CoCoDCTest, WhiteOffIsEstimatedFromItsNeighbours) {
    cmy[0].L -= 5;  // beyond T31 = 4: the white is suspect
    ASSERT_EQ(CheckCmy(), 1);
    EXPECT_NEAR(cmy[0].L, cmyRef[0].L, 0.01);

    SetUp();
    kcm[0].b += 5;
    ASSERT_EQ(CheckKcm(), 1);
    EXPECT_NEAR(kcm[0].b, kcmRef[0].b, 0.01);
}

TEST_F(CoCoDCTest, KcmCornerIsRepairedFromItsOneGoodNeighbour) {
    // Patches 47 and 48 (full light cyan, most light magenta) both far too
    // light. 47 is repaired first; the corner 48 then has two neighbours, of
    // which only 41 is good: one of two visits is enough.
    kcm[47].L += 12;
    kcm[48].L += 12;
    ASSERT_EQ(CheckKcm(), 1);
    EXPECT_NEAR(kcm[47].L, kcmRef[47].L, 0.01);
    EXPECT_NEAR(kcm[48].L, kcmRef[48].L, 0.01);
}

TEST_F(CoCoDCTest, WhiteThatCannotBeEstimatedRejects) {
    // The white and all its candidate neighbours off the same way: the
    // estimated offset itself is beyond the white's limits.
    for (int p : {0, 1, 3, 9}) cmy[p].L -= 5;
    EXPECT_EQ(CheckCmy(), 0);
}

TEST_F(CoCoDCTest, RampWithSuspectWhiteIsRejected) {
    cmy[0].L -= 10;
    CoCoDC dc;
    dc.Initialize(reinterpret_cast<float*>(cmy), reinterpret_cast<float*>(cmyRef), 3, 57);
    dc.setCMY_Threshold(table.data() + CoCoLayout::kCmyThresholds);
    ASSERT_EQ(dc.InitialCheck(), 1);
    EXPECT_EQ(dc.Status(0, 0), CoCoDC::kSuspect);
    const int yellow[7] = {0, 35, 36, 1, 37, 38, 2};
    EXPECT_EQ(dc.FixLab_1D(yellow, 7), CoCoDC::DC_FAILED);
}

TEST_F(CoCoDCTest, KcmThresholdsAreSpreadOverTheCmyNumbering) {
    CoCoDC dc;
    ASSERT_EQ(dc.setKCM_Threshold(table.data() + CoCoLayout::kKcmThresholds), 1);
    EXPECT_EQ(dc.Threshold(0), 6);
    EXPECT_EQ(dc.Threshold(1), 0);
    EXPECT_EQ(dc.Threshold(10), 5);
    EXPECT_EQ(dc.Threshold(18), 5);
    EXPECT_EQ(dc.Threshold(19), 0);
    EXPECT_EQ(dc.Threshold(31), 4);
    EXPECT_EQ(dc.Threshold(42), 4);
    EXPECT_EQ(dc.Threshold(43), 0);
}

TEST_F(CoCoDCTest, NullInputRejects) {
    CoCoDC dc;
    EXPECT_EQ(dc.CMY_CoCoDC(nullptr, reinterpret_cast<float*>(cmyRef), table.data()), 0);
    EXPECT_EQ(dc.KCM_CoCoDC(reinterpret_cast<float*>(kcm), nullptr, table.data()), 0);
}

}  // namespace
