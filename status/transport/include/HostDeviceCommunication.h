// The transport library's flat exported functions. A handle is a pointer to
// a HostDeviceCommunication; every function given a null handle returns 9.
#ifndef VEXA_HOSTDEVICECOMMUNICATION_H
#define VEXA_HOSTDEVICECOMMUNICATION_H

#include "CommTransport.h"

class HostDeviceCommunication;

extern "C" {

// Makes a handle. For the kind "PRINT" the connection chain to the CUPS back
// end is built at once (the connection text is not examined); any other kind
// gives a handle whose operations report a missing connection (7).
HostDeviceCommunication* CreateHostDeviceCommunication(const char* kind, const char* connection);
// Stops the handle's threads, tears the chain down and frees the handle.
int DestroyHostDeviceCommunication(HostDeviceCommunication* handle);

// 0 opened, 1 already open, 7 no connection.
int HDCOpen(HostDeviceCommunication* handle);
// 0 closed, 1 not open, 7 no connection.
int HDCClose(HostDeviceCommunication* handle);
// Bytes written, or -1 (see CommTransport::CT_Write).
int HDCWrite(HostDeviceCommunication* handle, const unsigned char* data, unsigned long length,
             tagHDCDataType type);
// As HDCWrite; the time-out is accepted and not used.
int HDCWriteTO(HostDeviceCommunication* handle, const unsigned char* data, unsigned long length,
               tagHDCDataType type, double timeout);
// 0 reader started, 1 adapter not open or a reader already runs, 8 no thread.
int HDCSetReadCallback(HostDeviceCommunication* handle,
                       int (*callback)(const unsigned char* data, unsigned long length));

// The job's cancel query (the filter's SIGTERM flag, "true once the job is to
// be cancelled"). Every wait and retry loop of the transport ends within
// about a second once it returns true, even while the printer does not
// answer. Null removes it. Process-wide; may be set at any time.
void HDCSetCancelQuery(bool (*query)());

// A test seam: the print data's acknowledgement wait (4 s), the pause
// before a packet is sent again (500 ms) and the time without an answer
// after which the printer is reported as not answering (5 s), in
// milliseconds; 0 keeps the transport's own. Tests whose printer may answer
// late widen them. Process-wide; read at each wait.
void HDCSetAcknowledgementWaits(unsigned waitMs, unsigned retryPauseMs, unsigned noAnswerReportMs);

// Whom to tell what the transport knows of the printer's answers, called on
// the transport's threads when it changes: 1 the printer has acknowledged
// nothing for 5 s (print data is still being retried), 0 it answers again
// (only after a 1), 2 the back channel has ended (print data is refused from
// then on, written packets are not waited for). The callback must not block
// and must not write to the transport. Null removes it. Process-wide.
void HDCSetStatusCallback(void (*callback)(int status));

// The job's result (the filter's exit status) is being taken: a loss of
// print data read from now on no longer fails the job and is only logged
// (a DEBUG line). Call it before asking for the job's last status; a loss
// told before it is seen by that status. Process-wide, once per job.
void HDCTakeJobResult();

// Class-loader entry points: the HDCTransport singleton as a CommTransport*,
// and a release that does nothing (the singleton outlives every job).
void* create_HDCTransport();
int destroy_HDCTransport(void* object);
}

#endif
