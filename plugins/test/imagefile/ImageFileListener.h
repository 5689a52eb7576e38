// ImageFileListener.h - progress, error and request callbacks of ImageFile.
//
// An ImageFile calls its listener synchronously, on the caller's thread, from
// inside the operation that triggers the call. Requests are asked only when
// the matching option word of the image is on; a request returns nonzero when
// it supplied a value (for the header information request: accepts the
// header it may have rewritten). The image never owns or deletes its
// listener.
#ifndef VEXA_IMAGEFILELISTENER_H
#define VEXA_IMAGEFILELISTENER_H

#include <stdint.h>

class ImageFileListener {
public:
    virtual ~ImageFileListener() {}

    virtual void OnNotifyLoadStarted() = 0;
    virtual void OnNotifyLoadCompleted(uint32_t result) = 0;
    virtual void OnNotifyLoadProgressRange(uint32_t low, uint32_t high) = 0;
    virtual void OnNotifyLoadProgress(uint32_t line) = 0;
    virtual void OnNotifySaveStarted() = 0;
    virtual void OnNotifySaveCompleted(uint32_t result) = 0;
    virtual void OnNotifySaveProgressRange(uint32_t low, uint32_t high) = 0;
    virtual void OnNotifySaveProgress(uint32_t line) = 0;
    virtual void OnNotifyError(uint32_t code, const char* text) = 0;
    virtual uint32_t OnRequestRIPResolution(uint16_t& value) = 0;
    virtual uint32_t OnRequestNumberColorPlanes(uint16_t& value) = 0;
    virtual uint32_t OnRequestBitsPerPixel(uint16_t& value) = 0;
    virtual uint32_t OnRequestFileType(uint16_t& value) = 0;
    virtual uint32_t OnRequestPrintWidthPixels(uint16_t& value) = 0;
    // header points at the image's 1024-byte ImageFile::tagRasHeader; a
    // listener that rewrites it and wants the file repositioned for the
    // (possibly changed) version sets *size to nonzero.
    virtual uint32_t OnRequestImageHeaderInformation(void* header, uint32_t* size) = 0;
    virtual uint32_t OnRequestColorPlaneByteWidth(uint32_t& value) = 0;
};

#endif  // VEXA_IMAGEFILELISTENER_H
