// The printer information cache.
#include "CacheObject.h"

#include "Utility.h"

// The layout is a 2-byte record count, then per record a 2-byte id, a 1-byte length and that many
// bytes. For example, count 1, id 5, length 2 stores bytes 5 and 6 and ends at offset 7. A
// repeated id replaces the earlier record, and a record that does not fit ends parsing while
// keeping the ones before it.
CacheObject::CacheObject(const unsigned char* data, unsigned size) {
    if (data == nullptr || size < 2)
        return;
    m_bytes.assign(data, data + size);
    unsigned count = Utility::ExtractShortFromBuffer(m_bytes.data());
    unsigned offset = 2;
    for (unsigned record = 0; record < count; ++record) {
        // Every read stays inside the bytes that arrived.
        if (size - offset < 3)
            break;
        int id = Utility::ExtractShortFromBuffer(m_bytes.data() + offset);
        unsigned length = m_bytes[offset + 2];
        offset += 3;
        if (size - offset < length)
            break;
        m_records[id].assign(m_bytes.begin() + offset, m_bytes.begin() + offset + length);
        offset += length;
    }
}

// An unknown id gives -1. A known but empty record gives 0 with a value of 0. The third argument
// is ignored.
int CacheObject::GetData(int id, unsigned* value, int) const {
    auto found = m_records.find(id);
    if (found == m_records.end())
        return -1;
    if (value != nullptr) {
        const std::vector<unsigned char>& bytes = found->second;
        unsigned n = static_cast<unsigned>(bytes.size());
        unsigned v = 0;
        if (n > 0)
            Utility::CharToInt(&v, bytes.data(), &n);
        *value = v;
    }
    return 0;
}

int CacheObject::CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n) {
    return Utility::CharToInt(out, bytes, n);
}

int CacheObject::IntToChar(const unsigned* value, unsigned char* out, const unsigned* n) {
    return Utility::IntToChar(value, out, n);
}
