// QObjects.cpp - document, page, command, count, error and swath-size
// messages, and the message factory (see QObjects.h).
#include "QObjects.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

// Written after the base properties by every Serialize here. Every Deserialize passes it with
// SkipLine, without checking its text.
const char kMarker[] = "Member Variables\n";

// A message of class T with the properties (and type code) of `from`; the m_
// members keep their constructor values.
template <class T>
XAVO::QObject* DuplicateProperties(const XAVO::QObject* from) {
    // The nothrow new gives null on allocation failure instead of throwing.
    T* copy = new (std::nothrow) T();
    if (!copy) return nullptr;
    // The qualified call runs the base-class Copy, bypassing any Copy the derived class declares.
    // A failed copy frees the new object and gives null.
    if (!copy->XAVO::QObject::Copy(from)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Reads a block of `length` bytes into a new[] buffer; a length of 0 reads an
// empty block and gives null. 0 when the stream holds no block of that length
// or the buffer cannot be allocated.
int ReadOwnedBlock(XAVO::SRead* reader, uint32_t length, unsigned char** out) {
    *out = nullptr;
    uint32_t stored = 0;
    // The stored block length must equal the length read earlier from the stream. For example, a
    // length field of 16 followed by a 12-byte block gives 0.
    if (!reader->PeekBlockLength(&stored) || stored != length) return 0;
    // A zero length still reads the empty block, so the stream moves past it and *out stays null.
    if (length == 0) return reader->ReadBlock(nullptr, 0);
    unsigned char* block = new (std::nothrow) unsigned char[length];
    if (!block) return 0;
    if (!reader->ReadBlock(block, length)) {
        delete[] block;
        return 0;
    }
    *out = block;
    return 1;
}

}  // namespace

// ---- QStartDoc ------------------------------------------------------------

QStartDoc::QStartDoc() : m_pbDownloadData(nullptr), m_b4LengthDownloadData(0) {
    // Each constructor here sets both the QObjectType string property and the numeric type code.
    SetProperty("QObjectType", "QStartDoc");
    SetType(QTYPE_STARTDOC);
    static const char* const kKeys[] = {
        "SendCommand",           "ColorTableFilename",     "UserContext",
        "CommonFileName",        "MovementManagerClassName", "PrintModeInfoClassName",
        "PrinterCommandClassName", "DotManagementClassName",
    };
    // All eight string keys start declared with null values.
    for (const char* key : kKeys) SetProperty(key, static_cast<const char*>(nullptr));
}

// The download buffer is always owned by the message, so it is freed unconditionally.
QStartDoc::~QStartDoc() { delete[] m_pbDownloadData; }

XAVO::QObject* QStartDoc::Duplicate() { return DuplicateProperties<QStartDoc>(this); }

// Replaces any earlier buffer. Null data or a length of 0 leaves the buffer empty and returns 1. A
// failed allocation returns 0 after the old data is already gone and the length is 0.
int QStartDoc::SetDownloadData(const unsigned char* data, uint32_t length) {
    delete[] m_pbDownloadData;
    m_pbDownloadData = nullptr;
    m_b4LengthDownloadData = 0;
    if (length == 0 || !data) return 1;
    m_pbDownloadData = new (std::nothrow) unsigned char[length];
    if (!m_pbDownloadData) return 0;
    memcpy(m_pbDownloadData, data, length);
    m_b4LengthDownloadData = length;
    return 1;
}

int QStartDoc::Serialize(XAVO::SWrite* writer) {
    if (!XAVO::QObject::Serialize(writer)) return 0;
    // The chain stops at the first failing write and returns 0. The length is written before the
    // block, so Deserialize can check the block against it.
    return writer->WriteText(kMarker) &&
           writer->WriteU32("m_b4LengthDownloadData", m_b4LengthDownloadData) &&
           writer->WriteBlock("m_pbDownloadData", m_pbDownloadData, m_b4LengthDownloadData);
}

int QStartDoc::Deserialize(XAVO::SRead* reader) {
    if (!XAVO::QObject::Deserialize(reader)) return 0;
    uint32_t length = 0;
    if (!reader->SkipLine() || !reader->ReadU32(&length)) return 0;
    delete[] m_pbDownloadData;
    m_pbDownloadData = nullptr;
    // The length is recorded before the block is read, and ReadOwnedBlock requires the stored
    // block to have exactly that length.
    m_b4LengthDownloadData = length;
    return ReadOwnedBlock(reader, length, &m_pbDownloadData);
}

// Write does nothing here and reports success.
int QStartDoc::Write(XAVO::SWrite*) { return 1; }

// ---- QStartPage -------------------------------------------------------------

namespace {

// Selects whether a default is set through the int or the unsigned int overload.
enum KeyKind { kInt, kUnsigned };

struct StartPageKey {
    const char* key;
    KeyKind kind;
    uint32_t value;
};

// All-ones default given to the page geometry and alignment keys.
const uint32_t kUnset = 0xFFFFFFFFu;

// Declared page keys with their defaults, in declaration order.
const StartPageKey kStartPageKeys[] = {
    {"BinaryCMYKDescriptor", kInt, 0},
    {"Slot1PrintDirection", kInt, 3},
    {"Slot2PrintDirection", kInt, 3},
    {"Slot1CartridgeFamily", kInt, 0},
    {"Slot2CartridgeFamily", kInt, 0},
    {"TopOverSprayPixels", kUnsigned, 0},
    {"LeftOverSprayPixels", kUnsigned, 0},
    {"BottomOverSprayPixels", kUnsigned, 0},
    {"RightOverSprayPixels", kUnsigned, 0},
    {"PrinterFamily", kInt, 0},
    {"PrinterSubFamily", kInt, 0},
    {"DualHeadPrinting", kUnsigned, 0},
    {"Compression", kInt, 0},
    {"HorizontalInputResolution", kUnsigned, 0},
    {"VerticalInputResolution", kUnsigned, 0},
    {"PrintQuality", kInt, 0},
    {"ColorPreference", kInt, 0},
    {"DOZRasterFormat", kInt, 0},
    {"HalftoneAlgorithm", kInt, 0},
    {"PageIntent", kInt, 0},
    {"PrintableWidth", kUnsigned, kUnset},
    {"PrintableHeight", kUnsigned, kUnset},
    {"PhysicalWidth", kUnsigned, kUnset},
    {"MediaType", kInt, 0},
    {"MediaSubType", kInt, 0},
    {"PaperTrayLocation", kInt, 0},
    {"PaperCharacteristics", kInt, 0},
    {"SmartCopy", kUnsigned, 0},
    {"GrayscaleOutput", kUnsigned, 0},
    {"DraftHorizontalAlignment", kUnsigned, kUnset},
    {"NonDraftHorizontalAlignment", kUnsigned, kUnset},
    {"DraftVerticalAlignment", kUnsigned, kUnset},
    {"NonDraftVerticalAlignment", kUnsigned, kUnset},
    {"Slot1DraftBidiAlignment", kUnsigned, kUnset},
    {"Slot2DraftBidiAlignment", kUnsigned, kUnset},
    {"Slot1NonDraftBidiAlignment", kUnsigned, kUnset},
    {"Slot1_Magenta_NonDraft_Bidi", kUnsigned, kUnset},
    {"Slot1_Yellow_NonDraft_Bidi", kUnsigned, kUnset},
    {"Slot1_Cyan_Best_Bidi", kUnsigned, kUnset},
    {"Slot1_Magenta_Best_Bidi", kUnsigned, kUnset},
    {"Slot1_Yellow_Best_Bidi", kUnsigned, kUnset},
    {"Slot2NonDraftBidiAlignment", kUnsigned, kUnset},
    {"Slot2_Magenta_NonDraft_Bidi", kUnsigned, kUnset},
    {"Slot2_Yellow_NonDraft_Bidi", kUnsigned, kUnset},
    {"Slot2_Cyan_Best_Bidi", kUnsigned, kUnset},
    {"Slot2_Magenta_Best_Bidi", kUnsigned, kUnset},
    {"Slot2_Yellow_Best_Bidi", kUnsigned, kUnset},
    {"Slot1SkewValue", kUnsigned, kUnset},
    {"Slot2SkewValue", kUnsigned, kUnset},
    {"Slot1SkewPattern", kUnsigned, kUnset},
    {"Slot2SkewPattern", kUnsigned, kUnset},
    {"Slot1_Cyan_Skew", kUnsigned, kUnset},
    {"Slot2_Cyan_Skew", kUnsigned, kUnset},
    {"Slot1_PhotoK_Skew", kUnsigned, kUnset},
    {"Slot2_PhotoK_Skew", kUnsigned, kUnset},
    {"Slot1CartridgeType", kInt, 0},
    {"Slot1UseCartridge", kUnsigned, 0},
    {"Slot2CartridgeType", kInt, 0},
    {"Slot2UseCartridge", kUnsigned, 0},
    {"ImageSharpeningLevel", kInt, 0},
    {"UseBothTrays", kUnsigned, 0},
    {"EdgeDetection", kUnsigned, 0},
    {"QuickPick", kUnsigned, 0},
    {"EdgeToEdge", kUnsigned, 0},
};

}  // namespace

// The calibration data start unowned, so pointers assigned from a cartridge are never freed by
// this message.
QStartPage::QStartPage()
    : m_sb4LeftMargin(0),
      m_sb4TopMargin(0),
      m_pbColorCoCoData(nullptr),
      m_b4ColorCoCoDataLength(0),
      m_pbPhotoCoCoData(nullptr),
      m_b4PhotoCoCoDataLength(0),
      m_fOwnsCoCoData(0) {
    SetProperty("QObjectType", "QStartPage");
    SetType(QTYPE_STARTPAGE);
    // kInt rows hold only 0 or 3, so the cast to int never sees kUnset.
    for (const StartPageKey& k : kStartPageKeys) {
        if (k.kind == kInt) {
            SetProperty(k.key, static_cast<int>(k.value));
        } else {
            SetProperty(k.key, static_cast<unsigned int>(k.value));
        }
    }
}

QStartPage::~QStartPage() { ReleaseCoCoData(); }

// Frees both buffers only when this message allocated them. When the data are unowned, the
// pointers and both lengths are left as they are.
void QStartPage::ReleaseCoCoData() {
    if (m_fOwnsCoCoData) {
        delete[] m_pbColorCoCoData;
        delete[] m_pbPhotoCoCoData;
        m_pbColorCoCoData = nullptr;
        m_pbPhotoCoCoData = nullptr;
        m_fOwnsCoCoData = 0;
    }
}

XAVO::QObject* QStartPage::Duplicate() { return DuplicateProperties<QStartPage>(this); }

int QStartPage::Serialize(XAVO::SWrite* writer) {
    if (!XAVO::QObject::Serialize(writer)) return 0;
    if (!writer->WriteText(kMarker)) return 0;
    // The descriptor is written between the marker and the margins, and Deserialize reads it at
    // the same point.
    m_DescriptorProperties.Serialize(writer);  // its result is not part of the outcome
    return writer->WriteS32("m_sb4LeftMargin", m_sb4LeftMargin) &&
           writer->WriteS32("m_sb4TopMargin", m_sb4TopMargin) &&
           writer->WriteU32("m_b4ColorCoCoDataLength", m_b4ColorCoCoDataLength) &&
           writer->WriteU32("m_b4PhotoCoCoDataLength", m_b4PhotoCoCoDataLength) &&
           writer->WriteBlock("m_pbColorCoCoData", m_pbColorCoCoData, m_b4ColorCoCoDataLength) &&
           writer->WriteBlock("m_pbPhotoCoCoData", m_pbPhotoCoCoData, m_b4PhotoCoCoDataLength);
}

int QStartPage::Deserialize(XAVO::SRead* reader) {
    if (!XAVO::QObject::Deserialize(reader)) return 0;
    if (!reader->SkipLine()) return 0;
    // Its result is ignored, matching Serialize.
    m_DescriptorProperties.Deserialize(reader);
    int32_t left = 0, top = 0;
    uint32_t colorLength = 0, photoLength = 0;
    // All four scalars are read before any member changes, so a short stream leaves the message as
    // it was.
    if (!reader->ReadS32(&left) || !reader->ReadS32(&top) || !reader->ReadU32(&colorLength) ||
        !reader->ReadU32(&photoLength)) {
        return 0;
    }
    // Any earlier owned data are freed before ownership is set to 1. Ownership is set even when
    // both blocks turn out empty and the pointers stay null.
    ReleaseCoCoData();
    m_sb4LeftMargin = left;
    m_sb4TopMargin = top;
    m_pbColorCoCoData = nullptr;
    m_pbPhotoCoCoData = nullptr;
    m_b4ColorCoCoDataLength = colorLength;
    m_b4PhotoCoCoDataLength = photoLength;
    m_fOwnsCoCoData = 1;
    // The second block is read even when the first failed.
    int colorRead = ReadOwnedBlock(reader, colorLength, &m_pbColorCoCoData);
    int photoRead = ReadOwnedBlock(reader, photoLength, &m_pbPhotoCoCoData);
    return colorRead && photoRead;
}

int QStartPage::Write(XAVO::SWrite*) { return 1; }

// ---- QEndPage, QEndDoc --------------------------------------------------------

QEndPage::QEndPage() {
    SetProperty("QObjectType", "QEndPage");
    SetType(QTYPE_ENDPAGE);
    // AbortFlag starts at 0 as an unsigned value. EndPage overwrites it with the caller's flag.
    SetProperty("AbortFlag", 0u);
}

QEndPage::~QEndPage() = default;

XAVO::QObject* QEndPage::Duplicate() { return DuplicateProperties<QEndPage>(this); }

QEndDoc::QEndDoc() {
    SetProperty("QObjectType", "QEndDoc");
    SetType(QTYPE_ENDDOC);
    SetProperty("AbortFlag", 0u);
}

QEndDoc::~QEndDoc() = default;

XAVO::QObject* QEndDoc::Duplicate() { return DuplicateProperties<QEndDoc>(this); }

// ---- QPrintCommand ----------------------------------------------------------

QPrintCommand::QPrintCommand() : m_pbCommand(nullptr), m_b4CommandByteLength(0), m_fOwnsCommand(0) {
    SetProperty("QObjectType", "QPrintCommand");
    SetType(QTYPE_PRINTCOMMAND);
}

QPrintCommand::~QPrintCommand() { ReleaseCommand(); }

void QPrintCommand::ReleaseCommand() {
    if (m_fOwnsCommand) {
        delete[] m_pbCommand;
        m_pbCommand = nullptr;
        m_fOwnsCommand = 0;
    }
}

// Deep copy: the base properties are copied first, then the command bytes. A source that has a
// length but a null buffer yields that many zero bytes. If allocation fails, the result is 0 with
// length 0 and no command, although the properties were already copied.
int QPrintCommand::Copy(QPrintCommand* from) {
    if (!from || !XAVO::QObject::Copy(from)) return 0;
    ReleaseCommand();
    m_pbCommand = nullptr;
    m_b4CommandByteLength = from->m_b4CommandByteLength;
    if (m_b4CommandByteLength != 0) {
        unsigned char* bytes = new (std::nothrow) unsigned char[m_b4CommandByteLength];
        if (!bytes) {
            m_b4CommandByteLength = 0;
            return 0;
        }
        if (from->m_pbCommand) {
            memcpy(bytes, from->m_pbCommand, m_b4CommandByteLength);
        } else {
            memset(bytes, 0, m_b4CommandByteLength);
        }
        m_pbCommand = bytes;
        m_fOwnsCommand = 1;
    }
    return 1;
}

// Unlike the other messages, this goes through QPrintCommand::Copy, so the command bytes are
// duplicated too.
XAVO::QObject* QPrintCommand::Duplicate() {
    QPrintCommand* copy = new (std::nothrow) QPrintCommand();
    if (!copy) return nullptr;
    if (!copy->Copy(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int QPrintCommand::Serialize(XAVO::SWrite* writer) {
    if (!XAVO::QObject::Serialize(writer)) return 0;
    return writer->WriteText(kMarker) &&
           writer->WriteU32("m_b4CommandByteLength", m_b4CommandByteLength) &&
           writer->WriteBlock("m_pbCommand", m_pbCommand, m_b4CommandByteLength);
}

int QPrintCommand::Deserialize(XAVO::SRead* reader) {
    if (!XAVO::QObject::Deserialize(reader)) return 0;
    uint32_t length = 0;
    if (!reader->SkipLine() || !reader->ReadU32(&length)) return 0;
    ReleaseCommand();
    m_pbCommand = nullptr;
    m_b4CommandByteLength = length;
    int result = ReadOwnedBlock(reader, length, &m_pbCommand);
    // Ownership is set only when a buffer was allocated. A zero length or a failed read leaves the
    // pointer null and unowned.
    m_fOwnsCommand = m_pbCommand ? 1 : 0;
    return result;
}

int QPrintCommand::Write(XAVO::SWrite*) { return 1; }

// ---- QDropCounts, QError, QSwathSize ------------------------------------------

QDropCounts::QDropCounts() {
    SetProperty("QObjectType", "QDropCounts");
    SetType(QTYPE_DROPCOUNTS);
    // Builds 8 keys per slot, 16 in all. Each slot gets CartridgeType 1, ColorOrderDescriptor 0
    // and DropCount1 to DropCount6 at 0u. The longest key, "Slot2ColorOrderDescriptor", fits the
    // 40-byte buffer.
    static const char* const kSlots[] = {"Slot1", "Slot2"};
    char key[40];
    for (const char* slot : kSlots) {
        snprintf(key, sizeof key, "%sCartridgeType", slot);
        SetProperty(key, 1);
        snprintf(key, sizeof key, "%sColorOrderDescriptor", slot);
        SetProperty(key, 0);
        for (int i = 1; i <= 6; ++i) {
            snprintf(key, sizeof key, "%sDropCount%d", slot, i);
            SetProperty(key, 0u);
        }
    }
}

QDropCounts::~QDropCounts() = default;

XAVO::QObject* QDropCounts::Duplicate() { return DuplicateProperties<QDropCounts>(this); }

QError::QError() {
    SetProperty("QObjectType", "QError");
    SetType(QTYPE_ERROR);
    SetProperty("ErrorID", 0);
    SetProperty("EObjectName", static_cast<const char*>(nullptr));
    SetProperty("ErrorString", static_cast<const char*>(nullptr));
}

QError::~QError() = default;

XAVO::QObject* QError::Duplicate() { return DuplicateProperties<QError>(this); }

QSwathSize::QSwathSize() {
    SetProperty("QObjectType", "QSwathSize");
    SetType(QTYPE_SWATHSIZE);
    // SwathByteSize starts at all ones as an unsigned value.
    SetProperty("SwathByteSize", 0xFFFFFFFFu);
}

QSwathSize::~QSwathSize() = default;

XAVO::QObject* QSwathSize::Duplicate() { return DuplicateProperties<QSwathSize>(this); }

// ---- Factory ----------------------------------------------------------------

namespace FACTORY {

namespace {

template <class T>
XAVO::QObject* Make() {
    // Gives null on allocation failure instead of throwing.
    return new (std::nothrow) T();
}

struct MessageName {
    const char* name;
    XAVO::QObject* (*make)();
};

// Searched linearly by exact name. The 12 names are distinct, so their order does not change the
// result.
const MessageName kMessages[] = {
    {"QSwath", Make<QSwath>},
    {"QStartPage", Make<QStartPage>},
    {"QStartDoc", Make<QStartDoc>},
    {"QPrintCommand", Make<QPrintCommand>},
    {"QError", Make<QError>},
    {"QEndPage", Make<QEndPage>},
    {"QEndDoc", Make<QEndDoc>},
    {"QDropCounts", Make<QDropCounts>},
    {"QCMYKBinaryRaster", Make<QCMYKBinaryRaster>},
    {"QCMYKContoneRaster", Make<QCMYKContoneRaster>},
    {"QRGBContoneRaster", Make<QRGBContoneRaster>},
    {"QSwathSize", Make<QSwathSize>},
};

}  // namespace

// A null or unknown name gives null, as does a failed allocation. AllocatePageRaster and
// SendStartPage treat that null as DOZ_INSUFFICIENT_MEMORY.
XAVO::QObject* QObjectsFactory::CreateQObject(char* className) {
    if (!className) return nullptr;
    for (const MessageName& m : kMessages) {
        if (XAVO::fwstrcmp(className, m.name) == 0) return m.make();
    }
    return nullptr;
}

}  // namespace FACTORY
