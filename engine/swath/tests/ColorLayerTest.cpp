// Colour layers, their data pool and their queues.
#include <gtest/gtest.h>

#include <vector>

#include "ColorLayer.h"
#include "Shingle.h"

namespace {

std::vector<unsigned char> Span(const ColorLayer& l, unsigned plane = 0, unsigned stride = 0) {
    if (!l.HasSpan()) return {};
    return std::vector<unsigned char>(l.GetSpanStart() + plane * stride, l.GetSpanEnd() + plane * stride);
}

TEST(ColorLayerDataHeap, BlocksComeRoundRobinClearedWithGuards) {
    ColorLayerDataHeap heap;
    EXPECT_EQ(heap.GetAvailableMemory(), nullptr);
    ASSERT_EQ(heap.InitializePool(10, 3, 2), 1);
    unsigned char* a = heap.GetAvailableMemory();
    unsigned char* b = heap.GetAvailableMemory();
    unsigned char* c = heap.GetAvailableMemory();
    EXPECT_EQ(b - a, 14);
    EXPECT_EQ(c - b, 14);
    a[-2] = a[11] = 0x77;
    EXPECT_EQ(heap.GetAvailableMemory(), a);  // back to the first, cleared again
    EXPECT_EQ(a[-2], 0);
    EXPECT_EQ(a[11], 0);
    EXPECT_EQ(heap.InitializePool(0, 0, 0), 0);
    EXPECT_EQ(heap.GetAvailableMemory(), nullptr);
}

TEST(ColorLayer, StoresTheNonBlankSpan) {
    ColorLayerDataHeap heap;
    heap.InitializePool(8, 2, 2);
    unsigned char line[8] = {0, 0, 0x12, 0x34, 0, 0, 0, 0};
    ColorLayer l;
    l.AddData(&heap, 5, 8, 1, line, line + 8, line, line + 8);
    EXPECT_FALSE(l.IsEmpty());
    EXPECT_EQ(Span(l), (std::vector<unsigned char>{0x12, 0x34}));
    EXPECT_EQ(l.GetSpanStart() - l.GetDataBase(), 2);
    EXPECT_EQ(l.GetRasterLineNumber(), 5u);
    EXPECT_EQ(l.CountDots(), 5u);

    unsigned char blank[8] = {};
    l.AddData(&heap, 6, 8, 1, blank, blank + 8, blank, blank + 8);
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_FALSE(l.HasSpan());
}

TEST(ColorLayer, SplitsIntoInterleavedPlanes) {
    struct Case {
        std::vector<unsigned char> in;
        unsigned char planes;
        std::vector<std::vector<unsigned char>> out;
    } cases[] = {
        {{0xFF, 0x00}, 2, {{0xF0}, {0xF0}}},
        {{0xAA, 0xAA}, 2, {{0xFF}, {0x00}}},
        {{0x80, 0x00, 0x00, 0x40, 0x00, 0x00}, 3, {{0x80, 0x00}, {0x00, 0x80}, {0x00, 0x00}}},
        {{0x24, 0x00, 0x00}, 3, {{0x00}, {0x00}, {0xC0}}},
        {{0x81, 0x00, 0x00, 0x01}, 4, {{0x80}, {0x00}, {0x00}, {0x41}}},
        // A line of an odd number of bytes: its last byte goes to both planes
        // (each plane half the line rounded up; past the line reads as 0).
        {{0xFF, 0x00, 0xC0}, 2, {{0xF0, 0x80}, {0xF0, 0x80}}},
        {{0x00, 0x00, 0x30}, 2, {{0x40}, {0x40}}},
    };
    for (const Case& c : cases) {
        ColorLayerDataHeap heap;
        const unsigned short stride = (unsigned short)((c.in.size() + c.planes - 1) / c.planes);
        heap.InitializePool((unsigned short)(stride * c.planes), 1, 0);
        std::vector<unsigned char> line = c.in;
        ColorLayer l;
        l.AddData(&heap, 0, stride, c.planes, line.data(), line.data() + line.size(), line.data(),
                  line.data() + line.size());
        for (unsigned p = 0; p < c.planes; ++p) EXPECT_EQ(Span(l, p, stride), c.out[p]) << int(c.planes) << " plane " << p;
    }
}

// A block without room for the whole planes of a line (planes half the line
// rounded down apart) keeps the planes apart: the part group at the end is
// not stored rather than written over the next plane's first byte.
TEST(ColorLayer, PlanesStayApartInABlockWithoutRoomForThePartGroup) {
    ColorLayerDataHeap heap;
    heap.InitializePool(3, 1, 0);
    unsigned char line[3] = {0xFF, 0x00, 0xC0};
    ColorLayer l;
    l.AddData(&heap, 0, 1, 2, line, line + 3, line, line + 3);
    EXPECT_EQ(Span(l, 0, 1), (std::vector<unsigned char>{0xF0}));
    EXPECT_EQ(Span(l, 1, 1), (std::vector<unsigned char>{0xF0}));
}

TEST(ColorLayer, FirstByteMovesBackToAPlaneBoundary) {
    ColorLayerDataHeap heap;
    heap.InitializePool(8, 1, 0);
    unsigned char line[8] = {0x00, 0x99, 0xFF, 0x00, 0, 0, 0, 0};
    ColorLayer l;
    // Used range starts at byte 2; N = 2 moves it back to byte 2 (already
    // aligned); start the range at byte 3 to force the move to 2 ...
    l.AddData(&heap, 0, 4, 2, line, line + 8, line + 3, line + 4);
    EXPECT_TRUE(l.IsEmpty());  // byte 3 alone is blank
    // ... and at byte 1 with N = 2: moved back to byte 0, whose source byte is cleared.
    unsigned char line2[8] = {0x55, 0x80, 0x00, 0x00, 0, 0, 0, 0};
    l.AddData(&heap, 0, 4, 2, line2, line2 + 8, line2 + 1, line2 + 2);
    EXPECT_EQ(line2[0], 0x00);
    EXPECT_EQ(l.GetSpanStart() - l.GetDataBase(), 0);
    EXPECT_EQ(Span(l, 0, 4), (std::vector<unsigned char>{0x08}));
}

TEST(ColorLayer, ShiftsRightAndLeft) {
    ColorLayerDataHeap heap;
    heap.InitializePool(8, 1, 4);
    unsigned char line[8] = {0, 0, 0xF0, 0, 0, 0, 0, 0};
    ColorLayer l;
    l.AddData(&heap, 0, 8, 1, line, line + 8, line, line + 8);
    const long before = l.GetSpanStart() - l.GetDataBase();
    l.Shift(9);  // one byte and one bit right
    EXPECT_EQ(l.GetSpanStart() - l.GetDataBase(), before + 1);
    EXPECT_EQ(Span(l), (std::vector<unsigned char>{0x78, 0x00}));
    l.Shift(-9);
    EXPECT_EQ(l.GetSpanStart() - l.GetDataBase(), before - 1);  // a zero byte was prepended
    EXPECT_EQ(Span(l), (std::vector<unsigned char>{0x00, 0xF0, 0x00}));
    // Shifts far beyond the guards stay inside the block.
    l.Shift(32000);
    l.Shift(-32000);
    EXPECT_TRUE(l.HasSpan());
}

TEST(ColorLayer, PassesCountDownPerPlane) {
    ColorLayerDataHeap heap;
    heap.InitializePool(4, 1, 0);
    unsigned char line[4] = {0xFF, 0xFF, 0, 0};
    Shingle50 shingler;
    ColorLayer l;
    l.AddData(&heap, 0, 2, 2, line, line + 4, line, line + 4);
    l.AssignShingler(&shingler);
    l.SetNumberOfReadsPerPass(2);
    EXPECT_EQ(l.GetMaxPass(), 4);
    EXPECT_EQ(l.GetCurrentPass(), 4u);
    EXPECT_FALSE(l.AlreadyInUse());
    l.Decrement(0);
    EXPECT_TRUE(l.AlreadyInUse());
    EXPECT_EQ(l.GetPassesLeft(0), 2);
    l.Decrement(0);  // second read ends the pass
    EXPECT_EQ(l.GetPassesLeft(0), 1);
    for (int i = 0; i < 2; ++i) l.Decrement(0);
    for (int i = 0; i < 4; ++i) l.Decrement(1);
    EXPECT_TRUE(l.IsEmpty());
    for (int i = 0; i < 4; ++i) l.Decrement(1);
    EXPECT_EQ(l.GetPassesLeft(1), 0);  // not below 0
}

TEST(ColorLayer, ShingleUsesTheInitialMaskAndCountsFirstReads) {
    ColorLayerDataHeap heap;
    heap.InitializePool(2, 2, 0);
    unsigned char line[2] = {0xFF, 0xFF};
    Shingle50 shingler;
    ColorLayer l;
    l.AddData(&heap, 3, 2, 1, line, line + 2, line, line + 2);
    l.AssignShingler(&shingler);
    l.InitializeShingleMask(0, 0, 3, 0);
    EXPECT_EQ(l.GetInitialMask(0), 1);  // (3 mod 2 + 0) mod 2
    l.InitializeShingleMask(1, 0, 3, 0);
    EXPECT_EQ(l.GetInitialMask(0), 1);  // set once
    ColorLayer clone;
    l.Clone(&clone, 0, 0, &heap);
    unsigned long dots = 0;
    clone.Shingle(0, 0, &dots, 0);
    EXPECT_EQ(Span(clone), (std::vector<unsigned char>{0xAA, 0xAA}));
    EXPECT_EQ(dots, 8u);
    EXPECT_EQ(Span(l), (std::vector<unsigned char>{0xFF, 0xFF}));  // the stored line is untouched
    l.IncrementShingleMask(0);
    EXPECT_EQ(l.GetInitialMask(0), 2);
}

TEST(ColorLayer, CombineTakesTheOthersContentWhenEmpty) {
    ColorLayerDataHeap heap;
    heap.InitializePool(4, 4, 1);
    unsigned char a[4] = {0, 0x80, 0, 0}, blank[4] = {};
    ColorLayer full, empty;
    full.AddData(&heap, 1, 4, 1, a, a + 4, a, a + 4);
    empty.AddData(&heap, 2, 4, 1, blank, blank + 4, blank, blank + 4);
    empty.CombineColorLayer(&full);
    EXPECT_EQ(empty.GetRasterLineNumber(), 2u);
    EXPECT_EQ(Span(empty), (std::vector<unsigned char>{0x80}));

    unsigned char b[4] = {0, 0x80, 0, 0}, c[4] = {0, 0x01, 0, 0};
    ColorLayer x, y;
    x.AddData(&heap, 1, 4, 1, b, b + 4, b, b + 4);
    y.AddData(&heap, 2, 4, 1, c, c + 4, c, c + 4);
    x.CombineColorLayer(&y);
    EXPECT_EQ(Span(x), Span(y));  // both lines hold the merged bytes
    EXPECT_TRUE(x.HasSpan());
}

TEST(ColorLayer, OrWithWidensTheSpan) {
    ColorLayerDataHeap heap;
    heap.InitializePool(6, 4, 0);
    unsigned char a[6] = {0, 0x0F, 0, 0, 0, 0}, b[6] = {0, 0xF0, 0, 0x01, 0, 0}, blank[6] = {};
    ColorLayer x, y, e;
    x.AddData(&heap, 0, 6, 1, a, a + 6, a, a + 6);
    y.AddData(&heap, 0, 6, 1, b, b + 6, b, b + 6);
    e.AddData(&heap, 0, 6, 1, blank, blank + 6, blank, blank + 6);
    x.OrWith(&y);
    EXPECT_EQ(Span(x), (std::vector<unsigned char>{0xFF, 0x00, 0x01}));
    e.OrWith(&y);
    EXPECT_FALSE(e.IsEmpty());
    EXPECT_EQ(Span(e), (std::vector<unsigned char>{0xF0, 0x00, 0x01}));
}

class QueueTest : public testing::Test {
protected:
    void SetUp() override {
        cloneHeap.InitializePool(16, 4, 2);
        ASSERT_EQ(queue.InitializeQueue(4, 8, 2, 1, 8, &cloneHeap), 1);
    }
    ColorLayer* Store(unsigned long line, unsigned char value) {
        unsigned char data[8] = {};
        data[3] = value;
        return queue.EnqueueColorLayer(line, data, data + 8, data, data + 8);
    }
    ColorLayerDataHeap cloneHeap;
    ColorLayerQueue queue{CL_SLOT1, 0};
};

TEST_F(QueueTest, LayersByLineAndTheEmptyLayer) {
    Store(0, 0x11);
    Store(1, 0x00);
    EXPECT_EQ(queue.GetCurrentQueueSize(), 2);
    EXPECT_TRUE(queue.ContainData());
    EXPECT_TRUE(queue.GetColorLayer(1)->IsEmpty());
    ColorLayer* missing = queue.GetColorLayer(7);
    EXPECT_TRUE(missing->IsEmpty());
    ColorLayer clone;
    queue.GetColorLayerClone(7, 0, 1, &clone);
    EXPECT_FALSE(clone.HasSpan());
    queue.GetColorLayerClone(0, 0, 1, &clone);
    EXPECT_EQ(Span(clone), (std::vector<unsigned char>{0x11}));
    EXPECT_TRUE(queue.GetColorLayer(0)->IsEmpty());  // its one pass was read
    EXPECT_EQ(queue.CountNumEmptyLayersAtTop(), 2);
    queue.FlushOldRasters();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.CountNumEmptyLayersAtTop(), 4);  // an empty queue counts its length
}

TEST_F(QueueTest, DequeueOnlyTheEmptyHead) {
    ColorLayer* first = Store(0, 0x11);
    ColorLayer* second = Store(1, 0x00);
    EXPECT_EQ(queue.DequeueColorLayer(second), 0);  // not the head
    EXPECT_EQ(queue.DequeueColorLayer(first), 0);   // not empty
    first->Finish();
    EXPECT_EQ(queue.DequeueColorLayer(first), 1);
    EXPECT_EQ(queue.GetCurrentQueueSize(), 1);
    queue.FlushQueue();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.ContainData());
}

TEST_F(QueueTest, CopiesAfterShareTheLine) {
    Store(4, 0x22);
    queue.CopyColorLayerAfter(4, 2);
    EXPECT_EQ(queue.GetCurrentQueueSize(), 3);
    EXPECT_EQ(Span(*queue.GetColorLayer(6)), (std::vector<unsigned char>{0x22}));
    EXPECT_EQ(queue.GetColorLayer(6)->GetRasterLineNumber(), 6u);
    EXPECT_EQ(queue.CalculateMaxMovement(20, 0, 0), 20);  // smallest of head size and line terms
}

TEST_F(QueueTest, ManyMoreLinesThanTheRingHoldsStayInside) {
    for (unsigned long line = 0; line < 100; ++line) Store(line, (unsigned char)line);
    EXPECT_EQ(queue.GetCurrentQueueSize(), queue.GetMaximumQueueSize());
    EXPECT_EQ(Span(*queue.GetColorLayer(99)), (std::vector<unsigned char>{99}));
    EXPECT_TRUE(queue.IsFull());
}

// A layer that leaves its ring slot with a pass never printed takes the dots
// of its unread masks with it, and the queue counts them: overwritten by a
// later line's layer (the ring has 4 slots: line 4 takes line 0's), copied
// over (CopyColorLayerAfter), finished and dequeued from the head
// (FlushTopLayers), or flushed at the page end (FlushQueue). A layer whose
// passes were all read leaves nothing behind, whichever way it leaves.
// Line 0 holds 0x1F: two passes (0x55 sends 3 dots, 0xAA 2); line 0's first
// pass takes mask 0x55.
TEST(ColorLayerQueue, CountsTheDotsOfALayerThatLeavesWithAPassUnread) {
    enum Way { OVERWRITTEN, COPIED_OVER, DEQUEUED, FLUSHED };
    struct Case {
        const char* name;
        Way way;
        int reads;  // passes read before the layer leaves
        uint64_t unsent;
    } cases[] = {
        {"overwritten, never read", OVERWRITTEN, 0, 5},
        {"overwritten, one pass of two", OVERWRITTEN, 1, 2},
        {"overwritten, both passes", OVERWRITTEN, 2, 0},
        {"copied over, one pass of two", COPIED_OVER, 1, 2},
        {"copied over, both passes", COPIED_OVER, 2, 0},
        {"dequeued, never read", DEQUEUED, 0, 5},
        {"dequeued, one pass of two", DEQUEUED, 1, 2},
        {"dequeued, both passes", DEQUEUED, 2, 0},
        {"flushed, one pass of two", FLUSHED, 1, 2},
        {"flushed, both passes", FLUSHED, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorLayerDataHeap cloneHeap;
        cloneHeap.InitializePool(16, 4, 2);
        ColorLayerQueue queue(CL_SLOT1, 0);
        ASSERT_EQ(queue.InitializeQueue(4, 8, 2, 1, 8, &cloneHeap), 1);
        Shingle50 shingler;
        unsigned char data[8] = {0, 0, 0, 0x1F, 0, 0, 0, 0};
        ColorLayer* layer = queue.EnqueueColorLayer(0, data, data + 8, data, data + 8);
        layer->AssignShingler(&shingler);
        layer->SetNumberOfReadsPerPass(1);
        // Each pass reads the line as a swath does: mask, clone, shingle,
        // the dots sent counted back on the stored layer.
        unsigned long sent = 0;
        for (int pass = 0; pass < c.reads; ++pass) {
            layer->InitializeShingleMask((unsigned short)pass, 0, 0, 0);
            ColorLayer clone;
            queue.GetColorLayerClone(0, 0, 1, &clone);
            const unsigned long before = sent;
            clone.Shingle((unsigned short)pass, 0, &sent, 0);
            layer->AddSentDots(0, sent - before);
            layer->IncrementShingleMask(0);
        }
        EXPECT_EQ(sent, c.reads == 0 ? 0u : c.reads == 1 ? 3u : 5u);
        EXPECT_EQ(queue.GetUnsentDots(), 0u);  // nothing has left yet
        unsigned char blank[8] = {};
        switch (c.way) {
        case OVERWRITTEN:
            for (unsigned long line = 1; line <= 4; ++line)
                queue.EnqueueColorLayer(line, blank, blank + 8, blank, blank + 8);
            break;
        case COPIED_OVER:
            queue.EnqueueColorLayer(3, blank, blank + 8, blank, blank + 8);
            queue.CopyColorLayerAfter(3, 1);  // line 4 lands in line 0's slot
            break;
        case DEQUEUED:
            queue.FlushTopLayers(1);
            break;
        case FLUSHED:
            queue.FlushQueue();
            break;
        }
        EXPECT_EQ(queue.GetUnsentDots(), c.unsent);
        EXPECT_EQ(queue.TakeUnsentDots(), c.unsent);
        EXPECT_EQ(queue.GetUnsentDots(), 0u);  // taken
    }
}

// Planes count apart: a plane that printed all its passes leaves nothing
// even where its neighbour leaves dots. A dequeue that refuses a layer (not
// the head, not empty) counts nothing.
TEST(ColorLayerQueue, CountsPerPlaneAndOnlyWhatLeaves) {
    ColorLayerDataHeap cloneHeap;
    cloneHeap.InitializePool(16, 4, 2);
    ColorLayerQueue queue(CL_SLOT1, 0);
    ASSERT_EQ(queue.InitializeQueue(4, 8, 2, 2, 4, &cloneHeap), 1);
    Shingle100 whole;  // one pass: a read sends the plane's every dot
    unsigned char data[8] = {0xFF, 0x0F, 0, 0, 0, 0, 0, 0};  // plane 0: 0xF3 (6 dots), plane 1: 0xF3 (6)
    ColorLayer* layer = queue.EnqueueColorLayer(0, data, data + 8, data, data + 8);
    layer->AssignShingler(&whole);
    layer->SetNumberOfReadsPerPass(1);
    layer->InitializeShingleMask(0, 0, 0, 0);
    ColorLayer clone;
    queue.GetColorLayerClone(0, 0, 1, &clone);
    unsigned long sent = 0;
    clone.Shingle(0, 0, &sent, 0);
    layer->AddSentDots(0, sent);
    EXPECT_EQ(sent, 6u);
    EXPECT_EQ(layer->GetPassesLeft(0), 0);
    EXPECT_EQ(layer->GetPassesLeft(1), 1);
    EXPECT_EQ(layer->CountUnsentDots(4), 6u);  // plane 1 alone
    EXPECT_EQ(queue.DequeueColorLayer(layer), 0);  // not empty: it stays
    EXPECT_EQ(queue.GetUnsentDots(), 0u);
    queue.FlushQueue();
    EXPECT_EQ(queue.TakeUnsentDots(), 6u);
}

}  // namespace
