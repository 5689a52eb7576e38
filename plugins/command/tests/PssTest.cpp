// The setup object: plug-in factory, names, printer ids, checks of the
// printer and job settings, over-sprays and the default pipeline.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "PrintModeInfo.h"
#include "PrinterCommand.h"
#include "SendCommand.h"
#include "SetupFixture.h"

namespace {

// Each object made through the framework is deleted as the type it was asked for, since
// CreateObject hands back a bare void pointer. Names must match exactly: the lower-case "pss" gets
// null, and an object name asked for as an element or a QObject gets null too.
TEST(CommandPlugin, FactoryServesItsNamesOnly) {
    // Through the plug-in's own GetFactory, as the framework loads it.
    XAVO::FRAMEWORK framework;
    ASSERT_TRUE(framework.AddPlugin(COMMAND_PLUGIN_PATH));
    void* p = framework.CreateObject("PSS");
    ASSERT_NE(p, nullptr);
    delete static_cast<PSSBase*>(p);
    p = framework.CreateObject("OstrelPMI");
    ASSERT_NE(p, nullptr);
    delete static_cast<PrintModeInfo*>(p);
    p = framework.CreateObject("TolvanePrinterCommand");
    ASSERT_NE(p, nullptr);
    delete static_cast<PrinterCommand*>(p);
    p = framework.CreateObject("SendCommand");
    ASSERT_NE(p, nullptr);
    delete static_cast<SendCommand*>(p);
    // Elements come from CreateElement as a typed EObject, so this one is deleted without a cast.
    XAVO::EObject* e = framework.CreateElement("EPrintCommandGenerator");
    ASSERT_NE(e, nullptr);
    delete e;
    EXPECT_EQ(framework.CreateObject("BrevandCoCo"), nullptr);
    EXPECT_EQ(framework.CreateObject("pss"), nullptr);
    EXPECT_EQ(framework.CreateElement("PSS"), nullptr);
    EXPECT_EQ(framework.CreateQObject("PSS"), nullptr);
    // A null name also yields null.
    EXPECT_EQ(framework.CreateObject(nullptr), nullptr);
}

using PssFixture = SetupFixture;

// Each Get...ClassName call copies a fixed name into the caller's buffer and returns 0. A short
// buffer gets the name cut to size - 1 characters plus the terminator. A null buffer or a zero
// size returns 1.
TEST_F(PssFixture, ClassNamesAreCutToTheBuffer) {
    char buffer[550];
    EXPECT_EQ(pss.GetMovementManagerClassName(buffer, 550), 0u);
    EXPECT_STREQ(buffer, "BrevandMovement");
    pss.GetPrintModeInfoClassName(buffer, 550);
    EXPECT_STREQ(buffer, "OstrelPMI");
    pss.GetPrinterCommandClassName(buffer, 550);
    EXPECT_STREQ(buffer, "TolvanePrinterCommand");
    pss.GetDotManagementClassName(buffer, 550);
    EXPECT_STREQ(buffer, "BrevandDotManagement");
    pss.GetCoCoClassName(buffer, 550);
    EXPECT_STREQ(buffer, "BrevandCoCo");
    // The buffer starts filled with x's, so the result shows where the terminator lands. With size
    // 5, only the four characters "Brev" fit before it.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(pss.GetCoCoClassName(small, 5), 0u);
    EXPECT_STREQ(small, "Brev");
    EXPECT_EQ(pss.GetCoCoClassName(nullptr, 5), 1u);
    EXPECT_EQ(pss.GetCoCoClassName(small, 0), 1u);
}

// Each of the 24 listed models must validate and report its own sub-family. The table's ids keep
// id >> 4 == sub-family, so 0x50 gives 5.
TEST_F(PssFixture, PrinterIdsAndSubFamilies) {
    ASSERT_EQ(kOstrelPrinterModelCount, 24u);
    for (unsigned i = 0; i < kOstrelPrinterModelCount; ++i) {
        const PrinterModel& m = kOstrelPrinterModels[i];
        EXPECT_EQ(pss.ValidatePrinterID(m.b4PrinterId), 0u);
        // GetPrinterSubFamily reads the id from the printer record attached in SetUp, not from an
        // argument, so the record is rewritten for each model.
        printer.m_b4PrinterID = m.b4PrinterId;
        tagPrinterSubFamily sf = PSF_NOT_SET;
        EXPECT_EQ(pss.GetPrinterSubFamily(&sf), 0u);
        EXPECT_EQ(uint32_t(sf), m.b4SubFamily);
        EXPECT_EQ(m.b4PrinterId >> 4, m.b4SubFamily);  // id = sub-family x 0x10 + variant
    }
    // Zero, the all-ones id, and ids that fall between listed models are refused with status 49 by
    // both calls. 0x52 has the same sub-family as the fixture's 0x50, so the variant nibble counts
    // as well.
    for (uint32_t id : {0u, 0x52u, 0xD0u, 0x2A0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(pss.ValidatePrinterID(id), 49u) << id;
        printer.m_b4PrinterID = id;
        // sf is left unset on purpose; only the status is checked here.
        tagPrinterSubFamily sf;
        EXPECT_EQ(pss.GetPrinterSubFamily(&sf), 49u);
    }
    EXPECT_EQ(pss.GetPrinterSubFamily(nullptr), 1u);
    // By the id rule above, the draft model's 0x290 sits in sub-family 0x29.
    EXPECT_EQ(kOstrelDraftModelId, 0x290u);
}

// These values do not depend on the job. They are the family, compression type 3, the print
// direction for slot 2 and cartridge family 6 for slot 1. Locations 2 and 5 are out of range and
// give 12, and a null out-pointer gives 1.
TEST_F(PssFixture, FixedValues) {
    tagPrinterFamily family;
    EXPECT_EQ(pss.GetPrinterFamily(&family), 0u);
    EXPECT_EQ(family, PF_OSTREL);
    tagDOZCompressionType compression;
    pss.GetCompressionType(&compression);
    EXPECT_EQ(int(compression), 3);
    tagPrintDirection direction;
    EXPECT_EQ(pss.GetPrintDirection(CL_SLOT2, &direction), 0u);
    EXPECT_EQ(direction, PD_DEFAULT);
    EXPECT_EQ(pss.GetPrintDirection(tagDOZCartridgeLocationType(2), &direction), 12u);
    tagCartridgeFamily cf;
    EXPECT_EQ(pss.GetCartridgeFamily(CL_SLOT1, &cf), 0u);
    EXPECT_EQ(int(cf), 6);
    EXPECT_EQ(pss.GetCartridgeFamily(tagDOZCartridgeLocationType(5), &cf), 12u);
    EXPECT_EQ(pss.GetAzvane(nullptr), 1u);
}

// Each row sets a requested quality and a stale mapped one, then reads the mapped result.
// Requested 5 becomes 2, 1 stays 1 and 4 stays 4. Requested 0 and 7 still return 0 and leave the
// mapped value at 3.
TEST_F(PssFixture, RequestedQualityMapping) {
    const struct { int requested, before, after; } rows[] = {
        {5, 0, 2}, {1, 0, 1}, {4, 2, 4}, {0, 3, 3}, {7, 3, 3}};
    for (const auto& r : rows) {
        job.m_eRequestedPrintQuality = tagDOZOutputPrintQualityType(r.requested);
        job.m_eMappedPrintQuality = tagDOZOutputPrintQualityType(r.before);
        EXPECT_EQ(pss.MapRequestedPrintQuality(), 0u);
        EXPECT_EQ(int(job.m_eMappedPrintQuality), r.after) << r.requested;
    }
    // A PSS with no printer or job attached returns 1 from the mapping and from both verify calls.
    // So SetPrinter and SetPrintJob must come before any of them.
    PSS bare;
    EXPECT_EQ(bare.MapRequestedPrintQuality(), 1u);
    EXPECT_EQ(bare.VerifyPrinterSettings(), 1u);
    EXPECT_EQ(bare.VerifyJobSettings(), 1u);
}

// Each case starts from the fixture's passing records, changes one thing, and expects one status
// from VerifyPrinterSettings. The margin rows show a limit that depends on media: a top margin of
// 450 passes and 451 gives 17 on plain paper, while 900 passes on glossy. The cartridge rows need
// colour in slot 1, black in slot 2, and at least one present and used. Black alone in slot 2
// passes only while it is used.
TEST_F(PssFixture, PrinterSettingsChecks) {
    struct Case {
        const char* what;
        // The captureless lambdas below convert to this plain function pointer.
        void (*change)(Printer&, PrintJob&);
        uint32_t result;
    } cases[] = {
        {"valid", [](Printer&, PrintJob&) {}, 0},
        {"media 19", [](Printer& p, PrintJob&) { p.m_Media.m_eMediaType = tagDOZMediaType(19); }, 23},
        {"tray 1", [](Printer& p, PrintJob&) { p.m_Media.m_ePaperTray = PT_MANUAL; }, 24},
        {"quality 0", [](Printer&, PrintJob& j) { j.m_eMappedPrintQuality = PQ_NOT_SET; }, 1},
        {"paper characteristics 21", [](Printer& p, PrintJob&) { p.m_Media.m_ePaperCharacteristics = PC_ENDOF; }, 23},
        {"no horizontal resolution", [](Printer&, PrintJob& j) { j.m_b4HorizontalInputResolution = JOB_VALUE_NOT_SET; }, 14},
        {"no vertical resolution", [](Printer&, PrintJob& j) { j.m_b4VerticalInputResolution = JOB_VALUE_NOT_SET; }, 15},
        {"top 450 at 600 dpi", [](Printer& p, PrintJob&) { p.m_Media.m_sb4TopMargin = 450; }, 0},
        {"top 451 at 600 dpi", [](Printer& p, PrintJob&) { p.m_Media.m_sb4TopMargin = 451; }, 17},
        {"top -61", [](Printer& p, PrintJob&) { p.m_Media.m_sb4TopMargin = -61; }, 17},
        {"top 900 glossy normal", [](Printer& p, PrintJob&) { p.m_Media.m_sb4TopMargin = 900; p.m_Media.m_eMediaType = MT_GLOSSY; }, 0},
        {"left 5161", [](Printer& p, PrintJob&) { p.m_Media.m_sb4LeftMargin = 5161; }, 16},
        {"width 5221", [](Printer& p, PrintJob&) { p.m_Media.m_b4PrintableWidth = 5221; }, 18},
        {"height 10201", [](Printer& p, PrintJob&) { p.m_Media.m_b4PrintableHeight = 10201; }, 19},
        {"physical width 5221", [](Printer& p, PrintJob&) { p.m_Media.m_b4PhysicalWidth = 5221; }, 20},
        {"black in slot 1", [](Printer& p, PrintJob&) { p.m_Cartridge.m_aeCartridgeType[0] = CT_K; }, 29},
        {"colour in slot 2", [](Printer& p, PrintJob&) { p.m_Cartridge.m_aeCartridgeType[1] = CT_CMY; }, 29},
        {"both slots empty", [](Printer& p, PrintJob&) {
             p.m_Cartridge.m_aeCartridgeType[0] = CT_NONE;
             p.m_Cartridge.m_aeCartridgeType[1] = CT_NONE; }, 29},
        {"neither used", [](Printer& p, PrintJob&) {
             p.m_Cartridge.m_afUseCartridge[0] = 0;
             p.m_Cartridge.m_afUseCartridge[1] = 0; }, 29},
        {"black alone in slot 2, used", [](Printer& p, PrintJob&) {
             p.m_Cartridge.m_aeCartridgeType[0] = CT_NONE;
             p.m_Cartridge.m_afUseCartridge[0] = 0; }, 0},
        {"black alone in slot 2, not used", [](Printer& p, PrintJob&) {
             p.m_Cartridge.m_aeCartridgeType[0] = CT_NONE;
             p.m_Cartridge.m_afUseCartridge[1] = 0; }, 29},
        {"colour not used, black there", [](Printer& p, PrintJob&) { p.m_Cartridge.m_afUseCartridge[0] = 0; }, 0},
    };
    for (const Case& c : cases) {
        // Calling SetUp again undoes the previous case's change before the next one is applied, so
        // the statuses do not mix.
        SetUp();
        c.change(printer, job);
        EXPECT_EQ(pss.VerifyPrinterSettings(), c.result) << c.what;
    }
}

// VerifyJobSettings both adjusts the records and checks them. Each block first asserts that
// VerifyPrinterSettings passes, then resets with SetUp before the next block.
TEST_F(PssFixture, JobSettingsAdjustAndCheck) {
    // Banner paper drops the printable height and refuses edge to edge.
    printer.m_Media.m_ePaperCharacteristics = PC_BANNER;
    job.m_fEdgeToEdge = 1;
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    // The printable height is already zeroed when the call returns its failing status.
    EXPECT_EQ(pss.VerifyJobSettings(), 45u);
    EXPECT_EQ(printer.m_Media.m_b4PrintableHeight, 0u);

    // An envelope prints on plain media.
    SetUp();
    printer.m_Media.m_ePaperCharacteristics = PC_ENVELOPE;
    printer.m_Media.m_eMediaType = MT_COATED;
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    EXPECT_EQ(pss.VerifyJobSettings(), 0u);
    EXPECT_EQ(printer.m_Media.m_eMediaType, MT_PLAIN);
    // Both the media type and the raw media type are rewritten.
    EXPECT_EQ(printer.m_Media.m_eRawMediaType, MT_PLAIN);

    // The resolutions are checked against the media the envelope left: glossy
    // asked for on an envelope prints on plain, where normal quality needs
    // 600 dpi.
    SetUp();
    printer.m_Media.m_ePaperCharacteristics = PC_ENVELOPE;
    printer.m_Media.m_eMediaType = MT_GLOSSY;
    job.m_eRasterFormat = tagDOZRasterFormatType(1);
    job.m_b4HorizontalInputResolution = 300;
    job.m_b4VerticalInputResolution = 300;
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    // 300 x 300 with raster format 1 fails on the vertical resolution with status 15. This matches
    // the plain-media rows of the resolution table.
    EXPECT_EQ(pss.VerifyJobSettings(), 15u);

    // Media 10: glossy, colour cartridge alone, no edge to edge.
    SetUp();
    printer.m_Media.m_eMediaType = tagDOZMediaType(10);
    job.m_fEdgeToEdge = 1;
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    EXPECT_EQ(pss.VerifyJobSettings(), 0u);
    EXPECT_EQ(printer.m_Media.m_eMediaType, MT_GLOSSY);
    EXPECT_EQ(job.m_fEdgeToEdge, 0u);
    EXPECT_EQ(printer.m_Cartridge.m_aeCartridgeType[1], CT_NONE);
    // The descriptor that VerifyJobSettings builds follows the cartridge change made to the
    // printer record.
    EXPECT_EQ(DescriptorKey("Slot1Type"), CT_CMY);
    EXPECT_EQ(DescriptorKey("Slot2Type"), CT_NONE);

    // Sharpening level 11 becomes 12 outside photo pages.
    SetUp();
    job.m_eImageSharpeningLevel = tagDOZImageSharpeningLevel(11);
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    pss.VerifyJobSettings();
    EXPECT_EQ(int(job.m_eImageSharpeningLevel), 12);
    SetUp();
    job.m_eImageSharpeningLevel = tagDOZImageSharpeningLevel(11);
    // With photo intent and best quality together, level 11 is kept.
    job.m_ePageIntent = PI_PHOTO;
    job.m_eMappedPrintQuality = PQ_BEST;
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    pss.VerifyJobSettings();
    EXPECT_EQ(int(job.m_eImageSharpeningLevel), 11);
}

// Each row gives the raster format, mapped quality, media type, page characteristics and the input
// resolutions. As in the settings checks, status 14 points at the horizontal resolution and 15 at
// the vertical one. Format 1 at quality 1 wants 300 x 300, but takes 600 x 600 with page
// characteristics 2. Format 12 at quality 4 takes 2400 across, with 1200 down on media 2 and 600
// down on media 1.
TEST_F(PssFixture, JobResolutionsByQualityAndFormat) {
    struct Case {
        int format, quality, media, pageChars;
        uint32_t h, v;
        uint32_t result;
    } cases[] = {
        {1, 1, 1, 1, 300, 300, 0},   {1, 1, 1, 1, 600, 300, 14},  {1, 1, 1, 1, 300, 600, 15},
        {1, 1, 1, 2, 600, 600, 0},   {1, 2, 1, 1, 600, 600, 0},   {1, 2, 1, 1, 300, 300, 15},
        {1, 2, 3, 1, 300, 300, 0},   {1, 3, 1, 1, 600, 600, 0},   {1, 4, 2, 1, 1200, 600, 14},
        {12, 1, 1, 1, 600, 300, 0},  {12, 2, 1, 1, 600, 600, 0},  {12, 2, 1, 1, 300, 600, 14},
        {12, 3, 2, 1, 1200, 1200, 0}, {12, 3, 2, 1, 1200, 600, 15}, {12, 4, 2, 1, 2400, 1200, 0},
        {12, 4, 1, 1, 2400, 600, 0}, {12, 4, 1, 1, 1200, 1200, 14},
    };
    for (const Case& c : cases) {
        SetUp();
        job.m_eRasterFormat = tagDOZRasterFormatType(c.format);
        job.m_eMappedPrintQuality = tagDOZOutputPrintQualityType(c.quality);
        printer.m_Media.m_eMediaType = tagDOZMediaType(c.media);
        job.m_ePageCharacteristics = tagPageCharacteristicsType(c.pageChars);
        job.m_b4HorizontalInputResolution = c.h;
        job.m_b4VerticalInputResolution = c.v;
        ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
        uint32_t result = pss.VerifyJobSettings();
        if (c.result == 0) {
            EXPECT_EQ(result, 0u) << c.format << " q" << c.quality << " " << c.h << "x" << c.v;
        } else {
            EXPECT_EQ(result, c.result) << c.format << " q" << c.quality << " " << c.h << "x" << c.v;
        }
    }
}

TEST_F(PssFixture, OverSpraysAndEdgeToEdgeExpansion) {
    // GetOverSprays clears the left and top margins in the printer record as a side effect, so
    // later checks see zero margins.
    printer.m_Media.m_sb4LeftMargin = 30;
    printer.m_Media.m_sb4TopMargin = 40;
    uint32_t top, left, bottom, right;
    EXPECT_EQ(pss.GetOverSprays(&top, &left, &bottom, &right), 0u);
    EXPECT_EQ(printer.m_Media.m_sb4LeftMargin, 0);
    EXPECT_EQ(printer.m_Media.m_sb4TopMargin, 0);
    // s = 2: top 2 x 20 / 2, bottom + 2 x 24, left 2 x 32 / 2, right + 2 x 16.
    EXPECT_EQ(top, 20u);
    EXPECT_EQ(bottom, 68u);
    EXPECT_EQ(left, 32u);
    EXPECT_EQ(right, 64u);
    // A null out-pointer returns 1.
    EXPECT_EQ(pss.GetOverSprays(nullptr, &left, &bottom, &right), 1u);

    // VerifyPrinterSettings runs first, and expand starts at 9 so the result shows the call wrote
    // 0.
    ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
    uint32_t expand = 9;
    EXPECT_EQ(pss.GetExpandEdgeToEdgeRasters(&expand), 0u);
    EXPECT_EQ(expand, 0u);  // plain paper
    printer.m_Media.m_eMediaType = MT_GLOSSY;
    pss.GetExpandEdgeToEdgeRasters(&expand);
    EXPECT_EQ(expand, 1u);

    // Sub-family 33 narrows the over-spray.
    printer.m_b4PrinterID = 0x210;
    // 0x210 >> 4 is 0x21, which is 33. With glossy media still set, all four over-sprays become
    // 24.
    pss.GetExpandEdgeToEdgeRasters(&expand);
    pss.GetOverSprays(&top, &left, &bottom, &right);
    EXPECT_EQ(top, 24u);
    EXPECT_EQ(bottom, 24u);
    EXPECT_EQ(left, 24u);
    EXPECT_EQ(right, 24u);
}

// Writes text into gtest's temp directory. The process id is appended to the name, so separate
// runs do not share a file. The caller unlinks the returned path.
std::string TempFile(const char* name, const std::string& text) {
    std::string path = ::testing::TempDir() + name + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

TEST_F(PssFixture, ConfigurationReadsDebugSettings) {
    std::string none = ::testing::TempDir() + "no-such-cfg.ini";
    EXPECT_EQ(pss.SetConfigFile(none.c_str()), 0u);  // no debug settings: nothing more to read
    // Starting at 9 shows that GetBuildSwaths writes 0 when no debug settings were read.
    uint32_t value = 9;
    pss.GetBuildSwaths(&value);
    EXPECT_EQ(value, 0u);

    std::string cfg = TempFile("pss-cfg.ini", "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\nAzvane=2\n");
    // A fresh PSS with no printer or job is enough for configuration, and nothing carries over
    // from the first object.
    PSS debug;
    EXPECT_EQ(debug.SetConfigFile(cfg.c_str()), 0u);
    debug.GetBuildSwaths(&value);
    EXPECT_EQ(value, 1u);
    debug.GetAzvane(&value);
    EXPECT_EQ(value, 2u);
    unlink(cfg.c_str());
    EXPECT_EQ(debug.ReadConfigFile(), 0u);  // the file is gone

    // A malformed line makes the debug reading fail: status 3.
    std::string bad = TempFile("pss-bad.ini", "[Configuration]\nUseDebugSettings=1\nno equals sign\n");
    // Another fresh object, so the earlier debug values cannot hide the failure.
    PSS broken;
    EXPECT_EQ(broken.SetConfigFile(bad.c_str()), 3u);
    unlink(bad.c_str());
}

// The test-elements plugin is loaded beside the command plugin into a framework owned by the
// fixture, which is handed to pss. GetPipeline creates its elements through that framework.
class PipelineTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        ASSERT_TRUE(framework.AddPlugin(TEST_ELEMENTS_PLUGIN));
        ASSERT_TRUE(framework.AddPlugin(COMMAND_PLUGIN_PATH));
        pss.SetFramework(&framework);
    }
    XAVO::FRAMEWORK framework;
};

// With no description file, GetPipeline returns nonzero and builds the default chain. Each
// element's source pad 0 is linked to the next one's sink pad 0. The pipeline's own sink and
// source pads are owned by the first and last element.
TEST_F(PipelineTest, DefaultPipelineIsTheSevenElementChain) {
    const char* const names[] = {"EImageSharpen",   "EColorInline",   "ERasterExpansionAlgorithm",
                                 "EHalftoneModule", "EDotManagement", "ESwathBuilder",
                                 "EPrintCommandGenerator"};
    XAVO::EPipeline pipeline(&framework);
    std::string missing = ::testing::TempDir() + "no-such-pipe.dbg";
    EXPECT_NE(pss.GetPipeline(missing.c_str(), &pipeline), 0u);
    ASSERT_EQ(pipeline.GetElementCount(), 7);
    for (int i = 0; i < 7; ++i) ASSERT_NE(pipeline.FindElement(names[i]), nullptr) << names[i];
    for (int i = 0; i + 1 < 7; ++i) {
        XAVO::SOURCEPAD* source = pipeline.FindElement(names[i])->GetSourcePad(0);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetLink(), pipeline.FindElement(names[i + 1])->GetSinkPad(0)) << names[i];
    }
    EXPECT_EQ(pipeline.GetSinkPad(0)->GetOwner(), pipeline.FindElement(names[0]));
    EXPECT_EQ(pipeline.GetSourcePad(0)->GetOwner(), pipeline.FindElement(names[6]));
}

// A readable description file replaces the default chain. The section name, Commands, becomes the
// element's name, and Class gives its type.
TEST_F(PipelineTest, PipeDescriptionFileWins) {
    std::string pipe = TempFile("pss-pipe.dbg", "[Commands]\nClass = EPrintCommandGenerator\n");
    XAVO::EPipeline pipeline(&framework);
    EXPECT_NE(pss.GetPipeline(pipe.c_str(), &pipeline), 0u);
    EXPECT_EQ(pipeline.GetElementCount(), 1);
    EXPECT_NE(pipeline.FindElement("Commands"), nullptr);
    unlink(pipe.c_str());
}

// A framework holding only the command plugin cannot create every element the default chain needs,
// so the build returns 0. A null pipeline pointer also returns 0.
TEST_F(PipelineTest, MissingElementFailsTheBuild) {
    XAVO::FRAMEWORK bare;
    ASSERT_TRUE(bare.AddPlugin(COMMAND_PLUGIN_PATH));
    pss.SetFramework(&bare);
    XAVO::EPipeline pipeline(&bare);
    std::string missing = ::testing::TempDir() + "no-such-pipe.dbg";
    EXPECT_EQ(pss.GetPipeline(missing.c_str(), &pipeline), 0u);
    EXPECT_EQ(pss.GetPipeline(missing.c_str(), nullptr), 0u);
}

}  // namespace
