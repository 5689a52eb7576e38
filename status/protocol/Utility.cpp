/*
 * Converts between integers and big-endian byte sequences, always placing the most significant
 * byte first. The callers' buffers must hold the bytes written or read, because nothing is
 * checked. IntToChar and CharToInt take counts by pointer and always return 0.
 */
#include "Utility.h"

void Utility::CopyToBigEndianBuffer(uint16_t value, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(value >> 8);
    // For example, 0x1234 is written as bytes 12 34.
    out[1] = static_cast<unsigned char>(value);
}

void Utility::CopyToBigEndianBuffer(uint32_t value, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void Utility::CopyToBigEndianBuffer(unsigned long value, unsigned char* out)
{
    CopyToBigEndianBuffer(static_cast<uint32_t>(value), out);
}

uint16_t Utility::ExtractShortFromBuffer(const unsigned char* in)
{
    // For example, bytes 12 34 read as 0x1234.
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}

uint32_t Utility::ExtractLongFromBuffer(const unsigned char* in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}

int Utility::IntToChar(const unsigned* value, unsigned char* out, const unsigned* n)
{
    for (unsigned i = 0; i < *n; ++i) {
        // For example, n = 2 with value 0x304 gives shifts of 8 and 0, producing bytes 03 04.
        // Shifts of 32 or more are not performed and write a zero byte instead.
        unsigned shift = 8 * (*n - 1 - i);
        out[i] = shift < 32 ? static_cast<unsigned char>(*value >> shift) : 0;
    }
    return 0;
}

int Utility::CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n)
{
    uint32_t v = 0;
    // Each step shifts earlier bytes up, so with more than four bytes the leading ones fall out
    // and only the low 32 bits remain.
    for (unsigned i = 0; i < *n; ++i)
        v = (v << 8) | bytes[i];
    *out = v;
    return 0;
}
