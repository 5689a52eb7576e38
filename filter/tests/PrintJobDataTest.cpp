// The mapping of page header, job options and PPD defaults to the job
// settings, fed through real page headers, parsed options, the test PPD
// (and variants of it) and a real dictionary.
#include "FilterTestSupport.h"
#include "CUPSOptionsArg.h"
#include "PrintJobData.h"
#include "PrinterDictionary.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace filtertest;

namespace {

using Key = IPrinterDictionary::PD_KEY;
using Header = std::function<void(cups_page_header2_t&)>;
using Changes = std::vector<std::pair<std::string, std::string>>;

// One job set up the way the filter sets it up: sources, page information,
// job settings (after the printer facts are in the dictionary), page data.
class Job {
public:
    // Builds the job in the filter's order: header, PPD, data sources, PrePrint, then the printer
    // facts, then job and page settings. The facts go in after PrePrint and before
    // InitializeJobData, so the job settings can see them.
    Job(const Header& change, const std::string& options, const Changes& ppdChanges = {},
        const std::map<int, unsigned>& printerFacts = {}, int pageNumber = 1)
    {
        // Every job starts from a 4 by 3 header, and the change then overrides single fields. This
        // is why printable sizes of 4 and 3 appear in the expectations below.
        header = makeHeader(4, 3);
        if (change)
            change(header);
        std::string ppdPath = FILTER_TEST_PPD;
        // A variant file is written only when there are PPD changes, and it goes into the job's
        // own scratch folder. Otherwise the shared test PPD is opened as it is.
        if (!ppdChanges.empty())
            ppdPath = ppdVariant(scratch.path + "/variant.ppd", ppdChanges);
        ppd = ppdOpenFile(ppdPath.c_str());
        EXPECT_NE(nullptr, ppd);
        data.SetDataSources(&header, ppd, options.c_str(), &dict);
        data.PrePrint();
        for (const auto& f : printerFacts)
            dict.add(Key(f.first), f.second);
        data.InitializeJobData();
        data.InitializePageData(&header, pageNumber);
    }
    ~Job()
    {
        // ppdClose runs in the destructor body, before the scratch folder member that may hold a
        // variant PPD is destroyed.
        if (ppd)
            ppdClose(ppd);
    }

    // Returns -999 whenever the dictionary lookup does not return 0, so an absent key shows up as
    // -999 in a failed expectation.
    long key(int k)
    {
        long value = -999;
        return dict.get(Key(k), &value) == 0 ? value : -999;
    }
    std::string name()
    {
        // The buffer has 80 zeroed bytes and at most 79 are requested. The last byte stays 0, so
        // the string is terminated even when key 112 fills the whole request.
        unsigned char buffer[80] = {0};
        dict.get(Key(112), buffer, 79);
        return reinterpret_cast<char*>(buffer);
    }

    // Declared first, so the folder exists before the constructor writes a variant PPD into it.
    ScratchDir scratch;
    cups_page_header2_t header;
    ppd_file_t* ppd = nullptr;
    PrinterDictionary dict;
    // Declared last, so it is destroyed before the dictionary, PPD handle and header whose
    // addresses it was given.
    PrintJobData data;
};

// One mapping case. The facts are dictionary values added before the job settings are built. The
// expected map gives, for each dictionary key, the value that key() must return.
struct Case {
    const char* what;
    Header header;
    std::string options;
    Changes ppd;
    std::map<int, unsigned> facts;
    std::map<int, long> expected;  // dictionary key -> value
};

// Builds a separate Job for each case, always for page 1.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Job job(c.header, c.options, c.ppd, c.facts);
        for (const auto& e : c.expected)
            EXPECT_EQ(e.second, job.key(e.first)) << c.what << ", key " << e.first;
    }
}

// PPD variants that change only the default print quality, replacing the test PPD's Normal line.
const Changes kPpdDraft = {{"*DefaultPrintQuality: Normal", "*DefaultPrintQuality: Draft"}};
const Changes kPpdBest = {{"*DefaultPrintQuality: Normal", "*DefaultPrintQuality: Best"}};

TEST(JobDataMapping, Quality)
{
    // Key 95: a 300 dpi header gives 1 whatever the option, and it also sets key 99 and both
    // resolutions. OutputType 3 gives 3, while an unlisted OutputType such as 9 goes on to the
    // option. Normal gives 2. Draft defers to the PPD default, giving 4 for Best and 5 for Draft.
    // The lowercase "best" is not matched, so the PPD's Draft gives 5.
    runCases({
        {"300 dpi", [](cups_page_header2_t& h) { h.HWResolution[0] = h.HWResolution[1] = 300; },
         "PrintQuality=Best", {}, {}, {{95, 1}, {99, 1}, {93, 300}, {94, 300}}},
        {"OutputType 3", [](cups_page_header2_t& h) { std::strcpy(h.OutputType, "3"); },
         "PrintQuality=Best", {}, {}, {{95, 3}, {99, 0}}},
        {"OutputType 9 falls through", [](cups_page_header2_t& h) { std::strcpy(h.OutputType, "9"); },
         "PrintQuality=Best", {}, {}, {{95, 4}}},
        {"option Normal", nullptr, "PrintQuality=Normal", kPpdBest, {}, {{95, 2}}},
        {"option Draft: PPD decides", nullptr, "PrintQuality=Draft", kPpdBest, {}, {{95, 4}}},
        {"option Draft, PPD Draft", nullptr, "PrintQuality=Draft", kPpdDraft, {}, {{95, 5}}},
        {"case matters", nullptr, "PrintQuality=best", kPpdDraft, {}, {{95, 5}}},
        {"no option, PPD Normal", nullptr, "", {}, {}, {{95, 2}, {99, 0}}},
    });
    // Only the horizontal resolution is set to 300, and no option is given. This job is expected
    // to get page intent 2 and halftone algorithm 3, while the Best option gives 1, 1 and colour
    // preference 2.
    Job draft([](cups_page_header2_t& h) { h.HWResolution[0] = 300; }, "");
    EXPECT_EQ(2u, draft.data.GetPageIntent());
    EXPECT_EQ(3u, draft.data.GetHalftoneAlgorithm());
    Job best(nullptr, "PrintQuality=Best");
    EXPECT_EQ(1u, best.data.GetPageIntent());
    EXPECT_EQ(1u, best.data.GetHalftoneAlgorithm());
    EXPECT_EQ(2u, best.data.GetColorPreference());
}

TEST(JobDataMapping, MediaGreyAndPaperCharacteristic)
{
    // Factories that return header changes, so each case's Job gets its own media type or
    // compression.
    auto media = [](unsigned m) { return [m](cups_page_header2_t& h) { h.cupsMediaType = m; }; };
    auto compression = [](unsigned c) {
        return [c](cups_page_header2_t& h) { h.cupsCompression = c; };
    };
    // Key 92: media type 0 uses the detected value in fact key 71, mapping 7 to 8 and 3 to 4,
    // while 0, 5 or a missing fact give 1. Media 18 stays 18 and 19 gives 1. Compression 105 and
    // 120 set key 103 and make key 98 the compression minus 100, so 105 gives 5. Compression 121
    // sets key 103 but leaves 98 at 1. Compression 2 gives 98 = 2. A row count of 1 sets key 100.
    runCases({
        {"automatic, detected 7", media(0), "", {}, {{71, 7}}, {{92, 8}}},
        {"automatic, detected 3", media(0), "", {}, {{71, 3}}, {{92, 4}}},
        {"automatic, detected 0", media(0), "", {}, {{71, 0}}, {{92, 1}}},
        {"automatic, detected 5", media(0), "", {}, {{71, 5}}, {{92, 1}}},
        {"automatic, nothing detected", media(0), "", {}, {}, {{92, 1}}},
        {"media 18", media(18), "", {}, {{71, 7}}, {{92, 18}}},
        {"media 19", media(19), "", {}, {}, {{92, 1}}},
        {"compression 105", compression(105), "", {}, {}, {{103, 1}, {98, 5}}},
        {"compression 120", compression(120), "", {}, {}, {{103, 1}, {98, 20}}},
        {"compression 121", compression(121), "", {}, {}, {{103, 1}, {98, 1}}},
        {"compression 100", compression(100), "", {}, {}, {{103, 0}, {98, 1}}},
        {"banner", compression(2), "", {}, {}, {{103, 0}, {98, 2}}},
        {"grey", [](cups_page_header2_t& h) { h.cupsRowCount = 1; }, "", {}, {}, {{100, 1}}},
        {"colour", [](cups_page_header2_t& h) { h.cupsRowCount = 2; }, "", {}, {}, {{100, 0}}},
        {"fixed keys", nullptr, "", {}, {}, {{104, 0}, {105, 0}}},
    });
    // Compression 2 is also what IsBanner reports as a banner page.
    Job banner(compression(2), "");
    EXPECT_TRUE(banner.data.IsBanner());
}

TEST(JobDataMapping, Sharpening)
{
    // Each variant replaces the PPD's Automatic sharpening default with a number.
    const Changes ppd15 = {{"*DefaultSharpening: Automatic", "*DefaultSharpening: 15"}};
    const Changes ppd0 = {{"*DefaultSharpening: Automatic", "*DefaultSharpening: 0"}};
    const Changes ppd5 = {{"*DefaultSharpening: Automatic", "*DefaultSharpening: 5"}};
    // Key 96 is 11 with no option and the PPD's Automatic. An option of 0 gives 12, 7 stays 7, and
    // Automatic gives 11. The values 11 and the out-of-range -3 defer to the PPD, so with PPD 5
    // both give 5. A PPD default of 15 is kept as it stands, and a PPD default of 0 also becomes
    // 12.
    runCases({
        {"none", nullptr, "", {}, {}, {{96, 11}}},
        {"option 0", nullptr, "Sharpening=0", ppd5, {}, {{96, 12}}},
        {"option 7", nullptr, "Sharpening=7", ppd5, {}, {{96, 7}}},
        {"option Automatic", nullptr, "Sharpening=Automatic", ppd5, {}, {{96, 11}}},
        {"option 11: PPD Automatic", nullptr, "Sharpening=11", {}, {}, {{96, 11}}},
        {"option 11: PPD 5", nullptr, "Sharpening=11", ppd5, {}, {{96, 5}}},
        {"option -3: PPD 5", nullptr, "Sharpening=-3", ppd5, {}, {{96, 5}}},
        {"PPD 15 as it stands", nullptr, "", ppd15, {}, {{96, 15}}},
        {"PPD 0", nullptr, "", ppd0, {}, {{96, 12}}},
    });
}

TEST(JobDataMapping, DuplexDryTimeAndMirror)
{
    // Changes the PPD default from no duplex to long-edge duplex.
    const Changes ppdLong = {{"*DefaultDuplex: None", "*DefaultDuplex: DuplexNoTumble"}};
    // One variant switches both the dry-time and the mirror defaults to True.
    const Changes ppdTrue = {{"*DefaultDupDryTime: False", "*DefaultDupDryTime: True"},
                             {"*DefaultPrintMirror: False", "*DefaultPrintMirror: True"}};
    // The int passes through unsigned, so -1 arrives in the header as 0xFFFFFFFF.
    auto rowFeed = [](int v) {
        return [v](cups_page_header2_t& h) { h.cupsRowFeed = static_cast<unsigned>(v); };
    };
    auto rowStep = [](int v) {
        return [v](cups_page_header2_t& h) { h.cupsRowStep = static_cast<unsigned>(v); };
    };
    // Key 101 is expected to be 1 from header Duplex, from a Duplex or sides option, and even from
    // sides=one-sided when the PPD default is long edge. Row feed 1 forces 0 over the option, row
    // feed 0xFFFFFFFF is ignored, and a banner page gets 0. Key 97 defaults to 2; an option of
    // true or yes gives 3, and False overrides the PPD's True. Key 102 follows row step first (2
    // gives 1, 1 gives 0), then the option, then the PPD.
    runCases({
        {"nothing", nullptr, "", {}, {}, {{101, 0}, {97, 2}, {102, 0}}},
        {"one-sided, PPD long edge", nullptr, "sides=one-sided", ppdLong, {}, {{101, 1}}},
        {"row feed 1 wins", rowFeed(1), "Duplex=DuplexTumble", {}, {}, {{101, 0}}},
        {"row feed -1 falls through", rowFeed(-1), "Duplex=DuplexTumble", {}, {}, {{101, 1}}},
        {"header duplex", [](cups_page_header2_t& h) { h.Duplex = CUPS_TRUE; }, "", {}, {}, {{101, 1}}},
        {"option short edge", nullptr, "Duplex=DuplexTumble", {}, {}, {{101, 1}}},
        {"sides long edge", nullptr, "sides=two-sided-long-edge", {}, {}, {{101, 1}}},
        {"option None", nullptr, "Duplex=None", {}, {}, {{101, 0}}},
        {"banner", [](cups_page_header2_t& h) { h.cupsCompression = 2; }, "Duplex=DuplexTumble",
         {}, {}, {{101, 0}}},
        {"dry time true", nullptr, "DupDryTime=true", {}, {}, {{97, 3}}},
        {"dry time False, PPD True", nullptr, "DupDryTime=False", ppdTrue, {}, {{97, 2}}},
        {"dry time yes, PPD True", nullptr, "DupDryTime=yes", ppdTrue, {}, {{97, 3}}},
        {"row step 2", rowStep(2), "PrintMirror=False", {}, {}, {{102, 1}}},
        {"row step 1", rowStep(1), "PrintMirror=True", ppdTrue, {}, {{102, 0}}},
        {"mirror option true", nullptr, "PrintMirror=true", {}, {}, {{102, 1}}},
        {"mirror False, PPD True", nullptr, "PrintMirror=False", ppdTrue, {}, {{102, 0}}},
        {"mirror PPD True", nullptr, "", ppdTrue, {}, {{102, 1}}},
    });

    // Expected duplex kind, type and edge flags. Fact key 73 set to 1 is present in every row but
    // one, and that row shows what its absence changes.
    struct Kind {
        const char* what;
        Header header;
        std::string options;
        std::map<int, unsigned> facts;
        int kind;
        unsigned type;
        bool longEdge, shortEdge;
    } kinds[] = {
        {"row feed 2, unit", rowFeed(2), "", {{73, 1}}, 2, 3, true, false},
        {"row feed 3, unit", rowFeed(3), "", {{73, 1}}, 3, 3, false, true},
        {"row feed 2, no unit", rowFeed(2), "", {}, 2, 2, false, false},
        {"tumble", [](cups_page_header2_t& h) { h.Duplex = CUPS_TRUE; h.Tumble = CUPS_TRUE; }, "", {{73, 1}}, 3, 3,
         false, true},
        {"simplex", nullptr, "", {{73, 1}}, 1, 1, false, false},
        // Header duplex and tumble holding values outside their enumeration.
        {"duplex 7", [](cups_page_header2_t& h) { setRawField(h.Duplex, 7u); }, "", {{73, 1}}, 2, 3, true, false},
        {"duplex 7, tumble 0xFFFFFFFF",
         [](cups_page_header2_t& h) { setRawField(h.Duplex, 7u); setRawField(h.Tumble, 0xFFFFFFFFu); }, "",
         {{73, 1}}, 3, 3, false, true},
    };
    // Row feed 2 without key 73 gives type 2 and neither edge flag; with the key it gives type 3
    // and long edge. Duplex 7 acts as set, and Tumble 0xFFFFFFFF as set too, which gives kind 3
    // and short edge.
    for (const Kind& k : kinds) {
        Job job(k.header, k.options, {}, k.facts);
        EXPECT_EQ(k.kind, job.data.GetDuplexKind()) << k.what;
        EXPECT_EQ(k.type, job.data.GetDuplexType()) << k.what;
        EXPECT_EQ(k.longEdge, job.data.IsDuplexLongEdge()) << k.what;
        EXPECT_EQ(k.shortEdge, job.data.IsDuplexShortEdge()) << k.what;
    }
}

// Expected order for the page size name: the header's name first, then a PPD size matching the
// header's dimensions, then the PageSize option, then the media option, then the PPD default.
TEST(JobDataMapping, PageSizeName)
{
    // The header's name field need not be terminated.
    auto named = [](std::string n) {
        // Copies at most the field's size, with no terminator. The 64-character case therefore
        // fills the whole field with no zero byte, and the name read back is cut to 63.
        return [n](cups_page_header2_t& h) {
            std::memcpy(h.cupsPageSizeName, n.data(), std::min(n.size(), sizeof h.cupsPageSizeName));
        };
    };
    // Changes only PageSize, in points. A size of 216 by 400 is expected to match the PPD's Card
    // size even when PageSize=A4 is given.
    auto sized = [](unsigned w, unsigned l) {
        return [w, l](cups_page_header2_t& h) { h.PageSize[0] = w; h.PageSize[1] = l; };
    };
    const Changes ppdA4 = {{"*DefaultPageSize: Letter", "*DefaultPageSize: A4"}};
    struct NameCase {
        const char* what;
        Header header;
        std::string options;
        Changes ppd;
        std::string name;
    } cases[] = {
        {"header name", named("A4"), "PageSize=Card", {}, "A4"},
        {"PPD size by dimensions", sized(216, 400), "PageSize=A4", {}, "Card"},
        {"option PageSize", sized(100, 100), "PageSize=Label media=A4", {}, "Label"},
        {"option media", sized(100, 100), "media=Card", {}, "Card"},
        {"PPD default", sized(100, 100), "", ppdA4, "A4"},
        {"cut to 63 characters", named(std::string(64, 'x')), "", {}, std::string(63, 'x')},
    };
    // Key 113 must hold the name's length plus one, leaving room for its terminator; the cut name
    // of 63 gives 64.
    for (const NameCase& c : cases) {
        Job job(c.header, c.options, c.ppd);
        EXPECT_EQ(c.name, job.name()) << c.what;
        EXPECT_EQ(static_cast<long>(c.name.size() + 1), job.key(113)) << c.what;
    }
}

TEST(JobDataMapping, MarginsAndWidths)
{
    // Sets only the top of the imaging box, in points.
    auto bbox = [](float top) { return [top](cups_page_header2_t& h) { h.cupsImagingBBox[1] = top; }; };
    auto size = [](const char* name, unsigned w, unsigned l) {
        // Sets the name, both size fields and a box top of 60 pt. Since 60 is outside 0 to 54, the
        // top margin comes from the PPD's record for that size.
        return [=](cups_page_header2_t& h) {
            std::strcpy(h.cupsPageSizeName, name);
            h.PageSize[0] = w;
            h.PageSize[1] = l;
            h.cupsPageSize[0] = static_cast<float>(w);
            h.cupsPageSize[1] = static_cast<float>(l);
            h.cupsImagingBBox[1] = 60.0f;  // outside 0..54: the PPD's top
        };
    };
    // Key 111 is in dots at 600 dpi: a 36 pt box top gives 36 × 600 / 72 = 300, and 1.5 pt gives
    // 12.5, which rounds to 13. Tops outside 0 to 54 take the PPD's top, so Letter's 9 pt gives
    // 75. Key 109 is the page width: 612 pt gives 5100, and A4's 595 gives 4958.33, cut to 4958.
    // With no PPD record the margins are 0. A borderless page takes the header's 4 pixels.
    runCases({
        {"bbox 36 pt at 600 dpi", bbox(36.0f), "", {}, {}, {{111, 300}, {110, 150}, {109, 5100}}},
        {"bbox 60 pt: Letter's top 9 pt", bbox(60.0f), "", {}, {}, {{111, 75}}},
        {"bbox negative", bbox(-1.0f), "", {}, {}, {{111, 75}}},
        {"bbox 1.5 pt rounds up", bbox(1.5f), "", {}, {}, {{111, 13}}},
        {"bbox 54 pt kept", bbox(54.0f), "", {}, {}, {{111, 450}}},
        {"A4 top 12 pt", size("A4", 595, 842), "", {}, {}, {{111, 100}, {109, 4958}}},
        {"Card: top above 54 pt gives 4.8", size("Card", 216, 400), "", {}, {}, {{111, 40}}},
        {"Label: a top of 40 is the margin", size("Label", 144, 72), "", {}, {},
         {{111, 333}, {110, 58}}},
        {"no PPD record: no margins", size("Custom.5x5in", 360, 360), "", {}, {},
         {{111, 0}, {110, 0}, {109, 3000}}},
        {"borderless", [](cups_page_header2_t& h) { h.cupsCompression = 105; }, "", {}, {},
         {{111, 0}, {110, 0}, {109, 4}}},
        {"printable size", nullptr, "", {}, {}, {{107, 4}, {108, 3}}},
        // A header without cupsPageSize takes the width from PageSize.
        {"no cupsPageSize: Letter", [](cups_page_header2_t& h) { h.cupsPageSize[0] = h.cupsPageSize[1] = 0.0f; },
         "", {}, {}, {{109, 5100}, {111, 300}, {110, 150}}},
        {"no cupsPageSize: A4", [](cups_page_header2_t& h) {
             std::strcpy(h.cupsPageSizeName, "A4");
             h.PageSize[0] = 595;
             h.PageSize[1] = 842;
             h.cupsPageSize[0] = h.cupsPageSize[1] = 0.0f;
         }, "", {}, {}, {{109, 4958}}},
    });
    // With the box top out of range, Letter's PPD margins apply: top 9 pt and bottom 36 pt, and 9
    // × 600 / 72 = 75 dots.
    Job letter(bbox(60.0f), "");
    EXPECT_FLOAT_EQ(9.0f, letter.data.GetPageInfo().top);
    EXPECT_FLOAT_EQ(36.0f, letter.data.GetPageInfo().bottom);
    EXPECT_EQ(75, letter.data.GetTopMargin());

    // The turned (even) pages of a long-edge duplex job take the bottom.
    auto longEdge = [](cups_page_header2_t& h) {
        h.cupsRowFeed = 2;
        h.cupsImagingBBox[1] = 18.0f;
    };
    // With fact key 73, the even pages take Letter's 36 pt bottom (300 dots) as their top margin.
    // The odd pages keep the box's 18 pt, which is 150 dots.
    for (int page : {1, 2, 3, 4}) {
        Job job(longEdge, "", {}, {{73, 1}}, page);
        EXPECT_EQ(page % 2 == 0 ? 300 : 150, job.key(111)) << page;
    }
    // Without key 73, page 2 is not turned and keeps 150.
    Job noUnit(longEdge, "", {}, {}, 2);
    EXPECT_EQ(150, noUnit.key(111));
}

TEST(JobDataMapping, RoundingTruncatesAndAddsOneFromAHalf)
{
    // Positive values are truncated, and one is added from .5 upward. Negatives are only truncated
    // toward zero, so -2.7 gives -2 and -0.5 gives 0. Huge values stop at plus or minus
    // 2147483647.
    struct { float in; long out; } cases[] = {
        {0.0f, 0}, {2.49f, 2}, {2.5f, 3}, {2.51f, 3}, {-2.7f, -2}, {-0.5f, 0},
        {1e30f, 2147483647L}, {-1e30f, -2147483647L},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, PrintJobData::Round(c.in)) << c.in;
}

// Fact key 77 is expected to be read plus one as the active tray, so 2 gives 3. Key 91 becomes the
// family id, or 0 when absent. Key 15 yields a separate cartridge type for each of the three
// slots.
TEST(JobDataQueries, PrinterFacts)
{
    Job job(nullptr, "", {}, {{77, 2}, {15, 0x7A}, {91, 6}});
    EXPECT_EQ(3u, job.data.GetActivePaperTray());
    EXPECT_EQ(4u, job.data.GetCartridgeType(0));
    EXPECT_EQ(2u, job.data.GetCartridgeType(1));
    EXPECT_EQ(3u, job.data.GetCartridgeType(2));
    EXPECT_EQ(6u, job.data.GetPrinterFamilyId());

    Job other(nullptr, "", {}, {{77, 1}, {15, 0x5A}});
    EXPECT_EQ(2u, other.data.GetActivePaperTray());
    EXPECT_EQ(3u, other.data.GetCartridgeType(1));
    EXPECT_EQ(0u, other.data.GetPrinterFamilyId());

    // Every engine alignment field reads its own key.
    const std::pair<int, int> pairs[] = {
        {1, 26},  {3, 27},  {4, 29},  {5, 28},  {6, 31},  {7, 30},  {12, 34}, {13, 39},
        {14, 40}, {15, 42}, {16, 43}, {9, 56},  {11, 57}, {17, 45}, {19, 46}, {21, 47},
        {23, 48}, {26, 49}, {27, 50}, {29, 51}, {31, 52}, {34, 53}, {36, 54}};
    // Every key from 26 to 57 holds 1000 plus its number, so a read from the wrong key shows which
    // key it hit. Fields 0 and 2 read no key and give 0.
    for (int k = 26; k <= 57; ++k)
        job.dict.add(Key(k), static_cast<unsigned>(1000 + k));
    for (const auto& p : pairs)
        EXPECT_EQ(static_cast<uint32_t>(1000 + p.second), job.data.GetAlignmentData(p.first))
            << "field " << p.first;
    EXPECT_EQ(0u, job.data.GetAlignmentData(2));
    EXPECT_EQ(0u, job.data.GetAlignmentData(0));

    // Calibration data: the buffer is filled to the recorded length.
    unsigned char data[2] = {0xAB, 0xCD};
    job.dict.add(Key(21), data, 2);
    job.dict.add(Key(22), 4u);
    unsigned char buffer[4] = {1, 1, 1, 1};
    EXPECT_EQ(4u, job.data.GetCocoData(2, buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "\xAB\xCD\0\0", 4));
    EXPECT_EQ(0u, job.data.GetCocoDataSize(1));
    EXPECT_EQ(0u, job.data.GetCocoData(1, buffer));
}

TEST(JobDataQueries, DefaultsWithoutADictionary)
{
    // With no data sources set, each getter tested here gives its default: media 1, quality 5,
    // sharpening 11, dry time 2, 600 dpi both ways, and zero sizes and margins.
    PrintJobData data;
    EXPECT_EQ(1u, data.GetMediaType());
    EXPECT_EQ(5u, data.GetPrintQuality());
    EXPECT_EQ(11u, data.GetImageSharpeningLevel());
    EXPECT_EQ(2u, data.GetDuplexDryTimeDelay());
    EXPECT_EQ(600u, data.GetHorizResolution());
    EXPECT_EQ(600u, data.GetVertResolution());
    EXPECT_EQ(0u, data.GetPrintableWidth());
    EXPECT_EQ(0, data.GetLeftMargin());
    EXPECT_EQ(1u, data.GetPaperCharacteristic());
    EXPECT_EQ(1u, data.GetDuplexType());
    EXPECT_FALSE(data.IsBanner());
    EXPECT_EQ(0u, data.GetBytesPerLine());
}

TEST(CUPSOptions, ParsesAndListsOptions)
{
    // The bare word noborder counts as one of the three options. An index past the end or below
    // zero gives null, and a null string gives no options.
    CUPSOptionsArg options("PageSize=A4 sides=two-sided-long-edge noborder");
    EXPECT_STREQ("A4", options.GetValue("PageSize"));
    EXPECT_STREQ("two-sided-long-edge", options["sides"]);
    EXPECT_EQ(nullptr, options.GetValue("Duplex"));
    EXPECT_EQ(3, options.GetNumOptions());
    EXPECT_EQ(nullptr, options.GetName(3));
    EXPECT_EQ(nullptr, options.GetValue(-1));
    CUPSOptionsArg none(nullptr);
    EXPECT_EQ(0, none.GetNumOptions());
}

}  // namespace
