// An engine library that exports only the creator: the filter must refuse
// it before calling anything else.
#include "DOZInterface.h"

extern "C" HostPrintEngine* CreateHostPrintEngine(void)
{
    return nullptr;
}
