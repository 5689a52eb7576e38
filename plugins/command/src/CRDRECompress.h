// CRDRECompress.h - delta-row compression of raster rows.
//
// A row is encoded against a seed row (the previous row of the same data
// stream) as a sequence of strings, each replacing a run of changed bytes:
//
//   command byte   bit 7 = 0: plain string; bits 3-6 offset (0-15), bits 0-2
//                  count - 1 (0-7). bit 7 = 1: run-length string; bits 5-6
//                  offset (0-3), bits 0-4 count - 1 (0-31).
//   extensions     a field at its maximum is continued by bytes: as many 255
//                  as fit, then the remainder (possibly 0); offset bytes
//                  first, then count bytes.
//   data           plain: the replaced bytes; run-length: (repeat - 1, value)
//                  pairs of at most 256 bytes each.
//
// The offset counts the unchanged bytes since the end of the previous string.
// A row equal to its seed encodes to nothing. A band is a run of rows, each a
// big-endian 16-bit length and its encoding; the seed follows the band.
#ifndef VEXA_CRDRECOMPRESS_H
#define VEXA_CRDRECOMPRESS_H

#include <stddef.h>
#include <stdint.h>

class DataStreamCompression {
public:
    virtual ~DataStreamCompression() {}
    virtual uint32_t Initialize() = 0;
    virtual uint32_t Initialize(uint32_t rowBytes) = 0;
    virtual uint32_t CompressRasterDataBand(const uint8_t* rows, uint32_t rowBytes,
                                            uint32_t rowCount, uint8_t* output,
                                            uint32_t capacity, uint8_t** outputEnd,
                                            uint32_t runLength) = 0;
    virtual uint32_t CompressSwathData() = 0;
};

class CRDRECompress : public DataStreamCompression {
public:
    CRDRECompress();
    ~CRDRECompress() override;
    CRDRECompress(const CRDRECompress&) = delete;
    CRDRECompress& operator=(const CRDRECompress&) = delete;

    enum : uint32_t { MAX_ROW_BYTES = 0x00FFFFFF };

    uint32_t Initialize() override { return 1; }
    // (Re)allocates the output and scratch buffers for rows of rowBytes; 0
    // when an allocation fails or the row is longer than MAX_ROW_BYTES.
    uint32_t Initialize(uint32_t rowBytes) override;

    // Encodes a band of rowCount rows into output (capacity bytes). 1 on
    // success with *outputEnd one past the last byte written; 0 when rows,
    // output or seed are missing or the band does not fit.
    uint32_t CompressRasterDataBand(const uint8_t* rows, uint32_t rowBytes, uint32_t rowCount,
                                    uint8_t* output, uint32_t capacity, uint8_t** outputEnd,
                                    uint32_t runLength) override;
    uint32_t CompressSwathData() override { return 0; }

    // Encodes one row. Nonzero with the encoding in *output / *outputLength
    // (the object's buffer, valid until the next call). 0 when seed or row is
    // missing, or when the strings would not fit in rowBytes + 16 bytes: the
    // output then holds the whole row as one plain string (the fallback).
    uint32_t DoCRDREncoding(const uint8_t* seed, const uint8_t* row, uint32_t rowBytes,
                            uint32_t runLength, uint32_t* outputLength, uint8_t** output);

    // Makes the caller's buffer the seed (not owned).
    void SetSeedRowPointer(uint8_t* seed, uint32_t length);
    // Clears the seed row (all bytes 0).
    void ZeroSeedRow();
    uint8_t* GetSeedRow() const { return m_pbSeed; }

    // Decodes one encoded row into output (outputLength bytes) against seed.
    // 1 on success, 0 for malformed input.
    static uint32_t Method9Decompress(const uint8_t* input, uint32_t inputLength,
                                      uint8_t* output, uint32_t outputLength, const uint8_t* seed);

    // Largest encoding of one row of rowBytes (the fallback string included).
    static uint32_t MaxEncodedRow(uint32_t rowBytes);

private:
    void ReleaseSeed();
    uint32_t WriteString(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t runLength);
    void WriteFallback(const uint8_t* row, uint32_t rowBytes);

    uint8_t* m_pbOutput;
    uint32_t m_b4Capacity;        // rowBytes + 16: the strings' limit
    uint32_t m_b4BufferSize;      // allocated: also holds the fallback string
    uint32_t m_b4OutputLength;
    uint8_t* m_pbSeed;
    uint32_t m_b4SeedLength;
    uint32_t m_fOwnsSeed;
};

#endif  // VEXA_CRDRECOMPRESS_H
