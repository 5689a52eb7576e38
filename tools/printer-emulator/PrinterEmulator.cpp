#include "PrinterEmulator.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace emu {

namespace {

using Clock = std::chrono::steady_clock;

const unsigned kSplitGapMs = 10;
const size_t kMarkerSize = 65;

std::string Hex(uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
}

} // namespace

// --- life -------------------------------------------------------------------

PrinterEmulator::PrinterEmulator(int backChannelFd) : backFd_(backChannelFd)
{
    struct sigaction pipe;
    pipeIgnored_ = sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN;
    // The writer and the decoding thread take no asynchronous signal: one
    // sent to the process (a SIGTERM to a back end, which must interrupt its
    // input's read) goes to the thread that reads the input. Both start
    // with every signal blocked but those of a fault; so SIGPIPE too, and a
    // write of the writer thread to a driver that has gone fails with EPIPE.
    sigset_t all, old;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    writer_ = std::thread([this] { writerLoop(); });
    decoderThread_ = std::thread([this] { decoderLoop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

PrinterEmulator::~PrinterEmulator()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    queuedAnswer_.notify_all();
    writer_.join();
    // What is still queued is not decoded any more: the item under way ends.
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        decodeStop_ = true;
    }
    decodeChanged_.notify_all();
    decoderThread_.join();
}

// --- scripting --------------------------------------------------------------

void PrinterEmulator::setBackChannel(int fd)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    backFd_ = fd;
}

void PrinterEmulator::setWriter(Writer writer)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    writer_fn_ = std::move(writer);
}

void PrinterEmulator::setDefaultAck(const AckPlan& plan)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    holds_ = holds_ || plan.hold;
    defaultAck_ = plan;
}

void PrinterEmulator::setAck(size_t arrival, const AckPlan& plan)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    holds_ = holds_ || plan.hold;
    acks_[arrival] = plan;
}

void PrinterEmulator::addReply(uint32_t id, const std::vector<Answer>& response)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const Answer& a : response)
        holds_ = holds_ || a.holdAt != SIZE_MAX;
    replies_[id].push_back(response);
}

bool PrinterEmulator::holdsAnswers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return holds_;
}

void PrinterEmulator::setCommandHandler(uint32_t id, CommandHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handlers_[id] = std::move(handler);
}

void PrinterEmulator::sendAfterPacket(size_t arrival, const Answer& answer)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    holds_ = holds_ || answer.holdAt != SIZE_MAX;
    afterPacket_.emplace(arrival, answer);
}

void PrinterEmulator::sendAfterCommand(uint32_t id, const Answer& answer)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    holds_ = holds_ || answer.holdAt != SIZE_MAX;
    afterCommand_.emplace(id, answer);
}

void PrinterEmulator::setPrintDataSink(DataSink sink)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void PrinterEmulator::setRecordLimit(size_t limit)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    recordLimit_ = limit;
}

void PrinterEmulator::setDecodeBacklog(size_t bytes)
{
    std::lock_guard<std::mutex> lock(decodeMutex_);
    decodeBacklogLimit_ = bytes;
    decodeChanged_.notify_all();
}

void PrinterEmulator::setDecodeHook(DecodeHook hook)
{
    std::lock_guard<std::mutex> lock(decodeMutex_);
    decodeHook_ = std::move(hook);
}

void PrinterEmulator::setExpectPadding(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    expectPadding_ = on;
}

bool PrinterEmulator::setField(const std::string& name, unsigned value, unsigned forReplies)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return model_.set(name, value, forReplies);
}

unsigned PrinterEmulator::field(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return model_.peek(name);
}

void PrinterEmulator::setFieldAfterPacket(size_t arrival, const std::string& name, unsigned value,
                                          unsigned forReplies)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fieldAfterPacket_.emplace(arrival, FieldChange{name, value, forReplies});
}

void PrinterEmulator::setFieldAfterCommand(uint32_t id, const std::string& name, unsigned value,
                                           unsigned forReplies)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fieldAfterCommand_.emplace(id, FieldChange{name, value, forReplies});
}

void PrinterEmulator::setSilent(bool silent)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    silent_ = silent;
}

void PrinterEmulator::silenceAfterPacket(size_t arrival)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    silentAfter_ = arrival;
}

void PrinterEmulator::releaseHeld()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    heldReleased_ = true;
    queuedAnswer_.notify_all();
}

void PrinterEmulator::closeBackChannelAfterPacket(size_t arrival)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (arrival == 0)
        scheduleLocked(Bytes(), Clock::now(), true);
    else
        closeBackChannelAfter_ = arrival;
}

// --- input ------------------------------------------------------------------

void PrinterEmulator::feed(const uint8_t* bytes, size_t size)
{
    // A decoding thread behind by more than its backlog holds the input
    // here, before the emulator's lock is taken: the writer thread and the
    // wait functions go on meanwhile. (One read's print data may go beyond
    // the backlog.)
    {
        std::unique_lock<std::mutex> lock(decodeMutex_);
        decodeChanged_.wait(lock, [this] {
            return decodeBacklog_ < decodeBacklogLimit_ || decodeBacklog_ == 0 || decodeStop_;
        });
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pending_.insert(pending_.end(), bytes, bytes + size);
    parse();
    changed_.notify_all();
}

void PrinterEmulator::finish()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!pending_.empty()) {
            frameError("input ended inside a packet (" + std::to_string(pending_.size()) + " bytes at offset " +
                       std::to_string(offset_) + ")");
            offset_ += pending_.size();
            pending_.clear();
        }
        enqueueDecode(DecodeItem{DecodeItem::FINISH, {}, 0, {}});
        inputEnded_ = true;
        changed_.notify_all();
    }
    std::unique_lock<std::mutex> lock(decodeMutex_);
    awaitDecoded(lock);
}

// --- decoding -----------------------------------------------------------------
//
// A printer acknowledges a packet once it holds it and reads it afterwards;
// the emulator's input thread parses, answers and stores, and hands the
// print data to a thread of its own for decoding, so that a slow decode
// (a large swath laid out on a busy machine) is never part of the driver's
// round trip. The items are decoded in input order.

void PrinterEmulator::enqueueDecode(DecodeItem item)
{
    std::lock_guard<std::mutex> lock(decodeMutex_);
    decodeBacklog_ += item.bytes.size();
    decodeQueue_.push_back(std::move(item));
    ++decodeQueued_;
    decodeChanged_.notify_all();
}

void PrinterEmulator::decoderLoop()
{
    std::unique_lock<std::mutex> lock(decodeMutex_);
    for (;;) {
        // A caller waiting for the results gets them once the items it
        // waits for are done, before any later one is started.
        decodeChanged_.wait(lock, [this] {
            return decodeStop_ || (!decodeQueue_.empty() && (decodeReaders_ == 0 || decodeDone_ < decodeReadersUpTo_));
        });
        if (decodeStop_)
            return;
        DecodeItem item = std::move(decodeQueue_.front());
        decodeQueue_.pop_front();
        const bool failed = !decodeFailure_.empty();
        const DecodeHook hook = decodeHook_;
        decodeBusy_ = true;
        lock.unlock();
        // No exception leaves the thread: a failure is the report's decode
        // error, and what follows it is not decoded (the decoder's state is
        // not known any more).
        std::string failure;
        if (!failed) {
            try {
                switch (item.kind) {
                case DecodeItem::DATA:
                    decoder_.feed(item.bytes.data(), item.bytes.size());
                    if (hook)
                        hook(item.arrival);
                    break;
                case DecodeItem::CUT:
                    decoder_.cut();
                    break;
                case DecodeItem::FINISH:
                    decoder_.finish();
                    break;
                case DecodeItem::PICTURES:
                    decoder_.setPictures(item.pictures);
                    break;
                }
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an unknown exception";
            }
        }
        const size_t bytes = item.bytes.size();
        item = DecodeItem();   // the data is freed before the backlog counts it gone
        lock.lock();
        if (!failure.empty())
            decodeFailure_ = "the emulator's decoding failed: " + failure;
        decodeBacklog_ -= bytes;
        decodeBusy_ = false;
        ++decodeDone_;
        decodeChanged_.notify_all();
    }
}

void PrinterEmulator::awaitDecoded(std::unique_lock<std::mutex>& lock) const
{
    const uint64_t target = decodeQueued_;
    ++decodeReaders_;
    decodeReadersUpTo_ = std::max(decodeReadersUpTo_, target);
    decodeChanged_.wait(lock, [&] { return (decodeDone_ >= target && !decodeBusy_) || decodeStop_; });
    if (--decodeReaders_ == 0)
        decodeReadersUpTo_ = 0;
    decodeChanged_.notify_all();
}

PrintDataReport PrinterEmulator::decodedLocked() const
{
    // A failure of the decoding itself is named first: what it left
    // undecoded makes the rest of the report partial.
    PrintDataReport r = decoder_.result();
    if (!decodeFailure_.empty()) {
        ++r.errors;
        r.firstError = decodeFailure_;
    }
    return r;
}

void PrinterEmulator::serve(int fd)
{
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    finish();
}

void PrinterEmulator::frameError(const std::string& text)
{
    ++framingCount_;
    if (framing_.size() < recordLimit_)
        framing_.push_back(text);
}

void PrinterEmulator::warn(const std::string& text)
{
    ++warningCount_;
    if (warnings_.size() < recordLimit_)
        warnings_.push_back(text);
}

void PrinterEmulator::recordAnswer(const Bytes& bytes)
{
    if (answers_.size() < recordLimit_)
        answers_.push_back(bytes);
}

// The printer's view grows as packets arrive: a command adds its name, a run
// of print-data packets one "data", a run of cancel markers one
// "cancel-blocks N" (a copy of an already accepted marker not counted).
void PrinterEmulator::viewCommand(uint32_t id)
{
    markerRun_ = 0;
    view_.push_back(CommandName(id));
}

void PrinterEmulator::viewWrapped(const WrappedPacket& p)
{
    if (p.marker) {
        if (p.duplicate)
            return;
        if (markerRun_++ == 0)
            view_.push_back("");
        view_.back() = "cancel-blocks " + std::to_string(markerRun_);
        return;
    }
    markerRun_ = 0;
    if (view_.empty() || view_.back() != "data")
        view_.push_back("data");
}

void PrinterEmulator::parse()
{
    size_t used = 0;
    for (;;) {
        const size_t left = pending_.size() - used;
        if (left == 0)
            break;
        const uint8_t* p = pending_.data() + used;
        if (p[0] != 0xA5) {
            size_t skip = 1;
            while (skip < left && p[skip] != 0xA5)
                ++skip;
            frameError(std::to_string(skip) + " bytes outside any packet at offset " +
                       std::to_string(offset_ + used));
            used += skip;
            continue;
        }
        if (left < 3)
            break;
        const size_t need = (size_t(p[1]) << 8 | p[2]) + 3;
        if (need < 5) {
            frameError("packet of length " + std::to_string(need - 3) + " at offset " + std::to_string(offset_ + used));
            used += 3;
            continue;
        }
        if (left < need)
            break;
        const size_t at = offset_ + used;
        used += need;
        handlePacket(p, need, at);
    }
    pending_.erase(pending_.begin(), pending_.begin() + used);
    offset_ += used;
}

void PrinterEmulator::handlePacket(const uint8_t* packet, size_t size, size_t offset)
{
    ++packets_;
    if (wire::IsWrapped(packet, size))
        handleWrapped(packet, size, offset);
    else
        handleCommand(packet, size);
}

void PrinterEmulator::handleWrapped(const uint8_t* p, size_t size, size_t offset)
{
    WrappedPacket w{};
    w.order = packets_;
    w.arrival = ++arrivals_;
    const std::string where = "wrapped packet " + std::to_string(w.arrival) + " at offset " + std::to_string(offset);
    wire::ParsedWrapped parsed;
    if (!wire::ParseWrapped(p, size, &parsed)) {
        if (size < wire::kWrappedHeaderSize)
            frameError(where + ": shorter than its header");
        else
            frameError(where + ": padding " + std::to_string(p[11]) + " and " + std::to_string(p[10]) +
                       " repeats do not fit");
        return;
    }
    w.sequence = parsed.sequence;
    w.resync = parsed.resync;
    resyncs_ += w.resync;
    bool ok = parsed.faults.empty();
    for (const std::string& fault : parsed.faults)
        frameError(where + ": " + fault);
    if (expectPadding_ && !parsed.padded) {
        frameError(where + ": not padded to a whole word");
        ok = false;
    }
    const size_t n = parsed.dataSize;
    w.dataSize = n;
    const uint8_t* data = p + parsed.dataOffset;
    w.marker = n == kMarkerSize;
    for (size_t i = 0; w.marker && i < n; ++i)
        w.marker = data[i] == 0;

    auto found = acks_.find(w.arrival);
    const AckPlan plan = found != acks_.end() ? found->second : defaultAck_;
    w.accepted = ok && !plan.withhold && !plan.refuse && !plan.misnumber && !silent_;
    bool takeData = false;  // new print data or a new cancel marker
    if (w.accepted) {
        if (lastAccepted_ != 0 && w.sequence <= lastAccepted_) {
            w.duplicate = true;
            ++duplicates_;
        } else {
            // A packet that starts a new sequence may carry any number
            // not seen before.
            if (lastAccepted_ != 0 && w.sequence != lastAccepted_ + 1 && !w.resync)
                frameError(where + ": sequence " + std::to_string(w.sequence) + " after " +
                           std::to_string(lastAccepted_));
            lastAccepted_ = w.sequence;
            if (w.marker)
                ++markers_;
            else
                printBytes_ += n;
            takeData = true;
        }
    }
    outstanding_ = !w.accepted;
    if (wrapped_.size() < recordLimit_)
        wrapped_.push_back(w);
    viewWrapped(w);

    auto changes = fieldAfterPacket_.equal_range(w.arrival);
    for (auto it = changes.first; it != changes.second; ++it)
        model_.set(it->second.name, it->second.value, it->second.forReplies);
    const bool silent = silent_;
    if (w.arrival == silentAfter_)
        silent_ = true;
    if (!silent)
        answerWrapped(w, plan, ok);
    // A printer acknowledges a packet once it holds it, and reads it
    // afterwards: the answer is on its way (usually written already, see
    // scheduleLocked) while the data is stored, and the decoding thread
    // decodes it, so decoding is not part of the driver's round trip.
    if (takeData) {
        if (w.marker) {
            enqueueDecode(DecodeItem{DecodeItem::CUT, {}, w.arrival, {}});
        } else {
            if (sink_)
                sink_(data, n);
            else
                printData_.insert(printData_.end(), data, data + n);
            enqueueDecode(DecodeItem{DecodeItem::DATA, Bytes(data, data + n), w.arrival, {}});
        }
    }
}

void PrinterEmulator::answerWrapped(const WrappedPacket& w, const AckPlan& plan, bool ok)
{
    if (ok && !plan.withhold) {
        Bytes ack = Acknowledgement(plan.misnumber ? w.sequence + 1000 : w.sequence, plan.refuse);
        if (plan.also != AckPlan::NONE) {
            const uint32_t number = plan.also == AckPlan::COPY       ? w.sequence
                                    : plan.also == AckPlan::PREVIOUS ? w.sequence - 1
                                                                     : w.sequence + 1;
            const Bytes extra = Acknowledgement(number, false);
            ack.insert(ack.end(), extra.begin(), extra.end());
        }
        if (plan.busy > 0 && plan.busyEveryMs > 0) {
            for (unsigned i = 0; i < plan.busy; ++i)
                schedule(Answer{BusyAlert(), plan.delayMs + i * plan.busyEveryMs, -1}, 0);
            schedule(Answer{ack, plan.delayMs + plan.busy * plan.busyEveryMs, plan.splitAt}, 0);
        } else {
            Bytes all;
            for (unsigned i = 0; i < plan.busy; ++i) {
                const Bytes b = BusyAlert();
                all.insert(all.end(), b.begin(), b.end());
            }
            all.insert(all.end(), ack.begin(), ack.end());
            Answer answer{all, plan.delayMs, plan.splitAt};
            if (plan.hold) {
                answer.holdAt = 0;
                answer.splitAt = -1;
            }
            schedule(answer, 0);
        }
    }
    auto range = afterPacket_.equal_range(w.arrival);
    for (auto it = range.first; it != range.second; ++it)
        schedule(it->second, 0);
    if (w.arrival == closeBackChannelAfter_)
        scheduleLocked(Bytes(), Clock::now() + std::chrono::milliseconds(plan.delayMs), true);
}

void PrinterEmulator::handleCommand(const uint8_t* raw, size_t size)
{
    Command c{};
    c.order = packets_;
    c.raw.assign(raw, raw + size);
    c.flag = raw[3];
    wire::ParsedCommand parsed;
    if (wire::ParseCommand(raw, size, &parsed)) {
        c.id = parsed.id;
        c.index = parsed.index;
        c.data.assign(raw + parsed.dataOffset, raw + parsed.dataOffset + parsed.dataSize);
    } else {
        frameError("command " + std::to_string(commands_.size() + 1) + " has an identifier outside the table");
    }
    if (c.flag != wire::kFlagCommand)
        warn("command " + Hex(c.id) + " with flag " + Hex(c.flag));
    if (outstanding_)
        warn("command " + Hex(c.id) + " while wrapped packet " + std::to_string(arrivals_) + " is unacknowledged");
    commands_.push_back(c);
    viewCommand(c.id);

    auto changes = fieldAfterCommand_.equal_range(c.id);
    for (auto it = changes.first; it != changes.second; ++it)
        model_.set(it->second.name, it->second.value, it->second.forReplies);
    if (silent_)
        return;

    std::vector<Answer> answers;
    auto h = handlers_.find(c.id);
    if (h == handlers_.end())
        h = handlers_.find(0);
    if (h != handlers_.end() && h->second)
        answers = h->second(c);
    else
        answers = defaultAnswers(c);
    for (Answer a : answers) {
        if (a.model) {
            Bytes reply = modelReply(c, a.continueAt);
            // The model's reply leaves first: held with it, the whole write
            // is held (never a reply torn after its first bytes).
            if (a.holdAt != SIZE_MAX)
                a.holdAt = a.holdModel ? 0 : a.holdAt + reply.size();
            reply.insert(reply.end(), a.bytes.begin(), a.bytes.end());
            a.bytes.swap(reply);
            a.model = false;
        }
        schedule(a, 0);
    }
    auto range = afterCommand_.equal_range(c.id);
    for (auto it = range.first; it != range.second; ++it)
        schedule(it->second, 0);
}

std::vector<Answer> PrinterEmulator::defaultAnswers(const Command& c)
{
    auto r = replies_.find(c.id);
    if (r != replies_.end() && !r->second.empty()) {
        size_t& use = replyUse_[c.id];
        const size_t i = use < r->second.size() ? use : r->second.size() - 1;
        ++use;
        return r->second[i];
    }
    if (c.id == 0)
        return {};
    Answer a;
    a.model = true;
    return {a};
}

Bytes PrinterEmulator::modelReply(const Command& c, const std::vector<size_t>& continueAt)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Bytes data;
    model_.replyData(c.id, c.data, &data);
    return wire::ContinuedPackets(wire::kFlagCommand, c.id, data, continueAt);
}

// --- back channel -------------------------------------------------------------

void PrinterEmulator::send(const Answer& answer)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    schedule(answer, 0);
}

void PrinterEmulator::schedule(const Answer& answer, unsigned extraDelayMs)
{
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(answer.delayMs + extraDelayMs);
    if (answer.holdAt != SIZE_MAX) {
        const size_t at = answer.holdAt < answer.bytes.size() ? answer.holdAt : answer.bytes.size();
        if (at > 0)
            scheduleLocked(Bytes(answer.bytes.begin(), answer.bytes.begin() + at), due, false);
        scheduleLocked(Bytes(answer.bytes.begin() + at, answer.bytes.end()), due, false, true);
    } else if (answer.splitAt > 0 && size_t(answer.splitAt) < answer.bytes.size()) {
        scheduleLocked(Bytes(answer.bytes.begin(), answer.bytes.begin() + answer.splitAt), due, false);
        scheduleLocked(Bytes(answer.bytes.begin() + answer.splitAt, answer.bytes.end()),
                       due + std::chrono::milliseconds(kSplitGapMs), false);
    } else {
        scheduleLocked(answer.bytes, due, false);
    }
}

void PrinterEmulator::scheduleLocked(const Bytes& bytes, Clock::time_point due, bool closeAfter, bool held)
{
    // Answers leave in the order they were scheduled, never before an
    // earlier one. One that is due now, with nothing queued or being written
    // before it, is written at once on this thread: an acknowledgement then
    // costs no hand-over to the writer thread. A held one waits in the
    // queue for releaseHeld(), and everything scheduled later behind it.
    held = held && !heldReleased_;
    if (!held && queue_.empty() && !writing_ && due <= Clock::now() && canWriteNow()) {
        writeNow(bytes, closeAfter);
        return;
    }
    if (!queue_.empty() && due < queue_.rbegin()->first)
        due = queue_.rbegin()->first;
    queue_.emplace(due, Timed{due, queued_++, bytes, closeAfter, held});
    queuedAnswer_.notify_all();
}

// A write at once must not block while the lock is held (a driver that does
// not read its back channel would stop the input too): on a descriptor that
// has no room, the answer goes to the writer thread instead.
bool PrinterEmulator::canWriteNow() const
{
    if (writer_fn_ || backFd_ < 0)
        return true;
    pollfd p{backFd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

void PrinterEmulator::writeNow(const Bytes& bytes, bool closeAfter)
{
    if (!bytes.empty()) {
        if (writer_fn_) {
            writer_fn_(bytes);
        } else if (backFd_ >= 0) {
            // A driver that has gone makes the write fail with EPIPE; the
            // signal that comes with it must not end the emulator. The
            // programs ignore it; for a caller that does not, it is blocked
            // for the write and one raised by the write is taken back.
            sigset_t pipe, old;
            bool guard = !pipeIgnored_;
            if (guard) {
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipe, &old);
                // Already blocked: a SIGPIPE pending now is not ours to take.
                guard = sigismember(&old, SIGPIPE) != 1;
            }
            bool broken = false;
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::write(backFd_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += size_t(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    broken = n < 0 && errno == EPIPE;
                    break;
                }
            }
            if (guard) {
                const timespec zero{0, 0};
                while (broken && sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
                }
                pthread_sigmask(SIG_SETMASK, &old, nullptr);
            }
        }
        recordAnswer(bytes);
    }
    if (closeAfter && backFd_ >= 0) {
        ::close(backFd_);
        backFd_ = -1;
    }
    changed_.notify_all();
}

// The next answer waits for releaseHeld().
bool PrinterEmulator::heldFirst() const
{
    return !queue_.empty() && queue_.begin()->second.held && !heldReleased_;
}

void PrinterEmulator::drainAnswers()
{
    {
        std::unique_lock<std::mutex> decoding(decodeMutex_);
        awaitDecoded(decoding);
    }
    // Answers held and never released are not waited for: nothing else
    // would write them.
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ((queue_.empty() || heldFirst()) && !writing_) || stop_; });
}

void PrinterEmulator::writerLoop()
{
    // SIGPIPE is blocked (the constructor): a write to a driver that has
    // gone fails with EPIPE and does not end the emulator.
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (queue_.empty() || heldFirst()) {
            queuedAnswer_.wait(lock);
            continue;
        }
        auto first = queue_.begin();
        if (first->first > Clock::now()) {
            queuedAnswer_.wait_until(lock, first->first);
            continue;
        }
        Timed t = std::move(first->second);
        queue_.erase(first);
        writing_ = true;
        const int fd = backFd_;
        if (writer_fn_) {
            if (!t.bytes.empty()) {
                Writer w = writer_fn_;
                lock.unlock();
                w(t.bytes);
                lock.lock();
                recordAnswer(t.bytes);
            }
        } else if (fd < 0) {
            if (!t.bytes.empty())
                recordAnswer(t.bytes);
        } else if (!t.bytes.empty()) {
            lock.unlock();
            size_t done = 0;
            while (done < t.bytes.size()) {
                const ssize_t n = ::write(fd, t.bytes.data() + done, t.bytes.size() - done);
                if (n > 0)
                    done += size_t(n);
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    break;
            }
            lock.lock();
            recordAnswer(t.bytes);
        }
        if (t.closeAfter && backFd_ >= 0) {
            ::close(backFd_);
            backFd_ = -1;
        }
        writing_ = false;
        changed_.notify_all();
    }
}

// --- results ------------------------------------------------------------------

std::vector<Command> PrinterEmulator::commands() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return commands_;
}

std::vector<WrappedPacket> PrinterEmulator::wrappedPackets() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return wrapped_;
}

Bytes PrinterEmulator::printData() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return printData_;
}

size_t PrinterEmulator::cancelMarkers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return markers_;
}

size_t PrinterEmulator::duplicates() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return duplicates_;
}

size_t PrinterEmulator::printBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return printBytes_;
}

PrintDataReport PrinterEmulator::printDataReport() const
{
    std::unique_lock<std::mutex> lock(decodeMutex_);
    awaitDecoded(lock);
    return decodedLocked();
}

std::string PrinterEmulator::decodeFailure() const
{
    std::unique_lock<std::mutex> lock(decodeMutex_);
    awaitDecoded(lock);
    return decodeFailure_;
}

void PrinterEmulator::setPictures(const PictureOptions& options)
{
    // In input order: from the next page of what has been fed.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    enqueueDecode(DecodeItem{DecodeItem::PICTURES, {}, 0, options});
}

std::vector<std::string> PrinterEmulator::framingErrors() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return framing_;
}

std::vector<std::string> PrinterEmulator::warnings() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return warnings_;
}

std::vector<Bytes> PrinterEmulator::answers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return answers_;
}

bool PrinterEmulator::waitForCommands(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return commands_.size() >= n; });
}

std::string PrinterEmulator::CommandName(uint32_t id)
{
    static const std::map<uint32_t, std::string> names = {
        {kIdTestConnection, "test"},      {kIdLock, "lock"},
        {kIdUnlock, "unlock"},            {kIdRegisterDsa, "dsa"},
        {kIdPowerOn, "power"},            {kIdStartJob, "start-job"},
        {kIdEndJob, "end-job"},           {kIdJobsCompleted, "jobs-done?"},
        {kIdPrinterStatus, "status?"},    {kIdPaperStatus, "paper?"},
        {kIdClearPaperOut, "clear-paper"}, {kIdPrinterInfo, "info?"},
        {kIdJobParameters, "job-params"}, {kIdCalibration, "coco?"},
    };
    auto found = names.find(id);
    return found != names.end() ? found->second : Hex(id);
}

bool PrinterEmulator::waitForWrappedPackets(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrivals_ >= n; });
}

bool PrinterEmulator::waitForEndOfInput(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return inputEnded_; });
}

std::vector<std::string> PrinterEmulator::view() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return view_;
}

std::string PrinterEmulator::report() const
{
    // The decoded part first (without the emulator's lock: the input goes
    // on meanwhile), then the rest as it stands.
    PrintDataReport decoded;
    {
        std::unique_lock<std::mutex> decoding(decodeMutex_);
        awaitDecoded(decoding);
        decoded = decodedLocked();
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::ostringstream s;
    s << "commands " << commands_.size() << "\n";
    for (const Command& c : commands_) {
        s << "  command " << Hex(c.id) << " " << CommandName(c.id) << " index " << c.index << " flag " << Hex(c.flag) << " data";
        for (uint8_t b : c.data)
            s << ' ' << std::hex << (b < 16 ? "0" : "") << unsigned(b) << std::dec;
        s << "\n";
    }
    s << "wrapped-packets " << arrivals_ << "\n"
      << "resyncs " << resyncs_ << "\n"
      << "duplicates " << duplicates_ << "\n"
      << "cancel-markers " << markers_ << "\n"
      << "print-bytes " << printBytes_ << "\n"
      << "framing-errors " << framingCount_ << "\n";
    for (const std::string& e : framing_)
        s << "  error " << e << "\n";
    if (framingCount_ > framing_.size())
        s << "  error ... " << framingCount_ - framing_.size() << " more\n";
    s << "warnings " << warningCount_ << "\n";
    for (const std::string& w : warnings_)
        s << "  warning " << w << "\n";
    if (warningCount_ > warnings_.size())
        s << "  warning ... " << warningCount_ - warnings_.size() << " more\n";
    s << PrintDataDecoder::Lines(decoded);
    return s.str();
}

} // namespace emu
