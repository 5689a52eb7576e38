// The device transport as the protocol layer and the filter see it.
//
// CommTransport is the abstract interface the transport library's object
// implements. Its five operations keep this slot order; callers in other
// libraries reach them through the virtual table. There is no virtual
// destructor: the object is a process-wide singleton that is never deleted
// through this interface.
#ifndef VEXA_COMMTRANSPORT_H
#define VEXA_COMMTRANSPORT_H

// Data-type numbers given with every write (and carried by the chain's data).
enum tagHDCDataType : int {
    HDC_DATA_COMMAND = 0, // command packet, written unbuffered and unwrapped
    HDC_DATA_WRAP = 2,    // data wrapped in sequenced packets, not buffered
    HDC_DATA_PRINT = 3,   // print data: buffered, then wrapped
    HDC_DATA_REPLY = 4,   // reply packet from the printer (upward only)
    HDC_DATA_ALERT = 5,   // alert packet from the printer (upward only)
    HDC_DATA_RESYNC = 6,  // print data that starts a new wrapping sequence
    HDC_DATA_BACK_CHANNEL_END = 7, // upward inside the chain only, no bytes: the
                                   // back channel has ended, no answer can come
    HDC_DATA_READ_PENDING = 8      // downward, no bytes: returns once the reader has
                                   // passed up everything the back channel held
                                   // when the write was made (0), or could not
                                   // (no reader, a printer that never stops
                                   // sending: -1 after at most a second)
};

class CommTransport {
public:
    // Opens the chain. The argument is ignored (callers pass null).
    // 0 when opened, -1 otherwise (already open, no connection).
    virtual int CT_Open(char* name) = 0;
    // Closes the chain and stops its reader thread. 0, or -1.
    virtual int CT_Close() = 0;
    // Replies arrive only through the read callback: always 0.
    virtual int CT_Read(unsigned char* buffer, unsigned long size) = 0;
    // Writes length bytes of the given tagHDCDataType. Returns the bytes
    // written (0 for buffered print data), or -1 on failure.
    virtual int CT_Write(unsigned char* data, unsigned long length, unsigned long type) = 0;
    // Registers the function that receives every reply and alert packet, one
    // packet per call, on the transport's reader thread. Must follow CT_Open.
    // 0 reader started, 1 not open (or already registered), 8 no thread.
    virtual int CT_RegisterReadCallback(int (*callback)(unsigned char* data, int length)) = 0;

protected:
    ~CommTransport() = default;
};

#endif
