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

    ColorConvert<Derived>* GetConverter() const { return m_pConvert; }

protected:
    // Fills all 256 slots with the bin.
    void FillBins(unsigned char* bin);

    ColorConvert<Derived>* m_pConvert = nullptr;
};

class RGBInputRaster final : public InputRasterT<RGBInputRaster> {
public:
    void GetData(unsigned char* c0, unsigned char* c1, unsigned char* c2, unsigned char* c3) override {
        *c0 = m_pbRead[0];
        *c1 = m_pbRead[1];
        *c2 = m_pbRead[2];
        *c3 = 0;
        m_pbRead += 3;
    }
    void Offset(unsigned long x) override { m_pbRead = m_pbLineStart + 3 * x; }
};

class RGBMInputRaster final : public InputRasterT<RGBMInputRaster> {
public:
    // Two bins, photo and graphic, chosen by the mask byte.
    int GetBinList(ReadLUT* reader) override;
    using InputRasterT<RGBMInputRaster>::GetBinList;
    // Also gives back the fetched bins that the bin table does not use.
    int DeleteBinList(ReadLUT* reader) override;
    void GetData(unsigned char* c0, unsigned char* c1, unsigned char* c2, unsigned char* c3) override {
        *c0 = m_pbRead[0];
        *c1 = m_pbRead[1];
        *c2 = m_pbRead[2];
        *c3 = m_pbRead[3];
        m_pbRead += 4;
    }
    void Offset(unsigned long x) override { m_pbRead = m_pbLineStart + 4 * x; }

private:
    // Bins fetched but not in the table (the unused one of a photo-only or
    // graphic-only page, the photo bin before widening), given back with the
    // others at the end of the page so that the reader keeps the last bin's
    // facts until then.
    unsigned char* m_apbSpare[2] = {nullptr, nullptr};
};

class GRAYInputRaster final : public InputRasterT<GRAYInputRaster> {
public:
    void GetData(unsigned char* c0, unsigned char* c1, unsigned char* c2, unsigned char* c3) override {
        *c0 = *c1 = *c2 = m_pbRead[0];
        *c3 = 0;
        m_pbRead += 1;
    }
    void Offset(unsigned long x) override { m_pbRead = m_pbLineStart + x; }
};

extern template class InputRasterT<RGBInputRaster>;
extern template class InputRasterT<RGBMInputRaster>;
extern template class InputRasterT<GRAYInputRaster>;

#endif  // VEXA_INPUTRASTER_H
