// ESwathBuilder.cpp - the swath builder pipeline element.
#include "ESwathBuilder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "Movement.h"
#include "PrintModeInfo.h"
#include "Printhead.h"

namespace {

const char kOwnSection[] = "ESwathBuilder";
const char kCommandSection[] = "EPrintCommandGenerator";

uint32_t U32(const XAVO::PROPERTIES& p, const char* key, uint32_t def = 0, const char* section = "Standard") {
    unsigned int v = def;
    p.GetProperty(key, &v, def, section);
    return v;
}

int32_t S32(const XAVO::PROPERTIES& p, const char* key, int32_t def = 0, const char* section = "Standard") {
    int v = def;
    p.GetProperty(key, &v, def, section);
    return v;
}

uint16_t U16(const XAVO::PROPERTIES& p, const char* key, uint16_t def = 0, const char* section = "Standard") {
    unsigned short v = def;
    p.GetProperty(key, &v, def, section);
    return v;
}

// The page's descriptor keys live in its descriptor set; a page built by hand
// (a pipe description) may carry them in its own set instead.
uint32_t DescU32(QStartPage* page, const char* key) {
    unsigned int v = 0;
    // A successful lookup in the descriptor set returns at once, even when the value stored there
    // is 0. Only a failed lookup falls back to the page's own "Standard" section.
    if (page->m_DescriptorProperties.GetProperty(key, &v, 0u)) return v;
    return U32(*page, key);
}

uint16_t DescU16(QStartPage* page, const char* key) {
    unsigned short v = 0;
    // This is the 16-bit twin of DescU32. A key that the descriptor set holds wins over the page's
    // own value.
    if (page->m_DescriptorProperties.GetProperty(key, &v, (unsigned short)0)) return v;
    return U16(*page, key);
}

}  // namespace

// Until a page sets them, the print quality code is 2 and the media code is 1. Swath building
// starts on, and no document or page is ready.
ESwathBuilder::ESwathBuilder()
    : m_pPrintController(nullptr), m_pPrintMode(nullptr), m_pMovement(nullptr), m_b4NextLine(0),
      m_b4PageEndLine(0), m_eFirstDescriptor(0), m_pDropCounts(nullptr), m_ab4SlotByteWidths{}, m_aeSlotTypes{},
      m_aeColorOrderCodes{}, m_ePrintQuality(2), m_eMediaType(1), m_b4LineShift(0), m_b2TotalPlanes(0),
      m_fBuildSwaths(1), m_fDocumentReady(0), m_fPageReady(0), m_b4PageNumber(0), m_pSourcePad(nullptr),
      m_pSinkPad(nullptr),
      m_PageInfo{}, m_Descriptor{} {
    // Both identity keys are needed. ReportStartDocumentError reads "EObjectType" and PushError
    // reads "Name".
    SetProperty("EObjectType", "ESwathBuilder");
    SetProperty("Name", "ESwathBuilder");
}

ESwathBuilder::~ESwathBuilder() { ReleaseDocumentObjects(); }

// Each pointer is nulled after its delete, so the call at the next document start and the one in
// the destructor never delete twice. Clearing both ready flags makes StartPage and Raster refuse
// work until a later StartDocument gets through.
void ESwathBuilder::ReleaseDocumentObjects() {
    delete m_pPrintController;
    m_pPrintController = nullptr;
    delete m_pPrintMode;
    m_pPrintMode = nullptr;
    delete m_pMovement;
    m_pMovement = nullptr;
    delete m_pDropCounts;
    m_pDropCounts = nullptr;
    m_fDocumentReady = 0;
    m_fPageReady = 0;
}

// Pads are created only once, and a repeated call reuses them. The source pad must exist before
// m_SendSwath is initialised with it. A failed allocation or registration returns 0. Otherwise the
// result of the swath sender's initialisation is returned.
int ESwathBuilder::Initialize() {
    if (!m_pSourcePad) {
        m_pSourcePad = new (std::nothrow) XAVO::SOURCEPAD(this);
        if (!m_pSourcePad || !AddSourcePad(m_pSourcePad)) return 0;
    }
    const int result = m_SendSwath.Initialize(m_pSourcePad);
    if (!m_pSinkPad) {
        m_pSinkPad = new (std::nothrow) XAVO::SINKPAD(this, 0);
        if (!m_pSinkPad || !AddSinkPad(m_pSinkPad)) return 0;
    }
    return result;
}

// Every outgoing message goes through source pad 0. Without that pad the message is dropped with a
// log line and 0 is returned.
int ESwathBuilder::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    if (!pad) {
        ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
        return 0;
    }
    return pad->Push(message);
}

// Start-document failures reuse the member message m_ErrorMessage, stamped with up to 200
// characters of "EObjectType". StartDocument ignores the forwarding result.
int ESwathBuilder::ReportStartDocumentError(const char* text) {
    char name[201];
    GetProperty("EObjectType", name, sizeof name, "");
    m_ErrorMessage.SetProperty("EObjectName", name);
    m_ErrorMessage.SetProperty("ErrorString", text);
    return Forward(&m_ErrorMessage);
}

// Page and raster failures build a fresh QError carrying the name, the id and the text. It always
// returns 0, so callers can return it directly as their failure result.
int ESwathBuilder::PushError(const char* text, int errorId) {
    QError error;
    char name[33];
    GetProperty("Name", name, sizeof name, "");
    error.SetProperty("EObjectName", name);
    error.SetProperty("ErrorID", errorId);
    error.SetProperty("ErrorString", text);
    Forward(&error);
    return 0;
}

// A null message is accepted with 1. End-of-stream messages pass straight through before any type
// check. A start-page or raster message whose dynamic type does not match falls through to plain
// forwarding and returns 1, as does every other type.
int ESwathBuilder::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    if (message->GetEOF()) return Forward(message);
    switch (message->GetType()) {
    case QTYPE_STARTDOC: return StartDocument(message);
    case QTYPE_STARTPAGE:
        if (QStartPage* page = dynamic_cast<QStartPage*>(message)) return StartPage(page);
        break;
    case QTYPE_ENDPAGE: return EndPage(message);
    case QTYPE_ENDDOC: return EndDocument(message);
    case QTYPE_CMYKBINARYRASTER:
        if (QRaster* raster = dynamic_cast<QRaster*>(message)) return Raster(raster);
        break;
    default:
        break;
    }
    Forward(message);
    return 1;
}

int ESwathBuilder::StartDocument(XAVO::QObject* message) {
    // The start is forwarded first, so downstream sees it before any error this method raises.
    Forward(message);
    m_b4LineShift = 0;
    m_b4PageNumber = 0;
    ReleaseDocumentObjects();  // a second document start frees the first's objects

    char className[551];
    // Class names come from the start message and go to the framework as they are. Without a
    // framework, both the movement and the print mode stay null.
    message->GetProperty("MovementManagerClassName", className, sizeof className, "");
    m_pMovement = m_pFramework ? static_cast<Movement*>(m_pFramework->CreateObject(className)) : nullptr;
    // Failure is only reported here. The method stops later, at the check that both objects exist.
    if (!m_pMovement) ReportStartDocumentError("Can not allocat in start document.");

    message->GetProperty("PrintModeInfoClassName", className, sizeof className, "");
    m_pPrintMode = m_pFramework ? static_cast<PrintModeInfo*>(m_pFramework->CreateObject(className)) : nullptr;
    if (m_pPrintMode)
        m_pPrintMode->SetDebugProperties(this);
    else
        ReportStartDocumentError("Can not allocat in start document.");

    // When the framework cannot supply the drop-count object, it is built directly. If both ways
    // fail, EndPage still forwards the page end but returns 0 without sending counts.
    m_pDropCounts = m_pFramework ? static_cast<QDropCounts*>(m_pFramework->CreateQObject((char*)"QDropCounts")) : nullptr;
    if (!m_pDropCounts) m_pDropCounts = new (std::nothrow) QDropCounts();
    if (!m_pDropCounts) ReportStartDocumentError("Can not create QDropCounts object in start document.");

    // A failed allocation returns at once. Objects already created stay owned and are freed at the
    // next document start or at destruction.
    m_pPrintController = new (std::nothrow) PrintController();
    if (!m_pPrintController) {
        ReportStartDocumentError("Can not allocate in start document.");
        return 0;
    }
    // Without both objects the controller can do nothing: the document ends here.
    if (!m_pMovement || !m_pPrintMode) return 0;
    m_pPrintController->SetDebugProperties(this);
    // m_fDocumentReady is set whatever the controller returns, so later pages still reach the
    // controller's StartPage.
    const int result = m_pPrintController->StartDocument(&m_SendSwath, m_pPrintMode, m_pMovement);
    m_fDocumentReady = 1;
    return result;
}

// Each page resets line tracking and byte widths, and bumps the page number, which starts at 1 for
// the warnings. It then fills the descriptor and page records and checks geometry. If the
// controller accepts the page, the page is forwarded with head pointers and a swath-size message
// follows.
int ESwathBuilder::StartPage(QStartPage* page) {
    QSwathSize swathSize;
    m_b4LineShift = 0;
    m_b4NextLine = 0;
    m_ab4SlotByteWidths[0] = m_ab4SlotByteWidths[1] = 0;
    m_fPageReady = 0;
    ++m_b4PageNumber;

    // The descriptor record.
    tagBinaryDescriptorInfo& d = m_Descriptor;
    d.eCMYKBinaryDescriptor = (int32_t)DescU32(page, "CMYKBinaryDescriptor");
    d.eFileType = (int32_t)DescU32(page, "FileType");
    d.eSlot1Type = (int32_t)DescU32(page, "Slot1Type");
    d.eSlot2Type = (int32_t)DescU32(page, "Slot2Type");
    d.b2Slot1NumberOfPlanes = DescU16(page, "Slot1NumberOfPlanes");
    d.b2Slot2NumberOfPlanes = DescU16(page, "Slot2NumberOfPlanes");
    d.b2Slot1NumPasses = DescU16(page, "Slot1NumPasses");
    d.b2Slot2NumPasses = DescU16(page, "Slot2NumPasses");
    d.b4Slot1VerticalRes = DescU32(page, "Slot1VerticalRes");
    d.b4Slot2VerticalRes = DescU32(page, "Slot2VerticalRes");
    d.b4Slot1HorizontalRes = DescU32(page, "Slot1HorizontalRes");
    d.b4Slot2HorizontalRes = DescU32(page, "Slot2HorizontalRes");
    d.b4Slot1VerticalInputRes = DescU32(page, "Slot1VerticalInputRes");
    d.b4Slot2VerticalInputRes = DescU32(page, "Slot2VerticalInputRes");
    d.b4Slot1HorizontalInputRes = DescU32(page, "Slot1HorizontalInputRes");
    d.b4Slot2HorizontalInputRes = DescU32(page, "Slot2HorizontalInputRes");

    // The page information.
    PrintController::tagPrinterCntlPageInfo& p = m_PageInfo;
    // Zeroing first means every field not assigned below stays 0. Under PF_TAVRUNE, for example,
    // the printhead heights are never assigned.
    std::memset(&p, 0, sizeof p);
    p.ePrinterFamily = tagPrinterFamily(S32(*page, "PrinterFamily"));
    p.ePrinterSubFamily = tagPrinterSubFamily(S32(*page, "PrinterSubFamily"));
    p.fDualHeadPrinting = U32(*page, "DualHeadPrinting");
    p.fEdgeToEdge = U32(*page, "EdgeToEdge");
    p.bSlot1SkewPattern = (uint8_t)U32(*page, "Slot1SkewPattern");
    p.bSlot2SkewPattern = (uint8_t)U32(*page, "Slot2SkewPattern");
    // Slot 1 skew takes the cyan-specific key when present, else the generic one. Slot 2 takes the
    // photo-K key over the generic one, but only when slot 2's type is 2.
    p.b2Slot1Skew = U16(*page, "Slot1_Cyan_Skew", U16(*page, "Slot1SkewValue"));
    p.b2Slot2Skew = U16(*page, "Slot2SkewValue");
    if (d.eSlot2Type == 2) p.b2Slot2Skew = U16(*page, "Slot2_PhotoK_Skew", p.b2Slot2Skew);
    // The alignment is divided by 8, rounded to nearest with halves up: 19 gives (19+4)>>3 = 2, 20
    // gives 3 and 4 gives 1.
    p.b2NonDraftVerticalAlignment = (uint16_t)((U32(*page, "NonDraftVerticalAlignment") + 4) >> 3);
    p.b2DraftVerticalAlignment = (uint16_t)((U32(*page, "DraftVerticalAlignment") + 4) >> 3);
    p.fFadeKEdgeToEdge = U32(*page, "FadeKEdgeToEdge");
    // A value in this element's own section wins. The page's value serves only as the default.
    p.eCompression = tagDOZCompressionType(S32(*this, "Compression", S32(*page, "Compression"), kOwnSection));
    // All three far-alignment entries per slot get the same value. The per-slot loop below may
    // replace them with the near values.
    for (int i = 0; i < 3; ++i) {
        p.ab2Slot1FarBidi[i] = U16(*page, "Slot1_NonDraft_Bidi_Far");
        p.ab2Slot2FarBidi[i] = U16(*page, "Slot2_NonDraft_Bidi_Far");
    }
    p.b2LeftOverspray = U16(*page, "LeftOverSprayPixels");
    p.b2RightOverspray = U16(*page, "RightOverSprayPixels");
    p.b2TopOverspray = U16(*page, "TopOverSprayPixels");
    p.b2BottomOverspray = U16(*page, "BottomOverSprayPixels");
    p.pbPageData = nullptr;  // the page start carries no data block of its own
    p.b4PageDataLength = 0;
    p.ePaperCharacteristics = S32(*page, "PaperCharacteristics");
    p.ePaperTray = S32(*page, "PaperTrayLocation");
    p.eMediaType = tagDOZMediaType(S32(*page, "MediaType"));
    p.ePrintQuality = S32(*page, "PrintQuality");
    p.fQuickPick = U32(*page, "QuickPick");
    p.fUseBothTrays = U32(*page, "UseBothTrays");
    p.b2DraftHorizontalAlignment = U16(*page, "DraftHorizontalAlignment");
    p.b2NonDraftHorizontalAlignment = U16(*page, "NonDraftHorizontalAlignment");
    p.b2HorizontalInputResolution = U16(*page, "HorizontalInputResolution");
    p.b2Slot1DraftBidi = U16(*page, "Slot1DraftBidiAlignment");
    p.b2Slot2DraftBidi = U16(*page, "Slot2DraftBidiAlignment");
    p.b2VerticalInputResolution = U16(*page, "VerticalInputResolution");
    // These two come from this element's properties under the command generator's section, not
    // from the page. Unset, they default to 0xFFFFFFFF and 44.
    p.b4MaximumDualHeadMemory = U32(*this, "MaximumDualHeadMemory", 0xFFFFFFFFu, kCommandSection);
    p.bCommandType = (uint8_t)U32(*this, "CommandType", 44, kCommandSection);
    p.b2Slot1VerticalBidi = U16(*page, "Slot1_Vertical_Bidi");
    p.b2Slot2VerticalBidi = U16(*page, "Slot2_Vertical_Bidi");
    p.b2PhysicalWidth = U16(*page, "PhysicalWidth");
    p.b2E2EStartPosOffsetAdjust = U16(*page, "E2EStartPosOffsetAdjust");
    p.sb4LeftMarginAdjust = S32(*page, "LeftMarginAdjust");
    p.sb4TopMarginAdjust = S32(*page, "TopMarginAdjust");
    p.sb4TopFormAdjust = S32(*page, "TopFormAdjust");
    p.b2FrontDistAfterInd = U16(*page, "FrontDistAfterInd");
    p.b2FrontDistRev = U16(*page, "FrontDistRev");
    p.b2RearDistAfterInd = U16(*page, "RearDistAfterInd");
    p.b2RearDistRev = U16(*page, "RearDistRev");
    p.b2TopForm = U16(*page, "TopForm");
    p.b4HeadToHeadOffsetKcm = U32(*page, "HeadToHeadOffsetKcm");
    p.b4HeadToHeadOffsetK = U32(*page, "HeadToHeadOffsetK");

    // Bidirectional alignment by family, quality and media.
    m_ePrintQuality = p.ePrintQuality;
    m_eMediaType = p.eMediaType;
    const int32_t slot2Type = (int32_t)DescU32(page, "Slot2Type");
    // PF_TAVRUNE uses one non-draft value for all three entries per slot. Other families use the
    // per-colour "Best" keys for quality 4, or quality 3 on media 3, and the "NonDraft" keys
    // otherwise.
    if (p.ePrinterFamily == PF_TAVRUNE) {
        for (int i = 0; i < 3; ++i) {
            p.ab2Slot1Bidi[i] = U16(*page, "Slot1NonDraftBidiAlignment");
            p.ab2Slot2Bidi[i] = U16(*page, "Slot2NonDraftBidiAlignment");
        }
    } else {
        if (m_ePrintQuality == 4 || (m_ePrintQuality == 3 && m_eMediaType == 3)) {
            p.ab2Slot1Bidi[0] = U16(*page, "Slot1_Cyan_Best_Bidi");
            p.ab2Slot1Bidi[1] = U16(*page, "Slot1_Magenta_Best_Bidi");
            p.ab2Slot1Bidi[2] = U16(*page, "Slot1_Yellow_Best_Bidi");
            if (slot2Type != 3) {
                p.ab2Slot2Bidi[0] = U16(*page, "Slot2_Photo_Cyan_Best_Bidi");
                p.ab2Slot2Bidi[1] = U16(*page, "Slot2_PhotoK_Best_Bidi");
                p.ab2Slot2Bidi[2] = U16(*page, "Slot2_Photo_Cyan_Best_Bidi");
            }
        } else {
            p.ab2Slot1Bidi[0] = U16(*page, "Slot1NonDraftBidiAlignment");
            p.ab2Slot1Bidi[1] = U16(*page, "Slot1_Magenta_NonDraft_Bidi");
            p.ab2Slot1Bidi[2] = U16(*page, "Slot1_Yellow_NonDraft_Bidi");
            if (slot2Type != 3) {
                p.ab2Slot2Bidi[0] = U16(*page, "Slot2NonDraftBidiAlignment");
                p.ab2Slot2Bidi[1] = U16(*page, "Slot2_Magenta_NonDraft_Bidi");
                p.ab2Slot2Bidi[2] = U16(*page, "Slot2_Yellow_NonDraft_Bidi");
            }
        }
        // A slot 2 of type 3 skips both per-colour sets. It gets one non-draft value in all three
        // entries.
        if (slot2Type == 3)
            for (int i = 0; i < 3; ++i) p.ab2Slot2Bidi[i] = U16(*page, "Slot2NonDraftBidiAlignment");
        p.ab2ColorPrintheadHeight[0] = U16(*page, "Slot1_Color_Printhead_Height");
        p.ab2ColorPrintheadHeight[1] = U16(*page, "Slot2_Color_Printhead_Height");
    }
    p.bAlternateShingleMode = (uint8_t)U32(*this, "AlternateShingleMode", 0, kOwnSection);
    m_eFirstDescriptor = d.eCMYKBinaryDescriptor;

    // Per slot: type, colour order, far alignment, planes and width.
    const uint32_t hir = p.b2HorizontalInputResolution;
    const uint32_t vir = p.b2VerticalInputResolution;
    // A missing printable width or height reads as 0xFFFFFFFF. Whenever the target resolution is
    // at least the input resolution, that trips the size checks below.
    const uint32_t printableWidth = U32(*page, "PrintableWidth", 0xFFFFFFFFu);
    const uint32_t printableHeight = U32(*page, "PrintableHeight", 0xFFFFFFFFu);
    const char* geometryError = nullptr;
    // A zero input resolution skips the divisions below, leaving widths and line count 0, and the
    // page fails with this text. A later geometry error replaces an earlier one, so only the last
    // is reported.
    if (hir == 0 || vir == 0) geometryError = "Page geometry: an input resolution is 0";
    m_b2TotalPlanes = 0;
    for (int s = 0; s < 2; ++s) {
        const int32_t type = s == 0 ? d.eSlot1Type : d.eSlot2Type;
        m_aeSlotTypes[s] = type;
        // Slot types map to colour order codes: 3 gives 4, 2 gives 3, 4 gives 1, and any other
        // gives 0. EndPage sends these codes out with the drop counts.
        m_aeColorOrderCodes[s] = type == 3 ? 4 : type == 2 ? 3 : type == 4 ? 1 : 0;
        const uint32_t slotRes = s == 0 ? d.b4Slot1HorizontalInputRes : d.b4Slot2HorizontalInputRes;
        uint16_t* bidi = s == 0 ? p.ab2Slot1Bidi : p.ab2Slot2Bidi;
        uint16_t* farBidi = s == 0 ? p.ab2Slot1FarBidi : p.ab2Slot2FarBidi;
        // The far values are overwritten with the near ones unless the family is PF_TAVRUNE, the
        // code is not 4 and the slot's resolution is not 300. Only that case keeps the far keys
        // read earlier.
        if (m_aeColorOrderCodes[s] == 4 || slotRes == 300 || p.ePrinterFamily != PF_TAVRUNE)
            for (int i = 0; i < 3; ++i) farBidi[i] = bidi[i];
        m_b2TotalPlanes = (uint16_t)(m_b2TotalPlanes + (s == 0 ? d.b2Slot1NumberOfPlanes : d.b2Slot2NumberOfPlanes));
        // Printable width and both oversprays scale from the page's input resolution to the
        // slot's. For example, 2400 px at 600 plus 10+10 overspray, for a slot at 1200, gives
        // 2400*1200/600 + 20*1200/600 = 4840 px.
        uint64_t width = 0;
        if (hir) {
            width = (uint64_t)printableWidth * slotRes / hir +
                    ((uint64_t)p.b2LeftOverspray + p.b2RightOverspray) * slotRes / hir;
        }
        // Widths above 0xFFFF*8 = 524280 px are rejected, which keeps the byte width within 16
        // bits. The rejected slot's width becomes 0. Byte width rounds up, so 4840 px is 605 bytes
        // and 4841 px is 606.
        if (width > 0xFFFFull * 8) {
            geometryError = "Page geometry: the line is too wide";
            width = 0;
        }
        (s == 0 ? p.b4Slot1Width : p.b4Slot2Width) = (uint32_t)width;
        m_ab4SlotByteWidths[s] = (unsigned long)((width + 7) / 8);
    }
    uint64_t lines = 0;
    // The page length uses slot 2's vertical resolution alone. For example, 3300 lines at 300 plus
    // 6+6 overspray, at 600, gives 6600 + 24 = 6624 lines.
    if (vir) {
        lines = (uint64_t)printableHeight * d.b4Slot2VerticalRes / vir +
                ((uint64_t)p.b2TopOverspray + p.b2BottomOverspray) * d.b4Slot2VerticalRes / vir;
    }
    if (lines > 0xFFFFFFFEull) {
        geometryError = "Page geometry: the page is too long";
        lines = 0;
    }
    p.b4PageLines = (uint32_t)lines;
    // The end line is also Raster's upper bound, and 0 turns that bound off.
    m_b4PageEndLine = p.b4PageLines;

    int pageOk = 0;
    const char* failure = geometryError;
    // The controller sees the page only with a ready document and sound geometry. The failure text
    // is chosen in order: geometry error, missing document, the controller's last error, then a
    // generic text.
    if (!m_fDocumentReady || !m_pPrintController) {
        failure = failure ? failure : "Swath building has no print mode for this document";
    } else if (!geometryError) {
        pageOk = m_pPrintController->StartPage(&p, &d);
        if (!pageOk) failure = m_pPrintController->GetLastError();
    }
    if (pageOk) {
        Printhead* heads[2] = {nullptr, nullptr};
        m_pPrintMode->GetPrintheads(heads);
        // Head pointers travel to downstream elements as integer properties of the page.
        page->SetProperty("Slot1PrintHead", (unsigned long)(uintptr_t)heads[0]);
        page->SetProperty("Slot2PrintHead", (unsigned long)(uintptr_t)heads[1]);
    }
    // The page is forwarded even after a failed set-up, and before the error, so downstream sees
    // the page start and then the error.
    int result = Forward(page);
    m_b4PageEndLine = p.b4PageLines;
    if (!pageOk) {
        PushError(failure && *failure ? failure : "Page set-up failed", 1);
        return 0;
    }
    m_fPageReady = 1;

    // The swath-size message carries the controller's swath byte size and the print mode's eight
    // nozzle offsets. They go slot 1 then slot 2, even then odd, and left-to-right then
    // right-to-left.
    swathSize.SetProperty("SwathByteSize", (unsigned int)m_pPrintController->GetSwathByteSize());
    short offsets[8] = {};
    m_pPrintMode->GetNozzleOffsets(&offsets[0], &offsets[1], &offsets[2], &offsets[3], &offsets[4], &offsets[5],
                                   &offsets[6], &offsets[7]);
    static const char* const kOffsetKeys[8] = {
        "Slot1_EvenNozzleOffsetAdjustLTOR", "Slot1_EvenNozzleOffsetAdjustRTOL", "Slot1_OddNozzleOffsetAdjustLTOR",
        "Slot1_OddNozzleOffsetAdjustRTOL",  "Slot2_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustRTOL",
        "Slot2_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustRTOL"};
    for (int i = 0; i < 8; ++i) swathSize.SetProperty(kOffsetKeys[i], (int)offsets[i]);
    // A page's "BuildSwaths" value also carries over to later pages lacking the key. Only 1 sends
    // the swath-size message, while Raster builds swaths for any non-zero value.
    m_fBuildSwaths = U32(*page, "BuildSwaths", m_fBuildSwaths);
    if (m_fBuildSwaths == 1) result = Forward(&swathSize);
    return result;
}

int ESwathBuilder::EndPage(XAVO::QObject* message) {
    m_b4LineShift = 0;
    const unsigned char abort = (unsigned char)U32(*message, "AbortFlag");
    unsigned long counts[12] = {};
    // The controller is touched only for a page whose set-up succeeded. Otherwise the counts stay
    // 0 and the page end is still forwarded.
    if (m_pPrintController && m_fPageReady) {
        m_pPrintController->EndPage(abort);
        m_pPrintController->GetDotCountsForThePage(counts);
        ReportUnsentDots();
    }
    m_fPageReady = 0;
    Forward(message);
    if (!m_pDropCounts) return 0;
    static const char* const kSlot1[6] = {"Slot1DropCount1", "Slot1DropCount2", "Slot1DropCount3",
                                          "Slot1DropCount4", "Slot1DropCount5", "Slot1DropCount6"};
    static const char* const kSlot2[6] = {"Slot2DropCount1", "Slot2DropCount2", "Slot2DropCount3",
                                          "Slot2DropCount4", "Slot2DropCount5", "Slot2DropCount6"};
    m_pDropCounts->SetProperty("Slot1CartridgeType", (int)m_aeSlotTypes[0]);
    m_pDropCounts->SetProperty("Slot1ColorOrderDescriptor", (int)m_aeColorOrderCodes[0]);
    // Entries 0 to 5 of the controller's counts belong to slot 1 and entries 6 to 11 to slot 2.
    // The drop counts go out after the page end.
    for (int i = 0; i < 6; ++i) m_pDropCounts->SetProperty(kSlot1[i], (unsigned int)counts[i]);
    m_pDropCounts->SetProperty("Slot2CartridgeType", (int)m_aeSlotTypes[1]);
    m_pDropCounts->SetProperty("Slot2ColorOrderDescriptor", (int)m_aeColorOrderCodes[1]);
    for (int i = 0; i < 6; ++i) m_pDropCounts->SetProperty(kSlot2[i], (unsigned int)counts[6 + i]);
    return Forward(m_pDropCounts);
}

// Dots of the page's lines that no swath carried are lost from the printed
// page: one line for the page, each ink that lost dots and how many. The job
// goes on (the page is printed without them), so a warning, not an error.
void ESwathBuilder::ReportUnsentDots() {
    uint64_t counts[PrintController::INKS] = {};
    m_pPrintController->GetUnsentDotsForThePage(counts);
    char text[400];
    int used = std::snprintf(text, sizeof text, "WARNING: Page %u: dots never sent to the printer:",
                             (unsigned)m_b4PageNumber);
    int inks = 0;
    // snprintf returns the length it wanted, so used can pass the buffer size. The loop stops
    // there, leaving the line cut short instead of writing past the end.
    for (int ink = 0; ink < PrintController::INKS && used > 0 && used < (int)sizeof text; ++ink) {
        if (!counts[ink]) continue;
        // The first ink gets no comma, and each entry adds " name count".
        used += std::snprintf(text + used, sizeof text - (size_t)used, "%s %s %" PRIu64, inks++ ? "," : "",
                              PrintController::InkName(ink), counts[ink]);
    }
    // Nothing is logged when every count is 0.
    if (inks) ErrorMessage("%s\n", text);
}

int ESwathBuilder::EndDocument(XAVO::QObject* message) {
    const unsigned char abort = (unsigned char)U32(*message, "AbortFlag");
    // The per-document objects stay alive here. They are freed at the next document start or at
    // destruction.
    if (m_pPrintController) m_pPrintController->EndDocument(abort);
    return Forward(message);
}

int ESwathBuilder::Raster(QRaster* raster) {
    uint32_t line = raster->m_b4YStart;
    // Gap shortening for draft on plain paper: white gaps between text lines
    // move the following lines up.
    if (m_ePrintQuality == 1 && m_eMediaType == 1) {
        line -= m_b4LineShift;
        if (line != m_b4NextLine) {
            // A line before the expected one wraps to a huge gap, so it also clears the shift.
            const uint32_t gap = line - m_b4NextLine;
            const tagPrinterFamily family = m_pPrintMode ? m_pPrintMode->GetPrinterFamily() : PF_NOT_SET;
            // Families other than the two named keep limit and minimum at 255 with step 0. A gap
            // of 255 or more clears the shift, and smaller gaps change nothing.
            uint32_t limit = 255, minimum = 255, step = 0;
            if (family == PF_OSTREL) limit = 80, minimum = 10, step = 4;
            else if (family == PF_TAVRUNE) limit = 40, minimum = 5, step = 2;
            if (gap >= limit) {
                line += m_b4LineShift;
                m_b4LineShift = 0;
            } else if (gap >= minimum) {
                m_b4LineShift += step;
                line -= step;
            }
        }
        // The shortened line is written back, so downstream and the controller see the moved
        // position.
        raster->m_b4YStart = line;
    }

    // With building off, rasters are forwarded, shifted but otherwise unchanged, and only the
    // expected line is tracked.
    if (!m_fBuildSwaths) {
        m_b4NextLine = line + 1;
        return Forward(raster);
    }
    if (!m_fPageReady || !m_pPrintController) return 0;  // the page failed its set-up (reported then)
    // Lines run from the expected one up to the page end inclusive, and skipped lines are sent as
    // white space first. The byte range rounds the start down and the end up, so pixels 5 to 20
    // become bytes 0 to 3.
    if (line >= m_b4NextLine && (m_b4PageEndLine == 0 || line <= m_b4PageEndLine)) {
        if (line != m_b4NextLine) m_pPrintController->SkipWhiteSpace(line - m_b4NextLine);
        m_pPrintController->OutputRaster(raster->m_pbRasterData, line, raster->m_b4XStartOffsetPixel / 8,
                                         (raster->m_b4XEndOffsetPixel + 7) / 8, m_ab4SlotByteWidths,
                                         raster->m_b4BytesPerRaster);
        m_b4NextLine = line + 1;
        return 1;
    }
    // Repeated, earlier or past-the-end lines are rejected with an error and return 0.
    return PushError("Incoming raster is out of range", 1);
}
