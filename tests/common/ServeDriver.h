// ServeDriver.h - runs the emulated printer against a spawned driver process
// until the process ends, for the tests that drive a whole process.
#ifndef VEXA_TESTS_SERVEDRIVER_H
#define VEXA_TESTS_SERVEDRIVER_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PrinterEmulator.h"

// How many times longer a driver process runs in a sanitizer build than in
// a plain one: the patience a test gives a driver is stated for a plain
// build and stretched by this (ThreadSanitizer runs the driver's threads
// several times slower, AddressSanitizer about twice), so that a sanitizer
// build on a busy machine is not failed by its own slowness. A fault still
// fails the test with its line, only later.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXA_TEST_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define VEXA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VEXA_TEST_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEXA_TEST_ASAN 1
#endif
constexpr int SanitizerSlowdown()
{
#if defined(VEXA_TEST_TSAN)
    return 4;
#elif defined(VEXA_TEST_ASAN)
    return 2;
#else
    return 1;
#endif
}

// The test runner's time-out of one case: ctest's TIMEOUT, 300 s for every
// vexa_test program. A program whose cases have another defines
// VEXA_TEST_RUNNER_TIMEOUT_S before it includes this file.
#ifndef VEXA_TEST_RUNNER_TIMEOUT_S
#define VEXA_TEST_RUNNER_TIMEOUT_S 300
#endif
constexpr std::chrono::seconds kRunnerTimeout(VEXA_TEST_RUNNER_TIMEOUT_S);
// What a case keeps of the runner's time-out for its own line: a driver is
// killed this long before the runner would end the program.
constexpr std::chrono::seconds kCaseMargin(30);

// A patience stretched for a sanitizer build, kept below the time-out that
// the runner gives the whole case, less the margin (270 s of ctest's 300).
inline std::chrono::seconds Stretched(std::chrono::seconds patience)
{
    return std::min(patience * SanitizerSlowdown(), kRunnerTimeout - kCaseMargin);
}

// The case's own deadline: its start (as the test framework took it) plus
// the runner's time-out, less the margin. Every run of a driver in the case
// ends by then, however many runs the case makes before it, so that a hung
// driver fails its case with the case's line before the runner ends the
// program without one. Outside a case: from now.
inline std::chrono::steady_clock::time_point CaseDeadline()
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    auto begun = now;
    if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
        const long long startMs = info->result()->start_timestamp();
        const long long nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        if (startMs > 0 && startMs <= nowMs)
            begun = now - milliseconds(nowMs - startMs);
    }
    return begun + kRunnerTimeout - kCaseMargin;
}

// When a driver started now must have ended: `patience` after its start
// (stretched for a sanitizer build), and never past the case's deadline.
inline std::chrono::steady_clock::time_point DriverDeadline(std::chrono::seconds patience)
{
    return std::min(std::chrono::steady_clock::now() + Stretched(patience), CaseDeadline());
}

// Serves the process's output with the printer and answers on its back
// channel. sigtermAfterPacket > 0: SIGTERM goes to the process once that many
// wrapped packets arrived. A process that has not ended `patience` after its
// start (DriverDeadline: stretched for a sanitizer build, never past the
// case's deadline) is killed and the test fails ("did not end"): a driver
// that a fault keeps waiting fails with that line instead of running into
// the test runner's time-out. Waits for the process, drains the printer's
// answers and closes both descriptors; gives the process's exit code, or
// 128 + the signal that ended it.
inline int ServeDriver(emu::PrinterEmulator& printer, emu::DriverProcess& process, size_t sigtermAfterPacket,
                       std::chrono::seconds patience)
{
    using Clock = std::chrono::steady_clock;
    printer.setBackChannel(process.backChannelFd);
    const auto started = Clock::now();
    const auto limit = DriverDeadline(patience);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool killed = false;
    const int pid = process.pid;
    std::thread watcher([&] {
        if (sigtermAfterPacket > 0 &&
            printer.waitForWrappedPackets(sigtermAfterPacket, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  limit - Clock::now()))) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!done)
                ::kill(pid, SIGTERM);
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_until(lock, limit, [&] { return done; })) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    printer.serve(process.stdoutFd);
    const int status = process.wait();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    watcher.join();
    printer.drainAnswers();
    ::close(process.stdoutFd);
    ::close(process.backChannelFd);
    if (killed)
        ADD_FAILURE() << "the driver did not end within "
                      << std::chrono::duration_cast<std::chrono::seconds>(limit - started).count()
                      << " s of its start: killed";
    return status;
}

// When a watched run sends SIGTERM: once the printer has seen that many
// commands, that many wrapped packets arrived and the process's standard
// error (the file errPath) holds the text, each of them that is set, awaited
// in that order (none set: never). A text that the process writes when a
// step of its own has ended ties the SIGTERM to that step's end.
//
// The printer's held answers (the script's "hold") go once standard error
// holds `release`, awaited after the SIGTERM when one is due: a line the
// process writes when it has taken the signal makes the signal certain to
// come before the process reads what the printer held back. Empty: they go
// right after the SIGTERM (or when none is due, at once). A trigger with
// none of the three set sends no SIGTERM and only releases: the held answers
// go at `release` (a line the process writes once a wait of its own has
// passed, say).
//
// A trigger, and a release too, only says when: the watcher acts after the
// event, as late as the machine lets it run. A process that must still be
// waiting for the held answer then (a reply wait, the short one of a
// cancelled job above all) needs that wait widened for the test (the
// protocol's SetReplyTimeout and SetCancelReplyTimeout seams), or the
// scenario is decided by how late the watcher wakes.
//
// `cancelPatience`, when set, also bounds the time from the SIGTERM to the
// end of the process: a process that has not ended then is killed (a case
// whose point is that the cancel ends the job promptly). It never extends
// the run past its own deadline.
struct SigtermTrigger {
    std::string text;
    size_t commands = 0;
    size_t packets = 0;
    std::string release = {};
    std::chrono::seconds cancelPatience{0};
};

struct WatchedEnd {
    int status = -1;        // the process's exit code, or 128 + the signal that ended it
    bool sigterm = false;   // the trigger fired
    bool released = false;  // the held answers went at the release text
    bool killed = false;    // the process outlived the patience and was killed
    long cancelMs = -1;     // from the SIGTERM to the end of the process
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// As ServeDriver, with SIGTERM sent at the trigger. One deadline bounds the
// whole run, the waits for the trigger and the release included: a process
// that has not ended `patience` after its start (DriverDeadline), or
// `cancelPatience` after the SIGTERM, is killed, so that a scenario that
// would never end fails with its case's line (`killed`) however far it got.
// Prints the time the process took from the SIGTERM to its end
// ("[ CANCEL   ]").
inline WatchedEnd ServeDriverWatched(emu::PrinterEmulator& printer, emu::DriverProcess& process,
                                     const std::string& errPath, const SigtermTrigger& trigger,
                                     std::chrono::seconds patience)
{
    WatchedEnd w;
    printer.setBackChannel(process.backChannelFd);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = DriverDeadline(patience);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    Clock::time_point termAt;
    const int pid = process.pid;
    const auto isDone = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    };
    std::thread watcher([&] {
        // Until the SIGTERM the run's deadline; after it the sooner of that
        // and the cancel's.
        Clock::time_point end = limit;
        const auto left = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        };
        // Standard error is a file: nothing to wait on but its contents,
        // looked at every few milliseconds, and once more when the process
        // has ended.
        const auto awaitText = [&](const std::string& text) {
            for (;;) {
                const bool ended = isDone() || Clock::now() >= end;
                if (ReadWholeFile(errPath).find(text) != std::string::npos)
                    return true;
                if (ended)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        bool fire = trigger.commands > 0 || trigger.packets > 0 || !trigger.text.empty();
        if (fire && trigger.commands > 0)
            fire = printer.waitForCommands(trigger.commands, left());
        if (fire && trigger.packets > 0)
            fire = printer.waitForWrappedPackets(trigger.packets, left());
        if (fire && !trigger.text.empty())
            fire = awaitText(trigger.text);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (fire && !done) {
                termAt = Clock::now();
                w.sigterm = true;
                ::kill(pid, SIGTERM);
                if (trigger.cancelPatience.count() > 0)
                    end = std::min(end, termAt + Stretched(trigger.cancelPatience));
            }
        }
        if (!trigger.release.empty())
            w.released = awaitText(trigger.release);
        printer.releaseHeld();
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_until(lock, end, [&] { return done; })) {
            w.killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    printer.serve(process.stdoutFd);
    w.status = process.wait();
    const auto endAt = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    watcher.join();
    printer.drainAnswers();
    ::close(process.stdoutFd);
    ::close(process.backChannelFd);
    if (w.sigterm) {
        w.cancelMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(endAt - termAt).count());
        std::printf("[ CANCEL   ] the driver ended %ld ms after SIGTERM\n", w.cancelMs);
    }
    return w;
}

#endif  // VEXA_TESTS_SERVEDRIVER_H
