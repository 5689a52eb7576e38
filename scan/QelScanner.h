// The scanner object behind a GN_Scan handle: the scanner's command language,
// the NPA framing of commands, the parsing of replies and data packets and the
// joining of received data into image lines.
#ifndef VEXA_QELSCANNER_H
#define VEXA_QELSCANNER_H

#include "GNScan.h"

#include <cstddef>
#include <cstdint>

// SANE status numbers the library answers with.
enum ScanStatus : int {
    kScanGood = 0,
    kScanUnsupported = 1,
    kScanCancelled = 2,
    kScanDeviceBusy = 3,
    kScanInvalid = 4,
    kScanEof = 5,
    kScanJammed = 6,
    kScanIoError = 9,
    kScanNoMem = 10,
    kScanAccessDenied = 11,
};

class CQelScanner {
public:
    // Indexes into the command template table.
    enum CommandIndex {
        kCmdAbort = 0,
        kCmdADFStatus = 1,
        kCmdProperties = 2,
        kCmdLock = 3,
        kCmdStart = 4,
        kCmdUnlock = 5,
        kCmdData = 6,
    };

    static constexpr int kCommandSize = 8;
    static constexpr int kParameterSize = 24;
    static constexpr int kReplySize = 500;
    static constexpr int kMaxReadSize = 4096;
    static constexpr int kLineBufferSize = 30600;
    static constexpr int kStatusPacketSize = 9;
    // Replies that do not echo the command are skipped; after this many in a
    // row the exchange gives up instead of reading for ever.
    static constexpr int kMaxSkippedReplies = 65536;
    static constexpr int kLogLevel = 50;

    // Copies the scan parameters out of the back end's record.
    explicit CQelScanner(const unsigned char* record);
    virtual ~CQelScanner();

    void SetCallbacks(int32_t context, GN_ScanReadCallback readCallback,
                      GN_ScanWriteCallback writeCallback, GN_ScanLogCallback logCallback);

    int Properties();
    int Lock();
    int Start();
    int Unlock();
    int ADFStatus();
    int Abort();
    int ScanRecord(unsigned char* buffer, int32_t maximum, int32_t* length);

    // Wraps a command of `size` bytes in the NPA frame; returns the frame size
    // (0 when `capacity` is too small).
    static size_t NPAWrap(const unsigned char* command, size_t size, unsigned char* frame,
                          size_t capacity);
    // First step of the reply flag mapping: 1 to 6 for the flags 0x81 to 0x86.
    static int CheckFlag(unsigned char flag);
    // Second step: the SANE status of a CheckFlag result.
    static int ConvertFlag(int check);

private:
    int Exchange(int index);
    int DataWrite(int index);
    int ReadReply(int index);
    void Log(const char* format) const;
    void Log(const char* format, int value) const;
    // Length in bytes of one image line, or -1 when it is not 1 to 30,600.
    int LineLength() const;
    void BuildLines(int lineLength, unsigned char* buffer, int32_t maximum, int32_t* length);
    void OrderLine(int lineLength, unsigned char* out) const;

    int32_t m_iCallbackContext = 0;
    GN_ScanReadCallback m_pfnReadCallback = nullptr;
    GN_ScanWriteCallback m_pfnWriteCallback = nullptr;
    GN_ScanLogCallback m_pfnLogCallback = nullptr;
    int32_t m_iBytesPerPixel = 0;
    int32_t m_iScanSetting1 = 0;
    int32_t m_iScanSetting2 = 0;
    int32_t m_iScanSetting3 = 0;
    int32_t m_iFiltering = 0;
    uint32_t m_dwScanWidthPx = 0;
    uint32_t m_dwScanHeightPx = 0;
    uint32_t m_dwOffsetHorzPx = 0;
    uint32_t m_dwOffsetVertPx = 0;
    int32_t m_iResXdpi = 0;
    int32_t m_iResYdpi = 0;
};

#endif
