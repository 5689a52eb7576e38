// QObjects.h - the pipeline messages (Q-objects) that every element of the
// engine exchanges, and the factory that makes them by class name.
//
// Each message derives from XAVO::QObject; its property set (section
// "Standard") carries most of its content, the rest sits in plain m_ members.
// Every constructor sets "QObjectType" to its class name and the 16-bit type
// code (GetType()); receivers dispatch on the type code only.
//
//   code  class                made by name
//    0    QRaster, QContoneRaster, QBinaryRaster (abstract bases, never sent)
//    1    QStartDoc            yes
//    2    QStartPage           yes
//    3    QEndPage             yes
//    4    QEndDoc              yes
//    5    QRGBContoneRaster    yes
//    6    QCMYKContoneRaster   yes
//    7    QCMYKBinaryRaster    yes
//    8    QSwath               yes
//    9    QPrintCommand        yes
//   10    QDropCounts          yes
//   11    QError               yes
//   13    QSwathSize           yes
//
// Ownership. A message belongs to the element (or engine) that created it; it
// may be pushed many times and is deleted by its creator. Receivers neither
// keep nor delete it. Byte blocks that a message allocates itself (by
// Deserialize, QPrintCommand::Copy, QStartDoc::SetDownloadData) are owned by
// the message and freed with it; blocks a producer lends (raster data, CoCo
// data, swath data, command bytes) stay the producer's. Owned blocks are
// allocated with new[]: a producer that hands a message a block to own must
// allocate it that way too.
//
// Serialised form: the base part (type, flag, properties); classes with
// members then write the raw marker "Member Variables\n" and one named write
// per member in the class's order. QEndPage, QEndDoc, QDropCounts, QError and
// QSwathSize keep the base's form.
#ifndef VEXA_QOBJECTS_H
#define VEXA_QOBJECTS_H

#include <stdint.h>

#include "DOZTypes.h"
#include "XAVO.h"

// Type codes of the messages.
enum QObjectTypeCode : unsigned short {
    QTYPE_NONE = 0,
    QTYPE_STARTDOC = 1,
    QTYPE_STARTPAGE = 2,
    QTYPE_ENDPAGE = 3,
    QTYPE_ENDDOC = 4,
    QTYPE_RGBCONTONERASTER = 5,
    QTYPE_CMYKCONTONERASTER = 6,
    QTYPE_CMYKBINARYRASTER = 7,
    QTYPE_SWATH = 8,
    QTYPE_PRINTCOMMAND = 9,
    QTYPE_DROPCOUNTS = 10,
    QTYPE_ERROR = 11,
    QTYPE_SWATHSIZE = 13
};

// ---- Document and page ------------------------------------------------------

// Document start. Declares (without values) "SendCommand",
// "ColorTableFilename", "UserContext", "CommonFileName",
// "MovementManagerClassName", "PrintModeInfoClassName",
// "PrinterCommandClassName", "DotManagementClassName". Owns its download data.
class QStartDoc : public XAVO::QObject {
public:
    QStartDoc();
    ~QStartDoc() override;
    XAVO::QObject* Duplicate() override;
    int Serialize(XAVO::SWrite* writer) override;
    int Deserialize(XAVO::SRead* reader) override;
    int Write(XAVO::SWrite* writer) override;  // writes nothing, 1

    // Replaces the download data by a copy of `length` bytes (none for 0).
    // 0 when the copy cannot be allocated (the message then holds none).
    int SetDownloadData(const unsigned char* data, uint32_t length);

    unsigned char* m_pbDownloadData;
    uint32_t m_b4LengthDownloadData;
};

// Page start. Its property set carries every page setting; the page's binary
// CMYK descriptor ("CMYKBinaryDescriptor" and the per-slot plane, type and
// resolution keys) lives in the separate set m_DescriptorProperties. The key
// "BinaryCMYKDescriptor" of the main set is another key, 0 on engine pages.
//
// The CoCo blocks are lent by the engine (not owned), except after
// Deserialize, which allocates them and sets m_fOwnsCoCoData.
// Duplicate copies the properties only: the copy's descriptor set is empty.
class QStartPage : public XAVO::QObject {
public:
    QStartPage();
    ~QStartPage() override;
    XAVO::QObject* Duplicate() override;
    int Serialize(XAVO::SWrite* writer) override;
    int Deserialize(XAVO::SRead* reader) override;
    int Write(XAVO::SWrite* writer) override;  // writes nothing, 1

    int32_t m_sb4LeftMargin;
    int32_t m_sb4TopMargin;
    XAVO::PROPERTIES m_DescriptorProperties;
    unsigned char* m_pbColorCoCoData;
    uint32_t m_b4ColorCoCoDataLength;
    unsigned char* m_pbPhotoCoCoData;
    uint32_t m_b4PhotoCoCoDataLength;
    uint32_t m_fOwnsCoCoData;  // set by Deserialize: the two blocks are the message's

private:
    void ReleaseCoCoData();
};

// Page end; property "AbortFlag" (unsigned, 0). Nonzero asks receivers to drop
// what they hold instead of finishing it.
class QEndPage : public XAVO::QObject {
public:
    QEndPage();
    ~QEndPage() override;
    XAVO::QObject* Duplicate() override;
};

// Document end; property "AbortFlag" (unsigned, 0).
class QEndDoc : public XAVO::QObject {
public:
    QEndDoc();
    ~QEndDoc() override;
    XAVO::QObject* Duplicate() override;
};

// ---- Raster lines -------------------------------------------------------------

// One raster line. m_pbRasterData belongs to the producer unless
// m_fOwnsRasterData is set (Deserialize sets it); the destructor frees the
// data only then.
//
// CalculateRasterOffsets() trims white from both ends of the line:
// m_b4XStartOffsetPixel becomes the first inked pixel and m_b4XEndOffsetPixel
// one past the last (an all-white line gives both = m_b4PixelsPerRaster).
// Binary lines are never trimmed (0 and m_b4PixelsPerRaster). It returns 0 when
// there is no data or the format has no trimming rule, leaving the preset
// offsets 0 and m_b4PixelsPerRaster - 1. Trimming never reads beyond
// m_b4BytesPerRaster bytes: pixels whose bytes lie beyond count as white.
class QRaster : public XAVO::QObject {
public:
    QRaster();
    ~QRaster() override;
    XAVO::QObject* Duplicate() override = 0;
    int Serialize(XAVO::SWrite* writer) override;
    int Deserialize(XAVO::SRead* reader) override;
    int Write(XAVO::SWrite* writer) override;  // writes nothing, 1
    virtual int CalculateRasterOffsets();

    uint32_t m_fOwnsRasterData;
    uint32_t m_eDOZRasterFormatType;  // tagDOZRasterFormatType value
    uint32_t m_b4XStart;
    uint32_t m_b4YStart;               // the line number on the page
    uint32_t m_b4XStartOffsetPixel;
    uint32_t m_b4XEndOffsetPixel;
    uint32_t m_b4PixelsPerRaster;      // also the plane length of planar formats
    uint32_t m_b4BytesPerRaster;
    unsigned char* m_pbRasterData;

private:
    void ReleaseRasterData();
};

class QContoneRaster : public QRaster {
public:
    QContoneRaster();
    ~QContoneRaster() override;
    // Finds the inked span with bytesPerPixel b (3 or 4 packed, 1 planar or
    // grey), the first tested byte within a pixel and the white value.
    virtual int CalculateOffsets(unsigned short bytesPerPixel, unsigned short firstTestedByte,
                                 unsigned char white);
};

class QBinaryRaster : public QRaster {
public:
    QBinaryRaster();
    ~QBinaryRaster() override;
    // Ignores its arguments: start 0, end m_b4PixelsPerRaster; 1.
    virtual int CalculateOffsets(unsigned short bytesPerPixel, unsigned short firstTestedByte,
                                 unsigned char white);
};

// Formats 1-8 (RGB packed and planar, grey); white is 255.
class QRGBContoneRaster : public QContoneRaster {
public:
    QRGBContoneRaster();
    ~QRGBContoneRaster() override;
    XAVO::QObject* Duplicate() override;
    int CalculateRasterOffsets() override;
};

// Formats 9 (planar) and 10 (packed CMYK); white is 0.
class QCMYKContoneRaster : public QContoneRaster {
public:
    QCMYKContoneRaster();
    ~QCMYKContoneRaster() override;
    XAVO::QObject* Duplicate() override;
    int CalculateRasterOffsets() override;
};

// Formats 11-22 (halftoned planes). Its constructor and destructor are used
// directly by other libraries.
class QCMYKBinaryRaster : public QBinaryRaster {
public:
    QCMYKBinaryRaster();
    ~QCMYKBinaryRaster() override;
    XAVO::QObject* Duplicate() override;
    int CalculateRasterOffsets() override;
};

// ---- Swaths, commands, counts, errors ---------------------------------------

// One built swath, from the swath sender to the command generator. The
// producer fills every member before the first push (the constructor zeroes
// them). m_pbSwathStart points at m_b4SwathByteSize bytes of swath data;
// m_pbSwathData points at the same data only when it holds a set bit.
//
// The data belongs to the producer, except after Deserialize, which allocates
// it and sets m_fOwnsSwathData. When the data lies in a buffer that ends
// before m_pbSwathStart + m_b4SwathByteSize, the producer sets
// m_pbSwathBufferEnd (one past the buffer's last byte) so that serialising
// never reads beyond it.
class QSwath : public XAVO::QObject {
public:
    QSwath();
    ~QSwath() override;
    XAVO::QObject* Duplicate() override;
    int Serialize(XAVO::SWrite* writer) override;
    int Deserialize(XAVO::SRead* reader) override;
    int Write(XAVO::SWrite* writer) override;  // writes nothing, 1

    // Serialised members, in order (only the first three dot counts are).
    uint32_t m_ab4DotCount[6];
    uint16_t m_b2CyanFiregroupCount;
    uint16_t m_b2CyanStartPos;
    uint16_t m_b2FiregroupCount;
    uint16_t m_b2LeftPrintPos;
    uint16_t m_b2MagentaFiregroupCount;
    uint16_t m_b2MagentaStartPos;
    uint16_t m_b2NextLeftPrintPos;
    uint16_t m_b2NextRightPrintPos;
    uint16_t m_b2Resolution;
    uint16_t m_b2RightPrintPos;
    uint16_t m_b2SwathNozzelByteSize;
    uint16_t m_b2YellowFiregroupCount;
    uint16_t m_b2YellowStartPos;
    uint32_t m_b4NextVertMoveBeforePrint;
    uint32_t m_b4SwathLength;
    uint32_t m_b4VertMoveBeforePrint;
    uint8_t m_bBytesPerFireGroup;
    uint8_t m_bOverflow;
    tagPrintDirection m_eNextPrintDirection;
    tagDOZCartridgeType m_eNextPrintHead;
    tagPrintDirection m_ePrintDirection;
    tagDOZCartridgeType m_ePrintHead;
    tagDOZCompressionType m_eCompression;
    uint32_t m_fEmptySwath;
    uint32_t m_b4SwathByteSize;
    uint16_t m_b2NextFiregroupCount;
    uint16_t m_b2NextCyanFiregroupCount;
    uint16_t m_b2NextMagentaFiregroupCount;
    uint16_t m_b2NextYellowFiregroupCount;
    uint16_t m_b2NextCyanStartPos;
    uint16_t m_b2NextMagentaStartPos;
    uint16_t m_b2NextYellowStartPos;
    tagDOZCartridgeLocationType m_eSlotType;
    tagDOZCartridgeLocationType m_eNextSlotType;
    unsigned char* m_pbSwathStart;
    // Not serialised (Duplicate does not copy them either).
    unsigned char* m_pbSwathData;
    // Values of the swath record that the command writer reads, in the
    // record's order: the print speed of this swath's head and of the next
    // swath's head (the writer sends them as the nozzle-window bytes), the
    // head's passes (the swath header's trailing flag byte), the jump-zone
    // flag (nonzero: the paper advance before the swath goes in small steps)
    // and the slot's skew pattern.
    uint16_t m_b2PrintSpeed;
    uint16_t m_b2NextPrintSpeed;
    uint8_t m_bPasses;
    uint32_t m_fJumpZone;
    uint8_t m_bSkewPattern;
    unsigned char* m_pbSwathBufferEnd;  // null: the data holds m_b4SwathByteSize bytes
    uint32_t m_fOwnsSwathData;

private:
    void ReleaseSwathData();
};

// A run of printer command bytes. The bytes are lent by the producer and are
// valid only during the push, except when the message made them itself (Copy,
// Duplicate, Deserialize), which sets m_fOwnsCommand.
class QPrintCommand : public XAVO::QObject {
public:
    QPrintCommand();
    ~QPrintCommand() override;
    // A deep copy: null when the bytes cannot be copied.
    XAVO::QObject* Duplicate() override;
    int Serialize(XAVO::SWrite* writer) override;
    int Deserialize(XAVO::SRead* reader) override;
    int Write(XAVO::SWrite* writer) override;  // writes nothing, 1

    // Base copy, then the length and, when it is not 0, a copy of the bytes.
    // 0 (length 0) when the copy cannot be allocated.
    int Copy(QPrintCommand* from);

    unsigned char* m_pbCommand;
    uint32_t m_b4CommandByteLength;
    uint32_t m_fOwnsCommand;

private:
    void ReleaseCommand();
};

// Drop counts of a page: "Slot1CartridgeType" (int, 1),
// "Slot1ColorOrderDescriptor" (int, 0), "Slot1DropCount1".."Slot1DropCount6"
// (unsigned, 0), then the same for "Slot2".
class QDropCounts : public XAVO::QObject {
public:
    QDropCounts();
    ~QDropCounts() override;
    XAVO::QObject* Duplicate() override;
};

// An element's error: "ErrorID" (int, 0), "EObjectName" and "ErrorString"
// (text, declared without value).
class QError : public XAVO::QObject {
public:
    QError();
    ~QError() override;
    XAVO::QObject* Duplicate() override;
};

// Byte size of the swath buffers that follow: "SwathByteSize" (unsigned,
// 0xFFFFFFFF while unknown).
class QSwathSize : public XAVO::QObject {
public:
    QSwathSize();
    ~QSwathSize() override;
    XAVO::QObject* Duplicate() override;
};

// ---- Factory ------------------------------------------------------------

namespace FACTORY {

// Makes the messages by exact, case-sensitive class name, in this order:
// "QSwath", "QStartPage", "QStartDoc", "QPrintCommand", "QError", "QEndPage",
// "QEndDoc", "QDropCounts", "QCMYKBinaryRaster", "QCMYKContoneRaster",
// "QRGBContoneRaster", "QSwathSize"; null for any other name. The caller owns
// the message.
class QObjectsFactory : public XAVO::LibraryFactory {
public:
    XAVO::QObject* CreateQObject(char* className) override;
};

}  // namespace FACTORY

#endif  // VEXA_QOBJECTS_H
