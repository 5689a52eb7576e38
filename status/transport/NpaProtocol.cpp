#include "NpaProtocol.h"

#include "CommTransport.h"
#include "TransportCancel.h"
#include "Utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const unsigned char kStart = 0xA5;
const unsigned kAttempts = 5;
// A write that keeps taking nothing (or fails) gives up the attempt after
// this many tries.
const unsigned kMaxFruitlessWrites = 50;
// Acknowledgement waits are cut into slices of at most this length, so that
// a cancel is seen at once.
const unsigned kWaitSliceMs = 100;
long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

unsigned long PacketSize(const Data& data)
{
    return (static_cast<unsigned long>(data[1]) << 8 | data[2]) + 3;
}

// The first position at or after from that holds a start byte; the size
// when there is none.
unsigned long NextStart(const Data& data, unsigned long from)
{
    const unsigned char* p = data.get();
    const unsigned long n = data.getSize();
    for (unsigned long i = from; i < n; ++i)
        if (p[i] == kStart)
            return i;
    return n;
}

// For bytes that begin an incomplete packet: the first later position from
// which whole packets (each long enough for a flag and an identifier) run
// exactly to the end, or 0 when there is none. A start reached while walking
// from an earlier candidate that failed fails the same way (its walk is the
// rest of that one), so it is not walked again: the search stays linear in
// the bytes gathered, whatever the printer sends.
unsigned long ResyncPoint(const Data& data)
{
    const unsigned char* p = data.get();
    const unsigned long n = data.getSize();
    std::vector<bool> walked(n, false);
    for (unsigned long i = NextStart(data, 1); i < n; i = NextStart(data, i + 1)) {
        if (walked[i])
            continue;
        for (unsigned long at = i;;) {
            if (at != i && walked[at])
                break;
            walked[at] = true;
            if (n - at < 5 || p[at] != kStart)
                break;
            const unsigned long need = (static_cast<unsigned long>(p[at + 1]) << 8 | p[at + 2]) + 3;
            if (need < 5 || need > n - at)
                break;
            at += need;
            if (at == n)
                return i;
        }
    }
    return 0;
}

// True when sequence number a comes before b (numbers wrap at 2^32).
bool Before(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}

bool EnvBeginsWithOne(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && v[0] == '1';
}

} // namespace

// --- NpaProtocol ----------------------------------------------------------

NpaProtocol::NpaProtocol()
{
    reply_.setType(4);
    alert_.setType(5);
}

NpaProtocol::~NpaProtocol() = default;

int NpaProtocol::doOpen() { return down() ? down()->open() : 7; }
int NpaProtocol::doClose() { return down() ? down()->close() : 7; }
int NpaProtocol::doSetReadCallback(ReadCallback callback)
{
    return down() ? down()->setReadCallback(callback) : 7;
}

void NpaProtocol::doWrite(Data& data)
{
    if (down())
        down()->write(data);
    else
        data.setErrorCode(7);
}

bool NpaProtocol::isAlert(const Data& packet)
{
    if (packet.getSize() < 5)
        return false;
    const unsigned char id = packet[4];
    return id == 0xF0 || id == 0xFD || id == 0xFF;
}

void NpaProtocol::doAccept(Data& data)
{
    if (data.getType() == HDC_DATA_BACK_CHANNEL_END) {
        // No packet can be completed any more.
        tail_.clear();
        if (up())
            up()->accept(data);
        return;
    }
    // Every unit from below is one read of the back channel: what is cut
    // from it carries its number, so that the link above can tell answers
    // read before it wrote a packet from those read after.
    const uint64_t read = ++reads_;
    if (tail_.getSize() > 0) {
        tail_.append(data);
        const uint32_t type = data.getType();
        data = tail_;
        data.setType(type);
        tail_.clear();
    }
    data.setRead(read);
    if (data.getSize() == 0)
        return;
    if (data[0] != kStart) {
        // Not a packet: up as it came, up to the first byte that can start
        // one (a printer that sent stray bytes must not lose the packets
        // written right behind them).
        const unsigned long start = NextStart(data, 1);
        if (start >= data.getSize()) {
            if (up())
                up()->accept(data);
            return;
        }
        Data stray(data.get(), start);
        stray.setType(data.getType());
        stray.setRead(read);
        if (up())
            up()->accept(stray);
        data.consume(start);
    }
    // A packet that begins with its start byte is kept even when the read
    // holds only its first bytes.
    while (data.getSize() >= 3) {
        if (data[0] != kStart) {
            // Lost framing inside a read: cutting goes on at the next byte
            // that can start a packet.
            data.consume(NextStart(data, 1));
            continue;
        }
        const unsigned long need = PacketSize(data);
        if (need > data.getSize()) {
            // Incomplete. When whole packets follow behind a later start
            // byte and end exactly where the bytes end, this one was cut
            // short or its length is bogus: the printer writes whole packets,
            // so waiting for the length it claims would swallow every answer
            // behind it. It is dropped and cutting starts again there.
            const unsigned long resume = ResyncPoint(data);
            if (resume == 0)
                break;
            data.consume(resume);
            continue;
        }
        if (need >= 5) {
            Data packet(data.get(), need);
            packet.setRead(read);
            queueData(packet);
        }
        // else: a length too short to hold a flag and an identifier; dropped.
        data.consume(need);
    }
    if (data.getSize() > 0 && (data.getSize() < 3 || data[0] == kStart))
        tail_.append(data);
    data.clear();
}

void NpaProtocol::queueData(Data& packet)
{
    if (packet.getSize() < 5)
        return;
    const bool alert = isAlert(packet);
    Data& buffer = alert ? alert_ : reply_;
    bool& skipping = alert ? skipAlert_ : skipReply_;
    const bool last = (packet[3] & 0x20) == 0;
    if (skipping) {
        // A part of a packet that was dropped for its size.
        if (last)
            skipping = false;
        return;
    }
    if (buffer.getSize() == 0) {
        buffer.append(packet);
    } else {
        // A continuation: its start byte, length, flag and one identifier
        // byte go; its data joins the buffered packet.
        packet.consume(5);
        if (buffer.getSize() + packet.getSize() > kMaxJoinedSize) {
            // A printer that keeps announcing more parts must not make the
            // buffer grow without end: the whole packet is dropped.
            buffer.clear();
            skipping = !last;
            return;
        }
        buffer.append(packet);
        // The buffer owns its bytes from index 0 (it is only ever cleared
        // and appended to): its header is rewritten in place.
        unsigned char* joined = const_cast<unsigned char*>(buffer.get());
        const unsigned long length = buffer.getSize() - 3;
        joined[1] = static_cast<unsigned char>(length > 0xFFFF ? 0xFF : length >> 8);
        joined[2] = static_cast<unsigned char>(length > 0xFFFF ? 0xFF : length);
        if (last)
            joined[3] &= static_cast<unsigned char>(~0x20);
    }
    // A joined packet is complete with the read that brought its last part.
    buffer.setRead(packet.getRead());
    if ((buffer[3] & 0x20) == 0) {
        Data complete(buffer);
        buffer.clear();
        if (up())
            up()->accept(complete);
    }
}

// --- NpaWrapV3Protocol ------------------------------------------------------

NpaWrapV3Protocol::NpaWrapV3Protocol()
{
    if (const char* v = std::getenv("MAXPACKETSIZE")) {
        const unsigned long size = std::strtoul(v, nullptr, 10);
        if (size != 0)
            chunk_ = static_cast<uint32_t>(size - 128);
    }
    if (const char* v = std::getenv("SEQNUMREPEATCOUNT"))
        repeat_ = static_cast<uint8_t>(std::strtoul(v, nullptr, 10));
    pad_ = EnvBeginsWithOne("PAD");
    initialize();
}

NpaWrapV3Protocol::NpaWrapV3Protocol(uint32_t chunk, uint8_t repeat, bool pad)
    : chunk_(chunk), repeat_(repeat), pad_(pad)
{
    initialize();
}

NpaWrapV3Protocol::~NpaWrapV3Protocol() = default;

void NpaWrapV3Protocol::initialize()
{
    // A chunk must leave the packet within the 16-bit length field and hold
    // at least one byte; MAXPACKETSIZE below 129 would wrap the subtraction.
    const uint32_t limit = 0xFFFF + 3 - 12 - 3 - 4u * 63;
    if (chunk_ == 0 || chunk_ > limit)
        chunk_ = chunk_ == 0 ? 1 : limit;
    if (repeat_ > 63)
        repeat_ = 63;
    resync_.store(true);
}

void NpaWrapV3Protocol::setTimings(unsigned ackTimeoutMs, unsigned retryPauseMs, unsigned shortWritePauseMs)
{
    ackTimeoutMs_ = ackTimeoutMs;
    retryPauseMs_ = retryPauseMs;
    shortWritePauseMs_ = shortWritePauseMs;
}

namespace {
std::atomic<unsigned> g_testAckTimeoutMs{0};
std::atomic<unsigned> g_testRetryPauseMs{0};
std::atomic<unsigned> g_testNoAnswerReportMs{0};
} // namespace

void NpaWrapV3Protocol::setWaitsForTest(unsigned ackTimeoutMs, unsigned retryPauseMs, unsigned noAnswerReportMs)
{
    g_testAckTimeoutMs.store(ackTimeoutMs);
    g_testRetryPauseMs.store(retryPauseMs);
    g_testNoAnswerReportMs.store(noAnswerReportMs);
}

unsigned NpaWrapV3Protocol::ackTimeoutMs() const
{
    const unsigned test = g_testAckTimeoutMs.load();
    return test != 0 ? test : ackTimeoutMs_;
}

unsigned NpaWrapV3Protocol::retryPauseMs() const
{
    const unsigned test = g_testRetryPauseMs.load();
    return test != 0 ? test : retryPauseMs_;
}

long NpaWrapV3Protocol::noAnswerReportMs() const
{
    const unsigned test = g_testNoAnswerReportMs.load();
    return test != 0 ? long(test) : noAnswerReportMs_;
}

int NpaWrapV3Protocol::doOpen() { return down() ? down()->open() : 7; }
int NpaWrapV3Protocol::doClose() { return down() ? down()->close() : 7; }
int NpaWrapV3Protocol::doSetReadCallback(ReadCallback callback)
{
    return down() ? down()->setReadCallback(callback) : 7;
}

bool NpaWrapV3Protocol::isBusyAlert(const Data& data)
{
    static const unsigned char busy[8] = {0xA5, 0x00, 0x05, 0x40, 0xFF, 0x80, 0x00, 0x00};
    return data.getSize() == 8 && std::memcmp(data.get(), busy, 8) == 0;
}

Data* NpaWrapV3Protocol::wrapData(const Data& data, uint32_t sequence)
{
    return wrapBytes(data.get(), data.getSize(), sequence);
}

Data* NpaWrapV3Protocol::wrapBytes(const unsigned char* bytes, unsigned long n, uint32_t sequence)
{
    const unsigned long tailBytes = 4ul * repeat_;
    unsigned long pad = 0;
    if (pad_)
        pad = (4 - (12 + n + tailBytes) % 4) % 4;
    const unsigned long total = 12 + pad + n + tailBytes;
    Data* packet = new Data(total, 0);
    unsigned char* p = const_cast<unsigned char*>(packet->get());
    p[0] = kStart;
    Utility::CopyToBigEndianBuffer(static_cast<uint16_t>(total - 3), &p[1]);
    p[3] = 0x10;
    p[4] = 0x01;
    p[5] = resync_.exchange(false) ? 0x83 : 0x03;
    Utility::CopyToBigEndianBuffer(sequence, &p[6]);
    p[10] = repeat_;
    p[11] = static_cast<unsigned char>(pad);
    if (n > 0)
        std::memcpy(&p[12 + pad], bytes, n);
    for (unsigned long i = 0; i < repeat_; ++i)
        Utility::CopyToBigEndianBuffer(sequence, &p[12 + pad + n + 4 * i]);
    packet->setType(3);
    return packet;
}

void NpaWrapV3Protocol::renumber(Data& packet, uint32_t sequence)
{
    if (packet.getSize() < 12)
        return;
    unsigned char* p = const_cast<unsigned char*>(packet.get());
    const unsigned long size = packet.getSize();
    const unsigned long repeat = p[10];
    Utility::CopyToBigEndianBuffer(sequence, &p[6]);
    if (12 + p[11] + 4 * repeat > size)
        return;
    for (unsigned long i = 0; i < repeat; ++i)
        Utility::CopyToBigEndianBuffer(sequence, &p[size - 4 * (repeat - i)]);
}

bool NpaWrapV3Protocol::stopRequested() const
{
    return aborted_.load() || transport::CancelRequested();
}

void NpaWrapV3Protocol::doWrite(Data& data)
{
    const uint32_t type = data.getType();
    if (type != 2 && type != 3 && type != 6) {
        if (down())
            down()->write(data);
        else
            data.setErrorCode(7);
        return;
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (type == 6) {
        resync();
        cancelling_ = true;
        data.setType(3);
    }
    // A packet that went unanswered keeps its number for the next try (the
    // printer drops a number it holds already, so nothing is printed
    // twice). Not on the cancel path (the markers, or any packet of a job
    // being cancelled): a printer that took the unanswered packet would
    // drop every marker carrying its number, the first with its new
    // sequence too, and stay inside the command the packet cut. There
    // every packet written is new to the printer; the first marker starts
    // a new sequence, so the number skipped is no gap.
    if (numberMayBeTaken_ && (cancelling_ || stopRequested())) {
        nextSequence_.fetch_add(1);
        numberMayBeTaken_ = false;
    }
    // Once the printer lost a packet the job's print data is refused, but
    // the cancel markers still go out: the printer is inside the command the
    // missing packet cut, and the markers (the first with a new sequence)
    // take it out.
    sendingMarker_ = cancelling_ && HoldsCancelMarker(data);
    const unsigned long chunk = data.getSize() < chunk_ ? data.getSize() : chunk_;
    Data* packet = wrapBytes(data.get(), chunk, nextSequence_.load());
    writeWrappedData(*packet);
    sendingMarker_ = false;
    const uint32_t error = packet->getErrorCode();
    delete packet;
    data.setBytesWritten(error == 0 ? static_cast<uint32_t>(chunk) : 0);
    data.setErrorCode(error);
}

bool NpaWrapV3Protocol::writeWhole(Data& packet, bool* begun)
{
    *begun = false;
    if (!down())
        return false;
    // A short write is completed from where it stopped; the packet itself
    // stays whole for any later attempt. The first write takes the packet
    // itself (no copy); only the rest after a short write is a new piece.
    unsigned long offset = 0;
    unsigned fruitless = 0;
    const unsigned long size = packet.getSize();
    while (offset < size) {
        unsigned long written;
        if (offset == 0) {
            packet.setBytesWritten(0);
            packet.setErrorCode(0);
            down()->write(packet);
            written = packet.getErrorCode() == 0 ? packet.getBytesWritten() : 0;
        } else {
            Data piece(packet.get() + offset, size - offset);
            piece.setType(packet.getType());
            down()->write(piece);
            written = piece.getErrorCode() == 0 ? piece.getBytesWritten() : 0;
        }
        if (written > size - offset)
            written = size - offset;
        offset += written;
        if (written > 0)
            *begun = true;
        if (offset >= size)
            break;
        if (written == 0 && ++fruitless >= kMaxFruitlessWrites)
            return false;
        if (offset == 0) {
            if (!transport::SleepUnless(shortWritePauseMs_, [this] { return stopRequested(); }))
                return false;
        } else {
            // A packet already begun is finished even when the job is being
            // cancelled (a SIGTERM breaking the write is what makes it short):
            // the printer reads packets by their length, so the cancel
            // markers that follow must start on a packet boundary. Writes that
            // take nothing still end it, after kMaxFruitlessWrites tries.
            transport::SleepMs(shortWritePauseMs_);
        }
    }
    return true;
}

void NpaWrapV3Protocol::noteAnswer()
{
    unansweredSince_.store(0);
    if (reportedSilent_.exchange(false))
        transport::ReportStatus(transport::LINK_ANSWERING);
}

void NpaWrapV3Protocol::checkSilence()
{
    const long since = unansweredSince_.load();
    if (since != 0 && NowMs() - since >= noAnswerReportMs() && !backChannelEnded_.load() &&
        !reportedSilent_.exchange(true))
        transport::ReportStatus(transport::LINK_NOT_ANSWERING);
}

int NpaWrapV3Protocol::awaitAcknowledgement(uint32_t sequence)
{
    // Nothing can answer once the back channel has ended.
    if (backChannelEnded_.load())
        return ACK_ENDED;
    // While the job is cancelled and the printer already failed to answer,
    // a packet is not waited for.
    if (stalled_.load() && stopRequested())
        return ACK_TIMEOUT;
    waits_.fetch_add(1);
    // One deadline for the whole wait: the slices do not add their own
    // overruns to it.
    long deadline = NowMs() + long(ackTimeoutMs());
    for (;;) {
        const long left = deadline - NowMs();
        const unsigned long slice = left <= 0 ? 0 : left < long(kWaitSliceMs) ? left : kWaitSliceMs;
        // The code may have been overwritten by a stray signal right behind
        // the acknowledgement: what was taken for this packet counts.
        if (ack_.wait(slice) || acknowledged_.load() == sequence) {
            stalled_.store(false);
            noteAnswer();
            return ACK_OK;
        }
        const unsigned long code = ack_.getErrorCode();
        if (code == ACK_BUSY) {
            // Busy extends the wait: a whole new wait from now. An
            // acknowledgement that came in just behind the busy signal is
            // kept and read by the next wait.
            stalled_.store(false);
            noteAnswer();
            unansweredSince_.store(NowMs());
            ack_.resetIf(ACK_BUSY);
            deadline = NowMs() + long(ackTimeoutMs());
        } else if (code != ACK_TIMEOUT) {
            stalled_.store(false);
            return static_cast<int>(code);
        } else {
            checkSilence();
            if (NowMs() >= deadline)
                return ACK_TIMEOUT;
        }
        if (stopRequested()) {
            stalled_.store(true);
            return ACK_TIMEOUT;
        }
    }
}

void NpaWrapV3Protocol::completed(Data& packet)
{
    stalled_.store(false);
    noteAnswer();
    nextSequence_.fetch_add(1);
    numberMayBeTaken_ = false;
    packet.setErrorCode(0);
}

bool NpaWrapV3Protocol::pauseForAcknowledgement(uint32_t sequence)
{
    // The answer of the attempt just failed is forgotten; the awaited
    // acknowledgement, should it come now, is not (acknowledged_).
    {
        std::lock_guard<std::mutex> lock(ackMutex_);
        ack_.reset();
    }
    const long end = NowMs() + long(retryPauseMs());
    for (;;) {
        if (acknowledged_.load() == sequence)
            return true;
        const long left = end - NowMs();
        if (left <= 0 || stopRequested() || backChannelEnded_.load())
            return false;
        // Woken by any signal; checked again at least every 20 ms for a
        // cancel.
        if (!ack_.wait(static_cast<unsigned long>(left < 20 ? left : 20))) {
            const unsigned long code = ack_.getErrorCode();
            if (code != ACK_TIMEOUT)
                ack_.resetIf(code); // busy, refused, another number: the pause goes on
        }
    }
}

void NpaWrapV3Protocol::writeWrappedData(Data& packet)
{
    // The packet carries the current number (doWrite wraps it so).
    uint32_t sequence = nextSequence_.load();
    // Whether this packet's bytes, with its current number, have left whole
    // in an attempt: only then can an acknowledgement complete it.
    bool sent = false;
    // The time since the printer last answered counts from the first write
    // of a packet it has not acknowledged, across every attempt and every
    // new try of the same packet.
    long expected = 0;
    unansweredSince_.compare_exchange_strong(expected, NowMs());
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0 && numberMayBeTaken_ && (cancelling_ || stopRequested())) {
            // The cancel path writes nothing the printer may hold already.
            sequence = nextSequence_.fetch_add(1) + 1;
            numberMayBeTaken_ = false;
            sent = false;
            renumber(packet, sequence);
        }
        {
            // Until this attempt hands the bytes down, the number written is
            // that of an earlier packet (or of an earlier attempt of this
            // one that left whole): an acknowledgement for a number whose
            // bytes never left is a stray, and fails the attempt.
            std::lock_guard<std::mutex> lock(ackMutex_);
            ack_.reset();
            // The printer lacks a packet it acknowledged: no more print data
            // is sent (cancel markers are). Asked after the reset, so that a
            // loss told from now on ends the wait with its signal.
            if (lost_.load() && !sendingMarker_) {
                packet.setErrorCode(7);
                return;
            }
            // A copy the printer refused is no copy it holds.
            if (refusedCopy_) {
                refusedCopy_ = false;
                sent = false;
            }
            if (!sent) {
                written_.store(false);
                // Taken while an earlier attempt's write was cut short: it
                // acknowledged bytes that never left whole.
                if (acknowledged_.load() == sequence)
                    acknowledged_.store(sequence - 1);
            }
        }
        if (attemptHook_)
            attemptHook_(sequence);
        // Acknowledged meanwhile (in the last pause, or for an earlier try
        // of the same chunk that was written whole): not written again.
        if (sent && acknowledged_.load() == sequence) {
            completed(packet);
            return;
        }
        {
            // From here on the bytes are on their way: the printer's answer
            // may come before the write returns. An answer read before the
            // first copy went can only be a stray; on a retry of a copy that
            // left whole, the printer may still answer the earlier one.
            std::lock_guard<std::mutex> lock(ackMutex_);
            writtenSequence_.store(sequence);
            written_.store(true);
            if (!sent)
                writtenAfterRead_ = lastRead_.load();
        }
        bool begun = false;
        const bool written = writeWhole(packet, &begun);
        if (written)
            sent = true;
        const int answer = written ? awaitAcknowledgement(sequence) : ACK_TIMEOUT;
        if (answer == ACK_OK) {
            completed(packet);
            return;
        }
        // The whole wait passed without an answer: the packet is sent again
        // unless the answer comes in the pause. A printer that did take it
        // then drops the copy; the line tells a slow answer (or a machine
        // too busy to read it) from a printer that answers wrongly.
        if (written && answer == ACK_TIMEOUT && !stopRequested()) {
            fprintf(stderr, "DEBUG: No acknowledgement of print data packet %u within %u ms.\n",
                    static_cast<unsigned>(sequence), ackTimeoutMs());
            fflush(stderr);
        }
        // Refused: the printer did not take it. Anything else (no answer, a
        // cancelled wait, an acknowledgement for a number not yet sent, the
        // back channel gone) leaves it unknown whether the printer holds it.
        if (begun && answer != ACK_REFUSED)
            numberMayBeTaken_ = true;
        if (answer == ACK_ENDED) {
            // Written for a printer that may still read, but never
            // acknowledged: sending stops.
            packet.setErrorCode(7);
            return;
        }
        packet.setErrorCode(2);
        checkSilence();
        if (stopRequested() && (stalled_.load() || aborted_.load()))
            return;
        // Only a packet whose bytes left whole can be completed by an
        // acknowledgement in the pause; one cut short is written again.
        if (pauseForAcknowledgement(sequence) && sent) {
            completed(packet);
            return;
        }
        if (stopRequested() || backChannelEnded_.load())
            return;
        checkSilence();
    }
}

void NpaWrapV3Protocol::noteStray()
{
    if (strays_.fetch_add(1) + 1 == kStrayWarning) {
        // One write, so that the line stays whole beside other threads'.
        static const char kLine[] =
            "WARNING: The printer keeps sending acknowledgements for data it was not sent or has "
            "already acknowledged. Printing goes on; if the job is slow, check the printer's "
            "connection.\n";
        fwrite(kLine, 1, sizeof kLine - 1, stderr);
        fflush(stderr);
    }
}

bool NpaWrapV3Protocol::takenAsAcknowledged(uint32_t sequence) const
{
    return firstAcknowledged_ != 0 && !Before(acknowledged_.load(), sequence) &&
           !Before(sequence, firstAcknowledged_);
}

void NpaWrapV3Protocol::noteLost(uint32_t sequence, bool stopData)
{
    if (lossTold_.exchange(true))
        return;
    // In this order, as a failed thread of the transport: the user's line,
    // the status (the job fails and the status engine blames nothing
    // else), then every wait ends and every later packet of print data is
    // refused.
    // Told only while the job's result is still to be taken: the status
    // query that takes it then sees the failure. Read after that, the loss
    // cannot change the exit status, and an ERROR line would come with a job
    // recorded as printed.
    const bool told = transport::UnlessJobResultTaken([sequence] {
        static const char kLine[] = "ERROR: The printer did not take all the print data; the job was stopped.\n";
        fwrite(kLine, 1, sizeof kLine - 1, stderr);
        fprintf(stderr, "DEBUG: The printer refused print data packet %u after acknowledging it.\n",
                static_cast<unsigned>(sequence));
        fflush(stderr);
        transport::ReportStatus(transport::LINK_FAILED);
    });
    if (!told) {
        fprintf(stderr,
                "DEBUG: The printer refused print data packet %u after acknowledging it, after the job's "
                "result was taken.\n",
                static_cast<unsigned>(sequence));
        fflush(stderr);
        return;
    }
    // A job being cancelled sends no more print data anyway, and the cancel
    // ends the wait of the packet in flight: nothing to stop.
    if (!stopData)
        return;
    lost_.store(true);
    ack_.signal(ACK_LOST);
}

void NpaWrapV3Protocol::doAccept(Data& data)
{
    const uint32_t type = data.getType();
    // Stored before anything of this read can wake the print thread: a
    // packet it hands down after that is later than everything read so far.
    if (data.getRead() != 0)
        lastRead_.store(data.getRead());
    if (type == HDC_DATA_BACK_CHANNEL_END) {
        // It stops here: the waits learn that no answer can come, and so
        // does whoever asked for the transport's status.
        if (!backChannelEnded_.exchange(true)) {
            // Reported before the wait is woken: whoever learns of the end
            // from a failed write finds the report already made.
            transport::ReportStatus(transport::LINK_BACK_CHANNEL_ENDED);
            ack_.signal(ACK_ENDED);
        }
        data.clear();
        return;
    }
    if (type == 4 || type == 5) {
        if (isBusyAlert(data)) {
            ack_.signal(ACK_BUSY);
            data.consume(8);
            return;
        }
        if (data.getSize() == 9 && data[0] == kStart && data[1] == 0x00 && data[2] == 0x06 && data[4] == 0x01) {
            const unsigned char* p = data.get();
            const bool refusal = (p[3] & 0x80) != 0;
            const uint32_t number = Utility::ExtractLongFromBuffer(p + 5);
            const uint64_t read = data.getRead();
            bool stray = true;
            bool lost = false;
            bool cancelled = false;
            {
                std::lock_guard<std::mutex> lock(ackMutex_);
                // The written number first: it moves only after the next
                // number has, so the two read here never show a packet
                // written ahead of the next number.
                const uint32_t written = writtenSequence_.load();
                const uint32_t next = nextSequence_.load();
                // Read after the packet in flight was handed down (or by a
                // reader that does not number its reads).
                const bool readAfterWrite = read == 0 || read > writtenAfterRead_;
                if (number == next && number == written && written_.load() && readAfterWrite &&
                    acknowledged_.load() != number) {
                    // The packet in flight: acknowledged, or refused (a
                    // failed attempt).
                    if (refusal) {
                        // The printer does not hold this copy: until another
                        // is handed down, an acknowledgement for the number
                        // is a stray.
                        written_.store(false);
                        refusedCopy_ = true;
                        ack_.signal(ACK_REFUSED);
                    } else {
                        acknowledged_.store(number);
                        if (firstAcknowledged_ == 0)
                            firstAcknowledged_ = number;
                        ack_.signal(ACK_OK);
                    }
                    stray = false;
                } else if (refusal && !cancelling_.load() && takenAsAcknowledged(number)) {
                    // The printer does not hold a packet that was taken as
                    // acknowledged (a stray for its number came after it
                    // was handed down, which nothing tells apart from its
                    // own answer): the printer's data has a gap. Also when
                    // the job is being cancelled, as long as no marker has
                    // gone: a cancel that comes once the end of the job has
                    // been chosen sends no markers of its own, and the
                    // printer would stay inside the command the gap cut.
                    // Once the markers have begun, they take it out.
                    lost = true;
                    cancelled = stopRequested();
                    stray = false;
                } else if (!Before(number, next) && acknowledged_.load() != number) {
                    // A number not yet sent, or an answer read before the
                    // packet left: a failed attempt.
                    ack_.signal(ACK_WRONG_SEQUENCE);
                }
                // else a copy, or one for a packet acknowledged (or given up)
                // before: it says nothing of the packet in flight and is
                // ignored. A copy that comes before the number has moved on
                // is one too, and so is a refusal of a number skipped on the
                // cancel path.
            }
            if (lost)
                noteLost(number, !cancelled);
            else if (stray)
                noteStray();
            data.consume(9);
            return;
        }
    }
    if (up())
        up()->accept(data);
}
