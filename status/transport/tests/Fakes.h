// Fake neighbours for testing links alone.
#ifndef VEXA_TRANSPORT_TESTS_FAKES_H
#define VEXA_TRANSPORT_TESTS_FAKES_H

#include "Connectable.h"
#include "TransportCancel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const Data& d)
{
    return d.getSize() ? Bytes(d.get(), d.get() + d.getSize()) : Bytes();
}

// Top of a test chain: records every unit that comes up, with its type.
class RecordingTop : public Device {
public:
    struct Unit {
        Bytes bytes;
        uint32_t type;
    };
    std::vector<Unit> units;

protected:
    void doAccept(Data& data) override
    {
        units.push_back({ToBytes(data), data.getType()});
        data.clear();
    }
};

// Bottom of a test chain: records what is written and answers through a
// hook that may send bytes up (as the reader thread would).
class FakeBottom : public Adapter {
public:
    // Called for every write with the bytes; returns how many were taken.
    std::function<unsigned long(const Bytes&)> onWrite;

    std::vector<Bytes> writes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    size_t writeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_.size();
    }
    // Blocks until at least n writes were seen, for `within` at most (20 s:
    // a write the test awaits comes at once, however loaded the machine).
    // False when they did not come: the caller fails the test with its own
    // line and ends whatever still waits, so that the case ends.
    [[nodiscard]] bool awaitWrites(size_t n, std::chrono::seconds within = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, within, [&] { return writes_.size() >= n; });
    }
    Bytes all() const
    {
        Bytes out;
        for (const Bytes& b : writes())
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // Sends bytes up as a reassembled reply (type 4), from the numbered
    // read given (0: not numbered).
    void sendUp(const Bytes& bytes, uint32_t type = 4, uint64_t read = 0)
    {
        Data d(bytes.data(), bytes.size());
        d.setType(type);
        d.setRead(read);
        if (up())
            up()->accept(d);
    }

protected:
    void doWrite(Data& data) override
    {
        Bytes b = ToBytes(data);
        unsigned long taken = onWrite ? onWrite(b) : b.size();
        if (taken > b.size())
            taken = b.size();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writes_.push_back(Bytes(b.begin(), b.begin() + taken));
        }
        cond_.notify_all();
        if (taken > 0)
            data.setBytesWritten(static_cast<uint32_t>(taken));
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cond_;
    std::vector<Bytes> writes_;
};

inline Bytes Ack(uint32_t seq, unsigned char flag = 0x00)
{
    return {0xA5, 0x00, 0x06, flag, 0x01, static_cast<unsigned char>(seq >> 24),
            static_cast<unsigned char>(seq >> 16), static_cast<unsigned char>(seq >> 8),
            static_cast<unsigned char>(seq)};
}

inline Bytes Busy() { return {0xA5, 0x00, 0x05, 0x40, 0xFF, 0x80, 0x00, 0x00}; }

inline uint32_t SeqOf(const Bytes& packet)
{
    return uint32_t(packet[6]) << 24 | uint32_t(packet[7]) << 16 | uint32_t(packet[8]) << 8 | packet[9];
}

// The data bytes of a wrapped packet.
inline Bytes PayloadOf(const Bytes& p)
{
    const size_t pad = p[11];
    const size_t repeat = p[10];
    return Bytes(p.begin() + 12 + pad, p.end() - 4 * repeat);
}

// A cancel query the tests switch.
struct TestCancel {
    static std::atomic<bool>& flag()
    {
        static std::atomic<bool> f{false};
        return f;
    }
    static bool query() { return flag().load(); }
    TestCancel()
    {
        flag().store(false);
        transport::SetCancelQuery(&TestCancel::query);
    }
    ~TestCancel()
    {
        transport::SetCancelQuery(nullptr);
        flag().store(false);
    }
};

// Records what the transport reports (its status callback), for one test:
// each instance starts empty, so a test run again finds nothing of the run
// before. An action, if given, runs first on the reporting thread (a
// status engine that writes when it is told).
class StatusLog {
public:
    explicit StatusLog(std::function<void(int)> action = nullptr) : action_(std::move(action))
    {
        instance() = this;
        transport::SetStatusCallback(&StatusLog::Record);
    }
    ~StatusLog()
    {
        transport::SetStatusCallback(nullptr);
        instance() = nullptr;
    }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;
    std::vector<int> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // False when fewer than n reports came within a minute.
    bool awaitCount(size_t n) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(60), [&] { return seen_.size() >= n; });
    }

private:
    static StatusLog*& instance()
    {
        static StatusLog* log = nullptr;
        return log;
    }
    static void Record(int status)
    {
        StatusLog* log = instance();
        if (log->action_)
            log->action_(status);
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->seen_.push_back(status);
        log->cond_.notify_all();
    }
    const std::function<void(int)> action_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cond_;
    std::vector<int> seen_;
};

template <class A, class B>
void Link(A& upper, B& lower)
{
    upper.setSide(SIDE_DOWN, lower);
    lower.setSide(SIDE_UP, upper);
}

#endif
