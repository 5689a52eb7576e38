// The preview of a printed page as a PNG (libpng).
#include "PageCanvas.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace emu {

namespace {

// The share of red, green and blue light each ink absorbs where it covers
// the paper fully: cyan takes red, magenta green, yellow blue; the light
// inks take about a third of what their full inks take.
const double kAbsorbs[PageCanvas::kInks][3] = {
    {0.92, 0.30, 0.06},   // cyan
    {0.08, 0.90, 0.35},   // magenta
    {0.02, 0.10, 0.92},   // yellow
    {0.93, 0.93, 0.93},   // black
    {0.34, 0.10, 0.02},   // light cyan
    {0.03, 0.33, 0.12},   // light magenta
    {0.93, 0.93, 0.93},   // the photo cartridge's black
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool EncodePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
               uint32_t ppmAcross, uint32_t ppmDown, std::string* error)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "libpng cannot start a picture";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (ppmAcross && ppmDown)
        png_set_pHYs(png, info, ppmAcross, ppmDown, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

void InkColour(const double coverage[PageCanvas::kInks], uint8_t rgb[3])
{
    for (int channel = 0; channel < 3; ++channel) {
        double light = 1.0;
        for (int ink = 0; ink < PageCanvas::kInks; ++ink)
            light *= 1.0 - std::min(std::max(coverage[ink], 0.0), 1.0) * kAbsorbs[ink][channel];
        rgb[channel] = uint8_t(std::lround(255.0 * light));
    }
}

bool WritePagePng(const PageCanvas& page, const std::string& path, uint32_t maxSide, std::string* error)
{
    // Cells per preview pixel across (kx) and down (ky): the same length in
    // inches both ways when the resolutions are known.
    double ratio = 1.0;   // page dots across per page dot down, for the same length
    if (page.xDpi() && page.yDpi())
        ratio = double(page.xDpi()) / page.yDpi();
    const uint32_t kxMin = ratio > 1 ? uint32_t(std::lround(ratio)) : 1;
    const uint32_t kyMin = ratio < 1 ? uint32_t(std::lround(1 / ratio)) : 1;
    maxSide = std::max<uint32_t>(maxSide, 16);
    uint32_t k = 1;
    while ((page.columns() + k * kxMin - 1) / (k * kxMin) > maxSide ||
           (page.rows() + k * kyMin - 1) / (k * kyMin) > maxSide)
        ++k;
    const uint32_t kx = k * kxMin, ky = k * kyMin;
    const uint32_t width = std::max<uint32_t>(1, (page.columns() + kx - 1) / kx);
    const uint32_t height = std::max<uint32_t>(1, (page.rows() + ky - 1) / ky);

    // The picture first, then its encoding (libpng's error jumps stay away
    // from the arithmetic).
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c0 = x * kx, c1 = std::min(c0 + kx, page.columns());
            const uint32_t r0 = y * ky, r1 = std::min(r0 + ky, page.rows());
            // Page dots under this pixel (partial cells at the page's edges).
            const uint64_t across = std::min<uint64_t>(uint64_t(c1) * page.cell(), page.width()) -
                                    uint64_t(c0) * page.cell();
            const uint64_t down = std::min<uint64_t>(uint64_t(r1) * page.cell(), page.height()) -
                                  uint64_t(r0) * page.cell();
            const double area = double(std::max<uint64_t>(1, across * down));
            double coverage[PageCanvas::kInks] = {};
            for (int ink = 0; ink < PageCanvas::kInks; ++ink) {
                if (!page.hasInk(ink))
                    continue;
                uint64_t n = 0;
                for (uint32_t r = r0; r < r1; ++r)
                    for (uint32_t c = c0; c < c1; ++c)
                        n += page.at(ink, c, r);
                coverage[ink] = double(n) / area;
            }
            InkColour(coverage, &rgb[(size_t(y) * width + x) * 3]);
        }
    }
    uint32_t ppmAcross = 0, ppmDown = 0;
    if (page.xDpi() && page.yDpi()) {
        // Pixels per metre, so that viewers can show the page at its size.
        ppmAcross = uint32_t(std::lround(page.xDpi() / (double(page.cell()) * kx) / 0.0254));
        ppmDown = uint32_t(std::lround(page.yDpi() / (double(page.cell()) * ky) / 0.0254));
    }
    return EncodePng(path, width, height, rgb, ppmAcross, ppmDown, error);
}

} // namespace emu
