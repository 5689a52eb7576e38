// ESwathBuilder.h - the pipeline element that turns binary CMYK raster lines
// into printer swaths.
//
// Sits after dot management and before the command generator. Per document it
// creates the paper-movement and print-mode objects by class name and the
// print controller; per page it sends one QSwathSize notice, one QSwath per
// built swath (one swath late, through its swath sender) and one QDropCounts
// with the page's drop counts; a raster line outside the page gives a QError.
// A page whose swaths leave dots of its lines unsent (a colour layer that left
// the controller's queues with a pass never printed) says so on standard
// error: "WARNING: Page N: dots never sent to the printer: INK COUNT, ...".
#ifndef VEXA_SWATH_ESWATHBUILDER_H
#define VEXA_SWATH_ESWATHBUILDER_H

#include <stdint.h>

#include "PrintController.h"
#include "QObjects.h"
#include "SendSwath.h"
#include "XAVO.h"

class Movement;
class PrintModeInfo;

class ESwathBuilder : public XAVO::EObject {
public:
    ESwathBuilder();
    ~ESwathBuilder() override;

    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

private:
    int Forward(XAVO::QObject* message);
    int ReportStartDocumentError(const char* text);
    int PushError(const char* text, int errorId);
    void ReleaseDocumentObjects();
    int StartDocument(XAVO::QObject* message);
    int StartPage(QStartPage* message);
    int EndPage(XAVO::QObject* message);
    int EndDocument(XAVO::QObject* message);
    int Raster(QRaster* raster);
    void ReportUnsentDots();

    QError m_ErrorMessage;
    PrintController* m_pPrintController;
    PrintModeInfo* m_pPrintMode;
    Movement* m_pMovement;
    uint32_t m_b4NextLine;
    uint32_t m_b4PageEndLine;
    int32_t m_eFirstDescriptor;
    QDropCounts* m_pDropCounts;
    unsigned long m_ab4SlotByteWidths[2];
    int32_t m_aeSlotTypes[2];
    int32_t m_aeColorOrderCodes[2];
    int32_t m_ePrintQuality;
    int32_t m_eMediaType;
    uint32_t m_b4LineShift;
    uint16_t m_b2TotalPlanes;
    uint32_t m_fBuildSwaths;
    uint32_t m_fDocumentReady;   // the document's objects exist
    uint32_t m_fPageReady;       // the page was set up
    uint32_t m_b4PageNumber;     // pages started in the document, this one included
    XAVO::SOURCEPAD* m_pSourcePad;
    XAVO::SINKPAD* m_pSinkPad;
    SendSwath m_SendSwath;
    PrintController::tagPrinterCntlPageInfo m_PageInfo;
    tagBinaryDescriptorInfo m_Descriptor;
};

#endif  // VEXA_SWATH_ESWATHBUILDER_H
