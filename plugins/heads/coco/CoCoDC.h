// CoCoDC.h - checks and repair of a printhead's measured patch colours
// against the reference colours of the colour-correction data table.
#ifndef VEXA_COCODC_H
#define VEXA_COCODC_H

#include <stdint.h>

#include "CoCoTypes.h"

class CoCoDC {
public:
    enum MODE { MODE_3D = 0, MODE_2D = 1 };
    // Step results.
    enum { DC_NONE = 0, DC_REPAIRED = 1, DC_FAILED = 2, DC_STOP = 3, DC_MARKED = 4, DC_DONE = 5 };
    // Component status.
    static constexpr float kGood = 0.0f;
    static constexpr float kSuspect = 1.0f;
    static constexpr float kRepaired = -1.0f;

    CoCoDC();
    ~CoCoDC();

    // measured: 57 (49) Lab values, replaced by the repaired values when a
    // repair was made; reference: the table's reference Lab values;
    // thresholdBlock: the threshold block in host order, from its format
    // number on. 1 when the data may be used, 0 when rejected.
    int CMY_CoCoDC(float* measured, const float* reference, const unsigned char* thresholdBlock);
    int KCM_CoCoDC(float* measured, const float* reference, const unsigned char* thresholdBlock);

    int Initialize(const float* measured, const float* reference, int d, int n);
    int setCMY_Threshold(const unsigned char* block);
    int setKCM_Threshold(const unsigned char* block);
    int QuickCheck();
    int InitialCheck();
    int FixWhitePoint(int mode);
    int CheckDifference(const int* patches, int count, tagLAB tolerance);
    int CheckTrend(const int* patches, int count, tagLAB tolerance);
    int CheckCMY_Trend();
    int CheckCM_Trend();
    int CheckNearNeutral(const int* group);
    int FixNearNeutral(const int* group);
    int FixLab_1D(const int* patches, int count);
    int FixALL_CMY();
    int FixLab_CMY(int i, int j, int k);
    int FixALL_KCM();
    int FixLab_KCM(int i, int j);
    int estimate_from_neighbor(int patch, int before, int after);
    int isFixed() const;
    void copyData(float* out) const;
    float deltaE(int patch);
    void Difference(int patch, tagLAB* out) const;
    static void Difference(tagLAB a, tagLAB b, tagLAB* out);
    void CleanUp();

    // Read access for tests and diagnostics.
    float Status(int patch, int component) const { return m_afStatus[patch][component]; }
    const tagLAB& Working(int patch) const { return m_aWorking[patch]; }
    float Mean() const { return m_fMean; }
    float StdDev() const { return m_fStdDev; }
    float Threshold(int i) const { return m_afT[i]; }

private:
    static constexpr int kMax = CoCoLayout::kCmyPatches;

    bool AnySuspect(int patch) const;
    void MarkWhole(int patch);
    // Repairs the suspect components of a patch from its neighbour sums; a
    // component needs at least `minCount` good neighbour values (and one).
    bool RepairFromSums(int patch, int minCount);
    void ResetSums(int patch);

    tagLAB m_aWorking[kMax] = {};
    tagLAB m_aReference[kMax] = {};
    tagLAB m_aDiff[kMax] = {};
    float m_afOffsetSum[kMax][3] = {};
    float m_afCount[kMax][3] = {};
    float m_afInitialDE[kMax] = {};
    float m_afCurrentDE[kMax] = {};
    float m_afStatus[kMax][3] = {};
    int32_t m_asb4Visits[kMax] = {};
    float m_fMean = 0, m_fMax = 0, m_fStdDev = 0;
    int32_t m_sb4WholePatch = 0;
    uint16_t m_b2Format = 0;
    float m_afT[55] = {};
    int32_t m_sb4N = 0, m_sb4D = 0, m_sb4D2 = 0, m_sb4D3 = 0, m_sb4Dm1 = 0;
    bool m_fInitialized = false;
};

#endif
