// PrinterCommand.h - the printer-command writer interface that the command
// generator element drives, with the page and swath records it hands over.
#ifndef VEXA_PRINTERCOMMAND_H
#define VEXA_PRINTERCOMMAND_H

#include <stdint.h>

#include "DOZTypes.h"
#include "SwathInfo.h"

namespace XAVO {
class PROPERTIES;
}
class Printhead;
class SendCommand;

class PrinterCommand {
public:
    // The page settings the element collects from the page-start message (and
    // the swath-size message), in the order the writer reads them.
    struct tagPrinterCmdPageInfo {
        uint32_t b4PrintableHeight;   // plus top and bottom over-spray
        uint32_t b4PrintableWidth;    // plus left and right over-spray
        uint32_t b4SwathByteSize;     // 0: raster mode
        int32_t sb4LeftMargin;
        int32_t sb4TopMargin;
        int32_t sb4PaperCharacteristics;
        int32_t sb4PaperTrayLocation;
        int32_t sb4MediaType;
        int32_t sb4RawMediaType;
        int32_t sb4PrintQuality;
        uint32_t b4QuickPick;
        uint32_t b4UseBothTrays;
        uint32_t b4DualHeadPrinting;
        uint32_t b4EdgeToEdge;
        uint16_t b2LeftOverspray;
        uint16_t b2DraftHorizontalAlignment;
        uint16_t b2NonDraftHorizontalAlignment;
        uint16_t b2DraftVerticalAlignment;     // (value + 4) >> 3
        uint16_t b2NonDraftVerticalAlignment;  // (value + 4) >> 3
        uint16_t b2HorizontalInputResolution;
        uint16_t b2Slot1DraftBidi;
        uint16_t b2Slot2DraftBidi;
        uint16_t ab2Slot1Bidi[3];
        uint16_t ab2Slot2Bidi[3];
        uint8_t bSlot1SkewPattern;
        uint8_t bSlot2SkewPattern;
        uint16_t b2Slot1SkewValue;
        uint16_t b2Slot2SkewValue;
        uint16_t b2VerticalInputResolution;
        int32_t sb4Compression;
        uint32_t b4MaximumDualHeadMemory;
        uint32_t b4CommandType;
        uint32_t b4PrinterFamily;
        uint32_t b4PrinterSubFamily;
        uint16_t b2Slot1VerticalBidi;
        uint16_t b2Slot2VerticalBidi;
        uint16_t ab2Slot1FarBidi[3];
        uint16_t ab2Slot2FarBidi[3];
        // Slot 1 even LTOR, slot 2 even LTOR, slot 1 even RTOL, slot 2 even
        // RTOL, then the same four for the odd nozzles.
        uint16_t ab2NozzleOffsetAdjust[8];
        uint16_t b2PhysicalWidth;
        uint16_t b2E2EStartPosOffsetAdjust;
        int32_t sb4LeftMarginAdjust;
        int32_t sb4TopMarginAdjust;
        int32_t sb4TopFormAdjust;
        uint16_t b2FrontDistAfterInd;
        uint16_t b2FrontDistRev;
        uint16_t b2RearDistAfterInd;
        uint16_t b2RearDistRev;
        uint16_t b2TopForm;
        uint32_t b4HeadToHeadOffsetKcm;
        uint32_t b4HeadToHeadOffsetK;
        uint16_t b2PrintHeadSet;
        int32_t sb4BinaryDescriptor;
        int32_t sb4FileType;
        int32_t sb4Slot1Type;
        int32_t sb4Slot2Type;
        uint16_t b2Slot1NumberOfPlanes;
        uint16_t b2Slot2NumberOfPlanes;
        uint32_t ab4VerticalRes[2];
        uint32_t ab4HorizontalRes[2];
        uint32_t ab4VerticalInputRes[2];
        uint32_t ab4HorizontalInputRes[2];
        int32_t sb4DuplexType;
        int32_t sb4DuplexDryTimeDelay;
        int32_t sb4PageIntent;
    };

    // One swath, copied field by field from the swath message: the swath
    // builder's own record, so that both sides read one definition. The
    // writer sends b2PrintSpeed and b2NextPrintSpeed (x 2) as the swath
    // header's nozzle-window bytes, bPasses as its trailing flag byte, and
    // advances the paper in steps of 80 when fJumpZone is set.
    typedef ::tagPrinterCmdSwathInfo tagPrinterCmdSwathInfo;

    virtual ~PrinterCommand() {}
    virtual uint32_t EndPage(uint32_t abortFlag) = 0;
    virtual uint32_t EndDocument(uint32_t abortFlag) = 0;
    virtual uint32_t StartPage(tagPrinterCmdPageInfo* page) = 0;
    virtual uint32_t StartDocument(SendCommand* sender) = 0;
    virtual uint32_t PrintSwath(tagPrinterCmdSwathInfo* swath) = 0;
    virtual void SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset,
                                     uint32_t xEndOffset, uint32_t pixelsPerRaster,
                                     uint32_t bytesPerRaster, unsigned char* data) = 0;
    virtual void TestInvariant() {}
    virtual void SetDebugProperties(XAVO::PROPERTIES* properties) = 0;

    // The element hands over the two printheads at every page start.
    void SetPrintheads(Printhead* slot1, Printhead* slot2) {
        m_apPrinthead[0] = slot1;
        m_apPrinthead[1] = slot2;
    }

protected:
    Printhead* m_apPrinthead[2] = {nullptr, nullptr};
};

#endif  // VEXA_PRINTERCOMMAND_H
