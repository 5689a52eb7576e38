// The print data the transport tests send: a byte pattern without short
// periods, so that a lost, doubled or reordered packet shows.
#ifndef VEXA_TRANSPORT_TESTS_PATTERN_H
#define VEXA_TRANSPORT_TESTS_PATTERN_H

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint8_t PatternByte(size_t i)
{
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    x ^= x >> 15;
    return static_cast<uint8_t>(x >> 7);
}

inline std::vector<uint8_t> PatternBytes(size_t from, size_t count)
{
    std::vector<uint8_t> b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = PatternByte(from + i);
    return b;
}

#endif
