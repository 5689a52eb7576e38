// cocotablegen - writes a generated colour-correction data table.
// Usage: cocotablegen <output file>
#include <stdio.h>

#include "CoCoTableGen.h"

// Builds the colour-correction table in a static buffer of CoCoLayout::kTableSize bytes and writes
// it to the one named file. It returns 2 on wrong usage, 1 when opening, writing or closing fails,
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cocotablegen <output file>\n");
        return 2;
    }
    static unsigned char table[CoCoLayout::kTableSize];
    CoCoTableGen::Generate(table);
    FILE* f = fopen(argv[1], "wb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    size_t written = fwrite(table, 1, sizeof table, f);
    if (fclose(f) != 0 || written != sizeof table) {
        fprintf(stderr, "ERROR: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
