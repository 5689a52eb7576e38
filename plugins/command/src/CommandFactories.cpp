// CommandFactories.cpp - the plug-in entry and its library factories.
#include "CommandFactories.h"

#include <new>

#include "EPrintCommandGenerator.h"
#include "OstrelPrintModeInfo.h"
#include "PSS.h"
#include "SendCommand.h"
#include "TolvanePrinterCommand.h"

namespace {

// Index of the name in a null-ended list, or -1.
int Lookup(const char* const* names, const char* name) {
    // A null name matches nothing. The scan stops at the list's nullptr entry, so every list
    // passed in must end with one.
    if (!name) return -1;
    for (int i = 0; names[i]; ++i)
        if (XAVO::fwstrcmp(names[i], name) == 0) return i;
    return -1;
}

// A name's position in these lists is the case number the factories switch on, so reordering
// entries changes which class a name creates.
const char* const kPcgObjects[] = {"SendCommand", "TolvanePrinterCommand", nullptr};
const char* const kPcgElements[] = {"EPrintCommandGenerator", nullptr};
const char* const kPmiObjects[] = {"OstrelPMI", nullptr};
const char* const kPssObjects[] = {"PSS", nullptr};

FACTORY::PCGTolvaneFactory g_PcgFactory;
FACTORY::PMIOstrelFactory g_PmiFactory;
FACTORY::PSSOstrelFactory g_PssFactory;

}  // namespace

namespace FACTORY {

XAVO::EObject* PCGTolvaneFactory::CreateElement(char* className) {
    // Allocation uses nothrow new, so running out of memory returns nullptr, the same as an
    // unknown name.
    if (Lookup(kPcgElements, className) == 0) return new (std::nothrow) EPrintCommandGenerator;
    return nullptr;
}

void* PCGTolvaneFactory::CreateObject(char* className) {
    switch (Lookup(kPcgObjects, className)) {
        case 0:
            return static_cast<void*>(new (std::nothrow) SendCommand);
        case 1: {
            // The object is converted to PrinterCommand* before it becomes void*. Callers must
            // cast the void* back to PrinterCommand*, not to the concrete class.
            PrinterCommand* writer = new (std::nothrow) TolvanePrinterCommand;
            return static_cast<void*>(writer);
        }
        default:
            return nullptr;
    }
}

void* PMIOstrelFactory::CreateObject(char* className) {
    if (Lookup(kPmiObjects, className) != 0) return nullptr;
    // m_pFramework is whatever Initialize stored, and stays nullptr until Initialize is called.
    PrintModeInfo* mode = new (std::nothrow) OstrelPrintModeInfo(m_pFramework);
    return static_cast<void*>(mode);
}

void* PSSOstrelFactory::CreateObject(char* className) {
    if (Lookup(kPssObjects, className) != 0) return nullptr;
    PSSBase* setup = new (std::nothrow) PSS;
    return static_cast<void*>(setup);
}

}  // namespace FACTORY

// This list ends with nullptr, like the name lists, and is handed to the PluginFactory base by the
// constructor.
XAVO::Factory* const hpepfactory::hpepfactorylist[] = {&g_PcgFactory, &g_PmiFactory, &g_PssFactory,
                                                      nullptr};

hpepfactory::hpepfactory() : XAVO::PluginFactory(hpepfactorylist) {}

namespace {
hpepfactory g_PluginFactory;
}

// Exported with C linkage and default visibility, so the symbol can be looked up by name. It
// returns the address of a static object and allocates nothing.
extern "C" __attribute__((visibility("default"))) XAVO::PluginFactory* GetFactory(void) {
    return &g_PluginFactory;
}
