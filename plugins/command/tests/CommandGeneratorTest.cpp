// The command generator element in the harness: page start, swaths or
// rasters, page end -> the command stream, decoded and checked.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "CommandDecode.h"
#include "EPrintCommandGenerator.h"
#include "ElementHarness.h"
#include "QObjects.h"
#include "StreamDots.h"
#include "TestHeads.h"

namespace {

using Bytes = std::vector<uint8_t>;
using CommandDecode::Command;
using CommandDecode::Kind;

// Fixture that runs EPrintCommandGenerator in an ElementHarness with the command plugin loaded,
// collects every print command's bytes in arrival order into `stream` and every error message into
// `errors`; each test then parses `stream` with CommandDecode and checks command kinds and field
// bytes.
class GeneratorTest : public ::testing::Test {
protected:
    // The order matters: the plugin must be added before the element gets the framework, and the
    // harness is built around the configured element; a failed ASSERT here ends the test before
    // its body runs.
    void SetUp() override {
        ASSERT_TRUE(framework.AddPlugin(COMMAND_PLUGIN_PATH));
        element = new EPrintCommandGenerator;
        element->SetFramework(&framework);
        harness.reset(new ElementHarness(element));
        ASSERT_EQ(harness->InitializeResult(), 1);
        // Appending each QPrintCommand's bytes in order makes `stream` the exact byte stream the
        // printer would receive, so a single parse covers the whole job; other message types are
        // only recorded by the harness.
        harness->Output().inspector = [this](XAVO::QObject* m) {
            if (m->GetType() == QTYPE_PRINTCOMMAND) {
                auto* c = static_cast<QPrintCommand*>(m);
                stream.insert(stream.end(), c->m_pbCommand, c->m_pbCommand + c->m_b4CommandByteLength);
            } else if (m->GetType() == QTYPE_ERROR) {
                // Errors are kept as "<ErrorID> <ErrorString>", the form the error tests compare
                // against, for example "8 Failure in PCG start page."; the id starts at 0 and the
                // text at the given default when a property is absent.
                int id = 0;
                char text[200];
                m->GetProperty("ErrorID", &id, 0);
                m->GetProperty("ErrorString", text, sizeof text, "");
                errors.push_back(std::to_string(id) + " " + text);
            }
        };
    }

    // Names TolvanePrinterCommand as the writer class and returns the harness's push result, which
    // the tests expect to be 1 on success and 0 when the writer cannot be made.
    int StartDoc() {
        QStartDoc doc;
        doc.SetProperty("PrinterCommandClassName", "TolvanePrinterCommand");
        return harness->Push(&doc);
    }

    // A page of mode 50 (colour and black, 1200 dpi) or a raster page.
    void FillPage(QStartPage& page, bool swaths) {
        // `swaths` picks between two pages: a 2400-wide swath page at 1200 dpi (descriptor 50,
        // file type 12, slot 2 black of type 3 with one plane) and a 64-wide raster page at 600
        // dpi (descriptor 130, file type 11, slot 2 of type 1 with no planes).
        page.SetProperty("PrintableWidth", swaths ? 2400 : 64);
        page.SetProperty("PrintableHeight", 3000);
        page.SetProperty("PhysicalWidth", 2550);
        page.SetProperty("PrinterFamily", 5);
        page.SetProperty("PrinterSubFamily", 5);
        page.SetProperty("MediaType", 1);
        page.SetProperty("PrintQuality", 2);
        page.SetProperty("PaperTrayLocation", 2);
        page.SetProperty("PaperCharacteristics", 1);
        page.SetProperty("HorizontalInputResolution", swaths ? 1200 : 600);
        page.SetProperty("BuildSwaths", swaths ? 1 : 0);
        // The heads go in as the addresses of the fixture's TestHead members, cast to an integer
        // property, so they stay valid for the whole test.
        page.SetProperty("Slot1PrintHead", (unsigned long)&colourHead);
        page.SetProperty("Slot2PrintHead", (unsigned long)&blackHead);
        // Alignment at its zero points (the message declares them unset).
        page.SetProperty("NonDraftHorizontalAlignment", 112);
        // These six bidirectional alignments at 40, with the horizontal one at 112, leave the left
        // start position at the unadjusted 5702 that the swath test reads back from the job
        // information.
        for (const char* key : {"Slot1DraftBidiAlignment", "Slot2DraftBidiAlignment",
                                "Slot1NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment",
                                "Slot1_Magenta_NonDraft_Bidi", "Slot1_Yellow_NonDraft_Bidi"})
            page.SetProperty(key, 40);
        // Zero margins give the "no offset" case of the left start position checked in the swath
        // test.
        page.m_sb4LeftMargin = 0;
        page.m_sb4TopMargin = 0;
        XAVO::PROPERTIES& d = page.m_DescriptorProperties;
        d.SetProperty("CMYKBinaryDescriptor", swaths ? 50 : 130);
        d.SetProperty("FileType", swaths ? 12 : 11);
        d.SetProperty("Slot1Type", 4);
        d.SetProperty("Slot2Type", swaths ? 3 : 1);
        d.SetProperty("Slot1NumberOfPlanes", 3);
        d.SetProperty("Slot2NumberOfPlanes", swaths ? 1 : 0);
        // Every resolution key gets the same value; the mixed-resolution test overrides only the
        // slot-1 horizontal ones afterwards.
        unsigned res = swaths ? 1200 : 600;
        for (const char* key : {"Slot1VerticalRes", "Slot1HorizontalRes", "Slot1VerticalInputRes",
                                "Slot1HorizontalInputRes", "Slot2VerticalRes", "Slot2HorizontalRes",
                                "Slot2VerticalInputRes", "Slot2HorizontalInputRes"})
            d.SetProperty(key, res);
    }

    // Parses the whole collected stream; the EXPECT reports the decoder's error text but still
    // returns the commands parsed so far, so the following kind comparison shows where the stream
    // went wrong.
    std::vector<Command> Commands() {
        std::vector<Command> out;
        std::string error;
        EXPECT_TRUE(CommandDecode::ParseCommandStream(stream.data(), stream.size(), out, &error)) << error;
        return out;
    }

    static std::vector<Kind> Kinds(const std::vector<Command>& commands) {
        std::vector<Kind> kinds;
        for (const Command& c : commands) kinds.push_back(c.kind);
        return kinds;
    }

    // The heads and the collected stream are members so their lifetimes cover all pushes of a
    // test.
    XAVO::FRAMEWORK framework;
    EPrintCommandGenerator* element = nullptr;
    std::unique_ptr<ElementHarness> harness;
    TestHead colourHead{TestHead::Colour};
    TestHead blackHead{TestHead::Mono};
    Bytes stream;
    std::vector<std::string> errors;
};

// Deterministic sparse data: with a fixed seed, about one byte in five is set, always to a value
// in 1-255, so a chosen byte is never zero; the second rng() call on chosen bytes is part of the
// sequence, so the same seed always yields the same bytes.
Bytes Sparse(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n, 0);
    for (auto& x : b)
        if (rng() % 5 == 0) x = uint8_t(1 + rng() % 255);
    return b;
}

// Full swath job: the order expected is job, paper and page information, then for the colour swath
// a pre-position, the first move loading the paper, header, one segment per non-empty colour and
// end of swath; then the black swath's 200-unit move, its header, two segments, end of swath,
// eject at page end and end of job at document end.
TEST_F(GeneratorTest, SwathPageBecomesTheDecodedCommandStream) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, true);
    EXPECT_EQ(harness->Push(&page), 1);
    // Nothing is sent at page start in swath mode; the job information appears only after the
    // QSwathSize below.
    EXPECT_TRUE(stream.empty());  // the writer waits for the swath size

    QSwathSize size;
    size.SetProperty("SwathByteSize", 100000u);
    EXPECT_EQ(harness->Push(&size), 1);

    // Colour swath: cyan and magenta groups of 60 units of 40 bytes, the
    // magenta group 8 x 10 units after the cyan one; printed left to right.
    Bytes colour = Sparse((80 + 60) * 40, 1);
    QSwath c;
    c.m_pbSwathStart = colour.data();
    c.m_b4SwathByteSize = uint32_t(colour.size());
    c.m_ePrintHead = CT_CMY;
    c.m_eNextPrintHead = CT_K;
    c.m_bBytesPerFireGroup = 40;
    c.m_eCompression = tagDOZCompressionType(3);
    c.m_b2CyanFiregroupCount = 60;
    c.m_b2MagentaFiregroupCount = 60;
    c.m_b2SwathNozzelByteSize = 10;
    c.m_ePrintDirection = PD_LTOR;
    c.m_eNextPrintDirection = PD_RTOL;
    c.m_b4VertMoveBeforePrint = 100;
    c.m_b2LeftPrintPos = 1000;
    c.m_eSlotType = CL_SLOT1;
    c.m_eNextSlotType = CL_SLOT2;
    // 61 units (60 plus the one the group mask adds) times 160 is 9760, and 20 % of 9760 is 1952,
    // the count that must give density code 8 in the header.
    c.m_ab4DotCount[0] = 1952;  // cyan at 20 % of 61 units x 160
    EXPECT_EQ(harness->Push(&c), 1);

    // Black swath: two groups of 60 units of 80 bytes, right to left.
    Bytes black = Sparse((80 + 60) * 80, 2);
    QSwath k;
    k.m_pbSwathStart = black.data();
    k.m_b4SwathByteSize = uint32_t(black.size());
    k.m_ePrintHead = CT_K;
    k.m_bBytesPerFireGroup = 80;
    k.m_eCompression = tagDOZCompressionType(3);
    k.m_b2FiregroupCount = 60;
    k.m_b2SwathNozzelByteSize = 10;
    k.m_ePrintDirection = PD_RTOL;
    k.m_eNextPrintDirection = PD_LTOR;
    k.m_b4VertMoveBeforePrint = 200;
    k.m_eSlotType = CL_SLOT2;
    k.m_b2PrintSpeed = 30;  // nozzle window
    k.m_bPasses = 4;        // trailing flag byte
    k.m_fJumpZone = 1;      // small steps
    EXPECT_EQ(harness->Push(&k), 1);

    QEndPage end;
    EXPECT_EQ(harness->Push(&end), 1);
    QEndDoc endDoc;
    EXPECT_EQ(harness->Push(&endDoc), 1);

    std::vector<Command> commands = Commands();
    const std::vector<Kind> expected = {
        Kind::JobInformation, Kind::PaperInformation, Kind::PageInformation,
        Kind::PrePosition,    Kind::LoadPaperAndMove, Kind::SwathHeader,
        Kind::Segment,        Kind::Segment,          Kind::EndOfSwath,
        Kind::AdvancePaper,   Kind::AdvancePaper,     Kind::AdvancePaper,
        Kind::SwathHeader,    Kind::Segment,
        Kind::Segment,        Kind::EndOfSwath,       Kind::EjectPaper,
        Kind::EndOfJob};
    ASSERT_EQ(Kinds(commands), expected);

    // Job information: "TV", file type 12, 1200 dpi, 3 + 1 planes.
    const Bytes& job = commands[0].bytes;
    EXPECT_EQ(job[5], 'T');
    EXPECT_EQ(job[6], 'V');
    EXPECT_EQ(CommandDecode::Le16(job, 8), 12u);
    EXPECT_EQ(CommandDecode::Le16(job, 10), 1200u);
    EXPECT_EQ(CommandDecode::Le16(job, 12), 4u);
    // Slot-1 bank offsets 120 and 60 reappear as the cyan and magenta start values in the colour
    // swath header.
    EXPECT_EQ(CommandDecode::Le16(job, 48), 120u);  // colour-bank offsets of slot 1
    EXPECT_EQ(CommandDecode::Le16(job, 50), 60u);
    // Left start position: the black head-to-head default 5702, no offset,
    // alignments at their zero points; the same after the bidirectional
    // adjustment of a direction-0 swath.
    EXPECT_EQ(CommandDecode::Le16(job, 44), 5702u);
    EXPECT_EQ(CommandDecode::Le16(job, 46), 5702u);
    EXPECT_EQ(CommandDecode::Le16(job, 26), 112u);
    EXPECT_EQ(CommandDecode::Le16(job, 32), 40u);
    EXPECT_EQ(CommandDecode::Le16(job, 34), 8u);  // skew code of family 5
    // Paper information of family 5: timing 1600 / 1500.
    EXPECT_EQ(CommandDecode::Be16(commands[1].bytes, 10), 1600u);
    // Load position: plain paper's 1285 less the family's 20.
    EXPECT_EQ(CommandDecode::Be16(commands[1].bytes, 18), 1265u);
    EXPECT_EQ(CommandDecode::Be16(commands[1].bytes, 20), 2550u);
    EXPECT_EQ(commands[1].bytes[8], '0');
    EXPECT_EQ(commands[1].bytes[9], 2);  // 1200 dpi
    EXPECT_EQ(CommandDecode::Be16(commands[1].bytes, 12), 1500u);
    EXPECT_EQ(commands[1].bytes[27], 1);  // normal quality
    // Page information of file type 12 on plain paper.
    EXPECT_EQ(commands[2].bytes[6], 3);
    // The first sheet is loaded with the first move.
    EXPECT_EQ(CommandDecode::Distance(commands[4]), 100u);
    // 200 in steps of 80.
    EXPECT_EQ(CommandDecode::Distance(commands[9]), 80u);
    EXPECT_EQ(CommandDecode::Distance(commands[10]), 80u);
    EXPECT_EQ(CommandDecode::Distance(commands[11]), 40u);

    // Colour swath header.
    const Bytes& h = commands[5].bytes;
    EXPECT_EQ(h[8], 2);                                 // normal quality
    EXPECT_EQ(h[9], 1);                                 // left to right
    // Left position 1000 + 5702 - 128.
    EXPECT_EQ(CommandDecode::Be16(h, 20), 6574u);
    EXPECT_EQ(CommandDecode::Be16(h, 22), 120u);        // cyan: bank offset + start
    EXPECT_EQ(CommandDecode::Be16(h, 24), 60u);         // magenta
    EXPECT_EQ(CommandDecode::Be16(h, 26), 0u);          // yellow: no units
    EXPECT_EQ(h[34], '1');                              // next: the black head
    EXPECT_EQ(h[35], 0);                                // plain paper
    // Pre-position at the left position, direction 1, normal quality.
    const Bytes& pre = commands[3].bytes;
    EXPECT_EQ(CommandDecode::Be16(pre, 4), 6574u);
    EXPECT_EQ(pre[6], 1);
    EXPECT_EQ(pre[8], 2);
    EXPECT_EQ(h[11], '3');                              // the colour head's code
    EXPECT_EQ(CommandDecode::Be16(h, 14), 61u);         // cyan units, +1 for the group mask
    EXPECT_EQ(CommandDecode::Be16(h, 16), 61u);
    EXPECT_EQ(CommandDecode::Be16(h, 18), 0u);
    EXPECT_EQ(h[39] >> 4, 8);                           // density of 20 %
    EXPECT_EQ(h[56], 8);
    EXPECT_EQ(h[74], 2);
    EXPECT_EQ(h[75], 1);
    EXPECT_EQ(h[76], 2);
    EXPECT_EQ(h[77], 0xFF);
    EXPECT_EQ(h[89], 0xFF);
    EXPECT_EQ(commands[8].bytes[7], 0x01);

    // Segments decode to the groups of the swath.
    const size_t groupOffsets[2] = {0, 80 * 40};
    // Both colour segments must use segment compression 2 with colours 1 and 2, and the data
    // decoded from their group masks must equal the original bytes of each group.
    for (int s = 0; s < 2; ++s) {
        CommandDecode::SegmentView seg;
        ASSERT_TRUE(CommandDecode::ReadSegment(commands[6 + s], seg));
        EXPECT_EQ(seg.compression, 2);
        EXPECT_EQ(seg.colour, s + 1);
        Bytes back;
        ASSERT_TRUE(CommandDecode::DecodeGroupMask(seg.data.data(), seg.data.size(), 2400, false, back));
        EXPECT_EQ(back, Bytes(colour.begin() + groupOffsets[s], colour.begin() + groupOffsets[s] + 2400));
    }

    // Black swath: right to left, two groups in reverse.
    const Bytes& bh = commands[12].bytes;
    EXPECT_EQ(bh[9], 2);
    EXPECT_EQ(bh[10], 60);
    EXPECT_EQ(bh[36], 4);
    EXPECT_EQ(bh[11], '1');
    EXPECT_EQ(CommandDecode::Be16(bh, 12), 61u);
    EXPECT_EQ(bh[56], 4);
    EXPECT_EQ(bh[74], 2);
    EXPECT_EQ(bh[75], 0);
    EXPECT_EQ(bh[76], 1);
    const size_t blackOffsets[2] = {0, 80 * 80};
    for (int s = 0; s < 2; ++s) {
        CommandDecode::SegmentView seg;
        ASSERT_TRUE(CommandDecode::ReadSegment(commands[13 + s], seg));
        Bytes back;
        ASSERT_TRUE(CommandDecode::DecodeGroupMask(seg.data.data(), seg.data.size(), 4800, true, back));
        EXPECT_EQ(back, Bytes(black.begin() + blackOffsets[s], black.begin() + blackOffsets[s] + 4800));
    }

    // Swaths are not forwarded; everything else is, commands included.
    for (unsigned short type : harness->Output().types) EXPECT_NE(type, QTYPE_SWATH);
    EXPECT_TRUE(errors.empty());
}

// Buffered raster page: at page start the job information and a 30-item raster start page go out
// at once; at page end each of the three planes is sent as one plane command holding all four
// rows, followed by the raster end page and, at document end, the end of job.
TEST_F(GeneratorTest, BufferedRasterPageSendsPlanesAndDecodes) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    EXPECT_EQ(harness->Push(&page), 1);
    // Raster mode starts the writer's page at once.
    std::vector<Command> started = Commands();
    ASSERT_EQ(Kinds(started), (std::vector<Kind>{Kind::JobInformation, Kind::RasterStartPage}));
    std::vector<std::pair<uint16_t, uint16_t>> items;
    ASSERT_TRUE(CommandDecode::ReadRasterStartPage(started[1], items));
    ASSERT_EQ(items.size(), 30u);
    EXPECT_EQ(items[0], std::make_pair(uint16_t(1), uint16_t(11)));
    EXPECT_EQ(items[20], std::make_pair(uint16_t(21), uint16_t(64)));
    EXPECT_EQ(items[28], std::make_pair(uint16_t(36), uint16_t(16)));

    // Rows 0, 1 and 3 (row 2 was white and not sent); 8 bytes per plane.
    const uint32_t rowBytes = 24;
    std::vector<Bytes> rows = {Sparse(rowBytes, 10), Sparse(rowBytes, 11), Bytes(rowBytes, 0),
                               Sparse(rowBytes, 13)};
    // Bytes 0, 8 and 16 are the first byte of each plane, so row 0 has ink in all three.
    rows[0][0] = rows[0][8] = rows[0][16] = 0xFF;  // every plane inked
    // The loop clears all 24 bytes of row 3 before byte 20, which lies in plane 2, is set.
    for (auto& b : rows[3]) b = 0;  // plane 0 of row 3 ...
    rows[3][20] = 0x81;             // ... only plane 2 inked
    for (uint32_t r : {0u, 1u, 3u}) {
        QCMYKBinaryRaster raster;
        raster.m_b4YStart = r;
        raster.m_b4PixelsPerRaster = 64;
        raster.m_b4BytesPerRaster = rowBytes;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = 64;
        raster.m_pbRasterData = rows[r].data();
        EXPECT_EQ(harness->Push(&raster), 1);
        // The pointer is cleared after each push so the message does not go on referring to the
        // test's row.
        raster.m_pbRasterData = nullptr;
    }
    QEndPage end;
    EXPECT_EQ(harness->Push(&end), 1);
    QEndDoc endDoc;
    EXPECT_EQ(harness->Push(&endDoc), 1);

    std::vector<Command> commands = Commands();
    ASSERT_EQ(Kinds(commands),
              (std::vector<Kind>{Kind::JobInformation, Kind::RasterStartPage, Kind::RasterPlaneData,
                                 Kind::RasterPlaneData, Kind::RasterPlaneData, Kind::RasterEndPage,
                                 Kind::EndOfJob}));
    // Byte 4 of the raster end page is 0 here for the document's last page; the duplex test
    // expects 2 and the abort test 1.
    EXPECT_EQ(commands[5].bytes[4], 0);  // the last page of the document
    for (int plane = 0; plane < 3; ++plane) {
        CommandDecode::RasterPlaneView view;
        ASSERT_TRUE(CommandDecode::ReadRasterPlane(commands[2 + plane], view));
        EXPECT_EQ(view.planeId, plane);
        EXPECT_EQ(view.firstRow, 0u);
        ASSERT_EQ(view.rows, 4);
        ASSERT_EQ(view.dotCounts.size(), 4u);
        EXPECT_EQ(view.dotCounts[2], 0u);
        Bytes seed(8, 0);
        std::vector<Bytes> back;
        // Compression 2 payloads are delta-row bands decoded against an 8-byte zero seed; any
        // other compression must be the four rows raw, 4 x 8 = 32 bytes.
        if (view.compression == 2) {
            ASSERT_TRUE(CommandDecode::DecodeDeltaRowBand(view.payload.data(), view.payload.size(), seed, 4, back));
        } else {
            ASSERT_EQ(view.payload.size(), 32u);
            for (int r = 0; r < 4; ++r) back.emplace_back(view.payload.begin() + 8 * r, view.payload.begin() + 8 * r + 8);
        }
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(back[r], Bytes(rows[r].begin() + 8 * plane, rows[r].begin() + 8 * plane + 8))
                << "plane " << plane << " row " << r;
    }
    // Rasters are not forwarded.
    for (unsigned short type : harness->Output().types) EXPECT_NE(type, QTYPE_CMYKBINARYRASTER);
}

// Mixed resolutions (colour at twice the black's horizontal resolution): the
// halftoned row is three colour planes and a black plane half as wide, and
// each plane command carries exactly its own plane's bytes.
TEST_F(GeneratorTest, MixedResolutionRowsSplitIntoTheirPlanes) {
    // With colour at 1200 dpi and black at 600, 64 output pixels give 16 bytes per colour plane
    // and 8 for black, 56 bytes per row, and plane p starts at byte p x 16.
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    XAVO::PROPERTIES& d = page.m_DescriptorProperties;
    d.SetProperty("CMYKBinaryDescriptor", 127);
    d.SetProperty("FileType", 12);
    d.SetProperty("Slot2Type", 3);
    d.SetProperty("Slot2NumberOfPlanes", 1);
    d.SetProperty("Slot1HorizontalInputRes", 1200);
    d.SetProperty("Slot1HorizontalRes", 1200);
    EXPECT_EQ(harness->Push(&page), 1);
    // 64 pixels at 600 dpi: colour planes of 16 bytes, black of 8.
    const uint32_t colour = 16, black = 8, rowBytes = 3 * colour + black;
    std::vector<Bytes> rows;
    for (uint32_t r = 0; r < 3; ++r) {
        Bytes row(rowBytes);
        // Each byte is 0x11 x (its plane + 1) plus the row number plus i % 3, so every plane, row
        // and position differs and a byte split into the wrong plane shows up; for i at 48 and
        // above, i / 16 is 3, the black plane.
        for (uint32_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(0x11 * (i / colour + 1) + r + i % 3);
        rows.push_back(row);
        QCMYKBinaryRaster raster;
        raster.m_b4YStart = r;
        raster.m_b4PixelsPerRaster = 128;
        raster.m_b4BytesPerRaster = rowBytes;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = 64;
        raster.m_pbRasterData = rows.back().data();
        EXPECT_EQ(harness->Push(&raster), 1);
        raster.m_pbRasterData = nullptr;
    }
    QEndPage end;
    EXPECT_EQ(harness->Push(&end), 1);
    QEndDoc endDoc;
    EXPECT_EQ(harness->Push(&endDoc), 1);

    RasterPlanes planes(2);
    ASSERT_TRUE(planes.Read(Commands())) << planes.error;
    ASSERT_EQ(planes.pages.size(), 1u);
    const auto& printed = planes.pages[0].planes;
    ASSERT_EQ(printed.size(), 4u);
    for (int p = 0; p < 4; ++p) {
        const uint32_t offset = p * colour, bytes = p < 3 ? colour : black;
        for (uint32_t r = 0; r < 3; ++r)
            EXPECT_EQ(printed.at(p).rows.at(r), Bytes(rows[r].begin() + offset, rows[r].begin() + offset + bytes))
                << "plane " << p << " row " << r;
    }
}

// With no rows buffered, each pushed row goes out at once as a RasterData command followed by its
// own DotCounts command.
TEST_F(GeneratorTest, SingleRowFormSendsDeltaRowsWithDotCounts) {
    element->SetProperty("NumberRastersToBuffer", 0, "EPrintCommandGenerator");
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    harness->Push(&page);
    // Clearing the stream drops the start-page commands so only the row commands are checked.
    stream.clear();
    Bytes row = Sparse(24, 20);
    QCMYKBinaryRaster raster;
    raster.m_b4PixelsPerRaster = 64;
    raster.m_b4BytesPerRaster = 24;
    raster.m_b4XEndOffsetPixel = 64;
    raster.m_pbRasterData = row.data();
    for (uint32_t r : {0u, 1u}) {  // the same row twice
        raster.m_b4YStart = r;
        harness->Push(&raster);
    }
    raster.m_pbRasterData = nullptr;
    std::vector<Command> commands = Commands();
    ASSERT_EQ(Kinds(commands), (std::vector<Kind>{Kind::RasterData, Kind::DotCounts, Kind::RasterData,
                                                  Kind::DotCounts}));
    CommandDecode::RasterDataView first, second;
    ASSERT_TRUE(CommandDecode::ReadRasterData(commands[0], first));
    ASSERT_TRUE(CommandDecode::ReadRasterData(commands[2], second));
    // The row is delta-coded against a 24-byte zero seed covering the whole row, not per plane;
    // the identical second row then produces compression 3 with an empty payload.
    EXPECT_EQ(first.compression, 3);
    EXPECT_EQ(first.rows, 1);
    Bytes seed(24, 0), back;
    ASSERT_TRUE(CommandDecode::DecodeDeltaRow(first.payload.data(), first.payload.size(), seed.data(), 24, back));
    EXPECT_EQ(back, row);
    // A row equal to its seed: compression 3 and no payload.
    EXPECT_EQ(second.compression, 3);
    EXPECT_TRUE(second.payload.empty());
    EXPECT_EQ(second.firstRow, 1u);
    // The single-row dot count says 16 in its length field.
    EXPECT_EQ(CommandDecode::Be32(commands[1].bytes, 4), 16u);
    std::vector<uint32_t> dots;
    ASSERT_TRUE(CommandDecode::ReadDotCounts(commands[1], dots));
    uint32_t expected = 0;
    // The single dot count must equal the number of set bits over all 24 bytes of the row.
    for (uint8_t b : row) expected += uint32_t(__builtin_popcount(b));
    EXPECT_EQ(dots, std::vector<uint32_t>{expected});
}

// Dual-head printing: the black swath follows the colour one on the other head, in the same
// direction and with no move, so the two print at one paper position; the only moves are the
// loading 100 and the 30 before the third swath, and the end-of-swath flags are 0x08, 0x01, 0x01.
TEST_F(GeneratorTest, DualHeadPairsSwathsAtOnePaperPosition) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, true);
    page.SetProperty("DualHeadPrinting", 1);
    harness->Push(&page);
    QSwathSize size;
    size.SetProperty("SwathByteSize", 100000u);
    harness->Push(&size);
    Bytes colour = Sparse(60 * 40, 3), black = Sparse(60 * 80, 4);
    auto push = [&](Bytes& data, tagDOZCartridgeType head, uint8_t unit, uint32_t move) {
        QSwath s;
        s.m_pbSwathStart = data.data();
        s.m_b4SwathByteSize = uint32_t(data.size());
        s.m_ePrintHead = head;
        s.m_bBytesPerFireGroup = unit;
        s.m_eCompression = tagDOZCompressionType(0);
        if (head == CT_K)
            s.m_b2FiregroupCount = 60;
        else
            s.m_b2CyanFiregroupCount = 60;
        s.m_ePrintDirection = PD_LTOR;
        s.m_eNextPrintDirection = PD_LTOR;
        s.m_b4VertMoveBeforePrint = move;
        s.m_eSlotType = head == CT_K ? CL_SLOT2 : CL_SLOT1;
        EXPECT_EQ(harness->Push(&s), 1);
    };
    push(colour, CT_CMY, 40, 100);
    push(black, CT_K, 80, 0);   // pairs: other head, same direction, no move
    push(colour, CT_CMY, 40, 30);
    QEndPage end;
    harness->Push(&end);
    std::vector<Command> commands = Commands();
    std::vector<uint8_t> endFlags;
    int moves = 0;
    for (const Command& c : commands) {
        if (c.kind == Kind::EndOfSwath) endFlags.push_back(c.bytes[7]);
        if (c.kind == Kind::AdvancePaper || c.kind == Kind::LoadPaperAndMove) ++moves;
    }
    EXPECT_EQ(endFlags, (std::vector<uint8_t>{0x08, 0x01, 0x01}));
    EXPECT_EQ(moves, 2);
    // Raw segments (no compression asked) carry the group's bytes.
    for (const Command& c : commands) {
        if (c.kind != Kind::Segment) continue;
        CommandDecode::SegmentView seg;
        ASSERT_TRUE(CommandDecode::ReadSegment(c, seg));
        EXPECT_EQ(seg.compression, 0);
        EXPECT_TRUE(seg.data == Bytes(colour.begin(), colour.begin() + 2400) ||
                    seg.data == Bytes(black.begin(), black.begin() + 4800));
    }
}

// With SendDataByRasters set and two rows buffered, three rows go out as a band of two and a band
// of one, each followed by its dot counts; DuplexType 2 makes the end page go out at once with
// flag 2 and no EndDoc is pushed, so no end of job follows.
TEST_F(GeneratorTest, RasterBandsWithDuplexEndThePageAtOnce) {
    element->SetProperty("SendDataByRasters", 1, "EPrintCommandGenerator");
    element->SetProperty("NumberRastersToBuffer", 2, "EPrintCommandGenerator");
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    page.SetProperty("DuplexType", 2);
    harness->Push(&page);
    stream.clear();
    std::vector<Bytes> rows = {Sparse(24, 30), Sparse(24, 31), Sparse(24, 32)};
    for (uint32_t r = 0; r < 3; ++r) {
        QCMYKBinaryRaster raster;
        raster.m_b4YStart = r;
        raster.m_b4PixelsPerRaster = 64;
        raster.m_b4BytesPerRaster = 24;
        raster.m_b4XEndOffsetPixel = 64;
        raster.m_pbRasterData = rows[r].data();
        harness->Push(&raster);
        raster.m_pbRasterData = nullptr;
    }
    QEndPage end;
    harness->Push(&end);
    std::vector<Command> commands = Commands();
    ASSERT_EQ(Kinds(commands), (std::vector<Kind>{Kind::RasterData, Kind::DotCounts, Kind::RasterData,
                                                  Kind::DotCounts, Kind::RasterEndPage}));
    EXPECT_EQ(commands[4].bytes[4], 2);  // another page follows
    Bytes seed(24, 0);
    std::vector<Bytes> all;
    for (int i : {0, 2}) {
        CommandDecode::RasterDataView view;
        ASSERT_TRUE(CommandDecode::ReadRasterData(commands[i], view));
        ASSERT_EQ(view.compression, 2);
        std::vector<Bytes> band;
        ASSERT_TRUE(CommandDecode::DecodeDeltaRowBand(view.payload.data(), view.payload.size(), seed,
                                                      view.rows, band));
        all.insert(all.end(), band.begin(), band.end());
        std::vector<uint32_t> dots;
        ASSERT_TRUE(CommandDecode::ReadDotCounts(commands[i + 1], dots));
        EXPECT_EQ(dots.size(), size_t(view.rows));
        // The dot-count length field is 4 per row plus 10: 18 for the two-row band and 14 for the
        // one-row band.
        EXPECT_EQ(CommandDecode::Be32(commands[i + 1].bytes, 4), 4 * uint32_t(view.rows) + 10);
    }
    EXPECT_EQ(all, rows);
}

// The swath announces more than it holds: cyan's 10 units are raised to 60 units of 40 bytes
// (2400) but only 100 bytes exist, and yellow starts 16 x 50 = 800 units, 32000 bytes, in, past
// the data; the writer must fill the rest of each 2400-byte segment with zeros.
TEST_F(GeneratorTest, GroupsReachingPastTheSwathReadOnlyItsBytes) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, true);
    harness->Push(&page);
    QSwathSize size;
    size.SetProperty("SwathByteSize", 100u);
    harness->Push(&size);
    stream.clear();
    Bytes data(100, 0x5A);  // 60 units of 40 bytes announced, 100 bytes there
    QSwath s;
    s.m_pbSwathStart = data.data();
    s.m_b4SwathByteSize = 100;
    s.m_ePrintHead = CT_CMY;
    s.m_bBytesPerFireGroup = 40;
    s.m_b2CyanFiregroupCount = 10;    // raised to 60 units
    s.m_b2YellowFiregroupCount = 10;  // starts 16 x 50 units further
    s.m_b2SwathNozzelByteSize = 50;
    s.m_ePrintDirection = PD_LTOR;
    s.m_eSlotType = CL_SLOT1;
    EXPECT_EQ(harness->Push(&s), 1);
    QEndPage end;
    harness->Push(&end);
    std::vector<Command> commands = Commands();
    std::vector<Bytes> segments;
    for (const Command& c : commands) {
        CommandDecode::SegmentView seg;
        if (CommandDecode::ReadSegment(c, seg)) segments.push_back(seg.data);
    }
    // Magenta has no units, so only the cyan and yellow segments appear.
    ASSERT_EQ(segments.size(), 2u);
    Bytes cyan(2400, 0);
    std::fill(cyan.begin(), cyan.begin() + 100, 0x5A);
    EXPECT_EQ(segments[0], cyan);
    EXPECT_EQ(segments[1], Bytes(2400, 0));
}

// A printable width of 70000 makes the page start fail: the push returns 0 with error "8 Failure
// in PCG start page."; rows pushed afterwards are still accepted with 1 and the document still
// ends with 1.
TEST_F(GeneratorTest, RasterPageTooWideForTheRowCommandsFailsItsStart) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    page.SetProperty("PrintableWidth", 70000);
    EXPECT_EQ(harness->Push(&page), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "8 Failure in PCG start page.");
    // Rows of the failed page are dropped; the document still ends.
    Bytes row(24, 0xFF);
    QCMYKBinaryRaster raster;
    raster.m_b4BytesPerRaster = 24;
    raster.m_pbRasterData = row.data();
    EXPECT_EQ(harness->Push(&raster), 1);
    raster.m_pbRasterData = nullptr;
    QEndDoc endDoc;
    EXPECT_EQ(harness->Push(&endDoc), 1);
}

// With the abort flag set, the page end sends only a raster end page whose byte 4 is 1, and the
// aborted document end sends no end of job.
TEST_F(GeneratorTest, AbortsSendNoEndOfJob) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, false);
    harness->Push(&page);
    stream.clear();
    QEndPage end;
    end.SetProperty("AbortFlag", 1u);
    harness->Push(&end);
    QEndDoc endDoc;
    endDoc.SetProperty("AbortFlag", 1u);
    harness->Push(&endDoc);
    std::vector<Command> commands = Commands();
    ASSERT_EQ(Kinds(commands), (std::vector<Kind>{Kind::RasterEndPage}));
    EXPECT_EQ(commands[0].bytes[4], 1);
}

// Without a QSwathSize message a swath page starts only at its end and falls back to the raster
// start-page form.
TEST_F(GeneratorTest, EmptySwathPageStillStartsAndLoadsPaper) {
    ASSERT_EQ(StartDoc(), 1);
    QStartPage page;
    FillPage(page, true);
    harness->Push(&page);
    QEndPage end;
    EXPECT_EQ(harness->Push(&end), 1);
    std::vector<Command> commands = Commands();
    // No swath-size message came: the page starts at its end, in raster form.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, Kind::JobInformation);
    EXPECT_EQ(commands[1].kind, Kind::RasterStartPage);
}

// Without a framework no writer can be made: StartDoc returns 0 and the error is forwarded before
// the start-document message; a swath size with no page started returns 0 with "1 Error within
// start page", and the swath-size message is still among the forwarded types.
TEST_F(GeneratorTest, MissingWriterAndLateSwathSizeRaiseErrors) {
    element->SetFramework(nullptr);
    EXPECT_EQ(StartDoc(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "8 Can not create Printer Command Object.");
    EXPECT_EQ(harness->Output().types, (std::vector<unsigned short>{QTYPE_ERROR, QTYPE_STARTDOC}));

    element->SetFramework(&framework);
    errors.clear();
    ASSERT_EQ(StartDoc(), 1);
    harness->Output().types.clear();
    QSwathSize size;
    size.SetProperty("SwathByteSize", 1000u);
    EXPECT_EQ(harness->Push(&size), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "1 Error within start page");
    EXPECT_EQ(harness->Output().types.front(), QTYPE_SWATHSIZE);
    EXPECT_EQ(harness->Output().types.back(), QTYPE_SWATHSIZE);

    // A null message and an end-of-stream message.
    EXPECT_EQ(harness->Push(nullptr), 1);
}

}  // namespace
