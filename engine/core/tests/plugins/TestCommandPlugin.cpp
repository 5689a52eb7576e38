// Test stand-in for the printer-family plug-in: the setup object "PSS". It
// records its calls, answers with fixed values, refuses one printer id, maps
// the print quality as the family does (5 becomes 2), and builds a pipeline of
// the one element "ETestCommandElement" of the test printhead plug-in.
#include <string.h>

#include <string>

#include "EngineTestRecorder.h"
#include "JobModel.h"
#include "PSSBase.h"
#include "XAVO.h"

namespace {

// Copies name into buffer, cutting it to size - 1 characters and always ending it with a
// terminator, so size 5 with "TestMovement" gives "Test". Returns 1 for a null buffer or zero
// size, else 0.
uint32_t CopyName(char* buffer, unsigned short size, const char* name) {
    if (buffer == nullptr || size == 0) {
        return 1;
    }
    strncpy(buffer, name, size - 1);
    buffer[size - 1] = '\0';
    return 0;
}

// Every override logs its operation name into the recorder's pssCalls through Call. The
// constructor and destructor keep liveSetupObjects equal to objects made minus objects deleted.
class TestPSS : public PSSBase {
public:
    TestPSS() { ++Recorder().liveSetupObjects; }
    ~TestPSS() override { --Recorder().liveSetupObjects; }

    uint32_t Initialize() override { return Call("Initialize"); }

    uint32_t GetMovementManagerClassName(char* buffer, unsigned short size) override {
        Call("GetMovementManagerClassName");
        return CopyName(buffer, size, "TestMovement");
    }
    uint32_t GetPrintModeInfoClassName(char* buffer, unsigned short size) override {
        Call("GetPrintModeInfoClassName");
        return CopyName(buffer, size, "TestPrintModeInfo");
    }
    uint32_t GetPrinterCommandClassName(char* buffer, unsigned short size) override {
        Call("GetPrinterCommandClassName");
        return CopyName(buffer, size, "TestPrinterCommand");
    }
    uint32_t GetDotManagementClassName(char* buffer, unsigned short size) override {
        Call("GetDotManagementClassName");
        return CopyName(buffer, size, "TestDotManagement");
    }
    uint32_t GetCoCoClassName(char* buffer, unsigned short size) override {
        Call("GetCoCoClassName");
        return CopyName(buffer, size, "TestCoCo");
    }

    // Builds a fresh property set and copies it into out. A null out still gets the call logged,
    // then returns 1.
    uint32_t GetBinaryCMYKDescriptor(XAVO::PROPERTIES* out) override {
        Call("GetBinaryCMYKDescriptor");
        if (out == nullptr) {
            return 1;
        }
        XAVO::PROPERTIES descriptor;
        descriptor.SetProperty("CMYKBinaryDescriptor", 42);
        descriptor.SetProperty("NumberOfPlanes", 4);
        out->Copy(&descriptor);
        return 0;
    }

    // Unlike the other methods, this returns 1 for success and 0 for every failure. A null
    // pipeFile is logged as an empty name. SetFramework must have run first, since the element
    // comes from the stored framework.
    uint32_t GetPipeline(const char* pipeFile, XAVO::EPipeline* pipeline) override {
        Call("GetPipeline");
        Recorder().pipeFiles.push_back(pipeFile != nullptr ? pipeFile : "");
        XAVO::EObject* element = m_pFramework->CreateElement("ETestCommandElement");
        if (element == nullptr) {
            return 0;
        }
        element->SetProperty("Name", "ETestCommandElement");
        // The element is deleted here only when the pipeline refuses it. Once added, it stays with
        // the pipeline on every later return.
        if (!pipeline->AddElement(element)) {
            delete element;
            return 0;
        }
        // The ordered failure comes after AddElement, so the pipeline already holds the element
        // when 0 is returned.
        if (Recorder().failPipeline) {
            return 0;
        }
        // A pipeline that fails to initialize, or ends up without a first sink pad, also counts as
        // failure.
        if (!pipeline->Initialize() || pipeline->GetSinkPad(0) == nullptr) {
            return 0;
        }
        return 1;
    }

    uint32_t GetPrinterFamily(tagPrinterFamily* family) override {
        return Give(family, PF_OSTREL, "GetPrinterFamily");
    }
    uint32_t GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override {
        return Give(subFamily, tagPrinterSubFamily(14), "GetPrinterSubFamily");
    }
    uint32_t GetCompressionType(tagDOZCompressionType* compression) override {
        return Give(compression, tagDOZCompressionType(3), "GetCompressionType");
    }
    uint32_t GetFadeKEdgeToEdgeOption(uint32_t* option) override {
        return Give(option, 0u, "GetFadeKEdgeToEdgeOption");
    }
    uint32_t GetExpandEdgeToEdgeRasters(uint32_t* expand) override {
        // Answers whatever the tests ordered in expandEdgeToEdgeRasters (1 on a fresh recorder).
        return Give(expand, Recorder().expandEdgeToEdgeRasters, "GetExpandEdgeToEdgeRasters");
    }
    uint32_t GetCartridgeFamily(tagDOZCartridgeLocationType location,
                                tagCartridgeFamily* family) override {
        // Slot 1 gets one family; every other location gets the other.
        return Give(family, location == CL_SLOT1 ? CF_WISTRAM : CF_DELVARIK,
                    "GetCartridgeFamily");
    }
    uint32_t GetPrintDirection(tagDOZCartridgeLocationType location,
                               tagPrintDirection* direction) override {
        return Give(direction, location == CL_SLOT1 ? PD_DEFAULT : PD_BIDI, "GetPrintDirection");
    }
    uint32_t GetDualPrintingOption(uint32_t* option) override {
        return Give(option, 1u, "GetDualPrintingOption");
    }
    // All four pointers must be non-null, or it returns 1 before touching anything. It also zeroes
    // the printer's media left and top margins, so SetPrinter must have run first.
    uint32_t GetOverSprays(uint32_t* top, uint32_t* left, uint32_t* bottom,
                           uint32_t* right) override {
        Call("GetOverSprays");
        if (!top || !left || !bottom || !right) {
            return 1;
        }
        m_pPrinter->m_Media.m_sb4LeftMargin = 0;
        m_pPrinter->m_Media.m_sb4TopMargin = 0;
        *top = 10;
        *left = 20;
        *bottom = 30;
        *right = 40;
        return 0;
    }
    uint32_t GetBuildSwaths(uint32_t* buildSwaths) override {
        return Give(buildSwaths, 1u, "GetBuildSwaths");
    }
    uint32_t GetSendRGB(uint32_t* sendRGB) override { return Give(sendRGB, 0u, "GetSendRGB"); }
    uint32_t GetAzvane(uint32_t* azvane) override { return Give(azvane, 1u, "GetAzvane"); }

    // Check results come from the recorder's orders, which are 0 on a fresh recorder.
    uint32_t VerifyPrinterSettings() override {
        Call("VerifyPrinterSettings");
        return Recorder().verifyPrinterSettingsResult;
    }
    uint32_t VerifyJobSettings() override {
        Call("VerifyJobSettings");
        return Recorder().verifyJobSettingsResult;
    }

    // The Set methods store the pointer before logging the call. The object never deletes these
    // pointers.
    uint32_t SetPrinter(Printer* printer) override {
        m_pPrinter = printer;
        return Call("SetPrinter");
    }
    uint32_t SetPrintJob(PrintJob* job) override {
        m_pJob = job;
        return Call("SetPrintJob");
    }
    uint32_t SetFramework(XAVO::FRAMEWORK* framework) override {
        m_pFramework = framework;
        return Call("SetFramework");
    }
    uint32_t SetPluginPaths(const char* printerCommand, const char* printhead,
                            const char* common) override {
        Call("SetPluginPaths");
        // Any null path returns 1 and leaves the recorded paths as they were.
        if (!printerCommand || !printhead || !common) {
            return 1;
        }
        Recorder().pluginPaths[0] = printerCommand;
        Recorder().pluginPaths[1] = printhead;
        Recorder().pluginPaths[2] = common;
        return 0;
    }
    uint32_t SetConfigFile(const char* path) override {
        Call("SetConfigFile");
        // A null path is recorded as an empty name. The result comes from setConfigFileResult.
        Recorder().configFile = path != nullptr ? path : "";
        return Recorder().setConfigFileResult;
    }

    // Needs SetPrintJob first. Requested 5 maps to PQ_NORMAL and 1 to 4 are copied, so 3 maps to
    // 3. Any other value, such as 7, leaves the mapped quality untouched.
    uint32_t MapRequestedPrintQuality() override {
        Call("MapRequestedPrintQuality");
        const int32_t requested = m_pJob->m_eRequestedPrintQuality;
        if (requested == 5) {
            m_pJob->m_eMappedPrintQuality = PQ_NORMAL;
        } else if (requested >= 1 && requested <= 4) {
            m_pJob->m_eMappedPrintQuality = m_pJob->m_eRequestedPrintQuality;
        }
        return 0;
    }
    uint32_t ValidatePrinterID(uint32_t printerId) override {
        Call("ValidatePrinterID");
        // Only ENGINE_TEST_REFUSED_PRINTER_ID (999) is refused; every other id returns 0.
        return printerId == ENGINE_TEST_REFUSED_PRINTER_ID ? DOZ_PRINTER_ID_NOT_ACCEPTED : 0;
    }
    // Ignores the pipeline it is given and only logs the call.
    uint32_t BuildPipeline(XAVO::EPipeline*) override { return Call("BuildPipeline"); }
    uint32_t ReadConfigFile() override { return Call("ReadConfigFile"); }

private:
    static EngineTestRecorder& Recorder() { return TheEngineTestRecorder(); }
    // Always returns 0, so every method that returns Call(...) reports success.
    static uint32_t Call(const char* name) {
        Recorder().pssCalls.push_back(name);
        return 0;
    }
    // Logs name, then returns 1 without writing for a null out. Otherwise it casts value to the
    // out type (an enum or integer) and stores it.
    template <typename T, typename V>
    static uint32_t Give(T* out, V value, const char* name) {
        Call(name);
        if (out == nullptr) {
            return 1;
        }
        *out = static_cast<T>(value);
        return 0;
    }

    Printer* m_pPrinter = nullptr;
    PrintJob* m_pJob = nullptr;
    XAVO::FRAMEWORK* m_pFramework = nullptr;
};

class TestPSSFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override {
        if (strcmp(className, "PSS") == 0) {
            // The pointer is cast to PSSBase* before void*, so the caller must cast the void* back
            // to PSSBase*, not to TestPSS*. Any other class name gives null.
            return static_cast<void*>(static_cast<PSSBase*>(new TestPSS()));
        }
        return nullptr;
    }
};

// The function-local statics are built on the first call and shared afterwards, so every call
// returns the same PluginFactory. Its factory list ends with a null entry.
XAVO::PluginFactory& Factory() {
    static TestPSSFactory library;
    static XAVO::Factory* const list[] = {&library, nullptr};
    static XAVO::PluginFactory plugin(list);
    return plugin;
}

}  // namespace

// extern "C" with default visibility exports this symbol from the shared library under its plain,
// unmangled name.
extern "C" __attribute__((visibility("default"))) XAVO::PluginFactory* GetFactory(void) {
    return &Factory();
}
