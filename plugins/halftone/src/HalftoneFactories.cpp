// HalftoneFactories.cpp - the plug-in registration of libvexahpeh.so (see
// HalftoneFactories.h).
#include "HalftoneFactories.h"

#include <new>

#include "EHalftoneModule.h"

#ifdef VEXA_HAVE_COCO
#include "CoCoWrapper.h"
#else
namespace FACTORY {
// Without the colour correction the CoCo factory answers no name.
class CoCoBrevandFactory : public XAVO::LibraryFactory {};
}  // namespace FACTORY
#endif

namespace FACTORY {

namespace {
const char* const kHalftoneElements[] = {"EHalftoneModule", nullptr};
}

XAVO::EObject* HalftoneBrevandFactory::CreateElement(char* className) {
    for (int i = 0; kHalftoneElements[i] != nullptr; ++i) {
        if (XAVO::fwstrcmp(className, kHalftoneElements[i]) == 0)
            return i == 0 ? new (std::nothrow) EHalftoneModule() : nullptr;
    }
    return nullptr;
}

}  // namespace FACTORY

namespace {

// The library factories hold no data, so they are constant-initialised: the
// list below is complete before any code of the library runs.
FACTORY::HalftoneBrevandFactory cHalftone;
FACTORY::MovementBrevandFactory cMovement;
FACTORY::DotManagementBrevandFactory cDotManagement;
FACTORY::BrevandHeadFactory ph;
FACTORY::CoCoBrevandFactory cCoCo;

}  // namespace

XAVO::Factory* const hpehfactory::hpehfactorylist[] = {
    &cHalftone, &cMovement, &cDotManagement, &ph, &cCoCo, nullptr,
};

hpehfactory::hpehfactory() : XAVO::PluginFactory(hpehfactorylist) {}

hpehfactory hpehfactoryobject;

// The plug-in entry: the one factory object, built at library load.
extern "C" XAVO::PluginFactory* GetFactory(void) { return &hpehfactoryobject; }
