// CommandDecode.h - decoders for the printer command stream that the
// printer-family plug-in writes, and for its compressions.
//
// Standalone (no engine, no framework): the plug-in's tests use it to check
// what the writer sends, and the printer emulator can read a captured
// command stream with it.
//
//   ParseCommandStream   splits a byte stream into its ESC '*' and ESC '#'
//                        commands (each with its payload);
//   DecodeGroupMask      undoes swath compression type 3 (20-byte groups);
//   DecodeGroupMaskFamily4  undoes its family-4 variant;
//   DecodeBlockMask      undoes swath compression type 2 (30-word blocks);
//   DecodeDeltaRow       undoes one delta-row encoded raster row;
//   DecodeDeltaRowBand   undoes a band of length-prefixed delta-row rows.
//
// Every decoder checks its input: malformed or truncated data gives false
// and never reads or writes outside the buffers it is given.
#ifndef VEXA_COMMANDDECODE_H
#define VEXA_COMMANDDECODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace CommandDecode {

enum class Kind {
    // ESC '*'
    AdvancePaper,      // 1B 2A 07 03 d32
    LoadPaper,         // 1B 2A 07 'c'
    EjectPaper,        // 1B 2A 07 'e'
    LoadPaperAndMove,  // 1B 2A 07 'f' d32
    EjectAndPick,      // 1B 2A 07 'g' d32
    AutoDuplexMove,    // 1B 2A 07 'h' d32
    PrePosition,       // 1B 2A 05 07 ...
    PageInformation,   // 1B 2A 05 06 02 00 v
    PaperInformation,  // 1B 2A 07 01 17 ...
    JobInformation,    // 1B 2A 81 00 ...
    EndOfJob,          // 1B 2A 82 00 00 00 00 AC
    SwathHeader,       // 1B 2A 'T' 00
    Segment,           // 1B 2A 'T' 01 (header and data)
    EndOfSwath,        // 1B 2A 'T' 02
    // ESC '#'
    RasterStartPage,   // 1B 23 01 00
    RasterData,        // 1B 23 01 01
    RasterEndPage,     // 1B 23 01 02
    DotCounts,         // 1B 23 01 03
    RasterPlaneData    // 1B 23 01 05
};

const char* KindName(Kind kind);

struct Command {
    Kind kind;
    size_t offset;               // position in the stream
    std::vector<uint8_t> bytes;  // the whole command, header and payload
};

// Splits the stream. False (with a reason in *error when given) at the first
// byte that does not start a known command or a command cut short; the
// commands parsed before it are in `out`.
bool ParseCommandStream(const uint8_t* data, size_t length, std::vector<Command>& out,
                        std::string* error = nullptr);

// Big-endian and little-endian readers over a command's bytes (0 past the end).
uint32_t Be16(const std::vector<uint8_t>& b, size_t at);
uint32_t Be32(const std::vector<uint8_t>& b, size_t at);
uint32_t Le16(const std::vector<uint8_t>& b, size_t at);

// Distance of an advance, load-and-move, eject-and-pick or duplex move.
uint32_t Distance(const Command& command);

// Segment header fields and data.
struct SegmentView {
    uint32_t id;
    uint8_t compression;  // 0 raw, 1 block mask, 2 group mask
    uint8_t colour;
    std::vector<uint8_t> data;
};
bool ReadSegment(const Command& command, SegmentView& out);

// Raster data (ESC # 01 01) header fields and payload.
struct RasterDataView {
    uint32_t firstRow;
    uint16_t firstColumn;
    uint16_t rows;
    uint16_t pixelsPerRow;
    uint16_t startOffset;
    uint16_t endOffset;
    uint8_t compression;  // 0 raw, 2 band, 3 single row
    std::vector<uint8_t> payload;
};
bool ReadRasterData(const Command& command, RasterDataView& out);

// Raster plane data (ESC # 01 05).
struct RasterPlaneView {
    uint32_t firstRow;
    uint16_t firstColumn;
    uint16_t rows;
    uint16_t pixelsPerRow;
    uint16_t firstPixel;
    uint16_t endPixel;
    uint8_t compression;
    uint8_t planeId;
    std::vector<uint32_t> dotCounts;  // empty for a plane without dots
    std::vector<uint8_t> payload;
};
bool ReadRasterPlane(const Command& command, RasterPlaneView& out);

// Dot counts (ESC # 01 03).
bool ReadDotCounts(const Command& command, std::vector<uint32_t>& out);

// Raster start page items: tag -> value (the 30 items in order).
bool ReadRasterStartPage(const Command& command, std::vector<std::pair<uint16_t, uint16_t>>& out);

// Swath compression type 3 (all families but 4). `dataLength` is the
// segment's uncompressed length (units x unit size); `out` receives that many
// bytes (bytes outside the whole groups, which are not sent, are 0); then the filler
// groups are checked (zero bytes only) up to the end of the input. `reverse`
// is true for a segment printed in direction 0 (groups from the end).
bool DecodeGroupMask(const uint8_t* in, size_t inLength, size_t dataLength, bool reverse,
                     std::vector<uint8_t>& out);

// The family-4 variant: units of `unitSize` bytes, floor(unitSize / 20)
// groups each, output padded to 4 bytes (bit 22 of the last group's mask).
bool DecodeGroupMaskFamily4(const uint8_t* in, size_t inLength, size_t dataLength,
                            size_t unitSize, bool reverse, std::vector<uint8_t>& out);

// Swath compression type 2: the whole 120-byte blocks of the segment; `out`
// receives dataLength bytes (the unsent remainder is 0).
bool DecodeBlockMask(const uint8_t* in, size_t inLength, size_t dataLength, bool reverse,
                     std::vector<uint8_t>& out);

// One delta-row encoded row against `seed` (rowBytes long); `out` becomes
// the row (rowBytes). Bytes after the last string are the seed's.
bool DecodeDeltaRow(const uint8_t* in, size_t inLength, const uint8_t* seed, size_t rowBytes,
                    std::vector<uint8_t>& out);

// A band: per row a big-endian 16-bit length and that many encoded bytes.
// The seed is updated row by row (a row of length 0 repeats the seed).
// `rows` receives `rowCount` rows.
bool DecodeDeltaRowBand(const uint8_t* in, size_t inLength, std::vector<uint8_t>& seed,
                        size_t rowCount, std::vector<std::vector<uint8_t>>& rows);

}  // namespace CommandDecode

#endif  // VEXA_COMMANDDECODE_H
