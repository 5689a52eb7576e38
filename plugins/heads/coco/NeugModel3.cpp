// NeugModel3.cpp - the printer model that predicts the CMY grid from the
// measured patches of the colour printhead.
#include "NeugModel3.h"

#include <math.h>

#include <algorithm>

// Shared by every model and by the static Lab conversions; SetWhiteXyz changes it for all of them.
float NeugModel3::mSystemWhiteX = 95.05f;
float NeugModel3::mSystemWhiteY = 100.0f;
float NeugModel3::mSystemWhiteZ = 108.91f;

namespace {
// One third is computed in float and then widened, so pow uses the float value of 1/3.
const double kOneThird = static_cast<double>(1.0f / 3.0f);

// 0 picks X, 1 picks Y, and any other value picks Z.
float Channel(const tagCOLOR_VAL& v, int ch) { return ch == 0 ? v.X : ch == 1 ? v.Y : v.Z; }
}  // namespace

NeugModel3::NeugModel3() = default;
NeugModel3::~NeugModel3() = default;

void NeugModel3::GetWhiteXyz(float* X, float* Y, float* Z) {
    *X = mSystemWhiteX;
    *Y = mSystemWhiteY;
    *Z = mSystemWhiteZ;
}

void NeugModel3::SetWhiteXyz(float X, float Y, float Z) {
    mSystemWhiteX = X;
    mSystemWhiteY = Y;
    mSystemWhiteZ = Z;
}

bool NeugModel3::SetupModel(int colorants, int levels, const unsigned char* primaryLevels,
                            int rampSteps, const unsigned char* rampLevels,
                            const tagCOLOR_VAL* ramps, const tagCOLOR_VAL* primaries) {
    if (colorants < 1 || levels < 2 || rampSteps < 2) return false;
    int primaryCount = static_cast<int>(pow(static_cast<double>(levels), colorants));
    // Caps the sizes to the fixed arrays: at most 3 colorants, 3 levels, 17 ramp steps and 27
    // primaries, which is levels to the power colorants (3 and 3 give 27).
    if (!(colorants < 4 && levels < 4 && rampSteps < 18 && primaryCount < 28)) return false;
    if (!primaryLevels || !rampLevels || !ramps || !primaries) return false;
    m_sb4Colorants = colorants;
    m_sb4Levels = levels;
    m_sb4RampSteps = rampSteps;
    for (int c = 0; c < colorants; ++c) m_abPrimaryLevels[c] = primaryLevels[c];
    for (int p = 0; p < primaryCount; ++p) m_aPrimaries[p] = primaries[p];
    for (int s = 0; s < rampSteps; ++s) m_abRampLevels[s] = rampLevels[s];
    // ramps is colorant-major: step s of colorant c is ramps[c * rampSteps + s].
    for (int c = 0; c < colorants; ++c)
        for (int s = 0; s < rampSteps; ++s) m_aRamps[c][s] = ramps[c * rampSteps + s];
    // The area curves are built here from the current power, so SetPowers must come before
    // SetupModel to change them.
    return ComputeAreaCoverage() != 0;
}

float NeugModel3::GetBestArea(float value, float paper, float solid, float p) {
    // Zero inputs map to 0 directly instead of going through pow.
    float P = paper == 0 ? 0.0f : static_cast<float>(pow(paper, p));
    float S = solid == 0 ? 0.0f : static_cast<float>(pow(solid, p));
    float V = value == 0 ? 0.0f : static_cast<float>(pow(value, p));
    // Equal paper and solid give area 0. With paper 80, solid 20, value 50 and p 0.5: (8.944 -
    // 7.071) / (8.944 - 4.472) = 0.419.
    if (S == P) return 0.0f;
    return (P - V) / (P - S);
}

int NeugModel3::ComputeAreaCoverage() {
    float xLevels[17];
    float area[17];
    float outLevels[256];
    for (int s = 0; s < m_sb4RampSteps; ++s) xLevels[s] = m_abRampLevels[s];
    // The last ramp point is forced to 255, so the spline's knots end at the top level.
    xLevels[m_sb4RampSteps - 1] = 255.0f;
    for (int i = 0; i < 256; ++i) outLevels[i] = static_cast<float>(i);
    // p is the reciprocal of the model's power.
    float p = 1.0f / m_fPower;
    for (int c = 0; c < m_sb4Colorants; ++c) {
        for (int ch = 0; ch < m_sb4Channels; ++ch) {
            float paper = Channel(m_aRamps[c][0], ch);
            float solid = Channel(m_aRamps[c][m_sb4RampSteps - 1], ch);
            for (int s = 0; s < m_sb4RampSteps; ++s)
                area[s] = GetBestArea(Channel(m_aRamps[c][s], ch), paper, solid, p);
            SmoothFloatData(area, m_sb4RampSteps, 3);
            // Zero end second derivatives are used, and output levels 0 to 255 make m_afArea a
            // lookup by ink level.
            if (!CubicSplineInterpD1(m_sb4RampSteps, 256, xLevels, area, 0, 0, outLevels,
                                     m_afArea[c][ch]))
                return 0;
        }
    }
    return 1;
}

int NeugModel3::CubicSplineInterpD1(int nIn, int nOut, const float* xIn, const float* yIn,
                                    float d2Start, float d2End, const float* xOut, float* yOut) {
    // Fewer than two knots or no outputs gives a 0 return; the scratch arrays are sized for the
    // larger count.
    if (nIn < 2 || nOut < 1) return 0;
    int n = std::max(nIn, nOut);
    float* c = new (std::nothrow) float[n];
    float* e = new (std::nothrow) float[n];
    if (!c || !e) {
        delete[] c;
        delete[] e;
        return 0;
    }
    Sp2(nIn, nOut, xIn, yIn, d2Start, d2End, xOut, yOut, c, e);
    delete[] c;
    delete[] e;
    return 1;
}

void NeugModel3::Sp2(int nIn, int nOut, const float* x, const float* y, float d2Start,
                     float d2End, const float* xOut, float* yOut, float* c, float* e) {
    // c holds the elimination factors, e the right-hand sides; the slopes m
    // overwrite e from the back.
    auto h = [&](int i) { return x[i + 1] - x[i]; };
    auto s = [&](int i) { return (y[i + 1] - y[i]) / h(i); };
    // Forward sweep of the tridiagonal system for the knot slopes, with d2Start and d2End entering
    // the first and last equations. Knot x values must be strictly increasing, because each
    // interval width is a divisor.
    c[0] = -0.5f;
    e[0] = 1.5f * s(0) - 0.25f * h(0) * d2Start;
    for (int i = 1; i <= nIn - 2; ++i) {
        float lambda = h(i - 1) / (h(i - 1) + h(i));
        float mu = 1 - lambda;
        float q = mu * c[i - 1] + 2;
        c[i] = -lambda / q;
        e[i] = (3 * (lambda * s(i) + mu * s(i - 1)) - mu * e[i - 1]) / q;
    }
    float* m = e;  // reuse: m[i] is written after e[i] is last read
    float next = (3 * s(nIn - 2) + 0.5f * h(nIn - 2) * d2End - e[nIn - 2]) / (2 + c[nIn - 2]);
    m[nIn - 1] = next;
    for (int i = nIn - 2; i >= 0; --i) m[i] = c[i] * m[i + 1] + e[i];
    for (int o = 0; o < nOut; ++o) {
        float xv = xOut[o];
        int k = 0;
        while (k + 2 < nIn && x[k + 1] < xv) ++k;
        float hk = x[k + 1] - x[k];
        float v = (x[k + 1] - xv) / hk;
        float u = (xv - x[k]) / hk;
        // Cubic Hermite form, with u and v the fractional distances from the left and right knots.
        yOut[o] = (3 - 2 * v) * v * v * y[k] + (3 - 2 * u) * u * u * y[k + 1] +
                  (1 - v) * v * v * hk * m[k] - (1 - u) * u * u * hk * m[k + 1];
    }
}

void NeugModel3::GetLowIndexFromDcLevels(tagCOLOR_DC dc, int* low) const {
    const unsigned char v[3] = {dc.c, dc.m, dc.y};
    for (int c = 0; c < m_sb4Colorants; ++c) {
        // Defaults to the top cell, so a value at or above the highest primary level uses the last
        // cell; otherwise the first cell whose upper level exceeds the value wins. With levels 0,
        // 128 and 255: 100 gives 0, while 200 and 255 give 1.
        low[c] = m_sb4Levels - 2;
        for (int i = 0; i <= m_sb4Levels - 2; ++i) {
            if (v[c] < m_abPrimaryLevels[i + 1]) {
                low[c] = i;
                break;
            }
        }
    }
}

void NeugModel3::GetCurrentDeltaCoverage(tagCOLOR_DC dc, const int* low) {
    const unsigned char v[3] = {dc.c, dc.m, dc.y};
    for (int c = 0; c < m_sb4Colorants; ++c) {
        for (int ch = 0; ch < m_sb4Channels; ++ch) {
            const float* A = m_afArea[c][ch];
            float a0 = A[m_abPrimaryLevels[low[c]]];
            float a1 = A[m_abPrimaryLevels[low[c] + 1]];
            float t;
            // A flat cell gives 0.5; otherwise t is the fraction of the cell's area range reached,
            // clamped to 0 to 1.
            if (a1 == a0) {
                t = 0.5f;
            } else {
                t = (A[v[c]] - a0) / (a1 - a0);
                t = std::clamp(t, 0.0f, 1.0f);
            }
            // DcToXyz reads these right after this call; they are per-call state held in the
            // object.
            m_afCoverage[c][ch] = t;
        }
    }
}

void NeugModel3::DcToXyz(tagCOLOR_DC dc, float p, float* X, float* Y, float* Z) {
    float out[3] = {0, 0, 0};
    // With no model set up, the result is 0, 0, 0.
    if (m_sb4Colorants > 0 && m_sb4Levels >= 2) {
        int low[3] = {0, 0, 0};
        GetLowIndexFromDcLevels(dc, low);
        GetCurrentDeltaCoverage(dc, low);
        // There are 2^colorants cell corners, and each weight is the product of t or 1 - t per
        // colorant.
        int corners = 1 << m_sb4Colorants;
        int L = m_sb4Levels;
        for (int ch = 0; ch < m_sb4Channels; ++ch) {
            float sum = 0;
            for (int corner = 0; corner < corners; ++corner) {
                float w = 1;
                int index = 0;
                for (int c = 0; c < m_sb4Colorants; ++c) {
                    bool upper = (corner >> (m_sb4Colorants - 1 - c)) & 1;
                    float t = m_afCoverage[c][ch];
                    w *= upper ? t : 1 - t;
                    // Base-L index with the first colorant most significant: L 3, low {1, 0, 1}
                    // and corner 101 in binary give (2 * 3 + 0) * 3 + 2 = 20.
                    index = index * L + low[c] + (upper ? 1 : 0);
                }
                float P = Channel(m_aPrimaries[index], ch);
                // Zero weights and zero primaries are skipped, which avoids calling pow on 0.
                if (w == 0 || P == 0) continue;
                sum += static_cast<float>(w * pow(P, p));
            }
            // The weighted sum is raised by m_fPower; the caller's p is the exponent applied to
            // each primary.
            out[ch] = sum != 0 ? static_cast<float>(pow(sum, m_fPower)) : 0.0f;
        }
    }
    *X = out[0];
    *Y = out[1];
    *Z = out[2];
}

void NeugModel3::DcToLab(tagCOLOR_DC dc, float p, float* L, float* a, float* b) {
    float X, Y, Z;
    DcToXyz(dc, p, &X, &Y, &Z);
    XyzToLab(X, Y, Z, L, a, b);
}

float NeugModel3::GetColorWhiteRatioFuncValue(float t) {
    // CIE f(t): cube root above 0.008856, linear segment below.
    if (t > 0.008856f) return static_cast<float>(pow(t, kOneThird));
    return 7.787f * t + 16.0f / 116.0f;
}

void NeugModel3::XyzToLab(float X, float Y, float Z, float* L, float* a, float* b) {
    float fx = GetColorWhiteRatioFuncValue(X / mSystemWhiteX);
    float fy = GetColorWhiteRatioFuncValue(Y / mSystemWhiteY);
    float fz = GetColorWhiteRatioFuncValue(Z / mSystemWhiteZ);
    *L = 116 * fy - 16;
    *a = 500 * (fx - fy);
    *b = 200 * (fy - fz);
}

float NeugModel3::CorrectForSpecialLab2Xyz(float yr, float value, float k, float c, float white) {
    const float e = 0.008856f;
    float xr = value / white;
    // Chooses per axis between the cube and the linear inverse of f, depending on which of yr and
    // the axis ratio fall below 0.008856; c / k is the a/500 or -b/200 offset in f space.
    if (yr > e && xr > e) return value;
    if (yr <= e && xr > e) {
        float s = c / k + 7.787f * yr + 16.0f / 116.0f;
        return static_cast<float>(pow(s, 3.0) * white);
    }
    if (yr <= e && xr <= e) return (c / k / 7.787f + yr) * white;
    float root = static_cast<float>(pow(yr, kOneThird));
    return (root + c / k - 16.0f / 116.0f) * white / 7.787f;
}

void NeugModel3::LabToXyz(float L, float a, float b, float* X, float* Y, float* Z) {
    const float Xw = mSystemWhiteX, Yw = mSystemWhiteY, Zw = mSystemWhiteZ;
    float fy = (L + 16) / 116;
    float y = static_cast<float>(pow(fy, 3.0) * Yw);
    float root = static_cast<float>(pow(y / Yw, kOneThird));
    float sx = root + a / 500;
    float sz = root - b / 200;
    float x = static_cast<float>(pow(sx, 3.0) * Xw);
    float z = static_cast<float>(pow(sz, 3.0) * Zw);
    // Dark colours take Y from the linear L relation, as L / 903.3 of the white Y.
    if (y / Yw <= 0.008856f) y = Yw / 903.3f * L;
    float yr = y / Yw;
    x = CorrectForSpecialLab2Xyz(yr, x, 500, a, Xw);
    z = CorrectForSpecialLab2Xyz(yr, z, 200, -b, Zw);
    *X = x < 0 ? 0 : x;
    *Y = y < 0 ? 0 : y;
    *Z = z < 0 ? 0 : z;
}
