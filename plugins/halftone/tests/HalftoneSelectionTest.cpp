// Kernel selection by descriptor, Azvane and UseAlternateModes; level tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HalftoneKernels.h"
#include "HalftoneSelection.h"

// Each row pins one descriptor with its A and alternate values to the resolution, raster format,
// plane factor, kernel and algorithm id that SelectHalftone must report. A and alternate can
// change the kernel while resolution, format and planes stay fixed: descriptor 127 gives the
// _Mixed, _Mixed_Azvane_2 or _Mixed_Azvane_4 kernel, always at 600, format 12, 7 planes.
TEST(HalftoneSelection, DescriptorTable) {
    struct Case { uint32_t descriptor, azvane, alternate, resolution, format, planes; const char* kernel; int id; };
    const Case cases[] = {
        {2, 0, 0, 300, 11, 1, "K2_100", 1000},
        {122, 1, 1, 300, 11, 1, "K2_100", 1000},
        {3, 0, 0, 300, 12, 3, "CMY2_100", 3002},
        {6, 2, 0, 300, 12, 3, "CMY2_100", 3002},
        {4, 0, 0, 300, 12, 4, "CMYK22_100100", 4000},
        {104, 0, 0, 300, 16, 6, "CMYKcm22_100050", 6000},
        {123, 1, 0, 600, 11, 1, "K2_100_Azvane_2", 1003},
        {123, 2, 0, 600, 11, 1, "K2_100", 1000},
        {127, 2, 1, 600, 12, 7, "CMYK22_050100_Mixed", 4001},
        {127, 0, 1, 600, 12, 7, "CMYK22_050100_Mixed_Azvane_2", 4002},
        {127, 0, 0, 600, 12, 7, "CMYK22_050100_Mixed_Azvane_4", 4008},
        {149, 2, 0, 600, 12, 3, "CMY2_100", 3002},
        {149, 0, 0, 600, 12, 3, "CMY2_100_Azvane_2", 3009},
        {150, 0, 0, 600, 12, 4, "CMYK22_100100_Mixed_Azvane_2", 4002},
        {48, 1, 0, 1200, 11, 1, "K2_050_Azvane_4", 1004},
        {48, 0, 0, 1200, 11, 1, "K2_050", 1001},
        {124, 2, 0, 1200, 11, 1, "K2_050", 1001},
        {79, 1, 0, 1200, 11, 1, "K2_050", 1001},
        {49, 0, 0, 1200, 12, 3, "CMY2_100_Azvane_4", 3004},
        {49, 2, 0, 1200, 12, 3, "CMY2_100", 3002},
        {80, 2, 0, 1200, 12, 3, "CMY2_100Coupled", 3007},
        {80, 1, 0, 1200, 12, 3, "CMY2_100_Azvane_4", 3004},
        {93, 1, 1, 1200, 12, 3, "CMY2_100", 3002},
        {130, 1, 0, 1200, 12, 3, "CMY2_50_Azvane_4", 3010},
        {130, 1, 1, 1200, 12, 3, "CMY2_50_Azvane_2", 3009},
        {130, 2, 1, 1200, 12, 3, "CMY2_050", 3001},
        {50, 2, 0, 1200, 13, 4, "CMYK22_100050", 4004},
        {50, 0, 0, 1200, 13, 4, "CMYK22_100050_Azvane_4", 4006},
        {125, 0, 0, 1200, 13, 4, "CMYK22_100050", 4004},
        {128, 2, 0, 1200, 13, 4, "CMYK22_100075", 4005},
        {128, 3, 0, 1200, 13, 4, "CMYK22_100075_Mixed_Azvane_4", 4003},
        {55, 2, 0, 1200, 16, 6, "CMYKcm22_100050", 6000},
        {55, 1, 0, 1200, 16, 6, "CMYKcm22_100050_Azvane_4", 6005},
        {85, 0, 0, 1200, 16, 6, "CMYKcm22_100050Coupled", 6002},
        {100, 0, 0, 1200, 16, 6, "CMYKcm22_100050", 6000},
        {118, 0, 0, 1200, 16, 6, "CMYcm22_050025_Azvane_8_2x4", 5000},
        {120, 0, 0, 1200, 16, 6, "CMYcm22_050025_Azvane_8_2x4", 5000},
        {121, 0, 0, 1200, 16, 6, "CMYKcm22_050025_Azvane_8_2x4", 6006},
        {129, 2, 1, 1200, 16, 6, "CMYKcm22_050050", 6001},
        {129, 0, 1, 1200, 16, 6, "CMYKcm22_050050_Azvane_2", 6007},
        {129, 0, 0, 1200, 16, 6, "CMYKcm22_050050_Azvane_4", 6008},
        {65, 0, 0, 2400, 12, 3, "CMY2_50_Azvane_8", 3005},
        {66, 0, 0, 2400, 13, 4, "CMYK22_050025_Azvane_8", 4007},
        {69, 0, 0, 2400, 16, 6, "CMYKcm22_050025_Azvane_8_4x2", 6006},
        {81, 2, 0, 2400, 12, 3, "CMY2_25Coupled", 3006},
        {81, 16, 0, 2400, 12, 3, "CMY2_25_Azvane_16", 3008},
        {119, 8, 0, 2400, 12, 3, "CMY2_25_Azvane_4", 3003},
        {116, 0, 0, 2400, 16, 5, "CMYKcm22_025012Coupled", 6003},
    };
    for (const Case& c : cases) {
        // Value-initialised for every row so no field can carry over from the previous case.
        HalftoneSelection s = {};
        // ASSERT returns from the whole test body, so a rejected descriptor stops the remaining
        // rows rather than reading fields of a failed selection.
        ASSERT_TRUE(SelectHalftone(c.descriptor, c.azvane, c.alternate, &s)) << c.descriptor;
        EXPECT_EQ(s.b4Resolution, c.resolution) << c.descriptor;
        EXPECT_EQ(s.b4RasterFormat, c.format) << c.descriptor;
        EXPECT_EQ(s.b4PlaneFactor, c.planes) << c.descriptor;
        // A is added to the message because several rows share a descriptor and differ only in A
        // or alternate.
        EXPECT_EQ(std::string(s.pchKernel), c.kernel) << c.descriptor << " A=" << c.azvane;
        EXPECT_EQ(s.sb4AlgorithmId, c.id) << c.descriptor;
        // The returned name must also resolve through FindHalftoneKernel, so a kernel name with no
        // kernel behind it fails here even when every selection field matches.
        EXPECT_NE(FindHalftoneKernel(s.pchKernel), nullptr) << s.pchKernel;
    }
    // Left uninitialised because only the return value is checked for descriptors outside the
    // table, from 0 up to the top of the 32-bit range.
    HalftoneSelection s;
    for (uint32_t unlisted : {0u, 1u, 5u, 151u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_FALSE(SelectHalftone(unlisted, 0, 0, &s)) << unlisted;
}

// Every descriptor with a three-way choice picks the plain kernel only for
// A == 2, the phase-cell kernel for every other A, 0 included.
TEST(HalftoneSelection, PhaseCellUnlessAzvaneIsTwo) {
    // A == 2 is not in the list, so descriptor 49 expects its phase-cell kernel for every value
    // tried. Descriptor 48 expects K2_050_Azvane_4 only at A == 1, as in the table's {48, 1} and
    // {48, 0} rows.
    for (uint32_t azvane : {0u, 1u, 3u, 8u, 255u}) {
        HalftoneSelection s;
        ASSERT_TRUE(SelectHalftone(49, azvane, 0, &s));
        EXPECT_STREQ(s.pchKernel, "CMY2_100_Azvane_4");
        ASSERT_TRUE(SelectHalftone(48, azvane, 0, &s));
        EXPECT_STREQ(s.pchKernel, azvane == 1 ? "K2_050_Azvane_4" : "K2_050");
    }
}

// The output line is laid out as the swath builder and the command writer
// read it. Descriptor 127 (colour 1200 dpi across, black 600): each colour
// plane is the colour slot's byte width ((2 x dots + 7) / 8: the swath
// builder takes the planes that many bytes apart), the black plane follows,
// and the line is the command writer's row (three colour planes of row
// bytes x 2 / 7, the black the rest). Widths of 1 to 4 modulo 8 pixels are
// where twice the black plane's bytes is one byte more than a colour plane.
TEST(HalftoneSelection, LineLayoutIsWhatTheSwathBuilderReads) {
    // Crossing both A and both alternate values reaches the kernels 127 selects in the table, so
    // the layout must come out the same whichever of them is chosen.
    for (uint32_t azvane : {0u, 2u})
        for (uint32_t alternate : {0u, 1u})
            for (uint64_t dots : {21ull, 301ull, 305ull, 601ull, 605ull, 900ull, 1225ull, 1200ull}) {
                HalftoneSelection s;
                ASSERT_TRUE(SelectHalftone(127, azvane, alternate, &s));
                const HalftoneKernelInfo* info = FindHalftoneKernel(s.pchKernel);
                ASSERT_NE(info, nullptr);
                const HalftoneLayout layout = HalftoneLineLayout(s, *info, dots);
                // Worked for 305 dots: colour (610 + 7) / 8 = 77, black 312 / 8 = 39, row 3 × 77 +
                // 39 = 270. Since 305 is 1 modulo 8, 2 × 39 = 78 is one byte more than 77.
                const uint32_t colour = static_cast<uint32_t>((2 * dots + 7) / 8);
                const uint32_t black = static_cast<uint32_t>((dots + 7) / 8);
                const uint32_t row = 3 * colour + black;
                SCOPED_TRACE(std::string(s.pchKernel) + " dots " + std::to_string(dots));
                EXPECT_EQ(layout.b4PlaneStride, colour);
                EXPECT_EQ(layout.b4LineBytes, row);
                // The command writer's split gives the colour width back from the row: 270 × 2 / 7
                // = 540 / 7 = 77.
                EXPECT_EQ(row * 2 / 7, colour);
            }
    // Planes of one resolution: P apart, the line P x planes.
    for (uint32_t descriptor : {50u, 128u, 150u, 129u, 49u}) {
        HalftoneSelection s;
        ASSERT_TRUE(SelectHalftone(descriptor, 0, 0, &s));
        const HalftoneKernelInfo* info = FindHalftoneKernel(s.pchKernel);
        ASSERT_NE(info, nullptr);
        // 151 is 1202 one-bit dots rounded up to whole bytes, (1202 + 7) / 8, so for descriptor
        // 49's three planes the line is 453 bytes.
        const HalftoneLayout layout = HalftoneLineLayout(s, *info, 1202);
        EXPECT_EQ(layout.b4PlaneStride, 151u) << s.pchKernel;
        EXPECT_EQ(layout.b4LineBytes, 151u * s.b4PlaneFactor) << s.pchKernel;
    }
}

TEST(HalftoneSelection, LevelTablesFollowTheFillRule) {
    // Room for 256 rows of up to 16 entries; each BuildLevelTable call below overwrites the start
    // of the same buffer.
    std::vector<unsigned char> t(256 * 16);
    const HalftoneKernelInfo* cmy4 = FindHalftoneKernel("CMY2_100_Azvane_4");
    BuildLevelTable(cmy4->b4Phases, cmy4->b4Cap, cmy4->pbFillOrder, cmy4->b4FillOrderBytes, t.data());
    // Rows are packed n entries apart, so level L of an n-phase table starts at n × L.
    auto row = [&](unsigned n, unsigned level) { return std::vector<int>(t.begin() + n * level, t.begin() + n * level + n); };
    // The four phases fill in the order first, third, second, fourth. Level 5 spreads 20 units as
    // 16 + 4, level 10 spreads 40 as 16 + 8 + 16, and level 15 spreads 60 as 16 + 16 + 16 + 12.
    EXPECT_EQ(row(4, 5), (std::vector<int>{16, 0, 4, 0}));
    EXPECT_EQ(row(4, 10), (std::vector<int>{16, 8, 16, 0}));
    EXPECT_EQ(row(4, 15), (std::vector<int>{16, 16, 16, 12}));
    EXPECT_EQ(row(4, 16), (std::vector<int>{16, 16, 16, 16}));
    // At level 200 every phase holds the level itself, still 4 × 200 units in all.
    EXPECT_EQ(row(4, 200), (std::vector<int>{200, 200, 200, 200}));

    const HalftoneKernelInfo* k4 = FindHalftoneKernel("K2_050_Azvane_4");
    BuildLevelTable(k4->b4Phases, k4->b4Cap, k4->pbFillOrder, k4->b4FillOrderBytes, t.data());
    // 70 × 8 = 560 units: four full phases of 128 give 512, and the remaining 48 split as 24 into
    // the second and sixth.
    EXPECT_EQ(row(8, 70), (std::vector<int>{128, 24, 128, 0, 128, 24, 128, 0}));

    // Every table: below the cap a row holds N x L units, none above the cap.
    const char* names[] = {"K2_100_Azvane_2", "K2_050_Azvane_4", "CMY2_100_Azvane_2", "CMY2_25_Azvane_4",
                           "CMY2_50_Azvane_8", "CMY2_25_Azvane_16", "CMYKcm22_050025_Azvane_8_4x2"};
    for (const char* name : names) {
        const HalftoneKernelInfo* info = FindHalftoneKernel(name);
        const unsigned n = info->b4Phases;
        BuildLevelTable(n, info->b4Cap, info->pbFillOrder, info->b4FillOrderBytes, t.data());
        // Only levels below the cap are summed. For the four-phase CMY table, level 15 must total
        // 60 with no entry above the cap.
        for (unsigned level = 0; level < info->b4Cap; ++level) {
            unsigned sum = 0;
            for (int v : row(n, level)) {
                EXPECT_LE(v, static_cast<int>(info->b4Cap));
                sum += v;
            }
            EXPECT_EQ(sum, n * level) << name << " " << level;
        }
    }
}
