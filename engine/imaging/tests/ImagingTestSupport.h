// Helpers of the imaging tests: a private folder per test, colour table files
// written through the generator's writer, and small tables with known bins.
#ifndef VEXA_IMAGINGTESTSUPPORT_H
#define VEXA_IMAGINGTESTSUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ColorTableWriter.h"

typedef std::vector<unsigned char> Bytes;

class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "imaging-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        if (!m_dir.empty()) {
            const int rc = system(("rm -rf '" + m_dir + "'").c_str());
            (void)rc;
        }
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Writes bytes as <name>.lut; returns the base name (without ".lut").
    std::string WriteTable(const std::string& name, const Bytes& bytes) const {
        EXPECT_TRUE(ColorTableWriter::WriteFile(Path(name + ".lut"), bytes));
        return Path(name);
    }

    std::string m_dir;
};

// A format-3 table of two dimensions, intent 'C' (M, N) and preference 'F'
// (N, V), whose four bins are the given tables with their letters; bin index
// = intent * 2 + preference.
inline Bytes TwoByTwoTable(const std::vector<ColorTableWriter::Bin>& bins) {
    using namespace ColorTableWriter;
    return BuildLut3({{'C', "MN"}, {'F', "NV"}}, bins, [&](const unsigned char* letters) {
        const int index = (letters[0] == 'N' ? 2 : 0) + (letters[1] == 'V' ? 1 : 0);
        return index < static_cast<int>(bins.size()) ? index : -1;
    });
}

inline ColorTableWriter::Bin MakeBin(unsigned char letter, const Bytes& table, bool raw = false) {
    ColorTableWriter::Bin bin;
    bin.letter = letter;
    bin.table = table;
    bin.raw = raw;
    return bin;
}

// A 3-D table of `planes` planes: node (i, j, k) of plane p holds
// (40 p + 7 i + 3 j + 2 k) mod 256.
inline Bytes PatternTable(int planes) {
    Bytes table(static_cast<size_t>(planes) * 4913);
    for (size_t n = 0; n < table.size(); ++n) {
        const size_t p = n / 4913, node = n % 4913;
        table[n] = static_cast<unsigned char>(40 * p + 7 * (node / 289) + 3 * (node / 17 % 17) + 2 * (node % 17));
    }
    return table;
}

#endif  // VEXA_IMAGINGTESTSUPPORT_H
