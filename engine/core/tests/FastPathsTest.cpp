// The switch that selects the plain twins of the engine's fast paths.
#include <gtest/gtest.h>

#include "FastPaths.h"

TEST(FastPathsTest, PlainListSwitchesOffWhatItNames) {
    using namespace FastPaths;
    const struct {
        const char* text;
        uint32_t enabled;
    } cases[] = {
        {nullptr, ALL},
        {"", ALL},
        {"lanes", ALL & ~LANES},
        {"nodes,quiet", LANES},
        {"quiet,,lanes", NODES},
        {"all", 0},
        {"lane,node,alls", ALL},  // only whole words count
        {"nodes,unknown", ALL & ~NODES},
    };
    for (const auto& c : cases) EXPECT_EQ(c.enabled, Parse(c.text)) << (c.text ? c.text : "(null)");
}

TEST(FastPathsTest, TestOverrideIsWhatTheEngineAsks) {
    FastPaths::SetForTest(FastPaths::NODES);
    EXPECT_TRUE(FastPaths::On(FastPaths::NODES));
    EXPECT_FALSE(FastPaths::On(FastPaths::LANES));
    EXPECT_FALSE(FastPaths::On(FastPaths::QUIET));
    FastPaths::SetForTest(FastPaths::ALL);
    EXPECT_EQ(FastPaths::ALL, FastPaths::Enabled());
}

// The C entry the filter asks for its DEBUG: line.
TEST(FastPathsTest, TheFiltersEntryIsWhatTheEngineAsks) {
    const uint32_t before = FastPaths::Enabled();
    for (uint32_t mask : {0u, uint32_t{FastPaths::LANES}, uint32_t{FastPaths::ALL & ~FastPaths::QUIET}}) {
        FastPaths::SetForTest(mask);
        EXPECT_EQ(mask, VexaFastPathsEnabled());
    }
    FastPaths::SetForTest(before);
}
