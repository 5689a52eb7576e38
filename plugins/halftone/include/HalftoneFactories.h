// HalftoneFactories.h - the plug-in registration of libvexahpeh.so.
//
// The engine has the framework add the library as the plug-in "hpeh"; the
// framework binds its exported GetFactory and creates the library's elements
// and objects by class name through `hpehfactoryobject`, which asks its
// library factories in this order:
//
//   cHalftone       FACTORY::HalftoneBrevandFactory     element "EHalftoneModule"
//   cMovement       FACTORY::MovementBrevandFactory     object "BrevandMovement"
//   cDotManagement  FACTORY::DotManagementBrevandFactory object "BrevandDotManagement",
//                                                       element "EDotManagement"
//   ph              FACTORY::BrevandHeadFactory         objects "BrevandColorPrinthead",
//                                                       "BrevandPhotoPrinthead",
//                                                       "BrevandMonoPrinthead"
//   cCoCo           FACTORY::CoCoBrevandFactory         object "BrevandCoCo" (a CoCoWrapper)
//
// Names match exactly (case-sensitive); every other name, and every operation
// a factory does not override, gives null.
//
// The halftone factory is defined here; FACTORY::CoCoBrevandFactory is the
// colour correction's own (CoCoWrapper.h, static library vexacoco, linked into
// this plug-in). The movement, dot-management and head factories' create
// operations are defined with their models (plugins/heads/models), whose
// sources join the libvexahpeh target.
// Objects are returned as pointers to the base their callers expect.
#ifndef VEXA_HALFTONEFACTORIES_H
#define VEXA_HALFTONEFACTORIES_H

#include "XAVO.h"

namespace FACTORY {

class HalftoneBrevandFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
};

class MovementBrevandFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override;
};

class DotManagementBrevandFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
    void* CreateObject(char* className) override;
};

class BrevandHeadFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override;
};

}  // namespace FACTORY

// The library's plug-in factory over its null-ended list of library factories.
class hpehfactory : public XAVO::PluginFactory {
public:
    hpehfactory();
    static XAVO::Factory* const hpehfactorylist[];
};

extern hpehfactory hpehfactoryobject;

#endif  // VEXA_HALFTONEFACTORIES_H
