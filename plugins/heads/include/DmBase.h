// DmBase.h - the base of the dot-management models.
//
// The dot-management element (EDotManagement) creates one model per document
// by the class name in "DotManagementClassName" and hands it each page's
// binary CMYK rasters. A model may rewrite a raster and may produce a second
// raster for the same line (GetSecondRaster).
//
// Besides the virtual operations the element reads one value of every model:
// its first data word, the horizontal-position flag (nonzero: the rasters'
// horizontal positions stay as they are; zero: they are doubled). That word is
// held here, so that every model has it in the same place.
#ifndef VEXA_HEADS_DMBASE_H
#define VEXA_HEADS_DMBASE_H

#include <stdint.h>

#include "DOZTypes.h"

class DmBase {
public:
    DmBase() : m_fKeepHorizontalPositions(0) {}

    // Virtual operations, in slot order.
    virtual ~DmBase() {}
    // 1 on success.
    virtual int StartDocument() = 0;
    // descriptor, raster bytes, "UseAlternateModes", number of planes; 1 when
    // the model is active for the page.
    virtual int StartPage(tagBinaryCMYKDescriptor descriptor, unsigned long rasterBytes,
                          unsigned short alternateModes, unsigned char planes) = 0;
    // 1 on success.
    virtual int EndPage() = 0;
    // 1 on success.
    virtual int EndDocument() = 0;
    // raster data, y start, x start and x end in bytes, pixels per raster and
    // bytes per colour (the model may change the four it is given by
    // address), descriptor. The raster to send on (the model's or the input).
    virtual unsigned char* ProcessRaster(unsigned char* raster, unsigned long yStart,
                                         unsigned long* xStartBytes, unsigned long* xEndBytes,
                                         unsigned long* pixels, unsigned long* bytesPerColor,
                                         tagBinaryCMYKDescriptor descriptor) = 0;
    // The second raster of the line just processed, or null.
    virtual unsigned char* GetSecondRaster() = 0;
    virtual unsigned char GetInputColorsPerRaster() = 0;
    virtual void TestInvariant() = 0;

    uint32_t GetHorizontalPositionFlag() const { return m_fKeepHorizontalPositions; }

protected:
    uint32_t m_fKeepHorizontalPositions;
};

#endif  // VEXA_HEADS_DMBASE_H
