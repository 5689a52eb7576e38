// SendSwath.cpp - the swath sender.
#include "SendSwath.h"

#include <new>

#include "QObjects.h"
#include "XAVO.h"

SendSwath::SendSwath() : m_pSourcePad(nullptr), m_pSwath(nullptr) {}

// The sender owns the QSwath it allocates; the source pad is only borrowed.
SendSwath::~SendSwath() { delete m_pSwath; }

// Can be called again: the pad is replaced and the existing QSwath reused. Returns 0 only if
// allocation fails, and SendSwathData then refuses to send.
int SendSwath::Initialize(XAVO::SOURCEPAD* pad) {
    m_pSourcePad = pad;
    if (!m_pSwath) m_pSwath = new (std::nothrow) QSwath();
    return m_pSwath != nullptr;
}

// Returns 0 before a successful Initialize or with null info. Otherwise refills the one QSwath
// object on every call and pushes its address, returning the pad's Push result.
int SendSwath::SendSwathData(tagPrinterCmdSwathInfo* info) {
    if (!m_pSwath || !info || !m_pSourcePad) return 0;
    QSwath& q = *m_pSwath;
    q.m_pbSwathStart = info->pbSwathStart;
    q.m_b2Resolution = info->b2Resolution;
    q.m_b2FiregroupCount = info->b2FiregroupCount;
    q.m_b2CyanFiregroupCount = info->b2CyanFiregroupCount;
    q.m_b2YellowFiregroupCount = info->b2YellowFiregroupCount;
    q.m_b2MagentaFiregroupCount = info->b2MagentaFiregroupCount;
    q.m_b2LeftPrintPos = info->b2LeftPrintPos;
    q.m_b2NextLeftPrintPos = info->b2NextLeftPrintPos;
    q.m_b2NextRightPrintPos = info->b2NextRightPrintPos;
    q.m_b2RightPrintPos = info->b2RightPrintPos;
    q.m_b2CyanStartPos = info->b2CyanStartPos;
    q.m_b2MagentaStartPos = info->b2MagentaStartPos;
    q.m_b2YellowStartPos = info->b2YellowStartPos;
    for (int i = 0; i < 6; ++i) q.m_ab4DotCount[i] = info->ab4DotCount[i];
    q.m_b4NextVertMoveBeforePrint = info->b4NextVertMoveBeforePrint;
    q.m_b4SwathLength = info->b4SwathLength;
    q.m_b4VertMoveBeforePrint = info->b4VertMoveBeforePrint;
    q.m_bBytesPerFireGroup = info->bBytesPerFireGroup;
    q.m_eCompression = info->eCompression;
    q.m_fEmptySwath = info->fEmptySwath;
    q.m_ePrintHead = info->ePrintHead;
    q.m_eNextPrintHead = info->eNextPrintHead;
    q.m_ePrintDirection = info->ePrintDirection;
    q.m_eNextPrintDirection = info->eNextPrintDirection;
    q.m_b2SwathNozzelByteSize = info->b2SwathNozzleByteSize;
    q.m_bOverflow = info->bOverflow;
    q.m_b4SwathByteSize = info->b4SwathByteSize;
    q.m_b2NextFiregroupCount = info->b2NextFiregroupCount;
    q.m_b2NextCyanFiregroupCount = info->b2NextCyanFiregroupCount;
    q.m_b2NextYellowFiregroupCount = info->b2NextYellowFiregroupCount;
    q.m_b2NextMagentaFiregroupCount = info->b2NextMagentaFiregroupCount;
    q.m_b2NextCyanStartPos = info->b2NextCyanStartPos;
    q.m_b2NextMagentaStartPos = info->b2NextMagentaStartPos;
    q.m_b2NextYellowStartPos = info->b2NextYellowStartPos;
    q.m_eSlotType = info->eSlot;
    q.m_eNextSlotType = info->eNextSlot;
    q.m_b2PrintSpeed = info->b2PrintSpeed;
    q.m_b2NextPrintSpeed = info->b2NextPrintSpeed;
    q.m_bPasses = info->bPasses;
    q.m_fJumpZone = info->fJumpZone;
    q.m_bSkewPattern = info->bSkewPattern;
    q.m_pbSwathBufferEnd = info->pbSwathBufferEnd;
    // The second data pointer refers to the data only when it holds a set bit.
    q.m_pbSwathData = nullptr;
    // The scan stops at the swath's byte size or at the buffer end, whichever comes first, e.g.
    // start plus 4096 bytes with a buffer end 1000 bytes in checks only 1000. A null start or an
    // all-zero span leaves the pointer null.
    if (info->pbSwathStart) {
        const unsigned char* end = info->pbSwathBufferEnd;
        const unsigned char* stop = info->pbSwathStart + info->b4SwathByteSize;
        if (end && end < stop) stop = end;
        for (const unsigned char* p = info->pbSwathStart; p < stop; ++p) {
            if (*p) {
                q.m_pbSwathData = info->pbSwathStart;
                break;
            }
        }
    }
    // The same object is pushed each time, so the next call overwrites the fields it holds.
    return m_pSourcePad->Push(&q);
}
