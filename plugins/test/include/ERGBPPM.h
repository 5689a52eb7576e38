/*
 * ERGBPPM: writes the RGB contone pages that pass through it as binary PPM
 * pictures (P6), one file per page ("<Filename>.<page>.ppm", the page counted
 * from 1), lines that no raster covers filled with white. With "CapturePage"
 * only that page is written. "Passthrough" source pads receive every message
 * after the element has handled it.
 */
#ifndef ERGBPPM_H
#define ERGBPPM_H

#include <stdint.h>

#include "XAVO.h"

class QStartPage;
class QRGBContoneRaster;

class ERGBPPM : public XAVO::EObject {
public:
    ERGBPPM();
    ~ERGBPPM() override;
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    uint32_t m_ulDebug;
    uint16_t m_usPassthrough;
    int32_t m_bCapturing;
    int32_t m_iPageNumber;
    XAVO::SFileWrite* m_pFile;
    int32_t m_iWidth;
    int32_t m_iHeight;
    unsigned char* m_pLine;
    unsigned char* m_pWhiteLine;
    /* Rows of the picture written so far; raster line y (numbered from 0,
       as the engine numbers them) is row y. */
    int32_t m_iRowsWritten;

private:
    int StartPage(XAVO::QObject* page);
    int Raster(QRGBContoneRaster* raster);
    int EndPage();
    void ClosePage();
};

#endif
