// Reading and writing of the framework's ini files (configuration files and
// pipe descriptions share one syntax).
#ifndef XAVO_INI_H
#define XAVO_INI_H

#include <string>
#include <vector>

namespace XAVO {

struct IniEntry {
    bool isSection;     // a "[Section]" line (key and value empty)
    std::string section;
    std::string key;
    std::string value;
    int line;
};

// Reads a whole ini file into entries, in file order. Returns -1 when the
// file cannot be opened or is larger than 1 MiB (reported; nothing is added
// to entries), else the number of malformed lines (each reported, prefixed by
// who and the file name and line number).
int ReadIniFile(const char* path, const char* who, std::vector<IniEntry>* entries);

// The text of a value as it is written after "Key=": quoted with escapes when
// it would not read back as it is.
std::string QuoteIniValue(const std::string& value);

// Whether a key can be written so that it reads back as it is.
bool IsWritableIniKey(const std::string& key);

} // namespace XAVO

#endif
