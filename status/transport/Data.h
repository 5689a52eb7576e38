// The unit that travels along the connection chain: bytes with a consumable
// front, a data type (tagHDCDataType), the number of bytes a link wrote and
// an error code (0 done, 1 refused or adapter closed, 2 not acknowledged,
// 7 no connection).
#ifndef VEXA_TRANSPORT_DATA_H
#define VEXA_TRANSPORT_DATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Data {
public:
    // A copy of the bytes, read position at the start.
    Data(const unsigned char* bytes, unsigned long length);
    // count copies of fill (the links make empty buffers with count 0).
    explicit Data(unsigned long count = 0, unsigned char fill = 0);
    // Copy and assignment take the other's unconsumed bytes and its type,
    // bytes written, error code and read number.
    Data(const Data& other);
    Data& operator=(const Data& other);
    virtual ~Data();

    unsigned long getSize() const { return doGetSize(); }
    uint32_t getBytesWritten() const { return doGetBytesWritten(); }
    void setBytesWritten(uint32_t count) { doSetBytesWritten(count); }
    // The first unconsumed byte; null when nothing is left.
    const unsigned char* get() const { return doGet(); }
    void append(const Data& other) { doAppend(other); }
    void append(const unsigned char* bytes, unsigned long length) { doAppend(bytes, length); }
    uint32_t getErrorCode() const { return doGetErrorCode(); }
    void setErrorCode(uint32_t code) { doSetErrorCode(code); }

    uint32_t getType() const { return type_; }
    void setType(uint32_t type) { type_ = type; }
    // The read of the back channel that brought the last of these bytes:
    // reads are numbered from 1 as the packet links take them; 0 when not
    // known. An answer can only be judged by when it was read.
    uint64_t getRead() const { return read_; }
    void setRead(uint64_t read) { read_ = read; }
    // Discards every byte; the error code becomes 0; type and bytes written
    // stay.
    void clear();
    // Moves the read position forward by count when count does not exceed
    // the size (else nothing); compact also frees the consumed bytes.
    void consume(unsigned long count, bool compact = false);
    // The unconsumed byte at index; an index at or past the size gives the
    // first unconsumed byte (0 when nothing is left).
    unsigned char operator[](unsigned long index) const;

protected:
    virtual unsigned long doGetSize() const;
    virtual uint32_t doGetBytesWritten() const;
    virtual void doSetBytesWritten(uint32_t count);
    virtual const unsigned char* doGet() const;
    virtual void doAppend(const Data& other);
    virtual void doAppend(const unsigned char* bytes, unsigned long length);
    virtual uint32_t doGetErrorCode() const;
    virtual void doSetErrorCode(uint32_t code);

private:
    size_t pos_ = 0;
    std::vector<unsigned char> bytes_;
    uint32_t type_ = 0;
    uint32_t bytesWritten_ = 0;
    uint32_t errorCode_ = 0;
    uint64_t read_ = 0;
};

// True when the bytes are the status engine's cancel marker: exactly 65
// zero bytes.
bool HoldsCancelMarker(const Data& data);

#endif
