// Settings of the engine through the exported functions: every setter's
// accepted and refused values and codes, the getters, and every function's
// answer to a null handle.
#include <dlfcn.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineTestFixture.h"

namespace {

// The setter and getter are wrapped to take and give int64_t, so one table can hold signed,
// unsigned and enum settings alike. A value stored through SetFunction is narrowed to the
// setting's own type inside the wrapper.
typedef std::function<tagDOZStatus(HostPrintEngine*, int64_t)> SetFunction;
// The getter writes its result through the int64_t pointer. The status it returns is that of the
// wrapped exported getter.
typedef std::function<tagDOZStatus(HostPrintEngine*, int64_t*)> GetFunction;

// A setting whose getter gives back what its setter stored.
struct SettingCase {
    // The name is passed to SCOPED_TRACE, so any failed expectation shows which setting it came
    // from.
    const char* name;
    SetFunction set;
    GetFunction get;
    // These are the values the setter must take with DOZ_SUCCESS and the getter must give back.
    // The other tests also rely on the last entry being accepted, so this list must never be
    // empty.
    std::vector<int64_t> accepted;
    // These values must be refused with refusedCode and leave the stored value as it was. The list
    // may be empty.
    std::vector<int64_t> refused;
    // This is the code every refused value must give. Setting defaults it to DOZ_INVALID_VALUE,
    // and no entry in the table overrides it.
    tagDOZStatus refusedCode;
};

// T is the exact argument type of the exported setter. Set and Get are deduced, so a plain
// exported function or a capture-free lambda can be passed. The refused list and the code default,
// so a setting with no refused values needs only its accepted list.
template <typename T, typename Set, typename Get>
SettingCase Setting(const char* name, Set set, Get get, std::vector<int64_t> accepted,
                    std::vector<int64_t> refused = {}, tagDOZStatus code = DOZ_INVALID_VALUE) {
    // Both lambdas capture set and get by value. The returned SettingCase therefore stays callable
    // after Setting returns. The setter lambda converts the int64_t to T, so -1 given to a
    // uint32_t setting arrives as 4294967295.
    return {name,
            [set](HostPrintEngine* h, int64_t v) { return set(h, static_cast<T>(v)); },
            [get](HostPrintEngine* h, int64_t* out) {
                // Zero-initialising means a getter that fails without writing still yields a
                // defined 0 through *out.
                T value{};
                tagDOZStatus status = get(h, &value);
                *out = static_cast<int64_t>(value);
                // The value is copied out before the status is returned. A failing getter
                // therefore still overwrites *out with whatever value holds.
                return status;
            },
            accepted, refused, code};
}

// These values are used for settings that are expected to take anything. They cover zero, one, the
// largest int32_t and -1, and -1 becomes all bits set once narrowed to a 32-bit type.
const int64_t kAny[] = {0, 1, 0x7FFFFFFF, -1};

// The table is rebuilt on every call, so each test loops over fresh lambdas and vectors and shares
// no state with another test.
std::vector<SettingCase> SettingCases() {
    const std::vector<int64_t> any(std::begin(kAny), std::end(kAny));
    // Entries that pass only an accepted list refuse nothing. The table shows that the limits
    // differ between similar settings: PrintableWidth and PhysicalWidth refuse 0, but
    // PrintableHeight accepts it.
    return {
        Setting<int32_t>("LeftMargin", SetLeftMargin, GetLeftMargin, {INT32_MIN, -30, 0, 2580}),
        Setting<int32_t>("TopMargin", SetTopMargin, GetTopMargin, {INT32_MIN, -30, 0, 225}),
        Setting<uint32_t>("PrintableWidth", SetPrintableWidth, GetPrintableWidth,
                          {1, 4960, UINT32_MAX}, {0}),
        Setting<uint32_t>("PrintableHeight", SetPrintableHeight, GetPrintableHeight,
                          {0, 1, UINT32_MAX}),
        Setting<uint32_t>("PhysicalWidth", SetPhysicalWidth, GetPhysicalWidth,
                          {1, 5100, UINT32_MAX}, {0}),
        Setting<tagGrayScaleType>("GrayscaleOutput", SetGrayscaleOutput, GetGrayscaleOutput, any),
        Setting<tagDOZRasterFormatType>("DOZRasterFormat", SetDOZRasterFormat,
                                        GetDOZRasterFormat, {1, 8, 22, 23, 27}, {0, 28, -1}),
        Setting<tagDOZHalftoneAlgorithmType>("HalftoneAlgorithm", SetHalftoneAlgorithm,
                                             GetHalftoneAlgorithm, {1, 4}, {0, 5}),
        Setting<tagDOZPageIntentType>("PageIntent", SetPageIntent, GetPageIntent, {1, 3},
                                      {0, 4}),
        Setting<tagDOZOutputPrintQualityType>("OutputPrintQuality", SetOutputPrintQuality,
                                              GetOutputPrintQuality, {1, 5}, {0, 6}),
        Setting<tagDOZColorPreferenceType>("ColorPreference", SetColorPreference,
                                           GetColorPreference, {1, 3}, {0, 4}),
        Setting<tagDOZPaperTrayLocationType>("PaperTray", SetPaperTray, GetPaperTray, {1, 4},
                                             {0, 5}),
        Setting<uint32_t>("UseBothTrays", SetUseBothTrays, GetUseBothTrays, any),
        Setting<uint32_t>("EdgeDetection", SetEdgeDetection, GetEdgeDetection, any),
        Setting<uint32_t>("QuickPick", SetQuickPick, GetQuickPick, any),
        Setting<uint32_t>("EdgeToEdge", SetEdgeToEdge, GetEdgeToEdge, any),
        Setting<tagDOZPaperCharacteristicsType>("PaperCharacteristics", SetPaperCharacteristics,
                                                GetPaperCharacteristics, {1, 20}, {0, 21}),
        Setting<tagDOZImageSharpeningLevel>("ImageSharpeningLevel", SetImageSharpeningLevel,
                                            GetImageSharpeningLevel, {1, 12}, {0, 13}),
        Setting<tagPageCharacteristicsType>("PageCharacteristics", SetPageCharacteristics,
                                            GetPageCharacteristics, any),
        Setting<uint32_t>("PrintMaximumResolution", SetPrintMaximumResolution,
                          GetPrintMaximumResolution, any),
        Setting<uint32_t>("PaperSize", SetPaperSize, GetPaperSize, any),
        Setting<tagDOZDuplexType>("DuplexType", SetDuplexType, GetDuplexType, {1, 3}, {0, 4}),
        Setting<tagDOZDuplexDryTimeDelayType>("DuplexDryTimeDelay", SetDuplexDryTimeDelay,
                                              GetDuplexDryTimeDelay, {1, 3}, {0, 4}),
        Setting<tagHPEcolorContentType>("ColorContent", SetColorContent, GetColorContent,
                                        {1, 3}, {0, 4}),
        Setting<tagSmartCopyType>("SmartCopy", SetSmartCopy, GetSmartCopy, any),
        // Indexed settings, driven through one index.
        Setting<uint32_t>("InputResolution(vertical)",
                          [](HostPrintEngine* h, uint32_t v) {
                              // This pins the vertical index. The horizontal index and bad indexes
                              // are checked in IndexedSettersRefuseBadIndexesWithInvalidIndex.
                              return SetInputResolution(h, IR_VERTICAL, v);
                          },
                          [](HostPrintEngine* h, uint32_t* v) {
                              return GetInputResolution(h, IR_VERTICAL, v);
                          },
                          any),
        Setting<uint32_t>("AlignmentInformation(36)",
                          [](HostPrintEngine* h, uint32_t v) {
                              // Index 36 is the highest one the engine takes, since 37 is refused
                              // with DOZ_INVALID_INDEX further down. This entry therefore checks
                              // the top edge of the index range.
                              return SetAlignmentInformation(h, tagDOZAlignmentFieldType(36), v);
                          },
                          [](HostPrintEngine* h, uint32_t* v) {
                              return GetAlignmentInformation(h, tagDOZAlignmentFieldType(36), v);
                          },
                          any),
    };
}

// This is an empty subclass, so the tests below get m_Engine, Begin, State, Initialize,
// WriteConfig and m_Prefix from EngineFixture under this suite name.
class engine_object_settings : public EngineFixture {};

// After Begin, every accepted value must be stored and read back. Every refused value must give
// its code and leave the previous value in place.
TEST_F(engine_object_settings, EverySetterAcceptsItsRangeAndRefusesTheRest) {
    Begin();
    for (const SettingCase& c : SettingCases()) {
        // SCOPED_TRACE attaches the setting's name to every failure inside this loop body.
        SCOPED_TRACE(c.name);
        for (int64_t value : c.accepted) {
            // The value is streamed into the message, so a failure names the exact input as well
            // as the setting.
            EXPECT_EQ(c.set(m_Engine, value), DOZ_SUCCESS) << value;
            // Each successful set must leave the engine in STATE_SETTINGS_CHANGED, checked after
            // every single accepted value.
            EXPECT_EQ(State(), HostPrintEngine::STATE_SETTINGS_CHANGED);
            int64_t back = 0;
            EXPECT_EQ(c.get(m_Engine, &back), DOZ_SUCCESS);
            // Only the low 32 bits are compared, because the getter may widen differently from the
            // input. For example, -1 set through an enum can come back as 4294967295 or -1
            // depending on how the enum widens, and both narrow to 0xFFFFFFFF. INT32_MIN through
            // an int32_t setting comes back as -2147483648 and narrows equally.
            EXPECT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(value));
        }
        // This is read after the accepted loop, so kept holds the last accepted value. Each
        // refused value must leave exactly that value behind.
        int64_t kept = 0;
        c.get(m_Engine, &kept);
        for (int64_t value : c.refused) {
            EXPECT_EQ(c.set(m_Engine, value), c.refusedCode) << value;
            int64_t back = 0;
            c.get(m_Engine, &back);
            // Both sides come from the same getter wrapper, so the full int64_t is compared
            // without narrowing.
            EXPECT_EQ(back, kept) << "a refused value changed the setting";
        }
    }
}

// The engine must refuse every setter before a document is begun. It must do this both right after
// creation and after Initialize, and leave the stored value untouched.
TEST_F(engine_object_settings, SettersOutsideADocumentGiveInvalidStateAndStoreNothing) {
    // State 0 (created) and state 1 (initialised).
    for (int round = 0; round < 2; ++round) {
        // Round 0 runs on the freshly created engine. Initialize is called only once, before round
        // 1, so the second pass sees the initialised state.
        if (round == 1) {
            ASSERT_EQ(Initialize(), DOZ_SUCCESS);
        }
        for (const SettingCase& c : SettingCases()) {
            SCOPED_TRACE(c.name);
            int64_t before = 0;
            c.get(m_Engine, &before);
            // The last accepted value is one the setter would take inside a document.
            // DOZ_INVALID_STATE here can therefore come only from the state check, not from the
            // value.
            EXPECT_EQ(c.set(m_Engine, c.accepted.back()), DOZ_INVALID_STATE);
            int64_t after = 0;
            c.get(m_Engine, &after);
            EXPECT_EQ(after, before);
        }
        // These setters are not in the table because their arguments don't fit the one-value form.
        // They must follow the same state rule.
        EXPECT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_CMY, 1), DOZ_INVALID_STATE);
        EXPECT_EQ(SetPrinterSerialNumber(m_Engine, "SN"), DOZ_INVALID_STATE);
        EXPECT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_INVALID_STATE);
    }
    // Neither Initialize nor any of the refused setters may move the engine past
    // STATE_INITIALIZED.
    EXPECT_EQ(State(), HostPrintEngine::STATE_INITIALIZED);
}

// Index errors must give DOZ_INVALID_INDEX, which is kept apart from DOZ_INVALID_VALUE for a bad
// value at a good index.
TEST_F(engine_object_settings, IndexedSettersRefuseBadIndexesWithInvalidIndex) {
    Begin();
    uint32_t value = 0;
    EXPECT_EQ(SetInputResolution(m_Engine, IR_HORIZONTAL, 600), DOZ_SUCCESS);
    // Index 2 is past the two input resolution indexes. Both set and get must refuse it, and the
    // refused set must not touch the horizontal value stored just before.
    EXPECT_EQ(SetInputResolution(m_Engine, tagDOZInputResolutionType(2), 300), DOZ_INVALID_INDEX);
    EXPECT_EQ(GetInputResolution(m_Engine, tagDOZInputResolutionType(2), &value),
              DOZ_INVALID_INDEX);
    EXPECT_EQ(GetInputResolution(m_Engine, IR_HORIZONTAL, &value), DOZ_SUCCESS);
    EXPECT_EQ(value, 600u);

    EXPECT_EQ(SetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(37), 1),
              DOZ_INVALID_INDEX);
    // A negative index must be refused, not only one past the end.
    EXPECT_EQ(SetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(-1), 1),
              DOZ_INVALID_INDEX);
    EXPECT_EQ(GetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(37), &value),
              DOZ_INVALID_INDEX);

    // type and use start from values the getter must overwrite. Seeing use become 0 proves the
    // getter wrote it.
    tagDOZCartridgeType type = CT_NOT_SET;
    uint32_t use = 7;
    EXPECT_EQ(SetInstalledCartridge(m_Engine, CL_ENDOF, CT_CMY, 1), DOZ_INVALID_INDEX);
    // CT_NOT_SET and CT_ENDOF sit at the ends of the cartridge enum. Both are refused as values,
    // while CL_ENDOF is refused as an index.
    EXPECT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_NOT_SET, 1), DOZ_INVALID_VALUE);
    EXPECT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_ENDOF, 1), DOZ_INVALID_VALUE);
    // Slot 1 has had only refused calls, so it must still read as never set: CT_NOT_SET with use
    // 0.
    EXPECT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT1, &type, &use), DOZ_SUCCESS);
    EXPECT_EQ(type, CT_NOT_SET);
    EXPECT_EQ(use, 0u);
    // The loop assumes the types from CT_NONE to CT_CMY_PIGMENTED are consecutive enum values.
    // Each must be stored and read back with use 1.
    for (int t = CT_NONE; t <= CT_CMY_PIGMENTED; ++t) {
        EXPECT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, tagDOZCartridgeType(t), 1),
                  DOZ_SUCCESS);
        EXPECT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use), DOZ_SUCCESS);
        EXPECT_EQ(type, t);
        EXPECT_EQ(use, 1u);
    }
    EXPECT_EQ(GetInstalledCartridge(m_Engine, CL_ENDOF, &type, &use), DOZ_INVALID_INDEX);
    // Either null out pointer makes the getter fail with DOZ_FAILED. This is a different code from
    // the DOZ_INVALID_DOZ_POINTER given for a null handle.
    EXPECT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT1, nullptr, &use), DOZ_FAILED);
    EXPECT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT1, &type, nullptr), DOZ_FAILED);
}

// Begin is not called, so these are the values a freshly created engine reports before any setter
// runs.
TEST_F(engine_object_settings, AFreshEngineReportsTheDefaults) {
    uint32_t u = 0;
    EXPECT_EQ(GetInputResolution(m_Engine, IR_HORIZONTAL, &u), DOZ_SUCCESS);
    // 0xFFFFFFFF is what both input resolutions report before they are set.
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(GetInputResolution(m_Engine, IR_VERTICAL, &u), DOZ_SUCCESS);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    // Every alignment field from 0 up to DOZ_ALIGNMENT_FIELD_COUNT - 1 must start at 0xFFFFFFFF.
    // The streamed index names any field that does not.
    for (int index = 0; index < DOZ_ALIGNMENT_FIELD_COUNT; ++index) {
        EXPECT_EQ(GetAlignmentInformation(m_Engine, tagDOZAlignmentFieldType(index), &u),
                  DOZ_SUCCESS);
        EXPECT_EQ(u, 0xFFFFFFFFu) << index;
    }
    tagDOZColorPreferenceType preference;
    EXPECT_EQ(GetColorPreference(m_Engine, &preference), DOZ_SUCCESS);
    EXPECT_EQ(preference, CP_AUTOMATIC);
    tagGrayScaleType grayscale;
    EXPECT_EQ(GetGrayscaleOutput(m_Engine, &grayscale), DOZ_SUCCESS);
    EXPECT_EQ(grayscale, 1);
    tagSmartCopyType smartCopy;
    EXPECT_EQ(GetSmartCopy(m_Engine, &smartCopy), DOZ_SUCCESS);
    EXPECT_EQ(smartCopy, 2);
    tagPageCharacteristicsType page;
    EXPECT_EQ(GetPageCharacteristics(m_Engine, &page), DOZ_SUCCESS);
    EXPECT_EQ(page, 1);
    tagDOZPaperCharacteristicsType paper;
    EXPECT_EQ(GetPaperCharacteristics(m_Engine, &paper), DOZ_SUCCESS);
    EXPECT_EQ(paper, PC_NORMAL);
    int32_t margin = 0;
    EXPECT_EQ(GetLeftMargin(m_Engine, &margin), DOZ_SUCCESS);
    // The left margin starts at INT32_MIN + 1, one above the lowest value the setter accepts in
    // the table.
    EXPECT_EQ(margin, -2147483647);
    // Paper size has no default value. Its getter reports DOZ_SETTING_NOT_SET until a value is
    // stored.
    EXPECT_EQ(GetPaperSize(m_Engine, &u), DOZ_SETTING_NOT_SET);
    const char* text = nullptr;
    // The getter succeeds with an empty string before any path name is set.
    EXPECT_EQ(GetCocoBinPathName(m_Engine, &text), DOZ_SUCCESS);
    EXPECT_STREQ(text, "");
}

// SetMediaType keeps the raw value it was given, but GetMediaType returns a class derived from it.
// Both are checked for every raw value from 1 to 18.
TEST_F(engine_object_settings, MediaTypeStoresTheRawValueAndGivesTheClass) {
    Begin();
    // raw media type -> class
    const int classes[19] = {-1, 1, 2, 3, 4, 5, 6, 3, 3, 3, 10, 1, 1, 3, 2, 2, 1, 1, 1};
    // classes[raw] is the class expected for each raw value. Entry 0 is never read because the
    // loop starts at 1.
    for (int raw = 1; raw <= 18; ++raw) {
        ASSERT_EQ(SetMediaType(m_Engine, tagDOZMediaType(raw)), DOZ_SUCCESS);
        tagDOZMediaType mediaClass;
        ASSERT_EQ(GetMediaType(m_Engine, &mediaClass), DOZ_SUCCESS);
        EXPECT_EQ(mediaClass, classes[raw]) << raw;
        // This reads the stored raw value straight from the printer object, since no exported
        // getter returns it.
        EXPECT_EQ(m_Engine->GetPrinter().m_Media.m_eRawMediaType, raw);
    }
    EXPECT_EQ(SetMediaType(m_Engine, tagDOZMediaType(19)), DOZ_INVALID_VALUE);
    EXPECT_EQ(SetMediaType(m_Engine, MT_NOT_SET), DOZ_INVALID_VALUE);
    // Both refused calls left the raw value from the last accepted call, 18, in place.
    EXPECT_EQ(m_Engine->GetPrinter().m_Media.m_eRawMediaType, 18);
}

// Media that maps to class 10 sets the use flag of slot 2 to 0, for both CT_Kcm and CT_K. Slot 1
// keeps its use flag.
TEST_F(engine_object_settings, MediaClassTenSwitchesBlackAndPhotoPrintheadsOff) {
    Begin();
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT1, CT_CMY, 1), DOZ_SUCCESS);
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, CT_Kcm, 1), DOZ_SUCCESS);
    ASSERT_EQ(SetMediaType(m_Engine, tagDOZMediaType(10)), DOZ_SUCCESS);
    tagDOZCartridgeType type;
    uint32_t use = 9;
    // use starts at 9, so reading 0 proves the getter wrote the cleared flag.
    ASSERT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use), DOZ_SUCCESS);
    EXPECT_EQ(type, CT_Kcm);
    EXPECT_EQ(use, 0u);
    ASSERT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT1, &type, &use), DOZ_SUCCESS);
    EXPECT_EQ(use, 1u);
    // The rule also applies when a cartridge is installed after the media type: slot 2 is stored
    // with use 0 even though 1 was passed.
    ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, CT_K, 1), DOZ_SUCCESS);
    ASSERT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use), DOZ_SUCCESS);
    EXPECT_EQ(use, 0u);
    // Changing to a media type outside class 10 gives slot 2 its use flag back.
    ASSERT_EQ(SetMediaType(m_Engine, MT_PLAIN), DOZ_SUCCESS);
    ASSERT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use), DOZ_SUCCESS);
    EXPECT_EQ(use, 1u);
}

// The Heads key in the configuration file can change the cartridge kind stored for slot 2. With
// "1" or "49", CT_Kcm becomes CT_K. With "3" or "51", CT_K becomes CT_Kcm. CT_CMY is left alone,
// and "0" and "7" change nothing.
TEST_F(engine_object_settings, HeadsInTheConfigurationForcesTheBlackPrintheadKind) {
    struct {
        const char* heads;
        tagDOZCartridgeType given;
        tagDOZCartridgeType stored;
    } const cases[] = {
        {"1", CT_Kcm, CT_K},   {"49", CT_Kcm, CT_K}, {"3", CT_K, CT_Kcm}, {"51", CT_K, CT_Kcm},
        {"1", CT_CMY, CT_CMY}, {"0", CT_Kcm, CT_Kcm}, {"7", CT_K, CT_K},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heads);
        // The file is written before the engine is created for the case, so the new engine sees
        // this case's Heads value.
        WriteConfig(std::string("Heads=") + c.heads);
        // A new engine is made for every case, so nothing stored by the previous case carries
        // over.
        DestroyHostPrintEngine(m_Engine);
        m_Engine = CreateHostPrintEngine();
        Begin();
        ASSERT_EQ(SetInstalledCartridge(m_Engine, CL_SLOT2, c.given, 1), DOZ_SUCCESS);
        tagDOZCartridgeType type;
        uint32_t use;
        ASSERT_EQ(GetInstalledCartridge(m_Engine, CL_SLOT2, &type, &use), DOZ_SUCCESS);
        EXPECT_EQ(type, c.stored);
    }
}

// The EdgeToEdge key overrides the caller's value. "1" forces 1 and "2" forces 0, while "0" and
// "3" keep what was passed, even 5.
TEST_F(engine_object_settings, EdgeToEdgeInTheConfigurationOverridesTheCaller) {
    struct {
        const char* config;
        uint32_t given;
        uint32_t stored;
    } const cases[] = {{"1", 0, 1}, {"2", 1, 0}, {"0", 1, 1}, {"3", 5, 5}};
    // Begin runs only once. Unlike the Heads test, each case works on the same engine and relies
    // on the file being read again at each call.
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // Re-read at every call: the file may change between pages.
        WriteConfig(std::string("EdgeToEdge=") + c.config);
        ASSERT_EQ(SetEdgeToEdge(m_Engine, c.given), DOZ_SUCCESS);
        // flag starts at 99, so any result shows the getter wrote a value.
        uint32_t flag = 99;
        ASSERT_EQ(GetEdgeToEdge(m_Engine, &flag), DOZ_SUCCESS);
        EXPECT_EQ(flag, c.stored);
    }
}

// A serial number of up to 16 characters is stored. A 17-character one or a null pointer fails
// with DOZ_FAILED.
TEST_F(engine_object_settings, SerialNumberHoldsSixteenCharacters) {
    Begin();
    const char* text = nullptr;
    EXPECT_EQ(SetPrinterSerialNumber(m_Engine, "0123456789ABCDEF"), DOZ_SUCCESS);
    EXPECT_EQ(GetPrinterSerialNumber(m_Engine, &text), DOZ_SUCCESS);
    EXPECT_STREQ(text, "0123456789ABCDEF");
    EXPECT_EQ(SetPrinterSerialNumber(m_Engine, "0123456789ABCDEFG"), DOZ_FAILED);
    EXPECT_EQ(SetPrinterSerialNumber(m_Engine, nullptr), DOZ_FAILED);
    // text was fetched before the two refused calls. It still reading the 16 characters shows the
    // refusals left the stored serial number alone.
    EXPECT_STREQ(text, "0123456789ABCDEF");
    EXPECT_EQ(GetPrinterSerialNumber(m_Engine, nullptr), DOZ_FAILED);
}

// CoCo data is kept per cartridge kind. CT_CMY and CT_CMY_PIGMENTED share one copy, CT_Kcm has its
// own, and CT_K has none and gives DOZ_INVALID_INDEX.
TEST_F(engine_object_settings, PrintheadCoCoDataIsCopiedPerKind) {
    Begin();
    const uint8_t colour[3] = {1, 2, 3};
    const uint8_t photo[2] = {9, 8};
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_CMY, colour, 3), DOZ_SUCCESS);
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_Kcm, photo, 2), DOZ_SUCCESS);
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_K, photo, 2), DOZ_INVALID_INDEX);
    // A null buffer or a zero length fails with DOZ_FAILED and stores nothing for that kind.
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_CMY, nullptr, 2), DOZ_FAILED);
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_CMY, colour, 0), DOZ_FAILED);

    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The data set under CT_CMY is read back under CT_CMY_PIGMENTED, which shows the two kinds
    // share storage.
    ASSERT_EQ(GetPrintheadCoCoData(m_Engine, CT_CMY_PIGMENTED, &data, &length), DOZ_SUCCESS);
    ASSERT_EQ(length, 3u);
    // The returned pointer differs from the caller's array, so the engine holds its own copy of
    // the bytes.
    EXPECT_NE(data, colour);
    EXPECT_EQ(memcmp(data, colour, 3), 0);
    ASSERT_EQ(GetPrintheadCoCoData(m_Engine, CT_Kcm, &data, &length), DOZ_SUCCESS);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(memcmp(data, photo, 2), 0);
    EXPECT_EQ(GetPrintheadCoCoData(m_Engine, CT_K, &data, &length), DOZ_INVALID_INDEX);
    EXPECT_EQ(GetPrintheadCoCoData(m_Engine, CT_CMY, nullptr, &length), DOZ_FAILED);

    // A replacement frees the earlier copy of its kind (the sanitizers watch).
    EXPECT_EQ(SetPrintheadCoCoData(m_Engine, CT_CMY_PIGMENTED, photo, 2), DOZ_SUCCESS);
    // After replacing the data through CT_CMY_PIGMENTED, CT_CMY sees the new 2-byte length.
    ASSERT_EQ(GetPrintheadCoCoData(m_Engine, CT_CMY, &data, &length), DOZ_SUCCESS);
    EXPECT_EQ(length, 2u);
}

// SetCocoBinPathName also sets the engine's CoCo data file name, which starts as m_Prefix followed
// by coco.lut. The two can differ after a refused call.
TEST_F(engine_object_settings, CocoBinPathNameReplacesTheCoCoDataFileNameEvenWhenRefused) {
    Begin();
    EXPECT_EQ(std::string(m_Engine->GetCoCoDataFileName()), m_Prefix + "coco.lut");
    EXPECT_EQ(SetCocoBinPathName(m_Engine, "/etc/vexacoco.lut"), DOZ_SUCCESS);
    EXPECT_STREQ(m_Engine->GetCoCoDataFileName(), "/etc/vexacoco.lut");
    const char* text = nullptr;
    // text points at the engine's stored path name. The later checks read it again without calling
    // the getter, so they see the stored text after each set.
    EXPECT_EQ(GetCocoBinPathName(m_Engine, &text), DOZ_SUCCESS);
    EXPECT_STREQ(text, "/etc/vexacoco.lut");

    // A 550-character path is accepted, but only its first 549 characters are kept.
    const std::string longest(550, 'a');
    EXPECT_EQ(SetCocoBinPathName(m_Engine, longest.c_str()), DOZ_SUCCESS);
    EXPECT_EQ(std::string(text), longest.substr(0, 549));

    // A 551-character path fails, yet the file name still takes its first 549 characters. The path
    // name read through text keeps the earlier value.
    const std::string tooLong(551, 'b');
    EXPECT_EQ(SetCocoBinPathName(m_Engine, tooLong.c_str()), DOZ_FAILED);
    EXPECT_EQ(std::string(m_Engine->GetCoCoDataFileName()), tooLong.substr(0, 549));
    EXPECT_EQ(std::string(text), longest.substr(0, 549)) << "the path name is kept";
    EXPECT_EQ(SetCocoBinPathName(m_Engine, nullptr), DOZ_FAILED);
}

// Zero is a real paper size once set. It must read back as 0 with DOZ_SUCCESS, not as
// DOZ_SETTING_NOT_SET.
TEST_F(engine_object_settings, PaperSizeIsNotSetUntilSet) {
    Begin();
    // size starts at 5, so reading 0 proves the value came from the getter.
    uint32_t size = 5;
    EXPECT_EQ(GetPaperSize(m_Engine, &size), DOZ_SETTING_NOT_SET);
    EXPECT_EQ(SetPaperSize(m_Engine, 0), DOZ_SUCCESS);
    EXPECT_EQ(GetPaperSize(m_Engine, &size), DOZ_SUCCESS);
    EXPECT_EQ(size, 0u);
}

// Begin is not called, so the null out pointer is refused even in the created state.
TEST_F(engine_object_settings, GettersRefuseANullOutPointer) {
    EXPECT_EQ(GetLeftMargin(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetPrintableWidth(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetMediaType(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetInputResolution(m_Engine, IR_HORIZONTAL, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetAlignmentInformation(m_Engine, AF_DRAFT_HORIZONTAL, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetPaperSize(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetCocoBinPathName(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetSmartCopy(m_Engine, nullptr), DOZ_FAILED);
    EXPECT_EQ(GetDropCounts(m_Engine, nullptr), DOZ_FAILED);
}

// ---- Null handle ---------------------------------------------------------------

TEST(engine_object_exports, EveryFunctionGivesInvalidPointerForANullHandle) {
    // Every call below passes this null handle. The other arguments are ones that would be valid
    // with a real engine, so the handle is the only thing that can be refused.
    HostPrintEngine* const h = nullptr;
    uint32_t u = 0;
    int32_t i = 0;
    const char* text = nullptr;
    const uint8_t* bytes = nullptr;
    tagDOZCartridgeType cartridge;
    tagDropCounts drops;
    // The lambdas capture by reference and take no arguments. This lets one loop run functions
    // whose signatures all differ.
    const std::vector<std::function<tagDOZStatus()>> calls = {
        [&] { return DOZInitialize(h, "a", "b", "c"); },
        [&] { return SetPipefilePath(h, "/tmp/"); },
        [&] { return DOZStartDoc(h, nullptr, "t", nullptr, 0, 1, nullptr); },
        [&] { return ValidateProperties(h); },
        [&] { return DOZStartPage(h); },
        [&] { return DOZSendBand(h, 0, 0, 1, 1, 3, bytes); },
        [&] { return DOZEndPage(h, 0); },
        [&] { return DOZEndDoc(h, 0); },
        [&] { return GetDropCounts(h, &drops); },
        [&] { return SetInputResolution(h, IR_HORIZONTAL, 600); },
        [&] { return GetInputResolution(h, IR_HORIZONTAL, &u); },
        [&] { return SetLeftMargin(h, 0); },
        [&] { return GetLeftMargin(h, &i); },
        [&] { return SetTopMargin(h, 0); },
        [&] { return GetTopMargin(h, &i); },
        [&] { return SetPrintableWidth(h, 1); },
        [&] { return GetPrintableWidth(h, &u); },
        [&] { return SetPrintableHeight(h, 1); },
        [&] { return GetPrintableHeight(h, &u); },
        [&] { return SetPhysicalWidth(h, 1); },
        [&] { return GetPhysicalWidth(h, &u); },
        [&] { return SetInstalledCartridge(h, CL_SLOT1, CT_CMY, 1); },
        [&] { return GetInstalledCartridge(h, CL_SLOT1, &cartridge, &u); },
        [&] { return SetGrayscaleOutput(h, tagGrayScaleType(0)); },
        [&] { tagGrayScaleType v; return GetGrayscaleOutput(h, &v); },
        [&] { return SetDOZRasterFormat(h, RF_RGBCONTONE_RGBRGB); },
        [&] { tagDOZRasterFormatType v; return GetDOZRasterFormat(h, &v); },
        [&] { return SetHalftoneAlgorithm(h, HA_QUALITY_DIFFUSION); },
        [&] { tagDOZHalftoneAlgorithmType v; return GetHalftoneAlgorithm(h, &v); },
        [&] { return SetAlignmentInformation(h, AF_DRAFT_HORIZONTAL, 1); },
        [&] { return GetAlignmentInformation(h, AF_DRAFT_HORIZONTAL, &u); },
        [&] { return SetPageIntent(h, PI_PHOTO); },
        [&] { tagDOZPageIntentType v; return GetPageIntent(h, &v); },
        [&] { return SetMediaType(h, MT_PLAIN); },
        [&] { tagDOZMediaType v; return GetMediaType(h, &v); },
        [&] { return SetOutputPrintQuality(h, PQ_NORMAL); },
        [&] { tagDOZOutputPrintQualityType v; return GetOutputPrintQuality(h, &v); },
        [&] { return SetColorPreference(h, CP_VIVID); },
        [&] { tagDOZColorPreferenceType v; return GetColorPreference(h, &v); },
        [&] { return SetPaperTray(h, PT_TRAY1); },
        [&] { tagDOZPaperTrayLocationType v; return GetPaperTray(h, &v); },
        [&] { return SetUseBothTrays(h, 0); },
        [&] { return GetUseBothTrays(h, &u); },
        [&] { return SetEdgeDetection(h, 0); },
        [&] { return GetEdgeDetection(h, &u); },
        [&] { return SetQuickPick(h, 0); },
        [&] { return GetQuickPick(h, &u); },
        [&] { return SetEdgeToEdge(h, 0); },
        [&] { return GetEdgeToEdge(h, &u); },
        [&] { return SetPaperCharacteristics(h, PC_NORMAL); },
        [&] { tagDOZPaperCharacteristicsType v; return GetPaperCharacteristics(h, &v); },
        [&] { return SetImageSharpeningLevel(h, tagDOZImageSharpeningLevel(1)); },
        [&] { tagDOZImageSharpeningLevel v; return GetImageSharpeningLevel(h, &v); },
        [&] { return SetPageCharacteristics(h, tagPageCharacteristicsType(1)); },
        [&] { tagPageCharacteristicsType v; return GetPageCharacteristics(h, &v); },
        [&] { return SetPrintMaximumResolution(h, 0); },
        [&] { return GetPrintMaximumResolution(h, &u); },
        [&] { return SetPaperSize(h, 1); },
        [&] { return GetPaperSize(h, &u); },
        [&] { return SetPrinterSerialNumber(h, "SN"); },
        [&] { return GetPrinterSerialNumber(h, &text); },
        [&] { return SetPrintheadCoCoData(h, CT_CMY, bytes, 0); },
        [&] { return GetPrintheadCoCoData(h, CT_CMY, &bytes, &u); },
        [&] { return SetDuplexType(h, tagDOZDuplexType(1)); },
        [&] { tagDOZDuplexType v; return GetDuplexType(h, &v); },
        [&] { return SetDuplexDryTimeDelay(h, tagDOZDuplexDryTimeDelayType(1)); },
        [&] { tagDOZDuplexDryTimeDelayType v; return GetDuplexDryTimeDelay(h, &v); },
        [&] { return SetColorContent(h, tagHPEcolorContentType(1)); },
        [&] { tagHPEcolorContentType v; return GetColorContent(h, &v); },
        [&] { return SetSmartCopy(h, tagSmartCopyType(1)); },
        [&] { tagSmartCopyType v; return GetSmartCopy(h, &v); },
        [&] { return SetCocoBinPathName(h, "x"); },
        [&] { return GetCocoBinPathName(h, &text); },
    };
    // The count guards against an exported function being left out of the list above.
    ASSERT_EQ(calls.size(), 73u);  // 75 functions: all but the creator and the destroyer
    for (size_t n = 0; n < calls.size(); ++n) {
        // The index names the failing call, since the lambdas have no names of their own.
        EXPECT_EQ(calls[n](), DOZ_INVALID_DOZ_POINTER) << "call " << n;
    }
    // Destroying a null handle is expected only to return. The test checks nothing more.
    DestroyHostPrintEngine(nullptr);
}

// dlsym finds a symbol only under the name given, so each function must be exported with its
// unmangled C name.
TEST(engine_object_exports, TheLibraryExportsEveryFunctionUnderItsPlainName) {
    static const char* const names[] = {
        "CreateHostPrintEngine", "DestroyHostPrintEngine", "DOZInitialize", "DOZStartDoc",
        "DOZStartPage", "DOZSendBand", "DOZEndPage", "DOZEndDoc", "SetPipefilePath",
        "SetInputResolution", "GetInputResolution", "SetLeftMargin", "GetLeftMargin",
        "SetTopMargin", "GetTopMargin", "SetPrintableWidth", "GetPrintableWidth",
        "SetPrintableHeight", "GetPrintableHeight", "SetPhysicalWidth", "GetPhysicalWidth",
        "SetInstalledCartridge", "GetInstalledCartridge", "SetGrayscaleOutput",
        "GetGrayscaleOutput", "SetDOZRasterFormat", "GetDOZRasterFormat", "SetHalftoneAlgorithm",
        "GetHalftoneAlgorithm", "SetAlignmentInformation", "GetAlignmentInformation",
        "SetPageIntent", "GetPageIntent", "SetMediaType", "GetMediaType", "SetOutputPrintQuality",
        "GetOutputPrintQuality", "SetColorPreference", "GetColorPreference", "SetPaperTray",
        "GetPaperTray", "SetUseBothTrays", "GetUseBothTrays", "SetPaperCharacteristics",
        "GetPaperCharacteristics", "SetEdgeDetection", "GetEdgeDetection", "SetQuickPick",
        "GetQuickPick", "SetEdgeToEdge", "GetEdgeToEdge", "SetImageSharpeningLevel",
        "GetImageSharpeningLevel", "GetDropCounts", "ValidateProperties",
        "SetPageCharacteristics", "GetPageCharacteristics", "SetPrintMaximumResolution",
        "GetPrintMaximumResolution", "SetPaperSize", "GetPaperSize", "SetPrinterSerialNumber",
        "GetPrinterSerialNumber", "SetPrintheadCoCoData", "GetPrintheadCoCoData", "SetDuplexType",
        "GetDuplexType", "SetCocoBinPathName", "SetDuplexDryTimeDelay", "GetDuplexDryTimeDelay",
        "SetColorContent", "GetColorContent",
        // Exported without a caller in the system.
        "GetCocoBinPathName", "GetSmartCopy", "SetSmartCopy"};
    // This ties the list to the 75 exported functions the null-handle test counts, 73 plus the
    // creator and the destroyer.
    static_assert(sizeof names / sizeof names[0] == 75, "75 exported functions");
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here, with dlerror in
    // the message. ENGINE_TEST_HPEC names the built library.
    void* library = dlopen(ENGINE_TEST_HPEC, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : names) {
        // Each missing symbol is reported under its own name, and the loop goes on to check the
        // rest.
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    dlclose(library);
}

}  // namespace
