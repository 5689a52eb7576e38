/*
 * XAVO::ETestPage: a source element that generates one diagnostic page for
 * the printer-command end of the pipeline each time it is run: QStartDoc,
 * QStartPage, QSwathSize, hand-built QSwath objects drawn from the
 * cartridge's nozzle maps, QEndPage and QEndDoc, pushed out of its one source
 * pad. "TestPageType" chooses the page, "NozzleMapTable" (and
 * "NozzleMapTableTwo" for pages of both heads) the nozzle numbering.
 *
 * The tables the element works from (page types, nozzle maps, media sizes,
 * paper feed geometry, swath widths) are data in ETestPageTables.cpp, one row
 * per case in the order the system gives them.
 */
#ifndef ETESTPAGE_H
#define ETESTPAGE_H

#include <stdint.h>

#include "XAVO.h"

class QSwath;

namespace XAVO {

class ETestPage : public EObject {
public:
    enum tagTestPageType {
        ETP_TYPE_NONE = 0,
        ETP_TYPE_PRINT_AREA = 1,
        ETP_TYPE_CMY_64 = 2,
        ETP_TYPE_CMY_128 = 3,
        ETP_TYPE_CMY_256 = 4,
        ETP_TYPE_CMY_31_33 = 5,
        ETP_TYPE_CMY_15_17 = 6,
        ETP_TYPE_MONO_80 = 7,
        ETP_TYPE_MONO_160 = 8,
        ETP_TYPE_MONO_320 = 9,
        ETP_TYPE_MONO_640 = 10,
        ETP_TYPE_K_NOZZLE_TEST = 11,
        ETP_TYPE_CMY_NOZZLE_TEST = 12,
        ETP_TYPE_C_STITCH = 13,
        ETP_TYPE_M_STITCH = 14,
        ETP_TYPE_BOT_16 = 15,
        ETP_TYPE_1_ON_3_OFF = 16,
        ETP_TYPE_PAPER_FEED = 17,
        ETP_TYPE_MONO_SWATHS = 18,
        ETP_TYPE_CMY_SWATHS = 19,
        ETP_TYPE_DUAL_SWATHS = 20,
        ETP_TYPE_MONO_64 = 21,
        ETP_TYPE_MONO_128 = 22,
        ETP_TYPE_MONO_256 = 23,
        ETP_TYPE_MONO_31_33 = 24,
        ETP_TYPE_MONO_15_17 = 25,
        ETP_TYPE_CARRIER = 26,
        ETP_TYPE_POWER = 27,
        ETP_TYPE_CMYPOWER = 28
    };

    enum tagNozzleMapKind {
        ETP_NOZZLEMAP_NONE = 0,
        ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP = 1,
        ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED = 2,
        ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR = 3,
        ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL = 4,
        ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT = 5,
        ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT = 6
    };

    enum tagMediaSize {
        ETP_MEDIA_NONE = 0,
        ETP_MEDIA_LETTER = 1,
        ETP_MEDIA_CARD = 2,
        ETP_MEDIA_ENV10 = 3,
        ETP_MEDIA_ENV9 = 4,
        ETP_MEDIA_ENV7 = 5,
        ETP_MEDIA_HAGAKI = 6,
        ETP_MEDIA_A4 = 7
    };

    /* Where nozzle n's bit lies in one fire-group column of swath data. */
    struct tagNozzleMapItem {
        uint16_t m_b2ByteIndex;
        uint8_t m_bBitMask;
    };

    /* ---- Tables (ETestPageTables.cpp) ---------------------------------- */

    struct TestPageTypeRow {
        tagTestPageType eType;
        const char* pchValue;       /* "TestPageType" value, matched without case */
        const char* pchEnumerator;  /* printed in debug mode (null: no line) */
    };
    static const TestPageTypeRow m_aTestPageTypes[28];

    struct NozzleMapRow {
        tagNozzleMapKind eKind;
        const char* pchValue;
        const char* pchEnumerator;
        uint16_t b2Nozzles;
    };
    static const NozzleMapRow m_aNozzleMaps[6];

    struct MediaRow {
        tagMediaSize eSize;
        const char* pchValue;
        int32_t sb4PrintableWidth;
        int32_t sb4PrintableHeight;
        int32_t sb4PhysicalWidth;
        int32_t sb4MediaType;
        int32_t sb4PaperCharacteristics;
    };
    static const MediaRow m_aMediaSizes[7];

    /* Paper feed geometry by media size; moves are products U x constant. */
    struct PaperFeedRow {
        tagMediaSize eSize;
        uint16_t b2Columns;
        uint16_t b2ShortLineStart;
        uint16_t b2LeftPrintPos;
        double dFirstMove;
        double dMoveB, dMoveC, dMoveD, dMoveE, dMoveF;
    };
    static const PaperFeedRow m_aPaperFeed[7];

    /* Nozzle numbers of the data bits of one column, bit 0 of byte 0 first
     * (each a permutation of 1..N), built from the constant tables. */
    static int BuildNozzleTable(tagNozzleMapKind kind, uint16_t* table, uint16_t size);

    /* Exact U x constant truncated toward zero (the constant taken as its
     * double value, the product not rounded). */
    static uint32_t MoveUnits(uint32_t units, double constant);

    /* ---- Element ------------------------------------------------------- */

    ETestPage();
    ~ETestPage() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;
    int Run() override;

    virtual int LoadNozzleTables();
    virtual int LoadNozzleTableVordakinMonoNozzleBitMap(tagNozzleMapItem*& map, uint16_t& count);
    virtual int LoadNozzleTableVordakinMonoNozzleBitMapSkewed(tagNozzleMapItem*& map, uint16_t& count);
    virtual int LoadNozzleTableVordakinColorNozzleBitMapDVTLTOR(tagNozzleMapItem*& map, uint16_t& count);
    virtual int LoadNozzleTableVordakinColorNozzleBitMapDVTRTOL(tagNozzleMapItem*& map, uint16_t& count);
    virtual int LoadNozzleTableVordakinColorNozzleBitMapDVT(tagNozzleMapItem*& map, uint16_t& count);
    virtual int LoadNozzleTableVordakinColorNozzleBitMapEVT(tagNozzleMapItem*& map, uint16_t& count);
    virtual int UnloadLoadNozzleTables();
    virtual int UnloadLoadNozzleTableOne();
    virtual int UnloadLoadNozzleTableTwo();
    virtual int ValidateNozzleTableProperty();
    virtual int ValidateMediaSizeProperty();
    virtual int CreatePrintAreaTestPage();
    virtual int CreatePaperFeedTestPage();
    virtual int CreateCMYIndexTestPage();
    virtual int CreateMonoAlternatingIndexTestPage();
    virtual int CreateCMYAlternatingIndexTestPage();
    virtual int CreateCMYSliceTestPage();
    virtual int CreateMonoIndexTestPage();
    virtual int CreateKNozzleTestTestPage();
    virtual int CreateCMYNozzleTestTestPage();
    virtual int CreateDualHeadSwathsTestPage();
    virtual int CreateStitchTestPage();
    virtual int CreateCarrierTestPage();
    virtual int CreatePowerTestPage();
    virtual int CreateCMYPowerTestPage();
    virtual int SendQStartDoc();
    virtual int SendQStartPage();
    virtual int SendQSwathSize(unsigned long bytes);
    /* Takes an image file's raster line; does nothing (1). */
    virtual int SendQCMYKBinaryRaster(void* rasterLineInfo);
    virtual int SendQEndPage();
    virtual int SendQEndDoc();
    virtual int TurnOnFiregroupNozzleFromMapOne(unsigned char* column, unsigned short nozzle);
    virtual int TurnOnFiregroupNozzleFromMapTwo(unsigned char* column, unsigned short nozzle);
    virtual int TestFireMonoNozzles(QSwath* swath, unsigned short advance, unsigned char checkPasses,
                                    unsigned long* totalMove, unsigned char count);
    virtual int TestFireCMYNozzles(QSwath* swath, unsigned short advance, unsigned char checkPasses,
                                   unsigned long cyan, unsigned long magenta, unsigned long yellow,
                                   unsigned long* totalMove, unsigned short count, unsigned long together);
    virtual int AdjustForFirmwareFormFeedFudgeFactor(QSwath* swath);

    int32_t m_fDebug;
    tagTestPageType m_eTestPageType;
    tagNozzleMapItem* m_pNozzleMapOne;
    tagNozzleMapItem* m_pNozzleMapTwo;
    uint16_t m_b2NozzleCountOne;
    uint16_t m_b2NozzleCountTwo;
    tagNozzleMapKind m_eNozzleMapKindOne;
    tagNozzleMapKind m_eNozzleMapKindTwo;
    int32_t m_fSideBySideNozzles;
    int32_t m_fEdgeToEdge;
    int32_t m_fTestFireNozzles;
    uint16_t m_b2Iterations;
    uint16_t m_b2PrinterVerticalMoveUnits;
    uint16_t m_b2MonoHeadHeight;
    uint16_t m_b2CMYHeadHeight;
    uint16_t m_b2FormFeedFudgeFactor;
    tagMediaSize m_eMediaSize;

    /* Console line in debug mode (a line end is added when missing). */
    void Trace(const char* format, ...) XAVO_PRINTF(2, 3);

private:
    int LoadNozzleTable(tagNozzleMapKind kind, tagNozzleMapItem*& map, uint16_t& count);
    int ReadFlag(const char* key, int32_t* flag, int required);
    int ReadNumber(const char* key, uint16_t* value, int required, int* present);
};

}  // namespace XAVO

#endif
