// The colour conversion element alone in the harness: page start, lines,
// page end, with the generated colour table file.
#include <gtest/gtest.h>
#include <string.h>

#include <sstream>
#include <string>

#include "ColorConvert.h"
#include "EColorInline.h"
#include "ElementHarness.h"
#include "ImagingTestSupport.h"

namespace {

// One output raster as the inspector saw it: position, format, sizes, span and a copy of its
// bytes, so later checks never read the message's own buffer after the push.
struct Line {
    uint32_t y;
    uint32_t format, pixels, bytes, start, end;
    Bytes data;
};

// The page settings of a test page.
struct Page {
    // The defaults make a page the element accepts, as the pass-through test shows with a plain
    // Page(); each test changes only the fields its case needs.
    int family = 5;
    int descriptor = 6;  // 'G', 3 planes, 600 dpi
    int format = RF_RGBCONTONE_RGBRGB;
    unsigned width = 8;
    unsigned vertical = 600;
    unsigned short alternate = 0;
    int preference = CP_NATURAL;
    int intent = PI_PHOTO;
    unsigned short coco = 0;
};

}  // namespace

class ColorInline : public ImagingTest {
protected:
    void SetUp() override {
        ImagingTest::SetUp();
        // The table path goes into the framework, not the element; the failure test changes
        // ColorTableFilename between pages and the next page start reads the new file.
        m_table = WriteTable("vexaclr1", ColorTableWriter::BuildStandardLut3());
        m_framework.SetProperty("ColorTableFilename", m_table.c_str());
        m_element = new EColorInline();
        m_element->SetProperty("Name", "Colour");
        m_element->SetFramework(&m_framework);
        m_harness.reset(new ElementHarness(m_element));
        // Only converted CMYK contone lines and error messages are recorded here; the harness
        // keeps its own list of message types, which tests compare separately.
        m_harness->Output().inspector = [this](XAVO::QObject* message) {
            if (message->GetType() == QTYPE_CMYKCONTONERASTER) {
                QRaster* r = dynamic_cast<QRaster*>(message);
                // Copies exactly m_b4BytesPerRaster bytes; for three planes of eight pixels that
                // is 24.
                Line line{r->m_b4YStart, r->m_eDOZRasterFormatType, r->m_b4PixelsPerRaster, r->m_b4BytesPerRaster,
                          r->m_b4XStartOffsetPixel, r->m_b4XEndOffsetPixel,
                          Bytes(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster)};
                m_lines.push_back(line);
            } else if (message->GetType() == QTYPE_ERROR) {
                // Zeroed buffers leave a field empty when the message lacks that property; the
                // sizes bound each read.
                char text[128] = "", name[64] = "", object[64] = "";
                int id = 0;
                message->GetProperty("ErrorString", text, sizeof text, "", "Standard");
                message->GetProperty("Name", name, sizeof name, "", "Standard");
                message->GetProperty("EObjectName", object, sizeof object, "", "Standard");
                message->GetProperty("ErrorID", &id, 0, "Standard");
                // Builds text such as "42 Invalid raster format (EColorInline/Colour)"; each error
                // overwrites the last, so tests clear m_error before the step they check.
                m_error = std::to_string(id) + " " + text + " (" + object + "/" + name + ")";
            }
        };
    }

    // Returns the element's push result, 1 when the page is accepted and 0 when refused.
    // PrintQuality stays 3 because the colour-correction test expects quality 3 in its corrected
    // byte.
    int StartPage(const Page& p) {
        QStartPage page;
        page.SetProperty("PrinterFamily", p.family);
        page.SetProperty("DOZRasterFormat", p.format);
        page.SetProperty("PrintableWidth", p.width);
        page.SetProperty("VerticalInputResolution", p.vertical);
        page.SetProperty("UseAlternateModes", p.alternate);
        page.SetProperty("ColorPreference", p.preference);
        page.SetProperty("PageIntent", p.intent);
        page.SetProperty("PrintQuality", 3);
        page.SetProperty("MediaType", 1);
        page.SetProperty("RawMediaType", 1);
        page.SetProperty("CoCoOnOff", p.coco);
        page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", p.descriptor);
        // The pointer comes from m_coco so a test can null it to send a page without a calibration
        // block; the length stays 4 either way.
        page.m_pbColorCoCoData = m_coco;
        page.m_b4ColorCoCoDataLength = m_cocoLength;
        return m_harness->Push(&page);
    }
    // pixels is a by-value parameter, so m_pbRasterData points into storage that lives only until
    // Push returns. PixelsPerRaster is always 8 whatever the byte count: 8 bytes for grey, 24 for
    // RGB, 32 for RGBM. The span runs from start up to end, end excluded: 2 and 7 convert pixels 2
    // to 6.
    int SendLine(uint32_t y, Bytes pixels, uint32_t start, uint32_t end, int format = RF_RGBCONTONE_RGBRGB) {
        QRGBContoneRaster line;
        line.m_eDOZRasterFormatType = static_cast<uint32_t>(format);
        line.m_b4YStart = y;
        line.m_b4PixelsPerRaster = 8;
        line.m_b4BytesPerRaster = static_cast<uint32_t>(pixels.size());
        line.m_b4XStartOffsetPixel = start;
        line.m_b4XEndOffsetPixel = end;
        line.m_pbRasterData = pixels.data();
        return m_harness->Push(&line);
    }
    int EndPage() {
        QEndPage end;
        return m_harness->Push(&end);
    }

    std::string m_table;
    XAVO::FRAMEWORK m_framework;
    EColorInline* m_element = nullptr;
    std::unique_ptr<ElementHarness> m_harness;
    // Grows with every recorded line across pushes; tests that count lines clear it first.
    std::vector<Line> m_lines;
    std::string m_error;
    // m_coco points here by default; a test that nulls m_coco restores it from this block.
    unsigned char m_cocoBlock[4] = {1, 2, 3, 4};
    unsigned char* m_coco = m_cocoBlock;
    uint32_t m_cocoLength = 4;
};

TEST_F(ColorInline, ConvertsEachLineAndRepeatsItByResolution) {
    // Family 5, descriptor 81: set 'G', three planes, 2400 dpi from 600: each
    // line four times with consecutive numbers.
    Page p;
    p.descriptor = 81;
    ASSERT_EQ(StartPage(p), 1);
    EXPECT_EQ(m_element->GetCartridgeSet(), 'G');
    EXPECT_EQ(m_element->GetRepeatCount(), 4u);
    Bytes rgb;
    // Pixel x is (30x, 255 − 20x, 77); pixel 7, for example, is (210, 115, 77), so every pixel
    // lands on a different point of the table.
    for (int x = 0; x < 8; ++x) rgb.insert(rgb.end(), {(unsigned char)(30 * x), (unsigned char)(255 - 20 * x), 77});
    ASSERT_EQ(SendLine(5, rgb, 2, 7), 1);
    ASSERT_EQ(m_lines.size(), 4u);
    // Set 'G' reads the bin of letter 'U', so the expected values come from interpolating the same
    // generated table directly.
    const Bytes table = ColorTableWriter::MakeTable('U', false);
    for (uint32_t i = 0; i < 4; ++i) {
        const Line& l = m_lines[i];
        EXPECT_EQ(l.y, 20 + i);
        EXPECT_EQ(l.format, 9u);
        EXPECT_EQ(l.pixels, 8u);
        EXPECT_EQ(l.bytes, 24u);
        EXPECT_EQ(l.start, 2u);
        EXPECT_EQ(l.end, 7u);
    }
    unsigned char expect[3];
    for (int x = 0; x < 8; ++x) {
        _3D_17ColorConvert<RGBInputRaster, 3>::Interpolate(table.data(), rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2],
                                                            expect);
        for (int plane = 0; plane < 3; ++plane) {
            // Pixels outside the span keep the buffer's zeros.
            const unsigned char want = (x >= 2 && x < 7) ? expect[plane] : 0;
            // Output is planar: plane p of pixel x sits at p × 8 + x. Only the first copy is
            // compared byte by byte; the other copies were checked for size and position above.
            EXPECT_EQ(m_lines[0].data[plane * 8 + x], want) << x << "/" << plane;
        }
    }
    EXPECT_EQ(EndPage(), 1);
    // One page start (2), four repeated lines (6 each) and the page end (3), nothing else.
    EXPECT_EQ(m_harness->Output().types, (std::vector<unsigned short>{2, 6, 6, 6, 6, 3}));
}

TEST_F(ColorInline, RepeatCountsByFamilyAndDescriptor) {
    const struct {
        int family, descriptor;
        unsigned vertical;
        unsigned short alternate;
        uint32_t repeat;
        char set;
    } cases[] = {
        {5, 2, 600, 0, 0, 'F'},     {4, 5, 300, 0, 1, 'A'},   {4, 104, 300, 0, 1, 'D'},
        {4, 52, 600, 2, 1, 'B'},    {4, 52, 600, 0, 2, 'B'},  {4, 52, 600, 3, 2, 'B'},
        {6, 145, 600, 0, 4, 'b'},   {5, 119, 0, 0, 1, 'G'},
    };
    // Each case starts, feeds and ends its own page on the same element. Repeat 0 (family 5,
    // descriptor 2) accepts the line and sends nothing; vertical 0 still gives one copy; for 4/52
    // at 600 dpi, alternate mode 2 gives 1 copy while 0 and 3 give 2.
    for (const auto& c : cases) {
        Page p;
        p.family = c.family;
        p.descriptor = c.descriptor;
        p.vertical = c.vertical;
        p.alternate = c.alternate;
        ASSERT_EQ(StartPage(p), 1) << c.family << "/" << c.descriptor << ": " << m_error;
        EXPECT_EQ(m_element->GetRepeatCount(), c.repeat) << c.family << "/" << c.descriptor;
        EXPECT_EQ(m_element->GetCartridgeSet(), c.set);
        m_lines.clear();
        EXPECT_EQ(SendLine(1, Bytes(24, 0), 0, 8), 1);
        EXPECT_EQ(m_lines.size(), c.repeat);
        EXPECT_EQ(EndPage(), 1);
    }
}

TEST_F(ColorInline, PageStartFailuresReportAndStop) {
    const struct {
        const char* what;
        int family, descriptor, format;
        const char* error;
    } cases[] = {
        {"format 2", 5, 6, RF_RGBCONTONE_BGRBGR, "42 Invalid raster format (EColorInline/Colour)"},
        {"family 5 descriptor 1", 5, 1, 1, "42 Cannot set cartridge types (EColorInline/Colour)"},
        {"family 3", 3, 6, 1, "42 Cannot set cartridge types (EColorInline/Colour)"},
        {"family 6 unknown descriptor on a first page", 6, 7, 1, "8 Cannot create Color Object. (EColorInline/Colour)"},
    };
    // Each refusal returns 0 and sends exactly one message, of type 11, the error the inspector
    // turns into text.
    for (const auto& c : cases) {
        Page p;
        p.family = c.family;
        p.descriptor = c.descriptor;
        p.format = c.format;
        m_error.clear();
        m_harness->Output().types.clear();
        EXPECT_EQ(StartPage(p), 0) << c.what;
        EXPECT_EQ(m_error, c.error) << c.what;
        EXPECT_EQ(m_harness->Output().types, (std::vector<unsigned short>{11})) << c.what;
    }
    // A line without a page converts nothing and says so.
    m_error.clear();
    // No page has set up a table here, so the line is refused with its own error and 0 is
    // returned.
    EXPECT_EQ(SendLine(0, Bytes(24, 0), 0, 8), 0);
    EXPECT_EQ(m_error, "42 No color table for the raster line (EColorInline/Colour)");

    // Captured only to keep the missing file's message out of the test log; the text is discarded.
    testing::internal::CaptureStderr();
    m_framework.SetProperty("ColorTableFilename", Path("absent").c_str());
    EXPECT_EQ(StartPage(Page()), 0);
    EXPECT_EQ(m_error, "42 Cannot open table (EColorInline/Colour)");
    testing::internal::GetCapturedStderr();

    const Bytes whole = ColorTableWriter::BuildStandardLut3();
    // The first 100 bytes of a valid table: the file opens but its header cannot be read.
    m_framework.SetProperty("ColorTableFilename", WriteTable("short", Bytes(whole.begin(), whole.begin() + 100)).c_str());
    EXPECT_EQ(StartPage(Page()), 0);
    EXPECT_EQ(m_error, "42 Cannot read header (EColorInline/Colour)");

    // A table whose bins hold more planes than the ink set: refused, not
    // written past the buffer.
    ColorTableWriter::Bin wide = MakeBin('V', PatternTable(4));
    // Four-plane bins against the default page's three-plane set 'G': the page start refuses the
    // table instead of converting with it.
    m_framework.SetProperty("ColorTableFilename", WriteTable("wide", TwoByTwoTable({wide, wide, wide, wide})).c_str());
    EXPECT_EQ(StartPage(Page()), 0);
    EXPECT_EQ(m_error, "42 Color table has more planes than the ink set (EColorInline/Colour)");
}

TEST_F(ColorInline, GreyAndMaskedPages) {
    // Family 4 descriptor 5: set 'A', one plane through the 1-D table.
    Page p;
    p.family = 4;
    p.descriptor = 5;
    p.format = RF_RGBCONTONE_GRAY;
    ASSERT_EQ(StartPage(p), 1) << m_error;
    // Span 0 to 4: the first four values are inverted, 255→0, 0→255, 100→155, 200→55; the rest lie
    // outside the span and are not compared.
    const Bytes grey = {255, 0, 100, 200, 255, 255, 255, 255};
    ASSERT_EQ(SendLine(0, grey, 0, 4, RF_RGBCONTONE_GRAY), 1);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(Bytes(m_lines[0].data.begin(), m_lines[0].data.begin() + 4), (Bytes{0, 255, 155, 55}));
    EXPECT_EQ(EndPage(), 1);

    // RGBM with intent 0: both bins of set 'H' (four planes) are used.
    p = Page();
    p.descriptor = 4;
    p.vertical = 300;
    p.format = RF_RGBCONTONE_RGBMRGBM;
    p.intent = PI_NOT_SET;
    ASSERT_EQ(StartPage(p), 1) << m_error;
    m_lines.clear();
    // Four bytes per pixel, eight pixels: 32 bytes in, and 32 out as four planes of eight.
    Bytes rgbm(32, 255);
    rgbm[0] = 0;
    rgbm[3] = 0;  // black photo pixel
    rgbm[4] = 0;
    rgbm[7] = 200;  // black graphic pixel
    ASSERT_EQ(SendLine(0, rgbm, 0, 8, RF_RGBCONTONE_RGBMRGBM), 1);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].bytes, 32u);
    EXPECT_EQ(EndPage(), 1);
}

TEST_F(ColorInline, ColourCorrectionRunsOncePerBinBeforeTheFirstLine) {
    const std::string plugin = FAKE_COCO_PLUGIN;
    // The plugin name is passed without its last three characters.
    ASSERT_TRUE(m_framework.AddPlugin(plugin.substr(0, plugin.size() - 3).c_str()));
    Bytes cocoTable(COCO_TABLE_SIZE, 0);
    // Only byte 0 of the correction data is set; the expected 103 below depends on that byte.
    cocoTable[0] = 100;
    ASSERT_TRUE(ColorTableWriter::WriteFile(Path("coco.lut"), cocoTable));
    m_framework.SetProperty("CoCoDataFilename", Path("coco.lut").c_str());

    QStartDoc doc;
    doc.SetProperty("CoCoClassName", "BrevandCoCo");
    // The correction class is named at document start; the correction lasts until the document
    // ends, as the end of this test shows.
    ASSERT_EQ(m_harness->Push(&doc), 1);

    const Bytes white(24, 255);
    // Converts one white pixel (span 0 to 1) on a fresh page and returns its value in each of the
    // three planes, at offsets 0, 8 and 16.
    auto firstPixel = [&](const Page& p) {
        m_lines.clear();
        EXPECT_EQ(StartPage(p), 1) << m_error;
        EXPECT_EQ(SendLine(0, white, 0, 1), 1);
        EndPage();
        return Bytes{m_lines.at(0).data[0], m_lines.at(0).data[8], m_lines.at(0).data[16]};
    };
    Page p;
    p.coco = 1;
    // Letter 'U', set 'G', quality 3 + table byte 100, one call for the bin.
    EXPECT_EQ(firstPixel(p), (Bytes{'U', 'G', 103}));
    // RGBM with intent 0 has two bins, each corrected once.
    p.format = RF_RGBCONTONE_RGBMRGBM;
    p.intent = PI_NOT_SET;
    // The third byte is still 103 with two bins, so each bin was corrected once and not once per
    // bin pass.
    EXPECT_EQ(firstPixel(p)[2], 103);

    // A short data file still corrects (the rest counts as 0); a missing one
    // leaves the bins as they are. Both say so on standard error, in lines
    // CUPS takes as debug lines (no job error).
    p = Page();
    p.coco = 1;
    ASSERT_TRUE(ColorTableWriter::WriteFile(Path("short.lut"), Bytes(cocoTable.begin(), cocoTable.begin() + 100)));
    const struct {
        const char* file;
        unsigned char corrected;  // third byte of the first pixel; 0: as without correction
        const char* message;
    } files[] = {{"short.lut", 103, "holds 100 of"}, {"absent.lut", 0, "cannot open"}};
    for (const auto& f : files) {
        m_framework.SetProperty("CoCoDataFilename", Path(f.file).c_str());
        testing::internal::CaptureStderr();
        const Bytes pixel = firstPixel(p);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(f.message), std::string::npos) << f.file << errors;
        std::istringstream lines(errors);
        // rfind with position 0 tests the prefix only: every line written to standard error must
        // begin with "DEBUG: ".
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("DEBUG: ", 0), 0u) << f.file << ": " << line;
        // A file marked 0 is checked only to differ from the corrected pixel, since without
        // correction the value comes from the table.
        if (f.corrected) EXPECT_EQ(pixel[2], f.corrected) << f.file;
        else EXPECT_NE(pixel, (Bytes{'U', 'G', 103})) << f.file;
    }
    // Restores the full data file so the following pages correct as at the start.
    m_framework.SetProperty("CoCoDataFilename", Path("coco.lut").c_str());

    p = Page();
    const Bytes plain = firstPixel(p);  // CoCoOnOff 0: the table as it is
    EXPECT_NE(plain, (Bytes{'U', 'G', 103}));
    p.coco = 1;
    m_coco = nullptr;  // no calibration block: no correction
    // CoCoOnOff 1 with a null calibration block must give the same pixel as correction switched
    // off.
    EXPECT_EQ(firstPixel(p), plain);

    QEndDoc end;
    EXPECT_EQ(m_harness->Push(&end), 1);
    m_coco = m_cocoBlock;
    // After document end the correction is gone, so even with the block back the pixel matches the
    // uncorrected one.
    EXPECT_EQ(firstPixel(p), plain);  // the object went with the document
}

TEST_F(ColorInline, MessagesPassThroughAndEmptySpansAreSent) {
    QStartDoc doc;
    EXPECT_EQ(m_harness->Push(&doc), 1);
    ASSERT_EQ(StartPage(Page()), 1);
    // An empty span (4 to 4) converts nothing, but the line still goes out with its offsets.
    EXPECT_EQ(SendLine(3, Bytes(24, 0), 4, 4), 1);  // nothing to convert, still sent
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].start, 4u);
    QCMYKContoneRaster other;
    // A CMYK contone raster arriving from upstream is passed on; it is the second 6 in the type
    // list below.
    EXPECT_EQ(m_harness->Push(&other), 1);
    m_harness->Output().result = 0;
    // With the downstream push returning 0, the line's push returns 0 too, though the line is
    // still sent and counted.
    EXPECT_EQ(SendLine(4, Bytes(24, 0), 0, 8), 0);  // the push result comes back
    m_harness->Output().result = 1;
    EXPECT_EQ(EndPage(), 1);
    QEndDoc end;
    EXPECT_EQ(m_harness->Push(&end), 1);
    // A null message returns 1 and adds no entry to the type list.
    EXPECT_EQ(m_harness->Push(nullptr), 1);
    // Document start 1, page start 2, three rasters 6, page end 3, document end 4.
    EXPECT_EQ(m_harness->Output().types, (std::vector<unsigned short>{1, 2, 6, 6, 6, 3, 4}));
    // Two page starts in a row: the first page's bins are given back (ASan).
    ASSERT_EQ(StartPage(Page()), 1);
    // A second page start without a page end must release the first page's bins; the leak shows
    // only under AddressSanitizer.
    ASSERT_EQ(StartPage(Page()), 1);
}

// The three elements of the default pipeline's input side, made by name and
// chained: sharpening, colour conversion, raster expansion.
TEST_F(ColorInline, ChainOfTheThreeElements) {
    const std::string engine = ENGINE_LIBRARY;
    // Loads the engine library so the three elements can be created by class name.
    ASSERT_TRUE(m_framework.AddPlugin(engine.substr(0, engine.size() - 3).c_str()));
    XAVO::EPipeline* pipeline = new XAVO::EPipeline(&m_framework);
    const char* names[3][2] = {{"EImageSharpen", "Sharpen"}, {"EColorInline", "Colour"},
                               {"ERasterExpansionAlgorithm", "Expand"}};
    for (auto& n : names) {
        XAVO::EObject* element = m_framework.CreateElement(n[0]);
        ASSERT_NE(element, nullptr) << n[0];
        element->SetProperty("Name", n[1]);
        ASSERT_TRUE(pipeline->AddElement(element));
    }
    // Sharpen feeds Colour and Colour feeds Expand, each on port 0.
    ASSERT_TRUE(pipeline->ConnectElements("Sharpen", 0, "Colour", 0));
    ASSERT_TRUE(pipeline->ConnectElements("Colour", 0, "Expand", 0));
    ElementHarness chain(pipeline);
    ASSERT_EQ(chain.InitializeResult(), 1);
    std::vector<Line> out;
    // Any raster leaving the chain is recorded without its bytes; only geometry and format are
    // checked.
    chain.Output().inspector = [&](XAVO::QObject* m) {
        if (QRaster* r = dynamic_cast<QRaster*>(m))
            out.push_back({r->m_b4YStart, r->m_eDOZRasterFormatType, r->m_b4PixelsPerRaster, r->m_b4BytesPerRaster,
                           r->m_b4XStartOffsetPixel, r->m_b4XEndOffsetPixel, Bytes()});
    };

    // A portrait edge-to-edge page, 100 x 150, oversprays 2 left and right,
    // 1 top and bottom: 104 pixels wide, 152 lines kept.
    QStartPage page;
    page.SetProperty("PrinterFamily", 5);
    page.SetProperty("DOZRasterFormat", 1);
    page.SetProperty("PrintableWidth", 100u);
    page.SetProperty("PrintableHeight", 150u);
    page.SetProperty("VerticalInputResolution", 600u);
    page.SetProperty("ColorPreference", 2);
    page.SetProperty("PageIntent", 1);
    page.SetProperty("PrintQuality", 3);
    page.SetProperty("RawMediaType", 1);
    page.SetProperty("ImageSharpeningLevel", 5);
    page.SetProperty("EdgeToEdge", 1u);
    page.SetProperty("ExpandRasters", 1u);
    page.SetProperty("LeftOverSprayPixels", static_cast<unsigned short>(2));
    page.SetProperty("RightOverSprayPixels", static_cast<unsigned short>(2));
    page.SetProperty("TopOverSprayPixels", static_cast<unsigned short>(1));
    page.SetProperty("BottomOverSprayPixels", static_cast<unsigned short>(1));
    page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 6);
    ASSERT_EQ(chain.Push(&page), 1);

    Bytes rgb(300);
    // A ramp of i × 5 that wraps past 255, so the 100 RGB pixels are not uniform.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 5);
    // Every line reuses the same buffer, which the elements read during the push.
    for (uint32_t y = 0; y < 150; ++y) {
        QRGBContoneRaster line;
        line.m_eDOZRasterFormatType = 1;
        line.m_b4YStart = y;
        line.m_b4PixelsPerRaster = 100;
        line.m_b4BytesPerRaster = 300;
        line.m_b4XStartOffsetPixel = 0;
        line.m_b4XEndOffsetPixel = 100;
        line.m_pbRasterData = rgb.data();
        ASSERT_EQ(chain.Push(&line), 1) << y;
    }
    QEndPage end;
    ASSERT_EQ(chain.Push(&end), 1);
    // 150 input lines plus one overspray line at top and bottom give 152, numbered afresh from 0.
    ASSERT_EQ(out.size(), 152u);
    for (uint32_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].y, i);
        EXPECT_EQ(out[i].format, 9u);
        // 100 printable pixels plus 2 on each side give 104, and three planes of 104 bytes give
        // 312.
        EXPECT_EQ(out[i].pixels, 104u);
        EXPECT_EQ(out[i].bytes, 3u * 104);
        EXPECT_EQ(out[i].end, 104u);
    }
    EXPECT_EQ(chain.Output().types.front(), 2);
    EXPECT_EQ(chain.Output().types.back(), 3);
}
