/*
 * Maps between 1-based indices and fixed protocol identifiers. NPAIdentifier looks up by index,
 * NPAIndexOf searches by value, and NPAFillIdTable copies every pair into a map of the type
 * NPAObject::SetNPAIDList accepts.
 */
#include "NPAIdTable.h"

namespace {

// Index 1..27; entry 0 is unused.
const uint32_t kIdentifiers[NPA_ID_COUNT + 1] = {
    0,
    0x304,      0xE0820203, 0xFF0100,   0xF07301,   0xFF800000, 0x01,       0x500,
    0x501,      0x502,      0xE07301,   0xE07302,   0xE0810001, 0xE0810002, 0xE0810003,
    0xE0810004, 0xE0810011, 0xE0810020, 0xE0810021, 0xE0810022, 0xE08100F0, 0xE08100FF,
    0xE0820201, 0xE0820202, 0xE0820301, 0xE0830001, 0xE0810023, 0xE0810005,
};

} // namespace

uint32_t NPAIdentifier(int index)
{
    // Any index outside 1..NPA_ID_COUNT, including 0, yields 0.
    return index >= 1 && index <= NPA_ID_COUNT ? kIdentifiers[index] : 0;
}

int NPAIndexOf(uint32_t identifier)
{
    // The scan starts at 1, so the unused slot 0 never matches. It returns the first matching
    // index, or 0 when nothing matches.
    for (int i = 1; i <= NPA_ID_COUNT; ++i)
        if (kIdentifiers[i] == identifier)
            return i;
    return 0;
}

void NPAFillIdTable(std::map<int, int>& table)
{
    // Existing entries under these keys are overwritten, and any other keys in the map are left as
    // they are.
    for (int i = 1; i <= NPA_ID_COUNT; ++i)
        table[i] = static_cast<int>(kIdentifiers[i]);
}
