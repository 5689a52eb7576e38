// Movement.h - the paper-movement model's interface.
//
// The swath builder creates the model by class name at document start, hands
// it to the print-mode object (PrintModeInfo::StartDocument), which
// initialises it for each print mode and asks it every movement question, and
// deletes it through the virtual destructor at the next document or with the
// element. Head-family plug-ins derive from it and implement every operation.
//
// Units: positions and moves in raster (output) lines; nozzle numbers and the
// skip counter in nozzle rows. The virtual slots keep this order.
#ifndef VEXA_SWATH_MOVEMENT_H
#define VEXA_SWATH_MOVEMENT_H

#include "DOZTypes.h"

class Movement {
public:
    virtual ~Movement();

    // The move (lines) before the next pass, given the current position (the
    // line under the last nozzle; -1 before a page's first pass).
    virtual long GetVerticalMovement(long position) = 0;
    // The same for an edge-to-edge page; the nozzle queries then give the
    // range the pass may use.
    virtual long GetVerticalMovementE2E(long position) = 0;
    virtual void InitializeMovement(unsigned long* steps, unsigned char count,
                                    tagBinaryCMYKDescriptor descriptor) = 0;
    // The step table (count entries), the line factor (raster lines per
    // nozzle row), the first and last nozzles of slot 1 ([0]) and slot 2
    // ([1]), the underfeed divisor and multiplier.
    virtual void InitializeMovement(unsigned long* steps, unsigned char count, unsigned short lineFactor,
                                    unsigned short* firstNozzles, unsigned short* lastNozzles, long divisor,
                                    unsigned long multiplier) = 0;
    // The bottom-of-page set-up: the bottom steps and their count, a third
    // value, the limit of the final-move counter, the zone start and the
    // bottom limit (0: no bottom handling).
    virtual void InitializeBOPMovement(unsigned short* bottomSteps, unsigned char count, unsigned long third,
                                       unsigned char finalMoveLimit, unsigned long zoneStart,
                                       unsigned long bottomLimit) = 0;
    virtual void InitializeTOPMovement(unsigned short, unsigned long) = 0;
    virtual void InitializeTOPMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                       unsigned char, unsigned short*) = 0;
    virtual void InitializeMidMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                       unsigned char, unsigned short*) = 0;
    virtual void InitializeTransitionMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                              unsigned char, unsigned short*) = 0;
    virtual void InitializeStayMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                        unsigned char, unsigned short*) = 0;
    virtual void InitializeFinalMovement(unsigned long, unsigned char, unsigned short*, unsigned short*,
                                         unsigned char, unsigned short*) = 0;
    // Edge to edge: the zone bounds (top end, transition end, a third bound,
    // bottom start), two nozzle pairs, the middle steps, the edge-to-edge
    // first and last nozzles per slot and the top steps.
    virtual void InitializeE2EMovement(unsigned long topEnd, unsigned long transitionEnd, unsigned long third,
                                       unsigned long bottomStart, unsigned short* pairA, unsigned short* pairB,
                                       unsigned char middleCount, unsigned short* middleSteps,
                                       unsigned short* e2eFirstNozzles, unsigned short* e2eLastNozzles,
                                       unsigned char topCount, unsigned short* topSteps) = 0;
    // A new page's pass numbering (also after a long white skip).
    virtual void ResetPrinter() = 0;
    virtual unsigned short GetMovesSinceLastSkip() = 0;
    virtual unsigned short GetMaxNozzle() = 0;
    virtual unsigned short GetMinNozzle() = 0;
    virtual unsigned short GetMaxNozzle(tagDOZCartridgeLocationType slot) = 0;
    virtual unsigned short GetMinNozzle(tagDOZCartridgeLocationType slot) = 0;
    virtual unsigned short GetMovesThisPage() = 0;
    virtual long CalculateUnderfeedAdjust(unsigned long step) = 0;
    virtual long CalculateUnderfeedAdjust(unsigned long step, unsigned long span) = 0;
    virtual long GetUnderfeedAdjust() = 0;
    virtual unsigned long InJumpZone() = 0;
    virtual void TestInvariant(char* file, int line) = 0;
};

#endif  // VEXA_SWATH_MOVEMENT_H
