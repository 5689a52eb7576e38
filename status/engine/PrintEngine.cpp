// The printer status engine (libstatora).
#include "PrintEngine.h"

#include <cerrno>
#include <new>
#include <unistd.h>

#include "Alerts.h"
#include "CommTransport.h"
#include "ConfigData.h"
#include "NPA407Comm.h"
#include "PrintEngineState.h"
#include "ThreadFailure.h"

namespace {

// No exception leaves one of the engine's entry points (the filter calls
// them across a library boundary): memory that runs out (its own work, the
// protocol's commands and replies, the dictionary's copies) is told to the
// user as such, any other exception as an internal error, once; the
// protocol's failure flag is set, which the engine's cancel query and the
// filter's ThreadFailed see, so that the job ends as failed without blaming
// the printer. The entry point gives `failed`.
template <class R, class Body>
R Guarded(R failed, Body&& body) {
    try {
        return body();
    } catch (...) {
        if (NPA407Comm::SetThreadFailed())
            vexa::ReportThreadFailure("the status engine");
        return failed;
    }
}

template <class Body>
void GuardedVoid(Body&& body) {
    Guarded(0, [&] {
        body();
        return 0;
    });
}

const int kCancelBlockSize = 65;
const int kBlocksCancelledWhilePrinting = 256;
const int kBlocksCancelledOtherwise = 32;

void SleepMicroseconds(unsigned microseconds) {
    usleep(microseconds);
}

PrintEngine::PauseFunction g_pause = SleepMicroseconds;

// The engine whose job the protocol's reply waits ask about: cancelled when
// the cancel query says so or the engine is in its cancel state.
std::atomic<PrintEngine*> g_protocolEngine{nullptr};

bool ProtocolCancelQuery() {
    PrintEngine* engine = g_protocolEngine.load();
    return engine != nullptr &&
           (engine->IsCancelRequested() || engine->GetEngineState() == IPrintEngine::PE_CANCEL);
}

}  // namespace

// Holds the engine's error-checking mutex for a scope. The thread that holds
// it already (error handling changing states) gets EDEADLK: then this scope
// neither owns nor releases it.
class EngineLock {
public:
    explicit EngineLock(PrintEngine* engine) : m_mutex(&engine->m_mutex) {
        m_owned = pthread_mutex_lock(m_mutex) == 0;
    }
    ~EngineLock() {
        if (m_owned)
            pthread_mutex_unlock(m_mutex);
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    pthread_mutex_t* m_mutex;
    bool m_owned;
};

PrintEngine::PrintEngine() {
    // Made here rather than in Initialize, so that no operation can meet an
    // uninitialised mutex.
    pthread_mutexattr_init(&m_mutexAttr);
    pthread_mutexattr_settype(&m_mutexAttr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&m_mutex, &m_mutexAttr);
    m_states[PE_IDLE] = IdlePrintEngineState::GetInstance();
    m_states[PE_PRINTING] = PrintingPrintEngineState::GetInstance();
    m_states[PE_CANCEL] = CancelPrintEngineState::GetInstance();
    m_states[PE_ERROR] = ErrorPrintEngineState::GetInstance();
}

PrintEngine::~PrintEngine() {
    // No alert may reach this engine any more; waits for one being handled.
    AlertHandler::GetInstance()->ReleasePrintEngine(this);
    PrintEngine* self = this;
    g_protocolEngine.compare_exchange_strong(self, nullptr);
    delete m_config;
    pthread_mutex_destroy(&m_mutex);
    pthread_mutexattr_destroy(&m_mutexAttr);
    // The state singletons stay.
}

void PrintEngine::SetPauseFunction(PauseFunction pause) {
    g_pause = pause ? pause : SleepMicroseconds;
}

void PrintEngine::Pause(unsigned microseconds) {
    g_pause(microseconds);
}

int PrintEngine::Initialize(IPrinterDictionary* dictionary, UserIO* userIO,
                            CommTransport* transport, Communications* comm) {
    return Guarded(1, [&] { return InitializeWork(dictionary, userIO, transport, comm); });
}

int PrintEngine::InitializeWork(IPrinterDictionary* dictionary, UserIO* userIO,
                                CommTransport* transport, Communications* comm) {
    m_dictionary = dictionary;
    m_userIO = userIO;
    m_transport = transport;
    m_comm = comm;

    delete m_config;
    m_config = new ConfigData(dictionary);
    m_config->Initialize();

    if (m_comm != nullptr) {
        m_comm->COMM_SetTransport(transport);
        m_comm->COMM_SetDictionary(dictionary);
    }

    m_states[PE_IDLE] = IdlePrintEngineState::GetInstance();
    m_states[PE_PRINTING] = PrintingPrintEngineState::GetInstance();
    m_states[PE_CANCEL] = CancelPrintEngineState::GetInstance();
    m_states[PE_ERROR] = ErrorPrintEngineState::GetInstance();
    m_currentState.store(PE_IDLE);
    m_jobStatus.store(0);

    AlertHandler::GetInstance()->SetPrintEngine(this);
    // The protocol's reply waits end early once the job is cancelled, so
    // that a printer that no longer answers cannot hold a cancelled job.
    g_protocolEngine.store(this);
    NPA407Comm::SetCancelQuery(ProtocolCancelQuery);
    m_cancelBlocksMarker.store(0);
    return 0;
}

PrintEngineState* PrintEngine::GetActiveState() {
    return m_states[m_currentState.load()];
}

// The job's cancel query, and a thread of the protocol or the transport that
// failed (out of memory; it told the user why): either ends the job without
// a printer message of its own (a failed reader, for one, ends every reply
// wait, and the printer would be blamed for not answering).
bool PrintEngine::IsCancelRequested() const {
    if (NPA407Comm::ThreadFailed())
        return true;
    bool (*query)() = m_cancelQuery.load();
    return query != nullptr && query();
}

void PrintEngine::ChangeState(PE_States newState) {
    GuardedVoid([&] { ChangeStateWork(newState); });
}

void PrintEngine::ChangeStateWork(PE_States newState) {
    if (newState < PE_IDLE || newState > PE_ERROR || newState == m_currentState.load())
        return;
    int rc = pthread_mutex_lock(&m_mutex);
    if (rc != 0 && rc != EDEADLK)
        return;
    // Released also when a state's entry or exit throws (memory that ran
    // out): the alert thread must still get the mutex afterwards.
    struct Unlock {
        pthread_mutex_t* mutex;
        ~Unlock() {
            if (mutex != nullptr)
                pthread_mutex_unlock(mutex);
        }
    } unlock{rc == 0 ? &m_mutex : nullptr};
    int old = m_currentState.load();
    if (newState != old) {
        m_previousState.store(old);
        m_states[old]->PES_ExitState(this, newState);
        m_states[newState]->PES_EnterState(this, static_cast<PE_States>(old));
        m_currentState.store(newState);
        switch (newState) {
        case PE_PRINTING:
            if (m_jobStatus.load() == 0)
                m_jobStatus.store(1);
            break;
        case PE_CANCEL: m_jobStatus.store(2); break;
        case PE_IDLE: m_jobStatus.store(0); break;
        default: break;
        }
    }
}

void PrintEngine::RevertState() {
    ChangeState(static_cast<PE_States>(m_previousState.load()));
}

IPrintEngine::PE_ErrCode PrintEngine::ErrorHandler(PE_ErrCode code) {
    return Guarded(PE_CANCELLED, [&] { return ErrorHandlerWork(code); });
}

IPrintEngine::PE_ErrCode PrintEngine::ErrorHandlerWork(PE_ErrCode code) {
    EngineLock lock(this);
    for (;;) {
        if (IsCancelRequested()) {
            ChangeState(PE_CANCEL);
            code = PE_CANCELLED;
            break;
        }
        if (code == PE_OK) {
            if (m_currentState.load() == PE_ERROR)
                RevertState();
            break;
        }
        if (code == PE_COMM_ERROR) {
            ChangeState(PE_ERROR);
            code = m_states[PE_ERROR]->PES_HandleCommError(this, static_cast<COMM_ErrCode>(-1));
            continue;
        }
        if (code == PE_CANCELLED)
            ChangeState(PE_CANCEL);
        break;   // 3, 1, or a value outside the codes: stop
    }
    return code;
}

IPrintEngine::PE_ErrCode PrintEngine::Step(StateOperation operation) {
    EngineLock lock(this);
    return ErrorHandler((GetActiveState()->*operation)(this));
}

void PrintEngine::ToggleAlertForwarding() {
    AlertHandler::GetInstance()->toggleErrorHandling();
}

int PrintEngine::PrePrint() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] { return PrePrintWork(); });
}

int PrintEngine::PrePrintWork() {
    ToggleAlertForwarding();
    int r = PE_OK;
    const StateOperation preparation[] = {
        &PrintEngineState::PES_PowerOn,     &PrintEngineState::PES_TestConnection,
        &PrintEngineState::PES_LockPrinter, &PrintEngineState::PES_UnlockPrinter,
        &PrintEngineState::PES_GetPrinterInfo,
    };
    for (StateOperation operation : preparation) {
        r = Step(operation);
        if (r != PE_OK)
            break;
    }
    if (r == PE_OK) {
        Step(&PrintEngineState::PES_RegisterForAlerts);
        r = Step(&PrintEngineState::PES_QueryPaperStatus);
        if (r == PE_CANCELLED && m_comm != nullptr) {
            EngineLock lock(this);
            m_comm->COMM_ClearPaperOut();
        }
        // In the idle state this sends nothing: the registration stays.
        Step(&PrintEngineState::PES_UnregisterForAlerts);
        Step(&PrintEngineState::PES_GetCoCoData);
    }
    ToggleAlertForwarding();
    return r;
}

int PrintEngine::StartJob() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] { return StartJobWork(); });
}

int PrintEngine::StartJobWork() {
    int r = Step(&PrintEngineState::PES_LockPrinter);
    if (r == PE_OK)
        r = Step(&PrintEngineState::PES_RegisterForAlerts);
    if (r == PE_OK)
        r = Step(&PrintEngineState::PES_SetupJobParameters);
    if (r == PE_OK)
        r = Step(&PrintEngineState::PES_StartJob);
    if (r != PE_OK) {
        Step(&PrintEngineState::PES_UnregisterForAlerts);
        Step(&PrintEngineState::PES_UnlockPrinter);
    } else {
        ChangeState(PE_PRINTING);
    }
    return r;
}

int PrintEngine::StartPage() {
    return 0;
}

int PrintEngine::EndPage() {
    return 0;
}

int PrintEngine::PostPrint() {
    return 0;
}

int PrintEngine::SendPrintData(unsigned char* data, int length) {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] { return SendPrintDataWork(data, length); });
}

int PrintEngine::SendPrintDataWork(unsigned char* data, int length) {
    // Taking the mutex first means error handling of an alert that is under
    // way ends before the data is looked at: the data is sent in the restored
    // state, or, when the handling cancelled the job, refused with the job
    // status (2). It is never dropped while success is reported.
    PrintEngineState* state = nullptr;
    {
        EngineLock lock(this);
        int status = m_jobStatus.load();
        if (status != 1)
            return status;
        state = GetActiveState();
    }
    // The write itself runs without the mutex: it can wait for the
    // transport's buffer room while the printer holds the data back, and the
    // alert that tells why (a paper jam) must still be handled meanwhile.
    m_printDataWriteFailed.store(false);
    PE_ErrCode result = state->PES_SendPrintData(this, data, length);
    EngineLock lock(this);
    // The transport refused the write and no alert tells why (nothing
    // queued, the job still printing): the bytes are lost, and the page can
    // no longer print right. That is a failure to communicate with the
    // printer, handled as the printer's own report of one would be (a
    // message, then the job is cancelled), never success.
    if (m_printDataWriteFailed.load() && m_jobStatus.load() == 1 &&
        m_currentState.load() == PE_PRINTING && !IsCancelRequested() &&
        m_comm != nullptr && m_comm->COMM_GetErrorQueueSize() == 0)
        m_comm->COMM_PushErrorQueue(COMM_NO_COMMUNICATION);
    result = ErrorHandler(result);
    // Cancelled while the data was on its way: the transport may have
    // dropped it, so success is not reported.
    int status = m_jobStatus.load();
    if (result == PE_OK && status != 1)
        return status;
    return result;
}

void PrintEngine::SendCancelBlocks(int count) {
    if (m_comm == nullptr)
        return;
    EngineLock lock(this);
    unsigned char block[kCancelBlockSize] = {0};
    for (int i = 0; i < count; ++i) {
        m_comm->COMM_SendPrintData(block, kCancelBlockSize);
        while (m_comm->COMM_GetErrorQueueSize() > 0) {
            if (m_comm->COMM_PopErrorQueue() == COMM_END_OF_JOB)
                break;
        }
    }
}

void PrintEngine::EndJob() {
    GuardedVoid([&] { EndJobWork(); });
}

void PrintEngine::EndJobWork() {
    bool markersSent = false;
    if (m_previousState.load() == PE_PRINTING && m_currentState.load() == PE_CANCEL) {
        // Cancelled while printing.
        ToggleAlertForwarding();
        SendCancelBlocks(kBlocksCancelledWhilePrinting);
        markersSent = true;
        Step(&PrintEngineState::PES_EndJob);
        ToggleAlertForwarding();
    } else {
        // Everything still buffered goes to the printer first (an empty
        // command drains the transport), without the mutex: the printer may
        // take its time, and what it or the transport reports meanwhile (a
        // printer that stops answering) must still be handled.
        if (m_transport != nullptr)
            m_transport->CT_Write(nullptr, 0, HDC_DATA_COMMAND);
        Step(&PrintEngineState::PES_EndJob);
        if (m_jobStatus.load() == 2) {
            if (m_cancelBlocksMarker.load() != 2) {
                ToggleAlertForwarding();
                SendCancelBlocks(kBlocksCancelledOtherwise);
                markersSent = true;
                ToggleAlertForwarding();
            }
        } else {
            // Waits, through the error handling, until the printer reports
            // the job completed.
            ToggleAlertForwarding();
            {
                EngineLock lock(this);
                GetActiveState()->PES_QueryJobsCompleted(this);
                ErrorHandler(PE_COMM_ERROR);
            }
            ToggleAlertForwarding();
        }
    }
    Step(&PrintEngineState::PES_UnregisterForAlerts);
    // What the printer wrote behind its reply (in the same write, or before
    // it) is read now: the reply wakes this thread while the transport's
    // reader may still be passing up the rest.
    AwaitPendingReads();
    // The transport lost print data (a packet the printer refused after it
    // was taken as acknowledged, also while the job is being cancelled, as
    // long as no marker went) or one of its threads failed, and that was
    // read only after the choice above: during the wait for the job to
    // complete (a cancel ends that wait and sends no markers of its own), or
    // as the job ended (a refusal the printer sent before its reply to the
    // last command, or behind it). The printer may still be inside the
    // print command the missing data cut, and would read the next job's
    // first bytes as the rest of it: the markers bring it out, as for a job
    // that failed otherwise, before the printer is unlocked.
    if (!markersSent && NPA407Comm::ThreadFailed() && m_cancelBlocksMarker.load() != 2) {
        ToggleAlertForwarding();
        SendCancelBlocks(kBlocksCancelledOtherwise);
        ToggleAlertForwarding();
    }
    Step(&PrintEngineState::PES_UnlockPrinter);
    // A loss the printer told behind its reply to the unlock comes too late
    // for markers, but not for the job's result: whoever asks once the job
    // has ended (the filter, for its exit status) finds it.
    AwaitPendingReads();
    ChangeState(PE_IDLE);
}

void PrintEngine::AwaitPendingReads() {
    if (m_transport != nullptr)
        m_transport->CT_Write(nullptr, 0, HDC_DATA_READ_PENDING);
}

int PrintEngine::PowerOn() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] {
        EngineLock lock(this);
        return static_cast<int>(GetActiveState()->PES_PowerOn(this));
    });
}

int PrintEngine::TestConnection() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] {
        EngineLock lock(this);
        return static_cast<int>(GetActiveState()->PES_TestConnection(this));
    });
}

int PrintEngine::GetPrinterStatus() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] {
        EngineLock lock(this);
        return static_cast<int>(GetActiveState()->PES_GetPrinterStatus(this));
    });
}

int PrintEngine::RegisterForAlerts() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] {
        EngineLock lock(this);
        return static_cast<int>(GetActiveState()->PES_RegisterForAlerts(this));
    });
}

int PrintEngine::GetPrinterInfo() {
    return Guarded(static_cast<int>(PE_CANCELLED), [&] {
        EngineLock lock(this);
        return static_cast<int>(GetActiveState()->PES_GetPrinterInfo(this));
    });
}

void PrintEngine::CancelJob() {
    ChangeState(PE_CANCEL);
}

void PrintEngine::SetCancelJobPtr(bool (*cancelQuery)()) {
    if (cancelQuery != nullptr)
        m_cancelQuery.store(cancelQuery);
}

IPrintEngine::PE_States PrintEngine::GetCurrentState() {
    return static_cast<PE_States>(m_jobStatus.load());
}

extern "C" {

// No exception leaves the library: without memory for the engine (or on any
// other failure) the caller gets null; the filter's new handler has seen a
// lack of memory, and the filter says so.
__attribute__((visibility("default"))) IPrintEngine* create_PrintEngine() {
    try {
        return new PrintEngine();
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int destroy_PrintEngine(IPrintEngine* engine) {
    delete static_cast<PrintEngine*>(engine);
    return 0;
}

}
