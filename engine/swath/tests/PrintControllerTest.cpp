// The print controller with a fake print mode and head: swath contents, the
// one-late sending, multi-pass shingling, white skips and bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ElementHarness.h"
#include "PrintController.h"
#include "QObjects.h"
#include "SendSwath.h"
#include "SwathFakes.h"

namespace {

struct SentSwath {
    std::vector<unsigned char> data;  // from the swath start to the end of its buffer
    uint32_t move, nextMove;
    uint16_t left, nextLeft, right, nextRight;
    uint32_t dots[6];
    int hasData;
    uint16_t cyanCount, cyanStart, firegroupCount;
    uint16_t printSpeed, nextPrintSpeed;
    uint8_t passes, skewPattern;
    uint32_t jumpZone;
};

class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        config.job[0] = MakeJob(16);
        config.job[1] = MakeJob(16);
        collector.Initialize();
        pad.SetLink(collector.GetSinkPad(0));
        ASSERT_EQ(sender.Initialize(&pad), 1);
        collector.inspector = [this](XAVO::QObject* m) {
            QSwath* q = static_cast<QSwath*>(m);
            SentSwath s;
            ASSERT_NE(q->m_pbSwathStart, nullptr);
            ASSERT_NE(q->m_pbSwathBufferEnd, nullptr);
            ASSERT_LE(q->m_pbSwathStart, q->m_pbSwathBufferEnd);
            s.data.assign(q->m_pbSwathStart, q->m_pbSwathBufferEnd);
            s.move = q->m_b4VertMoveBeforePrint;
            s.nextMove = q->m_b4NextVertMoveBeforePrint;
            s.left = q->m_b2LeftPrintPos;
            s.nextLeft = q->m_b2NextLeftPrintPos;
            s.right = q->m_b2RightPrintPos;
            s.nextRight = q->m_b2NextRightPrintPos;
            std::memcpy(s.dots, q->m_ab4DotCount, sizeof s.dots);
            s.hasData = q->m_pbSwathData != nullptr;
            s.cyanCount = q->m_b2CyanFiregroupCount;
            s.cyanStart = q->m_b2CyanStartPos;
            s.firegroupCount = q->m_b2FiregroupCount;
            s.printSpeed = q->m_b2PrintSpeed;
            s.nextPrintSpeed = q->m_b2NextPrintSpeed;
            s.passes = q->m_bPasses;
            s.skewPattern = q->m_bSkewPattern;
            s.jumpZone = q->m_fJumpZone;
            swaths.push_back(s);
        };
    }
    void TearDown() override {
        if (mode) controller.EndDocument(0);
        delete mode;
    }

    // Starts a document and a page of `lines` lines, slot 1 `widthBytes` wide.
    int Start(unsigned long widthBytes = 16, unsigned long lines = 200) {
        FakePrintMode::s_config = config;
        mode = new FakePrintMode();
        controller.StartDocument(&sender, mode, &movement);
        std::memset(&page, 0, sizeof page);
        page.ePrinterFamily = PF_OSTREL;
        page.b4PageLines = (uint32_t)lines;
        page.b4Slot1Width = page.b4Slot2Width = (uint32_t)(widthBytes * 8);
        page.ePrintQuality = 2;
        page.eMediaType = MT_PLAIN;
        std::memset(&descriptor, 0, sizeof descriptor);
        descriptor.eCMYKBinaryDescriptor = 40;
        descriptor.b2Slot1NumberOfPlanes = 1;
        descriptor.b4Slot1HorizontalInputRes = descriptor.b4Slot2HorizontalInputRes = 600;
        widths[0] = widths[1] = widthBytes;
        return controller.StartPage(&page, &descriptor);
    }
    void Line(unsigned long line, std::vector<unsigned char> bytes) {
        bytes.resize(widths[0], 0);
        controller.OutputRaster(bytes.data(), line, 0, widths[0], widths, widths[0]);
    }

    FakeModeConfig config;
    FakeMovement movement;
    FakePrintMode* mode = nullptr;
    CollectorElement collector;
    XAVO::SOURCEPAD pad;
    SendSwath sender;
    PrintController controller;
    PrintController::tagPrinterCntlPageInfo page;
    tagBinaryDescriptorInfo descriptor;
    unsigned long widths[2];
    std::vector<SentSwath> swaths;
};

TEST_F(ControllerTest, OneSwathIsHeldUntilPageEnd) {
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(controller.GetSwathByteSize(), 8u * 16);
    EXPECT_EQ(mode->m_setModes, 1);
    EXPECT_EQ(mode->m_movement, &movement);
    Line(0, {0x80});
    for (unsigned long l = 1; l < 7; ++l) Line(l, {});
    Line(7, {0x00, 0x01});
    EXPECT_TRUE(swaths.empty());  // built, but held for the next one's facts
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 1u);
    const SentSwath& s = swaths[0];
    // Column x holds nozzle k (line k) in bit 7 - k.
    EXPECT_EQ(s.data[0], 0x80);
    EXPECT_EQ(s.data[15], 0x01);
    for (size_t i = 1; i < s.data.size(); ++i)
        if (i != 15) {
            EXPECT_EQ(s.data[i], 0) << i;
        }
    EXPECT_EQ(s.move, 16u);  // 8 lines x 2 movement units
    EXPECT_EQ(s.nextMove, s.move);
    EXPECT_EQ(s.nextLeft, s.left);
    EXPECT_EQ(s.nextRight, s.right);
    EXPECT_EQ(s.dots[0], 2u);
    EXPECT_TRUE(s.hasData);
    unsigned long counts[12];
    controller.GetDotCountsForThePage(counts);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[6], 0u);
}

TEST_F(ControllerTest, EachSwathLeavesWhenTheNextIsBuilt) {
    ASSERT_EQ(Start(), 1);
    for (unsigned long l = 0; l < 16; ++l) Line(l, {0x00, 0x00, (unsigned char)(l + 1)});
    ASSERT_EQ(swaths.size(), 1u);
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 2u);
    EXPECT_EQ(swaths[0].nextLeft, swaths[1].left);
    EXPECT_EQ(swaths[0].nextMove, swaths[1].move);
    EXPECT_EQ(swaths[1].move, 16u);
}

// An aborted page ends like any other: the lines still stored are printed and
// the held swath is sent (what an abort does to the printed bytes is the
// command writer's decision).
TEST_F(ControllerTest, AnAbortedPagePrintsWhatIsStoredAndSendsTheHeldSwath) {
    ASSERT_EQ(Start(), 1);
    for (unsigned long l = 0; l < 12; ++l) Line(l, {0x00, 0x00, (unsigned char)(l + 1)});
    EXPECT_TRUE(swaths.empty());  // lines 0-7 are a held swath, lines 8-11 are stored
    EXPECT_EQ(controller.EndPage(1), 1);
    ASSERT_EQ(swaths.size(), 2u);
    EXPECT_EQ(swaths[0].nextMove, swaths[1].move);
    // Every dot of the twelve lines went out: 1 to 12 hold 22 set bits.
    EXPECT_EQ(swaths[0].dots[0] + swaths[1].dots[0], 22u);
    EXPECT_TRUE(swaths[1].hasData);
    unsigned long counts[12];
    controller.GetDotCountsForThePage(counts);
    EXPECT_EQ(counts[0], 22u);
}

// The head's print speed and passes, the mode's jump zone and the slot's skew
// pattern travel on every swath message; the last swath of a page is its own
// next swath.
TEST_F(ControllerTest, SwathsCarryTheRecordsTrailingValues) {
    config.head.printSpeed = 38;
    config.head.passes = 4;
    config.jumpZone = 1;
    config.skewPattern = 6;
    ASSERT_EQ(Start(), 1);
    for (unsigned long l = 0; l < 16; ++l) Line(l, {0x00, 0x00, (unsigned char)(l + 1)});
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 2u);
    for (const SentSwath& s : swaths) {
        EXPECT_EQ(s.printSpeed, 38);
        EXPECT_EQ(s.nextPrintSpeed, 38);
        EXPECT_EQ(s.passes, 4);
        EXPECT_EQ(s.skewPattern, 6);
    }
    // The jump zone is the one of the last paper move: the page's first swath
    // is built before any move was asked for.
    EXPECT_EQ(swaths[0].jumpZone, 0u);
    EXPECT_EQ(swaths[1].jumpZone, 1u);
}

TEST(SendSwath, CopiesEveryTrailingValueOfTheRecord) {
    CollectorElement collector;
    collector.Initialize();
    XAVO::SOURCEPAD pad;
    pad.SetLink(collector.GetSinkPad(0));
    SendSwath sender;
    ASSERT_EQ(sender.Initialize(&pad), 1);
    QSwath seen;
    collector.inspector = [&](XAVO::QObject* m) {
        QSwath* q = static_cast<QSwath*>(m);
        seen.m_b2NextYellowStartPos = q->m_b2NextYellowStartPos;
        seen.m_b2PrintSpeed = q->m_b2PrintSpeed;
        seen.m_b2NextPrintSpeed = q->m_b2NextPrintSpeed;
        seen.m_bPasses = q->m_bPasses;
        seen.m_fJumpZone = q->m_fJumpZone;
        seen.m_bSkewPattern = q->m_bSkewPattern;
    };
    tagPrinterCmdSwathInfo info;
    std::memset(&info, 0, sizeof info);
    info.b2NextYellowStartPos = 0x1234;
    info.b2PrintSpeed = 30;
    info.b2NextPrintSpeed = 0xBEEF;
    info.bPasses = 0xA5;
    info.fJumpZone = 0x80000001u;
    info.bSkewPattern = 0x5A;
    ASSERT_EQ(sender.SendSwathData(&info), 1);
    EXPECT_EQ(seen.m_b2NextYellowStartPos, 0x1234);
    EXPECT_EQ(seen.m_b2PrintSpeed, 30);
    EXPECT_EQ(seen.m_b2NextPrintSpeed, 0xBEEF);
    EXPECT_EQ(seen.m_bPasses, 0xA5);
    EXPECT_EQ(seen.m_fJumpZone, 0x80000001u);
    EXPECT_EQ(seen.m_bSkewPattern, 0x5A);
}

TEST_F(ControllerTest, NarrowColourSpansWidenTo39Columns) {
    struct Case {
        unsigned left;
        uint16_t leftPrintPos;  // lowest left x 8 x (4800 / 600)
    } cases[] = {{50, 21 * 64}, {5, 5 * 64}};
    config.job[0] = config.job[1] = MakeJob(64);
    for (const Case& c : cases) {
        swaths.clear();
        if (mode) {
            controller.EndDocument(0);
            delete mode;
            mode = nullptr;
        }
        ASSERT_EQ(Start(64), 1);
        std::vector<unsigned char> bytes(64, 0);
        for (unsigned i = c.left; i < c.left + 10; ++i) bytes[i] = 0x81;
        Line(0, bytes);
        controller.EndPage(0);
        ASSERT_EQ(swaths.size(), 1u) << c.left;
        EXPECT_EQ(swaths[0].cyanCount, 39 * 8) << c.left;
        EXPECT_EQ(swaths[0].cyanStart, 0) << c.left;
        EXPECT_EQ(swaths[0].left, c.leftPrintPos) << c.left;
    }
}

// On a line narrower than 39 columns the widening stops at the colour's own
// region: beyond it lie the next colour's dots.
TEST_F(ControllerTest, WideningStopsAtTheColourRegion) {
    config.job[0] = config.job[1] = MakeJob(16, 8);
    ASSERT_EQ(Start(16), 1);
    Line(0, {0x00, 0x00, 0x81});
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 1u);
    const unsigned columns = 16 + 2 * 8, left = 2 + 8 / 2;
    EXPECT_EQ(swaths[0].cyanCount, (columns - left) * 8);
}

// A span over the whole line reaches the swath whole (the rotation rows have
// room for every column of the line).
TEST_F(ControllerTest, WideSpansReachTheSwathWhole) {
    config.job[0] = config.job[1] = MakeJob(64);
    ASSERT_EQ(Start(64), 1);
    for (unsigned long l = 0; l < 8; ++l) Line(l, std::vector<unsigned char>(64, 0xFF));
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 1u);
    uint64_t bits = 0;
    for (unsigned char b : swaths[0].data) bits += (uint64_t)__builtin_popcount(b);
    EXPECT_EQ(bits, 64u * 8 * 8);
    EXPECT_EQ(swaths[0].dots[0], 64u * 8 * 8);
}

// A queue that reads its lines in two interleaved planes (the 2400 dpi modes,
// one plane a segment) keeps the last byte of a line whose bytes are odd:
// each plane holds its half of the line rounded up. With planes half the line
// rounded down, that byte's eight dots never reached a swath.
TEST_F(ControllerTest, InterleavedPlanesOfAnOddLineKeepItsLastByte) {
    config.job[0] = config.job[1] = MakeJob(5, 8, 2);
    config.job[0].b2SwathNozzleByteSize = config.job[1].b2SwathNozzleByteSize = 3;  // the planes' columns
    config.segments = 2;
    config.move = 4;  // half the head: each line under two swaths, one of each plane
    ASSERT_EQ(Start(5), 1);
    const unsigned lines = 12;
    for (unsigned long l = 0; l < lines; ++l) Line(l, {0xFF, 0xFF, 0x0F, 0xF0, 0xC3});
    controller.EndPage(0);
    ASSERT_GE(swaths.size(), 4u);
    uint64_t bits = 0;
    for (const SentSwath& s : swaths)
        for (unsigned char b : s.data) bits += (uint64_t)__builtin_popcount(b);
    EXPECT_EQ(bits, lines * 28u);
    unsigned long counts[12];
    controller.GetDotCountsForThePage(counts);
    EXPECT_EQ(counts[0], lines * 28u);
}

// The swath's fire-group count runs from its start to the end of the colour's
// region (a line of the slot plus a guard on each side): the command writer
// finds the next region (a black head's second column) that far on. The
// right print position is that region's end.
TEST_F(ControllerTest, FiregroupCountEndsAtTheColourRegion) {
    config.job[0] = config.job[1] = MakeJob(64, 8);
    ASSERT_EQ(Start(64), 1);
    std::vector<unsigned char> bytes(64, 0);
    for (unsigned i = 10; i < 20; ++i) bytes[i] = 0x18;
    Line(0, bytes);
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 1u);
    const unsigned columns = 64 + 2 * 8, lowestLeft = 10 + 8 / 2;
    EXPECT_EQ(swaths[0].firegroupCount, columns - lowestLeft);  // one fire group per byte
    EXPECT_EQ(swaths[0].left, lowestLeft * 8 * (4800 / 600));
    EXPECT_EQ(swaths[0].right, columns * 8 * (4800 / 600));
}

TEST_F(ControllerTest, PageWithoutInkSendsNothing) {
    ASSERT_EQ(Start(), 1);
    for (unsigned long l = 0; l < 20; ++l) Line(l, {});
    controller.EndPage(0);
    EXPECT_TRUE(swaths.empty());
}

// Two passes with complementary masks: every dot printed exactly once.
TEST_F(ControllerTest, TwoPassShinglingPrintsEachDotOnce) {
    config.shingleMode = 2;  // Shingle50
    config.move = 4;         // half the head per move
    ASSERT_EQ(Start(4), 1);
    const unsigned lines = 12;
    for (unsigned long l = 0; l < lines; ++l) Line(l, {0xFF, 0xFF, 0xFF, 0xFF});
    controller.EndPage(0);
    ASSERT_GE(swaths.size(), 3u);
    std::vector<std::vector<int>> hits(lines, std::vector<int>(32, 0));
    long printed = -1;
    for (const SentSwath& s : swaths) {
        printed += s.move / 2;
        for (int k = 0; k < 8; ++k) {
            const long line = printed + k - 7;
            if (line < 0 || line >= (long)lines) continue;
            for (int x = 0; x < 32; ++x)
                if (s.data[x] & (0x80 >> k)) ++hits[line][x];
        }
    }
    for (unsigned l = 0; l < lines; ++l)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(hits[l][x], 1) << "line " << l << " pixel " << x;
    unsigned long counts[12];
    controller.GetDotCountsForThePage(counts);
    EXPECT_EQ(counts[0], lines * 32u);
}

// The page's dots no swath carries, per ink: two-pass shingling with moves
// of half the head reads every line twice and leaves nothing; moves of the
// whole head read each line once, so each line leaves its ring slot with
// its second mask unread, half its dots (a line of 0xFF: 16 of 32). What
// the swaths sent and what never left add up to the page's dots. The head's
// type and the queue's bank name the ink.
TEST_F(ControllerTest, CountsTheDotsOfLayersLeftWithAPassUnread) {
    struct Case {
        const char* name;
        long move;
        tagDOZCartridgeType type;
        int ink;
        uint64_t unsent;
    } cases[] = {
        {"every line read twice", 4, CT_K, PrintController::INK_BLACK, 0},
        {"every line read once, black head", 8, CT_K, PrintController::INK_BLACK, 12 * 16},
        {"every line read once, colour head", 8, CT_CMY, PrintController::INK_CYAN, 12 * 16},
        {"every line read once, photo head", 8, CT_Kcm, PrintController::INK_LIGHT_CYAN, 12 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.shingleMode = 2;  // Shingle50
        config.move = c.move;
        config.head.type = c.type;
        swaths.clear();
        ASSERT_EQ(Start(4), 1);
        const unsigned lines = 12;
        for (unsigned long l = 0; l < lines; ++l) Line(l, {0xFF, 0xFF, 0xFF, 0xFF});
        controller.EndPage(0);
        uint64_t unsent[PrintController::INKS];
        controller.GetUnsentDotsForThePage(unsent);
        for (int ink = 0; ink < PrintController::INKS; ++ink)
            EXPECT_EQ(unsent[ink], ink == c.ink ? c.unsent : 0u) << PrintController::InkName(ink);
        unsigned long counts[12];
        controller.GetDotCountsForThePage(counts);
        uint64_t sent = 0;
        for (unsigned long n : counts) sent += n;
        EXPECT_EQ(sent + c.unsent, lines * 32u);
        controller.EndDocument(0);
        delete mode;
        mode = nullptr;
    }
}

TEST_F(ControllerTest, LongWhiteRunPrintsStoredDataThenMovesThePaper) {
    ASSERT_EQ(Start(), 1);
    Line(0, {0x40});
    controller.SkipWhiteSpace(50);  // far beyond the 8-line head
    EXPECT_EQ(mode->m_resets, 1);
    Line(51, {0x20});
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 2u);
    EXPECT_EQ(swaths[0].data[1], 0x80);
    // The head printed line 0 while feeding lines 1-7; the rest of the run (43
    // lines) moves at once, rounded down to 40; line 51 is printed, not lost.
    EXPECT_EQ(mode->m_resets, 1);
    EXPECT_EQ(swaths[1].move, (40u + 8) * 2);
    EXPECT_EQ(swaths[1].data[2], 0x10);  // nozzle 3 (bit 4) prints line 51, pixel 2
}

// The paper moves over a long white run as far as the head's line count
// goes, also when the last print before the run ended on an even line (a
// move of 7 from line 7: the head at 14, its trigger line 15). Every dot
// lands on its line when the swaths are laid out from the moves alone.
TEST_F(ControllerTest, TheMoveOverALongWhiteRunStartsWhereTheHeadPrintedLast) {
    config.moves = {8, 7};  // then 8 a move
    ASSERT_EQ(Start(), 1);
    Line(0, {0x40});
    for (unsigned long l = 1; l < 10; ++l) Line(l, {});
    Line(10, {0x20});
    controller.SkipWhiteSpace(50);  // lines 11-60
    Line(61, {0x10});
    controller.EndPage(0);
    EXPECT_EQ(mode->m_resets, 1);
    ASSERT_EQ(swaths.size(), 3u);
    // From line 14 to the line before 60, where the passes start anew.
    EXPECT_EQ(swaths[2].move, (45u + 8) * 2);
    std::vector<std::pair<long, int>> dots;  // (line, pixel) of every dot
    long printed = -1;
    for (const SentSwath& s : swaths) {
        printed += s.move / 2;
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 32 && x < (int)s.data.size(); ++x)
                if (s.data[x] & (0x80 >> k)) dots.emplace_back(printed + k - 7, x);
    }
    const std::vector<std::pair<long, int>> expected = {{0, 1}, {10, 2}, {61, 3}};
    EXPECT_EQ(dots, expected);
}


// One-pass printing skips blank lines, but never further than the print
// mode's next move: after a move of 0 the head prints where it stands, and
// the next line with data is printed at the following move, not lost behind
// a skip the print mode never asked for.
TEST_F(ControllerTest, BlankSkippingNeverGoesPastTheNextMove) {
    config.onePass = 1;
    config.moves = {8, 0};  // the page's first move, then one move of 0
    ASSERT_EQ(Start(), 1);
    Line(0, {0x80});
    for (unsigned long l = 1; l < 8; ++l) Line(l, {});
    Line(8, {0x40});
    for (unsigned long l = 9; l < 16; ++l) Line(l, {});
    controller.EndPage(0);
    ASSERT_EQ(swaths.size(), 2u);
    EXPECT_EQ(swaths[0].data[0], 0x80);
    EXPECT_EQ(swaths[0].nextMove, 8u * 2);  // the 0 move, then 8 lines
    EXPECT_EQ(swaths[1].move, 8u * 2);
    EXPECT_EQ(swaths[1].data[1], 0x80);     // nozzle 0 prints line 8, pixel 1
}
// Mask sets by shingle group (mode 17, cyan tables): a group's lines get
// mask set (group dot sum mod mask sets) when its last line arrives, empty
// lines that finish the page included; until then they print with set 0.
// Line 0 holds 0x1A (3 dots, so set 3); set 0 row 0 masks it to 0x10
// (pixel 3), set 3 to 0x02 (pixel 6).
TEST_F(ControllerTest, ShingleGroupSetsTheMaskSetWhenItsLastLineArrives) {
    const struct {
        unsigned short group;
        size_t column;  // of the one dot of the first swath (nozzle 0: bit 7)
    } cases[] = {
        {16, 3},  // the head prints line 0 at line 7: the group is still open
        {4, 6},   // the finishing lines 1-3 close the group before that
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        swaths.clear();
        if (mode) controller.EndDocument(0);
        delete mode;
        mode = nullptr;
        config.shingleMode = 17;
        config.shingleGroup = c.group;
        config.maskSets = 4;
        ASSERT_EQ(Start(), 1);
        Line(0, {0x1A});
        controller.EndPage(0);
        ASSERT_EQ(swaths.size(), 1u);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(swaths[0].data[i], i == c.column ? 0x80 : 0) << i;
    }
}

TEST_F(ControllerTest, GeometryThatDoesNotFitIsRefused) {
    struct Case {
        unsigned long width;
        unsigned short divisor;
    } cases[] = {
        {5000, 1},     // a queue line wider than a clone block
        {65535, 65534}, // whole planes (2 bytes each) past 65535 bytes a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        if (mode) {
            controller.EndDocument(0);
            delete mode;
            mode = nullptr;
        }
        config.job[0] = MakeJob(c.width, 0, c.divisor);
        EXPECT_EQ(Start(c.width), 0);
        EXPECT_STRNE(controller.GetLastError(), "");
        unsigned char line[8] = {0xFF};
        EXPECT_EQ(controller.OutputRaster(line, 0, 0, 8, widths, 8), 0);
    }
}

TEST(ControllerStatics, EuclidsAlgorithm) {
    EXPECT_EQ(PrintController::EuclidsAlgorithm(600, 1200), 600u);
    EXPECT_EQ(PrintController::EuclidsAlgorithm(300, 0), 300u);
    EXPECT_EQ(PrintController::EuclidsAlgorithm(0, 0), 0u);
    EXPECT_EQ(PrintController::EuclidsAlgorithm(360, 600), 120u);
}

// Many geometries, shifts, splits and drops with random lines and ranges
// that overrun the line: nothing is read or written outside the buffers (the
// sanitizer build checks), and every swath lies inside its buffer.
TEST_F(ControllerTest, RandomGeometriesStayInsideTheirBuffers) {
    std::mt19937 random(7);
    size_t total = 0;
    for (int round = 0; round < 40; ++round) {
        swaths.clear();
        const unsigned long width = 1 + random() % 40;
        const unsigned short guard = (unsigned short)(random() % 9);
        const unsigned short divisor = (unsigned short)(1 + random() % 2);
        config = FakeModeConfig();
        config.job[0] = MakeJob(width, guard, divisor);
        config.job[1] = MakeJob(width, guard, divisor);
        config.move = 1 + (long)(random() % 10);
        config.shingleMode = (unsigned char)(random() % 24);
        config.printer.b4PixelGroupSize = 1u << (random() % 3);
        config.head.nozzles = (unsigned short)(8 * (1 + random() % 3));
        config.head.colours = (unsigned short)(1 + random() % 3);
        config.head.drops = (unsigned char)(1 + random() % 2);
        config.head.queues = (unsigned char)(config.head.colours * config.head.drops);
        config.printer.b4SwathSizeMultiplier = config.head.colours * config.head.nozzles / 8u;
        config.head.shift = (unsigned short)(random() % 40);
        config.head.combine2To2 = random() % 2;
        config.head.split = (tagQueueSplitType)(random() % 3);
        config.head.readsPerPass = (unsigned char)(1 + random() % 2);
        config.head.bankOffsets[1] = (int)(random() % 5);
        config.head.bankOffsets[2] = (int)(random() % 9);
        if (mode) {
            controller.EndDocument(0);
            delete mode;
            mode = nullptr;
        }
        ASSERT_EQ(Start(width, 60), 1) << controller.GetLastError();
        descriptor.b2Slot1NumberOfPlanes = config.head.colours;
        ASSERT_EQ(controller.StartPage(&page, &descriptor), 1);
        const unsigned long bytes = width * config.head.colours;
        for (unsigned long l = 0; l < 40; ++l) {
            if (random() % 5 == 0) {
                controller.SkipWhiteSpace(random() % 30);
                continue;
            }
            std::vector<unsigned char> line(bytes);
            for (auto& b : line) b = (unsigned char)random();
            const unsigned long shortBy = random() % 3;  // a raster shorter than the page line
            controller.OutputRaster(line.data(), l + random() % 3, random() % (width + 4), random() % (width + 8),
                                    widths, bytes - (shortBy < bytes ? shortBy : 0));
        }
        controller.EndPage((unsigned char)(random() % 4 == 0));
        for (const SentSwath& s : swaths) EXPECT_LE(s.data.size(), controller.GetSwathByteSize());
        total += swaths.size();
    }
    EXPECT_GT(total, 40u);  // the rounds did build swaths
}

}  // namespace
