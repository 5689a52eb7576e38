// page-compare: the placement of a swath page against the raster page of the
// same job, from the page-dots files the emulator writes (printer-emulator
// -c DIR).
//
//   page-compare [--composite] RASTER.dots SWATH.dots
//
// Prints one line (PageDots.h, DescribePlacement): "grid XxY: same", with
// "; not placed: INK (N dots)" for inks whose swaths the emulator counts
// without drawing them, or "grid XxY: MISPLACED INK OFF/CELLS off (rows,
// columns) moved DX,DY: N off; ..."; an ink not placed whose rows the
// swath page's file gives is compared row by row ("INK rows OFF/ROWS off
// (rows a-b)" when they differ). A page drawn at a whole multiple of the
// other's rows or columns is compared in the cells of the coarser one.
// Without an option every ink must lie where the raster page has it;
// --composite: draft colour's black ORed into cyan, magenta and yellow.
// Exit status: 0 same (inks not placed aside), 1 misplaced or not
// comparable, 2 a file that does not read or a wrong argument.
#include "PageDots.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage(const char* self, FILE* to, int status)
{
    std::fprintf(to, "Usage: %s [--composite] RASTER.dots SWATH.dots\n", self);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    emu::Relation relation = emu::Relation::Same;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--composite") == 0)
            relation = emu::Relation::Composite;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(argv[0], stdout, 0);
        else
            return Usage(argv[0], stderr, 2);
    }
    if (argc - i != 2)
        return Usage(argv[0], stderr, 2);
    emu::PageDots raster, swath;
    std::string error;
    if (!emu::ReadPageDots(argv[i], &raster, &error) || !emu::ReadPageDots(argv[i + 1], &swath, &error)) {
        std::fprintf(stderr, "page-compare: %s\n", error.c_str());
        return 2;
    }
    const emu::Placement placement = emu::ComparePlacement(raster, swath, relation);
    std::printf("%s\n", emu::DescribePlacement(placement).c_str());
    return placement.same() ? 0 : 1;
}
