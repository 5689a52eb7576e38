// HalftoneSelection.cpp - the descriptor table, the kernel catalogue and the
// construction of a page's kernel.
#include "HalftoneSelection.h"

#include <string.h>

#include <new>

#include "HalftoneKernels.h"

namespace {

// When a choice of a row applies.
enum Condition : uint8_t {
    ALWAYS,
    AZVANE_1,    // A == 1
    AZVANE_2,    // A == 2
    AZVANE_16,   // A == 16
    ALTERNATE    // U != 0
};

// One candidate for a row: a kernel class name and the id stored in the selection's sb4AlgorithmId
// when the condition holds.
struct Choice {
    Condition when;
    const char* kernel;
    int32_t id;
};

// Entries in choices that a row leaves out are zero, so their kernel is null and SelectHalftone
// skips them.
struct Row {
    uint8_t descriptors[2];  // 0: unused
    // The resolution, format and plane factor are copied to the selection unchanged. The plane
    // factor later sets the line size in HalftoneLineLayout.
    uint16_t resolution;
    uint8_t format;
    uint8_t planes;
    Choice choices[3];       // the first that applies; the last is ALWAYS
};

// The selection table, in descriptor order of the table it mirrors.
const Row kRows[] = {
    {{2, 122}, 300, 11, 1, {{ALWAYS, "K2_100", 1000}}},
    {{3, 6}, 300, 12, 3, {{ALWAYS, "CMY2_100", 3002}}},
    {{4, 126}, 300, 12, 4, {{ALWAYS, "CMYK22_100100", 4000}}},
    {{104, 0}, 300, 16, 6, {{ALWAYS, "CMYKcm22_100050", 6000}}},
    {{123, 0}, 600, 11, 1, {{AZVANE_1, "K2_100_Azvane_2", 1003}, {ALWAYS, "K2_100", 1000}}},
    {{127, 0}, 600, 12, 7,
     {{AZVANE_2, "CMYK22_050100_Mixed", 4001},
      {ALTERNATE, "CMYK22_050100_Mixed_Azvane_2", 4002},
      {ALWAYS, "CMYK22_050100_Mixed_Azvane_4", 4008}}},
    {{149, 0}, 600, 12, 3, {{AZVANE_2, "CMY2_100", 3002}, {ALWAYS, "CMY2_100_Azvane_2", 3009}}},
    {{150, 0}, 600, 12, 4, {{ALWAYS, "CMYK22_100100_Mixed_Azvane_2", 4002}}},
    {{48, 124}, 1200, 11, 1, {{AZVANE_1, "K2_050_Azvane_4", 1004}, {ALWAYS, "K2_050", 1001}}},
    {{79, 0}, 1200, 11, 1, {{ALWAYS, "K2_050", 1001}}},
    {{49, 0}, 1200, 12, 3, {{AZVANE_2, "CMY2_100", 3002}, {ALWAYS, "CMY2_100_Azvane_4", 3004}}},
    {{80, 0}, 1200, 12, 3, {{AZVANE_2, "CMY2_100Coupled", 3007}, {ALWAYS, "CMY2_100_Azvane_4", 3004}}},
    {{93, 0}, 1200, 12, 3, {{ALWAYS, "CMY2_100", 3002}}},
    {{130, 0}, 1200, 12, 3,
     {{AZVANE_2, "CMY2_050", 3001}, {ALTERNATE, "CMY2_50_Azvane_2", 3009}, {ALWAYS, "CMY2_50_Azvane_4", 3010}}},
    {{50, 0}, 1200, 13, 4, {{AZVANE_2, "CMYK22_100050", 4004}, {ALWAYS, "CMYK22_100050_Azvane_4", 4006}}},
    {{125, 0}, 1200, 13, 4, {{ALWAYS, "CMYK22_100050", 4004}}},
    {{128, 0}, 1200, 13, 4,
     {{AZVANE_2, "CMYK22_100075", 4005}, {ALWAYS, "CMYK22_100075_Mixed_Azvane_4", 4003}}},
    {{55, 0}, 1200, 16, 6,
     {{AZVANE_2, "CMYKcm22_100050", 6000}, {ALWAYS, "CMYKcm22_100050_Azvane_4", 6005}}},
    {{85, 0}, 1200, 16, 6, {{ALWAYS, "CMYKcm22_100050Coupled", 6002}}},
    {{100, 0}, 1200, 16, 6, {{ALWAYS, "CMYKcm22_100050", 6000}}},
    {{118, 120}, 1200, 16, 6, {{ALWAYS, "CMYcm22_050025_Azvane_8_2x4", 5000}}},
    {{121, 0}, 1200, 16, 6, {{ALWAYS, "CMYKcm22_050025_Azvane_8_2x4", 6006}}},
    {{129, 0}, 1200, 16, 6,
     {{AZVANE_2, "CMYKcm22_050050", 6001},
      {ALTERNATE, "CMYKcm22_050050_Azvane_2", 6007},
      {ALWAYS, "CMYKcm22_050050_Azvane_4", 6008}}},
    {{65, 0}, 2400, 12, 3, {{ALWAYS, "CMY2_50_Azvane_8", 3005}}},
    {{66, 0}, 2400, 13, 4, {{ALWAYS, "CMYK22_050025_Azvane_8", 4007}}},
    {{69, 0}, 2400, 16, 6, {{ALWAYS, "CMYKcm22_050025_Azvane_8_4x2", 6006}}},
    {{81, 119}, 2400, 12, 3,
     {{AZVANE_2, "CMY2_25Coupled", 3006}, {AZVANE_16, "CMY2_25_Azvane_16", 3008}, {ALWAYS, "CMY2_25_Azvane_4", 3003}}},
    {{116, 0}, 2400, 16, 5, {{ALWAYS, "CMYKcm22_025012Coupled", 6003}}},
};

// Tests one condition against the requested cell size and the alternate-mode flag. An unlisted
// value never applies.
bool Applies(Condition when, uint32_t azvane, uint32_t alternate) {
    switch (when) {
    case ALWAYS: return true;
    case AZVANE_1: return azvane == 1;
    case AZVANE_2: return azvane == 2;
    case AZVANE_16: return azvane == 16;
    case ALTERNATE: return alternate != 0;
    }
    return false;
}

// Fill orders of the level tables; a group ends at 0xFF.
const uint8_t kOrder0213[] = {0, 0xFF, 2, 0xFF, 1, 0xFF, 3, 0xFF};
// Each group between 0xFF markers shares what is left of phases × level, capped at the table's
// cap. Levels at or above the cap set every phase to the level. For example, kOrder01 with 2
// phases and cap 24 at level 20 gives 40 units: phase 0 gets 24 and phase 1 gets the remaining 16.
const uint8_t kOrder01[] = {0, 0xFF, 1, 0xFF};
const uint8_t kOrder02_13[] = {0, 0xFF, 2, 0xFF, 1, 3, 0xFF};
// Later groups hold two phases, which then fill together with equal shares.
const uint8_t kOrder8[] = {0, 0xFF, 4, 0xFF, 2, 0xFF, 6, 0xFF, 1, 5, 0xFF, 3, 7, 0xFF};
const uint8_t kOrder16[] = {0, 8, 0xFF, 4, 12, 0xFF, 2, 10, 0xFF, 6, 14, 0xFF,
                            1, 9, 0xFF, 5, 13, 0xFF, 3, 11, 0xFF, 7, 15, 0xFF};

// The order arrays are real arrays, so sizeof gives their byte count. NO_TABLE leaves phases at 0,
// which tells BuildHalftoneKernel to build no level table.
#define ORDER(o) o, sizeof o
#define NO_TABLE 0, 0, nullptr, 0

// name, input planes, stride factor, second stride, phases, cap, order, scale multiple
const HalftoneKernelInfo kKernels[] = {
    {"K2_100", 1, 1, 0, NO_TABLE, 1},
    {"K2_050", 1, 1, 0, NO_TABLE, 1},
    {"K2_025", 1, 1, 0, NO_TABLE, 1},
    {"K2_100_Azvane_2", 1, 1, 0, 4, 48, ORDER(kOrder0213), 1},
    {"K2_050_Azvane_4", 1, 1, 0, 8, 128, ORDER(kOrder8), 1},
    {"CMY2_100", 3, 1, 0, NO_TABLE, 1},
    {"CMY2_050", 3, 1, 0, NO_TABLE, 1},
    {"CMY2_100Coupled", 3, 1, 0, NO_TABLE, 1},
    {"CMY2_25Coupled", 3, 1, 0, NO_TABLE, 1},
    {"CMY2_025", 3, 1, 0, NO_TABLE, 1},
    {"CMY2_100_Azvane_2", 3, 1, 0, 2, 24, ORDER(kOrder01), 1},
    {"CMY2_50_Azvane_2", 3, 1, 0, 2, 24, ORDER(kOrder01), 2},
    {"CMY2_100_Azvane_4", 3, 1, 0, 4, 16, ORDER(kOrder0213), 2},
    {"CMY2_50_Azvane_4", 3, 1, 0, 4, 16, ORDER(kOrder0213), 2},
    {"CMY2_25_Azvane_4", 3, 1, 0, 4, 32, ORDER(kOrder02_13), 2},
    {"CMY2_50_Azvane_8", 3, 1, 0, 8, 32, ORDER(kOrder8), 4},
    {"CMY2_25_Azvane_16", 3, 1, 0, 16, 64, ORDER(kOrder16), 4},
    {"CMYK22_100100", 4, 1, 0, NO_TABLE, 1},
    {"CMYK22_100050", 4, 1, 0, NO_TABLE, 1},
    {"CMYK22_100075", 4, 1, 0, NO_TABLE, 1},
    {"CMYK22_050100_Mixed", 4, 2, 0, NO_TABLE, 1},
    {"CMYK22_100100_Mixed_Azvane_2", 4, 1, 0, 2, 24, ORDER(kOrder01), 1},
    {"CMYK22_050100_Mixed_Azvane_2", 4, 2, 0, 2, 24, ORDER(kOrder01), 1},
    {"CMYK22_100050_Azvane_4", 4, 1, 0, 4, 16, ORDER(kOrder0213), 2},
    {"CMYK22_100075_Mixed_Azvane_4", 4, 1, 0, 4, 16, ORDER(kOrder0213), 2},
    {"CMYK22_050100_Mixed_Azvane_4", 4, 2, 0, 4, 16, ORDER(kOrder0213), 1},
    {"CMYK22_050025_Azvane_8", 4, 1, 0, 8, 32, ORDER(kOrder8), 4},
    {"CMYKcm22_100050", 6, 1, 1, NO_TABLE, 1},
    {"CMYKcm22_050050", 6, 1, 1, NO_TABLE, 1},
    {"CMYKcm22_100050Coupled", 6, 1, 1, NO_TABLE, 1},
    {"CMYKcm22_025012Coupled", 6, 1, 1, NO_TABLE, 1},
    {"CMYKcm22_050025", 6, 1, 1, NO_TABLE, 1},
    {"CMYKcm22_050050_Azvane_2", 6, 1, 1, 2, 24, ORDER(kOrder01), 2},
    {"CMYKcm22_100050_Azvane_4", 6, 1, 1, 4, 16, ORDER(kOrder0213), 2},
    {"CMYKcm22_050050_Azvane_4", 6, 1, 1, 4, 16, ORDER(kOrder0213), 2},
    {"CMYcm22_050025_Azvane_8_2x4", 6, 1, 1, 8, 32, ORDER(kOrder8), 2},
    {"CMYKcm22_050025_Azvane_8_2x4", 6, 1, 1, 8, 32, ORDER(kOrder8), 2},
    {"CMYKcm22_050025_Azvane_8_4x2", 6, 1, 1, 8, 32, ORDER(kOrder8), 4},
};

// Creates a kernel without a level table. A failed allocation returns null, and the stride is set
// only on a kernel that was built.
template <class Kernel>
Halftone* Plain(uint32_t stride) {
    Kernel* kernel = new (std::nothrow) Kernel();
    if (kernel != nullptr) kernel->m_b4PlaneStride = stride;
    return kernel;
}

// Like Plain, but also copies the level table into the kernel. A null table leaves the kernel's
// table untouched.
template <class Kernel>
Halftone* Phased(uint32_t stride, const unsigned char* table) {
    Kernel* kernel = new (std::nothrow) Kernel();
    if (kernel != nullptr) {
        kernel->m_b4PlaneStride = stride;
        kernel->SetLevelTable(table);
    }
    return kernel;
}

// The kernels of this library by class name.
Halftone* CreateOwnHalftone(const char* name, const HalftoneKernelSetup& setup, uint32_t scale,
                            uint32_t bytesPerLine, uint32_t width) {
    // The stride is the plane stride computed by HalftoneLineLayout.
    const uint32_t stride = setup.b4PlaneStride;
    const unsigned char* table = setup.pbLevelTable;
    struct Maker {
        const char* name;
        Halftone* (*plain)(uint32_t);
        Halftone* (*phased)(uint32_t, const unsigned char*);
    };
    // Each entry sets exactly one of plain or phased. Names in kKernels that appear neither here
    // nor in the special case below get null, and the caller then tries CreateInkSetHalftone.
    static const Maker kMakers[] = {
        {"K2_100", Plain<K2_100>, nullptr},
        {"K2_050", Plain<K2_050>, nullptr},
        {"K2_025", Plain<K2_025>, nullptr},
        {"CMY2_100", Plain<CMY2_100>, nullptr},
        {"CMY2_050", Plain<CMY2_050>, nullptr},
        {"CMY2_100Coupled", Plain<CMY2_100Coupled>, nullptr},
        {"CMY2_25Coupled", Plain<CMY2_25Coupled>, nullptr},
        {"CMY2_025", Plain<CMY2_025>, nullptr},
        {"K2_100_Azvane_2", nullptr, Phased<K2_100_Azvane_2>},
        {"K2_050_Azvane_4", nullptr, Phased<K2_050_Azvane_4>},
        {"CMY2_100_Azvane_2", nullptr, Phased<CMY2_100_Azvane_2>},
        {"CMY2_50_Azvane_2", nullptr, Phased<CMY2_50_Azvane_2>},
        {"CMY2_100_Azvane_4", nullptr, Phased<CMY2_100_Azvane_4>},
        {"CMY2_50_Azvane_4", nullptr, Phased<CMY2_50_Azvane_4>},
        {"CMY2_25_Azvane_4", nullptr, Phased<CMY2_25_Azvane_4>},
        {"CMY2_25_Azvane_16", nullptr, Phased<CMY2_25_Azvane_16>},
    };
    // This one is built by its own constructor, which fills its level table.
    if (strcmp(name, "CMY2_50_Azvane_8") == 0)
        return new (std::nothrow) CMY2_50_Azvane_8(scale, bytesPerLine, width, stride);
    // A linear, case-sensitive search. The first equal name wins.
    for (const Maker& maker : kMakers) {
        if (strcmp(name, maker.name) != 0) continue;
        return maker.plain ? maker.plain(stride) : maker.phased(stride, table);
    }
    return nullptr;
}

}  // namespace

// Finds the first row listing the descriptor, then its first choice that applies. Descriptor 130
// with azvane 4 and the alternate flag set yields CMY2_50_Azvane_2 (id 3009). With the flag clear
// it yields CMY2_50_Azvane_4 (id 3010). On false, out is left unchanged.
bool SelectHalftone(uint32_t descriptor, uint32_t azvane, uint32_t useAlternateModes,
                    HalftoneSelection* out) {
    // Rejecting 0 keeps the unused second descriptor slot from ever matching.
    if (descriptor == 0 || descriptor > 150 || out == nullptr) return false;
    for (const Row& row : kRows) {
        if (row.descriptors[0] != descriptor && row.descriptors[1] != descriptor) continue;
        for (const Choice& choice : row.choices) {
            // Every row ends with an ALWAYS choice, so any row that matches the descriptor
            // produces a result.
            if (choice.kernel == nullptr || !Applies(choice.when, azvane, useAlternateModes)) continue;
            out->b4Resolution = row.resolution;
            out->b4RasterFormat = row.format;
            out->b4PlaneFactor = row.planes;
            out->pchKernel = choice.kernel;
            out->sb4AlgorithmId = choice.id;
            return true;
        }
    }
    return false;
}

// Looks up a catalogue entry by exact class name. A null name, or a name not in kKernels, returns
// null.
const HalftoneKernelInfo* FindHalftoneKernel(const char* className) {
    if (className == nullptr) return nullptr;
    for (const HalftoneKernelInfo& info : kKernels)
        if (strcmp(info.pchName, className) == 0) return &info;
    return nullptr;
}

// A weak definition that builds nothing. A strong definition linked elsewhere replaces it and
// supplies the kernels that CreateOwnHalftone does not know.
__attribute__((weak)) Halftone* CreateInkSetHalftone(const char*, const HalftoneKernelSetup&) {
    return nullptr;
}

// Returns the plane stride and the line bytes for a line of the given number of dots, with P =
// ceil(dots / 8). For 1000 dots, P = 125, and plane factor 4 with stride factor 1 gives a line of
// 500. With stride factor 2 and plane factor 7: D = (1999 >> 3) + 1 = 250, giving (6 / 2) × 250 +
// 125 = 875 bytes and stride 250.
HalftoneLayout HalftoneLineLayout(const HalftoneSelection& selection, const HalftoneKernelInfo& info,
                                  uint64_t dots) {
    // Zero dots yield an empty layout. This also avoids the wrap of dots − 1.
    if (dots == 0) return {0, 0};
    const uint32_t P = static_cast<uint32_t>(((dots - 1) >> 3) + 1);
    if (info.b4StrideFactor <= 1) return {P, P * selection.b4PlaneFactor};
    // Colour planes of factor x dots each (the plane factor counts them in
    // P: factor each), then the black plane of P.
    const uint32_t D = static_cast<uint32_t>(((info.b4StrideFactor * dots - 1) >> 3) + 1);
    const uint32_t colourPlanes = (selection.b4PlaneFactor - 1) / info.b4StrideFactor;
    return {D, colourPlanes * D + P};
}

// Builds the catalogued kernel for a selection and fills in its line geometry. It returns null
// when the name is not in the catalogue or neither builder makes the kernel.
Halftone* BuildHalftoneKernel(const HalftoneSelection& selection, uint32_t scale, uint32_t width,
                              uint32_t bytesPerPlane) {
    const HalftoneKernelInfo* info = FindHalftoneKernel(selection.pchKernel);
    if (info == nullptr) return nullptr;
    // The product is formed in 64 bits, so scale × width cannot wrap before the byte counts are
    // taken.
    const HalftoneLayout layout = HalftoneLineLayout(selection, *info, static_cast<uint64_t>(scale) * width);
    const uint32_t bytesPerLine = layout.b4LineBytes;

    // 256 levels × up to 16 phases is the largest table that kKernels asks for. The table lives
    // only during this call: phased kernels copy it, and the ink-set builder must not keep the
    // pointer.
    unsigned char table[256 * 16];
    HalftoneKernelSetup setup = {layout.b4PlaneStride,
                               info->b4SecondStride ? bytesPerPlane : 0u, nullptr, info->b4Phases};
    if (info->b4Phases != 0) {
        BuildLevelTable(info->b4Phases, info->b4Cap, info->pbFillOrder, info->b4FillOrderBytes, table);
        setup.pbLevelTable = table;
    }
    // This library's kernels are tried first. The ink-set builder is asked only when the name is
    // not one of them.
    Halftone* kernel = CreateOwnHalftone(info->pchName, setup, scale, bytesPerLine, width);
    if (kernel == nullptr) kernel = CreateInkSetHalftone(info->pchName, setup);
    if (kernel == nullptr) return nullptr;
    // These fields are set after construction, whichever builder succeeded, so every kernel shares
    // the geometry and id of this selection.
    kernel->m_b4BytesPerLine = bytesPerLine;
    kernel->m_b4Scale = scale;
    kernel->m_b4Width = width;
    kernel->m_sb4AlgorithmId = selection.sb4AlgorithmId;
    return kernel;
}
