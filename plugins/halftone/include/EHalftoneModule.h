// EHalftoneModule.h - the pipeline element that turns contone ink lines into
// 1-bit dot planes.
//
// Page start: reads the page geometry ("PrintableWidth", "LeftOverSprayPixels",
// "RightOverSprayPixels", "HorizontalInputResolution"), "DotCounts",
// "DiluteTest", "Azvane" and "UseAlternateModes" from the message (section
// "Standard") and "CMYKBinaryDescriptor" from its descriptor property set;
// picks and builds the page's kernel (HalftoneSelection.h) and the output line
// buffer, then forwards the message. Each CMYK contone line is halftoned into
// the element's own binary raster message, which is pushed instead of the
// line. Page end: optionally writes the kernel's dot counts, deletes the
// kernel and forwards the message. Everything else passes through.
//
// Bands: when the element has a worker pool (more than one engine thread)
// and the page's kernel has the band form (Halftone::BandPlanes), a contone
// line is copied into a band and begun (Halftone::BeginLine) and the push
// returns 1. A full band is halftoned on the pool while the calling thread
// forwards the band halftoned before it and then fills that one again.
// Everything downstream runs on the calling thread, as line by line. Every
// other message first halftones and forwards the lines held back (Flush).
// Who owns which band when, and what runs on which thread: the table in
// docs/halftone.md, "Planes on worker threads: bands". A push that fails
// downstream (0, or an exception, which then leaves DataArrived) drops the
// lines held back once the pool has finished with them; a failure of a band
// task on the pool is thrown by the push that waits for it. With one engine
// thread every line is halftoned and forwarded as it arrives. The bytes are
// the same either way. The first page in bands writes a DEBUG: line on
// standard error (band lines, threads).
//
// A page start that cannot be served (unlisted descriptor, unusable
// resolution or width, a kernel that is not available, no memory) and a
// contone line that cannot be halftoned (no kernel, missing or short data)
// are reported downstream as a QError ("EObjectName" "EHalftoneError", an
// "ErrorID" of tagDOZStatus and a text) and give 0; the message is not
// forwarded.
#ifndef VEXA_EHALFTONEMODULE_H
#define VEXA_EHALFTONEMODULE_H

#include <stdint.h>

#include "DOZTypes.h"
#include "Halftone.h"
#include "QObjects.h"
#include "WorkerPool.h"
#include "XAVO.h"

class EHalftoneModule : public XAVO::EObject {
public:
    // Band limits: lines, and bytes of contone and binary data per band.
    enum : uint32_t { BAND_LINES = 32, BAND_BYTES = 768u << 10 };
    // Bytes of the six 4800-pixel planes the test pattern draws on.
    enum { DILUTE_PLANE_PIXELS = 4800, DILUTE_LINE_BYTES = 6 * DILUTE_PLANE_PIXELS };
    // Output dots per line beyond which a page start is refused.
    enum : uint32_t { MAX_DOTS_PER_LINE = 1u << 24 };

    EHalftoneModule();
    ~EHalftoneModule() override;

    // Adds source pad 0 and sink pad 0; 1.
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    // Overwrites one contone line with the diagnostic test pattern; 1.
    int DiluteTest(unsigned char* contone);
    // As above for a line of `bytes` bytes: a line shorter than the pattern is
    // left unchanged.
    int DiluteTest(unsigned char* contone, uint32_t bytes);

    // The engine threads the element uses from the next page start on
    // (0, the default: WorkerPool::ConfiguredThreads()).
    void SetThreads(uint32_t threads) { m_b4Threads = threads; }

    // Halftones and forwards the lines held back in bands; 1, or 0 when a
    // push failed downstream (the rest is then dropped). Throws what
    // downstream or a band task threw, after the pool has finished.
    int Flush();

    // Inspection.
    Halftone* GetHalftone() const { return m_pHalftone; }
    // Lines per band of the current page; 0: line by line.
    uint32_t GetBandLines() const { return m_b4BandLines; }
    // The class chosen at the last page start (also when it could not be built).
    const char* GetKernelName() const { return m_pchKernelName; }
    static uint32_t GetDiluteLineCount();
    static void SetDiluteLineCount(uint32_t count);

    XAVO::SOURCEPAD* m_pSourcePad;
    XAVO::SINKPAD* m_pSinkPad;
    tagBinaryCMYKDescriptor m_eBinaryCMYKDescriptor;
    uint32_t m_b4Scale;
    uint32_t m_b4Width;
    QCMYKBinaryRaster m_BinaryRaster;
    QError m_Error;
    uint16_t m_b2DotCounts;
    uint16_t m_b2DiluteTest;
    Halftone* m_pHalftone;

private:
    int Arrived(XAVO::QObject* message, unsigned short sinkIndex);
    int Forward(XAVO::QObject* message);
    int StartPage(XAVO::QObject* message);
    int EndPage(XAVO::QObject* message);
    int Raster(XAVO::QObject* message);
    // Sends m_Error with the code and text downstream; 0.
    int Fail(tagDOZStatus code, const char* format, ...) XAVO_PRINTF(3, 4);
    void ReleaseLineBuffer();

    // The pool on which the page's kernel halftones its planes side by side:
    // made at the first page that can use one (sized by
    // WorkerPool::ConfiguredThreads() and the kernel's planes; for bands one
    // worker per band task, the calling thread being busy up- and
    // downstream), kept for
    // the next pages while that size holds, deleted with the element. Null:
    // one thread.
    WorkerPool* PoolFor(unsigned planes, bool bands);

    // A band: its lines' contone copies, binary output and line data.
    struct LineData {
        uint32_t b4XStart, b4YStart, b4XStartOffsetPixel, b4XEndOffsetPixel, b4PixelsPerRaster;
    };
    struct Band {
        Halftone* pHalftone = nullptr;
        unsigned char* pbContone = nullptr;
        unsigned char* pbBinary = nullptr;
        Halftone::Line* pLines = nullptr;
        LineData* pData = nullptr;
        uint32_t b4Count = 0;  // lines held
    };
    // Sets up the bands of a page of `lines`-line bands; false when there
    // is no memory for them.
    bool AllocateBands(uint32_t lines, uint32_t contoneBytes, uint32_t binaryBytes);
    void ReleaseBands();
    int BandLine(QRaster* line);
    // Band m_b4Fill is complete: waits for the pool, starts this band's
    // halftoning, then forwards the band halftoned before. 0 when a push
    // failed downstream.
    int SendBand();
    int ForwardBand(Band& band);
    // Waits until the pool has finished the band it halftones; throws what
    // a band task threw.
    void WaitForPool();
    // Waits for the pool (dropping its failure) and drops every line held.
    void DropBands() noexcept;
    static void BandTask(void* context, unsigned task);
    // What the pool runs: the halftoning of one band, cut into slices of the
    // band's lines, each a run of every kernel task, started with
    // WorkerPool::StartSlices: task t of slice s + 1 is called once task t of
    // slice s has returned (a task's planes go through the lines in order),
    // so that a thread which comes late to the run finds small pieces left,
    // not a whole plane's band. The pool keeps that order; the run holds only
    // where the slices begin.
    enum { MAX_SLICES = 4, MAX_SLICED_TASKS = 8 };
    static_assert(static_cast<unsigned>(MAX_SLICED_TASKS) <= static_cast<unsigned>(WorkerPool::MAX_SLICED_TASKS),
                  "the pool keeps the order of this many tasks a slice");
    struct PoolRun {
        Band* pHalftone = nullptr;
        uint32_t b4Tasks = 0;   // kernel tasks per slice
        uint32_t b4Slices = 1;
        uint32_t ab4SliceStart[MAX_SLICES + 1] = {};  // first line of each slice, then the count
    };
    // Cuts the band of run `run` into slices; each begins on an even line so
    // that line pairs stay whole.
    static void SliceBand(PoolRun& run);

    const char* m_pchKernelName;
    uint32_t m_b4InputPlanes;
    WorkerPool* m_pWorkerPool;
    uint32_t m_b4PoolThreads;
    // The element's own binary line, which m_BinaryRaster carries except
    // while a band's lines are lent to it (when forwarding).
    unsigned char* m_pbLine = nullptr;
    enum { BANDS = 2 };
    Band m_aBand[BANDS];
    uint32_t m_b4Threads = 0;         // SetThreads
    uint32_t m_b4BandLines = 0;       // of this page; 0: line by line
    uint32_t m_b4BandCapacity = 0;    // lines the bands' buffers hold
    uint32_t m_b4ContoneBytes = 0;    // bytes kept of a contone line
    uint32_t m_b4BandContoneBytes = 0, m_b4BandBinaryBytes = 0;  // per line, as allocated
    uint32_t m_b4Fill = 0;            // the band being filled
    int m_iHalftoned = -1;            // the band halftoned last (in the pool or done) and not forwarded, or -1
    bool m_fBandInPool = false;       // the pool is running m_Run
    bool m_fBandsReported = false;    // the DEBUG line of the first page in bands is written
    PoolRun m_Run;
};

#endif  // VEXA_EHALFTONEMODULE_H
