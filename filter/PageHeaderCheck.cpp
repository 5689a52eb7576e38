#include "PageHeaderCheck.h"

#include <cstdint>
#include <string>

namespace {

// Dots of a page side of the given points at the given resolution, rounded
// up: the most a raster line (or column) of that page may hold.
uint64_t dotsFor(unsigned points, unsigned dpi)
{
    return (static_cast<uint64_t>(points) * dpi + 71) / 72;
}

}  // namespace

bool CheckPageHeader(const cups_page_header2_t& h, std::string& why)
{
    if (h.cupsBitsPerColor != 8 || h.cupsBitsPerPixel != 24) {
        why = "unsupported pixel depth (" + std::to_string(h.cupsBitsPerColor) +
              " bits per colour, " + std::to_string(h.cupsBitsPerPixel) +
              " bits per pixel); 8-bit RGB is required";
        return false;
    }
    // Device RGB, sRGB and Adobe RGB are all three bytes of red, green and
    // blue per pixel; the engine prints each as it prints RGB.
    const uint32_t colorSpace = HeaderFieldValue(h.cupsColorSpace);
    if (colorSpace != CUPS_CSPACE_RGB && colorSpace != CUPS_CSPACE_SRGB &&
        colorSpace != CUPS_CSPACE_ADOBERGB) {
        why = "unsupported colour space " + std::to_string(colorSpace) + "; RGB is required";
        return false;
    }
    const uint32_t colorOrder = HeaderFieldValue(h.cupsColorOrder);
    if (colorOrder != CUPS_ORDER_CHUNKED) {
        why = "unsupported colour order " + std::to_string(colorOrder) +
              "; chunky pixels are required";
        return false;
    }
    if (h.HWResolution[0] == 0 || h.HWResolution[1] == 0 || h.HWResolution[0] > kMaxResolution ||
        h.HWResolution[1] > kMaxResolution) {
        why = "invalid resolution " + std::to_string(h.HWResolution[0]) + "x" +
              std::to_string(h.HWResolution[1]);
        return false;
    }
    if (h.PageSize[0] == 0 || h.PageSize[1] == 0 || h.PageSize[0] > kMaxPageSidePoints ||
        h.PageSize[1] > kMaxPageSidePoints) {
        why = "invalid page size " + std::to_string(h.PageSize[0]) + "x" +
              std::to_string(h.PageSize[1]) + " points";
        return false;
    }
    if (h.cupsWidth == 0 || h.cupsHeight == 0) {
        why = "empty page (" + std::to_string(h.cupsWidth) + "x" + std::to_string(h.cupsHeight) +
              " pixels)";
        return false;
    }
    if (h.cupsWidth > dotsFor(h.PageSize[0], h.HWResolution[0]) ||
        h.cupsHeight > dotsFor(h.PageSize[1], h.HWResolution[1])) {
        why = "page of " + std::to_string(h.cupsWidth) + "x" + std::to_string(h.cupsHeight) +
              " pixels is larger than its page size allows at its resolution";
        return false;
    }
    if (static_cast<uint64_t>(h.cupsBytesPerLine) != 3ull * h.cupsWidth) {
        why = "bytes per line " + std::to_string(h.cupsBytesPerLine) + " is not 3 x width " +
              std::to_string(h.cupsWidth);
        return false;
    }
    return true;
}
