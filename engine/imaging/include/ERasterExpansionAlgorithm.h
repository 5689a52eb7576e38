// ERasterExpansionAlgorithm.h - the raster expansion element for
// edge-to-edge printing, and its arithmetic (RasterExpansion).
//
// For a portrait edge-to-edge page the element enlarges the planar CMYK image
// by nearest-neighbour replication (each source pixel and line written once
// or twice) so that its width grows by the left and right overspray, and
// keeps the printable height plus the top and bottom overspray, centred on
// the enlarged image. Other pages pass through unchanged; an edge-to-edge page
// that asks for expansion and is not enlarged loses its overspray values, so
// that the elements below lay out its lines as they come.
#ifndef VEXA_ERASTEREXPANSIONALGORITHM_H
#define VEXA_ERASTEREXPANSIONALGORITHM_H

#include <stdint.h>

#include "QObjects.h"
#include "XAVO.h"

class RasterExpansion {
public:
    RasterExpansion();
    virtual ~RasterExpansion();

    void Initialize(unsigned short dH, unsigned short dW, unsigned long W, unsigned long H, unsigned long Wtot,
                    unsigned long Htot, unsigned short top, unsigned short left, unsigned short right,
                    unsigned short bottom);
    // yOut = y + y dH / H; 1 when the line is to be written twice.
    int VerticalExpansionAlgorithm(unsigned long y, unsigned long* yOut);
    // Expands pixels start .. end-1 of each plane (input planes inStride
    // apart, output planes left + right + inStride apart).
    void HorizontalExpansionAlgorithm(unsigned char* in, unsigned long start, unsigned long end, unsigned char* out,
                                      unsigned long* outStart, unsigned long* outEnd, unsigned short planes,
                                      unsigned long inStride);

    uint16_t m_b2Top, m_b2Left, m_b2Right, m_b2Bottom;
    uint16_t m_b2DH, m_b2DW;
    uint32_t m_b4W, m_b4H, m_b4Wtot, m_b4Htot;
};

class ERasterExpansionAlgorithm : public XAVO::EObject {
public:
    ERasterExpansionAlgorithm();
    ~ERasterExpansionAlgorithm() override;

    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    uint32_t GetRowMultiplier() const { return m_b4RowMultiplier; }
    uint16_t GetBottomCrop() const { return m_b2BottomCrop; }
    uint16_t GetTopCrop() const { return m_b2TopCrop; }
    bool IsExpanding() const { return m_pbBuffer != nullptr; }
    const RasterExpansion& Expansion() const { return m_Expansion; }

private:
    int StartPage(XAVO::QObject* message);
    int ExpandLine(XAVO::QObject* message);
    int EndPage(XAVO::QObject* message);
    int Forward(XAVO::QObject* message);
    int SendError(unsigned int errorId, const char* text);
    void SetRowMultiplier(int family, int descriptor, uint16_t useAlternateModes, uint32_t verticalResolution);

    uint32_t m_b4EdgeToEdge, m_b4ExpandRasters;
    uint32_t m_b4H, m_b4W;
    uint16_t m_b2T, m_b2B, m_b2L, m_b2R;
    int32_t m_sb4Descriptor;
    uint32_t m_b4RowMultiplier;
    uint32_t m_b4Scale, m_b4Wtot, m_b4Hexp, m_b4Htot;
    uint16_t m_b2DW, m_b2DH;
    uint16_t m_b2BottomCrop, m_b2TopCrop;  // c1, c2

    RasterExpansion m_Expansion;
    unsigned char* m_pbBuffer;  // planes x Wtot bytes while a page is set up
    uint32_t m_b4BufferPlanes;
    QCMYKContoneRaster m_Output;
    QError m_Error;
};

#endif  // VEXA_ERASTEREXPANSIONALGORITHM_H
