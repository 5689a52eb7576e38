// Elements, pads, pipelines built by hand and from pipe description files.
#include "TempDir.h"
#include "TestElements.h"
#include "XAVO.h"

#include <string>

namespace {

// The exact stderr line a SOURCEPAD prints when a push has no usable link. Tests compare the whole
// captured output to it.
const char kBrokenPipe[] = "SourcePad: No sink pad (broken pipe)\n";

// Name is what the pipeline finds elements by, Add is added to the message's Sum, and Outputs is
// the number of source pads (0 makes the element end a chain). Created with new and not deleted
// here; tests pass it to AddElement.
ETestAdd* MakeAdd(const char* name, int add, int outputs = 1)
{
    ETestAdd* element = new ETestAdd;
    element->SetProperty("Name", name);
    element->SetProperty("Add", add);
    element->SetProperty("Outputs", outputs);
    return element;
}

// A temporary SOURCEPAD lets the test push from outside. The result is whatever the chain of pads
// returns.
int PushInto(XAVO::SINKPAD* pad, XAVO::QObject* message)
{
    XAVO::SOURCEPAD feeder;
    feeder.SetLink(pad);
    return feeder.Push(message);
}

// An absent Trail property gives an empty string through the default.
std::string Trail(XAVO::QObject& message)
{
    char trail[256];
    message.GetProperty("Trail", trail, sizeof trail, "");
    return trail;
}

} // namespace

TEST(Pipeline, BuiltByHandPushesThroughEveryElement)
{
    XAVO::EPipeline pipeline;
    // A, B and C add 1, 10 and 100, so one pass yields Sum 111 and Trail "A,B,C".
    ETestAdd* a = MakeAdd("A", 1);
    ETestAdd* b = MakeAdd("B", 10);
    ETestAdd* c = MakeAdd("C", 100, 0);
    ASSERT_TRUE(pipeline.AddElement(a));
    ASSERT_TRUE(pipeline.AddElement(b));
    ASSERT_TRUE(pipeline.AddElement(c));
    EXPECT_FALSE(pipeline.AddElement(nullptr));
    ASSERT_TRUE(pipeline.ConnectElements("A", 0, "B", 0));
    ASSERT_TRUE(pipeline.ConnectElements("B", 0, "C", 0));
    EXPECT_EQ(pipeline.GetSinkPad(0), nullptr); // pads come with Initialize

    ASSERT_TRUE(pipeline.Initialize());
    ASSERT_NE(pipeline.GetSinkPad(0), nullptr);
    EXPECT_EQ(pipeline.GetSinkPad(0)->GetOwner(), a);
    // C was made with 0 outputs, so the pipeline has no source pad to expose.
    EXPECT_EQ(pipeline.GetSourcePad(0), nullptr); // C has no source pad

    XAVO::QObject message;
    EXPECT_EQ(PushInto(pipeline.GetSinkPad(0), &message), 1);
    EXPECT_EQ(Trail(message), "A,B,C");
    int sum;
    message.GetProperty("Sum", &sum);
    EXPECT_EQ(sum, 111);
    // DataArrived sends the message in through A again, so each of the three elements has now
    // received it twice, giving 6.
    EXPECT_EQ(pipeline.DataArrived(&message, 0), 1);
    EXPECT_EQ(a->m_received + b->m_received + c->m_received, 6);

    // A refusal at the end comes back to the sender.
    c->m_result = 0;
    // C's refusal passes back through B and A to the pushing pad, so the push returns 0.
    EXPECT_EQ(PushInto(pipeline.GetSinkPad(0), &message), 0);

    // A second Initialize does not initialise the elements again.
    ASSERT_TRUE(pipeline.Initialize());
    // The counts stay at 3 after the second Initialize.
    EXPECT_EQ(a->m_initialized + b->m_initialized + c->m_initialized, 3);
    EXPECT_EQ(pipeline.FindElement("B"), b);
    EXPECT_EQ(pipeline.FindElement("Z"), nullptr);
}

TEST(Pipeline, SinkAndSourceElementChooseTheEnds)
{
    XAVO::EPipeline pipeline;
    ETestAdd* first = MakeAdd("First", 1);
    ETestAdd* middle = MakeAdd("Middle", 2);
    ETestAdd* last = MakeAdd("Last", 3);
    pipeline.AddElement(first);
    pipeline.AddElement(middle);
    pipeline.AddElement(last);
    // SinkElement and SourceElement choose which element's pads the pipeline exposes, regardless
    // of the order of addition.
    pipeline.SetProperty("SinkElement", "Middle");
    pipeline.SetProperty("SourceElement", "Middle");
    ASSERT_TRUE(pipeline.Initialize());
    EXPECT_EQ(pipeline.GetSinkPad(0)->GetOwner(), middle);
    EXPECT_EQ(pipeline.GetSourcePad(0)->GetOwner(), middle);

    // The engine links the pipeline's output to its exit element directly.
    ETestAdd exit;
    exit.SetProperty("Name", "Exit");
    exit.SetProperty("Outputs", 0);
    exit.Initialize();
    pipeline.GetSourcePad(0)->SetLink(exit.GetSinkPad(0));
    XAVO::QObject message;
    EXPECT_EQ(PushInto(pipeline.GetSinkPad(0), &message), 1);
    // Entry goes to Middle and Middle's output goes to Exit, so First and Last are skipped.
    EXPECT_EQ(Trail(message), "Middle,Exit");

    // An unknown element name makes Initialize fail with a message, and the pipeline then exposes
    // no sink pad.
    pipeline.SetProperty("SinkElement", "Nobody");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.Initialize());
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(pipeline.GetSinkPad(0), nullptr);
}

TEST(Pipeline, BadConnectionsAreRefused)
{
    XAVO::EPipeline pipeline;
    pipeline.AddElement(MakeAdd("A", 1));
    pipeline.AddElement(MakeAdd("B", 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.ConnectElements("A", 0, "Nobody", 0));
    EXPECT_FALSE(pipeline.ConnectElements(nullptr, 0, "B", 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Nobody"), std::string::npos);

    // Element names are checked when connecting, but pad numbers only at Initialize. So A:3 is
    // accepted here and reported as "no such pad" later.
    ASSERT_TRUE(pipeline.ConnectElements("A", 3, "B", 0)); // A has only source pad 0
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.Initialize());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such pad"), std::string::npos);
}

TEST(Pads, BrokenPipeAndOwnerlessPads)
{
    ETestAdd element;
    element.SetProperty("Name", "Lonely");
    ASSERT_TRUE(element.Initialize());
    ASSERT_EQ(element.GetSourcePadCount(), 1);
    XAVO::QObject message;

    testing::internal::CaptureStderr();
    // The element has one source pad but no link, so the push fails with the broken pipe line. A
    // pad with no owner below prints the same.
    EXPECT_EQ(element.GetSourcePad(0)->Push(&message), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kBrokenPipe);

    testing::internal::CaptureStderr();
    XAVO::SOURCEPAD ownerless;
    EXPECT_EQ(ownerless.Push(&message), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kBrokenPipe);

    XAVO::SINKPAD orphan(nullptr, 0);
    ownerless.SetLink(&orphan);
    // A link to a sink pad with no owner also makes the push return 0.
    EXPECT_EQ(ownerless.Push(&message), 0);
    EXPECT_EQ(element.GetSourcePad(1), nullptr);
    EXPECT_EQ(element.GetSinkPad(7), nullptr);
    // Out-of-range pad indices give null, and a null sink pad is refused.
    EXPECT_FALSE(element.AddSinkPad(nullptr));
}

TEST(Pads, PassthroughForwardsToTheLinkedSinkIndex)
{
    XAVO::EPassthrough passthrough;
    ASSERT_TRUE(passthrough.Initialize());
    ASSERT_TRUE(passthrough.Initialize()); // pads made once
    EXPECT_EQ(passthrough.GetSinkPadCount(), 1);
    EXPECT_EQ(passthrough.GetSourcePadCount(), 1);

    ETestAdd target;
    target.SetProperty("Outputs", 0);
    XAVO::SINKPAD* pad3 = new XAVO::SINKPAD(&target, 3);
    target.AddSinkPad(pad3);
    // The target receives the index of the sink pad it is linked through (3), not the
    // passthrough's input index 0. A refusal by the target returns 0, and removing the link gives
    // the broken pipe line.
    passthrough.GetSourcePad(0)->SetLink(pad3);
    XAVO::QObject message;
    EXPECT_EQ(passthrough.DataArrived(&message, 0), 1);
    EXPECT_EQ(target.m_lastSink, 3);

    target.m_result = 0;
    EXPECT_EQ(passthrough.DataArrived(&message, 0), 0);
    passthrough.GetSourcePad(0)->SetLink(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(passthrough.DataArrived(&message, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kBrokenPipe);
}

// Pipe description files, with elements from the test plug-in.
class PipeFiles : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The plug-in supplies ETestSource and ETestAdd. The pipeline needs the framework to
        // create elements named by Class lines.
        ASSERT_TRUE(m_framework.AddPlugin(FWTEST_PLUGIN_DIR "/libfwtestalpha"));
        m_pipeline.SetFramework(&m_framework);
    }
    XAVO::FRAMEWORK m_framework;
    XAVO::EPipeline m_pipeline;
};

TEST_F(PipeFiles, BuildsRunsAndPushes)
{
    // The [Pipe] section holds links of the form from[:pad] -> to[:pad], with spaces optional and
    // the pad number optional, plus the end elements. Every other section defines one element by
    // Class and properties, and lines starting with # and blank lines are accepted.
    std::string pipe = Write("pipe.dbg",
                             "# a source feeding two adders\n"
                             "[Pipe]\n"
                             "Link = Source -> First:0\n"
                             "Link=First:0->Last\n"
                             "SinkElement=First\n"
                             "SourceElement=Last\n"
                             "\n"
                             "[Source]\n"
                             "Class=ETestSource\n"
                             "[First]\n"
                             "Class = ETestAdd\n"
                             "Add=5\n"
                             "[Last]\n"
                             "Class=ETestAdd\n"
                             "Add = 20\n"
                             "Outputs=0\n");
    std::string config = Write("cfg.ini", "[ETestAdd]\nAdd=1000\n[Configuration]\nX=1\n");
    // With the debug flag set to 1, the configuration's [ETestAdd] section is read into each such
    // element's ETestAdd section (Add=1000). The Add from the description (5) stays in the default
    // section.
    ASSERT_TRUE(m_pipeline.BuildPipe(pipe.c_str(), 1, config.c_str()));
    ASSERT_EQ(m_pipeline.GetElementCount(), 3);
    ASSERT_TRUE(m_pipeline.Initialize());

    XAVO::EObject* source = m_pipeline.FindElement("Source");
    XAVO::EObject* first = m_pipeline.FindElement("First");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFramework(), &m_framework);
    int add;
    EXPECT_TRUE(first->GetProperty("Add", &add, 0, "ETestAdd")); // debug section
    EXPECT_EQ(add, 1000);
    EXPECT_TRUE(first->GetProperty("Add", &add));
    EXPECT_EQ(add, 5);

    // Run drives the source through First (5) and Last (20), so the source records Sum 25 and
    // Trail "First,Last".
    EXPECT_EQ(m_pipeline.Run(), 1);
    char trail[64];
    int sum;
    EXPECT_TRUE(source->GetProperty("LastTrail", trail, sizeof trail, ""));
    EXPECT_STREQ(trail, "First,Last");
    EXPECT_TRUE(source->GetProperty("LastSum", &sum));
    EXPECT_EQ(sum, 25);

    EXPECT_EQ(m_pipeline.GetSinkPad(0)->GetOwner(), first);
    XAVO::QObject message;
    EXPECT_EQ(PushInto(m_pipeline.GetSinkPad(0), &message), 1);
    EXPECT_EQ(Trail(message), "First,Last");
}

TEST_F(PipeFiles, WithoutDebugSettingsTheConfigurationIsNotRead)
{
    std::string pipe = Write("pipe.dbg", "[Only]\nClass=ETestAdd\n");
    std::string config = Write("cfg.ini", "[ETestAdd]\nAdd=1000\n");
    ASSERT_TRUE(m_pipeline.BuildPipe(pipe.c_str(), 0, config.c_str()));
    int add;
    // With the flag at 0, no ETestAdd section exists, so the lookup fails.
    EXPECT_FALSE(m_pipeline.FindElement("Only")->GetProperty("Add", &add, 0, "ETestAdd"));
}

// A long description: every link is made (elements are looked up by name in
// one index, not searched for each link), and a link back to the start is
// still found as a loop.
TEST_F(PipeFiles, LongChainsLinkAndLoopsAreFound)
{
    // 3000 elements: the chain links e0 through e2999, and the loop case adds e2999 -> e0.
    // Outputs=0 is appended after the last section, so only e2999 gets it.
    const int count = 3000;
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "with a link back" : "chain");
        std::string text = "[Pipe]\n";
        for (int n = 0; n + 1 < count; ++n)
            text += "Link=e" + std::to_string(n) + " -> e" + std::to_string(n + 1) + "\n";
        if (loop)
            text += "Link=e" + std::to_string(count - 1) + " -> e0\n";
        for (int n = 0; n < count; ++n)
            text += "[e" + std::to_string(n) + "]\nClass=ETestAdd\n";
        if (!loop)
            text += "Outputs=0\n"; // the last element ends the chain
        XAVO::EPipeline pipeline(&m_framework);
        ASSERT_TRUE(pipeline.BuildPipe(Write("long.dbg", text).c_str(), 0, nullptr));
        EXPECT_EQ(pipeline.GetElementCount(), count);
        testing::internal::CaptureStderr();
        const int initialised = pipeline.Initialize();
        std::string errors = testing::internal::GetCapturedStderr();
        if (loop) {
            EXPECT_FALSE(initialised);
            EXPECT_NE(errors.find("loop"), std::string::npos) << errors;
            continue;
        }
        ASSERT_TRUE(initialised) << errors;
        XAVO::QObject message;
        const std::string last = std::to_string(count - 1);
        // Pushing in at e2997 passes through the final three elements, giving a three-entry trail.
        EXPECT_EQ(PushInto(pipeline.FindElement(("e" + std::to_string(count - 3)).c_str())->GetSinkPad(0), &message), 1);
        EXPECT_EQ(Trail(message), "e" + std::to_string(count - 3) + ",e" + std::to_string(count - 2) + ",e" + last);
    }
}

TEST_F(PipeFiles, BadDescriptionsFailWithAMessage)
{
    std::string oversized = "[A]\nClass=ETestAdd\n";
    // Filler lines are added until the text exceeds 1 MiB (1,048,576 bytes), so the size check
    // rejects it.
    while (oversized.size() <= 1024 * 1024)
        oversized += "# filler filler filler\n";
    struct Case {
        const char* what;
        const char* content; // null: no file
        const char* message;
        // Pad and loop errors are found only at Initialize, so those cases build but fail to
        // initialise. Every case must leave its message on stderr.
        bool builds;         // BuildPipe passes, Initialize fails
    } cases[] = {
        {"missing file", nullptr, "cannot open", false},
        {"malformed line", "[A]\nClass=ETestAdd\njunk\n", "line 3", false},
        {"unknown class", "[A]\nClass=ENoSuchElement\n", "ENoSuchElement", false},
        {"element without class", "[A]\nAdd=1\n", "no Class", false},
        {"unknown element in link", "[Pipe]\nLink=A -> Ghost\n[A]\nClass=ETestAdd\n", "Ghost", false},
        {"link syntax", "[Pipe]\nLink=A B\n[A]\nClass=ETestAdd\n", "line 2", false},
        {"no elements", "[Pipe]\n", "no element", false},
        {"missing pad", "[Pipe]\nLink=A:4 -> B\n[A]\nClass=ETestAdd\n[B]\nClass=ETestAdd\n", "no such pad", true},
        {"link to itself", "[Pipe]\nLink=A -> A\n[A]\nClass=ETestAdd\n", "loop", true},
        {"loop of two", "[Pipe]\nLink=A -> B\nLink=B -> A\n[A]\nClass=ETestAdd\n[B]\nClass=ETestAdd\n", "loop", true},
        {"file over 1 MiB", oversized.c_str(), "larger than", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XAVO::EPipeline pipeline(&m_framework);
        std::string path = c.content ? Write("bad.dbg", c.content) : Path("absent.dbg");
        testing::internal::CaptureStderr();
        int built = pipeline.BuildPipe(path.c_str(), 0, nullptr);
        int initialised = built ? pipeline.Initialize() : 0;
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(built != 0, c.builds);
        EXPECT_FALSE(initialised);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }

    // Without a framework no element can be created, so BuildPipe fails and names the framework in
    // its message.
    XAVO::EPipeline orphan; // no framework
    testing::internal::CaptureStderr();
    EXPECT_FALSE(orphan.BuildPipe(Write("ok.dbg", "[A]\nClass=ETestAdd\n").c_str(), 0, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("framework"), std::string::npos);
}
