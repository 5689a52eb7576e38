// Printhead.h - the base of every printhead model.
//
// Holds what swath building needs to know of one cartridge's head: nozzle
// count and range in use, per-print-mode nozzle limits, fire-group geometry,
// colour banks and their vertical offsets, the per-direction nozzle maps and
// per-row horizontal shift tables, the colour-layer queues the head needs, the
// rotator and a debug override of the head size.
//
// The head models (plug-ins) derive from it and fill the protected fields in
// their constructors; the print-mode code sets the in-use flag, attaches the
// rotator and the debug properties, sets the per-mode limits and calls
// InitializePrinthead. The base constructor sets only the three 16-bit
// colour-bank offsets and the head data byte (0).
#ifndef VEXA_SWATH_PRINTHEAD_H
#define VEXA_SWATH_PRINTHEAD_H

#include <stdint.h>

#include "DOZTypes.h"

namespace XAVO {
class PROPERTIES;
}
class Rotator;

// How a head's plane is spread over its queues: 1 column-wise (mono split
// into two pieces), 2 by line (line modulo queues per plane); others: none.
typedef enum tagQueueSplitType : int32_t {
    QST_NONE = 0,
    QST_SPLIT_COLUMNS = 1,
    QST_SPLIT_LINES = 2
} tagQueueSplitType;

class Printhead {
public:
    enum { MAX_QUEUES = 13, MODE_LIMITS = 3, MAX_SHIFT_TABLES = 3, MAX_BANKS = 3 };

    Printhead();

    // Virtual operations, in slot order.
    virtual void GetColorDelays(long* delays);                    // base: nothing
    virtual unsigned short MapNozzleNumToRLN(unsigned short nozzle);  // nozzle modulo head size
    virtual void SetStaggerAmount();                              // base: nothing
    virtual void GetStaggerAmount(unsigned long* amount);         // base: nothing
    virtual void GetColorbankOffset(unsigned short* out, unsigned char, unsigned char);
    virtual unsigned char GetHeadData(unsigned char);
    virtual void SetNozzleMap();                                  // base: nothing
    virtual void SetNozzleMap(unsigned short, unsigned char*);    // base: nothing
    // Models are deleted through this base by the print-mode code.
    virtual ~Printhead();

    void InitializePrinthead(unsigned char queuesNeeded, unsigned long combine2To2,
                             unsigned short printSpeed, unsigned char passes,
                             tagQueueSplitType split);
    int IsNozzleNotInRange(unsigned short nozzle);
    unsigned short GetNozzleHorzShiftAmt(unsigned char row, unsigned short nozzle,
                                         unsigned short resolution);
    unsigned short GetCurrentHeadSize();
    unsigned short GetTotalHeadHeight();
    unsigned short* GetNozzleMap(tagPrintDirection direction) {
        return direction == PD_RTOL ? m_pb2NozzleMapRtoL : m_pb2NozzleMap;
    }
    void TestInvariant(char*, int) {}

    // Accessors.
    uint8_t GetInUse() const { return m_bInUse; }
    void SetInUse(uint8_t inUse) { m_bInUse = inUse; }
    tagDOZCartridgeType GetHeadType() const { return m_eHeadType; }
    tagDOZCartridgeLocationType GetSlotType() const { return m_eSlot; }
    unsigned short GetLogicalHeadSize() const { return m_b2LogicalHeadSize; }
    unsigned short GetMinNozzle() const { return m_b2MinNozzle; }
    void SetMinNozzle(unsigned short n) { m_b2MinNozzle = n; }
    unsigned short GetMaxNozzle() const { return m_b2MaxNozzle; }
    void SetMaxNozzle(unsigned short n) { m_b2MaxNozzle = n; }
    unsigned short GetMinNozzleForTheMode(unsigned char mode) const { return m_ab2MinNozzleForMode[mode]; }
    void SetMinNozzleForTheMode(unsigned char mode, unsigned short n) { m_ab2MinNozzleForMode[mode] = n; }
    unsigned short GetMaxNozzleForTheMode(unsigned char mode) const { return m_ab2MaxNozzleForMode[mode]; }
    void SetMaxNozzleForTheMode(unsigned char mode, unsigned short n) { m_ab2MaxNozzleForMode[mode] = n; }
    unsigned short GetNumberOfColorsOnHead() const { return m_b2ColorsOnHead; }
    unsigned short GetNumberColorsInFiregroup() const { return m_b2ColorsInFiregroup; }
    unsigned short GetFiregroupByteSize() const { return m_b2FiregroupByteSize; }
    uint8_t GetFiregroupsPerByte() const { return m_bFiregroupsPerByte; }
    unsigned short GetFiregroupResolutionMultiplier() const { return m_b2FiregroupResMultiplier; }
    unsigned short GetVerticalHeadResolution() const { return m_b2VerticalHeadResolution; }
    uint8_t GetNumberOfQueuesNeeded() const { return m_bQueuesNeeded; }
    void SetNumberOfQueuesNeeded(uint8_t n) { m_bQueuesNeeded = n; }
    uint8_t GetNumberOfQueuesPerColor() const { return m_bQueuesPerColor; }
    unsigned short GetQueueSize(unsigned char queue) const { return m_ab2QueueSize[queue]; }
    tagQueueSplitType GetQueueSplitType() const { return m_eQueueSplit; }
    uint8_t GetReadsPerPass() const { return m_bReadsPerPass; }
    unsigned short GetVerticalAdjust() const { return m_b2VerticalAdjust; }
    void SetVerticalAdjust(unsigned short v) { m_b2VerticalAdjust = v; }
    short GetNozzleAdjustAmount() const { return m_sb2NozzleAdjust; }
    void SetNozzleAdjustAmount(short v) { m_sb2NozzleAdjust = v; }
    uint8_t GetDrops() const { return m_bDrops; }
    void SetDrops(uint8_t d) { m_bDrops = d; }
    uint8_t GetNumNozzleTypes() const { return m_bNozzleTypes; }
    void SetNumNozzleTypes(uint8_t n) { m_bNozzleTypes = n; }
    uint32_t CombineRasters2To2() const { return m_fCombine2To2; }
    unsigned short GetPrintSpeed() const { return m_b2PrintSpeed; }
    uint8_t GetNumPasses() const { return m_bPasses; }
    void AssignRotator(Rotator* rotator) { m_pRotator = rotator; }
    Rotator* GetRotator() const { return m_pRotator; }
    void SetDebugProperties(XAVO::PROPERTIES* properties) { m_pDebugProperties = properties; }

protected:
    uint8_t m_bInUse;                       // 1 when the current mode prints with this head
    tagDOZCartridgeType m_eHeadType;
    tagDOZCartridgeLocationType m_eSlot;
    uint16_t m_b2HeadSize;                  // nozzles of one colour bank
    uint16_t m_b2CurrentHeadSize;
    uint16_t m_b2LogicalHeadSize;
    uint16_t m_b2MinNozzle;
    uint16_t m_b2MaxNozzle;
    uint16_t m_ab2MinNozzleForMode[MODE_LIMITS];
    uint16_t m_ab2MaxNozzleForMode[MODE_LIMITS];
    uint16_t m_b2ColorsOnHead;
    uint16_t m_b2ColorsInFiregroup;
    int32_t m_asb4ColorBankVerticalOffset[MAX_BANKS];  // nozzle rows, per colour
    uint16_t m_ab2ColorbankOffset[MAX_BANKS];          // answered by GetColorbankOffset
    uint16_t m_b2NozzlesPerFiregroup;
    uint16_t m_b2FiregroupByteSize;
    uint8_t m_bFiregroupsPerByte;
    uint16_t m_b2FiregroupResMultiplier;
    uint16_t m_b2NozzleSegments;
    uint16_t m_b2NativeHorizontalResolution;
    uint16_t m_b2VerticalHeadResolution;
    uint16_t* m_pb2NozzleMapRtoL;           // right-to-left printing
    uint16_t* m_pb2NozzleMap;               // every other direction
    uint16_t* m_apb2HorzShift[MAX_SHIFT_TABLES];  // per row kind, indexed by nozzle
    uint8_t m_bQueuesNeeded;
    uint8_t m_bQueuesPerColor;
    uint16_t m_ab2QueueSize[MAX_QUEUES];    // raster lines per queue
    tagQueueSplitType m_eQueueSplit;
    uint8_t m_bReadsPerPass;
    uint16_t m_b2VerticalAdjust;
    int16_t m_sb2NozzleAdjust;
    uint8_t m_bDrops;
    uint8_t m_bNozzleTypes;
    uint32_t m_fCombine2To2;
    uint16_t m_b2PrintSpeed;
    uint8_t m_bPasses;
    uint8_t m_bHeadData;
    Rotator* m_pRotator;                    // not owned
    XAVO::PROPERTIES* m_pDebugProperties;   // not owned
};

#endif  // VEXA_SWATH_PRINTHEAD_H
