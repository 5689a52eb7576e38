// rastertovexa: the CUPS filter of the driver.
//
//   rastertovexa job-id user title copies options [file]
//
// Reads CUPS raster pages (8-bit RGB) from the file or from standard input,
// with the PPD named by the environment variable PPD, and prints them
// through the status engine and the host print engine. Standard output
// carries the printer's bytes only; every message goes to standard error.
#include "PageHeaderCheck.h"
#include "PrinterModule.h"

#include <cups/ppd.h>
#include <cups/raster.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// The raster input: its descriptor, and whether its end was reached.
struct Input {
    int fd;
    bool ended;
};

// Written by the SIGTERM handler: a read of the raster input waits in poll
// on it beside the input. The signal may be delivered to any of the
// process's threads (the transport's, the engine's workers), where it breaks
// no read of this thread, and it may come between the flag's check and the
// read; the pipe wakes the wait in both cases.
int g_sigTermPipe[2] = {-1, -1};

void onSigTerm(int signal)
{
    const int saved = errno;
    PrinterModule::SigTermHandler(signal);
    if (g_sigTermPipe[1] >= 0) {
        const char byte = 1;
        ssize_t written = write(g_sigTermPipe[1], &byte, 1);
        (void)written;  // a full pipe is already readable
    }
    errno = saved;
}

// Reads the raster input for libcups. A read that SIGTERM breaks ends the
// input, so the job's loops see the request at once.
ssize_t readInput(void* context, unsigned char* buffer, size_t bytes)
{
    Input* input = static_cast<Input*>(context);
    const int fd = input->fd;
    for (;;) {
        if (PrinterModule::_isSigTerm.load())
            return -1;
        if (g_sigTermPipe[0] >= 0) {
            struct pollfd p[2] = {{fd, POLLIN, 0}, {g_sigTermPipe[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR)
                return -1;
            if (PrinterModule::_isSigTerm.load())
                return -1;
            if (p[0].revents == 0)
                continue;
        }
        ssize_t got = read(fd, buffer, bytes);
        if (got == 0)
            input->ended = true;
        if (got >= 0)
            return got;
        if (PrinterModule::_isSigTerm.load())
            return -1;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, g_sigTermPipe[0] >= 0 ? -1 : 100);
            continue;
        }
        return -1;
    }
}

void installSigTermHandler()
{
    // Without the pipe (no descriptors left) a read is still broken by a
    // SIGTERM delivered to this thread while it blocks.
    if (pipe2(g_sigTermPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_sigTermPipe[0] = g_sigTermPipe[1] = -1;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSigTerm;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked in the kernel returns with EINTR, so the
    // request is seen even while the input or the printer stalls.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
}

// Reads the next page header; a header that cannot be printed gives an
// error line and counts as the end of the input with a failure. libcups
// refuses some headers itself (no lines, no bytes per line); such a refusal
// before the input's end is reported the same way. After the first page
// (laterPage), a page must keep the job's banner mode: a banner job is one
// engine page, any other job one engine page per CUPS page.
bool readPageHeader(cups_raster_t* raster, const Input& input, cups_page_header2_t* header,
                    bool* bad, bool laterPage = false)
{
    *bad = false;
    if (raster == nullptr)
        return false;
    // libcups clears the header when a read fails; the shared header keeps
    // the last page's settings (a banner job is ended by them).
    cups_page_header2_t next;
    if (!cupsRasterReadHeader2(raster, &next)) {
        if (!input.ended && !PrinterModule::_isSigTerm.load()) {
            fputs("ERROR: Invalid raster page header: unreadable\n", stderr);
            *bad = true;
        }
        return false;
    }
    std::string why;
    bool ok = CheckPageHeader(next, why);
    if (ok && laterPage && (next.cupsCompression == 2) != (header->cupsCompression == 2)) {
        ok = false;
        why = "banner and other pages in one job";
    }
    if (!ok) {
        fprintf(stderr, "ERROR: Invalid raster page header: %s\n", why.c_str());
        *bad = true;
        return false;
    }
    *header = next;
    return true;
}

// The page loop: every page header read, until the input ends or a page
// fails. Returns whether the job failed (its engine job ends aborted).
// *shortPage is set when the loop ended at a page whose raster data ended
// early: that page is printed as far as it arrived and ended normally, and
// the job did not print whole.
bool printPages(PrinterModule& module, cups_raster_t* raster, const Input& input,
                cups_page_header2_t& header, bool haveHeader, bool* shortPage)
{
    int pageNumber = 0;
    while (haveHeader) {
        ++pageNumber;
        fprintf(stderr, "PAGE: %d %d\n", pageNumber, static_cast<int>(header.NumCopies));
        bool failed = false;
        if (!module.beginPage(raster, &header, pageNumber)) {
            failed = true;
        } else {
            if (!module.printPage())
                failed = true;
            // The page is ended also after a failed line.
            if (!module.endPage(failed))
                failed = true;
        }
        if (failed)
            return true;
        if (module.pageShort()) {
            // What follows a page cut short is not a page header.
            *shortPage = true;
            return false;
        }
        bool bad = false;
        haveHeader = readPageHeader(raster, input, &header, &bad, true);
        if (bad || module.cancelOnSigTerm())
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    installSigTermHandler();
    PrinterModule::InstallOutOfMemoryHandler();
    setbuf(stderr, nullptr);
    // Only this job's own cancel may tell the transport to drop print data;
    // a value inherited from whoever started the filter would drop it too.
    unsetenv("END_OF_JOB_STOP_IT");

    if (argc < 6 || argc > 7) {
        fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }

    Input input = {0, false};
    if (argc == 7) {
        input.fd = open(argv[6], O_RDONLY);
        if (input.fd < 0) {
            fputs("ERROR: Unable to open raster file - ", stderr);
            perror("");
            sleep(1);
            return 1;
        }
    }

    ppd_file_t* ppd = ppdOpenFile(getenv("PPD"));
    cups_raster_t* raster = cupsRasterOpenIO(readInput, &input, CUPS_RASTER_READ);
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    bool badHeader = false;
    const bool haveHeader = readPageHeader(raster, input, &header, &badHeader);
    if (!haveHeader && !badHeader && !PrinterModule::_isSigTerm.load())
        fputs("ERROR: The raster input holds no page\n", stderr);
    // Without a first page the job is set up from an all-zero header.

    // Whether the job did not print whole: it failed, or a page ended early.
    bool jobFailed = !haveHeader;
    PrinterModule* module = nullptr;
    try {
        module = new PrinterModule();
        if (module->initJob(ppd, &header, argv[5])) {
            bool failed = badHeader;
            bool shortPage = false;
            if (!module->beginJob())
                jobFailed = true;
            else if (printPages(*module, raster, input, header, haveHeader, &shortPage))
                failed = true;
            if (!module->endJob(failed) || failed || shortPage)
                jobFailed = true;
        } else {
            jobFailed = true;
        }
    } catch (const std::bad_alloc& e) {
        // Memory ran out on this thread, in the filter's own work or in a
        // library that let it through: the job stops where it is, and the
        // last ERROR: line says why (the libraries report their own with
        // the same words).
        PrinterModule::ReportOutOfMemory();
        fprintf(stderr, "DEBUG: The filter stopped: %s\n", e.what());
        jobFailed = true;
    }
    // An output that went away after the last line is found here, and a
    // thread that failed after it. The result is taken first: a loss the
    // transport reads after this is only logged, one told before it is seen
    // here.
    PrinterModule::TakeJobResult();
    if (PrinterModule::ReportOutputLost(true) || PrinterModule::ThreadFailed())
        jobFailed = true;
    // Memory that ran out anywhere (a library may have absorbed it into a
    // page printed otherwise, or a failure of its own): the job did not
    // print as it should, and the lack of memory is the cause.
    if (PrinterModule::OutOfMemory() && !PrinterModule::_isSigTerm.load()) {
        jobFailed = true;
        if (!PrinterModule::OutOfMemoryTold())
            PrinterModule::ReportOutOfMemory();
    }

    if (raster != nullptr)
        cupsRasterClose(raster);
    if (ppd != nullptr)
        ppdClose(ppd);
    if (input.fd != 0)
        close(input.fd);
    delete module;
    // CUPS records a job as completed only on status 0: a job that did not
    // print gives 1, as CUPS filters do. A job the user cancelled is not a
    // failure.
    return jobFailed && !PrinterModule::_isSigTerm.load() ? 1 : 0;
}
