// QSwath.cpp - the swath message (see QObjects.h).
#include "QObjects.h"

#include <string.h>

#include <new>

// Starts with no swath buffer and nothing owned; directions, heads and slots begin at PD_RTOL,
// CT_NOT_SET and CL_SLOT1.
QSwath::QSwath()
    : m_ab4DotCount{},
      m_b2CyanFiregroupCount(0),
      m_b2CyanStartPos(0),
      m_b2FiregroupCount(0),
      m_b2LeftPrintPos(0),
      m_b2MagentaFiregroupCount(0),
      m_b2MagentaStartPos(0),
      m_b2NextLeftPrintPos(0),
      m_b2NextRightPrintPos(0),
      m_b2Resolution(0),
      m_b2RightPrintPos(0),
      m_b2SwathNozzelByteSize(0),
      m_b2YellowFiregroupCount(0),
      m_b2YellowStartPos(0),
      m_b4NextVertMoveBeforePrint(0),
      m_b4SwathLength(0),
      m_b4VertMoveBeforePrint(0),
      m_bBytesPerFireGroup(0),
      m_bOverflow(0),
      m_eNextPrintDirection(PD_RTOL),
      m_eNextPrintHead(CT_NOT_SET),
      m_ePrintDirection(PD_RTOL),
      m_ePrintHead(CT_NOT_SET),
      m_eCompression(tagDOZCompressionType(0)),
      m_fEmptySwath(0),
      m_b4SwathByteSize(0),
      m_b2NextFiregroupCount(0),
      m_b2NextCyanFiregroupCount(0),
      m_b2NextMagentaFiregroupCount(0),
      m_b2NextYellowFiregroupCount(0),
      m_b2NextCyanStartPos(0),
      m_b2NextMagentaStartPos(0),
      m_b2NextYellowStartPos(0),
      m_eSlotType(CL_SLOT1),
      m_eNextSlotType(CL_SLOT1),
      m_pbSwathStart(nullptr),
      m_pbSwathData(nullptr),
      m_b2PrintSpeed(0),
      m_b2NextPrintSpeed(0),
      m_bPasses(0),
      m_fJumpZone(0),
      m_bSkewPattern(0),
      m_pbSwathBufferEnd(nullptr),
      m_fOwnsSwathData(0) {
    SetProperty("QObjectType", "QSwath");
    SetType(QTYPE_SWATH);
}

QSwath::~QSwath() { ReleaseSwathData(); }

// Deletes m_pbSwathStart, the start of the allocation, only when it is owned, and clears all three
// pointers with it; m_pbSwathData points into the same buffer and is not freed on its own.
void QSwath::ReleaseSwathData() {
    if (m_fOwnsSwathData) {
        delete[] m_pbSwathStart;
        m_pbSwathStart = nullptr;
        m_pbSwathData = nullptr;
        m_pbSwathBufferEnd = nullptr;
        m_fOwnsSwathData = 0;
    }
}

// Fills a fresh QSwath through the base XAVO::QObject::Copy; it returns null if allocation or Copy
// fails, after deleting the partial copy.
XAVO::QObject* QSwath::Duplicate() {
    QSwath* copy = new (std::nothrow) QSwath();
    if (!copy) return nullptr;
    if (!copy->XAVO::QObject::Copy(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Writes nothing and reports success.
int QSwath::Write(XAVO::SWrite*) { return 1; }

// The member writes' results are not part of the outcome: once the base part
// is written the result is 1.
int QSwath::Serialize(XAVO::SWrite* writer) {
    if (!XAVO::QObject::Serialize(writer)) return 0;
    // The fields after this marker must follow the exact order Deserialize reads them in.
    writer->WriteText("Member Variables\n");
    for (int i = 0; i < 3; ++i) writer->WriteU32("m_ab4DotCount", m_ab4DotCount[i]);
    writer->WriteU16("m_b2CyanFiregroupCount", m_b2CyanFiregroupCount);
    writer->WriteU16("m_b2CyanStartPos", m_b2CyanStartPos);
    writer->WriteU16("m_b2FiregroupCount", m_b2FiregroupCount);
    writer->WriteU16("m_b2LeftPrintPos", m_b2LeftPrintPos);
    writer->WriteU16("m_b2MagentaFiregroupCount", m_b2MagentaFiregroupCount);
    writer->WriteU16("m_b2MagentaStartPos", m_b2MagentaStartPos);
    writer->WriteU16("m_b2NextLeftPrintPos", m_b2NextLeftPrintPos);
    writer->WriteU16("m_b2NextRightPrintPos", m_b2NextRightPrintPos);
    writer->WriteU16("m_b2Resolution", m_b2Resolution);
    writer->WriteU16("m_b2RightPrintPos", m_b2RightPrintPos);
    writer->WriteU16("m_b2SwathNozzelByteSize", m_b2SwathNozzelByteSize);
    writer->WriteU16("m_b2YellowFiregroupCount", m_b2YellowFiregroupCount);
    writer->WriteU16("m_b2YellowStartPos", m_b2YellowStartPos);
    writer->WriteU32("m_b4NextVertMoveBeforePrint", m_b4NextVertMoveBeforePrint);
    writer->WriteU32("m_b4SwathLength", m_b4SwathLength);
    writer->WriteU32("m_b4VertMoveBeforePrint", m_b4VertMoveBeforePrint);
    writer->WriteU8("m_bBytesPerFireGroup", m_bBytesPerFireGroup);
    writer->WriteU8("m_bOverflow", m_bOverflow);
    writer->WriteU32("m_eNextPrintDirection", static_cast<uint32_t>(m_eNextPrintDirection));
    writer->WriteU32("m_eNextPrintHead", static_cast<uint32_t>(m_eNextPrintHead));
    writer->WriteU32("m_ePrintDirection", static_cast<uint32_t>(m_ePrintDirection));
    writer->WriteU32("m_ePrintHead", static_cast<uint32_t>(m_ePrintHead));
    writer->WriteU32("m_eCompression", static_cast<uint32_t>(m_eCompression));
    writer->WriteU32("m_fEmptySwath", m_fEmptySwath);
    writer->WriteU32("m_b4SwathByteSize", m_b4SwathByteSize);
    writer->WriteU16("m_b2NextFiregroupCount", m_b2NextFiregroupCount);
    writer->WriteU16("m_b2NextCyanFiregroupCount", m_b2NextCyanFiregroupCount);
    writer->WriteU16("m_b2NextMagentaFiregroupCount", m_b2NextMagentaFiregroupCount);
    writer->WriteU16("m_b2NextYellowFiregroupCount", m_b2NextYellowFiregroupCount);
    writer->WriteU16("m_b2NextCyanStartPos", m_b2NextCyanStartPos);
    writer->WriteU16("m_b2NextMagentaStartPos", m_b2NextMagentaStartPos);
    writer->WriteU16("m_b2NextYellowStartPos", m_b2NextYellowStartPos);
    writer->WriteU32("m_eSlotType", static_cast<uint32_t>(m_eSlotType));
    writer->WriteU32("m_eNextSlotType", static_cast<uint32_t>(m_eNextSlotType));
    // The swath data, never beyond the end of the buffer it lies in.
    uint32_t length = m_pbSwathStart ? m_b4SwathByteSize : 0;
    // With a buffer end set, the length is clipped to the bytes between start and end; e.g. a
    // buffer of 100 bytes and m_b4SwathByteSize 150 writes 100, and an end at or before the start
    // writes nothing. With no end set, m_b4SwathByteSize is used unchanged.
    if (m_pbSwathStart && m_pbSwathBufferEnd) {
        uint64_t room = m_pbSwathBufferEnd > m_pbSwathStart
                            ? static_cast<uint64_t>(m_pbSwathBufferEnd - m_pbSwathStart)
                            : 0;
        if (room < length) length = static_cast<uint32_t>(room);
    }
    // A null start gives a zero-length block.
    writer->WriteBlock("m_pbSwathStart", m_pbSwathStart, length);
    return 1;
}

namespace {

// Assigns only after a successful read, so a failed read leaves the member's previous value.
template <class T>
void ReadU16Into(XAVO::SRead* reader, T& member) {
    uint16_t value;
    if (reader->ReadU16(&value)) member = value;
}

// The static_cast lets the same helper fill enum members such as the print direction, head and
// slot.
template <class T>
void ReadU32Into(XAVO::SRead* reader, T& member) {
    uint32_t value;
    if (reader->ReadU32(&value)) member = static_cast<T>(value);
}

template <class T>
void ReadU8Into(XAVO::SRead* reader, T& member) {
    uint8_t value;
    if (reader->ReadU8(&value)) member = value;
}

}  // namespace

// The member reads' results are not part of the outcome (a member that cannot
// be read keeps its value); the base part and the data block's allocation are.
int QSwath::Deserialize(XAVO::SRead* reader) {
    if (!XAVO::QObject::Deserialize(reader)) return 0;
    // Skips the marker line that Serialize writes; its result is ignored, like the member reads.
    reader->SkipLine();
    // These reads follow exactly the order Serialize writes; moving one shifts every value after
    // it.
    for (int i = 0; i < 3; ++i) ReadU32Into(reader, m_ab4DotCount[i]);
    ReadU16Into(reader, m_b2CyanFiregroupCount);
    ReadU16Into(reader, m_b2CyanStartPos);
    ReadU16Into(reader, m_b2FiregroupCount);
    ReadU16Into(reader, m_b2LeftPrintPos);
    ReadU16Into(reader, m_b2MagentaFiregroupCount);
    ReadU16Into(reader, m_b2MagentaStartPos);
    ReadU16Into(reader, m_b2NextLeftPrintPos);
    ReadU16Into(reader, m_b2NextRightPrintPos);
    ReadU16Into(reader, m_b2Resolution);
    ReadU16Into(reader, m_b2RightPrintPos);
    ReadU16Into(reader, m_b2SwathNozzelByteSize);
    ReadU16Into(reader, m_b2YellowFiregroupCount);
    ReadU16Into(reader, m_b2YellowStartPos);
    ReadU32Into(reader, m_b4NextVertMoveBeforePrint);
    ReadU32Into(reader, m_b4SwathLength);
    ReadU32Into(reader, m_b4VertMoveBeforePrint);
    ReadU8Into(reader, m_bBytesPerFireGroup);
    ReadU8Into(reader, m_bOverflow);
    ReadU32Into(reader, m_eNextPrintDirection);
    ReadU32Into(reader, m_eNextPrintHead);
    ReadU32Into(reader, m_ePrintDirection);
    ReadU32Into(reader, m_ePrintHead);
    ReadU32Into(reader, m_eCompression);
    ReadU32Into(reader, m_fEmptySwath);
    ReadU32Into(reader, m_b4SwathByteSize);
    ReadU16Into(reader, m_b2NextFiregroupCount);
    ReadU16Into(reader, m_b2NextCyanFiregroupCount);
    ReadU16Into(reader, m_b2NextMagentaFiregroupCount);
    ReadU16Into(reader, m_b2NextYellowFiregroupCount);
    ReadU16Into(reader, m_b2NextCyanStartPos);
    ReadU16Into(reader, m_b2NextMagentaStartPos);
    ReadU16Into(reader, m_b2NextYellowStartPos);
    ReadU32Into(reader, m_eSlotType);
    ReadU32Into(reader, m_eNextSlotType);

    // The data block: the message owns what it reads. A block cut at its
    // buffer's end is read into a buffer of the full swath size, the rest 0,
    // so that m_b4SwathByteSize bytes can be read from m_pbSwathStart.
    ReleaseSwathData();
    // ReleaseSwathData clears these only when the buffer is owned, so the pointers of a borrowed
    // buffer are dropped here.
    m_pbSwathStart = nullptr;
    m_pbSwathData = nullptr;
    m_pbSwathBufferEnd = nullptr;
    uint32_t stored = 0;
    // A block length that cannot be read counts as an empty stored block.
    if (!reader->PeekBlockLength(&stored)) stored = 0;
    // The swath size comes from the stream: a size far beyond any swath
    // (a damaged or hostile stream) is refused rather than allocated and
    // cleared. Data actually present in the stream is always read.
    const uint32_t kMaxSwathBytes = 64u << 20;
    // 64u << 20 is 64 MiB. A larger size is refused only when the stream holds less than it: with
    // m_b4SwathByteSize at 100 MiB, a 100 MiB stored block is read, while a 10-byte one returns 0
    // with the members already read in place.
    if (m_b4SwathByteSize > kMaxSwathBytes && m_b4SwathByteSize > stored) return 0;
    // The buffer takes the larger of the two sizes; e.g. stored 80 with a swath size of 100 gives
    // a 100-byte buffer whose last 20 bytes stay 0, and stored 120 with a swath size of 100 gives
    // 120 bytes.
    uint32_t size = stored > m_b4SwathByteSize ? stored : m_b4SwathByteSize;
    // Nothing stored and nothing expected: the empty block is consumed and all three pointers stay
    // null.
    if (size == 0) {
        reader->ReadBlock(nullptr, 0);
        return 1;
    }
    unsigned char* block = new (std::nothrow) unsigned char[size];
    // A failed allocation returns 0 with no buffer, as the refused size does.
    if (!block) return 0;
    memset(block, 0, size);
    // With nothing stored, the read gets a null destination and length 0, and the buffer stays all
    // zero.
    reader->ReadBlock(stored ? block : nullptr, stored);
    m_pbSwathStart = block;
    // The end marks the full buffer, so a later Serialize writes at most size bytes.
    m_pbSwathBufferEnd = block + size;
    m_fOwnsSwathData = 1;
    // m_pbSwathData is set only when some byte is non-zero; an all-zero swath keeps it null while
    // m_pbSwathStart still holds the owned buffer, and m_fEmptySwath keeps the value read above.
    for (uint32_t i = 0; i < size; ++i) {
        if (block[i]) {
            m_pbSwathData = block;
            break;
        }
    }
    return 1;
}
