// The swath builder element in the harness: document and page flow, swaths
// out, drop counts, line checks, gap shortening and bad pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ESwathBuilder.h"
#include "ElementHarness.h"
#include "QObjects.h"
#include "SwathFakes.h"
#include "XAVO.h"

namespace {

// Fixture that runs an ESwathBuilder inside an ElementHarness with the swath test plugin loaded.
// Tests push start document, start page, rasters, end page and end document in that order, and
// Inspect keeps just the fields of each output message that the tests check afterwards.
class SwathBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        // The plugin must load before the element exists, and the assertion stops the test at once
        // if it does not.
        ASSERT_EQ(framework.AddPlugin(SWATH_TEST_PLUGIN), 1);
        FakeModeConfig config;
        config.job[0] = MakeJob(16);
        config.job[1] = MakeJob(16);
        // The fake print mode takes its settings from this static config, so a test that changes
        // it must do so before StartDocument.
        FakePrintMode::s_config = config;
        element = new ESwathBuilder();
        element->SetFramework(&framework);
        harness.reset(new ElementHarness(element));
        // Every message the element sends downstream passes through Inspect before the harness
        // records its type.
        harness->Output().inspector = [this](XAVO::QObject* m) { Inspect(m); };
    }

    void Inspect(XAVO::QObject* m) {
        char text[200];
        switch (m->GetType()) {
        case QTYPE_SWATH: {
            QSwath* q = static_cast<QSwath*>(m);
            // A swath without a start pointer records 0, so there is still exactly one entry per
            // swath.
            swathFirstBytes.push_back(q->m_pbSwathStart ? q->m_pbSwathStart[0] : 0);
            compressions.push_back(q->m_eCompression);
            break;
        }
        case QTYPE_ERROR:
            // The error text is cut to fit 200 bytes and is empty when the property is missing.
            m->GetProperty("ErrorString", text, sizeof text, "");
            errors.push_back(text);
            m->GetProperty("ErrorID", &lastErrorId, 0);
            break;
        case QTYPE_SWATHSIZE:
            // The size message carries both the swath size and slot 2's odd-nozzle offset, and the
            // first test checks both.
            m->GetProperty("SwathByteSize", &swathByteSize, 0u);
            m->GetProperty("Slot2_OddNozzleOffsetAdjustRTOL", &lastOffset, 0);
            break;
        case QTYPE_DROPCOUNTS:
            m->GetProperty("Slot1DropCount1", &dropCount1, 0u);
            m->GetProperty("Slot1CartridgeType", &cartridgeType, 0);
            m->GetProperty("Slot1ColorOrderDescriptor", &colourOrder, 0);
            break;
        case QTYPE_CMYKBINARYRASTER:
            // Forwarded rasters record their start line, so the pass-through test can compare
            // order and positions.
            forwardedLines.push_back(static_cast<QRaster*>(m)->m_b4YStart);
            break;
        default:
            break;
        }
    }

    // The default names select the fake classes, and unknown names exercise the allocation
    // failure. The result is Push's return value, which is 1 on success.
    int StartDocument(const char* mode = "FakePrintMode", const char* movement = "FakeMovement") {
        QStartDoc doc;
        doc.SetProperty("MovementManagerClassName", movement);
        doc.SetProperty("PrintModeInfoClassName", mode);
        return harness->Push(&doc);
    }
    // 128 pixels at 600 dpi gives 16 bytes a line, matching the 16-byte rasters and MakeJob(16).
    // Quality 1 is used for the draft gap test.
    void FillPage(QStartPage& page, unsigned height = 20, int quality = 2) {
        page.SetProperty("PrinterFamily", 5);
        page.SetProperty("HorizontalInputResolution", 600u);
        page.SetProperty("VerticalInputResolution", 600u);
        page.SetProperty("PrintableWidth", 128u);
        page.SetProperty("PrintableHeight", height);
        page.SetProperty("PrintQuality", quality);
        page.SetProperty("MediaType", 1);
        page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 40);
        page.m_DescriptorProperties.SetProperty("Slot1Type", 3u);
        page.m_DescriptorProperties.SetProperty("Slot1NumberOfPlanes", 1u);
        page.m_DescriptorProperties.SetProperty("Slot1HorizontalInputRes", 600u);
        page.m_DescriptorProperties.SetProperty("Slot2HorizontalInputRes", 600u);
        page.m_DescriptorProperties.SetProperty("Slot2VerticalRes", 600u);
    }
    int StartPage(unsigned height = 20, int quality = 2) {
        QStartPage page;
        FillPage(page, height, quality);
        const int r = harness->Push(&page);
        unsigned long head = 0;
        // The element writes the head pointer into the page during the push, so it is read back
        // afterwards.
        page.GetProperty("Slot1PrintHead", &head, 0ul);
        slot1Head = head;
        return r;
    }
    int Raster(unsigned long line, unsigned char first = 0) {
        QCMYKBinaryRaster raster;
        // Only the first byte can carry dots, so 0x80 is one dot at pixel 0 and 0xFF is eight
        // dots.
        std::vector<unsigned char> data(16, 0);
        data[0] = first;
        raster.m_b4YStart = (uint32_t)line;
        raster.m_pbRasterData = data.data();
        raster.m_b4BytesPerRaster = 16;
        raster.m_b4PixelsPerRaster = 128;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = 128;
        const int r = harness->Push(&raster);
        // The element may rewrite the start line in place when it shortens gaps, so it is read
        // after the push.
        lastY = raster.m_b4YStart;
        return r;
    }
    int EndPage() {
        QEndPage end;
        return harness->Push(&end);
    }
    int EndDocument() {
        QEndDoc end;
        return harness->Push(&end);
    }
    std::vector<unsigned short>& Types() { return harness->Output().types; }

    XAVO::FRAMEWORK framework;
    ESwathBuilder* element = nullptr;
    std::unique_ptr<ElementHarness> harness;
    std::vector<unsigned char> swathFirstBytes;
    std::vector<int> compressions;
    std::vector<std::string> errors;
    std::vector<uint32_t> forwardedLines;
    int lastErrorId = 0, cartridgeType = 0, colourOrder = 0, lastOffset = 0;
    unsigned swathByteSize = 0, dropCount1 = 0;
    unsigned long slot1Head = 0;
    uint32_t lastY = 0;
};

TEST_F(SwathBuilderTest, PageOfLinesBecomesSwathsAndDropCounts) {
    EXPECT_EQ(harness->InitializeResult(), 1);
    EXPECT_EQ(StartDocument(), 1);
    EXPECT_EQ(StartPage(), 1);
    EXPECT_NE(slot1Head, 0u);  // the command generator's head pointers
    // 8 lines of 16 bytes make a swath of 128 bytes.
    EXPECT_EQ(swathByteSize, 128u);
    EXPECT_EQ(lastOffset, 8);
    for (unsigned long l = 0; l < 8; ++l) EXPECT_EQ(Raster(l, l == 0 ? 0x80 : 0x00), 1);
    EXPECT_EQ(Raster(9, 0x80), 1);  // a skipped line in between
    EXPECT_EQ(EndPage(), 1);
    EXPECT_EQ(EndDocument(), 1);
    EXPECT_EQ(Types(), (std::vector<unsigned short>{1, 2, 13, 8, 8, 3, 10, 4}));
    ASSERT_EQ(swathFirstBytes.size(), 2u);
    EXPECT_EQ(swathFirstBytes[0], 0x80);
    EXPECT_EQ(dropCount1, 2u);
    EXPECT_EQ(cartridgeType, 3);
    EXPECT_EQ(colourOrder, 4);
    EXPECT_TRUE(errors.empty());
}

// A page whose swaths leave dots unsent says so in one line on standard
// error, with its number, the ink and the dots: moves of the whole head with
// two-pass shingling read each line once (a line's first byte 0xFF: 4 of
// its 8 dots never sent). A page that loses nothing says nothing.
TEST_F(SwathBuilderTest, APageThatLosesDotsSaysSoInOneLine) {
    FakeModeConfig config = FakePrintMode::s_config;
    config.shingleMode = 2;
    // Copying the config keeps the two 16-wide jobs from SetUp and changes only the shingle mode.
    FakePrintMode::s_config = config;
    ASSERT_EQ(StartDocument(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(StartPage(), 1);
    // Three lines of 0xFF lose 4 dots each, which gives page 1's 12.
    for (unsigned long l = 0; l < 3; ++l) EXPECT_EQ(Raster(l, 0xFF), 1);
    EXPECT_EQ(EndPage(), 1);
    EXPECT_EQ(StartPage(), 1);  // no ink
    EXPECT_EQ(EndPage(), 1);
    EXPECT_EQ(StartPage(), 1);
    // 0xF0 has 4 dots and half of them go unsent, which gives page 3's 2.
    EXPECT_EQ(Raster(0, 0xF0), 1);
    EXPECT_EQ(EndPage(), 1);
    EXPECT_EQ(EndDocument(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Page 1: dots never sent to the printer: black 12\n"
              "WARNING: Page 3: dots never sent to the printer: black 2\n");
}

TEST_F(SwathBuilderTest, LinesOutsideThePageAreRefused) {
    StartDocument();
    StartPage(20);
    EXPECT_EQ(Raster(20, 0x01), 1);  // exactly the page end line
    EXPECT_EQ(Raster(21, 0x01), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Incoming raster is out of range");
    EXPECT_EQ(lastErrorId, 1);
    EXPECT_EQ(Raster(5, 0x01), 0);  // behind the next expected line
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(EndPage(), 1);
}

TEST_F(SwathBuilderTest, WithoutBuildSwathsLinesPassThrough) {
    StartDocument();
    QStartPage page;
    FillPage(page);
    // With BuildSwaths set to 0, rasters are forwarded as raster messages and no swath or size
    // messages follow.
    page.SetProperty("BuildSwaths", 0u);
    harness->Push(&page);
    EXPECT_EQ(Raster(0, 0xFF), 1);
    EXPECT_EQ(Raster(1, 0xFF), 1);
    EXPECT_EQ(forwardedLines, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Types(), (std::vector<unsigned short>{1, 2, 7, 7}));
}

TEST_F(SwathBuilderTest, GapShorteningForDraftOnPlainPaper) {
    StartDocument();
    StartPage(400, 1);
    struct Step {
        unsigned long in;
        uint32_t out;
    } steps[] = {
        {0, 0},
        {10, 10},   // a gap of 9: unchanged
        {21, 17},   // a gap of 10: moved up by 4
        {40, 32},   // 36 after the shift, a gap of 18: 4 more
        {200, 200}, // a gap of 80 or more: true positions again
    };
    // Steps must go in order because each shift carries into the later lines; lastY is the line
    // after shortening.
    for (const Step& s : steps) {
        Raster(s.in, 0x10);
        EXPECT_EQ(lastY, s.out) << s.in;
    }
    EXPECT_TRUE(errors.empty());
    EndPage();
}

TEST_F(SwathBuilderTest, OwnCompressionSettingWins) {
    // Set on the element before the document starts, this value overrides the mode's compression
    // for the page's one swath.
    element->SetProperty("Compression", 2, "ESwathBuilder");
    StartDocument();
    StartPage();
    for (unsigned long l = 0; l < 8; ++l) Raster(l, 0x01);
    EndPage();
    ASSERT_EQ(compressions.size(), 1u);
    EXPECT_EQ(compressions[0], 2);
}

TEST_F(SwathBuilderTest, MissingClassesEndTheDocumentCleanly) {
    // Both class names are unknown. The start fails with two errors, later page and raster pushes
    // return 0, and the end messages still return 1.
    EXPECT_EQ(StartDocument("NoSuchMode", "NoSuchMovement"), 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Can not allocat in start document.");
    EXPECT_EQ(StartPage(), 0);
    EXPECT_EQ(Raster(0, 0xFF), 0);
    EXPECT_EQ(EndPage(), 1);
    EXPECT_EQ(EndDocument(), 1);
}

TEST_F(SwathBuilderTest, BadPageGeometryIsAnErrorNotACrash) {
    StartDocument();
    QStartPage page;
    FillPage(page);
    // A zero resolution fails the page with one error, and the raster after it is refused.
    page.SetProperty("HorizontalInputResolution", 0u);
    EXPECT_EQ(harness->Push(&page), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Raster(0, 0xFF), 0);

    QStartPage wide;  // printable width left at its default (all ones)
    FillPage(wide);
    // A width of all ones is refused as well, with a second error instead of a crash.
    wide.SetProperty("PrintableWidth", 0xFFFFFFFFu);
    EXPECT_EQ(harness->Push(&wide), 0);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(EndPage(), 1);
}

TEST_F(SwathBuilderTest, SecondDocumentFreesTheFirstsObjects) {
    // The deletion counters are static and add up across tests, so only their growth is compared.
    const int modes = FakePrintMode::s_deleted, movements = FakeMovement::s_deleted;
    StartDocument();
    // The second start deletes the first document's mode and movement objects.
    StartDocument();
    EXPECT_EQ(FakePrintMode::s_deleted, modes + 1);
    EXPECT_EQ(FakeMovement::s_deleted, movements + 1);
    // Destroying the harness also frees the second document's mode.
    harness.reset();
    EXPECT_EQ(FakePrintMode::s_deleted, modes + 2);
}

}  // namespace
