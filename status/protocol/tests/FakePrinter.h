// A printer behind a fake transport, for tests of the protocol and the status
// engine. Commands written to it are decoded and answered with reply packets
// built from a small printer model, or with packets a test scripts, byte for
// byte. Replies and alerts are delivered on a reader thread of its own, as the
// real transport does.
#ifndef VEXA_TEST_FAKEPRINTER_H
#define VEXA_TEST_FAKEPRINTER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommTransport.h"
#include "NPA407Comm.h"
#include "NPAIdTable.h"
#include "NPAObject.h"

// How the watchdog cuts the protocol's reply waits: through the protocol's
// cancel query. A program that loads the protocol library at run time
// instead of linking it names its own setter before including this file.
#ifndef FAKE_PRINTER_SET_CANCEL_QUERY
#define FAKE_PRINTER_SET_CANCEL_QUERY NPA407Comm::SetCancelQuery
#endif

using Bytes = std::vector<unsigned char>;

// The reply wait of the tests whose fake printer answers: its reader thread
// delivers a reply as late as the machine lets it run, so the wait is far
// longer than the product's 5 s, which would let a late reader decide the
// test. A test of a printer that does not answer sets a short wait of its own.
const int kAnsweredWaitMs = 60000;

// How long a test may leave its fake printer without a command, print data
// or a packet delivered before it fails: well past the lateness a loaded
// machine gives the reader thread (seconds), well short of one answered wait.
// A reply the protocol lost would hold every command for a whole wait; then
// the test fails, naming the wait, and the protocol's reply waits are cut as
// a cancel cuts them (its cancel query then says yes), so that the test goes
// on to its own assertions. A test still silent 10 s later (a wait that a
// cancel does not end) ends the program.
const int kFakePrinterDeadlineS = 30;

// An NPA packet as the printer sends it.
inline Bytes MakePacket(uint32_t id, const Bytes& data, unsigned flag = 0) {
    NPAObject packet;
    packet.SetNPAID(id);
    packet.SetNPAFlag(flag);
    packet.SetNPAData(data.data(), static_cast<unsigned>(data.size()));
    packet.UpdateNPARawData();
    return Bytes(packet.GetNPARawDataPtr(), packet.GetNPARawDataPtr() + packet.GetNPARawDataSize());
}

// A device status alert with the status at data bytes 15-16.
inline Bytes DsaAlert(unsigned status) {
    Bytes data(20, 0);
    data[15] = static_cast<unsigned char>(status >> 8);
    data[16] = static_cast<unsigned char>(status);
    return MakePacket(0xF07301, data);
}

// A printer information record (id, value of n bytes).
inline void AddRecord(Bytes& cache, unsigned id, unsigned value, unsigned n = 4) {
    cache.push_back(static_cast<unsigned char>(id >> 8));
    cache.push_back(static_cast<unsigned char>(id));
    cache.push_back(static_cast<unsigned char>(n));
    for (unsigned i = n; i-- > 0;)
        cache.push_back(i < 4 ? static_cast<unsigned char>(value >> (8 * i)) : 0);
    unsigned count = ((cache[0] << 8) | cache[1]) + 1;
    cache[0] = static_cast<unsigned char>(count >> 8);
    cache[1] = static_cast<unsigned char>(count);
}

// What the printer reports when it is not scripted otherwise.
struct PrinterModel {
    uint32_t printerId = 0x2F0C0050;     // matches the shipped configuration
    unsigned printerStatus = 0;
    unsigned alertStatus = 0;
    unsigned slot0 = 0x50;               // colour cartridge
    unsigned slot1 = 0x30;               // black cartridge
    unsigned inkUsed[10] = {100, 100, 100, 100, 0, 0, 0, 0, 0, 0};
    unsigned blackCapacity = 1000, colorCapacity = 1000;
    unsigned paperStatus = 0;            // detected media; 252-255 conditions
    unsigned paperTray = 0x30;
    bool lockBusy = false;
    bool jobCompleted = true;
    unsigned cocoSize = 32;              // calibration data bytes per printhead

    Bytes PrinterInfo() const {
        Bytes cache = {0, 0};
        AddRecord(cache, 16, 1);
        AddRecord(cache, 17, printerStatus);
        AddRecord(cache, 18, alertStatus);
        AddRecord(cache, 19, printerId);
        AddRecord(cache, 20, 2);
        AddRecord(cache, 0x110, slot0, 1);
        AddRecord(cache, 0x120, slot1, 1);
        for (unsigned ink = 0; ink < 10; ++ink)
            AddRecord(cache, 0x400 + ink, inkUsed[ink], 2);
        AddRecord(cache, 0x414, blackCapacity, 2);
        AddRecord(cache, 0x415, colorCapacity, 2);
        AddRecord(cache, 0x502, 0, 1);
        AddRecord(cache, 0x504, 1, 1);
        return cache;
    }
};

class FakePrinter final : public CommTransport {
public:
    FakePrinter() {
        NPAFillIdTable(m_table);
        if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
            m_test = std::string(test->test_suite_name()) + "." + test->name();
        m_reader = std::thread([this] { ReaderLoop(); });
        m_watchdog = std::thread([this] { Watch(); });
    }
    ~FakePrinter() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_reader.join();
        m_watchdog.join();
        if (m_overdue)
            FAKE_PRINTER_SET_CANCEL_QUERY(nullptr);
    }

    // ---- CommTransport ----
    int CT_Open(char*) override { return 0; }
    int CT_Close() override { return 0; }
    int CT_Read(unsigned char*, unsigned long) override { return 0; }
    int CT_RegisterReadCallback(int (*callback)(unsigned char*, int)) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_callback = callback;
        return 0;
    }
    int CT_Write(unsigned char* data, unsigned long length, unsigned long type) override {
        std::lock_guard<std::mutex> lock(m_lock);
        Active();
        if (length == 0)
            return 0;   // as the transport: an empty command only drains what it holds
        if (type == HDC_DATA_COMMAND) {
            Bytes raw(data, data + length);
            m_commands.push_back(raw);
            NPAObject command;
            command.SetNPAIDList(&m_table);
            command.SetNPARawData(raw.data(), static_cast<unsigned>(raw.size()));
            command.ParseNPARawData(0);
            uint32_t id = command.GetNPAID();
            Bytes payload(command.GetNPADataPtr(), command.GetNPADataPtr() + command.GetNPADataSize());
            m_log.push_back(Name(id));
            Answer(id, payload);
            return static_cast<int>(length);
        }
        bool block = length == 65;
        for (unsigned long i = 0; block && i < length; ++i)
            block = data[i] == 0;
        if (block) {
            ++m_cancelBlocks;
            if (!m_log.empty() && m_log.back().rfind("cancel-blocks ", 0) == 0) {
                ++m_blockRun;
            } else {
                m_blockRun = 1;
                m_log.push_back("");
            }
            m_log.back() = "cancel-blocks " + std::to_string(m_blockRun);
            // The printer marks the end of the cancelled data.
            if (m_endOfJobOnCancel)
                Deliver(DsaAlert(0x8000));
        } else {
            ++m_printWrites;
            if (m_failedWrites.count(m_printWrites)) {
                m_log.push_back("failed write");
                return -1;
            }
            m_printData.insert(m_printData.end(), data, data + length);
            m_log.push_back("data " + std::to_string(length));
            auto alerts = m_alertsAtWrite.find(m_printWrites);
            if (alerts != m_alertsAtWrite.end())
                for (const Bytes& packet : alerts->second)
                    Deliver(packet);
        }
        return 0;
    }

    // ---- scripting (call before or between operations) ----
    PrinterModel& Model() { return m_model; }
    // The next answers to a command, one entry per command received: each
    // entry is the list of packets sent back (empty: no answer). When the
    // script is used up the model answers again.
    void Script(uint32_t id, std::vector<std::vector<Bytes>> answers) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& answer : answers)
            m_scripts[id].push_back(std::move(answer));
    }
    // The printer answers nothing at all.
    void SetSilent(bool silent) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_silent = silent;
    }
    // Packets sent when the given print-data write (counted from 1) arrives.
    void AlertsAtPrintWrite(int write, std::vector<Bytes> packets) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto& list = m_alertsAtWrite[write];
        list.insert(list.end(), packets.begin(), packets.end());
    }
    // The transport refuses the given print-data write (counted from 1):
    // nothing arrives and the write returns -1.
    void FailPrintWrite(int write) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_failedWrites.insert(write);
    }
    // Every cancel block is followed by an end-of-job device status alert.
    void SetEndOfJobOnCancel(bool on) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_endOfJobOnCancel = on;
    }
    // Every packet to send is held back until Release(): a printer that
    // answers late.
    void Hold() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = false;
        for (const Bytes& packet : m_held)
            Deliver(packet);
        m_held.clear();
    }
    // Sends a packet now, as if the printer sent it unasked.
    void Send(const Bytes& packet) {
        std::lock_guard<std::mutex> lock(m_lock);
        Deliver(packet);
    }
    // Waits until every packet sent so far was handed to the callback.
    void WaitDelivered() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_outgoing.empty() && !m_delivering; });
    }

    // ---- observations ----
    // The printer's view: one line per command name, print-data write or run
    // of cancel blocks, in order.
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_log;
    }
    std::vector<Bytes> Commands() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }
    int CancelBlocks() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_cancelBlocks;
    }
    Bytes PrintData() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_printData;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.clear();
        m_commands.clear();
    }

    static std::string Name(uint32_t id) {
        static const std::map<uint32_t, std::string> names = {
            {0x304, "test"},           {0xE0820203, "lock"},     {0xE0820202, "unlock"},
            {0xE07301, "dsa"},         {0xE0830001, "power"},    {0x500, "start-job"},
            {0x501, "end-job"},        {0x502, "jobs-done?"},    {0xE0810002, "status?"},
            {0xE0810003, "paper?"},    {0xE0810004, "clear-paper"},
            {0xE08100FF, "info?"},     {0xE0810023, "job-params"}, {0xE0810005, "coco?"},
            {0x01, "wrapped-data"},
        };
        auto found = names.find(id);
        return found == names.end() ? "unknown" : found->second;
    }

private:
    void Answer(uint32_t id, const Bytes& payload) {
        if (m_silent)
            return;
        auto script = m_scripts.find(id);
        if (script != m_scripts.end() && !script->second.empty()) {
            std::vector<Bytes> packets = script->second.front();
            script->second.pop_front();
            for (const Bytes& packet : packets)
                Deliver(packet);
            return;
        }
        Deliver(ModelAnswer(id, payload));
    }

    Bytes ModelAnswer(uint32_t id, const Bytes& payload) {
        const PrinterModel& m = m_model;
        switch (id) {
        case 0x304: return MakePacket(id, {'o', 'k'});
        case 0xE0820203: return MakePacket(id, {static_cast<unsigned char>(m.lockBusy ? 1 : 0), 0, 0, 0});
        case 0xE08100FF: return MakePacket(id, m.PrinterInfo());
        case 0xE0810002: return MakePacket(id, {0, 0, 0, static_cast<unsigned char>(m.printerStatus)});
        case 0xE0810003:
            return MakePacket(id, {0, 0, 0, static_cast<unsigned char>(m.paperStatus), 0,
                                   static_cast<unsigned char>(m.paperTray)});
        case 0x502: return MakePacket(id, {0, static_cast<unsigned char>(m.jobCompleted ? 1 : 0)});
        case 0xE0810005: {
            Bytes data = {0, 0, static_cast<unsigned char>(m.cocoSize >> 8),
                          static_cast<unsigned char>(m.cocoSize)};
            for (unsigned i = 0; i < m.cocoSize; ++i)
                data.push_back(static_cast<unsigned char>((payload.size() > 1 ? payload[1] : 0) + i));
            return MakePacket(id, data);
        }
        default: return MakePacket(id, {0});
        }
    }

    static bool WaitsCut() { return true; }

    // Caller holds m_lock.
    void Active() { m_lastActive = std::chrono::steady_clock::now(); }

    // Waits until the printer is stopped (true) or has seen nothing for the
    // given time (false).
    bool StoppedBeforeSilence(std::unique_lock<std::mutex>& lock, int seconds) {
        for (;;) {
            const auto due = m_lastActive + std::chrono::seconds(seconds);
            if (m_changed.wait_until(lock, due, [this] { return m_stop; }))
                return true;
            if (std::chrono::steady_clock::now() >= m_lastActive + std::chrono::seconds(seconds))
                return false;
        }
    }

    void Watch() {
        std::unique_lock<std::mutex> lock(m_lock);
        if (StoppedBeforeSilence(lock, kFakePrinterDeadlineS))
            return;
        const std::string last = m_log.empty() ? "none" : m_log.back();
        const bool delivered = m_outgoing.empty() && !m_delivering;
        m_overdue = true;
        lock.unlock();
        ADD_FAILURE() << m_test << ": nothing reached or left the fake printer for " << kFakePrinterDeadlineS
                      << " s: a wait that should have ended long before (a reply wait of " << kAnsweredWaitMs / 1000
                      << " s for a reply that was lost?). The printer's last line: \""
                      << last << "\", " << (delivered ? "every answer delivered" : "answers still to deliver")
                      << ". The reply waits are cut now, as under a cancel.";
        FAKE_PRINTER_SET_CANCEL_QUERY(&FakePrinter::WaitsCut);
        lock.lock();
        Active();
        if (StoppedBeforeSilence(lock, 10))
            return;
        std::printf("%s: still nothing at the fake printer after the reply waits were cut: the program ends.\n",
                    m_test.c_str());
        std::fflush(stdout);
        std::_Exit(1);
    }

    // Caller holds m_lock.
    void Deliver(const Bytes& packet) {
        if (m_holding) {
            m_held.push_back(packet);
            return;
        }
        m_outgoing.push_back(packet);
        m_changed.notify_all();
    }

    void ReaderLoop() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_outgoing.empty(); });
            if (m_stop)
                return;
            Bytes packet = m_outgoing.front();
            m_outgoing.pop_front();
            int (*callback)(unsigned char*, int) = m_callback;
            m_delivering = true;
            lock.unlock();
            if (callback)
                callback(packet.data(), static_cast<int>(packet.size()));
            lock.lock();
            m_delivering = false;
            Active();
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_reader;
    std::thread m_watchdog;
    std::string m_test = "the test";
    std::chrono::steady_clock::time_point m_lastActive = std::chrono::steady_clock::now();
    bool m_overdue = false;   // set and read under m_lock, or once both threads have ended
    bool m_stop = false;
    bool m_delivering = false;
    int (*m_callback)(unsigned char*, int) = nullptr;
    std::map<int, int> m_table;
    PrinterModel m_model;
    std::map<uint32_t, std::deque<std::vector<Bytes>>> m_scripts;
    std::map<int, std::vector<Bytes>> m_alertsAtWrite;
    std::set<int> m_failedWrites;
    std::deque<Bytes> m_outgoing;
    bool m_silent = false;
    bool m_holding = false;
    std::vector<Bytes> m_held;
    bool m_endOfJobOnCancel = false;
    std::vector<std::string> m_log;
    std::vector<Bytes> m_commands;
    Bytes m_printData;
    int m_cancelBlocks = 0;
    int m_blockRun = 0;
    int m_printWrites = 0;
};

#endif
