// A pipeline built by the framework from a pipe description file that names
// the plug-in's elements: a generated test page flows through a timer, the
// drop counter, a page dump, the error log and the print file.
#include <gtest/gtest.h>

#include <fstream>

#include "TestElementsFixture.h"

// The chain runs Source, Timer point 0, Drops pad 1, Pictures, Errors, Printer. Timer is named as
// the SinkElement and Printer as the SourceElement.
TEST(TestElementsPipeline, ATestPageThroughThePlugInsElements) {
    TempDir dir;
    const std::string pipeFile = dir / "bench.pipe";
    {
        // The stream is closed when this block ends, so the file is complete before BuildPipe
        // reads it.
        std::ofstream pipe(pipeFile);
        pipe << "# generated test page through the bench elements\n"
                "[Pipe]\n"
                "Link = Source -> Timer:0\n"
                "Link = Timer:0 -> Drops:1\n"
                "Link = Drops:1 -> Pictures\n"
                "Link = Pictures:0 -> Errors\n"
                "Link = Errors -> Printer\n"
                "SinkElement = Timer\n"
                "SourceElement = Printer\n"
                "\n"
                "[Source]\n"
                "Class = ETestPage\n"
                "TestPageType = MONO80\n"
                "NozzleMapTable = VORDAKIN_MONO_NOZZLE_BIT_MAP\n"
                "SideBySideNozzles = FALSE\n"
                "EdgeToEdge = FALSE\n"
                "TestFireNozzles = FALSE\n"
                "Iterations = 2\n"
                "PrinterVerticalMoveUnits = 1200\n"
                "MonoHeadHeight = 600\n"
                "CMYHeadHeight = 300\n"
                "FirmwareFormFeedFudgeFactor = 0\n"
                "ColorTableFilename = vexaclr1\n"
                "MovementManagerClassName = Movement\n"
                "PrintModeInfoClassName = PrintModeInfo\n"
                "PrinterCommandClassName = PrinterCommand\n"
                "\n"
                "[Timer]\n"
                "Class = ETimer\n"
                "Pads = 1\n"
                "Output = 1\n"
                "Filename = "
             << (dir / "times.txt")
             << "\n\n"
                "[Drops]\n"
                "Class = EDropCounter\n"
                "Output = "
             << (dir / "drops.drp")
             << "\n\n"
                "[Pictures]\n"
                "Class = EBinaryCMYK\n"
                "Passthrough = 1\n"
                "Filename = "
             << (dir / "page")
             << "\n\n"
                "[Errors]\n"
                "Class = EErrorLog\n"
                "Output = "
             << (dir / "errors.log")
             << "\n\n"
                "[Printer]\n"
                "Class = EPrnFile\n"
                "Passthrough = 0\n"
                "output = "
             << (dir / "job.prn") << "\n";
    }

    XAVO::FRAMEWORK framework;
    // Both the engine library and the test plug-in are loaded, so BuildPipe can resolve the class
    // names in the pipe file.
    ASSERT_TRUE(framework.AddPlugin(VEXA_PATH_ENGINE_PREFIX "hpec"));
    ASSERT_TRUE(framework.AddPlugin(VEXA_PATH_ENGINE_PREFIX "test"));
    {
        XAVO::EPipeline pipeline(&framework);
        ASSERT_TRUE(pipeline.BuildPipe(pipeFile.c_str(), 0, nullptr));
        // One element for each of the six element sections in the pipe file.
        EXPECT_EQ(pipeline.GetElementCount(), 6);
        ASSERT_TRUE(pipeline.Initialize());
        pipeline.Run();

        // Printer bytes and an error, pushed in at the pipeline's entry.
        std::unique_ptr<XAVO::QObject> command(framework.CreateQObject("QPrintCommand"));
        unsigned char bytes[] = {0x1B, 0x2A, 0x62};
        auto* print = static_cast<QPrintCommand*>(command.get());
        print->m_pbCommand = bytes;
        print->m_b4CommandByteLength = 3;
        EXPECT_EQ(pipeline.DataArrived(command.get(), 0), 1);
        // bytes is declared after command and so is destroyed first; the pointer is cleared so the
        // message does not refer to that stack array when it is destroyed.
        print->m_pbCommand = nullptr;
        std::unique_ptr<XAVO::QObject> error(framework.CreateQObject("QError"));
        error->SetProperty("ErrorString", "bench");
        EXPECT_EQ(pipeline.DataArrived(error.get(), 0), 1);
    }

    // The drop counter saw the three swaths of the page, 2400 drops each.
    XAVO::PROPERTIES drops;
    // The drop counter's output is read as a properties file, from its "Print Information"
    // section.
    ASSERT_TRUE(drops.ReadConfig((dir / "drops.drp").c_str(), "Print Information"));
    unsigned value = 0;
    drops.GetProperty("Total Swaths", &value, 0, "Print Information");
    EXPECT_EQ(value, 3u);
    drops.GetProperty("Black Swath Drop Count", &value, 0, "Print Information");
    // Worked example: three swaths of 2400 black drops each give 3 × 2400 = 7200.
    EXPECT_EQ(value, 3u * 2400u);

    // One timing line at the end of the document.
    EXPECT_EQ(ReadLines(dir / "times.txt").size(), 1u);
    // The print file: preamble, the command, trailer.
    EXPECT_EQ(ReadFile(dir / "job.prn").size(), 17u + 3u + 17u);
    // at(2) is the third line, the error's string. at throws if the log has fewer lines, and gtest
    // reports the exception as a failure.
    EXPECT_EQ(ReadLines(dir / "errors.log").at(2), "Error String : bench");
}
