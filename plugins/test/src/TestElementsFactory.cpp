// The plug-in's factories and its one export, GetFactory.
#include "TestElementsFactory.h"

#include "EBinaryCMYK.h"
#include "ECombineDrops.h"
#include "EDropCounter.h"
#include "EErrorLog.h"
#include "EPrnFile.h"
#include "EQError.h"
#include "ERGBPPM.h"
#include "ETestPage.h"
#include "ETimer.h"
#include "TestElementsCreate.h"

// Stand-ins for the capture and replay elements, which live in their own
// sources; their real definitions take the place of these when linked in.
__attribute__((weak)) XAVO::EObject* CreateEImageElement() { return nullptr; }
__attribute__((weak)) XAVO::EObject* CreateEImageToDOZElement() { return nullptr; }

namespace FACTORY {

// The index of a name selects the class.
const char* const TestElementsFactory::m_apchElementNames[] = {
    "ERGBPPM",       // 0
    "EPrnFile",      // 1
    "EImage",        // 2
    "EErrorLog",     // 3
    "ETimer",        // 4
    "EQError",       // 5
    "EDropCounter",  // 6
    "EImageToDOZ",   // 7
    "EBinaryCMYK",   // 8
    "ECombineDrops", // 9
    "ETestPage",     // 10
    nullptr,
};

XAVO::EObject* TestElementsFactory::CreateElement(char* name) {
    int index = 0;
    while (m_apchElementNames[index] && XAVO::fwstrcmp(name, m_apchElementNames[index]) != 0) ++index;
    // A constructor that throws (out of memory) gives null: no exception
    // leaves the plug-in.
    try {
        return Create(index);
    } catch (...) {
        return nullptr;
    }
}

XAVO::EObject* TestElementsFactory::Create(int index) {
    switch (index) {
        case 0: return new ERGBPPM;
        case 1: return new XAVO::EPrnFile;
        case 2: return CreateEImageElement();
        case 3: return new XAVO::EErrorLog;
        case 4: return new XAVO::ETimer;
        case 5: return new XAVO::EQError;
        case 6: return new XAVO::EDropCounter;
        case 7: return CreateEImageToDOZElement();
        case 8: return new EBinaryCMYK;
        case 9: return new XAVO::ECombineDrops;
        case 10: return new XAVO::ETestPage;
        default: return nullptr;
    }
}

}  // namespace FACTORY

namespace {

FACTORY::TestElementsFactory g_TestElementsFactory;
testelementsfactory g_testelementsfactory;

}  // namespace

XAVO::Factory* const testelementsfactory::testelementsfactorylist[] = {&g_TestElementsFactory, nullptr};

testelementsfactory::testelementsfactory() : XAVO::PluginFactory(testelementsfactorylist) {}

extern "C" XAVO::PluginFactory* GetFactory(void) { return &g_testelementsfactory; }
