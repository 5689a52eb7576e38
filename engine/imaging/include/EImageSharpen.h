// EImageSharpen.h - the image sharpening element.
//
// Sharpens RGB contone lines on a half-resolution luminance image: from every
// second line the luminance of every second pixel, convolved with a 5 x 5
// high-pass kernel, is added to the luminance of each 2 x 2 block of pixels
// (JFIF RGB <-> YCbCr). Lines wait in a ring of ten until the lines below
// them have arrived; a break in the line numbers (a white line the engine did
// not send) ends the run. The output is one QRGBContoneRaster made at page
// start whose data pointer is set to a ring slot before each push.
#ifndef VEXA_EIMAGESHARPEN_H
#define VEXA_EIMAGESHARPEN_H

#include <stdint.h>

#include "QObjects.h"
#include "XAVO.h"

class EImageSharpen : public XAVO::EObject {
public:
    EImageSharpen();
    ~EImageSharpen() override;

    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    bool IsEnabled() const { return m_fEnabled; }
    // The kernel entry at row r, column t.
    double KernelAt(int r, int t) const { return m_adKernel[r][t]; }

    enum { RING = 10, LUMA_ROWS = 5 };

private:
    struct Slot {
        unsigned char* data;
        uint32_t format;
        uint32_t xStart;
        uint32_t yStart;
        uint32_t xStartOffset;
        uint32_t xEndOffset;
        uint32_t pixels;
        uint32_t bytes;
    };
    typedef void (EImageSharpen::*FilterFunction)();

    int StartPage(XAVO::QObject* message);
    int TakeLine(XAVO::QObject* message);
    int EndPage(XAVO::QObject* message);
    int Forward(XAVO::QObject* message);
    int PushSlot(uint32_t runIndex);
    void ReleasePage();

    void Filter() { (this->*m_pFilter)(); }
    template <int Layout>
    void FilterLayout();
    void FilterA();
    void FilterB();
    void FilterC();
    void FilterD();
    void FilterE();

    bool m_fEnabled;
    uint32_t m_b4Width;         // W
    uint32_t m_b4BytesPerLine;  // 3 W or 4 W
    uint32_t m_b4Run;           // h
    uint32_t m_b4LastLine;
    Slot m_aSlots[RING];
    double* m_apdLuma[LUMA_ROWS];  // W / 2 + 1 samples each
    double m_adKernel[5][5];
    double* m_pdDetail;  // W / 2 + 1: the detail term per 2 x 2 block of a line pair
    FilterFunction m_pFilter;
    QRGBContoneRaster* m_pOutput;
};

#endif  // VEXA_EIMAGESHARPEN_H
