// The test page element's frame: Initialize by rows of pipe file properties,
// the nozzle maps, the move arithmetic and the message senders.
#include <gtest/gtest.h>

#include "TestPageFixture.h"

using XAVO::ETestPage;

// Each row changes some properties of the fixture's default page and gives the result Initialize
// must report: 1 to accept, 0 to refuse. The empty row shows the default is an accepted print area
// page. The rows cover the page type, both nozzle maps and which page types take which map, the
// true or false switches, iterations by page class, numeric limits, and the media sizes each type
// allows.
TEST(ETestPageInitialize, PropertiesByRows) {
    // These two map names are reused by the rows. By the expectations, the colour map suits colour
    // and slice pages and is map one of dual swath and carrier pages. The mono map is map two, and
    // swapping the two is refused.
    const char* const mono = "VORDAKIN_MONO_NOZZLE_BIT_MAP";
    const char* const colour = "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT";
    const struct {
        const char* what;
        std::map<std::string, std::string> overrides;
        // This is 1 when Initialize accepts the properties and 0 when it refuses them.
        int expected;
    } rows[] = {
        {"valid print area page", {}, 1},
        {"type in any case", {{"TestPageType", "pa"}}, 1},
        {"type absent", {{"TestPageType", "<absent>"}}, 0},
        {"type unknown", {{"TestPageType", "PA2"}}, 0},
        {"map absent", {{"NozzleMapTable", "<absent>"}}, 0},
        {"map unknown", {{"NozzleMapTable", "VORDAKIN"}}, 0},
        {"colour map on a mono page", {{"NozzleMapTable", colour}}, 0},
        {"colour page", {{"TestPageType", "CMY64"}, {"NozzleMapTable", colour}}, 1},
        {"slice page takes colour maps", {{"TestPageType", "1ON3OFF"}, {"NozzleMapTable", colour}}, 1},
        {"slice page refuses mono maps", {{"TestPageType", "1ON3OFF"}}, 0},
        {"dual swaths with both maps",
         {{"TestPageType", "DUALSWATHS"}, {"NozzleMapTable", colour}, {"NozzleMapTableTwo", mono}}, 1},
        {"dual swaths without map two", {{"TestPageType", "DUALSWATHS"}, {"NozzleMapTable", colour}}, 0},
        {"carrier with maps the wrong way round",
         {{"TestPageType", "CARRIER"}, {"NozzleMapTable", mono}, {"NozzleMapTableTwo", colour}}, 0},
        {"carrier", {{"TestPageType", "carrier"}, {"NozzleMapTable", colour}, {"NozzleMapTableTwo", mono}}, 1},
        {"map two unknown", {{"NozzleMapTableTwo", "NONE"}}, 0},
        {"side by side absent", {{"SideBySideNozzles", "<absent>"}}, 0},
        {"side by side not a switch", {{"SideBySideNozzles", "yes"}}, 0},
        {"edge to edge absent", {{"EdgeToEdge", "<absent>"}}, 0},
        {"switches in any case", {{"SideBySideNozzles", "true"}, {"EdgeToEdge", "False"}}, 1},
        {"test fire absent", {{"TestFireNozzles", "<absent>"}}, 1},
        {"test fire not a switch", {{"TestFireNozzles", "1"}}, 0},
        {"iterations absent on print area", {{"Iterations", "<absent>"}}, 1},
        {"iterations absent on stitch", {{"TestPageType", "CSTITCH"}, {"NozzleMapTable", colour},
                                         {"Iterations", "<absent>"}}, 1},
        {"iterations absent on index", {{"TestPageType", "CMY64"}, {"NozzleMapTable", colour},
                                        {"Iterations", "<absent>"}}, 0},
        {"iterations absent on dual swaths",
         {{"TestPageType", "DUALSWATHS"}, {"NozzleMapTable", colour}, {"NozzleMapTableTwo", mono},
          {"Iterations", "<absent>"}}, 0},
        {"move units absent", {{"PrinterVerticalMoveUnits", "<absent>"}}, 0},
        {"move units beyond 16 bits", {{"PrinterVerticalMoveUnits", "70000"}}, 0},
        {"head height not a number", {{"MonoHeadHeight", "tall"}}, 0},
        {"colour head height absent", {{"CMYHeadHeight", "<absent>"}}, 0},
        {"fudge factor absent", {{"FirmwareFormFeedFudgeFactor", "<absent>"}}, 0},
        {"media absent means letter", {{"MediaSize", "<absent>"}}, 1},
        {"letter", {{"MediaSize", "letter"}}, 1},
        {"A4 only for paper feed", {{"MediaSize", "A4"}}, 0},
        {"A4 on paper feed", {{"TestPageType", "PF"}, {"MediaSize", "A4"}}, 1},
        {"hagaki on paper feed", {{"TestPageType", "pf"}, {"MediaSize", "Hagaki"}}, 1},
        {"unknown media", {{"TestPageType", "PF"}, {"MediaSize", "B5"}}, 0},
    };
    for (const auto& row : rows) {
        // The result starts at -1, so a row where nothing writes a result fails against both 0 and
        // 1.
        int result = -1;
        // Stderr is captured around construction so the refusal message can be matched against the
        // row's expected outcome.
        testing::internal::CaptureStderr();
        auto page = MakeTestPage(row.overrides, &result);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.expected) << row.what;
        // A refusal always leaves a line in the log, debug mode or not.
        EXPECT_EQ(errors.find("ERROR: ETestPage") != std::string::npos, row.expected == 0) << row.what;
    }
}

// With TestFireNozzles, Iterations and MediaSize removed, Initialize fills in test fire on, zero
// iterations and letter media. The other fields come from the default properties: 1200 move units,
// the 640-nozzle mono map as map one and no map two.
TEST(ETestPageInitialize, ValuesAndDefaults) {
    auto page = MakeTestPage({{"TestFireNozzles", "<absent>"}, {"Iterations", "<absent>"}, {"MediaSize", "<absent>"}});
    EXPECT_EQ(page->m_eTestPageType, ETestPage::ETP_TYPE_PRINT_AREA);
    EXPECT_EQ(page->m_fTestFireNozzles, 1);
    EXPECT_EQ(page->m_b2Iterations, 0);
    EXPECT_EQ(page->m_eMediaSize, ETestPage::ETP_MEDIA_LETTER);
    EXPECT_EQ(page->m_b2PrinterVerticalMoveUnits, 1200);
    EXPECT_EQ(page->m_b2NozzleCountOne, 640);
    EXPECT_EQ(page->m_b2NozzleCountTwo, 0);
    EXPECT_EQ(page->m_fDebug, 0);
    // DataArrived with no buffer and no length returns 0.
    EXPECT_EQ(page->DataArrived(nullptr, 0), 0);

    // In these checks only the exact word false turns tracing off. TRUE, yes, 1 and "false " with
    // a trailing space all enable it. Tracing prints the enabling notice and then each setting as
    // it is read, such as the page type.
    for (const char* debug : {"TRUE", "yes", "false ", "1"}) {
        testing::internal::CaptureStdout();
        auto traced = MakeTestPage({{"Debug", debug}});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(traced->m_fDebug, 1) << debug;
        EXPECT_NE(out.find("[ETestPage] Debug property set ... debugging enabled.\n"), std::string::npos);
        EXPECT_NE(out.find("[ETestPage] Setting test page type to ETP_TYPE_PRINT_AREA.\n"), std::string::npos);
    }
    // With Debug set to false, nothing at all reaches stdout during Initialize.
    testing::internal::CaptureStdout();
    auto quiet = MakeTestPage({{"Debug", "false"}});
    EXPECT_EQ(quiet->m_fDebug, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// For each map kind, BuildNozzleTable fills a table of nozzle numbers and returns how many it
// wrote: 640 for the two mono kinds and 160 for the four colour kinds. Each row pins the first
// entries, and the whole table must hold each number from 1 to the count exactly once.
TEST(ETestPageNozzleMaps, EveryTableIsAPermutationWithItsFirstEntries) {
    const struct {
        ETestPage::tagNozzleMapKind kind;
        int count;
        std::vector<int> first;
    } rows[] = {
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP, 640,
         {448, 128, 408, 88, 368, 48, 328, 8, 608, 288, 568, 248, 528, 208, 488, 168}},
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED, 640,
         {448, 128, 408, 88, 368, 48, 328, 8, 607, 287, 567, 247, 527, 207, 487, 167}},
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR, 160,
         {64, 60, 56, 52, 48, 44, 40, 36, 96, 92, 88, 84}},
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL, 160,
         {26, 30, 18, 22, 10, 14, 2, 6, 58, 62, 50, 54}},
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT, 160,
         {124, 98, 91, 65, 60, 34, 27, 1, 81, 71, 50, 40}},
        {ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT, 160,
         {3, 18, 36, 49, 67, 82, 100, 113, 131, 146, 11, 26}},
    };
    for (const auto& row : rows) {
        // The table has 640 slots, the largest count, so every kind fits.
        uint16_t table[640];
        ASSERT_EQ(ETestPage::BuildNozzleTable(row.kind, table, 640), row.count) << row.kind;
        for (size_t i = 0; i < row.first.size(); ++i) EXPECT_EQ(table[i], row.first[i]) << row.kind << " " << i;
        // A repeated entry would shrink the set below the count, so comparing the set with the
        // full range rules out both repeats and gaps.
        std::set<int> seen(table, table + row.count);
        EXPECT_EQ(seen, Range(1, row.count)) << "kind " << row.kind << " is not a permutation";
        // With a capacity of 100, below every count, the builder returns 0 rather than a partial
        // count.
        EXPECT_EQ(ETestPage::BuildNozzleTable(row.kind, table, 100), 0);
    }
    uint16_t table[640];
    // ETP_NOZZLEMAP_NONE has no table, so the count is 0 even with room for 640.
    EXPECT_EQ(ETestPage::BuildNozzleTable(ETestPage::ETP_NOZZLEMAP_NONE, table, 640), 0);
    // Telling rows of the byte tables: the last byte of each colour table.
    ETestPage::BuildNozzleTable(ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR, table, 640);
    // Entries 152 to 159 are the last eight of the 160 colour entries.
    EXPECT_EQ(std::vector<int>(table + 152, table + 160), (std::vector<int>{125, 121, 117, 113, 109, 105, 101, 97}));
    ETestPage::BuildNozzleTable(ETestPage::ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT, table, 640);
    EXPECT_EQ(std::vector<int>(table + 152, table + 160), (std::vector<int>{41, 60, 74, 91, 105, 124, 138, 155}));
    ETestPage::BuildNozzleTable(ETestPage::ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP, table, 640);
    // For the mono map, the last eight entries are at positions 632 to 639.
    EXPECT_EQ(std::vector<int>(table + 632, table + 640), (std::vector<int>{613, 293, 573, 253, 533, 213, 493, 173}));
}

// A dual swath page loads both maps: the DVT colour map as map one with 160 nozzles and the skewed
// mono map as map two with 640. Each map is indexed by nozzle number and gives that nozzle's byte
// index and bit mask within a firing column.
TEST(ETestPageNozzleMaps, LoadedMapsAndTurningNozzlesOn) {
    auto page = MakeTestPage({{"TestPageType", "DUALSWATHS"},
                              {"NozzleMapTable", "VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT"},
                              {"NozzleMapTableTwo", "VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED"}});
    ASSERT_EQ(page->m_b2NozzleCountOne, 160);
    ASSERT_EQ(page->m_b2NozzleCountTwo, 640);
    // Nozzle 1 of the DVT map is data bit 7 of byte 0; nozzle 129 bit 7 of byte 1.
    EXPECT_EQ(page->m_pNozzleMapOne[1].m_b2ByteIndex, 0);
    EXPECT_EQ(page->m_pNozzleMapOne[1].m_bBitMask, 0x80);
    EXPECT_EQ(page->m_pNozzleMapOne[129].m_b2ByteIndex, 1);
    // Numbering starts at 1, so entry 0 belongs to no nozzle and its mask is 0.
    EXPECT_EQ(page->m_pNozzleMapOne[0].m_bBitMask, 0);
    // The column's 80 bytes hold 640 bits, one per mono nozzle.
    unsigned char column[80] = {0};
    EXPECT_EQ(page->TurnOnFiregroupNozzleFromMapOne(column, 1), 0);
    EXPECT_EQ(column[0], 0x80);
    // Nozzle 0, numbers past each map's count (161 on the 160-nozzle map, 641 on the 640-nozzle
    // map) and a null column change nothing. The bit count below confirms that only nozzle 1's bit
    // is set.
    page->TurnOnFiregroupNozzleFromMapOne(column, 0);
    page->TurnOnFiregroupNozzleFromMapOne(column, 161);
    page->TurnOnFiregroupNozzleFromMapTwo(column, 641);
    page->TurnOnFiregroupNozzleFromMapOne(nullptr, 5);
    int set = 0;
    for (unsigned char byte : column) set += __builtin_popcount(byte);
    EXPECT_EQ(set, 1);
    page->TurnOnFiregroupNozzleFromMapTwo(column, 448);  // mono bit 0 of byte 0
    // Nozzle 1 of map one gives 0x80 and nozzle 448 of map two gives 0x01 in the same byte, so the
    // byte becomes 0x81.
    EXPECT_EQ(column[0], 0x81);
    // Unloading returns 1, leaves map one's pointer null and resets map two's count to 0.
    EXPECT_EQ(page->UnloadLoadNozzleTables(), 1);
    EXPECT_EQ(page->m_pNozzleMapOne, nullptr);
    EXPECT_EQ(page->m_b2NozzleCountTwo, 0);
}

// The expected values show the product is truncated toward zero, not rounded. 1000 × 0.088 gives
// 87 and 1000 × 0.237 gives 236, because those double products fall just below the whole number,
// while 1000 × 0.032 gives 32. 65535 × 9.999 = 655284.465 gives 655284, which is beyond 16 bits
// and fits only because the result is 32-bit.
TEST(ETestPageMoves, ExactProductsTruncated) {
    const struct {
        uint32_t units;
        double constant;
        uint32_t expected;
    } rows[] = {
        {1000, 0.088, 87},   {1000, 0.032, 32},   {1000, 9.999, 9999}, {1000, 0.056, 56},
        {1000, 0.237, 236},  {1000, 0.0562, 56},  {1000, 0.93, 930},   {1000, 0.3937, 393},
        {1000, 4.106299, 4106}, {0, 0.5, 0},      {1000, 0, 0},        {65535, 9.999, 655284},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ETestPage::MoveUnits(row.units, row.constant), row.expected) << row.units << " x " << row.constant;
}

// SendQStartPage sends one message, and the recorder keeps its descriptor properties and its page
// properties apart. Only the index page (CMY64) sends descriptor 9, three planes and file type 11;
// the print area, slice and dual swath pages send 8, one plane and type 10. Only dual swaths set
// DualHeadPrinting. Slot2Type 3, the 4800 × 6260 printable size, quality 2 and 600 vertical
// resolution are the same for every row.
TEST(ETestPageSenders, StartPageByPageClass) {
    const struct {
        const char* type;
        const char* map;
        int descriptor;
        unsigned planes, fileType, dual;
    } rows[] = {
        {"PA", "VORDAKIN_MONO_NOZZLE_BIT_MAP", 8, 1, 10, 0},
        {"1ON3OFF", "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT", 8, 1, 10, 0},
        {"CMY64", "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT", 9, 3, 11, 0},
        {"DUALSWATHS", "VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT", 8, 1, 10, 1},
    };
    for (const auto& row : rows) {
        auto page = MakeTestPage({{"TestPageType", row.type},
                                  {"NozzleMapTable", row.map},
                                  {"NozzleMapTableTwo", "VORDAKIN_MONO_NOZZLE_BIT_MAP"}});
        PageRecorder recorder;
        // The source pad must be linked to the recorder before any send; the last test shows an
        // unlinked send failing.
        page->GetSourcePad(0)->SetLink(recorder.GetSinkPad(0));
        ASSERT_EQ(page->SendQStartPage(), 1) << row.type;
        ASSERT_EQ(recorder.pages.size(), 1u);
        const XAVO::PROPERTIES& d = recorder.pages[0];
        int descriptor = 0;
        unsigned value = 0;
        d.GetProperty("CMYKBinaryDescriptor", &descriptor);
        EXPECT_EQ(descriptor, row.descriptor) << row.type;
        d.GetProperty("NumberOfPlanes", &value);
        EXPECT_EQ(value, row.planes) << row.type;
        d.GetProperty("FileType", &value);
        EXPECT_EQ(value, row.fileType) << row.type;
        d.GetProperty("Slot2Type", &value);
        EXPECT_EQ(value, 3u);
        const XAVO::PROPERTIES& p = recorder.pageProperties[0];
        p.GetProperty("DualHeadPrinting", &value);
        EXPECT_EQ(value, row.dual) << row.type;
        int width = 0, height = 0, quality = 0;
        p.GetProperty("PrintableWidth", &width);
        p.GetProperty("PrintableHeight", &height);
        p.GetProperty("PrintQuality", &quality);
        EXPECT_EQ(width, 4800);
        EXPECT_EQ(height, 6260);
        EXPECT_EQ(quality, 2);
        p.GetProperty("VerticalInputResolution", &value);
        EXPECT_EQ(value, 600u);
    }
}

// One recorder collects the messages from three pages in turn, so the final vectors give the order
// of everything sent. The first page sends start doc (1), swath size (13), end page (3) and end
// doc (4). The second page sends only its second start doc (1). The third page sends nothing.
TEST(ETestPageSenders, ColorTableFromTheElementOrTheFramework) {
    PageRecorder recorder;
    {
        auto page = MakeTestPage({});
        page->GetSourcePad(0)->SetLink(recorder.GetSinkPad(0));
        // The default page carries its own ColorTableFilename, vexaclr1, and start doc sends that
        // name.
        EXPECT_EQ(page->SendQStartDoc(), 1);
        EXPECT_EQ(page->SendQSwathSize(1234), 1);
        EXPECT_EQ(page->SendQEndPage(), 1);
        EXPECT_EQ(page->SendQEndDoc(), 1);
    }
    {
        // A framework with the hpec plug-in loaded is given to a page that has no
        // ColorTableFilename of its own, so start doc has to look for the table on the framework.
        XAVO::FRAMEWORK framework;
        ASSERT_TRUE(framework.AddPlugin(VEXA_PATH_ENGINE_PREFIX "hpec"));
        auto page = MakeTestPage({{"ColorTableFilename", "<absent>"}});
        page->SetFramework(&framework);
        page->GetSourcePad(0)->SetLink(recorder.GetSinkPad(0));
        EXPECT_EQ(page->SendQStartDoc(), 0);  // neither has one: nothing is sent
        // Once the framework has a table name, start doc returns 1 and sends frameworktable.
        framework.SetProperty("ColorTableFilename", "frameworktable");
        EXPECT_EQ(page->SendQStartDoc(), 1);
    }
    {
        // Without PrinterCommandClassName, start doc returns 0 and sends nothing.
        auto page = MakeTestPage({{"PrinterCommandClassName", "<absent>"}});
        page->GetSourcePad(0)->SetLink(recorder.GetSinkPad(0));
        EXPECT_EQ(page->SendQStartDoc(), 0);
    }
    EXPECT_EQ(recorder.types, (std::vector<unsigned short>{1, 13, 3, 4, 1}));
    EXPECT_EQ(recorder.colorTables, (std::vector<std::string>{"vexaclr1", "frameworktable"}));
    EXPECT_EQ(recorder.swathSizes, (std::vector<unsigned long>{1234}));

    // An unlinked pad: the framework's report and a failed send.
    auto page = MakeTestPage({});
    // With no link, the source pad prints the broken pipe line to stderr and the send returns 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(page->SendQEndDoc(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SourcePad: No sink pad (broken pipe)\n");
    // Run on this unlinked page also returns 0.
    EXPECT_EQ(page->Run(), 0);
}
