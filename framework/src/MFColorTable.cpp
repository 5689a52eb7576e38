// MFColorTable: read access to a colour table file.
//
// Reads are checked against the file's size before anything is allocated, so
// a length or offset taken from a corrupt file gives a clean failure rather
// than a huge allocation.
#include "XAVOMFColorTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace XAVO {

namespace {
// m_pFile is held as void*; this restores the FILE* for the stdio calls.
FILE* AsFile(void* file) { return static_cast<FILE*>(file); }

// No colour table buffer is larger than this.
const long kMaxBuffer = 64L * 1024 * 1024;
}

MFColorTable::MFColorTable() : m_pFile(nullptr), m_lFileSize(0) {}

MFColorTable::~MFColorTable()
{
    if (m_pFile)
        std::fclose(AsFile(m_pFile));
}

// Any open file is closed first, so a failed call leaves no file open. "base" opens "base.lut"
// when it exists, else "base" as given.
int MFColorTable::SetFilename(const char* name)
{
    if (m_pFile) {
        std::fclose(AsFile(m_pFile));
        m_pFile = nullptr;
        m_lFileSize = 0;
    }
    if (!name || !*name)
        return 0;
    FILE* file = nullptr;
    try {
        file = std::fopen((std::string(name) + ".lut").c_str(), "rb");
    } catch (...) {
        return 0;
    }
    if (!file)
        file = std::fopen(name, "rb");
    if (!file) {
        std::fprintf(stderr, "MFColorTable: cannot open \"%s\" or \"%s.lut\": %s\n", name, name,
                     std::strerror(errno));
        return 0;
    }
    long size = -1;
    // The size is measured once here. Every later read is checked against this value, so bytes
    // added to the file afterwards are never read.
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0) {
        std::fprintf(stderr, "MFColorTable: cannot measure \"%s\"\n", name);
        std::fclose(file);
        return 0;
    }
    m_pFile = file;
    m_lFileSize = size;
    return 1;
}

// The first four bytes are read as a little-endian value on any host: bytes 10 00 00 00 give 16.
int MFColorTable::GetHeaderSize(unsigned long* word)
{
    unsigned char bytes[4];
    if (!word || !m_pFile || std::fseek(AsFile(m_pFile), 0, SEEK_SET) != 0 ||
        std::fread(bytes, 1, 4, AsFile(m_pFile)) != 4)
        return 0;
    *word = static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
            static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
    return 1;
}

int MFColorTable::GetData(long offset, long length, unsigned char** out)
{
    return GetData(offset, length, length, out);
}

// The stored bytes fill the end of the buffer and the lead is zeroed. Offset 100, stored 3, buffer
// 5 gives {0, 0, byte 100, byte 101, byte 102}. On every failure *out is null; on success the
// caller frees the buffer with DeleteData.
int MFColorTable::GetData(long offset, long storedLength, long bufferLength, unsigned char** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    // Comparing storedLength with m_lFileSize - offset, not offset + storedLength with the size,
    // keeps the sum from overflowing long. The offset check before it keeps that difference
    // non-negative.
    if (!m_pFile || offset < 0 || storedLength < 0 || bufferLength < storedLength || bufferLength == 0 ||
        bufferLength > kMaxBuffer || offset > m_lFileSize || storedLength > m_lFileSize - offset)
        return 0;
    unsigned char* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(bufferLength)];
    if (!buffer)
        return 0;
    size_t lead = static_cast<size_t>(bufferLength - storedLength);
    std::memset(buffer, 0, lead);
    if (std::fseek(AsFile(m_pFile), offset, SEEK_SET) != 0 ||
        std::fread(buffer + lead, 1, static_cast<size_t>(storedLength), AsFile(m_pFile)) !=
            static_cast<size_t>(storedLength)) {
        delete[] buffer;
        return 0;
    }
    *out = buffer;
    return 1;
}

void MFColorTable::DeleteData(unsigned char* data)
{
    // Pairs with the new[] in GetData.
    delete[] data;
}

} // namespace XAVO
