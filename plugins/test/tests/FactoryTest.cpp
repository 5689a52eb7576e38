// The plug-in's factory: the eleven element names, exactly and case-sensitive,
// and the plug-in loaded by name through the framework.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EBinaryCMYK.h"
#include "ECombineDrops.h"
#include "EDropCounter.h"
#include "EErrorLog.h"
#include "EPrnFile.h"
#include "EQError.h"
#include "ERGBPPM.h"
#include "ETestPage.h"
#include "ETimer.h"
#include "TestElementsFactory.h"
#include "TestElementsFixture.h"

namespace {

// The factory's create calls take a writable char pointer, so the name is first copied into a
// local string. The unique_ptr then owns the element that is returned.
std::unique_ptr<XAVO::EObject> Create(const std::string& name) {
    std::string copy(name);
    return std::unique_ptr<XAVO::EObject>(GetFactory()->CreateElement(&copy[0]));
}

template <class T>
bool Is(const std::unique_ptr<XAVO::EObject>& element) {
    // dynamic_cast yields null unless the element is a T or derives from one.
    return dynamic_cast<T*>(element.get()) != nullptr;
}

}  // namespace

// Each of these nine names must create an element of its class whose EObjectType property repeats
// the name.
TEST(TestElementsFactory, EveryNameMakesItsClass) {
    const struct {
        const char* name;
        bool (*isClass)(const std::unique_ptr<XAVO::EObject>&);
    } rows[] = {
        {"ERGBPPM", Is<ERGBPPM>},
        {"EPrnFile", Is<XAVO::EPrnFile>},
        {"EErrorLog", Is<XAVO::EErrorLog>},
        {"ETimer", Is<XAVO::ETimer>},
        {"EQError", Is<XAVO::EQError>},
        {"EDropCounter", Is<XAVO::EDropCounter>},
        {"EBinaryCMYK", Is<EBinaryCMYK>},
        {"ECombineDrops", Is<XAVO::ECombineDrops>},
        {"ETestPage", Is<XAVO::ETestPage>},
    };
    for (const auto& row : rows) {
        auto element = Create(row.name);
        ASSERT_TRUE(element) << row.name;
        EXPECT_TRUE(row.isClass(element)) << row.name;
        char type[64];
        ASSERT_TRUE(element->GetProperty("EObjectType", type, sizeof type, ""));
        EXPECT_STREQ(type, row.name);
    }
}

// The name table ends with a null: eleven names in this order, then null at index 11.
TEST(TestElementsFactory, TheTableHoldsTheElevenNamesInOrder) {
    const char* const expected[] = {"ERGBPPM",      "EPrnFile",    "EImage",        "EErrorLog",
                                    "ETimer",       "EQError",     "EDropCounter",  "EImageToDOZ",
                                    "EBinaryCMYK",  "ECombineDrops", "ETestPage"};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_STREQ(FACTORY::TestElementsFactory::m_apchElementNames[i], expected[i]) << i;
    EXPECT_EQ(FACTORY::TestElementsFactory::m_apchElementNames[11], nullptr);

    // The capture and replay elements come from their own sources; whatever
    // they give, it is an element of their name.
    for (const char* name : {"EImage", "EImageToDOZ"}) {
        auto element = Create(name);
        // A null result for these two names is accepted and skipped, but any element they do
        // return must report its own name.
        if (!element) continue;
        char type[64];
        element->GetProperty("EObjectType", type, sizeof type, "");
        EXPECT_STREQ(type, name);
    }
}

// Matching is exact and case-sensitive: lower case, a trailing space, the empty string, a prefix,
// a longer name, all capitals and a message name all give null.
TEST(TestElementsFactory, OnlyExactNames) {
    for (const char* name : {"etestpage", "ERGBPPM ", "", "ETestPag", "ETestPageX", "EPRNFILE", "QSwath"})
        EXPECT_FALSE(Create(name)) << '"' << name << '"';
}

TEST(TestElementsFactory, OneFactoryManyElements) {
    // GetFactory returns the same factory on each call, while each CreateElement call makes a
    // distinct element.
    EXPECT_EQ(GetFactory(), GetFactory());
    auto first = Create("EDropCounter");
    auto second = Create("EDropCounter");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // Only elements: the factory makes no messages or objects.
    char name[] = "ETestPage";
    // The name that makes an element gives null from both the message and the object creators.
    EXPECT_EQ(GetFactory()->CreateQObject(name), nullptr);
    EXPECT_EQ(GetFactory()->CreateObject(name), nullptr);
}

TEST(TestElementsFactory, ThePluginLoadsThroughTheFramework) {
    XAVO::FRAMEWORK framework;
    // The plug-in is loaded by name from the engine path. An element made through the framework
    // reports that framework, and the framework's lookup is case-sensitive as well.
    ASSERT_TRUE(framework.AddPlugin(VEXA_PATH_ENGINE_PREFIX "test"));
    std::unique_ptr<XAVO::EObject> element(framework.CreateElement("ECombineDrops"));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->GetFramework(), &framework);
    EXPECT_EQ(framework.CreateElement("ecombinedrops"), nullptr);
}
