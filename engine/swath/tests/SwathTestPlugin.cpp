// SwathTestPlugin.cpp - a plug-in serving the fake print mode ("FakePrintMode")
// and movement model ("FakeMovement") by class name, so that the swath
// builder element can create them through its framework in tests.
#include <new>

#include "SwathFakes.h"
#include "XAVO.h"

FakeModeConfig FakePrintMode::s_config;
int FakePrintMode::s_deleted = 0;
int FakeMovement::s_deleted = 0;

namespace {

class FakeFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override {
        if (XAVO::fwstrcmp(className, "FakePrintMode") == 0)
            return static_cast<void*>(static_cast<PrintModeInfo*>(new (std::nothrow) FakePrintMode()));
        if (XAVO::fwstrcmp(className, "FakeMovement") == 0)
            return static_cast<void*>(static_cast<Movement*>(new (std::nothrow) FakeMovement()));
        return nullptr;
    }
};

FakeFactory s_factory;
XAVO::Factory* const s_list[] = {&s_factory, nullptr};

}  // namespace

extern "C" XAVO::PluginFactory* GetFactory(void) {
    static XAVO::PluginFactory factory(s_list);
    return &factory;
}
