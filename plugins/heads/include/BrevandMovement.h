// BrevandMovement.h - the head family's paper-movement model.
//
// Between two passes the paper advances; the advance decides which raster
// lines each nozzle prints (interlacing), how the passes close up at the
// bottom of the page and, for edge-to-edge printing, how the top and bottom
// margins are crossed with a reduced nozzle range. The swath builder creates
// the model by class name ("BrevandMovement", FACTORY::MovementBrevandFactory,
// returned as `Movement*`); the print-mode object initialises it per print
// mode and asks it, for every pass, for the vertical move, the nozzle range
// (edge to edge) and the underfeed correction.
//
// Units: positions and moves in raster lines; nozzle numbers and the skip
// counter in nozzle rows; the line factor F is raster lines per nozzle row.
//
// Call order: InitializeMovement (seven arguments), InitializeBOPMovement and,
// for edge-to-edge pages, InitializeE2EMovement; then per pass
// GetVerticalMovement(position) or GetVerticalMovementE2E(position) (-1 for a
// page's first pass) followed by the nozzle queries, and GetUnderfeedAdjust().
//
// Table limits: 64 steps, 64 bottom steps, 16 top and 16 middle steps, 64
// entries per underfeed table. Longer tables are cut to those sizes; empty
// step tables, a zero step total and a line factor of 0 give moves of 0 and
// no underfeed instead of a division by zero.
//
// The operations below override the movement interface (Movement.h), in its
// slot order.
#ifndef VEXA_HEADS_BREVANDMOVEMENT_H
#define VEXA_HEADS_BREVANDMOVEMENT_H

#include <stdint.h>

#include "DOZTypes.h"
#include "Movement.h"

class BrevandMovement : public Movement {
public:
    enum { MAX_STEPS = 64, MAX_BOTTOM_STEPS = 64, MAX_E2E_STEPS = 16, MAX_UNDERFEED = 64 };
    // Nozzle rows of the head that one step cycle search covers.
    enum { CYCLE_NOZZLE_ROWS = 312 };
    // Nozzle rows of the edge-to-edge margin.
    enum { E2E_ROWS = 80 };
    // Nozzle rows that the middle step cycles of the edge-to-edge span are
    // measured against.
    enum { E2E_SPAN_ROWS = 160 };

    BrevandMovement();
    ~BrevandMovement() override;

    long GetVerticalMovement(long position) override;
    long GetVerticalMovementE2E(long position) override;
    // Does nothing.
    void InitializeMovement(unsigned long* steps, unsigned char count, tagBinaryCMYKDescriptor descriptor) override;
    // steps/count: the step table S; lineFactor: F; firstNozzles and
    // lastNozzles: the normal nozzle range of slot 1 ([0]) and slot 2 ([1]);
    // divisor D and multiplier K of the underfeed.
    void InitializeMovement(unsigned long* steps, unsigned char count, unsigned short lineFactor,
                            unsigned short* firstNozzles, unsigned short* lastNozzles, long divisor,
                            unsigned long multiplier) override;
    // The bottom-of-page table (only its first entry, b0, is used), the limit
    // of the final-move counter, the zone start Z and the bottom limit (0:
    // no bottom handling). The third value is not used.
    void InitializeBOPMovement(unsigned short* bottomSteps, unsigned char count, unsigned long unused,
                               unsigned char finalMoveLimit, unsigned long zoneStart,
                               unsigned long bottomLimit) override;
    // These do nothing.
    void InitializeTOPMovement(unsigned short, unsigned long) override;
    void InitializeTOPMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                               unsigned char, unsigned short*) override;
    void InitializeMidMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                               unsigned char, unsigned short*) override;
    void InitializeTransitionMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                      unsigned char, unsigned short*) override;
    void InitializeStayMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                unsigned char, unsigned short*) override;
    void InitializeFinalMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                 unsigned char, unsigned short*) override;
    // After the seven-argument InitializeMovement: the zone bounds (top end,
    // transition end, a third bound kept unused, bottom start), two nozzle
    // pairs kept unused, the middle steps, the edge-to-edge first and last
    // nozzles per slot, the top steps. Each pair/array holds two entries
    // (slot 1, slot 2).
    void InitializeE2EMovement(unsigned long topEnd, unsigned long transitionEnd, unsigned long third,
                               unsigned long bottomStart, unsigned short* pairA, unsigned short* pairB,
                               unsigned char middleCount, unsigned short* middleSteps,
                               unsigned short* e2eFirstNozzles, unsigned short* e2eLastNozzles,
                               unsigned char topCount, unsigned short* topSteps) override;
    // Moves this page back to 0xFFFF (the next pass is pass 0), underfeed
    // total 0.
    void ResetPrinter() override;
    unsigned short GetMovesSinceLastSkip() override;
    // Slot 1's last and first nozzle of the current range.
    unsigned short GetMaxNozzle() override;
    unsigned short GetMinNozzle() override;
    // The slot's last nozzle of the current range plus the skip counter
    // (16-bit arithmetic), and its first nozzle.
    unsigned short GetMaxNozzle(tagDOZCartridgeLocationType slot) override;
    unsigned short GetMinNozzle(tagDOZCartridgeLocationType slot) override;
    unsigned short GetMovesThisPage() override;
    // Adds step x K to the accumulator and returns the change of the rounded
    // underfeed 3 x accumulator / (4 x span in use / D) since the last call.
    long CalculateUnderfeedAdjust(unsigned long step) override;
    // The same with the span in use set first.
    long CalculateUnderfeedAdjust(unsigned long step, unsigned long span) override;
    // The current pass's underfeed, added to the underfeed total.
    long GetUnderfeedAdjust() override;
    // Always 0.
    unsigned long InJumpZone() override;
    // Does nothing.
    void TestInvariant(char*, int) override;

    // Read-only views (tests, diagnostics).
    uint32_t GetCycleCount() const { return m_b4CycleCount; }
    uint32_t GetNormalSpan() const { return m_b4NormalSpan; }
    uint32_t GetE2ESpan() const { return m_b4E2ESpan; }
    int32_t GetNormalUnderfeed(unsigned i) const { return i < MAX_UNDERFEED ? m_asb4NormalUnderfeed[i] : 0; }
    uint16_t GetNormalPassesTo300() const { return m_b2NormalPassesTo300; }
    int32_t GetSkipCounter() const { return m_sb4SkipCounter; }
    uint32_t GetBottomState() const { return m_b4BottomState; }
    uint32_t GetE2EFlag() const { return m_fE2E; }
    int32_t GetUnderfeedTotal() const { return m_sb4UnderfeedTotal; }

private:
    uint16_t AdjustMovement(uint16_t step, uint16_t proposed);
    // Step i of a table, cycling; 0 for an empty table.
    uint32_t Step(uint32_t i) const { return m_bStepCount ? m_ab4Steps[i % m_bStepCount] : 0; }
    uint32_t LineFactor() const { return m_b2LineFactor ? m_b2LineFactor : 1; }
    uint32_t CeilRows(uint32_t lines) const { return (lines + LineFactor() - 1) / LineFactor(); }
    void ClampSkipCounter();
    // Per-pass settings of GetVerticalMovementE2E.
    void UseE2ERange(bool e2e) { m_fE2ERange = e2e ? 1 : 0; }
    void UseUnderfeed(uint32_t span, const int32_t* table, uint32_t entries, uint32_t pass);

    uint16_t m_b2LastMove;
    uint16_t m_b2MovesThisPage;
    uint16_t m_b2MovesSinceLastSkip;

    uint32_t m_ab4Steps[MAX_STEPS];
    uint8_t m_bStepCount;
    uint16_t m_b2LineFactor;
    uint32_t m_b4CycleCount;
    uint32_t m_b4NormalSpan;
    int32_t m_asb4NormalUnderfeed[MAX_UNDERFEED];
    uint16_t m_ab2FirstNozzle[2];
    uint16_t m_ab2LastNozzle[2];

    uint32_t m_b4BottomLimit;
    uint32_t m_b4ZoneStart;
    uint16_t m_ab2BottomSteps[MAX_BOTTOM_STEPS];
    uint8_t m_bBottomStepCount;
    uint32_t m_b4BottomState;
    uint8_t m_bFinalMoveCount;
    uint8_t m_bFinalMoveLimit;

    uint32_t m_ab4TopSteps[MAX_E2E_STEPS];
    uint32_t m_ab4MiddleSteps[MAX_E2E_STEPS];
    uint8_t m_bTopCount;
    uint8_t m_bMiddleCount;
    uint32_t m_b4E2ESpan;
    int32_t m_asb4TopUnderfeed[MAX_UNDERFEED];
    int32_t m_asb4MiddleUnderfeed[MAX_UNDERFEED];
    uint32_t m_b4TopUnderfeedCount;
    uint32_t m_b4MiddleUnderfeedCount;
    uint32_t m_b4TopEnd;
    uint32_t m_b4TransitionEnd;
    uint32_t m_b4ThirdBound;
    uint32_t m_b4BottomStart;
    uint16_t m_ab2PairA[2];
    uint16_t m_ab2PairB[2];
    uint16_t m_ab2E2EFirstNozzle[2];
    uint16_t m_ab2E2ELastNozzle[2];
    uint16_t m_b2NormalPassesTo300;
    uint16_t m_b2MiddleTotal;
    uint32_t m_fE2E;
    int32_t m_sb4SkipCounter;

    uint32_t m_fE2ERange;  // 1: the nozzle queries answer the edge-to-edge range

    uint32_t m_b4Accumulator;
    int32_t m_sb4Divisor;
    uint32_t m_b4Multiplier;
    uint32_t m_b4SpanInUse;
    int32_t m_sb4UnderfeedTotal;
    int32_t m_sb4CurrentUnderfeed;
};

#endif  // VEXA_HEADS_BREVANDMOVEMENT_H
