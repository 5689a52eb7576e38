// ImageFileHeader.cpp - getters and setters of the image header fields.
//
// Setters: a loaded image's header cannot change (error 3); the header is
// allocated, all zero, on first use (failure: error 11) and stays even when the
// value is then refused with the field's own error code.
// Getters: no header gives error 3 and 0.
#include <string.h>

#include "ImageFile.h"

namespace {

// AnyU16 and AnyS32 accept every value, so the fields that use them pass 0 as their refusal code.
// That code can never be raised; such a setter fails only on a loaded image or a failed
// allocation.
bool AnyU16(uint16_t) { return true; }
bool AnyS32(int32_t) { return true; }
// Only the nine listed resolutions are accepted. For example, 720 is refused with
// IMGERR_RIP_RESOLUTION, and the header keeps its previous value.
bool RipOk(uint16_t v)
{
    switch (v) {
    case 300: case 450: case 600: case 900: case 1200: case 1800: case 2400: case 3600: case 4800:
        return true;
    default:
        return false;
    }
}
// The three plane-count checks report refusals with the same code, IMGERR_COLOR_PLANES. For
// example, 2 colour planes, 3 mono planes or 1 photo plane are each refused.
bool ColorPlanesOk(uint16_t v) { return v == 0 || v == 1 || v == 3 || v == 6 || v == 12; }
bool MonoPlanesOk(uint16_t v) { return v <= 2; }
bool PhotoPlanesOk(uint16_t v) { return v == 0 || v == 3 || v == 6; }
bool BitsOk(uint16_t v) { return v <= 2; }
// Accepted types are 10 to 20, 23, 24 and 25. These are exactly the types listed in kInkSets in
// ImageFileRender.cpp, so an accepted type always finds its ink set. Types 21 and 22 are refused.
bool FileTypeOk(uint16_t v) { return (v >= 10 && v <= 20) || v == 23 || v == 24 || v == 25; }

}  // namespace

// The check order matters. The loaded test runs first, allocation second and the value test last,
// so allocation happens before the value test. The write goes through a pointer to member, which
// lets one template serve every field of one type.
template <class T>
uint32_t ImageFile::SetHeaderField(T tagRasHeader::*field, T value, bool (*accept)(T),
                                   uint32_t error)
{
    if (m_fImageLoaded) return SetLastError(IMGERR_SEQUENCE);
    if (!m_pHeader && !AllocateRASHeader()) return SetLastError(IMGERR_NO_MEMORY);
    if (!accept(value)) return SetLastError(error);
    m_pHeader->*field = value;
    return 1;
}

// A missing header returns 0, which is also a legal field value. Callers can only tell the two
// apart by reading the last error.
template <class T>
T ImageFile::GetHeaderField(T tagRasHeader::*field)
{
    if (!m_pHeader) {
        SetLastError(IMGERR_SEQUENCE);
        return 0;
    }
    return m_pHeader->*field;
}

// Each use defines a getter and a setter for one uint16_t field. The accept function and the
// refusal code are fixed for that field.
#define U16_ACCESSORS(Field, accept, error)                                          \
    uint16_t ImageFile::Get##Field() { return GetHeaderField(&tagRasHeader::Field); } \
    uint32_t ImageFile::Set##Field(uint16_t value)                                   \
    {                                                                                \
        return SetHeaderField<uint16_t>(&tagRasHeader::Field, value, accept, error); \
    }
// The int32_t fields have no value test at all: AnyS32 with refusal code 0.
#define S32_ACCESSORS(Field)                                                          \
    int32_t ImageFile::Get##Field() { return GetHeaderField(&tagRasHeader::Field); }  \
    uint32_t ImageFile::Set##Field(int32_t value)                                     \
    {                                                                                 \
        return SetHeaderField<int32_t>(&tagRasHeader::Field, value, AnyS32, 0);       \
    }

// Fields checked only by AnyU16 take any value, including 0 and 65535.
U16_ACCESSORS(VersionMod, AnyU16, 0)
U16_ACCESSORS(RipResolution, RipOk, IMGERR_RIP_RESOLUTION)
U16_ACCESSORS(NumberColorPlanes, ColorPlanesOk, IMGERR_COLOR_PLANES)
U16_ACCESSORS(NumberMonoPlanes, MonoPlanesOk, IMGERR_COLOR_PLANES)
U16_ACCESSORS(NumberPhotoPlanes, PhotoPlanesOk, IMGERR_COLOR_PLANES)
U16_ACCESSORS(PrintWidthPixels, AnyU16, 0)
U16_ACCESSORS(PrintHeightPixels, AnyU16, 0)
U16_ACCESSORS(BitsPerPixel, BitsOk, IMGERR_BITS_PER_PIXEL)
U16_ACCESSORS(FileType, FileTypeOk, IMGERR_FILE_TYPE)
S32_ACCESSORS(DraftHorizontalAlignment)
S32_ACCESSORS(NonDraftHorizontalAlignment)
S32_ACCESSORS(DraftVerticalAlignment)
S32_ACCESSORS(NonDraftVerticalAlignment)
S32_ACCESSORS(Slot1DraftBidiAlignment)
S32_ACCESSORS(Slot2DraftBidiAlignment)
S32_ACCESSORS(Slot1NonDraftBidiAlignment)
S32_ACCESSORS(Slot2NonDraftBidiAlignment)
S32_ACCESSORS(Slot1SkewValue)
S32_ACCESSORS(Slot2SkewValue)
S32_ACCESSORS(Slot1SkewPattern)
S32_ACCESSORS(Slot2SkewPattern)
S32_ACCESSORS(LeftMargin)
S32_ACCESSORS(TopMargin)
U16_ACCESSORS(MonoPlaneByteWidth, AnyU16, 0)
U16_ACCESSORS(PhotoPlaneByteWidth, AnyU16, 0)
U16_ACCESSORS(ColorPlaneByteWidth, AnyU16, 0)
U16_ACCESSORS(CurrentPage, AnyU16, 0)
U16_ACCESSORS(PageTotal, AnyU16, 0)

uint32_t ImageFile::GetFileID(char* out)
{
    // Unlike the setters, this getter needs a loaded image and not just a header. The caller's
    // buffer must hold three bytes: two ID bytes and a terminating zero.
    if (!m_pHeader || !m_fImageLoaded) return SetLastError(IMGERR_SEQUENCE);
    if (!out) return SetLastError(IMGERR_BAD_PARAMETER);
    out[0] = static_cast<char>(m_pHeader->FileID[0]);
    out[1] = static_cast<char>(m_pHeader->FileID[1]);
    out[2] = 0;
    return 1;
}

uint32_t ImageFile::SetFileID(const unsigned char* data, uint32_t length)
{
    if (m_fImageLoaded) return SetLastError(IMGERR_SEQUENCE);
    if (!m_pHeader && !AllocateRASHeader()) return SetLastError(IMGERR_NO_MEMORY);
    // n is length capped at 2, and only the first n bytes of FileID are touched. With length 1,
    // the second byte keeps its earlier value; with length 0, nothing changes and the call still
    // succeeds.
    uint32_t n = length < 2 ? length : 2;
    // A null pointer is only refused when at least one byte would be copied from it.
    if (n && !data) return SetLastError(IMGERR_MEMORY_ACCESS, "Buffer overun caught at line %u", 10u);
    memset(m_pHeader->FileID, 0, n);
    if (n) memcpy(m_pHeader->FileID, data, n);
    return 1;
}

// Writes nothing to the buffer and returns 0 in every case.
uint32_t ImageFile::GetReserved(char*) { return 0; }

uint32_t ImageFile::SetReserved(const unsigned char*, uint32_t length)
{
    if (m_fImageLoaded) return SetLastError(IMGERR_SEQUENCE);
    if (!m_pHeader && !AllocateRASHeader()) return SetLastError(IMGERR_NO_MEMORY);
    // Up to length bytes of Reserved are zeroed, capped at the field's size; the data argument is
    // never read.
    uint32_t n = length < sizeof m_pHeader->Reserved ? length : sizeof m_pHeader->Reserved;
    memset(m_pHeader->Reserved, 0, n);
    return 1;
}
