// Printer alerts: subject, alert parsing and the status engine's observer.
#include "Alerts.h"

#include <vector>

#include "IPrintEngine.h"
#include "NPAIdTable.h"
#include "NPAObject.h"
#include "Utility.h"

// ---- ISubject ----------------------------------------------------------

void ISubject::Attach(IObserver* observer) {
    // A null observer is never stored, so Notify can call every entry without checking it.
    // Attaching the same observer twice stores it once, because the container is a set.
    if (observer != nullptr)
        m_observers.insert(observer);
}

// Detaching an observer that was never attached changes nothing.
void ISubject::Detach(IObserver* observer) {
    m_observers.erase(observer);
}

void ISubject::Notify(COMM_ErrCode code) {
    // A copy, so that an observer may detach itself while being notified.
    std::set<IObserver*> observers = m_observers;
    // Observers run in the set's order, which is pointer order, not the order they were attached.
    for (IObserver* observer : observers)
        observer->Update(code);
}

// ---- AlertObject -------------------------------------------------------

AlertObject* AlertObject::_instance = nullptr;

AlertObject* AlertObject::GetInstance() {
    static std::once_flag once;
    // std::call_once creates the instance exactly once, even when several threads ask at the same
    // time. Nothing here ever deletes it.
    std::call_once(once, [] { _instance = new AlertObject(); });
    return _instance;
}

COMM_ErrCode AlertObject::GetAlertType(NPAObject* packet) {
    // ParseAlert and ParseDSAAlert read the packet through m_alert, so it must be set before
    // parsing and cleared afterwards.
    m_alert = packet;
    COMM_ErrCode code = ParseAlert();
    m_alert = nullptr;   // the packet is only borrowed for this call
    return code;
}

COMM_ErrCode AlertObject::ParseAlert() {
    if (m_alert == nullptr)
        return COMM_NO_ERROR;
    // Only three identifiers are recognised. The DSA one is parsed further, the other two map
    // straight to a code, and any other identifier gives COMM_NO_ERROR.
    switch (m_alert->GetNPAID()) {
    case 0xF07301u: return ParseDSAAlert();
    case 0xFF0100u: return COMM_ALERT_FF0100;
    case 0xFF800000u: return COMM_ALERT_BUSY;
    default: return COMM_NO_ERROR;
    }
}

namespace {

// Pairs a device status word from a DSA alert with the error code it is reported as.
struct DsaStatusCode {
    unsigned status;
    COMM_ErrCode code;
};

// Device status of a DSA alert to printer error code.
const DsaStatusCode kDsaStatusCodes[] = {
    {0x8000, COMM_END_OF_JOB},         {0x8001, COMM_ALERT_OUT_OF_PAPER},
    {0x8002, COMM_PAPER_JAM},          {0x8003, COMM_SCANNER_OPEN},
    {0x8004, COMM_ALERT_OUT_OF_PAPER_TRAY2}, {0x8005, COMM_DSA_8005},
    {0x8006, COMM_SIDE_DOOR_JAM},      {0x8007, COMM_EXIT_TRAY_JAM},
    {0x8008, COMM_DUPLEXER_JAM},       {0x8009, COMM_PAPER_TYPE_MISMATCH},
    {0x800A, COMM_DSA_800A},           {0x4010, COMM_ALIGNMENT_FAILED},
    {0x4011, COMM_PAPER_TOO_NARROW},   {0x4012, COMM_DSA_4012},
    {0x4013, COMM_NO_COMMUNICATION},   {0x4014, COMM_NO_COMMUNICATION},
    {0x4015, COMM_DSA_4015},           {0x4016, COMM_DUPLEX_SIZE_UNSUPPORTED},
    {0x4017, COMM_DSA_4017},           {0x4018, COMM_DSA_4018},
    {0x4020, COMM_DSA_4020},           {0x2051, COMM_CARTRIDGE_STALL},
    {0x205C, COMM_PRINTHEAD_PROBLEM},  {0x2002, COMM_DOCUMENT_FAILED},
    {0x0000, COMM_DSA_STATUS_ZERO},
};

}  // namespace

COMM_ErrCode AlertObject::ParseDSAAlert() {
    if (m_alert == nullptr)
        return COMM_NO_ERROR;
    // At most 256 data bytes are looked at.
    unsigned size = m_alert->GetNPADataSize();
    if (size > 256)
        size = 256;
    const unsigned char* data = m_alert->GetNPADataPtr();
    // The status word sits at offsets 15 and 16, so a packet needs at least 17 data bytes.
    // Anything shorter counts as no error.
    if (data == nullptr || size <= 16)
        return COMM_NO_ERROR;
    unsigned status = Utility::ExtractShortFromBuffer(data + 15);
    // The first matching entry wins. Statuses 0x4013 and 0x4014 give the same code, and a status
    // of zero gives COMM_DSA_STATUS_ZERO, not COMM_NO_ERROR.
    for (const DsaStatusCode& entry : kDsaStatusCodes)
        if (entry.status == status)
            return entry.code;
    // This fallback applies only when the first word matched nothing. For example, 0x1234 at
    // offset 15 followed by 0x4015 at offset 17 still gives COMM_DSA_4015. The size check keeps
    // that second read inside the data.
    if (size >= 19 && Utility::ExtractShortFromBuffer(data + 17) == 0x4015)
        return COMM_DSA_4015;
    return COMM_NO_ERROR;
}

// ---- AlertHandler ------------------------------------------------------

AlertHandler* AlertHandler::m_Instance = nullptr;

AlertHandler* AlertHandler::GetInstance() {
    static std::once_flag once;
    std::call_once(once, [] { m_Instance = new AlertHandler(); });
    return m_Instance;
}

void AlertHandler::SetPrintEngine(IPrintEngine* engine) {
    std::lock_guard<std::mutex> lock(m_engineLock);
    m_engine = engine;
}

// The engine is cleared only if it is still the current one, so a late release cannot remove an
// engine that was set after it.
void AlertHandler::ReleasePrintEngine(IPrintEngine* engine) {
    std::lock_guard<std::mutex> lock(m_engineLock);
    if (m_engine == engine)
        m_engine = nullptr;
}

void AlertHandler::toggleErrorHandling() {
    bool current = m_forwarding.load();
    // If another thread changed the flag first, the loop retries with the refreshed value. Two
    // concurrent toggles therefore give two flips.
    while (!m_forwarding.compare_exchange_weak(current, !current)) {
    }
}

int AlertHandler::Update(COMM_ErrCode code) {
    // Any nonzero code reaches the engine only as PE_COMM_ERROR; the code itself is not passed on.
    if (code == COMM_NO_ERROR || !m_forwarding.load())
        return 0;
    // The lock is held through the engine call, so ReleasePrintEngine cannot return while the
    // engine is in use.
    std::lock_guard<std::mutex> lock(m_engineLock);
    if (m_engine == nullptr)
        return 0;
    return m_engine->ErrorHandler(IPrintEngine::PE_COMM_ERROR);
}
