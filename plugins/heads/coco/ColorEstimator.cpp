// ColorEstimator.cpp - carries the installed printhead's deviation from the
// nominal head over to the target colours, within limits per grid point.
#include "ColorEstimator.h"

#include <math.h>

#include <algorithm>

namespace {
// Length of the ink vector (255, 255, 255), about 441.673, so the distance ratio runs from 0 to 1.
const double kDiagonal = 441.673;
const double kRatioSpan = 0.30000000000000004;

double InkDistance(int c, int m, int y) {
    long sum = static_cast<long>(c) * c + static_cast<long>(m) * m + static_cast<long>(y) * y;
    return sqrt(static_cast<long double>(sum));
}
}  // namespace

ColorEstimator::ColorEstimator() = default;
ColorEstimator::~ColorEstimator() = default;

float ColorEstimator::GetMaxLRatio(int c, int m, int y) {
    // The lightness ratio limit grows from 1.2 with no ink to 1.5 with full ink.
    return static_cast<float>(1.2 + kRatioSpan * InkDistance(c, m, y) / kDiagonal);
}

float ColorEstimator::GetMaxChromaRatio(int c, int m, int y) {
    // The chroma ratio limit falls from 1.5 to 1.2 as the ink amount grows.
    return static_cast<float>(1.5 - kRatioSpan * InkDistance(c, m, y) / kDiagonal);
}

float ColorEstimator::GetMaxHueShiftDegrees(int c, int m, int y) {
    // The hue shift limit is 45 degrees at every grid point.
    return static_cast<float>(45 + 0 * InkDistance(c, m, y) / kDiagonal);
}

int ColorEstimator::EstimateColors(int patches, int neutrals, const float* reference,
                                   const float* measured, const float* target, float* out) {
    m_pReference = reinterpret_cast<const tagLAB*>(reference);
    m_pMeasured = reinterpret_cast<const tagLAB*>(measured);
    m_pTarget = reinterpret_cast<const tagLAB*>(target);
    m_pOut = reinterpret_cast<tagLAB*>(out);
    m_sb4Patches = patches;
    m_sb4Neutrals = neutrals;
    // The grid dimension comes from the non-neutral count; the loop still covers all patches,
    // neutrals included.
    m_sb4GridDim = DataNumToCubeDim(patches - neutrals);
    return DoEstimation();
}

int ColorEstimator::DoEstimation() {
    // With missing input, returns 1 without writing anything.
    if (!m_pReference || !m_pMeasured || !m_pTarget || !m_pOut || m_sb4Patches <= 0) return 1;
    int n = m_sb4GridDim;
    // Falls back to the truncated square root when the count is not a cube.
    if (n == 0) n = TruncToInt(sqrt(static_cast<double>(m_sb4Patches - m_sb4Neutrals)));
    if (n < 2) return 1;
    int step = 256 / (n - 1);
    for (int p = 0; p < m_sb4Patches; ++p) {
        // k runs fastest: p = i·n² + j·n + k.
        int i = p / (n * n), j = (p / n) % n, k = p % n;
        int c = SetIntDataToRange(step * i, 0, 255);
        int m = SetIntDataToRange(step * j, 0, 255);
        int y = SetIntDataToRange(step * k, 0, 255);
        float maxL = GetMaxLRatio(c, m, y);
        float maxC = GetMaxChromaRatio(c, m, y);
        float maxH = GetMaxHueShiftDegrees(c, m, y);
        const tagLAB& R = m_pReference[p];
        const tagLAB& T = m_pTarget[p];
        const tagLAB& M = m_pMeasured[p];
        float Cr, hr, Ct, ht, Cm, hm;
        AbToChromaDegree(R.a, R.b, &Cr, &hr);
        AbToChromaDegree(T.a, T.b, &Ct, &ht);
        AbToChromaDegree(M.a, M.b, &Cm, &hm);
        float hue;
        // The measured hue shift is used only when all three chromas exceed 0.5, and it is clamped
        // only when the reference chroma exceeds 5.
        if (Cr > 0.5f && Ct > 0.5f && Cm > 0.5f) {
            float s = NormalizeDegreeDiff(hm - hr);
            if (Cr > 5.0f) s = std::clamp(s, -maxH, maxH);
            hue = NormalizeDegree(ht + s);
        } else {
            hue = ht;
        }
        // The measured-to-reference chroma ratio is kept within [1/maxC, maxC]; e.g. maxC 1.5, Cm
        // 20, Cr 10 gives 2, cut to 1.5.
        float r = Cm / (Cr + 0.000001f);
        if (r > maxC) r = maxC;
        if (r < 1 / maxC) r = 1 / maxC;
        float chroma = r * Ct;
        tagLAB& out = m_pOut[p];
        AbFromChromaDegree(chroma, hue, &out.a, &out.b);
        // The lightness ratio is limited the same way by maxL and then scales the target L.
        float rL = M.L / (R.L + 0.000001f);
        if (rL > maxL) rL = maxL;
        if (rL < 1 / maxL) rL = 1 / maxL;
        out.L = rL * T.L;
    }
    return 1;
}
