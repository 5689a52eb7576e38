// ColorCorrector.cpp - delta computation by model and the neutral (grey axis)
// correction.
#include "ColorCorrector.h"

#include <math.h>

#include <algorithm>

namespace {
// The four grey levels of the near-neutral patches used by ComputeNeutralSensitivity.
const int mMonitorNeutralSensCmy[4] = {32, 96, 160, 224};
// Divisor for each level in ComputeNeutralSensitivity: the Lab difference at level g is divided by
// entry g, e.g. by -6 at level 32.
const float mMonitorNeutralSensCmyChanges[4] = {-6.0f, -8.0f, -12.0f, -16.0f};

int Clamp255(int v) { return CoCo::SetIntDataToRange(v, 0, 255); }

// A grid level moved by a rounded delta, kept to 0..255. The delta comes from
// the table's sensitivity rows and can be as large as a float gets (its
// rounding saturates at the int limits), so the sum is taken wider than int.
int MovedLevel(int level, float delta) {
    // Example: level 240 with a delta of 30.4 gives 270, kept to 255; a delta of -300 gives -60,
    // kept to 0.
    const long long v = static_cast<long long>(level) + CoCo::Rnd(delta);
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// 0 picks L, 1 picks a, and any other value picks b.
float Component(const tagLAB& v, int c) { return c == 0 ? v.L : c == 1 ? v.a : v.b; }

tagLAB Interp17(const tagLAB* ramp, int level) {
    // Treats the ramp as 17 evenly spaced points over 0..255 and reads it at the given level.
    return CoCo::LinearInterp1DLab(17, 255.0f, ramp, static_cast<float>(level));
}

// Linear step between two Lab values over a span, at an offset into it.
tagLAB Between(const tagLAB& from, const tagLAB& to, int span, int at) {
    // Treats the pair as a two-point ramp over 0..span, so at = 0 gives from and at = span gives
    // to.
    tagLAB pair[2] = {from, to};
    return CoCo::LinearInterp1DLab(2, static_cast<float>(span), pair, static_cast<float>(at));
}
}  // namespace

ColorCorrector::ColorCorrector() = default;
ColorCorrector::~ColorCorrector() = default;

int ColorCorrector::GetMemory() { return 1; }
void ColorCorrector::ReleaseMemory() {}

// For each grid point p, finds the target colour nearest to its estimated colour. The Lab
// difference that is left is turned into ink changes through the table's sensitivity rows and
// written as N-long runs per ink: three runs for CMY, two for Kcm.
int ColorCorrector::ComputeDeltaValuesByModel(bool kcm, int n, const unsigned char* table,
                                              const tagLAB* target, const tagLAB* estimated,
                                              float* out) {
    if (n < 2 || !table || !target || !estimated || !out) return 0;
    // The grid has n³ points for CMY and n² for Kcm.
    const int N = kcm ? n * n : n * n * n;
    // Example: n = 5 gives step 64 and levels 0, 64, 128, 192, 256; Clamp255 keeps the last one to
    // 255.
    const int step = 256 / (n - 1);
    const unsigned char* sens = table + (kcm ? CoCoLayout::kKcmSensitivity : CoCoLayout::kCmySensitivity);
    const int rows = kcm ? 2 : 3;
    // The first six int16 of the sensitivity block divide the six difference terms, one divisor
    // per term.
    float divisor[6];
    for (int k = 0; k < 6; ++k) divisor[k] = CoCoReadInt16(sens + 2 * k);
    // The level maps for C, M and Y are three 256-entry maps stored one after another from
    // kLevelMaps.
    const unsigned char* mapC = table + CoCoLayout::kLevelMaps;
    const unsigned char* mapM = mapC + 256;
    const unsigned char* mapY = mapC + 512;

    for (int p = 0; p < N; ++p) {
        const tagLAB& E = estimated[p];
        int i, j, k;
        GetCubeAxesDexsFrom1DIndex(p, n, &i, &j, &k);
        int ia = Clamp255(step * i), ja = Clamp255(step * j), ka = Clamp255(step * k);

        auto dist2 = [&](const tagLAB& t) {
            float dL = E.L - t.L, da = E.a - t.a, db = E.b - t.b;
            return dL * dL + da * da + db * db;
        };
        // The search starts at p itself, so ties keep p; a later index replaces it only on a
        // strictly smaller distance.
        int q = p;
        float best = dist2(target[p]);
        for (int c = 0; c < N; ++c) {
            float d2 = dist2(target[c]);
            if (d2 < best) {
                best = d2;
                q = c;
            }
        }
        tagLAB d = LabSub(E, target[q]);
        // The terms are the three Lab differences and their pairwise products, in the same order
        // as the divisors.
        const float f[6] = {d.L, d.a, d.b, d.L * d.a, d.L * d.b, d.a * d.b};
        float s[3] = {0, 0, 0};
        for (int c = 0; c < rows; ++c) {
            // Rows start after the 12 divisor bytes. Each row is six int16 (12 bytes), with 3 rows
            // per point for CMY and 2 for Kcm; e.g. CMY q = 2, c = 1 starts at byte 12 + 12 × 7 =
            // 96.
            const unsigned char* row = sens + 12 + 12 * (rows * q + c);
            for (int t = 0; t < 6; ++t) {
                // A zero divisor in the table contributes nothing rather than
                // an infinity.
                if (divisor[t] == 0) continue;
                s[c] += (static_cast<float>(CoCoReadInt16(row + 2 * t)) / divisor[t]) * f[t];
            }
        }
        int iq, jq, kq;
        GetCubeAxesDexsFrom1DIndex(q, n, &iq, &jq, &kq);
        int iqa = Clamp255(step * iq), jqa = Clamp255(step * jq), kqa = Clamp255(step * kq);
        if (!kcm) {
            // The nearest target's levels are moved by the sensitivity sums. The change written is
            // the map at the point's own level minus the map at the moved level.
            int c2 = MovedLevel(iqa, s[0]);
            int m2 = MovedLevel(jqa, s[1]);
            int y2 = MovedLevel(kqa, s[2]);
            out[p] = static_cast<float>(mapC[ia] - mapC[c2]);
            out[N + p] = static_cast<float>(mapM[ja] - mapM[m2]);
            out[2 * N + p] = static_cast<float>(mapY[ka] - mapY[y2]);
        } else {
            // Kcm gives only two runs, from the j and k axes: the level offset to the nearest
            // target plus the sum, negated.
            out[p] = -(static_cast<float>(jqa - ja) + s[0]);
            out[N + p] = -(static_cast<float>(kqa - ka) + s[1]);
        }
    }
    return 1;
}

int ColorCorrector::MoveNeutralDataToNeutralBuf(int n, int neutrals, int binGrid,
                                                const tagLAB* patches, tagLAB* ramp) {
    // Grid diagonal and neutral patches together must fit the 41-entry copy buffer. The patches
    // array holds the n³ grid points first, then the neutrals.
    if (n < 2 || neutrals < 0 || neutrals + n > 41 || !patches || !ramp) return 0;
    tagLAB neutralCopy[41];
    const int grid = n * n * n;
    for (int t = 0; t < neutrals; ++t) neutralCopy[t] = patches[grid + t];
    // Every every-th ramp slot takes the next diagonal patch and the slots between take neutrals;
    // e.g. binGrid 17 with n 5 gives every = 4.
    int every = (binGrid - 1) / (n - 1);
    if (every < 1) every = 1;
    int g = 0, next = 0;
    for (int t = 0; t < neutrals + n; ++t) {
        if (t % every == 0 && g < n) {
            // Index g(n² + n + 1) is the grid point at level g on all three axes, i.e. on the grey
            // diagonal.
            ramp[t] = patches[g * (n * n + n + 1)];
            ++g;
        } else if (next < neutrals) {
            ramp[t] = neutralCopy[next++];
        } else {
            // Slots left over once the neutrals run out repeat the last diagonal patch.
            ramp[t] = patches[(n - 1) * (n * n + n + 1)];
        }
    }
    return 1;
}

int ColorCorrector::ComputePrimSensitivity(int count, int n, const tagLAB* grid,
                                           tagLAB (*out)[17]) {
    // The fixed arrays allow only 17 output steps and at most 17 grid levels.
    if (count != 17 || n < 2 || n > 17 || !grid) return 0;
    tagLAB ramp[3][17];
    for (int i = 0; i < n; ++i) {
        // Ramp r walks one axis while the others stay at 0, with strides n², n and 1.
        ramp[0][i] = grid[i * n * n];
        ramp[1][i] = grid[i * n];
        ramp[2][i] = grid[i];
    }
    // With count 17 the step is 16, so entry t is the Lab change per ink unit between levels
    // 16(t−1) and 16t, the top one kept to 255. Entry 0 is zero.
    const int step = 256 / (count - 1);
    const float inv = 1.0f / static_cast<float>(step);
    for (int r = 0; r < 3; ++r) {
        out[r][0] = {0, 0, 0};
        for (int t = 1; t < count; ++t) {
            tagLAB hi = LinearInterp1DLab(n, 255.0f, ramp[r], static_cast<float>(Clamp255(16 * t)));
            tagLAB lo = LinearInterp1DLab(n, 255.0f, ramp[r], static_cast<float>(Clamp255(16 * (t - 1))));
            out[r][t] = LabMul(LabSub(hi, lo), inv);
        }
    }
    return 1;
}

int ColorCorrector::ComputeNeutralSensitivity(int count, const tagLAB* ramp, int levels,
                                              const tagLAB* nearNeutrals, tagLAB (*prim)[17],
                                              tagLAB (*out)[17]) {
    // Expects 4 near-neutral levels with 3 patches each, found at index 3g + r.
    if (count != 17 || levels != 4 || !ramp || !nearNeutrals) return 0;
    for (int r = 0; r < 3; ++r) {
        tagLAB S[4];
        for (int g = 0; g < 4; ++g)
            S[g] = LabMul(LabSub(nearNeutrals[3 * g + r], Interp17(ramp, mMonitorNeutralSensCmy[g])),
                          1.0f / mMonitorNeutralSensCmyChanges[g]);
        // The end points keep the primary sensitivity; steps 1..15 are blended from the primary
        // and neutral values.
        out[r][0] = prim[r][0];
        out[r][16] = prim[r][16];
        for (int t = 1; t <= 15; ++t) {
            int v = Clamp255(16 * t);
            if (v < 32) {
                out[r][t] = Between(prim[r][0], S[0], 32, v);
            } else if (v < 224) {
                int g = 0;
                while (g < 2 && v >= mMonitorNeutralSensCmy[g + 1]) ++g;
                int span = mMonitorNeutralSensCmy[g + 1] - mMonitorNeutralSensCmy[g];
                out[r][t] = Between(S[g], S[g + 1], span, v - mMonitorNeutralSensCmy[g]);
            } else {
                // Above 224 the last neutral value is blended into prim[r][16] over the 31 units
                // up to 255.
                out[r][t] = Between(S[3], prim[r][16], 31, v - 224);
            }
        }
    }
    return 1;
}

void ColorCorrector::GetWeightedSens(int count, float w, tagLAB (*a)[17], tagLAB (*b)[17],
                                     tagLAB (*out)[17]) {
    // a is weighted by w and b by 1 − w. Both inputs are read before their entry is written, so
    // out may be a or b.
    for (int r = 0; r < 3; ++r)
        for (int t = 0; t < count; ++t) {
            tagLAB va = a[r][t], vb = b[r][t];
            out[r][t] = {(1 - w) * vb.L + w * va.L, (1 - w) * vb.a + w * va.a,
                         (1 - w) * vb.b + w * va.b};
        }
}

// Builds a 3×3 sensitivity matrix per level and solves it for the grey ramp's
// estimated-minus-target error. Returns the negated ink changes at n diagonal levels.
int ColorCorrector::CorrectNeutralColors(int /*rampCount*/, int n, tagLAB* out) {
    if (!m_pTarget || !m_pEstimated || !out || n < 2) return 0;
    const int binGrid = m_sb4BinGridCount;
    int w = 3;
    // The smoothing width is 3 up to 11 bin grid points, above that an odd number near a third;
    // e.g. 17: 17/3 = 5, &~1 gives 4, +1 gives 5.
    if (binGrid > 11) w = ((binGrid / 3) & ~1) + 1;

    tagLAB P[3][17], Q[3][17], Nt[3][17], Ne[3][17], S[3][17];
    if (!ComputePrimSensitivity(17, n, m_pTarget, P)) return 0;
    if (!ComputePrimSensitivity(17, n, m_pEstimated, Q)) return 0;
    // P becomes the average of the target and estimated primaries and gives the end values of both
    // neutral sensitivities.
    GetWeightedSens(17, 0.5f, P, Q, P);
    if (!ComputeNeutralSensitivity(17, m_aTargetRamp, 4, m_aTargetRamp + 17, P, Nt)) return 0;
    if (!ComputeNeutralSensitivity(17, m_aEstimatedRamp, 4, m_aEstimatedRamp + 17, P, Ne)) return 0;
    GetWeightedSens(17, 0.5f, Nt, Ne, S);
    // The final sensitivity is half neutral (itself a target/estimate average) and half primary.
    GetWeightedSens(17, 0.5f, S, P, S);
    for (int r = 0; r < 3; ++r) SmoothLabData(17, w, S[r]);

    float e[3][17];
    for (int t = 0; t <= 16; ++t) {
        int level = Clamp255(16 * t);
        tagLAB d = LabSub(Interp17(m_aEstimatedRamp, level), Interp17(m_aTargetRamp, level));
        e[0][t] = d.L;
        e[1][t] = d.a;
        e[2][t] = d.b;
    }
    for (int c = 0; c < 3; ++c) SmoothFloatData(e[c], 17, w);

    float x[3][17] = {};
    for (int t = 1; t <= 15; ++t) {
        // Column r of A holds ink r's Lab sensitivity, so solving A·x = e through the inverse
        // gives each ink's change.
        float A[9];
        int level = Clamp255(16 * t);
        for (int r = 0; r < 3; ++r) {
            tagLAB col = Interp17(S[r], level);
            A[0 * 3 + r] = col.L;
            A[1 * 3 + r] = col.a;
            A[2 * 3 + r] = col.b;
        }
        // A singular matrix leaves that level's changes at zero. Levels 0 and 16 are never solved
        // and also stay zero.
        if (!InvertMatrix(3, A)) continue;
        for (int r = 0; r < 3; ++r) {
            float sum = 0;
            for (int c = 0; c < 3; ++c) sum += A[r * 3 + c] * e[c][t];
            x[r][t] = sum;
        }
    }
    for (int r = 0; r < 3; ++r) SmoothFloatData(x[r], 17, w);

    out[0] = {0, 0, 0};
    for (int k = 1; k < n; ++k) {
        // Example: n = 5 gives levels 64, 128, 192 and 256 kept to 255.
        float level = static_cast<float>(Clamp255(k * 256 / (n - 1)));
        out[k].L = -LinearInterp1DFloat(17, 255.0f, x[0], level);
        out[k].a = -LinearInterp1DFloat(17, 255.0f, x[1], level);
        out[k].b = -LinearInterp1DFloat(17, 255.0f, x[2], level);
    }
    return 1;
}

void ColorCorrector::BlendNeutralAxis(const tagLAB* target149, const tagLAB* estimated149) {
    // Returns before the patch pointers are set when there are no neutrals or no delta buffer.
    if (m_sb4Neutrals == 0 || !m_pfDelta || !target149 || !estimated149) return;
    m_pTarget = target149;
    m_pEstimated = estimated149;
    if (!MoveNeutralDataToNeutralBuf(m_sb4GridCount, m_sb4Neutrals, m_sb4BinGridCount, target149,
                                     m_aTargetRamp) ||
        !MoveNeutralDataToNeutralBuf(m_sb4GridCount, m_sb4Neutrals, m_sb4BinGridCount,
                                     estimated149, m_aEstimatedRamp))
        return;
    tagLAB neutral[17];
    // More than 17 grid levels would not fit neutral[17].
    if (m_sb4GridCount > 17 || !CorrectNeutralColors(m_sb4Neutrals + m_sb4GridCount, m_sb4GridCount, neutral))
        return;
    // The deltas are three runs of n³ values, one per ink; diagonalStep moves one level up on all
    // three axes at once.
    const int runLength = m_sb4GridCount * m_sb4GridCount * m_sb4GridCount;
    const int diagonalStep = m_sb4GridCount * m_sb4GridCount + m_sb4GridCount + 1;
    for (int k = 1; k < m_sb4GridCount; ++k)
        for (int c = 0; c < 3; ++c) {
            float& v = m_pfDelta[runLength * c + diagonalStep * k];
            // Ink run c takes component c (L, a, b in order) of the neutral result, half and half
            // with the existing change; e.g. n = 5, k = 2 gives index 62 + 125c.
            v = 0.5f * v + 0.5f * Component(neutral[k], c);
        }
}
