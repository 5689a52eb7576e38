// DOZInterface.h - the exported function interface of the host print engine
// library libvexahpec.so.
//
// Every function is exported under its plain, undecorated name so that a
// caller can bind it by name at run time (dlsym). Every function but the
// creator takes the opaque engine handle first and returns a tagDOZStatus
// (0 is success). A null handle gives DOZ_INVALID_DOZ_POINTER (43) from every
// function with a result; DestroyHostPrintEngine ignores it. A getter given a
// null out-pointer gives DOZ_FAILED (1). A call in the wrong state gives
// DOZ_INVALID_STATE (4). No exception leaves the library.
//
// Callers that bind by name should take the pointer types from these
// declarations, e.g. `decltype(&DOZStartDoc)`, so that every call uses the
// exported signature exactly.
#ifndef VEXA_DOZINTERFACE_H
#define VEXA_DOZINTERFACE_H

#include <stdint.h>

#include "DOZTypes.h"

#ifdef __cplusplus
// The engine object behind the handle. Callers only hold pointers to it.
class HostPrintEngine;
extern "C" {
#else
typedef struct HostPrintEngine HostPrintEngine;
#endif

// Command callback given to DOZStartDoc: the engine calls it once for every
// printer command that reaches the end of the pipeline, with the user context
// given to DOZStartDoc, the command bytes and their count. The bytes belong to
// the engine and are valid only during the call. The result is ignored.
typedef int (*DOZSendCommandFunc)(void* userContext, void* commandBytes, uint32_t byteCount);

// ---- Life cycle and flow (in calling order) --------------------------------

// A new engine in state 0; the caller owns it. Null when it cannot be made.
HostPrintEngine* CreateHostPrintEngine(void);

tagDOZStatus DOZInitialize(HostPrintEngine* h, const char* mechanismPrefix,
                           const char* printheadPrefix, const char* commonPrefix);

// Pipe description file name = directory + "pipe.dbg"; always 0.
tagDOZStatus SetPipefilePath(HostPrintEngine* h, const char* directory);

tagDOZStatus DOZStartDoc(HostPrintEngine* h, DOZSendCommandFunc sendCommand,
                         const char* colorTableFileName, const uint8_t* downloadData,
                         uint32_t downloadDataLength, uint32_t printerId, void* userContext);

tagDOZStatus ValidateProperties(HostPrintEngine* h);

tagDOZStatus DOZStartPage(HostPrintEngine* h);

tagDOZStatus DOZSendBand(HostPrintEngine* h, uint32_t xStart, uint32_t yStart,
                         uint32_t numRasters, uint32_t pixelsPerRaster,
                         uint32_t bytesPerRaster, const uint8_t* rasterData);

tagDOZStatus DOZEndPage(HostPrintEngine* h, uint32_t abortFlag);

tagDOZStatus DOZEndDoc(HostPrintEngine* h, uint32_t abortFlag);

tagDOZStatus GetDropCounts(HostPrintEngine* h, tagDropCounts* dropCounts);

// Releases the engine; a null handle is ignored.
void DestroyHostPrintEngine(HostPrintEngine* h);

// ---- Settings ---------------------------------------------------------------
// Setters work between document start and page start or between pages
// (states 2, 5, 7) and move the engine to state 7; getters work in any state.

tagDOZStatus SetInputResolution(HostPrintEngine* h, tagDOZInputResolutionType type, uint32_t dpi);
tagDOZStatus GetInputResolution(HostPrintEngine* h, tagDOZInputResolutionType type, uint32_t* dpi);

tagDOZStatus SetLeftMargin(HostPrintEngine* h, int32_t margin);
tagDOZStatus GetLeftMargin(HostPrintEngine* h, int32_t* margin);
tagDOZStatus SetTopMargin(HostPrintEngine* h, int32_t margin);
tagDOZStatus GetTopMargin(HostPrintEngine* h, int32_t* margin);

tagDOZStatus SetPrintableWidth(HostPrintEngine* h, uint32_t width);
tagDOZStatus GetPrintableWidth(HostPrintEngine* h, uint32_t* width);
tagDOZStatus SetPrintableHeight(HostPrintEngine* h, uint32_t height);
tagDOZStatus GetPrintableHeight(HostPrintEngine* h, uint32_t* height);
tagDOZStatus SetPhysicalWidth(HostPrintEngine* h, uint32_t width);
tagDOZStatus GetPhysicalWidth(HostPrintEngine* h, uint32_t* width);

tagDOZStatus SetInstalledCartridge(HostPrintEngine* h, tagDOZCartridgeLocationType location,
                                   tagDOZCartridgeType cartridge, uint32_t useCartridge);
tagDOZStatus GetInstalledCartridge(HostPrintEngine* h, tagDOZCartridgeLocationType location,
                                   tagDOZCartridgeType* cartridge, uint32_t* useCartridge);

tagDOZStatus SetGrayscaleOutput(HostPrintEngine* h, tagGrayScaleType grayscale);
tagDOZStatus GetGrayscaleOutput(HostPrintEngine* h, tagGrayScaleType* grayscale);

tagDOZStatus SetDOZRasterFormat(HostPrintEngine* h, tagDOZRasterFormatType format);
tagDOZStatus GetDOZRasterFormat(HostPrintEngine* h, tagDOZRasterFormatType* format);

tagDOZStatus SetHalftoneAlgorithm(HostPrintEngine* h, tagDOZHalftoneAlgorithmType algorithm);
tagDOZStatus GetHalftoneAlgorithm(HostPrintEngine* h, tagDOZHalftoneAlgorithmType* algorithm);

tagDOZStatus SetAlignmentInformation(HostPrintEngine* h, tagDOZAlignmentFieldType index,
                                     uint32_t value);
tagDOZStatus GetAlignmentInformation(HostPrintEngine* h, tagDOZAlignmentFieldType index,
                                     uint32_t* value);

tagDOZStatus SetPageIntent(HostPrintEngine* h, tagDOZPageIntentType intent);
tagDOZStatus GetPageIntent(HostPrintEngine* h, tagDOZPageIntentType* intent);

// The setter takes the raw media type (1 to 18); the getter gives the mapped class.
tagDOZStatus SetMediaType(HostPrintEngine* h, tagDOZMediaType mediaType);
tagDOZStatus GetMediaType(HostPrintEngine* h, tagDOZMediaType* mediaType);

// The getter gives the requested quality, not the mapped one.
tagDOZStatus SetOutputPrintQuality(HostPrintEngine* h, tagDOZOutputPrintQualityType quality);
tagDOZStatus GetOutputPrintQuality(HostPrintEngine* h, tagDOZOutputPrintQualityType* quality);

tagDOZStatus SetColorPreference(HostPrintEngine* h, tagDOZColorPreferenceType preference);
tagDOZStatus GetColorPreference(HostPrintEngine* h, tagDOZColorPreferenceType* preference);

tagDOZStatus SetPaperTray(HostPrintEngine* h, tagDOZPaperTrayLocationType tray);
tagDOZStatus GetPaperTray(HostPrintEngine* h, tagDOZPaperTrayLocationType* tray);

tagDOZStatus SetUseBothTrays(HostPrintEngine* h, uint32_t flag);
tagDOZStatus GetUseBothTrays(HostPrintEngine* h, uint32_t* flag);
tagDOZStatus SetEdgeDetection(HostPrintEngine* h, uint32_t flag);
tagDOZStatus GetEdgeDetection(HostPrintEngine* h, uint32_t* flag);
tagDOZStatus SetQuickPick(HostPrintEngine* h, uint32_t flag);
tagDOZStatus GetQuickPick(HostPrintEngine* h, uint32_t* flag);
tagDOZStatus SetEdgeToEdge(HostPrintEngine* h, uint32_t flag);
tagDOZStatus GetEdgeToEdge(HostPrintEngine* h, uint32_t* flag);

tagDOZStatus SetPaperCharacteristics(HostPrintEngine* h,
                                     tagDOZPaperCharacteristicsType characteristics);
tagDOZStatus GetPaperCharacteristics(HostPrintEngine* h,
                                     tagDOZPaperCharacteristicsType* characteristics);

tagDOZStatus SetImageSharpeningLevel(HostPrintEngine* h, tagDOZImageSharpeningLevel level);
tagDOZStatus GetImageSharpeningLevel(HostPrintEngine* h, tagDOZImageSharpeningLevel* level);

tagDOZStatus SetPageCharacteristics(HostPrintEngine* h, tagPageCharacteristicsType characteristics);
tagDOZStatus GetPageCharacteristics(HostPrintEngine* h, tagPageCharacteristicsType* characteristics);

tagDOZStatus SetPrintMaximumResolution(HostPrintEngine* h, uint32_t value);
tagDOZStatus GetPrintMaximumResolution(HostPrintEngine* h, uint32_t* value);

tagDOZStatus SetPaperSize(HostPrintEngine* h, uint32_t paperSize);
tagDOZStatus GetPaperSize(HostPrintEngine* h, uint32_t* paperSize);

// The getter stores a pointer to the engine's own text.
tagDOZStatus SetPrinterSerialNumber(HostPrintEngine* h, const char* serialNumber);
tagDOZStatus GetPrinterSerialNumber(HostPrintEngine* h, const char** serialNumber);

// The engine keeps its own copy of the bytes; the getter points at that copy.
tagDOZStatus SetPrintheadCoCoData(HostPrintEngine* h, tagDOZCartridgeType cartridge,
                                  const uint8_t* data, uint32_t length);
tagDOZStatus GetPrintheadCoCoData(HostPrintEngine* h, tagDOZCartridgeType cartridge,
                                  const uint8_t** data, uint32_t* length);

tagDOZStatus SetDuplexType(HostPrintEngine* h, tagDOZDuplexType duplexType);
tagDOZStatus GetDuplexType(HostPrintEngine* h, tagDOZDuplexType* duplexType);

tagDOZStatus SetDuplexDryTimeDelay(HostPrintEngine* h, tagDOZDuplexDryTimeDelayType delay);
tagDOZStatus GetDuplexDryTimeDelay(HostPrintEngine* h, tagDOZDuplexDryTimeDelayType* delay);

tagDOZStatus SetColorContent(HostPrintEngine* h, tagHPEcolorContentType content);
tagDOZStatus GetColorContent(HostPrintEngine* h, tagHPEcolorContentType* content);

tagDOZStatus SetSmartCopy(HostPrintEngine* h, tagSmartCopyType smartCopy);
tagDOZStatus GetSmartCopy(HostPrintEngine* h, tagSmartCopyType* smartCopy);

// The getter stores a pointer to the engine's own text.
tagDOZStatus SetCocoBinPathName(HostPrintEngine* h, const char* pathName);
tagDOZStatus GetCocoBinPathName(HostPrintEngine* h, const char** pathName);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VEXA_DOZINTERFACE_H
