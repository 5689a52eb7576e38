// ImageFile.h - the image file (".img") of captured binary raster pages.
//
// An image file holds one halftoned page: a little-endian header of 64
// (version 0) or 1024 bytes (versions 1 and 2) followed by raster line
// records (six-byte line header YOffset/XStart/XEnd, then the bytes of every
// plane of the line) up to the end of the file. docs/imagefile.md gives the
// byte layout.
//
// ImageFile reads and writes that format and serves four uses:
//  - capture: fill the header through the setters, AddRasterLine, SaveImage;
//  - streaming: PrepareForParsing, then GetNextRasterLine until length -1;
//  - memory: ReadImageFromFileToMemory (planes widened to one width);
//  - display: LoadImage renders the page into a bitmap (colour index per
//    pixel, colour table per ink set), counting the dots of every plane.
//
// Every operation returns 1 for success and 0 for failure (unless said
// otherwise). A failure is recorded by SetLastError (code, count, listener
// notification); no exception leaves an operation. Reading never trusts the
// file: records are bounded by the header's widths, a short record is an
// error of that record, and the bitmap of a page is limited in size.
#ifndef VEXA_IMAGEFILE_H
#define VEXA_IMAGEFILE_H

#include <stddef.h>
#include <stdint.h>

#include "ImageFileListener.h"

namespace XAVO {
class PROPERTIES;
}

namespace MIRVTOOLS {
struct tagPOINT {
    int32_t x;
    int32_t y;
};
}  // namespace MIRVTOOLS

// Bit counts of every byte value (K dot counting while rendering).
extern "C" const uint16_t KDotCountArray[256];
// Bit counts of every byte value (comparison checksums).
extern "C" const uint8_t CHECKSUM_TABLE[256];

// Colour tables, 3-byte entries blue, green, red, indexed by colour index.
extern "C" {
extern const unsigned char PrinterColorTable_K[2][3];
extern const unsigned char DotColorTable_K[2][3];
extern const unsigned char PrinterColorTable_CMY[16][3];
extern const unsigned char DotColorTable_CMY[16][3];
extern const unsigned char PrinterColorTable_CMYK[16][3];
extern const unsigned char DotColorTable_CMYK[16][3];
extern const unsigned char PrinterColorTable_CCMMYY[64][3];
extern const unsigned char DotColorTable_CCMMYY[64][3];
extern const unsigned char PrinterColorTable_CCMMYYK[128][3];
extern const unsigned char DotColorTable_CCMMYYK[128][3];
extern const unsigned char PrinterColorTable_CMYcmK[64][3];
extern const unsigned char DotColorTable_CMYcmK[64][3];
extern const unsigned char PrinterColorTable_CcMmYy[64][3];
extern const unsigned char DotColorTable_CcMmYy[64][3];
extern const unsigned char PrinterColorTable_CcMmYyK[128][3];
extern const unsigned char DotColorTable_CcMmYyK[128][3];
extern const unsigned char PrinterColorTable_CCccMMmmYYyy[64][3];
extern const unsigned char DotColorTable_CCccMMmmYYyy[64][3];
extern const unsigned char PrinterColorTable_CCccMMmmYYyyK[128][3];
extern const unsigned char DotColorTable_CCccMMmmYYyyK[128][3];
extern const unsigned char PrinterColorTable_CCMMYYcmK[64][3];
extern const unsigned char DotColorTable_CCMMYYcmK[64][3];
extern const unsigned char PrinterColorTable_CcMmYycmK[64][3];
extern const unsigned char DotColorTable_CcMmYycmK[64][3];
extern const unsigned char PrinterColorTable_CCccMMmmYYyyccmmKK[64][3];
extern const unsigned char DotColorTable_CCccMMmmYYyyccmmKK[64][3];
extern const unsigned char PrinterColorTable_CcMmYyccmmKK[64][3];
extern const unsigned char DotColorTable_CcMmYyccmmKK[64][3];
}

class ImageFile {
public:
    // Error codes (texts: TranslateLastError).
    enum {
        IMGERR_NONE = 0,
        IMGERR_MEMORY_ACCESS = 1,
        IMGERR_LISTENER = 2,
        IMGERR_SEQUENCE = 3,
        IMGERR_FILE_TYPE = 4,
        IMGERR_PATHNAME = 5,
        IMGERR_FILE_IO = 6,
        IMGERR_RIP_RESOLUTION = 7,
        IMGERR_COLOR_PLANES = 8,
        IMGERR_BITS_PER_PIXEL = 9,
        IMGERR_PRINT_WIDTH = 10,
        IMGERR_NO_MEMORY = 11,
        IMGERR_YOFFSET_HIGH = 12,
        IMGERR_YOFFSET_LOW = 13,
        IMGERR_XSTART_LOW = 14,
        IMGERR_XSTART_EXCEEDS_XEND = 15,
        IMGERR_XEND_HIGH = 16,
        IMGERR_BAD_PARAMETER = 17,
        IMGERR_EXCEPTION = 18,
        IMGERR_VERSION = 19,
        IMGERR_PLANE_RATIO = 20,
        IMGERR_UNKNOWN = 21
    };

    // The header in memory: always the 1024-byte version-2 layout.
    struct tagRasHeader {
        unsigned char FileID[2];
        uint16_t VersionMod;
        uint16_t RipResolution;
        uint16_t NumberColorPlanes;
        uint16_t PrintWidthPixels;
        uint16_t PrintHeightPixels;
        uint16_t BitsPerPixel;
        uint16_t FileType;
        int32_t DraftHorizontalAlignment;
        int32_t NonDraftHorizontalAlignment;
        int32_t DraftVerticalAlignment;
        int32_t NonDraftVerticalAlignment;
        int32_t Slot1DraftBidiAlignment;
        int32_t Slot2DraftBidiAlignment;
        int32_t Slot1NonDraftBidiAlignment;
        int32_t Slot2NonDraftBidiAlignment;
        int32_t Slot1SkewValue;
        int32_t Slot2SkewValue;
        int32_t Slot1SkewPattern;
        int32_t Slot2SkewPattern;
        int32_t LeftMargin;
        int32_t TopMargin;
        uint16_t MonoPlaneByteWidth;
        uint16_t ColorPlaneByteWidth;
        uint16_t CurrentPage;
        uint16_t PageTotal;
        uint16_t PhotoPlaneByteWidth;
        uint16_t NumberPhotoPlanes;
        uint16_t NumberMonoPlanes;
        unsigned char Reserved[938];
    };

    // The six-byte line header of a raster record.
    struct tagRasLineHeader {
        uint16_t YOffset;
        uint16_t XStart;
        uint16_t XEnd;
    };

    // One raster line. Length 0xFFFFFFFF marks the end of the data.
    struct tagRasLineInfo {
        tagRasLineHeader* pRasLineHeader;
        unsigned char* pbData;
        uint32_t b4Length;
        tagRasLineInfo* pNext;
        tagRasLineInfo* pPosition;  // in a caller's record: the list line returned last
    };

    // Reading options: 32 words. Words 0-4 put an invalid header field to the
    // listener; 5/7/9 continue after a bad YOffset/XStart/XEnd record, 6/8/10
    // then drop it; 11 leaves out records rendering cannot translate; 12 lets
    // the listener rewrite the header; 13 asks it for the colour width; 14-31
    // display plane slots 0-17.
    struct tagImageFileOptions {
        uint32_t ab4Word[32];
    };

    // Dot counts of the plane slots 0-17 (C, C2, c, c2, M, M2, m, m2, Y, Y2,
    // y, y2, photo c, photo c2, photo m, photo m2, K, K2).
    struct _tag_ImageFileDotCountTotals {
        uint32_t ab4Count[18];
    };

    struct tagDifferenceReport {
        uint16_t b2DifferenceCount;
    };

    static constexpr uint32_t END_OF_DATA = 0xFFFFFFFFu;
    static constexpr uint32_t HEADER_SIZE = 1024;
    static constexpr uint32_t HEADER_SIZE_V0 = 64;
    // Largest bitmap a load allocates (bytes); a header asking for more is
    // refused rather than trusted.
    static constexpr uint64_t MAX_DIB_BYTES = 512ull * 1024 * 1024;

    ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    virtual ~ImageFile();

    virtual uint32_t InterpolateMonoPlane(unsigned char* input, uint32_t inputLength,
                                          unsigned char* output, uint32_t outputLength);
    virtual uint32_t InterpolateColorPlane(unsigned char* input, uint32_t inputLength,
                                           unsigned char* output, uint32_t outputLength);
    virtual uint32_t InterpolatePhotoPlane(unsigned char* input, uint32_t inputLength,
                                           unsigned char* output, uint32_t outputLength);
    virtual uint32_t ClearDotCounts();
    virtual uint32_t GetDotCounts(_tag_ImageFileDotCountTotals* totals);
    virtual uint32_t SetImageFileOptions(const tagImageFileOptions* options);
    virtual uint32_t GetImageFileOptions(tagImageFileOptions* options);
    virtual uint32_t SetImageFileHeader(const tagRasHeader* header);
    virtual uint32_t GetImageFileHeader(tagRasHeader* header);
    virtual uint32_t GetLastError();
    virtual uint32_t GetErrorCount();
    virtual uint32_t TranslateLastError(char* buffer, uint32_t& size, uint32_t code);
    virtual const char* GetImageFilePathname();
    virtual uint32_t SetImageFilePathname(const char* path);
    virtual uint32_t ReloadImage();
    virtual uint32_t LoadImage();
    virtual uint32_t ResetImage();
    virtual uint32_t SaveImage();
    virtual uint32_t SetListener(ImageFileListener* listener);
    virtual uint32_t RemoveListener();
    virtual uint32_t IsImageLoaded();
    virtual unsigned char* GetBITMAPINFO();
    virtual unsigned char* GetDIBBits();
    virtual uint32_t GetDIBBitsAllocationSize();
    virtual uint32_t SetBITMAPINFO(unsigned char* info);
    virtual uint32_t SetDIBBits(unsigned char* bits);
    virtual uint32_t AddRasterLine(const tagRasLineHeader* header, const unsigned char* data,
                                   uint32_t length);

    // Header getters (no header: error 3, result 0).
    virtual uint32_t GetFileID(char* out);
    virtual uint16_t GetVersionMod();
    virtual uint16_t GetRipResolution();
    virtual uint16_t GetNumberColorPlanes();
    virtual uint16_t GetNumberMonoPlanes();
    virtual uint16_t GetNumberPhotoPlanes();
    virtual uint16_t GetPrintWidthPixels();
    virtual uint16_t GetPrintHeightPixels();
    virtual uint16_t GetBitsPerPixel();
    virtual uint16_t GetFileType();
    virtual uint32_t GetReserved(char* out);
    virtual int32_t GetDraftHorizontalAlignment();
    virtual int32_t GetNonDraftHorizontalAlignment();
    virtual int32_t GetDraftVerticalAlignment();
    virtual int32_t GetNonDraftVerticalAlignment();
    virtual int32_t GetSlot1DraftBidiAlignment();
    virtual int32_t GetSlot2DraftBidiAlignment();
    virtual int32_t GetSlot1NonDraftBidiAlignment();
    virtual int32_t GetSlot2NonDraftBidiAlignment();
    virtual int32_t GetSlot1SkewValue();
    virtual int32_t GetSlot2SkewValue();
    virtual int32_t GetSlot1SkewPattern();
    virtual int32_t GetSlot2SkewPattern();
    virtual int32_t GetLeftMargin();
    virtual int32_t GetTopMargin();
    virtual uint16_t GetMonoPlaneByteWidth();
    virtual uint16_t GetPhotoPlaneByteWidth();
    virtual uint16_t GetColorPlaneByteWidth();
    virtual uint16_t GetCurrentPage();
    virtual uint16_t GetPageTotal();

    // Header setters (loaded image: error 3; the header is allocated on
    // first use; a refused value leaves the field as it was).
    virtual uint32_t SetFileID(const unsigned char* data, uint32_t length);
    virtual uint32_t SetVersionMod(uint16_t value);
    virtual uint32_t SetRipResolution(uint16_t value);
    virtual uint32_t SetNumberColorPlanes(uint16_t value);
    virtual uint32_t SetNumberMonoPlanes(uint16_t value);
    virtual uint32_t SetNumberPhotoPlanes(uint16_t value);
    virtual uint32_t SetPrintWidthPixels(uint16_t value);
    virtual uint32_t SetPrintHeightPixels(uint16_t value);
    virtual uint32_t SetBitsPerPixel(uint16_t value);
    virtual uint32_t SetFileType(uint16_t value);
    virtual uint32_t SetReserved(const unsigned char* data, uint32_t length);
    virtual uint32_t SetDraftHorizontalAlignment(int32_t value);
    virtual uint32_t SetNonDraftHorizontalAlignment(int32_t value);
    virtual uint32_t SetDraftVerticalAlignment(int32_t value);
    virtual uint32_t SetNonDraftVerticalAlignment(int32_t value);
    virtual uint32_t SetSlot1DraftBidiAlignment(int32_t value);
    virtual uint32_t SetSlot2DraftBidiAlignment(int32_t value);
    virtual uint32_t SetSlot1NonDraftBidiAlignment(int32_t value);
    virtual uint32_t SetSlot2NonDraftBidiAlignment(int32_t value);
    virtual uint32_t SetSlot1SkewValue(int32_t value);
    virtual uint32_t SetSlot2SkewValue(int32_t value);
    virtual uint32_t SetSlot1SkewPattern(int32_t value);
    virtual uint32_t SetSlot2SkewPattern(int32_t value);
    virtual uint32_t SetLeftMargin(int32_t value);
    virtual uint32_t SetTopMargin(int32_t value);
    virtual uint32_t SetMonoPlaneByteWidth(uint16_t value);
    virtual uint32_t SetPhotoPlaneByteWidth(uint16_t value);
    virtual uint32_t SetColorPlaneByteWidth(uint16_t value);
    virtual uint32_t SetCurrentPage(uint16_t value);
    virtual uint32_t SetPageTotal(uint16_t value);

    virtual uint32_t SetUseDotColorTable(uint32_t useDotColors);
    // Which planes have a dot at pixel x of image line y (0 = top line), as
    // text ("C--K"); the text buffer holds at least 16 bytes (32 for the two
    // 18-plane ink sets). The per-ink-set forms read the bitmap as that ink set.
    virtual uint32_t GetDIBPointColor(long x, long y, char* text, uint16_t textSize);
#define IMAGEFILE_INKSET_DECLARATIONS(Name)                                                   \
    virtual uint32_t Get##Name##DIBPointColor(long x, long y, char* text, uint16_t textSize); \
    virtual uint32_t Setup##Name##DIBInfo();                                                  \
    virtual uint32_t Translate##Name##ImageData(const tagRasLineHeader* header,               \
                                                const unsigned char* data, uint32_t length);
    IMAGEFILE_INKSET_DECLARATIONS(K)
    IMAGEFILE_INKSET_DECLARATIONS(CMY)
    IMAGEFILE_INKSET_DECLARATIONS(CMYK)
    IMAGEFILE_INKSET_DECLARATIONS(CCMMYY)
    IMAGEFILE_INKSET_DECLARATIONS(CCMMYYK)
    IMAGEFILE_INKSET_DECLARATIONS(CMYcmK)
    IMAGEFILE_INKSET_DECLARATIONS(CcMmYy)
    IMAGEFILE_INKSET_DECLARATIONS(CcMmYyK)
    IMAGEFILE_INKSET_DECLARATIONS(CCccMMmmYYyy)
    IMAGEFILE_INKSET_DECLARATIONS(CCccMMmmYYyyK)
    IMAGEFILE_INKSET_DECLARATIONS(CCMMYYcmK)
    IMAGEFILE_INKSET_DECLARATIONS(CcMmYycmK)
    IMAGEFILE_INKSET_DECLARATIONS(CCccMMmmYYyyccmmKK)
    IMAGEFILE_INKSET_DECLARATIONS(CcMmYyccmmKK)
#undef IMAGEFILE_INKSET_DECLARATIONS
    virtual uint32_t GetFileTypeDescription(char* buffer, uint16_t size);
    virtual uint32_t GetDataStartPoint(MIRVTOOLS::tagPOINT& point);
    virtual uint32_t GetUseDotColorTable();
    virtual uint32_t RemoveImageFromMemory();
    virtual uint32_t ReadImageFromFileToMemory();
    virtual uint32_t ReadRASLineInfo();
    // Records the code (and counts it) and tells the listener; returns 0 so
    // that failing steps can `return SetLastError(...)`.
    virtual uint32_t SetLastError(uint32_t code, const char* format = nullptr, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    virtual uint32_t OpenImageFile();
    virtual uint32_t CloseImageFile();
    virtual uint32_t SetupImageHeader();
    virtual uint32_t AllocateRASHeader();
    virtual uint32_t ReadImageHeader();
    virtual uint32_t SetupDIBInfo();
    virtual uint32_t AllocateBITMAPINFO();
    virtual uint32_t BuildColorTable();
    virtual uint32_t SetupDIBBits();
    virtual uint32_t AllocateDIBBits();
    virtual uint32_t ReadImageData();
    virtual uint32_t SaveImageHeader(char* file);
    virtual uint32_t SaveImageData(char* file);
    virtual uint32_t FreeRASHeader();
    virtual uint32_t FreeBITMAPINFO();
    virtual uint32_t FreeDIBBits();
    virtual uint32_t FreeRASLineInfo();

    // Streaming.
    uint32_t PrepareForParsing();
    uint32_t GetNextRasterLine(tagRasLineInfo* record);
    static uint32_t FreeImageFileAllocatedRASLineInfo(tagRasLineInfo* record, uint32_t keep);

    // Comparison and merging (bench tools).
    uint32_t CompareImage(ImageFile* other, XAVO::PROPERTIES* report);
    void MergeImage(ImageFile* other, const char* pathname);
    void Merge2BitImage(ImageFile* other, const char* pathname);

    tagDifferenceReport* GetDifferenceReport() { return &m_DifferenceReport; }
    uint32_t PullIn() { return 1; }

    static uint32_t EuclidsAlgorithm(const uint32_t* values, uint32_t count);

    // Little-endian field transfer; 1 when every byte moved.
    static uint32_t ReadByteType(char* file, uint8_t* value);
    static uint32_t ReadByte2Type(char* file, uint16_t* value);
    static uint32_t ReadByte4Type(char* file, uint32_t* value);
    static uint32_t ReadSbyteType(char* file, int8_t* value);
    static uint32_t ReadSbyte2Type(char* file, int16_t* value);
    static uint32_t ReadSbyte4Type(char* file, int32_t* value);
    static uint32_t WriteByteType(char* file, const uint8_t* value);
    static uint32_t WriteByte2Type(char* file, const uint16_t* value);
    static uint32_t WriteByte4Type(char* file, const uint32_t* value);
    static uint32_t WriteSbyteType(char* file, const int8_t* value);
    static uint32_t WriteSbyte2Type(char* file, const int16_t* value);
    static uint32_t WriteSbyte4Type(char* file, const int32_t* value);

    // Ink-set name of a defined FileType, null otherwise.
    static const char* FileTypeName(uint16_t fileType);
    // Plane counts (colour, mono, photo) the writer requires; 0 for an
    // undefined FileType.
    static uint32_t FileTypePlanes(uint16_t fileType, uint16_t* color, uint16_t* mono,
                                   uint16_t* photo);

private:
    // Rendering helpers (ImageFileRender.cpp).
    uint32_t TranslateLine(const tagRasLineHeader* header, const unsigned char* data,
                           uint32_t length);
    uint32_t TranslateK(const tagRasLineHeader* header, const unsigned char* data,
                        uint32_t length);
    uint32_t TranslatePlanes(uint16_t fileType, const tagRasLineHeader* header,
                             const unsigned char* data, uint32_t length);
    uint32_t PointColor(uint16_t fileType, long x, long y, char* text, uint16_t textSize);
    uint32_t FillBitmapHeader(uint16_t fileType);
    uint32_t SpaceOneToTwo(const unsigned char* input, uint32_t count, unsigned char* output,
                           uint32_t outputRoom);
    uint32_t InterpolateCheck(const unsigned char* input, uint32_t inputLength,
                              unsigned char* output, uint32_t outputLength, uint32_t narrow,
                              uint32_t wide, int* done);

    // Reading loop shared by ReadRASLineInfo (render false) and ReadImageData.
    uint32_t ReadRecords(bool render);
    uint32_t WidenRecord(unsigned char* input, uint32_t inputLength, unsigned char* output,
                         uint32_t outputLength);
    uint32_t RecordPlaneBytes() const;
    uint32_t PlaneTotal() const;

    template <class T>
    uint32_t SetHeaderField(T tagRasHeader::*field, T value, bool (*accept)(T), uint32_t error);
    template <class T>
    T GetHeaderField(T tagRasHeader::*field);

    // Listener calls: an exception from the listener is recorded as error 2.
    void NotifyLoadStarted();
    void NotifyLoadCompleted(uint32_t result);
    void NotifyLoadProgressRange(uint32_t low, uint32_t high);
    void NotifyLoadProgress(uint32_t line);
    void NotifySaveStarted();
    void NotifySaveCompleted(uint32_t result);
    void NotifySaveProgressRange(uint32_t low, uint32_t high);
    void NotifySaveProgress(uint32_t line);

    uint32_t m_b4LastError;
    uint32_t m_b4ErrorCount;
    char* m_pFile;
    uint32_t m_fImageLoaded;
    tagRasHeader* m_pHeader;
    unsigned char* m_pbDIBBits;
    uint32_t m_b4BitmapSize;
    unsigned char* m_pbBITMAPINFO;
    char* m_pchPathname;
    uint32_t m_b4LineCounter;
    uint32_t m_b4RowBytes;
    uint32_t m_b4ColorWidth;
    uint32_t m_b4PhotoWidth;
    uint32_t m_b4MonoWidth;
    uint32_t m_b4WidthRatio;
    uint32_t m_b4WidestPlane;
    uint32_t m_b4DIBAllocationSize;
    tagRasLineInfo* m_pFirstLine;
    tagRasLineInfo* m_pLastLine;
    uint32_t m_fUseDotColorTable;
    uint32_t m_b4DataStartX;
    uint32_t m_b4DataStartY;
    uint32_t m_fDataStartKnown;
    ImageFileListener* m_pListener;
    tagImageFileOptions m_Options;
    _tag_ImageFileDotCountTotals m_DotCounts;
    tagDifferenceReport m_DifferenceReport;
    bool m_fInErrorNotify;
};

static_assert(sizeof(ImageFile::tagRasHeader) == 1024, "the in-memory header is 1024 bytes");
static_assert(offsetof(ImageFile::tagRasHeader, DraftHorizontalAlignment) == 16, "header layout");
static_assert(offsetof(ImageFile::tagRasHeader, MonoPlaneByteWidth) == 72, "header layout");
static_assert(offsetof(ImageFile::tagRasHeader, Reserved) == 86, "header layout");
static_assert(sizeof(ImageFile::tagRasLineHeader) == 6, "line header is six bytes");

#endif  // VEXA_IMAGEFILE_H
