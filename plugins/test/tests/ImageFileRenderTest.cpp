// Rendering of image files into a bitmap, point queries, plane widening, dot
// counts, comparison and merging.
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ImageFile.h"
#include "ImageFileTestUtil.h"
#include "XAVO.h"

namespace {

// A header for an ink set: plane counts from the type, every width `bytes`.
RawHeader Header(uint16_t fileType, uint16_t width, uint16_t height)
{
    RawHeader h;
    uint16_t c = 0, m = 0, p = 0;
    // FileTypePlanes gives the colour, mono and photo plane counts for a file type.
    ImageFile::FileTypePlanes(fileType, &c, &m, &p);
    h.fileType = fileType;
    h.colorPlanes = c;
    h.monoPlanes = m;
    h.photoPlanes = p;
    h.width = width;
    h.height = height;
    // Width is in pixels at one bit each, so each plane row takes width / 8 bytes; 16 pixels give
    // 2. A plane kind with a count of 0 gets width 0.
    uint16_t bytes = static_cast<uint16_t>(width / 8);
    h.colorWidth = c ? bytes : 0;
    h.monoWidth = m ? bytes : 0;
    h.photoWidth = p ? bytes : 0;
    return h;
}

// Planes of one record: plane i gets bytes[i] at column `column`.
std::vector<unsigned char> Planes(size_t planes, size_t width, size_t column,
                                  std::vector<unsigned char> bytes)
{
    std::vector<unsigned char> v(planes * width, 0);
    // Only the first `planes` bytes are placed; plane i's row starts at i × width.
    for (size_t i = 0; i < bytes.size() && i < planes; ++i) v[i * width + column] = bytes[i];
    return v;
}

std::string Point(ImageFile& image, long x, long y)
{
    char text[32] = {0};
    if (!image.GetDIBPointColor(x, y, text, sizeof text)) return "<fail>";
    return text;
}

unsigned char DibByte(ImageFile& image, uint32_t stride, uint32_t height, uint32_t y, uint32_t at)
{
    // The bitmap stores rows bottom-up, so image row y is array row height − 1 − y. With height 2,
    // row 0 is the second stored row.
    return image.GetDIBBits()[(height - 1 - y) * stride + at];
}

ImageFile::_tag_ImageFileDotCountTotals Counts(ImageFile& image)
{
    ImageFile::_tag_ImageFileDotCountTotals t;
    image.GetDotCounts(&t);
    return t;
}

void Load(ImageFile& image, const std::vector<unsigned char>& file,
          std::function<void(ImageFile::tagImageFileOptions&)> options = nullptr)
{
    WriteBytes("render.img", file);
    // The options are read, changed and written back before the path is set and the image loaded,
    // so the change applies to this load.
    if (options) {
        ImageFile::tagImageFileOptions o;
        image.GetImageFileOptions(&o);
        options(o);
        image.SetImageFileOptions(&o);
    }
    image.SetImageFilePathname("render.img");
    // LoadImage returns 1 on success; on failure, the last error code is printed with the
    // assertion.
    ASSERT_EQ(image.LoadImage(), 1u) << "error " << image.GetLastError();
}

}  // namespace

// A type 12 image of 16 × 2 pixels takes 16 bytes, 8 per row, so each byte holds two 4-bit pixels.
// Pixel 0 (C and K) is index 9 in the high nibble and pixel 1 (M) is index 4 in the low nibble,
// which gives 0x94.
TEST(ImageFileRender, CMYKPixelPairsShareAByteAndPickTheirColours)
{
    ScratchDir dir;
    auto file = Header(12, 16, 2).Bytes();
    // Pixel 0: C and K; pixel 1: M.
    AppendRecord(file, 0, 0, 1, Planes(4, 2, 0, {0x80, 0x40, 0x00, 0x80}));
    ImageFile image;
    Load(image, file);
    EXPECT_EQ(image.GetDIBBitsAllocationSize(), 16u);
    EXPECT_EQ(DibByte(image, 8, 2, 0, 0), 0x94);
    EXPECT_EQ(Point(image, 0, 0), "C--K");
    EXPECT_EQ(Point(image, 1, 0), "-M--");
    EXPECT_EQ(Point(image, 2, 0), "----");
    // Each of the three dots is counted once, under counts 0, 4 and 16.
    auto t = Counts(image);
    EXPECT_EQ(t.ab4Count[0], 1u);
    EXPECT_EQ(t.ab4Count[4], 1u);
    EXPECT_EQ(t.ab4Count[16], 1u);

    // The palette follows the 40-byte header with 4 bytes per entry in blue, green, red, reserved
    // order, so entry 9 starts at 40 + 36.
    const unsigned char* info = image.GetBITMAPINFO();
    EXPECT_EQ(info[40 + 4 * 9 + 0], 0x80);  // printer colours: entry 9 is 808000
    EXPECT_EQ(info[40 + 4 * 9 + 0], PrinterColorTable_CMYK[9][0]);
    // Switching to the dot colour table rebuilds the palette with other entries, while the pixel
    // indices stay as they were.
    ASSERT_EQ(image.SetUseDotColorTable(1), 1u);
    info = image.GetBITMAPINFO();
    EXPECT_EQ((std::vector<unsigned char>(info + 40 + 36, info + 40 + 40)),
              (std::vector<unsigned char>{0x83, 0x83, 0x63, 0}));
    EXPECT_EQ((std::vector<unsigned char>(info + 40 + 16, info + 40 + 20)),
              (std::vector<unsigned char>{0xff, 0xbb, 0xff, 0}));
    EXPECT_EQ(DibByte(image, 8, 2, 0, 0), 0x94);  // reloaded, same pixels
}

TEST(ImageFileRender, BitmapInformationFollowsTheInkSet)
{
    ScratchDir dir;
    struct Case {
        uint16_t fileType;
        uint32_t bits, colours, size;
    } cases[] = {{10, 1, 2, 48}, {11, 4, 16, 104}, {13, 8, 64, 296}, {17, 8, 128, 552}, {25, 8, 64, 296}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType);
        ImageFile image;
        Load(image, Header(c.fileType, 24, 3).Bytes());
        const unsigned char* info = image.GetBITMAPINFO();
        auto u32 = [&](int at) { return info[at] | info[at + 1] << 8 | info[at + 2] << 16 | info[at + 3] << 24; };
        EXPECT_EQ(u32(0), 40u);
        EXPECT_EQ(u32(4), 24u);
        EXPECT_EQ(u32(8), 3u);
        EXPECT_EQ(info[12] | info[13] << 8, 1);
        EXPECT_EQ(static_cast<uint32_t>(info[14] | info[15] << 8), c.bits);
        // Offset 24 is the header's horizontal pixels-per-metre field, and offsets 32 and 36 are
        // the used and important colour counts.
        EXPECT_EQ(u32(24), 11811u);
        EXPECT_EQ(u32(32), c.colours);
        EXPECT_EQ(u32(36), c.colours);
        // Rows here carry no padding: 24 pixels at 1, 4 or 8 bits take 3, 12 or 24 bytes.
        uint32_t stride = c.bits == 1 ? 3 : c.bits == 4 ? 12 : 24;
        EXPECT_EQ(image.GetDIBBitsAllocationSize(), stride * 3);
        // The reserved byte of the last palette entry is 0.
        EXPECT_EQ(info[40 + 4 * (c.colours - 1) + 3], 0);
    }
}

TEST(ImageFileRender, CMYNeverSetsIndexBitZero)
{
    ScratchDir dir;
    auto file = Header(11, 16, 1).Bytes();
    // Three planes of 0xFF set every C, M and Y dot.
    AppendRecord(file, 0, 0, 2, std::vector<unsigned char>(6, 0xFF));
    ImageFile image;
    Load(image, file);
    // Every byte is still 0xEE, so index bit 0 is clear for each pixel.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(image.GetDIBBits()[i], 0xEE);
    EXPECT_EQ(Point(image, 3, 0), "CMY");
}

// Type 18 has twelve planes, and the first two (C and second C) merge into one index per pixel.
// Whether option 14 is on or off, pixel 0, which has both, counts once under index 0, and pixel 1
// counts under index 1. Each pixel is counted for the first plane in its group that has a dot.
TEST(ImageFileRender, MergedBitsCountOncePerGroupForTheFirstPlaneWithADot)
{
    ScratchDir dir;
    auto file = Header(18, 8, 1).Bytes();
    // C and second C at pixel 0; second C alone at pixel 1.
    AppendRecord(file, 0, 0, 1, Planes(12, 1, 0, {0x80, 0xC0}));
    for (bool slot0Shown : {true, false}) {
        SCOPED_TRACE(slot0Shown);
        ImageFile image;
        Load(image, file, [&](ImageFile::tagImageFileOptions& o) { o.ab4Word[14] = slot0Shown ? 1 : 0; });
        EXPECT_EQ(image.GetDIBBits()[0], 0x20);
        EXPECT_EQ(image.GetDIBBits()[1], 0x20);
        EXPECT_EQ(Point(image, 0, 0), "CC----------");
        auto t = Counts(image);
        EXPECT_EQ(t.ab4Count[0], 1u);
        EXPECT_EQ(t.ab4Count[1], 1u);
    }

    // Clearing options 14 to 31 hides every plane, so no pixel is drawn and no dot is counted.
    ImageFile hidden;
    Load(hidden, file, [](ImageFile::tagImageFileOptions& o) {
        for (int i = 14; i < 32; ++i) o.ab4Word[i] = 0;
    });
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(hidden.GetDIBBits()[i], 0);
    auto t = Counts(hidden);
    for (uint32_t c : t.ab4Count) EXPECT_EQ(c, 0u);
}

TEST(ImageFileRender, KLinesAreCopiedAndCountedFromTheFirstByte)
{
    ScratchDir dir;
    auto file = Header(10, 16, 3).Bytes();
    AppendRecord(file, 0, 0, 2, {0xFF, 0xFF});
    AppendRecord(file, 0, 1, 2, {0x0F, 0x01});
    ImageFile image;
    Load(image, file);
    // Line 0 is the last row of the array; the second record replaced byte 1.
    EXPECT_EQ(image.GetDIBBits()[4], 0xFF);
    EXPECT_EQ(image.GetDIBBits()[5], 0x01);
    EXPECT_EQ(image.GetDIBBits()[0], 0x00);
    // The K count adds each record's data as read: 8 + 8 from the first record and 4 + 1 from the
    // second, 21 in all, although only byte 1 of the bitmap was changed.
    EXPECT_EQ(Counts(image).ab4Count[16], 16u + 4u + 1u);
    EXPECT_EQ(Point(image, 0, 0), "K");
    EXPECT_EQ(Point(image, 8, 0), "-");
    EXPECT_EQ(Point(image, 15, 0), "K");
    EXPECT_EQ(Point(image, 0, 3), "<fail>");  // beyond the array
    EXPECT_EQ(Point(image, 0, 1), "-");

    // The per-ink-set forms: the K query reads as the generic one does, and
    // a form of another ink set stays inside the bitmap.
    char text[32] = {0};
    // Each per-ink-set query needs the buffer size of its form: the K form accepts 16, while the
    // CcMmYyccmmKK form refuses anything under 32, even for a pixel inside the array.
    ASSERT_EQ(image.GetKDIBPointColor(15, 0, text, 16), 1u);
    EXPECT_STREQ(text, "K");
    EXPECT_EQ(image.GetCcMmYyccmmKKDIBPointColor(15, 0, text, 16), 0u);  // needs 32
    EXPECT_EQ(image.GetCcMmYyccmmKKDIBPointColor(1, 0, text, 31), 0u);  // inside the array, still needs 32
    EXPECT_EQ(image.GetCcMmYyccmmKKDIBPointColor(1, 0, text, 32), 1u);
    EXPECT_EQ(image.GetCcMmYyccmmKKDIBPointColor(15, 0, text, 32), 0u);  // beyond the array
    std::vector<unsigned char> wide(18 * 2, 0xFF);
    ImageFile::tagRasLineHeader line = {2, 0, 2};
    EXPECT_EQ(image.TranslateCCccMMmmYYyyccmmKKImageData(&line, wide.data(), 36), 1u);
}

// Type 15 has six planes, so the point text has six characters, yet the call needs a 16-byte
// buffer. With 15 it returns 0 and leaves the buffer untouched, still 'x'. The dot in plane 4
// shows as m and is counted under index 14.
TEST(ImageFileRender, PointTextsNeedTheirBufferSize)
{
    ScratchDir dir;
    auto file = Header(15, 8, 1).Bytes();
    AppendRecord(file, 0, 0, 1, Planes(6, 1, 0, {0, 0, 0, 0, 0x80, 0}));
    ImageFile image;
    Load(image, file);
    char text[16];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(image.GetDIBPointColor(0, 0, text, 15), 0u);
    EXPECT_EQ(text[0], 'x');
    ASSERT_EQ(image.GetDIBPointColor(0, 0, text, 16), 1u);
    EXPECT_STREQ(text, "----m-");
    EXPECT_EQ(Counts(image).ab4Count[14], 1u);
}

TEST(ImageFileRender, PlaneWideningSpacesDots)
{
    // Widening works on byte arrays once a header gives the plane counts and widths; no file is
    // loaded.
    ImageFile image;
    ImageFile::tagRasHeader h;
    memset(&h, 0, sizeof h);
    h.NumberColorPlanes = 3;
    h.NumberMonoPlanes = 1;
    h.ColorPlaneByteWidth = 3;
    h.MonoPlaneByteWidth = 2;
    ASSERT_TRUE(image.SetImageFileHeader(&h));
    // Mono 3:2: pairs 11 00 10 01 become 111 000 100 001.
    unsigned char in[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC9, 0x00};
    unsigned char out[12];
    memset(out, 0x55, sizeof out);
    // Eleven input bytes become twelve. The first nine come out unchanged, and 0xC9 0x00 is
    // widened to 0xE2 0x10 0x00.
    ASSERT_EQ(image.InterpolateMonoPlane(in, 11, out, 12), 1u);
    EXPECT_EQ((std::vector<unsigned char>(out, out + 12)),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xE2, 0x10, 0x00}));

    // Colour 1:2: each dot lands on the first of two pixels.
    h.ColorPlaneByteWidth = 1;
    h.MonoPlaneByteWidth = 2;
    ASSERT_TRUE(image.SetImageFileHeader(&h));
    unsigned char cin[5] = {0xFF, 0x00, 0x90, 0x12, 0x34};
    unsigned char cout[8];
    // Five bytes become eight. 0xFF becomes 0xAA 0xAA, and 0x90 (dots at pixels 0 and 3) becomes
    // 0x82 0x00, with dots at pixels 0 and 6. The last two bytes, 0x12 0x34, pass through.
    ASSERT_EQ(image.InterpolateColorPlane(cin, 5, cout, 8), 1u);
    EXPECT_EQ((std::vector<unsigned char>(cout, cout + 8)),
              (std::vector<unsigned char>{0xAA, 0xAA, 0x00, 0x00, 0x82, 0x00, 0x12, 0x34}));

    // Checks before any work.
    RecordingListener listener;
    image.SetListener(&listener);
    // A null input is reported to the listener as error 17, and an input length of 8 is refused
    // with error 18.
    EXPECT_EQ(image.InterpolateColorPlane(nullptr, 5, cout, 8), 0u);
    EXPECT_EQ(listener.errorCodes.front(), 17u);
    EXPECT_EQ(image.InterpolateColorPlane(cin, 8, cout, 8), 0u);
    EXPECT_EQ(image.GetLastError(), 18u);
    // Widths 1 and 3 are not a ratio the call takes, so it reports 20 and then 18.
    h.MonoPlaneByteWidth = 3;
    ASSERT_TRUE(image.SetImageFileHeader(&h));
    listener.errorCodes.clear();
    EXPECT_EQ(image.InterpolateColorPlane(cin, 5, cout, 8), 0u);
    EXPECT_EQ(listener.errorCodes, (std::vector<uint32_t>{20, 18}));
}

TEST(ImageFileRender, MixedWidthsRenderOnlyAtKnownRatios)
{
    ScratchDir dir;
    // The colour planes are 300 bytes wide against the 600 bytes that 4800 pixels need, a 1:2
    // widening. A 600-byte mono plane is full width and loads. A 500-byte mono plane has no ratio
    // the loader takes, so loading fails with 20, then 18, and a final mono interpolation message.
    for (uint16_t monoWidth : {600, 500}) {
        SCOPED_TRACE(monoWidth);
        RawHeader h = Header(12, 4800, 2);
        h.colorWidth = 300;
        h.monoWidth = monoWidth;
        auto file = h.Bytes();
        std::vector<unsigned char> planes(3 * 300 + monoWidth, 0);
        planes[0] = 0x80;                 // C at colour pixel 0
        planes[3 * 300] = 0x80;           // K at pixel 0
        AppendRecord(file, 1, 0, 1, planes);
        WriteBytes("mixed.img", file);
        RecordingListener listener;
        ImageFile image;
        image.SetListener(&listener);
        image.SetImageFilePathname("mixed.img");
        if (monoWidth == 600) {
            ASSERT_EQ(image.LoadImage(), 1u);
            EXPECT_EQ(Point(image, 0, 1), "C--K");
        } else {
            EXPECT_EQ(image.LoadImage(), 0u);
            ASSERT_GE(listener.errorCodes.size(), 3u);
            EXPECT_EQ(listener.errorCodes[0], 20u);
            EXPECT_EQ(listener.errorCodes[1], 18u);
            EXPECT_EQ(listener.errorTexts.back(), "Unable to perform interpolation of mono plane data");
        }
    }
}

TEST(ImageFileDotCounts, CountVisibleDotsOfTheLastRendering)
{
    ScratchDir dir;
    ImageFile image;
    // Before any load, a null argument fails with error 17 and every count reads 0.
    EXPECT_EQ(image.GetDotCounts(nullptr), 0u);
    EXPECT_EQ(image.GetLastError(), 17u);
    for (uint32_t c : Counts(image).ab4Count) EXPECT_EQ(c, 0u);

    auto file = Header(12, 16, 4).Bytes();
    AppendRecord(file, 0, 0, 2, Planes(4, 2, 0, {0xFF}));   // 8 cyan dots
    AppendRecord(file, 3, 0, 2, Planes(4, 2, 1, {0xC0}));   // 2 more
    Load(image, file);
    auto t = Counts(image);
    EXPECT_EQ(t.ab4Count[0], 10u);
    for (int i = 1; i < 18; ++i) EXPECT_EQ(t.ab4Count[i], 0u) << i;

    ImageFile hidden;
    // With option 14 cleared, the same cyan dots are not counted.
    Load(hidden, file, [](ImageFile::tagImageFileOptions& o) { o.ab4Word[14] = 0; });
    EXPECT_EQ(Counts(hidden).ab4Count[0], 0u);
}

namespace {

// Writes a CMY file (width 16, 3 planes of 2 bytes) of the given lines.
void WriteCMY(const char* name, uint16_t version, uint16_t height,
              const std::vector<std::pair<uint16_t, std::vector<unsigned char>>>& lines,
              std::function<void(RawHeader&)> change = nullptr)
{
    RawHeader h;
    h.version = version;
    h.height = height;
    // The change runs after version and height are set, so it can override them as well.
    if (change) change(h);
    auto file = h.Bytes();
    for (const auto& line : lines) AppendRecord(file, line.first, 0, 2, line.second);
    WriteBytes(name, file);
}

// Both files are prepared for parsing on construction; the tests then call CompareImage or
// MergeImage on the pair.
struct Pair {
    ImageFile one, two;
    Pair(const char* a, const char* b)
    {
        one.SetImageFilePathname(a);
        two.SetImageFilePathname(b);
        EXPECT_TRUE(one.PrepareForParsing());
        EXPECT_TRUE(two.PrepareForParsing());
    }
};

std::string Report(XAVO::PROPERTIES& report, const char* key, const char* section)
{
    char text[256];
    // The text <absent> marks a key that is not in the report section.
    if (!report.GetProperty(key, text, sizeof text, "", section)) return "<absent>";
    return text;
}

}  // namespace

// Identical files compare as PASS. Both checksums are 12, the number of set bits in the data: 8 +
// 1 + 2 + 1.
TEST(ImageFileCompare, IdenticalFilesPassWithMatchingChecksums)
{
    ScratchDir dir;
    std::vector<std::pair<uint16_t, std::vector<unsigned char>>> lines = {
        {0, {0xFF, 0, 1, 0, 0, 3}}, {2, {0, 0, 0, 0x80, 0, 0}}};
    WriteCMY("a.img", 2, 4, lines);
    WriteCMY("b.img", 2, 4, lines);
    Pair p("a.img", "b.img");
    XAVO::PROPERTIES report;
    EXPECT_EQ(p.one.CompareImage(&p.two, &report), 1u);
    EXPECT_EQ(Report(report, "Result", "Comparison Info"), "PASS");
    EXPECT_EQ(Report(report, "Bit Checksum", "Comparison Info"), "Image 1 (12), Image 2 Checksum (12)");
    EXPECT_EQ(Report(report, "Image 2", "Comparison Info"), "b.img");
    EXPECT_EQ(p.one.GetDifferenceReport()->b2DifferenceCount, 1);
}

// A differing header field fails the comparison before any raster is read, so no checksum is
// reported.
TEST(ImageFileCompare, HeaderDifferencesSkipTheRasters)
{
    ScratchDir dir;
    std::vector<std::pair<uint16_t, std::vector<unsigned char>>> lines = {{0, {1, 2, 3, 4, 5, 6}}};
    WriteCMY("a.img", 2, 4, lines);
    WriteCMY("w.img", 2, 4, lines, [](RawHeader& h) { h.width = 24; });
    {
        Pair p("a.img", "w.img");
        XAVO::PROPERTIES report;
        EXPECT_EQ(p.one.CompareImage(&p.two, &report), 0u);
        EXPECT_EQ(Report(report, "PrintWidthPixels", "ImageHeader"), "Image One (16), Image Two (24)");
        EXPECT_EQ(Report(report, "Bit Checksum", "Comparison Info"), "<absent>");
        EXPECT_EQ(Report(report, "Result", "Comparison Info"), "FAIL");
    }
    // The page fields count in version 1 only.
    for (uint16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        WriteCMY("p1.img", version, 4, lines);
        WriteCMY("p2.img", version, 4, lines, [](RawHeader& h) { h.page = 2; });
        Pair p("p1.img", "p2.img");
        XAVO::PROPERTIES report;
        // Under version 2 the page field is ignored: the comparison passes and no CurrentPage
        // entry is written.
        EXPECT_EQ(p.one.CompareImage(&p.two, &report), version == 2 ? 1u : 0u);
        EXPECT_EQ(Report(report, "CurrentPage", "ImageHeader"),
                  version == 2 ? "<absent>" : "Image One (1), Image Two (2)");
    }
}

TEST(ImageFileCompare, TheFirstDifferingLineEndsTheComparison)
{
    ScratchDir dir;
    WriteCMY("a.img", 2, 4, {{0, {1, 2, 3, 4, 5, 6}}, {1, {1, 1, 1, 1, 1, 1}}});
    WriteCMY("b.img", 2, 4, {{0, {1, 9, 3, 4, 9, 6}}, {1, {0, 0, 0, 0, 0, 0}}});
    Pair p("a.img", "b.img");
    XAVO::PROPERTIES report;
    EXPECT_EQ(p.one.CompareImage(&p.two, &report), 0u);
    EXPECT_EQ(Report(report, "RasterDiff", "Raster"), "Raster Number 0, Byte Number 1");
    EXPECT_EQ(p.one.GetDifferenceReport()->b2DifferenceCount, 3);
    EXPECT_EQ(Report(report, "Result", "Comparison Info"), "FAIL");

    // When the two files hold a line at different rows, the report gives both offsets and the
    // raster number.
    WriteCMY("c.img", 2, 4, {{0, {1, 2, 3, 4, 5, 6}}});
    WriteCMY("d.img", 2, 4, {{1, {1, 2, 3, 4, 5, 6}}});
    Pair q("c.img", "d.img");
    XAVO::PROPERTIES second;
    EXPECT_EQ(q.one.CompareImage(&q.two, &second), 0u);
    EXPECT_EQ(Report(second, "YOffset", "Raster"), "Image 1 (0), Image2 (1), Raster Number (0)");
}

namespace {

// The lines run from `from` to `to` inclusive, each with 6 bytes of value v.
std::vector<std::pair<uint16_t, std::vector<unsigned char>>> Lines(uint16_t from, uint16_t to, unsigned char v)
{
    std::vector<std::pair<uint16_t, std::vector<unsigned char>>> lines;
    for (uint16_t y = from; y <= to; ++y) lines.push_back({y, std::vector<unsigned char>(6, v)});
    return lines;
}

// Each record's header and data are copied out before the next read. The heap copies of the
// headers belong to the caller to delete, and the record's own buffers are freed once after the
// loop.
std::vector<ImageFile::tagRasLineInfo> ReadMerged(const char* name, std::vector<std::vector<unsigned char>>* data)
{
    std::vector<ImageFile::tagRasLineInfo> out;
    ImageFile image;
    image.SetImageFilePathname(name);
    if (!image.PrepareForParsing()) return out;
    ImageFile::tagRasLineInfo record = {};
    // Reading stops at a failed read or when the length holds the END_OF_DATA marker.
    while (image.GetNextRasterLine(&record) && record.b4Length != ImageFile::END_OF_DATA) {
        ImageFile::tagRasLineInfo copy = record;
        copy.pRasLineHeader = new ImageFile::tagRasLineHeader(*record.pRasLineHeader);
        copy.pbData = nullptr;
        out.push_back(copy);
        data->emplace_back(record.pbData, record.pbData + record.b4Length);
    }
    ImageFile::FreeImageFileAllocatedRASLineInfo(&record, 1);
    return out;
}

}  // namespace

TEST(ImageFileMerge, SeparateLineRangesAreJoinedWithBlankLines)
{
    ScratchDir dir;
    WriteCMY("a.img", 2, 30, Lines(0, 9, 0x11));
    WriteCMY("b.img", 2, 30, Lines(20, 29, 0x22));
    Pair p("a.img", "b.img");
    p.one.MergeImage(&p.two, "m.img");
    std::vector<std::vector<unsigned char>> data;
    auto lines = ReadMerged("m.img", &data);
    ASSERT_EQ(lines.size(), 30u);
    for (uint16_t y = 0; y < 30; ++y) {
        EXPECT_EQ(lines[y].pRasLineHeader->YOffset, y);
        unsigned char expected = y < 10 ? 0x11 : y < 20 ? 0 : 0x22;
        EXPECT_EQ(data[y], std::vector<unsigned char>(6, expected)) << y;
        if (y >= 10 && y < 20) {
            EXPECT_EQ(lines[y].pRasLineHeader->XEnd, 0);
        }
        delete lines[y].pRasLineHeader;
    }
}

TEST(ImageFileMerge, MatchingLinesAreORedAndWidened)
{
    ScratchDir dir;
    RawHeader h;
    h.height = 4;
    auto a = h.Bytes();
    AppendRecord(a, 1, 1, 1, {0x01, 0, 0, 0, 0, 0x10});
    auto b = h.Bytes();
    AppendRecord(b, 1, 0, 2, {0x80, 0, 0, 0, 0, 0x01});
    WriteBytes("a.img", a);
    WriteBytes("b.img", b);
    Pair p("a.img", "b.img");
    p.one.MergeImage(&p.two, "m.img");
    std::vector<std::vector<unsigned char>> data;
    auto lines = ReadMerged("m.img", &data);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pRasLineHeader->XStart, 0);
    EXPECT_EQ(lines[0].pRasLineHeader->XEnd, 2);
    EXPECT_EQ(data[0], (std::vector<unsigned char>{0x81, 0, 0, 0, 0, 0x11}));
    delete lines[0].pRasLineHeader;
}

// Files whose rip values differ are not merged: a message goes to stdout and the output file stays
// empty.
TEST(ImageFileMerge, DifferentKindsAreNotMergedAndCMYKIs)
{
    ScratchDir dir;
    WriteCMY("a.img", 2, 4, Lines(0, 1, 1));
    WriteCMY("r.img", 2, 4, Lines(0, 1, 1), [](RawHeader& h) { h.rip = 300; });
    {
        Pair p("a.img", "r.img");
        testing::internal::CaptureStdout();
        p.one.MergeImage(&p.two, "m.img");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Rip Reolution is Not the same");
        EXPECT_TRUE(ReadBytes("m.img").empty());
    }
    // CMYK: the merged header keeps the mono plane, so the file is written
    // and reads back.
    RawHeader k;
    // A CMYK file needs its mono plane and width set here, so each line holds 3 colour bytes plus
    // 1 mono byte, 2 bytes each: 8 in all.
    k.fileType = 12;
    k.monoPlanes = 1;
    k.monoWidth = 2;
    auto f = k.Bytes();
    AppendRecord(f, 0, 0, 2, std::vector<unsigned char>(8, 0x40));
    WriteBytes("k1.img", f);
    WriteBytes("k2.img", f);
    Pair q("k1.img", "k2.img");
    // Merging the file with a copy of itself ORs equal bytes, so the one line reads back
    // unchanged.
    q.one.MergeImage(&q.two, "km.img");
    std::vector<std::vector<unsigned char>> data;
    auto lines = ReadMerged("km.img", &data);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(data[0], std::vector<unsigned char>(8, 0x40));
    delete lines[0].pRasLineHeader;
}
