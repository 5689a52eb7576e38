// InkSetKernels.cpp - the four-, five- and six-ink kernels.
//
// Error rows: the entry of output position (or cell column) q is entry
// q + 1; the first and the last entry are guards that take the behind share
// pushed past either end of a run. A scan clears the entries on both sides
// outside its run before it starts (plain kernels: the side it starts from)
// and afterwards folds the share that left the run at its start back into
// the first entry of the run.
#include "InkSetKernels.h"

#include <string.h>

#include <type_traits>

#include "FastPaths.h"
#include "HalftoneKernels.h"

using namespace InkSet;
using Halftoning::LineNoiseIndex;
using Halftoning::Wrap16;

namespace {

inline void ClearEntries(int16_t* row, unsigned long from, unsigned long count) {
    memset(row + from, 0, count * sizeof(int16_t));
}

// Moves the guard entry `from` into entry `to`.
inline void Fold(int16_t* row, unsigned long from, unsigned long to) {
    row[to] = Wrap16(row[to] + row[from]);
    row[from] = 0;
}

// Fill orders of the level tables: the phases in the order they fill up to
// the cap, a group of phases that rise together ending at 0xFF.
const uint8_t kOrder2[] = {0, 0xFF, 1, 0xFF};
const uint8_t kOrder4[] = {0, 0xFF, 2, 0xFF, 1, 0xFF, 3, 0xFF};
const uint8_t kOrder8[] = {0, 0xFF, 4, 0xFF, 2, 0xFF, 6, 0xFF, 1, 5, 0xFF, 3, 7, 0xFF};

}  // namespace

// ---- Common -----------------------------------------------------------------------

template <class Base>
InkSetKernel<Base>::InkSetKernel(const Plane& first, const Plane& second, unsigned colourMultiple,
                                 unsigned secondMultiple, unsigned divisor)
    : m_First(first), m_Second(second), m_uRowMultiple{colourMultiple, secondMultiple},
      m_uRowDivisor(divisor) {
    const InkSet::Plane* groups[2] = {&m_First, &m_Second};
    for (unsigned g = 0; g < 2; ++g) {
        const InkSet::Plane& t = *groups[g];
        Halftoning::BuildLevelSteps(m_aSteps[g], t.gain, t.startup, t.random,
                                    [&](unsigned level) { return t.weights[level] - 1u; });
    }
}

template <class Base>
int InkSetKernel<Base>::Initialize() {
    const unsigned long w = static_cast<unsigned long>(this->m_b4Width) * this->m_b4Scale;
    this->AllocateErrorBuffers(w * m_uRowMultiple[0] / m_uRowDivisor, w * m_uRowMultiple[1] / m_uRowDivisor);
    return 1;
}

template <class Base>
unsigned long InkSetKernel<Base>::PlaneOffset(unsigned plane) const {
    const unsigned long s1 = m_b4PlaneStride, s2 = m_b4SecondPlaneStride;
    if (plane < 3) return plane * s1;
    if (PLANES == 4) return 3 * s1;
    static const unsigned kSecond[3] = {3, 1, 2};  // K, c, m after Y: c, m, K
    return 2 * s1 + kSecond[plane - 3] * s2;
}

template <class Base>
bool InkSetKernel<Base>::PlaneHolds(unsigned plane, unsigned long bits) const {
    const unsigned long bytes = (bits + 7) / 8;
    const unsigned long offset = PlaneOffset(plane);
    if (offset > this->m_b4BytesPerLine || bytes > this->m_b4BytesPerLine - offset) return false;
    if (plane < 3) return bytes <= m_b4PlaneStride;
    if (PLANES == 6 || m_b4SecondPlaneStride != 0) return bytes <= m_b4SecondPlaneStride;
    return true;
}

template <class Base>
bool InkSetKernel<Base>::RowsHold(unsigned long positions) const {
    for (unsigned p = 0; p < PLANES; ++p)
        for (unsigned k = 0; k < PHASES; ++k)
            if (this->m_apsb2ErrorRow[p][k] == nullptr) return false;
    return positions + 2 > positions && this->m_ab4RowEntries[0] >= positions + 2 &&
           this->m_ab4RowEntries[1] >= positions + 2;
}

template class InkSetKernel<HalftoneCMYK>;
template class InkSetKernel<HalftoneCMYK_Azvane_2>;
template class InkSetKernel<HalftoneCMYK_Azvane_4>;
template class InkSetKernel<HalftoneCMYK_Azvane_8>;
template class InkSetKernel<HalftoneCMYKcm>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_2>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_4>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_8>;

// ---- Plain serpentine --------------------------------------------------------------

template <class Base>
void SerpentineKernel<Base>::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                     unsigned long first, unsigned long last) {
    Line l = {src, dst, line, first, last, false};
    BeginLine(l);
    if (l.ready) this->ForEachPlane(Base::PLANES, [&](unsigned p) { ConvertPlane(l, p); });
}

template <class Base>
void SerpentineKernel<Base>::BeginLine(Line& l) {
    enum { P = Base::PLANES };
    l.ready = false;
    this->ClearLine(l.dst);
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
    const unsigned long positions = width * scale;
    if (l.src == nullptr || l.dst == nullptr || scale == 0 || !this->RowsHold(positions)) return;
    for (unsigned p = 0; p < P; ++p)
        if (!this->PlaneHolds(p, positions)) return;
    this->ClampRun(l.first, l.last);
    l.ready = true;
    const unsigned long perPixel = m_fOnePerPixel ? 1 : scale;
    this->m_b4NoiseIndex = (LineNoiseIndex(l.line) + (l.last - l.first) * perPixel) & 1023u;
}

// Plane p on its own: the serpentine walk of HalftoneStep.h, positions from
// first x scale on (forward) or down from last x scale (reverse), perPixel of
// them per input pixel.
template <class Base>
void SerpentineKernel<Base>::ConvertPlane(const Line& l, unsigned p) {
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
    const unsigned long perPixel = m_fOnePerPixel ? 1 : scale;
    int32_t a = this->m_asb2Accumulator[p][0];
    uint32_t n = LineNoiseIndex(l.line);
    const int32_t dots = Halftoning::SerpentinePlane((l.line & 1) != 0, this->m_apsb2ErrorRow[p][0], width * scale,
                                                     l.src + p * width, this->StepsOf(p), l.first, l.last, scale,
                                                     perPixel, n, a, l.dst + this->PlaneOffset(p));
    this->m_asb2Accumulator[p][0] = static_cast<int16_t>(a);
    this->m_asb4DotCount[p] += dots;
}

template class SerpentineKernel<HalftoneCMYK>;
template class SerpentineKernel<HalftoneCMYKcm>;

// ---- Mixed resolution ------------------------------------------------------------------

void CMYK22_050100_Mixed::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                  unsigned long first, unsigned long last) {
    ClearLine(dst);
    const unsigned long scale = m_b4Scale, width = m_b4Width;
    const unsigned long positions = 2 * width * scale;  // double-rate columns
    if (src == nullptr || dst == nullptr || scale == 0 || !RowsHold(positions) ||
        !PlaneHolds(3, positions / 2))
        return;
    for (unsigned p = 0; p < 3; ++p)
        if (!PlaneHolds(p, positions)) return;
    ClampRun(first, last);

    // Every plane walks its double-rate row from the line's noise index, two
    // positions a pixel from column 2 x first x scale (forward) or down from
    // 2 x last x scale; the colour planes print each position.
    const bool forward = (line & 1) != 0;
    const uint32_t n0 = LineNoiseIndex(line);
    uint32_t n = n0;
    for (unsigned p = 0; p < 3; ++p) {
        int32_t a = m_asb2Accumulator[p][0];
        n = n0;
        m_asb4DotCount[p] += Halftoning::SerpentinePlane(forward, m_apsb2ErrorRow[p][0], positions, src + p * width,
                                                         StepsOf(p), first, last, 2 * scale, 2, n, a,
                                                         dst + PlaneOffset(p));
        m_asb2Accumulator[p][0] = static_cast<int16_t>(a);
    }
    // Black prints both steps of pixel i at its one column (first x scale +
    // i - first forward, last x scale - (last - i) in reverse), and each step
    // that fires counts.
    struct BlackColumn {
        unsigned char* out;
        unsigned long start, column;  // the walk's start position and the black column of the run's edge there
        bool forward;
        int32_t dots;
        void Put(unsigned long x, int32_t dot) {
            if (!dot) return;
            ++dots;
            // The d-th pixel from the walk's start (d = 0, 1, ...) holds
            // positions start + 2d, + 2d + 1 forward, start - 2d - 1, - 2d - 2 in reverse.
            SetBit(out, forward ? column + (x - start) / 2 : column - (start - x + 1) / 2);
        }
    } black = {dst + PlaneOffset(3), (forward ? first : last) * 2 * scale, (forward ? first : last) * scale, forward,
               0};
    int16_t* const row = m_apsb2ErrorRow[3][0];
    int32_t a = m_asb2Accumulator[3][0];
    n = n0;
    const unsigned long start = black.start;
    Halftoning::ClearBeforeWalk(row, forward, start, positions);
    if (forward)
        Halftoning::SerpentineSteps<true>(row, src + 3 * width, StepsOf(3), first, last, start, 2, n, a, black);
    else
        Halftoning::SerpentineSteps<false>(row, src + 3 * width, StepsOf(3), first, last, start, 2, n, a, black);
    Halftoning::FoldAfterWalk(row, forward, start);
    m_asb2Accumulator[3][0] = static_cast<int16_t>(a);
    m_asb4DotCount[3] += black.dots;
    m_b4NoiseIndex = n;
}

// ---- Coupled ---------------------------------------------------------------------------

void CoupledKernel::Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                            unsigned long last) {
    ClearLine(dst);
    const unsigned long scale = m_b4Scale, width = m_b4Width;
    const unsigned long positions = width * scale;
    if (src == nullptr || dst == nullptr || scale == 0 || !RowsHold(positions)) return;
    unsigned char* out[6];
    int16_t* rows[6];
    for (unsigned p = 0; p < 6; ++p) {
        const bool prints = p != 3 || m_fPrintsK;
        if (prints && !PlaneHolds(p, positions)) return;
        out[p] = prints ? dst + PlaneOffset(p) : nullptr;
        rows[p] = m_apsb2ErrorRow[p][0];
    }
    ClampRun(first, last);

    // Each pair (C with M, c with m) decides together (CoupledStepAt); Y
    // and K step alone; all at every position, from the line's noise index.
    uint32_t n = LineNoiseIndex(line);
    int32_t a[6];
    for (unsigned p = 0; p < 6; ++p) a[p] = m_asb2Accumulator[p][0];
    auto position = [&](unsigned long i, unsigned long x, unsigned long behind) {
        for (unsigned p = 0; p < 6; p += 2) {
            if (p == 2) {
                // Y, then K
                for (unsigned q = 2; q < 4; ++q) {
                    if (q == 3 && !m_fPrintsK) continue;  // K takes no part
                    if (Halftoning::StepAt(a[q], rows[q][x + 1], rows[q][behind], StepsOf(q)[src[q * width + i]], n)) {
                        SetBit(out[q], x);
                        ++m_asb4DotCount[q];
                    }
                }
                continue;
            }
            const unsigned L[2] = {src[p * width + i], src[(p + 1) * width + i]};
            const bool coupled = L[0] < COUPLING_LIMIT && L[1] < COUPLING_LIMIT;
            int32_t pair[2] = {a[p], a[p + 1]}, dot[2];
            int16_t* const below[2] = {&rows[p][x + 1], &rows[p + 1][x + 1]};
            int16_t* const behindEntry[2] = {&rows[p][behind], &rows[p + 1][behind]};
            Halftoning::CoupledStepAt(coupled, pair, below, behindEntry, L, StepsOf(p), n, dot);
            for (unsigned k = 0; k < 2; ++k) {
                a[p + k] = pair[k];
                if (dot[k]) {
                    SetBit(out[p + k], x);
                    ++m_asb4DotCount[p + k];
                }
            }
        }
        n = (n + 1) & 1023u;
    };
    auto pass = [&](bool forward) {
        const unsigned long start = (forward ? first : last) * scale;
        for (unsigned p = 0; p < 6; ++p) Halftoning::ClearBeforeWalk(rows[p], forward, start, positions);
        if (forward) {
            unsigned long x = start;
            for (unsigned long i = first; i < last; ++i)
                for (unsigned long j = 0; j < scale; ++j, ++x) position(i, x, x);
        } else {
            unsigned long x = start;
            for (unsigned long i = last; i-- > first;)
                for (unsigned long j = 0; j < scale; ++j) {
                    --x;
                    position(i, x, x + 2);
                }
        }
        for (unsigned p = 0; p < 6; ++p) Halftoning::FoldAfterWalk(rows[p], forward, start);
    };
    if (m_fTwoPasses) {
        pass(true);
        pass(false);
    } else {
        pass((line & 1) != 0);
    }
    for (unsigned p = 0; p < 6; ++p) m_asb2Accumulator[p][0] = static_cast<int16_t>(a[p]);
    m_b4NoiseIndex = n;
}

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
    return m_Cell.columns == 2 && m_Cell.rows == 2 && this->m_b4Scale == 2 &&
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
        for (unsigned j = 0; j < w.planes; ++j) {
            const unsigned plane = j == 0 ? p : q;
            const bool isBlack = j == 1 && w.black;
            const InkSetPairs::PlaneLanes& lanes = w.plane[j];
            for (unsigned k = 0; k < (isBlack ? 2u : 4u); ++k) {
                const unsigned phase = isBlack ? k : InkSetPairs::kLanePhase[k];
                this->m_asb2Accumulator[plane][phase] = static_cast<int16_t>(lanes.acc[k]);
                if (forward)
                    Fold(lanes.rows[k], first, first + 1);
                else
                    Fold(lanes.rows[k], last + 1, last);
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
    // Written only when it changes: planes of earlier lines may be reading it.
    if (m_Cell.scaleOne && this->m_b4Scale != 1) this->m_b4Scale = 1;
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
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
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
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
            Fold(row, lo, lo + 1);
        else
            Fold(row, hi + 1, hi);
    }
}

template class PhaseCellInkKernel<HalftoneCMYK_Azvane_2>;
template class PhaseCellInkKernel<HalftoneCMYK_Azvane_4>;
template class PhaseCellInkKernel<HalftoneCMYK_Azvane_8>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_2>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_4>;
template class PhaseCellInkKernel<HalftoneCMYKcm_Azvane_8>;

CMYK22_050100_Mixed_Azvane_4::CMYK22_050100_Mixed_Azvane_4()
    : PhaseCellInkKernel({1, 2, true, 0x07, 0}, InkSet::PLANE_50, InkSet::PLANE_100, 1) {
    if (!m_aPairRecords.empty()) {
        m_aBlackRecords.resize(256);
        InkSetPairs::BuildBlackRecords(m_aBlackRecords.data(), StepsOf(3));
    }
}

void CMYK22_050100_Mixed_Azvane_4::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                           unsigned long first, unsigned long last) {
    Line l = {src, dst, line, first, last, false};
    BeginLine(l);
    if (l.ready) ForEachPlane(4, [&](unsigned p) { ConvertPlane(l, p); });
}

void CMYK22_050100_Mixed_Azvane_4::BeginLine(Line& l) {
    l.ready = false;
    ClearLine(l.dst);
    if (m_b4Scale != 1) m_b4Scale = 1;  // written only when it changes, as above
    const unsigned long width = m_b4Width;
    if (l.src == nullptr || l.dst == nullptr || !RowsHold(width) || !PlaneHolds(3, width)) return;
    for (unsigned p = 0; p < 3; ++p)
        if (!PlaneHolds(p, 2 * width)) return;
    ClampRun(l.first, l.last);
    l.ready = true;
    m_b4NoiseIndex = (LineNoiseIndex(l.line) + 3 * (l.last - l.first)) & 1023u;
}

// Pixel i (the d-th of the run in scan order) takes three noise steps: colour
// column 2i + c on phase r + 2c (c = 0 then 1 forward, 1 then 0 in reverse),
// then black on phase r. Every plane walks its rows from entry i + 1, the
// behind share going to i (forward) or i + 2; colour planes use the rows of
// phases r and r + 2, black the row of phase r.
void CMYK22_050100_Mixed_Azvane_4::ConvertPlane(const Line& l, unsigned p) {
    const unsigned long width = m_b4Width;
    const unsigned long first = l.first, last = l.last;
    const bool forward = (l.line & 3) < 2;
    const unsigned long r = l.line & 1;
    const uint32_t n0 = LineNoiseIndex(l.line);
    unsigned char* const o = l.dst + PlaneOffset(p);
    auto clear = [&](int16_t* row) {
        ClearEntries(row, 0, first + 1);
        ClearEntries(row, last + 1, width - last + 1);
    };
    auto fold = [&](int16_t* row) {
        if (forward)
            Fold(row, first, first + 1);
        else
            Fold(row, last + 1, last);
    };
    auto colour = [&]() {
        const LevelStep* steps = StepsOf(p);
        const unsigned char* const levels = l.src + p * width;
        // Phase r of level v is column[4 v], phase r + 2 column[4 v + 2].
        static_assert(sizeof m_abLevelTable[0] == 4, "four phases a level");
        const unsigned char* const column = &m_abLevelTable[0][0] + r;
        int16_t* const row0 = m_apsb2ErrorRow[p][r];
        int16_t* const row1 = m_apsb2ErrorRow[p][r + 2];
        clear(row0);
        clear(row1);
        int32_t a0 = m_asb2Accumulator[p][r], a1 = m_asb2Accumulator[p][r + 2];
        int32_t dots = 0;
        uint32_t n = n0;
        auto run = [&](auto forwardTag) VEXA_FORCE_INLINE_LAMBDA {
            constexpr bool FORWARD = decltype(forwardTag)::value;
            const unsigned long f = first, l = last;
            int32_t pend0 = row0[FORWARD ? f : l + 1], pend1 = row1[FORWARD ? f : l + 1];
            Halftoning::DotBits<FORWARD> bits(o);
            auto pixel = [&](unsigned long i) VEXA_FORCE_INLINE_LAMBDA {
                const unsigned char* mapped = column + 4 * levels[i];
                const LevelStep& s0 = steps[mapped[0]];
                const LevelStep& s1 = steps[mapped[2]];
                const unsigned long e = i + 1, behind = FORWARD ? i : i + 2;
                int32_t bv, dot;
                if (FORWARD) {
                    dot = FastStep(a0, row0[e], s0, n, pend0, bv);
                    row0[behind] = static_cast<int16_t>(bv);
                    bits.Put(2 * i, dot);
                    dot = FastStep(a1, row1[e], s1, (n + 1) & 1023u, pend1, bv);
                    row1[behind] = static_cast<int16_t>(bv);
                    bits.Put(2 * i + 1, dot);
                } else {
                    dot = FastStep(a1, row1[e], s1, n, pend1, bv);
                    row1[behind] = static_cast<int16_t>(bv);
                    bits.Put(2 * i + 1, dot);
                    dot = FastStep(a0, row0[e], s0, (n + 1) & 1023u, pend0, bv);
                    row0[behind] = static_cast<int16_t>(bv);
                    bits.Put(2 * i, dot);
                }
                n = (n + 3) & 1023u;
            };
            if (FORWARD) {
                for (unsigned long i = f; i < l; ++i) pixel(i);
                row0[l] = static_cast<int16_t>(pend0);
                row1[l] = static_cast<int16_t>(pend1);
            } else {
                for (unsigned long i = l; i-- > f;) pixel(i);
                row0[f + 1] = static_cast<int16_t>(pend0);
                row1[f + 1] = static_cast<int16_t>(pend1);
            }
            if (f < l) bits.Finish(FORWARD ? 2 * l - 1 : 2 * f);
            dots = bits.Dots();
        };
        if (forward)
            run(std::true_type());
        else
            run(std::false_type());
        fold(row0);
        fold(row1);
        m_asb2Accumulator[p][r] = static_cast<int16_t>(a0);
        m_asb2Accumulator[p][r + 2] = static_cast<int16_t>(a1);
        m_asb4DotCount[p] += dots;
    };
    auto black = [&]() {
        const LevelStep* steps = StepsOf(3);
        const unsigned char* const levels = l.src + 3 * width;
        int16_t* const row = m_apsb2ErrorRow[3][r];
        clear(row);
        int32_t a = m_asb2Accumulator[3][r];
        int32_t dots = 0;
        uint32_t n = (n0 + 2) & 1023u;
        auto run = [&](auto forwardTag) VEXA_FORCE_INLINE_LAMBDA {
            constexpr bool FORWARD = decltype(forwardTag)::value;
            const unsigned long f = first, l = last;
            int32_t pend = row[FORWARD ? f : l + 1];
            Halftoning::DotBits<FORWARD> bits(o);
            auto pixel = [&](unsigned long i) VEXA_FORCE_INLINE_LAMBDA {
                int32_t bv;
                const int32_t dot = FastStep(a, row[i + 1], steps[levels[i]], n, pend, bv);
                row[FORWARD ? i : i + 2] = static_cast<int16_t>(bv);
                bits.Put(i, dot);
                n = (n + 3) & 1023u;
            };
            if (FORWARD) {
                for (unsigned long i = f; i < l; ++i) pixel(i);
                row[l] = static_cast<int16_t>(pend);
            } else {
                for (unsigned long i = l; i-- > f;) pixel(i);
                row[f + 1] = static_cast<int16_t>(pend);
            }
            if (f < l) bits.Finish(FORWARD ? l - 1 : f);
            dots = bits.Dots();
        };
        if (forward)
            run(std::true_type());
        else
            run(std::false_type());
        fold(row);
        m_asb2Accumulator[3][r] = static_cast<int16_t>(a);
        m_asb4DotCount[3] += dots;
    };
    if (p < 3)
        colour();
    else if (p == 3)
        black();
}
