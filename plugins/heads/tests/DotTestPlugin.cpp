// DotTestPlugin.cpp - a plug-in serving the test dot-management models by
// class name, so that the element creates them through its framework.
#include <new>

#include "DotTestModel.h"
#include "XAVO.h"

namespace {

class TestDotFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override {
        if (XAVO::fwstrcmp(className, "TestDotManagement") == 0)
            return static_cast<void*>(static_cast<DmBase*>(new (std::nothrow) TestDotModel(1)));
        if (XAVO::fwstrcmp(className, "TestDotManagementFailing") == 0)
            return static_cast<void*>(static_cast<DmBase*>(new (std::nothrow) TestDotModel(0)));
        return nullptr;
    }
};

TestDotFactory s_factory;
XAVO::Factory* const s_list[] = {&s_factory, nullptr};

}  // namespace

extern "C" XAVO::PluginFactory* GetFactory(void) {
    static XAVO::PluginFactory factory(s_list);
    return &factory;
}
