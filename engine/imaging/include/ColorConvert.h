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
// null. The kernels are templates over the adapter type and call the
// adapter's Offset and GetData directly (the adapters are final), so the
// per-pixel path has no virtual call.
#ifndef VEXA_COLORCONVERT_H
#define VEXA_COLORCONVERT_H

#include <stdint.h>
#include <string.h>

#include <new>

#include "Decompress.h"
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

template <class Raster, int N>
class _1D_256ColorConvert : public ColorConvert<Raster> {
public:
    _1D_256ColorConvert() : ColorConvert<Raster>(N) {}
    void Convert(Raster* raster, unsigned char* dst, unsigned long first, unsigned long last,
                 unsigned long width) override {
        raster->Raster::Offset(first);
        for (unsigned long x = first; x < last; ++x) {
            unsigned char c0, c1, c2, c3;
            raster->Raster::GetData(&c0, &c1, &c2, &c3);
            const unsigned char* bin = this->m_apbBin[c3];
            if (!bin) continue;
            const unsigned e = (3u * c0 + 4u * c1 + c2) >> 3;
            if (N == 1) {
                dst[x] = bin[255 - e];
            } else {
                for (int p = 0; p < N; ++p) dst[p * width + x] = bin[p * 256 + e];
            }
        }
    }
};

template <class Raster, int N>
class _3D_17ColorConvert : public ColorConvert<Raster> {
public:
    _3D_17ColorConvert() : ColorConvert<Raster>(N) {}
    void Convert(Raster* raster, unsigned char* dst, unsigned long first, unsigned long last,
                 unsigned long width) override {
        raster->Raster::Offset(first);
        for (unsigned long x = first; x < last; ++x) {
            unsigned char c0, c1, c2, c3;
            raster->Raster::GetData(&c0, &c1, &c2, &c3);
            const uint32_t h = (c0 & 15u) << 8 | (c1 & 15u) << 4 | (c2 & 15u);
            const uint32_t key = static_cast<uint32_t>(c3) << 24 | static_cast<uint32_t>(c0) << 16 |
                                 static_cast<uint32_t>(c1) << 8 | c2;
            unsigned char* cached = this->m_abCacheValue[h];
            if (this->m_ab4CacheKey[h] != key) {
                const unsigned char* bin = this->m_apbBin[c3];
                if (!bin) continue;
                this->m_ab4CacheKey[h] = key;
                Interpolate(bin, c0, c1, c2, cached);
            }
            for (int p = 0; p < N; ++p) dst[p * width + x] = cached[p];
        }
    }

    // The tetrahedral interpolation of one pixel into N values.
    static void Interpolate(const unsigned char* bin, unsigned c0, unsigned c1, unsigned c2, unsigned char* out) {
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
        for (int p = 0; p < N; ++p) {
            const unsigned char* plane = bin + p * CT_PLANE_SIZE + base;
            const int a = plane[0], b = plane[o1], c = plane[o2], d = plane[307];
            out[p] = static_cast<unsigned char>((256 * a + wa * (b - a) + wb * (c - b) + wc * (d - c)) >> 8);
        }
    }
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
