// Stand-in for the host print engine library (libvexahpec.so): exports every
// function of the engine interface with its exact prototype, logs each call
// with its arguments ("hpec <name> <arguments>") and answers 0.
//
// Script (environment):
//   VEXA_STUB_ENGINE_FAIL   "<function>:<status>": that function returns status
//   VEXA_STUB_BAND_FAIL_AT  the Nth DOZSendBand call returns 13
//   VEXA_STUB_NULL_ENGINE   CreateHostPrintEngine returns null
// Document, page and band calls send a few command bytes through the
// document's callback ("<SD>", "<SP>", "<B>", "<EP>", "<ED>").
#include "DOZInterface.h"
#include "StubLog.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The stub's own definition of the engine handle. It only remembers the command callback and
// context passed to DOZStartDoc, so later page and band calls can send bytes through them.
class HostPrintEngine {
public:
    DOZSendCommandFunc callback = nullptr;
    void* context = nullptr;
};

namespace {

// One engine object for the whole process; each non-null create returns its address.
HostPrintEngine g_engine;
// Counts DOZSendBand calls across the process, becoming 1 on the first call; BAND_FAIL_AT is
// compared against it.
long g_bands = 0;

// Returns the scripted status when the ENGINE_FAIL text names this function before its colon, and
// DOZ_SUCCESS otherwise. For example, "DOZStartPage:7" makes DOZStartPage return 7.
tagDOZStatus result(const char* name)
{
    const char* fail = stubText("ENGINE_FAIL");
    if (fail != nullptr) {
        const char* colon = std::strchr(fail, ':');
        // The name is compared whole, so "DOZStart:5" matches neither DOZStartDoc nor
        // DOZStartPage. Text without a colon changes nothing, and atoi turns a non-numeric status
        // into 0.
        if (colon != nullptr && std::string(fail, colon) == name)
            return static_cast<tagDOZStatus>(std::atoi(colon + 1));
    }
    return DOZ_SUCCESS;
}

// Sends only when both the handle and a stored callback exist. The length leaves out the
// terminator, so "<SD>" sends four bytes.
void send(HostPrintEngine* h, const char* bytes)
{
    if (h != nullptr && h->callback != nullptr)
        h->callback(h->context, const_cast<char*>(bytes), static_cast<uint32_t>(std::strlen(bytes)));
}

}  // namespace

// Defines a setter that logs the value cast to long, so enums print as numbers, and returns the
// scripted status.
#define SETTER(name, type)                                      \
    tagDOZStatus name(HostPrintEngine*, type value)             \
    {                                                           \
        stubLog("hpec " #name " %ld", static_cast<long>(value)); \
        return result(#name);                                   \
    }
// Defines a getter that, when given a pointer, writes a value-initialised result (zero for the
// numeric and enum types used here) and returns the scripted status.
#define GETTER(name, type)                                      \
    tagDOZStatus name(HostPrintEngine*, type* value)            \
    {                                                           \
        stubLog("hpec " #name);                                 \
        if (value)                                              \
            *value = type();                                    \
        return result(#name);                                   \
    }

extern "C" {

HostPrintEngine* CreateHostPrintEngine(void)
{
    stubLog("hpec CreateHostPrintEngine");
    // A nonzero NULL_ENGINE makes creation return null; otherwise the same global object is
    // returned each time.
    return stubInt("NULL_ENGINE", 0) ? nullptr : &g_engine;
}

void DestroyHostPrintEngine(HostPrintEngine*)
{
    stubLog("hpec DestroyHostPrintEngine");
}

tagDOZStatus DOZInitialize(HostPrintEngine*, const char* mechanism, const char* printhead,
                           const char* common)
{
    stubLog("hpec DOZInitialize %s %s %s", mechanism, printhead, common);
    return result("DOZInitialize");
}

// Returns DOZ_SUCCESS directly, as do GetDropCounts and the hand-written getters below, so
// ENGINE_FAIL cannot make them fail.
tagDOZStatus SetPipefilePath(HostPrintEngine*, const char* directory)
{
    stubLog("hpec SetPipefilePath %s", directory);
    return DOZ_SUCCESS;
}

tagDOZStatus DOZStartDoc(HostPrintEngine* h, DOZSendCommandFunc sendCommand,
                         const char* colorTableFileName, const uint8_t* downloadData,
                         uint32_t downloadDataLength, uint32_t printerId, void* userContext)
{
    stubLog("hpec DOZStartDoc %s %s %s %u %u %s", sendCommand ? "callback" : "null",
            colorTableFileName, downloadData ? "data" : "null", downloadDataLength, printerId,
            userContext ? "context" : "null");
    // The callback and context are stored before the scripted status is checked. So later page and
    // band calls still send bytes even when DOZStartDoc was made to fail; only "<SD>" is held
    // back.
    h->callback = sendCommand;
    h->context = userContext;
    tagDOZStatus status = result("DOZStartDoc");
    if (status == DOZ_SUCCESS)
        send(h, "<SD>");
    return status;
}

tagDOZStatus ValidateProperties(HostPrintEngine*)
{
    stubLog("hpec ValidateProperties");
    return result("ValidateProperties");
}

tagDOZStatus DOZStartPage(HostPrintEngine* h)
{
    stubLog("hpec DOZStartPage");
    // "<SP>" goes out before the scripted status is read, so even a DOZStartPage made to fail
    // sends it. DOZEndPage and DOZEndDoc follow the same order.
    send(h, "<SP>");
    return result("DOZStartPage");
}

tagDOZStatus DOZSendBand(HostPrintEngine* h, uint32_t xStart, uint32_t yStart, uint32_t numRasters,
                         uint32_t pixelsPerRaster, uint32_t bytesPerRaster,
                         const uint8_t* rasterData)
{
    // Eight bytes hold six hex digits and the terminator. The "-" remains when there is no data or
    // no pixel.
    char first[8] = "-";
    char last[8] = "-";
    if (rasterData != nullptr && pixelsPerRaster > 0) {
        // At three bytes per pixel, the last pixel of the first row starts at 3 × (pixels − 1),
        // which is offset 9 for 4 pixels. Only the first row's end pixels are logged.
        const uint8_t* end = rasterData + 3 * (pixelsPerRaster - 1);
        snprintf(first, sizeof first, "%02x%02x%02x", rasterData[0], rasterData[1], rasterData[2]);
        snprintf(last, sizeof last, "%02x%02x%02x", end[0], end[1], end[2]);
    }
    stubLog("hpec DOZSendBand %u %u %u %u %u %s %s", xStart, yStart, numRasters, pixelsPerRaster,
            bytesPerRaster, first, last);
    // Counted before the comparison, so BAND_FAIL_AT=1 fails the very first band, and the default
    // -1 is never reached.
    ++g_bands;
    // The scripted band failure returns DOZ_INVALID_VALUE without sending "<B>", and before
    // ENGINE_FAIL is consulted.
    if (g_bands == stubInt("BAND_FAIL_AT", -1))
        return DOZ_INVALID_VALUE;
    send(h, "<B>");
    return result("DOZSendBand");
}

tagDOZStatus DOZEndPage(HostPrintEngine* h, uint32_t abortFlag)
{
    stubLog("hpec DOZEndPage %u", abortFlag);
    send(h, "<EP>");
    return result("DOZEndPage");
}

tagDOZStatus DOZEndDoc(HostPrintEngine* h, uint32_t abortFlag)
{
    stubLog("hpec DOZEndDoc %u", abortFlag);
    send(h, "<ED>");
    return result("DOZEndDoc");
}

tagDOZStatus GetDropCounts(HostPrintEngine*, tagDropCounts*)
{
    stubLog("hpec GetDropCounts");
    return DOZ_SUCCESS;
}

tagDOZStatus SetInputResolution(HostPrintEngine*, tagDOZInputResolutionType type, uint32_t dpi)
{
    // The resolution type is logged as its number.
    stubLog("hpec SetInputResolution %d %u", static_cast<int>(type), dpi);
    return result("SetInputResolution");
}
tagDOZStatus GetInputResolution(HostPrintEngine*, tagDOZInputResolutionType, uint32_t* dpi)
{
    stubLog("hpec GetInputResolution");
    if (dpi)
        *dpi = 0;
    return DOZ_SUCCESS;
}

// Margins use signed values and sizes unsigned ones; the macros log both through long.
SETTER(SetLeftMargin, int32_t)
GETTER(GetLeftMargin, int32_t)
SETTER(SetTopMargin, int32_t)
GETTER(GetTopMargin, int32_t)
SETTER(SetPrintableWidth, uint32_t)
GETTER(GetPrintableWidth, uint32_t)
SETTER(SetPrintableHeight, uint32_t)
GETTER(GetPrintableHeight, uint32_t)
SETTER(SetPhysicalWidth, uint32_t)
GETTER(GetPhysicalWidth, uint32_t)

tagDOZStatus SetInstalledCartridge(HostPrintEngine*, tagDOZCartridgeLocationType location,
                                   tagDOZCartridgeType cartridge, uint32_t useCartridge)
{
    stubLog("hpec SetInstalledCartridge %d %d %u", static_cast<int>(location),
            static_cast<int>(cartridge), useCartridge);
    return result("SetInstalledCartridge");
}
tagDOZStatus GetInstalledCartridge(HostPrintEngine*, tagDOZCartridgeLocationType,
                                   tagDOZCartridgeType* cartridge, uint32_t* useCartridge)
{
    stubLog("hpec GetInstalledCartridge");
    // Reports CT_NOT_SET as the cartridge and 0 for its use.
    if (cartridge)
        *cartridge = CT_NOT_SET;
    if (useCartridge)
        *useCartridge = 0;
    return DOZ_SUCCESS;
}

SETTER(SetGrayscaleOutput, tagGrayScaleType)
GETTER(GetGrayscaleOutput, tagGrayScaleType)
SETTER(SetDOZRasterFormat, tagDOZRasterFormatType)
GETTER(GetDOZRasterFormat, tagDOZRasterFormatType)
SETTER(SetHalftoneAlgorithm, tagDOZHalftoneAlgorithmType)
GETTER(GetHalftoneAlgorithm, tagDOZHalftoneAlgorithmType)

tagDOZStatus SetAlignmentInformation(HostPrintEngine*, tagDOZAlignmentFieldType index,
                                     uint32_t value)
{
    stubLog("hpec SetAlignmentInformation %d %u", static_cast<int>(index), value);
    return result("SetAlignmentInformation");
}
tagDOZStatus GetAlignmentInformation(HostPrintEngine*, tagDOZAlignmentFieldType, uint32_t* value)
{
    stubLog("hpec GetAlignmentInformation");
    if (value)
        *value = 0;
    return DOZ_SUCCESS;
}

SETTER(SetPageIntent, tagDOZPageIntentType)
GETTER(GetPageIntent, tagDOZPageIntentType)
SETTER(SetMediaType, tagDOZMediaType)
GETTER(GetMediaType, tagDOZMediaType)
SETTER(SetOutputPrintQuality, tagDOZOutputPrintQualityType)
GETTER(GetOutputPrintQuality, tagDOZOutputPrintQualityType)
SETTER(SetColorPreference, tagDOZColorPreferenceType)
GETTER(GetColorPreference, tagDOZColorPreferenceType)
SETTER(SetPaperTray, tagDOZPaperTrayLocationType)
GETTER(GetPaperTray, tagDOZPaperTrayLocationType)
SETTER(SetUseBothTrays, uint32_t)
GETTER(GetUseBothTrays, uint32_t)
SETTER(SetEdgeDetection, uint32_t)
GETTER(GetEdgeDetection, uint32_t)
SETTER(SetQuickPick, uint32_t)
GETTER(GetQuickPick, uint32_t)
SETTER(SetEdgeToEdge, uint32_t)
GETTER(GetEdgeToEdge, uint32_t)
SETTER(SetPaperCharacteristics, tagDOZPaperCharacteristicsType)
GETTER(GetPaperCharacteristics, tagDOZPaperCharacteristicsType)
SETTER(SetImageSharpeningLevel, tagDOZImageSharpeningLevel)
GETTER(GetImageSharpeningLevel, tagDOZImageSharpeningLevel)
SETTER(SetPageCharacteristics, tagPageCharacteristicsType)
GETTER(GetPageCharacteristics, tagPageCharacteristicsType)
SETTER(SetPrintMaximumResolution, uint32_t)
GETTER(GetPrintMaximumResolution, uint32_t)
SETTER(SetPaperSize, uint32_t)
GETTER(GetPaperSize, uint32_t)

tagDOZStatus SetPrinterSerialNumber(HostPrintEngine*, const char* serialNumber)
{
    stubLog("hpec SetPrinterSerialNumber %s", serialNumber ? serialNumber : "null");
    return result("SetPrinterSerialNumber");
}
tagDOZStatus GetPrinterSerialNumber(HostPrintEngine*, const char** serialNumber)
{
    stubLog("hpec GetPrinterSerialNumber");
    // A string literal has static storage, so the pointer stays valid after the call returns.
    if (serialNumber)
        *serialNumber = "";
    return DOZ_SUCCESS;
}

tagDOZStatus SetPrintheadCoCoData(HostPrintEngine*, tagDOZCartridgeType cartridge,
                                  const uint8_t* data, uint32_t length)
{
    char hex[40];
    // The data is logged as hex through stubHex into a 40-byte buffer, followed by the full length
    // passed in.
    stubLog("hpec SetPrintheadCoCoData %d %s %u", static_cast<int>(cartridge),
            stubHex(data, length, hex, sizeof hex), length);
    return result("SetPrintheadCoCoData");
}
tagDOZStatus GetPrintheadCoCoData(HostPrintEngine*, tagDOZCartridgeType, const uint8_t** data,
                                  uint32_t* length)
{
    stubLog("hpec GetPrintheadCoCoData");
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    return DOZ_SUCCESS;
}

SETTER(SetDuplexType, tagDOZDuplexType)
GETTER(GetDuplexType, tagDOZDuplexType)
SETTER(SetDuplexDryTimeDelay, tagDOZDuplexDryTimeDelayType)
GETTER(GetDuplexDryTimeDelay, tagDOZDuplexDryTimeDelayType)
SETTER(SetColorContent, tagHPEcolorContentType)
GETTER(GetColorContent, tagHPEcolorContentType)
SETTER(SetSmartCopy, tagSmartCopyType)
GETTER(GetSmartCopy, tagSmartCopyType)

tagDOZStatus SetCocoBinPathName(HostPrintEngine*, const char* pathName)
{
    stubLog("hpec SetCocoBinPathName %s", pathName ? pathName : "null");
    return result("SetCocoBinPathName");
}
tagDOZStatus GetCocoBinPathName(HostPrintEngine*, const char** pathName)
{
    stubLog("hpec GetCocoBinPathName");
    if (pathName)
        *pathName = "";
    return DOZ_SUCCESS;
}

}  // extern "C"
