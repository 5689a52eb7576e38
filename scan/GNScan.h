// Exported interface of the scanner access library libscanlink.so.
//
// A scanner back end creates a scanner object from its scan-parameter record,
// registers its read, write and log callbacks, and then runs the exchanges
// (lock, properties, start, feeder status, unlock, abort) and reads the scan
// data as whole image lines. The library does no input or output of its own:
// every byte goes through the callbacks. Every result is a SANE status number.
// The library serves one scan at a time per process.
#ifndef VEXA_GNSCAN_H
#define VEXA_GNSCAN_H

#include <stdint.h>

#if defined(__GNUC__)
#define GN_SCAN_EXPORT __attribute__((visibility("default")))
#else
#define GN_SCAN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Handle of a scanner object.
typedef void* GN_ScanHandle;

// Fills `buffer` with bytes received from the scanner. On entry *length holds
// the buffer's capacity; the callback sets it to the number of bytes received.
// Returns a SANE status: 0 success, 9 input/output error.
typedef int (*GN_ScanReadCallback)(int32_t context, unsigned char* buffer, int32_t* length);
// Sends *length bytes to the scanner. Returns a SANE status, 0 for success.
typedef int (*GN_ScanWriteCallback)(int32_t context, const unsigned char* buffer, int32_t* length);
// printf-style log line; the library always passes level 50.
typedef void (*GN_ScanLogCallback)(int level, const char* format, ...);

// Builds a scanner object from the back end's scan-parameter record (read once,
// at the byte offsets 448 to 576; no pointer to it is kept).
GN_SCAN_EXPORT GN_ScanHandle GN_ScanCreateInstance(const void* record);
// Stores the context and the three callbacks; 0, or 2 for a null handle.
GN_SCAN_EXPORT int GN_ScanSetCallbacks(GN_ScanHandle handle, int32_t context,
                                       GN_ScanReadCallback readCallback,
                                       GN_ScanWriteCallback writeCallback,
                                       GN_ScanLogCallback logCallback);
GN_SCAN_EXPORT int GN_ScanProperties(GN_ScanHandle handle);
GN_SCAN_EXPORT int GN_ScanLock(GN_ScanHandle handle);
GN_SCAN_EXPORT int GN_ScanStart(GN_ScanHandle handle);
GN_SCAN_EXPORT int GN_ScanUnlock(GN_ScanHandle handle);
GN_SCAN_EXPORT int GN_ScanADFStatus(GN_ScanHandle handle);
GN_SCAN_EXPORT int GN_ScanAbort(GN_ScanHandle handle);
// Reads one block of scan data and places the whole image lines it completes
// in `buffer` (never more than `maximum` bytes); *length receives their count.
GN_SCAN_EXPORT int GN_ScanRecord(GN_ScanHandle handle, unsigned char* buffer, int32_t maximum,
                                 int32_t* length);
GN_SCAN_EXPORT int GN_ScanDestroyInstance(GN_ScanHandle handle);

// Last automatic document feeder status (0 to 3) reported by the scanner.
// 1 makes the library mirror every delivered line.
GN_SCAN_EXPORT extern int32_t iScanADFStatus;

#ifdef __cplusplus
}
#endif

#endif
