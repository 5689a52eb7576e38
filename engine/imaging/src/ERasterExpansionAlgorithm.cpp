// ERasterExpansionAlgorithm.cpp - the raster expansion element (see
// ERasterExpansionAlgorithm.h).
#include "ERasterExpansionAlgorithm.h"

#include <string.h>

#include <initializer_list>
#include <new>

#include "ImagingLimits.h"

// ---- RasterExpansion ------------------------------------------------------------

RasterExpansion::RasterExpansion()
    : m_b2Top(0), m_b2Left(0), m_b2Right(0), m_b2Bottom(0), m_b2DH(0), m_b2DW(0), m_b4W(0), m_b4H(0), m_b4Wtot(0),
      m_b4Htot(0) {}

RasterExpansion::~RasterExpansion() {}

// Stores the geometry for both mapping methods; the unsigned long sizes are narrowed to 32 bits.
void RasterExpansion::Initialize(unsigned short dH, unsigned short dW, unsigned long W, unsigned long H,
                                 unsigned long Wtot, unsigned long Htot, unsigned short top, unsigned short left,
                                 unsigned short right, unsigned short bottom) {
    m_b2DH = dH;
    m_b2DW = dW;
    m_b4W = static_cast<uint32_t>(W);
    m_b4H = static_cast<uint32_t>(H);
    m_b4Wtot = static_cast<uint32_t>(Wtot);
    m_b4Htot = static_cast<uint32_t>(Htot);
    m_b2Top = top;
    m_b2Left = left;
    m_b2Right = right;
    m_b2Bottom = bottom;
}

int RasterExpansion::VerticalExpansionAlgorithm(unsigned long y, unsigned long* yOut) {
    if (m_b4H == 0) {
        *yOut = y;
        return 0;
    }
    const uint32_t y32 = static_cast<uint32_t>(y);
    const uint32_t added = y32 * m_b2DH / m_b4H;
    *yOut = y32 + added;
    return added != (y32 + 1) * m_b2DH / m_b4H ? 1 : 0;
}

void RasterExpansion::HorizontalExpansionAlgorithm(unsigned char* in, unsigned long start, unsigned long end,
                                                   unsigned char* out, unsigned long* outStart,
                                                   unsigned long* outEnd, unsigned short planes,
                                                   unsigned long inStride) {
    // With W 0 the offsets pass through and no pixel is written.
    if (m_b4W == 0) {
        *outStart = start;
        *outEnd = end;
        return;
    }
    const uint32_t s = static_cast<uint32_t>(start), e = static_cast<uint32_t>(end);
    *outStart = s + s * m_b2DW / m_b4W;
    *outEnd = e + e * m_b2DW / m_b4W;
    // With inStride W this is W + left + right, the total width, so output planes lie that far
    // apart.
    const unsigned long outStride = m_b2Left + m_b2Right + inStride;
    for (unsigned short p = 0; p < planes; ++p) {
        const unsigned char* inPlane = in + p * inStride;
        unsigned char* outPlane = out + p * outStride;
        unsigned long position = *outStart;
        for (uint32_t j = s; j < e; ++j) {
            outPlane[position++] = inPlane[j];
            if (j * m_b2DW / m_b4W != (j + 1) * m_b2DW / m_b4W) outPlane[position++] = inPlane[j];
        }
    }
}

// ---- ERasterExpansionAlgorithm --------------------------------------------------

ERasterExpansionAlgorithm::ERasterExpansionAlgorithm()
    : m_b4EdgeToEdge(0), m_b4ExpandRasters(0), m_b4H(0), m_b4W(0), m_b2T(0), m_b2B(0), m_b2L(0), m_b2R(0),
      m_sb4Descriptor(0), m_b4RowMultiplier(1), m_b4Scale(0), m_b4Wtot(0), m_b4Hexp(0), m_b4Htot(0), m_b2DW(0),
      m_b2DH(0), m_b2BottomCrop(0), m_b2TopCrop(0), m_pbBuffer(nullptr), m_b4BufferPlanes(0) {
    SetProperty("EObjectType", "ERasterExpansionAlgorithm");
    SetProperty("Name", "ERasterExpansionAlgorithm");
}

ERasterExpansionAlgorithm::~ERasterExpansionAlgorithm() { delete[] m_pbBuffer; }

int ERasterExpansionAlgorithm::Initialize() {
    if (GetSourcePadCount() == 0) AddSourcePad(new (std::nothrow) XAVO::SOURCEPAD(this));
    if (GetSinkPadCount() == 0) AddSinkPad(new (std::nothrow) XAVO::SINKPAD(this, 0));
    return (GetSourcePad(0) && GetSinkPad(0)) ? 1 : 0;
}

int ERasterExpansionAlgorithm::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    return pad ? pad->Push(message) : 0;
}

// The error goes out on the member message with this element's name, at most 31 characters. The
// return is 0 whatever the push returns, so callers can pass it straight back as a failure.
int ERasterExpansionAlgorithm::SendError(unsigned int errorId, const char* text) {
    char name[32] = "";
    GetProperty("Name", name, sizeof name, "", "Standard");
    m_Error.SetProperty("EObjectName", name);
    m_Error.SetProperty("ErrorID", errorId);
    m_Error.SetProperty("ErrorString", text);
    Forward(&m_Error);
    return 0;
}

int ERasterExpansionAlgorithm::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    // End-of-file messages pass before any type check. Unlisted types are forwarded with the push
    // result ignored, answering 1.
    if (message->GetEOF()) return Forward(message);
    switch (message->GetType()) {
    case QTYPE_STARTPAGE: return StartPage(message);
    case QTYPE_CMYKCONTONERASTER: return ExpandLine(message);
    case QTYPE_ENDPAGE: return EndPage(message);
    case QTYPE_STARTDOC:
    case QTYPE_ENDDOC: return Forward(message);
    default:
        Forward(message);
        return 1;
    }
}

// Picks an output vertical resolution for the family and descriptor, and sets the multiplier to it
// divided by the input resolution, truncated: 1200 over 600 is 2, and over 900 is 1. A pair not
// listed leaves the multiplier as the last page set it (1 at first).
void ERasterExpansionAlgorithm::SetRowMultiplier(int family, int descriptor, uint16_t useAlternateModes,
                                                 uint32_t verticalResolution) {
    uint32_t resolution = 0;  // 0: no row; 1 with fixed set: m = 1
    bool fixedOne = false;
    auto in = [descriptor](std::initializer_list<int> list) {
        for (int d : list)
            if (d == descriptor) return true;
        return false;
    };
    if (family == PF_TAVRUNE) {
        if (in({5, 6, 7, 104})) fixedOne = true;
        else if (in({8, 14, 19, 20, 33, 34, 41, 106, 111, 112, 113, 114, 115})) resolution = 600;
        else if (in({48, 51, 53, 79, 83, 109})) resolution = 1200;
        else if (in({52, 54, 108})) resolution = useAlternateModes == 2 ? 600 : 1200;
    } else if (family == PF_OSTREL) {
        if (in({2, 3, 4})) resolution = 300;
        else if (in({6, 104, 122, 126})) resolution = 600;
        else if (in({48, 49, 50, 55, 65, 66, 69, 79, 80, 85, 93, 100, 103, 123, 124, 125, 127, 128, 129, 130, 133,
                     149, 150}))
            resolution = 1200;
        else if (in({81, 116, 117, 118, 119, 120, 121})) resolution = 2400;
    } else if (family == PF_MUNDRAKE) {
        if (in({131})) resolution = 1200;
        else if (in({141, 142, 145, 146})) resolution = 2400;
    }
    if (fixedOne) {
        m_b4RowMultiplier = 1;
    } else if (resolution) {
        // An absent input resolution counts as one line per line.
        m_b4RowMultiplier = verticalResolution ? resolution / verticalResolution : 1;
    }
}

int ERasterExpansionAlgorithm::StartPage(XAVO::QObject* message) {
    // A buffer left from a page without EndPage is dropped first. m_pbBuffer stays null on every
    // path that does not expand, which makes ExpandLine pass lines through.
    delete[] m_pbBuffer;
    m_pbBuffer = nullptr;
    m_b4BufferPlanes = 0;

    unsigned int u = 0;
    unsigned short u16 = 0;
    message->GetProperty("EdgeToEdge", &u, 0u, "Standard");
    m_b4EdgeToEdge = u;
    message->GetProperty("ExpandRasters", &u, 0u, "Standard");
    m_b4ExpandRasters = u;
    message->GetProperty("PrintableHeight", &u, 0u, "Standard");
    m_b4H = u;
    message->GetProperty("PrintableWidth", &u, 0u, "Standard");
    m_b4W = u;
    message->GetProperty("TopOverSprayPixels", &m_b2T, 0, "Standard");
    message->GetProperty("BottomOverSprayPixels", &m_b2B, 0, "Standard");
    message->GetProperty("LeftOverSprayPixels", &m_b2L, 0, "Standard");
    message->GetProperty("RightOverSprayPixels", &m_b2R, 0, "Standard");
    int descriptor = 0, family = 0;
    QStartPage* page = dynamic_cast<QStartPage*>(message);
    // The descriptor comes from the start page's own descriptor properties and stays 0 for any
    // other message type.
    if (page) page->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0, "Standard");
    m_sb4Descriptor = descriptor;
    message->GetProperty("PrinterFamily", &family, 0, "Standard");
    unsigned int vertical = 0;
    message->GetProperty("VerticalInputResolution", &vertical, 0u, "Standard");
    message->GetProperty("UseAlternateModes", &u16, 0, "Standard");
    SetRowMultiplier(family, descriptor, u16, vertical);

    // A zero height is an error only on edge-to-edge pages; otherwise the page passes unexpanded.
    if (m_b4H == 0) {
        if (m_b4EdgeToEdge == 1) return SendError(DOZ_INVALID_PRINTABLE_HEIGHT, "PrintableHeight in StartPage is set to zero");
        return Forward(message);
    }
    if (m_b4EdgeToEdge != 1 || m_b4ExpandRasters != 1 || m_b4W == 0 || m_b4H <= m_b4W) {
        // An edge-to-edge page that asks for expansion but is not enlarged
        // (landscape, square, no width) comes out W pixels wide and H lines
        // long. The elements below add the overspray to the page's width and
        // height: they would refuse every line as too short, and a line's
        // refusal is not passed on from here, so the page would print blank
        // and report success. Without the overspray they lay it out as it
        // comes, as an edge-to-edge page on paper that is not expanded.
        if (m_b4EdgeToEdge == 1 && m_b4ExpandRasters == 1)
            for (const char* key : {"TopOverSprayPixels", "BottomOverSprayPixels", "LeftOverSprayPixels",
                                    "RightOverSprayPixels"})
                message->SetProperty(key, 0u);
        return Forward(message);
    }

    unsigned int slot2 = 0;
    message->GetProperty("Slot2CartridgeType", &slot2, 0u, "Standard");
    // Worked example: W 2400, H 3600, left plus right 60, top 20, bottom 20. The scale is 1500
    // (H/W in thousandths), Wtot is 2460, the enlarged height Hexp is 3690 and Htot is 3640, so
    // there are 50 lines too many.
    m_b4Scale = m_b4H * 1000 / m_b4W;
    m_b4Wtot = m_b4W + m_b2L + m_b2R;
    m_b4Hexp = m_b4Wtot * m_b4Scale / 1000;
    m_b4Htot = m_b4H + m_b2T + m_b2B;
    if (m_b4Htot < m_b4Hexp) {
        const uint16_t extra = static_cast<uint16_t>(m_b4Hexp - m_b4Htot);
        const uint16_t centre = static_cast<uint16_t>(m_b4Hexp / 2 - m_b4H / 2 - m_b2T);
        // Centre is how far the page would start if it were centred in the enlarged height: 1845 -
        // 1800 - 20 = 25. The bottom crop is then 50 - 25 = 25, and the top crop takes the other
        // 25. A negative difference sets the bottom crop to 0 and takes all extra lines off the
        // top.
        int16_t c1 = static_cast<int16_t>(static_cast<uint16_t>(extra - centre));
        if (c1 < 0) c1 = 0;
        m_b2BottomCrop = static_cast<uint16_t>(c1);
        m_b2TopCrop = static_cast<uint16_t>(extra - m_b2BottomCrop);
    }
    // Without top and bottom overspray the rounded enlarged height can fall
    // a line short of the page; that adds no lines rather than wrapping to
    // 65535 and pushing every line off the page.
    m_b2DH = static_cast<uint16_t>(m_b4Hexp > m_b4H ? m_b4Hexp - m_b4H : 0);
    // In the worked example DH is 90 and DW is 60.
    m_b2DW = static_cast<uint16_t>(m_b4Wtot - m_b4W);
    m_Expansion.Initialize(m_b2DH, m_b2DW, m_b4W, m_b4H, m_b4Wtot, m_b4Htot, m_b2T, m_b2L, m_b2R, m_b2B);

    // Slot2CartridgeType 2 gives nine planes, and anything else gives seven; each plane is Wtot
    // bytes, zeroed.
    m_b4BufferPlanes = slot2 == 2 ? 9 : 7;
    m_pbBuffer = m_b4Wtot <= IMAGING_MAX_WIDTH
                     ? new (std::nothrow) unsigned char[static_cast<size_t>(m_b4BufferPlanes) * m_b4Wtot]()
                     : nullptr;
    if (!m_pbBuffer) {
        m_b4BufferPlanes = 0;
        return SendError(DOZ_INSUFFICIENT_MEMORY, "Cannot allocate the expansion buffer");
    }
    return Forward(message);
}

int ERasterExpansionAlgorithm::ExpandLine(XAVO::QObject* message) {
    QRaster* line = dynamic_cast<QRaster*>(message);
    // Without a buffer (a page not expanded) or with a non-raster message, the message passes
    // unchanged and 1 is returned.
    if (!m_pbBuffer || !line) {
        Forward(message);
        return 1;
    }
    const uint32_t pixels = line->m_b4PixelsPerRaster;
    // Planes come from bytes per pixel: 2400 pixels in 16800 bytes are 7 planes.
    const uint16_t planes = static_cast<uint16_t>(pixels ? line->m_b4BytesPerRaster / pixels : 0);
    // The line must be planar with planes PrintableWidth bytes apart and fit
    // the buffer.
    if (planes == 0 || planes > m_b4BufferPlanes || !line->m_pbRasterData ||
        line->m_b4BytesPerRaster < static_cast<uint64_t>(planes) * m_b4W)
        return SendError(DOZ_INVALID_VALUE, "Raster line does not fit the expansion buffer");
    // Only the planes this line uses are cleared, so pixels outside the expanded span are 0.
    memset(m_pbBuffer, 0, static_cast<size_t>(planes) * m_b4Wtot);

    m_Output.m_eDOZRasterFormatType = line->m_eDOZRasterFormatType;
    m_Output.m_b4XStart = line->m_b4XStart;
    m_Output.m_b4YStart = line->m_b4YStart;
    // The line grows by the left and right overspray; HorizontalExpansionAlgorithm places the span
    // itself.
    m_Output.m_b4PixelsPerRaster = m_b2L + pixels + m_b2R;
    m_Output.m_b4BytesPerRaster = m_Output.m_b4PixelsPerRaster * planes;
    m_Output.m_pbRasterData = m_pbBuffer;

    unsigned long end = line->m_b4XEndOffsetPixel < m_b4W ? line->m_b4XEndOffsetPixel : m_b4W;
    unsigned long start = line->m_b4XStartOffsetPixel < end ? line->m_b4XStartOffsetPixel : end;
    unsigned long outStart = 0, outEnd = 0;
    m_Expansion.HorizontalExpansionAlgorithm(line->m_pbRasterData, start, end, m_pbBuffer, &outStart, &outEnd,
                                             planes, m_b4W);
    m_Output.m_b4XStartOffsetPixel = static_cast<uint32_t>(outStart);
    m_Output.m_b4XEndOffsetPixel = static_cast<uint32_t>(outEnd);

    unsigned long y = 0;
    const int twice = m_Expansion.VerticalExpansionAlgorithm(line->m_b4YStart, &y);
    // The crop and the kept height are in page lines, and the row multiplier turns them into
    // output lines. With a top crop of 25 and multiplier 2, the first 50 mapped lines are dropped
    // and the rest move up by 50.
    const unsigned long topDrop = static_cast<unsigned long>(m_b2TopCrop) * m_b4RowMultiplier;
    const unsigned long keep = static_cast<unsigned long>(m_b4Htot) * m_b4RowMultiplier;
    // Dropped lines report success.
    if (y < topDrop) return 1;
    y -= topDrop;
    if (y >= keep) return 1;
    m_Output.m_b4YStart = static_cast<uint32_t>(y);
    int result = Forward(&m_Output);
    // A repeated line goes out again one row lower, but only while that row is still on the page;
    // the second push's result is returned.
    if (twice && y + 1 < keep) {
        m_Output.m_b4YStart = static_cast<uint32_t>(y + 1);
        result = Forward(&m_Output);
    }
    return result;
}

int ERasterExpansionAlgorithm::EndPage(XAVO::QObject* message) {
    // The end page goes out before the buffer is freed, and its result is returned.
    const int result = Forward(message);
    delete[] m_pbBuffer;
    m_pbBuffer = nullptr;
    m_b4BufferPlanes = 0;
    return result;
}
