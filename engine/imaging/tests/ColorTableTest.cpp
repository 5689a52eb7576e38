// The colour table readers: round trips with the generator's files, the
// selection rules of both formats, and clean failure on truncated and
// corrupt files.
#include <gtest/gtest.h>
#include <string.h>

#include "ColorTableLUT.h"
#include "ImagingTestSupport.h"

namespace {

using ColorTableWriter::Bin;

// Reads the bin for the given settings; the letter through GetInfo('H').
struct Fetched {
    unsigned char* bin = nullptr;
    unsigned char letter = 0;
};

void SetPage(ReadLUT& lut, int descriptor, int set, int media, int quality, int paper = 1, int duplex = 1,
             int smartCopy = 2) {
    lut.SetReadLUTProperties(tagBinaryCMYKDescriptor(descriptor), tagColorCartridgeSetType(set),
                             tagDOZMediaType(media), CP_NATURAL, PI_PHOTO, tagDOZOutputPrintQualityType(quality),
                             tagDOZPaperCharacteristicsType(paper), tagDOZDuplexType(duplex),
                             tagSmartCopyType(smartCopy));
}

}  // namespace

class ColorTables : public ImagingTest {};

TEST_F(ColorTables, GeneratedFormat3FileRoundTripsEveryCartridgeSet) {
    const std::string base = WriteTable("vexaclr1", ColorTableWriter::BuildStandardLut3());
    ReadLUT lut;
    std::string name = base + ".LuT";  // the extension is cut off in any case
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    EXPECT_EQ(lut.GetLUTType(), '3');
    EXPECT_EQ(lut.GetNumberOfDimensions(), 5);
    EXPECT_EQ(lut.GetDimensionType(0), 'D');
    EXPECT_EQ(lut.GetValidValues(1, 3), 'd');

    const struct {
        char set;
        unsigned char letter;
    } sets[] = {{'A', 'A'}, {'B', 'X'}, {'D', 'Y'}, {'F', 'T'}, {'G', 'U'}, {'H', 'V'}, {'I', 'W'}, {'c', 'V'}};
    for (const auto& s : sets) {
        for (tagDOZColorPreferenceType preference : {CP_NATURAL, CP_VIVID}) {
            SetPage(lut, 0, s.set, 3, 2);
            unsigned char* bin = lut.GetBin(PI_GRAPHIC, preference);
            ASSERT_NE(bin, nullptr) << s.set;
            unsigned char letter = 0;
            EXPECT_TRUE(lut.GetInfo('H', &letter));
            EXPECT_EQ(letter, s.letter) << s.set;
            // (Media 3 at quality 2: the photo set reads its table without black.)
            const Bytes expect = ColorTableWriter::MakeTable(s.letter, preference == CP_VIVID, s.set != 'I');
            unsigned long offset, stored, decoded;
            lut.GetInfo(&offset, &stored, &decoded);
            ASSERT_EQ(decoded, expect.size()) << s.set;
            EXPECT_EQ(memcmp(bin, expect.data(), expect.size()), 0) << s.set;
            EXPECT_TRUE(lut.DeleteBin(bin));
        }
    }
    // Media 10 and settings outside the lists give no bin; so does '*'.
    SetPage(lut, 0, 'G', 10, 2);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);
    SetPage(lut, 0, 'G', 3, 5);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);
    SetPage(lut, 0, '*', 3, 2);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);
    EXPECT_EQ(lut.GetBin(PI_NOT_SET, CP_NATURAL), nullptr);
    EXPECT_TRUE(lut.DeleteLUTHeader());
}

// The five-ink modes (the photo set on glossy media at qualities 2 to 4)
// never print black: their tables put neutrals into the colour inks and
// nothing into black. Every other photo-set bin keeps black for neutrals.
TEST_F(ColorTables, FiveInkBinsPutNeutralsIntoTheColourInks) {
    const std::string base = WriteTable("vexaclr1", ColorTableWriter::BuildStandardLut3());
    ReadLUT lut;
    std::string name = base + ".lut";
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    const struct {
        int media, quality;
        bool black;
    } cases[] = {{3, 2, false}, {3, 3, false}, {3, 4, false}, {3, 1, true}, {1, 2, true}, {2, 4, true}};
    const size_t grey = 289 * 8 + 17 * 8 + 8;   // a middle grey node
    for (const auto& c : cases) {
        SetPage(lut, 0, 'I', c.media, c.quality);
        unsigned char* bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
        ASSERT_NE(bin, nullptr) << c.media << " " << c.quality;
        uint64_t black = 0;
        for (size_t i = 0; i < CT_PLANE_SIZE; ++i) black += bin[3 * CT_PLANE_SIZE + i];
        EXPECT_EQ(c.black, black != 0) << c.media << " " << c.quality;
        // The grey node gets ink either way: black, or the colours.
        const unsigned colours = bin[2 * CT_PLANE_SIZE + grey] + bin[4 * CT_PLANE_SIZE + grey];
        EXPECT_GT(c.black ? bin[3 * CT_PLANE_SIZE + grey] : colours, 100u) << c.media << " " << c.quality;
        EXPECT_TRUE(lut.DeleteBin(bin));
    }
    EXPECT_TRUE(lut.DeleteLUTHeader());
}

TEST_F(ColorTables, Format3SelectsByEveryDimensionType) {
    // Dimensions of the duplex, SmartCopy and an unknown type 'Z': the
    // settings cannot name 'Z', but ReadBin by types and letters can.
    const Bytes a(256, 1), b(256, 2), c(256, 3);
    std::vector<Bin> bins = {MakeBin('A', a, true), MakeBin('A', b, true), MakeBin('A', c, true)};
    const Bytes withZ = ColorTableWriter::BuildLut3({{'R', "SD"}, {'Q', "LS"}, {'Z', "x"}}, bins,
                                                    [](const unsigned char* l) { return l[0] == 'D' ? (l[1] == 'S' ? 2 : 1) : 0; });
    ReadLUT lut;
    std::string name = WriteTable("z", withZ);
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    SetPage(lut, 0, 'G', 1, 1, 1, 2, 1);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);
    unsigned char types[3] = {'Z', 'Q', 'R'}, letters[3] = {'x', 'S', 'D'};
    unsigned char* bin = lut.GetBin(types, letters, 3);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin[0], 3);
    lut.DeleteBin(bin);
    letters[0] = 'y';  // not a valid value
    EXPECT_EQ(lut.GetBin(types, letters, 3), nullptr);
    EXPECT_EQ(lut.GetBin(types, letters, 2), nullptr);  // no letter for 'Z'

    const Bytes noZ = ColorTableWriter::BuildLut3({{'R', "SD"}, {'Q', "LS"}}, bins,
                                                  [](const unsigned char* l) { return l[0] == 'D' ? (l[1] == 'S' ? 2 : 1) : 0; });
    name = WriteTable("rq", noZ);
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    const struct {
        int duplex, smartCopy;
        unsigned char value;
    } cases[] = {{1, 2, 1}, {2, 2, 2}, {3, 1, 3}, {3, 0, 2}};
    for (const auto& c : cases) {
        SetPage(lut, 0, 'G', 1, 1, 1, c.duplex, c.smartCopy);
        bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
        ASSERT_NE(bin, nullptr);
        EXPECT_EQ(bin[0], c.value) << c.duplex << "/" << c.smartCopy;
        lut.DeleteBin(bin);
    }
}

TEST_F(ColorTables, Format3RawBinsOnlyOfTheAcceptedSizes) {
    std::vector<Bin> bins = {MakeBin('U', Bytes(51, 9), true), MakeBin('T', Bytes(4913, 9), true)};
    const Bytes file = TwoByTwoTable(bins);
    ReadLUT lut;
    std::string name = WriteTable("raw", file);
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    unsigned char* bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin[50], 9);
    lut.DeleteBin(bin);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_VIVID), nullptr);   // raw 4913: no bin
    EXPECT_EQ(lut.GetBin(PI_GRAPHIC, CP_VIVID), nullptr); // missing bin
    unsigned char letter = 0x55;
    EXPECT_FALSE(lut.GetInfo('Q', &letter));
    EXPECT_EQ(letter, 0x55);
}

TEST_F(ColorTables, Format2RoundTripAndSelection) {
    const std::string base = WriteTable("clr2", ColorTableWriter::BuildStandardLut2());
    ReadLUT lut;
    std::string name = base + ".lut";
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    EXPECT_EQ(lut.GetLUTType(), '2');
    unsigned char letter = 7;
    EXPECT_FALSE(lut.GetInfo('H', &letter));  // no bin read yet
    EXPECT_EQ(letter, 0);

    const struct {
        int descriptor, paper;
        unsigned char letter;
    } cases[] = {{5, 1, 'A'}, {6, 1, 'X'}, {7, 3, 'X'}, {7, 1, 'X'}, {104, 1, 'Y'}};
    for (const auto& c : cases) {
        SetPage(lut, c.descriptor, '*', 3, 4, c.paper);
        unsigned char* bin = lut.GetBin(PI_PHOTO, CP_VIVID);
        ASSERT_NE(bin, nullptr) << c.descriptor;
        EXPECT_TRUE(lut.GetInfo('H', &letter));
        EXPECT_EQ(letter, c.letter);
        const Bytes expect = ColorTableWriter::MakeTable(c.letter, true);
        EXPECT_EQ(memcmp(bin, expect.data(), expect.size()), 0) << c.descriptor;
        lut.DeleteBin(bin);
    }
    SetPage(lut, 99, '*', 3, 4);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_VIVID), nullptr);
    SetPage(lut, 5, '*', 10, 4);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_VIVID), nullptr);

    // By indexes and by letters; an index equal to its size gives no bin.
    unsigned long indexes[5] = {3, 5, 1, 3, 1};
    unsigned char* bin = lut.GetBin(indexes);
    ASSERT_NE(bin, nullptr);
    lut.DeleteBin(bin);
    indexes[1] = 6;
    EXPECT_EQ(lut.GetBin(indexes), nullptr);
    unsigned char types[5] = {'D', 'B', 'F', 'A', 'C'}, letters[5] = {'B', 'e', 'V', '3', 'N'};
    bin = lut.GetBin(types, letters, 5);
    ASSERT_NE(bin, nullptr);
    lut.DeleteBin(bin);
    letters[1] = 'z';
    EXPECT_EQ(lut.GetBin(types, letters, 5), nullptr);
    EXPECT_EQ(lut.GetBin(static_cast<unsigned long>(0)), nullptr);
}

TEST_F(ColorTables, Format2StoredLengthRules) {
    // Kind 0 stored raw (256 = 256) is returned as read; a 7-plane bin
    // stored at its full length gives no bin; a header of 4 dimensions gives
    // none at all.
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<unsigned char>(i);
    const std::vector<Bytes> stored = {ramp, Bytes(34391, 1)};
    const Bytes file = ColorTableWriter::BuildLut2(stored, [](const unsigned* i) { return i[0] == 0 ? 0 : 1; });
    ReadLUT lut;
    std::string name = WriteTable("rules", file);
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    SetPage(lut, 5, '*', 1, 1);
    unsigned char* bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(memcmp(bin, ramp.data(), 256), 0);
    lut.DeleteBin(bin);
    SetPage(lut, 6, '*', 1, 1);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);

    Bytes four = file;
    four[4] = 4;
    name = WriteTable("four", four);
    ASSERT_TRUE(lut.OpenLUT(&name[0]));
    ASSERT_TRUE(lut.ReadLUTHeader());
    SetPage(lut, 5, '*', 1, 1);
    EXPECT_EQ(lut.GetBin(PI_PHOTO, CP_NATURAL), nullptr);
}

TEST_F(ColorTables, NamesAndMissingReaders) {
    ReadLUT lut;
    unsigned char letter = 0;
    EXPECT_EQ(lut.GetBin(), nullptr);
    EXPECT_FALSE(lut.ReadLUTHeader());
    EXPECT_FALSE(lut.GetInfo('H', &letter));
    EXPECT_FALSE(lut.OpenLUT(static_cast<unsigned long>(1)));
    std::string longName(200, 'a');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lut.OpenLUT(&longName[0]));
    std::string lux = Path("clr.LUX");
    EXPECT_FALSE(lut.OpenLUT(&lux[0]));  // looked up as clr.LUX(.lut), not clr
    testing::internal::GetCapturedStderr();
    WriteTable("clr.LUX", ColorTableWriter::BuildStandardLut3());
    EXPECT_TRUE(lut.OpenLUT(&lux[0]));

    unsigned long offsets[9];
    unsigned char planes = 0;
    EXPECT_TRUE(lut.GetInfo('W', offsets, &planes));
    EXPECT_EQ(planes, 6);
    EXPECT_EQ(offsets[5], 5u * 4913);
    EXPECT_TRUE(lut.GetInfo('c', offsets, &planes));
    EXPECT_EQ(offsets[1], 729u);
    EXPECT_FALSE(lut.GetInfo('B', offsets, &planes));
}

TEST_F(ColorTables, TruncatedAndCorruptFilesFailCleanly) {
    // Every cut of the files, and bytes flipped all over them, give no header
    // or no bin, never a crash or a read past a buffer (checked under ASan).
    const Bytes formats[2] = {ColorTableWriter::BuildStandardLut3(), ColorTableWriter::BuildStandardLut2()};
    for (int f = 0; f < 2; ++f) {
        const Bytes& whole = formats[f];
        std::vector<size_t> cuts = {0, 1, 3, 4, 20, 43, 44, 60, 200, 1000, 3000, 11000, 12000, 20000};
        for (size_t step = whole.size() / 7; step && cuts.back() < whole.size(); ) cuts.push_back(cuts.back() + step);
        for (size_t cut : cuts) {
            if (cut >= whole.size()) continue;
            const std::string name = WriteTable("cut", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
            ReadLUT lut;
            std::string n = name;
            testing::internal::CaptureStderr();
            if (lut.OpenLUT(&n[0]) && lut.ReadLUTHeader()) {
                SetPage(lut, f == 0 ? 0 : 104, 'D', 1, 1);
                unsigned char* bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
                lut.DeleteBin(bin);
                lut.DeleteLUTHeader();
            }
            testing::internal::GetCapturedStderr();
        }
        unsigned seed = 7;
        for (int trial = 0; trial < 60; ++trial) {
            Bytes bad = whole;
            for (int k = 0; k < 8; ++k) {
                seed = seed * 1103515245u + 12345u;
                // Half the flips land in the headers, where they do most harm.
                const size_t at = (k % 2 ? (seed >> 8) % 12000 : (seed >> 8) % bad.size());
                bad[at] ^= static_cast<unsigned char>(1 + (seed >> 24) % 255);
            }
            const std::string name = WriteTable("bad", bad);
            ReadLUT lut;
            std::string n = name;
            if (!lut.OpenLUT(&n[0]) || !lut.ReadLUTHeader()) continue;
            for (int set : {'A', 'D', 'G', 'I'}) {
                SetPage(lut, f == 0 ? 0 : 104, set, 1 + trial % 6, 1 + trial % 4);
                unsigned char* bin = lut.GetBin(trial % 2 ? PI_PHOTO : PI_GRAPHIC, CP_NATURAL);
                unsigned char letter = 0;
                lut.GetInfo('H', &letter);
                lut.DeleteBin(bin);
            }
        }
    }
    // A bin whose letter promises more planes than it holds is read, but the
    // size it reports tells the truth (the input rasters refuse it).
    const Bytes file = TwoByTwoTable({MakeBin('Y', Bytes(256, 0), true)});
    ReadLUT lut;
    std::string name = WriteTable("liar", file);
    ASSERT_TRUE(lut.OpenLUT(&name[0]) && lut.ReadLUTHeader());
    unsigned char* bin = lut.GetBin(PI_PHOTO, CP_NATURAL);
    ASSERT_NE(bin, nullptr);
    unsigned long offset, stored, decoded;
    lut.GetInfo(&offset, &stored, &decoded);
    EXPECT_EQ(decoded, 256u);
    lut.DeleteBin(bin);
}

#include "VexaPaths.h"

#include <unistd.h>

// The table the build stages where the engine looks for it (the base name
// without extension): every cartridge set of the colour element has its bins.
TEST(StagedColorTable, HoldsABinForEveryCartridgeSet) {
    if (access(VEXA_PATH_COLOR_TABLES ".lut", R_OK) != 0) GTEST_SKIP() << "the colour table is not staged";
    ReadLUT lut;
    char name[] = VEXA_PATH_COLOR_TABLES;
    ASSERT_TRUE(lut.OpenLUT(name));
    ASSERT_TRUE(lut.ReadLUTHeader());
    for (char set : std::string("ABCDFGHIbc")) {
        for (int media = 1; media <= 18; ++media) {
            if (media == 10) continue;
            for (int quality = 1; quality <= 4; ++quality) {
                SetPage(lut, 0, set, media, quality);
                unsigned char* bin = lut.GetBin(quality % 2 ? PI_PHOTO : PI_GRAPHIC, media % 2 ? CP_VIVID : CP_NATURAL);
                ASSERT_NE(bin, nullptr) << set << " media " << media << " quality " << quality;
                lut.DeleteBin(bin);
            }
        }
    }
}
