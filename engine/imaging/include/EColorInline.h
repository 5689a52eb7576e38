// EColorInline.h - the colour conversion element.
//
// Turns each contone RGB (format 1), RGB-with-mask (4) or grey (8) raster
// line of a page into planar contone ink planes (format 9) through the page's
// colour-table bins. Per page it owns a colour table reader and an input
// raster adapter (with its kernel and bins); per document a colour-correction
// object that corrects each bin of the page before the first line.
//
// One output message (a QCMYKContoneRaster over a buffer the element owns) is
// pushed for every line, repeat-count times with consecutive line numbers;
// failures at page start go downstream as this element's one QError.
#ifndef VEXA_ECOLORINLINE_H
#define VEXA_ECOLORINLINE_H

#include <stdint.h>

#include "ColorCorrection.h"
#include "ColorTableLUT.h"
#include "InputRaster.h"
#include "QObjects.h"
#include "XAVO.h"

class EColorInline : public XAVO::EObject {
public:
    EColorInline();
    ~EColorInline() override;

    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    // Cartridge-set letter from family and descriptor; 0: none for the pair.
    int GetColorCartridgeSetType();
    // Line repeat count from family, descriptor and input resolution.
    int GetNumPix(unsigned short useAlternateModes);
    // Output buffer of printable width x planes bytes, zero-filled; 0: no plane
    // count for the pair.
    int AllocateMemory();

    tagColorCartridgeSetType GetCartridgeSet() const { return m_eCartridgeSet; }
    uint32_t GetRepeatCount() const { return m_b4RepeatCount; }

private:
    int StartDocument(XAVO::QObject* message);
    int StartPage(XAVO::QObject* message);
    int ConvertLine(XAVO::QObject* message);
    int EndPage(XAVO::QObject* message);
    int EndDocument(XAVO::QObject* message);
    int Forward(XAVO::QObject* message);
    // Sends the error message downstream (its result ignored) and returns 0.
    int Fail(int errorId, const char* text);
    void CorrectBins(QStartPage* page);
    void ReleasePage(bool giveBinsBack);

    ReadLUT* m_pReader;
    InputRaster* m_pInput;
    CoCoWrapper* m_pCoCo;

    tagDOZRasterFormatType m_eRasterFormat;
    tagDOZPaperCharacteristicsType m_ePaperCharacteristics;
    tagDOZMediaType m_eMediaType;
    int32_t m_sb4RawMediaType;
    tagDOZColorPreferenceType m_eColorPreference;
    tagDOZPageIntentType m_ePageIntent;
    tagDOZOutputPrintQualityType m_ePrintQuality;
    uint32_t m_b4PrintableWidth;
    uint32_t m_b4VerticalInputResolution;
    uint16_t m_b2UseAlternateModes;
    tagPrinterFamily m_ePrinterFamily;
    tagPrinterSubFamily m_ePrinterSubFamily;
    tagDOZDuplexType m_eDuplexType;
    tagSmartCopyType m_eSmartCopy;
    tagBinaryCMYKDescriptor m_eDescriptor;

    tagColorCartridgeSetType m_eCartridgeSet;
    uint32_t m_b4RepeatCount;
    uint32_t m_b4BytesPerPixel;   // of the input format
    uint32_t m_b4AllocatedWidth;  // 0: no buffer
    uint32_t m_b4AllocatedPlanes;
    unsigned char* m_pbOutput;

    QCMYKContoneRaster m_Output;
    QError m_Error;
};

#endif  // VEXA_ECOLORINLINE_H
