// The image file format and object: byte layout of the writer, round trips
// through every reader, header checks, record checks and options, hostile
// files, errors and the header accessors.
#include <string.h>

#include <functional>

#include <gtest/gtest.h>

#include "ImageFile.h"
#include "ImageFileTestUtil.h"

namespace {

typedef ImageFile::tagRasLineInfo LineInfo;

// A CMY header (3 planes of `colorWidth` bytes) set through the setters.
void BuildCMY(ImageFile& image, uint16_t version, uint16_t width, uint16_t height)
{
    // Only the first two bytes are passed, so the ID is written without a terminator.
    static const unsigned char id[2] = {'Z', 'W'};
    ASSERT_TRUE(image.SetFileID(id, 2));
    ASSERT_TRUE(image.SetVersionMod(version));
    ASSERT_TRUE(image.SetRipResolution(600));
    ASSERT_TRUE(image.SetNumberColorPlanes(3));
    ASSERT_TRUE(image.SetPrintWidthPixels(width));
    ASSERT_TRUE(image.SetPrintHeightPixels(height));
    ASSERT_TRUE(image.SetBitsPerPixel(1));
    ASSERT_TRUE(image.SetFileType(11));
    // The colour plane width is one bit per pixel packed into bytes: a width of 16 pixels gives 2
    // bytes per plane, and 64 pixels give 8.
    ASSERT_TRUE(image.SetColorPlaneByteWidth(static_cast<uint16_t>(width / 8)));
}

// Builds n bytes that step by 17 from the seed, wrapping at 256, so that lines are told apart by
// content. For example, Line(6, 1) gives 1, 18, 35, 52, 69, 86.
std::vector<unsigned char> Line(size_t n, unsigned char seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(seed + 17 * i);
    return v;
}

// Streams every record of a file; the records read and the final result.
struct Streamed {
    std::vector<ImageFile::tagRasLineHeader> headers;
    std::vector<std::vector<unsigned char>> data;
    // The loop below always overwrites this value. It ends up 0 when a record is refused and 1
    // when the end marker is reached.
    uint32_t result = 1;
};

// Calls GetNextRasterLine until it fails or reports END_OF_DATA as the length. Each header and its
// plane bytes are copied out before the next call, so the results do not depend on what the reader
// does with record between calls.
Streamed StreamAll(ImageFile& image)
{
    Streamed s;
    LineInfo record = {};
    // The guard stops a reader that never reports the end after 1000 records, so the test fails
    // instead of hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        s.result = image.GetNextRasterLine(&record);
        if (!s.result || record.b4Length == ImageFile::END_OF_DATA) break;
        s.headers.push_back(*record.pRasLineHeader);
        s.data.emplace_back(record.pbData, record.pbData + record.b4Length);
    }
    // Releases whatever the last call left in record. The headers and data kept in s are copies
    // and stay valid.
    ImageFile::FreeImageFileAllocatedRASLineInfo(&record, 1);
    return s;
}

}  // namespace

// Writes a version 2 file and checks each header field at its byte offset, the zero padding up to
// 1024, and the first record byte by byte.
TEST(ImageFileFormat, Version2WriterLaysOutEveryFieldLittleEndian)
{
    ScratchDir dir;
    ImageFile image;
    BuildCMY(image, 2, 16, 0x0200);
    image.SetDraftHorizontalAlignment(-2);
    image.SetSlot2SkewPattern(0x01020304);
    image.SetTopMargin(-100);
    image.SetCurrentPage(3);
    image.SetPageTotal(7);
    auto line = Line(6, 1);
    // The fields are YOffset, XStart and XEnd, in that order. XEnd 2 matches the 2-byte plane
    // width, so each record holds 3 planes of 2 bytes.
    ImageFile::tagRasLineHeader h = {0x0102, 0, 2};
    ASSERT_TRUE(image.AddRasterLine(&h, line.data(), 6));
    h.YOffset = 3;
    ASSERT_TRUE(image.AddRasterLine(&h, line.data(), 6));
    ASSERT_TRUE(image.SetImageFilePathname("out.img"));
    h.YOffset = 0;
    ASSERT_TRUE(image.SaveImage());

    auto b = ReadBytes("out.img");
    // The expected size is a 1024-byte header plus two records, each made of a 6-byte line header
    // and 3 × 2 = 6 plane bytes: 1024 + 24 = 1048.
    ASSERT_EQ(b.size(), 1024u + 2 * (6 + 6));
    EXPECT_EQ(b[0], 'Z');
    EXPECT_EQ(b[1], 'W');
    EXPECT_EQ(GetU16(b, 2), 2u);
    EXPECT_EQ(GetU16(b, 4), 600u);
    EXPECT_EQ(GetU16(b, 6), 3u);
    EXPECT_EQ(GetU16(b, 8), 16u);
    EXPECT_EQ(GetU16(b, 10), 0x200u);
    EXPECT_EQ(GetU16(b, 12), 1u);
    EXPECT_EQ(GetU16(b, 14), 11u);
    // Signed fields are stored in two's complement with the low byte first. -2 becomes FE FF FF
    // FF, -100 becomes 9C FF FF FF, and 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 16, b.begin() + 20)),
              (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 60, b.begin() + 64)),
              (std::vector<unsigned char>{4, 3, 2, 1}));
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 68, b.begin() + 72)),
              (std::vector<unsigned char>{0x9C, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(GetU16(b, 74), 2u);  // colour width
    EXPECT_EQ(GetU16(b, 76), 3u);
    EXPECT_EQ(GetU16(b, 78), 7u);
    // Every byte from offset 86 up to the 1024-byte header size must be zero, so fields that were
    // never set leave nothing behind.
    for (size_t i = 86; i < 1024; ++i) ASSERT_EQ(b[i], 0) << i;
    // First record: YOffset 0x0102 low byte first, XStart 0, XEnd 2, planes.
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 1024, b.begin() + 1030)),
              (std::vector<unsigned char>{0x02, 0x01, 0, 0, 2, 0}));
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + 1030, b.begin() + 1036)), line);
}

TEST(ImageFileFormat, EveryVersionRoundTripsThroughTheStreamingAndMemoryReaders)
{
    // Each version is written, read back by the streaming reader and read again by the memory
    // reader. The records are added out of order (YOffsets 0, 9, 4) and must come back in the
    // order they were added.
    for (uint16_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        ScratchDir dir;
        ImageFile writer;
        BuildCMY(writer, version, 64, 10);
        writer.SetLeftMargin(12);
        std::vector<std::vector<unsigned char>> lines;
        const uint16_t ys[] = {0, 9, 4};
        for (int i = 0; i < 3; ++i) {
            lines.push_back(Line(24, static_cast<unsigned char>(i * 40)));
            ImageFile::tagRasLineHeader h = {ys[i], static_cast<uint16_t>(i), 8};
            ASSERT_TRUE(writer.AddRasterLine(&h, lines.back().data(), 24));
        }
        writer.SetImageFilePathname("v.img");
        ASSERT_TRUE(writer.SaveImage());
        // Each record is 6 header bytes plus 3 planes of 8 bytes, which is 30 bytes. A version 0
        // header takes 64 bytes and later versions take 1024, so version 0 gives 64 + 90 = 154.
        EXPECT_EQ(ReadBytes("v.img").size(), (version == 0 ? 64u : 1024u) + 3 * 30);

        ImageFile stream;
        stream.SetImageFilePathname("v.img");
        ASSERT_TRUE(stream.PrepareForParsing());
        EXPECT_EQ(stream.GetColorPlaneByteWidth(), 8);
        // A version 0 file holds no left margin, so the 12 set on the writer is lost. Its page
        // number is reported as 1, while later versions give back the 0 that was written.
        EXPECT_EQ(stream.GetLeftMargin(), version == 0 ? 0 : 12);
        EXPECT_EQ(stream.GetCurrentPage(), version == 0 ? 1 : 0);
        Streamed s = StreamAll(stream);
        EXPECT_EQ(s.result, 1u);
        ASSERT_EQ(s.headers.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.headers[i].YOffset, ys[i]);
            EXPECT_EQ(s.headers[i].XStart, i);
            EXPECT_EQ(s.headers[i].XEnd, 8);
            EXPECT_EQ(s.data[i], lines[i]);
        }

        ImageFile memory;
        memory.SetImageFilePathname("v.img");
        ASSERT_TRUE(memory.ReadImageFromFileToMemory());
        Streamed m = StreamAll(memory);
        ASSERT_EQ(m.headers.size(), 3u);
        EXPECT_EQ(m.data[2], lines[2]);
    }
}

// Reads hand-made files of the older versions and checks which header values the reader fills in
// for fields those files do not hold.
TEST(ImageFileFormat, OlderVersionsAreCompletedInMemory)
{
    ScratchDir dir;
    RawHeader h;
    h.version = 0;
    h.width = 640;
    auto bytes = h.Bytes();
    // Width 640 gives 640 / 8 = 80 bytes per plane, so the record carries 3 × 80 = 240 plane bytes
    // after its 6-byte header.
    AppendRecord(bytes, 1, 0, 80, std::vector<unsigned char>(240, 0x11));  // 3 x 80 bytes
    WriteBytes("v0.img", bytes);
    ImageFile v0;
    v0.SetImageFilePathname("v0.img");
    ASSERT_TRUE(v0.PrepareForParsing());
    EXPECT_EQ(v0.GetColorPlaneByteWidth(), 80);
    EXPECT_EQ(v0.GetMonoPlaneByteWidth(), 80);
    EXPECT_EQ(v0.GetPhotoPlaneByteWidth(), 80);
    EXPECT_EQ(v0.GetCurrentPage(), 1);
    EXPECT_EQ(v0.GetPageTotal(), 1);
    Streamed s = StreamAll(v0);
    ASSERT_EQ(s.data.size(), 1u);
    // The 246-byte record comes back as its 240 plane bytes; the 6 header bytes are returned
    // separately.
    EXPECT_EQ(s.data[0].size(), 246u - 6);

    RawHeader h1;
    h1.version = 1;
    h1.width = 64;
    auto b1 = h1.Bytes();
    // Nonzero bytes are placed in the version 1 header from offset 80 on. The reader still reports
    // a photo width of 64 / 8 = 8 and no mono or photo planes.
    for (size_t i = 80; i < 1024; ++i) b1[i] = static_cast<unsigned char>(i);
    WriteBytes("v1.img", b1);
    ImageFile v1;
    v1.SetImageFilePathname("v1.img");
    ASSERT_TRUE(v1.PrepareForParsing());
    EXPECT_EQ(v1.GetPhotoPlaneByteWidth(), 8);
    EXPECT_EQ(v1.GetNumberMonoPlanes(), 0);
    EXPECT_EQ(v1.GetNumberPhotoPlanes(), 0);
}

// The plane width ratio scales XStart and XEnd of the file it was read from
// only: an object that reads a file of equal widths into memory after one of
// mixed widths gives that file's records as they stand.
TEST(ImageFileFormat, ThePlaneWidthRatioBelongsToTheFileJustRead)
{
    ScratchDir dir;
    RawHeader mixed;  // CMYK, colour planes of 2 bytes, black of 4: ratio 2
    mixed.width = 32;
    mixed.fileType = 12;
    mixed.monoPlanes = 1;
    mixed.monoWidth = 4;
    auto m = mixed.Bytes();
    // This record holds 3 colour planes of 2 bytes and one mono plane of 4 bytes, which is 10
    // plane bytes. XStart 1 and XEnd 2 are expected back as 2 and 4.
    AppendRecord(m, 0, 1, 2, Line(3 * 2 + 4, 7));
    WriteBytes("mixed.img", m);
    RawHeader plain;  // CMY, every plane 2 bytes
    plain.width = 32;
    auto p = plain.Bytes();
    AppendRecord(p, 1, 1, 2, Line(3 * 2, 9));
    WriteBytes("plain.img", p);

    ImageFile image;
    // Reading the mixed file, then the plain one, then the mixed one again on the same object
    // shows that the ratio does not carry over from one file to the next.
    for (const char* name : {"mixed.img", "plain.img", "mixed.img"}) {
        SCOPED_TRACE(name);
        const uint16_t ratio = strcmp(name, "mixed.img") == 0 ? 2 : 1;
        // ResetImage runs before each read so that every file is loaded into a cleared object.
        ASSERT_TRUE(image.ResetImage());
        ASSERT_TRUE(image.SetImageFilePathname(name));
        ASSERT_TRUE(image.ReadImageFromFileToMemory());  // the reader that scales
        Streamed s = StreamAll(image);
        EXPECT_EQ(s.result, 1u);
        ASSERT_EQ(s.headers.size(), 1u);
        EXPECT_EQ(s.headers[0].XStart, 1 * ratio);
        EXPECT_EQ(s.headers[0].XEnd, 2 * ratio);
    }
}

TEST(ImageFileFormat, BadHeadersAreRefusedWithTheirCode)
{
    // Each case changes one field of an otherwise valid default header, or cuts the file short,
    // and names the error code that PrepareForParsing must leave behind.
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> change;
        uint32_t error;
    } cases[] = {
        {"version 3", [](std::vector<unsigned char>& b) { PutU16(b, 2, 3); }, 19},
        {"rip 700", [](std::vector<unsigned char>& b) { PutU16(b, 4, 700); }, 7},
        {"plane total 2", [](std::vector<unsigned char>& b) { PutU16(b, 6, 2); }, 8},
        {"width 12", [](std::vector<unsigned char>& b) { PutU16(b, 8, 12); }, 10},
        {"bits 3", [](std::vector<unsigned char>& b) { PutU16(b, 12, 3); }, 9},
        {"file type 21", [](std::vector<unsigned char>& b) { PutU16(b, 14, 21); }, 4},
        {"file type 22", [](std::vector<unsigned char>& b) { PutU16(b, 14, 22); }, 4},
        {"header cut short", [](std::vector<unsigned char>& b) { b.resize(500); }, 6},
        {"empty file", [](std::vector<unsigned char>& b) { b.clear(); }, 6},
        {"common part cut", [](std::vector<unsigned char>& b) { b.resize(9); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        auto bytes = RawHeader().Bytes();
        c.change(bytes);
        WriteBytes("bad.img", bytes);
        ImageFile image;
        image.SetImageFilePathname("bad.img");
        // After a refusal, a getter fails with code 3 and LoadImage also fails, so the refused
        // header was not kept.
        EXPECT_EQ(image.PrepareForParsing(), 0u);
        EXPECT_EQ(image.GetLastError(), c.error);
        // Nothing is left open or allocated: the getters have no header.
        image.GetVersionMod();
        EXPECT_EQ(image.GetLastError(), 3u);
        EXPECT_EQ(image.LoadImage(), 0u);
    }
}

// With option word 0 set and the listener answering 1, a rip resolution of 700 no longer stops the
// parse. The error is still counted once and reported with code 7.
TEST(ImageFileFormat, AListenerMaySupplyARefusedFieldButTheErrorIsCounted)
{
    ScratchDir dir;
    auto bytes = RawHeader().Bytes();
    PutU16(bytes, 4, 700);
    WriteBytes("rip.img", bytes);
    RecordingListener listener;
    listener.answer = 1;
    ImageFile image;
    image.SetListener(&listener);
    ImageFile::tagImageFileOptions options;
    image.GetImageFileOptions(&options);
    options.ab4Word[0] = 1;
    image.SetImageFileOptions(&options);
    image.SetImageFilePathname("rip.img");
    EXPECT_EQ(image.PrepareForParsing(), 1u);
    EXPECT_EQ(image.GetErrorCount(), 1u);
    EXPECT_EQ(listener.errorCodes, (std::vector<uint32_t>{7}));
}

TEST(ImageFileRecords, StreamingChecksEachRecordAndStopsAtABadOne)
{
    // The first record in each file is valid and the second is bad, so both readers must keep
    // exactly one record and report the second record's code. In these cases the default header
    // has height 4 and width 16.
    struct Case {
        const char* what;
        uint16_t y, xs, xe;
        size_t planeBytes;
        uint32_t error;
    } cases[] = {
        {"YOffset equal to the height", 4, 0, 2, 6, 12},
        {"XStart beyond XEnd", 1, 2, 1, 6, 15},
        {"XEnd beyond the width", 1, 0, 17, 6, 16},
        {"record cut short", 1, 0, 2, 5, 6},
        {"header cut short", 1, 0, 2, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        auto bytes = RawHeader().Bytes();
        AppendRecord(bytes, 0, 0, 2, Line(6, 3));
        AppendRecord(bytes, c.y, c.xs, c.xe, Line(c.planeBytes, 5));
        // With no plane bytes the second record is only its 6-byte header. Removing 3 bytes cuts
        // that header in half.
        if (c.planeBytes == 0) bytes.resize(bytes.size() - 3);
        WriteBytes("r.img", bytes);
        ImageFile image;
        image.SetImageFilePathname("r.img");
        ASSERT_TRUE(image.PrepareForParsing());
        Streamed s = StreamAll(image);
        EXPECT_EQ(s.result, 0u);
        EXPECT_EQ(s.headers.size(), 1u);
        EXPECT_EQ(image.GetLastError(), c.error);

        ImageFile memory;
        memory.SetImageFilePathname("r.img");
        EXPECT_EQ(memory.ReadImageFromFileToMemory(), 0u);
        EXPECT_EQ(memory.GetLastError(), c.error);
    }
}

// The third record (YOffset 4 on a page of height 4) is refused by default. Setting word 5 lets
// reading go on, and word 6 then decides whether that record is dropped or kept.
TEST(ImageFileRecords, ContinueAndDropWordsDecideWhatABadRecordDoes)
{
    ScratchDir dir;
    auto bytes = RawHeader().Bytes();
    AppendRecord(bytes, 0, 0, 2, Line(6, 3));
    AppendRecord(bytes, 4, 0, 2, Line(6, 5));  // YOffset == height
    AppendRecord(bytes, 2, 0, 2, Line(6, 7));
    WriteBytes("d.img", bytes);

    RecordingListener listener;
    ImageFile image;
    image.SetListener(&listener);
    image.SetImageFilePathname("d.img");
    EXPECT_EQ(image.ReadImageFromFileToMemory(), 0u);
    ASSERT_FALSE(listener.errorTexts.empty());
    // Records are numbered from 1 in listener texts, so the bad third record is reported as
    // "Raster 2", counting after the first.
    EXPECT_EQ(listener.errorTexts.back(), "Raster 2 header reports vertical offset of 4 page height is 4");

    ImageFile::tagImageFileOptions options;
    for (bool drop : {true, false}) {
        SCOPED_TRACE(drop);
        RecordingListener l;
        ImageFile tolerant;
        tolerant.SetListener(&l);
        tolerant.GetImageFileOptions(&options);
        options.ab4Word[5] = 1;
        options.ab4Word[6] = drop ? 1 : 0;
        tolerant.SetImageFileOptions(&options);
        tolerant.SetImageFilePathname("d.img");
        EXPECT_EQ(tolerant.ReadImageFromFileToMemory(), 1u);
        Streamed s = StreamAll(tolerant);
        // With dropping on, the reader keeps the records on either side of the bad one. With
        // dropping off, it keeps all three.
        ASSERT_EQ(s.headers.size(), drop ? 2u : 3u);
        if (drop) {
            EXPECT_EQ(l.errorCodes.back(), 21u);
            EXPECT_EQ(l.errorTexts.back(), "Raster 2 was dropped.");
        } else {
            // The writer allows a YOffset equal to the height while the reader refuses it, so a
            // tolerant reader keeps the value as written.
            EXPECT_EQ(s.headers[1].YOffset, 4);  // stored: the writer's rule is <=
        }
    }
}

// A header with no records reads as one end-of-data result. A second call with a null record then
// fails with code 17.
TEST(ImageFileRecords, AFileWithoutRecordsIsAnEmptyPage)
{
    ScratchDir dir;
    WriteBytes("e.img", RawHeader().Bytes());
    ImageFile image;
    image.SetImageFilePathname("e.img");
    ASSERT_TRUE(image.PrepareForParsing());
    LineInfo record = {};
    EXPECT_EQ(image.GetNextRasterLine(&record), 1u);
    EXPECT_EQ(record.b4Length, ImageFile::END_OF_DATA);
    EXPECT_EQ(record.pRasLineHeader, nullptr);  // the header this call made is freed
    ImageFile::FreeImageFileAllocatedRASLineInfo(&record, 1);
    EXPECT_EQ(image.GetNextRasterLine(nullptr), 0u);
    EXPECT_EQ(image.GetLastError(), 17u);
}

// The header declares 12 colour and 6 photo planes of 0xFFFF bytes each. One record would need 18
// × 65535 bytes, but the file holds only 100 after the record header, so reading fails instead of
// allocating that much.
TEST(ImageFileRecords, HostileWidthsAndSizesGiveErrorsNotHugeWork)
{
    ScratchDir dir;
    // Every width at its maximum: records are bounded by the header, a record
    // that the file does not hold is an error, and the bitmap is refused.
    RawHeader h;
    h.fileType = 24;
    h.colorPlanes = 12;
    h.photoPlanes = 6;
    h.colorWidth = 0xFFFF;
    h.photoWidth = 0xFFFF;
    h.width = 0xFFF8;
    h.height = 0xFFFF;
    auto bytes = h.Bytes();
    AppendRecord(bytes, 0, 0, 1, Line(100, 1));
    WriteBytes("huge.img", bytes);
    ImageFile image;
    image.SetImageFilePathname("huge.img");
    EXPECT_EQ(image.LoadImage(), 0u);
    // LoadImage refuses with code 1 and leaves no bitmap. The memory reader instead fails with the
    // short-read code 6 on the record.
    EXPECT_EQ(image.GetLastError(), 1u);
    EXPECT_EQ(image.GetDIBBits(), nullptr);
    ImageFile memory;
    memory.SetImageFilePathname("huge.img");
    EXPECT_EQ(memory.ReadImageFromFileToMemory(), 0u);
    EXPECT_EQ(memory.GetLastError(), 6u);

    // Zero widths: records of six bytes each, read to the end.
    RawHeader z;
    z.colorWidth = 0;
    auto zb = z.Bytes();
    for (int i = 0; i < 3; ++i) AppendRecord(zb, 1, 0, 0, {});
    WriteBytes("zero.img", zb);
    ImageFile zero;
    zero.SetImageFilePathname("zero.img");
    ASSERT_TRUE(zero.PrepareForParsing());
    Streamed s = StreamAll(zero);
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.headers.size(), 3u);
}

// Each case gives widths and plane counts to a header with width 64 and height 8. It writes 1000
// records of the size the header declares, then checks whether the memory reader refuses with code
// 20 or returns a first line of the expected widened length.
TEST(ImageFileRecords, WidthsOfAbsentPlanesDoNotBlowUpTheLineList)
{
    ScratchDir dir;
    // Widening a record at most doubles it. Widths given to planes the
    // records do not hold would turn each six-byte record into a line of up
    // to a megabyte in memory: the memory reader refuses such a header
    // (error 20) before it reads a record. Layouts that really widen still
    // read.
    struct Case {
        const char* name;
        uint16_t fileType, colorPlanes, monoPlanes, photoPlanes;
        uint16_t colorWidth, monoWidth, photoWidth;
        // lineLength is the length of the first line after widening. Colour width 2 with mono
        // width 4 widens all 4 planes to 4 bytes, giving 16. Colour width 3 with mono width 2
        // widens them to 3, giving 12.
        uint32_t result, lineLength;
    } cases[] = {
        {"no record bytes, wide photo width", 10, 0, 1, 0, 0, 0, 0xFFFF, 0, 0},
        {"one-byte photo plane, wide colour width", 15, 0, 0, 1, 0xFFFF, 0, 1, 0, 0},
        {"wide mono width, no mono plane", 11, 3, 0, 0, 1, 0x8000, 0, 0, 0},
        {"colour widened 2:1 by mono", 12, 3, 1, 0, 2, 4, 0, 1, 16},
        {"mono widened 3:2 by colour", 12, 3, 1, 0, 3, 2, 0, 1, 12},
        {"mono width given without mono planes, 2:1", 11, 3, 0, 0, 2, 4, 0, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHeader h;
        h.width = 64;
        h.height = 8;
        h.fileType = c.fileType;
        h.colorPlanes = c.colorPlanes;
        h.monoPlanes = c.monoPlanes;
        h.photoPlanes = c.photoPlanes;
        h.colorWidth = c.colorWidth;
        h.monoWidth = c.monoWidth;
        h.photoWidth = c.photoWidth;
        auto bytes = h.Bytes();
        // n is the number of plane bytes one record holds, for example 3 × 2 + 1 × 4 = 10. Writing
        // 1000 records of that size means a refused header really skipped work.
        const size_t n = static_cast<size_t>(c.colorPlanes) * c.colorWidth +
                         static_cast<size_t>(c.monoPlanes) * c.monoWidth +
                         static_cast<size_t>(c.photoPlanes) * c.photoWidth;
        for (int i = 0; i < 1000; ++i) AppendRecord(bytes, 1, 0, 0, Line(n, 0));
        WriteBytes("absent.img", bytes);
        ImageFile image;
        image.SetImageFilePathname("absent.img");
        EXPECT_EQ(image.ReadImageFromFileToMemory(), c.result);
        ImageFile::tagRasLineInfo record{};
        if (c.result) {
            ASSERT_EQ(image.GetNextRasterLine(&record), 1u);
            EXPECT_EQ(record.b4Length, c.lineLength);
        } else {
            EXPECT_EQ(image.GetLastError(), 20u);
            // Nothing was read into memory.
            ASSERT_EQ(image.GetNextRasterLine(&record), 1u);
            EXPECT_EQ(record.b4Length, ImageFile::END_OF_DATA);
        }
        ImageFile::FreeImageFileAllocatedRASLineInfo(&record, 1);
    }
}

TEST(ImageFileObject, ListenerHearsProgressOfStreamingAndSaving)
{
    ScratchDir dir;
    auto bytes = RawHeader().Bytes();
    for (uint16_t y = 0; y < 3; ++y) AppendRecord(bytes, y, 0, 2, Line(6, 1));
    WriteBytes("p.img", bytes);
    RecordingListener listener;
    ImageFile image;
    image.SetListener(&listener);
    image.SetImageFilePathname("p.img");
    ASSERT_TRUE(image.PrepareForParsing());
    StreamAll(image);
    // The streaming reader reports one range call and then one Load call per record, counted from
    // 1.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"LoadRange 0 4", "Load 1", "Load 2", "Load 3"}));

    RecordingListener saving;
    ImageFile writer;
    writer.SetListener(&saving);
    BuildCMY(writer, 2, 16, 4);
    auto line = Line(6, 1);
    ImageFile::tagRasLineHeader h = {0, 0, 2};
    writer.AddRasterLine(&h, line.data(), 6);
    writer.AddRasterLine(&h, line.data(), 6);
    writer.SetImageFilePathname("s.img");
    ASSERT_TRUE(writer.SaveImage());
    // Saving reports its start, a range, one Save call per line and a completion with result 1, in
    // that order.
    EXPECT_EQ(saving.calls, (std::vector<std::string>{"SaveStarted", "SaveRange 0 3", "Save 1", "Save 2",
                                                      "SaveCompleted 1"}));
}

// Save checks the state before writing anything. It fails with code 3 when there are no lines and
// code 4 for a file type whose plane counts do not fit, leaving no bytes on disk. It also fails
// for version 5 and, with code 5, for an empty path.
TEST(ImageFileObject, SaveRefusesHeadersTheReaderCouldNotUse)
{
    ScratchDir dir;
    ImageFile image;
    BuildCMY(image, 2, 16, 4);
    image.SetImageFilePathname("n.img");
    EXPECT_EQ(image.SaveImage(), 0u);  // no lines
    EXPECT_EQ(image.GetLastError(), 3u);
    auto line = Line(6, 1);
    ImageFile::tagRasLineHeader h = {0, 0, 2};
    ASSERT_TRUE(image.AddRasterLine(&h, line.data(), 6));
    image.SetFileType(12);  // CMYK needs one mono plane
    EXPECT_EQ(image.SaveImage(), 0u);
    EXPECT_EQ(image.GetLastError(), 4u);
    EXPECT_TRUE(ReadBytes("n.img").empty());
    image.SetFileType(11);
    image.SetVersionMod(5);
    EXPECT_EQ(image.SaveImage(), 0u);
    image.SetVersionMod(2);
    image.SetImageFilePathname("");
    EXPECT_EQ(image.SaveImage(), 0u);
    EXPECT_EQ(image.GetLastError(), 5u);

    // The line checks of the writer.
    ImageFile::tagRasLineHeader wide = {0, 0, 17}, reversed = {0, 2, 1}, low = {5, 0, 2};
    EXPECT_EQ(image.AddRasterLine(&wide, line.data(), 6), 0u);
    EXPECT_EQ(image.GetLastError(), 16u);
    EXPECT_EQ(image.AddRasterLine(&reversed, line.data(), 6), 0u);
    EXPECT_EQ(image.GetLastError(), 15u);
    EXPECT_EQ(image.AddRasterLine(&low, line.data(), 6), 0u);
    EXPECT_EQ(image.GetLastError(), 12u);
    EXPECT_EQ(image.AddRasterLine(&h, nullptr, 6), 0u);
    EXPECT_EQ(image.GetLastError(), 17u);
}

// SetLastError counts every error whether or not a listener is set. It passes the code and text to
// the listener only while one is set, and formats the extra arguments into the text.
TEST(ImageFileObject, ErrorsAreCountedTranslatedAndAnnounced)
{
    ImageFile image;
    image.SetLastError(4);
    EXPECT_EQ(image.GetErrorCount(), 1u);  // counted without a listener
    RecordingListener listener;
    image.SetListener(&listener);
    image.SetLastError(19);
    image.SetLastError(25, "Raster %u was dropped.", 9u);
    EXPECT_EQ(image.GetLastError(), 25u);
    EXPECT_EQ(listener.errorCodes, (std::vector<uint32_t>{19, 21}));
    EXPECT_EQ(listener.errorTexts,
              (std::vector<std::string>{"An unknown file version has been encountered", "Raster 9 was dropped."}));
    image.SetListener(nullptr);
    image.SetLastError(2);
    EXPECT_EQ(listener.errorCodes.size(), 2u);

    uint32_t size = 0;
    // Given a null buffer, TranslateLastError stores the needed size, including the terminator, in
    // size and returns 1. A buffer one byte short, or a code without text such as 18 or 21,
    // returns 0.
    ASSERT_EQ(image.TranslateLastError(nullptr, size, 3), 1u);
    const std::string text = "An operation was attempted out of proper sequence";
    EXPECT_EQ(size, text.size() + 1);
    std::vector<char> exact(size, 'x');
    EXPECT_EQ(image.TranslateLastError(exact.data(), size, 3), 1u);
    EXPECT_EQ(std::string(exact.data()), text);
    uint32_t small = size - 1;
    EXPECT_EQ(image.TranslateLastError(exact.data(), small, 3), 0u);
    EXPECT_EQ(image.TranslateLastError(exact.data(), size, 18), 0u);
    EXPECT_EQ(image.TranslateLastError(exact.data(), size, 21), 0u);
}

TEST(ImageFileHeaderAccessors, SettersCheckTheirValuesAfterAllocatingTheHeader)
{
    // Each setter creates the header on first use and then checks its value. A refused value sets
    // the error and leaves the new header zeroed rather than absent.
    struct Case {
        const char* what;
        std::function<uint32_t(ImageFile&)> set;
        uint32_t error;  // 0: accepted
    } cases[] = {
        {"rip 700", [](ImageFile& i) { return i.SetRipResolution(700); }, 7},
        {"rip 4800", [](ImageFile& i) { return i.SetRipResolution(4800); }, 0},
        {"colour planes 0", [](ImageFile& i) { return i.SetNumberColorPlanes(0); }, 0},
        {"colour planes 1", [](ImageFile& i) { return i.SetNumberColorPlanes(1); }, 0},
        {"colour planes 2", [](ImageFile& i) { return i.SetNumberColorPlanes(2); }, 8},
        {"mono planes 3", [](ImageFile& i) { return i.SetNumberMonoPlanes(3); }, 8},
        {"photo planes 1", [](ImageFile& i) { return i.SetNumberPhotoPlanes(1); }, 8},
        {"bits 3", [](ImageFile& i) { return i.SetBitsPerPixel(3); }, 9},
        {"file type 21", [](ImageFile& i) { return i.SetFileType(21); }, 4},
        {"file type 22", [](ImageFile& i) { return i.SetFileType(22); }, 4},
        {"file type 9", [](ImageFile& i) { return i.SetFileType(9); }, 4},
        {"file type 26", [](ImageFile& i) { return i.SetFileType(26); }, 4},
        {"file type 25", [](ImageFile& i) { return i.SetFileType(25); }, 0},
        {"version 9", [](ImageFile& i) { return i.SetVersionMod(9); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFile image;
        // A setter returns 1 when it accepts a value and 0 when it refuses one. An accepted value
        // leaves the last error at 0.
        EXPECT_EQ(c.set(image), c.error ? 0u : 1u);
        EXPECT_EQ(image.GetLastError(), c.error);
        // The header exists either way; a refused value left it all zero.
        EXPECT_EQ(image.GetPageTotal(), 0);
        EXPECT_EQ(image.GetLastError(), c.error);
        if (c.error) {
            EXPECT_EQ(image.GetRipResolution(), 0);
        }
    }

    ImageFile fresh;
    EXPECT_EQ(fresh.GetPageTotal(), 0);
    // On an object with no header, a getter fails with code 3 and that failure counts as an error.
    EXPECT_EQ(fresh.GetLastError(), 3u);
    EXPECT_EQ(fresh.GetErrorCount(), 1u);
    ASSERT_TRUE(fresh.SetFileType(12));
    EXPECT_EQ(fresh.GetFileType(), 12);
    EXPECT_EQ(fresh.GetRipResolution(), 0);
    char description[8];
    // "CMYK" needs 5 bytes with its terminator, so a size of 4 is refused and 5 is enough.
    EXPECT_EQ(fresh.GetFileTypeDescription(description, 4), 0u);
    ASSERT_EQ(fresh.GetFileTypeDescription(description, 5), 1u);
    EXPECT_STREQ(description, "CMYK");
}

TEST(ImageFileHeaderAccessors, FileIDReservedAndTheLoadedState)
{
    ScratchDir dir;
    ImageFile image;
    const unsigned char ab[] = {'A', 'B', 'C'};
    // SetFileID accepts lengths 0 to 5 before anything is loaded. GetFileID, GetReserved and
    // GetDataStartPoint still fail without touching their output, because no file is loaded.
    ASSERT_TRUE(image.SetFileID(ab, 2));
    const unsigned char x[] = {'X'};
    ASSERT_TRUE(image.SetFileID(x, 1));
    ASSERT_TRUE(image.SetFileID(ab, 5));
    ASSERT_TRUE(image.SetFileID(ab, 0));
    char id[3] = {'?', '?', '?'};
    EXPECT_EQ(image.GetFileID(id), 0u);  // not loaded
    EXPECT_EQ(image.GetLastError(), 3u);
    EXPECT_EQ(id[0], '?');
    EXPECT_EQ(image.SetReserved(nullptr, 2000), 1u);
    char reserved[4] = {'r', 'r', 'r', 'r'};
    EXPECT_EQ(image.GetReserved(reserved), 0u);
    EXPECT_EQ(reserved[0], 'r');
    MIRVTOOLS::tagPOINT point = {-1, -1};
    EXPECT_EQ(image.GetDataStartPoint(point), 0u);
    EXPECT_EQ(point.x, -1);

    // A loaded image: header frozen, FileID readable, start point known.
    auto bytes = RawHeader().Bytes();
    bytes[0] = 'A';
    bytes[1] = 'X';
    AppendRecord(bytes, 2, 1, 2, Line(6, 1));
    WriteBytes("l.img", bytes);
    ImageFile loaded;
    loaded.SetImageFilePathname("l.img");
    // Once loaded, the header is frozen: setters fail with code 3 and the read values stay. The
    // data start point comes from the first record, with XStart as x and YOffset as y.
    ASSERT_TRUE(loaded.LoadImage());
    ASSERT_EQ(loaded.GetFileID(id), 1u);
    EXPECT_STREQ(id, "AX");
    EXPECT_EQ(loaded.SetRipResolution(300), 0u);
    EXPECT_EQ(loaded.GetLastError(), 3u);
    EXPECT_EQ(loaded.GetRipResolution(), 600);
    ASSERT_EQ(loaded.GetDataStartPoint(point), 1u);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, 2);
    ImageFile::tagRasHeader copy;
    ASSERT_EQ(loaded.GetImageFileHeader(&copy), 1u);
    EXPECT_EQ(copy.PrintWidthPixels, 16);
    // OpenImageFile on a loaded image is out of sequence and fails with code 3.
    EXPECT_EQ(loaded.OpenImageFile(), 0u);  // loaded: out of sequence
    EXPECT_EQ(loaded.GetLastError(), 3u);

    ImageFile parsing;
    parsing.SetImageFilePathname("l.img");
    ASSERT_TRUE(parsing.PrepareForParsing());
    // A header prepared for streaming cannot be copied out with GetImageFileHeader. ReloadImage on
    // an object that never loaded anything still returns 1.
    EXPECT_EQ(parsing.GetImageFileHeader(&copy), 0u);
    ImageFile never;
    EXPECT_EQ(never.ReloadImage(), 1u);
}

// SetImageFileHeader takes the whole structure, and SaveImage writes it as given, including
// PageTotal. The rest of the header, from offset 80 up to 1024, stays zero.
TEST(ImageFileHeaderAccessors, SetImageFileHeaderIsWhatSaveWrites)
{
    ScratchDir dir;
    ImageFile::tagRasHeader header;
    memset(&header, 0, sizeof header);
    header.FileID[0] = 'Q';
    header.VersionMod = 1;
    header.RipResolution = 300;
    header.NumberColorPlanes = 3;
    header.PrintWidthPixels = 8;
    header.PrintHeightPixels = 2;
    header.FileType = 11;
    header.ColorPlaneByteWidth = 1;
    header.PageTotal = 9;
    ImageFile image;
    ASSERT_TRUE(image.SetImageFileHeader(&header));
    unsigned char data[3] = {1, 2, 3};
    ImageFile::tagRasLineHeader h = {1, 0, 1};
    ASSERT_TRUE(image.AddRasterLine(&h, data, 3));
    image.SetImageFilePathname("h.img");
    ASSERT_TRUE(image.SaveImage());
    auto b = ReadBytes("h.img");
    // The file is 1024 header bytes plus one record: 6 header bytes and 3 planes of 1 byte.
    ASSERT_EQ(b.size(), 1024u + 9);
    EXPECT_EQ(b[0], 'Q');
    EXPECT_EQ(GetU16(b, 4), 300u);
    EXPECT_EQ(GetU16(b, 78), 9u);
    for (size_t i = 80; i < 1024; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(ImageFileRecords, CutAndCorruptedFilesNeverReadOutOfBounds)
{
    ScratchDir dir;
    RawHeader h;
    h.fileType = 12;
    h.monoPlanes = 1;
    h.monoWidth = 2;
    auto good = h.Bytes();
    // A record is its 6-byte header plus 3 colour planes and 1 mono plane of 2 bytes each, which
    // is 14 bytes.
    const size_t headerSize = good.size(), recordSize = 6 + 4 * 2;
    for (uint16_t y = 0; y < 3; ++y) AppendRecord(good, y, 0, 2, Line(8, static_cast<unsigned char>(y)));

    // What each reader made of a file: its results and the records streamed.
    struct Outcome {
        uint32_t load = 0, memory = 0, prepared = 0;
        Streamed stream;
        uint32_t lastError = 0;
    };
    // Runs the same bytes through LoadImage plus a pixel lookup, the memory reader and the
    // streaming reader. It keeps the streaming reader's last error.
    auto exercise = [](const std::vector<unsigned char>& bytes) {
        Outcome o;
        WriteBytes("c.img", bytes);
        ImageFile load;
        load.SetImageFilePathname("c.img");
        o.load = load.LoadImage();
        char text[32];
        load.GetDIBPointColor(3, 1, text, sizeof text);
        ImageFile memory;
        memory.SetImageFilePathname("c.img");
        o.memory = memory.ReadImageFromFileToMemory();
        ImageFile stream;
        stream.SetImageFilePathname("c.img");
        o.prepared = stream.PrepareForParsing();
        if (o.prepared) o.stream = StreamAll(stream);
        o.lastError = stream.GetLastError();
        return o;
    };
    // A file cut anywhere: no header, or the whole records before the cut
    // and a read error for the record it cuts.
    for (size_t length = 0; length <= good.size(); length += 7) {
        SCOPED_TRACE(length);
        const Outcome o = exercise(std::vector<unsigned char>(good.begin(), good.begin() + length));
        if (length < headerSize) {
            EXPECT_EQ(o.load, 0u);
            EXPECT_EQ(o.memory, 0u);
            EXPECT_EQ(o.prepared, 0u);
            continue;
        }
        const size_t whole = (length - headerSize) / recordSize;
        const bool cut = (length - headerSize) % recordSize != 0;
        ASSERT_EQ(o.prepared, 1u);
        EXPECT_EQ(o.stream.headers.size(), whole);
        EXPECT_EQ(o.stream.result, cut ? 0u : 1u);
        EXPECT_EQ(o.memory, cut ? 0u : 1u);
        EXPECT_EQ(o.load, cut ? 0u : 1u);
        if (cut) {
            EXPECT_EQ(o.lastError, static_cast<uint32_t>(ImageFile::IMGERR_FILE_IO));
        }
        for (size_t r = 0; r < o.stream.data.size(); ++r) EXPECT_EQ(o.stream.data[r], Line(8, static_cast<unsigned char>(r)));
    }

    // Bytes changed anywhere but the page size (which only scales the bitmap).
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes the 300 rounds repeat identically from run
    // to run.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto inPlaneData = [&](size_t at) {
        return at >= headerSize && (at - headerSize) % recordSize >= 6;
    };
    ImageFile::tagImageFileOptions tolerant;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto bytes = good;
        bool onlyPlaneData = true;
        for (int k = 0; k < 3; ++k) {
            size_t at = next() % bytes.size();
            // Bytes 8 to 11 hold the width and height, which only scale the bitmap, so they are
            // left unchanged.
            if (at >= 8 && at < 12) continue;
            const unsigned char value = static_cast<unsigned char>(next());
            // A write that leaves the byte unchanged does not count. Any real change outside the
            // plane bytes of a record makes the round one where a reader may refuse.
            if (value != bytes[at]) onlyPlaneData = onlyPlaneData && inPlaneData(at);
            bytes[at] = value;
        }
        const Outcome o = exercise(bytes);
        // A reader that gives up says why; records never exceed what the
        // file's bytes can hold, nor their planes what the header gives.
        if (o.prepared && !o.stream.result) {
            EXPECT_NE(o.lastError, 0u);
        }
        // Every record takes at least 6 bytes, which bounds how many records the bytes after the
        // header can yield.
        EXPECT_LE(o.stream.headers.size(), (bytes.size() - headerSize) / 6);
        // The largest layout is 18 planes of 65535 bytes, so no record's data can be larger than
        // that.
        for (const auto& data : o.stream.data) EXPECT_LE(data.size(), 18u * 65535u);
        if (onlyPlaneData) {
            // Dots changed inside the records: every reader reads the file whole.
            EXPECT_EQ(o.load, 1u);
            EXPECT_EQ(o.memory, 1u);
            EXPECT_EQ(o.stream.result, 1u);
            EXPECT_EQ(o.stream.headers.size(), 3u);
        }
        // The same with every record let through.
        WriteBytes("t.img", bytes);
        ImageFile image;
        image.GetImageFileOptions(&tolerant);
        // Setting words 5, 7, 9 and 11 and clearing 6, 8 and 10 keeps the reader going past bad
        // records without dropping them. A file changed only in plane bytes must still load whole.
        for (int w : {5, 7, 9, 11}) tolerant.ab4Word[w] = 1;
        for (int w : {6, 8, 10}) tolerant.ab4Word[w] = 0;
        image.SetImageFileOptions(&tolerant);
        image.SetImageFilePathname("t.img");
        const uint32_t loaded = image.LoadImage();
        if (onlyPlaneData) {
            EXPECT_EQ(loaded, 1u);
        }
    }
}

TEST(ImageFileObject, AListenerMayRewriteTheHeaderWhenAskedTo)
{
    // The listener overwrites the rip resolution in the header it is given and returns its answer,
    // which decides whether the rewritten header is used.
    struct Rewriter : RecordingListener {
        uint32_t OnRequestImageHeaderInformation(void* header, uint32_t* size) override
        {
            static_cast<ImageFile::tagRasHeader*>(header)->RipResolution = 300;
            *size = 1;
            return answer;
        }
    };
    ScratchDir dir;
    auto bytes = RawHeader().Bytes();
    AppendRecord(bytes, 1, 0, 2, Line(6, 1));
    WriteBytes("h.img", bytes);
    for (uint32_t accept : {0u, 1u}) {
        SCOPED_TRACE(accept);
        Rewriter listener;
        listener.answer = accept;
        ImageFile image;
        image.SetListener(&listener);
        ImageFile::tagImageFileOptions options;
        image.GetImageFileOptions(&options);
        // Option word 12 makes PrepareForParsing offer the header to the listener. The record that
        // follows must read the same either way.
        options.ab4Word[12] = 1;
        image.SetImageFileOptions(&options);
        image.SetImageFilePathname("h.img");
        ASSERT_TRUE(image.PrepareForParsing());
        EXPECT_EQ(image.GetRipResolution(), accept ? 300 : 600);
        Streamed s = StreamAll(image);
        ASSERT_EQ(s.headers.size(), 1u);
        EXPECT_EQ(s.headers[0].YOffset, 1);
    }
}
