// InkSetMixed.cpp - the mixed-resolution four-ink kernels, colour at twice
// the resolution of black: CMYK22_050100_Mixed (serpentine, two double-rate
// steps a pixel) and CMYK22_050100_Mixed_Azvane_4 (a 2 x 2 cell, two colour
// steps and one black step a pixel; its line pairs run in the lanes of
// InkSetPairs.cpp through the phase-cell band form of InkSetPhaseCell.cpp).
#include "InkSetKernels.h"

#include <type_traits>

using namespace InkSet;
using Halftoning::ClearEntries;
using Halftoning::FoldEntry;
using Halftoning::FastStep;
using Halftoning::LevelStep;
using Halftoning::LineNoiseIndex;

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


// ---- Mixed resolution on a 2 x 2 cell ----------------------------------------------------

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
    // The cell prints at scale 1 (Scale()); m_b4Scale is the set-up's and stays so.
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
            FoldEntry(row, first, first + 1);
        else
            FoldEntry(row, last + 1, last);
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
