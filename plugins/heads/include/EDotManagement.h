// EDotManagement.h - the dot-management pipeline element.
//
// Sits between halftoning and swath building. At document start it creates
// the dot-management model named by "DotManagementClassName" (section
// "Standard" of the message) through the framework and owns it until the
// document end. At each page start it computes the page's raster size and asks
// the model whether it takes the page. Rasters of a page the model takes are
// handed to it and the result (and an optional second raster for the same
// line) is sent in the element's own binary raster message; every other
// message, and every raster of a page the model declines, passes through
// unchanged.
//
// Results: 1 for rasters and for message types other than document/page
// start/end (whatever downstream answered); the downstream result for the
// document and page messages; 0 when the model cannot be created or one of its
// StartDocument, EndPage or EndDocument fails (the message is then not
// forwarded).
#ifndef VEXA_HEADS_EDOTMANAGEMENT_H
#define VEXA_HEADS_EDOTMANAGEMENT_H

#include <stdint.h>

#include "DOZTypes.h"
#include "DmBase.h"
#include "QObjects.h"
#include "XAVO.h"

class EDotManagement : public XAVO::EObject {
public:
    enum { CLASS_NAME_SIZE = 550 };

    EDotManagement();
    ~EDotManagement() override;

    // Adds source pad 0 and sink pad 0; 1 when both exist.
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    // Inspection.
    DmBase* GetModel() const { return m_pModel; }
    uint32_t GetPageStartResult() const { return m_b4PageStartResult; }

private:
    int Forward(XAVO::QObject* message);
    int StartDocument(XAVO::QObject* message);
    int StartPage(XAVO::QObject* message);
    int Raster(XAVO::QObject* message);

    QError m_Error;
    QCMYKBinaryRaster m_Raster;  // the rasters the element produces
    uint8_t m_bPlanes;
    uint8_t m_bInputColorsPerRaster;
    tagBinaryCMYKDescriptor m_eBinaryCMYKDescriptor;
    uint32_t m_b4PageStartResult;
    uint32_t m_fKeepHorizontalPositions;
    DmBase* m_pModel;
    XAVO::SOURCEPAD* m_pSourcePad;
    XAVO::SINKPAD* m_pSinkPad;
};

#endif  // VEXA_HEADS_EDOTMANAGEMENT_H
