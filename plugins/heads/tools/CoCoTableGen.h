// CoCoTableGen.h - a generated colour-correction data table and calibration
// blocks of a synthetic printhead.
//
// The table is built from a small subtractive printer model: reference and
// target colours are what a nominal printhead prints (the reference values
// quantised exactly as a printhead reports them), the sensitivity tables are
// the inverse of the model's Jacobian at each grid point, maps are identities,
// every coefficient is 100 % and the thresholds are moderate.
#ifndef VEXA_COCOTABLEGEN_H
#define VEXA_COCOTABLEGEN_H

#include <stddef.h>

#include "CoCoTypes.h"

namespace CoCoTableGen {

// Relative strength of each ink of a synthetic printhead (1 = nominal).
struct InkStrength {
    double c = 1, m = 1, y = 1, lc = 1, lm = 1;
};

// Colour printed by the synthetic printhead for ink amounts 0..255.
tagLAB PrintCmy(double c, double m, double y, const InkStrength& s = InkStrength());
tagLAB PrintKcm(double lc, double lm, const InkStrength& s = InkStrength());

// Ink amounts of the 57 CMY calibration patches.
void CmyPatchInks(int patch, double* c, double* m, double* y);
// The patch sets a printhead measures.
void CmyPatchSet(tagLAB* out57, const InkStrength& s = InkStrength());
void KcmPatchSet(tagLAB* out49, const InkStrength& s = InkStrength());

// Lab as the printhead's 8-bit codes carry it (encode, then decode).
tagLAB Quantize(const tagLAB& v);
void EncodeCodes(const tagLAB& v, unsigned char* codes);

// Writes a complete table of CoCoLayout::kTableSize bytes (little-endian).
void Generate(unsigned char* out);

// Encodes patches into a calibration block of CoCoUncompress::kBlockSize
// bytes (49 or 57 patches), with the given header key byte and key bytes.
void EncodeBlock(const tagLAB* patches, int count, unsigned char headerKey,
                 const unsigned char* key6, unsigned char* out);

// Head data as the printer reports it: one leading byte, then the block.
// Returns the length written (1 + block size); `out` needs that much room.
size_t MakeHeadData(const tagLAB* patches, int count, unsigned char* out);

}  // namespace CoCoTableGen

#endif
