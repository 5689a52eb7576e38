// The halftone element in the harness: page start, contone lines, page end,
// pass-through, failures reported downstream, the test pattern.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EHalftoneModule.h"
#include "ElementHarness.h"
#include "HalftoneKernels.h"
#include "HalftoneSelection.h"
#include "QObjects.h"

namespace {

// The defaults describe a 64-pixel, 600-unit page with descriptor 55. Each test changes only the
// fields it needs.
struct Page {
    uint32_t width = 64, resolution = 600, azvane = 0, alternate = 0;
    uint16_t left = 0, right = 0;
    int descriptor = 55, dotCounts = 0, dilute = 0;
};

// The descriptor goes into the descriptor property set, and every other field goes into the start
// page's own properties.
void Fill(QStartPage& start, const Page& p) {
    start.SetProperty("PrintableWidth", p.width);
    start.SetProperty("HorizontalInputResolution", p.resolution);
    start.SetProperty("LeftOverSprayPixels", p.left);
    start.SetProperty("RightOverSprayPixels", p.right);
    start.SetProperty("DotCounts", p.dotCounts);
    start.SetProperty("DiluteTest", p.dilute);
    start.SetProperty("Azvane", p.azvane);
    start.SetProperty("UseAlternateModes", p.alternate);
    start.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", p.descriptor);
}

// The vectors run in parallel, with one entry per binary raster seen downstream. errorIds gets one
// entry per error message.
struct Seen {
    std::vector<std::vector<unsigned char>> lines;
    std::vector<uint32_t> starts, ends, pixels, formats, ys;
    std::vector<int> errorIds;
};

struct Fixture {
    ElementHarness h{new EHalftoneModule()};
    Seen seen;
    Fixture() {
        // The inspector copies each raster's bytes when the raster is sent, so later lines cannot
        // change what was recorded.
        h.Output().inspector = [this](XAVO::QObject* m) {
            if (m->GetType() == QTYPE_CMYKBINARYRASTER) {
                auto* r = static_cast<QCMYKBinaryRaster*>(m);
                seen.lines.emplace_back(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
                seen.starts.push_back(r->m_b4XStartOffsetPixel);
                seen.ends.push_back(r->m_b4XEndOffsetPixel);
                seen.pixels.push_back(r->m_b4PixelsPerRaster);
                seen.formats.push_back(r->m_eDOZRasterFormatType);
                seen.ys.push_back(r->m_b4YStart);
            } else if (m->GetType() == QTYPE_ERROR) {
                int id = 0;
                m->GetProperty("ErrorID", &id, 0);
                seen.errorIds.push_back(id);
                // Only the element's own error object is checked for the name EHalftoneError.
                if (m == &Module().m_Error) {
                    char name[64];
                    m->GetProperty("EObjectName", name, sizeof name, "");
                    EXPECT_STREQ(name, "EHalftoneError");
                }
            }
        };
    }
    EHalftoneModule& Module() { return h.ElementAs<EHalftoneModule>(); }
    // The "ErrorID" the element's error holds (it is never sent on).
    int ErrorId() {
        int id = 0;
        Module().m_Error.GetProperty("ErrorID", &id, 0);
        return id;
    }
    // Returns what the push of the start page returned: 1 accepted, 0 refused.
    int Start(const Page& p) {
        QStartPage start;
        Fill(start, p);
        return h.Push(&start);
    }
};

struct Contone {
    QCMYKContoneRaster raster;
    std::vector<unsigned char> data;
    // Every byte of the line is set to level, and data owns the buffer that raster points at for
    // as long as the object lives.
    Contone(uint32_t y, size_t bytes, unsigned char level, uint32_t first, uint32_t end) : data(bytes, level) {
        raster.m_eDOZRasterFormatType = 9;
        raster.m_b4YStart = y;
        raster.m_b4XStart = 3;
        raster.m_b4XStartOffsetPixel = first;
        raster.m_b4XEndOffsetPixel = end;
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(bytes);
        raster.m_pbRasterData = data.data();
    }
};

}  // namespace

TEST(EHalftoneModule, InitializeMakesOnePadEachAndNamesTheElement) {
    Fixture f;
    EXPECT_EQ(f.h.InitializeResult(), 1);
    EXPECT_EQ(f.Module().GetSinkPadCount(), 1);
    EXPECT_EQ(f.Module().GetSourcePadCount(), 1);
    char text[64];
    f.Module().GetProperty("EObjectType", text, sizeof text, "");
    EXPECT_STREQ(text, "EHalftoneModule");
    f.Module().GetProperty("EObjectName", text, sizeof text, "");
    EXPECT_STREQ(text, "EHalftoneModule");
}

TEST(EHalftoneModule, PageGeometryAndKernelChoice) {
    struct Case { Page page; const char* kernel; uint32_t scale, width, bytes, format; };
    std::vector<Case> cases;
    { Page p; p.width = 1000, p.left = 10, p.right = 14, p.descriptor = 55, p.azvane = 2;
      // Width 1000 + 10 + 14 over-spray gives 1024. 1024 x 2 bits is 256 bytes per plane, and 1536
      // bytes is six such planes.
      cases.push_back({p, "CMYKcm22_100050", 2, 1024, 1536, 16}); }
    { Page p; p.descriptor = 4, p.resolution = 300; cases.push_back({p, "CMYK22_100100", 1, 64, 32, 12}); }
    { Page p; p.descriptor = 48, p.azvane = 1; cases.push_back({p, "K2_050_Azvane_4", 2, 64, 16, 11}); }
    { Page p; p.descriptor = 48, p.azvane = 2; cases.push_back({p, "K2_050", 2, 64, 16, 11}); }
    { Page p; p.descriptor = 49, p.azvane = 0; cases.push_back({p, "CMY2_100_Azvane_4", 2, 64, 48, 12}); }
    { Page p; p.descriptor = 130, p.azvane = 1, p.alternate = 1; cases.push_back({p, "CMY2_50_Azvane_2", 2, 64, 48, 12}); }
    { Page p; p.descriptor = 81, p.azvane = 16; cases.push_back({p, "CMY2_25_Azvane_16", 4, 64, 96, 12}); }
    { Page p; p.descriptor = 65, p.width = 5; cases.push_back({p, "CMY2_50_Azvane_8", 4, 5, 9, 12}); }
    for (const Case& c : cases) {
        Fixture f;
        const int result = f.Start(c.page);
        EXPECT_STREQ(f.Module().GetKernelName(), c.kernel);
        EXPECT_EQ(f.Module().m_b4Scale, c.scale) << c.kernel;
        EXPECT_EQ(f.Module().m_b4Width, c.width) << c.kernel;
        EXPECT_EQ(f.Module().m_BinaryRaster.m_b4BytesPerRaster, c.bytes) << c.kernel;
        EXPECT_EQ(f.Module().m_BinaryRaster.m_eDOZRasterFormatType, c.format) << c.kernel;
        // Four- and six-ink kernels are not part of this library yet: their
        // page start is refused with an error.
        if (FindHalftoneKernel(c.kernel)->b4InputPlanes > 3 && f.Module().GetHalftone() == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(f.ErrorId(), DOZ_NOT_SUPPORTED);
            EXPECT_TRUE(f.h.Output().types.empty());
            continue;
        }
        EXPECT_EQ(result, 1) << c.kernel;
        ASSERT_NE(f.Module().GetHalftone(), nullptr);
        EXPECT_EQ(f.Module().GetHalftone()->m_b4Width, c.width);
        // A successful page start forwards only the start page itself.
        EXPECT_EQ(f.h.Output().types, std::vector<unsigned short>{QTYPE_STARTPAGE});
    }
}

// A failure is held in the element's error and answered with 0; nothing goes
// downstream, neither the message nor the error.
TEST(EHalftoneModule, UnusablePageStartsAreReportedAndNotForwarded) {
    struct Case { Page page; int error; };
    std::vector<Case> cases;
    // Descriptors 0, 5, 151 and -1 are each refused as unsupported.
    for (int d : {0, 5, 151, -1}) { Page p; p.descriptor = d; cases.push_back({p, DOZ_NOT_SUPPORTED}); }
    { Page p; p.descriptor = 2, p.resolution = 0; cases.push_back({p, DOZ_INVALID_HORIZONTAL_RESOLUTION}); }
    { Page p; p.descriptor = 2, p.resolution = 600; cases.push_back({p, DOZ_INVALID_HORIZONTAL_RESOLUTION}); }
    { Page p; p.descriptor = 65, p.resolution = 1200; cases.push_back({p, DOZ_INVALID_HORIZONTAL_RESOLUTION}); }
    { Page p; p.descriptor = 2, p.resolution = 300, p.width = 0; cases.push_back({p, DOZ_INVALID_PRINTABLE_WIDTH}); }
    { Page p; p.descriptor = 2, p.resolution = 300, p.width = 0xFFFFFFFF; cases.push_back({p, DOZ_INVALID_PRINTABLE_WIDTH}); }
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.Start(c.page), 0) << c.page.descriptor;
        EXPECT_TRUE(f.h.Output().types.empty()) << c.page.descriptor;
        EXPECT_EQ(f.ErrorId(), c.error) << c.page.descriptor;
        EXPECT_EQ(f.Module().GetHalftone(), nullptr);
        // A line of such a page is not converted either.
        Contone line(1, 64, 100, 0, 64);
        EXPECT_EQ(f.h.Push(&line.raster), 0);
        EXPECT_EQ(f.ErrorId(), DOZ_INVALID_STATE);
        EXPECT_TRUE(f.h.Output().types.empty());
        EXPECT_TRUE(f.seen.errorIds.empty());
    }
}

TEST(EHalftoneModule, LinesAreHalftonedIntoTheElementsOwnMessage) {
    Fixture f;
    Page p;
    // Three planes of 40 pixels give 120 input bytes. At scale 4 each plane is 160 bits, or 20
    // bytes, so 60 bytes per line.
    p.descriptor = 149, p.azvane = 2, p.width = 40, p.resolution = 150;  // CMY2_100, scale 4
    ASSERT_EQ(f.Start(p), 1);
    // The same lines through a kernel of the same class directly.
    CMY2_100 reference;
    reference.m_b4BytesPerLine = 60, reference.m_b4Scale = 4, reference.m_b4Width = 40, reference.m_b4PlaneStride = 20;
    reference.Initialize();
    for (uint32_t y = 0; y < 4; ++y) {
        // Levels 30, 90, 150 and 210 over pixels 10 to 20.
        Contone line(y, 120, static_cast<unsigned char>(60 * y + 30), 10, 20);
        std::vector<unsigned char> expected(60);
        // The reference converts a copy, so the bytes the element receives are exactly what the
        // test built.
        std::vector<unsigned char> copy = line.data;
        reference.Convert(copy.data(), expected.data(), y, 10, 20);
        EXPECT_EQ(f.h.Push(&line.raster), 1);
        ASSERT_EQ(f.seen.lines.size(), y + 1);
        EXPECT_EQ(f.seen.lines.back(), expected);
        // At scale 4, pixels 10 to 20 become output offsets 40 to 80, and 160 is 40 pixels x 4.
        EXPECT_EQ(f.seen.starts.back(), 40u);
        EXPECT_EQ(f.seen.ends.back(), 80u);
        EXPECT_EQ(f.seen.pixels.back(), 160u);
        EXPECT_EQ(f.seen.formats.back(), 12u);
        EXPECT_EQ(f.seen.ys.back(), y);
    }
    QEndPage end;
    EXPECT_EQ(f.h.Push(&end), 1);
    // Page end releases the halftone object.
    EXPECT_EQ(f.Module().GetHalftone(), nullptr);
    // One 7 is recorded per converted line, between the page start and page end.
    EXPECT_EQ(f.h.Output().types,
              (std::vector<unsigned short>{QTYPE_STARTPAGE, 7, 7, 7, 7, QTYPE_ENDPAGE}));
}

TEST(EHalftoneModule, ShortOrMissingLineDataIsAnError) {
    Fixture f;
    Page p;
    p.descriptor = 3, p.resolution = 300, p.width = 50;  // three planes of 50
    ASSERT_EQ(f.Start(p), 1);
    // Three planes of 50 need 150 bytes, so 149 is one short.
    Contone shortLine(1, 149, 10, 0, 50);
    EXPECT_EQ(f.h.Push(&shortLine.raster), 0);
    EXPECT_EQ(f.ErrorId(), DOZ_INVALID_VALUE);
    // Resetting the ID makes the next check show an error raised by the missing-data line itself.
    f.Module().m_Error.SetProperty("ErrorID", 0);
    Contone noData(2, 150, 10, 0, 50);
    noData.raster.m_pbRasterData = nullptr;
    EXPECT_EQ(f.h.Push(&noData.raster), 0);
    EXPECT_EQ(f.ErrorId(), DOZ_INVALID_VALUE);
    EXPECT_EQ(f.h.Output().types, std::vector<unsigned short>{QTYPE_STARTPAGE});  // no error went downstream
    // Offsets beyond the line are kept inside it.
    Contone wide(3, 150, 255, 0, 5000);
    EXPECT_EQ(f.h.Push(&wide.raster), 1);
    EXPECT_EQ(f.seen.lines.size(), 1u);
}

TEST(EHalftoneModule, OtherMessagesPassThrough) {
    Fixture f;
    QStartDoc doc;
    QEndDoc endDoc;
    QError error;
    QRGBContoneRaster rgb;
    // The downstream result is set to 0 so that it can be told apart from the element's own 1.
    f.h.Output().result = 0;
    EXPECT_EQ(f.h.Push(&doc), 0);     // the downstream result
    EXPECT_EQ(f.h.Push(&endDoc), 0);
    EXPECT_EQ(f.h.Push(&error), 1);   // forwarded, 1 whatever came back
    EXPECT_EQ(f.h.Push(&rgb), 1);
    QEndPage endPage;                 // no kernel: just forwarded
    EXPECT_EQ(f.h.Push(&endPage), 0);
    // A null message returns 1 and adds nothing to the output types.
    EXPECT_EQ(f.h.Push(nullptr), 1);
    // Five messages were forwarded, one per non-null push, in order.
    EXPECT_EQ(f.h.Output().types, (std::vector<unsigned short>{1, 4, 11, 5, 3}));
    QEndDoc eof;
    eof.SetEOF(1);
    f.h.Output().result = 7;
    // An end of document marked EOF returns whatever came back from downstream.
    EXPECT_EQ(f.h.Push(&eof), 7);
}

TEST(EHalftoneModule, UnlinkedElementReportsBrokenPipe) {
    EHalftoneModule module;
    ASSERT_EQ(module.Initialize(), 1);
    QStartDoc doc;
    QError error;
    testing::internal::CaptureStderr();
    // With no linked sink, a forwarded document returns 0. An error still returns 1, and the pad
    // writes its broken-pipe line to stderr.
    EXPECT_EQ(module.DataArrived(&doc, 0), 0);
    EXPECT_EQ(module.DataArrived(&error, 0), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SourcePad: No sink pad (broken pipe)\n"), std::string::npos);
}

TEST(EHalftoneModule, DotCountsAreWrittenAtPageEndWhenAsked) {
    namespace fs = std::filesystem;
    // On POSIX, the name "c:\dotcounts.txt" is a plain relative file name. The test therefore
    // works inside its own temporary directory and restores the old one afterwards.
    const fs::path dir = fs::temp_directory_path() / ("halftone-module-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    // The value 65536 must leave no file, and 1 must write one.
    for (int dotCounts : {65536, 1}) {
        fs::remove("c:\\dotcounts.txt");
        Fixture f;
        Page p;
        p.descriptor = 2, p.resolution = 300, p.width = 32, p.dotCounts = dotCounts;
        ASSERT_EQ(f.Start(p), 1);
        Contone line(1, 32, 255, 0, 32);
        f.h.Push(&line.raster);
        QEndPage end;
        f.h.Push(&end);
        EXPECT_EQ(fs::exists("c:\\dotcounts.txt"), dotCounts == 1);
        if (dotCounts == 1) {
            std::stringstream text;
            text << std::ifstream("c:\\dotcounts.txt").rdbuf();
            EXPECT_NE(text.str().find("Algorithm = 1000\n"), std::string::npos);
            // After a full line at 255, the report has no "K = 0" line.
            EXPECT_EQ(text.str().find("K = 0\n"), std::string::npos);
        }
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

TEST(EHalftoneModule, TestPatternDrawsOnSixInkPagesOnly) {
    // The line counter is static, so it is reset before each part of the test.
    EHalftoneModule::SetDiluteLineCount(0);
    std::vector<unsigned char> line(EHalftoneModule::DILUTE_LINE_BYTES, 7);
    EHalftoneModule module;
    module.m_b2DiluteTest = 2;
    module.m_eBinaryCMYKDescriptor = static_cast<tagBinaryCMYKDescriptor>(50);
    // Descriptor 50 returns 1 and leaves the line untouched, but the counter still advances.
    EXPECT_EQ(module.DiluteTest(line.data()), 1);
    EXPECT_EQ(line, std::vector<unsigned char>(line.size(), 7));
    EXPECT_EQ(EHalftoneModule::GetDiluteLineCount(), 1u);

    module.m_eBinaryCMYKDescriptor = static_cast<tagBinaryCMYKDescriptor>(55);
    EHalftoneModule::SetDiluteLineCount(0);
    module.DiluteTest(line.data());
    const unsigned char V8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (unsigned x = 0; x < 4800; ++x) {
        // Planes are 4800 bytes each. Plane 0 steps through the eight V8 levels, 300 pixels each,
        // and is 0 from pixel 2400 on.
        ASSERT_EQ(line[x], x < 2400 ? V8[x / 300] : 0) << x;   // plane 0 ramp
        ASSERT_EQ(line[4 * 4800 + x], 0) << x;                 // plane 4 flat V8[0]
    }
    for (unsigned i = 4800; i < 4 * 4800; ++i) ASSERT_EQ(line[i], 0);
    // Mode 1, third block: plane 4 flat at V5[n - 10].
    module.m_b2DiluteTest = 1;
    // A counter of 6600 puts the next call in block n = 11.
    EHalftoneModule::SetDiluteLineCount(6600);  // n = 11
    module.DiluteTest(line.data());
    EXPECT_EQ(line[4 * 4800 + 300], 232);
    EXPECT_EQ(line[4 * 4800 + 299], 255);
    EXPECT_EQ(line[3300], 255);
    EXPECT_EQ(line[4800 + 3600], 255);
    // A line shorter than the pattern is left as it came; the counter runs on.
    std::vector<unsigned char> shortLine(100, 9);
    module.DiluteTest(shortLine.data(), 100);
    EXPECT_EQ(shortLine, std::vector<unsigned char>(100, 9));
    // The two calls after 6600 raise the counter to 6602, including the short one.
    EXPECT_EQ(EHalftoneModule::GetDiluteLineCount(), 6602u);
}
