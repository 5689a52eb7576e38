// The printer information cache and the data sets: record-to-key tables,
// identity, alert, printer, cartridge, ink and paper checks.
#include <gtest/gtest.h>

#include "CacheObject.h"
#include "FakeDictionary.h"
#include "FakePrinter.h"
#include "NPA407Comm.h"
#include "PrinterData.h"

namespace {

// The code under test sends error codes to a process-wide queue on the communication singleton, so
// SetUp empties it and each check drains it through Codes.
class DataTest : public testing::Test {
protected:
    void SetUp() override { NPA407Comm::GetInstance()->COMM_ClearErrorQueue(); }
    // Pops every queued code in queue order; draining after each case keeps one case's codes out
    // of the next.
    std::vector<int> Codes() {
        std::vector<int> codes;
        NPA407Comm* comm = NPA407Comm::GetInstance();
        while (comm->COMM_GetErrorQueueSize() > 0)
            codes.push_back(comm->COMM_PopErrorQueue());
        return codes;
    }
    FakeDictionary dictionary;
};

CacheObject Cache(const Bytes& bytes) {
    return CacheObject(bytes.data(), static_cast<unsigned>(bytes.size()));
}

TEST(CacheObjectTest, RecordsDuplicatesAndTruncation) {
    // The leading count of 0 does not stop the parse: records are read until the bytes run out.
    Bytes bytes = {0, 0};
    AddRecord(bytes, 0x19, 0x12345678, 4);
    AddRecord(bytes, 0x20, 0xAB, 1);
    AddRecord(bytes, 0x21, 0x0102, 2);
    AddRecord(bytes, 0x20, 0xCD, 1);   // a later duplicate wins
    CacheObject cache = Cache(bytes);
    unsigned v = 0;
    EXPECT_EQ(cache.GetData(0x19, &v), 0);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(cache.GetData(0x20, &v), 0);
    EXPECT_EQ(v, 0xCDu);
    EXPECT_EQ(cache.GetData(0x21, &v), 0);
    EXPECT_EQ(v, 0x0102u);
    EXPECT_EQ(cache.GetData(0x99, &v), -1);

    // A record that runs past the end stops the parse; records before it stay.
    Bytes truncated = bytes;
    // That is 2 count bytes, 7 for the 4-byte record, 4 for the 1-byte record, then only 2 bytes
    // of the third.
    truncated.resize(2 + 7 + 4 + 2);   // the third record's value is cut
    CacheObject cut = Cache(truncated);
    EXPECT_EQ(cut.GetRecordCount(), 2u);
    EXPECT_EQ(cut.GetData(0x21, &v), -1);

    // A count larger than the records present, and bytes too short for a count.
    Bytes lying = {0xFF, 0xFF, 0x00, 0x10, 0x01, 0x07};
    EXPECT_EQ(Cache(lying).GetData(0x10, &v), 0);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(Cache(Bytes{0x00}).GetRecordCount(), 0u);
    // A null buffer with a nonzero size gives an empty cache instead of a read.
    EXPECT_EQ(CacheObject(nullptr, 10).GetRecordCount(), 0u);
}

// Record id to dictionary key, as the printer's data sets store them.
struct RecordKey {
    unsigned id;
    // Dictionary key that receives the record's value.
    int key;
};

TEST_F(DataTest, RecordToKeyTables) {
    // Ids 0x11x map to keys 5 to 14, and each 0x12x counterpart maps to the key ten higher (0x110
    // to 5, 0x120 to 15); 0x11A is the exception and goes to 25.
    const RecordKey cartridge[] = {
        {0x110, 5},  {0x120, 15}, {0x117, 6},  {0x127, 16}, {0x111, 7},  {0x121, 17},
        {0x112, 8},  {0x122, 18}, {0x113, 9},  {0x123, 19}, {0x114, 10}, {0x124, 20},
        {0x118, 13}, {0x128, 23}, {0x119, 14}, {0x129, 24}, {0x11A, 25},
    };
    // Keys do not follow id order: 0x306 and 0x307 go to 39 and 40, and 0x381 to 0x383 go to 57,
    // 56 and 58.
    const RecordKey alignment[] = {
        {0x300, 26}, {0x301, 27}, {0x302, 28}, {0x303, 29}, {0x304, 30}, {0x305, 31},
        {0x306, 39}, {0x307, 40}, {0x320, 32}, {0x321, 33}, {0x322, 34}, {0x323, 35},
        {0x324, 36}, {0x325, 37}, {0x326, 38}, {0x327, 41}, {0x328, 42}, {0x329, 43},
        {0x32A, 44}, {0x330, 59}, {0x331, 60}, {0x381, 57}, {0x382, 56}, {0x383, 58},
        {0x384, 45}, {0x385, 46}, {0x386, 47}, {0x387, 48}, {0x388, 49}, {0x389, 50},
        {0x38A, 51}, {0x38B, 52}, {0x38C, 53}, {0x38D, 54},
    };
    const RecordKey media[] = {
        {0x502, 71}, {0x503, 72}, {0x521, 73}, {0x526, 74}, {0x522, 75}, {0x504, 77}, {0x440, 76},
    };
    // Each record's value is unique, so a key filled from the wrong record shows.
    auto value = [](unsigned id) { return 0x10000 + id; };
    Bytes bytes = {0, 0};
    for (const RecordKey& r : cartridge) AddRecord(bytes, r.id, value(r.id));
    for (const RecordKey& r : alignment) AddRecord(bytes, r.id, value(r.id));
    for (const RecordKey& r : media) AddRecord(bytes, r.id, value(r.id));
    CacheObject cache = Cache(bytes);

    CartridgeData(&dictionary).Initialize(&cache);
    EXPECT_EQ(AlignmentData(&dictionary).Initialize(&cache), 0);
    EXPECT_EQ(MediaData(&dictionary).Initialize(&cache), 0);
    // Each key must hold exactly its own record's value; the failure message names the id in hex.
    for (const RecordKey& r : cartridge) EXPECT_EQ(dictionary.Int(r.key), value(r.id)) << std::hex << r.id;
    for (const RecordKey& r : alignment) EXPECT_EQ(dictionary.Int(r.key), value(r.id)) << std::hex << r.id;
    for (const RecordKey& r : media) EXPECT_EQ(dictionary.Int(r.key), value(r.id)) << std::hex << r.id;
}

TEST_F(DataTest, AbsentRecords) {
    CacheObject empty;
    CartridgeData(&dictionary).Initialize(&empty);
    AlignmentData(&dictionary).Initialize(&empty);
    MediaData(&dictionary).Initialize(&empty);
    // The cartridge ids are always written, the rest only when present.
    EXPECT_EQ(dictionary.Int(5), 0u);
    EXPECT_EQ(dictionary.Int(15), 0u);
    // Sample keys from all three tables stay unwritten.
    for (int key : {6, 16, 25, 26, 54, 71, 77})
        EXPECT_FALSE(dictionary.Has(key)) << key;
}

struct PrinterCase {
    const char* name;
    unsigned printerId, alertStatus, printerStatus;
    // Whether keys 78 and 79 are set before Initialize.
    bool configured;
    int result;
    std::vector<int> codes;
};

TEST_F(DataTest, PrinterIdentityAlertAndStatus) {
    // Each case breaks one thing, so the code shows which check fired. The id must equal the two
    // configured halves joined (0x2F0C0051 fails with 26) and must be nonzero. Alert statuses 0
    // and 0x8003 pass. Every printer status other than 0 fails, and status 5 fails without a code.
    const PrinterCase cases[] = {
        {"our printer", 0x2F0C0050, 0, 0, true, 0, {}},
        {"id plus one", 0x2F0C0051, 0, 0, true, -1, {26}},
        {"no configured ids", 0x2F0C0050, 0, 0, false, -1, {28}},
        {"printer id 0", 0, 0, 0, true, -1, {28}},
        {"document failed", 0x2F0C0050, 0x2002, 0, true, -1, {40}},
        {"cartridge stall", 0x2F0C0050, 0x2051, 0, true, -1, {41}},
        {"printhead", 0x2F0C0050, 0x205C, 0, true, -1, {42}},
        {"alignment", 0x2F0C0050, 0x4010, 0, true, -1, {43}},
        {"out of paper", 0x2F0C0050, 0x8001, 0, true, -1, {32}},
        {"paper jam", 0x2F0C0050, 0x8002, 0, true, -1, {36}},
        {"out of paper tray 2", 0x2F0C0050, 0x8004, 0, true, -1, {33}},
        {"side door jam", 0x2F0C0050, 0x8006, 0, true, -1, {37}},
        {"exit tray jam", 0x2F0C0050, 0x8007, 0, true, -1, {38}},
        {"other alert status", 0x2F0C0050, 0x8003, 0, true, 0, {}},
        {"busy printing", 0x2F0C0050, 0, 1, true, -1, {3}},
        {"busy", 0x2F0C0050, 0, 2, true, -1, {4}},
        {"off", 0x2F0C0050, 0, 3, true, -1, {1}},
        {"scanner open", 0x2F0C0050, 0, 4, true, -1, {2}},
        {"unknown status", 0x2F0C0050, 0, 5, true, -1, {}},
    };
    for (const PrinterCase& c : cases) {
        FakeDictionary dict;
        // Key 79 holds the high half and key 78 the low half, which together make 0x2F0C0050.
        if (c.configured) {
            dict.add(78, 0x0050u);
            dict.add(79, 0x2F0Cu);
        }
        // With the model's defaults and the three values at 0 every check passes, as the first
        // case shows; each case overrides only those three values.
        PrinterModel model;
        model.printerId = c.printerId;
        model.alertStatus = c.alertStatus;
        model.printerStatus = c.printerStatus;
        CacheObject cache = Cache(model.PrinterInfo());
        PrinterData data(&dict);
        EXPECT_EQ(data.Initialize(&cache), c.result) << c.name;
        // The queue is drained on every comparison, so no case's codes carry into the next.
        EXPECT_EQ(Codes(), c.codes) << c.name;
        // A failed check stops the sequence before the cartridges are read.
        EXPECT_EQ(dict.Has(5), c.result == 0) << c.name;
    }
}

struct CartCase {
    unsigned slot0, slot1;
    int result;
    std::vector<int> codes;
};

TEST_F(DataTest, CartridgeErrors) {
    // Both slots at 32 give the single code 5, and one slot at 32 gives 6 or 7; 16 follows the
    // same pattern with 8 to 10. Slots with different faults give each slot's code, slot 0's
    // first. Pairs such as 0x30/0x50 and 0x7F/0x5F give 11, while 0x50 with 0x71 passes.
    const CartCase cases[] = {
        {0x50, 0x30, 0, {}},   {32, 32, -1, {5}},      {32, 0x30, -1, {6}},
        {0x50, 32, -1, {7}},   {16, 16, -1, {8}},      {16, 0x30, -1, {9}},
        {0x50, 16, -1, {10}},  {32, 16, -1, {6, 10}},  {0x30, 0x50, -1, {11}},
        {0x7F, 0x5F, -1, {11}}, {0x71, 0x52, -1, {11}}, {0x50, 0x71, 0, {}},
    };
    for (const CartCase& c : cases) {
        EXPECT_EQ(CartridgeData(&dictionary).CheckCartErrors(c.slot0, c.slot1), c.result)
            << std::hex << c.slot0 << "/" << c.slot1;
        EXPECT_EQ(Codes(), c.codes) << std::hex << c.slot0 << "/" << c.slot1;
    }
}

struct InkCase {
    const char* name;
    unsigned slot0, slot1;
    unsigned blackUsed, colorUsed;   // capacity 1000 each
    std::vector<int> codes;
};

TEST_F(DataTest, InkLevelsAndWarnings) {
    // At capacity 1000, 750 used leaves 25 percent and counts as low; 240 used leaves 76 percent
    // and does not. Both low or both out give one combined code (15, 19). A low and an out give
    // both codes, black's first. Usage past capacity counts as out.
    const InkCase cases[] = {
        {"full", 0x50, 0x30, 0, 0, {}},
        {"black low", 0x50, 0x30, 750, 0, {12}},
        {"black out", 0x50, 0x30, 1000, 0, {16}},
        {"colour low", 0x50, 0x30, 0, 800, {13}},
        {"colour out", 0x50, 0x30, 0, 1000, {17}},
        {"both low", 0x50, 0x30, 760, 990, {15}},
        {"both out", 0x50, 0x30, 1000, 1000, {19}},
        {"black low, colour out", 0x50, 0x30, 900, 1000, {12, 17}},
        {"used beyond capacity reads as out", 0x50, 0x30, 1500, 0, {16}},
        {"76 percent is not low", 0x50, 0x30, 240, 0, {}},
    };
    for (const InkCase& c : cases) {
        FakeDictionary dict;
        dict.add(5, c.slot0);
        dict.add(15, c.slot1);
        InkData ink(&dict);
        ink.SetCapacity(0, 1000);
        ink.SetCapacity(1, 1000);
        // Usage 0 takes blackUsed and usages 1 to 3 take colorUsed, while capacities are set only
        // at indices 0 and 1.
        ink.SetInkUsed(0, c.blackUsed);
        for (int i = 1; i <= 3; ++i)
            ink.SetInkUsed(i, c.colorUsed);
        ink.CalculateInkPercent();
        // Any queued code makes CheckForInkLows return -1.
        EXPECT_EQ(ink.CheckForInkLows(), c.codes.empty() ? 0 : -1) << c.name;
        EXPECT_EQ(Codes(), c.codes) << c.name;
        EXPECT_GE(ink.GetInkPercent(0), 0) << c.name;
        // Key 61 mirrors ink 0's percent, which stays non-negative even at 1500 used.
        EXPECT_EQ(dict.Int(61), static_cast<unsigned>(ink.GetInkPercent(0))) << c.name;
    }
}

TEST_F(DataTest, InkPercentages) {
    InkData ink(&dictionary);
    ink.SetCapacity(0, 1000);
    ink.SetInkUsed(0, 750);
    ink.SetCapacity(2, 0);   // photo inks: no capacity
    ink.CalculateInkPercent();
    // 1000 capacity with 750 used leaves 250, which is 25 percent.
    EXPECT_EQ(ink.GetInkPercent(0), 25);
    EXPECT_EQ(dictionary.Int(61), 25u);
    EXPECT_EQ(ink.GetInkPercent(4), 255) << "capacity 0: never low";
    EXPECT_FALSE(dictionary.Has(65));
    // A cartridge status above 2 in slot 1 empties ink 0 (member only).
    dictionary.add(16, 3u);
    ink.CalculateInkPercent();
    EXPECT_EQ(ink.GetInkPercent(0), 0);
    EXPECT_EQ(dictionary.Int(61), 25u);
}

TEST_F(DataTest, PaperConditions) {
    MediaData media(&dictionary);
    // Paper type 255 fails with 33 when the second argument is 2 and with 32 when it is 1, the
    // same codes the alert statuses 0x8004 and 0x8001 raise.
    EXPECT_EQ(media.CheckPaperType(255, 2), -1);
    EXPECT_EQ(Codes(), std::vector<int>{33});
    EXPECT_EQ(media.CheckPaperType(255, 1), -1);
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(media.CheckPaperType(4, 1), 0);
    EXPECT_EQ(media.CheckPaperTypeMismatch(0, 0), 0);
}

TEST_F(DataTest, WholePrinterInformation) {
    // The configured halves match the model's default printer id, so Initialize gets past the
    // identity check.
    dictionary.add(78, 0x0050u);
    dictionary.add(79, 0x2F0Cu);
    PrinterModel model;
    model.inkUsed[0] = 800;   // black at 20 percent
    CacheObject cache = Cache(model.PrinterInfo());
    PrinterData data(&dictionary);
    // The ink-low warning alone makes Initialize return -1, yet keys 1, 3, 4, 61, 62 and 77 are
    // filled. The identity failures above, by contrast, stop before the cartridges, and key 3
    // holds the joined id.
    EXPECT_EQ(data.Initialize(&cache), -1);
    EXPECT_EQ(Codes(), std::vector<int>{12});
    EXPECT_EQ(dictionary.Int(1), 1u);
    EXPECT_EQ(dictionary.Int(3), 0x2F0C0050u);
    EXPECT_EQ(dictionary.Int(4), 2u);
    EXPECT_EQ(dictionary.Int(61), 20u);
    EXPECT_EQ(dictionary.Int(62), 90u);
    EXPECT_EQ(dictionary.Int(77), 1u);
}

}  // namespace
