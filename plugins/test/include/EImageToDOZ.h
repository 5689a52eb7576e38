/*
 * XAVO::EImageToDOZ: a source element that plays an image file into a pipe
 * as one document of one page: start of document, start of page, one binary
 * CMYK raster per record of the file, end of page, end of document.
 *
 * The page settings come from the element's own properties, which a pipe
 * description writes as enumerator names; Initialize turns them into numbers
 * (ReplayNames.h), fills gaps from the image header and opens the file
 * ("Input") for streaming. Initialize converts the properties in place and
 * is meant to run once. "Debug" (any text but "FALSE") prints a trace on
 * standard output.
 */
#ifndef EIMAGETODOZ_H
#define EIMAGETODOZ_H

#include <stdint.h>

#include "ImageFile.h"
#include "XAVO.h"

namespace XAVO {

class EImageToDOZ : public EObject {
public:
    EImageToDOZ();
    ~EImageToDOZ() override;

    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;
    int Run() override;

    virtual uint32_t SendQStartDoc();
    virtual uint32_t SendQStartPage();
    virtual uint32_t SendQCMYKBinaryRaster(ImageFile::tagRasLineInfo* record);
    virtual uint32_t SendQEndPage();
    virtual uint32_t SendQEndDoc();

    PROPERTIES& DescriptorSet() { return m_DescriptorSet; }
    ImageFile& Image() { return m_ImageFile; }

private:
    int Fail(const char* format, const char* key, int line);
    // The text of the image file's last error, for an ERROR: line.
    void ImageFileReason(char* text, uint32_t size);
    QObject* Create(const char* className);
    uint32_t Push(QObject* message, const char* name);
    uint32_t SendEnd(const char* className, const char* name);

    PROPERTIES m_DescriptorSet;
    ImageFile m_ImageFile;
    uint32_t m_b4Debug;
    char m_acColorTableName[550];
};

}  // namespace XAVO

#endif
