// The page's print mode (binary CMYK descriptor) from cartridges, quality,
// media and sub-family, by table rows.
#include <gtest/gtest.h>

#include "SetupFixture.h"

namespace {

// One table row: the printer id, each slot's cartridge type and use flag, quality and media as raw
// enum values, then the expected descriptor, Slot1Type, Slot2Type and Slot2NumPasses. The trailing
// fields have defaults, so a row that lists extra values fills them in declaration order. The
// envelope row ends 1, 1, 2, 3, which sets pageChars 1, gray 1, colourContent 2 and paperChars 3.
struct Row {
    const char* what;
    uint32_t printerId;
    tagDOZCartridgeType slot1, slot2;
    uint32_t use1, use2;
    int quality, media;
    int descriptor;       // expected
    int slot1Type, slot2Type, slot2Passes;
    int pageChars = 1, gray = 1, colourContent = 2, paperChars = 1, rasterFormat = 1, intent = 2;
};

// Apply writes a row into the fixture's printer and job, verifies the printer settings and then
// builds the descriptor. Descriptor() and DescriptorKey() read that descriptor afterwards, so each
// row must be applied before its checks.
class DescriptorRows : public SetupFixture {
protected:
    void Apply(const Row& r) {
        printer.m_b4PrinterID = r.printerId;
        printer.m_Cartridge.m_aeCartridgeType[0] = r.slot1;
        printer.m_Cartridge.m_aeCartridgeType[1] = r.slot2;
        printer.m_Cartridge.m_afUseCartridge[0] = r.use1;
        printer.m_Cartridge.m_afUseCartridge[1] = r.use2;
        // Only the mapped quality is set here, not the requested one, and the job settings are
        // never verified on this path.
        job.m_eMappedPrintQuality = tagDOZOutputPrintQualityType(r.quality);
        printer.m_Media.m_eMediaType = tagDOZMediaType(r.media);
        job.m_ePageCharacteristics = tagPageCharacteristicsType(r.pageChars);
        job.m_eGrayscaleOutput = tagGrayScaleType(r.gray);
        job.m_eColorContent = tagHPEcolorContentType(r.colourContent);
        printer.m_Media.m_ePaperCharacteristics = tagDOZPaperCharacteristicsType(r.paperChars);
        job.m_eRasterFormat = tagDOZRasterFormatType(r.rasterFormat);
        job.m_ePageIntent = tagDOZPageIntentType(r.intent);
        // A failing ASSERT in a void helper returns from Apply only. GenerateBinaryCMYKDescriptor
        // is then skipped, while the calling loop still goes on to its checks.
        ASSERT_EQ(pss.VerifyPrinterSettings(), 0u) << r.what;
        pss.GenerateBinaryCMYKDescriptor();
    }
};

// These are the printer ids the rows pick from. The same cartridges, quality and media give
// different modes by id: colour at q4 on glossy expects 119, 80 and 81 for G1, G2 and G3, and
// colour at q1 on plain expects 6 for G1 but 3 for DRAFT.
const uint32_t G1 = 0x50, G2 = 0xE0, G3 = 0x200, DRAFT = 0x290;
// These are short aliases so each row fits on one line; they serve both as the cartridge inputs
// and as the expected slot types.
const auto CMY = CT_CMY, K = CT_K, KCM = CT_Kcm, NONE = CT_NONE;

// Every row reuses one fixture, and Apply overwrites all the fields a row controls each time. The
// rows under "No mode" expect descriptor 1, slot types 1 and 1, and 0 passes, the same values the
// defaults test below reads when no mode is found.
TEST_F(DescriptorRows, ModeByCartridgesQualityMediaAndGroup) {
    const Row rows[] = {
        // Colour alone, best quality on glossy media, by group.
        {"colour q4 glossy G1", G1, CMY, NONE, 1, 0, 4, 3, 119, CMY, NONE, 0},
        {"colour q4 glossy G2", G2, CMY, NONE, 1, 0, 4, 3, 80, CMY, NONE, 0},
        {"colour q4 glossy G3", G3, CMY, NONE, 1, 0, 4, 3, 81, CMY, NONE, 0},
        {"colour q1 plain", G1, CMY, NONE, 1, 0, 1, 1, 6, CMY, NONE, 0},
        {"colour q1 plain draft", DRAFT, CMY, NONE, 1, 0, 1, 1, 3, CMY, NONE, 0},
        {"colour q2 plain", G1, CMY, NONE, 1, 0, 2, 1, 130, CMY, NONE, 0},
        {"colour q3 coated G2", G2, CMY, NONE, 1, 0, 3, 2, 93, CMY, NONE, 0},
        // Black alone.
        {"black q1 plain", G1, NONE, K, 0, 1, 1, 1, 122, NONE, K, 1},
        {"black q2 plain", G1, NONE, K, 0, 1, 2, 1, 123, NONE, K, 2},
        {"black q4 glossy", G1, NONE, K, 0, 1, 4, 3, 79, NONE, K, 16},
        {"black q3 coated", G1, NONE, K, 0, 1, 3, 2, 124, NONE, K, 8},
        // Colour and photo.
        {"photo q1 plain", G1, CMY, KCM, 1, 1, 1, 1, 104, CMY, KCM, 1},
        {"photo q2 glossy G1", G1, CMY, KCM, 1, 1, 2, 3, 118, CMY, KCM, 16},
        {"photo q2 glossy G2", G2, CMY, KCM, 1, 1, 2, 3, 100, CMY, KCM, 8},
        {"photo q2 glossy G3", G3, CMY, KCM, 1, 1, 2, 3, 69, CMY, KCM, 8},
        {"photo q4 glossy G2", G2, CMY, KCM, 1, 1, 4, 3, 85, CMY, KCM, 16},
        {"photo q3 coated G1", G1, CMY, KCM, 1, 1, 3, 2, 121, CMY, KCM, 8},
        // Colour and black.
        {"colour+black q2 plain", G1, CMY, K, 1, 1, 2, 1, 127, CMY, K, 1},
        {"colour+black q1 plain", G1, CMY, K, 1, 1, 1, 1, 126, CMY, K, 1},
        {"colour+black q1 plain draft", DRAFT, CMY, K, 1, 1, 1, 1, 4, CMY, K, 1},
        {"colour+black q3 plain", G1, CMY, K, 1, 1, 3, 1, 128, CMY, K, 2},
        {"colour+black q3 coated G2", G2, CMY, K, 1, 1, 3, 2, 125, CMY, K, 8},
        {"colour+black q3 coated G1", G1, CMY, K, 1, 1, 3, 2, 66, CMY, K, 8},
        {"colour+black q2 iron-on keeps K, 0 passes", G1, CMY, K, 1, 1, 2, 5, 49, CMY, K, 0},
        {"colour+black q4 glossy G2", G2, CMY, K, 1, 1, 4, 3, 80, CMY, K, 0},
        {"colour+black q1 iron-on draft", DRAFT, CMY, K, 1, 1, 1, 5, 3, CMY, K, 0},
        // Reductions and normalisation.
        {"colour content 1 on plain: black only", G1, CMY, K, 1, 1, 2, 1, 123, NONE, K, 2, 1, 1, 1},
        {"envelope: colour only", G1, CMY, K, 1, 1, 2, 1, 130, CMY, NONE, 0, 1, 1, 2, 3},
        {"page characteristics 2: black only", G1, CMY, K, 1, 1, 2, 2, 48, NONE, K, 4, 2},
        {"grey output 3: black only", G1, CMY, K, 1, 1, 3, 1, 48, NONE, K, 4, 1, 3},
        {"page characteristics 3, q1: black only", G1, CMY, K, 1, 1, 1, 2, 122, NONE, K, 1, 3},
        {"page characteristics 3 on glossy stays", G1, CMY, K, 1, 1, 2, 3, 81, CMY, K, 0, 3, 2},
        {"slot 2 not used: colour only", G1, CMY, K, 1, 0, 2, 1, 130, CMY, NONE, 0},
        {"empty slot 1 in use takes colour", G1, NONE, K, 1, 1, 2, 2, 50, CMY, K, 4},
        // Photo intent on transparencies.
        {"transparency q2 photo intent", G1, CMY, K, 1, 1, 2, 4, 49, CMY, K, 0, 1, 1, 2, 1, 1, 1},
        {"transparency q2 photo intent, format 4", G1, CMY, K, 1, 1, 2, 4, 50, CMY, K, 4, 1, 1, 2, 1, 4, 1},
        {"transparency q2 graphic", G1, CMY, K, 1, 1, 2, 4, 50, CMY, K, 4},
        // No mode.
        {"quality 5", G1, CMY, K, 1, 1, 5, 1, 1, 1, 1, 0},
        {"media 7", G1, CMY, K, 1, 1, 2, 7, 1, 1, 1, 0},
        {"photo without colour", G1, NONE, KCM, 0, 1, 2, 1, 1, 1, 1, 0},
    };
    for (const Row& r : rows) {
        Apply(r);
        EXPECT_EQ(Descriptor(), r.descriptor) << r.what;
        EXPECT_EQ(DescriptorKey("Slot1Type"), r.slot1Type) << r.what;
        EXPECT_EQ(DescriptorKey("Slot2Type"), r.slot2Type) << r.what;
        EXPECT_EQ(DescriptorKey("Slot2NumPasses"), r.slot2Passes) << r.what;
        // Fade-K exactly for modes that print with slot 2.
        uint32_t fadeK = 9;
        pss.GetFadeKEdgeToEdgeOption(&fadeK);
        // The expected fade-K value is 1 exactly when the mode gives slot 2 at least one plane.
        // The black-only rows give 1, and colour alone gives 0.
        EXPECT_EQ(fadeK, DescriptorKey("Slot2NumberOfPlanes") > 0 ? 1u : 0u) << r.what;
    }
}

// values[i] and rows[i] go together: row i must produce values[i].descriptor. Each s1 and s2 array
// follows the order of keys. For mode 122 (black alone, q1, plain), slot 2 prints 300x1200 from
// 300x600 input with 1 pass and 1 plane, while slot 1 has 0 passes and 0 planes.
TEST_F(DescriptorRows, ModeValuesCarryTheResolutions) {
    struct Values {
        int descriptor;
        int fileType, planes;
        int s1[6];  // H, V, H input, V input, passes, planes
        int s2[6];
    };
    const Values values[] = {
        {122, 10, 1, {300, 1200, 300, 600, 0, 0}, {300, 1200, 300, 600, 1, 1}},
        {127, 12, 4, {1200, 1200, 1200, 1200, 2, 3}, {600, 1200, 600, 1200, 1, 1}},
        {79, 10, 1, {4800, 1200, 1200, 1200, 0, 0}, {4800, 1200, 1200, 1200, 16, 1}},
        {104, 15, 6, {300, 600, 300, 600, 1, 3}, {300, 600, 300, 600, 1, 3}},
    };
    const Row rows[] = {
        {"122", G1, NONE, K, 0, 1, 1, 1, 122, NONE, K, 1},
        {"127", G1, CMY, K, 1, 1, 2, 1, 127, CMY, K, 1},
        {"79", G1, NONE, K, 0, 1, 4, 3, 79, NONE, K, 16},
        {"104", G1, CMY, KCM, 1, 1, 1, 1, 104, CMY, KCM, 1},
    };
    // Each suffix is joined to "Slot1" or "Slot2" to form a key such as "Slot2NumPasses".
    const char* const keys[6] = {"HorizontalRes", "VerticalRes", "HorizontalInputRes",
                                 "VerticalInputRes", "NumPasses", "NumberOfPlanes"};
    for (size_t i = 0; i < 4; ++i) {
        Apply(rows[i]);
        const Values& v = values[i];
        // The test stops here if the row yields a different mode, since the listed resolutions
        // would then belong to another descriptor.
        ASSERT_EQ(Descriptor(), v.descriptor);
        EXPECT_EQ(DescriptorKey("FileType"), v.fileType) << v.descriptor;
        EXPECT_EQ(DescriptorKey("NumberOfPlanes"), v.planes) << v.descriptor;
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(DescriptorKey((std::string("Slot1") + keys[k]).c_str()), v.s1[k]) << v.descriptor << keys[k];
            EXPECT_EQ(DescriptorKey((std::string("Slot2") + keys[k]).c_str()), v.s2[k]) << v.descriptor << keys[k];
        }
    }
}

// The fixture's other settings are left as they are, and only both quality fields are set to 5.
// The descriptor keeps its defaults: descriptor 1, FileType 10, Slot1Type 1 and a slot-1
// horizontal resolution of 0.
TEST_F(DescriptorRows, NoModeLeavesTheDefaultsAndFailsThePage) {
    job.m_eRequestedPrintQuality = tagDOZOutputPrintQualityType(5);
    job.m_eMappedPrintQuality = tagDOZOutputPrintQualityType(5);
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    // Quality 5 passes the job checks (no resolution rule) but has no mode.
    EXPECT_EQ(pss.VerifyJobSettings(), 1u);
    EXPECT_EQ(Descriptor(), 1);
    EXPECT_EQ(DescriptorKey("FileType"), 10);
    EXPECT_EQ(DescriptorKey("Slot1Type"), 1);
    EXPECT_EQ(DescriptorKey("Slot1HorizontalRes"), 0);
}

// This checks the dual-printing option per printer id after verifying and generating the
// descriptor. For example, 0x50 and 0xC0 expect 0, while 0x70 and 0xE0 expect 1.
TEST_F(DescriptorRows, DualPrintingBySubFamily) {
    const struct { uint32_t id; uint32_t dual; } rows[] = {
        {0x50, 0}, {0x60, 0}, {0x70, 1}, {0xB0, 1}, {0xC0, 0}, {0xE0, 1}, {0x220, 1}, {0x290, 1}};
    for (const auto& r : rows) {
        printer.m_b4PrinterID = r.id;
        ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
        pss.GenerateBinaryCMYKDescriptor();
        // The sentinel 9 is preset for the same reason as fadeK, so a getter that writes nothing
        // cannot pass.
        uint32_t dual = 9;
        pss.GetDualPrintingOption(&dual);
        EXPECT_EQ(dual, r.dual) << std::hex << r.id;
    }
}

}  // namespace
