// The exit element: command delivery, drop-count totals, the error record and
// the data recorder's event sequence, driven through the element harness.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EProcessedData.h"
#include "ElementHarness.h"
#include "QObjects.h"

namespace {

// Each record keeps the callback's context pointer, a copy of the bytes taken at call time and the
// length passed, so a zero-length delivery can be told apart from a missing one.
struct Delivery {
    void* context;
    std::vector<unsigned char> bytes;
    uint32_t length;
};

// Global because Deliver is a plain function pointer with no access to the fixture; the fixture
// constructor clears it so deliveries from one test never count in the next.
std::vector<Delivery> g_deliveries;

// Copies exactly length bytes from the pointer; with length 0 the copy is empty and the pointer is
// not read.
int Deliver(void* context, void* bytes, uint32_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    g_deliveries.push_back({context, std::vector<unsigned char>(p, p + length), length});
    return 99;  // ignored
}

// Each test gets a fresh element inside a harness; Exit() gives typed access to it for calls the
// harness does not wrap.
class ExitElementTest : public testing::Test {
protected:
    ExitElementTest() : h(new EProcessedData) { g_deliveries.clear(); }
    EProcessedData& Exit() { return h.ElementAs<EProcessedData>(); }
    ElementHarness h;
};

}  // namespace

TEST_F(ExitElementTest, IsNamedAndHasOneSinkPad) {
    // The harness reports the element's Initialize result, which is expected to be 1 here.
    EXPECT_EQ(h.InitializeResult(), 1);
    char type[32];
    Exit().GetProperty("EObjectType", type, sizeof type, "");
    EXPECT_STREQ(type, "EProcessedData");
    EXPECT_EQ(Exit().GetSinkPadCount(), 1);
    EXPECT_EQ(Exit().GetSourcePadCount(), 0);
    Exit().Initialize();  // a second Initialize adds no pad
    EXPECT_EQ(Exit().GetSinkPadCount(), 1);
}

TEST_F(ExitElementTest, DeliversCommandBytesToTheCallback) {
    // Three arbitrary bytes; only their exact copy at the callback matters.
    unsigned char bytes[] = {0x1B, 0x45, 0x00};
    QPrintCommand command;
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = 3;

    // No callback yet: the push fails.
    EXPECT_EQ(h.Push(&command), 0);
    // The int's value is never used: only its address is checked, to show the context pointer
    // reaches the callback unchanged.
    int context = 0;
    Exit().SetSendCommandDetails(Deliver, &context);
    EXPECT_EQ(h.Push(&command), 1);
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].context, &context);
    // Compared by content, since Deliver copied them when it was called.
    EXPECT_EQ(g_deliveries[0].bytes, std::vector<unsigned char>(bytes, bytes + 3));

    // Zero length with bytes is delivered; null bytes fail without a call.
    command.m_b4CommandByteLength = 0;
    EXPECT_EQ(h.Push(&command), 1);
    ASSERT_EQ(g_deliveries.size(), 2u);
    // The recorded length is 0 and the copied byte vector is empty.
    EXPECT_EQ(g_deliveries[1].length, 0u);
    command.m_pbCommand = nullptr;
    command.m_b4CommandByteLength = 3;
    EXPECT_EQ(h.Push(&command), 0);
    EXPECT_EQ(g_deliveries.size(), 2u);

    // Initialize clears the callback.
    command.m_pbCommand = bytes;
    Exit().Initialize();
    // The pointer was restored to valid bytes first, so this failure can come only from the
    // cleared callback and not from null bytes.
    EXPECT_EQ(h.Push(&command), 0);
}

TEST_F(ExitElementTest, AcceptsAndIgnoresOtherMessagesAndSinks) {
    unsigned char bytes[] = {1};
    QPrintCommand command;
    command.m_pbCommand = bytes;
    command.m_b4CommandByteLength = 1;
    // Sink index 1 and a null message are accepted without effect.
    EXPECT_EQ(h.PushAt(&command, 1), 1);
    EXPECT_EQ(h.Push(nullptr), 1);
    QEndPage endPage;
    QCMYKBinaryRaster raster;
    QSwath swath;
    QSwathSize size;
    // Each of these message types is accepted with 1, and the check after the loop shows none of
    // them reached the callback.
    for (XAVO::QObject* m : std::vector<XAVO::QObject*>{&endPage, &raster, &swath, &size}) {
        EXPECT_EQ(h.Push(m), 1);
    }
    EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(ExitElementTest, DropCountsAddUpAndResetWhenRead) {
    QDropCounts page1, page2;
    page1.SetProperty("Slot1CartridgeType", 4);
    page1.SetProperty("Slot1ColorOrderDescriptor", 1);
    page1.SetProperty("Slot1DropCount1", 100u);
    page1.SetProperty("Slot1DropCount6", 6u);
    page1.SetProperty("Slot2CartridgeType", 2);
    // 4000000000 plus page2's 5 gives 4000000005, still below the 32-bit maximum of 4294967295, so
    // this checks that large totals add without being cut.
    page1.SetProperty("Slot2DropCount3", 4000000000u);
    page2.SetProperty("Slot1CartridgeType", 5);
    page2.SetProperty("Slot1DropCount1", 23u);
    page2.SetProperty("Slot2CartridgeType", 3);
    page2.SetProperty("Slot2ColorOrderDescriptor", 4);
    page2.SetProperty("Slot2DropCount3", 5u);
    EXPECT_EQ(h.Push(&page1), 1);
    EXPECT_EQ(h.Push(&page2), 1);

    tagDropCounts counts;
    ASSERT_EQ(Exit().GetDropCounts(&counts), 1);
    // Types and descriptors are replaced, counts added.
    EXPECT_EQ(counts.Slot[0].eCartridgeType, CT_CMY_PIGMENTED);
    EXPECT_EQ(counts.Slot[0].eColorOrderDescriptor, CD_NONE);
    EXPECT_EQ(counts.Slot[0].ab4DropCount[0], 123u);
    EXPECT_EQ(counts.Slot[0].ab4DropCount[5], 6u);
    EXPECT_EQ(counts.Slot[1].eCartridgeType, CT_K);
    EXPECT_EQ(counts.Slot[1].eColorOrderDescriptor, CD_K);
    EXPECT_EQ(counts.Slot[1].ab4DropCount[2], 4000000005u);

    // The first read reset the totals, so a second read right after returns every slot empty.
    ASSERT_EQ(Exit().GetDropCounts(&counts), 1);
    for (const tagDropCountsSlot& slot : counts.Slot) {
        EXPECT_EQ(slot.eCartridgeType, CT_NONE);
        EXPECT_EQ(slot.eColorOrderDescriptor, CD_NONE);
        for (uint32_t count : slot.ab4DropCount) EXPECT_EQ(count, 0u);
    }
    // A null output pointer is refused with 0.
    EXPECT_EQ(Exit().GetDropCounts(nullptr), 0);
}

TEST_F(ExitElementTest, KeepsTheLastErrorUntilItIsRead) {
    // Preset to -5, a value no error here carries, so an unchanged -5 proves nothing was written.
    tagDOZStatus status = tagDOZStatus(-5);
    char name[550] = "untouched", text[550] = "untouched";
    // Nothing held: nothing written.
    EXPECT_EQ(Exit().GetErrorDetails(&status, name, 550, text, 550), 1);
    EXPECT_EQ(status, -5);
    EXPECT_STREQ(name, "untouched");

    QError first, second;
    first.SetProperty("ErrorID", 27);
    first.SetProperty("EObjectName", "EImageSharpen");
    first.SetProperty("ErrorString", "first");
    second.SetProperty("ErrorID", "61");  // a text ID converts
    second.SetProperty("EObjectName", "EHalftoneModule");
    second.SetProperty("ErrorString", "no kernel for descriptor 1");
    EXPECT_EQ(h.Push(&first), 1);
    EXPECT_EQ(h.Push(&second), 1);
    // Only the last pushed error is held: the second replaces the first entirely.
    EXPECT_EQ(Exit().GetErrorDetails(&status, name, 550, text, 550), 1);
    EXPECT_EQ(status, 61);
    EXPECT_STREQ(name, "EHalftoneModule");
    EXPECT_STREQ(text, "no kernel for descriptor 1");

    // Read once: the record is reset.
    status = tagDOZStatus(-5);
    EXPECT_EQ(Exit().GetErrorDetails(&status, name, 550, text, 550), 1);
    EXPECT_EQ(status, -5);

    // Without "ErrorID" the code is 0; short buffers are cut and terminated;
    // a length of 0 writes nothing.
    QError bare;
    bare.SetProperty("EObjectName", "EDotManagement");
    bare.SetProperty("ErrorString", "abc");
    h.Push(&bare);
    char small[5];
    memset(small, 'z', sizeof small);
    char untouched[4] = {'q', 'q', 'q', 0};
    // "EDotManagement" into 5 bytes gives its first 4 characters plus the terminator.
    EXPECT_EQ(Exit().GetErrorDetails(&status, small, 5, untouched, 0), 1);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(small, "EDot");
    EXPECT_STREQ(untouched, "qqq");
}

TEST_F(ExitElementTest, DataRecorderEventSequence) {
    RecordingLog log;
    // The recording log keeps each call it receives as a text entry in calls, in order.
    Exit().SetLogInterface(&log);

    QStartDoc doc;
    QStartPage page1, page2;
    page1.SetProperty("PrinterSerialNumber", "MY12345");
    page1.SetProperty("PrintQuality", 3);
    page1.SetProperty("RawMediaType", 13);
    page1.SetProperty("PaperCharacteristics", 3);
    page1.SetProperty("PaperSize", 0x10021u);
    // Events are still recorded for this page even though it has no serial number, because the
    // number is read from the first page only.
    page2.SetProperty("PrintQuality", 7);    // no event
    page2.SetProperty("RawMediaType", 8);
    page2.SetProperty("PaperCharacteristics", 5);
    QEndDoc end;
    h.Push(&doc);
    h.Push(&page1);
    h.Push(&page2);
    h.Push(&end);
    // One Flush ends each page and one ends the document; the document's closing value carries 2,
    // the same count GetPageCounter returns.
    EXPECT_EQ(log.calls, (std::vector<std::string>{
                             "Text:MY12345", "Mark:1201,0,0", "Value:1200,1,1",  // first page
                             "Value:1100,1,1", "Value:110c,1,1", "Value:1103,1,1",
                             "Value:1108,1,1", "Value:21,1,1", "Flush",
                             "Value:1100,1,1", "Value:110e,1,1", "Value:1107,1,1", "Flush",
                             "Value:1203,2,2", "Flush"}));
    EXPECT_EQ(Exit().GetPageCounter(), 2);
}

TEST_F(ExitElementTest, MediaAndPaperCodes) {
    // Indexed by raw media type 0 to 18; a 0 entry means that type records no media event.
    const unsigned expected[19] = {0,      0x1101, 0x1102, 0x1103, 0x1105, 0x1106, 0x1107,
                                   0x1104, 0x110e, 0x110e, 0x110f, 0x1101, 0x1101, 0x1103,
                                   0x1102, 0x1102, 0x1101, 0x1101, 0x1101};
    // The loop runs to 19, one past the table: the guard below keeps 19 from indexing it, and for
    // 19 only the paper event and Flush are expected.
    for (int media = 0; media <= 19; ++media) {
        RecordingLog log;
        // A separate element per media type, driven directly through DataArrived on sink 0, so
        // each run starts with a new first page.
        EProcessedData exit;
        exit.Initialize();
        exit.SetLogInterface(&log);
        QStartPage page;
        page.SetProperty("PrinterSerialNumber", "S");
        page.SetProperty("RawMediaType", media);
        page.SetProperty("PaperCharacteristics", 2);
        exit.DataArrived(&page, 0);
        // Drops the first four recorded calls, the page's opening events, so the comparison starts
        // where the media event would be.
        std::vector<std::string> calls(log.calls.begin() + 4, log.calls.end());
        std::vector<std::string> want;
        if (media <= 18 && expected[media]) {
            char code[32];
            snprintf(code, sizeof code, "Value:%x,1,1", expected[media]);
            want.push_back(code);
        }
        want.push_back("Value:1109,1,1");  // banner paper
        want.push_back("Flush");
        EXPECT_EQ(calls, want) << "raw media type " << media;
    }
}

TEST_F(ExitElementTest, RecordingNeedsTheSerialNumberAndStopsAtTheFirstFailure) {
    // A first page without a serial number leaves recording off for the
    // whole document.
    {
        RecordingLog log;
        Exit().SetLogInterface(&log);
        QStartDoc doc;
        QStartPage page;
        page.SetProperty("PrintQuality", 2);
        QEndDoc end;
        h.Push(&doc);
        h.Push(&page);
        page.SetProperty("PrinterSerialNumber", "LATE");
        h.Push(&page);  // not the first page: the serial number is not read
        h.Push(&end);
        EXPECT_TRUE(log.calls.empty());
        // No serial number on the first page, so recording stays off after the document ends.
        EXPECT_EQ(Exit().IsRecording(), 0u);
    }
    // A failing mark leaves recording off; no job event follows.
    {
        RecordingLog log;
        // The second log call, the mark, fails; the log still lists the failed call, then nothing
        // more.
        log.failAt = 2;
        Exit().SetLogInterface(&log);
        QStartDoc doc;
        QStartPage page;
        page.SetProperty("PrinterSerialNumber", "SN");
        QEndDoc end;
        h.Push(&doc);
        h.Push(&page);
        h.Push(&end);
        // No page events and no document-end event follow the failed mark.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"Text:SN", "Mark:1201,0,0"}));
    }
    // A failure in the page events ends the step and the recording.
    {
        RecordingLog log;
        log.failAt = 5;  // the quality event
        Exit().SetLogInterface(&log);
        QStartDoc doc;
        QStartPage page;
        page.SetProperty("PrinterSerialNumber", "SN");
        page.SetProperty("PrintQuality", 1);
        page.SetProperty("RawMediaType", 1);
        QEndDoc end;
        h.Push(&doc);
        h.Push(&page);
        // The second page records nothing, since recording ended on the first page's failure.
        h.Push(&page);
        h.Push(&end);
        // The fifth entry is the failing quality event; no media event, Flush or document-end
        // event follows.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"Text:SN", "Mark:1201,0,0", "Value:1200,1,1",
                                                       "Value:1100,1,1", "Value:110a,1,1"}));
    }
    // Without a log interface nothing is recorded and nothing fails.
    Exit().SetLogInterface(nullptr);
    QStartPage page;
    page.SetProperty("PrinterSerialNumber", "SN");
    QStartDoc doc;
    EXPECT_EQ(h.Push(&doc), 1);
    EXPECT_EQ(h.Push(&page), 1);
    // Pushes still succeed with no log interface, and recording never turns on.
    EXPECT_EQ(Exit().IsRecording(), 0u);
}
