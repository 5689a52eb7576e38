// OstrelPrintModeInfo.h - the print-mode object of the printer family.
//
// The swath builder makes it by the class name "OstrelPMI" and calls SetMode
// once per page with the page's descriptor. SetMode creates the two
// printheads and their rotators (kept for later pages), runs the print
// mode's setup routine (a table row chosen by the descriptor, see
// PrintModeSetups.cpp) and derives the shingle range, the edge-to-edge
// values, the print directions and the nozzle windows of both heads.
#ifndef VEXA_OSTRELPRINTMODEINFO_H
#define VEXA_OSTRELPRINTMODEINFO_H

#include <stdint.h>

#include "PrintModeInfo.h"

namespace XAVO {
class FRAMEWORK;
}
class Rotator;
struct PrintModeSetup;

class OstrelPrintModeInfo : public PrintModeInfo {
public:
    // MAX_SEGMENTS sizes each head's row of m_aabSegmentOrder and MAX_OFFSETS each of the two rows
    // of m_aabSwathOffset; as enumerators they can size arrays at compile time.
    enum { MAX_SEGMENTS = 64, MAX_OFFSETS = 8, VERTICAL_ZERO = 14, VERTICAL_MAX = 28 };
    // The job-information record of one slot, in field order.
    enum {
        // Each enumerator indexes the second dimension of m_aab2JobInfo, and JI_COUNT, the
        // eleventh value, is the row length, so a field inserted before JI_COUNT lengthens every
        // row and shifts the index of each field after it.
        JI_H_INPUT, JI_V_INPUT, JI_H_RES, JI_V_INPUT2, JI_BASE_RES, JI_600, JI_WIDTH,
        JI_BITS, JI_WIDTH_UNITS, JI_RATIO, JI_DOT_SPACING, JI_COUNT
    };

    // Being explicit, a bare framework pointer never converts to this class implicitly; the
    // default argument lets it be built with no framework.
    explicit OstrelPrintModeInfo(XAVO::FRAMEWORK* framework = nullptr);
    ~OstrelPrintModeInfo() override;

    // PrintModeInfo, in its slot order.
    void StartDocument(Movement* movement) override { m_pMovement = movement; }
    void GetJobInfo(JobInfo* perSlot) override;
    void GetPrinterInfo(PrinterInfo* info) override;
    // Only stores the value; GetVerticalAdjust reads the same field back, while SetMode receives a
    // verticalAdjust of its own as a parameter.
    void SetVerticalAdjust(unsigned short value) override { m_b2VerticalAdjust = value; }
    void SetPrinterFamily(tagPrinterFamily family) override { m_eFamily = family; }
    tagPrinterFamily GetPrinterFamily() override { return m_eFamily; }
    void SetPrinterSubFamily(tagPrinterSubFamily subFamily) override { m_eSubFamily = subFamily; }
    tagPrinterSubFamily GetPrinterSubFamily() override { return m_eSubFamily; }
    unsigned long CalculateSwathStart(Printhead* head, unsigned char n) override;
    unsigned char GetShingleMode(unsigned char head, unsigned char colour,
                                 unsigned long direction) override;
    unsigned char GetSecondShingleMode(unsigned char head, unsigned char colour,
                                       unsigned long direction) override;
    unsigned char* GetSegmentOrderArray(unsigned char head) override;
    unsigned char GetSegmentOrderSize(unsigned char head) override;
    tagPrintDirection TestPrintDirection(tagDOZCartridgeLocationType slot,
                                         unsigned long flag) override;
    tagPrintDirection GetPrintDirection(tagDOZCartridgeLocationType slot,
                                        unsigned long flag) override;
    // Returns the stored field without recomputing it, so the value is whatever the per-page setup
    // last left there.
    unsigned short GetShingleRange() override { return m_b2ShingleRange; }
    tagDOZCartridgeLocationType GetSwathTypeToBuild() override;
    void SetSkewAdjust(tagDOZCartridgeLocationType slot, unsigned short skew) override;
    // Does nothing: the output buffer comes back exactly as the caller passed it, so no pattern is
    // ever filled in.
    void GetSkewPattern(tagDOZCartridgeLocationType, unsigned char*) override {}
    void SetOnePassPrinting(unsigned long onePass) override { m_b4OnePass = onePass; }
    unsigned long GetOnePassPrinting() override { return m_b4OnePass; }
    int OneHeadPrinting(tagDOZCartridgeLocationType slot) override;
    int SetMode(tagBinaryDescriptorInfo descriptor, unsigned short* slotByteWidths,
                unsigned short verticalAdjust, unsigned long pageLines, unsigned long edgeToEdge,
                tagDOZCompressionType compression, unsigned long dualHeadPrinting,
                unsigned char alternateShingleMode, unsigned short* alignment,
                tagDOZMediaType mediaType) override;
    void SetCurrentSegment(tagDOZCartridgeLocationType slot, unsigned char n) override;
    void IncrementSwathTypeToBuild() override;
    long GetVerticalMovement(long extra) override;
    unsigned short GetMovesThisPage() override;
    int NotOKForHeadToWait(tagDOZCartridgeLocationType slot, unsigned short lines) override;
    void GetPrintheads(Printhead** heads) override;
    unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short line,
                                           unsigned char colour) override;
    unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short line,
                                           unsigned char colour, unsigned short n) override;
    unsigned long GetBottomRasterLineNumber() override { return m_b4BottomLine; }
    void IncrementSegment(tagDOZCartridgeLocationType slot, unsigned char n) override;
    unsigned char GetCurrentSegmentNumber(tagDOZCartridgeLocationType slot) override;
    void ResetPrinter() override;
    unsigned char GetDirectionType(tagDOZCartridgeLocationType slot) override;
    unsigned char CalculateHorizontalShift(unsigned char column, unsigned char colourClass,
                                           unsigned short line, short* shift,
                                           tagDOZCartridgeLocationType slot) override;
    short AdjustRLN(unsigned char colour, tagDOZCartridgeLocationType slot) override;
    short CalculateSwathOffset(tagDOZCartridgeLocationType slot, unsigned char n) override;
    long CalculateUnderfeedAdjust(unsigned long value) override;
    long GetUnderfeedAdjust() override;
    long CalcUnderfeedAdjustmentFactor() override;
    void SetAlignmentAdjust(unsigned short (*colourToColour)[3], unsigned short (*bidi)[3],
                            unsigned long* out) override;
    void GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e, short* f, short* g,
                          short* h) override;
    unsigned long InJumpZone() override { return m_b4JumpZone; }
    void SetDebugProperties(XAVO::PROPERTIES* properties) override { m_pDebug = properties; }
    unsigned short GetNumOfRastersInOneShingleGroup() override { return m_b2RastersPerShingleGroup; }
    unsigned short GetTotalNumOfMaskSets() override { return m_b2MaskSets; }
    void SetDataPresent(unsigned long* perSlot) override;
    void SetupAlignment() override;
    void CalculateShingleRange() override;
    // Left empty, so invariant checks requested through the base interface do nothing for this
    // mode.
    void TestInvariant(char*, int) override {}

    // Read-only views for tests.
    unsigned short GetVerticalAdjust() const { return m_b2VerticalAdjust; }
    // These test views index without bounds checks: head must be 0 or 1, GetAdvance takes 0 or 1,
    // and GetSwathType takes 0 through 3, since those arrays hold two, two and four entries.
    unsigned char GetPasses(int head) const { return m_abPasses[head]; }
    unsigned char GetUsage(int head) const { return m_abUsage[head]; }
    unsigned short GetCarriage(int head) const { return m_ab2Carriage[head]; }
    unsigned char GetAdvanceCount() const { return m_bAdvanceCount; }
    unsigned long GetAdvance(int i) const { return m_ab4Advance[i]; }
    unsigned char GetSwathTypeCount() const { return m_bSwathTypeCount; }
    unsigned char GetSwathType(int i) const { return m_abSwathType[i]; }
    unsigned char GetNozzleTypes(int head) const { return m_abNozzleTypes[head]; }
    int GetQueueSplit(int head) const { return m_aeSplit[head]; }
    // slot must be 0 or 1 and field one of the JI_ values below JI_COUNT; anything else reads
    // outside m_aab2JobInfo.
    unsigned short GetJobField(int slot, int field) const { return m_aab2JobInfo[slot][field]; }
    // Returns a pointer into this object's own four-value array; it stays valid only while the
    // object lives and shows any later change.
    const unsigned short* GetMovementValues() const { return m_ab2MovementValues; }
    int RanSetup() const { return m_fRanSetup; }

protected:
    // Makes a printhead model by class name (through the framework).
    virtual Printhead* CreatePrinthead(const char* className);
    // Both factories are virtual and protected, so a subclass can supply its own printhead and
    // rotator objects.
    virtual Rotator* CreateRotator();

private:
    // The friend can write the private mode fields directly, which the table-driven setup routines
    // rely on.
    friend struct PrintModeSetupRunner;
    // Takes one setup table row by const reference, so the row itself is never changed.
    void RunSetup(const PrintModeSetup& setup);
    void SetupJobInformation(int slot, unsigned short* pageWidth, unsigned int multiplier);
    void SetupEdgeToEdge();
    void Color2ColorAdjustment(const unsigned short* values, int colour);
    int SlotType(int slot) const;

    XAVO::FRAMEWORK* m_pFramework;
    Movement* m_pMovement;
    XAVO::PROPERTIES* m_pDebug;
    Printhead* m_apHead[2];
    Rotator* m_apRotator[2];

    // Held by value rather than by pointer, so the stored descriptor does not depend on the
    // caller's copy.
    tagBinaryDescriptorInfo m_Descriptor;
    tagDOZCompressionType m_eCompression;
    tagDOZMediaType m_eMedia;
    unsigned short m_ab2PageWidth[2];
    unsigned long m_b4PageLines;
    unsigned long m_b4EdgeToEdge;
    unsigned long m_b4DualHead;
    unsigned short m_ab2Alignment[2];
    tagPrinterFamily m_eFamily;
    tagPrinterSubFamily m_eSubFamily;

    unsigned char m_abUsage[2];
    unsigned char m_abPasses[2];
    unsigned short m_ab2Carriage[2];
    int m_aeSplit[2];
    unsigned char m_abDrops[2];
    unsigned char m_abNozzleTypes[2];
    unsigned char m_abDirection[2];
    unsigned char m_abActive[2];

    unsigned char m_bAdvanceCount;
    // Room for two advances only; m_bAdvanceCount is a byte that can hold larger numbers, so reads
    // must keep to index 0 and 1.
    unsigned long m_ab4Advance[2];
    unsigned char m_bSwathTypeCount;
    unsigned char m_abSwathType[4];
    unsigned char m_bSwathTypeIndex;
    unsigned short m_b2ShingleRange;
    unsigned char m_aaabShingle[2][3][2];        // [head][colour][direction]
    // Same [head][colour][direction] shape as m_aaabShingle: two heads, three colours, two
    // directions.
    unsigned char m_aaabSecondShingle[2][3][2];
    // Room for 64 segment numbers per head; the per-head sizes and indexes below are bytes, so
    // they can count that far.
    unsigned char m_aabSegmentOrder[2][MAX_SEGMENTS];
    unsigned char m_abSegmentSize[2];
    unsigned char m_abSegmentIndex[2];
    unsigned long m_b4OnePass;
    // Two rows of JI_COUNT fields, addressed by the JI_ enumerators.
    unsigned short m_aab2JobInfo[2][JI_COUNT];
    unsigned short m_ab2MovementValues[4];
    // Signed bytes, so each offset lies between -128 and 127.
    signed char m_aabSwathOffset[2][MAX_OFFSETS];
    unsigned char m_abSwathOffsetSize[2];
    unsigned char m_abSwathOffsetCounter[2];
    signed char m_abSwathOffsetFactor[2];
    unsigned short m_b2RastersPerShingleGroup;
    unsigned short m_b2MaskSets;
    unsigned short m_ab2PrinterInfo[4];
    unsigned long m_b4PrinterInfo5;

    unsigned short m_ab2Skew[2];
    unsigned short m_aab2ColourToColour[2][3];
    unsigned short m_aab2Bidi[2][3];
    short m_aasb2ShiftPair[2][2][2];  // [colour 1/2][direction clear/set][p, b]
    unsigned short m_b2VerticalAdjust;

    unsigned char m_bPreviousDirection;
    unsigned short m_b2RememberedMoves;
    long m_sb4MovementSum;
    unsigned long m_b4Moves;  // own pass count when the model gives none
    unsigned long m_b4BottomLine;
    unsigned long m_b4JumpZone;
    unsigned long m_ab4DataPresent[2];
    unsigned long m_b4WaitFlag;
    int m_fRanSetup;

    // Edge-to-edge.
    unsigned short m_ab2E2EFirst[2];
    unsigned short m_ab2E2ELast[2];
    unsigned short m_ab2E2ELimit[2];
    // Four edge values and room for sixteen edge-to-edge advances, with a byte count kept beside
    // that array.
    unsigned long m_ab4EdgeValue[4];
    unsigned long m_ab4E2EAdvance[16];
    unsigned char m_bE2EAdvanceCount;
};

#endif  // VEXA_OSTRELPRINTMODEINFO_H
