// The page header check: what the filter refuses before using a header.
#include "FilterTestSupport.h"
#include "PageHeaderCheck.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

// Each case starts from a fresh 8 by 10 header, applies one change and expects either acceptance
// or a refusal whose reason contains the given text. The width limit sits between 5100 pixels,
// which is accepted, and 5101, which is refused as larger.
TEST(PageHeaderCheck, RefusesWhatCannotBePrinted)
{
    // One table row holds a label for failure output, a change to a fresh header, and the text the
    // refusal reason must contain. The raw values 0x80000001 and 1000 show that the reason quotes
    // an out-of-enumeration field in decimal: 0x80000001 is 2147483649.
    struct Case {
        const char* what;
        // A change that alters the width also sets bytes per line to three times the width, so
        // that check does not fire first. For example, 5101 × 3 = 15303.
        std::function<void(cups_page_header2_t&)> change;
        const char* reason;  // null: accepted
    } cases[] = {
        {"small page", [](cups_page_header2_t&) {}, nullptr},
        {"full Letter width", [](cups_page_header2_t& h) { h.cupsWidth = 5100; h.cupsBytesPerLine = 15300; }, nullptr},
        {"300 dpi", [](cups_page_header2_t& h) { h.HWResolution[0] = h.HWResolution[1] = 300; }, nullptr},
        {"16 bits", [](cups_page_header2_t& h) { h.cupsBitsPerColor = 16; }, "pixel depth"},
        {"32 bits per pixel", [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 32; }, "pixel depth"},
        {"grey", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_W; }, "colour space"},
        {"sRGB", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_SRGB; }, nullptr},
        {"Adobe RGB", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_ADOBERGB; }, nullptr},
        {"sRGB at 16 bits", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_SRGB; h.cupsBitsPerColor = 16; h.cupsBitsPerPixel = 48; h.cupsBytesPerLine = 6 * h.cupsWidth; }, "pixel depth"},
        {"RGBW", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_RGBW; }, "colour space"},
        {"CIE Lab", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_CIELab; }, "colour space"},
        {"three DeviceN colours", [](cups_page_header2_t& h) { h.cupsColorSpace = CUPS_CSPACE_DEVICE3; }, "colour space"},
        {"planar", [](cups_page_header2_t& h) { h.cupsColorOrder = CUPS_ORDER_PLANAR; }, "colour order"},
        // Values outside the enumerations, as a hostile raster holds them.
        {"colour space 0x80000001", [](cups_page_header2_t& h) { setRawField(h.cupsColorSpace, 0x80000001u); }, "colour space 2147483649"},
        {"colour order 1000", [](cups_page_header2_t& h) { setRawField(h.cupsColorOrder, 1000u); }, "colour order 1000"},
        {"bytes per line", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 25; }, "bytes per line"},
        {"width 0", [](cups_page_header2_t& h) { h.cupsWidth = 0; h.cupsBytesPerLine = 0; }, "empty page"},
        {"height 0", [](cups_page_header2_t& h) { h.cupsHeight = 0; }, "empty page"},
        {"width 1000000", [](cups_page_header2_t& h) { h.cupsWidth = 1000000; h.cupsBytesPerLine = 3000000; }, "larger"},
        {"one pixel too wide", [](cups_page_header2_t& h) { h.cupsWidth = 5101; h.cupsBytesPerLine = 15303; }, "larger"},
        {"height 0x0FFFFFFF", [](cups_page_header2_t& h) { h.cupsHeight = 0x0FFFFFFF; }, "larger"},
        {"resolution 0", [](cups_page_header2_t& h) { h.HWResolution[0] = 0; }, "resolution"},
        {"resolution 100000", [](cups_page_header2_t& h) { h.HWResolution[1] = 100000; }, "resolution"},
        {"page size 0", [](cups_page_header2_t& h) { h.PageSize[1] = 0; }, "page size"},
        {"bytes per line wraps", [](cups_page_header2_t& h) { h.cupsWidth = 0x55555556; h.cupsBytesPerLine = 2; }, "larger"},
    };
    // In the wrap case, 0x55555556 × 3 is 0x100000002, which is 2 in 32 bits. So a bytes-per-line
    // of 2 matches the 32-bit product, yet the case still expects refusal as "larger".
    for (const Case& c : cases) {
        // A new header per case, so no change carries over to the next case.
        cups_page_header2_t h = makeHeader(8, 10);
        c.change(h);
        std::string why;
        bool ok = CheckPageHeader(h, why);
        // Acceptance is expected exactly when the case names no reason.
        EXPECT_EQ(c.reason == nullptr, ok) << c.what;
        if (c.reason) {
            // Only a substring is required, so the reason may carry more detail, such as the raw
            // value.
            EXPECT_NE(std::string::npos, why.find(c.reason)) << c.what << ": " << why;
        }
    }
}

}  // namespace
