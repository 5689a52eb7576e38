// Printer alerts: the subject that turns alert packets into printer error
// codes and publishes them, and the observer that hands them to the status
// engine's error handling.
#ifndef VEXA_ALERTS_H
#define VEXA_ALERTS_H

#include <atomic>
#include <mutex>

#include "Communications.h"
#include "IObserver.h"
#include "ISubject.h"

class NPAObject;
class IPrintEngine;

class AlertObject : public ISubject {
public:
    // The one instance; made on first use, never destroyed.
    static AlertObject* GetInstance();

    // Parses the alert packet (borrowed for the call only) into its code.
    COMM_ErrCode GetAlertType(NPAObject* packet);
    // The code of the stored packet: 0 without one; DSA alerts by their
    // device status; 44 and 46 for the two fixed alerts; 0 for others.
    COMM_ErrCode ParseAlert();
    // The code of a device status alert (data bytes 15-16).
    COMM_ErrCode ParseDSAAlert();

    static AlertObject* _instance;

private:
    AlertObject() = default;
    NPAObject* m_alert = nullptr;   // the packet being parsed (borrowed)
};

class AlertHandler : public IObserver {
public:
    // The one instance; made on first use, never destroyed.
    static AlertHandler* GetInstance();

    // The status engine that receives alerts (null: none).
    void SetPrintEngine(IPrintEngine* engine);
    // Forgets the engine when it is the one set, after any handling of an
    // alert by it has finished (the engine calls this before it goes away).
    void ReleasePrintEngine(IPrintEngine* engine);
    // Switches the forwarding of alerts to the engine off and on.
    void toggleErrorHandling();
    bool IsForwarding() const { return m_forwarding.load(); }

    // Runs the engine's error handling for a nonzero code while forwarding
    // is on; returns its result, else 0.
    int Update(COMM_ErrCode code) override;

    static AlertHandler* m_Instance;

private:
    AlertHandler() = default;
    std::mutex m_engineLock;               // held while an alert is handled
    IPrintEngine* m_engine = nullptr;
    std::atomic<bool> m_forwarding{true};
};

#endif
