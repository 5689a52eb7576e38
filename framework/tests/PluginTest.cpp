// Plug-in loading and creation by class name.
#include "TestElements.h"
#include "XAVO.h"

#include <gtest/gtest.h>

namespace {

std::string Origin(XAVO::EObject* element)
{
    char origin[32];
    element->GetProperty("Origin", origin, sizeof origin, "");
    return origin;
}

class FakeLog : public XAVO::ILog {
public:
    int LogText(const char*) override { return 0; }
    int LogFlush() override { return 0; }
    int LogValue(unsigned int, unsigned int, unsigned int) override { return 0; }
    int LogMark(unsigned int, unsigned int, unsigned int) override { return 0; }
};

class FakeComponent : public XAVO::IComponent {
public:
    int GetInterface(const char* interfaceName, const char* componentName, XAVO::ILog** out) override
    {
        bool match = XAVO::fwstrcmp(interfaceName, "ILog") == 0 && XAVO::fwstrcmp(componentName, "DataRecorder") == 0;
        *out = match ? &log : nullptr;
        return match ? 0 : 1;
    }
    void Release() override { ++released; }
    FakeLog log;
    int released = 0;
};

} // namespace

TEST(Plugins, CreationAsksThePluginsInLoadOrder)
{
    XAVO::FRAMEWORK framework;
    EXPECT_EQ(framework.CreateElement("EShared"), nullptr); // nothing loaded yet
    // Library names carry no extension; the refusal test expects the platform's .so suffix to
    // appear in the loader's message.
    ASSERT_TRUE(framework.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestalpha"));
    ASSERT_TRUE(framework.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestbeta"));
    ASSERT_TRUE(framework.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestalpha")); // again: no new entry
    // Two distinct libraries give a count of 2, although the repeated add still returned true.
    EXPECT_EQ(framework.GetPluginCount(), 2);

    int initialised = 0;
    // Loading each plug-in leaves a property on the framework; only its presence is checked, and
    // the value read into initialised is ignored.
    EXPECT_TRUE(framework.GetProperty("alphaInitialized", &initialised));
    EXPECT_TRUE(framework.GetProperty("betaInitialized", &initialised));

    // Each case pairs a class name with the Origin expected from the element it creates, which
    // shows which plug-in answered first.
    struct Case {
        const char* name;
        const char* origin; // null: nothing made
    } cases[] = {
        {"EShared", "alpha-1"},   // first plug-in, first factory of its list
        {"betaOnly", "beta"},     // only the second plug-in knows it
        {"alphaOnly", "alpha"},
        {"ENoSuchThing", nullptr},
        {"eshared", nullptr},     // names are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XAVO::EObject* element = framework.CreateElement(c.name);
        // A null element passes only for the cases whose origin is null, and a made element fails
        // those cases.
        EXPECT_EQ(element != nullptr, c.origin != nullptr);
        if (element) {
            EXPECT_EQ(Origin(element), c.origin);
            // A created element points back at the framework that made it.
            EXPECT_EQ(element->GetFramework(), &framework);
            delete element;
        }
    }

    XAVO::QObject* message = framework.CreateQObject("QTest");
    ASSERT_NE(message, nullptr);
    // QTest comes from a plug-in's message creator, and 42 is the type the test expects that
    // creator to set.
    EXPECT_EQ(message->GetType(), 42);
    delete message;
    EXPECT_EQ(framework.CreateQObject("EShared"), nullptr); // the default creators answer none

    // CreateObject returns the base pointer; the cast to TestObject from TestElements.h lets the
    // test read which plug-in filled origin.
    TestObject* object = static_cast<TestObject*>(framework.CreateObject("OTest"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->origin, "alpha");
    delete object;
    // A message class name gets nothing from the plain object creator, and a null name gives null.
    EXPECT_EQ(framework.CreateObject("QTest"), nullptr);
    EXPECT_EQ(framework.CreateObject(nullptr), nullptr);

    // The same libraries are loaded in the opposite order, so the shared name now resolves to
    // beta's first factory; the search follows load order.
    XAVO::FRAMEWORK reversed;
    ASSERT_TRUE(reversed.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestbeta"));
    ASSERT_TRUE(reversed.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestalpha"));
    XAVO::EObject* element = reversed.CreateElement("EShared");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Origin(element), "beta-1");
    delete element;
}

TEST(Plugins, TheFrameworkLibraryLoadsAsAPlugin)
{
    XAVO::FRAMEWORK framework;
    // The framework's own library passes the plug-in checks, yet its creators make neither this
    // element nor this message.
    ASSERT_TRUE(framework.AddPlugin(FWTEST_FLIB_DIR "/libvexaflib"));
    EXPECT_EQ(framework.CreateElement("EDS"), nullptr);
    EXPECT_EQ(framework.CreateQObject("QStartDoc"), nullptr);
}

TEST(Plugins, BadPluginsAreRefusedWithAMessage)
{
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {FWTEST_PLUGIN_DIR "/libfwtestnofactory", "GetFactory"},
        {FWTEST_PLUGIN_DIR "/libdoesnotexist", "libdoesnotexist.so"},
        {"", "no plug-in name"},
        {nullptr, "no plug-in name"},
    };
    // Each case uses a fresh framework, so the plug-in count must stay 0, and the message must
    // appear on stderr.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        XAVO::FRAMEWORK framework;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(framework.AddPlugin(c.name));
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(framework.GetPluginCount(), 0);
    }
}

TEST(Plugins, DataRecorderPortal)
{
    XAVO::FRAMEWORK framework;
    // The output is seeded with a non-null value so the test can see that a failed lookup writes
    // null into it.
    XAVO::IComponent* component = reinterpret_cast<XAVO::IComponent*>(&framework);
    EXPECT_NE(framework.GetDataRecorderComponentPortal("libvexadatr.dll", &component), 0);
    EXPECT_EQ(component, nullptr);

    FakeComponent fake;
    // The component is set through a static call, so every framework shares it; once it is set,
    // the name passed to the lookup does not change the answer.
    XAVO::FRAMEWORK::SetDataRecorderComponent(&fake);
    EXPECT_EQ(framework.GetDataRecorderComponentPortal("any", &component), 0);
    ASSERT_EQ(component, &fake);
    XAVO::ILog* log = nullptr;
    EXPECT_EQ(component->GetInterface("ILog", "DataRecorder", &log), 0);
    EXPECT_EQ(log, &fake.log);
    component->Release();
    EXPECT_EQ(fake.released, 1);
    // Clearing the shared component lets later tests start with none, and the lookup fails again.
    XAVO::FRAMEWORK::SetDataRecorderComponent(nullptr);
    EXPECT_NE(framework.GetDataRecorderComponentPortal("any", &component), 0);
}
