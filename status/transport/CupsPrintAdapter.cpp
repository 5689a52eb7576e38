#include "CupsPrintAdapter.h"

#include "CommTransport.h"

#include "ThreadFailure.h"
#include "XAVOThread.h"
#include "TransportCancel.h"

#include <cups/sidechannel.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const size_t kReadSize = 8192;
// Larger than the largest packet (65538 bytes: the 16-bit length field).
const size_t kStreamBufferSize = 65536 + 4096;
const double kReadTimeout = 1.0;
const int kReadTimeoutMs = 1000;
// Pause after a read error that returns at once, so that a failing back
// channel does not keep a core busy.
const unsigned kErrorBackoffMs = 250;

ssize_t CupsRead(char* buffer, size_t size, double timeout)
{
    return cupsBackChannelRead(buffer, size, timeout);
}

} // namespace

// --- states -----------------------------------------------------------------

CupsPrintAdapterState::~CupsPrintAdapterState() = default;
int CupsPrintAdapterState::doOpen(CupsPrintAdapter&) { return 1; }
int CupsPrintAdapterState::doClose(CupsPrintAdapter&) { return 1; }
void CupsPrintAdapterState::doAccept(CupsPrintAdapter&, Data& data) { data.setErrorCode(1); }
void CupsPrintAdapterState::doWrite(CupsPrintAdapter&, Data& data) { data.setErrorCode(1); }
int CupsPrintAdapterState::doSetReadCallback(CupsPrintAdapter&, ReadCallback) { return 1; }

void CupsPrintAdapterState::sendData(CupsPrintAdapter& adapter, Data& data) { adapter.sendData(data); }
int CupsPrintAdapterState::startReadThread(CupsPrintAdapter& adapter) { return adapter.startReadThread(); }
void CupsPrintAdapterState::stopReadThread(CupsPrintAdapter& adapter) { adapter.stopReadThread(); }
void CupsPrintAdapterState::changeState(CupsPrintAdapter& adapter, CupsPrintAdapterState& state)
{
    adapter.state_.store(&state);
}
void CupsPrintAdapterState::passUp(CupsPrintAdapter& adapter, Data& data) { adapter.accept(data); }

// The state objects hold no data. They are made once and never destroyed: an
// adapter being destroyed must not pull a state from under another adapter,
// and a reader thread still running at process exit must find its state.
CupsPrintAdapterClose* CupsPrintAdapterClose::GetInstance()
{
    static CupsPrintAdapterClose* instance = new CupsPrintAdapterClose();
    return instance;
}
void CupsPrintAdapterClose::DestroyInstance() {}
CupsPrintAdapterClose::~CupsPrintAdapterClose() = default;

int CupsPrintAdapterClose::doOpen(CupsPrintAdapter& adapter)
{
    changeState(adapter, *CupsPrintAdapterOpen::GetInstance());
    return 0;
}

CupsPrintAdapterOpen* CupsPrintAdapterOpen::GetInstance()
{
    static CupsPrintAdapterOpen* instance = new CupsPrintAdapterOpen();
    return instance;
}
void CupsPrintAdapterOpen::DestroyInstance() {}
CupsPrintAdapterOpen::~CupsPrintAdapterOpen() = default;

int CupsPrintAdapterOpen::doClose(CupsPrintAdapter& adapter)
{
    changeState(adapter, *CupsPrintAdapterClose::GetInstance());
    stopReadThread(adapter);
    return 0;
}

void CupsPrintAdapterOpen::doAccept(CupsPrintAdapter& adapter, Data& data) { passUp(adapter, data); }
void CupsPrintAdapterOpen::doWrite(CupsPrintAdapter& adapter, Data& data) { sendData(adapter, data); }

int CupsPrintAdapterOpen::doSetReadCallback(CupsPrintAdapter& adapter, ReadCallback)
{
    return startReadThread(adapter);
}

// --- adapter ----------------------------------------------------------------

CupsPrintAdapter::CupsPrintAdapter() : CupsPrintAdapter(stdout, &CupsRead, 3)
{
    // stdio gives standard output on a pipe a buffer of 4096 bytes, and an
    // fwrite larger than that leaves in two writes: every wrapped packet
    // (8140 bytes) would reach the printer in two pieces and wake it twice.
    // With a buffer larger than any packet, each fwrite + fflush of sendData
    // is one write. The bytes are the same. Done once per process (stdout
    // is flushed after every write, and setvbuf flushes it first anyway).
    static char buffer[kStreamBufferSize];
    static const bool buffered = setvbuf(stdout, buffer, _IOFBF, sizeof buffer) == 0;
    (void)buffered;
}

CupsPrintAdapter::CupsPrintAdapter(FILE* out, BackChannelRead read, int backChannelFd)
    : state_(CupsPrintAdapterClose::GetInstance()), out_(out), read_(read), backChannelFd_(backChannelFd)
{
}

CupsPrintAdapter::~CupsPrintAdapter()
{
    stopReadThread();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    CupsPrintAdapterOpen::DestroyInstance();
    CupsPrintAdapterClose::DestroyInstance();
}

int CupsPrintAdapter::doOpen()
{
    std::lock_guard<std::mutex> lock(controlMutex_);
    return state_.load()->open(*this);
}

int CupsPrintAdapter::doClose()
{
    std::lock_guard<std::mutex> lock(controlMutex_);
    return state_.load()->close(*this);
}

void CupsPrintAdapter::doWrite(Data& data)
{
    if (data.getType() == HDC_DATA_READ_PENDING) {
        // Long enough for any back channel that ever falls quiet; a printer
        // that keeps sending cannot hold the caller longer.
        if (!awaitPendingReads(kReadTimeoutMs))
            data.setErrorCode(1);
        return;
    }
    state_.load()->write(*this, data);
}

bool CupsPrintAdapter::awaitPendingReads(unsigned limitMs)
{
    if (backChannelFd_ < 0 || !running_.load())
        return false;
    std::unique_lock<std::mutex> lock(pendingMutex_);
    const uint64_t ticket = ++pendingAsked_;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        (void)n; // a counter at its limit is readable all the same
    }
    pendingServed_.wait_for(lock, std::chrono::milliseconds(limitMs),
                            [&] { return pendingServedUpTo_ >= ticket || !running_.load(); });
    return pendingServedUpTo_ >= ticket;
}

void CupsPrintAdapter::noteEmpty(uint64_t asked)
{
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (asked <= pendingServedUpTo_)
            return;
        pendingServedUpTo_ = asked;
    }
    pendingServed_.notify_all();
}

int CupsPrintAdapter::doSetReadCallback(ReadCallback callback)
{
    std::lock_guard<std::mutex> lock(controlMutex_);
    return state_.load()->setReadCallback(*this, callback);
}

void CupsPrintAdapter::doAccept(Data& data)
{
    if (up())
        up()->accept(data);
}

void CupsPrintAdapter::sendData(Data& data)
{
    const unsigned long size = data.getSize();
    if (size == 0)
        return;
    std::lock_guard<std::mutex> lock(writeMutex_);
    const size_t written = fwrite(data.get(), 1, size, out_);
    if (written > 0) {
        // fwrite only fills the stream's buffer; whether the bytes left is
        // known at the flush. An output whose reader has gone (EPIPE, with
        // SIGPIPE ignored as under CUPS) or that is closed takes nothing,
        // now or later: the write fails (no connection), so that nobody
        // waits for an answer to bytes that never left.
        errno = 0;
        if (fflush(out_) != 0 && (errno == EPIPE || errno == EBADF)) {
            data.setErrorCode(7);
            return;
        }
        data.setBytesWritten(static_cast<uint32_t>(written));
    }
}

int CupsPrintAdapter::startReadThread()
{
    // One reader per adapter: a second registration is refused.
    if (readerJoinable_)
        return 1;
    if (backChannelFd_ >= 0) {
        // libcups's time-out only works on a non-blocking descriptor (a
        // blocking one makes the read wait for data, and close could never
        // stop the reader). CUPS hands filters a non-blocking one already.
        const int flags = fcntl(backChannelFd_, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(backChannelFd_, F_SETFL, flags | O_NONBLOCK);
    }
    // Wakes the reader's wait when someone waits for what the back channel
    // holds; without it the reader looks again within its second. Not made
    // while the back channel's descriptor is closed (the reader ends at
    // once then): it would take that number and be read as the back
    // channel.
    if (backChannelFd_ >= 0 && wakeFd_ < 0 && fcntl(backChannelFd_, F_GETFD) >= 0)
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    running_.store(true);
    // Started with the asynchronous signals blocked (XAVOThread.h): SIGTERM
    // is for the filter's own thread, where it interrupts blocking calls.
    readerJoinable_.store(true);
    const int rc = XAVO::StartThread(&reader_, &CupsPrintAdapter::ReaderMain, this);
    if (rc != 0) {
        readerJoinable_.store(false);
        running_.store(false);
        // Without a reader no answer can ever come: the job cannot go on.
        vexa::ReportThreadStartFailure("the transport's reader thread", rc);
        transport::ReportStatus(transport::LINK_FAILED);
        return 8;
    }
    return 0;
}

void CupsPrintAdapter::stopReadThread()
{
    running_.store(false);
    if (readerJoinable_.exchange(false))
        pthread_join(reader_, nullptr);
}

// The reader's entry. An exception (memory that runs out while a read is
// gathered or passed up the chain) must not leave the thread: it is told to
// the user and to whoever asked for the transport's status (the job fails),
// and the links above learn that no answer can come any more, as when the
// back channel ends, so that no wait is left waiting for one.
void* CupsPrintAdapter::ReaderMain(void* self)
{
    CupsPrintAdapter& adapter = *static_cast<CupsPrintAdapter*>(self);
    bool ended = true;
    try {
        ended = adapter.readLoop();
    } catch (...) {
        vexa::ReportThreadFailure("the transport's reader thread");
        transport::ReportStatus(transport::LINK_FAILED);
    }
    if (ended) {
        // Nothing can come any more: the links above stop waiting for
        // answers (a closed back channel never comes back). An empty unit
        // needs no memory; should passing it up fail all the same, the
        // failure has been reported and the job ends on it.
        try {
            Data end(0UL, 0);
            end.setType(HDC_DATA_BACK_CHANNEL_END);
            adapter.state_.load()->accept(adapter, end);
        } catch (...) {
        }
    }
    adapter.running_.store(false);
    // Whoever waits for what the back channel holds waits no longer.
    {
        std::lock_guard<std::mutex> lock(adapter.pendingMutex_);
    }
    adapter.pendingServed_.notify_all();
    // A reader that ended by itself is not left for a join that may never
    // come (the filter does not close the transport); nothing of the
    // adapter is touched after this.
    if (ended && adapter.readerJoinable_.exchange(false))
        pthread_detach(pthread_self());
    return nullptr;
}

bool CupsPrintAdapter::awaitBackChannel(int timeoutMs)
{
    if (backChannelFd_ < 0)
        return true;
    pollfd fds[2] = {{backChannelFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int rc = poll(fds, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
    if (rc < 0)
        return true; // read_ meets the error itself
    if (wakeFd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        (void)n;
    }
    return fds[0].revents != 0;
}

bool CupsPrintAdapter::readLoop()
{
    Data data(0UL, 0);
    char buffer[kReadSize];
    while (running_.load()) {
        // Whoever waits for what the back channel holds (awaitPendingReads)
        // is served once a look made after the request finds it empty:
        // every read before that look has been passed up, on this thread.
        // A request makes the look one that does not wait.
        uint64_t asked = 0;
        bool pending = false;
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            asked = pendingAsked_;
            pending = asked > pendingServedUpTo_;
        }
        if (!awaitBackChannel(pending ? 0 : kReadTimeoutMs)) {
            if (pending)
                noteEmpty(asked);
            continue;
        }
        // libcups retries a closed descriptor inside its read without end:
        // a descriptor that is gone ends the reader instead.
        if (backChannelFd_ >= 0 && fcntl(backChannelFd_, F_GETFD) < 0)
            return true;
        errno = 0;
        // With a descriptor to wait on, the wait is over: the read takes
        // what is there.
        const ssize_t n = read_(buffer, sizeof buffer, backChannelFd_ >= 0 ? 0.0 : kReadTimeout);
        if (n == 0)
            return true; // end of file: the printer side closed the back channel
        if (n < 0) {
            const int err = errno;
            if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR && err != ETIMEDOUT && err != 0)
                transport::SleepUnless(kErrorBackoffMs, [this] { return !running_.load(); });
            continue;
        }
        data.append(reinterpret_cast<unsigned char*>(buffer), static_cast<unsigned long>(n));
        if (data.getSize() > 0) {
            state_.load()->accept(*this, data);
            data.clear();
        }
    }
    return false;
}
