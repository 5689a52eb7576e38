// EProcessedData.h - the exit element at the end of every pipeline.
//
// It hands the printer command bytes that reach it to the caller's command
// callback, totals the drop counts reported at each page end, keeps the last
// error an element reported (so that the engine can turn a failed push into a
// status code), and feeds an optional data recorder with page and job events.
// It has one sink pad (0), no source pad, and forwards nothing.
#ifndef VEXA_EPROCESSEDDATA_H
#define VEXA_EPROCESSEDDATA_H

#include <stdint.h>

#include "DOZInterface.h"
#include "DOZTypes.h"
#include "XAVO.h"

class EProcessedData : public XAVO::EObject {
public:
    enum { TEXT_BUFFER_SIZE = 550 };

    EProcessedData();
    ~EProcessedData() override;

    // Adds sink pad 0 (once), clears the callback, turns recording off and
    // resets the drop-count totals and the error record; 1.
    int Initialize() override;
    // Sink pad 0 only (others, and a null message, are accepted and ignored).
    // By type code: 1 document start, 2 page start (recorder events), 4
    // document end (recorder event), 9 the command is delivered (the result is
    // the delivery's), 10 drop counts are added, 11 the error is kept. Every
    // other message is accepted and ignored. 1 unless a command delivery fails.
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    void SetSendCommandDetails(DOZSendCommandFunc sendCommand, void* userContext);
    // 0 when no callback is set or the command has no bytes; otherwise calls
    // the callback with (user context, bytes, length), also for length 0; 1.
    int SendPrintCommand(XAVO::QObject* message);

    int CalculateDropCounts(XAVO::QObject* message);
    // Copies the totals to `out` and resets them. 0 for a null `out`.
    int GetDropCounts(tagDropCounts* out);
    // Sets each slot of `record` (the totals when null) to cartridge type
    // CT_NONE, descriptor 0 and zero counts.
    void InitDropCounts(tagDropCounts* record = nullptr);

    int ProcessError(XAVO::QObject* message);
    // When an error is held: stores its code in *status and its element name
    // and text in the buffers (each cut to min(length, 550) - 1 characters and
    // terminated; a length of 0 stores nothing), then resets the record. When
    // none is held nothing is written. Always 1.
    int GetErrorDetails(tagDOZStatus* status, char* name, uint32_t nameLength, char* text,
                        uint32_t textLength);
    // Error code 1, both texts empty, no error held.
    void InitErrorDetails();

    // The data recorder's log interface (null: none).
    void SetLogInterface(XAVO::ILog* log);

    // Inspection.
    uint32_t IsRecording() const { return m_fRecording; }
    uint16_t GetPageCounter() const { return m_b2PageCounter; }

private:
    void RecordPageStart(XAVO::QObject* message);
    void RecordJobEnd();
    // Makes one recorder call's result count: nonzero turns recording off.
    bool Recorded(int result);

    tagDropCounts m_DropCounts;
    DOZSendCommandFunc m_pfnSendCommand;
    void* m_pvUserContext;
    tagDOZStatus m_eErrorCode;
    char m_acErrorObjectName[TEXT_BUFFER_SIZE];
    char m_acErrorString[TEXT_BUFFER_SIZE];
    uint32_t m_fErrorHeld;
    XAVO::ILog* m_pLog;
    uint16_t m_b2PageCounter;
    uint32_t m_fRecording;
    char m_acSerialNumber[TEXT_BUFFER_SIZE];
};

#endif  // VEXA_EPROCESSEDDATA_H
