// HalftoneStep.h - the one error-diffusion step of every halftone kernel, and
// the walks built on it.
//
// A kernel runs, per ink plane (and phase), a signed 16-bit accumulator from
// output position to output position. At each position the step
//   1. adds the error the previous line left below the position and the
//      level times the plane's gain: v = a + below + level x gain (wraps to
//      16 bits);
//   2. tests the dot: level 0 is not tested and decays, v = v x 31/32
//      (truncated towards zero); any other level fires when v is greater than
//      the threshold, the level's start-up offset plus a noise value
//      (rand_nos row of the level, at the line's noise position), and a dot
//      takes DOT_WEIGHT (4080) off v (wrapping to 16 bits);
//   3. splits v by the level's share rule (0..11, HalftoneTables.h): the
//      "below" share b replaces the entry below (the next line reads it at
//      the same position), the "behind" share h is added to the entry of the
//      position done before in this walk, and v - b - h stays in the
//      accumulator for the next position ahead.
// docs/halftone.md walks one position through by hand. The tests hold the
// same arithmetic written plainly (tests/StepReference.h) and check this form
// against it for every 16-bit accumulator.
//
// The form here is cut for the inner loops:
//
// - Everything a level decides (level x gain, start-up offset, noise row,
//   share rule) is looked up once per kernel in a LevelStep table, and once
//   per pixel by the loop, not at every position.
// - The share rule becomes a multiply-add, so the split has no branch; the dot test
//   is a comparison whose result is used as a number, not a jump.
// - The accumulator lives in a local. The error row is touched once for
//   reading (the entry below) and once for writing (the entry behind, which
//   gets the "below" share of the previous position plus its own "behind"
//   share): the below share is kept in a local (`pending`) until the
//   position after it adds its behind share, and is written then. A loop
//   stores the last pending value when it ends. (StepAt does the same with
//   both entries read and written in place, for walks whose positions do
//   not follow one another along one row.)
//
// The loops that use it keep every value they touch per position in locals,
// so no store through a byte pointer forces a reload of the kernel's members.
#ifndef VEXA_HALFTONESTEP_H
#define VEXA_HALFTONESTEP_H

#include <stdint.h>
#include <string.h>

#include "HalftoneTables.h"

#if defined(__GNUC__)
#define VEXA_FORCE_INLINE inline __attribute__((always_inline))
#define VEXA_FORCE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VEXA_FORCE_INLINE inline
#define VEXA_FORCE_INLINE_LAMBDA
#endif

namespace Halftoning {

// What a level decides in one plane's tables.
struct LevelStep {
    int32_t add;            // level x gain
    int32_t startup;        // start-up offset of the level
    const int32_t* noise;   // rand_nos row of the level
    int32_t zero;           // 1 for level 0 (no test, the accumulator decays)
    // The shares of the level's rule, both from one multiply-add. A share
    // c2 x (v >> 2) + c3 x (v >> 3) + c4 x (v >> 4) is, with q = v >> 4 and
    // r = (v >> 2) & 3 (v >> 2 = 4q + r, so v >> 3 = 2q + (r >> 1)),
    // q x (4 c2 + 2 c3 + c4) + c2 r + c3 (r >> 1). Below share b and behind
    // share h go into one 64-bit value, b + 2^31 in the low half (0 .. 2^32)
    // and h in the high one: q x share + rest[r] = b + 2^31 + h x 2^32.
    int64_t share;          // Kb + Kh x 2^32
    int64_t rest[4];        // Lb(r) + 2^31 + Lh(r) x 2^32
};

// Fills steps[256] for a plane of `gain` with the given start-up table, noise
// row table (null: row 0) and share rules; rule(level) gives 0..11.
template <class Rule>
void BuildLevelSteps(LevelStep* steps, int32_t gain, const int32_t* startup, const int32_t* random,
                     Rule&& rule) {
    for (unsigned level = 0; level < 256; ++level) {
        LevelStep& s = steps[level];
        s.add = static_cast<int32_t>(level) * gain;
        s.startup = startup[level];
        s.noise = rand_nos[random ? random[level] : 0];
        s.zero = level == 0 ? 1 : 0;
        // Coefficients of s2, s3, s4 in the below and behind shares, as ShareRule gives them.
        int cb2 = 0, cb3 = 0, cb4 = 0, ch2 = 0, ch3 = 0, ch4 = 0;
        switch (rule(level)) {
        case 0: cb4 = 1; ch4 = 2; break;
        case 1: cb3 = 1; ch3 = 1; break;
        case 2: cb3 = 1; ch3 = 1; ch4 = 1; break;
        case 3: cb3 = 1; ch2 = 1; break;
        case 4: cb3 = 1; ch2 = 1; ch4 = 1; break;
        case 5: cb2 = 1; ch2 = 1; break;
        case 6: cb2 = 1; ch2 = 1; ch4 = 1; break;
        case 7: cb2 = 1; cb4 = 1; ch2 = 1; ch4 = 1; break;
        case 8: cb3 = 1; cb4 = 1; ch2 = 1; ch3 = 1; break;
        case 9: cb3 = 1; ch2 = 1; ch3 = 1; break;
        case 10: cb3 = 1; cb4 = 1; ch2 = 1; ch4 = 1; break;
        default: cb2 = 1; ch2 = 1; ch3 = 1; break;  // 11
        }
        const int64_t kb = 4 * cb2 + 2 * cb3 + cb4, kh = 4 * ch2 + 2 * ch3 + ch4;
        s.share = kb + kh * (int64_t(1) << 32);
        for (int r = 0; r < 4; ++r) {
            const int64_t lb = cb2 * r + cb3 * (r >> 1), lh = ch2 * r + ch3 * (r >> 1);
            s.rest[r] = lb + (int64_t(1) << 31) + lh * (int64_t(1) << 32);
        }
    }
}

// The split of step 3: v (a 16-bit value after the dot test) is shared by
// the rule of `s`. Gives what stays in the accumulator; `behindValue` gets
// pending + the behind share (the entry behind, stored as 16 bits: the store
// wraps it) and `pending` the below share.
VEXA_FORCE_INLINE int32_t SplitShares(int32_t v, const LevelStep& s, int32_t& pending, int32_t& behindValue) {
    const int64_t shares = static_cast<int64_t>(v >> 4) * s.share + s.rest[(v >> 2) & 3];
    const int32_t h = static_cast<int32_t>(shares >> 32);
    const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(shares) ^ 0x80000000u);
    behindValue = pending + h;
    pending = b;
    return v - (b + h);
}

// One step of one plane: `a` holds the accumulator (a 16-bit value), `below`
// the error entry at the position; `pending` the below share of the previous
// position of this row, to which this position's behind share is added. On
// return `behindValue` is the value of the entry behind, to be stored as 16
// bits (the store wraps it), and `pending` this position's below share.
// Result: 1 for a dot, else 0.
//
// The accumulator is a serial chain from one position to the next; the step
// keeps it short and its instructions few. Off the chain: the threshold
// (start-up plus noise) and below + level x gain. On it: one add and its
// 16-bit wrap, the test and a select of the spent value (computed beside the
// test), the shares' one multiply-add (LevelStep), two subtractions. Casts
// the plain arithmetic makes that cannot change a value are left out: the
// shares of a 16-bit value are at most 5/16 and 3/8 of it, and the
// accumulator keeps v - b - h, between 0 and v (the share tests check every
// 16-bit value against the plain arithmetic). Level 0 (no dot, the
// accumulator decays by 31/32, truncated) is a branch: levels come in runs,
// so it is predicted.
VEXA_FORCE_INLINE int32_t FastStep(int32_t& a, int32_t below, const LevelStep& s, uint32_t noiseIndex,
                                   int32_t& pending, int32_t& behindValue) {
    const int32_t threshold = s.startup + s.noise[noiseIndex];
    int32_t v = static_cast<int16_t>(a + (below + s.add));
    int32_t dot = 0;
    if (__builtin_expect(s.zero != 0, 0)) {
        v = v * 31 / 32;
    } else {
        dot = v > threshold;
        const int32_t spent = static_cast<int16_t>(v - DOT_WEIGHT);
        v = dot ? spent : v;
    }
    a = SplitShares(v, s, pending, behindValue);
    return dot;
}

// FastStep with the entry below (`below`) and the entry behind (`behind`)
// read and written in place: for walks whose positions do not follow one
// another along one row (cursors that stop at a row's end).
inline int32_t StepAt(int32_t& a, int16_t& below, int16_t& behind, const LevelStep& s, uint32_t noiseIndex) {
    int32_t pending = behind, behindValue;
    const int32_t dot = FastStep(a, below, s, noiseIndex, pending, behindValue);
    behind = static_cast<int16_t>(behindValue);
    below = static_cast<int16_t>(pending);
    return dot;
}

// The step of a coupled pair of planes (cyan with magenta, light cyan with
// light magenta) at one position, entries in place as StepAt. Both planes
// add their error below and level x gain. Coupled (both levels below the
// kernel's limit): the pair decides together on the level sum's threshold,
// and at most one of them gets the dot: plane 0 when its accumulator is the
// larger and its level is not 0, else plane 1 unless its level is 0; both
// then split by the sum's rule. Not coupled: each plane of a level other
// than 0 tests its own threshold and splits by its own rule. A plane of
// level 0 halves its accumulator (truncated towards zero) instead of the
// 31/32 decay. `steps` holds the levels and the sums (up to 2 x 47).
// dot[k] is 1 when plane k fired.
inline void CoupledStepAt(bool coupled, int32_t (&a)[2], int16_t* const (&below)[2], int16_t* const (&behind)[2],
                          const unsigned (&level)[2], const LevelStep* steps, uint32_t noiseIndex, int32_t (&dot)[2]) {
    int32_t v[2];
    for (unsigned k = 0; k < 2; ++k) v[k] = static_cast<int16_t>(a[k] + (*below[k] + steps[level[k]].add));
    const unsigned sum = level[0] + level[1];
    dot[0] = dot[1] = 0;
    if (coupled) {
        const LevelStep& s = steps[sum];
        if (v[0] + v[1] > s.startup + s.noise[noiseIndex]) {
            if (v[0] > v[1] && level[0] != 0)
                dot[0] = 1;
            else if (level[1] != 0)
                dot[1] = 1;
        }
    } else {
        for (unsigned k = 0; k < 2; ++k) {
            const LevelStep& s = steps[level[k]];
            dot[k] = level[k] != 0 && v[k] > s.startup + s.noise[noiseIndex];
        }
    }
    for (unsigned k = 0; k < 2; ++k) {
        if (dot[k]) v[k] = static_cast<int16_t>(v[k] - DOT_WEIGHT);
        if (level[k] == 0) v[k] /= 2;
        int32_t pending = *behind[k], behindValue;
        a[k] = SplitShares(v[k], steps[coupled ? sum : level[k]], pending, behindValue);
        *behind[k] = static_cast<int16_t>(behindValue);
        *below[k] = static_cast<int16_t>(pending);
    }
}

// Set bits of each byte value.
struct BitsInByte {
    uint8_t count[256];
    constexpr BitsInByte() : count() {
        for (unsigned v = 0; v < 256; ++v) count[v] = static_cast<uint8_t>((v & 1) + count[v >> 1]);
    }
};
inline constexpr BitsInByte kBitsInByte{};

// The dots of one output row, positions coming one after another (rising
// when FORWARD, else falling), gathered in a register: each byte of the row is
// written once, when its last position is in (or by Finish), instead of a
// read-modify-write per position. Bits are most significant first; bytes are
// ORed into the line, which is clear outside what the row's run writes. The
// dots are counted from the bytes written.
template <bool FORWARD>
class DotBits {
public:
    explicit DotBits(unsigned char* out) : m_pOut(out) {}

    // Position x gets dot (0 or 1).
    VEXA_FORCE_INLINE void Put(unsigned long x, uint32_t dot) {
        if (FORWARD) {
            m_uBits = m_uBits << 1 | dot;
            if ((x & 7) == 7) Write(x, m_uBits);
        } else {
            m_uBits = m_uBits >> 1 | dot << 7;
            if ((x & 7) == 0) Write(x, m_uBits);
        }
    }

    // Two positions at once: x - 1 and x forward (x odd), x + 1 and x in
    // reverse (x even); `two` holds the dot of the even position in bit 1 and
    // of the odd one in bit 0.
    VEXA_FORCE_INLINE void Put2(unsigned long x, uint32_t two) {
        if (FORWARD) {
            m_uBits = m_uBits << 2 | two;
            if ((x & 7) == 7) Write(x, m_uBits);
        } else {
            m_uBits = m_uBits >> 2 | two << 6;
            if ((x & 7) == 0) Write(x, m_uBits);
        }
    }

    // Writes the byte left open by the last position put (x).
    void Finish(unsigned long x) {
        if (FORWARD) {
            if ((x & 7) != 7) Write(x, m_uBits << (7 - (x & 7)));
        } else {
            if ((x & 7) != 0) Write(x, m_uBits >> (x & 7));
        }
    }

    // Dots in the bytes written so far.
    int32_t Dots() const { return m_iDots; }

private:
    VEXA_FORCE_INLINE void Write(unsigned long x, uint32_t bits) {
        const unsigned char byte = static_cast<unsigned char>(bits);
        m_pOut[x >> 3] |= byte;
        m_iDots += kBitsInByte.count[byte];
    }

    unsigned char* m_pOut;
    uint32_t m_uBits = 0;  // forward: older bits above; reverse: within bits 0..7
    int32_t m_iDots = 0;
};


// ---- The serpentine walk of one plane ------------------------------------------------
//
// A plane of a plain kernel walks one error row: the entry of output position
// x is entry x + 1; entries 0 and positions + 1 are guards that take the
// behind share pushed past either end of a run. A forward line walks its
// positions rising from `start` = first x scale (the entry behind x is x), a
// reverse line falling from `start` = last x scale (the entry behind x is
// x + 2); `perPixel` positions per input pixel (scale, or 1 or 2 for the
// kernels that print fewer). Before the walk the entries on the side where
// it begins are cleared; after it the share that left the run there is
// folded back into the run's first entry.

// Walks input pixels first .. last - 1 of `levels` (none when first >= last)
// from position `start`, in the direction FORWARD. `a` (the accumulator)
// and `n` (the noise index, one step a position) are carried in and out;
// each position's dot goes to sink.Put(x, dot). The row's entries between
// the run's ends are read below and written behind, the last below share
// stored when the walk ends.
template <bool FORWARD, class Sink>
VEXA_FORCE_INLINE void SerpentineSteps(int16_t* row, const unsigned char* levels, const LevelStep* steps,
                                       unsigned long first, unsigned long last, unsigned long start,
                                       unsigned long perPixel, uint32_t& n, int32_t& a, Sink& sink) {
    int32_t behind;
    unsigned long x = start;
    int32_t pending = row[FORWARD ? x : x + 1];
    if (FORWARD) {
        for (unsigned long i = first; i < last; ++i) {
            const LevelStep& st = steps[levels[i]];
            for (unsigned long j = 0; j < perPixel; ++j, ++x) {
                const int32_t dot = FastStep(a, row[x + 1], st, n, pending, behind);
                row[x] = static_cast<int16_t>(behind);
                sink.Put(x, dot);
                n = (n + 1) & 1023u;
            }
        }
        row[x] = static_cast<int16_t>(pending);
    } else {
        for (unsigned long i = last; i-- > first;) {
            const LevelStep& st = steps[levels[i]];
            for (unsigned long j = 0; j < perPixel; ++j) {
                --x;
                const int32_t dot = FastStep(a, row[x + 1], st, n, pending, behind);
                row[x + 2] = static_cast<int16_t>(behind);
                sink.Put(x, dot);
                n = (n + 1) & 1023u;
            }
        }
        row[x + 1] = static_cast<int16_t>(pending);
    }
}

// Clears the entries of `row` (positions + 2 entries) on the side where a
// walk from `start` begins.
inline void ClearBeforeWalk(int16_t* row, bool forward, unsigned long start, unsigned long positions) {
    if (forward)
        memset(row, 0, (start + 1) * sizeof(int16_t));
    else
        memset(row + start + 1, 0, (positions - start + 1) * sizeof(int16_t));
}

// Clears `count` entries of `row` from entry `from` on.
inline void ClearEntries(int16_t* row, unsigned long from, unsigned long count) {
    memset(row + from, 0, count * sizeof(int16_t));
}

// Moves the guard entry `from` into entry `to` (a run's first entry).
inline void FoldEntry(int16_t* row, unsigned long from, unsigned long to) {
    row[to] = Wrap16(row[to] + row[from]);
    row[from] = 0;
}

// Folds the share that left a walk from `start` at its beginning back into
// the run's first entry.
inline void FoldAfterWalk(int16_t* row, bool forward, unsigned long start) {
    if (forward)
        FoldEntry(row, start, start + 1);
    else
        FoldEntry(row, start + 1, start);
}

// One plane of a plain serpentine line, its dots written into `out` (clear
// where the run prints) and counted: the row's edge cleared, the walk, the
// edge folded. Gives the dots.
template <bool FORWARD>
VEXA_FORCE_INLINE int32_t SerpentineWalk(int16_t* row, unsigned long positions, const unsigned char* levels,
                                         const LevelStep* steps, unsigned long first, unsigned long last,
                                         unsigned long start, unsigned long perPixel, uint32_t& n, int32_t& a,
                                         unsigned char* out) {
    ClearBeforeWalk(row, FORWARD, start, positions);
    DotBits<FORWARD> bits(out);
    SerpentineSteps<FORWARD>(row, levels, steps, first, last, start, perPixel, n, a, bits);
    if (first < last) bits.Finish(FORWARD ? start + (last - first) * perPixel - 1 : start - (last - first) * perPixel);
    FoldAfterWalk(row, FORWARD, start);
    return bits.Dots();
}

// SerpentineWalk in the direction of `forward`.
VEXA_FORCE_INLINE int32_t SerpentinePlane(bool forward, int16_t* row, unsigned long positions, const unsigned char* levels,
                               const LevelStep* steps, unsigned long first, unsigned long last,
                               unsigned long scale, unsigned long perPixel, uint32_t& n, int32_t& a,
                               unsigned char* out) {
    return forward ? SerpentineWalk<true>(row, positions, levels, steps, first, last, first * scale, perPixel, n, a, out)
                   : SerpentineWalk<false>(row, positions, levels, steps, first, last, last * scale, perPixel, n, a, out);
}

}  // namespace Halftoning

#endif  // VEXA_HALFTONESTEP_H
