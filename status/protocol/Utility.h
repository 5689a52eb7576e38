// Big-endian conversions shared by the printer dictionary, the device command
// protocol and the device transport. Stateless; linked into each library as a
// static library so that none depends on another's load order for it.
#ifndef VEXA_UTILITY_H
#define VEXA_UTILITY_H

#include <cstdint>

class Utility {
public:
    // Two bytes, high byte first.
    static void CopyToBigEndianBuffer(uint16_t value, unsigned char* out);
    // Four bytes, most significant first. The unsigned long form writes the
    // low 32 bits, as the wire formats carry 32-bit values.
    static void CopyToBigEndianBuffer(uint32_t value, unsigned char* out);
    static void CopyToBigEndianBuffer(unsigned long value, unsigned char* out);

    // Bytes 0 and 1 as a big-endian 16-bit value.
    static uint16_t ExtractShortFromBuffer(const unsigned char* in);
    // Bytes 0 to 3 as a big-endian 32-bit value.
    static uint32_t ExtractLongFromBuffer(const unsigned char* in);

    // Writes *value as *n bytes, most significant first (n up to 4; larger n
    // pads with leading zero bytes). Returns 0.
    static int IntToChar(const unsigned* value, unsigned char* out, const unsigned* n);
    // Reads *n bytes, most significant first, into *out (n up to 4; with a
    // larger n the low 32 bits of the number are kept). Returns 0.
    static int CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n);
};

#endif
