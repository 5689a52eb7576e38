// Tests of the scanner access library through its exported functions, against
// the fake scanner back end.
#include "FakeScanner.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>

namespace {

// Pairs the status GN_ScanRecord returned with the bytes it reported writing. The output is cut to
// the reported length, so callers compare only delivered lines.
struct RecordResult {
    int status;
    Bytes lines;
};

// Each test gets its own fake and a handle registered with it. TearDown destroys the handle and
// then requires every scripted read to have been taken, so a test fails if the library reads fewer
// times than the script expects.
class ScanLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Draining comes before Create so the new handle starts with no bytes carried over.
        // iScanADFStatus is an exported global that tests write directly, so it is reset to feeder
        // 0 for every test.
        DrainCarriedBytes();
        iScanADFStatus = 0;
        Create(ScanParameters());
    }

    void TearDown() override {
        // m_handle stays null if an ASSERT in Create returned early, and then there is nothing to
        // destroy.
        if (m_handle) {
            EXPECT_EQ(GN_ScanDestroyInstance(m_handle), kGood);
        }
        EXPECT_TRUE(fake.reads.empty()) << fake.reads.size() << " scripted reads left unread";
    }

    // Packet bytes carried from an earlier test in the same process are
    // process-wide; read them away with blocks of bytes that are no packet
    // header, until the library reports the bad header.
    static void DrainCarriedBytes() {
        // The drain uses its own fake, so its frames, reads and capacities never appear in the
        // fixture's fake.
        FakeScanner drain;
        Bytes record = MakeRecord(ScanParameters());
        GN_ScanHandle handle = GN_ScanCreateInstance(record.data());
        drain.Register(handle);
        Bytes out(8192);
        // A 4096-byte block of 0xFF has no 1B 53 packet header. Once any carried bytes are used
        // up, the library reports the bad header as kCancelled, as MalformedBlocks shows. The cap
        // of 20 blocks keeps the loop finite.
        for (int i = 0; i < 20; ++i) {
            drain.QueueRead(Bytes(4096, 0xFF));
            int32_t length = 0;
            if (GN_ScanRecord(handle, out.data(), static_cast<int32_t>(out.size()), &length) == kCancelled)
                break;
        }
        GN_ScanDestroyInstance(handle);
        // The drain's log lines are cleared so that tests which compare the whole log see only
        // their own lines.
        FakeScanner::logLines.clear();
    }

    // Create may be called mid-test to change parameters. The old handle is destroyed first and
    // the same fake is registered with the new one. Recorded frames, commands and capacities are
    // kept.
    void Create(const ScanParameters& parameters) {
        if (m_handle)
            GN_ScanDestroyInstance(m_handle);
        Bytes record = MakeRecord(parameters);
        m_handle = GN_ScanCreateInstance(record.data());
        // A failed ASSERT here leaves only Create, not the test, so callers continue even after a
        // failure.
        ASSERT_NE(m_handle, nullptr);
        ASSERT_EQ(fake.Register(m_handle), kGood);
    }

    // One GN_ScanRecord call into a buffer of exactly `maximum` bytes.
    RecordResult Record(int32_t maximum = 4096) {
        Bytes out(maximum);
        // Starting at -1 makes a call that never sets the length fail EXPECT_GE.
        int32_t length = -1;
        const int status = GN_ScanRecord(m_handle, out.data(), maximum, &length);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, maximum);
        // A negative length is clamped to 0 so that resize never gets a huge size_t value.
        out.resize(length < 0 ? 0 : length);
        return {status, out};
    }

    FakeScanner fake;
    GN_ScanHandle m_handle = nullptr;
};

// Consecutive byte values: Range(1, 3) gives {1, 2, 3}. The cast wraps values past 255.
Bytes Range(int first, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(first + i));
    return bytes;
}

// Reference line order: blue-green-red pixels to red-green-blue.
Bytes SwapPixels(Bytes bytes) {
    // Swaps the first and third byte of each whole triple and leaves a 1- or 2-byte tail alone.
    // For example, {1,2,3,4} becomes {3,2,1,4}.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        std::swap(bytes[i], bytes[i + 2]);
    return bytes;
}

// ---------------------------------------------------------------------------
// Interface

TEST(ScanLinkInterface, NullHandleGivesCancelledAndCallsNothing) {
    // There is no fixture, so this fake is never bound to a handle. Any frame, read or log line
    // would come from a call that ignored the null handle.
    FakeScanner fake;
    FakeScanner::logLines.clear();
    unsigned char buffer[16];
    int32_t length = 0;
    // Every entry point, including registration through the fake, must reject a null handle with
    // kCancelled before writing, reading or logging anything.
    const std::function<int()> calls[] = {
        [&] { return fake.Register(nullptr); },
        [] { return GN_ScanProperties(nullptr); },
        [] { return GN_ScanLock(nullptr); },
        [] { return GN_ScanStart(nullptr); },
        [] { return GN_ScanUnlock(nullptr); },
        [] { return GN_ScanADFStatus(nullptr); },
        [] { return GN_ScanAbort(nullptr); },
        [&] { return GN_ScanRecord(nullptr, buffer, sizeof buffer, &length); },
        [] { return GN_ScanDestroyInstance(nullptr); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), kCancelled);
    EXPECT_TRUE(fake.frames.empty());
    EXPECT_TRUE(fake.readCapacities.empty());
    EXPECT_TRUE(FakeScanner::logLines.empty());
}

TEST(ScanLinkInterface, ExportsOnlyTheInterface) {
    // SCANLINK_PATH comes from the build. RTLD_LOCAL keeps the library's symbols out of the global
    // namespace. dlopen of an already loaded library only adds a reference, which dlclose drops
    // again.
    void* library = dlopen(SCANLINK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"GN_ScanCreateInstance", "GN_ScanSetCallbacks", "GN_ScanProperties", "GN_ScanLock",
          "GN_ScanStart", "GN_ScanUnlock", "GN_ScanADFStatus", "GN_ScanAbort", "GN_ScanRecord",
          "GN_ScanDestroyInstance", "iScanADFStatus"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Internal C++ method symbols must not be visible. dlsym must find nothing for these mangled
    // names.
    EXPECT_EQ(dlsym(library, "_ZN11CQelScanner4LockEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN11CQelScanner7NPAWrapEPKhmPhm"), nullptr);
    dlclose(library);
}

TEST(ScanLinkInterface, CallbacksMissingGiveInvalid) {
    // This handle has no callbacks registered. Each call that would talk to the scanner returns
    // kInvalid, GN_ScanRecord still sets the length to 0, and destroying the handle still
    // succeeds.
    Bytes record = MakeRecord(ScanParameters());
    GN_ScanHandle handle = GN_ScanCreateInstance(record.data());
    unsigned char buffer[64];
    int32_t length = 0;
    EXPECT_EQ(GN_ScanProperties(handle), kInvalid);
    EXPECT_EQ(GN_ScanLock(handle), kInvalid);
    EXPECT_EQ(GN_ScanADFStatus(handle), kInvalid);
    EXPECT_EQ(GN_ScanAbort(handle), kInvalid);
    EXPECT_EQ(GN_ScanRecord(handle, buffer, sizeof buffer, &length), kInvalid);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GN_ScanDestroyInstance(handle), kGood);
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(ScanLinkTest, LockFrameCarriesTheScanAreaByteForByte) {
    // Traced values: the width is right minus left, 1100 - 100 = 1000, encoded as E8 03 00 00. The
    // height is 2050 - 50 = 2000, encoded as D0 07. The offsets 100 and 50 become 64 and 32.
    // Resolution 300 appears twice as 2C 01. The settings 1, 2, 3 and filtering 0 appear in that
    // order.
    ScanParameters p;
    p.left = 100, p.right = 1100, p.top = 50, p.bottom = 2050, p.resolution = 300;
    p.filtering = 0, p.setting1 = 1, p.setting2 = 2, p.setting3 = 3;
    Create(p);
    ASSERT_EQ(GN_ScanLock(m_handle), kGood);
    const Bytes expected = {
        0xA5, 0x00, 0x31, 0x10, 0x01, 0x83, 0xAA, 0xBB, 0xCC, 0xDD, 0x02, 0x00,
        0x1B, 0x53, 0x05, 0x00, 0x18, 0x00, 0x80, 0x00, 0x01, 0x02, 0x03, 0x00,
        0xE8, 0x03, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,
        0x32, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x2C, 0x01,
        0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD};
    // There is exactly one frame, because the automatic reply with flag 0x80 answers the lock on
    // the first read.
    ASSERT_EQ(fake.frames.size(), 1u);
    EXPECT_EQ(fake.frames[0], expected);
    // The log repeats the derived width, height, resolutions and offsets. CheckFlag 0 and
    // ConvertFlag 0 come from the 0x80 reply.
    const std::vector<std::string> expectedLog = {
        "DataWrite: m_dwScanWidthPx: 1000\n", "DataWrite: m_dwScanHeightPx: 2000\n",
        "DataWrite: m_iResXdpi: 300\n",       "DataWrite: m_iResYdpi: 300\n",
        "DataWrite: m_dwOffsetHorzPx: 100\n", "DataWrite: m_dwOffsetVertPx: 50\n",
        "DataWrite: m_iFiltering: 0\n",       "CheckFlag: 0\n",
        "ConvertFlag: 0\n"};
    EXPECT_EQ(FakeScanner::logLines, expectedLog);
}

TEST_F(ScanLinkTest, StartFrameTakesLowBytesOfSettingsAndResolution) {
    ScanParameters p;
    // The width is 0x12345, which is right minus left, and it keeps all its bytes (45 23 01 00).
    // The resolution 0x10258 keeps only its low 16 bits, 58 02, which is 600. Filtering 0x104 and
    // the settings 0x1FF and 0x280 keep only their low bytes: 04, FF and 80.
    p.left = 7, p.right = 0x12345 + 7, p.top = 0, p.bottom = 3, p.resolution = 0x10258;  // 600 + 0x10000
    p.filtering = 0x104, p.setting1 = 0x1FF, p.setting2 = 0x280, p.setting3 = 0;
    Create(p);
    ASSERT_EQ(GN_ScanStart(m_handle), kGood);
    // commands holds the decoded command alone, 32 bytes here. The full frame adds 12 bytes before
    // and 8 after, which makes 52.
    ASSERT_EQ(fake.commands.size(), 1u);
    const Bytes expected = {0x1B, 0x53, 0x01, 0x00, 0x18, 0x00, 0x80, 0x00, 0xFF, 0x80, 0x00, 0x04,
                            0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x58, 0x02, 0x58, 0x02};
    EXPECT_EQ(fake.commands[0], expected);
    EXPECT_EQ(fake.frames[0].size(), 52u);
}

TEST_F(ScanLinkTest, CommandsWithoutParametersByteForByte) {
    // Each parameterless command is 8 bytes and is wrapped in the same 12 leading and 8 trailing
    // frame bytes built below.
    const struct {
        const char* name;
        int (*call)(GN_ScanHandle);
        Bytes command;
    } rows[] = {
        {"abort", GN_ScanAbort, {0x1B, 0x53, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"feeder status", GN_ScanADFStatus, {0x1B, 0x53, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00}},
        {"properties", GN_ScanProperties, {0x1B, 0x53, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00}},
        {"unlock", GN_ScanUnlock, {0x1B, 0x53, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recordings are cleared per row so that index 0 is always this row's frame.
        fake.frames.clear();
        fake.commands.clear();
        EXPECT_EQ(row.call(m_handle), kGood);
        ASSERT_EQ(fake.frames.size(), 1u);
        Bytes frame = {0xA5, 0x00, 0x19, 0x10, 0x01, 0x83, 0xAA, 0xBB, 0xCC, 0xDD, 0x02, 0x00};
        frame.insert(frame.end(), row.command.begin(), row.command.end());
        frame.insert(frame.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD});
        EXPECT_EQ(fake.frames[0], frame);
    }
}

// ---------------------------------------------------------------------------
// Replies

TEST_F(ScanLinkTest, ReplyFlagMapsToStatus) {
    // Flags 0x81 to 0x86 give CheckFlag 1 to 6, which map to the listed statuses. Every other flag
    // tried (0x80, 0x87, 0x00, 0xFF) gives CheckFlag 0 and kGood.
    const struct {
        unsigned char flag;
        int check;
        int status;
    } rows[] = {
        {0x80, 0, kGood},   {0x81, 1, kInvalid}, {0x82, 2, kBusy},    {0x83, 3, kBusy},
        {0x84, 4, kDenied}, {0x85, 5, kIoError}, {0x86, 6, kIoError}, {0x87, 0, kGood},
        {0x00, 0, kGood},   {0xFF, 0, kGood},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flag);
        FakeScanner::logLines.clear();
        fake.replyFlag = row.flag;
        EXPECT_EQ(GN_ScanProperties(m_handle), row.status);
        const std::vector<std::string> expected = {"CheckFlag: " + std::to_string(row.check) + "\n",
                                                   "ConvertFlag: " + std::to_string(row.status) + "\n"};
        EXPECT_EQ(FakeScanner::logLines, expected);
    }
}

TEST_F(ScanLinkTest, LockRefusedByTheScanner) {
    // Lock uses the same flag mapping as the properties request: 0x84 refuses with kDenied and
    // 0x82 with kBusy.
    fake.replyFlag = 0x84;
    EXPECT_EQ(GN_ScanLock(m_handle), kDenied);
    fake.replyFlag = 0x82;
    EXPECT_EQ(GN_ScanLock(m_handle), kBusy);
}

TEST_F(ScanLinkTest, RepliesThatDoNotEchoTheCommandAreSkipped) {
    // Four reads do not echo the unlock command: a reply to another command, a data packet, an
    // empty read and a 2-byte read. Each is skipped. The automatic reply then echoes the command,
    // which makes five reads, each offered 500 bytes.
    fake.QueueReply(0x05, 0x84);                  // stale lock reply
    fake.QueueRead(DataPacket(Range(1, 20)));      // data of an earlier scan
    fake.QueueRead({});                           // nothing at all
    fake.QueueRead({0x1B, 0x53});                 // too short to echo anything
    EXPECT_EQ(GN_ScanUnlock(m_handle), kGood);
    EXPECT_EQ(fake.readCapacities, std::vector<int32_t>(5, 500));
}

TEST_F(ScanLinkTest, FailedWriteOrReadEndsTheExchange) {
    // A failed write returns its own status at once, and no reply is read.
    fake.writeResult = kIoError;
    EXPECT_EQ(GN_ScanProperties(m_handle), kIoError);
    EXPECT_TRUE(fake.readCapacities.empty());

    fake.writeResult = 0;
    // With automatic replies off, only the script answers. The foreign 0x0E reply is skipped, and
    // the failing second read returns its kBusy as Start's status after two reads.
    fake.autoReply = false;
    fake.QueueReply(0x0E, 0x80);
    fake.QueueRead({}, kBusy);
    EXPECT_EQ(GN_ScanStart(m_handle), kBusy);
    EXPECT_EQ(fake.readCapacities.size(), 2u);
}

TEST_F(ScanLinkTest, MalformedRepliesGiveIoError) {
    // Each reply echoes its command but is unusable. Six bytes lack the flag at offset 6, and the
    // feeder reply lacks byte 7. A reported length of 501 is above the 500-byte capacity, and a
    // negative length is also rejected.
    fake.autoReply = false;
    const struct {
        const char* name;
        int (*call)(GN_ScanHandle);
        FakeRead read;
    } rows[] = {
        {"flag missing", GN_ScanProperties, {0, {0x1B, 0x53, 0x03, 0, 0, 0}}},
        {"feeder byte missing", GN_ScanADFStatus, {0, {0x1B, 0x53, 0x04, 0, 0, 0, 0x80}}},
        {"length above capacity", GN_ScanUnlock, {0, {0x1B, 0x53, 0x06, 0, 0, 0, 0x80, 0}, true, 501}},
        {"negative length", GN_ScanUnlock, {0, {0x1B, 0x53, 0x06, 0, 0, 0, 0x80, 0}, true, -1}},
    };
    // iScanADFStatus is set beforehand and checked afterwards, proving a malformed feeder reply
    // never overwrites it.
    iScanADFStatus = 3;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.reads.push_back(row.read);
        EXPECT_EQ(row.call(m_handle), kIoError);
    }
    EXPECT_EQ(iScanADFStatus, 3);
}

TEST_F(ScanLinkTest, EndlessForeignRepliesEndWithIoError) {
    fake.autoReply = false;
    fake.endlessForeignReplies = true;
    EXPECT_EQ(GN_ScanProperties(m_handle), kIoError);
    // The library gives up after 65536 reads that never echo the command.
    EXPECT_EQ(fake.readCapacities.size(), 65536u);
}

TEST_F(ScanLinkTest, FeederStatusExchange) {
    // Byte 7 of the reply sets iScanADFStatus when it is 0 to 3. Values 4 and 0xFF give 0. With
    // feeder 2, 1200 dpi or filtering 4 turn the status into kUnsupported, even over a 0x84
    // refusal. Feeder 3 with both settings is still kGood.
    const struct {
        unsigned char byte7;
        unsigned char flag;
        int32_t filtering;
        int32_t resolution;
        int status;
        int32_t feeder;
    } rows[] = {
        {0, 0x80, 0, 300, kGood, 0},         {1, 0x80, 0, 300, kGood, 1},
        {3, 0x80, 4, 1200, kGood, 3},        {4, 0x80, 0, 300, kGood, 0},
        {0xFF, 0x80, 0, 300, kGood, 0},      {2, 0x80, 0, 300, kGood, 2},
        {2, 0x80, 0, 1200, kUnsupported, 2}, {2, 0x80, 4, 300, kUnsupported, 2},
        {2, 0x84, 0, 300, kDenied, 2},       {2, 0x84, 0, 1200, kUnsupported, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "byte7 " << int(row.byte7) << " flag " << int(row.flag)
                                        << " filtering " << row.filtering << " dpi " << row.resolution);
        ScanParameters p;
        p.filtering = row.filtering;
        p.resolution = row.resolution;
        Create(p);
        // The global is primed with 1 so that rows expecting 0 prove it was written.
        iScanADFStatus = 1;
        fake.replyFlag = row.flag;
        fake.replyByte7 = row.byte7;
        EXPECT_EQ(GN_ScanADFStatus(m_handle), row.status);
        EXPECT_EQ(iScanADFStatus, row.feeder);
    }
}

// Here feeder 2 and 1200 dpi are already in place before the call. Even a failed write then
// returns kUnsupported instead of kIoError.
TEST_F(ScanLinkTest, FeederStatusTwoMakesAFailedExchangeUnsupported) {
    ScanParameters p;
    p.resolution = 1200;
    Create(p);
    iScanADFStatus = 2;
    fake.writeResult = kIoError;
    EXPECT_EQ(GN_ScanADFStatus(m_handle), kUnsupported);
}

// ---------------------------------------------------------------------------
// Abort

TEST_F(ScanLinkTest, AbortWritesOnlyAndDropsThePartialLine) {
    // A line is 4 pixels of 3 bytes.
    fake.QueueRead(Concat({DataPacket(Range(1, 7)), StatusPacket(0)}));
    // The 7 data bytes fall short of a 12-byte line (4 pixels of 3 bytes), so nothing is delivered
    // yet.
    RecordResult first = Record();
    EXPECT_EQ(first.status, kGood);
    EXPECT_TRUE(first.lines.empty());

    // Abort writes its frame but reads nothing. The only read recorded is still the one made by
    // the first Record call.
    EXPECT_EQ(GN_ScanAbort(m_handle), kGood);
    EXPECT_TRUE(fake.readCapacities.size() == 1u) << "abort read a reply";
    // A failed write becomes abort's status.
    fake.writeResult = kIoError;
    EXPECT_EQ(GN_ScanAbort(m_handle), kIoError);

    // The carried status packet survives the abort and heads the next block.
    fake.QueueRead(Concat({DataPacket(Range(100, 12)), StatusPacket(0)}));
    // The second block delivers exactly the new 12 bytes. The 7 earlier bytes would have led this
    // line if abort had kept them.
    RecordResult second = Record();
    EXPECT_EQ(second.status, kGood);
    EXPECT_EQ(second.lines, SwapPixels(Range(100, 12)));
}

// ---------------------------------------------------------------------------
// Scan data

TEST_F(ScanLinkTest, StatusPacketAloneGivesItsStatus) {
    // Status bytes 0 to 5 map to distinct results. Both 6 and 0xFF fall back to kCancelled, and
    // each result is logged with its name.
    const struct {
        unsigned char status;
        int result;
        const char* log;
    } rows[] = {
        {0, kGood, "ScanRecord: iResult = 0\t SANE_STATUS_GOOD\n"},
        {1, kEof, "ScanRecord: iResult = 5\t SANE_STATUS_EOF\n"},
        {2, kNoMem, "ScanRecord: iResult = 10\t SANE_STATUS_NO_MEM\n"},
        {3, kCancelled, "ScanRecord: iResult = 2\t SANE_STATUS_CANCELLED\n"},
        {4, kIoError, "ScanRecord: iResult = 9\t SANE_STATUS_IO_ERROR\n"},
        {5, kJammed, "ScanRecord: iResult = 6\t SANE_STATUS_JAMMED\n"},
        {6, kCancelled, "ScanRecord: iResult = 2\t SANE_STATUS_CANCELLED\n"},
        {0xFF, kCancelled, "ScanRecord: iResult = 2\t SANE_STATUS_CANCELLED\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        FakeScanner::logLines.clear();
        fake.QueueRead(StatusPacket(row.status));
        RecordResult r = Record();
        EXPECT_EQ(r.status, row.result);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_TRUE(FakeScanner::HasLog(row.log));
    }
    // With nothing carried, each read is offered exactly the caller's maximum, which is Record's
    // default of 4096.
    EXPECT_EQ(fake.readCapacities, std::vector<int32_t>(8, 4096));
}

TEST_F(ScanLinkTest, EndOfDataPacketAlone) {
    // A length field of 1 means an empty payload. The status byte 1 at offset 8 ends the data with
    // kEof.
    fake.QueueRead({0x1B, 0x53, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01});
    RecordResult r = Record();
    EXPECT_EQ(r.status, kEof);
    EXPECT_TRUE(r.lines.empty());
    const std::vector<std::string> expected = {
        "ScanRecord: malloc BGRTempBuffer: 4096\n", "ScanRecord: malloc USBReadBuffer: 4096\n",
        "ScanRecord: iResult = 0\n", "ScanRecord: iResult = 5\t SANE_STATUS_EOF\n"};
    EXPECT_EQ(FakeScanner::logLines, expected);
}

TEST_F(ScanLinkTest, TwoPacketsAndTheStartOfAThird) {
    // The third packet is split after its first 5 bytes, so only that part arrives in the first
    // block.
    const Bytes third = DataPacket(Range(200, 12));
    fake.QueueRead(Concat({DataPacket(Range(1, 12)), DataPacket(Range(50, 12)), Bytes(third.begin(), third.begin() + 5)}));
    RecordResult first = Record();
    EXPECT_EQ(first.status, kGood);
    // The two whole packets give two lines, each with its pixel bytes swapped.
    EXPECT_EQ(first.lines, Concat({SwapPixels(Range(1, 12)), SwapPixels(Range(50, 12))}));

    // The five carried bytes are put in front of the next block.
    fake.QueueRead(Concat({Bytes(third.begin() + 5, third.end()), StatusPacket(1)}));
    // The read is offered the caller's 100 bytes, but the read buffer is 105 bytes, room for the 5
    // carried bytes in front.
    RecordResult second = Record(100);
    EXPECT_EQ(second.status, kGood);
    EXPECT_EQ(second.lines, SwapPixels(Range(200, 12)));
    EXPECT_EQ(fake.readCapacities, (std::vector<int32_t>{4096, 100}));
    EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: malloc USBReadBuffer: 105\n"));

    // The StatusPacket(1) ended the second block. An empty read then lets it take effect, giving
    // kEof.
    fake.QueueRead({});
    EXPECT_EQ(Record().status, kEof);
}

TEST_F(ScanLinkTest, PacketEndingAtTheBlockEndIsCarried) {
    // A packet ending exactly at the block end is kept back, so no line comes out of this block.
    fake.QueueRead(DataPacket(Range(1, 12)));
    RecordResult first = Record();
    EXPECT_EQ(first.status, kGood);
    EXPECT_TRUE(first.lines.empty());

    // The next block frees the kept packet, and its line is delivered. The status packet now ends
    // this block in turn.
    fake.QueueRead(StatusPacket(1));
    RecordResult second = Record();
    EXPECT_EQ(second.status, kGood);
    EXPECT_EQ(second.lines, SwapPixels(Range(1, 12)));

    fake.QueueRead({}, kIoError);  // a timeout: nothing more comes
    EXPECT_EQ(Record().status, kEof);
}

// A whole scan cut into reads of every size: the lines come out the same.
TEST_F(ScanLinkTest, StreamCutIntoReadsOfAnySize) {
    // The packet sizes sum to 118 payload bytes, including an empty packet. That makes 9 whole
    // lines (108 bytes), and the 10-byte tail is never delivered.
    Bytes payload;
    Bytes stream;
    const int sizes[] = {5, 1, 30, 12, 7, 0, 60, 3};
    int next = 0;
    for (int size : sizes) {
        Bytes part = Range(next, size);
        next += size;
        payload.insert(payload.end(), part.begin(), part.end());
        Bytes packet = DataPacket(part);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    Bytes end = StatusPacket(1);
    stream.insert(stream.end(), end.begin(), end.end());
    // Whole lines of 12 bytes, each reordered; the partial tail is not delivered.
    Bytes expected;
    for (size_t at = 0; at + 12 <= payload.size(); at += 12) {
        Bytes line = SwapPixels(Bytes(payload.begin() + at, payload.begin() + at + 12));
        expected.insert(expected.end(), line.begin(), line.end());
    }

    // Each chunk size, from single bytes up to the whole stream in one read, gets a fresh script
    // ending with an empty read.
    for (size_t chunk : {1u, 2u, 3u, 5u, 8u, 9u, 10u, 13u, 21u, 64u, 4096u}) {
        SCOPED_TRACE(chunk);
        for (size_t at = 0; at < stream.size(); at += chunk)
            fake.QueueRead(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + chunk)));
        fake.QueueRead({});
        Bytes lines;
        int status = kGood;
        // Calls repeat while the status stays kGood. The cap of 1000 ends a run that never reaches
        // kEof.
        for (int call = 0; call < 1000 && status == kGood; ++call) {
            RecordResult r = Record();
            status = r.status;
            lines.insert(lines.end(), r.lines.begin(), r.lines.end());
        }
        EXPECT_EQ(status, kEof);
        EXPECT_EQ(lines, expected);
        // Leftover reads are dropped and the instance is rebuilt so that the next chunk size
        // starts with a new line.
        fake.reads.clear();
        Create(ScanParameters());
    }
}

// The line length is width times bytes per pixel. Colour at feeder 0 or 2 swaps the bytes within
// each pixel. Feeder 1 reverses the whole line byte by byte, for both grey and colour. Two bytes
// per pixel at feeder 3, and grey at feeder 0, stay as read.
TEST_F(ScanLinkTest, LineOrder) {
    const struct {
        const char* name;
        int32_t feeder;
        int32_t bytesPerPixel;
        int32_t width;
        Bytes in;
        Bytes out;
    } rows[] = {
        {"colour", 0, 3, 1, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10}},
        {"colour, feeder 2", 2, 3, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"colour, feeder 1", 1, 3, 2, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"grey", 0, 1, 6, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"grey, feeder 1", 1, 1, 6, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"two bytes", 3, 2, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScanParameters p;
        p.bytesPerPixel = row.bytesPerPixel;
        p.left = 10, p.right = 10 + row.width;
        Create(p);
        iScanADFStatus = row.feeder;
        fake.QueueRead(Concat({DataPacket(row.in), StatusPacket(0)}));
        RecordResult r = Record();
        EXPECT_EQ(r.status, kGood);
        EXPECT_EQ(r.lines, row.out);
        // The status packet that ended the block is consumed here, so the next row starts with
        // nothing carried.
        fake.QueueRead({});
        EXPECT_EQ(Record().status, kGood);
    }
}

// A block may complete more lines than the caller's maximum holds: the rest
// are delivered by the next calls, before anything more is read.
TEST_F(ScanLinkTest, LinesBeyondTheMaximumWaitForTheNextCall) {
    ScanParameters p;
    // A width of 4 with 1 byte per pixel gives 4-byte lines, and a maximum of 5 holds only one
    // line.
    p.bytesPerPixel = 1;  // lines of 4 bytes
    Create(p);
    const Bytes stream = Concat({DataPacket(Range(0, 10)), StatusPacket(1)});
    // An empty data packet is 9 bytes, so this 10-byte packet is 19 bytes. Adding the 9-byte
    // status packet gives 28 bytes, which arrive in six reads of up to 5 bytes.
    for (size_t at = 0; at < stream.size(); at += 5)
        fake.QueueRead(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 5)));
    std::vector<Bytes> calls;
    int status = kGood;
    while (status == kGood && calls.size() < 20) {
        RecordResult r = Record(5);
        status = r.status;
        calls.push_back(r.lines);
    }
    EXPECT_EQ(status, kEof);
    // The fourth read completes the packet: two lines, one per call.
    const std::vector<Bytes> expected = {{}, {}, {}, Range(0, 4), Range(4, 4), {}, {}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(fake.readCapacities, std::vector<int32_t>(6, 5));
}

TEST_F(ScanLinkTest, MaximumBelowOneLineOrLineTooLongIsInvalid) {
    // The default line is 4 pixels of 3 bytes, so 11 bytes cannot hold one.
    EXPECT_EQ(Record(11).status, kInvalid);  // a line is 12 bytes
    const struct {
        int32_t left, right, bytesPerPixel;
    } rows[] = {{0, 10201, 3}, {0, 0, 3}, {10, 5, 3}, {0, 4, 0}, {0, 4, -3}, {0, 30601, 1}};
    for (const auto& row : rows) {
        ScanParameters p;
        p.left = row.left, p.right = row.right, p.bytesPerPixel = row.bytesPerPixel;
        Create(p);
        EXPECT_EQ(Record(65536).status, kInvalid);
    }
    // Invalid parameters are rejected before anything is read.
    EXPECT_TRUE(fake.readCapacities.empty());

    ScanParameters widest;
    widest.right = 10200;
    Create(widest);
    fake.QueueRead(StatusPacket(1));
    // A maximum of 30600 is exactly one line of the widest scan, and the status packet 1 ends it
    // with kEof.
    EXPECT_EQ(Record(30600).status, kEof);
}

// GCC 12 at -O3 takes the table's unwinding path (a row's vector destroyed
// while a later row's initializer throws) for a read of uninitialized members;
// the table is whole or not made at all.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST_F(ScanLinkTest, MalformedBlocks) {
    const Bytes good = DataPacket(Range(1, 12));
    // Zeroing offset 4 sets the packet's length field to 0.
    Bytes zeroLength = DataPacket(Range(1, 3));
    zeroLength[4] = 0;
    // A wrong header (01 instead of 02, or 54 instead of 53) or a zero length gives kCancelled,
    // but lines from good packets before it are still delivered. A read length above the 4096-byte
    // capacity, or a negative one, gives kIoError and is logged.
    const struct {
        const char* name;
        FakeRead read;
        int status;
        Bytes lines;
        const char* log;
    } rows[] = {
        {"status packet with a bad header", {0, {0x1B, 0x53, 0x01, 0, 1, 0, 0, 0, 1}}, kCancelled, {},
         "ScanRecord: incorrect packet header\n"},
        {"bad header after a good packet", {0, Concat({good, {0x1B, 0x54, 0x02}, good, good})}, kCancelled,
         SwapPixels(Range(1, 12)), "ScanRecord: incorrect packet header\n"},
        {"length field 0 alone", {0, {0x1B, 0x53, 0x02, 0, 0, 0, 0, 0, 0}}, kCancelled, {},
         "ScanRecord: incorrect packet length\n"},
        {"length field 0 after a good packet", {0, Concat({good, zeroLength, good})}, kCancelled,
         SwapPixels(Range(1, 12)), "ScanRecord: incorrect packet length\n"},
        {"length above capacity", {0, good, true, 4097}, kIoError, {}, "ScanRecord: bad read length 4097\n"},
        {"negative length", {0, good, true, -5}, kIoError, {}, "ScanRecord: bad read length -5\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScanner::logLines.clear();
        fake.reads.push_back(row.read);
        RecordResult r = Record();
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.lines, row.lines);
        EXPECT_TRUE(FakeScanner::HasLog(row.log));
        // Nothing of the bad block is carried into the next one.
        fake.QueueRead(StatusPacket(0));
        EXPECT_EQ(Record().status, kGood);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(ScanLinkTest, ShortBlocks) {
    // A stray reply is dropped; the first bytes of a data packet are kept.
    fake.QueueRead({0x1B, 0x53, 0x0F, 0, 0, 0, 0x80, 0});
    // An 8-byte block is shorter than a 9-byte status packet. It is dropped, and the call returns
    // kGood with a retry log.
    EXPECT_EQ(Record().status, kGood);
    EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: Got 8 bytes of data. Will retry reading.\n"));

    const Bytes packet = DataPacket(Range(40, 12));
    // The first 4 bytes of a data packet are kept for the next block instead of being dropped.
    fake.QueueRead(Bytes(packet.begin(), packet.begin() + 4));
    EXPECT_EQ(Record().status, kGood);
    fake.QueueRead(Bytes(packet.begin() + 4, packet.begin() + 9));  // nine bytes, but not a status packet
    EXPECT_EQ(Record().status, kGood);
    // The rest of the packet plus a status packet completes the one line.
    fake.QueueRead(Concat({Bytes(packet.begin() + 9, packet.end()), StatusPacket(1)}));
    RecordResult r = Record();
    EXPECT_EQ(r.status, kGood);
    EXPECT_EQ(r.lines, SwapPixels(Range(40, 12)));
    fake.QueueRead({});
    EXPECT_EQ(Record().status, kEof);
}

TEST_F(ScanLinkTest, FiveInputOutputErrorsInARowEndTheRead) {
    // Each of the first four failed reads in a row returns kGood. It logs the running error count
    // and a retry.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        FakeScanner::logLines.clear();
        fake.QueueRead({}, kIoError);
        EXPECT_EQ(Record().status, kGood);
        EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: iUSBCommErrCtr = " + std::to_string(i) + "\n"));
        EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: Got 0 bytes of data. Will retry reading.\n"));
    }
    FakeScanner::logLines.clear();
    fake.QueueRead(StatusPacket(1), kIoError);  // the bytes of the fifth are dropped
    // The fifth failure in a row returns kIoError and resets the count to 0.
    EXPECT_EQ(Record().status, kIoError);
    EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: iUSBCommErrCtr = 0\n"));
    EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: iResult = 9.\n"));

    // Counting starts again; bytes that come with an error are used.
    fake.QueueRead(StatusPacket(1), kIoError);
    // The count is 1 again. The status packet that came with the error is used, giving kEof.
    EXPECT_EQ(Record().status, kEof);
    EXPECT_TRUE(FakeScanner::HasLog("ScanRecord: iUSBCommErrCtr = 1\n"));
}

TEST_F(ScanLinkTest, NewInstanceResetsErrorCounterAndLine) {
    // Three failed reads bring the count to 3.
    for (int i = 0; i < 3; ++i) {
        fake.QueueRead({}, kIoError);
        Record();
    }
    fake.QueueRead(DataPacket(Range(1, 5)));  // carried: ends at the block end
    Record();
    fake.QueueRead(StatusPacket(0));
    Record();  // five bytes of a line now assembled
    // The new instance starts counting from zero. Otherwise its second failed read below would be
    // the fifth and return kIoError.
    Create(ScanParameters());
    for (int i = 0; i < 4; ++i) {
        fake.QueueRead({}, kIoError);
        EXPECT_EQ(Record().status, kGood) << i;
    }
    // The carried status packet heads the next block; the line starts afresh.
    fake.QueueRead(Concat({DataPacket(Range(100, 12)), StatusPacket(0)}));
    RecordResult r = Record();
    // Only the new 12 bytes come out, proving the 5 bytes assembled before Create were dropped.
    EXPECT_EQ(r.lines, SwapPixels(Range(100, 12)));
    fake.QueueRead({});
    // This consumes the status packet carried from the last block, leaving nothing carried for
    // TearDown.
    EXPECT_EQ(Record().status, kGood);
}

}  // namespace
