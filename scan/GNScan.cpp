// The exported GN_Scan functions: each checks the handle and calls the
// scanner object. No exception leaves the library.
#include "GNScan.h"
#include "QelScanner.h"

#include <new>

namespace {

CQelScanner* Scanner(GN_ScanHandle handle) { return static_cast<CQelScanner*>(handle); }

// Maps every failure to a SANE status: a null handle gives kScanCancelled (2), so each export
// answers 2 for a null handle. std::bad_alloc gives kScanNoMem (10) and any other exception gives
// kScanIoError (9), so no exception crosses the C interface.
template <typename Operation>
int Call(GN_ScanHandle handle, Operation operation) {
    if (!handle)
        return kScanCancelled;
    try {
        return operation(Scanner(handle));
    } catch (const std::bad_alloc&) {
        return kScanNoMem;
    } catch (...) {
        return kScanIoError;
    }
}

}  // namespace

extern "C" {

GN_ScanHandle GN_ScanCreateInstance(const void* record) {
    if (!record)
        return nullptr;
    // With nothrow new, a failed allocation returns a null handle instead of throwing. The
    // constructor copies the fields it needs out of the record.
    return new (std::nothrow) CQelScanner(static_cast<const unsigned char*>(record));
}

int GN_ScanSetCallbacks(GN_ScanHandle handle, int32_t context, GN_ScanReadCallback readCallback,
                        GN_ScanWriteCallback writeCallback, GN_ScanLogCallback logCallback) {
    // The cast makes the lambda return int like the scanner methods, since Call returns whatever
    // the operation returns.
    return Call(handle, [&](CQelScanner* s) {
        s->SetCallbacks(context, readCallback, writeCallback, logCallback);
        return static_cast<int>(kScanGood);
    });
}

int GN_ScanProperties(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->Properties(); });
}

int GN_ScanLock(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->Lock(); });
}

int GN_ScanStart(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->Start(); });
}

int GN_ScanUnlock(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->Unlock(); });
}

int GN_ScanADFStatus(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->ADFStatus(); });
}

int GN_ScanAbort(GN_ScanHandle handle) {
    return Call(handle, [](CQelScanner* s) { return s->Abort(); });
}

int GN_ScanRecord(GN_ScanHandle handle, unsigned char* buffer, int32_t maximum, int32_t* length) {
    return Call(handle, [&](CQelScanner* s) { return s->ScanRecord(buffer, maximum, length); });
}

int GN_ScanDestroyInstance(GN_ScanHandle handle) {
    // Going through Call makes a null handle report 2. The destructor only clears the callbacks,
    // so the process-wide carried packet bytes and feeder status remain for the next instance. The
    // handle must not be used after this call.
    return Call(handle, [](CQelScanner* s) {
        delete s;
        return static_cast<int>(kScanGood);
    });
}

}  // extern "C"
