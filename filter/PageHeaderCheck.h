// Checks a CUPS page header before the filter uses it: the filter and the
// engine take 8-bit RGB chunky pixels, three bytes each, and size their
// buffers from the header.
#ifndef VEXA_PAGEHEADERCHECK_H
#define VEXA_PAGEHEADERCHECK_H

#include <cups/raster.h>

#include <cstdint>
#include <cstring>
#include <string>

// Largest page side accepted, in points (200 inches), and largest
// resolution, in dots per inch.
const unsigned kMaxPageSidePoints = 14400;
const unsigned kMaxResolution = 2400;

// The value a field of a page header holds, as a number. A header comes
// from outside: its enumerated fields (colour space, colour order, duplex,
// tumble) may hold any 32-bit value, and loading one that is not a member
// of its enumeration is undefined, so they are read through this.
template <typename Field>
inline uint32_t HeaderFieldValue(const Field& field)
{
    static_assert(sizeof(Field) == sizeof(uint32_t), "page header fields are 32 bits wide");
    uint32_t value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// True when the header describes a page the filter can print; otherwise
// false with what is wrong in why.
bool CheckPageHeader(const cups_page_header2_t& header, std::string& why);

#endif
