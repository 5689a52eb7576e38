/*
 * XAVO::ETimer: "Pads" timing points, point i passing sink pad i to source
 * pad i. Each point measures in processor ticks the time spent behind it
 * (Downstream, for the element's life) and before it (Upstream, per
 * document); at the end of each document point 0 writes one result line to
 * "Filename" (named form with "Output" 0, numeric form with 1).
 */
#ifndef ETIMER_H
#define ETIMER_H

#include <stdint.h>

#include "XAVO.h"

namespace XAVO {

class ETimer : public EObject {
public:
    struct tagPadTimes {
        int32_t Arrival;
        int32_t Departure;
        int32_t Upstream;
        int32_t Downstream;
    };

    ETimer();
    ~ETimer() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    /* Writes the result line of the times gathered so far. */
    void WriteResults();

    int32_t m_iPads;
    tagPadTimes* m_pTimes;
};

}  // namespace XAVO

#endif
