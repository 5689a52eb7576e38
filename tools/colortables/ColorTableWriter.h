// ColorTableWriter.h - writes colour table files in the two formats the
// engine reads (format 2: five fixed dimensions; format 3: "LUT3"), with the
// bin encodings its decoder expands: 4-bit deltas for 256-entry tables, raw
// data, and the scrambled row codec for 17 x 17 x 17 grids.
//
// Used by the generator program and by the tests of the readers.
#ifndef VEXA_COLORTABLEWRITER_H
#define VEXA_COLORTABLEWRITER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace ColorTableWriter {

typedef std::vector<unsigned char> Bytes;

// The row-codec form of a table of whole 4913-byte planes (block codes
// chosen per plane, scrambled). Empty when the table is not whole planes.
Bytes EncodeRows(const Bytes& table);
// The 128-byte 4-bit delta form of a 256-entry table; empty when the table
// does not rise by 0 to 15 per step from a first value below 16.
Bytes EncodeNibbles(const Bytes& table);
// The stored form of a table: nibbles for 256 entries when possible (else
// raw), the row codec for whole planes, raw otherwise.
Bytes Encode(const Bytes& table);

// A plausible RGB to ink table for a conversion letter ('A', 'T', 'U', 'V',
// 'W', 'X', 'Y'); vivid tables push the inks a little. Without black (the
// six-plane 'W' table of the five-ink modes, whose halftoning never prints
// the black plane) neutrals go to the colour inks and the black plane is 0.
Bytes MakeTable(unsigned char letter, bool vivid, bool black = true);

// One bin of a format-3 file.
struct Bin {
    Bytes table;          // decoded bytes
    unsigned char letter; // info key 'H'
    bool raw;             // store raw (only for the sizes the reader accepts raw)
};

struct Dimension {
    unsigned char type;   // 'A', 'B', 'C', 'D', 'F', 'Q', 'R' or any other letter
    std::string values;   // the valid letters
};

// Format 3. binFor gets one letter per dimension and answers the bin index
// or -1 (missing bin). Returns the file's bytes.
Bytes BuildLut3(const std::vector<Dimension>& dimensions, const std::vector<Bin>& bins,
                const std::function<int(const unsigned char* letters)>& binFor);

// Format 2 (dimensions D 4, B 6, F 2, A 4, C 2; last varying fastest).
// binFor gets the five indexes and answers the bin index or -1. storedFor
// gives each bin's stored bytes (the encoded form).
Bytes BuildLut2(const std::vector<Bytes>& stored, const std::function<int(const unsigned* indexes)>& binFor);

// The standard table set of the driver, in format 3: every cartridge set,
// media, preference, quality and intent. The photo set ('I') on glossy media
// at print quality 2 to 4 reads tables without black: those are the media
// and qualities of the five-ink modes (C, M, Y, c, m).
Bytes BuildStandardLut3();
// A format-2 table for the family whose sets are 'A' to 'D'.
Bytes BuildStandardLut2();

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace ColorTableWriter

#endif  // VEXA_COLORTABLEWRITER_H
