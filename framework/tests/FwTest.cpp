// The fw wrappers and colour table file access.
#include "TempDir.h"
#include "XAVO.h"

#include <cstdio>
#include <cstring>

using namespace XAVO;

class FwFiles : public TempDirTest {};

TEST_F(FwFiles, FileWrappersAndSeekResult)
{
    std::string path = Path("data.bin");
    // After the two writes the file holds "abcdef42", so ftell is 8, and reading 3 bytes from
    // offset 2 gives "cde".
    char* file = fwfopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fwfwrite("abcdef", 1, 6, file), 6u);
    EXPECT_EQ(fwfprintf(file, "%d", 42), 2);
    EXPECT_EQ(fwftell(file), 8);

    EXPECT_NE(fwfseek(file, 2, SEEK_SET), 0); // nonzero on success
    // Zero-initialised, so the three bytes read are terminated for EXPECT_STREQ.
    char buffer[8] = {};
    EXPECT_EQ(fwfread(buffer, 1, 3, file), 3u);
    EXPECT_STREQ(buffer, "cde");
    // A negative absolute offset fails, and the wrapper turns that into 0.
    EXPECT_EQ(fwfseek(file, -100, SEEK_SET), 0); // 0 on failure
    EXPECT_NE(fwfseek(file, 0, SEEK_END), 0);
    // Reading at the end returns 0 and sets the end-of-file flag checked next.
    EXPECT_EQ(fwfread(buffer, 1, 1, file), 0u);
    EXPECT_NE(fwfeof(file), 0);
    EXPECT_EQ(fwfclose(file), 0);

    // Null handles are refused, not followed.
    EXPECT_EQ(fwfopen(Path("no/such/dir").c_str(), "rb"), nullptr);
    EXPECT_EQ(fwfseek(nullptr, 0, SEEK_SET), 0);
    EXPECT_EQ(fwfwrite("x", 1, 1, nullptr), 0u);
    EXPECT_EQ(fwfclose(nullptr), EOF);
}

TEST(Fw, StringWrappers)
{
    // Only the sign of fwstricmp is checked; (r>0)−(r<0) maps any result to −1, 0 or 1. A null
    // first argument sorts before "a".
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Debug", "DEBUG", 0}, {"false", "FALSE", 0}, {"abc", "abd", -1},
        {"abc", "ab", 1},      {"", "", 0},           {nullptr, "a", -1},
    };
    for (const Case& c : cases) {
        int r = fwstricmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "(null)") << " / " << c.b;
    }
    EXPECT_NE(fwstrcmp("Debug", "DEBUG"), 0);
    EXPECT_EQ(fwstrcmp("EDS", "EDS"), 0);

    char text[16] = "MixEd 1a";
    EXPECT_EQ(fwstrupr(text), text);
    EXPECT_STREQ(text, "MIXED 1A");
    EXPECT_EQ(fwstrupr(nullptr), nullptr);

    char buffer[16];
    fwstrncpy(buffer, "abc", sizeof buffer);
    // strncat appends at most 2 characters, so "abc" becomes "abcde".
    fwstrncat(buffer, "defgh", 2);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(fwstrstr(buffer, "cd"), buffer + 2);
    EXPECT_EQ(fwstrlen(buffer), 5u);
    EXPECT_EQ(fwstrlen(nullptr), 0u);
    // "%03d" pads 2 to "002", making "scan.002", 8 characters, the count returned.
    EXPECT_EQ(fwsprintf(buffer, "%s.%03d", "scan", 2), 8);
    EXPECT_STREQ(buffer, "scan.002");

    void* memory = fwmalloc(4);
    ASSERT_NE(memory, nullptr);
    fwmemset(memory, 0xAB, 4);
    unsigned char copy[4];
    fwmemcpy(copy, memory, 4);
    EXPECT_EQ(copy[3], 0xAB);
    fwfree(memory);
    EXPECT_GE(fwclock(), 0);
}

// fwassert(0) writes to stderr and returns, so the test keeps running past it.
TEST(Fw, AssertReportsAndContinues)
{
    testing::internal::CaptureStderr();
    fwassert(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    fwassert(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("assertion failed"), std::string::npos);
}

TEST_F(FwFiles, ColorTableFileAccess)
{
    std::string stem = Path("vexaclr1");
    // A 12-byte file: four header bytes, then eight letters. The length is given explicitly to the
    // std::string constructor.
    Write("vexaclr1.lut", std::string("\x4c\x55\x54\x33" "ABCDEFGH", 12));
    MFColorTable table;
    ASSERT_TRUE(table.SetFilename(stem.c_str()));
    unsigned long word = 0;
    EXPECT_TRUE(table.GetHeaderSize(&word));
    // The expected word is the four header bytes taken in reverse order, that is, read as a
    // little-endian word.
    EXPECT_EQ(word, 0x3354554Cul);

    unsigned char* data = nullptr;
    // Three bytes from offset 4 give "ABC". The block is released with DeleteData.
    ASSERT_TRUE(table.GetData(4, 3, &data));
    EXPECT_EQ(std::memcmp(data, "ABC", 3), 0);
    table.DeleteData(data);
    // Two bytes from offset 6, "CD", placed at the end of a 5-byte block whose first three bytes
    // are zero.
    ASSERT_TRUE(table.GetData(6, 2, 5, &data)); // stored bytes at the end
    EXPECT_EQ(std::memcmp(data, "\0\0\0CD", 5), 0);
    table.DeleteData(data);

    data = reinterpret_cast<unsigned char*>(&word);
    // A request past the end of the file fails and resets the out pointer to null.
    EXPECT_FALSE(table.GetData(10, 8, &data)); // past the end
    EXPECT_EQ(data, nullptr);

    MFColorTable missing;
    testing::internal::CaptureStderr();
    // An unknown stem fails with a message on stderr, and the table then answers no header
    // queries.
    EXPECT_FALSE(missing.SetFilename(Path("absent").c_str()));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(missing.GetHeaderSize(&word));
}
