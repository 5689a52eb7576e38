// The device command protocol: NPA commands to the printer, their replies,
// and the printer's alerts, as the Communications interface.
#ifndef VEXA_NPA407COMM_H
#define VEXA_NPA407COMM_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "Communications.h"
#include "NPAObject.h"

class AlertObject;
class PrinterData;

class NPA407Comm : public Communications {
public:
    // The one instance; made on first use, never destroyed.
    static NPA407Comm* GetInstance();

    int COMM_SetTransport(CommTransport* transport) override;
    int COMM_SetDictionary(IPrinterDictionary* dictionary) override;
    int COMM_TestConnection() override;
    int COMM_PowerOn() override;
    int COMM_LockPrinter() override;
    int COMM_UnlockPrinter() override;
    int COMM_RegisterDSA() override;
    int COMM_UnregisterDSA() override;
    int COMM_GetPrinterInfo() override;
    int COMM_GetPrinterStatus() override;
    int COMM_SetupJobParameters() override;
    int COMM_StartJob() override;
    int COMM_StartPage() override;
    int COMM_SendPrintData(unsigned char* data, int length) override;
    int COMM_EndPage() override;
    int COMM_QueryJobsCompleted() override;
    int COMM_EndJob() override;
    int COMM_GetJobStatus() override;
    int COMM_ClearErrorQueue() override;
    int COMM_PopErrorQueue() override;
    int COMM_PushErrorQueue(COMM_ErrCode code) override;
    int COMM_GetErrorQueueSize() override;
    int COMM_QueryPaperStatus() override;
    int COMM_ClearPaperOut() override;
    int COMM_GetCoCoData() override;

    // Register (0x10) or withdraw (0) the device status alerts.
    int COMM_RegisterDSA(unsigned value);
    // Builds the identifier table.
    void COMM_InitNPAIDArray();
    // Serialises the packet and writes it to the transport as a command.
    // 0, or -1 when the transport did not take the whole packet (no reply
    // can come to a command that never left).
    int COMM_SendNPACommand(NPAObject* command);
    // Waits up to the given seconds for the reply (polling interval in ms is
    // kept for the interface; arrivals wake the wait at once). 0 when a reply
    // was processed into reply, -2 when none came.
    int COMM_GetNPAResponse(NPAObject* reply, int seconds, int pollMs);
    // The read callback the transport calls with each packet.
    static int COMM_GetRawData(unsigned char* data, int length);
    int COMM_GetRawData1(unsigned char* data, int length);
    // Turns the incoming alert packet into its code, queues and publishes it.
    int COMM_ProcessAlerts();

    // Print-data wrappers that nothing in the driver calls.
    int COMM_WrapPrintDataV0(unsigned char* data, int length);
    int COMM_WrapPrintDataV1(unsigned char* data, int length);
    int COMM_WrapPrintDataV2(unsigned char* data, int length);
    int COMM_WrapPrintDataV3(unsigned char* data, int length);

    // The reply wait in milliseconds in place of the 5 seconds of every
    // command; 0 restores it. For tests, which must not wait on real time.
    void SetReplyTimeout(int milliseconds);
    // The longest reply wait under a cancel, in milliseconds, in place of
    // the 250 ms; 0 restores it. For tests whose printer answers only once
    // the test has seen the cancel taken: the answer then waits for the
    // test's side, however late it runs, not for a window that the test's
    // side could miss.
    void SetCancelReplyTimeout(int milliseconds);
    // Waits until every alert received so far has been published to the
    // observers (their handling included). For tests.
    void WaitForAlertsHandled();
    // The number of replies waiting to be taken by a command. For tests.
    size_t QueuedReplyCount();

    // The job's cancel query as the status engine sees it (set by the
    // engine). Under a cancel a reply is waited for briefly, and not at all
    // once one went unanswered, so that a printer that no longer answers
    // cannot hold the end of a cancelled job.
    static void SetCancelQuery(bool (*query)());
    // What the transport reports of the printer's answers (registered with
    // the transport when it is set): 1 not answering, 0 answering again, 2
    // the back channel has ended (no reply can come; waits end at once), 3
    // a thread of the transport failed (as 2, and the job fails).
    static void TransportStatus(int status);
    // True once a thread of the protocol or of the transport stopped on an
    // error (out of memory), which was told to the user: the job cannot
    // print whole and is to end as failed. Also exported unmangled as
    // COMMThreadFailed, for the filter.
    static bool ThreadFailed();
    // Sets it for a failure on the filter's thread (memory that ran out in
    // the status engine's work), which its caller tells the user; false
    // when it was set already (the user has been told).
    static bool SetThreadFailed();
    // Clears it. For tests, which fail threads one after another.
    static void ResetThreadFailed();

    static NPA407Comm* m_Instance;
    static uint32_t sequenceNum;

private:
    NPA407Comm();
    ~NPA407Comm() = default;   // never destroyed

    // One command exchange: drop stale replies, send, wait. The caller holds
    // m_commandLock. Returns the wait's result.
    int Transact(int index, const unsigned char* data, unsigned size);
    void DropStaleReplies();
    void DispatchAlert(COMM_ErrCode code);
    void AlertThread();
    // Reply data (after the identifier) byte i, or -1 when the reply is too short.
    int ReplyDataByte(unsigned i) const;

    std::map<int, int> m_idTable;
    NPAObject m_command;
    NPAObject m_reply;
    NPAObject* m_incoming = nullptr;     // the packet of the read path
    AlertObject* m_alertSubject;

    std::recursive_mutex m_commandLock;  // one command exchange at a time
    std::mutex m_writeLock;              // one transport write at a time

    std::mutex m_replyLock;
    std::condition_variable m_replyArrived;
    std::deque<NPAObject*> m_replyQueue;

    std::mutex m_errorLock;
    std::deque<COMM_ErrCode> m_errorQueue;

    // Alerts are published on a thread of their own, never on the
    // transport's reader thread: their handling sends commands whose replies
    // only the reader thread can deliver.
    std::mutex m_alertLock;
    std::condition_variable m_alertChanged;
    std::deque<COMM_ErrCode> m_alertQueue;
    bool m_alertBusy = false;
    std::thread m_alertThread;

    CommTransport* m_transport = nullptr;
    IPrinterDictionary* m_dictionary = nullptr;
    PrinterData* m_printerData = nullptr;
    int m_timeoutMs = 0;
    std::atomic<int> m_cancelTimeoutMs{0};
    std::atomic<bool> m_backChannelEnded{false};
    // Set when a reply wait under a cancel ended without a reply; cleared by
    // the next reply.
    std::atomic<bool> m_unansweredUnderCancel{false};
};

extern "C" {
Communications* create_NPA407Comm();
int destroy_NPA407Comm(Communications* object);
}

#endif
