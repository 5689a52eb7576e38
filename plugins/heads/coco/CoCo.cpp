// CoCo.cpp - colour arithmetic, grid interpolation, table helpers and the
// patch-set expansions of the colour consistency correction.
#include "CoCo.h"

#include <math.h>

#include <algorithm>
#include <climits>

#include "NeugModel3.h"

CoCo::CoCo() = default;
CoCo::~CoCo() = default;

// ---------------------------------------------------------------------------
// Table

namespace {
// A run of count fields of size bytes each (2 or 4), starting at byte offset.
struct BlockInfo {
    uint32_t offset;
    uint32_t count;
    uint32_t size;
};

// Every multi-byte field of the colour-correction data table.
const BlockInfo mCoCoDataBlockInfo[10] = {
    {1536, 171, 4}, {2220, 171, 4}, {2904, 2256, 2}, {13416, 147, 4}, {14004, 147, 4},
    {14592, 978, 2}, {26228, 1, 2},  {26230, 55, 4},  {26450, 1, 2},   {26452, 22, 4},
};
}  // namespace

// Reads each listed field as little-endian and writes it back in host order, in place: a
// little-endian host keeps the same bytes, while a big-endian host swaps them, so a second call
// would undo the first. The table must reach byte 26452 + 22 x 4 = 26540.
void CoCo::MakeCoCoBinEndianIndependant(unsigned char* table) {
    if (!table) return;
    for (const BlockInfo& block : mCoCoDataBlockInfo) {
        for (uint32_t n = 0; n < block.count; ++n) {
            unsigned char* p = table + block.offset + n * block.size;
            if (block.size == 2) {
                // For example, the bytes 0x34 0x12 give 0x1234.
                uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
                memcpy(p, &v, 2);
            } else {
                uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16) |
                             (static_cast<uint32_t>(p[3]) << 24);
                memcpy(p, &v, 4);
            }
        }
    }
}

// Unlisted media fall into paper class 0. Quality 4 gives index 1; quality 3 gives 0 for media 3,
// 7, 8 and 9 and 1 otherwise; any other quality gives 0. Either output pointer may be null.
void CoCo::GetHostCocoPaerQuality(int media, int quality, int* paperClass, int* qualityIndex) {
    int paper = 0;
    switch (media) {
    case 2: case 14: case 15: paper = 1; break;
    case 3: case 9: case 13: paper = 2; break;
    case 7: paper = 3; break;
    case 8: paper = 4; break;
    case 4: paper = 5; break;
    case 5: paper = 6; break;
    case 6: paper = 7; break;
    default: paper = 0; break;
    }
    int index = 0;
    if (quality == 4) {
        index = 1;
    } else if (quality == 3) {
        index = (media == 3 || media == 7 || media == 8 || media == 9) ? 0 : 1;
    }
    if (paperClass) *paperClass = paper;
    if (qualityIndex) *qualityIndex = index;
}

// Two-head blocks take 1210 bytes per paper class and 605 per quality index. For example, media 7
// at quality 3 gives paper class 3 and index 0, so the offset is kTwoHeadCoefficients + 3630.
const unsigned char* CoCo::GetCoefficientTable(bool twoHead, int media, int quality,
                                               const unsigned char* table) {
    int paper = 0, index = 0;
    GetHostCocoPaerQuality(media, quality, &paper, &index);
    if (twoHead) return table + CoCoLayout::kTwoHeadCoefficients + 1210 * paper + 605 * index;
    return table + CoCoLayout::kOneHeadCoefficients + 750 * paper + 375 * index;
}

// ---------------------------------------------------------------------------
// Colour arithmetic

tagLAB CoCo::LabMul(tagLAB p, float k) { return {p.L * k, p.a * k, p.b * k}; }
tagLAB CoCo::LabSub(tagLAB p, tagLAB q) { return {p.L - q.L, p.a - q.a, p.b - q.b}; }

// Equal x values give the midpoint of y0 and y1 instead of dividing by zero. For example, (0, 10)
// and (2, 20) at x = 1 give 15.
float CoCo::LinearInterp(float x0, float y0, float x1, float y1, float x) {
    if (x1 == x0) return (y0 + y1) / 2;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Interpolates along x raised to the power p. For example, with p = 2, x0 = 0, x1 = 2 and x = 1,
// the result lies a quarter of the way from y0 to y1.
float CoCo::LinearInterp(float x0, float y0, float x1, float y1, float x, float p) {
    float px0 = static_cast<float>(pow(x0, p));
    float px1 = static_cast<float>(pow(x1, p));
    float px = static_cast<float>(pow(x, p));
    if (px1 == px0) return (y0 + y1) / 2;
    return y0 + (px - px0) * (y1 - y0) / (px1 - px0);
}

namespace {
// Position of v on n points spread over 0..max: lower index and fraction.
void Position(int n, float max, float v, int* index, int* upper, float* fraction) {
    // Scales v to 0..n-1. For example, n = 9, max 255 and v = 128 give t = 4.0157, so the index is
    // 4 and the fraction 0.0157. A zero max puts every v at index 0.
    float t = (max != 0) ? v * static_cast<float>(n - 1) / max : 0.0f;
    int i = CoCo::TruncToInt(t);
    i = std::clamp(i, 0, n - 1);
    *index = i;
    *fraction = t - static_cast<float>(i);
    *upper = (i < n - 1) ? i + 1 : i;
}
}  // namespace

// At the top index, upper equals index, so the last entry is returned whatever the fraction.
float CoCo::LinearInterp1DFloat(int n, float max, const float* table, float v) {
    int i, u;
    float f;
    Position(n, max, v, &i, &u, &f);
    return (1 - f) * table[i] + f * table[u];
}

tagLAB CoCo::LinearInterp1DLab(int n, float max, const tagLAB* table, float v) {
    int i, u;
    float f;
    Position(n, max, v, &i, &u, &f);
    // Rebuilds the position i + f so that LinearInterp interpolates each channel between i and i +
    // 1.
    float t = static_cast<float>(i) + f;
    float x1 = static_cast<float>(i + 1);
    return {LinearInterp(static_cast<float>(i), table[i].L, x1, table[u].L, t),
            LinearInterp(static_cast<float>(i), table[i].a, x1, table[u].a, t),
            LinearInterp(static_cast<float>(i), table[i].b, x1, table[u].b, t)};
}

// Returns the angle in radians in 0..2π from the absolute arctangent and the signs of x and y. The
// origin gives 0, and the vertical axis gives π/2 or 3π/2.
float CoCo::Get2DPointAngle(float x, float y) {
    if (x == 0) {
        if (y == 0) return 0.0f;
        return y > 0 ? 1.5708f : 4.7124f;
    }
    float t = static_cast<float>(atan(fabs(y / x)));
    if (x > 0) return y >= 0 ? t : 6.2832f - t;
    return y >= 0 ? 3.1416f - t : 3.1416f + t;
}

// For example, a = -1 and b = 1 give chroma 1.414 and an angle of 3.1416 - 0.7854 = 2.356 radians,
// which is 135 degrees.
void CoCo::AbToChromaDegree(float a, float b, float* chroma, float* degree) {
    *chroma = static_cast<float>(sqrt(a * a + b * b));
    *degree = NormalizeDegree(Get2DPointAngle(a, b) * 57.29578f);
}

void CoCo::AbFromChromaDegree(float chroma, float degree, float* a, float* b) {
    AbFromChromaHue(chroma, degree, a, b);
}

void CoCo::AbFromChromaHue(float chroma, float hue, float* a, float* b) {
    // A negative or NaN chroma becomes 0.
    if (!(chroma > 0)) chroma = 0;
    float h = NormalizeDegree(hue);
    // 90 and 270 are handled apart because their tangent is unbounded.
    if (h == 90.0f) {
        *a = 0;
        *b = chroma;
        return;
    }
    if (h == 270.0f) {
        *a = 0;
        *b = -chroma;
        return;
    }
    // Finds |a| and |b| from the tangent, then sets the signs by quadrant. For example, chroma 10
    // at 135 degrees gives (-7.07, 7.07), and 180 degrees gives (-10, 0).
    float t = static_cast<float>(fabs(tan(h * 0.017453292f)));
    float va = static_cast<float>(chroma / sqrt(t * t + 1));
    float vb = t * va;
    if (h > 90 && h < 270) va = -va;
    if (h > 180 && h < 360) vb = -vb;
    *a = va;
    *b = vb;
}

float CoCo::NormalizeDegree(float degrees) {
    // Infinite or NaN input gives 0.
    if (!std::isfinite(degrees)) return 0.0f;
    // Far-off values would never reach the range by steps of 360.
    if (fabs(degrees) > 1.0e6f) degrees = static_cast<float>(fmod(degrees, 360.0));
    while (degrees >= 360) degrees -= 360;
    while (degrees < 0) degrees += 360;
    return degrees;
}

float CoCo::NormalizeDegreeDiff(float d) {
    // Folds once by 360, so the input is assumed to lie within ±540. For example, 270 gives -90
    // and -200 gives 160.
    if (fabs(d) <= 180) return d;
    return d < 0 ? d + 360 : d - 360;
}

void CoCo::SmoothFloatData(float* values, int n, int width) {
    if (width < 2 || n < 1 || !values) return;
    // The window of 2h + 1 values must fit in n. For example, n = 5 with width 6 gives h = 3,
    // which shrinks to 2; n = 2 with width 4 shrinks to h = 1, which still does not fit, so the
    // data stays unchanged.
    int h = width / 2;
    if (h > n - h - 1) {
        if (width < 4) return;
        while (h > n - h - 1) {
            --h;
            if (h <= 1 && h > n - h - 1) return;
        }
    }
    // The averages are written to a separate buffer so that each one reads the original values. If
    // allocation fails, the data stays unchanged.
    float* smoothed = new (std::nothrow) float[n];
    if (!smoothed) return;
    for (int m = 0; m < n; ++m) {
        // Near the ends the window shrinks to fit inside the data, so the first and last values
        // are kept. For example, with n = 5 and h = 2, m = 1 averages values 0..2.
        int hm = h;
        while (hm > m || hm > n - 1 - m) --hm;
        if (hm < 1) {
            smoothed[m] = values[m];
            continue;
        }
        float sum = 0;
        for (int i = m - hm; i <= m + hm; ++i) sum += values[i];
        smoothed[m] = sum / static_cast<float>(2 * hm + 1);
    }
    memcpy(values, smoothed, sizeof(float) * static_cast<size_t>(n));
    delete[] smoothed;
}

void CoCo::SmoothLabData(int n, int width, tagLAB* values) {
    if (n < 1 || !values) return;
    float* seq = new (std::nothrow) float[n];
    if (!seq) return;
    // Each channel is smoothed on its own as a separate float series.
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < n; ++i) seq[i] = c == 0 ? values[i].L : c == 1 ? values[i].a : values[i].b;
        SmoothFloatData(seq, n, width);
        for (int i = 0; i < n; ++i) (c == 0 ? values[i].L : c == 1 ? values[i].a : values[i].b) = seq[i];
    }
    delete[] seq;
}

// Works in place on a row-major n x n matrix. It returns 1, or 0 after an allocation failure or a
// pivot near 0, in which case the matrix may already be overwritten. Worked example: n = 1 with
// {4} becomes 3, the pivot is 4, and the result is 1 - 3/4 = 0.25.
int CoCo::InvertMatrix(int n, float* matrix) {
    if (n < 1 || !matrix) return 0;
    float* row = new (std::nothrow) float[n];
    if (!row) return 0;
    for (int i = 0; i < n; ++i) matrix[i * n + i] -= 1.0f;
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            row[j] = matrix[k * n + j];
            matrix[k * n + j] = 0;
        }
        matrix[k * n + k] = 1.0f;
        float pivot = row[k] + 1.0f;
        if (!(fabs(pivot) > 1e-10)) {
            delete[] row;
            return 0;
        }
        for (int i = 0; i < n; ++i) {
            float factor = matrix[i * n + k] / pivot;
            for (int j = 0; j < n; ++j) matrix[i * n + j] -= factor * row[j];
        }
    }
    delete[] row;
    return 1;
}

// The inverse of index = (i x n + j) x n + k. For example, n = 5 and index 37 give i = 1, j = 2
// and k = 2.
void CoCo::GetCubeAxesDexsFrom1DIndex(int index, int n, int* i, int* j, int* k) {
    int n2 = n * n;
    *i = index / n2;
    *j = (index - *i * n2) / n;
    *k = index % n;
}

int CoCo::DataNumToPlaneDim(long count) {
    if (count < 0) return 0;
    // The +0.1 absorbs a square root computed just below a whole number. Counts that are not
    // perfect squares give 0; for example, 49 gives 7 and 50 gives 0.
    int s = TruncToInt(sqrt(static_cast<double>(count)) + 0.1);
    return static_cast<long>(s) * s == count ? s : 0;
}

int CoCo::DataNumToCubeDim(long count) {
    if (count < 0) return 0;
    float root = static_cast<float>(pow(static_cast<double>(count), static_cast<double>(1.0f / 3.0f)));
    // The root is only approximate, so 0.1 is added before truncating and the result is checked by
    // cubing. For example, 125 gives 5 and 126 gives 0.
    int s = TruncToInt(root + 0.1);
    return static_cast<long>(s) * s * s == count ? s : 0;
}

int CoCo::SetIntDataToRange(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

int CoCo::TruncToInt(double v) {
    // NaN gives 0, and values beyond the int range saturate at INT_MAX or INT_MIN.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int CoCo::Rnd(double v) { return TruncToInt(v >= 0 ? v + 0.5 : v - 0.5); }

// ---------------------------------------------------------------------------
// Grid interpolation

void CoCo::TetrahedralInterp3DLab(int x, int y, int z, int step, int max, int count,
                                  const tagLAB* grid, float* out0, float* out1, float* out2) {
    const int v[3] = {x, y, z};
    int lo[3], hi[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        double t = static_cast<double>(v[a]) / step;
        int idx;
        double frac;
        // Inside the regular cells the index and fraction come from v / step. The last cell runs
        // from step x (count - 2) up to max, which may be shorter: with step 32, count 9 and max
        // 255, v = 250 gives index 7 and fraction 26/31 = 0.839.
        if (t <= count - 2) {
            idx = static_cast<int>(t);
            frac = t - idx;
        } else {
            idx = count - 2;
            frac = static_cast<double>(v[a] - step * (count - 2)) /
                   static_cast<double>(max - step * (count - 2));
        }
        idx = std::clamp(idx, 0, count - 1);
        lo[a] = idx;
        hi[a] = idx < count - 1 ? idx + 1 : idx;
        f[a] = frac;
    }
    // Axes ordered by fraction, largest first (stable on ties).
    int order[3] = {0, 1, 2};
    // Walks from the low corner and raises the axis with the largest fraction first, adding each
    // step's weighted difference. For example, fractions (0.2, 0.7, 0.5) step along y, then z,
    // then x.
    std::stable_sort(order, order + 3, [&](int p, int q) { return f[p] > f[q]; });
    auto point = [&](bool ux, bool uy, bool uz) -> const tagLAB& {
        int ix = ux ? hi[0] : lo[0], iy = uy ? hi[1] : lo[1], iz = uz ? hi[2] : lo[2];
        // The grid is x-major: entry (x x count + y) x count + z.
        return grid[(ix * count + iy) * count + iz];
    };
    bool up[3] = {false, false, false};
    const tagLAB* prev = &point(false, false, false);
    double sum[3] = {prev->L, prev->a, prev->b};
    for (int s = 0; s < 3; ++s) {
        up[order[s]] = true;
        const tagLAB* next = &point(up[0], up[1], up[2]);
        double w = f[order[s]];
        sum[0] += w * (static_cast<double>(next->L) - prev->L);
        sum[1] += w * (static_cast<double>(next->a) - prev->a);
        sum[2] += w * (static_cast<double>(next->b) - prev->b);
        prev = next;
    }
    *out0 = static_cast<float>(sum[0]);
    *out1 = static_cast<float>(sum[1]);
    *out2 = static_cast<float>(sum[2]);
}

void CoCo::ContribFromOnePoint(float weight, const tagLAB& point, double* sum) {
    sum[0] += weight * point.L;
    sum[1] += weight * point.a;
    sum[2] += weight * point.b;
}

void CoCo::LinearInterp2DLab(int a, int b, int max, int count, const tagLAB* grid,
                             float* out0, float* out1, float* out2) {
    int ia, ua, ib, ub;
    float fa, fb;
    // The bilinear weights of the four neighbours; a is the major grid index and b the minor.
    Position(count, static_cast<float>(max), static_cast<float>(a), &ia, &ua, &fa);
    Position(count, static_cast<float>(max), static_cast<float>(b), &ib, &ub, &fb);
    double sum[3] = {0, 0, 0};
    ContribFromOnePoint((1 - fa) * (1 - fb), grid[count * ia + ib], sum);
    ContribFromOnePoint((1 - fa) * fb, grid[count * ia + ub], sum);
    ContribFromOnePoint(fa * (1 - fb), grid[count * ua + ib], sum);
    ContribFromOnePoint(fa * fb, grid[count * ua + ub], sum);
    *out0 = static_cast<float>(sum[0]);
    *out1 = static_cast<float>(sum[1]);
    *out2 = static_cast<float>(sum[2]);
}

tagLAB CoCo::TrilinearInterp3DLab(int x, int y, int z, int max, int count, const tagLAB* grid) {
    int lo[3], hi[3];
    float f[3];
    const int v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a)
        Position(count, static_cast<float>(max), static_cast<float>(v[a]), &lo[a], &hi[a], &f[a]);
    double sum[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        float w = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            // Bit 2 of corner selects the upper x, bit 1 the upper y and bit 0 the upper z; the
            // eight weights sum to 1.
            bool upper = (corner >> (2 - a)) & 1;
            w *= upper ? f[a] : 1 - f[a];
            idx[a] = upper ? hi[a] : lo[a];
        }
        ContribFromOnePoint(w, grid[(idx[0] * count + idx[1]) * count + idx[2]], sum);
    }
    return {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])};
}

signed char CoCo::LinearInterpCharData(int count, int max, const signed char* row, int value) {
    int i, u;
    float f;
    Position(count, static_cast<float>(max), static_cast<float>(value), &i, &u, &f);
    // The result is truncated toward zero and then clamped to the signed char range.
    int r = TruncToInt(row[i] * (1 - f) + row[u] * f);
    return static_cast<signed char>(SetIntDataToRange(r, -128, 127));
}

// ---------------------------------------------------------------------------
// Patch-set expansions

namespace {
// Grey ramp of the measured CMY set, white to the darkest grid corner.
const int kGreyRamp[9] = {0, 39, 40, 41, 13, 42, 43, 44, 26};
// Single-ink ramps from the white, in ramp order.
const int kInkRamps[3][7] = {
    {0, 27, 28, 9, 29, 30, 18},  // cyan
    {0, 31, 32, 3, 33, 34, 6},   // magenta
    {0, 35, 36, 1, 37, 38, 2},   // yellow
};
}  // namespace

void CoCo::FillNeug3ModelWithTestData(int levels, int rampSteps, const tagCOLOR_VAL* xyz,
                                      tagCOLOR_VAL* primaries, tagCOLOR_VAL* ramps) {
    int primaryCount = levels * levels * levels;
    // At most 27 primaries and 7 ramp steps per ink are copied, so a larger rampSteps leaves the
    // rest of its ramp slots unset.
    for (int p = 0; p < primaryCount && p < 27; ++p) primaries[p] = xyz[p];
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < rampSteps && s < 7; ++s) ramps[c * rampSteps + s] = xyz[kInkRamps[c][s]];
}

int CoCo::GetCmy149From57Data(int count, const tagLAB* in57, tagLAB* out149) {
    // count must equal kCmyPatches; 57 input patches are read whatever it is.
    if (count != CoCoLayout::kCmyPatches || !in57 || !out149) return 0;
    tagCOLOR_VAL xyz[57];
    for (int p = 0; p < 57; ++p)
        NeugModel3::LabToXyz(in57[p].L, in57[p].a, in57[p].b, &xyz[p].X, &xyz[p].Y, &xyz[p].Z);
    tagCOLOR_VAL primaries[27];
    tagCOLOR_VAL ramps[21];
    FillNeug3ModelWithTestData(3, 7, xyz, primaries, ramps);

    NeugModel3* model = new (std::nothrow) NeugModel3;
    if (!model) return 0;
    unsigned char primaryLevels[3] = {0, 128, 255};
    unsigned char rampLevels[7] = {0, 42, 84, 128, 168, 210, 255};
    // A model that cannot be set up predicts nothing defined: the expansion
    // fails and the bin stays as it is.
    if (!model->SetupModel(3, 3, primaryLevels, 7, rampLevels, ramps, primaries)) {
        delete model;
        return 0;
    }
    // 125 grid points are predicted at these five levels per axis into out149[25i + 5j + k].
    const int gridLevels[5] = {0, 64, 128, 192, 255};
    float p = 1.0f / model->GetPower();
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                tagCOLOR_DC dc = {static_cast<unsigned char>(gridLevels[i]),
                                  static_cast<unsigned char>(gridLevels[j]),
                                  static_cast<unsigned char>(gridLevels[k])};
                tagLAB& out = out149[25 * i + 5 * j + k];
                model->DcToLab(dc, p, &out.L, &out.a, &out.b);
            }
    delete model;

    tagLAB grey[9];
    // A nine-point grey ramp spread over 0..255.
    for (int i = 0; i < 9; ++i) grey[i] = in57[kGreyRamp[i]];
    int o = CoCoLayout::kCmyGridPoints;
    // g = 1..15 gives levels 16..240; multiples of 4 (64, 128, 192) are skipped because the grid
    // already holds them, leaving 12 grey entries.
    for (int g = 1; g <= 15; ++g) {
        if (g % 4 == 0) continue;
        out149[o++] = LinearInterp1DLab(9, 255.0f, grey, static_cast<float>(16 * g));
    }
    // The last 12 measured patches are copied as they are, after the grey entries.
    for (int p57 = 45; p57 <= 56; ++p57) out149[o++] = in57[p57];
    return 1;
}

int CoCo::GetKcm81From49Data(int count, const tagLAB* in49, tagLAB* out81) {
    if (count != CoCoLayout::kKcmPatches || !in49 || !out81) return 0;
    // count must be a perfect square, or the expansion fails with 0.
    int side = DataNumToPlaneDim(count);
    if (side == 0) return 0;
    for (int ia = 0; ia < 9; ++ia)
        for (int ib = 0; ib < 9; ++ib) {
            // Nine steps of 32 per axis, with the last one clamped from 256 to 255.
            int a = std::min(32 * ia, 255), b = std::min(32 * ib, 255);
            tagLAB& out = out81[9 * ia + ib];
            LinearInterp2DLab(a, b, 255, side, in49, &out.L, &out.a, &out.b);
        }
    return 1;
}
