// CoCoWrapper.cpp - which bins are corrected, by which flow, and the
// diagnostic copies of the test flag.
#include "CoCoWrapper.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "CoCo.h"
#include "CoCoUncompress.h"
#include "HeadCoCo.h"

// The diagnostic copies go to these fixed names. Each run with the test flag overwrites the copies
// of the run before, since WriteFile opens them with "wb".
const char* const CoCoWrapper::kOriginalTableFile = "c:\\ColorTable.Original";
const char* const CoCoWrapper::kModifiedTableFile = "c:\\ColorTable.Modified";
const char* const CoCoWrapper::kColourHeadFile = "c:\\CMYcoco.bin";
const char* const CoCoWrapper::kSecondHeadFile = "c:\\Kcmcoco.bin";

namespace {
// Bin bytes copied to the diagnostic files: three planes of CoCoLayout::kBinPlane bytes each.
constexpr size_t kDiagnosticBinBytes = 3 * CoCoLayout::kBinPlane;  // 14739
// Upper bound for each head copy; the shorter of this and the bytes handed in is written.
constexpr size_t kDiagnosticHeadBytes = 268;

// None means the cartridge set gets no correction. OneHead uses the colour head's block only;
// TwoHead uses both blocks.
enum class Flow { None, OneHead, TwoHead };

// Compares the cartridge-set code as a character. Any code not listed gives None, so ModifyBin
// leaves the bin as it is.
Flow FlowOf(int setLetter) {
    switch (setLetter) {
    case 'G': case 'H': case 'b': case 'c': return Flow::OneHead;
    case 'I': case 'd': return Flow::TwoHead;
    default: return Flow::None;
    }
}

// Number of planes a bin of this version letter holds. An unknown letter gives 0, which ModifyBin
// treats as "do not correct".
int PlanesOf(unsigned char version) {
    switch (version) {
    case 'U': return 3;
    case 'V': return 4;
    case 'W': return 6;
    default: return 0;
    }
}

// A file that cannot be opened is skipped without an error. With null or empty data the file is
// still created, but left empty.
void WriteFile(const char* name, const unsigned char* data, size_t length) {
    char* file = XAVO::fwfopen(name, "wb");
    if (!file) return;
    if (data && length > 0) XAVO::fwfwrite(data, 1, length, file);
    XAVO::fwfclose(file);
}

// A private host-order copy of the table: the caller's buffer is shared by
// every bin of the table and stays as it was read.
struct HostTable {
    unsigned char bytes[CoCoLayout::kTableSize];
};

// Reads `count` consecutive 4-byte floats from `offset`; the first non-finite one ends the scan
// with false.
bool AllFinite(const unsigned char* table, size_t offset, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(CoCoReadFloat(table + offset + 4 * static_cast<size_t>(i)))) return false;
    return true;
}

// Values that would poison the arithmetic (NaN, infinities) make the table
// unusable.
bool TableIsUsable(const unsigned char* t) {
    // 171 = 57 × 3 and 147 = 49 × 3 are the Lab values of the CMY and Kcm patch sets; each
    // threshold check starts two bytes into its block.
    return AllFinite(t, CoCoLayout::kCmyReference, 171) && AllFinite(t, CoCoLayout::kCmyTarget, 171) &&
           AllFinite(t, CoCoLayout::kKcmReference, 147) && AllFinite(t, CoCoLayout::kKcmTarget, 147) &&
           AllFinite(t, CoCoLayout::kCmyThresholds + 2, 55) &&
           AllFinite(t, CoCoLayout::kKcmThresholds + 2, 22);
}

// Returns null both when allocation fails and when the converted table holds a non-finite value,
// so a caller needs one check for both.
std::unique_ptr<HostTable> MakeHostTable(const unsigned char* table) {
    std::unique_ptr<HostTable> host(new (std::nothrow) HostTable);
    if (!host) return nullptr;
    memcpy(host->bytes, table, CoCoLayout::kTableSize);
    // The byte order is converted on the copy only. This happens before the finiteness check, so
    // the floats are checked as the host reads them.
    CoCo::MakeCoCoBinEndianIndependant(host->bytes);
    if (!TableIsUsable(host->bytes)) return nullptr;
    return host;
}
}  // namespace

CoCoWrapper::CoCoWrapper() = default;
CoCoWrapper::~CoCoWrapper() = default;

int CoCoWrapper::ModifyBin(unsigned char* headData1, uint32_t length1, unsigned char* headData2,
                           uint32_t length2, unsigned char* cocoTable, tagDOZMediaType media,
                           tagColorCartridgeSetType cartridgeSet,
                           tagDOZOutputPrintQualityType quality, unsigned char* bin,
                           unsigned short cocoTest, unsigned char binVersion,
                           tagPrinterSubFamily subFamily) {
    // Any exception thrown inside is turned into the 0 result.
    try {
        // Quick-print output is never corrected and gets no diagnostic files either.
        if (quality == PQ_QUICK_PRINT) return 0;
        const int planes = PlanesOf(binVersion);
        if (planes == 0 || !bin || !cocoTable) return 0;
        // A missing block counts as an empty one.
        if (!headData1) length1 = 0;
        if (!headData2) length2 = 0;
        const Flow flow = FlowOf(static_cast<int>(cartridgeSet));
        // A block must hold its first byte, which is skipped, plus at least one more.
        if (flow == Flow::OneHead && length1 < 2) return 0;
        if (flow == Flow::TwoHead && (length1 < 2 || length2 < 2)) return 0;

        // In a correcting flow the first head byte is dropped, so the decoder sees the head data
        // from its second byte on; e.g. length1 = 268 gives available1 = 267. With Flow::None the
        // pointer and the length stay as given.
        const unsigned char* head1 = headData1 ? headData1 + (flow != Flow::None ? 1 : 0) : nullptr;
        const size_t available1 = length1 - (head1 && flow != Flow::None ? 1 : 0);
        // The second head is always shifted by one byte. available2 is 0 when no second block
        // came, so the subtraction cannot wrap.
        const unsigned char* head2 = headData2 ? headData2 + 1 : nullptr;
        const size_t available2 = length2 > 0 ? length2 - 1 : 0;

        // With the test flag the bin is copied before the correction and again after it, and each
        // head block is copied as the decoder will see it.
        if (cocoTest == 1) {
            WriteFile(kOriginalTableFile, bin, kDiagnosticBinBytes);
            // The copies never reach past the data that was handed in.
            WriteFile(kColourHeadFile, head1, std::min(kDiagnosticHeadBytes, available1));
            if (FlowOf(static_cast<int>(cartridgeSet)) == Flow::TwoHead && head2)
                WriteFile(kSecondHeadFile, head2, std::min(kDiagnosticHeadBytes, available2));
        }

        // Stays 0 for Flow::None and for a two-head set on a bin with fewer than six planes.
        int changed = 0;
        if (flow == Flow::OneHead) {
            changed = DoOneHeadCoCo(cocoTable, head1, available1, media, quality, bin, subFamily);
        } else if (flow == Flow::TwoHead && planes == 6) {
            // The two-head correction moves ink in the light inks' planes,
            // which only a six-plane bin has; other bins stay as they are.
            changed = DoTwoHeadCoCo(cocoTable, head1, available1, head2, available2, media, quality,
                                    bin, subFamily);
        }

        // Written even when nothing changed; the two bin copies are then identical.
        if (cocoTest == 1) WriteFile(kModifiedTableFile, bin, kDiagnosticBinBytes);
        return changed;
    } catch (...) {
        return 0;
    }
}

int CoCoWrapper::DoOneHeadCoCo(const unsigned char* table, const unsigned char* headData1,
                               size_t length1, int media, int quality, unsigned char* bin,
                               tagPrinterSubFamily subFamily) {
    // With the nothrow allocation, running out of memory becomes the plain 0 "unchanged" result
    // instead of an exception.
    std::unique_ptr<OneHeadCoCo> coco(new (std::nothrow) OneHeadCoCo);
    if (!coco || !table) return 0;
    // Works on a converted copy; the caller's table is not modified.
    std::unique_ptr<HostTable> host = MakeHostTable(table);
    if (!host) return 0;
    signed char values[CoCoLayout::kOneHeadValues] = {};
    // If the delta values cannot be built, MakeCoCoTable is never reached and the bin is
    // untouched.
    if (!coco->CreateDefaultDeltaTable(host->bytes, headData1, length1, values, subFamily)) return 0;
    return coco->MakeCoCoTable(media, quality, host->bytes, values, bin);
}

int CoCoWrapper::DoTwoHeadCoCo(const unsigned char* table, const unsigned char* headData1,
                               size_t length1, const unsigned char* headData2, size_t length2,
                               int media, int quality, unsigned char* bin,
                               tagPrinterSubFamily subFamily) {
    std::unique_ptr<TwoHeadCoCo> coco(new (std::nothrow) TwoHeadCoCo);
    if (!coco || !table) return 0;
    std::unique_ptr<HostTable> host = MakeHostTable(table);
    if (!host) return 0;
    // Same steps as the one-head flow; only the second head block and the larger value array
    // differ.
    signed char values[CoCoLayout::kTwoHeadValues] = {};
    if (!coco->CreateDefaultDeltaTable(host->bytes, headData1, length1, headData2, length2, values,
                                       subFamily))
        return 0;
    return coco->MakeCoCoTable(media, quality, host->bytes, values, bin);
}

namespace FACTORY {

namespace {
// Null-terminated list of accepted names; the loop in CreateObject stops at the null.
const char* const kCoCoNames[] = {"BrevandCoCo", nullptr};
}

// Returns a CoCoWrapper as void*, which the caller must cast back to CoCoWrapper*. Gives null for
// a null or unknown name, and also when allocation fails.
void* CoCoBrevandFactory::CreateObject(char* className) {
    if (!className) return nullptr;
    for (int i = 0; kCoCoNames[i]; ++i)
        if (XAVO::fwstrcmp(className, kCoCoNames[i]) == 0)
            return static_cast<void*>(new (std::nothrow) CoCoWrapper);
    return nullptr;
}

}  // namespace FACTORY
