// The lookup-table kernels against a short reference interpolation, and the
// input raster adapters: pixel layouts, bin choice, widening, listing.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "ColorTableLUT.h"
#include "FastPaths.h"
#include "ImagingTestSupport.h"
#include "InputRaster.h"

namespace {

// Tetrahedral interpolation written as barycentric weights over the nodes
// visited in order of decreasing fraction.
int Reference(const Bytes& bin, int plane, int c0, int c1, int c2) {
    const int c[3] = {c0, c1, c2};
    const int stride[3] = {289, 17, 1};
    int base = 0;
    std::pair<int, int> f[3];  // fraction, axis
    for (int a = 0; a < 3; ++a) {
        const int v = 255 - c[a];
        const int cell = v / 16;
        f[a] = {v * 4096 / 255 - 256 * cell, a};
        base += cell * stride[a];
    }
    std::stable_sort(f, f + 3, [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first > y.first; });
    const unsigned char* p = bin.data() + plane * 4913;
    int node = base;
    long sum = (256 - f[0].first) * p[node];
    for (int k = 0; k < 3; ++k) {
        node += stride[f[k].second];
        const int next = k < 2 ? f[k + 1].first : 0;
        sum += (f[k].first - next) * p[node];
    }
    return static_cast<int>(sum >> 8);
}

Bytes RandomTable(int planes, unsigned seed) {
    Bytes table(static_cast<size_t>(planes) * 4913);
    for (unsigned char& b : table) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    return table;
}

template <class Raster>
void Attach(Raster& raster, tagColorAlgorithmType letter, unsigned char* bin) {
    ASSERT_TRUE(raster.SetupColorConvert(letter));
    for (int i = 0; i < 256; ++i) raster.GetConverter()->m_apbBin[i] = bin;
}

// The interpolation written out step by step as the kernels first computed it
// (the division, the chain of tests in its order, the per-plane sum), for the
// table-driven and vector paths to be held against.
int Straight(const unsigned char* bin, int plane, unsigned c0, unsigned c1, unsigned c2) {
    const unsigned v0 = 255 - c0, v1 = 255 - c1, v2 = 255 - c2;
    const unsigned cell0 = v0 >> 4, cell1 = v1 >> 4, cell2 = v2 >> 4;
    const int f0 = static_cast<int>(v0 * 4096 / 255 - 256 * cell0);
    const int f1 = static_cast<int>(v1 * 4096 / 255 - 256 * cell1);
    const int f2 = static_cast<int>(v2 * 4096 / 255 - 256 * cell2);
    const unsigned base = cell0 * 289 + cell1 * 17 + cell2;
    unsigned o1, o2;
    int wa, wb, wc;
    if (f0 >= f1 && f1 >= f2) {
        o1 = 289; o2 = 306; wa = f0; wb = f1; wc = f2;
    } else if (f0 >= f2 && f2 >= f1) {
        o1 = 289; o2 = 290; wa = f0; wb = f2; wc = f1;
    } else if (f2 >= f0 && f0 >= f1) {
        o1 = 1; o2 = 290; wa = f2; wb = f0; wc = f1;
    } else if (f1 >= f0 && f0 >= f2) {
        o1 = 17; o2 = 306; wa = f1; wb = f0; wc = f2;
    } else if (f1 >= f2 && f2 >= f0) {
        o1 = 17; o2 = 18; wa = f1; wb = f2; wc = f0;
    } else {
        o1 = 1; o2 = 18; wa = f2; wb = f1; wc = f0;
    }
    const unsigned char* p = bin + plane * 4913 + base;
    const int a = p[0], b = p[o1], c = p[o2], d = p[307];
    return (256 * a + wa * (b - a) + wb * (c - b) + wc * (d - c)) >> 8;
}

// The channel values nearest the 17 grid nodes of an axis (v = 255 - c = 16 k,
// and c = 0 for the last node) and the values on both sides of each cell
// boundary.
std::vector<unsigned> AxisValues() {
    std::vector<unsigned> values;
    for (int k = 0; k <= 16; ++k) {
        const int c = k < 16 ? 255 - 16 * k : 0;
        for (int d : {-1, 0, 1})
            if (c + d >= 0 && c + d <= 255) values.push_back(static_cast<unsigned>(c + d));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// One plane count's kernel: the stored-layout interpolation (Interpolate), the
// node-major one (MakeNodes + InterpolateNodes) and whole lines through the
// kernel with its cache and run shortcut, against Straight, over every
// combination of AxisValues (the 17 x 17 x 17 node colours among them) and
// random pixels.
template <int N>
void CheckPlaneCount(char letter) {
    typedef _3D_17ColorConvert<RGBMInputRaster, N> Kernel;
    SCOPED_TRACE(::testing::Message() << "planes " << N);
    const Bytes bin = RandomTable(N, 1000u + N), other = RandomTable(N, 2000u + N);
    Bytes nodes(4913 * Kernel::kNodeBytes);
    Kernel::MakeNodes(bin.data(), nodes.data());

    std::vector<unsigned char> pixels;  // R, G, B, mask
    const std::vector<unsigned> axis = AxisValues();
    for (unsigned c0 : axis)
        for (unsigned c1 : axis)
            for (unsigned c2 : axis)
                pixels.insert(pixels.end(), {(unsigned char)c0, (unsigned char)c1, (unsigned char)c2, 0});
    unsigned seed = 77u + N;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 8;
        pixels.insert(pixels.end(), {(unsigned char)r, (unsigned char)(r >> 8), (unsigned char)(r >> 16), 0});
    }
    const size_t count = pixels.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        const unsigned c0 = pixels[4 * i], c1 = pixels[4 * i + 1], c2 = pixels[4 * i + 2];
        unsigned char stored[16];
        uint64_t noded[2];
        Kernel::Interpolate(bin.data(), c0, c1, c2, stored);
        Kernel::InterpolateNodes(nodes.data(), c0, c1, c2, noded);
        for (int p = 0; p < N; ++p) {
            const int want = Straight(bin.data(), p, c0, c1, c2);
            ASSERT_EQ(stored[p], want) << "stored layout, (" << c0 << "," << c1 << "," << c2 << ") plane " << p;
            ASSERT_EQ(Kernel::ByteOf(noded, p), want) << "node layout, (" << c0 << "," << c1 << "," << c2 << ") plane " << p;
        }
    }

    // Whole lines: mask 0 reads bin, 1 the other bin, 2 has no bin (its
    // pixels leave the output as it was); runs of equal pixels, short ones
    // and runs of 1 to 40 that are written as fills from 16 on (after a
    // pixel of each mask), one up to the line's end; each line twice so
    // that the second pass comes from the cache.
    for (size_t i = 0; i < count; ++i) {
        pixels[4 * i + 3] = static_cast<unsigned char>(i % 7 == 3 ? 2 : i % 5 == 1 ? 1 : 0);
        if (i % 11 == 4) memcpy(&pixels[4 * i], &pixels[4 * (i - 1)], 4);  // a run
    }
    for (size_t start = 301, n = 1; start + 40 < count; start += 997, n = n % 40 + 1)
        for (size_t i = start; i < start + n; ++i) memcpy(&pixels[4 * i], &pixels[4 * (start - 1)], 4);
    for (size_t i = count - 70; i < count; ++i) memcpy(&pixels[4 * i], &pixels[4 * (count - 71)], 4);
    RGBMInputRaster raster;
    ASSERT_TRUE(raster.SetupColorConvert(tagColorAlgorithmType(letter)));
    ASSERT_EQ(raster.GetPlaneCount(), static_cast<unsigned>(N));
    unsigned char** slots = raster.GetConverter()->m_apbBin;
    slots[0] = const_cast<unsigned char*>(bin.data());
    slots[1] = const_cast<unsigned char*>(other.data());
    const unsigned long width = count;
    for (int pass = 0; pass < 2; ++pass) {
        Bytes out(N * width, 0xA5);
        raster.Convert(pixels.data(), out.data(), 1, width, width);  // pixel 0 is left alone
        for (unsigned long x = 0; x < width; ++x) {
            const unsigned char* px = &pixels[4 * x];
            for (int p = 0; p < N; ++p) {
                const int want = (x == 0 || px[3] == 2) ? 0xA5 : Straight(px[3] ? other.data() : bin.data(), p, px[0], px[1], px[2]);
                ASSERT_EQ(out[p * width + x], want) << "pass " << pass << " pixel " << x << " plane " << p;
            }
        }
    }

    // A bin table that changes between lines is read anew: the colours here
    // are not in the cache yet, so they come from the new bins.
    slots[0] = const_cast<unsigned char*>(other.data());
    const unsigned char line[] = {1, 2, 3, 0, 250, 128, 7, 0};
    Bytes out(N * 2, 0);
    raster.Convert(const_cast<unsigned char*>(line), out.data(), 0, 2, 2);
    for (int x = 0; x < 2; ++x)
        for (int p = 0; p < N; ++p)
            EXPECT_EQ(out[p * 2 + x], Straight(other.data(), p, line[4 * x], line[4 * x + 1], line[4 * x + 2]));
}

}  // namespace

TEST(Kernels, ThreeDimensionalMatchesTheReference) {
    for (int planes : {1, 3, 4, 6, 7, 9}) {
        Bytes bin = RandomTable(planes, 99u + planes);
        RGBInputRaster raster;
        const char letter = planes == 1 ? 'T' : "UV_WX_Y"[planes - 3];
        Attach(raster, tagColorAlgorithmType(letter), bin.data());
        // Pixels: corners, the cell boundaries 240/239, and random ones; each
        // line twice so that the second pass comes from the cache.
        Bytes line;
        const int edges[][3] = {{255, 255, 255}, {0, 0, 0}, {240, 239, 16}, {15, 0, 255}, {128, 128, 128}};
        for (const auto& e : edges) line.insert(line.end(), {(unsigned char)e[0], (unsigned char)e[1], (unsigned char)e[2]});
        unsigned seed = 5;
        while (line.size() < 3 * 300) {
            seed = seed * 1103515245u + 12345u;
            line.push_back(static_cast<unsigned char>(seed >> 20));
        }
        const unsigned long width = line.size() / 3;
        Bytes out(planes * width, 0);
        for (int pass = 0; pass < 2; ++pass) {
            raster.Convert(line.data(), out.data(), 0, width, width);
            for (unsigned long x = 0; x < width; ++x)
                for (int p = 0; p < planes; ++p)
                    ASSERT_EQ(out[p * width + x], Reference(bin, p, line[3 * x], line[3 * x + 1], line[3 * x + 2]))
                        << "planes " << planes << " pixel " << x << " plane " << p;
        }
        // White is node 0 and black the last node, exactly.
        for (int p = 0; p < planes; ++p) {
            EXPECT_EQ(out[p * width + 0], bin[p * 4913]);
            EXPECT_EQ(out[p * width + 1], bin[p * 4913 + 4912]);
        }
    }
}

TEST(Kernels, FastPathsMatchTheStraightArithmeticForEveryPlaneCount) {
    CheckPlaneCount<1>('T');
    CheckPlaneCount<3>('U');
    CheckPlaneCount<4>('V');
    CheckPlaneCount<6>('W');
    CheckPlaneCount<7>('X');
    CheckPlaneCount<9>('Y');
}

TEST(Kernels, FastPathsMatchTheStraightArithmeticForEveryColour) {
    // All 2^24 colours on one plane: every cell, fraction and order of the
    // fractions (ties included), which do not depend on the plane count.
    typedef _3D_17ColorConvert<RGBInputRaster, 1> Kernel;
    const Bytes bin = RandomTable(1, 4242u);
    Bytes nodes(4913 * Kernel::kNodeBytes);
    Kernel::MakeNodes(bin.data(), nodes.data());
    for (unsigned c0 = 0; c0 < 256; ++c0) {
        for (unsigned c1 = 0; c1 < 256; ++c1) {
            for (unsigned c2 = 0; c2 < 256; ++c2) {
                unsigned char stored[1];
                uint64_t noded[1];
                Kernel::Interpolate(bin.data(), c0, c1, c2, stored);
                Kernel::InterpolateNodes(nodes.data(), c0, c1, c2, noded);
                const int want = Straight(bin.data(), 0, c0, c1, c2);
                if (stored[0] != want || Kernel::ByteOf(noded, 0) != want)
                    FAIL() << "(" << c0 << "," << c1 << "," << c2 << "): " << int(stored[0]) << " and "
                           << int(Kernel::ByteOf(noded, 0)) << ", want " << want;
            }
        }
    }
}

namespace {

// Sets the fast paths for one scope and gives the previous mask back.
class FastPathsFor {
public:
    explicit FastPathsFor(uint32_t enabled) : m_Before(FastPaths::Enabled()) { FastPaths::SetForTest(enabled); }
    ~FastPathsFor() { FastPaths::SetForTest(m_Before); }

private:
    uint32_t m_Before;
};

// One plane count's kernel made with the node-major path on and off: the same
// lines (grid nodes and cell edges, random pixels, runs long enough for the
// fills, three masks, each line twice for the cache) give the same bytes.
// A byte of the bin changed after the first line shows which path ran: the
// plain kernel reads the bin itself, the node-major one its copy.
template <int N>
void CheckBothWays(char letter) {
    SCOPED_TRACE(::testing::Message() << "planes " << N);
    const Bytes bin = RandomTable(N, 3000u + N), other = RandomTable(N, 4000u + N);
    std::vector<unsigned char> pixels;  // R, G, B, mask
    const std::vector<unsigned> axis = AxisValues();
    for (size_t i = 0; i < axis.size(); ++i)
        for (unsigned c1 : axis)
            pixels.insert(pixels.end(), {(unsigned char)axis[i], (unsigned char)c1, (unsigned char)axis[axis.size() - 1 - i],
                                         (unsigned char)(i % 3)});
    unsigned seed = 11u + N;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 8;
        pixels.insert(pixels.end(), {(unsigned char)r, (unsigned char)(r >> 8), (unsigned char)(r >> 16),
                                     (unsigned char)(i % 3)});
        if (i % 97 == 0)  // a run of 5 to 40 equal pixels
            for (int k = 0; k < 5 + i % 36; ++k) pixels.insert(pixels.end(), pixels.end() - 4, pixels.end());
    }
    const unsigned long width = pixels.size() / 4;
    Bytes changed = bin;
    Bytes outs[2], probes[2];
    for (int fast = 0; fast < 2; ++fast) {
        FastPathsFor paths(fast ? FastPaths::ALL : FastPaths::ALL & ~FastPaths::NODES);
        RGBMInputRaster raster;
        ASSERT_TRUE(raster.SetupColorConvert(tagColorAlgorithmType(letter)));
        unsigned char** slots = raster.GetConverter()->m_apbBin;
        changed = bin;
        slots[0] = changed.data();
        slots[1] = const_cast<unsigned char*>(other.data());
        outs[fast].assign(2 * N * width, 0xA5);
        for (int pass = 0; pass < 2; ++pass)
            raster.Convert(pixels.data(), outs[fast].data() + pass * N * width, 0, width, width);
        // Black (the last grid node) has not been converted with bin 0.
        for (int p = 0; p < N; ++p) changed[p * 4913 + 4912] ^= 0xFF;
        const unsigned char black[] = {0, 0, 0, 0};
        probes[fast].assign(N, 0);
        raster.Convert(const_cast<unsigned char*>(black), probes[fast].data(), 0, 1, 1);
    }
    EXPECT_TRUE(outs[0] == outs[1]) << "the node-major path and the plain one differ";
    for (int p = 0; p < N; ++p) {
        EXPECT_EQ(probes[0][p], changed[p * 4913 + 4912]) << "plain kernel, plane " << p;
        EXPECT_EQ(probes[1][p], bin[p * 4913 + 4912]) << "node-major kernel, plane " << p;
    }
}

}  // namespace

TEST(Kernels, NodeMajorPathSwitchedOffGivesTheSameBytes) {
    CheckBothWays<1>('T');
    CheckBothWays<3>('U');
    CheckBothWays<4>('V');
    CheckBothWays<6>('W');
    CheckBothWays<7>('X');
    CheckBothWays<9>('Y');
}

TEST(Kernels, CacheEntriesAreReplacedNotConfused) {
    // c0 = 0x10 and 0x20 share a cache entry; mask 255 with black as the
    // first pixel meets empty entries.
    Bytes bin = RandomTable(3, 1);
    RGBMInputRaster raster;
    Attach(raster, tagColorAlgorithmType('U'), bin.data());
    const unsigned char line[] = {0x10, 7, 7, 0, 0x20, 7, 7, 0, 0x10, 7, 7, 0, 0, 0, 0, 255};
    Bytes out(3 * 4);
    raster.Convert(const_cast<unsigned char*>(line), out.data(), 0, 4, 4);
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p * 4 + x], Reference(bin, p, line[4 * x], line[4 * x + 1], line[4 * x + 2]));
}

TEST(Kernels, OneDimensionalLooksUpTheLuminance) {
    Bytes one(256), three(768);
    for (int i = 0; i < 256; ++i) {
        one[i] = static_cast<unsigned char>(i ^ 0x5A);
        for (int p = 0; p < 3; ++p) three[p * 256 + i] = static_cast<unsigned char>(i + 50 * p);
    }
    RGBInputRaster rgb;
    Attach(rgb, tagColorAlgorithmType('A'), one.data());
    unsigned char red[] = {255, 0, 0, 255, 255, 255};
    unsigned char out[3 * 2] = {0};
    rgb.Convert(red, out, 0, 2, 2);
    EXPECT_EQ(out[0], one[255 - 95]);  // e = 95
    EXPECT_EQ(out[1], one[0]);         // white reads entry 0

    GRAYInputRaster grey;
    Attach(grey, tagColorAlgorithmType('C'), three.data());
    unsigned char g[] = {0, 77, 200};
    unsigned char planes[3 * 3] = {0};
    grey.Convert(g, planes, 1, 3, 3);  // pixel 0 is left alone
    EXPECT_EQ(planes[0], 0);
    EXPECT_EQ(planes[1], 77);
    EXPECT_EQ(planes[3 + 2], 250);
    EXPECT_EQ(planes[6 + 1], 177);
}

TEST(Kernels, LayoutsAndChoice) {
    // A grey pixel reaches the kernel as (g, g, g, 0); the 3-D kernel then
    // interpolates along the diagonal.
    Bytes bin = RandomTable(1, 3);
    GRAYInputRaster grey;
    Attach(grey, tagColorAlgorithmType('T'), bin.data());
    unsigned char g[] = {100};
    unsigned char out[1] = {0};
    grey.Convert(g, out, 0, 1, 1);
    EXPECT_EQ(out[0], Reference(bin, 0, 100, 100, 100));

    // first = last writes nothing.
    out[0] = 42;
    grey.Convert(g, out, 0, 0, 1);
    EXPECT_EQ(out[0], 42);

    for (int letter : {int('B'), int('S'), int('H'), int('P'), int('a'), 0}) {
        EXPECT_EQ(ChooseConvertFunction<RGBInputRaster>(tagColorAlgorithmType(letter)), nullptr) << letter;
        EXPECT_FALSE(grey.SetupColorConvert(tagColorAlgorithmType(letter)));
    }
    EXPECT_EQ(grey.GetPlaneCount(), 1u);
}

// ---- Bin lists through a reader ------------------------------------------------

class BinLists : public ImagingTest {
protected:
    // A reader over a two-by-two table (intent x preference).
    void Open(const std::vector<ColorTableWriter::Bin>& bins, tagDOZColorPreferenceType preference,
              tagDOZPageIntentType intent) {
        std::string name = WriteTable("bins", TwoByTwoTable(bins));
        ASSERT_TRUE(m_Reader.OpenLUT(&name[0]));
        ASSERT_TRUE(m_Reader.ReadLUTHeader());
        m_Reader.SetReadLUTProperties(BD_NOT_SET, tagColorCartridgeSetType('G'), MT_PLAIN, preference, intent,
                                      PQ_NORMAL, PC_NORMAL, tagDOZDuplexType(1));
    }
    ReadLUT m_Reader;
};

TEST_F(BinLists, RgbTakesOneBinByPreferenceAndIntent) {
    // Bins: 0 photo natural, 1 photo vivid, 2 graphic natural, 3 graphic vivid.
    std::vector<ColorTableWriter::Bin> bins;
    for (int i = 0; i < 4; ++i) bins.push_back(MakeBin('A', Bytes(256, static_cast<unsigned char>(i)), true));
    const struct {
        tagDOZColorPreferenceType preference;
        tagDOZPageIntentType intent;
        int bin;
    } cases[] = {{CP_VIVID, PI_GRAPHIC, 3},  {CP_VIVID, PI_NOT_SET, 1},   {CP_NATURAL, PI_GRAPHIC, 2},
                 {CP_NATURAL, PI_PHOTO, 0},   {CP_AUTOMATIC, PI_GRAPHIC, 3}, {CP_AUTOMATIC, PI_PHOTO, 0}};
    for (const auto& c : cases) {
        Open(bins, c.preference, c.intent);
        RGBInputRaster raster;
        ASSERT_TRUE(raster.GetBinList(&m_Reader));
        raster.ResetEnum();
        unsigned char* bin = raster.EnumBin();
        ASSERT_NE(bin, nullptr);
        EXPECT_EQ(bin[0], c.bin) << c.preference << "/" << c.intent;
        EXPECT_EQ(raster.EnumBin(), nullptr);
        EXPECT_TRUE(raster.DeleteBinList(&m_Reader));
    }
    for (tagDOZColorPreferenceType bad : {CP_NOT_SET, CP_ENDOF}) {
        Open(bins, bad, PI_PHOTO);
        RGBInputRaster raster;
        EXPECT_FALSE(raster.GetBinList(&m_Reader));
    }
}

TEST_F(BinLists, RgbmSplitsByMaskAndWidensThePhotoBin) {
    // Photo bins 'U' (3 planes), graphic bins 'V' (4 planes): the photo bin is
    // widened with a fourth plane of 0; mask 0 and 1 take it with intent 0.
    const Bytes photo = PatternTable(3), graphic = PatternTable(4);
    std::vector<ColorTableWriter::Bin> bins = {MakeBin('U', photo), MakeBin('U', photo), MakeBin('V', graphic),
                                               MakeBin('V', graphic)};
    Open(bins, CP_NATURAL, PI_NOT_SET);
    RGBMInputRaster raster;
    ASSERT_TRUE(raster.GetBinList(&m_Reader));
    EXPECT_EQ(raster.GetPlaneCount(), 4u);
    unsigned char line[] = {10, 20, 30, 0, 10, 20, 30, 1, 10, 20, 30, 2, 10, 20, 30, 255};
    unsigned char out[4 * 4];
    raster.Convert(line, out, 0, 4, 4);
    Bytes widened = photo;
    widened.resize(4 * 4913, 0);
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(out[p * 4 + x], Reference(x < 2 ? widened : graphic, p, 10, 20, 30)) << x << "/" << p;
    raster.ResetEnum();
    EXPECT_NE(raster.EnumBin(), nullptr);
    EXPECT_NE(raster.EnumBin(), nullptr);
    EXPECT_EQ(raster.EnumBin(), nullptr);
    EXPECT_TRUE(raster.DeleteBinList(&m_Reader));  // ASan checks every bin is given back once
}

TEST_F(BinLists, RefusedBinsAreGivenBack) {
    // Letters 'P' (a layout without kernel), a pair without widening, and a
    // bin smaller than its letter's layout all fail; nothing leaks (ASan).
    const Bytes t1 = PatternTable(1);
    const struct {
        std::vector<ColorTableWriter::Bin> bins;
        bool rgbm;
    } cases[] = {
        {{MakeBin('O', Bytes(51, 1), true), MakeBin('O', Bytes(51, 1), true), MakeBin('P', Bytes(68, 1), true),
          MakeBin('P', Bytes(68, 1), true)},
         true},
        {{MakeBin('T', t1), MakeBin('T', t1), MakeBin('V', PatternTable(4)), MakeBin('V', PatternTable(4))}, true},
        {{MakeBin('Y', Bytes(256, 1), true)}, false},
        {{MakeBin('Y', Bytes(256, 1), true)}, true},
    };
    for (const auto& c : cases) {
        Open(c.bins, CP_NATURAL, PI_PHOTO);
        if (c.rgbm) {
            RGBMInputRaster raster;
            EXPECT_FALSE(raster.GetBinList(&m_Reader));
        } else {
            RGBInputRaster raster;
            EXPECT_FALSE(raster.GetBinList(&m_Reader));
        }
    }
    RGBInputRaster none;
    EXPECT_FALSE(none.GetBinList(nullptr));
    EXPECT_FALSE(none.DeleteBinList(nullptr));
    EXPECT_TRUE(none.DeleteBinList(&m_Reader));
    EXPECT_EQ(none.EnumBin(), nullptr);
}
