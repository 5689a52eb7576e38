// CommandFactories.h - the printer-family plug-in's library factories.
//
//   FACTORY::PCGTolvaneFactory  objects "SendCommand", "TolvanePrinterCommand"
//                               (as PrinterCommand*), element "EPrintCommandGenerator"
//   FACTORY::PMIOstrelFactory   object "OstrelPMI" (as PrintModeInfo*)
//   FACTORY::PSSOstrelFactory   object "PSS" (as PSSBase*)
//
// GetFactory (exported) returns the plug-in factory over the three.
#ifndef VEXA_COMMANDFACTORIES_H
#define VEXA_COMMANDFACTORIES_H

#include "XAVO.h"

namespace FACTORY {

class PCGTolvaneFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* className) override;
    void* CreateObject(char* className) override;
};

class PMIOstrelFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override;
    // Keeps the framework: the print-mode object makes its printheads
    // through it.
    void Initialize(XAVO::FRAMEWORK* framework) override { m_pFramework = framework; }

private:
    XAVO::FRAMEWORK* m_pFramework = nullptr;
};

class PSSOstrelFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override;
};

}  // namespace FACTORY

class hpepfactory : public XAVO::PluginFactory {
public:
    hpepfactory();
    static XAVO::Factory* const hpepfactorylist[];
};

#endif  // VEXA_COMMANDFACTORIES_H
