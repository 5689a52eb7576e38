// HostPrintEngine: construction, initialisation, the key log of calls, the
// document objects, the first-page wiring of the pipeline, the message push
// and the document flow. The page flow is in PageFlow.cpp, the settings in
// Settings.cpp.
#include "HostPrintEngine.h"

#include <string.h>

#include <new>

#include "EProcessedData.h"
#include "PSSBase.h"
#include "QObjects.h"
#include "XAVO.h"

namespace {

const char* const kConfigurationSection = "Configuration";
const char* const kDefaultLogFile = "C:\\test.klg";
// The longest key log file name read from the configuration, terminator
// included; a longer name is cut.
const unsigned long kLogFileNameSize = 256;

// name = prefix + suffix, cut to fit the buffer and terminated.
void ComposeName(char* name, const char* prefix, const char* suffix) {
    // One byte is kept for the terminator and the prefix is cut first, so the suffix gets only
    // what is left; with a prefix two characters short of capacity, "hpep" keeps just "hp".
    const size_t capacity = HostPrintEngine::NAME_BUFFER_SIZE - 1;
    size_t length = strnlen(prefix, capacity);
    memcpy(name, prefix, length);
    size_t suffixLength = strnlen(suffix, capacity - length);
    memcpy(name + length, suffix, suffixLength);
    name[length + suffixLength] = '\0';
}

}  // namespace

// A new engine is in STATE_CREATED, with every document pointer null and a first page pending.
HostPrintEngine::HostPrintEngine()
    : m_pExitElement(nullptr),
      m_pFramework(nullptr),
      m_pPSS(nullptr),
      m_pPipeline(nullptr),
      m_pStartDoc(nullptr),
      m_pRaster(nullptr),
      m_pbRasterBuffer(nullptr),
      m_b4RasterBufferSize(0),
      m_b4RasterPixelCapacity(0),
      m_pPassthrough(nullptr),
      m_pTargetPad(nullptr),
      m_fFirstPagePending(1),
      m_fPipelineBuilt(0),
      m_b4State(STATE_CREATED),
      m_pDataRecorder(nullptr),
      m_pDataRecorderLog(nullptr),
      m_b2UseDebugSettings(0),
      m_b2LogTimeStamp(0) {
    m_achColorTableFileName[0] = '\0';
    m_achCoCoDataFileName[0] = '\0';
    m_achPipeFileName[0] = '\0';
    m_achFrameworkLibraryName[0] = '\0';
    m_achPrinterCommandPluginName[0] = '\0';
    m_achPrintheadPluginName[0] = '\0';
    m_achCommonPluginName[0] = '\0';
    m_achConfigFileName[0] = '\0';
    m_achDataRecorderName[0] = '\0';
}

HostPrintEngine::~HostPrintEngine() {
    // The log pointer belongs to the recorder component, so it is cleared before the component is
    // released, and both happen before CleanUp deletes the framework that supplied the component.
    m_pDataRecorderLog = nullptr;
    if (m_pDataRecorder != nullptr) {
        m_pDataRecorder->Release();
        m_pDataRecorder = nullptr;
    }
    CleanUp();
}

// ---- Key log of calls ----------------------------------------------------

void HostPrintEngine::LogEntry(const char* method, std::initializer_list<LogArgument> arguments) {
    // Nothing is written unless InitializeDOZ opened the key log, which needs a nonzero LogData
    // setting.
    if (!m_KeyLog.IsInitialized()) {
        return;
    }
    m_KeyLog.LogKeyValueMethodName("Method", method);
    for (const LogArgument& argument : arguments) {
        const char* key = argument.key;
        // The key's prefix picks the format: "fAbortFlag" logs as a flag, "pbDownloadData" as
        // bytes, "pch..." and "ac..." as text, "sb..." as a signed 32-bit value, and anything
        // else, such as "b4PrinterID", as unsigned.
        if (key[0] == 'f') {
            m_KeyLog.LogKeyValueBoolType(key, argument.number);
        } else if (key[0] == 'p' && key[1] == 'b') {
            // A byte argument with no data or a zero length is left out rather than logged empty.
            if (argument.data != nullptr && argument.length != 0) {
                m_KeyLog.LogKeyValueByteBuffer(key, argument.data, argument.length);
            }
        } else if ((key[0] == 'a' && key[1] == 'c') ||
                   (key[0] == 'p' && key[1] == 'c' && key[2] == 'h')) {
            if (argument.data != nullptr) {
                m_KeyLog.LogKeyValueCharTypeBuffer(key, static_cast<const char*>(argument.data));
            }
        } else if (key[0] == 's' && key[1] == 'b') {
            // The number is narrowed to int32_t first, so 0xFFFFFFFF logs as -1.
            m_KeyLog.LogKeyValue(key, static_cast<long>(static_cast<int32_t>(argument.number)));
        } else {
            m_KeyLog.LogKeyValue(key, static_cast<unsigned long>(argument.number));
        }
    }
    // Only the value 1 turns time stamps on; any other LogTimeStamp setting leaves them off.
    if (m_b2LogTimeStamp == 1) {
        m_KeyLog.LogKeyValue("MethodEntryTime", static_cast<unsigned long>(XAVO::fwclock()));
    }
}

void HostPrintEngine::LogExit() {
    if (m_b2LogTimeStamp == 1 && m_KeyLog.IsInitialized()) {
        m_KeyLog.LogKeyValue("MethodExitTime", static_cast<unsigned long>(XAVO::fwclock()));
    }
}

void HostPrintEngine::ReadConfigSection(const char* section) {
    // No file is read until a mechanism prefix has named the configuration file.
    if (m_achConfigFileName[0] != '\0') {
        m_ConfigProperties.ReadConfig(m_achConfigFileName, section);
    }
}

// ---- Initialisation ------------------------------------------------------

tagDOZStatus HostPrintEngine::InitializeDOZ(const char* mechanismPrefix,
                                            const char* printheadPrefix,
                                            const char* commonPrefix) {
    // The file names and the configuration are (re)read in every state.
    if (mechanismPrefix != nullptr) {
        // The coco.lut, cfg.ini and datr.dll names all hang off the mechanism prefix, and the
        // configuration is read only after the cfg.ini name is composed, since ReadConfigSection
        // reads that file.
        ComposeName(m_achCoCoDataFileName, mechanismPrefix, "coco.lut");
        ComposeName(m_achConfigFileName, mechanismPrefix, "cfg.ini");
        ComposeName(m_achDataRecorderName, mechanismPrefix, "datr.dll");
        ReadConfigSection(kConfigurationSection);
        m_ConfigProperties.GetProperty("UseDebugSettings", &m_b2UseDebugSettings,
                                       static_cast<unsigned short>(0), kConfigurationSection);
        m_ConfigProperties.GetProperty("LogTimeStamp", &m_b2LogTimeStamp,
                                       static_cast<unsigned short>(0), kConfigurationSection);
        unsigned int logData = 0;
        m_ConfigProperties.GetProperty("LogData", &logData, 0u, kConfigurationSection);
        if (logData != 0) {
            char logFile[kLogFileNameSize];
            m_ConfigProperties.GetProperty("LogFile", logFile, sizeof logFile, kDefaultLogFile,
                                           kConfigurationSection);
            // The key log opens only when LogData is nonzero, and the file name falls back to
            // kDefaultLogFile when the configuration gives none.
            m_KeyLog.InitInstance(logFile, 1);
            if (m_KeyLog.IsInitialized()) {
                unsigned int logBinaryData = 0;
                m_ConfigProperties.GetProperty("LogBinaryData", &logBinaryData, 0u,
                                               kConfigurationSection);
                if (logBinaryData == 0) {
                    m_KeyLog.SetLogBuffers(0);
                }
            }
        }
    }
    // The entry is logged after the configuration read, because the key log it writes to is opened
    // only there.
    LogEntry("InitializeDOZ", {Arg("pchMechanismPrefix", mechanismPrefix),
                               Arg("pchPrintheadPrefix", printheadPrefix),
                               Arg("pchCommonPrefix", commonPrefix)});

    // Initialisation succeeds only once: any later call returns DOZ_INVALID_STATE, even after
    // EndDoc, since ending a document returns the engine to STATE_INITIALIZED.
    if (m_b4State != STATE_CREATED) {
        LogExit();
        return DOZ_INVALID_STATE;
    }
    // The prefixes are checked in order, and names are composed as each one passes; a null
    // commonPrefix, for example, leaves the mechanism and printhead names set but the state at
    // STATE_CREATED, so the call can be repeated.
    if (mechanismPrefix == nullptr) {
        return DOZ_INVALID_MECHANISM_PREFIX;
    }
    ComposeName(m_achPrinterCommandPluginName, mechanismPrefix, "hpep");
    ComposeName(m_achFrameworkLibraryName, mechanismPrefix, "flib");
    if (printheadPrefix == nullptr) {
        return DOZ_INVALID_PRINTHEAD_PREFIX;
    }
    ComposeName(m_achPrintheadPluginName, printheadPrefix, "hpeh");
    if (commonPrefix == nullptr) {
        return DOZ_INVALID_COMMON_PREFIX;
    }
    ComposeName(m_achCommonPluginName, commonPrefix, "hpec");
    // Any path given earlier through SetPipefilePath is replaced here by the default under the
    // mechanism prefix.
    ComposeName(m_achPipeFileName, mechanismPrefix, "pipe.dbg");
    m_b4State = STATE_INITIALIZED;
    LogExit();
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SetPipefilePath(const char* directory) {
    // The directory is joined to the file name as is, so it needs its trailing separator: "/tmp/"
    // gives "/tmp/pipe.dbg", while "/tmp" gives "/tmppipe.dbg"; the name is read when WirePipeline
    // builds the pipeline.
    if (directory != nullptr) {
        ComposeName(m_achPipeFileName, directory, "pipe.dbg");
    }
    return DOZ_SUCCESS;
}

// ---- Document start ------------------------------------------------------

tagDOZStatus HostPrintEngine::StartDoc(DOZSendCommandFunc sendCommand,
                                       const char* colorTableFileName,
                                       const uint8_t* downloadData, uint32_t downloadDataLength,
                                       uint32_t printerId, void* userContext) {
    LogEntry("StartDoc", {Arg("pchColorDataFileName", colorTableFileName),
                          Arg("b4LengthDownloadData", downloadDataLength),
                          Arg("pbDownloadData", downloadData, downloadDataLength),
                          Arg("b4PrinterID", printerId)});
    // Only an initialised engine with no open document may start one.
    if (m_b4State != STATE_INITIALIZED) {
        LogExit();
        return DOZ_INVALID_STATE;
    }

    // Objects are created before the callback and the color table are checked, so a failure in
    // either also goes through ReleaseDocument below.
    tagDOZStatus status = CreateAll();
    if (status == DOZ_SUCCESS && sendCommand == nullptr) {
        status = DOZ_INVALID_SENDCOMMAND_POINTER;
    }
    if (status == DOZ_SUCCESS) {
        // The callback is registered after CreateAll, because CreateAll's Initialize of the exit
        // element clears any earlier callback.
        m_pExitElement->SetSendCommandDetails(sendCommand, userContext);
        if (colorTableFileName == nullptr) {
            status = DOZ_INVALID_COLOR_TABLE;
        }
    }
    if (status == DOZ_SUCCESS) {
        // An empty suffix makes ComposeName a bounded copy of the color table name.
        ComposeName(m_achColorTableFileName, colorTableFileName, "");
        XAVO::QObject* message = m_pFramework->CreateQObject("QStartDoc");
        m_pStartDoc = dynamic_cast<QStartDoc*>(message);
        if (m_pStartDoc == nullptr) {
            delete message;
            status = DOZ_INSUFFICIENT_MEMORY;
        }
    }
    if (status == DOZ_SUCCESS) {
        m_pStartDoc->SetProperty("ColorTableFilename", m_achColorTableFileName);
        m_pStartDoc->m_b4LengthDownloadData = downloadDataLength;
        if (downloadDataLength != 0) {
            // The bytes are copied so the caller's buffer need not outlive this call; the copy is
            // held by the start message.
            unsigned char* copy = new (std::nothrow) unsigned char[downloadDataLength];
            if (copy == nullptr || downloadData == nullptr) {
                // Without bytes to copy the length cannot stand.
                delete[] copy;
                m_pStartDoc->m_b4LengthDownloadData = 0;
                status = copy == nullptr ? DOZ_INSUFFICIENT_MEMORY : DOZ_FAILED;
            } else {
                memcpy(copy, downloadData, downloadDataLength);
                m_pStartDoc->m_pbDownloadData = copy;
            }
        }
    }
    if (status == DOZ_SUCCESS) {
        // The PSS check of the printer ID is the last step, and its nonzero result is returned as
        // the status.
        status = static_cast<tagDOZStatus>(m_pPSS->ValidatePrinterID(printerId));
    }
    if (status != DOZ_SUCCESS) {
        // A document that did not start keeps nothing of what it made; the
        // next start makes everything anew.
        ReleaseDocument();
        return status;
    }
    // The printer ID is stored only once every step has passed.
    m_Printer.m_b4PrinterID = printerId;
    m_b4State = STATE_DOCUMENT_STARTED;
    LogExit();
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::CreateAll() {
    m_fFirstPagePending = 1;

    m_pFramework = new (std::nothrow) XAVO::FRAMEWORK();
    if (m_pFramework == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }
    const char* const plugins[] = {m_achFrameworkLibraryName, m_achCommonPluginName,
                                   m_achPrintheadPluginName, m_achPrinterCommandPluginName};
    for (const char* plugin : plugins) {
        // Plugins load in this order, and the first failure stops the rest; objects made so far
        // remain until the caller releases the document.
        if (!m_pFramework->AddPlugin(plugin)) {
            return DOZ_FAILED_TO_LOAD_PLUGINS;
        }
    }

    // The data recorder is optional: failures here only leave it out.
    m_pDataRecorderLog = nullptr;
    // A recorder left from an earlier document is released first, so the engine holds at most one.
    if (m_pDataRecorder != nullptr) {
        m_pDataRecorder->Release();
        m_pDataRecorder = nullptr;
    }
    XAVO::IComponent* component = nullptr;
    // A zero result means success; a missing recorder or interface leaves the log pointer null,
    // and the exit element then records nothing.
    if (m_pFramework->GetDataRecorderComponentPortal(m_achDataRecorderName, &component) == 0 &&
        component != nullptr) {
        m_pDataRecorder = component;
        XAVO::ILog* log = nullptr;
        if (component->GetInterface("ILog", "DataRecorder", &log) == 0) {
            m_pDataRecorderLog = log;
        }
    }

    XAVO::EObject* exitElement = m_pFramework->CreateElement("EProcessedData");
    // The framework builds the element by class name; an object of any other type is deleted and
    // reported as a memory failure.
    m_pExitElement = dynamic_cast<EProcessedData*>(exitElement);
    if (m_pExitElement == nullptr) {
        delete exitElement;
        return DOZ_INSUFFICIENT_MEMORY;
    }
    m_pExitElement->SetProperty("Name", "EProcessedData");
    m_pExitElement->Initialize();
    m_pExitElement->SetLogInterface(m_pDataRecorderLog);

    // "EDS" makes the passthrough element, whose sink pad becomes the entry point for every pushed
    // message.
    m_pPassthrough = m_pFramework->CreateElement("EDS");
    if (m_pPassthrough == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }
    m_pPassthrough->SetProperty("Name", "EDS");
    if (!m_pPassthrough->Initialize()) {
        return DOZ_PASSTHROUGH_INIT_FAILED;
    }

    // The pipeline starts empty and is filled later by WirePipeline.
    m_pPipeline = new (std::nothrow) XAVO::EPipeline(m_pFramework);
    if (m_pPipeline == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }
    return CreatePSS();
}

tagDOZStatus HostPrintEngine::CreatePSS() {
    // An existing PSS is kept; ReleaseDocument nulls the pointer, so each new document gets its
    // own.
    if (m_pPSS != nullptr) {
        return DOZ_SUCCESS;
    }
    m_pPSS = static_cast<PSSBase*>(m_pFramework->CreateObject("PSS"));
    if (m_pPSS == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }
    // The PSS receives pointers to the engine's own printer and job records, which live as long as
    // the engine does.
    m_pPSS->SetPrinter(&m_Printer);
    m_pPSS->SetPrintJob(&m_PrintJob);
    m_pPSS->SetFramework(m_pFramework);
    m_pPSS->SetPluginPaths(m_achPrinterCommandPluginName, m_achPrintheadPluginName,
                           m_achCommonPluginName);
    m_pPSS->Initialize();
    // The configuration file result becomes the result of CreateAll, and so of StartDoc's creation
    // step.
    return static_cast<tagDOZStatus>(m_pPSS->SetConfigFile(m_achConfigFileName));
}

// ---- First page: the pipeline ----------------------------------------------

tagDOZStatus HostPrintEngine::WirePipeline() {
    // Both file names are set on the framework before the pipeline is requested.
    m_pFramework->SetProperty("ColorTableFilename", m_achColorTableFileName);
    m_pFramework->SetProperty("CoCoDataFilename", m_achCoCoDataFileName);

    bool built = false;
    tagDOZStatus failure = DOZ_FAILED;
    try {
        // A nonzero return means the pipeline was built from the pipe file into m_pPipeline.
        built = m_pPSS->GetPipeline(m_achPipeFileName, m_pPipeline) != 0;
    } catch (const std::bad_alloc&) {
        built = false;  // handled as a pipeline that failed to build
        failure = DOZ_INSUFFICIENT_MEMORY;
    } catch (...) {
        built = false;
    }
    if (!built) {
        // A pipeline that failed to build may hold some of its elements; a
        // retry starts from an empty one.
        XAVO::EPipeline* fresh = new (std::nothrow) XAVO::EPipeline(m_pFramework);
        // If the empty replacement cannot be allocated, the old pipeline is kept.
        if (fresh != nullptr) {
            delete m_pPipeline;
            m_pPipeline = fresh;
        }
        return failure;
    }
    // This flag is set before the start message goes out, because Push delivers nothing while it
    // is 0.
    m_fPipelineBuilt = 1;

    // The passthrough feeds the pipeline's sink 0, and the pipeline's source 0 feeds the exit
    // element, so a message pushed into the passthrough's sink pad runs through every stage to
    // EProcessedData.
    XAVO::SOURCEPAD* pipelineSource = m_pPipeline->GetSourcePad(0);
    if (pipelineSource != nullptr) {
        pipelineSource->SetLink(m_pExitElement->GetSinkPad(0));
    }
    XAVO::SOURCEPAD* passthroughSource = m_pPassthrough->GetSourcePad(0);
    if (passthroughSource != nullptr) {
        passthroughSource->SetLink(m_pPipeline->GetSinkPad(0));
    }
    m_pTargetPad = m_pPassthrough->GetSinkPad(0);

    tagDOZStatus status = SendStartDoc();
    if (status != DOZ_SUCCESS) {
        // The document-start message is spent and the pipeline may be half
        // started: the document ends here, so that no later call can reuse
        // either.
        m_fPipelineBuilt = 0;
        m_fFirstPagePending = 1;
        ReleaseDocument();
        m_b4State = STATE_INITIALIZED;
        return status;
    }
    // Only at this point is the first page no longer pending; a failed wiring leaves it pending.
    m_fFirstPagePending = 0;
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SendStartDoc() {
    if (m_pStartDoc == nullptr) {
        return DOZ_FAILED;
    }
    char name[NAME_BUFFER_SIZE];
    // Each name is cleared before its query, so a getter that writes nothing sets an empty
    // property instead of repeating the previous class name.
    name[0] = '\0';
    m_pPSS->GetCoCoClassName(name, NAME_BUFFER_SIZE);
    m_pStartDoc->SetProperty("CoCoClassName", name);
    name[0] = '\0';
    m_pPSS->GetMovementManagerClassName(name, NAME_BUFFER_SIZE);
    m_pStartDoc->SetProperty("MovementManagerClassName", name);
    name[0] = '\0';
    m_pPSS->GetPrintModeInfoClassName(name, NAME_BUFFER_SIZE);
    m_pStartDoc->SetProperty("PrintModeInfoClassName", name);
    name[0] = '\0';
    m_pPSS->GetPrinterCommandClassName(name, NAME_BUFFER_SIZE);
    m_pStartDoc->SetProperty("PrinterCommandClassName", name);
    name[0] = '\0';
    m_pPSS->GetDotManagementClassName(name, NAME_BUFFER_SIZE);
    m_pStartDoc->SetProperty("DotManagementClassName", name);
    m_pStartDoc->SetProperty("CommonFileName", m_achCommonPluginName);

    // The message is deleted and the pointer nulled whatever the push returns, so a second call
    // returns DOZ_FAILED.
    tagDOZStatus status = Push(m_pStartDoc);
    delete m_pStartDoc;
    m_pStartDoc = nullptr;
    return status;
}

// ---- Push ----------------------------------------------------------------

tagDOZStatus HostPrintEngine::Push(XAVO::QObject* message) {
    // Before the pipeline is built, messages are dropped and reported as delivered.
    if (!m_fPipelineBuilt) {
        return DOZ_SUCCESS;
    }
    XAVO::EObject* owner = m_pTargetPad != nullptr ? m_pTargetPad->GetOwner() : nullptr;
    // An element that throws fails the push like one that reports a
    // failure, so that the caller's failure path (which releases or ends
    // what the push was part of) runs instead of leaving it half done.
    try {
        // A zero return from the target element's DataArrived fails the push.
        if (owner != nullptr && owner->DataArrived(message, m_pTargetPad->GetIndex())) {
            return DOZ_SUCCESS;
        }
    } catch (const std::bad_alloc&) {
        return DOZ_INSUFFICIENT_MEMORY;
    } catch (...) {
        return DOZ_FAILED;
    }
    // The push failed: the exit element holds the error an element reported.
    // A failure without a report (or reported as 0) is still a failure.
    tagDOZStatus status = DOZ_FAILED;
    if (m_pExitElement != nullptr) {
        char name[NAME_BUFFER_SIZE];
        char text[NAME_BUFFER_SIZE];
        // Reading the details clears them; with no held error the status stays DOZ_FAILED, and the
        // name and text are discarded.
        m_pExitElement->GetErrorDetails(&status, name, sizeof name, text, sizeof text);
    }
    if (status == DOZ_SUCCESS) {
        status = DOZ_FAILED;
    }
    return status;
}

// ---- Document end --------------------------------------------------------

tagDOZStatus HostPrintEngine::EndDoc(uint32_t abortFlag) {
    LogEntry("EndDoc", {Arg("fAbortFlag", abortFlag)});
    const uint32_t state = m_b4State;
    // Aborting a document before its first page was wired releases everything without sending an
    // end message.
    if ((state == STATE_DOCUMENT_STARTED || state == STATE_SETTINGS_CHANGED) &&
        m_fFirstPagePending && abortFlag != 0) {
        CleanUp();
        m_b4State = STATE_INITIALIZED;
        LogExit();
        return DOZ_SUCCESS;
    }
    // STATE_PAGE_ENDED is accepted here, but not by the early abort above.
    if (state != STATE_DOCUMENT_STARTED && state != STATE_PAGE_ENDED &&
        state != STATE_SETTINGS_CHANGED) {
        LogExit();
        return DOZ_INVALID_STATE;
    }

    tagDOZStatus status = DOZ_SUCCESS;
    XAVO::QObject* message = m_pFramework->CreateQObject("QEndDoc");
    if (message == nullptr) {
        status = DOZ_INSUFFICIENT_MEMORY;
    } else {
        message->SetProperty("AbortFlag", static_cast<unsigned int>(abortFlag));
        // When no page has wired the pipeline, this push returns DOZ_SUCCESS without delivering
        // the message.
        status = Push(message);
        delete message;
    }
    m_fFirstPagePending = 1;
    m_fPipelineBuilt = 0;
    // CleanUp also closes the key log that InitializeDOZ opened.
    CleanUp();
    // Every object of the document is gone, whatever the push reported.
    m_b4State = STATE_INITIALIZED;
    LogExit();
    return status;
}

tagDOZStatus HostPrintEngine::GetDropCounts(tagDropCounts* dropCounts) {
    if (dropCounts == nullptr) {
        return DOZ_FAILED;
    }
    if (m_pExitElement == nullptr) {
        return DOZ_INVALID_STATE;
    }
    // Its result is ignored because the pointer was checked above; the read also clears the
    // element's totals.
    m_pExitElement->GetDropCounts(dropCounts);
    return DOZ_SUCCESS;
}

// ---- Release -------------------------------------------------------------

void HostPrintEngine::ReleasePageRaster() {
    delete m_pRaster;
    m_pRaster = nullptr;
    // The sizes are zeroed together with the buffer, so no stale capacity describes freed memory.
    delete[] m_pbRasterBuffer;
    m_pbRasterBuffer = nullptr;
    m_b4RasterBufferSize = 0;
    m_b4RasterPixelCapacity = 0;
}

void HostPrintEngine::ReleaseDocument() {
    delete m_pStartDoc;
    m_pStartDoc = nullptr;
    ReleasePageRaster();
    // The pipeline goes before the exit and passthrough elements it is linked to, and the
    // framework goes last, after every object it created.
    delete m_pPipeline;
    m_pPipeline = nullptr;
    m_fPipelineBuilt = 0;
    delete m_pExitElement;
    m_pExitElement = nullptr;
    delete m_pPassthrough;
    m_pPassthrough = nullptr;
    delete m_pPSS;
    m_pPSS = nullptr;
    delete m_pFramework;
    m_pFramework = nullptr;
    // The target pad belonged to the deleted passthrough, so it is cleared too.
    m_pTargetPad = nullptr;
}

void HostPrintEngine::CleanUp() {
    ReleaseDocument();
    // Unlike ReleaseDocument, this also closes the key log; it runs at document end and at
    // destruction.
    m_KeyLog.ExitInstance();
}
