// The printed page as a picture: the canvas, the raster pages laid out by
// the decoder (each plane at its own horizontal resolution), the PNG preview.
#include "PageCanvas.h"
#include "PageDots.h"
#include "PrintDataDecoder.h"
#include "PrinterEmulator.h"
#include "PrinterModel.h"
#include "RasterCommands.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <unistd.h>

namespace {

using emu::Bytes;
using emu::PageCanvas;

using emutest::Put16;
using emutest::Put32;

Bytes JobInformation(uint32_t planes)
{
    Bytes b{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
    b.resize(86, 0);
    b[12] = uint8_t(planes);
    return b;
}

// A raster start page: width x height, file type code, resolution classes
// 2 (1200 dpi) both ways.
Bytes StartPage(uint32_t width, uint32_t height, uint32_t fileType)
{
    return emutest::RasterStartPage(width, height, fileType, 2);
}

// One raw row of a plane.
Bytes Plane(uint32_t row, uint16_t pixels, uint8_t plane, const Bytes& bits)
{
    uint32_t dots = 0;
    for (uint8_t v : bits)
        dots += uint32_t(__builtin_popcount(v));
    Bytes b{0x1B, 0x23, 0x01, 0x05};
    Put32(b, uint32_t(24 + 4 + bits.size()));
    Put32(b, row);
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, pixels);
    Put16(b, 0);
    Put16(b, pixels);
    b.push_back(0);
    b.push_back(plane);
    Put32(b, dots);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

TEST(PageCanvas, DotsFallIntoTheirCellsAndOutsideIsCounted)
{
    PageCanvas page(10, 6, 4);
    EXPECT_EQ(3u, page.columns());
    EXPECT_EQ(2u, page.rows());
    const uint8_t bits[2] = {0x81, 0x40};   // dots 0, 7 and 9
    page.addRow(0, 5, bits, 2, 0, 1);
    EXPECT_EQ(1u, page.at(0, 0, 1));
    EXPECT_EQ(1u, page.at(0, 1, 1));
    EXPECT_EQ(1u, page.at(0, 2, 1));
    // At two page dots per dot: dots 0, 7, 9 cover 0-1, 14-15, 18-19; all
    // but the first lie beyond the width.
    page.addRow(3, 0, bits, 2, 0, 2);
    EXPECT_EQ(2u, page.total(3));
    EXPECT_EQ(4u, page.outside(3));
    page.addDot(1, 2, 6);   // below the page
    EXPECT_EQ(1u, page.outside(1));
    EXPECT_FALSE(page.hasInk(1));
    EXPECT_EQ(3u, page.sum(0, 0, 0, 10, 6));
    EXPECT_EQ(1u, page.sum(0, 4, 0, 8, 6));
    EXPECT_EQ(9u, PageCanvas::CellFor(90, 90, 100));
}

TEST(PageCanvas, ShiftedAndMirroredCopies)
{
    PageCanvas page(8, 4, 2);
    page.addDot(2, 0, 0);
    const PageCanvas right = page.shifted(2, 1, 1);
    EXPECT_EQ(1u, right.at(2, 1, 1));
    EXPECT_EQ(0u, right.at(2, 0, 0));
    EXPECT_EQ(1u, page.shifted(2, -1, 0).outside(2));
    EXPECT_EQ(1u, page.mirrored().at(2, 3, 0));
}

// Four planes of which black has half the colour resolution (file type 47):
// each black dot covers two page dots, so a black run lies under the colour
// run of the same pixels. With equal resolutions (file type 12) it does not.
TEST(PageCanvas, TheDecoderLaysEachPlaneAtItsResolution)
{
    for (const uint32_t fileType : {47u, 12u}) {
        Bytes s = JobInformation(4);
        const Bytes start = StartPage(16, 2, fileType);
        s.insert(s.end(), start.begin(), start.end());
        for (const Bytes& b : {Plane(1, 16, 0, {0x00, 0xFF}), Plane(1, 16, 3, {0xF0, 0x00})})
            s.insert(s.end(), b.begin(), b.end());
        const Bytes end{0x1B, 0x23, 0x01, 0x02, 0x00};
        s.insert(s.end(), end.begin(), end.end());

        emu::PrintDataDecoder decoder;
        emu::PictureOptions pictures;
        pictures.enabled = true;
        pictures.cell = 1;
        pictures.keep = true;
        int shown = 0;
        pictures.pageDone = [&shown](const emu::PageReport&, const PageCanvas&) { ++shown; };
        decoder.setPictures(pictures);
        decoder.feed(s.data(), s.size());
        decoder.finish();
        const emu::PrintDataReport& r = decoder.result();
        ASSERT_EQ(0u, r.errors) << r.firstError;
        ASSERT_EQ(1u, r.pages.size());
        ASSERT_TRUE(r.pages[0].canvas);
        EXPECT_EQ(1, shown);
        const PageCanvas& page = *r.pages[0].canvas;
        EXPECT_EQ(16u, page.width());
        EXPECT_EQ(2u, page.height());
        EXPECT_EQ(1200u, page.xDpi());
        EXPECT_EQ(8u, page.sum(0, 8, 1, 16, 2));
        if (fileType == 47) {
            EXPECT_EQ(8u, page.total(3));
            EXPECT_EQ(8u, page.sum(3, 0, 1, 8, 2)) << "black pixels 0-3 cover page dots 0-7";
        } else {
            EXPECT_EQ(4u, page.total(3));
            EXPECT_EQ(4u, page.sum(3, 0, 1, 4, 2));
        }
    }
}

TEST(PageCanvas, InksLookAsOnPaper)
{
    auto colour = [](int ink, double amount) {
        double coverage[PageCanvas::kInks] = {};
        coverage[ink] = amount;
        std::vector<uint8_t> rgb(3);
        emu::InkColour(coverage, rgb.data());
        return rgb;
    };
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255}), colour(0, 0));
    const std::vector<uint8_t> cyan = colour(0, 1), lightCyan = colour(4, 1);
    EXPECT_LT(cyan[0], 60);
    EXPECT_GT(cyan[2], 200);
    EXPECT_GT(lightCyan[0], cyan[0] + 80) << "light cyan is lighter";
    EXPECT_LT(lightCyan[0], lightCyan[2]);
    const std::vector<uint8_t> magenta = colour(1, 1), lightMagenta = colour(5, 1);
    EXPECT_GT(lightMagenta[1], magenta[1] + 80);
    EXPECT_LT(colour(3, 1)[0], 30);
    EXPECT_GT(colour(2, 1)[0], 200);
    EXPECT_LT(colour(2, 1)[2], 60);
}

TEST(PageCanvas, ThePreviewIsAPngOfTheWholePage)
{
    // A page of 400 x 100 dots at 1200 x 600 dpi: one inch wide and high
    // less a sixth; its left quarter cyan.
    PageCanvas page(400, 100, 1, 1200, 600);
    const uint8_t full[13] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int y = 0; y < 100; ++y)
        page.addRow(0, y, full, 12, 0, 1);
    char dir[] = "/tmp/page_canvas_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/page.png";
    std::string error;
    ASSERT_TRUE(emu::WritePagePng(page, path, 100, &error)) << error;

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    // Four dots across and two down per pixel: square pixels of the paper.
    EXPECT_EQ(100u, image.width);
    EXPECT_EQ(50u, image.height);
    const uint8_t* left = &pixels[(25 * image.width + 5) * 3];
    const uint8_t* right = &pixels[(25 * image.width + 80) * 3];
    EXPECT_LT(left[0], 60);
    EXPECT_GT(left[2], 200);
    EXPECT_EQ(255, right[0]);
    unlink(path.c_str());
    rmdir(dir);

    EXPECT_FALSE(emu::WritePagePng(page, "/nonexistent/folder/page.png", 100, &error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent/folder/page.png"));
}

} // namespace

// The heads' firing order: every nozzle of a fire group once, in the
// documented groups of 16 (the second group starts at nozzle 143), and the
// head codes of both sets name the same heads.
TEST(PageCanvas, HeadFactsFireEveryNozzleOnce)
{
    std::vector<int> seen(320, 0);
    for (unsigned bit = 0; bit < 320; ++bit) {
        const uint16_t n = emu::HeadNozzle(bit);
        ASSERT_LT(n, 320u);
        ++seen[n];
    }
    for (int n = 0; n < 320; ++n)
        EXPECT_EQ(1, seen[n]) << n;
    EXPECT_EQ(140u, emu::HeadNozzle(0));
    EXPECT_EQ(0u, emu::HeadNozzle(7));
    EXPECT_EQ(300u, emu::HeadNozzle(8));
    EXPECT_EQ(143u, emu::HeadNozzle(16));
    for (const char* codes : {"3S", "2R", "1Q"}) {
        const emu::HeadFacts* a = emu::HeadByCode(uint8_t(codes[0]));
        ASSERT_TRUE(a);
        EXPECT_EQ(a, emu::HeadByCode(uint8_t(codes[1])));
    }
    EXPECT_EQ(nullptr, emu::HeadByCode('4'));
    EXPECT_TRUE(emu::HeadByCode('1')->black);
    EXPECT_EQ(312u, emu::HeadByCode('3')->nozzles);
}

namespace {

// A swath-mode page at 600 x 600 dpi with one colour swath of one column:
// the job information (resolutions, left start 1000, bank offsets), the
// page start, a load-and-move of 400 lines (16 units a line), and a swath
// whose left print position is 10 columns (8 units each) right of the left
// start, its cyan at its bank offset: start 0.
std::vector<uint8_t> OneColumnSwathJob(uint16_t verticalDpi, const std::vector<uint8_t>& column)
{
    std::vector<uint8_t> s{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
    s.resize(86, 0);
    auto le = [&s](size_t at, uint16_t v) {
        s[at] = uint8_t(v);
        s[at + 1] = uint8_t(v >> 8);
    };
    le(8, 11);               // file type: colour only
    le(10, 600);             // slot 1 horizontal resolution
    le(12, 3);
    le(14, 100);             // page width
    le(16, 600);             // printable height, 1/600 inch
    le(40, verticalDpi);
    le(44, 1000);            // left start position
    le(48, 120);             // bank offsets
    le(50, 60);
    le(62, 600);
    const std::vector<uint8_t> page{0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, 0x03};
    s.insert(s.end(), page.begin(), page.end());
    const std::vector<uint8_t> move{0x1B, 0x2A, 0x07, 'f', 0x00, 0x00, 0x19, 0x00};   // 6400
    s.insert(s.end(), move.begin(), move.end());
    std::vector<uint8_t> header{0x1B, 0x2A, 'T', 0x00, 0, 0, 0, 0x5A};
    header.resize(90, 0);
    header[9] = 1;           // left to right
    header[11] = '3';        // colour head
    header[15] = 1;          // one cyan unit
    header[20] = 1080 >> 8;
    header[21] = 1080 & 0xFF;
    header[23] = 120;        // cyan position: its bank offset
    s.insert(s.end(), header.begin(), header.end());
    std::vector<uint8_t> seg{0x1B, 0x2A, 'T', 0x01, 0, 0, 0, uint8_t(16 + column.size()), 0, 0, 0, 0, 0, 1, 0, 0};
    seg.insert(seg.end(), column.begin(), column.end());
    s.insert(s.end(), seg.begin(), seg.end());
    const std::vector<uint8_t> tail{0x1B, 0x2A, 'T', 0x02, 0, 0, 0, 1, 0x1B, 0x2A, 0x07, 'e'};
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

std::shared_ptr<const emu::PageCanvas> LayOut(const std::vector<uint8_t>& stream, std::string* lines,
                                              uint32_t heightDpi = 0)
{
    emu::PrintDataDecoder d;
    emu::PictureOptions pictures;
    pictures.enabled = true;
    pictures.cell = 1;
    pictures.keep = true;
    pictures.heightDpi = heightDpi;
    d.setPictures(pictures);
    d.feed(stream.data(), stream.size());
    d.finish();
    *lines = emu::PrintDataDecoder::Lines(d.result());
    return d.result().pages.empty() ? nullptr : d.result().pages[0].canvas;
}

} // namespace

// Fire-group position 0 fires nozzle 140, position 8 nozzle 300 (below the
// head's skew line 156: one column left). Nozzle n of a swath printed
// after 400 lines lands on row 400 - 1 - (311 - n); the column 10 columns
// right of the left start on page dot 10.
TEST(PageCanvas, TheDecoderLaysASwathByItsMovesPositionsAndNozzles)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;   // position 0
    column[1] = 0x80;   // position 8
    std::string lines;
    const auto page = LayOut(OneColumnSwathJob(600, column), &lines);
    ASSERT_TRUE(page) << lines;
    EXPECT_NE(std::string::npos, lines.find("dots cyan=2 ended eject")) << lines;
    EXPECT_EQ(100u, page->width());
    EXPECT_EQ(600u, page->height());
    EXPECT_EQ(2u, page->total(0));
    EXPECT_EQ(1u, page->at(0, 10, 228));
    EXPECT_EQ(1u, page->at(0, 9, 388));
    EXPECT_EQ(0u, page->outside(0));
    EXPECT_EQ(0u, page->unplaced(0));
}

// A job information whose resolutions the family never prints leaves the
// swath unplaced: its dots are counted (as unplaced on the canvas), nothing
// is drawn, nothing breaks.
TEST(PageCanvas, ASwathOfImpossibleResolutionsIsCountedNotDrawn)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0xFF);
    std::string lines;
    const auto page = LayOut(OneColumnSwathJob(65535, column), &lines);
    ASSERT_TRUE(page) << lines;
    EXPECT_NE(std::string::npos, lines.find("dots cyan=320")) << lines;
    EXPECT_EQ(0u, page->total(0));
    EXPECT_EQ(320u, page->unplaced(0));
    EXPECT_EQ(320u, emu::DotsOf(*page).inks[0].unplaced);
}

// The printable height (600) counts the lines of the raster the driver
// printed: 1/600 inch, or 1/300 inch for a job printed 300 dpi across (the
// draft modes, from 300-dpi rasters) or when the options say so; the page
// has the rows of its vertical resolution (600 dpi: 600 or 1200 rows).
TEST(PageCanvas, TheSwathPageHeightCountsTheRastersLines)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;
    struct Row {
        uint16_t across;
        uint32_t heightDpi, rows;
    } rows[] = {{600, 0, 600}, {300, 0, 1200}, {600, 300, 1200}, {300, 600, 600}};
    for (const Row& row : rows) {
        std::vector<uint8_t> job = OneColumnSwathJob(600, column);
        job[10] = uint8_t(row.across);
        job[11] = uint8_t(row.across >> 8);
        std::string lines;
        const auto page = LayOut(job, &lines, row.heightDpi);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(row.rows, page->height()) << row.across << " dpi across, height at " << row.heightDpi;
        EXPECT_EQ(1u, page->total(0)) << lines;
    }
}

// An edge-to-edge page enlarged over the overspray (its page width wider
// than the paper information's width, which counts twice over in the draft
// print quality) is loaded 336/9600 inch short by the driver: its top
// overspray prints above the paper's edge. The page laid out is the printed
// raster, so its first line lies that much (21 lines at 600) above the top
// of form: the swath's nozzle lands 21 rows lower than on any other page.
TEST(PageCanvas, AnEnlargedEdgeToEdgePageStartsAboveTheTopOfForm)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;   // nozzle 140: row 228 of a page that starts at the top of form
    struct Row {
        bool paperInformation, edgeToEdge, draft;
        uint16_t paperWidth;   // the paper information's, bytes 20-21
        int64_t row;
    } rows[] = {
        {false, false, false, 0, 228},   // no paper information
        {true, true, false, 50, 249},    // edge to edge, the page twice the paper's width
        {true, true, false, 100, 228},   // edge to edge, as wide as the paper: not enlarged
        {true, false, false, 50, 228},   // with margins
        {true, true, true, 100, 249},    // draft: the width counts twice, 50
        {true, true, true, 200, 228},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> job = OneColumnSwathJob(600, column);
        if (row.paperInformation) {
            std::vector<uint8_t> paper{0x1B, 0x2A, 0x07, 0x01, 0x17};
            paper.resize(28, 0);
            paper[6] = row.edgeToEdge ? 2 : 0;
            paper[20] = uint8_t(row.paperWidth >> 8);
            paper[21] = uint8_t(row.paperWidth);
            paper[27] = row.draft ? 0 : 1;
            job.insert(job.begin(), paper.begin(), paper.end());
        }
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        SCOPED_TRACE("paper width " + std::to_string(row.paperWidth) + (row.edgeToEdge ? " edge to edge" : "") +
                     (row.draft ? " draft" : ""));
        EXPECT_EQ(1u, page->total(0)) << lines;
        EXPECT_EQ(1u, page->at(0, 10, uint32_t(row.row))) << lines;
    }
}
