// HeadCoCo.cpp - one-head and two-head correction flows and the correction of
// a colour-table bin.
#include "HeadCoCo.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "CoCoDC.h"
#include "CoCoUncompress.h"
#include "ColorEstimator.h"

namespace {
// One-head output size, used both to zero out and as the count SafeguardDeltaTable is given; the
// two-head size starts with the same CMY block and adds the KCM deltas and light-ink rows after
// it.
constexpr int kCmyValues = CoCoLayout::kOneHeadValues;
constexpr int kTwoValues = CoCoLayout::kTwoHeadValues;
constexpr int kLastEntry = 4912;  // the bin's last grid point keeps its values
// Byte stride between the colour planes of a bin: ink k of entry e sits at bin[k * kPlane + e].
constexpr size_t kPlane = CoCoLayout::kBinPlane;

// Measured, expanded and estimated patch sets of one printhead.
struct CmySets {
    // measured is the decoder's output; the 149 arrays are its expansions, and those are what
    // ColorEstimator and CorrectColors read.
    tagLAB measured[CoCoLayout::kCmyExpanded];
    tagLAB measured149[CoCoLayout::kCmyExpanded];
    tagLAB reference149[CoCoLayout::kCmyExpanded];
    tagLAB target149[CoCoLayout::kCmyExpanded];
    tagLAB estimated149[CoCoLayout::kCmyExpanded];
};
struct KcmSets {
    // Same roles for the second head, expanded from 49 to 81 patches, the 9 by 9 grid the KCM
    // steps read with grid count 9.
    tagLAB measured[CoCoLayout::kKcmExpanded];
    tagLAB measured81[CoCoLayout::kKcmExpanded];
    tagLAB reference81[CoCoLayout::kKcmExpanded];
    tagLAB target81[CoCoLayout::kKcmExpanded];
    tagLAB estimated81[CoCoLayout::kKcmExpanded];
};

// Views a tagLAB array as the flat float array, three values per patch, that the decoder, checker
// and estimator take.
float* AsFloats(tagLAB* p) { return reinterpret_cast<float*>(p); }

// Decode, check and repair, expand: the CMY half of both flows up to the
// estimation input. 1 on success.
int PrepareCmy(const unsigned char* table, const unsigned char* headData, size_t length,
               tagPrinterSubFamily subFamily, CmySets& s) {
    // Nothrow allocation turns out-of-memory into a 0 return, and the unique_ptr frees the decoder
    // on every early return.
    std::unique_ptr<CoCoUncompress> decoder(new (std::nothrow) CoCoUncompress);
    if (!decoder) return 0;
    short status = 0;
    // Writes straight into s.measured; the mode argument is 0 here and 1 in PrepareKcm.
    if (!decoder->Uncompress(headData, length, AsFloats(s.measured), 0, &status, subFamily)) return 0;

    // Reference and target live only on this stack frame; only their expanded forms leave the
    // function.
    tagLAB reference[CoCoLayout::kCmyPatches], target[CoCoLayout::kCmyPatches];
    CoCoReadLab(table + CoCoLayout::kCmyReference, CoCoLayout::kCmyPatches, reference);
    CoCoReadLab(table + CoCoLayout::kCmyTarget, CoCoLayout::kCmyPatches, target);
    std::unique_ptr<CoCoDC> dc(new (std::nothrow) CoCoDC);
    if (!dc) return 0;
    // Runs on s.measured before the expansion, so whatever it changes in the measured values is
    // what measured149 is built from.
    if (!dc->CMY_CoCoDC(AsFloats(s.measured), AsFloats(reference), table + CoCoLayout::kCmyThresholds))
        return 0;
    // All three sets go through the same expansion from the same patch count, so entry i of
    // measured149, reference149 and target149 refer to the same grid point.
    if (!CoCo::GetCmy149From57Data(57, s.measured, s.measured149)) return 0;
    if (!CoCo::GetCmy149From57Data(57, reference, s.reference149)) return 0;
    if (!CoCo::GetCmy149From57Data(57, target, s.target149)) return 0;
    return 1;
}

// Mirrors PrepareCmy for the second head: decoder mode 1, the KCM regions of the table,
// KCM_CoCoDC, and expansion from 49 to 81 patches.
int PrepareKcm(const unsigned char* table, const unsigned char* headData, size_t length,
               tagPrinterSubFamily subFamily, KcmSets& s) {
    std::unique_ptr<CoCoUncompress> decoder(new (std::nothrow) CoCoUncompress);
    if (!decoder) return 0;
    short status = 0;
    if (!decoder->Uncompress(headData, length, AsFloats(s.measured), 1, &status, subFamily)) return 0;

    tagLAB reference[CoCoLayout::kKcmPatches], target[CoCoLayout::kKcmPatches];
    CoCoReadLab(table + CoCoLayout::kKcmReference, CoCoLayout::kKcmPatches, reference);
    CoCoReadLab(table + CoCoLayout::kKcmTarget, CoCoLayout::kKcmPatches, target);
    std::unique_ptr<CoCoDC> dc(new (std::nothrow) CoCoDC);
    if (!dc) return 0;
    if (!dc->KCM_CoCoDC(AsFloats(s.measured), AsFloats(reference), table + CoCoLayout::kKcmThresholds))
        return 0;
    if (!CoCo::GetKcm81From49Data(49, s.measured, s.measured81)) return 0;
    if (!CoCo::GetKcm81From49Data(49, reference, s.reference81)) return 0;
    if (!CoCo::GetKcm81From49Data(49, target, s.target81)) return 0;
    return 1;
}

// CMY correction grid: value x coefficient / 100 per ink and grid point.
void BuildCmyGrid(const signed char* values, const unsigned char* coefficients, tagLAB* grid) {
    // 125 points form the 5 by 5 by 5 grid that TetrahedralInterp3DLab reads with grid count 5;
    // values and coefficients hold three consecutive 125-entry planes, and the L, a and b slots
    // carry the cyan, magenta and yellow changes. Coefficients act as percentages: value -20 with
    // coefficient 50 gives -10, and coefficient 0 disables the point.
    for (int n = 0; n < 125; ++n) {
        grid[n].L = static_cast<float>(values[n] * static_cast<double>(coefficients[n]) / 100.0f);
        grid[n].a = static_cast<float>(values[125 + n] * static_cast<double>(coefficients[125 + n]) / 100.0f);
        grid[n].b = static_cast<float>(values[250 + n] * static_cast<double>(coefficients[250 + n]) / 100.0f);
    }
}

// Adds a fractional change to an ink level, truncates it through TruncToInt and clamps it to a
// byte, so ink 250 with change +9.7 gives 255 rather than a wrapped value.
unsigned char AddClamped(int ink, double change) {
    return static_cast<unsigned char>(CoCo::SetIntDataToRange(CoCo::TruncToInt(ink + change), 0, 255));
}
}  // namespace

// ---------------------------------------------------------------------------
// One head

OneHeadCoCo::OneHeadCoCo() = default;
OneHeadCoCo::~OneHeadCoCo() { ReleaseMemory(); }

int OneHeadCoCo::GetMemory() {
    // Frees any earlier buffer first, so repeated CorrectColors calls do not leak.
    ReleaseMemory();
    // Falls back to the expanded CMY patch count while m_sb4Patches is unset; the buffer holds
    // three zeroed floats per patch.
    int count = m_sb4Patches > 0 ? m_sb4Patches : CoCoLayout::kCmyExpanded;
    m_pfDelta = new (std::nothrow) float[static_cast<size_t>(count) * 3]();
    return m_pfDelta != nullptr;
}

void OneHeadCoCo::ReleaseMemory() {
    delete[] m_pfDelta;
    m_pfDelta = nullptr;
}

int OneHeadCoCo::CreateDefaultDeltaTable(const unsigned char* table, const unsigned char* headData,
                                         size_t length, signed char* out,
                                         tagPrinterSubFamily subFamily) {
    // With a valid out pointer, every failure below returns an all-zero table, because out is
    // cleared before any other input is checked.
    if (!out) return 0;
    memset(out, 0, kCmyValues);
    if (!table || !headData) return 0;
    // The patch sets go on the heap through nothrow new, and a failed allocation is a 0 return.
    std::unique_ptr<CmySets> s(new (std::nothrow) CmySets);
    if (!s) return 0;
    if (!PrepareCmy(table, headData, length, subFamily, *s)) return 0;
    std::unique_ptr<ColorEstimator> estimator(new (std::nothrow) ColorEstimator);
    if (!estimator) return 0;
    if (!estimator->EstimateColors(CoCoLayout::kCmyExpanded, CoCoLayout::kCmyNeutrals,
                                   AsFloats(s->reference149), AsFloats(s->measured149),
                                   AsFloats(s->target149), AsFloats(s->estimated149)))
        return 0;
    // Re-clears out, so a failure inside CorrectColors leaves the same all-zero result as the
    // earlier failures.
    if (!CorrectColors(table, s->target149, s->estimated149, out)) {
        memset(out, 0, kCmyValues);
        return 0;
    }
    return 1;
}

int OneHeadCoCo::CorrectColors(const unsigned char* table, const tagLAB* target149,
                               const tagLAB* estimated149, signed char* out) {
    // The base-class sizes are set on every call and before GetMemory, which sizes its buffer from
    // m_sb4Patches: 4913 = 17 cubed bin entries, 17 points per bin axis, and 5 per axis of the
    // 125-point CMY grid.
    m_sb4Patches = CoCoLayout::kCmyExpanded;
    m_sb4BinEntries = 4913;
    m_sb4GridCount = 5;
    m_sb4BinGridCount = 17;
    m_sb4Neutrals = CoCoLayout::kCmyNeutrals;
    if (!GetMemory()) return 0;
    // The deltas are computed first and BlendNeutralAxis runs after them; SafeguardDeltaTable then
    // writes the first kCmyValues deltas to out and decides this call's result.
    if (!ComputeDeltaValuesByModel(false, 5, table, target149, estimated149, m_pfDelta)) return 0;
    BlendNeutralAxis(target149, estimated149);
    return SafeguardDeltaTable(kCmyValues, m_pfDelta, out);
}

int OneHeadCoCo::MakeCoCoTable(int media, int quality, const unsigned char* table,
                               const signed char* values, unsigned char* bin) {
    if (!table || !values || !bin) return 0;
    std::unique_ptr<tagLAB[]> grid(new (std::nothrow) tagLAB[125]);
    if (!grid) return 0;
    // false selects the one-head coefficients; the two-head flow passes true.
    BuildCmyGrid(values, GetCoefficientTable(false, media, quality, table), grid.get());
    const unsigned char* mapC = table + CoCoLayout::kCyanMap;
    const unsigned char* mapM = table + CoCoLayout::kMagentaMap;
    const unsigned char* mapY = table + CoCoLayout::kYellowMap;
    for (int e = 0; e < kLastEntry; ++e) {
        unsigned char& cy = bin[e];
        unsigned char& mg = bin[kPlane + e];
        unsigned char& ye = bin[2 * kPlane + e];
        float dC, dM, dY;
        // All three changes come from one lookup of the entry's original levels, passed through
        // the table's per-ink maps, so writing cy cannot affect dM or dY.
        TetrahedralInterp3DLab(mapC[cy], mapM[mg], mapY[ye], 64, 255, 5, grid.get(), &dC, &dM, &dY);
        // A zero level stays zero, so the correction never adds ink where the entry had none.
        if (cy) cy = AddClamped(cy, dC);
        if (mg) mg = AddClamped(mg, dM);
        if (ye) ye = AddClamped(ye, dY);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Two heads

TwoHeadCoCo::TwoHeadCoCo() = default;
TwoHeadCoCo::~TwoHeadCoCo() { ReleaseMemory(); }

int TwoHeadCoCo::GetMemory() {
    ReleaseMemory();
    // Returns 1 with m_pfDelta left null when m_sb4KcmPatches is zero, so callers must test the
    // pointer, as CorrectColors does.
    if (m_sb4KcmPatches == 0) return 1;
    // One zeroed buffer holds the CMY deltas, then the KCM deltas, then the four light-ink rows.
    m_pfDelta = new (std::nothrow) float[kTwoValues]();
    return m_pfDelta != nullptr;
}

void TwoHeadCoCo::ReleaseMemory() {
    delete[] m_pfDelta;
    m_pfDelta = nullptr;
}

int TwoHeadCoCo::CreateDefaultDeltaTable(const unsigned char* table, const unsigned char* headData1,
                                         size_t length1, const unsigned char* headData2,
                                         size_t length2, signed char* out,
                                         tagPrinterSubFamily subFamily) {
    if (!out) return 0;
    // out is cleared first, so every later failure leaves it all zero, as in the one-head flow.
    memset(out, 0, kTwoValues);
    if (!table || !headData1 || !headData2) return 0;
    std::unique_ptr<CmySets> cmy(new (std::nothrow) CmySets);
    std::unique_ptr<KcmSets> kcm(new (std::nothrow) KcmSets);
    if (!cmy || !kcm) return 0;
    // headData1 feeds the CMY sets and headData2 the KCM sets.
    if (!PrepareCmy(table, headData1, length1, subFamily, *cmy)) return 0;
    if (!PrepareKcm(table, headData2, length2, subFamily, *kcm)) return 0;
    std::unique_ptr<ColorEstimator> estimator(new (std::nothrow) ColorEstimator);
    if (!estimator) return 0;
    estimator->EstimateColors(CoCoLayout::kCmyExpanded, CoCoLayout::kCmyNeutrals,
                              AsFloats(cmy->reference149), AsFloats(cmy->measured149),
                              AsFloats(cmy->target149), AsFloats(cmy->estimated149));
    // The KCM set passes no neutral patches.
    estimator->EstimateColors(CoCoLayout::kKcmExpanded, 0, AsFloats(kcm->reference81),
                              AsFloats(kcm->measured81), AsFloats(kcm->target81),
                              AsFloats(kcm->estimated81));
    if (!CorrectColors(table, cmy->target149, cmy->estimated149, kcm->target81, kcm->estimated81,
                       out)) {
        memset(out, 0, kTwoValues);
        return 0;
    }
    return 1;
}

int TwoHeadCoCo::CorrectColors(const unsigned char* table, const tagLAB* target149,
                               const tagLAB* estimated149, const tagLAB* targetKcm81,
                               const tagLAB* estimatedKcm81, signed char* out) {
    m_sb4Patches = CoCoLayout::kCmyExpanded;
    m_sb4BinEntries = 4913;
    m_sb4GridCount = 5;
    m_sb4BinGridCount = 17;
    m_sb4Neutrals = CoCoLayout::kCmyNeutrals;
    // Both KCM arrays are required; the KCM sizes are stored before the early return, so a null
    // array leaves zero KCM patches recorded.
    const bool haveKcm = targetKcm81 && estimatedKcm81;
    m_sb4KcmPatches = haveKcm ? CoCoLayout::kKcmExpanded : 0;
    m_sb4KcmNeutrals = 0;
    m_sb4KcmGridCount = haveKcm ? 9 : 0;
    if (!haveKcm) return 0;
    if (!GetMemory() || !m_pfDelta) return 0;
    // FindDeltaFullStrengthInk takes its colours from these members rather than from arguments, so
    // they must be set before it runs below.
    m_pTarget149 = target149;
    m_pTargetKcm = targetKcm81;
    m_pEstimatedKcm = estimatedKcm81;
    if (!ComputeDeltaValuesByModel(false, 5, table, target149, estimated149, m_pfDelta)) return 0;
    // KCM deltas go after the CMY block of the shared buffer, with the flag true and 9 grid points
    // per axis, against false and 5 for CMY.
    if (!ComputeDeltaValuesByModel(true, 9, table, targetKcm81, estimatedKcm81, m_pfDelta + kCmyValues))
        return 0;
    BlendNeutralAxis(target149, estimated149);

    // A1 and B1 are the cyan-side light and full rows, and A0 and B0 the magenta-side ones.
    short A1[256], B1[256], A0[256], B0[256];
    FindDeltaFullStrengthInk(true, A1, B1);
    FindDeltaFullStrengthInk(false, A0, B0);
    // Each 256-entry row is sampled at 17 levels: 16n for n up to 15, then 255 for n = 16, so 240
    // is followed by 255. Each sample is clamped to a signed byte and stored in four 17-slot rows
    // starting at 537, which MakeCoCoTable reads back as row0 to row3.
    for (int n = 0; n <= 16; ++n) {
        int s = n == 16 ? 255 : 16 * n;
        m_pfDelta[537 + n] = static_cast<float>(SetIntDataToRange(A1[s], -128, 127));
        m_pfDelta[554 + n] = static_cast<float>(SetIntDataToRange(A0[s], -128, 127));
        m_pfDelta[571 + n] = static_cast<float>(SetIntDataToRange(B1[s], -128, 127));
        m_pfDelta[588 + n] = static_cast<float>(SetIntDataToRange(B0[s], -128, 127));
    }
    return SafeguardDeltaTable(kTwoValues, m_pfDelta, out);
}

int TwoHeadCoCo::FindDeltaFullStrengthInk(bool cyanSide, short* lightRow, short* fullRow) {
    // The rows are cleared first, so every 0 return leaves both rows all zero and moves no ink
    // later.
    for (int v = 0; v < 256; ++v) lightRow[v] = fullRow[v] = 0;
    if (!m_pTargetKcm || !m_pEstimatedKcm || !m_pTarget149) return 0;
    // Samples the 9 by 9 grid at level v of one ink with the other ink at 0; cyanSide picks the
    // axis.
    auto kcmAt = [&](const tagLAB* grid, int v) {
        tagLAB r;
        LinearInterp2DLab(cyanSide ? v : 0, cyanSide ? 0 : v, 255, 9, grid, &r.L, &r.a, &r.b);
        return r;
    };
    auto dist2 = [](const tagLAB& p, const tagLAB& q) {
        float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
        return dL * dL + da * da + db * db;
    };
    // T and E are the target and estimated colours of that ink printed solid.
    const tagLAB T = kcmAt(m_pTargetKcm, 255);
    const tagLAB E = kcmAt(m_pEstimatedKcm, 255);
    const tagLAB d = LabSub(E, T);
    // Acts only when the estimate is lighter than the target by at least 0.5 in L and the colour
    // distance is at least 0.5; a darker or nearly matching estimate leaves the rows zero.
    if (d.L < 0 || fabsf(d.L) < 0.5f || sqrtf(dist2(E, T)) < 0.5f) return 0;

    // Finds the level below 255 whose target colour lies nearest the estimated solid colour;
    // scanning down with a strict comparison keeps the highest level on ties.
    float best = 300000.0f;
    int level = 255;
    for (int v = 254; v >= 1; --v) {
        float d2 = dist2(kcmAt(m_pTargetKcm, v), E);
        if (d2 < best) {
            best = d2;
            level = v;
        }
    }
    // 255 remains only if no level came under the 300000 starting distance.
    if (level == 255) return 0;
    // The light-ink ramp starts 8 levels below the matched level, clamped at 0: level 200 gives
    // 192, and level 5 gives 0.
    const int start = std::max(level - 8, 0);

    // Along the same ink axis of the CMY target grid, the anchor is the first level whose L is not
    // above the estimated L. Later levels are scored by how closely their per-channel distance
    // from the anchor matches the size of d, and the best one gives offset. Without an anchor,
    // offset stays 0.
    int anchor = -1;
    tagLAB anchorLab = {0, 0, 0};
    int offset = 0;
    best = 300000.0f;
    for (int v = 0; v <= 255; ++v) {
        tagLAB lab = TrilinearInterp3DLab(cyanSide ? v : 0, cyanSide ? 0 : v, 0, 255, 5, m_pTarget149);
        if (anchor < 0) {
            if (lab.L <= E.L) {
                anchor = v;
                anchorLab = lab;
            }
            continue;
        }
        float sL = fabsf(anchorLab.L - lab.L) - fabsf(d.L);
        float sa = fabsf(anchorLab.a - lab.a) - fabsf(d.a);
        float sb = fabsf(anchorLab.b - lab.b) - fabsf(d.b);
        float sum = sL * sL + sa * sa + sb * sb;
        if (sum < best) {
            best = sum;
            offset = v - anchor;
        }
    }
    // Integer halving happens before the cast, so offset 13 gives shift 6.
    const float shift = static_cast<float>(offset / 2);
    // Entries below start stay 0; from start onward, the light row rises linearly toward shift at
    // 255.
    for (int v = start; v <= 255; ++v)
        lightRow[v] = static_cast<short>(TruncToInt(LinearInterp(static_cast<float>(start), 0.0f, 255.0f, shift,
                                                                  static_cast<float>(v), 3.0f)));
    // The full row holds how far a line from (0, shift) to (128, 128) lies above v, floored at 0;
    // entry 0 and every entry from 128 up stay 0.
    for (int v = 1; v <= 127; ++v) {
        int x = TruncToInt(LinearInterp(0.0f, shift, 128.0f, 128.0f, static_cast<float>(v), 1.0f) -
                           static_cast<float>(v));
        fullRow[v] = static_cast<short>(std::max(0, x));
    }
    return 1;
}

int TwoHeadCoCo::MakeCoCoTable(int media, int quality, const unsigned char* table,
                               const signed char* values, unsigned char* bin) {
    if (!table || !values || !bin) return 0;
    std::unique_ptr<tagLAB[]> grid(new (std::nothrow) tagLAB[125]);
    // The KCM grid keeps L at 0 and carries the light-cyan and light-magenta changes in a and b,
    // read from values 375 and 456 onward.
    std::unique_ptr<tagLAB[]> kcmGrid(new (std::nothrow) tagLAB[81]);
    std::unique_ptr<signed char[]> rows(new (std::nothrow) signed char[68]);
    if (!grid || !kcmGrid || !rows) return 0;
    const unsigned char* coefficients = GetCoefficientTable(true, media, quality, table);
    BuildCmyGrid(values, coefficients, grid.get());
    for (int n = 0; n < 81; ++n) {
        kcmGrid[n].L = 0;
        kcmGrid[n].a = static_cast<float>(values[375 + n] * static_cast<double>(coefficients[375 + n]) / 100.0f);
        kcmGrid[n].b = static_cast<float>(values[456 + n] * static_cast<double>(coefficients[456 + n]) / 100.0f);
    }
    // 68 = four 17-entry rows, each value scaled by its coefficient, rounded and clamped to a
    // signed byte.
    for (int n = 0; n < 68; ++n)
        rows[n] = static_cast<signed char>(SetIntDataToRange(
            Rnd(values[537 + n] * static_cast<double>(coefficients[537 + n]) / 100.0f), -128, 127));
    const signed char* row0 = rows.get();
    const signed char* row1 = rows.get() + 17;
    const signed char* row2 = rows.get() + 34;
    const signed char* row3 = rows.get() + 51;

    // Scans 17 entries of the light planes, stepping by 289 = 17 squared in plane 4 and by 17 in
    // plane 5; the maxima scale the full-ink levels before the full row is read.
    unsigned char maxLightCyan = 0, maxLightMagenta = 0;
    for (int i = 0; i < 17; ++i) {
        maxLightCyan = std::max(maxLightCyan, bin[4 * kPlane + 289 * i]);
        maxLightMagenta = std::max(maxLightMagenta, bin[5 * kPlane + 17 * i]);
    }
    // maxLightCyan 204 gives fc 0.8, so a cyan level of 100 reads the full row at 80.
    const float fc = maxLightCyan / 255.0f;
    const float fm = maxLightMagenta / 255.0f;
    const unsigned char* mapC = table + CoCoLayout::kCyanMap;
    const unsigned char* mapM = table + CoCoLayout::kMagentaMap;
    const unsigned char* mapY = table + CoCoLayout::kYellowMap;

    for (int e = 0; e < kLastEntry; ++e) {
        unsigned char& cy = bin[e];
        unsigned char& mg = bin[kPlane + e];
        unsigned char& ye = bin[2 * kPlane + e];
        unsigned char& lc = bin[4 * kPlane + e];
        unsigned char& lm = bin[5 * kPlane + e];
        // Ink moved from the light to the full-strength inks.
        auto extra = [&](unsigned char light, unsigned char full, const signed char* lightRow,
                         const signed char* fullRow, float scale) -> int {
            // No light ink means no moved ink.
            if (light == 0) return 0;
            // LinearInterpCharData reads a 17-point row spread over 0 to 255, the same levels
            // FindDeltaFullStrengthInk sampled.
            int t = LinearInterpCharData(17, 255, lightRow, light);
            // When full-strength ink is already present, the scaled full row replaces the
            // light-row value.
            if (t != 0 && full != 0)
                return LinearInterpCharData(17, 255, fullRow, TruncToInt(full * scale));
            return t;
        };
        // Computed from the entry's original levels, before cy and mg are rewritten.
        const int xc = extra(lc, cy, row0, row2, fc);
        const int xm = extra(lm, mg, row1, row3, fm);
        float dC, dM, dY;
        TetrahedralInterp3DLab(mapC[cy], mapM[mg], mapY[ye], 64, 255, 5, grid.get(), &dC, &dM, &dY);
        // Cyan is adjusted when either cyan or light cyan is present, so moved ink can appear
        // where cy was 0.
        if (cy || lc) cy = AddClamped(cy, static_cast<double>(dC) + xc);
        if (mg || lm) mg = AddClamped(mg, static_cast<double>(dM) + xm);
        if (ye) ye = AddClamped(ye, dY);
        float d0, dlc, dlm;
        // Uses the original light levels, while the conditions below test cy and mg after their
        // update.
        LinearInterp2DLab(lc, lm, 255, 9, kcmGrid.get(), &d0, &dlc, &dlm);
        if (cy || lc) lc = AddClamped(lc, dlc);
        if (mg || lm) lm = AddClamped(lm, dlm);
    }
    return 1;
}
