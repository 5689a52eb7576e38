// The key log: the exact records of every writer, the byte-buffer layout, the
// limits, keep-open and append behaviour, and a read-back of every type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KeyLog.h"

namespace {

// Each test gets a fresh directory under the test temp dir, with the log at test.klg inside it;
// TearDown unlinks that one file, then removes the directory, which rmdir does only when it is
// empty.
class KeyLogTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
        // null-terminated vector first.
        std::string pattern = testing::TempDir() + "keylog-XXXXXX";
        std::vector<char> dir(pattern.begin(), pattern.end());
        dir.push_back(0);
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        m_dir = dir.data();
        m_path = m_dir + "/test.klg";
    }
    void TearDown() override {
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }

    // Returns the file's bytes exactly, or "<missing>" when it cannot be opened, so a test that
    // expects text fails with a readable value.
    std::string Contents() {
        std::string text;
        FILE* file = fopen(m_path.c_str(), "rb");
        if (!file) return "<missing>";
        // Reads 4096-byte chunks until fread returns 0, so binary content and files of any length
        // come back whole.
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        fclose(file);
        return text;
    }

    std::string m_dir;
    std::string m_path;
};

// Reads the record at `position` with the two-call protocol.
struct ReadBack {
    // Nonzero only when the second, filling call succeeds; it stays 0 when the size query already
    // fails.
    unsigned long ok = 0;
    KeyLog::KeyValueType type = KeyLog::ByteType;
    std::string name;
    // After a successful read this holds exactly valueSize bytes.
    std::vector<unsigned char> value;
};

// The first call, with null buffers, only reports nameSize and valueSize and leaves position
// alone; the second call fills the buffers from the same record and moves position past it.
ReadBack Read(KeyLog& log, unsigned long& position) {
    ReadBack r;
    unsigned long nameSize = 0, valueSize = 0;
    if (!log.GetNextKeyAndValue(position, nullptr, nameSize, nullptr, valueSize, r.type)) return r;
    // The name is read back as a C string below, so the reported nameSize must cover its
    // terminator.
    std::vector<char> name(nameSize);
    // A zero-size value still gets one byte, so the filling call receives a non-null pointer; the
    // 0xEE fill marks bytes the reader never wrote.
    r.value.assign(valueSize ? valueSize : 1, 0xEE);
    r.ok = log.GetNextKeyAndValue(position, name.data(), nameSize, r.value.data(), valueSize, r.type);
    r.name = name.data();
    // Trimmed to the size the filling call reports, so an empty buffer ends as an empty vector.
    r.value.resize(valueSize);
    return r;
}

// Reinterprets the value bytes as T; a size mismatch is reported as a failure, and memcpy copies
// only the bytes present, so a short value never reads past the vector.
template <class T>
T As(const ReadBack& r) {
    T value{};
    EXPECT_EQ(r.value.size(), sizeof(T));
    memcpy(&value, r.value.data(), sizeof(T) <= r.value.size() ? sizeof(T) : r.value.size());
    return value;
}

}  // namespace

TEST_F(KeyLogTest, EveryWriterWritesItsExactRecord) {
    KeyLog log;
    ASSERT_EQ(log.InitInstance(m_path.c_str(), 1), 1u);
    // Each record is "Key:<name>=<type>:<value>" plus a newline; the overload picked by the
    // argument's type decides the type word, and the values chosen are each type's extremes.
    EXPECT_EQ(log.LogKeyValue("a", static_cast<unsigned char>(200)), 1u);
    EXPECT_EQ(log.LogKeyValue("b", static_cast<char>(-3)), 1u);
    EXPECT_EQ(log.LogKeyValue("c", static_cast<unsigned short>(65535)), 1u);
    EXPECT_EQ(log.LogKeyValue("d", static_cast<short>(-32768)), 1u);
    EXPECT_EQ(log.LogKeyValue("e", static_cast<unsigned long>(4294967295u)), 1u);
    EXPECT_EQ(log.LogKeyValue("f", static_cast<long>(-2147483647 - 1)), 1u);
    // Plain unsigned int and int pick IntType and SintType, which are distinct from the
    // fixed-width types written above.
    EXPECT_EQ(log.LogKeyValue("x", UINT_MAX), 1u);
    EXPECT_EQ(log.LogKeyValue("x", -1), 1u);
    EXPECT_EQ(log.LogKeyValueBoolType("g", 1), 1u);
    // 2 is written as FALSE: only 1 counts as TRUE.
    EXPECT_EQ(log.LogKeyValueBoolType("h", 2), 1u);
    EXPECT_EQ(log.LogKeyValueCharType("i", 'Q'), 1u);
    EXPECT_EQ(log.LogKeyValueMethodName("Method", "StartDoc"), 1u);
    EXPECT_EQ(log.LogKeyValueCharTypeBuffer("pchFile", "/usr/lib/libvexa"), 1u);
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    // The hex follows on its own tab-indented line, two upper-case digits per byte.
    EXPECT_EQ(log.LogKeyValueByteBuffer("pbData", bytes, 3), 1u);
    // A zero-length buffer writes the size line with no data line.
    EXPECT_EQ(log.LogKeyValueByteBuffer("pbNone", bytes, 0), 1u);
    // With keep-open set the file stays open between records, so the log is closed before its
    // contents are read.
    log.ExitInstance();
    EXPECT_EQ(Contents(),
              "Key:a=ByteType:200\n"
              "Key:b=SbyteType:-3\n"
              "Key:c=Byte2Type:65535\n"
              "Key:d=Sbyte2Type:-32768\n"
              "Key:e=Byte4Type:4294967295\n"
              "Key:f=Sbyte4Type:-2147483648\n"
              "Key:x=IntType:4294967295\n"
              "Key:x=SintType:-1\n"
              "Key:g=BoolType:TRUE\n"
              "Key:h=BoolType:FALSE\n"
              "Key:i=FWCharType:Q\n"
              "Key:Method=MethodName:StartDoc\n"
              "Key:pchFile=CharTypeBuffer:/usr/lib/libvexa\n"
              "Key:pbData=ByteBufferSize:3;ByteBufferData:\n"
              "\t00AB7F\n"
              "Key:pbNone=ByteBufferSize:0;ByteBufferData:\n");
}

TEST_F(KeyLogTest, Byte4TypeHoldsThirtyTwoBits) {
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    // 0x1FFFFFFFF is logged as 4294967295, which is both its low 32 bits and the 32-bit maximum,
    // so a Byte4Type record never carries more than 32 bits.
    log.LogKeyValue("v", static_cast<unsigned long>(0x1FFFFFFFFul));
    log.ExitInstance();
    EXPECT_EQ(Contents(), "Key:v=Byte4Type:4294967295\n");
}

TEST_F(KeyLogTest, ByteBuffersSplitIntoLinesOf504Bytes) {
    // The cast wraps indexes past 255, so byte 504 is 504 - 256 = 248, and every hex pair is known
    // in advance.
    std::vector<unsigned char> data(505);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
    auto hex = [&](size_t from, size_t to) {
        std::string s;
        char pair[3];
        for (size_t i = from; i < to; ++i) {
            // %02X gives upper-case pairs, matching what the writer emits.
            snprintf(pair, sizeof pair, "%02X", data[i]);
            s += pair;
        }
        return s;
    };
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    ASSERT_EQ(log.LogKeyValueByteBuffer("k", data.data(), 504), 1u);
    ASSERT_EQ(log.LogKeyValueByteBuffer("k", data.data(), 505), 1u);
    log.ExitInstance();
    // 504 bytes fit one line of 1008 hex digits; at 505 the line ends in "~", and the last byte
    // continues on a new tab-indented line.
    EXPECT_EQ(Contents(), "Key:k=ByteBufferSize:504;ByteBufferData:\n\t" + hex(0, 504) + "\n" +
                              "Key:k=ByteBufferSize:505;ByteBufferData:\n\t" + hex(0, 504) +
                              "~\n\t" + hex(504, 505) + "\n");
}

TEST_F(KeyLogTest, RefusalsAndLimits) {
    KeyLog log;
    // Not started: nothing is written.
    EXPECT_EQ(log.LogKeyValue("k", 1), 0u);
    // A null path is refused, as is a second start while the log is running.
    EXPECT_EQ(log.InitInstance(nullptr, 1), 0u);
    ASSERT_EQ(log.InitInstance(m_path.c_str(), 1), 1u);
    EXPECT_EQ(log.InitInstance(m_path.c_str(), 1), 0u);  // already started

    // Keys of up to 255 characters pass and 256 is refused; method names have the same limit.
    const std::string key255(255, 'k'), key256(256, 'k');
    EXPECT_EQ(log.LogKeyValue(key255.c_str(), 1), 1u);
    EXPECT_EQ(log.LogKeyValue(key256.c_str(), 1), 0u);
    EXPECT_EQ(log.LogKeyValue(static_cast<const char*>(nullptr), 1), 0u);
    EXPECT_EQ(log.LogKeyValueMethodName("m", std::string(256, 'm').c_str()), 0u);
    EXPECT_EQ(log.LogKeyValueMethodName("m", nullptr), 0u);
    EXPECT_EQ(log.LogKeyValueCharTypeBuffer("t", nullptr), 0u);
    // NUL, newline and 0x1A are refused as single characters; in a line-based format a newline
    // would end the record early.
    for (char refused : {'\0', '\n', '\x1A'}) {
        EXPECT_EQ(log.LogKeyValueCharType("c", refused), 0u) << int(refused);
    }
    EXPECT_EQ(log.LogKeyValueByteBuffer("b", nullptr, 3), 0u);
    // The text writer has no limit: a long text is written whole.
    const std::string longText(3000, 't');
    // Even the 256-character key passes here, so this writer checks neither key length nor text
    // length.
    EXPECT_EQ(log.LogKeyValueCharTypeBuffer(key256.c_str(), longText.c_str()), 1u);
    // Byte buffers switched off: accepted, nothing written.
    log.SetLogBuffers(0);
    // With buffers off even a null pointer returns 1, so the switch is tested before the
    // arguments.
    EXPECT_EQ(log.LogKeyValueByteBuffer("b", "xy", 2), 1u);
    EXPECT_EQ(log.LogKeyValueByteBuffer("b", nullptr, 2), 1u);
    log.ExitInstance();
    // Only the 255-character key and the long text reach the file; every refused call left nothing
    // behind.
    EXPECT_EQ(Contents(), "Key:" + key255 + "=SintType:1\n" + "Key:" + key256 +
                              "=CharTypeBuffer:" + longText + "\n");
}

TEST_F(KeyLogTest, KeepOpenTruncatesOnlyAtTheFirstRecord) {
    {
        // Content left from earlier must vanish when the first record is written.
        FILE* old = fopen(m_path.c_str(), "w");
        fputs("old content\n", old);
        fclose(old);
    }
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    log.LogKeyValue("one", 1);
    log.LogKeyValue("two", 2);
    log.ExitInstance();
    EXPECT_EQ(Contents(), "Key:one=SintType:1\nKey:two=SintType:2\n");
}

TEST_F(KeyLogTest, WithoutKeepOpenLaterRecordsAreAppended) {
    KeyLog log;
    // Keep-open 0 opens and closes the file around each record, so later records append and
    // Contents can read them before ExitInstance.
    log.InitInstance(m_path.c_str(), 0);
    log.LogKeyValue("one", 1);
    log.LogKeyValue("two", 2);
    // The file is closed between records, so another reader sees both.
    EXPECT_EQ(Contents(), "Key:one=SintType:1\nKey:two=SintType:2\n");
    log.ExitInstance();
}

TEST_F(KeyLogTest, AReadOnlyHandleIsReopenedForWriting) {
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    log.LogKeyValue("one", 1);
    log.CloseLogFile();
    // IsLogFileOpen answers 1 after CloseLogFile because it opens a read-only handle and keeps it;
    // the write below must reopen for writing and append, not truncate.
    EXPECT_EQ(log.IsLogFileOpen(), 1u);  // opens read-only and keeps it
    KeyLog::KeyValueType type;
    EXPECT_EQ(log.GetNextKeyType(0, type), 1u);
    EXPECT_EQ(log.LogKeyValue("two", 2), 1u);
    log.ExitInstance();
    EXPECT_EQ(Contents(), "Key:one=SintType:1\nKey:two=SintType:2\n");
}

TEST_F(KeyLogTest, EveryTypeReadsBack) {
    const unsigned char bytes[] = {0xDE, 0xAD, 0x00, 0x01};
    std::vector<unsigned char> big(505);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    log.LogKeyValue("ub", static_cast<unsigned char>(250));
    log.LogKeyValue("sb", static_cast<char>(-5));
    log.LogKeyValue("u2", static_cast<unsigned short>(60000));
    log.LogKeyValue("s2", static_cast<short>(-30000));
    log.LogKeyValue("u4", static_cast<unsigned long>(4000000000u));
    log.LogKeyValue("s4", static_cast<long>(-2000000000));
    log.LogKeyValue("ui", 4294967295u);
    log.LogKeyValue("si", -1);
    log.LogKeyValueBoolType("fFlag", 1);
    log.LogKeyValueBoolType("fOff", 0);
    log.LogKeyValueCharType("ch", 'Z');
    log.LogKeyValueByteBuffer("pb", bytes, sizeof bytes);
    log.LogKeyValueByteBuffer("pbBig", big.data(), big.size());
    log.LogKeyValueByteBuffer("pbEmpty", bytes, 0);
    log.LogKeyValueMethodName("Method", "EndDoc");
    // A key or text that holds a type name does not confuse the reader.
    log.LogKeyValueCharTypeBuffer("ByteType", "IntType=ByteBufferData");

    // Taken before reading, so the last read can be checked to stop exactly where the writes
    // ended.
    unsigned long end = 0;
    ASSERT_EQ(log.GetLogEndPosition(end), 1u);
    unsigned long position = 0;
    // Reads one record and checks ok, type and name; the name is streamed so a failure says which
    // record broke.
    auto next = [&](KeyLog::KeyValueType type, const char* name) {
        ReadBack r = Read(log, position);
        EXPECT_EQ(r.ok, 1u) << name;
        EXPECT_EQ(r.type, type) << name;
        EXPECT_EQ(r.name, name);
        return r;
    };
    EXPECT_EQ(As<uint8_t>(next(KeyLog::ByteType, "ub")), 250);
    EXPECT_EQ(As<int8_t>(next(KeyLog::SbyteType, "sb")), -5);
    EXPECT_EQ(As<uint16_t>(next(KeyLog::Byte2Type, "u2")), 60000);
    EXPECT_EQ(As<int16_t>(next(KeyLog::Sbyte2Type, "s2")), -30000);
    EXPECT_EQ(As<uint32_t>(next(KeyLog::Byte4Type, "u4")), 4000000000u);
    EXPECT_EQ(As<int32_t>(next(KeyLog::Sbyte4Type, "s4")), -2000000000);
    EXPECT_EQ(As<uint32_t>(next(KeyLog::IntType, "ui")), 4294967295u);
    EXPECT_EQ(As<int32_t>(next(KeyLog::SintType, "si")), -1);
    EXPECT_EQ(As<uint32_t>(next(KeyLog::BoolType, "fFlag")), 1u);
    EXPECT_EQ(As<uint32_t>(next(KeyLog::BoolType, "fOff")), 0u);
    EXPECT_EQ(As<char>(next(KeyLog::FWCharType, "ch")), 'Z');
    EXPECT_EQ(next(KeyLog::ByteBuffer, "pb").value, std::vector<unsigned char>(bytes, bytes + 4));
    // The 505-byte buffer spans a "~" continuation line and still reads back whole.
    EXPECT_EQ(next(KeyLog::ByteBuffer, "pbBig").value, big);
    EXPECT_TRUE(next(KeyLog::ByteBuffer, "pbEmpty").value.empty());
    ReadBack method = next(KeyLog::MethodName, "Method");
    // A method name reads back with its terminator: 7 bytes for "EndDoc".
    EXPECT_EQ(std::string(method.value.begin(), method.value.end()), std::string("EndDoc\0", 7));
    ReadBack text = next(KeyLog::CharTypeBuffer, "ByteType");
    // The text value also carries its terminator, so it can be read as a C string; the type words
    // inside key and text do not mislead the parser.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.value.data())), "IntType=ByteBufferData");
    EXPECT_EQ(position, end);
    unsigned long atEnd = 0;
    // The return value only says the query worked; the answer is in atEnd, 1 here and 0 at
    // position 0.
    EXPECT_EQ(log.IsAtEndOfLogFile(position, atEnd), 1u);
    EXPECT_EQ(atEnd, 1u);
    EXPECT_EQ(log.IsAtEndOfLogFile(0, atEnd), 1u);
    EXPECT_EQ(atEnd, 0u);
    log.ExitInstance();
}

TEST_F(KeyLogTest, ReadsNeverStoreBeyondTheCallersSizes) {
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    log.LogKeyValueByteBuffer("pbEight", bytes, 8);
    log.LogKeyValueCharTypeBuffer("pchText", "a longer text");
    log.LogKeyValue("u4", 7u);

    KeyLog::KeyValueType type;
    unsigned long position = 0;
    // Buffers one byte short: the read fails and writes within the sizes.
    std::vector<unsigned char> value(8, 0xEE);
    std::vector<char> name(16, 'x');
    unsigned long nameSize = 8, valueSize = 7;
    EXPECT_EQ(log.GetNextKeyAndValue(position, name.data(), nameSize, value.data(), valueSize, type), 0u);
    EXPECT_EQ(value[7], 0xEE);
    EXPECT_EQ(name[8], 'x');
    // A name buffer too small for the name fails.
    name.assign(16, 'x');
    // "pbEight" needs 8 bytes but nameSize is 3; the read fails, and a failed read leaves position
    // at 0.
    nameSize = 3;
    valueSize = 8;
    EXPECT_EQ(log.GetNextKeyAndValue(position, name.data(), nameSize, value.data(), valueSize, type), 0u);
    EXPECT_EQ(name[3], 'x');
    EXPECT_EQ(position, 0u);

    // Text: the size query, then one byte less.
    unsigned long size = 0;
    unsigned long textPosition = 0;
    nameSize = 16;
    valueSize = 100;
    value.assign(100, 0);
    // This read succeeds on the byte buffer and moves textPosition to the text record.
    ASSERT_EQ(log.GetNextKeyAndValue(textPosition, name.data(), nameSize, value.data(), valueSize, type), 1u);
    ASSERT_EQ(log.GetNextKeyValueSize(textPosition, size), 1u);
    // 14 is the 13 characters of "a longer text" plus the terminator.
    EXPECT_EQ(size, 14u);
    std::vector<unsigned char> text(20, 0xEE);
    // 12 is below 14, so the read fails and text[12] keeps its 0xEE fill.
    valueSize = 12;
    EXPECT_EQ(log.GetNextKeyAndValue(textPosition, name.data(), nameSize, text.data(), valueSize, type), 0u);
    EXPECT_EQ(text[12], 0xEE);
    log.ExitInstance();
}

TEST_F(KeyLogTest, HexadecimalMustBeUpperCase) {
    {
        FILE* file = fopen(m_path.c_str(), "w");
        fputs("Key:pb=ByteBufferSize:2;ByteBufferData:\n\tab01\n", file);
        fputs("Key:pc=ByteBufferSize:2;ByteBufferData:\n\tAB01\n", file);
        fputs("Key:px=ByteBufferSize:3;ByteBufferData:\nx0A,x1B,\nx2C\n", file);
        fclose(file);
    }
    KeyLog log;
    unsigned char byte = 0;
    // Only upper-case hex digits convert: "7f" fails like "G0".
    EXPECT_EQ(log.ConvertASCIIHexToByteType("7F", byte), 1u);
    EXPECT_EQ(byte, 0x7F);
    EXPECT_EQ(log.ConvertASCIIHexToByteType("7f", byte), 0u);
    EXPECT_EQ(log.ConvertASCIIHexToByteType("G0", byte), 0u);

    // Read the file as it stands (the first record must not truncate it).
    log.InitInstance(m_path.c_str(), 1);
    unsigned long position = 0;
    ReadBack lower = Read(log, position);
    // Lower-case hex fails the read, and position stays at the record's start, so the next record
    // is reached by hand.
    EXPECT_EQ(lower.ok, 0u);
    // Skip to the second record by hand: it reads.
    position = strlen("Key:pb=ByteBufferSize:2;ByteBufferData:\n\tab01\n");
    ReadBack upper = Read(log, position);
    EXPECT_EQ(upper.ok, 1u);
    EXPECT_EQ(upper.value, (std::vector<unsigned char>{0xAB, 0x01}));
    // The "x" form with "," continuations.
    ReadBack xform = Read(log, position);
    // The "x" form writes each byte as "x" and two hex digits, with "," before a line break, and
    // reads as 0x0A, 0x1B, 0x2C.
    EXPECT_EQ(xform.ok, 1u);
    EXPECT_EQ(xform.value, (std::vector<unsigned char>{0x0A, 0x1B, 0x2C}));
    log.ExitInstance();
}

// A byte buffer whose declared size the rest of the file cannot hold (two
// characters a byte at least), or whose size does not fit a number, has no
// size: a reader would otherwise allocate it.
TEST_F(KeyLogTest, ByteBufferSizesBeyondTheFileAreRefused) {
    const std::string ok = "Key:ok=ByteBufferSize:2;ByteBufferData:\n\tAB01\n";
    // The declared size is beyond the range of a number.
    const std::string huge = "Key:huge=ByteBufferSize:600777777777777777777777777777;ByteBufferData:\n\tAB\n";
    // Four bytes need at least 8 characters, but only "AB01" and a newline remain, 6 characters.
    const std::string big = "Key:big=ByteBufferSize:4;ByteBufferData:\n\tAB01\n";  // the last record
    {
        FILE* file = fopen(m_path.c_str(), "w");
        fputs((ok + huge + big).c_str(), file);
        fclose(file);
    }
    KeyLog log;
    log.InitInstance(m_path.c_str(), 1);
    unsigned long size = 0, position = 0;
    ASSERT_EQ(log.GetNextKeyValueSize(position, size), 1u);
    EXPECT_EQ(size, 2u);
    position = ok.size();
    // Preset to 77 so the test sees that a refused query leaves size unchanged.
    size = 77;
    EXPECT_EQ(log.GetNextKeyValueSize(position, size), 0u) << "a size past the range of a number";
    EXPECT_EQ(size, 77u);
    position = ok.size() + huge.size();
    EXPECT_EQ(log.GetNextKeyValueSize(position, size), 0u) << "four bytes in the file's last six characters";
    KeyLog::KeyValueType type = KeyLog::ByteType;
    unsigned long nameSize = 0;
    // The full read refuses the same record, so no caller ever gets a size to allocate.
    EXPECT_EQ(log.GetNextKeyAndValue(position, nullptr, nameSize, nullptr, size, type), 0u);
    log.ExitInstance();
}

TEST_F(KeyLogTest, PositionsOfTheLog) {
    KeyLog log;
    // Preset to 99 so the test sees a failed call still set position to 0.
    unsigned long position = 99;
    EXPECT_EQ(log.GetLogStartPosition(position), 0u);  // not started
    EXPECT_EQ(position, 0u);
    log.InitInstance(m_path.c_str(), 1);
    log.LogKeyValue("a", 1);
    // After one record the next write position is its length: "Key:a=SintType:1" plus a newline is
    // 17 bytes.
    EXPECT_EQ(log.GetNextKeyLogPosition(position), 1u);
    EXPECT_EQ(position, strlen("Key:a=SintType:1\n"));
    // start is preset to 9 so the test sees it set to 0.
    unsigned long start = 9, end = 0;
    EXPECT_EQ(log.GetLogStartPosition(start), 1u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(log.GetLogEndPosition(end), 1u);
    EXPECT_EQ(end, position);
    EXPECT_EQ(log.IsInitialized(), 1u);
    log.ExitInstance();
    EXPECT_EQ(log.IsInitialized(), 0u);
    KeyLog::KeyValueType type;
    // After ExitInstance reads fail as well.
    EXPECT_EQ(log.GetNextKeyType(0, type), 0u);
}
