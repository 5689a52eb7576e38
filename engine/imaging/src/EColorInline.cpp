// EColorInline.cpp - the colour conversion element (see EColorInline.h).
#include "EColorInline.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "ImagingLimits.h"

namespace {

// Output resolution codes beside the plain dots-per-inch values.
const int kFixedOne = 0;     // repeat count 1 whatever the resolutions
const int kAlternate = -1;   // 600 when "UseAlternateModes" is 2, else 1200

// One table entry maps the listed descriptors of a family to a cartridge-set letter, an output
// plane count and either a resolution or one of the two codes above.
struct DescriptorRow {
    int family;
    unsigned char letter;
    unsigned char planes;
    int resolution;
    unsigned short descriptors[8];  // 0-terminated
};

// Per printer family and binary CMYK descriptor: cartridge-set letter, plane
// count of the output and the output resolution of the repeat count.
const DescriptorRow kDescriptorTable[] = {
    {5, 'F', 1, 300, {2}},
    {5, 'F', 1, 600, {122}},
    {5, 'F', 1, 1200, {48, 79, 123, 124}},
    {5, 'G', 3, 300, {3}},
    {5, 'G', 3, 600, {6}},
    {5, 'G', 3, 1200, {49, 65, 80, 93, 103, 130, 149}},
    {5, 'G', 3, 2400, {81, 119}},
    {5, 'H', 4, 300, {4}},
    {5, 'H', 4, 600, {126}},
    {5, 'H', 4, 1200, {50, 66, 125, 127, 128, 150}},
    {5, 'I', 6, 600, {104}},
    {5, 'I', 6, 1200, {55, 69, 85, 100, 129, 133}},
    {5, 'I', 6, 2400, {116, 118, 120, 121}},
    {4, 'A', 1, kFixedOne, {5}},
    {4, 'A', 1, 600, {8, 14, 41, 112}},
    {4, 'A', 1, 1200, {48, 79}},
    {4, 'B', 7, kFixedOne, {6}},
    {4, 'B', 7, 600, {19, 33, 113}},
    {4, 'B', 7, 1200, {51, 83}},
    {4, 'B', 7, kAlternate, {52}},
    {4, 'C', 7, kFixedOne, {7}},
    {4, 'C', 7, 600, {20, 34, 114}},
    {4, 'C', 7, 1200, {53}},
    {4, 'C', 7, kAlternate, {54}},
    {4, 'D', 9, kFixedOne, {104}},
    {4, 'D', 9, 600, {106, 111, 115}},
    {4, 'D', 9, 1200, {109}},
    {4, 'D', 9, kAlternate, {108}},
    {6, 'A', 1, 1200, {48, 79, 122, 123, 135}},
    {6, 'b', 3, 600, {6}},
    {6, 'b', 3, 1200, {49, 65, 80, 93}},
    {6, 'b', 3, 2400, {145}},
    {6, 'c', 4, 600, {139}},
    {6, 'c', 4, 1200, {66, 131, 144, 148}},
};

// Rows are scanned in table order and the first row of the family that lists the descriptor is
// returned, or null. Descriptor 0 never matches, since 0 ends each list.
const DescriptorRow* FindDescriptor(int family, int descriptor) {
    for (const DescriptorRow& row : kDescriptorTable) {
        if (row.family != family) continue;
        for (const unsigned short* d = row.descriptors; *d; ++d)
            if (*d == descriptor) return &row;
    }
    return nullptr;
}

// Families whose unknown descriptors leave the element's values as they are.
bool KeepsValuesForUnknownDescriptor(int family) { return family == PF_MUNDRAKE; }

}  // namespace

// The element starts with no reader, input raster, output buffer or correction object; the repeat
// count of 1 and cartridge set '*' hold until a page sets them.
EColorInline::EColorInline()
    : m_pReader(nullptr),
      m_pInput(nullptr),
      m_pCoCo(nullptr),
      m_eRasterFormat(RF_NOT_SET),
      m_ePaperCharacteristics(PC_NOT_SET),
      m_eMediaType(MT_NOT_SET),
      m_sb4RawMediaType(0),
      m_eColorPreference(CP_NOT_SET),
      m_ePageIntent(PI_NOT_SET),
      m_ePrintQuality(PQ_NOT_SET),
      m_b4PrintableWidth(0),
      m_b4VerticalInputResolution(0),
      m_b2UseAlternateModes(0),
      m_ePrinterFamily(PF_NOT_SET),
      m_ePrinterSubFamily(PSF_NOT_SET),
      m_eDuplexType(tagDOZDuplexType(0)),
      m_eSmartCopy(tagSmartCopyType(0)),
      m_eDescriptor(BD_NOT_SET),
      m_eCartridgeSet(tagColorCartridgeSetType('*')),
      m_b4RepeatCount(1),
      m_b4BytesPerPixel(0),
      m_b4AllocatedWidth(0),
      m_b4AllocatedPlanes(0),
      m_pbOutput(nullptr) {
    SetProperty("EObjectType", "EColorInline");
    SetProperty("EObjectName", "EColorInline");
    m_Error.SetProperty("EObjectName", "EColorInline");
}

// Any page's bins are given back to the input raster before the objects are freed.
EColorInline::~EColorInline() {
    ReleasePage(true);
    delete[] m_pbOutput;
    delete m_pCoCo;
}

int EColorInline::Initialize() {
    char name[33];
    if (GetProperty("Name", name, sizeof name, "", "Standard")) m_Error.SetProperty("Name", name);
    // Pads are created only when absent, so a second Initialize keeps the existing ones. Returns 1
    // only when both pad 0s exist.
    if (GetSourcePadCount() == 0) AddSourcePad(new (std::nothrow) XAVO::SOURCEPAD(this));
    if (GetSinkPadCount() == 0) AddSinkPad(new (std::nothrow) XAVO::SINKPAD(this, 0));
    return (GetSourcePad(0) && GetSinkPad(0)) ? 1 : 0;
}

int EColorInline::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    if (!pad) return 0;
    return pad->Push(message);
}

int EColorInline::Fail(int errorId, const char* text) {
    m_Error.SetProperty("ErrorID", errorId);
    m_Error.SetProperty("ErrorString", text);
    Forward(&m_Error);
    return 0;
}

// A null message is dropped with a result of 1, and an end-of-file message is passed on before its
// type is looked at.
int EColorInline::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    if (message->GetEOF()) return Forward(message);
    switch (message->GetType()) {
    case QTYPE_STARTDOC: return StartDocument(message);
    case QTYPE_STARTPAGE: return StartPage(message);
    case QTYPE_ENDPAGE: return EndPage(message);
    case QTYPE_ENDDOC: return EndDocument(message);
    case QTYPE_RGBCONTONERASTER: return ConvertLine(message);
    default: return Forward(message);
    }
}

// The start is forwarded first, then the correction object is replaced by one built from
// CoCoClassName. An absent or empty name leaves none, which turns off bin correction for the
// document.
int EColorInline::StartDocument(XAVO::QObject* message) {
    const int result = Forward(message);
    char className[551];
    delete m_pCoCo;
    m_pCoCo = nullptr;
    if (m_pFramework && message->GetProperty("CoCoClassName", className, sizeof className, "", "Standard") &&
        className[0])
        m_pCoCo = static_cast<CoCoWrapper*>(m_pFramework->CreateObject(className));
    return result;
}

// StartPage passes false on each failure before GetBinList is called. The input raster is deleted
// before the reader.
void EColorInline::ReleasePage(bool giveBinsBack) {
    if (m_pInput && m_pReader && giveBinsBack) m_pInput->DeleteBinList(m_pReader);
    delete m_pInput;
    m_pInput = nullptr;
    delete m_pReader;
    m_pReader = nullptr;
}

int EColorInline::StartPage(XAVO::QObject* message) {
    // A page start without a page end: the earlier page's bins are given back
    // too, so that none is lost.
    ReleasePage(true);

    // Steps run in order: table header, page properties, cartridge set, reader properties, input
    // raster, bins, output buffer, repeat count, correction. Each failure frees what was made and
    // reports through the error object instead of forwarding the page.
    char tableName[257] = "";
    if (m_pFramework) m_pFramework->GetProperty("ColorTableFilename", tableName, sizeof tableName, "", "Standard");
    m_pReader = new (std::nothrow) ReadLUT();
    if (!m_pReader) return Fail(DOZ_INSUFFICIENT_MEMORY, "Cannot create reader");
    if (!m_pReader->OpenLUT(tableName)) {
        ReleasePage(false);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Cannot open table");
    }
    if (!m_pReader->ReadLUTHeader()) {
        ReleasePage(false);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Cannot read header");
    }

    int value = 0;
    message->GetProperty("DOZRasterFormat", &value, 0, "Standard");
    m_eRasterFormat = tagDOZRasterFormatType(value);
    message->GetProperty("PaperCharacteristics", &value, 0, "Standard");
    m_ePaperCharacteristics = tagDOZPaperCharacteristicsType(value);
    message->GetProperty("MediaType", &value, 0, "Standard");
    m_eMediaType = tagDOZMediaType(value);
    message->GetProperty("RawMediaType", &m_sb4RawMediaType, 0, "Standard");
    message->GetProperty("ColorPreference", &value, 0, "Standard");
    m_eColorPreference = tagDOZColorPreferenceType(value);
    message->GetProperty("PageIntent", &value, 0, "Standard");
    m_ePageIntent = tagDOZPageIntentType(value);
    message->GetProperty("PrintQuality", &value, 0, "Standard");
    m_ePrintQuality = tagDOZOutputPrintQualityType(value);
    unsigned int width = 0, resolution = 0;
    message->GetProperty("PrintableWidth", &width, 0u, "Standard");
    m_b4PrintableWidth = width;
    message->GetProperty("VerticalInputResolution", &resolution, 0u, "Standard");
    m_b4VerticalInputResolution = resolution;
    message->GetProperty("UseAlternateModes", &m_b2UseAlternateModes, 0, "Standard");
    message->GetProperty("PrinterFamily", &value, 0, "Standard");
    m_ePrinterFamily = tagPrinterFamily(value);
    message->GetProperty("PrinterSubFamily", &value, 0, "Standard");
    m_ePrinterSubFamily = tagPrinterSubFamily(value);
    message->GetProperty("DuplexType", &value, 0, "Standard");
    m_eDuplexType = tagDOZDuplexType(value);
    message->GetProperty("SmartCopy", &value, 0, "Standard");
    m_eSmartCopy = tagSmartCopyType(value);
    // Reset so that a message that is not a QStartPage gets descriptor 0 rather than the last
    // property read.
    value = 0;
    QStartPage* page = dynamic_cast<QStartPage*>(message);
    if (page) page->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &value, 0, "Standard");
    m_eDescriptor = tagBinaryCMYKDescriptor(value);

    // This needs the family and descriptor read above, and the reader properties set next use the
    // cartridge set it finds.
    if (!GetColorCartridgeSetType()) {
        ReleasePage(false);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Cannot set cartridge types");
    }
    m_pReader->SetReadLUTProperties(m_eDescriptor, m_eCartridgeSet, tagDOZMediaType(m_sb4RawMediaType),
                                    m_eColorPreference, m_ePageIntent, m_ePrintQuality, m_ePaperCharacteristics,
                                    m_eDuplexType);

    // Bytes per pixel follow the raster format, and ConvertLine later uses them to turn a line's
    // byte count into pixels.
    switch (m_eRasterFormat) {
    case RF_RGBCONTONE_RGBRGB:
        m_pInput = new (std::nothrow) RGBInputRaster();
        m_b4BytesPerPixel = 3;
        break;
    case RF_RGBCONTONE_RGBMRGBM:
        m_pInput = new (std::nothrow) RGBMInputRaster();
        m_b4BytesPerPixel = 4;
        break;
    case RF_RGBCONTONE_GRAY:
        m_pInput = new (std::nothrow) GRAYInputRaster();
        m_b4BytesPerPixel = 1;
        break;
    default:
        ReleasePage(false);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Invalid raster format");
    }
    if (!m_pInput) {
        ReleasePage(false);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Invalid raster class");
    }
    if (!m_pInput->GetBinList(m_pReader)) {
        ReleasePage(true);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Cannot read color table from file");
    }
    m_pReader->DeleteLUTHeader();

    m_Output.m_eDOZRasterFormatType = RF_CMYKCONTONE_CCCMMMYYYKKK;
    m_Output.m_b4PixelsPerRaster = m_b4PrintableWidth;
    // An unknown descriptor keeps the earlier plane count. The buffer is rebuilt only when the
    // width or plane count outgrows it, and always after EndPage, which frees it.
    const DescriptorRow* row = FindDescriptor(m_ePrinterFamily, m_eDescriptor);
    const uint32_t planes = row ? row->planes : m_b4AllocatedPlanes;
    if (!m_pbOutput || m_b4PrintableWidth > m_b4AllocatedWidth || planes > m_b4AllocatedPlanes) {
        m_b4AllocatedWidth = m_b4PrintableWidth;
        delete[] m_pbOutput;
        m_pbOutput = nullptr;
        m_b4AllocatedPlanes = 0;
        // AllocateMemory reports success for an unknown descriptor of a keeping family without
        // allocating, so that case ends at the null check below.
        if (!AllocateMemory()) {
            ReleasePage(true);
            return Fail(DOZ_NOT_SUPPORTED, "EColorInline::m_eAlgorithmType not supported");
        }
    }
    if (!m_pbOutput) {
        ReleasePage(true);
        return Fail(DOZ_INSUFFICIENT_MEMORY, "Cannot create Color Object.");
    }
    // The kernel writes as many planes as the table's bins hold; a table whose
    // bins hold more planes than the ink set would overrun the buffer.
    if (m_pInput->GetPlaneCount() > m_b4AllocatedPlanes) {
        ReleasePage(true);
        return Fail(DOZ_INVALID_COLOR_TABLE, "Color table has more planes than the ink set");
    }
    m_Output.m_pbRasterData = m_pbOutput;
    // Example: 5100 pixels and 4 planes give 20400 bytes per output line.
    m_Output.m_b4BytesPerRaster = m_b4PrintableWidth * m_b4AllocatedPlanes;

    // Sets m_b4RepeatCount, which ConvertLine uses for every line of the page.
    GetNumPix(m_b2UseAlternateModes);

    unsigned short cocoOnOff = 0;
    message->GetProperty("CoCoOnOff", &cocoOnOff, 0, "Standard");
    // Correction needs the flag, a correction object from StartDocument and a QStartPage that
    // carries the data.
    if (cocoOnOff && m_pCoCo && page) CorrectBins(page);

    return Forward(message);
}

void EColorInline::CorrectBins(QStartPage* page) {
    unsigned char letter = 0;
    // letter, subFamily and cocoTest are passed unchanged to ModifyBin for every bin.
    m_pReader->GetInfo('H', &letter);
    int subFamily = 0;
    unsigned short cocoTest = 0;
    page->GetProperty("PrinterSubFamily", &subFamily, 0, "Standard");
    page->GetProperty("CoCoTest", &cocoTest, 0, "Standard");
    // Without colour correction data, the bins are left unchanged.
    if (!page->m_pbColorCoCoData || page->m_b4ColorCoCoDataLength == 0) return;

    char fileName[551] = "";
    if (!m_pFramework) return;
    m_pFramework->GetProperty("CoCoDataFilename", fileName, sizeof fileName, "", "Standard");
    // The correction is optional: a file that cannot be read leaves the bins
    // as they are. That is no error of the job, so it is only a debug line
    // (the prints then differ by printhead).
    FILE* file = fopen(fileName, "rb");
    if (!file) {
        fprintf(stderr, "DEBUG: EColorInline: cannot open the colour-correction data file \"%s\": %s; bins not corrected\n",
                fileName, strerror(errno));
        return;
    }
    // A short file leaves the rest of the table zero.
    unsigned char* table = new (std::nothrow) unsigned char[COCO_TABLE_SIZE]();
    if (!table) {
        fclose(file);
        return;
    }
    const size_t got = fread(table, 1, COCO_TABLE_SIZE, file);
    if (got < COCO_TABLE_SIZE)
        fprintf(stderr, "DEBUG: EColorInline: the colour-correction data file \"%s\" holds %zu of %d bytes; the rest counts as 0\n",
                fileName, got, COCO_TABLE_SIZE);
    fclose(file);

    // The enumeration restarts, then the correction object changes each bin in place using the
    // page's colour and photo data and the table read above.
    m_pInput->ResetEnum();
    while (unsigned char* bin = m_pInput->EnumBin()) {
        m_pCoCo->ModifyBin(page->m_pbColorCoCoData, page->m_b4ColorCoCoDataLength, page->m_pbPhotoCoCoData,
                           page->m_b4PhotoCoCoDataLength, table, m_eMediaType, m_eCartridgeSet, m_ePrintQuality, bin,
                           cocoTest, letter, tagPrinterSubFamily(subFamily));
    }
    delete[] table;
}

int EColorInline::ConvertLine(XAVO::QObject* message) {
    QRaster* line = dynamic_cast<QRaster*>(message);
    // Messages of this type that are not QRaster lines are forwarded unchanged. Lines that arrive
    // before a table and buffer exist raise an error.
    if (!line) return Forward(message);
    if (!m_pInput || !m_pbOutput)
        return Fail(DOZ_INVALID_COLOR_TABLE, "No color table for the raster line");

    m_Output.m_b4XStart = line->m_b4XStart;
    m_Output.m_b4YStart = line->m_b4YStart * m_b4RepeatCount;
    m_Output.m_b4XStartOffsetPixel = line->m_b4XStartOffsetPixel;
    m_Output.m_b4XEndOffsetPixel = line->m_b4XEndOffsetPixel;

    // Convert only what both the line's data and the output buffer hold.
    unsigned long first = line->m_b4XStartOffsetPixel;
    unsigned long last = line->m_b4XEndOffsetPixel;
    // Example: 300 bytes of RGB data at 3 bytes per pixel hold 100 pixels, so an end offset of 150
    // becomes 100.
    const unsigned long inPixels = m_b4BytesPerPixel ? line->m_b4BytesPerRaster / m_b4BytesPerPixel : 0;
    if (last > m_b4PrintableWidth) last = m_b4PrintableWidth;
    if (last > inPixels) last = inPixels;
    if (line->m_pbRasterData && first < last)
        m_pInput->Convert(line->m_pbRasterData, m_pbOutput, first, last, m_b4PrintableWidth);

    // A repeat count of 0, such as 1200 input dpi over 600 output dpi, forwards nothing and
    // reports success.
    if (m_b4RepeatCount == 0) return 1;
    int result = 0;
    // The same converted buffer is sent once per repeat with the row number advanced, and the last
    // Forward result is returned.
    for (uint32_t i = 0; i < m_b4RepeatCount; ++i) {
        result = Forward(&m_Output);
        ++m_Output.m_b4YStart;
    }
    return result;
}

// The output buffer is freed and its size zeroed, so the next page allocates afresh.
int EColorInline::EndPage(XAVO::QObject* message) {
    ReleasePage(true);
    delete[] m_pbOutput;
    m_pbOutput = nullptr;
    m_b4AllocatedWidth = 0;
    m_b4AllocatedPlanes = 0;
    m_Output.m_pbRasterData = nullptr;
    return Forward(message);
}

// The correction object lives for one document; StartDocument builds the next one.
int EColorInline::EndDocument(XAVO::QObject* message) {
    delete m_pCoCo;
    m_pCoCo = nullptr;
    return Forward(message);
}

// Returns 1 with the letter from the descriptor table. An unknown descriptor keeps the previous
// cartridge set in PF_MUNDRAKE and fails in any other family.
int EColorInline::GetColorCartridgeSetType() {
    const DescriptorRow* row = FindDescriptor(m_ePrinterFamily, m_eDescriptor);
    if (row) {
        m_eCartridgeSet = tagColorCartridgeSetType(row->letter);
        return 1;
    }
    return KeepsValuesForUnknownDescriptor(m_ePrinterFamily) ? 1 : 0;
}

int EColorInline::GetNumPix(unsigned short useAlternateModes) {
    const DescriptorRow* row = FindDescriptor(m_ePrinterFamily, m_eDescriptor);
    if (!row) return KeepsValuesForUnknownDescriptor(m_ePrinterFamily) ? 1 : 0;
    uint32_t output;
    // kFixedOne rows ignore both resolutions.
    if (row->resolution == kFixedOne) {
        m_b4RepeatCount = 1;
        return 1;
    }
    output = (row->resolution == kAlternate) ? (useAlternateModes == 2 ? 600 : 1200)
                                             : static_cast<uint32_t>(row->resolution);
    // An absent input resolution counts as the output resolution: each line
    // once, rather than a division by zero.
    m_b4RepeatCount = m_b4VerticalInputResolution ? output / m_b4VerticalInputResolution : 1;
    return 1;
}

// Allocates width times planes bytes, zeroed. A zero size or a width above IMAGING_MAX_WIDTH
// leaves the buffer null and the planes 0. Returns 1 whenever the descriptor is known, so callers
// must test m_pbOutput.
int EColorInline::AllocateMemory() {
    const DescriptorRow* row = FindDescriptor(m_ePrinterFamily, m_eDescriptor);
    if (!row) return KeepsValuesForUnknownDescriptor(m_ePrinterFamily) ? 1 : 0;
    const unsigned long size = static_cast<unsigned long>(m_b4AllocatedWidth) * row->planes;
    m_pbOutput = (size && m_b4AllocatedWidth <= IMAGING_MAX_WIDTH) ? new (std::nothrow) unsigned char[size]() : nullptr;
    m_b4AllocatedPlanes = m_pbOutput ? row->planes : 0;
    // This is set even when nothing was allocated; StartPage sets it again from the width and
    // planes.
    m_Output.m_b4BytesPerRaster = static_cast<uint32_t>(size);
    return 1;
}
