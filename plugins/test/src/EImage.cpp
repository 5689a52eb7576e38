// EImage.cpp - the image capture element.
#include "EImage.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "QObjects.h"
#include "TestElementsCreate.h"

namespace {

// RULE_FAMILY changes the mono and colour widths only when the page's PrinterFamily is 3.
// RULE_HALVED changes them on every page.
enum WidthRule { RULE_NONE, RULE_FAMILY, RULE_HALVED };

// What a binary CMYK descriptor captures: the default file name, FileType,
// RipResolution, the target resolutions H and V of the geometry, the plane
// counts, the bits per pixel, the plane kinds whose byte width is set and the
// rule for the mono and colour pixel widths of mixed modes.
struct CaptureRow {
    int32_t descriptor;
    const char* fileName;
    uint16_t fileType;
    uint16_t ripResolution;
    uint16_t h, v;
    uint16_t colorPlanes, monoPlanes, photoPlanes;
    uint16_t bits;
    bool colorWidth, monoWidth, photoWidth;
    WidthRule rule;
    // Target resolutions for the mono and colour widths under RULE_FAMILY; 0 in every other row.
    uint32_t ruleMono, ruleColor;
};

// Descriptors 105 and 106 capture the CCccMMmmYYyyccmmKK ink set (12 colour and
// 6 photo planes): FileType 24, the one type with that layout. (FileType 15
// describes 3/0/3 planes, so such a page could never be saved.) Descriptors
// 101 and 102 keep FileType 22, which the image file does not define and
// refuses: no defined type names their CCMMYYccmmKK ink set. Their pages keep
// the FileType of the header before them and so fail to save (unless that
// type has their 6/0/6 planes).
const CaptureRow kCaptureTable[] = {
    {2, "K_300x300_1Pass.img", 10, 300, 300, 300, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {3, "CMY_300x300_1Pass.img", 11, 300, 300, 300, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {4, "CMYK_300x300_1Pass.img", 12, 300, 300, 300, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {5, "K_300x600_1Pass.img", 10, 300, 300, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {6, "CMY_300x600_1Pass.img", 11, 300, 300, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {7, "CMYK_300x600_1Pass.img", 12, 300, 300, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {8, "K_600x600_XPass.img", 10, 600, 600, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {9, "CMY_600x600_XPass.img", 11, 600, 600, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {10, "CMYK_600x600_XPass.img", 12, 600, 600, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {11, "CcMmYy_600x600_XPass.img", 16, 600, 600, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {12, "CcMmYyK_600x600_XPass.img", 17, 600, 600, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {13, "CMYcmK_600x600_XPass.img", 15, 600, 600, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {14, "K_600x600_XPass.img", 10, 600, 600, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {15, "CMY_600x600_XPass.img", 11, 600, 600, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {16, "CMYK_600x600_XPass.img", 12, 600, 600, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {17, "CCMMYY_600x600_XPass.img", 13, 600, 600, 600, 6, 0, 0, 2, 1, 0, 0, RULE_NONE, 0, 0},
    {18, "CCMMYYK_600x600_XPass.img", 14, 600, 600, 600, 6, 1, 0, 2, 1, 1, 0, RULE_NONE, 0, 0},
    {19, "CcMmYy_600x600_XPass.img", 16, 600, 600, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {20, "CcMmYyK_600x600_XPass.img", 17, 600, 600, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {21, "CMYcmK_600x600_XPass.img", 15, 600, 600, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {22, "K_600x600_XPass.img", 10, 600, 600, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {23, "CMY_600x600_XPass.img", 11, 600, 600, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {24, "CMYK_600x600_XPass.img", 12, 600, 600, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {25, "CMYcmK_600x600_XPass.img", 15, 600, 600, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {26, "K_600x600_XPass.img", 10, 600, 600, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {27, "CMY_600x600_XPass.img", 11, 600, 600, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {28, "CMYK_600x600_XPass.img", 12, 600, 600, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {29, "CCMMYY_600x600_XPass.img", 13, 600, 600, 600, 6, 0, 0, 2, 1, 0, 0, RULE_NONE, 0, 0},
    {30, "CCMMYYK_600x600_XPass.img", 14, 600, 600, 600, 6, 1, 0, 2, 1, 1, 0, RULE_NONE, 0, 0},
    {31, "CcMmYy_600x600_XPass.img", 16, 600, 600, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {32, "CcMmYyK_600x600_XPass.img", 17, 600, 600, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {33, "CCccMMmmYYyy_600x600_4Pass.img", 18, 600, 600, 600, 12, 0, 0, 2, 1, 0, 0, RULE_NONE, 0, 0},
    {34, "CCccMMmmYYyyK_600x600_4Pass.img", 19, 600, 600, 600, 12, 1, 0, 2, 1, 1, 0, RULE_NONE, 0, 0},
    {35, "CMYcmK_600x600_XPass.img", 15, 600, 600, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {36, "K_1200x600_XPass.img", 10, 1200, 1200, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {37, "CMY_1200x600_XPass.img", 11, 600, 1200, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {38, "CMYK_1200x600_XPass.img", 12, 1200, 1200, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {39, "CcMmYy_1200x600_XPass.img", 16, 1200, 1200, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {40, "CcMmYyK_1200x600_XPass.img", 17, 1200, 1200, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {41, "K_1200x600_XPass.img", 10, 1200, 1200, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {42, "CMY_1200x600_XPass.img", 11, 600, 1200, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {43, "CMYK_1200x600_XPass.img", 12, 1200, 1200, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {44, "CcMmYy_1200x600_XPass.img", 16, 1200, 1200, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {46, "CcMmYyK_1200x600_XPass.img", 17, 1200, 1200, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {48, "K_1200x1200_4Pass.img", 10, 1200, 1200, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {49, "CMY_1200x1200_4Pass.img", 11, 1200, 1200, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {50, "CMYK_1200x1200_4Pass.img", 12, 1200, 1200, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {51, "CcMmYy_1200x1200_XPass.img", 16, 1200, 1200, 1200, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {52, "CcMmYy_1200x1200_XPass.img", 16, 1200, 1200, 1200, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {53, "CcMmYyK_1200x1200_XPass.img", 17, 1200, 1200, 1200, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {54, "CcMmYyK_1200x1200_XPass.img", 17, 1200, 1200, 1200, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {55, "CMYcmK_1200x1200_4Pass.img", 15, 1200, 1200, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {56, "K_2400x600_XPass.img", 10, 2400, 2400, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {57, "CMY_2400x600_4Pass.img", 11, 2400, 2400, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {58, "CMYK_2400x600_XPass.img", 12, 2400, 2400, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {59, "CcMmYy_2400x600_4Pass.img", 16, 2400, 2400, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {60, "CcMmYyK_2400x600_XPass.img", 17, 2400, 2400, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {61, "K_2400x600_XPass.img", 10, 2400, 2400, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {62, "CcMmYy_2400x600_8Pass.img", 16, 2400, 2400, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {63, "CcMmYyK_2400x600_XPass.img", 17, 2400, 2400, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {64, "K_2400x1200_XPass.img", 10, 2400, 2400, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {65, "CMY_2400x1200_XPass.img", 11, 2400, 2400, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {66, "CMYK_2400x1200_XPass.img", 12, 2400, 2400, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {67, "CcMmYy_2400x1200_XPass.img", 16, 2400, 2400, 1200, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {68, "CcMmYyK_1200x1200_XPass.img", 17, 2400, 2400, 1200, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {69, "CMYcmK_2400x1200_8Pass.img", 15, 2400, 2400, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {70, "K_2400x1200_XPass.img", 10, 2400, 2400, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {71, "CMY_2400x1200_XPass.img", 11, 2400, 2400, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {72, "CMYK_2400x1200_XPass.img", 12, 2400, 2400, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {73, "CcMmYy_2400x1200_XPass.img", 16, 2400, 2400, 1200, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {74, "CcMmYyK_1200x1200_XPass.img", 17, 2400, 2400, 1200, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {75, "CMYcmK_2400x1200_16Pass.img", 15, 2400, 2400, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {76, "K_4800x600_8Pass.img", 10, 2400, 2400, 600, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {77, "CcMmYy_4800x600_8Pass.img", 16, 2400, 2400, 600, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {78, "CcMmYyK_4800x600_8Pass.img", 17, 2400, 2400, 600, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {79, "K_4800x1200_16Pass.img", 10, 2400, 2400, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {80, "CMY_4800x1200_16Pass.img", 11, 2400, 2400, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {82, "CMYK_4800x1200_16Pass.img", 12, 2400, 2400, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {83, "CcMmYy_4800x1200_16Pass.img", 16, 2400, 2400, 1200, 6, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {84, "CcMmYyK_4800x1200_XPass.img", 17, 2400, 2400, 1200, 6, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {85, "CMYcmK_4800x1200_16Pass.img", 15, 2400, 2400, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {86, "CMY_900x600_1Pass.img", 11, 900, 900, 600, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {87, "CMY_900x600_K_600x600_1Pass.img", 12, 900, 900, 600, 3, 1, 0, 1, 1, 1, 0, RULE_FAMILY, 600, 900},
    {88, "CMY_450x600_1Pass_K_300x600_2Pass.img", 12, 450, 450, 600, 3, 1, 0, 1, 1, 1, 0, RULE_FAMILY, 300, 450},
    {89, "CMY_900x600_2Pass_K_600x600_2Pass.img", 12, 900, 900, 600, 3, 1, 0, 1, 1, 1, 0, RULE_FAMILY, 600, 900},
    {90, "CCMMYY_900x600_4Pass.img", 13, 900, 900, 600, 6, 0, 0, 2, 1, 0, 0, RULE_NONE, 0, 0},
    {91, "CCMMYY_900x600_4Pass_K_600x600_4Pass.img", 14, 900, 900, 600, 6, 1, 0, 2, 1, 1, 0, RULE_FAMILY, 600, 900},
    {92, "CMY_900x1200_4Pass_K_600x600_4Pass.img", 12, 900, 900, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_FAMILY, 600, 900},
    {93, "CMY_1200x1200_8Pass.img", 11, 1200, 1200, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {94, "CMY_1200x1200_8Pass_K_600x600_8Pass.img", 12, 1200, 1200, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_FAMILY, 600, 1200},
    {95, "CMYcmK_450x600_1Pass.img", 15, 450, 450, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {96, "CMY_900x600_2Pass_cmK_900x600_1Pass.img", 15, 900, 900, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {97, "CCMMYY_900x600_4Pass_cmK_900x600_2Pass.img", 20, 900, 900, 600, 6, 0, 3, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {98, "CCMMYYcmK_900x600_4Pass.img", 20, 900, 900, 600, 6, 0, 3, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {99, "CMYcmK_900x1200_4Pass.img", 15, 900, 900, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {100, "CMYcmK_1200x1200_8Pass.img", 15, 1200, 1200, 1200, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {101, "CCMMYY_900x600_4Pass_ccmmKK_900x600_2Pass.img", 22, 900, 900, 600, 6, 0, 6, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {102, "CCMMYYccmmKK_900x600_4Pass.img", 22, 900, 900, 600, 6, 0, 6, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {103, "CMY_4800x1200_8Pass.img", 11, 2400, 2400, 1200, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {104, "CMYcmK_300x600_1Pass.img", 15, 300, 300, 600, 3, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {105, "CCccMMmmYYyyccmmKK_600x600_XPass.img", 24, 600, 600, 600, 12, 0, 6, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {106, "CCccMMmmYYyyccmmKK_600x600_XPass.img", 24, 600, 600, 600, 12, 0, 6, 2, 1, 0, 1, RULE_NONE, 0, 0},
    {107, "CcMmYycmK_1200x600_8Pass.img", 23, 1200, 1200, 600, 6, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {108, "CcMmYycmK_1200x1200_8Pass.img", 23, 1200, 1200, 1200, 6, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {109, "CcMmYycmK_4800x1200_16Pass.img", 23, 2400, 2400, 1200, 6, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {110, "CcMmYycmK_600x600_1Pass.img", 23, 600, 600, 600, 6, 0, 3, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {111, "CcMmYyccmmKK_600x600_2Pass.img", 25, 600, 600, 600, 6, 0, 6, 1, 1, 0, 1, RULE_NONE, 0, 0},
    {122, "K_300x1200_1Pass.img", 10, 300, 300, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {123, "K_600x1200_2Pass.img", 10, 600, 600, 1200, 0, 1, 0, 1, 0, 1, 0, RULE_NONE, 0, 0},
    {125, "CMYK_1200x1200_8Pass.img", 12, 1200, 1200, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {126, "CMY_300x600_K_300x1200_1Pass.img", 12, 300, 300, 600, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {127, "CMY_1200x1200_2Pass_K_600x1200_2Pass.img", 12, 1200, 1200, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_HALVED, 0, 0},
    {131, "CMYK_1200x1200_2Pass.img", 12, 1200, 1200, 1200, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
    {145, "CMY_4800x2400_8Pass.img", 11, 4800, 4800, 2400, 3, 0, 0, 1, 1, 0, 0, RULE_NONE, 0, 0},
    {146, "CMYK_4800x2400_16Pass.img", 12, 4800, 4800, 2400, 3, 1, 0, 1, 1, 1, 0, RULE_NONE, 0, 0},
};

// Linear scan returning the first row with that descriptor. Descriptors absent from the table,
// such as 45, 47 or 81, give nullptr.
const CaptureRow* FindCaptureRow(int32_t descriptor)
{
    for (const CaptureRow& row : kCaptureTable)
        if (row.descriptor == descriptor) return &row;
    return nullptr;
}

// Rounds up to whole bytes: 8 pixels give 1, 9 give 2 and 0 gives 0. The result is truncated to 16
// bits.
uint16_t ByteWidth(uint32_t pixels) { return static_cast<uint16_t>((pixels + 7) / 8); }

// Integer quotient; a resolution of 0 (absent) gives no scaling: 0.
uint32_t Quotient(uint32_t target, uint32_t resolution) { return resolution ? target / resolution : 0; }

// Line numbers of the debug trace, shared by every instance.
int32_t& RasterCount()
{
    static int32_t nRasCount = 1;
    return nRasCount;
}

}  // namespace

// Allocated with nothrow, so allocation failure yields a null element instead of an exception.
XAVO::EObject* CreateEImageElement() { return new (std::nothrow) XAVO::EImage(); }

namespace XAVO {

EImage::EImage()
    : m_pFirstSourcePad(nullptr), m_b2CurrentPage(0), m_b2PageCount(0), m_b4Debug(0),
      m_b2Passthrough(0)
{
    SetProperty("EObjectType", "EImage");
}

EImage::~EImage() {}

int EImage::Initialize()
{
    // If the first source pad cannot be added, Initialize fails before any sink pad is made.
    SOURCEPAD* pad = new SOURCEPAD(this);
    if (!AddSourcePad(pad)) {
        delete pad;
        return 0;
    }
    m_pFirstSourcePad = pad;
    AddSinkPad(new SINKPAD(this, 0));

    char debug[550];
    memset(debug, 0, sizeof debug);
    // Debug is turned on when the property is found with any value other than exactly "FALSE". The
    // image file reports to this object as listener only in that mode.
    if (GetProperty("Debug", debug, sizeof debug, "") && strcmp(debug, "FALSE") != 0) {
        m_b4Debug = 1;
        m_ImageFile.SetListener(this);
    } else {
        m_b4Debug = 0;
    }

    unsigned short passthrough = 0;
    // Adds one more source pad per Passthrough count. HandOn walks pad indices 0 to
    // m_b2Passthrough - 1, so a count of 0 forwards nothing.
    if (GetProperty("Passthrough", &passthrough, 0) && passthrough != 0) {
        for (unsigned i = 0; i < passthrough; ++i) AddSourcePad(new SOURCEPAD(this));
    }
    m_b2Passthrough = passthrough;
    return 1;
}

int EImage::DataArrived(QObject* message, unsigned short)
{
    // Without a first source pad, messages are neither processed nor forwarded, yet 1 is returned.
    if (!m_pFirstSourcePad) return 1;
    // Null and EOF messages skip processing but still go to HandOn.
    if (message && !message->GetEOF()) {
        switch (message->GetType()) {
        case QTYPE_STARTDOC:
            m_b2CurrentPage = 0;
            m_b2PageCount = 0;
            break;
        case QTYPE_STARTPAGE:
            StartPage(message);
            break;
        case QTYPE_ENDPAGE:
            EndPage();
            break;
        case QTYPE_CMYKBINARYRASTER:
            CaptureLine(message);
            break;
        default:
            break;
        }
    }
    // The result of HandOn is not used; DataArrived returns 1 either way.
    HandOn(message);
    return 1;
}

int EImage::HandOn(QObject* message)
{
    // Calls each linked element's DataArrived directly with the link's index. Missing pads are
    // skipped. A pad without a link (reported as a broken pipe) or a receiver that returns 0 ends
    // the loop, so later pads do not get the message.
    for (unsigned short i = 0; i < m_b2Passthrough; ++i) {
        SOURCEPAD* pad = GetSourcePad(i);
        if (!pad) continue;
        SINKPAD* link = pad->GetLink();
        if (!link) {
            ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
            return 0;
        }
        EObject* owner = link->GetOwner();
        if (!owner) return 0;
        if (!owner->DataArrived(message, link->GetIndex())) return 0;
    }
    return 1;
}

void EImage::StartPage(QObject* message)
{
    int family = 0;
    unsigned short printableHeight = 0, printableWidth = 0, hRes = 0, vRes = 0;
    unsigned short top = 0, bottom = 0, left = 0, right = 0;
    message->GetProperty("PrinterFamily", &family, 0);
    message->GetProperty("PrintableHeight", &printableHeight, 0);
    message->GetProperty("PrintableWidth", &printableWidth, 0);
    message->GetProperty("HorizontalInputResolution", &hRes, 0);
    message->GetProperty("VerticalInputResolution", &vRes, 0);
    message->GetProperty("TopOverSprayPixels", &top, 0);
    message->GetProperty("BottomOverSprayPixels", &bottom, 0);
    message->GetProperty("LeftOverSprayPixels", &left, 0);
    message->GetProperty("RightOverSprayPixels", &right, 0);

    static const char* const kAlignmentKeys[12] = {
        "DraftHorizontalAlignment", "NonDraftHorizontalAlignment", "DraftVerticalAlignment",
        "NonDraftVerticalAlignment", "Slot1DraftBidiAlignment",     "Slot2DraftBidiAlignment",
        "Slot1NonDraftBidiAlignment", "Slot2NonDraftBidiAlignment", "Slot1SkewValue",
        "Slot2SkewValue",            "Slot1SkewPattern",            "Slot2SkewPattern"};
    int alignment[12];
    // Read in the order that the SetSlot and alignment setters below consume alignment[0] to
    // alignment[11].
    for (int i = 0; i < 12; ++i) message->GetProperty(kAlignmentKeys[i], &alignment[i], 0);

    int descriptor = 0;
    int32_t leftMargin = 0, topMargin = 0;
    // Descriptor and margins come only from a QStartPage. For any other message the descriptor
    // stays 0, which has no row in kCaptureTable.
    if (QStartPage* page = dynamic_cast<QStartPage*>(message)) {
        page->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0);
        leftMargin = page->m_sb4LeftMargin;
        topMargin = page->m_sb4TopMargin;
    }

    // Both counters are reset only at document start and always rise together, so the page total
    // written by EndPage equals the current page number.
    ++m_b2CurrentPage;
    ++m_b2PageCount;

    ImageFile& image = m_ImageFile;
    static const unsigned char kFileID[2] = {'Z', 'W'};
    image.SetFileID(kFileID, 2);
    image.SetVersionMod(2);
    // Plane counts are cleared on every page, so a page with an unknown descriptor carries no
    // planes. Path, file type, resolution and widths keep the previous page's values.
    image.SetNumberColorPlanes(0);
    image.SetNumberMonoPlanes(0);
    image.SetNumberPhotoPlanes(0);
    image.SetDraftHorizontalAlignment(alignment[0]);
    image.SetNonDraftHorizontalAlignment(alignment[1]);
    image.SetDraftVerticalAlignment(alignment[2]);
    image.SetNonDraftVerticalAlignment(alignment[3]);
    image.SetSlot1DraftBidiAlignment(alignment[4]);
    image.SetSlot2DraftBidiAlignment(alignment[5]);
    image.SetSlot1NonDraftBidiAlignment(alignment[6]);
    image.SetSlot2NonDraftBidiAlignment(alignment[7]);
    image.SetSlot1SkewValue(alignment[8]);
    image.SetSlot2SkewValue(alignment[9]);
    image.SetSlot1SkewPattern(alignment[10]);
    image.SetSlot2SkewPattern(alignment[11]);
    image.SetLeftMargin(leftMargin);
    image.SetTopMargin(topMargin);

    // The width includes overspray on both sides and is rounded up to a multiple of 8 pixels:
    // 4795+3+2 = 4800 stays 4800, while 4801 becomes 4808. Sums above 65535 wrap in the 16-bit
    // casts.
    uint16_t width = static_cast<uint16_t>(printableWidth + left + right);
    uint16_t height = static_cast<uint16_t>(top + printableHeight + bottom);
    width = static_cast<uint16_t>((width + 7u) & ~7u);

    const CaptureRow* row = FindCaptureRow(descriptor);
    if (row) {
        // The scale is an integer quotient. A target of 1200 at input 600 doubles a width of 4800
        // to 9600. A target of 900 at 600 gives 1, so the width is unscaled. An input resolution
        // of 0 gives 0 pixels. Products are truncated to 16 bits.
        uint16_t pixelsWide = static_cast<uint16_t>(Quotient(row->h, hRes) * width);
        uint16_t pixelsHigh = static_cast<uint16_t>(Quotient(row->v, vRes) * height);
        image.SetImageFilePathname(row->fileName);
        image.SetFileType(row->fileType);
        image.SetRipResolution(row->ripResolution);
        image.SetNumberColorPlanes(row->colorPlanes);
        image.SetNumberMonoPlanes(row->monoPlanes);
        image.SetNumberPhotoPlanes(row->photoPlanes);
        image.SetPrintWidthPixels(pixelsWide);
        image.SetPrintHeightPixels(pixelsHigh);
        image.SetBitsPerPixel(row->bits);

        uint32_t monoPixels = pixelsWide, colorPixels = pixelsWide;
        // Example: descriptor 87 on family 3 at hRes 300 gives mono 600/300 = 2 times and colour
        // 900/300 = 3 times pixelsWide. Descriptor 127 at hRes 600 gives mono pixelsWide/2 and
        // colour pixelsWide. All other cases use pixelsWide for both.
        if (row->rule == RULE_FAMILY && family == 3) {
            monoPixels = Quotient(row->ruleMono, hRes) * pixelsWide;
            colorPixels = Quotient(row->ruleColor, hRes) * pixelsWide;
        } else if (row->rule == RULE_HALVED) {
            monoPixels = Quotient(600, hRes) * pixelsWide / 2;
            colorPixels = Quotient(1200, hRes) * pixelsWide / 2;
        }
        // A byte width is set only when the row marks that plane kind and the width is nonzero;
        // otherwise the earlier value stays. The photo width always comes from pixelsWide.
        if (row->colorWidth && colorPixels) image.SetColorPlaneByteWidth(ByteWidth(colorPixels));
        if (row->monoWidth && monoPixels) image.SetMonoPlaneByteWidth(ByteWidth(monoPixels));
        if (row->photoWidth && pixelsWide) image.SetPhotoPlaneByteWidth(ByteWidth(pixelsWide));
    } else if (m_b4Debug) {
        printf("[EImage] ** ERROR ** Unknown binary CMYK descriptor (%u), unable to save rastor lines to image file\n",
               static_cast<unsigned>(descriptor));
    }

    // OutputFilename, when set, replaces the table's file name. It is uppercased, cut at its first
    // ".IMG" and given "_p<page>.img", so "scan.img" on page 2 becomes "SCAN_p2.img". Without it,
    // every page uses the table name with no page suffix.
    unsigned long length = GetPropertyLength("OutputFilename");
    if (length != 0) {
        // One extra byte for the terminator; the resize then drops the padding after it.
        std::string value(length + 1, '\0');
        GetProperty("OutputFilename", &value[0], length + 1, "");
        value.resize(strlen(value.c_str()));
        fwstrupr(&value[0]);
        std::string::size_type cut = value.find(".IMG");
        if (cut != std::string::npos) value.resize(cut);
        char suffix[32];
        // 32 bytes hold the suffix for any int page number.
        snprintf(suffix, sizeof suffix, "_p%d.img", m_b2CurrentPage);
        value += suffix;
        image.SetImageFilePathname(value.c_str());
    }
}

void EImage::CaptureLine(QObject* message)
{
    QRaster* raster = dynamic_cast<QRaster*>(message);
    if (!raster) return;
    ImageFile::tagRasLineHeader header;
    // YStart is truncated to 16 bits.
    header.YOffset = static_cast<uint16_t>(raster->m_b4YStart);
    // First byte of the line. An offset that is not on a byte boundary moves one byte further
    // left: 17 gives 17/8 = 2, then 1. An offset of 16 gives 2, and offsets 1 to 7 give 0 with no
    // step back.
    uint32_t start = raster->m_b4XStartOffsetPixel / 8;
    if (start != 0 && raster->m_b4XStartOffsetPixel % 8 != 0) --start;
    header.XStart = static_cast<uint16_t>(start);
    // The end pixel is rounded up to bytes, so 100 gives 13. The 64-bit addition keeps offsets
    // near 2^32 from wrapping.
    header.XEnd = static_cast<uint16_t>((raster->m_b4XEndOffsetPixel + 7ull) / 8);
    if (m_ImageFile.AddRasterLine(&header, raster->m_pbRasterData, raster->m_b4BytesPerRaster)) {
        if (m_b4Debug) {
            printf("[EImage] Sent raster %d to image file. Y Offset=%u   X Start=%u   X End=%u\n",
                   RasterCount(), header.YOffset, header.XStart, header.XEnd);
            // The shared line number advances only for lines that were added while in debug mode.
            ++RasterCount();
        }
    } else if (m_b4Debug) {
        printf("[EImage] ** Error ** Failed in call to ImageFile::AddRasterLine(..)");
    }
}

// Saves the page's file. The page's lines are freed whether the save worked or
// not: lines kept after a failed save would be written into the next page's
// file, on top of that page's own lines. A failed save of a page that holds
// lines is reported; a page without lines (the image refuses to save an empty
// line list) loses nothing and only shows in the debug trace.
void EImage::EndPage()
{
    // Page total and current page go into the header before the save.
    m_ImageFile.SetPageTotal(m_b2PageCount);
    m_ImageFile.SetCurrentPage(m_b2CurrentPage);
    if (m_ImageFile.SaveImage()) {
        if (m_b4Debug) printf("[EImage] ImageFile successfully saved");
    } else {
        if (m_b4Debug) printf("[EImage] ** Error ** Failed in call to ImageFile::SaveImage(..)");
        const uint32_t code = m_ImageFile.GetLastError();
        // A failure with code IMGERR_SEQUENCE raises no ErrorMessage. Other codes are translated,
        // and "error <code>" is used when translation fails.
        if (code != ImageFile::IMGERR_SEQUENCE) {
            char reason[128];
            uint32_t size = sizeof reason;
            if (!m_ImageFile.TranslateLastError(reason, size, code))
                snprintf(reason, sizeof reason, "error %u", code);
            // A null path is printed as an empty name.
            const char* path = m_ImageFile.GetImageFilePathname();
            ErrorMessage("ERROR: EImage: page %u cannot be saved to \"%s\" (%s); its lines are dropped.\n",
                         static_cast<unsigned>(m_b2CurrentPage), path ? path : "", reason);
        }
    }
    m_ImageFile.RemoveImageFromMemory();
}

// ---- Listener: trace only --------------------------------------------------------

void EImage::OnNotifyLoadStarted()
{
    // The listener callbacks only trace, and only in debug mode.
    if (m_b4Debug) printf("[EImage] ** Notify ** Image file load was started");
}
void EImage::OnNotifyLoadCompleted(uint32_t result)
{
    if (m_b4Debug)
        printf("[EImage] ** Notify ** Image file load completed with result %s\n", result == 1 ? "TRUE" : "FALSE");
}
void EImage::OnNotifyLoadProgressRange(uint32_t low, uint32_t high)
{
    if (m_b4Debug)
        printf("[EImage] ** Notify ** Load progress range notification received min is %u max is %u\n", low, high);
}
void EImage::OnNotifyLoadProgress(uint32_t line)
{
    if (m_b4Debug) printf("[EImage] ** Notify ** Current load progress is %u\n", line);
}
void EImage::OnNotifySaveStarted()
{
    if (m_b4Debug) printf("[EImage] ** Notify ** Image file save was started");
}
void EImage::OnNotifySaveCompleted(uint32_t result)
{
    if (m_b4Debug)
        printf("[EImage] ** Notify ** Image file save completed with result %s\n", result == 1 ? "TRUE" : "FALSE");
}
void EImage::OnNotifySaveProgressRange(uint32_t low, uint32_t high)
{
    if (m_b4Debug)
        printf("[EImage] ** Notify ** Save progress range notification received min is %u max is %u\n", low, high);
}
void EImage::OnNotifySaveProgress(uint32_t line)
{
    if (m_b4Debug) printf("[EImage] ** Notify ** Current save progress is %u\n", line);
}
void EImage::OnNotifyError(uint32_t, const char* text)
{
    if (m_b4Debug) printf("[EImage] ** ERROR ** Listener received error: %s\n", text ? text : "");
}

// Each request traces its own name in debug mode and returns 0, leaving its argument untouched.
#define EIMAGE_REQUEST(Name, Type)                                                    \
    uint32_t EImage::Name(Type)                                                       \
    {                                                                                 \
        if (m_b4Debug) printf("[EImage] ** Request ** " #Name "(..) was called");     \
        return 0;                                                                     \
    }
EIMAGE_REQUEST(OnRequestRIPResolution, uint16_t&)
EIMAGE_REQUEST(OnRequestNumberColorPlanes, uint16_t&)
EIMAGE_REQUEST(OnRequestBitsPerPixel, uint16_t&)
EIMAGE_REQUEST(OnRequestFileType, uint16_t&)
EIMAGE_REQUEST(OnRequestPrintWidthPixels, uint16_t&)
EIMAGE_REQUEST(OnRequestColorPlaneByteWidth, uint32_t&)

uint32_t EImage::OnRequestImageHeaderInformation(void*, uint32_t*)
{
    // Returns 0 and leaves both pointer arguments untouched, like the requests above.
    if (m_b4Debug) printf("[EImage] ** Request ** OnRequestImageHeaderInformation(..) was called");
    return 0;
}

}  // namespace XAVO
