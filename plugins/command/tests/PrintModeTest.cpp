// The print-mode object: setup routines by descriptor, printheads, shingle
// range, directions, vertical adjustment and nozzle windows.
#include <gtest/gtest.h>

#include <vector>

#include "Movement.h"
#include "OstrelPrintModeInfo.h"
#include "PrintModeSetups.h"
#include "TestHeads.h"
#include "XAVO.h"

#if __has_include("BrevandMovement.h")
#include "BrevandMovement.h"
#define HAVE_MOVEMENT_MODEL 1
#endif

namespace {

// The print-mode object with stand-in printheads made directly.
class TestPrintMode : public OstrelPrintModeInfo {
public:
    std::vector<std::string> created;

protected:
    Printhead* CreatePrinthead(const char* name) override {
        created.push_back(name);
        std::string n(name);
        if (n == "BrevandColorPrinthead") return new TestHead(TestHead::Colour);
        if (n == "BrevandPhotoPrinthead") return new TestHead(TestHead::Photo);
        if (n == "BrevandMonoPrinthead") return new TestHead(TestHead::Mono);
        return nullptr;
    }
};

// The descriptor record of a mode as the setup object writes it.
tagBinaryDescriptorInfo Descriptor(int number, int slot2Type = CT_K, uint32_t h1 = 1200,
                                   uint32_t v1 = 1200, uint32_t h2 = 1200, uint32_t v2 = 1200) {
    tagBinaryDescriptorInfo d = {};
    d.eCMYKBinaryDescriptor = number;
    d.eFileType = 12;
    d.eSlot1Type = CT_CMY;
    d.eSlot2Type = slot2Type;
    d.b4Slot1HorizontalRes = d.b4Slot1HorizontalInputRes = h1;
    d.b4Slot1VerticalRes = d.b4Slot1VerticalInputRes = v1;
    d.b4Slot2HorizontalRes = d.b4Slot2HorizontalInputRes = h2;
    d.b4Slot2VerticalRes = d.b4Slot2VerticalInputRes = v2;
    return d;
}

int SetMode(OstrelPrintModeInfo& pmi, const tagBinaryDescriptorInfo& d, unsigned short vertical = 14,
            unsigned long e2e = 0, unsigned short alignment = 0, unsigned long pageLines = 6600) {
    unsigned short widths[2] = {1000, 1000};
    unsigned short align[2] = {alignment, 0};
    return pmi.SetMode(d, widths, vertical, pageLines, e2e, tagDOZCompressionType(3), 1, 0, align, MT_PLAIN);
}

// A movement model that records how the print mode sets it up and answers
// fixed moves.
class RecordingMovement : public Movement {
public:
    std::vector<unsigned long> steps, bop, topSteps;
    unsigned short lineFactor = 0;
    int e2eCalls = 0, resets = 0;
    long GetVerticalMovement(long) override { return 11; }
    long GetVerticalMovementE2E(long) override { return 13; }
    void InitializeMovement(unsigned long*, unsigned char, tagBinaryCMYKDescriptor) override {}
    void InitializeMovement(unsigned long* s, unsigned char count, unsigned short factor, unsigned short*,
                            unsigned short*, long, unsigned long) override {
        steps.assign(s, s + count);
        lineFactor = factor;
    }
    void InitializeBOPMovement(unsigned short* bottom, unsigned char count, unsigned long third,
                               unsigned char finalLimit, unsigned long zone, unsigned long limit) override {
        bop = {bottom[0], count, third, finalLimit, zone, limit};
    }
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
                               unsigned char topCount, unsigned short* top) override {
        ++e2eCalls;
        topSteps.assign(top, top + topCount);
    }
    void ResetPrinter() override { ++resets; }
    unsigned short GetMovesSinceLastSkip() override { return 0; }
    unsigned short GetMaxNozzle() override { return 0; }
    unsigned short GetMinNozzle() override { return 0; }
    unsigned short GetMaxNozzle(tagDOZCartridgeLocationType slot) override { return slot == CL_SLOT1 ? 200 : 210; }
    unsigned short GetMinNozzle(tagDOZCartridgeLocationType slot) override { return slot == CL_SLOT1 ? 20 : 30; }
    unsigned short GetMovesThisPage() override { return 7; }
    long CalculateUnderfeedAdjust(unsigned long) override { return 3; }
    long CalculateUnderfeedAdjust(unsigned long, unsigned long) override { return 0; }
    long GetUnderfeedAdjust() override { return -2; }
    unsigned long InJumpZone() override { return 0; }
    void TestInvariant(char*, int) override {}
};

TEST(PrintModeSetups, EveryModeTheSetupObjectProducesHasARoutine) {
    const int produced[] = {3,  4,  6,   48,  49,  50,  55,  65,  66,  69,  79,  80,  81,  85,  93,
                            100, 104, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130};
    for (int d : produced) EXPECT_NE(FindPrintModeSetup(d), nullptr) << d;
    for (int d : {0, 1, 5, 7, 151, 200, -3}) EXPECT_EQ(FindPrintModeSetup(d), nullptr) << d;
    EXPECT_EQ(FindPrintModeSetup(128), FindPrintModeSetup(50));
    EXPECT_EQ(FindPrintModeSetup(150), FindPrintModeSetup(50));
    // 66 prints 2400 dpi across: both interleaved column planes, so not the
    // one-plane 1200 x 1200 routine of 125.
    EXPECT_NE(FindPrintModeSetup(125), FindPrintModeSetup(66));
    EXPECT_EQ(FindPrintModeSetup(131), FindPrintModeSetup(127));
    EXPECT_EQ(FindPrintModeSetup(149), FindPrintModeSetup(49));
}

struct ModeRow {
    int descriptor;
    uint32_t printerSubFamily;
    int slot2Type;
    unsigned passes[2], usage[2], carriage;
    unsigned long advances[2];  // second 0 for one-entry lists
    unsigned swathTypes;        // count
    unsigned onePass;
    unsigned baseRes[2];
    unsigned shingleRange;
};

TEST(PrintMode, SetupRoutinesByDescriptor) {
    // Colour head 312 nozzles, black head 320.
    const ModeRow rows[] = {
        {2, 5, CT_K, {0, 1}, {0, 2}, 60, {320, 0}, 1, 1, {300, 300}, 320},
        {3, 5, CT_NONE, {1, 0}, {3, 0}, 40, {312, 0}, 1, 1, {300, 300}, 312},
        {48, 5, CT_K, {0, 4}, {0, 2}, 30, {159, 161}, 1, 0, {1200, 600}, 159},
        {49, 5, CT_NONE, {4, 0}, {3, 0}, 20, {155, 157}, 1, 0, {1200, 600}, 155},
        {149, 5, CT_NONE, {4, 0}, {3, 0}, 20, {155, 157}, 1, 0, {600, 600}, 155},
        {50, 5, CT_K, {4, 4}, {3, 2}, 20, {155, 157}, 2, 0, {1200, 600}, 155},
        {128, 5, CT_K, {4, 4}, {3, 2}, 20, {155, 157}, 2, 0, {1200, 600}, 155},
        {65, 5, CT_NONE, {8, 0}, {3, 0}, 30, {77, 79}, 1, 0, {1200, 600}, 77},
        {65, 14, CT_NONE, {8, 0}, {3, 0}, 20, {77, 79}, 1, 0, {1200, 600}, 77},
        {80, 30, CT_NONE, {16, 0}, {3, 0}, 20, {37, 41}, 1, 0, {1200, 600}, 37},
        {81, 5, CT_NONE, {16, 0}, {3, 0}, 30, {75, 79}, 1, 0, {1200, 600}, 75},
        {104, 5, CT_Kcm, {1, 1}, {3, 3}, 40, {312, 0}, 2, 1, {300, 300}, 312},
        {119, 41, CT_NONE, {32, 0}, {3, 0}, 20, {39, 39}, 1, 0, {1200, 600}, 39},
        {121, 5, CT_Kcm, {16, 16}, {3, 3}, 30, {153, 157}, 2, 0, {1200, 1200}, 153},
        {123, 5, CT_K, {0, 2}, {0, 2}, 30, {320, 0}, 1, 1, {600, 600}, 320},
        {127, 5, CT_K, {2, 2}, {3, 2}, 20, {311, 313}, 2, 0, {1200, 600}, 311},
        {132, 5, CT_K, {2, 2}, {0, 2}, 30, {319, 321}, 1, 0, {1200, 600}, 319},
    };
    for (const ModeRow& r : rows) {
        TestPrintMode pmi;
        pmi.SetPrinterSubFamily(tagPrinterSubFamily(r.printerSubFamily));
        ASSERT_EQ(SetMode(pmi, Descriptor(r.descriptor, r.slot2Type)), 1) << r.descriptor;
        EXPECT_EQ(pmi.RanSetup(), 1) << r.descriptor;
        for (int h = 0; h < 2; ++h) {
            EXPECT_EQ(pmi.GetPasses(h), r.passes[h]) << r.descriptor << " head " << h;
            EXPECT_EQ(pmi.GetUsage(h), r.usage[h]) << r.descriptor << " head " << h;
            EXPECT_EQ(pmi.GetCarriage(h), r.carriage) << r.descriptor << " sub " << r.printerSubFamily;
            EXPECT_EQ(pmi.GetJobField(h, OstrelPrintModeInfo::JI_BASE_RES), r.baseRes[h]) << r.descriptor;
        }
        EXPECT_EQ(pmi.GetAdvanceCount(), r.advances[1] ? 2 : 1) << r.descriptor;
        EXPECT_EQ(pmi.GetAdvance(0), r.advances[0]) << r.descriptor;
        if (r.advances[1]) {
            EXPECT_EQ(pmi.GetAdvance(1), r.advances[1]) << r.descriptor;
        }
        EXPECT_EQ(pmi.GetSwathTypeCount(), r.swathTypes) << r.descriptor;
        EXPECT_EQ(pmi.GetOnePassPrinting(), r.onePass) << r.descriptor;
        EXPECT_EQ(pmi.GetShingleRange(), r.shingleRange) << r.descriptor;
        // The heads get the mode's passes and carriage value.
        Printhead* heads[2];
        pmi.GetPrintheads(heads);
        EXPECT_EQ(heads[0]->GetNumPasses(), r.passes[0]);
        EXPECT_EQ(heads[1]->GetPrintSpeed(), r.carriage);
        EXPECT_EQ(heads[0]->GetInUse(), r.usage[0] ? 1 : 0);
        EXPECT_EQ(heads[1]->GetInUse(), r.usage[1] ? 1 : 0);
    }
}

TEST(PrintMode, ShingleModesAndSegmentOrders) {
    TestPrintMode pmi;
    ASSERT_EQ(SetMode(pmi, Descriptor(125)), 1);
    EXPECT_EQ(pmi.GetShingleMode(0, 2, 0), 4);     // head 1, direction 0
    EXPECT_EQ(pmi.GetShingleMode(1, 0, 0), 4);     // head 2, direction 0
    EXPECT_EQ(pmi.GetShingleMode(1, 1, 1), 2);     // head 2, direction 1
    EXPECT_EQ(pmi.GetShingleMode(1, 2, 0), 0);     // head 2's third colour untouched
    EXPECT_EQ(pmi.GetSecondShingleMode(0, 0, 0), 0);
    EXPECT_EQ(pmi.GetSegmentOrderSize(0), 1);
    EXPECT_EQ(pmi.GetSegmentOrderSize(1), 1);

    // Mode 66 stores each line of both heads as two interleaved column
    // planes (2400 dpi over a 1200 dpi base): its heads print plane 0 in two
    // swaths and plane 1 in the next two, each at half the dots of a pass.
    TestPrintMode wide;
    ASSERT_EQ(SetMode(wide, Descriptor(66, CT_K, 2400, 1200, 2400, 1200)), 1);
    for (int slot : {0, 1}) {
        EXPECT_EQ(wide.GetSegmentOrderSize(uint8_t(slot)), 4) << slot;
        const unsigned char order[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(wide.GetCurrentSegmentNumber(tagDOZCartridgeLocationType(slot)), order[i]) << slot;
            wide.IncrementSegment(tagDOZCartridgeLocationType(slot), 1);
        }
    }
    EXPECT_EQ(wide.GetShingleMode(0, 0, 0), 2);    // head 1: 50 %
    EXPECT_EQ(wide.GetShingleMode(1, 0, 0), 2);    // head 2, direction 0
    EXPECT_EQ(wide.GetShingleMode(1, 1, 1), 1);    // head 2, direction 1
    EXPECT_EQ(wide.GetMovementValues()[2], 63);    // the 8-pass movement of 125 kept

    TestPrintMode photo;
    ASSERT_EQ(SetMode(photo, Descriptor(69, CT_Kcm, 2400, 1200, 2400, 1200)), 1);
    EXPECT_EQ(photo.GetSegmentOrderSize(0), 4);
    EXPECT_EQ(photo.GetSegmentOrderSize(1), 4);
    const unsigned char expected[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(photo.GetCurrentSegmentNumber(CL_SLOT1), expected[i]);
        photo.IncrementSegment(CL_SLOT1, 1);
    }
    EXPECT_EQ(photo.GetCurrentSegmentNumber(CL_SLOT1), 0);  // wraps
    EXPECT_EQ(photo.GetMovementValues()[2], 35);

    TestPrintMode offsets;
    ASSERT_EQ(SetMode(offsets, Descriptor(80, CT_NONE, 4800, 1200)), 1);
    EXPECT_EQ(offsets.GetNumOfRastersInOneShingleGroup(), 16);
    EXPECT_EQ(offsets.GetTotalNumOfMaskSets(), 4);
    const short cycle[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(offsets.CalculateSwathOffset(CL_SLOT1, 0), cycle[i % 8]);
}

TEST(PrintMode, PrintheadModelsBySlot2Cartridge) {
    TestPrintMode photo;
    ASSERT_EQ(SetMode(photo, Descriptor(55, CT_Kcm)), 1);
    ASSERT_EQ(photo.created.size(), 2u);
    EXPECT_EQ(photo.created[0], "BrevandColorPrinthead");
    EXPECT_EQ(photo.created[1], "BrevandPhotoPrinthead");
    Printhead* heads[2];
    photo.GetPrintheads(heads);
    EXPECT_EQ(static_cast<TestHead*>(heads[1])->staggerCalls, 1);

    TestPrintMode black;
    ASSERT_EQ(SetMode(black, Descriptor(50, CT_K)), 1);
    EXPECT_EQ(black.created[1], "BrevandMonoPrinthead");
    black.GetPrintheads(heads);
    EXPECT_EQ(static_cast<TestHead*>(heads[1])->staggerCalls, 0);
    EXPECT_EQ(static_cast<TestHead*>(heads[0])->staggerCalls, 1);
    // The heads are kept for the next page.
    ASSERT_EQ(SetMode(black, Descriptor(127, CT_K)), 1);
    EXPECT_EQ(black.created.size(), 2u);

    // Without a framework (and no model) SetMode fails cleanly.
    OstrelPrintModeInfo bare;
    EXPECT_EQ(SetMode(bare, Descriptor(50)), 0);
}

TEST(PrintMode, UnknownDescriptorIsRefused) {
    TestPrintMode pmi;
    EXPECT_EQ(SetMode(pmi, Descriptor(7)), 0);
    EXPECT_EQ(pmi.RanSetup(), 0);
    EXPECT_EQ(pmi.GetAdvanceCount(), 0);
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 0);
    // A known mode afterwards works.
    EXPECT_EQ(SetMode(pmi, Descriptor(50)), 1);
    EXPECT_EQ(pmi.GetAdvance(0), 155u);
}

TEST(PrintMode, DebugPrintDirectionFixesBothHeads) {
    XAVO::PROPERTIES debug;
    debug.SetProperty("PrintDirection", 4, "ESwathBuilder");
    TestPrintMode pmi;
    pmi.SetDebugProperties(&debug);
    ASSERT_EQ(SetMode(pmi, Descriptor(50)), 1);
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(pmi.GetPrintDirection(CL_SLOT1, 0), PD_LTOR);
        EXPECT_EQ(pmi.GetPrintDirection(CL_SLOT2, 0), PD_RTOL);
    }
    // Without it directions alternate.
    TestPrintMode alternate;
    ASSERT_EQ(SetMode(alternate, Descriptor(50)), 1);
    EXPECT_EQ(alternate.TestPrintDirection(CL_SLOT1, 0), PD_RTOL);
    EXPECT_EQ(alternate.TestPrintDirection(CL_SLOT1, 0), PD_LTOR);
}

// What the swath builder sees through the interface: each slot's direction
// setting, and each head's segment order with its size.
TEST(PrintMode, DirectionsAndSegmentOrdersThroughTheInterface) {
    XAVO::PROPERTIES debug;
    debug.SetProperty("PrintDirection", 4, "ESwathBuilder");
    TestPrintMode fixed;
    PrintModeInfo& fixedMode = fixed;
    fixedMode.SetDebugProperties(&debug);
    ASSERT_EQ(SetMode(fixed, Descriptor(50)), 1);
    EXPECT_EQ(fixedMode.GetDirectionType(CL_SLOT1), 1);
    EXPECT_EQ(fixedMode.GetDirectionType(CL_SLOT2), 2);
    EXPECT_EQ(fixedMode.GetDirectionType(tagDOZCartridgeLocationType(5)), 0);

    TestPrintMode photo;
    PrintModeInfo& mode = photo;
    ASSERT_EQ(SetMode(photo, Descriptor(69, CT_Kcm, 2400, 1200, 2400, 1200)), 1);
    EXPECT_EQ(mode.GetDirectionType(CL_SLOT1), 0);  // alternate
    EXPECT_EQ(mode.GetDirectionType(CL_SLOT2), 0);
    const unsigned char expected[4] = {0, 0, 1, 1};
    for (unsigned char head = 0; head < 2; ++head) {
        ASSERT_EQ(mode.GetSegmentOrderSize(head), 4) << int(head);
        const unsigned char* order = mode.GetSegmentOrderArray(head);
        ASSERT_NE(order, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], expected[i]) << int(head) << " " << i;
    }
    EXPECT_EQ(mode.GetSegmentOrderSize(2), 0);
    EXPECT_EQ(mode.GetSegmentOrderArray(2), nullptr);
    // A mode with no segment order of its own keeps one entry 0.
    ASSERT_EQ(SetMode(photo, Descriptor(50)), 1);
    EXPECT_EQ(mode.GetSegmentOrderSize(0), 1);
    EXPECT_EQ(mode.GetSegmentOrderArray(0)[0], 0);
}

TEST(PrintMode, VerticalAdjustmentWithBlackSlot2) {
    const struct { unsigned short in, stored; } rows[] = {{3, 0}, {10, 6}, {2, 0}};
    for (const auto& r : rows) {
        TestPrintMode pmi;
        ASSERT_EQ(SetMode(pmi, Descriptor(50, CT_K), r.in), 1);
        EXPECT_EQ(pmi.GetVerticalAdjust(), r.stored) << r.in;
    }
    TestPrintMode photo;
    ASSERT_EQ(SetMode(photo, Descriptor(55, CT_Kcm), 10), 1);
    EXPECT_EQ(photo.GetVerticalAdjust(), 10);
}

// Both heads active (mode 55: photo in slot 2, 312 nozzles each) with
// windows of 300 nozzles placed by the given vertical adjustment.
struct Windows {
    int a1, b1, a2, b2;
    short adjust1, adjust2;
    unsigned short vertical1, vertical2, stored;
};

Windows Align(unsigned short vertical, bool narrow) {
    TestPrintMode pmi;
    EXPECT_EQ(SetMode(pmi, Descriptor(55, CT_Kcm)), 1);
    Printhead* heads[2];
    pmi.GetPrintheads(heads);
    if (narrow) {
        for (Printhead* h : heads) {
            h->SetMinNozzle(6);
            h->SetMaxNozzle(305);
        }
    }
    pmi.SetVerticalAdjust(vertical);
    pmi.SetupAlignment();
    return {heads[0]->GetMinNozzle(),         heads[0]->GetMaxNozzle(),         heads[1]->GetMinNozzle(),
            heads[1]->GetMaxNozzle(),         heads[0]->GetNozzleAdjustAmount(), heads[1]->GetNozzleAdjustAmount(),
            heads[0]->GetVerticalAdjust(),    heads[1]->GetVerticalAdjust(),     pmi.GetVerticalAdjust()};
}

TEST(PrintMode, SetupAlignmentPlacesBothWindows) {
    // Margin h = (312 - 300) / 2 = 6: windows 6..305.
    Windows w = Align(14, true);
    EXPECT_EQ(w.a1, 6);
    EXPECT_EQ(w.b1, 305);
    EXPECT_EQ(w.adjust1, 0);
    EXPECT_EQ(w.adjust2, 0);
    EXPECT_EQ(w.vertical1, 0);

    w = Align(17, true);  // head 1 up by 1, head 2 down by 2
    EXPECT_EQ(w.a1, 5);
    EXPECT_EQ(w.adjust1, -1);
    EXPECT_EQ(w.a2, 8);
    EXPECT_EQ(w.b2, 307);
    EXPECT_EQ(w.adjust2, 2);

    w = Align(9, true);  // head 1 down by 3, head 2 up by 2
    EXPECT_EQ(w.a1, 9);
    EXPECT_EQ(w.adjust1, 3);
    EXPECT_EQ(w.a2, 4);
    EXPECT_EQ(w.adjust2, -2);

    w = Align(40, true);  // acts as 28
    EXPECT_EQ(w.stored, 28);
    EXPECT_EQ(w.adjust1, -6);  // d = 14: head 1 up 7 would pass nozzle 0 ... a1 = 6
    EXPECT_EQ(w.adjust2, 6);   // head 2 has 6 nozzles of room; the rest is its vertical adjustment
    EXPECT_EQ(w.vertical2, 2 * 2);
}

TEST(PrintMode, WholeHeadsTurnTheDifferenceIntoVerticalAdjustment) {
    // r = 1200 / 600 = 2.
    Windows up = Align(17, false);
    EXPECT_EQ(up.adjust1, 0);
    EXPECT_EQ(up.adjust2, 0);
    EXPECT_EQ(up.vertical2, 3 * 2);
    EXPECT_EQ(up.vertical1, 0);
    Windows down = Align(9, false);
    EXPECT_EQ(down.vertical1, 5 * 2);
    EXPECT_EQ(down.vertical2, 0);
}

TEST(PrintMode, OneInactiveHeadLeavesBothUnchanged) {
    TestPrintMode pmi;
    ASSERT_EQ(SetMode(pmi, Descriptor(49, CT_NONE)), 1);
    Printhead* heads[2];
    pmi.GetPrintheads(heads);
    heads[0]->SetMinNozzle(6);
    heads[0]->SetMaxNozzle(305);
    pmi.SetVerticalAdjust(20);
    pmi.SetupAlignment();
    EXPECT_EQ(heads[0]->GetMinNozzle(), 6);
    EXPECT_EQ(heads[0]->GetNozzleAdjustAmount(), 0);
    EXPECT_EQ(heads[1]->GetNozzleAdjustAmount(), 0);
}

TEST(PrintMode, JobInformationPerSlot) {
    TestPrintMode pmi;
    tagBinaryDescriptorInfo d = Descriptor(127, CT_K, 1200, 1200, 600, 1200);
    ASSERT_EQ(SetMode(pmi, d), 1);
    // Slot 1: base 1200, ratio 1, dot spacing 4800 / 1200.
    EXPECT_EQ(pmi.GetJobField(0, OstrelPrintModeInfo::JI_RATIO), 1);
    EXPECT_EQ(pmi.GetJobField(0, OstrelPrintModeInfo::JI_WIDTH_UNITS), 1000);
    EXPECT_EQ(pmi.GetJobField(0, OstrelPrintModeInfo::JI_DOT_SPACING), 4);
    // Slot 2 (black, split 2): base 600, ratio 1, spacing doubled.
    EXPECT_EQ(pmi.GetJobField(1, OstrelPrintModeInfo::JI_BASE_RES), 600);
    EXPECT_EQ(pmi.GetJobField(1, OstrelPrintModeInfo::JI_DOT_SPACING), 16);
    PrintModeInfo::JobInfo info[2] = {};
    pmi.GetJobInfo(info);
    EXPECT_EQ(info[0].b4OutputResolution, 1200u);
    EXPECT_EQ(info[0].b4InputResolution, 1200u);
    EXPECT_EQ(info[0].b4NozzleResolution, 600u);
    EXPECT_EQ(info[0].b2GuardBytes, 8);
    // One output line per input line in both slots (the rasters come at the
    // mode's vertical input resolution), also where the base resolution is
    // lower.
    EXPECT_EQ(info[1].b4OutputResolution, 1200u);
    EXPECT_EQ(info[1].b4InputResolution, 1200u);

    // Mode 66's black slot splits its queue by columns: half the ratio and width.
    TestPrintMode split;
    ASSERT_EQ(SetMode(split, Descriptor(66, CT_K, 2400, 1200, 2400, 1200)), 1);
    EXPECT_EQ(split.GetJobField(1, OstrelPrintModeInfo::JI_RATIO), 2);  // 2400 / 600 / 2
    EXPECT_EQ(split.GetJobField(1, OstrelPrintModeInfo::JI_WIDTH), 500);
    EXPECT_EQ(split.GetJobField(0, OstrelPrintModeInfo::JI_RATIO), 2);  // 2400 / 1200
    EXPECT_EQ(split.GetJobField(0, OstrelPrintModeInfo::JI_WIDTH_UNITS), 500);

    // A line of an odd number of bytes split by columns: each half holds the
    // bytes / 2 rounded up (the swath builder's halves), in every mode that
    // splits the black line so.
    const struct { int32_t descriptor; uint32_t resolution; unsigned short width, half; } odd[] = {
        {50, 1200, 307, 154}, {66, 2400, 307, 154}, {66, 2400, 1, 1}, {48, 1200, 257, 129},
        {124, 1200, 307, 154}, {79, 1200, 257, 129}, {50, 1200, 306, 153},
    };
    for (const auto& r : odd) {
        TestPrintMode pmi;
        unsigned short widths[2] = {r.width, r.width};
        unsigned short align[2] = {0, 0};
        ASSERT_EQ(pmi.SetMode(Descriptor(r.descriptor, CT_K, r.resolution, 1200, r.resolution, 1200), widths, 14,
                              6600, 0, tagDOZCompressionType(3), 1, 0, align, MT_PLAIN),
                  1);
        EXPECT_EQ(pmi.GetJobField(1, OstrelPrintModeInfo::JI_WIDTH), r.half) << r.descriptor << " " << r.width;
    }
}

TEST(PrintMode, UnderfeedFactor) {
    const struct { unsigned short a; long factor; } rows[] = {
        {21, 0}, {22, -4}, {30, -2}, {39, 0}, {40, 0}, {43, 1}, {70, 7}, {71, 0}};
    for (const auto& r : rows) {
        TestPrintMode pmi;
        ASSERT_EQ(SetMode(pmi, Descriptor(50), 14, 0, r.a), 1);
        EXPECT_EQ(pmi.CalcUnderfeedAdjustmentFactor(), r.factor) << r.a;
    }
    XAVO::PROPERTIES debug;
    debug.SetProperty("UnderfeedAdjustEnabled", 0, "ESwathBuilder");
    TestPrintMode off;
    off.SetDebugProperties(&debug);
    ASSERT_EQ(SetMode(off, Descriptor(50), 14, 0, 50), 1);
    EXPECT_EQ(off.CalcUnderfeedAdjustmentFactor(), 0);
}

TEST(PrintMode, QueueNumbersOfTheBlackSlot) {
    TestPrintMode pmi;
    ASSERT_EQ(SetMode(pmi, Descriptor(50, CT_K)), 1);
    Printhead* heads[2];
    pmi.GetPrintheads(heads);
    // Mode 50 is not among the fixed ones: below line 160 the queue is q.
    unsigned q = heads[1]->GetNumberOfQueuesPerColor();
    EXPECT_EQ(pmi.GetColorLayerQueueNumber(heads[1], 100, 1, 1), q);
    EXPECT_EQ(pmi.GetColorLayerQueueNumber(heads[1], 100, 1, 2), q + 1);
    EXPECT_EQ(pmi.GetColorLayerQueueNumber(heads[1], 200, 0, 1), 1);  // q = 0 above line 160
    pmi.SetSkewAdjust(CL_SLOT2, 8);
    EXPECT_EQ(pmi.GetColorLayerQueueNumber(heads[1], 200, 0, 1), 0);
    // The colour head always gets q.
    EXPECT_EQ(pmi.GetColorLayerQueueNumber(heads[0], 200, 2, 1),
              unsigned(heads[0]->GetNumberOfQueuesPerColor()) * 2);
}

TEST(PrintMode, AdvancesWithoutAMovementModelCycleTheAdvanceList) {
    TestPrintMode pmi;
    ASSERT_EQ(SetMode(pmi, Descriptor(50)), 1);
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 155);
    EXPECT_EQ(pmi.GetVerticalMovement(155), 157);
    EXPECT_EQ(pmi.GetVerticalMovement(312), 155);
    EXPECT_EQ(pmi.GetMovesThisPage(), 3);
}

// The mode's advances and line factor, and the bottom of the page: the
// passes close in on the page's last line (zone start), then advance by the
// bottom step over the mode's closing distance (the third movement value)
// before the final 1-line moves. A page of unknown length has none.
TEST(PrintMode, SetsUpTheMovementModelThroughItsInterface) {
    struct Case {
        int descriptor;
        unsigned long pageLines;
        std::vector<unsigned long> steps, bop;
    } cases[] = {
        {50, 6600, {155, 157}, {9, 1, 27, 8, 6600, 6627}},
        {127, 6601, {311, 313}, {9, 1, 9, 8, 6601, 6610}},
        {4, 3300, {312}, {9, 1, 0, 2, 3300, 3300}},
        {50, 0, {155, 157}, {9, 1, 27, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        RecordingMovement movement;
        TestPrintMode pmi;
        pmi.StartDocument(&movement);
        ASSERT_EQ(SetMode(pmi, Descriptor(c.descriptor), 14, 0, 0, c.pageLines), 1) << c.descriptor;
        EXPECT_EQ(movement.steps, c.steps) << c.descriptor;
        EXPECT_EQ(movement.lineFactor, 2) << c.descriptor;
        EXPECT_EQ(movement.bop, c.bop) << c.descriptor << " " << c.pageLines;
        EXPECT_EQ(movement.e2eCalls, 0);
    }
}

// Every movement question goes to the model: moves, pass count, underfeed,
// reset; edge to edge also the nozzle range of each head.
TEST(PrintMode, AsksTheMovementModel) {
    RecordingMovement movement;
    TestPrintMode pmi;
    pmi.StartDocument(&movement);
    ASSERT_EQ(SetMode(pmi, Descriptor(50)), 1);
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 11);
    EXPECT_EQ(pmi.GetMovesThisPage(), 7);
    EXPECT_EQ(pmi.GetUnderfeedAdjust(), -2);
    EXPECT_EQ(pmi.CalculateUnderfeedAdjust(5), 3);
    pmi.ResetPrinter();
    EXPECT_EQ(movement.resets, 1);

    ASSERT_EQ(SetMode(pmi, Descriptor(50), 14, 1), 1);
    EXPECT_EQ(movement.e2eCalls, 1);
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 13);
    Printhead* heads[2] = {nullptr, nullptr};
    pmi.GetPrintheads(heads);
    EXPECT_EQ(heads[0]->GetMinNozzle(), 20);
    EXPECT_EQ(heads[0]->GetMaxNozzle(), 200);
    EXPECT_EQ(heads[1]->GetMinNozzle(), 30);
    EXPECT_EQ(heads[1]->GetMaxNozzle(), 210);
}

// Edge to edge, the modes of several passes cross the top of the page with
// smaller steps. Each keeps its advance's remainder modulo the raster lines
// per nozzle row: steps that were all multiples of it put the nozzles on the
// same lines pass after pass, and every other line (every fourth at 2400
// lines) of the top of the page was never printed. And the top line gets
// every pass: the first pass leaves it 80 rows into the colour head's
// edge-to-edge window of 312 - 80 rows, so passes x step stays within the
// remaining 152 rows (a step above that, as the 2400-line modes had, gave
// the top of the page fewer passes than its shingle masks).
TEST(PrintMode, EdgeToEdgeStepsReachEveryLine) {
    struct Case {
        int descriptor, slot2Type;
        uint32_t v;             // vertical input resolution of both slots
        unsigned passes;        // of the colour head
    };
    const Case cases[] = {{127, CT_K, 1200, 2},    {128, CT_K, 1200, 4},    {50, CT_K, 1200, 4},
                          {66, CT_K, 1200, 8},     {55, CT_Kcm, 1200, 4},   {129, CT_Kcm, 1200, 2},
                          {121, CT_Kcm, 2400, 8},  {120, CT_Kcm, 2400, 32}};
    for (const Case& c : cases) {
        RecordingMovement movement;
        TestPrintMode pmi;
        pmi.StartDocument(&movement);
        const uint32_t h = c.descriptor == 66 ? 2400 : 1200;
        ASSERT_EQ(SetMode(pmi, Descriptor(c.descriptor, c.slot2Type, h, c.v, h, c.v), 14, 1), 1) << c.descriptor;
        ASSERT_EQ(movement.e2eCalls, 1);
        ASSERT_FALSE(movement.topSteps.empty()) << c.descriptor;
        const unsigned long factor = movement.lineFactor;
        ASSERT_GT(factor, 1u) << c.descriptor;
        for (size_t i = 0; i < movement.topSteps.size(); ++i) {
            const unsigned long advance = movement.steps[i % movement.steps.size()];
            EXPECT_GT(movement.topSteps[i], 0u) << c.descriptor << " step " << i;
            EXPECT_LE(movement.topSteps[i], advance) << c.descriptor << " step " << i;
            EXPECT_EQ(movement.topSteps[i] % factor, advance % factor) << c.descriptor << " step " << i;
            EXPECT_LE(movement.topSteps[i] * c.passes, 152 * factor) << c.descriptor << " step " << i;
        }
    }
}

#ifdef HAVE_MOVEMENT_MODEL
TEST(PrintMode, DrivesTheHeadFamilysMovementModel) {
    BrevandMovement movement;
    TestPrintMode pmi;
    pmi.StartDocument(&movement);
    ASSERT_EQ(SetMode(pmi, Descriptor(50)), 1);
    // The model steps through the mode's advances from the first pass.
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 155);
    EXPECT_EQ(pmi.GetVerticalMovement(155), 157);
    EXPECT_EQ(pmi.GetMovesThisPage(), 1);
    pmi.ResetPrinter();
    EXPECT_EQ(pmi.GetVerticalMovement(-1), 155);
}
#endif

}  // namespace
