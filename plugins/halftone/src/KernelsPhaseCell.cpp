// KernelsPhaseCell.cpp - the phase-cell ("Azvane") black and three-ink kernels
// and the rule of their level tables.
//
// A line uses one row phase r of the cell and every column phase c of it:
// phase k = r + rows x c. Lines of one row phase alternate direction: a line
// runs forward when (line / rows) is even. Each column phase walks its own
// cursor through the phase's error row (below = the cursor's entry, behind =
// the entry before it forward, after it in reverse) and moves on one entry per
// use. Both ends of every used row are cleared on every line; afterwards the
// share that left the run at its starting edge is folded back into the edge.
#include <string.h>

#include <new>

#include "HalftoneKernels.h"

using namespace Halftoning;

void BuildLevelTable(unsigned phases, unsigned cap, const uint8_t* groups, unsigned groupBytes,
                     unsigned char* table) {
    for (unsigned level = 0; level < 256; ++level) {
        unsigned char* row = table + level * phases;
        if (level >= cap) {
            memset(row, static_cast<int>(level), phases);
            continue;
        }
        memset(row, 0, phases);
        unsigned units = phases * level;
        unsigned i = 0;
        while (i < groupBytes && units > 0) {
            unsigned size = 0;
            while (i + size < groupBytes && groups[i + size] != 0xFF) ++size;
            unsigned share = units / size;
            if (share > cap) share = cap;
            for (unsigned g = 0; g < size; ++g) row[groups[i + g]] = static_cast<unsigned char>(share);
            units -= share * size;
            i += size + 1;
        }
    }
}

// ---- The phase-cell walk --------------------------------------------------------------

namespace {

inline void SetBit(unsigned char* plane, unsigned long q) {
    plane[q >> 3] |= static_cast<unsigned char>(0x80u >> (q & 7));
}

}  // namespace

template <class Base>
void PhaseCellKernel<Base>::SetLevelTable(const unsigned char* table) {
    if (table != nullptr) memcpy(m_abLevelTable, table, sizeof m_abLevelTable);
}

template <class Base>
int PhaseCellKernel<Base>::Initialize() {
    const unsigned long positions = static_cast<unsigned long>(this->m_b4Width) * this->m_b4Scale;
    // Without its error rows the kernel would skip every line: a blank
    // page. The element's start of page fails instead, with the engine's
    // out-of-memory status.
    const unsigned long entries = positions / m_Cell.rowDivisor;
    if (!this->AllocateErrorBuffers(entries) && entries != 0)
        throw std::bad_alloc();
    return 1;
}

template <class Base>
template <unsigned W>
void PhaseCellKernel<Base>::SubPositionWalk(unsigned p, const unsigned char* src, unsigned char* dst, bool forward,
                                            unsigned long first, unsigned long last, unsigned r, long start,
                                            uint32_t noise, int16_t* acc) {
    // Locals only: a store through a byte pointer would otherwise make the
    // compiler reload every member after it.
    const unsigned long scale = this->m_b4Scale, rounds = scale / W;
    const unsigned char* const levels = src + p * static_cast<unsigned long>(this->m_b4Width);
    unsigned char* const out = dst + p * static_cast<unsigned long>(m_b4PlaneStride);
    const auto* const table = m_abLevelTable;
    const LevelStep* const steps = m_aSteps;
    int16_t* row[W];
    unsigned phase[W];
    int32_t a[W], pending[W], behind;
    for (unsigned u = 0; u < W; ++u) {
        phase[u] = r + m_Cell.rows * u;
        row[u] = this->m_apsb2ErrorRow[p][phase[u]];
        a[u] = acc[u];
        pending[u] = row[u][forward ? start - 1 : start + 1];
    }
    long e = start;
    uint32_t n = noise;
    int32_t dots = 0;
    if (forward) {
        DotBits<true> bits(out);
        for (unsigned long x = first; x < last; ++x) {
            const unsigned char* mapped = table[levels[x]];
            const LevelStep* st[W];
            for (unsigned u = 0; u < W; ++u) st[u] = &steps[mapped[phase[u]]];
            unsigned long q = x * scale;
            for (unsigned long t = 0; t < rounds; ++t, ++e) {
                for (unsigned u = 0; u < W; ++u, ++q) {
                    const int32_t dot = FastStep(a[u], row[u][e], *st[u], n, pending[u], behind);
                    row[u][e - 1] = static_cast<int16_t>(behind);
                    bits.Put(q, dot);
                    n = (n + 1) & 1023u;
                }
            }
        }
        if (first < last) bits.Finish(last * scale - 1);
        dots = bits.Dots();
        for (unsigned u = 0; u < W; ++u) row[u][e - 1] = static_cast<int16_t>(pending[u]);
    } else {
        DotBits<false> bits(out);
        for (unsigned long x = last; x-- > first;) {
            const unsigned char* mapped = table[levels[x]];
            const LevelStep* st[W];
            for (unsigned u = 0; u < W; ++u) st[u] = &steps[mapped[phase[u]]];
            unsigned long q = (x + 1) * scale;
            for (unsigned long t = 0; t < rounds; ++t, --e) {
                for (unsigned v = 0; v < W; ++v) {
                    const unsigned u = W - 1 - v;
                    --q;
                    const int32_t dot = FastStep(a[u], row[u][e], *st[u], n, pending[u], behind);
                    row[u][e + 1] = static_cast<int16_t>(behind);
                    bits.Put(q, dot);
                    n = (n + 1) & 1023u;
                }
            }
        }
        if (first < last) bits.Finish(first * scale);
        dots = bits.Dots();
        for (unsigned u = 0; u < W; ++u) row[u][e + 1] = static_cast<int16_t>(pending[u]);
    }
    for (unsigned u = 0; u < W; ++u) acc[u] = static_cast<int16_t>(a[u]);
    this->m_asb4DotCount[PLANES == 1 ? static_cast<unsigned>(Halftone::DOT_K) : p] += dots;
}

template <class Base>
void PhaseCellKernel<Base>::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                    unsigned long first, unsigned long last) {
    // These cells print at scale 1; m_b4Scale is the set-up's and no line
    // writes it.
    const bool scaleOne = m_Cell.output == PhaseCell::OUT_ONE_SCALE1 || m_Cell.output == PhaseCell::OUT_ALTERNATE;
    this->ClearLine(dst);
    const unsigned long scale = scaleOne ? 1ul : this->m_b4Scale;
    const unsigned long width = this->m_b4Width;
    const long entries = static_cast<long>(this->m_ab4RowEntries[0]);
    const unsigned R = m_Cell.rows;
    const unsigned w = m_Cell.columns;
    if (src == nullptr || dst == nullptr || scale == 0 || entries < 2) return;
    if (m_Cell.columnSource == PhaseCell::COLUMN_SUBPOSITION && scale % w != 0) return;
    for (unsigned p = 0; p < PLANES; ++p)
        for (unsigned k = 0; k < N; ++k)
            if (this->m_apsb2ErrorRow[p][k] == nullptr) return;

    // Keep the run inside the width and every output bit inside its plane.
    this->ClampRun(first, last);
    const unsigned long bits = this->PlaneBitCapacity(PLANES, m_b4PlaneStride);
    unsigned long limit = last;
    switch (m_Cell.output) {
    case PhaseCell::OUT_SCALE: limit = bits / scale; break;
    case PhaseCell::OUT_ONE:
        // Forward lines start at bit first x scale, reverse lines end at bit
        // last x scale - 1.
        if (line / m_Cell.rows % 2 == 0)
            limit = first * scale > bits ? first : bits - first * scale + first;
        else
            limit = bits / scale;
        break;
    case PhaseCell::OUT_ONE_SCALE1: limit = bits; break;
    case PhaseCell::OUT_ALTERNATE: limit = bits / 2; break;
    }
    if (last > limit) last = limit;
    if (first > last) first = last;

    const unsigned r = static_cast<unsigned>(line % R);
    const bool forward = (line / R) % 2 == 0;
    uint32_t index = LineNoiseIndex(line);

    // Start entries of the column phases.
    long start[16];
    for (unsigned c = 0; c < w; ++c) {
        if (m_Cell.columnSource == PhaseCell::COLUMN_POSITION) {
            const unsigned long p = (forward ? first : last) * scale;
            start[c] = static_cast<long>(p / w + (p % w > c ? 1 : 0)) + (forward ? 1 : 0);
        } else if (forward) {
            start[c] = static_cast<long>(first * scale / w) + 1;
        } else {
            start[c] = static_cast<long>(last * scale / w);
        }
    }

    // Clear both sides of the run in every used row; load the accumulators.
    long cursor[16];
    int16_t acc[PLANES][16];
    for (unsigned c = 0; c < w; ++c) {
        const unsigned k = r + R * c;
        const long fwdStart = static_cast<long>(
            m_Cell.columnSource == PhaseCell::COLUMN_POSITION
                ? first * scale / w + (first * scale % w > c ? 1 : 0) + 1
                : first * scale / w + 1);
        const long revStart = static_cast<long>(
            m_Cell.columnSource == PhaseCell::COLUMN_POSITION
                ? last * scale / w + (last * scale % w > c ? 1 : 0)
                : last * scale / w);
        for (unsigned p = 0; p < PLANES; ++p) {
            int16_t* row = this->m_apsb2ErrorRow[p][k];
            const long head = fwdStart < entries ? fwdStart : entries;
            memset(row, 0, static_cast<size_t>(head) * sizeof(int16_t));
            if (revStart + 1 < entries)
                memset(row + revStart + 1, 0, static_cast<size_t>(entries - revStart - 1) * sizeof(int16_t));
            acc[p][c] = this->m_asb2Accumulator[p][k];
        }
        cursor[c] = start[c];
    }

    const int step = forward ? 1 : -1;
    // Cell columns from the sub-position: every column phase is used
    // scale / w times per pixel, so all cursors move together. When the whole
    // run stays inside the rows, each plane walks the line on its own with
    // its state in locals (HalftoneStep.h), on the worker pool when there is
    // one.
    const unsigned long rounds = (last - first) * scale / w;
    const bool inside = rounds == 0 ||
                        (forward ? start[0] + static_cast<long>(rounds) <= entries
                                 : start[0] + 1 < entries && start[0] + 1 >= static_cast<long>(rounds));
    if (!m_fStepsBuilt) {
        BuildLevelSteps(m_aSteps, m_sb4Gain, m_Tables.startup, m_Tables.random,
                        [this](unsigned level) { return ShareRuleOf(level); });
        m_fStepsBuilt = true;
    }
    if (m_Cell.columnSource == PhaseCell::COLUMN_SUBPOSITION && m_Cell.output == PhaseCell::OUT_SCALE &&
        ((w == 2 && N >= 4) || (w == 4 && N >= 8)) && inside) {
        // (A cell of w columns has at least 2w phases.)
        auto plane = [&](unsigned p) {
            if constexpr (N >= 8) {
                if (w == 4) {
                    SubPositionWalk<4>(p, src, dst, forward, first, last, r, start[0], index, acc[p]);
                    return;
                }
            }
            if constexpr (N >= 4) SubPositionWalk<2>(p, src, dst, forward, first, last, r, start[0], index, acc[p]);
        };
        this->ForEachPlane(PLANES, plane);
        index = static_cast<uint32_t>((index + (last - first) * scale) & 1023u);
        first = last;  // the loop below has nothing left to do
    }

    // One output position q on column phase c; false when the cursor would
    // leave the row (the run then stops).
    auto position = [&](unsigned long x, unsigned c, unsigned long q) {
        const long below = cursor[c];
        const long behind = below - step;
        if (below < 0 || behind < 0 || below >= entries || behind >= entries) return false;
        const unsigned k = r + R * c;
        for (unsigned p = 0; p < PLANES; ++p) {
            int16_t* row = this->m_apsb2ErrorRow[p][k];
            const unsigned level = m_abLevelTable[src[p * width + x]][k];
            int32_t a = acc[p][c];
            if (StepAt(a, row[below], row[behind], m_aSteps[level], index)) {
                SetBit(dst + p * static_cast<unsigned long>(m_b4PlaneStride), q);
                ++this->m_asb4DotCount[PLANES == 1 ? static_cast<unsigned>(Halftone::DOT_K) : p];
            }
            acc[p][c] = static_cast<int16_t>(a);
        }
        cursor[c] += step;
        index = (index + 1) % 1024;
        return true;
    };

    auto pixel = [&](unsigned long x) {
        switch (m_Cell.output) {
        case PhaseCell::OUT_SCALE:
            for (unsigned long n = 0; n < scale; ++n) {
                const unsigned long j = forward ? n : scale - 1 - n;
                const unsigned long q = x * scale + j;
                const unsigned c = m_Cell.columnSource == PhaseCell::COLUMN_POSITION ? q % w
                                   : m_Cell.columnSource == PhaseCell::COLUMN_SUBPOSITION ? j % w
                                                                                           : 0;
                if (!position(x, c, q)) return false;
            }
            return true;
        case PhaseCell::OUT_ONE: {
            const unsigned long q = forward ? first * scale + (x - first) : last * scale - (last - x);
            return position(x, m_Cell.columnSource == PhaseCell::COLUMN_PIXEL ? x % w : 0, q);
        }
        case PhaseCell::OUT_ONE_SCALE1:
            return position(x, 0, x);
        case PhaseCell::OUT_ALTERNATE:
            return position(x, 0, forward ? 2 * x : 2 * x + 1);
        }
        return false;
    };

    if (forward) {
        for (unsigned long x = first; x < last; ++x)
            if (!pixel(x)) break;
    } else {
        for (unsigned long x = last; x-- > first;)
            if (!pixel(x)) break;
    }

    // Fold the edge entry of every used row; store the accumulators back.
    for (unsigned c = 0; c < w; ++c) {
        const unsigned k = r + R * c;
        const long s = start[c];
        const long from = s - step;
        for (unsigned p = 0; p < PLANES; ++p) {
            int16_t* row = this->m_apsb2ErrorRow[p][k];
            if (s >= 0 && from >= 0 && s < entries && from < entries) {
                row[s] = Wrap16(row[s] + row[from]);
                row[from] = 0;
            }
            this->m_asb2Accumulator[p][k] = acc[p][c];
        }
    }
    this->m_b4NoiseIndex = index;
}

template class PhaseCellKernel<HalftoneK_Azvane_2>;
template class PhaseCellKernel<HalftoneK_Azvane_4>;
template class PhaseCellKernel<HalftoneCMY_Azvane_2>;
template class PhaseCellKernel<HalftoneCMY_Azvane_4>;
template class PhaseCellKernel<HalftoneCMY_Azvane_8>;
template class PhaseCellKernel<HalftoneCMY_Azvane_16>;

// ---- The classes ------------------------------------------------------------------

namespace {

const DiffusionTables k100 = {Startup100_1x1, Random100, Share100};
const DiffusionTables k50 = {Startup50_1x1, Random50, Share50};
const DiffusionTables k25 = {Startup25_1x1, Random25, Share25};
const DiffusionTables k50x2 = {Startup50_1x2, Random50_1x2, Share50};

}  // namespace

K2_100_Azvane_2::K2_100_Azvane_2()
    : PhaseCellKernel({2, 2, PhaseCell::COLUMN_PIXEL, PhaseCell::OUT_ONE, 1}, 16, k100) {}

K2_050_Azvane_4::K2_050_Azvane_4()
    : PhaseCellKernel({4, 2, PhaseCell::COLUMN_POSITION, PhaseCell::OUT_SCALE, 1}, 8, k50x2) {}

unsigned K2_050_Azvane_4::ShareRuleOf(unsigned level) const {
    if (level < 5) return 3;
    if (level <= 25) return 5;
    return 7;
}

CMY2_100_Azvane_4::CMY2_100_Azvane_4()
    : PhaseCellKernel({2, 2, PhaseCell::COLUMN_SUBPOSITION, PhaseCell::OUT_SCALE, 2}, 16, k100) {}
CMY2_50_Azvane_4::CMY2_50_Azvane_4()
    : PhaseCellKernel({2, 2, PhaseCell::COLUMN_SUBPOSITION, PhaseCell::OUT_SCALE, 2}, 8, k50) {}
CMY2_25_Azvane_4::CMY2_25_Azvane_4()
    : PhaseCellKernel({2, 2, PhaseCell::COLUMN_SUBPOSITION, PhaseCell::OUT_SCALE, 2}, 4, k25) {}
CMY2_50_Azvane_8::CMY2_50_Azvane_8()
    : PhaseCellKernel({4, 2, PhaseCell::COLUMN_SUBPOSITION, PhaseCell::OUT_SCALE, 4}, 8, k50) {}
CMY2_25_Azvane_16::CMY2_25_Azvane_16()
    : PhaseCellKernel({4, 4, PhaseCell::COLUMN_SUBPOSITION, PhaseCell::OUT_SCALE, 4}, 4, k25) {}
CMY2_100_Azvane_2::CMY2_100_Azvane_2()
    : PhaseCellKernel({1, 2, PhaseCell::COLUMN_NONE, PhaseCell::OUT_ONE_SCALE1, 1}, 16, k100) {}
CMY2_50_Azvane_2::CMY2_50_Azvane_2()
    : PhaseCellKernel({1, 2, PhaseCell::COLUMN_NONE, PhaseCell::OUT_ALTERNATE, 2}, 16, k100) {}

CMY2_50_Azvane_8::CMY2_50_Azvane_8(unsigned long scale, unsigned long bytesPerLine,
                                   unsigned long width, unsigned long bytesPerPlane)
    : CMY2_50_Azvane_8() {
    m_b4Scale = static_cast<uint32_t>(scale);
    m_b4BytesPerLine = static_cast<uint32_t>(bytesPerLine);
    m_b4Width = static_cast<uint32_t>(width);
    m_b4PlaneStride = static_cast<uint32_t>(bytesPerPlane);
    static const uint8_t kOrder[] = {0, 0xFF, 4, 0xFF, 2, 0xFF, 6, 0xFF, 1, 5, 0xFF, 3, 7, 0xFF};
    BuildLevelTable(N, 32, kOrder, sizeof kOrder, &m_abLevelTable[0][0]);
    const size_t levelBytes = DITHER_ROWS * DITHER_COLUMNS;
    m_pbDitherTable = new (std::nothrow) unsigned char[256 * levelBytes];
    if (m_pbDitherTable != nullptr)
        for (unsigned level = 0; level < 256; ++level)
            memset(m_pbDitherTable + level * levelBytes, static_cast<int>(level >> 1), levelBytes);
}

CMY2_50_Azvane_8::~CMY2_50_Azvane_8() { delete[] m_pbDitherTable; }
