/*
 * Tests for the byte buffer `Data` and the signalling object `Event`. The `Data` cases check how
 * `consume`, `append`, copying, assignment and `clear` move the read position and keep or reset
 * its type, written count and error code. The `Event` cases check that a signal given before the
 * wait, or from another thread, ends the wait. They also check that `reset` drops a pending signal
 * and that a timeout leaves error code 3.
 */
#include "Data.h"
#include "Event.h"
#include "Fakes.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds bytes 1 to n, so the byte at index i is i+1: after consuming 4 of Seq(10) the first byte
// is 5.
Bytes Seq(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(i + 1));
    return b;
}

TEST(DataTest, ConsumeMovesTheReadPositionOnlyWithinTheSize)
{
    const Bytes ten = Seq(10);
    Data d(ten.data(), ten.size());
    d.consume(4);
    EXPECT_EQ(6u, d.getSize());
    EXPECT_EQ(5, d.get()[0]);
    // Asking for 7 when only 6 remain consumes nothing: the size stays 6.
    d.consume(7);
    EXPECT_EQ(6u, d.getSize());
    d.consume(6);
    EXPECT_EQ(0u, d.getSize());
    // Once every byte is consumed, get() gives null and indexing gives 0.
    EXPECT_EQ(nullptr, d.get());
    EXPECT_EQ(0, d[0]);
}

TEST(DataTest, AppendKeepsTheReadPosition)
{
    const Bytes ten = Seq(10);
    Data d(ten.data(), ten.size());
    d.consume(4);
    const unsigned char more[] = {0xA, 0xB, 0xC};
    d.append(more, 3);
    EXPECT_EQ(9u, d.getSize());
    EXPECT_EQ(5, d[0]);
    EXPECT_EQ(0xC, d[8]);
    // Out of range gives the first unconsumed byte.
    EXPECT_EQ(5, d[9]);
    // Appending the buffer to itself doubles its 9 unconsumed bytes to 18, so index 9 is the
    // copy's first byte, 5.
    d.append(d);
    EXPECT_EQ(18u, d.getSize());
    EXPECT_EQ(5, d[9]);
    // Two bytes leave the front: the first byte goes from 5 to 7.
    d.consume(2, true);
    EXPECT_EQ(16u, d.getSize());
    EXPECT_EQ(7, d[0]);
}

TEST(DataTest, CopyAndAssignmentTakeUnconsumedBytesAndMetadata)
{
    const Bytes ten = Seq(10);
    Data d(ten.data(), ten.size());
    d.consume(3);
    d.setType(4);
    d.setBytesWritten(77);
    d.setErrorCode(2);
    // Starts with five 0xEE bytes, so the assignment must replace them with the 7 unconsumed bytes
    // of d.
    Data assigned(5, 0xEE);
    assigned = d;
    Data copied(d);
    for (const Data* x : {&assigned, &copied}) {
        EXPECT_EQ(Bytes(ten.begin() + 3, ten.end()), ToBytes(*x));
        EXPECT_EQ(4u, x->getType());
        EXPECT_EQ(77u, x->getBytesWritten());
        EXPECT_EQ(2u, x->getErrorCode());
    }
    Data& self = assigned;
    assigned = self;  // assignment to itself keeps the bytes
    EXPECT_EQ(7u, assigned.getSize());

    // clear empties the bytes and the error code but keeps the type and the written count.
    assigned.clear();
    EXPECT_EQ(0u, assigned.getSize());
    EXPECT_EQ(0u, assigned.getErrorCode());
    EXPECT_EQ(4u, assigned.getType());
    EXPECT_EQ(77u, assigned.getBytesWritten());
}

TEST(EventTest, WaitWithoutSignalTimesOut)
{
    Event e;
    e.reset();
    EXPECT_FALSE(e.wait(20));
    EXPECT_EQ(3u, e.getErrorCode());
}

TEST(EventTest, SignalBeforeTheWaitIsKept)
{
    Event e;
    e.reset();
    e.signal(0);
    EXPECT_TRUE(e.wait(600000)); // would hang the test if it were lost
    e.reset();
    e.signal(4);
    // A nonzero code makes the wait return false and stays readable afterwards.
    EXPECT_FALSE(e.wait(600000));
    EXPECT_EQ(4u, e.getErrorCode());
}

TEST(EventTest, ResetForgetsAPendingSignal)
{
    Event e;
    e.signal(0);
    e.reset();
    EXPECT_FALSE(e.wait(10));
    EXPECT_EQ(3u, e.getErrorCode());
}

TEST(EventTest, SignalFromAnotherThreadEndsTheWait)
{
    for (unsigned long code : {0ul, 5ul}) {
        Event e;
        e.reset();
        // The signal may come before or after the wait begins; either way the wait ends with that
        // code.
        std::thread t([&] { e.signal(code); });
        EXPECT_EQ(code == 0, e.wait(600000));
        EXPECT_EQ(code, e.getErrorCode());
        t.join();
    }
}

} // namespace
