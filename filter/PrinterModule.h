// The job driver of the filter: loads the service libraries, prepares the
// printer through the status engine, and runs the job's pages and lines
// into the engine destination.
#ifndef VEXA_PRINTERMODULE_H
#define VEXA_PRINTERMODULE_H

#include <cups/ppd.h>
#include <cups/raster.h>

#include <atomic>
#include <string>

class CommTransport;
class Communications;
class DLClassLoader;
class IPrintEngine;
class IPrinterDictionary;
class PageFlip;
class PrintJobData;
class UserIO;

class PrinterModule {
public:
    // libraryDirectory: where the service libraries are; the installed
    // folder by default.
    explicit PrinterModule(const char* libraryDirectory = nullptr);
    // Releases the loaders (dictionary, user messages, protocol, transport,
    // status engine), then the job data, then the page flipper.
    ~PrinterModule();

    PrinterModule(const PrinterModule&) = delete;
    PrinterModule& operator=(const PrinterModule&) = delete;

    // Loads the service libraries, prepares the printer; true when the job
    // may start.
    bool initJob(ppd_file_t* ppd, cups_page_header2_t* header, const char* options);
    // Starts the job at the status engine and the destination.
    bool beginJob();
    // True when the page may be printed; turns the page when needed.
    bool beginPage(cups_raster_t* raster, cups_page_header2_t* header, int pageNumber);
    // Sends every line of the page; true when every line was accepted.
    // A page whose raster data ends early sends the lines that arrived,
    // reports the short page and returns true (see pageShort).
    bool printPage();
    // Whether the last page printed had fewer lines than its header says.
    bool pageShort() const { return m_pageShort; }
    bool endPage(bool failed);
    // Ends the job at the destination and the status engine; false when the
    // engine did not end it well.
    bool endJob(bool failed);

    // Cancels the job because of SIGTERM when it has arrived: sets
    // END_OF_JOB_STOP_IT and cancels at the status engine. True when it had.
    bool cancelOnSigTerm();

    // The destination's output routine: the status engine's send-data.
    static int SendPrintData(unsigned char* data, int length);
    // The status engine's cancel query: whether SIGTERM has arrived.
    static bool IsJobCancelled();
    // The transport's cancel query: SIGTERM has arrived, the status engine
    // has cancelled the job (a fatal printer error), or the output is gone.
    // Either way a printer that stops answering must not hold the job in the
    // transport's waits for buffer room, acknowledgements and retries.
    static bool IsTransportCancelled();
    // Whether the printer's side of standard output has gone (a pipe or
    // socket whose reader closed): no print data can reach the printer.
    // Looked at every 10 ms at most, unless `now`.
    static bool OutputLost(bool now = false);
    // OutputLost, with an ERROR line the first time it is seen.
    static bool ReportOutputLost(bool now = false);
    // Whether a thread of the protocol or the transport (the transport's
    // reader or print thread, the status engine's alert thread) failed, out
    // of memory: it told the user why, and the job cannot print whole.
    static bool ThreadFailed();
    // The job's result is being taken (the exit status chosen): a loss of
    // print data the transport reads from now on no longer fails the job and
    // writes no ERROR line. Call it before the last ThreadFailed(). Nothing
    // when the transport library is not loaded.
    static void TakeJobResult();
    // Only records the request.
    static void SigTermHandler(int);

    // Makes every failed operator new of the process (any thread, any
    // library, the nothrow forms too) record that memory ran out before it
    // fails as it would (std::bad_alloc, or null): a failure that a library
    // turns into a status of its own, or absorbs, is still known to be one.
    static void InstallOutOfMemoryHandler();
    // Whether an allocation has failed in this process.
    static bool OutOfMemory();
    // Writes "ERROR: Out of memory; the job was stopped.".
    static void ReportOutOfMemory();
    // Whether the filter or a library has told the user already (that
    // line, or a thread's failure).
    static bool OutOfMemoryTold();

    static IPrintEngine* _pe;
    // Set by the SIGTERM handler, never cleared; read by the status engine's
    // threads too, hence a lock-free atomic byte.
    static std::atomic<unsigned char> _isSigTerm;

private:
    void initPageFlipper();
    void closePageFlipper();
    void* loadService(DLClassLoader*& loader, const char* library, const char* className);

    DLClassLoader* m_dictionaryLoader;
    DLClassLoader* m_userIOLoader;
    DLClassLoader* m_commLoader;
    DLClassLoader* m_transportLoader;
    DLClassLoader* m_engineLoader;
    IPrinterDictionary* m_dictionary;
    PrintJobData* m_jobData;
    PageFlip* m_pageFlip;
    cups_raster_t* m_raster;
    int m_pageNumber;
    // Lines the turned raster of the current page holds (a page that ended
    // early holds fewer than its header says); -1 for a page not turned.
    long long m_turnedLines;
    bool m_pageShort;
    std::string m_libraryDirectory;
};

#endif
