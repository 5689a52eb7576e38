// Turns a raster page by 180 degrees (even pages of a long-edge duplex job)
// and mirrors single raster lines (mirrored jobs).
//
// The page is copied from the input stream into a first temporary raster,
// read back from its last line to its first with every line mirrored, and
// written into a second temporary raster, which is then opened as the
// stream the page's lines are read from. Both temporary rasters are written
// uncompressed, so each line sits at a raw byte offset in the file.
#ifndef VEXA_PAGEFLIP_H
#define VEXA_PAGEFLIP_H

#include <cups/raster.h>

#include <cstdint>

class PageFlip {
public:
    PageFlip();
    // Copies the current page of raster (Initialize).
    PageFlip(cups_raster_t* raster, cups_page_header2_t* header);
    // Closes the turned raster and deletes the temporary files.
    ~PageFlip();

    PageFlip(const PageFlip&) = delete;
    PageFlip& operator=(const PageFlip&) = delete;

    // Copies the page whose header was just read from raster into the
    // first temporary file. False when a file or stream cannot be made.
    bool Initialize(cups_raster_t* raster, cups_page_header2_t* header);

    // Turns the copied page by 180 degrees into the second temporary file
    // and returns it opened for reading, positioned before its page header;
    // null on failure. Only the lines actually copied are turned.
    cups_raster_t* FlipVertical();

    // Mirrors every copied line into the second temporary file, keeping the
    // line order; returned as by FlipVertical.
    cups_raster_t* FlipHorizontal();

    // Mirrors one line of 3-byte pixels in place: pixel k of n changes
    // place with pixel n - 1 - k. Bytes after the last whole pixel stay.
    static void FlipLine(unsigned char* line, unsigned int length);

    // Closes the turned raster and deletes both temporary files.
    void Close();

    // Lines copied by the last Initialize.
    uint64_t LinesCopied() const { return m_linesCopied; }

private:
    bool dump(cups_raster_t* raster, cups_page_header2_t* header);
    cups_raster_t* turn(bool reverse);
    void closeTurned();
    void removeFiles();

    int m_flippedFd;
    cups_raster_t* m_flippedRaster;
    char m_tempName1[256];
    char m_tempName2[256];
    uint64_t m_linesCopied;
};

#endif
