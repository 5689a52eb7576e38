// QRaster.cpp - raster line messages and their white trimming (see
// QObjects.h).
#include "QObjects.h"

#include <new>

namespace {

// Header line between the base part and the fields; Deserialize skips one line at this point
// without checking its text.
const char kMarker[] = "Member Variables\n";

// Builds a default T and fills it through the base XAVO::QObject::Copy; if allocation or Copy
// fails, it deletes the partial object and returns null.
template <class T>
XAVO::QObject* DuplicateProperties(const XAVO::QObject* from) {
    T* copy = new (std::nothrow) T();
    if (!copy) return nullptr;
    if (!copy->XAVO::QObject::Copy(from)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Pixel tests. Each answers whether pixel i carries no ink; `valid` is the
// number of pixels whose tested bytes all lie within the line's bytes, and
// the pixels beyond count as white (their bytes are not there to read).

// Packed pixels of `stride` bytes: three bytes from `first` equal white.
struct Packed3 {
    // Points at the line start plus the tested-byte offset; with stride 4 and offset 1, pixel 2
    // tests bytes 9, 10 and 11.
    const unsigned char* d;
    uint32_t stride;
    unsigned char white;
    bool operator()(uint32_t i) const {
        const unsigned char* p = d + static_cast<size_t>(i) * stride;
        return p[0] == white && p[1] == white && p[2] == white;
    }
};

// Packed CMYK: four bytes equal white (0), black included.
struct Packed4 {
    // With white 0, a pixel that carries only black still counts as inked.
    const unsigned char* d;
    uint32_t stride;
    unsigned char white;
    bool operator()(uint32_t i) const {
        const unsigned char* p = d + static_cast<size_t>(i) * stride;
        return p[0] == white && p[1] == white && p[2] == white && p[3] == white;
    }
};

// One byte per pixel (grey).
struct Single {
    const unsigned char* d;
    unsigned char white;
    bool operator()(uint32_t i) const { return d[i] == white; }
};

// Planar: the pixel's byte in each of `planes` planes of n bytes.
struct Planar {
    // Plane k starts at byte k*n; with n = 100 and three planes, pixel 5 tests bytes 5, 105 and
    // 205.
    const unsigned char* d;
    uint32_t n;
    uint32_t planes;
    unsigned char white;
    bool operator()(uint32_t i) const {
        for (uint32_t k = 0; k < planes; ++k) {
            if (d[static_cast<size_t>(k) * n + i] != white) return false;
        }
        return true;
    }
};

// Finds the inked span [start, end) of n pixels; pixels from `valid` on are
// white.
template <class IsWhite>
void Trim(const IsWhite& isWhite, uint32_t n, uint32_t valid, uint32_t& start, uint32_t& end) {
    // E.g. n = 10, valid = 8, ink on pixels 2 to 5: start stops at 2; end begins at 8, walks down
    // past white pixels 7 and 6, and stops at inked pixel 5, giving [2, 6). An all-white line
    // gives start = end = n.
    start = 0;
    if (n == 0) {
        end = 0;
        return;
    }
    // Keeps every test inside the line's n pixels.
    if (valid > n) valid = n;
    while (start < valid && isWhite(start)) ++start;
    if (start == valid) start = n;  // the rest is white too
    end = n;
    if (start == n) return;
    // The pixels from `valid` on are white: the span ends at `valid` at most.
    end = valid;
    // j-- > 0 tests before decrementing, so the unsigned index never wraps; the scan cannot pass
    // `start`, whose pixel is inked.
    for (uint32_t j = valid; j-- > 0;) {
        if (!isWhite(j)) break;
        end = j;
        if (end <= start) break;
    }
}

// Pixels of a packed line whose bytes first..first+width-1 lie within bytes.
uint32_t PackedValid(uint64_t bytes, uint32_t stride, uint32_t first, uint32_t width) {
    // Pixel i fits while first + i*stride + width <= bytes; e.g. bytes = 30, stride 3, first 0,
    // width 3 gives (30 - 3) / 3 + 1 = 10 pixels. A line too short for pixel 0 gives 0, and the
    // count is capped at 32 bits.
    if (bytes < static_cast<uint64_t>(first) + width) return 0;
    uint64_t count = (bytes - first - width) / stride + 1;
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

}  // namespace

// ---- QRaster ----------------------------------------------------------------

QRaster::QRaster()
    : m_fOwnsRasterData(0),
      m_eDOZRasterFormatType(0),
      m_b4XStart(0),
      m_b4YStart(0),
      m_b4XStartOffsetPixel(0),
      m_b4XEndOffsetPixel(0),
      m_b4PixelsPerRaster(0),
      m_b4BytesPerRaster(0),
      m_pbRasterData(nullptr) {
    SetProperty("QObjectType", "QRaster");
    SetType(QTYPE_NONE);
}

QRaster::~QRaster() { ReleaseRasterData(); }

// Frees only a buffer this object allocated; a borrowed pointer stays set, so Deserialize clears
// it itself.
void QRaster::ReleaseRasterData() {
    if (m_fOwnsRasterData) {
        delete[] m_pbRasterData;
        m_pbRasterData = nullptr;
        m_fOwnsRasterData = 0;
    }
}

// Stops at the first failed write; the field order must match the order Deserialize reads, and
// ownership is not written.
int QRaster::Serialize(XAVO::SWrite* writer) {
    if (!XAVO::QObject::Serialize(writer)) return 0;
    return writer->WriteText(kMarker) &&
           writer->WriteU32("m_eDOZRasterFormatType", m_eDOZRasterFormatType) &&
           writer->WriteU32("m_b4XStart", m_b4XStart) &&
           writer->WriteU32("m_b4YStart", m_b4YStart) &&
           writer->WriteU32("m_b4XStartOffsetPixel", m_b4XStartOffsetPixel) &&
           writer->WriteU32("m_b4XEndOffsetPixel", m_b4XEndOffsetPixel) &&
           writer->WriteU32("m_b4PixelsPerRaster", m_b4PixelsPerRaster) &&
           writer->WriteU32("m_b4BytesPerRaster", m_b4BytesPerRaster) &&
           writer->WriteBlock("m_pbRasterData", m_pbRasterData, m_b4BytesPerRaster);
}

int QRaster::Deserialize(XAVO::SRead* reader) {
    if (!XAVO::QObject::Deserialize(reader)) return 0;
    // The values go to a local array first, so a failed read leaves the fields and the data
    // untouched.
    uint32_t v[7];
    if (!reader->SkipLine()) return 0;
    for (uint32_t& value : v) {
        if (!reader->ReadU32(&value)) return 0;
    }
    ReleaseRasterData();
    m_pbRasterData = nullptr;
    m_eDOZRasterFormatType = v[0];
    m_b4XStart = v[1];
    m_b4YStart = v[2];
    m_b4XStartOffsetPixel = v[3];
    m_b4XEndOffsetPixel = v[4];
    m_b4PixelsPerRaster = v[5];
    m_b4BytesPerRaster = v[6];
    uint32_t stored = 0;
    // A stored length other than m_b4BytesPerRaster returns 0, with the new fields already set and
    // no data.
    if (!reader->PeekBlockLength(&stored) || stored != m_b4BytesPerRaster) return 0;
    // Zero bytes: the empty block is consumed and the pointer stays null.
    if (m_b4BytesPerRaster == 0) return reader->ReadBlock(nullptr, 0);
    unsigned char* data = new (std::nothrow) unsigned char[m_b4BytesPerRaster];
    if (!data) return 0;
    if (!reader->ReadBlock(data, m_b4BytesPerRaster)) {
        delete[] data;
        return 0;
    }
    m_pbRasterData = data;
    m_fOwnsRasterData = 1;
    return 1;
}

int QRaster::Write(XAVO::SWrite*) { return 1; }

// Preset that subclasses run before trimming: it needs data to be present and marks pixels 0 to
// m_b4PixelsPerRaster - 1.
int QRaster::CalculateRasterOffsets() {
    if (!m_pbRasterData) return 0;
    m_b4XStartOffsetPixel = 0;
    m_b4XEndOffsetPixel = m_b4PixelsPerRaster - 1;
    return 1;
}

// ---- QContoneRaster -------------------------------------------------------------

QContoneRaster::QContoneRaster() {
    SetProperty("QObjectType", "QContoneRaster");
}

QContoneRaster::~QContoneRaster() = default;

// Trims with the pixel test chosen by pixel size, raster type and format; the stored end is one
// past the last inked pixel, and an all-white line stores start = end = m_b4PixelsPerRaster.
int QContoneRaster::CalculateOffsets(unsigned short bytesPerPixel, unsigned short firstTestedByte,
                                     unsigned char white) {
    const unsigned char* d = m_pbRasterData;
    const uint32_t n = m_b4PixelsPerRaster;
    const uint64_t bytes = m_b4BytesPerRaster;
    if (!d) return 0;
    const bool cmyk = GetType() == QTYPE_CMYKCONTONERASTER;
    uint32_t start = 0, end = 0;
    if (bytesPerPixel == 3 || bytesPerPixel == 4) {
        // CMYK tests four bytes per pixel and RGB three, whatever the stride.
        const uint32_t width = cmyk ? 4 : 3;
        const uint32_t valid = PackedValid(bytes, bytesPerPixel, firstTestedByte, width);
        if (cmyk) {
            Trim(Packed4{d + firstTestedByte, bytesPerPixel, white}, n, valid, start, end);
        } else {
            Trim(Packed3{d + firstTestedByte, bytesPerPixel, white}, n, valid, start, end);
        }
    } else if (bytesPerPixel == 1 && m_eDOZRasterFormatType == RF_RGBCONTONE_GRAY) {
        // Missing pixels of a short line count as white.
        const uint32_t valid = bytes < n ? static_cast<uint32_t>(bytes) : n;
        Trim(Single{d, white}, n, valid, start, end);
    } else if (bytesPerPixel == 1) {
        const uint32_t planes = cmyk ? 4 : 3;
        // Pixels are valid as far as the last plane, which starts at (planes - 1) * n, has bytes;
        // e.g. n = 100, three planes, 250 bytes: room = 50, so pixels 50 to 99 are white. With
        // bytes at or below that start, every pixel counts as white.
        const uint64_t before = static_cast<uint64_t>(planes - 1) * n;
        const uint64_t room = bytes > before ? bytes - before : 0;
        const uint32_t valid = room < n ? static_cast<uint32_t>(room) : n;
        Trim(Planar{d, n, planes, white}, n, valid, start, end);
    } else {
        return 1;  // no rule for this pixel size: the preset offsets stay
    }
    m_b4XStartOffsetPixel = start;
    m_b4XEndOffsetPixel = end;
    return 1;
}

// ---- QBinaryRaster --------------------------------------------------------------

QBinaryRaster::QBinaryRaster() {
    SetProperty("QObjectType", "QBinaryRaster");
}

QBinaryRaster::~QBinaryRaster() = default;

// Binary rasters are not trimmed: the span is 0 to m_b4PixelsPerRaster.
int QBinaryRaster::CalculateOffsets(unsigned short, unsigned short, unsigned char) {
    m_b4XStartOffsetPixel = 0;
    m_b4XEndOffsetPixel = m_b4PixelsPerRaster;
    return 1;
}

// ---- Concrete rasters -----------------------------------------------------------

QRGBContoneRaster::QRGBContoneRaster() {
    SetProperty("QObjectType", "QRGBContoneRaster");
    SetType(QTYPE_RGBCONTONERASTER);
}

QRGBContoneRaster::~QRGBContoneRaster() = default;

XAVO::QObject* QRGBContoneRaster::Duplicate() { return DuplicateProperties<QRGBContoneRaster>(this); }

// The base preset runs first and refuses a raster without data; an unknown format returns 0 and
// leaves that preset in place.
int QRGBContoneRaster::CalculateRasterOffsets() {
    if (!QRaster::CalculateRasterOffsets()) return 0;
    switch (m_eDOZRasterFormatType) {
        case RF_RGBCONTONE_RGBRGB:
        case RF_RGBCONTONE_BGRBGR:
            return CalculateOffsets(3, 0, 255);
        case RF_RGBCONTONE_XRGBXRGB:
            // Skips byte 0 of each four-byte pixel and tests bytes 1 to 3.
            return CalculateOffsets(4, 1, 255);
        case RF_RGBCONTONE_RGBMRGBM:
        case RF_RGBCONTONE_RGBXRGBX:
            return CalculateOffsets(4, 0, 255);
        case RF_RGBCONTONE_RRGGBBMM:
        case RF_RGBCONTONE_RRGGBBXX:
        case RF_RGBCONTONE_GRAY:
            // Planar and grey formats both pass 1; CalculateOffsets tells grey apart by the format
            // and reads the others as three planes.
            return CalculateOffsets(1, 0, 255);
        default:
            return 0;
    }
}

QCMYKContoneRaster::QCMYKContoneRaster() {
    SetProperty("QObjectType", "QCMYKContoneRaster");
    SetType(QTYPE_CMYKCONTONERASTER);
}

QCMYKContoneRaster::~QCMYKContoneRaster() = default;

XAVO::QObject* QCMYKContoneRaster::Duplicate() { return DuplicateProperties<QCMYKContoneRaster>(this); }

int QCMYKContoneRaster::CalculateRasterOffsets() {
    if (!QRaster::CalculateRasterOffsets()) return 0;
    switch (m_eDOZRasterFormatType) {
        case RF_CMYKCONTONE_CCCMMMYYYKKK:
            // Four planes, with white 0.
            return CalculateOffsets(1, 0, 0);
        case RF_CMYKCONTONE_CMYKCMYKCMYK:
            return CalculateOffsets(4, 0, 0);
        default:
            return 0;
    }
}

QCMYKBinaryRaster::QCMYKBinaryRaster() {
    SetProperty("QObjectType", "QCMYKBinaryRaster");
    SetType(QTYPE_CMYKBINARYRASTER);
}

QCMYKBinaryRaster::~QCMYKBinaryRaster() = default;

XAVO::QObject* QCMYKBinaryRaster::Duplicate() { return DuplicateProperties<QCMYKBinaryRaster>(this); }

int QCMYKBinaryRaster::CalculateRasterOffsets() {
    if (!QRaster::CalculateRasterOffsets()) return 0;
    return CalculateOffsets(0, 0, 0);
}
