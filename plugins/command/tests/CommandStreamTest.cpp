// A whole raster-mode page of the printer-command writer, byte for byte: the
// expected bytes are worked out by hand from the command layouts (job
// information, raster start page, raster plane data, raster end page, end of
// job) for one small page, not taken from the writer's own output.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "CommandDecode.h"
#include "SendCommand.h"
#include "TestHeads.h"
#include "TolvanePrinterCommand.h"
#include "XAVO.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Keeps every push: the stream and where each push starts.
class RecordingSender : public SendCommand {
public:
    uint32_t SendPrintCommand(const unsigned char* bytes, uint32_t length) override {
        pushes.push_back(length);
        stream.insert(stream.end(), bytes, bytes + length);
        return 1;
    }
    Bytes stream;
    std::vector<uint32_t> pushes;
};

void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

}  // namespace

// Family 4, sub-family 12 (no family adjustment applies on plain paper),
// normal quality on plain paper (pass factor 1), black only (file type 10,
// one plane), 20 pixels wide and 3 lines high at 300 x 1200 dpi input; two
// rows with a missing row between them, buffered (16 rows) and sent raw per
// plane.
PrinterCommand::tagPrinterCmdPageInfo SmallPage() {
    PrinterCommand::tagPrinterCmdPageInfo page{};
    page.b4PrintableHeight = 3;
    page.b4PrintableWidth = 20;
    page.b4SwathByteSize = 0;  // raster mode
    page.sb4LeftMargin = 3;
    page.sb4TopMargin = 5;
    page.sb4PaperCharacteristics = 2;
    page.sb4PaperTrayLocation = 4;
    page.sb4MediaType = 1;
    page.sb4RawMediaType = 1;
    page.sb4PrintQuality = 2;
    page.b2NonDraftHorizontalAlignment = 230;
    page.b2NonDraftVerticalAlignment = 9;
    page.b2HorizontalInputResolution = 300;
    page.b2Slot1DraftBidi = 12;
    page.b2Slot2DraftBidi = 85;
    page.ab2Slot1Bidi[0] = 37, page.ab2Slot1Bidi[1] = 30, page.ab2Slot1Bidi[2] = 30;
    page.ab2Slot2Bidi[0] = 90, page.ab2Slot2Bidi[1] = 40, page.ab2Slot2Bidi[2] = 40;
    page.b2Slot2SkewValue = 7;
    page.b2VerticalInputResolution = 1200;
    page.b4PrinterFamily = 4;
    page.b4PrinterSubFamily = 12;
    page.b2Slot1VerticalBidi = 40;
    page.b2Slot2VerticalBidi = 40;
    for (int i = 0; i < 8; ++i) page.ab2NozzleOffsetAdjust[i] = uint16_t(101 + i);
    page.b2PhysicalWidth = 1000;
    page.sb4LeftMarginAdjust = 2;
    page.sb4TopMarginAdjust = 1;
    page.b4HeadToHeadOffsetK = 1000;
    page.sb4BinaryDescriptor = 5;
    page.sb4FileType = 10;
    page.sb4Slot1Type = 0;
    page.sb4Slot2Type = 0;
    page.b2Slot1NumberOfPlanes = 1;
    page.b2Slot2NumberOfPlanes = 0;
    page.ab4VerticalRes[0] = 300, page.ab4VerticalRes[1] = 600;
    page.ab4HorizontalRes[0] = 600, page.ab4HorizontalRes[1] = 1200;
    page.ab4VerticalInputRes[0] = 1200, page.ab4VerticalInputRes[1] = 1200;
    page.ab4HorizontalInputRes[0] = 300, page.ab4HorizontalInputRes[1] = 300;
    page.sb4DuplexType = 1;
    page.sb4DuplexDryTimeDelay = 1;
    page.sb4PageIntent = 2;
    return page;
}

TEST(CommandStream, ASmallRasterPageByteForByte) {
    PrinterCommand::tagPrinterCmdPageInfo page = SmallPage();
    XAVO::PROPERTIES settings;
    settings.SetProperty("CompressRasters", 0u, "EPrintCommandGenerator");
    TestHead colour(TestHead::Colour), photo(TestHead::Photo);  // bank offsets 120, 60, 0 and 97, 55, 0

    RecordingSender sender;
    TolvanePrinterCommand writer;
    writer.SetDebugProperties(&settings);
    writer.SetPrintheads(&colour, &photo);
    ASSERT_EQ(writer.StartDocument(&sender), 1u);
    ASSERT_EQ(writer.StartPage(&page), 1u);
    unsigned char row0[3] = {0x80, 0x00, 0x10};
    unsigned char row2[3] = {0x00, 0x0F, 0xF0};
    writer.SendRasterToPrinter(0, 0, 0, 19, 20, 3, row0);
    writer.SendRasterToPrinter(0, 2, 4, 19, 20, 3, row2);
    EXPECT_EQ(writer.EndPage(0), 1u);
    EXPECT_EQ(writer.EndDocument(0), 1u);

    Bytes expected;
    // Job information: 1B 2A 81 00 'V', "TV" (sub-family not 0), 00, then
    // 16-bit little-endian fields from byte 8.
    expected.insert(expected.end(), {0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0x00});
    Le16(expected, 10);    // 8: file type
    Le16(expected, 600);   // 10: slot-1 horizontal resolution
    Le16(expected, 1);     // 12: planes of both slots
    Le16(expected, 40);    // 14: 600 / 300 x 20 printer dots
    Le16(expected, 3);     // 16: printable height
    Le16(expected, 1);     // 18: bits per pixel of file type 10
    Le16(expected, 40);    // 20: left start offset = 3 x 8 x 1 + 1 x 2 x 8
    Le16(expected, 24);    // 22: top of form (5 x 16 x 1 + 1 x 16 = 96) / 4
    expected.insert(expected.end(), {0x00, 0x00});  // 24, 25
    Le16(expected, 224);   // 26: non-draft horizontal alignment, at most 224
    Le16(expected, 9);     // 28: non-draft vertical alignment
    Le16(expected, 80);    // 30: slot-2 colour-1 bidirectional, at most 80
    Le16(expected, 37);    // 32: slot-1 colour-1 bidirectional
    Le16(expected, 7);     // 34: skew code (slot-2 skew value 7 lies in 5..11)
    Le16(expected, 80);    // 36: slot-2 draft bidirectional, at most 80
    Le16(expected, 12);    // 38: slot-1 draft bidirectional
    Le16(expected, 600);   // 40: slot-2 vertical resolution (file type 10)
    Le16(expected, 0);     // 42
    Le16(expected, 1152);  // 44: left start position = 1000 + 40 + (224 - 112)
    Le16(expected, 1149);  // 46: after the bidirectional move of a direction-0 swath: 37 - 40 = -3
    for (uint32_t v : {120, 60, 0}) Le16(expected, v);             // 48-52: slot-1 bank offsets
    for (uint32_t v : {101, 103, 105, 107}) Le16(expected, v);     // 54-60: slot-1 nozzle offsets
    Le16(expected, 1200);  // 62: slot-2 horizontal resolution
    Le16(expected, 40);    // 64: page width in printer dots
    Le16(expected, 0);     // 66
    Le16(expected, 40);    // 68: left start offset
    Le16(expected, 40);    // 70: left start offset
    for (uint32_t v : {97, 55, 0}) Le16(expected, v);              // 72-76: slot-2 bank offsets
    for (uint32_t v : {102, 104, 106, 108}) Le16(expected, v);     // 78-84: slot-2 nozzle offsets
    ASSERT_EQ(expected.size(), 86u);

    // Raster start page: 1B 23 01 00, length 160, 0x001C, 30 items (tag, 02,
    // value). Vertical multiplier 1200 / 600 = 2, horizontal 1 (300 dpi),
    // width factor 1, pass factor 1.
    expected.insert(expected.end(), {0x1B, 0x23, 0x01, 0x00});
    Be32(expected, 160);
    Be16(expected, 0x001C);
    const uint32_t items[30][2] = {
        {1, 10},       // file type 10
        {2, 0},        // paper characteristics 2
        {3, 1},        // bit 0: characteristics 2; no edge-to-edge
        {4, 0},        // media type 1
        {5, 3},        // tray location 4
        {6, 2},        // slot-1 vertical input resolution 1200
        {7, 0},        // slot-1 horizontal input resolution 300
        {8, 2},        // page intent 2
        {9, 500},      // physical width 1000, halved
        {10, 0},
        {11, 1},       // printable height 3, halved
        {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0},
        {18, 3},       // left margin 3 x 1 x 1
        {19, 10},      // top margin 5 x 2 x 1
        {20, 6},       // height 3 x 2 x 1
        {21, 20},      // width 20 x 1 x 1
        {22, 6},
        {23, 20},
        {24, 0}, {25, 0},
        {26, 1},       // print quality 2
        {30, 3},
        {34, 0},       // duplex type 1
        {36, 16},      // rows buffered per command
        {38, 0xFFFE},  // dry time delay 1
    };
    for (const auto& item : items) {
        Be16(expected, item[0]);
        expected.push_back(0x02);
        Be16(expected, item[1]);
    }
    ASSERT_EQ(expected.size(), 86u + 160u);

    // The page end flushes the buffered rows: rows 0, 1 (missing, zero) and
    // 2 as one raster plane data command of the one plane (id 3), raw: the
    // 24-byte header, the three rows' dot counts, the rows.
    expected.insert(expected.end(), {0x1B, 0x23, 0x01, 0x05});
    Be32(expected, 24 + 4 * 3 + 9);  // total length
    Be32(expected, 0);               // first row
    Be16(expected, 0);               // first column
    Be16(expected, 3);               // rows
    Be16(expected, 20);              // pixels per row
    Be16(expected, 0);               // first pixel: first non-zero byte 0 x 8
    Be16(expected, 16);              // end pixel: last non-zero byte 2 x 8
    expected.push_back(0);           // uncompressed
    expected.push_back(3);           // the page's one plane
    for (uint32_t dots : {2, 0, 8}) Be32(expected, dots);
    expected.insert(expected.end(), {0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0F, 0xF0});
    // The page's raster end page waits for what follows: the end of the
    // document closes the last page (flag 0), then the end of job.
    expected.insert(expected.end(), {0x1B, 0x23, 0x01, 0x02, 0x00});
    expected.insert(expected.end(), {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC});

    EXPECT_EQ(sender.stream, expected);
    EXPECT_EQ(sender.pushes, (std::vector<uint32_t>{86, 160, 24, 12, 9, 5, 8}));
}

namespace {

// A black swath as the swath builder hands it over: positions before the
// writer's offsets, its next-swath fields from the swath after it.
PrinterCommand::tagPrinterCmdSwathInfo Swath(tagDOZCartridgeType head, tagDOZCartridgeLocationType slot,
                                             uint16_t left, uint16_t firegroups, uint32_t move) {
    PrinterCommand::tagPrinterCmdSwathInfo s{};
    s.ePrintHead = head;
    s.eSlot = slot;
    s.ePrintDirection = tagPrintDirection(1);
    s.b2LeftPrintPos = left;
    s.b2RightPrintPos = uint16_t(left + firegroups * 16);
    s.b2FiregroupCount = firegroups;
    s.bBytesPerFireGroup = 80;
    s.eCompression = tagDOZCompressionType(0);
    s.b4VertMoveBeforePrint = move;
    s.b2PrintSpeed = 15;
    return s;
}

void Follow(PrinterCommand::tagPrinterCmdSwathInfo& s, const PrinterCommand::tagPrinterCmdSwathInfo& next) {
    s.eNextPrintHead = next.ePrintHead;
    s.eNextSlot = next.eSlot;
    s.eNextPrintDirection = next.ePrintDirection;
    s.b2NextLeftPrintPos = next.b2LeftPrintPos;
    s.b2NextRightPrintPos = next.b2RightPrintPos;
    s.b4NextVertMoveBeforePrint = next.b4VertMoveBeforePrint;
}

std::vector<CommandDecode::Command> SwathPage(PrinterCommand::tagPrinterCmdPageInfo page,
                                              std::vector<PrinterCommand::tagPrinterCmdSwathInfo> swaths) {
    page.b4SwathByteSize = 1000;  // swath mode
    for (size_t i = 0; i < swaths.size(); ++i) Follow(swaths[i], swaths[i + 1 < swaths.size() ? i + 1 : i]);
    TestHead colour(TestHead::Colour), photo(TestHead::Photo);
    RecordingSender sender;
    TolvanePrinterCommand writer;
    writer.SetPrintheads(&colour, &photo);
    writer.StartDocument(&sender);
    EXPECT_EQ(writer.StartPage(&page), 1u);
    for (auto& s : swaths) writer.PrintSwath(&s);
    writer.EndPage(0);
    std::vector<CommandDecode::Command> commands;
    std::string error;
    EXPECT_TRUE(CommandDecode::ParseCommandStream(sender.stream.data(), sender.stream.size(), commands, &error))
        << error;
    return commands;
}

std::vector<std::vector<uint8_t>> Of(const std::vector<CommandDecode::Command>& commands, CommandDecode::Kind kind) {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& c : commands)
        if (c.kind == kind) found.push_back(c.bytes);
    return found;
}

}  // namespace

// The next-swath fields of a swath header (bytes 28-31) are the following
// swath's left and right print positions, each adjusted for the slot that
// swath prints on: slot type 0 adds the page's left start position (1152),
// slot type 1 its left start offset (40); family 4 takes 256 off; the right
// position is the left plus the fire groups x 16. The page's last swath is
// its own next swath.
TEST(CommandStream, NextSwathFieldsComeFromTheFollowingSwath) {
    PrinterCommand::tagPrinterCmdPageInfo page = SmallPage();
    page.b4DualHeadPrinting = 0;
    const auto commands = SwathPage(page, {Swath(tagDOZCartridgeType(3), CL_SLOT1, 300, 10, 100),
                                           Swath(tagDOZCartridgeType(3), CL_SLOT2, 500, 12, 200),
                                           Swath(tagDOZCartridgeType(3), CL_SLOT1, 700, 14, 300)});
    const auto headers = Of(commands, CommandDecode::Kind::SwathHeader);
    ASSERT_EQ(headers.size(), 3u);
    const uint32_t left[3] = {300 + 1152 - 256, 500 + 40 - 256, 700 + 1152 - 256};
    const uint32_t right[3] = {left[0] + 160, left[1] + 192, left[2] + 224};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const size_t next = k + 1 < 3 ? k + 1 : k;
        EXPECT_EQ(CommandDecode::Be16(headers[k], 20), left[k]);
        EXPECT_EQ(CommandDecode::Be16(headers[k], 28), left[next]);
        EXPECT_EQ(CommandDecode::Be16(headers[k], 30), right[next]);
        EXPECT_EQ(headers[k][32], 1);  // the next swath runs in direction 1
    }
}

// The pre-position of a page's first swath: in dual-head printing, with the
// next swath on the other slot type, in the same direction and without a
// move, the smaller of the two left positions, the next one adjusted for its
// own slot: min(300 + 1152 - 256, 500 + 40 - 256) = 284.
TEST(CommandStream, PrePositionTakesTheFollowingSwathsPosition) {
    PrinterCommand::tagPrinterCmdPageInfo page = SmallPage();
    page.b4DualHeadPrinting = 1;
    page.b4MaximumDualHeadMemory = 1000000;
    const auto commands = SwathPage(page, {Swath(tagDOZCartridgeType(3), CL_SLOT1, 300, 10, 100),
                                           Swath(tagDOZCartridgeType(2), CL_SLOT2, 500, 0, 0)});
    const auto pre = Of(commands, CommandDecode::Kind::PrePosition);
    ASSERT_EQ(pre.size(), 1u);
    // 1B 2A 05 07, position, direction 1, window 15 x 2, quality 2 (plain paper).
    EXPECT_EQ(pre[0], (std::vector<uint8_t>{0x1B, 0x2A, 0x05, 0x07, 0x01, 0x1C, 0x01, 0x1E, 0x02}));
    const auto headers = Of(commands, CommandDecode::Kind::SwathHeader);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(CommandDecode::Be16(headers[0], 28), 284u);
    EXPECT_EQ(CommandDecode::Be16(headers[1], 20), 284u);
    EXPECT_EQ(headers[0][34] & 0x0F, 0x05);  // the pair's next head code
}
