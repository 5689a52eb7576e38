// Scanner packets: the replies to the scanner's commands and the data and
// status packets of a scan, through the scanner object behind a GN_Scan
// handle, joined into image lines.
//
// Input: scan parameters (bytes per pixel 1-4, a 16-bit width in pixels,
// filtering, resolution code), then the reads the scanner answers: each a
// result byte (mostly "good") and a 16-bit length (up to 4096) and bytes.
// When the input ends every read fails.
#include <cstring>

#include "FuzzInput.h"
#include "QelScanner.h"

namespace {

fuzz::Input* g_input = nullptr;

int Read(int32_t, unsigned char* buffer, int32_t* length) {
    if (!g_input || g_input->Empty()) {
        *length = 0;
        return kScanIoError;
    }
    const uint8_t result = g_input->U8();
    std::vector<uint8_t> bytes = g_input->Piece(4097);
    const int32_t room = *length;
    const int32_t n = static_cast<int32_t>(bytes.size()) < room ? static_cast<int32_t>(bytes.size()) : room;
    if (n > 0)
        std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
    // Now and then a read reports a length it cannot have.
    *length = (result & 0xF0) == 0xF0 ? room + 1 : n;
    return result < 0xE0 ? kScanGood : (result & 3) == 0 ? kScanIoError : kScanDeviceBusy;
}

int Write(int32_t, const unsigned char*, int32_t*) { return kScanGood; }

void PutLE32(unsigned char* record, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    std::vector<unsigned char> record(1024, 0);
    PutLE32(record.data(), 520, 1 + input.U8() % 4);          // bytes per pixel
    const uint16_t width = input.U16();
    PutLE32(record.data(), 564, 100u + width % 12000u);      // right edge
    PutLE32(record.data(), 572, 100);                        // left edge
    PutLE32(record.data(), 568, 2000);                       // bottom edge
    PutLE32(record.data(), 532, input.U8() % 6);             // filtering
    PutLE32(record.data(), 448, input.U8() % 2 ? 1200 : 300);
    const uint8_t order = input.U8();

    g_input = &input;
    CQelScanner scanner(record.data());
    scanner.SetCallbacks(1, Read, Write, nullptr);
    scanner.Lock();
    if (order & 1)
        scanner.ADFStatus();
    scanner.Properties();
    scanner.Start();
    std::vector<unsigned char> buffer(64 * 1024);
    for (int reads = 0; reads < 2000 && !input.Empty(); ++reads) {
        int32_t length = 0;
        const int32_t maximum = (order & 2) ? 30600 : static_cast<int32_t>(buffer.size());
        const int result = scanner.ScanRecord(buffer.data(), maximum, &length);
        if (length < 0 || length > maximum)
            __builtin_trap();   // more than the buffer was claimed
        if (result != kScanGood && result != kScanDeviceBusy)
            break;
    }
    if (order & 4)
        scanner.Abort();
    scanner.Unlock();
    g_input = nullptr;
    return 0;
}
