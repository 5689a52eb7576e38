// Keyed serialisation: SWrite (memory), SFileWrite (buffered file append),
// SRead.
#include "XAVOSerial.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace XAVO {

// Holds the bytes behind SWrite's output, SFileWrite's pending data and SRead's input.
struct ByteBuffer {
    std::vector<unsigned char> bytes;
};

namespace {

// Capacity of SFileWrite's pending buffer. Data that would overflow it forces a flush, and a piece
// at least this long is written straight to the file.
const size_t kFileBufferSize = 64 * 1024;

// A key is refused only when it contains a line feed, because that would end the line early and
// break the line format SRead parses. A null key is allowed and is written as an empty key.
bool ValidKey(const char* key)
{
    return !key || !std::strchr(key, '\n');
}

} // namespace

// ---------------------------------------------------------------------------
// SWrite

SWrite::SWrite() : m_pBuffer(nullptr) {}

SWrite::~SWrite()
{
    delete m_pBuffer;
}

// The buffer is created on the first non-empty write, so an SWrite that has written nothing holds
// no allocation. Allocation failures are caught and reported as 0.
int SWrite::WriteRaw(const void* data, unsigned long length)
{
    if (length == 0)
        return 1;
    if (!data)
        return 0;
    try {
        if (!m_pBuffer)
            m_pBuffer = new ByteBuffer;
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_pBuffer->bytes.insert(m_pBuffer->bytes.end(), p, p + length);
        return 1;
    } catch (...) {
        return 0;
    }
}

int SWrite::WriteText(const char* text)
{
    if (!text)
        return 0;
    return WriteRaw(text, std::strlen(text));
}

// Formats into a 256-byte stack buffer first. If vsnprintf reports n ≥ 256, a vector of n + 1
// bytes is filled from the copied va_list, because the first one has already been consumed. For
// example, a 300-character result gives n = 300, a 301-byte vector, and 300 bytes written without
// the terminator. A negative n returns 0.
int SWrite::WriteFormat(const char* format, ...)
{
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    int result = 0;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        result = WriteRaw(small, static_cast<unsigned long>(n));
    } else if (n >= 0) {
        try {
            std::vector<char> big(static_cast<size_t>(n) + 1);
            std::vsnprintf(big.data(), big.size(), format, again);
            result = WriteRaw(big.data(), static_cast<unsigned long>(n));
        } catch (...) {
            result = 0;
        }
    }
    va_end(again);
    return result;
}

namespace {

// Builds the whole line "key=digits\n" first so it reaches WriteRaw in one call. For example, key
// "Type" with value 7 becomes "Type=7\n".
int WriteNumber(SWrite* writer, const char* key, const char* digits)
{
    if (!ValidKey(key))
        return 0;
    std::string line;
    try {
        line = key ? key : "";
        line += '=';
        line += digits;
        line += '\n';
    } catch (...) {
        return 0;
    }
    return writer->WriteRaw(line.data(), line.size());
}

} // namespace

// The narrow writers widen to 64 bits, so every number is stored as decimal text in the same form,
// and the range check happens on reading.
int SWrite::WriteU8(const char* key, uint8_t value) { return WriteU64(key, value); }
int SWrite::WriteU16(const char* key, uint16_t value) { return WriteU64(key, value); }
int SWrite::WriteU32(const char* key, uint32_t value) { return WriteU64(key, value); }
int SWrite::WriteS32(const char* key, int32_t value) { return WriteS64(key, value); }

int SWrite::WriteU64(const char* key, uint64_t value)
{
    // 32 bytes hold the 20 digits of UINT64_MAX, or a sign plus the 19 digits of INT64_MIN, with
    // room to spare.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    return WriteNumber(this, key, digits);
}

int SWrite::WriteS64(const char* key, int64_t value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    return WriteNumber(this, key, digits);
}

int SWrite::WriteString(const char* key, const char* text)
{
    // Text is stored as a block without its terminator. Null text becomes a block of length zero.
    return WriteBlock(key, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

// A block is the header "key#length\n", the raw bytes, then a closing line feed. For example,
// "Name" with "abc" gives "Name#3\nabc\n". Because the length marks the end, the bytes may
// themselves contain line feeds.
int SWrite::WriteBlock(const char* key, const void* data, uint32_t length)
{
    if (!ValidKey(key) || (!data && length))
        return 0;
    std::string header;
    try {
        header = key ? key : "";
        char digits[32];
        std::snprintf(digits, sizeof digits, "#%" PRIu32 "\n", length);
        header += digits;
    } catch (...) {
        return 0;
    }
    return WriteRaw(header.data(), header.size()) && WriteRaw(data, length) && WriteRaw("\n", 1);
}

const unsigned char* SWrite::GetBuffer() const
{
    // Returns null both for an empty buffer and for no buffer at all.
    return (m_pBuffer && !m_pBuffer->bytes.empty()) ? m_pBuffer->bytes.data() : nullptr;
}

unsigned long SWrite::GetLength() const
{
    return m_pBuffer ? m_pBuffer->bytes.size() : 0;
}

// ---------------------------------------------------------------------------
// SFileWrite

SFileWrite::SFileWrite(const char* path, int mode)
    : m_pFile(nullptr), m_pPending(nullptr), m_iMode(mode), m_fFailed(0)
{
    // A null or empty path leaves the writer closed, so IsOpen gives 0 and every write fails.
    if (!path || !*path)
        return;
    // Append mode keeps any existing contents of the file.
    FILE* file = std::fopen(path, "ab");
    if (!file) {
        std::fprintf(stderr, "SFileWrite: cannot open \"%s\" for appending: %s\n", path, std::strerror(errno));
        return;
    }
    try {
        m_pPending = new ByteBuffer;
        m_pPending->bytes.reserve(kFileBufferSize);
    } catch (...) {
        delete m_pPending;
        m_pPending = nullptr;
        std::fclose(file);
        return;
    }
    // m_pFile is set only after the pending buffer exists, so a non-null m_pFile implies a valid
    // m_pPending, which WriteRaw and Flush rely on.
    m_pFile = file;
}

SFileWrite::~SFileWrite()
{
    if (m_pFile) {
        // Pending bytes are flushed before closing; the outcome of that flush is not reported to
        // anyone.
        Flush();
        std::fclose(static_cast<FILE*>(m_pFile));
    }
    delete m_pPending;
}

// Once m_fFailed is set, every later write returns 0. Example: with 60,000 bytes pending, a
// 10,000-byte piece overflows 64 KiB, so the 60,000 are flushed and the piece is buffered. A
// 70,000-byte piece is flushed past and sent straight to fwrite.
int SFileWrite::WriteRaw(const void* data, unsigned long length)
{
    if (!m_pFile || m_fFailed)
        return 0;
    if (length == 0)
        return 1;
    if (!data)
        return 0;
    std::vector<unsigned char>& pending = m_pPending->bytes;
    if (pending.size() + length > kFileBufferSize) {
        if (!Flush())
            return 0;
        if (length >= kFileBufferSize) {
            if (std::fwrite(data, 1, length, static_cast<FILE*>(m_pFile)) != length) {
                m_fFailed = 1;
                return 0;
            }
            return 1;
        }
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // After the check, pending plus the piece is at most kFileBufferSize, so the insert fits the
    // capacity reserved in the constructor.
    pending.insert(pending.end(), p, p + length); // within the reserved capacity
    return 1;
}

int SFileWrite::Flush()
{
    if (!m_pFile || m_fFailed)
        return 0;
    std::vector<unsigned char>& pending = m_pPending->bytes;
    FILE* file = static_cast<FILE*>(m_pFile);
    if (!pending.empty() && std::fwrite(pending.data(), 1, pending.size(), file) != pending.size())
        m_fFailed = 1;
    // The pending data is dropped even when the write failed, and the failure flag stays set from
    // then on.
    pending.clear();
    if (std::fflush(file) != 0)
        m_fFailed = 1;
    if (m_fFailed)
        std::fprintf(stderr, "SFileWrite: write failed: %s\n", std::strerror(errno));
    return m_fFailed ? 0 : 1;
}

int SFileWrite::IsOpen() const { return m_pFile ? 1 : 0; }
int SFileWrite::GetMode() const { return m_iMode; }

// ---------------------------------------------------------------------------
// SRead

SRead::SRead() : m_pData(nullptr), m_ulPos(0) {}

SRead::SRead(const void* data, unsigned long length) : m_pData(nullptr), m_ulPos(0)
{
    SetData(data, length);
}

SRead::~SRead()
{
    delete m_pData;
}

// Copies the bytes, so the caller may free its buffer afterwards, and resets reading to the start.
// A null pointer with length zero gives an empty stream.
int SRead::SetData(const void* data, unsigned long length)
{
    if (!data && length)
        return 0;
    try {
        if (!m_pData)
            m_pData = new ByteBuffer;
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_pData->bytes.assign(p, p + length);
        m_ulPos = 0;
        return 1;
    } catch (...) {
        return 0;
    }
}

// The file is gathered into a local vector and only then copied in, so a read error or allocation
// failure leaves the current stream content unchanged.
int SRead::LoadFile(const char* path)
{
    if (!path)
        return 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "SRead: cannot open \"%s\": %s\n", path, std::strerror(errno));
        return 0;
    }
    int result = 1;
    try {
        std::vector<unsigned char> bytes;
        unsigned char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        if (std::ferror(file))
            result = 0;
        else
            result = SetData(bytes.data(), bytes.size());
    } catch (...) {
        result = 0;
    }
    std::fclose(file);
    return result;
}

int SRead::AtEnd() const
{
    // Having no data and being at or past the end both count as at end.
    return (!m_pData || m_ulPos >= m_pData->bytes.size()) ? 1 : 0;
}

// The next line "<key>=<number>"; on success the position passes over it.
int SRead::ReadNumberLine(int isSigned, uint64_t* bits)
{
    if (AtEnd())
        return 0;
    const std::vector<unsigned char>& b = m_pData->bytes;
    const unsigned char* start = b.data() + m_ulPos;
    size_t left = b.size() - m_ulPos;
    // Looks only up to the next line feed, so a final line without one is refused.
    const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(start, '\n', left));
    if (!nl)
        return 0;
    const unsigned char* eq = nullptr;
    // Scans back from the line feed to the last '=', so the key may itself contain '=': "a=b=12\n"
    // reads 12. The key text is not compared with anything.
    for (const unsigned char* p = nl; p > start; --p)
        if (p[-1] == '=') {
            eq = p - 1;
            break;
        }
    if (!eq)
        return 0;
    const unsigned char* p = eq + 1;
    bool negative = false;
    if (isSigned && p < nl && *p == '-') {
        negative = true;
        ++p;
    }
    // Refuses an empty number, as in "X=\n" or a lone "X=-\n".
    if (p == nl)
        return 0;
    uint64_t value = 0;
    for (; p < nl; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        uint64_t d = *p - '0';
        // Checked before multiplying. With value 1844674407370955161, digit 6 exceeds
        // (UINT64_MAX−6)/10 = 1844674407370955160 and is refused, while digit 5 gives exactly
        // UINT64_MAX.
        if (value > (UINT64_MAX - d) / 10)
            return 0;
        value = value * 10 + d;
    }
    if (isSigned) {
        // The magnitude may reach 2^63 when negative, but only 2^63−1 when positive.
        if (negative ? value > static_cast<uint64_t>(INT64_MAX) + 1 : value > static_cast<uint64_t>(INT64_MAX))
            return 0;
        // Two's-complement negation: "-1" gives magnitude 1, then ~1+1 = all ones.
        value = negative ? ~value + 1 : value;
    }
    *bits = value;
    // The position moves only here, so any failed parse leaves the stream where it was.
    m_ulPos = static_cast<unsigned long>(nl + 1 - b.data());
    return 1;
}

namespace {

// Reads one unsigned number line into a value of type T; a number that does
// not fit T leaves the stream where it was and fails.
template <typename T>
int ReadUnsignedLine(SRead& in, unsigned long& pos, T* value,
                     int (SRead::*readLine)(int, uint64_t*))
{
    uint64_t bits;
    const unsigned long start = pos;
    // pos is a reference to the reader's m_ulPos. "X=300" read as U8 parses, exceeds 255, and
    // rewinds so the line can be read again with a wider type.
    if (!value || !(in.*readLine)(0, &bits))
        return 0;
    if (bits > std::numeric_limits<T>::max()) {
        pos = start;
        return 0;
    }
    *value = static_cast<T>(bits);
    return 1;
}

}  // namespace

int SRead::ReadU8(uint8_t* value) { return ReadUnsignedLine(*this, m_ulPos, value, &SRead::ReadNumberLine); }
int SRead::ReadU16(uint16_t* value) { return ReadUnsignedLine(*this, m_ulPos, value, &SRead::ReadNumberLine); }
int SRead::ReadU32(uint32_t* value) { return ReadUnsignedLine(*this, m_ulPos, value, &SRead::ReadNumberLine); }

int SRead::ReadS32(int32_t* value)
{
    uint64_t bits;
    unsigned long pos = m_ulPos;
    if (!value || !ReadNumberLine(1, &bits))
        return 0;
    int64_t s = static_cast<int64_t>(bits);
    // Out of range rewinds as well; for example "-2147483649" fails and the line stays unread.
    if (s < INT32_MIN || s > INT32_MAX) {
        m_ulPos = pos;
        return 0;
    }
    *value = static_cast<int32_t>(s);
    return 1;
}

int SRead::ReadU64(uint64_t* value)
{
    // Any value ReadNumberLine accepts fits, so no further range check is needed.
    return value ? ReadNumberLine(0, value) : 0;
}

int SRead::ReadS64(int64_t* value)
{
    uint64_t bits;
    if (!value || !ReadNumberLine(1, &bits))
        return 0;
    *value = static_cast<int64_t>(bits);
    return 1;
}

// The header line "<key>#<length>" of the next text or block, checking that
// the bytes and their closing line feed follow. The position stays.
int SRead::ReadBlockHeader(uint32_t* length)
{
    // On success, returns the header's length in bytes, which is always at least 3, so callers can
    // add it to m_ulPos. On failure, returns 0.
    if (AtEnd())
        return 0;
    const std::vector<unsigned char>& b = m_pData->bytes;
    const unsigned char* start = b.data() + m_ulPos;
    size_t left = b.size() - m_ulPos;
    const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(start, '\n', left));
    if (!nl)
        return 0;
    const unsigned char* hash = nullptr;
    for (const unsigned char* p = nl; p > start; --p)
        if (p[-1] == '#') {
            hash = p - 1;
            break;
        }
    if (!hash || hash + 1 == nl)
        return 0;
    uint64_t value = 0;
    for (const unsigned char* p = hash + 1; p < nl; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit value never exceeds UINT32_MAX*10+9 and cannot
        // overflow. Leading zeros are accepted.
        if (value > UINT32_MAX)
            return 0;
    }
    size_t header = static_cast<size_t>(nl + 1 - start);
    // Requires the bytes plus the closing line feed to lie within the data. For "K#3\nabc\n":
    // header 4, left 8, 8−4 ≥ 4, and start[7] is '\n'. The subtraction cannot underflow because nl
    // lies inside left.
    if (left - header < value + 1 || start[header + value] != '\n')
        return 0;
    *length = static_cast<uint32_t>(value);
    return static_cast<int>(header);
}

int SRead::PeekBlockLength(uint32_t* length)
{
    return (length && ReadBlockHeader(length)) ? 1 : 0;
}

int SRead::ReadBlock(void* data, uint32_t length)
{
    uint32_t stored;
    int header = ReadBlockHeader(&stored);
    // The length must match the stored one exactly. On a mismatch nothing is consumed, so
    // PeekBlockLength can size the buffer for a retry.
    if (!header || stored != length || (!data && length))
        return 0;
    if (length)
        std::memcpy(data, m_pData->bytes.data() + m_ulPos + header, length);
    m_ulPos += static_cast<unsigned long>(header) + length + 1;
    return 1;
}

int SRead::ReadString(char* buffer, unsigned long size)
{
    uint32_t stored;
    int header = ReadBlockHeader(&stored);
    if (!header || !buffer || size == 0)
        return 0;
    const unsigned char* text = m_pData->bytes.data() + m_ulPos + header;
    // Copies at most size−1 bytes. For example, stored 10 with size 8 copies 7 bytes plus the
    // terminator, then returns 0 with the position unchanged.
    unsigned long n = stored < size - 1 ? stored : size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    if (stored >= size)
        return 0; // cut: the text stays unread
    m_ulPos += static_cast<unsigned long>(header) + stored + 1;
    return 1;
}

// Passes over the next line whatever its form; it fails only at the end or when no line feed
// follows.
int SRead::SkipLine()
{
    if (AtEnd())
        return 0;
    const std::vector<unsigned char>& b = m_pData->bytes;
    const void* nl = std::memchr(b.data() + m_ulPos, '\n', b.size() - m_ulPos);
    if (!nl)
        return 0;
    m_ulPos = static_cast<unsigned long>(static_cast<const unsigned char*>(nl) - b.data()) + 1;
    return 1;
}

int SRead::ReadRaw(void* data, unsigned long length)
{
    // A zero-length read succeeds even at the end. Otherwise the whole length must be available,
    // or nothing is copied.
    if (length == 0)
        return 1;
    if (!data || AtEnd() || m_pData->bytes.size() - m_ulPos < length)
        return 0;
    std::memcpy(data, m_pData->bytes.data() + m_ulPos, length);
    m_ulPos += length;
    return 1;
}

} // namespace XAVO
