// TolvanePrinterCommand.cpp - see TolvanePrinterCommand.h.
#include "TolvanePrinterCommand.h"

#include <string.h>

#include <algorithm>
#include <initializer_list>

#include "Printhead.h"
#include "SendCommand.h"
#include "XAVO.h"

namespace {

// This section name is passed with every property lookup in ReadProperty.
const char* const kSection = "EPrintCommandGenerator";

// Big-endian: Put16(p, 0x1234) writes 12 34. Only the low 16 bits of v are kept.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// Big-endian: Put32(p, 0x01020304) writes 01 02 03 04.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// Little-endian, and used only for the job-information fields: PutLe16(p, 0x1234) writes 34 12.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Percent 0..100 -> density code 0..15.
const uint8_t Tolvane_DENSITY_DEFINE[101] = {
    0,  1,  2,  3,  3,  4,  4,  5,  5,  5,                          // 0-9
    6,  6,  6,  6,  6,  7,  7,  7,  7,  7,                          // 10-19
    8,  8,  8,  8,  8,  8,  9,  9,  9,  9,                          // 20-29
    9,  9,  9,  10, 10, 10, 10, 10, 10, 10,                         // 30-39
    10, 10, 11, 11, 11, 11, 11, 11, 11, 11,                         // 40-49
    11, 12, 12, 12, 12, 12, 12, 12, 12, 12,                         // 50-59
    12, 12, 13, 13, 13, 13, 13, 13, 13, 13,                         // 60-69
    13, 13, 13, 13, 14, 14, 14, 14, 14, 14,                         // 70-79
    14, 14, 14, 14, 14, 14, 14, 15, 15, 15,                         // 80-89
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15,                         // 90-99
    15};                                                            // 100

// Set bits of a 64-bit word: the processor's instruction where the target
// has one, else the branch-free bit-slice sum (no library call).
inline uint32_t WordDots(uint64_t w) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return uint32_t(__builtin_popcountll(w));
#else
    // This is the standard bit-slice count. It sums bit pairs, then nibbles, then bytes, and the
    // multiply gathers the eight byte sums into the top byte.
    w = w - ((w >> 1) & 0x5555555555555555ULL);
    w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return uint32_t((w * 0x0101010101010101ULL) >> 56);
#endif
}

// Set bits of `length` bytes, eight bytes at a time. When `first` and `last`
// are given, the bytes' first and last nonzero index lower `first` and raise
// `last` (untouched for a row without dots).
uint32_t CountDots(const uint8_t* row, uint32_t length, uint32_t* first = nullptr, uint32_t* last = nullptr) {
    // Set bits are counted whatever the row length. The first and last nonzero positions are only
    // worked out when the caller passes both out-pointers.
    uint32_t dots = 0;
    uint32_t firstWord = UINT32_MAX, lastWord = 0;
    uint32_t i = 0;
    // Whole 8-byte words go first, read through memcpy so alignment does not matter. Zero words
    // are skipped, and the start indexes of the first and last nonzero words are kept.
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        memcpy(&w, row + i, 8);
        if (!w) continue;
        dots += WordDots(w);
        if (firstWord == UINT32_MAX) firstWord = i;
        lastWord = i;
    }
    // The 0 to 7 bytes left after the last whole word are counted one by one, and their own first
    // and last nonzero indexes are recorded.
    uint32_t tailFirst = UINT32_MAX, tailLast = 0;
    for (; i < length; ++i) {
        if (!row[i]) continue;
        dots += WordDots(row[i]);
        if (tailFirst == UINT32_MAX) tailFirst = i;
        tailLast = i;
    }
    // When there are no dots, or only one out-pointer is given, first and last are left as they
    // were.
    if (dots == 0 || !first || !last) return dots;
    // The first and last nonzero bytes: within the first and last nonzero
    // words, or in the tail.
    uint32_t f = tailFirst, l = tailLast;
    // The first nonzero word fixes f, found by a forward scan inside it. When the tail has dots,
    // tailLast is already the last nonzero byte. Otherwise l is found by scanning back from the
    // last byte of the last nonzero word. Example: 12 bytes, nonzero at 2 and 10 gives f 2 and l
    // 10.
    if (firstWord != UINT32_MAX) {
        f = firstWord;
        while (!row[f]) ++f;
        if (tailFirst == UINT32_MAX) {
            l = lastWord + 7;
            while (!row[l]) --l;
        }
    }
    *first = std::min(*first, f);
    *last = std::max(*last, l);
    return dots;
}

bool In(uint32_t v, std::initializer_list<uint32_t> list) {
    for (uint32_t x : list)
        if (x == v) return true;
    return false;
}

// With no property set, the current value comes back unchanged. Otherwise value starts at the
// current value and is passed to GetProperty together with it.
uint32_t ReadProperty(XAVO::PROPERTIES* p, const char* key, uint32_t current) {
    if (!p) return current;
    unsigned int value = current;
    p->GetProperty(key, &value, current, kSection);
    return value;
}

// Byte of a 20-byte group for mask bit `bit` (19..0).
size_t GroupByte(unsigned bit, bool forward) {
    // In reverse order, mask bit b maps straight to byte b. In forward order, n = 19 - bit counts
    // from the top and the bytes are reversed inside each 4-byte word: bit 19 is byte 3, bit 16 is
    // byte 0, and bit 15 is byte 7.
    if (!forward) return bit;
    unsigned n = 19 - bit;
    return (n / 4) * 4 + (3 - n % 4);
}

// Writes one group; returns its size.
uint32_t WriteGroup(const uint8_t* group, uint8_t* out, bool black, bool forward) {
    // Bit 23 of the 24-bit mask marks a black group. Bits 19 to 0 mark the nonzero bytes of the
    // 20, which follow the three mask bytes with the highest bit first. An all-zero group takes 3
    // bytes and a full one takes 23.
    uint32_t mask = black ? 0x800000u : 0;
    uint32_t n = 3;
    for (int bit = 19; bit >= 0; --bit) {
        uint8_t b = group[GroupByte(unsigned(bit), forward)];
        if (b) {
            mask |= 1u << bit;
            out[n++] = b;
        }
    }
    // The mask is known only after the loop, so it is written into the three bytes that were
    // reserved before the data.
    out[0] = uint8_t(mask >> 16);
    out[1] = uint8_t(mask >> 8);
    out[2] = uint8_t(mask);
    return n;
}

// Bytes readable at the swath's start: its byte size, cut short where the
// buffer it lies in ends first.
uint32_t ReadableSwathBytes(const PrinterCommand::tagPrinterCmdSwathInfo& s) {
    // Example: b4SwathByteSize is 1000 but only 600 bytes lie between pbSwathStart and
    // pbSwathBufferEnd, so 600 is returned. A null pointer, or an end before the start, keeps the
    // full size.
    uint32_t size = s.b4SwathByteSize;
    if (s.pbSwathBufferEnd && s.pbSwathStart && s.pbSwathBufferEnd >= s.pbSwathStart &&
        uint64_t(s.pbSwathBufferEnd - s.pbSwathStart) < size)
        size = uint32_t(s.pbSwathBufferEnd - s.pbSwathStart);
    return size;
}

}  // namespace

// ---- Compressions -----------------------------------------------------------

uint8_t TolvanePrinterCommand::DensityCode(uint32_t percent) {
    // Any percentage above 100 reads the last entry, so the index stays inside the table's 101
    // entries.
    return Tolvane_DENSITY_DEFINE[percent > 100 ? 100 : percent];
}

uint32_t TolvanePrinterCommand::CompressGroupMask(const uint8_t* data, uint16_t& units,
                                                  uint32_t unitSize, uint8_t* out,
                                                  uint32_t capacity, bool forward) {
    // A unit size of 80 marks black, and WriteGroup then sets bit 23 in every mask, the filler
    // groups included.
    bool black = unitSize == 80;
    uint32_t length = uint32_t(units) * unitSize;
    // Only whole 20-byte groups are encoded. Any bytes after the last whole group are not sent.
    uint32_t groups = length / 20;
    // Worst case: every byte present, then up to 3 + 16 trailer bytes.
    if (uint64_t(groups) * 23 + 3 + 16 > capacity) return 0;
    uint32_t body = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        // In reverse direction the groups are taken from the end of the data back to its start.
        const uint8_t* group = forward ? data + 20 * g : data + length - 20 * (g + 1);
        body += WriteGroup(group, out + body, black, forward);
    }
    // The trailer pads the body to a multiple of 4 and adds 8 bytes (colour) or 16 bytes (black),
    // split into 2 or 4 filler groups. Example: a colour body of 45 bytes gives pad 3 and
    // remaining 11, split into groups of 5 and 6, for a total of 56.
    uint32_t pad = (4 - body % 4) % 4;
    uint32_t remaining = pad + (black ? 16 : 8);
    uint32_t total = body + remaining;
    uint8_t* p = out + body;
    for (uint32_t k = black ? 4 : 2; k >= 1; --k) {
        uint32_t s = remaining / k;
        remaining -= s;
        // A filler group of s bytes: a mask and s - 3 present zero bytes.
        uint32_t present = s - 3;
        uint8_t m0 = black ? 0x80 : 0x00, m1 = 0, m2 = 0;
        uint32_t rest = present;
        if (present >= 17) {
            m0 |= 0x0F;
            rest = s - 7;
        }
        if (rest >= 9) {
            m1 = 0xFF;
            rest -= 8;
        }
        m2 = uint8_t((1u << rest) - 1);
        p[0] = m0;
        p[1] = m1;
        p[2] = m2;
        memset(p + 3, 0, present);
        p += s;
    }
    // The unit count goes back to the caller raised by one. AddGroup puts this count in the swath
    // header only when the compressed form is kept.
    units = uint16_t(units + 1);
    return total;
}

uint32_t TolvanePrinterCommand::CompressGroupMaskFamily4(const uint8_t* data, uint32_t length,
                                                         uint8_t unitSize, uint8_t* out,
                                                         uint32_t capacity, bool forward) {
    // A unit shorter than one 20-byte group cannot be encoded, so 0 is returned and AddGroup sends
    // the group raw.
    if (unitSize < 20) return 0;
    uint32_t units = length / unitSize;
    // Each unit is cut into unitSize / 20 groups. Bytes after the last whole unit, or after the
    // last whole group inside a unit, are not encoded.
    uint32_t perUnit = unitSize / 20;
    // The check uses the worst case of 23 bytes for each group plus 3 bytes of padding.
    if (uint64_t(units) * perUnit * 23 + 3 > capacity) return 0;
    uint32_t n = 0, lastMask = 0;
    for (uint32_t u = 0; u < units; ++u) {
        for (uint32_t g = 0; g < perUnit; ++g) {
            const uint8_t* group;
            if (forward) {
                group = data + u * unitSize + 20 * g;
            } else {
                // In reverse direction the units are walked from the end of the data, and the
                // groups from the end of each unit.
                const uint8_t* unitStart = data + length - unitSize * (u + 1);
                group = unitStart + unitSize - 20 * (g + 1);
            }
            // This keeps the start of the latest group's mask, so the padding flag below can mark
            // it.
            lastMask = n;
            n += WriteGroup(group, out + n, unitSize == 80, forward);
        }
    }
    // When the output is not a multiple of 4, bit 0x40 is set in the first mask byte of the last
    // group and zeros pad the output. Example: 46 bytes become 48.
    if (n % 4 != 0 && n > 0) {
        out[lastMask] |= 0x40;
        while (n % 4 != 0) out[n++] = 0;
    }
    return n;
}

uint32_t TolvanePrinterCommand::CompressBlockMask(const uint8_t* data, uint32_t length,
                                                  uint8_t* out, uint32_t capacity, bool forward) {
    // Each 120-byte block is thirty 4-byte words. A trailing part shorter than a block is not
    // encoded.
    uint32_t blocks = length / 120;
    uint32_t n = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t w[30];
        for (int i = 0; i < 30; ++i) {
            // In reverse direction the words of each block are read last to first.
            int index = forward ? i : 29 - i;
            memcpy(&w[i], data + 120 * b + 4 * index, 4);
        }
        // Zero form: bit 31 is always set, bit i marks each zero word, and the nonzero words are
        // listed. Repeat form: bit i marks a word equal to the one before it, and the rest are
        // listed, so word 0 is always listed and bit 31 is never set.
        uint32_t zeroMask = 0x80000000u, repeatMask = 0;
        uint32_t zeroList[30], repeatList[30];
        int zeroCount = 0, repeatCount = 0;
        for (int i = 0; i < 30; ++i) {
            if (w[i] == 0)
                zeroMask |= 1u << i;
            else
                zeroList[zeroCount++] = w[i];
            if (i >= 1 && w[i] == w[i - 1])
                repeatMask |= 1u << i;
            else
                repeatList[repeatCount++] = w[i];
        }
        // The repeat form wins only when it lists strictly fewer words, so a tie keeps the zero
        // form. Example: thirty equal nonzero words list 1 word against 30, so the block takes 8
        // bytes instead of 124.
        bool repeat = repeatCount < zeroCount;
        uint32_t mask = repeat ? repeatMask : zeroMask;
        uint32_t* list = repeat ? repeatList : zeroList;
        int count = repeat ? repeatCount : zeroCount;
        uint32_t blockSize = 4 + 4 * uint32_t(count);
        // If the output would reach the input length, or pass capacity, 0 is returned and the
        // caller sends the bytes raw.
        if (n + blockSize >= length || n + blockSize > capacity) return 0;
        // The mask is stored low byte first. The listed words are copied in memory order.
        uint8_t m[4] = {uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16), uint8_t(mask >> 24)};
        if (forward) {
            memcpy(out + n, m, 4);
            n += 4;
            for (int i = 0; i < count; ++i, n += 4) memcpy(out + n, &list[i], 4);
        } else {
            // In reverse direction the listed words are written last to first, and the mask comes
            // after them.
            for (int i = count - 1; i >= 0; --i, n += 4) memcpy(out + n, &list[i], 4);
            memcpy(out + n, m, 4);
            n += 4;
        }
    }
    return n;
}

// ---- Life cycle -------------------------------------------------------------

TolvanePrinterCommand::TolvanePrinterCommand()
    : m_pSender(nullptr),
      m_pProperties(nullptr),
      m_Page(),
      m_aab2BankOffset(),
      m_b4SendDataByRasters(0),
      m_b4CompressRasters(1),
      m_b4NumberRastersToBuffer(16),
      m_b4NumOfPasses(0),
      m_b4PassFactor(1),
      m_sb4LeftStartPosition(0),
      m_sb4LeftStartOffset(0),
      m_sb4TopOfFormDistance(0),
      m_b4HorizontalShift(0),
      m_bSkewCode(0),
      m_bSkewMarker(0),
      m_b2ClampedSlot1Draft(0),
      m_b2ClampedSlot2Draft(0),
      m_b2ClampedNonDraftHorizontal(0),
      m_ab2ClampedBidi(),
      m_ab4SwayThreshold(),
      m_sb8SwayTotal(0),
      m_sb8SwayGiven(0),
      m_fPaperToLoad(0),
      m_fSecondSheet(0),
      m_fSecondSide(0),
      m_fFirstPageOfDocument(1),
      m_b4SwathByteSize(0),
      m_b4PassBytes(0),
      m_fPairSwaths(0),
      m_pCompress(nullptr),
      m_b4RowBytes(0),
      m_b4BufferedRows(0),
      m_b4FirstRow(0),
      m_b4FirstColumn(0),
      m_b4StartOffset(0),
      m_b4EndOffset(0),
      m_b4NextRow(0),
      m_b4PixelsPerRow(0),
      m_fRasterEndPagePending(0),
      m_fRasterMode(0) {}

// The destructor frees the compressor and clears every raster buffer through ReleaseRasterBuffers.
TolvanePrinterCommand::~TolvanePrinterCommand() { ReleaseRasterBuffers(); }

// This runs before each raster page sizes its buffers, and again when their allocation fails.
// Afterwards m_pCompress is null, so SendRasterToPrinter and FlushRows return at once.
void TolvanePrinterCommand::ReleaseRasterBuffers() {
    delete m_pCompress;
    m_pCompress = nullptr;
    m_Seed.clear();
    m_Rows.clear();
    m_RowDots.clear();
    m_Plane.clear();
    m_Output.clear();
    m_b4BufferedRows = 0;
}

// The sender is kept for every later Send. The sheet and duplex-side flags restart for the new
// document.
uint32_t TolvanePrinterCommand::StartDocument(SendCommand* sender) {
    m_pSender = sender;
    m_fFirstPageOfDocument = 1;
    m_fSecondSheet = 0;
    m_fSecondSide = 0;
    return 1;
}

// With no sender, the bytes are dropped.
void TolvanePrinterCommand::Send(const uint8_t* bytes, uint32_t length) {
    if (m_pSender) m_pSender->SendPrintCommand(bytes, length);
}

// ---- Page start -------------------------------------------------------------

void TolvanePrinterCommand::SetFamilyAdjustments() {
    const tagPrinterCmdPageInfo& p = m_Page;
    uint32_t sf = p.b4PrinterSubFamily;
    int32_t media = p.sb4MediaType;
    bool e2e = p.b4EdgeToEdge != 0;
    // a starts from FamilyAdjust's defaults. Each branch sets only the fields its sub-family
    // changes, and the result replaces m_Adjust as a whole.
    FamilyAdjust a;
    Printhead* slot2 = m_apPrinthead[1];
    uint32_t slot2HeadType = slot2 ? uint32_t(slot2->GetHeadType()) : 0;
    // Example: sub-family 5, media 3 on paper characteristic other than 3, edge-to-edge. This
    // gives left 120 + 96 = 216, hShift 31 for a printable height up to 5599 (else 0), and
    // topOfForm -92.
    if (sf == 5) {
        if (media == 3 && p.sb4PaperCharacteristics != 3)
            a.left = 120 + (e2e ? 96 : 0);
        else
            a.left = e2e ? 96 : 0;
        if (e2e) {
            if (media == 3 && p.sb4PaperCharacteristics != 3)
                a.hShift = p.b4PrintableHeight <= 5599 ? 31 : 0;
            else
                a.hShift = 23;
        }
        if (p.sb4Slot2Type == 2 && media == 1 && p.sb4PrintQuality == 2) a.leftPosition = 12;
        a.topOfForm = e2e ? -92 : -20;
    } else if (sf == 6) {
        if (media == 3 && p.sb4PaperCharacteristics != 3) a.left = 134;
        if (p.sb4Slot2Type == 2 && media == 1 && p.sb4PrintQuality == 2) a.leftPosition = 12;
        a.topOfForm = -48;
    } else if (In(sf, {7, 10, 25, 26, 27})) {
        if (media == 3) a.photo = 8;
        a.topOfForm = -19;
    } else if (sf == 9) {
        a.topOfForm = -19;
    } else if (sf == 8 || sf == 11) {
        a.topOfForm = -140;
    } else if (sf == 38 || sf == 44) {
        a.photo = 32;
        a.slot1Draft = 24;
        if (slot2HeadType == 3) a.slot2Draft = 32;
        if (slot2HeadType == 2) a.slot2Bidi = 12;
    }
    // This runs after the sub-family branches, so sub-family 44 with descriptor 53 ends with
    // leftPosition 16.
    if (In(sf, {42, 43, 44, 45}) && p.sb4BinaryDescriptor == 53) a.leftPosition = 16;
    // This holds for every sub-family, but StartPage adds bidi only to slot 1's values.
    if (media == 3) a.bidi = -4;
    m_Adjust = a;
}

uint32_t TolvanePrinterCommand::StartPage(tagPrinterCmdPageInfo* page) {
    // A null page returns 0 and changes nothing.
    if (!page) return 0;
    uint32_t result = 1;
    // 1. The page settings.
    m_Page = *page;
    // All later steps and commands read this copy, so the quality override below leaves the
    // caller's page as it was.
    tagPrinterCmdPageInfo& p = m_Page;
    // Descriptors 112 to 115 always print at quality 2, whatever the page asked for.
    if (p.sb4BinaryDescriptor >= 112 && p.sb4BinaryDescriptor <= 115) p.sb4PrintQuality = 2;
    const int32_t pq = p.sb4PrintQuality;
    const int32_t media = p.sb4MediaType;
    // Quality 1 on media 3. It doubles the left offset, the top-of-form distance, the overspray
    // term and the raster width below.
    const bool draftGlossy = pq == 1 && media == 3;

    // 2. Writer properties.
    m_b4SendDataByRasters = ReadProperty(m_pProperties, "SendDataByRasters", m_b4SendDataByRasters);
    m_b4CompressRasters = ReadProperty(m_pProperties, "CompressRasters", m_b4CompressRasters);
    m_b4NumberRastersToBuffer =
        ReadProperty(m_pProperties, "NumberRastersToBuffer", m_b4NumberRastersToBuffer);
    // NumOfPasses is read only for family 6, and only the family-6 branches (bank flag and header
    // passes) use it.
    if (p.b4PrinterFamily == 6)
        m_b4NumOfPasses = ReadProperty(m_pProperties, "NumOfPasses", m_b4NumOfPasses);
    // A band's rows share one 16-bit row count.
    if (m_b4NumberRastersToBuffer > 0xFFFF) m_b4NumberRastersToBuffer = 0xFFFF;

    // 3. Pass factor.
    m_b4PassFactor = (pq == 1 && media != 3) ? 2 : 1;

    // 4. Colour-bank offsets of each printhead.
    uint8_t which = 0, flag = 0;
    // Family 5 picks the bank set from the page's head set. Family 6 always uses set 1, with flag
    // 0 only for quality 4 with 8 passes. Other families pass 0 and 0.
    if (p.b4PrinterFamily == 5) {
        which = uint8_t(p.b2PrintHeadSet);
    } else if (p.b4PrinterFamily == 6) {
        which = 1;
        flag = (pq == 4 && m_b4NumOfPasses == 8) ? 0 : 1;
    }
    // Offsets are zeroed first, so a slot without a printhead keeps 0s.
    for (int s = 0; s < 2; ++s) {
        m_aab2BankOffset[s][0] = m_aab2BankOffset[s][1] = m_aab2BankOffset[s][2] = 0;
        if (m_apPrinthead[s]) m_apPrinthead[s]->GetColorbankOffset(m_aab2BankOffset[s], which, flag);
    }

    // 5. Family adjustments.
    if (p.b4PrinterFamily != 6)
        SetFamilyAdjustments();
    else
        m_Adjust = FamilyAdjust();

    // 6. Clamped alignments.
    auto clamp80 = [](int32_t v) { return uint16_t(v < 0 ? 0 : (v > 80 ? 80 : v)); };
    // The family adjustment is added before the clamp to 0 to 80. Example: draft 70 plus 24 gives
    // 94, which becomes 80.
    m_b2ClampedSlot1Draft = clamp80(int32_t(p.b2Slot1DraftBidi) + m_Adjust.slot1Draft);
    m_b2ClampedSlot2Draft = clamp80(int32_t(p.b2Slot2DraftBidi) + m_Adjust.slot2Draft);
    // Capped at 224. The left start position later subtracts 112, so its share stays between -112
    // and +112.
    m_b2ClampedNonDraftHorizontal =
        uint16_t(p.b2NonDraftHorizontalAlignment > 224 ? 224 : p.b2NonDraftHorizontalAlignment);
    for (int c = 0; c < 3; ++c) {
        // Slot 1 values are capped at 80 before the adjustment and floored at 0 after it, so on
        // media 3 a value of 2 becomes 0. Slot 2 is clamped only after its own adjustment.
        int32_t s1 = p.ab2Slot1Bidi[c] > 80 ? 80 : p.ab2Slot1Bidi[c];
        int32_t s2 = p.ab2Slot2Bidi[c] > 80 ? 80 : p.ab2Slot2Bidi[c];
        s1 += m_Adjust.bidi;
        m_ab2ClampedBidi[0][c] = uint16_t(s1 < 0 ? 0 : s1);
        m_ab2ClampedBidi[1][c] = clamp80(s2 + m_Adjust.slot2Bidi);
    }

    // 7. Carrier-sway thresholds.
    const uint16_t verticalBidi[2] = {p.b2Slot1VerticalBidi, p.b2Slot2VerticalBidi};
    for (int s = 0; s < 2; ++s) {
        // A vertical bidi of 38 to 42 gives no sway. Above 40 the 4 units go to direction 0,
        // otherwise to direction 1. Examples: 45 gives [s][0] = 4, 36 gives [s][1] = 4, and 41
        // gives 0 for both.
        uint32_t amount = (verticalBidi[s] >= 43 || verticalBidi[s] <= 37) ? 4 : 0;
        if (verticalBidi[s] > 40) {
            m_ab4SwayThreshold[s][0] = amount;
            m_ab4SwayThreshold[s][1] = 0;
        } else {
            m_ab4SwayThreshold[s][0] = 0;
            m_ab4SwayThreshold[s][1] = amount;
        }
    }
    // Sway is counted per page, so each page starts with nothing held back.
    m_sb8SwayTotal = 0;
    m_sb8SwayGiven = 0;

    // 8. Paper and pairing.
    m_fPaperToLoad = 1;
    // This counts the bytes stored since the page start. AddGroup turns pairing off once the count
    // passes the dual-head memory limit.
    m_b4PassBytes = 0;
    // Pairing starts on for dual-head pages. Each queue send turns it back on, and AddGroup turns
    // it off again while the count is over the limit.
    m_fPairSwaths = p.b4DualHeadPrinting;

    // 9. Left start offset, top-of-form distance, horizontal shift.
    const int32_t pf = int32_t(m_b4PassFactor);
    // Quality 4 adds 80 and quality 2 adds 10, both to the edge-to-edge left offset and to the
    // horizontal shift.
    const int32_t extra = pq == 4 ? 80 : (pq == 2 ? 10 : 0);
    // Example: left margin 10, pass factor 2, quality 2, edge-to-edge gives 10*8*2 + 2*8*10 = 320,
    // before draft-glossy doubling and the adjustments.
    int32_t offset = p.sb4LeftMargin * 8 * pf + (p.b4EdgeToEdge ? pf * 8 * extra : 0);
    if (draftGlossy) offset *= 2;
    m_sb4LeftStartOffset = offset + m_Adjust.left + pf * p.sb4LeftMarginAdjust * 8;
    // The top margin counts 16 per unit per pass factor. Example: margin 5 at pass factor 1 gives
    // 80, plus 16 for each unit of margin adjust.
    int32_t tof = p.sb4TopMargin * 16 * pf;
    if (draftGlossy) tof *= 2;
    m_sb4TopOfFormDistance = tof + p.sb4TopMarginAdjust * 16;
    m_b4HorizontalShift = uint32_t(p.b2LeftOverspray) * (draftGlossy ? 2 : 1) + uint32_t(extra) +
                          (p.b2E2EStartPosOffsetAdjust & 0xFF);

    // 10. Skew code.
    m_bSkewMarker = 0;
    // A slot-2 skew value of 5 to 11 is sent as the code itself. Otherwise family 5 uses 8 and the
    // rest use 0 with marker 240. SendJobInformation sends code plus marker.
    if (p.b2Slot2SkewValue >= 5 && p.b2Slot2SkewValue <= 11) {
        m_bSkewCode = uint8_t(p.b2Slot2SkewValue);
    } else if (p.b4PrinterFamily == 5) {
        m_bSkewCode = 8;
    } else {
        m_bSkewCode = 0;
        m_bSkewMarker = 240;
    }
    // Pass factor 2 overrides every case above.
    if (m_b4PassFactor == 2) {
        m_bSkewMarker = 0;
        m_bSkewCode = 8;
    }

    // 11. Swath-mode buffers.
    m_b4SwathByteSize = p.b4SwathByteSize;
    // A swath byte size of 0 puts the page in raster mode. Rows then arrive through
    // SendRasterToPrinter, not PrintSwath.
    m_fRasterMode = m_b4SwathByteSize == 0;
    // Both queue slots start each page empty.
    for (tagSWATH& slot : m_aSwath) {
        slot.fFree = 1;
        slot.b4SegmentCount = 0;
    }

    // 12. Left start position.
    int32_t base;
    // When slot 2 is of type 2, the Kcm head-to-head offset and the photo adjustment are used.
    // Otherwise the K offset is used. Each falls back to a per-family constant when the page gives
    // 0.
    if (p.sb4Slot2Type == 2) {
        base = int32_t(p.b4HeadToHeadOffsetKcm
                           ? p.b4HeadToHeadOffsetKcm
                           : (p.b4PrinterFamily == 5 ? 5822 : p.b4PrinterFamily == 6 ? 5858 : 5648)) +
               m_Adjust.photo;
    } else {
        base = int32_t(p.b4HeadToHeadOffsetK
                           ? p.b4HeadToHeadOffsetK
                           : (p.b4PrinterFamily == 5 ? 5702 : p.b4PrinterFamily == 6 ? 552 : 5368));
    }
    // Example: slot-2 type 2 on family 5 with no offset given is 5822 + photo + left start offset
    // + (alignment - 112) + leftPosition. An alignment of 112 adds nothing.
    m_sb4LeftStartPosition = base + m_sb4LeftStartOffset +
                             (int32_t(m_b2ClampedNonDraftHorizontal) - 112) + m_Adjust.leftPosition;

    // 13. Job information.
    SendJobInformation();
    m_fFirstPageOfDocument = 0;

    // 14. Swath mode.
    if (!m_fRasterMode) {
        // In swath mode the paper record goes before the page record. The swath data follows later
        // through PrintSwath.
        SendPaperInformation();
        SendPageInformation();
        return result;
    }

    // 15. Raster mode.
    if (m_fRasterEndPagePending) {
        // A raster page left open by the previous EndPage is closed with flag 2 before this page
        // starts.
        SendRasterEndPage(2);
        m_fRasterEndPagePending = 0;
    }
    SendRasterStartPage();
    // The previous page's compressor and buffers are freed before this page's row size is worked
    // out.
    ReleaseRasterBuffers();
    uint32_t hInput = p.ab4HorizontalInputRes[0];
    // An input resolution of 600 or more scales the width by its multiple of 600, so 1200 gives 2
    // and anything below 600 gives 1.
    uint32_t hMult = hInput >= 600 ? hInput / 600 : 1;
    uint32_t widthFactor = draftGlossy ? 2 : 1;
    uint64_t wide = uint64_t(p.b4PrintableWidth) * hMult * widthFactor;
    // The row commands carry 16-bit pixel counts.
    if (wide == 0 || wide > 0xFFFF) return 0;
    uint32_t pixels = uint32_t(wide);
    uint32_t planes = uint32_t(p.b2Slot1NumberOfPlanes) + p.b2Slot2NumberOfPlanes;
    // A page that counts no planes is treated as having one.
    if (planes == 0) planes = 1;
    m_b4PixelsPerRow = pixels;
    // Each plane takes whole bytes. Example: 1001 pixels in 4 planes gives 126 * 4 = 504 bytes.
    m_b4RowBytes = ((pixels + 7) / 8) * planes;
    // Four planes whose black is at a lower horizontal resolution (slot-1 to
    // slot-2 ratio r): the row is the halftoned one, three colour planes of
    // the raster width and a black plane r times narrower, so that the plane
    // cut (row bytes x r / (3r + 1) per colour plane) falls on the planes'
    // own bounds. Four planes of the colour width would cut every colour
    // plane into its neighbour's bytes.
    const uint32_t ratio = p.ab4HorizontalInputRes[1] ? p.ab4HorizontalInputRes[0] / p.ab4HorizontalInputRes[1] : 1;
    // Example: 4800 pixels at ratio 2 gives 3*600 + (2400+7)/8 = 1800 + 300 = 2100 bytes.
    // FlushRows then cuts 2100*2/7 = 600 bytes per colour plane and leaves 300 for black.
    if (planes == 4 && ratio > 1) m_b4RowBytes = 3 * ((pixels + 7) / 8) + (pixels / ratio + 7) / 8;
    m_pCompress = new (std::nothrow) CRDRECompress;
    // If the compressor cannot be made or set up, it is deleted and left null, so later raster
    // calls return at once, and 0 is returned.
    if (!m_pCompress || !m_pCompress->Initialize(m_b4RowBytes)) {
        delete m_pCompress;
        m_pCompress = nullptr;
        return 0;
    }
    // A buffer setting of 0 still sizes one row. With that setting, SendRasterToPrinter sends each
    // row at once and never stores it.
    uint32_t rows = m_b4NumberRastersToBuffer ? m_b4NumberRastersToBuffer : 1;
    // The vectors throw when they cannot allocate. Every raster buffer is then released and 0
    // returned.
    try {
        m_Seed.assign(m_b4RowBytes, 0);
        m_Rows.assign(size_t(rows) * m_b4RowBytes, 0);
        m_RowDots.assign(rows, 0);
        m_Plane.assign(size_t(rows) * m_b4RowBytes, 0);
        // The output holds a whole band: each row's worst encoded size plus 2 bytes.
        m_Output.assign(size_t(rows) * (CRDRECompress::MaxEncodedRow(m_b4RowBytes) + 2), 0);
    } catch (...) {
        ReleaseRasterBuffers();
        return 0;
    }
    // The compressor works on m_Seed. FlushRows points it at each plane's part and then back at
    // the whole row.
    m_pCompress->SetSeedRowPointer(m_Seed.data(), m_b4RowBytes);
    m_b4BufferedRows = 0;
    m_b4NextRow = 0;
    return result;
}

// ---- Commands ---------------------------------------------------------------

void TolvanePrinterCommand::SendDistanceCommand(uint8_t code, int64_t distance) {
    // The top-of-form distance is added to every load distance. A total of 0 sends nothing.
    // Example: 100 with a top distance of 80 sends 180 as a big-endian 32-bit value.
    int64_t sum = distance + m_sb4TopOfFormDistance;
    if (sum == 0) return;
    uint8_t b[8] = {0x1B, 0x2A, 0x07, code};
    Put32(b + 4, uint32_t(sum));
    Send(b, 8);
}

void TolvanePrinterCommand::SendAdvancePaper(uint32_t distance) {
    // An advance of 0 sends nothing.
    if (distance == 0) return;
    uint8_t b[8] = {0x1B, 0x2A, 0x07, 0x03};
    Put32(b + 4, distance);
    Send(b, 8);
}

void TolvanePrinterCommand::SendEndOfJob() {
    static const uint8_t b[8] = {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    Send(b, 8);
}

void TolvanePrinterCommand::SendJobInformation() {
    const tagPrinterCmdPageInfo& p = m_Page;
    // An 86-byte record. Bytes that are not written below stay 0, for example 7, 24 to 25, 42 to
    // 43 and 66 to 67.
    uint8_t b[86] = {0x1B, 0x2A, 0x81, 0x00, 'V'};
    b[5] = p.b4PrinterSubFamily ? 'T' : 'N';
    b[6] = p.b4PrinterSubFamily ? 'V' : 'S';
    uint32_t ft = uint32_t(p.sb4FileType);
    // The output width is the printable width times the output-to-input resolution ratio, with the
    // division done first. Example: 1200 / 600 = 2, so a width of 4800 gives 9600. An input
    // resolution of 0 gives 0.
    uint32_t pageWidth = p.b2HorizontalInputResolution
                             ? (p.ab4HorizontalRes[0] / p.b2HorizontalInputResolution) *
                                   p.b4PrintableWidth
                             : 0;
    uint32_t slot1Bidi = m_ab2ClampedBidi[0][0];
    // On media 3, slot 1's bidi value is lowered by 1 unless it is already 0.
    if (p.sb4MediaType == 3 && slot1Bidi != 0) slot1Bidi -= 1;
    // Left start position of a direction-0 swath on slot type 0.
    tagPrinterCmdSwathInfo probe{};
    probe.ePrintDirection = tagPrintDirection(0);
    probe.eNextPrintDirection = tagPrintDirection(1);
    probe.eSlot = CL_SLOT1;
    probe.b2LeftPrintPos = uint16_t(m_sb4LeftStartPosition);
    AdjustForBidiAlign(probe);

    PutLe16(b + 8, ft);
    PutLe16(b + 10, p.ab4HorizontalRes[0]);
    PutLe16(b + 12, uint32_t(p.b2Slot1NumberOfPlanes) + p.b2Slot2NumberOfPlanes);
    PutLe16(b + 14, pageWidth);
    PutLe16(b + 16, p.b4PrintableHeight);
    // File types 13, 14, 18, 19 and 24 send 2. All others send 1.
    PutLe16(b + 18, In(ft, {13, 14, 18, 19, 24}) ? 2 : 1);
    PutLe16(b + 20, uint32_t(m_sb4LeftStartOffset));
    PutLe16(b + 22, uint32_t(m_sb4TopOfFormDistance / 4));
    PutLe16(b + 26, m_b2ClampedNonDraftHorizontal);
    PutLe16(b + 28, p.b2NonDraftVerticalAlignment);
    PutLe16(b + 30, m_ab2ClampedBidi[1][0]);
    PutLe16(b + 32, slot1Bidi);
    PutLe16(b + 34, uint32_t(m_bSkewCode) + m_bSkewMarker);
    PutLe16(b + 36, m_b2ClampedSlot2Draft);
    PutLe16(b + 38, m_b2ClampedSlot1Draft);
    // File type 10 sends the slot-2 vertical resolution. Every other type sends slot 1's.
    PutLe16(b + 40, ft == 10 ? p.ab4VerticalRes[1] : p.ab4VerticalRes[0]);
    PutLe16(b + 44, uint32_t(m_sb4LeftStartPosition));
    PutLe16(b + 46, probe.b2LeftPrintPos);
    for (int i = 0; i < 3; ++i) PutLe16(b + 48 + 2 * i, m_aab2BankOffset[0][i]);
    // Nozzle adjusts 0, 2, 4 and 6 are slot 1's (even LTOR, even RTOL, odd LTOR, odd RTOL).
    // Adjusts 1, 3, 5 and 7 below are slot 2's, next to slot 2's bank offsets.
    PutLe16(b + 54, p.ab2NozzleOffsetAdjust[0]);
    PutLe16(b + 56, p.ab2NozzleOffsetAdjust[2]);
    PutLe16(b + 58, p.ab2NozzleOffsetAdjust[4]);
    PutLe16(b + 60, p.ab2NozzleOffsetAdjust[6]);
    PutLe16(b + 62, p.ab4HorizontalRes[1]);
    PutLe16(b + 64, pageWidth);
    PutLe16(b + 68, uint32_t(m_sb4LeftStartOffset));
    PutLe16(b + 70, uint32_t(m_sb4LeftStartOffset));
    for (int i = 0; i < 3; ++i) PutLe16(b + 72 + 2 * i, m_aab2BankOffset[1][i]);
    PutLe16(b + 78, p.ab2NozzleOffsetAdjust[1]);
    PutLe16(b + 80, p.ab2NozzleOffsetAdjust[3]);
    PutLe16(b + 82, p.ab2NozzleOffsetAdjust[5]);
    PutLe16(b + 84, p.ab2NozzleOffsetAdjust[7]);
    Send(b, 86);
}

void TolvanePrinterCommand::SendPageInformation() {
    const tagPrinterCmdPageInfo& p = m_Page;
    int32_t ft = p.sb4FileType;
    uint8_t v;
    // Example: file type 15 on media 1 sends 6 at quality 2 and 14 at quality 3. On media 3 it
    // always sends 10.
    if (In(uint32_t(ft), {11, 16, 18}))
        v = 2;
    else if (In(uint32_t(ft), {15, 23, 24, 25}))
        v = p.sb4MediaType == 3 ? 10 : (p.sb4MediaType == 1 && p.sb4PrintQuality != 3 ? 6 : 14);
    else if (ft == 10)
        v = 1;
    else
        v = p.sb4MediaType == 3 ? 2 : 3;
    uint8_t b[7] = {0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, v};
    Send(b, 7);
}

void TolvanePrinterCommand::SendPaperInformation() {
    const tagPrinterCmdPageInfo& p = m_Page;
    const uint32_t sf = p.b4PrinterSubFamily;
    const int32_t pc = p.sb4PaperCharacteristics;
    const int32_t mt = p.sb4MediaType;
    // A 28-byte record. Bytes 22 to 24 stay 0, and 25 to 26 change only for the dry-time settings.
    uint8_t b[28] = {0x1B, 0x2A, 0x07, 0x01, 0x17};
    // 5: paper size code.
    uint8_t size = 0;
    // For sub-families 42 to 45, characteristics 6 to 20 map to codes 4 to 18, so 8 gives 6. Media
    // 6 then forces code 2 unless the characteristic is 3.
    if (sf >= 42 && sf <= 45) {
        if (pc == 3) size = 1;
        else if (pc == 4) size = 3;
        else if (pc == 5) size = 2;
        else if (pc >= 6 && pc <= 20) size = uint8_t(pc - 2);
        if (mt == 6 && pc != 3) size = 2;
    } else {
        if (pc == 3) size = 1;
        else if (pc == 4) size = 3;
        else if (mt == 6 && sf == 22) size = 2;
    }
    b[5] = size;
    // Bit 0 is characteristic 2, bit 1 is edge-to-edge and bit 2 is duplex type 2.
    b[6] = uint8_t((pc == 2 ? 1 : 0) | (p.b4EdgeToEdge ? 2 : 0) | (p.sb4DuplexType == 2 ? 4 : 0));
    uint8_t mediaClass = 0;
    if (mt == 2) mediaClass = 1;
    else if (In(uint32_t(mt), {3, 7, 8, 9})) mediaClass = 2;
    else if (mt == 4) mediaClass = 3;
    else if (mt == 5) mediaClass = (sf == 42 || sf == 44) ? 3 : 0;
    b[7] = mediaClass;
    b[8] = p.sb4PaperTrayLocation == 3 ? '2' : (p.sb4PaperTrayLocation == 4 ? '3' : '0');
    uint32_t h = p.ab4HorizontalRes[0];
    // 300 and 450 dpi give 0, 1200 gives 2, 2400 and 4800 give 3, and any other resolution gives
    // 1.
    b[9] = (h == 300 || h == 450) ? 0 : (h == 1200 ? 2 : ((h == 2400 || h == 4800) ? 3 : 1));

    // Timing table: later rules override earlier ones.
    int32_t first, second, third;
    const bool sfA = In(sf, {13, 25, 26, 27});
    const bool sfB = In(sf, {23, 24, 28, 35, 36, 40, 43, 45});
    const bool sfC = In(sf, {38, 39, 42, 44});
    if (pc == 3 || pc == 4) {
        if (pc == 3) { first = 5000; second = 1550; third = 1305; }
        else { first = 3100; second = 1550; third = 1285; }
        if (sf == 6) { first = pc == 3 ? 4000 : 3100; second = 1550; third = pc == 3 ? 1300 : 1275; }
        if (sf == 8 || sf == 11) { first = 1400; second = 1350; third = 1402; }
        if (sfA) { first = pc == 3 ? 4000 : 2200; third = pc == 3 ? 1350 : 1300; }
        if (sfB) { first = 3800; second = 1000; }
        if (sfC) second = 1000;
        if (sf == 37) { first = pc == 3 ? 4000 : 2200; second = 1000; }
    } else if (mt >= 2 && mt <= 6) {
        // Example: sub-family 38 on media 3 with characteristic 1 starts at 3100/1550/1285. Group
        // C then sets second to 1000, and media 3 sets first 2650 and third 1255.
        first = 3100; second = 1550; third = 1285;
        if (sf == 6) third = 1275;
        if (sf == 8 || sf == 11) { first = 1400; second = 1350; third = 1402; }
        if (sfA) { third = 1300; first = mt == 2 ? 2050 : 2200; }
        if (sfB) { first = 3800; second = 1000; }
        if (sfC) {
            second = 1000;
            if (mt == 2 || mt == 3) { first = 2650; third = 1255; }
        }
        if (sf == 37) { first = 2200; second = 1000; }
    } else {
        first = 2400; second = 2050; third = 1285;
        if (sf == 6) { first = 2600; third = 1275; }
        if (sf == 8 || sf == 11) { first = 1400; second = 1350; third = 1402; }
        if (sf == 12) first = 2600;
        if (sfA) { first = 2050; third = 1300; }
        if (sfB) { first = 3800; second = 1000; }
        if (sfC) { second = 1000; first = (pc == 5 || pc == 6) ? 3100 : 2600; }
        if (sf == 37) { first = 2200; second = 1000; }
        if (sf >= 16 && sf <= 22) first = (pc == 1 && mt == 1) ? 2600 : 3100;
    }
    // Family 5 replaces the first two timings in every case.
    if (p.b4PrinterFamily == 5) { first = 1600; second = 1500; }

    // A nonzero value from the page replaces the table's value.
    Put16(b + 10, p.b2FrontDistAfterInd ? p.b2FrontDistAfterInd : uint32_t(first));
    Put16(b + 12, p.b2FrontDistRev ? p.b2FrontDistRev : uint32_t(second));
    Put16(b + 14, p.b2RearDistAfterInd);
    Put16(b + 16, p.b2RearDistRev);
    // Base plus the family top-of-form is floored at 0. Then the signed low 16 bits of the page
    // adjust are added and floored again. Example: 1285 - 20 = 1265, and an adjust of -2000 gives
    // 0.
    int32_t base = p.b2TopForm ? int32_t(p.b2TopForm) : third;
    int32_t s1 = base + m_Adjust.topOfForm;
    if (s1 < 0) s1 = 0;
    int32_t load = s1 + int16_t(p.sb4TopFormAdjust);
    if (load < 0) load = 0;
    Put16(b + 18, uint32_t(load));
    // Physical width times the pass factor, doubled again for draft on media 3.
    uint32_t width = uint32_t(p.b2PhysicalWidth) * m_b4PassFactor;
    if (p.sb4PrintQuality == 1 && mt == 3) width *= 2;
    Put16(b + 20, width);
    // Dry delay 1 sends FF FE and 3 sends FF FF. Any other value leaves both bytes 0.
    if (p.sb4DuplexDryTimeDelay == 1) { b[25] = 0xFF; b[26] = 0xFE; }
    else if (p.sb4DuplexDryTimeDelay == 3) { b[25] = 0xFF; b[26] = 0xFF; }
    // Quality 1 gives 0, qualities 3 and 4 give 2, and everything else gives 1.
    b[27] = p.sb4PrintQuality == 1 ? 0 : ((p.sb4PrintQuality == 3 || p.sb4PrintQuality == 4) ? 2 : 1);
    Send(b, 28);
}

void TolvanePrinterCommand::SendRasterStartPage() {
    const tagPrinterCmdPageInfo& p = m_Page;
    const int32_t pq = p.sb4PrintQuality;
    const int32_t mt = p.sb4MediaType;
    uint32_t widthFactor = 1;
    // In raster mode, draft on media 3 sets pass factor 2 here, after StartPage set 1 for it. It
    // keeps that value for the rest of the page.
    if (pq == 1 && mt == 3) {
        widthFactor = 2;
        m_b4PassFactor = 2;
    }
    uint32_t pf = m_b4PassFactor;
    uint32_t vIn = p.ab4VerticalInputRes[0], hIn = p.ab4HorizontalInputRes[0];
    uint32_t vMult = vIn >= 600 ? vIn / 600 : 1;
    uint32_t hMult = hIn >= 600 ? hIn / 600 : 1;
    uint32_t pfDraft = pf;  // the pass factor of the height and top items
    // Sub-family 41 uses pass factor 1 for the top and height items, except with descriptors 104
    // and 122.
    if (p.b4PrinterSubFamily == 41 && p.sb4BinaryDescriptor != 104 && p.sb4BinaryDescriptor != 122)
        pfDraft = 1;
    auto resClass = [](uint32_t r) -> uint32_t {
        return r == 1200 ? 2 : (r == 2400 ? 3 : (r == 300 ? 0 : 1));
    };
    uint32_t ft = uint32_t(p.sb4FileType);
    uint32_t fileCode;
    // File type 12 becomes 47 when the two slots' horizontal input resolutions differ. Types 10 to
    // 25 are sent as they are, and any other type sends 17.
    if (ft == 12)
        fileCode = p.ab4HorizontalInputRes[0] == p.ab4HorizontalInputRes[1] ? 12 : 47;
    else if (ft >= 10 && ft <= 25)
        fileCode = ft;
    else
        fileCode = 17;
    uint32_t mediaCode = 0;
    switch (mt) {
        case 2: mediaCode = 1; break;
        case 3:
            // On media 3, raw media types 7, 8 and 9 give 4, 5 and 8. Any other raw type gives 2.
            mediaCode = p.sb4RawMediaType == 7 ? 4 : (p.sb4RawMediaType == 8 ? 5 : (p.sb4RawMediaType == 9 ? 8 : 2));
            break;
        case 4: mediaCode = 3; break;
        case 5: mediaCode = 7; break;
        case 6: mediaCode = 6; break;
        default: break;
    }
    int32_t tray = p.sb4PaperTrayLocation;
    uint32_t rowsBuffered = m_b4NumberRastersToBuffer;
    uint32_t dry = p.sb4DuplexDryTimeDelay == 1 ? 0xFFFE : (p.sb4DuplexDryTimeDelay == 3 ? 0xFFFF : 0);
    // Thirty (id, value) pairs. After id 26 the ids go 30, 34, 36 and 38.
    const uint32_t items[30][2] = {
        {1, fileCode},
        {2, uint32_t(p.sb4PaperCharacteristics == 3 ? 1 : (p.sb4PaperCharacteristics == 4 ? 3 : 0))},
        {3, uint32_t((p.sb4PaperCharacteristics == 2 ? 1 : 0) | (p.b4EdgeToEdge ? 2 : 0))},
        {4, mediaCode},
        {5, uint32_t(tray == 3 ? 2 : (tray == 4 ? 3 : (tray == 1 ? 1 : 0)))},
        {6, resClass(vIn)},
        {7, resClass(hIn)},
        {8, uint32_t(p.sb4PageIntent == 1 ? 1 : 2)},
        {9, pq == 1 ? uint32_t(p.b2PhysicalWidth) : uint32_t(p.b2PhysicalWidth) / 2},
        {10, 0},
        {11, pq == 1 ? p.b4PrintableHeight : p.b4PrintableHeight / 2},
        {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0},
        {18, uint32_t(p.sb4LeftMargin) * hMult * widthFactor},
        {19, uint32_t(p.sb4TopMargin) * vMult * pfDraft},
        {20, p.b4PrintableHeight * vMult * pfDraft},
        {21, p.b4PrintableWidth * hMult * widthFactor},
        {22, p.b4PrintableHeight * vMult * pf},
        {23, p.b4PrintableWidth * hMult * widthFactor},
        {24, 0},
        {25, 0},
        {26, uint32_t(pq == 1 ? 0 : (pq == 2 ? 1 : (pq == 3 ? 2 : (pq == 4 ? 4 : 0))))},
        {30, 3},
        {34, uint32_t(p.sb4DuplexType == 2 ? 1 : (p.sb4DuplexType == 3 ? 2 : 0))},
        {36, rowsBuffered},
        {38, dry}};
    // Bytes 4 to 7 hold 160, the record's own size, and bytes 8 to 9 hold 0x001C.
    uint8_t b[160] = {0x1B, 0x23, 0x01, 0x00};
    Put32(b + 4, 160);
    Put16(b + 8, 0x001C);
    // Each item takes 5 bytes: a 16-bit id, type byte 2 and a 16-bit value. Thirty items fill
    // bytes 10 to 159.
    for (int i = 0; i < 30; ++i) {
        uint8_t* item = b + 10 + 5 * i;
        Put16(item, items[i][0]);
        item[2] = 0x02;
        // Only the low 16 bits of each value are sent. Example: 70000 goes out as 4464.
        Put16(item + 3, items[i][1] & 0xFFFF);
    }
    Send(b, 160);
}

void TolvanePrinterCommand::SendRasterEndPage(uint8_t flag) {
    // EndPage sends flag 1 on abort and 2 for duplex type 2. StartPage sends 2 for a held page,
    // and EndDocument sends 0, or 1 on abort.
    uint8_t b[5] = {0x1B, 0x23, 0x01, 0x02, flag};
    Send(b, 5);
}

// ---- Swath mode ---------------------------------------------------------------

Printhead* TolvanePrinterCommand::HeadOf(tagDOZCartridgeType head) const {
    // Head type 4 uses slot 1's printhead. Every other type uses slot 2's.
    return head == 4 ? m_apPrinthead[0] : m_apPrinthead[1];
}

const uint16_t* TolvanePrinterCommand::HeadOffsets(tagDOZCartridgeType head) const {
    // The same split as HeadOf: type 4 reads slot 1's bank offsets, and any other type reads slot
    // 2's.
    return head == 4 ? m_aab2BankOffset[0] : m_aab2BankOffset[1];
}

uint32_t TolvanePrinterCommand::ColourDivisor() const {
    // Family 5 at pass factor 2 divides bank offsets by 4. Otherwise they are divided by the pass
    // factor.
    return (m_Page.b4PrinterFamily == 5 && m_b4PassFactor == 2) ? 4 : m_b4PassFactor;
}

// Family 5 keeps the sheet for every sub-family except 33. Other families keep it only for 23, 24
// and 28. Kept sheets are loaded with 'f' once and then 'g' or 'h', and are ejected only at
// document end.
bool TolvanePrinterCommand::KeepsSheets() const {
    uint32_t sf = m_Page.b4PrinterSubFamily;
    if (m_Page.b4PrinterFamily == 5) return sf != 33;
    return sf == 23 || sf == 24 || sf == 28;
}

bool TolvanePrinterCommand::SecondSideMove() const {
    // True only on the second side of a family-5, duplex-type-3 page. EndPage flips m_fSecondSide
    // after each such page.
    return m_Page.b4PrinterFamily == 5 && m_Page.sb4DuplexType == 3 && m_fSecondSide;
}

bool TolvanePrinterCommand::Pairs(const tagPrinterCmdSwathInfo& queued,
                                  const tagPrinterCmdSwathInfo& next) const {
    // Two swaths pair when they use different heads in the same direction and the second one needs
    // no paper move.
    return queued.ePrintHead != next.ePrintHead &&
           queued.ePrintDirection == next.ePrintDirection && next.b4VertMoveBeforePrint == 0;
}

uint32_t TolvanePrinterCommand::PrintSwath(tagPrinterCmdSwathInfo* swath) {
    // A null swath is accepted and ignored.
    if (!swath) return 1;
    tagPrinterCmdSwathInfo s = *swath;
    // Head type 1 is resolved by its fire-group size: 80 bytes make it head 3, any other size head
    // 4.
    if (s.ePrintHead == 1) s.ePrintHead = tagDOZCartridgeType(s.bBytesPerFireGroup == 80 ? 3 : 4);
    // Block-mask swaths round their counts up, based on the next swath's head. Example: a colour
    // count of 61 becomes 66, a multiple of 6. A single count of 61 becomes 63, a multiple of 3.
    if (s.eCompression == 2) {
        if (s.eNextPrintHead == 4 || s.eNextPrintHead == 2) {
            s.b2CyanFiregroupCount = uint16_t((s.b2CyanFiregroupCount + 5) / 6 * 6);
            s.b2MagentaFiregroupCount = uint16_t((s.b2MagentaFiregroupCount + 5) / 6 * 6);
            s.b2YellowFiregroupCount = uint16_t((s.b2YellowFiregroupCount + 5) / 6 * 6);
        } else {
            s.b2FiregroupCount = uint16_t((s.b2FiregroupCount + 2) / 3 * 3);
        }
        s.b2RightPrintPos = uint16_t(s.b2RightPrintPos + 48);
    }
    EnqueueSwath(s);
    return 1;
}

void TolvanePrinterCommand::AdjustForHorizontalOffset(tagPrinterCmdSwathInfo& s) {
    // Slot 1 swaths move by the full left start position, and slot 2 swaths by the left start
    // offset only. Then a fixed amount per pass factor is taken off. Example: family 4, pass
    // factor 2, slot 1, left 300, start 6000 gives 300 + 6000 - 512 = 5788.
    int32_t add = s.eSlot == CL_SLOT1 ? m_sb4LeftStartPosition : m_sb4LeftStartOffset;
    int32_t pf = int32_t(m_b4PassFactor);
    int32_t left, others;
    // In family 5, heads other than 3 take off 128 at pass factor 1 on every edge, and 512 from
    // the left edge at pass factor 2.
    if (m_Page.b4PrinterFamily == 5 && s.ePrintHead != 3) {
        left = pf == 1 ? 128 : 512;
        others = pf == 1 ? 128 : pf * 256;
    } else {
        left = others = pf * 256;
    }
    s.b2LeftPrintPos = uint16_t(s.b2LeftPrintPos + add - left);
    s.b2RightPrintPos = uint16_t(s.b2RightPrintPos + add - others);
    s.b2NextLeftPrintPos = uint16_t(s.b2NextLeftPrintPos + add - others);
    s.b2NextRightPrintPos = uint16_t(s.b2NextRightPrintPos + add - others);
}

void TolvanePrinterCommand::AdjustForBidiAlign(tagPrinterCmdSwathInfo& s) {
    int slot = s.eSlot == CL_SLOT2 ? 1 : 0;
    // At pass factor 2 the clamped draft value of the slot is used. Otherwise the slot's first
    // clamped bidi value is used. Both stay between 0 and 80.
    int32_t a = m_b4PassFactor == 2 ? (slot ? m_b2ClampedSlot2Draft : m_b2ClampedSlot1Draft)
                                     : m_ab2ClampedBidi[slot][0];
    const int32_t h = 40;
    int32_t d = a - h;
    // Only direction-0 positions move by a - 40. A shift that would take the left edge below 0 is
    // skipped. Example: a 30 moves left 15 to 5, but leaves left 5 unchanged.
    if (s.ePrintDirection == 0 && (a >= h || s.b2LeftPrintPos >= h - a)) {
        s.b2LeftPrintPos = uint16_t(s.b2LeftPrintPos + d);
        s.b2RightPrintPos = uint16_t(s.b2RightPrintPos + d);
    }
    if (s.eNextPrintDirection == 0 && (a >= h || s.b2NextLeftPrintPos >= h - a)) {
        s.b2NextLeftPrintPos = uint16_t(s.b2NextLeftPrintPos + d);
        s.b2NextRightPrintPos = uint16_t(s.b2NextRightPrintPos + d);
    }
}

uint16_t TolvanePrinterCommand::AdjustSwathEndPosition(const tagPrinterCmdSwathInfo& s) {
    // The divisor is the same one that SendSwathHeader uses for the colour start positions.
    uint32_t f = ColourDivisor();
    if (s.ePrintHead == 4 || s.ePrintHead == 5 || s.ePrintHead == 2) {
        const uint16_t* off = HeadOffsets(s.ePrintHead);
        uint32_t offC = off[0], offM = off[1], offY = off[2];
        // Head 2 swaps its magenta and yellow offsets, matching the header's order for that head.
        if (s.ePrintHead == 2) std::swap(offM, offY);
        const uint32_t units[3] = {s.b2CyanFiregroupCount, s.b2MagentaFiregroupCount,
                                   s.b2YellowFiregroupCount};
        const uint32_t start[3] = {s.b2CyanStartPos, s.b2MagentaStartPos, s.b2YellowStartPos};
        const uint32_t offs[3] = {offC, offM, offY};
        uint32_t largest = 0;
        for (int c = 0; c < 3; ++c) {
            if (!units[c]) continue;
            // Each colour counts at least 60 units. Example: pass factor 1, offset 100, start 10
            // and 50 units give 170, returned as 170*8 = 1360.
            uint32_t end = offs[c] / f + start[c] + std::max<uint32_t>(units[c], 60);
            largest = std::max(largest, end);
        }
        return uint16_t(largest * 8 * f);
    }
    // Other heads take 16 per fire group per pass factor, kept to 16 bits.
    uint32_t w = uint32_t(s.b2FiregroupCount) * 16 * m_b4PassFactor;
    return uint16_t((w & 0xFFFF) / 16 * 16);
}

void TolvanePrinterCommand::EnqueueSwath(const tagPrinterCmdSwathInfo& swath) {
    tagPrinterCmdSwathInfo s = swath;
    AdjustForHorizontalOffset(s);
    AdjustForBidiAlign(s);
    // The right edge is rebuilt from the adjusted left edge, so earlier changes to b2RightPrintPos
    // do not carry through.
    s.b2RightPrintPos = uint16_t(s.b2LeftPrintPos + AdjustSwathEndPosition(s));
    // At pass factor 2, moves of 2400 or more lose 4 units, and moves of 4800 or more lose 8.
    if (m_b4PassFactor == 2) {
        if (s.b4VertMoveBeforePrint >= 4800)
            s.b4VertMoveBeforePrint -= 8;
        else if (s.b4VertMoveBeforePrint >= 2400)
            s.b4VertMoveBeforePrint -= 4;
    }
    // A queue sent now is followed by this swath.
    if (!m_Page.b4DualHeadPrinting) {
        // Without dual heads, any queued swath is sent first with this one as its following swath,
        // so the queue never holds more than one.
        SendSwathsToPrinter(&s);
    } else {
        bool joins = false;
        // A lone swath in slot 0 waits when this one pairs with it. Otherwise any queued swath is
        // sent before this one is stored.
        if (!m_aSwath[0].fFree && m_aSwath[1].fFree && Pairs(m_aSwath[0].info, s)) joins = true;
        if (!joins && (!m_aSwath[0].fFree || !m_aSwath[1].fFree)) SendSwathsToPrinter(&s);
    }
    // After a send both slots are free, so slot 1 is used only when a pairing swath joins slot 0.
    tagSWATH& slot = m_aSwath[0].fFree ? m_aSwath[0] : m_aSwath[1];
    FillSlot(slot, s);
}

void TolvanePrinterCommand::AddGroup(tagSWATH& slot, int group, size_t offset, uint32_t units,
                                     uint32_t unitSize, uint8_t colour) {
    // Zero units, or a segment table already full, add nothing.
    if (units == 0 || slot.b4SegmentCount >= MAX_SEGMENTS) return;
    uint32_t length = units * unitSize;
    // Example: with a 1600-byte buffer limit, 100 units of 20 bytes are cut to 80 units.
    if (length > GROUP_BUFFER_SIZE) {
        units = GROUP_BUFFER_SIZE / unitSize;
        length = units * unitSize;
    }
    // The group's bytes, within what the swath holds (beyond: zero).
    std::vector<uint8_t> bytes(length, 0);
    const tagPrinterCmdSwathInfo& s = slot.info;
    // Bytes past the readable end stay zero. An offset at or after that end copies nothing.
    const uint32_t readable = ReadableSwathBytes(s);
    if (s.pbSwathStart && offset < readable) {
        size_t n = std::min<size_t>(length, readable - offset);
        memcpy(bytes.data(), s.pbSwathStart + offset, n);
    }
    // Direction 1 is encoded forward. Every other direction is encoded in reverse.
    const bool forward = s.ePrintDirection == 1;
    uint16_t sentUnits = uint16_t(units);
    uint8_t code = 0;
    // Capacity is length plus a fifth plus 64. Example: 1600 bytes give 1984. The shared buffer
    // only grows.
    size_t capacity = size_t(length) + length / 5 + 64;
    if (m_Compression.size() < capacity) m_Compression.resize(capacity);
    uint32_t out = 0;
    // Compression 3 uses group masks (per unit on family 4) and compression 2 uses block masks. A
    // result of 0, or any other compression, sends the group raw with code 0.
    if (s.eCompression == 3) {
        if (m_Page.b4PrinterFamily == 4)
            out = CompressGroupMaskFamily4(bytes.data(), length, uint8_t(unitSize),
                                           m_Compression.data(), uint32_t(capacity), forward);
        else
            out = CompressGroupMask(bytes.data(), sentUnits, unitSize, m_Compression.data(),
                                    uint32_t(capacity), forward);
        if (out) code = 2;
    } else if (s.eCompression == 2) {
        out = CompressBlockMask(bytes.data(), length, m_Compression.data(), uint32_t(capacity),
                                forward);
        if (out) code = 1;
    }
    // Segments record their offset in store, not a pointer, because store may move as later
    // segments are appended.
    tagSEGMENTHEADER& seg = slot.aSegment[slot.b4SegmentCount];
    seg.b4Offset = uint32_t(slot.store.size());
    seg.b4SegmentId = slot.b4SegmentCount;
    seg.bColour = colour;
    seg.bCompression = code;
    if (code) {
        seg.b4Length = out;
        slot.store.insert(slot.store.end(), m_Compression.begin(), m_Compression.begin() + out);
        m_b4PassBytes += out;
    } else {
        // A compression that does not pay: the group goes raw.
        sentUnits = uint16_t(units);
        seg.b4Length = length;
        slot.store.insert(slot.store.end(), bytes.begin(), bytes.end());
        m_b4PassBytes += length;
    }
    slot.ab2Units[group] = sentUnits;
    slot.abSegments[group]++;
    slot.b4SegmentCount++;
    // Once the bytes stored since the page start pass the dual-head limit, the next queue send
    // goes unpaired.
    if (m_b4PassBytes > m_Page.b4MaximumDualHeadMemory) m_fPairSwaths = 0;
}

void TolvanePrinterCommand::FillSlot(tagSWATH& slot, const tagPrinterCmdSwathInfo& s) {
    // The slot keeps a copy of the swath. Its bytes are cut into segments in slot.store.
    slot.fFree = 0;
    slot.info = s;
    slot.b4SegmentCount = 0;
    slot.store.clear();
    for (int g = 0; g < 3; ++g) {
        slot.ab2Units[g] = 0;
        slot.abSegments[g] = 0;
    }
    const uint32_t unit = s.bBytesPerFireGroup;
    // With no data, or a zero unit size, the slot holds only the swath record, with no segments.
    if (!s.pbSwathStart || unit == 0) return;
    // Colour g starts g strides into the buffer plus its start position, in fire groups of unit
    // bytes. Example: nozzle bytes 40, overflow 4, unit 20 give stride 384, and magenta at start 5
    // begins at (384 + 5) * 20 = 7780.
    const uint32_t stride = 8u * (uint32_t(s.b2SwathNozzleByteSize) + 2u * s.bOverflow);
    if (s.ePrintHead == 4 || s.ePrintHead == 5 || s.ePrintHead == 2) {
        const uint32_t counts[3] = {s.b2CyanFiregroupCount, s.b2MagentaFiregroupCount,
                                    s.b2YellowFiregroupCount};
        const uint32_t starts[3] = {s.b2CyanStartPos, s.b2MagentaStartPos, s.b2YellowStartPos};
        for (int g = 0; g < 3; ++g) {
            if (!counts[g]) continue;
            // At least 60 units, as in AdjustSwathEndPosition.
            uint32_t units = std::max<uint32_t>(counts[g], 60);
            size_t at = (size_t(g) * stride + starts[g]) * unit;
            AddGroup(slot, g, at, units, unit, uint8_t(g + 1));
        }
    } else {
        uint32_t units = s.b2FiregroupCount;
        AddGroup(slot, 0, 0, units, unit, 0);
        // Families 5 and 6 add a second group, one stride further in, tagged as colour 1.
        if (m_Page.b4PrinterFamily == 5 || m_Page.b4PrinterFamily == 6)
            AddGroup(slot, 1, size_t(stride) * unit, units, unit, 1);
    }
    // The swath's bytes are lent only for the call.
    slot.info.pbSwathStart = nullptr;
    // The queued copy keeps no pointer into the caller's buffer. Its bytes are already in store.
    slot.info.pbSwathBuffer = nullptr;
    slot.info.pbSwathBufferEnd = nullptr;
}

TolvanePrinterCommand::NextSwath TolvanePrinterCommand::NextOf(const tagPrinterCmdSwathInfo& s,
                                                               const tagPrinterCmdSwathInfo* following) {
    // The following swath's positions are adjusted for its own slot; the
    // swath's next-swath fields were adjusted for the swath's slot, which is
    // right only when both swaths are on the same one.
    if (following)
        return {following->ePrintDirection, following->ePrintHead, following->eSlot,
                following->b2LeftPrintPos, following->b2RightPrintPos, following->b4VertMoveBeforePrint};
    // Without a following swath, the swath's own next-swath fields are used.
    return {s.eNextPrintDirection, s.eNextPrintHead, s.eNextSlot,
            s.b2NextLeftPrintPos,  s.b2NextRightPrintPos, s.b4NextVertMoveBeforePrint};
}

void TolvanePrinterCommand::SendPrePosition(const tagSWATH& slot, const NextSwath& next) {
    const tagPrinterCmdSwathInfo& s = slot.info;
    // The carrier waits at the left edge for direction 1 and at the right edge otherwise. For a
    // same-direction, no-move pair on the other slot, it waits at the outer edge of both swaths.
    uint32_t position = s.ePrintDirection == 1 ? s.b2LeftPrintPos : s.b2RightPrintPos;
    if (m_Page.b4DualHeadPrinting && next.eSlot != s.eSlot && next.eDirection == s.ePrintDirection &&
        next.b4Move == 0) {
        position = s.ePrintDirection == 1 ? std::min(s.b2LeftPrintPos, next.b2Left)
                                          : std::max(s.b2RightPrintPos, next.b2Right);
    }
    const int32_t pq = m_Page.sb4PrintQuality;
    uint8_t quality;
    // On media 3, quality 2 sends 3, qualities 3 and 4 send 4, and anything else sends 2.
    // Otherwise qualities 2 to 4 are sent as they are and anything else sends 1.
    if (m_Page.sb4MediaType == 3)
        quality = pq == 2 ? 3 : ((pq == 3 || pq == 4) ? 4 : 2);
    else
        quality = (pq >= 2 && pq <= 4) ? uint8_t(pq) : 1;
    uint8_t b[9] = {0x1B, 0x2A, 0x05, 0x07};
    Put16(b + 4, position);
    b[6] = s.ePrintDirection == 1 ? 1 : 2;
    b[7] = uint8_t(s.b2PrintSpeed * 2);
    b[8] = quality;
    Send(b, 9);
}

void TolvanePrinterCommand::FormFeed(const tagSWATH& slot, int64_t move, const NextSwath& next) {
    const tagPrinterCmdSwathInfo& s = slot.info;
    // Carrier sway: the paper is held a few units further for the slot and
    // direction whose threshold is set, and given back for the others.
    if ((m_Page.sb4MediaType == 3 || m_b4PassFactor == 2) && move != 0) {
        m_sb8SwayTotal += move;
        int slotIndex = s.eSlot == CL_SLOT2 ? 1 : 0;
        int64_t threshold = m_ab4SwayThreshold[slotIndex][s.ePrintDirection == 0 ? 0 : 1];
        if (threshold != 0 && m_sb8SwayTotal >= threshold) {
            move = move + threshold - m_sb8SwayGiven;
            m_sb8SwayGiven = threshold;
        } else {
            move = move - m_sb8SwayGiven;
            m_sb8SwayGiven = 0;
        }
    }
    // The first feed of a page pre-positions the carrier and loads the paper by distance instead
    // of advancing it.
    if (m_fPaperToLoad) {
        SendPrePosition(slot, next);
        int64_t d = move;
        uint32_t overspray = uint32_t(m_Page.b2LeftOverspray) *
                             ((m_Page.sb4PrintQuality == 1 && m_Page.sb4MediaType == 3) ? 2 : 1);
        // Edge-to-edge pages with overspray load 336 units less when the move is more than 336.
        if (m_Page.b4EdgeToEdge && (overspray & 0xFF) != 0 && move > 336) d -= 336;
        // Sheets that are not kept load with 'f' on every page. Kept sheets load with 'f' once,
        // then 'g', or 'h' on a second duplex side.
        if (!KeepsSheets()) {
            SendDistanceCommand('f', d);
        } else if (m_fSecondSheet) {
            SendDistanceCommand(SecondSideMove() ? 'h' : 'g', d);
        } else {
            m_fSecondSheet = 1;
            SendDistanceCommand('f', d);
        }
        m_fPaperToLoad = 0;
        return;
    }
    // A move of 0 or less sends nothing.
    if (move <= 0) return;
    // Example: a jump-zone move of 250 goes out as 80, 80, 80 and then 10.
    if (s.fJumpZone) {
        while (move > 80) {
            SendAdvancePaper(80);
            move -= 80;
        }
    }
    SendAdvancePaper(uint32_t(move));
}

void TolvanePrinterCommand::SendSwathHeader(const tagSWATH& slot, const NextSwath& next) {
    const tagPrinterCmdSwathInfo& s = slot.info;
    const tagPrinterCmdPageInfo& p = m_Page;
    // Bytes 4 to 7 hold 90, the record's own size.
    uint8_t b[90] = {0x1B, 0x2A, 'T', 0x00, 0x00, 0x00, 0x00, 0x5A};
    const int32_t pq = p.sb4PrintQuality;
    // For the listed sub-families on media 3, the mode moves up one step, with a top value of 4.
    uint8_t mode = pq == 1 ? 1 : (pq == 2 ? 2 : (pq == 3 ? 3 : 4));
    if (In(p.b4PrinterSubFamily, {12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 35, 40}) &&
        p.sb4MediaType == 3)
        mode = pq == 1 ? 2 : (pq == 2 ? 3 : 4);
    b[8] = mode;
    b[9] = s.ePrintDirection == 1 ? 1 : 2;
    b[10] = uint8_t(s.b2PrintSpeed * 2);
    Printhead* head = HeadOf(s.ePrintHead);
    b[11] = head ? head->GetHeadData(uint8_t(p.b2PrintHeadSet)) : 0;
    const bool colour = s.ePrintHead == 4 || s.ePrintHead == 2;
    // Single heads send one unit count at byte 12. Colour heads send three counts at bytes 14 to
    // 18.
    if (!colour) {
        Put16(b + 12, slot.ab2Units[0]);
    } else {
        Put16(b + 14, slot.ab2Units[0]);
        Put16(b + 16, slot.ab2Units[1]);
        Put16(b + 18, slot.ab2Units[2]);
    }
    Put16(b + 20, s.b2LeftPrintPos);
    if (colour) {
        uint32_t f = ColourDivisor();
        const uint16_t* off = HeadOffsets(s.ePrintHead);
        uint32_t pos[3];
        const uint32_t starts[3] = {s.b2CyanStartPos, s.b2MagentaStartPos, s.b2YellowStartPos};
        // A colour's start is its bank offset divided by the divisor plus its start position, or 0
        // when it has no units. Head 2 writes yellow before magenta.
        for (int c = 0; c < 3; ++c) pos[c] = slot.ab2Units[c] ? off[c] / f + starts[c] : 0;
        if (s.ePrintHead == 4) {
            Put16(b + 22, pos[0]);
            Put16(b + 24, pos[1]);
            Put16(b + 26, pos[2]);
        } else {
            Put16(b + 22, pos[0]);
            Put16(b + 24, pos[2]);
            Put16(b + 26, pos[1]);
        }
    }
    // Next swath: the following one (see NextOf).
    Put16(b + 28, next.b2Left);
    Put16(b + 30, next.b2Right);
    b[32] = next.eDirection == 1 ? 1 : 2;
    b[33] = uint8_t(s.b2NextPrintSpeed * 2);
    Printhead* nextPrinthead = HeadOf(next.eHead);
    uint8_t nextCode = nextPrinthead ? nextPrinthead->GetHeadData(uint8_t(p.b2PrintHeadSet)) : 0;
    // The low nibble of the next head's code becomes 5 when the next swath pairs on the other
    // slot.
    if (p.b4DualHeadPrinting && next.eSlot != s.eSlot && next.eDirection == s.ePrintDirection &&
        next.b4Move == 0)
        nextCode = uint8_t((nextCode & 0xF0) | 0x05);
    b[34] = nextCode;
    const int32_t mt = p.sb4MediaType;
    b[35] = mt == 2 ? 1 : (mt == 3 ? 2 : (mt == 4 ? 3 : (mt == 5 ? 4 : (mt == 6 ? 5 : 0))));
    b[36] = s.bPasses;
    b[37] = uint8_t(p.b4DualHeadPrinting);
    const uint32_t* D = s.ab4DotCount;
    if (!colour) {
        uint32_t units = slot.ab2Units[0];
        // The percentage is dots per units * 640. Example: 32000 dots over 100 units gives 50,
        // sent as DensityCode(50).
        uint32_t percent = units ? uint32_t(uint64_t(D[0]) * 100 / (uint64_t(units) * 640)) : 0;
        b[38] = 0;
        b[39] = DensityCode(percent);
        Put32(b + 40, D[0]);
    } else {
        int a, bb, c, d;
        // Head 4 sums dot counts 0+1, 2+3 and 4+5 for its three groups. Head 2 sums 0+3, 2+5 and
        // 1+4. Each group's percentage is dots per units * 160.
        if (s.ePrintHead == 4) { a = 1; bb = 3; c = 4; d = 5; }
        else { a = 3; bb = 5; c = 1; d = 4; }
        auto pct = [&](uint64_t dots, uint32_t units) -> uint32_t {
            return units ? uint32_t(dots * 100 / (uint64_t(units) * 160)) : 0;
        };
        uint32_t p1 = pct(uint64_t(D[a]) + D[0], slot.ab2Units[0]);
        uint32_t p2 = pct(uint64_t(D[bb]) + D[2], slot.ab2Units[1]);
        uint32_t p3 = pct(uint64_t(D[d]) + D[c], slot.ab2Units[2]);
        // The third group's code goes in the high nibble of byte 38, with the second group's in
        // its low nibble. The first group's code goes in the high nibble of byte 39.
        b[38] = uint8_t(DensityCode(p3) * 16 + DensityCode(p2));
        b[39] = uint8_t(DensityCode(p1) * 16);
        Put32(b + 44, D[0]);
        Put32(b + 48, D[2]);
        Put32(b + 52, D[c]);
        Put32(b + 60, D[a]);
        Put32(b + 64, D[bb]);
        Put32(b + 68, D[d]);
    }
    uint8_t passes;
    // Family 4 sends 4, or 2 at pass factor 2, halved for head 3 outside the listed sub-families.
    // Family 6 sends 8 only for quality 4 with 8 passes. Other families send 8, 4 for head 3, or 2
    // at pass factor 2.
    if (p.b4PrinterFamily == 4) {
        passes = m_b4PassFactor == 2 ? 2 : 4;
        if (s.ePrintHead == 3 &&
            !In(p.b4PrinterSubFamily, {12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 35, 37, 38, 39, 40}))
            passes /= 2;
    } else if (p.b4PrinterFamily == 6) {
        passes = m_b4PassFactor == 2 ? 2 : ((pq == 4 && m_b4NumOfPasses == 8) ? 8 : 4);
    } else {
        passes = m_b4PassFactor == 2 ? 2 : (s.ePrintHead == 3 ? 4 : 8);
    }
    b[56] = passes;
    b[72] = 0;  // the split flag: no split swaths are sent
    b[73] = uint8_t(m_Adjust.hShift);
    b[74] = uint8_t(slot.b4SegmentCount);
    // One colour byte per segment, up to 15. Unused entries stay 0xFF.
    memset(b + 75, 0xFF, 15);
    for (uint32_t i = 0; i < slot.b4SegmentCount && i < MAX_SEGMENTS; ++i)
        b[75 + i] = slot.aSegment[i].bColour;
    Send(b, 90);
}

void TolvanePrinterCommand::SendSwathsToPrinter(const tagPrinterCmdSwathInfo* following) {
    for (int i = 0; i < 2; ++i) {
        tagSWATH& slot = m_aSwath[i];
        if (slot.fFree) continue;
        const tagSWATH* partner = (i == 0 && !m_aSwath[1].fFree) ? &m_aSwath[1] : nullptr;
        // Slot 0's next swath is slot 1 when that slot is queued. Otherwise the next swath is the
        // following one, or the swath's own fields.
        const NextSwath next = NextOf(slot.info, partner ? &partner->info : following);
        // A paired swath prints at its partner's paper position.
        bool paired = i == 1 && !m_aSwath[0].fFree && m_fPairSwaths;
        int64_t move = paired ? 0 : int64_t(slot.info.b4VertMoveBeforePrint);
        // When pairing is on, slot 0 feeds both swaths' moves and slot 1 feeds nothing.
        if (i == 0 && partner && m_fPairSwaths) move += partner->info.b4VertMoveBeforePrint;
        FormFeed(slot, move, next);
        SendSwathHeader(slot, next);
        for (uint32_t k = 0; k < slot.b4SegmentCount; ++k) {
            const tagSEGMENTHEADER& seg = slot.aSegment[k];
            uint8_t h[16] = {0x1B, 0x2A, 'T', 0x01};
            // The segment record's size counts its own 16-byte header.
            Put32(h + 4, seg.b4Length + 16);
            Put32(h + 8, seg.b4SegmentId);
            h[12] = seg.bCompression;
            h[13] = seg.bColour;
            Send(h, 16);
            Send(slot.store.data() + seg.b4Offset, seg.b4Length);
        }
        uint8_t end[8] = {0x1B, 0x2A, 'T', 0x02, 0x00, 0x00, 0x00, 0x01};
        // The end record ends in 8 when slot 0 is followed by its paired partner, and in 1
        // otherwise.
        if (i == 0 && partner && m_fPairSwaths) end[7] = 0x08;
        Send(end, 8);
    }
    // Both slots are freed after a send, and pairing is reset from the page.
    for (tagSWATH& slot : m_aSwath) {
        slot.fFree = 1;
        slot.b4SegmentCount = 0;
        slot.store.clear();
    }
    m_fPairSwaths = m_Page.b4DualHeadPrinting;
}

// ---- Page and document end --------------------------------------------------

uint32_t TolvanePrinterCommand::EndPage(uint32_t abortFlag) {
    // In raster mode, an abort drops the buffered rows and closes the page with flag 1. Duplex
    // type 2 flushes and closes with 2. Any other page is flushed and left open until the next
    // StartPage or EndDocument.
    if (m_fRasterMode) {
        if (abortFlag) {
            m_b4BufferedRows = 0;
            SendRasterEndPage(1);
        } else if (m_Page.sb4DuplexType == 2) {
            FlushRows();
            SendRasterEndPage(2);
        } else {
            FlushRows();
            m_fRasterEndPagePending = 1;
        }
        return 1;
    }
    // The queue is sent with no following swath, so each swath's own next-swath fields are used.
    SendSwathsToPrinter();
    // A page that printed no swath still loads its sheet: 'c' for a new sheet, or a zero 'g'/'h'
    // move on a kept one, which sends only the top-of-form distance.
    if (m_fPaperToLoad) {
        if (!KeepsSheets()) {
            static const uint8_t load[4] = {0x1B, 0x2A, 0x07, 'c'};
            Send(load, 4);
        } else if (!m_fSecondSheet) {
            static const uint8_t load[4] = {0x1B, 0x2A, 0x07, 'c'};
            Send(load, 4);
            m_fSecondSheet = 1;
        } else {
            SendDistanceCommand(SecondSideMove() ? 'h' : 'g', 0);
        }
        m_fPaperToLoad = 0;
    }
    // Sheets that are not kept are ejected after every page. A kept family-5 sheet flips its
    // duplex side instead.
    if (!KeepsSheets()) {
        static const uint8_t eject[4] = {0x1B, 0x2A, 0x07, 'e'};
        Send(eject, 4);
    } else if (m_Page.b4PrinterFamily == 5) {
        m_fSecondSide = m_Page.sb4DuplexType == 3 ? !m_fSecondSide : 0;
    }
    return 1;
}

uint32_t TolvanePrinterCommand::EndDocument(uint32_t abortFlag) {
    // A kept sheet is ejected once, at the end of the document.
    if (KeepsSheets() && m_fSecondSheet) {
        static const uint8_t eject[4] = {0x1B, 0x2A, 0x07, 'e'};
        Send(eject, 4);
        m_fSecondSheet = 0;
    }
    // A held raster page is flushed and closed with 0. On abort its rows are not flushed and it
    // closes with 1.
    if (m_fRasterEndPagePending) {
        if (!abortFlag) FlushRows();
        SendRasterEndPage(abortFlag ? 1 : 0);
        m_fRasterEndPagePending = 0;
    }
    // Only an abort flag of exactly 1 skips the end-of-job record.
    if (abortFlag != 1) SendEndOfJob();
    for (tagSWATH& slot : m_aSwath) {
        slot.fFree = 1;
        // Swapping with empty vectors frees their capacity, which clear alone keeps.
        std::vector<uint8_t>().swap(slot.store);
    }
    std::vector<uint8_t>().swap(m_Compression);
    return 1;
}

// ---- Raster mode ----------------------------------------------------------------

uint32_t TolvanePrinterCommand::RowDotCount(const uint8_t* row, uint32_t length) const {
    return CountDots(row, length);
}

void TolvanePrinterCommand::SendRasterToPrinter(uint32_t xStart, uint32_t yStart,
                                                uint32_t xStartOffset, uint32_t xEndOffset,
                                                uint32_t pixelsPerRaster, uint32_t bytesPerRaster,
                                                unsigned char* data) {
    (void)pixelsPerRaster;
    // Nothing is sent unless the page is in raster mode with a working compressor.
    if (!m_fRasterMode || !m_pCompress || !data || m_b4RowBytes == 0) return;
    // The row as the printer sees it: row bytes long (short rows padded).
    uint32_t length = std::min(bytesPerRaster, m_b4RowBytes);
    // With a buffer setting of 0, each row is encoded against the seed and sent at once.
    if (m_b4NumberRastersToBuffer == 0) {
        std::vector<uint8_t> row(m_b4RowBytes, 0);
        memcpy(row.data(), data, length);
        // Run-length coding is off here for sub-families 34 and 11, while FlushRows turns it off
        // only for 34.
        bool runLength = m_Page.b4PrinterSubFamily != 34 && m_Page.b4PrinterSubFamily != 11;
        uint32_t encodedLength = 0;
        uint8_t* encoded = nullptr;
        uint32_t ok = m_pCompress->DoCRDREncoding(m_Seed.data(), row.data(), m_b4RowBytes,
                                                  runLength ? 1 : 0, &encodedLength, &encoded);
        // If encoding fails, the row goes raw with code 0.
        const uint8_t* payload = ok ? encoded : row.data();
        uint32_t payloadLength = ok ? encodedLength : m_b4RowBytes;
        uint8_t h[23] = {0x1B, 0x23, 0x01, 0x01};
        Put32(h + 4, payloadLength + 23);
        Put32(h + 8, yStart);
        Put16(h + 12, xStart);
        Put16(h + 14, 1);
        Put16(h + 16, m_b4PixelsPerRow);
        Put16(h + 18, xStartOffset);
        Put16(h + 20, xEndOffset);
        h[22] = ok ? 3 : 0;
        Send(h, 23);
        Send(payload, payloadLength);
        uint8_t dots[14] = {0x1B, 0x23, 0x01, 0x03};
        Put32(dots + 4, 16);
        Put16(dots + 8, 1);
        Put32(dots + 10, RowDotCount(row.data(), m_b4RowBytes));
        Send(dots, 14);
        // The sent row becomes the seed for the next one.
        memcpy(m_Seed.data(), row.data(), m_b4RowBytes);
        return;
    }
    StoreRow(yStart, xStart, xStartOffset, xEndOffset, data, length);
}

void TolvanePrinterCommand::StoreRow(uint32_t row, uint32_t xStart, uint32_t startOffset,
                                     uint32_t endOffset, const uint8_t* data, uint32_t length) {
    const uint32_t capacity = m_b4NumberRastersToBuffer;
    // Example: rows 10 then 13 with room add zero rows 11 and 12. A full buffer, or a row out of
    // order, flushes the band first.
    if (m_b4BufferedRows > 0) {
        // Rows skipped since the last one (white lines are not sent) are
        // filled with zero rows while the buffer has room.
        while (m_b4NextRow < row && m_b4BufferedRows < capacity) {
            memset(m_Rows.data() + size_t(m_b4BufferedRows) * m_b4RowBytes, 0, m_b4RowBytes);
            m_RowDots[m_b4BufferedRows] = 0;
            ++m_b4BufferedRows;
            ++m_b4NextRow;
        }
        if (m_b4BufferedRows >= capacity || m_b4NextRow != row) FlushRows();
    }
    // The first row of a band fixes its row and column. Later rows only widen the offset span.
    if (m_b4BufferedRows == 0) {
        m_b4FirstRow = row;
        m_b4FirstColumn = xStart;
        m_b4StartOffset = startOffset;
        m_b4EndOffset = endOffset;
    } else {
        m_b4StartOffset = std::min(m_b4StartOffset, startOffset);
        m_b4EndOffset = std::max(m_b4EndOffset, endOffset);
    }
    uint8_t* slot = m_Rows.data() + size_t(m_b4BufferedRows) * m_b4RowBytes;
    memset(slot, 0, m_b4RowBytes);
    memcpy(slot, data, length);
    // Whole-row counts go out only with whole rows; plane commands count
    // each plane's part as they cut it.
    m_RowDots[m_b4BufferedRows] = m_b4SendDataByRasters ? RowDotCount(slot, m_b4RowBytes) : 0;
    ++m_b4BufferedRows;
    m_b4NextRow = row + 1;
    // A full band is sent at once.
    if (m_b4BufferedRows >= capacity) FlushRows();
}

void TolvanePrinterCommand::FlushRows() {
    const uint32_t n = m_b4BufferedRows;
    if (n == 0 || !m_pCompress) return;
    const bool runLength = m_Page.b4PrinterSubFamily != 34;
    if (m_b4SendDataByRasters) {
        const uint8_t* payload = m_Rows.data();
        uint32_t payloadLength = n * m_b4RowBytes;
        uint8_t code = 0;
        // The seed is saved, so a failed band compression can restore it and the band goes raw.
        if (m_b4CompressRasters == 1) {
            std::vector<uint8_t> seedCopy(m_Seed);
            m_pCompress->SetSeedRowPointer(m_Seed.data(), m_b4RowBytes);
            uint8_t* end = nullptr;
            if (m_pCompress->CompressRasterDataBand(m_Rows.data(), m_b4RowBytes, n, m_Output.data(),
                                                    uint32_t(m_Output.size()), &end,
                                                    runLength ? 1 : 0)) {
                payload = m_Output.data();
                payloadLength = uint32_t(end - m_Output.data());
                code = 2;
            } else {
                m_Seed = seedCopy;
            }
        }
        // A raw band makes its last row the new seed.
        if (code == 0) memcpy(m_Seed.data(), m_Rows.data() + size_t(n - 1) * m_b4RowBytes, m_b4RowBytes);
        uint8_t h[23] = {0x1B, 0x23, 0x01, 0x01};
        Put32(h + 4, payloadLength + 23);
        Put32(h + 8, m_b4FirstRow);
        Put16(h + 12, m_b4FirstColumn);
        Put16(h + 14, n);
        Put16(h + 16, m_b4PixelsPerRow);
        Put16(h + 18, m_b4StartOffset);
        Put16(h + 20, m_b4EndOffset);
        h[22] = code;
        Send(h, 23);
        Send(payload, payloadLength);
        // The dot record is 10 bytes plus 4 per row.
        std::vector<uint8_t> dots(10 + 4 * size_t(n));
        dots[0] = 0x1B; dots[1] = 0x23; dots[2] = 0x01; dots[3] = 0x03;
        Put32(dots.data() + 4, 4 * n + 10);
        Put16(dots.data() + 8, n);
        for (uint32_t r = 0; r < n; ++r) Put32(dots.data() + 10 + 4 * r, m_RowDots[r]);
        Send(dots.data(), uint32_t(dots.size()));
        m_b4BufferedRows = 0;
        return;
    }

    // One raster plane data command per plane.
    const uint32_t planes = std::max<uint32_t>(
        1, uint32_t(m_Page.b2Slot1NumberOfPlanes) + m_Page.b2Slot2NumberOfPlanes);
    uint32_t ratio = m_Page.ab4HorizontalInputRes[1]
                         ? m_Page.ab4HorizontalInputRes[0] / m_Page.ab4HorizontalInputRes[1]
                         : 1;
    for (uint32_t plane = 0; plane < planes; ++plane) {
        uint32_t offset, bytes;
        // Four planes with a resolution ratio use the cut from StartPage. Otherwise the planes get
        // equal shares and the last takes the rest. Example: 505 bytes in 4 planes gives 126, 126,
        // 126 and 127.
        if (ratio != 1 && ratio != 0 && planes == 4) {
            uint32_t colour = m_b4RowBytes * ratio / (3 * ratio + 1);
            offset = plane < 3 ? plane * colour : 3 * colour;
            bytes = plane < 3 ? colour : m_b4RowBytes - 3 * colour;
        } else {
            bytes = m_b4RowBytes / planes;
            offset = plane * bytes;
            if (plane == planes - 1) bytes = m_b4RowBytes - offset;
        }
        // The plane's part of each row, its dot counts and inked span.
        uint32_t first = UINT32_MAX, last = 0, total = 0;
        std::vector<uint32_t> dots(n);
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* src = m_Rows.data() + size_t(r) * m_b4RowBytes + offset;
            memcpy(m_Plane.data() + size_t(r) * bytes, src, bytes);
            // first and last are byte indexes within the plane, taken over every row of the band.
            dots[r] = CountDots(src, bytes, &first, &last);
            total += dots[r];
        }
        // A single plane is sent as id 3. Six planes skip id 3, so planes 3 to 5 go out as 4 to 6.
        uint8_t planeId = planes == 1 ? 3 : uint8_t(planes == 6 && plane >= 3 ? plane + 1 : plane);
        // Each plane compresses against its own part of the seed row.
        uint8_t* seed = m_Seed.data() + offset;
        uint8_t h[24] = {0x1B, 0x23, 0x01, 0x05};
        Put32(h + 8, m_b4FirstRow);
        Put16(h + 12, m_b4FirstColumn);
        Put16(h + 14, n);
        Put16(h + 16, m_b4PixelsPerRow);
        h[23] = planeId;
        // A plane without dots sends a 24-byte header only, with code 0 and a zero span.
        if (total == 0) {
            Put32(h + 4, 24);
            h[22] = 0;
            Send(h, 24);
            continue;
        }
        // The span is in pixels. Example: bytes 2 to 5 give 16 to 40, and a single byte 2 gives 16
        // to 24.
        Put16(h + 18, first * 8);
        Put16(h + 20, first == last ? first * 8 + 8 : last * 8);
        const uint8_t* payload = m_Plane.data();
        uint32_t payloadLength = n * bytes;
        uint8_t code = 0;
        if (m_b4CompressRasters == 1) {
            std::vector<uint8_t> seedCopy(seed, seed + bytes);
            m_pCompress->SetSeedRowPointer(seed, bytes);
            uint8_t* end = nullptr;
            if (m_pCompress->CompressRasterDataBand(m_Plane.data(), bytes, n, m_Output.data(),
                                                    uint32_t(m_Output.size()), &end,
                                                    runLength ? 1 : 0)) {
                payload = m_Output.data();
                payloadLength = uint32_t(end - m_Output.data());
                code = 2;
            } else {
                memcpy(seed, seedCopy.data(), bytes);
            }
        }
        if (code == 0) memcpy(seed, m_Plane.data() + size_t(n - 1) * bytes, bytes);
        Put32(h + 4, 24 + 4 * n + payloadLength);
        h[22] = code;
        Send(h, 24);
        std::vector<uint8_t> counts(4 * size_t(n));
        for (uint32_t r = 0; r < n; ++r) Put32(counts.data() + 4 * r, dots[r]);
        Send(counts.data(), uint32_t(counts.size()));
        Send(payload, payloadLength);
    }
    // The compressor is pointed back at the whole seed row for the next band.
    m_pCompress->SetSeedRowPointer(m_Seed.data(), m_b4RowBytes);
    m_b4BufferedRows = 0;
}
