// InkSetPairs.cpp - the lanes of a line pair (see InkSetPairs.h).
//
// The lanes are 16-bit: the accumulator is a 16-bit value, and every sum the
// step makes wraps to 16 bits exactly where the scalar step wraps it (the
// sum a + below + level x gain, the spent value). The threshold (start-up
// plus noise) is compared as a 16-bit value, which StepsFit checks once per
// table. Level 0 decays the accumulator by 31/32 truncated towards zero:
// |v| x 31/32 rounded down (a 16 x 16 bit unsigned high product), given v's
// sign back.
#include "InkSetPairs.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "HalftoneTables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXA_PAIR_LANES 1
#endif

namespace InkSetPairs {

namespace {

using Halftoning::LevelStep;

// The share coefficients of a step, read back from its multiply-add form.
struct Coefficients {
    int64_t below[3], behind[3];  // of v >> 2, v >> 3, v >> 4
};

Coefficients CoefficientsOf(const LevelStep& s) {
    const int64_t kb = static_cast<uint32_t>(s.share), kh = s.share >> 32;
    auto low = [](int64_t rest) { return static_cast<int64_t>(static_cast<uint32_t>(rest)) - (int64_t(1) << 31); };
    auto high = [](int64_t rest) { return rest >> 32; };
    Coefficients c;
    c.below[0] = low(s.rest[1]);
    c.below[1] = low(s.rest[2]) - 2 * c.below[0];
    c.below[2] = kb - 4 * c.below[0] - 2 * c.below[1];
    c.behind[0] = high(s.rest[1]);
    c.behind[1] = high(s.rest[2]) - 2 * c.behind[0];
    c.behind[2] = kh - 4 * c.behind[0] - 2 * c.behind[1];
    return c;
}

unsigned NoiseRowOf(const LevelStep& s) { return static_cast<unsigned>((s.noise - rand_nos[0]) / 1024); }

}  // namespace

bool StepsFit(const LevelStep* steps) {
    const int32_t* const noise = &rand_nos[0][0];
    const int32_t lo = *std::min_element(noise, noise + 4 * 1024), hi = *std::max_element(noise, noise + 4 * 1024);
    if (lo < INT16_MIN || hi > INT16_MAX) return false;
    for (unsigned level = 0; level < 256; ++level) {
        const LevelStep& s = steps[level];
        const int64_t low = static_cast<int64_t>(s.startup) + lo, high = static_cast<int64_t>(s.startup) + hi;
        if (low < INT16_MIN || high > INT16_MAX) return false;
        const ptrdiff_t row = s.noise - rand_nos[0];
        if (row < 0 || row % 1024 != 0 || row / 1024 >= 4) return false;
        const Coefficients c = CoefficientsOf(s);
        for (int k = 0; k < 3; ++k)
            if (c.below[k] < 0 || c.below[k] > 1 || c.behind[k] < 0 || c.behind[k] > (k == 2 ? 2 : 1)) return false;
    }
    return true;
}

namespace {

// A record with no lane set: every noise shuffle byte zeroes its lane.
void ClearRecord(Record& rec) {
    memset(&rec, 0, sizeof rec);
    memset(rec.noiseA, 0x80, sizeof rec.noiseA);
    memset(rec.noiseB, 0x80, sizeof rec.noiseB);
}

// Lane `lane` takes step s, its noise from byte `source` of the noise
// entries of line 2k (lineB: 2k + 1).
void SetLane(Record& rec, unsigned lane, const LevelStep& s, bool lineB, unsigned source) {
    rec.add[lane] = static_cast<int16_t>(s.add);
    rec.startup[lane] = static_cast<int16_t>(s.startup);
    rec.zero[lane] = s.zero ? -1 : 0;
    rec.spend[lane] = s.zero ? 0 : static_cast<int16_t>(-Halftoning::DOT_WEIGHT);
    const Coefficients c = CoefficientsOf(s);
    rec.below2[lane] = c.below[0] ? -1 : 0;
    rec.below3[lane] = c.below[1] ? -1 : 0;
    rec.below4[lane] = c.below[2] ? -1 : 0;
    rec.behind2[lane] = c.behind[0] ? -1 : 0;
    rec.behind3[lane] = c.behind[1] ? -1 : 0;
    rec.behind4[lane] = c.behind[2] >= 1 ? -1 : 0;
    rec.behind4b[lane] = c.behind[2] == 2 ? -1 : 0;
    uint8_t* shuffle = lineB ? rec.noiseB : rec.noiseA;
    shuffle[2 * lane] = static_cast<uint8_t>(source);
    shuffle[2 * lane + 1] = static_cast<uint8_t>(source + 1);
}

}  // namespace

void BuildRecords(Record* records, const LevelStep* steps, const unsigned char (*table)[4], bool forward) {
    for (unsigned level = 0; level < 256; ++level) {
        Record& rec = records[level];
        ClearRecord(rec);
        for (unsigned lane = 0; lane < 4; ++lane) {
            const LevelStep& s = steps[table[level][kLanePhase[lane]]];
            // Column 1 of a line (lanes 0 and 2) takes the second noise entry
            // of a pixel forward and the first in reverse; column 0 the other.
            const bool column1 = (lane & 1) == 0;
            const unsigned entry = column1 == forward ? 1 : 0;
            SetLane(rec, lane, s, lane >= 2, 8 * entry + 2 * NoiseRowOf(s));
        }
    }
}

void BuildBlackRecords(Record* records, const LevelStep* steps) {
    for (unsigned level = 0; level < 256; ++level) {
        Record& rec = records[level];
        ClearRecord(rec);
        // Line 2k in lane 0, line 2k + 1 in lane 1.
        for (unsigned lane = 0; lane < 2; ++lane)
            SetLane(rec, lane, steps[level], lane == 1, 2 * NoiseRowOf(steps[level]));
    }
}

#if defined(VEXA_PAIR_LANES)

bool Available() { return __builtin_cpu_supports("sse4.1") != 0; }

namespace {

// Entry j: the four noise rows at position j mod 1024, one past the end so
// that a 16-byte read at any position holds it and the next.
struct NoiseTable {
    int16_t entry[1025][4];
    NoiseTable() {
        for (unsigned j = 0; j < 1025; ++j)
            for (unsigned r = 0; r < 4; ++r) entry[j][r] = static_cast<int16_t>(rand_nos[r][j & 1023]);
    }
};

const NoiseTable& Noise() {
    static const NoiseTable table;
    return table;
}

#define VEXA_LANES __attribute__((target("sse4.1"), always_inline))

// Lanes 0-3 are the first plane's, 4-7 the second's (PLANES 2; with BLACK,
// lanes 4 and 5). With one plane, lanes 4-7 carry values nobody reads.
template <bool FORWARD, unsigned PLANES, bool BLACK>
__attribute__((target("sse4.1"))) void RunLanes(Walk& w) {
    const __m128i decay = _mm_set1_epi16(static_cast<int16_t>(31 * 2048));  // 31/32 as 0.16 fixed point
    const int16_t* const noise = &Noise().entry[0][0];
    PlaneLanes& p0 = w.plane[0];
    PlaneLanes& p1 = w.plane[PLANES - 1];
    int16_t* const r0 = p0.rows[0];
    int16_t* const r1 = p0.rows[1];
    int16_t* const r2 = p0.rows[2];
    int16_t* const r3 = p0.rows[3];
    int16_t* const r4 = p1.rows[0];
    int16_t* const r5 = p1.rows[1];
    int16_t* const r6 = p1.rows[2];
    int16_t* const r7 = p1.rows[3];
    auto lanes = [](const int32_t* x, const int32_t* y) VEXA_LANES {
        return _mm_setr_epi16(static_cast<int16_t>(x[0]), static_cast<int16_t>(x[1]), static_cast<int16_t>(x[2]),
                              static_cast<int16_t>(x[3]), static_cast<int16_t>(y[0]), static_cast<int16_t>(y[1]),
                              static_cast<int16_t>(y[2]), static_cast<int16_t>(y[3]));
    };
    __m128i a = lanes(p0.acc, p1.acc);
    __m128i pending = lanes(p0.pending, p1.pending);
    const unsigned char* const levels0 = p0.levels;
    const unsigned char* const levels1 = p1.levels;
    const Record* const records0 = p0.records;
    const Record* const records1 = p1.records;
    const unsigned step = w.noiseStep;
    uint32_t nA = w.noiseA, nB = w.noiseB;
    long e = w.start;
    Halftoning::DotBits<FORWARD> bits0A(p0.outA), bits0B(p0.outB), bits1A(p1.outA), bits1B(p1.outB);
    Halftoning::DotBits<FORWARD> blackA(p1.outA), blackB(p1.outB);
    const uint32_t blackNoise = w.blackNoise;
    const __m128i lowOff = _mm_setr_epi32(-1, -1, 0, 0);   // shuffles to zero in lanes 0-3
    const __m128i highOff = _mm_setr_epi32(0, 0, -1, -1);  // and in lanes 4-7
    auto slot = [](const void* field) VEXA_LANES { return _mm_load_si128(static_cast<const __m128i*>(field)); };
    auto pixel = [&](unsigned long i) VEXA_LANES {
        const Record& q0 = records0[levels0[i]];
        const Record& q1 = records1[PLANES == 2 ? levels1[i] : 0];
        // The first and second value of a slot for all lanes.
        __m128i first, second;
        auto split = [&](const void* f0, const void* f1) VEXA_LANES {
            const __m128i x = slot(f0);
            if (PLANES == 2) {
                const __m128i y = slot(f1);
                first = _mm_unpacklo_epi64(x, y);
                second = _mm_unpackhi_epi64(x, y);
            } else {
                first = x;
                second = _mm_unpackhi_epi64(x, x);
            }
        };
        __m128i below = _mm_cvtsi32_si128(static_cast<uint16_t>(r0[e]));
        below = _mm_insert_epi16(below, r1[e], 1);
        below = _mm_insert_epi16(below, r2[e], 2);
        below = _mm_insert_epi16(below, r3[e], 3);
        if (PLANES == 2) {
            below = _mm_insert_epi16(below, r4[e], 4);
            below = _mm_insert_epi16(below, r5[e], 5);
            if (!BLACK) {
                below = _mm_insert_epi16(below, r6[e], 6);
                below = _mm_insert_epi16(below, r7[e], 7);
            }
        }
        split(q0.add, q1.add);
        const __m128i v = _mm_add_epi16(a, _mm_add_epi16(below, first));
        const __m128i startup = second;
        split(q0.noiseA, q1.noiseA);
        auto source = [&](uint32_t n) VEXA_LANES {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + 4 * n));
        };
        __m128i noiseBoth;
        if (BLACK) {
            // The colour lanes shuffle the pixel's first two entries, black
            // its own entry further on.
            noiseBoth = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(source(nA), _mm_or_si128(first, highOff)),
                             _mm_shuffle_epi8(source(nB), _mm_or_si128(second, highOff))),
                _mm_or_si128(_mm_shuffle_epi8(source((nA + blackNoise) & 1023u), _mm_or_si128(first, lowOff)),
                             _mm_shuffle_epi8(source((nB + blackNoise) & 1023u), _mm_or_si128(second, lowOff))));
        } else {
            noiseBoth = _mm_or_si128(_mm_shuffle_epi8(source(nA), first), _mm_shuffle_epi8(source(nB), second));
        }
        const __m128i threshold = _mm_add_epi16(noiseBoth, startup);
        split(q0.zero, q1.zero);
        const __m128i zero = first, spend = second;
        // A dot spends its weight (level 0 has no dot); level 0 decays to
        // 31/32, truncated towards zero. The chain from one pixel to the next
        // runs through here and the shares, so both are kept short: the dot
        // mask for the bits is made beside it.
        const __m128i above = _mm_cmpgt_epi16(v, threshold);
        const __m128i spent = _mm_add_epi16(v, _mm_and_si128(above, spend));
        const __m128i decayed = _mm_sign_epi16(_mm_mulhi_epu16(_mm_abs_epi16(v), decay), v);
        const __m128i u = _mm_blendv_epi8(spent, decayed, zero);
        const __m128i dot = _mm_andnot_si128(zero, above);
        const __m128i s2 = _mm_srai_epi16(u, 2), s3 = _mm_srai_epi16(u, 3), s4 = _mm_srai_epi16(u, 4);
        split(q0.below2, q1.below2);
        __m128i belowShare = _mm_and_si128(s2, first), behindShare = _mm_and_si128(s2, second);
        split(q0.below3, q1.below3);
        belowShare = _mm_add_epi16(belowShare, _mm_and_si128(s3, first));
        behindShare = _mm_add_epi16(behindShare, _mm_and_si128(s3, second));
        split(q0.below4, q1.below4);
        const __m128i b4 = _mm_and_si128(s4, first), h4 = _mm_and_si128(s4, second);
        split(q0.behind4b, q1.behind4b);
        belowShare = _mm_add_epi16(belowShare, b4);
        behindShare = _mm_add_epi16(behindShare, _mm_add_epi16(h4, _mm_and_si128(s4, first)));
        a = _mm_sub_epi16(_mm_sub_epi16(u, belowShare), behindShare);
        const __m128i behind = _mm_add_epi16(pending, behindShare);
        pending = belowShare;
        const long back = FORWARD ? e - 1 : e + 1;
        r0[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 0));
        r1[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 1));
        r2[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 2));
        r3[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 3));
        if (PLANES == 2) {
            r4[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 4));
            r5[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 5));
            if (!BLACK) {
                r6[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 6));
                r7[back] = static_cast<int16_t>(_mm_extract_epi16(behind, 7));
            }
        }
        const uint32_t dots = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(dot, dot)));
        const unsigned long x = FORWARD ? 2 * i + 1 : 2 * i;
        bits0A.Put2(x, dots & 3);
        bits0B.Put2(x, (dots >> 2) & 3);
        if (BLACK) {
            blackA.Put(i, (dots >> 4) & 1);
            blackB.Put(i, (dots >> 5) & 1);
        } else if (PLANES == 2) {
            bits1A.Put2(x, (dots >> 4) & 3);
            bits1B.Put2(x, (dots >> 6) & 3);
        }
        nA = (nA + step) & 1023u;
        nB = (nB + step) & 1023u;
        e += FORWARD ? 1 : -1;
    };
    // Quiet pixels: where every lane that is read has a zero accumulator
    // and nothing behind the cursor, a pixel of level 0 in every plane with
    // zero error below it leaves everything zero: no dot, the accumulators
    // and the entry behind stay 0, and the entry it writes behind the cursor
    // (the one read below at the pixel before) is 0 already, except for the
    // first such pixel after an inky one. A run of them (white paper between
    // and around the ink, once the error has died away) is stepped over: the
    // entry behind is cleared once, the noise moves on, and the open bytes of
    // dots get their zeros (after four pixels, eight positions, the bits
    // held are all zero, as further zeros leave them).
    const __m128i live = PLANES == 1 ? _mm_setr_epi32(-1, -1, 0, 0)
                         : BLACK    ? _mm_setr_epi32(-1, -1, -1, 0)
                                    : _mm_set1_epi32(-1);
    auto levelZeroIsQuiet = [&](const Record& q, unsigned count) {
        for (unsigned k = 0; k < count; ++k)
            if (q.zero[k] != -1 || q.add[k] != 0) return false;
        return true;
    };
    const bool quietRuns = w.quiet && levelZeroIsQuiet(records0[0], 4) &&
                           (PLANES == 1 || levelZeroIsQuiet(records1[0], BLACK ? 2 : 4));
    auto quietAt = [&](unsigned long i, long at) VEXA_LANES {
        int32_t any = levels0[i] | r0[at] | r1[at] | r2[at] | r3[at];
        if (PLANES == 2) {
            any |= levels1[i] | r4[at] | r5[at];
            if (!BLACK) any |= r6[at] | r7[at];
        }
        return any == 0;
    };
    // Steps over the quiet pixels that follow pixel i (in walk order) and
    // gives the last pixel stepped over, or i.
    unsigned long stepped = 0;
    auto quietRun = [&](unsigned long i) VEXA_LANES {
        if (!quietRuns || !_mm_testz_si128(_mm_or_si128(a, pending), live)) return i;
        const unsigned long end = FORWARD ? w.last : w.first;
        unsigned long j = i;
        long at = e;
        while ((FORWARD ? j + 1 < end : j > end) && quietAt(FORWARD ? j + 1 : j - 1, at)) {
            j = FORWARD ? j + 1 : j - 1;
            at += FORWARD ? 1 : -1;
        }
        const unsigned long n = FORWARD ? j - i : i - j;
        if (n == 0) return i;
        stepped += n;
        const long back = FORWARD ? e - 1 : e + 1;
        r0[back] = r1[back] = r2[back] = r3[back] = 0;
        if (PLANES == 2) {
            r4[back] = r5[back] = 0;
            if (!BLACK) r6[back] = r7[back] = 0;
        }
        for (unsigned long k = 1; k <= n && k <= 8; ++k) {
            const unsigned long p = FORWARD ? i + k : i - k;
            if (k <= 4) {
                const unsigned long x = FORWARD ? 2 * p + 1 : 2 * p;
                bits0A.Put2(x, 0);
                bits0B.Put2(x, 0);
                if (PLANES == 2 && !BLACK) {
                    bits1A.Put2(x, 0);
                    bits1B.Put2(x, 0);
                }
            }
            if (BLACK) {
                blackA.Put(p, 0);
                blackB.Put(p, 0);
            }
        }
        nA = static_cast<uint32_t>((nA + n * step) & 1023u);
        nB = static_cast<uint32_t>((nB + n * step) & 1023u);
        e = at;
        return j;
    };
    const unsigned long first = w.first, last = w.last;
    if (FORWARD) {
        for (unsigned long i = first; i < last; ++i) {
            pixel(i);
            i = quietRun(i);
        }
    } else {
        for (unsigned long i = last; i-- > first;) {
            pixel(i);
            i = quietRun(i);
        }
    }
    if (first < last) {
        const unsigned long x = FORWARD ? 2 * last - 1 : 2 * first;
        bits0A.Finish(x);
        bits0B.Finish(x);
        if (BLACK) {
            blackA.Finish(FORWARD ? last - 1 : first);
            blackB.Finish(FORWARD ? last - 1 : first);
        } else if (PLANES == 2) {
            bits1A.Finish(x);
            bits1B.Finish(x);
        }
    }
    w.stepped = stepped;
    p0.dots[0] = bits0A.Dots();
    p0.dots[1] = bits0B.Dots();
    if (BLACK) {
        p1.dots[0] = blackA.Dots();
        p1.dots[1] = blackB.Dots();
    } else if (PLANES == 2) {
        p1.dots[0] = bits1A.Dots();
        p1.dots[1] = bits1B.Dots();
    }
    const long back = FORWARD ? e - 1 : e + 1;
    alignas(16) int16_t out[2][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(out[0]), pending);
    _mm_store_si128(reinterpret_cast<__m128i*>(out[1]), a);
    for (unsigned p = 0; p < PLANES; ++p)
        for (unsigned k = 0; k < (BLACK && p == 1 ? 2u : 4u); ++k) {
            PlaneLanes& lanesOf = w.plane[p];
            lanesOf.rows[k][back] = out[0][4 * p + k];
            lanesOf.pending[k] = out[0][4 * p + k];
            lanesOf.acc[k] = out[1][4 * p + k];
        }
}

#undef VEXA_LANES

}  // namespace

void Run(Walk& walk) {
    if (walk.planes == 2 && walk.black) {
        if (walk.forward)
            RunLanes<true, 2, true>(walk);
        else
            RunLanes<false, 2, true>(walk);
    } else if (walk.planes == 2) {
        if (walk.forward)
            RunLanes<true, 2, false>(walk);
        else
            RunLanes<false, 2, false>(walk);
    } else {
        if (walk.forward)
            RunLanes<true, 1, false>(walk);
        else
            RunLanes<false, 1, false>(walk);
    }
}

#else

bool Available() { return false; }
void Run(Walk&) {}

#endif

}  // namespace InkSetPairs
