/*
 * XAVO::EImage: captures the binary CMYK raster lines of each page into an
 * image file (".img"), saved when the page ends.
 *
 * The header of each page's file is built from the start of page: geometry,
 * the twelve alignment values, the margins and, through a table keyed by the
 * binary CMYK descriptor, the file type, resolution, plane counts and widths
 * and a default file name. "OutputFilename" replaces that name by
 * <NAME>_p<page>.img. With "Passthrough" N the element hands every message
 * on to its source pads 0 to N - 1; with 0 it is a pure sink. "Debug" (any
 * text but "FALSE") prints a trace on standard output.
 */
#ifndef EIMAGE_H
#define EIMAGE_H

#include <stdint.h>

#include "ImageFile.h"
#include "ImageFileListener.h"
#include "XAVO.h"

namespace XAVO {

class EImage : public EObject, public ImageFileListener {
public:
    EImage();
    ~EImage() override;

    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    void OnNotifyLoadStarted() override;
    void OnNotifyLoadCompleted(uint32_t result) override;
    void OnNotifyLoadProgressRange(uint32_t low, uint32_t high) override;
    void OnNotifyLoadProgress(uint32_t line) override;
    void OnNotifySaveStarted() override;
    void OnNotifySaveCompleted(uint32_t result) override;
    void OnNotifySaveProgressRange(uint32_t low, uint32_t high) override;
    void OnNotifySaveProgress(uint32_t line) override;
    void OnNotifyError(uint32_t code, const char* text) override;
    uint32_t OnRequestRIPResolution(uint16_t& value) override;
    uint32_t OnRequestNumberColorPlanes(uint16_t& value) override;
    uint32_t OnRequestBitsPerPixel(uint16_t& value) override;
    uint32_t OnRequestFileType(uint16_t& value) override;
    uint32_t OnRequestPrintWidthPixels(uint16_t& value) override;
    uint32_t OnRequestImageHeaderInformation(void* header, uint32_t* size) override;
    uint32_t OnRequestColorPlaneByteWidth(uint32_t& value) override;

    // The embedded image (for tests and bench tools).
    ImageFile& Image() { return m_ImageFile; }

private:
    void StartPage(QObject* message);
    void CaptureLine(QObject* message);
    void EndPage();
    int HandOn(QObject* message);

    SOURCEPAD* m_pFirstSourcePad;
    ImageFile m_ImageFile;
    uint16_t m_b2CurrentPage;
    uint16_t m_b2PageCount;
    uint32_t m_b4Debug;
    uint16_t m_b2Passthrough;
};

}  // namespace XAVO

#endif
