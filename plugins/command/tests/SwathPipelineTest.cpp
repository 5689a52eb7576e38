// The swath builder, the print-mode object with the head family's models and
// the command generator together: halftoned lines in, a command stream out
// that decodes completely and carries every dot of the page exactly as often
// as the print mode prescribes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CommandDecode.h"
#include "ElementHarness.h"
#include "JobModel.h"
#include "PSS.h"
#include "QObjects.h"
#include "StreamDots.h"
#include "XAVO.h"

namespace {

using Bytes = std::vector<uint8_t>;
using CommandDecode::Command;
using CommandDecode::Kind;

class SwathPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* plugin : {ENGINE_PLUGIN, HEADS_PLUGIN, COMMAND_PLUGIN_PATH})
            ASSERT_TRUE(framework.AddPlugin(plugin)) << plugin;
        pipeline.reset(new XAVO::EPipeline(&framework));
        for (const char* name : {"ESwathBuilder", "EPrintCommandGenerator"}) {
            XAVO::EObject* e = framework.CreateElement(name);
            ASSERT_NE(e, nullptr) << name;
            e->SetProperty("Name", name);
            ASSERT_TRUE(pipeline->AddElement(e));
        }
        ASSERT_TRUE(pipeline->ConnectElements("ESwathBuilder", 0, "EPrintCommandGenerator", 0));
        ASSERT_TRUE(pipeline->Initialize());
        collector.Initialize();
        pipeline->GetSourcePad(0)->SetLink(collector.GetSinkPad(0));
        upstream.SetLink(pipeline->GetSinkPad(0));
        collector.inspector = [this](XAVO::QObject* m) {
            if (m->GetType() == QTYPE_PRINTCOMMAND) {
                auto* c = static_cast<QPrintCommand*>(m);
                stream.insert(stream.end(), c->m_pbCommand, c->m_pbCommand + c->m_b4CommandByteLength);
            }
            if (m->GetType() == QTYPE_ERROR) {
                char text[300];
                m->GetProperty("ErrorString", text, sizeof text, "");
                errors.push_back(text);
            }
        };
    }

    // The page settings and descriptor the setup object gives for a job.
    void PageFor(QStartPage& page, int quality, int media, uint32_t width, uint32_t height) {
        Printer printer;
        PrintJob job;
        printer.m_b4PrinterID = 0x50;
        Media& m = printer.m_Media;
        m.m_sb4LeftMargin = 0;
        m.m_sb4TopMargin = 0;
        m.m_b4PrintableWidth = width;
        m.m_b4PrintableHeight = height;
        m.m_b4PhysicalWidth = width;
        m.m_eMediaType = tagDOZMediaType(media);
        m.m_ePaperTray = PT_TRAY1;
        m.m_ePaperCharacteristics = PC_NORMAL;
        printer.m_Cartridge.m_aeCartridgeType[0] = CT_CMY;
        printer.m_Cartridge.m_aeCartridgeType[1] = CT_K;
        printer.m_Cartridge.m_afUseCartridge[0] = printer.m_Cartridge.m_afUseCartridge[1] = 1;
        job.m_b4HorizontalInputResolution = job.m_b4VerticalInputResolution = 600;
        job.m_eRequestedPrintQuality = tagDOZOutputPrintQualityType(quality);
        job.m_eRasterFormat = RF_CMYKBINARY_CMYK;
        PSS pss;
        pss.SetPrinter(&printer);
        pss.SetPrintJob(&job);
        ASSERT_EQ(pss.MapRequestedPrintQuality(), 0u);
        ASSERT_EQ(pss.VerifyPrinterSettings(), 0u);
        ASSERT_EQ(pss.VerifyJobSettings(), 0u);
        pss.GetBinaryCMYKDescriptor(&page.m_DescriptorProperties);
        tagPrinterSubFamily sf;
        pss.GetPrinterSubFamily(&sf);
        tagDOZCompressionType compression;
        pss.GetCompressionType(&compression);
        page.SetProperty("PrinterFamily", 5);
        page.SetProperty("PrinterSubFamily", int(sf));
        page.SetProperty("Compression", int(compression));
        page.SetProperty("PrintQuality", quality);
        page.SetProperty("MediaType", media);
        page.SetProperty("PaperTrayLocation", 2);
        page.SetProperty("PaperCharacteristics", 1);
        page.SetProperty("PrintableWidth", width);
        page.SetProperty("PrintableHeight", height);
        page.SetProperty("PhysicalWidth", width);
        page.SetProperty("HorizontalInputResolution", 600u);
        page.SetProperty("VerticalInputResolution", 600u);
        page.SetProperty("BuildSwaths", 1u);
        page.m_sb4LeftMargin = 0;
        page.m_sb4TopMargin = 0;
    }

    int Push(XAVO::QObject* m) { return upstream.Push(m); }

    XAVO::FRAMEWORK framework;
    std::unique_ptr<XAVO::EPipeline> pipeline;
    CollectorElement collector;
    XAVO::SOURCEPAD upstream;
    Bytes stream;
    std::vector<std::string> errors;
};

uint64_t Dots(const Bytes& b) { return StreamDots::Bits(b); }

// A page of the given mode through the swath builder and the command
// generator, its lines as the colour conversion hands them on (each page line
// repeated up to the mode's vertical resolution): every plane's dots reach
// the printer exactly as often as the mode prints a pixel (once, or by both
// nozzle columns of the black head for 300 dpi across). The shingle masks
// split a line's dots over its passes; no pass may print a dot a second time
// or drop one, also at the bottom of the page, whose height is no multiple of
// the advance.
struct PageCase {
    const char* name;
    int quality;
    int media;
    int descriptor;
    uint32_t linesPerPageLine;  // the colour conversion's repeat for a 600-dpi job
    uint32_t factor[4];         // printed dots per input dot, C, M, Y, K
    // Swaths of the page: its passes at the mode's advances, closing in on
    // the bottom (1-line moves over the last head height would take hundreds).
    int maxSwaths;
    // Black only on lines without colour (the draft modes print black that
    // meets colour as composite black, folded into the colour layers).
    bool blackApart;
};

class SwathPipelineModes : public SwathPipeline, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SwathPipelineModes, EveryDotPrintedOnceAtEveryOutputLine) {
    const PageCase& pc = GetParam();
    QStartDoc doc;
    doc.SetProperty("MovementManagerClassName", "BrevandMovement");
    doc.SetProperty("PrintModeInfoClassName", "OstrelPMI");
    doc.SetProperty("PrinterCommandClassName", "TolvanePrinterCommand");
    ASSERT_EQ(Push(&doc), 1);

    // A 600-dpi job: 320 pixels (wide enough for the colour spans' minimum
    // width) by 333 lines.
    const uint32_t width = 320, pageHeight = 333, height = pageHeight * pc.linesPerPageLine;
    QStartPage page;
    PageFor(page, pc.quality, pc.media, width, pageHeight);
    int descriptor = 0;
    page.m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0);
    ASSERT_EQ(descriptor, pc.descriptor);
    ASSERT_EQ(Push(&page), 1) << (errors.empty() ? "" : errors.back());

    // The halftoned line: slot 1's planes (C, M, Y), then slot 2's (K), each
    // at its slot's horizontal input resolution.
    uint32_t planes[2] = {0, 0}, planeBytes[2] = {0, 0};
    const char* planeKeys[2] = {"Slot1NumberOfPlanes", "Slot2NumberOfPlanes"};
    const char* resKeys[2] = {"Slot1HorizontalInputRes", "Slot2HorizontalInputRes"};
    for (int s = 0; s < 2; ++s) {
        uint32_t res = 0;
        page.m_DescriptorProperties.GetProperty(planeKeys[s], &planes[s], 0u);
        page.m_DescriptorProperties.GetProperty(resKeys[s], &res, 0u);
        planeBytes[s] = (width * res / 600 + 7) / 8;
    }
    ASSERT_EQ(planes[0], 3u);
    ASSERT_EQ(planes[1], 1u);
    const uint32_t lineBytes = 3 * planeBytes[0] + planeBytes[1];
    const uint32_t offsets[4] = {0, planeBytes[0], 2 * planeBytes[0], 3 * planeBytes[0]};
    const uint32_t sizes[4] = {planeBytes[0], planeBytes[0], planeBytes[0], planeBytes[1]};

    std::mt19937 rng(77);
    uint64_t planeDots[4] = {0, 0, 0, 0};
    Bytes line(lineBytes);
    for (uint32_t y = 0; y < height; ++y) {
        // Random ink, a white band, and ink on the very last lines.
        const bool white = y >= 100 && y < 130;
        for (auto& b : line) b = uint8_t(!white && rng() % 3 == 0 ? rng() : 0);
        if (pc.blackApart) {
            const bool colourLine = y < height / 2;
            std::fill(line.begin() + (colourLine ? offsets[3] : 0),
                      colourLine ? line.end() : line.begin() + offsets[3], 0);
        }
        for (int p = 0; p < 4; ++p)
            planeDots[p] += Dots(Bytes(line.begin() + offsets[p], line.begin() + offsets[p] + sizes[p]));
        QCMYKBinaryRaster raster;
        raster.m_eDOZRasterFormatType = RF_CMYKBINARY_CMYK;
        raster.m_b4YStart = y;
        raster.m_b4PixelsPerRaster = planeBytes[0] * 8;
        raster.m_b4BytesPerRaster = lineBytes;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = planeBytes[0] * 8;
        raster.m_pbRasterData = line.data();
        ASSERT_EQ(Push(&raster), 1) << y << (errors.empty() ? "" : errors.back());
        raster.m_pbRasterData = nullptr;
    }
    QEndPage end;
    EXPECT_EQ(Push(&end), 1);
    QEndDoc endDoc;
    EXPECT_EQ(Push(&endDoc), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();

    StreamDots read;
    ASSERT_TRUE(read.Read(stream)) << read.error;
    ASSERT_GE(read.commands.size(), 4u);
    EXPECT_EQ(read.commands[0].kind, Kind::JobInformation);
    EXPECT_EQ(read.commands[1].kind, Kind::PaperInformation);
    EXPECT_EQ(read.commands[2].kind, Kind::PageInformation);
    EXPECT_TRUE(read.endOfJob);
    EXPECT_GT(read.swaths, 2);
    EXPECT_LE(read.swaths, pc.maxSwaths);
    for (int p = 0; p < 4; ++p) {
        ASSERT_GT(planeDots[p], 0u);
        EXPECT_EQ(read.dots[p], pc.factor[p] * planeDots[p]) << "plane " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SwathPipelineModes,
    ::testing::Values(
        // 4 passes of 155 and 157 lines, shingled 50/50; black split in two
        // nozzle columns.
        PageCase{"Coated4Pass", 2, MT_COATED, 50, 2, {1, 1, 1, 1}, 30, false},
        // 2 passes (advances H - 1 and H + 1), one mask pass a line; black
        // lines alternate between two nozzle columns.
        PageCase{"Plain2Pass", 2, MT_PLAIN, 127, 2, {1, 1, 1, 1}, 30, false},
        // 1 pass (advance H) at 300 dpi across.
        PageCase{"PlainDraft1Pass", 1, MT_PLAIN, 126, 1, {1, 1, 1, 2}, 8, true}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
