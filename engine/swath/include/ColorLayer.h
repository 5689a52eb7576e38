// ColorLayer.h - colour layers, their data pool and their queues.
//
// A ColorLayer holds one raster line of one printhead queue: its non-blank
// span, split into N interleaved column planes when the queue reads a line in
// N pieces, with the shingling state of that line. A ColorLayerQueue is a ring
// of layers indexed by output line number. A ColorLayerDataHeap is a fixed
// pool of equal data blocks handed out round-robin.
//
// Every block carries guard bytes on both sides; a layer remembers the bounds
// of its block (guards included) and never writes or reads outside them.
#ifndef VEXA_SWATH_COLORLAYER_H
#define VEXA_SWATH_COLORLAYER_H

#include <stdint.h>

#include "DOZTypes.h"

class Shingler;

class ColorLayerDataHeap {
public:
    ColorLayerDataHeap();
    ~ColorLayerDataHeap();
    ColorLayerDataHeap(const ColorLayerDataHeap&) = delete;
    ColorLayerDataHeap& operator=(const ColorLayerDataHeap&) = delete;

    // (blockSize + 2 x guard) x count bytes; reallocates only when the
    // capacity is smaller. 1, or 0 (all fields cleared) without storage.
    int InitializePool(unsigned short blockSize, unsigned short count, unsigned short guard);
    // Clears the next block, moves on (cyclically) and gives block + guard;
    // null without storage.
    unsigned char* GetAvailableMemory();

    unsigned short GetBlockSize() const { return m_b2BlockSize; }
    unsigned short GetGuard() const { return m_b2Guard; }
    unsigned short GetBlockCount() const { return m_b2BlockCount; }

private:
    unsigned char* m_pbStorage;
    uint16_t m_b2Guard;
    uint16_t m_b2BlockSize;
    uint16_t m_b2BlockCount;
    uint32_t m_b4Capacity;
    unsigned char* m_pbEnd;
    unsigned char* m_pbNext;
};

class ColorLayer {
public:
    enum { MAX_PLANES = 16 };

    ColorLayer();
    ColorLayer(const ColorLayer& other) = default;
    ColorLayer& operator=(const ColorLayer& other) = default;

    void Reset();

    // Stores a line: [start, end) is the whole plane line, [first, last) the
    // used range in it (null: no data).
    void AddData(ColorLayerDataHeap* heap, unsigned long line, unsigned short stride, unsigned char planes,
                 unsigned char* start, unsigned char* end, unsigned char* first, unsigned char* last);
    void SplitData(unsigned short stride, unsigned char* start, unsigned char* end, unsigned char* first,
                   unsigned char* last);

    // Pass bookkeeping.
    void AssignShingler(Shingler* shingler);
    void SetMaxPasses(unsigned short passes);
    void SetNumberOfReadsPerPass(unsigned char reads);
    void Decrement(unsigned char plane);
    void Finish();
    int AlreadyInUse() const;
    unsigned long GetCurrentPass() const;
    int AreSegmentsEmpty() const;

    // Shingling.
    void InitializeShingleMask(unsigned short counter, unsigned short nozzle, unsigned long line,
                               unsigned char plane);
    void IncrementShingleMask(unsigned char plane);
    void Shingle(unsigned short counter, unsigned short nozzle, unsigned long* dotCount, unsigned char plane);

    // What the reads sent: a swath adds the dots its read of the plane sent
    // (the dots the shingle left, counted at a pass's first read).
    void AddSentDots(unsigned char plane, unsigned long dots);
    // The dots of the planes with a pass still to print that no read has
    // sent: what the layer takes with it if it leaves its ring slot now
    // (planes `stride` bytes apart). 0 once every plane has printed its
    // passes. Counts set bits only for a plane with a pass left.
    unsigned long CountUnsentDots(unsigned short stride) const;

    // Horizontal shift by n pixels (n > 0 right, n < 0 left).
    void Shift(short n);

    // Two raster lines printed as one.
    void CombineColorLayer(ColorLayer* other);
    void CombineColorLayer(ColorLayer* other, unsigned short stride);

    // ORing into this layer.
    void OrWith(unsigned char* start, unsigned char* end, unsigned char* first, unsigned char* last);
    void OrWith(ColorLayer* other);

    // Copies into a block of the heap at the same offsets.
    void Clone(ColorLayer* out, ColorLayerDataHeap* heap) const;
    void Clone(ColorLayer* out, unsigned char plane, unsigned short stride, ColorLayerDataHeap* heap) const;

    void GetData(unsigned char** base, unsigned char** spanStart, unsigned char** spanEnd,
                 unsigned char** planeEnd) const;
    void SetData(unsigned char* base, unsigned char* spanStart, unsigned char* spanEnd, unsigned char* planeEnd);
    unsigned long CountDots();

    unsigned short GetMaxPass() const { return m_b2MaxPass; }
    unsigned long GetRasterLineNumber() const { return m_b4Line; }
    void SetRasterLineNumber(unsigned long line) { m_b4Line = (uint32_t)line; }
    unsigned long GetDotCount() const { return m_b4DotCount; }
    int IsEmpty() const { return m_fEmpty != 0; }
    unsigned char GetShingleMaskSetNum() const { return m_bMaskSetNum; }
    void SetShingleMaskSetNum(unsigned char n) { m_bMaskSetNum = n; }
    unsigned short GetPassesLeft(unsigned char plane) const { return m_ab2PassesLeft[plane % MAX_PLANES]; }
    unsigned short GetInitialMask(unsigned char plane) const { return m_ab2InitialMask[plane % MAX_PLANES]; }
    unsigned char GetPlanes() const { return m_bPlanes; }
    unsigned char* GetSpanStart() const { return m_pbSpanStart; }
    unsigned char* GetSpanEnd() const { return m_pbSpanEnd; }
    unsigned char* GetDataBase() const { return m_pbDataBase; }
    int HasSpan() const { return m_pbSpanStart && m_pbSpanEnd > m_pbSpanStart; }

private:
    void TakeBlock(ColorLayerDataHeap* heap);
    void TrimSpan();
    int Inside(const unsigned char* p) const { return p >= m_pbBlockLow && p < m_pbBlockHigh; }

    uint8_t m_bMaskSetNum;
    unsigned char* m_pbDataBase;
    unsigned char* m_pbPlaneEnd;
    unsigned char* m_pbSpanStart;
    unsigned char* m_pbSpanEnd;
    uint8_t m_bReadsLeft;
    uint16_t m_ab2PassesLeft[MAX_PLANES];
    uint16_t m_ab2InitialMask[MAX_PLANES];
    uint8_t m_bPlanes;
    uint32_t m_b4Line;
    Shingler* m_pShingler;
    uint8_t m_bReadsPerPass;
    uint16_t m_b2MaxPass;
    uint16_t m_b2MaxPasses;
    uint32_t m_fShifted;
    uint32_t m_fEmpty;
    uint32_t m_b4DotCount;
    uint32_t m_ab4SentDots[MAX_PLANES];  // per plane: the dots its reads sent
    // The heap block the data lies in, guards included: [low, high).
    unsigned char* m_pbBlockLow;
    unsigned char* m_pbBlockHigh;
};

class ColorLayerQueue {
public:
    ColorLayerQueue(tagDOZCartridgeLocationType slot, unsigned char bank);
    ~ColorLayerQueue();
    ColorLayerQueue(const ColorLayerQueue&) = delete;
    ColorLayerQueue& operator=(const ColorLayerQueue&) = delete;

    int InitializeQueue(unsigned short length, unsigned short blockSize, unsigned short guard,
                        unsigned char planes, unsigned short stride, ColorLayerDataHeap* cloneHeap);
    int Reinitialize(unsigned short length, unsigned short blockSize, unsigned short guard);

    ColorLayer* EnqueueColorLayer(unsigned long line, unsigned char* start, unsigned char* end,
                                  unsigned char* first, unsigned char* last);
    void CopyColorLayerAfter(unsigned long line, unsigned long count);
    void CombineColorLayers(unsigned long line, unsigned long otherLine);
    ColorLayer* GetColorLayer(unsigned long line);
    // A copy of the layer's plane in a clone-heap block; counts one read off
    // the stored layer when decrement is set and it is not empty.
    void GetColorLayerClone(unsigned long line, unsigned char plane, int decrement, ColorLayer* out);
    int DequeueColorLayer(ColorLayer* layer);
    // Finish and dequeue layers whatever passes they have left: a layer that
    // leaves so with dots no read sent has them counted (GetUnsentDots).
    void FlushQueue();
    void FlushTopLayers(unsigned long n);
    void FlushOldRasters();
    unsigned short CountNumEmptyLayersAtTop() const;
    int ContainData() const;
    unsigned short CalculateMaxMovement(unsigned short headSize, unsigned short firstNozzle,
                                        unsigned long lineOffset) const;

    int IsEmpty() const { return m_b2Size == 0; }
    int IsFull() const { return m_b2Max != 0 && m_b2Size >= m_b2Max; }
    unsigned short CountNumFreeLayers() const { return (unsigned short)(m_b2Max - m_b2Size); }
    tagDOZCartridgeLocationType GetSlotType() const { return m_eSlot; }
    unsigned char GetColorBank() const { return m_bBank; }
    unsigned short GetCurrentQueueSize() const { return m_b2Size; }
    unsigned short GetMaximumQueueSize() const { return m_b2Max; }
    unsigned char GetPlanes() const { return m_bPlanes; }
    unsigned short GetStride() const { return m_b2Stride; }
    unsigned short GetBlockSize() const { return m_b2BlockSize; }

    // Dots never sent: the dots of layers that left their slot (overwritten
    // by a later line's layer, dequeued, flushed) with a pass never printed,
    // less what their reads sent. Take gives the count and starts it again.
    uint64_t GetUnsentDots() const { return m_b8UnsentDots; }
    uint64_t TakeUnsentDots();

private:
    // A layer leaves its slot: the dots it takes with it are counted.
    void Leave(const ColorLayer& layer) { m_b8UnsentDots += layer.CountUnsentDots(m_b2Stride); }
    ColorLayer& At(unsigned long line) { return m_pLayers[line % m_b2Max]; }
    unsigned Index(unsigned i) const { return (m_b2Head + i) % m_b2Max; }

    ColorLayerDataHeap m_Heap;
    ColorLayerDataHeap* m_pCloneHeap;
    ColorLayer* m_pLayers;
    ColorLayer m_EmptyLayer;
    tagDOZCartridgeLocationType m_eSlot;
    uint8_t m_bBank;
    uint16_t m_b2Max;
    uint16_t m_b2Size;
    uint16_t m_b2Head;   // index of the oldest stored layer (valid when size > 0)
    uint16_t m_b2Tail;   // index after the newest
    uint8_t m_bPlanes;
    uint16_t m_b2Stride;
    uint16_t m_b2BlockSize;
    uint64_t m_b8UnsentDots;
};

#endif  // VEXA_SWATH_COLORLAYER_H
