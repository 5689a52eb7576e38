// Halftone.h - the root of every halftone kernel and the sixteen per-ink-set
// bases that own the kernels' error rows and accumulators.
//
// The halftone module builds one kernel per page: construction (everything
// zero), then the module sets bytes per line, scale, width and the algorithm
// id (and the kernel's own output strides and level table), calls
// Initialize() once (the kernel has its base allocate the error rows), calls
// Convert() for every contone line, optionally WriteDotCounts(), and deletes
// the kernel through a Halftone pointer, which releases the rows.
//
// An error row is an array of signed 16-bit entries, zero-filled when
// allocated. Rows are kept in m_apsb2ErrorRow[plane][phase]; the accumulators
// in m_asb2Accumulator[plane][phase]. The four- and six-ink bases size the
// rows of their first group of planes (C, M, Y) and of the second (K, or
// K, c, m) apart. Each base also keeps the entry count of its rows
// (m_ab4RowEntries[group]) so that a kernel can keep every access inside them.
#ifndef VEXA_HALFTONE_H
#define VEXA_HALFTONE_H

#include <stdint.h>

#include "WorkerPool.h"

class Halftone {
public:
    enum { DOT_C = 0, DOT_M = 1, DOT_Y = 2, DOT_K = 3, DOT_c = 4, DOT_m = 5 };

    Halftone();
    virtual ~Halftone();
    // Halftones input pixels first to last - 1 of line number `line` from the
    // contone planes at src into the bit planes at dst.
    virtual void Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                         unsigned long first, unsigned long last) = 0;
    // Allocates the error rows; 1.
    virtual int Initialize() = 0;
    // The band form. A kernel whose planes can each be halftoned over a run
    // of lines on their own answers BandPlanes() > 0 (the planes it runs) and
    // splits Convert in two: BeginLine, on the calling thread and in line
    // order, does what the line needs before its planes (clears dst, clamps
    // the run, checks the rows and planes, moves the noise index on) and
    // ConvertPlane halftones one plane of a begun line. The lines of a band
    // can then be halftoned plane by plane, each plane on its own thread
    // walking the lines in order: every plane keeps its own rows,
    // accumulators, dot count and output bytes, and its noise follows from
    // the line number, so the bits and the state are those of Convert line
    // after line. BeginLine reads the kernel's set-up only (and writes dst
    // and m_b4NoiseIndex), so it may run while planes of earlier lines do:
    // no line writes the set-up (m_b4Scale, m_b4Width, strides, tables); a
    // kernel that prints at another scale than m_b4Scale keeps that in its
    // own constants.
    struct Line {
        unsigned char* src;
        unsigned char* dst;
        unsigned long line, first, last;
        bool ready;  // set by BeginLine: the planes have something to do
    };
    virtual unsigned BandPlanes() const { return 0; }
    virtual void BeginLine(Line& line) { line.ready = false; }
    virtual void ConvertPlane(const Line& /*line*/, unsigned /*plane*/) {}
    // Plane `plane` of lines[0 .. count - 1], in order.
    void ConvertBand(const Line* lines, unsigned count, unsigned plane) {
        for (unsigned i = 0; i < count; ++i)
            if (lines[i].ready) ConvertPlane(lines[i], plane);
    }
    // The tasks a band is run as: by default one a plane (ConvertBand). A
    // kernel that halftones several planes in one walk answers fewer tasks
    // and runs each task's planes over the band's lines, every plane in line
    // order, with the bits and state of ConvertBand plane by plane.
    virtual unsigned BandTasks() const { return BandPlanes(); }
    // Pixels the kernel has stepped over as quiet (FastPaths::QUIET: they
    // could change nothing); 0 for a kernel without that fast path, or with
    // it switched off. Read once no band task runs.
    virtual uint64_t QuietPixels() const { return 0; }
    virtual void ConvertBandTask(const Line* lines, unsigned count, unsigned task) {
        ConvertBand(lines, count, task);
    }
    // Writes the dot counts and the algorithm id to "c:\dotcounts.txt" (a
    // relative name here), replacing it; nothing when it cannot be opened.
    virtual void WriteDotCounts();

    uint32_t m_b4BytesPerLine;
    uint32_t m_b4Scale;          // output positions an input pixel; set up once, never written by a line
    uint32_t m_b4Width;          // input pixels
    uint32_t m_b4NoiseIndex;     // position in a rand_nos row, 0..1023
    int32_t m_asb4DotCount[6];   // C, M, Y, K, c, m
    int32_t m_sb4AlgorithmId;
    // The pool on which Convert may halftone the planes of a line side by
    // side (null: all on the calling thread). Set by the module; not owned.
    WorkerPool* m_pWorkerPool = nullptr;

protected:
    Halftone(const Halftone&) = delete;
    Halftone& operator=(const Halftone&) = delete;

    // Allocates rows[plane * phases + phase] phase by phase, plane by plane,
    // zero-filled; planes below splitPlane get entriesFirst entries, the others
    // entriesSecond. On the first failure releases every row and nulls every
    // pointer; 0. 1 when all were allocated.
    static int AllocateRows(int16_t** rows, unsigned planes, unsigned phases, unsigned splitPlane,
                            unsigned long entriesFirst, unsigned long entriesSecond);
    static void ReleaseRows(int16_t** rows, unsigned count);
    // Clears the output line (bytes per line bytes) and clamps a pixel run to
    // the line's width; false when the run is empty.
    void ClearLine(unsigned char* dst) const;
    void ClampRun(unsigned long& first, unsigned long& last) const;
    // Output bits each of `planes` planes, `stride` bytes apart, can take
    // within bytes per line (0 when they do not fit at all).
    unsigned long PlaneBitCapacity(unsigned planes, uint32_t stride) const;

    // Runs job(p) for p = 0 .. count - 1, on the worker pool when there is
    // one. The jobs of one line touch disjoint state (each plane its own
    // rows, accumulators, dot count and output bytes), so neither their order
    // nor the thread that runs them changes the result.
    template <class Job>
    void ForEachPlane(unsigned count, Job&& job) {
        if (m_pWorkerPool != nullptr && count > 1)
            m_pWorkerPool->Run(count, job);
        else
            for (unsigned p = 0; p < count; ++p) job(p);
    }
};

// Declares one per-ink-set base. PLANES planes, PHASES rows per plane.
#define VEXA_HALFTONE_BASE_MEMBERS(Name, Planes, Phases)        \
public:                                                         \
    enum { PLANES = Planes, PHASES = Phases };                  \
    Name();                                                     \
    ~Name() override;                                           \
    int16_t* m_apsb2ErrorRow[PLANES][PHASES];                   \
    int16_t m_asb2Accumulator[PLANES][PHASES];                  \
    uint32_t m_ab4RowEntries[2];

// Black and three-ink bases: every row gets w + 2 entries.
class HalftoneK : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneK, 1, 1)
    int AllocateErrorBuffers(unsigned long w);
};
class HalftoneK_Azvane_2 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneK_Azvane_2, 1, 4)
    int AllocateErrorBuffers(unsigned long w);
};
// Rows of ((w - 1) >> 2) + 3 entries; m_b4RowLength keeps that count.
class HalftoneK_Azvane_4 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneK_Azvane_4, 1, 8)
    int AllocateErrorBuffers(unsigned long w);
    uint32_t m_b4RowLength = 0;
};
class HalftoneCMY : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMY, 3, 1)
    int AllocateErrorBuffers(unsigned long w);
};
class HalftoneCMY_Azvane_2 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMY_Azvane_2, 3, 2)
    int AllocateErrorBuffers(unsigned long w);
};
class HalftoneCMY_Azvane_4 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMY_Azvane_4, 3, 4)
    int AllocateErrorBuffers(unsigned long w);
};
class HalftoneCMY_Azvane_8 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMY_Azvane_8, 3, 8)
    int AllocateErrorBuffers(unsigned long w);
};
class HalftoneCMY_Azvane_16 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMY_Azvane_16, 3, 16)
    int AllocateErrorBuffers(unsigned long w);
};

// Four-ink bases: planes 0-2 (C, M, Y) get w1 + 2 entries, plane 3 (K) w2 + 2.
class HalftoneCMYK : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYK, 4, 1)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYK_Azvane_2 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYK_Azvane_2, 4, 2)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYK_Azvane_4 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYK_Azvane_4, 4, 4)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYK_Azvane_8 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYK_Azvane_8, 4, 8)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};

// Six-ink bases: planes 0-2 (C, M, Y) get w1 + 2 entries, planes 3-5
// (K, c, m) w2 + 2.
class HalftoneCMYKcm : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYKcm, 6, 1)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYKcm_Azvane_2 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYKcm_Azvane_2, 6, 2)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYKcm_Azvane_4 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYKcm_Azvane_4, 6, 4)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};
class HalftoneCMYKcm_Azvane_8 : public Halftone {
    VEXA_HALFTONE_BASE_MEMBERS(HalftoneCMYKcm_Azvane_8, 6, 8)
    int AllocateErrorBuffers(unsigned long w1, unsigned long w2);
};

#undef VEXA_HALFTONE_BASE_MEMBERS

#endif  // VEXA_HALFTONE_H
