// DotTestModel.h - a dot-management model for the element's tests: it takes
// every page (or what it is told), records what the element hands it, and
// answers its rasters from its own buffers. The test plug-in serves it as
// "TestDotManagement" (and "TestDotManagementFailing", whose StartDocument
// fails); the tests reach it through EDotManagement::GetModel().
#ifndef VEXA_HEADS_DOTTESTMODEL_H
#define VEXA_HEADS_DOTTESTMODEL_H

#include <string.h>

#include "DmBase.h"

class TestDotModel : public DmBase {
public:
    explicit TestDotModel(int startDocumentResult = 1) : startDocumentResult(startDocumentResult) {
        memset(first, 0xA1, sizeof first);
        memset(second, 0xB2, sizeof second);
    }

    int StartDocument() override { return startDocumentResult; }
    int StartPage(tagBinaryCMYKDescriptor d, unsigned long bytes, unsigned short alternate,
                  unsigned char p) override {
        descriptor = d;
        rasterBytes = bytes;
        alternateModes = alternate;
        planes = p;
        ++pageStarts;
        return startPageResult;
    }
    int EndPage() override { return endPageResult; }
    int EndDocument() override { return endDocumentResult; }
    unsigned char* ProcessRaster(unsigned char* raster, unsigned long y, unsigned long* xs, unsigned long* xe,
                                 unsigned long* px, unsigned long* bpc, tagBinaryCMYKDescriptor) override {
        input = raster;
        yStart = y;
        xStartBytes = *xs;
        xEndBytes = *xe;
        pixels = *px;
        bytesPerColor = *bpc;
        *px = pixelsOut ? pixelsOut : *px;
        return first;
    }
    unsigned char* GetSecondRaster() override { return giveSecond ? second : nullptr; }
    unsigned char GetInputColorsPerRaster() override { return inputColors; }
    void TestInvariant() override {}

    void SetKeepHorizontalPositions(uint32_t keep) { m_fKeepHorizontalPositions = keep; }

    // Behaviour.
    int startDocumentResult;
    int startPageResult = 1;
    int endPageResult = 1;
    int endDocumentResult = 1;
    unsigned char inputColors = 4;
    bool giveSecond = false;
    unsigned long pixelsOut = 0;  // nonzero: the pixel count the model reports back
    // Records.
    tagBinaryCMYKDescriptor descriptor = BD_NOT_SET;
    unsigned long rasterBytes = 0;
    unsigned short alternateModes = 0;
    unsigned char planes = 0;
    int pageStarts = 0;
    unsigned char* input = nullptr;
    unsigned long yStart = 0, xStartBytes = 0, xEndBytes = 0, pixels = 0, bytesPerColor = 0;
    unsigned char first[64];
    unsigned char second[64];
};

#endif  // VEXA_HEADS_DOTTESTMODEL_H
