/*
 * Stands in for the scanner behind the library's read, write and log callbacks in tests. Each
 * FakeScanner registers itself in a process-wide registry and takes a context number: kContextBase
 * plus its registry index. The static callbacks handed over by Register look the object up by that
 * context and forward to Read or Write. Reads are served from a queue of scripted FakeRead
 * entries. Every written frame is checked by DecodeFrame and recorded, and with autoReply it is
 * answered by queueing a reply that echoes the command code. Helpers build the scan-parameter
 * record and data packets in the layout the library parses.
 */
#include "FakeScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::vector<std::string> FakeScanner::logLines;

namespace {

// Back ends keyed by their callback context, which is a 32-bit number.
std::vector<FakeScanner*>& Registry() {
    // The registry never shrinks. A destroyed object leaves a null slot, so later objects keep
    // distinct contexts.
    static std::vector<FakeScanner*> registry;
    return registry;
}
constexpr int32_t kContextBase = 0x5C00;

// memcpy writes host byte order, the same way the library reads the record with memcpy.
void Put32(Bytes& record, size_t offset, int32_t value) { std::memcpy(&record[offset], &value, 4); }

}  // namespace

Bytes MakeRecord(const ScanParameters& p) {
    // Bytes outside the ten fields written below stay 0xEE. The 640 bytes cover the last field at
    // offset 576.
    Bytes record(640, 0xEE);
    Put32(record, 448, p.resolution);
    Put32(record, 520, p.bytesPerPixel);
    Put32(record, 532, p.filtering);
    Put32(record, 548, p.setting1);
    Put32(record, 552, p.setting2);
    Put32(record, 556, p.setting3);
    Put32(record, 564, p.right);
    Put32(record, 568, p.bottom);
    Put32(record, 572, p.left);
    Put32(record, 576, p.top);
    return record;
}

Bytes DataPacket(const Bytes& payload, unsigned char status) {
    // The length field counts the status byte plus the payload. For example, a 6-byte payload
    // gives length 7 (bytes 4-5 = 07 00) and a 15-byte packet: a 9-byte header with the status at
    // byte 8, then the payload.
    const size_t length = payload.size() + 1;
    const unsigned char header[] = {0x1B, 0x53, 0x02, 0x00, static_cast<unsigned char>(length),
                                    static_cast<unsigned char>(length >> 8), 0x00, 0x00, status};
    Bytes packet(sizeof header + payload.size());
    std::copy(std::begin(header), std::end(header), packet.begin());
    std::copy(payload.begin(), payload.end(), packet.begin() + sizeof header);
    return packet;
}

// An empty payload gives length field 1 and a 9-byte packet, which the library treats as a status
// packet when it fills the block alone.
Bytes StatusPacket(unsigned char status) { return DataPacket({}, status); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool DecodeFrame(const Bytes& frame, Bytes* command, std::string* why) {
    static const unsigned char marker[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    const size_t size = frame.size();
    // 28 is the 20-byte frame overhead plus the 8-byte command without parameters; frames are
    // padded to a multiple of 4.
    if (size < 20 + 8 || size % 4 != 0) {
        *why = "frame size " + std::to_string(size);
        return false;
    }
    if (frame[0] != 0xA5 || frame[3] != 0x10 || frame[4] != 0x01 || frame[5] != 0x83 ||
        std::memcmp(&frame[6], marker, 4) != 0 || frame[10] != 2) {
        *why = "frame header";
        return false;
    }
    // The field counts the bytes after itself. For example, an 8-byte command gives a 28-byte
    // frame and a field of 25.
    if (static_cast<size_t>((frame[1] << 8) | frame[2]) != size - 3) {
        *why = "frame length field";
        return false;
    }
    const size_t pad = frame[11];
    // Rounding to a multiple of 4 never needs more than 3 pad bytes.
    if (pad > 3 || size < 20 + pad) {
        *why = "pad count";
        return false;
    }
    for (size_t i = 0; i < pad; ++i)
        if (frame[12 + i] != 0) {
            *why = "pad bytes";
            return false;
        }
    if (std::memcmp(&frame[size - 8], marker, 4) != 0 || std::memcmp(&frame[size - 4], marker, 4) != 0) {
        *why = "end markers";
        return false;
    }
    command->assign(frame.begin() + 12 + pad, frame.end() - 8);
    // The command itself: ESC "S", code, 0, parameter length, answered flag, 0.
    const Bytes& c = *command;
    if (c.size() < 8 || c[0] != 0x1B || c[1] != 0x53 || c[3] != 0 || c[7] != 0) {
        *why = "command header";
        return false;
    }
    if (static_cast<size_t>(c[4] | (c[5] << 8)) != c.size() - 8) {
        *why = "parameter length";
        return false;
    }
    // Only code 0x0F (abort) is expected without the 0x80 answered flag.
    if (c[6] != (c[2] == 0x0F ? 0x00 : 0x80)) {
        *why = "reply flag of the command";
        return false;
    }
    return true;
}

FakeScanner::FakeScanner() {
    auto& registry = Registry();
    registry.push_back(this);
    m_context = kContextBase + static_cast<int32_t>(registry.size()) - 1;
}

FakeScanner::~FakeScanner() {
    for (FakeScanner*& slot : Registry())
        if (slot == this)
            slot = nullptr;
}

FakeScanner* FakeScanner::Find(int32_t context) {
    auto& registry = Registry();
    const int32_t index = context - kContextBase;
    // An unknown or destroyed context records a test failure, and the callback then returns 9, the
    // SANE input/output error.
    if (index < 0 || static_cast<size_t>(index) >= registry.size() || !registry[index]) {
        ADD_FAILURE() << "callback with unknown context " << context;
        return nullptr;
    }
    return registry[index];
}

int FakeScanner::Register(GN_ScanHandle handle) {
    return GN_ScanSetCallbacks(handle, m_context, &ReadCallback, &WriteCallback, &LogCallback);
}

void FakeScanner::QueueRead(Bytes bytes, int result) {
    FakeRead read;
    read.result = result;
    read.bytes = std::move(bytes);
    reads.push_back(std::move(read));
}

void FakeScanner::QueueReply(unsigned char code, unsigned char flag, unsigned char byte7) {
    QueueRead({0x1B, 0x53, code, 0x00, 0x00, 0x00, flag, byte7});
}

bool FakeScanner::HasLog(const std::string& line) {
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
}

int FakeScanner::ReadCallback(int32_t context, unsigned char* buffer, int32_t* length) {
    FakeScanner* scanner = Find(context);
    return scanner ? scanner->Read(buffer, length) : 9;
}

int FakeScanner::WriteCallback(int32_t context, const unsigned char* buffer, int32_t* length) {
    FakeScanner* scanner = Find(context);
    return scanner ? scanner->Write(buffer, *length) : 9;
}

void FakeScanner::LogCallback(int level, const char* format, ...) {
    EXPECT_EQ(level, 50);
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logLines.emplace_back(line);
}

int FakeScanner::Read(unsigned char* buffer, int32_t* length) {
    const int32_t capacity = *length;
    readCapacities.push_back(capacity);
    if (reads.empty()) {
        // Code 0x0E echoes no command the library sends, so ReadReply keeps skipping these replies
        // until its skip limit.
        if (endlessForeignReplies) {
            static const unsigned char foreign[8] = {0x1B, 0x53, 0x0E, 0, 0, 0, 0x80, 0};
            std::memcpy(buffer, foreign, sizeof foreign);
            *length = sizeof foreign;
            return 0;
        }
        ADD_FAILURE() << "the library read more than the scanner sent";
        *length = 0;
        return 9;
    }
    FakeRead read = std::move(reads.front());
    reads.pop_front();
    // The script is truncated to the capacity after the failure, so the buffer is never overrun.
    if (read.bytes.size() > static_cast<size_t>(capacity)) {
        ADD_FAILURE() << "scripted read of " << read.bytes.size() << " bytes, capacity " << capacity;
        read.bytes.resize(capacity);
    }
    std::copy(read.bytes.begin(), read.bytes.end(), buffer);
    *length = read.lieAboutLength ? read.reportedLength : static_cast<int32_t>(read.bytes.size());
    return read.result;
}

int FakeScanner::Write(const unsigned char* buffer, int32_t length) {
    Bytes frame(buffer, buffer + length);
    frames.push_back(frame);
    Bytes command;
    std::string why;
    if (!DecodeFrame(frame, &command, &why))
        ADD_FAILURE() << "malformed command frame: " << why;
    commands.push_back(command);
    // The frame is still recorded and decoded, but no reply is queued when the write fails.
    if (writeResult != 0)
        return writeResult;
    // Abort gets no automatic reply, matching its zero reply flag. The reply echoes the code with
    // replyFlag as byte 6 and replyByte7 as byte 7.
    if (autoReply && command.size() >= 3 && command[2] != 0x0F)
        QueueReply(command[2], replyFlag, replyByte7);
    return 0;
}
