// InkSetFactory.cpp - the halftone module's maker of the four-, five- and
// six-ink kernels (replaces the library's weak default).
#include <string.h>

#include <new>

#include "HalftoneSelection.h"
#include "InkSetKernels.h"

namespace {

// Make returns null when allocation fails; otherwise it copies the set-up's two plane strides,
// which PlaneOffset and PlaneHolds read.
template <class Kernel>
Halftone* Make(const HalftoneKernelSetup& setup) {
    Kernel* kernel = new (std::nothrow) Kernel();
    if (kernel != nullptr) {
        kernel->m_b4PlaneStride = setup.b4PlaneStride;
        kernel->m_b4SecondPlaneStride = setup.b4SecondPlaneStride;
    }
    return kernel;
}

// Phase-cell kernels fill their own level table; the module's, when it hands
// one of the same phase count, is taken instead.
template <class Kernel>
Halftone* MakePhased(const HalftoneKernelSetup& setup) {
    // Make returns the Kernel it created, so the cast recovers it; the module's level table
    // replaces the kernel's own only when its phase count equals Kernel::N, else the kernel keeps
    // its own table.
    Kernel* kernel = static_cast<Kernel*>(Make<Kernel>(setup));
    if (kernel != nullptr && setup.pbLevelTable != nullptr && setup.b4Phases == Kernel::N)
        kernel->SetLevelTable(setup.pbLevelTable);
    return kernel;
}

// Maker pairs a class name with the function that builds that kernel.
struct Maker {
    const char* name;
    Halftone* (*make)(const HalftoneKernelSetup&);
};

// The table is searched in order by exact name, so the first entry with a matching name is the one
// used.
const Maker kMakers[] = {
    {"CMYK22_100100", Make<CMYK22_100100>},
    {"CMYK22_100050", Make<CMYK22_100050>},
    {"CMYK22_100075", Make<CMYK22_100075>},
    {"CMYK22_050100_Mixed", Make<CMYK22_050100_Mixed>},
    {"CMYK22_100050_Azvane_4", MakePhased<CMYK22_100050_Azvane_4>},
    {"CMYK22_100075_Mixed_Azvane_4", MakePhased<CMYK22_100075_Mixed_Azvane_4>},
    {"CMYK22_050025_Azvane_8", MakePhased<CMYK22_050025_Azvane_8>},
    {"CMYK22_100100_Mixed_Azvane_2", MakePhased<CMYK22_100100_Mixed_Azvane_2>},
    {"CMYK22_050100_Mixed_Azvane_2", MakePhased<CMYK22_050100_Mixed_Azvane_2>},
    {"CMYK22_050100_Mixed_Azvane_4", MakePhased<CMYK22_050100_Mixed_Azvane_4>},
    {"CMYKcm22_100050", Make<CMYKcm22_100050>},
    {"CMYKcm22_050050", Make<CMYKcm22_050050>},
    {"CMYKcm22_100050Coupled", Make<CMYKcm22_100050Coupled>},
    {"CMYKcm22_025012Coupled", Make<CMYKcm22_025012Coupled>},
    {"CMYKcm22_050025", Make<CMYKcm22_050025>},
    {"CMYKcm22_100050_Azvane_4", MakePhased<CMYKcm22_100050_Azvane_4>},
    {"CMYKcm22_050050_Azvane_4", MakePhased<CMYKcm22_050050_Azvane_4>},
    {"CMYKcm22_050050_Azvane_2", MakePhased<CMYKcm22_050050_Azvane_2>},
    {"CMYKcm22_050025_Azvane_8_4x2", MakePhased<CMYKcm22_050025_Azvane_8_4x2>},
    {"CMYKcm22_050025_Azvane_8_2x4", MakePhased<CMYKcm22_050025_Azvane_8_2x4>},
    {"CMYcm22_050025_Azvane_8_2x4", MakePhased<CMYcm22_050025_Azvane_8_2x4>},
};

}  // namespace

// A null or unknown class name gives null, as does a failed allocation in the chosen maker; the
// caller cannot tell these apart from the result alone.
Halftone* CreateInkSetHalftone(const char* className, const HalftoneKernelSetup& setup) {
    if (className == nullptr) return nullptr;
    for (const Maker& maker : kMakers)
        if (strcmp(maker.name, className) == 0) return maker.make(setup);
    return nullptr;
}
