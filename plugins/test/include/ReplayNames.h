/*
 * Name tables of the image replay element: a pipe description gives the page
 * settings as enumerator names, and these tables turn each name into the
 * number the engine's messages carry. Lookup is whole-text and
 * case-sensitive; no trimming, no numeric text.
 */
#ifndef REPLAYNAMES_H
#define REPLAYNAMES_H

#include <stdint.h>

struct ReplayNameRow {
    const char* name;
    uint32_t value;
};

struct ReplayNameTable {
    const ReplayNameRow* rows;
    unsigned count;
};

// The table of a replay property key ("Slot1PrintDirection", "PrinterFamily",
// "CMYKBinaryDescriptor", ...); null for a key without a table.
const ReplayNameTable* ReplayNameTableForKey(const char* key);

// The number of the row whose name equals text; 0 when no row matches.
int ReplayLookupName(const ReplayNameTable* table, const char* text, uint32_t* value);

#endif
