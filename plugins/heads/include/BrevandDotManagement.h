// BrevandDotManagement.h - the head family's dot-management model.
//
// The model is inactive: StartPage declines every page, so the element passes
// every raster through unchanged. Its active path (a worker that rewrites the
// raster in one or two passes and may leave a second raster) is kept for the
// element's sake; this model never creates the worker.
#ifndef VEXA_HEADS_BREVANDDOTMANAGEMENT_H
#define VEXA_HEADS_BREVANDDOTMANAGEMENT_H

#include <stdint.h>

#include "DmBase.h"

// The worker of an active model (owned by the model).
class DmWorker {
public:
    virtual ~DmWorker() {}
    // Each pass returns the raster it leaves (the input or its own).
    virtual unsigned char* FirstPass(unsigned char* raster, unsigned long yStart, unsigned long* xStartBytes,
                                     unsigned long* xEndBytes, unsigned long* pixels,
                                     unsigned long* bytesPerColor) = 0;
    virtual unsigned char* SecondPass(unsigned char* raster, unsigned long yStart, unsigned long* xStartBytes,
                                      unsigned long* xEndBytes, unsigned long* pixels,
                                      unsigned long* bytesPerColor) = 0;
    virtual unsigned char* GetSecondRaster() = 0;
};

class BrevandDotManagement : public DmBase {
public:
    BrevandDotManagement();
    ~BrevandDotManagement() override;

    int StartDocument() override;                 // 1
    // Clears the active flag; 0 (the model takes no page).
    int StartPage(tagBinaryCMYKDescriptor, unsigned long, unsigned short, unsigned char) override;
    // Clears the active flag and deletes the worker; 1.
    int EndPage() override;
    int EndDocument() override;                   // 1
    // The raster unchanged while not active.
    unsigned char* ProcessRaster(unsigned char* raster, unsigned long yStart, unsigned long* xStartBytes,
                                 unsigned long* xEndBytes, unsigned long* pixels, unsigned long* bytesPerColor,
                                 tagBinaryCMYKDescriptor descriptor) override;
    unsigned char* GetSecondRaster() override;    // the worker's; null without one
    unsigned char GetInputColorsPerRaster() override;
    void TestInvariant() override {}

    uint32_t IsActive() const { return m_fActive; }

private:
    DmWorker* m_pWorker;
    [[maybe_unused]] uint32_t m_b4Value;     // kept zero, read by nothing
    uint8_t m_bInputColorsPerRaster;
    uint32_t m_fActive;
    [[maybe_unused]] uint32_t m_b4Reserved;  // kept zero, read by nothing
    uint32_t m_fSecondPass;  // nonzero: the worker's second pass runs too
};

#endif  // VEXA_HEADS_BREVANDDOTMANAGEMENT_H
