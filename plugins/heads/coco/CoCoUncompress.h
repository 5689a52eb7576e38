// CoCoUncompress.h - decoder of a printhead's calibration block: parity-
// protected, scrambled 8-bit L, a, b codes of its calibration patches.
//
// Block layout (offsets from the first byte handed to the decoder, i.e. the
// head data from its second byte on):
//   0   22 bytes  header, an 11 x 16 bit matrix
//   22   4 bytes  parity of the header matrix
//   26   8 bytes per group: 6 data bytes (a 6 x 8 bit matrix) + 2 parity bytes;
//        group g holds patches 2g and 2g + 1 (codes L, a, b each); an odd last
//        patch sits alone in the first three bytes of the next group
//   258  8 bytes  key group (6 key bytes + 2 parity bytes); for the 49-patch
//        Kcm set it lies 32 bytes after its last patch group, for the 57-patch
//        CMY set right after it, so both kinds end at byte 266.
// Descrambling: the codes of pair q (the lone last patch counts as pair
// q = pairs) are XORed with key[i] = keyGroup[(i + q) mod 6] ^ (header byte 5
// + q), i = 0..5.
#ifndef VEXA_COCOUNCOMPRESS_H
#define VEXA_COCOUNCOMPRESS_H

#include <stddef.h>
#include <stdint.h>

#include "CoCoTypes.h"

class CoCoUncompress {
public:
    // Bytes of a calibration block that the decoder reads.
    static constexpr size_t kBlockSize = 266;
    static constexpr size_t kHeaderSize = 22;
    static constexpr size_t kGroupStart = 26;
    static constexpr size_t kKeyGroup = 258;

    CoCoUncompress();
    virtual ~CoCoUncompress();

    // Decodes kind 0 (57 CMY patches) or kind 1 (49 Kcm patches) from at most
    // `length` bytes. 1 on success (status 1); 0 on failure (status 3, output
    // zeroed: 149 x 3 floats for kind 0, 81 x 3 for kind 1).
    int Uncompress(const unsigned char* data, size_t length, float* out, short kind, short* status,
                   tagPrinterSubFamily subFamily);
    // The decoder proper; 1 when no parity error is left.
    int Uncompress57(const unsigned char* data, size_t length, float* out, short kind,
                     tagPrinterSubFamily subFamily);

    static void MakeBinTable(const unsigned char* bytes, unsigned char* bits, int rows, int columns);
    static void MakeRawTable(unsigned char* bytes, const unsigned char* bits, int rows, int columns);
    // Checks a bit matrix against its parity word and mends one flipped bit.
    static int TestChecksum(unsigned char* bits, const unsigned char* parity, int rows, int columns);
    // Parity word of a bit matrix (the encoder's side, for tests and tools).
    static void MakeParity(const unsigned char* bits, unsigned char* parity, int rows, int columns);
    static float GetDecodedValue(int code, float low, float high, int offset, int scale);
    static float SetDataToRange(float value, float low, float high);

    int GetPatchCount() const { return m_sb4PatchCount; }
    uint16_t GetHeaderValue() const { return m_b2HeaderValue; }

private:
    int m_sb4PatchCount = 0;
    uint16_t m_b2HeaderValue = 0;  // 12 bits: byte 0 and the high nibble of byte 1
    unsigned char m_abHeaderFields[4] = {};  // header bytes 2..5
};

#endif
