#include "QelScanner.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// The last feeder status reported by the scanner; part of the exported interface.
int32_t iScanADFStatus = 0;

namespace {

// Command templates: ESC "S", the command code, 0, the parameter block length
// (16-bit little-endian), 0x80 for commands that are answered, 0.
const unsigned char AIO_ESC_CMD[7][CQelScanner::kCommandSize] = {
    {0x1B, 0x53, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00},  // abort
    {0x1B, 0x53, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00},  // feeder status
    {0x1B, 0x53, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00},  // properties
    {0x1B, 0x53, 0x05, 0x00, 0x18, 0x00, 0x80, 0x00},  // lock
    {0x1B, 0x53, 0x01, 0x00, 0x18, 0x00, 0x80, 0x00},  // start
    {0x1B, 0x53, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00},  // unlock
    {0x1B, 0x53, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},  // data (heads every data packet)
};

const unsigned char kFrameMarker[4] = {0xAA, 0xBB, 0xCC, 0xDD};
constexpr size_t kFrameOverhead = 20;  // 12 header bytes and two 4-byte markers
constexpr size_t kMaxFrameSize = CQelScanner::kCommandSize + CQelScanner::kParameterSize + kFrameOverhead + 3;

// Process-wide stream state: the library serves one scan at a time.
// Bytes of an incomplete packet, kept for the next read.
std::vector<unsigned char> m_ScanRecordBuffer;
// The image line being assembled and its fill count.
unsigned char m_ScanLineBuffer[CQelScanner::kLineBufferSize];
int m_iTempIndex = 0;
// Payload received but not yet joined into lines, because the lines it
// completes did not fit into the caller's maximum; delivered by later calls.
std::vector<unsigned char> m_PendingPayload;
// Input/output errors of data reads since the last reset.
int iUSBCommErrCtr = 0;

int32_t ReadInt32(const unsigned char* record, size_t offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void PutLE32(uint32_t value, unsigned char* out) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

void PutLE16(uint32_t value, unsigned char* out) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

bool IsDataHeader(const unsigned char* bytes, size_t count) {
    return std::memcmp(bytes, AIO_ESC_CMD[CQelScanner::kCmdData], std::min<size_t>(count, 3)) == 0;
}

}  // namespace

CQelScanner::CQelScanner(const unsigned char* record)
    : m_iBytesPerPixel(ReadInt32(record, 520)),
      m_iScanSetting1(ReadInt32(record, 548)),
      m_iScanSetting2(ReadInt32(record, 552)),
      m_iScanSetting3(ReadInt32(record, 556)),
      m_iFiltering(ReadInt32(record, 532)),
      // Edges are pixel positions; the differences wrap as 32-bit values.
      m_dwScanWidthPx(static_cast<uint32_t>(ReadInt32(record, 564)) -
                      static_cast<uint32_t>(ReadInt32(record, 572))),
      m_dwScanHeightPx(static_cast<uint32_t>(ReadInt32(record, 568)) -
                       static_cast<uint32_t>(ReadInt32(record, 576))),
      m_dwOffsetHorzPx(static_cast<uint32_t>(ReadInt32(record, 572))),
      m_dwOffsetVertPx(static_cast<uint32_t>(ReadInt32(record, 576))),
      m_iResXdpi(ReadInt32(record, 448)),
      m_iResYdpi(ReadInt32(record, 448)) {
    // A new instance starts a new line. The carried packet bytes and the
    // feeder status are kept.
    m_iTempIndex = 0;
    m_PendingPayload.clear();
    iUSBCommErrCtr = 0;
}

CQelScanner::~CQelScanner() {
    m_iCallbackContext = 0;
    m_pfnReadCallback = nullptr;
    m_pfnWriteCallback = nullptr;
}

void CQelScanner::SetCallbacks(int32_t context, GN_ScanReadCallback readCallback,
                               GN_ScanWriteCallback writeCallback, GN_ScanLogCallback logCallback) {
    m_iCallbackContext = context;
    m_pfnReadCallback = readCallback;
    m_pfnWriteCallback = writeCallback;
    m_pfnLogCallback = logCallback;
}

void CQelScanner::Log(const char* format) const {
    if (m_pfnLogCallback)
        m_pfnLogCallback(kLogLevel, format);
}

void CQelScanner::Log(const char* format, int value) const {
    if (m_pfnLogCallback)
        m_pfnLogCallback(kLogLevel, format, value);
}

// ---------------------------------------------------------------------------
// Commands and replies

// NPA frame: A5, the number of bytes after the length field (16-bit
// big-endian), 10 01 83, the marker AA BB CC DD, the number of marker copies
// at the end (2), the pad count P, P zero bytes, the command, and the marker
// twice. The frame length is the command length plus 20, rounded up to a
// multiple of 4.
size_t CQelScanner::NPAWrap(const unsigned char* command, size_t size, unsigned char* frame,
                            size_t capacity) {
    const size_t total = (size + kFrameOverhead + 3) / 4 * 4;
    const size_t pad = total - (size + kFrameOverhead);
    if (total > capacity || total - 3 > 0xFFFF)
        return 0;
    size_t at = 0;
    frame[at++] = 0xA5;
    frame[at++] = static_cast<unsigned char>((total - 3) >> 8);
    frame[at++] = static_cast<unsigned char>(total - 3);
    frame[at++] = 0x10;
    frame[at++] = 0x01;
    frame[at++] = 0x83;
    std::memcpy(frame + at, kFrameMarker, 4);
    at += 4;
    frame[at++] = 2;  // marker copies at the end of the frame
    frame[at++] = static_cast<unsigned char>(pad);
    std::memset(frame + at, 0, pad);
    at += pad;
    std::memcpy(frame + at, command, size);
    at += size;
    std::memcpy(frame + at, kFrameMarker, 4);
    std::memcpy(frame + at + 4, kFrameMarker, 4);
    return at + 8;
}

// Writes command `index`; the lock and start commands carry the 24-byte
// parameter block: the three setting bytes and the filtering byte, width,
// height, horizontal and vertical offset (32-bit little-endian) and the two
// resolutions (16-bit little-endian).
int CQelScanner::DataWrite(int index) {
    if (index < kCmdAbort || index > kCmdUnlock)
        return kScanUnsupported;
    unsigned char command[kCommandSize + kParameterSize];
    std::memcpy(command, AIO_ESC_CMD[index], kCommandSize);
    size_t size = kCommandSize;
    if (index == kCmdLock || index == kCmdStart) {
        Log("DataWrite: m_dwScanWidthPx: %d\n", static_cast<int>(m_dwScanWidthPx));
        Log("DataWrite: m_dwScanHeightPx: %d\n", static_cast<int>(m_dwScanHeightPx));
        Log("DataWrite: m_iResXdpi: %d\n", m_iResXdpi);
        Log("DataWrite: m_iResYdpi: %d\n", m_iResYdpi);
        Log("DataWrite: m_dwOffsetHorzPx: %d\n", static_cast<int>(m_dwOffsetHorzPx));
        Log("DataWrite: m_dwOffsetVertPx: %d\n", static_cast<int>(m_dwOffsetVertPx));
        Log("DataWrite: m_iFiltering: %d\n", m_iFiltering);
        unsigned char* p = command + kCommandSize;
        p[0] = static_cast<unsigned char>(m_iScanSetting1);
        p[1] = static_cast<unsigned char>(m_iScanSetting2);
        p[2] = static_cast<unsigned char>(m_iScanSetting3);
        p[3] = static_cast<unsigned char>(m_iFiltering);
        PutLE32(m_dwScanWidthPx, p + 4);
        PutLE32(m_dwScanHeightPx, p + 8);
        PutLE32(m_dwOffsetHorzPx, p + 12);
        PutLE32(m_dwOffsetVertPx, p + 16);
        PutLE16(static_cast<uint32_t>(m_iResXdpi), p + 20);
        PutLE16(static_cast<uint32_t>(m_iResYdpi), p + 22);
        size += kParameterSize;
    }
    unsigned char frame[kMaxFrameSize];
    const size_t frameSize = NPAWrap(command, size, frame, sizeof frame);
    if (frameSize == 0)
        return kScanNoMem;
    int32_t length = static_cast<int32_t>(frameSize);
    return m_pfnWriteCallback(m_iCallbackContext, frame, &length);
}

int CQelScanner::CheckFlag(unsigned char flag) {
    return (flag >= 0x81 && flag <= 0x86) ? flag - 0x80 : 0;
}

int CQelScanner::ConvertFlag(int check) {
    switch (check) {
    case 1: return kScanInvalid;
    case 2:
    case 3: return kScanDeviceBusy;
    case 4: return kScanAccessDenied;
    case 5:
    case 6: return kScanIoError;
    default: return kScanGood;
    }
}

// A reply echoes bytes 0-2 of the command; byte 6 is its status flag and, in
// the feeder status reply, byte 7 the feeder status.
int CQelScanner::ReadReply(int index) {
    const unsigned char* command = AIO_ESC_CMD[index];
    unsigned char reply[kReplySize];
    int32_t length = 0;
    // Replies that do not echo the command (stale replies, data of an
    // earlier scan) are skipped.
    for (int skipped = 0;; ++skipped) {
        if (skipped == kMaxSkippedReplies) {
            Log("ReadReply: no reply to command %d\n", command[2]);
            return kScanIoError;
        }
        std::memset(reply, 0, sizeof reply);
        length = kReplySize;
        const int result = m_pfnReadCallback(m_iCallbackContext, reply, &length);
        if (result != kScanGood)
            return result;
        if (length < 0 || length > kReplySize) {
            Log("ReadReply: bad reply length %d\n", length);
            return kScanIoError;
        }
        if (length >= 3 && std::memcmp(reply, command, 3) == 0)
            break;
    }
    // The status flag is byte 6; the feeder status reply also carries byte 7.
    const int needed = index == kCmdADFStatus ? 8 : 7;
    if (length < needed) {
        Log("ReadReply: short reply of %d bytes\n", length);
        return kScanIoError;
    }
    if (index == kCmdADFStatus)
        iScanADFStatus = reply[7] <= 3 ? reply[7] : 0;
    const int check = CheckFlag(reply[6]);
    Log("CheckFlag: %d\n", check);
    const int status = ConvertFlag(check);
    Log("ConvertFlag: %d\n", status);
    return status;
}

int CQelScanner::Exchange(int index) {
    if (!m_pfnReadCallback || !m_pfnWriteCallback)
        return kScanInvalid;
    const int result = DataWrite(index);
    if (result != kScanGood)
        return result;
    return ReadReply(index);
}

int CQelScanner::Properties() { return Exchange(kCmdProperties); }
int CQelScanner::Lock() { return Exchange(kCmdLock); }
int CQelScanner::Start() { return Exchange(kCmdStart); }
int CQelScanner::Unlock() { return Exchange(kCmdUnlock); }

int CQelScanner::ADFStatus() {
    if (!m_pfnReadCallback || !m_pfnWriteCallback)
        return kScanInvalid;
    int result = Exchange(kCmdADFStatus);
    // The feeder cannot serve these modes.
    if (iScanADFStatus == 2 && (m_iFiltering == 4 || m_iResXdpi == 1200))
        result = kScanUnsupported;
    return result;
}

int CQelScanner::Abort() {
    const int result = m_pfnWriteCallback ? DataWrite(kCmdAbort) : kScanInvalid;
    // The partly assembled line, and what was received behind it, belong to
    // the aborted scan.
    m_iTempIndex = 0;
    m_PendingPayload.clear();
    return result;
}

// ---------------------------------------------------------------------------
// Scan data

int CQelScanner::LineLength() const {
    const int64_t length = static_cast<int64_t>(m_dwScanWidthPx) * m_iBytesPerPixel;
    return (length >= 1 && length <= kLineBufferSize) ? static_cast<int>(length) : -1;
}

void CQelScanner::OrderLine(int lineLength, unsigned char* out) const {
    if (iScanADFStatus == 1) {
        // Mirrored left to right; with 3-byte pixels this also turns
        // blue-green-red into red-green-blue.
        std::reverse_copy(m_ScanLineBuffer, m_ScanLineBuffer + lineLength, out);
        return;
    }
    std::memcpy(out, m_ScanLineBuffer, lineLength);
    if (m_iBytesPerPixel == 3) {
        for (int i = 0; i + 2 < lineLength; i += 3)
            std::swap(out[i], out[i + 2]);
    }
}

void CQelScanner::BuildLines(int lineLength, unsigned char* buffer, int32_t maximum, int32_t* length) {
    size_t used = 0;
    while (used < m_PendingPayload.size()) {
        // Only start or continue a line that will fit behind the lines
        // already placed in this call.
        if (static_cast<int64_t>(*length) + lineLength > maximum)
            break;
        const size_t take = std::min(static_cast<size_t>(lineLength - m_iTempIndex),
                                     m_PendingPayload.size() - used);
        std::memcpy(m_ScanLineBuffer + m_iTempIndex, m_PendingPayload.data() + used, take);
        m_iTempIndex += static_cast<int>(take);
        used += take;
        if (m_iTempIndex == lineLength) {
            OrderLine(lineLength, buffer + *length);
            *length += lineLength;
            m_iTempIndex = 0;
        }
    }
    m_PendingPayload.erase(m_PendingPayload.begin(), m_PendingPayload.begin() + used);
}

// Data packet: 1B 53 02, bytes 4-5 a little-endian length counting the status
// byte 8 and the payload that follows it. A block of exactly one payload-less
// packet is a status packet whose status byte gives the result. Incomplete
// packets are carried to the next call; the payload is joined into lines.
int CQelScanner::ScanRecord(unsigned char* buffer, int32_t maximum, int32_t* length) {
    if (!length)
        return kScanInvalid;
    *length = 0;
    if (!m_pfnReadCallback || !buffer)
        return kScanInvalid;
    const int lineLength = LineLength();
    if (lineLength < 0) {
        Log("ScanRecord: image line does not fit the line buffer: %d pixels\n",
            static_cast<int>(m_dwScanWidthPx));
        return kScanInvalid;
    }
    if (maximum < lineLength) {
        Log("ScanRecord: maximum below one image line: %d\n", maximum);
        return kScanInvalid;
    }

    // Lines still owed from earlier reads are delivered before reading more.
    if (m_iTempIndex + m_PendingPayload.size() >= static_cast<size_t>(lineLength)) {
        BuildLines(lineLength, buffer, maximum, length);
        return kScanGood;
    }

    const int32_t readSize = std::min<int32_t>(maximum, kMaxReadSize);
    const size_t carried = m_ScanRecordBuffer.size();
    const size_t blockSize = static_cast<size_t>(readSize) + carried;
    std::vector<unsigned char> payload;
    std::vector<unsigned char> block;
    Log("ScanRecord: malloc BGRTempBuffer: %d\n", static_cast<int>(blockSize));
    try {
        payload.reserve(blockSize);
    } catch (const std::bad_alloc&) {
        Log("ScanRecord: unable to allocate memory for             BGRTempBuffer.\n");
        return kScanNoMem;
    }
    Log("ScanRecord: malloc USBReadBuffer: %d\n", static_cast<int>(blockSize));
    try {
        block.assign(blockSize, 0);
    } catch (const std::bad_alloc&) {
        Log("ScanRecord: unable to allocate memory for             USBReadBuffer.\n");
        return kScanNoMem;
    }

    if (carried)
        std::memcpy(block.data(), m_ScanRecordBuffer.data(), carried);
    int32_t received = readSize;
    const int readResult = m_pfnReadCallback(m_iCallbackContext, block.data() + carried, &received);
    Log("ScanRecord: iResult = %d\n", readResult);
    if (readResult == kScanIoError) {
        ++iUSBCommErrCtr;
        Log("ScanRecord: iUSBCommErrCtr = %d\n", iUSBCommErrCtr);
        if (iUSBCommErrCtr == 5) {
            iUSBCommErrCtr = 0;
            Log("ScanRecord: iUSBCommErrCtr = 0\n");
            Log("ScanRecord: iResult = %d.\n", kScanIoError);
            return kScanIoError;
        }
    }
    if (received < 0 || received > readSize) {
        // The read claims bytes that cannot be in the buffer; the carried
        // bytes stay carried.
        Log("ScanRecord: bad read length %d\n", received);
        return kScanIoError;
    }

    const size_t total = carried + static_cast<size_t>(received);
    const unsigned char* data = block.data();
    m_ScanRecordBuffer.clear();
    int result = kScanGood;

    if (total < kStatusPacketSize) {
        // The start of a data packet is kept for the next read; anything else
        // (a stray reply) is dropped.
        if (total > 0 && IsDataHeader(data, total)) {
            try {
                m_ScanRecordBuffer.assign(data, data + total);
            } catch (const std::bad_alloc&) {
                Log("ScanRecord: unable to allocate memory for                         m_ScanRecordBuffer.\n");
                return kScanNoMem;
            }
        }
        Log("ScanRecord: Got %d bytes of data. Will retry reading.\n", static_cast<int>(total));
        return kScanGood;
    }

    if (total == kStatusPacketSize && IsDataHeader(data, 3) && (data[4] | (data[5] << 8)) == 1) {
        // A status packet alone in the block: its status byte is the result.
        static const struct {
            int result;
            const char* format;
        } kStatus[6] = {
            {kScanGood, "ScanRecord: iResult = %d\t SANE_STATUS_GOOD\n"},
            {kScanEof, "ScanRecord: iResult = %d\t SANE_STATUS_EOF\n"},
            {kScanNoMem, "ScanRecord: iResult = %d\t SANE_STATUS_NO_MEM\n"},
            {kScanCancelled, "ScanRecord: iResult = %d\t SANE_STATUS_CANCELLED\n"},
            {kScanIoError, "ScanRecord: iResult = %d\t SANE_STATUS_IO_ERROR\n"},
            {kScanJammed, "ScanRecord: iResult = %d\t SANE_STATUS_JAMMED\n"},
        };
        const unsigned status = data[8] < 6 ? data[8] : 3;
        Log(kStatus[status].format, kStatus[status].result);
        return kStatus[status].result;
    }

    // Data packets. A nine-byte block that is not a complete status packet is
    // the start of a longer data packet and is carried like one.
    size_t at = 0;
    while (true) {
        const size_t remaining = total - at;
        if (remaining < kStatusPacketSize) {
            try {
                m_ScanRecordBuffer.assign(data + at, data + total);
            } catch (const std::bad_alloc&) {
                Log("ScanRecord: unable to allocate memory for                         m_ScanRecordBuffer.\n");
                return kScanNoMem;
            }
            break;
        }
        if (!IsDataHeader(data + at, 3)) {
            Log("ScanRecord: incorrect packet header\n");
            result = kScanCancelled;
            break;
        }
        const size_t field = data[at + 4] | (data[at + 5] << 8);
        if (field == 0) {
            // The length counts the status byte, so it is at least 1.
            Log("ScanRecord: incorrect packet length\n");
            result = kScanCancelled;
            break;
        }
        const size_t payloadSize = field - 1;
        if (at + kStatusPacketSize + payloadSize >= total) {
            // Incomplete, or ending exactly at the block's end: read again
            // with the next block.
            try {
                m_ScanRecordBuffer.assign(data + at, data + total);
            } catch (const std::bad_alloc&) {
                Log("ScanRecord: unable to allocate memory for                         m_ScanRecordBuffer.\n");
                return kScanNoMem;
            }
            break;
        }
        payload.insert(payload.end(), data + at + kStatusPacketSize,
                       data + at + kStatusPacketSize + payloadSize);
        at += kStatusPacketSize + payloadSize;
    }

    if (!payload.empty()) {
        try {
            m_PendingPayload.insert(m_PendingPayload.end(), payload.begin(), payload.end());
        } catch (const std::bad_alloc&) {
            Log("ScanRecord: unable to allocate memory for             BGRTempBuffer.\n");
            return kScanNoMem;
        }
        BuildLines(lineLength, buffer, maximum, length);
    }
    return result;
}
