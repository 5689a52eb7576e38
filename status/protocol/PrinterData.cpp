// The printer's facts from its information cache: copied into the printer
// dictionary and checked.
#include "PrinterData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CacheObject.h"
#include "IPrinterDictionary.h"
#include "NPA407Comm.h"

// Every check in this file reports its conditions through the NPA407Comm singleton's error queue.
void QueuePrinterError(COMM_ErrCode code) {
    NPA407Comm::GetInstance()->COMM_PushErrorQueue(code);
}

namespace {

// Writes the record's value under the key; when the record is absent,
// writes 0 if always is set, else nothing. Returns the value (0 if absent).
unsigned CopyRecord(IPrinterDictionary* dictionary, CacheObject* cache, int recordId, int key,
                    bool always) {
    unsigned value = 0;
    // A record counts as present only when there is a cache and GetData returns 0. Otherwise value
    // stays 0, which is what always-writes store.
    bool present = cache != nullptr && cache->GetData(recordId, &value) == 0;
    if (dictionary != nullptr && (present || always))
        dictionary->add(key, value);
    return value;
}

// Each entry is written only when its record is present, so absent records leave whatever the
// dictionary already held under that key.
template <size_t N>
void CopyRecords(IPrinterDictionary* dictionary, CacheObject* cache, const CacheKeyMap (&table)[N]) {
    for (const CacheKeyMap& entry : table)
        CopyRecord(dictionary, cache, entry.recordId, entry.key, false);
}

// Returns 0 when there is no dictionary.
unsigned ReadKey(IPrinterDictionary* dictionary, int key) {
    unsigned value = 0;
    if (dictionary != nullptr)
        dictionary->get(key, &value);
    return value;
}

// Cartridge records written when present (ids 0x110 and 0x120 are always
// written, see CartridgeData::Initialize).
const CacheKeyMap kCartridgeKeys[] = {
    {0x117, 6},  {0x127, 16}, {0x111, 7},  {0x121, 17}, {0x112, 8},  {0x122, 18},
    {0x113, 9},  {0x123, 19}, {0x114, 10}, {0x124, 20}, {0x118, 13}, {0x128, 23},
    {0x119, 14}, {0x129, 24}, {0x11A, 25},
};

// Each pair is a cache record id and a dictionary key. The keys are not in record order, so this
// table alone defines the mapping.
const CacheKeyMap kAlignmentKeys[] = {
    {0x300, 26}, {0x301, 27}, {0x302, 28}, {0x303, 29}, {0x304, 30}, {0x305, 31},
    {0x306, 39}, {0x307, 40}, {0x320, 32}, {0x321, 33}, {0x322, 34}, {0x323, 35},
    {0x324, 36}, {0x325, 37}, {0x326, 38}, {0x327, 41}, {0x328, 42}, {0x329, 43},
    {0x32A, 44}, {0x330, 59}, {0x331, 60}, {0x381, 57}, {0x382, 56}, {0x383, 58},
    {0x384, 45}, {0x385, 46}, {0x386, 47}, {0x387, 48}, {0x388, 49}, {0x389, 50},
    {0x38A, 51}, {0x38B, 52}, {0x38C, 53}, {0x38D, 54},
};

const CacheKeyMap kMediaKeys[] = {
    {0x502, 71}, {0x503, 72}, {0x521, 73}, {0x526, 74}, {0x522, 75}, {0x504, 77}, {0x440, 76},
};

struct StatusCode {
    unsigned status;
    COMM_ErrCode code;
};

// Alert statuses that queue a printer error. Any other status, including 0, passes.
const StatusCode kAlertStatusCodes[] = {
    {0x2002, COMM_DOCUMENT_FAILED}, {0x2051, COMM_CARTRIDGE_STALL},
    {0x205C, COMM_PRINTHEAD_PROBLEM}, {0x4010, COMM_ALIGNMENT_FAILED},
    {0x8001, COMM_OUT_OF_PAPER},    {0x8002, COMM_PAPER_JAM},
    {0x8004, COMM_OUT_OF_PAPER_TRAY2}, {0x8006, COMM_SIDE_DOOR_JAM},
    {0x8007, COMM_EXIT_TRAY_JAM},
};

// Takes the second hex digit: 0x31 gives 3, 0x50 gives 5 and 0x7F gives 7. CheckForInkLows
// compares this digit to decide which inks a slot's level is judged by.
unsigned Kind(unsigned cartridgeId) {
    return (cartridgeId >> 4) & 0xF;
}

}  // namespace

// ---- PrinterData -------------------------------------------------------------

PrinterData::PrinterData(IPrinterDictionary* dictionary)
    : m_dictionary(dictionary),
      m_alignment(new AlignmentData(dictionary)),
      m_ink(new InkData(dictionary)),
      m_media(new MediaData(dictionary)),
      m_cartridge(new CartridgeData(dictionary)) {}

// The four parts are created in the constructor and deleted only here.
PrinterData::~PrinterData() {
    delete m_alignment;
    delete m_ink;
    delete m_media;
    delete m_cartridge;
}

// Records 16, 19, 18 and 17 are always written, to keys 1, 3, 2 and 0, and each of the three
// checks stops the sequence with its nonzero result. Key 4 is written only once every check has
// passed.
int PrinterData::Initialize(CacheObject* cache) {
    CopyRecord(m_dictionary, cache, 16, 1, true);
    int r = CheckWrongPrinter(CopyRecord(m_dictionary, cache, 19, 3, true));
    if (r != 0)
        return r;
    r = CheckAlertStatus(CopyRecord(m_dictionary, cache, 18, 2, true));
    if (r != 0)
        return r;
    r = CheckPrinterStatus(CopyRecord(m_dictionary, cache, 17, 0, true));
    if (r != 0)
        return r;
    CopyRecord(m_dictionary, cache, 20, 4, true);

    r = m_cartridge->Initialize(cache);
    // A -4 from a part does not stop the sequence; any other nonzero result does. The ink part's
    // result is returned as it is.
    if (r != 0 && r != -4)
        return r;
    r = m_alignment->Initialize(cache);
    if (r != 0 && r != -4)
        return r;
    r = m_media->Initialize(cache);
    if (r != 0 && r != -4)
        return r;
    return m_ink->Initialize(cache);
}

int PrinterData::CheckWrongPrinter(unsigned printerId) {
    int result = 0;
    // A zero id queues this code but still goes on to check the configured ids, so the code can be
    // queued twice.
    if (printerId == 0) {
        QueuePrinterError(COMM_IDENTITY_UNKNOWN);
        result = -1;
    }
    unsigned productId = 0, vendorId = 0;
    if (m_dictionary == nullptr || m_dictionary->get(78, &productId) != 0 ||
        m_dictionary->get(79, &vendorId) != 0) {
        QueuePrinterError(COMM_IDENTITY_UNKNOWN);
        return -1;
    }
    // For 16-bit ids the match means printerId equals vendorId << 16 | productId. For example,
    // vendor 0x1234 with product 0x5678 gives "0x12345678", and only printer id 0x12345678 prints
    // the same. An id above 0xFFFF prints more than four digits and never matches.
    if (result == 0) {
        char expected[32], actual[32];
        snprintf(expected, sizeof expected, "0x%.4X%.4X", vendorId, productId);
        snprintf(actual, sizeof actual, "0x%.8X", printerId);
        if (strcmp(expected, actual) != 0) {
            QueuePrinterError(COMM_WRONG_PRINTER);
            result = -1;
        }
    }
    return result;
}

int PrinterData::CheckAlertStatus(unsigned alertStatus) {
    for (const StatusCode& entry : kAlertStatusCodes) {
        // Only the first matching entry queues a code.
        if (entry.status == alertStatus) {
            QueuePrinterError(entry.code);
            return -1;
        }
    }
    return 0;
}

int PrinterData::CheckPrinterStatus(unsigned printerStatus) {
    static const COMM_ErrCode kCodes[] = {COMM_NO_ERROR, COMM_BUSY_PRINTING, COMM_PRINTER_BUSY,
                                          COMM_PRINTER_OFF, COMM_SCANNER_OPEN};
    if (printerStatus == 0)
        return 0;
    // Statuses 1 to 4 queue their mapped code, so 3 queues COMM_PRINTER_OFF. Above 4, the status
    // returns -1 without queuing anything.
    if (printerStatus <= 4)
        QueuePrinterError(kCodes[printerStatus]);
    return -1;
}

// ---- CartridgeData -------------------------------------------------------------

int CartridgeData::Initialize(CacheObject* cache) {
    // Slot ids are always written, as 0 when absent, and an id of 0 triggers none of the checks in
    // CheckCartErrors.
    unsigned slot0 = CopyRecord(m_dictionary, cache, 0x110, 5, true);
    unsigned slot1 = CopyRecord(m_dictionary, cache, 0x120, 15, true);
    CopyRecords(m_dictionary, cache, kCartridgeKeys);
    return CheckCartErrors(static_cast<int>(slot0), static_cast<int>(slot1));
}

// Missing and invalid are checked separately, so slot 0 = 32 with slot 1 = 16 queues both
// COMM_COLOR_CART_MISSING and COMM_BLACK_CART_INVALID.
int CartridgeData::CheckCartErrors(int slot0Id, int slot1Id) {
    const int kMissing = 32, kInvalid = 16;
    bool queued = false;

    if (slot0Id == kMissing && slot1Id == kMissing) {
        QueuePrinterError(COMM_CARTS_MISSING);
        queued = true;
    } else if (slot0Id == kMissing) {
        QueuePrinterError(COMM_COLOR_CART_MISSING);
        queued = true;
    } else if (slot1Id == kMissing) {
        QueuePrinterError(COMM_BLACK_CART_MISSING);
        queued = true;
    }

    if (slot0Id == kInvalid && slot1Id == kInvalid) {
        QueuePrinterError(COMM_CARTS_INVALID);
        queued = true;
    } else if (slot0Id == kInvalid) {
        QueuePrinterError(COMM_COLOR_CART_INVALID);
        queued = true;
    } else if (slot1Id == kInvalid) {
        QueuePrinterError(COMM_BLACK_CART_INVALID);
        queued = true;
    }

    // A black or photo cartridge in the colour slot and a colour cartridge
    // in the other.
    static const int kBlackOrPhoto[] = {0x30, 0x31, 0x32, 0x3F, 0x70, 0x71, 0x72, 0x7F};
    static const int kColor[] = {0x50, 0x51, 0x52, 0x5F};
    bool slot0Wrong = false, slot1Wrong = false;
    for (int id : kBlackOrPhoto)
        slot0Wrong = slot0Wrong || slot0Id == id;
    for (int id : kColor)
        slot1Wrong = slot1Wrong || slot1Id == id;
    // For example, slot 0 = 0x31 with slot 1 = 0x50 counts as swapped. That code is queued on top
    // of any missing or invalid codes.
    if (slot0Wrong && slot1Wrong) {
        QueuePrinterError(COMM_CARTS_SWAPPED);
        return -1;
    }
    return queued ? -1 : 0;
}

// ---- AlignmentData, MediaData --------------------------------------------------

int AlignmentData::Initialize(CacheObject* cache) {
    // Returns 0 however many records are absent.
    CopyRecords(m_dictionary, cache, kAlignmentKeys);
    return 0;
}

int MediaData::Initialize(CacheObject* cache) {
    CopyRecords(m_dictionary, cache, kMediaKeys);
    return 0;
}

int MediaData::CheckPaperType(int status, int tray) {
    switch (status) {
    case 252: QueuePrinterError(COMM_REAR_DOOR_OPEN); return -1;
    case 253: QueuePrinterError(COMM_LOWER_EXIT_TRAY); return -1;
    case 254: QueuePrinterError(COMM_PAPER_STATUS_254); return -1;
    case 255:
        // Status 255 with a tray other than 1 or 2 queues nothing but still returns -1.
        if (tray == 1)
            QueuePrinterError(COMM_OUT_OF_PAPER);
        else if (tray == 2)
            QueuePrinterError(COMM_OUT_OF_PAPER_TRAY2);
        return -1;
    default: return 0;
    }
}

// Always returns 0, and neither argument is read.
int MediaData::CheckPaperTypeMismatch(int, int) {
    ReadKey(m_dictionary, 92);   // the job's media type; no condition is derived from it
    return 0;
}

// ---- InkData ------------------------------------------------------------------

InkData::InkData(IPrinterDictionary* dictionary) : m_dictionary(dictionary) {
    for (int i = 0; i < INK_COUNT; ++i) {
        // A percent of 255 marks an ink whose percent has not been computed. Inks whose capacity
        // stays 0 keep it, and CheckForInkLows ignores them.
        m_percent[i] = 255;
        m_used[i] = 0;
    }
    for (int i = 0; i < CAPACITY_COUNT; ++i)
        m_capacity[i] = 0;
}

int InkData::Initialize(CacheObject* cache) {
    // According to CacheObject's contract, an absent record leaves its field at the previous
    // value, which is 0 after construction. The capacity records go to groups 0 to 3 in the order
    // given here, not in id order.
    if (cache != nullptr) {
        for (int ink = 0; ink < INK_COUNT; ++ink)
            cache->GetData(0x400 + ink, &m_used[ink]);
        cache->GetData(0x414, &m_capacity[0]);
        cache->GetData(0x415, &m_capacity[1]);
        cache->GetData(0x417, &m_capacity[2]);
        cache->GetData(0x416, &m_capacity[3]);
    }
    // The percents must be computed first, because CheckForInkLows reads m_percent.
    CalculateInkPercent();
    return CheckForInkLows();
}

int InkData::CalculateInkPercent() {
    // Capacity group of each ink.
    static const int kGroup[INK_COUNT] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int ink = 0; ink < INK_COUNT; ++ink) {
        unsigned capacity = m_capacity[kGroup[ink]];
        if (capacity == 0)
            continue;
        // For example, capacity 200 with 150 used gives 25. With 250 used the result is -25 and is
        // stored as 0. Fractions are truncated.
        float percent = (static_cast<float>(capacity) - static_cast<float>(m_used[ink])) /
                        static_cast<float>(capacity) * 100.0f;
        // More ink used than the capacity holds reads as empty, not negative.
        int value = percent < 0.0f ? 0 : static_cast<int>(percent);
        m_percent[ink] = value;
        if (m_dictionary != nullptr)
            m_dictionary->add(61 + ink, static_cast<unsigned int>(value));
    }
    // If key 6 (record 0x117) exceeds 2, inks 1 to 3 and 7 to 9 are forced to 0, and key 16 does
    // the same for inks 0 and 4 to 6. This changes only m_percent, not the dictionary, and the
    // zero reads as out in CheckForInkLows.
    if (ReadKey(m_dictionary, 6) > 2) {
        for (int ink : {1, 2, 3, 7, 8, 9})
            m_percent[ink] = 0;
    }
    if (ReadKey(m_dictionary, 16) > 2) {
        for (int ink : {0, 4, 5, 6})
            m_percent[ink] = 0;
    }
    return 0;
}

int InkData::CheckForInkLows() {
    // The slot ids come from keys 5 and 15, which CartridgeData::Initialize wrote from records
    // 0x110 and 0x120.
    unsigned slot0 = ReadKey(m_dictionary, 5);
    unsigned slot1 = ReadKey(m_dictionary, 15);

    struct Found {
        COMM_ErrCode code;
        int slot;
        bool low;   // low, else out
    };
    std::vector<Found> found;
    auto check = [&](int level, int slot, COMM_ErrCode low, COMM_ErrCode out) {
        // Level 0 means out and 1 to 25 means low. A level of 255 (not computed) or above 25
        // records nothing.
        if (level == 0)
            found.push_back({out, slot, false});
        else if (level >= 1 && level <= 25)
            found.push_back({low, slot, true});
    };
    // The lowest of three consecutive inks decides the level. For example, percents 40, 12 and 30
    // give 12, which is low.
    auto minimum = [this](int first) {
        int m = m_percent[first];
        for (int ink = first + 1; ink < first + 3; ++ink)
            if (m_percent[ink] < m)
                m = m_percent[ink];
        return m;
    };

    if (Kind(slot1) == 3)
        check(m_percent[0], 1, COMM_BLACK_LOW, COMM_BLACK_OUT);
    if (Kind(slot0) == 5)
        check(minimum(1), 0, COMM_COLOR_LOW, COMM_COLOR_OUT);
    if (Kind(slot1) == 7)
        check(minimum(4), 1, COMM_PHOTO_LOW, COMM_PHOTO_OUT);
    // Inks 7 to 9 are checked when slot 0 is 0x80 or slot 1 is 0x8F, and the finding is attributed
    // to slot 0 whenever slot 0 is 0x80.
    if (slot0 == 0x80 || slot1 == 0x8F)
        check(minimum(7), slot0 == 0x80 ? 0 : 1, COMM_COLOR_LOW, COMM_COLOR_OUT);

    // A condition of the same kind in both slots is one condition of both.
    for (bool low : {true, false}) {
        // First the lows and then the outs: the first slot-0 finding and the first slot-1 finding
        // of that kind merge into one code. For example, COMM_COLOR_LOW with COMM_BLACK_LOW
        // becomes COMM_BOTH_LOW, while a low in one slot and an out in the other stay separate.
        auto in0 = found.end(), in1 = found.end();
        for (auto f = found.begin(); f != found.end(); ++f) {
            if (f->low != low || f->code == COMM_BOTH_LOW || f->code == COMM_BOTH_OUT)
                continue;
            if (f->slot == 0 && in0 == found.end())
                in0 = f;
            if (f->slot == 1 && in1 == found.end())
                in1 = f;
        }
        if (in0 != found.end() && in1 != found.end()) {
            int slot0Index = static_cast<int>(in0 - found.begin());
            int slot1Index = static_cast<int>(in1 - found.begin());
            // The later index is erased first so that the earlier index still points at its entry.
            found.erase(found.begin() + std::max(slot0Index, slot1Index));
            found.erase(found.begin() + std::min(slot0Index, slot1Index));
            found.push_back({low ? COMM_BOTH_LOW : COMM_BOTH_OUT, -1, low});
        }
    }

    for (const Found& f : found)
        QueuePrinterError(f.code);
    // Returns -1 when at least one code was queued.
    return found.empty() ? 0 : -1;
}
