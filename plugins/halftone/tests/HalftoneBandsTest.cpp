// The halftone element's bands against a downstream that throws, a band task
// that throws, and an element destroyed with a band on the pool: the throw
// leaves the push that forwarded the line or waited for the band (as line by
// line) and never a worker thread; the lines held back are dropped, the next
// page goes through whole and prints what a fresh element prints; downstream
// only ever runs on the thread that pushes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "EHalftoneModule.h"
#include "ElementHarness.h"
#include "QObjects.h"

namespace {

// A six-ink page whose kernel has the band form.
const uint32_t kWidth = 61;

struct BandFixture {
    ElementHarness h{new EHalftoneModule()};
    std::vector<uint32_t> ys;              // binary lines that arrived, in order
    std::vector<std::vector<unsigned char>> bytes;  // and their dots
    unsigned throwAtLine = 0;              // the n-th binary line (1-based) throws; 0: never
    std::vector<std::thread::id> threads;  // the thread of every message that arrived
    EHalftoneModule& Module() { return h.ElementAs<EHalftoneModule>(); }
    explicit BandFixture(unsigned engineThreads) {
        Module().SetThreads(engineThreads);
        h.Output().inspector = [this](XAVO::QObject* m) {
            threads.push_back(std::this_thread::get_id());
            if (m->GetType() != QTYPE_CMYKBINARYRASTER) return;
            const QCMYKBinaryRaster& line = *static_cast<QCMYKBinaryRaster*>(m);
            ys.push_back(line.m_b4YStart);
            bytes.emplace_back(line.m_pbRasterData, line.m_pbRasterData + line.m_b4BytesPerRaster);
            if (ys.size() == throwAtLine) throw std::bad_alloc();
        };
    }
    int Start() {
        QStartPage start;
        start.SetProperty("PrintableWidth", kWidth);
        start.SetProperty("HorizontalInputResolution", 600u);
        start.SetProperty("LeftOverSprayPixels", static_cast<uint16_t>(0));
        start.SetProperty("RightOverSprayPixels", static_cast<uint16_t>(0));
        start.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", 55);
        return h.Push(&start);
    }
    int Line(uint32_t y) {
        std::mt19937 rng(1000 + y);
        std::vector<unsigned char> data(6 * kWidth);
        for (unsigned char& b : data) b = static_cast<unsigned char>(rng());
        QCMYKContoneRaster raster;
        raster.m_b4YStart = y;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = kWidth;
        raster.m_b4BytesPerRaster = static_cast<uint32_t>(data.size());
        raster.m_pbRasterData = data.data();
        return h.Push(&raster);
    }
};

// The page's kernel, but band task `task` throws once, in the slice that
// begins at line `line`.
class ThrowingBandTask : public Halftone {
public:
    ThrowingBandTask(Halftone* kernel, unsigned task, unsigned long line) : m_pKernel(kernel), m_Task(task), m_Line(line) {}
    ~ThrowingBandTask() override { delete m_pKernel; }
    void Convert(unsigned char* src, unsigned char* dst, unsigned long line, unsigned long first,
                 unsigned long last) override {
        m_pKernel->Convert(src, dst, line, first, last);
    }
    int Initialize() override { return m_pKernel->Initialize(); }
    unsigned BandPlanes() const override { return m_pKernel->BandPlanes(); }
    void BeginLine(Line& line) override { m_pKernel->BeginLine(line); }
    void ConvertPlane(const Line& line, unsigned plane) override { m_pKernel->ConvertPlane(line, plane); }
    unsigned BandTasks() const override { return m_pKernel->BandTasks(); }
    void ConvertBandTask(const Line* lines, unsigned count, unsigned task) override {
        if (task == m_Task && count != 0 && lines[0].line == m_Line && !m_fThrown.exchange(true))
            throw std::runtime_error("band task failed");
        m_pKernel->ConvertBandTask(lines, count, task);
    }

private:
    Halftone* const m_pKernel;
    const unsigned m_Task;
    const unsigned long m_Line;
    std::atomic<bool> m_fThrown{false};
};

// What one push did: its result, or that it threw std::bad_alloc.
enum { THREW = -1 };

int Pushed(const std::function<int()>& push) {
    try {
        return push();
    } catch (const std::bad_alloc&) {
        return THREW;
    }
}

}  // namespace

// A downstream that throws at a line of the first band, the second, the
// third (forwarded by the page end's flush) or the last (part of a band),
// on 1, 3 and 8 engine threads: exactly one push throws, the lines up to the
// throwing one went once each and in order, and the next page goes through
// whole.
TEST(HalftoneBands, ADownstreamThrowFailsThePushThatForwardedTheLine) {
    uint32_t band = 0;
    {
        BandFixture probe(3);
        ASSERT_EQ(probe.Start(), 1);
        band = probe.Module().GetBandLines();
        ASSERT_GE(band, 2u);
    }
    const uint32_t lines = 3 * band + band / 2;
    for (unsigned engineThreads : {1u, 3u, 8u}) {
        for (uint32_t throwAt : {1u, band + 3, 2 * band + 1, 3 * band + 1}) {
            BandFixture f(engineThreads);
            ASSERT_EQ(f.Start(), 1);
            EXPECT_EQ(f.Module().GetBandLines(), engineThreads == 1 ? 0u : band);
            f.throwAtLine = throwAt;
            std::vector<int> results;
            for (uint32_t y = 0; y < lines; ++y) results.push_back(Pushed([&] { return f.Line(y); }));
            QEndPage end;
            results.push_back(Pushed([&] { return f.h.Push(&end); }));
            // One push threw, every other one succeeded.
            unsigned thrown = 0;
            for (int r : results) {
                EXPECT_TRUE(r == 1 || r == THREW);
                thrown += r == THREW;
            }
            EXPECT_EQ(thrown, 1u) << engineThreads << " threads, throw at line " << throwAt;
            // The lines before the throw, each once and in order; none of
            // the band it was part of after it.
            ASSERT_GE(f.ys.size(), size_t{throwAt});
            for (uint32_t i = 0; i < throwAt; ++i) ASSERT_EQ(f.ys[i], i) << engineThreads << " threads";
            for (size_t i = throwAt; i < f.ys.size(); ++i) {
                ASSERT_GT(f.ys[i], f.ys[i - 1]);
                if (engineThreads != 1) {
                    EXPECT_GE(f.ys[i] / band, (throwAt - 1) / band + 1);
                }
            }
            // The next page goes through whole.
            f.throwAtLine = 0;
            f.ys.clear();
            ASSERT_EQ(f.Start(), 1);
            for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(f.Line(y), 1);
            EXPECT_EQ(f.h.Push(&end), 1);
            EXPECT_EQ(f.ys.size(), size_t{lines});
        }
    }
}

// Downstream runs on the thread that pushes, whatever the engine threads.
TEST(HalftoneBands, DownstreamRunsOnThePushingThread) {
    for (unsigned engineThreads : {3u, 8u}) {
        BandFixture f(engineThreads);
        ASSERT_EQ(f.Start(), 1);
        const uint32_t band = f.Module().GetBandLines();
        ASSERT_GE(band, 2u);
        for (uint32_t y = 0; y < 5 * band + 1; ++y) ASSERT_EQ(f.Line(y), 1);
        QEndPage end;
        ASSERT_EQ(f.h.Push(&end), 1);
        EXPECT_EQ(f.ys.size(), size_t{5 * band + 1});
        for (std::thread::id id : f.threads) ASSERT_EQ(id, std::this_thread::get_id());
    }
}

// An element destroyed (a cancelled job) with a band on the pool (and a
// line of the next one held back) waits for the pool and sends nothing
// more: the fixture's record and the harness's collector are destroyed
// before the element, so a push from its destructor would write into
// destroyed objects (reported under AddressSanitizer and ThreadSanitizer).
TEST(HalftoneBands, DestroyedWithABandInFlightSendsNothingMore) {
    for (unsigned engineThreads : {3u, 8u}) {
        for (uint32_t extra : {0u, 1u}) {
            BandFixture f(engineThreads);
            ASSERT_EQ(f.Start(), 1);
            const uint32_t band = f.Module().GetBandLines();
            ASSERT_GE(band, 2u);
            // Two full bands: the first forwarded, the second on the pool.
            for (uint32_t y = 0; y < 2 * band + extra; ++y) ASSERT_EQ(f.Line(y), 1);
            // The first band has arrived whole by now.
            EXPECT_EQ(f.ys.size(), size_t{band});
        }
    }
}

// A band task that throws in the first slice of a band (each band is run in
// slices of its lines, every slice after the failing one of that task
// skipped): the push that waits for the band throws it, and afterwards
// nothing of the failure is left: the page's later bands and the next page
// are halftoned whole, and the next page is byte for byte a fresh element's.
TEST(HalftoneBands, ABandTaskThrowLeavesTheNextPageAsAFreshElementPrintsIt) {
    for (unsigned engineThreads : {2u, 3u, 8u}) {
        BandFixture fresh(engineThreads);
        ASSERT_EQ(fresh.Start(), 1);
        const uint32_t band = fresh.Module().GetBandLines();
        ASSERT_GE(band, 8u);  // slices of at least four lines
        const uint32_t lines = 3 * band;
        for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(fresh.Line(y), 1);
        QEndPage end;
        ASSERT_EQ(fresh.h.Push(&end), 1);
        ASSERT_EQ(fresh.bytes.size(), size_t{lines});

        for (unsigned failingTask : {0u, 1u}) {
            BandFixture f(engineThreads);
            ASSERT_EQ(f.Start(), 1);
            // The element deletes the wrapper (and with it the kernel) at page end.
            f.Module().m_pHalftone = new ThrowingBandTask(f.Module().m_pHalftone, failingTask, band);
            unsigned thrown = 0;
            for (uint32_t y = 0; y < lines; ++y) {
                try {
                    ASSERT_EQ(f.Line(y), 1);
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
            }
            try {
                EXPECT_EQ(f.h.Push(&end), 1);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            EXPECT_EQ(thrown, 1u) << engineThreads << " threads";
            // The next page on the same element.
            f.ys.clear();
            f.bytes.clear();
            ASSERT_EQ(f.Start(), 1);
            for (uint32_t y = 0; y < lines; ++y) ASSERT_EQ(f.Line(y), 1);
            ASSERT_EQ(f.h.Push(&end), 1);
            ASSERT_EQ(f.bytes.size(), size_t{lines});
            unsigned differ = 0;
            for (uint32_t y = 0; y < lines; ++y) differ += f.bytes[y] != fresh.bytes[y];
            EXPECT_EQ(differ, 0u) << engineThreads << " threads, task " << failingTask << " failed: " << differ
                                  << " of " << lines << " lines differ";
        }
    }
}
