// TolvanePrinterCommand.h - the printer-command writer of the printer family.
//
// Turns the command generator's page events, swaths and raster rows into the
// printer's command stream (ESC '*' swath-mode and ESC '#' raster-mode
// commands), queues swaths in two slots so that a swath can be paired with
// the next one on the other printhead, compresses swath segments and raster
// rows, and moves the paper. Each command leaves through SendCommand.
#ifndef VEXA_TOLVANEPRINTERCOMMAND_H
#define VEXA_TOLVANEPRINTERCOMMAND_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "CRDRECompress.h"
#include "PrinterCommand.h"

class TolvanePrinterCommand : public PrinterCommand {
public:
    TolvanePrinterCommand();
    ~TolvanePrinterCommand() override;

    uint32_t EndPage(uint32_t abortFlag) override;
    uint32_t EndDocument(uint32_t abortFlag) override;
    uint32_t StartPage(tagPrinterCmdPageInfo* page) override;
    uint32_t StartDocument(SendCommand* sender) override;
    uint32_t PrintSwath(tagPrinterCmdSwathInfo* swath) override;
    void SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset,
                             uint32_t xEndOffset, uint32_t pixelsPerRaster,
                             uint32_t bytesPerRaster, unsigned char* data) override;
    void SetDebugProperties(XAVO::PROPERTIES* properties) override { m_pProperties = properties; }

    // ---- Compressions of swath segments ---------------------------------
    // Density code (0-15) of a fired-dot percentage (above 100 counts as 100).
    static uint8_t DensityCode(uint32_t percent);
    // Type 3 (all families but 4): 20-byte groups as a 3-byte mask and the
    // non-zero bytes, padded to 4 bytes with filler groups. `units` grows by
    // 1. 0 when the output would exceed `capacity` (the caller sends raw).
    static uint32_t CompressGroupMask(const uint8_t* data, uint16_t& units, uint32_t unitSize,
                                      uint8_t* out, uint32_t capacity, bool forward);
    // Type 3, family-4 variant: per unit floor(unitSize / 20) groups (bit 23
    // set in every mask of a black, 80-byte unit); bit 22 of the last mask
    // flags zero padding to 4 bytes.
    static uint32_t CompressGroupMaskFamily4(const uint8_t* data, uint32_t length,
                                             uint8_t unitSize, uint8_t* out, uint32_t capacity,
                                             bool forward);
    // Type 2: blocks of 30 words, zero or repeat suppression; 0 when it does
    // not pay (the segment goes raw).
    static uint32_t CompressBlockMask(const uint8_t* data, uint32_t length, uint8_t* out,
                                      uint32_t capacity, bool forward);

    // Derived page values, for tests.
    uint32_t GetPassFactor() const { return m_b4PassFactor; }
    int32_t GetLeftStartPosition() const { return m_sb4LeftStartPosition; }
    int32_t GetLeftStartOffset() const { return m_sb4LeftStartOffset; }
    int32_t GetTopOfFormDistance() const { return m_sb4TopOfFormDistance; }

    enum { GROUP_BUFFER_SIZE = 600000, MAX_SEGMENTS = 15 };

    struct tagSEGMENTHEADER {
        uint32_t b4Offset;      // in the slot's segment store
        uint32_t b4SegmentId;
        uint32_t b4Length;
        uint8_t bCompression;   // 0 raw, 1 block mask, 2 group mask
        uint8_t bColour;
    };

    struct tagSWATH {
        uint32_t fFree = 1;
        tagPrinterCmdSwathInfo info{};
        uint16_t ab2Units[3] = {0, 0, 0};
        uint8_t abSegments[3] = {0, 0, 0};
        uint32_t b4SegmentCount = 0;
        tagSEGMENTHEADER aSegment[MAX_SEGMENTS]{};
        std::vector<uint8_t> store;  // the segments' bytes
    };

private:
    struct FamilyAdjust {
        int32_t bidi = 0, left = 0, hShift = 0, leftPosition = 0, topOfForm = 0, photo = 0;
        int32_t slot1Draft = 0, slot2Draft = 0, slot2Bidi = 0;
    };

    // Commands.
    void Send(const uint8_t* bytes, uint32_t length);
    void SendDistanceCommand(uint8_t code, int64_t distance);
    void SendAdvancePaper(uint32_t distance);
    void SendJobInformation();
    void SendPaperInformation();
    void SendPageInformation();
    void SendEndOfJob();
    // The facts of the swath printed after a queued one: the following
    // swath's own, or, when none is known yet (the page's last), the
    // swath's next-swath fields.
    struct NextSwath {
        tagPrintDirection eDirection;
        tagDOZCartridgeType eHead;
        tagDOZCartridgeLocationType eSlot;
        uint16_t b2Left;
        uint16_t b2Right;
        uint32_t b4Move;
    };
    static NextSwath NextOf(const tagPrinterCmdSwathInfo& swath, const tagPrinterCmdSwathInfo* following);
    void SendPrePosition(const tagSWATH& swath, const NextSwath& next);
    void SendSwathHeader(const tagSWATH& swath, const NextSwath& next);
    void SendRasterStartPage();
    void SendRasterEndPage(uint8_t flag);

    // Swath mode.
    void SetFamilyAdjustments();
    void EnqueueSwath(const tagPrinterCmdSwathInfo& swath);
    void FillSlot(tagSWATH& slot, const tagPrinterCmdSwathInfo& swath);
    // Adds the group of `units` units at byte `offset` of the swath's data.
    void AddGroup(tagSWATH& slot, int group, size_t offset, uint32_t units,
                  uint32_t unitSize, uint8_t colour);
    // Sends the queue; `following` is the swath that will print after it
    // (null at the page end).
    void SendSwathsToPrinter(const tagPrinterCmdSwathInfo* following = nullptr);
    void FormFeed(const tagSWATH& swath, int64_t move, const NextSwath& next);
    void AdjustForHorizontalOffset(tagPrinterCmdSwathInfo& swath);
    void AdjustForBidiAlign(tagPrinterCmdSwathInfo& swath);
    uint16_t AdjustSwathEndPosition(const tagPrinterCmdSwathInfo& swath);
    bool Pairs(const tagPrinterCmdSwathInfo& queued, const tagPrinterCmdSwathInfo& next) const;
    bool KeepsSheets() const;
    uint32_t ColourDivisor() const;
    const uint16_t* HeadOffsets(tagDOZCartridgeType head) const;
    Printhead* HeadOf(tagDOZCartridgeType head) const;
    bool SecondSideMove() const;

    // Raster mode.
    void ReleaseRasterBuffers();
    void StoreRow(uint32_t row, uint32_t xStart, uint32_t startOffset, uint32_t endOffset,
                  const uint8_t* data, uint32_t length);
    void FlushRows();
    uint32_t RowDotCount(const uint8_t* row, uint32_t length) const;

    SendCommand* m_pSender;
    XAVO::PROPERTIES* m_pProperties;
    tagPrinterCmdPageInfo m_Page;
    uint16_t m_aab2BankOffset[2][3];

    // Writer properties.
    uint32_t m_b4SendDataByRasters;
    uint32_t m_b4CompressRasters;
    uint32_t m_b4NumberRastersToBuffer;
    uint32_t m_b4NumOfPasses;

    // Derived page values.
    uint32_t m_b4PassFactor;
    int32_t m_sb4LeftStartPosition;
    int32_t m_sb4LeftStartOffset;
    int32_t m_sb4TopOfFormDistance;
    uint32_t m_b4HorizontalShift;
    uint8_t m_bSkewCode;
    uint8_t m_bSkewMarker;
    uint16_t m_b2ClampedSlot1Draft;
    uint16_t m_b2ClampedSlot2Draft;
    uint16_t m_b2ClampedNonDraftHorizontal;
    uint16_t m_ab2ClampedBidi[2][3];
    uint32_t m_ab4SwayThreshold[2][2];  // [slot][direction 0 / other]
    int64_t m_sb8SwayTotal;
    int64_t m_sb8SwayGiven;
    FamilyAdjust m_Adjust;

    // Flags.
    uint32_t m_fPaperToLoad;
    uint32_t m_fSecondSheet;
    uint32_t m_fSecondSide;
    uint32_t m_fFirstPageOfDocument;
    uint32_t m_b4SwathByteSize;

    // Swath queue.
    tagSWATH m_aSwath[2];
    std::vector<uint8_t> m_Compression;
    uint32_t m_b4PassBytes;
    uint32_t m_fPairSwaths;

    // Raster mode.
    CRDRECompress* m_pCompress;
    std::vector<uint8_t> m_Seed;
    std::vector<uint8_t> m_Rows;
    std::vector<uint32_t> m_RowDots;
    std::vector<uint8_t> m_Plane;
    std::vector<uint8_t> m_Output;
    uint32_t m_b4RowBytes;
    uint32_t m_b4BufferedRows;
    uint32_t m_b4FirstRow;
    uint32_t m_b4FirstColumn;
    uint32_t m_b4StartOffset;
    uint32_t m_b4EndOffset;
    uint32_t m_b4NextRow;
    uint32_t m_b4PixelsPerRow;
    uint32_t m_fRasterEndPagePending;
    uint32_t m_fRasterMode;
};

#endif  // VEXA_TOLVANEPRINTERCOMMAND_H
