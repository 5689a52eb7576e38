// CoCoTableGen.cpp - synthetic printer model, colour-correction table writer
// and calibration block encoder.
#include "CoCoTableGen.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "CoCoUncompress.h"
#include "NeugModel3.h"

namespace CoCoTableGen {

namespace {
// Optical densities of the solid inks in three bands (red, green, blue).
const double kCyan[3] = {1.25, 0.30, 0.10};
const double kMagenta[3] = {0.06, 1.00, 0.26};
const double kYellow[3] = {0.00, 0.00, 0.95};
const double kLightShare = 0.35;

// Clamps the ink amount to 0..255 and maps it to a 0..1 coverage with a 0.85 power curve, so
// midtones print heavier than linear: 128 gives about 0.557 rather than 0.502.
double Coverage(double v) {
    v = std::clamp(v, 0.0, 255.0);
    return pow(v / 255.0, 0.85);
}

tagLAB FromDensities(const double* D) {
    double R[3];
    // Converts each band's density to a reflectance with a 0.03 floor. Density 0 gives 1.0, and
    // density 1 gives 0.03 + 0.097 = 0.127.
    for (int ch = 0; ch < 3; ++ch) R[ch] = 0.03 + 0.97 * pow(10.0, -D[ch]);
    // The three weight sets each sum to 1.0, so zero density (all reflectances 1) yields exactly
    // NeugModel3's system white before the Lab conversion.
    float X = static_cast<float>(NeugModel3::mSystemWhiteX * (0.55 * R[0] + 0.35 * R[1] + 0.10 * R[2]));
    float Y = static_cast<float>(NeugModel3::mSystemWhiteY * (0.20 * R[0] + 0.72 * R[1] + 0.08 * R[2]));
    float Z = static_cast<float>(NeugModel3::mSystemWhiteZ * (0.02 * R[0] + 0.10 * R[1] + 0.88 * R[2]));
    tagLAB lab;
    NeugModel3::XyzToLab(X, Y, Z, &lab.L, &lab.a, &lab.b);
    return lab;
}

// Stores the low 16 bits of v, least significant byte first; higher bits are dropped.
void PutU16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// Goes through int16_t so negative values land as two's complement: -1 is written as 0xFF 0xFF.
void PutI16(unsigned char* p, int v) { PutU16(p, static_cast<unsigned>(static_cast<uint16_t>(static_cast<int16_t>(v)))); }
// Copies the float's bit pattern with memcpy and writes it least significant byte first, whatever
// the host byte order.
void PutF32(unsigned char* p, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
// Each Lab value takes 12 bytes (L, a, b as consecutive floats), so p must have room for 12 *
// count bytes.
void PutLabs(unsigned char* p, const tagLAB* v, int count) {
    for (int i = 0; i < count; ++i) {
        PutF32(p + 12 * i, v[i].L);
        PutF32(p + 12 * i + 4, v[i].a);
        PutF32(p + 12 * i + 8, v[i].b);
    }
}

// Inverts a 3 x 3 matrix (double); false when singular.
bool Invert3(const double m[3][3], double inv[3][3]) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Near-singular matrices are rejected and inv is left untouched, so callers must pre-fill it.
    if (fabs(det) < 1e-12) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices pick the cofactor of m[c][r] with its sign already built in, so
            // inv is the adjugate divided by det with no explicit (-1)^(r+c).
            int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

tagLAB Diff(const tagLAB& p, const tagLAB& q) { return {p.L - q.L, p.a - q.a, p.b - q.b}; }

// Derivative of a colour along one ink at an amount (central where possible).
template <typename F>
tagLAB Derivative(F print, double v) {
    // Uses a step of 4 ink units, shrunk at the ends. At v = 0 the window is 0..4 and at v = 255
    // it is 251..255, so the difference becomes one-sided and span is 4 instead of 8.
    const double h = 4;
    double lo = std::max(0.0, v - h), hi = std::min(255.0, v + h);
    tagLAB d = Diff(print(hi), print(lo));
    double span = hi - lo;
    return {static_cast<float>(d.L / span), static_cast<float>(d.a / span), static_cast<float>(d.b / span)};
}

// Fixed point with 8 fractional bits (1.0 becomes 256, -0.5 becomes -128), clamped to ±32767 so it
// fits int16 and never yields -32768.
int Coefficient(double v) { return static_cast<int>(std::clamp(lround(v * 256.0), -32767L, 32767L)); }
}  // namespace

// Per band, the ink densities add linearly; each ink's share is its coverage times its InkStrength
// factor times its solid-ink density.
tagLAB PrintCmy(double c, double m, double y, const InkStrength& s) {
    double D[3];
    for (int ch = 0; ch < 3; ++ch)
        D[ch] = s.c * Coverage(c) * kCyan[ch] + s.m * Coverage(m) * kMagenta[ch] +
                s.y * Coverage(y) * kYellow[ch];
    return FromDensities(D);
}

// Models only light cyan and light magenta, using the solid inks' densities scaled down by
// kLightShare.
tagLAB PrintKcm(double lc, double lm, const InkStrength& s) {
    double D[3];
    for (int ch = 0; ch < 3; ++ch)
        D[ch] = kLightShare * (s.lc * Coverage(lc) * kCyan[ch] + s.lm * Coverage(lm) * kMagenta[ch]);
    return FromDensities(D);
}

// Patches 0–26 form a 3x3x3 grid with cyan varying slowest; patch 14 gives c = 128, m = 128, y =
// 255. Patches 27–38 are single-ink ramps, 39–44 are equal-ink greys, and 45–56 are greys with one
// ink lowered. Any other index stays at zero ink.
void CmyPatchInks(int patch, double* c, double* m, double* y) {
    static const double grid[3] = {0, 128, 255};
    static const double ramp[4] = {42, 84, 168, 210};
    static const int greySteps[6] = {1, 2, 3, 5, 6, 7};
    static const int centreSteps[4] = {1, 3, 5, 7};
    static const double changes[4] = {-6, -8, -12, -16};
    *c = *m = *y = 0;
    if (patch < 27) {
        *c = grid[patch / 9];
        *m = grid[(patch / 3) % 3];
        *y = grid[patch % 3];
    } else if (patch < 39) {
        // There are four ramp steps per ink: patch 33 gives ink 1 (magenta) at ramp[2] = 168.
        int ink = (patch - 27) / 4;
        double v = ramp[(patch - 27) % 4];
        (ink == 0 ? *c : ink == 1 ? *m : *y) = v;
    } else if (patch < 45) {
        *c = *m = *y = greySteps[patch - 39] * 255.0 / 8;
    } else if (patch < 57) {
        // Patch 50 gives g = 1 and ink = 2: all inks sit at 3 * 255 / 8 = 95.625, then yellow
        // drops by 8 to 87.625.
        int g = (patch - 45) / 3, ink = (patch - 45) % 3;
        *c = *m = *y = centreSteps[g] * 255.0 / 8;
        (ink == 0 ? *c : ink == 1 ? *m : *y) += changes[g];
    }
}

// out57 must hold 57 entries, one per CmyPatchInks index.
void CmyPatchSet(tagLAB* out57, const InkStrength& s) {
    for (int p = 0; p < 57; ++p) {
        double c, m, y;
        CmyPatchInks(p, &c, &m, &y);
        out57[p] = PrintCmy(c, m, y, s);
    }
}

// Light cyan steps down the rows and light magenta across the columns, both in 42.5 steps from 0
// to 255.
void KcmPatchSet(tagLAB* out49, const InkStrength& s) {
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) out49[7 * i + j] = PrintKcm(i * 255.0 / 6, j * 255.0 / 6, s);
}

// L 0..100 maps to codes 0..255. a is centred on code 128 with scale 255/170, and b on code 96
// with scale 255/200; results outside 0..255 are clamped. Example: a = -20 gives -30 + 128 = 98.
void EncodeCodes(const tagLAB& v, unsigned char* codes) {
    codes[0] = static_cast<unsigned char>(std::clamp(lround(v.L * 255.0 / 100.0), 0L, 255L));
    codes[1] = static_cast<unsigned char>(std::clamp(lround(v.a * 255.0 / 170.0) + 128, 0L, 255L));
    codes[2] = static_cast<unsigned char>(std::clamp(lround(v.b * 255.0 / 200.0) + 96, 0L, 255L));
}

// Round-trips the value through its byte codes and CoCoUncompress decoding, so stored tables hold
// what those codes decode to, not the unrounded model output.
tagLAB Quantize(const tagLAB& v) {
    unsigned char codes[3];
    EncodeCodes(v, codes);
    return {CoCoUncompress::GetDecodedValue(codes[0], 0.0f, 100.0f, 0, 255),
            CoCoUncompress::GetDecodedValue(codes[1], -170.0f, 170.0f, 128, 255),
            CoCoUncompress::GetDecodedValue(codes[2], -200.0f, 200.0f, 96, 255)};
}

namespace {
// The bits scratch buffer holds 11 * 16 bytes, so rows * columns must not exceed 176.
void ProtectMatrix(const unsigned char* data, int rows, int columns, unsigned char* parity) {
    unsigned char bits[11 * 16];
    CoCoUncompress::MakeBinTable(data, bits, rows, columns);
    CoCoUncompress::MakeParity(bits, parity, rows, columns);
}
}  // namespace

void EncodeBlock(const tagLAB* patches, int count, unsigned char headerKey, const unsigned char* key6,
                 unsigned char* out) {
    // out must hold kBlockSize bytes; zero-filling leaves unused groups and the second half of an
    // odd final group zero before masking.
    memset(out, 0, CoCoUncompress::kBlockSize);
    // Header: a 12-bit block version (0x0A1), four fields, the key byte.
    out[0] = 0x0A;
    out[1] = 0x10;
    out[2] = static_cast<unsigned char>(count);
    out[3] = 0x01;
    out[4] = 0x00;
    out[5] = headerKey;
    // The header's parity is written directly after it at kHeaderSize, and only after every header
    // field is set.
    ProtectMatrix(out, 11, 16, out + CoCoUncompress::kHeaderSize);

    // Two patches share each 8-byte group: six code bytes, then parity from byte 6. For example,
    // count 5 needs 3 groups.
    const int groups = (count + 1) / 2;
    for (int g = 0; g < groups; ++g) {
        unsigned char* group = out + CoCoUncompress::kGroupStart + 8 * g;
        EncodeCodes(patches[2 * g], group);
        if (2 * g + 1 < count) EncodeCodes(patches[2 * g + 1], group + 3);
        // Each code byte is XORed with the key rotated by the group index and with headerKey + g.
        // Identical patches in different groups therefore differ, and the parity covers the masked
        // bytes.
        for (int i = 0; i < 6; ++i)
            group[i] ^= static_cast<unsigned char>(key6[(i + g) % 6] ^ static_cast<unsigned char>(headerKey + g));
        ProtectMatrix(group, 6, 8, group + 6);
    }
    unsigned char* keyGroup = out + CoCoUncompress::kKeyGroup;
    // The six key bytes are stored unmasked in their own group, with parity like the data groups.
    memcpy(keyGroup, key6, 6);
    ProtectMatrix(keyGroup, 6, 8, keyGroup + 6);
}

// Output is a one-byte prefix followed by the block, so out needs 1 + kBlockSize bytes; the return
// value is that total length.
size_t MakeHeadData(const tagLAB* patches, int count, unsigned char* out) {
    static const unsigned char key[6] = {0x5A, 0xC3, 0x17, 0xE8, 0x3D, 0x91};
    out[0] = 0x01;
    EncodeBlock(patches, count, 0x6B, key, out + 1);
    return 1 + CoCoUncompress::kBlockSize;
}

void Generate(unsigned char* out) {
    using namespace CoCoLayout;
    // out must hold kTableSize bytes; every region not written below stays zero.
    memset(out, 0, kTableSize);
    // Three 256-entry identity level maps, followed by identity maps for cyan, magenta and yellow.
    for (int map = 0; map < 3; ++map)
        for (int v = 0; v < 256; ++v) out[kLevelMaps + 256 * map + v] = static_cast<unsigned char>(v);
    for (int v = 0; v < 256; ++v) {
        out[kCyanMap + v] = static_cast<unsigned char>(v);
        out[kMagentaMap + v] = static_cast<unsigned char>(v);
        out[kYellowMap + v] = static_cast<unsigned char>(v);
    }

    tagLAB cmy[57], kcm[49];
    // Reference and target receive the same quantised patches, so the table describes a printer
    // needing no colour change.
    CmyPatchSet(cmy);
    KcmPatchSet(kcm);
    for (tagLAB& v : cmy) v = Quantize(v);
    for (tagLAB& v : kcm) v = Quantize(v);
    PutLabs(out + kCmyReference, cmy, 57);
    PutLabs(out + kCmyTarget, cmy, 57);
    PutLabs(out + kKcmReference, kcm, 49);
    PutLabs(out + kKcmTarget, kcm, 49);

    // CMY sensitivity: ink change per Lab difference at each grid point.
    const int levels5[5] = {0, 64, 128, 192, 255};
    // Six 16-bit values of 256 (1.0 in Coefficient's fixed point) precede the per-point matrices.
    for (int k = 0; k < 6; ++k) PutI16(out + kCmySensitivity + 2 * k, 256);
    // Covers 125 = 5^3 grid points with cyan slowest; q = 26 gives c = 64, m = 0, y = 64.
    for (int q = 0; q < 125; ++q) {
        double c = levels5[q / 25], m = levels5[(q / 5) % 5], y = levels5[q % 5];
        tagLAB dc = Derivative([&](double v) { return PrintCmy(v, m, y); }, c);
        tagLAB dm = Derivative([&](double v) { return PrintCmy(c, v, y); }, m);
        tagLAB dy = Derivative([&](double v) { return PrintCmy(c, m, v); }, y);
        const double J[3][3] = {{dc.L, dm.L, dy.L}, {dc.a, dm.a, dy.a}, {dc.b, dm.b, dy.b}};
        double inv[3][3] = {};
        // The return value is ignored, so a singular Jacobian leaves inv all zero and stores zero
        // coefficients.
        Invert3(J, inv);
        for (int r = 0; r < 3; ++r) {
            // Rows are 12 bytes apart but only their first 6 bytes (three int16 values) are
            // written; the rest stays zero from the memset.
            unsigned char* row = out + kCmySensitivity + 12 + 12 * (3 * q + r);
            for (int k = 0; k < 3; ++k) PutI16(row + 2 * k, Coefficient(inv[r][k]));
        }
    }
    // Kcm sensitivity: least-squares inverse of the 3 x 2 Jacobian.
    for (int k = 0; k < 6; ++k) PutI16(out + kKcmSensitivity + 2 * k, 256);
    for (int q = 0; q < 81; ++q) {
        // A 9x9 grid in steps of 32 whose top step, 256, is clamped to 255; q = 80 gives lc = lm =
        // 255.
        double lc = std::min(32 * (q / 9), 255), lm = std::min(32 * (q % 9), 255);
        tagLAB dlc = Derivative([&](double v) { return PrintKcm(v, lm); }, lc);
        tagLAB dlm = Derivative([&](double v) { return PrintKcm(lc, v); }, lm);
        const double J[3][2] = {{dlc.L, dlm.L}, {dlc.a, dlm.a}, {dlc.b, dlm.b}};
        double jtj[2][2] = {};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k) jtj[r][c] += J[k][r] * J[k][c];
        double det = jtj[0][0] * jtj[1][1] - jtj[0][1] * jtj[1][0];
        double pinv[2][3] = {};
        // Forms the pseudo-inverse (JᵀJ)⁻¹Jᵀ, mapping a Lab difference to two light-ink changes.
        // When JᵀJ is near singular, pinv stays zero.
        if (fabs(det) > 1e-12) {
            const double inv[2][2] = {{jtj[1][1] / det, -jtj[0][1] / det}, {-jtj[1][0] / det, jtj[0][0] / det}};
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 3; ++k) pinv[r][k] = inv[r][0] * J[k][0] + inv[r][1] * J[k][1];
        }
        for (int r = 0; r < 2; ++r) {
            unsigned char* row = out + kKcmSensitivity + 12 + 12 * (2 * q + r);
            for (int k = 0; k < 3; ++k) PutI16(row + 2 * k, Coefficient(pinv[r][k]));
        }
    }

    // Both coefficient regions are filled uniformly with the byte value 100.
    memset(out + kOneHeadCoefficients, 100, 6000);
    memset(out + kTwoHeadCoefficients, 100, 9680);

    PutU16(out + kCmyThresholds, kCmyThresholdFormat);
    // A 2-byte format code is followed by 55 floats; entries not set here are written as 0.
    float T[55] = {};
    T[0] = 6;
    for (int i = 1; i <= 9; ++i) T[i] = 5;
    for (int i = 13; i <= 24; ++i) T[i] = 5;
    T[28] = T[29] = T[30] = 6;
    T[31] = T[32] = T[33] = 4;
    for (int i = 0; i < 55; ++i) PutF32(out + kCmyThresholds + 2 + 4 * i, T[i]);

    // Same layout as the CMY thresholds, with 22 floats.
    PutU16(out + kKcmThresholds, kKcmThresholdFormat);
    float K[22] = {};
    K[0] = 6;
    for (int i = 1; i <= 9; ++i) K[i] = 5;
    for (int i = 10; i <= 21; ++i) K[i] = 4;
    for (int i = 0; i < 22; ++i) PutF32(out + kKcmThresholds + 2 + 4 * i, K[i]);
}

}  // namespace CoCoTableGen
