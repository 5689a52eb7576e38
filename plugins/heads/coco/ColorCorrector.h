// ColorCorrector.h - turns the difference between target and estimated
// colours into ink changes at the correction grid points.
#ifndef VEXA_COLORCORRECTOR_H
#define VEXA_COLORCORRECTOR_H

#include "CoCo.h"

class ColorCorrector : public CoCo {
public:
    ColorCorrector();
    ~ColorCorrector() override;

    int ComputeDeltaValuesByModel(bool kcm, int n, const unsigned char* table,
                                  const tagLAB* target, const tagLAB* estimated, float* out);
    static int MoveNeutralDataToNeutralBuf(int n, int neutrals, int binGrid, const tagLAB* patches,
                                           tagLAB* ramp);
    int CorrectNeutralColors(int rampCount, int n, tagLAB* out);
    static int ComputePrimSensitivity(int count, int n, const tagLAB* grid, tagLAB (*out)[17]);
    static int ComputeNeutralSensitivity(int count, const tagLAB* ramp, int levels,
                                         const tagLAB* nearNeutrals, tagLAB (*prim)[17],
                                         tagLAB (*out)[17]);
    static void GetWeightedSens(int count, float w, tagLAB (*a)[17], tagLAB (*b)[17],
                                tagLAB (*out)[17]);

    virtual int GetMemory();
    virtual void ReleaseMemory();

protected:
    // Sets the CMY counts and patch pointers, builds both grey ramps and blends
    // the neutral correction into the changes at the grey diagonal of the
    // first 375 values. Failures only skip the blend.
    void BlendNeutralAxis(const tagLAB* target149, const tagLAB* estimated149);

    const tagLAB* m_pTarget = nullptr;
    const tagLAB* m_pEstimated = nullptr;
    float* m_pfDelta = nullptr;
    tagLAB m_aTargetRamp[29] = {};
    tagLAB m_aEstimatedRamp[29] = {};
    int m_sb4Patches = 0;
    int m_sb4BinEntries = 0;
    int m_sb4GridCount = 0;
    int m_sb4BinGridCount = 17;
    int m_sb4Neutrals = 0;
};

#endif
