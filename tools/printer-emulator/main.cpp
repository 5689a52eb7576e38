// printer-emulator: plays the printer for a driver process.
//
//   printer-emulator [options] -- PROGRAM [ARGS...]
//       runs PROGRAM with its standard output and descriptor 3 (the back
//       channel, non-blocking) connected to the emulator;
//   printer-emulator [options] --stdin [--back-channel-fd N]
//       reads the driver's bytes from standard input and answers on
//       descriptor N (default 3), as a CUPS back end does.
//
// Options: -s SCRIPT (instructions, see docs/transport.md), -d FILE (write
// the reassembled print data), -r FILE (write the report; default standard
// error), -p DIR (write a preview of each printed page, DIR/page-N.png, as
// it ends), -c DIR (write each printed page's dots, one bit per page dot and
// ink, DIR/page-N.dots, as it ends: PageDots.h; for page-compare). Exit
// status: the program's, else 2 when framing errors were seen, a page's dots
// could not be written or the decoding failed, else 0 (64: usage, a script
// it cannot use; "hold" among them, which only a test releases).
//
// A long job does not grow it: the print data is decoded and written to the
// -d file as it arrives (and otherwise not kept), and the lists that grow
// with the job are kept only in part (the report's counts stay exact).
#include "PageCanvas.h"
#include "PageDots.h"
#include "PrinterEmulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const size_t kRecordLimit = 1000;

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "Usage: %s [-s script] [-d printdata] [-r report] [-p previewdir] [-c dotsdir] -- program [args...]\n"
                 "       %s [-s script] [-d printdata] [-r report] [-p previewdir] [-c dotsdir] --stdin "
                 "[--back-channel-fd N]\n",
                 self, self);
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::string script, dataFile, reportFile, previewDir, dotsDir;
    bool fromStdin = false;
    int backFd = 3;
    std::vector<std::string> program;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                program.push_back(argv[i]);
            break;
        }
        if (a == "--stdin") {
            fromStdin = true;
        } else if ((a == "-s" || a == "-d" || a == "-r" || a == "-p" || a == "-c" || a == "--back-channel-fd") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "-p")
                previewDir = v;
            else if (a == "-c")
                dotsDir = v;
            else if (a == "-s")
                script = v;
            else if (a == "-d")
                dataFile = v;
            else if (a == "-r")
                reportFile = v;
            else
                backFd = std::atoi(v.c_str());
        } else {
            return Usage(argv[0]);
        }
    }
    if (fromStdin == !program.empty())
        return Usage(argv[0]);

    emu::PrinterEmulator printer;
    printer.setRecordLimit(kRecordLimit);
    std::ofstream data;
    if (!dataFile.empty()) {
        data.open(dataFile, std::ios::binary | std::ios::trunc);
        if (!data) {
            std::fprintf(stderr, "ERROR: Unable to write %s: %s\n", dataFile.c_str(), std::strerror(errno));
            return 64;
        }
    }
    printer.setPrintDataSink([&data](const uint8_t* bytes, size_t size) {
        if (data.is_open())
            data.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    });
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "ERROR: Unable to read script %s\n", script.c_str());
            return 64;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!printer.loadScript(text.str(), &error)) {
            std::fprintf(stderr, "ERROR: %s: %s\n", script.c_str(), error.c_str());
            return 64;
        }
        // Nothing here would ever release a held answer (only a test does).
        if (printer.holdsAnswers()) {
            std::fprintf(stderr, "ERROR: %s: 'hold' is for the tests' emulator, which releases it; "
                                 "this program never would\n",
                         script.c_str());
            return 64;
        }
    }

    bool dotsFailed = false;
    if (!previewDir.empty() || !dotsDir.empty()) {
        emu::PictureOptions pictures;
        pictures.enabled = true;
        // The page's dots are written one per page dot (a cell each).
        if (!dotsDir.empty())
            pictures.cell = 1;
        pictures.pageDone = [previewDir, dotsDir, &dotsFailed](const emu::PageReport& page,
                                                               const emu::PageCanvas& canvas) {
            std::string error;
            if (!previewDir.empty()) {
                const std::string path = previewDir + "/page-" + std::to_string(page.number) + ".png";
                if (emu::WritePagePng(canvas, path, 1200, &error))
                    std::fprintf(stderr, "preview page %zu: %s\n", page.number, path.c_str());
                else
                    std::fprintf(stderr, "ERROR: Unable to write the preview of page %zu: %s\n", page.number,
                                 error.c_str());
            }
            if (!dotsDir.empty()) {
                const std::string path = dotsDir + "/page-" + std::to_string(page.number) + ".dots";
                if (!emu::WritePageDots(emu::DotsOf(canvas), path, &error)) {
                    std::fprintf(stderr, "ERROR: Unable to write the dots of page %zu: %s\n", page.number,
                                 error.c_str());
                    dotsFailed = true;
                }
            }
        };
        printer.setPictures(pictures);
    }

    int status = 0;
    if (fromStdin) {
        printer.setBackChannel(backFd);
        printer.serve(0);
        printer.drainAnswers();
    } else {
        emu::DriverProcess driver;
        std::string error;
        if (!emu::SpawnDriver(program, {}, &driver, &error)) {
            std::fprintf(stderr, "ERROR: Unable to start %s: %s\n", program[0].c_str(), error.c_str());
            return 64;
        }
        printer.setBackChannel(driver.backChannelFd);
        printer.serve(driver.stdoutFd);
        status = driver.wait();
    }

    if (data.is_open()) {
        data.close();
        if (!data)
            std::fprintf(stderr, "ERROR: Unable to write %s\n", dataFile.c_str());
    }
    const std::string report = printer.report();
    if (reportFile.empty()) {
        std::fputs(report.c_str(), stderr);
    } else {
        std::ofstream out(reportFile);
        out << report;
    }
    const std::string decodeFailure = printer.decodeFailure();
    if (!decodeFailure.empty())
        std::fprintf(stderr, "ERROR: %s\n", decodeFailure.c_str());
    if (status != 0)
        return status;
    return printer.framingErrors().empty() && !dotsFailed && decodeFailure.empty() ? 0 : 2;
}
