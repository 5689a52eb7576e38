// SwathFakes.h - a configurable print mode, printhead and movement model for
// driving the swath building without the printer-family plug-ins.
//
// FakeHead is a mono-style head: H nozzles of `colours` banks, one fire-group
// byte, an identity nozzle map (nozzle k reads row k), an optional shift table.
// FakePrintMode moves the paper by `move` lines per swath, always builds slot
// 1's swath, and maps colour c (drop d) to queue c x drops + d - 1.
#ifndef VEXA_SWATH_TESTS_SWATHFAKES_H
#define VEXA_SWATH_TESTS_SWATHFAKES_H

#include <cstddef>
#include <vector>

#include "Movement.h"
#include "PrintModeInfo.h"
#include "Printhead.h"
#include "Rotator.h"

// These defaults give an 8-nozzle, single-colour black head in slot 1: one queue, one drop, one
// pass and no shift.
struct FakeHeadConfig {
    unsigned short nozzles = 8;
    unsigned short colours = 1;
    unsigned char queues = 1;
    unsigned char drops = 1;
    unsigned char readsPerPass = 1;
    tagDOZCartridgeType type = CT_K;
    tagDOZCartridgeLocationType slot = CL_SLOT1;
    unsigned short shift = 0;          // every nozzle's horizontal shift (native 600)
    unsigned long combine2To2 = 0;
    tagQueueSplitType split = QST_NONE;
    int bankOffsets[3] = {0, 0, 0};
    unsigned short printSpeed = 10;
    unsigned char passes = 1;
};

class FakeHead : public Printhead {
public:
    // The nozzle map has one entry per nozzle of each colour. The shift table has three rows of
    // nozzles, all set to the configured shift.
    explicit FakeHead(const FakeHeadConfig& c) : m_map(c.nozzles * c.colours), m_shift(c.nozzles * 3, c.shift) {
        m_bInUse = 1;
        m_eHeadType = c.type;
        m_eSlot = c.slot;
        m_b2HeadSize = c.nozzles;
        m_b2ColorsOnHead = c.colours;
        m_b2ColorsInFiregroup = 1;
        // The fire-group byte size is the nozzle count over 8, rounded down; 8 nozzles give 1
        // byte.
        m_b2FiregroupByteSize = (unsigned short)(c.nozzles / 8);
        m_bFiregroupsPerByte = 1;
        m_b2FiregroupResMultiplier = 1;
        m_b2NozzleSegments = 1;
        m_b2NativeHorizontalResolution = 600;
        m_b2VerticalHeadResolution = 600;
        // The entries are 1-based and restart for each colour. With 8 nozzles and 2 colours, the
        // map reads 1 to 8 twice. The left-to-right and right-to-left maps share this one array.
        for (size_t i = 0; i < m_map.size(); ++i) m_map[i] = (unsigned short)(i % c.nozzles + 1);
        m_pb2NozzleMap = m_pb2NozzleMapRtoL = m_map.data();
        // All three shift rows point at the same table.
        for (int r = 0; r < 3; ++r) m_apb2HorzShift[r] = m_shift.data();
        for (int b = 0; b < 3; ++b) m_asb4ColorBankVerticalOffset[b] = c.bankOffsets[b];
        m_bReadsPerPass = c.readsPerPass;
        m_bDrops = c.drops;
        // The rotator is a member, so it lives exactly as long as the head that uses it.
        AssignRotator(&m_rotator);
        InitializePrinthead(c.queues, c.combine2To2, c.printSpeed, c.passes, c.split);
        // This sets the drop count again after InitializePrinthead, so the head ends up with the
        // configured drop count.
        m_bDrops = c.drops;
    }
    // This writes three zero delays, so the caller must supply room for three.
    void GetColorDelays(long* delays) override {
        for (int i = 0; i < 3; ++i) delays[i] = 0;
    }

private:
    std::vector<unsigned short> m_map;
    std::vector<unsigned short> m_shift;
    Rotator8 m_rotator;
};

// The swath builder only creates and deletes the movement model; the fake
// print mode answers the moves itself.
class FakeMovement : public Movement {
public:
    // This counts destructions, so tests can check that the builder deletes the movement model it
    // created.
    static int s_deleted;
    ~FakeMovement() override { ++s_deleted; }
    long GetVerticalMovement(long) override { return 0; }
    long GetVerticalMovementE2E(long) override { return 0; }
    void InitializeMovement(unsigned long*, unsigned char, tagBinaryCMYKDescriptor) override {}
    void InitializeMovement(unsigned long*, unsigned char, unsigned short, unsigned short*, unsigned short*, long,
                            unsigned long) override {}
    void InitializeBOPMovement(unsigned short*, unsigned char, unsigned long, unsigned char, unsigned long,
                               unsigned long) override {}
    void InitializeTOPMovement(unsigned short, unsigned long) override {}
    void InitializeTOPMovement(unsigned long, unsigned char, unsigned short*, unsigned short*, unsigned char,
                               unsigned short*) override {}
    void InitializeMidMovement(unsigned long, unsigned char, unsigned short*, unsigned short*, unsigned char,
                               unsigned short*) override {}
    void InitializeTransitionMovement(unsigned long, unsigned char, unsigned short*, unsigned short*, unsigned char,
                                      unsigned short*) override {}
    void InitializeStayMovement(unsigned long, unsigned char, unsigned short*, unsigned short*, unsigned char,
                                unsigned short*) override {}
    void InitializeFinalMovement(unsigned long, unsigned char, unsigned short*, unsigned short*, unsigned char,
                                 unsigned short*) override {}
    void InitializeE2EMovement(unsigned long, unsigned long, unsigned long, unsigned long, unsigned short*,
                               unsigned short*, unsigned char, unsigned short*, unsigned short*, unsigned short*,
                               unsigned char, unsigned short*) override {}
    void ResetPrinter() override {}
    unsigned short GetMovesSinceLastSkip() override { return 0; }
    unsigned short GetMaxNozzle() override { return 0; }
    unsigned short GetMinNozzle() override { return 0; }
    unsigned short GetMaxNozzle(tagDOZCartridgeLocationType) override { return 0; }
    unsigned short GetMinNozzle(tagDOZCartridgeLocationType) override { return 0; }
    unsigned short GetMovesThisPage() override { return 0; }
    long CalculateUnderfeedAdjust(unsigned long) override { return 0; }
    long CalculateUnderfeedAdjust(unsigned long, unsigned long) override { return 0; }
    long GetUnderfeedAdjust() override { return 0; }
    unsigned long InJumpZone() override { return 0; }
    void TestInvariant(char*, int) override {}
};

// GetVerticalMovement returns the entries of `moves` in turn, then `move` on every later call.
struct FakeModeConfig {
    PrintModeInfo::JobInfo job[2] = {};
    PrintModeInfo::PrinterInfo printer = {1200, 1, 1, 1};
    long move = 8;                       // lines per paper move
    std::vector<long> moves;             // the first moves, in order; then `move`
    unsigned long onePass = 0;           // GetOnePassPrinting() until set
    unsigned short shingleGroup = 0;     // GetNumOfRastersInOneShingleGroup()
    unsigned short maskSets = 1;         // GetTotalNumOfMaskSets()
    unsigned char shingleMode = 1;       // Shingle100
    unsigned short shingleRange = 8;
    tagPrinterFamily family = PF_OSTREL;
    short nozzleOffsets[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned long jumpZone = 0;          // InJumpZone()
    unsigned char skewPattern = 0;       // GetSkewPattern() of both slots
    unsigned char segments = 1;          // segments taken in turn, one a swath: each reads its plane
    FakeHeadConfig head;
};

class FakePrintMode : public PrintModeInfo {
public:
    // Each print mode copies this when it is constructed. Changing it afterwards does not affect
    // modes that already exist.
    static FakeModeConfig s_config;      // read when a page is set up
    static int s_deleted;

    FakePrintMode() : m_config(s_config) {}
    ~FakePrintMode() override {
        ++s_deleted;
        // The print mode owns the head that SetMode creates.
        delete m_head;
    }

    void StartDocument(Movement* movement) override { m_movement = movement; }
    void GetJobInfo(JobInfo* perSlot) override {
        perSlot[0] = m_config.job[0];
        perSlot[1] = m_config.job[1];
    }
    void GetPrinterInfo(PrinterInfo* info) override { *info = m_config.printer; }
    void SetVerticalAdjust(unsigned short) override {}
    void SetPrinterFamily(tagPrinterFamily f) override { m_family = f; }
    tagPrinterFamily GetPrinterFamily() override { return m_family; }
    void SetPrinterSubFamily(tagPrinterSubFamily) override {}
    tagPrinterSubFamily GetPrinterSubFamily() override { return PSF_NOT_SET; }
    // The column count is the width over the divisor plus a guard on each side, with a divisor of
    // 0 read as 1. For example, width 100, divisor 1 and guard 2 give 104 columns. With 1
    // fire-group byte, colour 2 then starts at 2 × 1 × 8 × 104 = 1664.
    unsigned long CalculateSwathStart(Printhead* head, unsigned char colour) override {
        // colour x fire-group bytes x 8 x columns of one colour
        const JobInfo& j = m_config.job[0];
        const unsigned long columns = (j.b4SwathWidthBytes / (j.b2Divisor ? j.b2Divisor : 1) + 2ul * j.b2GuardBytes);
        return (unsigned long)colour * head->GetFiregroupByteSize() * 8 * columns;
    }
    unsigned char GetShingleMode(unsigned char, unsigned char, unsigned long) override { return m_config.shingleMode; }
    unsigned char GetSecondShingleMode(unsigned char, unsigned char, unsigned long) override {
        return m_config.shingleMode;
    }
    unsigned char* GetSegmentOrderArray(unsigned char) override { return m_segmentOrder; }
    unsigned char GetSegmentOrderSize(unsigned char) override { return 1; }
    tagPrintDirection TestPrintDirection(tagDOZCartridgeLocationType, unsigned long) override { return PD_LTOR; }
    tagPrintDirection GetPrintDirection(tagDOZCartridgeLocationType, unsigned long) override { return PD_LTOR; }
    unsigned short GetShingleRange() override { return m_config.shingleRange; }
    tagDOZCartridgeLocationType GetSwathTypeToBuild() override { return CL_SLOT1; }
    void SetSkewAdjust(tagDOZCartridgeLocationType, unsigned short) override {}
    void GetSkewPattern(tagDOZCartridgeLocationType, unsigned char* p) override { *p = m_config.skewPattern; }
    void SetOnePassPrinting(unsigned long v) override { m_onePass = v; }
    unsigned long GetOnePassPrinting() override { return m_onePass; }
    int OneHeadPrinting(tagDOZCartridgeLocationType) override { return 1; }
    // This records the descriptor and the first two widths, so widths must point at two entries.
    // It counts calls and creates the head on the first call only, so later calls keep that head.
    int SetMode(tagBinaryDescriptorInfo d, unsigned short* widths, unsigned short, unsigned long, unsigned long,
                tagDOZCompressionType, unsigned long, unsigned char, unsigned short*, tagDOZMediaType) override {
        ++m_setModes;
        m_descriptor = d;
        m_widths[0] = widths[0];
        m_widths[1] = widths[1];
        if (!m_head) m_head = new FakeHead(m_config.head);
        return 1;
    }
    void SetCurrentSegment(tagDOZCartridgeLocationType, unsigned char) override {}
    void IncrementSwathTypeToBuild() override {}
    // The argument is ignored. Each listed move is returned once, in order, and then the fixed
    // `move` is returned for good.
    long GetVerticalMovement(long) override {
        return m_moveIndex < m_config.moves.size() ? m_config.moves[m_moveIndex++] : m_config.move;
    }
    unsigned short GetMovesThisPage() override { return 0; }
    int NotOKForHeadToWait(tagDOZCartridgeLocationType, unsigned short) override { return 1; }
    // Only slot 1 has a head; slot 2 is always empty.
    void GetPrintheads(Printhead** heads) override {
        heads[0] = m_head;
        heads[1] = nullptr;
    }
    // Each colour takes a block of queues, one per drop. With drops 1-based, 2 drops, colour 1 and
    // drop 2 give queue 1 × 2 + 2 - 1 = 3.
    unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short, unsigned char colour) override {
        return (unsigned char)(colour * head->GetDrops());
    }
    unsigned char GetColorLayerQueueNumber(Printhead* head, unsigned short nozzle, unsigned char colour,
                                           unsigned short drop) override {
        return (unsigned char)(GetColorLayerQueueNumber(head, nozzle, colour) + drop - 1);
    }
    unsigned long GetBottomRasterLineNumber() override { return 0; }
    // Each call advances a single counter, whatever the slot.
    void IncrementSegment(tagDOZCartridgeLocationType, unsigned char) override { ++m_segment; }
    // The segment number is the counter modulo the segment count, with 0 read as 1. With 3
    // segments, after 4 increments the number is 1.
    unsigned char GetCurrentSegmentNumber(tagDOZCartridgeLocationType) override {
        return (unsigned char)(m_segment % (m_config.segments ? m_config.segments : 1));
    }
    void ResetPrinter() override { ++m_resets; }
    unsigned char GetDirectionType(tagDOZCartridgeLocationType) override { return 0; }
    unsigned char CalculateHorizontalShift(unsigned char segment, unsigned char, unsigned short, short*,
                                           tagDOZCartridgeLocationType) override {
        return segment;  // the plane the segment reads
    }
    short AdjustRLN(unsigned char, tagDOZCartridgeLocationType) override { return 0; }
    short CalculateSwathOffset(tagDOZCartridgeLocationType, unsigned char) override { return 0; }
    long CalculateUnderfeedAdjust(unsigned long) override { return 0; }
    long GetUnderfeedAdjust() override { return 0; }
    long CalcUnderfeedAdjustmentFactor() override { return 0; }
    // This clears both flags and leaves the two adjust arrays untouched.
    void SetAlignmentAdjust(unsigned short (*)[3], unsigned short (*)[3], unsigned long* flags) override {
        flags[0] = flags[1] = 0;
    }
    // This writes the eight configured offsets through the eight pointers in order.
    void GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e, short* f, short* g, short* h) override {
        short* out[8] = {a, b, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i) *out[i] = m_config.nozzleOffsets[i];
    }
    unsigned long InJumpZone() override { return m_config.jumpZone; }
    void SetDebugProperties(XAVO::PROPERTIES* p) override { m_debug = p; }
    unsigned short GetNumOfRastersInOneShingleGroup() override { return m_config.shingleGroup; }
    unsigned short GetTotalNumOfMaskSets() override { return m_config.maskSets; }
    void SetDataPresent(unsigned long*) override {}
    void SetupAlignment() override {}
    void CalculateShingleRange() override {}
    void TestInvariant(char*, int) override {}

    // The members are public so tests can inspect what the builder passed in.
    FakeModeConfig m_config;
    FakeHead* m_head = nullptr;
    Movement* m_movement = nullptr;
    XAVO::PROPERTIES* m_debug = nullptr;
    tagPrinterFamily m_family = PF_NOT_SET;
    tagBinaryDescriptorInfo m_descriptor = {};
    unsigned short m_widths[2] = {0, 0};
    unsigned char m_segmentOrder[1] = {0};
    unsigned long m_segment = 0;
    // This reads the copied config, which is valid because m_config is declared, and so
    // initialised, before this member.
    unsigned long m_onePass = m_config.onePass;
    size_t m_moveIndex = 0;
    int m_setModes = 0;
    int m_resets = 0;
};

// A job entry of one slot: 600 dpi both ways, `widthBytes` bytes a line.
inline PrintModeInfo::JobInfo MakeJob(unsigned long widthBytes, unsigned short guard = 0, unsigned short divisor = 1) {
    // The job starts zeroed, so any field not set below is 0.
    PrintModeInfo::JobInfo j = {};
    j.b4OutputResolution = 600;
    j.b4InputResolution = 600;
    j.b4NozzleResolution = 600;
    j.b2HorizontalResolution = 600;
    j.b4SwathWidthBytes = (uint32_t)widthBytes;
    j.b2GuardBytes = guard;
    j.b2Divisor = divisor;
    // This is the width over the divisor, with a divisor of 0 read as 1; for example, 90 bytes
    // with divisor 3 give 30.
    j.b2SwathNozzleByteSize = (uint16_t)(widthBytes / (divisor ? divisor : 1));  // a colour region's line
    j.b2FadeResolution = 600;
    return j;
}

#endif  // VEXA_SWATH_TESTS_SWATHFAKES_H
