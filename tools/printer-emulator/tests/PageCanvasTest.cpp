// The printed page as a picture: the canvas, the raster pages laid out by
// the decoder (each plane at its own horizontal resolution), the PNG preview.
#include "PageCanvas.h"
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
