// The printhead models: their constructor values by row, the nozzle maps and
// offset tables, and the operations they override.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "HeadModels.h"
#include "XAVO.h"

namespace {

// What a model's constructor leaves behind, as read through the base class.
struct HeadRow {
    const char* name;
    Printhead* (*make)();
    tagDOZCartridgeLocationType slot;
    tagDOZCartridgeType type;
    unsigned short nozzles;
    unsigned short offsets[3];
    unsigned char data, secondData;
    unsigned short colours;
    unsigned short verticalResolution;
    const uint16_t* map;
    unsigned mapEntries;
};

const HeadRow kRows[] = {
    {"colour", [] { return static_cast<Printhead*>(new BrevandColorPrinthead); }, CL_SLOT1, CT_CMY, 312,
     {120, 60, 0}, '3', 'S', 3, 600, BrevandColorPrinthead::BREVAND_COLOR_NOZZLE_BIT_MAP, 320},
    {"photo", [] { return static_cast<Printhead*>(new BrevandPhotoPrinthead); }, CL_SLOT2, CT_Kcm, 312,
     {97, 55, 0}, '2', 'R', 3, 600, BrevandPhotoPrinthead::BREVAND_COLOR_NOZZLE_BIT_MAP, 320},
    {"mono", [] { return static_cast<Printhead*>(new BrevandMonoPrinthead); }, CL_SLOT2, CT_K, 320, {0, 0, 0},
     '1', 'Q', 2, 1200, BrevandMonoPrinthead::BREVAND_MONO_NOZZLE_BIT_MAP, 640},
};

}  // namespace

TEST(HeadModels, ConstructorValuesByRow) {
    for (const HeadRow& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Printhead> head(row.make());
        EXPECT_EQ(head->GetSlotType(), row.slot);
        EXPECT_EQ(head->GetHeadType(), row.type);
        EXPECT_EQ(head->GetTotalHeadHeight(), row.nozzles);  // no debug properties attached
        unsigned short offsets[3] = {9, 9, 9};
        head->GetColorbankOffset(offsets, 0, 0);
        EXPECT_EQ(std::vector<unsigned short>(offsets, offsets + 3),
                  std::vector<unsigned short>(row.offsets, row.offsets + 3));
        EXPECT_EQ(head->GetHeadData(0), row.data);
        EXPECT_EQ(head->GetHeadData(1), row.secondData);
        EXPECT_EQ(head->GetHeadData(2), row.data);
        EXPECT_EQ(head->GetNozzleMap(PD_RTOL), row.map);
        EXPECT_EQ(head->GetNozzleMap(PD_LTOR), row.map);
        long delays[3] = {7, 7, 7};
        head->GetColorDelays(delays);
        for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(delays[c], c < row.colours ? 0 : 7) << c;
        EXPECT_EQ(head->GetReadsPerPass(), 1);
        EXPECT_EQ(head->GetNumberOfColorsOnHead(), row.colours);
        EXPECT_EQ(head->GetVerticalHeadResolution(), row.verticalResolution);
        EXPECT_EQ(head->GetFiregroupByteSize(), 40);
        EXPECT_EQ(head->GetFiregroupsPerByte(), 8);
        EXPECT_EQ(head->GetFiregroupResolutionMultiplier(), 1);
        EXPECT_EQ(head->GetNumberColorsInFiregroup(), 1);

        // One nozzle range, the whole head after set-up; offsets at the
        // tables' own resolution come back as stored.
        head->InitializePrinthead(row.colours, 0, 30, 1, QST_NONE);
        EXPECT_EQ(head->GetCurrentHeadSize(), row.nozzles);
        EXPECT_EQ(head->IsNozzleNotInRange(0), 0);
        EXPECT_EQ(head->IsNozzleNotInRange(row.nozzles - 1), 0);
        // Past a 312-nozzle head, within its 320-nozzle fire group.
        if (row.nozzles < 320) {
            EXPECT_EQ(head->IsNozzleNotInRange(row.nozzles), 1);
        }
        EXPECT_EQ(head->GetNozzleHorzShiftAmt(0, 5, 1200), row.type == CT_K ? 27 : 0);
        EXPECT_EQ(head->GetNozzleHorzShiftAmt(1, 5, 1200), 0);
        EXPECT_EQ(head->GetNozzleHorzShiftAmt(2, 5, 1200), 0);
    }
}

TEST(HeadModels, ColourMapIsThePermutationAndThePhotoHeadHasItsOwnCopy) {
    const uint16_t* map = BrevandColorPrinthead::BREVAND_COLOR_NOZZLE_BIT_MAP;
    const std::vector<uint16_t> first(map, map + 16);
    EXPECT_EQ(first, (std::vector<uint16_t>{141, 121, 101, 81, 61, 41, 21, 1, 301, 281, 261, 241, 221, 201, 181, 161}));
    EXPECT_EQ(map[16], 144);
    std::vector<uint16_t> sorted(map, map + 320);
    std::sort(sorted.begin(), sorted.end());
    for (unsigned i = 0; i < 320; ++i) ASSERT_EQ(sorted[i], i + 1);

    // Every group follows the rule b = 1 + (3g mod 20).
    for (unsigned g = 0; g < 20; ++g) {
        const unsigned b = 1 + (3 * g) % 20;
        for (unsigned k = 0; k < 8; ++k) {
            EXPECT_EQ(map[16 * g + k], b + 140 - 20 * k) << g;
            EXPECT_EQ(map[16 * g + 8 + k], b + 300 - 20 * k) << g;
        }
    }

    const uint16_t* photo = BrevandPhotoPrinthead::BREVAND_COLOR_NOZZLE_BIT_MAP;
    EXPECT_NE(photo, map);
    EXPECT_TRUE(std::equal(map, map + 320, photo));
    EXPECT_NE(BrevandPhotoPrinthead::BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET,
              BrevandColorPrinthead::BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET);
}

TEST(HeadModels, MonoMapAndOffsetTablesCoverEveryMappedNozzle) {
    const uint16_t* colour = BrevandColorPrinthead::BREVAND_COLOR_NOZZLE_BIT_MAP;
    const uint16_t* mono = BrevandMonoPrinthead::BREVAND_MONO_NOZZLE_BIT_MAP;
    for (unsigned i = 0; i < 320; ++i) {
        ASSERT_EQ(mono[i], colour[i]) << i;
        ASSERT_EQ(mono[320 + i], colour[i] + 320) << i;
    }
    // A nozzle index taken from any map entry (entry - 1) stays within the
    // offset tables of its head.
    const uint16_t largestMono = *std::max_element(mono, mono + BrevandMonoPrinthead::MAP_ENTRIES);
    EXPECT_LE(largestMono, (unsigned)BrevandMonoPrinthead::OFFSET_ENTRIES);
    const uint16_t largestColour = *std::max_element(colour, colour + BrevandColorPrinthead::MAP_ENTRIES);
    EXPECT_LE(largestColour, (unsigned)BrevandColorPrinthead::MAP_ENTRIES);
    for (unsigned i = 0; i < BrevandMonoPrinthead::OFFSET_ENTRIES; ++i) {
        ASSERT_EQ(BrevandMonoPrinthead::BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_1[i], 27) << i;
        ASSERT_EQ(BrevandMonoPrinthead::BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_2[i], 0) << i;
    }
    BrevandMonoPrinthead head;
    EXPECT_EQ(head.GetNozzleHorzShiftAmt(0, largestMono - 1, 1200), 27);
}

TEST(HeadModels, ColourBankOffsetSets) {
    BrevandColorPrinthead colour;
    struct {
        unsigned char which;
        std::vector<unsigned short> expected;
    } cases[] = {{0, {120, 60, 0}}, {1, {108, 54, 0}}, {2, {120, 60, 0}}, {255, {120, 60, 0}}};
    for (const auto& c : cases) {
        unsigned short out[3] = {};
        colour.GetColorbankOffset(out, c.which, 1);
        EXPECT_EQ(std::vector<unsigned short>(out, out + 3), c.expected) << int(c.which);
    }
    // The photo model answers its stored set whatever it is asked.
    BrevandPhotoPrinthead photo;
    unsigned short out[3] = {};
    photo.GetColorbankOffset(out, 1, 0);
    EXPECT_EQ(std::vector<unsigned short>(out, out + 3), (std::vector<unsigned short>{97, 55, 0}));
}

TEST(HeadModels, MonoNozzleRows) {
    BrevandMonoPrinthead mono;
    // 320 nozzles: the nozzle modulo the count.
    EXPECT_EQ(mono.MapNozzleNumToRLN(0), 0);
    EXPECT_EQ(mono.MapNozzleNumToRLN(319), 319);
    EXPECT_EQ(mono.MapNozzleNumToRLN(325), 5);

    // The debug head size of 640 interleaves the two columns.
    XAVO::PROPERTIES debug;
    debug.SetProperty("Slot2HeadSize", 640, "ESwathBuilder");
    mono.SetDebugProperties(&debug);
    ASSERT_EQ(mono.GetTotalHeadHeight(), 640);
    const unsigned short cases[][2] = {{0, 0}, {1, 2}, {319, 638}, {320, 1}, {321, 3}, {639, 639}, {640, 0}};
    std::set<unsigned short> rows;
    for (const auto& c : cases) EXPECT_EQ(mono.MapNozzleNumToRLN(c[0]), c[1]) << c[0];
    for (unsigned n = 0; n < 640; ++n) rows.insert(mono.MapNozzleNumToRLN((unsigned short)n));
    EXPECT_EQ(rows.size(), 640u);
    EXPECT_EQ(*rows.rbegin(), 639);
    EXPECT_EQ(mono.MapNozzleNumToRLN(65535), mono.MapNozzleNumToRLN(65535 % 640));

    // The colour and photo models keep the base: nozzle modulo the count.
    BrevandColorPrinthead colour;
    EXPECT_EQ(colour.MapNozzleNumToRLN(312 + 5), 5);
}

TEST(HeadModels, StaggerAmountsAddToTheColourDelays) {
    // No properties: the stored amounts (0) are added, nothing changes.
    BrevandPhotoPrinthead bare;
    bare.SetStaggerAmount();
    long delays[3] = {1, 1, 1};
    bare.GetColorDelays(delays);
    EXPECT_EQ(std::vector<long>(delays, delays + 3), (std::vector<long>{0, 0, 0}));

    XAVO::PROPERTIES debug;
    debug.SetProperty("StaggerAmountSlot2Bank1", 4, "ESwathBuilder");
    debug.SetProperty("StaggerAmountSlot2Bank3", 2, "ESwathBuilder");
    debug.SetProperty("StaggerAmountSlot1Bank2", 9, "ESwathBuilder");  // the other slot's key
    debug.SetProperty("StaggerAmountSlot2Bank2", 5, "Standard");       // another section

    BrevandPhotoPrinthead photo;  // slot 2
    photo.SetDebugProperties(&debug);
    photo.SetStaggerAmount();
    photo.GetColorDelays(delays);
    EXPECT_EQ(std::vector<long>(delays, delays + 3), (std::vector<long>{4, 0, 2}));
    unsigned long amounts[3] = {};
    photo.GetStaggerAmount(amounts);
    EXPECT_EQ(std::vector<unsigned long>(amounts, amounts + 3), (std::vector<unsigned long>{4, 0, 2}));
    // Every call adds again.
    photo.SetStaggerAmount();
    photo.GetColorDelays(delays);
    EXPECT_EQ(std::vector<long>(delays, delays + 3), (std::vector<long>{8, 0, 4}));
    // The delays size the colour queues.
    photo.InitializePrinthead(6, 0, 30, 1, QST_NONE);
    EXPECT_EQ(photo.GetQueueSize(0), 312 + 8);
    EXPECT_EQ(photo.GetQueueSize(4), 312 + 4);
    EXPECT_EQ(photo.GetLogicalHeadSize(), 312 + 8);

    BrevandColorPrinthead colour;  // slot 1
    colour.SetDebugProperties(&debug);
    colour.SetStaggerAmount();
    colour.GetColorDelays(delays);
    EXPECT_EQ(std::vector<long>(delays, delays + 3), (std::vector<long>{0, 9, 0}));
}

TEST(HeadModels, ColourDelaysNeverPassTheBanks) {
    // A colour count beyond the three banks (a subclass that says so) copies
    // three delays and leaves the rest of the caller's array alone.
    struct WideHead : BrevandMonoPrinthead {
        WideHead() { m_b2ColorsOnHead = 300; }
    } head;
    long delays[5] = {7, 7, 7, 7, 7};
    head.GetColorDelays(delays);
    EXPECT_EQ(std::vector<long>(delays, delays + 5), (std::vector<long>{0, 0, 0, 7, 7}));
    head.GetColorDelays(nullptr);  // nothing to fill
}
