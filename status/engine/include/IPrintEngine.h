// The printer status engine's interface, as the print filter drives it.
//
// The slot order of the virtual operations is part of the binary interface
// between the filter and the separately loaded status engine library: do not
// reorder, insert or remove. There is no virtual destructor: the object is
// destroyed by the library's exported "destroy_PrintEngine".
#ifndef VEXA_IPRINTENGINE_H
#define VEXA_IPRINTENGINE_H

class IPrinterDictionary;
class UserIO;
class CommTransport;
class Communications;

class IPrintEngine {
public:
    enum PE_States : int {
        PE_IDLE = 0,
        PE_PRINTING = 1,
        PE_CANCEL = 2,
        PE_ERROR = 3
    };

    enum PE_ErrCode : int {
        PE_OK = 0,
        PE_NOT_ALLOWED = 1,
        PE_COMM_ERROR = 2,
        PE_CANCELLED = 3
    };

    virtual int Initialize(IPrinterDictionary* dictionary, UserIO* userIO,
                           CommTransport* transport, Communications* comm) = 0;   // 0
    virtual void ChangeState(PE_States newState) = 0;                              // 1
    virtual void RevertState() = 0;                                                // 2
    virtual PE_ErrCode ErrorHandler(PE_ErrCode code) = 0;                          // 3
    virtual int PrePrint() = 0;                                                    // 4
    virtual int StartJob() = 0;                                                    // 5
    virtual int StartPage() = 0;                                                   // 6
    virtual int SendPrintData(unsigned char* data, int length) = 0;                // 7
    virtual int EndPage() = 0;                                                     // 8
    virtual void EndJob() = 0;                                                     // 9
    virtual int PostPrint() = 0;                                                   // 10
    virtual int PowerOn() = 0;                                                     // 11
    virtual int TestConnection() = 0;                                              // 12
    virtual int GetPrinterStatus() = 0;                                            // 13
    virtual int RegisterForAlerts() = 0;                                           // 14
    virtual int GetPrinterInfo() = 0;                                              // 15
    virtual void CancelJob() = 0;                                                  // 16
    virtual void SetCancelJobPtr(bool (*cancelQuery)()) = 0;                       // 17
    virtual PE_States GetCurrentState() = 0;                                       // 18

protected:
    IPrintEngine() = default;
    ~IPrintEngine() = default;
};

// Exported by libstatora, unmangled.
extern "C" {
typedef IPrintEngine* (*create_PrintEngine_t)();
typedef int (*destroy_PrintEngine_t)(IPrintEngine*);
}

#endif
