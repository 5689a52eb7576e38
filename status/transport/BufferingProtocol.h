// Buffering of print data: the caller's print data goes into a circular
// buffer, and a print thread drains it down the chain in large blocks.
// Commands pass only after everything buffered has been sent. A block of
// exactly 65 zero bytes is the cancel marker: sending stops, the buffer is
// thrown away and the wrapping starts a new sequence.
#ifndef VEXA_TRANSPORT_BUFFERINGPROTOCOL_H
#define VEXA_TRANSPORT_BUFFERINGPROTOCOL_H

#include "Connectable.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Capacity N in N + 1 bytes; one slot always stays free. One producer moves
// the write index, one consumer the read index.
class CircularBuffer {
public:
    explicit CircularBuffer(uint32_t capacity);

    bool isEmpty() const;
    bool isFull() const;
    uint32_t getAvailableSpace() const;
    uint32_t getAvailableBytes() const;
    void flush();
    // All or nothing: false and nothing stored when the free space (bytes
    // stored) is below length.
    bool writeBytes(const unsigned char* source, uint32_t length);
    bool readBytes(unsigned char* target, uint32_t length);

private:
    std::vector<unsigned char> bytes_;
    uint32_t size_; // N + 1
    std::atomic<uint32_t> read_{0};
    std::atomic<uint32_t> write_{0};
};

class BufferingProtocol : public Protocol {
public:
    // Reads BUFFER, MAXBUFFERSIZE and CIRCULARBUFFERSIZE.
    BufferingProtocol();
    // Settings given directly (tests): capacity, write-down threshold,
    // buffering on, and the pause after starting the print thread.
    BufferingProtocol(uint32_t capacity, uint32_t threshold, bool buffering, unsigned startPauseMs);
    ~BufferingProtocol() override;

    int startPrintThread();
    void stopPrintThread();
    // Ends the print thread without sending what is still buffered (the
    // chain is being torn down).
    void shutdown();

    bool isCancelled() const { return cancelled_.load(); }
    bool printThreadActive() const { return active_.load(); }
    uint32_t bufferedBytes() const { return buffer_->getAvailableBytes(); }

    static bool isCancelMarker(const Data& data);

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;

private:
    static void* PrintMain(void* self);
    void printLoop();
    void store(Data& data);
    bool stopSending() const;
    void passDown(Data& data);
    // Wakes whichever side waits: the print thread for buffered bytes or a
    // stop, the caller's write for room.
    void notifyChange();
    // Waits until ready() holds, or at most a slice (the job's cancel query
    // is asked between slices; it cannot wake a wait).
    template <class Ready>
    void awaitChange(Ready ready);

    CircularBuffer* buffer_;
    uint32_t capacity_ = 32768;
    uint32_t threshold_ = 8192;
    pthread_t thread_{};
    bool threadJoinable_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> writtenDown_{false};
    std::atomic<bool> buffering_{false};
    std::atomic<bool> shutdown_{false};
    // Set when a write down reported that the back channel has ended.
    std::atomic<bool> linkLost_{false};
    // Set when the print thread failed (out of memory): what it held is
    // lost, and nothing more is sent.
    std::atomic<bool> failed_{false};
    unsigned startPauseMs_ = 2000;
    std::mutex writeMutex_;
    std::mutex changeMutex_;
    std::condition_variable changed_;
};

#endif
