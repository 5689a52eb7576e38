// EDropCounter: drops of raster lines and swaths, reported drops, and their
// comparison, saved as a properties file at the end of each document.
#include "EDropCounter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

// B2(n) expands to n, n+1, n+1, n+2, and each outer macro repeats the level below four times with
// offsets 0, 1, 1, 2. As a result, every entry equals the number of set bits in its index. For
// index 3, B6(0) leads to B4(0) and then B2(0), whose fourth entry is 0+2 = 2. CountDrops adds one
// entry per raster byte, so each set bit counts as one drop.
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
const unsigned char g_abDropCountTable[256] = {B6(0), B6(1), B6(1), B6(2)};
#undef B6
#undef B4
#undef B2

// Looks up every byte in the table and sums the entries. A null pointer gives 0 for any length,
// and a length of 0 gives 0 without reading data.
uint32_t CountDrops(const unsigned char* data, unsigned long length) {
    uint32_t drops = 0;
    if (!data) return 0;
    for (unsigned long i = 0; i < length; ++i) drops += g_abDropCountTable[data[i]];
    return drops;
}

namespace {

typedef EDropCounter E;

// Planes of a binary raster line by file type: plane index and counter.
struct PlaneCounter {
    // Index of the plane within one raster line. CountRasterDots multiplies it by the per-plane
    // byte length to find where that plane starts.
    uint8_t plane;
    // Index into m_ab4RasterDrops (an RI_ value). Several planes may share one counter, and their
    // drops then add into the same total.
    uint8_t counter;
};
// Only the first count entries of planes are read; the rest stay zero. 18 is the largest count in
// kFileTypes (type 24).
struct FileTypeRow {
    uint32_t fileType;
    uint8_t count;
    PlaneCounter planes[18];
};

// These macros list the colour planes shared by several file types. A row appends its photo and
// black planes after them, continuing the plane numbering.
#define CMY_PAIRS {0, E::RI_BIG_CYAN}, {1, E::RI_BIG_CYAN}, {2, E::RI_BIG_MAGENTA}, {3, E::RI_BIG_MAGENTA}, \
                  {4, E::RI_BIG_YELLOW}, {5, E::RI_BIG_YELLOW}
#define CcMmYy {0, E::RI_BIG_CYAN}, {1, E::RI_SMALL_CYAN}, {2, E::RI_BIG_MAGENTA}, {3, E::RI_SMALL_MAGENTA}, \
               {4, E::RI_BIG_YELLOW}, {5, E::RI_SMALL_YELLOW}
#define CCccMMmmYYyy {0, E::RI_BIG_CYAN}, {1, E::RI_BIG_CYAN}, {2, E::RI_SMALL_CYAN}, {3, E::RI_SMALL_CYAN}, \
                     {4, E::RI_BIG_MAGENTA}, {5, E::RI_BIG_MAGENTA}, {6, E::RI_SMALL_MAGENTA},              \
                     {7, E::RI_SMALL_MAGENTA}, {8, E::RI_BIG_YELLOW}, {9, E::RI_BIG_YELLOW},                \
                     {10, E::RI_SMALL_YELLOW}, {11, E::RI_SMALL_YELLOW}

// In the order of the file types; 21 and any other type count no plane.
const FileTypeRow kFileTypes[] = {
    {10, 1, {{0, E::RI_BLACK}}},
    {11, 3, {{0, E::RI_BIG_CYAN}, {1, E::RI_BIG_MAGENTA}, {2, E::RI_BIG_YELLOW}}},
    {12, 4, {{0, E::RI_BIG_CYAN}, {1, E::RI_BIG_MAGENTA}, {2, E::RI_BIG_YELLOW}, {3, E::RI_BLACK}}},
    {13, 6, {CMY_PAIRS}},
    {14, 7, {CMY_PAIRS, {6, E::RI_BLACK}}},
    {15, 6, {{0, E::RI_BIG_CYAN}, {1, E::RI_BIG_MAGENTA}, {2, E::RI_BIG_YELLOW}, {3, E::RI_PHOTO_CYAN},
             {4, E::RI_PHOTO_MAGENTA}, {5, E::RI_BLACK}}},
    {16, 6, {CcMmYy}},
    {17, 7, {CcMmYy, {6, E::RI_BLACK}}},
    {18, 12, {CCccMMmmYYyy}},
    {19, 13, {CCccMMmmYYyy, {12, E::RI_BLACK}}},
    {20, 9, {CMY_PAIRS, {6, E::RI_PHOTO_CYAN}, {7, E::RI_PHOTO_MAGENTA}, {8, E::RI_BLACK}}},
    {22, 12, {CMY_PAIRS, {6, E::RI_PHOTO_CYAN}, {7, E::RI_PHOTO_CYAN}, {8, E::RI_PHOTO_MAGENTA},
              {9, E::RI_PHOTO_MAGENTA}, {10, E::RI_BLACK}, {11, E::RI_BLACK}}},
    {23, 9, {CcMmYy, {6, E::RI_PHOTO_CYAN}, {7, E::RI_PHOTO_MAGENTA}, {8, E::RI_BLACK}}},
    {24, 18, {CCccMMmmYYyy, {12, E::RI_PHOTO_CYAN}, {13, E::RI_PHOTO_CYAN}, {14, E::RI_PHOTO_MAGENTA},
              {15, E::RI_PHOTO_MAGENTA}, {16, E::RI_BLACK}, {17, E::RI_BLACK}}},
    {25, 12, {CcMmYy, {6, E::RI_PHOTO_CYAN}, {7, E::RI_PHOTO_CYAN}, {8, E::RI_PHOTO_MAGENTA},
              {9, E::RI_PHOTO_MAGENTA}, {10, E::RI_BLACK}, {11, E::RI_BLACK}}},
};

#undef CMY_PAIRS
#undef CcMmYy
#undef CCccMMmmYYyy

// How the reported counts of a swath are added, by descriptor and cartridge.
enum ReportRule { RULE_NONE, RULE_P, RULE_B, RULE_S, RULE_H };

// An inclusive range of descriptors. A range with first == 0 ends a row, because the unused slots
// of ranges are zero-initialised.
struct DescriptorRange {
    uint16_t first;
    uint16_t last;
};

// Rows of the reported-count table: descriptors and the rule for CT_CMY,
// CT_CMY_PIGMENTED and CT_Kcm. Descriptors in no row have no rule.
struct ReportRow {
    // 32 slots are reserved, but no row uses more than 18. The first zero slot ends the scan in
    // RuleFor.
    DescriptorRange ranges[32];
    ReportRule cmy, pigmented, kcm;
};

const ReportRow kReportRows[] = {
    {{{3, 4}, {6, 7}, {9, 10}, {15, 16}, {23, 24}, {27, 28}, {37, 38}, {42, 43}, {49, 50}, {57, 58}, {65, 66},
      {71, 72}, {80, 80}, {82, 82}, {86, 89}, {92, 94}, {96, 96}, {103, 103}},
     RULE_P, RULE_P, RULE_P},
    {{{11, 13}, {19, 21}, {25, 25}, {31, 35}, {39, 40}, {44, 47}, {51, 55}, {59, 60}, {62, 63}, {67, 69},
      {73, 75}, {77, 78}, {83, 85}, {95, 95}, {99, 100}, {104, 111}},
     RULE_P, RULE_NONE, RULE_H},
    {{{17, 18}, {29, 30}, {90, 91}, {97, 98}, {101, 101}}, RULE_B, RULE_NONE, RULE_H},
    {{{102, 102}}, RULE_S, RULE_NONE, RULE_H},
};

// Scans the rows in order and returns, for the given cartridge, the rule of the first range that
// holds the descriptor. Any other cartridge (CT_K included) gives RULE_NONE, and so does a
// descriptor found in no range. For example, descriptor 18 lies in {17, 18} of the third row:
// CT_CMY gives RULE_B, CT_CMY_PIGMENTED gives RULE_NONE and CT_Kcm gives RULE_H.
ReportRule RuleFor(uint32_t descriptor, int cartridge) {
    for (const ReportRow& row : kReportRows) {
        for (const DescriptorRange& range : row.ranges) {
            if (range.first == 0) break;
            if (descriptor < range.first || descriptor > range.last) continue;
            switch (cartridge) {
                case CT_CMY: return row.cmy;
                case CT_CMY_PIGMENTED: return row.pigmented;
                case CT_Kcm: return row.kcm;
                default: return RULE_NONE;
            }
        }
    }
    return RULE_NONE;
}

// Drop count of the bytes [from, to) of a run of size bytes (clamped to it).
uint32_t CountRange(const unsigned char* start, uint64_t size, uint64_t from, uint64_t to) {
    // A range running past the run is cut at size, and an empty, reversed or wholly outside range
    // counts 0. For example, with size 900, from 800 and to 1000, only the 100 bytes [800, 900)
    // are counted.
    if (to > size) to = size;
    if (from >= to) return 0;
    return CountDrops(start + from, static_cast<unsigned long>(to - from));
}

}  // namespace

// Plane count and swath byte size start at kAbsent, so no raster or swath is counted until a page
// start and a swath size message have supplied them.
EDropCounter::EDropCounter()
    : m_b4NumberOfPlanes(kAbsent),
      m_b4Descriptor(0),
      m_b4FileType(0),
      m_b4SwathByteSize(kAbsent),
      m_b4RastersInImage(0),
      m_b4TotalSwaths(0) {
    memset(m_ab4RasterDrops, 0, sizeof m_ab4RasterDrops);
    memset(m_ab4SwathDrops, 0, sizeof m_ab4SwathDrops);
    memset(m_ab4Reported, 0, sizeof m_ab4Reported);
    // Raster and Swath switch the two kinds of counting and are matched against exactly "Yes".
    // Output names the properties file saved at the end of each document.
    SetProperty("EObjectType", "EDropCounter");
    SetProperty("SubObjectType", "TestInformation");
    SetProperty("PopUp",
                "Please fill in \"Output\" with the filename.\nIf no filename is specified then OUTPUT.DRP will be used.");
    SetProperty("Output", "OUTPUT.DRP");
    SetProperty("Raster", "Yes");
    SetProperty("Swath", "Yes");
    SetProperty("PurgeLog", "No");
}

EDropCounter::~EDropCounter() {}

int EDropCounter::Initialize() {
    // The && stops early: if adding the source pads fails, no sink pads are added and 0 is
    // returned.
    return TestElements::AddSourcePads(this, 2) && TestElements::AddSinkPads(this, 2);
}

int EDropCounter::DataArrived(QObject* message, unsigned short sinkIndex) {
    // A message from sink 0 leaves by source pad 0; a message from any other sink leaves by pad 1.
    SOURCEPAD* out = GetSourcePad(sinkIndex == 0 ? 0 : 1);
    if (!GetSourcePad(0) || !GetSourcePad(1) || !message) return 0;
    // EOF messages are neither counted nor reset anything, but they are still forwarded below.
    if (!message->GetEOF()) {
        // The switches are read again for every message, so a change to Raster or Swath takes
        // effect from the next message on.
        char value[550];
        GetProperty("Raster", value, sizeof value, "");
        const int rasterOn = strcmp(value, "Yes") == 0;
        GetProperty("Swath", value, sizeof value, "");
        const int swathOn = strcmp(value, "Yes") == 0;
        GetProperty("PurgeLog", value, sizeof value, "");

        switch (message->GetType()) {
            // Document start clears all three counter sets, including the reported totals that
            // page starts keep. It also forgets plane count and swath size. The cyan result is
            // preset to 0 because CompareImageWithSwaths writes nothing for an ink without swath
            // drops.
            case QTYPE_STARTDOC:
                m_b4RastersInImage = 0;
                memset(m_ab4RasterDrops, 0, sizeof m_ab4RasterDrops);
                m_b4TotalSwaths = 0;
                memset(m_ab4SwathDrops, 0, sizeof m_ab4SwathDrops);
                memset(m_ab4Reported, 0, sizeof m_ab4Reported);
                m_b4NumberOfPlanes = kAbsent;
                m_b4SwathByteSize = kAbsent;
                m_Results.SetProperty("Image Vs Swath Perc Diff(CYAN)", 0u, "Results");
                break;
            case QTYPE_STARTPAGE:
                // StartPage clears raster and swath totals but leaves the reported ones. At
                // document end, reported totals therefore cover every page, while raster and swath
                // totals cover only the last page.
                StartPage(message, rasterOn);
                break;
            case QTYPE_ENDPAGE:
                // Each page writes the same keys again, so the saved file holds the values of the
                // last page.
                if (rasterOn) WriteRasterResults();
                if (swathOn) WriteSwathResults();
                break;
            case QTYPE_ENDDOC: {
                // Reported results and both comparisons are written only when Swath is on. The
                // file is saved in either case.
                if (swathOn) {
                    WriteReportedResults();
                    CompareImageWithSwaths();
                    CompareReportedWithSwaths();
                }
                char output[550];
                GetProperty("Output", output, sizeof output, "");
                m_Results.SaveConfig(output);
                break;
            }
            case QTYPE_CMYKBINARYRASTER:
                if (rasterOn) CountRasterDots(message);
                break;
            case QTYPE_SWATH:
                // The stored size only gates counting. CountSwathDots takes every bound from the
                // swath message itself.
                if (swathOn && m_b4SwathByteSize != kAbsent) CountSwathDots(message);
                break;
            case QTYPE_SWATHSIZE: {
                // A size message without SwathByteSize stores kAbsent, which stops swath counting
                // until a later size message arrives.
                unsigned int size = kAbsent;
                if (!message->GetProperty("SwathByteSize", &size, kAbsent)) size = kAbsent;
                m_b4SwathByteSize = size;
                break;
            }
            default:
                break;
        }
    }
    return out->Push(message);
}

void EDropCounter::StartPage(QObject* message, int rasterOn) {
    // Raster and swath totals are cleared even when raster counting is off. Plane count,
    // descriptor and file type are read only when it is on; otherwise they keep their earlier
    // values, and so does a page message that is not a QStartPage.
    m_b4RastersInImage = 0;
    memset(m_ab4RasterDrops, 0, sizeof m_ab4RasterDrops);
    m_b4TotalSwaths = 0;
    memset(m_ab4SwathDrops, 0, sizeof m_ab4SwathDrops);
    if (!rasterOn) return;
    QStartPage* page = dynamic_cast<QStartPage*>(message);
    if (!page) return;
    const PROPERTIES& descriptor = page->m_DescriptorProperties;
    unsigned int value = 0;
    descriptor.GetProperty("NumberOfPlanes", &value, m_b4NumberOfPlanes);
    m_b4NumberOfPlanes = value;
    descriptor.GetProperty("CMYKBinaryDescriptor", &value, m_b4Descriptor);
    m_b4Descriptor = value;
    descriptor.GetProperty("FileType", &value, 0u);
    m_b4FileType = value;
    // Recorded in the Image Information section of the results on every page.
    m_Results.SetProperty("NumberOfPlanes", m_b4NumberOfPlanes, "Image Information");
    m_Results.SetProperty("CMYKBinaryDescriptor", m_b4Descriptor, "Image Information");
    m_Results.SetProperty("FileType", m_b4FileType, "Image Information");
}

int EDropCounter::CountRasterDots(QObject* message) {
    QCMYKBinaryRaster* raster = dynamic_cast<QCMYKBinaryRaster*>(message);
    if (!raster) return 0;
    const uint32_t planes = m_b4NumberOfPlanes;
    // Skips an absent or zero plane count (it is a divisor below), descriptors 0 and 1, and
    // descriptor 151. Lines skipped here or below do not add to m_b4RastersInImage.
    if (planes == kAbsent || planes == 0 || m_b4Descriptor <= 1 || m_b4Descriptor == 151) return 0;
    const uint32_t bytes = raster->m_b4BytesPerRaster;
    // The line must split evenly into planes, and length is the byte size of one plane. For
    // example, 900 bytes in 9 planes gives length 100, so plane 6 covers [600, 700).
    if (bytes % planes != 0) return 0;
    const uint64_t length = bytes / planes;
    const unsigned char* data = raster->m_pbRasterData;
    // A null buffer is accepted only for an empty line, where every CountRange call returns 0
    // before reading.
    if (!data && bytes) return 0;

    // Only the first row with the page's FileType is used. An unknown FileType counts no drops,
    // but the line is still counted in m_b4RastersInImage.
    for (const FileTypeRow& row : kFileTypes) {
        if (row.fileType != m_b4FileType) continue;
        for (unsigned i = 0; i < row.count; ++i) {
            uint64_t plane = row.planes[i].plane;
            const int counter = row.planes[i].counter;
            uint64_t span = length;
            // Print mode 109 stores the photo and black planes at double length.
            if (m_b4Descriptor == 109 &&
                (counter == RI_PHOTO_CYAN || counter == RI_PHOTO_MAGENTA || counter == RI_BLACK)) {
                // With length 100, a photo cyan plane here reads [600, 800). On file type 23 it is
                // moved to plane 6, photo magenta to plane 8 and black to plane 10.
                span = 2 * length;
                if (m_b4FileType == 23) plane = counter == RI_PHOTO_CYAN ? 6 : counter == RI_PHOTO_MAGENTA ? 8 : 10;
            }
            // The end offset may pass the line; CountRange clamps it to bytes.
            m_ab4RasterDrops[counter] += CountRange(data, bytes, plane * length, plane * length + span);
        }
        break;
    }
    ++m_b4RastersInImage;
    return 1;
}

int EDropCounter::CountSwathDots(QObject* message) {
    QSwath* swath = dynamic_cast<QSwath*>(message);
    // A missing swath, a missing buffer or a head other than the four listed leaves every total
    // unchanged and does not count the swath.
    if (!swath || !swath->m_pbSwathStart) return 0;
    const int head = swath->m_ePrintHead;
    if (head != CT_K && head != CT_CMY && head != CT_CMY_PIGMENTED && head != CT_Kcm) return 0;

    const unsigned char* start = swath->m_pbSwathStart;
    uint64_t size = swath->m_b4SwathByteSize;
    // size becomes the smaller of the swath size and the distance to m_pbSwathBufferEnd, when that
    // end is set and not before start. Every range below is clamped to it.
    if (swath->m_pbSwathBufferEnd && swath->m_pbSwathBufferEnd >= start &&
        static_cast<uint64_t>(swath->m_pbSwathBufferEnd - start) < size)
        size = static_cast<uint64_t>(swath->m_pbSwathBufferEnd - start);
    // The total over the whole swath is used only for a CT_K head.
    const uint32_t total = CountRange(start, size, 0, swath->m_b4SwathByteSize);
    const uint32_t* d = swath->m_ab4DotCount;

    // A K swath adds all its drops to black and takes d[0] as its reported black count. It has no
    // regions and no descriptor rule.
    if (head == CT_K) {
        m_ab4SwathDrops[SI_BLACK] += total;
        m_ab4Reported[RP_BLACK] += d[0];
        ++m_b4TotalSwaths;
        return 1;
    }

    // The three regions of a swath: cyan, magenta, yellow (or photo cyan,
    // photo magenta, black on a Kcm swath).
    const uint64_t b = swath->m_bBytesPerFireGroup;
    const uint64_t o = swath->m_bOverflow;
    const uint64_t skip = 8 * o * b;
    const uint64_t row = (swath->m_b2SwathNozzelByteSize + 2 * o) * b;
    const uint64_t firstEnd = 8 * row;
    const uint64_t secondEnd = 16 * row;
    const uint64_t lastEnd = swath->m_b4SwathByteSize ? swath->m_b4SwathByteSize - 1u : 0;
    // On a Kcm head the three regions feed the photo cyan, photo magenta and black counters
    // instead of cyan, magenta and yellow.
    const int kcm = head == CT_Kcm;
    const int counters[3] = {kcm ? SI_PHOTO_CYAN : SI_CYAN, kcm ? SI_PHOTO_MAGENTA : SI_MAGENTA,
                             kcm ? SI_BLACK : SI_YELLOW};
    // A region is counted only when its fire group count is nonzero.
    if (swath->m_b2CyanFiregroupCount)
        m_ab4SwathDrops[counters[0]] += CountRange(start, size, skip + swath->m_b2CyanStartPos * b, firstEnd);
    if (swath->m_b2MagentaFiregroupCount)
        m_ab4SwathDrops[counters[1]] +=
            CountRange(start, size, firstEnd + skip + swath->m_b2MagentaStartPos * b, secondEnd);
    if (swath->m_b2YellowFiregroupCount)
        m_ab4SwathDrops[counters[2]] +=
            CountRange(start, size, secondEnd + skip + swath->m_b2YellowStartPos * b, lastEnd);

    // How d is read depends on the rule chosen from the descriptor and the head. RULE_P adds the
    // small counts d[1], d[3] and d[5], then adds as RULE_B does. For example, d[0]=10 and d[1]=4
    // give RP_CYAN +14, RP_BIG_CYAN +10 and RP_SMALL_CYAN +4. RULE_S counts big drops toward both
    // totals. RULE_H reads d[0..2] as photo cyan, photo magenta and black.
    switch (RuleFor(m_b4Descriptor, head)) {
        case RULE_P:
            m_ab4Reported[RP_SMALL_CYAN] += d[1];
            m_ab4Reported[RP_SMALL_MAGENTA] += d[3];
            m_ab4Reported[RP_SMALL_YELLOW] += d[5];
            [[fallthrough]];  // the big drops and the pair sums as for rule B
        case RULE_B:
            m_ab4Reported[RP_CYAN] += d[0] + d[1];
            m_ab4Reported[RP_BIG_CYAN] += d[0];
            m_ab4Reported[RP_MAGENTA] += d[2] + d[3];
            m_ab4Reported[RP_BIG_MAGENTA] += d[2];
            m_ab4Reported[RP_YELLOW] += d[4] + d[5];
            m_ab4Reported[RP_BIG_YELLOW] += d[4];
            break;
        case RULE_S:
            m_ab4Reported[RP_CYAN] += d[0];
            m_ab4Reported[RP_BIG_CYAN] += d[0];
            m_ab4Reported[RP_MAGENTA] += d[2];
            m_ab4Reported[RP_BIG_MAGENTA] += d[2];
            m_ab4Reported[RP_YELLOW] += d[4];
            m_ab4Reported[RP_BIG_YELLOW] += d[4];
            break;
        case RULE_H:
            m_ab4Reported[RP_PHOTO_CYAN] += d[0];
            m_ab4Reported[RP_PHOTO_MAGENTA] += d[1];
            m_ab4Reported[RP_BLACK] += d[2];
            break;
        case RULE_NONE:
            break;
    }
    // The swath is counted even when RULE_NONE adds no reported drops.
    ++m_b4TotalSwaths;
    return 1;
}

void EDropCounter::WriteRasterResults() {
    // Entry i is written from counter i. The key order must therefore follow the order of the RI_,
    // SI_ and RP_ constants, and each array size is tied to the matching count.
    static const char* const kKeys[RI_COUNT] = {
        "Big Cyan Drop Count",   "Small Cyan Drop Count", "Big Magenta Drop Count",
        "Small Magenta Drop Count", "Big Yellow Drop Count", "Small Yellow Drop Count",
        "Black Drop Count",      "Photo Cyan Drop Count", "Photo Magenta Drop Count"};
    m_Results.SetProperty("Rasters in Image", m_b4RastersInImage, "Image Information");
    for (int i = 0; i < RI_COUNT; ++i) m_Results.SetProperty(kKeys[i], m_ab4RasterDrops[i], "Image Information");
}

void EDropCounter::WriteSwathResults() {
    static const char* const kKeys[SI_COUNT] = {
        "Cyan Swath Drop Count",  "Magenta Swath Drop Count",    "Yellow Swath Drop Count",
        "Black Swath Drop Count", "Photo Cyan Swath Drop Count", "Photo Magenta Swath Drop Count"};
    m_Results.SetProperty("Total Swaths", m_b4TotalSwaths, "Print Information");
    for (int i = 0; i < SI_COUNT; ++i) m_Results.SetProperty(kKeys[i], m_ab4SwathDrops[i], "Print Information");
}

void EDropCounter::WriteReportedResults() {
    static const char* const kKeys[RP_COUNT] = {
        "Reported Cyan Swath Drop Count",          "Reported Big Cyan Swath Drop Count",
        "Reported Small Cyan Swath Drop Count",    "Reported Magenta Swath Drop Count",
        "Reported Big Magenta Swath Drop Count",   "Reported Small Magenta Swath Drop Count",
        "Reported Yellow Swath Drop Count",        "Reported Big Yellow Swath Drop Count",
        "Reported Small Yellow Swath Drop Count",  "Reported Photo Cyan Swath Drop Count",
        "Reported Photo Magenta Swath Drop Count", "Reported Black Swath Drop Count"};
    for (int i = 0; i < RP_COUNT; ++i) m_Results.SetProperty(kKeys[i], m_ab4Reported[i], "Print Information");
}

namespace {

// Gives difference as a percentage of base, for example 6 of 100 gives 6. Both callers skip a base
// of 0.
long double PercentOf(uint64_t difference, uint32_t base) {
    return static_cast<long double>(difference) / static_cast<long double>(base) * 100.0L;
}

// Absolute difference, taken without unsigned wrap-around.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

void EDropCounter::CompareImageWithSwaths() {
    // The pass limit in percent comes from the ThreshHold property, with 5 as the default.
    unsigned int threshold = 5;
    GetProperty("ThreshHold", &threshold, 5);
    const uint32_t* r = m_ab4RasterDrops;
    const struct {
        const char* key;
        uint32_t swath;
        // Big and small counts are summed in 64 bits so two 32-bit totals cannot wrap.
        uint64_t image;
    } inks[] = {
        {"Image Vs Swath Perc Diff(CYAN)", m_ab4SwathDrops[SI_CYAN],
         static_cast<uint64_t>(r[RI_BIG_CYAN]) + r[RI_SMALL_CYAN]},
        {"Image Vs Swath Perc Diff(MAGENTA)", m_ab4SwathDrops[SI_MAGENTA],
         static_cast<uint64_t>(r[RI_BIG_MAGENTA]) + r[RI_SMALL_MAGENTA]},
        {"Image Vs Swath Perc Diff(YELLOW)", m_ab4SwathDrops[SI_YELLOW],
         static_cast<uint64_t>(r[RI_BIG_YELLOW]) + r[RI_SMALL_YELLOW]},
        {"Image Vs Swath Perc Diff(Photo Cyan)", m_ab4SwathDrops[SI_PHOTO_CYAN], r[RI_PHOTO_CYAN]},
        {"Image Vs Swath Perc Diff(Photo Magenta)", m_ab4SwathDrops[SI_PHOTO_MAGENTA], r[RI_PHOTO_MAGENTA]},
        {"Image Vs Swath Perc Diff(Black)", m_ab4SwathDrops[SI_BLACK], r[RI_BLACK]},
    };
    unsigned int pass = 1;
    for (const auto& ink : inks) {
        // Inks without swath drops are skipped: no percentage is written and they cannot fail the
        // test.
        if (ink.swath == 0) continue;
        const long double percent = PercentOf(Distance(ink.image, ink.swath), ink.swath);
        char text[64];
        // A leading '-' is printed unless the image count is larger, so equal counts print
        // "-0.00". An image count of 105 against 100 gives "5.00" and passes at threshold 5 (not
        // greater). A count of 94 gives "-6.00" and fails.
        snprintf(text, sizeof text, ink.image > ink.swath ? "%.2Lf" : "-%.2Lf", percent);
        m_Results.SetProperty(ink.key, text, "Results");
        if (percent > threshold) pass = 0;
    }
    // 1 when no written ink exceeded the threshold, including when every ink was skipped.
    m_Results.SetProperty("Image Vs Swath", pass, "Results");
}

void EDropCounter::CompareReportedWithSwaths() {
    const struct {
        const char* key;
        uint32_t swath;
        uint32_t reported;
    } inks[] = {
        {"Reported Vs Swath Perc Diff(CYAN)", m_ab4SwathDrops[SI_CYAN], m_ab4Reported[RP_CYAN]},
        {"Reported Vs Swath Perc Diff(MAGENTA)", m_ab4SwathDrops[SI_MAGENTA], m_ab4Reported[RP_MAGENTA]},
        {"Reported Vs Swath Perc Diff(YELLOW)", m_ab4SwathDrops[SI_YELLOW], m_ab4Reported[RP_YELLOW]},
        {"Reported Vs Swath Perc Diff(Photo CYAN)", m_ab4SwathDrops[SI_PHOTO_CYAN], m_ab4Reported[RP_PHOTO_CYAN]},
        {"Reported Vs Swath Perc Diff(Photo MAGENTA)", m_ab4SwathDrops[SI_PHOTO_MAGENTA],
         m_ab4Reported[RP_PHOTO_MAGENTA]},
        {"Reported Vs Swath Perc Diff(Photo BLACK)", m_ab4SwathDrops[SI_BLACK], m_ab4Reported[RP_BLACK]},
    };
    unsigned int pass = 1;
    for (const auto& ink : inks) {
        // Skipped for the same reason as in CompareImageWithSwaths: a swath count of 0 would be
        // the divisor.
        if (ink.swath == 0) continue;
        char text[64];
        snprintf(text, sizeof text, "%.2Lf", PercentOf(Distance(ink.reported, ink.swath), ink.swath));
        m_Results.SetProperty(ink.key, text, "Results");
        // Integer division, so an ink passes only when reported is at least swath and below twice
        // swath. With swath 100, reported 100 to 199 passes and 99 fails. The printed percentage
        // plays no part in the result.
        if (ink.reported / ink.swath != 1) pass = 0;
    }
    m_Results.SetProperty("Reported Vs Swath", pass, "Results");
}

}  // namespace XAVO
