// EBinaryCMYK alone: binary pages as PBM planes and composite, contone pages
// as a PPM, read back here.
#include <gtest/gtest.h>

#include "EBinaryCMYK.h"
#include "ElementHarness.h"
#include "TestElementsFixture.h"

namespace {

EBinaryCMYK* Dump(const TempDir& dir) {
    auto* element = new EBinaryCMYK;
    element->SetProperty("Filename", (dir / "dump").c_str());
    return element;
}

void StartPage(ElementHarness& h, int descriptor, int height, unsigned verticalResolution = 600) {
    QStartPage page;
    page.SetProperty("BinaryCMYKDescriptor", descriptor);
    page.SetProperty("PrintableHeight", height);
    page.SetProperty("VerticalInputResolution", verticalResolution);
    h.Push(&page);
}

struct Line {
    QCMYKBinaryRaster binary;
    QCMYKContoneRaster contone;
    std::vector<unsigned char> data;
    Line(uint32_t y, std::vector<unsigned char> bytes, uint32_t pixels) : data(std::move(bytes)) {
        for (QRaster* r : {static_cast<QRaster*>(&binary), static_cast<QRaster*>(&contone)}) {
            r->m_b4YStart = y;
            r->m_b4PixelsPerRaster = pixels;
            r->m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
            r->m_pbRasterData = data.data();
        }
    }
    ~Line() { binary.m_pbRasterData = contone.m_pbRasterData = nullptr; }
};

}  // namespace

TEST(EBinaryCMYK, DescriptorTableRows) {
    // Descriptor, vertical resolution, planes; null rows have no entry.
    const struct {
        uint32_t descriptor, resolution, planes;
    } rows[] = {{2, 300, 1},   {4, 300, 4},   {5, 600, 1},   {76, 600, 1},  {57, 600, 3},  {58, 600, 4},
                {11, 600, 6},  {45, 600, 6},  {77, 600, 6},  {47, 600, 7},  {78, 600, 7},  {33, 600, 12},
                {34, 600, 13}, {48, 1200, 1}, {80, 1200, 3}, {82, 1200, 4}, {52, 1200, 6}, {85, 1200, 6},
                {53, 1200, 7}, {84, 1200, 7}};
    for (const auto& row : rows) {
        const EBinaryCMYK::DescriptorRow* found = EBinaryCMYK::FindDescriptorRow(row.descriptor);
        ASSERT_NE(found, nullptr) << row.descriptor;
        EXPECT_EQ(found->b4VerticalResolution, row.resolution) << row.descriptor;
        EXPECT_EQ(found->b2Planes, row.planes) << row.descriptor;
    }
    for (uint32_t none : {0u, 1u, 81u, 86u, 150u}) EXPECT_EQ(EBinaryCMYK::FindDescriptorRow(none), nullptr) << none;
}

TEST(EBinaryCMYK, PlanesAndCompositeWithBlankRows) {
    TempDir dir;
    {
        ElementHarness h(Dump(dir));
        StartPage(h, 11, 10);  // 6 planes; 600 / 600: multiplier 1
        // Two bytes a plane; plane k of the line holds k + 1 in its first byte.
        std::vector<unsigned char> bytes(12, 0);
        for (int k = 0; k < 6; ++k) bytes[2 * k] = static_cast<unsigned char>(1u << k);
        bytes[11] = 0x80;
        Line five(5, bytes, 16), eight(8, bytes, 16);
        EXPECT_EQ(h.Push(&five.binary), 1);
        EXPECT_EQ(h.Push(&eight.binary), 1);
        QEndPage end;
        EXPECT_EQ(h.Push(&end), 1);
    }
    for (int k = 0; k < 6; ++k) {
        char name[32];
        snprintf(name, sizeof name, "dump.001.%02d.pbm", k);
        const Picture plane = ReadPicture(dir / name);
        ASSERT_TRUE(plane.ok) << name;
        EXPECT_EQ(plane.magic, "P4");
        EXPECT_EQ(plane.width, 16);
        EXPECT_EQ(plane.height, 10);
        ASSERT_EQ(plane.data.size(), 20u) << name;
        std::string row(2, '\0');
        row[0] = static_cast<char>(1u << k);
        if (k == 5) row[1] = '\x80';
        const std::string blank(2, '\0');
        // Lines are numbered from 0: line y is row y.
        EXPECT_EQ(plane.data, blank + blank + blank + blank + blank + row + blank + blank + row + blank) << name;
    }
    const Picture composite = ReadPicture(dir / "dump.001.composite.pbm");
    ASSERT_EQ(composite.data.size(), 20u);
    EXPECT_EQ(composite.data.substr(10, 2), std::string("\x3F\x80", 2));
    EXPECT_EQ(composite.data.substr(12, 4), std::string(4, '\0'));  // rows 6 and 7
}

TEST(EBinaryCMYK, ContonePixelsBecomeRGB) {
    TempDir dir;
    {
        ElementHarness h(Dump(dir));
        StartPage(h, 0, 2);
        // Three pixels; planes C, c, M, m, Y, y, K of three bytes each.
        std::vector<unsigned char> planes = {
            255, 0, 10,  // C
            255, 0, 10,  // c
            0, 0, 20,    // M
            0, 0, 20,    // m
            0, 0, 30,    // Y
            0, 0, 31,    // y
            0, 0, 255};  // K
        Line line(0, planes, 3);
        EXPECT_EQ(h.Push(&line.contone), 1);
        QEndPage end;
        h.Push(&end);
    }
    const Picture picture = ReadPicture(dir / "dump.001.ppm");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // C = c = 255 gives red 0; no ink is white; K = 255 is black. Second row white.
    EXPECT_EQ(picture.data, std::string("\0\377\377\377\377\377\0\0\0", 9) + std::string(9, '\377'));
}

TEST(EBinaryCMYK, OnlyTheCapturePageAndNothingWithoutFilename) {
    TempDir dir;
    {
        EBinaryCMYK* element = Dump(dir);
        element->SetProperty("CapturePage", 2);
        element->SetProperty("Passthrough", 1);
        ElementHarness h(element);
        Line line(0, std::vector<unsigned char>(3, 0xFF), 8);
        QEndPage end;
        for (int page = 1; page <= 3; ++page) {
            StartPage(h, 2, 1);
            EXPECT_EQ(h.Push(&line.binary), 1);
            EXPECT_EQ(h.Push(&end), 1);
        }
        EXPECT_EQ(h.Output().types.size(), 9u);
    }
    EXPECT_FALSE(FileExists(dir / "dump.001.00.pbm"));
    EXPECT_TRUE(FileExists(dir / "dump.002.00.pbm"));
    EXPECT_FALSE(FileExists(dir / "dump.003.00.pbm"));

    ElementHarness h(new EBinaryCMYK);  // no "Filename", "Passthrough" 0: a sink
    StartPage(h, 2, 1);
    Line line(0, std::vector<unsigned char>(1, 0xFF), 8);
    EXPECT_EQ(h.Push(&line.binary), 1);
    EXPECT_TRUE(h.Output().types.empty());
}

TEST(EBinaryCMYK, BadLinesAreRefusedWithoutCrashing) {
    TempDir dir;
    {
        ElementHarness h(Dump(dir));
        StartPage(h, 3, 4);  // three planes
        Line wide(1, std::vector<unsigned char>(6, 1), 16), narrow(2, std::vector<unsigned char>(3, 1), 16),
            below(9, std::vector<unsigned char>(6, 1), 16);
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.Push(&wide.binary), 1);
        EXPECT_EQ(h.Push(&narrow.binary), 1);  // too short for 3 planes of 2 bytes
        EXPECT_EQ(h.Push(&below.binary), 1);   // below the page
        testing::internal::GetCapturedStderr();
        QEndPage end;
        h.Push(&end);
    }
    const Picture plane = ReadPicture(dir / "dump.001.00.pbm");
    EXPECT_EQ(plane.data.size(), 8u);  // 4 rows of 2 bytes: nothing more
}

TEST(EBinaryCMYK, HeightFromOverSprayAndTheModesVerticalResolution) {
    TempDir dir;
    {
        ElementHarness h(Dump(dir));
        QStartPage page;
        page.SetProperty("BinaryCMYKDescriptor", 48);  // 1200 dpi, one plane
        page.SetProperty("PrintableHeight", 3);
        page.SetProperty("VerticalInputResolution", 600u);
        page.SetProperty("EdgeToEdge", 1u);
        page.SetProperty("TopOverSprayPixels", 1u);
        page.SetProperty("BottomOverSprayPixels", 1u);
        h.Push(&page);
        Line line(0, std::vector<unsigned char>(1, 0x80), 8);
        h.Push(&line.binary);
        QEndPage end;
        h.Push(&end);
    }
    const Picture plane = ReadPicture(dir / "dump.001.00.pbm");
    EXPECT_EQ(plane.width, 8);
    EXPECT_EQ(plane.height, (3 + 2) * 2);
    EXPECT_EQ(plane.data, std::string("\x80", 1) + std::string(9, '\0'));
}

// A page whose mode has no plane layout (the engine's own pages leave
// "BinaryCMYKDescriptor" at 0) writes no dump and passes every raster on,
// its first one included, also after a page of a mode with a layout.
TEST(EBinaryCMYK, APageWithoutAPlaneLayoutPassesEveryRasterOn) {
    TempDir dir;
    std::vector<uint32_t> ys;
    testing::internal::CaptureStderr();
    {
        EBinaryCMYK* element = Dump(dir);
        element->SetProperty("Passthrough", 1);
        ElementHarness h(element);
        h.Output().inspector = [&ys](XAVO::QObject* m) {
            if (m->GetType() == QTYPE_CMYKBINARYRASTER) ys.push_back(static_cast<QRaster*>(m)->m_b4YStart);
        };
        QEndPage end;
        for (int descriptor : {0, 3, 0}) {
            StartPage(h, descriptor, 4);
            for (uint32_t y = 0; y < 3; ++y) {
                Line line(y, std::vector<unsigned char>(3, 0x0F), 8);
                EXPECT_EQ(h.Push(&line.binary), 1) << descriptor << " " << y;
            }
            EXPECT_EQ(h.Push(&end), 1);
        }
        EXPECT_EQ(h.Output().types.size(), 3u * 5);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ERROR:"), std::string::npos);
    EXPECT_EQ(ys, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_FALSE(FileExists(dir / "dump.001.composite.pbm"));
    EXPECT_FALSE(FileExists(dir / "dump.001.00.pbm"));
    EXPECT_TRUE(FileExists(dir / "dump.002.composite.pbm"));
    EXPECT_FALSE(FileExists(dir / "dump.003.composite.pbm"));
    EXPECT_FALSE(FileExists(dir / "dump.003.00.pbm"));
}

// Every picture holds exactly the rows its header gives: lines number from 0
// as the engine numbers them; a line at or below the page's height and a
// line above the rows written are refused.
TEST(EBinaryCMYK, PicturesHoldTheRowsTheirHeadersState) {
    const struct {
        const char* name;
        std::vector<uint32_t> lines;
        std::string rows;  // one character a row: the line's byte, or '.' for no ink
        int refused;
    } cases[] = {
        {"every line from 0", {0, 1, 2}, "012", 0},
        {"first and last", {0, 2}, "0.2", 0},
        {"the height is below the page", {1, 3}, ".1.", 1},
        {"a line back", {2, 0}, "..2", 1},
    };
    for (bool contone : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (contone ? " (contone)" : " (binary)"));
            TempDir dir;
            testing::internal::CaptureStderr();
            {
                ElementHarness h(Dump(dir));
                StartPage(h, contone ? 0 : 2, 3);  // descriptor 2: one plane at 300 of 600: multiplier 1
                for (uint32_t y : c.lines) {
                    // Binary: one byte a plane; contone: one pixel, cyan only.
                    std::vector<unsigned char> bytes(contone ? 7 : 1, 0);
                    bytes[0] = static_cast<unsigned char>('0' + y);
                    Line line(y, bytes, contone ? 1 : 8);
                    EXPECT_EQ(h.Push(contone ? static_cast<XAVO::QObject*>(&line.contone) : &line.binary), 1);
                }
                QEndPage end;
                EXPECT_EQ(h.Push(&end), 1);
            }
            const std::string errors = testing::internal::GetCapturedStderr();
            size_t count = 0;
            for (size_t at = errors.find("ERROR:"); at != std::string::npos; at = errors.find("ERROR:", at + 1))
                ++count;
            EXPECT_EQ(count, static_cast<size_t>(c.refused)) << errors;
            const Picture picture = ReadPicture(dir / (contone ? "dump.001.ppm" : "dump.001.00.pbm"));
            ASSERT_TRUE(picture.ok);
            EXPECT_EQ(picture.height, 3);
            std::string expected;
            for (char row : std::string(c.rows)) {
                if (contone) {
                    // Cyan c on white: red (510 - c) / 2, green and blue 255.
                    const char red = row == '.' ? char(255) : static_cast<char>((510 - row) / 2);
                    expected += std::string(1, red) + std::string(2, char(255));
                } else {
                    expected += row == '.' ? '\0' : row;
                }
            }
            EXPECT_EQ(picture.data, expected);
            if (!contone) {
                EXPECT_EQ(ReadPicture(dir / "dump.001.composite.pbm").data, expected);
            }
        }
    }
}
