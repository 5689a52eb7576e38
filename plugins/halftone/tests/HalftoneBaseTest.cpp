// The per-ink-set bases: error-row allocation, release, and the dot-count file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "Halftone.h"
#include "HalftoneKernels.h"
#include "FailingArrayNew.h"

namespace {

struct FailArrays {
    explicit FailArrays(int at) { g_failArrayAt = at, g_arrayCount = 0; }
    ~FailArrays() { g_failArrayAt = 0; }
};

// A base made concrete for the tests.
template <class Base>
struct Concrete : Base {
    void Convert(unsigned char*, unsigned char*, unsigned long, unsigned long, unsigned long) override {}
    int Initialize() override { return 1; }
};

template <class Base>
int CountRows(Base& base) {
    int rows = 0;
    for (auto& plane : base.m_apsb2ErrorRow)
        for (int16_t* row : plane) rows += row != nullptr;
    return rows;
}

}  // namespace

TEST(HalftoneBase, ConstructionZeroesCountsRowsAndAccumulators) {
    Concrete<HalftoneCMYKcm_Azvane_8> base;
    EXPECT_EQ(base.m_sb4AlgorithmId, 0);
    for (int32_t count : base.m_asb4DotCount) EXPECT_EQ(count, 0);
    EXPECT_EQ(CountRows(base), 0);
    for (auto& plane : base.m_asb2Accumulator)
        for (int16_t a : plane) EXPECT_EQ(a, 0);
}

// Each row gets two entries more than the width asked for: width 100 gives 102 and width 50 gives
// 52, one row size per group.
TEST(HalftoneBase, RowsAreSizedPerGroupAndZeroFilled) {
    Concrete<HalftoneCMYK> cmyk;
    ASSERT_EQ(cmyk.AllocateErrorBuffers(100, 50), 1);
    EXPECT_EQ(cmyk.m_ab4RowEntries[0], 102u);
    EXPECT_EQ(cmyk.m_ab4RowEntries[1], 52u);
    // Rows must start zeroed; plane 2's first row is read over the 102-entry size and plane 3's
    // over the 52-entry size.
    for (int i = 0; i < 102; ++i) ASSERT_EQ(cmyk.m_apsb2ErrorRow[2][0][i], 0);
    for (int i = 0; i < 52; ++i) ASSERT_EQ(cmyk.m_apsb2ErrorRow[3][0][i], 0);

    Concrete<HalftoneK_Azvane_4> k4;
    ASSERT_EQ(k4.AllocateErrorBuffers(100), 1);
    // 27 is ((100 - 1) >> 2) + 3, the same entry count the phase-cell reference below uses when
    // its divisor is 0.
    EXPECT_EQ(k4.m_b4RowLength, 27u);
    EXPECT_EQ(CountRows(k4), 8);

    Concrete<HalftoneCMY_Azvane_16> cmy16;
    ASSERT_EQ(cmy16.AllocateErrorBuffers(10), 1);
    EXPECT_EQ(CountRows(cmy16), 48);
    EXPECT_EQ(cmy16.m_ab4RowEntries[0], 12u);
}

// Runs once for each of the 1st, 17th and 48th array allocation, each time on a fresh base.
// AllocateErrorBuffers must then report 0, and every row it made before the failure must be gone
// again.
TEST(HalftoneBase, FailedAllocationLeavesNoRow) {
    for (int failAt : {1, 17, 48}) {
        Concrete<HalftoneCMYKcm_Azvane_8> base;
        {
            // The guard's block ends before the checks below, so only AllocateErrorBuffers runs
            // inside the failure window.
            FailArrays fail(failAt);
            EXPECT_EQ(base.AllocateErrorBuffers(20, 10), 0) << failAt;
        }
        EXPECT_EQ(CountRows(base), 0) << failAt;
        // The entry count falls back to 0 as well, so a failed call leaves no size without its
        // row.
        EXPECT_EQ(base.m_ab4RowEntries[0], 0u);
    }
    // A kernel's Initialize says so (std::bad_alloc: the element's start of
    // page fails with the engine's out-of-memory status, not a blank page);
    // a kernel left without rows converts nothing.
    K2_100 kernel;
    // Eight pixels at scale 1 fit in one byte of one plane, so Initialize needs only its error
    // rows, and the first of them fails.
    kernel.m_b4Width = 8, kernel.m_b4Scale = 1, kernel.m_b4BytesPerLine = 1, kernel.m_b4PlaneStride = 1;
    {
        FailArrays fail(1);
        EXPECT_THROW(kernel.Initialize(), std::bad_alloc);
    }
    unsigned char src[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    // 0xAA shows whether Convert writes the byte at all; it must come back 0: the byte is cleared
    // and no dot is set, even at full level.
    unsigned char dst[1] = {0xAA};
    kernel.Convert(src, dst, 1, 0, 8);
    EXPECT_EQ(dst[0], 0);
}

// Deleting a kernel through the root releases exactly what it holds: before
// Initialize no error row (only what the constructor made), after it every
// row as well.
TEST(HalftoneBase, DestroyingWithoutInitializeReleasesNothing) {
    for (bool initialize : {false, true}) {
        SCOPED_TRACE(initialize);
        // The array counters add up over the whole program, so only the differences from these
        // snapshots count.
        const long madeBefore = g_arraysMade, releasedBefore = g_arraysReleased;
        auto* made = new CMY2_100_Azvane_4();
        // The arrays made by the constructor alone, which the delete below must give back as well.
        const long byConstructor = g_arraysMade - madeBefore;
        int rows = 0;
        if (initialize) {
            // 16 pixels at scale 2 are 32 positions, 4 bytes per plane; three planes make the 12
            // bytes per line.
            made->m_b4Width = 16, made->m_b4Scale = 2, made->m_b4BytesPerLine = 12, made->m_b4PlaneStride = 4;
            ASSERT_EQ(made->Initialize(), 1);
            rows = CountRows(*made);
            EXPECT_GT(rows, 0);
        } else {
            EXPECT_EQ(CountRows(*made), 0);
        }
        // Initialize adds exactly one array for each error row, and nothing else.
        EXPECT_EQ(g_arraysMade - madeBefore, byConstructor + rows);
        EXPECT_EQ(g_arraysReleased, releasedBefore);  // nothing given back while it lives
        Halftone* kernel = made;
        // Deleted through the root pointer, so the release must come from the derived kernel's
        // destructor reached through the base.
        delete kernel;  // through the root
        EXPECT_EQ(g_arraysReleased - releasedBefore, byConstructor + rows);
    }
}

TEST(HalftoneBase, DotCountFileHasSevenLines) {
    namespace fs = std::filesystem;
    // The process id keeps the directory apart from other test processes running at the same time.
    const fs::path dir = fs::temp_directory_path() / ("halftone-dots-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    // On POSIX "c:\\dotcounts.txt" is one relative file name with a colon and backslashes in it,
    // so it is created in the current directory, here the temporary one.
    fs::current_path(dir);
    {
        // Eight stale lines first: the seven expected lines can only match if WriteDotCounts
        // truncates the file rather than appending to it or overwriting only part of it.
        std::ofstream("c:\\dotcounts.txt") << "stale\nstale\nstale\nstale\nstale\nstale\nstale\nstale\n";
        K2_100 kernel;
        kernel.m_asb4DotCount[Halftone::DOT_C] = 5;
        kernel.m_sb4AlgorithmId = 3002;
        kernel.WriteDotCounts();
    }
    std::stringstream text;
    text << std::ifstream("c:\\dotcounts.txt").rdbuf();
    // Six ink counts in the order C, M, Y, K, c, m, then the algorithm id; C's 5 is the only count
    // set.
    EXPECT_EQ(text.str(), "C = 5\nM = 0\nY = 0\nK = 0\nc = 0\nm = 0\nAlgorithm = 3002\n");
    // The old directory is restored before the temporary one is removed, so remove_all never
    // deletes the working directory.
    fs::current_path(old);
    fs::remove_all(dir);
}
