#include "PrinterModule.h"

#include "CommTransport.h"
#include "Communications.h"
#include "DLClassLoader.h"
#include "Destination.h"
#include "IPrintEngine.h"
#include "PageFlip.h"
#include "PrintJobData.h"
#include "PrinterDictionary.h"
#include "UserIO.h"
#include "VexaPaths.h"

#include <chrono>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <poll.h>

IPrintEngine* PrinterModule::_pe = nullptr;
std::atomic<unsigned char> PrinterModule::_isSigTerm(0);
static_assert(std::atomic<unsigned char>::is_always_lock_free,
              "the SIGTERM flag is set in a signal handler");

namespace {
const char kStopVariable[] = "END_OF_JOB_STOP_IT";

// The status engine as the transport's threads see it: set while the job
// runs, cleared on the filter's thread before the engine goes (the
// transport asks only from its print thread and from writes, none of which
// run after the job's end).
std::atomic<IPrintEngine*> g_transportEngine(nullptr);

Destination* destination()
{
    return DestinationFactory::GetDestination(DT_DOZ);
}

// The messages library's UIOCancelPauses, called by the SIGTERM handler:
// a message's pause runs while the status engine is held, and must not hold
// up the cancel. Null until that library is loaded, or when it has none.
std::atomic<UIOCancelPauses_t> g_cancelMessagePauses(nullptr);
static_assert(std::atomic<UIOCancelPauses_t>::is_always_lock_free,
              "the SIGTERM handler reads it");

// The protocol library's COMMThreadFailed, once that library is loaded (null
// before, or when it has none).
typedef bool (*ThreadFailedQuery)();
std::atomic<ThreadFailedQuery> g_threadFailed(nullptr);

// Set by the new handler: an allocation failed somewhere in the process.
std::atomic<bool> g_outOfMemory(false);
std::atomic<bool> g_outOfMemoryTold(false);

// The new handler: called by operator new when no memory can be had, on
// the thread that asked. Nothing can be freed, so it fails the allocation
// as operator new would without a handler (the nothrow forms give null).
void OnOutOfMemory()
{
    g_outOfMemory.store(true);
    throw std::bad_alloc();
}

// Set once standard output is found gone; it never comes back.
std::atomic<bool> g_outputLost(false);
// When standard output was last looked at (steady clock, ms; 0: never).
std::atomic<int64_t> g_outputCheckedMs(0);
const int64_t kOutputCheckMs = 10;
std::atomic<bool> g_outputLossReported(false);
}  // namespace

PrinterModule::PrinterModule(const char* libraryDirectory)
    : m_dictionaryLoader(nullptr),
      m_userIOLoader(nullptr),
      m_commLoader(nullptr),
      m_transportLoader(nullptr),
      m_engineLoader(nullptr),
      m_dictionary(nullptr),
      m_jobData(nullptr),
      m_pageFlip(nullptr),
      m_raster(nullptr),
      m_pageNumber(0),
      m_turnedLines(-1),
      m_pageShort(false),
      m_libraryDirectory(libraryDirectory ? libraryDirectory : VEXA_PATH_SERVICE_LIBDIR)
{
}

PrinterModule::~PrinterModule()
{
    // The transport is not closed: its library stays mapped after its
    // loader closes it (it is built not to be unloaded), so its reader
    // thread never runs in unmapped code.
    g_transportEngine.store(nullptr);
    // The status engine goes first: destroying it stops alerts reaching it
    // and waits for one being handled, whose handling may still write the
    // dictionary and show messages; only then do those objects go.
    delete m_engineLoader;
    _pe = nullptr;
    delete m_dictionaryLoader;
    m_dictionary = nullptr;
    g_cancelMessagePauses.store(nullptr);
    delete m_userIOLoader;
    g_threadFailed.store(nullptr);
    delete m_commLoader;
    delete m_transportLoader;
    delete m_jobData;
    delete m_pageFlip;
}

void PrinterModule::SigTermHandler(int)
{
    _isSigTerm.store(1);
    if (UIOCancelPauses_t cancelPauses = g_cancelMessagePauses.load())
        cancelPauses();
}

void PrinterModule::InstallOutOfMemoryHandler()
{
    std::set_new_handler(OnOutOfMemory);
}

bool PrinterModule::OutOfMemory()
{
    return g_outOfMemory.load();
}

void PrinterModule::ReportOutOfMemory()
{
    g_outOfMemoryTold.store(true);
    fputs("ERROR: Out of memory; the job was stopped.\n", stderr);
}

bool PrinterModule::OutOfMemoryTold()
{
    return g_outOfMemoryTold.load() || ThreadFailed();
}

bool PrinterModule::IsJobCancelled()
{
    return _isSigTerm.load() != 0;
}

bool PrinterModule::OutputLost(bool now)
{
    if (g_outputLost.load())
        return true;
    // Asked for every raster line and several times for every packet the
    // transport sends (its cancel query): the descriptor is looked at once
    // in kOutputCheckMs at most, since a system call each time cost several
    // per cent of the job's CPU.
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const int64_t checked = g_outputCheckedMs.load(std::memory_order_relaxed);
    if (!now && checked != 0 && ms - checked < kOutputCheckMs)
        return false;
    g_outputCheckedMs.store(ms != 0 ? ms : 1, std::memory_order_relaxed);
    // A pipe or socket whose reader has gone reports an error at once, a
    // closed descriptor reports itself invalid; every write to it fails
    // (EPIPE when SIGPIPE is ignored), and it never takes data again.
    struct pollfd out = {1, 0, 0};
    if (poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        g_outputLost.store(true);
        return true;
    }
    return false;
}

bool PrinterModule::ReportOutputLost(bool now)
{
    if (!OutputLost(now))
        return false;
    if (!g_outputLossReported.exchange(true))
        fputs("ERROR: Unable to send print data: the printer's side of the output is closed\n",
              stderr);
    return true;
}

void PrinterModule::TakeJobResult()
{
    // The transport library is loaded with its symbols global; its entry
    // point is looked up where it is called, once.
    typedef void (*TakeJobResultEntry)();
    if (void* entry = dlsym(RTLD_DEFAULT, "HDCTakeJobResult"))
        reinterpret_cast<TakeJobResultEntry>(entry)();
}

bool PrinterModule::ThreadFailed()
{
    ThreadFailedQuery query = g_threadFailed.load();
    return query != nullptr && query();
}

bool PrinterModule::IsTransportCancelled()
{
    if (_isSigTerm.load() != 0)
        return true;
    // The transport would otherwise send its packets again for ever.
    if (OutputLost())
        return true;
    IPrintEngine* engine = g_transportEngine.load();
    return engine != nullptr && engine->GetCurrentState() == IPrintEngine::PE_CANCEL;
}

int PrinterModule::SendPrintData(unsigned char* data, int length)
{
    return _pe != nullptr ? _pe->SendPrintData(data, length) : 0;
}

bool PrinterModule::cancelOnSigTerm()
{
    if (_isSigTerm.load() == 0)
        return false;
    setenv(kStopVariable, " ", 1);
    if (_pe != nullptr)
        _pe->CancelJob();
    return true;
}

void* PrinterModule::loadService(DLClassLoader*& loader, const char* library,
                                 const char* className)
{
    loader = new DLClassLoader(m_libraryDirectory, library, className);
    if (!loader->IsOpen()) {
        fprintf(stderr, "ERROR: Unable to load %s: %s\n", library, loader->LastError().c_str());
        return nullptr;
    }
    void* object = loader->CreateObject();
    if (object == nullptr) {
        // A create_ entry point that ran out of memory gives null (no
        // exception leaves it); the new handler saw it, and the user reads
        // the cause.
        if (OutOfMemory())
            ReportOutOfMemory();
        else
            fprintf(stderr, "ERROR: %s gives no %s object (create_%s)\n", library, className,
                    className);
    }
    return object;
}

bool PrinterModule::initJob(ppd_file_t* ppd, cups_page_header2_t* header, const char* options)
{
    if (ppd == nullptr) {
        const char* path = getenv("PPD");
        fprintf(stderr, "ERROR: Unable to open the PPD file %s\n", path ? path : "(PPD not set)");
        return false;
    }

    // Each library is opened with global symbols before the next is loaded:
    // later libraries resolve against earlier ones.
    void* dictionary = loadService(m_dictionaryLoader, "libdorvant.so", "PrinterDictionary");
    if (dictionary == nullptr)
        return false;
    m_dictionary = static_cast<PrinterDictionary*>(dictionary);

    UserIO* userIO = static_cast<UserIO*>(loadService(m_userIOLoader, "libmurrel.so", "UIO_CLI"));
    if (userIO == nullptr)
        return false;
    // The pause after a message (3 s) ends at once on SIGTERM. The handler
    // sets the flag before it looks for the entry point, and a SIGTERM that
    // came before the entry point was stored is passed on here.
    if (void* cancelPauses = m_userIOLoader->Symbol("UIOCancelPauses")) {
        g_cancelMessagePauses.store(reinterpret_cast<UIOCancelPauses_t>(cancelPauses));
        if (_isSigTerm.load() != 0)
            reinterpret_cast<UIOCancelPauses_t>(cancelPauses)();
    }

    Communications* comm =
        static_cast<Communications*>(loadService(m_commLoader, "libtorvel.so", "NPA407Comm"));
    if (comm == nullptr)
        return false;
    // A thread of the protocol or the transport that fails (out of memory)
    // says why and fails the job; the filter asks after it between lines
    // and at the job's end.
    if (void* threadFailed = m_commLoader->Symbol("COMMThreadFailed"))
        g_threadFailed.store(reinterpret_cast<ThreadFailedQuery>(threadFailed));

    CommTransport* transport = static_cast<CommTransport*>(
        loadService(m_transportLoader, "libwendrix.so", "HDCTransport"));
    if (transport == nullptr)
        return false;
    // The transport's waits for a printer that stops answering end on
    // SIGTERM only when it can ask for it. A transport without the entry
    // point simply does not get the query.
    typedef void (*SetCancelQueryFunc)(bool (*)());
    if (void* setCancelQuery = m_transportLoader->Symbol("HDCSetCancelQuery"))
        reinterpret_cast<SetCancelQueryFunc>(setCancelQuery)(IsTransportCancelled);
    transport->CT_Open(nullptr);

    _pe = static_cast<IPrintEngine*>(loadService(m_engineLoader, "libstatora.so", "PrintEngine"));
    if (_pe == nullptr)
        return false;

    _pe->SetCancelJobPtr(IsJobCancelled);
    g_transportEngine.store(_pe);

    m_jobData = new PrintJobData();
    m_jobData->SetDataSources(header, ppd, options, m_dictionary);
    m_jobData->PrePrint();

    // The status engine fails here only for want of memory, which it told
    // the user.
    if (_pe->Initialize(m_dictionary, userIO, transport, comm) != 0)
        return false;

    int result = _pe->PrePrint();
    if (result != 0 || ThreadFailed()) {
        cancelOnSigTerm();
        return false;
    }
    if (cancelOnSigTerm())
        return false;

    m_jobData->InitializeJobData();
    Destination* dest = destination();
    if (dest == nullptr) {
        fprintf(stderr, "ERROR: No memory for the print engine destination\n");
        return false;
    }
    dest->setIOWrite(SendPrintData);
    SetEarlierFailureQuery(ThreadFailed);
    SetOutOfMemoryQuery(OutOfMemory, ReportOutOfMemory);
    dest->initialize(m_jobData);
    return true;
}

bool PrinterModule::beginJob()
{
    _pe->StartJob();
    return destination()->startJob();
}

void PrinterModule::initPageFlipper()
{
    if (m_pageFlip == nullptr)
        m_pageFlip = new PageFlip();
}

void PrinterModule::closePageFlipper()
{
    if (m_pageFlip != nullptr)
        m_pageFlip->Close();
}

bool PrinterModule::beginPage(cups_raster_t* raster, cups_page_header2_t* header, int pageNumber)
{
    const bool longEdge = m_jobData->IsDuplexLongEdge();
    if (m_jobData->IsMirror() || longEdge)
        initPageFlipper();

    m_raster = raster;
    m_pageNumber = pageNumber;
    m_turnedLines = -1;
    if (longEdge && pageNumber % 2 == 0) {
        // The even pages of a long-edge duplex job are turned by 180 degrees.
        cups_raster_t* turned = nullptr;
        if (m_pageFlip->Initialize(raster, header))
            turned = m_pageFlip->FlipVertical();
        if (cancelOnSigTerm())
            return false;
        cups_page_header2_t turnedHeader;
        if (turned == nullptr || !cupsRasterReadHeader2(turned, &turnedHeader)) {
            fprintf(stderr, "ERROR: Unable to turn page %d for duplex printing\n", pageNumber);
            return false;
        }
        *header = turnedHeader;
        m_raster = turned;
        m_turnedLines = static_cast<long long>(m_pageFlip->LinesCopied());
    }

    if (m_jobData->IsBanner() && pageNumber != 1)
        return true;

    m_jobData->InitializePageData(header, pageNumber);
    return destination()->startPage();
}

bool PrinterModule::printPage()
{
    // A banner job's lines are numbered on from page to page.
    static unsigned startLine = 0;

    m_pageShort = false;
    const unsigned bytesPerLine = m_jobData->GetBytesPerLine();
    const unsigned width = m_jobData->GetPrintableWidth();
    const bool banner = m_jobData->IsBanner();
    // A banner job's later pages set no page data: each page's own header
    // gives its lines (a page taller than the first is still read whole).
    const cups_page_header2_t* header = m_jobData->GetCUPSHeader();
    const unsigned height =
        banner && header != nullptr ? header->cupsHeight : m_jobData->GetPrintableHeight();
    const bool mirror = m_jobData->IsMirror();

    // The engine reads three bytes for every pixel of the width: a line
    // shorter than that (a banner page narrower than the first) cannot be sent.
    if (static_cast<unsigned long long>(width) * 3 > bytesPerLine) {
        fprintf(stderr, "ERROR: Page lines of %u bytes are too short for %u pixels\n",
                bytesPerLine, width);
        return false;
    }
    unsigned char* buffer = new (std::nothrow) unsigned char[bytesPerLine > 0 ? bytesPerLine : 1];
    if (buffer == nullptr) {
        fprintf(stderr, "ERROR: No memory for a raster line of %u bytes\n", bytesPerLine);
        return false;
    }

    if (!banner)
        startLine = 0;
    const unsigned end = startLine + height;
    // A turned page that ended early holds the lines that arrived, which
    // are the bottom of the turned page: they keep their place.
    unsigned first = startLine;
    if (m_turnedLines >= 0 && static_cast<unsigned long long>(m_turnedLines) < height)
        first = end - static_cast<unsigned>(m_turnedLines);
    m_pageShort = first > startLine;
    bool result = true;
    unsigned i = first;
    for (; i < end; ++i) {
        if (cancelOnSigTerm()) {
            result = false;
            break;
        }
        if (_pe->GetCurrentState() == IPrintEngine::PE_CANCEL || ReportOutputLost() || ThreadFailed()) {
            _pe->CancelJob();
            result = false;
            break;
        }
        if (cupsRasterReadPixels(m_raster, buffer, bytesPerLine) == 0) {
            // The raster ended early, or SIGTERM broke a blocked read.
            if (cancelOnSigTerm())
                result = false;
            else
                m_pageShort = true;
            break;
        }
        if (mirror)
            PageFlip::FlipLine(buffer, bytesPerLine);
        result = destination()->processLine(buffer, i, width, bytesPerLine);
        if (!result)
            break;
    }
    if (banner)
        startLine = i;
    delete[] buffer;
    // A page that failed reports its own reason.
    m_pageShort = m_pageShort && result;
    if (m_pageShort)
        fprintf(stderr, "ERROR: The raster data of page %d ended after %u of %u lines\n",
                m_pageNumber, i - first, height);
    return result;
}

bool PrinterModule::endPage(bool failed)
{
    closePageFlipper();
    if (m_jobData->IsBanner())
        return true;
    return destination()->endPage(failed);
}

bool PrinterModule::endJob(bool failed)
{
    Destination* dest = destination();
    // A banner job's single engine page is ended here; a job that failed
    // stays failed even when its page ends well.
    bool ended = true;
    if (m_jobData->IsBanner() && !dest->endPage(failed)) {
        failed = true;
        ended = false;
    }
    if (!dest->endJob(failed))
        ended = false;
    _pe->EndJob();
    g_transportEngine.store(nullptr);
    // A thread that failed at the end (the last print data on its way)
    // fails the job too.
    if (ThreadFailed())
        ended = false;
    return ended;
}
