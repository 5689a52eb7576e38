// The head family's factories, asked through the framework that loaded the
// plug-in: exact names, null for everything else.
#include <gtest/gtest.h>

#include <memory>

#include "BrevandDotManagement.h"
#include "BrevandMovement.h"
#include "EDotManagement.h"
#include "HalftoneFactories.h"
#include "HeadModels.h"
#include "XAVO.h"

namespace {

// Built on the first call from a lambda that loads the heads plug-in. It is never deleted, so
// every test shares this one framework and the plug-in is added only once.
XAVO::FRAMEWORK& Framework() {
    static XAVO::FRAMEWORK* framework = [] {
        auto* f = new XAVO::FRAMEWORK;
        f->AddPlugin(HEADS_PLUGIN_PATH);
        return f;
    }();
    return *framework;
}

}  // namespace

TEST(HeadFamilyFactories, PrintheadModelsByName) {
    // One AddPlugin call gives exactly one plug-in, so a second load would show up here.
    ASSERT_EQ(Framework().GetPluginCount(), 1);
    struct {
        const char* name;
        tagDOZCartridgeType type;
        tagDOZCartridgeLocationType slot;
    } rows[] = {
        {"BrevandColorPrinthead", CT_CMY, CL_SLOT1},
        {"BrevandPhotoPrinthead", CT_Kcm, CL_SLOT2},
        {"BrevandMonoPrinthead", CT_K, CL_SLOT2},
    };
    for (const auto& row : rows) {
        // CreateObject returns void*, so the cast relies on these names giving printheads;
        // unique_ptr deletes each head at the end of its pass.
        std::unique_ptr<Printhead> head(static_cast<Printhead*>(Framework().CreateObject(row.name)));
        ASSERT_NE(head, nullptr) << row.name;
        EXPECT_EQ(head->GetHeadType(), row.type) << row.name;
        EXPECT_EQ(head->GetSlotType(), row.slot) << row.name;
        // Printhead names are served as objects only, so asking for them as elements must give
        // null.
        EXPECT_EQ(Framework().CreateElement(row.name), nullptr) << row.name;
    }
    std::unique_ptr<Printhead> photo(static_cast<Printhead*>(Framework().CreateObject("BrevandPhotoPrinthead")));
    // Type and slot alone could match another model, so dynamic_cast checks that the photo name
    // builds the photo subclass.
    EXPECT_NE(dynamic_cast<BrevandPhotoPrinthead*>(photo.get()), nullptr);
}

TEST(HeadFamilyFactories, MovementAndDotManagementByName) {
    std::unique_ptr<Movement> movement(static_cast<Movement*>(Framework().CreateObject("BrevandMovement")));
    EXPECT_NE(dynamic_cast<BrevandMovement*>(movement.get()), nullptr);

    std::unique_ptr<DmBase> model(static_cast<DmBase*>(Framework().CreateObject("BrevandDotManagement")));
    EXPECT_NE(dynamic_cast<BrevandDotManagement*>(model.get()), nullptr);

    std::unique_ptr<XAVO::EObject> element(Framework().CreateElement("EDotManagement"));
    EXPECT_NE(dynamic_cast<EDotManagement*>(element.get()), nullptr);
    // The element must be tied to the framework that created it, not to another one.
    EXPECT_EQ(element->GetFramework(), &Framework());

    // Each name is served by its own operation only.
    EXPECT_EQ(Framework().CreateObject("EDotManagement"), nullptr);
    EXPECT_EQ(Framework().CreateElement("BrevandDotManagement"), nullptr);
    EXPECT_EQ(Framework().CreateElement("BrevandMovement"), nullptr);
}

TEST(HeadFamilyFactories, OtherNamesGiveNull) {
    // Each name differs from a served one by case, a trailing space, being a prefix or longer, or
    // being empty, so only exact matches succeed.
    for (const char* name : {"brevandmovement", "BrevandMovement ", "BrevandColorPrintHead", "Brevand",
                             "BrevandMonoPrintheadX", "edotmanagement", ""}) {
        EXPECT_EQ(Framework().CreateObject(name), nullptr) << name;
        EXPECT_EQ(Framework().CreateElement(name), nullptr) << name;
    }
    // The library factories themselves with no name at all.
    FACTORY::BrevandHeadFactory heads;
    FACTORY::MovementBrevandFactory movement;
    FACTORY::DotManagementBrevandFactory dots;
    EXPECT_EQ(heads.CreateObject(nullptr), nullptr);
    EXPECT_EQ(movement.CreateObject(nullptr), nullptr);
    EXPECT_EQ(dots.CreateObject(nullptr), nullptr);
    EXPECT_EQ(dots.CreateElement(nullptr), nullptr);
    EXPECT_EQ(movement.CreateElement(nullptr), nullptr);
}
