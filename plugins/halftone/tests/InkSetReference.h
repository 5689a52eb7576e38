// InkSetReference.h - plain reference versions of the four-, five- and
// six-ink kernels for the tests, written straight from the description of the
// routines: every position computed in closed form, nothing shared with the
// kernels but the start-up, noise-row and noise data.
#ifndef VEXA_INKSETREFERENCE_H
#define VEXA_INKSETREFERENCE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "HalftoneTables.h"
#include "InkSetTables.h"

namespace ref {

// ---- Share maps, from the lists of level ranges per pattern -------------------

// "pattern:from-to,from-to;pattern:..." -> 256 patterns (0 where no range says).
inline std::vector<int> Map(const std::string& text) {
    // Every level starts at pattern 0, so a level that no range names keeps pattern 0, whose row
    // in Shares is all zeros: the accumulator then keeps all of its error and shares nothing.
    std::vector<int> map(256, 0);
    size_t at = 0;
    while (at < text.size()) {
        // Each entry must have the form pattern:ranges. std::stoi throws on text that is not a
        // number, so the strings below must stay well formed.
        const size_t colon = text.find(':', at);
        const int pattern = std::stoi(text.substr(at, colon - at));
        size_t end = text.find(';', colon);
        // The last entry has no ';', so its end is the string's end; at = end + 1 then passes the
        // size and ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string ranges = text.substr(colon + 1, end - colon - 1);
        size_t r = 0;
        while (r < ranges.size()) {
            size_t comma = ranges.find(',', r);
            if (comma == std::string::npos) comma = ranges.size();
            const std::string range = ranges.substr(r, comma - r);
            const size_t dash = range.find('-');
            const int from = std::stoi(range.substr(0, dash));
            // A range without a dash names one level. For example, "3:2,253" sets levels 2 and 253
            // to pattern 3.
            const int to = dash == std::string::npos ? from : std::stoi(range.substr(dash + 1));
            // Levels must lie in 0..255. Where ranges overlap, the later entry wins because it
            // overwrites the earlier pattern.
            for (int l = from; l <= to; ++l) map[l] = pattern;
            // Steps past the comma; after the last range, comma equals the size, so r passes it
            // and the loop stops.
            r = comma + 1;
        }
        at = end + 1;
    }
    return map;
}

// Built once on first use and shared by every Tables that T100 returns.
inline const std::vector<int>& W100() {
    static const std::vector<int> m = Map(
        "2:0-1,254-255;3:2,253;4:3-5,250-252;5:6-14,82-83,172-173,241-249;"
        "6:15-32,63-66,72-78,84-117,138-171,177-183,189-192,223-240;7:33,222;"
        "8:34-40,50-62,67-69,118-124,131-137,186-188,193-205,215-221;9:41-49,206-214;"
        "10:70-71,184-185;11:79-81,174-176;12:125-130");
    return m;
}
// Shared by T75 and T50, which differ only in their gain.
inline const std::vector<int>& W50() {
    static const std::vector<int> m = Map(
        "1:0-1;2:2;3:3-4;4:5-10;5:11-28,164-167;6:29-64,126-133,144-157,168-235;7:65-66;"
        "8:67-81,100-125,134-139,236-248;9:82-99;10:140-143;11:158-163;12:249-255");
    return m;
}
inline const std::vector<int>& W25() {
    static const std::vector<int> m =
        Map("1:0-2;2:3-4;3:5-9;4:10-20;5:21-57;6:58-127,251-255;7:128-132;8:133-162,200-250;9:163-199");
    return m;
}
inline const std::vector<int>& W12_5() {
    // Pattern 6 appears twice here, so levels 209-217 take pattern 9 between two pattern-6 ranges.
    static const std::vector<int> m = Map("1:0-4;2:5-11;3:12-20;4:21-42;5:43-114;6:115-208;9:209-217;6:218-255");
    return m;
}

// below and behind as multiples of (a >> 2, a >> 3, a >> 4), by pattern.
inline void Shares(int pattern, int a, int& below, int& behind) {
    // Row k[pattern] holds the coefficients of (a >> 2, a >> 3, a >> 4): the first three give the
    // below share and the last three the behind share. For example, pattern 5 gives below = a >> 3
    // and behind = a >> 2 plus a >> 4.
    static const int k[13][6] = {{0, 0, 0, 0, 0, 0},
                                 {0, 0, 1, 0, 0, 2}, {0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 1},
                                 {0, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 0},
                                 {1, 0, 0, 1, 0, 1}, {1, 0, 1, 1, 0, 1}, {0, 1, 1, 1, 1, 0},
                                 {0, 1, 0, 1, 1, 0}, {0, 1, 1, 1, 0, 1}, {1, 0, 0, 1, 1, 0}};
    // Worked example: a = 100 gives q = 25, 12, 6, so pattern 5 yields below 12 and behind 31, and
    // the accumulator keeps 57.
    const int q[3] = {a >> 2, a >> 3, a >> 4};
    below = k[pattern][0] * q[0] + k[pattern][1] * q[1] + k[pattern][2] * q[2];
    behind = k[pattern][3] * q[0] + k[pattern][4] * q[1] + k[pattern][5] * q[2];
}

// Keeps only the low 16 bits and reads them as a signed value, copying 16-bit wraparound. For
// example, 40000 becomes -25536.
inline int16_t W16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFF)); }

// The parameters of one ink strength: the gain per level, the start-up thresholds per level, the
// per-level choice of noise row, and the level-to-pattern share map.
struct Tables {
    int gain;
    const int32_t* startup;
    const int32_t* random;  // null: row 0
    const std::vector<int>* weights;
    // The threshold for a level is its start-up value plus entry n of the chosen rand_nos row, so
    // a plane's threshold varies with the noise position n as well as with the level.
    int Threshold(int index, int n) const { return startup[index] + rand_nos[random ? random[index] : 0][n]; }
};

// Gains scale with strength. At 100 the gain is 16, so level 255 adds 255 x 16 = 4080, which
// equals the weight Diffuse subtracts for a dot.
inline Tables T100() { return {16, Startup100_1x1, Random100, &W100()}; }
inline Tables T75() { return {12, Startup50_1x1, Random50, &W50()}; }
inline Tables T50() { return {8, Startup50_1x1, Random50, &W50()}; }
inline Tables T25() { return {4, Startup25_1x1, Random25, &W25()}; }
// Without a random table, every level draws its threshold noise from row 0.
inline Tables T12_5() { return {2, Startup12_5_1x1, nullptr, &W12_5()}; }

// Shares the accumulator by `pattern` into the below and behind entries.
inline void Distribute(int pattern, int16_t& acc, int16_t& below, int16_t& behind) {
    // The below entry is replaced by its share, the behind entry adds its share, and the
    // accumulator keeps the rest. Each value is wrapped to 16 bits.
    int b, h;
    Shares(pattern, acc, b, h);
    below = W16(b);
    behind = W16(behind + h);
    acc = W16(acc - b - h);
}

// Accumulate, test (or decay at level 0), share. True for a dot.
inline bool Diffuse(const Tables& t, int level, int16_t& acc, int16_t& below, int16_t& behind, int n) {
    // The error left in this position's entry by the line before, plus level x gain, is added
    // before the test.
    acc = W16(acc + below + level * t.gain);
    bool dot = false;
    if (level == 0) {
        // Level 0 never prints and decays toward 0 instead, with division truncating toward zero.
        // For example, 320 becomes 310 and -320 becomes -310.
        acc = W16(acc * 31 / 32);
    } else if (acc > t.Threshold(level, n)) {
        dot = true;
        acc = W16(acc - 4080);
    }
    // The share pattern is looked up by the level even when the level is 0.
    Distribute((*t.weights)[level], acc, below, behind);
    return dot;
}

// Level tables: below the cap the N x L units fill the phases in order, a
// group rising together.
inline int Level(int phases, int level, int phase) {
    // Gives the level a phase sees. From the cap upward, every phase gets the input level
    // unchanged; below the cap, the phases receive N x level units one after another.
    auto clamp = [](int v, int cap) { return v < 0 ? 0 : v > cap ? cap : v; };
    // Two phases: phase 0 fills first, up to 24. For example, level 18 gives 36 units, so phase 0
    // gets 24 and phase 1 gets 12.
    if (phases == 2) return level >= 24 ? level : clamp(2 * level - 24 * phase, 24);
    if (phases == 4) {
        // Phase 0 fills first, then phase 2, phase 1 and phase 3. For example, level 10 gives 40
        // units: phase 0 gets 16, phase 2 gets 16, phase 1 gets 8 and phase 3 gets 0.
        const int order[4] = {0, 2, 1, 3};  // fill position of phases 0..3
        return level >= 16 ? level : clamp(4 * level - 16 * order[phase], 16);
    }
    // Eight phases: phases 0, 4, 2 and 6 each fill to 32 in turn; phases 1 and 5 then rise
    // together on half of what is left, and phases 3 and 7 last. For example, level 20 gives 160
    // units: 32 each for phases 0, 4, 2 and 6, 16 each for phases 1 and 5, and 0 for phases 3 and
    // 7.
    if (level >= 32) return level;
    switch (phase) {
    case 0: return clamp(8 * level, 32);
    case 4: return clamp(8 * level - 32, 32);
    case 2: return clamp(8 * level - 64, 32);
    case 6: return clamp(8 * level - 96, 32);
    case 1: case 5: return clamp((8 * level - 128) / 2, 32);
    default: return clamp((8 * level - 192) / 2, 32);  // 3, 7
    }
}

// Selects the branch Convert runs and, through Kernel, the number of phases and the row length.
enum Family { PLAIN, ONE_PER_PIXEL, MIXED, COUPLED, COUPLED_TWICE, PHASE, MIXED_PHASE4 };

struct Config {
    const char* name;
    int inks;            // 4 or 6 input planes
    Family family;
    Tables first, second;
    int cc, cr;          // phase cell
    bool scaleOne;
    unsigned alternate;  // planes printed on every other column
    unsigned silent;     // planes never printed
    int strideFactor;    // S1 = P x this (2: S1 = the bytes of 2 x scale x width dots, the line 3 S1 + P)
    int planeFactor;     // bytes per line = P x this (stride factor 1)
    int scaleMultiple;
};

// The reference kernel: state as the routine describes it.
struct Kernel {
    // The rows and accumulators carry error from one Convert call to the next, so the lines of a
    // page must be converted in order on the same Kernel.
    Config c;
    // s1 and s2 are the plane strides used by Offset, and bytes is the size of one output line.
    unsigned long scale, width, s1, s2, bytes;
    std::vector<std::vector<int16_t>> rows;  // [plane * phases + phase]
    std::vector<int16_t> acc;
    // Dots set per plane, counted by Set.
    long counts[6] = {0, 0, 0, 0, 0, 0};
    int phases;

    Kernel(const Config& config, unsigned long scaleIn, unsigned long widthIn) : c(config), scale(scaleIn), width(widthIn) {
        // p is the bytes of scale x width dots, rounded up. For example, scale 2 and width 10 give
        // 20 dots, so p = (19 >> 3) + 1 = 3.
        const unsigned long p = ((scale * width - 1) >> 3) + 1;
        s1 = p * c.strideFactor;
        s2 = c.inks == 6 ? p : 0;
        bytes = p * c.planeFactor;
        // For example, scale 1 and width 10 give s1 = 3 and p = 2, so bytes = 3 x 3 + 2 = 11.
        if (c.strideFactor == 2) {
            // Colour at twice the black's resolution: three colour planes of
            // the bytes of 2 x scale x width dots, the black plane after them.
            s1 = ((2 * scale * width - 1) >> 3) + 1;
            bytes = 3 * s1 + p;
        }
        phases = c.family == PHASE || c.family == MIXED_PHASE4 ? c.cc * c.cr : 1;
        // MIXED_PHASE4 always keeps four phase rows, whatever its cc x cr (1 x 2 in Configs).
        if (c.family == MIXED_PHASE4) phases = 4;
        // Each row has one guard entry at each end, index 0 and span + 1, so the behind entry of
        // the first and last positions stays inside the row.
        unsigned long span;  // entries = span + 2
        switch (c.family) {
        // MIXED has two row positions per dot column.
        case MIXED: span = 2 * width * scale; break;
        case PHASE: span = c.scaleOne ? width : width * scale / c.cc; break;
        case MIXED_PHASE4: span = width; break;
        default: span = width * scale;
        }
        // One zeroed row per plane and phase, silent planes included.
        rows.assign(c.inks * phases, std::vector<int16_t>(span + 2, 0));
        acc.assign(c.inks * phases, 0);
    }
    // Rows and accumulators are stored plane-major: entry plane x phases + phase.
    int16_t& A(int plane, int phase) { return acc[plane * phases + phase]; }
    std::vector<int16_t>& Row(int plane, int phase) { return rows[plane * phases + phase]; }
    // Planes 0-2 use the first strength; plane 3 and the six-ink planes 4 and 5 use the second.
    const Tables& T(int plane) const { return plane < 3 ? c.first : c.second; }
    unsigned long Offset(int plane) const {
        // Four inks: planes 0-2 are s1 apart and plane 3 follows them. With stride factor 2, plane
        // 3 starts after the three wider colour planes.
        if (c.inks == 4) return (plane < 3 ? plane : 3) * s1;
        // Six inks are laid out in the order 0, 1, 2, 4, 5, 3, so plane 3 comes last.
        const unsigned long six[6] = {0, s1, 2 * s1, 2 * s1 + 3 * s2, 2 * s1 + s2, 2 * s1 + 2 * s2};
        return six[plane];
    }
    void Set(std::vector<unsigned char>& out, int plane, unsigned long x) {
        // Bits are stored most significant first. For example, x = 10 sets mask 0x20 in byte 1 of
        // the plane; .at throws if the position falls outside the line.
        out.at(Offset(plane) + x / 8) |= static_cast<unsigned char>(1u << (7 - x % 8));
        ++counts[plane];
    }
    // The noise position of a line starts from row 0 of rand_nos, so each line begins at a
    // different point of the noise.
    static int Noise(unsigned long line) { return rand_nos[0][line % 1024] % 1024; }

    // src holds each plane's width levels one after another. Only pixels first..last-1 are
    // diffused, and out is a freshly zeroed line of bytes.
    std::vector<unsigned char> Convert(const std::vector<unsigned char>& src, unsigned long line, unsigned long first,
                                       unsigned long last) {
        std::vector<unsigned char> out(bytes, 0);
        auto L = [&](int plane, unsigned long i) { return static_cast<int>(src.at(plane * width + i)); };
        // n is shared by all planes at a position and advanced once per position (for
        // MIXED_PHASE4, once per colour column and once for black).
        int n = Noise(line);
        auto next = [&] { n = (n + 1) % 1024; };
        if (c.family == PLAIN || c.family == ONE_PER_PIXEL || c.family == MIXED || c.family == COUPLED ||
            c.family == COUPLED_TWICE) {
            const bool mixed = c.family == MIXED;
            const unsigned long unit = mixed ? 2 * scale : scale;      // row positions per pixel span
            // ONE_PER_PIXEL takes one position per pixel, so pixel i lands at x = first x scale +
            // (i - first); MIXED takes two and the others take scale.
            const unsigned long per = c.family == ONE_PER_PIXEL ? 1 : mixed ? 2 : scale;
            const unsigned long positions = width * unit;
            auto pass = [&](bool forward) {
                if (forward) {
                    const unsigned long f = first * unit;
                    // Clears entries 0..f so that error left left of the span from an earlier line
                    // does not enter this pass.
                    for (auto& row : rows) for (unsigned long e = 0; e <= f; ++e) row.at(e) = 0;
                    for (unsigned long i = first; i < last; ++i)
                        for (unsigned long s = 0; s < per; ++s) {
                            // Worked example: with per 2 and first 3, f = 6, so pixel 4 at s = 1
                            // uses x = 6 + 2 + 1 = 9.
                            const unsigned long x = f + (i - first) * per + s;
                            // A forward position reads entry x + 1 and pushes error behind into
                            // entry x.
                            Position(L, i, x, x, forward, line, out, n, first, last);
                            next();
                        }
                    // The error pushed behind the first position lands in entry f; folding it into
                    // f + 1 keeps it for the next line.
                    for (auto& row : rows) { row.at(f + 1) = W16(row.at(f + 1) + row.at(f)); row.at(f) = 0; }
                } else {
                    const unsigned long l = last * unit;
                    // Going backward, the entries after l are cleared instead, and the behind
                    // entry is x + 2.
                    for (auto& row : rows) for (unsigned long e = l + 1; e <= positions + 1; ++e) row.at(e) = 0;
                    for (unsigned long i = last; i-- > first;)
                        for (unsigned long s = 0; s < per; ++s) {
                            // The last pixel's first sub-position is l - 1, and x then falls by
                            // one per sub-position.
                            const unsigned long x = l - 1 - (last - 1 - i) * per - s;
                            Position(L, i, x, x + 2, forward, line, out, n, first, last);
                            next();
                        }
                    for (auto& row : rows) { row.at(l) = W16(row.at(l) + row.at(l + 1)); row.at(l + 1) = 0; }
                }
            };
            // Both passes run over the same line: they add dots into the same out and continue the
            // same noise position n.
            if (c.family == COUPLED_TWICE) {
                pass(true);
                pass(false);
            } else {
                // Odd lines run forward and even lines backward.
                pass(line % 2 == 1);
            }
        } else if (c.family == PHASE) {
            const unsigned long S = c.scaleOne ? 1 : scale;
            const unsigned long t = line % (2 * c.cr), r = t % c.cr;
            const bool forward = t < static_cast<unsigned long>(c.cr);
            // Row entries are counted in phase cells of cc dots, so the bounds are dot positions
            // divided by cc.
            const unsigned long lo = first * S / c.cc, hi = last * S / c.cc, span = width * S / c.cc;
            for (int p = 0; p < c.inks; ++p) {
                if (c.silent >> p & 1) continue;
                for (int u = 0; u < c.cc; ++u) {
                    // Only the cc phases of row r are used on this line, so only they are cleared.
                    auto& row = Row(p, r + c.cr * u);
                    for (unsigned long e = 0; e <= lo; ++e) row.at(e) = 0;
                    for (unsigned long e = hi + 1; e <= span + 1; ++e) row.at(e) = 0;
                }
            }
            auto position = [&](unsigned long i, unsigned long j) {
                const unsigned long X = i * S + j;
                // Worked example: cc = 2 and X = 5 give phase k = r + cr x 1 and entry e = 3,
                // because the cc neighbouring dots share one entry position in their separate
                // phase rows.
                const int k = static_cast<int>(r + c.cr * (j % c.cc));
                const unsigned long e = X / c.cc + 1, behind = forward ? e - 1 : e + 1;
                for (int p = 0; p < c.inks; ++p) {
                    if (c.silent >> p & 1) continue;
                    auto& row = Row(p, k);
                    if (Diffuse(T(p), Level(phases, L(p, i), k), A(p, k), row.at(e), row.at(behind), n))
                        Set(out, p, (c.alternate >> p & 1) ? 2 * i + (forward ? 0 : 1) : X);
                }
                next();
            };
            if (forward) {
                for (unsigned long i = first; i < last; ++i)
                    for (unsigned long j = 0; j < S; ++j) position(i, j);
            } else {
                // Going backward, both the pixels and their sub-positions are visited in reverse.
                for (unsigned long i = last; i-- > first;)
                    for (unsigned long j = S; j-- > 0;) position(i, j);
            }
            for (int p = 0; p < c.inks; ++p) {
                if (c.silent >> p & 1) continue;
                for (int u = 0; u < c.cc; ++u) {
                    auto& row = Row(p, r + c.cr * u);
                    // Folds the guard entry behind the span's first visited position into its
                    // neighbour, as in the plain pass.
                    const unsigned long from = forward ? lo : hi + 1, to = forward ? lo + 1 : hi;
                    row.at(to) = W16(row.at(to) + row.at(from));
                    row.at(from) = 0;
                }
            }
        } else {  // MIXED_PHASE4
            const unsigned long r = line % 2;
            const bool forward = line % 4 < 2;
            // The colour planes use phases r and r + 2, one per half-column; black uses only phase
            // r.
            std::vector<std::pair<int, int>> used = {{0, (int)r}, {1, (int)r}, {2, (int)r}, {0, (int)r + 2},
                                                     {1, (int)r + 2}, {2, (int)r + 2}, {3, (int)r}};
            for (auto& pk : used) {
                auto& row = Row(pk.first, pk.second);
                for (unsigned long e = 0; e <= first; ++e) row.at(e) = 0;
                for (unsigned long e = last + 1; e <= width + 1; ++e) row.at(e) = 0;
            }
            auto pixel = [&](unsigned long i) {
                const unsigned long e = i + 1, behind = forward ? e - 1 : e + 1;
                // Going forward the half-columns are visited 0 then 1, going backward 1 then 0, so
                // they follow the direction of travel.
                const int order[2] = {forward ? 0 : 1, forward ? 1 : 0};
                for (int c2 : order) {
                    const int k = static_cast<int>(r) + 2 * c2;
                    for (int p = 0; p < 3; ++p) {
                        auto& row = Row(p, k);
                        // Colour dots go to column 2i + c2, twice the black resolution.
                        if (Diffuse(c.first, Level(4, L(p, i), k), A(p, k), row.at(e), row.at(behind), n))
                            Set(out, p, 2 * i + c2);
                    }
                    next();
                }
                auto& row = Row(3, static_cast<int>(r));
                // Black uses its raw level, the second tables and column i, then takes its own
                // noise step, so each pixel advances n three times.
                if (Diffuse(c.second, L(3, i), A(3, static_cast<int>(r)), row.at(e), row.at(behind), n)) Set(out, 3, i);
                next();
            };
            if (forward) {
                for (unsigned long i = first; i < last; ++i) pixel(i);
            } else {
                for (unsigned long i = last; i-- > first;) pixel(i);
            }
            for (auto& pk : used) {
                auto& row = Row(pk.first, pk.second);
                const unsigned long from = forward ? first : last + 1, to = forward ? first + 1 : last;
                row.at(to) = W16(row.at(to) + row.at(from));
                row.at(from) = 0;
            }
        }
        return out;
    }

    // One position of the plain, mixed and coupled routines.
    template <class Levels>
    void Position(Levels& L, unsigned long i, unsigned long x, unsigned long behind, bool forward, unsigned long,
                  std::vector<unsigned char>& out, int n, unsigned long first, unsigned long last) {
        // Coupled families work on all six planes at once, so they take their own path.
        if (c.family == COUPLED || c.family == COUPLED_TWICE) {
            Coupled(L, i, x, behind, out, n);
            return;
        }
        for (int p = 0; p < c.inks; ++p) {
            auto& row = Row(p, 0);
            // Each plane uses phase 0 only; a plane without a dot still shares its error through
            // Diffuse.
            if (!Diffuse(T(p), L(p, i), A(p, 0), row.at(x + 1), row.at(behind), n)) continue;
            if (c.family == MIXED && p == 3)  // the pixel's black column
                Set(out, 3, forward ? first * scale + (i - first) : last * scale - (last - i));
            else
                Set(out, p, x);
        }
    }

    template <class Levels>
    void Coupled(Levels& L, unsigned long i, unsigned long x, unsigned long behind, std::vector<unsigned char>& out,
                 int n) {
        // A silent black plane (bit 3) is neither accumulated, tested nor shared, so its row and
        // accumulator stay as they are.
        const bool printsK = !(c.silent >> 3 & 1);
        int lv[6];
        for (int p = 0; p < 6; ++p) {
            lv[p] = L(p, i);
            if (p == 3 && !printsK) continue;
            // Every printed plane takes its error and level x gain before any test, because the
            // pair tests read both accumulators.
            A(p, 0) = W16(A(p, 0) + Row(p, 0).at(x + 1) + lv[p] * T(p).gain);
        }
        auto dot = [&](int p) {
            A(p, 0) = W16(A(p, 0) - 4080);
            Set(out, p, x);
        };
        auto pair = [&](int p, const Tables& t) {
            // A pair couples only when both levels are below 48. For example, levels 30 and 20
            // test the summed accumulators against the threshold of level 50.
            const bool coupled = lv[p] < 48 && lv[p + 1] < 48;
            const int sum = lv[p] + lv[p + 1];
            if (coupled) {
                if (static_cast<int>(A(p, 0)) + static_cast<int>(A(p + 1, 0)) > t.Threshold(sum, n)) {
                    // The dot goes to the first plane only when its accumulator is strictly larger
                    // and its level is not 0; otherwise it goes to the second, unless the second's
                    // level is 0.
                    if (A(p, 0) > A(p + 1, 0) && lv[p] != 0) dot(p);
                    else if (lv[p + 1] != 0) dot(p + 1);
                }
            } else {
                for (int q = p; q <= p + 1; ++q)
                    if (lv[q] != 0 && A(q, 0) > t.Threshold(lv[q], n)) dot(q);
            }
            for (int q = p; q <= p + 1; ++q) {
                // A pair plane at level 0 halves its accumulator, whereas the single planes below
                // decay it by 31/32.
                if (lv[q] == 0) A(q, 0) = W16(A(q, 0) / 2);
                // A coupled pair shares both planes by the pattern of the level sum; an uncoupled
                // pair uses each plane's own level.
                Distribute((*t.weights)[coupled ? sum : lv[q]], A(q, 0), Row(q, 0).at(x + 1), Row(q, 0).at(behind));
            }
        };
        pair(0, c.first);
        for (int p = 2; p <= 3; ++p) {
            if (p == 3 && !printsK) continue;
            if (lv[p] == 0) A(p, 0) = W16(A(p, 0) * 31 / 32);
            else if (A(p, 0) > T(p).Threshold(lv[p], n)) dot(p);
            // Planes 2 and 3 take their tables from T, so plane 2 uses the first strength and
            // plane 3 the second.
            Distribute((*T(p).weights)[lv[p]], A(p, 0), Row(p, 0).at(x + 1), Row(p, 0).at(behind));
        }
        pair(4, c.second);
    }
};

// Every kernel of the ink sets, as the routines describe them.
inline std::vector<Config> Configs() {
    // Each entry follows the field order of Config; the alternate and silent values are plane bit
    // masks.
    const Tables t100 = T100(), t75 = T75(), t50 = T50(), t25 = T25(), t12 = T12_5();
    return {
        {"CMYK22_100100", 4, ONE_PER_PIXEL, t100, t100, 1, 1, false, 0, 0, 1, 4, 1},
        {"CMYK22_100050", 4, PLAIN, t100, t50, 1, 1, false, 0, 0, 1, 4, 1},
        {"CMYK22_100075", 4, PLAIN, t100, t75, 1, 1, false, 0, 0, 1, 4, 1},
        {"CMYK22_050100_Mixed", 4, MIXED, t50, t50, 1, 1, false, 0, 0, 2, 7, 1},
        {"CMYK22_100050_Azvane_4", 4, PHASE, t100, t50, 2, 2, false, 0, 0, 1, 4, 2},
        {"CMYK22_100075_Mixed_Azvane_4", 4, PHASE, t100, t75, 2, 2, false, 0, 0, 1, 4, 2},
        {"CMYK22_050025_Azvane_8", 4, PHASE, t50, t25, 4, 2, false, 0, 0, 1, 4, 4},
        {"CMYK22_100100_Mixed_Azvane_2", 4, PHASE, t100, t100, 1, 2, true, 0, 0, 1, 4, 1},
        {"CMYK22_050100_Mixed_Azvane_2", 4, PHASE, t100, t100, 1, 2, true, 0x07, 0, 2, 7, 1},
        {"CMYK22_050100_Mixed_Azvane_4", 4, MIXED_PHASE4, t50, t100, 1, 2, true, 0x07, 0, 2, 7, 1},
        {"CMYKcm22_100050", 6, PLAIN, t100, t50, 1, 1, false, 0, 0, 1, 6, 1},
        {"CMYKcm22_050050", 6, PLAIN, t50, t50, 1, 1, false, 0, 0, 1, 6, 1},
        {"CMYKcm22_100050Coupled", 6, COUPLED, t100, t50, 1, 1, false, 0, 0, 1, 6, 1},
        {"CMYKcm22_025012Coupled", 6, COUPLED, t25, t12, 1, 1, false, 0, 1u << 3, 1, 5, 1},
        {"CMYKcm22_050025", 6, COUPLED_TWICE, t25, t12, 1, 1, false, 0, 0, 1, 6, 1},
        {"CMYKcm22_100050_Azvane_4", 6, PHASE, t100, t50, 2, 2, false, 0, 0, 1, 6, 2},
        {"CMYKcm22_050050_Azvane_4", 6, PHASE, t50, t50, 2, 2, false, 0, 0, 1, 6, 2},
        {"CMYKcm22_050050_Azvane_2", 6, PHASE, t100, t100, 1, 2, true, 0x3F, 0, 1, 6, 2},
        {"CMYKcm22_050025_Azvane_8_4x2", 6, PHASE, t50, t25, 4, 2, false, 0, 0, 1, 6, 4},
        {"CMYKcm22_050025_Azvane_8_2x4", 6, PHASE, t50, t25, 2, 4, false, 0, 0, 1, 6, 2},
        {"CMYcm22_050025_Azvane_8_2x4", 6, PHASE, t50, t25, 2, 4, false, 0, 1u << 3, 1, 6, 2},
    };
}

}  // namespace ref

#endif  // VEXA_INKSETREFERENCE_H
