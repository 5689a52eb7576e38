// Colour arithmetic, smoothing, matrix inversion, grid helpers and the grid
// interpolations of the colour correction.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "CoCo.h"

namespace {

// Get2DPointAngle returns radians in [0, 2π), with 0 at the origin; for example, (1, -1) gives 2π
// - π/4.
TEST(CoCoMath, AnglesAndDegrees) {
    struct {
        float x, y, angle;
    } angles[] = {{0, 0, 0}, {-1, 0, 3.1416f}, {0, -2, 4.7124f}, {0, 3, 1.5708f},
                  {1, 1, 0.785398f}, {1, -1, 6.2832f - 0.785398f}, {-1, -1, 3.1416f + 0.785398f}};
    for (const auto& c : angles) EXPECT_NEAR(CoCo::Get2DPointAngle(c.x, c.y), c.angle, 1e-5) << c.x << "," << c.y;

    struct {
        float in, out;
    } norm[] = {{-30, 330}, {725, 5}, {360, 0}, {0, 0}, {359.5f, 359.5f}};
    for (const auto& c : norm) EXPECT_FLOAT_EQ(CoCo::NormalizeDegree(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(CoCo::NormalizeDegree(NAN), 0);  // no endless loop

    struct {
        float in, out;
    } diff[] = {{190, -170}, {-180, -180}, {180, 180}, {-190, 170}, {350, -10}};
    for (const auto& c : diff) EXPECT_FLOAT_EQ(CoCo::NormalizeDegreeDiff(c.in), c.out) << c.in;
}

TEST(CoCoMath, ChromaHueRoundTrip) {
    float a, b;
    // a = C cos h and b = C sin h with h in degrees, so 10 at 225 gives about -7.07 for both.
    CoCo::AbFromChromaDegree(10, 225, &a, &b);
    EXPECT_NEAR(a, -7.07, 0.01);
    EXPECT_NEAR(b, -7.07, 0.01);
    CoCo::AbFromChromaDegree(5, 90, &a, &b);
    // Quarter turns give exact zeros rather than rounding residue.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    CoCo::AbFromChromaDegree(5, 270, &a, &b);
    EXPECT_EQ(b, -5);
    CoCo::AbFromChromaDegree(-3, 40, &a, &b);  // negative chroma counts as 0
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // Ten hues from 5 to 338 in steps of 37 must survive the round trip through chroma and degree.
    for (float hue = 5; hue < 360; hue += 37) {
        float chroma, degree;
        CoCo::AbFromChromaDegree(20, hue, &a, &b);
        CoCo::AbToChromaDegree(a, b, &chroma, &degree);
        EXPECT_NEAR(chroma, 20, 1e-3);
        EXPECT_NEAR(degree, hue, 1e-2);
    }
}

TEST(CoCoMath, Smoothing) {
    float one[5] = {0, 3, 0, 3, 0};
    // A width of 1 leaves the data as it is.
    CoCo::SmoothFloatData(one, 5, 1);
    EXPECT_EQ(one[1], 3);
    float three[5] = {0, 3, 0, 3, 0};
    CoCo::SmoothFloatData(three, 5, 3);
    // A moving mean of three with the ends kept: index 1 is (0 + 3 + 0) / 3 = 1, and index 2 is (3
    // + 0 + 3) / 3 = 2.
    const float expected[5] = {0, 1, 2, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(three[i], expected[i]) << i;
    // Width 5 over 7 values: half-width 2 inside, 1 next to the ends.
    float five[7] = {0, 5, 0, 5, 0, 5, 0};
    CoCo::SmoothFloatData(five, 7, 5);
    EXPECT_FLOAT_EQ(five[0], 0);
    // Index 1 has only one neighbour on each side: (0 + 5 + 0) / 3. Index 3 uses two: (5 + 0 + 5 +
    // 0 + 5) / 5 = 3.
    EXPECT_FLOAT_EQ(five[1], 5.0f / 3);
    EXPECT_FLOAT_EQ(five[3], 3);
    EXPECT_FLOAT_EQ(five[6], 0);
    // A window that cannot fit leaves short data alone.
    float two[2] = {1, 9};
    CoCo::SmoothFloatData(two, 2, 3);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 9);
}

TEST(CoCoMath, InvertMatrixMatchesCofactorInverse) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-3, 3);
    for (int trial = 0; trial < 20; ++trial) {
        float m[9];
        for (float& v : m) v = d(rng);
        // Adding 6 to each diagonal entry keeps the matrix diagonally dominant, so the determinant
        // stays well away from zero.
        for (int i = 0; i < 3; ++i) m[4 * i] += 6;  // well away from singular
        double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
        float inv[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // The cyclic rows and columns give the signed cofactor of element (c, r) directly;
                // swapping r and c applies the transpose of the adjugate.
                int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inv[3 * r + c] = static_cast<float>((m[3 * r1 + c1] * m[3 * r2 + c2] - m[3 * r1 + c2] * m[3 * r2 + c1]) / det);
            }
        // InvertMatrix overwrites m with its inverse and returns 1 on success.
        ASSERT_EQ(CoCo::InvertMatrix(3, m), 1);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], inv[i], 1e-4) << trial << " " << i;
    }
    // The second row is twice the first, so the determinant is 0 and the call returns 0.
    float singular[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    EXPECT_EQ(CoCo::InvertMatrix(3, singular), 0);
}

TEST(CoCoMath, GridHelpers) {
    // The dimension helpers return the side of a square or cube count, or 0 when the count is not
    // a perfect square or cube.
    EXPECT_EQ(CoCo::DataNumToPlaneDim(81), 9);
    EXPECT_EQ(CoCo::DataNumToPlaneDim(80), 0);
    EXPECT_EQ(CoCo::DataNumToPlaneDim(49), 7);
    EXPECT_EQ(CoCo::DataNumToCubeDim(125), 5);
    EXPECT_EQ(CoCo::DataNumToCubeDim(81), 0);
    EXPECT_EQ(CoCo::DataNumToCubeDim(27), 3);
    int i, j, k;
    // 93 = 3 x 25 + 3 x 5 + 3, so the axes are (3, 3, 3).
    CoCo::GetCubeAxesDexsFrom1DIndex(93, 5, &i, &j, &k);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 3);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(CoCo::SetIntDataToRange(300, 0, 255), 255);
    // Rnd rounds halves away from zero. TruncToInt truncates toward zero, turns NaN into 0 and
    // saturates at INT32_MAX.
    EXPECT_EQ(CoCo::Rnd(37.5), 38);
    EXPECT_EQ(CoCo::Rnd(-37.5), -38);
    EXPECT_EQ(CoCo::TruncToInt(-0.7), 0);
    EXPECT_EQ(CoCo::TruncToInt(NAN), 0);
    EXPECT_EQ(CoCo::TruncToInt(1e30), INT32_MAX);
}

TEST(CoCoMath, OneDimensionalInterpolation) {
    // The point (x0, y0) to (x1, y1) evaluated at x.
    EXPECT_FLOAT_EQ(CoCo::LinearInterp(0, 10, 10, 20, 5), 15);
    EXPECT_FLOAT_EQ(CoCo::LinearInterp(3, 10, 3, 20, 5), 15);  // equal x: the mean
    EXPECT_FLOAT_EQ(CoCo::LinearInterp(0, 0, 2, 8, 1, 3), 1);   // cubes: 1/8 of the way
    const float table[3] = {0, 10, 30};
    // Three points spread over 0 to 255: 127.5 is the middle point, and 191.25 lies halfway to the
    // last one.
    EXPECT_FLOAT_EQ(CoCo::LinearInterp1DFloat(3, 255, table, 255), 30);
    EXPECT_FLOAT_EQ(CoCo::LinearInterp1DFloat(3, 255, table, 127.5f), 10);
    EXPECT_FLOAT_EQ(CoCo::LinearInterp1DFloat(3, 255, table, 191.25f), 20);
    const tagLAB lab[2] = {{0, 0, 0}, {10, -20, 40}};
    // Two points over 0 to 100, so 25 is a quarter of the way along each component.
    tagLAB mid = CoCo::LinearInterp1DLab(2, 100, lab, 25);
    EXPECT_FLOAT_EQ(mid.L, 2.5f);
    EXPECT_FLOAT_EQ(mid.a, -5);
    EXPECT_FLOAT_EQ(mid.b, 10);
    const signed char row[17] = {0, 16, 32, 48, 64, 80, 96, 112, 127, 127, 127, 127, 127, 127, 127, 127, -10};
    EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, row, 0), 0);
    // The last entry, -10, is returned at 255 without any clamping toward the 127s.
    EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, row, 255), -10);
    EXPECT_EQ(CoCo::LinearInterpCharData(17, 255, row, 24), 24);  // t = 1.505: 16 + 0.505 x 16
}

// Reference tetrahedral interpolation: the six tetrahedra of the unit cube
// written out one by one.
void ReferenceTetra(const tagLAB* grid, int x, int y, int z, double out[3]) {
    // Grid levels are 0, 64, 128, 192 and 255, so the last cell is 63 wide. For example, 191 is
    // cell 2 with f = 63/64, and 255 is cell 3 with f = 1.
    auto cell = [](int v, int* i0, double* f) {
        if (v >= 192) {
            *i0 = 3;
            *f = (v - 192) / 63.0;
        } else {
            *i0 = v / 64;
            *f = (v % 64) / 64.0;
        }
    };
    int i, j, k;
    double fx, fy, fz;
    cell(x, &i, &fx);
    cell(y, &j, &fy);
    cell(z, &k, &fz);
    auto P = [&](int a, int b, int c, int comp) {
        // The 5 x 5 x 5 grid is indexed as 25 i + 5 j + k.
        const tagLAB& p = grid[25 * (i + a) + 5 * (j + b) + (k + c)];
        return comp == 0 ? p.L : comp == 1 ? p.a : p.b;
    };
    for (int c = 0; c < 3; ++c) {
        double c000 = P(0, 0, 0, c), c100 = P(1, 0, 0, c), c010 = P(0, 1, 0, c), c001 = P(0, 0, 1, c);
        double c110 = P(1, 1, 0, c), c101 = P(1, 0, 1, c), c011 = P(0, 1, 1, c), c111 = P(1, 1, 1, c);
        double v;
        // Each branch walks from c000 to c111 along the axes in order of falling fraction. For
        // example, fx >= fy >= fz goes through c100 and then c110.
        if (fx >= fy && fy >= fz)
            v = c000 + fx * (c100 - c000) + fy * (c110 - c100) + fz * (c111 - c110);
        else if (fx >= fz && fz >= fy)
            v = c000 + fx * (c100 - c000) + fz * (c101 - c100) + fy * (c111 - c101);
        else if (fz >= fx && fx >= fy)
            v = c000 + fz * (c001 - c000) + fx * (c101 - c001) + fy * (c111 - c101);
        else if (fy >= fx && fx >= fz)
            v = c000 + fy * (c010 - c000) + fx * (c110 - c010) + fz * (c111 - c110);
        else if (fy >= fz && fz >= fx)
            v = c000 + fy * (c010 - c000) + fz * (c011 - c010) + fx * (c111 - c011);
        else
            v = c000 + fz * (c001 - c000) + fy * (c011 - c001) + fx * (c111 - c011);
        out[c] = v;
    }
}

TEST(CoCoInterpolation, TetrahedralMatchesReference) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-40, 40);
    tagLAB grid[125];
    for (tagLAB& p : grid) p = {d(rng), d(rng), d(rng)};
    std::uniform_int_distribution<int> v(0, 255);
    // The fixed points cover the corners, a grid node, and values on both sides of the 192 cell
    // boundary.
    int points[][3] = {{0, 0, 0}, {255, 255, 255}, {64, 64, 64}, {192, 0, 255}, {191, 193, 64}, {10, 10, 200}};
    for (int n = 0; n < 400; ++n) {
        int x, y, z;
        if (n < 6) {
            x = points[n][0];
            y = points[n][1];
            z = points[n][2];
        } else {
            x = v(rng);
            y = v(rng);
            z = v(rng);
        }
        float o[3];
        double ref[3];
        CoCo::TetrahedralInterp3DLab(x, y, z, 64, 255, 5, grid, &o[0], &o[1], &o[2]);
        ReferenceTetra(grid, x, y, z, ref);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], ref[c], 1e-3) << x << "," << y << "," << z;
    }
}

TEST(CoCoInterpolation, TetrahedralCellsAndLinearity) {
    // A linear field is reproduced exactly (grid levels 0, 64, 128, 192, 255).
    const int lv[5] = {0, 64, 128, 192, 255};
    tagLAB grid[125];
    // L follows the x level, a is twice the y level, and b is the z level minus the x level.
    // Because the field is linear within each cell, the exact input values must come back.
    for (int n = 0; n < 125; ++n)
        grid[n] = {static_cast<float>(lv[n / 25]), static_cast<float>(2 * lv[(n / 5) % 5]),
                   static_cast<float>(lv[n % 5] - lv[n / 25])};
    const int probes[][3] = {{255, 0, 0}, {192, 64, 17}, {250, 3, 199}, {100, 200, 50}};
    for (const auto& p : probes) {
        float o[3];
        CoCo::TetrahedralInterp3DLab(p[0], p[1], p[2], 64, 255, 5, grid, &o[0], &o[1], &o[2]);
        EXPECT_NEAR(o[0], p[0], 1e-3);
        EXPECT_NEAR(o[1], 2 * p[1], 1e-3);
        EXPECT_NEAR(o[2], p[2] - p[0], 1e-3);
    }
}

TEST(CoCoInterpolation, BilinearAndTrilinear) {
    tagLAB grid[81];
    for (int n = 0; n < 81; ++n)
        grid[n] = {static_cast<float>(n / 9), static_cast<float>(n % 9), static_cast<float>((n / 9) * (n % 9))};
    float L, a, b;
    CoCo::LinearInterp2DLab(255, 0, 255, 9, grid, &L, &a, &b);
    EXPECT_FLOAT_EQ(L, 8);
    EXPECT_FLOAT_EQ(a, 0);
    CoCo::LinearInterp2DLab(0, 255, 255, 9, grid, &L, &a, &b);
    EXPECT_FLOAT_EQ(a, 8);
    CoCo::LinearInterp2DLab(47, 200, 255, 9, grid, &L, &a, &b);
    // 47 x 8 / 255 ≈ 1.475 and 200 x 8 / 255 ≈ 6.275 are the grid coordinates along each axis.
    float ta = 47 * 8 / 255.0f, tb = 200 * 8 / 255.0f;
    EXPECT_NEAR(L, ta, 1e-4);
    EXPECT_NEAR(a, tb, 1e-4);
    // The product i x j is bilinear within a cell, so it is exact too.
    EXPECT_NEAR(b, ta * tb, 1e-3);

    tagLAB cube[125];
    // A 5 x 5 x 5 cube with L = i and a = j, so each result is the input scaled by 4/255.
    for (int n = 0; n < 125; ++n) cube[n] = {static_cast<float>(n / 25), static_cast<float>((n / 5) % 5), 0};
    tagLAB t = CoCo::TrilinearInterp3DLab(200, 51, 0, 255, 5, cube);
    EXPECT_NEAR(t.L, 200 * 4 / 255.0f, 1e-4);
    EXPECT_NEAR(t.a, 51 * 4 / 255.0f, 1e-4);
}

TEST(CoCoTable, CoefficientSetsAndPaperClasses) {
    struct {
        int media, quality, paper, index;
    } cases[] = {{3, 3, 2, 0}, {2, 3, 1, 1}, {10, 4, 0, 1}, {7, 4, 3, 1}, {8, 3, 4, 0}, {9, 3, 2, 0},
                 {4, 2, 5, 0}, {5, 3, 6, 1}, {6, 1, 7, 0}, {14, 4, 1, 1}, {13, 3, 2, 1}, {16, 4, 0, 1}};
    for (const auto& c : cases) {
        int paper = -1, index = -1;
        // Maps media and quality to a paper class and a coefficient set index. The pairs are
        // checked case by case.
        CoCo::GetHostCocoPaerQuality(c.media, c.quality, &paper, &index);
        EXPECT_EQ(paper, c.paper) << c.media;
        EXPECT_EQ(index, c.index) << c.media << "/" << c.quality;
    }
    unsigned char table[1] = {0};
    // Only the offsets are compared; nothing is read through the returned pointers. The two-head
    // set at 6/4 starts at 25623 and spans 605 values.
    EXPECT_EQ(CoCo::GetCoefficientTable(true, 6, 4, table) - table, 25623);
    EXPECT_EQ(CoCo::GetCoefficientTable(true, 6, 4, table) + 605 - table, 26228);
    EXPECT_EQ(CoCo::GetCoefficientTable(false, 2, 4, table) - table, 7416 + 750 + 375);
}

TEST(CoCoTable, ByteOrderConversionIsStableOnThisHost) {
    unsigned char table[CoCoLayout::kTableSize];
    // A varied pattern, so that every multi-byte field holds distinct, nonzero bytes.
    for (size_t i = 0; i < sizeof table; ++i) table[i] = static_cast<unsigned char>(i * 31 + 7);
    unsigned char copy[CoCoLayout::kTableSize];
    memcpy(copy, table, sizeof table);
    // However many times the conversion runs, the format field must read as the file's
    // little-endian value.
    for (int n = 0; n < 3; ++n) CoCo::MakeCoCoBinEndianIndependant(table);
    // Fields come out in host order: the little-endian value of the file.
    uint16_t format;
    memcpy(&format, table + CoCoLayout::kCmyThresholds, 2);
    EXPECT_EQ(format, copy[CoCoLayout::kCmyThresholds] | (copy[CoCoLayout::kCmyThresholds + 1] << 8));
    const uint16_t one = 1;
    // The first byte of a 16-bit 1 is 1 only on a little-endian host, where the table bytes must
    // be left untouched.
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&one) == 1;
    if (littleEndian) {
        EXPECT_EQ(memcmp(table, copy, sizeof table), 0);
    }
}

}  // namespace
