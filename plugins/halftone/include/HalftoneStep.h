// HalftoneStep.h - the diffusion step of HalftoneTables.h in the form the
// kernels' inner loops run it.
//
// The step itself is the one of Halftoning::TestDot and Halftoning::Distribute
// (and of InkSet::Step), bit for bit; what differs is where its state lives:
//
// - Everything a level decides (level x gain, start-up offset, noise row,
//   share rule) is looked up once per kernel in a LevelStep table, and once
//   per pixel by the loop, not at every position.
// - The share rule becomes a multiply-add, so the split has no branch; the dot test
//   is a comparison whose result is used as a number, not a jump.
// - The accumulator lives in a local. The error row is touched once for
//   reading (the entry below) and once for writing (the entry behind, which
//   gets the "below" share of the previous position plus its own "behind"
//   share): the share that Distribute stores at the entry below is kept in a
//   local (`pending`) until the position after it adds its behind share, and
//   is written then. A loop stores the last pending value when it ends.
//
// The loops that use it keep every value they touch per position in locals,
// so no store through a byte pointer forces a reload of the kernel's members.
#ifndef VEXA_HALFTONESTEP_H
#define VEXA_HALFTONESTEP_H

#include <stdint.h>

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
// test), the shares' one multiply-add (LevelStep), two subtractions. Casts the reference makes that cannot change a
// value are left out: the shares of a 16-bit value are at most 5/16 and 3/8
// of it, and the accumulator keeps v - b - h, between 0 and v (the share
// tests check every 16-bit value against the reference). Level 0 (no dot,
// the accumulator decays by 31/32, truncated) is a branch: levels come in
// runs, so it is predicted.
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
    const int64_t shares = static_cast<int64_t>(v >> 4) * s.share + s.rest[(v >> 2) & 3];
    const int32_t h = static_cast<int32_t>(shares >> 32);
    const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(shares) ^ 0x80000000u);
    a = v - (b + h);
    behindValue = pending + h;
    pending = b;
    return dot;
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

}  // namespace Halftoning

#endif  // VEXA_HALFTONESTEP_H
