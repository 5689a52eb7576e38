// ColorTableLUT.h - colour table files: the front end ReadLUT and the readers
// of the two file formats.
//
// A colour table file holds many bins (lookup tables), one per combination of
// page settings. ReadLUT opens the file through XAVO::MFColorTable and makes
// the reader of its format: ColorTableLUT3 when the first word is "LUT3",
// else ColorTableLUT2 (the first word being the header length). Bins are
// buffers from MFColorTable::GetData; the caller holds them between GetBin and
// DeleteBin. The file layouts are described in docs/imaging.md.
//
// Every failure is reported by the result only (0 or null); nothing is
// printed. Every read of the file and of the header arrays is bounds-checked:
// a truncated or malformed file gives no header or no bin, never a read past
// a buffer.
#ifndef VEXA_COLORTABLELUT_H
#define VEXA_COLORTABLELUT_H

#include <stdint.h>

#include "DOZTypes.h"
#include "Decompress.h"
#include "ImagingTypes.h"
#include "XAVOMFColorTable.h"

// The "LUT3" magic as a little-endian word.
#define COLOR_TABLE_LUT3_MAGIC 0x3354554CUL

class ColorTableLUT {
public:
    explicit ColorTableLUT(XAVO::MFColorTable* file);
    virtual ~ColorTableLUT();

    virtual int ReadLUTHeader() = 0;
    virtual int DeleteLUTHeader() = 0;
    virtual unsigned char* ReadBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) = 0;
    virtual unsigned char* ReadBin(unsigned long* indexes) = 0;
    virtual unsigned char* ReadBin() = 0;
    virtual unsigned char* ReadBin(unsigned char* types, unsigned char* letters, unsigned char count) = 0;
    virtual unsigned char* ReadBin(unsigned long offset) = 0;
    virtual int GetLUTType() = 0;
    virtual int DeleteBin(unsigned char* bin) = 0;
    virtual int GetInfo(unsigned char key, unsigned char* value) = 0;
    virtual int GetNumberOfDimensions() = 0;
    virtual int GetDimensionSize(unsigned char dimension) = 0;
    virtual int GetDimensionType(unsigned char dimension) = 0;
    virtual int GetValidValues(unsigned char dimension, unsigned char index) = 0;

    int SetColorTableLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                                   tagDOZMediaType media, tagDOZColorPreferenceType preference,
                                   tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                                   tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex,
                                   tagSmartCopyType smartCopy);
    // The last bin's file offset, stored length and decoded length.
    int GetInfo(unsigned long* offset, unsigned long* storedLength, unsigned long* decodedLength);

    tagDOZColorPreferenceType GetColorPreference() const { return m_eColorPreference; }
    tagDOZPageIntentType GetPageIntent() const { return m_ePageIntent; }

protected:
    XAVO::MFColorTable* m_pFile;  // not owned
    tagBinaryCMYKDescriptor m_eDescriptor;
    tagColorCartridgeSetType m_eCartridgeSet;
    tagDOZMediaType m_eMedia;
    tagDOZColorPreferenceType m_eColorPreference;
    tagDOZPageIntentType m_ePageIntent;
    tagDOZOutputPrintQualityType m_ePrintQuality;
    tagDOZPaperCharacteristicsType m_ePaperCharacteristics;
    tagDOZDuplexType m_eDuplex;
    tagSmartCopyType m_eSmartCopy;
    uint32_t m_b4BinOffset;
    uint32_t m_b4StoredLength;
    uint32_t m_b4DecodedLength;
};

// Format 2: five fixed dimensions (cartridge-set kind, media, preference,
// quality, intent), the header length as the first word.
class ColorTableLUT2 : public ColorTableLUT, public Decompress {
public:
    ColorTableLUT2(XAVO::MFColorTable* file, unsigned long headerLength);
    ~ColorTableLUT2() override;

    int ReadLUTHeader() override;
    int DeleteLUTHeader() override;
    unsigned char* ReadBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) override;
    unsigned char* ReadBin(unsigned long* indexes) override;
    unsigned char* ReadBin() override;
    unsigned char* ReadBin(unsigned char* types, unsigned char* letters, unsigned char count) override;
    unsigned char* ReadBin(unsigned long offset) override;
    int GetLUTType() override;
    int DeleteBin(unsigned char* bin) override;
    int GetInfo(unsigned char key, unsigned char* value) override;
    using ColorTableLUT::GetInfo;
    int GetNumberOfDimensions() override;
    int GetDimensionSize(unsigned char dimension) override;
    int GetDimensionType(unsigned char dimension) override;
    int GetValidValues(unsigned char dimension, unsigned char index) override;

    // Offset and stored length of the bin at the five indexes; 0 when the
    // header does not hold it.
    int vqColorGetTable2(uint32_t* offset, uint32_t* storedLength, const unsigned long* indexes,
                         unsigned long count);

private:
    uint32_t HeaderWord(unsigned long index) const;  // words from the dimension count
    unsigned char* ReadIndexedBin(const unsigned long* indexes, uint32_t decodedLength);

    uint32_t m_b4HeaderLength;
    unsigned char* m_pbHeader;  // H bytes from file offset 4
    uint32_t m_b4LastBinSize;
};

// The per-bin header of format 3.
struct CT3Header {
    unsigned char abLead[4];
    uint32_t b4StoredSize;   // from the bin's offset, head included
    uint32_t b4DecodedSize;  // from the bin's offset, head included
    uint16_t b2DataOffset;
    uint32_t b4Reserved;
    uint16_t b2InfoCount;
    unsigned char* pbInfoKeys;
    unsigned char* pbInfoValues;
};

// The decoded 44-byte table header of format 3 and its arrays.
struct CT3TableHeader {
    unsigned char abKept[34];
    uint16_t b2Dimensions;
    uint16_t b2SizesOffset;
    uint16_t b2TypesOffset;
    uint16_t b2ValuesOffset;
    uint16_t b2BinTableOffset;
    unsigned char* pbSizes;
    unsigned char* pbTypes;
    unsigned char* pbValues;    // SumDimensionSize letters
    uint32_t* pb4BinOffsets;    // ProductDimensionSize entries
};

// Format 3: magic "LUT3", self-describing dimensions, a header per bin.
class ColorTableLUT3 : public ColorTableLUT, public Decompress {
public:
    explicit ColorTableLUT3(XAVO::MFColorTable* file);
    ~ColorTableLUT3() override;

    int ReadLUTHeader() override;
    int DeleteLUTHeader() override;
    unsigned char* ReadBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) override;
    unsigned char* ReadBin(unsigned long* indexes) override;
    unsigned char* ReadBin() override;
    unsigned char* ReadBin(unsigned char* types, unsigned char* letters, unsigned char count) override;
    unsigned char* ReadBin(unsigned long offset) override;
    int GetLUTType() override;
    int DeleteBin(unsigned char* bin) override;
    int GetInfo(unsigned char key, unsigned char* value) override;
    using ColorTableLUT::GetInfo;
    int GetNumberOfDimensions() override;
    int GetDimensionSize(unsigned char dimension) override;
    int GetDimensionType(unsigned char dimension) override;
    int GetValidValues(unsigned char dimension, unsigned char index) override;

    uint16_t SumDimensionSize() const;
    uint16_t ProductDimensionSize() const;
    // Every letter is one of its dimension's valid values.
    int vqColorValidateParms3(const unsigned char* letters) const;
    // The bin-offset table entry for the letters; 0 when out of range.
    int vqColorGetTable3(const unsigned char* letters, uint32_t* offset) const;

private:
    int ReadCTHeader(unsigned long offset);
    void ReleaseCTHeader();
    void ReleaseTableHeader(CT3TableHeader* header);
    unsigned char* ReadBinByLetters(const unsigned char* letters);

    CT3TableHeader* m_pHeader;
    CT3Header* m_pBinHeader;
};

class ReadLUT {
public:
    ReadLUT();
    ~ReadLUT();
    ReadLUT(const ReadLUT&) = delete;
    ReadLUT& operator=(const ReadLUT&) = delete;

    int OpenLUT(char* name);
    int OpenLUT(unsigned long);
    int OpenLUT(unsigned char*);

    int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                             tagDOZMediaType media, tagDOZColorPreferenceType preference,
                             tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                             tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex,
                             tagSmartCopyType smartCopy);
    int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                             tagDOZMediaType media, tagDOZColorPreferenceType preference,
                             tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                             tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex);
    int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                             tagDOZMediaType media, tagDOZColorPreferenceType preference,
                             tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                             tagDOZPaperCharacteristicsType paper);
    int SetReadLUTProperties(tagColorCartridgeSetType set, tagDOZMediaType media,
                             tagDOZColorPreferenceType preference, tagDOZPageIntentType intent,
                             tagDOZOutputPrintQualityType quality, tagDOZPaperCharacteristicsType paper);
    int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagDOZMediaType media,
                             tagDOZColorPreferenceType preference, tagDOZPageIntentType intent,
                             tagDOZOutputPrintQualityType quality, tagDOZPaperCharacteristicsType paper);

    int ReadLUTHeader();
    int DeleteLUTHeader();

    unsigned char* GetBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference);
    unsigned char* GetBin();
    unsigned char* GetBin(unsigned char* types, unsigned char* letters, unsigned char count);
    unsigned char* GetBin(unsigned long* indexes);
    unsigned char* GetBin(unsigned long offset);
    int DeleteBin(unsigned char* bin);

    int GetLUTType();
    int GetInfo(unsigned char key, unsigned char* value);
    int GetInfo(unsigned long* offset, unsigned long* storedLength, unsigned long* decodedLength);
    int GetNumberOfDimensions();
    int GetDimensionSize(unsigned char dimension);
    int GetDimensionType(unsigned char dimension);
    int GetValidValues(unsigned char dimension, unsigned char index);
    tagDOZColorPreferenceType GetColorPreference();
    tagDOZPageIntentType GetPageIntent();

    // Plane layout of a conversion letter: the plane count and the offset of
    // each plane (offsets holds at least 9 entries). 0 for a letter without a
    // layout. Needs no open file.
    int GetInfo(unsigned char letter, unsigned long* offsets, unsigned char* planes);

private:
    ColorTableLUT* m_pReader;
    XAVO::MFColorTable m_File;
};

// Size in bytes of a bin laid out for a conversion letter (0: no layout).
unsigned long ColorTableBinSize(unsigned char letter);

#endif  // VEXA_COLORTABLELUT_H
