// The emulator set up as the vexaemu back end and printer-emulator run it
// (print data to a sink, a record limit) holds no more memory after a long
// job than after its first page. The program counts the bytes allocated
// through operator new (ReplacedOperatorNew.h; every container of the
// emulator and the decoder allocates that way) and checks the peak, not the
// time.
#include "PrinterEmulator.h"
#include "RasterCommands.h"
#include "ReplacedOperatorNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<size_t> g_live(0);
std::atomic<size_t> g_peak(0);

// Each block carries its size in front, so that delete knows what it frees.
const size_t kHeader = alignof(std::max_align_t);

} // namespace

void* TestAllocate(size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        return nullptr;
    *static_cast<size_t*>(block) = size;
    const size_t live = g_live.fetch_add(size) + size;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void TestRelease(void* p)
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    g_live.fetch_sub(*static_cast<size_t*>(block));
    std::free(block);
}

namespace {

using emu::Bytes;

using emutest::Put16;
using emutest::Put32;

// A raster job of the printer command language, made band by band: pages of
// four planes, 4800 pixels a row, bands of 16 raw rows with two dots a byte.
class JobStream {
public:
    static const uint32_t kPixels = 4800, kBandRows = 16, kBands = 128;

    void jobInformation()
    {
        Bytes b{0x1B, 0x2A, 0x81, 0x00, 'V', 'T', 'V', 0};
        b.resize(86, 0);
        b[12] = 4;
        b[14] = uint8_t(kPixels);
        b[15] = uint8_t(kPixels >> 8);
        append(b);
    }
    void startPage() { append(emutest::RasterStartPage(kPixels, kBands * kBandRows)); }
    void band(uint32_t firstRow, uint8_t plane)
    {
        const uint32_t bytes = kPixels / 8;
        Bytes b{0x1B, 0x23, 0x01, 0x05};
        Put32(b, 24 + 4 * kBandRows + kBandRows * bytes);
        Put32(b, firstRow);
        Put16(b, 0);
        Put16(b, kBandRows);
        Put16(b, kPixels);
        Put16(b, 0);
        Put16(b, kPixels);
        b.push_back(0);   // raw rows
        b.push_back(plane);
        for (uint32_t r = 0; r < kBandRows; ++r)
            Put32(b, 2 * bytes);
        b.insert(b.end(), size_t(kBandRows) * bytes, 0x11);
        append(b);
    }
    void endPage() { append({0x1B, 0x23, 0x01, 0x02, 0x02}); }
    // A page, handed on band by band (the stream is never held whole).
    template <typename Send>
    void page(Send send)
    {
        startPage();
        for (uint32_t k = 0; k < kBands; ++k) {
            for (uint8_t plane = 0; plane < 4; ++plane)
                band(k * kBandRows, plane);
            send(take());
        }
        endPage();
        send(take());
    }
    // Bytes made and not yet taken.
    Bytes take()
    {
        Bytes out;
        out.swap(pending_);
        return out;
    }
    static uint64_t DotsPerPlanePerPage() { return uint64_t(kBands) * kBandRows * 2 * (kPixels / 8); }

private:
    void append(const Bytes& b) { pending_.insert(pending_.end(), b.begin(), b.end()); }
    Bytes pending_;
};

// Hands the job's bytes to the emulator as the transport sends them:
// wrapped packets of at most 8064 data bytes, in reads of up to 64 KiB.
class Link {
public:
    explicit Link(emu::PrinterEmulator& printer) : printer_(printer) {}
    void send(const Bytes& data)
    {
        for (size_t at = 0; at < data.size(); at += 8064) {
            const size_t n = std::min<size_t>(8064, data.size() - at);
            const Bytes packet = emu::wire::Wrapped(sequence_, sequence_ == 1, 16, true, data.data() + at, n);
            ++sequence_;
            read_.insert(read_.end(), packet.begin(), packet.end());
            if (read_.size() >= 65536)
                flush();
        }
    }
    void flush()
    {
        printer_.feed(read_.data(), read_.size());
        read_.clear();
    }

private:
    emu::PrinterEmulator& printer_;
    uint32_t sequence_ = 1;
    Bytes read_;
};

TEST(PrinterEmulatorMemoryTest, ALongJobDoesNotGrowTheEmulator)
{
    const int kPages = 8;   // about 5 MB of print data a page
    emu::PrinterEmulator printer;
    uint64_t sunk = 0, sum = 0;
    printer.setPrintDataSink([&](const uint8_t* bytes, size_t size) {
        sunk += size;
        for (size_t i = 0; i < size; ++i)
            sum = sum * 31 + bytes[i];
    });
    printer.setRecordLimit(1000);
    // The print data waiting for the decoding thread is held up to its
    // backlog (the programs keep the default, 16 MiB); a small one here, so
    // that a decoding thread that lags behind the input on a busy machine
    // shows no more than that.
    printer.setDecodeBacklog(size_t(1) << 20);
    JobStream job;
    Link link(printer);
    uint64_t sent = 0, sentSum = 0;
    auto send = [&](const Bytes& bytes) {
        sent += bytes.size();
        for (uint8_t b : bytes)
            sentSum = sentSum * 31 + b;
        link.send(bytes);
    };
    job.jobInformation();
    job.page(send);
    link.flush();
    printer.drainAnswers();
    const size_t afterFirstPage = g_live.load();
    g_peak.store(afterFirstPage);
    for (int p = 1; p < kPages; ++p)
        job.page(send);
    link.flush();
    printer.finish();
    printer.drainAnswers();
    const size_t growth = g_peak.load() - afterFirstPage;
    RecordProperty("peak_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, size_t(4) << 20) << "bytes held at the peak beyond those after the first page, for "
                                       << sent << " bytes of print data";

    EXPECT_EQ(sent, sunk);
    EXPECT_EQ(sentSum, sum) << "every byte, in order";
    EXPECT_EQ(sent, printer.printBytes());
    EXPECT_TRUE(printer.framingErrors().empty()) << printer.report();
    const emu::PrintDataReport r = printer.printDataReport();
    EXPECT_EQ(0u, r.errors) << r.firstError;
    ASSERT_EQ(size_t(kPages), r.pages.size());
    EXPECT_EQ(size_t(kPages), r.pagesEnded);
    EXPECT_EQ(JobStream::DotsPerPlanePerPage(), r.pages.back().dots.at(3));
}

TEST(PrinterEmulatorMemoryTest, TheCountSeesDataKeptInMemory)
{
    // Without a sink the print data is kept: one page shows as growth.
    emu::PrinterEmulator printer;
    Link link(printer);
    JobStream job;
    job.jobInformation();
    size_t sent = 0;
    const size_t before = g_live.load();
    job.page([&](const Bytes& bytes) {
        sent += bytes.size();
        link.send(bytes);
    });
    link.flush();
    printer.drainAnswers();
    EXPECT_GE(g_live.load() - before, sent);
}

} // namespace
