// EImageSharpen.cpp - the image sharpening element (see EImageSharpen.h).
#include "EImageSharpen.h"

#include <string.h>

#include <new>

#include "ImagingLimits.h"

namespace {

// Address of channel c (0 red, 1 green, 2 blue) of pixel x in a line of the
// given layout; planes are `plane` bytes long.
template <int Layout>
inline unsigned char* Channel(unsigned char* line, uint32_t x, int c, uint32_t plane) {
    // Layout is a template constant, so each instantiation keeps one case; the first four are
    // interleaved pixels and the default is planar, with the plane size as stride. For example,
    // layout 2, pixel 3, green is 4*3 + 1 + 1 = byte 14.
    switch (Layout) {
    case 0: return line + 3 * x + c;           // RGBRGB
    case 1: return line + 3 * x + 2 - c;       // BGRBGR
    case 2: return line + 4 * x + 1 + c;       // XRGBXRGB
    case 3: return line + 4 * x + c;           // RGBMRGBM, RGBXRGBX
    default: return line + c * plane + x;      // RRGGBBMM, RRGGBBXX
    }
}

// Clamps a recomputed channel to 0..255, and a channel already at 0 or 255 keeps that value: old 0
// with 300 gives 0, and old 255 with 240 gives 255. A negative value is checked before the old
// value, so old 255 with -5 gives 0.
inline unsigned char StoreChannel(unsigned char old, int value) {
    if (value < 0) return 0;
    if (old == 0) return 0;
    if (value > 255) return 255;
    if (old == 255) return 255;
    return static_cast<unsigned char>(value);
}

}  // namespace

// Slots and luma rows start null so ReleasePage can delete[] them before any page has allocated.
// FilterA stays the filter until StartPage reads a raster format.
EImageSharpen::EImageSharpen()
    : m_fEnabled(false),
      m_b4Width(0),
      m_b4BytesPerLine(0),
      m_b4Run(0),
      m_b4LastLine(0),
      m_pdDetail(nullptr),
      m_pFilter(&EImageSharpen::FilterA),
      m_pOutput(nullptr) {
    SetProperty("EObjectType", "EImageSharpen");
    SetProperty("EObjectName", "EImageSharpen");
    memset(m_aSlots, 0, sizeof m_aSlots);
    for (double*& row : m_apdLuma) row = nullptr;
    memset(m_adKernel, 0, sizeof m_adKernel);
}

EImageSharpen::~EImageSharpen() { ReleasePage(); }

// Pads are added only when none exist, so a second call reuses them; a failed nothrow allocation
// leaves pad 0 missing and the result 0.
int EImageSharpen::Initialize() {
    if (GetSourcePadCount() == 0) AddSourcePad(new (std::nothrow) XAVO::SOURCEPAD(this));
    if (GetSinkPadCount() == 0) AddSinkPad(new (std::nothrow) XAVO::SINKPAD(this, 0));
    return (GetSourcePad(0) && GetSinkPad(0)) ? 1 : 0;
}

int EImageSharpen::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    return pad ? pad->Push(message) : 0;
}

// StartPage always runs because it decides m_fEnabled; lines and the end page take the filtering
// path only while it is set. A null message is answered with 1 and not forwarded.
int EImageSharpen::DataArrived(XAVO::QObject* message, unsigned short) {
    if (!message) return 1;
    switch (message->GetType()) {
    case QTYPE_STARTPAGE: return StartPage(message);
    case QTYPE_RGBCONTONERASTER: return m_fEnabled ? TakeLine(message) : Forward(message);
    case QTYPE_ENDPAGE: return m_fEnabled ? EndPage(message) : Forward(message);
    default: return Forward(message);
    }
}

// Every pointer is nulled after deletion, so the calls from StartPage, EndPage, a failed start and
// the destructor can follow one another. Clearing m_fEnabled sends later lines straight through.
void EImageSharpen::ReleasePage() {
    for (Slot& slot : m_aSlots) {
        delete[] slot.data;
        slot.data = nullptr;
    }
    for (double*& row : m_apdLuma) {
        delete[] row;
        row = nullptr;
    }
    delete[] m_pdDetail;
    m_pdDetail = nullptr;
    delete m_pOutput;
    m_pOutput = nullptr;
    m_fEnabled = false;
}

int EImageSharpen::StartPage(XAVO::QObject* message) {
    ReleasePage();
    int pageLevel = 0;
    message->GetProperty("ImageSharpeningLevel", &pageLevel, 0, "Standard");
    // The page level only switches sharpening on, and the strength stays 5. If the element's own
    // Sharpness property is found, it sets the strength and enables sharpening even when the page
    // level is 0 or outside 1..11.
    bool enabled = pageLevel >= 1 && pageLevel <= 11;
    unsigned int level = 5;
    unsigned int sharpness = 5;
    if (GetProperty("Sharpness", &sharpness, 5u, "EImageSharpen")) {
        enabled = true;
        level = sharpness;
    }
    if (!enabled) return Forward(message);

    unsigned int width = 0;
    int format = 0;
    message->GetProperty("PrintableWidth", &width, 0u, "Standard");
    message->GetProperty("DOZRasterFormat", &format, 0, "Standard");
    // The format picks the layout instantiation; for an unlisted format m_fEnabled stays false, so
    // the page's lines are forwarded untouched.
    switch (format) {
    case RF_RGBCONTONE_RGBRGB: m_pFilter = &EImageSharpen::FilterA; break;
    case RF_RGBCONTONE_BGRBGR: m_pFilter = &EImageSharpen::FilterB; break;
    case RF_RGBCONTONE_XRGBXRGB: m_pFilter = &EImageSharpen::FilterC; break;
    case RF_RGBCONTONE_RGBMRGBM:
    case RF_RGBCONTONE_RGBXRGBX: m_pFilter = &EImageSharpen::FilterD; break;
    case RF_RGBCONTONE_RRGGBBMM:
    case RF_RGBCONTONE_RRGGBBXX: m_pFilter = &EImageSharpen::FilterE; break;
    default: return Forward(message);  // no filter: the page passes unchanged
    }
    m_b4Width = width;
    const bool packed3 = format == RF_RGBCONTONE_RGBRGB || format == RF_RGBCONTONE_BGRBGR;
    // Packed RGB and BGR use 3 bytes a pixel; the others use 4, which for the planar formats means
    // four planes of width bytes. Width 1000 gives 3000 or 4000.
    m_b4BytesPerLine = (packed3 ? 3 : 4) * width;
    m_b4Run = 0;

    // The 16 border cells each hold -level/100 and the four direct neighbours level/25, so these
    // cancel (-16L/100 + 16L/100). With the centre at 1 the kernel sums to 1, and on a flat area
    // the detail term is 0. Level 5 gives -0.05 and 0.2.
    const double outer = -static_cast<double>(level) / 100.0;
    const double direct = static_cast<double>(level) / 25.0;
    for (int r = 0; r < 5; ++r)
        for (int t = 0; t < 5; ++t) m_adKernel[r][t] = (r == 0 || r == 4 || t == 0 || t == 4) ? outer : 0.0;
    m_adKernel[1][2] = m_adKernel[3][2] = m_adKernel[2][1] = m_adKernel[2][3] = direct;
    m_adKernel[2][2] = 1.0;

    bool ok = width <= IMAGING_MAX_WIDTH;
    for (double*& row : m_apdLuma) {
        if (!ok) break;
        // Luminance is kept for every second pixel, so width/2 + 1 values cover each k with 2k <
        // width: width 1001 needs k up to 500.
        row = new (std::nothrow) double[width / 2 + 1]();
        ok = ok && row;
    }
    if (ok) {
        m_pdDetail = new (std::nothrow) double[width / 2 + 1]();
        ok = m_pdDetail != nullptr;
    }
    for (Slot& slot : m_aSlots) {
        if (!ok) break;
        // At least one byte, so a zero width still yields a non-null slot and is not taken for a
        // failed allocation.
        slot.data = new (std::nothrow) unsigned char[m_b4BytesPerLine ? m_b4BytesPerLine : 1];
        ok = ok && slot.data;
    }
    if (ok && m_pFramework) {
        // The reused output message must be a QRGBContoneRaster; any other object is deleted. A
        // missing framework leaves m_pOutput null, so the page fails below.
        XAVO::QObject* created = m_pFramework->CreateQObject("QRGBContoneRaster");
        m_pOutput = dynamic_cast<QRGBContoneRaster*>(created);
        if (!m_pOutput) delete created;
    }
    // On failure nothing stays allocated and the start page is not forwarded.
    if (!ok || !m_pOutput) {
        ReleasePage();
        return 0;
    }
    m_fEnabled = true;
    return Forward(message);
}

// Fills the one output message from the slot and pushes it. The message points at the slot's own
// bytes, so the slot must not be refilled before the push returns.
int EImageSharpen::PushSlot(uint32_t runIndex) {
    const Slot& slot = m_aSlots[runIndex % RING];
    m_pOutput->m_eDOZRasterFormatType = slot.format;
    m_pOutput->m_b4XStart = slot.xStart;
    m_pOutput->m_b4YStart = slot.yStart;
    m_pOutput->m_b4XStartOffsetPixel = slot.xStartOffset;
    m_pOutput->m_b4XEndOffsetPixel = slot.xEndOffset;
    m_pOutput->m_b4PixelsPerRaster = slot.pixels;
    m_pOutput->m_b4BytesPerRaster = slot.bytes;
    m_pOutput->m_pbRasterData = slot.data;
    return Forward(m_pOutput);
}

int EImageSharpen::TakeLine(XAVO::QObject* message) {
    QRaster* line = dynamic_cast<QRaster*>(message);
    if (!line) return Forward(message);

    // Hold a copy of the line; a short line is padded with white and the
    // inked span is kept within the page width.
    Slot& slot = m_aSlots[m_b4Run % RING];
    // Copy no more than a page line. A line without data becomes all white, and its reported
    // length falls back to the full page line.
    uint32_t bytes = line->m_b4BytesPerRaster < m_b4BytesPerLine ? line->m_b4BytesPerRaster : m_b4BytesPerLine;
    if (!line->m_pbRasterData) bytes = 0;
    if (bytes) memcpy(slot.data, line->m_pbRasterData, bytes);
    if (bytes < m_b4BytesPerLine) memset(slot.data + bytes, 255, m_b4BytesPerLine - bytes);
    slot.format = line->m_eDOZRasterFormatType;
    slot.xStart = line->m_b4XStart;
    slot.yStart = line->m_b4YStart;
    // Clamp the end to the width and the start to the end, so the filter's spans never run past
    // the slot.
    slot.xEndOffset = line->m_b4XEndOffsetPixel < m_b4Width ? line->m_b4XEndOffsetPixel : m_b4Width;
    slot.xStartOffset = line->m_b4XStartOffsetPixel < slot.xEndOffset ? line->m_b4XStartOffsetPixel : slot.xEndOffset;
    slot.pixels = line->m_b4PixelsPerRaster;
    slot.bytes = bytes ? bytes : m_b4BytesPerLine;

    // The first four lines of a run are only held. Output lags four lines behind input, so the
    // luma window reaches four lines past the centre line.
    if (m_b4Run <= 3) {
        ++m_b4Run;
        m_b4LastLine = line->m_b4YStart;
        return 1;
    }
    if (line->m_b4YStart == m_b4LastLine + 1) {
        if (m_b4Run >= 8 && m_b4Run % 2 == 0) Filter();
        const int result = PushSlot(m_b4Run - 4);
        if (result) {
            ++m_b4LastLine;
            ++m_b4Run;
        }
        return result;
    }
    // A gap ends the run: send what is held, and the new line, as they are.
    int result = 1;
    // A line whose y does not follow the last one flushes the four held lines (run-4 .. run-1) and
    // the new one, all unfiltered. The next line then starts a new run at slot 0.
    for (uint32_t i = m_b4Run - 4; i <= m_b4Run; ++i) {
        result = PushSlot(i);
        if (!result) return 0;
    }
    m_b4Run = 0;
    return result;
}

int EImageSharpen::EndPage(XAVO::QObject* message) {
    unsigned int abort = 0;
    message->GetProperty("AbortFlag", &abort, 0u, "Standard");
    if (abort == 0) {
        // Held lines are those not yet pushed: all of them while the run is at most 3, otherwise
        // run-4 .. run-1. On abort they are dropped. A failed push returns 0 before the page state
        // is released, which leaves it for the next StartPage or the destructor.
        const uint32_t first = m_b4Run <= 3 ? 0 : m_b4Run - 4;
        for (uint32_t i = first; i < m_b4Run; ++i)
            if (!PushSlot(i)) return 0;
    }
    ReleasePage();
    return Forward(message);
}

template <int Layout>
void EImageSharpen::FilterLayout() {
    const uint32_t h = m_b4Run;
    // Only the planar layouts use this: four planes, each a quarter of the line.
    const uint32_t plane = m_b4BytesPerLine / 4;

    // Luminance of every second pixel of a line: white outside its span.
    auto luminance = [&](int row, uint32_t runIndex) {
        const Slot& slot = m_aSlots[runIndex % RING];
        double* out = m_apdLuma[row];
        for (uint32_t k = 0; 2 * k < m_b4Width; ++k) {
            const uint32_t x = 2 * k;
            // A sample counts only when both pixels of its pair lie in the span; the others are
            // white, 255.
            if (slot.xStartOffset <= x && x + 1 < slot.xEndOffset) {
                out[k] = 0.299 * *Channel<Layout>(slot.data, x, 0, plane) +
                         0.587 * *Channel<Layout>(slot.data, x, 1, plane) +
                         0.114 * *Channel<Layout>(slot.data, x, 2, plane);
            } else {
                out[k] = 255.0;
            }
        }
    };
    if (h == 8) {
        for (int k = 0; k < LUMA_ROWS; ++k) luminance(k, 2 * k);
    } else {
        luminance((h / 2) % LUMA_ROWS, h);
    }

    const Slot& centre = m_aSlots[(h - 4) % RING];
    // Round the start up to even so that sample j covers pixels 2j and 2j+1.
    const long s = (centre.xStartOffset + 1) & ~1u;
    const long e = centre.xEndOffset;
    const double* U[5];
    // U[0] is the oldest sampled line and U[2] is line h-4, the centre.
    for (int r = 0; r < 5; ++r) U[r] = m_apdLuma[(h / 2 - 4 + r) % LUMA_ROWS];
    unsigned char* lines[2] = {m_aSlots[(h - 4) % RING].data, m_aSlots[(h - 3) % RING].data};

    // The detail term of every 2 x 2 block of the span first, in a loop of its
    // own: with the kernel in locals and no byte store in between, the
    // compiler computes several blocks side by side, each with the same
    // operations in the same order.
    double kernel[5][5];
    memcpy(kernel, m_adKernel, sizeof kernel);
    double* const detail = m_pdDetail;
    // Two samples of margin keep j-2 .. j+2 inside the span: a span of 0..100 gives j from 2 to
    // 47, which is pixels 4 to 95.
    const long first = s / 2 + 2, end = e / 2 - 2;
    for (long j = first; j < end; ++j) {
        double d = 0.0;
        for (int r = 0; r < 5; ++r)
            for (int t = 0; t < 5; ++t) d += kernel[r][t] * U[r][j - 2 + t];
        // Subtracting the centre luminance leaves only the sharpening term, since the kernel's
        // centre weight is 1.
        detail[j] = d - U[2][j];
    }

    for (long j = first; j < end; ++j) {
        const double d = detail[j];
        for (unsigned char* line : lines) {
            for (uint32_t x = static_cast<uint32_t>(2 * j); x <= static_cast<uint32_t>(2 * j + 1); ++x) {
                unsigned char* pr = Channel<Layout>(line, x, 0, plane);
                unsigned char* pg = Channel<Layout>(line, x, 1, plane);
                unsigned char* pb = Channel<Layout>(line, x, 2, plane);
                const double R = *pr, G = *pg, B = *pb;
                // Each pixel of the 2x2 block, on lines h-4 and h-3, is converted to YCbCr with
                // JPEG coefficients, gets d added to Y, and is converted back; the casts truncate
                // toward zero. A grey 100,100,100 with d = 10 has Cr and Cb near 0 and comes back
                // near 110 on each channel.
                const double Cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
                const double Cb = -0.1687 * R - 0.3313 * G + 0.5 * B;
                const double Y = 0.299 * R + 0.587 * G + 0.114 * B + d;
                const int r2 = static_cast<int>(Y + 1.402 * Cr);
                const int g2 = static_cast<int>(Y - 0.34414 * Cb - 0.71414 * Cr);
                const int b2 = static_cast<int>(Y + 1.772 * Cb);
                *pr = StoreChannel(*pr, r2);
                *pg = StoreChannel(*pg, g2);
                *pb = StoreChannel(*pb, b2);
            }
        }
    }
}

// One wrapper per layout, matching the cases chosen in StartPage.
void EImageSharpen::FilterA() { FilterLayout<0>(); }
void EImageSharpen::FilterB() { FilterLayout<1>(); }
void EImageSharpen::FilterC() { FilterLayout<2>(); }
void EImageSharpen::FilterD() { FilterLayout<3>(); }
void EImageSharpen::FilterE() { FilterLayout<4>(); }
