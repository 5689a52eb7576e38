// ECombineDrops alone: big- and small-drop planes merged by descriptor.
#include <gtest/gtest.h>

#include "ECombineDrops.h"
#include "ElementHarness.h"
#include "TestElementsFixture.h"

namespace {

// What the downstream element saw of each raster line.
struct Seen {
    std::vector<unsigned char> data;
    uint32_t pixels = 0;
    uint32_t format = 0;
    uint32_t y = 0;
    std::string marker;
};

// Wraps a fresh ECombineDrops in a harness and records each line that comes out of it. The harness
// object is built before the constructor body runs, so the inspector can be installed before the
// first Push.
struct Combiner {
    ElementHarness h{new XAVO::ECombineDrops};
    std::vector<Seen> seen;
    Combiner() {
        // Only messages of type 7 are recorded, and they are cast as binary raster lines. Bytes
        // are copied while the inspector runs, so checks made after Push never read the buffer the
        // raster pointed at.
        h.Output().inspector = [this](XAVO::QObject* q) {
            if (q->GetType() != 7) return;
            auto* r = static_cast<QCMYKBinaryRaster*>(q);
            Seen s;
            s.data.assign(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
            s.pixels = r->m_b4PixelsPerRaster;
            s.format = r->m_eDOZRasterFormatType;
            s.y = r->m_b4YStart;
            char marker[32];
            // Reading "Marker" with an empty default gives "" for a line that arrives without the
            // property.
            r->GetProperty("Marker", marker, sizeof marker, "");
            s.marker = marker;
            seen.push_back(s);
        };
    }
    // With set false the page carries no "BinaryCMYKDescriptor" at all, which is a different case
    // from setting it to 0.
    void Page(int descriptor, bool set = true) {
        QStartPage page;
        if (set) page.SetProperty("BinaryCMYKDescriptor", descriptor);
        EXPECT_EQ(h.Push(&page), 1);
    }
};

// A line of `length` bytes; byte i is a pattern of i so planes differ.
struct Line {
    QCMYKBinaryRaster raster;
    std::vector<unsigned char> data;
    explicit Line(size_t length) : data(length) {
        // The multiplier 37 is odd, so within any 256 bytes the values differ. The term i / 600
        // adds one for each 600-byte plane, so byte k of one plane differs from byte k of the
        // next: byte 0 is 0, byte 600 is (22200 + 1) & 0xFF = 185.
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>((i * 37 + i / 600) & 0xFF);
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(length);
        raster.m_pbRasterData = data.data();
        // Distinctive field values and a property, so the tests can check that the merged line
        // carries them on.
        raster.m_b4PixelsPerRaster = 4800;
        raster.m_eDOZRasterFormatType = 17;
        raster.m_b4YStart = 42;
        raster.SetProperty("Marker", "kept");
    }
    // The body runs before data is destroyed, so by the time the vector frees its buffer the
    // raster no longer points into it.
    ~Line() { raster.m_pbRasterData = nullptr; }
    // The expected merged byte is the OR of the same column in two or more source planes.
    unsigned char Or(std::initializer_list<size_t> at) const {
        unsigned char value = 0;
        for (size_t i : at) value |= data[i];
        return value;
    }
};

}  // namespace

// Descriptor 11 with 3600 bytes is six planes of 600. The expected output is 1800 bytes: three
// planes, each the OR of one consecutive pair.
TEST(ECombineDrops, PairsOfPlanes) {
    Combiner c;
    c.Page(11);
    Line line(3600);
    EXPECT_EQ(c.h.Push(&line.raster), 1);
    ASSERT_EQ(c.seen.size(), 1u);
    const Seen& out = c.seen[0];
    ASSERT_EQ(out.data.size(), 1800u);
    for (size_t k = 0; k < 600; ++k) {
        ASSERT_EQ(out.data[k], line.Or({k, 600 + k})) << k;
        ASSERT_EQ(out.data[600 + k], line.Or({1200 + k, 1800 + k})) << k;
        ASSERT_EQ(out.data[1200 + k], line.Or({2400 + k, 3000 + k})) << k;
    }
    // The line's own fields and properties travel on.
    EXPECT_EQ(out.pixels, 4800u);
    EXPECT_EQ(out.format, 17u);
    EXPECT_EQ(out.y, 42u);
    EXPECT_EQ(out.marker, "kept");
    EXPECT_EQ(line.raster.m_b4BytesPerRaster, 3600u);  // the incoming line is unchanged
}

// For descriptor 12, 4200 bytes are seven planes of 600 and come out as four: three merged pairs
// plus black. For 33, twelve planes merge by fours into three, with no black. For 34, thirteen
// planes give four.
TEST(ECombineDrops, BlackPlaneAndQuadruples) {
    const struct {
        int descriptor;
        size_t width, inLength, outLength;
        bool quadruples, black;
    } rows[] = {
        {12, 600, 4200, 2400, false, true},
        {33, 600, 7200, 1800, true, false},
        {34, 600, 7800, 2400, true, true},
        {46, 1200, 8400, 4800, false, true},
        {78, 4800, 33600, 19200, false, true},
    };
    for (const auto& row : rows) {
        Combiner c;
        c.Page(row.descriptor);
        Line line(row.inLength);
        c.h.Push(&line.raster);
        ASSERT_EQ(c.seen.size(), 1u) << row.descriptor;
        const auto& out = c.seen[0].data;
        ASSERT_EQ(out.size(), row.outLength) << row.descriptor;
        const size_t w = row.width, per = row.quadruples ? 4 : 2;
        for (size_t colour = 0; colour < 3; ++colour)
            for (size_t k = 0; k < w; ++k) {
                unsigned char expected = 0;
                // For colour c, plane p of its group is at (c * per + p) * w. For example, colour
                // 1, per 2, p 0 and w 600 gives offset 1200.
                for (size_t p = 0; p < per; ++p) expected |= line.data[(colour * per + p) * w + k];
                ASSERT_EQ(out[colour * w + k], expected) << row.descriptor << " " << colour << " " << k;
            }
        if (row.black) {
            // Black is expected to be copied unchanged from the plane after all the colour planes,
            // at 3 * per * w.
            EXPECT_TRUE(std::equal(out.begin() + 3 * w, out.begin() + 4 * w, line.data.begin() + 3 * per * w))
                << row.descriptor;
        }
    }
}

TEST(ECombineDrops, ForwardedAndDroppedModes) {
    const struct {
        int descriptor;
        bool set;
        bool forwarded;
    } rows[] = {{2, true, true},   {30, true, true},  {85, true, true},  {45, true, false},
                {47, true, false}, {81, true, false}, {86, true, false}, {0, true, false},
                {1, true, false},  {-3, true, false}, {0, false, false}};
    // The 64-byte line is too short for any merge, so a forwarded row must come out byte for byte
    // as it went in.
    for (const auto& row : rows) {
        Combiner c;
        c.Page(row.descriptor, row.set);
        Line line(64);
        EXPECT_EQ(c.h.Push(&line.raster), 1);
        QEndPage end;
        c.h.Push(&end);
        EXPECT_EQ(c.seen.size(), row.forwarded ? 1u : 0u) << row.descriptor;
        if (row.forwarded) {
            EXPECT_EQ(c.seen[0].data, line.data);
        }
        EXPECT_EQ(c.h.Output().types.back(), 3) << row.descriptor;  // the page end passes
    }
}

TEST(ECombineDrops, ShortLinesAndEndOfStreamAreDropped) {
    Combiner c;
    c.Page(12);
    // A short line is reported on stderr and dropped, yet Push still returns 1.
    Line shortLine(3000);  // 7 planes of 600 need 4200
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.h.Push(&shortLine.raster), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: ECombineDrops"), std::string::npos);
    EXPECT_TRUE(c.seen.empty());

    // Only this end of document (type 2) is recorded, which confirms the short line was never
    // forwarded.
    QEndDoc end;
    end.SetEOF(1);
    EXPECT_EQ(c.h.Push(&end), 1);
    EXPECT_EQ(c.h.Output().types, (std::vector<unsigned short>{2}));
    // Downstream now answers 0, but the element still returns 1, and it also returns 1 for a null
    // message.
    c.h.Output().result = 0;
    QEndPage page;
    EXPECT_EQ(c.h.Push(&page), 1);  // the downstream result is not passed back
    EXPECT_EQ(c.h.Push(nullptr), 1);
}
