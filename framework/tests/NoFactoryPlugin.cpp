// A library that uses the framework but exports no GetFactory.
#include "XAVO.h"

extern "C" int TestPluginWithoutFactory(void)
{
    XAVO::PROPERTIES set;
    return set.SetProperty("Key", 1);
}
