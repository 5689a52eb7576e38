// The image capture element, the image replay element and the replay name
// tables: pages captured through EImage replay through EImageToDOZ as the
// same rasters.
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EImage.h"
#include "EImageToDOZ.h"
#include "ElementHarness.h"
#include "ImageFile.h"
#include "ImageFileTestUtil.h"
#include "QObjects.h"
#include "ReplayNames.h"
#include "VexaPaths.h"

namespace {

// Default start-of-page settings for every captured page; the capture test's expectations rest on
// them, such as a width of 64 from 60 rounded up to 8, a left margin of 25 and a top margin of 40.
struct Page {
    int descriptor = 10;  // CMYK 600x600, FileType 12, 3 colour planes and 1 mono
    unsigned short printableWidth = 60, printableHeight = 3;
    unsigned short hRes = 600, vRes = 600;
    unsigned short left = 0, right = 0, top = 0, bottom = 0;
    int family = 1;
    int32_t leftMargin = 25, topMargin = 40;
};

// Copies a Page onto the start-of-page message. The sizes are stored as unsigned because
// UnsignedOf reads them back that way. The fixed alignment of -3 and skew pattern of 7 are checked
// both in the image header and after replay. The descriptor goes into the separate descriptor
// property set, and the margins go into the message fields directly.
void FillStartPage(QStartPage& page, const Page& p)
{
    page.SetProperty("PrinterFamily", p.family);
    page.SetProperty("PrintableWidth", static_cast<unsigned>(p.printableWidth));
    page.SetProperty("PrintableHeight", static_cast<unsigned>(p.printableHeight));
    page.SetProperty("HorizontalInputResolution", static_cast<unsigned>(p.hRes));
    page.SetProperty("VerticalInputResolution", static_cast<unsigned>(p.vRes));
    page.SetProperty("LeftOverSprayPixels", static_cast<unsigned>(p.left));
    page.SetProperty("RightOverSprayPixels", static_cast<unsigned>(p.right));
    page.SetProperty("TopOverSprayPixels", static_cast<unsigned>(p.top));
    page.SetProperty("BottomOverSprayPixels", static_cast<unsigned>(p.bottom));
    page.SetProperty("DraftHorizontalAlignment", -3);
    page.SetProperty("Slot2SkewPattern", 7);
    page.m_DescriptorProperties.SetProperty("CMYKBinaryDescriptor", p.descriptor);
    page.m_sb4LeftMargin = p.leftMargin;
    page.m_sb4TopMargin = p.topMargin;
}

// One raster line, either as sent to the capture or as collected from a replay, so the two can be
// compared field by field.
struct Raster {
    uint32_t y, startPixel, endPixel;
    std::vector<unsigned char> data;
};

// Builds three 32-byte lines for rows 0 to 2. Each byte is y*31 + i*7, truncated to a byte: row 1
// byte 2 is 45, and row 2 byte 31 is 279, which wraps to 23. Every row therefore differs, and a
// swapped or shifted line shows up in a comparison.
std::vector<Raster> SampleRasters()
{
    std::vector<Raster> rasters;
    // Start and end pixels per row. Row 1 covers a single pixel (start equals end), and row 2
    // reaches further right than the others.
    const uint32_t spans[3][2] = {{13, 16}, {17, 17}, {16, 40}};
    for (uint32_t y = 0; y < 3; ++y) {
        std::vector<unsigned char> data(32);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(y * 31 + i * 7);
        rasters.push_back({y, spans[y][0], spans[y][1], data});
    }
    return rasters;
}

// Pushes one document of the given pages (each with the sample rasters).
void CaptureDocument(ElementHarness& h, const std::vector<Page>& pages)
{
    // The document must be opened before any page, and it is closed after the last page, so the
    // capture sees a complete document.
    QStartDoc doc;
    h.Push(&doc);
    for (const Page& p : pages) {
        QStartPage start;
        FillStartPage(start, p);
        h.Push(&start);
        // The range-for keeps the returned vector alive for the whole loop, so each r.data stays
        // valid while its message points at it.
        for (Raster& r : SampleRasters()) {
            QCMYKBinaryRaster raster;
            raster.m_b4YStart = r.y;
            raster.m_b4XStartOffsetPixel = r.startPixel;
            raster.m_b4XEndOffsetPixel = r.endPixel;
            raster.m_b4BytesPerRaster = static_cast<uint32_t>(r.data.size());
            // The message borrows the sample bytes instead of owning them.
            raster.m_pbRasterData = r.data.data();
            h.Push(&raster);
            // Cleared after the push, so the message no longer points at the vector's storage when
            // either goes out of scope.
            raster.m_pbRasterData = nullptr;
        }
        QEndPage end;
        h.Push(&end);
    }
    QEndDoc endDoc;
    h.Push(&endDoc);
}

// Runs the optional configure step on the new element before it is handed to a harness, so
// properties such as OutputFilename are already set when the element starts.
XAVO::EImage* NewCapture(std::function<void(XAVO::EImage&)> configure = nullptr)
{
    auto* element = new XAVO::EImage;
    if (configure) configure(*element);
    return element;
}

// The properties a pipe description gives a replay of the sample page.
void ConfigureReplay(XAVO::EObject& e, const char* input)
{
    e.SetProperty("Input", input);
    e.SetProperty("DescriptorFromPipe", "1");
    const char* descriptorKeys[][2] = {{"FileType", "12"},        {"Slot1Type", "4"},
                                       {"Slot1VerticalRes", "600"}, {"Slot1HorizontalRes", "600"},
                                       {"Slot1NumPasses", "1"},     {"Slot2Type", "3"},
                                       {"Slot2VerticalRes", "600"}, {"Slot2HorizontalRes", "600"},
                                       {"Slot2NumPasses", "1"},     {"CMYKBinaryDescriptor", "CMYK_600x600_1Pass"},
                                       {"NumberOfPlanes", "4"}};
    for (auto& kv : descriptorKeys) e.SetProperty(kv[0], kv[1]);
    for (const char* key : {"Compression", "HalftoneAlgorithm", "Slot1_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi",
                            "Slot1_Yellow_Best_Bidi", "Slot2_Cyan_Best_Bidi", "Slot2_Magenta_Best_Bidi",
                            "Slot2_Yellow_Best_Bidi", "Slot2_PhotoK_Skew", "Slot1_Vertical_Bidi",
                            "Slot2_Vertical_Bidi", "Slot1_NonDraft_Bidi_Far", "Slot2_NonDraft_Bidi_Far"})
        e.SetProperty(key, "0");
}

// A framework that makes the engine's messages.
XAVO::FRAMEWORK& MessageFramework()
{
    // Built once and shared by every Replay call, then kept for the whole run. If the plugin fails
    // to load, the test records a failure but still returns the framework.
    static XAVO::FRAMEWORK* framework = [] {
        auto* f = new XAVO::FRAMEWORK;
        std::string name = std::string(VEXA_PATH_ENGINE_PREFIX) + "hpec";
        if (!f->AddPlugin(name.c_str())) ADD_FAILURE() << "cannot load " << name;
        return f;
    }();
    return *framework;
}

// Everything one replay produced. When initialized is 0, the replay stopped at initialisation and
// every other field stays empty.
struct Replayed {
    std::vector<unsigned short> types;
    std::vector<Raster> rasters;
    std::vector<uint32_t> formats, pixelsPerRaster;
    XAVO::PROPERTIES page, descriptors;
    int32_t leftMargin = 0, topMargin = 0;
    int initialized = 0;
};

// Builds a replay element, gives it the shared framework, applies the sample settings, then
// applies the caller's changes so they override those settings. Initialisation happens inside the
// harness; only after it succeeds does the inspector start recording output and Run execute.
Replayed Replay(const char* input, std::function<void(XAVO::EObject&)> configure = nullptr)
{
    Replayed out;
    auto* element = new XAVO::EImageToDOZ;
    element->SetFramework(&MessageFramework());
    ConfigureReplay(*element, input);
    if (configure) configure(*element);
    ElementHarness h(element);
    out.initialized = h.InitializeResult();
    // A failed initialisation returns at once, so callers check initialized before reading
    // anything else.
    if (!out.initialized) return out;
    // The lambda captures out by reference, which is valid because the harness h does not outlive
    // this function.
    h.Output().inspector = [&](XAVO::QObject* m) {
        if (auto* r = dynamic_cast<QCMYKBinaryRaster*>(m)) {
            // The raster bytes are copied into a vector, so the collected line no longer depends
            // on the message's buffer after the inspector returns.
            out.rasters.push_back({r->m_b4YStart, r->m_b4XStartOffsetPixel, r->m_b4XEndOffsetPixel,
                                   std::vector<unsigned char>(r->m_pbRasterData,
                                                              r->m_pbRasterData + r->m_b4BytesPerRaster)});
            out.formats.push_back(r->m_eDOZRasterFormatType);
            out.pixelsPerRaster.push_back(r->m_b4PixelsPerRaster);
        } else if (auto* p = dynamic_cast<QStartPage*>(m)) {
            out.page.Copy(p);
            out.descriptors.Copy(&p->m_DescriptorProperties);
            out.leftMargin = p->m_sb4LeftMargin;
            out.topMargin = p->m_sb4TopMargin;
        }
    };
    EXPECT_EQ(h.Element().Run(), 0);
    // The output's message types are copied once Run has finished, so they cover the whole replay.
    out.types = h.Output().types;
    return out;
}

// The same value is used as both the start value and the fallback, so an absent key yields it and
// fails any comparison with the expected numbers below.
unsigned UnsignedOf(XAVO::PROPERTIES& p, const char* key)
{
    unsigned v = 0xDEAD;
    p.GetProperty(key, &v, 0xDEADu);
    return v;
}

}  // namespace

TEST(EImageCapture, CapturesAPageAndReplayGivesTheSameRasters)
{
    // Every file the test writes goes into this scratch directory.
    ScratchDir dir;
    {
        ElementHarness capture(NewCapture());
        ASSERT_EQ(capture.InitializeResult(), 1);
        CaptureDocument(capture, {Page()});
        EXPECT_TRUE(capture.Output().types.empty());  // a pure sink
    }
    ImageFile image;
    // With no OutputFilename set, the file takes a name built from the descriptor; the empty-name
    // case of the next test uses the same name.
    image.SetImageFilePathname("CMYK_600x600_XPass.img");
    ASSERT_TRUE(image.PrepareForParsing());
    EXPECT_EQ(image.GetVersionMod(), 2);
    EXPECT_EQ(image.GetFileType(), 12);
    EXPECT_EQ(image.GetRipResolution(), 600);
    EXPECT_EQ(image.GetPrintWidthPixels(), 64);  // 60 rounded up to 8
    EXPECT_EQ(image.GetPrintHeightPixels(), 3);
    EXPECT_EQ(image.GetNumberColorPlanes(), 3);
    EXPECT_EQ(image.GetNumberMonoPlanes(), 1);
    // Both byte widths are 8, which is the 64-pixel width divided by 8 pixels per byte.
    EXPECT_EQ(image.GetColorPlaneByteWidth(), 8);
    EXPECT_EQ(image.GetMonoPlaneByteWidth(), 8);
    EXPECT_EQ(image.GetDraftHorizontalAlignment(), -3);
    EXPECT_EQ(image.GetSlot2SkewPattern(), 7);
    EXPECT_EQ(image.GetLeftMargin(), 25);
    EXPECT_EQ(image.GetCurrentPage(), 1);
    EXPECT_EQ(image.GetPageTotal(), 1);
    auto bytes = ReadBytes("CMYK_600x600_XPass.img");
    // A 1024-byte header, then three records of a 6-byte line header plus 32 data bytes: 1024 +
    // 114 = 1138 bytes.
    ASSERT_EQ(bytes.size(), 1024u + 3 * (6 + 32));
    EXPECT_EQ(bytes[0], 'Z');
    // Start pixels 13, 17, 16 give XStart 0, 1, 2; end pixels 16, 17, 40
    // give XEnd 2, 3, 5.
    const uint32_t xs[] = {0, 1, 2}, xe[] = {2, 3, 5};
    for (int i = 0; i < 3; ++i) {
        // Each record takes 38 bytes. The 16-bit values at offsets 2 and 4 inside a record are its
        // byte start and byte end.
        EXPECT_EQ(GetU16(bytes, 1024 + 38 * i + 2), xs[i]);
        EXPECT_EQ(GetU16(bytes, 1024 + 38 * i + 4), xe[i]);
    }

    Replayed r = Replay("CMYK_600x600_XPass.img");
    ASSERT_EQ(r.initialized, 1);
    // The replay sends a start of document, a start of page, three rasters, an end of page and an
    // end of document. This is the same order CaptureDocument pushed them in, as the passthrough
    // test confirms.
    EXPECT_EQ(r.types, (std::vector<unsigned short>{1, 2, 7, 7, 7, 3, 4}));
    auto sent = SampleRasters();
    ASSERT_EQ(r.rasters.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.rasters[i].y, sent[i].y);
        EXPECT_EQ(r.rasters[i].data, sent[i].data);
        // A replayed start pixel is the byte start times 8: 0, 8 and 16.
        EXPECT_EQ(r.rasters[i].startPixel, xs[i] * 8);
        EXPECT_EQ(r.formats[i], 13u);  // RF_CMYKBINARY_CMYK
        // 63 pixels per raster is the printable width that replay derives from the 64-pixel image.
        EXPECT_EQ(r.pixelsPerRaster[i], 63u);
    }
    // An end pixel is the byte end times 8, plus 8: 5*8 + 8 = 48, which is below the cap of 63.
    EXPECT_EQ(r.rasters[2].endPixel, 48u);
    int value = 0;
    // Replay turns the configured name CMYK_600x600_1Pass into 10, the same number the captured
    // page carried, both on the page and in its descriptor set.
    r.page.GetProperty("BinaryCMYKDescriptor", &value, -1);
    EXPECT_EQ(value, 10);
    r.descriptors.GetProperty("CMYKBinaryDescriptor", &value, -1);
    EXPECT_EQ(value, 10);
    // Printable width is the image width minus one, 64 - 1. Physical width adds the left margin on
    // both sides: 64 + 50 = 114.
    EXPECT_EQ(UnsignedOf(r.page, "PrintableWidth"), 63u);
    EXPECT_EQ(UnsignedOf(r.page, "PrintableHeight"), 3u);
    EXPECT_EQ(UnsignedOf(r.page, "PhysicalWidth"), 64u + 2 * 25);
    // The family comes from the replay's own settings, not from the captured family of 1.
    EXPECT_EQ(UnsignedOf(r.page, "PrinterFamily"), 6u);
    EXPECT_EQ(UnsignedOf(r.page, "PrintQuality"), 1u);
    EXPECT_EQ(UnsignedOf(r.page, "HorizontalInputResolution"), 600u);
    EXPECT_EQ(UnsignedOf(r.page, "QuickPick"), 1u);
    EXPECT_EQ(UnsignedOf(r.page, "PaperTrayLocation"), 2u);
    r.page.GetProperty("DraftHorizontalAlignment", &value, 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(r.leftMargin, 25);
    EXPECT_EQ(r.topMargin, 40);
}

TEST(EImageCapture, OutputFilenameNamesEveryPage)
{
    // Each case gives an OutputFilename and the files a two-page document must produce. A name is
    // upper-cased, loses its .img extension, and gains a page suffix. An empty name keeps both
    // pages in the single default file.
    struct Case {
        const char* value;
        std::vector<std::string> files;
    } cases[] = {
        {"a.img", {"A_p1.img", "A_p2.img"}},
        {"scan", {"SCAN_p1.img", "SCAN_p2.img"}},
        {"", {"CMYK_600x600_XPass.img"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScratchDir dir;
        {
            ElementHarness capture(NewCapture([&](XAVO::EImage& e) { e.SetProperty("OutputFilename", c.value); }));
            CaptureDocument(capture, {Page(), Page()});
        }
        for (const std::string& file : c.files) {
            ImageFile image;
            image.SetImageFilePathname(file.c_str());
            ASSERT_TRUE(image.PrepareForParsing()) << file;
            // The single default file holds both pages, so its total is 2. In per-page files the
            // recorded total is the page's own number: 1 for p1 and 2 for p2.
            EXPECT_EQ(image.GetPageTotal(), c.files.size() == 1 ? 2 : file.find("p2") != std::string::npos ? 2 : 1);
        }
    }
}

TEST(EImageCapture, GeometryScalesToTheDescriptorsResolution)
{
    struct Case {
        unsigned short width, hRes, vRes;
        uint16_t expectWidth, expectHeight;
    } cases[] = {
        {64, 600, 600, 64, 3},   // equal resolutions
        {64, 300, 300, 128, 6},  // half the resolution doubles
        {64, 1200, 600, 0, 3},   // finer than the table: 0
        {601, 600, 600, 608, 3}, // rounded up to 8
        {64, 0, 600, 0, 3},      // no resolution: no scaling factor
    };
    for (const Case& c : cases) {
        // The trace key joins width and horizontal resolution; for example, 601 and 600 give
        // 6010600.
        SCOPED_TRACE(c.width * 10000 + c.hRes);
        ScratchDir dir;
        // Only the start of page is pushed, so the geometry is read from the element's image
        // before any line or end of page.
        auto* element = NewCapture();
        ElementHarness capture(element);
        Page p;
        p.printableWidth = c.width;
        p.hRes = c.hRes;
        p.vRes = c.vRes;
        QStartDoc doc;
        capture.Push(&doc);
        QStartPage start;
        FillStartPage(start, p);
        capture.Push(&start);
        ImageFile& image = element->Image();
        EXPECT_EQ(image.GetPrintWidthPixels(), c.expectWidth);
        EXPECT_EQ(image.GetPrintHeightPixels(), c.expectHeight);
        // Byte width rounds the pixel width up to whole bytes: 608 gives 76, and 0 gives 0.
        EXPECT_EQ(image.GetColorPlaneByteWidth(), (c.expectWidth + 7) / 8);
    }
}

TEST(EImageCapture, FamilyRuleAndUnknownDescriptors)
{
    ScratchDir dir;
    auto* element = NewCapture();
    // No start of document is pushed here, and the element still takes the start of page.
    ElementHarness capture(element);
    Page p;
    p.descriptor = 87;  // CMY 900 with K 600: family rule (600, 900)
    p.hRes = 300;
    p.family = 3;
    QStartPage start;
    FillStartPage(start, p);
    capture.Push(&start);
    ImageFile& image = element->Image();
    // At a horizontal resolution of 300 and family 3, the width is 3 * 64 = 192. Mono planes take
    // 2 * 192 / 8 = 48 bytes, and colour planes take 3 * 192 / 8 = 72.
    EXPECT_EQ(image.GetPrintWidthPixels(), 3 * 64);
    EXPECT_EQ(image.GetMonoPlaneByteWidth(), 2 * 3 * 64 / 8);
    EXPECT_EQ(image.GetColorPlaneByteWidth(), 3 * 3 * 64 / 8);

    // An unknown descriptor sets no geometry; the page's save fails.
    p.descriptor = 45;
    QStartPage unknown;
    FillStartPage(unknown, p);
    // This second start of page reuses the same element and image, so the earlier geometry must
    // not survive it.
    capture.Push(&unknown);
    EXPECT_EQ(image.GetNumberColorPlanes(), 0);
    std::vector<unsigned char> data(32, 1);
    QCMYKBinaryRaster raster;
    // A line is still pushed, so the end of page has data to save and the save is the step that
    // fails.
    raster.m_b4XEndOffsetPixel = 8;
    raster.m_b4BytesPerRaster = 32;
    raster.m_pbRasterData = data.data();
    capture.Push(&raster);
    raster.m_pbRasterData = nullptr;
    QEndPage end;
    capture.Push(&end);
    EXPECT_EQ(image.GetLastError(), 4u);
}

// A page whose save fails is reported and its lines are dropped: the next
// page's file holds that page's lines only.
TEST(EImageCapture, AFailedSaveDropsThePagesLines)
{
    struct Case {
        const char* what;
        // Descriptor 101 has no defined file type. In the other case, a directory takes the name
        // of the first page's file, so the file cannot be created.
        int firstDescriptor;         // the page whose save fails
        const char* outputFilename;
        const char* blocker;         // a folder where the first page's file would go
        const char* secondFile;
    } cases[] = {
        {"undefined file type", 101, "", nullptr, "CMYK_600x600_XPass.img"},
        {"file cannot be created", 10, "a.img", "A_p1.img", "A_p2.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.blocker) {
            // The directory stands where A_p1.img would be written.
            ASSERT_EQ(mkdir(c.blocker, 0700), 0);
        }
        Page first;
        first.descriptor = c.firstDescriptor;
        // Standard error is captured before the harness starts and read after it is destroyed, so
        // messages written while the capture ends are included.
        testing::internal::CaptureStderr();
        {
            ElementHarness capture(
                NewCapture([&](XAVO::EImage& e) { e.SetProperty("OutputFilename", c.outputFilename); }));
            CaptureDocument(capture, {first, Page()});
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("ERROR: EImage: page 1 "), std::string::npos) << errors;
        // Only the failing page is reported.
        EXPECT_EQ(errors.find("page 2"), std::string::npos) << errors;
        auto bytes = ReadBytes(c.secondFile);
        // The file holds exactly one page of three lines, 1138 bytes, so none of the first page's
        // lines were carried into it.
        EXPECT_EQ(bytes.size(), 1024u + 3 * (6 + 32));  // the second page's three lines
    }
}

// Descriptors 105 and 106 capture their twelve colour and six photo planes as
// FileType 24, so their pages can be saved.
TEST(EImageCapture, EighteenPlaneModesSaveAsTheirInkSet)
{
    for (int descriptor : {105, 106}) {
        SCOPED_TRACE(descriptor);
        ScratchDir dir;
        Page p;
        p.descriptor = descriptor;
        testing::internal::CaptureStderr();
        {
            ElementHarness capture(NewCapture());
            CaptureDocument(capture, {p});
        }
        // Empty standard error means neither descriptor reported a failed save.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        auto bytes = ReadBytes("CCccMMmmYYyyccmmKK_600x600_XPass.img");
        ASSERT_EQ(bytes.size(), 1024u + 3 * (6 + 32));
        // Header fields are read as 16-bit values at fixed byte offsets. The data size per line
        // stays at the 32 bytes pushed, whatever the plane count.
        EXPECT_EQ(GetU16(bytes, 14), 24u);  // FileType
        EXPECT_EQ(GetU16(bytes, 6), 12u);   // colour planes
        EXPECT_EQ(GetU16(bytes, 12), 2u);   // bits per pixel
        EXPECT_EQ(GetU16(bytes, 82), 6u);   // photo planes
        EXPECT_EQ(GetU16(bytes, 84), 0u);   // mono planes
    }
}

TEST(EImageCapture, PassthroughHandsEveryMessageOn)
{
    ScratchDir dir;
    // With Passthrough set, the element both captures and forwards.
    ElementHarness pass(NewCapture([](XAVO::EImage& e) { e.SetProperty("Passthrough", "1"); }));
    CaptureDocument(pass, {Page()});
    // Every pushed message comes out in push order: document start, page start, three lines, page
    // end, document end.
    EXPECT_EQ(pass.Output().types, (std::vector<unsigned short>{1, 2, 7, 7, 7, 3, 4}));
    EXPECT_EQ(pass.Element().GetSourcePadCount(), 2);

    // Not initialised: nothing is captured or handed on.
    XAVO::EImage idle;
    QStartDoc doc;
    EXPECT_EQ(idle.DataArrived(&doc, 0), 1);
}

TEST(EImageReplay, InitialisationFillsTheSettingsFromTheImage)
{
    ScratchDir dir;
    struct Case {
        uint16_t rip, fileType;
        // The configured quality of 99 is kept only where no rule in the element applies, as at a
        // rip of 900. The other rows show the value the element sets from the rip and file type.
        unsigned quality;  // 99: keeps the configured value
    } cases[] = {{600, 12, 1}, {600, 11, 2}, {900, 12, 99}, {300, 12, 1}, {2400, 12, 3}, {4800, 12, 4}};
    for (const Case& c : cases) {
        // The trace key joins rip and file type; for example, 600 and 12 give 60012.
        SCOPED_TRACE(c.rip * 100 + c.fileType);
        RawHeader h;
        h.rip = c.rip;
        h.fileType = c.fileType;
        h.width = 4800;
        h.colorWidth = 600;
        // File type 12 carries one mono plane, and 11 carries none.
        h.monoPlanes = c.fileType == 12 ? 1 : 0;
        h.monoWidth = 600;
        auto b = h.Bytes();
        // A 32-bit left margin of 10 at header byte 64 gives a physical width of 4800 + 2 * 10 =
        // 4820.
        PutS32(b, 64, 10);  // left margin
        WriteBytes("q.img", b);
        // No framework is set on this element, and initialisation still succeeds.
        auto* element = new XAVO::EImageToDOZ;
        ConfigureReplay(*element, "q.img");
        element->SetProperty("PrintQuality", 99u);
        ElementHarness replay(element);
        ASSERT_EQ(replay.InitializeResult(), 1);
        EXPECT_EQ(UnsignedOf(*element, "PrintQuality"), c.quality);
        // Printable width is the header width minus one.
        EXPECT_EQ(UnsignedOf(*element, "PrintableWidth"), 4799u);
        EXPECT_EQ(UnsignedOf(*element, "PhysicalWidth"), 4800u + 2 * 10);
        EXPECT_EQ(UnsignedOf(*element, "HorizontalInputResolution"), c.rip);
    }
}

TEST(EImageReplay, RastersCarryTheImageGeometry)
{
    ScratchDir dir;
    struct Case {
        uint16_t fileType, bits, colorWidth, monoWidth, photoWidth;
        uint32_t format, bytes;
    } cases[] = {
        {14, 2, 1200, 1200, 0, 15, 8400},  // 4800 pixels x 2 bits x 7 planes
        {14, 2, 600, 600, 0, 15, 4200},    // fewer when the line is shorter
        {24, 1, 600, 0, 600, 24, 600 * 18},
        {23, 1, 600, 0, 600, 24, 600 * 9},
        {25, 1, 600, 0, 600, 25, 600 * 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType * 10000 + c.colorWidth);
        RawHeader h;
        uint16_t cc = 0, mc = 0, pc = 0;
        // Asks the reader how many colour, mono and photo planes a file type has, so the header
        // and the record size agree with it.
        ImageFile::FileTypePlanes(c.fileType, &cc, &mc, &pc);
        h.fileType = c.fileType;
        h.colorPlanes = cc;
        h.monoPlanes = mc;
        h.photoPlanes = pc;
        h.bits = c.bits;
        h.width = 4800;
        h.colorWidth = c.colorWidth;
        h.monoWidth = c.monoWidth;
        h.photoWidth = c.photoWidth;
        auto b = h.Bytes();
        // The record carries exactly the plane count times each plane's byte width, so the reader
        // accepts it.
        size_t n = cc * c.colorWidth + mc * c.monoWidth + pc * c.photoWidth;
        // Row 1, bytes 0 to 599, every byte 0x5A.
        AppendRecord(b, 1, 0, 599, std::vector<unsigned char>(n, 0x5A));
        WriteBytes("g.img", b);
        Replayed r = Replay("g.img");
        ASSERT_EQ(r.initialized, 1);
        ASSERT_EQ(r.rasters.size(), 1u);
        EXPECT_EQ(r.rasters[0].startPixel, 0u);
        // The end pixel would be 599 * 8 + 8 = 4800, which is capped to the last pixel, 4799.
        EXPECT_EQ(r.rasters[0].endPixel, 4799u);  // 599 x 8 + 8, capped
        EXPECT_EQ(r.rasters[0].data.size(), c.bytes);
        EXPECT_EQ(r.formats[0], c.format);
    }

    // Byte positions beyond the row (the reader allows them up to the width in
    // pixels): the raster's start never lies after its capped end.
    {
        // The default header is 16 by 4 pixels with three colour planes of 2 bytes, so each record
        // carries 6 bytes.
        auto b = RawHeader().Bytes();
        // A start of byte 16 gives 128 pixels and an end gives 136; both are capped to 15.
        AppendRecord(b, 0, 16, 16, std::vector<unsigned char>(6, 1));
        // A start of byte 3 gives 24 and an end of byte 9 gives 80; both are capped to 15, so the
        // start never passes the end.
        AppendRecord(b, 1, 3, 9, std::vector<unsigned char>(6, 1));
        WriteBytes("far.img", b);
        Replayed r = Replay("far.img");
        ASSERT_EQ(r.rasters.size(), 2u);
        for (const Raster& raster : r.rasters) {
            EXPECT_EQ(raster.endPixel, 15u);
            EXPECT_EQ(raster.startPixel, 15u);
        }
    }
}

TEST(EImageReplay, MissingOrUnknownSettingsStopTheReplay)
{
    ScratchDir dir;
    auto b = RawHeader().Bytes();
    // A single valid line, so any stop is caused by the settings and not by the data.
    AppendRecord(b, 0, 0, 2, std::vector<unsigned char>(6, 1));
    WriteBytes("s.img", b);

    // The start of page lacks a key: only the start of document is sent.
    Replayed noSkew = Replay("s.img", [](XAVO::EObject& e) {
        e.SetProperty("Slot2_PhotoK_Skew", "x");  // not a number: absent as a number
    });
    ASSERT_EQ(noSkew.initialized, 1);
    // Initialisation succeeds, but the missing number stops the start of page, so only the start
    // of document goes out.
    EXPECT_EQ(noSkew.types, (std::vector<unsigned short>{1}));

    struct Case {
        const char* what;
        std::function<void(XAVO::EObject&)> change;
    } cases[] = {
        {"DualHeadPrinting yes", [](XAVO::EObject& e) { e.SetProperty("DualHeadPrinting", "yes"); }},
        {"lower-case true", [](XAVO::EObject& e) { e.SetProperty("QuickPick", "true"); }},
        {"PD_ENDOF", [](XAVO::EObject& e) { e.SetProperty("Slot1PrintDirection", "PD_ENDOF"); }},
        {"unknown descriptor", [](XAVO::EObject& e) { e.SetProperty("CMYKBinaryDescriptor", "K_300x300_1Pass"); }},
        {"missing input", [](XAVO::EObject& e) { e.SetProperty("Input", "absent.img"); }},
        {"no class name", [](XAVO::EObject& e) { e.SetProperty("PrintModeInfoClassName", 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replayed r = Replay("s.img", c.change);
        // The case is chosen by comparing the case's text.
        EXPECT_EQ(r.initialized, c.what == std::string("no class name") ? 1 : 0);
    }

    // A file whose width or height is 0 has no printable size.
    RawHeader zero;
    // A zero height alone is enough to fail initialisation.
    zero.height = 0;
    WriteBytes("z.img", zero.Bytes());
    EXPECT_EQ(Replay("z.img").initialized, 0);
}

TEST(EImageReplay, ABadRecordEndsThePageWithAnErrorLine)
{
    ScratchDir dir;
    // The default header: 3 colour planes of 2 bytes, 16 x 4 pixels. One good
    // record, then a hostile one: the good line is sent, the page and the
    // document are ended, and standard error names the bad record.
    struct Case {
        const char* what;
        uint16_t y, xs, xe;
        size_t bytes;
        const char* reason;
    } cases[] = {
        {"record cut short", 1, 0, 1, 5, "A read or write operation on a file has failed"},
        {"line header cut short", 1, 0, 1, 0, "A read or write operation on a file has failed"},
        {"vertical offset below the page", 4, 0, 1, 6, "RAS line vertical offset exceeds printable image height"},
        {"start after end", 1, 2, 1, 6, "RAS line start exceed RAS line end"},
        {"end beyond the width", 1, 0, 17, 6, "RAS line end exceeds printable image width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = RawHeader().Bytes();
        // Record 1 is valid and is sent as a raster; record 2 is the bad one named in the message.
        AppendRecord(b, 0, 0, 1, std::vector<unsigned char>(6, 1));
        // A byte count of 0 selects the case where the file ends partway through a line header.
        if (c.bytes == 0) {
            // Three bytes of a six-byte line header: the file ends before the header is complete.
            b.push_back(1);  // three bytes of a six-byte line header
            b.push_back(0);
            b.push_back(0);
        } else {
            // The bad cases use: 5 data bytes instead of 6; row 4 of a 4-row page; start 2 after
            // end 1; and end 17, beyond the 16-pixel width that byte positions may reach.
            AppendRecord(b, c.y, c.xs, c.xe, std::vector<unsigned char>(c.bytes, 2));
        }
        WriteBytes("bad.img", b);
        testing::internal::CaptureStderr();
        Replayed r = Replay("bad.img");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(r.initialized, 1);
        EXPECT_EQ(r.rasters.size(), 1u);
        ASSERT_GE(r.types.size(), 2u);
        // Even after a bad record, the page and document are closed, so the last message is the
        // end of document.
        EXPECT_EQ(r.types.back(), QTYPE_ENDDOC);
        EXPECT_NE(err.find(std::string("ERROR: EImageToDOZ: record 2 of \"bad.img\" is bad (") + c.reason), std::string::npos)
            << err;
    }

    // A file that is not an image file at all fails initialisation with a line.
    WriteBytes("junk.img", std::vector<unsigned char>(10, 0x41));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Replay("junk.img").initialized, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: EImageToDOZ: \"junk.img\" cannot be replayed ("), std::string::npos) << err;
}

TEST(ReplayNames, TablesAcceptTheirNamesOnly)
{
    struct Case {
        const char* key;
        const char* name;
        int found;
        uint32_t value;
    } cases[] = {
        {"Slot1PrintDirection", "PD_DEFAULT", 1, 3}, {"Slot2PrintDirection", "PD_ENDOF", 0, 0},
        {"Slot1PrintDirection", "3", 0, 0},          {"Slot1CartridgeFamily", "CF_ENDOF", 0, 0},
        {"ColorPreference", "CP_ENDOF", 0, 0},       {"PageIntent", "PI_ENDOF", 0, 0},
        {"MediaType", "MT_ENDOF", 0, 0},             {"PaperTrayLocation", "PT_ENDOF", 0, 0},
        {"PaperCharacteristics", "PC_ENDOF", 1, 21}, {"PrinterFamily", "PF_MUNDRAKE", 1, 6},
        {"PrinterFamily", "PF_OSTREL", 1, 5},        {"PrinterSubFamily", "PSF_LORMISH", 1, 5},
        {"PrinterSubFamily", "PSF_MARVUNT", 1, 5},   {"PrinterSubFamily", "PSF_DUSKAVEL", 1, 45},
        {"DOZRasterFormat", "RF_RGBCONTONE_GRAY", 0, 0},
        {"DOZRasterFormat", "RF_CMYKBINARY_CCccMMmmYYyyccmmKK", 1, 26},
        {"EdgeToEdge", "TRUE", 1, 1},                {"EdgeToEdge", "true", 0, 0},
        {"EdgeToEdge", " TRUE", 0, 0},               {"CMYKBinaryDescriptor", "BD_NOT_SET", 1, 0},
        {"CMYKBinaryDescriptor", "CMY_600x1200_K_1200x1200_1Pass", 1, 148},
        {"CMYKBinaryDescriptor", "CMY_900x600_1Pass", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        uint32_t value = 0;
        EXPECT_EQ(ReplayLookupName(ReplayNameTableForKey(c.key), c.name, &value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Table sizes: the sub-family table's largest value, 45, equals its count, and the raster
    // format table's largest value, 26, equals its count.
    EXPECT_EQ(ReplayNameTableForKey("CMYKBinaryDescriptor")->count, 119u);
    EXPECT_EQ(ReplayNameTableForKey("PrinterSubFamily")->count, 45u);
    EXPECT_EQ(ReplayNameTableForKey("DOZRasterFormat")->count, 26u);
    // A key with no name table gives a null table pointer.
    EXPECT_EQ(ReplayNameTableForKey("Compression"), nullptr);
}
