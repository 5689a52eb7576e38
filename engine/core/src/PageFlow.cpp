// HostPrintEngine page flow: validation, the page start with its page-start
// message, the bands of raster lines and the page end.
#include <string.h>

#include <memory>
#include <new>

#include "EProcessedData.h"
#include "HostPrintEngine.h"
#include "PSSBase.h"
#include "QObjects.h"
#include "XAVO.h"

namespace {

// Section names passed to the configuration reads. Tuning and test values come from
// "Configuration". The debug alignment overrides and head-to-head offsets come from "Alignment".
const char* const kConfigurationSection = "Configuration";
const char* const kAlignmentSection = "Alignment";

// The raster message class and line buffer of one raster format. The buffer
// holds `planes` bits per pixel for binary formats, else `bytesPerPixel`
// bytes per pixel (planar formats: one byte per plane).
struct RasterLayout {
    // Class name handed to the framework's CreateQObject. The created object must be a QRaster, or
    // AllocatePageRaster fails with DOZ_INSUFFICIENT_MEMORY.
    const char* messageClass;
    // Used only when planes is 0; multiplies the pixel width directly.
    uint32_t bytesPerPixel;  // contone formats
    // A nonzero value selects the bit-packed size formula in AllocatePageRaster instead of
    // bytesPerPixel.
    uint32_t planes;         // binary formats
};

// Fills layout for a raster format code and returns true. Any code outside 1 to 22 returns false
// and leaves layout untouched, which AllocatePageRaster reports as DOZ_INVALID_RASTER_FORMAT.
// Several codes share one layout: 12 and 14 both give the binary message class with 3 planes, and
// 1 and 2 both give 3 bytes per pixel.
bool LayoutOf(uint32_t format, RasterLayout& layout) {
    switch (format) {
    case 1: case 2:
        layout = {"QRGBContoneRaster", 3, 0};
        return true;
    case 3: case 4: case 5: case 6: case 7:
        layout = {"QRGBContoneRaster", 4, 0};
        return true;
    case 8:
        layout = {"QRGBContoneRaster", 1, 0};
        return true;
    case 9: case 10:
        layout = {"QCMYKContoneRaster", 4, 0};
        return true;
    case 11:
        layout = {"QCMYKBinaryRaster", 0, 1};
        return true;
    case 12: case 14:
        layout = {"QCMYKBinaryRaster", 0, 3};
        return true;
    case 13: case 15:
        layout = {"QCMYKBinaryRaster", 0, 4};
        return true;
    case 16: case 17: case 19: case 21:
        layout = {"QCMYKBinaryRaster", 0, 6};
        return true;
    case 18: case 20:
        layout = {"QCMYKBinaryRaster", 0, 7};
        return true;
    case 22:
        layout = {"QCMYKBinaryRaster", 0, 8};
        return true;
    default:
        return false;
    }
}

// Kinds of page-start values.
enum ValueKind { SIGNED, UNSIGNED, SHORT };

// Tuning values of the configuration, in message order, with their kind and
// default. Rows 13 to 24 and 26 to 40; "Azvane" (row 25) lies between them.
struct ConfigValue {
    // Used both as the key read from the configuration and as the property name set on the
    // message.
    const char* key;
    // Selects the C type of the local that CopyConfigValue reads into, and so which typed
    // GetProperty and SetProperty overloads run.
    ValueKind kind;
    // Returned by the configuration read when the key is absent. It is cast to the kind's type
    // before use.
    int32_t defaultValue;
};

// Copied in array order right after the setup object's answers. Azvane is set between this table
// and kTestValues, so the order of the three steps in SendStartPage fixes the message order.
const ConfigValue kTuningValues[] = {
    {"UseAlternateModes", SHORT, 0},      {"E2EStartPosOffsetAdjust", SHORT, 0},
    {"LeftMarginAdjust", SIGNED, 0},      {"TopMarginAdjust", SIGNED, 0},
    {"TopFormAdjust", SIGNED, 0},         {"FrontDistAfterInd", SHORT, 0},
    {"FrontDistRev", SHORT, 0},           {"RearDistAfterInd", SHORT, 0},
    {"RearDistRev", SHORT, 0},            {"TopForm", SHORT, 0},
    {"PrintHeadSet", UNSIGNED, 0},        {"Points", SHORT, 0},
};

// CoCoOnOff is the only entry whose default is 1; every other test value falls back to 0 when its
// key is absent.
const ConfigValue kTestValues[] = {
    {"CoCoOnOff", SHORT, 1},   {"CoCoTest", SHORT, 0},   {"DotCounts", SHORT, 0},
    {"DiluteTest", SHORT, 0},  {"SaveRgb", SHORT, 0},    {"KillPlanes", UNSIGNED, 0},
    {"KillC", UNSIGNED, 0},    {"Killc", UNSIGNED, 0},   {"KillM", UNSIGNED, 0},
    {"Killm", UNSIGNED, 0},    {"KillY", UNSIGNED, 0},   {"Killy", UNSIGNED, 0},
    {"Killdc", UNSIGNED, 0},   {"Killdm", UNSIGNED, 0},  {"KillK", UNSIGNED, 0},
    {"EdgeToEdge", SHORT, 0},
};

// Copies one configuration value into the message under the same key.
void CopyConfigValue(const XAVO::PROPERTIES& config, XAVO::QObject* message,
                     const ConfigValue& value) {
    // Each kind reads into a local of the matching type, so the typed GetProperty overload applies
    // and the same typed value reaches SetProperty. The default is converted to that type first.
    switch (value.kind) {
    case SIGNED: {
        int number = 0;
        config.GetProperty(value.key, &number, value.defaultValue, kConfigurationSection);
        message->SetProperty(value.key, number);
        break;
    }
    case UNSIGNED: {
        unsigned int number = 0;
        config.GetProperty(value.key, &number, static_cast<unsigned int>(value.defaultValue),
                           kConfigurationSection);
        message->SetProperty(value.key, number);
        break;
    }
    case SHORT: {
        unsigned short number = 0;
        config.GetProperty(value.key, &number, static_cast<unsigned short>(value.defaultValue),
                           kConfigurationSection);
        message->SetProperty(value.key, number);
        break;
    }
    }
}

// Alignment values in message order: the key, the index of the value, and the
// key of the debug override in section "Alignment" (null: none). The index of
// "Slot2NonDraftBidiAlignment" depends on the page (see SendStartPage).
struct AlignmentValue {
    // Property name set on the QStartPage message.
    const char* key;
    // Position in the cartridge's m_ab4AlignmentValue array. kSlot2NonDraftBidiIndex marks the one
    // entry whose position is resolved per page.
    int index;
    // Looked up only when debug settings are on. The cartridge value is passed as the default, so
    // an absent key keeps it.
    const char* overrideKey;
};

// A sentinel that no real position uses. SendStartPage replaces it with 12 or 7 before indexing.
const int kSlot2NonDraftBidiIndex = -1;

// Rows are in message order, not index order. For example, the PhotoK skews (25, 26) come before
// the Magenta non-draft bidi values (19, 20). Index 7 is reached only through the sentinel entry,
// and index 12 can be read by two entries.
const AlignmentValue kAlignmentValues[] = {
    {"DraftHorizontalAlignment", 0, nullptr},
    {"NonDraftHorizontalAlignment", 1, "HorizontalAlignmentValue"},
    {"DraftVerticalAlignment", 2, nullptr},
    {"NonDraftVerticalAlignment", 3, "VerticalAlignmentValue"},
    {"Slot1DraftBidiAlignment", 4, nullptr},
    {"Slot2DraftBidiAlignment", 5, nullptr},
    {"Slot1NonDraftBidiAlignment", 6, "Slot1_Cyan_NonDraft_Bidi"},
    {"Slot2NonDraftBidiAlignment", kSlot2NonDraftBidiIndex, "Slot2_Cyan_NonDraft_Bidi"},
    {"Slot1SkewValue", 8, nullptr},
    {"Slot2SkewValue", 9, nullptr},
    {"Slot1SkewPattern", 10, nullptr},
    {"Slot2SkewPattern", 11, nullptr},
    {"Slot2_NonDraft_Bidi_Near", 12, nullptr},
    {"Slot1_Vertical_Bidi", 13, nullptr},
    {"Slot1_NonDraft_Bidi_Far", 14, nullptr},
    {"Slot2_NonDraft_Bidi_Far", 15, nullptr},
    {"Slot2_Vertical_Bidi", 16, nullptr},
    {"Slot1_Cyan_Skew", 17, "Slot1_Cyan_Skew"},
    {"Slot2_Cyan_Skew", 18, "Slot2_Cyan_Skew"},
    {"Slot1_PhotoK_Skew", 25, "Slot1_PhotoK_Skew"},
    {"Slot2_PhotoK_Skew", 26, "Slot2_PhotoK_Skew"},
    {"Slot1_PhotoK_Best_Bidi", 33, "Slot1_PhotoK_Best_Bidi"},
    {"Slot2_PhotoK_Best_Bidi", 34, "Slot2_PhotoK_Best_Bidi"},
    {"Slot1_Photo_Cyan_Best_Bidi", 35, "Slot1_Photo_Cyan_Best_Bidi"},
    {"Slot2_Photo_Cyan_Best_Bidi", 36, "Slot2_Photo_Cyan_Best_Bidi"},
    {"Slot1_Magenta_NonDraft_Bidi", 19, "Slot1_Magenta_NonDraft_Bidi"},
    {"Slot2_Magenta_NonDraft_Bidi", 20, "Slot2_Magenta_NonDraft_Bidi"},
    {"Slot1_Yellow_NonDraft_Bidi", 21, "Slot1_Yellow_NonDraft_Bidi"},
    {"Slot2_Yellow_NonDraft_Bidi", 22, "Slot2_Yellow_NonDraft_Bidi"},
    {"Slot1_Cyan_Best_Bidi", 27, "Slot1_Cyan_Best_Bidi"},
    {"Slot2_Cyan_Best_Bidi", 28, "Slot2_Cyan_Best_Bidi"},
    {"Slot1_Magenta_Best_Bidi", 29, "Slot1_Magenta_Best_Bidi"},
    {"Slot2_Magenta_Best_Bidi", 30, "Slot2_Magenta_Best_Bidi"},
    {"Slot1_Yellow_Best_Bidi", 31, "Slot1_Yellow_Best_Bidi"},
    {"Slot2_Yellow_Best_Bidi", 32, "Slot2_Yellow_Best_Bidi"},
    {"Slot1_Color_Printhead_Height", 23, "Slot1_Color_Printhead_Height"},
    {"Slot2_Color_Printhead_Height", 24, "Slot2_Color_Printhead_Height"},
};

// Ties the table length to the alignment count the interface declares. Adding an alignment field
// without a key here fails to compile.
static_assert(sizeof kAlignmentValues / sizeof kAlignmentValues[0] == DOZ_ALIGNMENT_FIELD_COUNT,
              "one alignment key per alignment value");

// Identity conversion used on enum arguments. Passing them as int32_t selects the signed
// SetProperty overload instead of leaving overload choice to enum promotion.
int32_t I(int32_t value) {
    return value;
}

}  // namespace

// ---- Validation ----------------------------------------------------------------

tagDOZStatus HostPrintEngine::ValidateProperties() {
    // The setup object is checked first because every later step calls into it.
    LogEntry("ValidateProperties");
    if (m_pPSS == nullptr) {
        // The setup object exists only from document start to document end.
        LogExit();
        return DOZ_INVALID_STATE;
    }
    // The three checks run in order and stop at the first nonzero status. The setup object's
    // status is returned unchanged as tagDOZStatus, so 0 stands for success throughout.
    uint32_t status = m_pPSS->MapRequestedPrintQuality();
    if (status == 0) {
        status = m_pPSS->VerifyPrinterSettings();
    }
    if (status == 0) {
        status = m_pPSS->VerifyJobSettings();
    }
    LogExit();
    return static_cast<tagDOZStatus>(status);
}

// ---- Page start ------------------------------------------------------------------

tagDOZStatus HostPrintEngine::StartPage() {
    LogEntry("StartPage");
    tagDOZStatus status = DOZ_SUCCESS;
    // Settings changed since the last page are revalidated first. Otherwise a page may start only
    // after the previous one ended, so two StartPage calls in a row give DOZ_INVALID_STATE.
    if (m_b4State == STATE_SETTINGS_CHANGED) {
        status = ValidateProperties();
    } else if (m_b4State != STATE_PAGE_ENDED) {
        status = DOZ_INVALID_STATE;
    }
    // Pipeline wiring runs only while m_fFirstPagePending is set, and only after validation
    // succeeded.
    if (status == DOZ_SUCCESS && m_fFirstPagePending) {
        status = WirePipeline();
    }
    if (status == DOZ_SUCCESS) {
        // Allocation precedes SendStartPage, so an unknown raster format is reported before any
        // page-start message is pushed.
        status = AllocatePageRaster();
    }
    if (status == DOZ_SUCCESS) {
        status = SendStartPage();
        if (status != DOZ_SUCCESS) {
            // The page did not start: its raster message and buffer go.
            ReleasePageRaster();
        }
    }
    // On any failure the state is left unchanged, so the caller sees the same state as before the
    // call.
    if (status == DOZ_SUCCESS) {
        m_b4State = STATE_PAGE_STARTED;
    }
    LogExit();
    return status;
}

tagDOZStatus HostPrintEngine::AllocatePageRaster() {
    // Releases first, so each call starts from no raster message and no buffer.
    ReleasePageRaster();

    const uint32_t format = static_cast<uint32_t>(m_PrintJob.m_eRasterFormat);
    RasterLayout layout;
    if (!LayoutOf(format, layout)) {
        return DOZ_INVALID_RASTER_FORMAT;
    }
    const uint64_t width = m_Printer.m_Media.m_b4PrintableWidth;
    // Both sizes are computed in 64 bits, so the product with a 32-bit width cannot wrap. Binary
    // formats pack bits and add one byte: 3 planes at 100 pixels is 300 bits, so 37 + 1 = 38
    // bytes. Contone formats multiply: 4 bytes at 100 pixels is 400 bytes.
    const uint64_t bytes = layout.planes != 0 ? layout.planes * width / 8 + 1
                                              : layout.bytesPerPixel * width;
    if (bytes > UINT32_MAX) {
        // Beyond any line the interface can describe.
        return DOZ_INSUFFICIENT_MEMORY;
    }

    // The class name comes from LayoutOf, so the factory must be able to create every class listed
    // there.
    XAVO::QObject* message = m_pFramework->CreateQObject(layout.messageClass);
    m_pRaster = dynamic_cast<QRaster*>(message);
    if (m_pRaster == nullptr) {
        delete message;
        return DOZ_INSUFFICIENT_MEMORY;
    }
    // A zero width still gets a one-byte buffer, so the pointer is non-null. The recorded size
    // stays 0, which makes SendBand reject any nonzero bytesPerRaster.
    m_pbRasterBuffer = new (std::nothrow) uint8_t[bytes != 0 ? bytes : 1];
    if (m_pbRasterBuffer == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }
    // These two limits are what SendBand checks every band against.
    m_b4RasterBufferSize = static_cast<uint32_t>(bytes);
    m_b4RasterPixelCapacity = static_cast<uint32_t>(width);
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SendStartPage() {
    // Owned here, and released once pushed: the setup object's answers and
    // the configuration reads below may throw (std::bad_alloc), and the
    // message with its properties must not be left behind.
    std::unique_ptr<XAVO::QObject> created(m_pFramework->CreateQObject("QStartPage"));
    // The dynamic_cast gives null both for a failed creation and for an object of another class.
    // In either case created still deletes whatever was made.
    QStartPage* message = dynamic_cast<QStartPage*>(created.get());
    if (message == nullptr) {
        return DOZ_INSUFFICIENT_MEMORY;
    }

    XAVO::PROPERTIES descriptor;
    // The descriptor is filled into a local set and then copied into the message's own descriptor
    // properties.
    m_pPSS->GetBinaryCMYKDescriptor(&descriptor);
    message->m_DescriptorProperties.Copy(&descriptor);

    const PrintJob& job = m_PrintJob;
    Media& media = m_Printer.m_Media;
    const Cartridge& cartridge = m_Printer.m_Cartridge;

    // Rows 1 to 12: the setup object's answers and the maximum resolution.
    tagPrinterFamily family = PF_NOT_SET;
    tagPrinterSubFamily subFamily = PSF_NOT_SET;
    tagDOZCompressionType compression = tagDOZCompressionType(0);
    tagPrintDirection direction[2] = {PD_RTOL, PD_RTOL};
    tagCartridgeFamily cartridgeFamily[2] = {CF_NOT_SET, CF_NOT_SET};
    // Every answer starts at a fixed default. A getter that leaves its output untouched still
    // yields a defined property value.
    uint32_t dualHead = 0, fadeK = 0, buildSwaths = 0, sendRGB = 0, azvane = 0;
    m_pPSS->GetPrinterFamily(&family);
    m_pPSS->GetPrinterSubFamily(&subFamily);
    m_pPSS->GetCompressionType(&compression);
    m_pPSS->GetPrintDirection(CL_SLOT1, &direction[0]);
    m_pPSS->GetPrintDirection(CL_SLOT2, &direction[1]);
    m_pPSS->GetCartridgeFamily(CL_SLOT1, &cartridgeFamily[0]);
    m_pPSS->GetCartridgeFamily(CL_SLOT2, &cartridgeFamily[1]);
    m_pPSS->GetDualPrintingOption(&dualHead);
    m_pPSS->GetFadeKEdgeToEdgeOption(&fadeK);
    m_pPSS->GetBuildSwaths(&buildSwaths);
    m_pPSS->GetSendRGB(&sendRGB);
    message->SetProperty("PrinterFamily", I(family));
    message->SetProperty("PrinterSubFamily", I(subFamily));
    message->SetProperty("Compression", I(compression));
    message->SetProperty("Slot1PrintDirection", I(direction[0]));
    message->SetProperty("Slot2PrintDirection", I(direction[1]));
    message->SetProperty("Slot1CartridgeFamily", I(cartridgeFamily[0]));
    message->SetProperty("Slot2CartridgeFamily", I(cartridgeFamily[1]));
    message->SetProperty("DualHeadPrinting", dualHead);
    message->SetProperty("PrintMaximumResolution", job.m_b4PrintMaximumResolution);
    message->SetProperty("FadeKEdgeToEdge", fadeK);
    message->SetProperty("BuildSwaths", buildSwaths);
    message->SetProperty("SendRGB", sendRGB);

    // Rows 13 to 41: the configuration's tuning and test values.
    for (const ConfigValue& value : kTuningValues) {
        CopyConfigValue(m_ConfigProperties, message, value);
    }
    // Azvane is read between the two tables so it lands at row 25.
    m_pPSS->GetAzvane(&azvane);
    message->SetProperty("Azvane", azvane);
    for (const ConfigValue& value : kTestValues) {
        CopyConfigValue(m_ConfigProperties, message, value);
    }

    // Rows 42 to 52: the job settings; the quality is the mapped one.
    message->SetProperty("PaperCharacteristics", I(media.m_ePaperCharacteristics));
    message->SetProperty("HorizontalInputResolution", job.m_b4HorizontalInputResolution);
    message->SetProperty("VerticalInputResolution", job.m_b4VerticalInputResolution);
    message->SetProperty("PrintQuality", I(job.m_eMappedPrintQuality));
    message->SetProperty("ColorPreference", I(job.m_eColorPreference));
    message->SetProperty("DOZRasterFormat", I(job.m_eRasterFormat));
    message->SetProperty("HalftoneAlgorithm", I(job.m_eHalftoneAlgorithm));
    message->SetProperty("PageIntent", I(job.m_ePageIntent));
    message->SetProperty("ImageSharpeningLevel", I(job.m_eImageSharpeningLevel));
    message->SetProperty("DuplexType", I(job.m_eDuplexType));
    message->SetProperty("DuplexDryTimeDelay", I(job.m_eDuplexDryTimeDelay));

    // Rows 53 to 57: edge-to-edge expansion and its over-spray. The setup
    // object's GetOverSprays sets the margins to 0, so they are read after.
    uint32_t expand = 0;
    if (job.m_fEdgeToEdge != 0) {
        m_pPSS->GetExpandEdgeToEdgeRasters(&expand);
    }
    message->SetProperty("ExpandRasters", expand);
    uint32_t top = 0, left = 0, bottom = 0, right = 0;
    if (expand == 1) {
        m_pPSS->GetOverSprays(&top, &left, &bottom, &right);
    }
    message->SetProperty("TopOverSprayPixels", top);
    message->SetProperty("LeftOverSprayPixels", left);
    message->SetProperty("BottomOverSprayPixels", bottom);
    message->SetProperty("RightOverSprayPixels", right);
    // The margins are plain members of the message, not properties, and travel through its own
    // Serialize.
    message->m_sb4LeftMargin = media.m_sb4LeftMargin;
    message->m_sb4TopMargin = media.m_sb4TopMargin;

    // Rows 58 to 64: page geometry and media.
    message->SetProperty("PrintableWidth", media.m_b4PrintableWidth);
    message->SetProperty("PrintableHeight", media.m_b4PrintableHeight);
    message->SetProperty("PhysicalWidth", media.m_b4PhysicalWidth);
    message->SetProperty("MediaType", I(media.m_eMediaType));
    message->SetProperty("RawMediaType", I(media.m_eRawMediaType));
    message->SetProperty("PaperTrayLocation", I(media.m_ePaperTray));
    message->SetProperty("PaperCharacteristics", I(media.m_ePaperCharacteristics));

    // Rows 65 to 100: alignment values, with the debug overrides.
    const bool debug = m_b2UseDebugSettings == 1;
    if (debug) {
        ReadConfigSection(kAlignmentSection);
    }
    // Two cases show the rule. Raw media type 1 at mapped quality 2 is plainDraft, so even a
    // CT_Kcm in slot 2 uses index 7. The same cartridge at quality 3 uses index 12.
    const bool plainDraft = media.m_eRawMediaType == 1 && (job.m_eMappedPrintQuality == 1 ||
                                                           job.m_eMappedPrintQuality == 2);
    const int slot2NonDraftBidi =
        cartridge.m_aeCartridgeType[1] == CT_Kcm && !plainDraft ? 12 : 7;
    for (const AlignmentValue& alignment : kAlignmentValues) {
        const int index =
            alignment.index == kSlot2NonDraftBidiIndex ? slot2NonDraftBidi : alignment.index;
        // Indexes in the table reach 36, so m_ab4AlignmentValue must hold at least 37 values.
        unsigned int value = cartridge.m_ab4AlignmentValue[index];
        if (debug && alignment.overrideKey != nullptr) {
            // The cartridge value is passed as the default, so an absent override key leaves it
            // unchanged.
            m_ConfigProperties.GetProperty(alignment.overrideKey, &value, value,
                                           kAlignmentSection);
        }
        message->SetProperty(alignment.key, value);
    }

    // Rows 101 to 104: cartridges; black and photo printheads do not print on
    // media class 10.
    static const char* const typeKeys[2] = {"Slot1CartridgeType", "Slot2CartridgeType"};
    static const char* const useKeys[2] = {"Slot1UseCartridge", "Slot2UseCartridge"};
    for (int slot = 0; slot < 2; ++slot) {
        const tagDOZCartridgeType type = cartridge.m_aeCartridgeType[slot];
        // A CT_K in slot 1 on media type 10 sends use 0 even when m_afUseCartridge[0] is 1. The
        // cartridge type itself is still sent unchanged.
        const uint32_t use = (type == CT_Kcm || type == CT_K) && media.m_eMediaType == 10
                                 ? 0
                                 : cartridge.m_afUseCartridge[slot];
        message->SetProperty(typeKeys[slot], I(type));
        message->SetProperty(useKeys[slot], use);
    }

    // Rows 105 to 112.
    message->SetProperty("UseBothTrays", media.m_fUseBothTrays);
    message->SetProperty("GrayscaleOutput", static_cast<uint32_t>(job.m_eGrayscaleOutput));
    message->SetProperty("EdgeDetection", job.m_fEdgeDetection);
    message->SetProperty("QuickPick", job.m_fQuickPick);
    message->SetProperty("EdgeToEdge", job.m_fEdgeToEdge);
    message->SetProperty("SmartCopy", static_cast<uint32_t>(job.m_eSmartCopy));
    message->SetProperty("PrinterSerialNumber", m_Printer.m_acPrinterSerialNumber);
    // PaperSize is set only when the job marks it as set with exactly 1; otherwise this method
    // sets no PaperSize property.
    if (job.m_fPaperSizeSet == 1) {
        message->SetProperty("PaperSize", job.m_b4PaperSize);
    }

    // The printheads' calibration data travel by reference.
    message->m_pbColorCoCoData = cartridge.m_pbColorCoCoData;
    message->m_b4ColorCoCoDataLength = cartridge.m_b4ColorCoCoDataLength;
    message->m_pbPhotoCoCoData = cartridge.m_pbPhotoCoCoData;
    message->m_b4PhotoCoCoDataLength = cartridge.m_b4PhotoCoCoDataLength;

    // Rows 113 and 114: head-to-head offsets, debug only.
    if (debug) {
        // Each offset defaults to 0 when its key is absent from the Alignment section.
        static const char* const offsetKeys[2] = {"HeadToHeadOffsetK", "HeadToHeadOffsetKcm"};
        for (const char* key : offsetKeys) {
            int offset = 0;
            m_ConfigProperties.GetProperty(key, &offset, 0, kAlignmentSection);
            message->SetProperty(key, offset);
        }
    }

    // created deletes the message when this returns, whatever Push reports.
    return Push(message);
}

// ---- Bands -----------------------------------------------------------------------

tagDOZStatus HostPrintEngine::SendBand(uint32_t xStart, uint32_t yStart, uint32_t numRasters,
                                       uint32_t pixelsPerRaster, uint32_t bytesPerRaster,
                                       const uint8_t* rasterData) {
    // The logged data length is the band's total bytes, computed in 64 bits and then cast to 32.
    LogEntry("SendBand",
             {Arg("b4XStart", xStart), Arg("b4YStart", yStart), Arg("b4NumRasters", numRasters),
              Arg("b4PixelsPerRaster", pixelsPerRaster), Arg("b4BytesPerRaster", bytesPerRaster),
              Arg("pbRasterData", rasterData,
                  static_cast<uint32_t>(static_cast<uint64_t>(numRasters) * bytesPerRaster))});
    // A line must fit the page's raster buffer, in bytes and in pixels:
    // every element reads the pixel count's worth of data from it.
    if (bytesPerRaster > m_b4RasterBufferSize || pixelsPerRaster > m_b4RasterPixelCapacity) {
        LogExit();
        return DOZ_INVALID_VALUE;
    }
    // Checked after the size limits, so an oversize line is reported as DOZ_INVALID_VALUE whatever
    // the state.
    if (m_b4State != STATE_PAGE_STARTED && m_b4State != STATE_BANDS_SENT) {
        LogExit();
        return DOZ_INVALID_STATE;
    }
    // Null data is accepted when there is nothing to copy, that is, zero lines or zero-byte lines.
    if (rasterData == nullptr && numRasters != 0 && bytesPerRaster != 0) {
        LogExit();
        return DOZ_FAILED;
    }

    // One QRaster object, created in AllocatePageRaster, is reused for every line of every band.
    // The per-band fields are set once here and the per-line ones in the loop.
    QRaster& raster = *m_pRaster;
    raster.m_b4PixelsPerRaster = pixelsPerRaster;
    raster.m_b4BytesPerRaster = bytesPerRaster;
    raster.m_eDOZRasterFormatType = static_cast<uint32_t>(m_PrintJob.m_eRasterFormat);
    raster.m_b4XStart = xStart;

    tagDOZStatus status = DOZ_SUCCESS;
    const uint8_t* line = rasterData;
    // Each line is copied into the page buffer before it is pushed, so the message points at
    // page-owned memory, not the caller's. The source pointer advances bytesPerRaster per line.
    // For example, yStart 100 with 3 lines pushes rows 100, 101 and 102.
    for (uint32_t i = 0; i < numRasters; ++i, line += bytesPerRaster) {
        if (bytesPerRaster != 0) {
            memcpy(m_pbRasterBuffer, line, bytesPerRaster);
        }
        raster.m_b4YStart = yStart + i;
        raster.m_pbRasterData = m_pbRasterBuffer;
        // This computes m_b4XStartOffsetPixel from the copied line. A result at or past
        // pixelsPerRaster means the line is skipped.
        raster.CalculateRasterOffsets();
        // All-white lines are not sent.
        if (raster.m_b4XStartOffsetPixel < pixelsPerRaster) {
            status = Push(&raster);
            // The first failed push ends the band. Lines already pushed stay sent, and the state
            // is not advanced.
            if (status != DOZ_SUCCESS) {
                break;
            }
        }
    }
    // A band with zero lines, or with only skipped lines, still moves the state to
    // STATE_BANDS_SENT.
    if (status == DOZ_SUCCESS) {
        m_b4State = STATE_BANDS_SENT;
    }
    LogExit();
    return status;
}

// ---- Page end ----------------------------------------------------------------------

tagDOZStatus HostPrintEngine::EndPage(uint32_t abortFlag) {
    LogEntry("EndPage", {Arg("fAbortFlag", abortFlag)});
    // EndPage is allowed with or without bands since the page started.
    if (m_b4State != STATE_PAGE_STARTED && m_b4State != STATE_BANDS_SENT) {
        LogExit();
        return DOZ_INVALID_STATE;
    }
    tagDOZStatus status = DOZ_SUCCESS;
    // Created through the factory and deleted right after Push returns.
    XAVO::QObject* message = m_pFramework->CreateQObject("QEndPage");
    if (message == nullptr) {
        status = DOZ_INSUFFICIENT_MEMORY;
    } else {
        // The caller's abort flag is forwarded unchanged as an unsigned int.
        message->SetProperty("AbortFlag", static_cast<unsigned int>(abortFlag));
        status = Push(message);
        delete message;
    }
    ReleasePageRaster();
    // The page's raster resources are gone whatever the push reported, so the
    // page has ended: the caller can end the document (or start the next
    // page) and learns the failure from the result.
    m_b4State = STATE_PAGE_ENDED;
    LogExit();
    return status;
}
