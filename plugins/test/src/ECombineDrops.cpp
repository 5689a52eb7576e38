// ECombineDrops: merges the big- and small-drop planes of each colour.
#include "ECombineDrops.h"

#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

namespace {

// An inclusive range of descriptors.
struct DescriptorRange {
    int16_t first;
    int16_t last;
};

// Descriptors whose raster lines pass unchanged.
const DescriptorRange kForwarded[] = {{2, 10},  {13, 18}, {21, 30}, {35, 38}, {41, 43}, {48, 50}, {55, 58},
                                      {61, 61}, {64, 66}, {69, 72}, {75, 76}, {79, 80}, {82, 82}, {85, 85}};

// Descriptors whose lines are combined, with the plane width, the kind of
// combining and the output length (0: half the incoming length).
struct CombineRow {
    // Up to four descriptors per row; unused slots are zero, which RuleFor skips.
    int16_t descriptors[4];
    ECombineDrops::Rule rule;
};
// For example mode 12 has seven 600-byte planes in (three colour pairs and black) and four out,
// 2400 bytes; mode 33 has twelve in and three out, 1800 bytes.
const CombineRow kCombined[] = {
    {{11, 19, 31}, {ECombineDrops::CD_COMBINE, 600, ECombineDrops::CD_PAIRS, 0}},
    {{12, 20, 32}, {ECombineDrops::CD_COMBINE, 600, ECombineDrops::CD_PAIRS_BLACK, 2400}},
    {{33}, {ECombineDrops::CD_COMBINE, 600, ECombineDrops::CD_QUADRUPLES, 1800}},
    {{34}, {ECombineDrops::CD_COMBINE, 600, ECombineDrops::CD_QUADRUPLES_BLACK, 2400}},
    {{39, 44, 51, 52}, {ECombineDrops::CD_COMBINE, 1200, ECombineDrops::CD_PAIRS, 0}},
    {{40, 46, 53, 54}, {ECombineDrops::CD_COMBINE, 1200, ECombineDrops::CD_PAIRS_BLACK, 4800}},
    {{59, 62, 67, 73}, {ECombineDrops::CD_COMBINE, 2400, ECombineDrops::CD_PAIRS, 0}},
    {{60, 63, 68, 74}, {ECombineDrops::CD_COMBINE, 2400, ECombineDrops::CD_PAIRS_BLACK, 9600}},
    {{77, 83}, {ECombineDrops::CD_COMBINE, 4800, ECombineDrops::CD_PAIRS, 0}},
    {{78, 84}, {ECombineDrops::CD_COMBINE, 4800, ECombineDrops::CD_PAIRS_BLACK, 19200}},
};

}  // namespace

// Forwarded ranges are checked before the combining rows; a descriptor in neither gets the drop
// rule.
ECombineDrops::Rule ECombineDrops::RuleFor(int32_t descriptor) {
    for (const DescriptorRange& range : kForwarded)
        if (descriptor >= range.first && descriptor <= range.last) return Rule{CD_FORWARD, 0, CD_PAIRS, 0};
    for (const CombineRow& row : kCombined)
        for (int16_t d : row.descriptors)
            if (d != 0 && d == descriptor) return row.rule;
    // 0, 1, 45, 47, 81, anything above 85 (and below 0): dropped.
    return Rule{CD_DROP, 0, CD_PAIRS, 0};
}

// The descriptor starts at 0, whose rule is drop, so raster lines arriving before any start page
// are discarded.
ECombineDrops::ECombineDrops() : m_sb4Descriptor(0) { SetProperty("EObjectType", "ECombineDrops"); }

ECombineDrops::~ECombineDrops() {}

int ECombineDrops::Initialize() {
    // Failing to add the source pad fails initialisation; the result of adding the sink pad is not
    // checked.
    if (!TestElements::AddSourcePads(this, 1)) return 0;
    TestElements::AddSinkPads(this, 1);
    return 1;
}

void ECombineDrops::Forward(QObject* message) {
    SOURCEPAD* pad = GetSourcePad(0);
    if (pad) pad->Push(message);
}

int ECombineDrops::DataArrived(QObject* message, unsigned short) {
    if (!GetSourcePad(0) || !message) return 1;
    // EOF messages are neither handled nor pushed on.
    if (message->GetEOF()) return 1;
    switch (message->GetType()) {
        case QTYPE_STARTPAGE: {
            int descriptor = 0;
            message->GetProperty("BinaryCMYKDescriptor", &descriptor, 0);
            // The page's descriptor governs every raster line that follows until the next start
            // page.
            m_sb4Descriptor = descriptor;
            Forward(message);
            break;
        }
        case QTYPE_CMYKBINARYRASTER: {
            // For the drop rule neither branch runs, so the line is discarded.
            const Rule rule = RuleFor(m_sb4Descriptor);
            if (rule.eHandling == CD_FORWARD) Forward(message);
            if (rule.eHandling == CD_COMBINE) Combine(message, rule);
            break;
        }
        default:
            Forward(message);
            break;
    }
    return 1;
}

void ECombineDrops::Combine(QObject* message, const Rule& rule) {
    QCMYKBinaryRaster* in = dynamic_cast<QCMYKBinaryRaster*>(message);
    if (!in) return;
    const uint64_t w = rule.b4PlaneWidth;
    const bool quadruples = rule.eCombining == CD_QUADRUPLES || rule.eCombining == CD_QUADRUPLES_BLACK;
    const bool black = rule.eCombining == CD_PAIRS_BLACK || rule.eCombining == CD_QUADRUPLES_BLACK;
    const unsigned perColour = quadruples ? 4 : 2;
    const uint64_t planesIn = 3 * perColour + (black ? 1 : 0);
    const uint64_t planesOut = black ? 4 : 3;
    // A length of 0 in the rule means half the incoming raster, for example 3600 bytes in give
    // 1800 out.
    const uint64_t length = rule.b4OutputLength ? rule.b4OutputLength : in->m_b4BytesPerRaster / 2;
    // The input must hold all planes the rule reads, and the output length must hold all planes
    // written.
    if (!in->m_pbRasterData || in->m_b4BytesPerRaster < planesIn * w || length < planesOut * w) {
        ErrorMessage("ERROR: ECombineDrops: raster line %u of %u bytes does not hold the %llu planes of %llu bytes "
                     "of print mode %d; dropped.\n",
                     in->m_b4YStart, in->m_b4BytesPerRaster, static_cast<unsigned long long>(planesIn),
                     static_cast<unsigned long long>(w), m_sb4Descriptor);
        return;
    }
    unsigned char* buffer = new (std::nothrow) unsigned char[length];
    if (!buffer) {
        ErrorMessage("ERROR: ECombineDrops: out of memory for a raster line of %llu bytes; dropped.\n",
                     static_cast<unsigned long long>(length));
        return;
    }
    memset(buffer, 0, length);
    const unsigned char* p = in->m_pbRasterData;
    // Output plane c is the OR of the perColour consecutive input planes of colour c, so a dot of
    // either drop size marks the pixel.
    for (unsigned colour = 0; colour < 3; ++colour) {
        unsigned char* out = buffer + colour * w;
        for (unsigned plane = 0; plane < perColour; ++plane) {
            const unsigned char* source = p + (colour * perColour + plane) * w;
            for (uint64_t k = 0; k < w; ++k) out[k] |= source[k];
        }
    }
    // The black plane is the last input plane and is copied unchanged into output plane 3.
    if (black) memcpy(buffer + 3 * w, p + 3 * perColour * w, w);

    QCMYKBinaryRaster combined;
    // The incoming raster's properties are copied first, then the raster fields are set one by
    // one.
    combined.PROPERTIES::Copy(static_cast<const PROPERTIES*>(in));
    combined.m_eDOZRasterFormatType = in->m_eDOZRasterFormatType;
    combined.m_b4XStart = in->m_b4XStart;
    combined.m_b4YStart = in->m_b4YStart;
    combined.m_b4XStartOffsetPixel = in->m_b4XStartOffsetPixel;
    combined.m_b4XEndOffsetPixel = in->m_b4XEndOffsetPixel;
    combined.m_b4PixelsPerRaster = in->m_b4PixelsPerRaster;
    combined.m_b4BytesPerRaster = static_cast<uint32_t>(length);
    combined.m_pbRasterData = buffer;
    // After Push returns, the temporary raster is cleared and the buffer freed, so this line's
    // data does not outlive the call.
    Forward(&combined);
    // The buffer is the element's: the raster lends it and must not free it.
    combined.m_pbRasterData = nullptr;
    combined.m_b4BytesPerRaster = 0;
    delete[] buffer;
}

}  // namespace XAVO
