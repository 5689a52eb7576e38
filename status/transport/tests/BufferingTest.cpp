#include "BufferingProtocol.h"
#include "Fakes.h"
#include "NpaProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace {

TEST(CircularBufferTest, OneSlotStaysFree)
{
    CircularBuffer b(4);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(4u, b.getAvailableSpace());
    const unsigned char in[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(b.writeBytes(in, 4));
    EXPECT_TRUE(b.isFull());
    EXPECT_EQ(0u, b.getAvailableSpace());
    EXPECT_FALSE(b.writeBytes(in + 4, 1));
    EXPECT_EQ(4u, b.getAvailableBytes());
    unsigned char out[5] = {};
    EXPECT_FALSE(b.readBytes(out, 5));
    EXPECT_TRUE(b.readBytes(out, 3));
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(out, out + 3));
    // Wraps around the end of the array.
    EXPECT_TRUE(b.writeBytes(in, 3));
    EXPECT_TRUE(b.readBytes(out, 4));
    EXPECT_EQ((Bytes{4, 1, 2, 3}), Bytes(out, out + 4));
    EXPECT_TRUE(b.isEmpty());
    b.flush();
    EXPECT_EQ(4u, b.getAvailableSpace());
}

TEST(CancelMarkerTest, ExactlySixtyFiveZeroBytesOfPrintData)
{
    struct {
        Bytes bytes;
        uint32_t type;
        bool marker;
    } cases[] = {
        {Bytes(65, 0), 3, true},   {Bytes(64, 0), 3, false}, {Bytes(66, 0), 3, false},
        {Bytes(65, 0), 0, false},  {Bytes(65, 0), 2, false},
    };
    for (auto& c : cases) {
        Data d(c.bytes.data(), c.bytes.size());
        d.setType(c.type);
        EXPECT_EQ(c.marker, BufferingProtocol::isCancelMarker(d)) << c.bytes.size() << " " << c.type;
    }
    for (size_t i = 0; i < 65; ++i) {
        Bytes b(65, 0);
        b[i] = 1;
        Data d(b.data(), b.size());
        d.setType(3);
        EXPECT_FALSE(BufferingProtocol::isCancelMarker(d)) << i;
    }
}

// Printer -> BufferingProtocol -> NpaWrapV3Protocol -> fake bottom that
// acknowledges every packet.
class BufferingChainTest : public ::testing::Test {
protected:
    void build(uint32_t capacity, uint32_t threshold, bool buffering = true)
    {
        buffer.reset(new BufferingProtocol(capacity, threshold, buffering, 0));
        Link(top, *buffer);
        Link(*buffer, wrap);
        Link(wrap, bottom);
        wrap.setTimings(4000, 1, 1);
        bottom.onWrite = [this](const Bytes& b) {
            if (b.size() > 4 && b[3] == 0x10 && acking.load())
                bottom.sendUp(Ack(SeqOf(b)));
            return b.size();
        };
    }
    void TearDown() override
    {
        TestCancel::flag().store(true);
        buffer.reset();
    }
    Data write(const Bytes& bytes, uint32_t type = 3)
    {
        Data d(bytes.data(), bytes.size());
        d.setType(type);
        top.write(d);
        return d;
    }
    // The print data of every wrapped packet that is not a marker, and the
    // commands, in the order they reached the bottom.
    Bytes printed() const
    {
        Bytes out;
        for (const Bytes& p : bottom.writes())
            if (p[3] == 0x10 && PayloadOf(p) != Bytes(65, 0)) {
                const Bytes d = PayloadOf(p);
                out.insert(out.end(), d.begin(), d.end());
            }
        return out;
    }

    TestCancel cancel;
    std::atomic<bool> acking{true};
    Printer top;
    std::unique_ptr<BufferingProtocol> buffer;
    NpaWrapV3Protocol wrap{100, 2, true};
    FakeBottom bottom;
};

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return b;
}

const Bytes kCommand{0xA5, 0x00, 0x03, 0x50, 0x05, 0x01};

TEST_F(BufferingChainTest, CommandSendsTheBufferedDataFirst)
{
    build(4096, 2048);
    const Bytes data = Pattern(1000);
    Data d = write(data);
    EXPECT_EQ(0u, d.getBytesWritten());
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ(6u, write(kCommand, 0).getBytesWritten());
    EXPECT_EQ(data, printed());
    EXPECT_EQ(kCommand, bottom.writes().back());
    EXPECT_FALSE(buffer->printThreadActive());
}

TEST_F(BufferingChainTest, BlocksLargerThanTheBufferArriveWholeAndInOrder)
{
    build(64, 32);
    const Bytes data = Pattern(5000);
    write(Bytes(data.begin(), data.begin() + 10));
    write(Bytes(data.begin() + 10, data.end()));
    write(kCommand, 0);
    EXPECT_EQ(data, printed());
}

TEST_F(BufferingChainTest, MarkerBeforeAnyDataSendsNothing)
{
    build(4096, 2048);
    Data m = write(Bytes(65, 0));
    EXPECT_EQ(0u, m.getBytesWritten());
    EXPECT_EQ(0u, m.getErrorCode());
    EXPECT_EQ(0u, bottom.writeCount());
    EXPECT_TRUE(buffer->isCancelled());
    write(Pattern(10));
    write(kCommand, 0);
    EXPECT_EQ(1u, bottom.writeCount()); // data after the cancel was dropped
}

TEST_F(BufferingChainTest, MarkersAfterDataResyncOnceAndFlush)
{
    build(4096, 16);
    write(Pattern(100));
    // The thread writes down once the threshold is reached; a command waits
    // for it to finish.
    write(kCommand, 0);
    write(Pattern(1000)); // stays buffered: the threshold is reached but the
                          // marker below may come first; either way it is
                          // not sent after the marker
    Data first = write(Bytes(65, 0));
    Data second = write(Bytes(65, 0));
    EXPECT_EQ(65u, first.getBytesWritten());
    EXPECT_EQ(65u, second.getBytesWritten());
    const auto w = bottom.writes();
    ASSERT_GE(w.size(), 2u);
    const Bytes& m1 = w[w.size() - 2];
    const Bytes& m2 = w.back();
    EXPECT_EQ(Bytes(65, 0), PayloadOf(m1));
    EXPECT_EQ(0x83, m1[5]);
    EXPECT_EQ(0x03, m2[5]);
    EXPECT_EQ(0u, buffer->bufferedBytes());
}

TEST_F(BufferingChainTest, WithoutBufferingDataGoesDownAtOnce)
{
    build(4096, 2048, false);
    Data d = write(Pattern(250));
    EXPECT_EQ(100u, d.getBytesWritten()); // one chunk; the caller sends the rest
    EXPECT_FALSE(buffer->printThreadActive());
    EXPECT_EQ(1u, bottom.writeCount());
}

TEST_F(BufferingChainTest, StalledPrinterAndCancelEnd)
{
    build(64, 32);
    acking.store(false);
    std::thread canceller([this] {
        // Not written within 20 s: the test fails here, and the cancel still
        // ends the write below.
        EXPECT_TRUE(bottom.awaitWrites(1)) << "no print data was written within 20 s";
        TestCancel::flag().store(true);
    });
    // Larger than the buffer: the caller waits for room that a stalled
    // printer never makes, until the cancel. A write the cancel does not end
    // fails the test with its line after 30 s and ends the program: the
    // chain it waits in cannot be torn down under it.
    std::mutex mutex;
    std::condition_variable returned;
    bool written = false;
    std::thread writer([&] {
        write(Pattern(1000));
        std::lock_guard<std::mutex> lock(mutex);
        written = true;
        returned.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(30), [&] { return written; })) {
            ADD_FAILURE() << "the write waiting for room did not end at the cancel";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    writer.join();
    canceller.join();
    write(kCommand, 0); // joins the print thread
    EXPECT_FALSE(buffer->printThreadActive());
    EXPECT_EQ(kCommand, bottom.writes().back());
}

// A link below the buffer that finds memory gone at its first write.
class OutOfMemoryBottom : public Adapter {
public:
    // While held, the first write waits before it throws: a test can finish
    // a write of its own before the print thread fails.
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

protected:
    void doWrite(Data& data) override
    {
        if (!thrown_.exchange(true)) {
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
            throw std::bad_alloc();
        }
        data.setBytesWritten(static_cast<uint32_t>(data.getSize()));
    }

private:
    std::atomic<bool> thrown_{false};
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// An exception on the print thread (memory that runs out while a packet is
// wrapped and written) does not end the process: it is told, the transport
// reports that it failed, and later print data is refused instead of
// waiting for room the dead thread would never make.
TEST(BufferingFailureTest, APrintThreadThatFailsRefusesLaterData)
{
    // First, so that it outlives the print thread that reports to it.
    StatusLog statuses;
    TestCancel cancel;
    OutOfMemoryBottom bottom;
    BufferingProtocol buffer(256, 64, true, 0);
    Printer top;
    Link(top, buffer);
    Link(buffer, bottom);
    auto write = [&top](size_t n) {
        const Bytes bytes(n, 0x55);
        Data d(bytes.data(), bytes.size());
        d.setType(3);
        top.write(d);
        return d.getErrorCode();
    };
    testing::internal::CaptureStderr();
    // The print thread takes the block at once; it fails only once the write
    // has returned (else the write would see the failure and be refused).
    bottom.hold();
    EXPECT_EQ(0u, write(100));
    bottom.release();
    EXPECT_TRUE(statuses.awaitCount(1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<int>{transport::LINK_FAILED}, statuses.seen());
    EXPECT_EQ(0u, err.find("ERROR: Out of memory; the job was stopped.\n"
                           "DEBUG: the transport's print thread stopped: std::bad_alloc\n"))
        << err;
    // More than the buffer holds: refused at once, not waited for.
    EXPECT_EQ(7u, write(1000));
    EXPECT_FALSE(buffer.printThreadActive());
}

// The failure of the print thread is reported before the link refuses any
// write: a write refused first would be taken for a printer that cannot
// communicate, and its message would come after the cause's ERROR line. A
// write made by whoever is told (on the failed thread, at the report) is
// still taken; later ones are refused. The test goes on only once this
// run's report has returned: its write of more than the buffer holds would
// otherwise wait for room with the write mutex held, and the write made at
// the report would wait for that mutex.
TEST(BufferingFailureTest, TheFailureIsReportedBeforeAnyWriteIsRefused)
{
    Printer top;
    auto write = [&top](size_t n) {
        const Bytes bytes(n, 0x33);
        Data d(bytes.data(), bytes.size());
        d.setType(3);
        top.write(d);
        return static_cast<int>(d.getErrorCode());
    };
    std::atomic<int> atReport{-1};
    // First, so that it outlives the print thread that reports to it.
    StatusLog statuses([&](int s) {
        if (s == transport::LINK_FAILED)
            atReport.store(write(1));
    });
    TestCancel cancel;
    OutOfMemoryBottom bottom;
    BufferingProtocol buffer(256, 64, true, 0);
    Link(top, buffer);
    Link(buffer, bottom);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, write(100));
    const bool reported = statuses.awaitCount(1);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reported);
    EXPECT_EQ(std::vector<int>{transport::LINK_FAILED}, statuses.seen());
    EXPECT_EQ(0, atReport.load());
    // More than the buffer holds: refused once the thread has gone.
    EXPECT_EQ(7, write(1000));
}

TEST_F(BufferingChainTest, WritesFromTwoThreadsAreSerialised)
{
    build(4096, 256);
    const Bytes data = Pattern(3000);
    std::thread commands([this] {
        for (int i = 0; i < 20; ++i)
            write(kCommand, 0);
    });
    for (size_t i = 0; i < data.size(); i += 100)
        write(Bytes(data.begin() + i, data.begin() + i + 100));
    commands.join();
    write(kCommand, 0);
    EXPECT_EQ(data, printed());
    size_t commandsSeen = 0;
    for (const Bytes& p : bottom.writes())
        commandsSeen += p == kCommand;
    EXPECT_EQ(21u, commandsSeen);
}

} // namespace
