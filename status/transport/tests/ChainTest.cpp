#include "CommTransport.h"
#include "CupsPrintAdapter.h"
#include "Fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(ConnectableTest, SetSideTakesOnlyUpAndDown)
{
    Printer a, b, c;
    EXPECT_TRUE(a.setSide(SIDE_UP, b));
    EXPECT_TRUE(a.setSide(SIDE_DOWN, c));
    EXPECT_FALSE(a.setSide(static_cast<tagSide>(2), c));
    EXPECT_EQ(&b, a.getSide(SIDE_UP));
    EXPECT_EQ(&c, a.getSide(SIDE_DOWN));
}

std::vector<Bytes> g_received;
int Collect(const unsigned char* data, unsigned long length)
{
    g_received.emplace_back(data, data + length);
    return 0;
}

TEST(ConnectableTest, PrinterHandsEachUnitToTheCallbackOnce)
{
    g_received.clear();
    Printer top;
    FakeBottom bottom;
    Link(top, bottom);
    const Bytes packet{0xA5, 0x00, 0x02, 0x50, 0x01};
    Data d(packet.data(), packet.size());
    top.accept(d);
    EXPECT_EQ(packet, ToBytes(d)); // no callback: left as it was

    EXPECT_EQ(0, top.setReadCallback(&Collect));
    top.accept(d);
    EXPECT_EQ(0u, d.getSize());
    ASSERT_EQ(1u, g_received.size());
    EXPECT_EQ(packet, g_received[0]);
}

TEST(ConnectableTest, NullConnectableReportsNoConnection)
{
    NullConnectable none;
    Data d(3, 1);
    EXPECT_EQ(7, none.open());
    EXPECT_EQ(7, none.close());
    EXPECT_EQ(7, none.setReadCallback(&Collect));
    none.write(d);
    EXPECT_EQ(7u, d.getErrorCode());
    d.setErrorCode(0);
    none.accept(d);
    EXPECT_EQ(7u, d.getErrorCode());
}

// A back channel the test feeds: chunks to hand out, then optionally an end
// of file or an error.
struct FakeBackChannel {
    static FakeBackChannel& get()
    {
        static FakeBackChannel c;
        return c;
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::string> chunks;
    bool eof = false;
    int error = 0;
    int reads = 0;

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.clear();
        eof = false;
        error = 0;
        reads = 0;
    }
    void push(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.push_back(s);
        cond.notify_all();
    }
    void endOfFile()
    {
        std::lock_guard<std::mutex> lock(mutex);
        eof = true;
        cond.notify_all();
    }
    static ssize_t Read(char* buffer, size_t size, double)
    {
        FakeBackChannel& c = get();
        std::unique_lock<std::mutex> lock(c.mutex);
        ++c.reads;
        if (c.error) {
            errno = c.error;
            return -1;
        }
        // A short time-out keeps closing fast.
        c.cond.wait_for(lock, std::chrono::milliseconds(20), [&] { return !c.chunks.empty() || c.eof; });
        if (!c.chunks.empty()) {
            std::string s = c.chunks.front();
            c.chunks.pop_front();
            const size_t n = s.size() < size ? s.size() : size;
            s.copy(buffer, n);
            return static_cast<ssize_t>(n);
        }
        if (c.eof)
            return 0;
        errno = EAGAIN;
        return -1;
    }
};

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBackChannel::get().reset();
        out = tmpfile();
        ASSERT_NE(nullptr, out);
        adapter = new CupsPrintAdapter(out, &FakeBackChannel::Read, -1);
        Link(top, *adapter);
    }
    void TearDown() override
    {
        delete adapter;
        fclose(out);
    }
    std::string written()
    {
        fflush(out);
        std::string s;
        rewind(out);
        int ch;
        while ((ch = fgetc(out)) != EOF)
            s.push_back(static_cast<char>(ch));
        return s;
    }

    FILE* out = nullptr;
    RecordingTop top;
    CupsPrintAdapter* adapter = nullptr;
};

TEST_F(AdapterTest, OpenCloseAndRegistrationFollowTheState)
{
    EXPECT_EQ(1, adapter->setReadCallback(&Collect)); // before open
    EXPECT_FALSE(adapter->readerRunning());
    EXPECT_EQ(1, adapter->close());
    EXPECT_EQ(0, adapter->open());
    EXPECT_EQ(1, adapter->open());
    EXPECT_EQ(0, adapter->setReadCallback(&Collect));
    EXPECT_EQ(1, adapter->setReadCallback(&Collect)); // one reader only
    EXPECT_EQ(0, adapter->close());
    EXPECT_FALSE(adapter->readerRunning());
}

TEST_F(AdapterTest, WritesGoToTheOutputOnlyWhileOpen)
{
    const Bytes bytes{'a', 'b', 'c'};
    Data closed(bytes.data(), bytes.size());
    adapter->write(closed);
    EXPECT_EQ(1u, closed.getErrorCode());
    EXPECT_EQ(0u, closed.getBytesWritten());

    adapter->open();
    Data open(bytes.data(), bytes.size());
    adapter->write(open);
    EXPECT_EQ(0u, open.getErrorCode());
    EXPECT_EQ(3u, open.getBytesWritten());
    adapter->close();

    Data after(bytes.data(), bytes.size());
    adapter->write(after);
    EXPECT_EQ(1u, after.getErrorCode());
    EXPECT_EQ("abc", written());
}

TEST(AdapterOutputTest, AnOutputWhoseReaderHasGoneFailsTheWrite)
{
    // The printer's side of the pipe is closed; SIGPIPE is ignored, as the
    // filter runs under CUPS: the write fails instead of reporting bytes
    // that only reached the stream's buffer.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ::close(fds[0]);
    FILE* out = fdopen(fds[1], "w");
    ASSERT_NE(nullptr, out);
    {
        CupsPrintAdapter adapter(out, &FakeBackChannel::Read, -1);
        adapter.open();
        const Bytes bytes(100, 0x5A);
        for (int i = 0; i < 2; ++i) {
            Data d(bytes.data(), bytes.size());
            adapter.write(d);
            EXPECT_NE(0u, d.getErrorCode()) << i;
            EXPECT_EQ(0u, d.getBytesWritten()) << i;
        }
        adapter.close();
    }
    fclose(out);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(AdapterTest, ReaderPassesEachReadUpAndStopsAtEndOfFile)
{
    adapter->open();
    ASSERT_EQ(0, adapter->setReadCallback(&Collect));
    FakeBackChannel::get().push("\xA5\x01");
    FakeBackChannel::get().push("xyz");
    FakeBackChannel::get().endOfFile();
    // The reader ends by itself at the end of file; close joins it.
    while (adapter->readerRunning())
        std::this_thread::yield();
    adapter->close();
    // Then the links above learn that nothing more can come.
    ASSERT_EQ(3u, top.units.size());
    EXPECT_EQ((Bytes{0xA5, 0x01}), top.units[0].bytes);
    EXPECT_EQ((Bytes{'x', 'y', 'z'}), top.units[1].bytes);
    EXPECT_TRUE(top.units[2].bytes.empty());
    EXPECT_EQ(uint32_t(HDC_DATA_BACK_CHANNEL_END), top.units[2].type);
}

TEST_F(AdapterTest, FailingBackChannelIsReadWithPauses)
{
    FakeBackChannel::get().error = EBADF;
    adapter->open();
    ASSERT_EQ(0, adapter->setReadCallback(&Collect));
    // Showing that nothing spins needs time to pass: a spinning reader
    // would read thousands of times in this pause, a pausing one a few.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    adapter->close();
    EXPECT_TRUE(top.units.empty());
    std::lock_guard<std::mutex> lock(FakeBackChannel::get().mutex);
    EXPECT_LE(FakeBackChannel::get().reads, 4);
}

// A top whose first unit with bytes finds memory gone.
class OutOfMemoryTop : public RecordingTop {
protected:
    void doAccept(Data& data) override
    {
        if (data.getSize() > 0 && !thrown_.exchange(true))
            throw std::bad_alloc();
        RecordingTop::doAccept(data);
    }

private:
    std::atomic<bool> thrown_{false};
};

// An exception on the reader thread does not end the process: it is told,
// the transport reports that it failed, and the links above learn that no
// answer can come any more, so that no wait is left waiting for one.
TEST(AdapterFailureTest, AReaderThatRunsOutOfMemoryEndsAsABackChannelThatEnded)
{
    // First, so that it outlives the reader that reports to it.
    StatusLog statuses;
    FakeBackChannel::get().reset();
    FILE* out = tmpfile();
    ASSERT_NE(nullptr, out);
    {
        CupsPrintAdapter adapter(out, &FakeBackChannel::Read, -1);
        OutOfMemoryTop top;
        Link(top, adapter);
        adapter.open();
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, adapter.setReadCallback(&Collect));
        FakeBackChannel::get().push("abc");
        while (adapter.readerRunning())
            std::this_thread::yield();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::vector<int>{transport::LINK_FAILED}, statuses.seen());
        ASSERT_EQ(1u, top.units.size());
        EXPECT_EQ(uint32_t(HDC_DATA_BACK_CHANNEL_END), top.units[0].type);
        EXPECT_EQ(0u, err.find("ERROR: Out of memory; the job was stopped.\n"
                               "DEBUG: the transport's reader thread stopped: std::bad_alloc\n"))
            << err;
        adapter.close();
    }
    fclose(out);
}

TEST(AdapterDescriptorTest, ClosedDescriptorEndsTheReader)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    FILE* out = tmpfile();
    {
        CupsPrintAdapter adapter(out, &FakeBackChannel::Read, fds[0]);
        RecordingTop top;
        Link(top, adapter);
        FakeBackChannel::get().reset();
        ::close(fds[0]);
        ::close(fds[1]);
        adapter.open();
        ASSERT_EQ(0, adapter.setReadCallback(&Collect));
        while (adapter.readerRunning())
            std::this_thread::yield();
        adapter.close();
    }
    fclose(out);
}

} // namespace
