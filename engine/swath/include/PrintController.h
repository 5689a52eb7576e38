// PrintController.h - the core of swath building.
//
// The swath builder element hands it each binary raster line. It splits the
// line into colour layers, stores them in one ColorLayerQueue per printhead
// queue, decides line by line whether the paper moves or a printhead prints,
// builds each swath through the head's nozzle map, shingle masks and rotator,
// fills the swath header and hands finished swaths to SendSwath. Swaths leave
// one late: each header carries the next swath's head, direction, positions
// and move, so one built swath is held until the next one is built and the
// last one is sent at page end. Everything about the print mode is asked of
// PrintModeInfo; nozzle geometry of the Printhead objects.
#ifndef VEXA_SWATH_PRINTCONTROLLER_H
#define VEXA_SWATH_PRINTCONTROLLER_H

#include <stdint.h>

#include "ColorLayer.h"
#include "DOZTypes.h"
#include "PrintModeInfo.h"
#include "SwathInfo.h"

namespace XAVO {
class PROPERTIES;
}
class Movement;
class Printhead;
class SendSwath;
class ShingleManager;

class PrintController {
public:
    // Page information, filled by the swath builder element for every page.
    struct tagPrinterCntlPageInfo {
        tagPrinterFamily ePrinterFamily;
        tagPrinterSubFamily ePrinterSubFamily;
        uint32_t fDualHeadPrinting;
        uint32_t fEdgeToEdge;
        uint32_t b4PageLines;
        uint32_t b4Slot1Width;          // pixels
        uint32_t b4Slot2Width;
        uint8_t bSlot1SkewPattern;
        uint8_t bSlot2SkewPattern;
        uint16_t b2Slot1Skew;
        uint16_t b2Slot2Skew;
        uint16_t b2NonDraftVerticalAlignment;
        uint16_t b2DraftVerticalAlignment;
        uint32_t fFadeKEdgeToEdge;
        tagDOZCompressionType eCompression;
        uint16_t ab2Slot1Bidi[3];       // cyan, magenta, yellow
        uint16_t ab2Slot2Bidi[3];
        uint16_t ab2Slot1FarBidi[3];
        uint16_t ab2Slot2FarBidi[3];
        uint16_t b2LeftOverspray;
        uint16_t b2RightOverspray;
        uint8_t bAlternateShingleMode;
        uint16_t b2TopOverspray;
        uint16_t b2BottomOverspray;
        unsigned char* pbPageData;
        uint32_t b4PageDataLength;
        int32_t ePaperCharacteristics;
        int32_t ePaperTray;
        tagDOZMediaType eMediaType;
        int32_t ePrintQuality;
        uint32_t fQuickPick;
        uint32_t fUseBothTrays;
        uint16_t b2DraftHorizontalAlignment;
        uint16_t b2NonDraftHorizontalAlignment;
        uint16_t b2HorizontalInputResolution;
        uint16_t b2Slot1DraftBidi;
        uint16_t b2Slot2DraftBidi;
        uint16_t b2VerticalInputResolution;
        uint32_t b4MaximumDualHeadMemory;
        uint8_t bCommandType;
        uint16_t b2Slot1VerticalBidi;
        uint16_t b2Slot2VerticalBidi;
        uint16_t b2PhysicalWidth;
        uint16_t b2E2EStartPosOffsetAdjust;
        int32_t sb4LeftMarginAdjust;
        int32_t sb4TopMarginAdjust;
        int32_t sb4TopFormAdjust;
        uint16_t b2FrontDistAfterInd;
        uint16_t b2FrontDistRev;
        uint16_t b2RearDistAfterInd;
        uint16_t b2RearDistRev;
        uint16_t b2TopForm;
        uint32_t b4HeadToHeadOffsetKcm;
        uint32_t b4HeadToHeadOffsetK;
        uint16_t ab2ColorPrintheadHeight[2];
    };

    enum { MAX_QUEUES = 24, HEAD_QUEUES = 13, CLONE_BLOCK = 4800, CLONE_BLOCKS = 32 };

    PrintController();
    ~PrintController();
    PrintController(const PrintController&) = delete;
    PrintController& operator=(const PrintController&) = delete;

    int StartDocument(SendSwath* sender, PrintModeInfo* printMode, Movement* movement);
    // 1 ok, 0 when a buffer or the shingle manager could not be made, or the
    // print mode's geometry does not fit the buffers (GetLastError names it).
    int StartPage(tagPrinterCntlPageInfo* page, tagBinaryDescriptorInfo* descriptor);
    // Stores one line (data null: an empty line) and prints what is due.
    int OutputRaster(unsigned char* data, unsigned long line, unsigned long firstByte, unsigned long endByte,
                     unsigned long* slotByteWidths, unsigned long bytesPerRaster);
    int SkipWhiteSpace(unsigned long lines);
    int EndPage(unsigned char abort);
    int EndDocument(unsigned char abort);
    void GetDotCountsForThePage(unsigned long* counts);

    // The page's dots that no swath carries: those of colour layers that left
    // their ring slot (overwritten by a later line's layer, dequeued, flushed
    // or finished at the page end) with a pass never printed, less what the
    // passes they printed sent. Per ink, read after EndPage; 0 on a page
    // whose layers all printed every pass.
    enum Ink { INK_CYAN, INK_MAGENTA, INK_YELLOW, INK_BLACK, INK_LIGHT_CYAN, INK_LIGHT_MAGENTA, INK_PHOTO_BLACK, INKS };
    void GetUnsentDotsForThePage(uint64_t* counts) const;
    // "cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta", "photo-black".
    static const char* InkName(int ink);
    unsigned long GetSwathByteSize() const { return m_b4SwathByteSize; }
    unsigned long* GetInkUsage();
    void SetDebugProperties(XAVO::PROPERTIES* properties) { m_pDebugProperties = properties; }
    // A text naming why the last StartPage failed (empty when none).
    const char* GetLastError() const { return m_acLastError; }

    // Swath construction.
    void BuildSwath(Printhead* head, ColorLayerQueue** headQueues, unsigned long* dotCounts);
    void ArrangeDotCounts(tagDOZCartridgeLocationType slot, tagDOZCartridgeType type, unsigned long* dotCounts);
    void BuildSwathHeader(Printhead* head, unsigned char segment, unsigned long* dotCounts);
    void MarkCyanAtSwathBottom(unsigned char fireGroupByteSize);
    void PrintLastSwath();

    static unsigned long EuclidsAlgorithm(unsigned long a, unsigned long b);

private:
    void ClearPageState();
    int Fail(const char* text);
    void StoreRaster(unsigned char* data, unsigned long line, unsigned long firstByte, unsigned long endByte,
                     unsigned long* slotByteWidths, unsigned long bytesPerRaster);
    unsigned long SplitMonoRasterData(unsigned char* start, unsigned char* end, unsigned pieces);
    void Print();
    unsigned long SkipEmptyRasters();
    int HeadCantWait(Printhead* head, ColorLayerQueue** queues, unsigned queueCount, unsigned long current);
    void FadeKForEdgeToEdge(unsigned char* data, unsigned long firstByte, unsigned long endByte,
                            unsigned long* slotByteWidths, unsigned long line);
    void ConvertKToCMY(long first, long count);
    void ReassignShingler(tagDOZCartridgeLocationType slot, long count, long first);
    void ResetPrinter(unsigned long line);
    void FinishPrintingCurrentData();
    int ContainsData() const;
    void CloseShingleGroup();
    unsigned long GetMinimumLargeWhiteSpaceSkip();
    unsigned HeadQueues(unsigned headIndex, ColorLayerQueue** out);
    unsigned long NozzleLineStep(tagDOZCartridgeLocationType slot) const;
    void FeedEmptyLine(unsigned long line);
    void ReleaseBuffers();
    int QueueInk(unsigned queue) const;
    void CollectUnsentDots();

    XAVO::PROPERTIES* m_pDebugProperties;
    ColorLayerDataHeap m_CloneHeap;
    unsigned char* m_pbSplitScratch;
    unsigned long m_b4SplitScratchSize;
    unsigned long m_ab4PageDropCounts[12];
    uint64_t m_ab8PageUnsentDots[INKS];     // per ink, the page's dots never sent
    uint8_t m_bNumQueues;
    uint32_t m_fEmptySwath;
    ColorLayerQueue* m_apQueues[MAX_QUEUES];
    uint8_t m_abQueueHead[MAX_QUEUES];      // printhead (0/1) of each queue
    uint16_t m_ab2Left[3];
    uint16_t m_ab2Right[3];
    uint16_t m_b2LowestLeft;
    uint16_t m_b2HighestRight;
    unsigned char* m_apbSwathBuffer[2];
    unsigned long m_b4SwathBufferSize;      // bytes allocated per buffer
    tagPrinterCmdSwathInfo m_aSwathInfo[2];
    uint8_t m_abReadsPerPass[MAX_QUEUES];
    unsigned char* m_pbBlankRow;
    unsigned long m_b4BlankRowSize;
    unsigned char* m_pbRowScratch;           // eight rows handed to the rotator
    unsigned long m_b4RowBytes;
    uint32_t m_b4AccumulatedMove;
    long m_sb4NextTrigger;
    long m_sb4NextMove;
    long m_sb4PrintedLine;
    long m_sb4LastStoredLine;
    uint32_t m_fWaitPermission;
    uint32_t m_fFirstSwath;
    uint32_t m_fFinishing;
    uint8_t m_bSwathCount;
    uint8_t m_bCurrentRecord;
    uint8_t m_bPreviousRecord;
    ShingleManager* m_pShingleManager;
    unsigned long m_ab4SlotDataPresent[2];
    uint32_t m_fFadeK;
    SendSwath* m_pSendSwath;
    PrintModeInfo* m_pPrintMode;
    uint16_t m_ab2OffsetCounter[2];
    uint8_t m_abOffsetToggle[2];
    uint16_t m_ab2SwathCounter[2];           // shingle counter of each slot
    PrintModeInfo::JobInfo m_aJobInfo[2];
    Printhead* m_apHeads[2];
    unsigned long m_ab4HeadAlignFlag[2];
    PrintModeInfo::PrinterInfo m_PrinterInfo;
    uint32_t m_fDualHead;
    uint32_t m_fEdgeToEdge;
    uint16_t m_b2LeftOverspray;
    uint16_t m_b2RightOverspray;
    unsigned long m_ab4SlotLineFactor[2];
    unsigned long m_b4SmallerLineFactor;
    long m_sb4Underfeed;
    uint32_t m_fJumpZone;
    uint16_t m_b2ShingleGroup;
    uint16_t m_b2GroupLines;
    unsigned long m_b4GroupDotSum;
    uint16_t m_b2MaskSets;
    unsigned long m_b4WidthThreshold;
    unsigned long m_b4EarlyDistance;
    long m_sb4FirstDataLine;
    uint32_t m_fArmed;
    uint8_t m_abSkewPattern[2];
    tagBinaryDescriptorInfo m_Descriptor;
    uint32_t m_fHaveDescriptor;
    int32_t m_ePrintQuality;
    tagDOZMediaType m_eMediaType;
    tagDOZCompressionType m_eCompression;
    unsigned long m_b4SwathByteSize;
    unsigned long m_b4Scale;                 // output lines per input line
    unsigned long m_b4QueueLineBytes[2];     // bytes of one plane of a stored line per slot (width / divisor, rounded up)
    uint32_t m_fPageReady;                   // StartPage succeeded
    unsigned long m_ab4SlotWidthBytes[2];    // bytes of one input line per slot (page)
    uint32_t m_fUseOffsetModes;              // "UseOffsetModes" of section "ESwathBuilder"
    uint32_t m_fPrintCyanMarker;             // "PrintCyanMarker" of section "ESwathBuilder"
    ColorLayer m_aRowClones[8][2];
    ColorLayer m_PartnerClone;
    char m_acLastError[128];
};

#endif  // VEXA_SWATH_PRINTCONTROLLER_H
