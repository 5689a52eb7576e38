// HeadCoCo.h - the one-head and two-head correction flows: from calibration
// data to correction values, and from correction values to the corrected bin.
#ifndef VEXA_HEADCOCO_H
#define VEXA_HEADCOCO_H

#include <stddef.h>

#include "ColorCorrector.h"

class OneHeadCoCo : public ColorCorrector {
public:
    OneHeadCoCo();
    ~OneHeadCoCo() override;

    // table: host-order colour-correction data; headData: the colour
    // printhead's block from its second byte on, `length` bytes of it.
    int CreateDefaultDeltaTable(const unsigned char* table, const unsigned char* headData,
                                size_t length, signed char* out, tagPrinterSubFamily subFamily);
    int CorrectColors(const unsigned char* table, const tagLAB* target149,
                      const tagLAB* estimated149, signed char* out);
    int MakeCoCoTable(int media, int quality, const unsigned char* table,
                      const signed char* values, unsigned char* bin);

    int GetMemory() override;
    void ReleaseMemory() override;
    const float* Deltas() const { return m_pfDelta; }
};

class TwoHeadCoCo : public ColorCorrector {
public:
    TwoHeadCoCo();
    ~TwoHeadCoCo() override;

    int CreateDefaultDeltaTable(const unsigned char* table, const unsigned char* headData1,
                                size_t length1, const unsigned char* headData2, size_t length2,
                                signed char* out, tagPrinterSubFamily subFamily);
    int CorrectColors(const unsigned char* table, const tagLAB* target149,
                      const tagLAB* estimated149, const tagLAB* targetKcm81,
                      const tagLAB* estimatedKcm81, signed char* out);
    int FindDeltaFullStrengthInk(bool cyanSide, short* lightRow, short* fullRow);
    // Needs a six-plane bin.
    int MakeCoCoTable(int media, int quality, const unsigned char* table,
                      const signed char* values, unsigned char* bin);

    int GetMemory() override;
    void ReleaseMemory() override;
    const float* Deltas() const { return m_pfDelta; }

private:
    const tagLAB* m_pTargetKcm = nullptr;
    const tagLAB* m_pEstimatedKcm = nullptr;
    const tagLAB* m_pTarget149 = nullptr;
    int m_sb4KcmPatches = 0;
    int m_sb4KcmNeutrals = 0;
    int m_sb4KcmGridCount = 0;
};

#endif
