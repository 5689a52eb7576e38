// The swath builder, the print-mode object with the head family's models and
// the command generator together: halftoned lines in, a command stream out
// that decodes completely and carries every dot of the page.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CommandDecode.h"
#include "ElementHarness.h"
#include "JobModel.h"
#include "PSS.h"
#include "QObjects.h"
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

uint64_t Dots(const Bytes& b) {
    uint64_t n = 0;
    for (uint8_t x : b) n += uint64_t(__builtin_popcount(x));
    return n;
}

TEST_F(SwathPipeline, CmykPageDecodesWithEveryDot) {
    QStartDoc doc;
    doc.SetProperty("MovementManagerClassName", "BrevandMovement");
    doc.SetProperty("PrintModeInfoClassName", "OstrelPMI");
    doc.SetProperty("PrinterCommandClassName", "TolvanePrinterCommand");
    ASSERT_EQ(Push(&doc), 1);

    // The job is 600 dpi; the halftoned planes of mode 50 (CMYK 1200 x 1200,
    // 4 passes) are 1200 dpi both ways.
    const uint32_t width = 64, height = 480;
    QStartPage page;
    PageFor(page, 2, MT_COATED, width / 2, height / 2);
    int descriptor = 0;
    page.m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0);
    ASSERT_EQ(descriptor, 50);
    ASSERT_EQ(Push(&page), 1) << (errors.empty() ? "" : errors.back());

    const uint32_t planeBytes = width / 8, lineBytes = 4 * planeBytes;
    std::mt19937 rng(77);
    uint64_t inputDots = 0;
    uint64_t planeDots[4] = {0, 0, 0, 0};
    Bytes line(lineBytes);
    for (uint32_t y = 0; y < height; ++y) {
        for (auto& b : line) b = uint8_t(rng() % 3 == 0 ? rng() : 0);
        inputDots += Dots(line);
        for (int p = 0; p < 4; ++p)
            planeDots[p] += Dots(Bytes(line.begin() + p * planeBytes, line.begin() + (p + 1) * planeBytes));
        QCMYKBinaryRaster raster;
        raster.m_eDOZRasterFormatType = RF_CMYKBINARY_CMYK;
        raster.m_b4YStart = y;
        raster.m_b4PixelsPerRaster = width;
        raster.m_b4BytesPerRaster = lineBytes;
        raster.m_b4XStartOffsetPixel = 0;
        raster.m_b4XEndOffsetPixel = width;
        raster.m_pbRasterData = line.data();
        ASSERT_EQ(Push(&raster), 1) << y << (errors.empty() ? "" : errors.back());
        raster.m_pbRasterData = nullptr;
    }
    QEndPage end;
    EXPECT_EQ(Push(&end), 1);
    QEndDoc endDoc;
    EXPECT_EQ(Push(&endDoc), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();

    std::vector<Command> commands;
    std::string error;
    ASSERT_TRUE(CommandDecode::ParseCommandStream(stream.data(), stream.size(), commands, &error)) << error;
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0].kind, Kind::JobInformation);
    EXPECT_EQ(commands[1].kind, Kind::PaperInformation);
    EXPECT_EQ(commands[2].kind, Kind::PageInformation);
    EXPECT_EQ(commands.back().kind, Kind::EndOfJob);

    // Every segment decodes; its dots add up to the page's.
    uint64_t printedDots = 0;
    uint64_t printedBy[5] = {0, 0, 0, 0, 0};
    bool black = false, reverse = false;
    Bytes header;
    int swaths = 0;
    for (const Command& c : commands) {
        if (c.kind == Kind::SwathHeader) {
            header = c.bytes;
            black = CommandDecode::Be16(header, 12) != 0;
            reverse = header[9] == 2;
            ++swaths;
            continue;
        }
        if (c.kind != Kind::Segment) continue;
        CommandDecode::SegmentView seg;
        ASSERT_TRUE(CommandDecode::ReadSegment(c, seg));
        Bytes data;
        if (seg.compression == 0) {
            data = seg.data;
        } else {
            ASSERT_EQ(seg.compression, 2);
            int group = black ? 0 : seg.colour - 1;
            size_t units = CommandDecode::Be16(header, black ? 12 : 14 + 2 * group);
            ASSERT_GT(units, 0u);
            // A unit of 80 bytes marks every group mask with bit 23.
            const size_t unit = (seg.data[0] & 0x80) ? 80 : 40;
            size_t length = (units - 1) * unit;
            ASSERT_TRUE(CommandDecode::DecodeGroupMask(seg.data.data(), seg.data.size(), length, reverse, data))
                << "swath " << swaths << " black " << black << " units " << units << " bytes "
                << seg.data.size() << " colour " << int(seg.colour);
        }
        printedDots += Dots(data);
        printedBy[black ? 3 + seg.colour : seg.colour - 1] += Dots(data);
    }
    EXPECT_GT(swaths, 4);
    // No dot is lost: every plane's dots reach the printer (the bottom of the
    // page prints some lines in more passes than the mask set, so the counts
    // can be higher).
    EXPECT_GE(printedBy[0], planeDots[0]);
    EXPECT_GE(printedBy[1], planeDots[1]);
    EXPECT_GE(printedBy[2], planeDots[2]);
    EXPECT_GE(printedBy[3] + printedBy[4], planeDots[3]);
    EXPECT_GE(printedDots, inputDots);
}

}  // namespace
