// The kernels against short reference implementations written from the
// algorithm's description, plus the properties each kernel must show.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HalftoneKernels.h"
#include "HalftoneSelection.h"
#include "WorkerPool.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Wraps to 16 bits the way the kernels' int16_t arithmetic does: W16(40000) is 40000 - 65536 =
// -25536.
int16_t W16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Shares of each rule as sums of right shifts: below, behind.
const std::vector<std::vector<int>> kBelow = {{4}, {3}, {3}, {3}, {3}, {2}, {2}, {2, 4}, {3, 4}, {3}, {3, 4}, {2}};
// Rules pair up by index with kBelow. Rule 0 gives a >> 4 below and twice a >> 4 behind, so for a
// = 160 that is 10 below and 20 behind.
const std::vector<std::vector<int>> kBehind = {{4, 4}, {3}, {3, 4}, {2}, {2, 4}, {2}, {2, 4}, {2, 4}, {2, 3}, {2, 3}, {2, 4}, {2, 3}};

// The error sent to the row below replaces that row entry, because RefStep has already added the
// entry's old value into a. The error sent behind adds to what is already there. a keeps the
// remainder. Shifts of a negative value round down. Example: a = 160 with rule 3 gives below 20,
// behind += 40, and a = 100.
void Share(int rule, int16_t& a, int16_t& below, int16_t& behind) {
    int b = 0, h = 0;
    for (int s : kBelow[rule]) b += a >> s;
    for (int s : kBehind[rule]) h += a >> s;
    below = W16(b);
    behind = W16(behind + W16(h));
    a = W16(a - W16(b) - W16(h));
}

// Per level: the startup threshold, which noise table to use (null means table 0 for every level),
// and the share rule.
struct Tables {
    const int32_t* startup;
    const int32_t* random;
    const uint8_t* share;
};

// The threshold is the level's startup value plus noise from the level's table at the current
// noise index.
int Threshold(const Tables& t, int level, unsigned index) {
    return t.startup[level] + rand_nos[t.random ? t.random[level] : 0][index];
}

// The step of one position; the share rule is the map's unless given.
bool RefStep(int16_t& a, int16_t& below, int16_t& behind, int level, int gain, const Tables& t,
             unsigned index, int rule = -1) {
    // Adds the error from the line above and level × gain. Level 0 never prints and decays by
    // 31/32 with truncation toward zero (100 becomes 96, -100 becomes -96). Any other level prints
    // when a exceeds its threshold, and each dot subtracts 4080.
    a = W16(a + below + level * gain);
    bool dot = false;
    if (level == 0) {
        a = W16(a * 31 / 32);
    } else if (a > Threshold(t, level, index)) {
        dot = true;
        a = W16(a - 4080);
    }
    // A rule passed in overrides the level's entry in the share map.
    Share(rule >= 0 ? rule : t.share[level], a, below, behind);
    return dot;
}

// Bit q counts from the most significant bit: q = 10 sets mask 0x80 >> 2 = 0x20 in byte 1 of the
// plane.
void Set(Bytes& out, size_t plane, size_t stride, size_t q) { out[plane * stride + q / 8] |= 0x80 >> (q % 8); }
// A line's first position uses rand_nos[0][line % 1024] reduced to 0..1023; each position after
// that steps the index by one.
unsigned StartIndex(unsigned long line) { return rand_nos[0][line % 1024] % 1024; }

// ---- Plain kernels: K (one plane) and CMY (three, optionally coupled) --------------------

struct RefPlain {
    int planes, gain;
    Tables cm, y;
    bool coupled;
    unsigned width, scale;
    // One error row per plane, width × scale + 2 entries, with margin entries at both ends. The
    // rows and the accumulators a carry over from line to line and are never reset.
    std::vector<std::vector<int16_t>> e;
    std::vector<int16_t> a;

    RefPlain(int planes_, int gain_, Tables cm_, Tables y_, bool coupled_, unsigned width_, unsigned scale_)
        : planes(planes_), gain(gain_), cm(cm_), y(y_), coupled(coupled_), width(width_), scale(scale_),
          e(planes_, std::vector<int16_t>(width_ * scale_ + 2)), a(planes_, 0) {}

    // below and behind are indices into the error rows. The coupled cyan and magenta planes are
    // skipped in the loop and done jointly after it.
    void Position(const Bytes& src, unsigned x, unsigned q, unsigned below, unsigned behind,
                  unsigned index, Bytes& out, size_t stride) {
        int L[3] = {src[x], planes > 1 ? src[width + x] : 0, planes > 1 ? src[2 * width + x] : 0};
        for (int p = 0; p < planes; ++p) {
            if (coupled && p < 2) continue;
            // In a three-plane kernel the third plane uses the y tables; the other planes use cm.
            const Tables& t = planes == 3 && p == 2 ? y : cm;
            if (RefStep(a[p], e[p][below], e[p][behind], L[p], gain, t, index)) Set(out, p, stride, q);
        }
        if (!coupled) return;
        // When both levels are under 48, the two planes work as one. The sum of their levels picks
        // the threshold and the share rule. At most one dot is set: cyan when its accumulator is
        // the larger and its level is non-zero, otherwise magenta if its level is non-zero.
        const bool together = L[0] < 48 && L[1] < 48;
        bool dot[2] = {false, false};
        for (int p = 0; p < 2; ++p) a[p] = W16(a[p] + e[p][below] + L[p] * gain);
        if (together) {
            if (a[0] + a[1] > Threshold(cm, L[0] + L[1], index)) {
                if (a[0] > a[1] && L[0] != 0) dot[0] = true;
                else if (L[1] != 0) dot[1] = true;
            }
        } else {
            // Otherwise each plane prints on its own, never at level 0.
            for (int p = 0; p < 2; ++p) dot[p] = L[p] != 0 && a[p] > Threshold(cm, L[p], index);
        }
        for (int p = 0; p < 2; ++p) {
            if (dot[p]) {
                a[p] = W16(a[p] - 4080);
                Set(out, p, stride, q);
            }
            // A level-0 plane's accumulator is halved, truncating toward zero, before its error is
            // shared out.
            if (L[p] == 0) a[p] = W16(a[p] / 2);
            Share(cm.share[together ? L[0] + L[1] : L[p]], a[p], e[p][below], e[p][behind]);
        }
    }

    // Odd lines run forward, reading below at q + 1 and pushing behind into q. Even lines run
    // backward, pushing behind into q + 2. The row beyond the run's start is cleared first, and
    // afterwards the margin entry is folded in. Example: a forward run with first 3 at scale 2
    // clears entries 0..6, then adds row[6] into row[7] and zeroes row[6]. An empty run still
    // clears and folds.
    Bytes Convert(const Bytes& src, unsigned long line, unsigned first, unsigned last, size_t stride, size_t bytes) {
        Bytes out(bytes, 0);
        unsigned index = StartIndex(line);
        const unsigned W = width * scale;
        if (line % 2 == 1) {
            const unsigned p0 = first * scale;
            for (auto& row : e) std::fill(row.begin(), row.begin() + p0 + 1, 0);
            for (unsigned x = first; x < last; ++x)
                for (unsigned j = 0; j < scale; ++j, index = (index + 1) % 1024)
                    Position(src, x, x * scale + j, x * scale + j + 1, x * scale + j, index, out, stride);
            for (auto& row : e) row[p0 + 1] = W16(row[p0 + 1] + row[p0]), row[p0] = 0;
        } else {
            const unsigned pe = last * scale;
            for (auto& row : e) std::fill(row.begin() + pe + 1, row.begin() + W + 2, 0);
            for (unsigned x = last; x-- > first;)
                for (unsigned j = scale; j-- > 0; index = (index + 1) % 1024)
                    Position(src, x, x * scale + j, x * scale + j + 1, x * scale + j + 2, index, out, stride);
            for (auto& row : e) row[pe] = W16(row[pe] + row[pe + 1]), row[pe + 1] = 0;
        }
        return out;
    }
};

// ---- Phase cells ------------------------------------------------------------------

struct RefPhase {
    // Column phase: NONE always uses 0, POSITION uses q % 4, SUB uses j % w. With ONE output the
    // phase is x % 2 whatever the Column says.
    enum Column { NONE, PIXEL, POSITION, SUB };
    // SCALE visits every scaled position. ONE visits one position per pixel, packed from the run's
    // start. ONE1 visits position x. ALT visits 2x on forward lines and 2x + 1 on backward lines.
    enum Out { SCALE, ONE, ONE1, ALT };
    int planes, R, w, gain;
    Column column;
    Out output;
    Tables t;
    bool k4rule;
    unsigned width, scale, entries;
    // Phase k = r + R × c combines the line's row phase r and the column phase c. Each phase keeps
    // its own error row and accumulator per plane.
    std::vector<std::vector<std::vector<int16_t>>> rows;  // [plane][phase]
    std::vector<std::vector<int16_t>> acc;
    // Maps an input level and a phase k to that phase's level, found at table[level × R × w + k].
    const unsigned char* table;  // [256][R * w]

    RefPhase(int planes_, int R_, int w_, int gain_, Column c, Out o, Tables t_, bool k4, unsigned width_,
             unsigned scale_, unsigned entries_, const unsigned char* table_)
        : planes(planes_), R(R_), w(w_), gain(gain_), column(c), output(o), t(t_), k4rule(k4), width(width_),
          scale(scale_), entries(entries_),
          rows(planes_, std::vector<std::vector<int16_t>>(R_ * w_, std::vector<int16_t>(entries_))),
          acc(planes_, std::vector<int16_t>(R_ * w_)), table(table_) {}

    Bytes Convert(const Bytes& src, unsigned long line, unsigned first, unsigned last, size_t stride, size_t bytes) {
        // The member is overwritten, so from then on these cells work at scale 1 for every line.
        if (output == ONE1 || output == ALT) scale = 1;
        Bytes out(bytes, 0);
        const int N = R * w;
        const int r = line % R;
        const bool forward = (line / R) % 2 == 0;
        unsigned index = StartIndex(line);
        std::vector<long> fwd(w), rev(w), cur(w);
        // fwd[c] and rev[c] are the first row entries a forward or backward run touches for phase
        // c, and the entries outside them are cleared. Under POSITION the entry is pos / 4 + 1.
        // With first × scale = 6, phases 0 and 1 first meet positions 8 and 9, so entry 3; phases
        // 2 and 3 meet 6 and 7, so entry 2.
        for (int c = 0; c < w; ++c) {
            if (column == POSITION) {
                const unsigned q = first * scale, u = q % 4, q2 = last * scale, u2 = q2 % 4;
                fwd[c] = q / 4 + 1 + (u > unsigned(c));
                rev[c] = q2 / 4 + (u2 > unsigned(c));
            } else {
                fwd[c] = first * scale / w + 1;
                rev[c] = last * scale / w;
            }
            cur[c] = forward ? fwd[c] : rev[c];
            for (auto& plane : rows) {
                auto& row = plane[r + R * c];
                for (long i = 0; i < fwd[c]; ++i) row[i] = 0;
                for (long i = rev[c] + 1; i < long(entries); ++i) row[i] = 0;
            }
        }
        // Each visit works on phase k. Its below value is the phase's current entry, and behind is
        // the entry just passed in the direction of travel. The phase's cursor then moves one
        // entry, while the noise index steps once for every position, whatever the phase.
        auto position = [&](unsigned x, int c, unsigned q) {
            const int k = r + R * c;
            for (int p = 0; p < planes; ++p) {
                auto& row = rows[p][k];
                const int level = table[src[p * width + x] * N + k];
                int rule = -1;
                // In the K4 cells the share rule follows the level band: under 5 uses rule 3, 5 to
                // 25 uses rule 5, and above 25 uses rule 7.
                if (k4rule) rule = level < 5 ? 3 : level <= 25 ? 5 : 7;
                if (RefStep(acc[p][k], row[cur[c]], row[forward ? cur[c] - 1 : cur[c] + 1], level, gain, t, index, rule))
                    Set(out, p, stride, q);
            }
            cur[c] += forward ? 1 : -1;
            index = (index + 1) % 1024;
        };
        auto pixel = [&](unsigned x) {
            switch (output) {
            case SCALE:
                for (unsigned n = 0; n < scale; ++n) {
                    const unsigned j = forward ? n : scale - 1 - n, q = x * scale + j;
                    position(x, column == POSITION ? q % 4 : column == SUB ? j % w : 0, q);
                }
                break;
            // At scale 1 both directions give q = x. Backward runs count down from last × scale -
            // 1.
            case ONE: position(x, x % 2, forward ? first * scale + (x - first) : last * scale - 1 - (last - 1 - x)); break;
            case ONE1: position(x, 0, x); break;
            // Forward lines set only the mask bits 0x80, 0x20, 0x08 and 0x02; backward lines set
            // only the other four. The parity test below checks this.
            case ALT: position(x, 0, forward ? 2 * x : 2 * x + 1); break;
            }
        };
        if (forward)
            for (unsigned x = first; x < last; ++x) pixel(x);
        else
            for (unsigned x = last; x-- > first;) pixel(x);
        // As in the plain reference, the entry just outside the run's start is folded into the
        // run's first entry and then cleared.
        for (int c = 0; c < w; ++c)
            for (auto& plane : rows) {
                auto& row = plane[r + R * c];
                const long s = forward ? fwd[c] : rev[c], from = forward ? s - 1 : s + 1;
                row[s] = W16(row[s] + row[from]);
                row[from] = 0;
            }
        return out;
    }
};

// A kernel as the module builds it.
struct Built {
    std::unique_ptr<Halftone> kernel;
    uint32_t P = 0, bytes = 0;
    const HalftoneKernelInfo* info = nullptr;
};

// P is the bytes per plane, rounded up: scale 2 at width 37 is 74 positions, (73 >> 3) + 1 = 10
// bytes. Initialize's result is not checked, and kernel stays null for an unknown name, which the
// callers assert on.
Built Make(const char* name, unsigned planes, unsigned scale, unsigned width) {
    Built b;
    b.info = FindHalftoneKernel(name);
    HalftoneSelection selection = {0, 0, planes, name, 77};
    b.P = ((scale * width - 1) >> 3) + 1;
    b.bytes = b.P * planes;
    b.kernel.reset(BuildHalftoneKernel(selection, scale, width, b.P));
    if (b.kernel) b.kernel->Initialize();
    return b;
}

// Levels run from 0 to maxLevel, taken as rng() modulo maxLevel + 1.
Bytes RandomLine(std::mt19937& rng, size_t size, int maxLevel = 255) {
    Bytes line(size);
    for (auto& v : line) v = static_cast<unsigned char>(rng() % (maxLevel + 1));
    return line;
}

// The reference's level table: 256 levels × the kernel's phases, built the way the library builds
// its own.
std::vector<unsigned char> LevelTable(const char* name) {
    const HalftoneKernelInfo* info = FindHalftoneKernel(name);
    std::vector<unsigned char> t(256 * info->b4Phases);
    BuildLevelTable(info->b4Phases, info->b4Cap, info->pbFillOrder, info->b4FillOrderBytes, t.data());
    return t;
}

int Count(const Bytes& bytes, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from; i < to; ++i) n += __builtin_popcount(bytes[i]);
    return n;
}

}  // namespace

TEST(HalftoneKernels, PlainKernelsMatchTheReference) {
    struct Case { const char* name; int planes, gain; Tables cm, y; bool coupled; };
    // t25x pairs the 2x1 startup table with a null noise choice, so every level takes its noise
    // from table 0.
    const Tables t100 = {Startup100_1x1, Random100, Share100}, t50 = {Startup50_1x1, Random50, Share50},
                 t25 = {Startup25_1x1, Random25, Share25}, t25x = {Startup25_2x1, nullptr, Share25};
    const Case cases[] = {
        {"K2_100", 1, 16, t100, t100, false}, {"K2_050", 1, 8, t50, t50, false}, {"K2_025", 1, 4, t25, t25, false},
        {"CMY2_100", 3, 16, t100, t100, false}, {"CMY2_050", 3, 8, t50, t50, false},
        {"CMY2_100Coupled", 3, 16, t100, t100, true}, {"CMY2_25Coupled", 3, 4, t25, t25, true},
        {"CMY2_025", 3, 4, t25x, t25, false},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        for (unsigned scale : {1u, 2u, 4u}) {
            const unsigned width = 37;
            Built b = Make(c.name, c.planes, scale, width);
            ASSERT_TRUE(b.kernel) << c.name;
            RefPlain ref(c.planes, c.gain, c.cm, c.y, c.coupled, width, scale);
            // One kernel and one reference run through all twelve lines, so the error rows and
            // accumulators carried between lines must stay in step too.
            for (unsigned long line = 0; line < 12; ++line) {
                // Light levels exercise the coupling; full range the rest.
                Bytes src = RandomLine(rng, c.planes * width, line % 3 == 0 ? 60 : 255);
                // Every fourth line starts at 0; the others start 0 to 9 pixels in and end 0 to 9
                // pixels short.
                const unsigned first = line % 4 == 3 ? 0 : rng() % 10, last = width - rng() % 10;
                // 0xEE fills the output so that any byte Convert fails to clear differs from the
                // reference's zeros.
                Bytes dst(b.bytes, 0xEE);
                b.kernel->Convert(src.data(), dst.data(), line, first, last);
                EXPECT_EQ(dst, ref.Convert(src, line, first, last, b.P, b.bytes))
                    << c.name << " scale " << scale << " line " << line;
            }
        }
    }
}

// An empty run (first >= last) sets no dot but still runs the error row's
// edge handling where the run would have begun: a forward line with first
// beyond last clears the row up to first x scale and folds there.
TEST(HalftoneKernels, BlackKernelsKeepTheEdgeOfAnEmptyRun) {
    struct Case { const char* name; int gain; Tables t; };
    const Case cases[] = {
        {"K2_100", 16, {Startup100_1x1, Random100, Share100}},
        {"K2_050", 8, {Startup50_1x1, Random50, Share50}},
        {"K2_025", 4, {Startup25_1x1, Random25, Share25}},
    };
    struct Run { unsigned first, last; };
    // {17, 5}, {12, 3} and {9, 9} are empty runs; {17, 5} and {9, 9} fall on odd lines, 3 and 7,
    // so they run forward.
    const Run runs[] = {{0, 23}, {0, 23}, {2, 20}, {17, 5}, {0, 23}, {12, 3}, {9, 9}, {1, 22}, {0, 23}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        for (unsigned scale : {1u, 2u}) {
            const unsigned width = 23;
            Built b = Make(c.name, 1, scale, width);
            ASSERT_TRUE(b.kernel) << c.name;
            auto* k = static_cast<K2_Kernel*>(b.kernel.get());
            RefPlain ref(1, c.gain, c.t, c.t, false, width, scale);
            for (unsigned long line = 0; line < sizeof runs / sizeof runs[0]; ++line) {
                Bytes src = RandomLine(rng, width);
                Bytes dst(b.bytes, 0xEE);
                b.kernel->Convert(src.data(), dst.data(), line, runs[line].first, runs[line].last);
                EXPECT_EQ(dst, ref.Convert(src, line, runs[line].first, runs[line].last, b.P, b.bytes))
                    << c.name << " scale " << scale << " line " << line;
                // Beyond the output, the kernel's whole error row must equal the reference's after
                // every line, margins included.
                const std::vector<int16_t> row(k->m_apsb2ErrorRow[0][0], k->m_apsb2ErrorRow[0][0] + width * scale + 2);
                EXPECT_EQ(row, ref.e[0]) << c.name << " scale " << scale << " line " << line;
            }
        }
    }
}

TEST(HalftoneKernels, PhaseCellKernelsMatchTheReference) {
    struct Case { const char* name; int planes, R, w, gain; RefPhase::Column column; RefPhase::Out out; Tables t; bool k4; unsigned scale, divisor; };
    const Tables t100 = {Startup100_1x1, Random100, Share100}, t50 = {Startup50_1x1, Random50, Share50},
                 t25 = {Startup25_1x1, Random25, Share25}, t50x2 = {Startup50_1x2, Random50_1x2, Share50};
    const Case cases[] = {
        {"K2_100_Azvane_2", 1, 2, 2, 16, RefPhase::PIXEL, RefPhase::ONE, t100, false, 1, 1},
        {"K2_050_Azvane_4", 1, 2, 4, 8, RefPhase::POSITION, RefPhase::SCALE, t50x2, true, 2, 0},
        {"K2_050_Azvane_4", 1, 2, 4, 8, RefPhase::POSITION, RefPhase::SCALE, t50x2, true, 1, 0},
        {"CMY2_100_Azvane_4", 3, 2, 2, 16, RefPhase::SUB, RefPhase::SCALE, t100, false, 2, 2},
        {"CMY2_50_Azvane_4", 3, 2, 2, 8, RefPhase::SUB, RefPhase::SCALE, t50, false, 4, 2},
        {"CMY2_25_Azvane_4", 3, 2, 2, 4, RefPhase::SUB, RefPhase::SCALE, t25, false, 2, 2},
        {"CMY2_50_Azvane_8", 3, 2, 4, 8, RefPhase::SUB, RefPhase::SCALE, t50, false, 4, 4},
        {"CMY2_25_Azvane_16", 3, 4, 4, 4, RefPhase::SUB, RefPhase::SCALE, t25, false, 4, 4},
        {"CMY2_100_Azvane_2", 3, 2, 1, 16, RefPhase::NONE, RefPhase::ONE1, t100, false, 2, 1},
        {"CMY2_50_Azvane_2", 3, 2, 1, 16, RefPhase::NONE, RefPhase::ALT, t100, false, 2, 2},
    };
    // Also with the planes of each line on worker pools, on longer lines.
    WorkerPool two(2), three(3);
    struct Run { unsigned width; WorkerPool* pool; };
    const Run runs[] = {{29, nullptr}, {157, nullptr}, {157, &two}, {157, &three}};
    std::mt19937 rng(11);
    for (const Run& run : runs) {
        for (const Case& c : cases) {
            const unsigned width = run.width;
            const std::string what = std::string(c.name) + " width " + std::to_string(width) + " threads " +
                                     std::to_string(run.pool ? run.pool->Threads() : 1u);
            Built b = Make(c.name, c.planes, c.scale, width);
            ASSERT_TRUE(b.kernel) << what;
            // With a pool the planes of a line may be split over worker threads; the output must
            // not change.
            b.kernel->m_pWorkerPool = run.pool;
            const unsigned ws = width * c.scale;
            // With divisor 0 (the four-position columns) the entry count is ((ws - 1) >> 2) + 3;
            // otherwise it is ws / divisor + 2. Width 29 at scale 2 with divisor 2 gives 58 / 2 +
            // 2 = 31.
            const unsigned entries = c.divisor == 0 ? ((ws - 1) >> 2) + 3 : ws / c.divisor + 2;
            const std::vector<unsigned char> table = LevelTable(c.name);
            RefPhase ref(c.planes, c.R, c.w, c.gain, c.column, c.out, c.t, c.k4, width, c.scale, entries, table.data());
            for (unsigned long line = 0; line < 20; ++line) {
                Bytes src = RandomLine(rng, c.planes * width, line % 2 ? 40 : 255);
                const unsigned first = rng() % 8, last = width - rng() % 8;
                Bytes dst(b.bytes, 0xEE);
                b.kernel->Convert(src.data(), dst.data(), line, first, last);
                EXPECT_EQ(dst, ref.Convert(src, line, first, last, b.P, b.bytes)) << what << " line " << line;
            }
        }
    }
}

TEST(HalftoneKernels, ZeroLinesSetNoDotsAndDecay) {
    Built b = Make("K2_100", 1, 1, 64);
    Bytes ink(64, 200), blank(64, 0), dst(b.bytes);
    b.kernel->Convert(ink.data(), dst.data(), 1, 0, 64);
    auto* k = static_cast<K2_100*>(b.kernel.get());
    // The starting value exceeds any reachable sum, so the first comparison cannot fail.
    int energy = 1 << 30;
    for (unsigned long line = 2; line < 40; ++line) {
        b.kernel->Convert(blank.data(), dst.data(), line, 0, 64);
        EXPECT_EQ(Count(dst, 0, dst.size()), 0);
        int now = std::abs(k->m_asb2Accumulator[0][0]);
        // The error energy is the absolute accumulator plus the absolute error row over its 66
        // entries (64 + 2).
        for (int i = 0; i < 66; ++i) now += std::abs(k->m_apsb2ErrorRow[0][0][i]);
        if (line > 4) {
            EXPECT_LE(now, energy) << line;
        }
        energy = now;
    }
}

TEST(HalftoneKernels, FullLevelCoverageFollowsTheGain) {
    struct Case { const char* name; double low, high; };
    for (const Case& c : {Case{"K2_100", 0.95, 1.0}, Case{"K2_050", 0.45, 0.55}, Case{"K2_025", 0.2, 0.3}}) {
        Built b = Make(c.name, 1, 1, 400);
        Bytes src(400, 255), dst(b.bytes);
        int dots = 0;
        for (unsigned long line = 0; line < 20; ++line) {
            b.kernel->Convert(src.data(), dst.data(), line, 0, 400);
            if (line >= 4) dots += Count(dst, 0, dst.size());
        }
        // Sixteen lines (4 to 19) of 400 positions; the first four are left out while the error
        // settles.
        const double coverage = dots / (16.0 * 400);
        EXPECT_GE(coverage, c.low) << c.name;
        EXPECT_LE(coverage, c.high) << c.name;
        // The kernel's count also includes the first four lines, so it is at least the dots
        // counted here.
        EXPECT_EQ(b.kernel->m_asb4DotCount[Halftone::DOT_K] >= dots, true);
    }
}

TEST(HalftoneKernels, NoiseIndexStartsFromTheLineAndStepsPerDot) {
    Built b = Make("K2_100", 1, 2, 10);
    Bytes src(10, 0), dst(b.bytes);
    for (unsigned long line : {0ul, 5ul, 1023ul, 1024ul, 2049ul}) {
        b.kernel->Convert(src.data(), dst.data(), line, 2, 7);
        // Five pixels (2 to 6) at scale 2 are ten positions, so the index ends ten steps past the
        // line's start, modulo 1024.
        EXPECT_EQ(b.kernel->m_b4NoiseIndex, (rand_nos[0][line % 1024] + 10u) % 1024) << line;
    }
}

TEST(HalftoneKernels, CoupledCyanAndMagentaNeverShareAPosition) {
    Built b = Make("CMY2_100Coupled", 3, 1, 200);
    Bytes dst(b.bytes);
    // L0 = L1 = 20: coupled. L0 = 0, L1 = 30: only magenta can print.
    Bytes both(600, 0), magentaOnly(600, 0);
    for (int x = 0; x < 200; ++x) both[x] = both[200 + x] = 20, magentaOnly[200 + x] = 30;
    int cyan = 0, magenta = 0;
    for (unsigned long line = 0; line < 30; ++line) {
        b.kernel->Convert(both.data(), dst.data(), line, 0, 200);
        // Byte i of the cyan plane and byte i of the magenta plane must share no bit.
        for (uint32_t i = 0; i < b.P; ++i) EXPECT_EQ(dst[i] & dst[b.P + i], 0);
        cyan += Count(dst, 0, b.P), magenta += Count(dst, b.P, 2 * b.P);
    }
    EXPECT_GT(cyan, 0);
    EXPECT_GT(magenta, 0);
    const int32_t cyanBefore = b.kernel->m_asb4DotCount[Halftone::DOT_C];
    for (unsigned long line = 30; line < 60; ++line) {
        b.kernel->Convert(magentaOnly.data(), dst.data(), line, 0, 200);
        EXPECT_EQ(Count(dst, 0, b.P), 0);
    }
    // Cyan at level 0 never prints, so its count stays put while magenta's grows past the total
    // seen so far.
    EXPECT_EQ(b.kernel->m_asb4DotCount[Halftone::DOT_C], cyanBefore);
    EXPECT_GT(b.kernel->m_asb4DotCount[Halftone::DOT_M], magenta);
}

TEST(HalftoneKernels, PhaseWithLevelZeroStaysEmpty) {
    // CMY2_100_Azvane_4 maps level 5 to (16, 0, 4, 0): phases 1 and 3, the row
    // phase of odd lines, print nothing.
    Built b = Make("CMY2_100_Azvane_4", 3, 2, 100);
    Bytes src(300, 5), dst(b.bytes);
    int even = 0;
    for (unsigned long line = 0; line < 40; ++line) {
        b.kernel->Convert(src.data(), dst.data(), line, 0, 100);
        if (line % 2) {
            EXPECT_EQ(Count(dst, 0, dst.size()), 0) << line;
        } else {
            even += Count(dst, 0, dst.size());
        }
    }
    EXPECT_GT(even, 0);
}

TEST(HalftoneKernels, AlternateColumnKernelKeepsColumnParity) {
    Built b = Make("CMY2_50_Azvane_2", 3, 2, 64);
    Bytes src(192, 255), dst(b.bytes);
    for (unsigned long line = 0; line < 8; ++line) {
        b.kernel->Convert(src.data(), dst.data(), line, 0, 64);
        // R is 2 for this cell, so the direction flips every two lines.
        const bool forward = (line / 2) % 2 == 0;
        for (uint32_t i = 0; i < b.bytes; ++i) EXPECT_EQ(dst[i] & (forward ? 0x55 : 0xAA), 0) << line;
        EXPECT_GT(Count(dst, 0, dst.size()), 0);
    }
    // These cells print at scale 1; a line never writes the set-up's scale.
    EXPECT_EQ(b.kernel->m_b4Scale, 2u);
    // Scale 4 also survives a Convert on the other scale-1 cell.
    Built c = Make("CMY2_100_Azvane_2", 3, 4, 8);
    c.kernel->Convert(src.data(), dst.data(), 0, 0, 8);
    EXPECT_EQ(c.kernel->m_b4Scale, 4u);
}

// Every kernel of this library, any run, any scale: nothing is touched outside
// the input line, the output line or the error rows (the sanitizers watch the
// exactly sized buffers), and a scale that does not suit a cell whose column
// phase comes from the sub-position prints nothing.
TEST(HalftoneKernels, RunsOutsideTheLineStayInside) {
    const char* names[] = {"K2_100", "K2_050", "K2_025", "K2_100_Azvane_2", "K2_050_Azvane_4", "CMY2_100",
                           "CMY2_050", "CMY2_100Coupled", "CMY2_25Coupled", "CMY2_025", "CMY2_100_Azvane_2",
                           "CMY2_50_Azvane_2", "CMY2_100_Azvane_4", "CMY2_50_Azvane_4", "CMY2_25_Azvane_4",
                           "CMY2_50_Azvane_8", "CMY2_25_Azvane_16"};
    std::mt19937 rng(3);
    for (const char* name : names) {
        const HalftoneKernelInfo* info = FindHalftoneKernel(name);
        for (unsigned scale : {1u, 2u, 3u, 4u, 8u}) {
            for (unsigned width : {1u, 2u, 3u, 7u, 16u}) {
                Built b = Make(name, info->b4InputPlanes, scale, width);
                ASSERT_TRUE(b.kernel);
                for (unsigned long line = 0; line < 9; ++line) {
                    Bytes src = RandomLine(rng, info->b4InputPlanes * width);
                    Bytes dst(b.bytes);
                    // first can go up to width + 2 and last up to width + 4, so runs may overshoot
                    // the line or be empty.
                    const unsigned long first = rng() % (width + 3), last = rng() % (width + 5);
                    b.kernel->Convert(src.data(), dst.data(), line, first, last);
                    // (The alternate-column kernel keeps its run inside its
                    // planes instead.)
                    if (scale % info->b4ScaleMultiple != 0 && std::string(name) != "CMY2_50_Azvane_2") {
                        EXPECT_EQ(Count(dst, 0, dst.size()), 0) << name;
                    }
                }
            }
        }
    }
}

TEST(HalftoneKernels, EightPhaseKernelBuildsItsOwnTables) {
    // The arguments set the scale, bytes per line, width and plane stride, in that order.
    CMY2_50_Azvane_8 kernel(4, 30, 20, 10);
    EXPECT_EQ(kernel.m_b4Scale, 4u);
    EXPECT_EQ(kernel.m_b4BytesPerLine, 30u);
    EXPECT_EQ(kernel.m_b4Width, 20u);
    EXPECT_EQ(kernel.m_b4PlaneStride, 10u);
    const std::vector<unsigned char> table = LevelTable("CMY2_50_Azvane_8");
    EXPECT_EQ(0, memcmp(table.data(), kernel.m_abLevelTable, table.size()));
    ASSERT_NE(kernel.m_pbDitherTable, nullptr);
    EXPECT_EQ(kernel.m_pbDitherTable[0], 0);
    // Spot checks of the dither table: its first byte, the last byte of 256 blocks of 8 × 312
    // entries, and one entry inside level 77's block.
    EXPECT_EQ(kernel.m_pbDitherTable[255 * 8 * 312 + 8 * 312 - 1], 127);
    EXPECT_EQ(kernel.m_pbDitherTable[77 * 8 * 312 + 5], 38);
}
