/*
 * Copies one page of a CUPS raster stream into a temporary raster file, then rewrites it into a
 * second temporary file with every line mirrored, either in reverse line order (a 180-degree turn)
 * or in the same order, and reopens that file as a readable raster stream. Initialize, through
 * dump, must run first: turn relies on the first file's name and on m_linesCopied, which it leaves
 * behind. Each turn closes the previous turned stream and replaces the second file. Close, also
 * run by the destructor, closes that stream and deletes both files; an empty name means there is
 * no file to delete.
 */
#include "PageFlip.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Lines per chunk when copying a page.
const uint64_t kChunkLines = 10;
}

// A descriptor of -1 and empty names mark that nothing is open, so Close and the destructor are
// harmless on an object that never copied a page.
PageFlip::PageFlip()
    : m_flippedFd(-1), m_flippedRaster(nullptr), m_tempName1{}, m_tempName2{}, m_linesCopied(0)
{
}

PageFlip::PageFlip(cups_raster_t* raster, cups_page_header2_t* header) : PageFlip()
{
    // The result is dropped here; a failed copy leaves the first name empty, so a later turn
    // returns null.
    Initialize(raster, header);
}

PageFlip::~PageFlip()
{
    Close();
}

bool PageFlip::Initialize(cups_raster_t* raster, cups_page_header2_t* header)
{
    // A page copied earlier and not closed is dropped first.
    Close();
    m_linesCopied = 0;
    // Null input still passes through Close above, so the object ends with no files and zero
    // lines.
    if (raster == nullptr || header == nullptr)
        return false;
    if (!dump(raster, header)) {
        // Deletes a partly written first file, so turn finds no page rather than an incomplete
        // one.
        removeFiles();
        return false;
    }
    return true;
}

bool PageFlip::dump(cups_raster_t* raster, cups_page_header2_t* header)
{
    int fd = cupsTempFd(m_tempName1, sizeof m_tempName1);
    if (fd < 0) {
        m_tempName1[0] = '\0';
        return false;
    }
    // If this fails, the name is kept so that Initialize's removeFiles still deletes the created
    // file.
    cups_raster_t* out = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    if (out == nullptr) {
        close(fd);
        return false;
    }
    bool ok = cupsRasterWriteHeader2(out, header) != 0;

    // Copied in chunks of up to ten lines. The input is read a line at a
    // time, so that a page that ends early keeps every line it has.
    const uint64_t bytesPerLine = header->cupsBytesPerLine;
    const uint64_t total = static_cast<uint64_t>(header->cupsHeight) * bytesPerLine;
    // With a height of 3300 lines and 15300 bytes per line, the buffer holds 10 lines (153000
    // bytes); a page of 4 lines gets a 4-line buffer. The chunk is 0 when the height or line size
    // is 0, and then nothing is copied.
    const uint64_t chunk = std::min<uint64_t>(header->cupsHeight, kChunkLines) * bytesPerLine;
    uint64_t count = 0;
    if (ok && chunk > 0) {
        std::vector<unsigned char> buffer;
        try {
            buffer.resize(chunk);
        } catch (...) {
            ok = false;
        }
        uint64_t filled = 0;
        bool ended = false;
        while (ok && !ended && count + filled < total) {
            if (cupsRasterReadPixels(raster, buffer.data() + filled,
                                     static_cast<unsigned>(bytesPerLine)) == 0)
                ended = true;
            else
                filled += bytesPerLine;
            if (filled > 0 && (filled == chunk || ended || count + filled == total)) {
                if (cupsRasterWritePixels(out, buffer.data(), static_cast<unsigned>(filled)) !=
                    filled)
                    ok = false;
                count += filled;
                filled = 0;
            }
        }
    }
    // Counts whole lines passed to the output; turn uses it to find those lines at the end of the
    // first file.
    m_linesCopied = bytesPerLine ? count / bytesPerLine : 0;
    cupsRasterClose(out);
    if (close(fd) != 0)
        ok = false;
    return ok;
}

cups_raster_t* PageFlip::FlipVertical()
{
    return turn(true);
}

cups_raster_t* PageFlip::FlipHorizontal()
{
    return turn(false);
}

cups_raster_t* PageFlip::turn(bool reverse)
{
    // The old turned stream must be closed before its file is replaced.
    closeTurned();
    if (m_tempName1[0] == '\0')
        return nullptr;
    if (m_tempName2[0] != '\0') {
        unlink(m_tempName2);
        m_tempName2[0] = '\0';
    }

    int outFd = cupsTempFd(m_tempName2, sizeof m_tempName2);
    if (outFd < 0) {
        m_tempName2[0] = '\0';
        return nullptr;
    }
    int inFd = open(m_tempName1, O_RDONLY);
    cups_raster_t* out = cupsRasterOpen(outFd, CUPS_RASTER_WRITE);
    cups_raster_t* in = inFd >= 0 ? cupsRasterOpen(inFd, CUPS_RASTER_READ) : nullptr;
    cups_page_header2_t header;
    // The header is copied unchanged, so the turned page keeps its size and format.
    bool ok = out != nullptr && in != nullptr && cupsRasterReadHeader2(in, &header) != 0 &&
              cupsRasterWriteHeader2(out, &header) != 0;

    struct stat st;
    if (ok && fstat(inFd, &st) != 0)
        ok = false;
    if (ok && header.cupsBytesPerLine > 0) {
        const uint64_t size = header.cupsBytesPerLine;
        // Only the lines really copied are in the file: they end it, after
        // the stream's own header. Never read into the header.
        uint64_t lines = std::min<uint64_t>(header.cupsHeight, m_linesCopied);
        const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // Keeps the lines within the file: with 15300-byte lines and a 30000-byte file, at most 1
        // line is read.
        if (lines * size > fileSize)
            lines = fileSize / size;
        // The lines are located from the end: 100 lines of 15300 bytes in a 1530500-byte file
        // start at byte 500.
        const uint64_t dataStart = fileSize - lines * size;
        std::vector<unsigned char> line;
        try {
            line.resize(size);
        } catch (...) {
            ok = false;
            lines = 0;
        }
        for (uint64_t k = 0; k < lines; ++k) {
            // Reverse order reads the last copied line first; combined with FlipLine, this turns
            // the page by 180 degrees.
            uint64_t index = reverse ? lines - 1 - k : k;
            off_t offset = static_cast<off_t>(dataStart + index * size);
            ssize_t got = pread(inFd, line.data(), size, offset);
            if (got != static_cast<ssize_t>(size))
                break;  // a read error ends the turn with the lines so far
            FlipLine(line.data(), static_cast<unsigned>(size));
            if (cupsRasterWritePixels(out, line.data(), static_cast<unsigned>(size)) != size) {
                ok = false;
                break;
            }
        }
    }
    if (in != nullptr)
        cupsRasterClose(in);
    if (inFd >= 0)
        close(inFd);
    if (out != nullptr)
        cupsRasterClose(out);
    close(outFd);
    if (!ok)
        return nullptr;

    // The file is reopened by name, so the new stream starts before the page header that was
    // written above.
    m_flippedFd = open(m_tempName2, O_RDONLY);
    if (m_flippedFd < 0)
        return nullptr;
    m_flippedRaster = cupsRasterOpen(m_flippedFd, CUPS_RASTER_READ);
    if (m_flippedRaster == nullptr) {
        close(m_flippedFd);
        m_flippedFd = -1;
    }
    return m_flippedRaster;
}

void PageFlip::FlipLine(unsigned char* line, unsigned int length)
{
    if (line == nullptr)
        return;
    // With a length of 9, there are 3 pixels: pixels 0 and 2 swap and pixel 1 stays in place. With
    // a length of 10, byte 9 is left as it is.
    const unsigned pixels = length / 3;
    for (unsigned k = 0; k < pixels / 2; ++k) {
        unsigned char* a = line + 3 * k;
        unsigned char* b = line + 3 * (pixels - 1 - k);
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
    }
}

void PageFlip::closeTurned()
{
    if (m_flippedRaster != nullptr) {
        cupsRasterClose(m_flippedRaster);
        m_flippedRaster = nullptr;
    }
    if (m_flippedFd >= 0) {
        close(m_flippedFd);
        m_flippedFd = -1;
    }
}

void PageFlip::removeFiles()
{
    if (m_tempName1[0] != '\0') {
        unlink(m_tempName1);
        m_tempName1[0] = '\0';
    }
    if (m_tempName2[0] != '\0') {
        unlink(m_tempName2);
        m_tempName2[0] = '\0';
    }
}

void PageFlip::Close()
{
    // The stream is closed before its file is deleted.
    closeTurned();
    removeFiles();
}
