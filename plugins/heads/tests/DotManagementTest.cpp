// The dot-management element in the harness: the head family's pass-through
// model, the page-start arithmetic and the active path with a test model.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BrevandDotManagement.h"
#include "DotTestModel.h"
#include "EDotManagement.h"
#include "ElementHarness.h"
#include "QObjects.h"
#include "XAVO.h"

namespace {

// One framework per test program with the plug-in and the test models.
XAVO::FRAMEWORK& Framework() {
    // Created once on first use and never deleted, so every test shares one framework and the
    // plug-ins loaded into it.
    static XAVO::FRAMEWORK* framework = [] {
        auto* f = new XAVO::FRAMEWORK;
        f->AddPlugin(HEADS_PLUGIN_PATH);
        f->AddPlugin(HEADS_TEST_PLUGIN_PATH);
        return f;
    }();
    return *framework;
}

EDotManagement* NewElement() {
    // The element is created by class name through the framework; the cast relies on that name
    // yielding an EDotManagement.
    XAVO::EObject* element = Framework().CreateElement("EDotManagement");
    return static_cast<EDotManagement*>(element);
}

struct Page {
    // Defaults describe a four-plane page at 1200 dpi in both slots from 600 dpi input. Width is
    // 80, with no overspray, descriptor 50 and no alternate modes.
    unsigned planes = 4;
    unsigned slot1Resolution = 1200, slot2Resolution = 1200;
    unsigned inputResolution = 600;
    unsigned printableWidth = 80;
    unsigned short left = 0, right = 0;
    int descriptor = 50;
    unsigned short alternate = 0;
};

void FillPage(QStartPage& message, const Page& page) {
    // Descriptor, plane count and slot resolutions go into the descriptor properties; the other
    // values are set on the message itself.
    message.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", page.descriptor);
    message.m_DescriptorProperties.SetProperty("NumberOfPlanes", page.planes);
    message.m_DescriptorProperties.SetProperty("Slot1HorizontalRes", page.slot1Resolution);
    message.m_DescriptorProperties.SetProperty("Slot2HorizontalRes", page.slot2Resolution);
    message.SetProperty("PrintableWidth", page.printableWidth);
    message.SetProperty("HorizontalInputResolution", page.inputResolution);
    message.SetProperty("LeftOverSprayPixels", page.left);
    message.SetProperty("RightOverSprayPixels", page.right);
    message.SetProperty("UseAlternateModes", page.alternate);
}

// A binary raster over a caller's buffer.
void FillRaster(QCMYKBinaryRaster& raster, unsigned char* data, uint32_t bytes, uint32_t y) {
    // The offsets 9 and 30 and the 80 pixels are the values the active-path tests check later;
    // e.g. 9 / 8 gives a start byte of 1.
    raster.m_eDOZRasterFormatType = 11;
    raster.m_b4XStart = 3;
    raster.m_b4YStart = y;
    raster.m_b4XStartOffsetPixel = 9;
    raster.m_b4XEndOffsetPixel = 30;
    raster.m_b4PixelsPerRaster = 80;
    raster.m_b4BytesPerRaster = bytes;
    raster.m_pbRasterData = data;
}

// What left the element for each raster pushed.
struct RasterOut {
    // The message pointer lets a test tell the element's own raster from the one it pushed.
    XAVO::QObject* message;
    uint32_t format, xStart, y, xStartOffset, xEndOffset, pixels, bytes;
    unsigned char* data;
};

void RecordRasters(ElementHarness& h, std::vector<RasterOut>& out) {
    // Only CMYK binary rasters are recorded; out is captured by reference, so it must outlive the
    // inspector's use.
    h.Output().inspector = [&out](XAVO::QObject* m) {
        if (m->GetType() != QTYPE_CMYKBINARYRASTER) return;
        auto* r = static_cast<QRaster*>(m);
        out.push_back({m, r->m_eDOZRasterFormatType, r->m_b4XStart, r->m_b4YStart, r->m_b4XStartOffsetPixel,
                       r->m_b4XEndOffsetPixel, r->m_b4PixelsPerRaster, r->m_b4BytesPerRaster, r->m_pbRasterData});
    };
}

}  // namespace

TEST(EDotManagement, ConstructionAndPads) {
    std::unique_ptr<EDotManagement> element(NewElement());
    ASSERT_NE(element, nullptr);
    char text[32] = {};
    element->GetProperty("EObjectType", text, sizeof text, "");
    EXPECT_STREQ(text, "EDotManagement");
    element->GetProperty("Name", text, sizeof text, "");
    EXPECT_STREQ(text, "EDotManagement");
    // Initialize answers 1 and leaves one sink pad and one source pad.
    EXPECT_EQ(element->Initialize(), 1);
    EXPECT_EQ(element->GetSinkPadCount(), 1);
    EXPECT_EQ(element->GetSourcePadCount(), 1);
    EXPECT_EQ(element->GetSinkPad(0)->GetIndex(), 0);
}

TEST(EDotManagement, TheFamilyModelPassesAPageThroughUnchanged) {
    ElementHarness h(NewElement());
    auto& element = h.ElementAs<EDotManagement>();
    std::vector<XAVO::QObject*> seen;
    h.Output().inspector = [&seen](XAVO::QObject* m) { seen.push_back(m); };

    QStartDoc doc;
    // The document start names the model class, and the element creates the model when it arrives.
    doc.SetProperty("DotManagementClassName", "BrevandDotManagement");
    QStartPage page;
    FillPage(page, Page{});
    unsigned char data[40] = {1, 2, 3};
    QCMYKBinaryRaster line1, line2;
    FillRaster(line1, data, sizeof data, 0);
    FillRaster(line2, data, sizeof data, 1);
    QEndPage endPage;
    QEndDoc endDoc;

    EXPECT_EQ(h.Push(&doc), 1);
    ASSERT_NE(element.GetModel(), nullptr);
    EXPECT_NE(dynamic_cast<BrevandDotManagement*>(element.GetModel()), nullptr);
    EXPECT_EQ(h.Push(&page), 1);
    // A page start result of 0 means the model declines the page, so the rasters pass untouched.
    EXPECT_EQ(element.GetPageStartResult(), 0u);  // the model declines the page
    EXPECT_EQ(h.Push(&line1), 1);
    EXPECT_EQ(h.Push(&line2), 1);
    EXPECT_EQ(h.Push(&endPage), 1);
    EXPECT_EQ(h.Push(&endDoc), 1);
    // The model is deleted at the document end.
    EXPECT_EQ(element.GetModel(), nullptr);

    // Type codes in push order: 1 document start, 2 page start, 7 CMYK binary raster, 3 page end,
    // 4 document end.
    EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{1, 2, 7, 7, 3, 4}));
    // The very objects pushed come out, not copies, and the raster's data and offsets are
    // unchanged.
    EXPECT_EQ(seen, (std::vector<XAVO::QObject*>{&doc, &page, &line1, &line2, &endPage, &endDoc}));
    EXPECT_EQ(line1.m_pbRasterData, data);
    EXPECT_EQ(line1.m_b4XStartOffsetPixel, 9u);
    EXPECT_EQ(data[0], 1);
}

TEST(EDotManagement, ResultsFollowTheMessageType) {
    ElementHarness h(NewElement());
    // With downstream answering 0, the element's own answer shows which messages pass on
    // downstream's result.
    h.Output().result = 0;  // downstream refuses everything
    QStartDoc doc;
    doc.SetProperty("DotManagementClassName", "BrevandDotManagement");
    QStartPage page;
    FillPage(page, Page{});
    unsigned char data[40] = {};
    QCMYKBinaryRaster line;
    FillRaster(line, data, sizeof data, 0);
    QRGBContoneRaster contone;
    QSwath swath;
    QEndPage endPage;
    QEndDoc endDoc;
    QStartPage eofPage;
    eofPage.SetEOF(1);

    // A null message answers 1 and forwards nothing.
    EXPECT_EQ(h.Push(nullptr), 1);
    EXPECT_EQ(h.Push(&doc), 0);       // document and page messages: downstream's result
    EXPECT_EQ(h.Push(&page), 0);
    EXPECT_EQ(h.Push(&line), 1);      // rasters and other types: 1
    EXPECT_EQ(h.Push(&contone), 1);
    EXPECT_EQ(h.Push(&swath), 1);
    EXPECT_EQ(h.Push(&eofPage), 1);   // end of stream: forwarded, 1
    EXPECT_EQ(h.Push(&endPage), 0);
    EXPECT_EQ(h.Push(&endDoc), 0);
    // The contone raster comes out as type 5, the swath as 8, and the end-of-stream page start as
    // a second 2.
    EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{1, 2, 7, 5, 8, 2, 3, 4}));
}

TEST(EDotManagement, DocumentStartFailures) {
    struct Case {
        const char* name;
        bool withFramework;
    } cases[] = {
        {"NoSuchModel", true},
        {"", true},
        {"brevanddotmanagement", true},
        {"TestDotManagementFailing", true},  // its StartDocument answers 0
        {"BrevandDotManagement", false},     // no framework to create it
    };
    // Each start answers 0 and forwards nothing: an unknown name, an empty one, one differing only
    // in case, a model whose StartDocument answers 0, and an element built without the framework.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EDotManagement* element = c.withFramework ? NewElement() : new EDotManagement;
        ElementHarness h(element);
        QStartDoc doc;
        doc.SetProperty("DotManagementClassName", c.name);
        EXPECT_EQ(h.Push(&doc), 0);
        EXPECT_TRUE(h.Output().types.empty());
    }
}

// Without a harness the element has no peer, so document messages answer 0 while a raster answers
// 1. The model is still made at the start and deleted at the end.
TEST(EDotManagement, WithoutAPeer) {
    std::unique_ptr<EDotManagement> element(NewElement());
    ASSERT_EQ(element->Initialize(), 1);
    QStartDoc doc;
    doc.SetProperty("DotManagementClassName", "BrevandDotManagement");
    EXPECT_EQ(element->DataArrived(&doc, 0), 0);  // the model is made, the push fails
    EXPECT_NE(element->GetModel(), nullptr);
    unsigned char data[8] = {};
    QCMYKBinaryRaster line;
    FillRaster(line, data, sizeof data, 0);
    EXPECT_EQ(element->DataArrived(&line, 0), 1);
    QEndDoc endDoc;
    EXPECT_EQ(element->DataArrived(&endDoc, 0), 0);
    EXPECT_EQ(element->GetModel(), nullptr);
}

TEST(EDotManagement, PagesOutsideADocument) {
    // A page without a document start has no model: everything passes.
    ElementHarness h(NewElement());
    auto& element = h.ElementAs<EDotManagement>();
    QStartPage page;
    FillPage(page, Page{});
    unsigned char data[40] = {};
    QCMYKBinaryRaster line;
    FillRaster(line, data, sizeof data, 0);
    QEndPage endPage;
    QEndDoc endDoc;
    EXPECT_EQ(h.Push(&page), 1);
    EXPECT_EQ(h.Push(&line), 1);
    EXPECT_EQ(h.Push(&endPage), 1);
    EXPECT_EQ(h.Push(&endDoc), 1);

    // A second document start without an end replaces the model.
    QStartDoc doc;
    doc.SetProperty("DotManagementClassName", "TestDotManagement");
    ASSERT_EQ(h.Push(&doc), 1);
    // The second start, with no end between, swaps TestDotManagement for BrevandDotManagement.
    doc.SetProperty("DotManagementClassName", "BrevandDotManagement");
    ASSERT_EQ(h.Push(&doc), 1);
    EXPECT_NE(dynamic_cast<BrevandDotManagement*>(element.GetModel()), nullptr);
    EXPECT_EQ(h.Push(&page), 1);
    EXPECT_EQ(element.GetPageStartResult(), 0u);
    // Page, raster, page end and document end pass before any document; then come the two document
    // starts and the page.
    EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{2, 7, 3, 4, 1, 1, 2}));
}

TEST(EDotManagement, PageStartRasterBytesByRow) {
    // Each row's braces fill Page in declaration order: planes, slot 1 and slot 2 resolutions,
    // input resolution, printable width, and left and right overspray.
    struct Row {
        Page page;
        unsigned long rasterBytes;
    } rows[] = {
        // One plane: line bytes x slot-2 ratio. 4960 / 8 = 620, ratio 2.
        {{1, 0, 1200, 600, 4960, 0, 0}, 1240},
        // Slot 1 at 4800 dpi: ratio 4, not 8. 13 line bytes x 4 planes x 4.
        {{4, 4800, 0, 600, 100, 0, 0}, 208},
        // Oversprays count: (3 + 10 + 4 + 7) / 8 = 3; 3 x 3 planes x ratio 2.
        {{3, 1200, 600, 600, 10, 3, 4}, 18},
        // No input resolution: no ratio, no division by zero.
        {{4, 1200, 1200, 0, 100, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        ElementHarness h(NewElement());
        auto& element = h.ElementAs<EDotManagement>();
        QStartDoc doc;
        doc.SetProperty("DotManagementClassName", "TestDotManagement");
        ASSERT_EQ(h.Push(&doc), 1);
        auto* model = static_cast<TestDotModel*>(element.GetModel());
        QStartPage page;
        Page p = row.page;
        // Descriptor 69 and alternate 2 must reach the model unchanged.
        p.descriptor = 69;
        p.alternate = 2;
        FillPage(page, p);
        EXPECT_EQ(h.Push(&page), 1);
        EXPECT_EQ(model->rasterBytes, row.rasterBytes) << row.page.planes << " " << row.page.slot1Resolution;
        EXPECT_EQ(model->descriptor, 69);
        EXPECT_EQ(model->planes, row.page.planes);
        EXPECT_EQ(model->alternateModes, 2);
        // TestDotManagement accepts the page, so the page start result is 1.
        EXPECT_EQ(element.GetPageStartResult(), 1u);
    }
}

TEST(EDotManagement, ActiveModelRewritesTheRaster) {
    struct Case {
        const char* what;
        uint32_t keep;
        bool second;
    } cases[] = {{"doubled positions", 0, false}, {"kept positions", 1, false}, {"second raster", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElementHarness h(NewElement());
        auto& element = h.ElementAs<EDotManagement>();
        std::vector<RasterOut> out;
        RecordRasters(h, out);
        QStartDoc doc;
        doc.SetProperty("DotManagementClassName", "TestDotManagement");
        ASSERT_EQ(h.Push(&doc), 1);
        auto* model = static_cast<TestDotModel*>(element.GetModel());
        model->SetKeepHorizontalPositions(c.keep);
        model->giveSecond = c.second;
        // 160 output pixels, twice the input's 80.
        model->pixelsOut = 160;
        QStartPage page;
        FillPage(page, Page{});  // four planes
        ASSERT_EQ(h.Push(&page), 1);

        unsigned char data[40] = {};
        QCMYKBinaryRaster line;
        FillRaster(line, data, sizeof data, 7);
        EXPECT_EQ(h.Push(&line), 1);

        // What the model was given: bytes of the span and of one colour.
        EXPECT_EQ(model->input, data);
        EXPECT_EQ(model->yStart, 7u);
        EXPECT_EQ(model->xStartBytes, 1u);  // 9 / 8
        EXPECT_EQ(model->xEndBytes, 4u);    // (30 + 7) / 8
        EXPECT_EQ(model->pixels, 80u);
        EXPECT_EQ(model->bytesPerColor, 10u);  // 40 bytes / 4 input colours

        ASSERT_EQ(out.size(), c.second ? 2u : 1u);
        // With keep 0 the offsets double: 9 becomes 18 and 30 becomes 60.
        const uint32_t scale = c.keep ? 1 : 2;
        for (const RasterOut& r : out) {
            EXPECT_NE(r.message, &line);  // the element's own raster
            EXPECT_EQ(r.format, 11u);
            EXPECT_EQ(r.xStart, 3u);
            EXPECT_EQ(r.pixels, 160u);
            EXPECT_EQ(r.bytes, 40u);  // 4 planes x 10
            EXPECT_EQ(r.xStartOffset, 9 * scale);
            EXPECT_EQ(r.xEndOffset, 30 * scale);
        }
        EXPECT_EQ(out[0].data, model->first);
        if (c.second) {
            // With a second raster the outputs carry y 14 and 15: twice the input's 7, then one
            // more.
            EXPECT_EQ(out[0].y, 14u);
            EXPECT_EQ(out[1].y, 15u);
            EXPECT_EQ(out[1].data, model->second);
        } else {
            EXPECT_EQ(out[0].y, 7u);
        }
        // The incoming raster is left as it came.
        EXPECT_EQ(line.m_pbRasterData, data);
        EXPECT_EQ(line.m_b4YStart, 7u);
    }
}

TEST(EDotManagement, ActivePathResultsAndRefusals) {
    ElementHarness h(NewElement());
    auto& element = h.ElementAs<EDotManagement>();
    QStartDoc doc;
    doc.SetProperty("DotManagementClassName", "TestDotManagement");
    ASSERT_EQ(h.Push(&doc), 1);
    auto* model = static_cast<TestDotModel*>(element.GetModel());
    model->giveSecond = true;
    QStartPage page;
    FillPage(page, Page{});
    ASSERT_EQ(h.Push(&page), 1);
    unsigned char data[40] = {};
    QCMYKBinaryRaster line;
    FillRaster(line, data, sizeof data, 2);

    // A refused first raster ends the line: no second push.
    h.Output().result = 0;
    EXPECT_EQ(h.Push(&line), 0);
    // The refusal is returned as the push's answer.
    EXPECT_EQ(h.Output().types.size(), 3u);  // doc, page, one raster

    // A model that names no input colours cannot split the raster: it passes
    // through unchanged.
    h.Output().result = 1;
    // With no input colours the line cannot be split by colour, so the element does not call the
    // model for it.
    model->inputColors = 0;
    ASSERT_EQ(h.Push(&page), 1);
    std::vector<XAVO::QObject*> seen;
    h.Output().inspector = [&seen](XAVO::QObject* m) { seen.push_back(m); };
    EXPECT_EQ(h.Push(&line), 1);
    EXPECT_EQ(seen, (std::vector<XAVO::QObject*>{&line}));

    // Failing page and document ends stop the message.
    QEndPage endPage;
    QEndDoc endDoc;
    model->endPageResult = 0;
    EXPECT_EQ(h.Push(&endPage), 0);
    model->endDocumentResult = 0;
    EXPECT_EQ(h.Push(&endDoc), 0);
    // The failing ends answer 0 and are not forwarded, so the output ends with the second page
    // start and the passed raster.
    EXPECT_EQ(element.GetModel(), nullptr);  // deleted all the same
    EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{1, 2, 7, 2, 7}));
}

// The family's pass-through model: StartDocument and both ends answer 1 and StartPage answers 0.
// It is inactive and ProcessRaster hands back the input buffer, with no second raster and no input
// colours.
TEST(BrevandDotManagement, ModelAnswers) {
    BrevandDotManagement model;
    EXPECT_EQ(model.StartDocument(), 1);
    EXPECT_EQ(model.StartPage(static_cast<tagBinaryCMYKDescriptor>(50), 1000, 0, 4), 0);
    EXPECT_EQ(model.IsActive(), 0u);
    unsigned char raster[4] = {};
    unsigned long xs = 0, xe = 4, px = 32, bpc = 1;
    EXPECT_EQ(model.ProcessRaster(raster, 0, &xs, &xe, &px, &bpc, static_cast<tagBinaryCMYKDescriptor>(50)),
              raster);
    EXPECT_EQ(model.GetSecondRaster(), nullptr);
    EXPECT_EQ(model.GetInputColorsPerRaster(), 0);
    EXPECT_EQ(model.GetHorizontalPositionFlag(), 0u);
    EXPECT_EQ(model.EndPage(), 1);
    EXPECT_EQ(model.EndDocument(), 1);
}
