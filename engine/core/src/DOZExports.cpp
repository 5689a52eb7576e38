// The exported function interface of libvexahpec.so: thin C entry points that
// check the handle, forward to the engine object and keep every exception
// inside the library.
#include "DOZInterface.h"

#include <new>

#include "HostPrintEngine.h"

namespace {

// Runs one engine call: a null handle gives DOZ_INVALID_DOZ_POINTER, and no
// exception crosses the library boundary (an allocation failure reports
// DOZ_INSUFFICIENT_MEMORY, anything else DOZ_FAILED).
template <typename Call>
tagDOZStatus Guard(HostPrintEngine* h, Call&& call) {
    // A null handle is rejected before the try block, so the engine is never reached through it;
    // every exported call built on Guard, which is all of them except the create and destroy
    // functions, reports DOZ_INVALID_DOZ_POINTER for it.
    if (h == nullptr) {
        return DOZ_INVALID_DOZ_POINTER;
    }
    try {
        // The engine's own status is passed back unchanged, and because the lambda captures the
        // exported function's arguments by reference, they reach the engine method as the caller
        // gave them.
        return call(*h);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the catch-all, which would otherwise also take
        // allocation failures and report them as DOZ_FAILED.
        return DOZ_INSUFFICIENT_MEMORY;
    } catch (...) {
        return DOZ_FAILED;
    }
}

}  // namespace

// Default visibility keeps each function marked with it in the shared object's dynamic symbol
// table, whatever default visibility the build sets for the rest of the library.
#define DOZ_EXPORT __attribute__((visibility("default")))

// Forwards an exported function with one argument after the handle to the
// engine operation of the same name.
#define DOZ_FORWARD1(name, T1)                                              \
    DOZ_EXPORT tagDOZStatus name(HostPrintEngine* h, T1 a1) {              \
        return Guard(h, [&](HostPrintEngine& e) { return e.name(a1); });   \
    }
// The forwarding macros are defined outside the extern "C" block but expanded inside it, so every
// function they make gets C linkage; the exported name and the engine method share one name, and
// the listed types must convert to that method's parameters.
#define DOZ_FORWARD2(name, T1, T2)                                              \
    DOZ_EXPORT tagDOZStatus name(HostPrintEngine* h, T1 a1, T2 a2) {           \
        return Guard(h, [&](HostPrintEngine& e) { return e.name(a1, a2); });   \
    }
#define DOZ_FORWARD3(name, T1, T2, T3)                                              \
    DOZ_EXPORT tagDOZStatus name(HostPrintEngine* h, T1 a1, T2 a2, T3 a3) {        \
        return Guard(h, [&](HostPrintEngine& e) { return e.name(a1, a2, a3); });   \
    }

extern "C" {

// ---- Life cycle and flow ----------------------------------------------------

DOZ_EXPORT HostPrintEngine* CreateHostPrintEngine(void) {
    try {
        // The nothrow form yields null when memory runs out, and the try block turns any exception
        // from the engine's constructor into null as well, so a caller needs only a null check.
        return new (std::nothrow) HostPrintEngine();
    } catch (...) {
        return nullptr;
    }
}

// Deleting a null handle does nothing; the destructor releases the data recorder and every
// document object, and any exception it throws is dropped here.
DOZ_EXPORT void DestroyHostPrintEngine(HostPrintEngine* h) {
    try {
        delete h;
    } catch (...) {
    }
}

// The exported name differs from the engine method InitializeDOZ, so this entry is written out
// instead of using a forwarding macro; the same holds for the other DOZ-prefixed document calls
// below.
DOZ_EXPORT tagDOZStatus DOZInitialize(HostPrintEngine* h, const char* mechanismPrefix,
                                      const char* printheadPrefix, const char* commonPrefix) {
    return Guard(h, [&](HostPrintEngine& e) {
        return e.InitializeDOZ(mechanismPrefix, printheadPrefix, commonPrefix);
    });
}

// Forwards in any engine state; the directory string is copied into the engine, so the caller may
// free it once the call returns.
DOZ_FORWARD1(SetPipefilePath, const char*)

DOZ_EXPORT tagDOZStatus DOZStartDoc(HostPrintEngine* h, DOZSendCommandFunc sendCommand,
                                    const char* colorTableFileName, const uint8_t* downloadData,
                                    uint32_t downloadDataLength, uint32_t printerId,
                                    void* userContext) {
    // StartDoc copies the download bytes, so downloadData only has to stay valid until this call
    // returns.
    return Guard(h, [&](HostPrintEngine& e) {
        return e.StartDoc(sendCommand, colorTableFileName, downloadData, downloadDataLength,
                          printerId, userContext);
    });
}

// There is no zero-argument forwarding macro, so this call is written out even though it has the
// same name as the engine method.
DOZ_EXPORT tagDOZStatus ValidateProperties(HostPrintEngine* h) {
    return Guard(h, [&](HostPrintEngine& e) { return e.ValidateProperties(); });
}

DOZ_EXPORT tagDOZStatus DOZStartPage(HostPrintEngine* h) {
    return Guard(h, [&](HostPrintEngine& e) { return e.StartPage(); });
}

// The band arguments are handed on exactly as given; this layer checks neither the sizes nor the
// raster pointer.
DOZ_EXPORT tagDOZStatus DOZSendBand(HostPrintEngine* h, uint32_t xStart, uint32_t yStart,
                                    uint32_t numRasters, uint32_t pixelsPerRaster,
                                    uint32_t bytesPerRaster, const uint8_t* rasterData) {
    return Guard(h, [&](HostPrintEngine& e) {
        return e.SendBand(xStart, yStart, numRasters, pixelsPerRaster, bytesPerRaster, rasterData);
    });
}

DOZ_EXPORT tagDOZStatus DOZEndPage(HostPrintEngine* h, uint32_t abortFlag) {
    return Guard(h, [&](HostPrintEngine& e) { return e.EndPage(abortFlag); });
}

// In EndDoc, a nonzero abortFlag before the first page releases the document without sending an
// end message; otherwise the flag travels inside that message.
DOZ_EXPORT tagDOZStatus DOZEndDoc(HostPrintEngine* h, uint32_t abortFlag) {
    return Guard(h, [&](HostPrintEngine& e) { return e.EndDoc(abortFlag); });
}

// Drop counts can be read only between a successful DOZStartDoc and DOZEndDoc, since the exit
// element exists only then; a null output pointer gives DOZ_FAILED, and each read clears the
// totals.
DOZ_FORWARD1(GetDropCounts, tagDropCounts*)

// ---- Settings ---------------------------------------------------------------

DOZ_FORWARD2(SetInputResolution, tagDOZInputResolutionType, uint32_t)
DOZ_FORWARD2(GetInputResolution, tagDOZInputResolutionType, uint32_t*)
DOZ_FORWARD1(SetLeftMargin, int32_t)
DOZ_FORWARD1(GetLeftMargin, int32_t*)
DOZ_FORWARD1(SetTopMargin, int32_t)
DOZ_FORWARD1(GetTopMargin, int32_t*)
DOZ_FORWARD1(SetPrintableWidth, uint32_t)
DOZ_FORWARD1(GetPrintableWidth, uint32_t*)
DOZ_FORWARD1(SetPrintableHeight, uint32_t)
DOZ_FORWARD1(GetPrintableHeight, uint32_t*)
DOZ_FORWARD1(SetPhysicalWidth, uint32_t)
DOZ_FORWARD1(GetPhysicalWidth, uint32_t*)
DOZ_FORWARD3(SetInstalledCartridge, tagDOZCartridgeLocationType, tagDOZCartridgeType, uint32_t)
DOZ_FORWARD3(GetInstalledCartridge, tagDOZCartridgeLocationType, tagDOZCartridgeType*, uint32_t*)
DOZ_FORWARD1(SetGrayscaleOutput, tagGrayScaleType)
DOZ_FORWARD1(GetGrayscaleOutput, tagGrayScaleType*)
DOZ_FORWARD1(SetDOZRasterFormat, tagDOZRasterFormatType)
DOZ_FORWARD1(GetDOZRasterFormat, tagDOZRasterFormatType*)
DOZ_FORWARD1(SetHalftoneAlgorithm, tagDOZHalftoneAlgorithmType)
DOZ_FORWARD1(GetHalftoneAlgorithm, tagDOZHalftoneAlgorithmType*)
DOZ_FORWARD2(SetAlignmentInformation, tagDOZAlignmentFieldType, uint32_t)
DOZ_FORWARD2(GetAlignmentInformation, tagDOZAlignmentFieldType, uint32_t*)
DOZ_FORWARD1(SetPageIntent, tagDOZPageIntentType)
DOZ_FORWARD1(GetPageIntent, tagDOZPageIntentType*)
DOZ_FORWARD1(SetMediaType, tagDOZMediaType)
DOZ_FORWARD1(GetMediaType, tagDOZMediaType*)
DOZ_FORWARD1(SetOutputPrintQuality, tagDOZOutputPrintQualityType)
DOZ_FORWARD1(GetOutputPrintQuality, tagDOZOutputPrintQualityType*)
DOZ_FORWARD1(SetColorPreference, tagDOZColorPreferenceType)
DOZ_FORWARD1(GetColorPreference, tagDOZColorPreferenceType*)
DOZ_FORWARD1(SetPaperTray, tagDOZPaperTrayLocationType)
DOZ_FORWARD1(GetPaperTray, tagDOZPaperTrayLocationType*)
DOZ_FORWARD1(SetUseBothTrays, uint32_t)
DOZ_FORWARD1(GetUseBothTrays, uint32_t*)
DOZ_FORWARD1(SetEdgeDetection, uint32_t)
DOZ_FORWARD1(GetEdgeDetection, uint32_t*)
DOZ_FORWARD1(SetQuickPick, uint32_t)
DOZ_FORWARD1(GetQuickPick, uint32_t*)
DOZ_FORWARD1(SetEdgeToEdge, uint32_t)
DOZ_FORWARD1(GetEdgeToEdge, uint32_t*)
DOZ_FORWARD1(SetPaperCharacteristics, tagDOZPaperCharacteristicsType)
DOZ_FORWARD1(GetPaperCharacteristics, tagDOZPaperCharacteristicsType*)
DOZ_FORWARD1(SetImageSharpeningLevel, tagDOZImageSharpeningLevel)
DOZ_FORWARD1(GetImageSharpeningLevel, tagDOZImageSharpeningLevel*)
DOZ_FORWARD1(SetPageCharacteristics, tagPageCharacteristicsType)
DOZ_FORWARD1(GetPageCharacteristics, tagPageCharacteristicsType*)
DOZ_FORWARD1(SetPrintMaximumResolution, uint32_t)
DOZ_FORWARD1(GetPrintMaximumResolution, uint32_t*)
DOZ_FORWARD1(SetPaperSize, uint32_t)
DOZ_FORWARD1(GetPaperSize, uint32_t*)
DOZ_FORWARD1(SetPrinterSerialNumber, const char*)
DOZ_FORWARD1(GetPrinterSerialNumber, const char**)
DOZ_FORWARD3(SetPrintheadCoCoData, tagDOZCartridgeType, const uint8_t*, uint32_t)
DOZ_FORWARD3(GetPrintheadCoCoData, tagDOZCartridgeType, const uint8_t**, uint32_t*)
DOZ_FORWARD1(SetDuplexType, tagDOZDuplexType)
DOZ_FORWARD1(GetDuplexType, tagDOZDuplexType*)
DOZ_FORWARD1(SetDuplexDryTimeDelay, tagDOZDuplexDryTimeDelayType)
DOZ_FORWARD1(GetDuplexDryTimeDelay, tagDOZDuplexDryTimeDelayType*)
DOZ_FORWARD1(SetColorContent, tagHPEcolorContentType)
DOZ_FORWARD1(GetColorContent, tagHPEcolorContentType*)
DOZ_FORWARD1(SetSmartCopy, tagSmartCopyType)
DOZ_FORWARD1(GetSmartCopy, tagSmartCopyType*)
DOZ_FORWARD1(SetCocoBinPathName, const char*)
DOZ_FORWARD1(GetCocoBinPathName, const char**)

}  // extern "C"
