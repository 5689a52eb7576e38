// vexa-rastergen: writes CUPS rasters (8-bit RGB, chunky) of deterministic
// test pages for the print-stream regression set and the benchmark.
//
//   vexa-rastergen [options] OUT.ras
//
//   --page KIND       one page of KIND (repeat for more pages, in order):
//                     photo (gradients, soft shapes and noise), text (black
//                     strokes in lines of words on white), mixed (a photo
//                     band, a coloured bar and text), grey (the photo page in
//                     neutral greys), runs (runs of 1 to 100 pixels of pure
//                     colours across each row, edge to edge: white, black,
//                     red, green, cyan and two greys; every fifth row
//                     repeats the one above), white, band (the photo page
//                     with its rows from 2/5 to 4/5 of the height white: a
//                     white run longer than a head between two inked parts)
//   --pages N         repeats the listed pages cyclically up to N pages
//   --size W,H        page size in points (default 144,108: 2 x 1.5 inch)
//   --name NAME       page size name in the header (cupsPageSizeName)
//   --dpi N           resolution, both directions (default 600)
//   --greyscale       cupsRowCount 1 (the PPD's greyscale colour model)
//   --media N         cupsMediaType (default 1, plain paper)
//   --paper N         paper characteristic (cupsCompression modulo 100; 3 is
//                     an envelope)
//   --borderless      borderless: cupsCompression 100 + the paper characteristic,
//                     1 (plain) when --paper gives none (the filter takes
//                     borderless only above 100)
//   --duplex long|short   Duplex (and Tumble for short)
//   --seed N          noise seed (default 1)
//   --output-type S, --row-step N, --row-feed N, --integer I=V,
//   --media-name S    header fields a RIP sets from another driver's PPD
//                     (OutputType, cupsRowStep, cupsRowFeed, cupsInteger[I],
//                     MediaType), so that the benchmark can give its peers
//                     the same pages in their modes
//
// The raster covers the whole page and is written compressed (as a RIP
// writes it). Content depends only on the pixel's
// position, the page number and the seed (integer arithmetic only), so the
// same arguments give the same bytes on every machine and build.
#include <cups/raster.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Kind { Photo, Text, Mixed, Grey, Runs, White, Band };

struct Options {
    std::vector<Kind> pages;
    unsigned pageCount = 0;
    unsigned width = 144, height = 108;  // points
    std::string name;
    unsigned dpi = 600;
    bool greyscale = false;
    unsigned media = 1;
    unsigned paper = 0;
    bool borderless = false;
    int duplex = 0;  // 0 none, 1 long edge, 2 short edge
    uint32_t seed = 1;
    std::string outputType, mediaName;
    unsigned rowStep = 0, rowFeed = 0;
    std::vector<std::pair<unsigned, unsigned>> integers;
    std::string out;
};

uint32_t Hash(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ (z + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A photo-like pixel: diagonal colour gradients, two soft discs (a warm one
// and a dark one), and fine noise.
void Photo(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t seed, unsigned page, uint8_t* px)
{
    int r = static_cast<int>(255 * x / (w ? w : 1));
    int g = static_cast<int>(255 * y / (h ? h : 1));
    int b = static_cast<int>(255 - 255 * (x + y) / (w + h ? w + h : 1));
    const int64_t cx = w / 3 + page * 7, cy = h / 2;
    const int64_t dx = static_cast<int64_t>(x) - cx, dy = static_cast<int64_t>(y) - cy;
    const int64_t radius = (w < h ? w : h) / 3 + 1;
    const int64_t d2 = dx * dx + dy * dy, r2 = radius * radius;
    if (d2 < r2) {
        const int t = static_cast<int>(256 - 256 * d2 / r2);  // 1..256 towards the centre
        r += (230 - r) * t / 256;
        g += (170 - g) * t / 256;
        b += (140 - b) * t / 256;
    }
    const int64_t ex = static_cast<int64_t>(x) - (2 * w) / 3, ey = static_cast<int64_t>(y) - h / 3;
    const int64_t e2 = ex * ex + ey * ey, s2 = (radius / 2 + 1) * (radius / 2 + 1);
    if (e2 < s2) {
        const int t = static_cast<int>(256 - 256 * e2 / s2);
        r += (20 - r) * t / 256;
        g += (40 - g) * t / 256;
        b += (60 - b) * t / 256;
    }
    const uint32_t n = Hash(x, y, seed * 131u + page);
    px[0] = Clamp(r + static_cast<int>(n & 31) - 16);
    px[1] = Clamp(g + static_cast<int>((n >> 5) & 31) - 16);
    px[2] = Clamp(b + static_cast<int>((n >> 10) & 31) - 16);
}

// A text-like pixel: lines of "words" whose letters are black strokes
// (stems, bars and dots) on white, sized for 12-point text at the resolution.
bool TextInk(unsigned x, unsigned y, unsigned dpi, uint32_t seed, unsigned page)
{
    const unsigned lineHeight = dpi / 5 ? dpi / 5 : 1;      // 14.4 pt line pitch
    const unsigned glyphHeight = dpi / 9 ? dpi / 9 : 1;     // 8 pt letters
    const unsigned glyphWidth = dpi / 14 ? dpi / 14 : 1;
    const unsigned stroke = dpi / 100 ? dpi / 100 : 1;
    const unsigned margin = dpi / 12;
    if (x < margin || y < margin)
        return false;
    const unsigned lx = x - margin, ly = y - margin;
    const unsigned line = ly / lineHeight, inLine = ly % lineHeight;
    if (inLine >= glyphHeight)
        return false;
    const unsigned cell = lx / glyphWidth, inCell = lx % glyphWidth;
    const uint32_t g = Hash(cell, line, seed * 977u + page);
    if ((g & 7) == 0)
        return false;  // a space between words
    if (inCell >= glyphWidth - stroke - 1)
        return false;  // the gap between letters
    const unsigned gw = glyphWidth - stroke - 1;
    const bool stemLeft = (g >> 3) & 1, stemRight = (g >> 4) & 1, top = (g >> 5) & 1,
               middle = (g >> 6) & 1, bottom = (g >> 7) & 1, tall = (g >> 8) & 1;
    const unsigned lo = tall ? 0 : glyphHeight / 3;
    if (inLine < lo && !(stemLeft && inCell < stroke))
        return false;
    if (stemLeft && inCell < stroke)
        return true;
    if (stemRight && inCell + stroke >= gw && inLine >= lo)
        return true;
    if (top && inLine >= lo && inLine < lo + stroke)
        return true;
    if (middle && inLine >= (lo + glyphHeight) / 2 && inLine < (lo + glyphHeight) / 2 + stroke)
        return true;
    if (bottom && inLine + stroke >= glyphHeight)
        return true;
    return false;
}

// A pixel of the runs page: row y (every fifth row takes the runs of the
// row above) is cut into runs of 1 to 100 pixels from its left edge, each of
// one pure colour; a line's inked span may start and end anywhere, and ink
// reaches both edges on many rows.
void Runs(unsigned x, unsigned y, uint32_t seed, unsigned page, uint8_t* px)
{
    static const uint8_t kColours[7][3] = {{255, 255, 255}, {0, 0, 0},       {255, 0, 0},    {0, 255, 0},
                                           {0, 255, 255},   {128, 128, 128}, {192, 192, 192}};
    const unsigned row = y % 5 == 4 ? y - 1 : y;
    unsigned start = 0;
    for (uint32_t run = 0;; ++run) {
        const uint32_t r = Hash(run, row, seed * 613u + page);
        const unsigned length = 1 + r % 100;
        if (x < start + length) {
            const uint8_t* c = kColours[(r >> 8) % 7];
            px[0] = c[0];
            px[1] = c[1];
            px[2] = c[2];
            return;
        }
        start += length;
    }
}

void PagePixel(Kind kind, unsigned x, unsigned y, unsigned w, unsigned h, const Options& o, unsigned page,
               uint8_t* px)
{
    switch (kind) {
    case Kind::Photo:
        Photo(x, y, w, h, o.seed, page, px);
        return;
    case Kind::Grey: {
        Photo(x, y, w, h, o.seed, page, px);
        const uint8_t v = static_cast<uint8_t>((px[0] * 77 + px[1] * 151 + px[2] * 28) >> 8);
        px[0] = px[1] = px[2] = v;
        return;
    }
    case Kind::Text: {
        const uint8_t v = TextInk(x, y, o.dpi, o.seed, page) ? 0 : 255;
        px[0] = px[1] = px[2] = v;
        return;
    }
    case Kind::Mixed: {
        const unsigned photoEnd = h * 2 / 5, barEnd = photoEnd + h / 12;
        if (y < photoEnd) {
            Photo(x, y, w, photoEnd, o.seed, page, px);
        } else if (y < barEnd) {
            px[0] = 20;
            px[1] = static_cast<uint8_t>(60 + 120 * x / (w ? w : 1));
            px[2] = 160;
        } else {
            const uint8_t v = TextInk(x, y - barEnd, o.dpi, o.seed, page) ? 0 : 255;
            px[0] = px[1] = px[2] = v;
        }
        return;
    }
    case Kind::Runs:
        Runs(x, y, o.seed, page, px);
        return;
    case Kind::White:
        px[0] = px[1] = px[2] = 255;
        return;
    case Kind::Band:
        if (y >= h * 2 / 5 && y < h * 4 / 5)
            px[0] = px[1] = px[2] = 255;
        else
            Photo(x, y, w, h, o.seed, page, px);
        return;
    }
}

bool ParseKind(const std::string& s, Kind* kind)
{
    static const struct { const char* name; Kind kind; } kKinds[] = {
        {"photo", Kind::Photo}, {"text", Kind::Text}, {"mixed", Kind::Mixed},
        {"grey", Kind::Grey},   {"runs", Kind::Runs},   {"white", Kind::White}, {"band", Kind::Band},
    };
    for (const auto& k : kKinds)
        if (s == k.name) {
            *kind = k.kind;
            return true;
        }
    return false;
}

bool ParseUnsigned(const char* s, unsigned* v)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(s, &end, 10);
    if (end == s || *end != '\0' || n > 0xFFFFFFu)
        return false;
    *v = static_cast<unsigned>(n);
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: vexa-rastergen [--page photo|text|mixed|grey|runs|white|band]... [--pages N] [--size W,H]\n"
                 "                      [--name NAME] [--dpi N] [--greyscale] [--media N] [--paper N]\n"
                 "                      [--borderless] [--duplex long|short] [--seed N] [--output-type S]\n"
                 "                      [--row-step N] [--row-feed N] [--integer I=V] [--media-name S] OUT.ras\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned v = 0;
        if (a == "--page" && hasValue) {
            Kind k;
            if (!ParseKind(argv[++i], &k)) {
                std::fprintf(stderr, "ERROR: unknown page kind %s\n", argv[i]);
                return Usage();
            }
            o.pages.push_back(k);
        } else if (a == "--pages" && hasValue && ParseUnsigned(argv[++i], &v) && v > 0) {
            o.pageCount = v;
        } else if (a == "--size" && hasValue) {
            const std::string s = argv[++i];
            const size_t comma = s.find(',');
            if (comma == std::string::npos || !ParseUnsigned(s.substr(0, comma).c_str(), &o.width) ||
                !ParseUnsigned(s.substr(comma + 1).c_str(), &o.height) || o.width == 0 || o.height == 0) {
                std::fprintf(stderr, "ERROR: --size wants W,H in points\n");
                return Usage();
            }
        } else if (a == "--name" && hasValue) {
            o.name = argv[++i];
        } else if (a == "--dpi" && hasValue && ParseUnsigned(argv[++i], &v) && v > 0 && v <= 2400) {
            o.dpi = v;
        } else if (a == "--greyscale") {
            o.greyscale = true;
        } else if (a == "--media" && hasValue && ParseUnsigned(argv[++i], &v)) {
            o.media = v;
        } else if (a == "--paper" && hasValue && ParseUnsigned(argv[++i], &v) && v < 100) {
            o.paper = v;
        } else if (a == "--borderless") {
            o.borderless = true;
        } else if (a == "--duplex" && hasValue) {
            const std::string d = argv[++i];
            if (d != "long" && d != "short")
                return Usage();
            o.duplex = d == "long" ? 1 : 2;
        } else if (a == "--seed" && hasValue && ParseUnsigned(argv[++i], &v)) {
            o.seed = v;
        } else if (a == "--output-type" && hasValue) {
            o.outputType = argv[++i];
        } else if (a == "--media-name" && hasValue) {
            o.mediaName = argv[++i];
        } else if (a == "--row-step" && hasValue && ParseUnsigned(argv[++i], &v)) {
            o.rowStep = v;
        } else if (a == "--row-feed" && hasValue && ParseUnsigned(argv[++i], &v)) {
            o.rowFeed = v;
        } else if (a == "--integer" && hasValue) {
            const std::string s = argv[++i];
            const size_t eq = s.find('=');
            unsigned index = 0, value = 0;
            if (eq == std::string::npos || !ParseUnsigned(s.substr(0, eq).c_str(), &index) || index >= 16 ||
                !ParseUnsigned(s.substr(eq + 1).c_str(), &value)) {
                std::fprintf(stderr, "ERROR: --integer wants I=V with I below 16\n");
                return Usage();
            }
            o.integers.emplace_back(index, value);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "ERROR: bad option %s\n", a.c_str());
            return Usage();
        } else if (o.out.empty()) {
            o.out = a;
        } else {
            return Usage();
        }
    }
    if (o.out.empty())
        return Usage();
    if (o.pages.empty())
        o.pages.push_back(Kind::Photo);
    const unsigned total = o.pageCount ? o.pageCount : static_cast<unsigned>(o.pages.size());

    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = o.dpi;
    h.PageSize[0] = o.width;
    h.PageSize[1] = o.height;
    h.cupsPageSize[0] = static_cast<float>(o.width);
    h.cupsPageSize[1] = static_cast<float>(o.height);
    h.ImagingBoundingBox[2] = o.width;
    h.ImagingBoundingBox[3] = o.height;
    h.cupsImagingBBox[2] = static_cast<float>(o.width);
    h.cupsImagingBBox[3] = static_cast<float>(o.height);
    h.NumCopies = 1;
    h.cupsWidth = o.width * o.dpi / 72;
    h.cupsHeight = o.height * o.dpi / 72;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 3 * h.cupsWidth;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsNumColors = 3;
    h.cupsMediaType = o.media;
    h.cupsRowCount = o.greyscale ? 1 : 0;
    // Borderless is cupsCompression above 100: a borderless page without a
    // paper characteristic carries 1 (what 0 means anyway), not 100.
    h.cupsCompression = o.borderless ? 100 + (o.paper != 0 ? o.paper : 1) : o.paper;
    h.Duplex = o.duplex != 0 ? CUPS_TRUE : CUPS_FALSE;
    h.Tumble = o.duplex == 2 ? CUPS_TRUE : CUPS_FALSE;
    std::snprintf(h.cupsPageSizeName, sizeof h.cupsPageSizeName, "%s", o.name.c_str());
    std::snprintf(h.OutputType, sizeof h.OutputType, "%s", o.outputType.c_str());
    std::snprintf(h.MediaType, sizeof h.MediaType, "%s", o.mediaName.c_str());
    h.cupsRowStep = o.rowStep;
    if (o.rowFeed != 0)
        h.cupsRowFeed = o.rowFeed;
    for (const auto& iv : o.integers)
        h.cupsInteger[iv.first] = iv.second;

    const int fd = ::open(o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "ERROR: cannot write %s\n", o.out.c_str());
        return 1;
    }
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    if (ras == nullptr) {
        ::close(fd);
        std::fprintf(stderr, "ERROR: cannot start the raster %s\n", o.out.c_str());
        return 1;
    }
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    bool ok = true;
    for (unsigned p = 0; p < total && ok; ++p) {
        const Kind kind = o.pages[p % o.pages.size()];
        ok = cupsRasterWriteHeader2(ras, &h) != 0;
        for (unsigned y = 0; y < h.cupsHeight && ok; ++y) {
            for (unsigned x = 0; x < h.cupsWidth; ++x)
                PagePixel(kind, x, y, h.cupsWidth, h.cupsHeight, o, p, &line[3 * x]);
            ok = cupsRasterWritePixels(ras, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
        }
    }
    cupsRasterClose(ras);
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "ERROR: writing %s failed\n", o.out.c_str());
        ::unlink(o.out.c_str());
        return 1;
    }
    return 0;
}
