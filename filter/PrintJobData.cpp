/*
 * Builds the numeric settings of a print job and stores them in the printer dictionary, then reads
 * them back with fixed defaults. Each setting is taken from the CUPS page header first, then from
 * the job's option string, then from the PPD default, and otherwise from a fixed value.
 * SetDataSources or the four-argument InitializeJobData is called once per job. PrePrint resolves
 * the page size, margins and paper name. InitializePageData runs for each page and writes sizes
 * and margins using the page information from PrePrint and the duplex kind from setDuplex. A PPD
 * taken from the caller is borrowed; one opened here from the PPD environment variable is owned
 * and closed by the destructor.
 */
#include "PrintJobData.h"

#include "CUPSOptionsArg.h"
#include "PageHeaderCheck.h"

#include <cstdlib>
#include <cstring>

namespace {

// Job options read, and the values compared with (exact, case-sensitive).
const char kPrintQuality[] = "PrintQuality";
const char kPageSize[] = "PageSize";
const char kDuplex[] = "Duplex";
const char kPrintMirror[] = "PrintMirror";
const char kDupDryTime[] = "DupDryTime";
const char kSharpening[] = "Sharpening";
const char kNormal[] = "Normal";
const char kBest[] = "Best";
const char kDuplexNoTumble[] = "DuplexNoTumble";
const char kDuplexTumble[] = "DuplexTumble";
const char kAutomatic[] = "Automatic";
const char kTrueValue[] = "True";
const char kFalseValue[] = "False";
// IPP aliases.
const char kMedia[] = "media";
const char kSides[] = "sides";
const char kLongEdge[] = "two-sided-long-edge";
const char kShortEdge[] = "two-sided-short-edge";
const char kTrueLower[] = "true";
const char kFalseLower[] = "false";

// A header media type of 0 means the type is taken from the detected media stored in the
// dictionary.
const unsigned kAutomaticMedia = 0;
// The header's cupsCompression field holds two values. A value above 100 means borderless, and the
// remainder modulo 100 is the paper characteristic: 103 gives borderless with paper 3, while 100
// gives not borderless with paper 0, which is written as 1.
const unsigned kBorderlessThreshold = 100;
// Top margins above 54 points are not taken as they stand, in either the header or the PPD.
const float kTopMarginLimit = 54.0f;
const float kDefaultTopMargin = 4.8f;

bool equals(const char* a, const char* b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

// Copies at most 63 characters and terminates.
void copyName(char (&to)[64], const char* from)
{
    // A null source copies nothing and leaves an empty name; memmove allows the source and the
    // target to overlap.
    size_t length = from ? strnlen(from, sizeof to - 1) : 0;
    if (length > 0)
        std::memmove(to, from, length);
    to[length] = '\0';
}

// Engine alignment field and the dictionary key that holds its value.
struct AlignmentKey {
    int field;
    int key;
};
// Looked up by GetAlignmentData; a field that is not listed reads as 0.
const AlignmentKey kAlignmentKeys[] = {
    {1, 26},  {3, 27},  {4, 29},  {5, 28},  {6, 31},  {7, 30},  {12, 34}, {13, 39},
    {14, 40}, {15, 42}, {16, 43}, {9, 56},  {11, 57}, {17, 45}, {19, 46}, {21, 47},
    {23, 48}, {26, 49}, {27, 50}, {29, 51}, {31, 52}, {34, 53}, {36, 54},
};

}  // namespace

PrintJobData::PrintJobData()
    : m_dictionary(nullptr),
      m_options(nullptr),
      m_ppd(nullptr),
      m_ownsPpd(false),
      m_header(nullptr),
      m_paperSizeName{},
      m_pageNumber(0),
      m_duplexKind(DUPLEX_NONE),
      m_pageInfo{}
{
}

// Only a PPD opened by ppdDefault is closed here; a borrowed PPD is left to its owner.
PrintJobData::~PrintJobData()
{
    delete m_options;
    if (m_ownsPpd && m_ppd != nullptr)
        ppdClose(m_ppd);
}

void PrintJobData::SetDataSources(cups_page_header2_t* header, ppd_file_t* ppd,
                                  const char* options, IPrinterDictionary* dictionary)
{
    m_header = header;
    // A null PPD keeps the current one. A new PPD closes an owned one first and is then borrowed.
    if (ppd != nullptr) {
        if (m_ownsPpd && m_ppd != nullptr && m_ppd != ppd)
            ppdClose(m_ppd);
        m_ppd = ppd;
        m_ownsPpd = false;
    }
    m_dictionary = dictionary;
    delete m_options;
    // The option string is parsed again for each call, replacing the previous options.
    m_options = new CUPSOptionsArg(options);
}

void PrintJobData::InitializeJobData(cups_page_header2_t* header, ppd_file_t* ppd,
                                     const char* options, IPrinterDictionary* dictionary)
{
    // Without a dictionary or a header, nothing is stored and the previous sources stay in place.
    if (dictionary == nullptr || header == nullptr)
        return;
    SetDataSources(header, ppd, options, dictionary);
    InitializeJobData();
}

void PrintJobData::PrePrint()
{
    getPageInfo();
    setPaperSize();
}

void PrintJobData::InitializeJobData()
{
    if (m_dictionary == nullptr || m_header == nullptr)
        return;
    setPrintQuality();
    // A header row count of 1 marks the job as grayscale.
    writeUInt(KEY_GRAYSCALE, m_header->cupsRowCount == 1 ? 1 : 0);
    setMediaType();
    writeUInt(KEY_BORDERLESS, m_header->cupsCompression > kBorderlessThreshold ? 1 : 0);
    unsigned paper = m_header->cupsCompression % kBorderlessThreshold;
    // A remainder of 0 or above 20 falls back to 1.
    writeUInt(KEY_PAPER_CHARACTERISTIC, paper == 0 || paper > 20 ? 1 : paper);
    setSharpening();
    // Must run before InitializePageData, which reads the duplex kind and the duplex setting to
    // choose the top margin of even pages.
    setDuplex();
    setDryTime();
    writeUInt(KEY_HORIZ_RESOLUTION, m_header->HWResolution[0]);
    writeUInt(KEY_VERT_RESOLUTION, m_header->HWResolution[1]);
    setMirror();
    writeUInt(KEY_USE_BOTH_TRAYS, 0);
    writeUInt(KEY_MAX_RESOLUTION, 0);
}

void PrintJobData::InitializePageData(cups_page_header2_t* header, int pageNumber)
{
    m_header = header;
    m_pageNumber = pageNumber;
    if (m_dictionary == nullptr || m_header == nullptr)
        return;

    // PrePrint should have run first, since the margins below come from m_pageInfo, which is all
    // zeros until then.
    writeUInt(KEY_PRINTABLE_WIDTH, m_header->cupsWidth);
    writeUInt(KEY_PRINTABLE_HEIGHT, m_header->cupsHeight);

    const bool borderless = IsBorderless();
    const float hres = static_cast<float>(GetHorizResolution());
    const float vres = static_cast<float>(GetVertResolution());

    if (borderless) {
        writeUInt(KEY_PHYSICAL_WIDTH, m_header->cupsWidth);
    } else {
        // Some rasterizers leave cupsPageSize at 0; the whole points of
        // PageSize give the same width.
        float points = m_header->cupsPageSize[0];
        if (!(points > 0.0f))
            points = static_cast<float>(m_header->PageSize[0]);
        // A 612-point width at 600 dpi gives 612 × 600 / 72 = 5100 dots.
        float width = points * hres / 72.0f;
        writeUInt(KEY_PHYSICAL_WIDTH, static_cast<uint32_t>(Round(width)));
    }

    if (borderless) {
        writeLong(KEY_LEFT_MARGIN, 0);
        writeLong(KEY_TOP_MARGIN, 0);
        return;
    }
    float left = hres * m_pageInfo.left / 72.0f;
    writeLong(KEY_LEFT_MARGIN, Round(left));

    // The bottom of the imaging box is used as the top margin when it lies between 0 and 54
    // points; at 600 dpi, 12 points gives 100 dots.
    float t = m_header->cupsImagingBBox[1];
    if (t > kTopMarginLimit || t < 0.0f)
        t = m_pageInfo.top;
    // The even pages of a long-edge duplex job are turned, so their top is
    // the page's bottom.
    if (IsDuplexLongEdge() && pageNumber != 0 && pageNumber % 2 == 0)
        t = m_pageInfo.bottom;
    float top = vres * t / 72.0f;
    writeLong(KEY_TOP_MARGIN, Round(top));
}

long PrintJobData::Round(float value)
{
    // Values that no 32-bit setting can hold (or no number at all) are
    // kept out of the conversion.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return value > 0.0f ? 2147483647L : (value < 0.0f ? -2147483647L : 0L);
    // Conversion truncates, and the fraction decides: 2.5 becomes 3 and 2.4 becomes 2.
    long whole = static_cast<long>(value);
    if (value - static_cast<float>(whole) >= 0.5f)
        ++whole;
    return whole;
}

// ---- Settings ---------------------------------------------------------------

void PrintJobData::setPrintQuality()
{
    uint32_t quality = 5;
    uint32_t draft = 0;
    // A horizontal resolution of 300 always gives quality 1 with draft on, whatever the options
    // say.
    if (m_header->HWResolution[0] == 300) {
        quality = 1;
        draft = 1;
    } else {
        bool decided = false;
        if (m_header->OutputType[0] != '\0') {
            // OutputType need not be terminated, so it is copied with a terminator added before
            // atoi; the text "3" gives quality 3.
            char text[sizeof m_header->OutputType + 1];
            std::memcpy(text, m_header->OutputType, sizeof m_header->OutputType);
            text[sizeof m_header->OutputType] = '\0';
            int v = std::atoi(text);
            if (v >= 1 && v <= 5) {
                quality = static_cast<uint32_t>(v);
                decided = true;
            }
        }
        const char* sources[2] = {nullptr, nullptr};
        if (!decided) {
            sources[0] = option(kPrintQuality);
            sources[1] = ppdDefault(kPrintQuality);
        }
        // The job option is tried before the PPD default; values other than Normal and Best leave
        // quality at 5.
        for (const char* value : sources) {
            if (decided || value == nullptr)
                continue;
            if (equals(value, kNormal)) {
                quality = 2;
                decided = true;
            } else if (equals(value, kBest)) {
                quality = 4;
                decided = true;
            }
        }
    }
    writeUInt(KEY_PRINT_QUALITY, quality);
    writeUInt(KEY_DRAFT, draft);
}

void PrintJobData::setMediaType()
{
    uint32_t media = 1;
    unsigned type = m_header->cupsMediaType;
    if (type == kAutomaticMedia) {
        uint32_t detected = 0;
        if (readUInt(KEY_DETECTED_MEDIA, &detected)) {
            // Unlisted detected values, and a failed read, keep media type 1.
            switch (detected) {
            case 0: media = 1; break;
            case 1: media = 2; break;
            case 2: media = 3; break;
            case 3: media = 4; break;
            case 7: media = 8; break;
            default: media = 1; break;
            }
        }
    } else if (type <= 18) {
        media = type;
    }
    writeUInt(KEY_MEDIA_TYPE, media);
}

void PrintJobData::setSharpening()
{
    uint32_t level = 11;
    bool decided = false;
    const char* value = option(kSharpening);
    // Automatic keeps 11. Values 1 to 10 are used directly. A value of 0, or text that atoi reads
    // as 0, gives 12. Other numbers fall through to the PPD.
    if (value != nullptr) {
        if (equals(value, kAutomatic)) {
            decided = true;
        } else {
            int v = std::atoi(value);
            if (v >= 1 && v <= 10) {
                level = static_cast<uint32_t>(v);
                decided = true;
            } else if (v == 0) {
                level = 12;
                decided = true;
            }
        }
    }
    if (!decided) {
        const char* fallback = ppdDefault(kSharpening);
        if (fallback != nullptr && !equals(fallback, kAutomatic)) {
            int v = std::atoi(fallback);
            // A PPD default is not bounded above; the engine judges it.
            level = v <= 0 ? 12 : static_cast<uint32_t>(v);
        }
    }
    writeUInt(KEY_SHARPENING, level);
}

void PrintJobData::setDuplex()
{
    m_duplexKind = DUPLEX_NONE;
    uint32_t duplex = 0;
    auto decide = [&](int kind) {
        m_duplexKind = kind;
        duplex = kind == DUPLEX_LONG_EDGE || kind == DUPLEX_SHORT_EDGE ? 1 : 0;
    };

    // Banner pages are never duplexed, and the duplex kind stays none.
    if (IsBanner()) {
        writeUInt(KEY_DUPLEX, 0);
        return;
    }
    const int rowFeed = static_cast<int>(m_header->cupsRowFeed);
    // Header row-feed values 1 to 3 are taken directly as the duplex kind. Next come the header's
    // Duplex and Tumble flags, then the Duplex option, then the sides option, and last the PPD
    // default.
    if (rowFeed >= 1 && rowFeed <= 3) {
        decide(rowFeed);
    } else if (HeaderFieldValue(m_header->Duplex) != 0) {
        decide(HeaderFieldValue(m_header->Tumble) != 0 ? DUPLEX_SHORT_EDGE : DUPLEX_LONG_EDGE);
    } else {
        const char* duplexOption = option(kDuplex);
        const char* sides = option(kSides);
        const char* ppdValue = nullptr;
        bool ppdLooked = false;
        if (equals(duplexOption, kDuplexNoTumble))
            decide(DUPLEX_LONG_EDGE);
        else if (equals(duplexOption, kDuplexTumble))
            decide(DUPLEX_SHORT_EDGE);
        else if (equals(sides, kLongEdge))
            decide(DUPLEX_LONG_EDGE);
        else if (equals(sides, kShortEdge))
            decide(DUPLEX_SHORT_EDGE);
        else {
            ppdValue = ppdDefault(kDuplex);
            ppdLooked = true;
        }
        if (ppdLooked) {
            if (equals(ppdValue, kDuplexNoTumble))
                decide(DUPLEX_LONG_EDGE);
            else if (equals(ppdValue, kDuplexTumble))
                decide(DUPLEX_SHORT_EDGE);
        }
    }
    writeUInt(KEY_DUPLEX, duplex);
}

void PrintJobData::setDryTime()
{
    uint32_t dry = 2;
    const char* value = option(kDupDryTime);
    // The job option accepts either capitalisation; the PPD default counts only as True.
    if (equals(value, kTrueValue) || equals(value, kTrueLower)) {
        dry = 3;
    } else if (equals(value, kFalseValue) || equals(value, kFalseLower)) {
        dry = 2;
    } else if (equals(ppdDefault(kDupDryTime), kTrueValue)) {
        dry = 3;
    }
    writeUInt(KEY_DRY_TIME, dry);
}

void PrintJobData::setMirror()
{
    uint32_t mirror = 0;
    const int rowStep = static_cast<int>(m_header->cupsRowStep);
    // Header row-step values 1 and 2 decide on their own: 2 mirrors the page and 1 does not.
    if (rowStep >= 1 && rowStep <= 2) {
        mirror = rowStep == 2 ? 1 : 0;
    } else {
        const char* value = option(kPrintMirror);
        if (equals(value, kTrueLower) || equals(value, kTrueValue))
            mirror = 1;
        else if (equals(value, kFalseLower) || equals(value, kFalseValue))
            mirror = 0;
        else
            mirror = equals(ppdDefault(kPrintMirror), kTrueValue) ? 1 : 0;
    }
    writeUInt(KEY_MIRROR, mirror);
}

// ---- Page information ------------------------------------------------------

void PrintJobData::getPageInfo()
{
    m_pageInfo = PageInfo{};
    const char* name = nullptr;
    char headerName[sizeof m_header->cupsPageSizeName + 1];
    // The header's name is preferred; failing that, a PPD size whose width and length match the
    // header's PageSize exactly. Then come the PageSize option, the media option and the PPD
    // default, and finally Letter.
    if (m_header != nullptr && m_header->cupsPageSizeName[0] != '\0') {
        // The header's field need not be terminated.
        std::memcpy(headerName, m_header->cupsPageSizeName, sizeof m_header->cupsPageSizeName);
        headerName[sizeof m_header->cupsPageSizeName] = '\0';
        name = headerName;
    }
    if (name == nullptr && m_header != nullptr && m_ppd != nullptr) {
        const float width = static_cast<float>(m_header->PageSize[0]);
        const float length = static_cast<float>(m_header->PageSize[1]);
        for (int i = 0; i < m_ppd->num_sizes; ++i) {
            const ppd_size_t& size = m_ppd->sizes[i];
            if (size.width == width && size.length == length) {
                name = size.name;
                break;
            }
        }
    }
    if (name == nullptr)
        name = option(kPageSize);
    if (name == nullptr)
        name = option(kMedia);
    if (name == nullptr)
        name = ppdDefault(kPageSize);
    if (name == nullptr || name[0] == '\0')
        name = "Letter";
    copyName(m_pageInfo.name, name);
    copyName(m_paperSizeName, name);

    // PPD sizes are looked up by the copied, terminated name.
    ppd_size_t* size = m_ppd != nullptr ? ppdPageSize(m_ppd, m_pageInfo.name) : nullptr;
    if (size == nullptr) {
        // No record of this size: no margins, the page as the header gives it.
        if (m_header != nullptr) {
            m_pageInfo.width = static_cast<float>(m_header->PageSize[0]);
            m_pageInfo.length = static_cast<float>(m_header->PageSize[1]);
        }
        return;
    }
    m_pageInfo.left = size->left;
    // A top value above 54 points is taken as measured from the bottom: a length of 792 with a top
    // of 780 gives 12. If the result is still above 54, 4.8 is used.
    m_pageInfo.top = size->top <= kTopMarginLimit ? size->top : size->length - size->top;
    if (m_pageInfo.top > kTopMarginLimit)
        m_pageInfo.top = kDefaultTopMargin;
    m_pageInfo.right = size->right;
    m_pageInfo.bottom = size->bottom;
    m_pageInfo.width = size->width;
    m_pageInfo.length = size->length;
}

void PrintJobData::setPaperSize()
{
    // The length includes the terminator, so Letter is stored as 7 bytes.
    const uint32_t length = static_cast<uint32_t>(std::strlen(m_paperSizeName) + 1);
    writeUInt(KEY_PAPER_NAME_LENGTH, length);
    if (m_dictionary != nullptr)
        m_dictionary->add(IPrinterDictionary::PD_KEY(KEY_PAPER_NAME),
                          reinterpret_cast<unsigned char*>(m_paperSizeName),
                          static_cast<int>(length));
}

// ---- Queries ---------------------------------------------------------------

uint32_t PrintJobData::GetMediaType() { return readUIntOr(KEY_MEDIA_TYPE, 1); }
uint32_t PrintJobData::GetPrintQuality() { return readUIntOr(KEY_PRINT_QUALITY, 5); }
// Quality 1 selects the alternative intent and halftone value; every other quality gives 1.
uint32_t PrintJobData::GetPageIntent() { return GetPrintQuality() == 1 ? 2 : 1; }
uint32_t PrintJobData::GetHalftoneAlgorithm() { return GetPrintQuality() == 1 ? 3 : 1; }
uint32_t PrintJobData::GetColorPreference() { return 2; }
uint32_t PrintJobData::GetPaperCharacteristic() { return readUIntOr(KEY_PAPER_CHARACTERISTIC, 1); }
uint32_t PrintJobData::GetImageSharpeningLevel() { return readUIntOr(KEY_SHARPENING, 11); }
uint32_t PrintJobData::GetDuplexDryTimeDelay() { return readUIntOr(KEY_DRY_TIME, 2); }
uint32_t PrintJobData::GetHorizResolution() { return readUIntOr(KEY_HORIZ_RESOLUTION, 600); }
uint32_t PrintJobData::GetVertResolution() { return readUIntOr(KEY_VERT_RESOLUTION, 600); }
uint32_t PrintJobData::GetPrintableWidth() { return readUIntOr(KEY_PRINTABLE_WIDTH, 0); }
uint32_t PrintJobData::GetPrintableHeight() { return readUIntOr(KEY_PRINTABLE_HEIGHT, 0); }
uint32_t PrintJobData::GetPhysicalWidth() { return readUIntOr(KEY_PHYSICAL_WIDTH, 0); }

int32_t PrintJobData::GetLeftMargin()
{
    long value = 0;
    return readLong(KEY_LEFT_MARGIN, &value) ? static_cast<int32_t>(value) : 0;
}

int32_t PrintJobData::GetTopMargin()
{
    long value = 0;
    return readLong(KEY_TOP_MARGIN, &value) ? static_cast<int32_t>(value) : 0;
}

bool PrintJobData::IsGrayScale() { return readUIntOr(KEY_GRAYSCALE, 0) != 0; }
bool PrintJobData::IsDuplex() { return readUIntOr(KEY_DUPLEX, 0) != 0; }
bool PrintJobData::IsMirror() { return readUIntOr(KEY_MIRROR, 0) != 0; }
bool PrintJobData::IsBorderless() { return readUIntOr(KEY_BORDERLESS, 0) != 0; }
bool PrintJobData::IsUseBothTrays() { return readUIntOr(KEY_USE_BOTH_TRAYS, 0) != 0; }
bool PrintJobData::IsPrintMaxResolution() { return readUIntOr(KEY_MAX_RESOLUTION, 0) != 0; }
uint32_t PrintJobData::GetPrinterFamilyId() { return readUIntOr(KEY_FAMILY_ID, 0); }
// A stored tray of 2 reports 3; any other value, or no value, reports 2.
uint32_t PrintJobData::GetActivePaperTray() { return readUIntOr(KEY_PAPER_TRAY, 0) == 2 ? 3 : 2; }

uint32_t PrintJobData::GetDuplexType()
{
    if (!IsDuplex())
        return 1;
    // Duplex without a duplex-unit flag gives type 2. Only type 3 lets IsDuplexLongEdge and
    // IsDuplexShortEdge return true.
    return readUIntOr(KEY_DUPLEX_UNIT, 0) != 0 ? 3 : 2;
}

bool PrintJobData::IsDuplexLongEdge()
{
    return GetDuplexType() == 3 && IsDuplex() && m_duplexKind == DUPLEX_LONG_EDGE;
}

bool PrintJobData::IsDuplexShortEdge()
{
    return GetDuplexType() == 3 && IsDuplex() && m_duplexKind == DUPLEX_SHORT_EDGE;
}

uint32_t PrintJobData::GetCartridgeType(int location)
{
    if (location == 0)
        return 4;  // CT_CMY
    // Only a cartridge ID whose high nibble is 0x7 gives 2.
    if (location == 1)
        return (readUIntOr(KEY_SLOT2_CARTRIDGE_ID, 0) & 0xF0) == 0x70 ? 2 : 3;  // CT_Kcm : CT_K
    return 3;
}

uint32_t PrintJobData::GetCocoDataSize(int printhead)
{
    return readUIntOr(printhead == 1 ? KEY_COCO_SIZE_1 : KEY_COCO_SIZE_2, 0);
}

uint32_t PrintJobData::GetCocoData(int printhead, unsigned char* buffer)
{
    const uint32_t size = GetCocoDataSize(printhead);
    // The caller's buffer must hold at least GetCocoDataSize bytes. The length passed to get is
    // capped to fit an int.
    if (size != 0 && buffer != nullptr && m_dictionary != nullptr) {
        // The stored data may be shorter than its recorded length.
        std::memset(buffer, 0, size);
        m_dictionary->get(IPrinterDictionary::PD_KEY(printhead == 1 ? KEY_COCO_DATA_1 : KEY_COCO_DATA_2),
                          buffer, static_cast<int>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size));
    }
    return size;
}

uint32_t PrintJobData::GetAlignmentData(int field)
{
    for (const AlignmentKey& entry : kAlignmentKeys) {
        if (entry.field == field)
            return readUIntOr(entry.key, 0);
    }
    return 0;
}

bool PrintJobData::IsBanner() const
{
    return m_header != nullptr && m_header->cupsCompression == 2;
}

uint32_t PrintJobData::GetBytesPerLine() const
{
    return m_header != nullptr ? m_header->cupsBytesPerLine : 0;
}

void PrintJobData::ResolveValidationError(int) {}
void PrintJobData::setCartridgeType() {}

// ---- Sources ---------------------------------------------------------------

bool PrintJobData::readUInt(int key, uint32_t* value)
{
    if (m_dictionary == nullptr)
        return false;
    unsigned int v = 0;
    // A nonzero result from get counts as not found, so the caller's value stays untouched.
    if (m_dictionary->get(IPrinterDictionary::PD_KEY(key), &v) != 0)
        return false;
    *value = v;
    return true;
}

bool PrintJobData::readLong(int key, long* value)
{
    if (m_dictionary == nullptr)
        return false;
    return m_dictionary->get(IPrinterDictionary::PD_KEY(key), value) == 0;
}

uint32_t PrintJobData::readUIntOr(int key, uint32_t fallback)
{
    uint32_t value = 0;
    // A missing dictionary or key yields the fallback, which matches the default of the
    // corresponding setter.
    return readUInt(key, &value) ? value : fallback;
}

void PrintJobData::writeUInt(int key, uint32_t value)
{
    if (m_dictionary != nullptr)
        m_dictionary->add(IPrinterDictionary::PD_KEY(key), static_cast<unsigned int>(value));
}

void PrintJobData::writeLong(int key, long value)
{
    if (m_dictionary != nullptr)
        m_dictionary->add(IPrinterDictionary::PD_KEY(key), value);
}

const char* PrintJobData::option(const char* name) const
{
    return m_options != nullptr ? m_options->GetValue(name) : nullptr;
}

const char* PrintJobData::ppdDefault(const char* name)
{
    // Opened at most once, on first use, and owned; if the variable is unset or the file fails to
    // open, every PPD default reads as null.
    if (m_ppd == nullptr) {
        const char* path = std::getenv("PPD");
        if (path != nullptr) {
            m_ppd = ppdOpenFile(path);
            m_ownsPpd = m_ppd != nullptr;
        }
    }
    if (m_ppd == nullptr)
        return nullptr;
    ppd_option_t* record = ppdFindOption(m_ppd, name);
    return record != nullptr ? record->defchoice : nullptr;
}
