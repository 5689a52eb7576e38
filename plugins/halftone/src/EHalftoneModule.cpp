// EHalftoneModule.cpp - the halftone element (see EHalftoneModule.h).
#include "EHalftoneModule.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "HalftoneSelection.h"

namespace {

// Line counter of the test pattern: runs on across pages, documents and
// elements for the life of the process.
uint32_t b4LineCount = 0;

}  // namespace

uint32_t EHalftoneModule::GetDiluteLineCount() { return b4LineCount; }
void EHalftoneModule::SetDiluteLineCount(uint32_t count) { b4LineCount = count; }

EHalftoneModule::EHalftoneModule()
    : m_pSourcePad(nullptr),
      m_pSinkPad(nullptr),
      m_eBinaryCMYKDescriptor(BD_NOT_SET),
      m_b4Scale(0),
      m_b4Width(0),
      m_b2DotCounts(0),
      m_b2DiluteTest(0),
      m_pHalftone(nullptr),
      m_pchKernelName(nullptr),
      m_b4InputPlanes(0),
      m_pWorkerPool(nullptr),
      m_b4PoolThreads(0) {
    SetProperty("EObjectType", "EHalftoneModule");
    SetProperty("EObjectName", "EHalftoneModule");
    m_Error.SetProperty("EObjectName", "EHalftoneError");
}

EHalftoneModule::~EHalftoneModule() {
    DropBands();  // a band still in the pool is waited for; nothing goes downstream
    delete m_pHalftone;
    delete m_pWorkerPool;
    ReleaseBands();
    ReleaseLineBuffer();
}

WorkerPool* EHalftoneModule::PoolFor(unsigned planes, bool bands) {
    const unsigned configured = m_b4Threads != 0 ? m_b4Threads : WorkerPool::ConfiguredThreads();
    unsigned threads = 1;
    if (planes > 1 && configured > 1) {
        if (bands) {
            // A worker per task of a band run and the calling thread (which
            // takes the tasks no worker has begun when it waits for the run).
            // `planes` is the run's task count here.
            threads = planes + 1 < configured ? planes + 1 : configured;
        } else {
            // As many threads as make the fewest rounds of planes, no more:
            // six planes on four threads take two rounds, as they do on three.
            const unsigned rounds = (planes + configured - 1) / configured;
            threads = (planes + rounds - 1) / rounds;
        }
    }
    if (threads <= 1) return nullptr;
    if (m_pWorkerPool != nullptr && m_b4PoolThreads == threads) return m_pWorkerPool;
    // The old pool goes first (its threads are not needed beside the new
    // one's), and the element never keeps a pointer to it. A pool short of
    // threads works with those it has; without memory for one the page runs
    // on this thread.
    delete m_pWorkerPool;
    m_pWorkerPool = nullptr;
    m_b4PoolThreads = 0;
    m_pWorkerPool = new (std::nothrow) WorkerPool(threads);
    if (m_pWorkerPool != nullptr) m_b4PoolThreads = threads;
    return m_pWorkerPool;
}

void EHalftoneModule::ReleaseLineBuffer() {
    delete[] m_BinaryRaster.m_pbRasterData;
    m_BinaryRaster.m_pbRasterData = m_pbLine = nullptr;
}

int EHalftoneModule::Initialize() {
    if (GetSourcePadCount() != 0) return 1;  // pads are made once
    m_pSourcePad = new (std::nothrow) XAVO::SOURCEPAD(this);
    if (m_pSourcePad == nullptr) return 0;
    AddSourcePad(m_pSourcePad);
    m_pSinkPad = new (std::nothrow) XAVO::SINKPAD(this, 0);
    if (m_pSinkPad == nullptr) return 0;
    AddSinkPad(m_pSinkPad);
    return 1;
}

int EHalftoneModule::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    return pad != nullptr ? pad->Push(message) : 0;
}

int EHalftoneModule::Fail(tagDOZStatus code, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The error is kept in m_Error for whoever inspects the element; it is
    // not sent on. The failed push is the report: the engine answers it with
    // its own push-failure status.
    m_Error.SetProperty("ErrorID", static_cast<int>(code));
    m_Error.SetProperty("ErrorString", text);
    return 0;
}

int EHalftoneModule::DataArrived(XAVO::QObject* message, unsigned short sinkIndex) {
    // An exception from downstream or from a band task fails the push as a
    // 0 does: the lines held back are dropped once the pool has finished
    // with them, and the exception goes on to the caller.
    try {
        return Arrived(message, sinkIndex);
    } catch (...) {
        DropBands();
        throw;
    }
}

int EHalftoneModule::Arrived(XAVO::QObject* message, unsigned short /*sinkIndex*/) {
    if (message == nullptr) return 1;
    if (message->GetType() == QTYPE_CMYKCONTONERASTER && !message->GetEOF()) return Raster(message);
    // Whatever else comes follows the lines held back.
    const int flushed = Flush();
    int result;
    if (message->GetEOF()) {
        result = Forward(message);
    } else {
        switch (message->GetType()) {
        case QTYPE_STARTDOC:
        case QTYPE_ENDDOC: result = Forward(message); break;
        case QTYPE_STARTPAGE: result = StartPage(message); break;
        case QTYPE_ENDPAGE: result = EndPage(message); break;
        default:
            Forward(message);
            result = 1;
            break;
        }
    }
    return flushed ? result : 0;
}

int EHalftoneModule::StartPage(XAVO::QObject* message) {
    uint32_t inputResolution = 0, azvane = 0, alternate = 0;
    uint16_t leftOverspray = 0, rightOverspray = 0;
    int dotCounts = 0, diluteTest = 0, descriptor = 0;
    message->GetProperty("PrintableWidth", &m_b4Width, 0u);
    message->GetProperty("HorizontalInputResolution", &inputResolution, 0u);
    message->GetProperty("LeftOverSprayPixels", &leftOverspray, static_cast<uint16_t>(0));
    message->GetProperty("RightOverSprayPixels", &rightOverspray, static_cast<uint16_t>(0));
    message->GetProperty("DotCounts", &dotCounts, 0);
    message->GetProperty("DiluteTest", &diluteTest, 0);
    message->GetProperty("Azvane", &azvane, 0u);
    message->GetProperty("UseAlternateModes", &alternate, 0u);
    m_b2DotCounts = static_cast<uint16_t>(dotCounts);
    m_b2DiluteTest = static_cast<uint16_t>(diluteTest);
    if (QStartPage* page = dynamic_cast<QStartPage*>(message))
        page->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0);
    m_eBinaryCMYKDescriptor = static_cast<tagBinaryCMYKDescriptor>(descriptor);
    m_b4Width += leftOverspray + rightOverspray;

    // A new page never inherits the kernel of an unfinished one.
    delete m_pHalftone;
    m_pHalftone = nullptr;
    m_pchKernelName = nullptr;
    m_b4BandLines = 0;

    HalftoneSelection selection;
    if (!SelectHalftone(static_cast<uint32_t>(descriptor), azvane, alternate, &selection))
        return Fail(DOZ_NOT_SUPPORTED, "No halftone kernel for binary CMYK descriptor %d", descriptor);
    m_pchKernelName = selection.pchKernel;
    const HalftoneKernelInfo* info = FindHalftoneKernel(selection.pchKernel);
    const uint32_t scale = inputResolution != 0 ? selection.b4Resolution / inputResolution : 0;
    if (scale == 0 || info == nullptr || scale % info->b4ScaleMultiple != 0)
        return Fail(DOZ_INVALID_HORIZONTAL_RESOLUTION,
                    "Horizontal input resolution %u does not suit halftone kernel %s", inputResolution,
                    selection.pchKernel);
    const uint64_t dots = static_cast<uint64_t>(scale) * m_b4Width;
    if (dots == 0 || dots > MAX_DOTS_PER_LINE)
        return Fail(DOZ_INVALID_PRINTABLE_WIDTH, "Line of %u pixels cannot be halftoned", m_b4Width);
    const uint32_t bytesPerPlane = static_cast<uint32_t>(((dots - 1) >> 3) + 1);
    const uint32_t lineBytes = HalftoneLineLayout(selection, *info, dots).b4LineBytes;

    m_BinaryRaster.m_eDOZRasterFormatType = selection.b4RasterFormat;
    m_b4Scale = scale;
    m_BinaryRaster.m_b4BytesPerRaster = lineBytes;

    m_pHalftone = BuildHalftoneKernel(selection, scale, m_b4Width, bytesPerPlane);
    if (m_pHalftone == nullptr)
        return Fail(DOZ_NOT_SUPPORTED, "Halftone kernel %s is not available", selection.pchKernel);
    m_b4InputPlanes = info->b4InputPlanes;
    m_pHalftone->Initialize();
    const bool bands = m_pHalftone->BandPlanes() > 1;
    // Bands run as the kernel's band tasks (a plane or two each).
    WorkerPool* pool = PoolFor(bands ? m_pHalftone->BandTasks() : info->b4InputPlanes, bands);

    ReleaseLineBuffer();
    m_BinaryRaster.m_pbRasterData = m_pbLine = new (std::nothrow) unsigned char[lineBytes];
    if (m_BinaryRaster.m_pbRasterData == nullptr) {
        delete m_pHalftone;
        m_pHalftone = nullptr;
        return Fail(DOZ_INSUFFICIENT_MEMORY, "No memory for a halftone line of %u bytes", lineBytes);
    }
    memset(m_BinaryRaster.m_pbRasterData, 0, lineBytes);

    // Bands when there is a pool to run them and memory for them; else the
    // kernel halftones the planes of each line on the pool.
    m_b4BandLines = 0;
    m_b4ContoneBytes = static_cast<uint32_t>(m_b4InputPlanes * m_b4Width);  // fits: dots fit 24 bits
    if (pool != nullptr && bands) {
        const uint64_t perLine = static_cast<uint64_t>(m_b4ContoneBytes) + lineBytes;
        uint64_t lines = BAND_BYTES / perLine;
        if (lines > BAND_LINES) lines = BAND_LINES;
        // An even count keeps each pair of lines a kernel may halftone
        // together (Halftone::BandTasks) inside one band.
        if (lines > 2) lines &= ~uint64_t(1);
        if (lines >= 2 && AllocateBands(static_cast<uint32_t>(lines), m_b4ContoneBytes, lineBytes))
            m_b4BandLines = static_cast<uint32_t>(lines);
    }
    if (m_b4BandLines == 0) ReleaseBands();
    m_pHalftone->m_pWorkerPool = m_b4BandLines != 0 ? nullptr : pool;
    if (m_b4BandLines != 0 && !m_fBandsReported) {
        // Once per element (a document): what a support log needs to know.
        m_fBandsReported = true;
        ErrorMessage("DEBUG: Halftone: bands of %u lines on %u threads\n", m_b4BandLines, pool->Threads());
    }
    return Forward(message);
}

// ---- Bands -------------------------------------------------------------------------

bool EHalftoneModule::AllocateBands(uint32_t lines, uint32_t contoneBytes, uint32_t binaryBytes) {
    if (lines > m_b4BandCapacity || contoneBytes != m_b4BandContoneBytes || binaryBytes != m_b4BandBinaryBytes) {
        ReleaseBands();
        for (Band& band : m_aBand) {
            band.pbContone = new (std::nothrow) unsigned char[static_cast<size_t>(lines) * contoneBytes];
            band.pbBinary = new (std::nothrow) unsigned char[static_cast<size_t>(lines) * binaryBytes];
            band.pLines = new (std::nothrow) Halftone::Line[lines];
            band.pData = new (std::nothrow) LineData[lines];
            if (band.pbContone == nullptr || band.pbBinary == nullptr || band.pLines == nullptr ||
                band.pData == nullptr) {
                ReleaseBands();
                return false;
            }
        }
        m_b4BandCapacity = lines;
        m_b4BandContoneBytes = contoneBytes;
        m_b4BandBinaryBytes = binaryBytes;
    }
    for (Band& band : m_aBand) {
        band.pHalftone = m_pHalftone;
        band.b4Count = 0;
    }
    m_b4Fill = 0;
    m_iHalftoned = -1;
    return true;
}

void EHalftoneModule::ReleaseBands() {
    for (Band& band : m_aBand) {
        delete[] band.pbContone;
        delete[] band.pbBinary;
        delete[] band.pLines;
        delete[] band.pData;
        band = Band();
    }
    m_b4BandCapacity = m_b4BandContoneBytes = m_b4BandBinaryBytes = 0;
}

void EHalftoneModule::SliceBand(PoolRun& run) {
    const Band& band = *run.pHalftone;
    const uint32_t count = band.b4Count;
    // Slices of at least four lines, and only for tasks that can be counted.
    uint32_t slices = count / 4;
    if (slices > MAX_SLICES) slices = MAX_SLICES;
    if (slices < 1 || run.b4Tasks > MAX_SLICED_TASKS) slices = 1;
    uint32_t n = 0;
    run.ab4SliceStart[n++] = 0;
    for (uint32_t s = 1; s < slices; ++s) {
        uint32_t at = count * s / slices;
        // The second line of a pair (an odd line after its even one) stays with it.
        if (at > 0 && at < count && (band.pLines[at].line & 1) != 0 &&
            band.pLines[at - 1].line + 1 == band.pLines[at].line)
            ++at;
        if (at > run.ab4SliceStart[n - 1] && at < count) run.ab4SliceStart[n++] = at;
    }
    run.ab4SliceStart[n] = count;
    run.b4Slices = n;
}

void EHalftoneModule::BandTask(void* context, unsigned task) {
    // Task t of slice s: the pool calls it once task t of slice s - 1 has
    // returned (WorkerPool::StartSlices), so each kernel task walks the
    // band's lines in order.
    const PoolRun& run = *static_cast<const PoolRun*>(context);
    const uint32_t slice = task / run.b4Tasks, kernelTask = task % run.b4Tasks;
    const Band& band = *run.pHalftone;
    const uint32_t first = run.ab4SliceStart[slice];
    band.pHalftone->ConvertBandTask(band.pLines + first, run.ab4SliceStart[slice + 1] - first, kernelTask);
}

void EHalftoneModule::WaitForPool() {
    if (!m_fBandInPool) return;
    m_fBandInPool = false;
    m_pWorkerPool->Wait();
}

int EHalftoneModule::BandLine(QRaster* line) {
    Band& band = m_aBand[m_b4Fill];
    const uint32_t i = band.b4Count;
    if (i == 0) band.pHalftone = m_pHalftone;  // the kernel that begins its lines halftones them
    unsigned char* const contone = band.pbContone + static_cast<size_t>(i) * m_b4BandContoneBytes;
    memcpy(contone, line->m_pbRasterData, m_b4ContoneBytes);
    LineData& data = band.pData[i];
    data.b4XStart = line->m_b4XStart;
    data.b4YStart = line->m_b4YStart;
    data.b4XStartOffsetPixel = line->m_b4XStartOffsetPixel * m_b4Scale;
    data.b4XEndOffsetPixel = line->m_b4XEndOffsetPixel * m_b4Scale;
    data.b4PixelsPerRaster = m_b4Scale * m_b4Width;
    Halftone::Line& l = band.pLines[i];
    l.src = contone;
    l.dst = band.pbBinary + static_cast<size_t>(i) * m_b4BandBinaryBytes;
    l.line = line->m_b4YStart;
    l.first = line->m_b4XStartOffsetPixel;
    l.last = line->m_b4XEndOffsetPixel;
    m_pHalftone->BeginLine(l);
    band.b4Count = i + 1;
    return band.b4Count < m_b4BandLines ? 1 : SendBand();
}

int EHalftoneModule::SendBand() {
    WaitForPool();  // the band halftoned before
    const uint32_t full = m_b4Fill;
    const int previous = m_iHalftoned;
    m_Run.pHalftone = &m_aBand[full];
    m_Run.b4Tasks = m_pHalftone->BandTasks();
    SliceBand(m_Run);
    m_pWorkerPool->StartSlices(m_Run.b4Slices, m_Run.b4Tasks, &BandTask, &m_Run);
    m_fBandInPool = true;
    m_iHalftoned = static_cast<int>(full);
    // The other band is filled next, once its lines have gone on from here
    // while the pool halftones this one.
    m_b4Fill = full ^ 1u;
    if (previous < 0 || ForwardBand(m_aBand[previous])) return 1;
    DropBands();
    return 0;
}

int EHalftoneModule::ForwardBand(Band& band) {
    // The element's own line buffer is lent out for the pushes and given
    // back whatever happens downstream.
    struct Lend {
        QCMYKBinaryRaster& raster;
        unsigned char* const own;
        ~Lend() { raster.m_pbRasterData = own; }
    } lend = {m_BinaryRaster, m_BinaryRaster.m_pbRasterData};
    const uint32_t count = band.b4Count;
    band.b4Count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const LineData& data = band.pData[i];
        m_BinaryRaster.m_b4XStart = data.b4XStart;
        m_BinaryRaster.m_b4YStart = data.b4YStart;
        m_BinaryRaster.m_b4XStartOffsetPixel = data.b4XStartOffsetPixel;
        m_BinaryRaster.m_b4XEndOffsetPixel = data.b4XEndOffsetPixel;
        m_BinaryRaster.m_b4PixelsPerRaster = data.b4PixelsPerRaster;
        m_BinaryRaster.m_pbRasterData = band.pbBinary + static_cast<size_t>(i) * m_b4BandBinaryBytes;
        if (!Forward(&m_BinaryRaster)) return 0;
    }
    return 1;
}

void EHalftoneModule::DropBands() noexcept {
    try {
        WaitForPool();
    } catch (...) {
        // The run has ended; its failure is not what is being reported.
    }
    for (Band& band : m_aBand) band.b4Count = 0;
    m_iHalftoned = -1;
}

int EHalftoneModule::Flush() {
    if (m_b4BandLines == 0) return 1;
    if (m_aBand[m_b4Fill].b4Count != 0 && SendBand() == 0) return 0;
    WaitForPool();
    if (m_iHalftoned < 0) return 1;
    Band& last = m_aBand[m_iHalftoned];
    m_iHalftoned = -1;
    if (ForwardBand(last)) return 1;
    DropBands();
    return 0;
}

int EHalftoneModule::EndPage(XAVO::QObject* message) {
    if (m_pHalftone != nullptr) {
        if (m_b2DotCounts != 0) m_pHalftone->WriteDotCounts();
        delete m_pHalftone;
        m_pHalftone = nullptr;
    }
    m_b4BandLines = 0;
    return Forward(message);
}

int EHalftoneModule::Raster(XAVO::QObject* message) {
    QRaster* line = dynamic_cast<QRaster*>(message);
    if (m_pHalftone == nullptr || m_pbLine == nullptr)
        return Fail(DOZ_INVALID_STATE, "Contone line without a halftone page");
    const uint64_t needed = static_cast<uint64_t>(m_b4InputPlanes) * m_b4Width;
    if (line == nullptr || line->m_pbRasterData == nullptr || line->m_b4BytesPerRaster < needed)
        return Fail(DOZ_INVALID_VALUE, "Contone line %u holds %u bytes, %llu needed",
                    line ? line->m_b4YStart : 0u, line ? line->m_b4BytesPerRaster : 0u,
                    static_cast<unsigned long long>(needed));

    if (m_b2DiluteTest != 0) DiluteTest(line->m_pbRasterData, line->m_b4BytesPerRaster);
    if (m_b4BandLines != 0) return BandLine(line);
    m_BinaryRaster.m_b4XStart = line->m_b4XStart;
    m_BinaryRaster.m_b4YStart = line->m_b4YStart;
    m_BinaryRaster.m_b4XStartOffsetPixel = line->m_b4XStartOffsetPixel * m_b4Scale;
    m_BinaryRaster.m_b4XEndOffsetPixel = line->m_b4XEndOffsetPixel * m_b4Scale;
    m_BinaryRaster.m_b4PixelsPerRaster = m_b4Scale * m_b4Width;
    m_pHalftone->Convert(line->m_pbRasterData, m_BinaryRaster.m_pbRasterData, line->m_b4YStart,
                         line->m_b4XStartOffsetPixel, line->m_b4XEndOffsetPixel);
    return Forward(&m_BinaryRaster);
}

// ---- Test pattern ----------------------------------------------------------------

namespace {

void Fill(unsigned char* line, unsigned plane, unsigned from, unsigned to, unsigned char value) {
    memset(line + plane * EHalftoneModule::DILUTE_PLANE_PIXELS + from, value, to - from + 1);
}

// Ten bands of 300 pixels from pixel 300: band b gets value(b).
template <class Value>
void Bands(unsigned char* line, unsigned plane, Value value) {
    for (unsigned b = 0; b < 10; ++b)
        Fill(line, plane, 300 + 300 * b, 599 + 300 * b, static_cast<unsigned char>(value(b)));
}

const unsigned char V8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
const unsigned char V5[5] = {224, 232, 240, 248, 255};

}  // namespace

int EHalftoneModule::DiluteTest(unsigned char* contone) {
    return DiluteTest(contone, DILUTE_LINE_BYTES);
}

int EHalftoneModule::DiluteTest(unsigned char* line, uint32_t bytes) {
    const uint32_t t = b4LineCount++;
    const uint32_t n = t / 600;
    const int32_t d = m_eBinaryCMYKDescriptor;
    if ((m_b2DiluteTest != 1 && m_b2DiluteTest != 2) || (d != 55 && d != 85 && d != 100 && d != 129) ||
        line == nullptr || bytes < DILUTE_LINE_BYTES)
        return 1;
    memset(line, 0, DILUTE_LINE_BYTES);
    if (m_b2DiluteTest == 2) {
        unsigned ramp, flat, level;
        if (t < 4800) {
            ramp = 0, flat = 4, level = n;
        } else if (t < 9600) {
            ramp = 1, flat = 5, level = n - 8;
        } else if (t < 12000) {
            ramp = 5, flat = 2, level = n - 14;
        } else {
            return 1;
        }
        for (unsigned b = 0; b < 8; ++b) Fill(line, ramp, 300 * b, 299 + 300 * b, V8[b]);
        Fill(line, flat, 0, 2399, V8[level]);
        return 1;
    }
    if (t < 3000) {
        Fill(line, 4, 0, 299, 255);
        Bands(line, 4, [&](unsigned b) { return 10 * n + 1 + b; });
    } else if (t < 6000) {
        Fill(line, 5, 0, 299, 255);
        Bands(line, 5, [&](unsigned b) { return 10 * (n - 5) + 1 + b; });
    } else if (t < 9000) {
        Fill(line, 0, 0, 299, 255);
        Bands(line, 0, [](unsigned b) { return b; });
        Fill(line, 0, 3300, 3599, 255);
        Fill(line, 1, 3600, 3899, 255);
        Fill(line, 4, 0, 299, 255);
        Fill(line, 4, 300, 3299, V5[n - 10]);
    } else if (t < 12000) {
        Fill(line, 1, 0, 299, 255);
        Bands(line, 1, [](unsigned b) { return b; });
        Fill(line, 1, 3300, 3599, 0);
        Fill(line, 1, 3600, 3899, 1);
        Fill(line, 2, 3300, 3899, 128);
        Fill(line, 5, 0, 299, 255);
        Fill(line, 5, 300, 3899, V5[n - 15]);
    }
    return 1;
}
