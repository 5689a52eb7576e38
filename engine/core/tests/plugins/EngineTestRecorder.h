// EngineTestRecorder.h - shared state of the engine's test plug-ins.
//
// The test plug-ins stand in for the printhead plug-in (an element that
// answers every document, page and raster message with a printer command)
// and the printer-family plug-in (a setup object that records its calls and
// builds a one-element pipeline). Both record into, and take their orders
// from, the one recorder of this small shared library, which the tests link
// as well.
#ifndef VEXA_ENGINE_TEST_RECORDER_H
#define VEXA_ENGINE_TEST_RECORDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "XAVO.h"

struct EngineTestRecorder {
    // ---- What happened ----------------------------------------------------
    // The setup object's calls, by operation name, in order.
    std::vector<std::string> pssCalls;
    // The pipe description file name given to GetPipeline, per call.
    std::vector<std::string> pipeFiles;
    // The configuration file name given to SetConfigFile.
    std::string configFile;
    // The plug-in paths given to SetPluginPaths.
    std::string pluginPaths[3];
    // The type codes of every message that reached the test element.
    std::vector<unsigned short> messageTypes;
    // The last document-start message's properties and download data, and
    // the framework's file names when it arrived.
    XAVO::PROPERTIES startDoc;
    std::vector<unsigned char> downloadData;
    std::string frameworkColorTable;
    std::string frameworkCoCoData;
    // The last page-start message: its properties, descriptor set and members.
    XAVO::PROPERTIES startPage;
    XAVO::PROPERTIES startPageDescriptor;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    const unsigned char* colorCoCoData = nullptr;
    uint32_t colorCoCoDataLength = 0;
    const unsigned char* photoCoCoData = nullptr;
    uint32_t photoCoCoDataLength = 0;
    // Setup objects alive now (made minus deleted).
    int liveSetupObjects = 0;

    // ---- Orders -------------------------------------------------------------
    // Results of the setup object's checks.
    uint32_t setConfigFileResult = 0;
    uint32_t verifyPrinterSettingsResult = 0;
    uint32_t verifyJobSettingsResult = 0;
    uint32_t expandEdgeToEdgeRasters = 1;
    // GetPipeline adds its element and then fails.
    bool failPipeline = false;
    // The test element fails the message of this type code (0: none), the
    // `failAt`-th one of that type (1: the first). With errorId nonzero it
    // first reports an error message with that "ErrorID"; with errorId 0 it
    // fails silently.
    unsigned short failType = 0;
    int failAt = 1;
    int32_t errorId = 0;
    int seenOfFailType = 0;
    // The failing message throws std::bad_alloc instead of failing.
    bool throwInstead = false;

    // Back to a fresh recorder (orders included).
    void Reset();
};

// The process-wide recorder.
EngineTestRecorder& TheEngineTestRecorder();

// The printer id the test setup object refuses.
enum { ENGINE_TEST_REFUSED_PRINTER_ID = 999 };

#endif  // VEXA_ENGINE_TEST_RECORDER_H
