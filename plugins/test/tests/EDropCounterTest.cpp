// EDropCounter alone: drops of rasters and swaths, reported counts and the
// comparisons, read back from the saved results file.
#include <gtest/gtest.h>

#include "EDropCounter.h"
#include "ElementHarness.h"
#include "TestElementsFixture.h"

namespace {

// Owns a temporary directory, the results file path inside it, and a harnessed EDropCounter told
// through "Output" to write there. dir is declared before path and path before h, because each
// initializer uses the member before it.
struct Counter {
    TempDir dir;
    std::string path;
    ElementHarness h;
    Counter() : path(dir / "drops.drp"), h(new XAVO::EDropCounter) {
        h.Element().SetProperty("Output", path.c_str());
    }
    XAVO::EDropCounter& Element() { return h.ElementAs<XAVO::EDropCounter>(); }
    // Start of document and of a page with this description.
    void Start(uint32_t planes, uint32_t descriptor, uint32_t fileType) {
        QStartDoc doc;
        h.Push(&doc);
        StartPage(planes, descriptor, fileType);
    }
    void StartPage(uint32_t planes, uint32_t descriptor, uint32_t fileType) {
        QStartPage page;
        // The page description goes into m_DescriptorProperties, not into the page's own
        // properties.
        page.m_DescriptorProperties.SetProperty("NumberOfPlanes", planes);
        page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", descriptor);
        page.m_DescriptorProperties.SetProperty("FileType", fileType);
        h.Push(&page);
    }
    // Ends the page and then the document. The tests read the results file only after this call.
    void End() {
        QEndPage page;
        QEndDoc doc;
        h.Push(&page);
        h.Push(&doc);
    }
    // 0xDEAD is both the initial value and the default, so a missing key reads as 0xDEAD and
    // cannot be mistaken for a count of 0.
    unsigned Result(const char* key, const char* section) {
        XAVO::PROPERTIES results;
        results.ReadConfig(path.c_str(), section);
        unsigned value = 0xDEAD;
        results.GetProperty(key, &value, 0xDEAD, section);
        return value;
    }
    std::string Text(const char* key) {
        XAVO::PROPERTIES results;
        results.ReadConfig(path.c_str(), "Results");
        char text[64];
        // "<absent>" marks a key missing from "Results", as distinct from an empty value.
        if (!results.GetProperty(key, text, sizeof text, "", "Results")) return "<absent>";
        return text;
    }
};

// A binary raster line of planes x length bytes; plane k holds `bits[k]` set
// bits (in its first bytes).
struct BinaryLine {
    QCMYKBinaryRaster raster;
    std::vector<unsigned char> data;
    // Plane k gets bits[k] low bits, up to eight per byte. For example, 11 bits over 4 bytes give
    // 0xFF, then 0x07. Bits beyond 8 * length are lost, and planes without an entry stay zero.
    BinaryLine(size_t planes, size_t length, const std::vector<int>& bits) : data(planes * length, 0) {
        for (size_t k = 0; k < bits.size() && k < planes; ++k) {
            int left = bits[k];
            for (size_t i = 0; left > 0 && i < length; ++i) {
                const int now = left >= 8 ? 8 : left;
                data[k * length + i] = static_cast<unsigned char>((1u << now) - 1);
                left -= now;
            }
        }
        // The line is planes * length bytes. The element is expected to split it by the page's
        // "NumberOfPlanes".
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
        raster.m_pbRasterData = data.data();
    }
    ~BinaryLine() { raster.m_pbRasterData = nullptr; }
};

struct Swath {
    QSwath swath;
    std::vector<unsigned char> data;
    Swath(tagDOZCartridgeType head, size_t size, unsigned char fill) : data(size, fill) {
        swath.m_ePrintHead = head;
        swath.m_pbSwathStart = data.data();
        swath.m_b4SwathByteSize = static_cast<uint32_t>(size);
    }
    ~Swath() { swath.m_pbSwathStart = nullptr; }
};

// Swaths pushed before this message are expected to go uncounted.
void SwathSize(ElementHarness& h, unsigned size) {
    QSwathSize message;
    message.SetProperty("SwathByteSize", size);
    h.Push(&message);
}

}  // namespace

TEST(EDropCounter, DropsAreSetBits) {
    EXPECT_EQ(XAVO::g_abDropCountTable[0xFF], 8);
    EXPECT_EQ(XAVO::g_abDropCountTable[0x81], 2);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(XAVO::g_abDropCountTable[i], __builtin_popcount(i)) << i;
    const unsigned char bytes[] = {0xFF, 0x81, 0x00};
    // 8 + 2 + 0 = 10 set bits.
    EXPECT_EQ(XAVO::CountDrops(bytes, 3), 10u);
}

// Each line is pushed twice, so every expected count is doubled. For type 20, the big cyan count
// of 3 is planes 0 and 1 (1 + 2) and big magenta 7 is 3 + 4, while type 21 counts nothing.
TEST(EDropCounter, RasterPlanesGoToTheirInksByFileType) {
    // File type, descriptor, bits per plane, expected counts in the order big
    // C, small C, big M, small M, big Y, small Y, K, photo C, photo M.
    const struct {
        uint32_t fileType, descriptor;
        std::vector<int> bits;
        std::vector<unsigned> counts;
    } rows[] = {
        {10, 2, {5}, {0, 0, 0, 0, 0, 0, 5, 0, 0}},
        {12, 7, {1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4, 0, 0}},
        {15, 9, {1, 2, 3, 4, 5, 6}, {1, 0, 2, 0, 3, 0, 6, 4, 5}},
        {17, 12, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 0, 0}},
        {20, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 0, 7, 0, 11, 0, 9, 7, 8}},
        {21, 40, {1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Print mode 109: photo and black planes of type 23 are counted over
        // two plane lengths from planes 6, 8 and 10.
        {23, 109, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 11 + 12, 7 + 8, 9 + 10}},
    };
    const char* const keys[] = {"Big Cyan Drop Count",   "Small Cyan Drop Count",    "Big Magenta Drop Count",
                                "Small Magenta Drop Count", "Big Yellow Drop Count",  "Small Yellow Drop Count",
                                "Black Drop Count",      "Photo Cyan Drop Count",    "Photo Magenta Drop Count"};
    for (const auto& row : rows) {
        Counter c;
        // Type 23 always gets twelve planes, as its counting needs planes up to 11.
        const size_t planes = row.fileType == 23 ? 12 : row.bits.size();
        c.Start(static_cast<uint32_t>(planes), row.descriptor, row.fileType);
        BinaryLine line(planes, 4, row.bits);
        EXPECT_EQ(c.h.Push(&line.raster), 1);
        EXPECT_EQ(c.h.Push(&line.raster), 1);
        c.End();
        EXPECT_EQ(c.Result("Rasters in Image", "Image Information"), 2u) << row.fileType;
        EXPECT_EQ(c.Result("FileType", "Image Information"), row.fileType);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(c.Result(keys[i], "Image Information"), 2 * row.counts[i])
                                        << "file type " << row.fileType << ", " << keys[i];
    }
}

TEST(EDropCounter, RastersThatDoNotDivideOrLackPlanesAreNotCounted) {
    Counter c;
    c.Start(3, 9, 11);
    // Four bytes do not divide into three planes, so the line is not counted.
    BinaryLine odd(1, 4, {8});  // 4 bytes into 3 planes
    c.h.Push(&odd.raster);
    c.End();
    EXPECT_EQ(c.Result("Rasters in Image", "Image Information"), 0u);

    Counter without;
    QStartDoc doc;
    QStartPage page;  // no "NumberOfPlanes"
    page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 9);
    without.h.Push(&doc);
    without.h.Push(&page);
    BinaryLine line(3, 4, {1, 1, 1});
    without.h.Push(&line.raster);
    without.End();
    EXPECT_EQ(without.Result("Rasters in Image", "Image Information"), 0u);
    // Nothing is counted, but all five messages (document, page, raster, page end, document end)
    // pass on.
    EXPECT_EQ(without.h.Output().types.size(), 5u);  // all passed on
}

TEST(EDropCounter, SwathRegionsAndReportedCounts) {
    Counter c;
    c.Start(6, 17, 16);
    // Ten bytes of 0xFF are 80 drops. Only the push after SwathSize counts, giving two swaths in
    // total with the colour swath.
    Swath black(CT_K, 10, 0xFF);
    black.swath.m_ab4DotCount[0] = 70;
    black.swath.m_ab4DotCount[1] = 1000;
    c.h.Push(&black.swath);  // before any swath size: not counted
    SwathSize(c.h, 10);
    // The reported black count is expected to be dot count 0 (70). Dot count 1 (1000) does not
    // appear in it.
    c.h.Push(&black.swath);

    // Colour swath of 3 regions, bytes per fire group 1, no overflow, nozzle
    // byte size 1: rows of 1 byte, regions [0,8), [8,16), [16, size - 1).
    Swath colour(CT_CMY, 24, 0x01);
    colour.swath.m_bBytesPerFireGroup = 1;
    colour.swath.m_b2SwathNozzelByteSize = 1;
    colour.swath.m_b2CyanFiregroupCount = 1;
    colour.swath.m_b2MagentaFiregroupCount = 1;
    colour.swath.m_b2YellowFiregroupCount = 1;
    colour.swath.m_b2MagentaStartPos = 2;  // starts 2 bytes into its region
    const uint32_t reported[6] = {10, 1, 20, 2, 30, 3};
    for (int i = 0; i < 6; ++i) colour.swath.m_ab4DotCount[i] = reported[i];
    c.h.Push(&colour.swath);
    c.End();

    EXPECT_EQ(c.Result("Total Swaths", "Print Information"), 2u);
    EXPECT_EQ(c.Result("Black Swath Drop Count", "Print Information"), 80u);
    EXPECT_EQ(c.Result("Reported Black Swath Drop Count", "Print Information"), 70u);
    EXPECT_EQ(c.Result("Cyan Swath Drop Count", "Print Information"), 8u);
    EXPECT_EQ(c.Result("Magenta Swath Drop Count", "Print Information"), 6u);
    EXPECT_EQ(c.Result("Yellow Swath Drop Count", "Print Information"), 7u);  // last byte left out
    // Descriptor 17, CMY swath: big drops only (rule B).
    EXPECT_EQ(c.Result("Reported Cyan Swath Drop Count", "Print Information"), 11u);
    EXPECT_EQ(c.Result("Reported Big Cyan Swath Drop Count", "Print Information"), 10u);
    EXPECT_EQ(c.Result("Reported Small Cyan Swath Drop Count", "Print Information"), 0u);
    EXPECT_EQ(c.Result("Reported Yellow Swath Drop Count", "Print Information"), 33u);
}

TEST(EDropCounter, ReportedRulesByDescriptorAndCartridge) {
    // Descriptor, cartridge, expected reported cyan, small cyan, photo cyan.
    const struct {
        uint32_t descriptor;
        tagDOZCartridgeType head;
        unsigned cyan, smallCyan, photoCyan;
    } rows[] = {
        {3, CT_CMY, 3, 2, 0},          {3, CT_CMY_PIGMENTED, 3, 2, 0}, {3, CT_Kcm, 3, 2, 0},
        {11, CT_CMY, 3, 2, 0},         {11, CT_CMY_PIGMENTED, 0, 0, 0}, {11, CT_Kcm, 0, 0, 1},
        {17, CT_CMY, 3, 0, 0},         {102, CT_CMY, 1, 0, 0},          {102, CT_Kcm, 0, 0, 1},
        {5, CT_CMY, 0, 0, 0},          {112, CT_CMY, 0, 0, 0},          {2, CT_Kcm, 0, 0, 0},
    };
    // Dot count 0 is 1 and dot count 1 is 2. Where cyan is 3 and small cyan 2, both counts went to
    // cyan and the second also to small cyan. Where photo cyan is 1, dot count 0 went there
    // instead.
    for (const auto& row : rows) {
        Counter c;
        c.Start(1, row.descriptor, 0);
        SwathSize(c.h, 4);
        Swath swath(row.head, 4, 0);
        swath.swath.m_ab4DotCount[0] = 1;
        swath.swath.m_ab4DotCount[1] = 2;
        c.h.Push(&swath.swath);
        c.End();
        EXPECT_EQ(c.Result("Reported Cyan Swath Drop Count", "Print Information"), row.cyan) << row.descriptor;
        EXPECT_EQ(c.Result("Reported Small Cyan Swath Drop Count", "Print Information"), row.smallCyan)
            << row.descriptor << " " << row.head;
        EXPECT_EQ(c.Result("Reported Photo Cyan Swath Drop Count", "Print Information"), row.photoCyan)
            << row.descriptor << " " << row.head;
    }
}

TEST(EDropCounter, Comparisons) {
    // Image 110 against swath 100: 10.00, fails at the default threshold 5.
    // Black: equal counts, -0.00. Reported 150 against 100 passes; 99 fails.
    const struct {
        unsigned swathCyan, imageCyan, reportedCyan;
        std::string imageText, reportedText;
        unsigned imageVerdict, reportedVerdict;
    } rows[] = {
        {100, 110, 150, "10.00", "50.00", 0, 1},
        {100, 100, 99, "-0.00", "1.00", 1, 0},
        {100, 96, 100, "-4.00", "0.00", 1, 1},
    };
    for (const auto& row : rows) {
        Counter c;
        c.Start(3, 9, 11);
        // Twenty bytes hold up to 160 bits, enough for the 110 set in the image's first plane.
        BinaryLine line(3, 20, {static_cast<int>(row.imageCyan), 0, 0});
        c.h.Push(&line.raster);
        SwathSize(c.h, 100);
        Swath swath(CT_CMY, 100, 0);
        swath.swath.m_bBytesPerFireGroup = 1;
        swath.swath.m_b2SwathNozzelByteSize = 4;  // cyan region [0, 32)
        swath.swath.m_b2CyanFiregroupCount = 1;
        // Sets exactly swathCyan bits. For 100: bytes 0 to 11 are full (96 bits) and byte 12 gets
        // its four low bits.
        for (unsigned i = 0; i < row.swathCyan / 8; ++i) swath.data[i] = 0xFF;
        for (unsigned i = 0; i < row.swathCyan % 8; ++i) swath.data[row.swathCyan / 8] |= 1u << i;
        swath.swath.m_ab4DotCount[0] = row.reportedCyan;
        c.h.Push(&swath.swath);
        c.End();
        EXPECT_EQ(c.Text("Image Vs Swath Perc Diff(CYAN)"), row.imageText);
        EXPECT_EQ(c.Text("Reported Vs Swath Perc Diff(CYAN)"), row.reportedText);
        // No magenta comparison is expected where both magenta counts are zero.
        EXPECT_EQ(c.Text("Image Vs Swath Perc Diff(MAGENTA)"), "<absent>");
        EXPECT_EQ(c.Result("Image Vs Swath", "Results"), row.imageVerdict);
        EXPECT_EQ(c.Result("Reported Vs Swath", "Results"), row.reportedVerdict);
    }
}

// Page one has two black swaths of 8 × 4 = 32 drops and page two has one. The black count keeps
// only the last page's 32, while reported sums all three, 96, and (96 - 32) / 32 gives 200.00.
TEST(EDropCounter, TwoEqualPagesReportTwiceTheLastPage) {
    Counter c;
    c.Start(1, 3, 0);
    SwathSize(c.h, 8);
    Swath black(CT_K, 8, 0x0F);
    black.swath.m_ab4DotCount[0] = 32;
    c.h.Push(&black.swath);
    c.h.Push(&black.swath);
    QEndPage end;
    c.h.Push(&end);
    c.StartPage(1, 3, 0);
    c.h.Push(&black.swath);
    c.End();
    EXPECT_EQ(c.Result("Black Swath Drop Count", "Print Information"), 32u);
    EXPECT_EQ(c.Result("Reported Black Swath Drop Count", "Print Information"), 96u);
    EXPECT_EQ(c.Text("Reported Vs Swath Perc Diff(Photo BLACK)"), "200.00");
    EXPECT_EQ(c.Result("Reported Vs Swath", "Results"), 0u);
}

TEST(EDropCounter, SwathCountingOffStillSavesTheFile) {
    Counter c;
    // With "Swath" set to "No", the reported keys and the verdict are expected to be missing, but
    // the file is still written.
    c.h.Element().SetProperty("Swath", "No");
    c.Start(1, 3, 0);
    SwathSize(c.h, 8);
    Swath black(CT_K, 8, 0xFF);
    c.h.Push(&black.swath);
    c.End();
    ASSERT_TRUE(FileExists(c.path));
    EXPECT_EQ(c.Result("Reported Black Swath Drop Count", "Print Information"), 0xDEADu);
    EXPECT_EQ(c.Text("Reported Vs Swath"), "<absent>");
    EXPECT_EQ(c.Text("Image Vs Swath Perc Diff(CYAN)"), "0");  // set by the start of document
}

// The element is driven without a harness. Each pad is linked to the sink pad of the same index,
// so a message arriving on sink pad 1 should leave through source pad 1, and the sink records 1
// then 0.
TEST(EDropCounter, TwoPathsAndBrokenPipes) {
    XAVO::EDropCounter element;
    ASSERT_EQ(element.Initialize(), 1);
    SinkElement sink(2);
    Link(element, 0, sink, 0);
    Link(element, 1, sink, 1);
    QEndPage end;
    EXPECT_EQ(element.DataArrived(&end, 1), 1);
    EXPECT_EQ(element.DataArrived(&end, 0), 1);
    EXPECT_EQ(sink.sinkIndexes, (std::vector<unsigned short>{1, 0}));
    // A null message yields 0 here, unlike ECombineDrops.
    EXPECT_EQ(element.DataArrived(nullptr, 0), 0);

    XAVO::EDropCounter unlinked;
    unlinked.Initialize();
    testing::internal::CaptureStderr();
    // Without links the push fails: DataArrived returns 0 and the source pad prints the
    // broken-pipe line.
    EXPECT_EQ(unlinked.DataArrived(&end, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SourcePad: No sink pad (broken pipe)\n");
}
