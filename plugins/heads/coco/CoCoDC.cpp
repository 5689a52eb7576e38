// CoCoDC.cpp - plausibility checks, outlier marking and neighbour repair of
// measured calibration patches.
#include "CoCoDC.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace {

// Picks a Lab channel by index: 0 gives L, 1 gives a, and any other value gives b.
float& Comp(tagLAB& v, int c) { return c == 0 ? v.L : c == 1 ? v.a : v.b; }

// Ramps of the CMY set, from the white.
const int kYellowRamp[7] = {0, 35, 36, 1, 37, 38, 2};
// Each ramp starts at the white, patch 0. The magenta and cyan ramps end on the patches whose grid
// indices are 6 and 18.
const int kMagentaRamp[7] = {0, 31, 32, 3, 33, 34, 6};
const int kCyanRamp[7] = {0, 27, 28, 9, 29, 30, 18};
// The grey ramp has nine steps and ends at patch 26, the opposite corner of the 3x3x3 grid from
// the white.
const int kGreyRamp[9] = {0, 39, 40, 41, 13, 42, 43, 44, 26};
// Near-neutral groups: centre, then its three variants.
const int kNearNeutral[4][4] = {
    {39, 45, 46, 47}, {41, 48, 49, 50}, {42, 51, 52, 53}, {44, 54, 55, 56}};

// Counts misses in a group: 0 at the second miss in a row, or when the group
// has more than `maxMisses` misses.
template <typename Miss>
bool GroupPasses(const int* patches, int count, int maxMisses, Miss miss) {
    int misses = 0;
    bool previous = false;
    for (int i = 0; i < count; ++i) {
        bool m = miss(patches[i]);
        if (m) {
            // A second miss right after another rejects the group at once. With maxMisses 2,
            // misses at positions 1 and 3 pass, while misses at positions 1 and 2 fail.
            if (previous) return false;
            ++misses;
        }
        previous = m;
    }
    return misses <= maxMisses;
}
}  // namespace

CoCoDC::CoCoDC() = default;
CoCoDC::~CoCoDC() = default;

// Assigning a default-constructed object resets every member, including statuses, sums, thresholds
// and statistics, so each run starts from the same state.
void CoCoDC::CleanUp() {
    *this = CoCoDC();
}

// The difference is working minus reference. A positive L therefore means the measurement is
// lighter than the reference.
void CoCoDC::Difference(int patch, tagLAB* out) const {
    Difference(m_aWorking[patch], m_aReference[patch], out);
}

void CoCoDC::Difference(tagLAB a, tagLAB b, tagLAB* out) {
    *out = {a.L - b.L, a.a - b.a, a.b - b.b};
}

// Recomputes both the cached difference and the current deltaE. Any code that changes m_aWorking
// must call this afterwards to keep m_aDiff and m_afCurrentDE in step.
float CoCoDC::deltaE(int patch) {
    Difference(patch, &m_aDiff[patch]);
    const tagLAB& d = m_aDiff[patch];
    m_afCurrentDE[patch] = static_cast<float>(sqrt(d.L * d.L + d.a * d.a + d.b * d.b));
    return m_afCurrentDE[patch];
}

// n must be at least 2 because the variance divides by n-1. It must not exceed kMax because the
// arrays have that size. d is the edge length of the patch grid.
int CoCoDC::Initialize(const float* measured, const float* reference, int d, int n) {
    if (!measured || !reference || n < 2 || n > kMax || d < 1) {
        CleanUp();
        return 0;
    }
    // Clears before filling, so statuses and sums left over from an earlier set cannot leak in.
    CleanUp();
    m_sb4N = n;
    m_sb4D = d;
    m_sb4D2 = d * d;
    m_sb4D3 = d * d * d;
    m_sb4Dm1 = d - 1;
    memcpy(m_aWorking, measured, sizeof(tagLAB) * static_cast<size_t>(n));
    memcpy(m_aReference, reference, sizeof(tagLAB) * static_cast<size_t>(n));
    // With this set, CheckDifference marks all three channels of a patch as soon as any one of
    // them is suspect.
    m_sb4WholePatch = 1;
    float sum = 0, sumSquares = 0;
    m_fMax = 0;
    for (int p = 0; p < n; ++p) {
        float e = deltaE(p);
        m_afInitialDE[p] = e;
        sum += e;
        sumSquares += e * e;
        if (e > m_fMax) m_fMax = e;
    }
    m_fMean = sum / static_cast<float>(n);
    // This is the sample variance. For deltaE values 1, 2 and 3: mean 2, sumSquares 14, (14 -
    // 3*4)/2 = 1, so the standard deviation is 1. A negative result from rounding gives 0.
    float variance = (sumSquares - static_cast<float>(n) * m_fMean * m_fMean) / static_cast<float>(n - 1);
    m_fStdDev = variance > 0 ? static_cast<float>(sqrt(variance)) : 0.0f;
    m_fInitialized = true;
    return 1;
}

// The block starts with a 16-bit format word, followed by floats every 4 bytes from offset 2. The
// format is stored before it is checked.
int CoCoDC::setCMY_Threshold(const unsigned char* block) {
    if (!block) return 0;
    m_b2Format = CoCoReadUInt16(block);
    if (m_b2Format != CoCoLayout::kCmyThresholdFormat) return 0;
    for (int i = 0; i < CoCoLayout::kCmyThresholdCount; ++i) m_afT[i] = CoCoReadFloat(block + 2 + 4 * i);
    return 1;
}

// Spreads the KCM thresholds into the slots the shared checks read: K[0] goes to T0, K[1..9] to
// T10..T18, and K[10..21] to T31..T42. The trend tolerances T13..T18 therefore come from K[4..9],
// and the white limits T31..T33 come from K[10..12].
int CoCoDC::setKCM_Threshold(const unsigned char* block) {
    if (!block) return 0;
    m_b2Format = CoCoReadUInt16(block);
    if (m_b2Format != CoCoLayout::kKcmThresholdFormat) return 0;
    float K[CoCoLayout::kKcmThresholdCount];
    for (int i = 0; i < CoCoLayout::kKcmThresholdCount; ++i) K[i] = CoCoReadFloat(block + 2 + 4 * i);
    // Zeroes the whole table so that slots the KCM block does not fill carry no earlier values.
    for (float& t : m_afT) t = 0;
    m_afT[0] = K[0];
    for (int i = 0; i < 9; ++i) m_afT[10 + i] = K[1 + i];
    for (int i = 0; i < 12; ++i) m_afT[31 + i] = K[10 + i];
    return 1;
}

// Checks lightness and hue signs only, before any statistics are used. Any patch count other than
// the two known layouts is rejected.
int CoCoDC::QuickCheck() {
    const tagLAB* w = m_aWorking;
    auto rangeMiss = [&](int p) { return w[p].L < 30 || w[p].L > 100; };
    if (m_sb4N == CoCoLayout::kCmyPatches) {
        int misses = 0;
        if (w[0].L < 80) ++misses;
        if (w[1].L < 75 || w[1].a > 0 || w[1].b < 0) ++misses;
        if (w[2].L < 70 || w[2].a > 0 || w[2].b < 0) ++misses;
        // The set is rejected only when exactly two of the white, patch 1 and patch 2 fail their
        // tests.
        if (misses == 2) return 0;

        int nearNeutral[18];
        // Patches 39..56 are checked together. A patch misses when its squared chroma exceeds 100
        // (chroma above 10) or L is below 30. Up to four misses are allowed, but never two in a
        // row.
        for (int i = 0; i < 18; ++i) nearNeutral[i] = 39 + i;
        if (!GroupPasses(nearNeutral, 18, 4, [&](int p) {
                return w[p].a * w[p].a + w[p].b * w[p].b > 100 || w[p].L < 30;
            }))
            return 0;
        // These are the colour ramps without the white, checked against range and the expected
        // signs of a and b.
        const int yellow[6] = {35, 36, 1, 37, 38, 2};
        const int magenta[6] = {31, 32, 3, 33, 34, 6};
        const int cyan[6] = {27, 28, 9, 29, 30, 18};
        if (!GroupPasses(yellow, 6, 2, [&](int p) { return rangeMiss(p) || w[p].a > 0 || w[p].b < 0; }))
            return 0;
        if (!GroupPasses(magenta, 6, 2, [&](int p) { return rangeMiss(p) || w[p].a < 0 || w[p].b > 0; }))
            return 0;
        if (!GroupPasses(cyan, 6, 2, [&](int p) { return rangeMiss(p) || w[p].a > 0 || w[p].b > 0; }))
            return 0;
        return 1;
    }
    // In the KCM layout, row 0 is checked with patch 0 held to the white test L >= 80. Row 6 is
    // patches 42..48, and column 0 below the white is stride 7 from 7 to 42.
    if (m_sb4N == CoCoLayout::kKcmPatches) {
        const int first[7] = {0, 1, 2, 3, 4, 5, 6};
        if (!GroupPasses(first, 7, 2, [&](int p) {
                if (p == 0) return w[p].L < 80;
                return rangeMiss(p) || w[p].a < 0 || w[p].b > 0;
            }))
            return 0;
        const int second[7] = {42, 43, 44, 45, 46, 47, 48};
        if (!GroupPasses(second, 7, 2, [&](int p) { return rangeMiss(p) || w[p].b > 0; })) return 0;
        const int third[6] = {7, 14, 21, 28, 35, 42};
        if (!GroupPasses(third, 6, 2, [&](int p) { return rangeMiss(p) || w[p].a > 0 || w[p].b > 0; }))
            return 0;
        return 1;
    }
    return 0;
}

void CoCoDC::MarkWhole(int patch) {
    for (int c = 0; c < 3; ++c) m_afStatus[patch][c] = kSuspect;
}

bool CoCoDC::AnySuspect(int patch) const {
    for (int c = 0; c < 3; ++c)
        if (m_afStatus[patch][c] == kSuspect) return true;
    return false;
}

// The whole set is rejected when the mean deltaE exceeds T0. Otherwise patches beyond min(mean +
// T0 + std, 2*T0) are marked. For example, mean 2, std 1 and T0 3 give min(6, 6) = 6.
int CoCoDC::InitialCheck() {
    const float T0 = m_afT[0];
    if (m_fMean > T0) return 0;
    float limit = std::min(m_fMean + T0 + m_fStdDev, 2 * T0);
    for (int p = 0; p < m_sb4N; ++p)
        if (m_afCurrentDE[p] > limit) MarkWhole(p);
    const tagLAB& w = m_aDiff[0];
    if (fabsf(w.L) > m_afT[31] || fabsf(w.a) > m_afT[32] || fabsf(w.b) > m_afT[33]) MarkWhole(0);
    return 1;
}

// Rebuilds the white from the first step along each grid axis: patches 1, 3 and 9 for d = 3, or
// patches 1 and 7 for d = 7. Only fully good neighbours with deltaE below mean + std count. Their
// average difference is added to the white's reference value. Any other mode leaves the white
// unchanged.
int CoCoDC::FixWhitePoint(int mode) {
    int candidates[3];
    int count;
    if (mode == MODE_3D) {
        candidates[0] = 1;
        candidates[1] = m_sb4D;
        candidates[2] = m_sb4D2;
        count = 3;
    } else if (mode == MODE_2D) {
        candidates[0] = 1;
        candidates[1] = m_sb4D;
        count = 2;
    } else {
        return DC_DONE;
    }
    float limit = m_fMean + m_fStdDev;
    tagLAB offset = {0, 0, 0};
    int used = 0;
    for (int i = 0; i < count; ++i) {
        int p = candidates[i];
        if (p < 0 || p >= m_sb4N) continue;
        bool good = m_afStatus[p][0] == kGood && m_afStatus[p][1] == kGood && m_afStatus[p][2] == kGood;
        if (m_afCurrentDE[p] < limit && good) {
            offset.L += m_aDiff[p].L;
            offset.a += m_aDiff[p].a;
            offset.b += m_aDiff[p].b;
            ++used;
        }
    }
    // The repair fails when no neighbour qualifies or when the averaged offset exceeds the white
    // limits T31..T33.
    if (used == 0) return DC_FAILED;
    offset = {offset.L / used, offset.a / used, offset.b / used};
    if (fabsf(offset.L) > m_afT[31] || fabsf(offset.a) > m_afT[32] || fabsf(offset.b) > m_afT[33])
        return DC_FAILED;
    m_aWorking[0] = {m_aReference[0].L + offset.L, m_aReference[0].a + offset.a,
                     m_aReference[0].b + offset.b};
    for (int c = 0; c < 3; ++c) m_afStatus[0][c] = kRepaired;
    deltaE(0);
    return DC_DONE;
}

// Walks consecutive pairs in the given order and compares the measured step with the reference
// step. A pair is examined only if the later patch's initial deltaE is at least the mean, and only
// if some channel's steps disagree in sign or are zero.
int CoCoDC::CheckDifference(const int* patches, int count, tagLAB tolerance) {
    if (!patches || count < 1 || count > kMax) return DC_STOP;
    tagLAB working[kMax], reference[kMax];
    for (int i = 0; i < count; ++i) {
        working[i] = m_aWorking[patches[i]];
        reference[i] = m_aReference[patches[i]];
    }
    // For example, with T0 3, mean 1 and std 0.5 this gives min(3, 2.5) = 2.5.
    const float outlierLimit = std::min(m_afT[0], 3 * m_fStdDev + m_fMean);
    bool marked = false;
    for (int k = 1; k < count; ++k) {
        const int prev = patches[k - 1], cur = patches[k];
        if (m_afInitialDE[cur] < m_fMean) continue;
        tagLAB sm, sr;
        Difference(working[k], working[k - 1], &sm);
        Difference(reference[k], reference[k - 1], &sr);
        bool against = false;
        for (int c = 0; c < 3; ++c)
            if (Comp(sm, c) * Comp(sr, c) <= 0) against = true;
        if (!against) continue;
        for (int c = 0; c < 3; ++c) {
            if (!(fabsf(Comp(sm, c) - Comp(sr, c)) > Comp(tolerance, c))) continue;
            // If the earlier patch is still unmarked, the blame goes to whichever of the two had
            // the larger initial deltaE. Otherwise the current patch is blamed only if it is a
            // clear outlier. The result reports DC_MARKED even when no new mark was set.
            if (m_afStatus[prev][c] != kSuspect) {
                int worse = m_afInitialDE[prev] > m_afInitialDE[cur] ? prev : cur;
                m_afStatus[worse][c] = kSuspect;
            } else if (m_afInitialDE[cur] > outlierLimit) {
                m_afStatus[cur][c] = kSuspect;
            }
            marked = true;
        }
        if (m_sb4WholePatch == 1 && AnySuspect(cur)) MarkWhole(cur);
    }
    return marked ? DC_MARKED : DC_NONE;
}

// Splits the order into consecutive runs of d patches and checks each run on its own. A trailing
// run shorter than d is ignored; for 27 patches and d = 3 there are nine runs.
int CoCoDC::CheckTrend(const int* patches, int count, tagLAB tolerance) {
    int result = DC_NONE;
    for (int start = 0; start + m_sb4D <= count; start += m_sb4D) {
        int r = CheckDifference(patches + start, m_sb4D, tolerance);
        if (r == DC_STOP) return DC_STOP;
        if (r == DC_MARKED) result = DC_MARKED;
    }
    return result;
}

// With patch index 9i+3j+k, the three orders make each run of three step by 1, by 3 and by 9
// respectively. This checks the trend along every axis of the cube.
int CoCoDC::CheckCMY_Trend() {
    int alongYellow[27], alongMagenta[27], alongCyan[27];
    int n = 0;
    for (int p = 0; p < 27; ++p) alongYellow[n++] = p;
    n = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) alongMagenta[n++] = 9 * i + 3 * j + k;
    n = 0;
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) alongCyan[n++] = 9 * j + 3 * m + k;
    const float* T = m_afT;
    int result = DC_NONE;
    const struct {
        const int* order;
        tagLAB tolerance;
    } passes[3] = {{alongYellow, {T[19], T[20], T[21]}},
                   {alongMagenta, {T[16], T[17], T[18]}},
                   {alongCyan, {T[13], T[14], T[15]}}};
    for (const auto& pass : passes) {
        int r = CheckTrend(pass.order, 27, pass.tolerance);
        if (r == DC_STOP) return DC_STOP;
        if (r == DC_MARKED) result = DC_MARKED;
    }
    return result;
}

// For the 7x7 grid, one order has runs that step by 1 along a row, and the other has runs that
// step by 7 down a column.
int CoCoDC::CheckCM_Trend() {
    int alongMagenta[49], alongCyan[49];
    int n = 0;
    for (int p = 0; p < 49; ++p) alongMagenta[n++] = p;
    n = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) alongCyan[n++] = 7 * j + i;
    const float* T = m_afT;
    int result = DC_NONE;
    int r = CheckTrend(alongMagenta, 49, {T[16], T[17], T[18]});
    if (r == DC_STOP) return DC_STOP;
    if (r == DC_MARKED) result = DC_MARKED;
    r = CheckTrend(alongCyan, 49, {T[13], T[14], T[15]});
    if (r == DC_STOP) return DC_STOP;
    if (r == DC_MARKED) result = DC_MARKED;
    return result;
}

// Every neighbour that exists counts as a visit, whatever its status. Only channels whose
// neighbour status is exactly kGood add their difference, so repaired neighbours do not
// contribute.
int CoCoDC::estimate_from_neighbor(int patch, int before, int after) {
    for (int nb : {before, after}) {
        if (nb < 0 || nb >= m_sb4N) continue;
        ++m_asb4Visits[patch];
        for (int c = 0; c < 3; ++c) {
            if (m_afStatus[nb][c] != kGood) continue;
            m_afOffsetSum[patch][c] += Comp(m_aDiff[nb], c);
            m_afCount[patch][c] += 1;
        }
    }
    return 1;
}

void CoCoDC::ResetSums(int patch) {
    for (int c = 0; c < 3; ++c) {
        m_afOffsetSum[patch][c] = 0;
        m_afCount[patch][c] = 0;
    }
    m_asb4Visits[patch] = 0;
}

// A suspect channel is repaired when it has at least minCount contributions. It is set to its
// reference plus the neighbours' mean difference. For example, neighbour offsets 1.0 and 2.0 give
// reference + 1.5. Sums are always cleared, and the result is false if any suspect channel is
// left.
bool CoCoDC::RepairFromSums(int patch, int minCount) {
    bool all = true;
    for (int c = 0; c < 3; ++c) {
        if (m_afStatus[patch][c] != kSuspect) continue;
        float n = m_afCount[patch][c];
        // The check n > 0 is needed because minCount can be 0, for example when visits/2 rounds
        // down from 1.
        if (n > 0 && n >= static_cast<float>(minCount)) {
            Comp(m_aWorking[patch], c) = Comp(m_aReference[patch], c) + m_afOffsetSum[patch][c] / n;
            m_afStatus[patch][c] = kRepaired;
        } else {
            all = false;
        }
    }
    ResetSums(patch);
    deltaE(patch);
    return all;
}

// The first patch of the ramp must be clean, since every repair leans on its neighbours. Each
// suspect patch uses the patch before it and, where there is one, the patch after it.
int CoCoDC::FixLab_1D(const int* patches, int count) {
    if (AnySuspect(patches[0])) return DC_FAILED;
    if (count < 2) return DC_NONE;
    bool handled = false, failed = false;
    for (int k = 1; k < count; ++k) {
        int p = patches[k];
        if (!AnySuspect(p)) continue;
        handled = true;
        estimate_from_neighbor(p, patches[k - 1], k + 1 < count ? patches[k + 1] : -1);
        if (!RepairFromSums(p, 1)) failed = true;
    }
    if (!handled) return DC_NONE;
    return failed ? DC_FAILED : DC_REPAIRED;
}

int CoCoDC::FixLab_CMY(int i, int j, int k) {
    int p = 9 * i + 3 * j + k;
    estimate_from_neighbor(p, i > 0 ? p - 9 : -1, i < 2 ? p + 9 : -1);
    estimate_from_neighbor(p, j > 0 ? p - 3 : -1, j < 2 ? p + 3 : -1);
    estimate_from_neighbor(p, k > 0 ? p - 1 : -1, k < 2 ? p + 1 : -1);
    // The quorum is half the neighbours present. A corner patch has 3 neighbours, giving a quorum
    // of 1, while the centre patch 13 has 6, giving 3.
    return RepairFromSums(p, m_asb4Visits[p] / 2) ? 1 : 0;
}

int CoCoDC::FixALL_CMY() {
    bool repaired = false;
    for (int p = 0; p < 27; ++p) {
        if (!AnySuspect(p)) continue;
        // The first patch that cannot be fully repaired stops the pass. By contrast, FixALL_KCM
        // goes on and reports the failure at the end.
        if (!FixLab_CMY(p / 9, (p / 3) % 3, p % 3)) return DC_FAILED;
        repaired = true;
    }
    return repaired ? DC_REPAIRED : DC_NONE;
}

int CoCoDC::FixLab_KCM(int i, int j) {
    int p = 7 * i + j;
    estimate_from_neighbor(p, i > 0 ? p - 7 : -1, i < 6 ? p + 7 : -1);
    estimate_from_neighbor(p, j > 0 ? p - 1 : -1, j < 6 ? p + 1 : -1);
    return RepairFromSums(p, m_asb4Visits[p] / 2) ? 1 : 0;
}

int CoCoDC::FixALL_KCM() {
    bool needed = false, failed = false;
    for (int p = 0; p < 49; ++p) {
        if (!AnySuspect(p)) continue;
        needed = true;
        if (!FixLab_KCM(p / 7, p % 7)) failed = true;
    }
    if (!needed) return DC_NONE;
    return failed ? DC_FAILED : DC_REPAIRED;
}

// Only the three variants are compared against the centre, using limits T28..T30 per channel, and
// only those whose initial deltaE is at least the mean. The centre itself is never marked here.
int CoCoDC::CheckNearNeutral(const int* group) {
    const int centre = group[0];
    for (int v = 1; v < 4; ++v) {
        int p = group[v];
        if (m_afInitialDE[p] < m_fMean) continue;
        for (int c = 0; c < 3; ++c)
            if (fabsf(Comp(m_aWorking[p], c) - Comp(m_aWorking[centre], c)) > m_afT[28 + c])
                m_afStatus[p][c] = kSuspect;
        if (AnySuspect(p)) MarkWhole(p);
    }
    return DC_DONE;
}

int CoCoDC::FixNearNeutral(const int* group) {
    bool repaired = false, failed = false;
    for (int v = 1; v < 4; ++v) {
        int p = group[v];
        // CheckNearNeutral marks whole patches, so the status of L stands for the whole patch
        // here.
        if (m_afStatus[p][0] != kSuspect) continue;
        for (int c = 0; c < 3; ++c) {
            if (m_afStatus[p][c] != kSuspect) continue;
            float sum = 0;
            int n = 0;
            for (int g = 0; g < 4; ++g) {
                int q = group[g];
                if (m_afStatus[q][c] != kGood) continue;
                sum += Comp(m_aDiff[q], c);
                ++n;
            }
            if (n == 0) failed = true;
            // The average includes the centre and any good variant. With no good member, the
            // channel falls back to its reference value and is still set to kRepaired, but the
            // pass reports failure.
            Comp(m_aWorking[p], c) = Comp(m_aReference[p], c) + (n > 0 ? sum / n : 0.0f);
            m_afStatus[p][c] = kRepaired;
            repaired = true;
        }
        deltaE(p);
    }
    if (failed) return DC_FAILED;
    return repaired ? DC_REPAIRED : DC_NONE;
}

// Returns DC_FAILED while any channel is still suspect. It returns 1 when at least one channel was
// repaired, and 0 when every channel is good.
int CoCoDC::isFixed() const {
    bool any = false;
    for (int p = 0; p < m_sb4N; ++p)
        for (int c = 0; c < 3; ++c) {
            if (m_afStatus[p][c] == kSuspect) return DC_FAILED;
            if (m_afStatus[p][c] != kGood) any = true;
        }
    return any ? 1 : 0;
}

// Writes n Lab triples, that is 3n floats, over the caller's array.
void CoCoDC::copyData(float* out) const {
    memcpy(out, m_aWorking, sizeof(tagLAB) * static_cast<size_t>(m_sb4N));
}

int CoCoDC::CMY_CoCoDC(float* measured, const float* reference, const unsigned char* thresholdBlock) {
    auto reject = [&]() {
        CleanUp();
        return 0;
    };
    if (!measured || !reference || !thresholdBlock) return reject();
    if (!Initialize(measured, reference, 3, CoCoLayout::kCmyPatches)) return reject();
    if (!setCMY_Threshold(thresholdBlock) || !QuickCheck() || !InitialCheck()) return reject();
    // The white is settled first because every ramp starts at patch 0, and FixLab_1D refuses a
    // ramp whose first patch is suspect.
    if (AnySuspect(0) && FixWhitePoint(MODE_3D) == DC_FAILED) return reject();

    const float* T = m_afT;
    const struct {
        const int* ramp;
        int length;
        tagLAB tolerance;
    } ramps[4] = {{kYellowRamp, 7, {T[7], T[8], T[9]}},
                  {kMagentaRamp, 7, {T[4], T[5], T[6]}},
                  {kCyanRamp, 7, {T[1], T[2], T[3]}},
                  {kGreyRamp, 9, {T[22], T[23], T[24]}}};
    for (const auto& r : ramps) {
        int result = CheckDifference(r.ramp, r.length, r.tolerance);
        if (result == DC_STOP) return reject();
        if (result == DC_MARKED && FixLab_1D(r.ramp, r.length) == DC_FAILED) return reject();
    }
    int trend = CheckCMY_Trend();
    if (trend == DC_STOP) return reject();
    if (trend == DC_MARKED && FixALL_CMY() == DC_FAILED) return reject();
    for (const auto& group : kNearNeutral) {
        CheckNearNeutral(group);
        if (FixNearNeutral(group) == DC_FAILED) return reject();
    }
    int fixed = isFixed();
    if (fixed == DC_FAILED) return reject();
    // The caller's data is overwritten only when something was repaired. The call returns 1 either
    // way.
    if (fixed == 1) copyData(measured);
    CleanUp();
    return 1;
}

// Follows the same pipeline as the CMY version on a 7x7 grid, with the 2D white repair and no ramp
// or near-neutral passes.
int CoCoDC::KCM_CoCoDC(float* measured, const float* reference, const unsigned char* thresholdBlock) {
    auto reject = [&]() {
        CleanUp();
        return 0;
    };
    if (!measured || !reference || !thresholdBlock) return reject();
    if (!Initialize(measured, reference, 7, CoCoLayout::kKcmPatches)) return reject();
    if (!setKCM_Threshold(thresholdBlock) || !QuickCheck() || !InitialCheck()) return reject();
    if (AnySuspect(0) && FixWhitePoint(MODE_2D) == DC_FAILED) return reject();
    int trend = CheckCM_Trend();
    if (trend == DC_STOP) return reject();
    if (trend == DC_MARKED && FixALL_KCM() == DC_FAILED) return reject();
    int fixed = isFixed();
    if (fixed == DC_FAILED) return reject();
    if (fixed == 1) copyData(measured);
    CleanUp();
    return 1;
}
