// The filter driving the real engine library: a small raster printed through
// the filter process, the engine with the test plug-ins, and the filter's
// stand-in status engine, which writes the print data it is given to
// standard output. The test element answers every message with a command:
// "D" document start, "P" page start, "R" + line number, first and end
// inked pixel (4 bytes each, little-endian) + the line's bytes, "E" + abort
// flag at a page end, "Z" + abort flag at the document end.
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace filtertest;

namespace {

struct Command {
    char letter;
    std::string payload;
};

uint32_t Word(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Splits the printer bytes into the test element's commands; `lineBytes` is
// the byte count of a raster line.
std::vector<Command> Parse(const std::string& out, size_t lineBytes, bool& ok) {
    std::vector<Command> commands;
    ok = true;
    for (size_t at = 0; at < out.size();) {
        const char letter = out[at];
        size_t length = 0;
        switch (letter) {
        case 'D': case 'P': length = 1; break;
        case 'E': case 'Z': length = 2; break;
        case 'R': length = 13 + lineBytes; break;
        default: ok = false; return commands;
        }
        if (at + length > out.size()) {
            ok = false;
            return commands;
        }
        commands.push_back({letter, out.substr(at + 1, length - 1)});
        at += length;
    }
    return commands;
}

TEST(engine_object_filter, ARasterPrintsThroughTheRealEngineAsCommands) {
    const std::string dir = makeTempDir();
    const unsigned width = 8, height = 3;
    const std::string raster = dir + "/job.ras";
    ASSERT_TRUE(writeRaster(raster, std::vector<Page>(2, Page{makeHeader(width, height)})));
    FilterRun run;
    run.env["PPD"] = FILTER_TEST_PPD;
    run.args.push_back(raster);
    const RunResult result = runFilter(dir, run);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.errLines("ERROR:").empty()) << result.err;

    bool ok = false;
    const std::vector<Command> commands = Parse(result.out, 3 * width, ok);
    EXPECT_TRUE(ok) << "standard output holds only the engine's commands";
    std::string letters;
    for (const Command& c : commands) {
        letters += c.letter;
    }
    ASSERT_EQ(letters, "DPRRREPRRREZ");

    // Every line arrives whole, with its line number and inked span.
    size_t next = 2;
    for (unsigned page = 1; page <= 2; ++page) {
        for (unsigned y = 0; y < height; ++y, ++next) {
            const std::string& payload = commands[next].payload;
            EXPECT_EQ(Word(payload, 0), y);
            EXPECT_EQ(Word(payload, 4), 0u);
            EXPECT_EQ(Word(payload, 8), width);
            std::string expected(3 * width, '\0');
            for (unsigned x = 0; x < width; ++x) {
                unsigned char pixel[3];
                pixelAt(x, y, page, pixel);
                expected.replace(3 * x, 3, reinterpret_cast<const char*>(pixel), 3);
            }
            EXPECT_EQ(payload.substr(12), expected) << "page " << page << " line " << y;
        }
        EXPECT_EQ(commands[next].payload, std::string(1, '\0')) << "a page ends normally";
        next += 2;  // the page end and the next page start
    }
    EXPECT_EQ(commands.back().payload, std::string(1, '\0'));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
