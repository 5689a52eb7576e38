// vexa-engine-run: the host print engine alone, driven as the filter drives
// it, without the status engine, the transport or a printer.
//
//   PPD=queue.ppd vexa-engine-run [--photo] [-o FILE] options raster
//
// The job settings come from the raster's headers, the options (CUPS job
// options, as the filter's argv[5]) and the PPD through the filter's own job
// data and engine destination; the printer's side of the dictionary is
// filled as the status engine fills it from a ready printer of the family
// as the printer emulator plays it: colour cartridge in slot 1, black (or
// with --photo the photo cartridge) in slot 2, the calibration data the
// emulator reports, the duplex unit, tray 1, and the printer id of the
// device configuration file. The print data goes to FILE (or nowhere);
// standard output gets "pages N bytes N". Used by the benchmark
// (tools/bench/vexa-bench) to time the engine alone; its stream is the one
// the whole driver sends to the emulator.
#include "Destination.h"
#include "PageFlip.h"
#include "PageHeaderCheck.h"
#include "PrintJobData.h"
#include "PrinterDictionary.h"
#include "VexaPaths.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

FILE* g_out = nullptr;
uint64_t g_bytes = 0;

int Output(unsigned char* data, int length)
{
    if (length <= 0)
        return 0;
    g_bytes += static_cast<uint64_t>(length);
    if (g_out != nullptr && std::fwrite(data, 1, static_cast<size_t>(length), g_out) != static_cast<size_t>(length))
        return 0;
    return length;
}

// FAMILY_ID of the device configuration file (hexadecimal), as the status
// engine stores it for the filter.
unsigned FamilyId()
{
    unsigned id = 0x50;
    FILE* f = std::fopen(VEXA_PATH_DEVICE_CONFIG, "r");
    if (f == nullptr)
        return id;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "FAMILY_ID=", 10) == 0) {
            id = static_cast<unsigned>(std::strtoul(line + 10, nullptr, 16));
            found = true;
        }
    std::fclose(f);
    return id;
}

// The calibration data a printer of the emulator reports for a head:
// 32 bytes counting up from the request's selector.
void AddCalibration(PrinterDictionary& dict, int dataKey, int sizeKey, unsigned char selector)
{
    unsigned char data[32];
    for (unsigned i = 0; i < sizeof data; ++i)
        data[i] = static_cast<unsigned char>(selector + i);
    dict.add(IPrinterDictionary::PD_KEY(dataKey), data, static_cast<int>(sizeof data));
    dict.add(IPrinterDictionary::PD_KEY(sizeKey), static_cast<unsigned int>(sizeof data));
}

int Usage()
{
    std::fprintf(stderr, "usage: PPD=queue.ppd vexa-engine-run [--photo] [-o FILE] options raster\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool photo = false;
    std::string outPath;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--photo")
            photo = true;
        else if (a == "-o" && i + 1 < argc)
            outPath = argv[++i];
        else
            args.push_back(a);
    }
    if (args.size() != 2)
        return Usage();
    const int fd = ::open(args[1].c_str(), O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "ERROR: cannot read %s\n", args[1].c_str());
        return 1;
    }
    if (!outPath.empty()) {
        g_out = std::fopen(outPath.c_str(), "wb");
        if (g_out == nullptr) {
            std::fprintf(stderr, "ERROR: cannot write %s\n", outPath.c_str());
            return 1;
        }
    }
    const char* ppdPath = std::getenv("PPD");
    ppd_file_t* ppd = ppdPath != nullptr ? ppdOpenFile(ppdPath) : nullptr;
    if (ppd == nullptr) {
        std::fprintf(stderr, "ERROR: Unable to open the PPD file %s\n", ppdPath ? ppdPath : "(PPD not set)");
        return 1;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    std::string why;
    if (raster == nullptr || !cupsRasterReadHeader2(raster, &header) || !CheckPageHeader(header, why)) {
        std::fprintf(stderr, "ERROR: Invalid raster page header: %s\n", why.empty() ? "unreadable" : why.c_str());
        return 1;
    }
    if (header.cupsCompression == 2) {
        std::fprintf(stderr, "ERROR: banner jobs are not supported here\n");
        return 1;
    }

    // The printer's side, as the status engine writes it.
    PrinterDictionary dict;
    dict.add(IPrinterDictionary::PD_KEY(5), 0x50u);
    dict.add(IPrinterDictionary::PD_KEY(15), photo ? 0x70u : 0x30u);
    AddCalibration(dict, 11, 12, 0x16);
    if (photo)
        AddCalibration(dict, 21, 22, 0x26);
    dict.add(IPrinterDictionary::PD_KEY(71), 0u);
    dict.add(IPrinterDictionary::PD_KEY(73), 1u);
    dict.add(IPrinterDictionary::PD_KEY(77), 1u);
    dict.add(IPrinterDictionary::PD_KEY(91), FamilyId());

    PrintJobData job;
    job.SetDataSources(&header, ppd, args[0].c_str(), &dict);
    job.PrePrint();
    job.InitializeJobData();
    DOZDestination dest;
    dest.setIOWrite(Output);
    dest.initialize(&job);
    bool failed = !dest.startJob();
    PageFlip flip;
    int pageNumber = 0;
    bool more = !failed;
    while (more) {
        ++pageNumber;
        cups_raster_t* source = raster;
        if (job.IsDuplexLongEdge() && pageNumber % 2 == 0) {
            cups_raster_t* turned = flip.Initialize(raster, &header) ? flip.FlipVertical() : nullptr;
            if (turned == nullptr || !cupsRasterReadHeader2(turned, &header)) {
                std::fprintf(stderr, "ERROR: Unable to turn page %d for duplex printing\n", pageNumber);
                failed = true;
                break;
            }
            source = turned;
        }
        job.InitializePageData(&header, pageNumber);
        bool pageFailed = !dest.startPage();
        const unsigned bytesPerLine = job.GetBytesPerLine();
        const unsigned width = job.GetPrintableWidth();
        const unsigned height = job.GetPrintableHeight();
        std::vector<unsigned char> line(bytesPerLine ? bytesPerLine : 1);
        for (unsigned y = 0; !pageFailed && y < height; ++y) {
            if (cupsRasterReadPixels(source, line.data(), bytesPerLine) == 0)
                break;
            if (job.IsMirror())
                PageFlip::FlipLine(line.data(), bytesPerLine);
            pageFailed = !dest.processLine(line.data(), y, width, bytesPerLine);
        }
        flip.Close();
        if (!dest.endPage(pageFailed) || pageFailed) {
            failed = true;
            break;
        }
        cups_page_header2_t next;
        more = cupsRasterReadHeader2(raster, &next) != 0;
        if (more) {
            if (!CheckPageHeader(next, why)) {
                std::fprintf(stderr, "ERROR: Invalid raster page header: %s\n", why.c_str());
                failed = true;
                break;
            }
            header = next;
        }
    }
    dest.endJob(failed);
    cupsRasterClose(raster);
    ::close(fd);
    ppdClose(ppd);
    if (g_out != nullptr && std::fclose(g_out) != 0) {
        std::fprintf(stderr, "ERROR: writing %s failed\n", outPath.c_str());
        failed = true;
    }
    std::printf("pages %d bytes %llu\n", pageNumber, static_cast<unsigned long long>(g_bytes));
    return failed ? 1 : 0;
}
