// The bin correction end to end: which bins are corrected, the one-head and
// two-head flows on the generated table with synthetic printheads, the table
// build, the diagnostic copies and the factory.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "CoCo.h"
#include "CoCoTableGen.h"
#include "CoCoUncompress.h"
#include "CoCoWrapper.h"
#include "HeadCoCo.h"
#include "VexaPaths.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Bins are stored plane after plane with a stride of kPlane bytes, and each plane holds entries 0
// to 4912 of a 17 x 17 x 17 grid, so plane p of entry e is at p * kPlane + e.
constexpr size_t kPlane = CoCoLayout::kBinPlane;

// Builds a synthetic bin whose entry e = 289 i + 17 j + k takes the p-th of six values derived
// from the grid position, so planes runs from 1 to 6 here. For example, e = 17 (i = 0, j = 1, k =
// 0) holds 16 in plane 1. Entry 0 is 0 in every plane, and entry 4912 (i = j = k = 16) holds 255,
// 255, 255, 240, 240, 224. Bytes after entry 4912 in each plane stay zero.
Bytes MakeBin(int planes) {
    Bytes bin(kPlane * planes);
    for (int e = 0; e < 4913; ++e) {
        int i = e / 289, j = (e / 17) % 17, k = e % 17;
        unsigned char v[6] = {static_cast<unsigned char>(std::min(16 * i, 255)),
                              static_cast<unsigned char>(std::min(16 * j, 255)),
                              static_cast<unsigned char>(std::min(16 * k, 255)),
                              static_cast<unsigned char>(5 * (i + j + k)),
                              static_cast<unsigned char>(std::min(12 * i + 3 * k, 255)),
                              static_cast<unsigned char>(std::min(12 * j + 2 * k, 255))};
        for (int p = 0; p < planes; ++p) bin[p * kPlane + e] = v[p];
    }
    return bin;
}

// Synthetic colour-head data: CmyPatchSet makes 57 Lab patches for the ink strengths s, and
// MakeHeadData encodes them after one leading byte. A default InkStrength gives the nominal head,
// which the flow tests expect to leave a bin unchanged.
Bytes CmyHead(const CoCoTableGen::InkStrength& s = {}) {
    tagLAB patches[57];
    CoCoTableGen::CmyPatchSet(patches, s);
    // The block starts at data() + 1; the direct table tests pass head.data() + 1 and head.size()
    // - 1 for this reason.
    Bytes head(1 + CoCoUncompress::kBlockSize);
    CoCoTableGen::MakeHeadData(patches, 57, head.data());
    return head;
}

// The second head of a two-head set, built the same way from 49 patches.
Bytes KcmHead(const CoCoTableGen::InkStrength& s = {}) {
    tagLAB patches[49];
    CoCoTableGen::KcmPatchSet(patches, s);
    Bytes head(1 + CoCoUncompress::kBlockSize);
    CoCoTableGen::MakeHeadData(patches, 49, head.data());
    return head;
}

// Each test starts from a freshly generated table in the file's byte order. SetUp is also called
// again inside tests to undo a corruption.
class CoCoFlow : public ::testing::Test {
protected:
    void SetUp() override {
        table.resize(CoCoLayout::kTableSize);
        CoCoTableGen::Generate(table.data());
    }
    // Empty head vectors become a null pointer with size 0, and the ints are cast to the enum
    // types ModifyBin takes. The tests read a return of 1 as "bin processed" (even when nothing
    // changes) and 0 as "bin skipped"; test = 1 turns on the diagnostic copies.
    int Modify(Bytes& head1, Bytes& head2, int set, int quality, Bytes& bin, unsigned char version,
               int media = 2, unsigned short test = 0) {
        // A new wrapper for every call, so nothing carries over from one call to the next.
        CoCoWrapper w;
        return w.ModifyBin(head1.empty() ? nullptr : head1.data(), static_cast<uint32_t>(head1.size()),
                           head2.empty() ? nullptr : head2.data(), static_cast<uint32_t>(head2.size()),
                           table.data(), tagDOZMediaType(media), tagColorCartridgeSetType(set),
                           tagDOZOutputPrintQualityType(quality), bin.data(), test, version, PSF_NOT_SET);
    }
    Bytes table;
};

TEST_F(CoCoFlow, BinsThatAreNotCorrected) {
    // With these strengths any correction that ran would change the bin, so an unchanged bin
    // together with a return of 0 shows the bin was skipped rather than corrected by nothing.
    const CoCoTableGen::InkStrength strong{1.15, 1, 1, 0.85, 1};
    Bytes broken = CmyHead(strong);
    // The + 1 skips the leading byte, so the flipped bits land inside the block.
    broken[1 + 26 + 8 * 4] ^= 0x81;  // two bits in one row of a group
    Bytes shortHead = CmyHead(strong);
    shortHead.resize(200);
    const struct {
        const char* what;
        Bytes head1, head2;
        int set, quality;
        unsigned char version;
        int planes;
    } cases[] = {
        {"quick print", CmyHead(strong), {}, 'G', 1, 'U', 3},
        {"bin version not U, V, W", CmyHead(strong), {}, 'G', 3, 'X', 3},
        {"set letter without a flow", CmyHead(strong), KcmHead(strong), 'A', 4, 'W', 6},
        {"colour head data of one byte", Bytes(1, 0), {}, 'G', 3, 'U', 3},
        {"second head data missing", CmyHead(strong), {}, 'I', 3, 'W', 6},
        {"head data shorter than a block", shortHead, {}, 'H', 3, 'U', 3},
        {"unrepairable parity", broken, {}, 'b', 3, 'V', 4},
        {"two heads on a four-plane bin", CmyHead(strong), KcmHead(strong), 'd', 3, 'V', 4},
    };
    // Each case is copied because Modify takes the head vectors by non-const reference.
    for (auto c : cases) {
        Bytes bin = MakeBin(c.planes);
        const Bytes original = bin;
        EXPECT_EQ(Modify(c.head1, c.head2, c.set, c.quality, bin, c.version), 0) << c.what;
        EXPECT_EQ(bin, original) << c.what;
    }
}

TEST_F(CoCoFlow, NominalHeadLeavesTheBinAsItIs) {
    Bytes head = CmyHead(), none;
    Bytes bin = MakeBin(3);
    const Bytes original = bin;
    const Bytes tableBefore = table;
    // Nominal heads are processed (return 1) but produce no change, and ModifyBin must not write
    // any conversion back into the caller's table.
    EXPECT_EQ(Modify(head, none, 'G', 3, bin, 'U'), 1);
    EXPECT_EQ(bin, original);
    EXPECT_EQ(table, tableBefore);  // the caller's table is shared by every bin
}

// A cyan strength of 1.15 should only ever lower plane 0. More than 1000 lowered entries and none
// raised pins the direction.
TEST_F(CoCoFlow, StrongCyanHeadGetsLessCyan) {
    Bytes head = CmyHead({1.15, 1, 1, 1, 1}), none;
    Bytes bin = MakeBin(3);  // exactly three planes: nothing beyond is touched
    const Bytes original = bin;
    ASSERT_EQ(Modify(head, none, 'c', 4, bin, 'U'), 1);
    int lower = 0, higher = 0;
    for (int e = 0; e < 4913; ++e) {
        if (original[e] == 0) {
            ASSERT_EQ(bin[e], 0) << e;  // no ink stays no ink
        }
        if (bin[e] < original[e]) ++lower;
        if (bin[e] > original[e]) ++higher;
    }
    EXPECT_GT(lower, 1000);
    EXPECT_EQ(higher, 0);
    // The far corner of the grid (i = j = k = 16) is left as it is in every plane.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bin[p * kPlane + 4912], original[p * kPlane + 4912]);
    // Bins of other versions get the same correction in their first planes.
    Bytes bin4 = MakeBin(4);
    // A 'V' bin has four planes. Its first three must match the 'U' result byte for byte, and its
    // fourth must equal a fresh MakeBin plane, which is deterministic.
    ASSERT_EQ(Modify(head, none, 'c', 4, bin4, 'V'), 1);
    EXPECT_EQ(memcmp(bin4.data(), bin.data(), 3 * kPlane), 0);
    EXPECT_EQ(memcmp(bin4.data() + 3 * kPlane, MakeBin(4).data() + 3 * kPlane, kPlane), 0);
}

TEST_F(CoCoFlow, ZeroCoefficientsLeaveTheBinAsItIs) {
    // The one-head coefficients scale each change (99 turns 10 into 9.9 in
    // SumsAreTruncatedAndClamped), so all zeros give a change of zero while the bin still counts
    // as processed.
    memset(table.data() + CoCoLayout::kOneHeadCoefficients, 0, 6000);
    Bytes head = CmyHead({1.15, 1, 1, 1, 1}), none;
    Bytes bin = MakeBin(3);
    const Bytes original = bin;
    EXPECT_EQ(Modify(head, none, 'G', 3, bin, 'U'), 1);
    EXPECT_EQ(bin, original);
}

TEST_F(CoCoFlow, MalformedTablesLeaveTheBinAsItIs) {
    Bytes head = CmyHead({1.15, 1, 1, 1, 1}), none;
    const struct {
        const char* what;
        size_t offset;
        unsigned char value;
    } cases[] = {{"threshold format", CoCoLayout::kCmyThresholds, 18},
                 {"reference value NaN", CoCoLayout::kCmyReference + 3, 0xFF}};
    for (const auto& c : cases) {
        // Regenerates the table so that each case corrupts exactly one field.
        SetUp();
        table[c.offset] = c.value;
        // 0xC0 below 0xFF makes the top two bytes of a little-endian float with all exponent bits
        // set and a nonzero fraction, which is a NaN.
        if (c.offset == CoCoLayout::kCmyReference + 3) table[c.offset - 1] = 0xC0;
        Bytes bin = MakeBin(3);
        const Bytes original = bin;
        EXPECT_EQ(Modify(head, none, 'G', 3, bin, 'U'), 0) << c.what;
        EXPECT_EQ(bin, original) << c.what;
    }
    // A zero divisor in a sensitivity table is no division by zero.
    SetUp();
    // The bin is processed normally and returns 1.
    memset(table.data() + CoCoLayout::kCmySensitivity, 0, 12);
    Bytes bin = MakeBin(3);
    EXPECT_EQ(Modify(head, none, 'G', 3, bin, 'U'), 1);
}

TEST_F(CoCoFlow, TwoHeads) {
    Bytes cmy = CmyHead(), kcm = KcmHead();
    Bytes bin = MakeBin(6);
    const Bytes original = bin;
    ASSERT_EQ(Modify(cmy, kcm, 'I', 3, bin, 'W'), 1);
    // The bin is passed on to the next call unchanged, so the second call again starts from the
    // original.
    EXPECT_EQ(bin, original);  // nominal heads

    // Light cyan and light magenta at 0.8 strength on the second head, with a nominal colour head.
    Bytes weakLight = KcmHead({1, 1, 1, 0.8, 0.8});
    ASSERT_EQ(Modify(cmy, weakLight, 'd', 4, bin, 'W'), 1);
    int more = 0;
    for (int e = 0; e < 4913; ++e)
        if (bin[4 * kPlane + e] > original[4 * kPlane + e]) ++more;
    EXPECT_GT(more, 100);  // the light cyan gets more ink
    EXPECT_EQ(memcmp(bin.data() + 3 * kPlane, original.data() + 3 * kPlane, kPlane), 0);  // black
    for (int p = 0; p < 6; ++p) EXPECT_EQ(bin[p * kPlane + 4912], original[p * kPlane + 4912]);
}

// Sets cycle through 'G', 'I', 'c', 'd' and 'A'. A length of 0 passes a null pointer.
TEST_F(CoCoFlow, RandomInputIsHandledSafely) {
    // Random head data of any length (exact-size buffers, so a read past them
    // is caught by the sanitizers) never decodes; random tables never crash.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 600);
    const int sets[] = {'G', 'I', 'c', 'd', 'A'};
    for (int trial = 0; trial < 60; ++trial) {
        Bytes h1(length(rng)), h2(length(rng));
        for (auto& b : h1) b = static_cast<unsigned char>(byte(rng));
        for (auto& b : h2) b = static_cast<unsigned char>(byte(rng));
        Bytes bin = MakeBin(6);
        const Bytes original = bin;
        EXPECT_EQ(Modify(h1, h2, sets[trial % 5], 3, bin, 'W'), 0);
        EXPECT_EQ(bin, original);
    }
    Bytes head = CmyHead({1.1, 1, 1, 1, 1}), kcm = KcmHead({1, 1, 1, 0.9, 1});
    for (int trial = 0; trial < 20; ++trial) {
        // Even trials use a fully random table; odd trials use a generated table with 400 random
        // bytes inverted. Only the absence of a crash is checked, since the return value depends
        // on which fields survive.
        for (auto& b : table) b = static_cast<unsigned char>(byte(rng));
        if (trial % 2) {
            CoCoTableGen::Generate(table.data());
            for (int n = 0; n < 400; ++n) table[std::uniform_int_distribution<int>(0, 26539)(rng)] ^= 0xFF;
        }
        Bytes bin = MakeBin(6);
        Modify(head, kcm, trial % 3 ? 'I' : 'G', 4, bin, 'W');
    }
}

TEST_F(CoCoFlow, FullStrengthRowsFollowTheLightInk) {
    // CreateDefaultDeltaTable is called directly and is given a copy converted to host byte order.
    std::vector<unsigned char> host = table;
    CoCo::MakeCoCoBinEndianIndependant(host.data());
    Bytes cmy = CmyHead();
    const struct {
        const char* what;
        double lightCyan;
        bool rows;
        int lightCyanSign;
    } cases[] = {{"weak light cyan: ink moves to cyan", 0.8, true, 1},
                 {"strong light cyan: no rows, less light cyan", 1.2, false, -1}};
    for (const auto& c : cases) {
        Bytes kcm = KcmHead({1, 1, 1, c.lightCyan, 1});
        TwoHeadCoCo coco;
        // Layout as the tests use it: 0 to 374 are the colour head (three inks x 125), 375 to 536
        // the second head, and 537 to 604 four rows of 17 that move light ink to full ink.
        signed char v[605];
        ASSERT_EQ(coco.CreateDefaultDeltaTable(host.data(), cmy.data() + 1, cmy.size() - 1, kcm.data() + 1,
                                               kcm.size() - 1, v, PSF_NOT_SET),
                  1)
            << c.what;
        int rowSum = 0;
        // The row values are summed as absolute values, so rows that cancel out still count as
        // present.
        for (int n = 537; n < 605; ++n) rowSum += abs(v[n]);
        EXPECT_EQ(rowSum > 0, c.rows) << c.what;
        EXPECT_EQ(v[537], 0);
        // Index 375 + 72 has a positive value for the weak light cyan and a negative value for the
        // strong one.
        EXPECT_EQ(c.lightCyanSign * v[375 + 9 * 8] > 0, true) << c.what;  // light cyan full, no light magenta
        for (int n = 0; n < 375; ++n) ASSERT_EQ(v[n], 0) << c.what;         // nominal colour head
    }
}

// Exposes BlendNeutralAxis and sets the sizes a one-head blend uses: 149 patches (a 5 x 5 x 5 cube
// plus 24 neutrals) and a 17-point bin grid. Prepare must run before Values, which returns
// m_pfDelta after GetMemory.
class NeutralBlend : public OneHeadCoCo {
public:
    using ColorCorrector::BlendNeutralAxis;
    void Prepare() {
        m_sb4Patches = 149;
        m_sb4GridCount = 5;
        m_sb4BinGridCount = 17;
        m_sb4Neutrals = 24;
        GetMemory();
    }
    float* Values() { return m_pfDelta; }
};

TEST_F(CoCoFlow, GreyAxisBlendTouchesOnlyTheDiagonal) {
    std::vector<unsigned char> host = table;
    CoCo::MakeCoCoBinEndianIndependant(host.data());
    tagLAB target57[57];
    // Reads the 57 CMY targets from the host-order copy and expands them to the 149 patches the
    // blend works on.
    CoCoReadLab(host.data() + CoCoLayout::kCmyTarget, 57, target57);
    std::vector<tagLAB> target(149), estimated;
    ASSERT_EQ(CoCo::GetCmy149From57Data(57, target57, target.data()), 1);
    estimated = target;
    for (int n = 0; n < 149; ++n) {
        // Indices 31, 62, 93 and 124 are the cube diagonal (25 + 5 + 1 = 31 per step), and 125 and
        // above are the 24 extra neutrals. Patch 0, where all three inks are 0, is left at its
        // target.
        bool grey = n >= 125 || n % 31 == 0;
        if (grey && n != 0) estimated[n].L -= 2;  // the greys print darker
    }
    NeutralBlend blend;
    blend.Prepare();
    ASSERT_NE(blend.Values(), nullptr);
    // Three inks x 125 grid values, all set to 4 so that any change stands out.
    for (int n = 0; n < 375; ++n) blend.Values()[n] = 4;
    blend.BlendNeutralAxis(target.data(), estimated.data());
    for (int n = 0; n < 375; ++n) {
        // k is the step along the diagonal. For example, n = 187 is ink 1, index 62, k = 2, which
        // is diagonal; n = 125 (index 0) is not blended.
        int k = n % 125 / 31;
        bool diagonal = n % 125 % 31 == 0 && k >= 1;
        if (!diagonal) {
            ASSERT_EQ(blend.Values()[n], 4) << n;
        } else if (k < 4) {
            EXPECT_LT(blend.Values()[n], 2) << n;  // darker greys: less ink
        } else {
            // The neutral correction is 0 at full strength: half the change.
            EXPECT_FLOAT_EQ(blend.Values()[n], 2) << n;
        }
    }
}

// --- Table build --------------------------------------------------------------

class CoCoTableBuild : public ::testing::Test {
protected:
    // The table is converted to host order here because MakeCoCoTable is called directly, without
    // the wrapper.
    void SetUp() override {
        table.resize(CoCoLayout::kTableSize);
        CoCoTableGen::Generate(table.data());
        CoCo::MakeCoCoBinEndianIndependant(table.data());
    }
    Bytes table;
};

TEST_F(CoCoTableBuild, OneHeadAddsTheInterpolatedChange) {
    OneHeadCoCo coco;
    // Three inks x 125 values, in the same layout as the blend test.
    std::vector<signed char> values(375, 0);
    Bytes bin = MakeBin(3);
    const Bytes original = bin;
    ASSERT_EQ(coco.MakeCoCoTable(2, 3, table.data(), values.data(), bin.data()), 1);
    EXPECT_EQ(bin, original);  // all values 0

    std::fill(values.begin(), values.end(), 10);
    values[125] = -10;  // magenta change at (0, 0, 0)
    ASSERT_EQ(coco.MakeCoCoTable(2, 3, table.data(), values.data(), bin.data()), 1);
    // Entry 4912 is excluded and checked on its own below, since the corner is kept. Plane 1 is
    // skipped in the loop because its change varies across the grid.
    for (int e = 0; e < 4912; ++e)
        for (int p = 0; p < 3; ++p) {
            int in = original[p * kPlane + e], out = bin[p * kPlane + e];
            if (in == 0) {
                ASSERT_EQ(out, 0);
            } else if (p != 1) {
                // For example, yellow at i = j = 0, k = 1 goes from 16 to 26, and entries of 246
                // or more stop at 255.
                ASSERT_EQ(out, std::min(in + 10, 255)) << e;
            }
        }
    EXPECT_EQ(bin[4912], original[4912]);
    // Magenta at (0, 16, 0): grid coordinate 16 along magenta, a quarter of the
    // way from -10 to 10 in the first cell: 16 - 5 = 11.
    EXPECT_EQ(bin[kPlane + 17], 11);
}

TEST_F(CoCoTableBuild, SumsAreTruncatedAndClamped) {
    // Coefficients of 99 % turn a change of 10 into 9.9: 246 + 9.9 stores 255,
    // 30 + 9.9 stores 39; -1 becomes -0.99: 1 - 0.99 stores 0.
    memset(table.data() + CoCoLayout::kOneHeadCoefficients, 99, 6000);
    OneHeadCoCo coco;
    std::vector<signed char> values(375, 10);
    for (int n = 250; n < 375; ++n) values[n] = -1;  // yellow
    // Exactly three planes. Plane 2 holds 0, 1 and 2 to test the rounding of a negative change
    // near zero.
    Bytes bin(3 * kPlane);
    for (int e = 0; e < 4913; ++e) {
        bin[e] = static_cast<unsigned char>(e % 256);
        bin[kPlane + e] = static_cast<unsigned char>((e * 7) % 256);
        bin[2 * kPlane + e] = static_cast<unsigned char>(e % 3);
    }
    const Bytes original = bin;
    ASSERT_EQ(coco.MakeCoCoTable(2, 3, table.data(), values.data(), bin.data()), 1);
    for (int e = 0; e < 4912; ++e) {
        for (int p = 0; p < 2; ++p) {
            int in = original[p * kPlane + e];
            // For example, 250 + 9.9 stores 255, and 0 stays 0 because entries without ink are
            // never corrected.
            ASSERT_EQ(bin[p * kPlane + e], in == 0 ? 0 : std::min(static_cast<int>(in + 9.9f), 255)) << e;
        }
        int y = original[2 * kPlane + e];
        ASSERT_EQ(bin[2 * kPlane + e], y == 0 ? 0 : y - 1) << e;  // 1 - 0.99 -> 0, 2 - 0.99 -> 1
    }
}

TEST_F(CoCoTableBuild, TwoHeadMovesLightInkToFullInk) {
    TwoHeadCoCo coco;
    std::vector<signed char> values(605, 0);
    // Only row 0 is set. For example, i = 0, k = 1 has cyan 0 and light cyan 3, so cyan becomes
    // 20; entry 0 has no light cyan and stays 0.
    for (int n = 537; n < 554; ++n) values[n] = 20;  // row 0: light cyan -> cyan
    Bytes bin = MakeBin(6);
    const Bytes original = bin;
    ASSERT_EQ(coco.MakeCoCoTable(2, 3, table.data(), values.data(), bin.data()), 1);
    for (int e = 0; e < 4912; ++e) {
        int cy = original[e], lc = original[4 * kPlane + e];
        int want = cy;
        if (lc != 0) want = cy == 0 ? 20 : cy;  // row 2 is 0: a cyan entry gets xc = 0
        ASSERT_EQ(bin[e], want) << e;
        ASSERT_EQ(bin[4 * kPlane + e], lc) << e;
    }
    // Kcm changes land on the light inks wherever the entry has some ink.
    std::fill(values.begin(), values.end(), 0);
    // The whole second-head block, 162 values, is set to 6.
    for (int n = 375; n < 537; ++n) values[n] = 6;
    // Restores the bin so that the second pass starts from the original values.
    bin = original;
    ASSERT_EQ(coco.MakeCoCoTable(2, 3, table.data(), values.data(), bin.data()), 1);
    // The bilinear weights are single-precision floats, so a change of 6 can
    // sum to just under 6 and truncate to 5.
    for (int e = 0; e < 4912; ++e) {
        int cy = original[e], lc = original[4 * kPlane + e], out = bin[4 * kPlane + e];
        if (cy || lc) {
            ASSERT_GE(out, std::min(lc + 5, 255)) << e;
            ASSERT_LE(out, std::min(lc + 6, 255)) << e;
        } else {
            ASSERT_EQ(out, lc) << e;
        }
    }
    // Black (plane 3) is not touched by either pass.
    EXPECT_EQ(memcmp(bin.data() + 3 * kPlane, original.data() + 3 * kPlane, kPlane), 0);
}

// --- Diagnostic copies -----------------------------------------------------

class CoCoDiagnosticFiles : public CoCoFlow {
protected:
    // The wrapper's diagnostic copies are checked by file name in the working directory, so each
    // test runs in its own new temporary directory. TearDown removes the four files, goes back to
    // the previous directory and removes the new one.
    void SetUp() override {
        CoCoFlow::SetUp();
        std::string pattern = ::testing::TempDir() + "cocodiagXXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated buffer
        // rather than c_str().
        std::vector<char> tmpl(pattern.begin(), pattern.end());
        tmpl.push_back('\0');
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl.data();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        for (const char* f : {CoCoWrapper::kOriginalTableFile, CoCoWrapper::kModifiedTableFile,
                              CoCoWrapper::kColourHeadFile, CoCoWrapper::kSecondHeadFile})
            unlink(f);
        EXPECT_EQ(chdir(previous), 0);
        rmdir(dir.c_str());
    }
    // Returns the whole file, or an empty vector if it cannot be opened.
    static Bytes Read(const char* name) {
        Bytes out;
        FILE* f = fopen(name, "rb");
        if (!f) return out;
        int c;
        while ((c = fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
        fclose(f);
        return out;
    }
    static bool Exists(const char* name) { return access(name, F_OK) == 0; }
    std::string dir;
    char previous[4096];
};

TEST_F(CoCoDiagnosticFiles, SetWithoutAFlowWritesCopiesAndChangesNothing) {
    Bytes head = CmyHead(), none;
    Bytes bin = MakeBin(3);
    const Bytes original = bin;
    // The last argument, 1, turns on the copies. Both table copies equal the untouched bin, and no
    // second-head copy exists with one head.
    EXPECT_EQ(Modify(head, none, 'A', 3, bin, 'U', 2, 1), 0);
    EXPECT_EQ(bin, original);
    EXPECT_EQ(Read(CoCoWrapper::kOriginalTableFile), original);
    EXPECT_EQ(Read(CoCoWrapper::kModifiedTableFile), original);
    // No flow: the copy starts at the first byte.
    EXPECT_EQ(Read(CoCoWrapper::kColourHeadFile), Bytes(head.begin(), head.end()));
    EXPECT_FALSE(Exists(CoCoWrapper::kSecondHeadFile));
}

TEST_F(CoCoDiagnosticFiles, TwoHeadSetCopiesBothBlocks) {
    Bytes cmy = CmyHead({1.15, 1, 1, 1, 1}), kcm = KcmHead();
    // Pads the colour head to 400 bytes with 0xEE. Its copy is a fixed 268-byte span after the
    // leading byte, so the padding beyond that span is never copied.
    cmy.resize(400, 0xEE);
    Bytes bin = MakeBin(6);
    const Bytes original = bin;
    EXPECT_EQ(Modify(cmy, kcm, 'I', 3, bin, 'W', 2, 1), 1);
    // The table copies cover only the first three planes of the six-plane bin.
    EXPECT_EQ(Read(CoCoWrapper::kOriginalTableFile), Bytes(original.begin(), original.begin() + 3 * kPlane));
    EXPECT_EQ(Read(CoCoWrapper::kModifiedTableFile), Bytes(bin.begin(), bin.begin() + 3 * kPlane));
    EXPECT_EQ(Read(CoCoWrapper::kColourHeadFile), Bytes(cmy.begin() + 1, cmy.begin() + 269));
    // The second block has only 266 bytes after its first: no more are read.
    EXPECT_EQ(Read(CoCoWrapper::kSecondHeadFile), Bytes(kcm.begin() + 1, kcm.end()));
}

TEST_F(CoCoDiagnosticFiles, NothingIsWrittenForBinsThatAreSkipped) {
    Bytes head = CmyHead(), none, tiny(1, 0);
    Bytes bin = MakeBin(3);
    // The four calls are skipped for a quick-print quality, a version letter without a flow,
    // one-byte head data, and a two-head set with no second head.
    Modify(head, none, 'G', 1, bin, 'U', 2, 1);
    Modify(head, none, 'G', 3, bin, 'Q', 2, 1);
    Modify(tiny, none, 'G', 3, bin, 'U', 2, 1);
    Modify(head, none, 'I', 3, bin, 'U', 2, 1);
    EXPECT_FALSE(Exists(CoCoWrapper::kOriginalTableFile));
    EXPECT_FALSE(Exists(CoCoWrapper::kColourHeadFile));
    EXPECT_FALSE(Exists(CoCoWrapper::kModifiedTableFile));
}

// --- Factory and the installed table -------------------------------------

TEST(CoCoFactory, CreatesByName) {
    // CreateObject matches the name exactly, including case, and returns a CoCoWrapper as void*,
    // which the caller must delete as that type.
    FACTORY::CoCoBrevandFactory factory;
    char good[] = "BrevandCoCo", bad[] = "BrevandCoco";
    void* object = factory.CreateObject(good);
    ASSERT_NE(object, nullptr);
    delete static_cast<CoCoWrapper*>(object);
    EXPECT_EQ(factory.CreateObject(bad), nullptr);
    EXPECT_EQ(factory.CreateObject(nullptr), nullptr);
    // CreateElement returns null even for the name CreateObject accepts.
    EXPECT_EQ(factory.CreateElement(good), nullptr);
}

TEST(CoCoTableFile, StagedTableIsTheGeneratedOne) {
    FILE* f = fopen(VEXA_PATH_COCO_DATA, "rb");
    ASSERT_NE(f, nullptr) << VEXA_PATH_COCO_DATA;
    // One byte more than the table, so a longer installed file reads kTableSize + 1 bytes and
    // fails the check below.
    Bytes file(CoCoLayout::kTableSize + 1);
    size_t n = fread(file.data(), 1, file.size(), f);
    fclose(f);
    ASSERT_EQ(n, CoCoLayout::kTableSize);
    file.resize(n);
    Bytes generated(CoCoLayout::kTableSize);
    CoCoTableGen::Generate(generated.data());
    EXPECT_EQ(file, generated);
}

}  // namespace
