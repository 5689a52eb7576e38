// The fw wrappers of the C library.
#include "XAVOfw.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace XAVO {

namespace {
// File handles travel as char* and are cast back to FILE* here. A handle given to these wrappers
// must have come from fwfopen.
FILE* AsFile(char* file) { return reinterpret_cast<FILE*>(file); }
}

char* fwfopen(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    return reinterpret_cast<char*>(std::fopen(name, mode));
}

int fwfclose(char* file)
{
    // A null handle gives EOF, the same value fclose returns on failure.
    return file ? std::fclose(AsFile(file)) : EOF;
}

size_t fwfread(void* buffer, size_t size, size_t count, char* file)
{
    if (!file || !buffer)
        return 0;
    return std::fread(buffer, size, count, AsFile(file));
}

size_t fwfwrite(const void* buffer, size_t size, size_t count, char* file)
{
    if (!file || !buffer)
        return 0;
    return std::fwrite(buffer, size, count, AsFile(file));
}

int fwfeof(char* file)
{
    // A null handle counts as at end, so a loop reading until end stops.
    return file ? std::feof(AsFile(file)) : 1;
}

long fwftell(char* file)
{
    return file ? std::ftell(AsFile(file)) : -1L;
}

// Unlike fseek, returns 1 on success and 0 on failure or on a null handle.
int fwfseek(char* file, long offset, int origin)
{
    if (!file)
        return 0;
    return std::fseek(AsFile(file), offset, origin) == 0 ? 1 : 0;
}

int fwfprintf(char* file, const char* format, ...)
{
    if (!file || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(AsFile(file), format, args);
    va_end(args);
    return n;
}

// vsprintf has no size limit, so the buffer must hold the whole result and its terminator.
int fwsprintf(char* buffer, const char* format, ...)
{
    if (!buffer || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

void* fwmalloc(size_t size) { return std::malloc(size); }
void fwfree(void* memory) { std::free(memory); }

void* fwmemset(void* destination, int value, size_t count)
{
    // A count of zero returns destination without calling the library.
    return count ? std::memset(destination, value, count) : destination;
}

void* fwmemcpy(void* destination, const void* source, size_t count)
{
    return count ? std::memcpy(destination, source, count) : destination;
}

int fwstrcmp(const char* a, const char* b)
{
    // A null string sorts before any string, and two nulls compare equal: (a?1:0)−(b?1:0) gives
    // −1, 0 or 1.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return std::strcmp(a, b);
}

int fwstricmp(const char* a, const char* b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    // Compares the lower-cased bytes, cast to unsigned char so tolower never sees a negative
    // value. "abc" against "ab" stops at 'c' against 0 and returns a positive value.
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

size_t fwstrlen(const char* text) { return text ? std::strlen(text) : 0; }

char* fwstrncpy(char* destination, const char* source, size_t count)
{
    if (!destination)
        return destination;
    // A null source fills count bytes with zeros, as strncpy does for an empty source.
    if (!source) {
        if (count)
            std::memset(destination, 0, count);
        return destination;
    }
    return std::strncpy(destination, source, count);
}

char* fwstrncat(char* destination, const char* source, size_t count)
{
    if (!destination || !source)
        return destination;
    return std::strncat(destination, source, count);
}

char* fwstrstr(const char* haystack, const char* needle)
{
    if (!haystack || !needle)
        return nullptr;
    return const_cast<char*>(std::strstr(haystack, needle));
}

char* fwstrupr(char* text)
{
    if (!text)
        return text;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

long fwclock() { return static_cast<long>(std::clock()); }

void fwassert(int condition)
{
    // Only reports the failure on stderr; execution continues.
    if (!condition) {
        std::fputs("fwassert: assertion failed\n", stderr);
        std::fflush(stderr);
    }
}

} // namespace XAVO
