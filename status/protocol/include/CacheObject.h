// The printer information cache: the reply to the get-printer-information
// command, a count and records of (id, length, value).
#ifndef VEXA_CACHEOBJECT_H
#define VEXA_CACHEOBJECT_H

#include <map>
#include <vector>

class CacheObject {
public:
    CacheObject() = default;
    // Parses size bytes: a 2-byte record count, then records of a 2-byte id,
    // a 1-byte length n and n value bytes (big-endian). A later record of
    // the same id replaces an earlier one; the parse stops at the first
    // record that would run past the end of the bytes.
    CacheObject(const unsigned char* data, unsigned size);

    // -1 when the id is absent; else the value read as a big-endian number
    // (its low 32 bits) into *value, and 0.
    int GetData(int id, unsigned* value, int unused = 0) const;
    // The number of records kept.
    unsigned GetRecordCount() const { return static_cast<unsigned>(m_records.size()); }

    int CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n);
    int IntToChar(const unsigned* value, unsigned char* out, const unsigned* n);

private:
    std::vector<unsigned char> m_bytes;
    std::map<int, std::vector<unsigned char>> m_records;
};

#endif
