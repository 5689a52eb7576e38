#include "CommTransport.h"
#include "Fakes.h"
#include "NpaProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// --- reassembly -------------------------------------------------------------

class ReassemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Link(top, npa);
        Link(npa, bottom);
    }
    void feed(const Bytes& bytes)
    {
        Data d(bytes.data(), bytes.size());
        npa.accept(d);
    }

    RecordingTop top;
    NpaProtocol npa;
    FakeBottom bottom;
};

const Bytes kReply{0xA5, 0x00, 0x08, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x11, 0x00};
const Bytes kAlert{0xA5, 0x00, 0x05, 0x40, 0xFF, 0x01, 0x00, 0x07};
const Bytes kPart1{0xA5, 0x00, 0x06, 0x70, 0xE0, 0x81, 0x00, 0xFF, 0x01};
const Bytes kPart2{0xA5, 0x00, 0x04, 0x50, 0xE0, 0x02, 0x03};
// kPart1 and kPart2 joined: kPart2's first 5 bytes gone, length rewritten,
// bit 0x20 cleared.
const Bytes kJoined{0xA5, 0x00, 0x08, 0x50, 0xE0, 0x81, 0x00, 0xFF, 0x01, 0x02, 0x03};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void ExpectStreamResult(const RecordingTop& top, const std::string& where)
{
    ASSERT_EQ(3u, top.units.size()) << where;
    EXPECT_EQ(kReply, top.units[0].bytes) << where;
    EXPECT_EQ(4u, top.units[0].type) << where;
    EXPECT_EQ(kAlert, top.units[1].bytes) << where;
    EXPECT_EQ(5u, top.units[1].type) << where;
    EXPECT_EQ(kJoined, top.units[2].bytes) << where;
    EXPECT_EQ(4u, top.units[2].type) << where;
}

TEST(NpaReassembly, PacketsSplitAtEveryBytePositionArriveWhole)
{
    const Bytes stream = Concat({kReply, kAlert, kPart1, kPart2});
    for (size_t i = 0; i <= stream.size(); ++i) {
        for (size_t j = i; j <= stream.size(); ++j) {
            RecordingTop top;
            NpaProtocol npa;
            Link(top, npa);
            for (auto [from, to] : {std::pair<size_t, size_t>{0, i}, {i, j}, {j, stream.size()}}) {
                if (from == to)
                    continue;
                Data d(stream.data() + from, to - from);
                npa.accept(d);
            }
            ExpectStreamResult(top, "cuts " + std::to_string(i) + "," + std::to_string(j));
        }
    }
}

TEST_F(ReassemblyTest, OneAndAHalfPacketsPerRead)
{
    const Bytes stream = Concat({kReply, kAlert});
    feed(Bytes(stream.begin(), stream.begin() + kReply.size() + 4));
    ASSERT_EQ(1u, top.units.size());
    feed(Bytes(stream.begin() + kReply.size() + 4, stream.end()));
    ASSERT_EQ(2u, top.units.size());
    EXPECT_EQ(kAlert, top.units[1].bytes);
}

TEST_F(ReassemblyTest, BytesThatAreNoPacketPassUpOrAreDropped)
{
    feed({'h', 'e', 'l', 'l', 'o'});
    ASSERT_EQ(1u, top.units.size());
    EXPECT_EQ((Bytes{'h', 'e', 'l', 'l', 'o'}), top.units[0].bytes);
    EXPECT_EQ(0u, top.units[0].type);

    // Garbage after a packet is dropped; so is a packet too short to hold a
    // flag and an identifier.
    feed(Concat({kReply, {'x', 'y', 'z', 'w'}}));
    feed({0xA5, 0x00, 0x00});
    feed(kAlert);
    ASSERT_EQ(3u, top.units.size());
    EXPECT_EQ(kReply, top.units[1].bytes);
    EXPECT_EQ(kAlert, top.units[2].bytes);
}

// A packet that is cut short, or whose length field claims more than the
// printer ever sends, must not swallow the packets behind it: as soon as
// whole packets follow a later start byte up to the end of what arrived,
// cutting starts again there.
TEST(NpaReassembly, ABrokenPacketDoesNotSwallowThePacketsBehindIt)
{
    const Bytes truncated = Concat({{0xA5, 0x00, 0x3D, 0x50, 0xE0, 0x81}, Bytes(20, 0x11)});
    const Bytes huge{0xA5, 0xFF, 0xFF, 0x50, 0xE0, 0x81, 0x00};
    const Bytes random{0xA5, 0x37, 0x9C, 0x02, 0xF1, 0x5E, 0x00, 0x8B, 0xA5, 0x66};
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"a cut packet, then packets in reads of their own", {truncated, kReply, kAlert}, {kReply, kAlert}},
        {"three cut packets between packets",
         {truncated, kReply, truncated, kAlert, truncated, kReply},
         {kReply, kAlert, kReply}},
        {"a cut packet and packets in one read", {Concat({truncated, kReply, kAlert})}, {kReply, kAlert}},
        {"a packet, a cut one and a packet in one read", {Concat({kReply, truncated, kAlert})}, {kReply, kAlert}},
        {"a length of 0xFFFF", {huge, kReply, kAlert, kReply}, {kReply, kAlert, kReply}},
        {"random bytes", {random, kAlert, kReply}, {kAlert, kReply}},
        {"a cut packet, then a packet split across reads",
         {truncated, Bytes(kReply.begin(), kReply.begin() + 4), Bytes(kReply.begin() + 4, kReply.end())},
         {kReply}},
        {"stray bytes in front of a packet in one read", {Concat({{'x', 'y'}, kAlert})}, {{'x', 'y'}, kAlert}},
        {"stray bytes between packets in one read", {Concat({kReply, {'x', 'y', 'z', 'w'}, kAlert})},
         {kReply, kAlert}},
    };
    for (const Case& c : cases) {
        RecordingTop top;
        NpaProtocol npa;
        Link(top, npa);
        for (const Bytes& read : c.reads) {
            Data d(read.data(), read.size());
            npa.accept(d);
        }
        ASSERT_EQ(c.expected.size(), top.units.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.expected[i], top.units[i].bytes) << c.name << ", unit " << i;
    }
}

TEST_F(ReassemblyTest, AlertBetweenTheTwoPartsOfAReply)
{
    feed(Concat({kPart1, kAlert, kPart2}));
    ASSERT_EQ(2u, top.units.size());
    EXPECT_EQ(kAlert, top.units[0].bytes);
    EXPECT_EQ(kJoined, top.units[1].bytes);
}

// A reply or alert whose parts keep announcing more is dropped once joining
// them would pass the bound, up to its last part; the packets after it arrive
// as usual. Joined packets within the bound still arrive whole.
TEST(NpaReassembly, JoinedPacketsAreBounded)
{
    const Bytes bigData(60000, 0x5A);
    Bytes bigPart = Concat({{0xA5, 0xEA, 0x62, 0x70, 0xE0}, bigData});
    Bytes bigAlertPart = Concat({{0xA5, 0xEA, 0x62, 0x60, 0xFF}, bigData});
    const Bytes lastPart{0xA5, 0x00, 0x03, 0x50, 0xE0, 0x09};
    const Bytes lastAlertPart{0xA5, 0x00, 0x03, 0x40, 0xFF, 0x09};

    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> expected;
    };
    std::vector<Bytes> endlessReply(10, bigPart), endlessAlert(10, bigAlertPart);
    endlessReply.insert(endlessReply.end(), {lastPart, kReply});
    endlessAlert.insert(endlessAlert.end(), {kReply, lastAlertPart, kAlert});
    const Case cases[] = {
        {"a reply whose parts pass the bound", endlessReply, {kReply}},
        {"an alert whose parts pass the bound", endlessAlert, {kReply, kAlert}},
        // Joined past what a length field states (which then reads 0xFFFF),
        // every byte is kept.
        {"a long reply within the bound", {bigPart, bigPart, bigPart, lastPart},
         {Concat({{0xA5, 0xFF, 0xFF, 0x50, 0xE0}, bigData, bigData, bigData, {0x09}})}},
    };
    for (const Case& c : cases) {
        RecordingTop top;
        NpaProtocol npa;
        Link(top, npa);
        for (const Bytes& read : c.reads) {
            Data d(read.data(), read.size());
            npa.accept(d);
        }
        ASSERT_EQ(c.expected.size(), top.units.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(c.expected[i] == top.units[i].bytes) << c.name << ", unit " << i;
    }
}

// --- wrapping -------------------------------------------------------------

// A write (on a thread of its own) whose wait must end well inside the 60 s
// its case widened it to, however late the test's side acts: one still
// waiting 20 s after the test let it end fails the test, and `end` ends the
// wait, so that the case ends with its assertions.
Data Within(std::future<Data> write, const char* fault, const std::function<void()>& end)
{
    if (write.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << fault << " (still waiting 20 s later)";
        end();
    }
    return write.get();
}

class WrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Link(top, wrap);
        Link(wrap, bottom);
        wrap.setTimings(4000, 1, 1);
    }
    // Acknowledges each packet from the writing thread, before the wait.
    void ackEverything()
    {
        bottom.onWrite = [this](const Bytes& b) {
            if (b.size() >= 12 && b[3] == 0x10)
                bottom.sendUp(Ack(SeqOf(b)));
            return b.size();
        };
    }
    Data print(const Bytes& bytes, uint32_t type = 3)
    {
        Data d(bytes.data(), bytes.size());
        d.setType(type);
        top.write(d);
        return d;
    }
    std::future<Data> printAsync(const Bytes& bytes)
    {
        return std::async(std::launch::async, [this, bytes] { return print(bytes); });
    }
    // Within(), ended by the cancel and the end of the back channel together.
    Data within(std::future<Data> write, const char* fault)
    {
        return Within(std::move(write), fault, [this] {
            TestCancel::flag().store(true);
            bottom.sendUp({}, HDC_DATA_BACK_CHANNEL_END);
        });
    }

    TestCancel cancel;
    Printer top;
    NpaWrapV3Protocol wrap{8064, 16, true};
    FakeBottom bottom;
};

TEST_F(WrapTest, FirstPacketStartsTheSequence)
{
    ackEverything();
    Data a = print({0x42});
    Data b = print({0x43, 0x44});
    EXPECT_EQ(1u, a.getBytesWritten());
    EXPECT_EQ(0u, a.getErrorCode());
    EXPECT_EQ(2u, b.getBytesWritten());
    const auto writes = bottom.writes();
    ASSERT_EQ(2u, writes.size());
    // 12 header bytes, 3 zero bytes, the data byte, 16 sequence numbers.
    const Bytes& p = writes[0];
    ASSERT_EQ(80u, p.size());
    EXPECT_EQ((Bytes{0xA5, 0x00, 0x4D, 0x10, 0x01, 0x83, 0, 0, 0, 1, 16, 3, 0, 0, 0, 0x42}),
              Bytes(p.begin(), p.begin() + 16));
    for (size_t i = 16; i < 80; i += 4)
        EXPECT_EQ((Bytes{0, 0, 0, 1}), Bytes(p.begin() + i, p.begin() + i + 4));
    EXPECT_EQ(0x03, writes[1][5]);
    EXPECT_EQ(2u, SeqOf(writes[1]));
    EXPECT_EQ(3u, wrap.nextSequence());
}

TEST_F(WrapTest, PaddingAndRepeatsGiveWholeWords)
{
    ackEverything();
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 100u, 8063u, 8064u}) {
        const Bytes data(n, 0x5A);
        print(data);
        const Bytes p = bottom.writes().back();
        EXPECT_EQ(0u, p.size() % 4) << n;
        EXPECT_EQ(p.size() - 3, size_t(p[1]) << 8 | p[2]) << n;
        EXPECT_EQ(data, PayloadOf(p)) << n;
    }
    // A full packet: 8064 data bytes in 8140 bytes, length 8137.
    EXPECT_EQ(8140u, bottom.writes().back().size());
}

TEST_F(WrapTest, OneChunkPerWriteAndCommandsUnwrapped)
{
    ackEverything();
    Data big = print(Bytes(9000, 1));
    EXPECT_EQ(8064u, big.getBytesWritten());
    Data unbuffered = print(Bytes(10, 2), 2);
    EXPECT_EQ(10u, unbuffered.getBytesWritten());
    const Bytes command{0xA5, 0x00, 0x03, 0x50, 0x03, 0x04};
    print(command, 0);
    EXPECT_EQ(command, bottom.writes().back());
}

TEST_F(WrapTest, ResyncMarksTheNextPacket)
{
    ackEverything();
    print({1});
    print({2});
    print(Bytes(65, 0), 6);
    print({3});
    const auto w = bottom.writes();
    EXPECT_EQ(0x83, w[0][5]);
    EXPECT_EQ(0x03, w[1][5]);
    EXPECT_EQ(0x83, w[2][5]);
    EXPECT_EQ(0x03, w[3][5]);
}

TEST_F(WrapTest, FailedAcknowledgementsAreRetriedWithTheWholePacket)
{
    wrap.setTimings(50, 1, 1);
    // Refused, another number, no answer, busy then accepted.
    int n = 0;
    bottom.onWrite = [&](const Bytes& b) {
        const uint32_t seq = SeqOf(b);
        switch (n++) {
        case 0: bottom.sendUp(Ack(seq, 0x80)); break;
        case 1: bottom.sendUp(Ack(seq + 7)); break;
        case 2: break;
        default: bottom.sendUp(Busy()); bottom.sendUp(Ack(seq)); break;
        }
        return b.size();
    };
    Data d = print({9, 8, 7});
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ(3u, d.getBytesWritten());
    const auto w = bottom.writes();
    ASSERT_EQ(4u, w.size());
    for (const Bytes& p : w)
        EXPECT_EQ(w[0], p);
    EXPECT_EQ(2u, wrap.nextSequence());
}

TEST_F(WrapTest, FiveFailuresReportTheChunkUnsent)
{
    wrap.setTimings(5, 1, 1);
    Data d = print({1, 2});
    EXPECT_EQ(2u, d.getErrorCode());
    EXPECT_EQ(0u, d.getBytesWritten());
    EXPECT_EQ(5u, bottom.writeCount());
    EXPECT_EQ(1u, wrap.nextSequence());
}

TEST_F(WrapTest, ShortWritesAreCompletedAndRetriesResendTheWholePacket)
{
    wrap.setTimings(50, 1, 1);
    Bytes out;
    int acks = 0;
    bottom.onWrite = [&](const Bytes& b) {
        const unsigned long take = b.size() < 7 ? b.size() : 7;
        out.insert(out.end(), b.begin(), b.begin() + take);
        if (take == b.size() && acks++ > 0) // the first whole packet is refused
            bottom.sendUp(Ack(1));
        else if (take == b.size())
            bottom.sendUp(Ack(1, 0x80));
        return take;
    };
    Data d = print(Bytes(30, 0x11));
    EXPECT_EQ(30u, d.getBytesWritten());
    ASSERT_EQ(0u, out.size() % 2);
    const Bytes first(out.begin(), out.begin() + out.size() / 2);
    EXPECT_EQ(first, Bytes(out.begin() + out.size() / 2, out.end()));
    EXPECT_EQ(Bytes(30, 0x11), PayloadOf(first));
}

TEST_F(WrapTest, ACancelDuringAShortWriteStillFinishesThePacket)
{
    wrap.setTimings(50, 1, 1);
    Bytes out;
    bottom.onWrite = [&](const Bytes& b) {
        // The first write is cut short by the cancel; the rest goes whole.
        const unsigned long take = out.empty() ? 5 : b.size();
        out.insert(out.end(), b.begin(), b.begin() + take);
        if (out.size() == take)
            TestCancel::flag().store(true);
        return take;
    };
    print(Bytes(30, 0x22));
    ASSERT_GE(out.size(), 12u);
    const size_t packet = 3 + (size_t(out[1]) << 8 | out[2]);
    EXPECT_EQ(packet, out.size()) << "exactly one whole packet on the wire";
    EXPECT_EQ(Bytes(30, 0x22), PayloadOf(out));
}

TEST_F(WrapTest, WritesThatTakeNothingEnd)
{
    bottom.onWrite = [](const Bytes&) { return 0ul; };
    Data d = print({1});
    EXPECT_EQ(2u, d.getErrorCode());
}

TEST_F(WrapTest, BusyExtendsTheWait)
{
    // Busy signals keep coming for longer than one whole wait; the packet
    // is still sent once. Each signal must come within the wait the one
    // before began: 2 s, so that the helper may run up to 1.95 s late; the
    // signals go on for 2.25 s.
    wrap.setTimings(2000, 1, 1);
    std::thread helper;
    bottom.onWrite = [&](const Bytes& b) {
        // A packet sent again (the fault) is counted below; the signals
        // come for the first write only.
        if (helper.joinable())
            return b.size();
        const uint32_t seq = SeqOf(b);
        helper = std::thread([this, seq] {
            for (int i = 0; i < 45; ++i) {
                bottom.sendUp(Busy());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            bottom.sendUp(Ack(seq));
        });
        return b.size();
    };
    Data d = print({5});
    helper.join();
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ(1u, bottom.writeCount());
}

TEST_F(WrapTest, CancelEndsTheWaitOnAStalledPrinter)
{
    // A wait far longer than the 4 s: the cancel, however late the test
    // gives it, comes within the first attempt's wait.
    wrap.setTimings(60000, 1, 1);
    std::future<Data> first = printAsync({1}); // a 60 s wait, 5 attempts
    EXPECT_TRUE(bottom.awaitWrites(1)) << "the packet was not written within 20 s";
    TestCancel::flag().store(true);
    Data d = within(std::move(first), "the cancel did not end the wait for the acknowledgement");
    EXPECT_EQ(2u, d.getErrorCode());
    EXPECT_EQ(1u, bottom.writeCount());
    EXPECT_EQ(1u, wrap.acknowledgementWaits());
    // Once the printer failed to answer under a cancel, later packets do not
    // wait at all: written, and no wait begun (a wait would end at its first
    // slice, so only the count tells).
    Data later = within(printAsync({2}), "a packet after one left unanswered under the cancel was waited for");
    EXPECT_EQ(2u, later.getErrorCode());
    EXPECT_EQ(2u, bottom.writeCount());
    EXPECT_EQ(1u, wrap.acknowledgementWaits())
        << "a packet after one left unanswered under the cancel began a wait for its acknowledgement";
}

TEST_F(WrapTest, APrinterThatKeepsRefusingIsReportedUntilItAnswers)
{
    StatusLog statuses;
    wrap.setTimings(50, 1, 1);
    wrap.setNoAnswerReportMs(30);
    // Every attempt is refused until the printer was reported as not
    // answering; then it acknowledges.
    bottom.onWrite = [&](const Bytes& b) {
        const uint32_t seq = SeqOf(b);
        if (statuses.seen().empty())
            bottom.sendUp(Ack(seq, 0x80));
        else
            bottom.sendUp(Ack(seq));
        return b.size();
    };
    Data d(0UL, 0);
    do {
        d = print({5});
    } while (d.getErrorCode() == 2);
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ((std::vector<int>{transport::LINK_NOT_ANSWERING, transport::LINK_ANSWERING}), statuses.seen());
    // A printer that answers at once is never reported.
    print({6});
    EXPECT_EQ(2u, statuses.seen().size());
}

TEST_F(WrapTest, TheEndOfTheBackChannelEndsEveryWait)
{
    StatusLog statuses;
    // A wait far longer than the 4 s: the end of the back channel, however
    // late the test gives it, comes within the first attempt's wait, and
    // before the printer is reported as not answering (5 s in the product).
    wrap.setTimings(60000, 1, 1);
    wrap.setNoAnswerReportMs(60000);
    std::future<Data> first = printAsync({1}); // a 60 s wait, 5 attempts
    EXPECT_TRUE(bottom.awaitWrites(1)) << "the packet was not written within 20 s";
    bottom.sendUp({}, HDC_DATA_BACK_CHANNEL_END);
    Data d = within(std::move(first), "the end of the back channel did not end the wait for the acknowledgement");
    EXPECT_EQ(7u, d.getErrorCode());
    EXPECT_EQ(0u, d.getBytesWritten());
    EXPECT_EQ(1u, bottom.writeCount());
    // The first packet's wait began or not, as the end came before or after
    // the link reached it; the later packet's may not begin.
    const unsigned long waits = wrap.acknowledgementWaits();
    // Later packets are still written (the printer may read them) but not
    // waited for.
    Data later = within(printAsync({2}), "a packet written after the end of the back channel was waited for");
    EXPECT_EQ(7u, later.getErrorCode());
    EXPECT_EQ(2u, bottom.writeCount());
    EXPECT_EQ(waits, wrap.acknowledgementWaits())
        << "a packet written after the end of the back channel began a wait for its acknowledgement";
    EXPECT_EQ(std::vector<int>{transport::LINK_BACK_CHANNEL_ENDED}, statuses.seen());
}

TEST_F(WrapTest, AcknowledgementsAreTakenOutOnlyWhenExact)
{
    Data ack(Ack(1).data(), 9);
    ack.setType(4);
    wrap.accept(ack);
    Bytes longer = Ack(1);
    longer.push_back(0);
    Data notAck(longer.data(), longer.size());
    notAck.setType(4);
    wrap.accept(notAck);
    Data busy(Busy().data(), 8);
    busy.setType(5);
    wrap.accept(busy);
    // The exact forms are consumed; the longer one went up to the top link,
    // which (without a callback) leaves it as it is.
    EXPECT_EQ(0u, ack.getSize());
    EXPECT_EQ(0u, busy.getSize());
    EXPECT_EQ(10u, notAck.getSize());
}

// A wrapping link between a top and a fake bottom, one for each case of a
// table.
struct WrapChain {
    explicit WrapChain(unsigned ackTimeoutMs = 4000, unsigned retryPauseMs = 1)
    {
        Link(top, wrap);
        Link(wrap, bottom);
        wrap.setTimings(ackTimeoutMs, retryPauseMs, 1);
    }
    Data print(const Bytes& bytes, uint32_t type = 3)
    {
        Data d(bytes.data(), bytes.size());
        d.setType(type);
        top.write(d);
        return d;
    }
    // Within() for a write of this chain, ended by the end of the back
    // channel.
    Data printWithin(const Bytes& bytes, const char* fault)
    {
        return Within(std::async(std::launch::async, [this, bytes] { return print(bytes); }), fault,
                      [this] { bottom.sendUp({}, HDC_DATA_BACK_CHANNEL_END); });
    }
    // Acknowledges every packet as it is written.
    void ackEverything()
    {
        bottom.onWrite = [this](const Bytes& b) {
            bottom.sendUp(Ack(SeqOf(b)));
            return b.size();
        };
    }

    Printer top;
    NpaWrapV3Protocol wrap{8064, 16, true};
    FakeBottom bottom;
};

// An acknowledgement that belongs to no packet in flight, right behind the
// real one: a copy or one for an earlier packet is ignored, one for a
// number not yet sent must not undo the acknowledgement it follows. Each
// packet is written once.
TEST(WrapStrays, AStrayAcknowledgementBehindTheRealOneCostsNothing)
{
    struct Case {
        const char* name;
        int32_t offset; // of the stray's number from the packet's
    };
    const Case cases[] = {{"copy", 0}, {"previous", -1}, {"older", -30}, {"next", 1}};
    for (const Case& c : cases) {
        WrapChain chain;
        chain.bottom.onWrite = [&](const Bytes& b) {
            const uint32_t seq = SeqOf(b);
            chain.bottom.sendUp(Ack(seq));
            chain.bottom.sendUp(Ack(seq + c.offset));
            return b.size();
        };
        for (int i = 0; i < 20; ++i) {
            Data d = chain.print({static_cast<unsigned char>(i)});
            EXPECT_EQ(0u, d.getErrorCode()) << c.name << ", packet " << i;
        }
        EXPECT_EQ(20u, chain.bottom.writeCount()) << c.name;
        EXPECT_EQ(21u, chain.wrap.nextSequence()) << c.name;
        EXPECT_EQ(20u, chain.wrap.strayAcknowledgements()) << c.name;
    }
}

// A copy or an older acknowledgement arriving while a packet waits is
// ignored: the wait goes on and the packet's own acknowledgement ends it.
TEST(WrapStrays, AStrayAcknowledgementBeforeTheRealOneIsIgnored)
{
    struct Case {
        const char* name;
        uint32_t stray; // the third packet waits
    };
    const Case cases[] = {{"copy of the one before", 2}, {"older", 1}};
    for (const Case& c : cases) {
        // The printer's thread answers as late as the machine lets it run:
        // a wait far longer than the 4 s, which a late thread must not end.
        WrapChain chain(60000);
        chain.ackEverything();
        chain.print({1});
        chain.print({2});
        // The stray comes at once; the real acknowledgement only once the
        // printer has been reported as not answering, which takes a wait
        // that went on past the stray.
        StatusLog statuses;
        chain.wrap.setNoAnswerReportMs(0);
        std::thread printer;
        chain.bottom.onWrite = [&](const Bytes& b) {
            const uint32_t seq = SeqOf(b);
            chain.bottom.sendUp(Ack(c.stray));
            if (!printer.joinable())
                printer = std::thread([&chain, &statuses, seq] {
                    ASSERT_TRUE(statuses.awaitCount(1));
                    chain.bottom.sendUp(Ack(seq));
                });
            return b.size();
        };
        Data d = chain.printWithin({3}, "the acknowledgement behind the stray did not end the wait");
        printer.join();
        EXPECT_EQ(0u, d.getErrorCode()) << c.name;
        EXPECT_EQ(3u, chain.bottom.writeCount()) << c.name;
        EXPECT_EQ(4u, chain.wrap.nextSequence()) << c.name;
        EXPECT_EQ(1u, chain.wrap.strayAcknowledgements()) << c.name;
    }
}

TEST(WrapStrays, TheAcknowledgementInTheRetryPauseCompletesThePacket)
{
    // The attempt fails on an acknowledgement for a number not yet sent;
    // the real one comes once the pause has begun (the printer is reported
    // as not answering right before it). The pause is long: only the
    // acknowledgement can end it early.
    WrapChain chain(4000, 60000);
    StatusLog statuses;
    chain.wrap.setNoAnswerReportMs(0);
    std::thread printer;
    chain.bottom.onWrite = [&](const Bytes& b) {
        const uint32_t seq = SeqOf(b);
        chain.bottom.sendUp(Ack(seq + 1));
        printer = std::thread([&chain, &statuses, seq] {
            ASSERT_TRUE(statuses.awaitCount(1));
            chain.bottom.sendUp(Ack(seq));
        });
        return b.size();
    };
    Data d = chain.printWithin({7}, "the acknowledgement in the pause did not end it");
    printer.join();
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ(1u, d.getBytesWritten());
    EXPECT_EQ(1u, chain.bottom.writeCount());
    EXPECT_EQ(2u, chain.wrap.nextSequence());
    EXPECT_EQ((std::vector<int>{transport::LINK_NOT_ANSWERING, transport::LINK_ANSWERING}), statuses.seen());
}

// An acknowledgement for a number whose bytes have not left is a stray,
// however it comes: only one read once the packet is being written
// completes it. The answers are delivered at the start of each attempt,
// before its bytes are handed down (as a reader thread that was held up
// delivers them): a stray for the next number sent behind each
// acknowledgement, and one for a packet whose first attempt the output
// took nothing of. Every packet reaches the printer whole, in order.
TEST(WrapStrays, AnAcknowledgementBeforeThePacketIsWrittenCompletesNothing)
{
    struct Case {
        const char* name;
        bool nextBehindEach;    // a stray for the next number behind each acknowledgement
        unsigned takeNothing;   // writes of the first packet that take nothing (one attempt)
        bool refuseRewrite;     // the printer refuses the first whole write of that packet
    };
    const Case cases[] = {{"a stray for the next number", true, 0, false},
                          {"an acknowledgement for a packet cut short", false, 50, false},
                          {"the same, the packet then refused", false, 50, true}};
    const int packets = 20;
    for (const Case& c : cases) {
        WrapChain chain;
        std::vector<Bytes> pending; // answers the reader has not passed up yet
        unsigned nothing = c.takeNothing;
        bool refuse = c.refuseRewrite;
        size_t refusedWrite = SIZE_MAX;
        chain.bottom.onWrite = [&](const Bytes& b) -> unsigned long {
            const uint32_t seq = SeqOf(b);
            if (nothing > 0) {
                --nothing;
                pending.assign(1, Ack(seq));
                return 0;
            }
            if (refuse && nothing == 0) {
                // Not held: left out of what arrived below.
                refuse = false;
                refusedWrite = chain.bottom.writeCount();
                chain.bottom.sendUp(Ack(seq, 0x80));
                return b.size();
            }
            chain.bottom.sendUp(Ack(seq));
            if (c.nextBehindEach)
                pending.push_back(Ack(seq + 1));
            return b.size();
        };
        chain.wrap.setAttemptHook([&](uint32_t) {
            for (const Bytes& answer : pending)
                chain.bottom.sendUp(answer);
            pending.clear();
        });
        Bytes sent;
        for (int i = 0; i < packets; ++i) {
            const Bytes chunk(3, static_cast<unsigned char>(i + 1));
            sent.insert(sent.end(), chunk.begin(), chunk.end());
            Data d = chain.print(chunk);
            EXPECT_EQ(0u, d.getErrorCode()) << c.name << ", packet " << i;
            EXPECT_EQ(3u, d.getBytesWritten()) << c.name << ", packet " << i;
        }
        // What the printer read whole, each number once.
        Bytes arrived;
        uint32_t last = 0;
        const auto writes = chain.bottom.writes();
        for (size_t i = 0; i < writes.size(); ++i) {
            const Bytes& w = writes[i];
            if (w.size() < 12 || SeqOf(w) == last || i == refusedWrite)
                continue;
            last = SeqOf(w);
            const Bytes payload = PayloadOf(w);
            arrived.insert(arrived.end(), payload.begin(), payload.end());
        }
        EXPECT_EQ(sent, arrived) << c.name;
        EXPECT_EQ(uint32_t(packets + 1), chain.wrap.nextSequence()) << c.name;
    }
}

// A retry of a packet that left whole may be answered for the earlier copy:
// an acknowledgement read after the first copy left and before the retry
// was handed down completes the packet, however late the link takes it.
TEST(WrapStrays, AnAnswerToTheFirstCopyCompletesTheRetry)
{
    WrapChain chain(50); // the first copy's answer is late
    std::vector<Bytes> writes;
    chain.bottom.onWrite = [&](const Bytes& b) {
        writes.push_back(b);
        if (writes.size() == 1) {
            // Read 1, while the first copy waits: a status reply; the
            // acknowledgement behind it in the same read is held up.
            chain.bottom.sendUp({0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x11}, 4, 1);
        } else if (writes.size() == 2) {
            chain.bottom.sendUp(Ack(SeqOf(b)), 4, 1);
        }
        return b.size();
    };
    Data d = chain.print({9});
    EXPECT_EQ(0u, d.getErrorCode());
    EXPECT_EQ(2u, writes.size());
    EXPECT_EQ(2u, chain.wrap.nextSequence());
}

// What a printer that refuses some arrivals holds: the data of each whole
// packet it took, each number once, in the order taken.
struct PrinterHoldings {
    std::vector<bool> refused; // by arrival, from 0
    std::vector<Bytes> arrivals;
    // Called for each whole wrapped packet written; true when it is refused.
    bool arrive(const Bytes& packet)
    {
        arrivals.push_back(packet);
        return arrivals.size() <= refused.size() && refused[arrivals.size() - 1];
    }
    Bytes data() const
    {
        Bytes held;
        uint32_t last = 0;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            const uint32_t seq = SeqOf(arrivals[i]);
            if ((i < refused.size() && refused[i]) || (last != 0 && seq <= last))
                continue;
            last = seq;
            const Bytes payload = PayloadOf(arrivals[i]);
            held.insert(held.end(), payload.begin(), payload.end());
        }
        return held;
    }
};

// Between the wrapping link and the reassembly: passes the first packet of
// each read up at once and holds the rest of that read back until the next
// packet is being written, as a reader thread preempted between the
// packets of one read, while the print thread it woke hands down the next
// packet, would pass them.
class HeldBackReads : public Protocol {
public:
    void release()
    {
        std::vector<Data> held;
        held.swap(held_);
        for (Data& d : held)
            up()->accept(d);
    }

protected:
    void doAccept(Data& data) override
    {
        if (data.getRead() == lastRead_) {
            held_.push_back(data);
            return;
        }
        lastRead_ = data.getRead();
        up()->accept(data);
    }
    void doWrite(Data& data) override { down()->write(data); }

private:
    std::vector<Data> held_;
    uint64_t lastRead_ = 0;
};

// A printer that sends, in one read with each answer, an acknowledgement for
// the next number, and refuses a few packets. The reader is held up after
// each read's first packet until the print thread has handed the next
// packet down: the stray for that packet's number then reaches the link
// after the packet has left, before the printer's real answer (a refusal).
// Read before the packet left, it is no answer to it: every packet reaches
// the printer, in order.
TEST(WrapStrays, AStrayReadBeforeThePacketLeftIsNoAnswerToIt)
{
    Printer top;
    NpaWrapV3Protocol wrap{8064, 16, true};
    HeldBackReads held;
    NpaProtocol npa;
    FakeBottom bottom;
    Link(top, wrap);
    Link(wrap, held);
    Link(held, npa);
    Link(npa, bottom);
    wrap.setTimings(4000, 1, 1);
    PrinterHoldings printer;
    printer.refused = {false, false, true, false, false, true, true, false, false, false, true};
    bottom.onWrite = [&](const Bytes& b) {
        held.release();
        const uint32_t seq = SeqOf(b);
        Bytes read = Ack(seq, printer.arrive(b) ? 0x80 : 0x00);
        const Bytes next = Ack(seq + 1);
        read.insert(read.end(), next.begin(), next.end());
        bottom.sendUp(read);
        return b.size();
    };
    Bytes sent;
    const int packets = 16;
    for (int i = 0; i < packets; ++i) {
        const Bytes chunk(3, static_cast<unsigned char>(i + 1));
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        Data d(chunk.data(), chunk.size());
        d.setType(3);
        top.write(d);
        EXPECT_EQ(0u, d.getErrorCode()) << "packet " << i;
        EXPECT_EQ(3u, d.getBytesWritten()) << "packet " << i;
    }
    EXPECT_EQ(sent, printer.data());
    EXPECT_EQ(uint32_t(packets + 1), wrap.nextSequence());
    EXPECT_FALSE(wrap.dataLost());
}

// The printer refuses a copy, and an acknowledgement for its number comes
// behind the refusal, in the same wait or in the pause before the retry
// (a stray, or the printer contradicting itself): the printer does not
// hold that copy, so the packet is written again and only an answer read
// after that completes it.
TEST(WrapStrays, AnAcknowledgementBehindTheRefusalOfItsCopyIsAStray)
{
    enum When { SameWait, BeforeTheRetry, HeldUpUntilTheRetryLeft };
    const std::pair<When, const char*> cases[] = {{SameWait, "in the same wait"},
                                                  {BeforeTheRetry, "before the retry"},
                                                  {HeldUpUntilTheRetryLeft, "held up until the retry left"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        WrapChain chain;
        PrinterHoldings printer;
        // The last case refuses the retry too: a stray taken for its answer
        // would hide that.
        printer.refused = {false, true, c.first == HeldUpUntilTheRetryLeft, false, false};
        uint64_t reads = 0; // every answer is a read of its own, numbered
        std::vector<Bytes> held;
        chain.bottom.onWrite = [&](const Bytes& b) {
            const uint64_t read = ++reads;
            for (const Bytes& h : held)
                chain.bottom.sendUp(h, 4, read - 1);
            held.clear();
            const uint32_t seq = SeqOf(b);
            const bool refused = printer.arrive(b);
            chain.bottom.sendUp(Ack(seq, refused ? 0x80 : 0x00), 4, read);
            if (refused && printer.arrivals.size() == 2) {
                if (c.first == SameWait)
                    chain.bottom.sendUp(Ack(seq), 4, read);
                else if (c.first == HeldUpUntilTheRetryLeft)
                    held.push_back(Ack(seq));
            }
            return b.size();
        };
        // Right before the retry is handed down, where a packet
        // acknowledged meanwhile is completed without being written again.
        if (c.first == BeforeTheRetry)
            chain.wrap.setAttemptHook([&](uint32_t seq) {
                if (chain.bottom.writeCount() == 2)
                    chain.bottom.sendUp(Ack(seq), 4, reads);
            });
        Bytes sent;
        for (int i = 0; i < 3; ++i) {
            const Bytes chunk(2, static_cast<unsigned char>(i + 1));
            sent.insert(sent.end(), chunk.begin(), chunk.end());
            EXPECT_EQ(0u, chain.print(chunk).getErrorCode()) << i;
        }
        EXPECT_EQ(sent, printer.data());
        EXPECT_FALSE(chain.wrap.dataLost());
    }
}

// The printer acknowledges a packet (a stray for its number, read after it
// left: nothing tells it from the real answer) and then refuses it. It
// does not hold the packet, and the order of what it holds cannot be
// mended: the job stops with an ERROR line and the transport reports
// itself failed, whether the refusal ends the next packet's wait or comes
// while nothing is in flight. No later packet is sent.
TEST(WrapStrays, ARefusalOfAPacketTakenAsAcknowledgedStopsTheJob)
{
    struct Case {
        const char* name;
        bool whileTheNextWaits; // else: before the next packet is written
    };
    const Case cases[] = {{"the next packet in flight", true}, {"nothing in flight", false}};
    for (const Case& c : cases) {
        WrapChain chain;
        StatusLog statuses;
        int arrivals = 0;
        chain.bottom.onWrite = [&](const Bytes& b) {
            const uint32_t seq = SeqOf(b);
            ++arrivals;
            if (arrivals == 3 && c.whileTheNextWaits)
                chain.bottom.sendUp(Ack(seq - 1, 0x80)); // the printer's own answer for 2
            else
                chain.bottom.sendUp(Ack(seq)); // for 2: the stray, taken
            return b.size();
        };
        testing::internal::CaptureStderr();
        std::vector<uint32_t> codes;
        for (int i = 0; i < 4; ++i) {
            codes.push_back(chain.print({static_cast<unsigned char>(i)}).getErrorCode());
            if (i == 1 && !c.whileTheNextWaits)
                chain.bottom.sendUp(Ack(2, 0x80));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 7, 7}), codes) << c.name;
        EXPECT_EQ(c.whileTheNextWaits ? 3u : 2u, chain.bottom.writeCount()) << c.name;
        EXPECT_TRUE(chain.wrap.dataLost()) << c.name;
        EXPECT_EQ(std::vector<int>{transport::LINK_FAILED}, statuses.seen()) << c.name;
        EXPECT_NE(std::string::npos,
                  err.find("ERROR: The printer did not take all the print data; the job was stopped.\n"))
            << c.name << ": " << err;
    }
}

// The set-up of the loss tests below: the printer acknowledges each packet
// as it arrives, and when packet 3 arrives it refuses packet 2, which the
// transport took as acknowledged. Sends those three packets of print data
// (their codes in `codes`), with standard error captured (the test takes
// it), then sets the job's cancel query as asked.
struct ALossOnTheThirdPacket {
    explicit ALossOnTheThirdPacket(bool cancelQuery)
    {
        chain.bottom.onWrite = [this](const Bytes& b) {
            const uint32_t seq = SeqOf(b);
            if (++arrivals == 3)
                chain.bottom.sendUp(Ack(2, 0x80)); // packet 2, acknowledged before, refused
            else
                chain.bottom.sendUp(Ack(seq));
            return b.size();
        };
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i)
            codes.push_back(chain.print({static_cast<unsigned char>(i)}).getErrorCode());
        TestCancel::flag().store(cancelQuery);
    }

    TestCancel cancel;
    WrapChain chain;
    StatusLog statuses;
    int arrivals = 0;
    std::vector<uint32_t> codes;
};

// After the printer refused a packet taken as acknowledged, the job's print
// data is refused from then on, before the markers and after them, but the
// cancel markers still go out: the printer is inside the command the missing
// packet cut and needs them to leave it. The first marker starts a new
// sequence with a number new to the printer (the packet whose wait the loss
// ended may be the printer's). Whether or not the job is being cancelled
// when the markers come.
TEST(WrapCancel, AfterALossTheMarkersStillGoOutAndThePrintDataDoesNot)
{
    struct Case {
        const char* name;
        bool cancelQuery;
    };
    const Case cases[] = {{"a failed job's markers", false}, {"the job cancelled", true}};
    for (const Case& c : cases) {
        ALossOnTheThirdPacket loss(c.cancelQuery);
        WrapChain& chain = loss.chain;
        std::vector<uint32_t>& codes = loss.codes;
        codes.push_back(chain.print({9}).getErrorCode());
        codes.push_back(chain.print(Bytes(65, 0), 6).getErrorCode());
        for (int i = 0; i < 2; ++i)
            codes.push_back(chain.print(Bytes(65, 0)).getErrorCode());
        codes.push_back(chain.print({9}).getErrorCode());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 7, 7, 0, 0, 0, 7}), codes) << c.name;
        const auto w = chain.bottom.writes();
        ASSERT_EQ(6u, w.size()) << c.name << ": three packets and three markers, nothing else";
        for (size_t i = 3; i < 6; ++i) {
            EXPECT_EQ(Bytes(65, 0), PayloadOf(w[i])) << c.name << ", write " << i;
            EXPECT_EQ(uint32_t(i + 1), SeqOf(w[i])) << c.name << ", write " << i;
            EXPECT_EQ(i == 3 ? 0x83 : 0x03, w[i][5]) << c.name << ", write " << i;
        }
        EXPECT_TRUE(chain.wrap.dataLost()) << c.name;
        EXPECT_EQ(std::vector<int>{transport::LINK_FAILED}, loss.statuses.seen()) << c.name;
        EXPECT_NE(std::string::npos,
                  err.find("ERROR: The printer did not take all the print data; the job was stopped.\n"))
            << c.name << ": " << err;
    }
}

// Once the filter has taken the job's result (its exit status chosen), a
// refusal of a packet taken as acknowledged can no longer fail the job: it
// is logged as a DEBUG line, with no ERROR line (which would come with a job
// recorded as printed) and no failure status. Before that it is the loss.
TEST(WrapCancel, ARefusalReadAfterTheJobsResultWasTakenIsOnlyLogged)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "read after the result was taken" : "read before");
        transport::ForgetJobResult();
        TestCancel cancel;
        WrapChain chain;
        StatusLog statuses;
        int arrivals = 0;
        uint32_t first = 0;
        chain.bottom.onWrite = [&](const Bytes& b) {
            chain.bottom.sendUp(Ack(SeqOf(b)));
            if (++arrivals == 1)
                first = SeqOf(b);
            if (arrivals == 2) {
                if (taken)
                    transport::TakeJobResult();
                chain.bottom.sendUp(Ack(first, 0x80)); // the first packet, acknowledged before, refused
            }
            return b.size();
        };
        testing::internal::CaptureStderr();
        chain.print({0});
        chain.print({1});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!taken, err.find("ERROR: The printer did not take all the print data") != std::string::npos)
            << err;
        EXPECT_EQ(taken, err.find("after the job's result was taken") != std::string::npos) << err;
        EXPECT_EQ(taken ? std::vector<int>{} : std::vector<int>{transport::LINK_FAILED}, statuses.seen());
    }
    transport::ForgetJobResult();
}

// Only the cancel path lets a marker through after a loss: before the first
// marker (a type-6 write) began it, 65 zero bytes are print data (a white
// band that happens to look like a marker) and are refused like any other,
// nothing written, whether or not the job is being cancelled by then. The
// markers that follow still go out.
TEST(WrapCancel, AfterALossPrintDataThatLooksLikeAMarkerIsRefused)
{
    struct Case {
        const char* name;
        bool cancelQuery;
    };
    const Case cases[] = {{"a failed job", false}, {"the job cancelled, no marker yet", true}};
    for (const Case& c : cases) {
        ALossOnTheThirdPacket loss(c.cancelQuery);
        WrapChain& chain = loss.chain;
        std::vector<uint32_t>& codes = loss.codes;
        const Data band = chain.print(Bytes(65, 0));
        codes.push_back(band.getErrorCode());
        EXPECT_EQ(0u, band.getBytesWritten()) << c.name;
        EXPECT_EQ(3u, chain.bottom.writeCount()) << c.name << ": the white band was written";
        codes.push_back(chain.print(Bytes(65, 0), 6).getErrorCode());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 7, 7, 0}), codes) << c.name;
        const auto w = chain.bottom.writes();
        EXPECT_EQ(4u, w.size()) << c.name << ": three packets and the marker";
        EXPECT_EQ(Bytes(65, 0), PayloadOf(w.back())) << c.name;
        EXPECT_EQ(0x83, w.back()[5]) << c.name;
        EXPECT_TRUE(chain.wrap.dataLost()) << c.name;
    }
}

// On the cancel path no packet carries a number the printer may hold: after
// a packet whose wait the cancel ended, the markers carry new numbers, the
// first one with the new sequence. A refused packet was not taken, so its
// number is used again.
TEST(WrapCancel, CancelMarkersCarryNumbersNewToThePrinter)
{
    struct Case {
        const char* name;
        bool refuse;
        size_t packetWrites;
        uint32_t firstMarker;
    };
    const Case cases[] = {{"unanswered under a cancel", false, 1, 2}, {"refused, then a cancel", true, 5, 1}};
    for (const Case& c : cases) {
        TestCancel cancel;
        WrapChain chain;
        chain.bottom.onWrite = [&](const Bytes& b) {
            if (c.refuse && !TestCancel::flag().load())
                chain.bottom.sendUp(Ack(SeqOf(b), 0x80));
            else
                TestCancel::flag().store(true); // nothing answers; the job is cancelled
            return b.size();
        };
        Data d = chain.print({1});
        EXPECT_EQ(2u, d.getErrorCode()) << c.name;
        TestCancel::flag().store(true);
        chain.print(Bytes(65, 0), 6);
        for (int i = 0; i < 3; ++i)
            chain.print(Bytes(65, 0));
        const auto w = chain.bottom.writes();
        ASSERT_EQ(c.packetWrites + 4u, w.size()) << c.name;
        const size_t first = c.packetWrites;
        EXPECT_EQ(0x83, w[first][5]) << c.name;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.firstMarker + i, SeqOf(w[first + i])) << c.name << ", marker " << i;
            EXPECT_EQ(Bytes(65, 0), PayloadOf(w[first + i])) << c.name;
        }
    }
}

// A refusal that names no packet the printer lacks stops nothing, before
// any packet was acknowledged and after: a number never sent (0, below the
// first number acknowledged), a number not yet sent (the next one), or a
// second refusal of the copy in flight (the printer had not taken it; the
// copy is sent again).
TEST(WrapStrays, ARefusalOfANumberNotTakenStopsNothing)
{
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(uint32_t seq)> answers; // for the odd arrivals
        size_t writes;
    };
    const Case cases[] = {
        {"number 0", [](uint32_t seq) { return std::vector<Bytes>{Ack(0, 0x80), Ack(seq)}; }, 4},
        {"the next number", [](uint32_t seq) { return std::vector<Bytes>{Ack(seq + 1, 0x80), Ack(seq)}; }, 4},
        {"the copy in flight, twice",
         [](uint32_t seq) { return std::vector<Bytes>{Ack(seq, 0x80), Ack(seq, 0x80)}; }, 8},
    };
    for (const Case& c : cases) {
        WrapChain chain;
        int arrivals = 0;
        chain.bottom.onWrite = [&](const Bytes& b) {
            const uint32_t seq = SeqOf(b);
            for (const Bytes& answer : ++arrivals % 2 == 1 ? c.answers(seq) : std::vector<Bytes>{Ack(seq)})
                chain.bottom.sendUp(answer);
            return b.size();
        };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(0u, chain.print({static_cast<unsigned char>(i)}).getErrorCode()) << c.name << ", " << i;
        EXPECT_FALSE(chain.wrap.dataLost()) << c.name;
        EXPECT_EQ(c.writes, chain.bottom.writeCount()) << c.name;
    }
}

// A refusal of a packet taken as acknowledged that comes while the job is
// being cancelled, or once the cancel markers have begun, loses nothing the
// job still wants printed: it stops nothing, and every marker goes out and
// is acknowledged (the printer must leave the command the data cut).
TEST(WrapCancel, ARefusalOfAnEarlierPacketStopsNoMarker)
{
    struct Case {
        const char* name;
        bool cancelQuery; // else: the markers of a failed job
    };
    const Case cases[] = {{"the job cancelled", true}, {"the markers of a failed job", false}};
    for (const Case& c : cases) {
        TestCancel cancel;
        WrapChain chain;
        chain.ackEverything();
        EXPECT_EQ(0u, chain.print({1}).getErrorCode()) << c.name;
        TestCancel::flag().store(c.cancelQuery);
        bool refused = false;
        chain.bottom.onWrite = [&](const Bytes& b) {
            if (!refused) {
                refused = true;
                chain.bottom.sendUp(Ack(1, 0x80));
            }
            chain.bottom.sendUp(Ack(SeqOf(b)));
            return b.size();
        };
        std::vector<uint32_t> codes;
        if (c.cancelQuery)
            codes.push_back(chain.print({2}).getErrorCode());
        codes.push_back(chain.print(Bytes(65, 0), 6).getErrorCode());
        for (int i = 0; i < 2; ++i)
            codes.push_back(chain.print(Bytes(65, 0)).getErrorCode());
        EXPECT_EQ(std::vector<uint32_t>(codes.size(), 0), codes) << c.name;
        EXPECT_FALSE(chain.wrap.dataLost()) << c.name;
    }
}

// Markers of a job that ends without a cancel request (a failed job) are
// waited for; a retry of an unanswered marker carries a new number too, in
// the whole packet (header and repeated copies), and still starts the new
// sequence.
TEST(WrapCancel, AMarkerRetriedCarriesANewNumber)
{
    TestCancel cancel;
    WrapChain chain(5);
    chain.ackEverything();
    chain.print({1});
    chain.bottom.onWrite = nullptr; // no more answers
    Data d = chain.print(Bytes(65, 0), 6);
    EXPECT_EQ(2u, d.getErrorCode());
    const auto w = chain.bottom.writes();
    ASSERT_EQ(6u, w.size());
    for (size_t i = 1; i < 6; ++i) {
        const Bytes& p = w[i];
        const uint32_t expected = uint32_t(1 + i);
        EXPECT_EQ(0x83, p[5]) << i;
        EXPECT_EQ(expected, SeqOf(p)) << i;
        for (size_t at = p.size() - 64; at < p.size(); at += 4)
            EXPECT_EQ(expected, uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3])
                << i << " at " << at;
        EXPECT_EQ(Bytes(65, 0), PayloadOf(p)) << i;
    }
}

} // namespace
