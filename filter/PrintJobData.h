// The job's printing settings: the CUPS page header, the job options and the
// PPD defaults turned into settings stored in the printer dictionary (keys
// 92 to 113), and the engine destination's questions answered from the
// dictionary, where the status engine and the protocol also leave what they
// learnt of the printer.
//
// Several page header fields carry driver settings, not their CUPS meaning:
//   OutputType       print quality 1..5
//   cupsCompression  paper characteristic (modulo 100), borderless (> 100),
//                    banner (== 2)
//   cupsRowCount     greyscale (== 1)
//   cupsRowFeed      duplex kind 1..3
//   cupsRowStep      mirror (1 no, 2 yes)
#ifndef VEXA_PRINTJOBDATA_H
#define VEXA_PRINTJOBDATA_H

#include "IPrinterDictionary.h"

#include <cups/ppd.h>
#include <cups/raster.h>

#include <cstdint>

class CUPSOptionsArg;

class PrintJobData {
public:
    // Dictionary keys of the job settings.
    enum JobKey {
        KEY_MEDIA_TYPE = 92,
        KEY_HORIZ_RESOLUTION = 93,
        KEY_VERT_RESOLUTION = 94,
        KEY_PRINT_QUALITY = 95,
        KEY_SHARPENING = 96,
        KEY_DRY_TIME = 97,
        KEY_PAPER_CHARACTERISTIC = 98,
        KEY_DRAFT = 99,
        KEY_GRAYSCALE = 100,
        KEY_DUPLEX = 101,
        KEY_MIRROR = 102,
        KEY_BORDERLESS = 103,
        KEY_USE_BOTH_TRAYS = 104,
        KEY_MAX_RESOLUTION = 105,
        KEY_PRINTABLE_WIDTH = 107,
        KEY_PRINTABLE_HEIGHT = 108,
        KEY_PHYSICAL_WIDTH = 109,
        KEY_LEFT_MARGIN = 110,
        KEY_TOP_MARGIN = 111,
        KEY_PAPER_NAME = 112,
        KEY_PAPER_NAME_LENGTH = 113
    };
    // Keys the printer's side writes and the job data reads.
    enum PrinterKey {
        KEY_COCO_DATA_1 = 11,
        KEY_COCO_SIZE_1 = 12,
        KEY_SLOT2_CARTRIDGE_ID = 15,
        KEY_COCO_DATA_2 = 21,
        KEY_COCO_SIZE_2 = 22,
        KEY_DETECTED_MEDIA = 71,
        KEY_DUPLEX_UNIT = 73,
        KEY_PAPER_TRAY = 77,
        KEY_FAMILY_ID = 91
    };
    // Duplex kinds.
    enum { DUPLEX_NONE = 1, DUPLEX_LONG_EDGE = 2, DUPLEX_SHORT_EDGE = 3 };

    // The page information, established once per job, in points.
    struct PageInfo {
        char name[64];
        float left, top, right, bottom, width, length;
    };

    PrintJobData();
    ~PrintJobData();
    PrintJobData(const PrintJobData&) = delete;
    PrintJobData& operator=(const PrintJobData&) = delete;

    // Stores the four sources; the options string is parsed anew.
    void SetDataSources(cups_page_header2_t* header, ppd_file_t* ppd, const char* options,
                        IPrinterDictionary* dictionary);
    // Sets the sources, then the job settings; nothing without a dictionary
    // and a header.
    void InitializeJobData(cups_page_header2_t* header, ppd_file_t* ppd, const char* options,
                           IPrinterDictionary* dictionary);
    // Page information and the page size name (keys 112, 113).
    void PrePrint();
    // The job settings, keys 92 to 105.
    void InitializeJobData();
    // The page settings, keys 107 to 111.
    void InitializePageData(cups_page_header2_t* header, int pageNumber);

    uint32_t GetMediaType();
    uint32_t GetPrintQuality();
    uint32_t GetPageIntent();
    uint32_t GetHalftoneAlgorithm();
    uint32_t GetColorPreference();
    uint32_t GetPaperCharacteristic();
    uint32_t GetImageSharpeningLevel();
    uint32_t GetDuplexDryTimeDelay();
    uint32_t GetHorizResolution();
    uint32_t GetVertResolution();
    uint32_t GetPrintableWidth();
    uint32_t GetPrintableHeight();
    uint32_t GetPhysicalWidth();
    int32_t GetLeftMargin();
    int32_t GetTopMargin();
    bool IsGrayScale();
    bool IsDuplex();
    bool IsMirror();
    bool IsBorderless();
    bool IsUseBothTrays();
    bool IsPrintMaxResolution();
    uint32_t GetPrinterFamilyId();
    uint32_t GetActivePaperTray();
    uint32_t GetDuplexType();
    bool IsDuplexLongEdge();
    bool IsDuplexShortEdge();
    uint32_t GetCartridgeType(int location);
    uint32_t GetCocoDataSize(int printhead);
    uint32_t GetCocoData(int printhead, unsigned char* buffer);
    uint32_t GetAlignmentData(int field);
    bool IsBanner() const;
    uint32_t GetBytesPerLine() const;
    int GetDuplexKind() const { return m_duplexKind; }

    cups_page_header2_t* GetCUPSHeader() const { return m_header; }
    IPrinterDictionary* GetPrinterDictionary() const { return m_dictionary; }
    int GetPageNumber() const { return m_pageNumber; }
    const PageInfo& GetPageInfo() const { return m_pageInfo; }

    void ResolveValidationError(int status);
    void setCartridgeType();

    // Truncates toward zero and adds 1 when the fraction is at least 0.5,
    // so negative values are truncated.
    static long Round(float value);

private:
    bool readUInt(int key, uint32_t* value);
    bool readLong(int key, long* value);
    uint32_t readUIntOr(int key, uint32_t fallback);
    void writeUInt(int key, uint32_t value);
    void writeLong(int key, long value);

    const char* option(const char* name) const;
    const char* ppdDefault(const char* name);

    void setPrintQuality();
    void setMediaType();
    void setSharpening();
    void setDuplex();
    void setDryTime();
    void setMirror();
    void getPageInfo();
    void setPaperSize();

    IPrinterDictionary* m_dictionary;
    CUPSOptionsArg* m_options;
    ppd_file_t* m_ppd;
    bool m_ownsPpd;
    cups_page_header2_t* m_header;
    char m_paperSizeName[64];
    int m_pageNumber;
    int m_duplexKind;
    PageInfo m_pageInfo;
};

#endif
