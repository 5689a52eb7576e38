/*
 * Parses ini text into a flat list of section headers and key entries, and supplies the checks
 * that let written keys and values read back unchanged. ReadIniFile pulls lines through ReadLine,
 * trims them with Trim, skips blank and comment lines, and records each header or Key=Value line
 * as an IniEntry carrying the current section and its line number. Values pass through
 * UnquoteValue; QuoteIniValue is its inverse for writing, and IsWritableIniKey rejects keys the
 * reader would parse differently. A size cap is checked before reading and again while reading.
 * When it is exceeded, the entries this call appended are removed.
 */
#include "Ini.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace XAVO {

namespace {

// Malformed lines beyond this many are still counted but not printed; one extra message says the
// rest were suppressed.
const int kMaxReportedLines = 10;

// Configuration files and pipe descriptions are short texts written by hand;
// a larger file is not one of them, and reading it all would take memory in
// proportion to whatever it is.
const long kMaxIniFileSize = 1024L * 1024;

// The line feed is not in this set because ReadLine splits on it. The carriage return that a CRLF
// file leaves at the end of each line is blank, so Trim removes it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // Example: "  a=b\r" becomes "a=b".
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A value in double quotes loses them and has its escapes \\ \" \n \r \t
// resolved; any other value is taken as it stands.
std::string UnquoteValue(const std::string& value)
{
    // A value is returned raw unless it both starts and ends with a quote, so "\"abc" and a lone
    // "\"" stay as they are.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        // The i + 2 bound keeps the closing quote from being taken as an escape. For the four
        // characters "a\" in quotes, i=2 is the backslash, 4 is not below 4, so the backslash is
        // copied literally and the result is a\.
        if (c == '\\' && i + 2 < value.size()) {
            char n = value[i + 1];
            switch (n) {
            case '\\': out += '\\'; ++i; continue;
            case '"': out += '"'; ++i; continue;
            case 'n': out += '\n'; ++i; continue;
            case 'r': out += '\r'; ++i; continue;
            case 't': out += '\t'; ++i; continue;
            // An unknown escape such as \x keeps its backslash, and the next pass copies the x.
            default: break;
            }
        }
        out += c;
    }
    return out;
}

// The next line without its line feed; false at the end of the file, or when
// the line would take the byte count read so far past kMaxIniFileSize
// (*tooLarge set).
bool ReadLine(FILE* file, std::string* line, long* total, bool* tooLarge)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        // Every byte counts, line feeds included. This catches pipes and other files whose size
        // fstat cannot give in advance.
        if (++*total > kMaxIniFileSize) {
            *tooLarge = true;
            return false;
        }
        any = true;
        if (c == '\n')
            return true;
        line->push_back(static_cast<char>(c));
    }
    // A last line without a line feed is still returned. The result is false only when no byte was
    // read.
    return any;
}

} // namespace

int ReadIniFile(const char* path, const char* who, std::vector<IniEntry>* entries)
{
    if (!path || !*path) {
        std::fprintf(stderr, "%s: no file name given\n", who);
        return -1;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot open \"%s\": %s\n", who, path, std::strerror(errno));
        return -1;
    }
    // A regular file too large is refused before any of its lines; for other
    // files the count of bytes read catches it.
    struct stat status;
    // If fstat fails or the file is not regular, tooLarge stays false and the running byte count
    // in ReadLine decides.
    bool tooLarge = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
                    status.st_size > kMaxIniFileSize;
    int malformed = 0;
    int number = 0;
    std::string section;
    std::string raw;
    long total = 0;
    // Entries already in the vector are kept; only those appended from this file are erased when
    // the file is too large.
    const size_t first = entries->size();
    while (!tooLarge && ReadLine(file, &raw, &total, &tooLarge)) {
        // Line numbers start at 1 and count every physical line, blank and comment lines included.
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        const char* problem = nullptr;
        if (line[0] == '[') {
            if (line.back() != ']')
                problem = "section header without ']'";
            else {
                // "[ Video ]" gives section "Video". Each header adds an entry, so a repeated
                // header appears twice in the list.
                std::string name = Trim(line.substr(1, line.size() - 2));
                if (name.empty())
                    problem = "empty section name";
                else {
                    section = name;
                    entries->push_back(IniEntry{true, section, std::string(), std::string(), number});
                }
            }
        } else {
            // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
            size_t eq = line.find('=');
            if (eq == std::string::npos)
                problem = "expected Key=Value";
            else {
                std::string key = Trim(line.substr(0, eq));
                if (key.empty())
                    problem = "empty key";
                else if (section.empty())
                    problem = "key outside any [Section]";
                else
                    entries->push_back(IniEntry{false, section, key,
                                                UnquoteValue(Trim(line.substr(eq + 1))), number});
            }
        }
        if (problem) {
            // With 12 malformed lines, the first ten are reported, the eleventh prints the
            // suppression notice, the twelfth prints nothing, and 12 is returned.
            if (malformed < kMaxReportedLines)
                std::fprintf(stderr, "%s: \"%s\" line %d: %s\n", who, path, number, problem);
            else if (malformed == kMaxReportedLines)
                std::fprintf(stderr, "%s: \"%s\": further malformed lines not reported\n", who, path);
            ++malformed;
        }
    }
    if (tooLarge) {
        std::fprintf(stderr, "%s: \"%s\" is larger than %ld bytes: not a file of this kind\n", who, path,
                     kMaxIniFileSize);
        std::fclose(file);
        entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(first), entries->end());
        return -1;
    }
    // A read error keeps the entries read so far and counts as one more malformed line, so the
    // caller sees a non-zero result.
    if (std::ferror(file)) {
        std::fprintf(stderr, "%s: error reading \"%s\"\n", who, path);
        ++malformed;
    }
    std::fclose(file);
    return malformed;
}

std::string QuoteIniValue(const std::string& value)
{
    // Quoting is needed only when reading would change the value: a leading or trailing blank
    // would be trimmed, a leading quote could be unquoted, and a line break would split the line.
    // An empty value is written empty; " x" is written as "\" x\"".
    bool quote = false;
    if (!value.empty()) {
        if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"')
            quote = true;
        for (char c : value)
            if (c == '\n' || c == '\r')
                quote = true;
    }
    if (!quote)
        return value;
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

bool IsWritableIniKey(const std::string& key)
{
    // Keys are trimmed on read, so surrounding blanks would be lost. A leading '#' or ';' turns
    // the line into a comment, a leading '[' makes it a header, and an '=' would split the key
    // early.
    if (key.empty() || key != Trim(key))
        return false;
    if (key[0] == '#' || key[0] == ';' || key[0] == '[')
        return false;
    for (char c : key)
        if (c == '=' || c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

} // namespace XAVO
