// Stand-ins for the user messages (libmurrel.so), the device command protocol
// (libtorvel.so) and the device transport (libwendrix.so): one source, built
// three times with STUB_MURREL, STUB_TORVEL or STUB_WENDRIX defined. Each
// returns a process-wide object from "create_", does nothing in "destroy_"
// and logs every call. VEXA_STUB_NULL_<class> makes "create_" return null.
#include "CommTransport.h"
#include "Communications.h"
#include "IPrinterDictionary.h"
#include "StubLog.h"
#include "UserIO.h"

#include <atomic>

#if defined(STUB_WENDRIX)
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

#if defined(STUB_MURREL)
class StubUserIO : public UserIO {
public:
    int UIO_WarningMessage(UIO_ErrorMessages id) override { return log("Warning", id); }
    int UIO_InfoMessage(UIO_ErrorMessages id, int) override { return log("Info", id); }
    int UIO_ErrorMessage(UIO_ErrorMessages id) override { return log("Error", id); }
    int UIO_FatalMessage(UIO_ErrorMessages id) override { return log("Fatal", id); }
    int UIO_NotifyUser(UIO_ErrorMessages id, UIO_MsgType, UIO_UserOptions, int) override
    {
        return log("Notify", id);
    }

private:
    int log(const char* what, int id)
    {
        stubLog("murrel UIO_%sMessage %d", what, id);
        return 0;
    }
};
StubUserIO instance;
#elif defined(STUB_TORVEL)
class StubComm : public Communications {
public:
    int COMM_SetTransport(CommTransport* transport) override
    {
        stubLog("torvel COMM_SetTransport %s", transport ? "set" : "null");
        return 0;
    }
    int COMM_SetDictionary(IPrinterDictionary* dictionary) override
    {
        stubLog("torvel COMM_SetDictionary %s", dictionary ? "set" : "null");
        return 0;
    }
};
StubComm instance;
#elif defined(STUB_WENDRIX)
// Like the real transport, CT_Open starts a reader thread that stays
// blocked in a read until the process ends: the filter must exit cleanly
// with it (the library is never unmapped, -z nodelete).
void* readForever(void* arg)
{
    int fd = *static_cast<int*>(arg);
    unsigned char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    return nullptr;
}

class StubTransport : public CommTransport {
public:
    int CT_Open(char* name) override
    {
        stubLog("wendrix CT_Open %s", name ? name : "null");
        static int fds[2] = {-1, -1};
        pthread_t reader;
        if (fds[0] < 0 && pipe(fds) == 0 &&
            pthread_create(&reader, nullptr, readForever, &fds[0]) == 0)
            pthread_detach(reader);
        return 0;
    }
    int CT_Close() override
    {
        stubLog("wendrix CT_Close");
        return 0;
    }
    int CT_Read(unsigned char*, unsigned long) override
    {
        stubLog("wendrix CT_Read");
        return 0;
    }
    int CT_Write(unsigned char*, unsigned long length, unsigned long type) override
    {
        stubLog("wendrix CT_Write %lu %lu", length, type);
        return static_cast<int>(length);
    }
    int CT_RegisterReadCallback(int (*)(unsigned char*, int)) override { return 0; }
};
StubTransport instance;
#endif

}  // namespace

#if defined(STUB_MURREL)
extern "C" UserIO* create_UIO_CLI()
{
    stubLog("murrel create_UIO_CLI");
    if (stubInt("NULL_UIO_CLI", 0))
        return nullptr;
    return &instance;
}
extern "C" void destroy_UIO_CLI(UserIO*)
{
    stubLog("murrel destroy_UIO_CLI");
}
#elif defined(STUB_TORVEL)
extern "C" Communications* create_NPA407Comm()
{
    stubLog("torvel create_NPA407Comm");
    // 1: no object; 2: no memory to make it.
    if (stubInt("NULL_NPA407Comm", 0) == 2)
        return static_cast<decltype(&instance)>(stubCreateOutOfMemory());
    if (stubInt("NULL_NPA407Comm", 0))
        return nullptr;
    return &instance;
}
extern "C" int destroy_NPA407Comm(Communications*)
{
    stubLog("torvel destroy_NPA407Comm");
    return 0;
}
// VEXA_STUB_THREAD_FAILED_AT=N: a thread of the protocol failed (and said
// so) before the Nth question.
extern "C" bool COMMThreadFailed()
{
    static std::atomic<long> asked(0);
    const long at = stubInt("THREAD_FAILED_AT", 0);
    return at > 0 && ++asked >= at;
}
#elif defined(STUB_WENDRIX)
extern "C" CommTransport* create_HDCTransport()
{
    stubLog("wendrix create_HDCTransport");
    // 1: no object; 2: no memory to make it.
    if (stubInt("NULL_HDCTransport", 0) == 2)
        return static_cast<decltype(&instance)>(stubCreateOutOfMemory());
    if (stubInt("NULL_HDCTransport", 0))
        return nullptr;
    return &instance;
}
extern "C" int destroy_HDCTransport(CommTransport*)
{
    stubLog("wendrix destroy_HDCTransport");
    return 0;
}
#endif
