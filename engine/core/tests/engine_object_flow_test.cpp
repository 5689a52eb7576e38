// The engine's document, page and band flow through the exported functions,
// with the test plug-ins: call orders and states, the command bytes at the
// callback, and the failure paths.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestFixture.h"

namespace {

// A fixture for the engine's exported functions, driven through the flow of document, page and
// band. The tests check the engine's state, the fields the test plug-ins record, and the commands
// that reach the callback. The command letters and layouts follow the test element: D, P, R with a
// 13-byte header before the line bytes, E and Z with an abort flag byte.
class engine_object_flow : public EngineFixture {
protected:
    // An RGB line of `width` pixels: white except the pixels from `first` to
    // `last` (inclusive), which get the value `ink`.
    static std::vector<uint8_t> Line(uint32_t width, uint32_t first, uint32_t last,
                                     uint8_t ink = 0x40) {
        // Every byte starts white, so a line with first greater than last stays white throughout.
        std::vector<uint8_t> line(3 * width, 0xFF);
        // The loop stops at the width, so a last pixel beyond the line is cut. For example,
        // Line(8, 2, 4) sets bytes 6 to 14 to the ink.
        for (uint32_t x = first; x <= last && x < width; ++x) {
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = ink;
        }
        return line;
    }
    // The same bytes as Line with no inked pixel. The tests expect such a line to produce no R
    // command.
    static std::vector<uint8_t> WhiteLine(uint32_t width) {
        return std::vector<uint8_t>(3 * width, 0xFF);
    }
    // Reads four bytes at `at` as a little-endian word. Callers pass 1, 5 and 9, because byte 0 of
    // a command is its letter. For example, bytes 100, 0, 0, 0 give 100.
    static uint32_t Word(const Bytes& command, size_t at) {
        return command[at] | command[at + 1] << 8 | command[at + 2] << 16 |
               static_cast<uint32_t>(command[at + 3]) << 24;
    }
    // Copies the whole file through its buffer. A file that cannot be opened yields an empty
    // string, so the later find calls fail and print the text.
    std::string ReadFile(const std::string& name) {
        std::ifstream file(name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

// ---- Initialisation --------------------------------------------------------------

TEST_F(engine_object_flow, InitializeComposesTheFileNamesFromThePrefixes) {
    // The mechanism prefix "/m/" starts most names, the printhead prefix starts only the head
    // plug-in and the common prefix only the common plug-in. Each name is the prefix followed by a
    // fixed file name.
    ASSERT_EQ(DOZInitialize(m_Engine, "/m/", "/p/", "/c/"), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_STREQ(m_Engine->GetCoCoDataFileName(), "/m/coco.lut");
    EXPECT_STREQ(m_Engine->GetConfigFileName(), "/m/cfg.ini");
    EXPECT_STREQ(m_Engine->GetDataRecorderName(), "/m/datr.dll");
    EXPECT_STREQ(m_Engine->GetPrinterCommandPluginName(), "/m/hpep");
    EXPECT_STREQ(m_Engine->GetFrameworkLibraryName(), "/m/flib");
    EXPECT_STREQ(m_Engine->GetPrintheadPluginName(), "/p/hpeh");
    EXPECT_STREQ(m_Engine->GetCommonPluginName(), "/c/hpec");
    EXPECT_STREQ(m_Engine->GetPipeFileName(), "/m/pipe.dbg");
    // SetPipefilePath replaces only the pipe file's prefix. A null path keeps the one set before,
    // as the next two checks show.
    EXPECT_EQ(SetPipefilePath(m_Engine, "/d/"), DOZ_SUCCESS);
    EXPECT_STREQ(m_Engine->GetPipeFileName(), "/d/pipe.dbg");
    EXPECT_EQ(SetPipefilePath(m_Engine, nullptr), DOZ_SUCCESS);
    EXPECT_STREQ(m_Engine->GetPipeFileName(), "/d/pipe.dbg");
}

// Names are cut at 549 characters, both when composed at initialisation and when the pipe path is
// set.
TEST_F(engine_object_flow, InitializeCutsLongNamesAt549Characters) {
    const std::string prefix(600, 'x');
    ASSERT_EQ(DOZInitialize(m_Engine, prefix.c_str(), "p", "c"), DOZ_SUCCESS);
    // The 600 'x' characters already fill the 549, so nothing of "cfg.ini" remains.
    EXPECT_EQ(std::string(m_Engine->GetConfigFileName()), prefix.substr(0, 549));
    const std::string almost(547, 'y');
    ASSERT_EQ(SetPipefilePath(m_Engine, almost.c_str()), DOZ_SUCCESS);
    // 547 'y' characters plus "pipe.dbg" make 555. Cut at 549, this leaves the prefix followed by
    // "pi".
    EXPECT_EQ(std::string(m_Engine->GetPipeFileName()), almost + "pi");
}

TEST_F(engine_object_flow, InitializeRefusesMissingPrefixesInOrder) {
    // The prefixes are checked mechanism first, then printhead, then common. Each refusal leaves
    // the engine in STATE_CREATED, so a full initialisation can still follow.
    EXPECT_EQ(DOZInitialize(m_Engine, nullptr, "p", "c"), DOZ_INVALID_MECHANISM_PREFIX);
    EXPECT_EQ(State(), HostPrintEngine::STATE_CREATED);
    // A null mechanism prefix is refused before any name is composed, so the configuration name
    // stays empty.
    EXPECT_STREQ(m_Engine->GetConfigFileName(), "");
    EXPECT_EQ(DOZInitialize(m_Engine, m_Prefix.c_str(), nullptr, "c"),
              DOZ_INVALID_PRINTHEAD_PREFIX);
    // With the mechanism prefix given and the printhead prefix null, the configuration name is
    // already composed when the call is refused.
    EXPECT_EQ(std::string(m_Engine->GetConfigFileName()), m_Prefix + "cfg.ini");
    EXPECT_EQ(State(), HostPrintEngine::STATE_CREATED);
    EXPECT_EQ(DOZInitialize(m_Engine, m_Prefix.c_str(), "p", nullptr), DOZ_INVALID_COMMON_PREFIX);
    EXPECT_EQ(State(), HostPrintEngine::STATE_CREATED);
    EXPECT_EQ(Initialize(), DOZ_SUCCESS);
}

TEST_F(engine_object_flow, ASecondInitializeRereadsTheConfigurationAndGivesInvalidState) {
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    WriteConfig("Heads=1");
    // The second call is refused, and its new prefixes "q" and "r" are not taken: the head plug-in
    // name still uses the first ones.
    EXPECT_EQ(DOZInitialize(m_Engine, m_Prefix.c_str(), "q", "r"), DOZ_INVALID_STATE);
    EXPECT_EQ(std::string(m_Engine->GetPrintheadPluginName()), m_Prefix + "hpeh");
    ASSERT_EQ(StartDoc(), DOZ_SUCCESS);
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, CT_Kcm, 1), DOZ_SUCCESS);
    tagDOZCartridgeType type;
    uint32_t use;
    // The cartridge read back differs from the one set. The test takes this as the configuration
    // written after the first initialisation being in force.
    GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use);
    EXPECT_EQ(type, CT_K) << "the re-read configuration holds";
}

// ---- Document start ------------------------------------------------------------------

TEST_F(engine_object_flow, StartDocLoadsThePluginsAndSetsUpTheSetupObject) {
    Begin();
    EXPECT_EQ(State(), HostPrintEngine::STATE_DOCUMENT_STARTED);
    // The setup object is called in exactly this order during the document start.
    // ValidatePrinterID comes last, after the configuration file is set.
    const std::vector<std::string> expected = {"SetPrinter",     "SetPrintJob",
                                               "SetFramework",   "SetPluginPaths",
                                               "Initialize",     "SetConfigFile",
                                               "ValidatePrinterID"};
    EXPECT_EQ(Recorder().pssCalls, expected);
    EXPECT_EQ(Recorder().configFile, m_Prefix + "cfg.ini");
    // The three plug-in paths are passed in this order: printer command, printhead, common.
    EXPECT_EQ(Recorder().pluginPaths[0], m_Prefix + "hpep");
    EXPECT_EQ(Recorder().pluginPaths[1], m_Prefix + "hpeh");
    EXPECT_EQ(Recorder().pluginPaths[2], m_Prefix + "hpec");
    EXPECT_EQ(m_Engine->GetPrinter().m_b4PrinterID, 1u);
    EXPECT_TRUE(Commands().empty()) << "nothing is sent before the first page";
    EXPECT_EQ(StartDoc(), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_STATE) << "a page needs a setting first";
}

TEST_F(engine_object_flow, StartDocChecksItsArguments) {
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    // The arguments are checked one at a time: a null callback first, then a null color table,
    // then a refused printer ID.
    EXPECT_EQ(DOZStartDoc(m_Engine, nullptr, "t", nullptr, 0, 1, this),
              DOZ_INVALID_SENDCOMMAND_POINTER);
    EXPECT_EQ(DOZStartDoc(m_Engine, &OnCommand, nullptr, nullptr, 0, 1, this),
              DOZ_INVALID_COLOR_TABLE);
    EXPECT_EQ(StartDoc(ENGINE_TEST_REFUSED_PRINTER_ID), DOZ_PRINTER_ID_NOT_ACCEPTED);
    // Each failed start released what it made and left the engine ready.
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    // ValidateProperties needs a started document, and each failed start left none.
    EXPECT_EQ(ValidateProperties(m_Engine), DOZ_INVALID_STATE);
    EXPECT_EQ(StartDoc(), DOZ_SUCCESS);
    EXPECT_EQ(Recorder().liveSetupObjects, 1);
}

TEST_F(engine_object_flow, StartDocBeforeInitializeGivesInvalidState) {
    // Without initialisation the document start is refused before any setup object is made.
    EXPECT_EQ(StartDoc(), DOZ_INVALID_STATE);
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
}

TEST_F(engine_object_flow, APluginThatDoesNotLoadFailsTheDocumentStart) {
    // Removing the head plug-in's file lets initialisation still succeed. Loading is tried only at
    // the document start.
    std::filesystem::remove(m_Prefix + "hpeh.so");
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    EXPECT_EQ(StartDoc(), DOZ_FAILED_TO_LOAD_PLUGINS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    // A null pointer gives DOZ_FAILED while a valid one gives DOZ_INVALID_STATE. The pointer is
    // checked before the state.
    EXPECT_EQ(GetDropCounts(m_Engine, nullptr), DOZ_FAILED);
    tagDropCounts drops;
    EXPECT_EQ(GetDropCounts(m_Engine, &drops), DOZ_INVALID_STATE);
}

TEST_F(engine_object_flow, ASetupObjectThatCannotReadItsConfigurationFailsTheStart) {
    // The setup object's error code is returned to the caller unchanged, and the object it
    // belonged to is released.
    Recorder().setConfigFileResult = DOZ_FAILED_TO_READ_INI_FILE;
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    EXPECT_EQ(StartDoc(), DOZ_FAILED_TO_READ_INI_FILE);
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
}

TEST_F(engine_object_flow, TheDownloadDataTravelsOnTheDocumentStart) {
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    const uint8_t download[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The arguments are the callback, the color table name, the download bytes and their count,
    // printer ID 7, and this fixture as the callback's context.
    ASSERT_EQ(DOZStartDoc(m_Engine, &OnCommand, "/etc/vexaclr1", download, 4, 7, this),
              DOZ_SUCCESS);
    SetPage();
    // The recorder is checked only after the first page starts. Nothing is sent before the first
    // page, and the document-start push fails at the first page in the tests below.
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(Recorder().downloadData, std::vector<unsigned char>(download, download + 4));
    // 550 bytes leave room for a name cut at 549 characters plus its terminator.
    char text[550];
    Recorder().startDoc.GetProperty("ColorTableFilename", text, sizeof text, "");
    EXPECT_STREQ(text, "/etc/vexaclr1");
    Recorder().startDoc.GetProperty("CoCoClassName", text, sizeof text, "");
    EXPECT_STREQ(text, "TestCoCo");
    Recorder().startDoc.GetProperty("MovementManagerClassName", text, sizeof text, "");
    EXPECT_STREQ(text, "TestMovement");
    Recorder().startDoc.GetProperty("PrintModeInfoClassName", text, sizeof text, "");
    EXPECT_STREQ(text, "TestPrintModeInfo");
    Recorder().startDoc.GetProperty("PrinterCommandClassName", text, sizeof text, "");
    EXPECT_STREQ(text, "TestPrinterCommand");
    Recorder().startDoc.GetProperty("DotManagementClassName", text, sizeof text, "");
    EXPECT_STREQ(text, "TestDotManagement");
    Recorder().startDoc.GetProperty("CommonFileName", text, sizeof text, "");
    EXPECT_EQ(std::string(text), m_Prefix + "hpec");
    // The framework gets the color table name as given and the coco table path composed from the
    // mechanism prefix.
    EXPECT_EQ(Recorder().frameworkColorTable, "/etc/vexaclr1");
    EXPECT_EQ(Recorder().frameworkCoCoData, m_Prefix + "coco.lut");
}

// ---- A whole document ------------------------------------------------------------------

TEST_F(engine_object_flow, ADocumentReachesTheCallbackAsCommands) {
    Begin();
    // A page eight pixels wide: an RGB line of 8 pixels is 24 bytes.
    SetPage(8);
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_STARTED);
    // One pipe file is opened, named from the mechanism prefix, as no pipe path was set.
    EXPECT_EQ(Recorder().pipeFiles, std::vector<std::string>{m_Prefix + "pipe.dbg"});

    // One band of three lines: inked, white, inked at the last pixel.
    std::vector<uint8_t> band = Line(8, 2, 4);
    const std::vector<uint8_t> white = WhiteLine(8);
    const std::vector<uint8_t> last = Line(8, 7, 7, 0x00);
    band.insert(band.end(), white.begin(), white.end());
    band.insert(band.end(), last.begin(), last.end());
    ASSERT_EQ(DOZSendBand(m_Engine, 0, 100, 3, 8, 24, band.data()), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_BANDS_SENT);
    // A band of one white line, number 103, moves nothing and sends no command.
    ASSERT_EQ(DOZSendBand(m_Engine, 0, 103, 1, 8, 24, white.data()), DOZ_SUCCESS);
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_ENDED);
    ASSERT_EQ(DOZEndDoc(m_Engine, 0), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);

    ASSERT_EQ(CommandLetters(), "DPRREZ");
    const Bytes& first = Commands()[2];
    // 13 header bytes (the letter plus three words) followed by the line's 24 bytes.
    ASSERT_EQ(first.size(), 13u + 24u);
    EXPECT_EQ(Word(first, 1), 100u);  // line number
    EXPECT_EQ(Word(first, 5), 2u);    // first inked pixel
    // The span end is exclusive: pixels 2 to 4 give a first pixel of 2 and an end of 5.
    EXPECT_EQ(Word(first, 9), 5u);    // end of the inked span
    EXPECT_EQ(Bytes(first.begin() + 13, first.end()), Bytes(band.begin(), band.begin() + 24));
    const Bytes& second = Commands()[3];
    EXPECT_EQ(Word(second, 1), 102u);
    // One inked pixel at 7 on an 8-pixel line gives the span 7 to 8.
    EXPECT_EQ(Word(second, 5), 7u);
    EXPECT_EQ(Word(second, 9), 8u);
    // The flag byte follows the abort argument of DOZEndPage and DOZEndDoc, both 0 here.
    EXPECT_EQ(Commands()[4], (Bytes{'E', 0}));
    EXPECT_EQ(Commands()[5], (Bytes{'Z', 0}));
    EXPECT_EQ(Recorder().liveSetupObjects, 0) << "the document's objects are released";
}

TEST_F(engine_object_flow, ASecondPageWithoutChangesIsNotValidatedAgain) {
    BeginPage();
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // The calls are cleared so that only those of the next page start are seen.
    Recorder().pssCalls.clear();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    for (const std::string& call : Recorder().pssCalls) {
        EXPECT_NE(call, "MapRequestedPrintQuality");
        EXPECT_NE(call, "VerifyPrinterSettings");
        EXPECT_NE(call, "GetPipeline");
    }
    // Ending with abort 1 gives the E command with flag 1, checked as the fifth command below.
    ASSERT_EQ(DOZEndPage(m_Engine, 1), DOZ_SUCCESS);
    // A changed setting makes the next page start validate again, in this order.
    ASSERT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_SUCCESS);
    Recorder().pssCalls.clear();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    ASSERT_GE(Recorder().pssCalls.size(), 3u);
    EXPECT_EQ(Recorder().pssCalls[0], "MapRequestedPrintQuality");
    EXPECT_EQ(Recorder().pssCalls[1], "VerifyPrinterSettings");
    EXPECT_EQ(Recorder().pssCalls[2], "VerifyJobSettings");
    // Three page starts and two page ends. The flag of the second page end is 1.
    EXPECT_EQ(CommandLetters(), "DPEPEP");
    ASSERT_EQ(Commands().size(), 6u);
    EXPECT_EQ(Commands()[4], (Bytes{'E', 1}));
}

TEST_F(engine_object_flow, AFailedValidationKeepsThePageFromStarting) {
    Begin();
    SetPage();
    // The setup object's code comes back from DOZStartPage unchanged. The engine stays in
    // STATE_SETTINGS_CHANGED, so the page can be started again once the cause is cleared.
    Recorder().verifyPrinterSettingsResult = DOZ_INVALID_LEFT_MARGIN;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_LEFT_MARGIN);
    EXPECT_EQ(State(), HostPrintEngine::STATE_SETTINGS_CHANGED);
    EXPECT_TRUE(Commands().empty());
    Recorder().verifyPrinterSettingsResult = 0;
    Recorder().verifyJobSettingsResult = DOZ_FAILED;
    // ValidateProperties reports the job settings failure even though the printer settings now
    // pass.
    EXPECT_EQ(ValidateProperties(m_Engine), DOZ_FAILED);
    Recorder().verifyJobSettingsResult = 0;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
}

TEST_F(engine_object_flow, CallsInTheWrongStateChangeNothing) {
    // Before initialisation.
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZEndPage(m_Engine, 0), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), DOZ_INVALID_STATE);
    // Null data and zero sizes still give DOZ_INVALID_STATE, so the state is checked before the
    // band's arguments.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 0, 0, 0, nullptr), DOZ_INVALID_STATE);
    EXPECT_EQ(State(), HostPrintEngine::STATE_CREATED);
    // In a page.
    BeginPage();
    EXPECT_EQ(StartDoc(), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), DOZ_INVALID_STATE);
    // Settings cannot change inside a page.
    EXPECT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_INVALID_STATE);
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_STARTED);
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // A second page end is refused once the page has ended, and so is a band.
    EXPECT_EQ(DOZEndPage(m_Engine, 0), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 0, 0, 0, nullptr), DOZ_INVALID_STATE);
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_ENDED);
    // Only the successful calls sent anything.
    EXPECT_EQ(CommandLetters(), "DPE");
}

// ---- Bands ----------------------------------------------------------------------------

TEST_F(engine_object_flow, BandsWithoutLinesOrWithOnlyWhiteLinesStillMoveToBandsSent) {
    BeginPage(8);
    // A band with zero lines and no data is accepted and still moves the state.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 0, 8, 24, nullptr), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_BANDS_SENT);
    const std::vector<uint8_t> white = WhiteLine(8);
    // A white line is accepted but sends no command, so the letters stay "DP".
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 8, 24, white.data()), DOZ_SUCCESS);
    EXPECT_EQ(CommandLetters(), "DP");
}

TEST_F(engine_object_flow, ALineLargerThanTheRasterBufferIsRefused) {
    Begin();
    const std::vector<uint8_t> line = Line(9, 0, 8);
    // Before any page there is no buffer.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 1, 3, line.data()), DOZ_INVALID_VALUE);
    SetPage(8);
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    // 25 bytes do not fit the 24-byte buffer of an 8-pixel page.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 8, 25, line.data()), DOZ_INVALID_VALUE);
    // A pixel count beyond the buffer's would make the elements read past it.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 9, 24, line.data()), DOZ_INVALID_VALUE);
    // A huge pixel count is refused even with a byte count that fits.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 0xFFFFFFFF, 3, line.data()), DOZ_INVALID_VALUE);
    // Refused bands do not move the state to STATE_BANDS_SENT.
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_STARTED);
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 8, 24, line.data()), DOZ_SUCCESS);
    // A null pointer for a line that fits gives DOZ_FAILED rather than DOZ_INVALID_VALUE.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 8, 24, nullptr), DOZ_FAILED);
    EXPECT_EQ(CommandLetters(), "DPR");
}

TEST_F(engine_object_flow, RasterFormatsPickTheirBufferSizes) {
    // Each entry gives a raster format and the exact byte count its buffer holds for a 16-pixel
    // line. One more byte is refused and this count is accepted.
    struct {
        tagDOZRasterFormatType format;
        uint32_t bytes;  // for a width of 16
    } const cases[] = {
        {tagDOZRasterFormatType(1), 48},  {tagDOZRasterFormatType(2), 48},
        {tagDOZRasterFormatType(3), 64},  {tagDOZRasterFormatType(7), 64},
        {tagDOZRasterFormatType(8), 16},  {tagDOZRasterFormatType(9), 64},
        {tagDOZRasterFormatType(10), 64}, {tagDOZRasterFormatType(11), 3},
        {tagDOZRasterFormatType(12), 7},  {tagDOZRasterFormatType(14), 7},
        {tagDOZRasterFormatType(13), 9},  {tagDOZRasterFormatType(15), 9},
        {tagDOZRasterFormatType(16), 13}, {tagDOZRasterFormatType(21), 13},
        {tagDOZRasterFormatType(18), 15}, {tagDOZRasterFormatType(20), 15},
        {tagDOZRasterFormatType(22), 17},
    };
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        SetPage(16, c.format);
        ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
        const std::vector<uint8_t> data(c.bytes + 1, 0x11);
        EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 16, c.bytes + 1, data.data()), DOZ_INVALID_VALUE);
        EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 16, c.bytes, data.data()), DOZ_SUCCESS);
        // Each page is ended so that the next iteration's setting and page start are accepted;
        // settings cannot change inside a page.
        ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    }
    // These formats are refused at the page start. The state stays STATE_SETTINGS_CHANGED, so the
    // next setting can still be made.
    for (int format = 23; format <= 27; ++format) {
        SetPage(16, tagDOZRasterFormatType(format));
        EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_RASTER_FORMAT) << format;
        EXPECT_EQ(State(), HostPrintEngine::STATE_SETTINGS_CHANGED);
    }
}

// ---- Document end ------------------------------------------------------------------------

TEST_F(engine_object_flow, EndDocWithAbortBeforeAnyPageReleasesEverythingQuietly) {
    Begin();
    // A setting changed before any page does not make the document end send anything.
    ASSERT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_SUCCESS);
    EXPECT_EQ(DOZEndDoc(m_Engine, 1), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
    // The aborted document left no state behind that refuses a new start.
    EXPECT_EQ(StartDoc(), DOZ_SUCCESS) << "the next document starts afresh";
}

TEST_F(engine_object_flow, EndDocBeforeAnyPageSendsNothing) {
    Begin();
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_TRUE(Commands().empty());
    // No message of any type reached the test element.
    EXPECT_TRUE(Recorder().messageTypes.empty());
}

TEST_F(engine_object_flow, APipeFileNameSetDuringADocumentCountsFromTheNextDocument) {
    BeginPage();
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // The path is set while the first document is still open.
    ASSERT_EQ(SetPipefilePath(m_Engine, (m_Folder + "/").c_str()), DOZ_SUCCESS);
    ASSERT_EQ(DOZEndDoc(m_Engine, 0), DOZ_SUCCESS);
    ASSERT_EQ(StartDoc(), DOZ_SUCCESS);
    SetPage();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    // The first document used the mechanism prefix. The path set during it takes effect only at
    // the second document's page.
    const std::vector<std::string> expected = {m_Prefix + "pipe.dbg", m_Folder + "/pipe.dbg"};
    EXPECT_EQ(Recorder().pipeFiles, expected);
}

TEST_F(engine_object_flow, DropCountsAreTheExitElementsWithinADocument) {
    tagDropCounts drops;
    // Drop counts exist only within a document.
    EXPECT_EQ(GetDropCounts(m_Engine, &drops), DOZ_INVALID_STATE);
    Begin();
    // The 0x55 fill shows the values below were written by the call, not left from before.
    memset(&drops, 0x55, sizeof drops);
    EXPECT_EQ(GetDropCounts(m_Engine, &drops), DOZ_SUCCESS);
    EXPECT_EQ(drops.Slot[0].eCartridgeType, CT_NONE);
    EXPECT_EQ(drops.Slot[1].ab4DropCount[5], 0u);
}

// ---- Failures inside the pipeline -------------------------------------------------------

TEST_F(engine_object_flow, AnElementsErrorBecomesTheResultAndAFailureWithoutOneIsNoSuccess) {
    struct {
        int32_t errorId;
        tagDOZStatus expected;
    } const cases[] = {{77, tagDOZStatus(77)}, {0, DOZ_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorId);
        // Each case starts from a new engine and empty records, so the second case begins in
        // STATE_CREATED again.
        Recorder().Reset();
        m_Commands.clear();
        DestroyHostPrintEngine(m_Engine);
        m_Engine = CreateHostPrintEngine();
        BeginPage(8);
        Recorder().failType = 5;  // RGB raster lines
        Recorder().failAt = 2;
        Recorder().errorId = c.errorId;
        std::vector<uint8_t> band;
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> line = Line(8, 0, 7);
            band.insert(band.end(), line.begin(), line.end());
        }
        EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 3, 8, 24, band.data()), c.expected);
        // A failed band leaves the state at STATE_PAGE_STARTED rather than STATE_BANDS_SENT.
        EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_STARTED);
        EXPECT_EQ(CommandLetters(), "DPR") << "the lines after the failure are not sent";
    }
}

TEST_F(engine_object_flow, AFailedDocumentEndStillEndsTheDocument) {
    BeginPage();
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // Failure type 4 makes the document end fail with error id 61, which becomes the result.
    Recorder().failType = 4;
    Recorder().errorId = 61;
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), tagDOZStatus(61));
    // The document ends despite the failure: back to STATE_INITIALIZED, with every setup object
    // released.
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
    // Nothing of the document can be reached any more.
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_STATE);
    EXPECT_EQ(ValidateProperties(m_Engine), DOZ_INVALID_STATE);
    tagDropCounts drops;
    EXPECT_EQ(GetDropCounts(m_Engine, &drops), DOZ_INVALID_STATE);
    EXPECT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), DOZ_INVALID_STATE);
    // The failure is cleared, or the new document's own end could fail.
    Recorder().failType = 0;
    EXPECT_EQ(StartDoc(), DOZ_SUCCESS);
}

TEST_F(engine_object_flow, AFailedPageEndLetsTheDocumentEnd) {
    BeginPage();
    Recorder().failType = 3;
    // No error id is set here, so the failed page end gives DOZ_FAILED, as an id of 0 does above.
    EXPECT_EQ(DOZEndPage(m_Engine, 0), DOZ_FAILED);
    EXPECT_EQ(State(), HostPrintEngine::STATE_PAGE_ENDED);
    // After the failed page end, a band is refused with DOZ_INVALID_VALUE.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 1, 3, nullptr), DOZ_INVALID_VALUE);
    EXPECT_EQ(DOZEndDoc(m_Engine, 1), DOZ_SUCCESS);
    // The failed page end sent no E. The aborted document end still sends Z with flag 1.
    EXPECT_EQ(CommandLetters(), "DPZ");
    EXPECT_EQ(Commands().back(), (Bytes{'Z', 1}));
}

TEST_F(engine_object_flow, AFailedPageStartReleasesItsRasterAndCanBeRetried) {
    Begin();
    SetPage();
    ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    ASSERT_EQ(DOZEndPage(m_Engine, 0), DOZ_SUCCESS);
    // The failure is armed only after the first page has gone through, so it hits the second page
    // start.
    Recorder().failType = 2;
    Recorder().errorId = 33;
    // The new width makes the page start validate again.
    ASSERT_EQ(SetPrintableWidth(m_Engine, 16), DOZ_SUCCESS);
    EXPECT_EQ(DOZStartPage(m_Engine), tagDOZStatus(33));
    EXPECT_EQ(State(), HostPrintEngine::STATE_SETTINGS_CHANGED);
    const std::vector<uint8_t> line = Line(16, 0, 0);
    // The failed start left no raster buffer, so a 16-pixel line is refused.
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 16, 48, line.data()), DOZ_INVALID_VALUE);
    Recorder().failType = 0;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 16, 48, line.data()), DOZ_SUCCESS);
    // The failed start sent no P. The letters are the first page, its end, the retried page and
    // its line.
    EXPECT_EQ(CommandLetters(), "DPEPR");
}

TEST_F(engine_object_flow, AFailedDocumentStartAtTheFirstPageEndsTheDocument) {
    Begin();
    SetPage();
    Recorder().failType = 1;
    Recorder().errorId = 12;
    // The result is DOZ_INVALID_INDEX, not the element's id 12.
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_INDEX);
    // The document-start push failed, so the whole document is ended and its objects released.
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INVALID_STATE);
    EXPECT_EQ(DOZEndDoc(m_Engine, 0), DOZ_INVALID_STATE);
    Recorder().failType = 0;
    EXPECT_EQ(StartDoc(), DOZ_SUCCESS);
}

TEST_F(engine_object_flow, AnElementThatThrowsFailsThePushAndLeavesNothingHalfDone) {
    // At the first page: the document-start push throws; the document ends
    // as after a reported failure, and a new one starts cleanly.
    Begin();
    SetPage();
    Recorder().failType = 1;
    // The element throws instead of returning an error. The thrown failure is reported as
    // DOZ_INSUFFICIENT_MEMORY.
    Recorder().throwInstead = true;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_INSUFFICIENT_MEMORY);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
    Recorder().failType = 0;
    EXPECT_EQ(StartDoc(), DOZ_SUCCESS);
    SetPage(8);
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    // Mid-page: a band whose push throws is refused; the document still ends.
    Recorder().failType = 5;
    Recorder().failAt = 1;
    // The count of messages seen is reset, so failAt 1 means the next RGB line message.
    Recorder().seenOfFailType = 0;
    const std::vector<uint8_t> line = Line(8, 2, 4);
    EXPECT_EQ(DOZSendBand(m_Engine, 0, 0, 1, 8, 24, line.data()), DOZ_INSUFFICIENT_MEMORY);
    Recorder().failType = 0;
    // After the refused band the page and document still end normally.
    EXPECT_EQ(DOZEndPage(m_Engine, 1), DOZ_SUCCESS);
    EXPECT_EQ(DOZEndDoc(m_Engine, 1), DOZ_SUCCESS);
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
}

TEST_F(engine_object_flow, APipelineThatFailsToBuildCanBeBuiltAgain) {
    Begin();
    SetPage();
    Recorder().failPipeline = true;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_FAILED);
    EXPECT_EQ(State(), HostPrintEngine::STATE_SETTINGS_CHANGED);
    // The first page is still pending, so the retry below sends the document start again.
    EXPECT_TRUE(m_Engine->IsFirstPagePending());
    Recorder().failPipeline = false;
    EXPECT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    // One element in the rebuilt pipeline: each message is answered once.
    EXPECT_EQ(CommandLetters(), "DP");
}

TEST_F(engine_object_flow, DestroyingAnEngineInAPageReleasesEverything) {
    BeginPage();
    DestroyHostPrintEngine(m_Engine);
    // The pointer is cleared once the engine is destroyed, so it no longer names a destroyed
    // engine.
    m_Engine = nullptr;
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
}

// ---- Any order -------------------------------------------------------------------------

TEST_F(engine_object_flow, CallsInAnyOrderWithAnyValuesNeverCrash) {
    // A fixed seed makes every run take the same walk, so a failure can be repeated.
    std::mt19937 random(20261212);
    // Gives a value from 0 to n - 1.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::vector<uint8_t> data;
    for (int step = 0; step < 3000; ++step) {
        // Now and then the element fails a message type, with or without an error.
        if (pick(20) == 0) {
            Recorder().failType = static_cast<unsigned short>(pick(8));
            Recorder().failAt = 1;
            Recorder().seenOfFailType = 0;
            Recorder().errorId = static_cast<int32_t>(pick(3) * 40);
            Recorder().failPipeline = pick(6) == 0;
        }
        // Fourteen choices with twelve cases: 12 and 13 both fall to the band, so bands are picked
        // twice as often as any other call.
        switch (pick(14)) {
        case 0: Initialize(); break;
        case 1: StartDoc(pick(10) == 0 ? ENGINE_TEST_REFUSED_PRINTER_ID : 1); break;
        case 2: DOZStartPage(m_Engine); break;
        case 3: DOZEndPage(m_Engine, pick(2)); break;
        case 4: DOZEndDoc(m_Engine, pick(2)); break;
        case 5: ValidateProperties(m_Engine); break;
        case 6: {
            tagDropCounts drops;
            GetDropCounts(m_Engine, &drops);
            break;
        }
        // Formats 0 to 29 include the refused 23 to 27.
        case 7: SetDOZRasterFormat(m_Engine, tagDOZRasterFormatType(pick(30))); break;
        case 8: SetPrintableWidth(m_Engine, pick(64)); break;
        case 9: SetEdgeToEdge(m_Engine, pick(2)); break;
        case 10: SetMediaType(m_Engine, tagDOZMediaType(pick(20))); break;
        case 11: SetOutputPrintQuality(m_Engine, tagDOZOutputPrintQualityType(pick(7))); break;
        default: {
            // Half the bands stay within 8 pixels and 24 bytes, the sizes of the pages above. The
            // others reach up to 79 pixels and 259 bytes, mostly too large to be accepted.
            const bool fits = pick(2) == 0;
            const uint32_t lines = pick(4);
            const uint32_t pixels = fits ? pick(9) : pick(80);
            const uint32_t bytes = fits ? pick(25) : pick(260);
            // Zero lines give empty data, as in the band test that sends no lines.
            data.assign(static_cast<size_t>(lines) * bytes, static_cast<uint8_t>(pick(256)));
            DOZSendBand(m_Engine, pick(4), pick(100), lines, pixels, bytes, data.data());
            break;
        }
        }
        const uint32_t state = State();
        // After any call the state must be one of the values the test accepts: 0 to 5, or 7.
        ASSERT_TRUE(state <= 5 || state == 7) << state;
    }
    // The walk went through documents, pages and lines, not just refusals.
    const std::string letters = CommandLetters();
    // These counts show that the walk sent pages, lines and document ends, not only refused calls.
    EXPECT_GT(std::count(letters.begin(), letters.end(), 'P'), 20) << letters;
    EXPECT_GT(std::count(letters.begin(), letters.end(), 'R'), 20) << letters;
    EXPECT_GT(std::count(letters.begin(), letters.end(), 'Z'), 5) << letters;
    DestroyHostPrintEngine(m_Engine);
    m_Engine = nullptr;
    // Destroying the engine at any point of the walk releases every setup object.
    EXPECT_EQ(Recorder().liveSetupObjects, 0);
}

// ---- Key log ----------------------------------------------------------------------------

TEST_F(engine_object_flow, TheKeyLogRecordsTheCallsWhenTheConfigurationAsksForIt) {
    const std::string log = m_Folder + "/calls.klg";
    // LogBinaryData is on, so the download bytes are written out as hex.
    WriteConfig("LogData=1\nLogFile=" + log + "\nLogBinaryData=1");
    ASSERT_EQ(Initialize(), DOZ_SUCCESS);
    const uint8_t download[2] = {0xAB, 0x01};
    ASSERT_EQ(DOZStartDoc(m_Engine, &OnCommand, "clr", download, 2, 5, this), DOZ_SUCCESS);
    ASSERT_EQ(SetCocoBinPathName(m_Engine, "/etc/coco.lut"), DOZ_SUCCESS);
    ASSERT_EQ(SetUseBothTrays(m_Engine, 1), DOZ_SUCCESS);
    ASSERT_EQ(SetLeftMargin(m_Engine, -3), DOZ_SUCCESS);
    ASSERT_EQ(DOZEndDoc(m_Engine, 1), DOZ_SUCCESS);
    const std::string text = ReadFile(log);
    // The records must appear in this order. The mechanism prefix record is matched only up to its
    // key, since its value is the test folder.
    const char* const expected[] = {
        "Key:Method=MethodName:InitializeDOZ\n",
        "Key:pchMechanismPrefix=CharTypeBuffer:" ,
        "Key:Method=MethodName:StartDoc\n",
        "Key:pchColorDataFileName=CharTypeBuffer:clr\n",
        "Key:b4LengthDownloadData=Byte4Type:2\n",
        "Key:pbDownloadData=ByteBufferSize:2;ByteBufferData:\n\tAB01\n",
        "Key:b4PrinterID=Byte4Type:5\n",
        "Key:Method=MethodName:SetCoCoBinPathName\n",
        "Key:pchCocoBinPathName=CharTypeBuffer:/etc/coco.lut\n",
        "Key:Method=MethodName:SetUseBothTrays\n",
        "Key:fUseBothTrays=BoolType:TRUE\n",
        "Key:sb4LeftMargin=Sbyte4Type:-3\n",
        "Key:Method=MethodName:EndDoc\n",
        "Key:fAbortFlag=BoolType:TRUE\n",
    };
    size_t at = 0;
    for (const char* record : expected) {
        // The search starts at the previous match, so a record found earlier in the text does not
        // count.
        const size_t found = text.find(record, at);
        ASSERT_NE(found, std::string::npos) << record << "\nin\n" << text;
        at = found;
    }
    // LogTimeStamp is not set here, so no entry times are written.
    EXPECT_EQ(text.find("MethodEntryTime"), std::string::npos);
}

TEST_F(engine_object_flow, WithoutLogDataNothingIsLogged) {
    WriteConfig("LogData=0\nLogFile=" + m_Folder + "/none.klg");
    BeginPage();
    // With LogData=0 the log file is never even created.
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/none.klg"));
}

TEST_F(engine_object_flow, TimeStampsAreLoggedWhenAskedFor) {
    const std::string log = m_Folder + "/times.klg";
    WriteConfig("LogData=1\nLogTimeStamp=1\nLogFile=" + log);
    Begin();
    ASSERT_EQ(DOZEndDoc(m_Engine, 1), DOZ_SUCCESS);
    const std::string text = ReadFile(log);
    // With LogTimeStamp=1 both the entry and exit times are written for the calls.
    EXPECT_NE(text.find("Key:MethodEntryTime=Byte4Type:"), std::string::npos);
    EXPECT_NE(text.find("Key:MethodExitTime=Byte4Type:"), std::string::npos);
}

}  // namespace
