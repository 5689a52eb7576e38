// InputRaster.h - input raster adapters: between one line of contone input
// pixels and the conversion kernel.
//
// An adapter knows the pixel layout, hands the kernel one pixel at a time as
// four channel bytes (GetData), owns the kernel, fills the kernel's bin table
// with the page's colour-table bins, lists the distinct bins for colour
// correction (ResetEnum / EnumBin) and gives them back to the reader at the
// end of the page (DeleteBinList).
//
//   adapter          bytes/pixel  GetData gives       bin selector c3
//   RGBInputRaster   3            R, G, B, 0          slot 0
//   RGBMInputRaster  4            R, G, B, M          the mask byte M
//   GRAYInputRaster  1            g, g, g, 0          slot 0
//
// Every bin handed to the kernel is checked to be at least as large as its
// conversion letter's layout, so a table file that names the wrong letter
// cannot make the kernel read past the bin.
#ifndef VEXA_INPUTRASTER_H
#define VEXA_INPUTRASTER_H

#include "ColorConvert.h"
#include "ColorTableLUT.h"

class InputRaster {
public:
    InputRaster();
    virtual ~InputRaster();

    virtual int SetupColorConvert(tagColorAlgorithmType letter) = 0;
    virtual int GetBinList(ReadLUT* reader) = 0;
    virtual int GetBinList(ReadLUT* reader, unsigned char* types, unsigned char* letters, unsigned char count) = 0;
    virtual int DeleteBinList(ReadLUT* reader) = 0;
    virtual void Convert(unsigned char* src, unsigned char* dst, unsigned long first, unsigned long last,
                         unsigned long width) = 0;
    virtual void GetData(unsigned char* c0, unsigned char* c1, unsigned char* c2, unsigned char* c3) = 0;
    virtual void Offset(unsigned long x) = 0;
    virtual void ResetEnum() = 0;
    virtual unsigned char* EnumBin() = 0;
    // Planes the chosen kernel writes per pixel (0 without a kernel).
    virtual unsigned GetPlaneCount() const = 0;
    // Where GetData reads next (set by Offset).
    const unsigned char* ReadPosition() const { return m_pbRead; }

protected:
    unsigned char* m_pbLineStart;
    unsigned char* m_pbRead;
    unsigned char m_abEnumFlags[256];
};

// The operations common to the three adapters, over the adapter's own kernel
// type.
template <class Derived>
class InputRasterT : public InputRaster {
public:
    ~InputRasterT() override;

    int SetupColorConvert(tagColorAlgorithmType letter) override;
    int GetBinList(ReadLUT* reader) override;
    int GetBinList(ReadLUT* reader, unsigned char* types, unsigned char* letters, unsigned char count) override;
    int DeleteBinList(ReadLUT* reader) override;
    void Convert(unsigned char* src, unsigned char* dst, unsigned long first, unsigned long last,
                 unsigned long width) override;
    void ResetEnum() override;
    unsigned char* EnumBin() override;
    unsigned GetPlaneCount() const override { return m_pConvert ? m_pConvert->m_bPlanes : 0; }
    // The pixel at the read position, through the adapter's own layout.
    void GetData(unsigned char* c0, unsigned char* c1, unsigned char* c2, unsigned char* c3) override {
        unsigned v0, v1, v2, v3;
        Derived::Channels(m_pbRead, &v0, &v1, &v2, &v3);
        *c0 = static_cast<unsigned char>(v0);
        *c1 = static_cast<unsigned char>(v1);
        *c2 = static_cast<unsigned char>(v2);
        *c3 = static_cast<unsigned char>(v3);
        m_pbRead += Derived::kBytesPerPixel;
    }
    void Offset(unsigned long x) override { m_pbRead = m_pbLineStart + Derived::kBytesPerPixel * x; }

    ColorConvert<Derived>* GetConverter() const { return m_pConvert; }

protected:
    // Fills all 256 slots with the bin.
    void FillBins(unsigned char* bin);

    ColorConvert<Derived>* m_pConvert = nullptr;
};

// Each adapter also gives its layout to the kernels as kBytesPerPixel and the
// static Channels (the four channel bytes of the pixel at p), which GetData
// uses too: the kernels walk a line with a local pointer instead of the
// adapter's read position, and set that to the line's end afterwards.
class RGBInputRaster final : public InputRasterT<RGBInputRaster> {
public:
    static constexpr unsigned kBytesPerPixel = 3;
    static void Channels(const unsigned char* p, unsigned* c0, unsigned* c1, unsigned* c2, unsigned* c3) {
        *c0 = p[0];
        *c1 = p[1];
        *c2 = p[2];
        *c3 = 0;
    }
};

class RGBMInputRaster final : public InputRasterT<RGBMInputRaster> {
public:
    // Two bins, photo and graphic, chosen by the mask byte.
    int GetBinList(ReadLUT* reader) override;
    using InputRasterT<RGBMInputRaster>::GetBinList;
    // Also gives back the fetched bins that the bin table does not use.
    int DeleteBinList(ReadLUT* reader) override;
    static constexpr unsigned kBytesPerPixel = 4;
    static void Channels(const unsigned char* p, unsigned* c0, unsigned* c1, unsigned* c2, unsigned* c3) {
        *c0 = p[0];
        *c1 = p[1];
        *c2 = p[2];
        *c3 = p[3];
    }

private:
    // Bins fetched but not in the table (the unused one of a photo-only or
    // graphic-only page, the photo bin before widening), given back with the
    // others at the end of the page so that the reader keeps the last bin's
    // facts until then.
    unsigned char* m_apbSpare[2] = {nullptr, nullptr};
};

class GRAYInputRaster final : public InputRasterT<GRAYInputRaster> {
public:
    static constexpr unsigned kBytesPerPixel = 1;
    static void Channels(const unsigned char* p, unsigned* c0, unsigned* c1, unsigned* c2, unsigned* c3) {
        *c0 = *c1 = *c2 = p[0];
        *c3 = 0;
    }
};

extern template class InputRasterT<RGBInputRaster>;
extern template class InputRasterT<RGBMInputRaster>;
extern template class InputRasterT<GRAYInputRaster>;

#endif  // VEXA_INPUTRASTER_H
