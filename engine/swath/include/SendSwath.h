// SendSwath.h - copies a swath record into its one QSwath message and pushes
// it downstream through the swath builder's source pad.
#ifndef VEXA_SWATH_SENDSWATH_H
#define VEXA_SWATH_SENDSWATH_H

#include "SwathInfo.h"

namespace XAVO {
class SOURCEPAD;
}
class QSwath;

class SendSwath {
public:
    SendSwath();
    ~SendSwath();
    SendSwath(const SendSwath&) = delete;
    SendSwath& operator=(const SendSwath&) = delete;

    // Keeps the pad and creates the message; nonzero when it was created.
    int Initialize(XAVO::SOURCEPAD* pad);
    // The push's result; 0 without a message or a linked sink pad.
    int SendSwathData(tagPrinterCmdSwathInfo* info);

private:
    XAVO::SOURCEPAD* m_pSourcePad;
    QSwath* m_pSwath;
};

#endif  // VEXA_SWATH_SENDSWATH_H
