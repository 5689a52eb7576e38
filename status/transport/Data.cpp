/*
 * Keeps the bytes in a vector with a read position: consuming only moves the position, so consumed
 * bytes stay in the vector until a compacting consume, a clear or an assignment drops them.
 * HoldsCancelMarker checks a unit's unconsumed bytes against the marker's size and content.
 */
#include "Data.h"

Data::Data(const unsigned char* bytes, unsigned long length)
{
    if (bytes != nullptr && length > 0)
        bytes_.assign(bytes, bytes + length);
}

Data::Data(unsigned long count, unsigned char fill) : bytes_(count, fill) {}

// pos_ keeps its default of 0 here, so a source of 10 bytes read up to position 4 gives a copy of
// 6 bytes starting at index 0.
Data::Data(const Data& other)
    : bytes_(other.bytes_.begin() + other.pos_, other.bytes_.end()),
      type_(other.type_),
      bytesWritten_(other.bytesWritten_),
      errorCode_(other.errorCode_),
      read_(other.read_)
{
}

Data& Data::operator=(const Data& other)
{
    if (this != &other) {
        bytes_.assign(other.bytes_.begin() + other.pos_, other.bytes_.end());
        pos_ = 0;
        type_ = other.type_;
        bytesWritten_ = other.bytesWritten_;
        errorCode_ = other.errorCode_;
        read_ = other.read_;
    }
    return *this;
}

Data::~Data() = default;

void Data::clear()
{
    bytes_.clear();
    pos_ = 0;
    errorCode_ = 0;
}

void Data::consume(unsigned long count, bool compact)
{
    // A count equal to the size is allowed and leaves nothing unconsumed.
    if (count > getSize())
        return;
    pos_ += count;
    if (compact) {
        // After compacting, the first unconsumed byte sits at index 0 of the vector again.
        bytes_.erase(bytes_.begin(), bytes_.begin() + pos_);
        pos_ = 0;
    }
}

unsigned char Data::operator[](unsigned long index) const
{
    const unsigned long size = getSize();
    if (size == 0)
        return 0;
    return bytes_[pos_ + (index < size ? index : 0)];
}

unsigned long Data::doGetSize() const { return bytes_.size() - pos_; }
uint32_t Data::doGetBytesWritten() const { return bytesWritten_; }
void Data::doSetBytesWritten(uint32_t count) { bytesWritten_ = count; }
const unsigned char* Data::doGet() const { return getSize() ? bytes_.data() + pos_ : nullptr; }

void Data::doAppend(const Data& other)
{
    // Inserting a vector's own range into itself can reallocate under the source iterators, so the
    // bytes are copied out first.
    if (&other == this) {
        std::vector<unsigned char> copy(bytes_.begin() + pos_, bytes_.end());
        bytes_.insert(bytes_.end(), copy.begin(), copy.end());
        return;
    }
    bytes_.insert(bytes_.end(), other.bytes_.begin() + other.pos_, other.bytes_.end());
}

void Data::doAppend(const unsigned char* bytes, unsigned long length)
{
    if (bytes != nullptr && length > 0)
        bytes_.insert(bytes_.end(), bytes, bytes + length);
}

uint32_t Data::doGetErrorCode() const { return errorCode_; }
void Data::doSetErrorCode(uint32_t code) { errorCode_ = code; }

bool HoldsCancelMarker(const Data& data)
{
    const unsigned long kMarkerSize = 65;
    // The size test comes first, so the loop never reads past the data.
    if (data.getSize() != kMarkerSize)
        return false;
    const unsigned char* p = data.get();
    for (unsigned long i = 0; i < kMarkerSize; ++i)
        if (p[i] != 0)
            return false;
    return true;
}
