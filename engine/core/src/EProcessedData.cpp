// EProcessedData.cpp - the exit element (see EProcessedData.h).
#include "EProcessedData.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "QObjects.h"

namespace {

// Data recorder event codes.
const unsigned kRecorderSerialMark = 0x1201;
// These are the recorder event codes: the job start goes out after the serial mark on the first
// page, and the job end carries the page count.
const unsigned kRecorderJobStart = 0x1200;
const unsigned kRecorderPage = 0x1100;
const unsigned kRecorderJobEnd = 0x1203;

// Page event code of a raw media type (index 0 to 18; 0 makes no event).
const unsigned kMediaCodes[19] = {
    0,       // 0
    0x1101,  // 1
    0x1102,  // 2
    0x1103,  // 3
    0x1105,  // 4
    0x1106,  // 5
    0x1107,  // 6
    0x1104,  // 7
    0x110e,  // 8
    0x110e,  // 9
    0x110f,  // 10
    0x1101,  // 11
    0x1101,  // 12
    0x1103,  // 13
    0x1102,  // 14
    0x1102,  // 15
    0x1101,  // 16
    0x1101,  // 17
    0x1101,  // 18
};

// Copies a text into a buffer of `length` bytes, cut to min(length, 550) - 1
// characters and terminated; nothing for a length of 0.
void CopyCut(char* buffer, uint32_t length, const char* text) {
    // A null buffer or a zero length writes nothing; otherwise one byte is kept for the
    // terminator, so a length of 1 yields an empty string.
    if (!buffer || length == 0) return;
    const uint32_t most = EProcessedData::TEXT_BUFFER_SIZE;
    uint32_t room = (length < most ? length : most) - 1;
    // strnlen stops at the cap, so a longer source is cut instead of being read to its end.
    size_t n = strnlen(text, room);
    memcpy(buffer, text, n);
    buffer[n] = 0;
}

}  // namespace

// A new element starts with no callback, no log, no held error and zeroed drop counts; the error
// code defaults to DOZ_FAILED, so an unreported failure never reads as success.
EProcessedData::EProcessedData()
    : m_pfnSendCommand(nullptr),
      m_pvUserContext(nullptr),
      m_eErrorCode(DOZ_FAILED),
      m_fErrorHeld(0),
      m_pLog(nullptr),
      m_b2PageCounter(0),
      m_fRecording(0) {
    SetProperty("EObjectType", "EProcessedData");
    m_acErrorObjectName[0] = 0;
    m_acErrorString[0] = 0;
    memset(m_acSerialNumber, 0, sizeof m_acSerialNumber);
    InitDropCounts();
}

EProcessedData::~EProcessedData() = default;

// Sink pad 0 is added only when the element has none, so a repeated Initialize keeps the existing
// pad and its link; Initialize then clears the callback, so SetSendCommandDetails must come after
// it.
int EProcessedData::Initialize() {
    if (GetSinkPadCount() == 0) {
        XAVO::SINKPAD* pad = new (std::nothrow) XAVO::SINKPAD(this, 0);
        if (!pad || !AddSinkPad(pad)) {
            // Deleting a null pad does nothing; a pad that AddSinkPad refused is freed here, and
            // Initialize reports 0.
            delete pad;
            return 0;
        }
    }
    m_pfnSendCommand = nullptr;
    m_pvUserContext = nullptr;
    m_fRecording = 0;
    InitDropCounts();
    InitErrorDetails();
    return 1;
}

int EProcessedData::DataArrived(XAVO::QObject* message, unsigned short sinkIndex) {
    // Messages on any other pad, and null messages, are accepted and ignored.
    if (sinkIndex != 0 || !message) return 1;
    switch (message->GetType()) {
        case QTYPE_STARTDOC:
            // A new document resets the page count, so the next page start begins the data
            // recorder sequence again.
            m_b2PageCounter = 0;
            break;
        case QTYPE_STARTPAGE:
            RecordPageStart(message);
            break;
        case QTYPE_ENDDOC:
            RecordJobEnd();
            break;
        case QTYPE_PRINTCOMMAND:
            // A print command is the only message type that can be refused, and its result is what
            // the pushing caller sees.
            return SendPrintCommand(message);
        case QTYPE_DROPCOUNTS:
            CalculateDropCounts(message);
            break;
        case QTYPE_ERROR:
            ProcessError(message);
            break;
        default:
            break;
    }
    return 1;
}

// ---- Commands -----------------------------------------------------------------

void EProcessedData::SetSendCommandDetails(DOZSendCommandFunc sendCommand, void* userContext) {
    m_pfnSendCommand = sendCommand;
    m_pvUserContext = userContext;
}

int EProcessedData::SendPrintCommand(XAVO::QObject* message) {
    QPrintCommand* command = dynamic_cast<QPrintCommand*>(message);
    // If there is no registered callback, no print command message or no command bytes, nothing is
    // sent and the message is refused.
    if (!m_pfnSendCommand || !command || !command->m_pbCommand) return 0;
    m_pfnSendCommand(m_pvUserContext, command->m_pbCommand, command->m_b4CommandByteLength);
    return 1;
}

// ---- Drop counts ----------------------------------------------------------------

int EProcessedData::CalculateDropCounts(XAVO::QObject* message) {
    if (!message) return 1;
    char key[40];
    // Each message overwrites the cartridge type and color order of both slots but adds to their
    // six drop counts; with slot 0 and i = 2 the key is "Slot1DropCount3".
    for (int slot = 0; slot < 2; ++slot) {
        tagDropCountsSlot& totals = m_DropCounts.Slot[slot];
        int value = 0;
        snprintf(key, sizeof key, "Slot%dCartridgeType", slot + 1);
        message->GetProperty(key, &value, 0);
        totals.eCartridgeType = static_cast<tagDOZCartridgeType>(value);
        snprintf(key, sizeof key, "Slot%dColorOrderDescriptor", slot + 1);
        message->GetProperty(key, &value, 0);
        totals.eColorOrderDescriptor = static_cast<tagDOZColorOrderDescriptorType>(value);
        for (int i = 0; i < 6; ++i) {
            unsigned int count = 0;
            snprintf(key, sizeof key, "Slot%dDropCount%d", slot + 1, i + 1);
            message->GetProperty(key, &count, 0u);
            // Counts add up across messages until GetDropCounts reads and clears them; the
            // uint32_t totals wrap around on overflow.
            totals.ab4DropCount[i] += count;
        }
    }
    return 1;
}

int EProcessedData::GetDropCounts(tagDropCounts* out) {
    if (!out) return 0;
    *out = m_DropCounts;
    // Reading resets the totals, so each call returns the drops counted since the previous read.
    InitDropCounts();
    return 1;
}

void EProcessedData::InitDropCounts(tagDropCounts* record) {
    // With no record given, the element's own totals are cleared.
    tagDropCounts& r = record ? *record : m_DropCounts;
    for (tagDropCountsSlot& slot : r.Slot) {
        slot.eCartridgeType = CT_NONE;
        slot.eColorOrderDescriptor = CD_NONE;
        for (uint32_t& count : slot.ab4DropCount) count = 0;
    }
}

// ---- Errors ---------------------------------------------------------------------

int EProcessedData::ProcessError(XAVO::QObject* message) {
    if (!message) return 1;
    int code = 0;
    message->GetProperty("ErrorID", &code, 0);
    // The raw ErrorID becomes the held status; Push turns a held 0 into DOZ_FAILED.
    m_eErrorCode = static_cast<tagDOZStatus>(code);
    message->GetProperty("EObjectName", m_acErrorObjectName, sizeof m_acErrorObjectName, "");
    message->GetProperty("ErrorString", m_acErrorString, sizeof m_acErrorString, "");
    // Holding the error makes the next GetErrorDetails report it; a later error replaces one that
    // has not been read.
    m_fErrorHeld = 1;
    return 1;
}

int EProcessedData::GetErrorDetails(tagDOZStatus* status, char* name, uint32_t nameLength,
                                    char* text, uint32_t textLength) {
    // Without a held error the outputs are left untouched and 1 is still returned, so a caller
    // must preset its status.
    if (!m_fErrorHeld) return 1;
    if (status) *status = m_eErrorCode;
    CopyCut(name, nameLength, m_acErrorObjectName);
    CopyCut(text, textLength, m_acErrorString);
    // Reporting clears the error, so each one is handed out only once.
    InitErrorDetails();
    return 1;
}

void EProcessedData::InitErrorDetails() {
    m_eErrorCode = DOZ_FAILED;
    m_acErrorObjectName[0] = 0;
    m_acErrorString[0] = 0;
    m_fErrorHeld = 0;
}

// ---- Data recorder --------------------------------------------------------------

void EProcessedData::SetLogInterface(XAVO::ILog* log) { m_pLog = log; }

// Any nonzero log result stops recording for the rest of the document; the return value tells the
// caller whether to go on.
bool EProcessedData::Recorded(int result) {
    if (result != 0) m_fRecording = 0;
    return result == 0;
}

void EProcessedData::RecordPageStart(XAVO::QObject* message) {
    // The first page of the document starts the recording: serial number, a
    // mark and the job start, all three or none.
    if (m_b2PageCounter == 0) {
        message->GetProperty("PrinterSerialNumber", m_acSerialNumber, sizeof m_acSerialNumber, "");
        m_fRecording = 0;
        if (m_acSerialNumber[0] && m_pLog) {
            // The && chain stops at the first nonzero result, so a failed serial write skips the
            // mark and the job start and leaves recording off.
            m_fRecording = m_pLog->LogText(m_acSerialNumber) == 0 &&
                           m_pLog->LogMark(kRecorderSerialMark, 0, 0) == 0 &&
                           m_pLog->LogValue(kRecorderJobStart, 1, 1) == 0;
        }
    }
    // The counter rises even when nothing is recorded, so the job end carries the count of all
    // pages.
    ++m_b2PageCounter;
    if (!m_fRecording || !m_pLog) return;

    if (!Recorded(m_pLog->LogValue(kRecorderPage, 1, 1))) return;

    int quality = 0;
    message->GetProperty("PrintQuality", &quality, 0);
    if (quality >= 1 && quality <= 4) {
        // Quality 1 to 4 map to consecutive codes starting at 0x110a; quality 3 gives 0x110a + 2 =
        // 0x110c.
        if (!Recorded(m_pLog->LogValue(0x110a + static_cast<unsigned>(quality - 1), 1, 1))) return;
    }

    int rawMedia = 0;
    message->GetProperty("RawMediaType", &rawMedia, 0);
    // A value outside 0 to 18, or one whose table entry is zero, logs nothing.
    if (rawMedia >= 0 && rawMedia <= 18 && kMediaCodes[rawMedia]) {
        if (!Recorded(m_pLog->LogValue(kMediaCodes[rawMedia], 1, 1))) return;
    }

    int paper = 0;
    message->GetProperty("PaperCharacteristics", &paper, 0);
    unsigned paperCode = paper == PC_ENVELOPE ? 0x1108 : paper == PC_CARDSTOCK ? 0x1107
                       : paper == PC_BANNER   ? 0x1109 : 0;
    if (paperCode && !Recorded(m_pLog->LogValue(paperCode, 1, 1))) return;

    unsigned int paperSize = 0;
    if (message->GetProperty("PaperSize", &paperSize, 0u)) {
        // The paper size itself is logged as the event code, cut to 16 bits, so 0x12345 becomes
        // 0x2345.
        if (!Recorded(m_pLog->LogValue(static_cast<uint16_t>(paperSize), 1, 1))) return;
    }

    // The flush runs only when every write before it has succeeded.
    Recorded(m_pLog->LogFlush());
}

void EProcessedData::RecordJobEnd() {
    if (!m_fRecording || !m_pLog) return;
    // Ends the job with the page count; nothing is logged if recording stopped or never began.
    if (!Recorded(m_pLog->LogValue(kRecorderJobEnd, m_b2PageCounter, 2))) return;
    Recorded(m_pLog->LogFlush());
}
