// ColorConvert.h - the lookup-table conversion kernels.
//
// A kernel turns the pixels of one input line, handed out by an input raster
// adapter as four channel bytes (c0, c1, c2 and the bin selector c3), into N
// contone planes: 3-D kernels interpolate tetrahedrally in a 17 x 17 x 17 grid
// per plane (node 0 on an axis stands for channel value 255, node 16 for 0)
// and keep a 4096-entry cache of recent results; 1-D kernels look up a
// 256-entry table by the weighted luminance (3 c0 + 4 c1 + c2) / 8.
//
//   letter  kernel                 planes   bin bytes
//   'A'     _1D_256x1ColorConvert  1        256 (read at 255 - e)
//   'C'-'G' _1D_256xNColorConvert  3,4,6,7,9  N x 256
//   'T'     _3D_17x1ColorConvert   1        4913
//   'U'-'Y' _3D_17xNColorConvert   3,4,6,7,9  N x 4913
//
// ChooseConvertFunction<Raster>(letter) makes the kernel for a letter, or
// null. The kernels are templates over the adapter type and read the line
// through the adapter's static pixel layout (kBytesPerPixel, Channels) with a
// local pointer, so the per-pixel path has no virtual call and reloads no
// member. The 3-D kernels interpolate from a node-major copy of each bin (the
// N values of a grid node side by side, made at the first line that uses the
// bin) with the planes computed side by side in vector lanes; the results are
// exactly those of the plain per-plane arithmetic (Interpolate), which is
// also the fallback when a copy cannot be allocated and the whole path when
// the node-major fast path is switched off (FastPaths NODES, VEXA_PLAIN=nodes;
// asked once, when the kernel is made). See docs/imaging.md.
#ifndef VEXA_COLORCONVERT_H
#define VEXA_COLORCONVERT_H

#include <stdint.h>
#include <string.h>

#include <new>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "Decompress.h"
#include "FastPaths.h"
#include "ImagingTypes.h"

template <class Raster>
class ColorConvert {
public:
    explicit ColorConvert(unsigned char planes) : m_bPlanes(planes) {
        // An empty entry holds a key that cannot be stored at its index (its
        // c2 low nibble differs from the index's), so no pixel matches it.
        for (uint32_t h = 0; h < 4096; ++h) m_ab4CacheKey[h] = (h & 0x0F) ^ 1u;
        memset(m_abCacheValue, 0, sizeof m_abCacheValue);
        for (int i = 0; i < 256; ++i) m_apbBin[i] = nullptr;
    }
    virtual ~ColorConvert() {}
    // Converts pixels first .. last-1 of the raster's current line into dst,
    // plane p of pixel x at dst[p * width + x].
    virtual void Convert(Raster* raster, unsigned char* dst, unsigned long first, unsigned long last,
                         unsigned long width) = 0;

    // Number of output planes the kernel writes.
    const unsigned char m_bPlanes;
    uint32_t m_ab4CacheKey[4096];
    unsigned char m_abCacheValue[4096][9];
    unsigned char* m_apbBin[256];
};

// The grid position of a channel value on one axis of the 3-D kernels, and
// the tetrahedron of a fraction order, as tables, so that a pixel costs three
// table reads, a few compares and the per-plane arithmetic instead of three
// divisions and a chain of branches.
namespace ColorGrid {

// Per channel value c: v = 255 - c, cell = v >> 4, f = v * 4096 / 255 -
// 256 * cell (0 .. 256). Entry = f << 16 | cell * stride, for the strides
// 289, 17 and 1 of axes 0, 1 and 2; the three node offsets add up to at most
// 15 * 307 = 4605, so they never carry into the fractions.
struct AxisTables {
    uint32_t axis[3][256];
};

constexpr AxisTables MakeAxisTables() {
    AxisTables t{};
    const uint32_t stride[3] = {289, 17, 1};
    for (int a = 0; a < 3; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t v = 255 - c, cell = v >> 4;
            const uint32_t f = v * 4096 / 255 - 256 * cell;
            t.axis[a][c] = f << 16 | cell * stride[a];
        }
    }
    return t;
}

inline constexpr AxisTables kAxes = MakeAxisTables();

// Node offsets (o1 | o2 << 16) of the tetrahedron for the comparison bits
// (f0 >= f1) | (f1 >= f2) << 1 | (f0 >= f2) << 2: the path runs along the axis
// of the largest fraction first, then the middle one. Codes 3 and 4 cannot
// occur (their comparisons contradict each other); they hold the first
// tetrahedron. Where fractions are equal the tetrahedra of the tie give the
// same value, so the pick among them does not matter.
inline constexpr uint32_t kPaths[8] = {
    1u | 18u << 16,     // 0: f2 > f1 > f0
    1u | 290u << 16,    // 1: f2 > f0 >= f1
    17u | 18u << 16,    // 2: f1 >= f2 > f0
    289u | 306u << 16,  // 3: cannot occur
    289u | 306u << 16,  // 4: cannot occur
    289u | 290u << 16,  // 5: f0 >= f2 > f1
    17u | 306u << 16,   // 6: f1 > f0 >= f2
    289u | 306u << 16,  // 7: f0 >= f1 >= f2
};

}  // namespace ColorGrid

template <class Raster, int N>
class _1D_256ColorConvert : public ColorConvert<Raster> {
public:
    _1D_256ColorConvert() : ColorConvert<Raster>(N) {}
    void Convert(Raster* raster, unsigned char* dst, unsigned long first, unsigned long last,
                 unsigned long width) override {
        raster->Raster::Offset(first);
        if (first >= last) return;
        // The line is read through a local pointer and the bin table through a
        // local one: the byte stores into dst could alias any member, which
        // would make the compiler reload them at every pixel.
        const unsigned char* src = raster->Raster::ReadPosition();
        unsigned char* const* const bins = this->m_apbBin;
        for (unsigned long x = first; x < last; ++x, src += Raster::kBytesPerPixel) {
            unsigned c0, c1, c2, c3;
            Raster::Channels(src, &c0, &c1, &c2, &c3);
            const unsigned char* bin = bins[c3];
            if (!bin) continue;
            const unsigned e = (3u * c0 + 4u * c1 + c2) >> 3;
            if (N == 1) {
                dst[x] = bin[255 - e];
            } else {
                for (int p = 0; p < N; ++p) dst[p * width + x] = bin[p * 256 + e];
            }
        }
        raster->Raster::Offset(last);
    }
};

template <class Raster, int N>
class _3D_17ColorConvert : public ColorConvert<Raster> {
public:
    // Bytes per grid node in the node-major copy of a bin: the N planes' values
    // of a node side by side, padded to a vector width.
    static constexpr int kNodeBytes = N <= 8 ? 8 : 16;
    static constexpr int kNodeWords = kNodeBytes / 8;

    // Byte p (in memory order) of a run of 64-bit words.
    static unsigned char ByteOf(const uint64_t* words, int p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return static_cast<unsigned char>(words[p / 8] >> (56 - 8 * (p % 8)));
#else
        return static_cast<unsigned char>(words[p / 8] >> (8 * (p % 8)));
#endif
    }

    // nodes: interpolate from node-major copies of the bins (the fast path);
    // false converts every pixel with the plain per-plane arithmetic.
    explicit _3D_17ColorConvert(bool nodes = FastPaths::On(FastPaths::NODES))
        : ColorConvert<Raster>(N), m_bNodes(nodes) {
        for (int i = 0; i < 256; ++i) m_apbNodeBin[i] = m_apbNodes[i] = nullptr;
    }
    ~_3D_17ColorConvert() override { ReleaseNodes(); }
    _3D_17ColorConvert(const _3D_17ColorConvert&) = delete;
    _3D_17ColorConvert& operator=(const _3D_17ColorConvert&) = delete;

    void Convert(Raster* raster, unsigned char* dst, unsigned long first, unsigned long last,
                 unsigned long width) override {
        raster->Raster::Offset(first);
        if (first >= last) return;
        unsigned char* const* const bins = this->m_apbBin;
        // Without node-major copies every slot's copy stays null, and each
        // pixel missing from the cache is interpolated from its bin.
        if (m_bNodes && memcmp(m_apbNodeBin, bins, sizeof m_apbNodeBin) != 0) BuildNodes();
        // Everything the loop needs is held in locals (see the 1-D kernel).
        const unsigned char* src = raster->Raster::ReadPosition();
        uint32_t* const keys = this->m_ab4CacheKey;
        unsigned char(*const values)[9] = this->m_abCacheValue;
        const unsigned char* const* const nodeTables = m_apbNodes;
        // The outputs of the last converted pixel, as bytes in memory order
        // in one or two 64-bit words so that they stay in registers. A run of
        // equal pixels (white paper, flat fills) repeats them without the
        // cache look-up: the cache entry of that pixel already holds the same
        // key and values.
        uint64_t out[kNodeWords] = {};
        uint64_t lastKey = ~uint64_t(0);  // no pixel yet: matches no 32-bit key
        unsigned long shortRunEnd = first;  // pixels before it are known not to start a long run
        for (unsigned long x = first; x < last; ++x, src += Raster::kBytesPerPixel) {
            unsigned c0, c1, c2, c3;
            Raster::Channels(src, &c0, &c1, &c2, &c3);
            const uint32_t key = c3 << 24 | c0 << 16 | c1 << 8 | c2;
            if (key == lastKey && x >= shortRunEnd) {
                // The pixel repeats the one before: a long run of such pixels
                // (white paper) goes into each plane as one fill.
                const unsigned long run = SameRun(src, last - x);
                if (run >= kFillRun) {
                    for (int p = 0; p < N; ++p) memset(dst + p * width + x, ByteOf(out, p), run);
                    x += run - 1;
                    src += (run - 1) * Raster::kBytesPerPixel;
                    continue;
                }
                shortRunEnd = x + run;
            }
            if (key != lastKey) {
                const uint32_t h = (c0 & 15u) << 8 | (c1 & 15u) << 4 | (c2 & 15u);
                if (keys[h] == key) {
                    CacheRead(values[h], out);
                } else {
                    const unsigned char* nodes = nodeTables[c3];
                    if (nodes) {
                        InterpolateNodes(nodes, c0, c1, c2, out);
                    } else {
                        const unsigned char* bin = bins[c3];
                        if (!bin) continue;
                        Interpolate(bin, c0, c1, c2, reinterpret_cast<unsigned char*>(out));
                    }
                    keys[h] = key;
                    CacheWrite(values[h], out);
                }
                lastKey = key;
            }
            unsigned char* o = dst + x;
            for (int p = 0; p < N; ++p) o[p * width] = ByteOf(out, p);
        }
        raster->Raster::Offset(last);
    }

    // Runs of at least this many equal pixels are written as fills.
    static constexpr unsigned long kFillRun = 16;

    // Pixels from src on (at most n) whose bytes are those of the pixel
    // before src, eight bytes compared at a time.
    static unsigned long SameRun(const unsigned char* src, unsigned long n) {
        const unsigned long bytes = n * Raster::kBytesPerPixel;
        const unsigned char* const before = src - Raster::kBytesPerPixel;
        unsigned long i = 0;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t a, b;
            memcpy(&a, src + i, 8);
            memcpy(&b, before + i, 8);
            if (a != b) break;
        }
        while (i < bytes && src[i] == before[i]) ++i;
        return i / Raster::kBytesPerPixel;
    }

    // A cache entry holds nine bytes: up to eight planes go in and out as
    // one 64-bit word, so that `out` stays in a register (N bytes written
    // and read back as a word would stall the load on the stores); the bytes
    // past N are not read.
    static void CacheRead(const unsigned char* entry, uint64_t* out) {
        if (kNodeWords == 1)
            memcpy(out, entry, 8);
        else
            memcpy(out, entry, N);
    }
    static void CacheWrite(unsigned char* entry, const uint64_t* out) {
        if (kNodeWords == 1)
            memcpy(entry, out, 8);
        else
            memcpy(entry, out, N);
    }

    // The tetrahedral interpolation of one pixel into N values:
    //   v = 255 - c, cell = v >> 4, f = v * 4096 / 255 - 256 * cell per channel,
    //   the tetrahedron along the axes in order of decreasing fraction, with
    //   the fractions so sorted as weights wa >= wb >= wc, and per plane
    //   (256 a + wa (b - a) + wb (c - b) + wc (d - c)) >> 8
    // for the nodes a, b, c, d on its path. Cells and fractions come from the
    // axis tables, the path from the comparison bits. Reads the bin as it is
    // stored (plane after plane).
    static void Interpolate(const unsigned char* bin, unsigned c0, unsigned c1, unsigned c2, unsigned char* out) {
        Cell cell(c0, c1, c2);
        const unsigned char* node = bin + cell.base;
        int v[N];
        for (int p = 0; p < N; ++p) {
            const unsigned char* plane = node + p * CT_PLANE_SIZE;
            const int a = plane[0], b = plane[cell.o1], c = plane[cell.o2], d = plane[307];
            v[p] = (256 * a + cell.wa * (b - a) + cell.wb * (c - b) + cell.wc * (d - c)) >> 8;
        }
        for (int p = 0; p < N; ++p) out[p] = static_cast<unsigned char>(v[p]);
    }

    // The same interpolation on the node-major copy of a bin (MakeNodes):
    // with SSE2 the four nodes' values of all planes are read as four vectors
    // and the planes are computed side by side in 16-bit lanes. The sum is a
    // combination of a, b, c, d with the weights 256 - wa, wa - wb, wb - wc and
    // wc, none negative, so it lies in 0 .. 255 x 256 and arithmetic modulo
    // 2^16 gives it exactly. Writes kNodeBytes bytes, in memory order, to the
    // kNodeWords words at out (the planes' values first, then the padding's).
    static void InterpolateNodes(const unsigned char* nodes, unsigned c0, unsigned c1, unsigned c2,
                                 uint64_t* out) {
        const Cell cell(c0, c1, c2);
        const unsigned char* node = nodes + cell.base * kNodeBytes;
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wa = _mm_set1_epi16(static_cast<short>(cell.wa));
        const __m128i wb = _mm_set1_epi16(static_cast<short>(cell.wb));
        const __m128i wc = _mm_set1_epi16(static_cast<short>(cell.wc));
        for (int word = 0; word < kNodeWords; ++word) {
            const unsigned char* n = node + 8 * word;
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n)), zero);
            const __m128i b =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n + cell.o1 * kNodeBytes)), zero);
            const __m128i c =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n + cell.o2 * kNodeBytes)), zero);
            const __m128i d =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n + 307 * kNodeBytes)), zero);
            __m128i sum = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(wa, _mm_sub_epi16(b, a)));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(wb, _mm_sub_epi16(c, b)));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(wc, _mm_sub_epi16(d, c)));
            // Lane p is byte p in memory: x86 is little-endian.
            out[word] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero)));
        }
#else
        unsigned char bytes[kNodeBytes];
        for (int p = 0; p < kNodeBytes; ++p) {
            const int a = node[p], b = node[cell.o1 * kNodeBytes + p], c = node[cell.o2 * kNodeBytes + p],
                      d = node[307 * kNodeBytes + p];
            bytes[p] = static_cast<unsigned char>((256 * a + cell.wa * (b - a) + cell.wb * (c - b) + cell.wc * (d - c)) >> 8);
        }
        memcpy(out, bytes, kNodeBytes);
#endif
    }

    // The node-major copy of a bin: node n's plane p at n * kNodeBytes + p,
    // the padding 0. nodes holds 4913 * kNodeBytes bytes.
    static void MakeNodes(const unsigned char* bin, unsigned char* nodes) {
        memset(nodes, 0, static_cast<size_t>(CT_PLANE_SIZE) * kNodeBytes);
        for (int n = 0; n < CT_PLANE_SIZE; ++n)
            for (int p = 0; p < N; ++p) nodes[n * kNodeBytes + p] = bin[p * CT_PLANE_SIZE + n];
    }

private:
    // A pixel's place in the grid: the base node, the path's two inner node
    // offsets and the sorted weights.
    struct Cell {
        unsigned base, o1, o2;
        int wa, wb, wc;
        Cell(unsigned c0, unsigned c1, unsigned c2) {
            const uint32_t e0 = ColorGrid::kAxes.axis[0][c0 & 255u];
            const uint32_t e1 = ColorGrid::kAxes.axis[1][c1 & 255u];
            const uint32_t e2 = ColorGrid::kAxes.axis[2][c2 & 255u];
            base = (e0 + e1 + e2) & 0xFFFFu;
            const int f0 = static_cast<int>(e0 >> 16), f1 = static_cast<int>(e1 >> 16),
                      f2 = static_cast<int>(e2 >> 16);
            const uint32_t path = ColorGrid::kPaths[(f0 >= f1) | (f1 >= f2) << 1 | (f0 >= f2) << 2];
            o1 = path & 0xFFFFu;
            o2 = path >> 16;
            const int lo01 = f0 < f1 ? f0 : f1, hi01 = f0 < f1 ? f1 : f0;
            wa = hi01 > f2 ? hi01 : f2;
            wc = lo01 < f2 ? lo01 : f2;
            wb = f0 + f1 + f2 - wa - wc;
        }
    };

    // Makes the node-major copies of the bins in the bin table (one per
    // distinct bin) and notes which bins they were made from. The bins do not
    // change while the kernel converts (as the cache requires too); a changed
    // bin table makes new copies at the next line. A slot whose copy cannot
    // be allocated is converted from the bin itself.
    void BuildNodes() {
        ReleaseNodes();
        unsigned char* const* const bins = this->m_apbBin;
        for (int i = 0; i < 256; ++i) {
            m_apbNodeBin[i] = bins[i];
            if (!bins[i]) continue;
            for (int j = 0; j < i && !m_apbNodes[i]; ++j)
                if (bins[j] == bins[i]) m_apbNodes[i] = m_apbNodes[j];
            if (m_apbNodes[i]) continue;
            // Only the first slot of a bin owns its copy (ReleaseNodes).
            unsigned char* nodes = new (std::nothrow) unsigned char[static_cast<size_t>(CT_PLANE_SIZE) * kNodeBytes];
            if (nodes) MakeNodes(bins[i], nodes);
            m_apbNodes[i] = nodes;
        }
    }

    void ReleaseNodes() {
        for (int i = 0; i < 256; ++i) {
            bool owner = m_apbNodes[i] != nullptr;
            for (int j = 0; j < i && owner; ++j)
                if (m_apbNodes[j] == m_apbNodes[i]) owner = false;
            if (owner) delete[] m_apbNodes[i];
        }
        for (int i = 0; i < 256; ++i) m_apbNodeBin[i] = m_apbNodes[i] = nullptr;
    }

    const bool m_bNodes;               // node-major copies are made and used
    unsigned char* m_apbNodeBin[256];  // the bin table the copies were made from
    unsigned char* m_apbNodes[256];    // node-major copy per slot, or null
};

// The named kernels of each shape and plane count.
template <class R> using _1D_256x1ColorConvert = _1D_256ColorConvert<R, 1>;
template <class R> using _1D_256x3ColorConvert = _1D_256ColorConvert<R, 3>;
template <class R> using _1D_256x4ColorConvert = _1D_256ColorConvert<R, 4>;
template <class R> using _1D_256x6ColorConvert = _1D_256ColorConvert<R, 6>;
template <class R> using _1D_256x7ColorConvert = _1D_256ColorConvert<R, 7>;
template <class R> using _1D_256x9ColorConvert = _1D_256ColorConvert<R, 9>;
template <class R> using _3D_17x1ColorConvert = _3D_17ColorConvert<R, 1>;
template <class R> using _3D_17x3ColorConvert = _3D_17ColorConvert<R, 3>;
template <class R> using _3D_17x4ColorConvert = _3D_17ColorConvert<R, 4>;
template <class R> using _3D_17x6ColorConvert = _3D_17ColorConvert<R, 6>;
template <class R> using _3D_17x7ColorConvert = _3D_17ColorConvert<R, 7>;
template <class R> using _3D_17x9ColorConvert = _3D_17ColorConvert<R, 9>;

// A new kernel for the conversion letter (empty cache, null bin table), or
// null for a letter without a kernel. The caller owns it.
template <class Raster>
ColorConvert<Raster>* ChooseConvertFunction(tagColorAlgorithmType letter) {
    switch (static_cast<int>(letter)) {
    case 'A': return new (std::nothrow) _1D_256x1ColorConvert<Raster>();
    case 'C': return new (std::nothrow) _1D_256x3ColorConvert<Raster>();
    case 'D': return new (std::nothrow) _1D_256x4ColorConvert<Raster>();
    case 'E': return new (std::nothrow) _1D_256x6ColorConvert<Raster>();
    case 'F': return new (std::nothrow) _1D_256x7ColorConvert<Raster>();
    case 'G': return new (std::nothrow) _1D_256x9ColorConvert<Raster>();
    case 'T': return new (std::nothrow) _3D_17x1ColorConvert<Raster>();
    case 'U': return new (std::nothrow) _3D_17x3ColorConvert<Raster>();
    case 'V': return new (std::nothrow) _3D_17x4ColorConvert<Raster>();
    case 'W': return new (std::nothrow) _3D_17x6ColorConvert<Raster>();
    case 'X': return new (std::nothrow) _3D_17x7ColorConvert<Raster>();
    case 'Y': return new (std::nothrow) _3D_17x9ColorConvert<Raster>();
    default: return nullptr;
    }
}

#endif  // VEXA_COLORCONVERT_H
