#include "Destination.h"

#include "DOZLoader.h"
#include "FastPaths.h"
#include "PrintJobData.h"
#include "VexaPaths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

Destination::~Destination() {}

// The fast paths the loaded engine has in force (FastPaths.h, VEXA_PLAIN), as
// the engine itself answers, for a support log: "DEBUG: Fast paths: lanes
// nodes quiet" (or "none"). Nothing from an engine without the entry.
static void ReportFastPaths(const char* enginePath)
{
    void* engine = dlopen(enginePath, RTLD_LAZY | RTLD_NOLOAD);
    if (engine == nullptr)
        return;
    if (auto enabled = reinterpret_cast<decltype(&VexaFastPathsEnabled)>(dlsym(engine, "VexaFastPathsEnabled"))) {
        const uint32_t on = enabled();
        std::string words;
        for (const auto& path : {std::make_pair(FastPaths::LANES, "lanes"), std::make_pair(FastPaths::NODES, "nodes"),
                                 std::make_pair(FastPaths::QUIET, "quiet")})
            if ((on & path.first) != 0)
                words += words.empty() ? path.second : std::string(" ") + path.second;
        fprintf(stderr, "DEBUG: Fast paths: %s\n", words.empty() ? "none" : words.c_str());
    }
    dlclose(engine);
}

// ---- DOZDestination ----------------------------------------------------------

namespace {
// Engine alignment fields in the order they are set.
const int kAlignmentFields[] = {1, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 9,
                                11, 17, 19, 21, 23, 26, 27, 29, 31, 34, 36};
}  // namespace

DOZDestination::DOZDestination(const char* enginePath)
    : m_loader(nullptr),
      m_handle(nullptr),
      m_output(nullptr),
      m_jobData(nullptr),
      m_enginePath(enginePath ? enginePath : VEXA_PATH_ENGINE_LIBRARY)
{
}

DOZDestination::~DOZDestination()
{
    delete m_loader;
}

int DOZDestination::SendCommand(void* context, void* data, uint32_t length)
{
    DOZDestination* self = static_cast<DOZDestination*>(context);
    if (self == nullptr || self->m_output == nullptr)
        return 0;
    return self->m_output(static_cast<unsigned char*>(data), static_cast<int>(length));
}

bool DOZDestination::doInitialize(PrintJobData* jobData)
{
    m_jobData = jobData;
    return true;
}

void DOZDestination::doSetIOWrite(int (*routine)(unsigned char*, int))
{
    m_output = routine;
}

namespace {
// Engine statuses that have words a user understands, by the call that gave
// them (null: any call).
struct EngineRefusal {
    const char* function;
    tagDOZStatus status;
    const char* text;
};

bool (*g_earlierFailure)() = nullptr;
bool (*g_outOfMemorySeen)() = nullptr;
void (*g_reportOutOfMemory)() = nullptr;

const EngineRefusal kEngineRefusals[] = {
    {nullptr, DOZ_INSUFFICIENT_MEMORY, "Out of memory; the job was stopped."},
    // The page's printable height is more than the printer's paper path takes.
    {"ValidateProperties", DOZ_INVALID_PRINTABLE_HEIGHT, "The page is too long for this printer."},
};
}  // namespace

const char* EngineRefusalText(const char* function, int status)
{
    for (const EngineRefusal& refusal : kEngineRefusals)
        if (static_cast<int>(refusal.status) == status &&
            (refusal.function == nullptr || std::strcmp(refusal.function, function) == 0))
            return refusal.text;
    return nullptr;
}

void SetEarlierFailureQuery(bool (*query)())
{
    g_earlierFailure = query;
}

void SetOutOfMemoryQuery(bool (*seen)(), void (*report)())
{
    g_outOfMemorySeen = seen;
    g_reportOutOfMemory = report;
}

// A refused setting says which call refused it: silence would leave the
// user with a job that prints nothing and no reason. Where the status has
// words a user understands, they are the ERROR: line, and the call and its
// status a DEBUG: line; after a failure told already, only the DEBUG: line.
bool DOZDestination::check(const char* function, tagDOZStatus status)
{
    if (status == DOZ_SUCCESS)
        return true;
    if (g_earlierFailure != nullptr && g_earlierFailure()) {
        fprintf(stderr, "DEBUG: Print engine refused %s (status = %d)\n", function,
                static_cast<int>(status));
    } else if (g_outOfMemorySeen != nullptr && g_outOfMemorySeen() && g_reportOutOfMemory != nullptr) {
        // An element or the framework may turn an allocation that failed
        // into a status of its own (a table that cannot be read, a plug-in
        // that cannot be added): the cause is the memory.
        g_reportOutOfMemory();
        fprintf(stderr, "DEBUG: Print engine refused %s (status = %d)\n", function,
                static_cast<int>(status));
    } else if (const char* text = EngineRefusalText(function, status)) {
        fprintf(stderr, "ERROR: %s\n", text);
        fprintf(stderr, "DEBUG: Print engine refused %s (status = %d)\n", function,
                static_cast<int>(status));
    } else {
        fprintf(stderr, "ERROR: Print engine refused %s (status = %d)\n", function,
                static_cast<int>(status));
    }
    return false;
}

#define CHECKED(name, ...) check(#name, DOZ_CALL(*m_loader, name, m_handle, __VA_ARGS__))

bool DOZDestination::doStartJob()
{
    if (m_jobData == nullptr)
        return false;
    if (m_loader == nullptr)
        m_loader = new DOZLoader(m_enginePath.c_str());
    if (!m_loader->IsOpen()) {
        fprintf(stderr, "ERROR: Unable to load the print engine %s: %s\n", m_enginePath.c_str(),
                m_loader->OpenError().c_str());
        return false;
    }
    if (const char* missing = m_loader->FirstMissing()) {
        fprintf(stderr, "ERROR: The print engine %s has no function %s\n", m_enginePath.c_str(),
                missing);
        return false;
    }

    m_handle = DOZ_CALL(*m_loader, CreateHostPrintEngine);
    if (m_handle == nullptr) {
        fprintf(stderr, "ERROR: Unable to create the print engine\n");
        return false;
    }
    ReportFastPaths(m_enginePath.c_str());
    PrintJobData& job = *m_jobData;
    if (!CHECKED(DOZInitialize, VEXA_PATH_ENGINE_PREFIX, VEXA_PATH_ENGINE_PREFIX,
                 VEXA_PATH_ENGINE_PREFIX))
        return false;
    if (!CHECKED(DOZStartDoc, &DOZDestination::SendCommand, VEXA_PATH_COLOR_TABLES, nullptr, 0u,
                 job.GetPrinterFamilyId(), this))
        return false;
    if (!CHECKED(SetDuplexType, static_cast<tagDOZDuplexType>(job.GetDuplexType())))
        return false;
    if (!CHECKED(SetCocoBinPathName, VEXA_PATH_COCO_DATA))
        return false;
    setAlignmentInfo();  // a rejected alignment value does not stop the job
    if (!CHECKED(SetDOZRasterFormat, RF_RGBCONTONE_RGBRGB))
        return false;
    const tagDOZCartridgeType slot1 = static_cast<tagDOZCartridgeType>(job.GetCartridgeType(0));
    const tagDOZCartridgeType slot2 = static_cast<tagDOZCartridgeType>(job.GetCartridgeType(1));
    if (!CHECKED(SetInstalledCartridge, CL_SLOT1, slot1, 1u))
        return false;
    if (!CHECKED(SetInstalledCartridge, CL_SLOT2, slot2, 1u))
        return false;
    if (!setCalibration(1, slot1))
        return false;
    // The engine keeps calibration data only for colour and photo heads; a
    // black head's data (which the printer may still report) would make it
    // refuse the call and with it the whole job.
    if (slot2 != CT_K && !setCalibration(2, slot2))
        return false;
    if (!CHECKED(SetDuplexDryTimeDelay,
                 static_cast<tagDOZDuplexDryTimeDelayType>(job.GetDuplexDryTimeDelay())))
        return false;
    if (!CHECKED(SetOutputPrintQuality,
                 static_cast<tagDOZOutputPrintQualityType>(job.GetPrintQuality())))
        return false;
    if (!CHECKED(SetInputResolution, IR_HORIZONTAL, job.GetHorizResolution()))
        return false;
    if (!CHECKED(SetInputResolution, IR_VERTICAL, job.GetVertResolution()))
        return false;
    if (!CHECKED(SetPrintMaximumResolution, job.IsPrintMaxResolution() ? 1u : 0u))
        return false;
    if (!CHECKED(SetImageSharpeningLevel,
                 static_cast<tagDOZImageSharpeningLevel>(job.GetImageSharpeningLevel())))
        return false;
    const bool grey = job.IsGrayScale();
    if (!CHECKED(SetGrayscaleOutput, static_cast<tagGrayScaleType>(grey ? 2 : 0)))
        return false;
    if (!CHECKED(SetColorContent, static_cast<tagHPEcolorContentType>(grey ? 1 : 3)))
        return false;
    if (!CHECKED(SetPaperTray, static_cast<tagDOZPaperTrayLocationType>(job.GetActivePaperTray())))
        return false;
    return true;
}

bool DOZDestination::setAlignmentInfo()
{
    for (int field : kAlignmentFields) {
        uint32_t value = m_jobData->GetAlignmentData(field);
        if (value == 0)
            continue;
        tagDOZStatus status = DOZ_CALL(*m_loader, SetAlignmentInformation, m_handle,
                                       static_cast<tagDOZAlignmentFieldType>(field), value);
        if (status != DOZ_SUCCESS)
            return false;
    }
    return true;
}

bool DOZDestination::setCalibration(int printhead, tagDOZCartridgeType type)
{
    const uint32_t size = m_jobData->GetCocoDataSize(printhead);
    if (size == 0)
        return true;
    std::vector<uint8_t> data;
    try {
        data.resize(size);
    } catch (...) {
        fprintf(stderr, "ERROR: No memory for %u bytes of printhead calibration data\n", size);
        return false;
    }
    m_jobData->GetCocoData(printhead, data.data());
    return CHECKED(SetPrintheadCoCoData, type, data.data(), size);
}

bool DOZDestination::doStartPage()
{
    if (m_loader == nullptr || m_handle == nullptr || m_jobData == nullptr)
        return false;
    PrintJobData& job = *m_jobData;
    return CHECKED(SetMediaType, static_cast<tagDOZMediaType>(job.GetMediaType())) &&
           CHECKED(SetHalftoneAlgorithm,
                   static_cast<tagDOZHalftoneAlgorithmType>(job.GetHalftoneAlgorithm())) &&
           CHECKED(SetPageIntent, static_cast<tagDOZPageIntentType>(job.GetPageIntent())) &&
           CHECKED(SetColorPreference, CP_NATURAL) &&
           CHECKED(SetPaperCharacteristics,
                   static_cast<tagDOZPaperCharacteristicsType>(job.GetPaperCharacteristic())) &&
           CHECKED(SetEdgeToEdge, job.IsBorderless() ? 1u : 0u) &&
           CHECKED(SetUseBothTrays, job.IsUseBothTrays() ? 1u : 0u) &&
           CHECKED(SetPageCharacteristics, static_cast<tagPageCharacteristicsType>(1)) &&
           CHECKED(SetTopMargin, job.GetTopMargin()) &&
           CHECKED(SetLeftMargin, job.GetLeftMargin()) &&
           CHECKED(SetPrintableWidth, job.GetPrintableWidth()) &&
           CHECKED(SetPrintableHeight, job.IsBanner() ? 0u : job.GetPrintableHeight()) &&
           CHECKED(SetPhysicalWidth, job.GetPhysicalWidth()) &&
           check("ValidateProperties", DOZ_CALL(*m_loader, ValidateProperties, m_handle)) &&
           check("DOZStartPage", DOZ_CALL(*m_loader, DOZStartPage, m_handle)) &&
           check("ValidateProperties", DOZ_CALL(*m_loader, ValidateProperties, m_handle));
}

bool DOZDestination::doProcessLine(unsigned char* data, unsigned int lineNumber,
                                   unsigned int width, unsigned int bytesPerLine)
{
    if (m_loader == nullptr || m_handle == nullptr)
        return false;
    tagDOZStatus status =
        DOZ_CALL(*m_loader, DOZSendBand, m_handle, 0u, lineNumber, 1u, width, bytesPerLine, data);
    if (status != DOZ_SUCCESS) {
        fprintf(stderr, "ERROR: Printing error (status = %d)\n", static_cast<int>(status));
        // The last ERROR: line is the one the print system shows: the
        // cause, where it has words.
        if (status == DOZ_INSUFFICIENT_MEMORY && g_reportOutOfMemory != nullptr)
            g_reportOutOfMemory();
        else if (const char* text = EngineRefusalText("DOZSendBand", status))
            fprintf(stderr, "ERROR: %s\n", text);
        return false;
    }
    return true;
}

bool DOZDestination::doEndPage(bool failed)
{
    if (m_loader == nullptr || m_handle == nullptr)
        return false;
    // Ending a failed page may be refused too; its reason was given already.
    const tagDOZStatus status = DOZ_CALL(*m_loader, DOZEndPage, m_handle, failed ? 1u : 0u);
    return failed ? status == DOZ_SUCCESS : check("DOZEndPage", status);
}

bool DOZDestination::doEndJob(bool failed)
{
    if (m_loader == nullptr || m_handle == nullptr)
        return false;
    const tagDOZStatus status = DOZ_CALL(*m_loader, DOZEndDoc, m_handle, failed ? 1u : 0u);
    return failed ? status == DOZ_SUCCESS : check("DOZEndDoc", status);
}

// ---- DestinationFactory --------------------------------------------------------

Destination* DestinationFactory::_destination = nullptr;

Destination* DestinationFactory::GetDestination(tagDestinationType type)
{
    if (_destination == nullptr && type == DT_DOZ)
        _destination = new (std::nothrow) DOZDestination();
    return _destination;
}
