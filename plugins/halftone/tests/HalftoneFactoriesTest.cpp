// The plug-in registration, through the export the framework binds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "EHalftoneModule.h"
#include "HalftoneFactories.h"

#ifdef VEXA_HAVE_COCO
// The object as the colour element sees it: by its virtual interface.
#include "ColorCorrection.h"
#endif

namespace {

// The library is opened at the build's path and never closed, so a second call gets the already
// loaded library. RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here. The
// function answers null when the library or its GetFactory export is missing.
XAVO::PluginFactory* PluginEntry() {
    void* library = dlopen(HALFTONE_PLUGIN_PATH, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return nullptr;
    auto entry = reinterpret_cast<XAVO_GetFactoryFunction>(dlsym(library, "GetFactory"));
    return entry ? entry() : nullptr;
}

}  // namespace

TEST(HalftoneFactories, GetFactoryAnswersTheOneFactoryObject) {
    XAVO::PluginFactory* first = PluginEntry();
    ASSERT_NE(first, nullptr);
    // Repeated calls answer the same object, the plug-in's global factory.
    EXPECT_EQ(first, PluginEntry());
    EXPECT_EQ(first, &hpehfactoryobject);
    EXPECT_EQ(hpehfactory::hpehfactorylist[5], nullptr);
}

TEST(HalftoneFactories, HalftoneElementByExactName) {
    XAVO::PluginFactory* factory = PluginEntry();
    ASSERT_NE(factory, nullptr);
    char name[] = "EHalftoneModule";
    std::unique_ptr<XAVO::EObject> element(factory->CreateElement(name));
    ASSERT_NE(element, nullptr);
    EXPECT_NE(dynamic_cast<EHalftoneModule*>(element.get()), nullptr);
    // An element's name yields nothing from the object and QObject creators.
    EXPECT_EQ(factory->CreateObject(name), nullptr);
    EXPECT_EQ(factory->CreateQObject(name), nullptr);
    char otherCase[] = "EHalftonemodule";
    // Names match case-sensitively.
    EXPECT_EQ(factory->CreateElement(otherCase), nullptr);
    char unknown[] = "NoSuchThing";
    EXPECT_EQ(factory->CreateObject(unknown), nullptr);
    EXPECT_EQ(factory->CreateElement(unknown), nullptr);
}

#ifdef VEXA_HAVE_COCO
TEST(HalftoneFactories, ColourCorrectionByName) {
    XAVO::PluginFactory* factory = PluginEntry();
    ASSERT_NE(factory, nullptr);
    char name[] = "BrevandCoCo";
    // CreateObject answers a base pointer; the cast hands ownership of the object to the
    // unique_ptr.
    std::unique_ptr<CoCoWrapper> coco(static_cast<CoCoWrapper*>(factory->CreateObject(name)));
    EXPECT_NE(coco, nullptr);
    EXPECT_EQ(factory->CreateElement(name), nullptr);
}
#endif
