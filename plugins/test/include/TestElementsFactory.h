/*
 * The factories of the diagnostic plug-in libvexatest.so.
 *
 * GetFactory() (unmangled) hands the framework the one testelementsfactory,
 * built at library load over a null-ended list holding the one library
 * factory FACTORY::TestElementsFactory. That factory creates the eleven bench
 * elements by their exact, case-sensitive class names.
 */
#ifndef TEST_ELEMENTS_FACTORY_H
#define TEST_ELEMENTS_FACTORY_H

#include "XAVO.h"

namespace FACTORY {

class TestElementsFactory : public XAVO::LibraryFactory {
public:
    /* A new element of the class named, or null for a name not in the table.
     * The caller owns the element. */
    XAVO::EObject* CreateElement(char* name) override;

    /* The element class names, in table order, null-ended. */
    static const char* const m_apchElementNames[];

private:
    static XAVO::EObject* Create(int index);
};

}  // namespace FACTORY

class testelementsfactory : public XAVO::PluginFactory {
public:
    testelementsfactory();
    static XAVO::Factory* const testelementsfactorylist[];
};

#endif
