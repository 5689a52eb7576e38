// HalftoneKernels.h - the black and three-ink halftone kernels (error
// diffusion) and their phase-cell variants.
//
// Plain kernels scan odd lines forward and even lines in reverse. Phase-cell
// kernels ("Azvane" classes) cut the lattice into a cell of N phases
// (columns x rows); every phase has its own error row and accumulator per
// plane and maps the input level through its column of a level table
// ([256][N]), so that a flat level prints a different pattern on each phase.
//
// Input: plane p of the contone line at src + p x width. Output: plane p at
// dst + p x m_b4PlaneStride, output position q at bit 0x80 >> (q mod 8) of
// byte q / 8. Convert clears bytes-per-line bytes of dst first.
//
// Safety: Convert clamps the pixel run to the width and converts nothing when
// its error rows are missing or the scale does not suit its cell; it never
// touches an entry outside its rows nor a byte outside its output planes.
#ifndef VEXA_HALFTONEKERNELS_H
#define VEXA_HALFTONEKERNELS_H

#include <stdint.h>

#include "Halftone.h"
#include "HalftoneStep.h"
#include "HalftoneTables.h"

// ---- Black: src/KernelsSerpentine.cpp ------------------------------------------------

class K2_Kernel : public HalftoneK {
public:
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    // Rows of width x scale entries.
    int Initialize() override;

    uint32_t m_b4PlaneStride = 0;

protected:
    K2_Kernel(int32_t gain, Halftoning::DiffusionTables tables);
    int32_t m_sb4Gain;
    Halftoning::DiffusionTables m_Tables;
    Halftoning::LevelStep m_aSteps[256];  // m_Tables and the gain by level
};

class K2_100 : public K2_Kernel {
public:
    K2_100() : K2_Kernel(16, {Startup100_1x1, Random100, Share100}) {}
};
class K2_050 : public K2_Kernel {
public:
    K2_050() : K2_Kernel(8, {Startup50_1x1, Random50, Share50}) {}
};
class K2_025 : public K2_Kernel {
public:
    K2_025() : K2_Kernel(4, {Startup25_1x1, Random25, Share25}) {}
};

// ---- Three inks: src/KernelsSerpentine.cpp -----------------------------------------

// Plain three-ink kernel: three independent planes sharing the noise index.
// Coupled kernels (coupled = true) let cyan and magenta share one dot decision
// while both levels are below 48, and halve (not 31/32) a cyan or magenta
// accumulator whose level is 0.
class CMY2_Kernel : public HalftoneCMY {
public:
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    // Three rows of width x scale entries each.
    int Initialize() override;

    uint32_t m_b4PlaneStride = 0;

    // Cyan and magenta decide together while both levels (src planes 0 and 1)
    // are below COUPLING_LIMIT.
    enum { COUPLING_LIMIT = 48 };

protected:
    CMY2_Kernel(int32_t gain, Halftoning::DiffusionTables cm, Halftoning::DiffusionTables y, bool coupled);
    const Halftoning::LevelStep* StepsOf(unsigned plane) const { return m_aSteps[plane < 2 ? 0 : 1]; }
    int32_t m_sb4Gain;
    Halftoning::DiffusionTables m_TablesCM;  // planes 0 and 1 (and the coupled test)
    Halftoning::DiffusionTables m_TablesY;   // plane 2
    bool m_fCoupled;
    // m_TablesCM and m_TablesY with the gain, by level (and level sum).
    Halftoning::LevelStep m_aSteps[2][256];
};

class CMY2_100 : public CMY2_Kernel {
public:
    CMY2_100() : CMY2_Kernel(16, {Startup100_1x1, Random100, Share100}, {Startup100_1x1, Random100, Share100}, false) {}
};
class CMY2_050 : public CMY2_Kernel {
public:
    CMY2_050() : CMY2_Kernel(8, {Startup50_1x1, Random50, Share50}, {Startup50_1x1, Random50, Share50}, false) {}
};
class CMY2_100Coupled : public CMY2_Kernel {
public:
    CMY2_100Coupled() : CMY2_Kernel(16, {Startup100_1x1, Random100, Share100}, {Startup100_1x1, Random100, Share100}, true) {}
};
class CMY2_25Coupled : public CMY2_Kernel {
public:
    CMY2_25Coupled() : CMY2_Kernel(4, {Startup25_1x1, Random25, Share25}, {Startup25_1x1, Random25, Share25}, true) {}
};
// Planes 0 and 1 on the 2x1 start-up table with noise from row 0 only; no page
// selects it. It uses the 25 % share map on every plane.
class CMY2_025 : public CMY2_Kernel {
public:
    CMY2_025() : CMY2_Kernel(4, {Startup25_2x1, nullptr, Share25}, {Startup25_1x1, Random25, Share25}, false) {}
};

// ---- Phase cells: src/KernelsPhaseCell.cpp -----------------------------------------

// Geometry of a phase cell and how a kernel walks it.
struct PhaseCell {
    enum ColumnSource : uint8_t {
        COLUMN_NONE,         // one column phase
        COLUMN_PIXEL,        // input pixel x mod columns, one output bit per pixel
        COLUMN_POSITION,     // output position mod columns
        COLUMN_SUBPOSITION   // sub-position j mod columns
    };
    enum Output : uint8_t {
        OUT_SCALE,           // scale bits per input pixel
        OUT_ONE,             // one bit per pixel (from bit first x scale)
        OUT_ONE_SCALE1,      // scale set to 1, one bit per pixel
        OUT_ALTERNATE        // scale set to 1, one bit per pixel on every other column
    };
    unsigned columns;
    unsigned rows;
    ColumnSource columnSource;
    Output output;
    unsigned rowDivisor;     // error-row entries requested = width x scale / rowDivisor
};

// The phase-cell machinery for a base with PLANES planes and N phases. The
// level table (N bytes per level) is set by the module (SetLevelTable).
template <class Base>
class PhaseCellKernel : public Base {
public:
    enum { N = Base::PHASES, PLANES = Base::PLANES };

    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override;
    int Initialize() override;
    void SetLevelTable(const unsigned char* table);  // 256 x N bytes

    uint32_t m_b4PlaneStride = 0;
    unsigned char m_abLevelTable[256][N] = {};

protected:
    PhaseCellKernel(const PhaseCell& cell, int32_t gain, Halftoning::DiffusionTables tables)
        : m_Cell(cell), m_sb4Gain(gain), m_Tables(tables) {}
    // The share rule of a phase level (the share map unless overridden).
    virtual unsigned ShareRuleOf(unsigned level) const { return m_Tables.share[level]; }
    // One plane of a line whose W cell columns come from the sub-position
    // (Convert checked that the run stays inside the rows); acc holds the
    // plane's accumulators by cell column.
    template <unsigned W>
    void SubPositionWalk(unsigned p, const unsigned char* src, unsigned char* dst, bool forward,
                         unsigned long first, unsigned long last, unsigned r, long start, uint32_t noise,
                         int16_t* acc);

    PhaseCell m_Cell;
    int32_t m_sb4Gain;
    Halftoning::DiffusionTables m_Tables;
    // m_Tables, the gain and ShareRuleOf by level; built at the first line.
    Halftoning::LevelStep m_aSteps[256];
    bool m_fStepsBuilt = false;
};

class K2_100_Azvane_2 : public PhaseCellKernel<HalftoneK_Azvane_2> {
public:
    K2_100_Azvane_2();
};
class K2_050_Azvane_4 : public PhaseCellKernel<HalftoneK_Azvane_4> {
public:
    K2_050_Azvane_4();

protected:
    unsigned ShareRuleOf(unsigned level) const override;
};
class CMY2_100_Azvane_4 : public PhaseCellKernel<HalftoneCMY_Azvane_4> {
public:
    CMY2_100_Azvane_4();
};
class CMY2_50_Azvane_4 : public PhaseCellKernel<HalftoneCMY_Azvane_4> {
public:
    CMY2_50_Azvane_4();
};
class CMY2_25_Azvane_4 : public PhaseCellKernel<HalftoneCMY_Azvane_4> {
public:
    CMY2_25_Azvane_4();
};
class CMY2_50_Azvane_8 : public PhaseCellKernel<HalftoneCMY_Azvane_8> {
public:
    CMY2_50_Azvane_8();
    // Sets the line geometry and fills the level table and the dither table.
    CMY2_50_Azvane_8(unsigned long scale, unsigned long bytesPerLine, unsigned long width,
                     unsigned long bytesPerPlane);
    ~CMY2_50_Azvane_8() override;

    enum { DITHER_ROWS = 8, DITHER_COLUMNS = 312 };
    // 256 levels x 8 rows x 312 columns, level L holding L >> 1; null when it
    // could not be allocated.
    unsigned char* m_pbDitherTable = nullptr;
};
class CMY2_25_Azvane_16 : public PhaseCellKernel<HalftoneCMY_Azvane_16> {
public:
    CMY2_25_Azvane_16();
};
class CMY2_100_Azvane_2 : public PhaseCellKernel<HalftoneCMY_Azvane_2> {
public:
    CMY2_100_Azvane_2();
};
class CMY2_50_Azvane_2 : public PhaseCellKernel<HalftoneCMY_Azvane_2> {
public:
    CMY2_50_Azvane_2();
};

// ---- Level tables --------------------------------------------------------------------

// The rule of every phase-cell level table: row L holds N x L units; below the
// cap T they are poured into the phases group after group of the fill order
// (the phases of a group rising together by equal shares, each up to T); from
// T on every entry is L. `groups` lists the fill order, a group ending at a
// 0xFF marker; `table` receives 256 x phases bytes.
void BuildLevelTable(unsigned phases, unsigned cap, const uint8_t* groups, unsigned groupBytes,
                     unsigned char* table);

#endif  // VEXA_HALFTONEKERNELS_H
