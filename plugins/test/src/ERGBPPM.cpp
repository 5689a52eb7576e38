// ERGBPPM: RGB contone pages as binary PPM pictures.
#include "ERGBPPM.h"

#include <stdio.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

using namespace TestElements;

// All page state starts empty. Nothing is captured until a start-of-page message passes the checks
// in StartPage.
ERGBPPM::ERGBPPM()
    : m_ulDebug(0),
      m_usPassthrough(0),
      m_bCapturing(0),
      m_iPageNumber(0),
      m_pFile(nullptr),
      m_iWidth(0),
      m_iHeight(0),
      m_pLine(nullptr),
      m_pWhiteLine(nullptr),
      m_iRowsWritten(0) {
    SetProperty("EObjectType", "ERGBPPM");
}

// ClosePage releases the file and both line buffers without padding rows; only EndPage fills the
// picture up to its height.
ERGBPPM::~ERGBPPM() { ClosePage(); }

int ERGBPPM::Initialize() {
    if (!AddSinkPads(this, 1)) return 0;
    unsigned int debug = 0;
    GetProperty("Debug", &debug, 0);
    // The Debug value is read as unsigned int and then widened into m_ulDebug; when absent it
    // stays 0.
    m_ulDebug = debug;
    m_usPassthrough = 0;
    GetProperty("Passthrough", &m_usPassthrough, 0);
    return AddSourcePads(this, m_usPassthrough);
}

// Start-of-page, raster and end-of-page messages drive one picture per page. Every message,
// captured or not, is then handed to ForwardToSourcePads unless a step returned 0.
int ERGBPPM::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    if (m_ulDebug) {
        char type[32];
        message->GetProperty("QObjectType", type, sizeof type, "");
        printf("ERGBPPM::DataArrived: %s\n", type);
        fflush(stdout);
    }
    int result = 1;
    switch (message->GetType()) {
        case QTYPE_STARTPAGE:
            result = StartPage(message);
            break;
        case QTYPE_RGBCONTONERASTER:
            // Rasters and end-of-page messages outside a captured page, such as a page skipped by
            // CapturePage, are ignored but still forwarded.
            if (m_bCapturing) {
                QRGBContoneRaster* raster = dynamic_cast<QRGBContoneRaster*>(message);
                result = raster ? Raster(raster) : 1;
            }
            break;
        case QTYPE_ENDPAGE:
            if (m_bCapturing) result = EndPage();
            break;
        default:
            break;
    }
    // A failed step stops the message here; otherwise the step's result is passed on with the
    // Passthrough count.
    if (!result) return 0;
    return ForwardToSourcePads(this, message, m_usPassthrough, result);
}

void ERGBPPM::ClosePage() {
    delete m_pFile;
    m_pFile = nullptr;
    delete[] m_pLine;
    m_pLine = nullptr;
    delete[] m_pWhiteLine;
    m_pWhiteLine = nullptr;
    // Clearing m_bCapturing makes DataArrived ignore rasters until the next StartPage opens a
    // file.
    m_bCapturing = 0;
}

int ERGBPPM::StartPage(XAVO::QObject* page) {
    // A page still open (no end of page came) is completed first.
    if (m_bCapturing) EndPage();
    ++m_iPageNumber;
    m_iRowsWritten = 0;
    int capturePage = 0;
    // The page number counts every start of page, captured or not. With CapturePage = 3, pages 1,
    // 2 and 4 return 1 without opening a file, and only page 3 is written. A present CapturePage
    // of 0 matches no page.
    if (GetProperty("CapturePage", &capturePage, 0) && capturePage != m_iPageNumber) return 1;

    char stem[256];
    if (!GetProperty("Filename", stem, sizeof stem, "")) {
        ErrorMessage("ERROR: ERGBPPM: property \"Filename\" is missing; page %d is not written.\n", m_iPageNumber);
        return 0;
    }
    int width = 0, height = 0;
    page->GetProperty("PrintableWidth", &width, 0);
    page->GetProperty("PrintableHeight", &height, 0);
    // Zero is accepted for either size; only negative values refuse the page.
    if (width < 0 || height < 0) {
        ErrorMessage("ERROR: ERGBPPM: page %d has no usable size (%d x %d).\n", m_iPageNumber, width, height);
        return 0;
    }
    char name[300];
    // With stem "out" and page 7 the name becomes "out.007.ppm".
    snprintf(name, sizeof name, "%s.%03d.ppm", stem, m_iPageNumber);
    RemoveOlderFile(name);
    m_pFile = new (std::nothrow) XAVO::SFileWrite(name, 1);
    if (!m_pFile || !m_pFile->IsOpen()) {
        ClosePage();
        return 0;
    }
    m_iWidth = width;
    m_iHeight = height;
    // This is a binary PPM header (P6, width and height, maximum value 255). It is followed by
    // height rows of width × 3 bytes.
    m_pFile->WriteText("P6\n");
    m_pFile->WriteFormat("%d %d\n", m_iWidth, m_iHeight);
    m_pFile->WriteText("255\n");

    const size_t bytes = static_cast<size_t>(m_iWidth) * 3;
    // At least one byte is allocated, so a zero-width page still gets non-null buffers; the memset
    // below then writes nothing.
    m_pLine = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    m_pWhiteLine = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    if (!m_pLine || !m_pWhiteLine) {
        ErrorMessage("ERROR: ERGBPPM: out of memory for a line of %d pixels.\n", m_iWidth);
        ClosePage();
        return 0;
    }
    // The white line is all 255 bytes. It fills rows that no raster supplied.
    memset(m_pWhiteLine, 255, bytes);
    m_bCapturing = 1;
    return 1;
}

int ERGBPPM::Raster(QRGBContoneRaster* raster) {
    // The row index is held as int64_t so that it compares as a signed number against the int32
    // height and row counter.
    const int64_t y = raster->m_b4YStart;
    const size_t bytes = static_cast<size_t>(m_iWidth) * 3;
    if (y >= m_iHeight) {
        // Beyond the picture's height: writing it would break the picture.
        ErrorMessage("ERROR: ERGBPPM: raster line %u lies below the page's %d lines; not written.\n",
                     raster->m_b4YStart, m_iHeight);
        // Returning 1 drops the line but still forwards the message.
        return 1;
    }
    unsigned bytesPerPixel = 0;
    switch (raster->m_eDOZRasterFormatType) {
        case RF_RGBCONTONE_RGBRGB: bytesPerPixel = 3; break;
        case RF_RGBCONTONE_XRGBXRGB:
        case RF_RGBCONTONE_RGBMRGBM: bytesPerPixel = 4; break;
        default:
            fprintf(stderr, "ERGBPPM: Raster type (%d) not currently supported.\n",
                    static_cast<int>(raster->m_eDOZRasterFormatType));
            return 0;
    }
    // The needed bytes are width × bytes per pixel. For example, 100 pixels in XRGB need 400
    // bytes. A zero width skips the check.
    const uint64_t needed = static_cast<uint64_t>(m_iWidth) * bytesPerPixel;
    if (needed && (!raster->m_pbRasterData || raster->m_b4BytesPerRaster < needed)) {
        ErrorMessage("ERROR: ERGBPPM: raster line %u holds %u bytes, %d pixels need %llu.\n", raster->m_b4YStart,
                     raster->m_b4BytesPerRaster, m_iWidth, static_cast<unsigned long long>(needed));
        return 0;
    }
    if (y < m_iRowsWritten) {
        // Rows are written in order: a line above the rows already written
        // would make the picture longer than its header says.
        ErrorMessage("ERROR: ERGBPPM: raster line %u comes after line %d of page %d; not written.\n",
                     raster->m_b4YStart, m_iRowsWritten - 1, m_iPageNumber);
        // A repeated or earlier row is dropped in the same way as a row below the page.
        return 1;
    }
    // Gaps are filled with white rows. If 2 rows have been written and y is 5, rows 2 to 4 are
    // written white, row 5 comes from the raster, and the counter ends at 6.
    while (m_iRowsWritten < y) {
        ++m_iRowsWritten;
        m_pFile->WriteRaw(m_pWhiteLine, bytes);
    }
    m_iRowsWritten = static_cast<int32_t>(y + 1);

    const unsigned char* data = raster->m_pbRasterData;
    if (bytesPerPixel == 3) {
        // Only the first width × 3 bytes of the raster data are written; any bytes beyond them in
        // the line are ignored.
        m_pFile->WriteRaw(data, bytes);
        return 1;
    }
    // Four bytes a pixel: XRGB keeps bytes 1-3, RGBM bytes 0-2.
    const unsigned skip = raster->m_eDOZRasterFormatType == RF_RGBCONTONE_XRGBXRGB ? 1 : 0;
    // Each 4-byte pixel is packed into m_pLine as 3 bytes, so that every row written has the same
    // width × 3 size as the header promises.
    for (int32_t x = 0; x < m_iWidth; ++x) {
        const unsigned char* pixel = data + static_cast<size_t>(x) * 4 + skip;
        m_pLine[x * 3] = pixel[0];
        m_pLine[x * 3 + 1] = pixel[1];
        m_pLine[x * 3 + 2] = pixel[2];
    }
    m_pFile->WriteRaw(m_pLine, bytes);
    return 1;
}

int ERGBPPM::EndPage() {
    const size_t bytes = static_cast<size_t>(m_iWidth) * 3;
    // The page is padded with white rows up to the header's height. The file then holds exactly
    // height × width × 3 bytes after the header.
    while (m_iRowsWritten < m_iHeight) {
        ++m_iRowsWritten;
        m_pFile->WriteRaw(m_pWhiteLine, bytes);
    }
    ClosePage();
    return 1;
}
