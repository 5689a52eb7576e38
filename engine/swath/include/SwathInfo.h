// SwathInfo.h - one swath's information, filled by the print controller and
// copied by the swath sender into its QSwath message.
//
// The record is shared with the printer-command writer: its
// PrinterCommand::tagPrinterCmdSwathInfo is this type, which the command
// generator fills back from the QSwath message. Fields in order.
#ifndef VEXA_SWATH_SWATHINFO_H
#define VEXA_SWATH_SWATHINFO_H

#include <stdint.h>

#include "DOZTypes.h"

struct tagPrinterCmdSwathInfo {
    unsigned char* pbSwathStart;       // buffer + fire groups per byte x lowest left x fire-group bytes
    unsigned char* pbSwathBuffer;      // the record's buffer
    uint16_t b2Resolution;
    uint16_t b2FiregroupCount;
    uint16_t b2CyanFiregroupCount;
    uint16_t b2YellowFiregroupCount;
    uint16_t b2MagentaFiregroupCount;
    uint16_t b2LeftPrintPos;
    uint16_t b2NextLeftPrintPos;
    uint16_t b2NextRightPrintPos;
    uint16_t b2RightPrintPos;
    uint16_t b2CyanStartPos;
    uint16_t b2MagentaStartPos;
    uint16_t b2YellowStartPos;
    uint32_t ab4DotCount[6];
    uint32_t b4NextVertMoveBeforePrint;
    uint32_t b4SwathLength;            // 255
    uint32_t b4VertMoveBeforePrint;
    uint8_t bBytesPerFireGroup;
    tagDOZCompressionType eCompression;
    uint32_t fEmptySwath;
    tagDOZCartridgeType ePrintHead;
    tagDOZCartridgeType eNextPrintHead;
    tagPrintDirection ePrintDirection;
    tagPrintDirection eNextPrintDirection;
    uint32_t b4Spare;
    uint16_t b2SwathNozzleByteSize;
    uint8_t bOverflow;
    uint32_t b4SwathByteSize;
    uint16_t b2NextFiregroupCount;
    uint16_t b2NextCyanFiregroupCount;
    uint16_t b2NextYellowFiregroupCount;
    uint16_t b2NextMagentaFiregroupCount;
    uint16_t b2NextCyanStartPos;
    uint16_t b2NextMagentaStartPos;
    tagDOZCartridgeLocationType eSlot;
    tagDOZCartridgeLocationType eNextSlot;
    uint16_t b2NextYellowStartPos;
    uint16_t b2PrintSpeed;
    uint16_t b2NextPrintSpeed;
    uint8_t bPasses;
    uint32_t fJumpZone;
    uint8_t bSkewPattern;
    // One past the end of the buffer pbSwathStart points into (bounds the
    // message's data for every reader).
    unsigned char* pbSwathBufferEnd;
};

#endif  // VEXA_SWATH_SWATHINFO_H
