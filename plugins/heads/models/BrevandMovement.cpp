// BrevandMovement.cpp - the head family's paper-movement model
// (BrevandMovement.h) and its factory.
#include "BrevandMovement.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "HalftoneFactories.h"
#include "XAVO.h"

namespace {

// Copies up to `limit` entries of a caller's table (none from a null table);
// the number copied.
template <class To, class From>
uint8_t CopyTable(To* to, const From* from, unsigned count, unsigned limit) {
    if (from == nullptr) count = 0;
    if (count > limit) count = limit;
    for (unsigned i = 0; i < count; ++i) to[i] = static_cast<To>(from[i]);
    return static_cast<uint8_t>(count);
}

void CopyPair(uint16_t* to, const unsigned short* from) {
    to[0] = from ? from[0] : 0;
    to[1] = from ? from[1] : 0;
}

unsigned SlotIndex(tagDOZCartridgeLocationType slot) { return slot == CL_SLOT2 ? 1 : 0; }

}  // namespace

BrevandMovement::BrevandMovement() {
    // Every member is a plain integer or an array of them: all zero.
    m_b2LastMove = 0;
    m_b2MovesThisPage = 0;
    m_b2MovesSinceLastSkip = 0;
    memset(m_ab4Steps, 0, sizeof m_ab4Steps);
    m_bStepCount = 0;
    m_b2LineFactor = 0;
    m_b4CycleCount = 0;
    m_b4NormalSpan = 0;
    memset(m_asb4NormalUnderfeed, 0, sizeof m_asb4NormalUnderfeed);
    m_ab2FirstNozzle[0] = m_ab2FirstNozzle[1] = 0;
    m_ab2LastNozzle[0] = m_ab2LastNozzle[1] = 0;
    m_b4BottomLimit = 0;
    m_b4ZoneStart = 0;
    memset(m_ab2BottomSteps, 0, sizeof m_ab2BottomSteps);
    m_bBottomStepCount = 0;
    m_b4BottomState = 0;
    m_bFinalMoveCount = 0;
    m_bFinalMoveLimit = 0;
    memset(m_ab4TopSteps, 0, sizeof m_ab4TopSteps);
    memset(m_ab4MiddleSteps, 0, sizeof m_ab4MiddleSteps);
    m_bTopCount = 0;
    m_bMiddleCount = 0;
    m_b4E2ESpan = 0;
    memset(m_asb4TopUnderfeed, 0, sizeof m_asb4TopUnderfeed);
    memset(m_asb4MiddleUnderfeed, 0, sizeof m_asb4MiddleUnderfeed);
    m_b4TopUnderfeedCount = 0;
    m_b4MiddleUnderfeedCount = 0;
    m_b4TopEnd = 0;
    m_b4TransitionEnd = 0;
    m_b4ThirdBound = 0;
    m_b4BottomStart = 0;
    m_ab2PairA[0] = m_ab2PairA[1] = 0;
    m_ab2PairB[0] = m_ab2PairB[1] = 0;
    m_ab2E2EFirstNozzle[0] = m_ab2E2EFirstNozzle[1] = 0;
    m_ab2E2ELastNozzle[0] = m_ab2E2ELastNozzle[1] = 0;
    m_b2NormalPassesTo300 = 0;
    m_b2MiddleTotal = 0;
    m_fE2E = 0;
    m_sb4SkipCounter = 0;
    m_fE2ERange = 0;
    m_b4Accumulator = 0;
    m_sb4Divisor = 0;
    m_b4Multiplier = 0;
    m_b4SpanInUse = 0;
    m_sb4UnderfeedTotal = 0;
    m_sb4CurrentUnderfeed = 0;
}

BrevandMovement::~BrevandMovement() = default;

// ---- Set-up -------------------------------------------------------------------

void BrevandMovement::InitializeMovement(unsigned long*, unsigned char, tagBinaryCMYKDescriptor) {}

void BrevandMovement::InitializeMovement(unsigned long* steps, unsigned char count, unsigned short lineFactor,
                                         unsigned short* firstNozzles, unsigned short* lastNozzles,
                                         long divisor, unsigned long multiplier) {
    m_b4Accumulator = 0;
    m_sb4UnderfeedTotal = 0;
    m_sb4CurrentUnderfeed = 0;
    m_b4SpanInUse = 0;
    m_b2MiddleTotal = 0;
    m_fE2E = 0;
    m_sb4Divisor = static_cast<int32_t>(divisor);
    m_b4Multiplier = static_cast<uint32_t>(multiplier);
    m_b2LineFactor = lineFactor;
    m_b2MovesThisPage = 0xFFFF;
    m_b2MovesSinceLastSkip = 0xFFFF;

    m_bStepCount = CopyTable(m_ab4Steps, steps, count, MAX_STEPS);
    uint64_t sum = 0;
    for (unsigned i = 0; i < m_bStepCount; ++i) sum += m_ab4Steps[i];

    // Whole step cycles that fit in the head's nozzle rows, at least one; the
    // underfeed table holds n = S x k entries, so k is also kept to what the
    // table can hold.
    uint64_t k = sum ? (uint64_t)CYCLE_NOZZLE_ROWS * m_b2LineFactor / sum : 0;
    if (k < 1) k = 1;
    m_b4NormalSpan = static_cast<uint32_t>(k * sum / LineFactor());
    if (m_bStepCount != 0 && k * m_bStepCount > MAX_UNDERFEED) k = MAX_UNDERFEED / m_bStepCount;
    m_b4CycleCount = static_cast<uint32_t>(k * m_bStepCount);

    for (uint32_t i = 0; i < m_b4CycleCount; ++i)
        m_asb4NormalUnderfeed[i] = static_cast<int32_t>(CalculateUnderfeedAdjust(Step(i), m_b4NormalSpan));
    m_b4Accumulator = 0;
    m_sb4UnderfeedTotal = 0;

    m_ab2FirstNozzle[0] = firstNozzles ? firstNozzles[0] : 0;
    m_ab2FirstNozzle[1] = firstNozzles ? firstNozzles[1] : 0;
    m_ab2LastNozzle[0] = lastNozzles ? lastNozzles[0] : 0;
    m_ab2LastNozzle[1] = lastNozzles ? lastNozzles[1] : 0;
}

void BrevandMovement::InitializeBOPMovement(unsigned short* bottomSteps, unsigned char count, unsigned long,
                                            unsigned char finalMoveLimit, unsigned long zoneStart,
                                            unsigned long bottomLimit) {
    memset(m_ab2BottomSteps, 0, sizeof m_ab2BottomSteps);
    m_bBottomStepCount = CopyTable(m_ab2BottomSteps, bottomSteps, count, MAX_BOTTOM_STEPS);
    m_bFinalMoveLimit = finalMoveLimit;
    m_b4ZoneStart = static_cast<uint32_t>(zoneStart);
    m_b4BottomLimit = static_cast<uint32_t>(bottomLimit);
}

void BrevandMovement::InitializeTOPMovement(unsigned short, unsigned long) {}
void BrevandMovement::InitializeTOPMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                            unsigned char, unsigned short*) {}
void BrevandMovement::InitializeMidMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                            unsigned char, unsigned short*) {}
void BrevandMovement::InitializeTransitionMovement(unsigned long, unsigned char, unsigned short*,
                                                   unsigned short*, unsigned char, unsigned short*) {}
void BrevandMovement::InitializeStayMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                             unsigned char, unsigned short*) {}
void BrevandMovement::InitializeFinalMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                              unsigned char, unsigned short*) {}

void BrevandMovement::InitializeE2EMovement(unsigned long topEnd, unsigned long transitionEnd,
                                            unsigned long third, unsigned long bottomStart,
                                            unsigned short* pairA, unsigned short* pairB,
                                            unsigned char middleCount, unsigned short* middleSteps,
                                            unsigned short* e2eFirstNozzles, unsigned short* e2eLastNozzles,
                                            unsigned char topCount, unsigned short* topSteps) {
    m_b2MiddleTotal = 0;
    m_b4Accumulator = 0;
    m_fE2E = 1;
    CopyPair(m_ab2PairA, pairA);
    CopyPair(m_ab2PairB, pairB);
    CopyPair(m_ab2E2EFirstNozzle, e2eFirstNozzles);
    CopyPair(m_ab2E2ELastNozzle, e2eLastNozzles);

    memset(m_ab4TopSteps, 0, sizeof m_ab4TopSteps);
    memset(m_ab4MiddleSteps, 0, sizeof m_ab4MiddleSteps);
    m_bTopCount = CopyTable(m_ab4TopSteps, topSteps, topCount, MAX_E2E_STEPS);
    m_bMiddleCount = CopyTable(m_ab4MiddleSteps, middleSteps, middleCount, MAX_E2E_STEPS);
    uint64_t sum = 0;
    for (unsigned i = 0; i < m_bMiddleCount; ++i) sum += m_ab4MiddleSteps[i];

    // The middle cycle once when two cycles reach 160 nozzle rows, else the
    // most whole cycles that stay below them.
    const uint64_t margin = (uint64_t)E2E_SPAN_ROWS * m_b2LineFactor;
    if (sum == 0 || 2 * sum >= margin)
        m_b4E2ESpan = static_cast<uint32_t>(sum);
    else
        m_b4E2ESpan = static_cast<uint32_t>((margin - 1) / sum * sum);

    m_b4NormalSpan /= LineFactor();

    const uint32_t n = m_b4CycleCount;
    m_b4TopUnderfeedCount = std::min<uint32_t>(std::max<uint32_t>(m_bTopCount, n), MAX_UNDERFEED);
    for (uint32_t i = 0; i < m_b4TopUnderfeedCount; ++i) {
        const uint32_t step = m_bTopCount ? m_ab4TopSteps[i % m_bTopCount] : 0;
        m_asb4TopUnderfeed[i] = static_cast<int32_t>(CalculateUnderfeedAdjust(step, m_b4E2ESpan));
    }
    m_b4MiddleUnderfeedCount = std::min<uint32_t>(std::max<uint32_t>(m_bMiddleCount, n), MAX_UNDERFEED);
    for (uint32_t i = 0; i < m_b4MiddleUnderfeedCount; ++i) {
        const uint32_t step = m_bMiddleCount ? m_ab4MiddleSteps[i % m_bMiddleCount] : 0;
        m_asb4MiddleUnderfeed[i] = static_cast<int32_t>(CalculateUnderfeedAdjust(step, m_b4E2ESpan));
    }

    m_b4TopEnd = static_cast<uint32_t>(topEnd);
    m_b4TransitionEnd = static_cast<uint32_t>(transitionEnd);
    m_b4ThirdBound = static_cast<uint32_t>(third);
    m_b4BottomStart = static_cast<uint32_t>(bottomStart);

    // j: normal passes, counted from the table's first step, whose advance
    // first reaches 300 x F lines (whole cycles first, then step by step).
    const uint64_t target = 300ull * m_b2LineFactor;
    uint64_t stepTotal = 0;
    for (unsigned i = 0; i < m_bStepCount; ++i) stepTotal += m_ab4Steps[i];
    uint64_t j = 0;
    if (target != 0 && stepTotal != 0) {
        const uint64_t cycles = (target - 1) / stepTotal;
        uint64_t reached = cycles * stepTotal;
        j = cycles * m_bStepCount;
        for (unsigned i = 0; i < m_bStepCount && reached < target; ++i) {
            reached += m_ab4Steps[i];
            ++j;
        }
    }
    m_b2NormalPassesTo300 = static_cast<uint16_t>(std::min<uint64_t>(j, 0xFFFF));

    m_sb4UnderfeedTotal = 0;
    m_b4Accumulator = 0;
}

// ---- Underfeed ------------------------------------------------------------------

long BrevandMovement::CalculateUnderfeedAdjust(unsigned long step, unsigned long span) {
    m_b4SpanInUse = static_cast<uint32_t>(span);
    return CalculateUnderfeedAdjust(step);
}

long BrevandMovement::CalculateUnderfeedAdjust(unsigned long step) {
    m_b4Accumulator = static_cast<uint32_t>(m_b4Accumulator + static_cast<uint32_t>(step) * m_b4Multiplier);
    int64_t v = 0;
    if (m_sb4Divisor != 0) {
        const int64_t q = static_cast<int32_t>(4ll * m_b4SpanInUse / m_sb4Divisor);
        if (q != 0) {
            // 3 x accumulator / q, rounded half away from zero.
            const int64_t a = 3ll * m_b4Accumulator;
            v = q > 0 ? (a + q / 2) / q : -((a + (-q) / 2) / (-q));
        }
    }
    const int32_t value = static_cast<int32_t>(v);
    const int32_t change = static_cast<int32_t>(static_cast<int64_t>(value) - m_sb4UnderfeedTotal);
    m_sb4UnderfeedTotal = value;
    return change;
}

long BrevandMovement::GetUnderfeedAdjust() {
    m_sb4UnderfeedTotal = static_cast<int32_t>(static_cast<int64_t>(m_sb4UnderfeedTotal) + m_sb4CurrentUnderfeed);
    return m_sb4CurrentUnderfeed;
}

void BrevandMovement::UseUnderfeed(uint32_t span, const int32_t* table, uint32_t entries, uint32_t pass) {
    m_b4SpanInUse = span;
    m_sb4CurrentUnderfeed = entries ? table[pass % entries] : 0;
}

// ---- Moves --------------------------------------------------------------------

uint16_t BrevandMovement::AdjustMovement(uint16_t step, uint16_t proposed) {
    uint32_t m = proposed;
    if ((m ^ step) & 1) m += 1;
    // Step down towards the step; a move is never taken below one line
    // (it would wrap to a huge advance), so a small one steps up instead.
    const bool down = step < m + 2 && m > 2;
    if (m_b2LineFactor == 2 && ((m_b2LastMove + m) & 2) == 0) m = down ? m - 2 : m + 2;
    // With more than two raster lines per nozzle row the move keeps the
    // step's remainder modulo the rows' line count, two lines at a time in
    // the same direction: the nozzles then go on to the lines the step
    // would have brought them to. Parity alone let the approach moves put
    // them back on lines already read, and the band that the approach
    // leaves one head height above the page end got fewer reads than its
    // shingle masks (the dots of the missing masks were never printed).
    if (m_b2LineFactor > 2) {
        const uint32_t f = m_b2LineFactor;
        for (uint32_t i = 0; i < f && (m + f - step % f) % f != 0; ++i) m = down && m > 2 ? m - 2 : m + 2;
    }
    return static_cast<uint16_t>(m);
}

long BrevandMovement::GetVerticalMovement(long position) {
    ++m_b2MovesThisPage;
    ++m_b2MovesSinceLastSkip;
    const uint32_t p = m_b2MovesThisPage;
    UseUnderfeed(m_b4NormalSpan, m_asb4NormalUnderfeed, m_b4CycleCount, p);
    const uint16_t s = static_cast<uint16_t>(Step(p));
    const int64_t pos = position;
    const int64_t zone = m_b4ZoneStart;
    const uint16_t b0 = m_ab2BottomSteps[0];

    uint16_t move;
    if (m_b4BottomLimit == 0 || pos <= 0 || pos + 2 * (int64_t)s < zone) {
        move = s;
    } else if (pos + s < zone) {
        move = AdjustMovement(s, static_cast<uint16_t>(std::max<int64_t>((zone - pos) / 2, b0)));
    } else if (pos < zone) {
        move = AdjustMovement(s, static_cast<uint16_t>(std::max<int64_t>(zone - pos, b0)));
    } else if ((int64_t)b0 + pos <= (int64_t)m_b4BottomLimit + 6) {
        m_b4BottomState = 1;
        move = b0;
        // A bottom step of 2 or less is not reduced (it would wrap).
        if (m_b2LineFactor == 2 && ((m_b2LastMove + b0) & 2) == 0 && b0 > 2) move = static_cast<uint16_t>(b0 - 2);
    } else {
        if (m_b4BottomState != 3) {
            m_b4BottomState = 3;
            m_bFinalMoveCount = 0;
        }
        if (++m_bFinalMoveCount > m_bFinalMoveLimit) m_bFinalMoveCount = 0;
        move = 1;
    }
    m_b2LastMove = move;
    return move;
}

void BrevandMovement::ClampSkipCounter() {
    if (m_sb4SkipCounter > E2E_ROWS) m_sb4SkipCounter = E2E_ROWS;
    if (m_sb4SkipCounter < -E2E_ROWS) m_sb4SkipCounter = -E2E_ROWS;
}

long BrevandMovement::GetVerticalMovementE2E(long position) {
    ++m_b2MovesThisPage;
    const uint32_t p = m_b2MovesThisPage;
    const uint32_t t = m_bTopCount ? m_ab4TopSteps[p % m_bTopCount] : 0;
    const uint32_t s = Step(p);
    const uint32_t mNow = m_bMiddleCount ? m_ab4MiddleSteps[p % m_bMiddleCount] : 0;
    const uint32_t mAhead = m_bMiddleCount ? m_ab4MiddleSteps[(p + m_b2NormalPassesTo300) % m_bMiddleCount] : 0;
    const int64_t pos = position;
    const bool bottom = m_b4BottomLimit != 0;

    // How far the head may move (0: no limit): on the first pass the rows
    // from the edge-to-edge range's first to the head's last, after that the
    // rows the last pass printed (its range, the skip counter included); F
    // lines a row, the smaller of the two slots' (a slot without nozzles not
    // counted).
    uint32_t reach = 0;
    for (unsigned i = 0; i < 2; ++i) {
        const uint16_t rangeLast = position == -1 ? m_ab2LastNozzle[i]
                                   : m_fE2ERange  ? m_ab2E2ELastNozzle[i]
                                                  : m_ab2LastNozzle[i];
        const int64_t first = position == -1 || m_fE2ERange ? m_ab2E2EFirstNozzle[i] : m_ab2FirstNozzle[i];
        const int64_t last = position == -1 ? rangeLast : (int64_t)rangeLast + m_sb4SkipCounter;
        if (rangeLast == 0 || last < first) continue;
        const uint32_t lines = static_cast<uint32_t>((last - first + 1) * LineFactor());
        if (reach == 0 || lines < reach) reach = lines;
    }

    uint32_t move;
    if (bottom && (position == -1 || pos + t < (int64_t)m_b4TopEnd)) {
        // Top margin: the edge-to-edge range, the first pass adding the margin.
        UseE2ERange(true);
        m_sb4SkipCounter = 0;
        m_fE2E = 1;
        UseUnderfeed(m_b4E2ESpan, m_asb4TopUnderfeed, m_b4TopUnderfeedCount, p);
        move = position == -1 ? t + E2E_ROWS * (uint32_t)m_b2LineFactor : t;
    } else if (bottom && pos + t < (int64_t)m_b4TransitionEnd) {
        // Transition: the range opens up row by row.
        UseE2ERange(true);
        m_sb4SkipCounter += static_cast<int32_t>(std::min<uint32_t>(CeilRows(t), E2E_ROWS));
        ClampSkipCounter();
        m_fE2E = 1;
        UseUnderfeed(m_b4E2ESpan, m_asb4TopUnderfeed, m_b4TopUnderfeedCount, p);
        move = t;
    } else if (bottom && pos + s >= (int64_t)m_b4TransitionEnd && pos + s < (int64_t)m_b4BottomStart) {
        UseE2ERange(false);
        m_sb4SkipCounter = 0;
        m_fE2E = 1;
        UseUnderfeed(m_b4NormalSpan, m_asb4NormalUnderfeed, m_b4CycleCount, p);
        move = s;
    } else {
        move = s;
        if (m_fE2E == 1) {
            m_fE2E = 0;
            if (pos > (int64_t)m_b4BottomStart)
                m_sb4SkipCounter = static_cast<int32_t>(((int64_t)m_b4BottomStart - pos) / (int64_t)LineFactor());
        }
        UseE2ERange(false);
        m_sb4SkipCounter = static_cast<int32_t>((int64_t)m_sb4SkipCounter - ((int64_t)CeilRows(s) - CeilRows(mAhead)));
        ClampSkipCounter();
        UseUnderfeed(m_b4NormalSpan, m_asb4NormalUnderfeed, m_b4CycleCount, p);
        // The skip counter cuts the window on the side where lines enter the
        // head, by the rows a normal step exceeds the middle step: the cut is
        // made for passes that advance the middle step. A pass that advanced
        // the normal step through a cut window would carry the lines under
        // it out of the window before they got all their passes (on the
        // black head's split line, one queue a read short), and the dots of
        // their last shingle masks would never be printed. So the middle
        // step comes with the first cut, and stays once 300 rows of lines
        // have passed. A mode whose middle step is its step (one pass) keeps
        // the step and its underfeed.
        if (m_b2MiddleTotal >= 300u * m_b2LineFactor || (m_sb4SkipCounter < 0 && mNow < s)) {
            move = mNow;
            UseUnderfeed(m_b4E2ESpan, m_asb4MiddleUnderfeed, m_b4MiddleUnderfeedCount, p);
        }
        m_b2MiddleTotal = static_cast<uint16_t>(m_b2MiddleTotal + move);
    }
    // A mode whose steps are the whole head (one pass, no small top steps)
    // would leave lines unprinted: the first move (the step plus the 80-row
    // margin) puts the head's first row below the page's first line, and a
    // whole step after a pass with fewer rows (the edge-to-edge range, or
    // the range the skip counter shrinks near the page end) carries the head
    // past the lines under the rows that pass left unused. The first move is
    // therefore at most the head's rows (its first row on the page's first
    // lines), every later one at most the rows the last pass printed. The
    // steps of the modes of several passes stay well inside both.
    if (reach != 0 && move > reach) move = reach;
    m_b2LastMove = static_cast<uint16_t>(move);
    return m_b2LastMove;
}

// ---- Counters and nozzle ranges ------------------------------------------------

void BrevandMovement::ResetPrinter() {
    m_b2MovesThisPage = 0xFFFF;
    m_sb4UnderfeedTotal = 0;
}

unsigned short BrevandMovement::GetMovesSinceLastSkip() { return m_b2MovesSinceLastSkip; }
unsigned short BrevandMovement::GetMovesThisPage() { return m_b2MovesThisPage; }

unsigned short BrevandMovement::GetMaxNozzle() {
    return m_fE2ERange ? m_ab2E2ELastNozzle[0] : m_ab2LastNozzle[0];
}

unsigned short BrevandMovement::GetMinNozzle() {
    return m_fE2ERange ? m_ab2E2EFirstNozzle[0] : m_ab2FirstNozzle[0];
}

unsigned short BrevandMovement::GetMaxNozzle(tagDOZCartridgeLocationType slot) {
    const unsigned i = SlotIndex(slot);
    const uint16_t last = m_fE2ERange ? m_ab2E2ELastNozzle[i] : m_ab2LastNozzle[i];
    return static_cast<unsigned short>(last + m_sb4SkipCounter);
}

unsigned short BrevandMovement::GetMinNozzle(tagDOZCartridgeLocationType slot) {
    const unsigned i = SlotIndex(slot);
    return m_fE2ERange ? m_ab2E2EFirstNozzle[i] : m_ab2FirstNozzle[i];
}

unsigned long BrevandMovement::InJumpZone() { return 0; }
void BrevandMovement::TestInvariant(char*, int) {}

// ---- Factory ----------------------------------------------------------------

namespace FACTORY {

namespace {
const char* const kMovementNames[] = {"BrevandMovement", nullptr};
}

void* MovementBrevandFactory::CreateObject(char* className) {
    for (int i = 0; kMovementNames[i] != nullptr; ++i) {
        if (XAVO::fwstrcmp(className, kMovementNames[i]) == 0)
            return i == 0 ? static_cast<void*>(static_cast<Movement*>(new (std::nothrow) BrevandMovement())) : nullptr;
    }
    return nullptr;
}

}  // namespace FACTORY
