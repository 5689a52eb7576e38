// EngineFactories.cpp - the plug-in registration of libvexahpec.so (see
// EngineFactories.h).
#include "EngineFactories.h"

#include <new>

#include "EProcessedData.h"
#include "HostPrintEngine.h"
#include "QObjects.h"

namespace FACTORY {

XAVO::EObject* HPESFactory::CreateElement(char* className) {
    if (XAVO::fwstrcmp(className, "EProcessedData") == 0) return new (std::nothrow) EProcessedData();
    return nullptr;
}

void* HPESFactory::CreateObject(char* className) {
    if (XAVO::fwstrcmp(className, "HostPrintEngine") == 0) {
        return static_cast<void*>(new (std::nothrow) HostPrintEngine());
    }
    return nullptr;
}

XAVO::EObject* EDSFactory::CreateElement(char* className) {
    if (XAVO::fwstrcmp(className, "EDS") == 0) return new (std::nothrow) XAVO::EPassthrough();
    return nullptr;
}

}  // namespace FACTORY

namespace {

// The library factories. They hold no data, so they are constant-initialised:
// the list below refers to them by address and is complete before any code
// of the library runs, whatever the order in which translation units are
// initialised.
FACTORY::HPESFactory s_HPESFactory;
FACTORY::QObjectsFactory s_QObjectsFactory;
FACTORY::SwathBuilderFactory s_SwathBuilderFactory;
FACTORY::REAFactory s_REAFactory;
FACTORY::ImageSharpenFactory s_ImageSharpenFactory;
FACTORY::EDSFactory s_EDSFactory;
FACTORY::ColorInlineEnhancedLUTFactory s_ColorInlineEnhancedLUTFactory;

}  // namespace

XAVO::Factory* const hpecfactory::hpecfactorylist[] = {
    &s_HPESFactory,       &s_QObjectsFactory, &s_SwathBuilderFactory,
    &s_REAFactory,        &s_ImageSharpenFactory, &s_EDSFactory,
    &s_ColorInlineEnhancedLUTFactory, nullptr,
};

hpecfactory::hpecfactory() : XAVO::PluginFactory(hpecfactorylist) {}

// The plug-in entry. The factory is built at the first call (the framework's
// AddPlugin or any other caller), never during static initialisation.
extern "C" XAVO::PluginFactory* GetFactory(void) {
    static hpecfactory factory;
    return &factory;
}
