// White trimming of raster lines: the inked span of white, partly inked and
// fully inked lines in each raster format, checked against a plain reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QObjects.h"

namespace {

struct Layout {
    uint32_t format;
    unsigned bytesPerPixel;  // packed; 1 for planar and grey
    unsigned planes;         // planar planes (1 for packed and grey)
    unsigned first;          // first tested byte of a packed pixel
    unsigned tested;         // bytes tested per pixel
    unsigned char white;
    bool cmyk;
};

// Every contone format with its layout.
const Layout kLayouts[] = {
    {RF_RGBCONTONE_RGBRGB, 3, 1, 0, 3, 255, false},
    {RF_RGBCONTONE_BGRBGR, 3, 1, 0, 3, 255, false},
    {RF_RGBCONTONE_XRGBXRGB, 4, 1, 1, 3, 255, false},
    {RF_RGBCONTONE_RGBMRGBM, 4, 1, 0, 3, 255, false},
    {RF_RGBCONTONE_RGBXRGBX, 4, 1, 0, 3, 255, false},
    {RF_RGBCONTONE_RRGGBBMM, 1, 4, 0, 3, 255, false},
    {RF_RGBCONTONE_RRGGBBXX, 1, 4, 0, 3, 255, false},
    {RF_RGBCONTONE_GRAY, 1, 1, 0, 1, 255, false},
    {RF_CMYKCONTONE_CCCMMMYYYKKK, 1, 4, 0, 4, 0, true},
    {RF_CMYKCONTONE_CMYKCMYKCMYK, 4, 1, 0, 4, 0, true},
};

// A line of n white pixels in the layout.
std::vector<unsigned char> WhiteLine(const Layout& l, uint32_t n) {
    return std::vector<unsigned char>(static_cast<size_t>(n) * l.bytesPerPixel * l.planes, l.white);
}

// Inks pixel i in its k-th tested byte.
void Ink(const Layout& l, std::vector<unsigned char>& d, uint32_t n, uint32_t i, unsigned k) {
    unsigned char ink = l.white == 255 ? 0 : 200;
    if (l.planes > 1) {
        d[static_cast<size_t>(k) * n + i] = ink;
    } else {
        d[static_cast<size_t>(i) * l.bytesPerPixel + l.first + k] = ink;
    }
}

// The span by the rule, computed plainly.
void Reference(const Layout& l, const std::vector<unsigned char>& d, uint32_t n, uint32_t& start,
               uint32_t& end) {
    auto white = [&](uint32_t i) {
        for (unsigned k = 0; k < l.tested; ++k) {
            size_t at = l.planes > 1 ? static_cast<size_t>(k) * n + i
                                     : static_cast<size_t>(i) * l.bytesPerPixel + l.first + k;
            if (d[at] != l.white) return false;
        }
        return true;
    };
    start = 0;
    while (start < n && white(start)) ++start;
    end = n;
    if (start == n) return;
    while (end > start + 1 && white(end - 1)) --end;
}

std::unique_ptr<QRaster> Line(const Layout& l, std::vector<unsigned char>& d, uint32_t n) {
    std::unique_ptr<QRaster> line;
    if (l.cmyk) {
        line.reset(new QCMYKContoneRaster);
    } else {
        line.reset(new QRGBContoneRaster);
    }
    line->m_eDOZRasterFormatType = l.format;
    line->m_b4PixelsPerRaster = n;
    line->m_b4BytesPerRaster = static_cast<uint32_t>(d.size());
    line->m_pbRasterData = d.data();
    return line;
}

}  // namespace

TEST(QRasterOffsets, WhitePartlyAndFullyInkedLinesInEveryContoneFormat) {
    const uint32_t n = 37;
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message() << "format " << l.format);
        // All white: start = end = n, so the engine does not send the line.
        {
            auto d = WhiteLine(l, n);
            auto line = Line(l, d, n);
            EXPECT_EQ(line->CalculateRasterOffsets(), 1);
            EXPECT_EQ(line->m_b4XStartOffsetPixel, n);
            EXPECT_EQ(line->m_b4XEndOffsetPixel, n);
        }
        // Inked in each tested byte alone, at several spans.
        const uint32_t spans[][2] = {{0, 0}, {n - 1, n - 1}, {5, 20}, {0, n - 1}, {12, 12}};
        for (const auto& span : spans) {
            for (unsigned k = 0; k < l.tested; ++k) {
                auto d = WhiteLine(l, n);
                Ink(l, d, n, span[0], k);
                Ink(l, d, n, span[1], k);
                auto line = Line(l, d, n);
                ASSERT_EQ(line->CalculateRasterOffsets(), 1);
                uint32_t start, end;
                Reference(l, d, n, start, end);
                EXPECT_EQ(line->m_b4XStartOffsetPixel, span[0]) << "byte " << k;
                EXPECT_EQ(line->m_b4XEndOffsetPixel, span[1] + 1) << "byte " << k;
                EXPECT_EQ(start, span[0]);
                EXPECT_EQ(end, span[1] + 1);
            }
        }
        // Fully inked.
        {
            auto d = WhiteLine(l, n);
            for (uint32_t i = 0; i < n; ++i) Ink(l, d, n, i, 0);
            auto line = Line(l, d, n);
            line->CalculateRasterOffsets();
            EXPECT_EQ(line->m_b4XStartOffsetPixel, 0u);
            EXPECT_EQ(line->m_b4XEndOffsetPixel, n);
        }
    }
}

TEST(QRasterOffsets, BytesOutsideTheTestedOnesCarryNoInk) {
    // XRGB: the X byte plays no part; RGBM: the fourth byte plays no part.
    unsigned char xrgb[] = {0, 255, 255, 255, 0, 255, 255, 255};
    QRGBContoneRaster line;
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_XRGBXRGB;
    line.m_b4PixelsPerRaster = 2;
    line.m_b4BytesPerRaster = sizeof xrgb;
    line.m_pbRasterData = xrgb;
    line.CalculateRasterOffsets();
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 2u);
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBMRGBM;
    unsigned char rgbm[] = {255, 255, 255, 0, 255, 255, 255, 0};
    line.m_pbRasterData = rgbm;
    line.CalculateRasterOffsets();
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 2u);

    // Packed CMYK: a pixel with only black counts as inked.
    unsigned char cmyk[] = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0};
    QCMYKContoneRaster k;
    k.m_eDOZRasterFormatType = RF_CMYKCONTONE_CMYKCMYKCMYK;
    k.m_b4PixelsPerRaster = 3;
    k.m_b4BytesPerRaster = sizeof cmyk;
    k.m_pbRasterData = cmyk;
    EXPECT_EQ(k.CalculateRasterOffsets(), 1);
    EXPECT_EQ(k.m_b4XStartOffsetPixel, 1u);
    EXPECT_EQ(k.m_b4XEndOffsetPixel, 2u);
}

TEST(QRasterOffsets, BinaryLinesAreNeverTrimmed) {
    unsigned char zeros[16] = {};
    QCMYKBinaryRaster line;
    line.m_eDOZRasterFormatType = RF_CMYKBINARY_CMYK;
    line.m_b4PixelsPerRaster = 20;
    line.m_b4BytesPerRaster = sizeof zeros;
    line.m_pbRasterData = zeros;
    EXPECT_EQ(line.CalculateRasterOffsets(), 1);
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 0u);
    EXPECT_EQ(line.m_b4XEndOffsetPixel, 20u);
    line.m_eDOZRasterFormatType = 99;  // any format
    EXPECT_EQ(line.CalculateRasterOffsets(), 1);
    EXPECT_EQ(line.m_b4XEndOffsetPixel, 20u);
}

TEST(QRasterOffsets, NoDataOrNoRuleLeavesThePresetOffsets) {
    QRGBContoneRaster line;
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    line.m_b4PixelsPerRaster = 10;
    line.m_b4XStartOffsetPixel = 4;
    line.m_b4XEndOffsetPixel = 6;
    EXPECT_EQ(line.CalculateRasterOffsets(), 0);  // no data
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 4u);
    EXPECT_EQ(line.m_b4XEndOffsetPixel, 6u);

    unsigned char data[40] = {};
    line.m_pbRasterData = data;
    line.m_b4BytesPerRaster = sizeof data;
    for (uint32_t format : {0u, 9u, 10u, 11u, 23u}) {
        line.m_eDOZRasterFormatType = format;
        EXPECT_EQ(line.CalculateRasterOffsets(), 0) << format;
        EXPECT_EQ(line.m_b4XStartOffsetPixel, 0u);
        EXPECT_EQ(line.m_b4XEndOffsetPixel, 9u);  // preset, not exclusive
    }
    QCMYKContoneRaster cmyk;
    cmyk.m_pbRasterData = data;
    cmyk.m_b4PixelsPerRaster = 10;
    cmyk.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    EXPECT_EQ(cmyk.CalculateRasterOffsets(), 0);

    // A pixel size without a rule returns 1 with the preset offsets.
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    line.CalculateRasterOffsets();
    EXPECT_EQ(line.CalculateOffsets(2, 0, 255), 1);
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 0u);

    // No pixels.
    line.m_b4PixelsPerRaster = 0;
    EXPECT_EQ(line.CalculateRasterOffsets(), 1);
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 0u);
    EXPECT_EQ(line.m_b4XEndOffsetPixel, 0u);
}

TEST(QRasterOffsets, TrimmingStaysWithinTheLinesBytes) {
    // The pixel count claims more than the bytes hold (the sanitizers catch
    // any read beyond): pixels whose bytes are missing count as white.
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message() << "format " << l.format);
        const uint32_t n = 16;
        auto full = WhiteLine(l, n);
        std::vector<unsigned char> d(full.begin(), full.begin() + full.size() / 2);
        d.shrink_to_fit();
        auto line = Line(l, d, n);
        ASSERT_EQ(line->CalculateRasterOffsets(), 1);
        EXPECT_EQ(line->m_b4XStartOffsetPixel, n);
        EXPECT_EQ(line->m_b4XEndOffsetPixel, n);
    }
    // Inked data within the bytes still counts.
    std::vector<unsigned char> d(3 * 4, 255);
    d[3] = 0;  // pixel 1
    QRGBContoneRaster line;
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    line.m_b4PixelsPerRaster = 100;
    line.m_b4BytesPerRaster = static_cast<uint32_t>(d.size());
    line.m_pbRasterData = d.data();
    line.CalculateRasterOffsets();
    EXPECT_EQ(line.m_b4XStartOffsetPixel, 1u);
    EXPECT_EQ(line.m_b4XEndOffsetPixel, 2u);
}
