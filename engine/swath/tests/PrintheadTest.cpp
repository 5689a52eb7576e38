// The printhead base: set-up, nozzle ranges, shifts and the debug override.
#include <gtest/gtest.h>

#include "Printhead.h"
#include "XAVO.h"

namespace {

// A head model as the plug-ins write them: fills the fixed facts.
class TestHead : public Printhead {
public:
    // Fills the protected fields of the base directly. The offsets go into the colour-bank offset
    // array in the order given, starting at bank 0. The native horizontal resolution is 600, so
    // the shift tests scale from 600.
    TestHead(unsigned short size, unsigned short colours, std::initializer_list<int> offsets) {
        m_b2HeadSize = size;
        m_b2ColorsOnHead = colours;
        int i = 0;
        for (int o : offsets) m_asb4ColorBankVerticalOffset[i++] = o;
        m_b2NativeHorizontalResolution = 600;
        // Only row 0 of the shift table is set, and it points at m_shift. m_shift already holds
        // its values here because members are initialised before the constructor body runs. Row 2
        // is never set, which the last check of HorizontalShiftScalesWithResolution relies on.
        m_apb2HorzShift[0] = m_shift;
        m_eSlot = CL_SLOT2;
    }
    void SetNative(unsigned short r) { m_b2NativeHorizontalResolution = r; }
    void SetSegments(unsigned short n) { m_b2NozzleSegments = n; }
    unsigned short m_shift[4] = {1, 5, 3, 0};
};

// The logical head size is the head size plus the largest bank offset: 320 + 208 = 528. Six queues
// over three colours give two queues per colour. Queue q has the head size plus the offset of
// colour q / 2, so queues 2 and 3 are 320 + 104 = 424.
TEST(Printhead, InitializeSizesQueuesAndLimits) {
    TestHead head(320, 3, {0, 104, 208});
    head.InitializePrinthead(6, 1, 12, 4, QST_SPLIT_LINES);
    EXPECT_EQ(head.GetMinNozzle(), 0);
    EXPECT_EQ(head.GetMaxNozzle(), 319);
    for (unsigned char m = 0; m < 3; ++m) {
        EXPECT_EQ(head.GetMinNozzleForTheMode(m), 0);
        EXPECT_EQ(head.GetMaxNozzleForTheMode(m), 319);
    }
    EXPECT_EQ(head.GetLogicalHeadSize(), 320 + 208);
    EXPECT_EQ(head.GetNumberOfQueuesPerColor(), 2);
    const unsigned short sizes[6] = {320, 320, 424, 424, 528, 528};
    for (unsigned char q = 0; q < 6; ++q) EXPECT_EQ(head.GetQueueSize(q), sizes[q]) << int(q);
    EXPECT_EQ(head.GetNumNozzleTypes(), 1);
    EXPECT_EQ(head.CombineRasters2To2(), 1u);
    EXPECT_EQ(head.GetPrintSpeed(), 12);
    EXPECT_EQ(head.GetNumPasses(), 4);
    EXPECT_EQ(head.GetQueueSplitType(), QST_SPLIT_LINES);
    EXPECT_EQ(head.GetCurrentHeadSize(), 320);
    EXPECT_EQ(head.MapNozzleNumToRLN(325), 5);
}

// With no colours the queues-per-colour count comes out as 0 rather than dividing by zero. With no
// bank offsets the logical size stays at the bare head size.
TEST(Printhead, HeadWithoutColoursDoesNotDivideByZero) {
    TestHead head(16, 0, {});
    head.InitializePrinthead(2, 0, 1, 1, QST_NONE);
    EXPECT_EQ(head.GetNumberOfQueuesPerColor(), 0);
    EXPECT_EQ(head.GetLogicalHeadSize(), 16);
}

// With no segments set, every nozzle is out of range. With two segments of 100, nozzles 0 to 199
// are in range and 250 is not. After the limits are set to 10 and 89, 95 is out of range but 110
// is in range. This matches the limits applying within each 100-nozzle segment.
TEST(Printhead, NozzleRangeBySegment) {
    TestHead head(100, 1, {0});
    head.InitializePrinthead(1, 0, 1, 1, QST_NONE);
    EXPECT_EQ(head.IsNozzleNotInRange(5), 1);  // no segments
    head.SetSegments(2);
    for (unsigned short n = 0; n < 200; ++n) EXPECT_EQ(head.IsNozzleNotInRange(n), 0) << n;
    EXPECT_EQ(head.IsNozzleNotInRange(250), 1);
    EXPECT_EQ(head.IsNozzleNotInRange(320 + 150), 0);  // modulo the fire group of 320
    head.SetMinNozzle(10);
    head.SetMaxNozzle(89);
    EXPECT_EQ(head.IsNozzleNotInRange(9), 1);
    EXPECT_EQ(head.IsNozzleNotInRange(10), 0);
    EXPECT_EQ(head.IsNozzleNotInRange(95), 1);
    EXPECT_EQ(head.IsNozzleNotInRange(110), 0);
}

// The shift is the table value scaled by the requested resolution over the native one. At native
// 600, 5 at 1200 becomes 10 and 5 at 300 becomes 2. A shift of 1 at 300 is still 1. At native
// 1200, 3 at 300 comes out as 0.
TEST(Printhead, HorizontalShiftScalesWithResolution) {
    TestHead head(4, 1, {0});
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(0, 1, 1200), 10);  // 5 doubled
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(0, 0, 300), 1);    // 1 stays 1
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(0, 1, 300), 2);    // 5 halved
    head.SetNative(1200);
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(0, 2, 300), 0);    // 3 / 4
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(2, 1, 300), 0);    // no table for that row
}

// The head sits in slot 2, so only the "Slot2HeadSize" key overrides its size. The override also
// sets the nozzle limits at initialisation (max 159). The colour-bank offsets are then written out
// as zeros.
TEST(Printhead, DebugPropertyOverridesHeadSizeOfItsSlot) {
    TestHead head(320, 1, {0});
    XAVO::PROPERTIES debug;
    head.SetDebugProperties(&debug);
    EXPECT_EQ(head.GetTotalHeadHeight(), 320);
    debug.SetProperty("Slot1HeadSize", 100u, "ESwathBuilder");  // the other slot's key
    EXPECT_EQ(head.GetTotalHeadHeight(), 320);
    debug.SetProperty("Slot2HeadSize", 160u, "ESwathBuilder");
    EXPECT_EQ(head.GetTotalHeadHeight(), 160);
    head.InitializePrinthead(1, 0, 1, 1, QST_NONE);
    EXPECT_EQ(head.GetMaxNozzle(), 159);
    unsigned short offsets[3] = {9, 9, 9};
    head.GetColorbankOffset(offsets, 0, 0);
    EXPECT_EQ(offsets[0] + offsets[1] + offsets[2], 0);
    EXPECT_EQ(head.GetHeadData(0), 0);
}

}  // namespace
