// The status engine's states.
#include "PrintEngineState.h"

#include <cstdio>
#include <mutex>

#include "ErrorHandler.h"
#include "NPA407Comm.h"
#include "PrintEngine.h"
#include "UserIO.h"

namespace {

const unsigned kRequeryPause = 250000;   // microseconds before a re-query
const int kCancelMarkerSize = 65;        // the transport's cancel marker: 65 zero bytes

bool IsAllZero(const unsigned char* data, int length) {
    if (data == nullptr)
        return false;
    for (int i = 0; i < length; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

// Re-queries of a job the printer has not reported completed before the user
// is told why the job does not end (about five seconds of them).
const unsigned kJobNotCompletedNotice = 20;

// The protocol object, or null (then nothing can be asked of the printer).
Communications* Comm(PrintEngine* engine) {
    return engine ? engine->GetComm() : nullptr;
}

// The printer errors that the error handling drops unreported once a thread
// of the protocol or the transport failed: each code once, in the order
// dropped, written as one DEBUG: line, so that a log still shows what the
// printer said. Needs no memory (it may have run out).
class DroppedCodes {
public:
    void Add(int code) {
        if (code == COMM_NO_ERROR)
            return;
        for (int i = 0; i < m_count; ++i)
            if (m_codes[i] == code)
                return;
        if (m_count < kMax)
            m_codes[m_count++] = code;
    }
    // Takes every code still queued.
    void AddQueued(Communications* comm) {
        while (comm->COMM_GetErrorQueueSize() > 0)
            Add(comm->COMM_PopErrorQueue());
    }
    void Report() const {
        if (m_count == 0)
            return;
        char line[kMax * 12 + 80];
        int length = std::snprintf(line, sizeof line,
                                   "DEBUG: Printer errors not reported after a thread failed:");
        for (int i = 0; i < m_count && length > 0 && static_cast<size_t>(length) < sizeof line; ++i)
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " %d",
                                    m_codes[i]);
        std::fprintf(stderr, "%s\n", line);
    }

private:
    static const int kMax = 64;
    int m_codes[kMax];
    int m_count = 0;
};

}  // namespace

// Each operation of a state that asks the printer: M(x) of the protocol's x.
#define VEXA_COMM_OP(State, Operation, Call)                          \
    PrintEngineState::PE_ErrCode State::Operation(PrintEngine* engine) { \
        Communications* comm = Comm(engine);                            \
        if (comm == nullptr)                                            \
            return IPrintEngine::PE_NOT_ALLOWED;                        \
        return MapRetVal(comm->Call());                                 \
    }

// ---- base: 0 for entering and leaving, 1 for everything else -------------

using PE_ErrCode = PrintEngineState::PE_ErrCode;
using PE_States = PrintEngineState::PE_States;

PE_ErrCode PrintEngineState::PES_EnterState(PrintEngine*, PE_States) { return IPrintEngine::PE_OK; }
PE_ErrCode PrintEngineState::PES_ExitState(PrintEngine*, PE_States) { return IPrintEngine::PE_OK; }
PE_ErrCode PrintEngineState::PES_HandleCommError(PrintEngine*, COMM_ErrCode) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_PowerOn(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_TestConnection(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_GetPrinterInfo(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_RegisterForAlerts(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_UnregisterForAlerts(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_QueryJobsCompleted(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_GetPrinterStatus(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_LockPrinter(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_UnlockPrinter(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_SetupJobParameters(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_StartJob(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_EndJob(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_SendPrintData(PrintEngine*, unsigned char*, int) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_QueryPaperStatus(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_GetCoCoData(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }
PE_ErrCode PrintEngineState::PES_ClearPaperStatus(PrintEngine*) { return IPrintEngine::PE_NOT_ALLOWED; }

// ---- singletons ------------------------------------------------------------

#define VEXA_STATE_SINGLETON(State)                              \
    State* State::m_Instance = nullptr;                          \
    State* State::GetInstance() {                                \
        static std::once_flag once;                              \
        std::call_once(once, [] { m_Instance = new State(); });  \
        return m_Instance;                                       \
    }

VEXA_STATE_SINGLETON(IdlePrintEngineState)
VEXA_STATE_SINGLETON(PrintingPrintEngineState)
VEXA_STATE_SINGLETON(CancelPrintEngineState)
VEXA_STATE_SINGLETON(ErrorPrintEngineState)

// ---- idle -------------------------------------------------------------------

VEXA_COMM_OP(IdlePrintEngineState, PES_PowerOn, COMM_PowerOn)
VEXA_COMM_OP(IdlePrintEngineState, PES_TestConnection, COMM_TestConnection)
VEXA_COMM_OP(IdlePrintEngineState, PES_GetPrinterInfo, COMM_GetPrinterInfo)
VEXA_COMM_OP(IdlePrintEngineState, PES_RegisterForAlerts, COMM_RegisterDSA)
VEXA_COMM_OP(IdlePrintEngineState, PES_GetPrinterStatus, COMM_GetPrinterStatus)
VEXA_COMM_OP(IdlePrintEngineState, PES_LockPrinter, COMM_LockPrinter)
VEXA_COMM_OP(IdlePrintEngineState, PES_UnlockPrinter, COMM_UnlockPrinter)
VEXA_COMM_OP(IdlePrintEngineState, PES_SetupJobParameters, COMM_SetupJobParameters)
VEXA_COMM_OP(IdlePrintEngineState, PES_StartJob, COMM_StartJob)
VEXA_COMM_OP(IdlePrintEngineState, PES_EndJob, COMM_EndJob)
VEXA_COMM_OP(IdlePrintEngineState, PES_QueryPaperStatus, COMM_QueryPaperStatus)
VEXA_COMM_OP(IdlePrintEngineState, PES_GetCoCoData, COMM_GetCoCoData)

// ---- printing ------------------------------------------------------------------

VEXA_COMM_OP(PrintingPrintEngineState, PES_UnregisterForAlerts, COMM_UnregisterDSA)
VEXA_COMM_OP(PrintingPrintEngineState, PES_QueryJobsCompleted, COMM_QueryJobsCompleted)
VEXA_COMM_OP(PrintingPrintEngineState, PES_UnlockPrinter, COMM_UnlockPrinter)
VEXA_COMM_OP(PrintingPrintEngineState, PES_EndJob, COMM_EndJob)

PE_ErrCode PrintingPrintEngineState::PES_SendPrintData(PrintEngine* engine, unsigned char* data,
                                                        int length) {
    Communications* comm = Comm(engine);
    if (comm == nullptr)
        return IPrintEngine::PE_NOT_ALLOWED;
    // The transport takes a print-data write of exactly 65 zero bytes as the
    // cancel marker. Print data can have that shape (a row without dots
    // written apart from its command header), so such a block is handed
    // over as 64 bytes and 1: the same bytes reach the printer, and only the
    // engine's own cancel blocks cancel.
    int result;
    if (length == kCancelMarkerSize && IsAllZero(data, length)) {
        result = comm->COMM_SendPrintData(data, length - 1);
        if (result >= 0)
            result = comm->COMM_SendPrintData(data + length - 1, 1);
    } else {
        result = comm->COMM_SendPrintData(data, length);
    }
    if (result < 0)
        engine->NotePrintDataWriteFailed();
    return MapRetVal(result);
}

// ---- cancel: most operations report the cancel (3) ------------------------------

PE_ErrCode CancelPrintEngineState::PES_HandleCommError(PrintEngine*, COMM_ErrCode) { return IPrintEngine::PE_OK; }
PE_ErrCode CancelPrintEngineState::PES_PowerOn(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_TestConnection(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_GetPrinterInfo(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_RegisterForAlerts(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_GetPrinterStatus(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_SendPrintData(PrintEngine*, unsigned char*, int) { return IPrintEngine::PE_CANCELLED; }
PE_ErrCode CancelPrintEngineState::PES_QueryPaperStatus(PrintEngine*) { return IPrintEngine::PE_CANCELLED; }
VEXA_COMM_OP(CancelPrintEngineState, PES_UnregisterForAlerts, COMM_UnregisterDSA)
VEXA_COMM_OP(CancelPrintEngineState, PES_QueryJobsCompleted, COMM_QueryJobsCompleted)
VEXA_COMM_OP(CancelPrintEngineState, PES_UnlockPrinter, COMM_UnlockPrinter)
VEXA_COMM_OP(CancelPrintEngineState, PES_EndJob, COMM_EndJob)

// ---- error --------------------------------------------------------------------------

VEXA_COMM_OP(ErrorPrintEngineState, PES_GetPrinterInfo, COMM_GetPrinterInfo)
VEXA_COMM_OP(ErrorPrintEngineState, PES_GetPrinterStatus, COMM_GetPrinterStatus)

PE_ErrCode ErrorPrintEngineState::PES_QueryJobsCompleted(PrintEngine* engine) {
    PrintEngine::Pause(kRequeryPause);
    if (Communications* comm = Comm(engine))
        comm->COMM_QueryJobsCompleted();
    return IPrintEngine::PE_COMM_ERROR;
}

PE_ErrCode ErrorPrintEngineState::PES_SendPrintData(PrintEngine*, unsigned char*, int) {
    return IPrintEngine::PE_COMM_ERROR;
}

PE_ErrCode ErrorPrintEngineState::PES_QueryPaperStatus(PrintEngine* engine) {
    PrintEngine::Pause(kRequeryPause);
    if (Communications* comm = Comm(engine))
        comm->COMM_QueryPaperStatus();
    return IPrintEngine::PE_COMM_ERROR;
}

PE_ErrCode ErrorPrintEngineState::PES_ClearPaperStatus(PrintEngine* engine) {
    if (Communications* comm = Comm(engine))
        comm->COMM_ClearPaperOut();
    return IPrintEngine::PE_COMM_ERROR;
}

PE_ErrCode ErrorPrintEngineState::PES_HandleCommError(PrintEngine* engine, COMM_ErrCode) {
    Communications* comm = Comm(engine);
    if (comm == nullptr)
        return IPrintEngine::PE_OK;
    // A new chain for this call: base -> fatal -> recoverable -> warning.
    WarningErrorHandler warning;
    RecoverableErrorHandler recoverable(&warning);
    FatalErrorHandler fatal(&recoverable);
    ErrorHandler head(&fatal);

    PE_ErrCode a = IPrintEngine::PE_OK;
    unsigned notCompleted = 0;
    DroppedCodes dropped;
    while (comm->COMM_GetErrorQueueSize() > 0 && a != IPrintEngine::PE_CANCELLED) {
        COMM_ErrCode b = static_cast<COMM_ErrCode>(comm->COMM_PopErrorQueue());
        if (NPA407Comm::ThreadFailed()) {
            // A thread of the protocol or the transport failed and told the
            // user why: nothing queued meanwhile is reported (a write it
            // made fail reads as a printer that cannot communicate), so that
            // the cause stays the last ERROR line.
            dropped.Add(b);
            a = IPrintEngine::PE_CANCELLED;
        } else if (b == COMM_JOB_NOT_COMPLETED) {
            // Asked again for as long as it takes (a cancel ends it), but
            // not without a word.
            if (++notCompleted == kJobNotCompletedNotice)
                if (UserIO* user = engine->GetUserIO())
                    user->UIO_WarningMessage(UserIO::UIO_WAITING_FOR_JOB_END);
            a = PES_QueryJobsCompleted(engine);
        } else if (b != COMM_NO_ERROR)
            a = head.HandleErrors(engine, b);
        if (engine->IsCancelRequested())
            a = IPrintEngine::PE_CANCELLED;
        if (a == IPrintEngine::PE_CANCELLED) {
            if (NPA407Comm::ThreadFailed())
                dropped.AddQueued(comm);
            comm->COMM_ClearErrorQueue();
            if (b == COMM_DSA_8005 && engine->GetCancelBlocksMarker() == 0)
                engine->SetCancelBlocksMarker(2);
        }
    }
    dropped.Report();
    return a;
}
