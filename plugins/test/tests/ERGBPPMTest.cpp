// ERGBPPM alone: pages of RGB rasters become P6 pictures, read back here.
#include <gtest/gtest.h>

#include "ElementHarness.h"
#include "ERGBPPM.h"
#include "TestElementsFixture.h"

namespace {

// A page start carrying the printable size that the picture is sized from, and a matching page
// end.
struct PPMPage {
    QStartPage start;
    QEndPage end;
    PPMPage(int width, int height) {
        start.SetProperty("PrintableWidth", width);
        start.SetProperty("PrintableHeight", height);
    }
};

// A raster line of `width` pixels whose every byte is `value`.
struct RGBLine {
    QRGBContoneRaster raster;
    std::vector<unsigned char> data;
    RGBLine(uint32_t y, int width, unsigned char value, uint32_t format = RF_RGBCONTONE_RGBRGB) {
        // Any format other than RGBRGB is given 4 bytes a pixel.
        const int perPixel = format == RF_RGBCONTONE_RGBRGB ? 3 : 4;
        data.assign(static_cast<size_t>(width) * perPixel, value);
        raster.m_eDOZRasterFormatType = format;
        raster.m_b4YStart = y;
        raster.m_b4PixelsPerRaster = width;
        // The byte count comes from the buffer; width 2 in RGBRGB gives 6.
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
        raster.m_pbRasterData = data.data();
    }
    // Cleared so that the raster's destructor never reaches data.
    ~RGBLine() { raster.m_pbRasterData = nullptr; }
};

// "Filename" is a base name; the pictures read back here are named base.NNN.ppm by page.
// "Passthrough" is set only when nonzero, so it is otherwise absent.
ERGBPPM* Dump(const TempDir& dir, int passthrough = 0) {
    ERGBPPM* element = new ERGBPPM;
    element->SetProperty("Filename", (dir / "scan").c_str());
    if (passthrough) element->SetProperty("Passthrough", passthrough);
    return element;
}

}  // namespace

// Page of 2 by 6 with lines at 1, 2 and 5: rows 0, 3 and 4 get no line and come out white.
TEST(ERGBPPM, GapsAndTheRestOfThePageAreWhite) {
    TempDir dir;
    ElementHarness h(Dump(dir));
    // Initialization succeeds with "Filename" set.
    ASSERT_EQ(h.InitializeResult(), 1);
    PPMPage page(2, 6);
    RGBLine one(1, 2, 10), two(2, 2, 20), five(5, 2, 50);
    for (XAVO::QObject* q : std::vector<XAVO::QObject*>{&page.start, &one.raster, &two.raster, &five.raster, &page.end})
        EXPECT_EQ(h.Push(q), 1);

    const Picture picture = ReadPicture(dir / "scan.001.ppm");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.magic, "P6");
    EXPECT_EQ(ReadFile(dir / "scan.001.ppm").substr(0, 3), "P6\n");
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 6);
    EXPECT_EQ(picture.maxValue, 255);
    // Each row is 2 pixels of 3 bytes, 6 bytes; a pixel no line wrote is 255 in every byte.
    const std::string row10(6, char(10)), row20(6, char(20)), row50(6, char(50)), white(6, char(255));
    // Lines are numbered from 0: line y is row y of the picture.
    EXPECT_EQ(picture.data, white + row10 + row20 + white + white + row50);
}

// The picture holds exactly the rows its header gives, whatever lines come:
// lines number from 0 as the engine numbers them, a line at or below the
// page's height and a line above the rows written are refused.
TEST(ERGBPPM, ThePictureHoldsTheRowsItsHeaderStates) {
    // Each case gives the lines pushed, the rows expected in the picture and how many lines must
    // be refused.
    const struct {
        const char* name;
        std::vector<uint32_t> lines;
        std::string rows;  // one character a row: the line's value, or '.' for white
        int refused;
    } cases[] = {
        {"every line from 0", {0, 1, 2}, "012", 0},
        {"first and last", {0, 2}, "0.2", 0},
        {"the height is below the page", {1, 3}, ".1.", 1},
        {"a line again", {1, 1, 2}, ".12", 1},
        {"a line back", {2, 0}, "..2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Refusals are counted by the "ERROR: ERGBPPM" messages written to stderr.
        testing::internal::CaptureStderr();
        {
            ElementHarness h(Dump(dir, 1));
            PPMPage page(1, 3);
            EXPECT_EQ(h.Push(&page.start), 1);
            for (uint32_t y : c.lines) {
                // The value '0' + y makes each row's bytes the digit of its line, so the rows
                // string can be compared directly.
                RGBLine line(y, 1, static_cast<unsigned char>('0' + y));
                EXPECT_EQ(h.Push(&line.raster), 1);
            }
            EXPECT_EQ(h.Push(&page.end), 1);
            // Passthrough 1 forwards every message, refused lines too: the lines plus the page
            // start and end.
            EXPECT_EQ(h.Output().types.size(), c.lines.size() + 2);  // every line passes on
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        size_t count = 0;
        // Searching again from at + 1 counts each occurrence once.
        for (size_t at = errors.find("ERROR: ERGBPPM"); at != std::string::npos; at = errors.find("ERROR: ERGBPPM", at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<size_t>(c.refused)) << errors;
        const Picture picture = ReadPicture(dir / "scan.001.ppm");
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.height, 3);
        std::string expected;
        // One pixel a row, so each row character stands for 3 bytes.
        for (char row : std::string(c.rows)) expected += std::string(3, row == '.' ? char(255) : row);
        EXPECT_EQ(picture.data, expected);
    }
}

// Four-byte pixels keep three bytes: XRGB drops the first byte of each pixel and RGBM drops the
// fourth.
TEST(ERGBPPM, FourBytePixelFormatsKeepTheirColourBytes) {
    TempDir dir;
    ElementHarness h(Dump(dir));
    PPMPage page(2, 2);
    RGBLine xrgb(0, 2, 0, RF_RGBCONTONE_XRGBXRGB), rgbm(1, 2, 0, RF_RGBCONTONE_RGBMRGBM);
    // Bytes 1 to 8 in both buffers let the kept bytes show their positions: XRGB keeps 2 3 4 and 6
    // 7 8, RGBM keeps 1 2 3 and 5 6 7.
    for (size_t i = 0; i < 8; ++i) xrgb.data[i] = rgbm.data[i] = static_cast<unsigned char>(i + 1);
    h.Push(&page.start);
    h.Push(&xrgb.raster);
    h.Push(&rgbm.raster);
    h.Push(&page.end);
    const Picture picture = ReadPicture(dir / "scan.001.ppm");
    EXPECT_EQ(picture.data, std::string("\2\3\4\6\7\10" "\1\2\3\5\6\7"));
}

// With "CapturePage" 2 only the second of three pages is written, as scan.002.ppm; it has no
// rasters, so 3 by 2 pixels of 3 bytes give 18 bytes of 255.
TEST(ERGBPPM, OnlyTheCapturePageIsWrittenAndPagesWithoutRastersAreWhite) {
    TempDir dir;
    ERGBPPM* element = Dump(dir);
    element->SetProperty("CapturePage", 2);
    ElementHarness h(element);
    PPMPage page(3, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.Push(&page.start), 1);
        EXPECT_EQ(h.Push(&page.end), 1);
    }
    EXPECT_FALSE(FileExists(dir / "scan.001.ppm"));
    EXPECT_FALSE(FileExists(dir / "scan.003.ppm"));
    const Picture picture = ReadPicture(dir / "scan.002.ppm");
    EXPECT_EQ(picture.data, std::string(18, char(255)));
}

// A width of 0 still writes the header, with no pixel bytes after it.
TEST(ERGBPPM, WidthZeroGivesLinesWithoutPixelBytes) {
    TempDir dir;
    ElementHarness h(Dump(dir));
    PPMPage page(0, 3);
    h.Push(&page.start);
    h.Push(&page.end);
    EXPECT_EQ(ReadFile(dir / "scan.001.ppm"), "P6\n0 3\n255\n");
}

// The second run overwrites the file instead of appending: one white pixel follows a single
// header.
TEST(ERGBPPM, ARunAgainReplacesThePicture) {
    TempDir dir;
    for (int run = 0; run < 2; ++run) {
        ElementHarness h(Dump(dir));
        PPMPage page(1, 1);
        h.Push(&page.start);
        h.Push(&page.end);
    }
    EXPECT_EQ(ReadFile(dir / "scan.001.ppm"), "P6\n1 1\n255\n\377\377\377");
}

// With "Passthrough" 2 there are two pads; a message goes to pad 0 and then pad 1, and a 0 from
// pad 0 stops it before pad 1 and is returned.
TEST(ERGBPPM, PassthroughReachesEveryPadInOrderAndStopsAtAFailure) {
    TempDir dir;
    ERGBPPM element;
    element.SetProperty("Filename", (dir / "scan").c_str());
    element.SetProperty("Passthrough", 2);
    ASSERT_EQ(element.Initialize(), 1);
    ASSERT_EQ(element.GetSourcePadCount(), 2);
    std::vector<int> order;
    SinkElement first, second;
    first.inspector = [&](XAVO::QObject*) { order.push_back(1); };
    second.inspector = [&](XAVO::QObject*) { order.push_back(2); };
    Link(element, 0, first);
    Link(element, 1, second);
    QEndDoc other;
    EXPECT_EQ(element.DataArrived(&other, 0), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    first.result = 0;
    EXPECT_EQ(element.DataArrived(&other, 0), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    // A null message is answered with 1.
    EXPECT_EQ(element.DataArrived(nullptr, 0), 1);
}

TEST(ERGBPPM, BadInputFailsWithoutWriting) {
    TempDir dir;
    {
        ElementHarness h(new ERGBPPM);  // no "Filename"
        PPMPage page(2, 2);
        // Without "Filename" a page start fails with 0.
        EXPECT_EQ(h.Push(&page.start), 0);
        RGBLine line(1, 2, 0);
        // A raster with no page being captured is answered with 1.
        EXPECT_EQ(h.Push(&line.raster), 1);  // no page is being captured
    }
    {
        ElementHarness h(Dump(dir, 1));
        PPMPage page(4, 2);
        ASSERT_EQ(h.Push(&page.start), 1);
        // A format that is neither RGBRGB, XRGB nor RGBM is refused with 0.
        RGBLine grey(1, 4, 0, RF_RGBCONTONE_GRAY);
        EXPECT_EQ(h.Push(&grey.raster), 0);  // unsupported format
        RGBLine shortLine(1, 2, 0);          // two pixels on a page of four
        EXPECT_EQ(h.Push(&shortLine.raster), 0);
        // Only the page start was forwarded; the two failing rasters were not passed on, unlike
        // refused lines, which return 1 and do pass on.
        EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{2}));
        QStartPage negative;
        negative.SetProperty("PrintableWidth", -1);
        // A negative printable width fails the page start.
        EXPECT_EQ(h.Push(&negative), 0);
    }
}

// "Debug" prints one line with the message's class name for each message; a null message prints
// nothing.
TEST(ERGBPPM, DebugTracesEveryMessage) {
    ERGBPPM element;
    element.SetProperty("Debug", 1);
    ASSERT_EQ(element.Initialize(), 1);
    QEndDoc end;
    QSwath swath;
    testing::internal::CaptureStdout();
    EXPECT_EQ(element.DataArrived(&end, 0), 1);
    EXPECT_EQ(element.DataArrived(&swath, 0), 1);
    EXPECT_EQ(element.DataArrived(nullptr, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERGBPPM::DataArrived: QEndDoc\nERGBPPM::DataArrived: QSwath\n");
}
