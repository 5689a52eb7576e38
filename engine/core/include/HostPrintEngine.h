// HostPrintEngine.h - the engine object behind the handle of the exported
// interface (DOZInterface.h).
//
// The engine composes the names of its plug-ins and configuration files from
// three prefixes, reads its configuration, keeps the job and printer settings,
// and for each document creates the component framework, loads the four
// plug-ins, creates its exit element, its entry pass-through element and the
// printer-family setup object. At the first page the setup object builds the
// pipeline, which the engine then feeds with the document, page and raster
// messages.
//
// States: 0 created, 1 initialised, 2 document started, 3 page started,
// 4 bands sent, 5 page ended, 7 settings changed since the last page or
// document start (6 is not used). A call in a state that does not allow it
// returns DOZ_INVALID_STATE and changes nothing.
#ifndef VEXA_HOSTPRINTENGINE_H
#define VEXA_HOSTPRINTENGINE_H

#include <stdint.h>

#include <initializer_list>

#include "DOZInterface.h"
#include "DOZTypes.h"
#include "JobModel.h"
#include "KeyLog.h"
#include "XAVOProperties.h"

class EProcessedData;
class PSSBase;
class QStartDoc;
class QRaster;

namespace XAVO {
class FRAMEWORK;
class EPipeline;
class EObject;
class SINKPAD;
class IComponent;
class ILog;
class QObject;
}  // namespace XAVO

class HostPrintEngine {
public:
    // Size of every file-name buffer; names are kept terminated within it.
    enum { NAME_BUFFER_SIZE = 550 };

    // The engine's states.
    enum State : uint32_t {
        STATE_CREATED = 0,
        STATE_INITIALIZED = 1,
        STATE_DOCUMENT_STARTED = 2,
        STATE_PAGE_STARTED = 3,
        STATE_BANDS_SENT = 4,
        STATE_PAGE_ENDED = 5,
        STATE_SETTINGS_CHANGED = 7
    };

    HostPrintEngine();
    ~HostPrintEngine();
    HostPrintEngine(const HostPrintEngine&) = delete;
    HostPrintEngine& operator=(const HostPrintEngine&) = delete;

    // ---- Initialisation and document flow --------------------------------
    tagDOZStatus InitializeDOZ(const char* mechanismPrefix, const char* printheadPrefix,
                               const char* commonPrefix);
    tagDOZStatus SetPipefilePath(const char* directory);
    tagDOZStatus StartDoc(DOZSendCommandFunc sendCommand, const char* colorTableFileName,
                          const uint8_t* downloadData, uint32_t downloadDataLength,
                          uint32_t printerId, void* userContext);
    tagDOZStatus EndDoc(uint32_t abortFlag);
    tagDOZStatus GetDropCounts(tagDropCounts* dropCounts);

    // ---- Page flow ---------------------------------------------------------
    tagDOZStatus ValidateProperties();
    tagDOZStatus StartPage();
    tagDOZStatus SendBand(uint32_t xStart, uint32_t yStart, uint32_t numRasters,
                          uint32_t pixelsPerRaster, uint32_t bytesPerRaster,
                          const uint8_t* rasterData);
    tagDOZStatus EndPage(uint32_t abortFlag);

    // ---- Settings ------------------------------------------------------------
    tagDOZStatus SetInputResolution(tagDOZInputResolutionType type, uint32_t dpi);
    tagDOZStatus GetInputResolution(tagDOZInputResolutionType type, uint32_t* dpi);
    tagDOZStatus SetLeftMargin(int32_t margin);
    tagDOZStatus GetLeftMargin(int32_t* margin);
    tagDOZStatus SetTopMargin(int32_t margin);
    tagDOZStatus GetTopMargin(int32_t* margin);
    tagDOZStatus SetPrintableWidth(uint32_t width);
    tagDOZStatus GetPrintableWidth(uint32_t* width);
    tagDOZStatus SetPrintableHeight(uint32_t height);
    tagDOZStatus GetPrintableHeight(uint32_t* height);
    tagDOZStatus SetPhysicalWidth(uint32_t width);
    tagDOZStatus GetPhysicalWidth(uint32_t* width);
    tagDOZStatus SetInstalledCartridge(tagDOZCartridgeLocationType location,
                                       tagDOZCartridgeType cartridge, uint32_t useCartridge);
    tagDOZStatus GetInstalledCartridge(tagDOZCartridgeLocationType location,
                                       tagDOZCartridgeType* cartridge, uint32_t* useCartridge);
    tagDOZStatus SetGrayscaleOutput(tagGrayScaleType grayscale);
    tagDOZStatus GetGrayscaleOutput(tagGrayScaleType* grayscale);
    tagDOZStatus SetDOZRasterFormat(tagDOZRasterFormatType format);
    tagDOZStatus GetDOZRasterFormat(tagDOZRasterFormatType* format);
    tagDOZStatus SetHalftoneAlgorithm(tagDOZHalftoneAlgorithmType algorithm);
    tagDOZStatus GetHalftoneAlgorithm(tagDOZHalftoneAlgorithmType* algorithm);
    tagDOZStatus SetAlignmentInformation(tagDOZAlignmentFieldType index, uint32_t value);
    tagDOZStatus GetAlignmentInformation(tagDOZAlignmentFieldType index, uint32_t* value);
    tagDOZStatus SetPageIntent(tagDOZPageIntentType intent);
    tagDOZStatus GetPageIntent(tagDOZPageIntentType* intent);
    tagDOZStatus SetMediaType(tagDOZMediaType mediaType);
    tagDOZStatus GetMediaType(tagDOZMediaType* mediaType);
    tagDOZStatus SetOutputPrintQuality(tagDOZOutputPrintQualityType quality);
    tagDOZStatus GetOutputPrintQuality(tagDOZOutputPrintQualityType* quality);
    tagDOZStatus SetColorPreference(tagDOZColorPreferenceType preference);
    tagDOZStatus GetColorPreference(tagDOZColorPreferenceType* preference);
    tagDOZStatus SetPaperTray(tagDOZPaperTrayLocationType tray);
    tagDOZStatus GetPaperTray(tagDOZPaperTrayLocationType* tray);
    tagDOZStatus SetUseBothTrays(uint32_t flag);
    tagDOZStatus GetUseBothTrays(uint32_t* flag);
    tagDOZStatus SetEdgeDetection(uint32_t flag);
    tagDOZStatus GetEdgeDetection(uint32_t* flag);
    tagDOZStatus SetQuickPick(uint32_t flag);
    tagDOZStatus GetQuickPick(uint32_t* flag);
    tagDOZStatus SetEdgeToEdge(uint32_t flag);
    tagDOZStatus GetEdgeToEdge(uint32_t* flag);
    tagDOZStatus SetPaperCharacteristics(tagDOZPaperCharacteristicsType characteristics);
    tagDOZStatus GetPaperCharacteristics(tagDOZPaperCharacteristicsType* characteristics);
    tagDOZStatus SetImageSharpeningLevel(tagDOZImageSharpeningLevel level);
    tagDOZStatus GetImageSharpeningLevel(tagDOZImageSharpeningLevel* level);
    tagDOZStatus SetPageCharacteristics(tagPageCharacteristicsType characteristics);
    tagDOZStatus GetPageCharacteristics(tagPageCharacteristicsType* characteristics);
    tagDOZStatus SetPrintMaximumResolution(uint32_t value);
    tagDOZStatus GetPrintMaximumResolution(uint32_t* value);
    tagDOZStatus SetPaperSize(uint32_t paperSize);
    tagDOZStatus GetPaperSize(uint32_t* paperSize);
    tagDOZStatus SetPrinterSerialNumber(const char* serialNumber);
    tagDOZStatus GetPrinterSerialNumber(const char** serialNumber);
    tagDOZStatus SetPrintheadCoCoData(tagDOZCartridgeType cartridge, const uint8_t* data,
                                      uint32_t length);
    tagDOZStatus GetPrintheadCoCoData(tagDOZCartridgeType cartridge, const uint8_t** data,
                                      uint32_t* length);
    tagDOZStatus SetDuplexType(tagDOZDuplexType duplexType);
    tagDOZStatus GetDuplexType(tagDOZDuplexType* duplexType);
    tagDOZStatus SetDuplexDryTimeDelay(tagDOZDuplexDryTimeDelayType delay);
    tagDOZStatus GetDuplexDryTimeDelay(tagDOZDuplexDryTimeDelayType* delay);
    tagDOZStatus SetColorContent(tagHPEcolorContentType content);
    tagDOZStatus GetColorContent(tagHPEcolorContentType* content);
    tagDOZStatus SetSmartCopy(tagSmartCopyType smartCopy);
    tagDOZStatus GetSmartCopy(tagSmartCopyType* smartCopy);
    tagDOZStatus SetCocoBinPathName(const char* pathName);
    tagDOZStatus GetCocoBinPathName(const char** pathName);

    // ---- Inspection (tests and diagnostics) -------------------------------
    uint32_t GetState() const { return m_b4State; }
    const char* GetCoCoDataFileName() const { return m_achCoCoDataFileName; }
    const char* GetPipeFileName() const { return m_achPipeFileName; }
    const char* GetConfigFileName() const { return m_achConfigFileName; }
    const char* GetFrameworkLibraryName() const { return m_achFrameworkLibraryName; }
    const char* GetPrinterCommandPluginName() const { return m_achPrinterCommandPluginName; }
    const char* GetPrintheadPluginName() const { return m_achPrintheadPluginName; }
    const char* GetCommonPluginName() const { return m_achCommonPluginName; }
    const char* GetDataRecorderName() const { return m_achDataRecorderName; }
    const char* GetColorTableFileName() const { return m_achColorTableFileName; }
    uint32_t IsFirstPagePending() const { return m_fFirstPagePending; }
    uint32_t IsPipelineBuilt() const { return m_fPipelineBuilt; }
    const PrintJob& GetPrintJob() const { return m_PrintJob; }
    const Printer& GetPrinter() const { return m_Printer; }

private:
    // One argument of a logged call. The key's first letters choose the
    // record: "f" a boolean, "pb" a byte buffer, "ac"/"pch" a text, "sb" a
    // signed number, anything else an unsigned number.
    struct LogArgument {
        const char* key;
        uint32_t number;
        const void* data;
        uint32_t length;
    };
    static LogArgument Arg(const char* key, uint32_t number) { return {key, number, nullptr, 0}; }
    static LogArgument Arg(const char* key, const char* text) { return {key, 0, text, 0}; }
    static LogArgument Arg(const char* key, const void* data, uint32_t length) {
        return {key, 0, data, length};
    }

    // Logs "Method", the arguments and, with LogTimeStamp 1, the entry time.
    void LogEntry(const char* method, std::initializer_list<LogArgument> arguments = {});
    // Logs the exit time when LogTimeStamp is 1.
    void LogExit();

    // Runs one setter body under the common rule: in states 2, 5 and 7 the
    // body checks and stores the value, and success moves to state 7; other
    // states give DOZ_INVALID_STATE.
    template <typename Body>
    tagDOZStatus ChangeSetting(Body&& body);
    // A whole setter: logs the call, runs the body under ChangeSetting and
    // logs the exit.
    template <typename Body>
    tagDOZStatus RunSetter(const char* method, std::initializer_list<LogArgument> arguments,
                           Body&& body);

    // Reads one section of the configuration file into the configuration
    // properties.
    void ReadConfigSection(const char* section);

    // Document objects.
    tagDOZStatus CreateAll();
    tagDOZStatus CreatePSS();
    tagDOZStatus WirePipeline();
    tagDOZStatus SendStartDoc();
    tagDOZStatus SendStartPage();
    tagDOZStatus Push(XAVO::QObject* message);
    // Releases every object of the document (not the key log).
    void ReleaseDocument();
    // ReleaseDocument, then closes the key log.
    void CleanUp();
    // Frees the page's raster message and line buffer.
    void ReleasePageRaster();
    tagDOZStatus AllocatePageRaster();

    KeyLog m_KeyLog;
    XAVO::PROPERTIES m_ConfigProperties;
    PrintJob m_PrintJob;
    Printer m_Printer;

    char m_achColorTableFileName[NAME_BUFFER_SIZE];
    char m_achCoCoDataFileName[NAME_BUFFER_SIZE];
    char m_achPipeFileName[NAME_BUFFER_SIZE];
    char m_achFrameworkLibraryName[NAME_BUFFER_SIZE];
    char m_achPrinterCommandPluginName[NAME_BUFFER_SIZE];
    char m_achPrintheadPluginName[NAME_BUFFER_SIZE];
    char m_achCommonPluginName[NAME_BUFFER_SIZE];
    char m_achConfigFileName[NAME_BUFFER_SIZE];
    char m_achDataRecorderName[NAME_BUFFER_SIZE];

    EProcessedData* m_pExitElement;
    XAVO::FRAMEWORK* m_pFramework;
    PSSBase* m_pPSS;
    XAVO::EPipeline* m_pPipeline;
    QStartDoc* m_pStartDoc;
    QRaster* m_pRaster;
    uint8_t* m_pbRasterBuffer;
    uint32_t m_b4RasterBufferSize;
    // Pixels per line the raster buffer holds for the page's format.
    uint32_t m_b4RasterPixelCapacity;
    XAVO::EObject* m_pPassthrough;
    XAVO::SINKPAD* m_pTargetPad;

    uint32_t m_fFirstPagePending;
    uint32_t m_fPipelineBuilt;
    uint32_t m_b4State;

    XAVO::IComponent* m_pDataRecorder;
    XAVO::ILog* m_pDataRecorderLog;

    uint16_t m_b2UseDebugSettings;
    uint16_t m_b2LogTimeStamp;
};

#endif  // VEXA_HOSTPRINTENGINE_H
