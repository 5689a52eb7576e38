// CoCo.h - root of the colour consistency correction classes: colour
// arithmetic, interpolation, smoothing, the grid operations, the patch-set
// expansions and the limiting of correction values.
#ifndef VEXA_COCO_H
#define VEXA_COCO_H

#include "CoCoTypes.h"

class CoCo {
public:
    CoCo();
    virtual ~CoCo();

    // --- Table -------------------------------------------------------------
    // Brings every multi-byte field of a 26540-byte table from little-endian
    // to host order, in place (no change on a little-endian host).
    static void MakeCoCoBinEndianIndependant(unsigned char* table);
    // Paper class 0..7 and quality index 0..1 for the coefficient sets.
    static void GetHostCocoPaerQuality(int media, int quality, int* paperClass,
                                       int* qualityIndex);
    // Start of the coefficient set for the media and quality.
    static const unsigned char* GetCoefficientTable(bool twoHead, int media, int quality,
                                                    const unsigned char* table);

    // --- Colour arithmetic -------------------------------------------------
    static tagLAB LabMul(tagLAB p, float k);
    static tagLAB LabSub(tagLAB p, tagLAB q);
    static float LinearInterp(float x0, float y0, float x1, float y1, float x);
    static float LinearInterp(float x0, float y0, float x1, float y1, float x, float p);
    static float LinearInterp1DFloat(int n, float max, const float* table, float v);
    static tagLAB LinearInterp1DLab(int n, float max, const tagLAB* table, float v);
    static float Get2DPointAngle(float x, float y);
    static void AbToChromaDegree(float a, float b, float* chroma, float* degree);
    static void AbFromChromaDegree(float chroma, float degree, float* a, float* b);
    static void AbFromChromaHue(float chroma, float hue, float* a, float* b);
    static float NormalizeDegree(float degrees);
    static float NormalizeDegreeDiff(float d);
    static void SmoothFloatData(float* values, int n, int width);
    static void SmoothLabData(int n, int width, tagLAB* values);
    static int InvertMatrix(int n, float* matrix);
    static void GetCubeAxesDexsFrom1DIndex(int index, int n, int* i, int* j, int* k);
    static int DataNumToPlaneDim(long count);
    static int DataNumToCubeDim(long count);
    static int isCube(long count) { return DataNumToCubeDim(count); }
    static int SetIntDataToRange(int value, int low, int high);
    // Truncation toward zero that stays defined for any float (NaN gives 0,
    // values beyond the int range give its ends).
    static int TruncToInt(double v);
    // Halves away from zero: add 0.5 (or subtract it for negatives), truncate.
    static int Rnd(double v);

    // --- Grid interpolation ------------------------------------------------
    static void TetrahedralInterp3DLab(int x, int y, int z, int step, int max, int count,
                                       const tagLAB* grid, float* out0, float* out1,
                                       float* out2);
    static void LinearInterp2DLab(int a, int b, int max, int count, const tagLAB* grid,
                                  float* out0, float* out1, float* out2);
    static void ContribFromOnePoint(float weight, const tagLAB& point, double* sum);
    static tagLAB TrilinearInterp3DLab(int x, int y, int z, int max, int count,
                                       const tagLAB* grid);
    static signed char LinearInterpCharData(int count, int max, const signed char* row,
                                            int value);

    // --- Patch-set expansions ---------------------------------------------
    static int GetCmy149From57Data(int count, const tagLAB* in57, tagLAB* out149);
    static int GetKcm81From49Data(int count, const tagLAB* in49, tagLAB* out81);
    // Lays 57 XYZ patches out as the model's 27 primaries and three 7-step
    // ramps (colorant-major).
    static void FillNeug3ModelWithTestData(int levels, int rampSteps, const tagCOLOR_VAL* xyz,
                                           tagCOLOR_VAL* primaries, tagCOLOR_VAL* ramps);

    // --- Safeguards ----------------------------------------------------------
    int SafeguardDeltaTable(int count, float* values, signed char* out);
    int SafeguardCmyOrKcmDeltaData(int count, float* values, signed char* out);

    // Quadratic least-squares fit c0 + c1 x + c2 x^2.
    static void FitCurve(int n, const float* x, const float* y, float* coefficients);
    static void ComputeCurveCoefficients(const float* sums, float* coefficients);
    static float GetFittedValue(const float* coefficients, float x);
    int FitGridLine(int start, int offset, int stride, int n, float* run,
                    const unsigned char* levels, float* line, int coefficientCount,
                    float* coefficients);
    int FixUsingTwoEndValues(int start, int offset, int stride, int n, float* run,
                             const unsigned char* levels, float* line, int coefficientCount,
                             float* coefficients);
    void GlobalGuardOne(float absCap, float slopeCap, int level, float signRef, float slopeRef,
                        float* value) const;
    void GlobalGuardCrossTalks(int limit, float slopeCap, int count, const int* rowLevels,
                               float* values) const;
    void GlobalGuardOneCrossTalk(int limit, float slopeCap, int level, float* value) const;

    // Parameters of the limiting.
    unsigned char m_bSafeguard = 1;       // limiting on
    unsigned char m_bByteLimit = 30;      // largest change, in ink units
    float m_fSlopeCap = 0.15f;
    float m_fSlopeTolerance = 0.1f;
    float m_fOppositeSlopeLimit = 0.0f;
    float m_fFactorNumerator = 0.15f;
    float m_fRowSlopeCap = 0.05f;
    int32_t m_sb4RowLowerBound = 0;

private:
    struct SafeguardMode;
    void CleanDeltaDataFaces(const SafeguardMode& mode, float* values) const;
    void FindDeltaDataPrimStatus(const SafeguardMode& mode, const float* values,
                                 const unsigned char* levels, float* mean, float* median) const;
    static void GetDeltaDataStat(int count, const float* changes, const unsigned char* levels,
                                 float* mean, float* median);
    void DetermineChannelDifferenceFactors(const SafeguardMode& mode, const float* mean,
                                           float* factor) const;
    void GuardPass(const SafeguardMode& mode, float* values, const unsigned char* levels,
                   const float* factor, const float* mean, const float* median) const;
};

#endif
