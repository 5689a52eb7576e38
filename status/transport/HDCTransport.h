// The transport object the filter loads by class name, and the handle behind
// the flat exported functions.
#ifndef VEXA_TRANSPORT_HDCTRANSPORT_H
#define VEXA_TRANSPORT_HDCTRANSPORT_H

#include "CommTransport.h"
#include "Connectable.h"

#include <atomic>

class ConnectionFactory;

class HostDeviceCommunication {
public:
    HostDeviceCommunication(const char* kind, const char* connection);
    ~HostDeviceCommunication();

    int open();
    int close();
    int write(const unsigned char* data, unsigned long length, tagHDCDataType type);
    int setReadCallback(ReadCallback callback);

private:
    Connectable& connection();

    ConnectionFactory* factory_ = nullptr;
};

// Process-wide singleton over a "PRINT" handle; never destroyed.
class HDCTransport : public CommTransport {
public:
    static HDCTransport* GetInstance();

    int CT_Open(char* name) override;
    int CT_Close() override;
    int CT_Read(unsigned char* buffer, unsigned long size) override;
    int CT_Write(unsigned char* data, unsigned long length, unsigned long type) override;
    int CT_RegisterReadCallback(int (*callback)(unsigned char* data, int length)) override;

private:
    HDCTransport();
    ~HDCTransport();

    // Calls the registered callback with the argument types it was written
    // for; the chain delivers (const unsigned char*, unsigned long).
    static int ReadThunk(const unsigned char* data, unsigned long length);

    HostDeviceCommunication* handle_;
    static std::atomic<int (*)(unsigned char*, int)> callback_;
};

#endif
