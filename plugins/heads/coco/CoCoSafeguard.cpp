// CoCoSafeguard.cpp - limiting of the correction values before they become
// signed bytes: guards against each ink's typical change, quadratic fits along
// the grid lines and the grey diagonal, and the bounds of the light-to-full
// ink rows.
#include <math.h>

#include <algorithm>

#include "CoCo.h"

// Clamps and smooths the float correction values of a colour table before rounding them to signed
// bytes. SafeguardDeltaTable splits the values into a 375-value three-run part and, when present,
// a 230-value part of two 81-point runs plus 68 row values, and hands each part to
// SafeguardCmyOrKcmDeltaData. That pass zeroes the zero-ink faces, derives slope statistics along
// each run's own axis, caps every value against them, fits a quadratic along each grid line, then
// repeats the statistics and caps before fitting the grey diagonal or guarding and fitting the
// rows. SafeguardMode carries the grid shape that every helper indexes through.
struct CoCo::SafeguardMode {
    bool cmy;
    int n;          // grid count
    int runs;       // 3 (cyan, magenta, yellow) or 2 (light cyan, light magenta)
    int runLength;  // n^3 or n^2
    int points;     // grid points per run

    // Index within a run of the grid point whose own-axis index for run c is m
    // and whose other indices are 0.
    int PrimaryIndex(int c, int m) const {
        // In the 5x5x5 grid the strides 25, 5 and 1 step along the first, second and third index,
        // so run 1 at m=3 is point 15; in the 9x9 grid run 0 steps by 9 and run 1 by 1.
        if (cmy) return c == 0 ? 25 * m : c == 1 ? 5 * m : m;
        return c == 0 ? 9 * m : m;
    }
    // Own-axis index of grid point p for run c.
    int OwnAxis(int c, int p) const {
        if (cmy) {
            int i, j, k;
            CoCo::GetCubeAxesDexsFrom1DIndex(p, n, &i, &j, &k);
            return c == 0 ? i : c == 1 ? j : k;
        }
        return c == 0 ? p / n : p % n;
    }
};

namespace {
// Returns the magnitude with the sign of `sign`; a zero sign gives a positive result, since only
// values below zero count as negative.
float CopySign(float magnitude, float sign) { return sign < 0 ? -fabsf(magnitude) : fabsf(magnitude); }
}  // namespace

int CoCo::SafeguardDeltaTable(int count, float* values, signed char* out) {
    if (!values || !out) return 0;
    // With the safeguard off, all `count` values are only rounded and clamped to -128..127.
    if (!m_bSafeguard) {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<signed char>(SetIntDataToRange(Rnd(values[i]), -128, 127));
        return 1;
    }
    // The first 375 values always form the three-run part; any count other than 375 is taken to
    // carry 605-375=230 more values after it, and SafeguardCmyOrKcmDeltaData accepts that second
    // part only at exactly 230.
    if (!SafeguardCmyOrKcmDeltaData(CoCoLayout::kOneHeadValues, values, out)) return 0;
    if (count != CoCoLayout::kOneHeadValues &&
        !SafeguardCmyOrKcmDeltaData(CoCoLayout::kTwoHeadValues - CoCoLayout::kOneHeadValues,
                                    values + CoCoLayout::kOneHeadValues,
                                    out + CoCoLayout::kOneHeadValues))
        return 0;
    return 1;
}

// Zeroes every point whose own-axis index is 0 in its run, where that run's level is 0, so no
// correction is applied at zero ink.
void CoCo::CleanDeltaDataFaces(const SafeguardMode& mode, float* values) const {
    for (int c = 0; c < mode.runs; ++c)
        for (int p = 0; p < mode.points; ++p)
            if (mode.OwnAxis(c, p) == 0) values[c * mode.runLength + p] = 0;
}

// Slopes are change divided by level; points at level 0 get slope 0 and are left out of the sum,
// yet the mean still divides by `count`. For example, changes 6, 12 and 0 at levels 64, 128 and 0
// give a mean of 0.1875/3 = 0.0625.
void CoCo::GetDeltaDataStat(int count, const float* changes, const unsigned char* levels,
                            float* mean, float* median) {
    float slope[16];
    bool valid[16];
    float sum = 0;
    for (int m = 0; m < count; ++m) {
        valid[m] = levels[m] != 0;
        slope[m] = valid[m] ? changes[m] / static_cast<float>(levels[m]) : 0.0f;
        if (valid[m]) sum += slope[m];
    }
    *mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    int ties = 0;
    for (int m = 0; m < count; ++m)
        for (int o = 0; o < count; ++o)
            if (o != m && slope[o] == slope[m]) {
                ++ties;
                break;
            }
    int wanted = (count - ties + (ties > 0 ? 1 : 0)) / 2;
    *median = 0;
    // The median is the first valid slope that exactly `wanted` others exceed, so slopes 0.1, 0.2
    // and 0.3 give wanted 1 and median 0.2. If no slope matches, which ties can cause, the median
    // stays 0.
    for (int m = 0; m < count; ++m) {
        if (!valid[m]) continue;
        int greater = 0;
        for (int o = 0; o < count; ++o)
            if (o != m && slope[o] > slope[m]) ++greater;
        if (greater == wanted) {
            *median = slope[m];
            break;
        }
    }
}

void CoCo::FindDeltaDataPrimStatus(const SafeguardMode& mode, const float* values,
                                   const unsigned char* levels, float* mean, float* median) const {
    // Only the interior points m=1..n-2 on each run's own axis, with the other indices 0, are
    // sampled: 3 points for n=5 and 7 for n=9. The zero point and the end point at level 255 are
    // skipped.
    const int interior = mode.n - 2;
    for (int c = 0; c < mode.runs; ++c) {
        float changes[16];
        unsigned char lv[16];
        for (int m = 1; m <= interior; ++m) {
            changes[m - 1] = values[c * mode.runLength + mode.PrimaryIndex(c, m)];
            lv[m - 1] = levels[m];
        }
        GetDeltaDataStat(interior, changes, lv, &mean[c], &median[c]);
    }
}

void CoCo::DetermineChannelDifferenceFactors(const SafeguardMode& mode, const float* mean,
                                             float* factor) const {
    // The difference between two runs' mean slopes is capped at twice m_fSlopeCap. A factor is
    // m_fFactorNumerator divided by that difference, never above 1, and exactly 1 when the
    // difference is 0. A run far from the others therefore gets a smaller factor, which scales
    // both its byte cap and its slope cap in GuardPass.
    const float cap = 2 * m_fSlopeCap;
    auto diff = [&](int a, int b) { return std::min(fabsf(mean[a] - mean[b]), cap); };
    auto fromMax = [&](float d) {
        float f = d > 0 ? m_fFactorNumerator / d : 1.0f;
        return f > 1 ? 1.0f : f;
    };
    if (mode.cmy) {
        float d01 = diff(0, 1), d12 = diff(1, 2), d20 = diff(2, 0);
        factor[0] = fromMax(std::max(d01, d20));
        factor[1] = fromMax(std::max(d12, d01));
        factor[2] = fromMax(std::max(d12, d20));
    } else {
        factor[0] = factor[1] = fromMax(diff(0, 1));
    }
}

void CoCo::GlobalGuardOne(float absCap, float slopeCap, int level, float signRef, float slopeRef,
                          float* value) const {
    float v = *value;
    // At level 0 there is no slope, so only the absolute cap applies.
    if (level != 0) {
        float lv = static_cast<float>(level);
        float r = v / lv;
        // A slope with the same sign as the mean (or a zero mean) is pulled to within
        // m_fSlopeTolerance of the median. With level 64, value 32, median 0.3 and tolerance 0.1,
        // r goes from 0.5 to 0.4 and the value to 25.6. A slope of the opposite sign is only
        // limited in size.
        if (r * signRef >= 0) {
            if (fabsf(r - slopeRef) > m_fSlopeTolerance) {
                r = r > slopeRef ? slopeRef + m_fSlopeTolerance : slopeRef - m_fSlopeTolerance;
                v = lv * r;
            }
        } else if (fabsf(r) > m_fOppositeSlopeLimit) {
            r = CopySign(m_fOppositeSlopeLimit, r);
            v = lv * r;
        }
        // The slope cap and then the absolute cap act after the tolerance step, so the tighter of
        // the two wins.
        if (fabsf(r) > slopeCap) v = CopySign(lv * slopeCap, v);
    }
    if (fabsf(v) > absCap) v = CopySign(absCap, v);
    *value = v;
}

void CoCo::GuardPass(const SafeguardMode& mode, float* values, const unsigned char* levels,
                     const float* factor, const float* mean, const float* median) const {
    for (int p = 0; p < mode.points; ++p)
        for (int c = 0; c < mode.runs; ++c)
            GlobalGuardOne(factor[c] * m_bByteLimit, factor[c] * m_fSlopeCap,
                           levels[mode.OwnAxis(c, p)], mean[c], median[c],
                           &values[c * mode.runLength + p]);
}

// Solves the 3x3 normal equations by Gaussian elimination and gives c0, c1 and c2 of c0 + c1 x +
// c2 x^2. A zero pivot is swapped with a lower row; if no nonzero pivot exists, all coefficients
// are 0.
void CoCo::ComputeCurveCoefficients(const float* sums, float* coefficients) {
    // sums: x^0..x^4 (0..4), then y, y x, y x^2 (5..7).
    double m[3][4] = {
        {sums[0], sums[1], sums[2], sums[5]},
        {sums[1], sums[2], sums[3], sums[6]},
        {sums[2], sums[3], sums[4], sums[7]},
    };
    for (int col = 0; col < 3; ++col) {
        if (m[col][col] == 0) {
            for (int r = col + 1; r < 3; ++r)
                if (m[r][col] != 0) {
                    for (int k = 0; k < 4; ++k) std::swap(m[col][k], m[r][k]);
                    break;
                }
        }
        if (m[col][col] == 0) {
            coefficients[0] = coefficients[1] = coefficients[2] = 0;
            return;
        }
        for (int r = col + 1; r < 3; ++r) {
            double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[r][k] -= f * m[col][k];
        }
    }
    double c[3];
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int k = r + 1; k < 3; ++k) v -= m[r][k] * c[k];
        c[r] = v / m[r][r];
    }
    for (int r = 0; r < 3; ++r) coefficients[r] = static_cast<float>(c[r]);
}

void CoCo::FitCurve(int n, const float* x, const float* y, float* coefficients) {
    float sums[8] = {};
    for (int i = 0; i < n; ++i) {
        for (int p = 0; p <= 4; ++p) sums[p] += static_cast<float>(pow(x[i], p));
        for (int p = 0; p <= 2; ++p) sums[5 + p] += static_cast<float>(y[i] * pow(x[i], p));
    }
    ComputeCurveCoefficients(sums, coefficients);
}

float CoCo::GetFittedValue(const float* coefficients, float x) {
    double xv = x;
    return static_cast<float>(coefficients[0] + coefficients[1] * xv + coefficients[2] * xv * xv);
}

int CoCo::FitGridLine(int start, int offset, int stride, int n, float* run,
                      const unsigned char* levels, float* line, int /*coefficientCount*/,
                      float* coefficients) {
    // Lines shorter than 1 point, or longer than the 17-entry buffers, are left unchanged and
    // reported as fitted.
    if (n < 1 || n > 17) return 1;
    float x[17] = {};
    for (int m = 0; m < n; ++m) {
        line[m] = run[start + offset + m * stride];
        x[m] = levels[m];
    }
    FitCurve(n, x, line, coefficients);
    for (int m = 0; m < n; ++m) {
        float v = GetFittedValue(coefficients, x[m]);
        // An end value beyond m_bByteLimit fails the fit, so the caller can fall back to
        // FixUsingTwoEndValues with these coefficients. A failure at the last point comes after
        // points 0..n-2 were already overwritten.
        if ((m == 0 || m == n - 1) && fabsf(v) > m_bByteLimit) return 0;
        run[start + offset + m * stride] = v;
    }
    return 1;
}

int CoCo::FixUsingTwoEndValues(int start, int offset, int stride, int n, float* run,
                               const unsigned char* levels, float* line,
                               int /*coefficientCount*/, float* coefficients) {
    if (n < 3 || n > 17) return 1;
    const float limit = m_bByteLimit;
    // Starts from the coefficients of the failed FitGridLine that the caller leaves in
    // `coefficients`. The fitted ends are clipped to ±m_bByteLimit, and the end of larger
    // magnitude supplies the dominant value E.
    for (int i = 0; i < n; ++i) line[i] = GetFittedValue(coefficients, levels[i]);
    auto limited = [&](float v) { return fabsf(v) > limit ? (v < 0 ? -limit : limit) : v; };
    const float F = limited(line[0]);
    const float Z = limited(line[n - 1]);
    const bool firstDominant = fabsf(F) > fabsf(Z);
    const float E = firstDominant ? F : Z;
    const int e = firstDominant ? 0 : n - 1;

    auto opposed = [&](int i) {
        return (line[i] < 0 && (F > 0 || Z > 0)) || (line[i] > 0 && (F < 0 || Z < 0));
    };
    // Searching from the dominant end, p is the first fitted point whose sign opposes either end's
    // sign. If there is none, or it is an end point, the run is left untouched.
    int p = -1;
    if (firstDominant) {
        for (int i = 0; i < n && p < 0; ++i)
            if (opposed(i)) p = i;
    } else {
        for (int i = n - 1; i >= 0 && p < 0; --i)
            if (opposed(i)) p = i;
    }
    if (p <= 0 || p >= n - 1) return 1;
    // The pivot q lies no nearer the dominant end than the middle, n/2; for n=5, dominant first
    // end and p=1, q is 2.
    const int q = firstDominant ? std::max(p, n / 2) : std::min(p, n / 2);

    // The pivot value t is E spread over n-1 steps, limited to m_fSlopeCap times the pivot level;
    // E=40 with n=5 gives t=10.
    double t = static_cast<double>(E) / (n - 1);
    double lq = levels[q];
    if (lq != 0 && fabs(t / lq) > m_fSlopeCap) t = (t < 0 ? -1.0 : 1.0) * m_fSlopeCap * lq;
    double span = static_cast<double>(levels[e]) - lq;
    // a makes the parabola t + a(l-lq)^2 reach about E at the dominant end; the 0.0001 keeps the
    // divisor from being zero.
    double a = (E - t) / (span * span + 0.0001);
    for (int i = 0; i < n; ++i) {
        double li = levels[i];
        double v;
        // The dominant side of the pivot gets the parabola with its vertex at q, and the other
        // side a straight line from t at q to the other clipped end.
        if (firstDominant) {
            if (i < q) v = t + a * (li - lq) * (li - lq);
            else v = t + (Z - t) * (li - lq) / (static_cast<double>(levels[n - 1]) - lq);
        } else {
            if (i <= q) v = F + (t - F) * (li - levels[0]) / (lq - levels[0]);
            else v = t + a * (li - lq) * (li - lq);
        }
        run[start + offset + i * stride] = static_cast<float>(v);
    }
    return 1;
}

void CoCo::GlobalGuardOneCrossTalk(int limit, float slopeCap, int level, float* value) const {
    float v = *value;
    // A value beyond the limit keeps its sign at the limit, while a negative value within the
    // limit becomes 0. The slope cap against `level` applies after that.
    if (fabsf(v) > static_cast<float>(limit)) v = CopySign(static_cast<float>(limit), v);
    else if (v < 0) v = 0;
    if (level != 0 && fabsf(v / static_cast<float>(level)) > slopeCap)
        v = CopySign(slopeCap * static_cast<float>(level), v);
    *value = v;
}

void CoCo::GlobalGuardCrossTalks(int limit, float slopeCap, int count, const int* rowLevels,
                                 float* values) const {
    for (int i = 0; i < count; ++i) {
        // The 68 values are four rows of 17. The first two rows use half the row level; the last
        // two raise it by half of 256 minus the position's level, clamped to 255. For example,
        // i=40 is position 6 of row 2: 96 + (256-96)/2 = 176.
        int lv = rowLevels[i % 17];
        int level = i < 34 ? lv / 2 : SetIntDataToRange(lv + (256 - 16 * (i % 17)) / 2, 0, 255);
        GlobalGuardOneCrossTalk(limit, slopeCap, level, &values[i]);
    }
}

int CoCo::SafeguardCmyOrKcmDeltaData(int count, float* values, signed char* out) {
    if (!values || !out) return 0;
    SafeguardMode mode;
    // Only a count of 375 selects the three-run 5x5x5 mode. Otherwise the two-run 9x9 mode needs
    // exactly 230 values: 2 x 81 grid values and 68 row values.
    mode.cmy = count == CoCoLayout::kOneHeadValues;
    mode.n = mode.cmy ? 5 : 9;
    mode.runs = mode.cmy ? 3 : 2;
    mode.runLength = mode.cmy ? 125 : 81;
    mode.points = mode.runLength;
    if (!mode.cmy && count != 230) return 0;

    unsigned char levels[17];
    for (int m = 0; m < mode.n; ++m)
        levels[m] = static_cast<unsigned char>(SetIntDataToRange(m * (256 / (mode.n - 1)), 0, 255));
    float mean[3] = {}, median[3] = {}, factor[3] = {1, 1, 1};
    float line[17], coefficients[3];

    CleanDeltaDataFaces(mode, values);
    FindDeltaDataPrimStatus(mode, values, levels, mean, median);
    DetermineChannelDifferenceFactors(mode, mean, factor);
    GuardPass(mode, values, levels, factor, mean, median);

    // When the fit's end overshoots the byte limit, the two-end repair reshapes the line instead.
    auto fit = [&](int start, int offset, int stride) {
        if (!FitGridLine(start, offset, stride, mode.n, values, levels, line, 3, coefficients))
            FixUsingTwoEndValues(start, offset, stride, mode.n, values, levels, line, 3,
                                 coefficients);
    };
    // Each run is fitted along its own axis: run 2 (offset 250) with stride 1, run 1 with stride 5
    // and run 0 with stride 25, covering 25 lines per run.
    if (mode.cmy) {
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) fit(250, 25 * i + 5 * j, 1);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 5; ++k) fit(125, 25 * i + k, 5);
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) fit(0, 5 * j + k, 25);
    } else {
        for (int i = 0; i < 9; ++i) fit(81, 9 * i, 1);
        for (int j = 0; j < 9; ++j) fit(0, j, 9);
    }

    // The fits changed the primary-axis values, so the statistics, factors and caps are computed
    // again. The zero faces are cleared again because fitting may have set them.
    FindDeltaDataPrimStatus(mode, values, levels, mean, median);
    DetermineChannelDifferenceFactors(mode, mean, factor);
    GuardPass(mode, values, levels, factor, mean, median);
    CleanDeltaDataFaces(mode, values);

    if (mode.cmy) {
        float x[5], y[5];
        for (int m = 0; m < 5; ++m) x[m] = levels[m];
        for (int c = 0; c < 3; ++c) {
            float* run = values + 125 * c;
            // Index 31m = 25m + 5m + m is the grey-diagonal point (m, m, m). Its fit replaces
            // points 1..4, while point 0 keeps the 0 set by the face clearing.
            for (int m = 0; m < 5; ++m) y[m] = run[31 * m];
            FitCurve(5, x, y, coefficients);
            for (int m = 1; m < 5; ++m) run[31 * m] = GetFittedValue(coefficients, x[m]);
        }
    } else {
        int rowLevels[17];
        float rx[17];
        for (int m = 0; m < 17; ++m) {
            rowLevels[m] = std::min(16 * m, 255);
            rx[m] = static_cast<float>(rowLevels[m]);
        }
        float* rows = values + 162;
        GlobalGuardCrossTalks(TruncToInt(factor[0] * m_bByteLimit), factor[0] * m_fRowSlopeCap, 68,
                              rowLevels, rows);
        for (int r = 0; r < 4; ++r) {
            float* row = rows + 17 * r;
            FitCurve(17, rx, row, coefficients);
            // Each row is forced to 0 at level 0 and takes the quadratic's values at the other 16
            // levels.
            row[0] = 0;
            for (int m = 1; m < 17; ++m) row[m] = GetFittedValue(coefficients, rx[m]);
        }
        // The gap between the last values of rows 0 and 1, in units of m_bByteLimit and capped at
        // twice m_fRowSlopeCap, gives a second factor of the same form. The rows are then guarded
        // again with that factor.
        float q = fabsf((rows[16] - rows[17 + 16]) / static_cast<float>(m_bByteLimit));
        q = std::min(q, 2 * m_fRowSlopeCap);
        float f = 1;
        if (q > 0) f = std::min(m_fFactorNumerator / q, 1.0f);
        GlobalGuardCrossTalks(TruncToInt(f * m_bByteLimit), f * m_fRowSlopeCap, 68, rowLevels,
                              rows);
    }

    // All `count` values, including any left untouched, are rounded and clamped to the signed byte
    // range.
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<signed char>(SetIntDataToRange(Rnd(values[i]), -128, 127));
    return 1;
}
