// Builds and tears down the transport chain.
#ifndef VEXA_TRANSPORT_CONNECTIONFACTORY_H
#define VEXA_TRANSPORT_CONNECTIONFACTORY_H

#include "Connectable.h"

#include <string>

class ConnectionFactory {
public:
    virtual ~ConnectionFactory();

    bool connect(const std::string& connection) { return doConnect(connection); }
    void disconnect() { doDisconnect(); }
    // The top link, or the shared NullConnectable while not connected.
    Connectable& getConnection() { return doGetConnection(); }

protected:
    virtual bool doConnect(const std::string& connection);
    virtual void doDisconnect();
    virtual Connectable& doGetConnection();

    Connectable* top_ = nullptr;

    static NullConnectable _nc;
};

// Builds Printer -> BufferingProtocol -> NpaWrapV3Protocol -> NpaProtocol ->
// CupsPrintAdapter, after publishing the chain's settings as environment
// variables (the links read them in their constructors).
class PrintConnectionFactory : public ConnectionFactory {
public:
    static PrintConnectionFactory* GetInstance();
    static void DestroyInstance();
    ~PrintConnectionFactory() override;

protected:
    bool doConnect(const std::string& connection) override;
    void doDisconnect() override;
    Connectable& doGetConnection() override;

private:
    PrintConnectionFactory();
    static PrintConnectionFactory* instance_;
};

#endif
