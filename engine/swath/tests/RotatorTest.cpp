// The rotators: bit gathers from eight rows into nozzle columns, by rows of
// cases.
#include <gtest/gtest.h>

#include <vector>

#include "Rotator.h"

namespace {

// Each case fills all eight rows, every row with its own single byte repeated. It gives the bit
// count to gather, whether the rotator should report any set bit, and the expected output bytes.
struct RotateCase {
    const char* name;
    bool fourDot;                         // Rotator4aa
    std::vector<unsigned char> rowBytes;  // one byte per row (8), repeated for each step
    unsigned long count;
    int nonzero;
    std::vector<unsigned char> out;       // expected output bytes (stride 1)
};

class RotatorCases : public testing::TestWithParam<RotateCase> {};

TEST_P(RotatorCases, GathersBitsMostSignificantRowFirst) {
    const RotateCase& c = GetParam();
    // Each row is four bytes long, so a count of 9 (two steps) still reads inside the rows.
    std::vector<std::vector<unsigned char>> rows(8, std::vector<unsigned char>(4, 0));
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 4; ++b) rows[j][b] = c.rowBytes[j];
    unsigned char* pointers[8];
    for (int j = 0; j < 8; ++j) pointers[j] = rows[j].data();
    // The output is prefilled with 0xEE. The byte just after the expected output must keep that
    // value, which shows the rotator stopped after its steps.
    std::vector<unsigned char> out(40, 0xEE);
    Rotator8 r8;
    Rotator4aa r4;
    Rotator& rotator = c.fourDot ? static_cast<Rotator&>(r4) : static_cast<Rotator&>(r8);
    // The arguments are the eight row pointers, 0, the output, 0, a stride of 1 and the count.
    EXPECT_EQ(rotator.Rotate(pointers, 0, out.data(), 0, 1, c.count) != 0, c.nonzero != 0);
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(out[i], c.out[i]) << c.name << " byte " << i;
    EXPECT_EQ(out[c.out.size()], 0xEE) << c.name << ": wrote past its steps";
}

const std::vector<unsigned char> kRow0FF = {0xFF, 0, 0, 0, 0, 0, 0, 0};

// Output byte k gathers bit 7 - k of every row, with row 0 in the top bit. So 0x80 in all rows
// gives 0xFF in byte 0, and 0xFF in row 0 gives 0x80 in every byte. Rotator4aa takes only bits 7,
// 5, 3 and 1: 0xAA gives four 0xFF bytes and 0x55 gives zeros. A count past a step rounds up to a
// whole step: 9 becomes 16 outputs, and 5 on Rotator4aa becomes 8.
INSTANTIATE_TEST_SUITE_P(
    Rows, RotatorCases,
    testing::Values(
        RotateCase{"row0 FF", false, kRow0FF, 8, 1, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
        RotateCase{"all rows 80", false, std::vector<unsigned char>(8, 0x80), 8, 1, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
        RotateCase{"row7 01", false, {0, 0, 0, 0, 0, 0, 0, 0x01}, 8, 1, {0, 0, 0, 0, 0, 0, 0, 0x01}},
        RotateCase{"4aa all 55", true, std::vector<unsigned char>(8, 0x55), 4, 1, {0, 0, 0, 0}},
        RotateCase{"4aa all AA", true, std::vector<unsigned char>(8, 0xAA), 4, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
        RotateCase{"count 9 takes two steps", false, std::vector<unsigned char>(8, 0x01), 9, 1,
                   {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
        RotateCase{"4aa count 5 takes two steps", true, std::vector<unsigned char>(8, 0x02), 5, 1,
                   {0, 0, 0, 0xFF, 0, 0, 0, 0xFF}},
        RotateCase{"count 0 writes nothing", false, kRow0FF, 0, 0, {}},
        RotateCase{"zero rows", false, std::vector<unsigned char>(8, 0), 8, 0, {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<RotateCase>& info) { return std::to_string(info.index); });

// The fourth argument selects byte 2 of each row, and a stride of 2 places the eight outputs at
// out[0], out[2] and so on up to out[14]. Only row 0 has a set bit, its bit 7, so only out[0] is
// nonzero.
TEST(Rotator, StrideAndOffsetPlaceOutputs) {
    std::vector<unsigned char> line(3, 0);
    line[2] = 0x80;  // only byte 2 of row 0 is read (offset 2)
    std::vector<unsigned char> zero(3, 0);
    unsigned char* rows[8] = {line.data(), zero.data(), zero.data(), zero.data(),
                              zero.data(), zero.data(), zero.data(), zero.data()};
    std::vector<unsigned char> out(16, 0);
    Rotator8 r;
    EXPECT_NE(r.Rotate(rows, 0, out.data(), 2, 2, 8), 0);
    EXPECT_EQ(out[0], 0x80);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(out[i], 0) << i;
}

}  // namespace
