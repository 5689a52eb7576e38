// A test chart of known content: colour patches, a grey ramp and a cyan
// ramp of known tones at known places, a thin frame near the edges and a
// block of small black text-like strokes. The printed-page test prints it
// and finds every part again on the reconstructed page; `test-chart` writes
// it as a CUPS raster for printing by hand (tools/run-driver).
#ifndef VEXA_TEST_CHART_H
#define VEXA_TEST_CHART_H

#include <cstdint>
#include <string>
#include <vector>

namespace chart {

struct Patch {
    std::string name;            // "cyan", "grey-3", ...
    uint32_t x, y, w, h;         // in chart pixels
    uint8_t r, g, b;
};

struct Chart {
    uint32_t width = 0, height = 0;
    std::vector<Patch> patches;  // the colour patches, then the grey ramp, then the cyan ramp
    std::vector<Patch> ramp;     // the grey ramp, light to dark
    std::vector<Patch> cyanRamp; // the cyan ramp, light to dark
    Patch text;                  // the text-like detail (black strokes on white)
    uint32_t frameInset = 0, frameWidth = 0;   // the frame: black lines this far in, this wide
    std::vector<uint8_t> rgb;    // width x height x 3 bytes
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The chart of width x height pixels (at least 344 x 288).
Chart MakeChart(uint32_t width, uint32_t height);

// How the raster asks for the job (the page header fields the filter reads
// as driver settings).
struct RasterSettings {
    std::string pageSize = "Letter";   // "Letter" or "A4" (the header's page and imaging box)
    uint32_t quality = 0;              // OutputType: 2 normal, 4 best; 0 leaves it to the options
    bool grey = false;                 // greyscale (cupsRowCount 1)
    bool mirror = false;               // mirrored (cupsRowStep 2)
    bool duplex = false;               // long-edge duplex (cupsRowFeed 2)
    bool borderless = false;           // edge to edge (cupsCompression 101: borderless, plain paper)
    uint32_t media = 0;                // cupsMediaType: 0 the printer's, 1 plain, 2 coated, 3 glossy ...
    uint32_t dpi = 600;                // HWResolution both ways (300: the draft quality)
    uint32_t pages = 1;
};

// Writes the chart as a CUPS raster of 8-bit RGB pages.
bool WriteChartRaster(const std::string& path, const Chart& chart, const RasterSettings& settings,
                      std::string* error);
// Writes one page per chart, each at its own size (settings.pages is not
// read).
bool WriteChartPagesRaster(const std::string& path, const std::vector<Chart>& pages, const RasterSettings& settings,
                           std::string* error);

} // namespace chart

#endif
