// The device configuration file into the printer dictionary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CConfigFile.h"
#include "ConfigData.h"
#include "FakeDictionary.h"
#include "VexaPaths.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete before the
// caller's ConfigData reads it.
std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// One configuration text, the key looked up in it, whether the dictionary should hold that key,
// and its expected value.
struct LineCase {
    const char* text;
    const char* key;
    bool present;
    unsigned value;
};

// Values are read as hex: "50" gives 0x50, and "12zz" stops at the first non-hex character, giving
// 0x12. A space on either side of '=' loses the key, the first of two lines wins, and "#" lines
// and longer names such as FAMILY_IDX are skipped.
TEST(ConfigDataTest, LinesAndValues) {
    const LineCase cases[] = {
        {"DEVICE_PID=1A2B\n", "DEVICE_PID", true, 0x1A2B},
        {"DEVICE_PID = 1A2B\n", "DEVICE_PID", false, 0},
        {"DEVICE_PID =1A2B\n", "DEVICE_PID", false, 0},
        {"FAMILY_ID=3 remark\n", "FAMILY_ID", true, 3},
        {"FAMILY_ID=0x50\n", "FAMILY_ID", true, 0x50},
        {"  FAMILY_ID=50  \n", "FAMILY_ID", true, 0x50},
        {"FAMILY_ID=7\nFAMILY_ID=8\n", "FAMILY_ID", true, 7},
        {"#FAMILY_ID=7\nFAMILY_ID=9\n", "FAMILY_ID", true, 9},
        {"FAMILY_ID=\n", "FAMILY_ID", false, 0},
        {"FAMILY_ID=12zz\n", "FAMILY_ID", true, 0x12},
        {"FAMILY_ID=zz\n", "FAMILY_ID", true, 0},
        {"FAMILY_IDX=5\nFAMILY_ID=6", "FAMILY_ID", true, 6},
    };
    int n = 0;
    for (const LineCase& c : cases) {
        std::string path = WriteFile("case" + std::to_string(n++) + ".conf", c.text);
        FakeDictionary dictionary;
        ConfigData config(&dictionary, path);
        // Initialize gives 3 whether or not the key was found.
        EXPECT_EQ(config.Initialize(), 3);
        // The fourteen names map in order onto dictionary keys 78 to 91. DEVICE_PID is first at 78
        // and FAMILY_ID is last at 91.
        int key = std::string(c.key) == "FAMILY_ID" ? 91 : 78;
        EXPECT_EQ(dictionary.Has(key), c.present) << c.text;
        if (c.present) {
            EXPECT_EQ(dictionary.Int(key), c.value) << c.text;
        }
    }
}

TEST(ConfigDataTest, EveryKeyToItsDictionaryKey) {
    const char* names[] = {"DEVICE_PID", "DEVICE_VID", "NUMBER_DEVICES", "SOFTWAREDRELSUPPORT",
                           "DEFAULT_CART_SLOT1", "DEFAULT_CART_SLOT2", "BASE_PRINTER_ID",
                           "DOWNLOAD_FIRMWARE", "BIN_STYLE", "INK_STYLE", "INK_OUT_ERROR_ON",
                           "NUMBER_OF_PRODUCTS", "ALIGNMENT_METHOD", "FAMILY_ID"};
    std::string text;
    for (int i = 0; i < 14; ++i)
        text += std::string(names[i]) + "=1" + "0123456789ABCDEF"[i] + "\n";
    FakeDictionary dictionary;
    ConfigData config(&dictionary, WriteFile("all.conf", text));
    config.Initialize();
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(dictionary.Int(78 + i), 0x10u + i) << names[i];
}

// A missing file still gives 3 and sets no key. GetDataInt then gives 2 and zeroes its output (99
// becomes 0). A null dictionary gives 1.
TEST(ConfigDataTest, MissingFileOrDictionary) {
    FakeDictionary dictionary;
    ConfigData config(&dictionary, testing::TempDir() + "/no-such.conf");
    EXPECT_EQ(config.Initialize(), 3);
    for (int key = 78; key <= 91; ++key)
        EXPECT_FALSE(dictionary.Has(key));
    unsigned value = 99;
    EXPECT_EQ(config.GetDataInt("FAMILY_ID", value), 2);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ConfigData(nullptr).Initialize(), 1);
}

// Standard output carries the printer's data, so lookups may log only to stderr. A key that is
// absent yields an empty string and still logs its DEBUG line.
TEST(ConfigDataTest, NothingOnStandardOutput) {
    std::string path = WriteFile("echo.conf", "FAMILY_ID=50\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CConfigFile file;
    EXPECT_EQ(file.GetFeatureValue(path.c_str(), "FAMILY_ID"), "50");
    EXPECT_EQ(file.GetFeatureValue(path.c_str(), "DEVICE_PID"), "");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output is the printer's";
    EXPECT_EQ(err, "DEBUG: FAMILY_ID = 50\nDEBUG: DEVICE_PID = \n");
}

TEST(ConfigDataTest, OverlongLineDoesNotContinueAsALine) {
    // The rest of a line longer than the buffer would read as "FAMILY_ID=66".
    std::string text = "# " + std::string(CConfigFile::LINE_BUFFER_SIZE - 3, 'x') +
                       "FAMILY_ID=66\nFAMILY_ID=5\n";
    FakeDictionary dictionary;
    ConfigData config(&dictionary, WriteFile("long.conf", text));
    config.Initialize();
    EXPECT_EQ(dictionary.Int(91), 5u);
}

// Only "usb" lines with two hex fields count, so the result is 2. Hex case and leading zeros do
// not matter, and the IDs of the last device line are the ones kept (0x51, not 0x50).
TEST(ConfigDataTest, DeviceList) {
    std::string path = WriteFile("usb.conf", "# devices\nusb 2f0c 50\n\nusb 2F0C 0051\nother\n");
    CConfigFile file;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.ReadConfFile(path.c_str()), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(file.GetVID(), 0x2F0C);
    EXPECT_EQ(file.GetPID(), 0x51);
}

// Reads the installed device configuration, so this result depends on that file as installed.
TEST(ConfigDataTest, ShippedConfiguration) {
    FakeDictionary dictionary;
    ConfigData config(&dictionary);
    EXPECT_EQ(config.GetConfigFilePath(), VEXA_PATH_DEVICE_CONFIG);
    config.Initialize();
    EXPECT_EQ(dictionary.Int(91), 0x50u) << "FAMILY_ID";
    EXPECT_EQ(dictionary.Int(79), 0x2F0Cu) << "DEVICE_VID";
    EXPECT_EQ(dictionary.Int(78), 0x0050u) << "DEVICE_PID";
}

}  // namespace
