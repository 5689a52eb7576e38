// HalftoneSelection.h - which halftone kernel a page gets, and how the
// module builds it.
//
// The page's binary CMYK descriptor selects a row of a fixed table: the
// kernel's output resolution R, the binary raster format, the line size in
// planes of P bytes (P = ((scale x width - 1) >> 3) + 1, scale = R /
// horizontal input resolution) and the kernel, refined by the page's
// "Azvane" (A) and "UseAlternateModes" (U) settings.
//
// Kernels are built by class name. The black and three-ink kernels are made
// here; the four-, five- and six-ink kernels (inkset/) are made by
// CreateInkSetHalftone. A class name that neither knows gives no kernel, and
// the page start fails with an error.
#ifndef VEXA_HALFTONESELECTION_H
#define VEXA_HALFTONESELECTION_H

#include <stdint.h>

#include "Halftone.h"

struct HalftoneSelection {
    uint32_t b4Resolution;    // R: output dots per inch of the kernel
    uint32_t b4RasterFormat;  // tagDOZRasterFormatType of the binary lines
    uint32_t b4PlaneFactor;   // line bytes = P x this
    const char* pchKernel;    // class name
    int32_t sb4AlgorithmId;
};

// The table row and kernel for a descriptor and the page's A and U; false
// for a descriptor the table does not list (any above 150 included).
bool SelectHalftone(uint32_t descriptor, uint32_t azvane, uint32_t useAlternateModes,
                    HalftoneSelection* out);

// What a kernel class needs besides the Halftone fields.
struct HalftoneKernelInfo {
    const char* pchName;
    uint32_t b4InputPlanes;     // contone planes of width bytes it reads
    uint32_t b4StrideFactor;    // dots per pixel of the first-group output planes (1, or 2: colour
                                // at twice the black's resolution); HalftoneLineLayout
    uint32_t b4SecondStride;    // 1: it also takes a second-group stride (P)
    uint32_t b4Phases;          // N of the level table (0: none)
    uint32_t b4Cap;             // T of the level table
    const uint8_t* pbFillOrder; // groups ended by 0xFF
    uint32_t b4FillOrderBytes;
    uint32_t b4ScaleMultiple;   // the scale must be a multiple of this
};

// The catalogue entry of a class name; null for an unknown name.
const HalftoneKernelInfo* FindHalftoneKernel(const char* className);

// What the module hands a kernel at construction.
struct HalftoneKernelSetup {
    uint32_t b4PlaneStride;        // output plane stride (first group)
    uint32_t b4SecondPlaneStride;  // second-group stride (five- and six-ink kernels), else 0
    const unsigned char* pbLevelTable;  // [256][b4Phases] for phase-cell kernels, else null
    uint32_t b4Phases;
};

// Where a kernel writes its output line, for a line of `dots` dots (scale x
// width) in planes of P = ((dots - 1) >> 3) + 1 bytes: the first-group plane
// stride and the line's bytes. A kernel of stride factor 1 has planes P
// apart and a line of P x the selection's plane factor. The
// descriptor-127 classes (stride factor 2: colour at twice the black's
// resolution) have colour planes of D = ((2 x dots - 1) >> 3) + 1 bytes,
// the black plane of P after them (at 3D), a line of 3D + P: the layout
// the swath builder (planes the slot byte widths apart) and the command
// writer (three colour planes of row bytes x 2 / 7 and the black) read.
// D is 2P - 1 on widths of 1 to 4 modulo 8 pixels: planes 2P apart would be
// read one, two and three bytes early there.
struct HalftoneLayout {
    uint32_t b4PlaneStride;
    uint32_t b4LineBytes;
};
HalftoneLayout HalftoneLineLayout(const HalftoneSelection& selection, const HalftoneKernelInfo& info,
                                  uint64_t dots);

// Makes a four-, five- or six-ink kernel by class name with its strides and
// level table set; null for a name it does not make.
Halftone* CreateInkSetHalftone(const char* className, const HalftoneKernelSetup& setup);

// Builds the kernel of a selection for a page: the kernel with its strides,
// level table, bytes per line, scale, width and algorithm id set (not yet
// initialised). Null when the class is unknown or not available.
Halftone* BuildHalftoneKernel(const HalftoneSelection& selection, uint32_t scale, uint32_t width,
                              uint32_t bytesPerPlane);

#endif  // VEXA_HALFTONESELECTION_H
