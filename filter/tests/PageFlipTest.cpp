// Page turning and line mirroring through temporary rasters.
#include "FilterTestSupport.h"
#include "PageFlip.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

TEST(PageFlipLine, MirrorsWholePixelsOnly)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"ab", "ab"},                   // shorter than a pixel: untouched
        {"abc", "abc"},
        {"abcdef", "defabc"},
        {"abcdefghi", "ghidefabc"},     // the middle pixel stays
        {"abcdefg", "defabcg"},         // the byte after the last pixel stays
        {"abcdefghijkl", "jklghidefabc"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> line(c.in.begin(), c.in.end());
        line.push_back(0x55);  // guard byte
        PageFlip::FlipLine(line.data(), static_cast<unsigned>(c.in.size()));
        EXPECT_EQ(c.out, std::string(line.begin(), line.end() - 1)) << c.in;
        EXPECT_EQ(0x55, line.back());
    }
    PageFlip::FlipLine(nullptr, 9);
}

class PageFlipFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = dir + "/tmp";
        mkdir(tmp.c_str(), 0755);
        // cupsTempFd makes its files in TMPDIR.
        const char* old = getenv("TMPDIR");
        savedTmp = old ? old : "";
        hadTmp = old != nullptr;
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override
    {
        if (input)
            cupsRasterClose(input);
        if (fd >= 0)
            close(fd);
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Opens a raster of the pages and reads the first header.
    void open(const std::vector<Page>& pages, cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED)
    {
        const std::string path = dir + "/in.ras";
        ASSERT_TRUE(writeRaster(path, pages, mode));
        fd = ::open(path.c_str(), O_RDONLY);
        input = cupsRasterOpen(fd, CUPS_RASTER_READ);
        ASSERT_NE(nullptr, input);
        ASSERT_TRUE(cupsRasterReadHeader2(input, &header));
    }

    // Reads the lines of a turned raster: "R G B" of its first pixel each.
    std::vector<std::string> lines(cups_raster_t* turned, cups_page_header2_t* h)
    {
        std::vector<std::string> found;
        EXPECT_TRUE(cupsRasterReadHeader2(turned, h));
        std::vector<unsigned char> line(h->cupsBytesPerLine);
        while (cupsRasterReadPixels(turned, line.data(), h->cupsBytesPerLine) > 0) {
            char text[32];
            snprintf(text, sizeof text, "%d %d %d", line[0], line[1], line[2]);
            found.push_back(text);
        }
        return found;
    }

    ScratchDir scratch;
    const std::string dir = scratch.path;
    std::string tmp, savedTmp;
    bool hadTmp = false;
    int fd = -1;
    cups_raster_t* input = nullptr;
    cups_page_header2_t header;
};

TEST_F(PageFlipFiles, TurnsAPageAcrossChunksAndKeepsTheNextPageInStep)
{
    std::vector<Page> pages = {Page{makeHeader(5, 25)}, Page{makeHeader(2, 1)}};
    open(pages);
    PageFlip flip;
    ASSERT_TRUE(flip.Initialize(input, &header));
    EXPECT_EQ(25u, flip.LinesCopied());
    cups_raster_t* turned = flip.FlipVertical();
    ASSERT_NE(nullptr, turned);
    cups_page_header2_t h;
    std::vector<std::string> got = lines(turned, &h);
    EXPECT_EQ(25u, h.cupsHeight);
    ASSERT_EQ(25u, got.size());
    // Last line first, mirrored: its first pixel is the last column.
    EXPECT_EQ("24 4 1", got[0]);
    EXPECT_EQ("12 4 1", got[12]);
    EXPECT_EQ("0 4 1", got[24]);
    EXPECT_EQ(2u, listDir(tmp).size());
    flip.Close();
    EXPECT_TRUE(listDir(tmp).empty());

    // The input stands at the next page.
    cups_page_header2_t next;
    ASSERT_TRUE(cupsRasterReadHeader2(input, &next));
    EXPECT_EQ(2u, next.cupsWidth);
}

TEST_F(PageFlipFiles, OneLinePageIsThatLineMirrored)
{
    open({Page{makeHeader(3, 1)}});
    PageFlip flip(input, &header);
    cups_page_header2_t h;
    std::vector<std::string> got = lines(flip.FlipVertical(), &h);
    EXPECT_EQ((std::vector<std::string>{"0 2 1"}), got);
}

TEST_F(PageFlipFiles, TruncatedPageTurnsOnlyTheLinesCopied)
{
    // The header says 12 lines, the stream ends after 4.
    std::vector<Page> pages = {Page{makeHeader(4, 12)}};
    pages[0].lines = 4;
    open(pages, CUPS_RASTER_WRITE);
    PageFlip flip;
    ASSERT_TRUE(flip.Initialize(input, &header));
    EXPECT_EQ(4u, flip.LinesCopied());
    cups_page_header2_t h;
    std::vector<std::string> got = lines(flip.FlipVertical(), &h);
    ASSERT_EQ(flip.LinesCopied(), got.size());
    ASSERT_FALSE(got.empty());
    // Only pixel lines, the last copied first: never header bytes.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::to_string(got.size() - 1 - i) + " 3 1", got[i]);
}

TEST_F(PageFlipFiles, HorizontalKeepsLineOrder)
{
    open({Page{makeHeader(3, 3)}});
    PageFlip flip(input, &header);
    cups_page_header2_t h;
    EXPECT_EQ((std::vector<std::string>{"0 2 1", "1 2 1", "2 2 1"}),
              lines(flip.FlipHorizontal(), &h));
}

TEST_F(PageFlipFiles, TemporaryFilesGoOnEveryPath)
{
    open({Page{makeHeader(3, 3)}, Page{makeHeader(3, 3)}});
    {
        PageFlip flip(input, &header);
        EXPECT_EQ(1u, listDir(tmp).size());
    }  // destroyed without Close
    EXPECT_TRUE(listDir(tmp).empty());

    PageFlip flip;
    EXPECT_EQ(nullptr, flip.FlipVertical());  // nothing copied
    flip.Close();                             // nothing open
    ASSERT_TRUE(cupsRasterReadHeader2(input, &header));
    // No folder for temporary files: the copy fails and leaves nothing.
    setenv("TMPDIR", (dir + "/missing").c_str(), 1);
    EXPECT_FALSE(flip.Initialize(input, &header));
    EXPECT_EQ(nullptr, flip.FlipVertical());
}

}  // namespace
