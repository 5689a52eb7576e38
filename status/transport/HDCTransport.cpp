#include "HDCTransport.h"

#include "ConnectionFactory.h"
#include "HostDeviceCommunication.h"
#include "NpaProtocol.h"
#include "TransportCancel.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

// --- handle -----------------------------------------------------------------

namespace {

// Every "PRINT" handle shares the one connection factory and its chain: the
// chain is torn down and the factory destroyed when the last handle goes,
// not under a handle that is still in use.
std::mutex g_printHandlesMutex;
unsigned g_printHandles = 0;

} // namespace

HostDeviceCommunication::HostDeviceCommunication(const char* kind, const char* connection)
{
    if (kind != nullptr && std::strcmp(kind, "PRINT") == 0) {
        std::lock_guard<std::mutex> lock(g_printHandlesMutex);
        factory_ = PrintConnectionFactory::GetInstance();
        try {
            factory_->connect(connection ? connection : "");
        } catch (...) {
            // Memory ran out while the chain was built: a factory that no
            // other handle uses goes, as with the last handle, so that the
            // failed creation leaves nothing behind.
            if (g_printHandles == 0) {
                factory_->disconnect();
                PrintConnectionFactory::DestroyInstance();
            }
            factory_ = nullptr;
            throw;
        }
        ++g_printHandles;
    }
}

HostDeviceCommunication::~HostDeviceCommunication()
{
    if (factory_ != nullptr) {
        std::lock_guard<std::mutex> lock(g_printHandlesMutex);
        if (--g_printHandles == 0) {
            factory_->disconnect();
            PrintConnectionFactory::DestroyInstance();
        }
        factory_ = nullptr;
    }
}

Connectable& HostDeviceCommunication::connection()
{
    static NullConnectable none;
    return factory_ != nullptr ? factory_->getConnection() : none;
}

int HostDeviceCommunication::open() { return connection().open(); }
int HostDeviceCommunication::close() { return connection().close(); }

int HostDeviceCommunication::write(const unsigned char* data, unsigned long length, tagHDCDataType type)
{
    if (data == nullptr && length > 0)
        return -1;
    Data d(data, length);
    d.setType(static_cast<uint32_t>(type));
    connection().write(d);
    if (d.getErrorCode() != 0)
        return -1;
    const uint32_t written = d.getBytesWritten();
    return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

int HostDeviceCommunication::setReadCallback(ReadCallback callback)
{
    return connection().setReadCallback(callback);
}

// --- exported functions -------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) HostDeviceCommunication*
CreateHostDeviceCommunication(const char* kind, const char* connection)
{
    return new HostDeviceCommunication(kind, connection);
}

__attribute__((visibility("default"))) int DestroyHostDeviceCommunication(HostDeviceCommunication* handle)
{
    if (handle == nullptr)
        return 9;
    delete handle;
    return 0;
}

__attribute__((visibility("default"))) int HDCOpen(HostDeviceCommunication* handle)
{
    return handle ? handle->open() : 9;
}

__attribute__((visibility("default"))) int HDCClose(HostDeviceCommunication* handle)
{
    return handle ? handle->close() : 9;
}

__attribute__((visibility("default"))) int HDCWriteTO(HostDeviceCommunication* handle, const unsigned char* data,
                                                      unsigned long length, tagHDCDataType type, double)
{
    return handle ? handle->write(data, length, type) : 9;
}

__attribute__((visibility("default"))) int HDCWrite(HostDeviceCommunication* handle, const unsigned char* data,
                                                    unsigned long length, tagHDCDataType type)
{
    return handle ? HDCWriteTO(handle, data, length, type, -1.0) : 9;
}

__attribute__((visibility("default"))) int HDCSetReadCallback(HostDeviceCommunication* handle,
                                                              int (*callback)(const unsigned char*, unsigned long))
{
    return handle ? handle->setReadCallback(callback) : 9;
}

__attribute__((visibility("default"))) void HDCSetCancelQuery(bool (*query)())
{
    transport::SetCancelQuery(query);
}

__attribute__((visibility("default"))) void HDCSetAcknowledgementWaits(unsigned waitMs, unsigned retryPauseMs,
                                                                      unsigned noAnswerReportMs)
{
    NpaWrapV3Protocol::setWaitsForTest(waitMs, retryPauseMs, noAnswerReportMs);
}

__attribute__((visibility("default"))) void HDCSetStatusCallback(void (*callback)(int status))
{
    transport::SetStatusCallback(callback);
}

__attribute__((visibility("default"))) void HDCTakeJobResult()
{
    transport::TakeJobResult();
}

// No exception leaves the library: without memory for the transport object
// the caller gets null (a later call tries again); the filter's new handler
// has seen the lack of memory, and the filter says so.
__attribute__((visibility("default"))) void* create_HDCTransport()
{
    try {
        return static_cast<CommTransport*>(HDCTransport::GetInstance());
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int destroy_HDCTransport(void*)
{
    return 0;
}

} // extern "C"

// --- HDCTransport -------------------------------------------------------------

std::atomic<int (*)(unsigned char*, int)> HDCTransport::callback_{nullptr};

HDCTransport* HDCTransport::GetInstance()
{
    static HDCTransport* instance = new HDCTransport();
    return instance;
}

HDCTransport::HDCTransport() : handle_(CreateHostDeviceCommunication("PRINT", "CUPS")) {}

HDCTransport::~HDCTransport() = default;

int HDCTransport::CT_Open(char*) { return HDCOpen(handle_) == 0 ? 0 : -1; }

int HDCTransport::CT_Close() { return HDCClose(handle_) == 0 ? 0 : -1; }

int HDCTransport::CT_Read(unsigned char*, unsigned long) { return 0; }

int HDCTransport::CT_Write(unsigned char* data, unsigned long length, unsigned long type)
{
    return HDCWrite(handle_, data, length, static_cast<tagHDCDataType>(type));
}

int HDCTransport::CT_RegisterReadCallback(int (*callback)(unsigned char*, int))
{
    callback_.store(callback);
    return HDCSetReadCallback(handle_, callback ? &HDCTransport::ReadThunk : nullptr);
}

int HDCTransport::ReadThunk(const unsigned char* data, unsigned long length)
{
    int (*cb)(unsigned char*, int) = callback_.load();
    if (cb == nullptr)
        return 0;
    // The callback's parameter is not const; it receives a copy so that
    // nothing it does reaches the chain's own buffer.
    std::string copy(reinterpret_cast<const char*>(data), data ? length : 0);
    const int n = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    return cb(reinterpret_cast<unsigned char*>(copy.empty() ? nullptr : &copy[0]), n);
}
