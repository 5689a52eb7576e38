/*
 * Unit tests for the packet object and its identifier table. A fixture fills a fresh
 * id-to-identifier map before each test and parses raw bytes against it, while other tests build
 * objects field by field and compare the serialised bytes. The cases cover the minimal identifier
 * width, serialising with a recomputed length, matching known identifiers shortest first, strict
 * and lenient handling of unknown identifiers, truncated input, bounded raw copies and appending a
 * continuation packet's data. A last test checks the table's contents and its two lookups.
 */
#include "NPAIdTable.h"
#include "NPAObject.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the object's serialised bytes into a vector; an object with no raw data pointer yields an
// empty vector, so comparisons never read through null.
Bytes Raw(const NPAObject& p)
{
    const unsigned char* r = p.GetNPARawDataPtr();
    return r ? Bytes(r, r + p.GetNPARawDataSize()) : Bytes();
}

class NPAObjectTest : public ::testing::Test {
protected:
    void SetUp() override { NPAFillIdTable(table); }

    // Gives the object the fixture's table and the raw bytes, then parses them. The parse status
    // goes to result and the object is returned either way, so tests can inspect failed parses
    // too.
    NPAObject Parsed(const Bytes& raw, unsigned allowUnknown, int* result)
    {
        NPAObject p;
        p.SetNPAIDList(&table);
        p.SetNPARawData(raw.data(), static_cast<unsigned>(raw.size()));
        *result = p.ParseNPARawData(allowUnknown);
        return p;
    }

    // Filled by SetUp before each test; parsed objects hold its address, so they are used only
    // while the fixture lives.
    std::map<int, int> table;
};

TEST_F(NPAObjectTest, IdentifierLengthIsMinimalByteCount)
{
    // Each identifier takes the fewest bytes that hold it: 0 still needs 1, 0x304 needs 2,
    // 0xFF0100 needs 3, and a value with its top byte set needs 4.
    struct { unsigned id, length; } cases[] = {
        {0, 1}, {0x01, 1}, {0x304, 2}, {0x010000, 3}, {0xFF0100, 3}, {0xE0820203, 4}, {0xFF800000, 4},
    };
    for (const auto& c : cases) {
        NPAObject p;
        EXPECT_EQ(c.length, p.SetNPAID(c.id)) << std::hex << c.id;
        EXPECT_EQ(c.length, p.GetNPAIDLength());
    }
}

TEST_F(NPAObjectTest, SerialisesCommands)
{
    NPAObject lock;
    lock.SetNPAID(0xE0820203);
    lock.SetNPAFlag(0x50);
    const unsigned char data[] = {0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01};
    ASSERT_EQ(0, lock.SetNPAData(data, sizeof data));
    ASSERT_EQ(0, lock.UpdateNPARawData());
    // The 0x00, 0x0D pair holds the flag, identifier and data sizes added up: 1 + 4 + 8 = 13.
    EXPECT_EQ((Bytes{0xA5, 0x00, 0x0D, 0x50, 0xE0, 0x82, 0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0xFF,
                     0xF0, 0x01, 0x01}),
              Raw(lock));

    NPAObject test;
    test.SetNPAID(0x304);
    test.SetNPAFlag(0x50);
    test.SetNPAData(nullptr, 0);
    ASSERT_EQ(0, test.UpdateNPARawData());
    // With no data the length is 1 + 2 = 3, and the packet ends right after the identifier.
    EXPECT_EQ((Bytes{0xA5, 0x00, 0x03, 0x50, 0x03, 0x04}), Raw(test));

    // A length not recomputed after the identifier changed is refused.
    test.SetNPAID(0xE0830001);
    EXPECT_EQ(2, test.DumpNPARawData());
    EXPECT_EQ((Bytes{0xA5, 0x00, 0x03, 0x50, 0x03, 0x04}), Raw(test));
}

TEST_F(NPAObjectTest, ParsesKnownIdentifiersShortestFirst)
{
    int rc = 0;
    // 0x01 is recognised before any longer identifier is tried.
    NPAObject print = Parsed({0xA5, 0x00, 0x06, 0x10, 0x01, 0x83, 0x00, 0x00, 0x00}, 0, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0x01u, print.GetNPAID());
    EXPECT_EQ(4u, print.GetNPADataSize());

    // The length byte says 7, although flag, identifier and data add up to 8; it is reported as
    // read.
    NPAObject reply = Parsed({0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x11, 0x7F}, 0, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0xE0810002u, reply.GetNPAID());
    EXPECT_EQ(4u, reply.GetNPAIDLength());
    EXPECT_EQ(7u, reply.GetNPALength());
    EXPECT_EQ(0x50u, reply.GetNPAFlag());
    ASSERT_EQ(3u, reply.GetNPADataSize());
    unsigned char out[3];
    EXPECT_EQ(0, reply.GetNPAData(out));
    EXPECT_EQ(0x7F, out[2]);
    // The target must hold GetNPADataSize bytes, 3 here; a null target gives 3 instead of 0.
    EXPECT_EQ(3, reply.GetNPAData(nullptr));

    // The data size comes from the raw size, not from the length field.
    NPAObject alert = Parsed({0xA5, 0x00, 0x63, 0x40, 0xFF, 0x01, 0x00, 0xAB}, 0, &rc);
    EXPECT_EQ(0, rc);
    // The length field says 0x63, but only one byte follows the 3-byte identifier, and that byte
    // is the data.
    EXPECT_EQ(0xFF0100u, alert.GetNPAID());
    EXPECT_EQ(1u, alert.GetNPADataSize());
}

TEST_F(NPAObjectTest, UnknownIdentifiers)
{
    int rc = 0;
    const Bytes raw{0xA5, 0x00, 0x04, 0x50, 0x77, 0x12, 0x34};
    NPAObject strict = Parsed(raw, 0, &rc);
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(0u, strict.GetNPAID());
    EXPECT_EQ(0u, strict.GetNPADataSize());

    // The lenient parse takes the unknown identifier as a single byte, so the two bytes after it
    // are data.
    NPAObject lenient = Parsed(raw, 1, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0x77u, lenient.GetNPAID());
    EXPECT_EQ(2u, lenient.GetNPADataSize());

    NPAObject noTable;
    noTable.SetNPARawData(raw.data(), static_cast<unsigned>(raw.size()));
    // Without a table even a lenient parse fails, with 4 rather than the -1 of an unknown
    // identifier.
    EXPECT_EQ(4, noTable.ParseNPARawData(1));
}

TEST_F(NPAObjectTest, ShortRawBytesAreNeverReadPastTheirEnd)
{
    // Every prefix of a packet whose identifier needs 4 bytes.
    const Bytes full{0xA5, 0x00, 0x05, 0x50, 0xE0, 0x82, 0x02, 0x03};
    for (size_t n = 0; n <= full.size(); ++n) {
        for (unsigned allow = 0; allow <= 1; ++allow) {
            int rc = 0;
            NPAObject p = Parsed(Bytes(full.begin(), full.begin() + n), allow, &rc);
            // Under 5 bytes not even one identifier byte follows the four leading bytes, so both
            // modes fail. Prefixes of 5 to 7 bytes are held only to the bound below.
            if (n < 5) {
                EXPECT_EQ(-1, rc) << n;
            }
            if (n == full.size()) {
                EXPECT_EQ(0, rc);
                EXPECT_EQ(0xE0820203u, p.GetNPAID());
            }
            EXPECT_LE(p.GetNPADataSize(), n);
        }
    }
}

TEST_F(NPAObjectTest, RawDataCopyChecksTheTargetSize)
{
    NPAObject p;
    p.SetNPAID(0x500);
    p.SetNPAFlag(0x50);
    const unsigned char data[] = {0, 0, 0};
    p.SetNPAData(data, 3);
    ASSERT_EQ(0, p.UpdateNPARawData());
    unsigned char out[9];
    // The raw size is 4 leading bytes + 2 identifier bytes + 3 data = 9, so a size of 8 is refused
    // with 3.
    unsigned size = 8;
    EXPECT_EQ(3, p.GetNPARawData(out, &size));
    EXPECT_EQ(3, p.GetNPARawData(nullptr, &size));
    size = 9;
    EXPECT_EQ(0, p.GetNPARawData(out, &size));
    EXPECT_EQ(9u, size);
}

TEST_F(NPAObjectTest, AppendsContinuationData)
{
    int rc = 0;
    // The identifier takes 4 bytes, which leaves 0x01 as the one data byte.
    NPAObject first = Parsed({0xA5, 0x00, 0x06, 0x70, 0xE0, 0x81, 0x00, 0xFF, 0x01}, 0, &rc);
    ASSERT_EQ(0, rc);
    NPAObject next;
    next.SetNPAIDList(&table);
    // The continuation gets only raw bytes and the table and is not parsed here; its last two
    // bytes are what gets appended.
    const Bytes cont{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x02, 0x03};
    next.SetNPARawData(cont.data(), static_cast<unsigned>(cont.size()));
    EXPECT_EQ(0, first.AppendContinuationNPA(&next));
    ASSERT_EQ(3u, first.GetNPADataSize());
    const unsigned char* d = first.GetNPADataPtr();
    EXPECT_EQ((Bytes{0x01, 0x02, 0x03}), Bytes(d, d + 3));
}

TEST(NPAIdTableTest, TableHoldsTheIdentifiersByIndex)
{
    std::map<int, int> table;
    NPAFillIdTable(table);
    // The size is checked before the lookups below, because std::map's operator[] inserts a zero
    // entry for a missing key.
    EXPECT_EQ(27u, table.size());
    EXPECT_EQ(0x304u, static_cast<unsigned>(table[NPA_IDX_TEST_CONNECTION]));
    EXPECT_EQ(0xE0810005u, static_cast<unsigned>(table[NPA_IDX_COCO_DATA]));
    EXPECT_EQ(0xFF800000u, NPAIdentifier(NPA_IDX_ALERT_FF800000));
    EXPECT_EQ(NPA_IDX_JOB_PARAMETERS, NPAIndexOf(0xE0810023));
    // Unknown identifiers map to index 0, and an index past the table maps to identifier 0, so 0
    // is the not-found value both ways.
    EXPECT_EQ(0, NPAIndexOf(0x12345));
    EXPECT_EQ(0u, NPAIdentifier(28));
}

} // namespace
