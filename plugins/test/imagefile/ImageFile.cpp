// ImageFile.cpp - the image file object: errors, header reading and writing,
// raster records in memory and streamed from a file, load, save and reset.
#include "ImageFile.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "XAVO.h"

using XAVO::fwfclose;
using XAVO::fwfopen;
using XAVO::fwfread;
using XAVO::fwftell;
using XAVO::fwfwrite;
using XAVO::fwfseek;

namespace {

// Message texts indexed directly by error code. SetLastError and TranslateLastError read this
// table only for codes 0 to 20, so its 21 entries must stay in the same order as the codes they
// describe.
const char* const kErrorTexts[] = {
    "No Error",
    "An attempt was made to access an invalid memory location",
    "A pointer to a listener was invalid",
    "An operation was attempted out of proper sequence",
    "An unsupported file type was detected",
    "The image file pathname is empty or invalid",
    "A read or write operation on a file has failed",
    "The image file header reported an invalid RIP resolution",
    "The image file header reported an invalid number of color planes",
    "The image file header reported an invalid number of bits per pixel",
    "The image file header reported an invalid print width in pixels",
    "Unable to allocate memory needed to complete an operation",
    "RAS line vertical offset exceeds printable image height",
    "RAS line vertical offset less than zero",
    "RAS line start is less than zero",
    "RAS line start exceed RAS line end",
    "RAS line end exceeds printable image width",
    "A function was called with a bad parameter",
    "The application has caught an exception internally",
    "An unknown file version has been encountered",
    "The mixed mode color plane to mono plane byte size ratio is not a known acceptable value",
};
// Text for any code above 20. SetLastError also hands such codes to the listener as 21, one past
// the table.
const char* const kUnknownErrorText = "An unknown error has occurred";

// One known file type: the header code, its plane-order name, and how many colour, mono and photo
// planes it holds. FileTypePlanes returns these counts, and SaveImage requires the header's plane
// counts to match them.
struct FileTypeRow {
    uint16_t code;
    const char* name;
    uint16_t color, mono, photo;
};

// For example, code 12 "CMYK" has 3 colour planes and 1 mono plane, a total of 4. Code 24 has 12 +
// 0 + 6 = 18 planes. Every row's total appears in ValidPlaneTotal's list.
const FileTypeRow kFileTypes[] = {
    {10, "K", 0, 1, 0},
    {11, "CMY", 3, 0, 0},
    {12, "CMYK", 3, 1, 0},
    {13, "CCMMYY", 6, 0, 0},
    {14, "CCMMYYK", 6, 1, 0},
    {15, "CMYcmK", 3, 0, 3},
    {16, "CcMmYy", 6, 0, 0},
    {17, "CcMmYyK", 6, 1, 0},
    {18, "CCccMMmmYYyy", 12, 0, 0},
    {19, "CCccMMmmYYyyK", 12, 1, 0},
    {20, "CCMMYYcmK", 6, 0, 3},
    {23, "CcMmYycmK", 6, 0, 3},
    {24, "CCccMMmmYYyyccmmKK", 12, 0, 6},
    {25, "CcMmYyccmmKK", 6, 0, 6},
};

// Linear search that returns the first row with the code. An unknown code gives null, which
// callers report as IMGERR_FILE_TYPE.
const FileTypeRow* FindFileType(uint16_t code)
{
    for (const FileTypeRow& row : kFileTypes)
        if (row.code == code) return &row;
    return nullptr;
}

// Only these header resolutions pass. Any other value makes ReadImageHeader record
// IMGERR_RIP_RESOLUTION and ask the listener through option word 0.
bool ValidRipResolution(uint16_t r)
{
    switch (r) {
    case 300: case 450: case 600: case 900: case 1200: case 1800: case 2400: case 3600: case 4800:
        return true;
    default:
        return false;
    }
}

// The accepted sums of colour, mono and photo planes. Each one equals the total of at least one
// kFileTypes row.
bool ValidPlaneTotal(uint32_t n)
{
    switch (n) {
    case 1: case 3: case 4: case 6: case 7: case 9: case 12: case 13: case 18:
        return true;
    default:
        return false;
    }
}

// With std::nothrow a failed allocation returns null instead of throwing, and every caller checks
// for it. The trailing () value-initialises the bytes.
unsigned char* AllocBytes(size_t n)
{
    // Zero-filled; at least one byte so an empty line still has a buffer.
    return new (std::nothrow) unsigned char[n ? n : 1]();
}

// Frees one list node together with its line header and data. Deleting a null member is a no-op,
// so AddRasterLine can pass a half-built node here when one of its allocations failed.
void FreeLine(ImageFile::tagRasLineInfo* line)
{
    if (!line) return;
    delete line->pRasLineHeader;
    delete[] line->pbData;
    delete line;
}

}  // namespace

// ---- Construction -----------------------------------------------------------

ImageFile::ImageFile()
    : m_b4LastError(0), m_b4ErrorCount(0), m_pFile(nullptr), m_fImageLoaded(0),
      m_pHeader(nullptr), m_pbDIBBits(nullptr), m_b4BitmapSize(0), m_pbBITMAPINFO(nullptr),
      m_pchPathname(nullptr), m_b4LineCounter(0), m_b4RowBytes(0), m_b4ColorWidth(0),
      m_b4PhotoWidth(0), m_b4MonoWidth(0), m_b4WidthRatio(1), m_b4WidestPlane(0),
      m_b4DIBAllocationSize(0), m_pFirstLine(nullptr), m_pLastLine(nullptr),
      m_fUseDotColorTable(0), m_b4DataStartX(0), m_b4DataStartY(0), m_fDataStartKnown(0),
      m_pListener(nullptr), m_fInErrorNotify(false)
{
    // With zeroed options no listener is asked to supply header fields (words 0 to 4). A bad line
    // header stops ReadRecords (words 5, 7, 9). A TranslateLine failure stops rendering (word 11).
    // The listener is not offered the header (word 12).
    memset(&m_Options, 0, sizeof m_Options);
    // Words 6, 8 and 10 only take effect when word 5, 7 or 9 lets reading go on after a bad line
    // header. When set to 1, they drop the offending line instead of keeping it.
    m_Options.ab4Word[6] = 1;
    m_Options.ab4Word[8] = 1;
    m_Options.ab4Word[10] = 1;
    for (int i = 14; i < 32; ++i) m_Options.ab4Word[i] = 1;
    memset(&m_DotCounts, 0, sizeof m_DotCounts);
    m_DifferenceReport.b2DifferenceCount = 0;
}

// Releases the owned pathname, any open file, the header, bitmap state and the whole line list.
// CloseImageFile, FreeRASHeader and FreeRASLineInfo each do nothing harmful when nothing is held.
ImageFile::~ImageFile()
{
    delete[] m_pchPathname;
    CloseImageFile();
    FreeRASHeader();
    FreeBITMAPINFO();
    FreeDIBBits();
    FreeRASLineInfo();
}

// ---- Errors -------------------------------------------------------------------

uint32_t ImageFile::SetLastError(uint32_t code, const char* format, ...)
{
    // The code is stored and counted even when no listener is set. GetErrorCount therefore counts
    // every call since LoadImage or ResetImage cleared the count.
    m_b4LastError = code;
    ++m_b4ErrorCount;
    // While OnNotifyError is running, m_fInErrorNotify is set, so an error raised during that call
    // is recorded and counted but not reported again. The function always returns 0, which lets
    // callers fail with `return SetLastError(...)`.
    if (!m_pListener || m_fInErrorNotify) return 0;

    // vsnprintf truncates a longer formatted message to 549 characters plus the terminator.
    char detail[550];
    const char* text;
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        text = detail;
    } else {
        // Without a format string the fixed text is used. For example, code 3 gives the
        // out-of-sequence text, and code 25 gives kUnknownErrorText.
        text = code <= 20 ? kErrorTexts[code] : kUnknownErrorText;
    }
    // Codes above 20 are reported as 21, so the listener only ever sees 0 to 21.
    uint32_t reported = code > 20 ? 21 : code;
    // The flag is set before the call and cleared after it, on both the normal path and the
    // exception path.
    m_fInErrorNotify = true;
    try {
        m_pListener->OnNotifyError(reported, text);
    } catch (...) {
        // A listener that throws is recorded, not told again.
        m_b4LastError = IMGERR_LISTENER;
        ++m_b4ErrorCount;
    }
    m_fInErrorNotify = false;
    return 0;
}

uint32_t ImageFile::TranslateLastError(char* buffer, uint32_t& size, uint32_t code)
{
    // Returns 0 with no text for codes beyond the table and for IMGERR_EXCEPTION.
    if (code > 20 || code == IMGERR_EXCEPTION) return 0;
    const char* text = kErrorTexts[code];
    uint32_t length = static_cast<uint32_t>(strlen(text));
    // Two-call pattern: a null buffer only reports the needed size. "No Error" has 8 characters,
    // so size becomes 9. A second call with size 9 copies the text; with size 8 it returns 0.
    if (!buffer) {
        size = length + 1;
        return 1;
    }
    if (length >= size) return 0;
    // Zeroing the whole buffer first leaves the text terminated, since length is below size.
    memset(buffer, 0, size);
    memcpy(buffer, text, length);
    return 1;
}

uint32_t ImageFile::GetLastError() { return m_b4LastError; }
uint32_t ImageFile::GetErrorCount() { return m_b4ErrorCount; }

// ---- Listener calls -----------------------------------------------------------

#define IMAGEFILE_NOTIFY(call)                                                   \
    do {                                                                         \
        if (!m_pListener) return;                                                \
        try {                                                                    \
            m_pListener->call;                                                   \
        } catch (...) {                                                          \
            SetLastError(IMGERR_LISTENER);                                       \
        }                                                                        \
    } while (0)

void ImageFile::NotifyLoadStarted() { IMAGEFILE_NOTIFY(OnNotifyLoadStarted()); }
void ImageFile::NotifyLoadCompleted(uint32_t r) { IMAGEFILE_NOTIFY(OnNotifyLoadCompleted(r)); }
void ImageFile::NotifyLoadProgressRange(uint32_t a, uint32_t b)
{
    IMAGEFILE_NOTIFY(OnNotifyLoadProgressRange(a, b));
}
void ImageFile::NotifyLoadProgress(uint32_t n) { IMAGEFILE_NOTIFY(OnNotifyLoadProgress(n)); }
void ImageFile::NotifySaveStarted() { IMAGEFILE_NOTIFY(OnNotifySaveStarted()); }
void ImageFile::NotifySaveCompleted(uint32_t r) { IMAGEFILE_NOTIFY(OnNotifySaveCompleted(r)); }
void ImageFile::NotifySaveProgressRange(uint32_t a, uint32_t b)
{
    IMAGEFILE_NOTIFY(OnNotifySaveProgressRange(a, b));
}
void ImageFile::NotifySaveProgress(uint32_t n) { IMAGEFILE_NOTIFY(OnNotifySaveProgress(n)); }

// The pointer is stored but never deleted here, so the caller keeps the listener alive while it is
// set. Passing null has the same effect as RemoveListener.
uint32_t ImageFile::SetListener(ImageFileListener* listener)
{
    m_pListener = listener;
    return 1;
}

uint32_t ImageFile::RemoveListener()
{
    m_pListener = nullptr;
    return 1;
}

// ---- Options, path, small state ---------------------------------------------

uint32_t ImageFile::SetImageFileOptions(const tagImageFileOptions* options)
{
    // A null pointer is rejected with IMGERR_BAD_PARAMETER. Otherwise the whole option block is
    // replaced, and ReadImageHeader and ReadRecords read it at call time.
    if (!options) return SetLastError(IMGERR_BAD_PARAMETER);
    m_Options = *options;
    return 1;
}

uint32_t ImageFile::GetImageFileOptions(tagImageFileOptions* options)
{
    if (!options) return SetLastError(IMGERR_BAD_PARAMETER);
    *options = m_Options;
    return 1;
}

// Returns the object's own copy, which is null before a path is set and after ResetImage. The
// pointer becomes invalid at the next SetImageFilePathname or ResetImage.
const char* ImageFile::GetImageFilePathname() { return m_pchPathname; }

uint32_t ImageFile::SetImageFilePathname(const char* path)
{
    // The old path is released first, so a null argument or a failed allocation leaves the object
    // with no path at all. OpenImageFile then fails with IMGERR_PATHNAME.
    delete[] m_pchPathname;
    m_pchPathname = nullptr;
    if (!path) return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 1u);
    size_t length = strlen(path);
    m_pchPathname = new (std::nothrow) char[length + 1];
    if (!m_pchPathname)
        return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 2u);
    // Copies the terminator too.
    memcpy(m_pchPathname, path, length + 1);
    return 1;
}

uint32_t ImageFile::IsImageLoaded() { return m_fImageLoaded; }

uint32_t ImageFile::GetDataStartPoint(MIRVTOOLS::tagPOINT& point)
{
    // Gives a point only after LoadImage succeeded. The values are the XStart and YOffset of the
    // first line kept by GetNextRasterLine or ReadRecords, in ReadRecords's widened coordinates.
    if (!IsImageLoaded()) return 0;
    point.x = static_cast<int32_t>(m_b4DataStartX);
    point.y = static_cast<int32_t>(m_b4DataStartY);
    return 1;
}

const char* ImageFile::FileTypeName(uint16_t fileType)
{
    // Static lookup that needs no loaded header. It returns null for a code not in kFileTypes.
    const FileTypeRow* row = FindFileType(fileType);
    return row ? row->name : nullptr;
}

uint32_t ImageFile::FileTypePlanes(uint16_t fileType, uint16_t* color, uint16_t* mono,
                                   uint16_t* photo)
{
    // Each output pointer is optional. Returns 0 and leaves all outputs untouched for an unknown
    // type.
    const FileTypeRow* row = FindFileType(fileType);
    if (!row) return 0;
    if (color) *color = row->color;
    if (mono) *mono = row->mono;
    if (photo) *photo = row->photo;
    return 1;
}

uint32_t ImageFile::GetFileTypeDescription(char* buffer, uint16_t size)
{
    // Needs a header from SetupImageHeader or SetImageFileHeader.
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    const char* name = FileTypeName(m_pHeader->FileType);
    if (!name) return SetLastError(IMGERR_FILE_TYPE);
    size_t length = strlen(name);
    // The size must cover the terminator; "CMYK" needs at least 5. A short or null buffer returns
    // 0 without recording an error.
    if (!buffer || size < length + 1) return 0;
    memcpy(buffer, name, length + 1);
    return 1;
}

// ---- Header block -------------------------------------------------------------

uint32_t ImageFile::AllocateRASHeader()
{
    // Any previous header is freed first. The new one is value-initialised, so every field starts
    // at zero before ReadImageHeader fills it.
    FreeRASHeader();
    m_pHeader = new (std::nothrow) tagRasHeader();
    // An allocation failure returns 0 without an error code; SetupImageHeader passes that 0 on.
    return m_pHeader ? 1 : 0;
}

uint32_t ImageFile::FreeRASHeader()
{
    delete m_pHeader;
    m_pHeader = nullptr;
    return 1;
}

uint32_t ImageFile::SetImageFileHeader(const tagRasHeader* header)
{
    if (!header) return SetLastError(IMGERR_BAD_PARAMETER);
    // The copy is made before the old header is deleted, so a failed allocation keeps the current
    // header.
    tagRasHeader* copy = new (std::nothrow) tagRasHeader(*header);
    if (!copy)
        return SetLastError(IMGERR_EXCEPTION, "An excception was throw at line%u", 1u);
    delete m_pHeader;
    m_pHeader = copy;
    return 1;
}

uint32_t ImageFile::GetImageFileHeader(tagRasHeader* header)
{
    // Only works on a loaded image.
    if (!header || !IsImageLoaded() || !m_pHeader)
        return SetLastError(IMGERR_EXCEPTION, "An excception was throw at line%u", 2u);
    // Clears the whole caller struct, padding included, before the member-wise copy.
    memset(header, 0, sizeof *header);
    *header = *m_pHeader;
    return 1;
}

// ---- Little-endian transfer ---------------------------------------------------

namespace {

// Reads width bytes (1, 2 or 4), low byte first, and stores them as the integer type that matches
// the width and the sign. For example, bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF read signed with
// width 2 give -1.
uint32_t ReadLE(char* file, void* value, unsigned width, bool isSigned)
{
    if (!file || !value) return 0;
    unsigned char bytes[4];
    // On a short read the target is left unchanged and 0 is returned.
    if (fwfread(bytes, 1, width, file) != width) return 0;
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    switch (width) {
    case 1:
        if (isSigned) *static_cast<int8_t*>(value) = static_cast<int8_t>(v);
        else *static_cast<uint8_t*>(value) = static_cast<uint8_t>(v);
        break;
    case 2:
        if (isSigned) *static_cast<int16_t*>(value) = static_cast<int16_t>(v);
        else *static_cast<uint16_t*>(value) = static_cast<uint16_t>(v);
        break;
    default:
        if (isSigned) *static_cast<int32_t*>(value) = static_cast<int32_t>(v);
        else *static_cast<uint32_t*>(value) = v;
        break;
    }
    return 1;
}

// Writes the low width bytes of v, least significant first. Higher bits are dropped, so 0x12345
// written with width 2 gives 0x45 0x23.
uint32_t WriteLE(char* file, uint32_t v, unsigned width)
{
    if (!file) return 0;
    unsigned char bytes[4];
    for (unsigned i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    return fwfwrite(bytes, 1, width, file) == width ? 1 : 0;
}

}  // namespace

// Typed wrappers around ReadLE; each returns 1 only when all bytes were read.
uint32_t ImageFile::ReadByteType(char* f, uint8_t* v) { return ReadLE(f, v, 1, false); }
uint32_t ImageFile::ReadByte2Type(char* f, uint16_t* v) { return ReadLE(f, v, 2, false); }
uint32_t ImageFile::ReadByte4Type(char* f, uint32_t* v) { return ReadLE(f, v, 4, false); }
uint32_t ImageFile::ReadSbyteType(char* f, int8_t* v) { return ReadLE(f, v, 1, true); }
uint32_t ImageFile::ReadSbyte2Type(char* f, int16_t* v) { return ReadLE(f, v, 2, true); }
uint32_t ImageFile::ReadSbyte4Type(char* f, int32_t* v) { return ReadLE(f, v, 4, true); }
// The write wrappers return 0 for a null value pointer. Signed values are cast to the unsigned
// type of the same width, which writes their two's-complement bytes.
uint32_t ImageFile::WriteByteType(char* f, const uint8_t* v) { return v ? WriteLE(f, *v, 1) : 0; }
uint32_t ImageFile::WriteByte2Type(char* f, const uint16_t* v) { return v ? WriteLE(f, *v, 2) : 0; }
uint32_t ImageFile::WriteByte4Type(char* f, const uint32_t* v) { return v ? WriteLE(f, *v, 4) : 0; }
uint32_t ImageFile::WriteSbyteType(char* f, const int8_t* v)
{
    return v ? WriteLE(f, static_cast<uint8_t>(*v), 1) : 0;
}
uint32_t ImageFile::WriteSbyte2Type(char* f, const int16_t* v)
{
    return v ? WriteLE(f, static_cast<uint16_t>(*v), 2) : 0;
}
uint32_t ImageFile::WriteSbyte4Type(char* f, const int32_t* v)
{
    return v ? WriteLE(f, static_cast<uint32_t>(*v), 4) : 0;
}

// ---- Opening and reading the header ---------------------------------------

uint32_t ImageFile::OpenImageFile()
{
    // An empty or missing path fails before any open is tried.
    if (!m_pchPathname || !m_pchPathname[0]) return SetLastError(IMGERR_PATHNAME);
    // Refuses while an image is loaded or a file is already open. A second LoadImage without
    // ResetImage therefore fails here with IMGERR_SEQUENCE.
    if (m_fImageLoaded || m_pFile) return SetLastError(IMGERR_SEQUENCE);
    m_pFile = fwfopen(m_pchPathname, "rb");
    if (!m_pFile) return SetLastError(IMGERR_PATHNAME);
    return 1;
}

// Safe to call repeatedly: m_pFile is nulled after closing.
uint32_t ImageFile::CloseImageFile()
{
    if (m_pFile) fwfclose(m_pFile);
    m_pFile = nullptr;
    return 1;
}

// A header that fails to read is freed. Afterwards m_pHeader is either null or a header that
// passed ReadImageHeader.
uint32_t ImageFile::SetupImageHeader()
{
    if (!AllocateRASHeader()) return 0;
    if (!ReadImageHeader()) {
        FreeRASHeader();
        return 0;
    }
    return 1;
}

namespace {

// The s32 fields of the header in file order.
int32_t ImageFile::tagRasHeader::* const kSignedFields[14] = {
    &ImageFile::tagRasHeader::DraftHorizontalAlignment,
    &ImageFile::tagRasHeader::NonDraftHorizontalAlignment,
    &ImageFile::tagRasHeader::DraftVerticalAlignment,
    &ImageFile::tagRasHeader::NonDraftVerticalAlignment,
    &ImageFile::tagRasHeader::Slot1DraftBidiAlignment,
    &ImageFile::tagRasHeader::Slot2DraftBidiAlignment,
    &ImageFile::tagRasHeader::Slot1NonDraftBidiAlignment,
    &ImageFile::tagRasHeader::Slot2NonDraftBidiAlignment,
    &ImageFile::tagRasHeader::Slot1SkewValue,
    &ImageFile::tagRasHeader::Slot2SkewValue,
    &ImageFile::tagRasHeader::Slot1SkewPattern,
    &ImageFile::tagRasHeader::Slot2SkewPattern,
    &ImageFile::tagRasHeader::LeftMargin,
    &ImageFile::tagRasHeader::TopMargin,
};

// The u16 fields after the s32 values, in file order (version 1 has the
// first four).
uint16_t ImageFile::tagRasHeader::* const kTailFields[7] = {
    &ImageFile::tagRasHeader::MonoPlaneByteWidth,
    &ImageFile::tagRasHeader::ColorPlaneByteWidth,
    &ImageFile::tagRasHeader::CurrentPage,
    &ImageFile::tagRasHeader::PageTotal,
    &ImageFile::tagRasHeader::PhotoPlaneByteWidth,
    &ImageFile::tagRasHeader::NumberPhotoPlanes,
    &ImageFile::tagRasHeader::NumberMonoPlanes,
};

// The u16 fields of the common part after FileID.
uint16_t ImageFile::tagRasHeader::* const kCommonFields[7] = {
    &ImageFile::tagRasHeader::VersionMod,
    &ImageFile::tagRasHeader::RipResolution,
    &ImageFile::tagRasHeader::NumberColorPlanes,
    &ImageFile::tagRasHeader::PrintWidthPixels,
    &ImageFile::tagRasHeader::PrintHeightPixels,
    &ImageFile::tagRasHeader::BitsPerPixel,
    &ImageFile::tagRasHeader::FileType,
};

}  // namespace

// File layout read in order: two FileID bytes, then the seven common u16 fields, VersionMod first.
// Version 0 follows with 48 reserved bytes. Version 1 has 14 s32 fields, 4 u16 fields, 6 skipped
// bytes and Reserved. Version 2 has 14 s32 fields, 7 u16 fields and Reserved. All values are
// little-endian.
uint32_t ImageFile::ReadImageHeader()
{
    // Needs AllocateRASHeader and OpenImageFile to have run first.
    if (!m_pHeader || !m_pFile) return SetLastError(IMGERR_SEQUENCE);
    // A failed position query is treated as a file I/O error before anything is read.
    if (fwftell(m_pFile) < 0) return SetLastError(IMGERR_FILE_IO);

    tagRasHeader& h = *m_pHeader;
    if (!ReadByteType(m_pFile, &h.FileID[0]) || !ReadByteType(m_pFile, &h.FileID[1]))
        return SetLastError(IMGERR_FILE_IO);
    for (auto field : kCommonFields)
        if (!ReadByte2Type(m_pFile, &(h.*field))) return SetLastError(IMGERR_FILE_IO);

    // Versions above 2 are rejected before any version-specific bytes are read.
    if (h.VersionMod > 2) return SetLastError(IMGERR_VERSION);
    if (h.VersionMod == 0) {
        unsigned char reserved[48];
        if (fwfread(reserved, 1, sizeof reserved, m_pFile) != sizeof reserved)
            return SetLastError(IMGERR_FILE_IO);
        // Version 0 has no width fields, so every plane width is derived from the pixel width. For
        // example, 2400 pixels gives 300 bytes. A width that is not a multiple of 8 is truncated
        // here and reported later at the width check.
        uint16_t width = static_cast<uint16_t>(h.PrintWidthPixels / 8);
        h.ColorPlaneByteWidth = h.MonoPlaneByteWidth = h.PhotoPlaneByteWidth = width;
        h.CurrentPage = 1;
        h.PageTotal = 1;
        h.NumberPhotoPlanes = 0;
        h.NumberMonoPlanes = 0;
    } else {
        for (auto field : kSignedFields)
            if (!ReadSbyte4Type(m_pFile, &(h.*field))) return SetLastError(IMGERR_FILE_IO);
        // Version 1 carries only the mono width, colour width, current page and page total.
        // Version 2 adds the photo width, photo plane count and mono plane count.
        unsigned tail = h.VersionMod == 1 ? 4 : 7;
        for (unsigned i = 0; i < tail; ++i)
            if (!ReadByte2Type(m_pFile, &(h.*kTailFields[i]))) return SetLastError(IMGERR_FILE_IO);
        if (h.VersionMod == 1) {
            unsigned char skipped[6];
            if (fwfread(skipped, 1, sizeof skipped, m_pFile) != sizeof skipped ||
                fwfread(h.Reserved, 1, sizeof h.Reserved, m_pFile) != sizeof h.Reserved)
                return SetLastError(IMGERR_FILE_IO);
            // Version 1 has no photo fields, so its photo width is derived from the pixel width.
            // Its photo and mono plane counts are zero, even though a mono width was read.
            h.PhotoPlaneByteWidth = static_cast<uint16_t>(h.PrintWidthPixels / 8);
            h.NumberPhotoPlanes = 0;
            h.NumberMonoPlanes = 0;
        } else if (fwfread(h.Reserved, 1, sizeof h.Reserved, m_pFile) != sizeof h.Reserved) {
            return SetLastError(IMGERR_FILE_IO);
        }
    }

    // The listener may rewrite the header.
    if (m_pListener && m_Options.ab4Word[12] == 1) {
        // The copy lets a refused or throwing request restore the header exactly as it was read.
        tagRasHeader* saved = new (std::nothrow) tagRasHeader(h);
        if (!saved)
            return SetLastError(IMGERR_NO_MEMORY,
                                "Unable to allocate a temporary ImageFile::RASHEADER. No memory available");
        uint32_t size = 0;
        uint32_t accepted = 0;
        try {
            // The listener gets the live header and may change any field, including VersionMod and
            // the plane widths used below.
            accepted = m_pListener->OnRequestImageHeaderInformation(m_pHeader, &size);
        } catch (...) {
            SetLastError(IMGERR_LISTENER);
            accepted = 0;
        }
        if (!accepted) {
            // A refusal or an exception restores the header as read, whatever the listener
            // changed.
            h = *saved;
        } else if (size != 0) {
            // A version the format does not know keeps the current position.
            if (h.VersionMod == 0) fwfseek(m_pFile, HEADER_SIZE_V0, SEEK_SET);
            else if (h.VersionMod <= 2) fwfseek(m_pFile, HEADER_SIZE, SEEK_SET);
        }
        // The backup is freed on every path once it has been allocated.
        delete saved;
    }

    // Plane widths, their ratio and the widest plane.
    m_b4ColorWidth = h.ColorPlaneByteWidth;
    // The widths are taken after the listener's possible rewrite, so they match the header the
    // records are read with.
    m_b4MonoWidth = h.MonoPlaneByteWidth;
    m_b4PhotoWidth = h.PhotoPlaneByteWidth;
    // The ratio belongs to this header alone: a file of equal widths read
    // after one of mixed widths must not scale its records by the old ratio.
    m_b4WidthRatio = 1;
    // The colour width is compared with the mono width, or with the photo width when no mono width
    // is set.
    uint32_t other = h.MonoPlaneByteWidth ? h.MonoPlaneByteWidth : h.PhotoPlaneByteWidth;
    if (h.ColorPlaneByteWidth != 0 && other != 0 && other != h.ColorPlaneByteWidth) {
        uint32_t values[2] = {h.ColorPlaneByteWidth, other};
        // For example, colour 300 and mono 600 give gcd 300, so the ratio is 600 / 300 = 2.
        // ReadRecords multiplies each line's XStart and XEnd by this ratio.
        uint32_t gcd = EuclidsAlgorithm(values, 2);
        uint32_t larger = values[0] > values[1] ? values[0] : values[1];
        // The gcd is never 0 here because both values are nonzero; the 1 is only a fallback.
        m_b4WidthRatio = gcd ? larger / gcd : 1;
    }
    // The widest of all three widths, including widths of planes whose count is zero. ReadRecords
    // widens every plane to this width.
    m_b4WidestPlane = h.ColorPlaneByteWidth;
    if (h.MonoPlaneByteWidth > m_b4WidestPlane) m_b4WidestPlane = h.MonoPlaneByteWidth;
    if (h.PhotoPlaneByteWidth > m_b4WidestPlane) m_b4WidestPlane = h.PhotoPlaneByteWidth;

    // Field checks; a listener may be allowed to supply a value.
    auto ask = [this](uint32_t word, auto request) -> bool {
        // A listener is only asked when one is set and the option word for this field (0 to 4) is
        // exactly 1. A throwing listener counts as a refusal and records IMGERR_LISTENER.
        if (!m_pListener || m_Options.ab4Word[word] != 1) return false;
        try {
            return request() != 0;
        } catch (...) {
            SetLastError(IMGERR_LISTENER);
            return false;
        }
    };
    // Each failed check records its error even when the listener then accepts, so the error count
    // rises. A refusal ends the read with 0.
    if (!ValidRipResolution(h.RipResolution)) {
        SetLastError(IMGERR_RIP_RESOLUTION);
        if (!ask(0, [&] { return m_pListener->OnRequestRIPResolution(h.RipResolution); })) return 0;
    }
    uint32_t total = PlaneTotal();
    if (!ValidPlaneTotal(total)) {
        SetLastError(IMGERR_COLOR_PLANES);
        // The listener gets a local copy of the plane total, so the header's plane counts are not
        // changed by this request.
        uint16_t value = static_cast<uint16_t>(total);
        if (!ask(1, [&] { return m_pListener->OnRequestNumberColorPlanes(value); })) return 0;
    }
    // The pixel width must be a multiple of 8; 2400 passes and 2401 fails.
    if (h.PrintWidthPixels % 8 != 0) {
        SetLastError(IMGERR_PRINT_WIDTH);
        if (!ask(2, [&] { return m_pListener->OnRequestPrintWidthPixels(h.PrintWidthPixels); }))
            return 0;
    }
    // Only 0, 1 and 2 bits per pixel pass.
    if (h.BitsPerPixel > 2) {
        SetLastError(IMGERR_BITS_PER_PIXEL);
        if (!ask(3, [&] { return m_pListener->OnRequestBitsPerPixel(h.BitsPerPixel); })) return 0;
    }
    if (!FindFileType(h.FileType)) {
        SetLastError(IMGERR_FILE_TYPE);
        if (!ask(4, [&] { return m_pListener->OnRequestFileType(h.FileType); })) return 0;
    }
    // Reached only when every check passed or the listener accepted it. Progress then runs from 0
    // to the page height.
    NotifyLoadProgressRange(0, h.PrintHeightPixels);
    return 1;
}

// Greatest common divisor of count values. Null or count 0 gives 0, and a single value is returned
// as it is.
uint32_t ImageFile::EuclidsAlgorithm(const uint32_t* values, uint32_t count)
{
    if (!values || count == 0) return 0;
    if (count == 1) return values[0];
    uint32_t result = values[0];
    // For {12, 18}: a = 18, b = 12, r = 6; then a = 12, b = 6, r = 0, so the result is 6.
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t a = result > values[i] ? result : values[i];
        uint32_t b = result > values[i] ? values[i] : result;
        // gcd(x, 0) = x, so a zero value leaves the running result as the other value.
        if (b == 0) {
            result = a;
            continue;
        }
        uint32_t r = a % b;
        while (r != 0) {
            a = b;
            b = r;
            r = a % b;
        }
        result = b;
    }
    return result;
}

uint32_t ImageFile::PlaneTotal() const
{
    if (!m_pHeader) return 0;
    // Summed in 32 bits, so three u16 counts cannot overflow. Returns 0 without a header, and
    // ReadImageHeader checks the result against ValidPlaneTotal.
    return static_cast<uint32_t>(m_pHeader->NumberColorPlanes) + m_pHeader->NumberMonoPlanes +
           m_pHeader->NumberPhotoPlanes;
}

// Data bytes after each six-byte line header in the file. For example, CMYK with colour width 300
// and mono width 300 gives 3 * 300 + 1 * 300 = 1200.
uint32_t ImageFile::RecordPlaneBytes() const
{
    if (!m_pHeader) return 0;
    const tagRasHeader& h = *m_pHeader;
    return static_cast<uint32_t>(h.NumberColorPlanes) * h.ColorPlaneByteWidth +
           static_cast<uint32_t>(h.NumberMonoPlanes) * h.MonoPlaneByteWidth +
           static_cast<uint32_t>(h.NumberPhotoPlanes) * h.PhotoPlaneByteWidth;
}

// ---- Streaming ------------------------------------------------------------------

uint32_t ImageFile::PrepareForParsing()
{
    // Opens the file and reads the header, then leaves the file open at the first line record so
    // GetNextRasterLine can stream from it. On failure, file, header and bitmap state are all
    // released.
    if (OpenImageFile() && SetupImageHeader()) {
        m_b4LineCounter = 0;
        return 1;
    }
    CloseImageFile();
    FreeRASHeader();
    FreeBITMAPINFO();
    FreeDIBBits();
    return 0;
}

// Fills a caller-owned record with the next line. When a line list exists, the line comes from
// memory, walked through record->pPosition. Otherwise it is read from the file opened by
// PrepareForParsing. At the end it returns 1 with b4Length set to END_OF_DATA.
uint32_t ImageFile::GetNextRasterLine(tagRasLineInfo* record)
{
    if (!record) return SetLastError(IMGERR_BAD_PARAMETER);
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);

    const tagRasHeader& h = *m_pHeader;
    uint32_t length;
    // Lines in memory all share the first node's length. For file records, mono planes are not
    // counted when photo planes are present.
    if (m_pFirstLine) {
        length = m_pFirstLine->b4Length;
    } else if (h.NumberPhotoPlanes != 0) {
        length = static_cast<uint32_t>(h.NumberColorPlanes) * h.ColorPlaneByteWidth +
                 static_cast<uint32_t>(h.NumberPhotoPlanes) * h.PhotoPlaneByteWidth;
    } else {
        length = static_cast<uint32_t>(h.NumberColorPlanes) * h.ColorPlaneByteWidth +
                 static_cast<uint32_t>(h.NumberMonoPlanes) * h.MonoPlaneByteWidth;
    }

    bool allocatedHeader = false;
    // Frees only a line header this call allocated, so a header the caller supplied survives the
    // failure.
    auto fail = [&](uint32_t code) -> uint32_t {
        if (allocatedHeader) {
            delete record->pRasLineHeader;
            record->pRasLineHeader = nullptr;
        }
        return SetLastError(code);
    };
    // The end of data is marked in the record itself. A line header the caller supplied is zeroed
    // rather than freed, so the record can be reused.
    auto endOfData = [&]() -> uint32_t {
        record->b4Length = END_OF_DATA;
        record->pNext = nullptr;
        record->pPosition = nullptr;
        if (allocatedHeader) {
            delete record->pRasLineHeader;
            record->pRasLineHeader = nullptr;
        } else if (record->pRasLineHeader) {
            memset(record->pRasLineHeader, 0, sizeof(tagRasLineHeader));
        }
        return 1;
    };

    if (!record->pRasLineHeader) {
        record->pRasLineHeader = new (std::nothrow) tagRasLineHeader();
        if (!record->pRasLineHeader) return SetLastError(IMGERR_NO_MEMORY);
        allocatedHeader = true;
    }
    memset(record->pRasLineHeader, 0, sizeof(tagRasLineHeader));
    // A record's buffer keeps the length it was made with, or had none (end
    // of data, or never used).
    if (record->pbData && (record->b4Length == length)) {
        // Reusing the buffer only when the lengths match ensures the buffer holds at least length
        // bytes. A record that last reported END_OF_DATA never matches, so it is reallocated.
        memset(record->pbData, 0, length);
    } else {
        delete[] record->pbData;
        record->pbData = AllocBytes(length);
        if (!record->pbData) return fail(IMGERR_NO_MEMORY);
    }
    record->b4Length = length;

    if (m_pFirstLine) {
        // A null pPosition starts at the first node. Otherwise the successor of the node delivered
        // last is used, so the caller must keep the record's pPosition between calls and the list
        // must stay alive.
        tagRasLineInfo* next = record->pPosition ? record->pPosition->pNext : m_pFirstLine;
        if (!next) return endOfData();
        *record->pRasLineHeader = *next->pRasLineHeader;
        // At most the record's length is copied. A shorter node leaves the rest of the zeroed
        // buffer at zero.
        uint32_t n = next->b4Length < length ? next->b4Length : length;
        memcpy(record->pbData, next->pbData, n);
        record->pNext = nullptr;
        record->pPosition = next;
        return 1;
    }

    record->pNext = nullptr;
    record->pPosition = nullptr;
    // Without an open file there is nothing to stream, so end of data is reported.
    if (!m_pFile) return endOfData();
    unsigned char raw[6];
    size_t got = fwfread(raw, 1, sizeof raw, m_pFile);
    // Zero bytes at a record boundary is the normal end of the file. Between 1 and 5 bytes is a
    // truncated record and counts as an I/O error.
    if (got == 0) return endOfData();
    if (got != sizeof raw) return fail(IMGERR_FILE_IO);
    tagRasLineHeader& line = *record->pRasLineHeader;
    line.YOffset = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
    line.XStart = static_cast<uint16_t>(raw[2] | (raw[3] << 8));
    line.XEnd = static_cast<uint16_t>(raw[4] | (raw[5] << 8));
    // Streamed lines are checked in file coordinates, with no width ratio applied. The offset must
    // be below the page height and XEnd must not exceed the page width.
    if (line.YOffset >= h.PrintHeightPixels) return fail(IMGERR_YOFFSET_HIGH);
    if (line.XStart > line.XEnd) return fail(IMGERR_XSTART_EXCEEDS_XEND);
    if (line.XEnd > h.PrintWidthPixels) return fail(IMGERR_XEND_HIGH);
    // Exactly length data bytes follow the six-byte header. A length of 0 reads nothing.
    if (length && fwfread(record->pbData, 1, length, m_pFile) != length)
        return fail(IMGERR_FILE_IO);
    // Only the first good line sets the data start point.
    if (!m_fDataStartKnown) {
        m_b4DataStartX = line.XStart;
        m_b4DataStartY = line.YOffset;
        m_fDataStartKnown = 1;
    }
    ++m_b4LineCounter;
    NotifyLoadProgress(m_b4LineCounter);
    return 1;
}

// Frees the line header and data. The record itself is deleted only when keep is 0, so a
// caller-owned record can be kept. Its members are nulled so GetNextRasterLine allocates fresh
// buffers next time.
uint32_t ImageFile::FreeImageFileAllocatedRASLineInfo(tagRasLineInfo* record, uint32_t keep)
{
    if (!record) return 0;
    delete record->pRasLineHeader;
    record->pRasLineHeader = nullptr;
    delete[] record->pbData;
    record->pbData = nullptr;
    if (!keep) delete record;
    return 1;
}

// ---- Reading every record ----------------------------------------------------

uint32_t ImageFile::WidenRecord(unsigned char* input, uint32_t inputLength, unsigned char* output,
                                uint32_t outputLength)
{
    // Picks the interpolation by the plane widths. Colour narrower than mono widens colour, mono
    // narrower than colour widens mono, and colour narrower than photo widens photo. Equal widths
    // copy the shorter of the two lengths. Needs m_pHeader, which ReadRecords has checked.
    const tagRasHeader& h = *m_pHeader;
    uint32_t c = h.ColorPlaneByteWidth, m = h.MonoPlaneByteWidth, p = h.PhotoPlaneByteWidth;
    uint32_t ok;
    if (c != 0 && c < m) ok = InterpolateColorPlane(input, inputLength, output, outputLength);
    else if (m != 0 && c > m) ok = InterpolateMonoPlane(input, inputLength, output, outputLength);
    else if (c != 0 && c < p) ok = InterpolatePhotoPlane(input, inputLength, output, outputLength);
    else {
        memcpy(output, input, inputLength < outputLength ? inputLength : outputLength);
        ok = 1;
    }
    // A failed interpolation is reported as IMGERR_EXCEPTION with its own message.
    if (!ok)
        return SetLastError(IMGERR_EXCEPTION, "Unable to perform interpolation of mono plane data");
    return 1;
}

// Reads every record from the current file position, which is just after the header. With render
// it passes each line to TranslateLine. Without render it appends each line to the in-memory list.
// The end of the file ends reading with the current result.
uint32_t ImageFile::ReadRecords(bool render)
{
    if (!m_pHeader || !m_pFile) return SetLastError(IMGERR_SEQUENCE);
    const tagRasHeader& h = *m_pHeader;
    const uint32_t n = RecordPlaneBytes();
    // Every plane is widened to the widest plane. For example, CMYK with colour width 300 and mono
    // width 600 gives n = 1500 and widened = 4 * 600 = 2400, which is below 2 * n.
    const uint32_t widened = PlaneTotal() * m_b4WidestPlane;
    const uint32_t widenedLength = widened > n ? widened : n;
    // Widening at most doubles a record (2:1 and 3:2 are the only plane
    // ratios). A header whose widths belong to planes the records do not
    // hold would make every six-byte record a line of up to a megabyte in
    // memory, so such a file is not read into a line list.
    if (!render && widenedLength > 2ull * n)
        return SetLastError(IMGERR_PLANE_RATIO,
                            "Plane widths of %u bytes a line for records of %u bytes", widenedLength, n);

    // Both buffers are allocated once and reused for every line.
    unsigned char* input = AllocBytes(n);
    unsigned char* output = AllocBytes(widenedLength);
    if (!input || !output) {
        delete[] input;
        delete[] output;
        return SetLastError(IMGERR_NO_MEMORY);
    }
    const char* module = "imagefile";
    uint32_t result = 1;
    m_b4LineCounter = 0;

    for (;;) {
        unsigned char raw[6];
        // The first two bytes are read alone so that a clean end of file, with 0 bytes, can be
        // told apart from a truncated line header.
        size_t got = fwfread(raw, 1, 2, m_pFile);
        if (got == 0) break;  // the end of the file ends the reading
        if (got != 2 || fwfread(raw + 2, 1, 4, m_pFile) != 4) {
            result = SetLastError(IMGERR_FILE_IO, "An exception was caught in %s thrown from line %d",
                                  module, 1);
            break;
        }
        tagRasLineHeader line;
        line.YOffset = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
        // Horizontal positions are scaled into widened coordinates and kept as 16 bits. With ratio
        // 2, an XStart of 150 becomes 300.
        line.XStart = static_cast<uint16_t>((raw[2] | (raw[3] << 8)) * m_b4WidthRatio);
        line.XEnd = static_cast<uint16_t>((raw[4] | (raw[5] << 8)) * m_b4WidthRatio);
        // Line numbers in messages are one-based and count dropped lines too.
        const uint32_t number = m_b4LineCounter + 1;

        // Only the first failing check counts.
        int word = -1;
        if (line.YOffset >= h.PrintHeightPixels) {
            SetLastError(IMGERR_YOFFSET_HIGH, "Raster %u header reports vertical offset of %u page height is %u",
                         number, line.YOffset, h.PrintHeightPixels);
            word = 5;
        } else if (line.XEnd < line.XStart) {
            SetLastError(IMGERR_XSTART_EXCEEDS_XEND, "Raster %u header reports horizontal start of %u and end of %u",
                         number, line.XStart, line.XEnd);
            word = 7;
        } else if (line.XEnd > h.PrintWidthPixels) {
            SetLastError(IMGERR_XEND_HIGH, "Raster %u header reports horizontal end of %u and page width of %u",
                         number, line.XEnd, h.PrintWidthPixels);
            word = 9;
        }
        bool drop = false;
        // Word 5, 7 or 9 must be 1 to continue after the matching failed check. The next word (6,
        // 8 or 10) then decides whether the line is dropped or kept despite the check.
        if (word >= 0) {
            if (m_Options.ab4Word[word] != 1) {
                result = 0;
                break;
            }
            drop = m_Options.ab4Word[word + 1] == 1;
        }

        // Data is read even for lines that will be dropped, so the file stays aligned with the
        // next line header. A short read only continues when any of words 5, 7 or 9 is 1, and the
        // line is then dropped.
        if (n && fwfread(input, 1, n, m_pFile) != n) {
            SetLastError(IMGERR_FILE_IO);
            if (m_Options.ab4Word[5] != 1 && m_Options.ab4Word[7] != 1 && m_Options.ab4Word[9] != 1) {
                result = 0;
                break;
            }
            drop = true;
        }
        // Dropped lines still advance the counter and each one records IMGERR_UNKNOWN with its
        // number, but nothing is stored or rendered.
        if (drop) {
            ++m_b4LineCounter;
            SetLastError(IMGERR_UNKNOWN, "Raster %u was dropped.", m_b4LineCounter);
            continue;
        }

        // The data start point is the first kept line, in widened coordinates.
        if (!m_fDataStartKnown) {
            m_b4DataStartX = line.XStart;
            m_b4DataStartY = line.YOffset;
            m_fDataStartKnown = 1;
        }
        if (!WidenRecord(input, n, output, widenedLength)) {
            result = 0;
            break;
        }
        // When rendering, a TranslateLine failure stops reading only when word 11 is 0. Any other
        // value records the error and continues.
        if (render) {
            if (!TranslateLine(&line, output, widenedLength)) {
                if (m_Options.ab4Word[11] == 0) {
                    result = 0;
                    break;
                }
                SetLastError(IMGERR_MEMORY_ACCESS, "Probable memory over run while processing raster line %u",
                             m_b4LineCounter + 1);
            }
            ++m_b4LineCounter;
            NotifyLoadProgress(m_b4LineCounter);
        } else {
            ++m_b4LineCounter;
            // Each node stores the widened length, so all nodes have the same length, which
            // GetNextRasterLine reads from the first node.
            AddRasterLine(&line, output, widenedLength);
        }
    }
    delete[] input;
    delete[] output;
    return result;
}

// Builds the line list without rendering; the file must already be open with the header read.
uint32_t ImageFile::ReadRASLineInfo() { return ReadRecords(false); }

uint32_t ImageFile::ReadImageFromFileToMemory()
{
    // The file is closed whatever the outcome. On success the header and the line list stay in
    // memory for GetNextRasterLine and SaveImage.
    if (OpenImageFile() && SetupImageHeader() && ReadRASLineInfo()) {
        CloseImageFile();
        return 1;
    }
    CloseImageFile();
    return 0;
}

// ---- Lines in memory ------------------------------------------------------------

uint32_t ImageFile::AddRasterLine(const tagRasLineHeader* header, const unsigned char* data,
                                  uint32_t length)
{
    // The header, data pointer and loaded header are checked first, then the bounds, all before
    // any allocation. A rejected line changes nothing.
    if (!header) return SetLastError(IMGERR_SEQUENCE);
    if (!data) return SetLastError(IMGERR_BAD_PARAMETER);
    if (!m_pHeader) return SetLastError(IMGERR_SEQUENCE);
    if (header->XEnd > m_pHeader->PrintWidthPixels) return SetLastError(IMGERR_XEND_HIGH);
    if (header->XEnd < header->XStart) return SetLastError(IMGERR_XSTART_EXCEEDS_XEND);
    if (header->YOffset > m_pHeader->PrintHeightPixels) return SetLastError(IMGERR_YOFFSET_HIGH);

    tagRasLineInfo* line = new (std::nothrow) tagRasLineInfo();
    if (!line) return SetLastError(IMGERR_NO_MEMORY);
    line->pRasLineHeader = new (std::nothrow) tagRasLineHeader(*header);
    line->pbData = AllocBytes(length);
    if (!line->pRasLineHeader || !line->pbData) {
        FreeLine(line);
        return SetLastError(IMGERR_NO_MEMORY);
    }
    // The node owns copies of the header and data. A zero-length line still gets a one-byte buffer
    // from AllocBytes.
    if (length) memcpy(line->pbData, data, length);
    line->b4Length = length;
    line->pNext = nullptr;
    line->pPosition = nullptr;
    // Appending at the tail keeps file order, and m_pLastLine makes each append constant time.
    if (m_pLastLine) m_pLastLine->pNext = line;
    else m_pFirstLine = line;
    m_pLastLine = line;
    return 1;
}

uint32_t ImageFile::FreeRASLineInfo()
{
    // Frees every node, then resets both ends so an empty list is consistent and AddRasterLine
    // starts a new one.
    tagRasLineInfo* line = m_pFirstLine;
    while (line) {
        tagRasLineInfo* next = line->pNext;
        FreeLine(line);
        line = next;
    }
    m_pFirstLine = m_pLastLine = nullptr;
    return 1;
}

uint32_t ImageFile::RemoveImageFromMemory() { return FreeRASLineInfo(); }

// ---- Saving -----------------------------------------------------------------------

uint32_t ImageFile::SaveImage()
{
    // Started is sent before any check, so every call pairs it with exactly one
    // NotifySaveCompleted.
    NotifySaveStarted();
    uint32_t result = 0;
    uint16_t color, mono, photo;
    // Checks run in order: a path, then a line list and a header, then plane counts matching the
    // file type. For example, FileType 12 needs exactly 3 colour, 1 mono and 0 photo planes.
    if (!m_pchPathname || !m_pchPathname[0]) {
        SetLastError(IMGERR_PATHNAME);
    } else if (!m_pFirstLine || !m_pHeader) {
        SetLastError(IMGERR_SEQUENCE);
    } else if (!FileTypePlanes(m_pHeader->FileType, &color, &mono, &photo) ||
               color != m_pHeader->NumberColorPlanes || mono != m_pHeader->NumberMonoPlanes ||
               photo != m_pHeader->NumberPhotoPlanes) {
        SetLastError(IMGERR_FILE_TYPE);
    } else if (m_pHeader->VersionMod > 2) {
        // Refused before the file is created: the writer knows no other layout.
        SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %d", 1);
    } else {
        uint32_t lines = 0;
        for (tagRasLineInfo* line = m_pFirstLine; line; line = line->pNext) ++lines;
        // The range spans one step more than the per-line progress that SaveImageData reports,
        // which runs from 1 to lines.
        NotifySaveProgressRange(0, lines + 1);
        char* file = fwfopen(m_pchPathname, "wb");
        if (!file) {
            SetLastError(IMGERR_PATHNAME);
        } else {
            // The header is written first, then every line. Any failure records IMGERR_FILE_IO.
            if (!SaveImageHeader(file) || !SaveImageData(file)) SetLastError(IMGERR_FILE_IO);
            else result = 1;
            // A failed close turns a successful write into a failure.
            if (fwfclose(file) != 0 && result) result = SetLastError(IMGERR_FILE_IO);
        }
    }
    NotifySaveCompleted(result);
    return result;
}

uint32_t ImageFile::SaveImageHeader(char* file)
{
    // Writes the same fields in the same order that ReadImageHeader reads them, all little-endian.
    if (!m_pHeader || !file) return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %d", 2);
    const tagRasHeader& h = *m_pHeader;
    if (h.VersionMod > 2) return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %d", 3);
    bool ok = WriteByteType(file, &h.FileID[0]) && WriteByteType(file, &h.FileID[1]);
    for (auto field : kCommonFields) ok = ok && WriteByte2Type(file, &(h.*field));
    // One static zero block serves both padding cases: 48 bytes for version 0 and all 944 bytes
    // for version 1.
    static const unsigned char zeros[944] = {0};
    if (h.VersionMod == 0) {
        ok = ok && fwfwrite(zeros, 1, 48, file) == 48;
    } else {
        for (auto field : kSignedFields) ok = ok && WriteSbyte4Type(file, &(h.*field));
        unsigned tail = h.VersionMod == 1 ? 4 : 7;
        for (unsigned i = 0; i < tail; ++i) ok = ok && WriteByte2Type(file, &(h.*kTailFields[i]));
        // Version 1 is written with zeros after its four tail fields. Version 2 writes the stored
        // Reserved bytes.
        if (h.VersionMod == 1) ok = ok && fwfwrite(zeros, 1, 944, file) == 944;
        else ok = ok && fwfwrite(h.Reserved, 1, sizeof h.Reserved, file) == sizeof h.Reserved;
    }
    if (!ok) return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %d", 4);
    return 1;
}

// Each line is written as YOffset, XStart and XEnd, each as two bytes, followed by its data. Lines
// from ReadRecords keep their widened coordinates and lengths.
uint32_t ImageFile::SaveImageData(char* file)
{
    uint32_t i = 0;
    for (tagRasLineInfo* line = m_pFirstLine; line; line = line->pNext) {
        const tagRasLineHeader& lh = *line->pRasLineHeader;
        bool ok = WriteByte2Type(file, &lh.YOffset) && WriteByte2Type(file, &lh.XStart) &&
                  WriteByte2Type(file, &lh.XEnd) &&
                  (line->b4Length == 0 || fwfwrite(line->pbData, 1, line->b4Length, file) == line->b4Length);
        if (!ok) return SetLastError(IMGERR_EXCEPTION, "An exception was thrown from line %d", 5);
        // Progress counts lines written, starting at 1.
        NotifySaveProgress(++i);
    }
    return 1;
}

// ---- Load, reload, reset -----------------------------------------------------------

uint32_t ImageFile::LoadImage()
{
    // Clears dot counts and the error count, so GetErrorCount afterwards counts this load only.
    ClearDotCounts();
    m_b4ErrorCount = 0;
    NotifyLoadStarted();
    // The steps short-circuit in order: open, header, bitmap info, then bitmap bits. The file is
    // closed whatever the outcome.
    uint32_t result = OpenImageFile() && SetupImageHeader() && SetupDIBInfo() && SetupDIBBits();
    CloseImageFile();
    if (result) {
        m_fImageLoaded = 1;
    } else {
        // On failure every partial result is freed and m_fImageLoaded is left unchanged.
        FreeRASHeader();
        FreeBITMAPINFO();
        FreeDIBBits();
    }
    NotifyLoadCompleted(result);
    return result;
}

uint32_t ImageFile::ReloadImage()
{
    // An image that is not loaded needs no reload and counts as success.
    if (!IsImageLoaded()) return 1;
    if (!m_pchPathname) return SetLastError(IMGERR_NO_MEMORY);
    size_t length = strlen(m_pchPathname);
    // The path is copied because ResetImage deletes m_pchPathname.
    char* path = new (std::nothrow) char[length + 1];
    if (!path) return SetLastError(IMGERR_NO_MEMORY);
    memcpy(path, m_pchPathname, length + 1);
    if (!ResetImage()) {
        delete[] path;
        return SetLastError(IMGERR_SEQUENCE);
    }
    uint32_t stored = SetImageFilePathname(path);
    delete[] path;
    if (!stored) return SetLastError(IMGERR_NO_MEMORY);
    // Options and listener survive ResetImage, so the reload uses the same settings.
    return LoadImage();
}

// Returns the object to an unloaded state. It frees the path, header, bitmap state, line list and
// file, and clears counters, error state and dot counts. Options and the listener are kept.
uint32_t ImageFile::ResetImage()
{
    delete[] m_pchPathname;
    m_pchPathname = nullptr;
    m_b4BitmapSize = 0;
    m_b4LineCounter = 0;
    m_b4RowBytes = 0;
    m_b4ColorWidth = 0;
    m_b4PhotoWidth = 0;
    m_b4DIBAllocationSize = 0;
    m_fImageLoaded = 0;
    m_b4DataStartX = m_b4DataStartY = 0;
    m_fDataStartKnown = 0;
    m_b4LastError = 0;
    m_b4ErrorCount = 0;
    FreeRASHeader();
    FreeBITMAPINFO();
    FreeDIBBits();
    FreeRASLineInfo();
    // Closing after the frees also releases a file left open by PrepareForParsing.
    CloseImageFile();
    ClearDotCounts();
    return 1;
}
