/*
 * Keyed serialisation of messages.
 *
 * SWrite writes a stream of named values; SRead reads them back in the same
 * order, without names. The stream form (see docs/framework.md):
 *   number          "<key>=<decimal>\n"
 *   text or block   "<key>#<length>\n" then <length> raw bytes then "\n"
 *   raw text/bytes  exactly as given (WriteText, WriteFormat, WriteRaw)
 * A key must not contain a line feed.
 *
 * SWrite keeps the stream in memory (GetBuffer/GetLength); SFileWrite appends
 * it to a file, buffered. Every operation returns nonzero on success and 0 on
 * failure; none throws.
 */
#ifndef XAVO_SERIAL_H
#define XAVO_SERIAL_H

#include <cstdint>
#include "XAVOfw.h"

namespace XAVO {

struct ByteBuffer;

class SWrite {
public:
    SWrite();
    virtual ~SWrite();
    SWrite(const SWrite&) = delete;
    SWrite& operator=(const SWrite&) = delete;

    /* Raw bytes, appended as they are. */
    virtual int WriteRaw(const void* data, unsigned long length);
    /* Raw text without its terminator (for example a marker line). */
    int WriteText(const char* text);
    /* Raw formatted text, as printf. */
    int WriteFormat(const char* format, ...) XAVO_PRINTF(2, 3);

    /* Named values. */
    int WriteU8(const char* key, uint8_t value);
    int WriteU16(const char* key, uint16_t value);
    int WriteU32(const char* key, uint32_t value);
    int WriteS32(const char* key, int32_t value);
    int WriteU64(const char* key, uint64_t value);
    int WriteS64(const char* key, int64_t value);
    /* Text without its terminator; a null text is written as empty. */
    int WriteString(const char* key, const char* text);
    /* A block of length bytes (data may be null when length is 0). */
    int WriteBlock(const char* key, const void* data, uint32_t length);

    /* The stream written so far (memory writer only; empty for a file). */
    const unsigned char* GetBuffer() const;
    unsigned long GetLength() const;

private:
    ByteBuffer* m_pBuffer;
};

/* Appends to a file. mode 1: pictures (raw bytes), 0: message streams; both
 * append in binary. Writes are buffered; Flush() or deleting the writer puts
 * them in the file, deleting also closes it. A null or unopenable path gives
 * a closed writer (IsOpen() 0; the path's failure is reported on standard
 * error) whose writes all fail. */
class SFileWrite : public SWrite {
public:
    SFileWrite(const char* path, int mode);
    ~SFileWrite() override;

    int WriteRaw(const void* data, unsigned long length) override;
    int Flush();
    int IsOpen() const;
    int GetMode() const;

private:
    void* m_pFile;          /* FILE* */
    ByteBuffer* m_pPending; /* bytes not yet in the file */
    int m_iMode;
    int m_fFailed;
};

class SRead {
public:
    SRead();
    /* Reads a copy of the given bytes. */
    SRead(const void* data, unsigned long length);
    virtual ~SRead();
    SRead(const SRead&) = delete;
    SRead& operator=(const SRead&) = delete;

    /* Replaces the stream by a copy of data / by a file's content. */
    int SetData(const void* data, unsigned long length);
    int LoadFile(const char* path);

    /* Named values, read in order; the names are passed over. A value out of
     * the requested width, or a stream in another form, fails. */
    int ReadU8(uint8_t* value);
    int ReadU16(uint16_t* value);
    int ReadU32(uint32_t* value);
    int ReadS32(int32_t* value);
    int ReadU64(uint64_t* value);
    int ReadS64(int64_t* value);
    /* Text into a buffer of size bytes, always terminated inside it; fails
     * (the buffer holding the cut text) when the text does not fit. */
    int ReadString(char* buffer, unsigned long size);
    /* Length of the next text or block without reading it. */
    int PeekBlockLength(uint32_t* length);
    /* A block whose stored length must equal length. */
    int ReadBlock(void* data, uint32_t length);
    /* Passes over one raw text line (up to and including its line feed). */
    int SkipLine();
    /* Raw bytes. */
    int ReadRaw(void* data, unsigned long length);

    /* Nonzero when everything has been read. */
    int AtEnd() const;

private:
    int ReadNumberLine(int isSigned, uint64_t* bits);
    int ReadBlockHeader(uint32_t* length);

    ByteBuffer* m_pData;
    unsigned long m_ulPos;
};

} // namespace XAVO

#endif
