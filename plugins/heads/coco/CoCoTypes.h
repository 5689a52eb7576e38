// CoCoTypes.h - colour units and the layout of the colour-correction data
// table shared by the colour consistency correction ("CoCo") classes.
#ifndef VEXA_COCO_TYPES_H
#define VEXA_COCO_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "CoCoCartridgeSet.h"
#include "DOZTypes.h"

// CIE 1976 L*a*b*: the colour unit of every colour-correction step.
struct tagLAB {
    float L;
    float a;
    float b;
};

// Ink levels of cyan, magenta and yellow, 0..255 each.
struct tagCOLOR_DC {
    unsigned char c;
    unsigned char m;
    unsigned char y;
};

// CIE XYZ.
struct tagCOLOR_VAL {
    float X;
    float Y;
    float Z;
};

// Colour-correction data table (the "CoCoDataFilename" file). Multi-byte
// fields are little-endian in the file.
namespace CoCoLayout {
constexpr size_t kTableSize = 26540;
constexpr size_t kLevelMaps = 0;              // 3 x 256 bytes
constexpr size_t kCyanMap = 768;              // 256 bytes: ink -> grid coordinate
constexpr size_t kMagentaMap = 1024;
constexpr size_t kYellowMap = 1280;
constexpr size_t kCmyReference = 1536;        // 57 Lab
constexpr size_t kCmyTarget = 2220;           // 57 Lab
constexpr size_t kCmySensitivity = 2904;      // 2256 int16
constexpr size_t kOneHeadCoefficients = 7416; // 8 x 2 x 375 bytes
constexpr size_t kKcmReference = 13416;       // 49 Lab
constexpr size_t kKcmTarget = 14004;          // 49 Lab
constexpr size_t kKcmSensitivity = 14592;     // 978 int16
constexpr size_t kTwoHeadCoefficients = 16548; // 8 x 2 x 605 bytes
constexpr size_t kCmyThresholds = 26228;      // uint16 format 19, 55 floats
constexpr size_t kKcmThresholds = 26450;      // uint16 format 8, 22 floats

constexpr int kCmyPatches = 57;
constexpr int kKcmPatches = 49;
constexpr int kCmyExpanded = 149;   // 125 grid points + 24 neutrals
constexpr int kCmyGridPoints = 125;
constexpr int kCmyNeutrals = 24;
constexpr int kKcmExpanded = 81;
constexpr int kOneHeadValues = 375;
constexpr int kTwoHeadValues = 605;
constexpr uint16_t kCmyThresholdFormat = 19;
constexpr uint16_t kKcmThresholdFormat = 8;
constexpr int kCmyThresholdCount = 55;
constexpr int kKcmThresholdCount = 22;

// Colour-table bin: planes of 17 x 17 x 17 grid points.
constexpr size_t kBinPlane = 4913;
}  // namespace CoCoLayout

// Reads of host-order fields at any offset (the table is converted to host
// order first; offsets such as 26230 are not aligned for a float).
inline float CoCoReadFloat(const unsigned char* p) {
    float v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline int16_t CoCoReadInt16(const unsigned char* p) {
    int16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline uint16_t CoCoReadUInt16(const unsigned char* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void CoCoReadLab(const unsigned char* p, int count, tagLAB* out) {
    memcpy(out, p, sizeof(tagLAB) * static_cast<size_t>(count));
}

#endif
