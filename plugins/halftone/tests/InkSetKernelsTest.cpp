// The four-, five- and six-ink kernels against plain reference versions, their
// tables, their bounds and their set-up and release; and the halftone element
// driving them end to end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "EHalftoneModule.h"
#include "ElementHarness.h"
#include "FailingArrayNew.h"
#include "FastPaths.h"
#include "HalftoneKernels.h"
#include "HalftoneSelection.h"
#include "InkSetKernels.h"
#include "InkSetPairs.h"
#include "InkSetReference.h"
#include "QObjects.h"
#include "WorkerPool.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A kernel made as the halftone element makes it.
struct Made {
    std::unique_ptr<Halftone> kernel;
    ref::Kernel model;
};

const ref::Config& FindConfig(const std::string& name) {
    static const std::vector<ref::Config> configs = ref::Configs();
    for (const auto& c : configs)
        if (name == c.name) return c;
    ADD_FAILURE() << "no reference for " << name;
    return configs[0];
}

Made Make(const ref::Config& c, unsigned long scale, unsigned long width, bool initialize = true) {
    ref::Kernel model(c, scale, width);
    HalftoneKernelSetup setup = {static_cast<uint32_t>(model.s1), static_cast<uint32_t>(model.s2), nullptr, 0};
    std::unique_ptr<Halftone> kernel(CreateInkSetHalftone(c.name, setup));
    if (kernel) {
        kernel->m_b4BytesPerLine = static_cast<uint32_t>(model.bytes);
        kernel->m_b4Scale = static_cast<uint32_t>(scale);
        kernel->m_b4Width = static_cast<uint32_t>(width);
        if (initialize) {
            EXPECT_EQ(kernel->Initialize(), 1);
        }
    }
    return {std::move(kernel), std::move(model)};
}

// Levels that reach every branch: many zeros and low levels (phase tables,
// coupling), some high ones.
Bytes RandomLevels(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& v : b) {
        const unsigned pick = rng() % 10;
        v = static_cast<unsigned char>(pick < 2 ? 0 : pick < 6 ? rng() % 48 : pick < 7 ? 255 : rng() % 256);
    }
    return b;
}

// The accumulators and the used span of the rows of every phase of a plane
// the reference runs.
template <class Base>
void ExpectSameState(Base& k, ref::Kernel& m, const std::string& what) {
    for (int p = 0; p < m.c.inks; ++p) {
        if (m.c.silent >> p & 1) continue;
        for (int q = 0; q < m.phases; ++q) {
            ASSERT_EQ(k.m_asb2Accumulator[p][q], m.A(p, q)) << what << " plane " << p << " phase " << q;
            const auto& row = m.Row(p, q);
            for (size_t e = 0; e < row.size(); ++e)
                ASSERT_EQ(k.m_apsb2ErrorRow[p][q][e], row[e]) << what << " plane " << p << " phase " << q << " entry " << e;
        }
    }
}

// Calls f with the kernel as its ink-set base; false for another base.
template <class F>
bool WithBase(Halftone* h, F&& f) {
    if (auto* k = dynamic_cast<HalftoneCMYK*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYK_Azvane_2*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYK_Azvane_4*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYK_Azvane_8*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYKcm*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYKcm_Azvane_2*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYKcm_Azvane_4*>(h)) return f(*k), true;
    if (auto* k = dynamic_cast<HalftoneCMYKcm_Azvane_8*>(h)) return f(*k), true;
    return false;
}

void ExpectSameState(Halftone* h, ref::Kernel& m, const std::string& what) {
    EXPECT_TRUE(WithBase(h, [&](auto& k) { ExpectSameState(k, m, what); })) << what;
}

int CountBits(const Bytes& b, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from; i < to; ++i) n += __builtin_popcount(b[i]);
    return n;
}

}  // namespace

// Every kernel, several widths and scales, a dozen lines with runs of every
// kind (empty, partial, whole): the same bits, counts, accumulators and rows as
// the reference, line after line.
TEST(InkSetKernels, MatchTheReferenceLineByLine) {
    std::mt19937 rng(12);
    for (const ref::Config& c : ref::Configs()) {
        for (unsigned long scale : {1ul, 2ul, 4ul}) {
            if (scale % c.scaleMultiple != 0) continue;
            for (unsigned long width : {1ul, 5ul, 13ul, 40ul}) {
                const std::string what = std::string(c.name) + " scale " + std::to_string(scale) + " width " +
                                         std::to_string(width);
                Made m = Make(c, scale, width);
                ASSERT_TRUE(m.kernel) << what;
                for (unsigned long line = 0; line < 14; ++line) {
                    const Bytes src = RandomLevels(rng, c.inks * width);
                    unsigned long first = 0, last = width;
                    if (line % 3 == 1) first = rng() % (width + 1), last = first + rng() % (width - first + 1);
                    if (line == 9) first = last = width / 2;
                    Bytes dst(m.model.bytes, 0xA5);
                    Bytes in = src;
                    m.kernel->Convert(in.data(), dst.data(), line, first, last);
                    const Bytes expected = m.model.Convert(src, line, first, last);
                    ASSERT_EQ(dst, expected) << what << " line " << line << " run " << first << "-" << last;
                    for (int p = 0; p < 6; ++p)
                        ASSERT_EQ(m.kernel->m_asb4DotCount[p], m.model.counts[p]) << what << " plane " << p;
                    ExpectSameState(m.kernel.get(), m.model, what + " line " + std::to_string(line));
                }
            }
        }
    }
}

// Longer lines, the planes of each line halftoned on worker pools of several
// sizes: every kernel still gives the reference's bits, counts and state, line
// after line, whatever the number of threads.
TEST(InkSetKernels, MatchTheReferenceOnWorkerThreads) {
    std::vector<std::unique_ptr<WorkerPool>> pools;
    for (unsigned threads : {2u, 3u, 6u}) pools.emplace_back(new WorkerPool(threads));
    std::mt19937 rng(41);
    for (const ref::Config& c : ref::Configs()) {
        for (unsigned long scale : {2ul, 4ul}) {
            if (scale % c.scaleMultiple != 0) continue;
            const unsigned long width = 301;
            for (size_t pool = 0; pool <= pools.size(); ++pool) {
                WorkerPool* const workers = pool == 0 ? nullptr : pools[pool - 1].get();
                const std::string what = std::string(c.name) + " scale " + std::to_string(scale) + " threads " +
                                         std::to_string(workers ? workers->Threads() : 1u);
                Made m = Make(c, scale, width);
                ASSERT_TRUE(m.kernel) << what;
                m.kernel->m_pWorkerPool = workers;
                for (unsigned long line = 0; line < 24; ++line) {
                    const Bytes src = RandomLevels(rng, c.inks * width);
                    unsigned long first = 0, last = width;
                    if (line % 4 == 1) first = rng() % (width + 1), last = first + rng() % (width - first + 1);
                    Bytes dst(m.model.bytes, 0x5A);
                    Bytes in = src;
                    m.kernel->Convert(in.data(), dst.data(), line, first, last);
                    ASSERT_EQ(dst, m.model.Convert(src, line, first, last)) << what << " line " << line;
                    for (int p = 0; p < 6; ++p)
                        ASSERT_EQ(m.kernel->m_asb4DotCount[p], m.model.counts[p]) << what << " plane " << p;
                    ExpectSameState(m.kernel.get(), m.model, what + " line " + std::to_string(line));
                }
            }
        }
    }
}

// Long flat runs fire in the share of columns that the level and the gain
// give: L x m / 4080 (every column at 255 and m = 16, about every second
// at m = 8).
TEST(InkSetKernels, FlatLevelsPrintTheirCoverage) {
    struct Case { const char* name; unsigned level; int plane; double expected; };
    const Case cases[] = {
        {"CMYK22_100050", 255, 0, 1.0},  {"CMYK22_100050", 255, 3, 0.5}, {"CMYK22_100075", 255, 3, 0.75},
        {"CMYK22_100050", 128, 1, 128 * 16 / 4080.0}, {"CMYKcm22_050050", 200, 4, 200 * 8 / 4080.0},
        {"CMYKcm22_100050Coupled", 255, 0, 1.0}, {"CMYKcm22_050025_Azvane_8_4x2", 255, 5, 0.25},
        {"CMYK22_050025_Azvane_8", 100, 2, 100 * 8 / 4080.0},
    };
    for (const Case& t : cases) {
        const ref::Config* c = &FindConfig(t.name);
        const unsigned long width = 400, scale = 4;
        Made m = Make(*c, scale, width);
        Bytes src(c->inks * width, 0);
        std::fill(src.begin() + t.plane * width, src.begin() + (t.plane + 1) * width, t.level);
        Bytes dst(m.model.bytes);
        for (unsigned long line = 0; line < 16; ++line) m.kernel->Convert(src.data(), dst.data(), line, 0, width);
        const double share = m.kernel->m_asb4DotCount[t.plane] / (16.0 * width * scale);
        EXPECT_NEAR(share, t.expected, 0.02) << t.name << " plane " << t.plane;
        for (int p = 0; p < 6; ++p)
            if (p != t.plane) {
                EXPECT_EQ(m.kernel->m_asb4DotCount[p], 0) << t.name;
            }
    }
}

// Light coupled pairs print at most one of their two inks at a position.
TEST(InkSetKernels, CoupledPairsShareOneDot) {
    const ref::Config c = ref::Configs()[12];
    ASSERT_STREQ(c.name, "CMYKcm22_100050Coupled");
    const unsigned long width = 64, scale = 2;
    Made m = Make(c, scale, width);
    std::mt19937 rng(5);
    int dots = 0;
    for (unsigned long line = 0; line < 20; ++line) {
        Bytes src(6 * width);
        for (auto& v : src) v = static_cast<unsigned char>(rng() % 48);
        Bytes dst(m.model.bytes);
        m.kernel->Convert(src.data(), dst.data(), line, 0, width);
        const unsigned long P = m.model.s1;
        for (unsigned long b = 0; b < P; ++b) {
            EXPECT_EQ(dst[b] & dst[P + b], 0) << "C and M";
            EXPECT_EQ(dst[2 * P + P + b] & dst[2 * P + 2 * P + b], 0) << "c and m";
            dots += __builtin_popcount(dst[b]) + __builtin_popcount(dst[3 * P + b]);
        }
    }
    EXPECT_GT(dots, 0);
}

// The joint decision of a light pair: the larger accumulator gets the dot, M
// on a tie (accumulators after the level is added); a plane at level 0 never
// gets one; the sum does not wrap.
TEST(InkSetKernels, CoupledPairDecision) {
    struct Case { int16_t c, m; unsigned char lc, lm; bool dotC, dotM; };
    const Case cases[] = {
        {2000, 2000, 10, 10, false, true}, {1840, 2000, 10, 0, false, false}, {3000, 1000, 0, 10, false, true},
        {3000, 1000, 10, 10, true, false}, {1000, 3000, 10, 10, false, true}, {20000, 20000, 1, 1, false, true},
        {-100, 50, 10, 10, false, false},
    };
    for (const Case& t : cases) {
        Made m = Make(FindConfig("CMYKcm22_100050Coupled"), 1, 1);
        auto* k = dynamic_cast<HalftoneCMYKcm*>(m.kernel.get());
        ASSERT_NE(k, nullptr);
        k->m_asb2Accumulator[0][0] = t.c;
        k->m_asb2Accumulator[1][0] = t.m;
        Bytes src = {t.lc, t.lm, 0, 0, 0, 0}, dst(m.model.bytes);
        k->Convert(src.data(), dst.data(), 1, 0, 1);
        EXPECT_EQ(dst[0] == 0x80, t.dotC) << t.c << " " << t.m;
        EXPECT_EQ(dst[1] == 0x80, t.dotM) << t.c << " " << t.m;
        EXPECT_EQ(k->m_asb4DotCount[0] + k->m_asb4DotCount[1], t.dotC || t.dotM ? 1 : 0);
    }
}

// The five-ink kernel prints the six-ink 2 x 4 kernel's C, M, Y, c and m, and
// nothing in K; the output planes lie in the order C, M, Y, c, m, K.
TEST(InkSetKernels, FiveInkKernelIsTheSixInkOneWithoutBlack) {
    const auto configs = ref::Configs();
    Made six = Make(configs[19], 2, 30), five = Make(configs[20], 2, 30);
    ASSERT_STREQ(configs[20].name, "CMYcm22_050025_Azvane_8_2x4");
    std::mt19937 rng(7);
    const unsigned long P = six.model.s1;
    int black = 0;
    for (unsigned long line = 0; line < 16; ++line) {
        Bytes src = RandomLevels(rng, 6 * 30);
        Bytes a(six.model.bytes), b(five.model.bytes);
        six.kernel->Convert(src.data(), a.data(), line, 0, 30);
        five.kernel->Convert(src.data(), b.data(), line, 0, 30);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + 5 * P, b.begin())) << line;
        EXPECT_EQ(CountBits(b, 5 * P, 6 * P), 0);
        black += CountBits(a, 5 * P, 6 * P);
    }
    EXPECT_GT(black, 0);
    EXPECT_EQ(five.kernel->m_asb4DotCount[Halftone::DOT_K], 0);
    for (int p : {0, 1, 2, 4, 5}) EXPECT_EQ(five.kernel->m_asb4DotCount[p], six.kernel->m_asb4DotCount[p]);
}

// Levels that the phase table keeps in cell row 0 print nothing on the lines
// of the other rows; one-column-per-pixel kernels print even columns on
// forward lines and odd ones on reverse lines.
TEST(InkSetKernels, PhaseCellRowsAndColumnParity) {
    struct Case { const char* name; unsigned level; unsigned long scale; int rows; };
    const Case cases[] = {{"CMYK22_100050_Azvane_4", 8, 2, 2}, {"CMYK22_050025_Azvane_8", 16, 4, 2},
                          {"CMYKcm22_050050_Azvane_4", 8, 2, 2}, {"CMYKcm22_050025_Azvane_8_4x2", 16, 4, 2},
                          {"CMYKcm22_050050_Azvane_2", 12, 2, 2}, {"CMYK22_100100_Mixed_Azvane_2", 12, 1, 2}};
    for (const Case& t : cases) {
        const ref::Config& c = FindConfig(t.name);
        Made m = Make(c, t.scale, 50);
        Bytes src(c.inks * 50, static_cast<unsigned char>(t.level));
        int row0 = 0;
        for (unsigned long line = 0; line < 16; ++line) {
            Bytes dst(m.model.bytes);
            m.kernel->Convert(src.data(), dst.data(), line, 0, 50);
            if (line % t.rows != 0) {
                EXPECT_EQ(CountBits(dst, 0, dst.size()), 0) << t.name << " line " << line;
            } else {
                row0 += CountBits(dst, 0, dst.size());
            }
        }
        EXPECT_GT(row0, 0) << t.name;
    }
    for (const char* name : {"CMYKcm22_050050_Azvane_2", "CMYK22_050100_Mixed_Azvane_2"}) {
        const ref::Config& c = FindConfig(name);
        Made m = Make(c, 2, 40);
        std::mt19937 rng(4);
        for (unsigned long line = 0; line < 8; ++line) {
            Bytes src = RandomLevels(rng, c.inks * 40), dst(m.model.bytes);
            m.kernel->Convert(src.data(), dst.data(), line, 0, 40);
            const unsigned char wrong = line % 4 < 2 ? 0x55 : 0xAA;  // odd or even columns
            for (unsigned long b = 0; b < 3 * m.model.s1; ++b) ASSERT_EQ(dst[b] & wrong, 0) << name << " " << line;
            EXPECT_GT(CountBits(dst, 0, 3 * m.model.s1), 0) << name;
        }
        // They print at scale 1; the set-up's scale is not written by a line.
        EXPECT_EQ(m.kernel->m_b4Scale, 2u);
    }
}

// Phase tables: as the level bands give them, the same as the table the
// halftone element builds for the class, N x L units a level.
TEST(InkSetKernels, LevelTablesFollowTheBands) {
    for (const ref::Config& c : ref::Configs()) {
        if (c.family != ref::PHASE && c.family != ref::MIXED_PHASE4) continue;
        Made m = Make(c, 4, 8, false);
        const HalftoneKernelInfo* info = FindHalftoneKernel(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        std::vector<unsigned char> module(256 * info->b4Phases);
        BuildLevelTable(info->b4Phases, info->b4Cap, info->pbFillOrder, info->b4FillOrderBytes, module.data());
        auto check = [&](auto* k) {
            ASSERT_EQ(sizeof k->m_abLevelTable, module.size()) << c.name;
            const int n = static_cast<int>(info->b4Phases);
            for (int level = 0; level < 256; ++level) {
                int sum = 0;
                for (int q = 0; q < n; ++q) {
                    ASSERT_EQ(k->m_abLevelTable[level][q], ref::Level(n, level, q)) << c.name << " " << level << " " << q;
                    ASSERT_EQ(k->m_abLevelTable[level][q], module[level * n + q]) << c.name;
                    sum += k->m_abLevelTable[level][q];
                }
                ASSERT_EQ(sum, n * level);
            }
        };
        Halftone* h = m.kernel.get();
        if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYK_Azvane_2>*>(h)) check(k);
        else if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYK_Azvane_4>*>(h)) check(k);
        else if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYK_Azvane_8>*>(h)) check(k);
        else if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYKcm_Azvane_2>*>(h)) check(k);
        else if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYKcm_Azvane_4>*>(h)) check(k);
        else if (auto* k = dynamic_cast<PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8>*>(h)) check(k);
        else FAIL() << c.name;
        // The catalogue's scale multiple is the cell's.
        EXPECT_EQ(info->b4ScaleMultiple, static_cast<uint32_t>(c.scaleMultiple)) << c.name;
    }
}

// Share maps as the pattern ranges list them; the 12.5 % start-up table's
// fixed rows and shape.
TEST(InkSetKernels, ShareMapsAndStartupTable) {
    struct Map { const uint8_t* kernel; const std::vector<int>& ref; };
    const Map maps[] = {{Weights100, ref::W100()}, {Weights50, ref::W50()}, {Weights25, ref::W25()},
                        {Weights12_5, ref::W12_5()}};
    for (const Map& m : maps)
        for (int l = 0; l < 256; ++l) {
            ASSERT_GE(m.ref[l], 1) << l;
            ASSERT_EQ(m.kernel[l], m.ref[l]) << l;
        }
    for (int l = 0; l < 256; ++l) EXPECT_EQ(Weights100[l], Weights100[255 - l]);

    const int fixed[][2] = {{0, 0},     {1, 15},    {4, 47},    {5, 39},    {11, 85},  {12, 77},
                            {42, 215},  {43, 191},  {94, 411},  {114, 495}, {115, 435}, {255, 907}};
    for (const auto& f : fixed) EXPECT_EQ(Startup12_5_1x1[f[0]], f[1]) << f[0];
    for (int l = 1; l < 256; ++l) {
        const bool bucketStart = Weights12_5[l] != Weights12_5[l - 1];
        if (!bucketStart) {
            EXPECT_GE(Startup12_5_1x1[l], Startup12_5_1x1[l - 1]) << l;
        }
    }
}

// Runs outside the line, scales the cell cannot use, short lines, missing
// rows: nothing is touched outside the exactly sized buffers (the sanitizers
// watch), and what cannot be converted prints nothing.
TEST(InkSetKernels, BadGeometryStaysInside) {
    std::mt19937 rng(9);
    for (const ref::Config& c : ref::Configs()) {
        for (unsigned long scale : {1ul, 2ul, 3ul, 4ul, 6ul}) {
            for (unsigned long width : {1ul, 2ul, 3ul, 9ul}) {
                Made m = Make(c, scale, width);
                // (The one-column-per-pixel six-ink kernel needs its rows of
                // width x scale / 2 entries to hold width: any scale from 2.)
                const bool usable = std::string(c.name) == "CMYKcm22_050050_Azvane_2" ? scale >= 2
                                                                                       : scale % c.scaleMultiple == 0;
                for (unsigned long line = 0; line < 9; ++line) {
                    Bytes src = RandomLevels(rng, c.inks * width);
                    Bytes dst(m.model.bytes, 0x5A);
                    m.kernel->Convert(src.data(), dst.data(), line, rng() % (width + 3), rng() % (width + 5));
                    if (!usable) {
                        EXPECT_EQ(CountBits(dst, 0, dst.size()), 0) << c.name << " scale " << scale;
                    }
                }
                // A line shorter than the printed planes need: nothing printed.
                unsigned long shorter = 0;
                for (int p = 0; p < c.inks; ++p) {
                    if (c.silent >> p & 1) continue;
                    unsigned long bits = width * scale;
                    if (c.family == ref::MIXED) bits = p < 3 ? 2 * width * scale : width * scale;
                    if (c.family == ref::MIXED_PHASE4) bits = p < 3 ? 2 * width : width;
                    if (c.family == ref::PHASE && c.scaleOne) bits = (c.alternate >> p & 1) ? 2 * width : width;
                    shorter = std::max(shorter, m.model.Offset(p) + (bits + 7) / 8 - 1);
                }
                m.kernel->m_b4BytesPerLine = static_cast<uint32_t>(shorter);
                Bytes src(c.inks * width, 255), dst(shorter, 0x5A);
                m.kernel->Convert(src.data(), dst.data(), 1, 0, width);
                EXPECT_EQ(CountBits(dst, 0, dst.size()), 0) << c.name;
                // No rows (Initialize never ran): the line is cleared, nothing else.
                Made bare = Make(c, scale, width, false);
                Bytes out(bare.model.bytes, 0x5A);
                bare.kernel->Convert(src.data(), out.data(), 1, 0, width);
                EXPECT_EQ(out, Bytes(bare.model.bytes, 0)) << c.name;
            }
        }
    }
}

// Initialize asks for the rows the class needs and reports 1 even when an
// allocation fails; then nothing is left allocated and Convert prints nothing.
TEST(InkSetKernels, SetUpAndReleaseWithFailingAllocations) {
    struct Rows { const char* name; unsigned long first, second; };  // entries for width 10, scale 4
    const Rows rows[] = {
        {"CMYK22_100100", 122, 42},   {"CMYK22_100050", 42, 42},     {"CMYK22_050100_Mixed", 82, 82},
        {"CMYK22_100050_Azvane_4", 22, 22}, {"CMYK22_050025_Azvane_8", 12, 12},
        {"CMYK22_100100_Mixed_Azvane_2", 42, 42}, {"CMYK22_050100_Mixed_Azvane_4", 42, 42},
        {"CMYKcm22_100050", 122, 122}, {"CMYKcm22_050025", 122, 122}, {"CMYKcm22_100050_Azvane_4", 22, 22},
        {"CMYKcm22_050050_Azvane_2", 22, 22}, {"CMYKcm22_050025_Azvane_8_4x2", 12, 12},
        {"CMYKcm22_050025_Azvane_8_2x4", 22, 22}, {"CMYcm22_050025_Azvane_8_2x4", 22, 22},
    };
    for (const Rows& r : rows) {
        const ref::Config* c = &FindConfig(r.name);
        Made m = Make(*c, 4, 10);
        uint32_t entries[2] = {0, 0};
        WithBase(m.kernel.get(), [&](auto& k) {
            entries[0] = k.m_ab4RowEntries[0];
            entries[1] = k.m_ab4RowEntries[1];
        });
        EXPECT_EQ(entries[0], r.first) << r.name;
        EXPECT_EQ(entries[1], r.second) << r.name;

        const int total = c->inks * m.model.phases;
        for (int failAt : {1, total / 2 + 1, total}) {
            Made f = Make(*c, 4, 10, false);
            g_failArrayAt = failAt, g_arrayCount = 0;
            // The lack of memory fails the start of page (std::bad_alloc);
            // the kernel left without rows converts nothing.
            EXPECT_THROW(f.kernel->Initialize(), std::bad_alloc) << r.name;
            g_failArrayAt = 0;
            Bytes src(c->inks * 10, 200), dst(f.model.bytes, 0x5A);
            f.kernel->Convert(src.data(), dst.data(), 3, 0, 10);
            EXPECT_EQ(dst, Bytes(f.model.bytes, 0)) << r.name << " fail at " << failAt;
        }  // released here: the leak checker sees what a failure left
    }
}

// ---- The halftone element ------------------------------------------------------------

namespace {

struct Page {
    uint32_t width, resolution, azvane, alternate;
    int descriptor;
};

struct PageRun {
    std::vector<Bytes> lines;
    std::vector<int> errors;
    std::string kernel;
    uint32_t counts[6] = {0, 0, 0, 0, 0, 0};
};

// A page of `lines` contone lines (six planes worth of bytes each) through
// the element.
PageRun RunPage(const Page& page, const std::vector<Bytes>& lines, uint32_t first, uint32_t last) {
    ElementHarness h(new EHalftoneModule());
    PageRun run;
    h.Output().inspector = [&](XAVO::QObject* m) {
        if (m->GetType() == QTYPE_CMYKBINARYRASTER) {
            auto* r = static_cast<QCMYKBinaryRaster*>(m);
            run.lines.emplace_back(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
        } else if (m->GetType() == QTYPE_ERROR) {
            int id = 0;
            m->GetProperty("ErrorID", &id, 0);
            run.errors.push_back(id);
        }
    };
    QStartPage start;
    start.SetProperty("PrintableWidth", page.width);
    start.SetProperty("HorizontalInputResolution", page.resolution);
    start.SetProperty("LeftOverSprayPixels", static_cast<uint16_t>(0));
    start.SetProperty("RightOverSprayPixels", static_cast<uint16_t>(0));
    start.SetProperty("Azvane", page.azvane);
    start.SetProperty("UseAlternateModes", page.alternate);
    start.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", page.descriptor);
    auto& module = h.ElementAs<EHalftoneModule>();
    if (h.Push(&start) != 1) {
        // A refused page start keeps its error in the element.
        int id = 0;
        module.m_Error.GetProperty("ErrorID", &id, 0);
        run.errors.push_back(id);
        return run;
    }
    run.kernel = module.GetKernelName();
    for (size_t y = 0; y < lines.size(); ++y) {
        Bytes data = lines[y];
        QCMYKContoneRaster raster;
        raster.m_b4YStart = static_cast<uint32_t>(y);
        raster.m_b4XStartOffsetPixel = first;
        raster.m_b4XEndOffsetPixel = last;
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
        raster.m_pbRasterData = data.data();
        h.Push(&raster);
        raster.m_pbRasterData = nullptr;
    }
    // Lines held back in a band are halftoned when it is flushed (a page end
    // does that too, but deletes the kernel).
    EXPECT_EQ(module.Flush(), 1);
    for (int p = 0; p < 6; ++p) run.counts[p] = static_cast<uint32_t>(module.GetHalftone()->m_asb4DotCount[p]);
    QEndPage end;
    h.Push(&end);
    return run;
}

}  // namespace

// Pages whose descriptor picks a four-ink or a six-ink kernel come out of the
// element as the reference prints them.
TEST(InkSetKernels, HalftoneElementPrintsFourAndSixInkPages) {
    struct Case { Page page; const char* kernel; unsigned long scale; };
    const Case cases[] = {
        {{37, 600, 0, 0, 50}, "CMYK22_100050_Azvane_4", 2},
        {{37, 600, 2, 0, 128}, "CMYK22_100075", 2},
        {{21, 300, 0, 1, 127}, "CMYK22_050100_Mixed_Azvane_2", 2},
        {{21, 300, 2, 0, 127}, "CMYK22_050100_Mixed", 2},
        {{30, 600, 0, 0, 55}, "CMYKcm22_100050_Azvane_4", 2},
        {{30, 600, 0, 1, 129}, "CMYKcm22_050050_Azvane_2", 2},
        {{19, 600, 0, 0, 69}, "CMYKcm22_050025_Azvane_8_4x2", 4},
        {{19, 600, 0, 0, 118}, "CMYcm22_050025_Azvane_8_2x4", 2},
        {{25, 1200, 0, 0, 116}, "CMYKcm22_025012Coupled", 2},
    };
    std::mt19937 rng(21);
    for (const Case& t : cases) {
        const ref::Config* c = &FindConfig(t.kernel);
        const unsigned long width = t.page.width;
        std::vector<Bytes> lines;
        for (int y = 0; y < 9; ++y) lines.push_back(RandomLevels(rng, 6 * width));
        const uint32_t first = 3, last = static_cast<uint32_t>(width - 2);
        PageRun run = RunPage(t.page, lines, first, last);
        EXPECT_EQ(run.kernel, t.kernel);
        EXPECT_TRUE(run.errors.empty()) << t.kernel;
        ASSERT_EQ(run.lines.size(), lines.size()) << t.kernel;
        ref::Kernel model(*c, t.scale, width);
        for (size_t y = 0; y < lines.size(); ++y) {
            // The reference reads its planes from the front of the six-plane line.
            Bytes src(lines[y].begin(), lines[y].begin() + c->inks * width);
            EXPECT_EQ(run.lines[y], model.Convert(src, y, first, last)) << t.kernel << " line " << y;
        }
        for (int p = 0; p < 6; ++p) EXPECT_EQ(run.counts[p], static_cast<uint32_t>(model.counts[p])) << t.kernel;
    }
}

// A scale the cell cannot use is refused at page start.
TEST(InkSetKernels, HalftoneElementRefusesScalesTheCellCannotUse) {
    const Page pages[] = {{20, 1200, 0, 0, 55}, {20, 1200, 0, 1, 129}, {20, 1200, 0, 0, 69}, {20, 800, 0, 0, 66}};
    for (const Page& page : pages) {
        PageRun run = RunPage(page, {}, 0, 0);
        EXPECT_EQ(run.errors, std::vector<int>{DOZ_INVALID_HORIZONTAL_RESOLUTION}) << page.descriptor;
    }
}

// ---- Bands -----------------------------------------------------------------------------

// The lanes that halftone two lines of a 2 x 2 cell together take the scalar
// step lane for lane: for every share rule of every plane table (and level 0),
// every 16-bit accumulator, both directions and one or two planes, one
// pixel gives each lane the dot, accumulator, behind entry and below share
// of Halftoning::FastStep at that lane's phase and noise position.
TEST(InkSetKernels, PairLanesTakeTheScalarStepForEveryAccumulator) {
    if (!InkSetPairs::Available()) GTEST_SKIP() << "no vector lanes on this machine";
    using Halftoning::LevelStep;
    const InkSet::Plane* tables[] = {&InkSet::PLANE_100, &InkSet::PLANE_75, &InkSet::PLANE_50, &InkSet::PLANE_25,
                                     &InkSet::PLANE_12_5};
    static const unsigned kPhase[4] = {2, 0, 3, 1};  // of the lanes
    std::mt19937 rng(5);
    for (const InkSet::Plane* t : tables) {
        std::vector<LevelStep> steps(256);
        Halftoning::BuildLevelSteps(steps.data(), t->gain, t->startup, t->random,
                                    [&](unsigned level) { return t->weights[level] - 1u; });
        ASSERT_TRUE(InkSetPairs::StepsFit(steps.data()));
        // Level 0 and the first level of every share rule; each phase of a
        // level maps to a level of its own, the next plane's to others.
        std::vector<unsigned> levels = {0};
        for (unsigned l = 1; l < 256; ++l)
            if (t->weights[l] != t->weights[l - 1]) levels.push_back(l);
        unsigned char table[256][4];
        for (unsigned l = 0; l < 256; ++l)
            for (unsigned k = 0; k < 4; ++k) table[l][k] = static_cast<unsigned char>(k == 0 ? l : (l * (k + 2) + k) % 256);
        for (bool forward : {true, false}) {
            std::vector<InkSetPairs::Record> records(256);
            InkSetPairs::BuildRecords(records.data(), steps.data(), table, forward);
            for (unsigned planes : {1u, 2u}) {
                for (unsigned level : levels) {
                    const unsigned char own[2] = {static_cast<unsigned char>(level),
                                                  static_cast<unsigned char>(255 - level)};
                    for (int32_t base = -32768; base < 32768; base += 4 * planes) {
                        InkSetPairs::Walk w{};
                        int16_t rows[8][3];
                        unsigned char out[4] = {};
                        const uint32_t noise[2] = {static_cast<uint32_t>(rng() % 1024), static_cast<uint32_t>(rng() % 1024)};
                        for (unsigned j = 0; j < planes; ++j) {
                            InkSetPairs::PlaneLanes& lanes = w.plane[j];
                            for (unsigned k = 0; k < 4; ++k) {
                                int16_t* row = rows[4 * j + k];
                                row[0] = static_cast<int16_t>(rng());
                                row[1] = static_cast<int16_t>(rng());
                                row[2] = 0;
                                lanes.rows[k] = row;
                                lanes.acc[k] = static_cast<int16_t>(base + 4 * j + k);
                                lanes.pending[k] = row[0];
                            }
                            lanes.levels = &own[j];
                            lanes.outA = &out[2 * j];
                            lanes.outB = &out[2 * j + 1];
                            lanes.records = records.data();
                        }
                        w.planes = planes;
                        w.first = 0;
                        w.last = 1;
                        w.start = forward ? 1 : 1;
                        w.noiseA = noise[0];
                        w.noiseB = noise[1];
                        w.noiseStep = 2;
                        w.forward = forward;
                        // Reverse walks read entry 1 and write entry 2 behind; forward ones entry 0.
                        int16_t before[8][3];
                        memcpy(before, rows, sizeof rows);
                        if (!forward)
                            for (unsigned j = 0; j < planes; ++j)
                                for (unsigned k = 0; k < 4; ++k) w.plane[j].pending[k] = before[4 * j + k][2];
                        InkSetPairs::Run(w);
                        for (unsigned j = 0; j < planes; ++j)
                            for (unsigned k = 0; k < 4; ++k) {
                                const unsigned phase = kPhase[k], line = k / 2, column = phase / 2;
                                // Column 0 comes first forward, column 1 first in reverse.
                                const uint32_t n = (noise[line] + ((column == 0) == forward ? 0 : 1)) & 1023u;
                                int32_t a = static_cast<int16_t>(base + 4 * j + k), behind;
                                int32_t pending = before[4 * j + k][forward ? 0 : 2];
                                const int32_t dot = Halftoning::FastStep(a, before[4 * j + k][1],
                                                                         steps[table[own[j]][phase]], n, pending, behind);
                                const bool same = w.plane[j].acc[k] == static_cast<int16_t>(a) &&
                                                  rows[4 * j + k][forward ? 0 : 2] == static_cast<int16_t>(behind) &&
                                                  rows[4 * j + k][1] == static_cast<int16_t>(pending) &&
                                                  ((out[2 * j + line] >> (7 - column)) & 1) == dot;
                                ASSERT_TRUE(same) << "gain " << t->gain << " level " << unsigned(own[j]) << " lane " << k
                                                  << " accumulator " << base + 4 * j + k << (forward ? " forward" : " reverse")
                                                  << ": got " << w.plane[j].acc[k] << " / " << rows[4 * j + k][forward ? 0 : 2]
                                                  << " / " << rows[4 * j + k][1] << " / " << ((out[2 * j + line] >> (7 - column)) & 1)
                                                  << ", expected " << static_cast<int16_t>(a) << " / " << static_cast<int16_t>(behind)
                                                  << " / " << static_cast<int16_t>(pending) << " / " << dot;
                            }
                    }
                }
            }
        }
    }
}

// Walks of many pixels over white paper (level 0 with zero or tiny error) and
// spots of ink, in lanes against the scalar step pixel by pixel: one plane,
// two, and a plane with black's two lanes, both directions. Where the lanes
// step over quiet pixels the rows, accumulators, bits and dot counts must
// still be the scalar ones: the first quiet pixel after a tiny error must
// clear the entry behind it, and a quiet run right after a dot must still
// write the byte the dot is in.
TEST(InkSetKernels, PairLanesStepOverQuietPixelsAsTheScalarStepDoes) {
    if (!InkSetPairs::Available()) GTEST_SKIP() << "no vector lanes on this machine";
    using Halftoning::LevelStep;
    static const unsigned kPhase[4] = {2, 0, 3, 1};  // of the lanes
    const InkSet::Plane& t = InkSet::PLANE_100;
    std::vector<LevelStep> steps(256);
    Halftoning::BuildLevelSteps(steps.data(), t.gain, t.startup, t.random,
                                [&](unsigned level) { return t.weights[level] - 1u; });
    unsigned char table[256][4];
    for (unsigned l = 0; l < 256; ++l)
        for (unsigned k = 0; k < 4; ++k) table[l][k] = static_cast<unsigned char>(l == 0 ? 0 : 1 + (l * (k + 2) + k) % 255);
    std::vector<InkSetPairs::Record> blackRecords(256);
    InkSetPairs::BuildBlackRecords(blackRecords.data(), steps.data());
    std::mt19937 rng(11);
    const unsigned long W = 29;  // pixels; bytes of dots end inside and at the walk's ends
    for (bool forward : {true, false}) {
        std::vector<InkSetPairs::Record> records(256);
        InkSetPairs::BuildRecords(records.data(), steps.data(), table, forward);
        for (unsigned shape = 0; shape < 3; ++shape) {  // one plane, two, a plane and black
            const unsigned planes = shape == 0 ? 1 : 2;
            const bool black = shape == 2;
            for (unsigned trial = 0; trial < 3000; ++trial) {
                struct Lane {
                    std::vector<int16_t> row;
                    int32_t acc, pending;
                };
                Lane lanes[2][4];
                unsigned char levels[2][W];
                std::vector<unsigned char> out[2][2];
                const uint32_t noise[2] = {static_cast<uint32_t>(rng() % 1024), static_cast<uint32_t>(rng() % 1024)};
                const unsigned step = 1 + rng() % 2;
                // Ink at pixel 0 of the walk or not, then mostly white.
                for (unsigned j = 0; j < planes; ++j) {
                    for (unsigned long i = 0; i < W; ++i) levels[j][i] = rng() % 9 == 0 ? static_cast<unsigned char>(rng()) : 0;
                    const unsigned long firstWalked = forward ? 0 : W - 1;
                    levels[j][firstWalked] = rng() % 2 ? static_cast<unsigned char>(1 + rng() % 255) : 0;
                    for (unsigned k = 0; k < 4; ++k) {
                        Lane& l = lanes[j][k];
                        l.row.assign(W + 2, 0);
                        for (int16_t& e : l.row)
                            if (rng() % 6 == 0) e = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2);
                        l.pending = rng() % 3 == 0 ? static_cast<int32_t>(rng() % 3) - 1 : 0;
                        // Often an accumulator that a dot at the first pixel spends to exactly zero.
                        const bool isBlack = black && j == 1;
                        const LevelStep& s = isBlack ? steps[levels[j][firstWalked]]
                                                     : steps[table[levels[j][firstWalked]][kPhase[k]]];
                        const int32_t below = l.row[firstWalked + 1];
                        l.acc = rng() % 2 && !s.zero ? Halftoning::DOT_WEIGHT - s.add - below
                                                     : static_cast<int32_t>(rng() % 5) - 2;
                    }
                    for (auto& o : out[j]) o.assign(W / 2 + 2, 0);
                }
                InkSetPairs::Walk w{};
                for (unsigned j = 0; j < planes; ++j) {
                    InkSetPairs::PlaneLanes& pl = w.plane[j];
                    for (unsigned k = 0; k < 4; ++k) {
                        pl.rows[k] = lanes[j][k].row.data();
                        pl.acc[k] = lanes[j][k].acc;
                        pl.pending[k] = lanes[j][k].pending;
                    }
                    pl.levels = levels[j];
                    pl.outA = out[j][0].data();
                    pl.outB = out[j][1].data();
                    pl.records = black && j == 1 ? blackRecords.data() : records.data();
                }
                w.planes = planes;
                w.black = black;
                w.blackNoise = 2;
                w.first = 0;
                w.last = W;
                w.start = forward ? 1 : static_cast<long>(W);
                w.noiseA = noise[0];
                w.noiseB = noise[1];
                w.noiseStep = step;
                w.forward = forward;
                // The reference, lane by lane, on copies of the rows.
                struct Expected {
                    std::vector<int16_t> row[4];
                    int32_t acc[4], pending[4], dots[2];
                    std::vector<unsigned char> out[2];
                } expected[2];
                for (unsigned j = 0; j < planes; ++j) {
                    const bool isBlack = black && j == 1;
                    Expected& e = expected[j];
                    e.dots[0] = e.dots[1] = 0;
                    for (auto& o : e.out) o.assign(W / 2 + 2, 0);
                    for (unsigned k = 0; k < (isBlack ? 2u : 4u); ++k) {
                        std::vector<int16_t> row = lanes[j][k].row;
                        int32_t a = lanes[j][k].acc, pending = lanes[j][k].pending;
                        const unsigned phase = isBlack ? k : kPhase[k], line = isBlack ? k : k / 2,
                                       column = phase / 2;
                        for (unsigned long n = 0; n < W; ++n) {
                            const unsigned long i = forward ? n : W - 1 - n;
                            const LevelStep& st = isBlack ? steps[levels[j][i]] : steps[table[levels[j][i]][phase]];
                            const uint32_t at = isBlack ? (noise[line] + n * step + 2) & 1023u
                                                        : (noise[line] + n * step + ((column == 0) == forward ? 0 : 1)) & 1023u;
                            int32_t behind;
                            const int32_t dot = Halftoning::FastStep(a, row[i + 1], st, at, pending, behind);
                            row[forward ? i : i + 2] = static_cast<int16_t>(behind);
                            const unsigned long x = isBlack ? i : 2 * i + column;
                            if (dot) {
                                e.out[line][x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
                                ++e.dots[line];
                            }
                        }
                        row[forward ? W : 1] = static_cast<int16_t>(pending);
                        e.row[k] = row;
                        e.acc[k] = static_cast<int16_t>(a);
                        e.pending[k] = static_cast<int16_t>(pending);
                    }
                }
                InkSetPairs::Run(w);
                for (unsigned j = 0; j < planes; ++j) {
                    const bool isBlack = black && j == 1;
                    const std::string what = std::string(forward ? "forward" : "reverse") + " shape " +
                                             std::to_string(shape) + " trial " + std::to_string(trial) + " plane " +
                                             std::to_string(j);
                    for (unsigned k = 0; k < (isBlack ? 2u : 4u); ++k) {
                        ASSERT_EQ(lanes[j][k].row, expected[j].row[k]) << what << " lane " << k;
                        ASSERT_EQ(static_cast<int16_t>(w.plane[j].acc[k]), expected[j].acc[k]) << what << " lane " << k;
                        ASSERT_EQ(static_cast<int16_t>(w.plane[j].pending[k]), expected[j].pending[k]) << what << " lane " << k;
                    }
                    for (unsigned line = 0; line < 2; ++line) {
                        ASSERT_EQ(out[j][line], expected[j].out[line]) << what << " line " << line;
                        ASSERT_EQ(w.plane[j].dots[line], expected[j].dots[line]) << what << " line " << line;
                    }
                }
            }
        }
    }
}

namespace {

// The band form of every kernel that has one, as the element drives it: each
// line begun in order on the calling thread, each band run as its tasks (a
// plane, or two planes in lanes) on a pool while the next band's lines are
// begun; bits, counts and state must be the reference's, line after line, on
// pools of 1, 2, 3 and 6. `levels(y)` gives line y's levels (all planes);
// lines come in pairs with the same levels, as a page printed at twice its
// input resolution down has them (the 2 x 2 cells then run two lines in
// lanes), with pairs broken by a band's end, by other runs and by a plane
// whose levels differ.
//
// The same with the fast paths of the kernels switched off (FastPaths.h): no
// lanes (every plane line by line, one task a plane), no stepping over quiet
// pixels, neither; the bytes must be the reference's every way.
struct FastPathsFor {
    explicit FastPathsFor(uint32_t enabled) { FastPaths::SetForTest(enabled); }
    ~FastPathsFor() { FastPaths::SetForTest(FastPaths::ALL); }
};

// Adds to *quiet the pixels the kernels stepped over as quiet with every
// fast path on (with QUIET or LANES off, none may be).
template <class Levels>
void CheckBandForm(unsigned long width, unsigned kLines, unsigned kBand, Levels levels, uint64_t* quiet = nullptr) {
    static const struct {
        uint32_t enabled;
        const char* name;
    } kPaths[] = {{FastPaths::ALL, "all fast paths"},
                  {FastPaths::ALL & ~FastPaths::LANES, "no lanes"},
                  {FastPaths::ALL & ~FastPaths::QUIET, "no quiet pixels"},
                  {0, "no fast path"}};
    for (const auto& paths : kPaths)
    for (const ref::Config& c : ref::Configs()) {
        for (unsigned threads : {1u, 2u, 3u, 6u}) {
            if (paths.enabled != FastPaths::ALL && threads != 3) continue;
            WorkerPool pool(threads);
            const unsigned long scale = c.scaleMultiple > 2 ? c.scaleMultiple : 2;
            Made m = [&] {
                const FastPathsFor set(paths.enabled);  // asked when the kernel is built
                return Make(c, scale, width);
            }();
            ASSERT_TRUE(m.kernel) << c.name;
            const unsigned planes = m.kernel->BandPlanes();
            if (planes == 0) continue;  // line by line only
            const unsigned tasks = m.kernel->BandTasks();
            ASSERT_GE(tasks, 1u) << c.name;
            ASSERT_LE(tasks, planes) << c.name;
            if ((paths.enabled & FastPaths::LANES) == 0) {
                ASSERT_EQ(tasks, planes) << c.name << ": lanes switched off";
            }
            const std::string what = std::string(c.name) + " threads " + std::to_string(threads) + ", " + paths.name;
            std::vector<Bytes> src(kLines), dst(kLines), expected(kLines);
            std::vector<Halftone::Line> lines(kLines);
            for (unsigned y = 0; y < kLines; ++y) {
                src[y] = levels(y, c.inks);
                if (y % 2 == 1 && y % 10 != 9) {
                    src[y] = src[y - 1];
                    if (y % 6 == 5) src[y][(y / 6 % c.inks) * width + width / 2] ^= 1;  // one plane differs
                }
                dst[y].assign(m.model.bytes, 0x5A);
                unsigned long first = 0, last = width;
                if (y % 8 == 2 || y % 8 == 3) first = 1 + y % 5, last = width - y % 3;  // a pair's shorter run
                if (y % 16 == 12) first = 0, last = width - 1;  // runs that differ within a pair
                if (y % 16 == 7) first = last = width / 2;      // nothing to print
                lines[y] = {src[y].data(), dst[y].data(), y, first, last, false};
                expected[y] = m.model.Convert(src[y], y, first, last);
            }
            struct Run {
                Halftone* kernel;
                const Halftone::Line* lines;
                unsigned count;
                void operator()(unsigned task) const { kernel->ConvertBandTask(lines, count, task); }
            } run{m.kernel.get(), nullptr, 0};
            bool started = false;
            for (unsigned y0 = 0; y0 < kLines; y0 += kBand) {
                const unsigned count = std::min(kBand, kLines - y0);
                for (unsigned y = y0; y < y0 + count; ++y) m.kernel->BeginLine(lines[y]);
                if (started) pool.Wait();
                run.lines = &lines[y0], run.count = count;
                pool.Start(tasks, run);
                started = true;
            }
            pool.Wait();
            for (unsigned y = 0; y < kLines; ++y) ASSERT_EQ(dst[y], expected[y]) << what << " line " << y;
            for (int p = 0; p < 6; ++p) ASSERT_EQ(m.kernel->m_asb4DotCount[p], m.model.counts[p]) << what << " plane " << p;
            ExpectSameState(m.kernel.get(), m.model, what);
            // BeginLine reads the set-up only (Halftone.h): it runs while
            // the band before is on the pool.
            EXPECT_EQ(m.kernel->m_b4Scale, scale) << what;
            EXPECT_EQ(m.kernel->m_b4Width, width) << what;
            EXPECT_EQ(m.kernel->m_b4BytesPerLine, m.model.bytes) << what;
            // The switch reaches the walk: no pixel stepped over without it.
            if ((paths.enabled & (FastPaths::QUIET | FastPaths::LANES)) != (FastPaths::QUIET | FastPaths::LANES)) {
                EXPECT_EQ(m.kernel->QuietPixels(), 0u) << what;
            } else if (quiet != nullptr) {
                *quiet += m.kernel->QuietPixels();
            }
        }
    }
}

}  // namespace

// Levels of every kind, lines 97 pixels wide, odd bands (7 lines).
TEST(InkSetKernels, BandFormMatchesTheReference) {
    std::mt19937 rng(77);
    CheckBandForm(97, 47, 7, [&](unsigned, unsigned inks) { return RandomLevels(rng, inks * 97); });
}

// White paper with spots of ink, on wide lines: long runs of level 0 in
// every plane, where the error dies away to nothing and the lanes step over
// the pixels that can change nothing (and must give the first of them its
// cleared entry behind, and the open dot bytes their zeros), in both
// directions, up to the line's ends; whole white lines after inky ones.
TEST(InkSetKernels, BandFormMatchesTheReferenceOnWhitePaper) {
    std::mt19937 rng(78);
    const unsigned long width = 900;
    uint64_t quiet = 0;
    CheckBandForm(width, 40, 8, [&](unsigned y, unsigned inks) {
        Bytes b(inks * width, 0);
        if (y % 16 < 6) {
            for (unsigned p = 0; p < inks; ++p) {
                if ((y + p) % 3 == 0) continue;  // a plane without ink on this line
                const unsigned long at = (rng() % 3 == 0) ? 0 : rng() % (width - 40);
                const unsigned long span = 1 + rng() % (y % 4 == 0 ? 40 : 8);
                for (unsigned long x = at; x < at + span && x < width; ++x) b[p * width + x] = static_cast<unsigned char>(rng());
                if (y % 5 == 0) b[p * width + width - 1] = 200;  // ink at the line's end
            }
        }
        return b;
    }, &quiet);
    // With the fast paths on, the lanes did step over the white.
    if (InkSetPairs::Available()) {
        EXPECT_GT(quiet, 0u);
    }
}

namespace {

// What left the element, in order: message types, and per binary line its
// bytes and line data.
struct Out {
    std::vector<unsigned short> types;
    std::vector<Bytes> lines;
    std::vector<std::vector<uint32_t>> data;  // y, x start, start and end pixel, pixels
    bool operator==(const Out& o) const { return types == o.types && lines == o.lines && data == o.data; }
};

struct BandElement {
    ElementHarness h{new EHalftoneModule()};
    Out out;
    unsigned failAtLine = 0;  // the n-th binary line (1-based) is answered 0; 0: never
    EHalftoneModule& Module() { return h.ElementAs<EHalftoneModule>(); }
    explicit BandElement(unsigned threads) {
        Module().SetThreads(threads);
        h.Output().inspector = [this](XAVO::QObject* m) {
            out.types.push_back(m->GetType());
            h.Output().result = 1;
            if (m->GetType() != QTYPE_CMYKBINARYRASTER) return;
            auto* r = static_cast<QCMYKBinaryRaster*>(m);
            out.lines.emplace_back(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
            out.data.push_back({r->m_b4YStart, r->m_b4XStart, r->m_b4XStartOffsetPixel, r->m_b4XEndOffsetPixel,
                                r->m_b4PixelsPerRaster});
            if (out.lines.size() == failAtLine) h.Output().result = 0;
        };
    }
    int Start(const Page& page) {
        QStartPage start;
        FillStart(start, page);
        return h.Push(&start);
    }
    static void FillStart(QStartPage& start, const Page& page) {
        start.SetProperty("PrintableWidth", page.width);
        start.SetProperty("HorizontalInputResolution", page.resolution);
        start.SetProperty("LeftOverSprayPixels", static_cast<uint16_t>(0));
        start.SetProperty("RightOverSprayPixels", static_cast<uint16_t>(0));
        start.SetProperty("Azvane", page.azvane);
        start.SetProperty("UseAlternateModes", page.alternate);
        start.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", page.descriptor);
    }
    // Line y of a page of `width` pixels: its own levels and run.
    int Line(uint32_t y, uint32_t width) {
        std::mt19937 rng(1000 + y);
        Bytes data = RandomLevels(rng, 6 * width + 5);
        QCMYKContoneRaster raster;
        raster.m_b4YStart = y;
        raster.m_b4XStart = y % 3;
        raster.m_b4XStartOffsetPixel = y % 5 == 2 ? y % width : 0;
        raster.m_b4XEndOffsetPixel = y % 7 == 3 ? width / 2 : width;
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
        raster.m_pbRasterData = data.data();
        return h.Push(&raster);
    }
};

// Kernels with the band form (four-ink mixed cell, six-ink cell, five-ink,
// serpentine) and one without (coupled).
const Page kBandPages[] = {
    {61, 600, 0, 0, 127}, {61, 600, 0, 0, 55}, {61, 600, 0, 0, 118}, {61, 600, 2, 0, 50}, {61, 600, 0, 0, 85},
};

}  // namespace

// Pages of 1 line, a band less one, a band, a band and one, and several
// bands, on 1, 2, 3 and 6 engine threads: the same messages in the same
// order with the same bytes and line data as line by line on one thread.
TEST(InkSetKernels, BandsGiveTheBytesOfLineByLine) {
    for (const Page& page : kBandPages) {
        uint32_t band = 0;
        {
            BandElement probe(3);
            ASSERT_EQ(probe.Start(page), 1);
            band = probe.Module().GetBandLines();
            if (page.descriptor != 85) {
                EXPECT_GE(band, 2u) << page.descriptor;
            } else {
                EXPECT_EQ(band, 0u);  // no band form: line by line
            }
        }
        const uint32_t b = band != 0 ? band : 8;
        for (uint32_t lines : {1u, b - 1, b, b + 1, 3 * b + 2}) {
            Out reference;
            for (unsigned threads : {1u, 2u, 3u, 6u}) {
                BandElement e(threads);
                ASSERT_EQ(e.Start(page), 1);
                EXPECT_EQ(e.Module().GetBandLines(), threads == 1 ? 0u : band);
                for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(e.Line(y, page.width), 1);
                QEndPage end;
                EXPECT_EQ(e.h.Push(&end), 1);
                ASSERT_EQ(e.out.lines.size(), lines) << page.descriptor << " threads " << threads;
                if (threads == 1)
                    reference = e.out;
                else
                    EXPECT_TRUE(e.out == reference) << page.descriptor << ", " << lines << " lines, threads " << threads;
            }
        }
    }
}

// Every message other than a contone line first sends the lines held back.
TEST(InkSetKernels, BandsAreFlushedBeforeEveryOtherMessage) {
    QEndPage end, abort;
    abort.SetProperty("AbortFlag", 1u);
    QEndDoc endDoc, eof;
    eof.SetEOF(1);
    QError error;
    QStartPage next;
    BandElement::FillStart(next, kBandPages[1]);
    XAVO::QObject* const messages[] = {&end, &abort, &endDoc, &eof, &error, &next};
    for (XAVO::QObject* message : messages) {
        BandElement e(4);
        ASSERT_EQ(e.Start(kBandPages[1]), 1);
        const uint32_t band = e.Module().GetBandLines();
        ASSERT_GE(band, 2u);
        const uint32_t lines = band + band / 2;
        for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(e.Line(y, 61), 1);
        EXPECT_LT(e.out.lines.size(), size_t{lines});  // held back so far
        e.h.Push(message);
        std::vector<unsigned short> expected(1, QTYPE_STARTPAGE);
        expected.insert(expected.end(), lines, QTYPE_CMYKBINARYRASTER);
        expected.push_back(message->GetType());
        EXPECT_EQ(e.out.types, expected) << message->GetType();
        for (uint32_t y = 0; y < lines; ++y) EXPECT_EQ(e.out.data[y][0], y);
    }
}

// A push that fails downstream: the lines before it went once each and in
// order, the push that forwarded the failing line answers 0, the lines held
// back are dropped, and the element goes on with the lines that come after.
TEST(InkSetKernels, DownstreamFailureInABandStopsItsForwarding) {
    for (unsigned threads : {2u, 6u}) {
        for (bool atPageEnd : {false, true}) {
            BandElement e(threads);
            ASSERT_EQ(e.Start(kBandPages[0]), 1);
            const uint32_t band = e.Module().GetBandLines();
            ASSERT_GE(band, 2u);
            const uint32_t lines = atPageEnd ? band + band / 2 : 4 * band;
            e.failAtLine = atPageEnd ? band + 1 : band + band / 2;
            std::vector<uint32_t> failed;
            for (uint32_t y = 0; y < lines; ++y)
                if (e.Line(y, 61) != 1) failed.push_back(y);
            QEndPage end;
            const int endResult = e.h.Push(&end);
            std::vector<uint32_t> ys;
            for (const auto& d : e.out.data) ys.push_back(d[0]);
            std::vector<uint32_t> expected;
            for (uint32_t y = 0; y < e.failAtLine; ++y) expected.push_back(y);
            if (atPageEnd) {
                // The end page flushed: its push answers 0, and it still went on.
                EXPECT_TRUE(failed.empty());
                EXPECT_EQ(endResult, 0);
            } else {
                // The line that completed the third band forwarded the
                // second one and answers 0; the third band's lines are
                // dropped, the fourth's go on.
                EXPECT_EQ(failed, std::vector<uint32_t>{3 * band - 1});
                EXPECT_EQ(endResult, 1);
                for (uint32_t y = 3 * band; y < 4 * band; ++y) expected.push_back(y);
            }
            EXPECT_EQ(ys, expected) << threads;
            EXPECT_EQ(e.out.types.back(), QTYPE_ENDPAGE);
            // The next page goes through whole.
            e.failAtLine = 0;
            e.out = Out();
            ASSERT_EQ(e.Start(kBandPages[0]), 1);
            for (uint32_t y = 0; y < band + 1; ++y) EXPECT_EQ(e.Line(y, 61), 1);
            EXPECT_EQ(e.h.Push(&end), 1);
            EXPECT_EQ(e.out.lines.size(), size_t{band + 1});
        }
    }
}
