// The emulator reading the print data: pages, rows or swaths, dots per ink,
// decode errors, and streams cut by the end of the input or a cancel.
#include "PageCanvas.h"
#include "PrintDataDecoder.h"
#include "PrinterEmulator.h"
#include "RasterCommands.h"

#include <gtest/gtest.h>

namespace {

using emu::Bytes;
using emu::PrintDataDecoder;
using emu::PrintDataReport;

using emutest::Put16;
using emutest::Put32;
void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

Bytes JobInformation(uint32_t planes, uint32_t width, uint32_t height)
{
    Bytes b{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
    b.resize(86, 0);
    b[12] = uint8_t(planes); b[13] = uint8_t(planes >> 8);
    b[14] = uint8_t(width); b[15] = uint8_t(width >> 8);
    b[16] = uint8_t(height); b[17] = uint8_t(height >> 8);
    return b;
}

Bytes StartPage(uint32_t width, uint32_t height) { return emutest::RasterStartPage(width, height); }

Bytes EndPage(uint8_t flag) { return {0x1B, 0x23, 0x01, 0x02, flag}; }
const Bytes kEndOfJob{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};

// Raster plane data: header, the rows' dot counts, payload.
Bytes Plane(uint32_t firstRow, uint16_t rows, uint16_t pixels, uint8_t compression, uint8_t plane,
            const std::vector<uint32_t>& counts, const Bytes& payload)
{
    Bytes b{0x1B, 0x23, 0x01, 0x05};
    Put32(b, uint32_t(24 + 4 * counts.size() + payload.size()));
    Put32(b, firstRow);
    Put16(b, 0);
    Put16(b, rows);
    Put16(b, pixels);
    Put16(b, 0);
    Put16(b, pixels);
    b.push_back(compression);
    b.push_back(plane);
    for (uint32_t c : counts)
        Put32(b, c);
    Append(b, payload);
    return b;
}

// Whole rows (raster data) and their dot counts.
Bytes RasterData(uint32_t firstRow, uint16_t rows, uint16_t pixels, uint8_t compression, const Bytes& payload)
{
    Bytes b{0x1B, 0x23, 0x01, 0x01};
    Put32(b, uint32_t(23 + payload.size()));
    Put32(b, firstRow);
    Put16(b, 0);
    Put16(b, rows);
    Put16(b, pixels);
    Put16(b, 0);
    Put16(b, pixels);
    b.push_back(compression);
    Append(b, payload);
    return b;
}

Bytes DotCounts(const std::vector<uint32_t>& counts)
{
    Bytes b{0x1B, 0x23, 0x01, 0x03};
    Put32(b, uint32_t(10 + 4 * counts.size()));
    Put16(b, uint16_t(counts.size()));
    for (uint32_t c : counts)
        Put32(b, c);
    return b;
}

// A two-page raster job, 16 pixels (2 bytes) per plane row:
//   page 1, four planes: cyan a delta-row band of 2 rows (FF 0F, then the
//   seed repeated), magenta raw (01 00 / 00 03), yellow and black no dots;
//   page 2, whole rows of one plane (black): a band of 1 row (F0 F0).
Bytes TwoPages()
{
    Bytes s;
    Append(s, JobInformation(4, 16, 2));
    Append(s, StartPage(16, 2));
    Append(s, Plane(0, 2, 16, 2, 0, {12, 12}, {0x00, 0x03, 0x01, 0xFF, 0x0F, 0x00, 0x00}));
    Append(s, Plane(0, 2, 16, 0, 1, {1, 2}, {0x01, 0x00, 0x00, 0x03}));
    Append(s, Plane(0, 2, 16, 0, 2, {}, {}));
    Append(s, Plane(0, 2, 16, 0, 3, {}, {}));
    Append(s, EndPage(2));
    Append(s, JobInformation(1, 16, 1));
    Append(s, StartPage(16, 1));
    Append(s, RasterData(0, 1, 16, 2, {0x00, 0x03, 0x01, 0xF0, 0xF0}));
    Append(s, DotCounts({8}));
    Append(s, EndPage(0));
    Append(s, kEndOfJob);
    return s;
}

void ExpectTwoPages(const PrintDataReport& r, const std::string& context)
{
    EXPECT_EQ(0u, r.errors) << context << ": " << r.firstError;
    ASSERT_EQ(2u, r.pages.size()) << context;
    EXPECT_EQ(2u, r.pagesEnded) << context;
    EXPECT_TRUE(r.endOfJob) << context;
    EXPECT_EQ(0u, r.cutBytes) << context;
    const emu::PageReport& one = r.pages[0];
    EXPECT_TRUE(one.raster);
    EXPECT_EQ(16u, one.width);
    EXPECT_EQ(2u, one.height);
    EXPECT_EQ(2u, one.rows) << context;
    EXPECT_EQ((std::map<int, uint64_t>{{0, 24}, {1, 3}, {2, 0}, {3, 0}}), one.dots) << context;
    EXPECT_EQ("end-page", one.end);
    EXPECT_EQ(1u, r.pages[1].rows);
    EXPECT_EQ((std::map<int, uint64_t>{{3, 8}}), r.pages[1].dots) << context;
}

TEST(PrintDataDecoderTest, ReadsPagesSplitAtAnyByte)
{
    const Bytes s = TwoPages();
    for (size_t cut = 0; cut <= s.size(); ++cut) {
        PrintDataDecoder d;
        d.feed(s.data(), cut);
        d.feed(s.data() + cut, s.size() - cut);
        d.finish();
        ExpectTwoPages(d.result(), "split at " + std::to_string(cut));
    }
    PrintDataDecoder d;
    for (uint8_t b : s)
        d.feed(&b, 1);
    d.finish();
    ExpectTwoPages(d.result(), "byte by byte");
    EXPECT_EQ("pages 2\n"
              "page 1 raster size 16x2 rows 2 dots cyan=24 magenta=3 yellow=0 black=0 ended end-page\n"
              "page 2 raster size 16x1 rows 1 dots black=8 ended end-page\n"
              "pages-ended 2\n"
              "print-commands 13\n"
              "end-of-job yes\n"
              "cut-bytes 0\n"
              "decode-errors 0\n",
              PrintDataDecoder::Lines(d.result()));
}

// The input ends anywhere (a job cut short): never an error; the page in
// progress is not ended, the bytes of a command left incomplete are counted.
TEST(PrintDataDecoderTest, AStreamCutMidPageLeavesThePageNotEnded)
{
    const Bytes s = TwoPages();
    for (size_t length = 0; length < s.size(); ++length) {
        PrintDataDecoder d;
        // With pictures on, a cut page is laid out as far as it came.
        emu::PictureOptions pictures;
        pictures.enabled = true;
        pictures.keep = true;
        d.setPictures(pictures);
        d.feed(s.data(), length);
        d.finish();
        const PrintDataReport& r = d.result();
        EXPECT_EQ(0u, r.errors) << length << ": " << r.firstError;
        EXPECT_FALSE(r.endOfJob) << length;
        EXPECT_LE(r.pagesEnded, r.pages.size());
        if (!r.pages.empty() && r.pagesEnded < r.pages.size()) {
            EXPECT_FALSE(r.pages.back().ended);
        }
        for (const emu::PageReport& page : r.pages) {
            ASSERT_TRUE(page.canvas) << length;
            for (const auto& plane : page.dots)
                EXPECT_EQ(plane.second, page.canvas->total(plane.first)) << length;
        }
    }
    // Cut inside page 2's row command: page 1 whole, page 2 started, not ended.
    const Bytes page2 = RasterData(0, 1, 16, 2, {0x00, 0x03, 0x01, 0xF0, 0xF0});
    const size_t at = s.size() - kEndOfJob.size() - 5 - 14 - page2.size() + 10;
    PrintDataDecoder d;
    d.feed(s.data(), at);
    d.finish();
    const PrintDataReport& r = d.result();
    ASSERT_EQ(2u, r.pages.size());
    EXPECT_EQ(1u, r.pagesEnded);
    EXPECT_FALSE(r.pages[1].ended);
    EXPECT_EQ(10u, r.cutBytes);
    EXPECT_NE(std::string::npos, PrintDataDecoder::Lines(r).find("\npage 2 raster size 16x1 rows 0 dots none ended no\n"));
}

// A cancel cuts the print data inside a command; what follows (the aborted
// page's end) starts afresh.
TEST(PrintDataDecoderTest, ACancelCutsTheStream)
{
    const Bytes s = TwoPages();
    PrintDataDecoder d;
    d.feed(s.data(), 86 + 160 + 20);  // 20 bytes into page 1's cyan band
    d.cut();
    // Leftover bytes of the cut command may still come before the abort.
    const Bytes tail{0x12, 0x1B, 0x00};
    d.feed(tail.data(), tail.size());
    const Bytes abort = EndPage(1);
    d.feed(abort.data(), abort.size());
    d.finish();
    const PrintDataReport& r = d.result();
    EXPECT_EQ(0u, r.errors) << r.firstError;
    ASSERT_EQ(1u, r.pages.size());
    EXPECT_TRUE(r.pages[0].ended);
    EXPECT_EQ("abort", r.pages[0].end);
    EXPECT_EQ(20u + tail.size(), r.cutBytes);
}

TEST(PrintDataDecoderTest, CountsDecodeErrorsWithTheFirstMessage)
{
    const Bytes head = [] {
        Bytes b = JobInformation(4, 16, 2);
        Append(b, StartPage(16, 2));
        return b;
    }();
    struct Case {
        const char* what;
        Bytes body;
        size_t errors;
        const char* message;
    } cases[] = {
        {"a delta row past the row", Plane(0, 1, 16, 2, 0, {8}, {0x00, 0x02, 0x11, 0xFF}), 1, "the band does not decode"},
        {"dots that differ from the count", Plane(0, 1, 16, 0, 1, {3}, {0xFF, 0x00}), 1, "has 8 dots, its count says 3"},
        {"raw rows of a wrong size", Plane(0, 2, 16, 0, 1, {1, 1}, {0x01, 0x01, 0x01}), 1, "raw rows of a wrong size"},
        {"row counts that differ", [] { Bytes b = RasterData(0, 1, 16, 0, {0x0F, 0}); Append(b, DotCounts({5})); return b; }(),
         1, "differ from the rows' dots"},
        {"a bad band, then a good one", [] { Bytes b = Plane(0, 1, 16, 2, 0, {8}, {0x00, 0x05}); Append(b, Plane(1, 1, 16, 0, 0, {8}, {0xFF, 0x00})); return b; }(),
         1, "the band does not decode"},
        {"bytes that start no command", Bytes{0x1B, 0x2A, 0x99, 0x00, 0, 0}, 1, "does not parse at offset 246: unknown ESC * command"},
    };
    for (const Case& c : cases) {
        Bytes s = head;
        Append(s, c.body);
        Append(s, EndPage(0));
        PrintDataDecoder d;
        d.feed(s.data(), s.size());
        d.finish();
        const PrintDataReport& r = d.result();
        EXPECT_EQ(c.errors, r.errors) << c.what;
        EXPECT_NE(std::string::npos, r.firstError.find(c.message)) << c.what << ": " << r.firstError;
        EXPECT_NE(std::string::npos, PrintDataDecoder::Lines(r).find("decode-errors 1\n  decode-error ")) << c.what;
    }
}

// Swath mode: the job and paper information, a page start, a black swath
// of two raw segments (one per nozzle column), the eject.
TEST(PrintDataDecoderTest, ReadsSwathPages)
{
    Bytes s = JobInformation(4, 4800, 6600);
    Bytes paper{0x1B, 0x2A, 0x07, 0x01, 0x17};
    paper.resize(28, 0);
    Append(s, paper);
    Append(s, {0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, 0x03});
    Bytes header{0x1B, 0x2A, 'T', 0x00};
    header.resize(90, 0);
    header[13] = 2;  // black head: 2 units
    for (uint32_t column = 0; column < 2; ++column) {
        Append(s, header);
        Bytes seg{0x1B, 0x2A, 'T', 0x01};
        Put32(seg, 16 + 4);
        Put32(seg, column);
        seg.insert(seg.end(), {0, 0, 0, 0});
        seg.insert(seg.end(), {0xFF, 0x01, 0x00, 0x80});
        Append(s, seg);
        Append(s, {0x1B, 0x2A, 'T', 0x02, 0, 0, 0, 0});
    }
    Append(s, {0x1B, 0x2A, 0x07, 'e'});
    Append(s, kEndOfJob);
    PrintDataDecoder d;
    d.feed(s.data(), s.size());
    d.finish();
    EXPECT_EQ("pages 1\n"
              "page 1 swath size 4800x6600 swaths 2 dots black=20 ended eject\n"
              "pages-ended 1\n"
              "print-commands 11\n"
              "end-of-job yes\n"
              "cut-bytes 0\n"
              "decode-errors 0\n",
              PrintDataDecoder::Lines(d.result()));
}

// Colour swaths: the colour head ('3') prints cyan, magenta and yellow in
// its segment colours 1, 2, 3, the photo head ('2') light cyan, light
// magenta and its black. Segment colour k carries k dots.
TEST(PrintDataDecoderTest, ColourAndPhotoHeadsPrintTheirInks)
{
    Bytes s = JobInformation(6, 4800, 6600);
    Append(s, {0x1B, 0x2A, 0x05, 0x06, 0x02, 0x00, 0x03});
    for (const uint8_t head : {uint8_t('3'), uint8_t('2')}) {
        Bytes header{0x1B, 0x2A, 'T', 0x00};
        header.resize(90, 0);
        header[11] = head;
        header[15] = header[17] = header[19] = 1;   // one unit per colour
        Append(s, header);
        for (uint8_t colour = 1; colour <= 3; ++colour) {
            Bytes seg{0x1B, 0x2A, 'T', 0x01};
            Put32(seg, 16 + 4);
            Put32(seg, colour - 1u);
            seg.insert(seg.end(), {0, colour, 0, 0});
            seg.insert(seg.end(), {uint8_t(0xFF >> (8 - colour)), 0x00, 0x00, 0x00});
            Append(s, seg);
        }
        Append(s, {0x1B, 0x2A, 'T', 0x02, 0, 0, 0, 1});
    }
    Append(s, {0x1B, 0x2A, 0x07, 'e'});
    PrintDataDecoder d;
    d.feed(s.data(), s.size());
    d.finish();
    EXPECT_NE(std::string::npos,
              PrintDataDecoder::Lines(d.result())
                  .find("dots cyan=1 magenta=2 yellow=3 light-cyan=1 light-magenta=2 photo-black=3 ended eject"))
        << PrintDataDecoder::Lines(d.result());
}

// The emulator feeds the print data of accepted packets (duplicates
// dropped) and cuts it at a cancel marker; the report carries the pages.
TEST(PrintDataDecoderTest, TheEmulatorReportsThePages)
{
    auto wrapped = [](uint32_t seq, const Bytes& data) {
        const size_t repeat = 16;
        const size_t pad = (4 - (12 + data.size() + 4 * repeat) % 4) % 4;
        const size_t total = 12 + pad + data.size() + 4 * repeat;
        Bytes p{0xA5, uint8_t((total - 3) >> 8), uint8_t(total - 3), 0x10, 0x01, 0x03,
                uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq), uint8_t(repeat), uint8_t(pad)};
        p.insert(p.end(), pad, 0);
        Append(p, data);
        for (size_t i = 0; i < repeat; ++i)
            Put32(p, seq);
        return p;
    };
    const Bytes s = TwoPages();
    const size_t half = s.size() / 2;
    Bytes wire = wrapped(1, Bytes(s.begin(), s.begin() + half));
    Append(wire, wrapped(1, Bytes(s.begin(), s.begin() + half)));  // a re-sent copy
    Append(wire, wrapped(2, Bytes(s.begin() + half, s.end())));
    {
        emu::PrinterEmulator printer;
        printer.feed(wire.data(), wire.size());
        printer.finish();
        ExpectTwoPages(printer.printDataReport(), "emulator");
        const std::string report = printer.report();
        EXPECT_NE(std::string::npos, report.find("\nprint-bytes " + std::to_string(s.size()) + "\n")) << report;
        EXPECT_NE(std::string::npos, report.find("\npages 2\n")) << report;
        EXPECT_NE(std::string::npos, report.find("\npages-ended 2\n")) << report;
        EXPECT_NE(std::string::npos, report.find("\ndecode-errors 0\n")) << report;
    }
    {
        // Cancelled inside page 1: markers, then the aborted page's end.
        Bytes cancelled = wrapped(1, Bytes(s.begin(), s.begin() + 86 + 160 + 30));
        Append(cancelled, wrapped(2, Bytes(65, 0)));
        Append(cancelled, wrapped(3, Bytes(65, 0)));
        Append(cancelled, wrapped(4, EndPage(1)));
        emu::PrinterEmulator printer;
        printer.feed(cancelled.data(), cancelled.size());
        printer.finish();
        const PrintDataReport r = printer.printDataReport();
        EXPECT_EQ(0u, r.errors) << r.firstError;
        ASSERT_EQ(1u, r.pages.size());
        EXPECT_EQ("abort", r.pages[0].end);
        EXPECT_FALSE(r.endOfJob);
    }
}

} // namespace
