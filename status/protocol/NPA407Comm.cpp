// The device command protocol (libtorvel): commands, reply waits, the read
// path of replies and alerts, and the error queue.
#include "NPA407Comm.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <vector>

#include "Alerts.h"
#include "CacheObject.h"
#include "CommTransport.h"
#include "IPrinterDictionary.h"
#include "NPAIdTable.h"
#include "PrinterData.h"
#include "ThreadFailure.h"
#include "XAVOThread.h"
#include "Utility.h"

namespace {

const unsigned kFlagCommand = 0x50;
const unsigned kFlagContinued = 0x20;
const int kReplySeconds = 5;
const int kReplyPollMs = 250;
// Bounds on what the printer can make this layer hold. Replies nobody waits
// for are dropped before the next command anyway, so newer ones past the
// bound are dropped at once. A joined reply larger than any the printer has
// reason to send is refused. An error queue at its bound takes no second copy
// of a code it already holds (there are fewer distinct codes than places).
const size_t kMaxQueuedReplies = 64;
const size_t kMaxReplyData = 4ul * (0xFFFF + 3);
const size_t kMaxQueuedErrors = 256;
const size_t kMaxPendingAlerts = 64;
// Under a cancel: the longest reply wait, and how often a wait asks the
// cancel query (it cannot wake the wait).
const int kCancelReplyMs = 250;
const int kCancelSliceMs = 50;

std::atomic<bool (*)()> g_cancelQuery{nullptr};

// Set once a thread of the protocol or of the transport has failed.
std::atomic<bool> g_threadFailed{false};

bool CancelRequested() {
    bool (*query)() = g_cancelQuery.load();
    return query != nullptr && query();
}

// The connection test text and its terminator.
const unsigned char kTestConnection[] = {'Z', 't', 'M', 'l', 'm', 'S', 'y', 'x', 0};

// An NPAObject operation's result 1 is memory that ran out: the packet does
// not hold what it should, and is not to be taken for what the printer sent
// (or for the command to send). Thrown on, to the entry point of the thread
// or of the status engine, which ends the job.
int NeedMemory(int result) {
    if (result == 1)
        throw std::bad_alloc();
    return result;
}

bool IsAlertIdentifier(unsigned id) {
    return id == NPAIdentifier(NPA_IDX_ALERT_FF800000) || id == NPAIdentifier(NPA_IDX_DSA_ALERT) ||
           id == NPAIdentifier(NPA_IDX_ALERT_FF0100);
}

}  // namespace

NPA407Comm* NPA407Comm::m_Instance = nullptr;
uint32_t NPA407Comm::sequenceNum = 0;

NPA407Comm* NPA407Comm::GetInstance() {
    static std::once_flag once;
    std::call_once(once, [] { m_Instance = new NPA407Comm(); });
    return m_Instance;
}

NPA407Comm::NPA407Comm() {
    COMM_InitNPAIDArray();
    m_command.SetNPADirection(0);
    m_command.SetNPAIDList(&m_idTable);
    m_reply.SetNPADirection(1);
    m_reply.SetNPAIDList(&m_idTable);
    m_alertSubject = AlertObject::GetInstance();
    m_alertSubject->Attach(AlertHandler::GetInstance());
}

void NPA407Comm::COMM_InitNPAIDArray() {
    m_idTable.clear();
    NPAFillIdTable(m_idTable);
}

void NPA407Comm::SetReplyTimeout(int milliseconds) {
    m_timeoutMs = milliseconds > 0 ? milliseconds : 0;
}

void NPA407Comm::SetCancelReplyTimeout(int milliseconds) {
    m_cancelTimeoutMs.store(milliseconds > 0 ? milliseconds : 0);
}

// ---- transport and dictionary ------------------------------------------

void NPA407Comm::SetCancelQuery(bool (*query)()) {
    g_cancelQuery.store(query);
}

int NPA407Comm::COMM_SetTransport(CommTransport* transport) {
    if (transport == nullptr)
        return -1;
    m_transport = transport;
    // The transport library, loaded with global symbols, tells what it knows
    // of the printer's answers; a transport without the entry point does not.
    typedef void (*SetStatusCallback)(void (*)(int));
    if (void* entry = dlsym(RTLD_DEFAULT, "HDCSetStatusCallback"))
        reinterpret_cast<SetStatusCallback>(entry)(&NPA407Comm::TransportStatus);
    return transport->CT_RegisterReadCallback(COMM_GetRawData);
}

bool NPA407Comm::ThreadFailed() {
    return g_threadFailed.load();
}

bool NPA407Comm::SetThreadFailed() {
    return !g_threadFailed.exchange(true);
}

void NPA407Comm::ResetThreadFailed() {
    g_threadFailed.store(false);
}

void NPA407Comm::TransportStatus(int status) {
    NPA407Comm* self = GetInstance();
    if (status == 3)
        g_threadFailed.store(true);
    if (g_threadFailed.load() && status != 0 && status != 1) {
        // A thread of the transport failed and said why; nothing more can be
        // sent or heard. The reply waits end at once, and nothing is queued
        // that would blame the printer. Runs on the failed thread: it needs
        // no memory.
        std::lock_guard<std::mutex> lock(self->m_replyLock);
        self->m_backChannelEnded.store(true);
        self->m_replyArrived.notify_all();
        return;
    }
    switch (status) {
    case 0:
        self->COMM_PushErrorQueue(COMM_PRINTER_ANSWERS_AGAIN);
        self->DispatchAlert(COMM_PRINTER_ANSWERS_AGAIN);
        break;
    case 1:
        self->COMM_PushErrorQueue(COMM_PRINTER_NOT_ANSWERING);
        self->DispatchAlert(COMM_PRINTER_NOT_ANSWERING);
        break;
    case 2: {
        {
            std::lock_guard<std::mutex> lock(self->m_replyLock);
            self->m_backChannelEnded.store(true);
            self->m_replyArrived.notify_all();
        }
        // The printer can no longer be heard, for the rest of the job: the
        // job fails as with a printer that reports no communication.
        self->COMM_PushErrorQueue(COMM_NO_COMMUNICATION);
        self->DispatchAlert(COMM_NO_COMMUNICATION);
        break;
    }
    default:
        break;
    }
}

int NPA407Comm::COMM_SetDictionary(IPrinterDictionary* dictionary) {
    if (dictionary == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    if (dictionary != m_dictionary) {
        delete m_printerData;
        m_printerData = new PrinterData(dictionary);
        m_dictionary = dictionary;
    }
    return 0;
}

// ---- sending and waiting ------------------------------------------------

int NPA407Comm::COMM_SendNPACommand(NPAObject* command) {
    NeedMemory(command->UpdateNPARawData());
    std::vector<unsigned char> bytes(command->GetNPARawDataSize());
    unsigned size = static_cast<unsigned>(bytes.size());
    if (size == 0 || command->GetNPARawData(bytes.data(), &size) != 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_transport == nullptr)
        return 0;
    // The transport gives the bytes written, or -1; a printer whose side of
    // the output is gone takes nothing.
    const int written = m_transport->CT_Write(bytes.data(), size, HDC_DATA_COMMAND);
    return written >= 0 && static_cast<unsigned>(written) >= size ? 0 : -1;
}

size_t NPA407Comm::QueuedReplyCount() {
    std::lock_guard<std::mutex> lock(m_replyLock);
    return m_replyQueue.size();
}

void NPA407Comm::DropStaleReplies() {
    // Needs no memory (an empty deque of its own would): it runs before
    // every command, the end of the job's included.
    std::lock_guard<std::mutex> lock(m_replyLock);
    for (NPAObject* packet : m_replyQueue)
        delete packet;
    m_replyQueue.clear();
}

int NPA407Comm::COMM_GetNPAResponse(NPAObject* reply, int seconds, int pollMs) {
    (void)pollMs;   // arrivals wake the wait; no polling interval is needed
    int waitMs = m_timeoutMs > 0 ? m_timeoutMs : seconds * 1000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool cutByCancel = false;

    bool processed = false;
    bool tooLarge = false;
    unsigned previousFlag = 0;
    std::unique_lock<std::mutex> lock(m_replyLock);
    for (;;) {
        if (!m_replyQueue.empty()) {
            std::deque<NPAObject*> packets;
            packets.swap(m_replyQueue);
            lock.unlock();
            // The packets not yet handled go also when a copy finds no
            // memory (NeedMemory).
            struct Owned {
                std::deque<NPAObject*>& packets;
                ~Owned() {
                    for (NPAObject* packet : packets)
                        delete packet;
                }
            } owned{packets};
            for (NPAObject*& packet : packets) {
                if (tooLarge) {
                    // The rest of a refused reply.
                } else if (!processed) {
                    // The first packet is the reply.
                    NeedMemory(reply->SetNPARawData(packet->GetNPARawDataPtr(), packet->GetNPARawDataSize()));
                    reply->SetNPAIDList(&m_idTable);
                    reply->SetNPADirection(1);
                    NeedMemory(reply->ParseNPARawData(0));
                    previousFlag = reply->GetNPAFlag();
                    processed = true;
                } else {
                    // Later packets continue it when the one before said so.
                    if (previousFlag & kFlagContinued) {
                        if (reply->GetNPADataSize() + size_t(packet->GetNPARawDataSize()) > kMaxReplyData)
                            tooLarge = true;   // more parts than any reply has
                        else
                            NeedMemory(reply->AppendContinuationNPA(packet));
                    } else {
                        NeedMemory(packet->ParseNPARawData(1));
                    }
                    previousFlag = packet->GetNPAFlag();
                    reply->SetNPAFlag(reply->GetNPAFlag() & ~kFlagContinued);
                }
                delete packet;
                packet = nullptr;
            }
            lock.lock();
            // A reply whose last part announces a continuation waits for it,
            // within the same time limit. Parts that keep coming end the wait
            // at that limit too.
            if (tooLarge || !(previousFlag & kFlagContinued) ||
                std::chrono::steady_clock::now() >= deadline)
                break;
        }
        if (m_backChannelEnded.load())
            break;   // nothing more can come
        if (CancelRequested()) {
            // A cancelled job's commands still go out, but a printer that no
            // longer answers must not hold its end: a short wait, and none
            // once one went unanswered.
            const int cancelMs = m_cancelTimeoutMs.load();
            const auto cancelDeadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(cancelMs > 0 ? cancelMs : kCancelReplyMs);
            if (m_unansweredUnderCancel.load())
                deadline = std::chrono::steady_clock::now();
            else if (cancelDeadline < deadline)
                deadline = cancelDeadline;
            cutByCancel = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // The wait asks the cancel query between slices: it cannot wake it.
        const auto slice = now + std::chrono::milliseconds(kCancelSliceMs);
        m_replyArrived.wait_until(lock, slice < deadline ? slice : deadline, [this] {
            return !m_replyQueue.empty() || m_backChannelEnded.load();
        });
    }
    if (processed)
        m_unansweredUnderCancel.store(false);
    else if (cutByCancel || CancelRequested())
        m_unansweredUnderCancel.store(true);
    return processed && !tooLarge ? 0 : -2;
}

int NPA407Comm::Transact(int index, const unsigned char* data, unsigned size) {
    // A reply that came after its own wait ended belongs to no one: it must
    // not be taken as this command's reply.
    DropStaleReplies();
    m_command.SetNPADirection(0);
    m_command.SetNPAID(NPAIdentifier(index));
    m_command.SetNPAFlag(kFlagCommand);
    NeedMemory(m_command.SetNPAData(data, size));
    // A command that did not leave gets no reply: no wait (a job whose
    // printer side is gone ends at once, not after a full wait for every
    // command). The command counts as unanswered.
    int result = -2;
    if (COMM_SendNPACommand(&m_command) == 0)
        result = COMM_GetNPAResponse(&m_reply, kReplySeconds, kReplyPollMs);
    NeedMemory(m_command.UpdateNPARawData());
    NeedMemory(m_reply.UpdateNPARawData());
    return result;
}

int NPA407Comm::ReplyDataByte(unsigned i) const {
    if (i >= m_reply.GetNPADataSize() || m_reply.GetNPADataPtr() == nullptr)
        return -1;
    return m_reply.GetNPADataPtr()[i];
}

// ---- read path ------------------------------------------------------------

int NPA407Comm::COMM_GetRawData(unsigned char* data, int length) {
    return GetInstance()->COMM_GetRawData1(data, length);
}

int NPA407Comm::COMM_GetRawData1(unsigned char* data, int length) {
    if (data == nullptr || length <= 0)
        return 0;
    std::unique_ptr<NPAObject> packet(new NPAObject());
    packet->SetNPADirection(1);
    packet->SetNPAIDList(&m_idTable);
    NeedMemory(packet->SetNPARawData(data, static_cast<unsigned>(length)));
    NeedMemory(packet->ParseNPARawData(0));
    if (IsAlertIdentifier(packet->GetNPAID())) {
        struct Incoming {
            NPAObject*& slot;
            ~Incoming() { slot = nullptr; }
        } incoming{m_incoming};
        m_incoming = packet.get();
        return COMM_ProcessAlerts();
    }
    {
        std::lock_guard<std::mutex> lock(m_replyLock);
        if (m_replyQueue.size() >= kMaxQueuedReplies)
            return 0;
        m_replyQueue.push_back(packet.get());
        packet.release();
    }
    m_replyArrived.notify_all();
    return 0;
}

int NPA407Comm::COMM_ProcessAlerts() {
    COMM_ErrCode code = m_alertSubject->GetAlertType(m_incoming);
    COMM_PushErrorQueue(code);   // also 0
    DispatchAlert(code);
    return code;
}

void NPA407Comm::DispatchAlert(COMM_ErrCode code) {
    std::lock_guard<std::mutex> lock(m_alertLock);
    if (!m_alertThread.joinable()) {
        try {
            // Asynchronous signals blocked (XAVOThread.h), whoever asks.
            m_alertThread = XAVO::StartThread(&NPA407Comm::AlertThread, this);
        } catch (...) {
            // No thread, no alert handling: the job cannot go on safely.
            vexa::ReportThreadFailure("the status engine's alert thread");
            g_threadFailed.store(true);
            return;
        }
    }
    if (m_alertQueue.size() >= kMaxPendingAlerts) {
        // Alerts come faster than they are handled. Only a nonzero code
        // reaches the error handling, which then drains the whole error
        // queue (this code is already on it): one nonzero notification still
        // to come is enough.
        if (code == COMM_NO_ERROR)
            return;
        for (COMM_ErrCode pending : m_alertQueue)
            if (pending != COMM_NO_ERROR)
                return;
        m_alertQueue.back() = code;
        return;
    }
    m_alertQueue.push_back(code);
    m_alertChanged.notify_all();
}

void NPA407Comm::AlertThread() {
    std::unique_lock<std::mutex> lock(m_alertLock);
    for (;;) {
        m_alertChanged.wait(lock, [this] { return !m_alertQueue.empty(); });
        COMM_ErrCode code = m_alertQueue.front();
        m_alertQueue.pop_front();
        m_alertBusy = true;
        lock.unlock();
        // An exception (memory that runs out while the alert is handled: a
        // message, a command, the printer's information) must not leave the
        // thread. The alert's handling is lost, so the job fails: it is told
        // to the user, and the status engine and the filter end the job on
        // ThreadFailed(). Later alerts are still taken from the queue.
        try {
            m_alertSubject->Notify(code);
        } catch (...) {
            vexa::ReportThreadFailure("the status engine's alert thread");
            g_threadFailed.store(true);
        }
        lock.lock();
        m_alertBusy = false;
        m_alertChanged.notify_all();
    }
}

void NPA407Comm::WaitForAlertsHandled() {
    std::unique_lock<std::mutex> lock(m_alertLock);
    m_alertChanged.wait(lock, [this] { return m_alertQueue.empty() && !m_alertBusy; });
}

// ---- error queue ------------------------------------------------------------

int NPA407Comm::COMM_ClearErrorQueue() {
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_errorQueue.clear();
    return 0;
}

int NPA407Comm::COMM_PopErrorQueue() {
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (m_errorQueue.empty())
        return 0;
    COMM_ErrCode code = m_errorQueue.front();
    m_errorQueue.pop_front();
    return code;
}

int NPA407Comm::COMM_PushErrorQueue(COMM_ErrCode code) {
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (m_errorQueue.size() >= kMaxQueuedErrors) {
        for (COMM_ErrCode queued : m_errorQueue)
            if (queued == code)
                return 0;
    }
    m_errorQueue.push_back(code);
    return 0;
}

int NPA407Comm::COMM_GetErrorQueueSize() {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return static_cast<int>(m_errorQueue.size());
}

// ---- commands -----------------------------------------------------------------

int NPA407Comm::COMM_TestConnection() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_TEST_CONNECTION, kTestConnection, sizeof kTestConnection);
    return 0;
}

int NPA407Comm::COMM_PowerOn() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_POWER_ON, nullptr, 0);
    return 0;
}

int NPA407Comm::COMM_LockPrinter() {
    static const unsigned char kData[] = {0x00, 0x04, 0x00, 0x00, 0xFF, 0xF0, 0x01, 0x01};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    if (Transact(NPA_IDX_LOCK_PRINTER, kData, sizeof kData) != 0)
        return 0;   // no reply: nothing to check (an earlier reply is not this one's)
    // Raw reply byte 3 is the flag, byte 8 the lock state.
    const unsigned char* raw = m_reply.GetNPARawDataPtr();
    if (raw != nullptr && m_reply.GetNPARawDataSize() > 8 && !(raw[3] & 0x08) && raw[8] == 1) {
        COMM_PushErrorQueue(COMM_LOCK_BUSY);
        return -1;
    }
    return 0;
}

int NPA407Comm::COMM_UnlockPrinter() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_UNLOCK_PRINTER, nullptr, 0);
    return 0;
}

int NPA407Comm::COMM_RegisterDSA() {
    return COMM_RegisterDSA(0x10);
}

int NPA407Comm::COMM_UnregisterDSA() {
    return COMM_RegisterDSA(0);
}

int NPA407Comm::COMM_RegisterDSA(unsigned value) {
    const unsigned char data[] = {0x01, static_cast<unsigned char>(value)};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_REGISTER_DSA, data, sizeof data);
    return 0;
}

int NPA407Comm::COMM_GetPrinterInfo() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    if (Transact(NPA_IDX_PRINTER_INFO, nullptr, 0) != 0) {
        // No reply at all: the printer does not communicate.
        COMM_PushErrorQueue(COMM_NO_COMMUNICATION);
        return -1;
    }
    CacheObject cache(m_reply.GetNPADataPtr(), m_reply.GetNPADataSize());
    if (m_printerData == nullptr)
        return 0;
    return m_printerData->Initialize(&cache);
}

int NPA407Comm::COMM_GetPrinterStatus() {
    static const unsigned char kData[] = {0x00, 0x11};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    int result = Transact(NPA_IDX_PRINTER_STATUS, kData, sizeof kData);
    if (result != 0)
        return result;
    int status = ReplyDataByte(3);
    if (status <= 0)
        return result;
    static const COMM_ErrCode kStatusCodes[] = {COMM_NO_ERROR, COMM_BUSY_PRINTING,
                                                COMM_PRINTER_BUSY, COMM_PRINTER_OFF,
                                                COMM_SCANNER_OPEN};
    if (status <= 4)
        COMM_PushErrorQueue(kStatusCodes[status]);
    return -1;
}

int NPA407Comm::COMM_SetupJobParameters() {
    static const unsigned char kData[] = {0x00, 0x01, 0x30, 0x00};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_JOB_PARAMETERS, kData, sizeof kData);
    return 0;
}

int NPA407Comm::COMM_StartJob() {
    static const unsigned char kData[] = {0x00, 0x00, 0x00};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_START_JOB, kData, sizeof kData);
    return 0;
}

int NPA407Comm::COMM_StartPage() {
    return 0;
}

int NPA407Comm::COMM_SendPrintData(unsigned char* data, int length) {
    if (m_transport == nullptr || length < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_transport->CT_Write(data, static_cast<unsigned long>(length), HDC_DATA_PRINT);
}

int NPA407Comm::COMM_EndPage() {
    return 0;
}

int NPA407Comm::COMM_QueryJobsCompleted() {
    static const unsigned char kData[] = {0x00, 0x00, 0x00, 0x00, 0x01};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    if (Transact(NPA_IDX_JOBS_COMPLETED, kData, sizeof kData) != 0)
        return 0;   // no reply: nothing to check (an earlier reply is not this one's)
    if (m_reply.GetNPADataSize() >= 2 &&
        Utility::ExtractShortFromBuffer(m_reply.GetNPADataPtr()) == 0) {
        COMM_PushErrorQueue(COMM_JOB_NOT_COMPLETED);
        return -1;
    }
    return 0;
}

int NPA407Comm::COMM_EndJob() {
    static const unsigned char kData[] = {0x00, 0x00, 0x01};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_END_JOB, kData, sizeof kData);
    return 0;
}

int NPA407Comm::COMM_GetJobStatus() {
    return 0;
}

int NPA407Comm::COMM_QueryPaperStatus() {
    static const unsigned char kData[] = {0x05, 0x02};
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    int result = Transact(NPA_IDX_PAPER_STATUS, kData, sizeof kData);
    if (result != 0)
        return result;
    int status = ReplyDataByte(3);   // detected media; 252-255 are paper conditions
    int tray = ReplyDataByte(5);
    if (status < 0 || tray < 0)
        return 0;                    // too short: no condition
    if (tray == 0 || tray == 0x30) {
        tray = 1;
        if (m_dictionary)
            m_dictionary->add(71, static_cast<unsigned int>(status));
    } else if (tray == 0x32) {
        tray = 2;
        if (m_dictionary)
            m_dictionary->add(72, static_cast<unsigned int>(status));
    }
    MediaData media(m_dictionary);
    return media.CheckPaperType(status, tray);
}

int NPA407Comm::COMM_ClearPaperOut() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    Transact(NPA_IDX_CLEAR_PAPER_OUT, nullptr, 0);
    return 0;
}

int NPA407Comm::COMM_GetCoCoData() {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    if (m_dictionary == nullptr)
        return 0;
    struct Slot {
        int idKey, dataKey, sizeKey;
    };
    static const Slot kSlots[] = {{5, 11, 12}, {15, 21, 22}};
    int result = 0;
    for (const Slot& slot : kSlots) {
        unsigned id = 0;
        m_dictionary->get(slot.idKey, &id);
        unsigned char selector;
        switch ((id >> 4) & 0xF) {
        case 5: selector = 0x16; break;
        case 7: selector = 0x26; break;
        default: continue;   // no calibration data for this kind
        }
        const unsigned char data[] = {0x01, selector};
        result = Transact(NPA_IDX_COCO_DATA, data, sizeof data);
        unsigned size = m_reply.GetNPADataSize();
        const unsigned char* reply = m_reply.GetNPADataPtr();
        if (result != 0 || reply == nullptr || size < 4)
            continue;
        // The printer states the length; never copy more than arrived.
        unsigned n = Utility::ExtractShortFromBuffer(reply + 2);
        if (n > size - 4)
            n = size - 4;
        m_dictionary->add(slot.dataKey, const_cast<unsigned char*>(reply + 4), static_cast<int>(n));
        m_dictionary->add(slot.sizeKey, static_cast<unsigned int>(n));
    }
    return result;
}

// ---- print-data wrappers nothing calls ----------------------------------

int NPA407Comm::COMM_WrapPrintDataV0(unsigned char* data, int length) {
    if (m_transport == nullptr || length < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_writeLock);
    return m_transport->CT_Write(data, static_cast<unsigned long>(length), HDC_DATA_COMMAND);
}

int NPA407Comm::COMM_WrapPrintDataV1(unsigned char*, int) {
    return 0;
}

int NPA407Comm::COMM_WrapPrintDataV2(unsigned char*, int) {
    return 0;
}

int NPA407Comm::COMM_WrapPrintDataV3(unsigned char* data, int length) {
    if (length < 0 || (data == nullptr && length > 0))
        return 0;
    static bool first = true;
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    unsigned char type;
    if (first) {
        type = 0x83;
        sequenceNum = 0x01FE7EF3;
        first = false;
    } else {
        type = 3;
        ++sequenceNum;
    }
    std::vector<unsigned char> packet;
    packet.reserve(static_cast<size_t>(length) + 71);
    unsigned char seq[4];
    Utility::CopyToBigEndianBuffer(sequenceNum, seq);
    packet.push_back(type);
    packet.insert(packet.end(), seq, seq + 4);
    packet.push_back(0x10);
    packet.push_back(0x00);
    packet.insert(packet.end(), data, data + length);
    for (int i = 0; i < 16; ++i)
        packet.insert(packet.end(), seq, seq + 4);
    Transact(NPA_IDX_PRINT_DATA, packet.data(), static_cast<unsigned>(packet.size()));
    return 0;
}

// ---- exported entry points ----------------------------------------------

extern "C" {

// No exception leaves the library: without memory for the protocol object
// the caller gets null (a later call tries again); the filter's new handler
// has seen the lack of memory, and the filter says so.
__attribute__((visibility("default"))) Communications* create_NPA407Comm() {
    try {
        return NPA407Comm::GetInstance();
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int destroy_NPA407Comm(Communications*) {
    return 0;   // the singleton lives until the process ends
}

// For the filter, which looks it up by name: true once a thread of the
// protocol or of the transport failed (the job is to end as failed).
__attribute__((visibility("default"))) bool COMMThreadFailed() {
    return NPA407Comm::ThreadFailed();
}

}
