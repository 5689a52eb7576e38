// SwathConstruction.cpp - building swaths from the stored colour layers,
// their headers and drop counts.
#include <cstring>

#include "PrintController.h"
#include "Printhead.h"
#include "Rotator.h"
#include "SendSwath.h"
#include "XAVO.h"

// Clears the current record's swath buffer. For each colour and each fire-group row of eight
// nozzles, it fetches each nozzle's stored raster line from the colour layer queues, then
// shingles, shifts and ORs the drop clones. It copies the spans into scratch rows and rotates them
// into the buffer. Per-colour left/right byte extents are recorded for BuildSwathHeader.
void PrintController::BuildSwath(Printhead* head, ColorLayerQueue** queues, unsigned long* dotCounts) {
    Rotator* rotator = head->GetRotator();
    // Any slot other than CL_SLOT2 is treated as CL_SLOT1, so slot always indexes the two-entry
    // per-slot arrays.
    const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
    // Zero is taken as 1, because this value divides fgBytes when the row count is derived below.
    const unsigned colourPerFG = head->GetNumberColorsInFiregroup() ? head->GetNumberColorsInFiregroup() : 1;
    const unsigned fgBytes = head->GetFiregroupByteSize();
    unsigned colours = head->GetNumberOfColorsOnHead();
    // Capped at three because delays, m_ab2Left and m_ab2Right hold three entries.
    if (colours > 3) colours = 3;
    const long verticalAdjust = head->GetVerticalAdjust();
    // Any drop count other than 2 is treated as 1, matching the two-entry clone array.
    const unsigned drops = head->GetDrops() == 2 ? 2 : 1;
    // Zero is taken as 1, because the column count and destination offset divide by it.
    const unsigned long multiplier = head->GetFiregroupResolutionMultiplier() ? head->GetFiregroupResolutionMultiplier() : 1;
    const PrintModeInfo::JobInfo& ji = m_aJobInfo[slot];
    const long halfGuard = ji.b2GuardBytes / 2;
    const tagPrintDirection direction = m_pPrintMode->TestPrintDirection(slot, m_fDualHead);
    const unsigned short* map = head->GetNozzleMap(direction);
    const unsigned char segment = m_pPrintMode->GetCurrentSegmentNumber(slot);
    long delays[3] = {0, 0, 0};
    head->GetColorDelays(delays);
    const long step = (long)NozzleLineStep(slot);
    // Queue numbers at or above this cap are skipped rather than indexed.
    const unsigned queueCount = head->GetNumberOfQueuesNeeded() < (unsigned)HEAD_QUEUES ? head->GetNumberOfQueuesNeeded() : (unsigned)HEAD_QUEUES;
    // Read once, so every nozzle of this swath shingles with the same counter; it advances only at
    // the end of a completed build.
    const unsigned short counter = m_ab2SwathCounter[slot];

    unsigned char* buffer = m_apbSwathBuffer[m_bCurrentRecord];
    m_fEmptySwath = 1;
    const unsigned long widthBytes = ji.b4SwathWidthBytes;
    m_b2LowestLeft = (uint16_t)widthBytes;
    m_b2HighestRight = 0;
    // The buffer is cleared before the checks below. An aborted build therefore still leaves a
    // zeroed buffer, m_fEmptySwath set, and no swath counter advance.
    if (buffer) std::memset(buffer, 0, m_b4SwathBufferSize);
    if (!buffer || !rotator || !m_pbRowScratch || fgBytes == 0) return;

    const long rowBytes = (long)m_b4RowBytes;
    // Each scratch row gets twice the raster row's bytes; the comment before the column
    // computation gives the reason.
    const long rowStride = 2 * rowBytes;
    for (unsigned i = 0; i < colours; ++i) {
        const unsigned short lastNozzle = head->GetMaxNozzleForTheMode((unsigned char)i);
        long left = (long)widthBytes, right = 0;
        const unsigned long colourBase = m_pPrintMode->CalculateSwathStart(head, (unsigned char)i);
        // For example, 12 fire-group bytes with 3 colours per fire group give 4 rows, reading map
        // entries 0..31.
        const unsigned rows = fgBytes / colourPerFG;
        for (unsigned j = 0; j < rows; ++j) {
            ColorLayer* row[8] = {};
            long rowLeft[8] = {}, rowRight[8] = {};
            int anyRow = 0;
            for (unsigned k = 0; k < 8; ++k) {
                if (!map) break;
                // Map entries are one-based, hence the subtraction.
                const unsigned short nozzle = (unsigned short)(map[8 * j + k] - 1);
                const long line = m_sb4PrintedLine +
                                  ((long)head->MapNozzleNumToRLN(nozzle) - lastNozzle - delays[i]) * step +
                                  m_pPrintMode->AdjustRLN((unsigned char)i, slot) - verticalAdjust;
                // A skipped nozzle leaves row[k] null, and its scratch row is zeroed below.
                if (head->IsNozzleNotInRange(nozzle) || line < 0) continue;  // the blank row
                short shift = (short)head->GetNozzleHorzShiftAmt((unsigned char)i, nozzle, ji.b2HorizontalResolution);
                // May change shift as well as choose the plane whose mask and data are read.
                const unsigned char plane = m_pPrintMode->CalculateHorizontalShift(segment, (unsigned char)i, nozzle,
                                                                                  &shift, slot);
                ColorLayer* clone[2] = {nullptr, nullptr};
                for (unsigned d = 0; d < drops; ++d) {
                    const unsigned q = m_pPrintMode->GetColorLayerQueueNumber(head, nozzle, (unsigned char)i,
                                                                             (unsigned short)(d + 1));
                    // Queue numbers come from the print mode, so missing or out-of-range queues
                    // are skipped.
                    if (q >= queueCount || !queues[q]) continue;
                    ColorLayer* stored = queues[q]->GetColorLayer((unsigned long)line);
                    // The stored layer's mask is set before cloning and advanced after, even when
                    // the clone is blank, so each read moves the layer's shingle mask on once.
                    stored->InitializeShingleMask(counter, nozzle, (unsigned long)line, plane);
                    // Clones live in member storage, so the pointers kept in row[] stay valid
                    // until this row group is rotated.
                    ColorLayer* c = &m_aRowClones[k][d];
                    queues[q]->GetColorLayerClone((unsigned long)line, plane, 1, c);
                    if (c->HasSpan()) {
                        // Queue numbers past 11 share the last of the twelve dot counters.
                        unsigned long& count = dotCounts[q < 12 ? q : 11];
                        const unsigned long before = count;
                        c->Shingle(counter, nozzle, &count, plane);
                        // Only the dots this shingle added are credited to the stored layer as
                        // sent.
                        stored->AddSentDots(plane, count - before);
                        c->Shift(shift);
                        clone[d] = c;
                    }
                    stored->IncrementShingleMask(plane);
                    if (head->CombineRasters2To2()) {
                        // The partner is the other line of the even/odd pair, e.g. 6 with 7. It is
                        // masked, cloned and advanced so its pass bookkeeping keeps step with this
                        // line; its clone is not printed here.
                        const unsigned long partner = (line & 1) ? (unsigned long)line - 1 : (unsigned long)line + 1;
                        ColorLayer* other = queues[q]->GetColorLayer(partner);
                        other->InitializeShingleMask(counter, nozzle, partner, plane);
                        queues[q]->GetColorLayerClone(partner, plane, 1, &m_PartnerClone);
                        other->IncrementShingleMask(plane);
                    }
                }
                ColorLayer* chosen = clone[0];
                // With both drops present the second is ORed into the first; otherwise whichever
                // exists is used.
                if (clone[0] && clone[1])
                    clone[0]->OrWith(clone[1]);
                else if (!chosen)
                    chosen = clone[1];
                if (!chosen || !chosen->HasSpan()) continue;
                row[k] = chosen;
                // Span positions relative to the layer's data base, moved by half the guard bytes
                // into row coordinates.
                rowLeft[k] = chosen->GetSpanStart() - chosen->GetDataBase() + halfGuard;
                rowRight[k] = chosen->GetSpanEnd() - chosen->GetDataBase() + halfGuard;
                anyRow = 1;
            }
            if (!anyRow) continue;

            // The rows' common range, inside the rotation rows.
            long lo = rowBytes, hi = 0;
            for (unsigned k = 0; k < 8; ++k) {
                if (!row[k]) continue;
                if (rowLeft[k] < lo) lo = rowLeft[k];
                if (rowRight[k] > hi) hi = rowRight[k];
            }
            // The union of the eight rows' spans, clamped to the scratch row's data bytes; an
            // empty union skips the rotation.
            if (lo < 0) lo = 0;
            if (hi > rowBytes) hi = rowBytes;
            if (lo >= hi) continue;
            // Columns and destination, kept inside the swath buffer: a step
            // writes up to eight outputs fire-group bytes apart and reads one
            // byte of each row. A rotator takes eight or four dots a byte, so
            // the columns of a row need up to twice its bytes: each rotation
            // row has room for that (the row stride), zeroed beyond the data.
            unsigned long columns = (unsigned long)((hi - lo) * 8) / multiplier;
            // Row j picks the byte inside each fire group, and each column's output lies fgBytes
            // further on.
            const unsigned long destOffset = colourBase + j + ((unsigned long)lo * 8 / multiplier) * fgBytes;
            if (destOffset >= m_b4SwathBufferSize) continue;
            // The number of outputs at fgBytes spacing that fit from destOffset: buffer 1000,
            // offset 990 and 4 bytes give 9/4+1 = 3.
            const unsigned long room = (m_b4SwathBufferSize - destOffset - 1) / fgBytes + 1;
            // For example, room 3 truncates to 0 columns, and that row group is skipped.
            if (((columns + 7) & ~7ul) > room) columns = (room / 8) * 8;  // whole steps of eight outputs
            // Keeps the rotator's reads, at four dots per byte, inside the row stride from lo.
            if (columns > (unsigned long)(rowStride - lo) * 4) columns = (unsigned long)(rowStride - lo) * 4;
            if (columns == 0) continue;
            // Bytes the rotator may read, e.g. 40 columns need 10 bytes from lo. It is at least hi
            // and at most the stride, so the zeroing below covers every read.
            long readEnd = lo + (long)((columns + 3) / 4);
            if (readEnd < hi) readEnd = hi;
            if (readEnd > rowStride) readEnd = rowStride;
            unsigned char* rowPtr[8];
            for (unsigned k = 0; k < 8; ++k) {
                unsigned char* r = m_pbRowScratch + (unsigned long)k * (unsigned long)rowStride;
                rowPtr[k] = r;
                // Zeroing first makes rows without data, and bytes past a span, read as blank.
                std::memset(r + lo, 0, (size_t)(readEnd - lo));
                if (!row[k]) continue;
                long from = rowLeft[k], to = rowRight[k];
                const unsigned char* src = row[k]->GetSpanStart();
                // Each source span is clipped to [lo, hi), advancing the source pointer by the cut
                // from its front.
                if (from < lo) {
                    src += lo - from;
                    from = lo;
                }
                if (to > hi) to = hi;
                if (to > from) std::memcpy(r + from, src, (size_t)(to - from));
            }
            // A nonzero return from Rotate marks the swath as holding data.
            if (rotator->Rotate(rowPtr, 0, buffer + destOffset, (unsigned long)lo, (unsigned short)fgBytes, columns))
                m_fEmptySwath = 0;
            if (lo < left) left = lo;
            if (hi > right) right = hi;
        }
        // A colour without data records 0..0 and does not lower the lowest left.
        if (right == 0) left = 0;  // a colour without data
        m_ab2Left[i] = (uint16_t)left;
        m_ab2Right[i] = (uint16_t)right;
        if (right) {
            if (left < m_b2LowestLeft) m_b2LowestLeft = (uint16_t)left;
            if (right > m_b2HighestRight) m_b2HighestRight = (uint16_t)right;
        }
    }
    // Colours the head does not have are recorded as empty.
    for (unsigned i = colours; i < 3; ++i) m_ab2Left[i] = m_ab2Right[i] = 0;
    // With no data anywhere, the lowest left falls back from the swath width to 0.
    if (m_b2HighestRight == 0) m_b2LowestLeft = 0;
    ++m_ab2SwathCounter[slot];
}

// Adds the per-queue dot counts into this slot's six page counters; slot 2 uses entries 6..11.
// CT_NONE only clears all twelve counts. A two-drop CT_CMY head first sums each queue pair and
// then takes the generic add at the end. CT_Kcm pairs counts when either head has two drops, then
// reorders: page entry 0 takes count 2, entry 1 count 0 and entry 2 count 1.
void PrintController::ArrangeDotCounts(tagDOZCartridgeLocationType slot, tagDOZCartridgeType type,
                                       unsigned long* counts) {
    unsigned long* page = m_ab4PageDropCounts + (slot == CL_SLOT2 ? 6 : 0);
    // A missing head counts as one drop.
    const unsigned firstDrops = m_apHeads[0] ? m_apHeads[0]->GetDrops() : 1;
    const unsigned secondDrops = m_apHeads[1] ? m_apHeads[1]->GetDrops() : 1;
    if (type == CT_NONE) {
        for (int i = 0; i < 12; ++i) counts[i] = 0;
        return;
    }
    if (type == CT_K) {
        for (int i = 0; i < 6; ++i) page[i] += counts[i];
        return;
    }
    if (type == CT_CMY && firstDrops == 2) {
        // In place works because entry i is written only after pair 2i, 2i+1 is read, and later
        // reads all lie past i.
        for (int i = 0; i < 6; ++i) counts[i] = counts[2 * i] + counts[2 * i + 1];
    }
    if (type == CT_Kcm) {
        if (firstDrops == 2 || (firstDrops == 1 && secondDrops == 2)) {
            counts[0] = counts[0] + counts[1];
            counts[1] = counts[2] + counts[3];
            counts[2] = counts[4] + counts[5];
            counts[3] = counts[4] = counts[5] = 0;
        }
        static const int order[6] = {2, 0, 1, 3, 4, 5};
        for (int i = 0; i < 6; ++i) page[i] += counts[order[i]];
        return;
    }
    for (int i = 0; i < 6; ++i) page[i] += counts[i];
}

void PrintController::BuildSwathHeader(Printhead* head, unsigned char segment, unsigned long* dotCounts) {
    const tagDOZCartridgeLocationType slot = head->GetSlotType() == CL_SLOT2 ? CL_SLOT2 : CL_SLOT1;
    const PrintModeInfo::JobInfo& ji = m_aJobInfo[slot];
    tagPrinterCmdSwathInfo& rec = m_aSwathInfo[m_bCurrentRecord];
    tagPrinterCmdSwathInfo& prev = m_aSwathInfo[m_bPreviousRecord];
    unsigned char* buffer = m_apbSwathBuffer[m_bCurrentRecord];
    const unsigned fgBytes = head->GetFiregroupByteSize();

    // 1.
    ++m_bSwathCount;
    rec.fEmptySwath = 0;
    rec.b4SwathByteSize = (uint32_t)m_b4SwathByteSize;
    rec.b2PrintSpeed = head->GetPrintSpeed();
    rec.bPasses = head->GetNumPasses();

    // 2. Offset modes flip the horizontal offset every few swaths.
    if (slot == CL_SLOT1) {
        const int32_t d = m_Descriptor.eCMYKBinaryDescriptor;
        unsigned mode = 0, amount = 1;
        if (d >= 76 && d <= 78) mode = 1;
        else if (d == 79 || d == 83 || d == 84 || d == 109) mode = 2;
        else if (m_fUseOffsetModes && (d == 33 || d == 34 || d == 106)) mode = 1, amount = 4;
        else if (m_fUseOffsetModes && (d == 52 || d == 54 || d == 108)) mode = 2, amount = 2;
        // The counter rises on every call, so a mode of 2 toggles on every second swath between 0
        // and amount.
        if (mode && m_ab2OffsetCounter[slot] >= mode) {
            m_abOffsetToggle[slot] = (uint8_t)(m_abOffsetToggle[slot] ? 0 : amount);
            m_ab2OffsetCounter[slot] = 0;
        }
    }
    // Runs before the widening, and resets the cyan extent and the lowest left.
    if (m_fPrintCyanMarker && head->GetHeadType() == CT_CMY) MarkCyanAtSwathBottom((unsigned char)fgBytes);
    ++m_ab2OffsetCounter[slot];

    // Columns (bytes of a nozzle row) of one colour's region in the swath
    // buffer: the layout of CalculateSwathStart, and the stride at which the
    // command writer finds the next colour's (or black column's) group.
    const unsigned long regionColumns = (unsigned long)ji.b2SwathNozzleByteSize + 2ul * ji.b2GuardBytes;

    // 3. Narrow colour spans are widened to 39 columns, never past their own
    // region (on a page narrower than that the widening would take in the
    // next colour's dots).
    if (slot == CL_SLOT1 || head->GetHeadType() == CT_Kcm) {
        for (int i = 0; i < 3; ++i) {
            const int width = m_ab2Right[i] - m_ab2Left[i];
            // Left 5, right 10 becomes right 44. Left 100, right 110 becomes left 71, lowering the
            // lowest left if needed.
            if (width >= 1 && width <= 38) {
                if (m_ab2Left[i] < 40) {
                    unsigned long right = (unsigned long)m_ab2Left[i] + 39;
                    if (regionColumns && right > regionColumns && m_ab2Right[i] <= regionColumns)
                        right = regionColumns;
                    m_ab2Right[i] = (uint16_t)right;
                } else {
                    m_ab2Left[i] = (uint16_t)(m_ab2Right[i] - 39);
                    if (m_ab2Left[i] < m_b2LowestLeft) m_b2LowestLeft = m_ab2Left[i];
                }
            }
        }
        // Counts and start positions are in fire groups, eight per byte; the starts are relative
        // to the lowest left.
        auto count = [&](int i) { return (uint16_t)((m_ab2Right[i] - m_ab2Left[i]) * 8); };
        auto startPos = [&](int i) {
            return m_ab2Right[i] ? (uint16_t)((m_ab2Left[i] - m_b2LowestLeft) * 8) : (uint16_t)0;
        };
        rec.b2CyanFiregroupCount = count(0);
        rec.b2MagentaFiregroupCount = count(1);
        rec.b2YellowFiregroupCount = count(2);
        rec.b2CyanStartPos = startPos(0);
        rec.b2MagentaStartPos = startPos(1);
        rec.b2YellowStartPos = startPos(2);
    }

    // 4.
    rec.bSkewPattern = m_abSkewPattern[slot];
    const long offset = m_pPrintMode->CalculateSwathOffset(slot, segment) + m_abOffsetToggle[slot];
    unsigned long startOffset = (unsigned long)head->GetFiregroupsPerByte() * m_b2LowestLeft * fgBytes;
    // The clamp keeps pbSwathStart no further than pbSwathBufferEnd.
    if (startOffset > m_b4SwathBufferSize) startOffset = m_b4SwathBufferSize;
    rec.pbSwathBuffer = buffer;
    rec.pbSwathStart = buffer ? buffer + startOffset : nullptr;
    rec.pbSwathBufferEnd = buffer ? buffer + m_b4SwathBufferSize : nullptr;
    // The fire groups from the swath start to the end of its region: a black
    // head's two columns are sent as two groups of this count, one region
    // apart, so a count over the whole buffer would send the second column
    // twice.
    const unsigned long rowColumns = regionColumns ? regionColumns : m_b4SwathByteSize;
    rec.b2FiregroupCount =
        (uint16_t)(head->GetFiregroupsPerByte() * (rowColumns > m_b2LowestLeft ? rowColumns - m_b2LowestLeft : 0));
    rec.b2SwathNozzleByteSize = ji.b2SwathNozzleByteSize;
    rec.bOverflow = (uint8_t)ji.b2GuardBytes;
    // For example, resolution 600 gives 8 and lowest left 10 gives a left position of offset +
    // 640. A zero resolution gives 0 instead of dividing.
    const unsigned long perByte = ji.b2HorizontalResolution ? 4800ul / ji.b2HorizontalResolution : 0;
    rec.b2LeftPrintPos = (uint16_t)(offset + (long)(m_b2LowestLeft * 8ul * perByte));
    rec.b2RightPrintPos = (uint16_t)(offset + (long)(((perByte * rowColumns) & 0x1FFF) * 8));
    // Both terms are reset once the held swath is sent, so each header carries only the move since
    // the last one.
    rec.b4VertMoveBeforePrint = (uint32_t)(m_sb4Underfeed + (long)m_b4AccumulatedMove);
    rec.fJumpZone = m_fJumpZone;
    rec.ePrintHead = head->GetHeadType();
    rec.eSlot = slot;
    rec.b2Resolution = ji.b2HorizontalResolution;
    rec.ePrintDirection = m_pPrintMode->GetPrintDirection(slot, m_fDualHead);
    for (int i = 0; i < 6; ++i) rec.ab4DotCount[i] = (uint32_t)dotCounts[i];
    rec.bBytesPerFireGroup = (uint8_t)fgBytes;
    rec.b4SwathLength = 255;
    rec.eCompression = m_eCompression;

    // 5. The held swath learns about this one and leaves.
    prev.b2NextLeftPrintPos = rec.b2LeftPrintPos;
    prev.b2NextRightPrintPos = rec.b2RightPrintPos;
    prev.b4NextVertMoveBeforePrint = rec.b4VertMoveBeforePrint;
    prev.eNextPrintDirection = rec.ePrintDirection;
    prev.eNextPrintHead = rec.ePrintHead;
    prev.eNextSlot = rec.eSlot;
    prev.b2NextFiregroupCount = rec.b2FiregroupCount;
    prev.b2NextCyanFiregroupCount = rec.b2CyanFiregroupCount;
    prev.b2NextMagentaFiregroupCount = rec.b2MagentaFiregroupCount;
    prev.b2NextYellowFiregroupCount = rec.b2YellowFiregroupCount;
    prev.b2NextCyanStartPos = rec.b2CyanStartPos;
    prev.b2NextMagentaStartPos = rec.b2MagentaStartPos;
    prev.b2NextYellowStartPos = rec.b2YellowStartPos;
    prev.b2NextPrintSpeed = rec.b2PrintSpeed;
    // The first swath has nothing held before it, so nothing is sent and the count keeps it.
    if (m_fFirstSwath) {
        m_fFirstSwath = 0;
    } else {
        if (m_pSendSwath) m_pSendSwath->SendSwathData(&prev);
        if (m_bSwathCount) --m_bSwathCount;
    }
    m_b4AccumulatedMove = 0;
    m_sb4Underfeed = 0;
    // The record just filled becomes the held one, and the next build writes into the other
    // buffer.
    const uint8_t swap = m_bCurrentRecord;
    m_bCurrentRecord = m_bPreviousRecord;
    m_bPreviousRecord = swap;
}

// Sets bit 0 in bytes f apart in two runs of r/4 fire groups. With r 600 the runs cover groups
// 33..182 and 4783..4932. Each byte is bounds-checked, and the job info of slot index 0 is used
// whatever the head. It then widens the cyan and overall extents to 0..r+4.
void PrintController::MarkCyanAtSwathBottom(unsigned char f) {
    const unsigned long r = m_aJobInfo[0].b2HorizontalResolution;
    const unsigned long w = m_aJobInfo[0].b4SwathWidthBytes;
    unsigned char* buffer = m_apbSwathBuffer[m_bCurrentRecord];
    // Marks nothing when the resolution is zero, the width is not a whole multiple of it, or there
    // is no buffer.
    if (r == 0 || w % r != 0 || !buffer) return;
    for (unsigned long i = 0; i < r / 4; ++i) {
        const unsigned long a = (unsigned long)f * (i + 33);
        const unsigned long b = (unsigned long)f * (8 * r + i - r / 4 + 33);
        if (a < m_b4SwathBufferSize) buffer[a] |= 1;
        if (b < m_b4SwathBufferSize) buffer[b] |= 1;
    }
    m_ab2Left[0] = 0;
    m_b2LowestLeft = 0;
    m_ab2Right[0] = (uint16_t)(r + 4);
    m_b2HighestRight = (uint16_t)(r + 4);
}

// Sends the held swath at the page end. Its "next" fields point at itself, since no swath follows.
void PrintController::PrintLastSwath() {
    if (m_bSwathCount == 0 || m_fFirstSwath) {
        // Nothing built on this page, or nothing held.
        if (m_fFirstSwath) m_bSwathCount = 0;
        return;
    }
    tagPrinterCmdSwathInfo& held = m_aSwathInfo[m_bPreviousRecord];
    held.b2NextLeftPrintPos = held.b2LeftPrintPos;
    held.b2NextRightPrintPos = held.b2RightPrintPos;
    held.b4NextVertMoveBeforePrint = held.b4VertMoveBeforePrint;
    held.eNextPrintDirection = held.ePrintDirection;
    held.eNextPrintHead = held.ePrintHead;
    held.eNextSlot = held.eSlot;
    held.b2NextFiregroupCount = held.b2FiregroupCount;
    held.b2NextCyanFiregroupCount = held.b2CyanFiregroupCount;
    held.b2NextMagentaFiregroupCount = held.b2MagentaFiregroupCount;
    held.b2NextYellowFiregroupCount = held.b2YellowFiregroupCount;
    held.b2NextCyanStartPos = held.b2CyanStartPos;
    held.b2NextMagentaStartPos = held.b2MagentaStartPos;
    held.b2NextYellowStartPos = held.b2YellowStartPos;
    held.b2NextPrintSpeed = held.b2PrintSpeed;
    if (m_pSendSwath) m_pSendSwath->SendSwathData(&held);
    --m_bSwathCount;
}
