/*
 * EBinaryCMYK: captures pages as pictures. The binary CMYK raster lines of a
 * page become one PBM file per ink plane ("<Filename>.<page>.<plane>.pbm")
 * and one composite PBM of all planes ORed together
 * ("<Filename>.<page>.composite.pbm"); contone CMYK lines become one PPM
 * colour file ("<Filename>.<page>.ppm"). "Passthrough" source pads receive
 * every message.
 */
#ifndef EBINARYCMYK_H
#define EBINARYCMYK_H

#include <stdint.h>

#include "XAVO.h"

class EBinaryCMYK : public XAVO::EObject {
public:
    static const int kMaxPlanes = 20;

    /* One row of the descriptor table: the mode's vertical resolution and the
     * planes of its binary raster lines, by binary CMYK descriptor. */
    struct DescriptorRow {
        uint32_t b4VerticalResolution;
        uint16_t b2Planes;
    };
    /* The row of a descriptor, or null for one without a row. */
    static const DescriptorRow* FindDescriptorRow(uint32_t descriptor);

    EBinaryCMYK();
    ~EBinaryCMYK() override;
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    void CalculateMultiplier();

    uint32_t m_b4Debug;
    uint16_t m_b2Passthrough;
    int32_t m_fCapturing;
    int32_t m_sb4PageCounter;
    /* Rows of the picture written so far; raster line y (numbered from 0,
       as the engine numbers them) is row y. */
    int32_t m_sb4RowsWritten;
    int32_t m_sb4PrintableWidth;
    int32_t m_sb4PrintableHeight;
    uint32_t m_b4HorizontalInputResolution;
    uint32_t m_b4VerticalInputResolution;
    uint32_t m_b4EdgeToEdge;
    uint32_t m_b4TopOverSprayPixels;
    uint32_t m_b4LeftOverSprayPixels;
    uint32_t m_b4BottomOverSprayPixels;
    uint32_t m_b4RightOverSprayPixels;
    uint32_t m_b4Descriptor;
    uint16_t m_b2VerticalMultiplier;
    uint16_t m_b2Planes;
    unsigned short m_b2DumpType;      /* 0 none, 6 contone, 7 binary */
    uint32_t m_b4PlaneLength;         /* bytes of a plane row, or pixels of a contone line */
    XAVO::SFileWrite* m_apPlaneFiles[kMaxPlanes];
    XAVO::SFileWrite* m_pCompositeFile;
    unsigned char* m_pbLine;
    unsigned char* m_pbBlankRow;

private:
    int StartPage(XAVO::QObject* page);
    int BinaryLine(XAVO::QObject* raster);
    int ContoneLine(XAVO::QObject* raster);
    int StartBinaryDump(XAVO::QObject* raster);
    int StartContoneDump(XAVO::QObject* raster);
    bool RowIsNext(int64_t y);
    void EndPage();
    void ReleaseDump();
};

#endif
