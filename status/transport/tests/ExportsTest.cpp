// The flat exported functions over handles. The adapter is never opened for
// writing here: this process's standard output is the test log.
#include "HostDeviceCommunication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Paired by index with kValues: each name's value after a create, e.g. MAXPACKETSIZE is 8192.
const char* const kNames[] = {"BUFFER", "MAXBUFFERSIZE", "CIRCULARBUFFERSIZE", "PAD", "MAXPACKETSIZE",
                              "SEQNUMREPEATCOUNT"};
const char* const kValues[] = {"1", "131072", "524288", "1", "8192", "16"};

// A read callback that does nothing; only its address is handed over.
int Ignore(const unsigned char*, unsigned long) { return 0; }

TEST(ExportsTest, ConnectSetsTheEnvironmentAndDisconnectRemovesIt)
{
    // Preset to "999" with overwrite on, so the checks below show the create replaces values that
    // are already set.
    for (const char* name : kNames)
        setenv(name, "999", 1);
    HostDeviceCommunication* h = CreateHostDeviceCommunication("PRINT", "anything");
    ASSERT_NE(nullptr, h);
    // Six is the number of entries in kNames.
    for (size_t i = 0; i < 6; ++i) {
        const char* v = std::getenv(kNames[i]);
        ASSERT_NE(nullptr, v) << kNames[i];
        EXPECT_STREQ(kValues[i], v) << kNames[i];
    }
    EXPECT_EQ(0, DestroyHostDeviceCommunication(h));
    for (const char* name : kNames)
        EXPECT_EQ(nullptr, std::getenv(name)) << name;
}

TEST(ExportsTest, PrintHandlesShareTheChainUntilTheLastOneGoes)
{
    HostDeviceCommunication* first = CreateHostDeviceCommunication("PRINT", "CUPS");
    HostDeviceCommunication* second = CreateHostDeviceCommunication("PRINT", "CUPS");
    // The second handle still exists, so the variables stay set after the first is destroyed.
    EXPECT_EQ(0, DestroyHostDeviceCommunication(first));
    // The second handle's chain is still there and still works.
    EXPECT_NE(nullptr, std::getenv("MAXPACKETSIZE"));
    EXPECT_EQ(0, HDCOpen(second));
    EXPECT_EQ(0, HDCClose(second));
    EXPECT_EQ(0, DestroyHostDeviceCommunication(second));
    EXPECT_EQ(nullptr, std::getenv("MAXPACKETSIZE"));
}

TEST(ExportsTest, NullHandleGivesNine)
{
    const unsigned char b[1] = {0};
    // Every call given a null handle returns 9.
    EXPECT_EQ(9, HDCOpen(nullptr));
    EXPECT_EQ(9, HDCClose(nullptr));
    EXPECT_EQ(9, HDCWrite(nullptr, b, 1, HDC_DATA_COMMAND));
    EXPECT_EQ(9, HDCWriteTO(nullptr, b, 1, HDC_DATA_COMMAND, 1.0));
    EXPECT_EQ(9, HDCSetReadCallback(nullptr, &Ignore));
    EXPECT_EQ(9, DestroyHostDeviceCommunication(nullptr));
}

TEST(ExportsTest, OpenCloseAndWritesOfAClosedChain)
{
    HostDeviceCommunication* h = CreateHostDeviceCommunication("PRINT", "CUPS");
    const unsigned char command[] = {0xA5, 0x00, 0x03, 0x50, 0x03, 0x04};
    // On a chain that is not open, HDCWriteTO returns what HDCWrite returns, whether the timeout
    // is negative, zero or positive.
    for (double timeout : {-1.0, 0.0, 5.0})
        EXPECT_EQ(HDCWrite(h, command, sizeof command, HDC_DATA_COMMAND),
                  HDCWriteTO(h, command, sizeof command, HDC_DATA_COMMAND, timeout));
    EXPECT_EQ(-1, HDCWrite(h, command, sizeof command, HDC_DATA_COMMAND));
    // Setting the callback before open gives 1, as do a close before open and a second open.
    EXPECT_EQ(1, HDCSetReadCallback(h, &Ignore)); // before open
    EXPECT_EQ(1, HDCClose(h));
    EXPECT_EQ(0, HDCOpen(h));
    EXPECT_EQ(1, HDCOpen(h));
    EXPECT_EQ(0, HDCClose(h));
    EXPECT_EQ(0, DestroyHostDeviceCommunication(h));
}

TEST(ExportsTest, OtherKindsHaveNoConnection)
{
    // A handle of another kind returns 7 from open, close and the callback and -1 from a write,
    // but still destroys with 0.
    HostDeviceCommunication* h = CreateHostDeviceCommunication("SCAN", "USB");
    const unsigned char b[1] = {0};
    EXPECT_EQ(7, HDCOpen(h));
    EXPECT_EQ(7, HDCClose(h));
    EXPECT_EQ(-1, HDCWrite(h, b, 1, HDC_DATA_COMMAND));
    EXPECT_EQ(7, HDCSetReadCallback(h, &Ignore));
    EXPECT_EQ(0, DestroyHostDeviceCommunication(h));
}

} // namespace
