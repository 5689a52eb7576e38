// A test plug-in: built twice, as "alpha" (two library factories that both
// know "EShared"; the first one wins) and as "beta".
#include "TestElements.h"

#ifndef TEST_PLUGIN_ORIGIN
#error TEST_PLUGIN_ORIGIN must name the plug-in
#endif

namespace {

// Marks the element with an "Origin", so a test can tell which factory, and which build, made it.
XAVO::EObject* Shared(const char* origin)
{
    ETestAdd* element = new ETestAdd;
    element->SetProperty("Origin", origin);
    return element;
}

class FirstFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* name) override
    {
        // Both factories answer "EShared"; the suffix "-1" or "-2" shows which one the lookup
        // reached.
        if (XAVO::fwstrcmp(name, "EShared") == 0)
            return Shared(TEST_PLUGIN_ORIGIN "-1");
        // The origin followed by "Only": a name that only this build's first factory knows.
        if (XAVO::fwstrcmp(name, TEST_PLUGIN_ORIGIN "Only") == 0)
            return Shared(TEST_PLUGIN_ORIGIN);
        return nullptr;
    }
    XAVO::QObject* CreateQObject(char* name) override
    {
        // Any other name gets null, so the lookup moves on to the next factory.
        if (XAVO::fwstrcmp(name, "QTest") != 0)
            return nullptr;
        XAVO::QObject* message = new XAVO::QObject;
        message->SetType(42);
        message->SetProperty("Origin", TEST_PLUGIN_ORIGIN);
        return message;
    }
    void* CreateObject(char* name) override
    {
        if (XAVO::fwstrcmp(name, "OTest") != 0)
            return nullptr;
        TestObject* object = new TestObject;
        object->origin = TEST_PLUGIN_ORIGIN;
        return object;
    }
    void Initialize(XAVO::FRAMEWORK* framework) override
    {
        // Sets a property named after the origin, so a test can see that this factory's Initialize
        // ran.
        framework->SetProperty(TEST_PLUGIN_ORIGIN "Initialized", 1);
    }
};

class SecondFactory : public XAVO::LibraryFactory {
public:
    XAVO::EObject* CreateElement(char* name) override
    {
        if (XAVO::fwstrcmp(name, "EShared") == 0)
            return Shared(TEST_PLUGIN_ORIGIN "-2");
        if (XAVO::fwstrcmp(name, "ETestAdd") == 0)
            return new ETestAdd;
        if (XAVO::fwstrcmp(name, "ETestSource") == 0)
            return new ETestSource;
        return nullptr;
    }
};

FirstFactory first;
SecondFactory second;
// The trailing null ends the list, and the order puts the first factory ahead of the second.
XAVO::Factory* const factories[] = {&first, &second, nullptr};
XAVO::PluginFactory pluginFactory(factories);

} // namespace

// C linkage keeps the name unmangled, so the loader can find this entry point by name.
extern "C" XAVO::PluginFactory* GetFactory(void)
{
    return &pluginFactory;
}
