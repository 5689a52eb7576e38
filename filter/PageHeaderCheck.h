// Checks a CUPS page header before the filter uses it: the filter and the
// engine take 8-bit RGB chunky pixels, three bytes each, and size their
// buffers from the header.
#ifndef VEXA_PAGEHEADERCHECK_H
#define VEXA_PAGEHEADERCHECK_H

#include <cups/raster.h>

#include <string>

// Largest page side accepted, in points (200 inches), and largest
// resolution, in dots per inch.
const unsigned kMaxPageSidePoints = 14400;
const unsigned kMaxResolution = 2400;

// True when the header describes a page the filter can print; otherwise
// false with what is wrong in why.
bool CheckPageHeader(const cups_page_header2_t& header, std::string& why);

#endif
