// FastPaths.cpp - see FastPaths.h.
#include "FastPaths.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace FastPaths {

namespace {

// Bit 31 marks the mask as read.
constexpr uint32_t kRead = 1u << 31;
std::atomic<uint32_t> g_Mask{0};

}  // namespace

// Parsing starts with every path on and clears each named one, skipping unknown words and empty
// pieces; "lanes,quiet" clears LANES and QUIET, and "all" clears every path.
uint32_t Parse(const char* text) {
    uint32_t enabled = ALL;
    if (text == nullptr) return enabled;
    static const struct {
        const char* word;
        uint32_t path;
    } kWords[] = {{"lanes", LANES}, {"nodes", NODES}, {"quiet", QUIET}, {"all", ALL}};
    const char* p = text;
    while (*p != '\0') {
        const char* end = strchr(p, ',');
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        for (const auto& w : kWords)
            if (strlen(w.word) == length && strncmp(w.word, p, length) == 0) enabled &= ~w.path;
        if (end == nullptr) break;
        p = end + 1;
    }
    return enabled;
}

uint32_t Enabled() {
    // The read bit tells an unread mask apart from one that was read with every path off; two
    // threads arriving at once each parse the variable and store a mask.
    uint32_t mask = g_Mask.load(std::memory_order_acquire);
    if ((mask & kRead) == 0) {
        mask = Parse(getenv("VEXA_PLAIN")) | kRead;
        g_Mask.store(mask, std::memory_order_release);
    }
    return mask & ALL;
}

// Returns true only when every bit of path is on.
bool On(uint32_t path) { return (Enabled() & path) == path; }

// Setting the read bit stops any later read of VEXA_PLAIN.
void SetForTest(uint32_t enabled) { g_Mask.store((enabled & ALL) | kRead, std::memory_order_release); }

}  // namespace FastPaths

uint32_t VexaFastPathsEnabled(void) { return FastPaths::Enabled(); }
