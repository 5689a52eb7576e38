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

#include <algorithm>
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

// Dots whose row is known but not their place across: counted as unplaced,
// and per page row where the row lies on the page; a shifted copy moves
// those rows with the ink.
TEST(PageCanvas, UnplacedDotsKeepTheirRows)
{
    PageCanvas page(8, 6, 2);
    page.addUnplacedOnRow(0, 3, 5);
    page.addUnplacedOnRow(0, 6, 2);    // below the page: counted, no row
    page.addUnplacedOnRow(0, -1, 1);   // above it
    page.addDot(0, 1, 3);
    EXPECT_EQ(8u, page.unplaced(0));
    EXPECT_EQ(5u, page.unplacedOnRow(0, 3));
    EXPECT_EQ(0u, page.unplacedOnRow(0, 2));
    EXPECT_EQ(0u, page.unplacedOnRow(1, 3));
    EXPECT_EQ(1u, page.total(0));
    EXPECT_EQ(1u, page.rowTotal(0, 2));   // the cell row from page row 2
    const PageCanvas down = page.shifted(0, 0, 1);
    EXPECT_EQ(5u, down.unplacedOnRow(0, 5));
    EXPECT_EQ(0u, down.unplacedOnRow(0, 3));
    EXPECT_EQ(1u, down.rowTotal(0, 4));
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

// A swath-mode page of one swath that fires one column: the job
// information (resolutions, the slots' left start 1000, the colour head's
// bank offsets 120 and 60), the page start, a load-and-move of 6400 (400
// lines at 600), and a left-to-right swath whose first column fires
// `columnsRight` columns of its grid right of the left start. On the colour
// head (file type 11) the column is cyan's, at its bank offset (start 0);
// on the black head (file type 10) it is nozzle column `group` (0 or 1).
struct OneColumn {
    char head = '3';               // '3' the colour head, '1' the black head
    uint16_t across = 600;         // both slots' horizontal resolution
    uint16_t lines = 600;          // the vertical resolution
    uint8_t group = 1;             // the segment's colour: cyan; the black head's column
    uint16_t columnsRight = 10;
};

std::vector<uint8_t> OneColumnJob(const OneColumn& o, const std::vector<uint8_t>& fireGroup)
{
    const bool black = o.head == '1';
    std::vector<uint8_t> s{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
    s.resize(86, 0);
    auto le = [&s](size_t at, uint16_t v) {
        s[at] = uint8_t(v);
        s[at + 1] = uint8_t(v >> 8);
    };
    le(8, black ? 10 : 11);   // file type: black only, colour only
    le(10, o.across);
    le(12, black ? 1 : 3);
    le(14, 100);              // page width
    le(16, 600);              // printable height
    le(20, 1000);             // the second slot's left start
    le(40, o.lines);
    le(44, 1000);             // the colour slot's left start
    if (!black) {
        le(48, 120);          // bank offsets
        le(50, 60);
    }
    le(62, o.across);
    const std::vector<uint8_t> page{0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, uint8_t(black ? 0x01 : 0x03)};
    s.insert(s.end(), page.begin(), page.end());
    const std::vector<uint8_t> move{0x1B, 0x2A, 0x07, 'f', 0x00, 0x00, 0x19, 0x00};   // 6400
    s.insert(s.end(), move.begin(), move.end());
    std::vector<uint8_t> header{0x1B, 0x2A, 'T', 0x00, 0, 0, 0, 0x5A};
    header.resize(90, 0);
    header[9] = 1;            // left to right
    header[11] = uint8_t(o.head);
    header[black ? 13 : 15] = 1;   // one black or cyan unit
    const uint16_t left = uint16_t(1000 + o.columnsRight * (4800 / o.across));
    header[20] = uint8_t(left >> 8);
    header[21] = uint8_t(left);
    if (!black)
        header[23] = uint8_t(120 * o.across / 1200);   // cyan's position: its bank offset in columns
    s.insert(s.end(), header.begin(), header.end());
    std::vector<uint8_t> seg{0x1B, 0x2A, 'T', 0x01, 0, 0, 0, uint8_t(16 + fireGroup.size()), 0, 0, 0, 0, 0, o.group, 0, 0};
    seg.insert(seg.end(), fireGroup.begin(), fireGroup.end());
    s.insert(s.end(), seg.begin(), seg.end());
    const std::vector<uint8_t> tail{0x1B, 0x2A, 'T', 0x02, 0, 0, 0, 1, 0x1B, 0x2A, 0x07, 'e'};
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

// The colour head's one-column job at `lines` lines.
std::vector<uint8_t> CyanColumnJob(uint16_t lines, const std::vector<uint8_t>& fireGroup)
{
    OneColumn o;
    o.lines = lines;
    return OneColumnJob(o, fireGroup);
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
    const auto page = LayOut(CyanColumnJob(600, column), &lines);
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
    const auto page = LayOut(CyanColumnJob(65535, column), &lines);
    ASSERT_TRUE(page) << lines;
    EXPECT_NE(std::string::npos, lines.find("dots cyan=320")) << lines;
    EXPECT_EQ(0u, page->total(0));
    EXPECT_EQ(320u, page->unplaced(0));
    EXPECT_EQ(320u, emu::DotsOf(*page).inks[0].unplaced);
}

// The paper information (28 bytes): edge to edge (byte 6 bit 1), the paper
// width (bytes 20-21), the quality class (byte 27: 0 draft).
std::vector<uint8_t> PaperInformation(bool edgeToEdge, uint16_t width, bool draft)
{
    std::vector<uint8_t> paper{0x1B, 0x2A, 0x07, 0x01, 0x17};
    paper.resize(28, 0);
    paper[6] = edgeToEdge ? 2 : 0;
    paper[20] = uint8_t(width >> 8);
    paper[21] = uint8_t(width);
    paper[27] = draft ? 0 : 1;
    return paper;
}

// The printable height (600) counts the lines of the raster the driver
// printed: 1/300 inch at the draft print quality (the paper information's
// quality class 0), whatever the resolution across (glossy draft with the
// photo cartridge prints 1200 dpi across), else 1/600 inch; without paper
// information 1/300 inch for a job printed 300 dpi across; or what the
// options say. The page has the rows of its vertical resolution (600 dpi:
// 600 or 1200 rows).
TEST(PageCanvas, TheSwathPageHeightCountsTheRastersLines)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;
    enum Paper { kNone, kDraft, kOther };
    struct Row {
        uint16_t across;
        Paper paper;
        uint32_t heightDpi, rows;
    } rows[] = {{600, kNone, 0, 600},     {300, kNone, 0, 1200},    {600, kNone, 300, 1200},
                {300, kNone, 600, 600},   {1200, kDraft, 0, 1200},  {600, kDraft, 0, 1200},
                {300, kDraft, 0, 1200},   {1200, kOther, 0, 600},   {1200, kDraft, 600, 600}};
    for (const Row& row : rows) {
        std::vector<uint8_t> job = CyanColumnJob(600, column);
        job[10] = uint8_t(row.across);
        job[11] = uint8_t(row.across >> 8);
        // Cyan's bank offset and header position 0: its column lands at the
        // swath's left at every resolution across.
        job[48] = job[49] = 0;
        ASSERT_EQ('T', job[86 + 7 + 8 + 2]);
        job[86 + 7 + 8 + 22] = job[86 + 7 + 8 + 23] = 0;
        if (row.paper != kNone) {
            const std::vector<uint8_t> paper = PaperInformation(false, 100, row.paper == kDraft);
            job.insert(job.begin(), paper.begin(), paper.end());
        }
        std::string lines;
        const auto page = LayOut(job, &lines, row.heightDpi);
        ASSERT_TRUE(page) << lines;
        static const char* const kPaper[] = {"none", "draft", "not draft"};
        EXPECT_EQ(row.rows, page->height()) << row.across << " dpi across, paper information " << kPaper[row.paper]
                                            << ", height at " << row.heightDpi;
        EXPECT_EQ(1u, page->total(0)) << lines;
    }
}

// The carriage sways on its right-to-left passes on glossy paper (the swath
// header's media class, byte 35, 2) and at the draft print quality: such a
// swath lands 4/9600 inch (one row at 2400 lines) higher than the paper
// position puts it, where the driver's moves hold the paper that much
// further. Nozzle 140 after 6400/9600 inch at 2400 lines: row 1599 - 171 x 4.
// The draft rows' paper information names plain media, whose draft feed
// carries the move 8/9600 inch (two rows) further as well.
TEST(PageCanvas, TheCarriageSwaysOnRightToLeftSwaths)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;
    struct Row {
        bool rightToLeft;
        uint8_t mediaClass;
        bool draft;
        uint32_t row;
    } rows[] = {{false, 0, false, 915}, {true, 0, false, 915}, {false, 2, false, 915},
                {true, 2, false, 914},  {true, 0, true, 916},  {false, 0, true, 917},
                {true, 1, false, 915},  {true, 2, true, 916}};
    for (const Row& row : rows) {
        std::vector<uint8_t> job = CyanColumnJob(2400, column);
        const std::vector<uint8_t> paper = PaperInformation(false, 100, row.draft);
        job.insert(job.begin(), paper.begin(), paper.end());
        // The job information's left start of a right-to-left swath (byte 46)
        // as its left start (44): no bidirectional error across.
        job[paper.size() + 46] = job[paper.size() + 44];
        job[paper.size() + 47] = job[paper.size() + 45];
        const size_t header = paper.size() + 86 + 7 + 8;
        ASSERT_EQ('T', job[header + 2]);
        job[header + 9] = row.rightToLeft ? 2 : 1;
        job[header + 35] = row.mediaClass;
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        SCOPED_TRACE(std::string(row.rightToLeft ? "right to left" : "left to right") + ", media class " +
                     std::to_string(row.mediaClass) + (row.draft ? ", draft" : ""));
        EXPECT_EQ(1u, page->total(0)) << lines;
        EXPECT_EQ(1u, page->at(0, 10, row.row)) << lines;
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
        // Draft: the page width counts 300-dpi pixels (100 page dots at 600
        // across: 50) and the paper width twice over.
        {true, true, true, 50, 249},
        {true, true, true, 100, 228},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> job = CyanColumnJob(600, column);
        if (row.paperInformation) {
            std::vector<uint8_t> paper = PaperInformation(row.edgeToEdge, row.paperWidth, row.draft);
            paper[7] = row.draft ? 2 : 0;   // glossy: the draft feed of the other media carries moves further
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

namespace {

// The job of CyanColumnJob at `lines` lines with the load-and-move sent
// as `load`, followed by an advance of `advance` (none when 0), and a paper
// information whose print quality class (byte 27) and media class (byte 7)
// are given (none when `paper` is false).
std::vector<uint8_t> MovedSwathJob(const std::vector<uint8_t>& column, uint16_t lines, uint32_t load,
                                   uint32_t advance, bool paper, uint8_t qualityClass, uint8_t mediaClass)
{
    std::vector<uint8_t> job = CyanColumnJob(lines, column);
    const uint8_t loadCommand[4] = {0x1B, 0x2A, 0x07, 'f'};
    const auto at = std::search(job.begin(), job.end(), loadCommand, loadCommand + 4) - job.begin();
    for (int i = 0; i < 4; ++i)
        job[size_t(at) + 4 + i] = uint8_t(load >> (24 - 8 * i));
    if (advance) {
        const std::vector<uint8_t> move{0x1B, 0x2A, 0x07, 0x03, uint8_t(advance >> 24), uint8_t(advance >> 16),
                                        uint8_t(advance >> 8), uint8_t(advance)};
        job.insert(job.begin() + at + 8, move.begin(), move.end());
    }
    if (paper) {
        std::vector<uint8_t> info = PaperInformation(false, 0, qualityClass == 0);
        info[7] = mediaClass;
        info[27] = qualityClass;
        job.insert(job.begin(), info.begin(), info.end());
    }
    return job;
}

// The row of the page (one column wide) that holds ink 0, or -1.
int64_t InkedRow(const emu::PageCanvas& page)
{
    for (uint32_t row = 0; row < page.rows(); ++row)
        if (page.sum(0, 0, row, page.width(), row + 1))
            return row;
    return -1;
}

// Byte offsets in CyanColumnJob's stream: the job information, the page
// information (7 bytes), the load-and-move (8), the swath header (90), the
// segment header (16).
const size_t kLoadAt = 86 + 7;
const size_t kHeaderAt = kLoadAt + 8;
const size_t kSegmentAt = kHeaderAt + 90;

void PutLe16(std::vector<uint8_t>& s, size_t at, uint16_t v)
{
    s[at] = uint8_t(v);
    s[at + 1] = uint8_t(v >> 8);
}

void PutBe16(std::vector<uint8_t>& s, size_t at, uint16_t v)
{
    s[at] = uint8_t(v >> 8);
    s[at + 1] = uint8_t(v);
}

// Where an ink's dots lie: "(x, y) ..." for the failure messages.
std::string DotsOf(const PageCanvas& page, int ink)
{
    std::string at;
    for (uint32_t y = 0; y < page.rows(); ++y)
        for (uint32_t x = 0; x < page.columns(); ++x)
            if (page.at(ink, x, y))
                at += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "dots at" + at;
}

} // namespace

// A colour group's data starts at its header position less its bank offset,
// which counts 1/1200 inch on the head: at 1200 dpi across the offset's own
// number of columns, at the draft modes' 300 a quarter of it (the driver
// writes the offset / 4 there: 120 -> 30, 60 -> 15, and the photo head's
// 97 -> 24, 55 -> 13). Each swath's first column lies 80/4800 inch right of
// the origin (20 page dots at 1200, 5 at 300); a start of 3 columns is 3
// page dots further. An offset taken as columns of the swath's grid puts
// the 300-dpi cyan 90 page dots left of that (off the page here), magenta
// 45, the photo head's light cyan 73, light magenta 42. The emulator draws
// colour at 300, 600 and 1200 dpi across here; the rows take 1200 and the
// draft modes' 300.
TEST(PageCanvas, ABankOffsetCountsTwelveHundredthsOfAnInchAt1200And300Across)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[0] = 0x80;   // nozzle 140
    struct Row {
        char head;          // '3' colour, '2' photo
        uint16_t across;    // the head's slot resolution
        uint8_t group;      // segment colour 1, 2, 3
        uint16_t bank;      // the group's bank offset in the job information
        uint16_t position;  // the group's header position: bank offset in columns + start
        int ink;
        uint32_t x;
    } rows[] = {
        {'3', 1200, 1, 120, 120 + 3, 0, 23},
        {'3', 1200, 2, 60, 60, 1, 20},
        {'3', 300, 1, 120, 30 + 3, 0, 8},
        {'3', 300, 2, 60, 15, 1, 5},
        {'3', 300, 3, 0, 2, 2, 7},
        {'2', 300, 1, 97, 24, 4, 5},
        {'2', 300, 2, 55, 13 + 3, 5, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("head ") + row.head + " at " + std::to_string(row.across) + " group " +
                     std::to_string(row.group));
        std::vector<uint8_t> job = CyanColumnJob(600, column);
        const bool photo = row.head == '2';
        PutLe16(job, 10, row.across);
        PutLe16(job, 62, row.across);
        PutLe16(job, 14, uint16_t(100 * row.across / 300));   // 100 page dots at 300, 400 at 1200
        if (photo)
            PutLe16(job, 20, 1000);                            // the second head's origin
        PutLe16(job, 48, 0);
        PutLe16(job, 50, 0);
        PutLe16(job, (photo ? 72 : 48) + 2 * (row.group - 1), row.bank);
        job[kHeaderAt + 11] = uint8_t(row.head);
        PutBe16(job, kHeaderAt + 14, 0);
        PutBe16(job, kHeaderAt + 14 + 2 * (row.group - 1), 1);
        PutBe16(job, kHeaderAt + 22, 0);
        // The photo head's header lists cyan, yellow, magenta.
        static const int kPhotoOrder[3] = {0, 2, 1};
        const int index = photo ? kPhotoOrder[row.group - 1] : row.group - 1;
        PutBe16(job, kHeaderAt + 22 + 2 * index, row.position);
        job[kSegmentAt + 13] = row.group;
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(1u, page->total(row.ink)) << lines;
        EXPECT_EQ(0u, page->outside(row.ink)) << lines;
        EXPECT_EQ(1u, page->at(row.ink, row.x, 228)) << lines << DotsOf(*page, row.ink);
    }
}

// A draft job on media other than glossy runs the paper at the draft feed,
// which carries a move of 1/2 inch or more 8/9600 inch further than sent and
// one of 1/4 inch or more 4/9600 inch further (the driver sends them that
// much shorter). The swath's bottom nozzle (311) prints the row above the
// paper position: 6400/9600 inch is row 799 of a 1200-line page. At 2400
// lines a row is 4/9600 inch, so the rows at the bands' edges (the driver's
// 4800 and 2400 sent as 4792 and 2396) tell each band's threshold and
// amount apart; at 1200 lines half of that difference rounds away.
TEST(PageCanvas, ADraftJobOnPlainMediaRunsTheDraftFeed)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[35] = 0x80;   // position 280: nozzle 311
    const struct Row {
        const char* what;
        uint16_t lines;
        uint32_t load, advance;
        bool paper;
        uint8_t qualityClass, mediaClass;
        int64_t row;
    } rows[] = {
        {"no paper information", 1200, 6400, 0, false, 0, 0, 799},
        {"draft, plain", 1200, 6392, 0, true, 0, 0, 799},
        {"draft, plain, 1/4 inch", 1200, 3192, 0, true, 0, 0, 399},
        {"draft, plain, short", 1200, 2392, 0, true, 0, 0, 298},
        {"draft, plain, an advance", 1200, 1600, 4792, true, 0, 0, 799},
        {"draft, coated", 1200, 6392, 0, true, 0, 1, 799},
        {"draft, glossy", 1200, 6392, 0, true, 0, 2, 798},
        {"normal, plain", 1200, 6392, 0, true, 1, 0, 798},
        {"draft, plain, 2400 lines, 1/2 inch", 2400, 4792, 0, true, 0, 0, 1199},
        {"draft, plain, 2400 lines, just under 1/2 inch", 2400, 4780, 0, true, 0, 0, 1195},
        {"draft, plain, 2400 lines, 1/4 inch", 2400, 2396, 0, true, 0, 0, 599},
        {"draft, plain, 2400 lines, just under 1/4 inch", 2400, 2392, 0, true, 0, 0, 597},
        {"draft, plain, 2400 lines, an advance of 1/2 inch", 2400, 1600, 4792, true, 0, 0, 1599},
        {"draft, plain, 2400 lines, an advance of 1/4 inch", 2400, 1600, 2396, true, 0, 0, 999},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string lines;
        const auto page = LayOut(MovedSwathJob(column, row.lines, row.load, row.advance, row.paper,
                                               row.qualityClass, row.mediaClass),
                                 &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(1u, page->total(0)) << lines;
        EXPECT_EQ(row.row, InkedRow(*page)) << lines;
    }
}

// The draft feed judges a move as the driver made it, before its carrier
// sway correction: the driver adds 4/9600 inch to the move before a
// right-to-left swath that follows a left-to-right one (the paper held for
// the carriage's sway) and takes it off before a left-to-right swath after
// a right-to-left one. Two swaths of one column at 2400 lines, draft on
// plain paper: the load of 6400 (sent 6392 and, before a right-to-left
// swath, 6396) puts the first swath's nozzle 311 on row 1599, and a move of
// 4800 or 2400 puts the second swath's 1200 or 600 rows lower, whatever the
// two directions. Judged with the sway in it, the move of 4800 before a
// left-to-right swath that follows a right-to-left one (sent 4788) would
// fall into the 1/4-inch band and that of 2400 (sent 2392) below it: the
// second swath one row high. Two rows the driver's whole lines never make
// (docs/emulator.md, "Down the page") pin the rule's other halves: a move
// of 2392 before a right-to-left swath after a left-to-right one (sent
// 2396) stays below the 1/4-inch band, and, with the sway left in, it would
// reach it (the second swath a row low); and a move sent in two steps with
// no swath between them, 2392 and 16 after a right-to-left swath, has its
// first step judged as sent, the sway given back on the last: judged with
// the sway taken out of the first, its 2392 would reach the band.
TEST(PageCanvas, TheDraftFeedJudgesAMoveWithoutTheCarriagesSway)
{
    std::vector<uint8_t> column(emu::kFireGroupBytes, 0);
    column[35] = 0x80;   // position 280: nozzle 311
    const struct Row {
        bool firstRightToLeft, secondRightToLeft;
        uint32_t load, advance;   // as sent
        uint32_t secondRow;
        uint32_t step = 0;        // a move sent before the advance, no swath between them
    } rows[] = {
        {true, false, 6396, 4788, 2799}, {true, false, 6396, 2392, 2199}, {false, true, 6392, 4796, 2799},
        {false, true, 6392, 2400, 2199}, {true, true, 6396, 4792, 2799},  {false, false, 6392, 2396, 2199},
        {false, true, 6392, 2396, 2197}, {true, false, 6396, 16, 2202, 2392},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.firstRightToLeft ? "right to left" : "left to right") + ", then " +
                     (row.secondRightToLeft ? "right to left" : "left to right") + " after " +
                     (row.step ? std::to_string(row.step) + " and " : std::string()) +
                     std::to_string(row.advance));
        std::vector<uint8_t> job = MovedSwathJob(column, 2400, row.load, 0, true, 0, 0);
        const size_t paper = job.size() - CyanColumnJob(2400, column).size();
        // The job information's left start of a right-to-left swath (byte 46)
        // as its left start (44): no bidirectional error across.
        job[paper + 46] = job[paper + 44];
        job[paper + 47] = job[paper + 45];
        const size_t header = paper + kHeaderAt;
        ASSERT_EQ('T', job[header + 2]);
        job[header + 9] = row.firstRightToLeft ? 2 : 1;
        // The second swath: the advance, a copy of the first swath (header,
        // segment, end of swath) in its direction, before the eject.
        const size_t swathEnd = job.size() - 4;
        std::vector<uint8_t> second{0x1B, 0x2A, 0x07, 0x03, uint8_t(row.advance >> 24), uint8_t(row.advance >> 16),
                                    uint8_t(row.advance >> 8), uint8_t(row.advance)};
        second.insert(second.end(), job.begin() + long(header), job.begin() + long(swathEnd));
        second[8 + 9] = row.secondRightToLeft ? 2 : 1;
        if (row.step) {
            const std::vector<uint8_t> step{0x1B, 0x2A, 0x07, 0x03, uint8_t(row.step >> 24), uint8_t(row.step >> 16),
                                            uint8_t(row.step >> 8), uint8_t(row.step)};
            second.insert(second.begin(), step.begin(), step.end());
        }
        job.insert(job.begin() + long(swathEnd), second.begin(), second.end());
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(2u, page->total(0)) << lines;
        // Nozzle 311 lies below the head's skew line: column 9.
        EXPECT_EQ(1u, page->at(0, 9, 1599)) << lines << DotsOf(*page, 0);
        EXPECT_EQ(1u, page->at(0, 9, row.secondRow)) << lines << DotsOf(*page, 0);
    }
}

// The black head: column 0 lies 27/1200 inch left of column 1, fired on the
// swath's grid (6 columns at 300 dpi, 13 at 600), and one row above it; its
// lower nozzles (from 160) sit 1/600 inch further left: one column at 600
// dpi across, half a column at 300 dpi, where they land in the column they
// are fired at. Nozzle 140 of column 1 prints row 799 - 2 x 179 = 441,
// nozzle 300 row 761.
TEST(PageCanvas, TheBlackHeadsLowerNozzlesSitASixHundredthOfAnInchLeft)
{
    const struct Row {
        uint16_t dpi;
        uint8_t column;
        bool lower;
        int64_t x, y;
    } rows[] = {
        {300, 1, false, 20, 441}, {300, 1, true, 20, 761}, {300, 0, false, 14, 440}, {300, 0, true, 14, 760},
        {600, 1, false, 20, 441}, {600, 1, true, 20, 761}, {600, 0, false, 7, 440},  {600, 0, true, 6, 760},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dpi) + " dpi, column " + std::to_string(row.column) +
                     (row.lower ? ", nozzle 300" : ", nozzle 140"));
        std::vector<uint8_t> fireGroup(emu::kFireGroupBytes, 0);
        fireGroup[row.lower ? 1 : 0] = 0x80;   // position 8: nozzle 300; position 0: nozzle 140
        std::string lines;
        OneColumn o;
        o.head = '1';
        o.across = row.dpi;
        o.lines = 1200;
        o.group = row.column;
        o.columnsRight = 20;
        const auto page = LayOut(OneColumnJob(o, fireGroup), &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(1u, page->total(3)) << lines;
        EXPECT_EQ(1u, page->at(3, uint32_t(row.x), uint32_t(row.y))) << lines;
    }
}

// The black head at 1200 dpi across: the driver splits each black line into
// two queues by pairs of dots (queue 0 the pairs at 4i, 4i + 1, queue 1 at
// 4i + 2, 4i + 3), a data column e per dot of a pair: page dot PairDot(e) =
// 4 (e div 2) + e mod 2 + 2 q. Column 1 prints queue 1 at e = d + 32 (d: 20
// or 21 columns right of the slot's origin); column 0 (one row above column
// 1) queue 0 moved 27 columns, e = d + 5, whichever dot of the pair d is
// (each mode's passes hand column 0's upper nozzles both). The nozzles from
// 160 on (the driver's skew compensation): the other queue, column 0's one
// column further (e = d + 4), in black only normal (48, four passes) and
// best on coated paper (124, eight passes); colour best on plain paper (128,
// four planes, quality class 2, media class 0) keeps the queues and moves
// column 0's the column. Black only normal on plain paper (123, two passes)
// prints 600-dpi lines whole in each column: a dot covers two page dots.
TEST(PageCanvas, TheBlackHeadAt1200AcrossPrintsItsQueuesInPairsOfDots)
{
    enum Mode { K4, K8, Colour128, K2 };
    const struct Row {
        Mode mode;
        uint8_t column;
        bool lower;
        uint16_t d;
        int64_t x, y;
    } rows[] = {
        {K4, 1, false, 20, 106, 441},       {K4, 1, false, 21, 107, 441},       {K4, 1, true, 20, 104, 761},
        {K4, 1, true, 21, 105, 761},        {K4, 0, false, 20, 49, 440},        {K4, 0, false, 21, 52, 440},
        {K4, 0, true, 20, 50, 760},         {K4, 0, true, 21, 51, 760},         {K8, 0, false, 20, 49, 440},
        {K8, 0, false, 21, 52, 440},        {K8, 0, true, 20, 50, 760},         {K8, 1, true, 21, 105, 761},
        {Colour128, 1, true, 20, 106, 761}, {Colour128, 0, false, 21, 52, 440}, {Colour128, 0, true, 21, 49, 760},
        // Two passes (123): 600-dpi lines, a data column a dot of 600 (two
        // page dots) at data column + 32, column 0's at + 5, its lower
        // nozzles at + 4.
        {K2, 1, false, 20, 104, 441},       {K2, 1, true, 21, 106, 761},        {K2, 0, false, 20, 50, 440},
        {K2, 0, true, 20, 48, 760},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", column " + std::to_string(row.column) +
                     (row.lower ? ", nozzle 300" : ", nozzle 140") + ", data column " + std::to_string(row.d));
        std::vector<uint8_t> fireGroup(emu::kFireGroupBytes, 0);
        fireGroup[row.lower ? 1 : 0] = 0x80;   // position 8: nozzle 300; position 0: nozzle 140
        OneColumn o;
        o.head = '1';
        o.across = 1200;
        o.lines = 1200;
        o.group = row.column;
        o.columnsRight = row.d;
        std::vector<uint8_t> job = OneColumnJob(o, fireGroup);
        job[14] = 200;   // the page width: 200 page dots
        if (row.mode == K8 || row.mode == K2)
            job[kHeaderAt + 36] = row.mode == K8 ? 8 : 2;   // the swath's passes
        if (row.mode == Colour128) {
            job[12] = 4;   // four planes, the colours at 1200 across
            job[10] = uint8_t(1200 & 0xFF);
            job[11] = uint8_t(1200 >> 8);
            std::vector<uint8_t> paper = PaperInformation(false, 1000, false);
            paper[27] = 2;   // best
            job.insert(job.begin() + 86, paper.begin(), paper.end());
        }
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(row.mode == K2 ? 2u : 1u, page->total(3)) << lines;
        EXPECT_EQ(0u, page->unplaced(3)) << lines;
        EXPECT_EQ(1u, page->at(3, uint32_t(row.x), uint32_t(row.y))) << lines << DotsOf(*page, 3);
    }
}

// The black head at 4800 dpi across (grey best on glossy, mode 79: 16
// passes, a page of 4800 x 1200): the split line as at 1200 across, data
// column d counted at 1/4800 inch from the slot's origin, column 1 at e =
// d + 224, column 0 moved 68 columns (e = d + 156, its lower nozzles e =
// d + 155, the other queue like column 1's); each 1200-dpi dot four page
// dots of 4800 wide.
TEST(PageCanvas, TheBlackHeadAt4800AcrossPrintsThePairsOfItsSplitLine)
{
    const struct Row {
        uint8_t column;
        bool lower;
        uint16_t d;
        uint32_t x, y;   // the dot's first page dot of 4800 and its row
    } rows[] = {
        {1, false, 20, 4 * 490, 441}, {1, false, 21, 4 * 491, 441}, {1, true, 21, 4 * 489, 761},
        {0, false, 21, 4 * 353, 440}, {0, true, 20, 4 * 351, 760},  {0, true, 21, 4 * 354, 760},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("column " + std::to_string(row.column) + (row.lower ? ", nozzle 300" : ", nozzle 140") +
                     ", data column " + std::to_string(row.d));
        std::vector<uint8_t> fireGroup(emu::kFireGroupBytes, 0);
        fireGroup[row.lower ? 1 : 0] = 0x80;   // position 8: nozzle 300; position 0: nozzle 140
        OneColumn o;
        o.head = '1';
        o.across = 4800;
        o.lines = 1200;
        o.group = row.column;
        o.columnsRight = row.d;
        std::vector<uint8_t> job = OneColumnJob(o, fireGroup);
        PutLe16(job, 14, 2400);          // the page width: 2400 page dots of 4800
        job[kHeaderAt + 36] = 16;        // the swath's passes
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(0u, page->unplaced(3)) << lines;
        EXPECT_EQ(4u, page->total(3)) << lines;
        for (uint32_t x = row.x - 1; x <= row.x + 4; ++x)
            EXPECT_EQ(x >= row.x && x < row.x + 4 ? 1u : 0u, page->at(3, x, row.y)) << "page dot " << x << ": " << DotsOf(*page, 3);
    }
}

namespace {

// A swath-mode job built from the head's side: the job information's
// resolutions, origins and passes, a load of `load`/9600 inch, and swaths,
// each after an advance, at a left print position, firing nozzles of one
// group (a colour, or a column of the black head) at columns of its data.
struct Fired {
    uint16_t column;   // the data column (fire group) of the swath
    uint16_t nozzle;
};
struct GeometrySegment {
    uint8_t group;     // the colour (1 cyan), or the black head's column (0, 1)
    std::vector<Fired> dots;
};
struct GeometrySwath {
    uint32_t advance;  // 1/9600 inch before the swath (the first: after the load)
    uint16_t left;     // header bytes 20-21
    std::vector<GeometrySegment> segments;
};
struct GeometryJob {
    char head;                   // '3' colour, '1' black
    uint16_t fileType, planes;
    uint16_t across, acrossSecond, lines;
    uint16_t width, height;      // page dots across, printable height in 600-dpi lines
    uint16_t origin;             // the slot's left start (byte 44, or 20 for the second slot)
    uint8_t passes;              // header byte 36
    uint32_t load;
    std::vector<GeometrySwath> swaths;
};

std::vector<uint8_t> BuildGeometryJob(const GeometryJob& g)
{
    std::vector<uint8_t> s{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
    s.resize(86, 0);
    PutLe16(s, 8, g.fileType);
    PutLe16(s, 10, g.across);
    PutLe16(s, 12, g.planes);
    PutLe16(s, 14, g.width);
    PutLe16(s, 16, g.height);
    PutLe16(s, 20, g.origin);
    PutLe16(s, 28, 14);          // the heads level
    PutLe16(s, 40, g.lines);
    PutLe16(s, 44, g.origin);
    PutLe16(s, 62, g.acrossSecond);
    const std::vector<uint8_t> page{0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, uint8_t(g.head == '1' ? 0x01 : 0x03)};
    s.insert(s.end(), page.begin(), page.end());
    auto move = [&s](uint8_t kind, uint32_t units) {
        const std::vector<uint8_t> m{0x1B, 0x2A, 0x07, kind, uint8_t(units >> 24), uint8_t(units >> 16),
                                     uint8_t(units >> 8), uint8_t(units)};
        s.insert(s.end(), m.begin(), m.end());
    };
    move('f', g.load);
    // The fire-group bit of each nozzle (the heads' firing order).
    std::vector<unsigned> bitOf(320, 0);
    for (unsigned bit = 0; bit < 320; ++bit)
        bitOf[emu::HeadNozzle(bit)] = bit;
    for (const GeometrySwath& w : g.swaths) {
        if (w.advance)
            move(0x03, w.advance);
        std::vector<uint8_t> header{0x1B, 0x2A, 'T', 0x00, 0, 0, 0, 0x5A};
        header.resize(90, 0);
        header[9] = 1;
        header[11] = uint8_t(g.head);
        header[g.head == '1' ? 13 : 15] = 1;
        PutBe16(header, 20, w.left);
        header[36] = g.passes;
        s.insert(s.end(), header.begin(), header.end());
        for (const GeometrySegment& g : w.segments) {
            uint16_t columns = 0;
            for (const Fired& f : g.dots)
                columns = std::max<uint16_t>(columns, uint16_t(f.column + 1));
            std::vector<uint8_t> data(size_t(columns) * emu::kFireGroupBytes, 0);
            for (const Fired& f : g.dots) {
                const unsigned bit = bitOf[f.nozzle];
                data[size_t(f.column) * emu::kFireGroupBytes + bit / 8] |= uint8_t(0x80 >> (bit % 8));
            }
            const size_t length = 16 + data.size();
            std::vector<uint8_t> seg{0x1B, 0x2A, 'T', 0x01, 0, uint8_t(length >> 16), uint8_t(length >> 8),
                                     uint8_t(length), 0, 0, 0, 0, 0, g.group, 0, 0};
            seg.insert(seg.end(), data.begin(), data.end());
            s.insert(s.end(), seg.begin(), seg.end());
        }
        const std::vector<uint8_t> end{0x1B, 0x2A, 'T', 0x02, 0, 0, 0, 1};
        s.insert(s.end(), end.begin(), end.end());
    }
    const std::vector<uint8_t> eject{0x1B, 0x2A, 0x07, 'e'};
    s.insert(s.end(), eject.begin(), eject.end());
    return s;
}

// The page dots of `ink` in `row`, left to right.
std::vector<uint32_t> DotsInRow(const PageCanvas& page, int ink, int64_t row)
{
    std::vector<uint32_t> xs;
    if (row < 0 || row >= int64_t(page.rows()))
        return xs;
    for (uint32_t x = 0; x < page.columns(); ++x)
        if (page.at(ink, x, uint32_t(row)))
            xs.push_back(x);
    return xs;
}

// The head's geometry, written out here apart from the layouts: nozzles lie
// 1/600 inch apart, nozzle 0 at the top; the paper position P (1/9600 inch,
// the load and every advance since) puts a head's last nozzle on the line
// above P; the black head (320 nozzles a column) prints its column 0 1/1200
// inch above column 1. The row of nozzle n at `lines` lines per inch:
int64_t GeometryRow(int64_t paper, uint16_t lines, int64_t nozzles, int64_t nozzle, bool blackColumn0 = false)
{
    const int64_t line = paper * lines / 9600;
    return line - 1 - (nozzles - 1 - nozzle) * lines / 600 - (blackColumn0 ? lines / 1200 : 0);
}

} // namespace

// Each layout against the head's geometry, not against its own formula: the
// expected rows come from the paper position and the nozzle pitch, and the
// expected columns from the pitch at which a nozzle fires across and the
// header's print position in 1/4800 inch where the layout reads it so. What
// the geometry leaves open (where a layout's first column lies, the plane a
// chance prints, the black head's queues and column 0's 27 columns across)
// is taken from a dot the same swath printed, or not asserted here
// (docs/emulator.md, "What is geometry and what is taken from the driver").
TEST(PageCanvas, EachLayoutPlacesItsDotsByTheHeadsGeometry)
{
    // The segment layout: the colour head at 1200 across on 1200 lines. A
    // data column fires 1/1200 inch right of the one before, the first at
    // the header's left print position, counted in 1/4800 inch from the
    // slot's origin; cyan's data starts at its bank (position = offset, both
    // 0 here). The nozzles from 156 on land 1/1200 inch left (the head's
    // skew, a column of the grid).
    {
        SCOPED_TRACE("segment layout, colour head, 1200 x 1200");
        GeometryJob g{'3', 11, 3, 1200, 1200, 1200, 400, 600, 1000, 4, 6400, {}};
        g.swaths.push_back({0, 1080, {{1, {{0, 0}, {3, 100}, {5, 155}, {5, 156}, {7, 311}}}}});
        g.swaths.push_back({1200, 1212, {{1, {{2, 10}}}}});
        std::string lines;
        const auto page = LayOut(BuildGeometryJob(g), &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(6u, page->total(0)) << lines;
        int64_t paper = g.load;
        for (const GeometrySwath& w : g.swaths) {
            paper += w.advance;
            for (const Fired& f : w.segments[0].dots) {
                // Inches from the origin: (left - origin) / 4800 + column / 1200.
                const double inches = (w.left - g.origin) / 4800.0 + f.column / 1200.0 - (f.nozzle >= 156 ? 1 / 1200.0 : 0);
                const uint32_t x = uint32_t(inches * 1200 + 0.5);
                const int64_t y = GeometryRow(paper, g.lines, 312, f.nozzle);
                EXPECT_EQ(std::vector<uint32_t>{x}, DotsInRow(*page, 0, y))
                    << "nozzle " << f.nozzle << " column " << f.column << ": " << DotsOf(*page, 0);
            }
        }
    }
    // Two interleaved column planes at 2400 across (the colour head, 2400
    // lines, 16 passes): within a swath a nozzle fires 1/1200 inch apart
    // (two page dots), the lower nozzles 1/1200 inch left; a swath prints
    // one plane, the other lies 1/2400 inch (one page dot) to the right, and
    // the head's eight chances of the mode's cycle (moves of one pass's step,
    // 77 lines here) print both planes, four each. Where the first column
    // lies is taken from the first swath's dot.
    {
        SCOPED_TRACE("planes at 2400 across, colour head");
        // The load puts the first swath on a chance from the page's top
        // (line 1078: fourteen of the steps 79 and 75 from line 0; the
        // nozzles above 42 print on the page).
        GeometryJob g{'3', 11, 3, 2400, 2400, 2400, 800, 600, 7134, 16, 4312, {}};
        for (int k = 0; k < 8; ++k)
            g.swaths.push_back({k ? 308u : 0u, 7070, {{1, {{0, 50}, {4, 70}, {9, 250}}}}});
        std::string lines;
        const auto page = LayOut(BuildGeometryJob(g), &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(24u, page->total(0)) << lines;
        int64_t paper = g.load;
        std::vector<uint32_t> planeOf;
        uint32_t x0 = 0;
        for (const GeometrySwath& w : g.swaths) {
            paper += w.advance;
            const std::vector<uint32_t> first = DotsInRow(*page, 0, GeometryRow(paper, g.lines, 312, 50));
            ASSERT_EQ(1u, first.size()) << DotsOf(*page, 0);
            if (planeOf.empty())
                x0 = first[0];
            ASSERT_TRUE(first[0] == x0 || first[0] == x0 + 1 || first[0] + 1 == x0) << first[0] << " against " << x0;
            planeOf.push_back(first[0]);
            EXPECT_EQ(std::vector<uint32_t>{first[0] + 8}, DotsInRow(*page, 0, GeometryRow(paper, g.lines, 312, 70)));
            EXPECT_EQ(std::vector<uint32_t>{first[0] + 18 - 2},
                      DotsInRow(*page, 0, GeometryRow(paper, g.lines, 312, 250)));
        }
        const uint32_t low = *std::min_element(planeOf.begin(), planeOf.end());
        EXPECT_EQ(4, std::count(planeOf.begin(), planeOf.end(), low));
        EXPECT_EQ(4, std::count(planeOf.begin(), planeOf.end(), low + 1));
    }
    // The black head at 2400 across (1200 lines, 8 passes): the line is
    // shared by two queues and two planes, so a nozzle fires 1/600 inch
    // apart (four page dots); a swath prints one plane, the other one page
    // dot to the right, both in the head's four chances of the cycle.
    // Column 0 prints 1/1200 inch above column 1 (its place across, the 27
    // columns, is open: not asserted).
    {
        SCOPED_TRACE("black head at 2400 across");
        // The first swath on a chance (line 780: ten of the steps 79 and 77).
        GeometryJob g{'1', 10, 1, 2400, 2400, 1200, 1600, 600, 1200, 8, 6240, {}};
        for (int k = 0; k < 4; ++k)
            g.swaths.push_back({k ? 624u : 0u, 1300, {{1, {{0, 0}, {1, 10}, {3, 20}}}, {0, {{2, 30}}}}});
        std::string lines;
        const auto page = LayOut(BuildGeometryJob(g), &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(16u, page->total(3)) << lines;
        int64_t paper = g.load;
        std::vector<uint32_t> planeOf;
        for (const GeometrySwath& w : g.swaths) {
            paper += w.advance;
            const std::vector<uint32_t> first = DotsInRow(*page, 3, GeometryRow(paper, g.lines, 320, 0));
            ASSERT_EQ(1u, first.size()) << DotsOf(*page, 3);
            planeOf.push_back(first[0]);
            EXPECT_EQ(std::vector<uint32_t>{first[0] + 4}, DotsInRow(*page, 3, GeometryRow(paper, g.lines, 320, 10)));
            EXPECT_EQ(std::vector<uint32_t>{first[0] + 12}, DotsInRow(*page, 3, GeometryRow(paper, g.lines, 320, 20)));
            EXPECT_EQ(1u, DotsInRow(*page, 3, GeometryRow(paper, g.lines, 320, 30, true)).size()) << DotsOf(*page, 3);
        }
        const uint32_t low = *std::min_element(planeOf.begin(), planeOf.end());
        EXPECT_EQ(2, std::count(planeOf.begin(), planeOf.end(), low));
        EXPECT_EQ(2, std::count(planeOf.begin(), planeOf.end(), low + 1));
    }
    // The black head's split line (1200 across, 1200 lines, four passes;
    // 4800 across, 16 passes): a column's half line holds pairs of dots,
    // a data column one dot of a pair: two data columns land 1/300 inch
    // apart (the next pair of the half line) and neighbours alternately
    // 1/1200 and 3/1200 inch apart; at 4800 across each dot covers four
    // page dots. Column 0 prints 1/1200 inch above column 1.
    for (const uint16_t across : {uint16_t(1200), uint16_t(4800)}) {
        SCOPED_TRACE("split line at " + std::to_string(across) + " across");
        const uint32_t per = across / 1200;   // page dots a 1200-dpi dot covers
        GeometryJob g{'1', 10, 1, across, across, 1200, uint16_t(1000 * per), 600, 1000,
                      uint8_t(across == 1200 ? 4 : 16), 6400, {}};
        GeometrySegment column1{1, {}};
        for (uint16_t c = 0; c < 6; ++c)
            column1.dots.push_back({c, uint16_t(10 * c)});
        g.swaths.push_back({0, uint16_t(1000 + 80), {column1, {0, {{0, 100}}}}});
        std::string lines;
        const auto page = LayOut(BuildGeometryJob(g), &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(0u, page->unplaced(3)) << lines;
        EXPECT_EQ(7u * per, page->total(3)) << lines;
        std::vector<uint32_t> x;
        for (const Fired& f : column1.dots) {
            const std::vector<uint32_t> row = DotsInRow(*page, 3, GeometryRow(g.load, g.lines, 320, f.nozzle));
            ASSERT_EQ(per, row.size()) << "column " << f.column << ": " << DotsOf(*page, 3);
            EXPECT_EQ(row.front() + per - 1, row.back()) << "a dot covers whole page dots side by side";
            x.push_back(row.front());
        }
        for (size_t c = 0; c + 2 < x.size(); ++c)
            EXPECT_EQ(x[c] + 4 * per, x[c + 2]) << "data column " << c;
        for (size_t c = 0; c + 1 < x.size(); ++c) {
            EXPECT_TRUE(x[c + 1] - x[c] == per || x[c + 1] - x[c] == 3 * per) << "data column " << c;
            if (c + 2 < x.size()) {
                EXPECT_NE(x[c + 1] - x[c], x[c + 2] - x[c + 1]) << "data column " << c;
            }
        }
        EXPECT_EQ(per, DotsInRow(*page, 3, GeometryRow(g.load, g.lines, 320, 100, true)).size()) << DotsOf(*page, 3);
    }
}

// At 2400 dpi across the plane a swath prints follows its chance, and the
// wire names no chance: the page's first swath must lie on a chance of the
// mode's passes from the page's top, no further down than the head's height
// and a step and a half below the first, and each later paper position is the
// next chance while the paper moves at most a step and a half (the head's
// height over its passes) between two swaths. Otherwise the page says the
// placement is not decided and draws none of the swaths from there (their
// dots counted as not placed), rather than drawing them on a plane the wire
// does not give.
TEST(PageCanvas, AMoveTheWireDoesNotTellInChancesLeavesThePlaneNotDecided)
{
    const struct Row {
        const char* what;
        uint32_t load, advance;
        uint64_t drawn;
        bool edgeToEdge = false;   // the top zone's chances: 1420/9600 inch, then 140 each
    } rows[] = {
        {"on a chance, then one step", 4312, 308, 2},
        {"on a chance, then a step and a half", 4312, 462, 2},
        {"on a chance, then more than a step and a half", 4312, 3 * 308 + 100, 1},
        {"off every chance", 4312 + 20, 308, 0},
        {"on a chance further down than the head and a step and a half", 6160, 308, 0},
        {"edge to edge, on a chance of the top zone", 1420 + 3 * 140, 140, 2, true},
        {"edge to edge, off every chance", 1420 + 3 * 140 + 20, 140, 0, true},
        {"edge to edge, further down than the head and a step and a half", 1420 + 40 * 140, 140, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GeometryJob g{'3', 11, 3, 2400, 2400, 2400, 800, 600, 7134, 16, row.load, {}};
        g.swaths.push_back({0, 7070, {{1, {{5, 250}}}}});
        g.swaths.push_back({row.advance, 7070, {{1, {{5, 250}}}}});
        std::vector<uint8_t> job = BuildGeometryJob(g);
        if (row.edgeToEdge) {
            // Edge to edge, the paper wider than the page: not enlarged.
            const std::vector<uint8_t> paper = PaperInformation(true, 60000, false);
            job.insert(job.begin(), paper.begin(), paper.end());
        }
        std::string lines;
        const auto page = LayOut(job, &lines);
        ASSERT_TRUE(page) << lines;
        EXPECT_EQ(row.drawn, page->total(0)) << lines;
        EXPECT_EQ(2 - row.drawn, page->unplaced(0)) << lines;
        EXPECT_EQ(row.drawn < 2, lines.find("page 1 placement not decided: ") != std::string::npos) << lines;
    }
}
