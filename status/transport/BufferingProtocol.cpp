#include "BufferingProtocol.h"

#include "CommTransport.h"

#include "ThreadFailure.h"
#include "XAVOThread.h"
#include "TransportCancel.h"

#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>

namespace {

// Longest stretch a wait for buffered bytes or for room goes without asking
// the job's cancel query; the bytes and the room themselves wake it at once.
const unsigned kCancelSliceMs = 50;

uint32_t EnvNumber(const char* name, uint32_t fallback)
{
    const char* v = std::getenv(name);
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

} // namespace

// --- CircularBuffer ---------------------------------------------------------

CircularBuffer::CircularBuffer(uint32_t capacity) : bytes_(size_t(capacity) + 1), size_(capacity + 1) {}

bool CircularBuffer::isEmpty() const { return read_.load() == write_.load(); }

bool CircularBuffer::isFull() const { return (write_.load() + 1) % size_ == read_.load(); }

uint32_t CircularBuffer::getAvailableSpace() const
{
    if (bytes_.empty())
        return 0;
    const uint32_t r = read_.load();
    const uint32_t w = write_.load();
    const uint32_t n = size_ - 1;
    if (r == w)
        return n;
    if (w < r)
        return r - w - 1;
    return n - (w - r);
}

uint32_t CircularBuffer::getAvailableBytes() const
{
    if (bytes_.empty())
        return 0;
    return (size_ - 1) - getAvailableSpace();
}

void CircularBuffer::flush()
{
    read_.store(0);
    write_.store(0);
}

bool CircularBuffer::writeBytes(const unsigned char* source, uint32_t length)
{
    if (getAvailableSpace() < length)
        return false;
    const uint32_t w = write_.load();
    const uint32_t first = length < size_ - w ? length : size_ - w;
    std::memcpy(&bytes_[w], source, first);
    if (length > first)
        std::memcpy(&bytes_[0], source + first, length - first);
    write_.store((w + length) % size_);
    return true;
}

bool CircularBuffer::readBytes(unsigned char* target, uint32_t length)
{
    if (getAvailableBytes() < length)
        return false;
    const uint32_t r = read_.load();
    const uint32_t first = length < size_ - r ? length : size_ - r;
    std::memcpy(target, &bytes_[r], first);
    if (length > first)
        std::memcpy(target + first, &bytes_[0], length - first);
    read_.store((r + length) % size_);
    return true;
}

// --- BufferingProtocol ------------------------------------------------------

BufferingProtocol::BufferingProtocol()
{
    capacity_ = EnvNumber("CIRCULARBUFFERSIZE", 32768);
    threshold_ = EnvNumber("MAXBUFFERSIZE", 8192);
    const char* b = std::getenv("BUFFER");
    buffering_.store(b != nullptr && b[0] == '1');
    buffer_ = new CircularBuffer(capacity_);
}

BufferingProtocol::BufferingProtocol(uint32_t capacity, uint32_t threshold, bool buffering, unsigned startPauseMs)
    : capacity_(capacity), threshold_(threshold), startPauseMs_(startPauseMs)
{
    buffering_.store(buffering);
    buffer_ = new CircularBuffer(capacity_);
}

BufferingProtocol::~BufferingProtocol()
{
    shutdown();
    delete buffer_;
}

int BufferingProtocol::doOpen() { return down() ? down()->open() : 7; }
int BufferingProtocol::doClose() { return down() ? down()->close() : 7; }
int BufferingProtocol::doSetReadCallback(ReadCallback callback)
{
    return down() ? down()->setReadCallback(callback) : 7;
}

void BufferingProtocol::doAccept(Data& data)
{
    if (data.getSize() > 0 && up())
        up()->accept(data);
}

void BufferingProtocol::passDown(Data& data)
{
    if (down())
        down()->write(data);
    else
        data.setErrorCode(7);
}

bool BufferingProtocol::isCancelMarker(const Data& data)
{
    return data.getType() == 3 && HoldsCancelMarker(data);
}

int BufferingProtocol::startPrintThread()
{
    if (threadJoinable_)
        return 0;
    running_.store(true);
    active_.store(true);
    // Asynchronous signals blocked (XAVOThread.h): SIGTERM is the filter's.
    const int rc = XAVO::StartThread(&thread_, &BufferingProtocol::PrintMain, this);
    if (rc != 0) {
        running_.store(false);
        active_.store(false);
        vexa::ReportThreadStartFailure("the transport's print thread", rc);
        // Reported before the link refuses anything (see PrintMain).
        transport::ReportStatus(transport::LINK_FAILED);
        failed_.store(true);
        return 8;
    }
    threadJoinable_ = true;
    return 0;
}

void BufferingProtocol::notifyChange()
{
    // Taking the mutex orders this change before any waiter's check of it:
    // a waiter either sees it or is already waiting and is woken.
    { std::lock_guard<std::mutex> lock(changeMutex_); }
    changed_.notify_all();
}

template <class Ready>
void BufferingProtocol::awaitChange(Ready ready)
{
    std::unique_lock<std::mutex> lock(changeMutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kCancelSliceMs), ready);
}

void BufferingProtocol::stopPrintThread()
{
    running_.store(false);
    notifyChange();
    if (threadJoinable_) {
        pthread_join(thread_, nullptr);
        threadJoinable_ = false;
    }
}

void BufferingProtocol::shutdown()
{
    std::lock_guard<std::mutex> lock(writeMutex_);
    shutdown_.store(true);
    notifyChange();
    stopPrintThread();
}

// Sending stops for good once a cancel marker was seen, once the job's
// cancel query says so, once the back channel has ended (no acknowledgement
// can come), once the print thread failed, or when the chain is torn down.
bool BufferingProtocol::stopSending() const
{
    return cancelled_.load() || shutdown_.load() || linkLost_.load() || failed_.load() ||
           transport::CancelRequested();
}

void BufferingProtocol::doWrite(Data& data)
{
    // Nothing to write: the reader below is asked to finish with what the
    // back channel holds. Neither the buffer nor the print thread is
    // touched, and no writer waits for it.
    if (data.getType() == HDC_DATA_READ_PENDING) {
        passDown(data);
        return;
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (!buffering_.load()) {
        passDown(data);
        return;
    }
    if (data.getType() != 3) {
        // A command: everything buffered leaves first.
        if (threadJoinable_)
            stopPrintThread();
        passDown(data);
        return;
    }
    if (isCancelMarker(data)) {
        if (!cancelled_.load())
            data.setType(6);
        cancelled_.store(true);
        notifyChange();
        if (threadJoinable_)
            stopPrintThread();
        if (writtenDown_.load())
            passDown(data);
        buffer_->flush();
        return;
    }
    if (linkLost_.load() || failed_.load()) {
        // The printer can no longer acknowledge anything, or the print
        // thread that would send the data failed: the data is refused, so
        // that the job ends as failed instead of waiting.
        data.setErrorCode(7);
        return;
    }
    if (stopSending() || data.getSize() == 0)
        return; // a cancelled job's print data is dropped; nothing to store
    if (!threadJoinable_) {
        if (startPrintThread() != 0) {
            data.setErrorCode(1);
            return;
        }
        transport::SleepUnless(startPauseMs_, [this] { return stopSending(); });
    }
    store(data);
    if (linkLost_.load() || failed_.load())
        data.setErrorCode(7);
}

// Stores the block, piece by piece as the print thread frees room, so that a
// block larger than the room the thread ever leaves still goes through. The
// wait ends when the job is cancelled or END_OF_JOB_STOP_IT is set; what is
// not stored then is dropped.
void BufferingProtocol::store(Data& data)
{
    const unsigned char* p = data.get();
    unsigned long left = data.getSize();
    while (left > 0) {
        const uint32_t space = buffer_->getAvailableSpace();
        if (space > 0) {
            const uint32_t n = left < space ? static_cast<uint32_t>(left) : space;
            buffer_->writeBytes(p, n);
            p += n;
            left -= n;
            // The print thread waits for the threshold: it is woken once the
            // bytes reach it.
            if (buffer_->getAvailableBytes() >= threshold_)
                notifyChange();
            continue;
        }
        if (stopSending() || std::getenv("END_OF_JOB_STOP_IT") != nullptr)
            return;
        notifyChange();
        awaitChange([this] { return buffer_->getAvailableSpace() > 0 || stopSending(); });
    }
}

// The print thread's entry. An exception (memory that runs out while a block
// is wrapped and written) must not leave the thread: it is told to the user
// and to whoever asked for the transport's status (the job fails), what the
// thread held is lost, and every later print-data write is refused, so that
// the job ends instead of waiting for room that never comes. In this order:
// the ERROR line, the status (whoever asked learns that the job failed and
// why it was told), then the refusals. A write refused before the status
// was out would look like a printer that cannot communicate, and that
// message would follow the cause's ERROR line.
void* BufferingProtocol::PrintMain(void* self)
{
    BufferingProtocol& link = *static_cast<BufferingProtocol*>(self);
    try {
        link.printLoop();
    } catch (...) {
        vexa::ReportThreadFailure("the transport's print thread");
        transport::ReportStatus(transport::LINK_FAILED);
        link.failed_.store(true);
        link.active_.store(false);
        link.notifyChange();
    }
    return nullptr;
}

void BufferingProtocol::printLoop()
{
    for (;;) {
        while (buffer_->getAvailableBytes() < threshold_ && running_.load() && !stopSending())
            awaitChange([this] {
                return buffer_->getAvailableBytes() >= threshold_ || !running_.load() || stopSending();
            });

        const uint32_t count = buffer_->getAvailableBytes();
        if (count > 0 && !stopSending()) {
            Data block(static_cast<unsigned long>(count), 0);
            buffer_->readBytes(const_cast<unsigned char*>(block.get()), count);
            notifyChange(); // room for the caller's write
            block.setType(3);
            while (block.getSize() > 0 && !stopSending()) {
                block.setBytesWritten(0);
                block.setErrorCode(0);
                passDown(block);
                writtenDown_.store(true);
                if (block.getErrorCode() == 7) {
                    // The back channel has ended: nothing more is sent.
                    linkLost_.store(true);
                    notifyChange();
                    break;
                }
                // An unacknowledged chunk (0 bytes written) is sent again.
                block.consume(block.getBytesWritten());
            }
        }
        if (!running_.load()) {
            // On stop, drain what is left unless sending has stopped.
            if (stopSending() || buffer_->getAvailableBytes() == 0)
                break;
        } else if (stopSending()) {
            awaitChange([this] { return !running_.load(); });
        }
    }
    active_.store(false);
}
