// The page-start message: every key the engine sets, with its value and
// kind, for one full set of settings and configuration values.
#include <string>

#include "EngineTestFixture.h"

namespace {

// Each test reads back the page-start message from the properties Recorder() keeps for the last
// page start, through Signed for values and Has for presence, after configuring the fixture's
// engine and calling DOZStartPage.
class engine_object_page_message : public EngineFixture {
protected:
    // Settings of a full page; the page then starts.
    void StartFullPage() {
        // Every setter is asserted, so a rejected value stops this helper before the page starts;
        // a failed ASSERT returns only from the helper, and the calling test then goes on with
        // whatever was already set.
        ASSERT_EQ(SetInputResolution(m_Engine, IR_HORIZONTAL, 600), DOZ_SUCCESS);
        ASSERT_EQ(SetInputResolution(m_Engine, IR_VERTICAL, 1200), DOZ_SUCCESS);
        // A negative left margin is set here so that the later check of Recorder().leftMargin
        // shows the over-spray step replaced it with 0 rather than passing -12 through.
        ASSERT_EQ(SetLeftMargin(m_Engine, -12), DOZ_SUCCESS);
        ASSERT_EQ(SetTopMargin(m_Engine, 34), DOZ_SUCCESS);
        ASSERT_EQ(SetPrintableWidth(m_Engine, 4960), DOZ_SUCCESS);
        ASSERT_EQ(SetPrintableHeight(m_Engine, 7000), DOZ_SUCCESS);
        ASSERT_EQ(SetPhysicalWidth(m_Engine, 5100), DOZ_SUCCESS);
        // CT_Kcm in slot 2 together with raw media 14 and quality 5 is what makes
        // Slot2NonDraftBidiAlignment take field index 12 instead of 6.
        ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_CMY, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, CT_Kcm, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetGrayscaleOutput(m_Engine, tagGrayScaleType(2)), DOZ_SUCCESS);
        ASSERT_EQ(SetDOZRasterFormat(m_Engine, RF_RGBCONTONE_RGBRGB), DOZ_SUCCESS);
        ASSERT_EQ(SetHalftoneAlgorithm(m_Engine, HA_SPEED_DIFFUSION), DOZ_SUCCESS);
        // Field index n gets 1000 + n, so each alignment key in the message reads back as the
        // field it came from: 1004 is field 4, 1012 is field 12.
        for (int index = 0; index < DOZ_ALIGNMENT_FIELD_COUNT; ++index) {
            ASSERT_EQ(SetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(index),
                                              1000 + index),
                      DOZ_SUCCESS);
        }
        ASSERT_EQ(SetPageIntent(m_Engine, PI_GRAPHIC), DOZ_SUCCESS);
        // Both forms are checked later: MediaType carries the class 2, RawMediaType keeps 14.
        ASSERT_EQ(SetMediaType(m_Engine, tagDOZMediaType(14)), DOZ_SUCCESS);  // class 2
        // The message must carry PrintQuality 2 for this 5, while GetOutputPrintQuality must still
        // return 5 at the end of the test.
        ASSERT_EQ(SetOutputPrintQuality(m_Engine, tagDOZOutputPrintQualityType(5)), DOZ_SUCCESS);
        ASSERT_EQ(SetColorPreference(m_Engine, CP_NATURAL), DOZ_SUCCESS);
        ASSERT_EQ(SetPaperTray(m_Engine, PT_TRAY2), DOZ_SUCCESS);
        ASSERT_EQ(SetUseBothTrays(m_Engine, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetEdgeDetection(m_Engine, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetQuickPick(m_Engine, 1), DOZ_SUCCESS);
        // Edge-to-edge on is what brings ExpandRasters 1, the four over-spray keys and the margins
        // reset to 0.
        ASSERT_EQ(SetEdgeToEdge(m_Engine, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetPaperCharacteristics(m_Engine, PC_A4), DOZ_SUCCESS);
        ASSERT_EQ(SetImageSharpeningLevel(m_Engine, tagDOZImageSharpeningLevel(7)), DOZ_SUCCESS);
        ASSERT_EQ(SetPageCharacteristics(m_Engine, tagPageCharacteristicsType(3)), DOZ_SUCCESS);
        ASSERT_EQ(SetPrintMaximumResolution(m_Engine, 1), DOZ_SUCCESS);
        // PaperSize is set explicitly because the defaults test shows a paper size never set is
        // left out of the message.
        ASSERT_EQ(SetPaperSize(m_Engine, 26), DOZ_SUCCESS);
        ASSERT_EQ(SetPrinterSerialNumber(m_Engine, "SN0123456789"), DOZ_SUCCESS);
        // The two buffers have different lengths, 3 and 5, so the recorded lengths tell the colour
        // data from the photo data.
        const uint8_t colour[3] = {1, 2, 3};
        const uint8_t photo[5] = {4, 5, 6, 7, 8};
        ASSERT_EQ(SetPrintheadCoCoData(m_Engine, CT_CMY, colour, 3), DOZ_SUCCESS);
        ASSERT_EQ(SetPrintheadCoCoData(m_Engine, CT_Kcm, photo, 5), DOZ_SUCCESS);
        ASSERT_EQ(SetDuplexType(m_Engine, tagDOZDuplexType(2)), DOZ_SUCCESS);
        ASSERT_EQ(SetDuplexDryTimeDelay(m_Engine, tagDOZDuplexDryTimeDelayType(3)), DOZ_SUCCESS);
        ASSERT_EQ(SetColorContent(m_Engine, tagHPEcolorContentType(3)), DOZ_SUCCESS);
        ASSERT_EQ(SetSmartCopy(m_Engine, tagSmartCopyType(9)), DOZ_SUCCESS);
        // The page starts only after every setting, since the message checked below is read from
        // this one call.
        ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    }

    // Tests read this right after a DOZStartPage, so the keys belong to that page.
    const XAVO::PROPERTIES& Page() const { return Recorder().startPage; }

    // A signed value of the message; absent keys fail the test.
    int64_t Signed(const char* key) const {
        long long value = 0;
        // The EXPECT records a missing key without ending the test, so one run reports every
        // absent key of a table.
        EXPECT_TRUE(Page().GetProperty(key, &value, -777LL)) << key << " is missing";
        return value;
    }
    // A key counts as present when its stored length is non-zero; used for keys that must be
    // absent, such as PaperSize or the head-to-head offsets.
    bool Has(const char* key) const { return Page().GetPropertyLength(key) != 0; }
};

// The configuration text is written before Begin, as in every test here that writes one, so the
// engine sees those tuning values when the page starts.
TEST_F(engine_object_page_message, CarriesEverySettingAndConfigurationValue) {
    // Tuning values chosen so that a wrong width shows: 16-bit keys cut to
    // their low 16 bits, signed keys keep their sign, 32-bit keys their low
    // 32 bits.
    WriteConfig(
        "UseAlternateModes=2\nE2EStartPosOffsetAdjust=70000\nLeftMarginAdjust=-4\n"
        "TopMarginAdjust=-5\nTopFormAdjust=-6\nFrontDistAfterInd=7\nFrontDistRev=8\n"
        "RearDistAfterInd=9\nRearDistRev=10\nTopForm=65547\nPrintHeadSet=4294967308\n"
        "Points=13\nCoCoOnOff=0\nCoCoTest=14\nDotCounts=15\nDiluteTest=16\nSaveRgb=17\n"
        "KillPlanes=18\nKillC=19\nKillc=20\nKillM=21\nKillm=22\nKillY=23\nKilly=24\n"
        "Killdc=25\nKilldm=26\nKillK=27\nEdgeToEdge=0\nHeads=0");
    Begin();
    StartFullPage();

    // int64_t holds enum values, negative adjustments and the 32-bit configuration values alike,
    // so every row compares against one type.
    struct {
        const char* key;
        int64_t value;
    } const expected[] = {
        // The setup object's answers.
        {"PrinterFamily", PF_OSTREL}, {"PrinterSubFamily", 14}, {"Compression", 3},
        {"Slot1PrintDirection", PD_DEFAULT}, {"Slot2PrintDirection", PD_BIDI},
        {"Slot1CartridgeFamily", CF_WISTRAM}, {"Slot2CartridgeFamily", CF_DELVARIK},
        {"DualHeadPrinting", 1}, {"PrintMaximumResolution", 1}, {"FadeKEdgeToEdge", 0},
        {"BuildSwaths", 1}, {"SendRGB", 0}, {"Azvane", 1},
        // The configuration.
        {"UseAlternateModes", 2}, {"E2EStartPosOffsetAdjust", 70000 & 0xFFFF},
        {"LeftMarginAdjust", -4}, {"TopMarginAdjust", -5}, {"TopFormAdjust", -6},
        {"FrontDistAfterInd", 7}, {"FrontDistRev", 8}, {"RearDistAfterInd", 9},
        {"RearDistRev", 10}, {"TopForm", 11}, {"PrintHeadSet", 12}, {"Points", 13},
        {"CoCoOnOff", 0}, {"CoCoTest", 14}, {"DotCounts", 15}, {"DiluteTest", 16},
        {"SaveRgb", 17}, {"KillPlanes", 18}, {"KillC", 19}, {"Killc", 20}, {"KillM", 21},
        {"Killm", 22}, {"KillY", 23}, {"Killy", 24}, {"Killdc", 25}, {"Killdm", 26},
        {"KillK", 27},
        // The settings; the quality is the mapped one (5 maps to 2).
        {"PaperCharacteristics", PC_A4}, {"HorizontalInputResolution", 600},
        {"VerticalInputResolution", 1200}, {"PrintQuality", 2}, {"ColorPreference", 2},
        {"DOZRasterFormat", 1}, {"HalftoneAlgorithm", 2}, {"PageIntent", 2},
        {"ImageSharpeningLevel", 7}, {"DuplexType", 2}, {"DuplexDryTimeDelay", 3},
        // Edge-to-edge: expansion and the setup object's over-spray.
        {"ExpandRasters", 1}, {"TopOverSprayPixels", 10}, {"LeftOverSprayPixels", 20},
        {"BottomOverSprayPixels", 30}, {"RightOverSprayPixels", 40},
        {"PrintableWidth", 4960}, {"PrintableHeight", 7000}, {"PhysicalWidth", 5100},
        {"MediaType", 2}, {"RawMediaType", 14}, {"PaperTrayLocation", 3},
        // Slot 2 holds a photo printhead and the page is not plain draft:
        // its non-draft bidirectional value is index 12.
        {"DraftHorizontalAlignment", 1000}, {"NonDraftHorizontalAlignment", 1001},
        {"DraftVerticalAlignment", 1002}, {"NonDraftVerticalAlignment", 1003},
        {"Slot1DraftBidiAlignment", 1004}, {"Slot2DraftBidiAlignment", 1005},
        {"Slot1NonDraftBidiAlignment", 1006}, {"Slot2NonDraftBidiAlignment", 1012},
        {"Slot1SkewValue", 1008}, {"Slot2SkewValue", 1009}, {"Slot1SkewPattern", 1010},
        {"Slot2SkewPattern", 1011}, {"Slot2_NonDraft_Bidi_Near", 1012},
        {"Slot1_Vertical_Bidi", 1013}, {"Slot1_NonDraft_Bidi_Far", 1014},
        {"Slot2_NonDraft_Bidi_Far", 1015}, {"Slot2_Vertical_Bidi", 1016},
        {"Slot1_Cyan_Skew", 1017}, {"Slot2_Cyan_Skew", 1018},
        {"Slot1_Magenta_NonDraft_Bidi", 1019}, {"Slot2_Magenta_NonDraft_Bidi", 1020},
        {"Slot1_Yellow_NonDraft_Bidi", 1021}, {"Slot2_Yellow_NonDraft_Bidi", 1022},
        {"Slot1_Color_Printhead_Height", 1023}, {"Slot2_Color_Printhead_Height", 1024},
        {"Slot1_PhotoK_Skew", 1025}, {"Slot2_PhotoK_Skew", 1026},
        {"Slot1_Cyan_Best_Bidi", 1027}, {"Slot2_Cyan_Best_Bidi", 1028},
        {"Slot1_Magenta_Best_Bidi", 1029}, {"Slot2_Magenta_Best_Bidi", 1030},
        {"Slot1_Yellow_Best_Bidi", 1031}, {"Slot2_Yellow_Best_Bidi", 1032},
        {"Slot1_PhotoK_Best_Bidi", 1033}, {"Slot2_PhotoK_Best_Bidi", 1034},
        {"Slot1_Photo_Cyan_Best_Bidi", 1035}, {"Slot2_Photo_Cyan_Best_Bidi", 1036},
        // Cartridges and the rest.
        {"Slot1CartridgeType", CT_CMY}, {"Slot1UseCartridge", 1},
        {"Slot2CartridgeType", CT_Kcm}, {"Slot2UseCartridge", 1},
        {"UseBothTrays", 1}, {"GrayscaleOutput", 2}, {"EdgeDetection", 1}, {"QuickPick", 1},
        {"EdgeToEdge", 1}, {"SmartCopy", 9}, {"PaperSize", 26},
    };
    // The key is streamed with each failure, so a wrong row names itself; a missing key fails in
    // Signed as well.
    for (const auto& e : expected) {
        EXPECT_EQ(Signed(e.key), e.value) << e.key;
    }
    char serial[32];
    // The value is read into a 32-byte buffer with an empty-string fallback, so a missing serial
    // shows as a string mismatch.
    Page().GetProperty("PrinterSerialNumber", serial, sizeof serial, "");
    EXPECT_STREQ(serial, "SN0123456789");

    // The over-spray call set the margins to 0 before the message read them.
    EXPECT_EQ(Recorder().leftMargin, 0);
    EXPECT_EQ(Recorder().topMargin, 0);
    // The descriptor set, and the calibration data by reference.
    int descriptor = 0;
    // The descriptor is a separate property set kept by the recorder, not a key of the page
    // message itself.
    EXPECT_TRUE(Recorder().startPageDescriptor.GetProperty("CMYKBinaryDescriptor", &descriptor));
    EXPECT_EQ(descriptor, 42);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // Pointer equality with what GetPrintheadCoCoData returns shows the engine handed over its own
    // buffer for each cartridge type, not a copy.
    GetPrintheadCoCoData(m_Engine, CT_CMY, &data, &length);
    EXPECT_EQ(Recorder().colorCoCoData, data);
    EXPECT_EQ(Recorder().colorCoCoDataLength, 3u);
    GetPrintheadCoCoData(m_Engine, CT_Kcm, &data, &length);
    EXPECT_EQ(Recorder().photoCoCoData, data);
    EXPECT_EQ(Recorder().photoCoCoDataLength, 5u);
    // Debug values only with debug settings.
    EXPECT_FALSE(Has("HeadToHeadOffsetK"));
    EXPECT_FALSE(Has("HeadToHeadOffsetKcm"));
    // The requested quality stays what the caller gave.
    tagDOZOutputPrintQualityType quality;
    // Only the message carries the mapped quality; the engine's stored setting must be unchanged.
    GetOutputPrintQuality(m_Engine, &quality);
    EXPECT_EQ(quality, 5);
}

// No WriteConfig here, so every tuning key must fall back to its default.
TEST_F(engine_object_page_message, AConfigurationWithoutTuningValuesSendsTheirDefaults) {
    Begin();
    SetPage();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    // All of these default to 0, including the edge-to-edge and over-spray keys, since SetPage
    // leaves edge-to-edge off.
    const char* const zeros[] = {
        "UseAlternateModes", "E2EStartPosOffsetAdjust", "LeftMarginAdjust", "TopMarginAdjust",
        "TopFormAdjust", "FrontDistAfterInd", "FrontDistRev", "RearDistAfterInd", "RearDistRev",
        "TopForm", "PrintHeadSet", "Points", "CoCoTest", "DotCounts", "DiluteTest", "SaveRgb",
        "KillPlanes", "KillC", "Killc", "KillM", "Killm", "KillY", "Killy", "Killdc", "Killdm",
        "KillK", "EdgeToEdge", "ExpandRasters", "TopOverSprayPixels", "RightOverSprayPixels"};
    for (const char* key : zeros) {
        EXPECT_EQ(Signed(key), 0) << key;
    }
    // CoCoOnOff is the one tuning key whose default is 1 rather than 0.
    EXPECT_EQ(Signed("CoCoOnOff"), 1);
    EXPECT_FALSE(Has("PaperSize")) << "a paper size never set is not sent";
    // Without edge-to-edge the margins stay as they were set (not set here).
    EXPECT_EQ(Recorder().leftMargin, -2147483647);
}

// With UseDebugSettings=1 in the first text, keys from the second text replace some alignment
// values: HorizontalAlignmentValue=5 becomes NonDraftHorizontalAlignment, yet
// DraftHorizontalAlignment=99 has no effect and the engine's 500 stays.
TEST_F(engine_object_page_message, DebugSettingsOverrideAlignmentValuesFromTheirSection) {
    WriteConfig("UseDebugSettings=1",
                "HorizontalAlignmentValue=5\nVerticalAlignmentValue=6\n"
                "Slot1_Cyan_NonDraft_Bidi=7\nSlot2_Cyan_NonDraft_Bidi=8\nSlot1_Cyan_Skew=9\n"
                "Slot2_Yellow_Best_Bidi=10\nSlot2_Color_Printhead_Height=11\n"
                "DraftHorizontalAlignment=99\nHeadToHeadOffsetK=-3\nHeadToHeadOffsetKcm=4");
    Begin();
    // Field index n gets 500 + n, so a key left alone reads as its field, e.g.
    // Slot2_NonDraft_Bidi_Near as 512.
    for (int index = 0; index < DOZ_ALIGNMENT_FIELD_COUNT; ++index) {
        ASSERT_EQ(SetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(index), 500 + index),
                  DOZ_SUCCESS);
    }
    SetPage();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(Signed("NonDraftHorizontalAlignment"), 5);
    EXPECT_EQ(Signed("NonDraftVerticalAlignment"), 6);
    EXPECT_EQ(Signed("Slot1NonDraftBidiAlignment"), 7);
    EXPECT_EQ(Signed("Slot2NonDraftBidiAlignment"), 8);
    EXPECT_EQ(Signed("Slot1_Cyan_Skew"), 9);
    EXPECT_EQ(Signed("Slot2_Yellow_Best_Bidi"), 10);
    EXPECT_EQ(Signed("Slot2_Color_Printhead_Height"), 11);
    // Keys without an override keep the engine's value.
    EXPECT_EQ(Signed("DraftHorizontalAlignment"), 500);
    EXPECT_EQ(Signed("Slot2_NonDraft_Bidi_Near"), 512);
    // The head-to-head offsets are sent only because debug settings are on, unlike the full-page
    // test where they are absent.
    EXPECT_EQ(Signed("HeadToHeadOffsetK"), -3);
    EXPECT_EQ(Signed("HeadToHeadOffsetKcm"), 4);
}

TEST_F(engine_object_page_message, Slot2NonDraftBidiAlignmentFollowsCartridgeMediaAndQuality) {
    // Traced from the table: Kcm with raw media 2 or quality 3 gives index 12; Kcm with raw media
    // 1 and quality 1, or 5 which maps to 2, gives 7; a K or no cartridge gives 7 even with media
    // 2 or quality 3.
    struct {
        tagDOZCartridgeType slot2;
        int rawMedia;
        int quality;
        int64_t expected;  // 1000 + index
    } const cases[] = {
        {CT_Kcm, 2, 1, 1012}, {CT_Kcm, 1, 3, 1012}, {CT_Kcm, 1, 1, 1007},
        {CT_Kcm, 1, 5, 1007},  // 5 maps to 2
        {CT_K, 2, 3, 1007},   {CT_NONE, 1, 3, 1007},
    };
    Begin();
    for (int index = 0; index < DOZ_ALIGNMENT_FIELD_COUNT; ++index) {
        ASSERT_EQ(SetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(index), 1000 + index),
                  DOZ_SUCCESS);
    }
    SetPage();
    // One engine serves all cases, so each case changes the cartridge, media and quality before
    // its own page and ends that page at the bottom of the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, c.slot2, 1), DOZ_SUCCESS);
        ASSERT_EQ(SetMediaType(m_Engine, tagDOZMediaType(c.rawMedia)), DOZ_SUCCESS);
        ASSERT_EQ(SetOutputPrintQuality(m_Engine, tagDOZOutputPrintQualityType(c.quality)),
                  DOZ_SUCCESS);
        ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
        EXPECT_EQ(Signed("Slot2NonDraftBidiAlignment"), c.expected);
        // Ending the page here lets the next case start a new page on the same document.
        ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    }
}

// Slot 1 holds a colour head and slot 2 a black one, so only slot 2 should be marked unused on
// media class 10.
TEST_F(engine_object_page_message, MediaClassTenSendsBlackAndPhotoPrintheadsAsUnused) {
    Begin();
    SetPage();
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_CMY, 1), DOZ_SUCCESS);
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, CT_K, 1), DOZ_SUCCESS);
    ASSERT_EQ(SetMediaType(m_Engine, tagDOZMediaType(10)), DOZ_SUCCESS);
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(Signed("Slot1UseCartridge"), 1);
    // The slot-2 black head is still installed with use 1, but the message reports it unused for
    // this media.
    EXPECT_EQ(Signed("Slot2UseCartridge"), 0);
    EXPECT_EQ(Signed("MediaType"), 10);
}

TEST_F(engine_object_page_message, WithoutEdgeToEdgeNothingIsExpandedAndMarginsStay) {
    Begin();
    SetPage();
    ASSERT_EQ(SetLeftMargin(m_Engine, 15), DOZ_SUCCESS);
    ASSERT_EQ(SetTopMargin(m_Engine, -9), DOZ_SUCCESS);
    // With edge-to-edge off, the margins set above must reach the recorder unchanged: 15 and -9.
    ASSERT_EQ(SetEdgeToEdge(m_Engine, 0), DOZ_SUCCESS);
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(Signed("ExpandRasters"), 0);
    EXPECT_EQ(Signed("LeftOverSprayPixels"), 0);
    EXPECT_EQ(Recorder().leftMargin, 15);
    EXPECT_EQ(Recorder().topMargin, -9);
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // Edge-to-edge on, but the setup object does not expand: no over-spray.
    Recorder().expandEdgeToEdgeRasters = 0;
    ASSERT_EQ(SetEdgeToEdge(m_Engine, 1), DOZ_SUCCESS);
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(Signed("ExpandRasters"), 0);
    EXPECT_EQ(Signed("TopOverSprayPixels"), 0);
    // No over-spray means the margin reset is skipped too, so the 15 set before the first page is
    // still what the recorder sees.
    EXPECT_EQ(Recorder().leftMargin, 15);
}

}  // namespace
