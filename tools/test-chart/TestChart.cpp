#include "TestChart.h"

#include <algorithm>

namespace chart {

namespace {

void Fill(Chart& c, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    for (uint32_t j = y; j < std::min(y + h, c.height); ++j)
        for (uint32_t i = x; i < std::min(x + w, c.width); ++i) {
            uint8_t* p = &c.rgb[(size_t(j) * c.width + i) * 3];
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
}

} // namespace

Chart MakeChart(uint32_t width, uint32_t height)
{
    Chart c;
    c.width = std::max<uint32_t>(width, 344);
    c.height = std::max<uint32_t>(height, 288);
    c.rgb.assign(size_t(c.width) * c.height * 3, 255);

    // The frame: two pixels wide, four pixels in from each edge.
    c.frameInset = 4;
    c.frameWidth = 2;
    const uint32_t in = c.frameInset, fw = c.frameWidth;
    Fill(c, in, in, c.width - 2 * in, fw, 0, 0, 0);
    Fill(c, in, c.height - in - fw, c.width - 2 * in, fw, 0, 0, 0);
    Fill(c, in, in, fw, c.height - 2 * in, 0, 0, 0);
    Fill(c, c.width - in - fw, in, fw, c.height - 2 * in, 0, 0, 0);

    // The colour patches: 36 x 40, 8 apart, from the left (so that a page
    // turned left to right shows).
    struct Colour {
        const char* name;
        uint8_t r, g, b;
    };
    const Colour colours[] = {{"cyan", 0, 255, 255}, {"magenta", 255, 0, 255}, {"yellow", 255, 255, 0},
                              {"red", 255, 0, 0},    {"green", 0, 255, 0},     {"blue", 0, 0, 255},
                              {"black", 0, 0, 0}};
    uint32_t x = 16, y = 16;
    for (const Colour& k : colours) {
        c.patches.push_back(Patch{k.name, x, y, 36, 40, k.r, k.g, k.b});
        x += 44;
    }
    // The ramps: eight steps of 32 from 224 (light) to 0 (dark), 32 x 40,
    // 8 apart.
    y += 40 + 16;
    for (int step = 0; step < 8; ++step) {
        const uint8_t v = uint8_t(224 - 32 * step);
        c.ramp.push_back(Patch{"grey-" + std::to_string(step), 16 + uint32_t(step) * 40, y, 32, 40, v, v, v});
        c.cyanRamp.push_back(
            Patch{"cyan-" + std::to_string(step), 16 + uint32_t(step) * 40, y + 56, 32, 40, v, 255, 255});
    }
    for (const Patch& p : c.patches)
        Fill(c, p.x, p.y, p.w, p.h, p.r, p.g, p.b);
    for (const std::vector<Patch>* ramp : {&c.ramp, &c.cyanRamp})
        for (const Patch& p : *ramp) {
            Fill(c, p.x, p.y, p.w, p.h, p.r, p.g, p.b);
            c.patches.push_back(p);
        }

    // Text-like detail: glyphs of one- and two-pixel strokes in cells of
    // 8 x 12, in lines down to 16 pixels above the bottom.
    const uint32_t top = y + 56 + 40 + 16;
    c.text = Patch{"text", 16, top, c.width - 32, c.height > top + 32 ? c.height - top - 32 : 0, 0, 0, 0};
    uint32_t seed = 12345;
    for (uint32_t gy = c.text.y; gy + 12 <= c.text.y + c.text.h; gy += 16)
        for (uint32_t gx = c.text.x; gx + 8 <= c.text.x + c.text.w; gx += 8) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t bits = seed >> 8;
            if ((bits & 7) == 0)
                continue;   // a space
            if (bits & 0x10) Fill(c, gx + 1, gy + 1, 1, 10, 0, 0, 0);     // a stem
            if (bits & 0x20) Fill(c, gx + 5, gy + 1, 1, 10, 0, 0, 0);     // a second stem
            if (bits & 0x40) Fill(c, gx + 1, gy + 1, 5, 1, 0, 0, 0);      // a top bar
            if (bits & 0x80) Fill(c, gx + 1, gy + 5, 5, 1, 0, 0, 0);      // a middle bar
            if (bits & 0x100) Fill(c, gx + 1, gy + 10, 5, 2, 0, 0, 0);    // a foot
        }
    return c;
}

} // namespace chart
