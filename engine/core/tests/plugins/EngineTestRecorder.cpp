/*
 * Hands out the one process-wide recorder and resets it, keeping the live setup-object count.
 */
#include "EngineTestRecorder.h"

void EngineTestRecorder::Reset() {
    const int live = liveSetupObjects;
    *this = EngineTestRecorder();
    liveSetupObjects = live;
}

EngineTestRecorder& TheEngineTestRecorder() {
    static EngineTestRecorder recorder;
    return recorder;
}
