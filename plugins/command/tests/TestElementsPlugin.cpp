// Test plug-in standing in for the other plug-ins of a pipeline: the six
// elements of the default pipeline before the command generator (pass-through
// elements), and the three printhead models by class name (fixed geometry).
#include <string.h>

#include "Printhead.h"
#include "TestHeads.h"
#include "XAVO.h"

namespace {

const char* const kElements[] = {"EImageSharpen",   "EColorInline",   "ERasterExpansionAlgorithm",
                                 "EHalftoneModule", "EDotManagement", "ESwathBuilder", nullptr};

class TestElementsFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* name) override {
        for (int i = 0; kElements[i]; ++i)
            if (strcmp(name, kElements[i]) == 0) return new XAVO::EPassthrough;
        return nullptr;
    }
    void* CreateObject(char* name) override {
        Printhead* head = nullptr;
        if (strcmp(name, "BrevandColorPrinthead") == 0) head = new TestHead(TestHead::Colour);
        if (strcmp(name, "BrevandPhotoPrinthead") == 0) head = new TestHead(TestHead::Photo);
        if (strcmp(name, "BrevandMonoPrinthead") == 0) head = new TestHead(TestHead::Mono);
        return head ? static_cast<void*>(head) : nullptr;
    }
};

TestElementsFactory g_factory;
XAVO::Factory* const g_list[] = {&g_factory, nullptr};
XAVO::PluginFactory g_plugin(g_list);

}  // namespace

extern "C" __attribute__((visibility("default"))) XAVO::PluginFactory* GetFactory(void) {
    return &g_plugin;
}
