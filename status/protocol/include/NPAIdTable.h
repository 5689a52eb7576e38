// The NPA identifier table: table index (1-27) to identifier. The command
// layer fills its table with NPAFillIdTable; the unused identifiers still
// take part in recognising incoming packets.
#ifndef VEXA_NPAIDTABLE_H
#define VEXA_NPAIDTABLE_H

#include <cstdint>
#include <map>

enum NPAIdIndex {
    NPA_IDX_TEST_CONNECTION = 1,   // 0x304
    NPA_IDX_LOCK_PRINTER = 2,      // 0xE0820203
    NPA_IDX_ALERT_FF0100 = 3,      // 0xFF0100
    NPA_IDX_DSA_ALERT = 4,         // 0xF07301
    NPA_IDX_ALERT_FF800000 = 5,    // 0xFF800000
    NPA_IDX_PRINT_DATA = 6,        // 0x01
    NPA_IDX_START_JOB = 7,         // 0x500
    NPA_IDX_END_JOB = 8,           // 0x501
    NPA_IDX_JOBS_COMPLETED = 9,    // 0x502
    NPA_IDX_REGISTER_DSA = 10,     // 0xE07301
    NPA_IDX_E07302 = 11,
    NPA_IDX_E0810001 = 12,
    NPA_IDX_PRINTER_STATUS = 13,   // 0xE0810002
    NPA_IDX_PAPER_STATUS = 14,     // 0xE0810003
    NPA_IDX_CLEAR_PAPER_OUT = 15,  // 0xE0810004
    NPA_IDX_E0810011 = 16,
    NPA_IDX_E0810020 = 17,
    NPA_IDX_E0810021 = 18,
    NPA_IDX_E0810022 = 19,
    NPA_IDX_E08100F0 = 20,
    NPA_IDX_PRINTER_INFO = 21,     // 0xE08100FF
    NPA_IDX_E0820201 = 22,
    NPA_IDX_UNLOCK_PRINTER = 23,   // 0xE0820202
    NPA_IDX_E0820301 = 24,
    NPA_IDX_POWER_ON = 25,         // 0xE0830001
    NPA_IDX_JOB_PARAMETERS = 26,   // 0xE0810023
    NPA_IDX_COCO_DATA = 27         // 0xE0810005
};

enum { NPA_ID_COUNT = 27 };

// The identifier of table index 1..27 (0 for any other index).
uint32_t NPAIdentifier(int index);
// The table index of an identifier, 0 when it is not in the table.
int NPAIndexOf(uint32_t identifier);
// Fills table with the 27 entries (index to identifier; identifiers above
// 0x7FFFFFFF are stored as their two's-complement int value).
void NPAFillIdTable(std::map<int, int>& table);

#endif
