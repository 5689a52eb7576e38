// The job's settings from the page header, the job options and the PPD
// defaults (PrintJobData), as the filter sets up a job: sources, page
// information, job settings, page settings, with the PPD parsed by CUPS and a
// real printer dictionary.
//
// Input: 24 bytes of page header fields, the options argument up to a zero
// byte, then the PPD text (none when empty).
#include <cstring>

#include <cups/ppd.h>

#include "FuzzInput.h"
#include "PrintJobData.h"
#include "PrinterDictionary.h"

namespace {

cups_page_header2_t Header(fuzz::Input& input) {
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    static const unsigned kResolutions[4] = {300, 600, 1200, 0};
    h.HWResolution[0] = kResolutions[input.U8() % 4];
    h.HWResolution[1] = kResolutions[input.U8() % 4];
    h.PageSize[0] = input.U16();
    h.PageSize[1] = input.U16();
    h.cupsPageSize[0] = static_cast<float>(h.PageSize[0]);
    h.cupsPageSize[1] = static_cast<float>(h.PageSize[1]);
    for (float& edge : h.cupsImagingBBox)
        edge = static_cast<float>(static_cast<int8_t>(input.U8())) * 8.0f;
    h.OutputType[0] = static_cast<char>('0' + input.U8() % 8);
    h.cupsCompression = input.U16();
    h.cupsRowCount = input.U8();
    h.cupsRowFeed = input.U8();
    h.cupsRowStep = input.U8();
    h.cupsMediaType = input.U8();
    h.Duplex = (input.U8() & 1) ? CUPS_TRUE : CUPS_FALSE;
    h.Tumble = (input.U8() & 1) ? CUPS_TRUE : CUPS_FALSE;
    h.cupsWidth = input.U16();
    h.cupsHeight = input.U16();
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 3 * h.cupsWidth;
    static const char* const kNames[4] = {"Letter", "A4", "Custom.200x300", ""};
    std::strncpy(h.cupsPageSizeName, kNames[input.U8() % 4], sizeof h.cupsPageSizeName - 1);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    cups_page_header2_t header = Header(input);
    std::string options = input.Until(0);
    std::vector<uint8_t> text = input.Rest();

    ppd_file_t* ppd = nullptr;
    if (!text.empty()) {
        FILE* file = fmemopen(text.data(), text.size(), "r");
        if (file) {
            ppd = ppdOpen(file);
            std::fclose(file);
        }
        if (ppd) {
            ppdMarkDefaults(ppd);
            cups_option_t* parsed = nullptr;
            int count = cupsParseOptions(options.c_str(), 0, &parsed);
            cupsMarkOptions(ppd, count, parsed);
            cupsFreeOptions(count, parsed);
        }
    }

    PrinterDictionary dictionary;
    PrintJobData job;
    job.SetDataSources(&header, ppd, options.c_str(), &dictionary);
    job.PrePrint();
    job.InitializeJobData();
    job.InitializePageData(&header, 1);
    job.GetMediaType();
    job.GetPrintQuality();
    job.GetPageIntent();
    job.GetHalftoneAlgorithm();
    job.GetColorPreference();
    job.GetPaperCharacteristic();
    job.GetPrintableWidth();
    job.GetPrintableHeight();
    job.GetLeftMargin();
    job.GetTopMargin();
    job.GetDuplexType();
    job.GetBytesPerLine();
    job.InitializePageData(&header, 2);
    if (ppd)
        ppdClose(ppd);
    return 0;
}
