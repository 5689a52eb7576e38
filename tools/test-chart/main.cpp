// test-chart: writes the test chart as a CUPS raster (8-bit RGB, 600 dpi),
// to print by hand, for example with tools/run-driver.
//
//   test-chart [-w WIDTH] [-h HEIGHT] [-n PAGES] [-s Letter|A4] [-q QUALITY]
//              [-m MEDIA] [-r DPI] [--grey] [--mirror] [--duplex] OUTPUT.ras
#include "TestChart.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    uint32_t width = 1200, height = 900;
    chart::RasterSettings settings;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag that takes a value only matches when another argument follows; a trailing -w
        // instead falls through to the last branch and, since it starts with '-', to the usage
        // message.
        const bool value = i + 1 < argc;
        if (a == "-w" && value)
            width = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-h" && value)
            height = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-n" && value)
            settings.pages = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-s" && value)
            settings.pageSize = argv[++i];
        else if (a == "-q" && value)
            settings.quality = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-m" && value)
            settings.media = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-r" && value)
            settings.dpi = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--grey")
            settings.grey = true;
        else if (a == "--mirror")
            settings.mirror = true;
        else if (a == "--duplex")
            settings.duplex = true;
        else if (a == "--borderless")
            settings.borderless = true;
        else if (output.empty() && !a.empty() && a[0] != '-')
            output = a;
        else {
            // Reached by any unknown flag and by a second output name.
            std::fprintf(stderr, "Usage: %s [-w width] [-h height] [-n pages] [-s Letter|A4] [-q quality] "
                                 "[-m media] [-r dpi] [--grey] [--mirror] [--duplex] [--borderless] output.ras\n", argv[0]);
            // Exit status 64 marks bad usage here and in the check below; a failed write exits 1.
            return 64;
        }
    }
    // The size limits are checked only from above; a small or zero size is raised by MakeChart
    // instead.
    if (output.empty() || width > 20000 || height > 30000 || settings.pages == 0 || settings.pages > 100 ||
        (settings.dpi != 300 && settings.dpi != 600)) {
        std::fprintf(stderr, "ERROR: test-chart needs an output file, a size up to 20000 x 30000, 1 to 100 pages and 300 or 600 dpi\n");
        return 64;
    }
    std::string error;
    // The chart is built once at the requested size and written settings.pages times, each page
    // with the same header.
    if (!chart::WriteChartRaster(output, chart::MakeChart(width, height), settings, &error)) {
        std::fprintf(stderr, "ERROR: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
