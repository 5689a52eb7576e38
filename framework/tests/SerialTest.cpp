// Keyed serialisation and messages.
#include "TempDir.h"
#include "XAVO.h"

#include <cstring>

TEST(Serial, ValuesReadBackInOrder)
{
    XAVO::SWrite writer;
    // The block holds bytes resembling separators and line ends (0, line feed, #, =, 255); they
    // must come back unchanged.
    const unsigned char block[] = {0, '\n', '#', '=', 255};
    ASSERT_TRUE(writer.WriteU32("Count", 0xFFFFFFFFu));
    // This is a bare line with no key, which the reader must step over with SkipLine.
    ASSERT_TRUE(writer.WriteText("Member Variables\n"));
    ASSERT_TRUE(writer.WriteS32("m_sb4LeftMargin", -7));
    ASSERT_TRUE(writer.WriteU16("m_b2Width", 65535));
    ASSERT_TRUE(writer.WriteU8("m_bOverflow", 200));
    ASSERT_TRUE(writer.WriteBlock("m_pbData", block, sizeof block));
    ASSERT_TRUE(writer.WriteBlock("m_pbEmpty", nullptr, 0));
    // A key containing = and # and a value containing a line feed are both accepted, while a key
    // with a line feed is refused below.
    ASSERT_TRUE(writer.WriteString("Name=#odd", "text\nwith line feed"));
    ASSERT_TRUE(writer.WriteU64("Wide", 0x1122334455667788ull));
    EXPECT_FALSE(writer.WriteU8("bad\nkey", 1));

    // Reads take no key; values come back in write order.
    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength());
    uint32_t u32;
    int32_t s32;
    uint16_t u16;
    uint8_t u8;
    uint64_t u64;
    unsigned char data[sizeof block];
    char text[64];
    EXPECT_TRUE(reader.ReadU32(&u32));
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_TRUE(reader.SkipLine());
    EXPECT_TRUE(reader.ReadS32(&s32));
    EXPECT_EQ(s32, -7);
    EXPECT_TRUE(reader.ReadU16(&u16));
    EXPECT_EQ(u16, 65535);
    EXPECT_TRUE(reader.ReadU8(&u8));
    EXPECT_EQ(u8, 200);
    uint32_t length;
    // Peeking reports the stored length without consuming, so the block is still there for the
    // next read.
    EXPECT_TRUE(reader.PeekBlockLength(&length));
    EXPECT_EQ(length, sizeof block);
    EXPECT_FALSE(reader.ReadBlock(data, 4)); // the stored length must match
    // The failed read left the block in place, so the matching size now succeeds.
    EXPECT_TRUE(reader.ReadBlock(data, sizeof block));
    EXPECT_EQ(std::memcmp(data, block, sizeof block), 0);
    // The empty block reads back with a null buffer and size 0.
    EXPECT_TRUE(reader.ReadBlock(nullptr, 0));
    EXPECT_FALSE(reader.ReadString(text, 5)); // does not fit: cut, stays unread
    EXPECT_STREQ(text, "text");
    EXPECT_TRUE(reader.ReadString(text, sizeof text));
    EXPECT_STREQ(text, "text\nwith line feed");
    EXPECT_FALSE(reader.ReadU32(&u32)); // wider than 32 bits: refused, not consumed
    EXPECT_TRUE(reader.ReadU64(&u64));
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.ReadU8(&u8));
}

TEST(Serial, MalformedStreamsFail)
{
    // Each stream is wrong in one way: empty, an empty value, no line end, letters in the number,
    // a count above the bytes present, a stray byte after the counted text, or no separator.
    const char* streams[] = {"", "Key=\n", "Key=12", "Key=1x\n", "Key#5\nabc\n", "Key#3\nabcX", "NoSeparator\n"};
    for (const char* s : streams) {
        SCOPED_TRACE(s);
        XAVO::SRead reader(s, std::strlen(s));
        uint32_t v;
        char text[8];
        EXPECT_FALSE(reader.ReadU32(&v));
        EXPECT_FALSE(reader.ReadString(text, sizeof text));
    }
    XAVO::SRead negative("Key=-1\n", 7);
    uint32_t u;
    int32_t s;
    // The unsigned read refuses the minus sign without consuming, so the signed read of the same
    // line then gives -1.
    EXPECT_FALSE(negative.ReadU32(&u));
    EXPECT_TRUE(negative.ReadS32(&s));
    EXPECT_EQ(s, -1);
}

TEST(Serial, MessagesRoundTripThroughTheStream)
{
    XAVO::QObject message;
    message.SetType(11);
    message.SetProperty("ErrorID", 17);
    message.SetProperty("EObjectName", "EHalftoneModule");
    message.SetProperty("ErrorString", "line one\nline two");
    // A 40-bit value in a named section checks that wide numbers and sections survive the stream.
    message.SetProperty("Address", 0xFFFFFFFFFFull, "Private");

    XAVO::SWrite writer;
    ASSERT_TRUE(message.Serialize(&writer));
    // The trailing line shows that Deserialize stops exactly at the message's end.
    ASSERT_TRUE(writer.WriteText("Member Variables\n"));

    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength());
    XAVO::QObject back;
    // Stale must vanish, because Deserialize replaces the properties rather than merging them.
    back.SetProperty("Stale", 1);
    ASSERT_TRUE(back.Deserialize(&reader));
    EXPECT_TRUE(reader.SkipLine());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(back.GetType(), 11);
    // The end flag was never set, so it reads back as 0.
    EXPECT_EQ(back.GetEOF(), 0);
    char text[64];
    // ErrorID was written as an int but reads back as its decimal text.
    EXPECT_TRUE(back.GetProperty("ErrorID", text, sizeof text, ""));
    EXPECT_STREQ(text, "17");
    EXPECT_TRUE(back.GetProperty("ErrorString", text, sizeof text, ""));
    EXPECT_STREQ(text, "line one\nline two");
    unsigned long long address;
    EXPECT_TRUE(back.GetProperty("Address", &address, 0ull, "Private"));
    EXPECT_EQ(address, 0xFFFFFFFFFFull);
    int stale;
    EXPECT_FALSE(back.GetProperty("Stale", &stale));

    // A stream cut short fails and leaves the message as it was.
    XAVO::SRead cut(writer.GetBuffer(), writer.GetLength() / 2);
    XAVO::QObject partial;
    partial.SetProperty("Kept", 1);
    EXPECT_FALSE(partial.Deserialize(&cut));
    EXPECT_TRUE(partial.GetProperty("Kept", &stale));

    // Duplicate copies type, flag and properties.
    message.SetEOF(1);
    // The caller owns the copy and deletes it.
    XAVO::QObject* copy = message.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 11);
    EXPECT_EQ(copy->GetEOF(), 1);
    EXPECT_TRUE(copy->GetProperty("EObjectName", text, sizeof text, ""));
    EXPECT_STREQ(text, "EHalftoneModule");
    delete copy;
}

class FileWriter : public TempDirTest {};

TEST_F(FileWriter, AppendsBuffersAndReadsBack)
{
    std::string path = Path("stream.bin");
    {
        // Mode 0 carries serialised messages, and a second writer on the same path appends rather
        // than truncates.
        XAVO::SFileWrite writer(path.c_str(), 0);
        ASSERT_TRUE(writer.IsOpen());
        XAVO::QObject message;
        message.SetType(11);
        message.SetProperty("ErrorID", 1);
        ASSERT_TRUE(message.Serialize(&writer));
        EXPECT_EQ(Read(path), ""); // buffered until flushed or deleted
    }
    {
        // Destroying the first writer wrote message 1; this writer flushes explicitly before it is
        // destroyed.
        XAVO::SFileWrite writer(path.c_str(), 0);
        XAVO::QObject message;
        message.SetType(11);
        message.SetProperty("ErrorID", 2);
        ASSERT_TRUE(message.Serialize(&writer));
        ASSERT_TRUE(writer.Flush());
    }
    XAVO::SRead reader;
    // LoadFile fills the reader from the file, and two Deserialize calls then return the messages
    // in write order.
    ASSERT_TRUE(reader.LoadFile(path.c_str()));
    for (int expected : {1, 2}) {
        XAVO::QObject back;
        ASSERT_TRUE(back.Deserialize(&reader));
        int id;
        EXPECT_TRUE(back.GetProperty("ErrorID", &id));
        EXPECT_EQ(id, expected);
    }
    EXPECT_TRUE(reader.AtEnd());

    // Picture mode: raw bytes, large writes pass the buffer in order.
    std::string picture = Path("page.ppm");
    // The expected file is the exact concatenation of header, 100000-byte row and trailing text,
    // with no keys or separators added.
    std::string row(100000, 'x');
    {
        XAVO::SFileWrite writer(picture.c_str(), 1);
        EXPECT_TRUE(writer.WriteText("P6\n"));
        // printf-style formatting writes 3 2 and a line feed.
        EXPECT_TRUE(writer.WriteFormat("%d %d\n", 3, 2));
        EXPECT_TRUE(writer.WriteRaw(row.data(), row.size()));
        EXPECT_TRUE(writer.WriteText("end"));
    }
    EXPECT_EQ(Read(picture), "P6\n3 2\n" + row + "end");

    testing::internal::CaptureStderr();
    // A writer whose folder does not exist reports on stderr, is not open and refuses writes.
    XAVO::SFileWrite bad(Path("no/such/dir/file").c_str(), 1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_FALSE(bad.WriteText("x"));
    // A writer without a name refuses writes too.
    XAVO::SFileWrite unnamed(nullptr, 0);
    EXPECT_FALSE(unnamed.WriteText("x"));
}
