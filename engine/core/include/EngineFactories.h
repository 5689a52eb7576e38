// EngineFactories.h - the plug-in registration of libvexahpec.so.
//
// The library is also the engine plug-in "hpec": the framework binds its
// exported GetFactory and creates the library's objects, elements and
// messages by class name through the plug-in factory `hpecfactory`, which asks
// its library factories in this order:
//
//   1 FACTORY::HPESFactory           object "HostPrintEngine", element "EProcessedData"
//   2 FACTORY::QObjectsFactory       the messages (QObjects.h)
//   3 FACTORY::SwathBuilderFactory   element "ESwathBuilder" and the swath objects
//   4 FACTORY::REAFactory            element "ERasterExpansionAlgorithm"
//   5 FACTORY::ImageSharpenFactory   element "EImageSharpen"
//   6 FACTORY::EDSFactory            element "EDS" (an XAVO::EPassthrough)
//   7 FACTORY::ColorInlineEnhancedLUTFactory  element "EColorInline"
//
// Names match exactly (case-sensitive). The create operations of factories
// 3, 4, 5 and 7 are defined with their elements, in engine/swath
// (SwathBuilderFactory.cpp) and engine/imaging (ImagingFactories.cpp), whose
// sources join the libvexahpec target.
#ifndef VEXA_ENGINEFACTORIES_H
#define VEXA_ENGINEFACTORIES_H

#include "XAVO.h"

namespace FACTORY {

class HPESFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
    void* CreateObject(char* className) override;  // a HostPrintEngine*
};

class EDSFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
};

class SwathBuilderFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
    void* CreateObject(char* className) override;
};

class REAFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
};

class ImageSharpenFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
};

class ColorInlineEnhancedLUTFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
};

}  // namespace FACTORY

// The library's plug-in factory over its null-ended list of library factories.
class hpecfactory : public XAVO::PluginFactory {
public:
    hpecfactory();
    static XAVO::Factory* const hpecfactorylist[];
};

#endif  // VEXA_ENGINEFACTORIES_H
