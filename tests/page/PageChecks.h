// PageChecks.h - finds the parts of the test chart on a printed page (a
// PageCanvas) and checks them: where each patch landed per ink, which inks
// it holds, how dark it is.
#ifndef VEXA_TESTS_PAGECHECKS_H
#define VEXA_TESTS_PAGECHECKS_H

#include "PageCanvas.h"
#include "TestChart.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace pagecheck {

// Ink ids of the canvas.
enum { CYAN, MAGENTA, YELLOW, BLACK, LIGHT_CYAN, LIGHT_MAGENTA, PHOTO_BLACK };

struct Rect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // [x0, x1) x [y0, y1), page dots
    int64_t width() const { return x1 - x0; }
    int64_t height() const { return y1 - y0; }
    std::string text() const
    {
        std::ostringstream s;
        s << "[" << x0 << ", " << x1 << ") x [" << y0 << ", " << y1 << ")";
        return s.str();
    }
};

// How a chart pixel reaches the page: page dots per chart pixel across and
// down, and whether the page is turned left to right and top to bottom.
struct Placement {
    uint32_t chartWidth = 0, chartHeight = 0;
    uint32_t scaleX = 1, scaleY = 1;
    bool mirrorX = false, flipY = false;

    Rect place(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const
    {
        const int64_t cx0 = mirrorX ? int64_t(chartWidth) - x - w : x;
        const int64_t cy0 = flipY ? int64_t(chartHeight) - y - h : y;
        return Rect{cx0 * scaleX, cy0 * scaleY, (cx0 + w) * scaleX, (cy0 + h) * scaleY};
    }
    Rect place(const chart::Patch& p) const { return place(p.x, p.y, p.w, p.h); }
};

// Covered page dots of an ink per page dot of the rectangle.
inline double Coverage(const emu::PageCanvas& page, int ink, const Rect& r)
{
    const double area = double(std::max<int64_t>(1, r.width() * r.height()));
    return double(page.sum(ink, r.x0, r.y0, r.x1, r.y1)) / area;
}

// The middle of a rectangle (half its size each way), away from its edges.
inline Rect Inner(const Rect& r)
{
    return Rect{r.x0 + r.width() / 4, r.y0 + r.height() / 4, r.x1 - r.width() / 4, r.y1 - r.height() / 4};
}

// Where an ink's patch edges are: a probe 8 page dots wide (whole
// halftone cells) over the middle half of the patch's rows (columns) walks
// from the patch's middle outwards, cell by cell, while it sees at least half
// the coverage of the patch's middle; where it stops, half of it lies
// outside the patch: that is the edge. It looks up to `margin` page dots
// beyond where the edge should be. False when the ink is too sparse in the
// middle to tell.
inline bool FindEdges(const emu::PageCanvas& page, int ink, const Rect& expected, int64_t margin, Rect* found)
{
    const int64_t cell = page.cell();
    const int64_t half = std::max<int64_t>(4, cell) / cell * cell;
    const Rect inner = Inner(expected);
    const double middle = Coverage(page, ink, inner);
    if (middle < 0.05)
        return false;
    const double threshold = middle / 2;
    auto inked = [&](bool across, int64_t at) {
        const Rect r = across ? Rect{at - half, inner.y0, at + half, inner.y1}
                              : Rect{inner.x0, at - half, inner.x1, at + half};
        return Coverage(page, ink, r) >= threshold;
    };
    auto walk = [&](bool across, int64_t centre, int64_t step, int64_t limit) {
        int64_t at = centre / cell * cell;
        while ((step < 0 ? at - cell >= limit : at + cell <= limit) && inked(across, at + step * cell))
            at += step * cell;
        return at;
    };
    const int64_t cx = (expected.x0 + expected.x1) / 2, cy = (expected.y0 + expected.y1) / 2;
    if (!inked(true, cx / cell * cell) || !inked(false, cy / cell * cell))
        return false;
    *found = Rect{walk(true, cx, -1, expected.x0 - margin), walk(false, cy, -1, expected.y0 - margin),
                  walk(true, cx, 1, expected.x1 + margin), walk(false, cy, 1, expected.y1 + margin)};
    return true;
}

// How far the found edges are from the expected ones (the largest of the
// four differences).
inline int64_t EdgeError(const Rect& expected, const Rect& found)
{
    return std::max({std::llabs(found.x0 - expected.x0), std::llabs(found.x1 - expected.x1),
                     std::llabs(found.y0 - expected.y0), std::llabs(found.y1 - expected.y1)});
}

// How dark the inks make a rectangle: full inks count whole, the light inks
// a third.
inline double Darkness(const emu::PageCanvas& page, const Rect& r)
{
    const double weight[emu::PageCanvas::kInks] = {1, 1, 1, 1, 1.0 / 3, 1.0 / 3, 1};
    double d = 0;
    for (int ink = 0; ink < emu::PageCanvas::kInks; ++ink)
        d += weight[ink] * Coverage(page, ink, r);
    return d;
}

// The inks of a mode: colour and black (C, M, Y, K), photo (C, M, Y, c, m and
// the photo cartridge's black), colour only (C, M, Y) and five inks (C, M,
// Y, c, m: the photo modes that print no black), black only. Without a
// black ink, black is made of the colours. A colour is printed by its full
// ink and, in the photo sets, the light ink beside it.
enum class InkSet { Colour, Photo, ColourOnly, FiveInk, Black };

inline bool Composite(InkSet set) { return set == InkSet::ColourOnly || set == InkSet::FiveInk; }

inline std::vector<int> Family(InkSet set, int ink)
{
    if (set == InkSet::Black)
        return {BLACK};
    if (set == InkSet::Photo || set == InkSet::FiveInk) {
        if (ink == CYAN) return {CYAN, LIGHT_CYAN};
        if (ink == MAGENTA) return {MAGENTA, LIGHT_MAGENTA};
        if (ink == BLACK) return {PHOTO_BLACK};
    }
    return {ink};
}

inline double FamilyCoverage(const emu::PageCanvas& page, InkSet set, int ink, const Rect& r)
{
    double c = 0;
    for (int i : Family(set, ink))
        c += Coverage(page, i, r);
    return c;
}

inline const char* InkName(int ink)
{
    static const char* names[] = {"cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta", "photo-black"};
    return ink >= 0 && ink < emu::PageCanvas::kInks ? names[ink] : "?";
}

// What each colour patch needs and must not have.
struct InkRule {
    const char* patch;
    std::vector<int> needs, never;
};

inline const std::vector<InkRule>& Rules()
{
    static const std::vector<InkRule> rules = {
        {"cyan", {CYAN}, {YELLOW}},           {"magenta", {MAGENTA}, {YELLOW}},
        {"yellow", {YELLOW}, {CYAN, MAGENTA}}, {"red", {MAGENTA, YELLOW}, {CYAN}},
        {"green", {CYAN, YELLOW}, {MAGENTA}},  {"blue", {CYAN, MAGENTA}, {YELLOW}},
        {"black", {BLACK}, {}},
    };
    return rules;
}

// The kernels and tables put the edges of every patch within 2 page dots of
// the chart's (at coverages from 20 %: the phase-cell kernels of the
// 2400-line modes start lighter tones up to 16 rows late), fill a full-tone
// patch to at least a quarter of its page dots (the 25 % kernels), put no dot
// of an ink a colour does not need, and raise the
// darkness by at least 1/64 (one level of the coarsest kernel) per ramp step;
// the text strokes came within 4 % of their share. The limits leave about
// twice that room, and stay below what an 8-dot shift gives.
struct Limits {
    int64_t edge = 4;          // page dots an edge may be off
    int64_t search = 12;       // page dots beyond a patch's edges where they are looked for
    double edged = 0.2;        // least coverage of an ink whose edges are checked
    double needs = 0.2;        // least coverage of a needed ink in a patch's middle
    double never = 0.01;       // most coverage of an ink a patch must not have
    double rampStep = 0.008;   // least rise in darkness from one ramp step to the next
    double text = 0.25;        // how far the text's black may be from the strokes' share
};

// Every way the printed chart differs from the chart: a list of findings,
// empty when the page is right.
inline std::vector<std::string> CheckChart(const emu::PageCanvas& page, const chart::Chart& c, const Placement& at,
                                           InkSet set, const Limits& limits = Limits())
{
    std::vector<std::string> faults;
    auto fault = [&faults](const std::string& text) { faults.push_back(text); };

    // The page is the chart's size.
    if (page.width() != c.width * at.scaleX || page.height() != c.height * at.scaleY)
        fault("page of " + std::to_string(page.width()) + " x " + std::to_string(page.height()) +
              " dots, the chart needs " + std::to_string(c.width * at.scaleX) + " x " +
              std::to_string(c.height * at.scaleY));

    // Nothing beyond the page, nothing in the white strip outside the frame.
    const uint32_t strip = c.frameInset / 2;
    const Rect strips[] = {at.place(0, 0, c.width, strip), at.place(0, c.height - strip, c.width, strip),
                           at.place(0, 0, strip, c.height), at.place(c.width - strip, 0, strip, c.height)};
    for (int ink = 0; ink < emu::PageCanvas::kInks; ++ink) {
        if (page.outside(ink))
            fault(std::string(InkName(ink)) + ": " + std::to_string(page.outside(ink)) + " dots outside the page");
        for (const Rect& r : strips)
            if (page.sum(ink, r.x0, r.y0, r.x1, r.y1))
                fault(std::string(InkName(ink)) + " in the white edge strip " + r.text());
        if (set == InkSet::Black && ink != BLACK && page.total(ink))
            fault(std::string(InkName(ink)) + " on a page printed with black only");
        if (Composite(set) && (ink == BLACK || ink == PHOTO_BLACK) && page.total(ink))
            fault(std::string(InkName(ink)) + " on a page of a mode without black");
        if (set == InkSet::ColourOnly && (ink == LIGHT_CYAN || ink == LIGHT_MAGENTA) && page.total(ink))
            fault(std::string(InkName(ink)) + " on a page of a colour-only mode");
    }

    // Every ink of every patch where the chart put it.
    for (const chart::Patch& p : c.patches) {
        const Rect expected = at.place(p);
        for (int ink = 0; ink < emu::PageCanvas::kInks; ++ink) {
            // Sparse dots show no edge.
            const double middle = Coverage(page, ink, Inner(expected));
            if (middle < limits.edged)
                continue;
            Rect found;
            if (!FindEdges(page, ink, expected, limits.search, &found))
                continue;
            if (EdgeError(expected, found) > limits.edge)
                fault(p.name + ": " + InkName(ink) + " (coverage " + std::to_string(middle) + ") at " + found.text() +
                      ", the chart put it at " + expected.text());
        }
    }

    // The inks of each colour patch.
    if (set != InkSet::Black)
        for (const InkRule& rule : Rules())
            for (const chart::Patch& p : c.patches) {
                if (p.name != rule.patch)
                    continue;
                const Rect inner = Inner(at.place(p));
                std::vector<int> needs = rule.needs;
                if (Composite(set) && needs == std::vector<int>{BLACK})
                    needs = {CYAN, MAGENTA, YELLOW};
                for (int ink : needs) {
                    const double v = FamilyCoverage(page, set, ink, inner);
                    if (v < limits.needs)
                        fault(p.name + " patch: " + InkName(ink) + " covers " + std::to_string(v) + ", it needs " +
                              std::to_string(limits.needs));
                    Rect found;
                    bool seen = false;
                    for (int i : Family(set, ink))
                        seen = seen || FindEdges(page, i, at.place(p), limits.search, &found);
                    if (!seen)
                        fault(p.name + " patch: no " + InkName(ink) + " where the chart put it");
                }
                for (int ink : rule.never) {
                    const double v = FamilyCoverage(page, set, ink, inner);
                    if (v > limits.never)
                        fault(p.name + " patch: " + InkName(ink) + " covers " + std::to_string(v) +
                              ", it should have none");
                }
            }
    else
        for (const chart::Patch& p : c.patches)
            if (p.name == "black" && Coverage(page, BLACK, Inner(at.place(p))) < limits.needs)
                fault("black patch: no black where the chart put it");

    // Darker steps of each ramp get more ink.
    for (const std::vector<chart::Patch>* ramp : {&c.ramp, &c.cyanRamp})
        for (size_t i = 1; i < ramp->size(); ++i) {
            const double before = Darkness(page, Inner(at.place((*ramp)[i - 1])));
            const double now = Darkness(page, Inner(at.place((*ramp)[i])));
            if (now < before + limits.rampStep)
                fault((*ramp)[i].name + ": darkness " + std::to_string(now) + " after " + std::to_string(before));
        }

    // The text-like detail: black strokes, as dark as the black patch over
    // the strokes' share of the text area.
    double solid = 0;
    for (const chart::Patch& p : c.patches)
        if (p.name == "black")
            solid = Darkness(page, Inner(at.place(p)));
    uint64_t strokes = 0;
    for (uint32_t y = c.text.y; y < c.text.y + c.text.h; ++y)
        for (uint32_t x = c.text.x; x < c.text.x + c.text.w; ++x)
            strokes += c.pixel(x, y)[0] == 0 ? 1 : 0;
    const Rect text = at.place(c.text);
    const double want = double(strokes) * at.scaleX * at.scaleY * solid;
    const double got = Darkness(page, text) * double(text.width() * text.height());
    if (solid < limits.needs || got < (1 - limits.text) * want || got > (1 + limits.text) * want)
        fault("text: darkness " + std::to_string(uint64_t(got)) + ", the strokes at the black patch's darkness " +
              std::to_string(solid) + " take " + std::to_string(uint64_t(want)));
    return faults;
}

} // namespace pagecheck

#endif
