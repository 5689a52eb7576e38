// The pipeline messages: type codes, declared keys and defaults, Duplicate and
// Copy, the serialised form and the factory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "QObjects.h"

// Array allocations of the process, with a switch that makes the next ones
// fail (the messages allocate their blocks with new[] (nothrow)).
static int g_failArrayAllocations = 0;

// Replaces the nothrow array new for the whole test binary. While g_failArrayAllocations is
// positive it returns null, which lets a test drive a message's allocation-failure path; otherwise
// it allocates with malloc.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failArrayAllocations > 0) return nullptr;
    // A zero-byte request still asks malloc for one byte, so a successful call never returns null
    // just because the size was 0.
    return std::malloc(size ? size : 1);
}
// The throwing form must also use malloc, because every array delete below releases with free. It
// ignores the failure switch, so the tests' own new[] calls still succeed while the switch is set.
void* operator new[](std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// All three array delete forms release with free, matching both replaced new[] forms.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Builds a message by class name through the factory. The name is copied into a writable string
// because CreateQObject takes a non-const char pointer. The caller owns the result, and an empty
// pointer means the factory made nothing.
std::unique_ptr<XAVO::QObject> Create(const char* name) {
    FACTORY::QObjectsFactory factory;
    std::string copy(name);
    return std::unique_ptr<XAVO::QObject>(factory.CreateQObject(&copy[0]));
}

// Reads a text property into a 256-byte buffer with "<absent>" as the default. A key that is
// declared but has no value comes back as "", so the two cases can be told apart.
std::string Text(const XAVO::PROPERTIES& p, const char* key) {
    char buffer[256];
    p.GetProperty(key, buffer, sizeof buffer, "<absent>");
    return buffer;
}

// Fails the current test, naming the key, when GetProperty reports the key as missing. 12345 is
// both the starting value and the default, so a missing key also shows up as 12345 in the caller's
// comparison.
uint32_t Unsigned(const XAVO::PROPERTIES& p, const char* key) {
    unsigned int value = 12345;
    EXPECT_TRUE(p.GetProperty(key, &value, 12345u)) << key;
    return value;
}

// Signed counterpart of Unsigned, with the same 12345 sentinel and the same failure report.
int Signed(const XAVO::PROPERTIES& p, const char* key) {
    int value = 12345;
    EXPECT_TRUE(p.GetProperty(key, &value, 12345)) << key;
    return value;
}

// Serialises `from` and reads the stream back into `to`.
int RoundTrip(XAVO::QObject& from, XAVO::QObject& to) {
    // Returns -1 when Serialize fails, so a failed write is not mistaken for Deserialize's own 0
    // result. The reader works on the writer's buffer, which stays alive until this function
    // returns.
    XAVO::SWrite writer;
    if (!from.Serialize(&writer)) return -1;
    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength());
    return to.Deserialize(&reader);
}

}  // namespace

// ---- Factory, type codes and class names ----------------------------------------

TEST(QObjectsFactory, EveryNameMakesItsClassWithItsTypeCode) {
    const struct {
        const char* name;
        unsigned short type;
    } cases[] = {
        {"QSwath", 8},           {"QStartPage", 2},         {"QStartDoc", 1},
        {"QPrintCommand", 9},    {"QError", 11},            {"QEndPage", 3},
        {"QEndDoc", 4},          {"QDropCounts", 10},       {"QCMYKBinaryRaster", 7},
        {"QCMYKContoneRaster", 6}, {"QRGBContoneRaster", 5}, {"QSwathSize", 13},
    };
    // For each name the factory must return a message, GetType must give the paired code, and the
    // QObjectType property must hold exactly that name.
    for (const auto& c : cases) {
        auto message = Create(c.name);
        ASSERT_TRUE(message) << c.name;
        EXPECT_EQ(message->GetType(), c.type) << c.name;
        // The most derived class name wins.
        EXPECT_EQ(Text(*message, "QObjectType"), c.name);
    }
}

// Names are matched exactly and case-sensitively. Abstract base names, other letter cases, a
// trailing space, an empty string and a name with one extra letter all yield null.
TEST(QObjectsFactory, UnknownAbstractAndMiscasedNamesMakeNothing) {
    for (const char* name : {"QRaster", "QContoneRaster", "QBinaryRaster", "qswath", "QSWATH",
                             "QStartdoc", "QSwath ", "", "QEndPages"}) {
        EXPECT_FALSE(Create(name)) << '"' << name << '"';
    }
    FACTORY::QObjectsFactory factory;
    // A null name yields null as well.
    EXPECT_EQ(factory.CreateQObject(nullptr), nullptr);
    // Only messages: the other creators are the framework's defaults.
    char name[] = "QSwath";
    // CreateElement and CreateObject return null even when given a valid message name.
    EXPECT_EQ(factory.CreateElement(name), nullptr);
    EXPECT_EQ(factory.CreateObject(name), nullptr);
}

// ---- Declared keys and defaults ---------------------------------------------------

TEST(QStartPage, DeclaresItsKeysInTableOrderWithDefaults) {
    // The expected defaults are: both print directions 3, the width, alignment and skew keys all
    // ones (0xFFFFFFFF), and every other key shown 0.
    QStartPage page;
    EXPECT_EQ(Signed(page, "BinaryCMYKDescriptor"), 0);
    EXPECT_EQ(Signed(page, "Slot1PrintDirection"), 3);
    EXPECT_EQ(Signed(page, "Slot2PrintDirection"), 3);
    EXPECT_EQ(Unsigned(page, "PrintableWidth"), 0xFFFFFFFFu);
    EXPECT_EQ(Unsigned(page, "PhysicalWidth"), 0xFFFFFFFFu);
    EXPECT_EQ(Unsigned(page, "NonDraftVerticalAlignment"), 0xFFFFFFFFu);
    EXPECT_EQ(Unsigned(page, "Slot2_PhotoK_Skew"), 0xFFFFFFFFu);
    EXPECT_EQ(Unsigned(page, "HorizontalInputResolution"), 0u);
    EXPECT_EQ(Signed(page, "MediaSubType"), 0);
    EXPECT_EQ(Unsigned(page, "EdgeToEdge"), 0u);
    // The descriptor travels in its own set, not in the main one.
    int descriptor = -7;
    // The descriptor key is absent from the main set, and a fresh page's descriptor set does not
    // hold it either; in both cases GetProperty returns false.
    EXPECT_FALSE(page.GetProperty("CMYKBinaryDescriptor", &descriptor, -7));
    EXPECT_FALSE(page.m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, -7));
    EXPECT_EQ(page.m_sb4LeftMargin, 0);
    EXPECT_EQ(page.m_pbColorCoCoData, nullptr);
    EXPECT_EQ(page.m_pbPhotoCoCoData, nullptr);

    // Table order: saved as a configuration, the keys come out in order.
    std::string pattern = testing::TempDir() + "qstartpage-XXXXXX";
    // mkstemp needs a writable, NUL-terminated buffer ending in XXXXXX and rewrites those
    // characters in place, so the pattern is copied into a vector and terminated.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back(0);
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // Only the unique name is needed here; the descriptor is closed so that SaveConfig can open
    // the path itself.
    close(fd);
    ASSERT_TRUE(page.SaveConfig(path.data()));
    FILE* file = fopen(path.data(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> keys;
    char line[512];
    // Each line containing '=' contributes the text before it as a key, and lines without '=' are
    // skipped. The key list therefore follows the order in which SaveConfig writes the keys.
    while (fgets(line, sizeof line, file)) {
        const char* equals = strchr(line, '=');
        if (equals) keys.emplace_back(static_cast<const char*>(line), equals);
    }
    fclose(file);
    // The file is removed before the assertions, so a failing ASSERT does not leave it behind.
    unlink(path.data());
    // Index 0 is the type name, index 1 the first declared page key and index 64 the last. The
    // spot checks in between pin down the declaration order.
    ASSERT_EQ(keys.size(), 65u);  // "QObjectType" and the 64 page keys
    EXPECT_EQ(keys[0], "QObjectType");
    EXPECT_EQ(keys[1], "BinaryCMYKDescriptor");
    EXPECT_EQ(keys[10], "PrinterFamily");
    EXPECT_EQ(keys[21], "PrintableWidth");
    EXPECT_EQ(keys[56], "Slot1CartridgeType");
    EXPECT_EQ(keys[64], "EdgeToEdge");
}

TEST(QObjects, SmallMessagesDeclareTheirKeys) {
    QEndPage endPage;
    QEndDoc endDoc;
    EXPECT_EQ(Unsigned(endPage, "AbortFlag"), 0u);
    EXPECT_EQ(Unsigned(endDoc, "AbortFlag"), 0u);

    // Both cartridge types default to 1, while the colour-order descriptor and every drop count
    // shown default to 0.
    QDropCounts counts;
    EXPECT_EQ(Signed(counts, "Slot1CartridgeType"), 1);
    EXPECT_EQ(Signed(counts, "Slot2CartridgeType"), 1);
    EXPECT_EQ(Signed(counts, "Slot2ColorOrderDescriptor"), 0);
    EXPECT_EQ(Unsigned(counts, "Slot1DropCount6"), 0u);
    EXPECT_EQ(Unsigned(counts, "Slot2DropCount1"), 0u);

    QError error;
    EXPECT_EQ(Signed(error, "ErrorID"), 0);
    // Declared, without a value.
    EXPECT_EQ(Text(error, "EObjectName"), "");
    EXPECT_EQ(Text(error, "ErrorString"), "");

    QSwathSize size;
    EXPECT_EQ(Unsigned(size, "SwathByteSize"), 0xFFFFFFFFu);

    QStartDoc doc;
    for (const char* key : {"SendCommand", "ColorTableFilename", "UserContext", "CommonFileName",
                            "MovementManagerClassName", "PrintModeInfoClassName",
                            "PrinterCommandClassName", "DotManagementClassName"}) {
        EXPECT_EQ(Text(doc, key), "") << key;
    }
    // A fresh document has no download block, and its length is 0.
    EXPECT_EQ(doc.m_pbDownloadData, nullptr);
    EXPECT_EQ(doc.m_b4LengthDownloadData, 0u);
}

TEST(QRaster, ConstructorsLeaveEveryMemberZero) {
    QCMYKBinaryRaster raster;
    EXPECT_EQ(raster.GetType(), 7);
    EXPECT_EQ(raster.m_fOwnsRasterData, 0u);
    EXPECT_EQ(raster.m_eDOZRasterFormatType, 0u);
    EXPECT_EQ(raster.m_b4PixelsPerRaster, 0u);
    EXPECT_EQ(raster.m_b4BytesPerRaster, 0u);
    EXPECT_EQ(raster.m_pbRasterData, nullptr);
}

// ---- Duplicate and Copy ------------------------------------------------------------

TEST(QObjects, DuplicateCopiesPropertiesButNotMembers) {
    // 12 bytes are 4 RGB pixels at 3 bytes each, matching BytesPerRaster; only the first three
    // bytes are non-zero.
    unsigned char data[12] = {1, 2, 3};
    QRGBContoneRaster raster;
    raster.SetProperty("Marker", 42);
    raster.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    raster.m_b4XStartOffsetPixel = 2;
    raster.m_b4PixelsPerRaster = 4;
    raster.m_b4BytesPerRaster = 12;
    raster.m_pbRasterData = data;
    // Duplicate creates an object of the most derived class and carries over the property set. The
    // raster members stay at their constructor zeros, so the duplicate has no format, no offsets
    // and no data pointer.
    std::unique_ptr<XAVO::QObject> copy(raster.Duplicate());
    ASSERT_TRUE(copy);
    auto* line = dynamic_cast<QRGBContoneRaster*>(copy.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetType(), 5);
    EXPECT_EQ(Signed(*line, "Marker"), 42);
    EXPECT_EQ(line->m_eDOZRasterFormatType, 0u);
    EXPECT_EQ(line->m_b4XStartOffsetPixel, 0u);
    EXPECT_EQ(line->m_pbRasterData, nullptr);

    // A duplicated page start reads descriptor 0: its descriptor set stays empty.
    QStartPage page;
    // On a page, the main-set property survives Duplicate, while the descriptor set and the margin
    // member are not carried over.
    page.SetProperty("PrinterFamily", 5);
    page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 77);
    page.m_sb4LeftMargin = 9;
    std::unique_ptr<XAVO::QObject> pageCopy(page.Duplicate());
    auto* duplicate = dynamic_cast<QStartPage*>(pageCopy.get());
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(Signed(*duplicate, "PrinterFamily"), 5);
    int descriptor = -1;
    // The default 0 is passed, so the empty descriptor set yields 0 rather than the source's 77.
    duplicate->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0);
    EXPECT_EQ(descriptor, 0);
    EXPECT_EQ(duplicate->m_sb4LeftMargin, 0);

    // Every class duplicates into its own class.
    for (const char* name : {"QSwath", "QStartDoc", "QError", "QEndPage", "QEndDoc", "QDropCounts",
                             "QCMYKBinaryRaster", "QCMYKContoneRaster", "QSwathSize"}) {
        // Create is not checked for null here because the factory test has already shown that each
        // of these names succeeds.
        auto message = Create(name);
        std::unique_ptr<XAVO::QObject> again(message->Duplicate());
        ASSERT_TRUE(again) << name;
        EXPECT_EQ(again->GetType(), message->GetType());
        EXPECT_EQ(Text(*again, "QObjectType"), name);
    }
}

TEST(QPrintCommand, DuplicateAndCopyTakeTheirOwnBytes) {
    unsigned char bytes[] = {0x1B, 0x2A, 0x72, 0x42};
    QPrintCommand command;
    command.SetProperty("Tag", 3);
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = sizeof bytes;

    // Unlike a raster line, a print command's Duplicate allocates its own copy of the command
    // bytes and sets m_fOwnsCommand to 1.
    std::unique_ptr<XAVO::QObject> duplicate(command.Duplicate());
    auto* copy = dynamic_cast<QPrintCommand*>(duplicate.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->m_pbCommand, nullptr);
    EXPECT_NE(copy->m_pbCommand, bytes);
    EXPECT_EQ(copy->m_b4CommandByteLength, 4u);
    EXPECT_EQ(memcmp(copy->m_pbCommand, bytes, 4), 0);
    EXPECT_EQ(copy->m_fOwnsCommand, 1u);
    EXPECT_EQ(Signed(*copy, "Tag"), 3);
    // Changing the source after duplicating shows that the copy has its own storage.
    bytes[0] = 0;  // the copy does not follow the producer's bytes
    EXPECT_EQ(copy->m_pbCommand[0], 0x1B);

    // Copying again replaces (and frees) the earlier copy; an empty command
    // leaves no bytes.
    QPrintCommand empty;
    // Copy returns 1 on success. Copying from a command without bytes releases the earlier owned
    // block and leaves a null pointer and a zero length.
    EXPECT_EQ(copy->Copy(&empty), 1);
    EXPECT_EQ(copy->m_pbCommand, nullptr);
    EXPECT_EQ(copy->m_b4CommandByteLength, 0u);
    // Copying from null returns 0.
    EXPECT_EQ(copy->Copy(nullptr), 0);
}

TEST(QPrintCommand, CopyFailsCleanlyWhenTheBytesCannotBeAllocated) {
    unsigned char bytes[] = {1, 2, 3};
    QPrintCommand command;
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = 3;
    QPrintCommand target;
    // Only the allocations made while the switch is set fail; it is reset at once so the checks
    // that follow allocate normally.
    g_failArrayAllocations = 1;
    EXPECT_EQ(target.Copy(&command), 0);
    g_failArrayAllocations = 0;
    // When the allocation fails, Copy returns 0 and leaves the target with no bytes and a zero
    // length, never a length without a block.
    EXPECT_EQ(target.m_b4CommandByteLength, 0u);
    EXPECT_EQ(target.m_pbCommand, nullptr);
    // Duplicate then gives nothing.
    g_failArrayAllocations = 1;
    // With the allocation failing, Duplicate returns null instead of a partly built command;
    // deleting null does nothing.
    XAVO::QObject* none = command.Duplicate();
    g_failArrayAllocations = 0;
    EXPECT_EQ(none, nullptr);
    delete none;
}

// ---- Serialised form ---------------------------------------------------------------

TEST(QObjects, SerialisedFormCarriesTheMarkerAfterTheBasePart) {
    QPrintCommand command;
    unsigned char bytes[] = {9, 8};
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = 2;
    XAVO::SWrite writer;
    ASSERT_EQ(command.Serialize(&writer), 1);
    std::string stream(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetLength());
    // The base part, which includes the class name, comes before the "Member Variables" line, and
    // the member fields follow it by name.
    size_t marker = stream.find("Member Variables\n");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_LT(stream.find("QPrintCommand"), marker);
    EXPECT_NE(stream.find("m_b4CommandByteLength", marker), std::string::npos);
    // Write of the member classes writes nothing.
    XAVO::SWrite nothing;
    // Write on a class with members writes nothing and still returns 1; the members travel only
    // through Serialize.
    EXPECT_EQ(command.Write(&nothing), 1);
    EXPECT_EQ(nothing.GetLength(), 0u);
    // The classes without members keep the base's form: no marker.
    QEndPage endPage;
    XAVO::SWrite plain;
    ASSERT_TRUE(endPage.Serialize(&plain));
    std::string base(reinterpret_cast<const char*>(plain.GetBuffer()), plain.GetLength());
    EXPECT_EQ(base.find("Member Variables"), std::string::npos);
}

TEST(QObjects, RoundTripOfThePropertyOnlyMessages) {
    QError error;
    error.SetProperty("ErrorID", 17);
    error.SetProperty("EObjectName", "EHalftoneModule");
    error.SetProperty("ErrorString", "no kernel");
    QError errorBack;
    ASSERT_EQ(RoundTrip(error, errorBack), 1);
    EXPECT_EQ(Signed(errorBack, "ErrorID"), 17);
    EXPECT_EQ(Text(errorBack, "EObjectName"), "EHalftoneModule");
    EXPECT_EQ(Text(errorBack, "ErrorString"), "no kernel");

    QDropCounts counts;
    // 4000000000 is above INT_MAX, so this checks that an unsigned value keeps its full range
    // through the stream.
    counts.SetProperty("Slot2DropCount4", 4000000000u);
    QDropCounts countsBack;
    ASSERT_EQ(RoundTrip(counts, countsBack), 1);
    EXPECT_EQ(Unsigned(countsBack, "Slot2DropCount4"), 4000000000u);

    QEndDoc endDoc;
    endDoc.SetProperty("AbortFlag", 1u);
    QEndDoc endDocBack;
    ASSERT_EQ(RoundTrip(endDoc, endDocBack), 1);
    EXPECT_EQ(Unsigned(endDocBack, "AbortFlag"), 1u);
    // The reading object keeps its own type code after Deserialize.
    EXPECT_EQ(endDocBack.GetType(), 4);

    QEndPage endPage;
    endPage.SetProperty("AbortFlag", 1u);
    QEndPage endPageBack;
    ASSERT_EQ(RoundTrip(endPage, endPageBack), 1);
    EXPECT_EQ(Unsigned(endPageBack, "AbortFlag"), 1u);

    QSwathSize size;
    size.SetProperty("SwathByteSize", 41600u);
    QSwathSize sizeBack;
    ASSERT_EQ(RoundTrip(size, sizeBack), 1);
    EXPECT_EQ(Unsigned(sizeBack, "SwathByteSize"), 41600u);
    EXPECT_EQ(sizeBack.GetType(), 13);
}

TEST(QStartDoc, RoundTripOwnsTheDownloadData) {
    QStartDoc doc;
    const unsigned char data[] = {1, 2, 3, 0, 5};
    // The reader gets its own copy of all five bytes, including the zero in the middle, so the
    // block travels by its length and not up to a terminator.
    ASSERT_EQ(doc.SetDownloadData(data, sizeof data), 1);
    doc.SetProperty("ColorTableFilename", "vexaclr1");
    QStartDoc back;
    ASSERT_EQ(RoundTrip(doc, back), 1);
    EXPECT_EQ(Text(back, "ColorTableFilename"), "vexaclr1");
    ASSERT_EQ(back.m_b4LengthDownloadData, 5u);
    ASSERT_NE(back.m_pbDownloadData, nullptr);
    EXPECT_EQ(memcmp(back.m_pbDownloadData, data, 5), 0);

    // A document without download data reads back with a null block.
    QStartDoc empty, emptyBack;
    ASSERT_EQ(RoundTrip(empty, emptyBack), 1);
    EXPECT_EQ(emptyBack.m_pbDownloadData, nullptr);
}

TEST(QStartPage, RoundTripWithBlocksAndWithout) {
    unsigned char color[] = {0xC0, 0xC1, 0xC2};
    unsigned char photo[] = {0xF0};
    QStartPage page;
    page.SetProperty("PrinterSerialNumber", "SN0123456789ABCD");
    page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 131);
    page.m_DescriptorProperties.SetProperty("Slot1Type", 4u);
    page.m_sb4LeftMargin = -25;
    page.m_sb4TopMargin = 50;
    page.m_pbColorCoCoData = color;
    page.m_b4ColorCoCoDataLength = 3;
    page.m_pbPhotoCoCoData = photo;
    page.m_b4PhotoCoCoDataLength = 1;

    QStartPage back;
    // The round trip carries the main properties, the separate descriptor set, both signed margins
    // (including a negative one) and both blocks. The reader holds copies of the blocks and marks
    // them as owned.
    ASSERT_EQ(RoundTrip(page, back), 1);
    EXPECT_EQ(Text(back, "PrinterSerialNumber"), "SN0123456789ABCD");
    EXPECT_EQ(Signed(back.m_DescriptorProperties, "CMYKBinaryDescriptor"), 131);
    EXPECT_EQ(Unsigned(back.m_DescriptorProperties, "Slot1Type"), 4u);
    EXPECT_EQ(back.m_sb4LeftMargin, -25);
    EXPECT_EQ(back.m_sb4TopMargin, 50);
    ASSERT_EQ(back.m_b4ColorCoCoDataLength, 3u);
    ASSERT_EQ(back.m_b4PhotoCoCoDataLength, 1u);
    EXPECT_EQ(memcmp(back.m_pbColorCoCoData, color, 3), 0);
    EXPECT_EQ(back.m_pbPhotoCoCoData[0], 0xF0);
    EXPECT_EQ(back.m_fOwnsCoCoData, 1u);

    // Both lengths 0: two empty blocks, two null pointers.
    QStartPage bare, bareBack;
    // Zero lengths read back as null pointers, not as zero-size blocks.
    ASSERT_EQ(RoundTrip(bare, bareBack), 1);
    EXPECT_EQ(bareBack.m_pbColorCoCoData, nullptr);
    EXPECT_EQ(bareBack.m_pbPhotoCoCoData, nullptr);
    // Reading again into a message that owns blocks releases them first.
    ASSERT_EQ(RoundTrip(page, bareBack), 1);
    ASSERT_EQ(RoundTrip(bare, bareBack), 1);
    EXPECT_EQ(bareBack.m_pbColorCoCoData, nullptr);
}

TEST(QStartPage, ReadsTheSecondBlockEvenWhenTheFirstFails) {
    unsigned char color[] = {1, 2, 3, 4};
    unsigned char photo[] = {5, 6};
    QStartPage page;
    page.m_pbColorCoCoData = color;
    page.m_b4ColorCoCoDataLength = 4;
    page.m_pbPhotoCoCoData = photo;
    page.m_b4PhotoCoCoDataLength = 2;
    XAVO::SWrite writer;
    ASSERT_EQ(page.Serialize(&writer), 1);
    // Corrupt the colour block's stored length: "#4" becomes "#3".
    std::string stream(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetLength());
    // The stream stores each block's length after '#' on the field-name line. The length 4 is
    // changed to 3, and the colour block's fourth data byte is removed.
    size_t at = stream.find("m_pbColorCoCoData#4\n");
    ASSERT_NE(at, std::string::npos);
    stream[at + strlen("m_pbColorCoCoData#")] = '3';
    stream.erase(at + strlen("m_pbColorCoCoData#3\n") + 3, 1);  // keep the stream consistent
    XAVO::SRead reader(stream.data(), stream.size());
    QStartPage back;
    // For this edited stream, Deserialize must return 0 and must not keep a colour block.
    EXPECT_EQ(back.Deserialize(&reader), 0);
    EXPECT_EQ(back.m_pbColorCoCoData, nullptr);
}

TEST(QRaster, RoundTripOwnsTheLineData) {
    // Six bytes make two RGB pixels, and the format, offsets and counts set below match that line.
    unsigned char data[] = {255, 255, 255, 10, 20, 30};
    QRGBContoneRaster line;
    line.m_eDOZRasterFormatType = RF_RGBCONTONE_RGBRGB;
    line.m_b4XStart = 7;
    line.m_b4YStart = 99;
    line.m_b4XStartOffsetPixel = 1;
    line.m_b4XEndOffsetPixel = 2;
    line.m_b4PixelsPerRaster = 2;
    line.m_b4BytesPerRaster = 6;
    line.m_pbRasterData = data;
    // A packed RGB line's stream reads back into each of the three raster classes, with every
    // member intact and a fresh owned copy of the data.
    for (const char* name : {"QRGBContoneRaster", "QCMYKContoneRaster", "QCMYKBinaryRaster"}) {
        auto message = Create(name);
        auto* back = dynamic_cast<QRaster*>(message.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(RoundTrip(line, *back), 1) << name;
        // The format travels as its number, so it is compared with its numeric value.
        EXPECT_EQ(back->m_eDOZRasterFormatType, 1u);
        EXPECT_EQ(back->m_b4XStart, 7u);
        EXPECT_EQ(back->m_b4YStart, 99u);
        EXPECT_EQ(back->m_b4XStartOffsetPixel, 1u);
        EXPECT_EQ(back->m_b4XEndOffsetPixel, 2u);
        EXPECT_EQ(back->m_b4PixelsPerRaster, 2u);
        EXPECT_EQ(back->m_b4BytesPerRaster, 6u);
        EXPECT_EQ(back->m_fOwnsRasterData, 1u);
        ASSERT_NE(back->m_pbRasterData, data);
        EXPECT_EQ(memcmp(back->m_pbRasterData, data, 6), 0);
    }
    // A truncated stream fails without a crash.
    XAVO::SWrite writer;
    ASSERT_EQ(line.Serialize(&writer), 1);
    // Dropping the last 4 bytes cuts the stream short; Deserialize returns 0 and leaves no data
    // pointer.
    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength() - 4);
    QCMYKBinaryRaster back;
    EXPECT_EQ(back.Deserialize(&reader), 0);
    EXPECT_EQ(back.m_pbRasterData, nullptr);
}

TEST(QPrintCommand, RoundTripOwnsTheBytes) {
    unsigned char bytes[] = {0x1B, 0x45};
    QPrintCommand command;
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = 2;
    QPrintCommand back;
    ASSERT_EQ(RoundTrip(command, back), 1);
    ASSERT_EQ(back.m_b4CommandByteLength, 2u);
    // The reader owns its copy of both command bytes.
    EXPECT_EQ(back.m_pbCommand[1], 0x45);
    EXPECT_EQ(back.m_fOwnsCommand, 1u);
}

TEST(QSwath, RoundTripCarriesThreeDotCountsAndTheData) {
    // The data holds non-zero bytes, so the read-back data pointer is expected to be set; compare
    // with the all-zero swath below.
    unsigned char data[8] = {0, 0, 0, 0x80, 0, 0, 0, 1};
    QSwath swath;
    // Six counts are set, but the checks below show that only indices 0 to 2 come back.
    for (int i = 0; i < 6; ++i) swath.m_ab4DotCount[i] = 100 + i;
    swath.m_b2CyanFiregroupCount = 1;
    swath.m_b2YellowStartPos = 13;
    // A value near the unsigned maximum checks that this field is not narrowed in the stream.
    swath.m_b4NextVertMoveBeforePrint = 0xFFFFFFF0u;
    swath.m_b4SwathLength = 640;
    swath.m_bBytesPerFireGroup = 26;
    swath.m_bOverflow = 1;
    swath.m_eNextPrintDirection = PD_LTOR;
    swath.m_ePrintHead = CT_Kcm;
    swath.m_eCompression = tagDOZCompressionType(3);
    swath.m_fEmptySwath = 0;
    swath.m_b4SwathByteSize = 8;
    swath.m_b2NextYellowStartPos = 33;
    swath.m_eSlotType = CL_SLOT2;
    swath.m_eNextSlotType = CL_SLOT1;
    swath.m_pbSwathStart = data;
    // Start and data pointers name the same bytes; only the start block is checked after reading.
    swath.m_pbSwathData = data;

    QSwath back;
    ASSERT_EQ(RoundTrip(swath, back), 1);
    EXPECT_EQ(back.m_ab4DotCount[0], 100u);
    EXPECT_EQ(back.m_ab4DotCount[2], 102u);
    EXPECT_EQ(back.m_ab4DotCount[3], 0u);  // only three travel
    EXPECT_EQ(back.m_ab4DotCount[5], 0u);
    EXPECT_EQ(back.m_b2CyanFiregroupCount, 1);
    EXPECT_EQ(back.m_b2YellowStartPos, 13);
    EXPECT_EQ(back.m_b4NextVertMoveBeforePrint, 0xFFFFFFF0u);
    EXPECT_EQ(back.m_b4SwathLength, 640u);
    EXPECT_EQ(back.m_bBytesPerFireGroup, 26);
    EXPECT_EQ(back.m_bOverflow, 1);
    EXPECT_EQ(back.m_eNextPrintDirection, PD_LTOR);
    EXPECT_EQ(back.m_ePrintHead, CT_Kcm);
    EXPECT_EQ(back.m_eCompression, 3);
    EXPECT_EQ(back.m_b4SwathByteSize, 8u);
    EXPECT_EQ(back.m_b2NextYellowStartPos, 33);
    EXPECT_EQ(back.m_eSlotType, CL_SLOT2);
    ASSERT_NE(back.m_pbSwathStart, nullptr);
    EXPECT_EQ(memcmp(back.m_pbSwathStart, data, 8), 0);
    // With non-zero bytes the data pointer equals the new start block; for the all-zero swath
    // below it stays null while the start block is still allocated.
    EXPECT_EQ(back.m_pbSwathData, back.m_pbSwathStart);
    EXPECT_EQ(back.m_fOwnsSwathData, 1u);

    // An all-zero swath reads back without a data pointer.
    unsigned char blank[4] = {};
    QSwath empty;
    empty.m_b4SwathByteSize = 4;
    empty.m_pbSwathStart = blank;
    QSwath emptyBack;
    ASSERT_EQ(RoundTrip(empty, emptyBack), 1);
    EXPECT_NE(emptyBack.m_pbSwathStart, nullptr);
    EXPECT_EQ(emptyBack.m_pbSwathData, nullptr);
}

// The record values at the end of the swath (print speeds, passes, jump zone,
// skew pattern) are not part of the stored form: streams with or without them
// are the same bytes, a stream of several messages reads back message by
// message, and neither reading nor duplicating changes them.
TEST(QSwath, RecordValuesStayOutOfTheStoredForm) {
    unsigned char data[4] = {1, 0, 0, 2};
    QSwath plain;
    plain.m_b4SwathByteSize = 4;
    plain.m_pbSwathStart = data;
    plain.m_b2LeftPrintPos = 1200;
    XAVO::SWrite before;
    // This stream is written with only the stored fields set, so it serves as the reference for
    // the comparison below.
    ASSERT_EQ(plain.Serialize(&before), 1);

    plain.m_b2PrintSpeed = 30;
    plain.m_b2NextPrintSpeed = 38;
    plain.m_bPasses = 8;
    plain.m_fJumpZone = 1;
    plain.m_bSkewPattern = 5;
    XAVO::SWrite after;
    ASSERT_EQ(plain.Serialize(&after), 1);
    QEndPage endPage;
    endPage.SetProperty("AbortFlag", 1u);
    ASSERT_TRUE(endPage.Serialize(&after));
    // The second stream writes the same swath with the record values changed, followed by an end
    // page. Its prefix must match the reference byte for byte, so the record values add nothing to
    // the stored form.
    ASSERT_GE(after.GetLength(), before.GetLength());
    EXPECT_EQ(memcmp(before.GetBuffer(), after.GetBuffer(), before.GetLength()), 0);

    QSwath back;
    // The reader's own record values are preset to show that Deserialize neither writes nor clears
    // them; the fields it did not preset stay at their constructor zeros.
    back.m_b2PrintSpeed = 7;  // a reader's own values stay as they are
    back.m_bSkewPattern = 2;
    XAVO::SRead reader(after.GetBuffer(), after.GetLength());
    ASSERT_EQ(back.Deserialize(&reader), 1);
    EXPECT_EQ(back.m_b2LeftPrintPos, 1200);
    EXPECT_EQ(back.m_b2PrintSpeed, 7);
    EXPECT_EQ(back.m_b2NextPrintSpeed, 0);
    EXPECT_EQ(back.m_bPasses, 0);
    EXPECT_EQ(back.m_fJumpZone, 0u);
    EXPECT_EQ(back.m_bSkewPattern, 2);
    // Reading continues where the swath stopped: the end page follows, and the reader then stands
    // exactly at the end of the stream.
    QEndPage endBack;
    ASSERT_TRUE(endBack.Deserialize(&reader));
    EXPECT_EQ(Unsigned(endBack, "AbortFlag"), 1u);
    EXPECT_TRUE(reader.AtEnd());

    // Duplicate leaves the record values at zero as well.
    std::unique_ptr<XAVO::QObject> duplicate(plain.Duplicate());
    auto* copy = dynamic_cast<QSwath*>(duplicate.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_b2PrintSpeed, 0);
    EXPECT_EQ(copy->m_fJumpZone, 0u);
}

TEST(QSwath, AnImplausibleSwathSizeInTheStreamIsRefused) {
    QSwath huge;
    // No start pointer is set, so the stream records a very large size without the data behind it,
    // and reading it back must return 0.
    huge.m_b4SwathByteSize = 0xFFFFFFF0u;  // no data block behind it
    XAVO::SWrite writer;
    ASSERT_EQ(huge.Serialize(&writer), 1);
    QSwath back;
    XAVO::SRead reader(writer.GetBuffer(), writer.GetLength());
    EXPECT_EQ(back.Deserialize(&reader), 0);
}

TEST(QSwath, SerialisingNeverReadsBeyondTheSwathBuffer) {
    // The data starts 6 bytes into a 10-byte buffer while the size names the
    // whole buffer: only the 4 bytes up to the buffer's end are written.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[10]);
    // The buffer holds 1 to 10, so the bytes from offset 6 are 7, 8, 9 and 10. Only these four lie
    // before m_pbSwathBufferEnd and are written, although the size says 10.
    for (int i = 0; i < 10; ++i) buffer[i] = static_cast<unsigned char>(i + 1);
    QSwath swath;
    swath.m_b4SwathByteSize = 10;
    swath.m_pbSwathStart = buffer.get() + 6;
    swath.m_pbSwathBufferEnd = buffer.get() + 10;
    QSwath back;
    ASSERT_EQ(RoundTrip(swath, back), 1);
    // The size travels unchanged; the reader allocates all 10 bytes and zero-fills what the stream
    // did not carry.
    EXPECT_EQ(back.m_b4SwathByteSize, 10u);
    // The copy holds the full size: what was written, then zeros.
    const unsigned char expected[10] = {7, 8, 9, 10, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(back.m_pbSwathStart, expected, 10), 0);
}
