// A fake scanner back end for the tests: it registers the read, write and log
// callbacks, decodes and checks every command frame the library writes, and
// plays the scanner's side (replies, scripted reads of data packets, errors).
#ifndef VEXA_SCAN_FAKESCANNER_H
#define VEXA_SCAN_FAKESCANNER_H

#include "GNScan.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// SANE status numbers, as the back end knows them.
enum : int {
    kGood = 0,
    kUnsupported = 1,
    kCancelled = 2,
    kBusy = 3,
    kInvalid = 4,
    kEof = 5,
    kJammed = 6,
    kIoError = 9,
    kNoMem = 10,
    kDenied = 11,
};

// Offsets of the values in the back end's scan-parameter record.
struct ScanParameters {
    int32_t resolution = 300;   // 448
    int32_t bytesPerPixel = 3;  // 520
    int32_t filtering = 0;      // 532
    int32_t setting1 = 1;       // 548
    int32_t setting2 = 2;       // 552
    int32_t setting3 = 3;       // 556
    int32_t right = 4;          // 564
    int32_t bottom = 10;        // 568
    int32_t left = 0;           // 572
    int32_t top = 0;            // 576
};
Bytes MakeRecord(const ScanParameters& p);

// One answer of the read callback.
struct FakeRead {
    int result = 0;
    Bytes bytes;
    bool lieAboutLength = false;  // report `reportedLength` instead of the byte count
    int32_t reportedLength = 0;
};

// Data packet: 1B 53 02, length (payload + 1) little-endian at 4-5, status at 8.
Bytes DataPacket(const Bytes& payload, unsigned char status = 0);
Bytes StatusPacket(unsigned char status);
Bytes Concat(std::initializer_list<Bytes> parts);

// Decodes an NPA command frame; returns false and says why when malformed.
bool DecodeFrame(const Bytes& frame, Bytes* command, std::string* why);

class FakeScanner {
public:
    FakeScanner();
    ~FakeScanner();
    FakeScanner(const FakeScanner&) = delete;
    FakeScanner& operator=(const FakeScanner&) = delete;

    int32_t Context() const { return m_context; }
    int Register(GN_ScanHandle handle);

    void QueueRead(Bytes bytes, int result = 0);
    void QueueReply(unsigned char code, unsigned char flag, unsigned char byte7 = 0);

    // Scanner behaviour.
    bool autoReply = true;           // answer each command with `replyFlag`
    unsigned char replyFlag = 0x80;
    unsigned char replyByte7 = 0;
    int writeResult = 0;
    bool endlessForeignReplies = false;  // once the script is used up
    std::deque<FakeRead> reads;

    // What the library did.
    std::vector<Bytes> frames;
    std::vector<Bytes> commands;
    std::vector<int32_t> readCapacities;

    // Log lines of every library call (the log callback has no context).
    static std::vector<std::string> logLines;
    static bool HasLog(const std::string& line);

private:
    static int ReadCallback(int32_t context, unsigned char* buffer, int32_t* length);
    static int WriteCallback(int32_t context, const unsigned char* buffer, int32_t* length);
    static void LogCallback(int level, const char* format, ...);
    static FakeScanner* Find(int32_t context);

    int Read(unsigned char* buffer, int32_t* length);
    int Write(const unsigned char* buffer, int32_t length);

    int32_t m_context;
};

#endif
