// The whole engine as the filter drives it: the exported functions, the
// staged plug-ins, colour tables, colour-correction table and configuration
// file, a colour page and a grey page at 600 dpi, with and without printhead
// calibration data. The command stream that comes back through the callback
// is read back completely: pages start and end, every band or swath decodes,
// ink lies where the page has ink and nowhere else.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CoCoTableGen.h"
#include "DOZInterface.h"
#include "StreamDots.h"
#include "VexaPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The printer model the device configuration names (sub-family 5).
const uint32_t kPrinterId = 0x50;

// A page of 600-dpi RGB lines: white with blocks of one colour each.
struct Block {
    uint32_t top, bottom, left, right;  // pixels, end exclusive
    uint8_t rgb[3];
};

struct PageSpec {
    const char* name;
    bool grey;
    uint32_t width, height;
    std::vector<Block> blocks;
};

const PageSpec kColourPage = {"colour",
                              false,
                              320,
                              240,
                              {{20, 60, 40, 120, {0, 255, 255}},     // cyan
                               {80, 120, 160, 280, {255, 0, 255}},   // magenta
                               {140, 170, 20, 300, {255, 255, 0}},   // yellow
                               {200, 230, 100, 200, {0, 0, 0}}}};   // black

const PageSpec kGreyPage = {"grey",
                            true,
                            320,
                            200,
                            {{30, 70, 40, 280, {0, 0, 0}},          // black
                             {120, 160, 60, 200, {96, 96, 96}}}};  // dark grey

const PageSpec kWhitePage = {"white", false, 320, 60, {}};

// Rows within this distance of a block may carry ink from the image
// sharpening and the error diffusion around the block's edges.
const uint32_t kEdge = 4;

// Captures what the process writes to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        char name[] = "/tmp/engine_pipeline_stderr_XXXXXX";
        m_fd = mkstemp(name);
        if (m_fd < 0) return;
        m_name = name;
        fflush(stderr);
        m_saved = dup(2);
        dup2(m_fd, 2);
    }
    ~StderrCapture() { Stop(); }
    std::string Stop() {
        if (m_fd < 0) return m_text;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        close(m_fd);
        m_fd = -1;
        std::ifstream in(m_name);
        std::stringstream s;
        s << in.rdbuf();
        m_text = s.str();
        unlink(m_name.c_str());
        return m_text;
    }

private:
    int m_fd = -1, m_saved = -1;
    std::string m_name, m_text;
};

// Head data of a colour printhead that prints cyan a little strong.
Bytes CalibrationData() {
    CoCoTableGen::InkStrength strength;
    strength.c = 1.15;
    tagLAB patches[57];
    CoCoTableGen::CmyPatchSet(patches, strength);
    Bytes data(1024);
    data.resize(CoCoTableGen::MakeHeadData(patches, 57, data.data()));
    return data;
}

// The engine run: the filter's calls and values for a simplex job on plain
// paper at normal quality.
class EnginePipeline : public ::testing::Test {
public:
    // The block whose rows (widened by the edge) hold row y; null for white
    // rows.
    static const Block* BlockAt(const PageSpec& page, uint32_t y, uint32_t edge) {
        for (const Block& b : page.blocks)
            if (y + edge >= b.top && y < b.bottom + edge) return &b;
        return nullptr;
    }

protected:
    static int OnCommand(void* context, void* bytes, uint32_t count) {
        auto* self = static_cast<EnginePipeline*>(context);
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        self->stream.insert(self->stream.end(), b, b + count);
        return 0;
    }

#define ENGINE_OK(call) ASSERT_EQ((call), DOZ_SUCCESS) << #call
    // Prints the pages as one document through the engine with `prefix`.
    void Print(const std::vector<const PageSpec*>& pages, bool calibration,
               const std::string& prefix = VEXA_PATH_ENGINE_PREFIX) {
        HostPrintEngine* h = CreateHostPrintEngine();
        ASSERT_NE(h, nullptr);
        engine.reset(h);
        const bool grey = pages.front()->grey;
        ENGINE_OK(DOZInitialize(h, prefix.c_str(), prefix.c_str(), prefix.c_str()));
        ENGINE_OK(DOZStartDoc(h, &EnginePipeline::OnCommand, VEXA_PATH_COLOR_TABLES, nullptr, 0, kPrinterId, this));
        ENGINE_OK(SetDuplexType(h, tagDOZDuplexType(1)));
        ENGINE_OK(SetCocoBinPathName(h, VEXA_PATH_COCO_DATA));
        ENGINE_OK(SetDOZRasterFormat(h, RF_RGBCONTONE_RGBRGB));
        ENGINE_OK(SetInstalledCartridge(h, CL_SLOT1, CT_CMY, 1));
        ENGINE_OK(SetInstalledCartridge(h, CL_SLOT2, CT_K, 1));
        if (calibration) {
            Bytes data = CalibrationData();
            ENGINE_OK(SetPrintheadCoCoData(h, CT_CMY, data.data(), uint32_t(data.size())));
        }
        ENGINE_OK(SetDuplexDryTimeDelay(h, tagDOZDuplexDryTimeDelayType(2)));
        ENGINE_OK(SetOutputPrintQuality(h, tagDOZOutputPrintQualityType(2)));
        ENGINE_OK(SetInputResolution(h, IR_HORIZONTAL, 600));
        ENGINE_OK(SetInputResolution(h, IR_VERTICAL, 600));
        ENGINE_OK(SetPrintMaximumResolution(h, 0));
        ENGINE_OK(SetImageSharpeningLevel(h, tagDOZImageSharpeningLevel(11)));
        ENGINE_OK(SetGrayscaleOutput(h, tagGrayScaleType(grey ? 2 : 0)));
        ENGINE_OK(SetColorContent(h, tagHPEcolorContentType(grey ? 1 : 3)));
        ENGINE_OK(SetPaperTray(h, tagDOZPaperTrayLocationType(2)));
        for (const PageSpec* page : pages) {
            ENGINE_OK(SetMediaType(h, MT_PLAIN));
            ENGINE_OK(SetHalftoneAlgorithm(h, tagDOZHalftoneAlgorithmType(1)));
            ENGINE_OK(SetPageIntent(h, tagDOZPageIntentType(1)));
            ENGINE_OK(SetColorPreference(h, CP_NATURAL));
            ENGINE_OK(SetPaperCharacteristics(h, PC_NORMAL));
            ENGINE_OK(SetEdgeToEdge(h, 0));
            ENGINE_OK(SetUseBothTrays(h, 0));
            ENGINE_OK(SetPageCharacteristics(h, tagPageCharacteristicsType(1)));
            ENGINE_OK(SetTopMargin(h, 40));
            ENGINE_OK(SetLeftMargin(h, 40));
            ENGINE_OK(SetPrintableWidth(h, page->width));
            ENGINE_OK(SetPrintableHeight(h, page->height));
            ENGINE_OK(SetPhysicalWidth(h, page->width + 80));
            ENGINE_OK(ValidateProperties(h));
            ENGINE_OK(DOZStartPage(h));
            ENGINE_OK(ValidateProperties(h));
            Bytes line(3 * page->width);
            for (uint32_t y = 0; y < page->height; ++y) {
                Line(*page, y, line);
                ENGINE_OK(DOZSendBand(h, 0, y, 1, page->width, uint32_t(line.size()), line.data()));
            }
            ENGINE_OK(DOZEndPage(h, 0));
        }
        ENGINE_OK(DOZEndDoc(h, 0));
        engine.reset();
    }
#undef ENGINE_OK

    static void Line(const PageSpec& page, uint32_t y, Bytes& line) {
        std::fill(line.begin(), line.end(), 255);
        for (const Block& b : page.blocks) {
            if (y < b.top || y >= b.bottom) continue;
            for (uint32_t x = b.left; x < b.right; ++x)
                for (int c = 0; c < 3; ++c) line[3 * x + c] = b.rgb[c];
        }
    }

    struct EngineDeleter {
        void operator()(HostPrintEngine* h) const { DestroyHostPrintEngine(h); }
    };
    std::unique_ptr<HostPrintEngine, EngineDeleter> engine;
    Bytes stream;
};

// Checks a raster-mode page: ink only in the rows and columns of its blocks,
// every block inked, and each block's own planes carrying its ink.
void CheckRasterPage(const PageSpec& page, const RasterPlanes::Page& printed, bool colour, uint32_t rowScale) {
    // Plane ids: 0 cyan, 1 magenta, 2 yellow, 3 black. A plane's pixels per
    // page pixel follow from its row length.
    for (const auto& plane : printed.planes) {
        const int id = plane.first;
        for (const auto& row : plane.second.rows) {
            const uint32_t y = row.first / rowScale;
            const uint32_t scale = uint32_t(row.second.size() * 8 / page.width);
            EXPECT_LT(y, page.height) << page.name << " plane " << id;
            uint32_t first = 0, last = 0, dots = 0;
            RasterPlanes::Extent(row.second, &first, &last, &dots);
            if (dots == 0) continue;
            const Block* b = EnginePipeline::BlockAt(page, y, kEdge);
            ASSERT_NE(b, nullptr) << page.name << ": ink on white row " << y << " plane " << id;
            EXPECT_GE(first + kEdge * scale, b->left * scale) << page.name << " row " << y << " plane " << id;
            EXPECT_LE(last, b->right * scale + kEdge * scale) << page.name << " row " << y << " plane " << id;
        }
    }
    // Each block's rows: the planes its colour needs carry ink.
    for (const Block& b : page.blocks) {
        uint64_t dots[4] = {0, 0, 0, 0};
        for (const auto& plane : printed.planes) {
            if (plane.first < 0 || plane.first > 3) continue;
            for (const auto& row : plane.second.rows)
                if (row.first / rowScale >= b.top && row.first / rowScale < b.bottom)
                    dots[plane.first] += StreamDots::Bits(row.second);
        }
        const uint64_t area = uint64_t(b.bottom - b.top) * (b.right - b.left) * rowScale;
        const bool black = b.rgb[0] == b.rgb[1] && b.rgb[1] == b.rgb[2];
        if (!colour) {
            // Grey printing uses the black ink only.
            EXPECT_GT(dots[3], area / 8) << page.name << " block at row " << b.top;
            EXPECT_EQ(dots[0] + dots[1] + dots[2], 0u) << page.name << " block at row " << b.top;
        } else if (black) {
            EXPECT_GT(dots[3], area / 4) << page.name << " black block";
        } else {
            // Cyan (0, 255, 255) needs cyan ink, magenta magenta, yellow
            // yellow: the planes whose RGB component is 0.
            for (int c = 0; c < 3; ++c) {
                if (b.rgb[c] == 0)
                    EXPECT_GT(dots[c], area / 4) << page.name << " block at row " << b.top << " plane " << c;
                else
                    EXPECT_LT(dots[c], area / 8) << page.name << " block at row " << b.top << " plane " << c;
            }
        }
    }
}

struct RunCase {
    const char* name;
    const PageSpec* page;
    bool calibration;
    uint32_t colourRatio;  // slot-1 to slot-2 horizontal input resolution of the page's mode
    uint32_t rowScale;     // rows per page line: the mode's vertical input resolution / 600
};

class EngineRasterMode : public EnginePipeline, public ::testing::WithParamInterface<RunCase> {};

// The engine as installed: raster mode (the setup object builds no swaths
// unless its configuration asks for them), every page's rows as plane data
// with delta-row compression.
TEST_P(EngineRasterMode, PagePrintsWhereItHasInk) {
    const RunCase& rc = GetParam();
    StderrCapture capture;
    const PageSpec white = {"white", rc.page->grey, rc.page->width, 60, {}};
    Print({rc.page, &white, rc.page}, rc.calibration);
    std::string messages = capture.Stop();
    if (HasFatalFailure()) return;
    // The configuration file is found; nothing else to say either, but for
    // the halftone element's line about its bands when it runs them.
    const size_t bands = messages.find("DEBUG: Halftone: bands of ");
    if (bands != std::string::npos) messages.erase(bands, messages.find('\n', bands) + 1 - bands);
    EXPECT_EQ(messages, "");

    StreamDots read;
    ASSERT_TRUE(read.Read(stream)) << read.error;
    RasterPlanes raster(rc.colourRatio);
    ASSERT_TRUE(raster.Read(read.commands)) << raster.error;
    ASSERT_FALSE(read.commands.empty());
    EXPECT_EQ(read.commands.front().kind, CommandDecode::Kind::JobInformation);
    EXPECT_TRUE(read.endOfJob);
    EXPECT_EQ(read.swaths, 0);
    ASSERT_EQ(raster.pages.size(), 3u);
    EXPECT_EQ(raster.endPages, 3);
    CheckRasterPage(*rc.page, raster.pages[0], !rc.page->grey, rc.rowScale);
    CheckRasterPage(*rc.page, raster.pages[2], !rc.page->grey, rc.rowScale);
    // A white page sends no ink; the same page again the same dots (no state
    // carries from page to page that changes them).
    for (uint64_t dots : raster.pages[1].Dots()) EXPECT_EQ(dots, 0u);
    EXPECT_EQ(raster.pages[0].Dots(), raster.pages[2].Dots());
}

INSTANTIATE_TEST_SUITE_P(Pages, EngineRasterMode,
                         ::testing::Values(RunCase{"Colour", &kColourPage, false, 2, 2},
                                           RunCase{"ColourCalibrated", &kColourPage, true, 2, 2},
                                           RunCase{"Grey", &kGreyPage, false, 1, 2},
                                           RunCase{"GreyCalibrated", &kGreyPage, true, 1, 2}),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Calibration data that differs from the nominal printhead changes the
// colour page's dots (the colour tables are corrected), and only where the
// page has ink.
TEST_F(EnginePipeline, CalibrationDataCorrectsTheColours) {
    Print({&kColourPage}, false);
    Bytes plain = stream;
    stream.clear();
    Print({&kColourPage}, true);
    EXPECT_NE(plain, stream);
}

// A prefix folder for the engine: links to the staged framework, engine and
// plug-ins, and a configuration that has the setup object build swaths.
class SwathModePrefix {
public:
    SwathModePrefix() {
        char dir[] = "/tmp/engine_pipeline_XXXXXX";
        if (!mkdtemp(dir)) return;
        m_dir = dir;
        for (const char* code : {"flib", "hpec", "hpeh", "hpep"}) {
            const std::string from = std::string(VEXA_PATH_ENGINE_PREFIX) + code + ".so";
            const std::string to = Prefix() + code + ".so";
            if (symlink(from.c_str(), to.c_str()) == 0) m_files.push_back(to);
        }
        const std::string config = Prefix() + "cfg.ini";
        std::ofstream out(config);
        out << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n";
        m_files.push_back(config);
    }
    ~SwathModePrefix() {
        for (const std::string& f : m_files) unlink(f.c_str());
        if (!m_dir.empty()) rmdir(m_dir.c_str());
    }
    bool Ready() const { return m_files.size() == 5; }
    std::string Prefix() const { return m_dir + "/libvexa"; }

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

// With swaths built, the colour page goes out as swaths that all decode and
// carry exactly the dots of the halftoned page (the raster-mode run of the
// same page): each dot once. A white page sends no swath.
TEST_F(EnginePipeline, SwathModePrintsEveryHalftonedDotOnce) {
    const PageSpec white = {"white", false, kColourPage.width, 60, {}};
    Print({&kColourPage, &white}, false);
    StreamDots rasterRead;
    ASSERT_TRUE(rasterRead.Read(stream)) << rasterRead.error;
    RasterPlanes raster(2);
    ASSERT_TRUE(raster.Read(rasterRead.commands)) << raster.error;
    ASSERT_EQ(raster.pages.size(), 2u);
    const std::vector<uint64_t> halftoned = raster.pages[0].Dots();
    ASSERT_EQ(halftoned.size(), 4u);

    SwathModePrefix prefix;
    ASSERT_TRUE(prefix.Ready());
    stream.clear();
    Print({&kColourPage, &white}, false, prefix.Prefix());
    StreamDots read;
    ASSERT_TRUE(read.Read(stream)) << read.error;
    EXPECT_TRUE(read.endOfJob);
    EXPECT_EQ(read.pageInformation, 2);
    EXPECT_EQ(read.sheetLoads, 2);
    EXPECT_GT(read.swaths, 2);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(read.dots[p], halftoned[p]) << "plane " << p;

    // The white page alone: a sheet, no swath.
    stream.clear();
    Print({&white}, false, prefix.Prefix());
    StreamDots blank;
    ASSERT_TRUE(blank.Read(stream)) << blank.error;
    EXPECT_EQ(blank.swaths, 0);
    EXPECT_EQ(blank.pageInformation, 1);
    EXPECT_TRUE(blank.endOfJob);
}

}  // namespace
