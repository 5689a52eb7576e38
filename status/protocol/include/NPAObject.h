// One NPA packet, held both as fields and as raw bytes.
//
// Wire layout (big-endian): 0xA5, a 16-bit length counting every byte after
// the length field, a flag byte, the identifier in the fewest bytes that hold
// its value (1 to 4), then the data. The identifier's length is not on the
// wire: parsing recognises it against the identifier table (NPAIdTable.h).
#ifndef VEXA_NPAOBJECT_H
#define VEXA_NPAOBJECT_H

#include <cstdint>
#include <map>
#include <vector>

class NPAObject {
public:
    NPAObject();

    // Plain accessors of the packet record.
    void SetNPAHeader(unsigned header);
    unsigned GetNPAHeader() const;
    void SetNPADirection(unsigned direction); // 0 command, 1 reply
    unsigned GetNPADirection() const;
    void SetNPAFlag(unsigned flag);
    unsigned GetNPAFlag() const;
    unsigned GetNPAID() const;
    unsigned GetNPAIDLength() const;
    unsigned GetNPALength() const;
    unsigned GetNPADataSize() const;
    unsigned GetNPARawDataSize() const;
    // Read-only views of the stored bytes (null when empty); valid until the
    // next change of this object.
    const unsigned char* GetNPADataPtr() const;
    const unsigned char* GetNPARawDataPtr() const;

    // Stores the identifier and its length in bytes (up to and including its
    // highest non-zero byte, at least 1). Returns that length.
    unsigned SetNPAID(unsigned id);
    // length = data size + identifier length + 1.
    void SetNPALength();
    void SetNPALength(unsigned length);

    // Replace / extend the data and recompute the length. 1 when memory runs
    // out, else 0. A null pointer with a size above 0 is refused with 1.
    int SetNPAData(const unsigned char* data, unsigned size);
    int AppendNPAData(const unsigned char* data, unsigned size);
    // Copies the data out (GetNPADataSize() bytes). 3 when out is null.
    int GetNPAData(unsigned char* out) const;

    // Replace the raw bytes. 1 when memory runs out (or null with size > 0).
    int SetNPARawData(const unsigned char* raw, unsigned size);
    // Copies the raw bytes and stores their count in *size. 3 when out or
    // size is null or *size is smaller than the raw size, else 0.
    int GetNPARawData(unsigned char* out, unsigned* size) const;

    // The identifier table (index to identifier), borrowed. Returns 0.
    int SetNPAIDList(std::map<int, int>* table);

    // Serialises the fields into new raw bytes. 2 when the stored length is
    // not identifier length + data size + 1 (nothing built), else 0.
    int UpdateNPARawData();
    int DumpNPARawData();

    // Parses the raw bytes into the fields.
    //  4  no identifier table;
    //  -1 no 1- to 4-byte prefix at offset 4 is in the table and allowUnknown
    //     is 0, or the raw bytes are too short to hold a header and one
    //     identifier byte (identifier 0, no data, nothing else parsed);
    //  0  parsed: with allowUnknown an unknown identifier is its first byte.
    // The data is everything after the identifier up to the end of the raw
    // bytes; the length field and header byte are taken as they stand.
    int ParseNPARawData(unsigned allowUnknown);

    // Parses next (unknown identifiers accepted) and appends its data to
    // this packet's data. 1 when memory runs out, else 0.
    int AppendContinuationNPA(NPAObject* next);

    // Big-endian n-byte conversions (as Utility).
    int CharToInt(unsigned* out, const unsigned char* bytes, const unsigned* n);
    int IntToChar(const unsigned* value, unsigned char* out, const unsigned* n);

private:
    unsigned header_ = 0xA5;
    unsigned direction_ = 0;
    unsigned id_ = 0;
    unsigned idLength_ = 1;
    unsigned flag_ = 0;
    unsigned length_ = 0;
    std::vector<unsigned char> data_;
    std::vector<unsigned char> raw_;
    std::map<int, int>* idTable_ = nullptr;
};

#endif
