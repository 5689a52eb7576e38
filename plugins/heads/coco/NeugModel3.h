// NeugModel3.h - cellular Yule-Nielsen-modified Neugebauer printer model in
// CIE XYZ, and the Lab/XYZ conversions under a fixed white.
#ifndef VEXA_NEUGMODEL3_H
#define VEXA_NEUGMODEL3_H

#include "CoCo.h"

// Holds the colorant set-up, per-colorant area curves and the per-call coverage that DcToXyz uses;
// SetupModel must succeed before DcToXyz or DcToLab return anything but zeros.
class NeugModel3 : public CoCo {
public:
    NeugModel3();
    ~NeugModel3() override;

    bool SetupModel(int colorants, int levels, const unsigned char* primaryLevels, int rampSteps,
                    const unsigned char* rampLevels, const tagCOLOR_VAL* ramps,
                    const tagCOLOR_VAL* primaries);
    // p is applied to each primary before weighting, and the sum is then raised to the model's
    // power.
    void DcToXyz(tagCOLOR_DC dc, float p, float* X, float* Y, float* Z);
    void DcToLab(tagCOLOR_DC dc, float p, float* L, float* a, float* b);
    float GetPower() const { return m_fPower; }
    // Affects the area curves only at the next SetupModel.
    void SetPowers(float n) { m_fPower = n; }

    static void LabToXyz(float L, float a, float b, float* X, float* Y, float* Z);
    static void XyzToLab(float X, float Y, float Z, float* L, float* a, float* b);
    static void GetWhiteXyz(float* X, float* Y, float* Z);
    static void SetWhiteXyz(float X, float Y, float Z);

    static float GetBestArea(float value, float paper, float solid, float p);
    static int CubicSplineInterpD1(int nIn, int nOut, const float* xIn, const float* yIn,
                                   float d2Start, float d2End, const float* xOut, float* yOut);
    static float CorrectForSpecialLab2Xyz(float yr, float value, float k, float c, float white);
    static float GetColorWhiteRatioFuncValue(float t);

    // Effective dot area of a colorant in a channel at an ink level.
    float GetArea(int colorant, int channel, int level) const {
        // colorant and channel must be below 3, and level must be 0 to 255.
        return m_afArea[colorant][channel][level];
    }

    static float mSystemWhiteX;
    static float mSystemWhiteY;
    static float mSystemWhiteZ;

private:
    void GetLowIndexFromDcLevels(tagCOLOR_DC dc, int* low) const;
    void GetCurrentDeltaCoverage(tagCOLOR_DC dc, const int* low);
    int ComputeAreaCoverage();
    static void Sp2(int nIn, int nOut, const float* x, const float* y, float d2Start,
                    float d2End, const float* xOut, float* yOut, float* c, float* e);

    // The area curves use the reciprocal of this exponent.
    float m_fPower = 2.0f;
    int m_sb4Colorants = 0;
    int m_sb4Levels = 0;
    int m_sb4RampSteps = 0;
    int m_sb4Channels = 3;
    // Scratch written on every DcToXyz call.
    float m_afCoverage[3][3] = {};
    unsigned char m_abPrimaryLevels[3] = {};
    unsigned char m_abRampLevels[17] = {};
    // Indexed [colorant][ramp step].
    tagCOLOR_VAL m_aRamps[3][17] = {};
    // 27 = 3 levels to the third power, indexed in base levels with the first colorant most
    // significant.
    tagCOLOR_VAL m_aPrimaries[27] = {};
    // Indexed [colorant][X, Y or Z channel][ink level].
    float m_afArea[3][3][256] = {};
};

#endif
