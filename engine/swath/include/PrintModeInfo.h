// PrintModeInfo.h - the print-mode interface that swath building drives.
//
// The printer-family plug-in implements it (one setup routine per print mode,
// chosen by the page's binary CMYK descriptor); the swath builder element
// creates it by class name at document start, and the print controller asks
// it everything about the print mode: which head prints next, vertical
// moves, segments, skew, horizontal shifts and which queue feeds a nozzle.
#ifndef VEXA_SWATH_PRINTMODEINFO_H
#define VEXA_SWATH_PRINTMODEINFO_H

#include <stdint.h>

#include "DOZTypes.h"

namespace XAVO {
class PROPERTIES;
}
class Movement;
class Printhead;

// The page's binary descriptor record, read from the start-page message and
// passed by value to PrintModeInfo::SetMode. Absent values are 0.
struct tagBinaryDescriptorInfo {
    int32_t eCMYKBinaryDescriptor;
    int32_t eFileType;
    int32_t eSlot1Type;
    int32_t eSlot2Type;
    uint16_t b2Slot1NumberOfPlanes;
    uint16_t b2Slot2NumberOfPlanes;
    uint16_t b2Slot1NumPasses;
    uint16_t b2Slot2NumPasses;
    uint32_t b4Slot1VerticalRes;
    uint32_t b4Slot2VerticalRes;
    uint32_t b4Slot1HorizontalRes;
    uint32_t b4Slot2HorizontalRes;
    uint32_t b4Slot1VerticalInputRes;
    uint32_t b4Slot2VerticalInputRes;
    uint32_t b4Slot1HorizontalInputRes;
    uint32_t b4Slot2HorizontalInputRes;
};

class PrintModeInfo {
public:
    // One slot's job information (GetJobInfo fills one entry per slot).
    struct JobInfo {
        uint32_t b4OutputResolution;      // u: output lines ...
        uint32_t b4InputResolution;       // v: ... per input line is u / v
        uint32_t b4NozzleResolution;      // n: nozzle line step is u / n
        uint16_t b2HorizontalResolution;  // the slot's printing resolution
        uint32_t b4SwathWidthBytes;       // bytes of one input line of the slot
        uint16_t b2GuardBytes;            // guard bytes around each stored line
        uint16_t b2Divisor;               // planes per queue line
        uint16_t b2SwathNozzleByteSize;   // copied into the swath header
        uint16_t b2FadeResolution;        // sizes the edge-to-edge fade zones
    };
    // The printer information (GetPrinterInfo).
    struct PrinterInfo {
        uint32_t b4MovementUnits;         // movement units per inch
        uint32_t b4NumberOfPrintheads;
        uint32_t b4PixelGroupSize;        // mono split: 1, 2 or 4
        uint32_t b4SwathSizeMultiplier;   // swath buffer bytes per split-scratch byte
    };

    // The virtual operations in slot order: the plug-in is built against this
    // layout, so a new operation goes at the end.
    virtual ~PrintModeInfo();

    virtual void StartDocument(Movement* movement) = 0;
    virtual void GetJobInfo(JobInfo* perSlot) = 0;
    virtual void GetPrinterInfo(PrinterInfo* info) = 0;
    virtual void SetVerticalAdjust(unsigned short verticalAdjust) = 0;
    virtual void SetPrinterFamily(tagPrinterFamily family) = 0;
    virtual tagPrinterFamily GetPrinterFamily() = 0;
    virtual void SetPrinterSubFamily(tagPrinterSubFamily subFamily) = 0;
    virtual tagPrinterSubFamily GetPrinterSubFamily() = 0;
    virtual unsigned long CalculateSwathStart(Printhead* head, unsigned char colour) = 0;
    virtual unsigned char GetShingleMode(unsigned char slot, unsigned char bank,
                                         unsigned long index) = 0;
    virtual unsigned char GetSecondShingleMode(unsigned char slot, unsigned char bank,
                                               unsigned long index) = 0;
    // The head's segment order (segment numbers in printing order) and its
    // length; the array is the print mode's own.
    virtual unsigned char* GetSegmentOrderArray(unsigned char head) = 0;
    virtual unsigned char GetSegmentOrderSize(unsigned char head) = 0;
    virtual tagPrintDirection TestPrintDirection(tagDOZCartridgeLocationType slot,
                                                 unsigned long dualHead) = 0;
    virtual tagPrintDirection GetPrintDirection(tagDOZCartridgeLocationType slot,
                                                unsigned long dualHead) = 0;
    virtual unsigned short GetShingleRange() = 0;
    virtual tagDOZCartridgeLocationType GetSwathTypeToBuild() = 0;
    virtual void SetSkewAdjust(tagDOZCartridgeLocationType slot, unsigned short skew) = 0;
    virtual void GetSkewPattern(tagDOZCartridgeLocationType slot, unsigned char* pattern) = 0;
    virtual void SetOnePassPrinting(unsigned long onePass) = 0;
    virtual unsigned long GetOnePassPrinting() = 0;
    virtual int OneHeadPrinting(tagDOZCartridgeLocationType slot) = 0;
    virtual int SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* slotByteWidths,
                        unsigned short nonDraftVerticalAlignment, unsigned long pageLines,
                        unsigned long edgeToEdge, tagDOZCompressionType compression,
                        unsigned long dualHeadPrinting, unsigned char alternateShingleMode,
                        unsigned short* colourPrintheadHeights, tagDOZMediaType mediaType) = 0;
    virtual void SetCurrentSegment(tagDOZCartridgeLocationType slot, unsigned char n) = 0;
    virtual void IncrementSwathTypeToBuild() = 0;
    virtual long GetVerticalMovement(long printedLine) = 0;
    // Paper moves made on this page so far.
    virtual unsigned short GetMovesThisPage() = 0;
    virtual int NotOKForHeadToWait(tagDOZCartridgeLocationType slot, unsigned short maxMovement) = 0;
    virtual void GetPrintheads(Printhead** heads) = 0;
    // The queue of a colour layer of the head at a nozzle; the four-argument
    // form picks the queue of the given drop.
    virtual unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle,
                                                   unsigned char colour) = 0;
    virtual unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle,
                                                   unsigned char colour, unsigned short drop) = 0;
    virtual unsigned long GetBottomRasterLineNumber() = 0;
    virtual void IncrementSegment(tagDOZCartridgeLocationType slot, unsigned char n) = 0;
    virtual unsigned char GetCurrentSegmentNumber(tagDOZCartridgeLocationType slot) = 0;
    virtual void ResetPrinter() = 0;
    // The slot's print direction setting: 0 alternate (bidirectional), 1 and
    // 2 the two fixed directions.
    virtual unsigned char GetDirectionType(tagDOZCartridgeLocationType slot) = 0;
    virtual unsigned char CalculateHorizontalShift(unsigned char segment, unsigned char colour,
                                                   unsigned short nozzle, short* shift,
                                                   tagDOZCartridgeLocationType slot) = 0;
    virtual short AdjustRLN(unsigned char colour, tagDOZCartridgeLocationType slot) = 0;
    virtual short CalculateSwathOffset(tagDOZCartridgeLocationType slot, unsigned char segment) = 0;
    virtual long CalculateUnderfeedAdjust(unsigned long step) = 0;
    virtual long GetUnderfeedAdjust() = 0;
    // The underfeed factor the print mode sets the paper-movement model up with.
    virtual long CalcUnderfeedAdjustmentFactor() = 0;
    virtual void SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3],
                                    unsigned long* perHeadFlags) = 0;
    virtual void GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR,
                                  short* s1OddRtoL, short* s2EvenLtoR, short* s2EvenRtoL,
                                  short* s2OddLtoR, short* s2OddRtoL) = 0;
    virtual unsigned long InJumpZone() = 0;
    virtual void SetDebugProperties(XAVO::PROPERTIES* properties) = 0;
    // Both 0 unless the print mode works with shingle groups and mask sets.
    virtual unsigned short GetNumOfRastersInOneShingleGroup();
    virtual unsigned short GetTotalNumOfMaskSets();
    virtual void SetDataPresent(unsigned long* perSlot) = 0;
    // Places both heads' nozzle windows for the stored vertical adjustment.
    virtual void SetupAlignment() = 0;
    virtual void CalculateShingleRange() = 0;
    virtual void TestInvariant(char* file, int line) = 0;
};

#endif  // VEXA_SWATH_PRINTMODEINFO_H
