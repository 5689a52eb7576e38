// Typed property sets: conversions, truncation, configuration files.
#include "TempDir.h"
#include "XAVO.h"

#include <climits>
#include <cstring>
#include <string>

using XAVO::PROPERTIES;

// The stored kind follows the argument type. A read into the same type returns the value and
// ignores its default.
TEST(Properties, TypedRoundTripsAndDefaults)
{
    PROPERTIES set;
    EXPECT_TRUE(set.SetProperty("Int", -5));
    EXPECT_TRUE(set.SetProperty("U32", 0xFFFFFFFFul));
    EXPECT_TRUE(set.SetProperty("U16", static_cast<unsigned short>(65535)));
    // The trailing argument is the section, so Text exists only in Other.
    EXPECT_TRUE(set.SetProperty("Text", "hello", "Other"));

    int i = 0;
    unsigned long ul = 0;
    unsigned short us = 0;
    char text[16];
    EXPECT_TRUE(set.GetProperty("Int", &i, 7));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(set.GetProperty("U32", &ul, 7ul));
    EXPECT_EQ(ul, 0xFFFFFFFFul);
    EXPECT_TRUE(set.GetProperty("U16", &us, 7));
    EXPECT_EQ(us, 65535);
    EXPECT_TRUE(set.GetProperty("Text", text, sizeof text, "dflt", "Other"));
    EXPECT_STREQ(text, "hello");

    // Absent key or a key of another section: 0 and the default.
    EXPECT_FALSE(set.GetProperty("Missing", &i, 7));
    EXPECT_EQ(i, 7);
    // A read without a section name looks in the default section, where Text is absent, so the
    // default is copied out.
    EXPECT_FALSE(set.GetProperty("Text", text, sizeof text, "dflt"));
    EXPECT_STREQ(text, "dflt");
    // Int exists only in the default section, so asking Other misses; sections keep separate keys.
    EXPECT_FALSE(set.GetProperty("Int", &us, 9, "Other"));
    EXPECT_EQ(us, 9);
    EXPECT_EQ(set.GetPropertyLength("Missing"), 0u);

    // Replacing keeps one key and takes the new kind.
    EXPECT_TRUE(set.SetProperty("Int", "abc"));
    // A text read of the former integer returns the new string rather than -5.
    EXPECT_TRUE(set.GetProperty("Int", text, sizeof text, ""));
    EXPECT_STREQ(text, "abc");
}

TEST(Properties, ConvertsBetweenTextAndNumbers)
{
    // Each text is stored and then read as long long. A sign, surrounding blanks and a 0x prefix
    // are accepted (0x1F gives 31). Empty text, trailing letters, words and a 20-digit value
    // beyond long long are refused.
    struct Case {
        const char* text;
        bool number;
        long long value;
    } cases[] = {
        {"17", true, 17},         {" -42 ", true, -42},  {"+8", true, 8},
        {"0x1F", true, 31},       {"4294967295", true, 4294967295LL},
        {"", false, 0},           {"12abc", false, 0},   {"FALSE", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PROPERTIES set;
        set.SetProperty("Key", c.text);
        long long value = -1;
        // GetProperty returns nonzero on success. A failed read leaves the default -1 in value,
        // which is why the expectation falls back to -1.
        EXPECT_EQ(set.GetProperty("Key", &value, -1LL) != 0, c.number);
        EXPECT_EQ(value, c.number ? c.value : -1);
    }

    // Numbers read as text give their decimal form.
    PROPERTIES set;
    set.SetProperty("ErrorID", 17);
    set.SetProperty("Negative", -3);
    set.SetProperty("Big", 0xFFFFFFFFu);
    char text[32];
    EXPECT_TRUE(set.GetProperty("ErrorID", text, sizeof text, ""));
    EXPECT_STREQ(text, "17");
    // A number's length is the length of its decimal text without a terminator: 2 for 17.
    EXPECT_EQ(set.GetPropertyLength("ErrorID"), 2u);
    EXPECT_TRUE(set.GetProperty("Negative", text, sizeof text, ""));
    EXPECT_STREQ(text, "-3");
    EXPECT_TRUE(set.GetProperty("Big", text, sizeof text, ""));
    // 0xFFFFFFFF prints as unsigned 4294967295, not as -1.
    EXPECT_STREQ(text, "4294967295");
}

TEST(Properties, NarrowerReadsKeepTheLowBitsAndPointersFit)
{
    PROPERTIES set;
    set.SetProperty("Wide", 0x12345678u);
    set.SetProperty("Minus", -1);
    unsigned short us;
    unsigned char uc;
    unsigned int ui;
    // Reading 0x12345678 into 16 bits gives 0x5678 and into 8 bits gives 0x78. The high bits are
    // dropped rather than clamped, and the read still succeeds.
    EXPECT_TRUE(set.GetProperty("Wide", &us));
    EXPECT_EQ(us, 0x5678);
    EXPECT_TRUE(set.GetProperty("Wide", &uc));
    EXPECT_EQ(uc, 0x78);
    // -1 read into an unsigned int wraps to 0xFFFFFFFF.
    EXPECT_TRUE(set.GetProperty("Minus", &ui));
    EXPECT_EQ(ui, 0xFFFFFFFFu);

    int object = 0;
    // A pointer stored as unsigned long must come back unchanged, so the stored width has to hold
    // an address.
    set.SetProperty("Address", reinterpret_cast<unsigned long>(&object));
    unsigned long back = 0;
    EXPECT_TRUE(set.GetProperty("Address", &back));
    EXPECT_EQ(reinterpret_cast<int*>(back), &object);
}

TEST(Properties, TextReadsAlwaysTerminateInsideTheBuffer)
{
    PROPERTIES set;
    set.SetProperty("Name", "ABCDEFGH");
    set.SetProperty("Number", 123456);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Size 4 copies three characters plus a terminator at index 3; index 4 keeps its x, so nothing
    // is written past the size.
    EXPECT_TRUE(set.GetProperty("Name", buffer, 4, ""));
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(buffer[4], 'x');
    // Numbers are cut the same way: 123456 becomes 123.
    EXPECT_TRUE(set.GetProperty("Number", buffer, 4, ""));
    EXPECT_STREQ(buffer, "123");
    std::memset(buffer, 'x', sizeof buffer);
    // The default obeys the same limit: size 3 gives de and a terminator, and byte 3 stays x.
    EXPECT_FALSE(set.GetProperty("Missing", buffer, 3, "default"));
    EXPECT_STREQ(buffer, "de");
    EXPECT_EQ(buffer[3], 'x');
    buffer[0] = 'y';
    // With size 0 the key is still reported as found, but no byte is written.
    EXPECT_TRUE(set.GetProperty("Name", buffer, 0, "")); // nothing stored
    EXPECT_EQ(buffer[0], 'y');

    // A key declared with no value is present and empty.
    set.SetProperty("Declared", static_cast<const char*>(nullptr));
    // The key exists, so the default d is not used and the result is empty.
    EXPECT_TRUE(set.GetProperty("Declared", buffer, sizeof buffer, "d"));
    EXPECT_STREQ(buffer, "");
    int n;
    // An empty value is no number, so the integer read fails and returns the default.
    EXPECT_FALSE(set.GetProperty("Declared", &n, 5));
    EXPECT_EQ(n, 5);
}

TEST(Properties, CopyReplacesEverything)
{
    PROPERTIES a, b;
    a.SetProperty("A", 1);
    b.SetProperty("B", 2, "Other");
    // The target loses its own keys and takes the source's, sections included.
    EXPECT_TRUE(a.Copy(&b));
    int v;
    EXPECT_FALSE(a.GetProperty("A", &v));
    EXPECT_TRUE(a.GetProperty("B", &v, 0, "Other"));
    EXPECT_EQ(v, 2);
    // Changing the source afterwards leaves the target at 2.
    b.SetProperty("B", 3, "Other"); // the copy is independent
    EXPECT_TRUE(a.GetProperty("B", &v, 0, "Other"));
    EXPECT_EQ(v, 2);
    // A null source is refused.
    EXPECT_FALSE(a.Copy(nullptr));
}

// The fixture from TempDir.h supplies Write, Path and Read, which create, name and read files in a
// temporary folder.
class ConfigFiles : public TempDirTest {};

TEST_F(ConfigFiles, ReadConfigLoadsOneSectionAndKeepsTheOthers)
{
    // The file mixes # and ; comments, a blank line, blanks around =, LF and CRLF endings, and one
    // key that appears in both sections.
    std::string file = Write("cfg.ini",
                             "# engine settings\n"
                             "[Configuration]\n"
                             "UseDebugSettings = 1\n"
                             "; a comment\n"
                             "LogFile=C:\\test.klg\n"
                             "\n"
                             "[Alignment]\r\n"
                             "Slot1SkewValue=7\r\n"
                             "UseDebugSettings=9\r\n");
    PROPERTIES set;
    set.SetProperty("Kept", "yes", "Alignment");
    // These preset keys check three rules. UseDebugSettings must be overwritten by the file's 1.
    // Other must survive because the file lacks it. Kept sits in a section this call does not
    // read.
    set.SetProperty("UseDebugSettings", 5, "Configuration");
    set.SetProperty("Other", 3, "Configuration");

    EXPECT_TRUE(set.ReadConfig(file.c_str(), "Configuration"));
    unsigned short flag;
    char text[32];
    int other;
    // The blanks around = are trimmed, so the value parses as 1.
    EXPECT_TRUE(set.GetProperty("UseDebugSettings", &flag, 0, "Configuration"));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(set.GetProperty("LogFile", text, sizeof text, "", "Configuration"));
    // The backslash in the value arrives as a single literal backslash.
    EXPECT_STREQ(text, "C:\\test.klg");
    EXPECT_TRUE(set.GetProperty("Other", &other, 0, "Configuration"));
    EXPECT_TRUE(set.GetProperty("Kept", text, sizeof text, "", "Alignment"));
    // Alignment was not asked for, so its keys stay unread.
    EXPECT_FALSE(set.GetProperty("Slot1SkewValue", &other, 0, "Alignment"));

    // Loading the second section adds Slot1SkewValue and leaves Configuration's flag at 1, even
    // though Alignment sets its own copy to 9.
    EXPECT_TRUE(set.ReadConfig(file.c_str(), "Alignment"));
    EXPECT_TRUE(set.GetProperty("Slot1SkewValue", &other, 0, "Alignment"));
    EXPECT_EQ(other, 7);
    EXPECT_TRUE(set.GetProperty("Kept", text, sizeof text, "", "Alignment"));
    EXPECT_TRUE(set.GetProperty("UseDebugSettings", &flag, 0, "Configuration"));
    EXPECT_EQ(flag, 1);
}

TEST_F(ConfigFiles, BadConfigurationInputFailsCleanly)
{
    PROPERTIES set;
    set.SetProperty("Kept", 1, "Configuration");
    testing::internal::CaptureStderr();
    // A missing file fails and names the file on stderr.
    EXPECT_FALSE(set.ReadConfig(Path("missing.ini").c_str(), "Configuration"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.ini"), std::string::npos);

    // The lines are: 1 header, 2 good, 3 no =, 4 empty key, 5 unclosed header. Each bad line is
    // reported with its number.
    std::string file = Write("bad.ini", "[Configuration]\nGood=1\nno equals sign\n=value\n[Broken\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(set.ReadConfig(file.c_str(), "Configuration"));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("line 3"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 4"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 5"), std::string::npos) << errors;
    int v;
    EXPECT_TRUE(set.GetProperty("Good", &v, 0, "Configuration")); // the good lines still load
    // Kept survives, so reading a section adds to it rather than clearing it.
    EXPECT_TRUE(set.GetProperty("Kept", &v, 0, "Configuration"));

    // Ten bytes that include NULs and bytes above 0x7F are not text and must be refused.
    std::string binary = Write("binary.ini", std::string("\x7f" "ELF\0\0\x01\n\xff\xfe", 10));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(set.ReadConfig(binary.c_str(), "Configuration"));
    testing::internal::GetCapturedStderr();

    // A file that lacks the requested section fails.
    EXPECT_FALSE(set.ReadConfig(file.c_str(), "NoSuchSection"));
    testing::internal::CaptureStderr();
    // A null file name fails and writes a message.
    EXPECT_FALSE(set.ReadConfig(nullptr, "Configuration"));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // Files larger than 1 MiB are refused whole, before or while reading
    // (a device never ends), without loading any of their keys.
    std::string oversized = "[Configuration]\nFirst=1\n";
    // Filler lines are added until the text exceeds 1 MiB (1048576 bytes), while First sits at the
    // start, well inside the limit.
    while (oversized.size() <= 1024 * 1024)
        oversized += "Filler=0123456789\n";
    // /dev/zero never ends, so only a limit applied while reading can refuse it.
    const std::string files[] = {Write("oversized.ini", oversized), "/dev/zero"};
    for (const std::string& name : files) {
        PROPERTIES fresh;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fresh.ReadConfig(name.c_str(), "Configuration")) << name;
        errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("larger than"), std::string::npos) << name << errors;
        EXPECT_FALSE(fresh.GetProperty("First", &v, 0, "Configuration")) << name;
    }
}

// Sets of many keys, from a configuration file and from a stream, keep every
// key once, in order, and replace on a second setting (the sets are indexed).
TEST_F(ConfigFiles, ManyKeysReadBackInOrderAndReplace)
{
    // 20000 keys force lookups and replacements through a large set. Key7 is set twice in
    // Configuration and once in Other.
    const int count = 20000;
    std::string text = "[Configuration]\n";
    for (int n = 0; n < count; ++n)
        text += "Key" + std::to_string(n) + "=" + std::to_string(n) + "\n";
    // The later Key7 in the same section wins; the Key7 under Other is not loaded.
    text += "Key7=replaced\n[Other]\nKey7=other\n";
    PROPERTIES set;
    ASSERT_TRUE(set.ReadConfig(Write("many.ini", text).c_str(), "Configuration"));

    XAVO::SWrite writer;
    // The set is streamed out and back, then copied, so the loop checks the same keys in all
    // three.
    ASSERT_TRUE(set.Serialize(&writer));
    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength());
    PROPERTIES streamed;
    ASSERT_TRUE(streamed.Deserialize(&reader));
    PROPERTIES copied;
    ASSERT_TRUE(copied.Copy(&streamed));

    for (PROPERTIES* p : {&set, &streamed, &copied}) {
        char value[16];
        for (int n = 0; n < count; ++n) {
            ASSERT_TRUE(p->GetProperty(("Key" + std::to_string(n)).c_str(), value, sizeof value, "", "Configuration"));
            ASSERT_STREQ(value, n == 7 ? "replaced" : std::to_string(n).c_str());
        }
        EXPECT_FALSE(p->GetProperty("Key7", value, sizeof value, "", "Other")); // the section was not asked for
        EXPECT_TRUE(p->SetProperty("Key3", "again", "Configuration"));
        std::string saved = Path("saved.ini");
        // All three sets save to the same path, each overwriting the last.
        ASSERT_TRUE(p->SaveConfig(saved.c_str()));
        std::string back = Read(saved);
        // find equals rfind only when Key3= occurs exactly once.
        EXPECT_EQ(back.find("Key3="), back.rfind("Key3=")); // replaced in place, not added
        // Key2, then the new Key3, then Key4: the replaced value kept its place.
        EXPECT_LT(back.find("Key2="), back.find("Key3=again"));
        EXPECT_LT(back.find("Key3=again"), back.find("Key4="));
    }
}

TEST_F(ConfigFiles, SaveConfigReadsBackInOrder)
{
    PROPERTIES set;
    // Zeta is set before Alpha, so the saved file must keep that order rather than sort it.
    set.SetProperty("Zeta", 1, "Results");
    set.SetProperty("Alpha", -2, "Results");
    // Values with quotes, a line feed, edge blanks, backslashes and nothing at all must survive
    // the save and the reread unchanged.
    set.SetProperty("PopUp", "Please fill in \"Output\".\nLine two", "Standard");
    set.SetProperty("Padded", "  spaced  ", "Standard");
    set.SetProperty("Path", "C:\\dir\\file", "Standard");
    set.SetProperty("Empty", "", "Standard");
    std::string file = Path("saved.ini");
    ASSERT_TRUE(set.SaveConfig(file.c_str()));

    std::string text = Read(file);
    EXPECT_LT(text.find("[Results]"), text.find("[Standard]"));
    EXPECT_LT(text.find("Zeta=1"), text.find("Alpha=-2"));

    PROPERTIES back;
    // Each ReadConfig loads one section, so two calls bring both back.
    ASSERT_TRUE(back.ReadConfig(file.c_str(), "Standard"));
    ASSERT_TRUE(back.ReadConfig(file.c_str(), "Results"));
    char value[64];
    for (const char* key : {"PopUp", "Padded", "Path", "Empty"}) {
        SCOPED_TRACE(key);
        char expected[64];
        // Both reads name no section, so they resolve in the default one, and the test expects the
        // Standard values there.
        set.GetProperty(key, expected, sizeof expected, "");
        // The default ? would show if a key such as Empty were lost.
        EXPECT_TRUE(back.GetProperty(key, value, sizeof value, "?"));
        EXPECT_STREQ(value, expected);
    }
    int n;
    EXPECT_TRUE(back.GetProperty("Alpha", &n, 0, "Results"));
    EXPECT_EQ(n, -2);

    testing::internal::CaptureStderr();
    // A path under folders that do not exist fails and reports on stderr.
    EXPECT_FALSE(set.SaveConfig(Path("no/such/folder.ini").c_str()));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}
