// The device command protocol's interface: the 25 operations with which the
// printer status engine queries and controls the printer, and the printer
// error and alert codes the protocol queues for the status engine.
//
// The slot order of the virtual operations is part of the binary interface
// between the separately loaded libraries: do not reorder, insert or remove.
#ifndef VEXA_COMMUNICATIONS_H
#define VEXA_COMMUNICATIONS_H

class CommTransport;
class IPrinterDictionary;

// Printer error and alert codes. 0 means no error. Codes 20-23 are unused.
enum COMM_ErrCode : int {
    COMM_NO_ERROR = 0,
    COMM_PRINTER_OFF = 1,              // printer status 3
    COMM_SCANNER_OPEN = 2,             // printer status 4; DSA 0x8003
    COMM_BUSY_PRINTING = 3,            // printer status 1
    COMM_PRINTER_BUSY = 4,             // printer status 2
    COMM_CARTS_MISSING = 5,            // both slots
    COMM_COLOR_CART_MISSING = 6,       // slot 0
    COMM_BLACK_CART_MISSING = 7,       // slot 1
    COMM_CARTS_INVALID = 8,
    COMM_COLOR_CART_INVALID = 9,
    COMM_BLACK_CART_INVALID = 10,
    COMM_CARTS_SWAPPED = 11,
    COMM_BLACK_LOW = 12,
    COMM_COLOR_LOW = 13,
    COMM_PHOTO_LOW = 14,
    COMM_BOTH_LOW = 15,
    COMM_BLACK_OUT = 16,
    COMM_COLOR_OUT = 17,
    COMM_PHOTO_OUT = 18,
    COMM_BOTH_OUT = 19,
    COMM_NO_COMMUNICATION = 24,        // DSA 0x4013, 0x4014
    COMM_JOB_NOT_COMPLETED = 25,       // jobs-completed reply 0
    COMM_WRONG_PRINTER = 26,
    COMM_LOCK_BUSY = 27,               // lock refused
    COMM_IDENTITY_UNKNOWN = 28,        // printer id 0 or configured ids missing
    COMM_REAR_DOOR_OPEN = 29,          // paper status 252
    COMM_LOWER_EXIT_TRAY = 30,         // paper status 253
    COMM_PAPER_STATUS_254 = 31,
    COMM_OUT_OF_PAPER = 32,            // paper status 255 tray 1; cache alert 0x8001
    COMM_OUT_OF_PAPER_TRAY2 = 33,      // paper status 255 tray 2; cache alert 0x8004
    COMM_ALERT_OUT_OF_PAPER = 34,      // DSA 0x8001
    COMM_ALERT_OUT_OF_PAPER_TRAY2 = 35,// DSA 0x8004
    COMM_PAPER_JAM = 36,               // 0x8002
    COMM_SIDE_DOOR_JAM = 37,           // 0x8006
    COMM_EXIT_TRAY_JAM = 38,           // 0x8007
    COMM_DUPLEXER_JAM = 39,            // DSA 0x8008
    COMM_DOCUMENT_FAILED = 40,         // 0x2002
    COMM_CARTRIDGE_STALL = 41,         // 0x2051
    COMM_PRINTHEAD_PROBLEM = 42,       // 0x205C
    COMM_ALIGNMENT_FAILED = 43,        // 0x4010
    COMM_ALERT_FF0100 = 44,            // alert identifier 0xFF0100
    COMM_DSA_STATUS_ZERO = 45,         // DSA status 0
    COMM_ALERT_BUSY = 46,              // alert identifier 0xFF800000
    COMM_DSA_8005 = 47,                // fatal, no cancel blocks at the job's end
    COMM_PAPER_TYPE_MISMATCH = 48,     // DSA 0x8009
    COMM_DSA_800A = 49,
    COMM_PAPER_TOO_NARROW = 50,        // DSA 0x4011
    COMM_DSA_4012 = 51,
    COMM_DSA_4015 = 52,
    COMM_DUPLEX_SIZE_UNSUPPORTED = 53, // DSA 0x4016
    COMM_DSA_4017 = 54,
    COMM_DSA_4018 = 55,
    COMM_DSA_4020 = 56,
    COMM_END_OF_JOB = 57,              // DSA 0x8000
    COMM_PRINTER_NOT_ANSWERING = 58,   // the transport: no acknowledgement for 5 s
    COMM_PRINTER_ANSWERS_AGAIN = 59    // the transport: answers again after 58
};

// Results of the COMM_ operations.
enum {
    COMM_RESULT_OK = 0,           // done
    COMM_RESULT_QUEUED = -1,      // the printer reported a condition; its code was queued
    COMM_RESULT_NO_REPLY = -2,    // no reply within the wait
    COMM_RESULT_UNSUPPORTED = -3  // not supported by this interface
};

// Every operation of the base returns -3 (not supported). No virtual
// destructor: the one implementation is a process-wide singleton.
class Communications {
public:
    virtual int COMM_SetTransport(CommTransport*) { return COMM_RESULT_UNSUPPORTED; }          // 0
    virtual int COMM_SetDictionary(IPrinterDictionary*) { return COMM_RESULT_UNSUPPORTED; }    // 1
    virtual int COMM_TestConnection() { return COMM_RESULT_UNSUPPORTED; }                      // 2
    virtual int COMM_PowerOn() { return COMM_RESULT_UNSUPPORTED; }                             // 3
    virtual int COMM_LockPrinter() { return COMM_RESULT_UNSUPPORTED; }                         // 4
    virtual int COMM_UnlockPrinter() { return COMM_RESULT_UNSUPPORTED; }                       // 5
    virtual int COMM_RegisterDSA() { return COMM_RESULT_UNSUPPORTED; }                         // 6
    virtual int COMM_UnregisterDSA() { return COMM_RESULT_UNSUPPORTED; }                       // 7
    virtual int COMM_GetPrinterInfo() { return COMM_RESULT_UNSUPPORTED; }                      // 8
    virtual int COMM_GetPrinterStatus() { return COMM_RESULT_UNSUPPORTED; }                    // 9
    virtual int COMM_SetupJobParameters() { return COMM_RESULT_UNSUPPORTED; }                  // 10
    virtual int COMM_StartJob() { return COMM_RESULT_UNSUPPORTED; }                            // 11
    virtual int COMM_StartPage() { return COMM_RESULT_UNSUPPORTED; }                           // 12
    virtual int COMM_SendPrintData(unsigned char*, int) { return COMM_RESULT_UNSUPPORTED; }    // 13
    virtual int COMM_EndPage() { return COMM_RESULT_UNSUPPORTED; }                             // 14
    virtual int COMM_QueryJobsCompleted() { return COMM_RESULT_UNSUPPORTED; }                  // 15
    virtual int COMM_EndJob() { return COMM_RESULT_UNSUPPORTED; }                              // 16
    virtual int COMM_GetJobStatus() { return COMM_RESULT_UNSUPPORTED; }                        // 17
    virtual int COMM_ClearErrorQueue() { return COMM_RESULT_UNSUPPORTED; }                     // 18
    virtual int COMM_PopErrorQueue() { return COMM_RESULT_UNSUPPORTED; }                       // 19
    virtual int COMM_PushErrorQueue(COMM_ErrCode) { return COMM_RESULT_UNSUPPORTED; }          // 20
    virtual int COMM_GetErrorQueueSize() { return COMM_RESULT_UNSUPPORTED; }                   // 21
    virtual int COMM_QueryPaperStatus() { return COMM_RESULT_UNSUPPORTED; }                    // 22
    virtual int COMM_ClearPaperOut() { return COMM_RESULT_UNSUPPORTED; }                       // 23
    virtual int COMM_GetCoCoData() { return COMM_RESULT_UNSUPPORTED; }                         // 24

protected:
    Communications() = default;
    ~Communications() = default;
};

#endif
