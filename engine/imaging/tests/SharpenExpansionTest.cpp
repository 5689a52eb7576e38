// The sharpening and raster expansion elements alone in the harness.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <string>

#include "EImageSharpen.h"
#include "ERasterExpansionAlgorithm.h"
#include "ElementHarness.h"
#include "QObjects.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// One raster line as the element under test sent it on: its line number, start and end pixel
// offsets, pixel and byte counts, and its own copy of the bytes.
struct Seen {
    uint32_t y, start, end, pixels, bytes;
    Bytes data;
};

// Keeps only QRaster messages of type 5 or 6. It copies m_b4BytesPerRaster bytes because the
// pointer may lead to a buffer that is gone after Push returns, as SendLine's local vector is.
void Record(std::vector<Seen>& seen, XAVO::QObject* message) {
    QRaster* r = dynamic_cast<QRaster*>(message);
    if (!r || (message->GetType() != 5 && message->GetType() != 6)) return;
    seen.push_back({r->m_b4YStart, r->m_b4XStartOffsetPixel, r->m_b4XEndOffsetPixel, r->m_b4PixelsPerRaster,
                    r->m_b4BytesPerRaster, Bytes(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster)});
}

}  // namespace

// ---- Sharpening ---------------------------------------------------------------

class Sharpen : public ::testing::Test {
protected:
    // ENGINE_LIBRARY is loaded as a plugin with its last three characters cut off; the element
    // gets that framework before the harness wraps it, and every message the harness forwards
    // passes through Record.
    void SetUp() override {
        std::string engine = ENGINE_LIBRARY;
        ASSERT_TRUE(m_framework.AddPlugin(engine.substr(0, engine.size() - 3).c_str()));
        m_element = new EImageSharpen();
        m_element->SetFramework(&m_framework);
        m_harness.reset(new ElementHarness(m_element));
        m_harness->Output().inspector = [this](XAVO::QObject* m) { Record(m_seen, m); };
    }
    // Pushes a start page of width kWidth with the given level and format and returns what the
    // push returned; the tests expect 1.
    int StartPage(int level, int format = RF_RGBCONTONE_RGBRGB) {
        QStartPage page;
        page.SetProperty("ImageSharpeningLevel", level);
        page.SetProperty("PrintableWidth", kWidth);
        page.SetProperty("DOZRasterFormat", format);
        return m_harness->Push(&page);
    }
    // A line of kWidth RGB pixels; pixel x of line y is Pixel(x, y).
    int SendLine(uint32_t y) {
        // 3 bytes per pixel, so 96 bytes for kWidth = 32.
        Bytes data(3 * kWidth);
        for (unsigned x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) data[3 * x + c] = Pixel(x, y, c);
        QRGBContoneRaster line;
        line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
        line.m_b4YStart = y;
        line.m_b4PixelsPerRaster = kWidth;
        line.m_b4BytesPerRaster = 3 * kWidth;
        line.m_b4XStartOffsetPixel = 0;
        line.m_b4XEndOffsetPixel = kWidth;
        line.m_pbRasterData = data.data();
        return m_harness->Push(&line);
    }
    // A nonzero abort marks the page as aborted.
    int EndPage(unsigned abort = 0) {
        QEndPage end;
        end.SetProperty("AbortFlag", abort);
        return m_harness->Push(&end);
    }
    // A dark square on a mid-grey ground, with pure black and white bands.
    static unsigned char Pixel(unsigned x, uint32_t y, int c) {
        if (x < 2) return 0;
        if (x >= kWidth - 2) return 255;
        if (x >= 12 && x < 20 && y >= 6 && y < 14) return static_cast<unsigned char>(40 + 10 * c);
        return static_cast<unsigned char>(150 + 20 * c);
    }
    // The bytes SendLine sends for line y, which is what an untouched line must equal.
    Bytes Unchanged(uint32_t y) const {
        Bytes data(3 * kWidth);
        for (unsigned x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) data[3 * x + c] = Pixel(x, y, c);
        return data;
    }

    static const unsigned kWidth = 32;
    XAVO::FRAMEWORK m_framework;
    EImageSharpen* m_element = nullptr;
    std::unique_ptr<ElementHarness> m_harness;
    std::vector<Seen> m_seen;
};

// Each case must leave the element off. A disabled element forwards each line as it comes, so all
// 12 lines are seen before EndPage, byte for byte as sent.
TEST_F(Sharpen, OffPagesPassUnchanged) {
    // Level 0 and 12 leave it off; grey and CMYK formats have no filter.
    const struct {
        int level, format;
    } cases[] = {{0, 1}, {12, 1}, {5, RF_RGBCONTONE_GRAY}, {5, RF_CMYKCONTONE_CCCMMMYYYKKK}};
    for (const auto& c : cases) {
        m_seen.clear();
        ASSERT_EQ(StartPage(c.level, c.format), 1);
        EXPECT_FALSE(m_element->IsEnabled());
        for (uint32_t y = 0; y < 12; ++y) ASSERT_EQ(SendLine(y), 1);
        ASSERT_EQ(m_seen.size(), 12u);
        for (uint32_t y = 0; y < 12; ++y) EXPECT_EQ(m_seen[y].data, Unchanged(y));
        EXPECT_EQ(EndPage(), 1);
    }
}

// Levels 1, 7 and 11 all give the same kernel: corners -0.05, (1,2) 0.2, (1,1) 0 and centre 1.0.
TEST_F(Sharpen, LevelsSwitchOnWithStrengthFive) {
    for (int level : {1, 7, 11}) {
        ASSERT_EQ(StartPage(level), 1);
        EXPECT_TRUE(m_element->IsEnabled());
        EXPECT_DOUBLE_EQ(m_element->KernelAt(0, 0), -0.05);
        EXPECT_DOUBLE_EQ(m_element->KernelAt(1, 2), 0.2);
        EXPECT_DOUBLE_EQ(m_element->KernelAt(1, 1), 0.0);
        EXPECT_DOUBLE_EQ(m_element->KernelAt(2, 2), 1.0);
        EXPECT_EQ(EndPage(), 1);
        // Ending the page switches the element off again, so the next StartPage decides afresh.
        EXPECT_FALSE(m_element->IsEnabled());
    }
    // The element's own "Sharpness" switches it on whatever the page says.
    m_element->SetProperty("Sharpness", 10u, "EImageSharpen");
    ASSERT_EQ(StartPage(0), 1);
    EXPECT_TRUE(m_element->IsEnabled());
    EXPECT_DOUBLE_EQ(m_element->KernelAt(4, 1), -0.1);
    EXPECT_DOUBLE_EQ(m_element->KernelAt(2, 3), 0.4);
}

// A width of 0xFFFFFFFF makes the push return 0. Nothing is forwarded, not even the page start,
// and the element stays off.
TEST_F(Sharpen, AbsurdWidthsFailThePageStart) {
    QStartPage page;
    page.SetProperty("ImageSharpeningLevel", 5);
    page.SetProperty("PrintableWidth", 0xFFFFFFFFu);
    page.SetProperty("DOZRasterFormat", 1);
    EXPECT_EQ(m_harness->Push(&page), 0);
    EXPECT_TRUE(m_harness->Output().types.empty());
    EXPECT_FALSE(m_element->IsEnabled());
}

// With the filter on, three lines are all held: none is seen until EndPage releases them,
// unchanged and in order.
TEST_F(Sharpen, ShortPagesAreHeldAndSentAtTheEnd) {
    ASSERT_EQ(StartPage(5), 1);
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(SendLine(y), 1);
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(EndPage(), 1);
    ASSERT_EQ(m_seen.size(), 3u);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(m_seen[y].y, y);
        EXPECT_EQ(m_seen[y].data, Unchanged(y));
    }
    // An aborted page sends none of them.
    m_seen.clear();
    ASSERT_EQ(StartPage(5), 1);
    for (uint32_t y = 0; y < 6; ++y) SendLine(y);
    EXPECT_EQ(EndPage(1), 1);
    EXPECT_EQ(m_seen.size(), 2u);  // lines 0 and 1 had gone already
    // The last forwarded message is of type 3, so the end page itself still goes through.
    EXPECT_EQ(m_harness->Output().types.back(), 3);
}

TEST_F(Sharpen, RunsBreakAtGaps) {
    // Lines 0-3 are taken without a check; line 10 breaks the run at its
    // fifth line: all five go out unchanged, in order.
    ASSERT_EQ(StartPage(5), 1);
    for (uint32_t y : {0u, 2u, 3u, 4u}) EXPECT_EQ(SendLine(y), 1);
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(SendLine(10), 1);
    ASSERT_EQ(m_seen.size(), 5u);
    const uint32_t order[] = {0, 2, 3, 4, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_seen[i].y, order[i]);
        EXPECT_EQ(m_seen[i].data, Unchanged(order[i]));
    }
    EXPECT_EQ(EndPage(), 1);
}

// The hand calculation below samples lines y-4 to y+4 in steps of 2. A line therefore needs four
// lines on each side, which is why the first four and the last four of the 20 come through
// unfiltered.
TEST_F(Sharpen, LongRunsSharpenTheMiddleOnly) {
    ASSERT_EQ(StartPage(5), 1);
    const uint32_t lines = 20;
    for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(SendLine(y), 1);
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(m_seen.size(), lines);
    for (uint32_t y = 0; y < lines; ++y) EXPECT_EQ(m_seen[y].y, y);
    // The first four and the last four lines are as they came.
    for (uint32_t y : {0u, 1u, 2u, 3u, 16u, 17u, 18u, 19u}) EXPECT_EQ(m_seen[y].data, Unchanged(y)) << y;
    // Edges of the dark square got steeper; black stays black and white
    // stays white; far from any edge nothing moves by more than rounding.
    const Bytes& line = m_seen[8].data;
    const Bytes before = Unchanged(8);
    // Column 12 is the square's first column and column 10 lies two pixels outside it.
    EXPECT_LT(line[3 * 12], before[3 * 12]);  // inside the square, at its edge: darker
    EXPECT_GT(line[3 * 10], before[3 * 10]);  // outside, next to it: lighter
    for (unsigned x : {0u, 1u}) EXPECT_EQ(line[3 * x], 0);
    for (unsigned x : {30u, 31u}) EXPECT_EQ(line[3 * x + 2], 255);
    // Column 25 is more than two sampled columns from the square and the white band, so every
    // sample there is ground.
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(line[3 * 25 + c] - before[3 * 25 + c]), 1);

    // One value worked out by hand: line 8, pixel 10 (column j = 5).
    auto lum = [](unsigned x, uint32_t y) {
        if (x >= kWidth) return 255.0;
        return 0.299 * Pixel(x, y, 0) + 0.587 * Pixel(x, y, 1) + 0.114 * Pixel(x, y, 2);
    };
    double d = -lum(10, 8);
    for (int r = 0; r < 5; ++r)
        for (int t = 0; t < 5; ++t) d += m_element->KernelAt(r, t) * lum(2 * (5 - 2 + t), 8 - 4 + 2 * r);
    const double R = Pixel(10, 8, 0), G = Pixel(10, 8, 1), B = Pixel(10, 8, 2);
    // Cr uses the full-range 0.5/-0.4187/-0.0813 weights. For 150, 170, 190 it is -11.626, and Cr
    // is left unchanged.
    const double Cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
    const double Y = 0.299 * R + 0.587 * G + 0.114 * B + d;
    // R is rebuilt as Y + 1.402*Cr and truncated. With d = 0 this gives 166.3 - 16.2997 =
    // 150.0003, which truncates to 150, so the expected byte is 150 plus the luma change.
    EXPECT_EQ(line[3 * 10], static_cast<int>(Y + 1.402 * Cr));
}

// ---- Raster expansion ---------------------------------------------------------

class Expansion : public ::testing::Test {
protected:
    // No framework or plugin is needed here. An error message leaves "ID text" in m_error from its
    // Standard ErrorID and ErrorString.
    void SetUp() override {
        m_element = new ERasterExpansionAlgorithm();
        m_harness.reset(new ElementHarness(m_element));
        m_harness->Output().inspector = [this](XAVO::QObject* m) {
            Record(m_seen, m);
            if (m->GetType() == QTYPE_ERROR) {
                int id = 0;
                char text[128] = "";
                m->GetProperty("ErrorID", &id, 0, "Standard");
                m->GetProperty("ErrorString", text, sizeof text, "", "Standard");
                m_error = std::to_string(id) + " " + text;
            }
        };
    }
    // The defaults ask for edge-to-edge and expansion. The oversprays are fixed at 10 for top and
    // bottom and 20 for left and right, and the binary descriptor goes in the page's descriptor
    // properties.
    int StartPage(unsigned width, unsigned height, unsigned e2e = 1, unsigned expand = 1, int family = 4,
                  int descriptor = 5, unsigned vertical = 600, unsigned short alternate = 0) {
        QStartPage page;
        page.SetProperty("EdgeToEdge", e2e);
        page.SetProperty("ExpandRasters", expand);
        page.SetProperty("PrintableWidth", width);
        page.SetProperty("PrintableHeight", height);
        page.SetProperty("TopOverSprayPixels", static_cast<unsigned short>(10));
        page.SetProperty("BottomOverSprayPixels", static_cast<unsigned short>(10));
        page.SetProperty("LeftOverSprayPixels", static_cast<unsigned short>(20));
        page.SetProperty("RightOverSprayPixels", static_cast<unsigned short>(20));
        page.SetProperty("PrinterFamily", family);
        page.SetProperty("VerticalInputResolution", vertical);
        page.SetProperty("UseAlternateModes", alternate);
        page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", descriptor);
        return m_harness->Push(&page);
    }
    // A planar line of `planes` planes of `width` pixels; pixel x of plane p
    // holds (x + 7 p) mod 256.
    int SendLine(uint32_t y, unsigned width, unsigned planes = 4) {
        // The line is kept in a member so a test can compare the forwarded bytes with it after
        // Push.
        m_line.assign(planes * width, 0);
        for (unsigned p = 0; p < planes; ++p)
            for (unsigned x = 0; x < width; ++x) m_line[p * width + x] = static_cast<unsigned char>(x + 7 * p);
        QCMYKContoneRaster line;
        line.m_eDOZRasterFormatType = RF_CMYKCONTONE_CCCMMMYYYKKK;
        line.m_b4YStart = y;
        line.m_b4PixelsPerRaster = width;
        line.m_b4BytesPerRaster = planes * width;
        line.m_b4XStartOffsetPixel = 0;
        line.m_b4XEndOffsetPixel = width;
        line.m_pbRasterData = m_line.data();
        return m_harness->Push(&line);
    }

    ERasterExpansionAlgorithm* m_element = nullptr;
    std::unique_ptr<ElementHarness> m_harness;
    std::vector<Seen> m_seen;
    Bytes m_line;
    std::string m_error;
};

// The expected values fit these numbers. DW 40 is the left and right overspray together. DH 60 is
// 40 scaled by 1500/1000. Htot is 1500 + 60 minus the two crops of 20, giving 1520.
TEST_F(Expansion, PortraitPageIsEnlargedAndCropped) {
    ASSERT_EQ(StartPage(1000, 1500), 1);
    ASSERT_TRUE(m_element->IsExpanding());
    EXPECT_EQ(m_element->GetTopCrop(), 20);
    EXPECT_EQ(m_element->GetBottomCrop(), 20);
    EXPECT_EQ(m_element->Expansion().m_b2DW, 40);
    EXPECT_EQ(m_element->Expansion().m_b2DH, 60);
    EXPECT_EQ(m_element->Expansion().m_b4Htot, 1520u);

    for (uint32_t y = 0; y < 1500; ++y) ASSERT_EQ(SendLine(y, 1000), 1);
    ASSERT_EQ(m_seen.size(), 1520u);
    // Output line numbers run 0 to 1519 with no gaps, whatever input line produced them.
    for (uint32_t i = 0; i < 1520; ++i) ASSERT_EQ(m_seen[i].y, i);
    // Pixels 24, 49, 74 ... are written twice.
    const Seen& first = m_seen[0];
    EXPECT_EQ(first.pixels, 1040u);
    EXPECT_EQ(first.bytes, 4u * 1040);
    EXPECT_EQ(first.start, 0u);
    EXPECT_EQ(first.end, 1040u);
    const unsigned char* c = first.data.data();
    EXPECT_EQ(c[24], 24);
    EXPECT_EQ(c[25], 24);
    EXPECT_EQ(c[26], 25);
    EXPECT_EQ(c[50], 49);
    EXPECT_EQ(c[51], 49);
    EXPECT_EQ(c[1039], static_cast<unsigned char>(999));
    // Plane 3 starts at byte 3*1040 and its values are 7*3 = 21 above plane 0's.
    EXPECT_EQ(first.data[1040 * 3 + 25], static_cast<unsigned char>(24 + 21));  // plane 3
    // A null message is accepted and returns 1.
    EXPECT_EQ(m_harness->Push(nullptr), 1);
    QEndPage end;
    EXPECT_EQ(m_harness->Push(&end), 1);
    EXPECT_FALSE(m_element->IsExpanding());
}

// Landscape and square pages, a page with expansion off, and pages with edge-to-edge off (even
// with no height) are all left alone: one line in, the same line out.
TEST_F(Expansion, OtherPagesPassUntouched) {
    const struct {
        unsigned width, height, e2e, expand;
    } cases[] = {{1000, 800, 1, 1}, {1000, 1000, 1, 1}, {1000, 1500, 1, 0}, {1000, 1500, 0, 1}, {1000, 0, 0, 1}};
    for (const auto& c : cases) {
        m_seen.clear();
        ASSERT_EQ(StartPage(c.width, c.height, c.e2e, c.expand), 1);
        EXPECT_FALSE(m_element->IsExpanding());
        ASSERT_EQ(SendLine(3, 100), 1);
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].pixels, 100u);
        EXPECT_EQ(m_seen[0].data, m_line);
    }
    // Edge-to-edge with no height: error 19, the page start stays here.
    m_harness->Output().types.clear();
    // Only edge-to-edge with zero height is refused. The push returns 0 and the single forwarded
    // message is of type 11.
    EXPECT_EQ(StartPage(1000, 0, 1, 1), 0);
    EXPECT_EQ(m_error, "19 PrintableHeight in StartPage is set to zero");
    EXPECT_EQ(m_harness->Output().types, (std::vector<unsigned short>{11}));
}

// A page that asks for expansion and is not enlarged reaches the elements
// below without the overspray they would add to its lines (they would refuse
// every line of W pixels); a page that does not ask keeps it.
TEST_F(Expansion, PagesNotEnlargedGoOnWithoutOverspray) {
    std::vector<unsigned> oversprays;
    // Each forwarded page start adds four values, in top, bottom, left, right order. A key the
    // page lacks reads as 0xFFFF.
    m_harness->Output().inspector = [&oversprays](XAVO::QObject* m) {
        if (m->GetType() != QTYPE_STARTPAGE) return;
        for (const char* key : {"TopOverSprayPixels", "BottomOverSprayPixels", "LeftOverSprayPixels",
                                "RightOverSprayPixels"}) {
            unsigned short v = 0xFFFF;
            m->GetProperty(key, &v, static_cast<unsigned short>(0xFFFF), "Standard");
            oversprays.push_back(v);
        }
    };
    const struct {
        unsigned width, height, e2e, expand;
        std::vector<unsigned> oversprays;
    } cases[] = {{1000, 800, 1, 1, {0, 0, 0, 0}},
                 {1000, 1000, 1, 1, {0, 0, 0, 0}},
                 {1000, 1500, 1, 0, {10, 10, 20, 20}},
                 {1000, 800, 0, 1, {10, 10, 20, 20}},
                 {1000, 1500, 1, 1, {10, 10, 20, 20}}};
    for (const auto& c : cases) {
        oversprays.clear();
        ASSERT_EQ(StartPage(c.width, c.height, c.e2e, c.expand), 1);
        EXPECT_EQ(oversprays, c.oversprays) << c.width << " x " << c.height << " " << c.e2e << c.expand;
    }
}

// The row multiplier depends on family, descriptor and alternate modes: family 4 with descriptor
// 52 gives 1 with alternate mode 2 and 2 otherwise.
TEST_F(Expansion, RowMultiplierCountsTheColourElementsRepeats) {
    const struct {
        int family, descriptor;
        unsigned vertical;
        unsigned short alternate;
        uint32_t m;
    } cases[] = {{4, 52, 600, 2, 1}, {4, 52, 600, 0, 2}, {4, 52, 600, 1, 2}, {5, 81, 600, 0, 4}, {6, 131, 600, 0, 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(StartPage(1000, 1500, 1, 1, c.family, c.descriptor, c.vertical, c.alternate), 1);
        EXPECT_EQ(m_element->GetRowMultiplier(), c.m) << c.family << "/" << c.descriptor << "/" << c.alternate;
    }
    // With m = 2 the first 40 lines are dropped, each returning 1.
    ASSERT_EQ(StartPage(1000, 1500, 1, 1, 4, 52, 600, 0), 1);
    m_seen.clear();
    m_harness->Output().result = 0;
    for (uint32_t y = 0; y < 38; ++y) EXPECT_EQ(SendLine(y, 1000), 1) << y;
    EXPECT_TRUE(m_seen.empty());
    m_harness->Output().result = 1;
    // A line with more planes than the buffer holds is refused.
    EXPECT_EQ(SendLine(100, 1000, 8), 0);
    EXPECT_EQ(m_error, "13 Raster line does not fit the expansion buffer");
}

// ---- Registration ------------------------------------------------------------

#include "EngineFactories.h"

extern "C" XAVO::PluginFactory* GetFactory(void);

// Each factory name must give an element that reports that exact EObjectType, initializes, and has
// one sink pad and one source pad.
TEST(ImagingFactories, ElementsAreMadeByTheirExactNames) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"EImageSharpen", "EImageSharpen"},
                 {"EColorInline", "EColorInline"},
                 {"ERasterExpansionAlgorithm", "ERasterExpansionAlgorithm"}};
    for (const auto& c : cases) {
        std::string name = c.name;
        // CreateElement takes a non-const char*, so the name is passed from a writable string; the
        // unique_ptr owns and frees the element.
        std::unique_ptr<XAVO::EObject> element(GetFactory()->CreateElement(&name[0]));
        ASSERT_NE(element, nullptr) << c.name;
        char type[64] = "";
        element->GetProperty("EObjectType", type, sizeof type, "", "Standard");
        EXPECT_STREQ(type, c.type);
        EXPECT_EQ(element->Initialize(), 1);
        EXPECT_EQ(element->GetSinkPadCount(), 1);
        EXPECT_EQ(element->GetSourcePadCount(), 1);
        for (char& ch : name) ch = static_cast<char>(tolower(ch));
        // The lower-case name gives null, so the lookup is case-sensitive.
        EXPECT_EQ(GetFactory()->CreateElement(&name[0]), nullptr) << name;
    }
}
