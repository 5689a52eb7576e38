// The plug-in registration of the engine library: exact names per factory,
// and the library loaded as the plug-in "hpec" through the framework.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EProcessedData.h"
#include "EngineFactories.h"
#include "HostPrintEngine.h"
#include "QObjects.h"
#include "VexaPaths.h"

namespace {

// Passes a writable copy of the name, since &copy[0] yields a char* into the string; the copy
// lives until the call returns, and the caller owns any element that comes back.
XAVO::EObject* Element(const char* name) {
    std::string copy(name);
    return GetFactory()->CreateElement(&copy[0]);
}
// Same lookup for plain objects; the result is untyped, so a caller must cast it to its real class
// before deleting it.
void* Object(const char* name) {
    std::string copy(name);
    return GetFactory()->CreateObject(&copy[0]);
}
// Same lookup for messages; the caller owns the returned QObject.
XAVO::QObject* Message(const char* name) {
    std::string copy(name);
    return GetFactory()->CreateQObject(&copy[0]);
}

}  // namespace

TEST(EngineFactories, ElementsAndObjectsByExactName) {
    ASSERT_NE(GetFactory(), nullptr);
    // Two calls give the same pointer, so every lookup below goes through one factory.
    EXPECT_EQ(GetFactory(), GetFactory());  // one plug-in factory

    // "EDS" must come back as a passthrough element.
    std::unique_ptr<XAVO::EObject> eds(Element("EDS"));
    EXPECT_NE(dynamic_cast<XAVO::EPassthrough*>(eds.get()), nullptr);
    std::unique_ptr<XAVO::EObject> exit(Element("EProcessedData"));
    EXPECT_NE(dynamic_cast<EProcessedData*>(exit.get()), nullptr);

    void* engine = Object("HostPrintEngine");
    ASSERT_NE(engine, nullptr);
    // Deleted through its own class, because deleting through a void* is undefined in C++ and
    // would not run the destructor.
    delete static_cast<HostPrintEngine*>(engine);

    // An element is no object, an object no element; names are case-sensitive.
    EXPECT_EQ(Object("EProcessedData"), nullptr);
    EXPECT_EQ(Object("EDS"), nullptr);
    // Each creator knows only its own kind, and names match exactly: other letter case or a
    // trailing space gives null.
    EXPECT_EQ(Element("HostPrintEngine"), nullptr);
    EXPECT_EQ(Element("eds"), nullptr);
    EXPECT_EQ(Element("EDS "), nullptr);
    EXPECT_EQ(Element("eprocesseddata"), nullptr);
    EXPECT_EQ(Object("hostprintengine"), nullptr);
    EXPECT_EQ(Message("qswath"), nullptr);
    EXPECT_EQ(Message("EDS"), nullptr);
}

TEST(EngineFactories, EveryMessageNameMakesItsClass) {
    const struct {
        const char* name;
        unsigned short type;
    } cases[] = {
        {"QSwath", 8},           {"QStartPage", 2},         {"QStartDoc", 1},
        {"QPrintCommand", 9},    {"QError", 11},            {"QEndPage", 3},
        {"QEndDoc", 4},          {"QDropCounts", 10},       {"QCMYKBinaryRaster", 7},
        {"QCMYKContoneRaster", 6}, {"QRGBContoneRaster", 5}, {"QSwathSize", 13},
    };
    // Each message must exist and report its type code; the name is streamed so a failure says
    // which case broke.
    for (const auto& c : cases) {
        std::unique_ptr<XAVO::QObject> message(Message(c.name));
        ASSERT_TRUE(message) << c.name;
        EXPECT_EQ(message->GetType(), c.type) << c.name;
    }
}

TEST(EngineFactories, TheLibraryLoadsAsThePluginHpec) {
    XAVO::FRAMEWORK framework;
    // The plug-in is found by the configured prefix with "hpec" appended, and AddPlugin must
    // report success.
    std::string name = std::string(VEXA_PATH_ENGINE_PREFIX) + "hpec";
    ASSERT_TRUE(framework.AddPlugin(name.c_str())) << name;
    std::unique_ptr<XAVO::QObject> swath(framework.CreateQObject("QSwath"));
    ASSERT_TRUE(swath);
    EXPECT_EQ(swath->GetType(), 8);
    std::unique_ptr<XAVO::EObject> eds(framework.CreateElement("EDS"));
    EXPECT_TRUE(eds);
    // Names loaded through the framework match exactly too, so "Eds" gives null.
    EXPECT_EQ(framework.CreateElement("Eds"), nullptr);
}
