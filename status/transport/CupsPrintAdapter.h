// The bottom link: writes every byte it is given to standard output (the
// CUPS back end reads it) and runs a reader thread on the CUPS back channel
// that passes the printer's answers up the chain. Open and closed behaviour
// are two stateless state objects.
#ifndef VEXA_TRANSPORT_CUPSPRINTADAPTER_H
#define VEXA_TRANSPORT_CUPSPRINTADAPTER_H

#include "Connectable.h"

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

class CupsPrintAdapter;

class CupsPrintAdapterState {
public:
    virtual ~CupsPrintAdapterState() = 0;

    int open(CupsPrintAdapter& adapter) { return doOpen(adapter); }
    int close(CupsPrintAdapter& adapter) { return doClose(adapter); }
    void accept(CupsPrintAdapter& adapter, Data& data) { doAccept(adapter, data); }
    void write(CupsPrintAdapter& adapter, Data& data) { doWrite(adapter, data); }
    int setReadCallback(CupsPrintAdapter& adapter, ReadCallback callback)
    {
        return doSetReadCallback(adapter, callback);
    }

protected:
    virtual int doOpen(CupsPrintAdapter& adapter);
    virtual int doClose(CupsPrintAdapter& adapter);
    virtual void doAccept(CupsPrintAdapter& adapter, Data& data);
    virtual void doWrite(CupsPrintAdapter& adapter, Data& data);
    virtual int doSetReadCallback(CupsPrintAdapter& adapter, ReadCallback callback);

    // The ways into the adapter for the derived states.
    static void sendData(CupsPrintAdapter& adapter, Data& data);
    static int startReadThread(CupsPrintAdapter& adapter);
    static void stopReadThread(CupsPrintAdapter& adapter);
    static void changeState(CupsPrintAdapter& adapter, CupsPrintAdapterState& state);
    static void passUp(CupsPrintAdapter& adapter, Data& data);
};

class CupsPrintAdapterClose : public CupsPrintAdapterState {
public:
    static CupsPrintAdapterClose* GetInstance();
    static void DestroyInstance();
    ~CupsPrintAdapterClose() override;

protected:
    int doOpen(CupsPrintAdapter& adapter) override;
};

class CupsPrintAdapterOpen : public CupsPrintAdapterState {
public:
    static CupsPrintAdapterOpen* GetInstance();
    static void DestroyInstance();
    ~CupsPrintAdapterOpen() override;

protected:
    int doClose(CupsPrintAdapter& adapter) override;
    void doAccept(CupsPrintAdapter& adapter, Data& data) override;
    void doWrite(CupsPrintAdapter& adapter, Data& data) override;
    int doSetReadCallback(CupsPrintAdapter& adapter, ReadCallback callback) override;
};

class CupsPrintAdapter : public Adapter {
public:
    // Reads up to size bytes, waiting at most timeout seconds: the
    // cupsBackChannelRead contract (descriptor 3).
    typedef ssize_t (*BackChannelRead)(char* buffer, size_t size, double timeout);

    // Writes to standard output and reads the CUPS back channel.
    CupsPrintAdapter();
    // Other ends, for tests: out takes the bytes written, read is the back
    // channel. backChannelFd (or -1) is the descriptor read reads, checked
    // before every read so that a closed descriptor stops the reader.
    CupsPrintAdapter(FILE* out, BackChannelRead read, int backChannelFd);
    ~CupsPrintAdapter() override;

    bool readerRunning() const { return running_.load(); }
    // Waits until the reader has passed up everything the back channel held
    // when this was called, the rest of a read under way included (a reply
    // and what the printer wrote behind it in the same write). True when it
    // has; false at once without a reader or a back channel descriptor to
    // look at, and after limitMs when the printer never stops sending.
    bool awaitPendingReads(unsigned limitMs);

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;

private:
    friend class CupsPrintAdapterState;

    static void* ReaderMain(void* self);
    // Reads until stopped; true when the back channel ended (or the reader
    // failed) and nothing more can come.
    bool readLoop();
    // Waits for the back channel (or a wake-up) for at most timeoutMs:
    // true when the back channel has something (bytes, its end, an error)
    // for read_, false when it held nothing. Returns true at once without a
    // descriptor to wait on (read_ waits then).
    bool awaitBackChannel(int timeoutMs);
    // The reader found the back channel empty after everything asked of
    // awaitPendingReads up to `asked`.
    void noteEmpty(uint64_t asked);
    void sendData(Data& data);
    int startReadThread();
    void stopReadThread();

    pthread_t reader_{};
    std::atomic<bool> running_{false};
    // Set while a reader thread exists that nobody has joined or detached:
    // whichever of close and a reader that ends by itself takes it first
    // joins (close) or detaches (the reader).
    std::atomic<bool> readerJoinable_{false};
    std::atomic<CupsPrintAdapterState*> state_;
    FILE* out_;
    BackChannelRead read_;
    int backChannelFd_;
    std::mutex writeMutex_;
    std::mutex controlMutex_;
    // awaitPendingReads: the requests made and the last one the reader has
    // served (it found the back channel empty after the request), under
    // pendingMutex_; an eventfd that wakes the reader's wait (-1: none, the
    // reader then looks again within a second).
    std::mutex pendingMutex_;
    std::condition_variable pendingServed_;
    uint64_t pendingAsked_ = 0;
    uint64_t pendingServedUpTo_ = 0;
    int wakeFd_ = -1;
};

#endif
