// EErrorLog, EQError and ETimer alone: the log file, the error stream (read
// back through the messages' own deserialisation) and the timing lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "EErrorLog.h"
#include "EQError.h"
#include "ETimer.h"
#include "ElementHarness.h"
#include "TestElementsFixture.h"

namespace {

// Sets the three properties whose values the error log writes out.
void Fill(QError& error, const char* id, const char* name, const char* text) {
    error.SetProperty("ErrorID", id);
    error.SetProperty("EObjectName", name);
    error.SetProperty("ErrorString", text);
}

}  // namespace

TEST(EErrorLog, ThreeLinesAndABlankLinePerError) {
    TempDir dir;
    const std::string path = dir / "errors.log";
    {
        auto* element = new XAVO::EErrorLog;
        element->SetProperty("Output", path.c_str());
        ElementHarness h(element);
        QError first, second, ended;
        Fill(first, "3", "ESwathBuilder", "no memory");
        Fill(second, "9", "EColor", "bad table");
        Fill(ended, "1", "EEnd", "end of stream");
        ended.SetEOF(1);
        QStartPage page;
        EXPECT_EQ(h.Push(&first), 1);
        EXPECT_EQ(h.Push(&page), 1);
        EXPECT_EQ(h.Push(&ended), 1);  // not logged, still forwarded
        EXPECT_EQ(h.Push(&second), 1);
        // Every message comes out in push order, including the end-of-file error that the log
        // skipped: 11 is each QError, 2 is the start page.
        EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{11, 2, 11, 11}));
        // With the downstream sink answering 0, the element returns that 0; a null message also
        // gives 0.
        h.Output().result = 0;
        EXPECT_EQ(h.Push(&page), 0);
        EXPECT_EQ(h.Push(nullptr), 0);
    }
    // Only the first and second errors appear, each as three lines and a blank one; the error
    // marked end-of-file is missing.
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"Error ID: 3", "EObject Name : ESwathBuilder",
                                                          "Error String : no memory", "", "Error ID: 9",
                                                          "EObject Name : EColor", "Error String : bad table", ""}));
}

// With no sink linked to the source pad, the push fails, returns 0 and prints the broken-pipe line
// to stderr.
TEST(EErrorLog, WithoutALinkedSinkTheResultIs0) {
    XAVO::EErrorLog element;
    ASSERT_EQ(element.Initialize(), 1);
    QStartDoc doc;
    // CaptureStderr and GetCapturedStderr belong to gtest's internal API.
    testing::internal::CaptureStderr();
    EXPECT_EQ(element.DataArrived(&doc, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SourcePad: No sink pad (broken pipe)\n");
}

TEST(EQError, ErrorsAreStoredInTheirSerialisedForm) {
    TempDir dir;
    const std::string path = dir / "errors.q";
    {
        auto* element = new XAVO::EQError;
        element->SetProperty("Filename", path.c_str());
        ElementHarness h(element);
        // With no Passthrough property set, the element has no source pads, so nothing is
        // forwarded.
        EXPECT_EQ(h.Element().GetSourcePadCount(), 0);
        QError first, second;
        Fill(first, "5", "EHalftoneModule", "kernel missing");
        Fill(second, "6", "ESwathBuilder", "swath too big");
        QEndPage end;
        EXPECT_EQ(h.Push(&first), 1);
        // The end page is accepted with 1 but not stored, which the AtEnd check after the two
        // errors confirms.
        EXPECT_EQ(h.Push(&end), 1);
        EXPECT_EQ(h.Push(&second), 1);
    }
    XAVO::SRead reader;
    ASSERT_TRUE(reader.LoadFile(path.c_str()));
    // The errors are read back in push order through QError's own Deserialize.
    for (const char* expected : {"kernel missing", "swath too big"}) {
        QError error;
        ASSERT_TRUE(error.Deserialize(&reader));
        EXPECT_EQ(error.GetType(), 11);
        char text[64];
        error.GetProperty("ErrorString", text, sizeof text, "");
        EXPECT_STREQ(text, expected);
    }
    EXPECT_TRUE(reader.AtEnd());
}

TEST(EQError, ForwardsToEveryPadUntilOneFails) {
    TempDir dir;
    XAVO::EQError element;
    element.SetProperty("Filename", (dir / "errors.q").c_str());
    // Passthrough 2 gives the two source pads that are linked below.
    element.SetProperty("Passthrough", 2);
    ASSERT_EQ(element.Initialize(), 1);
    SinkElement first, second;
    Link(element, 0, first);
    Link(element, 1, second);
    QStartDoc doc;
    EXPECT_EQ(element.DataArrived(&doc, 0), 1);
    EXPECT_EQ(first.types.size() + second.types.size(), 2u);
    first.result = 0;
    // Once pad 0 returns 0, the element stops and returns 0; pad 1 keeps its single earlier
    // message, which shows pad 0 is tried first.
    EXPECT_EQ(element.DataArrived(&doc, 0), 0);
    EXPECT_EQ(second.types.size(), 1u);
}

namespace {

// A timer of `pads` points whose records the test sets by hand.
struct TimerFixture {
    // dir must stay declared before path, because path's initialiser reads it; members are built
    // in declaration order.
    TempDir dir;
    XAVO::ETimer timer;
    std::string path;
    explicit TimerFixture(int pads, int output) : path(dir / "times.txt") {
        timer.SetProperty("Pads", pads);
        timer.SetProperty("Filename", path.c_str());
        timer.SetProperty("Output", output);
        timer.SetProperty("InputFilename", "page.img");
        // The result of Initialize is ignored here; tests that need it check it themselves.
        timer.Initialize();
    }
};

}  // namespace

TEST(ETimer, NumericLineFromTheGatheredTimes) {
    TimerFixture f(3, 1);
    ASSERT_EQ(f.timer.m_iPads, 3);
    // Worked example: the downstream times 900, 600 and 100 with upstream 50 give 50, then
    // 900-600=300, 600-100=500, then the last point's own 100, each right-aligned in 8 characters.
    const int32_t downstream[3] = {900, 600, 100};
    for (int i = 0; i < 3; ++i) f.timer.m_pTimes[i].Downstream = downstream[i];
    f.timer.m_pTimes[0].Upstream = 50;
    f.timer.WriteResults();
    EXPECT_EQ(ReadFile(f.path), "      50,      300,      500,      100\n");
}

TEST(ETimer, NamedLineAndOnePoint) {
    {
        TimerFixture f(3, 0);
        f.timer.SetProperty("Name1", "halftone");
        f.timer.SetProperty("Name2", "swaths");
        f.timer.m_pTimes[0].Downstream = 70;
        f.timer.m_pTimes[1].Downstream = 40;
        f.timer.m_pTimes[2].Downstream = 10;
        f.timer.WriteResults();
        // In the named form (Output 0), the input name comes first, then each name with its
        // difference: 70-40=30 and 40-10=30. The last point's 10 is not printed, and the line ends
        // with ", ".
        EXPECT_EQ(ReadFile(f.path), "page.img, halftone,       30, swaths,       30, \n");
    }
    {
        TimerFixture f(1, 0);
        f.timer.WriteResults();
        // With a single point there are no differences, so only the input name is written.
        EXPECT_EQ(ReadFile(f.path), "page.img, \n");
    }
    {
        TimerFixture f(1, 1);
        f.timer.m_pTimes[0].Upstream = 7;
        f.timer.m_pTimes[0].Downstream = 8;
        f.timer.WriteResults();
        // With Append set, the second write adds a second line after the first.
        f.timer.SetProperty("Append", 1);
        f.timer.WriteResults();
        EXPECT_EQ(ReadFile(f.path), "       7,        8\n       7,        8\n");
    }
}

TEST(ETimer, PointsPassMessagesAndTheEndOfDocumentWritesTheLine) {
    TimerFixture f(2, 1);
    ASSERT_EQ(f.timer.GetSinkPadCount(), 2);
    ASSERT_EQ(f.timer.GetSourcePadCount(), 2);
    SinkElement sink(2);
    Link(f.timer, 0, sink, 0);
    Link(f.timer, 1, sink, 1);
    QStartDoc doc;
    QEndDoc end;
    EXPECT_EQ(f.timer.DataArrived(&doc, 1), 1);
    EXPECT_EQ(f.timer.DataArrived(&end, 1), 1);
    EXPECT_FALSE(FileExists(f.path));  // only point 0 writes
    EXPECT_EQ(f.timer.DataArrived(&doc, 0), 1);
    EXPECT_EQ(f.timer.DataArrived(&end, 0), 1);
    // Each point forwards on the source pad with its own number, and messages reach the sink in
    // the order they were pushed.
    EXPECT_EQ(sink.sinkIndexes, (std::vector<unsigned short>{1, 1, 0, 0}));
    const std::string line = ReadFile(f.path);
    // Two points give three fields (upstream plus two values), so two commas.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2);
    EXPECT_EQ(line.back(), '\n');

    // No point of that number: nothing is forwarded.
    EXPECT_EQ(f.timer.DataArrived(&doc, 2), 0);
    // The count stays at 4, so the message for the missing point 2 went nowhere.
    EXPECT_EQ(sink.types.size(), 4u);
    sink.result = 0;
    // A downstream result of 0 is passed back to the caller.
    EXPECT_EQ(f.timer.DataArrived(&doc, 0), 0);
}

TEST(ETimer, PadsOutOfRangeAreRefused) {
    XAVO::ETimer timer;
    timer.SetProperty("Pads", -1);
    testing::internal::CaptureStderr();
    // A negative pad count makes Initialize fail and print an ETimer error to stderr.
    EXPECT_EQ(timer.Initialize(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: ETimer"), std::string::npos);
    XAVO::ETimer none;  // no "Pads": no points
    EXPECT_EQ(none.Initialize(), 1);
    QStartDoc doc;
    // An element with zero points accepts Initialize but rejects every message.
    EXPECT_EQ(none.DataArrived(&doc, 0), 0);
}
