// EPrintCommandGenerator.cpp - see EPrintCommandGenerator.h.
#include "EPrintCommandGenerator.h"

#include <string.h>

#include <new>

#include "Printhead.h"
#include "QObjects.h"

namespace {

const char* const kOwn = "EPrintCommandGenerator";

// Starts from the fallback and lets GetProperty overwrite it, so a missing key yields the
// fallback. Reads from the "Standard" section unless another section is given.
template <class T>
T Read(XAVO::PROPERTIES* set, const char* key, T fallback = 0, const char* section = "Standard") {
    T value = fallback;
    set->GetProperty(key, &value, fallback, section);
    return value;
}

// Reads an int and keeps only its low 16 bits, e.g. 70000 becomes 4464.
uint16_t Low16(XAVO::PROPERTIES* set, const char* key) {
    int value = 0;
    set->GetProperty(key, &value, 0);
    return uint16_t(value);
}

}  // namespace

// m_pError may be null after nothrow allocation. Initialize reports that as failure, and
// RaiseError then does nothing.
EPrintCommandGenerator::EPrintCommandGenerator()
    : m_pError(new (std::nothrow) QError),
      m_pWriter(nullptr),
      m_PageInfo(),
      m_fStartPagePending(0),
      m_b4BuildSwaths(1),
      m_b4SendRGB(0) {
    SetProperty("EObjectType", "EPrintCommandGenerator");
    SetProperty("Name", "EPrintCommandGenerator");
}

EPrintCommandGenerator::~EPrintCommandGenerator() {
    delete m_pWriter;
    delete m_pError;
}

int EPrintCommandGenerator::Initialize() {
    // If pads already exist, Initialize returns success without adding any, so repeated calls
    // create no extra pads.
    if (GetSourcePadCount() != 0) return 1;
    XAVO::SOURCEPAD* source = new (std::nothrow) XAVO::SOURCEPAD(this);
    // The pad is deleted here only when it was never added.
    if (!source || !AddSourcePad(source)) {
        delete source;
        return 0;
    }
    // The sender is bound to source pad 0, the same pad Forward pushes to, so commands and
    // forwarded messages leave on one pad.
    if (!m_Sender.Initialize(source)) return 0;
    XAVO::SINKPAD* sink = new (std::nothrow) XAVO::SINKPAD(this, 0);
    if (!sink || !AddSinkPad(sink)) {
        delete sink;
        return 0;
    }
    // A failed allocation of the error message is reported only here, after both pads have been
    // created.
    return m_pError ? 1 : 0;
}

int EPrintCommandGenerator::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* source = GetSourcePad(0);
    // Returns the push result, or 0 when there is no source pad.
    return source ? source->Push(message) : 0;
}

// Every error reuses the one QError object: each call overwrites the same three properties and
// pushes the same object again.
void EPrintCommandGenerator::RaiseError(int id, const char* text) {
    if (!m_pError) return;
    // The buffer is one byte larger than the 200 passed to GetProperty, so the zero-filled last
    // byte always remains.
    char type[201] = {0};
    GetProperty("EObjectType", type, 200, "");
    m_pError->SetProperty("ErrorID", id);
    m_pError->SetProperty("EObjectName", type);
    m_pError->SetProperty("ErrorString", text);
    Forward(m_pError);
}

void EPrintCommandGenerator::ReadPageInfo(XAVO::QObject* message) {
    QStartPage* page = static_cast<QStartPage*>(message);
    XAVO::PROPERTIES* msg = page;
    XAVO::PROPERTIES* desc = &page->m_DescriptorProperties;
    PrinterCommand::tagPrinterCmdPageInfo& p = m_PageInfo;
    // The whole record is reset first, so fields not read here, such as those ReadSwathSize fills,
    // start from their defaults on every page.
    p = PrinterCommand::tagPrinterCmdPageInfo();

    uint16_t top = Read<unsigned short>(msg, "TopOverSprayPixels");
    uint16_t bottom = Read<unsigned short>(msg, "BottomOverSprayPixels");
    uint16_t left = Read<unsigned short>(msg, "LeftOverSprayPixels");
    uint16_t right = Read<unsigned short>(msg, "RightOverSprayPixels");
    // Printable sizes include overspray on both sides, e.g. height 3000 with top 20 and bottom 20
    // gives 3040.
    p.b4PrintableHeight = Read<unsigned int>(msg, "PrintableHeight") + top + bottom;
    p.b4PrintableWidth = Read<unsigned int>(msg, "PrintableWidth") + left + right;
    // Stays 0 until a swath-size message supplies a value, or for pages that build no swaths.
    p.b4SwathByteSize = 0;
    p.sb4LeftMargin = page->m_sb4LeftMargin;
    p.sb4TopMargin = page->m_sb4TopMargin;
    p.sb4PaperCharacteristics = Read<int>(msg, "PaperCharacteristics");
    p.sb4PaperTrayLocation = Read<int>(msg, "PaperTrayLocation");
    p.sb4MediaType = Read<int>(msg, "MediaType");
    p.sb4RawMediaType = Read<int>(msg, "RawMediaType");
    p.sb4PrintQuality = Read<int>(msg, "PrintQuality");
    p.b4QuickPick = Read<unsigned int>(msg, "QuickPick");
    p.b4UseBothTrays = Read<unsigned int>(msg, "UseBothTrays");
    p.b4DualHeadPrinting = Read<unsigned int>(msg, "DualHeadPrinting");
    p.b4EdgeToEdge = Read<unsigned int>(msg, "EdgeToEdge");
    p.b2LeftOverspray = left;
    p.b2DraftHorizontalAlignment = Read<unsigned short>(msg, "DraftHorizontalAlignment");
    p.b2NonDraftHorizontalAlignment = Read<unsigned short>(msg, "NonDraftHorizontalAlignment");
    // Divides by 8, rounding to the nearest: (value + 4) >> 3, e.g. 12 gives 2 and 11 gives 1.
    p.b2DraftVerticalAlignment =
        uint16_t((Read<unsigned short>(msg, "DraftVerticalAlignment") + 4) >> 3);
    p.b2NonDraftVerticalAlignment =
        uint16_t((Read<unsigned short>(msg, "NonDraftVerticalAlignment") + 4) >> 3);
    p.b2HorizontalInputResolution = Read<unsigned short>(msg, "HorizontalInputResolution");
    p.b2Slot1DraftBidi = Read<unsigned short>(msg, "Slot1DraftBidiAlignment");
    p.b2Slot2DraftBidi = Read<unsigned short>(msg, "Slot2DraftBidiAlignment");
    p.bSlot1SkewPattern = uint8_t(Read<unsigned int>(msg, "Slot1SkewPattern"));
    p.bSlot2SkewPattern = uint8_t(Read<unsigned int>(msg, "Slot2SkewPattern"));
    p.b2Slot1SkewValue = Read<unsigned short>(msg, "Slot1_Cyan_Skew");
    p.b2VerticalInputResolution = Read<unsigned short>(msg, "VerticalInputResolution");
    p.sb4Compression = Read<int>(msg, "Compression");
    // These two come from the element's own properties under its name section, not from the
    // message. When unset they default to 0xFFFFFFFF and 44.
    p.b4MaximumDualHeadMemory = Read<unsigned int>(this, "MaximumDualHeadMemory", 0xFFFFFFFFu, kOwn);
    p.b4CommandType = Read<unsigned int>(this, "CommandType", 44u, kOwn);
    p.b4PrinterFamily = Read<unsigned int>(msg, "PrinterFamily");
    p.b4PrinterSubFamily = Read<unsigned int>(msg, "PrinterSubFamily");
    p.b2Slot1VerticalBidi = Read<unsigned short>(msg, "Slot1_Vertical_Bidi");
    p.b2Slot2VerticalBidi = Read<unsigned short>(msg, "Slot2_Vertical_Bidi");
    uint16_t far1 = Read<unsigned short>(msg, "Slot1_NonDraft_Bidi_Far");
    uint16_t far2 = Read<unsigned short>(msg, "Slot2_NonDraft_Bidi_Far");
    // Each slot has a single far value, copied into all three colour entries.
    for (int c = 0; c < 3; ++c) {
        p.ab2Slot1FarBidi[c] = far1;
        p.ab2Slot2FarBidi[c] = far2;
    }
    p.b2PhysicalWidth = Read<unsigned short>(msg, "PhysicalWidth");
    p.b2E2EStartPosOffsetAdjust = Read<unsigned short>(msg, "E2EStartPosOffsetAdjust");
    p.sb4LeftMarginAdjust = Read<int>(msg, "LeftMarginAdjust");
    p.sb4TopMarginAdjust = Read<int>(msg, "TopMarginAdjust");
    p.sb4TopFormAdjust = Read<int>(msg, "TopFormAdjust");
    p.b2FrontDistAfterInd = Read<unsigned short>(msg, "FrontDistAfterInd");
    p.b2FrontDistRev = Read<unsigned short>(msg, "FrontDistRev");
    p.b2RearDistAfterInd = Read<unsigned short>(msg, "RearDistAfterInd");
    p.b2RearDistRev = Read<unsigned short>(msg, "RearDistRev");
    p.b2TopForm = Read<unsigned short>(msg, "TopForm");
    p.b4HeadToHeadOffsetKcm = Read<unsigned int>(msg, "HeadToHeadOffsetKcm");
    p.b4HeadToHeadOffsetK = Read<unsigned int>(msg, "HeadToHeadOffsetK");
    p.b2PrintHeadSet = Read<unsigned short>(msg, "PrintHeadSet");
    // Descriptor values come from the message's descriptor property set, not from the message
    // itself.
    p.sb4BinaryDescriptor = Read<int>(desc, "CMYKBinaryDescriptor");
    p.sb4FileType = Read<int>(desc, "FileType");
    p.sb4Slot1Type = Read<int>(desc, "Slot1Type");
    p.sb4Slot2Type = Read<int>(desc, "Slot2Type");
    p.b2Slot1NumberOfPlanes = Read<unsigned short>(desc, "Slot1NumberOfPlanes");
    p.b2Slot2NumberOfPlanes = Read<unsigned short>(desc, "Slot2NumberOfPlanes");
    p.ab4VerticalRes[0] = Read<unsigned int>(desc, "Slot1VerticalRes");
    p.ab4VerticalRes[1] = Read<unsigned int>(desc, "Slot2VerticalRes");
    p.ab4HorizontalRes[0] = Read<unsigned int>(desc, "Slot1HorizontalRes");
    p.ab4HorizontalRes[1] = Read<unsigned int>(desc, "Slot2HorizontalRes");
    p.ab4VerticalInputRes[0] = Read<unsigned int>(desc, "Slot1VerticalInputRes");
    p.ab4VerticalInputRes[1] = Read<unsigned int>(desc, "Slot2VerticalInputRes");
    p.ab4HorizontalInputRes[0] = Read<unsigned int>(desc, "Slot1HorizontalInputRes");
    p.ab4HorizontalInputRes[1] = Read<unsigned int>(desc, "Slot2HorizontalInputRes");
    p.sb4DuplexType = Read<int>(msg, "DuplexType");
    p.sb4DuplexDryTimeDelay = Read<int>(msg, "DuplexDryTimeDelay");
    p.sb4PageIntent = Read<int>(msg, "PageIntent");
    // The key for the slot-2 skew value depends on the slot-2 type already read above.
    p.b2Slot2SkewValue = p.sb4Slot2Type == 2 ? Read<unsigned short>(msg, "Slot2_PhotoK_Skew")
                                             : Read<unsigned short>(msg, "Slot2SkewValue");

    // The six bidirectional alignment values.
    const bool slot2Black = p.sb4Slot2Type == 3;
    // For family 4, slot 1's first two entries take the slot-1 value and its third takes the
    // slot-2 value. All three slot-2 entries take the slot-2 value.
    if (p.b4PrinterFamily == 4) {
        uint16_t s1 = Read<unsigned short>(msg, "Slot1NonDraftBidiAlignment");
        uint16_t s2 = Read<unsigned short>(msg, "Slot2NonDraftBidiAlignment");
        p.ab2Slot1Bidi[0] = p.ab2Slot1Bidi[1] = s1;
        p.ab2Slot1Bidi[2] = s2;
        p.ab2Slot2Bidi[0] = p.ab2Slot2Bidi[1] = p.ab2Slot2Bidi[2] = s2;
    } else {
        // The best-quality keys are used when print quality is 4, or when it is 3 with media type
        // 3.
        const bool best = p.sb4PrintQuality == 4 || (p.sb4PrintQuality == 3 && p.sb4MediaType == 3);
        static const char* const bestKeys[2][3] = {
            {"Slot1_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi", "Slot1_Yellow_Best_Bidi"},
            {"Slot2_Photo_Cyan_Best_Bidi", "Slot2_PhotoK_Best_Bidi", "Slot2_Photo_Cyan_Best_Bidi"}};
        static const char* const normalKeys[2][3] = {
            {"Slot1NonDraftBidiAlignment", "Slot1_Magenta_NonDraft_Bidi", "Slot1_Yellow_NonDraft_Bidi"},
            {"Slot2NonDraftBidiAlignment", "Slot2_Magenta_NonDraft_Bidi", "Slot2_Yellow_NonDraft_Bidi"}};
        // Points at one of the two 2x3 key tables: row 0 holds slot 1's keys and row 1 holds slot
        // 2's.
        const char* const(*keys)[3] = best ? bestKeys : normalKeys;
        for (int c = 0; c < 3; ++c) {
            p.ab2Slot1Bidi[c] = Read<unsigned short>(msg, keys[0][c]);
            // When slot 2 is type 3, all three slot-2 entries use the single non-draft alignment
            // value, whichever table was chosen.
            p.ab2Slot2Bidi[c] = slot2Black ? Read<unsigned short>(msg, "Slot2NonDraftBidiAlignment")
                                           : Read<unsigned short>(msg, keys[1][c]);
        }
    }

    // The printhead objects travel as addresses.
    unsigned long head1 = 0, head2 = 0;
    // A missing key leaves 0, which becomes a null Printhead pointer.
    msg->GetProperty("Slot1PrintHead", &head1, 0UL);
    msg->GetProperty("Slot2PrintHead", &head2, 0UL);
    // Without a writer (none created yet for this document), the printhead addresses are not kept
    // anywhere.
    if (m_pWriter)
        m_pWriter->SetPrintheads(reinterpret_cast<Printhead*>(head1),
                                 reinterpret_cast<Printhead*>(head2));
}

void EPrintCommandGenerator::ReadSwathSize(XAVO::QObject* message) {
    XAVO::PROPERTIES* msg = message;
    static const char* const keys[8] = {
        "Slot1_EvenNozzleOffsetAdjustLTOR", "Slot2_EvenNozzleOffsetAdjustLTOR",
        "Slot1_EvenNozzleOffsetAdjustRTOL", "Slot2_EvenNozzleOffsetAdjustRTOL",
        "Slot1_OddNozzleOffsetAdjustLTOR",  "Slot2_OddNozzleOffsetAdjustLTOR",
        "Slot1_OddNozzleOffsetAdjustRTOL",  "Slot2_OddNozzleOffsetAdjustRTOL"};
    m_PageInfo.b4SwathByteSize = Read<unsigned int>(msg, "SwathByteSize");
    // The eight keys alternate slot 1 and slot 2 through even/odd nozzles and both print
    // directions. Each keeps only its low 16 bits.
    for (int i = 0; i < 8; ++i) m_PageInfo.ab2NozzleOffsetAdjust[i] = Low16(msg, keys[i]);
}

uint32_t EPrintCommandGenerator::WriterStartPage() {
    // Returns 0 when there is no writer, and callers treat 0 as failure.
    return m_pWriter ? m_pWriter->StartPage(&m_PageInfo) : 0;
}

int EPrintCommandGenerator::DataArrived(XAVO::QObject* message, unsigned short) {
    // A null message is accepted with 1 and is not forwarded.
    if (!message) return 1;
    // End-of-stream messages are passed straight on, whatever their type.
    if (message->GetEOF()) return Forward(message);
    switch (message->GetType()) {
        case QTYPE_STARTDOC: {
            char name[551] = {0};
            message->GetProperty("PrinterCommandClassName", name, 550, "");
            // Any writer from an earlier document is deleted first. If creation fails, m_pWriter
            // stays null, so later swaths and rasters are ignored.
            delete m_pWriter;
            m_pWriter = nullptr;
            // The writer class is named by the message and created through the framework. The cast
            // below assumes the factory returned the object as a PrinterCommand*.
            void* object = m_pFramework ? m_pFramework->CreateObject(name) : nullptr;
            if (!object) {
                RaiseError(8, "Can not create Printer Command Object.");
                Forward(message);
                return 0;
            }
            m_pWriter = static_cast<PrinterCommand*>(object);
            m_pWriter->SetDebugProperties(this);
            // 0 means failure. 1 makes the call return the push result. Any other value is
            // returned as is, e.g. 2 gives 2 even when the push returned 1.
            uint32_t result = m_pWriter->StartDocument(&m_Sender);
            if (result == 0) {
                RaiseError(8, "Can not allocat in start document.");
                Forward(message);
                return 0;
            }
            int pushed = Forward(message);
            return result == 1 ? pushed : int(result);
        }
        case QTYPE_STARTPAGE: {
            // The start-page message is forwarded before the page is read, and its push result is
            // ignored.
            int pushed = Forward(message);
            (void)pushed;
            // Marks the writer's StartPage as deferred until the swath size is known, or until the
            // first raster or the end of the page.
            m_fStartPagePending = 1;
            ReadPageInfo(message);
            // The previous values are the defaults, so keys missing from a page keep the last
            // page's settings (initially 1 and 0).
            message->GetProperty("BuildSwaths", &m_b4BuildSwaths, m_b4BuildSwaths);
            message->GetProperty("SendRGB", &m_b4SendRGB, m_b4SendRGB);
            // When swaths are built, the page start waits for QTYPE_SWATHSIZE. Otherwise the
            // writer starts the page now with swath byte size 0.
            if (m_b4BuildSwaths) return 1;
            m_PageInfo.b4SwathByteSize = 0;
            m_fStartPagePending = 0;
            uint32_t result = WriterStartPage();
            if (result) return int(result);
            RaiseError(8, "Failure in PCG start page.");
            return 0;
        }
        case QTYPE_SWATHSIZE: {
            Forward(message);
            ReadSwathSize(message);
            // StartPage is called even when no start is pending. Success needs both a nonzero
            // result and a pending flag. Otherwise error 1 is raised, the message is pushed again,
            // and the flag is cleared.
            uint32_t result = WriterStartPage();
            if (result && m_fStartPagePending) {
                m_fStartPagePending = 0;
                return int(result);
            }
            RaiseError(1, "Error within start page");
            Forward(message);
            m_fStartPagePending = 0;
            return 0;
        }
        case QTYPE_SWATH: {
            // Swaths arriving without a writer are dropped and answered with 1.
            if (!m_pWriter) return 1;
            QSwath* q = static_cast<QSwath*>(message);
            // Value-initialized, so any swath field not copied below is zero.
            PrinterCommand::tagPrinterCmdSwathInfo s{};
            s.pbSwathStart = q->m_pbSwathStart;
            s.pbSwathBufferEnd = q->m_pbSwathBufferEnd;
            s.b2Resolution = q->m_b2Resolution;
            s.b2FiregroupCount = q->m_b2FiregroupCount;
            s.b2CyanFiregroupCount = q->m_b2CyanFiregroupCount;
            s.b2YellowFiregroupCount = q->m_b2YellowFiregroupCount;
            s.b2MagentaFiregroupCount = q->m_b2MagentaFiregroupCount;
            s.b2LeftPrintPos = q->m_b2LeftPrintPos;
            s.b2NextLeftPrintPos = q->m_b2NextLeftPrintPos;
            s.b2NextRightPrintPos = q->m_b2NextRightPrintPos;
            s.b2RightPrintPos = q->m_b2RightPrintPos;
            s.b2CyanStartPos = q->m_b2CyanStartPos;
            s.b2MagentaStartPos = q->m_b2MagentaStartPos;
            s.b2YellowStartPos = q->m_b2YellowStartPos;
            for (int i = 0; i < 6; ++i) s.ab4DotCount[i] = q->m_ab4DotCount[i];
            s.b4NextVertMoveBeforePrint = q->m_b4NextVertMoveBeforePrint;
            s.b4SwathLength = q->m_b4SwathLength;
            s.b4VertMoveBeforePrint = q->m_b4VertMoveBeforePrint;
            s.bBytesPerFireGroup = q->m_bBytesPerFireGroup;
            s.eCompression = q->m_eCompression;
            s.fEmptySwath = q->m_fEmptySwath;
            s.ePrintHead = q->m_ePrintHead;
            s.eNextPrintHead = q->m_eNextPrintHead;
            s.ePrintDirection = q->m_ePrintDirection;
            s.eNextPrintDirection = q->m_eNextPrintDirection;
            s.b4SwathByteSize = q->m_b4SwathByteSize;
            s.b2SwathNozzleByteSize = q->m_b2SwathNozzelByteSize;
            s.bOverflow = q->m_bOverflow;
            s.b2NextFiregroupCount = q->m_b2NextFiregroupCount;
            s.b2NextCyanFiregroupCount = q->m_b2NextCyanFiregroupCount;
            s.b2NextMagentaFiregroupCount = q->m_b2NextMagentaFiregroupCount;
            s.b2NextYellowFiregroupCount = q->m_b2NextYellowFiregroupCount;
            s.b2NextCyanStartPos = q->m_b2NextCyanStartPos;
            s.b2NextMagentaStartPos = q->m_b2NextMagentaStartPos;
            s.b2NextYellowStartPos = q->m_b2NextYellowStartPos;
            s.eSlot = q->m_eSlotType;
            s.eNextSlot = q->m_eNextSlotType;
            s.b2PrintSpeed = q->m_b2PrintSpeed;
            s.b2NextPrintSpeed = q->m_b2NextPrintSpeed;
            s.bPasses = q->m_bPasses;
            s.fJumpZone = q->m_fJumpZone;
            s.bSkewPattern = q->m_bSkewPattern;
            m_pWriter->PrintSwath(&s);
            return 1;
        }
        case QTYPE_RGBCONTONERASTER:
        case QTYPE_CMYKBINARYRASTER: {
            int result = 1;
            // A raster reaching a page whose start is still pending starts it here with swath byte
            // size 0, and that result becomes the return value.
            if (m_fStartPagePending) {
                m_PageInfo.b4SwathByteSize = 0;
                result = int(WriterStartPage());
                m_fStartPagePending = 0;
            }
            if (!m_pWriter) return result;
            QRaster* r = static_cast<QRaster*>(message);
            uint32_t xStartOffset = r->m_b4XStartOffsetPixel;
            uint32_t xEndOffset = r->m_b4XEndOffsetPixel;
            // Only CMYK binary rasters at print quality 2 scale their offsets by the integer ratio
            // of slot-1 to slot-2 input resolution, e.g. 1200/600 = 2 turns 100..500 into
            // 200..1000.
            if (message->GetType() == QTYPE_CMYKBINARYRASTER && m_PageInfo.sb4PrintQuality == 2) {
                // A slot-2 resolution of 0 gives no ratio: the offsets stay.
                uint32_t slot2 = m_PageInfo.ab4HorizontalInputRes[1];
                if (slot2 != 0) {
                    uint32_t ratio = m_PageInfo.ab4HorizontalInputRes[0] / slot2;
                    xStartOffset *= ratio;
                    xEndOffset *= ratio;
                }
            }
            m_pWriter->SendRasterToPrinter(r->m_b4XStart, r->m_b4YStart, xStartOffset, xEndOffset,
                                           r->m_b4PixelsPerRaster, r->m_b4BytesPerRaster,
                                           r->m_pbRasterData);
            return result;
        }
        case QTYPE_ENDPAGE: {
            unsigned int abort = 0;
            message->GetProperty("AbortFlag", &abort, 0u);
            // A page that got no swath size and no raster still gets its StartPage before EndPage.
            // Here the StartPage result is ignored.
            if (m_fStartPagePending) {
                m_PageInfo.b4SwathByteSize = 0;
                WriterStartPage();
                m_fStartPagePending = 0;
            }
            if (m_pWriter) m_pWriter->EndPage(abort);
            return Forward(message);
        }
        // AbortFlag defaults to 0 when the message lacks it.
        case QTYPE_ENDDOC: {
            unsigned int abort = 0;
            message->GetProperty("AbortFlag", &abort, 0u);
            if (m_pWriter) m_pWriter->EndDocument(abort);
            return Forward(message);
        }
        default:
            // Every other message type passes through unchanged.
            return Forward(message);
    }
}
