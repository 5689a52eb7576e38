// MovementCalls.h - the print-mode object's calls into the paper-movement
// model of the head family.
//
// The swath builder hands the print-mode object the model as a Movement; its
// operations are those of the head family's BrevandMovement. When the model
// is absent (or of another kind) every call reports that, and the print-mode
// object uses its own advance list instead.
#ifndef VEXA_MOVEMENTCALLS_H
#define VEXA_MOVEMENTCALLS_H

#include <utility>

#include "DOZTypes.h"
#include "Movement.h"

#if __has_include("BrevandMovement.h")
#include "BrevandMovement.h"
// Defined only when the header is found at compile time. Without it, every function below compiles
// to its fallback.
#define VEXA_HAVE_BREVAND_MOVEMENT 1
#endif

namespace MovementCalls {

#ifdef VEXA_HAVE_BREVAND_MOVEMENT
// dynamic_cast yields null both for a null m and for a Movement of another dynamic type, so both
// cases take the fallback.
inline BrevandMovement* Model(Movement* m) { return dynamic_cast<BrevandMovement*>(m); }
// The pair's first member says whether the model answered, and the second is its value or the
// fallback; e.g. a null m gives {false, 0}.
#define VEXA_MODEL_CALL(expr, fallback)         \
    do {                                        \
        if (BrevandMovement* model = Model(m))  \
            return {true, (expr)};              \
        return {false, fallback};               \
    } while (0)
// Used for void operations: returns true once the call is made and false when there is no model.
#define VEXA_MODEL_DO(expr)                    \
    do {                                       \
        if (BrevandMovement* model = Model(m)) { \
            expr;                              \
            return true;                       \
        }                                      \
        return false;                          \
    } while (0)
#else
// Without the model header, m is cast to void only to mark it used. The expression is never
// evaluated.
#define VEXA_MODEL_CALL(expr, fallback) \
    do {                                \
        (void)m;                        \
        return {false, fallback};       \
    } while (0)
#define VEXA_MODEL_DO(expr) \
    do {                    \
        (void)m;            \
        return false;       \
    } while (0)
#endif

// The position is passed to the model unchanged.
inline std::pair<bool, long> GetVerticalMovement(Movement* m, long position) {
    VEXA_MODEL_CALL(model->GetVerticalMovement(position), 0L);
}
inline std::pair<bool, long> GetVerticalMovementE2E(Movement* m, long position) {
    VEXA_MODEL_CALL(model->GetVerticalMovementE2E(position), 0L);
}
inline std::pair<bool, unsigned long> GetMovesThisPage(Movement* m) {
    // The cast keeps the braced pair initialization free of narrowing, whatever integer type the
    // model returns.
    VEXA_MODEL_CALL((unsigned long)model->GetMovesThisPage(), 0UL);
}
inline std::pair<bool, unsigned long> GetMinNozzle(Movement* m, tagDOZCartridgeLocationType slot) {
    VEXA_MODEL_CALL((unsigned long)model->GetMinNozzle(slot), 0UL);
}
inline std::pair<bool, unsigned long> GetMaxNozzle(Movement* m, tagDOZCartridgeLocationType slot) {
    VEXA_MODEL_CALL((unsigned long)model->GetMaxNozzle(slot), 0UL);
}
inline std::pair<bool, long> GetUnderfeedAdjust(Movement* m) {
    VEXA_MODEL_CALL(model->GetUnderfeedAdjust(), 0L);
}
inline std::pair<bool, long> CalculateUnderfeedAdjust(Movement* m, unsigned long step) {
    VEXA_MODEL_CALL(model->CalculateUnderfeedAdjust(step), 0L);
}
// All arguments, including the caller's arrays, are passed to the model unchanged.
inline bool InitializeMovement(Movement* m, unsigned long* steps, unsigned char count,
                               unsigned short lineFactor, unsigned short* first,
                               unsigned short* last, long divisor, unsigned long multiplier) {
    VEXA_MODEL_DO(model->InitializeMovement(steps, count, lineFactor, first, last, divisor, multiplier));
}
inline bool InitializeBOPMovement(Movement* m, unsigned short* bottomSteps, unsigned char count,
                                  unsigned long unused, unsigned char finalMoveLimit,
                                  unsigned long zoneStart, unsigned long bottomLimit) {
    VEXA_MODEL_DO(model->InitializeBOPMovement(bottomSteps, count, unused, finalMoveLimit, zoneStart,
                                               bottomLimit));
}
inline bool InitializeE2EMovement(Movement* m, unsigned long topEnd, unsigned long transitionEnd,
                                  unsigned long third, unsigned long bottomStart,
                                  unsigned short* pairA, unsigned short* pairB,
                                  unsigned char middleCount, unsigned short* middleSteps,
                                  unsigned short* e2eFirst, unsigned short* e2eLast,
                                  unsigned char topCount, unsigned short* topSteps) {
    VEXA_MODEL_DO(model->InitializeE2EMovement(topEnd, transitionEnd, third, bottomStart, pairA,
                                               pairB, middleCount, middleSteps, e2eFirst, e2eLast,
                                               topCount, topSteps));
}
// Reports false, having done nothing, when m is not the model type.
inline bool ResetPrinter(Movement* m) { VEXA_MODEL_DO(model->ResetPrinter()); }

#undef VEXA_MODEL_CALL
#undef VEXA_MODEL_DO

}  // namespace MovementCalls

#endif  // VEXA_MOVEMENTCALLS_H
