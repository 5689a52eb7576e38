// ColorLayer.cpp - colour layers, their data pool and their queues.
#include "ColorLayer.h"

#include <cstring>
#include <new>

#include "Shingle.h"

// ---- ColorLayerDataHeap ------------------------------------------------------

ColorLayerDataHeap::ColorLayerDataHeap()
    : m_pbStorage(nullptr), m_b2Guard(0), m_b2BlockSize(0), m_b2BlockCount(0), m_b4Capacity(0),
      m_pbEnd(nullptr), m_pbNext(nullptr) {}

// The heap owns the storage, so every block pointer handed out by GetAvailableMemory dangles once
// the heap is destroyed or re-pooled with a larger size.
ColorLayerDataHeap::~ColorLayerDataHeap() { delete[] m_pbStorage; }

// Each block is laid out as guard bytes, blockSize bytes, then guard bytes again, so 3 blocks of
// 100 bytes with guard 4 need (100 + 8) x 3 = 324 bytes.
int ColorLayerDataHeap::InitializePool(unsigned short blockSize, unsigned short count, unsigned short guard) {
    const uint32_t need = (uint32_t)(blockSize + 2u * guard) * count;
    // A buffer that is already large enough is kept even when the new pool is smaller;
    // m_b4Capacity keeps the larger size so a later, larger pool can also reuse it.
    if (m_b4Capacity < need || !m_pbStorage) {
        delete[] m_pbStorage;
        // With nothrow, a failed allocation gives null instead of throwing, and the capacity then
        // drops to 0.
        m_pbStorage = need ? new (std::nothrow) unsigned char[need] : nullptr;
        m_b4Capacity = m_pbStorage ? need : 0;
    }
    // A failed allocation or a zero-sized pool clears the geometry and the cursor, so
    // GetAvailableMemory returns null until a later call succeeds.
    if (!m_pbStorage || need == 0) {
        m_b2Guard = m_b2BlockSize = m_b2BlockCount = 0;
        m_pbEnd = m_pbNext = nullptr;
        return 0;
    }
    m_b2Guard = guard;
    m_b2BlockSize = blockSize;
    m_b2BlockCount = count;
    m_pbEnd = m_pbStorage + need;
    m_pbNext = m_pbStorage;
    return 1;
}

// Hands out blocks round-robin: with the 324-byte pool above (stride 108) it returns offsets 0,
// 108 and 216 (each plus the guard), then wraps to 0. The block count is not checked, so the block
// after the last one is the first block again and its earlier user must be done with it.
unsigned char* ColorLayerDataHeap::GetAvailableMemory() {
    if (!m_pbStorage || !m_pbNext) return nullptr;
    const uint32_t stride = m_b2BlockSize + 2u * m_b2Guard;
    unsigned char* block = m_pbNext;
    // Zeroing the whole stride, guards included, means a new layer never sees an older line's
    // bytes.
    std::memset(block, 0, stride);
    m_pbNext += stride;
    // Wraps early when a full block would no longer fit before the end.
    if (m_pbNext + stride > m_pbEnd) m_pbNext = m_pbStorage;
    return block + m_b2Guard;
}

// ---- ColorLayer: construction and storing -------------------------------------

ColorLayer::ColorLayer()
    : m_bMaskSetNum(0), m_pbDataBase(nullptr), m_pbPlaneEnd(nullptr), m_pbSpanStart(nullptr),
      m_pbSpanEnd(nullptr), m_bReadsLeft(0), m_ab2PassesLeft{}, m_ab2InitialMask{}, m_bPlanes(0),
      m_b4Line(0), m_pShingler(nullptr), m_bReadsPerPass(0), m_b2MaxPass(9888), m_b2MaxPasses(9888),
      m_fShifted(0), m_fEmpty(1), m_b4DotCount(0), m_ab4SentDots{}, m_pbBlockLow(nullptr),
      m_pbBlockHigh(nullptr) {
    // 0xFFFF marks a plane whose initial shingle mask has not been chosen yet;
    // InitializeShingleMask sets a mask only while this value is present.
    for (int i = 0; i < MAX_PLANES; ++i) m_ab2InitialMask[i] = 0xFFFF;
}

// Returns the layer to its unused state. The block itself is not given back, because the heap
// reuses blocks in order on its own.
void ColorLayer::Reset() {
    m_bMaskSetNum = 0;
    m_pbDataBase = m_pbPlaneEnd = m_pbSpanStart = m_pbSpanEnd = nullptr;
    m_pbBlockLow = m_pbBlockHigh = nullptr;
    m_bReadsLeft = 0;
    for (int i = 0; i < MAX_PLANES; ++i) {
        m_ab2PassesLeft[i] = 0;
        m_ab2InitialMask[i] = 0xFFFF;
        m_ab4SentDots[i] = 0;
    }
    m_b4Line = 0;
    m_pShingler = nullptr;
    m_bReadsPerPass = 255;
    m_b2MaxPass = 9999;
    m_b2MaxPasses = 9999;
    m_fShifted = 0;
    m_b4DotCount = 0;
}

// The recorded bounds run from the start of the leading guard to one past the trailing guard. The
// span-moving code checks pointers against these bounds through Inside.
void ColorLayer::TakeBlock(ColorLayerDataHeap* heap) {
    m_pbDataBase = heap ? heap->GetAvailableMemory() : nullptr;
    if (m_pbDataBase) {
        m_pbBlockLow = m_pbDataBase - heap->GetGuard();
        m_pbBlockHigh = m_pbDataBase + heap->GetBlockSize() + heap->GetGuard();
    } else {
        m_pbBlockLow = m_pbBlockHigh = nullptr;
    }
}

// Stores one raster line in a fresh block from heap. The span is split over N planes, with N
// limited to 1..MAX_PLANES. Zero bytes at both ends of [first, last) are trimmed. A line with no
// set bytes gives an empty layer with no passes left.
void ColorLayer::AddData(ColorLayerDataHeap* heap, unsigned long line, unsigned short stride,
                         unsigned char planes, unsigned char* start, unsigned char* end,
                         unsigned char* first, unsigned char* last) {
    const unsigned N = planes == 0 ? 1u : planes > MAX_PLANES ? (unsigned)MAX_PLANES : planes;
    m_bPlanes = (uint8_t)N;
    m_b4Line = (uint32_t)line;
    m_fShifted = 0;
    m_b4DotCount = 0;
    for (int i = 0; i < MAX_PLANES; ++i) m_ab4SentDots[i] = 0;
    TakeBlock(heap);
    const unsigned long blockSize = heap ? heap->GetBlockSize() : 0;
    unsigned long lineBytes = (start && end > start) ? (unsigned long)(end - start) : 0;
    // A line longer than a block is cut to the block size.
    if (lineBytes > blockSize) lineBytes = blockSize;

    int hasData = 0;
    if (first && last && start && m_pbDataBase) {
        if (first < start) first = start;
        if (last > end) last = end;
        while (first < last && *first == 0) ++first;
        while (last > first && last[-1] == 0) --last;
        hasData = first < last;
    }
    if (!hasData) {
        m_fEmpty = 1;
        m_pbPlaneEnd = m_pbDataBase ? m_pbDataBase + lineBytes : nullptr;
        m_pbSpanStart = m_pbSpanEnd = m_pbDataBase;
        for (unsigned p = 0; p < N; ++p) {
            m_ab2PassesLeft[p] = 0;
            m_ab2InitialMask[p] = 0xFFFF;
        }
        return;
    }

    // The span starts on a multiple of N pixels-bytes from the line start; the
    // source bytes so uncovered are cleared.
    unsigned long offset = (unsigned long)(first - start);
    // Worked example with N = 2 and a 20-byte line, where the trimmed data sits at byte offsets
    // 5..12: aligned is 4 and from is start + 4. length is 8, already even, and room is 20. The
    // plane end is base + 10 and the span runs from base + 2 to base + 6 in each plane.
    const unsigned long aligned = offset - offset % N;
    for (unsigned char* p = start + aligned; p < first; ++p) *p = 0;
    unsigned char* from = start + aligned;
    unsigned long length = (unsigned long)(last - from);
    length = (length + N - 1) / N * N;
    // A line whose bytes are not a multiple of N ends in a part group: the
    // planes take it whole (source bytes past the line read as 0) where the
    // block has room for whole planes.
    unsigned long room = (lineBytes + N - 1) / N * N;
    // When rounding up overshoots the block, room is instead rounded down to whole planes that
    // fit.
    if (room > blockSize) room = blockSize / N * N;
    if (aligned + length > room) {  // the line is wider than the queue's lines
        length = room > aligned ? (room - aligned) / N * N : 0;
    }
    m_pbPlaneEnd = m_pbDataBase + room / N;
    m_pbSpanStart = m_pbDataBase + aligned / N;
    m_pbSpanEnd = m_pbSpanStart + length / N;
    // With one plane the bytes are copied as they are; the copy is also bounded by end, so source
    // bytes are not read past the line.
    if (N < 2) {
        const unsigned long available = (unsigned long)(end - from);
        std::memcpy(m_pbSpanStart, from, length < available ? length : available);
    } else {
        SplitData(stride, start, end, from, from + length);
    }
    // A fresh line starts with one read per pass and one pass per plane. AssignShingler or
    // SetMaxPasses later raises the pass count to the shingler's.
    m_bReadsPerPass = m_bReadsLeft = 1;
    m_fEmpty = length == 0;
    for (unsigned p = 0; p < N; ++p) {
        m_ab2PassesLeft[p] = 1;
        m_ab2InitialMask[p] = 0xFFFF;
    }
}

// Plane p (at span start + p x stride) receives pixels p, p + N, p + 2N ... of
// [first, last), packed from the most significant bit. Bytes past `end` read
// as 0; nothing is written outside the layer's block.
void ColorLayer::SplitData(unsigned short stride, unsigned char*, unsigned char* end, unsigned char* first,
                           unsigned char* last) {
    // Pixel i goes to plane i mod N, at bit position i / N of that plane. For example, with N = 3,
    // pixel 7 lands in plane 1 at position 2, which is bit 0x20 of byte 0.
    const unsigned N = m_bPlanes ? m_bPlanes : 1;
    const unsigned long bytes = (unsigned long)(last - first);
    const unsigned long perPlane = bytes / N;
    for (unsigned p = 0; p < N; ++p) {
        unsigned char* out = m_pbSpanStart + (unsigned long)p * stride;
        // Each plane's span is cleared first because the loop below only ORs bits in. A plane
        // whose range leaves the block is skipped.
        if (!Inside(out) || !Inside(out + perPlane - (perPlane ? 1 : 0))) continue;
        std::memset(out, 0, perPlane);
    }
    const unsigned long pixels = bytes * 8;
    // This fast path gives the same result as the general loop. The even pixels 0, 2, 4, 6 of byte
    // a fill bits 7..4 of plane 0, and those of byte b fill bits 3..0; the odd pixels go to plane
    // 1 the same way.
    if (N == 2) {
        // Two planes: the even pixels of each byte to plane 0, the odd to plane 1.
        unsigned char* p0 = m_pbSpanStart;
        unsigned char* p1 = m_pbSpanStart + stride;
        // Nothing is written unless plane 0's start and plane 1's last byte both lie in the block.
        if (!Inside(p1 + perPlane - (perPlane ? 1 : 0)) || !Inside(p0)) return;
        for (unsigned long o = 0; o < perPlane; ++o) {
            const unsigned char a = first + 2 * o < end ? first[2 * o] : 0;
            const unsigned char b = first + 2 * o + 1 < end ? first[2 * o + 1] : 0;
            p0[o] = (unsigned char)(((a & 0x80)) | ((a & 0x20) << 1) | ((a & 0x08) << 2) | ((a & 0x02) << 3) |
                                    ((b & 0x80) >> 4) | ((b & 0x20) >> 3) | ((b & 0x08) >> 2) | ((b & 0x02) >> 1));
            p1[o] = (unsigned char)(((a & 0x40) << 1) | ((a & 0x10) << 2) | ((a & 0x04) << 3) | ((a & 0x01) << 4) |
                                    ((b & 0x40) >> 3) | ((b & 0x10) >> 2) | ((b & 0x04) >> 1) | ((b & 0x01)));
        }
        return;
    }
    for (unsigned long i = 0; i < pixels; ++i) {
        const unsigned char* in = first + i / 8;
        if (in >= end || !(*in & (0x80u >> (i % 8)))) continue;
        const unsigned p = (unsigned)(i % N);
        const unsigned long j = i / N;
        unsigned char* out = m_pbSpanStart + (unsigned long)p * stride + j / 8;
        if (Inside(out)) *out |= (unsigned char)(0x80u >> (j % 8));
    }
}

// ---- Pass bookkeeping ----------------------------------------------------------

void ColorLayer::AssignShingler(Shingler* shingler) {
    // Without a shingler the layer prints in one pass.
    m_pShingler = shingler;
    SetMaxPasses(shingler ? shingler->GetMaxPasses() : 1);
}

void ColorLayer::SetMaxPasses(unsigned short passes) {
    m_b2MaxPasses = passes;
    // m_b2MaxPass counts passes over all planes; for example, 4 passes and 2 planes give 8.
    m_b2MaxPass = (uint16_t)(passes * (m_bPlanes ? m_bPlanes : 1));
    // An empty layer keeps zero passes left, so setting passes cannot bring it back to life.
    if (!m_fEmpty) {
        for (unsigned p = 0; p < m_bPlanes; ++p) m_ab2PassesLeft[p] = passes;
    }
}

// Setting the reads per pass also refills the current count, which restarts the pass.
void ColorLayer::SetNumberOfReadsPerPass(unsigned char reads) { m_bReadsPerPass = m_bReadsLeft = reads; }

// One call uses up one read of the current pass. For example, with 2 reads per pass and 3 passes
// on one plane, the sixth call empties the layer. The plane number wraps modulo MAX_PLANES.
void ColorLayer::Decrement(unsigned char plane) {
    plane %= MAX_PLANES;
    if (m_bReadsLeft) --m_bReadsLeft;
    if (m_bReadsLeft == 0) {
        m_bReadsLeft = m_bReadsPerPass;
        if (m_ab2PassesLeft[plane]) --m_ab2PassesLeft[plane];
        m_fEmpty = AreSegmentsEmpty();
    }
}

// Forces the layer empty whatever passes remain; the flush functions rely on this so that
// DequeueColorLayer will accept the head layer.
void ColorLayer::Finish() {
    for (int p = 0; p < MAX_PLANES; ++p) m_ab2PassesLeft[p] = 0;
    m_fEmpty = 1;
}

// Reports use as soon as any read of the current pass or any pass of any plane has been consumed
// since the counts were last set.
int ColorLayer::AlreadyInUse() const {
    if (m_bReadsLeft < m_bReadsPerPass) return 1;
    for (unsigned p = 0; p < m_bPlanes; ++p)
        if (m_ab2PassesLeft[p] < m_b2MaxPasses) return 1;
    return 0;
}

// The sum counts down: it is the passes still left over all planes, so a layer with nothing
// printed yet equals the pass count times the number of planes.
unsigned long ColorLayer::GetCurrentPass() const {
    unsigned long sum = 0;
    for (unsigned p = 0; p < m_bPlanes; ++p) sum += m_ab2PassesLeft[p];
    return sum;
}

// With no planes recorded, the layer counts as empty.
int ColorLayer::AreSegmentsEmpty() const {
    for (unsigned p = 0; p < m_bPlanes; ++p)
        if (m_ab2PassesLeft[p]) return 0;
    return 1;
}

// ---- Shingling -------------------------------------------------------------------

void ColorLayer::InitializeShingleMask(unsigned short counter, unsigned short nozzle, unsigned long line,
                                       unsigned char plane) {
    // The parameters are always saved, because mask-set shinglers pick their mask from them in
    // Shingle. The initial mask is chosen only once per plane per line, and only for a layer with
    // data.
    plane %= MAX_PLANES;
    if (m_pShingler) m_pShingler->SaveParameters(m_bMaskSetNum, counter, line);
    if (!m_fEmpty && m_pShingler && m_ab2InitialMask[plane] == 0xFFFF)
        m_ab2InitialMask[plane] = m_pShingler->GetInitialMask(counter, nozzle, line);
}

void ColorLayer::IncrementShingleMask(unsigned char plane) {
    plane %= MAX_PLANES;
    // The mask index moves on only at the start of a pass, so every read within one pass uses the
    // same mask. The shingler reduces the index modulo its mask count, so the increments cycle
    // through the masks.
    if (m_bReadsLeft == m_bReadsPerPass) ++m_ab2InitialMask[plane];
}

// The shingler masks the span bytes in place, so the layer's data changes with every call.
void ColorLayer::Shingle(unsigned short counter, unsigned short nozzle, unsigned long* dotCount,
                         unsigned char plane) {
    if (!HasSpan()) return;
    unsigned long dots = 0;
    if (m_pShingler) {
        m_pShingler->Shingle(m_ab2InitialMask[plane % MAX_PLANES], counter, nozzle, &dots, m_pbSpanStart,
                             m_pbSpanEnd);
    } else {
        // No shingler (shingle mode 0): the line prints whole; its dots still count.
        for (const unsigned char* p = m_pbSpanStart; p < m_pbSpanEnd; ++p) dots += ShingleBase::s_ab2BitCount[*p];
    }
    // Dots are added to *dotCount only while no read of the pass has yet been consumed, so a pass
    // read several times counts its dots once.
    if (dotCount && m_bReadsLeft == m_bReadsPerPass) *dotCount += dots;
}

void ColorLayer::AddSentDots(unsigned char plane, unsigned long dots) {
    m_ab4SentDots[plane % MAX_PLANES] += (uint32_t)dots;
}

// For each plane that still has passes to print, the set bits now in its span are counted and the
// dots already sent are subtracted. For example, 40 bits with 25 sent adds 15. A plane sent in
// full, or sent more than it now holds, adds nothing.
unsigned long ColorLayer::CountUnsentDots(unsigned short stride) const {
    if (!HasSpan() || !m_pbDataBase) return 0;
    const unsigned N = m_bPlanes ? m_bPlanes : 1;
    const long length = m_pbSpanEnd - m_pbSpanStart;
    unsigned long unsent = 0;
    for (unsigned p = 0; p < N && p < MAX_PLANES; ++p) {
        if (m_ab2PassesLeft[p] == 0) continue;  // every pass printed
        const unsigned char* from = m_pbSpanStart + (long)p * (N > 1 ? stride : 0);
        unsigned long dots = 0;
        for (long i = 0; i < length; ++i)
            if (Inside(from + i)) dots += ShingleBase::s_ab2BitCount[from[i]];
        if (dots > m_ab4SentDots[p]) unsent += dots - m_ab4SentDots[p];
    }
    return unsent;
}

// ---- Horizontal shift ------------------------------------------------------------

void ColorLayer::Shift(short n) {
    if (n == 0 || m_fEmpty || !HasSpan()) return;
    m_fShifted = 1;
    if (n > 0) {
        const unsigned bits = (unsigned)n % 8;
        if (bits) {
            // The span grows by one zero byte at its end when the block has room, so the bits
            // shifted out of the last byte have somewhere to go.
            if (Inside(m_pbSpanEnd)) *m_pbSpanEnd++ = 0;
            for (unsigned char* p = m_pbSpanEnd - 1; p > m_pbSpanStart; --p)
                *p = (unsigned char)((*p >> bits) | (p[-1] << (8 - bits)));
            *m_pbSpanStart = (unsigned char)(*m_pbSpanStart >> bits);
        }
        // Whole bytes are shifted by moving the base, not the data, because span offsets from the
        // base are what OrWith, Clone and CombineColorLayer line up. The move stops at the block's
        // edge.
        for (unsigned whole = (unsigned)n / 8; whole && Inside(m_pbDataBase - 1); --whole) {
            --m_pbDataBase;
            *m_pbDataBase = 0;
        }
    } else {
        const unsigned amount = (unsigned)(-(int)n);
        const unsigned bits = amount % 8;
        if (bits) {
            // For left shifts the span likewise grows by one byte at its start, if the block has
            // room.
            if (Inside(m_pbSpanStart - 1)) *--m_pbSpanStart = 0;
            for (unsigned char* p = m_pbSpanStart; p + 1 < m_pbSpanEnd; ++p)
                *p = (unsigned char)((*p << bits) | (p[1] >> (8 - bits)));
            m_pbSpanEnd[-1] = (unsigned char)(m_pbSpanEnd[-1] << bits);
        }
        for (unsigned whole = amount / 8; whole && Inside(m_pbDataBase + 1); --whole) ++m_pbDataBase;
    }
}

// ---- Combining two lines ------------------------------------------------------------

void ColorLayer::TrimSpan() {
    while (m_pbSpanStart < m_pbSpanEnd && *m_pbSpanStart == 0) ++m_pbSpanStart;
    while (m_pbSpanEnd > m_pbSpanStart && m_pbSpanEnd[-1] == 0) --m_pbSpanEnd;
}

// This is the one-plane form of the combine; it is used by queues with fewer than two planes.
void ColorLayer::CombineColorLayer(ColorLayer* other) { CombineColorLayer(other, 0); }

// stride 0: one plane; otherwise planes 0 and 1 (plane 1 at stride) together.
void ColorLayer::CombineColorLayer(ColorLayer* other, unsigned short stride) {
    // When one side has no data, the other side's whole state is copied over it. The receiving
    // layer keeps its own raster line number so it stays in its queue slot.
    if (!other || other == this) return;
    if (m_fEmpty || !HasSpan()) {
        const uint32_t line = m_b4Line;
        *this = *other;
        m_b4Line = line;
        return;
    }
    if (other->m_fEmpty || !other->HasSpan()) {
        const uint32_t line = other->m_b4Line;
        *other = *this;
        other->m_b4Line = line;
        return;
    }
    // Union of the two spans, as offsets from each layer's data base, widened
    // by a byte at each end where both blocks have room.
    long lo = m_pbSpanStart - m_pbDataBase, hi = m_pbSpanEnd - m_pbDataBase;
    const long olo = other->m_pbSpanStart - other->m_pbDataBase, ohi = other->m_pbSpanEnd - other->m_pbDataBase;
    if (olo < lo) lo = olo;
    if (ohi > hi) hi = ohi;
    const long extra = stride;  // plane 1 lies this much further
    auto fits = [&](long off) {
        return Inside(m_pbDataBase + off) && Inside(m_pbDataBase + off + extra) &&
               other->Inside(other->m_pbDataBase + off) && other->Inside(other->m_pbDataBase + off + extra);
    };
    if (fits(lo - 1)) --lo;
    if (fits(hi)) ++hi;
    while (lo < hi && !fits(lo)) ++lo;
    while (hi > lo && !fits(hi - 1)) --hi;
    unsigned char* a = other->m_pbDataBase;
    unsigned char* b = m_pbDataBase;
    auto at = [&](unsigned char* base, long off) -> unsigned {
        return fits(off) ? base[off] : 0u;
    };
    // Merge rule, one plane: where both lines have a dot, a second dot goes one pixel to the
    // right. For A = B = 0x80, the byte becomes 0xC0. If that pixel is already set, the dot goes
    // one pixel before the collision instead: A = 0x60 and B = 0x40 give 0xE0.
    unsigned carry = 0;  // bit 15 of the next window
    for (long i = lo; i < hi; ++i) {
        if (stride == 0) {
            const unsigned A = ((at(a, i) << 8) | at(a, i + 1)) | carry;
            const unsigned B = (at(b, i) << 8) | at(b, i + 1);
            const unsigned c = (A & B) >> 1;
            const unsigned merged = ((A | B | c | (((A | B) & c) << 2)) >> 8) & 0xFF;
            // A collision on the last pixel of a byte pushes its dot into pixel 0 of the next byte
            // through bit 15 of the next window. For example, A = B = 0x01 sets 0x80 in the
            // following byte.
            carry = (c & 0x80) ? 0x8000u : 0;
            a[i] = b[i] = (unsigned char)merged;
        } else {
            // Two planes: a plane-1 collision puts an extra dot at the next pixel of plane 0, and
            // a plane-0 collision puts one at the same pixel of plane 1. With the even/odd split
            // from SplitData, both are the next pixel to the right, as in the one-plane case.
            const unsigned oa0 = (at(a, i) << 8) | at(a, i + 1);
            const unsigned ob0 = (at(b, i) << 8) | at(b, i + 1);
            const unsigned oa1 = (at(a, i + extra) << 8) | at(a, i + extra + 1);
            const unsigned ob1 = (at(b, i + extra) << 8) | at(b, i + extra + 1);
            const unsigned U = oa0 | carry | ob0;
            const unsigned T = (oa1 & ob1) >> 1;
            const unsigned merged0 = ((U | T | ((U & T) << 1)) >> 8) & 0xFF;
            const unsigned G = ob0 & (oa0 | carry);
            const unsigned V = oa1 | ob1;
            const unsigned merged1 = ((V | G | ((G & V) << 1)) >> 8) & 0xFF;
            carry = (T & 0x80) ? 0x8000u : 0;
            a[i] = b[i] = (unsigned char)merged0;
            a[i + extra] = b[i + extra] = (unsigned char)merged1;
        }
    }
    // Both layers end with identical bytes and identical span offsets from their own data bases.
    m_pbSpanStart = m_pbDataBase + lo;
    m_pbSpanEnd = m_pbDataBase + hi;
    // Only the one-plane result is trimmed; with two planes a zero byte in plane 0 can still face
    // data in plane 1.
    if (stride == 0) TrimSpan();
    other->m_pbSpanStart = other->m_pbDataBase + (m_pbSpanStart - m_pbDataBase);
    other->m_pbSpanEnd = other->m_pbDataBase + (m_pbSpanEnd - m_pbDataBase);
}

// ---- ORing -------------------------------------------------------------------------

void ColorLayer::OrWith(unsigned char* start, unsigned char* end, unsigned char* first, unsigned char* last) {
    // Offsets from start map one-to-one onto offsets from this layer's data base. If the trimmed
    // range does not lie wholly inside the block, nothing is ORed in.
    if (!start || !first || !last || !m_pbDataBase) return;
    if (first < start) first = start;
    if (last > end) last = end;
    while (first < last && *first == 0) ++first;
    while (last > first && last[-1] == 0) --last;
    if (first >= last) return;
    const long lo = first - start, hi = last - start;
    if (!Inside(m_pbDataBase + lo) || !Inside(m_pbDataBase + hi - 1)) return;
    // An empty layer takes the bytes as a copy. Earlier content outside the copied range is not
    // cleared, but it lies outside the new span.
    if (m_fEmpty || !HasSpan()) {
        std::memcpy(m_pbDataBase + lo, first, (size_t)(hi - lo));
        m_pbSpanStart = m_pbDataBase + lo;
        m_pbSpanEnd = m_pbDataBase + hi;
        m_fEmpty = 0;
        return;
    }
    for (long i = lo; i < hi; ++i) m_pbDataBase[i] |= first[i - lo];
    if (m_pbDataBase + lo < m_pbSpanStart) m_pbSpanStart = m_pbDataBase + lo;
    if (m_pbDataBase + hi > m_pbSpanEnd) m_pbSpanEnd = m_pbDataBase + hi;
}

// The other layer's span is ORed in at the same offsets from the data base. Bytes that fall
// outside this block are dropped, and the span only grows to cover the bytes that landed.
void ColorLayer::OrWith(ColorLayer* other) {
    if (!other || other == this || !other->HasSpan() || !m_pbDataBase) return;
    const int wasEmpty = m_fEmpty || !HasSpan();
    const long lo = other->m_pbSpanStart - other->m_pbDataBase;
    const long hi = other->m_pbSpanEnd - other->m_pbDataBase;
    for (long i = lo; i < hi; ++i) {
        unsigned char* p = m_pbDataBase + i;
        if (!Inside(p)) continue;
        *p = wasEmpty ? other->m_pbDataBase[i] : (unsigned char)(*p | other->m_pbDataBase[i]);
    }
    long nlo = lo, nhi = hi;
    while (nlo < nhi && !Inside(m_pbDataBase + nlo)) ++nlo;
    while (nhi > nlo && !Inside(m_pbDataBase + nhi - 1)) --nhi;
    // An empty layer takes the other layer's pass total as well as its bytes; it stays empty only
    // when none of the other layer's bytes fit in its block.
    if (wasEmpty) {
        m_pbSpanStart = m_pbDataBase + nlo;
        m_pbSpanEnd = m_pbDataBase + nhi;
        m_b2MaxPass = other->m_b2MaxPass;
        m_fEmpty = nlo >= nhi;
    } else {
        if (m_pbDataBase + nlo < m_pbSpanStart) m_pbSpanStart = m_pbDataBase + nlo;
        if (m_pbDataBase + nhi > m_pbSpanEnd) m_pbSpanEnd = m_pbDataBase + nhi;
    }
}

// ---- Copies ----------------------------------------------------------------------------

void ColorLayer::Clone(ColorLayer* out, ColorLayerDataHeap* heap) const {
    Clone(out, 0, 0, heap);
}

// The copy gets all of this layer's state plus a fresh block from heap. Only one plane's bytes,
// found at plane x stride from the span start, are copied, and they go to the span's own offset in
// the new block. A plane with no passes left gives an empty span.
void ColorLayer::Clone(ColorLayer* out, unsigned char plane, unsigned short stride,
                       ColorLayerDataHeap* heap) const {
    if (!out) return;
    *out = *this;
    out->TakeBlock(heap);
    // When the heap gives no block, all of the copy's data pointers are null.
    if (!out->m_pbDataBase) {
        out->m_pbPlaneEnd = out->m_pbSpanStart = out->m_pbSpanEnd = nullptr;
        return;
    }
    if (!HasSpan() || !m_pbDataBase) {
        out->m_pbPlaneEnd = out->m_pbSpanStart = out->m_pbSpanEnd = out->m_pbDataBase;
        return;
    }
    const long offset = m_pbSpanStart - m_pbDataBase;
    long length = m_pbSpanEnd - m_pbSpanStart;
    const unsigned char* from = m_pbSpanStart + (long)plane * stride;
    out->m_pbPlaneEnd = out->m_pbDataBase + (m_pbPlaneEnd - m_pbDataBase);
    out->m_pbSpanStart = out->m_pbDataBase + offset;
    if (m_ab2PassesLeft[plane % MAX_PLANES] == 0 || !out->Inside(out->m_pbSpanStart)) length = 0;
    // Keep both the source and the copy inside their blocks.
    while (length > 0 && (!Inside(from + length - 1) || !out->Inside(out->m_pbSpanStart + length - 1))) --length;
    // When the source plane starts outside the block, nothing is copied and the clone's span is
    // empty.
    if (length > 0 && !Inside(from)) length = 0;
    if (length > 0) std::memcpy(out->m_pbSpanStart, from, (size_t)length);
    out->m_pbSpanEnd = out->m_pbSpanStart + (length > 0 ? length : 0);
}

void ColorLayer::GetData(unsigned char** base, unsigned char** spanStart, unsigned char** spanEnd,
                         unsigned char** planeEnd) const {
    if (base) *base = m_pbDataBase;
    if (spanStart) *spanStart = m_pbSpanStart;
    if (spanEnd) *spanEnd = m_pbSpanEnd;
    if (planeEnd) *planeEnd = m_pbPlaneEnd;
}

// Only the pointers are replaced; the block bounds from the last TakeBlock stay as they were.
void ColorLayer::SetData(unsigned char* base, unsigned char* spanStart, unsigned char* spanEnd,
                         unsigned char* planeEnd) {
    m_pbDataBase = base;
    m_pbSpanStart = spanStart;
    m_pbSpanEnd = spanEnd;
    m_pbPlaneEnd = planeEnd;
}

// The count is also cached in the layer, and it reflects the span after any masking Shingle has
// done.
unsigned long ColorLayer::CountDots() {
    unsigned long count = 0;
    if (HasSpan())
        for (const unsigned char* p = m_pbSpanStart; p < m_pbSpanEnd; ++p) count += ShingleBase::s_ab2BitCount[*p];
    m_b4DotCount = (uint32_t)count;
    return count;
}

// ---- ColorLayerQueue ----------------------------------------------------------------------

ColorLayerQueue::ColorLayerQueue(tagDOZCartridgeLocationType slot, unsigned char bank)
    : m_pCloneHeap(nullptr), m_pLayers(nullptr), m_eSlot(slot), m_bBank(bank), m_b2Max(0), m_b2Size(0),
      m_b2Head(0), m_b2Tail(0), m_bPlanes(1), m_b2Stride(0), m_b2BlockSize(0), m_b8UnsentDots(0) {}

// m_Heap is a member, so its storage is freed with the queue.
ColorLayerQueue::~ColorLayerQueue() { delete[] m_pLayers; }

// The stride is the distance between planes within one block; the clone heap supplies the blocks
// that GetColorLayerClone copies into.
int ColorLayerQueue::InitializeQueue(unsigned short length, unsigned short blockSize, unsigned short guard,
                                     unsigned char planes, unsigned short stride, ColorLayerDataHeap* cloneHeap) {
    m_bPlanes = planes ? planes : 1;
    m_b2Stride = stride;
    m_pCloneHeap = cloneHeap;
    return Reinitialize(length, blockSize, guard);
}

// A length of 0 is raised to 1, so the modulo by m_b2Max in the ring never divides by zero. The
// heap gets exactly one block per ring slot.
int ColorLayerQueue::Reinitialize(unsigned short length, unsigned short blockSize, unsigned short guard) {
    if (length == 0) length = 1;
    if (!m_Heap.InitializePool(blockSize, length, guard)) return 0;
    m_b2BlockSize = blockSize;
    m_b8UnsentDots = 0;
    // An array that is already long enough is kept, so a later re-initialization with a greater
    // length within that size needs no allocation. If allocation fails, the old array is kept and
    // 0 is returned.
    if (length > m_b2Max || !m_pLayers) {
        ColorLayer* layers = new (std::nothrow) ColorLayer[length];
        if (!layers) return 0;
        delete[] m_pLayers;
        m_pLayers = layers;
        m_b2Max = length;
        m_b2Size = m_b2Head = m_b2Tail = 0;
    } else {
        // The old layers point into the re-sized heap: start empty. The ring
        // never holds more layers than the heap has blocks.
        for (unsigned i = 0; i < m_b2Max; ++i) m_pLayers[i].Reset();
        m_b2Max = length;
        m_b2Size = m_b2Head = m_b2Tail = 0;
    }
    return 1;
}

ColorLayer* ColorLayerQueue::EnqueueColorLayer(unsigned long line, unsigned char* start, unsigned char* end,
                                               unsigned char* first, unsigned char* last) {
    if (!m_pLayers) return &m_EmptyLayer;
    const unsigned index = (unsigned)(line % m_b2Max);
    ColorLayer& layer = m_pLayers[index];
    Leave(layer);  // the older line's layer there, if any
    layer.AddData(&m_Heap, line, m_b2Stride, m_bPlanes, start, end, first, last);
    // The head only moves when the queue was empty; later lines fill slots after it.
    if (m_b2Size == 0) m_b2Head = (uint16_t)index;
    if (m_b2Size < m_b2Max) ++m_b2Size;
    m_b2Tail = (uint16_t)((index + 1) % m_b2Max);
    return &layer;
}

void ColorLayerQueue::CopyColorLayerAfter(unsigned long line, unsigned long count) {
    if (!m_pLayers) return;
    // The source is copied out first, so it stays intact when count reaches the ring length and
    // the loop writes over the source slot.
    const ColorLayer source = At(line);
    for (unsigned long k = 1; k <= count; ++k) {
        ColorLayer& copy = At(line + k);
        Leave(copy);
        copy = source;
        copy.SetRasterLineNumber(line + k);
        if (m_b2Size < m_b2Max) ++m_b2Size;
        m_b2Tail = (uint16_t)((line + k + 1) % m_b2Max);
    }
}

void ColorLayerQueue::CombineColorLayers(unsigned long line, unsigned long otherLine) {
    ColorLayer* layer = GetColorLayer(line);
    ColorLayer* other = GetColorLayer(otherLine);
    if (layer == &m_EmptyLayer || other == &m_EmptyLayer) return;
    // Only planes 0 and 1 take part in a combine, even when a queue has more planes.
    if (m_bPlanes >= 2)
        layer->CombineColorLayer(other, m_b2Stride);
    else
        layer->CombineColorLayer(other);
}

ColorLayer* ColorLayerQueue::GetColorLayer(unsigned long line) {
    if (!m_pLayers || m_b2Size == 0) return &m_EmptyLayer;
    ColorLayer& layer = At(line);
    if (layer.GetRasterLineNumber() != line || !layer.GetDataBase()) return &m_EmptyLayer;
    return &layer;
}

// A missing line clones the empty layer, which gives out an empty span. Only a real layer that
// still has data uses up a read when decrement is nonzero.
void ColorLayerQueue::GetColorLayerClone(unsigned long line, unsigned char plane, int decrement, ColorLayer* out) {
    ColorLayer* layer = GetColorLayer(line);
    layer->Clone(out, plane, m_b2Stride, m_pCloneHeap);
    if (decrement && layer != &m_EmptyLayer && !layer->IsEmpty()) layer->Decrement(plane);
}

int ColorLayerQueue::DequeueColorLayer(ColorLayer* layer) {
    // Only the oldest layer, and only once it is empty, can leave the queue; anything else returns
    // 0 and changes nothing.
    if (!m_pLayers || m_b2Size == 0 || layer != &m_pLayers[m_b2Head] || !layer->IsEmpty()) return 0;
    Leave(*layer);
    layer->Reset();
    --m_b2Size;
    m_b2Head = (uint16_t)((m_b2Head + 1) % m_b2Max);
    // When the last layer leaves, head and tail meet, so the next enqueue sets the head again.
    if (m_b2Size == 0) m_b2Head = m_b2Tail;
    return 1;
}

void ColorLayerQueue::FlushQueue() {
    if (!m_pLayers) return;
    while (m_b2Size) {
        Leave(m_pLayers[m_b2Head]);
        // Finish empties the layer first so the dequeue cannot refuse it, which is what lets the
        // loop end.
        m_pLayers[m_b2Head].Finish();
        DequeueColorLayer(&m_pLayers[m_b2Head]);
    }
    m_b2Head = m_b2Tail = 0;
}

// Removes at most n of the oldest layers, whether or not they still have passes to print.
void ColorLayerQueue::FlushTopLayers(unsigned long n) {
    for (; n && m_b2Size; --n) {
        Leave(m_pLayers[m_b2Head]);
        m_pLayers[m_b2Head].Finish();
        DequeueColorLayer(&m_pLayers[m_b2Head]);
    }
}

// Reads the counter and clears it, so each unsent dot is reported once.
uint64_t ColorLayerQueue::TakeUnsentDots() {
    const uint64_t n = m_b8UnsentDots;
    m_b8UnsentDots = 0;
    return n;
}

// Stops at the first layer that still has data, so empty layers behind it stay queued.
void ColorLayerQueue::FlushOldRasters() {
    while (m_b2Size && m_pLayers[m_b2Head].IsEmpty()) DequeueColorLayer(&m_pLayers[m_b2Head]);
}

unsigned short ColorLayerQueue::CountNumEmptyLayersAtTop() const {
    // An empty queue reports its capacity, meaning every slot is free.
    if (m_b2Size == 0) return m_b2Max;
    unsigned short n = 0;
    while (n < m_b2Size && m_pLayers[Index(n)].IsEmpty()) ++n;
    return n;
}

int ColorLayerQueue::ContainData() const {
    for (unsigned i = 0; i < m_b2Size; ++i)
        if (!m_pLayers[Index(i)].IsEmpty()) return 1;
    return 0;
}

unsigned short ColorLayerQueue::CalculateMaxMovement(unsigned short headSize, unsigned short,
                                                     unsigned long lineOffset) const {
    unsigned short smallest = headSize;
    for (unsigned i = 0; i < m_b2Size; ++i) {
        const ColorLayer& layer = m_pLayers[Index(i)];
        uint16_t value = headSize;
        if (!layer.IsEmpty()) {
            const uint16_t maxPass = layer.GetMaxPass();
            const uint16_t perPass = maxPass ? (uint16_t)(headSize / maxPass) : 0;
            // A negative result wraps to a large 16-bit value, so it never lowers the minimum.
            value = (uint16_t)(layer.GetRasterLineNumber() - lineOffset - headSize -
                               perPass * (uint16_t)(layer.GetCurrentPass() - maxPass - 1));
        }
        if (value < smallest) smallest = value;
    }
    return smallest;
}
