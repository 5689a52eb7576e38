// InkSetPhaseCell.cpp - the ink-set phase-cell kernels (PhaseCellInkKernel):
// the walk of one plane of a cell row (PhaseRun), the level tables, and the
// band form, whose 2 x 2 cells run line pairs in the lanes of InkSetPairs.cpp.
//
// A cell of `columns` x `rows` output positions; phase k = row + rows x u for
// cell column u. Each cell column keeps its own error-row cursor: entry
// e + 1 for its e-th use in the line; entry 0 and the last entry are guards.
// A line clears the entries outside its run on both sides before it starts
// and folds the share that left the run at its start back into the run's
// first entry afterwards.
#include "InkSetKernels.h"

#include <string.h>

#include "FastPaths.h"
#include "HalftoneKernels.h"

using namespace InkSet;
using Halftoning::ClearEntries;
using Halftoning::FoldEntry;
using Halftoning::LineNoiseIndex;

namespace {

// Fill orders of the level tables: the phases in the order they fill up to
// the cap, a group of phases that rise together ending at 0xFF.
const uint8_t kOrder2[] = {0, 0xFF, 1, 0xFF};
const uint8_t kOrder4[] = {0, 0xFF, 2, 0xFF, 1, 0xFF, 3, 0xFF};
const uint8_t kOrder8[] = {0, 0xFF, 4, 0xFF, 2, 0xFF, 6, 0xFF, 1, 5, 0xFF, 3, 7, 0xFF};

}  // namespace

// ---- Phase cells -------------------------------------------------------------------------

namespace {

using Halftoning::FastStep;
using Halftoning::LevelStep;

// The walk of one plane of a phase-cell line. Pixel i takes scale positions
// (sub-columns j); sub-column j is cell column u = j mod CC, whose phase
// k = r + rows x u has its own row and accumulator. All cell columns are used
// equally often per pixel, so they share one cursor, which moves one entry
// per round of CC positions. ALTERNATE: one position per pixel, printed at
// column 2i (forward) or 2i + 1.
template <class Base>
struct PhaseRun {
    PhaseCellInkKernel<Base>* k;
    const unsigned char* src;
    unsigned long width, scale, first, last, r, rows;
    unsigned long start;  // the cursor's first entry
    uint32_t noise;       // the line's first noise index

    template <unsigned CC, bool ALTERNATE>
    void Plane(unsigned p, unsigned char* out, const LevelStep* steps, bool forward) const {
        if (forward)
            Walk<CC, ALTERNATE, true>(p, out, steps);
        else
            Walk<CC, ALTERNATE, false>(p, out, steps);
    }

    template <unsigned CC, bool ALTERNATE, bool FORWARD>
    void Walk(unsigned p, unsigned char* out, const LevelStep* steps) const {
        // Locals only: a store through a byte pointer would otherwise make
        // the compiler reload every member after it.
        const unsigned char* const levels = src + p * width;
        const unsigned long scale = this->scale, rounds = scale / CC;
        const unsigned long first = this->first, last = this->last;
        const auto* const table = k->m_abLevelTable;
        int16_t* row[CC];
        unsigned phase[CC];
        int32_t a[CC], pending[CC];
        long e = static_cast<long>(start);
        for (unsigned u = 0; u < CC; ++u) {
            phase[u] = static_cast<unsigned>(r + rows * u);
            row[u] = k->m_apsb2ErrorRow[p][phase[u]];
            a[u] = k->m_asb2Accumulator[p][phase[u]];
            pending[u] = row[u][FORWARD ? e - 1 : e + 1];
        }
        uint32_t n = noise;
        int32_t dots = 0;
        Halftoning::DotBits<FORWARD> bits(out);
        auto pixel = [&](unsigned long i) VEXA_FORCE_INLINE_LAMBDA {
            const unsigned char* mapped = table[levels[i]];
            const LevelStep* st[CC];
            for (unsigned u = 0; u < CC; ++u) st[u] = &steps[mapped[phase[u]]];
            for (unsigned long t = 0; t < rounds; ++t) {
                for (unsigned v = 0; v < CC; ++v) {
                    const unsigned u = FORWARD ? v : CC - 1 - v;
                    // scale = rounds x CC: written so, x mod CC = u is known, and
                    // the test for a completed byte drops out for all but one u.
                    const unsigned long x = ALTERNATE ? 2 * i + (FORWARD ? 0 : 1)
                                            : (i * rounds + (FORWARD ? t : rounds - 1 - t)) * CC + u;
                    int32_t behind;
                    const int32_t dot = FastStep(a[u], row[u][e], *st[u], n, pending[u], behind);
                    row[u][FORWARD ? e - 1 : e + 1] = static_cast<int16_t>(behind);
                    bits.Put(x, dot);
                    if (ALTERNATE) bits.Put(FORWARD ? x + 1 : x - 1, 0);
                    n = (n + 1) & 1023u;
                }
                e += FORWARD ? 1 : -1;
            }
        };
        if (FORWARD)
            for (unsigned long i = first; i < last; ++i) pixel(i);
        else
            for (unsigned long i = last; i-- > first;) pixel(i);
        if (first < last) {
            // The last position put: the last of the run forward, the first in reverse.
            const unsigned long span = ALTERNATE ? 2 : scale;
            bits.Finish(FORWARD ? last * span - 1 : first * span);
            dots = bits.Dots();
        }
        for (unsigned u = 0; u < CC; ++u) {
            row[u][FORWARD ? e - 1 : e + 1] = static_cast<int16_t>(pending[u]);
            k->m_asb2Accumulator[p][phase[u]] = static_cast<int16_t>(a[u]);
        }
        k->m_asb4DotCount[p] += dots;
    }
};

}  // namespace


template <class Base>
PhaseCellInkKernel<Base>::PhaseCellInkKernel(const InkSetCell& cell, const Plane& first, const Plane& second,
                                             unsigned rowDivisor)
    : InkSetKernel<Base>(first, second, 1, 1, rowDivisor), m_Cell(cell) {
    static_assert(N == 2 || N == 4 || N == 8, "level tables of 2, 4 or 8 phases");
    if (N == 2)
        BuildLevelTable(N, 24, kOrder2, sizeof kOrder2, &m_abLevelTable[0][0]);
    else if (N == 4)
        BuildLevelTable(N, 16, kOrder4, sizeof kOrder4, &m_abLevelTable[0][0]);
    else
        BuildLevelTable(N, 32, kOrder8, sizeof kOrder8, &m_abLevelTable[0][0]);
    BuildPairRecords();
}

template <class Base>
void PhaseCellInkKernel<Base>::SetLevelTable(const unsigned char* table) {
    if (table == nullptr) return;
    memcpy(m_abLevelTable, table, sizeof m_abLevelTable);
    BuildPairRecords();
}

template <class Base>
void PhaseCellInkKernel<Base>::BuildPairRecords() {
    m_aPairRecords.clear();
    if constexpr (N == 4) {
        // The switch is asked here, when the kernel is built for a page.
        m_fQuietRuns = FastPaths::On(FastPaths::QUIET);
        if (!FastPaths::On(FastPaths::LANES) || !InkSetPairs::Available() ||
            !InkSetPairs::StepsFit(this->m_aSteps[0]) ||
            !InkSetPairs::StepsFit(this->m_aSteps[1]))
            return;
        m_aPairRecords.resize(4 * 256);
        for (unsigned g = 0; g < 2; ++g)
            for (unsigned d = 0; d < 2; ++d)
                InkSetPairs::BuildRecords(&m_aPairRecords[(2 * g + d) * 256], this->m_aSteps[g], m_abLevelTable,
                                          d == 0);
    }
}

template <class Base>
bool PhaseCellInkKernel<Base>::PlaneHasLanes(unsigned p) const {
    return m_Cell.columns == 2 && m_Cell.rows == 2 && Scale() == 2 &&
           ((m_Cell.silentMask | m_Cell.alternateMask) & (1u << p)) == 0;
}

template <class Base>
bool PhaseCellInkKernel<Base>::PairFor(const Line& a, const Line& b) const {
    return a.ready && b.ready && (a.line & 1) == 0 && b.line == a.line + 1 && a.first == b.first &&
           a.last == b.last && a.first < a.last;
}

template <class Base>
bool PhaseCellInkKernel<Base>::LanesFor(const Line& a, const Line& b, unsigned p) const {
    if (!PlaneHasLanes(p)) return false;
    const unsigned long width = this->m_b4Width;
    const unsigned char* const la = a.src + p * width + a.first;
    return a.src == b.src || memcmp(la, b.src + p * width + a.first, a.last - a.first) == 0;
}

template <class Base>
unsigned PhaseCellInkKernel<Base>::BandTasks() const {
    const unsigned planes = this->BandPlanes();
    return m_aPairRecords.empty() ? planes : (planes + 1) / 2;
}

template <class Base>
void PhaseCellInkKernel<Base>::ConvertBandTask(const Line* lines, unsigned count, unsigned task) {
    if (m_aPairRecords.empty()) {
        this->ConvertBand(lines, count, task);
        return;
    }
    const unsigned planes = this->BandPlanes();
    const unsigned p = 2 * task, q = p + 1 < planes ? p + 1 : p;
    for (unsigned i = 0; i < count; ++i) {
        const Line& a = lines[i];
        if (!a.ready) continue;
        if (i + 1 < count && PairFor(a, lines[i + 1])) {
            const Line& b = lines[i + 1];
            const bool inP = LanesFor(a, b, p);
            // A plane that takes lanes only beside another one needs it there.
            const bool inQ = q != p && (inP || BlackRecords(q) == nullptr) && LanesFor(a, b, q);
            if (inP || inQ) {
                // The planes that can, in lanes together; the other line by line.
                const unsigned one = inP ? p : q;
                RunLanes(a, b, one, inP && inQ ? q : one);
                if (!inP) {
                    ConvertPlane(a, p);
                    ConvertPlane(b, p);
                }
                if (q != p && !inQ) {
                    ConvertPlane(a, q);
                    ConvertPlane(b, q);
                }
                ++i;
                continue;
            }
        }
        ConvertPlane(a, p);
        if (q != p) ConvertPlane(a, q);
    }
}

template <class Base>
void PhaseCellInkKernel<Base>::RunLanes(const Line& a, const Line& b, unsigned p, unsigned q) {
    if constexpr (N == 4) {
        const unsigned long width = this->m_b4Width, first = a.first, last = a.last;
        const bool forward = (a.line & 3) == 0;  // cell rows 0 and 1 of lines 4k, 4k + 1 run forward
        InkSetPairs::Walk w = {};
        w.planes = q == p ? 1 : 2;
        const InkSetPairs::Record* const black = w.planes == 2 ? BlackRecords(q) : nullptr;
        w.black = black != nullptr;
        w.blackNoise = 2;
        w.first = first;
        w.last = last;
        w.start = static_cast<long>(forward ? first + 1 : last);
        w.noiseA = LineNoiseIndex(a.line);
        w.noiseB = LineNoiseIndex(b.line);
        w.noiseStep = NoiseStep();
        w.forward = forward;
        w.quiet = m_fQuietRuns;
        for (unsigned j = 0; j < w.planes; ++j) {
            const unsigned plane = j == 0 ? p : q;
            const bool isBlack = j == 1 && w.black;
            const unsigned count = isBlack ? 2 : 4;
            InkSetPairs::PlaneLanes& lanes = w.plane[j];
            for (unsigned k = 0; k < count; ++k) {
                const unsigned phase = isBlack ? k : InkSetPairs::kLanePhase[k];
                int16_t* row = this->m_apsb2ErrorRow[plane][phase];
                ClearEntries(row, 0, first + 1);
                ClearEntries(row, last + 1, width - last + 1);
                lanes.rows[k] = row;
                lanes.acc[k] = this->m_asb2Accumulator[plane][phase];
                lanes.pending[k] = row[forward ? w.start - 1 : w.start + 1];
            }
            lanes.levels = a.src + plane * width;
            const unsigned long offset = this->PlaneOffset(plane);
            lanes.outA = a.dst + offset;
            lanes.outB = b.dst + offset;
            lanes.records = isBlack ? black : &m_aPairRecords[(2 * (plane < 3 ? 0 : 1) + (forward ? 0 : 1)) * 256];
        }
        InkSetPairs::Run(w);
        m_aQuietPixels[p / 2] += w.stepped;  // the task's own entry (a task runs planes 2t and 2t + 1)
        for (unsigned j = 0; j < w.planes; ++j) {
            const unsigned plane = j == 0 ? p : q;
            const bool isBlack = j == 1 && w.black;
            const InkSetPairs::PlaneLanes& lanes = w.plane[j];
            for (unsigned k = 0; k < (isBlack ? 2u : 4u); ++k) {
                const unsigned phase = isBlack ? k : InkSetPairs::kLanePhase[k];
                this->m_asb2Accumulator[plane][phase] = static_cast<int16_t>(lanes.acc[k]);
                if (forward)
                    FoldEntry(lanes.rows[k], first, first + 1);
                else
                    FoldEntry(lanes.rows[k], last + 1, last);
            }
            this->m_asb4DotCount[plane] += lanes.dots[0] + lanes.dots[1];
        }
    } else {
        (void)a, (void)b, (void)p, (void)q;
    }
}

template <class Base>
void PhaseCellInkKernel<Base>::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                       unsigned long first, unsigned long last) {
    Line l = {src, dst, line, first, last, false};
    BeginLine(l);
    if (l.ready) this->ForEachPlane(Base::PLANES, [&](unsigned p) { ConvertPlane(l, p); });
}

template <class Base>
void PhaseCellInkKernel<Base>::BeginLine(Line& l) {
    enum { P = Base::PLANES };
    l.ready = false;
    this->ClearLine(l.dst);
    const unsigned long scale = Scale(), width = this->m_b4Width;
    const unsigned long cc = m_Cell.columns;
    if (l.src == nullptr || l.dst == nullptr || scale == 0 || scale % cc != 0) return;
    if (!this->RowsHold(width * scale / cc)) return;  // cell columns of a row
    for (unsigned p = 0; p < P; ++p) {
        const bool run = (m_Cell.silentMask & (1u << p)) == 0;
        const bool alternate = (m_Cell.alternateMask & (1u << p)) != 0;
        if (run && !this->PlaneHolds(p, alternate ? 2 * width : width * scale)) return;
    }
    this->ClampRun(l.first, l.last);
    l.ready = true;
    this->m_b4NoiseIndex = (LineNoiseIndex(l.line) + (l.last - l.first) * scale) & 1023u;
}

template <class Base>
void PhaseCellInkKernel<Base>::ConvertPlane(const Line& l, unsigned p) {
    if ((m_Cell.silentMask & (1u << p)) != 0) return;
    const bool alternate = (m_Cell.alternateMask & (1u << p)) != 0;
    const unsigned long scale = Scale(), width = this->m_b4Width;
    const unsigned long cc = m_Cell.columns, cr = m_Cell.rows;
    const unsigned long first = l.first, last = l.last;
    const unsigned long t = l.line % (2 * cr);
    const bool forward = t < cr;
    const unsigned long r = t % cr;
    const unsigned long lo = first * scale / cc, hi = last * scale / cc;
    for (unsigned long u = 0; u < cc; ++u) {
        int16_t* row = this->m_apsb2ErrorRow[p][r + cr * u];
        ClearEntries(row, 0, lo + 1);
        ClearEntries(row, hi + 1, (width - last) * scale / cc + 1);
    }

    PhaseRun<Base> walk = {this, l.src, width, scale, first, last, r, cr, forward ? lo + 1 : hi,
                           LineNoiseIndex(l.line)};
    unsigned char* const out = l.dst + this->PlaneOffset(p);
    if (alternate)
        walk.template Plane<1, true>(p, out, this->StepsOf(p), forward);
    else if (cc == 1)
        walk.template Plane<1, false>(p, out, this->StepsOf(p), forward);
    else if constexpr (N >= 4) {
        // A cell of cc columns has cc x rows = N phases: wider walks exist
        // only where there are phases for them.
        if (cc == 2)
            walk.template Plane<2, false>(p, out, this->StepsOf(p), forward);
        else if constexpr (N >= 8)
            walk.template Plane<4, false>(p, out, this->StepsOf(p), forward);
    }

    for (unsigned long u = 0; u < cc; ++u) {
        int16_t* row = this->m_apsb2ErrorRow[p][r + cr * u];
        if (forward)
            FoldEntry(row, lo, lo + 1);
        else
            FoldEntry(row, hi + 1, hi);
    }
}

template class PhaseCellInkKernel<HalftoneCMYK_Azvane_2>;
template class PhaseCellInkKernel<HalftoneCMYK_Azvane_4>;
template class PhaseCellInkKernel<HalftoneCMYK_Azvane_8>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_2>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_4>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8>;
