// ColorCorrection.h - the interface of the colour-correction object that the
// colour conversion element creates by class name at document start (the
// printer-family setup names it in "CoCoClassName"; the heads plug-in makes
// it). The element calls only these virtual operations, in this slot order:
// ModifyBin, then the destructors.
//
// ModifyBin corrects one colour-table bin in place from the two printhead
// calibration blocks and the 26540-byte colour-correction table; the element
// ignores its result.
//
// The element needs only the virtual table's layout, declared here; the heads
// plug-in that implements the class must keep it (no base class, no data,
// ModifyBin first, returning int).
#ifndef VEXA_COLORCORRECTION_H
#define VEXA_COLORCORRECTION_H

#include <stdint.h>

#include "DOZTypes.h"
#include "ImagingTypes.h"

#ifndef VEXA_HAVE_COCO_WRAPPER
#define VEXA_HAVE_COCO_WRAPPER
class CoCoWrapper {
public:
    virtual int ModifyBin(unsigned char* colourData, uint32_t colourLength, unsigned char* photoData,
                          uint32_t photoLength, unsigned char* cocoTable, tagDOZMediaType media,
                          tagColorCartridgeSetType cartridgeSet, tagDOZOutputPrintQualityType quality,
                          unsigned char* bin, unsigned short cocoTest, unsigned char binVersion,
                          tagPrinterSubFamily subFamily) = 0;
    virtual ~CoCoWrapper() {}
};
#endif

// Size of the colour-correction table read from the "CoCoDataFilename" file.
#define COCO_TABLE_SIZE 26540

#endif  // VEXA_COLORCORRECTION_H
