// InkSetKernels.h - the halftone kernels of the four-ink (C, M, Y, K),
// five-ink (C, M, Y, c, m) and six-ink (C, M, Y, K, c, m) sets.
//
// Every kernel is error diffusion by the one step of HalftoneStep.h: per
// plane a signed 16-bit accumulator runs from output
// position to output position and from line to line; the error rows carry
// the below and behind shares to the next line. The inks form two groups,
// each with its own coverage (the class name: three digits for C, M, Y, three
// for the second group; 012 is 12.5 %).
//
// Input: a contone line of PLANES planes of width bytes, plane p at
// src + p x width (four-ink: C, M, Y, K; six-ink: C, M, Y, K, c, m; the
// five-ink kernel reads the six-ink line and prints no K).
// Output (bit x of a plane at byte x / 8, mask 0x80 >> (x mod 8)):
//   four-ink: C, M, Y at 0, S1, 2 S1; K at 3 S1.
//   six-ink:  C, M, Y at 0, S1, 2 S1; c, m, K at 2 S1 + S2, + 2 S2, + 3 S2.
// S1 = m_b4PlaneStride, S2 = m_b4SecondPlaneStride (six-ink; a four-ink
// kernel uses it, when set, as the size of its K plane).
//
// Safety: Convert clears bytes-per-line bytes of dst, clamps the pixel run to
// the width and converts nothing more when its rows are missing (a failed
// Initialize) or too short, when an output plane cannot hold the line, or
// when the scale does not suit the phase cell. It never touches an entry
// outside its rows nor a byte outside the line.
#ifndef VEXA_INKSETKERNELS_H
#define VEXA_INKSETKERNELS_H

#include <stdint.h>

#include <vector>

#include "Halftone.h"
#include "HalftoneStep.h"
#include "InkSetPairs.h"
#include "InkSetTables.h"

// What every kernel of the ink sets shares: the output layout, the row
// request of Initialize and the constants of its planes.
template <class Base>
class InkSetKernel : public Base {
public:
    enum { PLANES = Base::PLANES, PHASES = Base::PHASES };

    // Has the base allocate rows of width x scale x multiple / divisor
    // entries (+2) for C, M, Y and for the second group; 1 in every case.
    int Initialize() override;

    uint32_t m_b4PlaneStride = 0;        // S1
    uint32_t m_b4SecondPlaneStride = 0;  // S2

    // Where input plane p prints, in bytes from the start of the line.
    unsigned long PlaneOffset(unsigned plane) const;

protected:
    InkSetKernel(const InkSet::Plane& first, const InkSet::Plane& second, unsigned colourMultiple,
                 unsigned secondMultiple, unsigned divisor);

    // True when plane p can take `bits` output bits inside its own plane and
    // inside the line.
    bool PlaneHolds(unsigned plane, unsigned long bits) const;
    // True when the rows exist and hold `positions` + 2 entries in both groups.
    bool RowsHold(unsigned long positions) const;
    const InkSet::Plane& PlaneOf(unsigned plane) const { return plane < 3 ? m_First : m_Second; }

    InkSet::Plane m_First;   // C, M, Y
    InkSet::Plane m_Second;  // K (four-ink) or K, c, m
    // Initialize asks for rows of width x scale x m_uRowMultiple[group] /
    // m_uRowDivisor entries (+2 guards): group 0 C, M, Y; group 1 the rest.
    unsigned m_uRowMultiple[2];
    unsigned m_uRowDivisor;
    // The steps of m_First and m_Second by level, for the inner loops.
    Halftoning::LevelStep m_aSteps[2][256];
    const Halftoning::LevelStep* StepsOf(unsigned plane) const { return m_aSteps[plane < 3 ? 0 : 1]; }
};

// ---- Plain serpentine (one row and accumulator per plane): InkSetSerpentine.cpp ----

// Odd lines forward, even lines in reverse; `scale` output columns per input
// pixel, or one (CMYK22_100100) from column first x scale on.
template <class Base>
class SerpentineKernel : public InkSetKernel<Base> {
public:
    using Line = Halftone::Line;
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    unsigned BandPlanes() const override { return Base::PLANES; }
    void BeginLine(Line& line) override;
    void ConvertPlane(const Line& line, unsigned plane) override;

protected:
    SerpentineKernel(const InkSet::Plane& first, const InkSet::Plane& second, bool onePerPixel,
                     unsigned colourMultiple, unsigned secondMultiple)
        : InkSetKernel<Base>(first, second, colourMultiple, secondMultiple, 1),
          m_fOnePerPixel(onePerPixel) {}
    bool m_fOnePerPixel;
};

class CMYK22_100100 : public SerpentineKernel<HalftoneCMYK> {
public:
    CMYK22_100100() : SerpentineKernel(InkSet::PLANE_100, InkSet::PLANE_100, true, 3, 1) {}
};
class CMYK22_100050 : public SerpentineKernel<HalftoneCMYK> {
public:
    CMYK22_100050() : SerpentineKernel(InkSet::PLANE_100, InkSet::PLANE_50, false, 1, 1) {}
};
class CMYK22_100075 : public SerpentineKernel<HalftoneCMYK> {
public:
    CMYK22_100075() : SerpentineKernel(InkSet::PLANE_100, InkSet::PLANE_75, false, 1, 1) {}
};
class CMYKcm22_100050 : public SerpentineKernel<HalftoneCMYKcm> {
public:
    CMYKcm22_100050() : SerpentineKernel(InkSet::PLANE_100, InkSet::PLANE_50, false, 3, 3) {}
};
class CMYKcm22_050050 : public SerpentineKernel<HalftoneCMYKcm> {
public:
    CMYKcm22_050050() : SerpentineKernel(InkSet::PLANE_50, InkSet::PLANE_50, false, 3, 3) {}
};

// Colour at twice the resolution of black (InkSetMixed.cpp): each input pixel takes two
// double-rate steps on all four planes (factor 8, 50 % tables); the colour
// steps print colour columns 2 x first x scale + ..., both black steps print
// the one black column of the pixel (and each fired step counts). Colour
// planes hold 2 x width x scale bits; rows 2 x width x scale (+2).
class CMYK22_050100_Mixed : public InkSetKernel<HalftoneCMYK> {
public:
    CMYK22_050100_Mixed() : InkSetKernel(InkSet::PLANE_50, InkSet::PLANE_50, 2, 2, 1) {}
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
};

// ---- Coupled six-ink kernels: InkSetCoupled.cpp ----------------------------------

// C with M and c with m decide together while both levels of the pair are
// below 48: the pair's level sum picks threshold and shares, and at most one
// of the two gets the dot (the one with the larger accumulator; M or m on a
// tie). A pair plane at level 0 halves its accumulator.
class CoupledKernel : public InkSetKernel<HalftoneCMYKcm> {
public:
    // A pair decides together while both its levels are below COUPLING_LIMIT;
    // its level sum (below 2 x COUPLING_LIMIT) indexes the group's tables.
    enum { COUPLING_LIMIT = 48 };
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;

protected:
    CoupledKernel(const InkSet::Plane& first, const InkSet::Plane& second, bool twoPasses, bool printsK)
        : InkSetKernel(first, second, 3, 3, 1), m_fTwoPasses(twoPasses), m_fPrintsK(printsK) {}
    bool m_fTwoPasses;  // forward then reverse on every line
    bool m_fPrintsK;    // false: five output planes, K ignored
};

class CMYKcm22_100050Coupled : public CoupledKernel {
public:
    CMYKcm22_100050Coupled() : CoupledKernel(InkSet::PLANE_100, InkSet::PLANE_50, false, true) {}
};
class CMYKcm22_025012Coupled : public CoupledKernel {
public:
    CMYKcm22_025012Coupled() : CoupledKernel(InkSet::PLANE_25, InkSet::PLANE_12_5, false, false) {}
};
class CMYKcm22_050025 : public CoupledKernel {
public:
    CMYKcm22_050025() : CoupledKernel(InkSet::PLANE_25, InkSet::PLANE_12_5, true, true) {}
};

// ---- Phase cells: InkSetPhaseCell.cpp (the mixed-resolution cell: InkSetMixed.cpp) ----

// A cell of `columns` x `rows` output positions; phase k = row + rows x u for
// cell column u. Line t = line mod (2 x rows) runs forward when t < rows, in
// reverse otherwise, on cell row t mod rows. Sub-column j of a pixel is cell
// column j mod columns; each cell column keeps its own error-row position,
// one entry per use. Every plane maps the input level through the level
// table column of the phase.
struct InkSetCell {
    unsigned columns;
    unsigned rows;
    bool scaleOne;            // prints at scale 1, whatever the set-up's scale
    uint8_t alternateMask;    // planes that print pixel i at column 2i (forward) or 2i + 1
    uint8_t silentMask;       // planes that are not run at all
};

template <class Base>
class PhaseCellInkKernel : public InkSetKernel<Base> {
public:
    enum { N = Base::PHASES };
    using Line = Halftone::Line;
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    unsigned BandPlanes() const override { return Base::PLANES; }
    void BeginLine(Line& line) override;
    void ConvertPlane(const Line& line, unsigned plane) override;
    // With the lanes of InkSetPairs.h: one task per two planes; each pair of
    // lines that can (see RunLanes) runs its two planes in one walk.
    unsigned BandTasks() const override;
    void ConvertBandTask(const Line* lines, unsigned count, unsigned task) override;
    void SetLevelTable(const unsigned char* table);  // 256 x N bytes

    unsigned char m_abLevelTable[256][N] = {};
    const InkSetCell& Cell() const { return m_Cell; }

protected:
    // Fills the level table of N phases.
    PhaseCellInkKernel(const InkSetCell& cell, const InkSet::Plane& first, const InkSet::Plane& second,
                       unsigned rowDivisor);

    // Planes p and q (q = p: p alone) of lines a and b in lanes: pixel i
    // prints columns 2i and 2i + 1 on phases r and r + 2 of its line's cell
    // row r, from error-row entry i + 1, and a line's noise index moves on by
    // NoiseStep() a pixel. a is an even line, b the next one, with the same
    // run; each plane has the same levels on both (LanesFor).
    void RunLanes(const Line& a, const Line& b, unsigned p, unsigned q);
    // True when lines a and b can share lanes, and plane p of them.
    bool PairFor(const Line& a, const Line& b) const;
    bool LanesFor(const Line& a, const Line& b, unsigned p) const;
    // Planes whose lines take the cell's positions (2 x 2 cell, scale 2).
    virtual bool PlaneHasLanes(unsigned p) const;
    // The scale the cell prints at: 1 for a cell that prints at scale 1
    // (InkSetCell::scaleOne), else the set-up's m_b4Scale, which no line
    // writes (planes of earlier lines may be reading it).
    unsigned long Scale() const { return m_Cell.scaleOne ? 1ul : this->m_b4Scale; }
    virtual unsigned NoiseStep() const { return 2; }
    // The records of a plane that takes lanes only beside another plane
    // (InkSetPairs::Walk::black); null for the others.
    virtual const InkSetPairs::Record* BlackRecords(unsigned /*p*/) const { return nullptr; }
    // The lanes' records from the steps and the level table (four phases).
    void BuildPairRecords();

    InkSetCell m_Cell;
    // [group][forward, reverse][level]; empty when the lanes cannot run or
    // are switched off (FastPaths::LANES): the planes then run line by line.
    std::vector<InkSetPairs::Record> m_aPairRecords;
    // The lanes step over quiet pixels (FastPaths::QUIET).
    bool m_fQuietRuns = true;

public:
    // Pixels the lanes have stepped over as quiet (Halftone::QuietPixels).
    uint64_t QuietPixels() const override { return m_aQuietPixels[0] + m_aQuietPixels[1] + m_aQuietPixels[2]; }

private:
    uint64_t m_aQuietPixels[3] = {};  // per band task
};

// Four inks (cell rows 2; phases r, r + 2, ...).
class CMYK22_100050_Azvane_4 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_4> {
public:
    CMYK22_100050_Azvane_4()
        : PhaseCellInkKernel({2, 2, false, 0, 0}, InkSet::PLANE_100, InkSet::PLANE_50, 2) {}
};
class CMYK22_100075_Mixed_Azvane_4 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_4> {
public:
    CMYK22_100075_Mixed_Azvane_4()
        : PhaseCellInkKernel({2, 2, false, 0, 0}, InkSet::PLANE_100, InkSet::PLANE_75, 2) {}
};
class CMYK22_050025_Azvane_8 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_8> {
public:
    CMYK22_050025_Azvane_8()
        : PhaseCellInkKernel({4, 2, false, 0, 0}, InkSet::PLANE_50, InkSet::PLANE_25, 4) {}
};
class CMYK22_100100_Mixed_Azvane_2 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_2> {
public:
    CMYK22_100100_Mixed_Azvane_2()
        : PhaseCellInkKernel({1, 2, true, 0, 0}, InkSet::PLANE_100, InkSet::PLANE_100, 1) {}
};
// Colour planes of twice the black resolution, printed on every other column.
class CMYK22_050100_Mixed_Azvane_2 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_2> {
public:
    CMYK22_050100_Mixed_Azvane_2()
        : PhaseCellInkKernel({1, 2, true, 0x07, 0}, InkSet::PLANE_100, InkSet::PLANE_100, 1) {}
};
// Colour at twice the black resolution on a 2 x 2 cell (two colour steps per
// pixel, phases r and r + 2, factor 8), black once per pixel on phase r with
// its level unmapped (factor 16); three noise steps per pixel.
class CMYK22_050100_Mixed_Azvane_4 : public PhaseCellInkKernel<HalftoneCMYK_Azvane_4> {
public:
    CMYK22_050100_Mixed_Azvane_4();
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    unsigned BandPlanes() const override { return 4; }
    void BeginLine(Line& line) override;
    void ConvertPlane(const Line& line, unsigned plane) override;

protected:
    // The colour planes' two steps a pixel take lanes, and black's one step
    // beside yellow's (its third noise step).
    bool PlaneHasLanes(unsigned p) const override { return p < 4; }
    unsigned NoiseStep() const override { return 3; }
    const InkSetPairs::Record* BlackRecords(unsigned p) const override {
        return p == 3 && !m_aBlackRecords.empty() ? m_aBlackRecords.data() : nullptr;
    }

private:
    std::vector<InkSetPairs::Record> m_aBlackRecords;
};

// Six inks.
class CMYKcm22_050025_Azvane_8_4x2 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8> {
public:
    CMYKcm22_050025_Azvane_8_4x2()
        : PhaseCellInkKernel({4, 2, false, 0, 0}, InkSet::PLANE_50, InkSet::PLANE_25, 4) {}
};
class CMYKcm22_050025_Azvane_8_2x4 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8> {
public:
    CMYKcm22_050025_Azvane_8_2x4()
        : PhaseCellInkKernel({2, 4, false, 0, 0}, InkSet::PLANE_50, InkSet::PLANE_25, 2) {}
};
// The five-ink set: the 2 x 4 six-ink kernel whose K plane prints nothing.
class CMYcm22_050025_Azvane_8_2x4 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8> {
public:
    CMYcm22_050025_Azvane_8_2x4()
        : PhaseCellInkKernel({2, 4, false, 0, 1u << 3}, InkSet::PLANE_50, InkSet::PLANE_25, 2) {}
};
class CMYKcm22_100050_Azvane_4 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_4> {
public:
    CMYKcm22_100050_Azvane_4()
        : PhaseCellInkKernel({2, 2, false, 0, 0}, InkSet::PLANE_100, InkSet::PLANE_50, 2) {}
};
class CMYKcm22_050050_Azvane_4 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_4> {
public:
    CMYKcm22_050050_Azvane_4()
        : PhaseCellInkKernel({2, 2, false, 0, 0}, InkSet::PLANE_50, InkSet::PLANE_50, 2) {}
};
// One pixel per two output columns: even columns forward, odd ones in reverse.
class CMYKcm22_050050_Azvane_2 : public PhaseCellInkKernel<HalftoneCMYKcm_Azvane_2> {
public:
    CMYKcm22_050050_Azvane_2()
        : PhaseCellInkKernel({1, 2, true, 0x3F, 0}, InkSet::PLANE_100, InkSet::PLANE_100, 2) {}
};

#endif  // VEXA_INKSETKERNELS_H
