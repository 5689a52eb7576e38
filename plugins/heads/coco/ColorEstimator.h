// ColorEstimator.h - predicts what the installed printhead prints when the
// colour table aims at the target colours.
#ifndef VEXA_COLORESTIMATOR_H
#define VEXA_COLORESTIMATOR_H

#include "CoCo.h"

class ColorEstimator : public CoCo {
public:
    ColorEstimator();
    ~ColorEstimator() override;

    int EstimateColors(int patches, int neutrals, const float* reference, const float* measured,
                       const float* target, float* out);
    int DoEstimation();
    static float GetMaxLRatio(int c, int m, int y);
    static float GetMaxChromaRatio(int c, int m, int y);
    static float GetMaxHueShiftDegrees(int c, int m, int y);

private:
    const tagLAB* m_pReference = nullptr;
    const tagLAB* m_pTarget = nullptr;
    const tagLAB* m_pMeasured = nullptr;
    tagLAB* m_pOut = nullptr;
    int m_sb4Patches = 0;
    int m_sb4GridDim = 0;
    int m_sb4Neutrals = 0;
};

#endif
