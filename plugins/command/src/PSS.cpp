// PSS.cpp - the setup object: names, pipeline, checks of the printer and job
// settings. The descriptor computation is in BinaryDescriptor.cpp.
#include "PSS.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <new>

// ---- The family's printer models ---------------------------------------------
// id = sub-family x 0x10 + variant.
const PrinterModel kOstrelPrinterModels[] = {
    {0x50, 5},   {0x51, 5},   {0x60, 6},   {0x61, 6},   {0x70, 7},   {0x71, 7},
    {0x80, 8},   {0x81, 8},   {0x90, 9},   {0x91, 9},   {0xA0, 10},  {0xA1, 10},
    {0xB0, 11},  {0xB1, 11},  {0xC0, 12},  {0xC1, 12},  {0xE0, 14},  {0xE1, 14},
    {0x1E0, 30}, {0x1F0, 31}, {0x200, 32}, {0x210, 33}, {0x220, 34}, {0x290, 41}};
// Computed from the array size, so adding or removing a row updates it; the table holds 24 models,
// and both ValidatePrinterID and GetPrinterSubFamily scan exactly that many.
const unsigned kOstrelPrinterModelCount = sizeof kOstrelPrinterModels / sizeof kOstrelPrinterModels[0];
// Kept apart from the table, so changing that row's id needs this constant changed as well.
const uint32_t kOstrelDraftModelId = 0x290;

namespace {

// Section name passed to every ReadConfig and GetProperty call here, so all config keys this
// object reads live under this one section.
const char* const kConfiguration = "Configuration";

// Allowed values, each list ended by its end marker.
const int32_t kAllowedMedia[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// Allowed stops at the end marker without testing it, so the marker is itself rejected: media 1 to
// 18, trays 2 and 3, qualities 1 to 5 and paper characteristics 1 to 20 pass.
const int32_t kAllowedTrays[] = {2, 3, 5};
const int32_t kAllowedQualities[] = {1, 2, 3, 4, 5, 6};
const int32_t kAllowedPaperCharacteristics[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
// These two lists end with CT_ENDOF, the same marker VerifyPrinterSettings passes when checking
// each slot.
const int32_t kAllowedSlot1[] = {CT_NONE, CT_CMY, CT_ENDOF};
const int32_t kAllowedSlot2[] = {CT_NONE, CT_K, CT_Kcm, CT_ENDOF};

// Searches a list up to its end marker.
bool Allowed(const int32_t* list, int32_t endMarker, int32_t value) {
    // Walks until it meets the marker, so a list lacking its marker would read past its end;
    // Allowed(kAllowedTrays, 5, 3) returns true at the second entry, while 5 ends the loop and
    // gives false.
    for (; *list != endMarker; ++list)
        if (*list == value) return true;
    return false;
}

// Margin and size limits, 300-dpi units.
const int32_t kLeftMargin[2] = {-30, 2580};
// Each pair is a minimum and maximum in 300-dpi units; InRange multiplies both by the scale, so at
// 600 dpi the top margin must lie between -60 and 450.
const int32_t kTopMargin[2] = {-30, 225};
const int32_t kPrintableWidth[2] = {0, 2610};
const int32_t kPrintableHeight[2] = {0, 5100};
const int32_t kPhysicalWidth[2] = {0, 2610};

// Both bounds are scaled in 64-bit arithmetic, and the test is inclusive at each end.
bool InRange(int64_t value, int64_t scale, const int32_t* range) {
    return value >= scale * range[0] && value <= scale * range[1];
}

// The default pipeline, in order.
const char* const kPipeline[] = {"EImageSharpen",   "EColorInline",   "ERasterExpansionAlgorithm",
                                 "EHalftoneModule", "EDotManagement", "ESwathBuilder",
                                 "EPrintCommandGenerator"};

// Copies at most 549 characters and always writes the terminator, so a longer name is cut short;
// the destination must hold NAME_SIZE bytes.
void CopyPath(char* to, const char* from) {
    strncpy(to, from, PSS::NAME_SIZE - 1);
    to[PSS::NAME_SIZE - 1] = '\0';
}

}  // namespace

// Sub-family 14 stands until GetPrinterSubFamily finds the printer's id in the table; both
// over-spray records start equal and GetExpandEdgeToEdgeRasters may later overwrite them.
PSS::PSS()
    : m_pPrinter(nullptr),
      m_pJob(nullptr),
      m_pFramework(nullptr),
      m_achConfigPath(),
      m_b2UseDebugSettings(0),
      m_aachPluginPath(),
      m_aeSlotType{CT_NOT_SET, CT_NOT_SET},
      m_afSlotUse{0, 0},
      m_eFamily(PF_OSTREL),
      m_eSubFamily(tagPrinterSubFamily(14)),
      m_aeCartridgeFamily{CF_ENDOF, CF_ENDOF},
      m_b4DualPrinting(0),
      m_b4FadeK(0),
      m_b4BuildSwaths(0),
      m_b4SendRGB(0),
      m_b4Azvane(0),
      m_ab4PageSize{2550, 3300},
      m_aab4OverSpray{{20, 24, 32, 16}, {20, 24, 32, 16}} {
    CopyPath(m_achMovement, "BrevandMovement");
    CopyPath(m_achPrintMode, "OstrelPMI");
    CopyPath(m_achPrinterCommand, "TolvanePrinterCommand");
    CopyPath(m_achDotManagement, "BrevandDotManagement");
    CopyPath(m_achCoCo, "BrevandCoCo");
    ResetDescriptor();
}

PSS::~PSS() {}

void PSS::ResetDescriptor() {
    // Builds the default in a local object and copies it into m_Descriptor once: 17 properties,
    // three for the page and seven for each slot.
    XAVO::PROPERTIES fresh;
    fresh.SetProperty("FileType", 10);
    fresh.SetProperty("CMYKBinaryDescriptor", 1);
    fresh.SetProperty("NumberOfPlanes", 0);
    static const char* const perSlot[] = {"VerticalRes",      "HorizontalRes", "VerticalInputRes",
                                          "HorizontalInputRes", "NumPasses",   "NumberOfPlanes"};
    // Keys join slot name and suffix, such as Slot1Type or Slot2HorizontalInputRes; the longest is
    // 23 characters, well inside the 64-byte buffer.
    for (const char* slot : {"Slot1", "Slot2"}) {
        char key[64];
        snprintf(key, sizeof key, "%sType", slot);
        fresh.SetProperty(key, 1);
        for (const char* name : perSlot) {
            snprintf(key, sizeof key, "%s%s", slot, name);
            fresh.SetProperty(key, 0);
        }
    }
    m_Descriptor.Copy(&fresh);
}

// ---- Names and values ----------------------------------------------------------

uint32_t PSS::CopyName(char* buffer, unsigned short size, const char* name) const {
    // Returns 1 for a null buffer or zero size; otherwise copies up to min(size, NAME_SIZE) - 1
    // characters, so size 10 gives at most 9 characters with the terminator at index 9, and size 1
    // gives an empty string.
    if (!buffer || size == 0) return 1;
    size_t limit = (size < size_t(NAME_SIZE) ? size_t(size) : size_t(NAME_SIZE)) - 1;
    strncpy(buffer, name, limit);
    buffer[limit] = '\0';
    return 0;
}

uint32_t PSS::GetMovementManagerClassName(char* b, unsigned short s) { return CopyName(b, s, m_achMovement); }
uint32_t PSS::GetPrintModeInfoClassName(char* b, unsigned short s) { return CopyName(b, s, m_achPrintMode); }
uint32_t PSS::GetPrinterCommandClassName(char* b, unsigned short s) { return CopyName(b, s, m_achPrinterCommand); }
uint32_t PSS::GetDotManagementClassName(char* b, unsigned short s) { return CopyName(b, s, m_achDotManagement); }
uint32_t PSS::GetCoCoClassName(char* b, unsigned short s) { return CopyName(b, s, m_achCoCo); }

uint32_t PSS::GetBinaryCMYKDescriptor(XAVO::PROPERTIES* out) {
    if (!out) return 1;
    out->Copy(&m_Descriptor);
    return 0;
}

uint32_t PSS::GetPrinterFamily(tagPrinterFamily* family) {
    if (!family) return 1;
    *family = m_eFamily;
    return 0;
}

// An id missing from the table returns 49 and leaves m_eSubFamily as it was; a known id such as
// 0x51 stores sub-family 5 in the member before copying it out, so the value persists.
uint32_t PSS::GetPrinterSubFamily(tagPrinterSubFamily* subFamily) {
    if (!subFamily) return 1;
    if (!m_pPrinter) return 1;
    uint32_t id = m_pPrinter->m_b4PrinterID;
    if (ValidatePrinterID(id) != 0) return 49;
    for (unsigned i = 0; i < kOstrelPrinterModelCount; ++i) {
        if (kOstrelPrinterModels[i].b4PrinterId == id) {
            m_eSubFamily = tagPrinterSubFamily(kOstrelPrinterModels[i].b4SubFamily);
            break;
        }
    }
    *subFamily = m_eSubFamily;
    return 0;
}

uint32_t PSS::GetCompressionType(tagDOZCompressionType* compression) {
    if (!compression) return 1;
    *compression = tagDOZCompressionType(3);
    return 0;
}

uint32_t PSS::GetFadeKEdgeToEdgeOption(uint32_t* option) {
    if (!option) return 1;
    *option = m_b4FadeK;
    return 0;
}

uint32_t PSS::GetExpandEdgeToEdgeRasters(uint32_t* expand) {
    if (!expand || !m_pPrinter || !m_pJob) return 1;
    // Expansion is on only when slot 1 is in use and the media type is 3, 7, 8 or 9.
    int32_t media = m_pPrinter->m_Media.m_eMediaType;
    *expand = (m_afSlotUse[0] && (media == 3 || media == 7 || media == 8 || media == 9)) ? 1 : 0;
    // As a side effect, some sub-families rewrite both over-spray records that GetOverSprays
    // reads, so the call order matters; a failed lookup leaves the records alone and still returns
    // 0.
    tagPrinterSubFamily sf;
    if (GetPrinterSubFamily(&sf) == 0) {
        switch (int32_t(sf)) {
            case 7: case 8: case 13: case 23: case 24: case 25: case 26: case 27: case 28: case 35:
                // Records run top, bottom, left, right, so these sub-families get a left
                // over-spray of 48 and none on the right, with top and bottom unchanged.
                for (auto& record : m_aab4OverSpray) {
                    record[2] = 48;
                    record[3] = 0;
                }
                break;
            case 33:
                // Sub-family 33 gets 24 at top and left and 0 at bottom and right.
                for (auto& record : m_aab4OverSpray) {
                    record[0] = 24;
                    record[1] = 0;
                    record[2] = 24;
                    record[3] = 0;
                }
                break;
            default:
                break;
        }
    }
    return 0;
}

uint32_t PSS::GetCartridgeFamily(tagDOZCartridgeLocationType location, tagCartridgeFamily* family) {
    if (!family) return 1;
    // Any location other than the two slots returns 12 and leaves the output untouched.
    if (location != CL_SLOT1 && location != CL_SLOT2) return 12;
    *family = m_aeCartridgeFamily[location];
    return 0;
}

uint32_t PSS::GetPrintDirection(tagDOZCartridgeLocationType location, tagPrintDirection* direction) {
    if (!direction) return 1;
    if (location != CL_SLOT1 && location != CL_SLOT2) return 12;
    *direction = PD_DEFAULT;
    return 0;
}

uint32_t PSS::GetDualPrintingOption(uint32_t* option) {
    if (!option) return 1;
    *option = m_b4DualPrinting;
    return 0;
}

uint32_t PSS::GetOverSprays(uint32_t* top, uint32_t* left, uint32_t* bottom, uint32_t* right) {
    if (!top || !left || !bottom || !right || !m_pPrinter || !m_pJob) return 1;
    // Both media margins are zeroed before any other check, so even the page-size failure below
    // leaves them at 0.
    m_pPrinter->m_Media.m_sb4LeftMargin = 0;
    m_pPrinter->m_Media.m_sb4TopMargin = 0;
    if (m_ab4PageSize[1] == 0) return 1;
    // Integer division: 600 dpi gives 2, and input below 300 dpi gives 0, which makes every
    // over-spray 0.
    uint32_t s = m_pJob->m_b4HorizontalInputResolution / 300;
    // Only the second record is read, and the out-parameters run top, left, bottom, right unlike
    // the record; at 600 dpi with 20, 24, 32, 16 the results are top 20, bottom 68, left 32, right
    // 64.
    const uint32_t* r = m_aab4OverSpray[1];
    *top = (s * r[0]) / 2;
    *bottom = *top + s * r[1];
    *left = (s * r[2]) / 2;
    *right = *left + s * r[3];
    return 0;
}

uint32_t PSS::GetBuildSwaths(uint32_t* v) { if (!v) return 1; *v = m_b4BuildSwaths; return 0; }
uint32_t PSS::GetSendRGB(uint32_t* v) { if (!v) return 1; *v = m_b4SendRGB; return 0; }
uint32_t PSS::GetAzvane(uint32_t* v) { if (!v) return 1; *v = m_b4Azvane; return 0; }

// ---- Set-up --------------------------------------------------------------------

uint32_t PSS::SetPrinter(Printer* printer) {
    if (!printer) return 1;
    m_pPrinter = printer;
    return 0;
}

uint32_t PSS::SetPrintJob(PrintJob* job) {
    if (!job) return 1;
    m_pJob = job;
    return 0;
}

uint32_t PSS::SetFramework(XAVO::FRAMEWORK* framework) {
    if (!framework) return 1;
    m_pFramework = framework;
    return 0;
}

uint32_t PSS::SetPluginPaths(const char* printerCommandName, const char* printheadName,
                             const char* commonName) {
    if (!printerCommandName || !printheadName || !commonName) return 1;
    CopyPath(m_aachPluginPath[0], printerCommandName);
    CopyPath(m_aachPluginPath[1], printheadName);
    CopyPath(m_aachPluginPath[2], commonName);
    return 0;
}

uint32_t PSS::SetConfigFile(const char* path) {
    // Returns 3 for a null path, and otherwise only when ReadConfigFile reports 0, which needs
    // debug settings on and a failed second read.
    if (!path) return 3;
    m_Configuration.ReadConfig(path, kConfiguration);
    CopyPath(m_achConfigPath, path);
    m_Configuration.GetProperty("UseDebugSettings", &m_b2UseDebugSettings, (unsigned short)0,
                                kConfiguration);
    return ReadConfigFile() ? 0 : 3;
}

uint32_t PSS::ReadConfigFile() {
    // With debug settings off this returns 1 at once, which SetConfigFile counts as success.
    if (m_b2UseDebugSettings == 0) return 1;
    if (!m_Configuration.ReadConfig(m_achConfigPath, kConfiguration)) return 0;
    unsigned int value = m_b4BuildSwaths;
    // Each current value is the default, so a missing key leaves the setting as it was; an
    // unsigned int carries it through GetProperty.
    m_Configuration.GetProperty("BuildSwaths", &value, m_b4BuildSwaths, kConfiguration);
    m_b4BuildSwaths = value;
    value = m_b4Azvane;
    m_Configuration.GetProperty("Azvane", &value, m_b4Azvane, kConfiguration);
    m_b4Azvane = value;
    return 1;
}

uint32_t PSS::ValidatePrinterID(uint32_t printerId) {
    for (unsigned i = 0; i < kOstrelPrinterModelCount; ++i)
        if (kOstrelPrinterModels[i].b4PrinterId == printerId) return 0;
    return 49;
}

uint32_t PSS::MapRequestedPrintQuality() {
    if (!m_pPrinter || !m_pJob) return 1;
    int32_t requested = m_pJob->m_eRequestedPrintQuality;
    // Quality 5 maps to PQ_NORMAL, 1 to 4 map to themselves, and any other request leaves the
    // mapped quality unchanged; the return is 0 either way, and VerifyPrinterSettingsBase then
    // checks the mapped value.
    if (requested == 5)
        m_pJob->m_eMappedPrintQuality = PQ_NORMAL;
    else if (requested >= 1 && requested <= 4)
        m_pJob->m_eMappedPrintQuality = tagDOZOutputPrintQualityType(requested);
    return 0;
}

// ---- Pipeline ------------------------------------------------------------------

uint32_t PSS::GetPipeline(const char* pipeFile, XAVO::EPipeline* pipeline) {
    // Unlike most methods here, 0 means failure and nonzero success.
    if (!pipeline) return 0;
    uint32_t result;
    // Opening only tests that the file can be read; it is closed at once and BuildPipe reads it by
    // name, and without a readable file the default pipeline is built.
    FILE* file = pipeFile ? fopen(pipeFile, "r") : nullptr;
    if (file) {
        fclose(file);
        result = uint32_t(pipeline->BuildPipe(pipeFile, m_b2UseDebugSettings, m_achConfigPath));
    } else {
        result = BuildPipeline(pipeline);
    }
    if (result == 0) return 0;
    // A built pipeline still fails if it cannot initialize or has no sink pad 0.
    if (!pipeline->Initialize() || !pipeline->GetSinkPad(0)) return 0;
    return result;
}

uint32_t PSS::BuildPipeline(XAVO::EPipeline* pipeline) {
    if (!pipeline || !m_pFramework) return 0;
    for (const char* name : kPipeline) {
        // A failed creation returns with the earlier elements already added to the pipeline.
        XAVO::EObject* element = m_pFramework->CreateElement(name);
        if (!element) return 0;
        element->SetProperty("Name", name);
        // In debug mode each element reads its own config section, named after the element.
        if (m_b2UseDebugSettings) element->ReadConfig(m_achConfigPath, name);
        if (!pipeline->AddElement(element)) {
            delete element;
            return 0;
        }
    }
    const unsigned count = sizeof kPipeline / sizeof kPipeline[0];
    // Links pad 0 of each element to pad 0 of the next, six links for seven elements; the first
    // element becomes the sink and the last the source.
    for (unsigned i = 0; i + 1 < count; ++i)
        if (!pipeline->ConnectElements(kPipeline[i], 0, kPipeline[i + 1], 0)) return 0;
    pipeline->SetProperty("SinkElement", kPipeline[0]);
    pipeline->SetProperty("SourceElement", kPipeline[count - 1]);
    return 1;
}

// ---- Checks --------------------------------------------------------------------

uint32_t PSS::VerifyPrinterSettingsBase() {
    if (!m_pPrinter || !m_pJob) return 1;
    const Media& m = m_pPrinter->m_Media;
    // Stops at the first failure: 23 for media, 24 for tray, 1 for quality, 23 again for paper
    // characteristics.
    if (!Allowed(kAllowedMedia, 19, m.m_eMediaType)) return 23;
    if (!Allowed(kAllowedTrays, 5, m.m_ePaperTray)) return 24;
    if (!Allowed(kAllowedQualities, 6, m_pJob->m_eMappedPrintQuality)) return 1;
    if (!Allowed(kAllowedPaperCharacteristics, 21, m.m_ePaperCharacteristics)) return 23;
    return 0;
}

uint32_t PSS::VerifyPrinterSettings() {
    uint32_t result = VerifyPrinterSettingsBase();
    if (result) return result;
    const Media& m = m_pPrinter->m_Media;
    const PrintJob& j = *m_pJob;
    if (j.m_b4HorizontalInputResolution == JOB_VALUE_NOT_SET) return 14;
    if (j.m_b4VerticalInputResolution == JOB_VALUE_NOT_SET) return 15;
    // Scales are resolution over 300, kept to 8 bits; 1200 dpi gives 4, so the left margin may lie
    // between -120 and 10320.
    int64_t sh = uint8_t(j.m_b4HorizontalInputResolution / 300);
    int64_t sv = uint8_t(j.m_b4VerticalInputResolution / 300);
    int32_t left = m.m_sb4LeftMargin, top = m.m_sb4TopMargin;
    // Glossy at normal quality checks half the margins: a top margin of 500 at 600 dpi becomes
    // 250, inside -60 to 450.
    if (m.m_eMediaType == MT_GLOSSY && j.m_eMappedPrintQuality == PQ_NORMAL) {
        left /= 2;
        top /= 2;
    }
    if (!InRange(top, sv, kTopMargin)) return 17;
    if (!InRange(left, sh, kLeftMargin)) return 16;
    if (!InRange(m.m_b4PrintableWidth, sh, kPrintableWidth)) return 18;
    if (!InRange(m.m_b4PrintableHeight, sv, kPrintableHeight)) return 19;
    if (!InRange(m.m_b4PhysicalWidth, sh, kPhysicalWidth)) return 20;

    const Cartridge& c = m_pPrinter->m_Cartridge;
    for (int s = 0; s < 2; ++s) {
        // Copies each slot's cartridge type and use flag, turning use off for K or Kcm cartridges
        // on media type 10.
        m_aeSlotType[s] = c.m_aeCartridgeType[s];
        m_afSlotUse[s] = c.m_afUseCartridge[s];
        if ((m_aeSlotType[s] == CT_Kcm || m_aeSlotType[s] == CT_K) && m.m_eMediaType == 10)
            m_afSlotUse[s] = 0;
    }
    if (!Allowed(kAllowedSlot1, CT_ENDOF, m_aeSlotType[0]) ||
        !Allowed(kAllowedSlot2, CT_ENDOF, m_aeSlotType[1]))
        return 29;
    // A slot is real when its type is above CT_NONE: slot 1 CMY in use with slot 2 empty passes,
    // slot 1 real but unused with slot 2 empty fails, and a lone real slot 2 must be in use.
    bool real1 = m_aeSlotType[0] > CT_NONE, real2 = m_aeSlotType[1] > CT_NONE;
    bool use1 = m_afSlotUse[0] != 0, use2 = m_afSlotUse[1] != 0;
    if (!real1 && !real2) return 29;
    if (!use1 && !use2) return 29;
    if (real1) return (real2 || use1) ? 0 : 29;
    return use2 ? 0 : 29;
}

uint32_t PSS::VerifyJobSettingsBase() {
    if (!m_pPrinter || !m_pJob) return 1;
    Media& m = m_pPrinter->m_Media;
    PrintJob& j = *m_pJob;
    const int32_t pq = j.m_eMappedPrintQuality;
    const int32_t pageChars = j.m_ePageCharacteristics;
    // Banner paper zeroes the printable height and returns 45 when edge-to-edge was requested.
    if (m.m_ePaperCharacteristics == PC_BANNER) {
        m.m_b4PrintableHeight = 0;
        if (j.m_fEdgeToEdge) return 45;
    }
    if (m.m_ePaperCharacteristics == PC_ENVELOPE) {
        m.m_eMediaType = MT_PLAIN;
        m.m_eRawMediaType = MT_PLAIN;
    }
    if (m.m_eMediaType == MT_IRON_ON_TRANSFER && pageChars >= 2 && pageChars <= 4) {
        m.m_eMediaType = MT_PLAIN;
        m.m_eRawMediaType = MT_PLAIN;
    }
    // Level 11 survives only for photo intent at a quality other than 1, and not at quality 2 on
    // plain media; otherwise it becomes 12.
    if (j.m_eImageSharpeningLevel == 11 &&
        !(j.m_ePageIntent == PI_PHOTO && pq != 1 && !(pq == 2 && m.m_eMediaType == MT_PLAIN)))
        j.m_eImageSharpeningLevel = tagDOZImageSharpeningLevel(12);
    // The resolution checks below go by the media as the paper adjustments
    // above left it, before media 10 is turned into glossy.
    const int32_t mediaBefore = m.m_eMediaType;
    // Media 10 becomes glossy with only slot 1's CMY cartridge in use, both in the printer's
    // record and in this object's copy, and edge-to-edge is switched off.
    if (m.m_eMediaType == 10) {
        m.m_eMediaType = MT_GLOSSY;
        m.m_eRawMediaType = MT_GLOSSY;
        Cartridge& c = m_pPrinter->m_Cartridge;
        c.m_aeCartridgeType[0] = CT_CMY;
        c.m_afUseCartridge[0] = 1;
        c.m_aeCartridgeType[1] = CT_NONE;
        c.m_afUseCartridge[1] = 0;
        m_aeSlotType[0] = CT_CMY;
        m_afSlotUse[0] = 1;
        m_aeSlotType[1] = CT_NONE;
        m_afSlotUse[1] = 0;
        j.m_fEdgeToEdge = 0;
    }
    const uint32_t h = j.m_b4HorizontalInputResolution, v = j.m_b4VerticalInputResolution;
    const int32_t rf = j.m_eRasterFormat;
    // Vertical is tested first, so failing both reports 15; quality 1 takes 300, or 600 for page
    // characteristics 2 to 4, quality 2 takes 600, or 300 on media glossy before the media 10
    // change, qualities 3 and 4 take only 600.
    if (rf >= 1 && rf <= 10) {
        auto accepts = [&](uint32_t r) {
            switch (pq) {
                case 1: return r == 300 || (r == 600 && pageChars >= 2 && pageChars <= 4);
                case 2: return r == 600 || (r == 300 && mediaBefore == MT_GLOSSY);
                case 3:
                case 4: return r == 600;
                default: return true;
            }
        };
        if (!accepts(v)) return 15;
        if (!accepts(h)) return 14;
    } else {
        // Other formats need exact values: quality 1 takes 300 or 600 each way, quality 2 only
        // 600, qualities 3 and 4 need 1200 or 2400 across and 1200 down, or 600 down on plain
        // media.
        const bool plain = m.m_eMediaType == MT_PLAIN;
        switch (pq) {
            case 1:
                if (h != 300 && h != 600) return 14;
                if (v != 300 && v != 600) return 15;
                break;
            case 2:
                if (h != 600) return 14;
                if (v != 600) return 15;
                break;
            case 3:
                if (h != 1200) return 14;
                if (v != 1200 && !(plain && v == 600)) return 15;
                break;
            case 4:
                if (h != 2400) return 14;
                if (v != 1200 && !(plain && v == 600)) return 15;
                break;
            default:
                break;
        }
    }
    return 0;
}

uint32_t PSS::VerifyJobSettings() {
    uint32_t result = VerifyJobSettingsBase();
    if (result) return result;
    // Runs only after the base checks pass; the result is 1 when CMYKBinaryDescriptor still reads
    // 1, its reset value and the default when absent, and 0 otherwise.
    GenerateBinaryCMYKDescriptor();
    int descriptor = 1;
    m_Descriptor.GetProperty("CMYKBinaryDescriptor", &descriptor, 1);
    return descriptor == 1 ? 1 : 0;
}
