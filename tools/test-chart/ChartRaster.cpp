/*
 * Builds one CUPS page header per chart page from the raster settings and writes the pages as
 * 8-bit chunked RGB into a compressed CUPS raster file. WritePages fills every header through
 * ChartHeader before it opens the file, so an unknown page size fails without creating or
 * truncating the output. Each page then goes out as its header followed by one pixel row per chart
 * row, taken straight from the chart's rgb buffer. Both public entry points go through WritePages:
 * one repeats a single chart, the other writes a list of charts, each at its own size.
 */
#include "TestChart.h"

#include <cups/raster.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace chart {

namespace {

// The page header of a chart page: the page and imaging box of the driver's
// PPD, the settings' resolution, media, quality and options, the chart's size.
bool ChartHeader(const Chart& chart, const RasterSettings& settings, cups_page_header2_t* out, std::string* error)
{
    cups_page_header2_t& h = *out;
    // Zeroing leaves every field not set below at 0 and keeps the last byte of cupsPageSizeName
    // zero, which the bounded strncpy of the page size name relies on for its terminator.
    std::memset(&h, 0, sizeof h);
    const bool a4 = settings.pageSize == "A4";
    if (!a4 && settings.pageSize != "Letter") {
        *error = "unknown page size " + settings.pageSize + " (Letter or A4)";
        return false;
    }
    // The page and the imaging box of the driver's PPD, in points.
    const float page[2] = {a4 ? 595.0f : 612.0f, a4 ? 842.0f : 792.0f};
    const float box[4] = {18.0f, 36.0f, a4 ? 577.0f : 594.0f, a4 ? 830.0f : 783.0f};
    std::strncpy(h.cupsPageSizeName, settings.pageSize.c_str(), sizeof h.cupsPageSizeName - 1);
    h.HWResolution[0] = h.HWResolution[1] = settings.dpi;
    h.cupsMediaType = settings.media;
    for (int i = 0; i < 2; ++i) {
        h.PageSize[i] = unsigned(page[i]);
        h.cupsPageSize[i] = page[i];
    }
    for (int i = 0; i < 4; ++i) {
        h.ImagingBoundingBox[i] = unsigned(box[i]);
        h.cupsImagingBBox[i] = box[i];
    }
    h.NumCopies = 1;
    h.cupsWidth = chart.width;
    h.cupsHeight = chart.height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    // Three bytes per pixel: a 1200-pixel-wide chart gives 3600 bytes, the count each row write in
    // WritePages must report back.
    h.cupsBytesPerLine = 3 * chart.width;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsNumColors = 3;
    if (settings.quality)
        std::snprintf(h.OutputType, sizeof h.OutputType, "%u", settings.quality);
    h.cupsRowCount = settings.grey ? 1 : 0;
    h.cupsRowStep = settings.mirror ? 2 : 1;
    h.cupsRowFeed = settings.duplex ? 2 : 1;
    h.cupsCompression = settings.borderless ? 101 : 0;
    return true;
}

// Writes each page of the list in turn (a null entry ends nothing: every
// entry is a page).
bool WritePages(const std::string& path, const std::vector<const Chart*>& pages, const RasterSettings& settings,
                std::string* error)
{
    std::vector<cups_page_header2_t> headers(pages.size());
    for (size_t n = 0; n < pages.size(); ++n)
        if (!ChartHeader(*pages[n], settings, &headers[n], error))
            return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // A null raster leaves ok false, skips the page loop and still closes the descriptor below.
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    bool ok = r != nullptr;
    for (size_t n = 0; ok && n < pages.size(); ++n) {
        cups_page_header2_t& h = headers[n];
        ok = cupsRasterWriteHeader2(r, &h);
        for (uint32_t y = 0; ok && y < pages[n]->height; ++y)
            ok = cupsRasterWritePixels(r, const_cast<unsigned char*>(pages[n]->pixel(0, y)), h.cupsBytesPerLine) ==
                 h.cupsBytesPerLine;
    }
    if (r)
        cupsRasterClose(r);
    // A failed close also counts as a failed write.
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        *error = "cannot write the raster " + path;
    return ok;
}

} // namespace

bool WriteChartRaster(const std::string& path, const Chart& chart, const RasterSettings& settings,
                      std::string* error)
{
    // The same chart pointer repeated settings.pages times: with pages 3, the one chart is written
    // as three identical pages.
    return WritePages(path, std::vector<const Chart*>(settings.pages, &chart), settings, error);
}

bool WriteChartPagesRaster(const std::string& path, const std::vector<Chart>& pages, const RasterSettings& settings,
                           std::string* error)
{
    std::vector<const Chart*> list;
    for (const Chart& page : pages)
        list.push_back(&page);
    return WritePages(path, list, settings, error);
}

} // namespace chart
