// Shingle masks and the shingle manager.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "EngineFactories.h"
#include "Shingle.h"

namespace {

// A case gives a shingler factory and the mask index to pass. It also gives the input span, the
// bytes expected after masking, the dots expected to be added, and the mask Shingle should return.
struct MaskCase {
    const char* name;
    Shingler* (*make)();
    unsigned short maskIndex;
    std::vector<unsigned char> in, out;
    unsigned long dots;
    unsigned char mask;
};

// This turns each shingler type into a plain function pointer, so the case table can hold it.
template <class T>
Shingler* New() { return new T(); }

// The dynamic type of a shingler (typeid of an expression that calls a
// function would make the call inside typeid).
const std::type_info& TypeOf(const Shingler& s) { return typeid(s); }

class ShingleCases : public testing::TestWithParam<MaskCase> {};

// The 0xFF sentinel after the span checks that the end pointer is exclusive. Starting the dot
// count at 100 shows that Shingle adds to the count instead of overwriting it.
TEST_P(ShingleCases, MasksTheSpanAndCountsWhatIsLeft) {
    const MaskCase& c = GetParam();
    std::unique_ptr<Shingler> s(c.make());
    std::vector<unsigned char> bytes = c.in;
    bytes.push_back(0xFF);  // beyond the span: untouched
    unsigned long dots = 100;
    EXPECT_EQ(s->Shingle(c.maskIndex, 0, 0, &dots, bytes.data(), bytes.data() + c.in.size()), c.mask) << c.name;
    bytes.pop_back();
    EXPECT_EQ(bytes, c.out) << c.name;
    EXPECT_EQ(dots, 100 + c.dots) << c.name;
}

// The dot count is the number of set bits left after masking. For example, Shingle50 at index 3
// leaves 0xAA in two bytes, which is 8 dots. Shingle12_2on2off at index 0 masks successive bytes
// with 0xC0, 0x00 and 0xC0 in turn, and returns 0x00. ShingleBase leaves the bytes alone, counts
// nothing and returns 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShingleCases,
    testing::Values(MaskCase{"Shingle50 index 3", &New<Shingle50>, 3, {0xFF, 0xFF}, {0xAA, 0xAA}, 8, 0xAA},
                    MaskCase{"Shingle25 index 6", &New<Shingle25>, 6, {0xFF}, {0x22}, 2, 0x22},
                    MaskCase{"Shingle100", &New<Shingle100>, 5, {0xFF, 0x01}, {0xFF, 0x01}, 9, 0xFF},
                    MaskCase{"Shingle16 index 7", &New<Shingle16>, 7, {0xFF}, {0x41}, 2, 0x41},
                    MaskCase{"Shingle33_1 index 2", &New<Shingle33_1>, 2, {0xFF}, {0xDB}, 6, 0xDB},
                    MaskCase{"Shingle12 index 9", &New<Shingle12>, 9, {0xFF}, {0x40}, 1, 0x40},
                    MaskCase{"Shingle50_2on2off", &New<Shingle50_2on2off>, 1, {0xFF}, {0x33}, 4, 0x33},
                    MaskCase{"Shingle25_2on2off", &New<Shingle25_2on2off>, 2, {0xFF}, {0x0C}, 2, 0x0C},
                    MaskCase{"Shingle12_2on2off index 0", &New<Shingle12_2on2off>, 0, {0xFF, 0xFF, 0xFF},
                             {0xC0, 0x00, 0xC0}, 4, 0x00},
                    MaskCase{"Shingle12_2on2off index 5", &New<Shingle12_2on2off>, 5, {0xFF, 0xFF},
                             {0x00, 0x30}, 2, 0x30},
                    MaskCase{"ShingleBase does nothing", &New<ShingleBase>, 0, {0xFF}, {0xFF}, 0, 0x00}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::to_string(info.index); });

TEST(ShingleInitialMask, FollowsEachClassRule) {
    Shingle25 s25;
    EXPECT_EQ(s25.GetInitialMask(6, 0, 7), 1);  // (3 + 2) mod 4
    Shingle50_2 s2;
    EXPECT_EQ(s2.GetInitialMask(2, 0, 0), 1);
    EXPECT_EQ(s2.GetInitialMask(1, 0, 1), 1);
    EXPECT_EQ(s2.GetInitialMask(0, 0, 0), 0);
    Shingle50_4 s4;
    EXPECT_EQ(s4.GetInitialMask(9, 0, 7), 1);  // (7 & 3) mod 2
    Shingle50AltStartPattern alt;
    EXPECT_EQ(alt.GetInitialMask(5, 0, 5), 0);
    Shingle100 s100;
    EXPECT_EQ(s100.GetInitialMask(5, 0, 5), 0);
    // Shingle100 allows a single pass.
    EXPECT_EQ(s100.GetMaxPasses(), 1);
}

// The pattern is inverted only when an odd counter arrives that differs from the last one seen.
// Repeating a counter or passing an even counter leaves it as it was.
TEST(Shingle50AltStartPattern, InvertsAtEachNewOddCounter) {
    Shingle50AltStartPattern s;
    auto maskFor = [&](unsigned short counter) {
        unsigned char b = 0xFF;
        unsigned long dots = 0;
        return s.Shingle(0, counter, 0, &dots, &b, &b + 1);
    };
    EXPECT_EQ(maskFor(1), 0x55);  // first time: inverted from AA
    EXPECT_EQ(maskFor(1), 0x55);  // the same counter again: no change
    EXPECT_EQ(maskFor(2), 0x55);  // even: no change
    EXPECT_EQ(maskFor(3), 0xAA);  // inverted back
}

// The mask comes from the set, row, column and line saved by SaveParameters. The first three
// arguments to Shingle are ignored: 7, 3, 3 and 0, 0, 0 give the same mask.
TEST(ShingleMaskSets, MaskComesFromSavedSetCounterAndLine) {
    Shingle12To48 s;
    s.InitializeColor(0);  // cyan
    unsigned char b[2] = {0xFF, 0xFF};
    unsigned long dots = 0;
    s.SaveParameters(1, 0, 0);
    EXPECT_EQ(s.Shingle(7, 3, 3, &dots, b, b + 2), 0x08);  // set 0's 10 rotated right once
    s.SaveParameters(1, 0, 1);                             // line 1 shares line 0's mask
    EXPECT_EQ(s.Shingle(0, 0, 0, &dots, b, b + 2), 0x08);
    s.SaveParameters(0, 1, 2);                             // row 1, column 1
    EXPECT_EQ(s.Shingle(0, 0, 0, &dots, b, b + 2), 0x40);
    s.InitializeColor(7);                                  // unknown colour: keeps cyan
    EXPECT_EQ(s.Shingle(0, 0, 0, &dots, b, b + 2), 0x40);

    Shingle24To48 m;
    m.InitializeColor(1);  // magenta set 0 = cyan set 1
    m.SaveParameters(0, 0, 0);
    unsigned char c = 0xFF;
    EXPECT_EQ(m.Shingle(0, 0, 0, &dots, &c, &c + 1), 0x88);
}

// Each 12-to-48 table is 4 sets of 16 rows by 8 columns, 128 bytes a set. Set s is set 0 rotated
// right by s bits. At s = 0 the left shift by 8 falls outside the byte after the cast, so the
// check reduces to v == base.
TEST(ShingleMaskSets, TablesKeepTheirShape) {
    // Every 12-to-48 row holds each bit once; set s is set 0 rotated right by s.
    const unsigned char* tables[3] = {CyanMaskSets_12To48, MagentaMaskSets_12To48, YellowMaskSets_12To48};
    for (const unsigned char* t : tables) {
        for (int set = 0; set < 4; ++set) {
            for (int row = 0; row < 16; ++row) {
                unsigned all = 0;
                for (int col = 0; col < 8; ++col) {
                    const unsigned char v = t[set * 128 + row * 8 + col];
                    const unsigned char base = t[row * 8 + col];
                    EXPECT_EQ(v, (unsigned char)((base >> set) | (base << (8 - set))));
                    all |= v;
                }
                EXPECT_EQ(all, 0xFFu);
            }
        }
    }
    // Each 24-to-48 set is 64 bytes, read as 16 rows of 4. The magenta table is the cyan table
    // with its two sets swapped.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(MagentaMaskSets_24To48[i], CyanMaskSets_24To48[64 + i]);
        EXPECT_EQ(MagentaMaskSets_24To48[64 + i], CyanMaskSets_24To48[i]);
    }
    EXPECT_EQ(YellowMaskSets_24To48[7 * 4 + 2], 0x22);  // row 7 of set 0: 44 44 22 44
}

struct ModeCase {
    unsigned char mode;
    const std::type_info* type;
};

// The listed modes map to specific classes. Any other mode tried here, such as 1, 3, 10, 23 or
// 200, gives Shingle100, and mode 0 gives no shingler. The caller owns the returned object;
// unique_ptr frees it.
TEST(ShingleManager, CreatesByModeNumber) {
    const ModeCase cases[] = {
        {2, &typeid(Shingle50)},         {4, &typeid(Shingle25)},          {8, &typeid(Shingle50_2)},
        {9, &typeid(Shingle50_3)},       {11, &typeid(Shingle12)},         {12, &typeid(Shingle50_2on2off)},
        {13, &typeid(Shingle25_2on2off)}, {14, &typeid(Shingle12_2on2off)}, {15, &typeid(Shingle50_4)},
        {16, &typeid(Shingle50_5)},      {17, &typeid(Shingle12To48)},     {19, &typeid(Shingle12To48)},
        {20, &typeid(Shingle24To48)},    {22, &typeid(Shingle24To48)},     {1, &typeid(Shingle100)},
        {3, &typeid(Shingle100)},        {10, &typeid(Shingle100)},        {23, &typeid(Shingle100)},
        {200, &typeid(Shingle100)},
    };
    for (const ModeCase& c : cases) {
        std::unique_ptr<Shingler> s(ShingleManager::CreateShingler(c.mode));
        ASSERT_NE(s, nullptr) << int(c.mode);
        EXPECT_EQ(TypeOf(*s), *c.type) << int(c.mode);
    }
    EXPECT_EQ(ShingleManager::CreateShingler(0), nullptr);
    // Mode 18 is the magenta table.
    std::unique_ptr<Shingler> magenta(ShingleManager::CreateShingler(18));
    unsigned char b = 0xFF;
    unsigned long dots = 0;
    magenta->SaveParameters(0, 0, 0);
    EXPECT_EQ(magenta->Shingle(0, 0, 0, &dots, &b, &b + 1), 0x01);
}

// SetShingler returns 1 on success. It refuses slots 0 and 2 in these checks. Alternative 5 is
// read back at index 1. Setting a table that already exists replaces it. An empty entry, like the
// second table at index 0 or bank 3, reads back as null.
TEST(ShingleManager, TablesBySlotBankAndAlternative) {
    ShingleManager m;
    EXPECT_EQ(m.SetShingler(0, 1, 0, 0), 0);
    EXPECT_EQ(m.GetShingler(0, 1, 0), nullptr);
    EXPECT_EQ(m.SetShingler(1, 2, 2, 0), 1);
    EXPECT_EQ(m.SetShingler(1, 2, 4, 5), 1);
    EXPECT_EQ(m.SetSecondShingler(1, 2, 11, 1), 1);
    EXPECT_EQ(TypeOf(*m.GetShingler(1, 2, 0)), typeid(Shingle50));
    EXPECT_EQ(TypeOf(*m.GetShingler(1, 2, 1)), typeid(Shingle25));
    EXPECT_EQ(m.GetShingler(1, 2, 2), m.GetShingler(1, 2, 0));  // any other index: the first table
    EXPECT_EQ(TypeOf(*m.GetSecondShingler(1, 2, 1)), typeid(Shingle12));
    EXPECT_EQ(m.GetSecondShingler(1, 2, 0), nullptr);
    EXPECT_EQ(m.SetShingler(1, 2, 9, 0), 1);  // replaced, the old one freed
    EXPECT_EQ(TypeOf(*m.GetShingler(1, 2, 0)), typeid(Shingle50_3));
    EXPECT_EQ(m.SetShingler(2, 0, 2, 0), 0);  // no such slot
    EXPECT_EQ(m.GetShingler(0, 3, 0), nullptr);
}

// Names are matched exactly, so "shingle50" fails. Shingle12 is not known by name. CreateObject
// and CreateElement know different names: ShingleManager is an object, and ESwathBuilder is an
// element.
TEST(SwathBuilderFactory, MakesTheSwathObjectsByName) {
    FACTORY::SwathBuilderFactory f;
    std::unique_ptr<Shingler> s(static_cast<Shingler*>(f.CreateObject((char*)"Shingle50AltStartPattern")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TypeOf(*s), typeid(Shingle50AltStartPattern));
    std::unique_ptr<ShingleManager> m(static_cast<ShingleManager*>(f.CreateObject((char*)"ShingleManager")));
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(f.CreateObject((char*)"Shingle12"), nullptr);  // made by mode number only
    EXPECT_EQ(f.CreateObject((char*)"shingle50"), nullptr);
    EXPECT_EQ(f.CreateElement((char*)"ShingleManager"), nullptr);
    std::unique_ptr<XAVO::EObject> e(f.CreateElement((char*)"ESwathBuilder"));
    EXPECT_NE(e, nullptr);
}

}  // namespace
