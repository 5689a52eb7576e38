// ColorTableLUT.cpp - the colour table front end and the format 2 and 3
// readers (see ColorTableLUT.h).
#include "ColorTableLUT.h"

#include <ctype.h>
#include <limits.h>
#include <new>
#include <string.h>

namespace {

// An offset or stored length equal to this all-ones word marks a combination the table has no bin
// for; both readers return null when a lookup yields it.
const uint32_t kMissing = 0xFFFFFFFFu;
// No valid bin is larger; a larger size in a file is corruption.
const unsigned long kMaxBinSize = 1UL << 20;

// Assembles a little-endian word from four bytes whatever the host byte order; bytes 01 02 00 00
// give 0x201, that is 513.
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Two bytes, low byte first: 0x34 then 0x12 give 0x1234.
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Print quality 1..4 as the letters '0'..'3'.
int QualityIndex(tagDOZOutputPrintQualityType quality) {
    // Quality 3 gives 2, which format 2 uses directly as its fourth index and format 3 turns into
    // the letter '2'; anything outside 1..4 gives -1, which both readers treat as no bin.
    return (quality >= 1 && quality <= 4) ? quality - 1 : -1;
}

}  // namespace

// The size is the plane count times the bytes of one plane. Each range of five letters maps in
// order to 3, 4, 6, 7 or 9 planes, with 256 bytes a plane for 'C'-'G', 17 for 'O'-'S',
// CT_PLANE_SIZE for 'U'-'Y' and 729 for 'a'-'e'. For example 'E' gives 6 * 256 = 1536 and 'Q'
// gives 6 * 17 = 102; a letter outside every range gives 0.
unsigned long ColorTableBinSize(unsigned char letter) {
    static const unsigned char kPlanes[5] = {3, 4, 6, 7, 9};
    if (letter == 'A') return 256;
    if (letter == 'T') return CT_PLANE_SIZE;
    if (letter >= 'C' && letter <= 'G') return kPlanes[letter - 'C'] * 256UL;
    if (letter >= 'O' && letter <= 'S') return kPlanes[letter - 'O'] * 17UL;
    if (letter >= 'U' && letter <= 'Y') return kPlanes[letter - 'U'] * static_cast<unsigned long>(CT_PLANE_SIZE);
    if (letter >= 'a' && letter <= 'e') return kPlanes[letter - 'a'] * 729UL;
    return 0;
}

// ---- ColorTableLUT ------------------------------------------------------------

ColorTableLUT::ColorTableLUT(XAVO::MFColorTable* file)
    : m_pFile(file),
      m_eDescriptor(BD_NOT_SET),
      m_eCartridgeSet(tagColorCartridgeSetType('*')),
      m_eMedia(MT_NOT_SET),
      m_eColorPreference(CP_NATURAL),
      m_ePageIntent(PI_PHOTO),
      m_ePrintQuality(PQ_NOT_SET),
      m_ePaperCharacteristics(PC_NOT_SET),
      m_eDuplex(tagDOZDuplexType(1)),
      m_eSmartCopy(tagSmartCopyType(2)),
      m_b4BinOffset(0),
      m_b4StoredLength(0),
      m_b4DecodedLength(0) {}

ColorTableLUT::~ColorTableLUT() {}

// Stores the nine selectors without checking them; a value no table knows shows up later as a null
// bin from ReadBin. The argument-free ReadBin overloads take intent and preference from here, and
// every property-driven lookup reads the rest.
int ColorTableLUT::SetColorTableLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                                              tagDOZMediaType media, tagDOZColorPreferenceType preference,
                                              tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                                              tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex,
                                              tagSmartCopyType smartCopy) {
    m_eDescriptor = descriptor;
    m_eCartridgeSet = set;
    m_eMedia = media;
    m_eColorPreference = preference;
    m_ePageIntent = intent;
    m_ePrintQuality = quality;
    m_ePaperCharacteristics = paper;
    m_eDuplex = duplex;
    m_eSmartCopy = smartCopy;
    return 1;
}

// Reports where the last lookup pointed. The values are recorded as soon as a lookup resolves an
// offset, before the read is checked, so they also describe a bin that was then refused. A null
// pointer skips that output.
int ColorTableLUT::GetInfo(unsigned long* offset, unsigned long* storedLength, unsigned long* decodedLength) {
    if (offset) *offset = m_b4BinOffset;
    if (storedLength) *storedLength = m_b4StoredLength;
    if (decodedLength) *decodedLength = m_b4DecodedLength;
    return 1;
}

// ---- Format 2 -----------------------------------------------------------------

namespace {
// The format 2 dimensions in their fixed order, with their sizes and value letters at the same
// position; each value string is exactly as long as its size. ReadBin(types, letters, count)
// requires the caller's types in this very order.
const unsigned char kLut2Types[5] = {'D', 'B', 'F', 'A', 'C'};
const unsigned char kLut2Sizes[5] = {4, 6, 2, 4, 2};
const char* const kLut2Values[5] = {"ABCD", "abcgih", "NV", "0123", "MN"};
}  // namespace

// The header length is the first word of the file, as read by ReadLUT::OpenLUT; the index header
// itself starts at file offset 4.
ColorTableLUT2::ColorTableLUT2(XAVO::MFColorTable* file, unsigned long headerLength)
    : ColorTableLUT(file),
      m_b4HeaderLength(static_cast<uint32_t>(headerLength)),
      m_pbHeader(nullptr),
      m_b4LastBinSize(0) {}

ColorTableLUT2::~ColorTableLUT2() { DeleteLUTHeader(); }

// Drops any earlier header first so that a second call does not hold two, then fetches the header
// bytes that follow the leading length word. Fails when there is no file or the length is zero.
int ColorTableLUT2::ReadLUTHeader() {
    DeleteLUTHeader();
    if (!m_pFile || m_b4HeaderLength == 0) return 0;
    unsigned char* header = nullptr;
    if (!m_pFile->GetData(4, static_cast<long>(m_b4HeaderLength), &header) || !header) return 0;
    m_pbHeader = header;
    return 1;
}

// Can be called again at any time, since the pointer is cleared after the buffer goes back to the
// file.
int ColorTableLUT2::DeleteLUTHeader() {
    if (m_pbHeader && m_pFile) m_pFile->DeleteData(m_pbHeader);
    m_pbHeader = nullptr;
    return 1;
}

// The index counts 4-byte words from the start of the header.
uint32_t ColorTableLUT2::HeaderWord(unsigned long index) const {
    // Callers check the index against the header length first.
    return Le32(m_pbHeader + 4 * index);
}

// The header holds word 0 = the dimension count n, words 1..n = the dimension sizes, then one
// offset word for each combination, then one stored-length word for each combination. The last
// index varies fastest. With sizes 4,6,2,4,2 (product 384) and indexes {1,2,0,3,1}, the walk below
// gives 1*1 + 3*2 + 0*8 + 2*16 + 1*96 = 135. The count and size words add 6, so the offset is word
// 141 and the length is word 141 + 384 = 525.
int ColorTableLUT2::vqColorGetTable2(uint32_t* offset, uint32_t* storedLength, const unsigned long* indexes,
                                     unsigned long count) {
    if (!m_pbHeader || !indexes || m_b4HeaderLength < 4) return 0;
    const unsigned long words = m_b4HeaderLength / 4;
    const uint32_t dimensions = HeaderWord(0);
    // The caller must supply exactly one index per dimension, and all the size words must lie
    // inside the header.
    if (dimensions != count || 1 + static_cast<unsigned long long>(dimensions) > words) return 0;
    unsigned long long product = 1;
    for (uint32_t k = 0; k < dimensions; ++k) {
        const uint32_t size = HeaderWord(1 + k);
        // Each index below its size keeps the final position below the product. Stopping as soon
        // as the product exceeds the header's word count keeps the 64-bit product from growing
        // without bound.
        if (indexes[k] >= size) return 0;
        product *= size;
        if (product > words) return 0;  // cannot fit the header
    }
    // Starting at the last dimension with stride 1 makes the last index the fastest-varying digit.
    unsigned long long position = 0;
    unsigned long long stride = 1;
    for (uint32_t k = dimensions; k-- > 0;) {
        position += indexes[k] * stride;
        stride *= HeaderWord(1 + k);
    }
    // Skips the count word and the n size words to reach the offset table.
    position += dimensions + 1;
    // The length entry sits one full table (product words) after the offset entry, and it too must
    // lie inside the header.
    if (position + product >= words) return 0;
    *offset = HeaderWord(static_cast<unsigned long>(position));
    *storedLength = HeaderWord(static_cast<unsigned long>(position + product));
    return 1;
}

// The file offset is the header length, plus 4 for the leading length word, plus the
// header-relative offset. A stored length equal to the decoded length means the bin is stored raw,
// and that is accepted only for 256-byte bins. Otherwise the stored bytes are a compressed stream
// that must expand to exactly decodedLength.
unsigned char* ColorTableLUT2::ReadIndexedBin(const unsigned long* indexes, uint32_t decodedLength) {
    uint32_t offset = 0, stored = 0;
    if (!vqColorGetTable2(&offset, &stored, indexes, 5)) return nullptr;
    if (offset == kMissing || stored == kMissing) return nullptr;
    // Recorded before the checks below, so GetInfo(offset, ...) reports the lookup even when the
    // bin is then refused.
    m_b4BinOffset = offset;
    m_b4StoredLength = stored;
    m_b4DecodedLength = decodedLength;
    const unsigned long long fileOffset = static_cast<unsigned long long>(m_b4HeaderLength) + 4 + offset;
    // GetData takes long offsets, and an empty stream or one longer than its table cannot be
    // valid.
    if (fileOffset > LONG_MAX || stored == 0 || stored > decodedLength) return nullptr;
    unsigned char* bin = nullptr;
    if (stored == decodedLength) {
        if (stored != 256) return nullptr;
        if (!m_pFile->GetData(static_cast<long>(fileOffset), 256, &bin)) return nullptr;
    } else {
        if (!m_pFile->GetData(static_cast<long>(fileOffset), static_cast<long>(stored),
                              static_cast<long>(decodedLength), &bin))
            return nullptr;
        // A stream that does not fill the table is corrupt: refuse the bin
        // rather than convert through what the buffer happens to hold.
        if (deCompressTable(bin, decodedLength, stored) != static_cast<long>(decodedLength)) {
            // The refused buffer goes back to the file before returning null, so the caller never
            // receives it.
            m_pFile->DeleteData(bin);
            return nullptr;
        }
    }
    // Set only when a bin is returned; GetInfo('H') and GetInfo('J') derive the bin's letters from
    // it.
    m_b4LastBinSize = decodedLength;
    return bin;
}

// Builds the five indexes from the stored descriptor, media, paper and quality plus the two
// arguments. The descriptor group fixes both index 0 and the decoded size. For the third group,
// envelope paper picks index 1 and other paper picks 2. For example, descriptor 5, media 2,
// natural, quality 4 and photo give {0,1,0,3,0} with 256 bytes. Any value not listed gives null.
unsigned char* ColorTableLUT2::ReadBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) {
    unsigned long indexes[5];
    uint32_t decoded;
    switch (static_cast<int>(m_eDescriptor)) {
    case 5: case 8: case 14: case 41: case 48: case 79: case 112:
        indexes[0] = 0; decoded = 256; break;
    case 6: case 19: case 33: case 51: case 52: case 83: case 113:
        indexes[0] = 1; decoded = 34391; break;
    case 7: case 20: case 34: case 53: case 54: case 114:
        indexes[0] = (m_ePaperCharacteristics == PC_ENVELOPE) ? 1 : 2; decoded = 34391; break;
    case 104: case 106: case 108: case 109: case 111: case 115:
        indexes[0] = 3; decoded = 44217; break;
    default:
        return nullptr;
    }
    switch (static_cast<int>(m_eMedia)) {
    case 1: indexes[1] = 0; break;
    case 2: indexes[1] = 1; break;
    // Media values 3, 7, 8 and 9 share one bin row.
    case 3: case 7: case 8: case 9: indexes[1] = 2; break;
    case 4: indexes[1] = 3; break;
    case 5: indexes[1] = 4; break;
    case 6: indexes[1] = 5; break;
    default: return nullptr;
    }
    // The index order follows the value strings: "NV" puts natural at 0 and vivid at 1, and "MN"
    // puts photo at 0 and graphic at 1.
    if (preference == CP_VIVID) indexes[2] = 1;
    else if (preference == CP_NATURAL) indexes[2] = 0;
    else return nullptr;
    const int quality = QualityIndex(m_ePrintQuality);
    if (quality < 0) return nullptr;
    indexes[3] = static_cast<unsigned long>(quality);
    if (intent == PI_PHOTO) indexes[4] = 0;
    else if (intent == PI_GRAPHIC) indexes[4] = 1;
    else return nullptr;
    return ReadIndexedBin(indexes, decoded);
}

// The array must hold five indexes in the order of kLut2Types. The decoded size follows from index
// 0 as in the descriptor switch. The last size is cleared first, so after a failed call
// GetInfo('H') and GetInfo('J') return 0.
unsigned char* ColorTableLUT2::ReadBin(unsigned long* indexes) {
    m_b4LastBinSize = 0;
    if (!indexes) return nullptr;
    uint32_t decoded;
    switch (indexes[0]) {
    case 0: decoded = 256; break;
    case 1: case 2: decoded = 34391; break;
    case 3: decoded = 44217; break;
    default: return nullptr;
    }
    return ReadIndexedBin(indexes, decoded);
}

// Uses the intent and preference stored by SetColorTableLUTProperties.
unsigned char* ColorTableLUT2::ReadBin() { return ReadBin(m_ePageIntent, m_eColorPreference); }

// Turns letters into indexes at their position in kLut2Values. Media letters 'c' to 'f' all give
// 2, and 'i' comes before 'h' just as in "abcgih". For example, types "DBFAC" with letters "BaV2N"
// give {1,0,1,2,1} and a 34391-byte bin.
unsigned char* ColorTableLUT2::ReadBin(unsigned char* types, unsigned char* letters, unsigned char count) {
    if (!types || !letters || count != 5) return nullptr;
    if (memcmp(types, kLut2Types, 5) != 0) return nullptr;
    unsigned long indexes[5];
    const unsigned char set = letters[0];
    if (set < 'A' || set > 'D') return nullptr;
    indexes[0] = static_cast<unsigned long>(set - 'A');
    switch (letters[1]) {
    case 'a': indexes[1] = 0; break;
    case 'b': indexes[1] = 1; break;
    case 'c': case 'd': case 'e': case 'f': indexes[1] = 2; break;
    case 'g': indexes[1] = 3; break;
    case 'i': indexes[1] = 4; break;
    case 'h': indexes[1] = 5; break;
    default: return nullptr;
    }
    if (letters[2] == 'N') indexes[2] = 0;
    else if (letters[2] == 'V') indexes[2] = 1;
    else return nullptr;
    if (letters[3] < '0' || letters[3] > '3') return nullptr;
    indexes[3] = static_cast<unsigned long>(letters[3] - '0');
    if (letters[4] == 'M') indexes[4] = 0;
    else if (letters[4] == 'N') indexes[4] = 1;
    else return nullptr;
    return ReadBin(indexes);
}

// Format 2 has no bins addressed by file offset.
unsigned char* ColorTableLUT2::ReadBin(unsigned long) { return nullptr; }

// The format is reported as the character '2'.
int ColorTableLUT2::GetLUTType() { return '2'; }

// A null bin returns 0 without calling the file.
int ColorTableLUT2::DeleteBin(unsigned char* bin) {
    if (!bin) return 0;
    m_pFile->DeleteData(bin);
    return 1;
}

// The value is zeroed first, so it is 0 after any failure. 'H' and 'J' map the last decoded size
// to letters; 'I' always answers 's'. With no successful read since the last clear, or a size not
// listed, there is no answer.
int ColorTableLUT2::GetInfo(unsigned char key, unsigned char* value) {
    if (!value) return 0;
    *value = 0;
    switch (key) {
    case 'H':
        switch (m_b4LastBinSize) {
        case 256: *value = 'A'; return 1;
        case 29478: *value = 'W'; return 1;
        case 34391: *value = 'X'; return 1;
        case 44217: *value = 'Y'; return 1;
        default: return 0;
        }
    case 'I':
        *value = 's';
        return 1;
    case 'J':
        switch (m_b4LastBinSize) {
        case 256: *value = 'a'; return 1;
        case 29478: *value = 'e'; return 1;
        case 34391: *value = 'f'; return 1;
        case 44217: *value = 'g'; return 1;
        default: return 0;
        }
    default:
        return 0;
    }
}

// Format 2 always has these five dimensions; the header's own count must match this in
// vqColorGetTable2.
int ColorTableLUT2::GetNumberOfDimensions() { return 5; }

int ColorTableLUT2::GetDimensionSize(unsigned char dimension) {
    return dimension < 5 ? kLut2Sizes[dimension] : 0;
}

int ColorTableLUT2::GetDimensionType(unsigned char dimension) {
    return dimension < 5 ? kLut2Types[dimension] : 0;
}

// The letter at that index of the dimension's value string; dimension 1, index 3 gives 'g'.
int ColorTableLUT2::GetValidValues(unsigned char dimension, unsigned char index) {
    if (dimension >= 5 || index >= kLut2Sizes[dimension]) return 0;
    return static_cast<unsigned char>(kLut2Values[dimension][index]);
}

// ---- Format 3 -----------------------------------------------------------------

ColorTableLUT3::ColorTableLUT3(XAVO::MFColorTable* file)
    : ColorTableLUT(file), m_pHeader(nullptr), m_pBinHeader(nullptr) {}

// Releases the current bin header as well as the table header.
ColorTableLUT3::~ColorTableLUT3() {
    ReleaseCTHeader();
    DeleteLUTHeader();
}

// Called both on a loaded header and on failure paths with only some fields fetched. The three
// letter arrays were fetched from the file and go back to it, while the offset array was made here
// with new[].
void ColorTableLUT3::ReleaseTableHeader(CT3TableHeader* header) {
    if (!header) return;
    if (m_pFile) {
        m_pFile->DeleteData(header->pbSizes);
        m_pFile->DeleteData(header->pbTypes);
        m_pFile->DeleteData(header->pbValues);
    }
    delete[] header->pb4BinOffsets;
    delete header;
}

// The first 44 bytes at the start of the file hold kept bytes, then five 16-bit fields at 34..42:
// the dimension count and the offsets of the size, type and value arrays and of the bin offset
// table. The sizes and types take one byte per dimension, the values take the sum of the sizes,
// and the table takes 4 bytes per combination.
int ColorTableLUT3::ReadLUTHeader() {
    DeleteLUTHeader();
    if (!m_pFile) return 0;
    CT3TableHeader* header = new (std::nothrow) CT3TableHeader();
    if (!header) return 0;
    unsigned char* raw = nullptr;
    if (!m_pFile->GetData(0, 44, &raw)) {
        ReleaseTableHeader(header);
        return 0;
    }
    memcpy(header->abKept, raw, sizeof header->abKept);
    header->b2Dimensions = Le16(raw + 34);
    header->b2SizesOffset = Le16(raw + 36);
    header->b2TypesOffset = Le16(raw + 38);
    header->b2ValuesOffset = Le16(raw + 40);
    header->b2BinTableOffset = Le16(raw + 42);
    m_pFile->DeleteData(raw);

    // The 256-letter buffers in the ReadBin overloads and the one-byte dimension arguments both
    // depend on this cap.
    const uint16_t dimensions = header->b2Dimensions;
    // Dimensions are addressed by one byte.
    if (dimensions == 0 || dimensions > 256 ||
        !m_pFile->GetData(header->b2SizesOffset, dimensions, &header->pbSizes) ||
        !m_pFile->GetData(header->b2TypesOffset, dimensions, &header->pbTypes)) {
        ReleaseTableHeader(header);
        return 0;
    }
    // The sums read through m_pHeader, so it must be set first. On failure it is cleared before
    // the header is released, so nothing keeps a pointer to the freed header.
    m_pHeader = header;  // the size sums below read it
    // Sizes 4,6,2 give sum 12 and product 48: 12 value bytes and a table of 4 * 48 = 192 bytes. A
    // dimension of size 0 makes the product 0 and the header is refused.
    const uint16_t sum = SumDimensionSize();
    const uint16_t product = ProductDimensionSize();
    unsigned char* table = nullptr;
    bool ok = sum != 0 && product != 0 && m_pFile->GetData(header->b2ValuesOffset, sum, &header->pbValues) &&
              m_pFile->GetData(header->b2BinTableOffset, 4L * product, &table);
    if (ok) {
        header->pb4BinOffsets = new (std::nothrow) uint32_t[product];
        ok = header->pb4BinOffsets != nullptr;
        for (unsigned i = 0; ok && i < product; ++i) header->pb4BinOffsets[i] = Le32(table + 4 * i);
    }
    // The raw table goes back to the file on success and failure alike; only the converted copy
    // stays, owned by the header.
    if (table) m_pFile->DeleteData(table);
    if (!ok) {
        m_pHeader = nullptr;
        ReleaseTableHeader(header);
        return 0;
    }
    return 1;
}

int ColorTableLUT3::DeleteLUTHeader() {
    ReleaseTableHeader(m_pHeader);
    m_pHeader = nullptr;
    return 1;
}

// The total number of value letters, 0 without a loaded header.
uint16_t ColorTableLUT3::SumDimensionSize() const {
    uint16_t sum = 0;
    if (!m_pHeader || !m_pHeader->pbSizes) return 0;
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) sum = static_cast<uint16_t>(sum + m_pHeader->pbSizes[j]);
    return sum;
}

// The number of bin combinations, 1 without a loaded header.
uint16_t ColorTableLUT3::ProductDimensionSize() const {
    uint16_t product = 1;
    if (!m_pHeader || !m_pHeader->pbSizes) return 1;
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j)
        product = static_cast<uint16_t>(product * m_pHeader->pbSizes[j]);
    return product;
}

// The values of dimension j lie together in pbValues, starting at the sum of the earlier sizes;
// with sizes 4,6, dimension 1's values start at position 4. The start + i < sum bound keeps the
// search inside the fetched values. Each dimension's letter must be found among its own values.
int ColorTableLUT3::vqColorValidateParms3(const unsigned char* letters) const {
    if (!m_pHeader || !letters) return 0;
    const unsigned sum = SumDimensionSize();
    unsigned start = 0;
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
        const unsigned size = m_pHeader->pbSizes[j];
        bool found = false;
        for (unsigned i = 0; i < size && start + i < sum; ++i) {
            if (m_pHeader->pbValues[start + i] == letters[j]) {
                found = true;
                break;
            }
        }
        if (!found) return 0;
        start += size;
    }
    return 1;
}

// A letter's position among its dimension's values becomes that dimension's digit. Here the first
// dimension varies fastest, unlike format 2. With sizes 4,6,2 and letters at positions 1,5,0, the
// index is 1 + 5*4 + 0*24 = 21.
int ColorTableLUT3::vqColorGetTable3(const unsigned char* letters, uint32_t* offset) const {
    if (!m_pHeader || !letters || !offset) return 0;
    const unsigned sum = SumDimensionSize();
    unsigned start = 0;
    unsigned long long index = 0;
    unsigned long long stride = 1;
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
        const unsigned size = m_pHeader->pbSizes[j];
        unsigned k = 0;
        while (k < size && start + k < sum && m_pHeader->pbValues[start + k] != letters[j]) ++k;
        if (k >= size || start + k >= sum) return 0;
        index += k * stride;
        stride *= size;
        start += size;
    }
    // Checked against the combination count before it indexes the offset array.
    if (index >= ProductDimensionSize()) return 0;
    *offset = m_pHeader->pb4BinOffsets[index];
    return 1;
}

// The table entry is a file offset, which goes on to the offset form of ReadBin; the all-ones
// entry means there is no bin.
unsigned char* ColorTableLUT3::ReadBinByLetters(const unsigned char* letters) {
    uint32_t offset = 0;
    if (!vqColorValidateParms3(letters) || !vqColorGetTable3(letters, &offset)) return nullptr;
    if (offset == kMissing) return nullptr;
    return ReadBin(static_cast<unsigned long>(offset));
}

// Walks the file's own dimension types and picks one letter per type. 'A' takes the quality digit,
// 'B' the media letter and 'C' the intent, M or N. 'D' takes the cartridge-set letter as stored,
// and 'F' the preference, V or N. 'Q' gives S for smart copy 1 and L otherwise, and 'R' gives D
// for duplex 2 or 3 and S otherwise. An unknown type or an unmapped value gives null.
unsigned char* ColorTableLUT3::ReadBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) {
    if (!m_pHeader) return nullptr;
    unsigned char letters[256];
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
        int letter = -1;
        switch (m_pHeader->pbTypes[j]) {
        case 'A': {
            const int quality = QualityIndex(m_ePrintQuality);
            if (quality >= 0) letter = '0' + quality;
            break;
        }
        case 'B': {
            // Indexed by media value: media 4 gives 'g'. The zero entries at 0 and 10 have no
            // letter.
            static const char kMedia[19] = {0, 'a', 'b', 'c', 'g', 'i', 'h', 'd', 'e', 'f',
                                            0, 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'};
            if (m_eMedia >= 1 && m_eMedia <= 18 && kMedia[m_eMedia]) letter = kMedia[m_eMedia];
            break;
        }
        case 'C':
            if (intent == PI_PHOTO) letter = 'M';
            else if (intent == PI_GRAPHIC) letter = 'N';
            break;
        case 'D':
            // Passed on unchanged, so the default '*' matches only a table that lists '*' among
            // its values.
            letter = static_cast<unsigned char>(m_eCartridgeSet);
            break;
        case 'F':
            if (preference == CP_VIVID) letter = 'V';
            else if (preference == CP_NATURAL) letter = 'N';
            break;
        case 'Q':
            letter = (m_eSmartCopy == 1) ? 'S' : 'L';
            break;
        case 'R':
            letter = (m_eDuplex == 2 || m_eDuplex == 3) ? 'D' : 'S';
            break;
        default:
            break;
        }
        if (letter < 0) return nullptr;
        letters[j] = static_cast<unsigned char>(letter);
    }
    return ReadBinByLetters(letters);
}

// Format 3 has no index-addressed bins.
unsigned char* ColorTableLUT3::ReadBin(unsigned long*) { return nullptr; }

unsigned char* ColorTableLUT3::ReadBin() { return ReadBin(m_ePageIntent, m_eColorPreference); }

// Reorders the caller's pairs into the file's dimension order, matching each file type to the
// first equal caller type. Extra pairs are ignored, and a type the caller lacks gives null. File
// types "DBA" with caller types "ABD" and letters "2aC" give "Ca2".
unsigned char* ColorTableLUT3::ReadBin(unsigned char* types, unsigned char* letters, unsigned char count) {
    if (!m_pHeader || !types || !letters) return nullptr;
    unsigned char chosen[256];
    for (unsigned j = 0; j < m_pHeader->b2Dimensions; ++j) {
        unsigned i = 0;
        while (i < count && types[i] != m_pHeader->pbTypes[j]) ++i;
        if (i >= count) return nullptr;
        chosen[j] = letters[i];
    }
    return ReadBinByLetters(chosen);
}

// Clearing the pointer makes a second call do nothing.
void ColorTableLUT3::ReleaseCTHeader() {
    if (!m_pBinHeader) return;
    if (m_pFile) {
        m_pFile->DeleteData(m_pBinHeader->pbInfoKeys);
        m_pFile->DeleteData(m_pBinHeader->pbInfoValues);
    }
    delete m_pBinHeader;
    m_pBinHeader = nullptr;
}

// The bin header is 20 bytes at the offset: 4 lead bytes, the stored size at 4, the decoded size
// at 8, the 16-bit data offset at 12, a reserved word at 14 and the info count at 18. The count
// key bytes follow at offset + 20, with the count value bytes right after them. The LONG_MAX - 20
// limit keeps offset + 20 within a long.
int ColorTableLUT3::ReadCTHeader(unsigned long offset) {
    if (!m_pFile || offset > static_cast<unsigned long>(LONG_MAX) - 20) return 0;
    unsigned char* raw = nullptr;
    if (!m_pFile->GetData(static_cast<long>(offset), 20, &raw)) return 0;
    CT3Header* header = new (std::nothrow) CT3Header();
    if (!header) {
        m_pFile->DeleteData(raw);
        return 0;
    }
    memcpy(header->abLead, raw, 4);
    header->b4StoredSize = Le32(raw + 4);
    header->b4DecodedSize = Le32(raw + 8);
    header->b2DataOffset = Le16(raw + 12);
    header->b4Reserved = Le32(raw + 14);
    header->b2InfoCount = Le16(raw + 18);
    m_pFile->DeleteData(raw);
    // Installed before the info arrays are fetched, so ReleaseCTHeader can free a partly read
    // header on failure.
    m_pBinHeader = header;
    const long count = header->b2InfoCount;
    if (count > 0 && (!m_pFile->GetData(static_cast<long>(offset) + 20, count, &header->pbInfoKeys) ||
                      !m_pFile->GetData(static_cast<long>(offset) + 20 + count, count, &header->pbInfoValues))) {
        ReleaseCTHeader();
        return 0;
    }
    return 1;
}

// Both sizes in the bin header include the data offset D. With S = 1000, U = 2304 and D = 40, 960
// stored bytes are read from offset + 40 and expanded to 2264. S equal to U means raw storage.
unsigned char* ColorTableLUT3::ReadBin(unsigned long offset) {
    // The bin header stays until DeleteBin or the next read, so GetInfo(key) answers for the
    // current bin.
    ReleaseCTHeader();
    if (!ReadCTHeader(offset)) return nullptr;
    const uint32_t S = m_pBinHeader->b4StoredSize;
    const uint32_t U = m_pBinHeader->b4DecodedSize;
    const uint32_t D = m_pBinHeader->b2DataOffset;
    // Rejecting a D above either size keeps the unsigned subtractions below from wrapping.
    if (D > S || D > U) return nullptr;
    const uint32_t stored = S - D;
    const uint32_t decoded = U - D;
    // Recorded before the checks below, as in format 2.
    m_b4BinOffset = static_cast<uint32_t>(offset);
    m_b4StoredLength = stored;
    m_b4DecodedLength = decoded;
    if (stored == 0 || decoded == 0 || stored > decoded || decoded > kMaxBinSize) return nullptr;
    const long dataOffset = static_cast<long>(offset + D);
    unsigned char* bin = nullptr;
    if (S == U) {
        // Raw bins are accepted only at these sizes, which are the ColorTableBinSize values of
        // 'A', 'C'-'G' and 'O'-'S'.
        switch (decoded) {
        case 51: case 68: case 102: case 119: case 153: case 256: case 768:
        case 1024: case 1536: case 1792: case 2304:
            break;
        default:
            return nullptr;
        }
        if (!m_pFile->GetData(dataOffset, static_cast<long>(stored), &bin)) return nullptr;
        return bin;
    }
    if (!m_pFile->GetData(dataOffset, static_cast<long>(stored), static_cast<long>(decoded), &bin)) return nullptr;
    // A stream that does not fill the bin is refused and its buffer goes back to the file.
    if (deCompressTable(bin, decoded, stored) != static_cast<long>(decoded)) {
        m_pFile->DeleteData(bin);
        return nullptr;
    }
    return bin;
}

int ColorTableLUT3::GetLUTType() { return '3'; }

// Also drops the bin header, so GetInfo(key) fails afterwards. A null bin still drops it, but
// returns 0.
int ColorTableLUT3::DeleteBin(unsigned char* bin) {
    ReleaseCTHeader();
    if (!bin) return 0;
    m_pFile->DeleteData(bin);
    return 1;
}

// The first matching key of the current bin's info list wins. Without a bin header there is no
// answer.
int ColorTableLUT3::GetInfo(unsigned char key, unsigned char* value) {
    if (!value || !m_pBinHeader || !m_pBinHeader->pbInfoKeys) return 0;
    for (unsigned i = 0; i < m_pBinHeader->b2InfoCount; ++i) {
        if (m_pBinHeader->pbInfoKeys[i] == key) {
            *value = m_pBinHeader->pbInfoValues[i];
            return 1;
        }
    }
    return 0;
}

int ColorTableLUT3::GetNumberOfDimensions() { return m_pHeader ? m_pHeader->b2Dimensions : 0; }

int ColorTableLUT3::GetDimensionSize(unsigned char dimension) {
    return (m_pHeader && dimension < m_pHeader->b2Dimensions) ? m_pHeader->pbSizes[dimension] : 0;
}

int ColorTableLUT3::GetDimensionType(unsigned char dimension) {
    return (m_pHeader && dimension < m_pHeader->b2Dimensions) ? m_pHeader->pbTypes[dimension] : 0;
}

// The dimension's values start after those of all earlier dimensions: with sizes 4,6, dimension 1
// index 2 reads value position 6.
int ColorTableLUT3::GetValidValues(unsigned char dimension, unsigned char index) {
    if (!m_pHeader || dimension >= m_pHeader->b2Dimensions || index >= m_pHeader->pbSizes[dimension]) return 0;
    unsigned start = 0;
    for (unsigned j = 0; j < dimension; ++j) start += m_pHeader->pbSizes[j];
    const unsigned position = start + index;
    return position < SumDimensionSize() ? m_pHeader->pbValues[position] : 0;
}

// ---- ReadLUT ------------------------------------------------------------------

ReadLUT::ReadLUT() : m_pReader(nullptr) {}

// The reader is owned here and replaced on each OpenLUT.
ReadLUT::~ReadLUT() { delete m_pReader; }

// Discards any previous reader first, so a failed open leaves none. A trailing ".LUT" in any case
// is stripped, but only from names longer than four characters, so "photo.Lut" becomes "photo" and
// ".lut" alone stays. The file's first word then picks the format: the format 3 magic, or else a
// format 2 header length.
int ReadLUT::OpenLUT(char* name) {
    delete m_pReader;
    m_pReader = nullptr;
    if (!name) return 0;
    char work[200];
    const size_t length = strlen(name);
    if (length >= sizeof work) return 0;  // names of 200 characters or more are refused
    memcpy(work, name, length + 1);
    if (length > 4 && work[length - 4] == '.' && toupper(static_cast<unsigned char>(work[length - 3])) == 'L' &&
        toupper(static_cast<unsigned char>(work[length - 2])) == 'U' &&
        toupper(static_cast<unsigned char>(work[length - 1])) == 'T')
        work[length - 4] = '\0';
    unsigned long word = 0;
    if (!m_File.SetFilename(work) || !m_File.GetHeaderSize(&word)) return 0;
    // A reader that cannot be made is a lack of memory, not a table that
    // cannot be opened: std::bad_alloc goes on to the element's caller.
    if (word == COLOR_TABLE_LUT3_MAGIC)
        m_pReader = new ColorTableLUT3(&m_File);
    else
        m_pReader = new ColorTableLUT2(&m_File, word);
    return 1;
}

// These open forms always fail and leave no reader.
int ReadLUT::OpenLUT(unsigned long) { return 0; }
int ReadLUT::OpenLUT(unsigned char*) { return 0; }

// Fails with 0 when no table is open.
int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                                  tagDOZMediaType media, tagDOZColorPreferenceType preference,
                                  tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                                  tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex,
                                  tagSmartCopyType smartCopy) {
    if (!m_pReader) return 0;
    return m_pReader->SetColorTableLUTProperties(descriptor, set, media, preference, intent, quality, paper, duplex,
                                                 smartCopy);
}

int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                                  tagDOZMediaType media, tagDOZColorPreferenceType preference,
                                  tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                                  tagDOZPaperCharacteristicsType paper, tagDOZDuplexType duplex) {
    // The shorter forms fill in the constructor's defaults: duplex 1, smart copy 2, descriptor
    // BD_NOT_SET and cartridge set '*'.
    return SetReadLUTProperties(descriptor, set, media, preference, intent, quality, paper, duplex,
                                tagSmartCopyType(2));
}

int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType set,
                                  tagDOZMediaType media, tagDOZColorPreferenceType preference,
                                  tagDOZPageIntentType intent, tagDOZOutputPrintQualityType quality,
                                  tagDOZPaperCharacteristicsType paper) {
    return SetReadLUTProperties(descriptor, set, media, preference, intent, quality, paper, tagDOZDuplexType(1),
                                tagSmartCopyType(2));
}

int ReadLUT::SetReadLUTProperties(tagColorCartridgeSetType set, tagDOZMediaType media,
                                  tagDOZColorPreferenceType preference, tagDOZPageIntentType intent,
                                  tagDOZOutputPrintQualityType quality, tagDOZPaperCharacteristicsType paper) {
    return SetReadLUTProperties(BD_NOT_SET, set, media, preference, intent, quality, paper, tagDOZDuplexType(1),
                                tagSmartCopyType(2));
}

int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagDOZMediaType media,
                                  tagDOZColorPreferenceType preference, tagDOZPageIntentType intent,
                                  tagDOZOutputPrintQualityType quality, tagDOZPaperCharacteristicsType paper) {
    return SetReadLUTProperties(descriptor, tagColorCartridgeSetType('*'), media, preference, intent, quality, paper,
                                tagDOZDuplexType(1), tagSmartCopyType(2));
}

// The wrappers below all forward to the open reader, and answer 0 or null when none is open.
int ReadLUT::ReadLUTHeader() { return m_pReader ? m_pReader->ReadLUTHeader() : 0; }
int ReadLUT::DeleteLUTHeader() { return m_pReader ? m_pReader->DeleteLUTHeader() : 0; }

// Property, letter and index lookups need ReadLUTHeader first, since the lookups fail without the
// table header.
unsigned char* ReadLUT::GetBin(tagDOZPageIntentType intent, tagDOZColorPreferenceType preference) {
    return m_pReader ? m_pReader->ReadBin(intent, preference) : nullptr;
}
unsigned char* ReadLUT::GetBin() { return m_pReader ? m_pReader->ReadBin() : nullptr; }
unsigned char* ReadLUT::GetBin(unsigned char* types, unsigned char* letters, unsigned char count) {
    return m_pReader ? m_pReader->ReadBin(types, letters, count) : nullptr;
}
unsigned char* ReadLUT::GetBin(unsigned long* indexes) { return m_pReader ? m_pReader->ReadBin(indexes) : nullptr; }
unsigned char* ReadLUT::GetBin(unsigned long offset) { return m_pReader ? m_pReader->ReadBin(offset) : nullptr; }
int ReadLUT::DeleteBin(unsigned char* bin) { return m_pReader ? m_pReader->DeleteBin(bin) : 0; }

int ReadLUT::GetLUTType() { return m_pReader ? m_pReader->GetLUTType() : 0; }
int ReadLUT::GetInfo(unsigned char key, unsigned char* value) {
    return m_pReader ? m_pReader->GetInfo(key, value) : 0;
}
int ReadLUT::GetInfo(unsigned long* offset, unsigned long* storedLength, unsigned long* decodedLength) {
    return m_pReader ? m_pReader->GetInfo(offset, storedLength, decodedLength) : 0;
}
int ReadLUT::GetNumberOfDimensions() { return m_pReader ? m_pReader->GetNumberOfDimensions() : 0; }
int ReadLUT::GetDimensionSize(unsigned char dimension) {
    return m_pReader ? m_pReader->GetDimensionSize(dimension) : 0;
}
int ReadLUT::GetDimensionType(unsigned char dimension) {
    return m_pReader ? m_pReader->GetDimensionType(dimension) : 0;
}
int ReadLUT::GetValidValues(unsigned char dimension, unsigned char index) {
    return m_pReader ? m_pReader->GetValidValues(dimension, index) : 0;
}
// CP_NOT_SET and PI_NOT_SET stand for no open table.
tagDOZColorPreferenceType ReadLUT::GetColorPreference() {
    return m_pReader ? m_pReader->GetColorPreference() : CP_NOT_SET;
}
tagDOZPageIntentType ReadLUT::GetPageIntent() { return m_pReader ? m_pReader->GetPageIntent() : PI_NOT_SET; }

// Gives the plane count of a conversion letter and the start of each plane inside its bin. 'F'
// gives 7 planes at 0, 256, ... 1536, and 'A' or 'T' give one plane at 0. offsets needs room for
// up to nine entries. An unknown letter returns 0 and leaves both outputs untouched. Count times
// step equals ColorTableBinSize for the letters with more than one plane.
int ReadLUT::GetInfo(unsigned char letter, unsigned long* offsets, unsigned char* planes) {
    unsigned char count;
    unsigned long step;
    switch (letter) {
    case 'A': case 'T': count = 1; step = 0; break;
    default: {
        static const unsigned char kPlanes[5] = {3, 4, 6, 7, 9};
        if (letter >= 'C' && letter <= 'G') { count = kPlanes[letter - 'C']; step = 256; }
        else if (letter >= 'O' && letter <= 'S') { count = kPlanes[letter - 'O']; step = 17; }
        else if (letter >= 'U' && letter <= 'Y') { count = kPlanes[letter - 'U']; step = CT_PLANE_SIZE; }
        else if (letter >= 'a' && letter <= 'e') { count = kPlanes[letter - 'a']; step = 729; }
        else return 0;
    }
    }
    if (planes) *planes = count;
    if (offsets)
        for (unsigned k = 0; k < count; ++k) offsets[k] = k * step;
    return 1;
}
