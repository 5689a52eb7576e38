// EHalftoneModule.h - the pipeline element that turns contone ink lines into
// 1-bit dot planes.
//
// Page start: reads the page geometry ("PrintableWidth", "LeftOverSprayPixels",
// "RightOverSprayPixels", "HorizontalInputResolution"), "DotCounts",
// "DiluteTest", "Azvane" and "UseAlternateModes" from the message (section
// "Standard") and "CMYKBinaryDescriptor" from its descriptor property set;
// picks and builds the page's kernel (HalftoneSelection.h) and the output line
// buffer, then forwards the message. Each CMYK contone line is halftoned into
// the element's own binary raster message, which is pushed instead of the
// line. Page end: optionally writes the kernel's dot counts, deletes the
// kernel and forwards the message. Everything else passes through.
//
// A page start that cannot be served (unlisted descriptor, unusable
// resolution or width, a kernel that is not available, no memory) and a
// contone line that cannot be halftoned (no kernel, missing or short data)
// are reported downstream as a QError ("EObjectName" "EHalftoneError", an
// "ErrorID" of tagDOZStatus and a text) and give 0; the message is not
// forwarded.
#ifndef VEXA_EHALFTONEMODULE_H
#define VEXA_EHALFTONEMODULE_H

#include <stdint.h>

#include "DOZTypes.h"
#include "Halftone.h"
#include "QObjects.h"
#include "WorkerPool.h"
#include "XAVO.h"

class EHalftoneModule : public XAVO::EObject {
public:
    // Bytes of the six 4800-pixel planes the test pattern draws on.
    enum { DILUTE_PLANE_PIXELS = 4800, DILUTE_LINE_BYTES = 6 * DILUTE_PLANE_PIXELS };
    // Output dots per line beyond which a page start is refused.
    enum : uint32_t { MAX_DOTS_PER_LINE = 1u << 24 };

    EHalftoneModule();
    ~EHalftoneModule() override;

    // Adds source pad 0 and sink pad 0; 1.
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    // Overwrites one contone line with the diagnostic test pattern; 1.
    int DiluteTest(unsigned char* contone);
    // As above for a line of `bytes` bytes: a line shorter than the pattern is
    // left unchanged.
    int DiluteTest(unsigned char* contone, uint32_t bytes);

    // Inspection.
    Halftone* GetHalftone() const { return m_pHalftone; }
    // The class chosen at the last page start (also when it could not be built).
    const char* GetKernelName() const { return m_pchKernelName; }
    static uint32_t GetDiluteLineCount();
    static void SetDiluteLineCount(uint32_t count);

    XAVO::SOURCEPAD* m_pSourcePad;
    XAVO::SINKPAD* m_pSinkPad;
    tagBinaryCMYKDescriptor m_eBinaryCMYKDescriptor;
    uint32_t m_b4Scale;
    uint32_t m_b4Width;
    QCMYKBinaryRaster m_BinaryRaster;
    QError m_Error;
    uint16_t m_b2DotCounts;
    uint16_t m_b2DiluteTest;
    Halftone* m_pHalftone;

private:
    int Forward(XAVO::QObject* message);
    int StartPage(XAVO::QObject* message);
    int EndPage(XAVO::QObject* message);
    int Raster(XAVO::QObject* message);
    // Sends m_Error with the code and text downstream; 0.
    int Fail(tagDOZStatus code, const char* format, ...) XAVO_PRINTF(3, 4);
    void ReleaseLineBuffer();

    // The pool on which the page's kernel halftones the planes of a line
    // side by side: made at the first page that can use one (sized by
    // WorkerPool::ConfiguredThreads() and the kernel's planes), kept for the
    // next pages while that size holds, deleted with the element. Null: one
    // thread.
    WorkerPool* PoolFor(unsigned planes);

    const char* m_pchKernelName;
    uint32_t m_b4InputPlanes;
    WorkerPool* m_pWorkerPool;
    uint32_t m_b4PoolThreads;
};

#endif  // VEXA_EHALFTONEMODULE_H
