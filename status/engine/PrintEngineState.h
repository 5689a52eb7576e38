// The status engine's states: the per-state behaviour of its 19 operations.
// Each state is a process-wide singleton without data.
#ifndef VEXA_PRINTENGINESTATE_H
#define VEXA_PRINTENGINESTATE_H

#include "Communications.h"
#include "IPrintEngine.h"

class PrintEngine;

// Each operation takes the engine it acts for and returns a PE_ErrCode. A state overrides only the
// operations it permits, so any call it leaves alone falls through to the base and gives 1; for
// example, SendPrintData in the idle state returns 1 without reaching the printer.
class PrintEngineState {
public:
    typedef IPrintEngine::PE_ErrCode PE_ErrCode;
    typedef IPrintEngine::PE_States PE_States;

    // Base behaviour: entering and leaving give 0, every other operation 1
    // (not allowed in this state).
    virtual PE_ErrCode PES_EnterState(PrintEngine* engine, PE_States other);
    virtual PE_ErrCode PES_ExitState(PrintEngine* engine, PE_States other);
    // The base gives 1 here. The cancel state returns 0 without looking at the queue, and the
    // error state drains the protocol's error queue.
    virtual PE_ErrCode PES_HandleCommError(PrintEngine* engine, COMM_ErrCode code);
    virtual PE_ErrCode PES_PowerOn(PrintEngine* engine);
    virtual PE_ErrCode PES_TestConnection(PrintEngine* engine);
    virtual PE_ErrCode PES_GetPrinterInfo(PrintEngine* engine);
    virtual PE_ErrCode PES_RegisterForAlerts(PrintEngine* engine);
    virtual PE_ErrCode PES_UnregisterForAlerts(PrintEngine* engine);
    virtual PE_ErrCode PES_QueryJobsCompleted(PrintEngine* engine);
    virtual PE_ErrCode PES_GetPrinterStatus(PrintEngine* engine);
    virtual PE_ErrCode PES_LockPrinter(PrintEngine* engine);
    virtual PE_ErrCode PES_UnlockPrinter(PrintEngine* engine);
    virtual PE_ErrCode PES_SetupJobParameters(PrintEngine* engine);
    virtual PE_ErrCode PES_StartJob(PrintEngine* engine);
    virtual PE_ErrCode PES_EndJob(PrintEngine* engine);
    virtual PE_ErrCode PES_SendPrintData(PrintEngine* engine, unsigned char* data, int length);
    virtual PE_ErrCode PES_QueryPaperStatus(PrintEngine* engine);
    virtual PE_ErrCode PES_GetCoCoData(PrintEngine* engine);
    virtual PE_ErrCode PES_ClearPaperStatus(PrintEngine* engine);

protected:
    // States are built only through each subclass's GetInstance and are never deleted. The
    // protected, non-virtual destructor keeps a delete through a base pointer from compiling.
    PrintEngineState() = default;
    ~PrintEngineState() = default;
    // A protocol result as a status engine result: 0 stays 0, anything else
    // (-1 condition queued, -2 no reply, -3 not supported) is 2.
    static PE_ErrCode MapRetVal(int result) {
        // Positive results are mapped to 2 as well. For that reason the printing state checks for
        // a negative write result itself, before mapping, to record a failed print-data write.
        return result == 0 ? IPrintEngine::PE_OK : IPrintEngine::PE_COMM_ERROR;
    }
};

// The only state that powers on, tests the connection, locks the printer, sets up the job or
// starts it. Each operation calls the protocol call of the same meaning and gives 1 when the
// engine has no protocol object.
class IdlePrintEngineState final : public PrintEngineState {
public:
    static IdlePrintEngineState* GetInstance();
    // Null until the first GetInstance, which creates the instance exactly once under
    // std::call_once.
    static IdlePrintEngineState* m_Instance;
    using PrintEngineState::MapRetVal;

    PE_ErrCode PES_PowerOn(PrintEngine* engine) override;
    PE_ErrCode PES_TestConnection(PrintEngine* engine) override;
    PE_ErrCode PES_GetPrinterInfo(PrintEngine* engine) override;
    PE_ErrCode PES_RegisterForAlerts(PrintEngine* engine) override;
    PE_ErrCode PES_GetPrinterStatus(PrintEngine* engine) override;
    PE_ErrCode PES_LockPrinter(PrintEngine* engine) override;
    PE_ErrCode PES_UnlockPrinter(PrintEngine* engine) override;
    PE_ErrCode PES_SetupJobParameters(PrintEngine* engine) override;
    PE_ErrCode PES_StartJob(PrintEngine* engine) override;
    PE_ErrCode PES_EndJob(PrintEngine* engine) override;
    PE_ErrCode PES_QueryPaperStatus(PrintEngine* engine) override;
    PE_ErrCode PES_GetCoCoData(PrintEngine* engine) override;

private:
    IdlePrintEngineState() = default;
};

// Sends print data and ends, queries, unlocks and unregisters the job. Anything else, such as
// StartJob, gives 1 here.
class PrintingPrintEngineState final : public PrintEngineState {
public:
    static PrintingPrintEngineState* GetInstance();
    static PrintingPrintEngineState* m_Instance;
    using PrintEngineState::MapRetVal;

    PE_ErrCode PES_UnregisterForAlerts(PrintEngine* engine) override;
    PE_ErrCode PES_QueryJobsCompleted(PrintEngine* engine) override;
    PE_ErrCode PES_UnlockPrinter(PrintEngine* engine) override;
    PE_ErrCode PES_EndJob(PrintEngine* engine) override;
    PE_ErrCode PES_SendPrintData(PrintEngine* engine, unsigned char* data, int length) override;

private:
    PrintingPrintEngineState() = default;
};

// Operations that would start new work with the printer report 3. The four that wind a job down
// (unregister, job query, unlock, end job) still reach the printer.
class CancelPrintEngineState final : public PrintEngineState {
public:
    static CancelPrintEngineState* GetInstance();
    static CancelPrintEngineState* m_Instance;
    using PrintEngineState::MapRetVal;

    PE_ErrCode PES_HandleCommError(PrintEngine* engine, COMM_ErrCode code) override;
    PE_ErrCode PES_PowerOn(PrintEngine* engine) override;
    PE_ErrCode PES_TestConnection(PrintEngine* engine) override;
    PE_ErrCode PES_GetPrinterInfo(PrintEngine* engine) override;
    PE_ErrCode PES_RegisterForAlerts(PrintEngine* engine) override;
    PE_ErrCode PES_UnregisterForAlerts(PrintEngine* engine) override;
    PE_ErrCode PES_QueryJobsCompleted(PrintEngine* engine) override;
    PE_ErrCode PES_GetPrinterStatus(PrintEngine* engine) override;
    PE_ErrCode PES_UnlockPrinter(PrintEngine* engine) override;
    PE_ErrCode PES_EndJob(PrintEngine* engine) override;
    PE_ErrCode PES_SendPrintData(PrintEngine* engine, unsigned char* data, int length) override;
    PE_ErrCode PES_QueryPaperStatus(PrintEngine* engine) override;

private:
    CancelPrintEngineState() = default;
};

// Printer info and status are asked of the printer normally. The job and paper queries wait 250
// ms, ask, and give 2 whatever the reply, so each pass goes back through the error handling. Print
// data is refused with 2 and never sent.
class ErrorPrintEngineState final : public PrintEngineState {
public:
    static ErrorPrintEngineState* GetInstance();
    static ErrorPrintEngineState* m_Instance;
    using PrintEngineState::MapRetVal;

    // Drains the protocol's error queue through the error handler chain.
    PE_ErrCode PES_HandleCommError(PrintEngine* engine, COMM_ErrCode code) override;
    PE_ErrCode PES_GetPrinterInfo(PrintEngine* engine) override;
    PE_ErrCode PES_QueryJobsCompleted(PrintEngine* engine) override;
    PE_ErrCode PES_GetPrinterStatus(PrintEngine* engine) override;
    PE_ErrCode PES_SendPrintData(PrintEngine* engine, unsigned char* data, int length) override;
    PE_ErrCode PES_QueryPaperStatus(PrintEngine* engine) override;
    // Asks the printer to clear paper-out, then gives 2 like the other re-queries.
    PE_ErrCode PES_ClearPaperStatus(PrintEngine* engine) override;

private:
    ErrorPrintEngineState() = default;
};

#endif
