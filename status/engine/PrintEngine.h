// The printer status engine: drives one print job against the printer as a
// state machine, and turns every protocol result into a decision through its
// error handling.
#ifndef VEXA_PRINTENGINE_H
#define VEXA_PRINTENGINE_H

#include <atomic>
#include <pthread.h>

#include "Communications.h"
#include "IPrintEngine.h"

class ConfigData;
class PrintEngineState;

class PrintEngine final : public IPrintEngine {
public:
    PrintEngine();
    ~PrintEngine();
    PrintEngine(const PrintEngine&) = delete;
    PrintEngine& operator=(const PrintEngine&) = delete;

    int Initialize(IPrinterDictionary* dictionary, UserIO* userIO, CommTransport* transport,
                   Communications* comm) override;
    void ChangeState(PE_States newState) override;
    void RevertState() override;
    PE_ErrCode ErrorHandler(PE_ErrCode code) override;
    int PrePrint() override;
    int StartJob() override;
    int StartPage() override;
    int SendPrintData(unsigned char* data, int length) override;
    int EndPage() override;
    void EndJob() override;
    int PostPrint() override;
    int PowerOn() override;
    int TestConnection() override;
    int GetPrinterStatus() override;
    int RegisterForAlerts() override;
    int GetPrinterInfo() override;
    void CancelJob() override;
    void SetCancelJobPtr(bool (*cancelQuery)()) override;
    PE_States GetCurrentState() override;

    // The current state object.
    PrintEngineState* GetActiveState();
    // The engine state (not the job status) and the one before it.
    PE_States GetEngineState() const { return static_cast<PE_States>(m_currentState.load()); }
    PE_States GetPreviousState() const { return static_cast<PE_States>(m_previousState.load()); }

    Communications* GetComm() const { return m_comm; }
    UserIO* GetUserIO() const { return m_userIO; }
    // True when a cancel query is set and says the job is to be cancelled.
    bool IsCancelRequested() const;
    // 2 when the error handling cancelled the job while handling code 47:
    // the end of the job then sends no cancel blocks.
    int GetCancelBlocksMarker() const { return m_cancelBlocksMarker.load(); }
    void SetCancelBlocksMarker(int marker) { m_cancelBlocksMarker.store(marker); }
    // Set by the printing state when the transport refused a print-data
    // write (a negative result): those bytes never reached the printer.
    void NotePrintDataWriteFailed() { m_printDataWriteFailed.store(true); }

    // The pause before the error state's re-queries (250 ms). Tests put a
    // function of their own in its place.
    typedef void (*PauseFunction)(unsigned microseconds);
    static void SetPauseFunction(PauseFunction pause);
    static void Pause(unsigned microseconds);

private:
    // The work of the entry points of the same name, which keep memory
    // that runs out inside the library (PrintEngine.cpp, Guarded).
    int InitializeWork(IPrinterDictionary* dictionary, UserIO* userIO, CommTransport* transport,
                       Communications* comm);
    void ChangeStateWork(PE_States newState);
    PE_ErrCode ErrorHandlerWork(PE_ErrCode code);
    int PrePrintWork();
    int StartJobWork();
    int SendPrintDataWork(unsigned char* data, int length);
    void EndJobWork();

    typedef PE_ErrCode (PrintEngineState::*StateOperation)(PrintEngine*);
    // One step: the current state's operation and the error handling of its
    // result, serialised with the handling of alerts.
    PE_ErrCode Step(StateOperation operation);
    // Blocks of 65 zero bytes that end a cancelled job at the printer.
    void SendCancelBlocks(int count);
    // Returns once the transport's reader has passed up everything the
    // printer had sent (bounded; without the engine's mutex).
    void AwaitPendingReads();
    void ToggleAlertForwarding();

    IPrinterDictionary* m_dictionary = nullptr;
    UserIO* m_userIO = nullptr;
    PrintEngineState* m_states[4] = {nullptr, nullptr, nullptr, nullptr};
    std::atomic<int> m_currentState{PE_IDLE};
    std::atomic<int> m_previousState{PE_IDLE};
    std::atomic<int> m_jobStatus{0};
    Communications* m_comm = nullptr;
    CommTransport* m_transport = nullptr;
    ConfigData* m_config = nullptr;
    std::atomic<bool (*)()> m_cancelQuery{nullptr};
    pthread_mutex_t m_mutex;
    pthread_mutexattr_t m_mutexAttr;
    std::atomic<int> m_cancelBlocksMarker{0};
    std::atomic<bool> m_printDataWriteFailed{false};

    friend class EngineLock;
};

extern "C" {
IPrintEngine* create_PrintEngine();
int destroy_PrintEngine(IPrintEngine* engine);
}

#endif
