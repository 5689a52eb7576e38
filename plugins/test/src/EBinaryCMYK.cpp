// EBinaryCMYK: binary CMYK pages as PBM files per plane plus a composite,
// contone CMYK pages as a PPM colour file.
#include "EBinaryCMYK.h"

#include <stdio.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

using namespace TestElements;

namespace {

// An inclusive range of print mode descriptors; a single descriptor is written as a range whose
// first and last are equal.
struct DescriptorRange {
    uint16_t first;
    uint16_t last;
};

// The descriptor table: descriptors, the mode's vertical resolution and the
// planes of a binary raster line. Descriptors 0, 1, 81 and above 85 have no row.
struct DescriptorTableRow {
    // Room for sixteen ranges per row; entries the initialiser leaves out are zero, and a first of
    // 0 ends the row's list.
    DescriptorRange ranges[16];
    EBinaryCMYK::DescriptorRow row;
};

// Each row pairs its descriptors with the mode's vertical resolution and plane count, so
// descriptor 45, in the range {44, 45}, gives 600 and 6 planes.
const DescriptorTableRow kDescriptorTable[] = {
    {{{2, 2}}, {300, 1}},
    {{{3, 3}}, {300, 3}},
    {{{4, 4}}, {300, 4}},
    {{{5, 5}, {8, 8}, {14, 14}, {22, 22}, {26, 26}, {36, 36}, {41, 41}, {56, 56}, {61, 61}, {76, 76}}, {600, 1}},
    {{{6, 6}, {9, 9}, {15, 15}, {23, 23}, {27, 27}, {37, 37}, {42, 42}, {57, 57}}, {600, 3}},
    {{{7, 7}, {10, 10}, {16, 16}, {24, 24}, {28, 28}, {38, 38}, {43, 43}, {58, 58}}, {600, 4}},
    {{{11, 11}, {13, 13}, {17, 17}, {19, 19}, {21, 21}, {25, 25}, {29, 29}, {31, 31}, {35, 35}, {39, 39},
      {44, 45}, {59, 59}, {62, 62}, {77, 77}},
     {600, 6}},
    {{{12, 12}, {18, 18}, {20, 20}, {30, 30}, {32, 32}, {40, 40}, {46, 47}, {60, 60}, {63, 63}, {78, 78}},
     {600, 7}},
    {{{33, 33}}, {600, 12}},
    {{{34, 34}}, {600, 13}},
    {{{48, 48}, {64, 64}, {70, 70}, {79, 79}}, {1200, 1}},
    {{{49, 49}, {65, 65}, {71, 71}, {80, 80}}, {1200, 3}},
    {{{50, 50}, {66, 66}, {72, 72}, {82, 82}}, {1200, 4}},
    {{{51, 52}, {55, 55}, {67, 67}, {69, 69}, {73, 73}, {75, 75}, {83, 83}, {85, 85}}, {1200, 6}},
    {{{53, 54}, {68, 68}, {74, 74}, {84, 84}}, {1200, 7}},
};

}  // namespace

// Walks the rows in order and each row's ranges up to the zero terminator, answering the first row
// whose range holds the descriptor, or null when no row does.
const EBinaryCMYK::DescriptorRow* EBinaryCMYK::FindDescriptorRow(uint32_t descriptor) {
    for (const DescriptorTableRow& row : kDescriptorTable)
        for (const DescriptorRange& range : row.ranges) {
            if (range.first == 0) break;
            if (descriptor >= range.first && descriptor <= range.last) return &row.row;
        }
    return nullptr;
}

EBinaryCMYK::EBinaryCMYK()
    : m_b4Debug(0),
      m_b2Passthrough(0),
      m_fCapturing(0),
      m_sb4PageCounter(0),
      m_sb4RowsWritten(0),
      m_sb4PrintableWidth(0),
      m_sb4PrintableHeight(0),
      m_b4HorizontalInputResolution(0),
      m_b4VerticalInputResolution(0),
      m_b4EdgeToEdge(0),
      m_b4TopOverSprayPixels(0),
      m_b4LeftOverSprayPixels(0),
      m_b4BottomOverSprayPixels(0),
      m_b4RightOverSprayPixels(0),
      m_b4Descriptor(0),
      m_b2VerticalMultiplier(1),
      m_b2Planes(0),
      m_b2DumpType(0),
      m_b4PlaneLength(0),
      m_pCompositeFile(nullptr),
      m_pbLine(nullptr),
      m_pbBlankRow(nullptr) {
    // The plane writers start null so that ReleaseDump can delete every slot whether or not a dump
    // was ever opened.
    for (auto& file : m_apPlaneFiles) file = nullptr;
    SetProperty("EObjectType", "EBinaryCMYK");
}

// Releases any picture still open without padding it to the height its header gives; only EndPage
// pads.
EBinaryCMYK::~EBinaryCMYK() { ReleaseDump(); }

int EBinaryCMYK::Initialize() {
    GetProperty("Debug", &m_b4Debug, 0u);
    GetProperty("Passthrough", &m_b2Passthrough, 0);
    // One sink pad plus Passthrough source pads (zero by default); the result is true only when
    // both sets of pads are added.
    return AddSinkPads(this, 1) && AddSourcePads(this, m_b2Passthrough);
}

// Message types other than start page, end page and the two raster types are not handled here, and
// end page and raster lines are handled only while the current page is being captured.
int EBinaryCMYK::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    int result = 1;
    switch (message->GetType()) {
        case QTYPE_STARTPAGE: result = StartPage(message); break;
        case QTYPE_ENDPAGE: if (m_fCapturing) EndPage(); break;
        case QTYPE_CMYKCONTONERASTER: if (m_fCapturing) result = ContoneLine(message); break;
        case QTYPE_CMYKBINARYRASTER: if (m_fCapturing) result = BinaryLine(message); break;
        default: break;
    }
    // With no passthrough pads, or when handling returned 0 (a picture that could not be opened),
    // the message goes no further; otherwise it is handed on to the passthrough pads together with
    // the handling result.
    if (m_b2Passthrough == 0 || result == 0) return result;
    return ForwardToSourcePads(this, message, m_b2Passthrough, result);
}

void EBinaryCMYK::CalculateMultiplier() {
    const DescriptorRow* row = FindDescriptorRow(m_b4Descriptor);
    if (!row) return;
    // A vertical input resolution of 0 gives the multiplier 1.
    const uint32_t multiplier =
        m_b4VerticalInputResolution ? row->b4VerticalResolution / m_b4VerticalInputResolution : 1;
    m_b2VerticalMultiplier = static_cast<uint16_t>(multiplier ? multiplier : 1);
    m_b2Planes = row->b2Planes;
}

int EBinaryCMYK::StartPage(XAVO::QObject* page) {
    // A new start page while a dump is still open pads and closes the previous picture before the
    // counter moves on.
    if (m_b2DumpType) EndPage();  // a page left open is completed first
    ++m_sb4PageCounter;
    m_fCapturing = 1;
    m_sb4RowsWritten = 0;
    int capturePage = 0;
    // With CapturePage 2 only the second page sets m_fCapturing; every other page is neither read
    // nor written, though it still passes through.
    if (GetProperty("CapturePage", &capturePage, 0)) m_fCapturing = capturePage == m_sb4PageCounter;
    if (!m_fCapturing) return 1;

    // Only the geometry is read here; the picture itself is opened lazily by the first raster
    // line, whose type decides between a binary and a contone dump.
    page->GetProperty("BinaryCMYKDescriptor", &m_b4Descriptor, 0u);
    page->GetProperty("PrintableWidth", &m_sb4PrintableWidth, 0);
    page->GetProperty("PrintableHeight", &m_sb4PrintableHeight, 0);
    page->GetProperty("HorizontalInputResolution", &m_b4HorizontalInputResolution, 0u);
    page->GetProperty("VerticalInputResolution", &m_b4VerticalInputResolution, 0u);
    page->GetProperty("EdgeToEdge", &m_b4EdgeToEdge, 0u);
    page->GetProperty("TopOverSprayPixels", &m_b4TopOverSprayPixels, 0u);
    page->GetProperty("LeftOverSprayPixels", &m_b4LeftOverSprayPixels, 0u);
    page->GetProperty("BottomOverSprayPixels", &m_b4BottomOverSprayPixels, 0u);
    page->GetProperty("RightOverSprayPixels", &m_b4RightOverSprayPixels, 0u);
    CalculateMultiplier();
    return 1;
}

namespace {

// Header of a raw PBM (P4) or PPM (P6) picture, on a fresh file.
XAVO::SFileWrite* OpenPicture(const char* name, const char* magic, int32_t width, int32_t height, bool colour) {
    RemoveOlderFile(name);
    XAVO::SFileWrite* file = new (std::nothrow) XAVO::SFileWrite(name, 1);
    if (!file) return nullptr;
    file->WriteText(magic);
    file->WriteFormat("%d %d\n", width, height);
    if (colour) file->WriteText("255\n");
    return file;
}

}  // namespace

int EBinaryCMYK::StartBinaryDump(XAVO::QObject* message) {
    QCMYKBinaryRaster* raster = dynamic_cast<QCMYKBinaryRaster*>(message);
    if (!raster) return 1;
    // A page whose mode has no plane layout (the engine's own pages leave the
    // descriptor at 0) cannot be cut into planes: it is not dumped, and
    // its rasters, this first one included, pass on untouched.
    if (!FindDescriptorRow(m_b4Descriptor) || m_b2Planes == 0 || m_b2Planes > kMaxPlanes) {
        ErrorMessage("DEBUG: EBinaryCMYK: print mode %u has no plane layout; page %d is not written.\n",
                     m_b4Descriptor, m_sb4PageCounter);
        m_fCapturing = 0;
        return 1;
    }
    m_b2DumpType = QTYPE_CMYKBINARYRASTER;
    // Each plane takes an equal share of the raster, for example 2400 bytes over 4 planes give 600
    // bytes per plane row.
    m_b4PlaneLength = raster->m_b4BytesPerRaster / m_b2Planes;
    // Computed in 64 bits and clamped: with edge to edge, 6600 printable rows plus 50 top and 50
    // bottom overspray, at multiplier 2, give 13400 rows in the header.
    int64_t height = m_sb4PrintableHeight;
    if (m_b4EdgeToEdge) height += static_cast<int64_t>(m_b4BottomOverSprayPixels) + m_b4TopOverSprayPixels;
    m_sb4PrintableWidth = static_cast<int32_t>(raster->m_b4PixelsPerRaster);
    height *= m_b2VerticalMultiplier;
    m_sb4PrintableHeight = height > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(height);

    char stem[257];
    // Without a Filename the page is silently skipped and 1 is returned, so passthrough still
    // carries the message on.
    if (!GetProperty("Filename", stem, sizeof stem, "")) {
        ReleaseDump();
        m_fCapturing = 0;
        return 1;
    }
    char name[320];
    for (int i = 0; i < m_b2Planes; ++i) {
        // Files are named like stem.003.02.pbm for plane 2 of page 3, with the page padded to
        // three digits and the plane to two.
        snprintf(name, sizeof name, "%s.%03d.%02d.pbm", stem, m_sb4PageCounter, i);
        m_apPlaneFiles[i] = OpenPicture(name, "P4\n", m_sb4PrintableWidth, m_sb4PrintableHeight, false);
    }
    snprintf(name, sizeof name, "%s.%03d.composite.pbm", stem, m_sb4PageCounter);
    m_pCompositeFile = OpenPicture(name, "P4\n", m_sb4PrintableWidth, m_sb4PrintableHeight, false);
    // At least one byte is allocated so that a zero plane length still yields a buffer.
    m_pbLine = new (std::nothrow) unsigned char[m_b4PlaneLength ? m_b4PlaneLength : 1];
    m_pbBlankRow = new (std::nothrow) unsigned char[m_b4PlaneLength ? m_b4PlaneLength : 1];
    bool opened = m_pCompositeFile != nullptr;
    for (int i = 0; i < m_b2Planes; ++i) opened = opened && m_apPlaneFiles[i] != nullptr;
    if (!m_pbLine || !m_pbBlankRow || !opened) {
        ErrorMessage("ERROR: EBinaryCMYK: page %d cannot be written (out of memory).\n", m_sb4PageCounter);
        ReleaseDump();
        m_fCapturing = 0;
        // Returning 0 here makes DataArrived withhold this raster from the passthrough pads.
        return 0;
    }
    // In a P4 picture a 0 bit is white, so the blank row fills skipped lines with white.
    memset(m_pbBlankRow, 0, m_b4PlaneLength);
    return 1;
}

int EBinaryCMYK::BinaryLine(XAVO::QObject* message) {
    if (m_b2DumpType == 0) {
        const int started = StartBinaryDump(message);
        // When the dump was declined or failed, the start result is the answer and this line is
        // not written.
        if (m_b2DumpType == 0 || !m_fCapturing) return started;
    }
    QCMYKBinaryRaster* raster = dynamic_cast<QCMYKBinaryRaster*>(message);
    if (!raster) return 1;
    // The first raster of the page fixed the dump type; a line of the other type is reported and
    // skipped.
    if (m_b2DumpType != QTYPE_CMYKBINARYRASTER) {
        ErrorMessage("ERROR: EBinaryCMYK: binary raster line %u on a contone page; not written.\n",
                     raster->m_b4YStart);
        return 1;
    }
    // The product is taken in 64 bits so the size check cannot wrap.
    const uint64_t needed = static_cast<uint64_t>(m_b4PlaneLength) * m_b2Planes;
    const int64_t y = raster->m_b4YStart;
    if (raster->m_b4BytesPerRaster < needed || (!raster->m_pbRasterData && needed) || y >= m_sb4PrintableHeight) {
        ErrorMessage("ERROR: EBinaryCMYK: raster line %u (%u bytes) does not fit page %d (%u planes of %u bytes, "
                     "%d rows); not written.\n",
                     raster->m_b4YStart, raster->m_b4BytesPerRaster, m_sb4PageCounter, m_b2Planes, m_b4PlaneLength,
                     m_sb4PrintableHeight);
        return 1;
    }
    if (!RowIsNext(y)) return 1;
    // Gaps are filled with blank rows: with 3 rows written and y = 5, rows 3 and 4 are blank, row
    // 5 is written, and the count becomes 6.
    while (m_sb4RowsWritten < y) {
        ++m_sb4RowsWritten;
        for (int i = 0; i < m_b2Planes; ++i) m_apPlaneFiles[i]->WriteRaw(m_pbBlankRow, m_b4PlaneLength);
        m_pCompositeFile->WriteRaw(m_pbBlankRow, m_b4PlaneLength);
    }
    memset(m_pbLine, 0, m_b4PlaneLength);
    for (int i = 0; i < m_b2Planes; ++i) {
        const unsigned char* plane = raster->m_pbRasterData + static_cast<size_t>(i) * m_b4PlaneLength;
        m_apPlaneFiles[i]->WriteRaw(plane, m_b4PlaneLength);
        // The composite row is the bitwise OR of all planes, so a pixel is black there if any
        // plane has it set.
        for (uint32_t k = 0; k < m_b4PlaneLength; ++k) m_pbLine[k] |= plane[k];
    }
    m_pCompositeFile->WriteRaw(m_pbLine, m_b4PlaneLength);
    m_sb4RowsWritten = static_cast<int32_t>(y + 1);
    return 1;
}

// A line at or beyond the next row is accepted (the caller fills any gap); a line below it is
// refused because rows cannot be rewritten.
bool EBinaryCMYK::RowIsNext(int64_t y) {
    if (y >= m_sb4RowsWritten) return true;
    // Rows are written in order: a line above the rows already written
    // would make the picture longer than its header says.
    ErrorMessage("ERROR: EBinaryCMYK: raster line %lld comes after line %d of page %d; not written.\n",
                 static_cast<long long>(y), m_sb4RowsWritten - 1, m_sb4PageCounter);
    return false;
}

int EBinaryCMYK::StartContoneDump(XAVO::QObject* message) {
    QCMYKContoneRaster* raster = dynamic_cast<QCMYKContoneRaster*>(message);
    if (!raster) return 1;
    m_b2DumpType = QTYPE_CMYKCONTONERASTER;
    m_b4PlaneLength = raster->m_b4PixelsPerRaster;
    m_sb4PrintableWidth = static_cast<int32_t>(raster->m_b4PixelsPerRaster);
    // Unlike the binary dump, no overspray rows are added to the contone height before the
    // multiplier.
    const int64_t height = static_cast<int64_t>(m_sb4PrintableHeight) * m_b2VerticalMultiplier;
    m_sb4PrintableHeight = height > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(height);

    char stem[257];
    if (!GetProperty("Filename", stem, sizeof stem, "")) {
        ReleaseDump();
        m_fCapturing = 0;
        return 1;
    }
    char name[320];
    snprintf(name, sizeof name, "%s.%03d.ppm", stem, m_sb4PageCounter);
    m_pCompositeFile = OpenPicture(name, "P6\n", m_sb4PrintableWidth, m_sb4PrintableHeight, true);
    // Three bytes per pixel, one each for red, green and blue.
    const size_t bytes = static_cast<size_t>(m_b4PlaneLength) * 3;
    m_pbLine = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    m_pbBlankRow = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    if (!m_pbLine || !m_pbBlankRow || !m_pCompositeFile) {
        ErrorMessage("ERROR: EBinaryCMYK: page %d cannot be written (out of memory).\n", m_sb4PageCounter);
        ReleaseDump();
        m_fCapturing = 0;
        return 0;
    }
    // 255 in all three channels is white in the PPM picture.
    memset(m_pbBlankRow, 255, bytes);
    return 1;
}

int EBinaryCMYK::ContoneLine(XAVO::QObject* message) {
    if (m_b2DumpType == 0) {
        const int started = StartContoneDump(message);
        if (m_b2DumpType == 0 || !m_fCapturing) return started;
    }
    QCMYKContoneRaster* raster = dynamic_cast<QCMYKContoneRaster*>(message);
    if (!raster) return 1;
    if (m_b2DumpType != QTYPE_CMYKCONTONERASTER) {
        ErrorMessage("ERROR: EBinaryCMYK: contone raster line %u on a binary page; not written.\n",
                     raster->m_b4YStart);
        return 1;
    }
    const size_t n = m_b4PlaneLength;
    const int64_t y = raster->m_b4YStart;
    // The contone raster must carry seven planes of n bytes each, in the order C, c, M, m, Y, y,
    // K.
    if (raster->m_b4BytesPerRaster < 7 * static_cast<uint64_t>(n) || (!raster->m_pbRasterData && n) ||
        y >= m_sb4PrintableHeight) {
        ErrorMessage("ERROR: EBinaryCMYK: contone line %u (%u bytes) does not fit page %d (7 planes of %zu "
                     "pixels, %d rows); not written.\n",
                     raster->m_b4YStart, raster->m_b4BytesPerRaster, m_sb4PageCounter, n, m_sb4PrintableHeight);
        return 1;
    }
    if (!RowIsNext(y)) return 1;
    while (m_sb4RowsWritten < y) {
        ++m_sb4RowsWritten;
        m_pCompositeFile->WriteRaw(m_pbBlankRow, 3 * n);
    }
    // Planes C, c, M, m, Y, y, K: full black is black, else each channel is
    // the white left by its two inks.
    const unsigned char* p = raster->m_pbRasterData;
    for (size_t k = 0; k < n; ++k) {
        unsigned char* rgb = m_pbLine + 3 * k;
        if (p[6 * n + k] == 255) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            // In debug mode a line is printed for every full-black pixel, so large black areas
            // produce heavy console output.
            if (m_b4Debug) printf("Black: %d\n", 255);
            continue;
        }
        // For example C = 100 and c = 50 give (510 - 150) / 2 = 180 for red; K below 255 has no
        // effect on the colour.
        rgb[0] = static_cast<unsigned char>((510 - p[k] - p[n + k]) / 2);
        rgb[1] = static_cast<unsigned char>((510 - p[2 * n + k] - p[3 * n + k]) / 2);
        rgb[2] = static_cast<unsigned char>((510 - p[4 * n + k] - p[5 * n + k]) / 2);
    }
    m_pCompositeFile->WriteRaw(m_pbLine, 3 * n);
    m_sb4RowsWritten = static_cast<int32_t>(y + 1);
    return 1;
}

void EBinaryCMYK::EndPage() {
    if (m_b2DumpType && m_pCompositeFile && m_pbBlankRow) {
        // A padding row is the plane length for PBM pictures and three bytes per pixel for the PPM
        // picture.
        const size_t row = m_b2DumpType == QTYPE_CMYKBINARYRASTER ? m_b4PlaneLength : 3 * size_t(m_b4PlaneLength);
        // Padding up to the header height keeps each file's data as long as its header claims.
        while (m_sb4RowsWritten < m_sb4PrintableHeight) {
            if (m_b2DumpType == QTYPE_CMYKBINARYRASTER)
                for (int i = 0; i < m_b2Planes; ++i) m_apPlaneFiles[i]->WriteRaw(m_pbBlankRow, row);
            m_pCompositeFile->WriteRaw(m_pbBlankRow, row);
            ++m_sb4RowsWritten;
        }
    }
    // Capturing stops here; the next StartPage decides afresh whether its page is captured.
    ReleaseDump();
    m_fCapturing = 0;
}

void EBinaryCMYK::ReleaseDump() {
    for (auto& file : m_apPlaneFiles) {
        delete file;
        file = nullptr;
    }
    delete m_pCompositeFile;
    m_pCompositeFile = nullptr;
    delete[] m_pbLine;
    m_pbLine = nullptr;
    delete[] m_pbBlankRow;
    m_pbBlankRow = nullptr;
    // Dump type 0 makes the next raster line open a new dump.
    m_b2DumpType = 0;
}
