/*
 * Builds and parses one packet made of a header byte, a big-endian 16-bit length, a flag byte, an
 * id of 1 to 4 bytes, and the data. To build one, set the header, flag, id and data (each data
 * change recomputes the length), then UpdateNPARawData serialises everything into the raw bytes.
 * To parse one, pass SetNPARawData the raw bytes and SetNPAIDList an id table, then
 * ParseNPARawData fills in id, length, flag and data. Results are 0 for success, 1 for a null
 * input or out of memory, 2 for a length mismatch, 3 for bad output arguments, 4 for no id table,
 * and -1 for an unknown id.
 */
#include "NPAObject.h"

#include "Utility.h"

#include <cstring>
#include <new>

namespace {

// Number of bytes up to and including the highest non-zero byte, at least 1.
unsigned MinimalLength(unsigned id)
{
    unsigned n = 1;
    // Counts bytes up to the highest non-zero one. For 0x304, shifting by 8 leaves 3 and shifting
    // by 16 leaves 0, so n is 2. For 0 it stays 1.
    while (n < 4 && (id >> (8 * n)) != 0)
        ++n;
    return n;
}

} // namespace

NPAObject::NPAObject() = default;

void NPAObject::SetNPAHeader(unsigned header) { header_ = header; }
unsigned NPAObject::GetNPAHeader() const { return header_; }
void NPAObject::SetNPADirection(unsigned direction) { direction_ = direction; }
unsigned NPAObject::GetNPADirection() const { return direction_; }
void NPAObject::SetNPAFlag(unsigned flag) { flag_ = flag; }
unsigned NPAObject::GetNPAFlag() const { return flag_; }
unsigned NPAObject::GetNPAID() const { return id_; }
unsigned NPAObject::GetNPAIDLength() const { return idLength_; }
unsigned NPAObject::GetNPALength() const { return length_; }
unsigned NPAObject::GetNPADataSize() const { return static_cast<unsigned>(data_.size()); }
unsigned NPAObject::GetNPARawDataSize() const { return static_cast<unsigned>(raw_.size()); }
const unsigned char* NPAObject::GetNPADataPtr() const { return data_.empty() ? nullptr : data_.data(); }
const unsigned char* NPAObject::GetNPARawDataPtr() const { return raw_.empty() ? nullptr : raw_.data(); }

unsigned NPAObject::SetNPAID(unsigned id)
{
    id_ = id;
    // The id is always written in its shortest width, so 0xE0820203 takes 4 bytes and 0x01 takes
    // 1.
    idLength_ = MinimalLength(id);
    return idLength_;
}

// The length covers the flag byte, the id bytes and the data, but not the header or the two length
// bytes. For example, 3 data bytes with a 2-byte id give 6.
void NPAObject::SetNPALength() { length_ = GetNPADataSize() + idLength_ + 1; }
void NPAObject::SetNPALength(unsigned length) { length_ = length; }

int NPAObject::SetNPAData(const unsigned char* data, unsigned size)
{
    // A null pointer is accepted only with size 0, which leaves the data empty.
    if (size > 0 && data == nullptr)
        return 1;
    try {
        data_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // Recomputing the length after every data change keeps UpdateNPARawData's consistency check
    // passing. It also replaces any length given to SetNPALength(unsigned).
    SetNPALength();
    return 0;
}

int NPAObject::AppendNPAData(const unsigned char* data, unsigned size)
{
    if (size > 0 && data == nullptr)
        return 1;
    try {
        data_.insert(data_.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    SetNPALength();
    return 0;
}

int NPAObject::GetNPAData(unsigned char* out) const
{
    // The caller must supply at least GetNPADataSize() bytes, because no capacity is checked here.
    if (out == nullptr)
        return 3;
    if (!data_.empty())
        std::memcpy(out, data_.data(), data_.size());
    return 0;
}

int NPAObject::SetNPARawData(const unsigned char* raw, unsigned size)
{
    if (size > 0 && raw == nullptr)
        return 1;
    try {
        raw_.assign(raw, raw + size);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int NPAObject::GetNPARawData(unsigned char* out, unsigned* size) const
{
    // *size is both input and output: the buffer's capacity on entry and the bytes written on
    // return. If it is too small, the call returns 3 and copies nothing.
    if (out == nullptr || size == nullptr || *size < raw_.size())
        return 3;
    if (!raw_.empty())
        std::memcpy(out, raw_.data(), raw_.size());
    *size = static_cast<unsigned>(raw_.size());
    return 0;
}

int NPAObject::SetNPAIDList(std::map<int, int>* table)
{
    // Only the pointer is kept, so the table must stay alive across every parse that uses it.
    idTable_ = table;
    return 0;
}

int NPAObject::UpdateNPARawData()
{
    // Worked example: a 2-byte id with 3 data bytes gives 9 raw bytes, and this only succeeds when
    // length_ is 6. Otherwise it returns 2 and leaves the raw bytes unchanged.
    const size_t rawSize = size_t(idLength_) + data_.size() + 4;
    if (rawSize != size_t(length_) + 3)
        return 2;
    try {
        std::vector<unsigned char> raw(rawSize);
        raw[0] = static_cast<unsigned char>(header_);
        // Only the low 16 bits of the length go on the wire.
        Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(length_), &raw[1]);
        raw[3] = static_cast<unsigned char>(flag_);
        Utility::IntToChar(&id_, &raw[4], &idLength_);
        if (!data_.empty())
            std::memcpy(&raw[4 + idLength_], data_.data(), data_.size());
        // The new bytes replace raw_ only once they are fully built, so a bad_alloc leaves the
        // previous raw bytes in place.
        raw_.swap(raw);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int NPAObject::DumpNPARawData() { return UpdateNPARawData(); }

int NPAObject::ParseNPARawData(unsigned allowUnknown)
{
    if (idTable_ == nullptr)
        return 4;

    // Garbage from the back channel reaches this parse as well: nothing is
    // read past the raw bytes.
    const size_t size = raw_.size();
    bool found = false;
    // Tries id widths 1 to 4 in turn, and only while the raw bytes hold 4+n bytes; the first width
    // whose value is in the table wins. With bytes 05 00 after the flag, width 1 reads 5, which is
    // not listed, and width 2 reads 0x500, which is.
    for (unsigned n = 1; n <= 4 && !found && size >= 4 + size_t(n); ++n) {
        unsigned value = 0;
        Utility::CharToInt(&value, &raw_[4], &n);
        for (const auto& entry : *idTable_) {
            if (static_cast<unsigned>(entry.second) == value) {
                SetNPAID(value);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // An unmatched id is accepted only with allowUnknown set and at least 5 bytes, and then
        // its first byte becomes a one-byte id. Otherwise the fields are reset while raw_ is kept.
        if (allowUnknown == 0 || size < 5) {
            SetNPAID(0);
            flag_ = 0;
            length_ = 0;
            data_.clear();
            return -1;
        }
        SetNPAID(raw_[4]);
    }

    // This point is reached only with at least 5 raw bytes, so bytes 1 to 3 exist. The length
    // comes from the packet as it stands and can differ from the data size.
    length_ = Utility::ExtractShortFromBuffer(&raw_[1]);
    flag_ = raw_[3];
    // The data is everything after the id. A packet of exactly 4 + idLength bytes yields empty
    // data.
    const size_t start = 4 + size_t(idLength_);
    try {
        if (start < size)
            data_.assign(raw_.begin() + start, raw_.end());
        else
            data_.clear();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int NPAObject::AppendContinuationNPA(NPAObject* next)
{
    // A null continuation counts as success. A continuation without its own table borrows this
    // object's table.
    if (next == nullptr)
        return 0;
    if (next->idTable_ == nullptr)
        next->idTable_ = idTable_;
    const int parsed = next->ParseNPARawData(1);
    if (parsed == 1)
        return 1;   // out of memory, as for the data
    // A parse result other than 0 or 1 appends nothing and still returns 0.
    if (parsed != 0)
        return 0;
    // Appending also recomputes this packet's length to include the new data.
    return AppendNPAData(next->GetNPADataPtr(), next->GetNPADataSize());
}

int NPAObject::CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n)
{
    return Utility::CharToInt(out, bytes, n);
}

int NPAObject::IntToChar(const unsigned* value, unsigned char* out, const unsigned* n)
{
    return Utility::IntToChar(value, out, n);
}
