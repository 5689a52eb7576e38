// ServeDriver.h - runs the emulated printer against a spawned driver process
// until the process ends, for the tests that drive a whole process.
#ifndef VEXA_TESTS_SERVEDRIVER_H
#define VEXA_TESTS_SERVEDRIVER_H

#include <chrono>
#include <csignal>
#include <cstddef>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "PrinterEmulator.h"

// Serves the process's output with the printer and answers on its back
// channel. sigtermAfterPacket > 0: SIGTERM goes to the process once that many
// wrapped packets arrived (given up after `patience`). Waits for the process,
// drains the printer's answers and closes both descriptors; gives the
// process's wait status.
inline int ServeDriver(emu::PrinterEmulator& printer, emu::DriverProcess& process, size_t sigtermAfterPacket,
                       std::chrono::seconds patience)
{
    printer.setBackChannel(process.backChannelFd);
    std::thread killer;
    if (sigtermAfterPacket > 0) {
        const int pid = process.pid;
        killer = std::thread([&printer, pid, sigtermAfterPacket, patience] {
            if (printer.waitForWrappedPackets(sigtermAfterPacket, patience))
                ::kill(pid, SIGTERM);
        });
    }
    printer.serve(process.stdoutFd);
    const int status = process.wait();
    if (killer.joinable())
        killer.join();
    printer.drainAnswers();
    ::close(process.stdoutFd);
    ::close(process.backChannelFd);
    return status;
}

#endif  // VEXA_TESTS_SERVEDRIVER_H
