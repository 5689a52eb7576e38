// vexacolortables - writes the driver's colour table file.
//
//   vexacolortables [-2] <file>
//
// Without -2 the file is in format 3 ("LUT3") with a bin for every cartridge
// set, media, colour preference, print quality and page intent; with -2 it is
// a format-2 table for the sets 'A' to 'D'. The tables are plausible RGB to
// ink conversions, not measured ones.
#include <stdio.h>
#include <string.h>

#include "ColorTableWriter.h"

int main(int argc, char** argv) {
    bool format2 = false;
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "-2") == 0) {
        format2 = true;
        ++arg;
    }
    if (arg + 1 != argc) {
        fprintf(stderr, "usage: vexacolortables [-2] <file>\n");
        return 2;
    }
    const ColorTableWriter::Bytes bytes =
        format2 ? ColorTableWriter::BuildStandardLut2() : ColorTableWriter::BuildStandardLut3();
    if (!ColorTableWriter::WriteFile(argv[arg], bytes)) {
        fprintf(stderr, "ERROR: cannot write %s\n", argv[arg]);
        return 1;
    }
    return 0;
}
