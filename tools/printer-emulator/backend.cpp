// vexaemu: the printer emulator as a CUPS back end.
//
//   vexaemu                                   prints the device line
//   vexaemu job-id user title copies options [file]
//
// The device URI (DEVICE_URI, else argv[0]) names the folder for the log:
// "vexaemu:/path/to/logdir" (also "vexaemu:///path/to/logdir"), optionally
// with "?script=/path/to/script" (the emulator's script syntax) and
// "preview=1" (a PNG of each printed page, <logdir>/vexaemu-<job-id>-page-N.png;
// items joined by '&'). The back end
// reads the driver's bytes from the file or standard input, answers on the
// back channel with cupsBackChannelWrite, and writes what the printer
// received to <logdir>/vexaemu-<job-id>.log (the emulator's report, with the
// job's end) and the reassembled print data to <logdir>/vexaemu-<job-id>.data.
// The print data is decoded and written to that file as it arrives, and the
// lists that grow with the job are kept only in part (the log's counts stay
// exact), so a long job does not grow the back end.
//
// SIGTERM (a cancelled job) does not stop the reading: the driver sends its
// cancel sequence after it got the signal, and the printer must see it. The
// back end ends at the end of its input, or 30 seconds after a SIGTERM with no
// input.
#include "PageCanvas.h"
#include "PrinterEmulator.h"

#include <cups/backend.h>
#include <cups/cups.h>
#include <cups/sidechannel.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const size_t kRecordLimit = 1000;

volatile sig_atomic_t g_terminated = 0;

void OnTerm(int) { g_terminated = 1; }

// Splits "vexaemu:/dir?script=/file&preview=1" into the folder, the script
// path and whether previews of the printed pages are written.
bool ParseUri(const std::string& uri, std::string* dir, std::string* script, bool* preview, std::string* error)
{
    const std::string scheme = "vexaemu:";
    if (uri.compare(0, scheme.size(), scheme) != 0) {
        *error = "the device URI " + uri + " is not a vexaemu: URI";
        return false;
    }
    std::string rest = uri.substr(scheme.size());
    const size_t query = rest.find('?');
    std::string params;
    if (query != std::string::npos) {
        params = rest.substr(query + 1);
        rest.erase(query);
    }
    if (rest.compare(0, 2, "//") == 0)
        rest.erase(0, 2);   // an empty authority
    if (rest.empty() || rest[0] != '/') {
        *error = "the device URI " + uri + " names no absolute folder";
        return false;
    }
    *dir = rest;
    std::istringstream in(params);
    for (std::string item; std::getline(in, item, '&');) {
        if (item.compare(0, 7, "script=") == 0)
            *script = item.substr(7);
        else if (item == "preview=1" || item == "preview=0")
            *preview = item == "preview=1";
        else if (!item.empty()) {
            *error = "unknown URI option " + item;
            return false;
        }
    }
    return true;
}

// Creates the file anew for writing, never through a link: the log folder
// may be writable by others, and a link planted at the file's name must not
// make the back end write elsewhere. A file left by an earlier job of the
// same number is replaced. -1 with errno on failure.
int CreateFresh(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const void* bytes, size_t size)
{
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        std::puts("direct vexaemu \"Unknown\" \"Vexa printer emulator\"");
        return CUPS_BACKEND_OK;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return CUPS_BACKEND_FAILED;
    }
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction term = {};
    term.sa_handler = OnTerm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);   // no SA_RESTART: reads return EINTR

    const char* uriEnv = std::getenv("DEVICE_URI");
    const std::string uri = uriEnv ? uriEnv : argv[0];
    std::string dir, scriptPath, error;
    bool preview = false;
    if (!ParseUri(uri, &dir, &scriptPath, &preview, &error)) {
        std::fprintf(stderr, "ERROR: %s\n", error.c_str());
        return CUPS_BACKEND_FAILED;
    }

    emu::PrinterEmulator printer;
    printer.setRecordLimit(kRecordLimit);
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !printer.loadScript(text.str(), &error)) {
            std::fprintf(stderr, "ERROR: Unable to use the emulator script %s: %s\n", scriptPath.c_str(),
                         in ? error.c_str() : std::strerror(errno));
            return CUPS_BACKEND_FAILED;
        }
        // Nothing here would ever release a held answer (only a test does).
        if (printer.holdsAnswers()) {
            std::fprintf(stderr,
                         "ERROR: Unable to use the emulator script %s: 'hold' is for the tests' emulator, which "
                         "releases it; the back end never would\n",
                         scriptPath.c_str());
            return CUPS_BACKEND_FAILED;
        }
    }
    const std::string base = dir + "/vexaemu-" + argv[1];
    const int logFd = CreateFresh(base + ".log");
    if (logFd < 0) {
        std::fprintf(stderr, "ERROR: Unable to write the log %s.log: %s\n", base.c_str(), std::strerror(errno));
        return CUPS_BACKEND_FAILED;
    }
    // The print data goes to its file as it arrives (created like the log).
    const int dataFd = CreateFresh(base + ".data");
    if (dataFd < 0) {
        std::fprintf(stderr, "ERROR: Unable to write %s.data: %s\n", base.c_str(), std::strerror(errno));
        close(logFd);
        return CUPS_BACKEND_FAILED;
    }
    int dataError = 0;
    printer.setPrintDataSink([dataFd, &dataError](const uint8_t* bytes, size_t size) {
        if (dataError == 0 && !WriteAll(dataFd, bytes, size))
            dataError = errno != 0 ? errno : EIO;
    });

    // Previews: <logdir>/vexaemu-<job-id>-page-<N>.png, each written as its
    // page ends; the log names them.
    std::vector<std::string> previews;
    if (preview) {
        emu::PictureOptions pictures;
        pictures.enabled = true;
        pictures.pageDone = [&base, &previews](const emu::PageReport& page, const emu::PageCanvas& canvas) {
            const std::string path = base + "-page-" + std::to_string(page.number) + ".png";
            std::string why;
            // Created anew like the log, then written through the open
            // file itself, so no link at the name is ever followed.
            const int fd = CreateFresh(path);
            if (fd < 0)
                why = std::strerror(errno);
            if (fd >= 0 && emu::WritePagePng(canvas, "/proc/self/fd/" + std::to_string(fd), 1200, &why))
                previews.push_back("preview " + std::to_string(page.number) + " " + path);
            else
                std::fprintf(stderr, "ERROR: Unable to write the preview of page %zu: %s\n", page.number, why.c_str());
            if (fd >= 0)
                close(fd);
        };
        printer.setPictures(pictures);
    }

    int input = 0;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::fprintf(stderr, "ERROR: Unable to open the print file %s: %s\n", argv[6], std::strerror(errno));
            return CUPS_BACKEND_FAILED;
        }
    }
    printer.setWriter([](const emu::Bytes& bytes) {
        return cupsBackChannelWrite(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 5.0) ==
               static_cast<ssize_t>(bytes.size());
    });
    std::fprintf(stderr, "INFO: Vexa printer emulator, job %s, log %s.log\n", argv[1], base.c_str());

    bool sawTerm = false, timedOut = false;
    uint8_t buffer[65536];
    for (;;) {
        if (g_terminated && !sawTerm) {
            sawTerm = true;
            std::fprintf(stderr, "DEBUG: SIGTERM; reading on to the end of the driver's output\n");
        }
        if (sawTerm) {
            struct pollfd p = {input, POLLIN, 0};
            const int ready = poll(&p, 1, 30000);
            if (ready == 0) {
                timedOut = true;
                break;
            }
            if (ready < 0 && errno != EINTR)
                break;
        }
        const ssize_t n = read(input, buffer, sizeof buffer);
        if (n > 0) {
            printer.feed(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    printer.finish();
    printer.drainAnswers();

    if (dataError != 0)
        std::fprintf(stderr, "ERROR: Unable to write %s.data: %s\n", base.c_str(), std::strerror(dataError));
    const std::string decodeFailure = printer.decodeFailure();
    if (!decodeFailure.empty())
        std::fprintf(stderr, "ERROR: %s\n", decodeFailure.c_str());
    close(dataFd);
    std::ostringstream log;
    log << "job " << argv[1] << "\n" << printer.report() << "view";
    for (const std::string& step : printer.view())
        log << " " << step;
    log << "\n";
    for (const std::string& line : previews)
        log << line << "\n";
    log << "sigterm " << (sawTerm ? "yes" : "no") << "\n"
        << "end " << (timedOut ? "timed-out" : "end-of-input") << "\n";
    const std::string text = log.str();
    if (!WriteAll(logFd, text.data(), text.size()))
        std::fprintf(stderr, "ERROR: Unable to write the log %s.log: %s\n", base.c_str(), std::strerror(errno));
    close(logFd);
    if (input != 0)
        close(input);
    return CUPS_BACKEND_OK;
}
