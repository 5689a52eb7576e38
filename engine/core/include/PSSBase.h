// PSSBase.h - the printer-family setup interface.
//
// The printer-family plug-in (libvexahpep.so) makes its setup object by the
// class name "PSS" through the framework (CreateObject returns it as a
// PSSBase*). The engine hands it the job and printer records, asks it to
// check the printer id and the settings of every page, to build the pipeline
// at the first page of a document, and for the values that the page-start
// message carries. The engine deletes it through the virtual destructor at
// document end.
//
// The engine calls only the virtual operations below, so their order is the
// interface between the engine and the plug-in: do not reorder, insert or
// remove them. Results: 0 is done, 1 a missing argument or record, other
// values are engine status codes (tagDOZStatus), unless an operation says
// otherwise.
#ifndef VEXA_PSSBASE_H
#define VEXA_PSSBASE_H

#include <stdint.h>

#include "DOZTypes.h"

struct PrintJob;
struct Printer;

namespace XAVO {
class PROPERTIES;
class EPipeline;
class FRAMEWORK;
}  // namespace XAVO

class PSSBase {
public:
    virtual ~PSSBase() {}

    virtual uint32_t Initialize() = 0;

    // Copy the class name, cut to min(size, 550) - 1 characters and
    // terminated; 1 for a null buffer or size 0.
    virtual uint32_t GetMovementManagerClassName(char* buffer, unsigned short size) = 0;
    virtual uint32_t GetPrintModeInfoClassName(char* buffer, unsigned short size) = 0;
    virtual uint32_t GetPrinterCommandClassName(char* buffer, unsigned short size) = 0;
    virtual uint32_t GetDotManagementClassName(char* buffer, unsigned short size) = 0;
    virtual uint32_t GetCoCoClassName(char* buffer, unsigned short size) = 0;

    // Copies the page's descriptor set (holding "CMYKBinaryDescriptor").
    virtual uint32_t GetBinaryCMYKDescriptor(XAVO::PROPERTIES* out) = 0;

    // Builds the pipeline from the pipe description file when it exists,
    // else the family's default element chain, and initialises it. Nonzero
    // on success, 0 on failure.
    virtual uint32_t GetPipeline(const char* pipeFile, XAVO::EPipeline* pipeline) = 0;

    // Values of the page-start message.
    virtual uint32_t GetPrinterFamily(tagPrinterFamily* family) = 0;
    virtual uint32_t GetPrinterSubFamily(tagPrinterSubFamily* subFamily) = 0;
    virtual uint32_t GetCompressionType(tagDOZCompressionType* compression) = 0;
    virtual uint32_t GetFadeKEdgeToEdgeOption(uint32_t* option) = 0;
    virtual uint32_t GetExpandEdgeToEdgeRasters(uint32_t* expand) = 0;
    virtual uint32_t GetCartridgeFamily(tagDOZCartridgeLocationType location,
                                        tagCartridgeFamily* family) = 0;
    virtual uint32_t GetPrintDirection(tagDOZCartridgeLocationType location,
                                       tagPrintDirection* direction) = 0;
    virtual uint32_t GetDualPrintingOption(uint32_t* option) = 0;
    // Sets the printer record's left and top margins to 0 and gives the
    // edge-to-edge over-spray in pixels.
    virtual uint32_t GetOverSprays(uint32_t* top, uint32_t* left, uint32_t* bottom,
                                   uint32_t* right) = 0;
    virtual uint32_t GetBuildSwaths(uint32_t* buildSwaths) = 0;
    virtual uint32_t GetSendRGB(uint32_t* sendRGB) = 0;
    virtual uint32_t GetAzvane(uint32_t* azvane) = 0;

    // Page validation, in the engine's calling order: MapRequestedPrintQuality,
    // VerifyPrinterSettings, VerifyJobSettings.
    virtual uint32_t VerifyPrinterSettings() = 0;
    virtual uint32_t VerifyJobSettings() = 0;

    // Set-up at document start, in the engine's calling order: SetPrinter,
    // SetPrintJob, SetFramework, SetPluginPaths, Initialize, SetConfigFile.
    virtual uint32_t SetPrinter(Printer* printer) = 0;
    virtual uint32_t SetPrintJob(PrintJob* job) = 0;
    virtual uint32_t SetFramework(XAVO::FRAMEWORK* framework) = 0;
    virtual uint32_t SetPluginPaths(const char* printerCommandName, const char* printheadName,
                                    const char* commonName) = 0;
    // 0, or 3 when the configuration cannot be read.
    virtual uint32_t SetConfigFile(const char* path) = 0;

    // Writes the job's mapped print quality from the requested one.
    virtual uint32_t MapRequestedPrintQuality() = 0;
    // 0 for an accepted printer id, 49 otherwise.
    virtual uint32_t ValidatePrinterID(uint32_t printerId) = 0;
    // The family's default pipeline; nonzero on success.
    virtual uint32_t BuildPipeline(XAVO::EPipeline* pipeline) = 0;
    virtual uint32_t ReadConfigFile() = 0;
};

#endif  // VEXA_PSSBASE_H
